// One collaboration server request as every server operation makes it: a
// new client (pin store read, TLS context built) and one GET "/files" over
// loopback, against a self-signed certificate pinned for the server; and
// the same request over plain HTTP in the same run, for the ratio. Budget:
// 100 ms per pinned request.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "src/collab/collab_tls.h"
#include "src/collab/tests/collab_test_server.h"

namespace {

using vantorix::testing::TestServer;

const char* kFiles = R"([{"doc_id":"d1","path":"a.vantor","name":"a.vantor"}])";

void run_requests(benchmark::State& state, const std::string& server, const std::string& url) {
    for (auto _ : state) {
        auto built = vantorix::collab_tls::http_client(server);
        if (!built) {
            state.SkipWithError(built.message().c_str());
            return;
        }
        auto answer = built->client->get(url, {"Authorization: Bearer t", "x-peer-id: p"});
        if (!answer || answer->status != 200) {
            state.SkipWithError(answer ? "unexpected status" : answer.message().c_str());
            return;
        }
        benchmark::DoNotOptimize(answer->body);
    }
}

void BM_PinnedRequest(benchmark::State& state) {
    auto pins = std::filesystem::temp_directory_path() / ("bench-pins-" + std::to_string(::getpid()) + ".json");
    ::setenv("VANTORIX_COLLAB_PINS", pins.c_str(), 1);
    auto key = vantorix::testing::make_key();
    auto cert = vantorix::testing::make_cert(key.get(), {});
    TestServer::Options o;
    o.key = key.get();
    o.cert = cert.get();
    o.body = kFiles;
    TestServer server(o);
    vantorix::collab_tls::save_cert_pins(server.host_port(), vantorix::collab_tls::cert_fingerprint(cert.get()));
    run_requests(state, "https://" + server.host_port(), "https://" + server.host_port() + "/files");
    std::filesystem::remove(pins);
}
BENCHMARK(BM_PinnedRequest)->Unit(benchmark::kMillisecond);

void BM_PlainRequest(benchmark::State& state) {
    TestServer::Options o;
    o.body = kFiles;
    TestServer server(o);
    run_requests(state, server.host_port(), "http://" + server.host_port() + "/files");
}
BENCHMARK(BM_PlainRequest)->Unit(benchmark::kMillisecond);

}  // namespace
