// Sorting a sheet by a column. A Data View orders its query and fetches its
// first window again; a sheet in memory moves its rows through one
// permutation that carries everything keyed by row or cell (texts, values,
// the cell store, spills, styles, type flags, heights, merges, links and an
// in-memory data set's records), shifting the relative references of moved
// formulas into the sorted rows (those to the rows that stay keep them), and
// keeps the sheet before as one Sort step.
#include "datatable/history/sort.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/history/step_texts.h"
#include "datatable/editing/validation.h"
#include "datatable/model/chunk_writes.h"
#include "datatable/recalc/cycle_context.h"
#include "datatable/recalc/recalc_tasks.h"
#include "formula/references.h"
#include "sheetcore/dates.h"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace datatable {

// --- keys and their order ----------------------------------------------------

namespace {

// The fraction of the second a date-time text carries, in microseconds,
// further digits cut off; 0 without one. Only its time part holds a point.
int32_t second_fraction_micros(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return 0;
    int32_t micros = 0;
    size_t digits = 0;
    for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (digits < 6) micros = micros * 10 + (text[i] - '0');
    for (; digits < 6; ++digits) micros *= 10;
    return micros;
}

}  // namespace

RowSortKey sort_key_of(std::string_view text, bool as_text) {
    RowSortKey key;
    key.text = text;
    if (text.empty()) return key;
    key.cls = SortClass::Text;
    if (as_text) return key;
    if (auto n = parse_number_text(text)) {
        key.cls = std::isnan(*n) ? SortClass::NotANumber : SortClass::Number;
        key.number = *n;
        return key;
    }
    // A date or a date-time starts with its year's digits.
    if (text.size() >= 8 && text.front() >= '0' && text.front() <= '9') {
        if (auto days = sheetcore::parse_iso_date(text)) {
            key.cls = SortClass::Time;
            key.seconds = static_cast<int64_t>(*days) * 86'400;
        } else if (auto seconds = sheetcore::parse_datetime_text(text)) {
            key.cls = SortClass::Time;
            key.seconds = *seconds;
            key.micros = second_fraction_micros(text);
        }
    }
    return key;
}

int compare_sort_keys(const RowSortKey& a, const RowSortKey& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    switch (a.cls) {
        case SortClass::Number:
        case SortClass::Logical:
            return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
        case SortClass::Time:
            if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
            return a.micros < b.micros ? -1 : (b.micros < a.micros ? 1 : 0);
        case SortClass::Text: {
            const int c = a.text.compare(b.text);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default:
            return 0;
    }
}

std::vector<uint32_t> sorted_rows(const std::vector<RowSortKey>& keys, bool ascending, bool blanks_follow_direction) {
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    const bool blanks_first = !ascending && blanks_follow_direction;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
        const RowSortKey& a = keys[i];
        const RowSortKey& b = keys[j];
        const bool a_blank = a.cls == SortClass::Blank;
        const bool b_blank = b.cls == SortClass::Blank;
        if (a_blank || b_blank) {
            if (a_blank == b_blank) return false;
            return blanks_first ? a_blank : b_blank;
        }
        const int c = compare_sort_keys(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

// --- the sheet -----------------------------------------------------------------

namespace {

// Below this many rows, cells or moved formulas a sort's work stays on the
// calling thread; a pool task would cost more than it saves.
constexpr size_t kParallelMoves = 8192;

// f(begin, end) over slices of [0, n): side by side on the worker pool when
// n is large. f only reads shared state and writes its own slice.
template <class F>
void in_slices(size_t n, F&& f) {
    if (n < kParallelMoves) {
        f(size_t{0}, n);
        return;
    }
    // Isolated: the calling thread takes no other task while it waits.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1024),
                          [&](const tbb::blocked_range<size_t>& r) { f(r.begin(), r.end()); });
    });
}

template <class Map>
std::shared_ptr<const Map> moved_cells(const Map& src, const SortRowMap& map) {
    auto out = std::make_shared<Map>();
    out->reserve(src.size());
    for (const auto& [cell, value] : src) out->emplace(map(cell), value);
    return out;
}

// A chunked map's cells moved: a large one is read and written side by
// side.
template <class T>
std::shared_ptr<const ChunkedCellMap<T>> moved_cells(const ChunkedCellMap<T>& src, const SortRowMap& map) {
    using Entry = typename ChunkedCellMap<T>::value_type;
    const std::vector<const Entry*> entries =
        gather_in_map_order<const Entry*>(src, [](const Entry& e, std::vector<const Entry*>& out) { out.push_back(&e); });
    std::vector<Cell> to(entries.size());
    in_slices(entries.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) to[i] = map(entries[i]->first);
    });
    return std::make_shared<const ChunkedCellMap<T>>(
        map_in_order<T>(to, src.size(), [&](size_t i) -> const T& { return entries[i]->second; }));
}

