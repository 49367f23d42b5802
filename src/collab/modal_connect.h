// The connect step's texts: reading an invite link, the one line of text a
// collaboration server hands out ("vantor://host:port/#token", or
// "vantors://…" for a TLS server), the addresses it names and the forms
// shown back to the user. The reader is lenient (blanks, slashes, no
// scheme); the writer spells the one form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "src/collab/server_listing.h"

namespace vantorix {

struct InviteLink {
    bool tls = false;
    // Between the scheme and "#", trimmed, without trailing "/"; normally
    // host:port, not parsed further.
    std::string address;
    // Everything after the first "#", trimmed.
    std::string token;
};

// None when the text is not a link: no "#", or nothing on one side of it.
// Schemes are compared exactly: "VANTOR://h:1/#t" is a plain link whose
// address is the whole text before "#".
std::optional<InviteLink> parse_invite_link(std::string_view text);

// The server address the session and the pin store name a server by:
// "https://" + address for TLS, the address alone otherwise.
std::string server_address(const InviteLink& link);

// The base of the server's HTTP API: the address when it is "https://…",
// else "http://" + address.
std::string server_base_url(std::string_view server);

// The link for a saved login: "vantors://" + host:port for a "https://"
// server, else "vantor://" + the address; then "/#" and the token.
std::string invite_link_text(std::string_view server, std::string_view token);

// A fingerprint as shown to the user: its pairs in upper case joined by ":".
std::string fingerprint_display(std::string_view fingerprint);

// The prompt of a refused certificate: the fingerprint as shown, between
// two line breaks.
std::string trust_prompt(std::string_view fingerprint);

// ---- the connection check

inline constexpr std::string_view kInviteFieldsMissing = "Paste an invite link and enter your name.";
inline constexpr std::string_view kNotAnInviteLink =
    "That doesn't look like an invite link — expected vantor://host:port/#token.";
inline constexpr std::string_view kCannotReachServer =
    "Can't reach the server — check the address, that the host is running, and that the host's firewall allows "
    "incoming connections.";
inline constexpr std::string_view kTokenRejected = "The server rejected this token.";
inline constexpr std::string_view kCheckFailed = "Connection check failed.";

struct ConnectionCheckJob {
    std::string server;
    std::string listing_url;  // the base URL and "/files"
    std::string token;
    std::string peer_id;
};

struct ConnectionCheckResult {
    bool ok = false;
    // On success: the server's files and the caller's role.
    std::vector<ServerFile> files;
    bool can_edit = true;
    // On failure: the refused certificate's fingerprint when `untrusted`,
    // else the message to show.
    bool untrusted = false;
    std::string text;
};

// A certificate the user may trust by pressing Connect again.
struct PendingPin {
    std::string server_key;   // the server address without "https://"
    std::string fingerprint;  // 64 lower-case hex digits
};

// What pressing Connect reads from the two fields, before any check starts.
struct JoinFields {
    std::string display_name;
    InviteLink link;
    std::string server;
    // The pending pin when it was for this very server: the caller saves it.
    std::optional<PendingPin> pin_to_save;
};

// Validates the fields (both trimmed). An empty name takes USER when that is
// set, else USERNAME; the value taken must not be empty. Errors are the
// texts shown: `kInviteFieldsMissing`, `kNotAnInviteLink`. A pending pin for
// another server is dropped. `getenv` answers null for an unset variable.
platform::Result<JoinFields> read_join_fields(std::string_view name_field, std::string_view link_field,
                                              std::optional<PendingPin> pending,
                                              const std::function<const char*(const char*)>& getenv);

// The job for a link and a fresh peer id.
ConnectionCheckJob connection_check_job(const InviteLink& link, std::string peer_id);

// One GET of the file list with the token, blocking, 5 s at most. A request
// that gets no answer is logged (WARN "collab connect: …", never with the
// token) and ends in the refused certificate when the verifier recorded
// one, else in the "Can't reach the server" text.
ConnectionCheckResult connection_check_worker(const ConnectionCheckJob& job);

// The user's own colour: (name bytes XOR server bytes XOR the window's
// number), low 8 bits, modulo 12.
std::uint8_t collab_color_index(std::string_view display_name, std::string_view server, std::uint32_t window_number);

}  // namespace vantorix
