#include "datatable/editing/text_to_columns.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/history/block_anchors.h"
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

DataTable::BlocksUnderWrites DataTable::leave_blocks_under(const std::vector<std::pair<Cell, bool>>& written) {
    BlocksUnderWrites out;
    if (spill.formula_cache.empty() && spill.spill_cells_by_anchor.empty()) return out;
    ensure_spill_index();
    CellSet pushed;
    for (const auto& [cell, with_text] : written) {
        keep_random_draw(*this, cell, out.draws);
        if (auto owner = spill.spill_anchors->find(cell); owner != spill.spill_anchors->end()) {
            const Cell anchor = owner->second;
            if (with_text) detach_spilled_cell(cell);
            out.landed.emplace(cell, anchor);
            if (pushed.insert(anchor).second) out.pushed_aside.push_back(anchor);
            continue;
        }
        if (!spill.formula_cache.count(cell) && !spill.spill_cells_by_anchor.count(cell)) continue;
        const std::vector<Cell> block = spill_block_cells(cell.row, cell.col);
        out.ended.push_back(cell);
        clear_spilled_cells(cell.row, cell.col);
        spill.formula_cache.erase(cell);
        if (content.cell_values->count(cell)) values_mut().erase(cell);
        for (std::size_t i = 1; i < block.size(); ++i) dependent_solver_cells(block[i]);
    }
    return out;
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
    // The parts are typed texts: one on an array formula's block ends or
    // leaves it as typing there does, and the step keeps the blocks, so
    // that Undo draws them again instead of writing their spilled values
    // back as texts that refuse the block with "#SPILL!".
    std::vector<std::pair<Cell, bool>> written;
    written.reserve(batch.size());
    for (const CellWrite& w : batch) written.emplace_back(w.cell, w.text && !w.text->empty());
    DataTable::BlocksUnderWrites blocks = sheet.leave_blocks_under(written);
    // A block that ended took its spilled texts with it: they are no
    // cell's own text to put back.
    if (!blocks.ended.empty())
        for (CellUndoRecord& r : records) {
            auto it = sheet.content.cell_texts->find(Cell{r.row, r.col});
            r.previous = it == sheet.content.cell_texts->end() ? std::nullopt : std::optional<std::string>(it->second);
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
    entry.spill_cells = std::move(blocks.landed);
    entry.random_draws = std::move(blocks.draws);
    sheet.record(std::move(entry));
    // A block a part landed in is drawn again around it, as after typing,
    // within the same command.
    std::vector<CellWrite> redraw;
    for (const Cell& anchor : blocks.pushed_aside) {
        auto text = sheet.content.cell_texts->find(anchor);
        if (text != sheet.content.cell_texts->end() && commits_as_block(text->second))
            redraw.push_back(CellWrite{anchor, text->second});
    }
    if (!redraw.empty()) {
        const size_t depth = sheet.history.undo_stack.size();
        commit_texts_as_typed(sheet, redraw);
        for (size_t i = depth; i < sheet.history.undo_stack.size(); ++i) sheet.history.undo_stack[i].joined = true;
    }
    return out;
}

}  // namespace datatable
