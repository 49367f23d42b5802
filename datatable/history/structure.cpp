// Structural edits: deleting rows and columns and inserting blank ones.
// Every row- or column-keyed structure of the sheet is carried through one
// index map (formula::AxisEdit, the net rule), one pass per map, into new
// instances; the step's undo entry keeps the instances from before.
#include "datatable/history/history.h"
#include "datatable/history/step_texts.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/recalc/cycle_context.h"
#include "datatable/selection/selection.h"
#include "formula/references.h"
#include "platform/core/log.h"
#include "sheetcore/first_touch.h"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <limits>

namespace datatable {

namespace {

constexpr const char* kStructureLog = "datatable::impl_editing";
constexpr uint64_t kDocOpLimit = std::numeric_limits<uint32_t>::max();
constexpr float kBlankColWidth = 80.0f;

using formula::AxisEdit;

uint64_t& axis_of(Cell& c, bool rows) { return rows ? c.row : c.col; }

// A cell's new place, none when its row or column goes.
std::optional<Cell> map_cell(const AxisEdit& edit, Cell c) {
    auto moved = edit.map(edit.rows ? c.row : c.col);
    if (!moved) return std::nullopt;
    axis_of(c, edit.rows) = *moved;
    return c;
}

// Each plot's id with its anchor cell.
std::vector<std::pair<uint64_t, Cell>> plot_anchor_list(const SheetPlots& plots) {
    std::vector<std::pair<uint64_t, Cell>> anchors;
    anchors.reserve(plots.list.size());
    for (const EmbeddedPlot& p : plots.list) anchors.emplace_back(p.id, Cell{p.anchor_row, p.anchor_col});
    return anchors;
}

// Indexes of `edit` below i (deleted ones or insert points).
uint64_t count_below(const AxisEdit& edit, uint64_t i) {
    return static_cast<uint64_t>(std::lower_bound(edit.indexes.begin(), edit.indexes.end(), i) -
                                 edit.indexes.begin());
}

// Whether the edit changes which cells the own-sheet reference covers: a
// row (or column) inserted inside it, or one of its own deleted. A whole
// column loses a row to any deletion and gains nothing but an empty row.
bool reshapes(const AxisEdit& edit, const FormulaRef& ref) {
    if (ref.sheet || edit.indexes.empty()) return false;
    const uint64_t lo = edit.rows ? ref.row0 : ref.col0;
    const uint64_t hi = edit.rows ? ref.row1 : ref.col1;
    if (hi < lo) return false;
    if (hi == std::numeric_limits<uint64_t>::max()) return !edit.insert && edit.indexes.back() >= lo;
    const auto first = edit.map(lo);
    const auto last = edit.map(hi);
    return !first || !last || *last - *first != hi - lo;
}

// The solver goals whose model the edit changes: a range the goal reads, or
// one read by a formula its model reaches, gains or loses cells, so what the
// goal last landed no longer answers it. Walked over the texts as they stand
// before the edit (a step has taken the graph aside by then); the formulas
// inside a range of more than 65,536 cells are not followed.
std::vector<Cell> goals_reshaped_by(const CellTextMap& texts, const AxisEdit& edit) {
    constexpr uint64_t kFollowedArea = 1 << 16;
    auto formula_refs = [&](Cell c) -> std::optional<std::vector<FormulaRef>> {
        const auto text = texts.find(c);
        if (text == texts.end() || text->second.size() < 2 || text->second.front() != '=') return std::nullopt;
        return formula::references(std::string_view(text->second).substr(1));
    };
    std::vector<Cell> reshaped;
    for (const auto& [goal, goal_text] : texts) {
        if (solver_goal_kind(goal_text) == SolveKind::None) continue;
        CellSet seen{goal};
        std::vector<Cell> todo{goal};
        bool found = false;
        while (!todo.empty() && !found) {
            const Cell c = todo.back();
            todo.pop_back();
            const auto refs = formula_refs(c);
            if (!refs) continue;
            for (const FormulaRef& ref : *refs) {
                if (ref.sheet || ref.row1 < ref.row0 || ref.col1 < ref.col0) continue;
                if (reshapes(edit, ref)) {
                    found = true;
                    break;
                }
                const uint64_t rows = ref.row1 - ref.row0;
                const uint64_t cols = ref.col1 - ref.col0;
                if (rows >= kFollowedArea || cols >= kFollowedArea || (rows + 1) * (cols + 1) > kFollowedArea) continue;
                for (uint64_t r = ref.row0; r <= ref.row1; ++r) {
                    for (uint64_t k = ref.col0; k <= ref.col1; ++k) {
                        const Cell f{r, k};
                        if (texts.count(f) && seen.insert(f).second) todo.push_back(f);
                    }
                }
            }
        }
        if (found) reshaped.push_back(goal);
    }
    return reshaped;
}

template <class Map>
std::shared_ptr<const Map> remap_cells(const Map& src, const AxisEdit& edit) {
    auto out = std::make_shared<Map>();
    out->reserve(src.size());
    for (const auto& [cell, value] : src)
        if (auto to = map_cell(edit, cell)) out->emplace(*to, value);
    return out;
}

CellSet remap_set(const CellSet& src, const AxisEdit& edit) {
    CellSet out;
    out.reserve(src.size());
    for (const Cell& cell : src)
        if (auto to = map_cell(edit, cell)) out.insert(*to);
    return out;
}

template <class T>
std::unordered_map<uint64_t, T> remap_axis(const std::unordered_map<uint64_t, T>& src, const AxisEdit& edit) {
    std::unordered_map<uint64_t, T> out;
    out.reserve(src.size());
    for (const auto& [i, value] : src)
        if (auto to = edit.map(i)) out.emplace(*to, value);
    return out;
}

std::unordered_set<uint64_t> remap_axis_set(const std::unordered_set<uint64_t>& src, const AxisEdit& edit) {
    std::unordered_set<uint64_t> out;
    out.reserve(src.size());
    for (uint64_t i : src)
        if (auto to = edit.map(i)) out.insert(*to);
    return out;
}

// A list indexed by position (widths, names): deleted positions go, an
// insert point inside the list gets `blank`.
template <class T>
std::vector<T> remap_list(const std::vector<T>& src, const AxisEdit& edit, const T& blank) {
    std::vector<T> out;
    out.reserve(src.size() + (edit.insert ? edit.indexes.size() : 0));
    size_t k = 0;
    for (uint64_t i = 0; i < src.size(); ++i) {
        while (k < edit.indexes.size() && edit.indexes[k] < i) ++k;
        const bool hit = k < edit.indexes.size() && edit.indexes[k] == i;
        if (edit.insert) {
            if (hit) out.push_back(blank);
            out.push_back(src[i]);
        } else if (!hit) {
            out.push_back(src[i]);
        }
    }
    return out;
}

// The span [first, first + count) after the edit: first moves to its new
// place (a deleted first to the next survivor's), and the span keeps its
// surviving indexes and takes insert points strictly inside it. None when
// nothing of it survives.
std::optional<std::pair<uint64_t, uint64_t>> remap_span(const AxisEdit& edit, uint64_t first, uint64_t count) {
    if (count == 0) return std::nullopt;
    const uint64_t last = first + count - 1;
    const uint64_t before = count_below(edit, first);
    const uint64_t through_last =
        static_cast<uint64_t>(std::upper_bound(edit.indexes.begin(), edit.indexes.end(), last) -
                              edit.indexes.begin());
    const uint64_t inside = through_last - before;
    if (!edit.insert) {
        if (inside >= count) return std::nullopt;
        return std::pair{first - before, count - inside};
    }
    // Insert points at first move the whole span (each as often as it is
    // listed); those after it widen it.
    const auto [from, to] = std::equal_range(edit.indexes.begin(), edit.indexes.end(), first);
    const uint64_t at_first = static_cast<uint64_t>(to - from);
    return std::pair{first + before + at_first, count + inside - at_first};
}

sheetcore::MergeMap remap_merges(const sheetcore::MergeMap& src, const AxisEdit& edit) {
    sheetcore::MergeMap out;
    for (const sheetcore::MergeRange& m : src.ranges()) {
        sheetcore::MergeRange r = m;
        const uint64_t first = edit.rows ? m.row : m.col;
        const uint64_t span = edit.rows ? m.row_span : m.col_span;
        // A range whose anchor goes goes with it.
        if (!edit.insert && !edit.map(first)) continue;
        auto moved = remap_span(edit, first, span);
        if (!moved) continue;
        (edit.rows ? r.row : r.col) = moved->first;
        (edit.rows ? r.row_span : r.col_span) = moved->second;
        if (r.row_span <= 1 && r.col_span <= 1) continue;
        out.add(r);
    }
    return out;
}

// Rules over ranges (validation, conditional formatting) keep to their
// cells: a range follows the edit as a formula's range does, and a rule
// whose cells all go goes too.
template <class Rule>
std::vector<Rule> remap_rules(const std::vector<Rule>& src, const AxisEdit& edit) {
    std::vector<Rule> out;
    out.reserve(src.size());
    for (Rule rule : src) {
        uint64_t& lo = edit.rows ? rule.range.row0 : rule.range.col0;
        uint64_t& hi = edit.rows ? rule.range.row1 : rule.range.col1;
        if (hi < lo) continue;
        auto span = remap_span(edit, lo, hi - lo + 1);
        if (!span) continue;
        lo = span->first;
        hi = span->first + span->second - 1;
        out.push_back(std::move(rule));
    }
    return out;
}

// A validation rule's list source or bound that names cells follows the
// edit as a formula's references do (formula::moved_by_axis_edit).
void follow_rule_formula(std::optional<std::string>& text, const AxisEdit& edit) {
    if (!text) return;
    if (auto moved = formula::moved_by_axis_edit(*text, edit)) text = std::move(*moved);
}

// A link to a cell of this sheet ("#B5", "#B5:C6") follows the cell as a
// formula's reference does; links to other sheets and places stay.
std::shared_ptr<const HyperlinkMap> follow_link_targets(std::shared_ptr<const HyperlinkMap> links,
                                                        const AxisEdit& edit) {
    std::shared_ptr<HyperlinkMap> out;
    for (const auto& [cell, link] : *links) {
        const std::string& target = link.target;
        if (target.size() < 2 || target.front() != '#' || target.find('!') != std::string::npos) continue;
        auto moved = formula::moved_by_axis_edit(std::string_view(target).substr(1), edit);
        if (!moved) continue;
        if (!out) out = std::make_shared<HyperlinkMap>(*links);
        (*out)[cell].target = "#" + *moved;
    }
    if (!out) return links;
    return out;
}

// A validation rule's formulas are read from its range's first cell: when
// a deletion takes that row or column, the first one left becomes it, and
// the formulas are first written for that one (an =A2>B2 over A2:A9 whose
// row 2 goes reads =A3>B3 before it follows the deletion back to =A2>B2).
std::vector<ValidationRule> remap_validation_rules(const std::vector<ValidationRule>& src, const AxisEdit& edit) {
    std::vector<ValidationRule> rebased = src;
    if (!edit.insert)
        for (ValidationRule& rule : rebased) {
            const uint64_t lo = edit.rows ? rule.range.row0 : rule.range.col0;
            const uint64_t hi = edit.rows ? rule.range.row1 : rule.range.col1;
            uint64_t first = lo;
            while (first <= hi && first != UINT64_MAX && !edit.map(first)) ++first;
            if (first == lo || first > hi) continue;
            const int64_t delta = static_cast<int64_t>(first - lo);
            rebase_rule_formulas(rule, edit.rows ? delta : 0, edit.rows ? 0 : delta);
        }
    return remap_rules(rebased, edit);
}

void follow_rule_formulas(std::vector<ValidationRule>& rules, const AxisEdit& edit) {
    for (ValidationRule& rule : rules) {
        if (rule.kind != "list" || !sheetcore::validation_list_items(rule.text())) follow_rule_formula(rule.formula1, edit);
        follow_rule_formula(rule.formula2, edit);
    }
}

// A data set of rows in memory loses or gains the rows or columns; sheet
// row 0 is the header row.
std::shared_ptr<const Dataset> remap_dataset(const Dataset& d, const AxisEdit& edit) {
    auto out = std::make_shared<Dataset>(d);
    if (edit.rows) {
        std::vector<TextRow> rows;
        rows.reserve(d.rows.size() + edit.indexes.size());
        for (uint64_t i = 0; i < d.rows.size(); ++i) {
            const uint64_t sheet_row = d.first_window_row + i;
            const bool hit = std::binary_search(edit.indexes.begin(), edit.indexes.end(), sheet_row);
            if (edit.insert && hit) rows.emplace_back();
            if (!edit.insert && hit) continue;
            rows.push_back(d.rows[i]);
        }
        const int64_t change = static_cast<int64_t>(rows.size()) - static_cast<int64_t>(d.rows.size());
        out->rows = std::move(rows);
        out->total_rows = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(d.total_rows) + change));
        return out;
    }
    for (TextRow& row : out->rows) row = remap_list(row, edit, std::string());
    out->column_names = remap_list(d.column_names, edit, std::string());
    out->column_widths = remap_list(d.column_widths, edit, 120.0f);
    out->column_types = remap_list(d.column_types, edit, std::string());
    out->column_kinds = remap_list(d.column_kinds, edit, ColumnKind{});
    return out;
}

