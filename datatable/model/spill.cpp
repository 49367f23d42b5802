// Spills: writing text and value spills with their conflict check and undo
// entries, removing them, and keeping the spilled-cell maps exact.
#include "datatable/model/spill.h"

#include "datatable/data_table.h"
#include "datatable/model/chunk_writes.h"
#include "formula-vm/vm.h"
#include "formula/references.h"
#include "sheetcore/decimal_text.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace datatable {

namespace {

// Spilled cells from which a block's writes run side by side.
constexpr uint64_t spill_kParallelCells = 16384;

// Whether a weak handle names exactly this instance (never a freed one that
// happened to share its address).
bool names_instance(const std::weak_ptr<const AnchorMap>& weak, const std::shared_ptr<const AnchorMap>& shared) {
    return !weak.expired() && !weak.owner_before(shared) && !shared.owner_before(weak);
}

}  // namespace

std::string spilled_text_of(std::string text) {
    if (text.empty()) return text;
    bool keeps = text.front() != '\'' && text.front() != '=';
    if (keeps) {
        const sheetcore::Value typed = vm::parse_input(text);
        keeps = typed.is_text() && vm::text_of(typed.text_id()) == text;
    }
    if (!keeps) text.insert(0, 1, '\'');
    return text;
}

std::optional<std::string_view> quoted_spill_text(std::string_view cell_text) {
    if (cell_text.empty() || cell_text.front() != '\'') return std::nullopt;
    return cell_text.substr(1);
}

// --- the spilled-cell maps -------------------------------------------------

AnchorMap& DataTable::spill_anchors_mut() {
    // The reverse index follows the map into its copy: the contents are the
    // same, only the instance changes.
    bool indexed = names_instance(spill.spill_cells_by_anchor_source, spill.spill_anchors);
    AnchorMap& map = make_exclusive(spill.spill_anchors);
    if (indexed) spill.spill_cells_by_anchor_source = spill.spill_anchors;
    return map;
}

void DataTable::ensure_spill_index() {
    if (names_instance(spill.spill_cells_by_anchor_source, spill.spill_anchors)) return;
    // spill_anchors was replaced from outside (a restore, a new data set):
    // build the index from it. Emptying keeps the buckets.
    spill.spill_cells_by_anchor.clear();
    for (const auto& [cell, anchor] : *spill.spill_anchors) spill.spill_cells_by_anchor[anchor].insert(cell);
    spill.spill_cells_by_anchor_source = spill.spill_anchors;
}

namespace {

// A cell changing hands leaves its previous anchor's list, and that anchor,
// whose block is no longer whole, evaluates again.
void leave_anchor(DataTable& sheet, Cell cell, Cell previous) {
    auto list = sheet.spill.spill_cells_by_anchor.find(previous);
    if (list != sheet.spill.spill_cells_by_anchor.end()) {
        list->second.erase(cell);
        if (list->second.empty()) sheet.spill.spill_cells_by_anchor.erase(list);
    }
    sheet.recalc.pending_recalc.insert(previous);
}

}  // namespace

void DataTable::assign_spill_cell(Cell cell, Cell anchor) {
    ensure_spill_index();
    AnchorMap& map = spill_anchors_mut();
    auto [it, inserted] = map.try_emplace(cell, anchor);
    if (!inserted && !(it->second == anchor)) {
        leave_anchor(*this, cell, it->second);
        it->second = anchor;
    }
    spill.spill_cells_by_anchor[anchor].insert(cell);
}

void DataTable::detach_spilled_cell(Cell cell) {
    ensure_spill_index();
    auto found = spill.spill_anchors->find(cell);
    if (found == spill.spill_anchors->end()) return;
    Cell anchor = found->second;
    // The key set loses the one cell; rebuilding it for each cell would make
    // undoing a large block quadratic.
    const bool keys_exact = spill.spill_keys->size() == spill.spill_anchors->size();
    spill_anchors_mut().erase(cell);
    auto list = spill.spill_cells_by_anchor.find(anchor);
    if (list != spill.spill_cells_by_anchor.end()) {
        list->second.erase(cell);
        if (list->second.empty()) spill.spill_cells_by_anchor.erase(list);
    }
    if (content.cell_values->count(cell)) values_mut().erase(cell);
    recalc.pending_recalc.insert(anchor);
    ++content.change_counter;
    if (keys_exact) make_exclusive(spill.spill_keys).erase(cell);
    else rebuild_spill_keys();
}

