// The window's side of the assistant server: starting and stopping the
// server (127.0.0.1 only, no token), the bridge request loop that runs every
// request on the UI thread, and the executor of the requests.
#pragma once

#include <cstdint>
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
    ui::Task<void> mcp_bridge_task;
    // Batches the loop has run (one update of the window each).
    uint64_t batches = 0;

    AssistantServer() = default;
    AssistantServer(AssistantServer&&) noexcept = default;
    AssistantServer& operator=(AssistantServer&& other) noexcept;
    ~AssistantServer() { stop(); }

    bool running() const { return mcp_server != nullptr; }
    // The URL "http://127.0.0.1:{port}/mcp", empty when none runs.
    std::string url() const;
    void stop();
};

// The port in a server URL: the text after "http://127.0.0.1:" (stripped as
// often as it repeats) up to the first "/", as a decimal 16-bit number.
std::optional<uint16_t> port_of_server_url(std::string_view url);

// The loop: waits for a request, takes every further one already waiting,
// runs them in order in one update of the window, and waits again; ends when
// the channel closes, the window is gone or it holds no server any more.
ui::Task<void> bridge_request_loop(mcp::BridgeReceiver rx, ui::WeakEntity<VantorApp> app, ui::App& cx);

}  // namespace vantorix