// Consecutive runs (start, count) of an ascending list.
std::vector<std::pair<uint64_t, uint64_t>> runs_of(const std::vector<uint64_t>& indexes) {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (uint64_t i : indexes) {
        if (!runs.empty() && runs.back().first + runs.back().second == i) ++runs.back().second;
        else runs.emplace_back(i, 1);
    }
    return runs;
}

std::vector<uint64_t> sorted_unique(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Whether the edit changes what lies in [first, last] of its axis, not just
// where it lies: an index deleted inside the span, or a row or column
// inserted after its first one.
bool edit_cuts_span(const AxisEdit& edit, uint64_t first, uint64_t last) {
    for (uint64_t i : edit.indexes) {
        if (edit.insert ? (i > first && i <= last) : (i >= first && i <= last)) return true;
    }
    return false;
}

// The grid anchors (at their places after the edit) whose blocks the edit
// leaves stale: rows or columns gone from or put into the block, or into a
// range its formula reads on this sheet, and the refused blocks. A block
// whose cells and inputs all move whole keeps its values and is not drawn
// again.
// The frozen band of one axis after the edit: the rows (or columns) kept in
// place are the first `frozen` shown ones, and they stay the same ones. A
// deleted shown row of the band leaves it one shorter; a blank inserted
// before a row of the band (before the first scrolling row, while the shown
// rows run in ascending order) joins it, so the band still ends where the
// user froze it.
template <class List>
uint64_t frozen_after_edit(uint64_t frozen, const List& shown, bool ascending, const AxisEdit& edit) {
    if (frozen == 0) return 0;
    const uint64_t first_scrolling = mapped_position(shown, frozen);
    uint64_t out = frozen;
    for (uint64_t i : edit.indexes) {
        const std::optional<uint64_t> at = display_position(shown, i);
        if (edit.insert) {
            if (ascending ? i < first_scrolling : (at && *at < frozen)) ++out;
        } else if (at && *at < frozen) {
            --out;
        }
    }
    return out;
}

std::vector<Cell> structure_stale_anchors(const DataTable& t, const AxisEdit& edit) {
    std::vector<Cell> out;
    for (const auto& [anchor, entry] : t.spill.formula_cache) {
        auto to = map_cell(edit, anchor);
        if (!to) continue;
        const uint64_t first = edit.rows ? anchor.row : anchor.col;
        const uint64_t last = edit.rows ? std::max(entry.end_row, anchor.row + 1) - 1
                                        : anchor.col + std::max<uint64_t>(entry.ncols, 1) - 1;
        // Only the blocks typed formulas draw; other producers' blocks
        // (a solver's, one written from outside) keep their cells.
        auto text = t.content.cell_texts->find(anchor);
        if (text == t.content.cell_texts->end() || !commits_as_block(text->second)) continue;
        bool stale = edit_cuts_span(edit, first, last);
        if (!stale) {
            for (const formula::FormulaRef& ref : formula::references(std::string_view(text->second).substr(1))) {
                if (ref.sheet) continue;
                const uint64_t r0 = edit.rows ? ref.row0 : ref.col0;
                const uint64_t r1 = edit.rows ? ref.row1 : ref.col1;
                if (edit_cuts_span(edit, r0, r1)) {
                    stale = true;
                    break;
                }
            }
        }
        if (stale) out.push_back(*to);
    }
    // A refused block is drawn again too: it spills if the edit made room,
    // else it shows its refusal again, never the value of its formula
    // evaluated as a plain one.
    for (const auto& [anchor, area] : t.spill.blocked_anchors) {
        if (auto to = map_cell(edit, anchor)) out.push_back(*to);
    }
    return out;
}

// The filter follows its rows and columns: its header row, its last row,
// and its columns with their buttons and chosen values. Deleting the header
// row, or every column with a button, takes the filter away.
void remap_filter(SheetAutoFilter& f, const AxisEdit& edit) {
    f.filter_popup.reset();
    f.filter_popup_query.clear();
    if (!f.filter_enabled) return;
    if (edit.rows) {
        if (f.header_row) {
            const std::optional<uint64_t> to = edit.map(*f.header_row);
            if (!to) {
                f = SheetAutoFilter{};
                return;
            }
            f.header_row = *to;
        }
        if (f.data_end_row) {
            // A deleted last row leaves the last one above it that stays.
            const uint64_t end = *f.data_end_row;
            const uint64_t gone = edit.insert ? 0
                                              : uint64_t(std::count_if(edit.indexes.begin(), edit.indexes.end(),
                                                                       [&](uint64_t i) { return i <= end; }));
            uint64_t moved = edit.insert ? edit.map(end).value_or(end) : end - std::min(gone, end);
            if (f.header_row) moved = std::max(moved, *f.header_row);
            f.data_end_row = moved;
        }
        return;
    }
    auto cols = std::make_shared<std::vector<uint64_t>>();
    for (uint64_t c : *f.filter_cols)
        if (auto to = edit.map(c)) cols->push_back(*to);
    if (cols->empty() && !f.filter_cols->empty()) {
        f = SheetAutoFilter{};
        return;
    }
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    for (const auto& [c, column] : *f.columns)
        if (auto to = edit.map(c)) columns->emplace(*to, column);
    f.filter_cols = std::move(cols);
    f.columns = std::move(columns);
}

// A block whose anchor the edit deletes goes with it: its cells would stay
// behind as texts nobody typed. Cleared before the edit, inside its step.
void clear_blocks_losing_their_anchor(DataTable& t, const AxisEdit& edit) {
    std::vector<Cell> gone;
    for (const auto& [anchor, entry] : t.spill.formula_cache)
        if (!map_cell(edit, anchor)) gone.push_back(anchor);
    for (const Cell& a : gone) t.clear_spilled_cells(a.row, a.col);
}

// The stale blocks drawn again from their rewritten formulas, readers after
// what they read, as typing those formulas would draw them. A formula the
// rewrite left without a block (a reference gone to "#REF!") gives its
// cells up and is evaluated as typed.
void structure_redraw_anchors(DataTable& t, const std::vector<Cell>& stale) {
    if (stale.empty()) return;
    const CellSet wanted(stale.begin(), stale.end());
    AffectedOrder order = dag::affected_order(t.graph.precedents, wanted);
    std::vector<Cell> cells = std::move(order.order);
    cells.insert(cells.end(), order.cyclic.begin(), order.cyclic.end());
    CellSet done;
    for (const Cell& a : cells) {
        if (!wanted.count(a) || !done.insert(a).second) continue;
        auto text = t.content.cell_texts->find(a);
        if (text != t.content.cell_texts->end() && commits_as_block(text->second)) {
            t.refresh_cached_formula(a.row, a.col);
            continue;
        }
        if (!t.spill.formula_cache.count(a)) continue;
        std::vector<Cell> changed = t.spill_block_cells(a.row, a.col);
        changed.push_back(a);
        t.clear_spilled_cells(a.row, a.col);
        t.spill.formula_cache.erase(a);
        t.recalc.pending_recalc.insert(a);
        t.recalc_after_change(changed, false);
    }
    t.redraw_unblocked_anchors();
}

}  // namespace

