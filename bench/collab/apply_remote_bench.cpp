// The collaboration client's share of the UI thread when other
// collaborators edit a shared sheet, in a headless window:
// - BM_ApplyRemote: apply_remote_ops of 200 batches of 512 CellSet each
//   into a shared sheet of 100,000 cells (1,000 of them formulas over the
//   written cells), the recalculation run to its end, and 16 batches;
//   BM_CommitCells the cells of 16 and of 4 batches typed one by one
//   through enter_cell_text and recalculated, the reference the ratio is
//   taken against (per cell, and at 16 batches cell for cell).
// - BM_MetaFingerprint: sheet_meta_fingerprint of a sheet with 50,000
//   styled cells, 200 merges and 100 conditional rules, which runs for every
//   shared sheet on every sync tick; BM_MetaDocument writes that sheet's
//   metadata document, which the tick does only when the fingerprint moved.
// - BM_RemoteRowInsert: a peer's RowInsert of 64 and 512 rows into that
//   shared sheet, one undo step a row, and of 2^31 rows, which is refused.
// Each reports ms; the fingerprint also its share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/collab/remote_apply.h"
#include "src/collab/sheet_meta_sync.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.7;
constexpr uint32_t kBatches = 200;
constexpr uint32_t kCellsPerBatch = 512;
constexpr uint32_t kWriteCols = 256;  // 102,400 cells: 400 rows of 256

class InlineHost : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

struct SharedWindow {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    AppHandle window = new_app_state(app);
    Uuid sheet_id = sheet_id_for_name("Sheet 1");

    SharedWindow() {
        auto [tx, rx] = platform::channel<DocOp>();
        queue = std::move(rx);
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.collab.in_session = true;
            a.collab.document_id = "doc";
            a.collab.link = std::make_shared<CollabLink>(std::move(tx));
            a.collab.can_edit = true;
            a.collab_client.collab_session = CollabSession{};
            a.collab_client.collab_session->peer_id = "local";
            const SheetHandle s = sheet();
            s.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                t.collab.collab_sheet_id = sheet_id;
                // 99,000 numbers and 1,000 formulas over the written block.
                for (uint64_t r = 0; r < 1000; ++r) {
                    for (uint64_t c = 0; c < 99; ++c) t.set_cell_text(r, 300 + c, std::to_string(r * 100 + c));
                    t.set_cell_text(r, 299, "=A" + std::to_string(r % 400 + 1) + "*2");
                }
                t.rebuild_cell_store();
                t.rebuild_formulas();
            });
            a.collab.sheet_links[s.id()] = a.collab.link;
        });
        settle();
    }
    SheetHandle sheet() const { return *window.read().workspace.panes[0].tabs[0].sheet(); }
    void settle() {
        for (int i = 0; i < 50 && dispatcher->run_until_parked(); ++i) {
        }
    }
    platform::Receiver<DocOp> queue;
};

std::vector<collab::ServerMsg> batches(uint64_t after, const Uuid& sheet, int round, uint32_t count) {
    std::vector<collab::ServerMsg> out;
    const Uuid peer = {0xbb, 1};
    for (uint32_t b = 0; b < count; ++b) {
        collab::server_msg::ApplyCells msg{after + b + 1, peer, {}};
        msg.ops.reserve(kCellsPerBatch);
        for (uint32_t i = 0; i < kCellsPerBatch; ++i) {
            const uint32_t n = b * kCellsPerBatch + i;
            msg.ops.push_back(doc_op::CellSet{sheet, n / kWriteCols, n % kWriteCols, std::to_string(n + round)});
        }
        out.push_back(std::move(msg));
    }
    return out;
}

void BM_ApplyRemote(benchmark::State& state) {
    SharedWindow w;
    int round = 0;
    double total_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<collab::ServerMsg> msgs =
            batches(w.window.read().collab_client.collab_session->applied_seq, w.sheet_id, ++round, static_cast<uint32_t>(state.range(0)));
        state.ResumeTiming();
        const auto start = Clock::now();
        w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            apply_remote_ops(a, std::move(msgs), cx);
        });
        w.settle();
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = total_ms / static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(state.range(0) * kCellsPerBatch);
    state.counters["us_per_cell"] = total_ms * 1000 / static_cast<double>(state.iterations() * state.range(0) * kCellsPerBatch);
}
BENCHMARK(BM_ApplyRemote)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(kBatches)->Arg(16);

