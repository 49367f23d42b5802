// The autofilter's lookups and the value list of a column's popup.
#include "datatable/model/autofilter.h"

#include "datatable/data_table.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace datatable {

// Decides which rows an autofilter leaves standing and which header cells carry its buttons.
// filter_text turns a cell into the text it is filtered by, RowFilter::keeps looks that text up in
// the allowed set of each filtered column, and filter_rows applies the test to a candidate list,
// serially or on TBB workers, preserving its order.
bool SheetAutoFilter::is_button_cell(uint64_t row, uint64_t col) const {
    if (!filter_enabled || header_row != row) return false;
    return std::find(filter_cols->begin(), filter_cols->end(), col) != filter_cols->end();
}

bool SheetAutoFilter::column_active(uint64_t col) const {
    const auto it = columns->find(col);
    return it != columns->end() && it->second.active();
}

bool filter_allows(const ColumnFilter& filter, std::string_view text) {
    if (!filter.chosen) return true;
    return filter.chosen->count(std::string(text)) > 0;
}

std::string filter_text(const SheetTextReader& cells, uint64_t row, uint64_t col) {
    const Cell cell{row, col};
    if (auto v = cells.cell_values->find(cell); v != cells.cell_values->end())
        return v->second.display(*cells.formula_result_strings);
    if (auto t = cells.cell_texts->find(cell); t != cells.cell_texts->end()) {
        const std::string& text = t->second;
        // A lone "=" counts as plain text; "=A1" without a value yields empty text, so it passes
        // only where the empty text is allowed.
        return text.size() > 1 && text.front() == '=' ? std::string() : text;
    }
    return dataset_cell_text(cells.dataset.get(), row, col);
}

bool RowFilter::tests(uint64_t row) const {
    // With header row 4 and end row 10, rows 5 to 10 are tested; keeps lets the others through.
    if (!header_row || row <= *header_row) return false;
    return !data_end_row || row <= *data_end_row;
}

bool RowFilter::keeps(uint64_t row) const {
    if (!tests(row)) return true;
    // Columns combine as AND, so the first refusal settles the row.
    for (const Column& c : columns)
        if (!c.allowed.count(filter_text(cells, row, c.col))) return false;
    return true;
}

std::vector<uint64_t> filter_rows(const RowFilter& filter, std::vector<uint64_t> candidates, bool parallel) {
    if (!parallel) {
        auto kept = std::remove_if(candidates.begin(), candidates.end(), [&](uint64_t r) { return !filter.keeps(r); });
        candidates.erase(kept, candidates.end());
        return candidates;
    }
    // Bytes, not vector<bool>, whose packed bits would make workers race on neighbouring rows.
    std::vector<uint8_t> keep(candidates.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, candidates.size(), 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t i = span.begin(); i < span.end(); ++i) keep[i] = filter.keeps(candidates[i]) ? 1 : 0;
    });
    size_t out = 0;
    // `out` never passes `i`, so compacting in place overwrites no unread candidate: {5,6,7} with
    // flags {1,0,1} becomes {5,7}.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (keep[i]) candidates[out++] = candidates[i];
    candidates.resize(out);
    return candidates;
}

std::string DataTable::filter_cell_text(uint64_t row, uint64_t col) const { return filter_text(text_reader(), row, col); }


}  // namespace datatable
