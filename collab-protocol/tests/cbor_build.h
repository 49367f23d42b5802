// A small CBOR builder for test frames the writers never make: heads of
// any major type, texts, byte strings, and the id
// 00010203-0405-0607-0809-0a0b0c0d0e0f in its wire forms.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/message_fields.h"

namespace collab::testing::cbor_build {

using Bytes = std::vector<uint8_t>;

// Writes the shortest head for `n`: below 24 the value sits in the low five bits of the first
// byte, otherwise 1, 2, 4 or 8 bytes follow, highest first. So head(0, 200) gives 18 C8 and
// head(0, 65536) gives 1A 00 01 00 00.
inline Bytes head(uint8_t major, uint64_t n) {
    Bytes out;
    const uint8_t m = static_cast<uint8_t>(major << 5);
    if (n < 24) {
        out.push_back(static_cast<uint8_t>(m | n));
    } else {
        int width = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFFu ? 4 : 8;
        out.push_back(static_cast<uint8_t>(m | (width == 1 ? 24 : width == 2 ? 25 : width == 4 ? 26 : 27)));
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes u(uint64_t n) { return head(0, n); }
// Major type 1 stands for -1 - n, so neg(0) is the integer -1.
inline Bytes neg(uint64_t magnitude_minus_one) { return head(1, magnitude_minus_one); }
inline Bytes t(std::string_view s) {
    Bytes out = head(3, s.size());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
inline Bytes b(std::string_view s) {
    Bytes out = head(2, s.size());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
// Only the heads: the caller must append n items after `arr`, and n keys with their values after
// `map`.
inline Bytes arr(uint64_t n) { return head(4, n); }
inline Bytes map(uint64_t n) { return head(5, n); }
inline const Bytes kNull = {0xF6}, kUndefined = {0xF7}, kTrue = {0xF5}, kFalse = {0xF4};
// These two heads carry no count; their content runs until `kBreak`.
inline const Bytes kIndefMap = {0xBF}, kIndefArr = {0x9F}, kBreak = {0xFF};

// The id 00010203-0405-0607-0809-0a0b0c0d0e0f in its wire forms.
inline const std::string kIdBytes(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16));
// 17 bytes: the head 0x50, then the sixteen of `kIdBytes`, which must be defined first.
inline const Bytes kId = b(kIdBytes);
inline Uuid id() {
    Uuid out;
    for (size_t i = 0; i < 16; ++i) out.bytes[i] = static_cast<uint8_t>(i);
    return out;
}

}  // namespace collab::testing::cbor_build
