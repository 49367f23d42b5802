// Reading client frames on the server: decode_client_msg of a CellEdit of
// 1,024 mixed operations as the client writes it (about 120 KB), against
// nlohmann::json::from_cbor of the same bytes into a tree, in the same run.
// Allocations are counted by replacing the global operator new in this
// program, and reported per operation for both readers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/client_msg_cbor.h"

namespace {
// The benchmark reads this counter before and after a decode and keeps only the difference, so
// what the rest of the program allocates between the spans does not matter. Relaxed order is
// enough, since no other data is published through the count.
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// A plain new of zero bytes must still return a pointer, while malloc(0) may return null, which
// would be taken for exhausted memory and throw; hence the request for at least 1 byte. The
// standard new[] forwards here and is counted too. The overloads for over-aligned types are not
// replaced, so their allocations stay out of the count.
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory handed out by the operator new above comes from malloc, so both the plain and the sized
// form have to end in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace collab;
using namespace collab::doc_op;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOps = 1024;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Fills an id from i alone, so each run builds the same frame. Values wrap at 256: id_of(1) starts
// 31, 38, 45 and id_of(2) starts 62, 69, 76.
Uuid id_of(std::uint32_t i) {
    Uuid id;
    for (int k = 0; k < 16; ++k) id.bytes[k] = static_cast<std::uint8_t>(i * 31 + k * 7);
    return id;
}

ClientMsg cell_edit() {
    client_msg::CellEdit m;
    const Uuid s = id_of(1), p = id_of(2);
    const CellRange r{1, 2, 300, 40};
    // The bound is the number of operations, not i: a pass offers 28 operations, so 36 passes give
    // 1,008 and the 37th adds the first 16, up to FilterSet.
    for (std::uint32_t i = 0; m.ops.size() < kOps; ++i) {
        const std::string text = "value \"" + std::to_string(i) + "\" of the sheet " + std::string(400, 'x');
        const DocOp all[] = {
            CellSet{s, i, i % 256, text}, CellSet{s, i, 3, std::nullopt}, RangeClear{s, r},
            StyleApply{s, r, "{\"bold\":true,\"fill\":\"#ff0000\"}"}, NumberFormat{s, r, "#,##0.00"},
            CondFormat{s, p, "{\"kind\":\"GreaterThan\",\"value\":3}"}, MergeCells{s, r, i % 2 == 0},
            ColResize{s, i % 256, 80.0f + static_cast<float>(i % 7) * 0.1f}, RowResize{s, i, 20.0f},
            RowInsert{s, i, 2}, RowDelete{s, i, 1}, ColInsert{s, 3, 1}, ColDelete{s, 4, 1},
            SortRange{s, CellRange{0, 0, 4, 3}, {4, 3, 2, 1, 0}}, FreezePanes{s, 1, 1}, FilterSet{s, std::nullopt},
            SheetInsert{p, "Sheet " + std::to_string(i), s, SheetKind::Grid}, SheetRemove{p},
            SheetRename{s, "Renamed\tsheet"}, SheetReorder{s, std::nullopt}, SheetColor{s, 0xff8800ffu},
            PlotSet{p, s, "{\"source\":\"[[layer]]\"}"}, PivotSet{p, s, std::nullopt},
            PaperInsert{p, "Report", std::string("docs")}, PaperRemove{p}, PaperRename{p, "Final report"},
            ResourceSet{"logo.png", "image/png", std::string(1024, '\x89')}, ResourceRemove{"logo.png"},
        };
        // The size is tested again for each operation because 1,024 is no multiple of 28. Without
        // it the frame would hold 1,036 operations, and the division by kOps below would give
        // wrong figures.
        for (const DocOp& op : all)
            if (m.ops.size() < kOps) m.ops.push_back(op);
    }
    return m;
}

void BM_DecodeClientFrame(benchmark::State& state) {
    // Serialized once, ahead of the loop, so neither the building nor the writing of the message
    // enters a time or an allocation count.
    const std::vector<std::uint8_t> frame = client_msg::serialize_cbor(cell_edit());
    double ours_s = 0, peer_s = 0;
    std::size_t ours_allocs = 0, peer_allocs = 0;
    for (auto _ : state) {
        std::size_t before = g_allocations.load(std::memory_order_relaxed);
        Clock::time_point t0 = Clock::now();
        cbor::Decoder reader(std::span<const std::uint8_t>(frame.data(), frame.size()));
        auto msg = decode_client_msg(reader);
        // The time is taken before the counter is loaded. The message itself lives to the end of
        // the loop body, so freeing it falls outside both timed spans, as does freeing the tree.
        const double took = seconds_since(t0);
        ours_allocs += g_allocations.load(std::memory_order_relaxed) - before;
        ours_s += took;
        // With UseManualTime only this span is the iteration's time. The nlohmann pass in the same
        // iteration shows up in the counters alone.
        state.SetIterationTime(took);
        if (!msg) {
            state.SkipWithError("the frame did not read");
            return;
        }
        benchmark::DoNotOptimize(msg);

        before = g_allocations.load(std::memory_order_relaxed);
        t0 = Clock::now();
        nlohmann::json tree = nlohmann::json::from_cbor(frame);
        peer_s += seconds_since(t0);
        peer_allocs += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(tree);
    }
    const double n = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(frame.size());
    state.counters["frame_KB"] = bytes / 1e3;
    // Bytes over seconds over 1e6: a frame of 120,000 bytes read in 100 microseconds gives 1,200
    // MB/s.
    state.counters["decode_MBps"] = bytes * n / ours_s / 1e6;
    state.counters["nlohmann_from_cbor_MBps"] = bytes * n / peer_s / 1e6;
    // Below 1 means decode_client_msg was the faster; 0.25 is a quarter of nlohmann's time.
    state.counters["ratio"] = ours_s / peer_s;
    // Averaged over iterations and operations: 2,048 allocations for one frame read as 2.0.
    state.counters["allocs_per_op"] = static_cast<double>(ours_allocs) / (n * kOps);
    state.counters["nlohmann_allocs_per_op"] = static_cast<double>(peer_allocs) / (n * kOps);
}
BENCHMARK(BM_DecodeClientFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