template <class T>
std::unordered_map<uint64_t, T> moved_axis(const std::unordered_map<uint64_t, T>& src, const SortRowMap& map) {
    std::unordered_map<uint64_t, T> out;
    out.reserve(src.size());
    for (const auto& [row, value] : src) out.emplace(map(row), value);
    return out;
}

CellSet moved_set(const CellSet& src, const SortRowMap& map) {
    CellSet out;
    out.reserve(src.size());
    for (const Cell& c : src) out.insert(map(c));
    return out;
}

bool sort_is_formula(std::string_view text) { return text.size() > 1 && text.front() == '='; }

// A formula a sort moves: where it lands, how many rows it travels, and its
// text before the move.
struct MovedFormula {
    Cell to;
    int64_t rows = 0;
    const std::string* text = nullptr;
};

// Each moved formula's text with its relative references into the sorted
// rows following its row, in the order given; its references to the rows
// that stay keep them. Rewriting reads nothing but the text.
std::vector<std::string> shifted_texts(const std::vector<MovedFormula>& moved, const SortedRows& sorted) {
    std::vector<std::string> out(moved.size());
    in_slices(moved.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = formula::shift_formula_in_rows(*moved[i].text, moved[i].rows, sorted.first, sorted.last,
                                                   sorted.end);
    });
    return out;
}

}  // namespace

