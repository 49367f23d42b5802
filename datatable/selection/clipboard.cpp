#include "datatable/selection/clipboard.h"

#include "datatable/data_table.h"
#include "datatable/dataset/data_link.h"
#include "datatable/model/cell_texts.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/format.h"
#include "datatable/selection/selection.h"
#include "formula-vm/vm.h"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace datatable {
namespace {

std::atomic<uint64_t> g_copy_serial{0};

// The latest copy's first cell, text and values, for a paste into another
// sheet.
struct LatestCopy {
    uint64_t serial = 0;
    Cell origin{};
    std::string text;
    CopiedValues values;
};

std::mutex g_latest_copy_mutex;
LatestCopy g_latest_copy;

// Whether `item` is the latest copy; the caller holds the lock.
bool is_latest_copy(const ui::ClipboardItem& item) {
    return item.html && item.html->find(kClipboardMarker) != std::string::npos && g_latest_copy.serial != 0 &&
           g_latest_copy.serial == g_copy_serial.load() && g_latest_copy.text == item.text;
}

void append_hex_byte(std::string& out, unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[(v >> 4) & 0xF]);
    out.push_back(kDigits[v & 0xF]);
}

unsigned channel_byte(float c) {
    const double clamped = std::clamp(static_cast<double>(c), 0.0, 1.0);
    return static_cast<unsigned>(std::round(clamped * 255.0));
}

// How many rows copied_rows_of gives, without listing them.
uint64_t copied_row_count(const SheetView& view, uint64_t row0, uint64_t row1) {
    if (view.visible_rows.empty()) return row1 - row0 + 1;
    uint64_t n = 0;
    for (uint64_t r : view.visible_rows) n += r >= row0 && r <= row1;
    const uint64_t back = view.visible_rows.back();
    if (back < row1) n += row1 - std::max(row0, back + 1) + 1;
    return n;
}

// A worksheet's columns: whole rows of a sheet no wider than this are
// copied whole, blank trailing columns included.
constexpr uint64_t kWholeRowCols = 16'384;

// The last column that rows row0..row1 use from col0 on (a text, a value,
// a style, a type flag, a merged range or an embedded pivot table), at
// least col0 + kWholeRowCols - 1: what a whole-row copy takes, so that
// a cell far right in some row does not make every row a copy of
// millions of blank cells. Walks the cells present, not the columns.
uint64_t whole_rows_last_col(const DataTable& sheet, uint64_t row0, uint64_t row1, uint64_t col0) {
    uint64_t last = col0 + (kWholeRowCols - 1);
    for (const EmbeddedPivot& p : sheet.view.embedded_pivots)
        if (p.output_cols > 0) last = std::max(last, p.anchor_col + p.output_cols - 1);
    const auto take = [&](const Cell& cell) {
        if (cell.row >= row0 && cell.row <= row1 && cell.col > last) last = cell.col;
    };
    for (const auto& entry : *sheet.content.cell_texts) take(entry.first);
    if (sheet.content.cell_values)
        for (const auto& entry : *sheet.content.cell_values) take(entry.first);
    for (const auto& entry : *sheet.format.cell_styles) take(entry.first);
    for (const auto& entry : *sheet.format.cell_type_flags) take(entry.first);
    for (const sheetcore::MergeRange& m : sheet.format.merges->ranges())
        if (m.row <= row1 && m.last_row() >= row0) last = std::max<uint64_t>(last, m.last_col());
    return last;
}

// The rows a copy of rows row0..row1 takes, in display order: while rows
// are hidden or filtered, the listed ones inside the span and then those
// past the list's last entry, which show one by one.
std::vector<uint64_t> copied_rows_of(const SheetView& view, uint64_t row0, uint64_t row1) {
    std::vector<uint64_t> rows;
    if (view.visible_rows.empty()) {
        rows.reserve(row1 - row0 + 1);
        for (uint64_t r = row0;; ++r) {
            rows.push_back(r);
            if (r == row1) break;
        }
        return rows;
    }
    for (uint64_t r : view.visible_rows) {
        if (r >= row0 && r <= row1) rows.push_back(r);
    }
    const uint64_t back = view.visible_rows.back();
    if (back < row1) {
        for (uint64_t r = std::max(row0, back + 1);; ++r) {
            rows.push_back(r);
            if (r == row1) break;
        }
    }
    return rows;
}

}  // namespace

uint64_t latest_copy_serial() { return g_copy_serial.load(); }

std::optional<Cell> latest_copy_origin(const ui::ClipboardItem& item) {
    std::lock_guard lock(g_latest_copy_mutex);
    if (!is_latest_copy(item)) return std::nullopt;
    return g_latest_copy.origin;
}

