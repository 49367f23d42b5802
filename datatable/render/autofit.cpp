// Column widths from the grid: the resize handle's press (a resize, or an
// auto-fit on a double press), the width that fits a column's texts, and
// setting widths with an undo step.
#include "datatable/data_table.h"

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
// text reaches the widest width less the padding.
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
    pointer.col_resize_drag = ColResizeDrag{col, x};
    host_->notify();
}

float DataTable::autofit_width_of(uint64_t col, ui::TextSystem& text, const std::string& font_family) const {
    const ui::Font font{font_family.empty() ? std::string(".SystemUIFont") : font_family, 400, false};
    double widest = 0;
    if (col < view.column_names.size() && data.dataset && !view.column_names[col].empty())
        widest = std::max(0.0f, text.line_width(view.column_names[col], font, kAutofitFontSize));
    uint64_t first = 0, end;
    if (is_data_view()) {
        first = data.dataset->first_window_row;
        end = first + std::min<uint64_t>(data.dataset->rows.size(), kWindowScanRows);
    } else {
        uint64_t rows = view.used_rows;
        if (!data.dataset) {
            // One past the last row holding a text.
            uint64_t text_rows = content.text_rows_extent.value_or(0);
            if (!content.text_rows_extent)
                for (const auto& [cell, t] : *content.cell_texts) text_rows = std::max(text_rows, cell.row + 1);
            rows = std::max(rows, text_rows);
        }
        end = std::min(rows, kSheetScanRows);
    }
    uint64_t empty_run = 0;
    for (uint64_t r = first; r < end; ++r) {
        std::string shown = cell_input_text(r, col);
        if (!shown.empty() && shown.front() == '=') {
            if (auto v = content.cell_values->find(Cell{r, col}); v != content.cell_values->end())
                shown = v->second.display(*content.formula_result_strings);
            if (is_sparkline_payload(shown)) shown.clear();
        }
        if (shown.empty()) {
            if (++empty_run >= kEmptyRunLimit) break;
            continue;
        }
        empty_run = 0;
        const double w = text.line_width(shown, font, kAutofitFontSize);
        if (std::isnan(widest) || w > widest) widest = w;
        if (widest >= kAutofitMax - kAutofitPadding) break;
    }
    return std::min(kAutofitMax, std::max(kAutofitMin, static_cast<float>(widest) + kAutofitPadding));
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
