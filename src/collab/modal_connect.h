// The connect step's texts: reading an invite link, the one line of text a
// collaboration server hands out ("vantor://host:port/#token", or
// "vantors://…" for a TLS server), the addresses it names and the forms
// shown back to the user. The reader is lenient (blanks, slashes, no
// scheme); the writer spells the one form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vantorix