std::optional<CopiedValues> latest_copy_values(const ui::ClipboardItem& item) {
    std::lock_guard lock(g_latest_copy_mutex);
    if (!is_latest_copy(item)) return std::nullopt;
    return g_latest_copy.values;
}

void append_clipboard_field(std::string& out, std::string_view text) {
    const bool quote = (!text.empty() && text.front() == '"') || text.find_first_of("\t\n\r") != std::string_view::npos;
    if (!quote) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char ch : text) {
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    out.push_back('"');
}

void append_html_escaped(std::string& out, std::string_view text) {
    for (char ch : text) {
        switch (ch) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            default: out.push_back(ch);
        }
    }
}

std::string css_hex_color(const sheetcore::Rgba& color) {
    std::string out = "#";
    append_hex_byte(out, channel_byte(color.r));
    append_hex_byte(out, channel_byte(color.g));
    append_hex_byte(out, channel_byte(color.b));
    return out;
}

std::string style_css(const sheetcore::StyleSheet& sheet, const sheetcore::Style& style) {
    std::string css;
    if (const sheetcore::Font* font = style.font ? sheet.font(style.font) : nullptr) {
        if (font->bold) css += "font-weight:bold;";
        if (font->italic) css += "font-style:italic;";
        if (font->underline && font->strikethrough) {
            css += "text-decoration:underline line-through;";
        } else if (font->underline) {
            css += "text-decoration:underline;";
        } else if (font->strikethrough) {
            css += "text-decoration:line-through;";
        }
        if (font->color) css += "color:" + css_hex_color(*font->color) + ";";
    }
    if (const sheetcore::FillEntry* fill = style.fill ? sheet.fill(style.fill) : nullptr) {
        if (fill->color) css += "background-color:" + css_hex_color(*fill->color) + ";";
    }
    switch (style.align) {
        case 1: css += "text-align:left;"; break;
        case 2: css += "text-align:center;"; break;
        case 3: css += "text-align:right;"; break;
        default: break;
    }
    const auto code = sheet.number_format(style.number_format);
    if (code && *code != "General") {
        css += "mso-number-format:&quot;";
        for (char ch : *code) {
            if (ch == '&') {
                css += "&amp;";
            } else if (ch == '"') {
                css += "&quot;";
            } else {
                css.push_back(ch);
            }
        }
        css += "&quot;;";
    }
    return css;
}

std::optional<std::vector<CopiedMerge>> copyable_merges(const sheetcore::MergeMap& merges,
                                                        const sheetcore::CellRect& rect,
                                                        const std::vector<uint64_t>& copied_rows) {
    if (merges.empty()) return std::nullopt;
    std::unordered_map<uint64_t, uint64_t> position;  // copied row -> its index
    position.reserve(copied_rows.size());
    for (uint64_t i = 0; i < copied_rows.size(); ++i) position.emplace(copied_rows[i], i);
    std::vector<CopiedMerge> out;
    for (const sheetcore::MergeRange& m : merges.ranges()) {
        if (m.row < rect.row0 || m.col < rect.col0 || m.last_row() > rect.row1 || m.last_col() > rect.col1) continue;
        bool all_rows = true;
        for (uint64_t r = m.row; r <= m.last_row() && all_rows; ++r) all_rows = position.count(r) > 0;
        if (!all_rows) continue;
        out.push_back(CopiedMerge{position.at(m.row), m.col - rect.col0, m.row_span, m.col_span});
    }
    if (out.empty()) return std::nullopt;
    // The index keeps no order; a stable one makes copies comparable.
    std::sort(out.begin(), out.end(), [](const CopiedMerge& a, const CopiedMerge& b) {
        return a.row_index != b.row_index ? a.row_index < b.row_index : a.col_offset < b.col_offset;
    });
    return out;
}

