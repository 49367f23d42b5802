#include "src/collab/modal_connect.h"

#include <cctype>

#include "src/collab/collab_tls.h"

namespace vantorix {
namespace {

// Unicode white space in UTF-8: the ASCII blanks, NEL, NBSP and the
// U+1680, U+2000–U+200A, U+2028/2029, U+202F, U+205F and U+3000 spaces.
size_t leading_space(std::string_view s) {
    auto u = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    if (u(0) == ' ' || (u(0) >= 0x09 && u(0) <= 0x0d)) return 1;
    if (s.size() >= 2 && u(0) == 0xc2 && (u(1) == 0x85 || u(1) == 0xa0)) return 2;
    if (s.size() >= 3) {
        if (u(0) == 0xe1 && u(1) == 0x9a && u(2) == 0x80) return 3;
        if (u(0) == 0xe2 && u(1) == 0x80 && (u(2) <= 0x8a || u(2) == 0xa8 || u(2) == 0xa9 || u(2) == 0xaf)) return 3;
        if (u(0) == 0xe2 && u(1) == 0x81 && u(2) == 0x9f) return 3;
        if (u(0) == 0xe3 && u(1) == 0x80 && u(2) == 0x80) return 3;
    }
    return 0;
}

size_t trailing_space(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (leading_space(s.substr(s.size() - n)) == n) return n;
    return 0;
}

std::string_view trim(std::string_view s) {
    while (size_t n = leading_space(s)) s.remove_prefix(n);
    while (size_t n = trailing_space(s)) s.remove_suffix(n);
    return s;
}

}  // namespace

std::optional<InviteLink> parse_invite_link(std::string_view text) {
    text = trim(text);
    InviteLink link;
    if (text.starts_with("vantors://")) {
        link.tls = true;
        text.remove_prefix(10);
    } else if (text.starts_with("vantor://")) {
        text.remove_prefix(9);
    }
    size_t hash = text.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    std::string_view address = trim(text.substr(0, hash));
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    std::string_view token = trim(text.substr(hash + 1));
    if (address.empty() || token.empty()) return std::nullopt;
    link.address = std::string(address);
    link.token = std::string(token);
    return link;
}

std::string server_address(const InviteLink& link) {
    return link.tls ? "https://" + link.address : link.address;
}

std::string server_base_url(std::string_view server) {
    if (server.starts_with("https://")) return std::string(server);
    return "http://" + std::string(server);
}

std::string invite_link_text(std::string_view server, std::string_view token) {
    std::string out = collab_tls::is_tls_address(server) ? "vantors://" : "vantor://";
    out += collab_tls::pin_key(server);
    out += "/#";
    out += token;
    return out;
}

std::string fingerprint_display(std::string_view fingerprint) {
    std::string out;
    for (size_t i = 0; i < fingerprint.size(); i += 2) {
        if (i) out += ':';
        for (char c : fingerprint.substr(i, 2)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace vantorix
