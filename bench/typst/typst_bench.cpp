// Papers on the user's path:
//   - BM_PaperCompile: a 10-page Paper with one 5,000-cell #sheet and a 1 MB
//     PNG resource compiled through the Node helper, in ms per compile, as a
//     ratio to the helper's own compile time for the same world in the same
//     run, and the bytes written to the helper on a compile with the
//     resource unchanged (the resource crosses the pipe only once);
//   - BM_BuildPrelude: ten 5,000-cell #sheet references resolved on the UI
//     thread, in ms and as a share of the 16.7 ms frame budget.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/core/bundled_fonts.h"
#include "src/papers/typst_embed.h"
#include "typst-doc/paper_compiler.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;

// A window whose first sheet "Sales" holds 100 rows × 50 columns.
struct SalesWindow {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    AppHandle window = new_app_state(app);

    SalesWindow() {
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "Sales"; });
        window.read().workspace.panes[0].tabs[0].sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 100; ++r)
                for (uint64_t c = 0; c < 50; ++c)
                    datatable::enter_cell_text(t, r, c, r == 0 ? "H" + std::to_string(c) : std::to_string(r * c));
        });
        dispatcher->run_until_parked();
    }
};

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Noise does not compress: 580 × 580 pixels give about 1 MB of PNG.
std::string noise_png() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 580, 580);
    unsigned char* data = cairo_image_surface_get_data(s);
    std::mt19937 rng(7);
    const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(s)) * 580;
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(rng());
    cairo_surface_mark_dirty(s);
    std::string png;
    cairo_surface_write_to_png_stream(s, append_png, &png);
    cairo_surface_destroy(s);
    return png;
}

void BM_PaperCompile(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SalesWindow w;
    std::string paper = "#set text(font: \"Inter\")\n= Sales\n#sheet(\"Sales!A1:AX100\")\n";
    paper += "#image(\"Resources/noise.png\", width: 50%)\n";
    const typst_embed::Prelude prelude = typst_embed::build_prelude(w.window.read().workspace, paper, PlotThemeSetting{});
    auto png = std::make_shared<const std::string>(noise_png());

    typst_doc::HelperOptions options = typst_doc::default_helper_options();
    for (size_t i = 0; i < 8; ++i) options.font_blobs.push_back(bundled_fonts()[i].bytes);
    typst_doc::PaperCompiler compiler(options);
    const std::vector<std::pair<std::string, typst_doc::SharedBytes>> files = {{"Resources/noise.png", png}};

    uint64_t first_bytes = 0, second_bytes = 0, pages = 0;
    // The table takes several pages; pages of text bring the Paper to ten.
    {
        typst_doc::CompileOutput out = compiler.compile(typst_doc::PaperWorld::make(prelude.prelude + paper, {}, files));
        first_bytes = compiler.last_stats().bytes_written;
        const size_t have = out.paper ? out.paper->page_svgs.size() : 10;
        for (size_t i = have; i < 10; ++i) paper += "#pagebreak()\nPage " + std::to_string(i + 1) + " of the report.\n";
    }
    // The first compile of the final text (the resource already held); untimed.
    {
        typst_doc::CompileOutput out = compiler.compile(typst_doc::PaperWorld::make(prelude.prelude + paper, {}, files));
        if (!out.paper) {
            state.SkipWithError(out.errors.empty() ? "compile failed" : out.errors[0].message.c_str());
            return;
        }
        pages = out.paper->page_svgs.size();
    }
    double seconds = 0, helper_ms = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        typst_doc::CompileOutput out = compiler.compile(typst_doc::PaperWorld::make(prelude.prelude + paper, {}, files));
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(out.paper);
        const typst_doc::HelperStats stats = compiler.last_stats();
        helper_ms += stats.helper_compile_ms;
        second_bytes = stats.bytes_written;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ms_per_compile"] = seconds * 1e3 / n;
    state.counters["helper_ms"] = helper_ms / n;
    state.counters["ratio_to_helper"] = seconds * 1e3 / helper_ms;
    state.counters["resource_bytes"] = static_cast<double>(png->size());
    state.counters["first_compile_bytes"] = static_cast<double>(first_bytes);
    state.counters["second_compile_bytes"] = static_cast<double>(second_bytes);
}
BENCHMARK(BM_PaperCompile)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BuildPrelude(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SalesWindow w;
    // Ten distinct 5,000-cell references: 50 columns × 100 rows each.
    std::string paper;
    const char* corners[] = {"A1:AX100", "AX100:A1", "A100:AX1", "AX1:A100", "a1:ax100",
                             "a1:AX100", "A1:ax100", "ax100:a1", "a100:ax1", "ax1:a100"};
    for (const char* c : corners) paper += std::string("#sheet(\"Sales!") + c + "\")\n";
    const Workspace& ws = w.window.read().workspace;
    size_t prelude_bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        typst_embed::Prelude p = typst_embed::build_prelude(ws, paper, PlotThemeSetting{});
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        prelude_bytes = p.prelude.size();
        benchmark::DoNotOptimize(p);
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["cells"] = 50000;
    state.counters["prelude_bytes"] = static_cast<double>(prelude_bytes);
    state.counters["ms_per_build"] = ms;
    state.counters["frame_budget_share"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_BuildPrelude)->Unit(benchmark::kMillisecond);

}  // namespace