void DataTable::detach_spilled_block(Cell anchor, uint64_t rows, uint64_t cols) {
    if (rows * cols <= 1) return;
    ensure_spill_index();
    const bool keys_exact = spill.spill_keys->size() == spill.spill_anchors->size();
    CellSet* keys = keys_exact ? &make_exclusive(spill.spill_keys) : nullptr;
    AnchorMap& anchors = spill_anchors_mut();
    std::vector<Cell> valued;
    uint64_t detached = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < cols; ++c) {
            if (r == 0 && c == 0) continue;
            const Cell cell{anchor.row + r, anchor.col + c};
            auto found = anchors.find(cell);
            if (found == anchors.end()) continue;
            // A cell another block holds now leaves that block as one.
            if (!(found->second == anchor)) {
                detach_spilled_cell(cell);
                continue;
            }
            anchors.erase(found);
            if (keys) keys->erase(cell);
            if (content.cell_values->count(cell)) valued.push_back(cell);
            ++detached;
        }
    }
    if (detached == 0) return;
    // The anchor's list: dropped when the rectangle held all of it, else
    // rid of the cells that left.
    if (auto list = spill.spill_cells_by_anchor.find(anchor); list != spill.spill_cells_by_anchor.end()) {
        if (list->second.size() <= detached) {
            spill.spill_cells_by_anchor.erase(list);
        } else {
            for (uint64_t r = 0; r < rows; ++r)
                for (uint64_t c = 0; c < cols; ++c)
                    if (r != 0 || c != 0) {
                        const Cell cell{anchor.row + r, anchor.col + c};
                        if (!anchors.count(cell)) list->second.erase(cell);
                    }
            if (list->second.empty()) spill.spill_cells_by_anchor.erase(list);
        }
    }
    if (!valued.empty()) {
        CellValueMap& values = values_mut();
        for (const Cell& cell : valued) values.erase(cell);
    }
    recalc.pending_recalc.insert(anchor);
    content.change_counter += detached;
    if (!keys_exact) rebuild_spill_keys();
}

void DataTable::rebuild_spill_keys() {
    auto keys = std::make_shared<CellSet>();
    keys->reserve(spill.spill_anchors->size());
    for (const auto& [cell, anchor] : *spill.spill_anchors) keys->insert(cell);
    spill.spill_keys = std::move(keys);
}

// --- writers -------------------------------------------------------------

bool DataTable::cell_store_holds(Cell cell, std::string_view text) const {
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    if (!content.cell_store || cell.row > kLimit || cell.col > kLimit) return false;
    return content.cell_store->text_at(static_cast<uint32_t>(cell.row), cell.col) == text;
}

