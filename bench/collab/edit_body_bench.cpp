// Reading a large edit request: a 4 MB body of 20,000 mixed operations
// through EditBody::from_request, against nlohmann::json::parse of the same
// bytes into a tree. Allocations are counted by replacing the global
// operator new in this program, and reported per operation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/op_writers.h"
#include "collab-server/edit_body.h"
#include "platform/core/uuid.h"

namespace {
// Both benchmarks below add up differences of this one counter around their parse call, so it
// never needs a reset.
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// A program may replace the global operator new only once. client_frame_bench.cpp defines the same
// operators, so the two files have to be linked into separate programs.
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace collab;
using namespace collab::doc_op;

// Serves as the loop bound, the expected size of the decoded list and the divisor of both
// allocation figures, so these stay in step when it changes.
constexpr int kOps = 20'000;

// Mixed operations of 200 bytes each on average, as the writer writes them:
// 4.0 MB in all.
const std::string& edit_body() {
    // Built on the first call and kept, so both benchmarks read the very same bytes and neither
    // counts the building.
    static const std::string body = [] {
        // The seed is fixed and the standard defines this generator's sequence, so each run gets
        // the same body. Adding or moving a draw changes everything drawn after it.
        std::mt19937_64 rng(128);
        auto id = [&] {
            Uuid u;
            for (auto& b : u.bytes) b = static_cast<std::uint8_t>(rng());
            return u;
        };
        // Yields n random lowercase letters, and in about one text of eight a tail with a
        // backslash and quotes. Those must be escaped in JSON, so the readers also meet strings
        // they cannot take over byte for byte.
        auto text = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + rng() % 26);
            if (rng() % 8 == 0) s += "\\\"quoted\"";
            return s;
        };
        const Uuid sheet = id();
        std::string ops;
        JsonArrayWriter array(ops);
        for (int i = 0; i < kOps; ++i) {
            const auto r = static_cast<std::uint32_t>(rng() % 100000);
            DocOp op;
            // Four of ten operations are CellSet, 8,000 in all; the other six kinds get 2,000
            // each.
            switch (i % 10) {
                case 0: case 1: case 2: case 3: op = CellSet{sheet, r, r % 50, text(141)}; break;
                case 4: op = StyleApply{sheet, CellRange{r, 0, r + 9, 5}, "{\"bold\":true,\"fill\":\"" + text(60) + "\"}"}; break;
                case 5: op = ColResize{sheet, r % 200, 72.5f}; break;
                // The order list has eight entries, one for each row from r to r + 7, and reverses
                // them.
                case 6: op = SortRange{sheet, CellRange{r, 0, r + 7, 3}, {7, 6, 5, 4, 3, 2, 1, 0}}; break;
                case 7: op = PlotSet{id(), sheet, text(170)}; break;
                case 8: op = SheetInsert{id(), text(20), sheet, SheetKind::Grid}; break;
                default: op = MergeCells{sheet, CellRange{r, 1, r + 1, 2}, true}; break;
            }
            op.serialize_json(array);
        }
        // The array has to be closed before ops is pasted into the body, or its end would be
        // missing from the text.
        array.close();
        std::string text_body = "{\"origin\":\"" + platform::uuid_text(sheet.bytes) + "\",\"ops\":" + ops + "}";
        return text_body;
    }();
    return body;
}

void BM_DecodeEditBody(benchmark::State& state) {
    const std::string& body = edit_body();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations.load(std::memory_order_relaxed);
        auto r = EditBody::from_request("application/json", body);
        // The counter is read before the result is checked, so only from_request is counted. The
        // time is wider: it also covers the check and freeing the result at the end of the loop
        // body.
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        // A body that reads but yields another number of operations fails too, since the
        // per-operation figure divides by kOps.
        if (!r || r->ops.size() != kOps) state.SkipWithError("the body did not read");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
    state.counters["allocs_per_op"] = static_cast<double>(allocations) / static_cast<double>(state.iterations() * kOps);
}
BENCHMARK(BM_DecodeEditBody)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseEditBody(benchmark::State& state) {
    const std::string& body = edit_body();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations.load(std::memory_order_relaxed);
        // Freeing the tree at the end of the loop body is timed here as well, as the decoded
        // result is above.
        auto tree = nlohmann::json::parse(body);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    // Divided by operations, not by nodes of the tree, so the figure compares directly with the
    // one of BM_DecodeEditBody.
    state.counters["allocs_per_op"] = static_cast<double>(allocations) / static_cast<double>(state.iterations() * kOps);
}
BENCHMARK(BM_NlohmannParseEditBody)->Unit(benchmark::kMillisecond);

}  // namespace
