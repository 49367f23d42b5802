// A keystroke typed into the formula bar: one character into a
// 150-character formula with 12 references (caret at the end, signature
// popup shown), then one bar frame in an offscreen window (render, text
// prepaint, paint). BM_GridFrame of bench/ui runs in the same program for
// the ratio. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "platform/ui/window.h"
#include "src/bars/fx_bar.h"

namespace {

using namespace vantorix;

// 150 bytes, 12 references, ending in a call just opened.
std::string formula_text() {
    std::string f = "=SUM(A1,B2,C3,D4)+AVERAGE(E5:E9,F6)*MAX(G7,H8,I9)-MIN(J10,K11)+L12*2+IF(A1>0,1,0)";
    while (f.size() + 9 <= 150) f += "+1";
    while (f.size() + 7 < 150) f += ' ';
    return f + "+ROUND(";
}

void BM_FormulaBarKeystroke(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    configs::install_config(app, configs::Config::defaults());
    ui::TestWindow window{app, {900, 300}};
    SheetHandle sheet = new_sheet(app);
    auto bar = app.new_entity<FxBar>(FxBar::create);
    bar.update(app, [&](FxBar& b, ui::Context<FxBar>& cx) { b.set_table(sheet, cx); });
    window.set_root([&](ui::Window&, ui::App&) { return ui::into_any(ui::view(bar)); });
    window.focus(bar.read().focus_handle);
    const std::string base = formula_text();
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::open_cell_editor(t, 0, 0, base);
        t.edit.edit_in_formula_bar = true;
        t.set_edit_text(base, base.size());
    });
    window.draw();
    const bool popup = window.bounds("fx-ac").has_value();
    ui::KeyDownEvent key;
    key.keystroke.key = "5";
    key.keystroke.key_char = "5";
    for (auto _ : state) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.set_edit_text(base, base.size());
            FxBar::on_key_down(key, t, app);
        });
        window.refresh();
        benchmark::DoNotOptimize(window.draw());
    }
    state.counters["formula_bytes"] = static_cast<double>(base.size());
    state.counters["popup_shown"] = popup ? 1 : 0;
}
BENCHMARK(BM_FormulaBarKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