void DataTable::sort_by_column(uint64_t col, bool ascending) {
    edit.sort_notice.reset();
    if (edit.view_only) {
        edit.read_only_notice = true;
        host_->notify();
        return;
    }
    if (is_data_view()) {
        sort_data_view(col, ascending);
        return;
    }
    const Dataset* records = data.dataset.get();
    if (records && !records->column_names.empty()) col = std::min<uint64_t>(col, records->column_names.size() - 1);

    // The rows taking part, in the order the grid shows them: a data set's
    // records (row 0 is its header), or every row of a plain sheet (an
    // autofilter's data rows under one); only the listed ones while rows
    // are hidden or filtered out. They are sorted among their own places,
    // so the rows left out keep theirs, and the k-th shown place takes the
    // k-th key: a row inserted while rows were hidden shows where it was
    // inserted, not by its number, and sorts there.
    uint64_t first = records ? 1 : 0;
    uint64_t n = records ? std::max<uint64_t>(records->total_rows, records->rows.size() + records->first_window_row)
                         : row_extent();
    if (!records) n = std::max(n, cells_end(*content.cell_values, [](const Cell& c) { return c.row; }));
    // Past the rows that hold content nothing stays to be read.
    const uint64_t content_end = n;
    // Under an autofilter only its data rows move: the header row and what
    // lies above it stay, as do the rows below the filtered block.
    const bool bounded = records || (filter.filter_enabled && filter.header_row);
    if (!records && filter.filter_enabled && filter.header_row) {
        first = *filter.header_row + 1;
        if (filter.data_end_row) n = std::min(n, *filter.data_end_row + 1);
    }
    std::vector<uint64_t> positions;
    if (view.visible_rows.empty()) {
        // The rows frozen at the top hold the headings; they stay in place.
        for (uint64_t r = std::max<uint64_t>(first, view.frozen_rows); r < n; ++r) positions.push_back(r);
    } else {
        const std::vector<uint64_t>& listed = view.visible_rows;
        // A plain sheet's listed rows all take part, the rows inserted past
        // its texts included; a data set's and an autofilter's stop at
        // their last row.
        uint64_t end = n;
        if (!bounded)
            for (uint64_t r : listed) end = std::max(end, r + 1);
        std::vector<uint8_t> taken(end, 0);
        auto take = [&](uint64_t r) {
            if (r < first || r >= end || taken[r]) return;
            taken[r] = 1;
            positions.push_back(r);
        };
        // The rows frozen at the top of the grid stay in place.
        for (size_t k = view.frozen_rows; k < listed.size(); ++k) take(listed[k]);
        // Past the list the rows follow one by one from its last.
        const uint64_t past = std::max<uint64_t>(listed.size(), view.frozen_rows) - listed.size();
        for (uint64_t r = listed.back() + 1 + past; r < end; ++r)
            take(r);
        n = end;
    }
    if (positions.size() > std::numeric_limits<uint32_t>::max()) {
        edit.sort_notice = "sort_by_column: too many rows to sort in memory";
        host_->notify();
        return;
    }

    // Each row's key, read once.
    auto flagged_text = [&](uint64_t r) {
        const Cell cell{r, col};
        if (auto f = format.cell_type_flags->find(cell); f != format.cell_type_flags->end()) return (f->second & 1) != 0;
        if (auto f = format.row_type_flags->find(r); f != format.row_type_flags->end()) return (f->second & 1) != 0;
        if (auto f = format.col_type_flags->find(col); f != format.col_type_flags->end()) return (f->second & 1) != 0;
        return false;
    };
    static const std::string kEmpty;
    std::vector<RowSortKey> keys(positions.size());
    // A formula sorts by what it shows, never by its own text; the shown
    // texts of non-numeric results are kept here for the keys to view.
    std::vector<std::string> results(positions.size());
    const CellValueMap& values = *content.cell_values;
    const sheetcore::StringTable& strings = *content.formula_result_strings;
    in_slices(positions.size(), [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const uint64_t r = positions[k];
            const std::string* text = &kEmpty;
            if (auto t = content.cell_texts->find(Cell{r, col}); t != content.cell_texts->end()) {
                text = &t->second;
            } else if (records && r >= records->first_window_row && r - records->first_window_row < records->rows.size()) {
                const TextRow& row = records->rows[r - records->first_window_row];
                if (col < row.size()) text = &row[col];
            }
            bool text_result = false;
            if (sort_is_formula(*text)) {
                if (auto v = values.find(Cell{r, col}); v != values.end()) {
                    if (v->second.is_number()) {
                        RowSortKey key;
                        key.cls = std::isnan(v->second.as_number()) ? SortClass::NotANumber : SortClass::Number;
                        key.number = v->second.as_number();
                        key.text = *text;
                        keys[k] = key;
                        continue;
                    }
                    // FALSE and TRUE, and the errors, after every text: a
                    // lookup's "#N/A" is no word to sort among the names.
                    if (v->second.is_bool() || v->second.is_error()) {
                        RowSortKey key;
                        key.cls = v->second.is_bool() ? SortClass::Logical : SortClass::Error;
                        key.number = v->second.is_bool() && v->second.as_bool() ? 1.0 : 0.0;
                        key.text = *text;
                        keys[k] = key;
                        continue;
                    }
                    results[k] = v->second.display(strings);
                    text = &results[k];
                    text_result = v->second.is_text();
                }
            }
            keys[k] = sort_key_of(*text, text_result || flagged_text(r));
        }
    });
    const std::vector<uint32_t> order = sorted_rows(keys, ascending, records != nullptr);

    SortRowMap map;
    map.to.resize(n);
    std::iota(map.to.begin(), map.to.end(), 0);
    for (size_t k = 0; k < order.size(); ++k) map.to[positions[order[k]]] = positions[k];

    // Blocks spanning rows move only when none of their rows moves.
    for (const sheetcore::MergeRange& m : format.merges->ranges()) {
        if (m.row_span <= 1) continue;
        for (uint64_t r = m.row; r < m.row + m.row_span; ++r) {
            if (!map.moves(r)) continue;
            edit.sort_notice = fmt::format("sort_by_column: the merged cells at {}{} span rows {} to {}; unmerge them to sort",
                                           column_label(m.col), m.row + 1, m.row + 1, m.row + m.row_span);
            host_->notify();
            return;
        }
    }
    for (const auto& [cell, anchor] : *spill.spill_anchors) {
        if (cell.row == anchor.row || (!map.moves(cell.row) && !map.moves(anchor.row))) continue;
        edit.sort_notice = fmt::format("sort_by_column: the array result at {}{} spans several rows; clear it to sort",
                                       column_label(anchor.col), anchor.row + 1);
        host_->notify();
        return;
    }

    report_sort(map, positions);
    auto before = take_structure();
    SortedRows sorted;
    if (!positions.empty()) {
        const auto [lo, hi] = std::minmax_element(positions.begin(), positions.end());
        sorted = SortedRows{*lo, *hi, content_end};
    }
    move_rows(map, sorted);
    // Rows of formulas filled down keep their texts cell for cell through a
    // sort (each one's relative references follow its row), so the graph
    // the step took is often the one registering the moved texts would
    // build: the refresh keeps it after checking every text against its
    // program, and registers afresh otherwise. The fill groups found over
    // its programs hold as long as they do.
    if (before->graph.shape == recalc.registered_shape) {
        graph = before->graph;
        recalc.fill_groups = before->fill_groups;
        recalc.fill_groups_of = before->fill_groups_of;
    }
    refresh_formula_cache();
    rebuild_visible_rows();
    rebuild_row_offsets();
    sync_row_list(*this);
    HistoryEntry entry;
    entry.kind = HistoryKind::Sort;
    entry.structure = std::move(before);
    record(std::move(entry));
    compact_step_below_top(*this);
    edit.modified = true;
    host_->notify();
}

