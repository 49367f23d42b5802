// Remove Duplicates (every row repeating an earlier one goes, the first
// occurrence stays, as one DeleteRows step) and converting a column's texts
// to the canonical form of a date, time or timestamp type.
#include "datatable/data_table.h"
#include "datatable/dataset/kind_inference.h"
#include "datatable/selection/selection.h"
#include "sheetcore/dates.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace datatable {

namespace {

// The text a cell compares by: its editor text, but for a formula what it
// shows. A column computed row by row holds another formula text on every
// row (=B1*2, =B2*2), so its texts would never repeat.
std::string compared_text(const DataTable& t, uint64_t row, uint64_t col) {
    std::string text = t.cell_input_text(row, col);
    if (text.size() < 2 || text.front() != '=') return text;
    const CellValueMap& values = *t.content.cell_values;
    if (auto v = values.find(Cell{row, col}); v != values.end()) return v->second.display(*t.content.formula_result_strings);
    return text;
}

// The key of a row over columns [c0, c1]: each compared text with its
// length in front, so no two different lists of texts share a key. Whether
// any of the texts is not empty.
bool row_key(const DataTable& t, uint64_t row, uint64_t c0, uint64_t c1, std::string& key) {
    key.clear();
    bool filled = false;
    for (uint64_t c = c0; c <= c1; ++c) {
        const std::string text = compared_text(t, row, c);
        const auto n = static_cast<uint32_t>(text.size());
        char len[sizeof n];
        std::memcpy(len, &n, sizeof n);
        key.append(len, sizeof n);
        key += text;
        filled = filled || n > 0;
    }
    return filled;
}

}  // namespace

uint64_t DataTable::remove_duplicates_over(uint64_t first_row, uint64_t last_row, uint64_t c0, uint64_t c1) {
    std::vector<uint64_t> duplicates;
    std::unordered_set<std::string> seen;
    seen.reserve(static_cast<size_t>(std::min<uint64_t>(last_row - first_row + 1, 1u << 24)));
    std::string key;
    // The empty rows below the last one holding a text are no rows of the
    // data (a cleared block, a selection reaching past the data): they are
    // neither counted nor deleted. Empty rows between data rows are.
    std::optional<uint64_t> last_filled;
    for (uint64_t r = first_row; r <= last_row; ++r) {
        if (row_key(*this, r, c0, c1, key)) last_filled = r;
        if (!seen.insert(key).second) duplicates.push_back(r);
    }
    std::erase_if(duplicates, [&](uint64_t r) { return !last_filled || r > *last_filled; });
    if (!duplicates.empty()) (void)delete_rows_with_history(duplicates);
    host_->notify();
    return duplicates.size();
}

std::optional<uint64_t> DataTable::remove_duplicate_rows() {
    // A file-backed data set is refused before the read-only test, so a
    // Data View gets one card, the one that says to load it into memory; a
    // view-only sheet keeps its rows.
    if (data.dataset && data.dataset->lazy_source) return std::nullopt;
    if (refuse_read_only()) return std::nullopt;
    const uint64_t rows = row_extent(), cols = col_extent();
    if (rows == 0 || cols == 0 || view.frozen_rows >= rows) {
        host_->notify();
        return 0;
    }
    return remove_duplicates_over(view.frozen_rows, rows - 1, 0, cols - 1);
}

std::optional<uint64_t> DataTable::remove_duplicate_rows_in_selection() {
    if (data.dataset && data.dataset->lazy_source) return std::nullopt;
    if (refuse_read_only()) return std::nullopt;
    const auto rect = grown_selection_rect(view, *format.merges);
    if (!rect) return 0;
    const uint64_t first = std::max(rect->row0, view.frozen_rows);
    if (rect->row1 < first) {
        host_->notify();
        return 0;
    }
    return remove_duplicates_over(first, rect->row1, rect->col0, rect->col1);
}

void DataTable::remove_duplicates_command() {
    const auto rect = grown_selection_rect(view, *format.merges);
    const bool selection = rect && (rect->row0 != rect->row1 || rect->col0 != rect->col1);
    const std::optional<uint64_t> removed = selection ? remove_duplicate_rows_in_selection() : remove_duplicate_rows();
    sheet_request::Notify note;
    if (!removed) {
        if (edit.view_only) return;  // the read-only notice says it
        note = {"Remove Duplicates is not supported on file-backed datasets; load into memory first.", true};
    } else if (*removed == 0) {
        note = {"No duplicate rows found.", false};
    } else {
        note = {"Removed " + std::to_string(*removed) + " duplicate row(s) (kept first occurrence).", false};
    }
    host_->request(SheetRequest{std::move(note)});
}

void DataTable::convert_column_type(uint64_t col, sheetcore::ColumnKind kind) {
    if (refuse_read_only()) return;
    if (!data.dataset) return;
    if (col >= data.dataset->column_names.size() && col >= data.dataset->column_kinds.size()) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    if (kind.code() > 3) {
        const uint64_t rows = row_extent();
        // Slash dates are read in the order the column writes them: its
        // 05/06/2024 beside a 31/01/2024 is the 5th of June.
        SlashDateOrder order = SlashDateOrder::Unknown;
        if (kind == sheetcore::ColumnKind::Date) {
            std::vector<std::string> texts;
            for (uint64_t r = 1; r < rows; ++r) texts.push_back(cell_input_text(r, col));
            order = slash_date_order(std::vector<std::string_view>(texts.begin(), texts.end()));
        }
        // Row 0 of a data set's sheet is its header row: a column name that
        // reads as the type (a year, 12:30) stays the name.
        for (uint64_t r = 1; r < rows; ++r) {
            const std::string old = cell_input_text(r, col);
            if (old.empty() || old.front() == '=') continue;
            auto parsed = parse_typed_value_in_order(old, kind, order);
            if (!parsed) continue;
            const sheetcore::Value& v = *parsed;
            std::string now;
            if (v.is_date()) now = sheetcore::format_date(v.date_days());
            else if (v.is_time()) now = sheetcore::format_time_of_day(v.time_ms());
            else if (v.is_timestamp()) now = sheetcore::format_timestamp(v.timestamp_seconds());
            else if (v.is_duration()) now = sheetcore::format_duration(v.duration_seconds());
            else continue;
            // A day outside the calendar keeps its text.
            if (now == "#NUM!" || now == old) continue;
            CellUndoRecord record{r, col, std::nullopt, now};
            if (auto it = content.cell_texts->find(Cell{r, col}); it != content.cell_texts->end()) record.previous = it->second;
            set_cell_text(r, col, now);
            entry.cells.push_back(std::move(record));
        }
    }
    auto typed = std::make_shared<Dataset>(*data.dataset);
    if (typed->column_kinds.size() <= col) typed->column_kinds.resize(col + 1, sheetcore::ColumnKind{});
    typed->column_kinds[col] = kind;
    entry.dataset_sides = {data.dataset, typed};
    data.dataset = std::move(typed);
    if (!entry.cells.empty()) {
        std::vector<Cell> changed;
        for (const CellUndoRecord& r : entry.cells) changed.push_back(Cell{r.row, r.col});
        record(std::move(entry));
        recalc_after_change(changed, false);
        edit.modified = true;
    }
    host_->notify();
}

}  // namespace datatable
