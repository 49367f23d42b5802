// The in-app collaboration server: its start thread's steps and its stop.
#include "src/app/embedded_server_start.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "collab-server/autosave.h"
#include "collab-server/http_api.h"
#include "collab-server/http_serve.h"
#include "collab-server/listeners.h"
#include "collab-server/session.h"
#include "collab-server/task_stop.h"
#include "collab-server/token_store.h"
#include "collab-server/ws_serve.h"
#include "platform/core/log.h"
#include "src/collab/link_status.h"

namespace vantorix {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace detail {

// Set once the task's coroutine has returned (and its listener is gone).
struct ServerTaskEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void finish() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        changed.notify_all();
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
    bool wait_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, deadline, [&] { return done; });
    }
};

// One of the server's long-lived tasks: its abort, its end, and the strand
// it runs on, where the abort runs too (the task's listener is never
// touched by two threads at once).
struct ServerTask {
    std::shared_ptr<collab::runtime::TaskStop> stop;
    std::shared_ptr<ServerTaskEnd> end;
    asio::any_io_executor strand;
};

struct ServerListening {
    // HTTP, websocket, autosave.
    std::array<ServerTask, 3> tasks;
    // Where the listeners are bound; the stop waits for them to be free.
    tcp::endpoint http_addr;
    tcp::endpoint ws_addr;
};

// The start fills in what a record keeps to itself.
struct EmbeddedServerAccess {
    static ServerListening& listening(EmbeddedServer& server) {
        if (!server.listening_) server.listening_ = std::make_unique<ServerListening>();
        return *server.listening_;
    }
};

}  // namespace detail

namespace {

using detail::ServerTask;

constexpr const char* kLog = "collab_server::runtime";
constexpr auto kStopLimit = std::chrono::seconds(2);

// The last saves of stopped servers, joined at quit. Finished ones are
// joined whenever another is added.
struct Flushes {
    std::mutex mutex;
    std::list<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
    // A process that ends without joining them (a test program, an exit
    // past the quit path) still waits for the saves rather than aborting.
    ~Flushes() {
        for (auto& entry : threads)
            if (entry.first.joinable()) entry.first.join();
    }
};

Flushes& flushes() {
    static Flushes f;
    return f;
}

void start_flush(std::shared_ptr<collab::ServerState> state) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread t([state = std::move(state), finished]() mutable {
        const std::size_t saved = state->save_dirty_sessions(true);
        if (saved > 0) VX_LOG_INFO(kLog, "collab server: flushed {} doc(s) on stop", saved);
        state.reset();
        finished->store(true);
    });
    Flushes& f = flushes();
    std::lock_guard lock(f.mutex);
    for (auto it = f.threads.begin(); it != f.threads.end();) {
        if (it->second->load()) {
            it->first.join();
            it = f.threads.erase(it);
        } else {
            ++it;
        }
    }
    f.threads.emplace_back(std::move(t), std::move(finished));
}

// The address a client reaches a listener on: loopback for the unspecified
// addresses.
tcp::endpoint reachable(const tcp::endpoint& bound) {
    if (bound.address().is_unspecified())
        return {bound.address().is_v6() ? asio::ip::address(asio::ip::address_v6::loopback())
                                        : asio::ip::address(asio::ip::address_v4::loopback()),
                bound.port()};
    return bound;
}

// A TLS listener hands its server task a connection only once its handshake
// is done, so a stopped TLS task learns of its stop at the next finished
// handshake: this makes one, never checking the certificate, within the
// time left.
void wake_tls_listener(const tcp::endpoint& bound, std::chrono::steady_clock::time_point deadline) {
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket> stream(io, ctx);
    stream.next_layer().async_connect(reachable(bound), [&](const boost::system::error_code& ec) {
        if (ec) return;
        stream.async_handshake(asio::ssl::stream_base::client, [](const boost::system::error_code&) {});
    });
    io.run_until(deadline);
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
}

