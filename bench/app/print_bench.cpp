// BM_PrintHtml: the print document of a 10,000 × 20 sheet with styles (fonts,
// fills, borders, a number format, column and row styles) and 2 × 2 merges,
// against writing the same shown texts as tab-separated text with fmt in the
// same run (ratio), and in ms against the 500 ms interactivity budget.
// BM_PrettyJson: the inspector's pretty-printing of a 1 MB JSON document
// against nlohmann's parse and dump(2) of the same text (ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "datatable/data_table.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/format.h"
#include "platform/ui/app.h"
#include "sheetcore/merge_map.h"
#include "src/actions/print_sheet.h"
#include "src/panes/render_inspector.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 500;
// Together with kCols this gives 200,000 cells, the number that both timed writers go through.
constexpr uint64_t kRows = 10'000;
constexpr uint64_t kCols = 20;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Fills the sheet in three steps: texts, then styles, then merges. Style ids are handed out by a
// local copy of the style sheet, so the maps that use them and that copy have to be installed
// together.
void build_sheet(datatable::DataTable& t) {
    // Eight entries to match the % 8 below. Two hold characters that have a special meaning in
    // HTML, and one is empty.
    static const char* kWords[] = {"North", "South", "East", "West", "alpha & beta", "<tag>", "", "42"};
    for (uint64_t r = 0; r < kRows; ++r)
        for (uint64_t c = 0; c < kCols; ++c) {
            // The column picks the kind of text: at r = 2, c = 3 it is the integer 2 * 20 + 3 =
            // 43, at r = 1, c = 1 it is 1 / 2 as "0.500", and at r = 0, c = 2 it is the word
            // "East".
            if (c % 3 == 0) t.set_cell_text(r, c, std::to_string(r * kCols + c));
            else if (c % 3 == 1) t.set_cell_text(r, c, fmt::format("{:.3f}", static_cast<double>(r) / (c + 1)));
            else t.set_cell_text(r, c, kWords[(r + c) % 8]);
        }
    sheetcore::StyleSheet styles = *t.format.style_sheet;
    // Interns the parts first and then the style that refers to them, and returns the style's id.
    // A part that is not asked for keeps the default of Style.
    auto style_of = [&](bool bold, std::optional<sheetcore::Rgba> fill, bool border, const char* format) {
        sheetcore::Font font;
        font.bold = bold;
        font.family = std::make_shared<const std::string>("Inter");
        font.color = sheetcore::Rgba{0.2f, 0.2f, 0.2f, 1};
        sheetcore::Style s;
        s.font = *styles.intern_font(font);
        if (fill) s.fill = *styles.intern_fill(sheetcore::FillEntry{fill});
        if (border) {
            sheetcore::BorderEntry b;
            b.color = sheetcore::Rgba{0, 0, 0, 1};
            for (auto& e : b.edges) e = sheetcore::BorderLineStyle::Thin;
            s.border = *styles.intern_border(b);
        }
        if (format) s.number_format = *styles.intern_number_format(std::make_shared<const std::string>(format));
        return *styles.intern(s);
    };
    const uint16_t header = style_of(true, sheetcore::Rgba{0.9f, 0.9f, 1, 1}, true, nullptr);
    const uint16_t money = style_of(false, std::nullopt, false, "#,##0.00");
    const uint16_t banded = style_of(false, sheetcore::Rgba{0.97f, 0.97f, 0.97f, 1}, false, nullptr);
    const uint16_t boxed = style_of(false, std::nullopt, true, nullptr);
    datatable::CellStyleMap cells;
    datatable::AxisStyleMap rows, cols;
    for (uint64_t c = 0; c < kCols; ++c) cells[datatable::Cell{0, c}] = header;
    // Columns 1 and 4 both have c % 3 == 1, so the number format falls on the columns of
    // three-decimal texts.
    cols[1] = money;
    cols[4] = money;
    for (uint64_t r = 1; r < kRows; r += 2) rows[r] = banded;
    // Rows 1, 8, 15 and so on: the boxed cells fall in turn on banded odd rows and plain even
    // ones, so cell styles occur both with and without a row style under them.
    for (uint64_t r = 1; r < kRows; r += 7) cells[datatable::Cell{r, 5}] = boxed;
    // This has to follow the last style_of call, because the lambda interns into styles, which is
    // moved away here.
    t.set_style_maps(std::move(cells), std::move(rows), std::move(cols), std::move(styles));
    // The merges are added to a copy and the pointer is then swapped, so another holder of the old
    // map sees no change.
    auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
    // Merges start at rows 10, 60, up to 9960, in column 8. The r + 1 test keeps the second row of
    // a merge inside the sheet, and the step of 50 keeps merges apart.
    for (uint64_t r = 10; r + 1 < kRows; r += 50) merges->add(sheetcore::MergeRange{r, 8, 2, 2});
    t.format.merges = merges;
}

