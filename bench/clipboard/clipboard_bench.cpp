// Copy of A1:J10000 (10 styled cells a row from 8 styles: numbers, dates and
// formulas) as tab-separated text and HTML, read against writing the same
// bytes into a string in the same run; reading a 20,000-row × 10 HTML table
// of another program (styles, widths, mso-number-format), read against one
// case-insensitive scan for "<td" over the same text; pasting that copy
// back into the sheet (our own copy: texts, formulas moved, styles
// re-interned, recalculation started), read against inserting the same
// texts into a text map directly.
#include "datatable/data_table.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/html_paste.h"
#include "datatable/selection/paste.h"
#include "datatable/tests/queue_host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;

constexpr uint64_t kRows = 10'000;
constexpr uint64_t kCols = 10;

struct Fixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};
    std::size_t copy_bytes = 0;

    Fixture() {
        auto& styles = sheetcore::writable_style_sheet(sheet.format.style_sheet);
        const char* codes[] = {"0.00", "#,##0", "YYYY-MM-DD", "0.0%", "General", "0.000", "\"x\"0", "@"};
        std::vector<uint16_t> ids;
        for (uint8_t i = 0; i < 8; ++i) {
            sheetcore::Font font;
            font.bold = i % 2 == 0;
            font.italic = i % 3 == 0;
            font.color = sheetcore::Rgba{i / 8.0f, 0.5f, 1.0f - i / 8.0f, 1.0f};
            sheetcore::Style s;
            s.font = *styles.intern_font(font);
            s.fill = *styles.intern_fill(sheetcore::FillEntry{sheetcore::Rgba{1.0f, i / 8.0f, 0.0f, 1.0f}});
            s.number_format = *styles.intern_number_format(std::make_shared<const std::string>(codes[i]));
            s.align = static_cast<uint8_t>(i % 4);
            ids.push_back(*styles.intern(s));
        }
        auto map = std::make_shared<datatable::CellStyleMap>();
        std::vector<datatable::CellWrite> writes;
        writes.reserve(kRows * kCols);
        for (uint64_t r = 0; r < kRows; ++r) {
            for (uint64_t c = 0; c < kCols; ++c) {
                (*map)[Cell{r, c}] = ids[(r + c) % 8];
                std::string text;
                if (c == 3) {
                    text = "2024-03-" + std::to_string(1 + r % 28);
                } else if (c == 9) {
                    text = "=A" + std::to_string(r + 1) + "+B" + std::to_string(r + 1);
                } else {
                    text = std::to_string(r * 7 + c) + "." + std::to_string(c);
                }
                writes.push_back(datatable::CellWrite{Cell{r, c}, std::move(text)});
            }
        }
        sheet.format.cell_styles = std::move(map);
        sheet.write_texts(writes, false);
        sheet.refresh_formula_cache();
        datatable::testing::drain(*queue, sheet);
        sheet.view.selection_anchor = Cell{0, 0};
        sheet.view.cursor = Cell{kRows - 1, kCols - 1};
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CopyTextAndHtml(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto item = datatable::selection_to_html(f.sheet);
        f.copy_bytes = item->text.size() + item->html->size();
        benchmark::DoNotOptimize(item);
    }
    state.counters["bytes"] = static_cast<double>(f.copy_bytes);
}
BENCHMARK(BM_CopyTextAndHtml)->Unit(benchmark::kMillisecond);

// The peer: the same bytes appended into a string, cell by cell.
void BM_WriteSameBytes(benchmark::State& state) {
    Fixture& f = fixture();
    const auto item = datatable::selection_to_html(f.sheet);
    const std::string all = item->text + *item->html;
    const std::size_t piece = all.size() / (kRows * kCols);
    for (auto _ : state) {
        std::string out;
        for (std::size_t at = 0; at < all.size(); at += piece) out.append(all, at, piece);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

const std::string& foreign_html() {
    static const std::string html = [] {
        std::string h = "<html><head><style>.xl65 {mso-number-format:\"0\\.00\";} .xl66 {color:red;}</style></head>"
                        "<body><table><colgroup>";
        for (uint64_t c = 0; c < kCols; ++c) h += "<col width=\"" + std::to_string(64 + c) + "\">";
        h += "</colgroup>";
        for (uint64_t r = 0; r < 2 * kRows; ++r) {
            h += "<tr style=\"height:15pt\">";
            for (uint64_t c = 0; c < kCols; ++c) {
                switch ((r + c) % 4) {
                    case 0:
                        h += "<td class=\"xl65\" style=\"font-weight:700;color:#1F4E79;width:48pt\">" +
                             std::to_string(r * 3 + c) + ".25</td>";
                        break;
                    case 1:
                        h += "<td style=\"mso-number-format:'\\#\\,\\#\\#0';background-color:#FFF2CC\">1,234</td>";
                        break;
                    case 2: h += "<td style='mso-number-format:\"\\@\";text-align:center'>00123</td>"; break;
                    default: h += "<td>12.5%</td>"; break;
                }
            }
            h += "</tr>";
        }
        h += "</table></body></html>";
        return h;
    }();
    return html;
}

void BM_ParseForeignHtml(benchmark::State& state) {
    const std::string& html = foreign_html();
    for (auto _ : state) {
        auto parsed = datatable::parse_html_table(html);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(html.size());
}
BENCHMARK(BM_ParseForeignHtml)->Unit(benchmark::kMillisecond);

// The peer: one case-insensitive scan for "<td".
void BM_ScanForTd(benchmark::State& state) {
    const std::string& html = foreign_html();
    for (auto _ : state) {
        std::size_t hits = 0;
        for (std::size_t i = 0; i + 3 <= html.size(); ++i) {
            if (html[i] == '<' && (html[i + 1] | 0x20) == 't' && (html[i + 2] | 0x20) == 'd') ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ScanForTd)->Unit(benchmark::kMillisecond);

// The paste of the whole copy at L1, as the Paste action runs it. The
// background half of the recalculation it starts and the undo steps it
// leaves are dropped outside the timing.
void BM_PasteOwnCopy(benchmark::State& state) {
    Fixture& f = fixture();
    f.sheet.view.selection_anchor = Cell{0, 0};
    f.sheet.view.cursor = Cell{kRows - 1, kCols - 1};
    datatable::copy_selection_to_clipboard(f.sheet);
    const std::size_t cells = kRows * kCols;
    for (auto _ : state) {
        f.sheet.view.selection_anchor.reset();
        f.sheet.view.cursor = Cell{0, 11};
        f.sheet.paste();
        state.PauseTiming();
        if (!datatable::is_internal_paste(f.sheet, *f.queue->clipboard)) state.SkipWithError("not our own copy");
        datatable::testing::drain(*f.queue, f.sheet);
        f.sheet.history.undo_stack.clear();
        f.sheet.history.redo_stack.clear();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_PasteOwnCopy)->Unit(benchmark::kMillisecond);

// The peer: the copy's fields inserted into a text map at the same cells.
void BM_InsertSameTexts(benchmark::State& state) {
    Fixture& f = fixture();
    f.sheet.view.selection_anchor = Cell{0, 0};
    f.sheet.view.cursor = Cell{kRows - 1, kCols - 1};
    const auto item = datatable::selection_to_html(f.sheet);
    const auto lines = datatable::split_clipboard_text(item->text, true);
    for (auto _ : state) {
        datatable::CellTextMap texts;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (std::size_t j = 0; j < lines[i].size(); ++j) texts[Cell{i, 11 + j}] = lines[i][j];
        }
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_InsertSameTexts)->Unit(benchmark::kMillisecond);

}  // namespace

