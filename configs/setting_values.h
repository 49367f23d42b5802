// Settings addressed by dotted ids ("typography.font_size",
// "collab.server_port", "kb.table.bold"), their values as text, and the one
// road by which the settings window changes them. A value is always text:
// "true" / "false" for switches, decimal numbers, binding lists joined with
// ", ". An unknown id reads as the empty text and is never written.
//
// Also here: the derived values of the hosted collaboration server (its
// folder, address, invite link and bearer token) and of the assistant
// server (its URL), which the settings window and the sharing popovers show.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configs/config.h"
#include "platform/ui/app.h"

namespace runtime {

// The machine's LAN IPv4 address (dotted decimal): the local address of a
// UDP socket connected to a public address on port 80 (no packet is sent);
// none when any step fails.
std::optional<std::string> lan_address();

}  // namespace runtime

namespace configs {

// The folder the hosted collaboration server serves: `server_home` trimmed,
// or `collab_server_home_dir()` when that is empty.
std::filesystem::path collab_served_folder(std::string_view server_home);
// $HOME, else $USERPROFILE, else ".", joined with "VantorixServer".
std::filesystem::path collab_server_home_dir();

// Both TLS paths hold text other than blanks.
bool tls_configured(const CollabConfig& collab);

// Where the machine's LAN address comes from (tests give a fixed one).
using LanAddressFn = std::function<std::optional<std::string>()>;

// The host of addresses and links for a bind address: a concrete IPv4 or
// IPv6 address itself, otherwise (0.0.0.0, "::", no address) the LAN
// address or "127.0.0.1"; a host with ":" comes in brackets.
std::string collab_display_host(std::string_view bind_addr, const LanAddressFn& lan = runtime::lan_address);
// The first token of the served folder's tokens.json whose role is
// "editor", in file order; "" when there is none or the file is unusable.
std::string collab_server_token(std::string_view server_home);
// "vantors://host:port/#token" with TLS, "vantor://host:port/#token"
// without; "" without an editor token.
std::string collab_invite_link(const Config& config, const LanAddressFn& lan = runtime::lan_address);
// "http://127.0.0.1:<mcp_port>/mcp".
std::string mcp_server_url(const Config& config);

// The value of setting `id` as text; "" for an id that names no setting.
std::string setting_value(const Config& config, std::string_view id, const LanAddressFn& lan = runtime::lan_address);

// A 32-bit float in the shortest decimal form that reads back, without an
// exponent ("12", "12.5").
std::string setting_float_text(float value);
// What a number control sends: a whole number without a fraction ("14",
// saturating at the 64-bit bounds), else the shortest form ("12.5").
std::string setting_number_text(double value);

// The assistants whose configuration files an "ai.mcp_clients." toggle
// writes. Each call gives an error text or nothing.
struct McpRegistrar {
    std::function<std::optional<std::string>(std::string_view client, std::string_view url)> register_client;
    std::function<std::optional<std::string>(std::string_view client)> unregister_client;
};

// The toggle names after "ai.mcp_clients." with the names logs give them,
// in the order of their switches.
struct McpClientId {
    std::string_view field;
    std::string_view log_name;
};
std::span<const McpClientId> mcp_client_ids();

// Parses `text` by the rule of `id` and changes `config`; false (and
// `config` untouched) for an unknown or read-only id or a refused text.
// The assistant toggles call `registrar` (when given) before returning.
bool apply_setting_to(Config& config, std::string_view id, std::string_view text,
                      const McpRegistrar* registrar = nullptr);

// What `apply_setting` did with a text: whether it was accepted, and, for
// an accepted one whose config.json could not be written, why (the value
// is in force until the program ends, and the caller tells the user).
struct AppliedSetting {
    bool accepted = false;
    std::optional<std::string> save_failure;
    explicit operator bool() const { return accepted; }
};

// The settings window's writer: a copy of the global changed by
// `apply_setting_to`; when accepted, installed (the observers run) and
// saved. A refused text changes nothing and reports nothing. Registration
// errors are logged at WARN and the toggle is stored all the same.
AppliedSetting apply_setting(ui::App& app, std::string_view id, std::string_view text, const McpRegistrar& registrar);

}  // namespace configs