// Whether a new listener could bind `addr` now (as `bind_listener` does,
// with SO_REUSEADDR): false while the old listener still holds it.
bool port_free(const tcp::endpoint& addr) {
    asio::io_context io;
    tcp::acceptor probe(io);
    boost::system::error_code ec;
    probe.open(addr.protocol(), ec);
    if (!ec) probe.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) probe.bind(addr, ec);
    if (!ec) probe.listen(1, ec);
    // Errors other than an address in use are none of the stop's business.
    return ec != asio::error::address_in_use;
}

template <class Task>
void spawn_task(const asio::any_io_executor& ex, Task task, const std::shared_ptr<detail::ServerTaskEnd>& end) {
    asio::co_spawn(
        ex,
        [task = std::move(task), end]() mutable -> asio::awaitable<void> {
            // However the task ends, its end is told.
            try {
                co_await std::move(task);
            } catch (const std::exception& e) {
                VX_LOG_WARN(kLog, "collab server: a task failed: {}", e.what());
            }
            end->finish();
        },
        asio::detached);
}

ServerTask new_task(const asio::any_io_executor& runtime) {
    return {std::make_shared<collab::runtime::TaskStop>(), std::make_shared<detail::ServerTaskEnd>(),
            asio::make_strand(runtime)};
}

