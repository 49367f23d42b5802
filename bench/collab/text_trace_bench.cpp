// The text CRDT on an editing trace: 100,000 single-character inserts and
// deletes at a moving position (a xorshift32 sequence), each a local
// transaction whose encoded update is decoded and applied into a second
// document. The same trace replayed by yjs under Node in the same run
// gives the ratio; both replicas must end with one text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/crdt/text_doc.h"

namespace {

constexpr int kOps = 100'000;

struct Outcome {
    double ms = 0;
    std::size_t bytes = 0;
    std::size_t updates = 0;
    std::string text;
};

Outcome run_trace() {
    crdt::TextDoc a(1), b(2);
    Outcome out;
    std::uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::int64_t pos = 0;
    std::int64_t len = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOps; ++i) {
        const std::uint32_t r = next();
        pos = std::min<std::int64_t>(len, std::max<std::int64_t>(0, pos + static_cast<std::int64_t>(r % 11) - 5));
        crdt::Bytes u;
        if (len > 0 && r % 4 == 0) {
            u = a.remove(static_cast<std::size_t>(std::min(pos, len - 1)), 1);
            --len;
        } else {
            u = a.insert(static_cast<std::size_t>(pos), std::u16string(1, static_cast<char16_t>(u'a' + r % 26)));
            ++len;
            ++pos;
        }
        out.bytes += u.size();
        ++out.updates;
        if (!b.apply_update(u).ok()) std::abort();
    }
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    out.text = b.text();
    if (out.text != a.text()) std::abort();
    return out;
}

// yjs on the same trace, or none when Node or yjs is not there.
std::optional<nlohmann::json> run_yjs() {
    const std::string cmd = std::string("NODE_PATH='") + VANTORIX_CRDT_MODULES + "' node '" + VANTORIX_TEXT_TRACE_JS +
                            "' " + std::to_string(kOps) + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (::pclose(p) != 0) return std::nullopt;
    try {
        return nlohmann::json::parse(out);
    } catch (...) {
        return std::nullopt;
    }
}

void BM_TextTrace(benchmark::State& state) {
    Outcome last;
    double total_ms = 0;
    for (auto _ : state) {
        last = run_trace();
        total_ms += last.ms;
        benchmark::DoNotOptimize(last.text.data());
    }
    const double ms = total_ms / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    state.counters["bytes_per_update"] = static_cast<double>(last.bytes) / static_cast<double>(last.updates);
    state.counters["text_units"] = static_cast<double>(last.text.size());
    if (auto js = run_yjs()) {
        const double yjs_ms = (*js)["ms"].get<double>();
        state.counters["yjs_ms"] = yjs_ms;
        state.counters["yjs_bytes_per_update"] = (*js)["bytes"].get<double>() / (*js)["updates"].get<double>();
        state.counters["ratio_to_yjs"] = ms / yjs_ms;
        // Both replayed one trace: one text.
        if ((*js)["text"].get<std::string>() != last.text) state.SkipWithError("yjs ended with another text");
    } else {
        state.counters["yjs_ms"] = -1;
    }
}
BENCHMARK(BM_TextTrace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