void DataTable::report_sort(const SortRowMap& map, const std::vector<uint64_t>& positions) {
    (void)positions;
    if (data.dataset || !reporting() || !collab.sort_listener) return;
    uint64_t last = 0;
    bool moved = false;
    for (uint64_t r = 0; r < map.to.size(); ++r) {
        if (map.to[r] != r) {
            moved = true;
            last = std::max(last, r);
        }
    }
    if (!moved || last > std::numeric_limits<uint32_t>::max()) return;
    SortRangeOp op;
    op.row1 = static_cast<uint32_t>(last);
    op.col1 = static_cast<uint32_t>(col_extent() == 0 ? 0 : col_extent() - 1);
    op.perm.resize(last + 1);
    for (uint64_t r = 0; r <= last; ++r) op.perm[map.to[r]] = static_cast<uint32_t>(r);
    collab.sort_listener(*collab.collab_sheet_id, op);
}

void DataTable::move_rows(const SortRowMap& map, const SortedRows& sorted) {
    // The cells the moved formulas land on and their texts rewritten there
    // (entries of the new map, which stay in place while it grows).
    std::vector<std::pair<Cell, const std::string*>> rewritten;
    std::vector<std::pair<Cell, std::string>> sent_after;
    {
        using Entry = CellTextMap::value_type;
        const CellTextMap& old_texts = *content.cell_texts;
        const std::vector<const Entry*> entries = gather_in_map_order<const Entry*>(
            old_texts, [](const Entry& e, std::vector<const Entry*>& out) { out.push_back(&e); });
        std::vector<Cell> to(entries.size());
        std::vector<uint8_t> follows(entries.size());
        in_slices(entries.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                to[i] = map(entries[i]->first);
                follows[i] = to[i].row != entries[i]->first.row && sort_is_formula(entries[i]->second) ? 1 : 0;
            }
        });
        // Each text goes to its row's new place, in the old map's order; a
        // formula that changes rows is rewritten for its new one.
        constexpr size_t kStays = std::numeric_limits<size_t>::max();
        std::vector<size_t> moved_at(entries.size(), kStays);
        std::vector<MovedFormula> moved;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!follows[i]) continue;
            moved_at[i] = moved.size();
            const Cell from = entries[i]->first;
            moved.push_back(MovedFormula{to[i], static_cast<int64_t>(to[i].row) - static_cast<int64_t>(from.row),
                                         &entries[i]->second});
        }
        std::vector<std::string> shifted = shifted_texts(moved, sorted);
        auto texts = std::make_shared<CellTextMap>(map_in_order<std::string>(to, old_texts.size(), [&](size_t i) {
            return moved_at[i] == kStays ? entries[i]->second : std::move(shifted[moved_at[i]]);
        }));
        const CellTextMap& placed_texts = *texts;
        rewritten.resize(moved.size());
        in_slices(moved.size(), [&](size_t begin, size_t end) {
            for (size_t j = begin; j < end; ++j) rewritten[j] = {moved[j].to, &placed_texts.find(moved[j].to)->second};
        });
        // The server of a shared sheet moves a SortRange's texts as they
        // are, and a peer shifts every relative reference of a moved
        // formula, knowing only the rows its permutation covers: a formula
        // either of them would get wrong follows the sort as its own text.
        if (reporting())
            for (size_t j = 0; j < moved.size(); ++j) {
                const std::string& original = *moved[j].text;
                if (*rewritten[j].second != original || formula::shift_formula(original, moved[j].rows, 0) != original)
                    sent_after.emplace_back(moved[j].to, *rewritten[j].second);
            }
        content.cell_texts = std::move(texts);
    }
    content.cell_values = moved_cells(*content.cell_values, map);
    reread_cycle_hint(*this);
    if (content.cell_store) {
        constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
        const std::shared_ptr<sheetcore::CellStore> old_store = content.cell_store;
        content.cell_store = std::make_shared<sheetcore::CellStore>(
            old_store->with_rows_moved([&](uint32_t r) -> std::optional<uint32_t> {
                const uint64_t to = map(r);
                if (to > kLimit) return std::nullopt;
                return static_cast<uint32_t>(to);
            }));
        // Moved formulas were rewritten: the store holds their new texts. A
        // formula filled down reads, rewritten, what the formula it replaces
        // read, so the id that cell held before is tried first; rows that
        // did not move kept their texts.
        std::vector<sheetcore::Value> held(rewritten.size());
        in_slices(rewritten.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const Cell cell = rewritten[i].first;
                if (cell.row <= kLimit && cell.col <= kLimit)
                    held[i] = old_store->value_at(static_cast<uint32_t>(cell.row), cell.col);
            }
        });
        std::vector<sheetcore::CellStore::PlacedText> placed;
        placed.reserve(rewritten.size());
        for (size_t i = 0; i < rewritten.size(); ++i) {
            const auto& [cell, text] = rewritten[i];
            if (cell.row > kLimit || cell.col > kLimit) continue;
            placed.push_back({static_cast<uint32_t>(cell.row), cell.col, *text,
                              held[i].is_text() ? held[i].text_id() : sheetcore::CellStore::kNoText});
        }
        content.cell_store->put_texts(placed);
    }
    for (const auto& [cell, text] : sent_after) {
        if (!reporting()) break;
        if (cell.row > std::numeric_limits<uint32_t>::max() || cell.col > std::numeric_limits<uint32_t>::max()) continue;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(cell.row),
                               static_cast<uint32_t>(cell.col), std::optional<std::string>(text));
    }
    ++content.change_counter;
    ++content.render_generation;

    format.cell_styles = moved_cells(*format.cell_styles, map);
    format.cell_type_flags = moved_cells(*format.cell_type_flags, map);
    format.row_styles = std::make_shared<AxisStyleMap>(moved_axis(*format.row_styles, map));
    format.row_type_flags = std::make_shared<AxisFlagMap>(moved_axis(*format.row_type_flags, map));
    view.row_heights = moved_axis(view.row_heights, map);
    if (!format.merges->empty()) {
        auto merges = std::make_shared<sheetcore::MergeMap>();
        for (sheetcore::MergeRange m : format.merges->ranges()) {
            m.row = map(m.row);
            merges->add(m);
        }
        format.merges = std::move(merges);
    }

    {
        auto anchors = std::make_shared<AnchorMap>();
        anchors->reserve(spill.spill_anchors->size());
        for (const auto& [cell, anchor] : *spill.spill_anchors) anchors->emplace(map(cell), map(anchor));
        spill.spill_anchors = std::move(anchors);
        CellKeyed<FormulaCacheEntry> cache;
        for (auto [anchor, entry] : spill.formula_cache) {
            const Cell to = map(anchor);
            const int64_t delta = static_cast<int64_t>(to.row) - static_cast<int64_t>(anchor.row);
            if (delta != 0) {
                entry.end_row = static_cast<uint64_t>(static_cast<int64_t>(entry.end_row) + delta);
                if (sort_is_formula(entry.formula))
                    entry.formula = formula::shift_formula_in_rows(entry.formula, delta, sorted.first, sorted.last, sorted.end);
            }
            cache.emplace(to, std::move(entry));
        }
        spill.formula_cache = std::move(cache);
        spill.cleared_spill_anchors = moved_set(spill.cleared_spill_anchors, map);
        spill.spill_cells_by_anchor_source.reset();
        ensure_spill_index();
        rebuild_spill_keys();
    }
    links.hyperlinks = moved_cells(*links.hyperlinks, map);
    {
        ValidationState& validation = editing_state(*this).validation;
        validation.flagged = std::make_shared<CellSet>(moved_set(*validation.flagged, map));
    }

    if (data.dataset && !data.dataset->lazy_source) {
        auto sorted = std::make_shared<Dataset>(*data.dataset);
        const uint64_t base = sorted->first_window_row;
        for (uint64_t i = 0; i < data.dataset->rows.size(); ++i) {
            const uint64_t to = map(base + i);
            if (to >= base && to - base < sorted->rows.size()) sorted->rows[to - base] = data.dataset->rows[i];
        }
        data.dataset = std::move(sorted);
    }
    // The validation rules stay where they are: a marked value keeps its
    // mark only where a rule still refuses it.
    if (!editing_state(*this).validation.flagged->empty()) revalidate_flagged_cells(*this);

    search.search_hits.clear();
    search.search_hit_set = std::make_shared<CellSet>();
    search.current_hit = 0;
}

void DataTable::sort_data_view(uint64_t col, bool ascending) {
    const std::shared_ptr<LazySource>& source = data.dataset->lazy_source;
    if (col >= source->column_count()) {
        // The query orders by the source's columns alone; a column computed
        // beside them is said to be out of reach rather than ignored.
        if (data.derived_columns->count(col)) {
            edit.sort_notice =
                "sort_by_column: a Data View sorts by its own columns only; load it into memory to sort by the "
                "computed column " + column_label(col);
            host_->notify();
        }
        return;
    }
    SortSpec spec;
    spec.column = source->column_names()[col];
    spec.ascending = ascending;
    // A text column orders the texts that read as numbers by value.
    const auto& types = data.dataset->column_types;
    spec.numbers_first = col >= types.size() || types[col] == "VARCHAR";
    source->set_sort(std::move(spec));
    restart_window();
    forget_row_places();
    data.recalc_on_window = true;
    host_->notify();
}

}  // namespace datatable