// --- snapshots ------------------------------------------------------------

std::vector<Cell> DataTable::waiting_cells() const {
    std::vector<Cell> waiting(recalc.pending_recalc.begin(), recalc.pending_recalc.end());
    waiting.insert(waiting.end(), recalc.recalc_in_flight.begin(), recalc.recalc_in_flight.end());
    if (recalc.recalc_in_flight_job)
        waiting.insert(waiting.end(), recalc.recalc_in_flight_job->begin(), recalc.recalc_in_flight_job->end());
    return waiting;
}

void DataTable::swap_structure(StructureSnapshot& s) {
    // The side taken out keeps what was still waiting for a value; the side
    // put in hands its own waiting cells to refresh_waiting_cells.
    std::vector<Cell> waiting = waiting_cells();
    std::swap(waiting, s.waiting);
    installed_waiting_ = std::move(waiting);
    std::vector<Cell> unsolved = unsolved_goals();
    std::swap(unsolved, s.unsolved_goals);
    installed_unsolved_ = std::move(unsolved);
    std::swap(content.cell_texts, s.cell_texts);
    std::swap(content.cell_store, s.cell_store);
    std::swap(content.cell_values, s.cell_values);
    reread_cycle_hint(*this);
    std::swap(content.formula_result_strings, s.formula_result_strings);
    std::swap(content.text_rows_extent, s.text_rows_extent);
    std::swap(content.text_cols_extent, s.text_cols_extent);
    std::swap(graph, s.graph);
    std::swap(recalc.fill_groups, s.fill_groups);
    std::swap(recalc.fill_groups_of, s.fill_groups_of);
    std::swap(format.cell_styles, s.cell_styles);
    std::swap(format.row_styles, s.row_styles);
    std::swap(format.col_styles, s.col_styles);
    std::swap(format.cell_type_flags, s.cell_type_flags);
    std::swap(format.row_type_flags, s.row_type_flags);
    std::swap(format.col_type_flags, s.col_type_flags);
    std::swap(format.merges, s.merges);
    std::swap(spill.spill_anchors, s.spill_anchors);
    std::swap(spill.spill_keys, s.spill_keys);
    std::swap(spill.formula_cache, s.formula_cache);
    std::swap(spill.cleared_spill_anchors, s.cleared_spill_anchors);
    std::swap(links.hyperlinks, s.hyperlinks);
    ValidationState& validation = editing_state(*this).validation;
    std::swap(validation.rules, s.validation_rules);
    std::swap(validation.flagged, s.validation_flagged);
    std::swap(conditional.conditional_rules, s.conditional_rules);
    std::swap(view.column_names, s.column_names);
    std::swap(view.col_widths, s.col_widths);
    std::swap(view.row_heights, s.row_heights);
    std::swap(view.hidden_rows, s.hidden_rows);
    std::swap(view.hidden_cols, s.hidden_cols);
    std::swap(view.row_order, s.row_order);
    std::swap(view.visible_rows, s.visible_rows);
    std::swap(view.visible_cols, s.visible_cols);
    std::swap(view.used_rows, s.used_rows);
    std::swap(view.used_cols, s.used_cols);
    std::swap(view.frozen_rows, s.frozen_rows);
    std::swap(view.frozen_cols, s.frozen_cols);
    std::swap(view.embedded_pivots, s.embedded_pivots);
    std::swap(filter, s.filter);
    filter.filter_popup.reset();
    filter.filter_popup_query.clear();
    std::swap(data.dataset, s.dataset);
    if (s.derived_columns) std::swap(data.derived_columns, s.derived_columns);
    // Plots go back to the anchors the side put in had; a plot added since
    // stays where it is.
    std::vector<std::pair<uint64_t, Cell>> anchors = plot_anchor_list(plots);
    for (const auto& [id, cell] : s.plot_anchors) {
        if (EmbeddedPlot* plot = plots.find(id)) {
            plot->anchor_row = cell.row;
            plot->anchor_col = cell.col;
        }
    }
    s.plot_anchors = std::move(anchors);
}