std::optional<std::string> DataTable::spill_conflict(Cell anchor, uint64_t nrows, uint64_t ncols) const {
    // A cell the block may not take: another block's, or one holding a text.
    const auto taken = [&](uint64_t r, uint64_t c) {
        if (r == 0 && c == 0) return false;
        const Cell cell{anchor.row + r, anchor.col + c};
        auto owner = spill.spill_anchors->find(cell);
        if (owner != spill.spill_anchors->end()) return !(owner->second == anchor);
        auto text = content.cell_texts->find(cell);
        return text != content.cell_texts->end() && !text->second.empty();
    };
    // A large block's rows are looked at side by side, each part stopping
    // once any part has found a taken cell.
    std::atomic<bool> blocked{false};
    const auto look = [&](uint64_t first, uint64_t last) {
        for (uint64_t r = first; r < last && !blocked.load(std::memory_order_relaxed); ++r) {
            for (uint64_t c = 0; c < ncols; ++c) {
                if (taken(r, c)) {
                    blocked.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        }
    };
    if (nrows * ncols < spill_kParallelCells * 4) {
        look(0, nrows);
    } else {
        tbb::parallel_for(tbb::blocked_range<uint64_t>(0, nrows, 1024),
                          [&](const tbb::blocked_range<uint64_t>& rows) { look(rows.begin(), rows.end()); });
    }
    if (blocked.load()) return std::string(kSpillBlocked);
    return std::nullopt;
}

std::optional<std::string> DataTable::apply_spill(uint64_t row, uint64_t col, std::string formula, TextGrid grid,
                                                  bool force) {
    const uint64_t nrows = grid.size();
    uint64_t ncols = 0;
    for (const auto& r : grid) ncols = std::max<uint64_t>(ncols, r.size());
    if (nrows == 0 || ncols == 0) return std::string(kSpillNothing);
    const Cell anchor{row, col};
    if (!force) {
        if (auto blocked = spill_conflict(anchor, nrows, ncols)) {
            note_blocked_anchor(anchor, nrows, ncols, formula);
            return blocked;
        }
    }
    spill.blocked_anchors.erase(anchor);

    // An anchor typed over another block's spilled cell takes the cell from
    // that block, whose next draw finds its area occupied.
    if (auto owner = spill.spill_anchors->find(anchor); owner != spill.spill_anchors->end() && !(owner->second == anchor))
        detach_spilled_cell(anchor);

    // The block drawn again keeps the cells it still covers: only those it
    // no longer reaches are cleared, and each cell is written once. The key
    // set follows the cells that leave and join when it was exact before.
    const bool keys_exact = spill.spill_keys->size() == spill.spill_anchors->size();
    // What the anchor held before this draw (a formula typed again over its
    // own block included): clearing the old block erases it, and undoing the
    // step must bring it back.
    std::optional<std::string> anchor_before;
    if (auto old = content.cell_texts->find(anchor); old != content.cell_texts->end()) anchor_before = old->second;
    std::vector<Cell> removed;
    clear_spill_for_redraw(row, col, nrows, ncols, removed);

    // A spilled text beginning with "=" (a formula's text result read from
    // the range, a lambda's result) is that text and no formula of its own:
    // written after "'", as a typed literal is, it shows and reads as itself,
    // and registering the sheet's formulas again never takes it for one.
    for (uint64_t r = 0; r < nrows; ++r)
        for (uint64_t c = r == 0 ? 1 : 0; c < grid[r].size(); ++c)
            if (std::string& text = grid[r][c]; !text.empty() && text.front() == '=') text.insert(0, 1, '\'');

    std::string display = grid.front().empty() ? std::string() : grid.front().front();
    ++content.change_counter;
    ++content.render_generation;

    HistoryEntry entry;
    entry.kind = HistoryKind::SpillCells;
    entry.anchor = anchor;
    CellTextMap& texts = texts_mut();
    {
        std::optional<std::string> before = std::move(anchor_before);
        texts[anchor] = formula;
        store_text_in_cell_store(anchor, formula);
        entry.cells.reserve(nrows * ncols);
        entry.cells.push_back(CellUndoRecord{row, col, std::move(before), formula});
    }
    const uint64_t spilled = nrows * ncols - 1;
    ensure_spill_index();
    AnchorMap& anchors = spill_anchors_mut();
    CellSet* owned = nullptr;
    CellSet* keys = nullptr;
    if (keys_exact && (spilled > 0 || !removed.empty())) {
        keys = &make_exclusive(spill.spill_keys);
        for (const Cell& cell : removed) keys->erase(cell);
        // One growth for the cells that join, not a rehash every doubling.
        if (spilled > 0) keys->reserve(keys->size() + spilled);
    }
    if (spilled > 0) {
        anchors.reserve(anchors.size() + spilled);
        entry.spill_block_rows = nrows;
        entry.spill_block_cols = ncols;
        owned = &spill.spill_cells_by_anchor[anchor];
        owned->reserve(spilled);
    }
    // Which cells the block already had, and which of those already hold
    // the text this draw gives them, read before anything is written. The
    // writes below each go to a container of their own (the spilled-cell
    // map, the texts with the step's records, the cell store, this anchor's
    // list, the key set, the step's cell map), each in the block's row
    // order, so a large block writes them side by side.
    constexpr uint8_t kKept = 1;       // the block had the cell
    constexpr uint8_t kSameText = 2;   // ... and its text is this draw's, not empty
    const bool side_by_side = spilled >= spill_kParallelCells;
    const CellTextMap& texts_before = texts;
    const AnchorMap& owners_before = anchors;
    std::vector<uint8_t> state(nrows * ncols, 0);
    const auto grid_text = [&](uint64_t r, uint64_t c) -> std::string_view {
        return c < grid[r].size() ? std::string_view(grid[r][c]) : std::string_view();
    };
    // f(r, c, cell, state) for every cell of rows r0..r1 but the anchor; for
    // all rows in order (each_cell), or side by side for a large block
    // (each_row_apart).
    const auto cells_of_rows = [&](uint64_t r0, uint64_t r1, auto&& f) {
        for (uint64_t r = r0; r < r1; ++r) {
            for (uint64_t c = 0; c < ncols; ++c) {
                if (r == 0 && c == 0) continue;
                f(r, c, Cell{row + r, col + c}, state[r * ncols + c]);
            }
        }
    };
    const auto each_cell = [&](auto&& f) { cells_of_rows(0, nrows, f); };
    const auto each_row_apart = [&](auto&& f) {
        if (!side_by_side) return each_cell(f);
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<uint64_t>(0, nrows, 1024), [&](const tbb::blocked_range<uint64_t>& span) {
                cells_of_rows(span.begin(), span.end(), f);
            });
        });
    };
    each_row_apart([&](uint64_t r, uint64_t c, const Cell& cell, uint8_t) {
        auto owner = owners_before.find(cell);
        if (owner == owners_before.end() || !(owner->second == anchor)) return;
        uint8_t st = kKept;
        const std::string_view text = grid_text(r, c);
        if (!text.empty()) {
            auto old = texts_before.find(cell);
            if (old != texts_before.end() && old->second == text) st |= kSameText;
        }
        state[r * ncols + c] = st;
    });
    // Cells taken from another anchor (only with force), with that anchor.
    std::vector<std::pair<Cell, Cell>> taken;
    const auto write_owners = [&] {
        each_cell([&](uint64_t, uint64_t, const Cell& cell, uint8_t st) {
            if (st & kKept) return;
            auto [owner, fresh] = anchors.try_emplace(cell, anchor);
            if (!fresh) taken.emplace_back(cell, owner->second);
        });
    };
    // Cell (r, c)'s place among the step's records, the anchor's first.
    const size_t first_record = entry.cells.size();
    const auto record_of = [&](uint64_t r, uint64_t c) -> CellUndoRecord& {
        return entry.cells[first_record + static_cast<size_t>(r * ncols + c) - 1];
    };
    const auto write_cell_texts = [&] {
        // The step's records are made side by side; only the cells whose
        // text changes are then written into the map, in order.
        entry.cells.resize(first_record + spilled);
        each_row_apart([&](uint64_t r, uint64_t c, const Cell& cell, uint8_t) {
            record_of(r, c) = CellUndoRecord{cell.row, cell.col, std::nullopt, std::string(grid_text(r, c))};
        });
        // A cell the block already had holds its last draw, which the step
        // does not keep: undoing the step clears it. One that holds this
        // draw's text already keeps it.
        const auto write = [&](auto& map, uint64_t k) {
            const uint64_t r = k / ncols, c = k % ncols;
            CellUndoRecord& record = record_of(r, c);
            auto [slot, added] = map.try_emplace(Cell{row + r, col + c});
            if (!added && !(state[k] & kKept)) record.previous = std::move(slot->second);
            slot->second = record.text;
            return added;
        };
        std::vector<uint64_t> changing;
        each_cell([&](uint64_t r, uint64_t c, const Cell&, uint8_t st) {
            if (!(st & kSameText)) changing.push_back(r * ncols + c);
        });
        if (!side_by_side) {
            for (uint64_t k : changing) write(texts, k);
            return;
        }
        // Many changing cells are written chunk by chunk of the map side by
        // side, each chunk's cells in the block's order.
        const CellTextMap::ChunkGroups groups = texts.group_by_chunk(changing.size(), [&](size_t i) {
            return std::optional<Cell>(Cell{row + changing[i] / ncols, col + changing[i] % ncols});
        });
        write_by_chunk(texts, groups, [&](CellTextMap::Chunk& chunk, size_t i) { return write(chunk, changing[i]); });
    };
    // The cell store follows the texts; a kept cell whose text the draw
    // leaves as it was, in the map and in the store alike, needs no write.
    // Which cells those are is read side by side before any write.
    const auto write_store = [&] {
        std::vector<uint8_t> held(nrows * ncols, 0);
        each_row_apart([&](uint64_t r, uint64_t c, const Cell& cell, uint8_t st) {
            if ((st & kSameText) && cell_store_holds(cell, grid_text(r, c))) held[r * ncols + c] = 1;
        });
        // A large block inside the store's 32-bit reach is written as one:
        // its texts interned in order, then its rows filled side by side.
        constexpr uint64_t kReach = std::numeric_limits<uint32_t>::max();
        sheetcore::CellStore* store =
            side_by_side && row + nrows - 1 <= kReach && col + ncols - 1 <= kReach ? cell_store_mut(anchor) : nullptr;
        if (!store) {
            each_cell([&](uint64_t r, uint64_t c, const Cell& cell, uint8_t) {
                if (!held[r * ncols + c]) store_text_in_cell_store(cell, grid_text(r, c));
            });
            return;
        }
        std::vector<uint32_t> ids(nrows * ncols, sheetcore::CellStore::kNoText);
        each_cell([&](uint64_t r, uint64_t c, const Cell&, uint8_t) {
            if (!held[r * ncols + c]) ids[r * ncols + c] = store->intern_text(grid_text(r, c));
        });
        store->put_block_texts(static_cast<uint32_t>(row), static_cast<uint32_t>(col), static_cast<uint32_t>(nrows),
                               static_cast<uint32_t>(ncols), ids);
    };
    const auto write_owned = [&] {
        each_cell([&](uint64_t, uint64_t, const Cell& cell, uint8_t st) {
            if (!(st & kKept)) owned->insert(cell);
        });
    };
    const auto write_keys = [&] {
        if (!keys) return;
        each_cell([&](uint64_t, uint64_t, const Cell& cell, uint8_t st) {
            if (!(st & kKept)) keys->insert(cell);
        });
    };
    if (side_by_side) {
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_invoke(write_owners, write_cell_texts, write_store, write_owned, write_keys);
        });
    } else {
        write_owners();
        write_cell_texts();
        write_store();
        write_owned();
        write_keys();
    }
    // A cell taken from another anchor drops that spill's value along with
    // its text, and leaves that anchor's list.
    for (const auto& [cell, previous] : taken) {
        if (content.cell_values->count(cell)) values_mut().erase(cell);
        leave_anchor(*this, cell, previous);
        anchors.find(cell)->second = anchor;
    }
    if (!keys_exact) rebuild_spill_keys();
    cover_text_extent(row + nrows, col + ncols);

    FormulaCacheEntry cache{formula, display, "DYN_ARRAY", row + nrows, col, ncols, false};
    entry.cache_entry = cache;
    // Only an edit's own spill is a step: a redraw of a block the user
    // already committed records nothing.
    if (history.record_spills && !spill.redrawing) record(std::move(entry));

    view.used_rows = std::max(view.used_rows, row + nrows);
    view.used_cols = std::max(view.used_cols, col + ncols);
    spill.formula_cache[anchor] = std::move(cache);

    values_mut()[anchor] = cached_anchor_value(spill.formula_cache[anchor]);
    return std::nullopt;
}

