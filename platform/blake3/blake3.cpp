// The reference (portable) construction: 1 KiB chunks of 64-byte blocks,
// compressed with seven rounds, joined as a binary tree of parent nodes whose
// pending left children sit on a stack indexed by the chunk count.
#include "platform/blake3/blake3.h"

#include <algorithm>
#include <cstring>

namespace platform::blake3 {
namespace {

constexpr uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr uint8_t kPermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

constexpr uint32_t kChunkStart = 1;
constexpr uint32_t kChunkEnd = 2;
constexpr uint32_t kParent = 4;
constexpr uint32_t kRoot = 8;
constexpr uint32_t kKeyedHash = 16;
constexpr size_t kChunkLen = 1024;

inline uint32_t rotr(uint32_t w, int c) { return (w >> c) | (w << (32 - c)); }

inline void g(uint32_t* s, int a, int b, int c, int d, uint32_t mx, uint32_t my) {
    s[a] = s[a] + s[b] + mx;
    s[d] = rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + my;
    s[d] = rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 7);
}

inline void round_fn(uint32_t* s, const uint32_t* m) {
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
}

// Full 16-word output of the compression function; the first 8 words are the
// next chaining value, all 16 are root output.
void compress(const uint32_t cv[8], const uint32_t block[16], uint64_t counter, uint32_t block_len,
              uint32_t flags, uint32_t out[16]) {
    uint32_t s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                      kIv[0], kIv[1], kIv[2], kIv[3],
                      uint32_t(counter), uint32_t(counter >> 32), block_len, flags};
    uint32_t m[16];
    std::memcpy(m, block, sizeof m);
    for (int r = 0; r < 7; ++r) {
        round_fn(s, m);
        if (r == 6) break;
        uint32_t p[16];
        for (int i = 0; i < 16; ++i) p[i] = m[kPermutation[i]];
        std::memcpy(m, p, sizeof m);
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = s[i] ^ s[i + 8];
        out[i + 8] = s[i + 8] ^ cv[i];
    }
}

void words_from_le(const uint8_t* bytes, uint32_t* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                   uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
}

// What is left to compress at the end: the last block of a chunk or a parent.
struct Output {
    uint32_t cv[8];
    uint32_t block[16];
    uint64_t counter;
    uint32_t block_len;
    uint32_t flags;

    void chaining_value(uint32_t out[8]) const {
        uint32_t full[16];
        compress(cv, block, counter, block_len, flags, full);
        std::memcpy(out, full, 8 * sizeof(uint32_t));
    }

    void root_bytes(uint8_t* out, size_t len) const {
        uint64_t block_counter = 0;
        while (len > 0) {
            uint32_t words[16];
            compress(cv, block, block_counter++, block_len, flags | kRoot, words);
            for (size_t w = 0; w < 16 && len > 0; ++w)
                for (int b = 0; b < 4 && len > 0; ++b, --len) *out++ = uint8_t(words[w] >> (8 * b));
        }
    }
};

Output parent_output(const uint32_t key[8], uint32_t mode, const uint32_t left[8], const uint32_t right[8]) {
    Output o{};
    std::memcpy(o.cv, key, sizeof o.cv);
    std::memcpy(o.block, left, 8 * sizeof(uint32_t));
    std::memcpy(o.block + 8, right, 8 * sizeof(uint32_t));
    o.counter = 0;
    o.block_len = 64;
    o.flags = kParent | mode;
    return o;
}

}  // namespace

Hasher::Hasher() {
    std::memcpy(key_, kIv, sizeof key_);
    reset_chunk(0);
}

Hasher::Hasher(const std::array<uint8_t, kKeyLen>& key) : flags_(kKeyedHash) {
    words_from_le(key.data(), key_, 8);
    reset_chunk(0);
}

void Hasher::reset_chunk(uint64_t counter) {
    std::memcpy(chunk_.cv, key_, sizeof chunk_.cv);
    chunk_.chunk_counter = counter;
    std::memset(chunk_.block, 0, sizeof chunk_.block);
    chunk_.block_len = 0;
    chunk_.blocks_compressed = 0;
}

void Hasher::push_chunk_cv(const uint32_t cv[8], uint64_t total_chunks) {
    // Each trailing zero bit of the chunk count closes one complete subtree.
    uint32_t merged[8];
    std::memcpy(merged, cv, sizeof merged);
    while ((total_chunks & 1) == 0) {
        --cv_stack_len_;
        parent_output(key_, flags_, cv_stack_[cv_stack_len_], merged).chaining_value(merged);
        total_chunks >>= 1;
    }
    std::memcpy(cv_stack_[cv_stack_len_++], merged, sizeof merged);
}

Hasher& Hasher::update(const void* data, size_t len) {
    auto* in = static_cast<const uint8_t*>(data);
    while (len > 0) {
        if (chunk_.len() == kChunkLen) {
            // The chunk is complete and more input follows, so it is not the root.
            uint32_t words[16];
            words_from_le(chunk_.block, words, 16);
            Output o{};
            std::memcpy(o.cv, chunk_.cv, sizeof o.cv);
            std::memcpy(o.block, words, sizeof words);
            o.counter = chunk_.chunk_counter;
            o.block_len = chunk_.block_len;
            o.flags = flags_ | kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
            uint32_t cv[8];
            o.chaining_value(cv);
            uint64_t total = chunk_.chunk_counter + 1;
            push_chunk_cv(cv, total);
            reset_chunk(total);
        }
        if (chunk_.block_len == 64) {
            uint32_t words[16];
            words_from_le(chunk_.block, words, 16);
            uint32_t out[16];
            uint32_t flags = flags_ | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
            compress(chunk_.cv, words, chunk_.chunk_counter, 64, flags, out);
            std::memcpy(chunk_.cv, out, sizeof chunk_.cv);
            ++chunk_.blocks_compressed;
            std::memset(chunk_.block, 0, sizeof chunk_.block);
            chunk_.block_len = 0;
        }
        size_t take = std::min(len, size_t(64 - chunk_.block_len));
        // Never fill past the chunk's end: the next chunk starts a new counter.
        take = std::min(take, kChunkLen - chunk_.len());
        std::memcpy(chunk_.block + chunk_.block_len, in, take);
        chunk_.block_len = uint8_t(chunk_.block_len + take);
        in += take;
        len -= take;
    }
    return *this;
}

void Hasher::finalize(uint8_t* out, size_t len) const {
    Output o{};
    std::memcpy(o.cv, chunk_.cv, sizeof o.cv);
    words_from_le(chunk_.block, o.block, 16);
    o.counter = chunk_.chunk_counter;
    o.block_len = chunk_.block_len;
    o.flags = flags_ | kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
    for (int i = cv_stack_len_ - 1; i >= 0; --i) {
        uint32_t right[8];
        o.chaining_value(right);
        o = parent_output(key_, flags_, cv_stack_[i], right);
    }
    o.root_bytes(out, len);
}

std::array<uint8_t, kOutLen> Hasher::digest() const {
    std::array<uint8_t, kOutLen> out{};
    finalize(out.data(), out.size());
    return out;
}

std::array<uint8_t, kOutLen> hash(std::string_view bytes) { return Hasher().update(bytes).digest(); }

std::array<uint8_t, kOutLen> keyed_hash(const std::array<uint8_t, kKeyLen>& key, std::string_view bytes) {
    return Hasher(key).update(bytes).digest();
}

}  // namespace platform::blake3
