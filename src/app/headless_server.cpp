// The headless collaboration server mode.
#include "src/app/headless_server.h"

#include <charconv>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>

#include "collab-server/autosave.h"
#include "collab-server/banner.h"
#include "collab-server/http_api.h"
#include "collab-server/http_serve.h"
#include "collab-server/listeners.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "collab-server/tls_config.h"
#include "collab-server/token_store.h"
#include "collab-server/ws_serve.h"
#include "platform/core/log.h"

namespace vantorix {

namespace {

// Exit status for failures met before serving starts: an unreadable current directory, a bad
// listener address or a runtime that can't be built. A half-given TLS pair exits with 2 instead,
// and a server that ended with an error with 1.
constexpr int kExitUnusable = 101;

// The LAN address the banner names when the server listens on every
// address: this machine's own, or VANTORIX_SERVER_LAN_ADDRESS when that
// holds an IPv4 address, so that a test sees a known one on any machine.
std::optional<std::string> banner_lan_address() {
    // A variable that is set but empty counts as unset. Text that is not an IPv4 address is not an
    // error either: it falls through to the detected address below.
    if (const char* v = std::getenv("VANTORIX_SERVER_LAN_ADDRESS"); v && *v) {
        boost::system::error_code ec;
        const auto address = boost::asio::ip::make_address_v4(v, ec);
        if (!ec) return address.to_string();
    }
    return collab::runtime::lan_address();
}

}  // namespace

// `token_file` is derived before `home` is moved from; the other way round it would be joined to a
// moved-from path. The TLS pair stays unset, which `load_server_tls` reads as plain listeners.
ServerConfig ServerConfig::for_home(std::filesystem::path home) {
    ServerConfig c;
    c.token_file = home / "tokens.json";
    c.home = std::move(home);
    c.ws_addr = {boost::asio::ip::address_v4::any(), 8787};
    c.http_addr = {boost::asio::ip::address_v4::any(), 8788};
    return c;
}

// Splits the text at the colon before the port, then checks both halves. "[::1]:8788" has its
// closing bracket at index 4, so the host is the 3 characters from index 1, "::1", and the port
// starts at index 6, "8788".
platform::Result<boost::asio::ip::tcp::endpoint> parse_socket_address(std::string_view text) {
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // The length test has to precede the look at `text[close + 1]`: for "[::1]" that index is
        // 5, one past the last character.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return platform::Err("parse_socket_address: " + std::string(text) + ": expected [IPv6]:port");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // Searching from the end leaves any further colon in `host`, which is how an unbracketed
        // IPv6 address is noticed: "::1:8788" splits into "::1" and "8788" and is refused below.
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return platform::Err("parse_socket_address: " + std::string(text) + ": expected address:port");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return platform::Err("parse_socket_address: " + std::string(text) + ": an IPv6 address goes in brackets");
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // `from_chars` stops at the first character it can't use, so the end pointer is compared too:
    // "80x" yields 80 but is refused. 70000 fits an `unsigned` and fails the range test. Port 0
    // passes; the system then picks the port at the bind.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return platform::Err("parse_socket_address: " + std::string(text) + ": invalid port number");
    boost::system::error_code bad;
    const boost::asio::ip::address addr = boost::asio::ip::make_address(std::string(host), bad);
    if (bad || (text.front() == '[') != addr.is_v6())
        return platform::Err("parse_socket_address: " + std::string(text) + ": invalid IP address");
    return boost::asio::ip::tcp::endpoint(addr, static_cast<unsigned short>(value));
}

// IPv6 addresses get brackets so that the port's colon stands apart from the address's own, the
// same form `parse_socket_address` accepts.
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& e) {
    const std::string addr = e.address().to_string();
    return e.address().is_v6() ? fmt::format("[{}]:{}", addr, e.port()) : fmt::format("{}:{}", addr, e.port());
}