std::optional<std::string> DataTable::write_array_result(uint64_t row, uint64_t col, const GridFormula& producer,
                                                         std::vector<sheetcore::Value> values, bool force) {
    const uint64_t n = values.size();
    const Cell anchor{row, col};
    if (!force) {
        if (auto blocked = spill_conflict(anchor, n, 1)) {
            note_blocked_anchor(anchor, n, 1, producer.source);
            return blocked;
        }
    }
    spill.blocked_anchors.erase(anchor);

    sheetcore::Value first = values.empty() ? sheetcore::Value::blank() : values.front();
    // The entry's text is what the anchor's readers and its refreshes read
    // back as its value: a number keeps every digit, not the twelve the
    // grid shows, so 1/3 reads back as the number it is.
    const bool exact_number = first.is_number() && std::isfinite(first.as_number());
    std::string display = exact_number ? sheetcore::plain_number_text(first.as_number())
                                       : first.display(*content.formula_result_strings);

    // As for a text block: the anchor leaves another block it was part of.
    if (auto owner = spill.spill_anchors->find(anchor); owner != spill.spill_anchors->end() && !(owner->second == anchor))
        detach_spilled_cell(anchor);

    // Read before the old block is cleared, which erases the anchor's text.
    std::optional<std::string> before;
    if (auto old = content.cell_texts->find(anchor); old != content.cell_texts->end()) before = old->second;
    // The block drawn again keeps the cells of its column it still covers
    // in the spilled-cell maps; only those it no longer reaches leave them.
    // The key set follows the cells that leave and join when it was exact.
    const bool keys_exact = spill.spill_keys->size() == spill.spill_anchors->size();
    std::vector<Cell> removed;
    clear_spill_for_redraw(row, col, n, 1, removed);
    ++content.change_counter;
    ++content.render_generation;

    CellTextMap& texts = texts_mut();
    texts[anchor] = producer.source;
    store_text_in_cell_store(anchor, producer.source);
    cover_text_extent(row + 1, col + 1);

    CellValueMap& cell_vals = values_mut();
    cell_vals[anchor] = first;
    CellSet* keys = nullptr;
    if (keys_exact && (n > 1 || !removed.empty())) {
        keys = &make_exclusive(spill.spill_keys);
        for (const Cell& cell : removed) keys->erase(cell);
    }
    if (n > 1) {
        ensure_spill_index();
        AnchorMap& anchors = spill_anchors_mut();
        anchors.reserve(anchors.size() + n - 1);
        CellSet& owned = spill.spill_cells_by_anchor[anchor];
        owned.reserve(n - 1);
        if (keys) keys->reserve(keys->size() + n - 1);
        for (uint64_t i = 1; i < n; ++i) {
            const Cell cell{row + i, col};
            cell_vals[cell] = values[i];
            // Value-spill cells carry values only: an empty text entry (the
            // only kind the check lets through) or, with force, another
            // spill's text would otherwise show in place of the value.
            if (texts.erase(cell)) clear_cell_store_text(cell);
            auto [owner, fresh] = anchors.try_emplace(cell, anchor);
            if (!fresh && !(owner->second == anchor)) {
                leave_anchor(*this, cell, owner->second);
                owner->second = anchor;
            }
            owned.insert(cell);
            if (keys) keys->insert(cell);
        }
    }
    if (!keys_exact) rebuild_spill_keys();

    FormulaCacheEntry cache{producer.source, display, producer.name, row + n, col, 1, producer.seeded, first.is_text()};
    HistoryEntry entry;
    entry.kind = HistoryKind::SpillGridCells;
    entry.anchor = anchor;
    entry.anchor_before = std::move(before);
    entry.anchor_after = producer.source;
    entry.values = std::move(values);
    entry.cache_entry = cache;
    // Only an edit's own spill is a step: a redraw of a block the user
    // already committed records nothing.
    if (history.record_spills && !spill.redrawing) {
        for (const sheetcore::Value& v : entry.values)
            if (v.is_text()) entry.value_texts.push_back(content.formula_result_strings->get(v.text_id()));
        record(std::move(entry));
    }

    view.used_rows = std::max(view.used_rows, row + n);
    spill.formula_cache[anchor] = std::move(cache);
    return std::nullopt;
}