std::shared_ptr<StructureSnapshot> DataTable::take_structure() {
    auto s = std::make_shared<StructureSnapshot>();
    s->cell_texts = content.cell_texts;
    s->cell_store = content.cell_store;
    s->cell_values = content.cell_values;
    s->formula_result_strings = content.formula_result_strings;
    s->text_rows_extent = content.text_rows_extent;
    s->text_cols_extent = content.text_cols_extent;
    // The registrations move out: the step registers the moved formulas
    // afresh (a sort takes a copy back when the moved texts still register
    // to it).
    s->graph = std::move(graph);
    graph = FormulaGraph();
    s->fill_groups = std::move(recalc.fill_groups);
    recalc.fill_groups.clear();
    s->fill_groups_of = recalc.fill_groups_of;
    recalc.fill_groups_of = 0;
    s->waiting = waiting_cells();
    s->unsolved_goals = unsolved_goals();
    s->cell_styles = format.cell_styles;
    s->row_styles = format.row_styles;
    s->col_styles = format.col_styles;
    s->cell_type_flags = format.cell_type_flags;
    s->row_type_flags = format.row_type_flags;
    s->col_type_flags = format.col_type_flags;
    s->merges = format.merges;
    s->spill_anchors = spill.spill_anchors;
    s->spill_keys = spill.spill_keys;
    s->formula_cache = spill.formula_cache;
    s->cleared_spill_anchors = spill.cleared_spill_anchors;
    s->hyperlinks = links.hyperlinks;
    const ValidationState& validation = editing_state(*this).validation;
    s->validation_rules = validation.rules;
    s->validation_flagged = validation.flagged;
    s->conditional_rules = conditional.conditional_rules;
    s->column_names = view.column_names;
    s->col_widths = view.col_widths;
    s->row_heights = view.row_heights;
    s->hidden_rows = view.hidden_rows;
    s->hidden_cols = view.hidden_cols;
    s->row_order = view.row_order;
    s->visible_rows = view.visible_rows;
    s->visible_cols = view.visible_cols;
    s->used_rows = view.used_rows;
    s->used_cols = view.used_cols;
    s->frozen_rows = view.frozen_rows;
    s->frozen_cols = view.frozen_cols;
    s->embedded_pivots = view.embedded_pivots;
    s->filter = filter;
    s->dataset = data.dataset;
    s->derived_columns = data.derived_columns;
    s->plot_anchors = plot_anchor_list(plots);
    return s;
}

// --- the edit itself ---------------------------------------------------------

