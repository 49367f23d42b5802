// A warehouse query of an assistant against the same query from the SQL
// bar, both reading 50,000 rows × 5 columns (int8, float8, text,
// timestamptz, numeric) from a table on a local PostgreSQL test server:
//   - BM_ConnectionsRunSqlInline: connections_run_sql (limit 50,000, CSV)
//     through execute_bridge_request, from the request until its reply is
//     sent (the dispatch, the Parquet staging on the warehouse runtime, the
//     rows read back inline and the result sheet opened), ms per call;
//     ratio = its time over BM_SqlBarResultTab's (measured in the same run,
//     first); longest_step_ms = the longest piece of work the UI thread
//     ran (one update or one task step), against a 16 ms frame;
//     start_ms = the longest update that started a query, and
//     finish_steps_ms = the longest of the steps after it (the outcome
//     landing, the result sheet opened);
//   - BM_SqlBarResultTab: the same query run from a query tab pinned to the
//     connection until its result tab opens.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "configs/config_global.h"
#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/query/warehouse_runtime.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/testing/pg_test_server.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace pg = warehouse::testing;

constexpr int64_t kRows = 50'000;
constexpr uint64_t kConnection = 0x5e1;
constexpr const char* kQuery = "SELECT id, x, t, ts, amount FROM vx_bench_rows ORDER BY id";

struct Server {
    pg::PgCluster cluster;
    std::string error;
    Server() {
        auto started = pg::start_pg_cluster(true);
        if (!started) {
            error = started.message();
            return;
        }
        cluster = *started;
        auto made = pg::superuser_exec(
            cluster, fmt::format("CREATE TABLE vx_bench_rows AS SELECT g::int8 AS id, random() * 1000 AS x, "
                                 "md5(g::text) AS t, timestamptz '2024-01-01 00:00:00+00' + g * interval '1.5 second' "
                                 "AS ts, (g * 0.01)::numeric(14,2) AS amount FROM generate_series(1, {}) g",
                                 kRows));
        if (!made) error = made.message();
    }
    ~Server() {
        if (!cluster.root.empty()) pg::stop_pg_cluster(cluster);
    }
};

Server& server() {
    static Server s;
    return s;
}

// The bench's thread is the UI thread: foreground work waits in a queue
// until step() runs it, each piece timed; background work runs on threads
// of its own, as in the program.
class TimedDispatcher final : public ui::Dispatcher {
public:
    TimedDispatcher() : thread_(std::this_thread::get_id()), start_(Clock::now()) {}
    ~TimedDispatcher() override {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mu_);
            workers.swap(workers_);
        }
        for (std::thread& t : workers) t.join();
    }
    void post_foreground(std::function<void()> f) override {
        std::lock_guard lock(mu_);
        foreground_.push_back(std::move(f));
    }
    void post_background(std::function<void()> f) override {
        std::lock_guard lock(mu_);
        workers_.emplace_back(std::move(f));
    }
    void post_after(ui::Duration delay, std::function<void()> f) override {
        std::lock_guard lock(mu_);
        timers_.emplace(Clock::now() + delay, std::move(f));
    }
    ui::Duration now() const override { return Clock::now() - start_; }
    bool on_foreground_thread() const override { return std::this_thread::get_id() == thread_; }

    // Runs the foreground work that is ready and the timers that are due;
    // whether any ran.
    bool step() {
        bool ran = false;
        for (;;) {
            std::function<void()> f;
            {
                std::lock_guard lock(mu_);
                if (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
                    f = std::move(timers_.begin()->second);
                    timers_.erase(timers_.begin());
                } else if (!foreground_.empty()) {
                    f = std::move(foreground_.front());
                    foreground_.pop_front();
                }
            }
            if (!f) return ran;
            const auto t0 = Clock::now();
            f();
            longest = std::max(longest, std::chrono::nanoseconds(Clock::now() - t0));
            ran = true;
        }
    }
    // The longest piece of foreground work step() ran.
    std::chrono::nanoseconds longest{0};

private:
    std::mutex mu_;
    std::deque<std::function<void()>> foreground_;
    std::multimap<Clock::time_point, std::function<void()>> timers_;
    std::vector<std::thread> workers_;
    std::thread::id thread_;
    Clock::time_point start_;
};

