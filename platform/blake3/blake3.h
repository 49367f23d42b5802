// BLAKE3, the portable algorithm: the unkeyed hash and the keyed hash (a
// 32-byte key in place of the initial words), with output of any length.
// Used for connection fingerprints, staging-file names and the names of the
// version history's objects, where the digest must be the standard one so
// names stay stable across builds and machines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::blake3 {

inline constexpr size_t kOutLen = 32;

inline constexpr size_t kKeyLen = 32;

class Hasher {
public:
    Hasher();
    // The keyed mode (`b3sum --keyed`): a different function for every key.
    explicit Hasher(const std::array<uint8_t, kKeyLen>& key);

    Hasher& update(const void* data, size_t len);
    Hasher& update(std::string_view bytes) { return update(bytes.data(), bytes.size()); }

    // Writes `len` bytes of output; the hasher may keep being updated after.
    void finalize(uint8_t* out, size_t len) const;
    std::array<uint8_t, kOutLen> digest() const;

private:
    struct ChunkState {
        uint32_t cv[8];
        uint64_t chunk_counter;
        uint8_t block[64];
        uint8_t block_len;
        uint8_t blocks_compressed;
        size_t len() const { return 64 * size_t(blocks_compressed) + block_len; }
    };

    void reset_chunk(uint64_t counter);
    void push_chunk_cv(const uint32_t cv[8], uint64_t total_chunks);

    uint32_t key_[8];
    uint32_t flags_ = 0;  // the mode's flag, on every compression
    ChunkState chunk_{};
    // One entry per level of the tree; 54 levels cover 2^64 bytes.
    uint32_t cv_stack_[54][8]{};
    uint8_t cv_stack_len_ = 0;
};

std::array<uint8_t, kOutLen> hash(std::string_view bytes);
std::array<uint8_t, kOutLen> keyed_hash(const std::array<uint8_t, kKeyLen>& key, std::string_view bytes);

}  // namespace platform::blake3
