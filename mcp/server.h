// Starting and stopping an assistant server. A server listens on
// 127.0.0.1 only and runs on a thread of its own with a single-thread
// io_context; requests that need the application travel as BridgeRequests
// over the bridge channel, whose receiving end the caller gets.
//
// Cancelling closes the listener and stops the io_context; the thread then
// destroys its runtime, closing every connection (requests in flight are
// abandoned without an answer), and ends. Dropping the handle cancels when
// nobody did and joins the thread. Every wait on the server side is an
// asynchronous operation on that io_context, so the join never waits for
// the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "mcp/bridge/channel.h"
#include "mcp/server_state.h"
#include "platform/core/result.h"

namespace mcp {

// Shared between the handle and the server; cancelling is safe from any
// thread and happens once.
class CancellationToken {
public:
    CancellationToken();
    void cancel() const;
    bool is_cancelled() const;
    // Runs `f` on cancellation (at once when already cancelled).
    void on_cancel(std::function<void()> f) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct StartedServer;
struct ServerOptions;

class McpServerHandle {
public:
    McpServerHandle(McpServerHandle&&) noexcept = default;
    McpServerHandle& operator=(McpServerHandle&& other) noexcept;
    McpServerHandle(const McpServerHandle&) = delete;
    McpServerHandle& operator=(const McpServerHandle&) = delete;
    // Cancels (when nobody did) and joins the server thread.
    ~McpServerHandle();

    // "http://127.0.0.1:{bound port}/mcp"
    const std::string& url() const { return url_; }
    uint16_t port() const { return port_; }
    const CancellationToken& cancel_token() const { return cancel_; }
    void cancel() const { cancel_.cancel(); }

private:
    friend platform::Result<StartedServer> start_server(ServerOptions options);
    McpServerHandle(std::string url, uint16_t port, CancellationToken cancel, std::thread thread);
    void stop_and_join();

    std::string url_;
    uint16_t port_ = 0;
    CancellationToken cancel_;
    std::thread thread_;
};

struct StartedServer {
    McpServerHandle handle;
    BridgeReceiver bridge;  // the receiving end of the bridge channel
};

struct ServerOptions {
    uint16_t port = 0;  // 0 lets the system choose
    std::optional<std::string> token;
    ReplyTimeLimits limits;
    ConnectionLimits connections;
    std::optional<std::string> fixed_reply;  // measurements only (McpServerState)
};

// Fails with the operating system's message of the step that failed
// (binding, reading the bound address).
platform::Result<StartedServer> start_server(ServerOptions options);

// The application's start: every request must carry `token` (see
// mcp/token.h), at most `max_connections` connections, the standard time
// limits.
platform::Result<StartedServer> start_standalone_server(uint16_t port, std::string token,
                                                        size_t max_connections = ConnectionLimits{}.max_open);

}  // namespace mcp
