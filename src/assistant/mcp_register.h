// The program's entry in the configuration files of AI assistants on this
// machine, which point them at its assistant server. This build carries no
// assistant server, so registering refuses and unregistering has nothing
// to remove: neither touches any file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/result.h"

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

// Writes or updates the program's server entry for `address`, with the
// header "Authorization: Bearer <token>" every request must carry.
platform::Result<void> register_client(McpClientKind kind, std::string_view address, std::string_view token);
// Removes the program's entry if there is one.
platform::Result<void> unregister_client(McpClientKind kind);

}  // namespace mcp_register
}  // namespace vantorix
