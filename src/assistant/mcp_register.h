// The program's entry in the configuration files of AI assistants on this
// machine, which points them at its assistant server. Each file is the
// user's own: only the entry named `vantorix` is written or removed, a JSON
// file keeps every other member in its order (written back in the two-space
// pretty form) and a TOML file keeps every byte the edit does not touch.
// Files are replaced atomically: a failed write leaves the old file whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "configs/config.h"
#include "platform/core/result.h"
#include "platform/json/value.h"
#include "src/assistant/mcp_register_toml.h"

namespace vantorix {

// In the order of their switches in the `ai` section; the names are the
// texts log messages use.
enum class McpClientKind : uint8_t { ClaudeCode, ClaudeDesktop, Codex, Gemini, OpenCode, Kiro };

inline constexpr std::array<McpClientKind, 6> kMcpClientKinds = {
    McpClientKind::ClaudeCode, McpClientKind::ClaudeDesktop, McpClientKind::Codex,
    McpClientKind::Gemini,     McpClientKind::OpenCode,      McpClientKind::Kiro,
};

std::string_view mcp_client_name(McpClientKind kind);

namespace mcp_register {

// Whether this build writes registration files at all.
bool registration_available();

// The client's file under `HOME`; none without `HOME`.
std::optional<std::filesystem::path> config_path(McpClientKind kind);

// Writes or updates the program's server entry for `address`. A non-empty
// `token` goes into the entry as the header "Authorization: Bearer <token>"
// that every request to the server must carry (for the clients that run
// mcp-remote, as that header's value in the bridge's environment, never on
// its command line); a file that holds such an entry is readable by its
// owner only (an existing one loses the rights of its group and others).
platform::Result<void> register_client(McpClientKind kind, std::string_view address, std::string_view token);
// Removes the program's entry if there is one; a missing file or one of
// another shape is left alone.
platform::Result<void> unregister_client(McpClientKind kind);

platform::Result<json::Value> read_json_file(const std::filesystem::path& path);
platform::Result<void> write_json_file(const std::filesystem::path& path, const json::Value& value, mode_t mode = 0666);
platform::Result<TomlDocument> read_toml_file(const std::filesystem::path& path);
platform::Result<void> write_toml_file(const std::filesystem::path& path, const TomlDocument& doc, mode_t mode = 0666);

// "http://127.0.0.1:<port>/mcp".
std::string server_url(uint16_t port);
// Every client's entry in line with its switch (start-up, desktop mode);
// failures are logged at WARN and do not stop the pass.
void sync_all(const configs::Config& config);
// One client after its switch changed in the settings window.
void apply_toggle(McpClientKind kind, bool on, uint16_t port);

}  // namespace mcp_register
}  // namespace vantorix