platform::Result<std::optional<collab::tls::ServerTlsConfig>> load_server_tls(const ServerConfig& config) {
    // Success with an empty optional means "serve without TLS", which callers must tell apart from
    // an error. One half of the pair alone also ends here; `run_headless_server` refuses that case
    // before it gets this far.
    if (!config.tls_cert || !config.tls_key) return std::optional<collab::tls::ServerTlsConfig>();
    auto tls = collab::tls::load_tls_config(*config.tls_cert, *config.tls_key);
    if (!tls) return platform::Err(tls.message());
    return std::optional<collab::tls::ServerTlsConfig>(*tls);
}

namespace {

// The token store as a rule reads it; `changed` when the rule added
// identities that must be written back.
platform::Result<collab::IdentityMap> read_identities(const ServerConfig& config, TokenRule rule, bool& changed) {
    std::error_code ec;
    const bool present = std::filesystem::exists(config.token_file, ec) && !ec;
    collab::IdentityMap identities;
    if (rule == TokenRule::FirstRunAdmin) {
        // A store that is present is taken as it stands in this mode: no role is added, and
        // `changed` keeps the caller's false, so the file is not written back.
        if (present) return collab::parse_identities(config.token_file);
        changed = true;
        return collab::first_run_identities();
    }
    // Hosting: whatever the store holds, plus a host and an editor when it
    // has none of either.
    (void)std::filesystem::status(config.token_file, ec);
    if (!ec && present) {
        platform::Result<collab::IdentityMap> loaded = collab::parse_identities(config.token_file);
        // A store that exists but can't be parsed ends the start here, before
        // `prepare_server_state` could save over it.
        if (!loaded) return loaded;
        identities = std::move(*loaded);
    }
    auto has = [&](collab::Role role) {
        for (const auto& [token, who] : identities)
            if (who.role == role) return true;
        return false;
    };
    // The two roles are checked separately. An empty store gains a host here and the first-run
    // identities below; one that has a host but no editor gains just the latter; one that has both
    // is returned unchanged.
    if (!has(collab::Role::Host)) {
        identities.emplace(collab::new_bearer_token(), collab::Identity{"host", "", collab::Role::Host});
        changed = true;
    }
    if (!has(collab::Role::Editor)) {
        const collab::IdentityMap admin = collab::first_run_identities();
        identities.insert(admin.begin(), admin.end());
        changed = true;
    }
    return identities;
}

}  // namespace

// Shared by the headless mode and the in-app server. It leaves `tls` unset, since each caller
// loads that itself, and it finishes the catalog scan before returning, so no listener task serves
// a half-scanned folder.
platform::Result<PreparedServer> prepare_server_state(const ServerConfig& config, TokenRule rule) {
    PreparedServer s;
    bool changed = false;
    auto identities = read_identities(config, rule, changed);
    if (!identities) return platform::Err(identities.message());
    if (changed) {
        // New tokens are written before the state that honours them exists. If the save fails the
        // start fails, so no client is given a token that the next start would not know.
        auto saved = collab::save_tokens(config.token_file, *identities);
        if (!saved) return platform::Err(saved.message());
    }
    s.generated = changed;
    s.state = std::make_shared<collab::ServerState>(config.home, std::move(*identities));
    // This is the configured port. `serve` replaces it once the websocket listener has reported
    // the one it really bound.
    s.state->set_ws_port(config.ws_addr.port());
    collab::catalog::scan(*s.state);
    return s;
}