void DataTable::apply_axis_edit(const formula::AxisEdit& edit) {
    const bool rows = edit.rows;
    // The goals left unsolved by the edit: those waiting already, those whose
    // running solve it drops (their results never land), and those whose
    // model it reshapes. They wait at their new places.
    std::vector<Cell> unsolved = goals_reshaped_by(*content.cell_texts, edit);
    for (const Cell& goal : unsolved_goals()) unsolved.push_back(goal);

    // Texts: formulas of surviving cells follow by the same rule, then every
    // text moves. The formulas whose text the rule changed are kept aside:
    // the cell store moves its rows whole, and a shared sheet's peers and
    // server move the cells without reading them.
    std::vector<std::pair<Cell, std::string>> rewritten;
    {
        auto texts = std::make_shared<CellTextMap>();
        texts->reserve(content.cell_texts->size());
        // The extents come out of the same pass, so no reader scans for them.
        uint64_t end_row = 0, end_col = 0;
        for (const auto& [cell, text] : *content.cell_texts) {
            auto to = map_cell(edit, cell);
            if (!to) continue;
            end_row = std::max(end_row, to->row + 1);
            end_col = std::max(end_col, to->col + 1);
            if (text.size() >= 2 && text.front() == '=') {
                // A formula none of whose references the edit moves keeps
                // its text as typed, blanks and line breaks included.
                std::optional<std::string> moved = formula::moved_by_axis_edit(text, edit);
                if (moved) rewritten.emplace_back(*to, *moved);
                texts->emplace(*to, moved ? std::move(*moved) : text);
            } else {
                texts->emplace(*to, text);
            }
        }
        content.cell_texts = std::move(texts);
        content.text_rows_extent = end_row;
        content.text_cols_extent = end_col;
    }
    content.cell_values = remap_cells(*content.cell_values, edit);
    reread_cycle_hint(*this);
    ++content.change_counter;
    ++content.render_generation;

    format.cell_styles = remap_cells(*format.cell_styles, edit);
    format.cell_type_flags = remap_cells(*format.cell_type_flags, edit);
    // Read from the shown lists before they are built again below.
    if (rows)
        view.frozen_rows = frozen_after_edit(view.frozen_rows, view.visible_rows, view.row_order.empty(), edit);
    else
        view.frozen_cols = frozen_after_edit(view.frozen_cols, view.visible_cols, true, edit);
    if (rows) {
        format.row_styles = std::make_shared<AxisStyleMap>(remap_axis(*format.row_styles, edit));
        format.row_type_flags = std::make_shared<AxisFlagMap>(remap_axis(*format.row_type_flags, edit));
        view.row_heights = remap_axis(view.row_heights, edit);
        view.hidden_rows = remap_axis_set(view.hidden_rows, edit);
        if (!view.row_order.empty()) {
            std::vector<uint64_t> order;
            order.reserve(view.row_order.size() + edit.indexes.size());
            for (uint64_t r : view.row_order) {
                if (edit.insert && std::binary_search(edit.indexes.begin(), edit.indexes.end(), r))
                    order.push_back(*edit.map(r) - 1);
                if (auto to = edit.map(r)) order.push_back(*to);
            }
            view.row_order = std::move(order);
        }
    } else {
        format.col_styles = std::make_shared<AxisStyleMap>(remap_axis(*format.col_styles, edit));
        format.col_type_flags = std::make_shared<AxisFlagMap>(remap_axis(*format.col_type_flags, edit));
        view.col_widths = remap_list(view.col_widths, edit, kBlankColWidth);
        view.hidden_cols = remap_axis_set(view.hidden_cols, edit);
        if (data.dataset) view.column_names = remap_list(view.column_names, edit, std::string());
    }
    if (!format.merges->empty())
        format.merges = std::make_shared<sheetcore::MergeMap>(remap_merges(*format.merges, edit));

    // Spills: a spilled cell goes with its row or column, or with its anchor.
    {
        auto anchors = std::make_shared<AnchorMap>();
        anchors->reserve(spill.spill_anchors->size());
        for (const auto& [cell, anchor] : *spill.spill_anchors) {
            auto to = map_cell(edit, cell);
            auto owner = map_cell(edit, anchor);
            if (to && owner) anchors->emplace(*to, *owner);
        }
        spill.spill_anchors = std::move(anchors);
        CellKeyed<FormulaCacheEntry> cache;
        for (auto [anchor, entry] : spill.formula_cache) {
            auto to = map_cell(edit, anchor);
            if (!to) continue;
            if (rows) {
                if (entry.end_row > anchor.row) {
                    auto span = remap_span(edit, anchor.row, entry.end_row - anchor.row);
                    entry.end_row = span ? span->first + span->second : to->row + 1;
                }
            } else {
                auto span = remap_span(edit, entry.col, entry.ncols);
                entry.col = to->col;
                entry.ncols = span ? span->second : 1;
            }
            cache.emplace(*to, std::move(entry));
        }
        spill.formula_cache = std::move(cache);
        spill.cleared_spill_anchors = remap_set(spill.cleared_spill_anchors, edit);
        // A refused block goes with its anchor and its rewritten formula;
        // the rows or columns that went may have been what stood in its way.
        CellKeyed<BlockedArea> blocked;
        for (auto [anchor, area] : spill.blocked_anchors) {
            auto to = map_cell(edit, anchor);
            if (!to) continue;
            auto text = content.cell_texts->find(*to);
            if (text == content.cell_texts->end()) continue;
            area.formula = text->second;
            blocked.emplace(*to, std::move(area));
        }
        spill.blocked_anchors = std::move(blocked);
        note_freed_cells(0, 0, UINT64_MAX, UINT64_MAX);
        spill.spill_cells_by_anchor_source.reset();
        ensure_spill_index();
        rebuild_spill_keys();
    }

    links.hyperlinks = follow_link_targets(remap_cells(*links.hyperlinks, edit), edit);
    {
        ValidationState& validation = editing_state(*this).validation;
        ValidationRules rules = remap_validation_rules(*validation.rules, edit);
        follow_rule_formulas(rules, edit);
        validation.rules = std::make_shared<ValidationRules>(std::move(rules));
        validation.flagged = std::make_shared<CellSet>(remap_set(*validation.flagged, edit));
    }
    if (!conditional.conditional_rules->empty())
        conditional.conditional_rules =
            std::make_shared<const ConditionalRules>(remap_rules(*conditional.conditional_rules, edit));
    for (EmbeddedPivot& pivot : view.embedded_pivots) {
        uint64_t& a = rows ? pivot.anchor_row : pivot.anchor_col;
        a = edit.map(a).value_or(a - count_below(edit, a));
    }
    // Plots hang from their anchor cells and move with them; a plot whose
    // anchor row or column goes hangs from the next one. The ranges quoted
    // in their texts follow as formulas' references do.
    for (EmbeddedPlot& plot : plots.list) {
        uint64_t& a = rows ? plot.anchor_row : plot.anchor_col;
        a = edit.map(a).value_or(a - count_below(edit, a));
        std::string now = rewrite_plot_quoted_refs(
            plot.source, [&](const std::string& f) { return formula::rewrite_for_axis_edit(f, edit); });
        if (now != plot.source) {
            plot.source = std::move(now);
            this->edit.meta_changed = true;
        }
    }
    if (data.dataset && !data.dataset->lazy_source) data.dataset = remap_dataset(*data.dataset, edit);

    // Counts.
    uint64_t& used = rows ? view.used_rows : view.used_cols;
    if (edit.insert) used += edit.indexes.size();
    else used -= std::min(used, count_below(edit, used));

    if (rows && content.cell_store) {
        // Rows move whole in the cell store; its strings stay interned.
        constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
        content.cell_store = std::make_shared<sheetcore::CellStore>(
            content.cell_store->with_rows_moved([&](uint32_t r) -> std::optional<uint32_t> {
                auto to = edit.map(r);
                if (!to || *to > kLimit) return std::nullopt;
                return static_cast<uint32_t>(*to);
            }));
        for (const auto& [cell, text] : rewritten) store_text_in_cell_store(cell, text);
    } else {
        rebuild_cell_store();
    }
    // The server of a shared sheet moves the cells of a RowInsert, ColInsert,
    // RowDelete or ColDelete as they are: each formula the edit rewrote
    // follows it as its own text, or the server, and every window that
    // opens the document from it, would keep the references from before.
    for (const auto& [cell, text] : rewritten) {
        if (!reporting()) break;
        if (cell.row > std::numeric_limits<uint32_t>::max() || cell.col > std::numeric_limits<uint32_t>::max()) continue;
        collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(cell.row),
                               static_cast<uint32_t>(cell.col), std::optional<std::string>(text));
    }
    remap_filter(filter, edit);
    // The ranges added to the selection keep to their cells, as a rule's
    // range does: a later Clear or Delete over them takes what the user
    // selected, not what moved into its place.
    {
        std::vector<formula::CellRange> extras;
        for (formula::CellRange r : view.extra_ranges) {
            uint64_t& a = rows ? r.row0 : r.col0;
            uint64_t& b = rows ? r.row1 : r.col1;
            const uint64_t lo = std::min(a, b), hi = std::max(a, b);
            const auto span = remap_span(edit, lo, hi - lo + 1);
            if (!span) continue;
            a = span->first;
            b = span->first + span->second - 1;
            extras.push_back(r);
        }
        view.extra_ranges = std::move(extras);
    }
    if (rows) {
        rebuild_visible_rows();
    } else {
        rebuild_visible_cols();
        // The rows a column filter hides follow its column.
        if (filter.filter_enabled) rebuild_visible_rows();
    }
    rebuild_row_offsets();
    sync_row_list(*this);
    after_structure_change();
    for (const Cell& goal : unsolved) {
        const auto to = map_cell(edit, goal);
        if (!to) continue;
        const auto text = content.cell_texts->find(*to);
        if (text != content.cell_texts->end() && solver_goal_kind(text->second) != SolveKind::None)
            recalc.pending_solver_goals.insert(*to);
    }
    host_->structure_edited(edit, reporting());
}