void BM_CommitCells(benchmark::State& state) {
    SharedWindow w;
    int round = 0;
    double total_ms = 0;
    for (auto _ : state) {
        ++round;
        const auto start = Clock::now();
        w.sheet().update(w.app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint32_t n = 0; n < static_cast<uint32_t>(state.range(0)) * kCellsPerBatch; ++n)
                (void)datatable::enter_cell_text(t, n / kWriteCols, n % kWriteCols, std::to_string(n + round));
        });
        w.settle();
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.PauseTiming();
        while (w.queue.try_recv()) {
        }
        state.ResumeTiming();
    }
    state.counters["ms"] = total_ms / static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(state.range(0) * kCellsPerBatch);
    state.counters["us_per_cell"] = total_ms * 1000 / static_cast<double>(state.iterations() * state.range(0) * kCellsPerBatch);
}
// The same cells as 16 batches' worth: typing all 102,400 one by one takes
// longer than the run can wait (each commit starts its own recalculation).
BENCHMARK(BM_CommitCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(16)->Arg(4);

// A peer's RowInsert of range(0) rows at row 0 of the shared sheet: every
// row is an undo step of its own on the UI thread, so the cost per row tells
// how long the largest insert a sheet takes (1,048,576 rows) holds the
// window. Arg 0 stands for a count past what a sheet holds (2^31), which is
// refused before its first step.
void BM_RemoteRowInsert(benchmark::State& state) {
    SharedWindow w;
    const uint32_t count = state.range(0) == 0 ? (1u << 31) : static_cast<uint32_t>(state.range(0));
    double total_ms = 0;
    for (auto _ : state) {
        std::vector<collab::ServerMsg> msgs;
        const uint64_t seq = w.window.read().collab_client.collab_session->applied_seq + 1;
        msgs.push_back(collab::server_msg::ApplyCells{seq, Uuid{0xbb, 1}, {doc_op::RowInsert{w.sheet_id, 0, count}}});
        const auto start = Clock::now();
        w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            apply_remote_ops(a, std::move(msgs), cx);
        });
        w.settle();
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ms"] = total_ms / static_cast<double>(state.iterations());
    if (state.range(0) > 0)
        state.counters["us_per_row"] = total_ms * 1000 / static_cast<double>(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoteRowInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(64)->Arg(512);

// The fingerprint's sheet, built once.
datatable::DataTable& styled_sheet() {
    static datatable::DataTable* sheet = [] {
        auto* t = new datatable::DataTable(std::make_unique<InlineHost>());
        projectdef::records::SheetMetaSpec meta;
        for (uint64_t i = 0; i < 50000; ++i) {
            projectdef::CellStyleRecord s;
            s.row = i / 50;
            s.col = i % 50;
            s.bold = i % 2;
            s.italic = i % 3 == 0;
            s.font_size = 10.0f + static_cast<float>(i % 7);
            meta.cell_styles.push_back(s);
        }
        for (uint64_t i = 0; i < 200; ++i) meta.merges.push_back(projectdef::MergeRecord{2000 + i * 3, i % 40, 2, 3});
        for (uint32_t i = 0; i < 100; ++i) {
            projectdef::ConditionalRule rule;
            rule.id = i;
            rule.range = projectdef::CellRange{i, 0, i + 50, 10};
            meta.conditional_rules.push_back(rule);
        }
        projectdef::install_sheet_meta(*t, meta, "Styled");
        return t;
    }();
    return *sheet;
}

void BM_MetaFingerprint(benchmark::State& state) {
    const datatable::DataTable& t = styled_sheet();
    double total_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(sheet_meta_fingerprint(t));
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const double ms = total_ms / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    state.counters["frame_share"] = ms / kFrameMs;
}
BENCHMARK(BM_MetaFingerprint)->Unit(benchmark::kMillisecond);

void BM_MetaDocument(benchmark::State& state) {
    const datatable::DataTable& t = styled_sheet();
    double total_ms = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string doc = sheet_meta_document(t, {"Styled"});
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        bytes = doc.size();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["ms"] = total_ms / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetaDocument)->Unit(benchmark::kMillisecond);

}  // namespace