namespace {

namespace asio = boost::asio;
namespace rt = collab::runtime;

// How one of the two listener tasks ended, and when.
struct TaskEnd {
    // `done` is what tells a finished task from a running one; `result` starts as Ok and means
    // nothing until `done` is true.
    bool done = false;
    platform::Result<void> result = platform::Ok();
};

// The first of the serving tasks' ends and the stop signals, awaited by
// `collab_serve` on the runtime.
struct Events {
    // The timer's expiry is the latest possible time, so it serves purely as something to wait on:
    // `poke` wakes the waiter by cancelling it.
    explicit Events(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
    TaskEnd http, ws, autosave;
    bool signalled = false;
    asio::steady_timer wake;

    bool any() const { return http.done || ws.done || autosave.done || signalled; }
    // A cancel with nobody waiting leaves no trace, so callers set their flag before they poke;
    // `first` tests the flags before it sleeps and so still sees the event.
    void poke() { wake.cancel(); }
    asio::awaitable<void> first() {
        // The flags, not the wake-up, decide when the wait is over. It returns at once if
        // something has already happened, and the cancelled wait's error lands in `ec` instead of
        // being thrown.
        while (!any()) {
            boost::system::error_code ec;
            co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
};

// Runs one task to its end and records how it went. `end` and `events` are references into the
// frame of `serve`, which must outlive any further step of this coroutine.
asio::awaitable<void> watch(asio::awaitable<platform::Result<void>> task, TaskEnd& end, Events& events) {
    // The result is stored before `done` is set, because whoever sees `done` goes on to read the
    // result.
    end.result = co_await std::move(task);
    end.done = true;
    events.poke();
}

// "http server: <system text>" for a listener task that ended with an
// error, nothing for one that ended cleanly.
platform::Result<void> end_text(const char* label, const TaskEnd& end) {
    if (end.result) return platform::Ok();
    return platform::Err(fmt::format("{} server: {}", label, end.result.message()));
}

void print_out(const std::string& text) {
    // Written by length, so braces or percent signs in a path are printed as they are. The flush
    // makes the banner appear at once even when stdout is a pipe and therefore block-buffered.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

using Serving = PreparedServer;

// Steps before anything is bound: TLS, the token store, the state and its
// catalog.
platform::Result<Serving> prepare(const ServerConfig& config) {
    // TLS is loaded first so that a bad certificate ends the start before a token file is created.
    auto tls = load_server_tls(config);
    if (!tls) return platform::Err(tls.message());
    auto s = prepare_server_state(config, TokenRule::FirstRunAdmin);
    if (!s) return platform::Err(s.message());
    s->tls = std::move(*tls);
    return std::move(*s);
}

// The final save of every stop, on the blocking pool: the documents it wrote.
asio::awaitable<std::size_t> final_save(const std::shared_ptr<collab::ServerState>& state, asio::thread_pool& pool) {
    // The job holds its own reference to the state, which keeps it alive for as long as the pool
    // is working on it.
    auto job = [state] { return state->save_dirty_sessions(true); };
    platform::Result<std::size_t> saved = co_await rt::run_blocking(pool, job);
    // A save job that fails counts as 0 documents, and the stop carries on to its end.
    co_return saved ? *saved : 0;
}

// Runs the server from the two binds to the final save. `serving` moves into this frame, while
// `config` and `pool` stay references that `collab_serve` keeps alive by blocking until the
// runtime stops.
asio::awaitable<platform::Result<void>> serve(const ServerConfig& config, Serving serving, asio::thread_pool& pool) {
    auto ex = co_await asio::this_coro::executor;
    const auto& state = serving.state;
    Events events(ex);
    auto http_stop = std::make_shared<rt::TaskStop>();
    auto ws_stop = std::make_shared<rt::TaskStop>();
    auto autosave_stop = std::make_shared<rt::TaskStop>();
    // The sending half goes to the listener task and the receiving half stays here, so the steps
    // below can wait for the address each listener really bound.
    auto [http_tx, http_rx] = rt::ready_report(ex);
    auto [ws_tx, ws_rx] = rt::ready_report(ex);

    auto router = collab::http::serving_router(collab::http::collab_router(state, {pool.get_executor(), {}}));
    auto http_task = rt::serve_http(std::move(http_tx), config.http_addr, std::move(router), serving.tls, http_stop);
    asio::co_spawn(ex, watch(std::move(http_task), events.http, events), asio::detached);
    auto ws_task = rt::ws_serve(std::move(ws_tx), config.ws_addr, state, pool, serving.tls, ws_stop);
    asio::co_spawn(ex, watch(std::move(ws_task), events.ws, events), asio::detached);

    std::optional<asio::ip::tcp::endpoint> http_bound = co_await http_rx.wait();
    // No endpoint means the listener never came up. The reason is not in the report but in the
    // task's own result, which `watch` stores in `events.http`.
    if (!http_bound) {
        ws_stop->stop();
        while (!events.http.done) co_await events.first();
        co_return end_text("http", events.http);
    }
    std::optional<asio::ip::tcp::endpoint> ws_bound = co_await ws_rx.wait();
    if (!ws_bound) {
        http_stop->stop();
        while (!events.ws.done) co_await events.first();
        co_return end_text("ws", events.ws);
    }
    // "/version" tells clients where the websocket listener is: the port
    // bound, which differs from the one asked for when that was 0.
    state->set_ws_port(ws_bound->port());
    // From here on every way out saves what changed.
    auto autosave = [](std::shared_ptr<collab::ServerState> state, asio::thread_pool& pool,
                       std::shared_ptr<rt::TaskStop> stop) -> asio::awaitable<platform::Result<void>> {
        // `autosave_loop` yields no result, so this gives it the Result shape that `watch`
        // expects. The lambda captures nothing and takes parameters instead: they are copied into
        // the coroutine's frame, whereas captures would stay in the closure object.
        co_await rt::autosave_loop(rt::kAutosaveInterval, std::move(state), pool, std::move(stop));
        co_return platform::Ok();
    };
    // Started only after both listeners are bound, so a failed start never runs an autosave pass.
    asio::co_spawn(ex, watch(autosave(state, pool, autosave_stop), events.autosave, events), asio::detached);

    rt::BannerFacts facts;
    facts.home = config.home.string();
    facts.tls = serving.tls.has_value();
    facts.ws_bound = *ws_bound;
    facts.http_bound = *http_bound;
    facts.files = state->catalog()->with([](const collab::Catalog& c) { return c.by_id.size(); });
    facts.tokens_path = config.token_file.string();
    facts.generated = serving.generated;
    // `banner_lan_address` is handed over as a function, leaving it to `invite_host` whether to
    // look the address up.
    facts.invite_host = rt::invite_host(*http_bound, banner_lan_address);
    print_out(rt::format_banner(facts, state->identities()));

    asio::signal_set signals(ex, SIGINT, SIGTERM);
    // The error test must come before `events` is touched: when the signal set is destroyed with
    // this frame, the pending wait completes with an error. While the set exists, a second Ctrl+C
    // during the final save is caught by it too and does not kill the process.
    signals.async_wait([&events](const boost::system::error_code& ec, int) {
        if (ec) return;
        events.signalled = true;
        events.poke();
    });
    co_await events.first();
    // Whichever event ended the wait, all three tasks are told to stop before the final save
    // begins.
    http_stop->stop();
    ws_stop->stop();
    autosave_stop->stop();
    const std::size_t flushed = co_await final_save(state, pool);
    // The signal is tested first because the stops above may have ended the listener tasks by now,
    // so their `done` flags no longer show what came first. A signalled stop is a success whatever
    // they report.
    if (events.signalled) {
        print_out(rt::shutdown_line(flushed));
        co_return platform::Ok();
    }
    if (events.http.done) co_return end_text("http", events.http);
    if (events.ws.done) co_return end_text("ws", events.ws);
    co_return events.autosave.result;
}

}  // namespace

// Blocks the calling thread until the server has ended. Preparation runs before the loop starts,
// so its errors return without anything having been bound.
platform::Result<void> collab_serve(const ServerConfig& config, boost::asio::io_context& runtime) {
    auto prepared = prepare(config);
    if (!prepared) return platform::Err(prepared.message());
    // File work (session opens, HTTP edits, saves) stays off the runtime's
    // one thread.
    asio::thread_pool pool(4);
    std::optional<platform::Result<void>> outcome;
    // The coroutine reaches its captures through this closure, so it has to be a named local that
    // lives until `runtime.run()` returns.
    auto run = [&]() -> asio::awaitable<void> {
        auto served = serve(config, std::move(*prepared), pool);
        outcome = co_await std::move(served);
        // Without this, `run()` would go on as long as a connection or listener had work pending.
        // It also keeps the detached `watch` coroutines from resuming after the `Events` they
        // refer to has gone with the frame of `serve`.
        runtime.stop();  // connections still open end with the runtime
    };
    asio::co_spawn(runtime, run(), asio::detached);
    runtime.run();
    // Blocking jobs may still be running after the loop has stopped; they are waited for here.
    pool.join();
    return outcome ? std::move(*outcome) : platform::Err("collab server: the runtime stopped early");
}

int run_headless_server(const LaunchOptions& options, const CollabServe& serve, std::FILE* err) {
    std::filesystem::path home;
    if (options.server_home) {
        home = *options.server_home;
    } else {
        // The `error_code` overload turns a deleted or unreadable current directory into an exit
        // status instead of an exception.
        std::error_code ec;
        home = std::filesystem::current_path(ec);
        if (ec) {
            fmt::print(err, "failed to read the current dir: {}\n", ec.message());
            return kExitUnusable;
        }
    }
    ServerConfig config = ServerConfig::for_home(home);
    // The listener addresses, in this order: a bad one stops start-up.
    const struct {
        // The members are references, so assigning to `field` in the loop writes straight into
        // `config`, and an option that was not given leaves the default from `for_home`. With both
        // addresses bad, only `--server-bind` is reported.
        const std::optional<std::string>& value;
        const char* option;
        boost::asio::ip::tcp::endpoint& field;
    } addresses[] = {{options.server_bind, "--server-bind", config.ws_addr},
                     {options.server_http, "--server-http", config.http_addr}};
    for (const auto& a : addresses) {
        if (!a.value) continue;
        auto addr = parse_socket_address(*a.value);
        if (!addr) {
            fmt::print(err, "invalid {} address: {}\n", a.option, addr.message());
            return kExitUnusable;
        }
        a.field = *addr;
    }
    if (options.server_token_file) config.token_file = *options.server_token_file;
    // Compares presence, not content: the test fires when exactly one of the two was given. Below
    // it, a certificate therefore implies a key.
    if (options.server_tls_cert.has_value() != options.server_tls_key.has_value()) {
        fmt::print(err, "error: --server-tls-cert and --server-tls-key must be passed together (both PEM).\n");
        return 2;
    }
    if (options.server_tls_cert) {
        config.tls_cert = *options.server_tls_cert;
        config.tls_key = *options.server_tls_key;
    }
    VX_LOG_INFO("Vantorix", "starting collab server: ws={} http={} home={}", endpoint_text(config.ws_addr),
                endpoint_text(config.http_addr), config.home.string());

    platform::Result<void> served = platform::Ok();
    {
        // Held by pointer so that construction can fail inside the `try` while the runtime itself
        // lives until the end of this block. `served` is declared outside the block to outlast it.
        std::unique_ptr<boost::asio::io_context> runtime;
        try {
            runtime = std::make_unique<boost::asio::io_context>(1);
        } catch (const std::exception& e) {
            fmt::print(err, "failed to build the server runtime: {}\n", e.what());
            return kExitUnusable;
        }
        served = serve(config, *runtime);
        // The runtime and whatever the server left on it go before the exit.
    }
    if (!served) {
        fmt::print(err, "collab server error: {}\n", served.message());
        return 1;
    }
    return 0;
}

}  // namespace vantorix
