// A 1M-cell sheet (100,000 rows x 10 columns, 200 styles, 1,000 merges)
// collected into its record, saved as a native project, opened and restored
// onto a fresh sheet. The collection's UI-thread part is its snapshot
// (collect_ms, against the 16.7 ms frame); the records are built from it in
// the save's job (build_ms). Reported with the whole round trip (compare
// BM_XlsxWrite + BM_XlsxRead of the same run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "datatable/data_table.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/sheet/style_records.h"

namespace {

using namespace projectdef;

// Nothing handed to this host ever runs: notify is empty and spawn_background drops its closure.
// The benchmark therefore measures only work the calling thread does itself, with no background
// steps overlapping the timings.
class InlineHost : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

std::unique_ptr<datatable::DataTable> big_sheet() {
    auto sheet = std::make_unique<datatable::DataTable>(std::make_unique<InlineHost>());
    for (std::uint64_t r = 0; r < 100000; ++r) {
        for (std::uint64_t c = 0; c < 10; ++c) {
            // Odd columns hold numbers and even ones text: row 3 gives "text 3" in column 0 and
            // "31" in column 1. Each text repeats in five columns, so there are 100,000 distinct
            // texts.
            sheet->set_cell_text(r, c, c % 2 ? std::to_string(r * 10 + c) : "text " + std::to_string(r));
        }
    }
    std::vector<CellStyleRecord> styles;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        CellStyleRecord s;
        s.row = i * 50;
        s.col = i % 10;
        s.font_size = 11.0f;
        // Records i and i + 200 get the same format, so each format is shared by ten cells. The
        // longest, at i = 199, has 200 zeros after the point.
        s.number_format = "0." + std::string(1 + i % 200, '0');  // 200 distinct styles
        styles.push_back(std::move(s));
    }
    StyleMaps maps = style_maps_from_records(styles, {}, {}, "Big");
    sheet->format.cell_styles = std::make_shared<const datatable::CellStyleMap>(std::move(maps.cells));
    sheet->format.style_sheet = std::make_shared<sheetcore::StyleSheet>(std::move(maps.style_sheet));
    std::vector<sheetcore::MergeRecord> merges;
    for (std::size_t i = 0; i < 1000; ++i) merges.push_back({i * 90 + 1, 2, 2, 2});
    (void)sheet->load_merges(merges);
    // Comes last because the styles were assigned straight into sheet->format and the merges
    // loaded after the cells were set.
    sheet->rebuild_cell_store();
    return sheet;
}

void BM_SaveRoundTrip(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    static const auto sheet = big_sheet();
    // The process id keeps two benchmark processes running at once from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("bench-round-trip-" + std::to_string(::getpid()) + ".vantor");
    double collect_ms = 0, build_ms = 0, save_ms = 0, open_ms = 0, restore_ms = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        Project project;
        project.name = "Big";
        project.tabs.push_back(TabMeta{"Big", TabMetaKind::SheetTab, 0, false, ""});
        auto snapshot = take_sheet_snapshot(*sheet, {"Big"});
        if (!snapshot) {
            state.SkipWithError(snapshot.message().c_str());
            break;
        }
        collect_ms += since(t);
        t = Clock::now();
        project.sheets.push_back(sheet_record_from_snapshot(*snapshot));
        // Overwriting the result with an error drops the snapshot it held. This happens before
        // build_ms is taken, so the release is counted there and the snapshot does not stay held
        // through the save and open.
        snapshot = platform::Err("released");
        build_ms += since(t);
        t = Clock::now();
        auto saved = project_save(project, path, std::nullopt, std::nullopt);
        save_ms += since(t);
        if (!saved) state.SkipWithError(saved.message().c_str());
        t = Clock::now();
        auto opened = project_open(path.string(), std::nullopt);
        open_ms += since(t);
        if (!opened) {
            state.SkipWithError(opened.message().c_str());
            break;
        }
        t = Clock::now();
        // Building the empty sheet counts towards restore_ms. Its destruction, like that of
        // project and opened, comes at the end of the iteration and enters none of the sums.
        datatable::DataTable back(std::make_unique<InlineHost>());
        restore_sheet(back, opened->sheets[0], {"Big", false});
        restore_ms += since(t);
        benchmark::DoNotOptimize(back);
    }
    std::filesystem::remove(path);
    const double n = static_cast<double>(state.iterations());
    state.counters["collect_ms"] = collect_ms / n;
    // The mean snapshot time in frames: 33.4 ms would give 2.0, and anything above 1 overruns a
    // frame.
    state.counters["collect_frames"] = collect_ms / n / 16.7;
    state.counters["build_ms"] = build_ms / n;
    state.counters["save_ms"] = save_ms / n;
    state.counters["open_ms"] = open_ms / n;
    state.counters["restore_ms"] = restore_ms / n;
}
BENCHMARK(BM_SaveRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
