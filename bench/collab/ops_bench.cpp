// Document operations on the server and on the wire: batches of 100 CellSet
// applied to a live session whose document holds 8 sheets of 250,000 cells
// and 20 MB of resources, against a full copy of the same document (the
// copy-on-write working copy should cost far less); and 100,000 mixed
// operations written as JSON and CBOR, against nlohmann::json writing the
// same operations held as DOM values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "collab-protocol/op_writers.h"
#include "collab-protocol/tests/op_dom.h"
#include "collab-server/apply.h"
#include "collab-server/session.h"

namespace {

using namespace collab;
using namespace collab::doc_op;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

Uuid sheet_id(int i) {
    Uuid id;
    id.bytes.fill(static_cast<std::uint8_t>(i + 1));
    return id;
}

// 8 sheets of 500 x 500 cells, 10 resources of 2 MB.
const DocState& big_state() {
    static const DocState state = [] {
        DocState d;
        for (int s = 0; s < 8; ++s) {
            SheetState sheet = SheetState::create(sheet_id(s), "Sheet " + std::to_string(s + 1), SheetKind::Grid);
            sheet.cols = 500;
            CellStore& cells = sheet.cells.write();
            for (std::uint32_t r = 0; r < 500; ++r)
                for (std::uint32_t c = 0; c < 500; ++c) cells.emplace(CellKey{r, c}, std::to_string(r * 500 + c));
            sheet.meta = std::string(2'000, 'm');
            d.sheets.push_back(std::move(sheet));
        }
        for (int i = 0; i < 10; ++i)
            d.resources.push_back(ResourceEntry{"r" + std::to_string(i) + ".bin", "application/octet-stream",
                                                std::make_shared<const std::string>(2'000'000, 'x')});
        return d;
    }();
    return state;
}

// One batch: 100 cells of one column of one sheet, as a paste would send.
std::vector<DocOp> cell_batch(std::uint64_t n) {
    std::vector<DocOp> ops;
    ops.reserve(100);
    const int sheet = static_cast<int>(n % 8);
    const auto row0 = static_cast<std::uint32_t>((n * 100) % 400);
    for (std::uint32_t i = 0; i < 100; ++i)
        ops.push_back(CellSet{sheet_id(sheet), row0 + i, static_cast<std::uint32_t>(n % 500), "v" + std::to_string(n)});
    return ops;
}

// Timed: apply_doc_ops of one batch on a session that a connection reads
// from. "deep_copy_us" is a full copy of the starting document timed in the
// same run, "ratio" the batch over that copy.
void BM_ApplyBatch(benchmark::State& state) {
    DocSession session(Uuid{}, big_state());
    auto rx = session.subscribe();
    const Uuid origin = sheet_id(42);
    std::uint64_t n = 0;
    double apply_seconds = 0;
    double copy_seconds = 0;
    int copies = 0;
    for (auto _ : state) {
        std::vector<DocOp> batch = cell_batch(n++);
        const Clock::time_point t0 = Clock::now();
        auto r = apply_doc_ops(session, origin, std::move(batch));
        const double took = seconds_since(t0);
        apply_seconds += took;
        state.SetIterationTime(took);
        if (!r.ok()) state.SkipWithError("refused");
        rx.try_recv();
        if (n % 16 == 1) {
            const Clock::time_point c0 = Clock::now();
            DocState copy = big_state().deep_copy();
            copy_seconds += seconds_since(c0);
            ++copies;
            benchmark::DoNotOptimize(copy);
        }
    }
    state.counters["deep_copy_us"] = copy_seconds / copies * 1e6;
    state.counters["ratio"] = (apply_seconds / static_cast<double>(state.iterations())) / (copy_seconds / copies);
}
BENCHMARK(BM_ApplyBatch)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DeepCopyDocState(benchmark::State& state) {
    const DocState& d = big_state();
    for (auto _ : state) {
        DocState copy = d.deep_copy();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyDocState)->Unit(benchmark::kMicrosecond);

// 100,000 operations of every variant in turn, with texts of a few dozen
// bytes and a small resource now and then.
const std::vector<DocOp>& mixed_ops() {
    static const std::vector<DocOp> ops = [] {
        std::vector<DocOp> out;
        out.reserve(100'000);
        const Uuid s = sheet_id(1), p = sheet_id(2);
        const CellRange r{1, 2, 300, 40};
        for (std::uint32_t i = 0; out.size() < 100'000; ++i) {
            const std::string text = "value \"" + std::to_string(i) + "\" of the sheet";
            const DocOp all[] = {
                CellSet{s, i, i % 256, text}, CellSet{s, i, 3, std::nullopt}, RangeClear{s, r},
                StyleApply{s, r, "{\"bold\":true,\"fill\":\"#ff0000\"}"}, NumberFormat{s, r, "#,##0.00"},
                CondFormat{s, p, "{\"kind\":\"GreaterThan\",\"value\":3}"}, MergeCells{s, r, i % 2 == 0},
                ColResize{s, i % 256, 80.0f + static_cast<float>(i % 7) * 0.1f}, RowResize{s, i, 20.0f},
                RowInsert{s, i, 2}, RowDelete{s, i, 1}, ColInsert{s, 3, 1}, ColDelete{s, 4, 1},
                SortRange{s, CellRange{0, 0, 4, 3}, {4, 3, 2, 1, 0}}, FreezePanes{s, 1, 1}, FilterSet{s, std::nullopt},
                SheetInsert{p, "Sheet " + std::to_string(i), s, SheetKind::Grid}, SheetRemove{p},
                SheetRename{s, "Renamed\tsheet"}, SheetReorder{s, std::nullopt}, SheetColor{s, 0xff8800ffu},
                PlotSet{p, s, "{\"source\":\"[[layer]]\\nmark = \\\"point\\\"\"}"}, PivotSet{p, s, std::nullopt},
                PaperInsert{p, "Report", std::string("docs")}, PaperRemove{p}, PaperRename{p, "Final report"},
                ResourceSet{"logo.png", "image/png", std::string(64, '\x89')}, ResourceRemove{"logo.png"},
                ResourceRename{"a.png", "b.png"},
            };
            for (const DocOp& op : all)
                if (out.size() < 100'000) out.push_back(op);
        }
        return out;
    }();
    return ops;
}

// Timed: our two writers, each into one buffer. In the same iteration the
// DOM values of the same operations are written by nlohmann::json (dump()
// joined into one array, and to_cbor), outside the benchmark's own time;
// the counters give the four rates and our time over theirs.
void BM_WriteOps(benchmark::State& state) {
    const std::vector<DocOp>& ops = mixed_ops();
    std::vector<testing::Dom> json_doms, cbor_doms;
    for (const DocOp& op : ops) {
        json_doms.push_back(testing::to_dom(op, false));
        cbor_doms.push_back(testing::to_dom(op, true));
    }
    double json_s = 0, cbor_s = 0, peer_json_s = 0, peer_cbor_s = 0;
    std::size_t json_bytes = 0, cbor_bytes = 0, peer_json_bytes = 0, peer_cbor_bytes = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        std::string text;
        JsonArrayWriter array(text);
        for (const DocOp& op : ops) op.serialize_json(array);
        array.close();
        const double json_took = seconds_since(t0);
        t0 = Clock::now();
        std::vector<std::uint8_t> bytes;
        for (const DocOp& op : ops) op.serialize_cbor(bytes);
        const double cbor_took = seconds_since(t0);
        json_s += json_took;
        cbor_s += cbor_took;
        state.SetIterationTime(json_took + cbor_took);
        json_bytes = text.size();
        cbor_bytes = bytes.size();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(bytes);

        t0 = Clock::now();
        std::string peer_text = "[";
        for (std::size_t i = 0; i < json_doms.size(); ++i) {
            if (i) peer_text += ',';
            peer_text += json_doms[i].dump();
        }
        peer_text += ']';
        peer_json_s += seconds_since(t0);
        t0 = Clock::now();
        std::vector<std::uint8_t> peer_bytes;
        for (const testing::Dom& d : cbor_doms) testing::Dom::to_cbor(d, peer_bytes);
        peer_cbor_s += seconds_since(t0);
        peer_json_bytes = peer_text.size();
        peer_cbor_bytes = peer_bytes.size();
        benchmark::DoNotOptimize(peer_text);
        benchmark::DoNotOptimize(peer_bytes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["json_MBps"] = static_cast<double>(json_bytes) * n / json_s / 1e6;
    state.counters["cbor_MBps"] = static_cast<double>(cbor_bytes) * n / cbor_s / 1e6;
    state.counters["nlohmann_dump_MBps"] = static_cast<double>(peer_json_bytes) * n / peer_json_s / 1e6;
    state.counters["nlohmann_cbor_MBps"] = static_cast<double>(peer_cbor_bytes) * n / peer_cbor_s / 1e6;
    state.counters["json_ratio"] = json_s / peer_json_s;
    state.counters["cbor_ratio"] = cbor_s / peer_cbor_s;
}
BENCHMARK(BM_WriteOps)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
