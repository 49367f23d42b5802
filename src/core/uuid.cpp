// UUIDs; the name-based ones are the project model's.
#include "src/core/uuid.h"

#include <openssl/rand.h>

#include <fmt/format.h>

#include "projectdef/metadata/text_forms.h"

#include <random>

namespace vantorix {

Uuid uuid_v5(const Uuid& name_space, std::string_view name) { return projectdef::uuid_v5(name_space, name); }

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
