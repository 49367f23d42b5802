// The autofilter's lookups and the value list of a column's popup.
#include "datatable/model/autofilter.h"

#include "datatable/data_table.h"
#include "datatable/model/filter_block.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace datatable {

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
        return text.size() > 1 && text.front() == '=' ? std::string() : text;
    }
    return dataset_cell_text(cells.dataset.get(), row, col);
}

bool RowFilter::tests(uint64_t row) const {
    if (!header_row || row <= *header_row) return false;
    return !data_end_row || row <= *data_end_row;
}

bool RowFilter::keeps(uint64_t row) const {
    if (!tests(row)) return true;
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
    std::vector<uint8_t> keep(candidates.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, candidates.size(), 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t i = span.begin(); i < span.end(); ++i) keep[i] = filter.keeps(candidates[i]) ? 1 : 0;
    });
    size_t out = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (keep[i]) candidates[out++] = candidates[i];
    candidates.resize(out);
    return candidates;
}

std::string DataTable::filter_cell_text(uint64_t row, uint64_t col) const { return filter_text(text_reader(), row, col); }

std::optional<GrownFilterBlock> grown_filter_block(const DataTable& t) {
    const SheetAutoFilter& f = t.filter;
    if (!f.filter_enabled || !f.header_row || !f.data_end_row || t.data.dataset) return std::nullopt;
    // Past the texts every row is empty: the walk ends there at the latest.
    const uint64_t limit = t.text_row_end();
    const uint64_t end = *f.data_end_row;
    uint64_t last = end;
    const std::vector<uint64_t>& cols = *f.filter_cols;
    while (last + 1 < limit &&
           std::any_of(cols.begin(), cols.end(), [&](uint64_t c) { return !t.cell_input_text(last + 1, c).empty(); }))
        ++last;
    if (last == end) return std::nullopt;
    GrownFilterBlock block;
    block.data_end_row = last;
    // A value the block did not hold yet was never unticked: it is let
    // through, or the row just typed would vanish at the next change.
    const SheetTextReader cells = t.text_reader();
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*f.columns);
    for (auto& [col, column] : *columns) {
        if (!column.chosen) continue;
        std::unordered_set<std::string> held;
        for (uint64_t r = *f.header_row + 1; r <= end; ++r) held.insert(filter_text(cells, r, col));
        for (uint64_t r = end + 1; r <= last; ++r) {
            std::string text = filter_text(cells, r, col);
            if (!held.count(text)) column.chosen->insert(std::move(text));
        }
    }
    block.columns = std::move(columns);
    return block;
}

void install_filter_block(DataTable& t, const GrownFilterBlock& block) {
    t.filter.data_end_row = block.data_end_row;
    t.filter.columns = block.columns;
}


}  // namespace datatable
