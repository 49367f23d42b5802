// Restarting the server hosted inside the application, as a settings
// change does, on a served folder of 100 projects:
// - BM_HostRestart: EmbeddedServer::stop, then runtime::run_server on the
//   same port until its answer (the 500 ms budget of a settings change);
// - BM_HeadlessPreparation: the steps both servers share (TLS, the token
//   store, the state and its catalog scan) for the same folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "platform/core/uuid.h"
#include "projectdef/save.h"
#include "src/app/embedded_server_start.h"
#include "src/core/workspace_runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorix;

// Writes 100 small projects when built and removes them when destroyed. Project i goes to folder i
// % 10, so dir0 holds p0, p10 and so on up to p90, ten files to a folder.
struct HostHome {
    fs::path home = fs::temp_directory_path() / ("vx-bench-host-" + std::to_string(::getpid()));
    HostHome() {
        fs::remove_all(home);
        for (int i = 0; i < 100; ++i) {
            projectdef::Project p;
            p.name = "Bench";
            p.project_id = platform::random_uuid_v4();
            projectdef::ProjectSheet sheet;
            for (int c = 0; c < 10; ++c) sheet.column_names.push_back("c" + std::to_string(c));
            sheet.col_widths.assign(10, 90.0f);
            sheet.rows.resize(50);
            // 31 is larger than the column count, so no two cells of a sheet share a text: row 2,
            // column 3 holds "value 65".
            for (int r = 0; r < 50; ++r)
                for (int c = 0; c < 10; ++c) sheet.rows[r].push_back("value " + std::to_string(r * 31 + c));
            p.sheets.push_back(std::move(sheet));
            p.tabs = {projectdef::TabMeta{"Sheet 1", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
            const fs::path f = home / ("dir" + std::to_string(i % 10)) / ("p" + std::to_string(i) + ".vantor");
            fs::create_directories(f.parent_path());
            auto saved = projectdef::project_save(p, f, std::nullopt, std::nullopt);
            if (!saved) throw std::runtime_error(saved.message());
        }
    }
    ~HostHome() { fs::remove_all(home); }
};

// Built on first use and shared by both benchmarks, which call it before their timing loops; the
// folder is removed when the process exits.
HostHome& host_home() {
    static HostHome h;
    return h;
}

// A port P whose P − 1 is free as well.
uint16_t free_pair() {
    for (;;) {
        boost::asio::io_context io;
        // Port 0 lets the system pick a free port. The acceptor is closed again so that the server
        // can bind that port later.
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        const uint16_t p = a.local_endpoint().port();
        a.close();
        boost::system::error_code ec;
        boost::asio::ip::tcp::acceptor b(io);
        b.open(boost::asio::ip::tcp::v4(), ec);
        b.set_option(boost::asio::socket_base::reuse_address(true), ec);
        // Each call overwrites ec, so the test below sees the result of this bind: success means
        // that P − 1 is free too. Otherwise the loop tries another port.
        b.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(p - 1)}, ec);
        if (!ec && p > 1025) return p;
    }
}

// Starts a server on a thread of its own and blocks until it answers. Index 0 of the reply is the
// running server and index 1 an error text; an empty optional is reported as no answer.
std::optional<ServerStartReply> start(WorkspaceRuntime& rt, const std::string& home, uint16_t port) {
    ServerLaunch launch;
    launch.runtime = rt.context().get_executor();
    launch.home = home;
    launch.port = port;
    launch.bind_ip = boost::asio::ip::make_address("127.0.0.1");
    auto [tx, rx] = platform::runtime::oneshot<ServerStartReply>();
    launch.reply = std::move(tx);
    // The launch, with the sending end of the reply, moves into the thread. Nobody joins that
    // thread, so the server is ended through stop() on the reply.
    std::thread(runtime::run_server, std::move(launch)).detach();
    return rx.wait();
}

void BM_HostRestart(benchmark::State& state) {
    HostHome& h = host_home();
    WorkspaceRuntime rt(4);
    const uint16_t port = free_pair();
    // The first start happens before the loop, so that each iteration has a running server to
    // stop.
    std::optional<ServerStartReply> running = start(rt, h.home.string(), port);
    if (!running || running->index() != 0) {
        state.SkipWithError("the first start failed");
        return;
    }
    for (auto _ : state) {
        std::get<0>(*running).stop();
        // The new reply replaces the stopped server and is the one the next iteration stops.
        // Reusing the port means the old server must have given it up by now.
        running = start(rt, h.home.string(), port);
        if (!running || running->index() != 0) {
            state.SkipWithError(running ? std::get<1>(*running).c_str() : "no answer");
            break;
        }
    }
    // The server handle goes first, then the outstanding flushes are waited for, and the runtime
    // whose executor the server was given shuts down last.
    running.reset();
    join_server_flushes();
    rt.shutdown();
}
// The work runs on other threads while this one waits, so wall time is measured instead of this
// thread's CPU time.
BENCHMARK(BM_HostRestart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeadlessPreparation(benchmark::State& state) {
    HostHome& h = host_home();
    const ServerConfig config = ServerConfig::for_home(h.home);
    for (auto _ : state) {
        // Both results live until the end of the loop body, so releasing them counts as part of
        // the measured time.
        auto tls = load_server_tls(config);
        auto prepared = prepare_server_state(config, TokenRule::FirstRunAdmin);
        if (!tls || !prepared) state.SkipWithError("preparation failed");
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_HeadlessPreparation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
