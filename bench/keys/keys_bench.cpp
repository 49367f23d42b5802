// The grid's keys on the user's path, on 100,000 rows by 10 columns with
// 50,000 formulas: a printable key opening the editor, Enter committing (the
// background evaluation handed off; it runs between the timed keys), an arrow in point mode,
// Ctrl+Down on an empty column of 100,000 navigation rows and Ctrl+Z of a
// commit. Each reports its mean time as a share of the 8 ms keystroke
// budget (`of_8ms`, 1.0 is the whole budget).
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"
#include "platform/ui/keystroke.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;

constexpr uint64_t kRows = 100'000;
constexpr uint64_t kCols = 10;
constexpr double kBudgetNs = 8e6;

struct Fixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};

    Fixture() {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) {
                // Half the rows end in formulas over their own row: 50,000.
                if (c >= kCols - 1 && r % 2 == 0)
                    sheet.set_cell_text(r, c, "=A" + std::to_string(r + 1) + "+B" + std::to_string(r + 1));
                else if (c >= kCols - 1)
                    sheet.set_cell_text(r, c, "=A" + std::to_string(r + 1) + "*2");
                else
                    sheet.set_cell_text(r, c, std::to_string(r * kCols + c));
            }
        sheet.refresh_formula_cache();
        settle();
    }
    void settle() { datatable::testing::drain(*queue, sheet); }
    // The background evaluation runs between keys, outside the figures,
    // as it does between a user's keystrokes.
    void between_keys() { settle(); }
    bool press(const ui::Keystroke& k) { return sheet.handle_key_down(ui::KeyDownEvent{k, false}); }
    void cursor_on(uint64_t row, uint64_t col) {
        sheet.view.cursor = Cell{row, col};
        sheet.view.selection_anchor.reset();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

ui::Keystroke key(const char* text, std::optional<std::string> typed = std::nullopt) {
    ui::Keystroke k = ui::parse_keystroke(text)->keystroke;
    k.key_char = std::move(typed);
    return k;
}

// Times only the key; the set-up and clean-up of each round are paused.
template <class Before, class Press, class After>
void run(benchmark::State& state, Before before, Press press, After after) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        press();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        after();
        state.ResumeTiming();
    }
    state.counters["of_8ms"] = total / static_cast<double>(state.iterations()) / kBudgetNs;
}

void BM_PrintableKeyOpensEditor(benchmark::State& state) {
    Fixture& f = fixture();
    const ui::Keystroke seven = key("7", "7");
    run(state, [&] { f.cursor_on(5000, 3); }, [&] { benchmark::DoNotOptimize(f.press(seven)); },
        [&] { datatable::reset_edit_state(f.sheet); });
}

void BM_EnterCommits(benchmark::State& state) {
    Fixture& f = fixture();
    const ui::Keystroke enter = key("enter");
    uint64_t n = 0;
    run(
        state,
        [&] {
            f.cursor_on(5000, 0);
            datatable::open_cell_editor(f.sheet, 5000, 0, std::to_string(++n));
        },
        [&] { benchmark::DoNotOptimize(f.press(enter)); }, [&] { f.between_keys(); });
}

void BM_ArrowInPointMode(benchmark::State& state) {
    Fixture& f = fixture();
    const ui::Keystroke down = key("down"), up = key("up");
    f.cursor_on(5000, 11);
    datatable::open_cell_editor(f.sheet, 5000, 11, "=");
    f.sheet.edit.point_ready = true;
    f.press(down);
    bool going_down = false;
    run(state, [] {}, [&] { benchmark::DoNotOptimize(f.press(going_down ? down : up)); },
        [&] { going_down = !going_down; });
    datatable::reset_edit_state(f.sheet);
}

void BM_ControlDownOnEmptyColumn(benchmark::State& state) {
    Fixture& f = fixture();
    const ui::Keystroke ctrl_down = key("ctrl-down");
    run(state, [&] { f.cursor_on(0, 15); }, [&] { benchmark::DoNotOptimize(f.press(ctrl_down)); }, [] {});
}

void BM_UndoOfCommit(benchmark::State& state) {
    Fixture& f = fixture();
    const ui::Keystroke ctrl_z = key("ctrl-z");
    uint64_t n = 0;
    run(
        state,
        [&] {
            datatable::enter_cell_text(f.sheet, 7000, 2, std::to_string(++n));
            f.between_keys();
        },
        [&] { benchmark::DoNotOptimize(f.press(ctrl_z)); }, [&] { f.between_keys(); });
}

BENCHMARK(BM_PrintableKeyOpensEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterCommits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrowInPointMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlDownOnEmptyColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoOfCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