void DataTable::move_row_layout(const AxisEdit& edit) {
    links.hyperlinks = follow_link_targets(remap_cells(*links.hyperlinks, edit), edit);
    if (!conditional.conditional_rules->empty())
        conditional.conditional_rules =
            std::make_shared<const ConditionalRules>(remap_rules(*conditional.conditional_rules, edit));
    format.cell_styles = remap_cells(*format.cell_styles, edit);
    format.row_styles = std::make_shared<AxisStyleMap>(remap_axis(*format.row_styles, edit));
    view.row_heights = remap_axis(view.row_heights, edit);
    rebuild_row_offsets();
}

std::vector<Cell> DataTable::unsolved_goals() const {
    std::vector<Cell> goals(recalc.pending_solver_goals.begin(), recalc.pending_solver_goals.end());
    for (const auto& [anchor, token] : recalc.pending_solves) goals.push_back(anchor);
    return goals;
}

void DataTable::drop_running_work() {
    // Jobs and draws still running belong to the old content: a new
    // generation drops their results, and no token matches a late draw.
    ++recalc.recalc_generation;
    recalc.recalculating = false;
    recalc.pending_recalc.clear();
    recalc.pending_solver_goals.clear();
    recalc.recalc_in_flight.clear();
    recalc.recalc_in_flight_job.reset();
    recalc.sample_tokens.clear();
    recalc.resampling_cells.clear();
    recalc.refreshing_anchors.clear();
    // Running solves are for cells that may have moved: none lands.
    for (auto& [anchor, token] : recalc.pending_solves) token->store(true);
    recalc.pending_solves.clear();
    recalc.solving_cells.clear();
}

void DataTable::after_structure_change() {
    // Whatever was computed or drawn for the old layout is dropped, hits
    // with it.
    drop_running_work();
    search.search_hits.clear();
    search.search_hit_set = std::make_shared<CellSet>();
    search.current_hit = 0;
    ++content.change_counter;
    ++content.render_generation;
    edit.modified = true;
}

std::optional<std::string> DataTable::refuse_structure_edit(const char* op, const std::vector<uint64_t>& indexes,
                                                             bool insert) const {
    if (!reporting() || indexes.empty()) return std::nullopt;
    // A shared sheet carries indexes and counts in 32 bits.
    const uint64_t last = indexes.back() + (insert ? 1 : 0);
    if (last > kDocOpLimit)
        return fmt::format("{}: index {} is past what a shared sheet can carry", op, indexes.back());
    return std::nullopt;
}

void DataTable::report_structure(StructureOpKind kind, const std::vector<uint64_t>& indexes) {
    if (!reporting() || !collab.structure_listener) return;
    auto runs = runs_of(indexes);
    // The last run first, so that each op's index holds when it is applied.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        collab.structure_listener(*collab.collab_sheet_id,
                                  StructureOp{kind, static_cast<uint32_t>(it->first), static_cast<uint32_t>(it->second)});
}

std::optional<std::string> DataTable::delete_rows(const std::vector<uint64_t>& rows) {
    if (rows.empty()) return std::nullopt;
    if (auto refused = refuse_structure_edit("delete_rows", rows, false)) return refused;
    report_structure(StructureOpKind::RowDelete, rows);
    VX_LOG_DEBUG(kStructureLog, "[delete_rows] {} rows from {}", rows.size(), rows.front());
    const AxisEdit edit{true, false, rows};
    const std::vector<Cell> stale = structure_stale_anchors(*this, edit);
    clear_blocks_losing_their_anchor(*this, edit);
    apply_axis_edit(edit);
    refresh_formula_cache();
    structure_redraw_anchors(*this, stale);
    return std::nullopt;
}

std::optional<std::string> DataTable::delete_cols(const std::vector<uint64_t>& cols) {
    if (cols.empty()) return std::nullopt;
    if (auto refused = refuse_structure_edit("delete_cols", cols, false)) return refused;
    report_structure(StructureOpKind::ColDelete, cols);
    const AxisEdit edit{false, false, cols};
    const std::vector<Cell> stale = structure_stale_anchors(*this, edit);
    clear_blocks_losing_their_anchor(*this, edit);
    apply_axis_edit(edit);
    refresh_formula_cache();
    structure_redraw_anchors(*this, stale);
    return std::nullopt;
}

