// The sheet's own undo and redo history beside a peer's changes to a shared
// sheet: a peer's rows, columns and sorts move the cells the own steps name,
// and a peer's texts must not be taken back by an own structural step, nor
// a peer's formats, rules or layout by an own step that puts them back whole.
#include "datatable/history/peer_changes.h"

namespace datatable {

namespace {

// Whether a step names its cells and nothing else keyed by position, so
// that moving its cells' indexes keeps it true.
bool names_only_cells(const HistoryEntry& e) {
    return e.kind == HistoryKind::Cells && !e.structure && e.spill_cells.empty() && e.random_draws.empty() &&
           e.plot_texts.empty() && !e.cache_entry && !e.dataset_sides[0] && !e.dataset_sides[1];
}

// Takes the steps from the bottom of the stack up to `newest` out, with the
// rest of the command `newest` belongs to. On the undo stack a step that is
// joined goes with the one below it; on the redo stack with the one above.
void cut_from(std::vector<HistoryEntry>& stack, size_t newest, bool undo) {
    size_t last = newest;
    if (undo)
        while (last + 1 < stack.size() && stack[last + 1].joined) ++last;
    else
        while (last + 1 < stack.size() && stack[last].joined) ++last;
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(last + 1));
}

// Takes the step at `at` out alone, leaving the rest of its command one.
void take_out(std::vector<HistoryEntry>& stack, size_t at, bool undo) {
    const bool joined = stack[at].joined;
    // The step that headed its command hands that on: the one above it on
    // the undo stack, the one below it on the redo stack.
    if (!joined) {
        if (undo && at + 1 < stack.size()) stack[at + 1].joined = false;
        if (!undo && at > 0) stack[at - 1].joined = false;
    }
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at));
}

bool is_formula(std::string_view text) { return text.size() >= 2 && text.front() == '='; }

// Where an index goes, nothing for one deleted; and a formula's text as
// the change rewrote it, nothing when the change cannot say.
struct Move {
    bool rows = true;
    std::function<std::optional<uint64_t>(uint64_t)> to;
    std::function<std::optional<std::string>(std::string_view)> formula;
};

bool follows(const HistoryEntry& e, const Move& move) {
    if (!names_only_cells(e)) return false;
    for (const CellUndoRecord& r : e.cells) {
        const bool formulas = is_formula(r.text) || (r.previous && is_formula(*r.previous));
        if (formulas && !move.formula) return false;
    }
    return true;
}

void follow_stack(std::vector<HistoryEntry>& stack, bool undo, const Move& move) {
    for (size_t i = stack.size(); i-- > 0;)
        if (!follows(stack[i], move)) {
            cut_from(stack, i, undo);
            break;
        }
    for (size_t i = stack.size(); i-- > 0;) {
        HistoryEntry& e = stack[i];
        std::vector<CellUndoRecord> kept;
        kept.reserve(e.cells.size());
        for (CellUndoRecord& r : e.cells) {
            uint64_t& index = move.rows ? r.row : r.col;
            const auto moved = move.to(index);
            if (!moved) continue;
            index = *moved;
            if (is_formula(r.text)) r.text = *move.formula(r.text);
            if (r.previous && is_formula(*r.previous)) r.previous = *move.formula(*r.previous);
            kept.push_back(std::move(r));
        }
        e.cells = std::move(kept);
        // The ids belong to the cell store the change rebuilt; Undo then
        // takes the texts themselves.
        e.text_ids.clear();
        if (e.cells.empty()) take_out(stack, i, undo);
    }
}

void drop_structural(std::vector<HistoryEntry>& stack, bool undo) {
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i].structure) {
            cut_from(stack, i, undo);
            return;
        }
}

// Whether undoing or redoing the step installs a part of the sheet's
// metadata whole (styles, flags, merges, rules, validations, links, the
// frozen panes, widths or a pivot's configuration), as it stood on one side
// of the step: over a peer's later change of that part it would take the
// peer's change back with the own.
bool installs_meta(const HistoryEntry& e) {
    if (e.structure || e.cell_styles_sides[0] || e.cell_styles_sides[1] || e.styles_before || e.styles_after)
        return true;
    switch (e.kind) {
        case HistoryKind::ConditionalFormats:
        case HistoryKind::Validations:
        case HistoryKind::CellLinks:
        case HistoryKind::Freeze:
        case HistoryKind::Style:
        case HistoryKind::ColWidths:
        case HistoryKind::Pivot:
        case HistoryKind::Merge: return true;
        default: return false;
    }
}

void drop_meta_steps(std::vector<HistoryEntry>& stack, bool undo) {
    for (size_t i = stack.size(); i-- > 0;)
        if (installs_meta(stack[i])) {
            cut_from(stack, i, undo);
            return;
        }
}

}  // namespace

void DataTable::follow_peer_axis_edit(const formula::AxisEdit& edit) {
    Move move;
    move.rows = edit.rows;
    move.to = [&](uint64_t i) { return edit.map(i); };
    // A formula none of whose references moved keeps its text, as the
    // sheet's own cells do.
    move.formula = [&](std::string_view text) -> std::optional<std::string> {
        if (auto moved = formula::moved_by_axis_edit(text, edit)) return moved;
        return std::string(text);
    };
    follow_stack(history.undo_stack, true, move);
    follow_stack(history.redo_stack, false, move);
}

void DataTable::follow_peer_sort(uint64_t row0, const std::vector<uint32_t>& perm) {
    // New row row0 + i took old row row0 + perm[i].
    std::vector<uint64_t> to_new(perm.size());
    for (size_t i = 0; i < perm.size(); ++i) to_new[perm[i]] = row0 + i;
    Move move;
    move.rows = true;
    move.to = [&](uint64_t r) -> std::optional<uint64_t> {
        if (r < row0 || r - row0 >= to_new.size()) return r;
        return to_new[r - row0];
    };
    // A sorted formula's relative references move by its row's own
    // distance, which a step's text does not know: such steps cannot follow.
    follow_stack(history.undo_stack, true, move);
    follow_stack(history.redo_stack, false, move);
}

void DataTable::drop_steps_over_peer_cells() {
    drop_structural(history.undo_stack, true);
    drop_structural(history.redo_stack, false);
}

void drop_steps_over_peer_meta(DataTable& t) {
    drop_meta_steps(t.history.undo_stack, true);
    drop_meta_steps(t.history.redo_stack, false);
}

}  // namespace datatable