void DataTable::write_static_block(uint64_t row, uint64_t col, uint64_t rows, uint64_t cols,
                                   const std::vector<std::string>& texts) {
    const Cell anchor{row, col};
    ++content.change_counter;
    ++content.render_generation;
    content.text_rows_extent.reset();
    content.text_cols_extent.reset();
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    CellTextMap& map = texts_mut();
    const bool report = !collab.changes_muted && collab.change_listener && collab.collab_sheet_id;
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < cols; ++c) {
            const Cell cell{row + r, col + c};
            const uint64_t i = r * cols + c;
            std::string text = i < texts.size() ? texts[i] : std::string("0");
            std::optional<std::string> before;
            if (auto old = map.find(cell); old != map.end()) before = old->second;
            map[cell] = text;
            store_text_in_cell_store(cell, text);
            if (report) collab.change_listener(*collab.collab_sheet_id, cell.row, cell.col, text);
            entry.cells.push_back(CellUndoRecord{cell.row, cell.col, std::move(before), std::move(text)});
            if (!(cell == anchor)) assign_spill_cell(cell, anchor);
        }
    }
    rebuild_spill_keys();
    record(std::move(entry));
}

// --- removal ---------------------------------------------------------------

void DataTable::clear_spill(uint64_t row, uint64_t col) {
    const Cell anchor{row, col};
    auto it = spill.formula_cache.find(anchor);
    if (it == spill.formula_cache.end()) return;
    FormulaCacheEntry entry = std::move(it->second);
    spill.formula_cache.erase(it);

    uint64_t last_row = std::max(entry.end_row == 0 ? 0 : entry.end_row - 1, row);
    uint64_t last_col = col + (entry.ncols == 0 ? 0 : entry.ncols - 1);
    mark_range_dependents(row, col, last_row, last_col);
    unregister_formula(row, col);
    clear_spilled_cells(row, col);
    ++content.change_counter;
    if (content.cell_texts->count(anchor)) {
        texts_mut().erase(anchor);
        clear_cell_store_text(anchor);
        ++content.render_generation;
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
}

void DataTable::clear_spill_for_redraw(uint64_t row, uint64_t col, uint64_t keep_rows, uint64_t keep_cols,
                                       std::vector<Cell>& removed) {
    const Cell anchor{row, col};
    auto it = spill.formula_cache.find(anchor);
    if (it == spill.formula_cache.end()) {
        clear_spilled_cells_outside(row, col, keep_rows, keep_cols, &removed);
        return;
    }
    FormulaCacheEntry entry = std::move(it->second);
    spill.formula_cache.erase(it);

    uint64_t last_row = std::max(entry.end_row == 0 ? 0 : entry.end_row - 1, row);
    uint64_t last_col = col + (entry.ncols == 0 ? 0 : entry.ncols - 1);
    mark_range_dependents(row, col, last_row, last_col);
    unregister_formula(row, col);
    clear_spilled_cells_outside(row, col, keep_rows, keep_cols, &removed);
    ++content.change_counter;
    if (content.cell_texts->count(anchor)) {
        texts_mut().erase(anchor);
        clear_cell_store_text(anchor);
        ++content.render_generation;
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
}

void DataTable::clear_spilled_cells(uint64_t row, uint64_t col) { clear_spilled_cells_outside(row, col, 0, 0, nullptr); }

void DataTable::keep_failed_block_anchor(uint64_t row, uint64_t col, std::string formula, std::string kind,
                                         bool seeded) {
    spill.formula_cache[Cell{row, col}] =
        FormulaCacheEntry{std::move(formula), stored_value_text(row, col), std::move(kind), row + 1, col, 1, seeded};
}

void DataTable::show_block_error(uint64_t row, uint64_t col, std::string formula, std::string_view error,
                                 std::string kind, bool seeded) {
    // The formulas reading the block's cells read them emptied: they are
    // queued with the job that follows the redraw, as when a block shrinks.
    if (auto old = spill.formula_cache.find(Cell{row, col}); old != spill.formula_cache.end()) {
        const FormulaCacheEntry& entry = old->second;
        const uint64_t last_row = std::max(entry.end_row == 0 ? 0 : entry.end_row - 1, row);
        const uint64_t last_col = std::max(col + (entry.ncols == 0 ? 0 : entry.ncols - 1), col);
        if (last_row > row || last_col > col) mark_range_dependents(row, col, last_row, last_col);
    }
    clear_spilled_cells(row, col);
    spill.formula_cache.erase(Cell{row, col});
    store_result_text(row, col, error);
    keep_failed_block_anchor(row, col, std::move(formula), std::move(kind), seeded);
}

void DataTable::clear_spilled_cells_outside(uint64_t row, uint64_t col, uint64_t keep_rows, uint64_t keep_cols,
                                            std::vector<Cell>* removed) {
    ensure_spill_index();
    auto list = spill.spill_cells_by_anchor.find(Cell{row, col});
    if (list == spill.spill_cells_by_anchor.end() || list->second.empty()) return;
    ++content.change_counter;

    bool texts_changed = false;
    std::vector<Cell> cells;
    CellSet& owned = list->second;
    if (keep_rows == 0 || keep_cols == 0) {
        cells.assign(owned.begin(), owned.end());
        spill.spill_cells_by_anchor.erase(list);
    } else {
        const auto kept = [&](const Cell& c) {
            return c.row >= row && c.row - row < keep_rows && c.col >= col && c.col - col < keep_cols;
        };
        for (auto it = owned.begin(); it != owned.end();) {
            if (kept(*it)) {
                ++it;
                continue;
            }
            cells.push_back(*it);
            it = owned.erase(it);
        }
        // The kept cells' texts are replaced by the writer; their values
        // are the last draw's. Values are looked for from the smaller side:
        // a text block of a million cells usually holds none.
        for (const Cell& cell : owned) {
            if (content.cell_texts->count(cell)) {
                texts_changed = true;
                break;
            }
        }
        if (content.cell_values->size() < owned.size()) {
            std::vector<Cell> stale;
            for (const auto& [cell, value] : *content.cell_values) {
                if (kept(cell) && owned.count(cell)) stale.push_back(cell);
            }
            if (!stale.empty()) {
                CellValueMap& values = values_mut();
                for (const Cell& cell : stale) values.erase(cell);
            }
        } else {
            for (const Cell& cell : owned) {
                if (content.cell_values->count(cell)) values_mut().erase(cell);
            }
        }
        if (owned.empty()) spill.spill_cells_by_anchor.erase(list);
    }

    AnchorMap* anchors = cells.empty() ? nullptr : &spill_anchors_mut();
    CellTextMap* texts = nullptr;
    for (const Cell& cell : cells) {
        if (content.cell_texts->count(cell)) {
            if (!texts) texts = &texts_mut();
            texts->erase(cell);
            clear_cell_store_text(cell);
            texts_changed = true;
        }
        anchors->erase(cell);
        if (content.cell_values->count(cell)) values_mut().erase(cell);
    }
    if (texts_changed) {
        ++content.render_generation;
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
    if (!spill.blocked_anchors.empty()) {
        for (const Cell& cell : cells) note_freed_cells(cell.row, cell.col, cell.row, cell.col);
    }
    if (removed) removed->insert(removed->end(), cells.begin(), cells.end());
    else rebuild_spill_keys();
}

// --- blocked anchors -------------------------------------------------------

void DataTable::note_blocked_anchor(Cell anchor, uint64_t nrows, uint64_t ncols, std::string_view formula) {
    spill.blocked_anchors[anchor] = BlockedArea{std::max<uint64_t>(nrows, 1), std::max<uint64_t>(ncols, 1),
                                                std::string(formula)};
}

void DataTable::note_freed_cells(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    // Nothing waits for a free area on a sheet without blocked anchors.
    if (spill.blocked_anchors.empty()) return;
    spill.freed_area.add(row0, col0, row1, col1);
}

void DataTable::redraw_unblocked_anchors() {
    if (spill.blocked_anchors.empty()) {
        spill.freed_area = FreedArea{};
        return;
    }
    // A block drawn below re-enters through its own recalculation; the
    // cells it frees are taken by the next pass here.
    if (spill.redrawing_blocked || !recalc.redraw_grid_formula) return;
    spill.redrawing_blocked = true;
    // A failed draw frees no cell of its own area, so the passes end; the
    // bound keeps two blocks that keep freeing each other's cells finite.
    for (int pass = 0; pass < 16 && !spill.freed_area.empty(); ++pass) {
        const FreedArea freed = std::exchange(spill.freed_area, FreedArea{});
        std::vector<Cell> due;
        for (auto it = spill.blocked_anchors.begin(); it != spill.blocked_anchors.end();) {
            const Cell a = it->first;
            const BlockedArea& b = it->second;
            // An anchor whose text changed is no longer waiting; one that
            // spilled has left the index already.
            auto text = content.cell_texts->find(a);
            if (text == content.cell_texts->end() || text->second != b.formula) {
                it = spill.blocked_anchors.erase(it);
                continue;
            }
            // An area not known yet (rows 0) reaches right and down without end.
            const uint64_t last_row = b.rows == 0 ? UINT64_MAX : a.row + (b.rows - 1);
            const uint64_t last_col = b.rows == 0 ? UINT64_MAX : a.col + (b.cols - 1);
            if (a.row <= freed.row1 && last_row >= freed.row0 && a.col <= freed.col1 && last_col >= freed.col0)
                due.push_back(a);
            ++it;
        }
        std::sort(due.begin(), due.end(), [](Cell x, Cell y) { return x.row != y.row ? x.row < y.row : x.col < y.col; });
        for (const Cell& a : due) {
            auto it = spill.blocked_anchors.find(a);
            if (it == spill.blocked_anchors.end()) continue;
            // Still in the way: the anchor keeps its refusal without a draw.
            // A draw of an area not known yet finds it out.
            if (it->second.rows != 0 && spill_conflict(a, it->second.rows, it->second.cols)) continue;
            refresh_cached_formula(a.row, a.col);
        }
    }
    spill.redrawing_blocked = false;
}

void DataTable::mark_range_dependents(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    std::vector<Cell> readers;
    for (const auto& [cell, refs] : graph.precedents) {
        if (recalc.pending_recalc.count(cell)) continue;
        for (const FormulaRef& ref : refs) {
            if (ref.sheet) continue;
            if (ref.row0 <= row1 && ref.row1 >= row0 && ref.col0 <= col1 && ref.col1 >= col0) {
                readers.push_back(cell);
                break;
            }
        }
    }
    for (const Cell& cell : readers) {
        recalc.pending_recalc.insert(cell);
        if (!graph.solver_goal_cells.empty()) {
            auto text = content.cell_texts->find(cell);
            if (text != content.cell_texts->end() && solver_goal_kind(text->second) != SolveKind::None)
                recalc.pending_solver_goals.insert(cell);
        }
        dependent_solver_cells(cell);
    }
}

std::vector<Cell> DataTable::spill_block_cells(uint64_t row, uint64_t col) const {
    std::vector<Cell> cells{Cell{row, col}};
    auto it = spill.formula_cache.find(Cell{row, col});
    if (it == spill.formula_cache.end()) return cells;
    const FormulaCacheEntry& e = it->second;
    for (uint64_t j = row; j < e.end_row; ++j) {
        for (uint64_t k = col; k < col + e.ncols; ++k) {
            if (j == row && k == col) continue;
            cells.push_back(Cell{j, k});
        }
    }
    return cells;
}

}  // namespace datatable

namespace datatable {

std::vector<BlockRect> formula_reads(std::string_view formula) {
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    std::vector<BlockRect> out;
    for (const FormulaRef& ref : formula::references(formula))
        if (!ref.sheet) out.push_back({ref.row0, ref.col0, ref.row1, ref.col1});
    return out;
}

bool block_feeds_its_inputs(const DataTable& sheet, const BlockRect& block, const std::vector<BlockRect>& inputs) {
    const PrecedentMap& precedents = sheet.graph.precedents;
    if (precedents.empty() || inputs.empty()) return false;
    if (block.row1 == block.row0 && block.col1 == block.col0) return false;
    const Cell anchor{block.row0, block.col0};
    const auto is_input = [&](const BlockRect& r) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const BlockRect& in) { return in.meets(r.row0, r.col0, r.row1, r.col1); });
    };

    CellSet visited;
    std::vector<Cell> work;
    const auto reach = [&](const Cell& f) {
        if (visited.insert(f).second) work.push_back(f);
    };
    // The formulas with a same-sheet reference into `r`, a reference to the
    // anchor cell alone left out when `past_anchor`.
    const auto readers_of = [&](const BlockRect& r, bool past_anchor) {
        for (const auto& [cell, refs] : precedents) {
            if (visited.count(cell)) continue;
            for (const FormulaRef& ref : refs) {
                if (ref.sheet || !r.meets(ref.row0, ref.col0, ref.row1, ref.col1)) continue;
                if (past_anchor && ref.row0 == anchor.row && ref.row1 == anchor.row && ref.col0 == anchor.col &&
                    ref.col1 == anchor.col)
                    continue;
                reach(cell);
                break;
            }
        }
    };
    readers_of(block, true);
    std::vector<Cell> readers;
    while (!work.empty()) {
        const Cell f = work.back();
        work.pop_back();
        if (f == anchor) continue;  // its own read of the block is its writer's to tell
        if (is_input(BlockRect{f.row, f.col, f.row, f.col})) return true;
        if (auto dep = sheet.graph.dependents.find(f); dep != sheet.graph.dependents.end()) {
            readers.assign(dep->second.begin(), dep->second.end());
            for (const Cell& r : readers) reach(r);
        }
        if (!sheet.graph.large_range_formulas.empty())
            for (const Cell& r : dag::large_range_dependents(f, visited, precedents, sheet.graph.large_range_formulas))
                reach(r);
        // Another anchor's block changes with it, and its readers with it.
        if (auto e = sheet.spill.formula_cache.find(f); e != sheet.spill.formula_cache.end()) {
            const BlockRect other{f.row, f.col, std::max(e->second.end_row, f.row + 1) - 1,
                                  f.col + std::max<uint64_t>(e->second.ncols, 1) - 1};
            if (is_input(other)) return true;
            readers_of(other, false);
        }
    }
    return false;
}

}  // namespace datatable