std::optional<std::string> DataTable::structural_step(HistoryKind kind, std::vector<uint64_t> indexes,
                                                      const std::function<std::optional<std::string>()>& run) {
    if (indexes.empty()) return std::nullopt;
    const bool insert = kind == HistoryKind::InsertBlankRow || kind == HistoryKind::InsertBlankCol;
    const char* op = kind == HistoryKind::DeleteRows   ? "delete_rows"
                     : kind == HistoryKind::DeleteCols ? "delete_cols"
                     : kind == HistoryKind::InsertBlankRow ? "insert_blank_row"
                                                           : "insert_blank_col";
    if (auto refused = refuse_structure_edit(op, indexes, insert)) return refused;
    auto before = take_structure();
    std::vector<std::pair<uint64_t, std::string>> plot_texts;
    for (const EmbeddedPlot& plot : plots.list) plot_texts.emplace_back(plot.id, plot.source);
    if (auto failed = run()) {
        swap_structure(*before);
        return failed;
    }
    HistoryEntry entry;
    entry.kind = kind;
    entry.indexes = std::move(indexes);
    // The plot texts are no part of the snapshot: the ones the edit
    // rewrote go with the step.
    for (auto& [id, text] : plot_texts) {
        const EmbeddedPlot* plot = plots.find(id);
        if (plot && plot->source != text) entry.plot_texts.push_back(PlotTextChange{id, std::move(text), plot->source});
    }
    std::weak_ptr<const StructureSnapshot> step = before;
    entry.structure = std::move(before);
    record(std::move(entry));
    compact_step_below_top(*this);
    host_->structure_step(std::move(step), true);
    host_->notify();
    return std::nullopt;
}

std::optional<std::string> DataTable::delete_rows_with_history(std::vector<uint64_t> rows) {
    rows = sorted_unique(std::move(rows));
    return structural_step(HistoryKind::DeleteRows, rows, [&] { return delete_rows(rows); });
}

std::optional<std::string> DataTable::delete_cols_with_history(std::vector<uint64_t> cols) {
    cols = sorted_unique(std::move(cols));
    return structural_step(HistoryKind::DeleteCols, cols, [&] { return delete_cols(cols); });
}

std::optional<std::string> DataTable::insert_blank(bool rows, uint64_t at) {
    const HistoryKind kind = rows ? HistoryKind::InsertBlankRow : HistoryKind::InsertBlankCol;
    return structural_step(kind, {at}, [&]() -> std::optional<std::string> {
        report_structure(rows ? StructureOpKind::RowInsert : StructureOpKind::ColInsert, {at});
        const AxisEdit edit{rows, true, {at}};
        const std::vector<Cell> stale = structure_stale_anchors(*this, edit);
        apply_axis_edit(edit);
        refresh_formula_cache();
        structure_redraw_anchors(*this, stale);
        return std::nullopt;
    });
}

void DataTable::follow_plot_texts_of_last_step(const std::vector<PlotTextChange>& changes) {
    HistoryEntry* step = nullptr;
    if (!history.undo_stack.empty() && history.undo_stack.back().structure) {
        const HistoryKind k = history.undo_stack.back().kind;
        if (k == HistoryKind::DeleteRows || k == HistoryKind::DeleteCols || k == HistoryKind::InsertBlankRow ||
            k == HistoryKind::InsertBlankCol)
            step = &history.undo_stack.back();
    }
    bool changed = false;
    for (const PlotTextChange& c : changes) {
        EmbeddedPlot* plot = plots.find(c.plot_id);
        if (!plot || plot->source != c.before) continue;
        plot->source = c.after;
        changed = true;
        if (!step) continue;
        // The step's own change of this text ends where this one starts.
        auto own = std::find_if(step->plot_texts.begin(), step->plot_texts.end(),
                                [&](const PlotTextChange& p) { return p.plot_id == c.plot_id; });
        if (own != step->plot_texts.end()) own->after = c.after;
        else step->plot_texts.push_back(c);
    }
    if (!changed) return;
    edit.meta_changed = true;
    if (recalc.refresh_plots) recalc.refresh_plots(*this);
}

std::optional<std::string> DataTable::insert_blank_row(uint64_t at) { return insert_blank(true, at); }

std::optional<std::string> DataTable::insert_blank_col(uint64_t at) { return insert_blank(false, at); }

// The indexes shown between two display positions, inclusive, sorted. Past
// its last entry a display list goes on one by one (the rows below the list
// show as ever), so those positions count too; an empty list is every index.
template <class List>
static std::vector<uint64_t> selected_span(const List& list, uint64_t pa, uint64_t pb) {
    std::vector<uint64_t> out;
    for (uint64_t p = std::min(pa, pb); p <= std::max(pa, pb); ++p) out.push_back(mapped_position(list, p));
    return sorted_unique(std::move(out));
}

// The indexes shown from index x to index y, inclusive, in display order.
// A hidden end (the cursor on a row a filter hid after it was selected) is
// not itself one of them: it stands just before the first index shown
// after it, so the shown indexes between the two ends are taken and none
// beyond them.
template <class List>
static std::vector<uint64_t> shown_between(const List& list, uint64_t x, uint64_t y) {
    // Each end as the half-open run of display positions it covers.
    auto run = [&](uint64_t index) -> std::pair<uint64_t, uint64_t> {
        if (const auto p = display_position(list, index)) return {*p, *p + 1};
        const uint64_t next = nearest_display_position(list, index);
        const uint64_t at = next < list.size() && list[next] > index ? next : list.size();
        return {at, at};
    };
    const auto a = run(x), b = run(y);
    const uint64_t lo = std::min(a.first, b.first), end = std::max(a.second, b.second);
    if (end <= lo) return {};
    return selected_span(list, lo, end - 1);
}

std::vector<uint64_t> DataTable::selected_axis_span(bool rows) const {
    if (!view.cursor) return {};
    const Cell anchor = view.selection_anchor.value_or(*view.cursor);
    if (rows) return shown_between(view.visible_rows, anchor.row, view.cursor->row);
    return shown_between(view.visible_cols, anchor.col, view.cursor->col);
}

std::vector<uint64_t> DataTable::selected_axis_indexes(bool rows) const {
    std::vector<uint64_t> out = selected_axis_span(rows);
    for (const formula::CellRange& r : view.extra_ranges) {
        const uint64_t a = rows ? r.row0 : r.col0, b = rows ? r.row1 : r.col1;
        const std::vector<uint64_t> span =
            rows ? shown_between(view.visible_rows, a, b) : shown_between(view.visible_cols, a, b);
        out.insert(out.end(), span.begin(), span.end());
    }
    return sorted_unique(std::move(out));
}

std::optional<std::string> DataTable::delete_selected_rows() {
    if (refuse_read_only()) return std::nullopt;
    if (!view.cursor) {
        VX_LOG_DEBUG("datatable::selection::operations", "[delete_selected_rows] no cursor, returning 0");
        return std::nullopt;
    }
    auto refused = delete_rows_with_history(selected_axis_indexes(true));
    // The ranges added to the selection went with their rows; kept, they
    // would mark the rows that moved up into their place.
    if (!refused) view.extra_ranges.clear();
    host_->notify();
    return refused;
}

