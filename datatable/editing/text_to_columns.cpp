#include "datatable/editing/text_to_columns.h"

#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cell_texts.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <limits>

namespace datatable {

std::vector<std::string> split_column(const std::string& text, const SplitOptions& options) {
    const std::string& delim = options.delimiter;
    if (delim.empty()) return {text};
    std::vector<std::string> parts;
    std::string part;
    auto end_part = [&] {
        parts.emplace_back(options.trim ? std::string(sheetcore::trim(part)) : std::move(part));
        part.clear();
    };
    auto delimiter_at = [&](size_t i) { return text.compare(i, delim.size(), delim) == 0; };
    bool in_quotes = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (options.quotes && c == '"') {
            if (in_quotes) {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    part += '"';
                    i += 2;
                    continue;
                }
                in_quotes = false;
                ++i;
            } else if (part.empty()) {
                in_quotes = true;
                ++i;
            } else if (delimiter_at(i)) {
                end_part();
                i += delim.size();
            } else {
                part += c;
                ++i;
            }
            continue;
        }
        if (!in_quotes && delimiter_at(i)) {
            end_part();
            i += delim.size();
            continue;
        }
        // A whole UTF-8 character, so a delimiter is never matched inside one.
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        part.append(text, i, len);
        i += len;
    }
    end_part();
    if (options.collapse) {
        std::erase_if(parts, [](const std::string& p) { return p.empty(); });
        if (parts.empty()) parts.emplace_back();
    }
    return parts;
}

std::string split_source_text(const DataTable& sheet, uint64_t row, uint64_t col) {
    // A cell's own text wins, also an empty one: a cleared record of a data
    // set held in memory keeps an empty text over it, and its old value is
    // no text of the sheet any more.
    if (auto it = sheet.content.cell_texts->find(Cell{row, col}); it != sheet.content.cell_texts->end()) return it->second;
    return sheet.raw_cell_text(row, col);
}

ColumnSplitOutcome split_column_into_cells(DataTable& sheet, const ColumnSplit& split) {
    ColumnSplitOutcome out;
    // Past the used rows no cell holds a text.
    const uint64_t extent = sheet.row_extent();
    const uint64_t end = std::min(split.last_row + 1, extent);
    std::vector<std::pair<uint64_t, std::vector<std::string>>> rows;
    for (uint64_t r = split.first_row; r < end; ++r) {
        std::string text = split_source_text(sheet, r, split.column);
        if (text.empty()) continue;
        // A formula is not data to split: its pieces would be broken
        // formulas in place of the user's one. It stays as it is.
        if (text.size() >= 2 && text.front() == '=') continue;
        std::vector<std::string> parts = split_column(text, split.options);
        out.columns = std::max(out.columns, parts.size());
        rows.emplace_back(r, std::move(parts));
    }
    if (out.columns <= 1) return out;

    const uint64_t first_col = split.overwrite_source ? split.column : split.column + 1;
    const Dataset* dataset = sheet.data.dataset.get();
    const CellTextMap& texts = *sheet.content.cell_texts;
    std::vector<CellWrite> batch;
    std::vector<CellUndoRecord> records;
    for (auto& [r, parts] : rows) {
        for (size_t i = 0; i < parts.size(); ++i) {
            const Cell cell{r, first_col + i};
            // The cell store's columns are 32-bit.
            if (cell.col > std::numeric_limits<uint32_t>::max()) break;
            std::string text = normalize_typed_text(dataset, cell.col, std::move(parts[i]));
            std::optional<std::string> previous;
            if (auto it = texts.find(cell); it != texts.end()) previous = it->second;
            records.push_back(CellUndoRecord{cell.row, cell.col, std::move(previous), text});
            batch.push_back(CellWrite{cell, std::move(text)});
            out.written.push_back(cell);
        }
    }
    if (batch.empty()) return out;
    if (!sheet.format.merges->empty()) {
        for (const CellWrite& w : batch) {
            const auto m = sheet.format.merges->merge_at(w.cell.row, w.cell.col);
            if (m && (m->row != w.cell.row || m->col != w.cell.col)) {
                out.into_merged_cells = true;
                out.written.clear();
                return out;
            }
        }
    }
    sheet.write_texts(batch, true);
    if (!editing_state(sheet).validation.rules->empty()) {
        for (const CellWrite& w : batch) {
            if (w.text->empty() || (w.text->size() > 1 && w.text->front() == '=')) continue;
            if (validate_cell_input(sheet, w.cell.row, w.cell.col, *w.text)) flag_cell(sheet, w.cell);
            else if (editing_state(sheet).validation.flagged->count(w.cell)) unflag_cell(sheet, w.cell);
        }
    }
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells = std::move(records);
    sheet.record(std::move(entry));
    return out;
}

}  // namespace datatable
