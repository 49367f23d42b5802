// The UI thread's share of opening and saving a 1M-cell project (100,000
// rows x 10 columns, 200 styles, 1,000 merges; the project of the save
// round-trip benchmark) in a headless window drawn offscreen:
// - BM_ApplyProject: the read's outcome applied to the window (the
//   workspace replaced and the sheet installed); the read and the sheet's
//   restore run on the reading worker and are not timed (`worker_ms` is
//   the restore);
// - BM_SaveDispatch: Ctrl+S until the background write is handed off (the
//   snapshot of the window's state); the write is waited for, untimed.
// Both report ms and the number of 16.7 ms frames they block.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "bench/app/offscreen_window.h"
#include "projectdef/save.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/sheet/style_records.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kFrameMs = 16.7;

class InlineHost : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vx-bench-app-project-" + std::to_string(::getpid()));
        fs::create_directories(d);
        // The recent projects of the benchmark's windows land here.
        ::setenv("HOME", d.c_str(), 1);
        return d;
    }();
    return dir;
}

// The save round trip's sheet, written once as a native project.
const fs::path& big_project() {
    static const fs::path path = [] {
        datatable::DataTable sheet(std::make_unique<InlineHost>());
        for (std::uint64_t r = 0; r < 100000; ++r)
            for (std::uint64_t c = 0; c < 10; ++c)
                sheet.set_cell_text(r, c, c % 2 ? std::to_string(r * 10 + c) : "text " + std::to_string(r));
        std::vector<projectdef::CellStyleRecord> styles;
        for (std::uint64_t i = 0; i < 2000; ++i) {
            projectdef::CellStyleRecord s;
            s.row = i * 50;
            s.col = i % 10;
            s.font_size = 11.0f;
            s.number_format = "0." + std::string(1 + i % 200, '0');
            styles.push_back(std::move(s));
        }
        projectdef::StyleMaps maps = projectdef::style_maps_from_records(styles, {}, {}, "Big");
        sheet.format.cell_styles = std::make_shared<const datatable::CellStyleMap>(std::move(maps.cells));
        sheet.format.style_sheet = std::make_shared<sheetcore::StyleSheet>(std::move(maps.style_sheet));
        std::vector<sheetcore::MergeRecord> merges;
        for (std::size_t i = 0; i < 1000; ++i) merges.push_back({i * 90 + 1, 2, 2, 2});
        (void)sheet.load_merges(merges);
        sheet.rebuild_cell_store();
        projectdef::Project project;
        project.name = "Big";
        project.tabs.push_back(projectdef::TabMeta{"Big", projectdef::TabMetaKind::SheetTab, 0, false, ""});
        project.sheets.push_back(*projectdef::collect_sheet_record(sheet, {"Big"}));
        fs::path p = folder() / "big.vantor";
        if (auto saved = projectdef::project_save(project, p, std::nullopt, std::nullopt); !saved) std::abort();
        return p;
    }();
    return path;
}

using Headless = bench_window::OffscreenWindow;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_ApplyProject(benchmark::State& state) {
    const fs::path& path = big_project();
    Headless h("app-project");
    double apply_ms = 0, worker_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReadOutcome outcome = read_project_file(path, std::nullopt, 0);
        if (!outcome.project) {
            state.SkipWithError(outcome.project.message().c_str());
            break;
        }
        // The sheets are restored on the reading worker, as the open does.
        const auto w = Clock::now();
        restore_read_sheets(outcome);
        worker_ms += ms_since(w);
        state.ResumeTiming();
        const auto t = Clock::now();
        h.main->state.update(h.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            outcome.generation = a.project.open_generation;
            a.apply_loaded_project(std::move(outcome), cx);
        });
        apply_ms += ms_since(t);
        state.PauseTiming();
        h.settle();
        if (h.main->state.read().workspace.panes[0].tabs.size() != 1) state.SkipWithError("the project was not applied");
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["apply_ms"] = apply_ms / n;
    state.counters["frames_blocked"] = apply_ms / n / kFrameMs;
    state.counters["worker_ms"] = worker_ms / n;
}
BENCHMARK(BM_ApplyProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveDispatch(benchmark::State& state) {
    const fs::path& path = big_project();
    Headless h("app-project");
    h.main->state.update(h.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        ReadOutcome outcome = read_project_file(path, std::nullopt, a.project.open_generation);
        a.apply_loaded_project(std::move(outcome), cx);
    });
    h.settle();
    const fs::path target = folder() / "saved.vantor";
    h.main->state.update(h.app, [&](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_path = target.string(); });
    double dispatch_ms = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        if (!static_cast<ui::TestWindow&>(*h.main->window).simulate_keystrokes("ctrl-s")) state.SkipWithError("ctrl-s unbound");
        dispatch_ms += ms_since(t);
        state.PauseTiming();
        h.settle();
        if (!h.main->state.read().notices.notifications.empty())
            state.SkipWithError(h.main->state.read().notices.notifications[0].message.c_str());
        state.ResumeTiming();
    }
    if (!fs::exists(target)) state.SkipWithError("nothing was written");
    const double n = static_cast<double>(state.iterations());
    state.counters["dispatch_ms"] = dispatch_ms / n;
    state.counters["frames_blocked"] = dispatch_ms / n / kFrameMs;
    fs::remove_all(folder());
}
BENCHMARK(BM_SaveDispatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