namespace {

// A Data View holds one window of its rows. A copy reaching past it reads
// the copied rows from the source (in the view's order, under its sort and
// filter) and stands them in for the window while it reads the cells, so
// that no copied cell comes out empty; the sheet's window is given back
// when the copy is built.
class CopiedRows {
public:
    // None when the window holds every copied row or they were read; else
    // the reader's error text.
    std::optional<std::string> read(DataTable& sheet, const std::vector<uint64_t>& rows) {
        const std::shared_ptr<const Dataset>& d = sheet.data.dataset;
        if (!d || !d->lazy_source || rows.empty() || d->total_rows < 2) return std::nullopt;
        const auto [lo_it, hi_it] = std::minmax_element(rows.begin(), rows.end());
        const uint64_t lo = std::max<uint64_t>(*lo_it, 1);
        const uint64_t hi = std::min<uint64_t>(*hi_it, d->total_rows - 1);
        if (lo > hi) return std::nullopt;
        const uint64_t first = d->first_window_row == 0 ? 1 : d->first_window_row;
        const uint64_t end = d->first_window_row + d->rows.size();
        if (lo >= first && hi < end) return std::nullopt;
        WindowLoad load = load_window(*d->lazy_source, lo - 1, hi - lo + 1, {});
        if (load.error) return load.error->message;
        auto wide = std::make_shared<Dataset>(*d);
        wide->rows = std::move(load.rows);
        wide->first_window_row = lo;
        wide->head_rows.clear();
        sheet_ = &sheet;
        held_ = d;
        sheet.data.dataset = std::move(wide);
        return std::nullopt;
    }
    ~CopiedRows() {
        if (sheet_) sheet_->data.dataset = std::move(held_);
    }

private:
    DataTable* sheet_ = nullptr;
    std::shared_ptr<const Dataset> held_;
};

}  // namespace

std::optional<std::string> read_with_rows_loaded(DataTable& sheet, uint64_t lo, uint64_t hi,
                                                 const std::function<void()>& read) {
    CopiedRows rows;
    if (auto failed = rows.read(sheet, {std::min(lo, hi), std::max(lo, hi)})) return failed;
    read();
    return std::nullopt;
}

