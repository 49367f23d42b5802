// BLAKE3, the portable algorithm: the unkeyed hash with output of any length.
// Used for connection fingerprints and staging-file names, where the digest
// must be the standard one so names stay stable across builds and machines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::blake3 {

inline constexpr size_t kOutLen = 32;

class Hasher {
public:
    Hasher();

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

    ChunkState chunk_{};
    // One entry per level of the tree; 54 levels cover 2^64 bytes.
    uint32_t cv_stack_[54][8]{};
    uint8_t cv_stack_len_ = 0;
};

std::array<uint8_t, kOutLen> hash(std::string_view bytes);

}  // namespace platform::blake3