std::optional<std::string> DataTable::delete_selected_cols() {
    if (refuse_read_only()) return std::nullopt;
    if (!view.cursor) return std::nullopt;
    auto refused = delete_cols_with_history(selected_axis_indexes(false));
    if (!refused) view.extra_ranges.clear();
    host_->notify();
    return refused;
}

void DataTable::delete_selection_rows() {
    // The read-only check comes before any spill is touched.
    if (refuse_read_only()) return;
    if (!view.cursor) return;
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown) return;
    // The rows of every range of the selection: the grown rectangle's and
    // those of the ranges added to it.
    std::vector<std::pair<uint64_t, uint64_t>> spans{{grown->row0, grown->row1}};
    for (const formula::CellRange& r : view.extra_ranges)
        spans.emplace_back(std::min(r.row0, r.row1), std::max(r.row0, r.row1));
    std::vector<Cell> cut;
    for (const auto& [anchor, e] : spill.formula_cache) {
        const uint64_t last = e.end_row == 0 ? 0 : e.end_row - 1;
        for (const auto& [top, bottom] : spans) {
            if (anchor.row <= bottom && last >= top) {
                cut.push_back(anchor);
                break;
            }
        }
    }
    std::vector<uint64_t> rows;
    for (const auto& [top, bottom] : spans) {
        const std::vector<uint64_t> shown = shown_between(view.visible_rows, top, bottom);
        rows.insert(rows.end(), shown.begin(), shown.end());
    }
    rows = sorted_unique(std::move(rows));
    // The spills go inside the step, so its snapshot (taken first) holds
    // them and one undo brings rows and spills back.
    edit.structure_notice = structural_step(HistoryKind::DeleteRows, rows, [&]() -> std::optional<std::string> {
        for (const Cell& a : cut) clear_spill_keep_anchor(a.row, a.col);
        // The blocks the rows cut through are drawn again from their
        // rewritten formulas once the rows are gone.
        const AxisEdit gone{true, false, sorted_unique(rows)};
        std::vector<Cell> redraw;
        for (const Cell& a : cut) {
            if (auto to = map_cell(gone, a)) redraw.push_back(*to);
        }
        auto failed = delete_rows(rows);
        if (!failed) structure_redraw_anchors(*this, redraw);
        return failed;
    });
    view.cursor.reset();
    view.selection_anchor.reset();
    view.extra_ranges.clear();
    pointer.whole_rows_selected = false;
    pointer.whole_cols_selected = false;
    host_->notify();
}

void DataTable::delete_selection_cols() {
    edit.structure_notice = delete_selected_cols();
    view.cursor.reset();
    view.selection_anchor.reset();
    view.extra_ranges.clear();
    pointer.whole_cols_selected = false;
    host_->notify();
}

// --- rebuilding what follows the texts ----------------------------------------

void DataTable::rebuild_cell_store() {
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    const CellTextMap& texts = *content.cell_texts;
    // Each chunk's cells, gathered and put in row and column order on the
    // pool: a row's cells then go in one after another, left to right, so
    // the row is looked up while it is still in cache and a sparse row only
    // ever appends.
    struct Entry {
        uint32_t row;
        uint32_t col;
        const std::string* text;
    };
    std::vector<std::vector<Entry>> chunks(texts.bucket_count());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks.size(), 8), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t b = range.begin(); b != range.end(); ++b) {
            std::vector<Entry>& out = chunks[b];
            for (auto it = texts.begin(b); it != texts.end(b); ++it) {
                const auto& [cell, text] = *it;
                if (text.empty() || cell.row > kLimit || cell.col > kLimit) continue;
                out.push_back(Entry{static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col), &text});
            }
            std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
                return a.row != b.row ? a.row < b.row : a.col < b.col;
            });
        }
    });
    // The chunks' cells in turn, written as one by one in that order would
    // write them.
    std::vector<size_t> starts(chunks.size() + 1, 0);
    for (size_t b = 0; b < chunks.size(); ++b) starts[b + 1] = starts[b] + chunks[b].size();
    auto placed = sheetcore::touched_vector<sheetcore::CellStore::PlacedText>(starts.back());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks.size(), 8), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t b = range.begin(); b != range.end(); ++b) {
            sheetcore::CellStore::PlacedText* out = placed.data() + starts[b];
            for (const Entry& e : chunks[b]) *out++ = {e.row, e.col, *e.text};
        }
    });
    auto store = std::make_shared<sheetcore::CellStore>();
    store->put_texts(placed);
    content.cell_store = std::move(store);
}

void DataTable::rebuild_visible_rows() {
    view.visible_rows.clear();
    RowFilter row_filter{text_reader(), {}, filter.header_row, filter.data_end_row};
    for (const auto& [col, column] : *filter.columns) {
        if (!column.chosen) continue;
        row_filter.columns.push_back({col, {column.chosen->begin(), column.chosen->end()}});
    }
    // A Data View filters in its query (apply_data_view_filters), never
    // over the loaded window, where the rows outside it read as empty.
    const bool filtering = !row_filter.columns.empty() && row_filter.header_row && !is_data_view();
    if (view.hidden_rows.empty() && view.row_order.empty() && !filtering) {
        row_list().scroll_to_offset(0.0);
        return;
    }
    // The rows to list: the base order, then the rows after it up to past
    // the last hidden row and, while filtering, to the end of the content.
    uint64_t n = view.row_order.size();
    if (!view.hidden_rows.empty()) {
        uint64_t last_hidden = 0;
        for (uint64_t r : view.hidden_rows) last_hidden = std::max(last_hidden, r);
        n = std::max(n, last_hidden + 2);
    }
    if (filtering) {
        uint64_t end = row_extent();
        if (data.dataset) end = std::max(end, data.dataset->total_rows);
        for (const auto& [cell, value] : *content.cell_values) end = std::max(end, cell.row + 1);
        if (row_filter.data_end_row) end = std::min(end, *row_filter.data_end_row + 1);
        n = std::max(n, end);
    }
    std::vector<uint64_t> candidates;
    candidates.reserve(n);
    for (uint64_t r : view.row_order)
        if (!view.hidden_rows.count(r)) candidates.push_back(r);
    for (uint64_t r = view.row_order.size(); r < n; ++r)
        if (!view.hidden_rows.count(r)) candidates.push_back(r);
    if (filtering) {
        const bool parallel = candidates.size() >= kParallelFilterRows;
        candidates = filter_rows(row_filter, std::move(candidates), parallel);
        // Past its end the list goes on row by row, which would show the
        // rows filtered out at the tail: it ends on the first row after them.
        if (candidates.empty() || candidates.back() < n) candidates.push_back(n);
    }
    view.visible_rows = std::move(candidates);
    row_list().scroll_to_offset(0.0);
}

}  // namespace datatable
