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
//
// This header is the record alone, light enough for the window's root
// object; the start request and the start thread's steps, which need Asio,
// are in `embedded_server_start.h`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace collab {
class ServerState;
}

namespace vantorix {

// One identity of the token store as the sharing controls offer it.
struct InviteEntry {
    std::string token;
    std::string display_name;
    std::string role;  // "viewer", "editor" or "host"
    friend bool operator==(const InviteEntry&, const InviteEntry&) = default;
};

namespace detail {
struct ServerListening;
struct EmbeddedServerAccess;
}  // namespace detail

// The record of a running in-app server (the hosting controls' `ServerHandle`).
class EmbeddedServer {
public:
    EmbeddedServer();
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
    std::shared_ptr<collab::ServerState> state;
    // The address both listeners are bound to, in its standard text form
    // ("0.0.0.0", "192.168.1.23", "::1").
    std::string bind_addr;
    // The requested ports, not read back from the sockets.
    uint16_t http_port = 0;
    uint16_t ws_port = 0;
    bool tls = false;

    const std::string& served_folder() const { return home; }
    // host:port where this machine reaches the server: the bound address,
    // or 127.0.0.1 for a server on every interface (`own_server_key`).
    std::string own_address() const;
    bool running() const { return state != nullptr; }

    // Aborts the three tasks, shuts down the connections they accepted and
    // returns once both listening ports are free (at most 2 s); the last
    // save runs on a thread of its own ("collab server: flushed N doc(s) on
    // stop" when it saved any). The record is empty afterwards; a second
    // stop does nothing.
    void stop();

private:
    friend struct detail::EmbeddedServerAccess;
    // The three tasks (HTTP, websocket, autosave) and where the listeners
    // are bound; set by the start together with `state`.
    std::unique_ptr<detail::ServerListening> listening_;
};

using ServerHandle = EmbeddedServer;

// The one answer of a start: the server, or the first error text.
using ServerStartReply = std::variant<EmbeddedServer, std::string>;

// Waits for every last save that stopped servers left running; the program
// calls it when it quits, after the windows have gone.
void join_server_flushes();

}  // namespace vantorix