std::optional<ui::ClipboardItem> selection_to_html(DataTable& sheet, std::string_view operation) {
    // The grown rectangle and the extra ranges (not grown) together.
    auto rect = grown_selection_rect(sheet.view, *sheet.format.merges);
    for (const formula::CellRange& r : sheet.view.extra_ranges) {
        const sheetcore::CellRect e{std::min(r.row0, r.row1), std::min(r.col0, r.col1), std::max(r.row0, r.row1),
                                    std::max(r.col0, r.col1)};
        if (!rect) {
            rect = e;
            continue;
        }
        rect = sheetcore::CellRect{std::min(rect->row0, e.row0), std::min(rect->col0, e.col0),
                                   std::max(rect->row1, e.row1), std::max(rect->col1, e.col1)};
    }
    if (!rect) return std::nullopt;
    // A Data View or a loaded data set shows columns no cell map holds.
    const bool plain = !sheet.data.dataset && !sheet.view.exact_extent;
    if (plain && sheet.pointer.whole_rows_selected && sheet.view.extra_ranges.empty() &&
        rect->col1 - rect->col0 >= kWholeRowCols)
        rect->col1 = std::min(rect->col1, whole_rows_last_col(sheet, rect->row0, rect->row1, rect->col0));
    const uint64_t width = rect->col1 - rect->col0 + 1;
    const uint64_t row_count = copied_row_count(sheet.view, rect->row0, rect->row1);
    if (width > kMaxCopiedCells || row_count * width > kMaxCopiedCells) {
        const std::string message =
            fmt::format("{}: the selection holds {} rows by {} columns, more than the {} cells one copy can take; select fewer",
                        operation, row_count, width, kMaxCopiedCells);
        sheet.host().request(SheetRequest{sheet_request::Notify{message, true}});
        return std::nullopt;
    }
    const std::vector<uint64_t> rows = copied_rows_of(sheet.view, rect->row0, rect->row1);
    CopiedRows copied_rows;
    if (auto failed = copied_rows.read(sheet, rows)) {
        sheet.host().request(SheetRequest{sheet_request::Notify{
            fmt::format("{}: reading the rows from the data failed: {}", operation, *failed), true}});
        return std::nullopt;
    }
    const sheetcore::SharedStyleSheet& styles = sheet.format.style_sheet;
    const CellValueMap& values = *sheet.content.cell_values;
    const CellFlagMap& cell_flags = *sheet.format.cell_type_flags;
    const std::string general = "General";

    ClipboardSnapshot snap;
    snap.clipboard_merges = copyable_merges(*sheet.format.merges, *rect, rows);
    snap.clipboard_copied = true;
    snap.clipboard_origin = Cell{rect->row0, rect->col0};
    StyleGrid grid{styles, {}, width};
    FlagGrid flags{{}, width};
    snap.values_width = width;

    // Text, snapshot and HTML in one pass over the copied cells, in bands of
    // rows built side by side and joined in order; each band builds each
    // style's CSS text once.
    const std::size_t n = rows.size() * width;
    grid.cells.resize(n);
    flags.flags.resize(n);
    snap.clipboard_values.resize(n);
    const std::size_t band_rows = std::max<std::size_t>(1, 4096 / std::max<uint64_t>(width, 1));
    const std::size_t bands = (rows.size() + band_rows - 1) / band_rows;
    std::vector<std::string> band_text(bands);
    std::vector<std::string> band_html(bands);
    const auto build_band = [&](std::size_t b) {
        std::unordered_map<uint16_t, std::string> css_by_id;
        std::string& text = band_text[b];
        std::string& html = band_html[b];
        const std::size_t end = std::min(rows.size(), (b + 1) * band_rows);
        for (std::size_t i = b * band_rows; i < end; ++i) {
            const uint64_t r = rows[i];
            if (i) text.push_back('\n');
            html += "<tr>";
            for (uint64_t c = rect->col0; c <= rect->col1; ++c) {
                const std::size_t k = i * width + (c - rect->col0);
                const Cell cell{r, c};
                const std::string input = sheet.cell_input_text(r, c);
                if (c != rect->col0) text.push_back('\t');
                append_clipboard_field(text, input);

                const uint16_t id = effective_style_id(sheet.format, r, c);
                const sheetcore::Style* style = id && styles ? styles->style(id) : nullptr;
                if (style) grid.cells[k] = *style;
                const auto f = cell_flags.find(cell);
                flags.flags[k] = f == cell_flags.end() ? 0 : f->second;

                // The stored value as DataTable::stored_value_text gives it.
                std::string value;
                if (const auto v = values.find(cell); v != values.end()) {
                    value = v->second.display(*sheet.content.formula_result_strings);
                } else if (input.empty() || input.front() != '=') {
                    value = input;
                }
                if (is_sparkline_payload(value)) value.clear();

                html += "<td";
                if (style) {
                    auto it = css_by_id.find(id);
                    if (it == css_by_id.end()) it = css_by_id.emplace(id, style_css(*styles, *style)).first;
                    if (!it->second.empty()) {
                        html += " style=\"";
                        html += it->second;
                        html += '"';
                    }
                }
                html += '>';
                const auto code = style ? styles->number_format(style->number_format) : nullptr;
                const std::string_view code_text = code ? std::string_view(*code) : std::string_view(general);
                // A formula's number under a code of its own is written from
                // its full value, as the grid shows it.
                const auto held = values.find(cell);
                const bool full = held != values.end() && held->second.is_number() && !value.empty();
                append_html_escaped(html, render::format_with_number_format(
                                              full ? render::value_text_for_code(held->second,
                                                                                 sheet.content.formula_result_strings->texts(),
                                                                                 code_text)
                                                   : value,
                                              code_text));
                html += "</td>";
                // Paste Special writes the value itself: a number whole, in
                // the shortest text that reads back to it, not cut to the
                // twelve digits the grid shows.
                if (const auto v = values.find(cell);
                    v != values.end() && v->second.is_number() && std::isfinite(v->second.as_number()))
                    value = vm::number_to_text(v->second.as_number());
                snap.clipboard_values[k] = std::move(value);
            }
            html += "</tr>";
        }
    };
    if (bands > 1) {
        tbb::parallel_for(std::size_t{0}, bands, build_band);
    } else if (bands == 1) {
        build_band(0);
    }
    std::size_t text_size = 0;
    std::size_t html_size = kClipboardMarker.size() + 15;
    for (std::size_t b = 0; b < bands; ++b) {
        text_size += band_text[b].size();
        html_size += band_html[b].size();
    }
    std::string text;
    text.reserve(text_size);
    std::string html;
    html.reserve(html_size);
    html += kClipboardMarker;
    html += "<table>";
    for (std::size_t b = 0; b < bands; ++b) {
        text += band_text[b];
        html += band_html[b];
    }
    html += "</table>";
    snap.clipboard_styles = std::move(grid);
    snap.clipboard_type_flags = std::move(flags);

    snap.copied_text = text;
    {
        std::lock_guard lock(g_latest_copy_mutex);
        snap.copy_serial = ++g_copy_serial;
        g_latest_copy = LatestCopy{snap.copy_serial, snap.clipboard_origin, text,
                                   CopiedValues{snap.clipboard_values, snap.values_width}};
    }
    // Sizes still waiting for a paste are not the copy's to drop.
    snap.pending_row_heights = std::move(sheet.clip.pending_row_heights);
    snap.pending_col_widths = std::move(sheet.clip.pending_col_widths);
    sheet.clip = std::move(snap);

    ui::ClipboardItem item;
    item.text = std::move(text);
    item.html = std::move(html);
    return item;
}

void copy_selection_to_clipboard(DataTable& sheet) {
    auto item = selection_to_html(sheet);
    if (!item) return;
    if (!sheet.host().write_clipboard(*item)) {
        sheet.host().request(SheetRequest{sheet_request::Notify{kCopyRefusedMessage, true}});
        return;
    }
    sheet.mark_copied();
}

}  // namespace datatable
