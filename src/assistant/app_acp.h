// The window's side of the assistant server: starting and stopping the
// server (127.0.0.1 only, a bearer token kept in the settings folder), the
// bridge request loop that runs every request on the UI thread, and the
// executor of the requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/app.h"

namespace mcp {
class McpServerHandle;
class BridgeReceiver;
struct BridgeRequest;
}  // namespace mcp

namespace vantorix {

class VantorApp;

// A window's running assistant server and its bridge request loop. Stopping
// (and the window's end) cancels the server, drops the loop, then joins the
// server thread, whose waits never need the UI thread.
struct AssistantServer {
    std::shared_ptr<mcp::McpServerHandle> mcp_server;
    // The bearer token every request must carry; empty before the first
    // start.
    std::string token;
    ui::Task<void> mcp_bridge_task;
    // Updates of the window the loop has run, and the longest of them.
    uint64_t batches = 0;
    std::chrono::nanoseconds longest_update{0};

    AssistantServer() = default;
    AssistantServer(AssistantServer&&) noexcept = default;
    AssistantServer& operator=(AssistantServer&& other) noexcept;
    ~AssistantServer() { stop(); }

    bool running() const { return mcp_server != nullptr; }
    // The URL "http://127.0.0.1:{port}/mcp", empty when none runs.
    std::string url() const;
    void stop();
};

// The file of the assistant server's token: `mcp_token` in the settings
// folder; nothing when HOME is not set.
std::optional<std::filesystem::path> assistant_token_path();
// The token kept there, made on first use (mode 0600). Without a settings
// folder, or when the file cannot be written, a token for this run only,
// the same on every call (the reason logged at ERROR); empty only when the
// system gives no random bytes.
std::string assistant_token();

// The port in a server URL: the text after "http://127.0.0.1:" (stripped as
// often as it repeats) up to the first "/", as a decimal 16-bit number.
std::optional<uint16_t> port_of_server_url(std::string_view url);

// The loop: waits for a request, takes every further one already waiting,
// runs them in order, as many per update of the window as fit in
// kUpdateBudget (at least one), letting the window draw between updates,
// and waits again; ends when the channel closes, the window is gone or it
// holds no server any more.
inline constexpr std::chrono::milliseconds kUpdateBudget{8};
ui::Task<void> bridge_request_loop(mcp::BridgeReceiver rx, ui::WeakEntity<VantorApp> app, ui::App& cx);

}  // namespace vantorix
