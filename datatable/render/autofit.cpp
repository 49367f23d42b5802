// Column widths from the grid: the resize handle's press (a resize, or an
// auto-fit on a double press), the width that fits a column's texts, and
// setting widths with an undo step.
#include "datatable/data_table.h"

#include "datatable/render/cell_style.h"
#include "datatable/render/text_measure.h"
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>

namespace datatable {

namespace {

constexpr float kAutofitPadding = 15;
constexpr float kAutofitMin = 40;
constexpr float kAutofitMax = 800;
constexpr float kAutofitFontSize = 12;
// A scan ends after this many empty cells in a row, and a column once its
// text and the room beside it reach the widest width.
constexpr uint64_t kEmptyRunLimit = 100;
constexpr uint64_t kSheetScanRows = 100'000;
constexpr uint64_t kWindowScanRows = 10'000;


}  // namespace

void DataTable::press_col_resize_handle(uint64_t index, float x, std::chrono::nanoseconds now, ui::TextSystem& text,
                                        const std::string& font_family) {
    const uint64_t col = data_col_at(view, index);
    std::optional<ResizePress>& last = pointer.last_resize_press;
    if (last && last->col == col && (now - last->at < kDoublePressInterval || now < last->at)) {
        last.reset();
        set_col_widths({col}, autofit_width_of(col, text, font_family));
        return;
    }
    last = ResizePress{col, now};
    const float width = col < view.col_widths.size() ? view.col_widths[col] : kDefaultColWidth;
    pointer.col_resize_drag = ColResizeDrag{col, x, width};
    host_->notify();
}

float DataTable::autofit_width_of(uint64_t col, ui::TextSystem& text, const std::string& font_family) const {
    render::UiTextMetrics metrics(text);
    render::FontIdCache cache;
    return column_autofit_width(col, autofit_row_limit(), metrics, font_family, cache);
}

uint64_t DataTable::autofit_row_limit() const {
    // A Data View's source answers for all of its rows.
    if (is_data_view()) return data.dataset->total_rows;
    // One past the last row holding a text.
    uint64_t text_rows = content.text_rows_extent.value_or(0);
    if (!content.text_rows_extent)
        for (const auto& [cell, t] : *content.cell_texts) text_rows = std::max(text_rows, cell.row + 1);
    return std::max(view.used_rows, text_rows);
}

float DataTable::column_autofit_width(uint64_t col, uint64_t limit, render::TextMetrics& metrics,
                                      const std::string& font_family, render::FontIdCache& cache) const {
    const std::string base_family = font_family.empty() ? std::string(render::kDefaultUiFamily) : font_family;
    // The widest text with the room it needs beside it.
    float need = kAutofitPadding;
    if (col < view.column_names.size() && data.dataset && !view.column_names[col].empty()) {
        const ui::Font header{base_family, 400, false};
        need = std::max(0.0f, render::measure_text_width(view.column_names[col], cache.id(header, metrics), metrics,
                                                         kAutofitFontSize)) +
               kAutofitPadding;
    }
    // A number or date the grid aligns right keeps the grid's margin free
    // beside it; with only the padding it would show from its start or, under
    // General, with a decimal less than it has. One pixel more takes up what
    // the shaped line the grid measures may add to these advances.
    const float number_room =
        std::max(kAutofitPadding, data.dataset ? render::kDataSetNumberMargin : render::kSheetNumberMargin) + 1;
    uint64_t first = 0, end;
    if (is_data_view()) {
        first = data.dataset->first_window_row;
        end = first + std::min<uint64_t>(data.dataset->rows.size(), kWindowScanRows);
    } else {
        end = std::min(limit, kSheetScanRows);
    }
    const sheetcore::StyleSheet* sheet = format.style_sheet.get();
    const sheetcore::MergeMap& merges = *format.merges;
    uint64_t empty_run = 0;
    for (uint64_t r = first; r < end; ++r) {
        // A text merged over several columns is shown across them all: it
        // asks nothing of this column's width (a title over A1:F1 would
        // have widened A to the whole title).
        if (!merges.empty())
            if (const auto m = merges.merge_at(r, col); m && m->col_span > 1) continue;
        const sheetcore::SharedText code = render::resolve_cell_number_format(r, col, format);
        const std::string_view code_text = code ? std::string_view(*code) : std::string_view("General");
        std::string shown = cell_input_text(r, col);
        if (!shown.empty() && shown.front() == '=') {
            if (auto v = content.cell_values->find(Cell{r, col}); v != content.cell_values->end()) {
                // As the grid formats it: a number in full under a code of its own.
                shown = render::value_text_for_code(v->second, content.formula_result_strings->texts(), code_text);
                if (is_sparkline_payload(shown)) shown.clear();
            }
        }
        if (shown.empty()) {
            if (++empty_run >= kEmptyRunLimit) break;
            continue;
        }
        empty_run = 0;
        // The font and the shown text as the grid paints the cell.
        const sheetcore::Style* style = sheet ? sheet->style(effective_style_id(format, r, col)) : nullptr;
        const sheetcore::Font* font = style ? sheet->font(style->font) : nullptr;
        const float size = font ? font->size : kAutofitFontSize;
        const uint32_t id = cache.id(render::font_for_style(font, base_family), metrics);
        std::string painted = render::escape_line_breaks(render::format_cell_display(shown, code_text).text);
        const float w = render::measure_text_width(painted, id, metrics, size);
        const uint8_t align = style ? style->align : 0;
        // A number or a date keeps one line also where the text wraps.
        const bool right = (align == 0 || align == 3) && render::is_number_or_date_text(shown);
        const float padded = w + (right ? number_room : kAutofitPadding);
        if (std::isnan(need) || padded > need) need = padded;
        if (need >= kAutofitMax) break;
    }
    return std::min(kAutofitMax, std::max(kAutofitMin, need));
}

void DataTable::autofit_col_widths(render::TextMetrics& metrics, const std::string& font_family) {
    if (!view.cursor) return;
    const uint64_t a = view.cursor->col;
    const uint64_t b = view.selection_anchor ? view.selection_anchor->col : a;
    const uint64_t first = std::min(a, b), last = std::max(a, b);
    const uint64_t limit = autofit_row_limit();
    render::FontIdCache cache;
    HistoryEntry entry;
    entry.kind = HistoryKind::ColWidths;
    for (uint64_t c = first; c <= last; ++c) {
        entry.columns.push_back(c);
        entry.widths_before.push_back(c < view.col_widths.size() ? view.col_widths[c] : kDefaultColWidth);
        entry.widths_after.push_back(column_autofit_width(c, limit, metrics, font_family, cache));
    }
    if (view.col_widths.size() <= last) view.col_widths.resize(last + 1, kDefaultColWidth);
    for (size_t i = 0; i < entry.columns.size(); ++i) view.col_widths[entry.columns[i]] = entry.widths_after[i];
    record(std::move(entry));
    edit.meta_changed = true;
    edit.modified = true;
    host_->notify();
}

void DataTable::set_row_heights(const std::vector<uint64_t>& rows, float height) {
    HistoryEntry entry;
    entry.kind = HistoryKind::RowHeights;
    for (uint64_t r : rows) {
        if (auto it = view.row_heights.find(r); it != view.row_heights.end()) entry.heights_before[r] = it->second;
        entry.heights_after[r] = height;
        view.row_heights[r] = height;
    }
    entry.indexes = rows;
    rebuild_row_offsets();
    record(std::move(entry));
    edit.meta_changed = true;
    edit.modified = true;
    host_->notify();
}

void DataTable::set_col_widths(const std::vector<uint64_t>& cols, float width) {
    const uint64_t last = cols.empty() ? 0 : *std::max_element(cols.begin(), cols.end());
    if (view.col_widths.size() <= last) view.col_widths.resize(last + 1, kDefaultColWidth);
    HistoryEntry entry;
    entry.kind = HistoryKind::ColWidths;
    entry.columns = cols;
    for (uint64_t c : cols) {
        entry.widths_before.push_back(view.col_widths[c]);
        view.col_widths[c] = width;
    }
    entry.widths_after.assign(cols.size(), width);
    record(std::move(entry));
    edit.meta_changed = true;
    edit.modified = true;
    host_->notify();
}

}  // namespace datatable