// Besides the tasks, every HTTP and websocket connection they accepted is
// shut down before the stop returns: a keep-alive client or a joined
// editor sees its connection end instead of being served on by a stopped
// server's state, and an accept that races the stop is refused.
void stop_tasks(detail::ServerListening& listening, bool tls) {
    std::array<ServerTask, 3>& tasks = listening.tasks;
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    for (ServerTask& t : tasks) {
        if (!t.stop) continue;
        // The accepted connections are shut from here, whatever state their
        // task is in; the listener closes on the task's own strand.
        t.stop->connections().close_all();
        asio::post(t.strand, [stop = t.stop] { stop->stop(); });
    }
    if (tls) {
        // Plain listeners close at the abort; TLS ones at their next
        // connection.
        if (tasks[0].end && !tasks[0].end->finished()) wake_tls_listener(listening.http_addr, deadline);
        if (tasks[1].end && !tasks[1].end->finished()) wake_tls_listener(listening.ws_addr, deadline);
    }
    // The autosave's pass runs on the blocking pool, which outlives the
    // runtime: its end is waited for too, so that no pass finishes into a
    // runtime that is gone.
    for (ServerTask& t : tasks)
        if (t.end) t.end->wait_until(deadline);
    // A task's end releases its listener; a TLS listener's socket closes on
    // its own strand right after.
    while ((!port_free(listening.http_addr) || !port_free(listening.ws_addr)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

EmbeddedServer::EmbeddedServer() = default;

std::string EmbeddedServer::own_address() const { return own_server_key(bind_addr, http_port); }

EmbeddedServer::EmbeddedServer(EmbeddedServer&& other) noexcept { *this = std::move(other); }

EmbeddedServer& EmbeddedServer::operator=(EmbeddedServer&& other) noexcept {
    if (this == &other) return *this;
    stop();
    invites = std::move(other.invites);
    host_token = std::move(other.host_token);
    editor_token = std::move(other.editor_token);
    home = std::move(other.home);
    bind_addr = std::move(other.bind_addr);
    listening_ = std::move(other.listening_);
    state = std::move(other.state);
    http_port = other.http_port;
    ws_port = other.ws_port;
    tls = other.tls;
    other.state.reset();
    return *this;
}

EmbeddedServer::~EmbeddedServer() { stop(); }

void EmbeddedServer::stop() {
    if (!state) return;
    if (listening_) stop_tasks(*listening_, tls);
    start_flush(std::move(state));
    state.reset();
    listening_.reset();
}

ServerConfig embedded_server_config(const ServerLaunch& launch) {
    ServerConfig c = ServerConfig::for_home(launch.home);
    // An IPv6 address carries no flow information or scope.
    c.http_addr = tcp::endpoint(launch.bind_ip, launch.port);
    c.ws_addr = tcp::endpoint(launch.bind_ip, static_cast<uint16_t>(launch.port - 1));
    if (launch.tls) {
        c.tls_cert = launch.tls->first;
        c.tls_key = launch.tls->second;
    }
    return c;
}

std::string embedded_server_line(const tcp::endpoint& http, const tcp::endpoint& ws, bool tls, std::string_view home) {
    return fmt::format("embedded collab server: http={} ws={} tls={} home={}", collab::runtime::socket_address_text(http),
                       collab::runtime::socket_address_text(ws), tls ? "true" : "false", home);
}

asio::thread_pool& embedded_server_pool() {
    static asio::thread_pool pool(4);
    return pool;
}

void join_server_flushes() {
    Flushes& f = flushes();
    std::list<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
    {
        std::lock_guard lock(f.mutex);
        threads.swap(f.threads);
    }
    for (auto& [t, finished] : threads) t.join();
}

namespace runtime {

namespace {

platform::Result<EmbeddedServer> start(const ServerLaunch& launch) {
    if (launch.port < 2) return platform::Err("port must be ≥ 2");
    const ServerConfig config = embedded_server_config(launch);
    auto tls = load_server_tls(config);
    if (!tls) return platform::Err(tls.message());
    auto http = collab::runtime::bind_listener(launch.runtime, config.http_addr, "http");
    if (!http) return platform::Err(http.message());
    auto ws = collab::runtime::bind_listener(launch.runtime, config.ws_addr, "websockets");
    if (!ws) return platform::Err(ws.message());  // the HTTP listener closes with it
    auto prepared = prepare_server_state(config, TokenRule::HostAndEditor);
    if (!prepared) return platform::Err(prepared.message());

    EmbeddedServer server;
    server.home = launch.home;
    server.bind_addr = launch.bind_ip.to_string();
    server.http_port = launch.port;
    server.ws_port = static_cast<uint16_t>(launch.port - 1);
    server.tls = tls->has_value();
    detail::ServerListening& listening = detail::EmbeddedServerAccess::listening(server);
    listening.http_addr = config.http_addr;
    listening.ws_addr = config.ws_addr;
    for (const auto& [token, who] : prepared->state->identities()) {
        if (who.role == collab::Role::Host && server.host_token.empty()) server.host_token = token;
        if (who.role == collab::Role::Editor && server.editor_token.empty()) server.editor_token = token;
    }
    for (const auto& [token, who] : collab::identities_by_display_name(prepared->state->identities()))
        server.invites.push_back({token, who.display_name, std::string(collab::role_name(who.role))});

    // Nothing fails from here on.
    asio::thread_pool& pool = embedded_server_pool();
    listening.tasks = {new_task(launch.runtime), new_task(launch.runtime), new_task(launch.runtime)};
    const auto& state = prepared->state;
    auto router = collab::http::serving_router(collab::http::collab_router(state, {pool.get_executor(), {}}));
    spawn_task(listening.tasks[0].strand, collab::runtime::serve_http(std::move(*http), std::move(router), *tls, listening.tasks[0].stop),
               listening.tasks[0].end);
    spawn_task(listening.tasks[1].strand, collab::runtime::ws_accept_loop(std::move(*ws), state, pool, *tls, listening.tasks[1].stop),
               listening.tasks[1].end);
    spawn_task(listening.tasks[2].strand,
               collab::runtime::autosave_loop(collab::runtime::kAutosaveInterval, state, pool, listening.tasks[2].stop),
               listening.tasks[2].end);
    server.state = state;
    VX_LOG_INFO(kLog, "{}", embedded_server_line(config.http_addr, config.ws_addr, server.tls, server.home));
    return server;
}

}  // namespace

void run_server(ServerLaunch launch) {
    platform::Result<EmbeddedServer> started = platform::Err("");
    try {
        started = start(launch);
    } catch (const std::exception& e) {
        // The random generator failed while making a token: the channel
        // closes without an answer.
        VX_LOG_WARN(kLog, "collab server: start failed: {}", e.what());
        return;
    }
    // A server nobody receives is dropped with the unsent answer, and its
    // record's destructor stops it.
    if (started)
        launch.reply.send(ServerStartReply(std::in_place_index<0>, std::move(*started)));
    else
        launch.reply.send(ServerStartReply(std::in_place_index<1>, started.message()));
}

}  // namespace runtime

}  // namespace vantorix
