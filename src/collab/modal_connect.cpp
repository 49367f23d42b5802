/*
 * Turns what the user pasted into a server address and token, and checks them with one request for
 * the file list. read_join_fields validates the fields, connection_check_job builds a job from the
 * link, and connection_check_worker runs it, blocking, and puts every outcome into its result. A
 * refused certificate comes back as a bare fingerprint for trust_prompt; the next Connect hands it
 * in as the pending pin, which is kept only for the same server.
 */
#include "src/collab/modal_connect.h"

#include <cctype>

#include "platform/core/log.h"
#include "platform/http/client.h"
#include "src/collab/collab_tls.h"

namespace vantorix {
namespace {

// Unicode white space in UTF-8: the ASCII blanks, NEL, NBSP and the
// U+1680, U+2000–U+200A, U+2028/2029, U+202F, U+205F and U+3000 spaces.
size_t leading_space(std::string_view s) {
    // char may be signed, and bytes such as 0xc2 would then compare as negative numbers and never
    // match.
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

// UTF-8 cannot be read backwards directly, so tails of one to three bytes are tried. The match
// must fill the whole tail: " b" starts with a space of length 1, not 2, and is no trailing space.
size_t trailing_space(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (leading_space(s.substr(s.size() - n)) == n) return n;
    return 0;
}

// Removes one character per pass. The result is a view into the caller's text and lives no longer
// than it.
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
    // Blanks go before slashes, so "h:1/ #t" still gives the address "h:1".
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
    // substr stops at the end, so an odd last digit forms a group of its own: "ab12f" becomes
    // "AB:12:F".
    for (size_t i = 0; i < fingerprint.size(); i += 2) {
        if (i) out += ':';
        for (char c : fingerprint.substr(i, 2)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string trust_prompt(std::string_view fingerprint) {
    return "This server's certificate isn't trusted (self-signed?). SHA-256 fingerprint:\n" +
           fingerprint_display(fingerprint) +
           "\nVerify it with the server's operator, then press Connect again to trust it permanently.";
}

platform::Result<JoinFields> read_join_fields(std::string_view name_field, std::string_view link_field,
                                              std::optional<PendingPin> pending,
                                              const std::function<const char*(const char*)>& getenv) {
    std::string name(trim(name_field));
    if (name.empty()) {
        // USER wins when it is set at all, even set to nothing.
        const char* from_env = getenv("USER");
        if (!from_env) from_env = getenv("USERNAME");
        if (from_env) name = std::string(trim(from_env));
    }
    const std::string_view link_text = trim(link_field);
    // Comes before parsing, so a missing name is reported even when the link is malformed too.
    if (name.empty() || link_text.empty()) return platform::Err(std::string(kInviteFieldsMissing));
    auto link = parse_invite_link(link_text);
    if (!link) return platform::Err(std::string(kNotAnInviteLink));
    JoinFields fields;
    fields.display_name = std::move(name);
    // Has to read the link before the next line moves it away.
    fields.server = server_address(*link);
    fields.link = std::move(*link);
    if (pending && pending->server_key == collab_tls::pin_key(fields.server)) fields.pin_to_save = std::move(pending);
    return fields;
}

// The job holds its own copies, so the worker needs nothing from the window while it blocks.
ConnectionCheckJob connection_check_job(const InviteLink& link, std::string peer_id) {
    ConnectionCheckJob job;
    job.server = server_address(link);
    job.listing_url = server_base_url(job.server) + "/files";
    job.token = link.token;
    job.peer_id = std::move(peer_id);
    return job;
}

ConnectionCheckResult connection_check_worker(const ConnectionCheckJob& job) {
    ConnectionCheckResult result;
    auto built = collab_tls::http_client(job.server, kListingTimeout);
    if (!built) {
        result.text = built.message();
        return result;
    }
    auto reply = built->client->get(job.listing_url, bearer_headers(job.token, job.peer_id));
    if (!reply) {
        VX_LOG_WARN("Vantorix::modal_connect", "collab connect: {}", reply.message());
        // No reply came; a recorded fingerprint tells a refused certificate from an unreachable
        // server. text then holds the raw fingerprint, not a message.
        if (auto fingerprint = built->rejected->take()) {
            result.untrusted = true;
            result.text = std::move(*fingerprint);
        } else {
            result.text = std::string(kCannotReachServer);
        }
        return result;
    }
    // Precedes the general status test, which would otherwise show these two as a bare HTTP
    // status.
    if (reply->status == 401 || reply->status == 403) {
        result.text = std::string(kTokenRejected);
        return result;
    }
    if (reply->status < 200 || reply->status > 299) {
        result.text = "The server returned HTTP " + platform::http::status_text(static_cast<int>(reply->status)) + ".";
        return result;
    }
    auto files = parse_server_files(reply->body);
    if (!files) {
        result.text = files.message();
        return result;
    }
    // Set only once the body has parsed, so a 2xx reply with an unreadable list counts as a
    // failure.
    result.ok = true;
    result.files = std::move(*files);
    // The role comes with the same reply, so no second request is needed.
    result.can_edit = role_can_edit(reply->header("x-your-role"));
    return result;
}

// Only lengths enter, so equal lengths give equal colours in windows of the same number. "Ada" (3)
// on "localhost:8080" (14) in window 2: 3 ^ 14 is 13, 13 ^ 2 is 15, and 15 % 12 gives 3.
std::uint8_t collab_color_index(std::string_view display_name, std::string_view server, std::uint32_t window_number) {
    const std::uint32_t mixed = static_cast<std::uint32_t>(display_name.size()) ^
                                static_cast<std::uint32_t>(server.size()) ^ window_number;
    return static_cast<std::uint8_t>((mixed & 0xff) % 12);
}

}  // namespace vantorix
