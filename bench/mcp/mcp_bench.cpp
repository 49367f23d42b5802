// The assistant server on an assistant's path: tools/list over loopback
// from one keep-alive libcurl handle, against the same route answering a
// fixed, pre-serialised body of the same size (HTTP alone, without the
// JSON-RPC layer), measured alternately in the same run. The counters give
// the time per request of both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <curl/curl.h>

#include "bench/mcp/poster.h"

#include "mcp/server.h"
#include "mcp/tools/catalog.h"
#include "platform/json/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench_mcp::Poster;

void BM_ToolsListRoundTrip(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    std::string expected = R"({"jsonrpc":"2.0","id":1,"result":)";
    expected += json::to_string(mcp::tools::cached_tool_catalog()) + "}";

    auto rpc_server = mcp::start_server(mcp::ServerOptions{});
    mcp::ServerOptions fixed_options;
    fixed_options.fixed_reply = expected;
    auto fixed_server = mcp::start_server(fixed_options);
    if (!rpc_server || !fixed_server) {
        state.SkipWithError("the servers did not start");
        return;
    }
    Poster rpc(rpc_server->handle.url(), request);
    Poster fixed(fixed_server->handle.url(), request);
    if (!rpc.post() || rpc.reply() != expected || !fixed.post() || fixed.reply() != expected) {
        state.SkipWithError("unexpected answer");
        return;
    }

    double rpc_seconds = 0, fixed_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool a = rpc.post();
        const auto t1 = Clock::now();
        const bool b = fixed.post();
        const auto t2 = Clock::now();
        if (!a || !b) {
            state.SkipWithError("a request failed");
            break;
        }
        const double s_rpc = std::chrono::duration<double>(t1 - t0).count();
        rpc_seconds += s_rpc;
        fixed_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(s_rpc);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us_tools_list"] = rpc_seconds / n * 1e6;
    state.counters["us_fixed_body"] = fixed_seconds / n * 1e6;
    state.counters["ratio"] = rpc_seconds / fixed_seconds;
    state.counters["reply_bytes"] = static_cast<double>(expected.size());
}
BENCHMARK(BM_ToolsListRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