void BM_PrintHtml(benchmark::State& state) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    ui::Entity<datatable::DataTable> sheet = app.new_entity<datatable::DataTable>(datatable::DataTable::create);
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>&) { build_sheet(t); });
    // Runs the work queued by the fill now, so that it does not land in the first timed round.
    dispatcher->run_until_parked();
    const datatable::DataTable& t = sheet.read();

    // The shown texts of the same cells, for the plain writer.
    std::vector<std::string> shown;
    shown.reserve(kRows * kCols);
    for (uint64_t r = 0; r < kRows; ++r)
        for (uint64_t c = 0; c < kCols; ++c) {
            // A null result means no number format applies, and the next line then falls back to
            // "General".
            const sheetcore::SharedText code = datatable::render::resolve_cell_style(r, c, t.format);
            shown.push_back(datatable::render::format_with_number_format(t.cell_input_text(r, c), code ? *code : "General"));
        }

    double html_ms = 0, tsv_ms = 0;
    size_t bytes = 0;
    long rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Declared outside the callback, so the string is still alive when the clock is read and
        // freeing it is not timed.
        std::string html;
        sheet.update(app, [&](datatable::DataTable& w, ui::Context<datatable::DataTable>&) {
            html = sheet_print_html(w, "Bench");
        });
        html_ms += ms_since(t0);
        benchmark::DoNotOptimize(html);
        bytes = html.size();

        // The clock restarts before the buffer is made, so the growth of the buffer counts as part
        // of the plain writer's time.
        t0 = Clock::now();
        fmt::memory_buffer tsv;
        for (uint64_t r = 0; r < kRows; ++r) {
            for (uint64_t c = 0; c < kCols; ++c) {
                if (c) tsv.push_back('\t');
                // The index relies on the row-by-row order in which shown was filled: r = 2, c = 3
                // reads entry 43. The texts are formatted before the loop, so only the writing is
                // timed here.
                fmt::format_to(std::back_inserter(tsv), "{}", shown[r * kCols + c]);
            }
            tsv.push_back('\n');
        }
        tsv_ms += ms_since(t0);
        benchmark::DoNotOptimize(tsv.data());
        ++rounds;
    }
    if (rounds == 0) return;
    state.counters["print_ms"] = html_ms / rounds;
    state.counters["tsv_ms"] = tsv_ms / rounds;
    // Both totals cover the same rounds, so their quotient equals the ratio of the two averages.
    state.counters["ratio"] = html_ms / tsv_ms;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["of_budget"] = html_ms / rounds / kBudgetMs;
    state.counters["html_MB"] = static_cast<double>(bytes) / 1'048'576.0;
}
BENCHMARK(BM_PrintHtml)->Unit(benchmark::kMillisecond)->Iterations(5);

// About 1 MB of records with nested arrays and objects, long integers and
// escaped strings.
std::string json_document() {
    std::string out = "[";
    // The size is tested before a record is added, so the text ends at or just past 1 MiB, by less
    // than one record and its separators.
    for (uint64_t i = 0; out.size() < 1'048'576; ++i) {
        if (i) out += ',';
        // Doubled braces are fmt's escape for a single one. For i = 123 the record has id 123, a
        // name with escaped quotes around 123 and an escaped newline, and the score 23.25.
        fmt::format_to(std::back_inserter(out),
                       "{{\"id\":{},\"big\":123456789012345678,\"name\":\"item \\\"{}\\\"\\n\",\"score\":{}.25,"
                       "\"tags\":[\"a\",\"b\",\"c\"],\"point\":{{\"x\":[1,2,3],\"y\":null,\"ok\":true}},\"rows\":[[1],[]]}}",
                       i, i, i % 100);
    }
    out += ']';
    return out;
}

void BM_PrettyJson(benchmark::State& state) {
    const std::string doc = json_document();
    double ours_ms = 0, theirs_ms = 0;
    long rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::optional<std::string> pretty = pretty_json(doc);
        ours_ms += ms_since(t0);
        // Checked after the clock is read, so the test is not timed. A failed parse ends the
        // benchmark with an error and reports no counters.
        if (!pretty) {
            state.SkipWithError("the document did not parse");
            return;
        }
        benchmark::DoNotOptimize(pretty);

        t0 = Clock::now();
        // ordered_json keeps the keys in document order, where the plain json type would sort
        // them. The time covers both the parse and the dump.
        std::string dumped = nlohmann::ordered_json::parse(doc).dump(2);
        theirs_ms += ms_since(t0);
        benchmark::DoNotOptimize(dumped);
        ++rounds;
    }
    if (rounds == 0) return;
    state.counters["pretty_ms"] = ours_ms / rounds;
    state.counters["nlohmann_dump2_ms"] = theirs_ms / rounds;
    state.counters["ratio"] = ours_ms / theirs_ms;
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1'048'576.0;
}
BENCHMARK(BM_PrettyJson)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
