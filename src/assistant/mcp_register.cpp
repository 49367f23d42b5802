// Assistant registrations: the stand-in of a build without the assistant
// server.
#include "src/assistant/mcp_register.h"

namespace vantorix {

std::string_view mcp_client_name(McpClientKind kind) {
    switch (kind) {
        case McpClientKind::ClaudeCode: return "ClaudeCode";
        case McpClientKind::ClaudeDesktop: return "ClaudeDesktop";
        case McpClientKind::Codex: return "Codex";
        case McpClientKind::Gemini: return "Gemini";
        case McpClientKind::OpenCode: return "OpenCode";
        case McpClientKind::Kiro: return "Kiro";
    }
    return "?";
}

namespace mcp_register {

bool registration_available() { return false; }

platform::Result<void> register_client(McpClientKind, std::string_view, std::string_view) {
    // An entry pointing at a server that never runs would only mislead the
    // assistant, so none is written.
    return platform::Err("not available in this build");
}

platform::Result<void> unregister_client(McpClientKind) { return platform::Ok(); }

}  // namespace mcp_register
}  // namespace vantorix
