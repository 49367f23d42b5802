// The collaboration server hosted inside the application. A start request
// (`ServerLaunch`) goes to a thread of its own, which runs
// `runtime::run_server`: everything that can fail (the port, TLS, both
// listeners, the token store, the state and its catalog) happens before
// the server's three tasks (HTTP, websocket, autosave) are spawned on the
// application's shared runtime, and the thread answers once with the
// running server's record (`EmbeddedServer`) or the first error text.
//
// A stop aborts the three tasks, shuts down every HTTP and websocket
// connection they accepted (a client sees its connection end), waits (at
// most 2 s) until both listening ports are free again, so that the next
// start may bind them at once, and leaves the last save of the open
// documents to a thread of its own, which the program joins when it quits.
// A record that goes away unstopped stops its server the same way, so a
// start whose answer nobody receives does not serve on without a handle.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/runtime/oneshot.h"
#include "src/app/headless_server.h"

namespace collab {
class ServerState;
namespace runtime {
class TaskStop;
}
}  // namespace collab

namespace vantorix {

// One identity of the token store as the sharing controls offer it.
struct InviteEntry {
    std::string token;
    std::string display_name;
    std::string role;  // "viewer", "editor" or "host"
    friend bool operator==(const InviteEntry&, const InviteEntry&) = default;
};

namespace detail {
struct ServerTaskEnd;
}

// One of the server's long-lived tasks: its abort, its end, and the strand
// it runs on, where the abort runs too (the task's listener is never
// touched by two threads at once).
struct ServerTask {
    std::shared_ptr<collab::runtime::TaskStop> stop;
    std::shared_ptr<detail::ServerTaskEnd> end;
    boost::asio::any_io_executor strand;
};

// The record of a running in-app server (the hosting controls' `ServerHandle`).
class EmbeddedServer {
public:
    EmbeddedServer() = default;
    EmbeddedServer(EmbeddedServer&& other) noexcept;
    EmbeddedServer& operator=(EmbeddedServer&& other) noexcept;
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;
    ~EmbeddedServer();

    // Every identity of the token store after the start, by display name.
    std::vector<InviteEntry> invites;
    std::string host_token;
    std::string editor_token;
    // The served folder, as the request gave it.
    std::string home;
    // HTTP, websocket, autosave.
    std::array<ServerTask, 3> tasks;
    std::shared_ptr<collab::ServerState> state;
    // The requested ports, not read back from the sockets.
    uint16_t http_port = 0;
    uint16_t ws_port = 0;
    bool tls = false;
    // Where the listeners are bound; the stop waits for them to be free.
    boost::asio::ip::tcp::endpoint http_addr;
    boost::asio::ip::tcp::endpoint ws_addr;

    const std::string& served_folder() const { return home; }
    bool running() const { return state != nullptr; }

    // Aborts the three tasks, shuts down the connections they accepted and
    // returns once both listening ports are free (at most 2 s); the last
    // save runs on a thread of its own ("collab server: flushed N doc(s) on
    // stop" when it saved any). The record is empty afterwards; a second
    // stop does nothing.
    void stop();
};

using ServerHandle = EmbeddedServer;

// The one answer of a start: the server, or the first error text.
using ServerStartReply = std::variant<EmbeddedServer, std::string>;

// A start request, moved into the start thread.
struct ServerLaunch {
    // The runtime the tasks are spawned on: the application's shared one.
    boost::asio::any_io_executor runtime;
    // The served folder, already created.
    std::string home;
    // Certificate and private key (PEM), only when both are set.
    std::optional<std::pair<std::string, std::string>> tls;
    platform::runtime::OneshotSender<ServerStartReply> reply;
    // The HTTP port; the websocket listener takes port − 1.
    uint16_t port = 0;
    boost::asio::ip::address bind_ip;
};

// The configuration of an in-app start: `tokens.json` in the folder, HTTP
// on (bind_ip, port), websockets on (bind_ip, port − 1), the TLS pair.
ServerConfig embedded_server_config(const ServerLaunch& launch);

// "embedded collab server: http=0.0.0.0:8788 ws=0.0.0.0:8787 tls=false
// home=/srv/p".
std::string embedded_server_line(const boost::asio::ip::tcp::endpoint& http, const boost::asio::ip::tcp::endpoint& ws,
                                 bool tls, std::string_view home);

namespace runtime {

// Starts the server of `launch` and answers once on its `reply`; runs on
// the thread started for it. The texts: "port must be ≥ 2", the TLS
// loader's "tls: …", the listeners' "can't listen for http|websockets on
// …", the token store's.
void run_server(ServerLaunch launch);

}  // namespace runtime

// Waits for every last save that stopped servers left running; the program
// calls it when it quits, after the windows have gone.
void join_server_flushes();

// The blocking pool of in-app servers (session and file work, saves).
boost::asio::thread_pool& embedded_server_pool();

}  // namespace vantorix