struct Bench {
    std::shared_ptr<TimedDispatcher> dispatcher = std::make_shared<TimedDispatcher>();
    ui::App app{dispatcher};
    bool configured = [this] {
        configs::Config c;
        c.ai.mcp_port = 0;
        configs::install_config(app, c);
        return true;
    }();
    AppHandle window = new_app_state(app);
    boost::asio::io_context ioc{1};
    std::shared_ptr<mcp::LoopGate> gate = std::make_shared<mcp::LoopGate>(ioc);
    std::vector<mcp::BridgeReplyReceiver> replies;
    // The longest update that started a query (the rest are the
    // dispatcher's steps).
    std::chrono::nanoseconds start_longest{0};
    double longest_ms() const {
        return std::chrono::duration<double, std::milli>(std::max(start_longest, dispatcher->longest)).count();
    }
    double start_ms() const { return std::chrono::duration<double, std::milli>(start_longest).count(); }
    double steps_ms() const { return std::chrono::duration<double, std::milli>(dispatcher->longest).count(); }

    explicit Bench(const pg::PgCluster& cluster) {
        warehouse::PostgresConfig config;
        config.host = "127.0.0.1";
        config.port = cluster.plain.port;
        config.database = "postgres";
        config.user = cluster.superuser;
        config.password = platform::SecretText(cluster.superuser_password);
        config.sslmode = warehouse::SslMode::Disable;
        warehouse_backends()->install_backend(kConnection, std::make_shared<warehouse::postgres::PostgresBackend>(config));
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
            WarehouseConnection c;
            c.id = kConnection;
            c.name = "pg";
            c.kind = ConnectionKind::Postgres;
            a.sql.connections = {c};
        });
    }
    ~Bench() {
        gate->close();
        warehouse_backends()->uninstall(kConnection);
    }

    size_t tab_count() { return window.read().workspace.panes[0].tabs.size(); }
    // Runs the UI thread until the pane holds `tabs` tabs; false when two
    // minutes pass without it.
    bool until_tabs(size_t tabs) {
        const auto give_up = Clock::now() + std::chrono::minutes(2);
        while (tab_count() < tabs) {
            if (Clock::now() > give_up) return false;
            if (!dispatcher->step()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Back to the one sheet the window began with (not counted as a step of
    // the query).
    void close_results() {
        const std::chrono::nanoseconds longest = dispatcher->longest;
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
            Pane& pane = a.workspace.panes[0];
            while (pane.tabs.size() > 1) pane.tabs.pop_back();
            pane.active = 0;
        });
        while (dispatcher->step()) {
        }
        dispatcher->longest = longest;
    }
};

double g_sql_bar_ms = 0;

void BM_SqlBarResultTab(benchmark::State& state) {
    if (!server().error.empty()) {
        state.SkipWithError(server().error.c_str());
        return;
    }
    Bench b(server().cluster);
    double seconds = 0;
    for (auto _ : state) {
        const size_t tabs = b.tab_count();
        const auto t0 = Clock::now();
        b.window.update(b.app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.add_query_tab(kQuery, QueryTarget::connection(kConnection), std::nullopt, cx);
            a.run_query(cx);
        });
        b.start_longest = std::max(b.start_longest, std::chrono::nanoseconds(Clock::now() - t0));
        if (!b.until_tabs(tabs + 1)) {
            state.SkipWithError("the query opened no result tab");
            return;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        b.close_results();
        state.ResumeTiming();
    }
    g_sql_bar_ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_query"] = g_sql_bar_ms;
    state.counters["longest_step_ms"] = b.longest_ms();
    state.counters["start_ms"] = b.start_ms();
    state.counters["finish_steps_ms"] = b.steps_ms();
}
BENCHMARK(BM_SqlBarResultTab)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ConnectionsRunSqlInline(benchmark::State& state) {
    if (!server().error.empty()) {
        state.SkipWithError(server().error.c_str());
        return;
    }
    Bench b(server().cluster);
    double seconds = 0;
    for (auto _ : state) {
        const size_t tabs = b.tab_count();
        auto [tx, rx] = mcp::reply_channel(b.ioc.get_executor(), b.gate);
        mcp::BridgeRequest::ConnectionsRunSql run;
        run.connection = "pg";
        run.sql = kQuery;
        run.limit = static_cast<uint64_t>(kRows);
        run.format = mcp::OutputFormat::Csv;
        const auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.execute_bridge_request(mcp::BridgeRequest{std::move(run), std::move(tx)}, cx);
        });
        b.start_longest = std::max(b.start_longest, std::chrono::nanoseconds(Clock::now() - t0));
        // The reply is sent in the update that opens the result sheet.
        if (!b.until_tabs(tabs + 1)) {
            state.SkipWithError("the tool opened no result sheet");
            return;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        b.replies.push_back(std::move(rx));
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        b.close_results();
        state.ResumeTiming();
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = ms;
    if (g_sql_bar_ms > 0) state.counters["ratio"] = ms / g_sql_bar_ms;
    state.counters["longest_step_ms"] = b.longest_ms();
    state.counters["start_ms"] = b.start_ms();
    state.counters["finish_steps_ms"] = b.steps_ms();
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_ConnectionsRunSqlInline)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
