// Name-based UUIDs over OpenSSL's SHA-1.
#include "src/uuid.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <fmt/format.h>

#include <random>
#include <vector>

namespace vantorix {

Uuid uuid_v5(const Uuid& name_space, std::string_view name) {
    std::vector<unsigned char> input(name_space.begin(), name_space.end());
    input.insert(input.end(), name.begin(), name.end());
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(input.data(), input.size(), digest);
    Uuid out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = digest[i];
    out[6] = static_cast<uint8_t>((out[6] & 0x0f) | 0x50);  // version 5
    out[8] = static_cast<uint8_t>((out[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return out;
}

Uuid uuid_v4() {
    Uuid out{};
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        // OpenSSL's generator is seeded from the kernel and does not fail on
        // Linux; fall back to the standard device rather than a zero id.
        std::random_device rd;
        for (uint8_t& b : out) b = static_cast<uint8_t>(rd());
    }
    out[6] = static_cast<uint8_t>((out[6] & 0x0f) | 0x40);  // version 4
    out[8] = static_cast<uint8_t>((out[8] & 0x3f) | 0x80);
    return out;
}

std::string uuid_text(const Uuid& id) {
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s += fmt::format("{:02x}", id[i]);
    }
    return s;
}

}  // namespace vantorix
