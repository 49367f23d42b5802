// Structural steps' texts kept as change lists (see step_texts.h).
#include "datatable/history/step_texts.h"

#include "datatable/data_table.h"
#include "datatable/model/dag_register.h"
#include "datatable/recalc/fill_group.h"
#include "formula/references.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <optional>

namespace datatable {

namespace {

uint64_t& step_texts_axis(Cell& c, bool rows) { return rows ? c.row : c.col; }

// Where the edit takes a cell, and where a cell after it came from: the
// two directions of one AxisEdit. `marks` holds, for a deletion, each
// deleted index less the deletions below it, and for an insert, each
// insert point's new place; both ascend.
struct StepTextsMapping {
    formula::AxisEdit edit;
    std::vector<uint64_t> marks;

    explicit StepTextsMapping(formula::AxisEdit e) : edit(std::move(e)) {
        marks.reserve(edit.indexes.size());
        for (size_t k = 0; k < edit.indexes.size(); ++k)
            marks.push_back(edit.insert ? edit.indexes[k] + k + 1 : edit.indexes[k] - k);
    }

    std::optional<Cell> forward(Cell c) const {
        auto to = edit.map(step_texts_axis(c, edit.rows));
        if (!to) return std::nullopt;
        step_texts_axis(c, edit.rows) = *to;
        return c;
    }

    // The cell before the edit that lands on `c`; none for an inserted
    // blank index. Checked against the forward direction.
    std::optional<Cell> back(Cell c) const {
        const uint64_t n = step_texts_axis(c, edit.rows);
        const auto k = static_cast<uint64_t>(std::upper_bound(marks.begin(), marks.end(), n) - marks.begin());
        uint64_t from = 0;
        if (edit.insert) {
            if (k > n) return std::nullopt;
            from = n - k;
        } else {
            from = n + k;
            if (from < n) return std::nullopt;
        }
        auto to = edit.map(from);
        if (!to || *to != n) return std::nullopt;
        step_texts_axis(c, edit.rows) = from;
        return c;
    }
};

std::shared_ptr<CellTextMap> step_texts_rebuild(const CellTextMap& after, const std::vector<CellUndoRecord>& changes,
                                               const StepTextsMapping& mapping) {
    auto out = std::make_shared<CellTextMap>();
    out->reserve(after.size() + changes.size());
    for (const auto& [cell, text] : after)
        if (auto from = mapping.back(cell)) out->emplace(*from, text);
    for (const CellUndoRecord& r : changes) {
        const Cell cell{r.row, r.col};
        if (r.previous) out->insert_or_assign(cell, *r.previous);
        else out->erase(cell);
    }
    return out;
}

// Calls take(entry, out) over every entry of a chunked map, its chunks
// split over the pool, and gathers what each call adds to `out`.
template <class Map, class Take>
std::vector<CellUndoRecord> step_texts_gather(const Map& map, Take&& take) {
    std::vector<std::vector<CellUndoRecord>> parts(map.bucket_count());
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, map.bucket_count(), 16), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t b = r.begin(); b < r.end(); ++b)
                for (auto it = map.begin(b), end = map.end(b); it != end; ++it) take(*it, parts[b]);
        });
    });
    std::vector<CellUndoRecord> out;
    for (std::vector<CellUndoRecord>& part : parts)
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return out;
}

// What turns `after` back into `before`: every cell of `before` whose text
// does not arrive unchanged at its new place, with that text, and every
// cell that `after` fills over a place `before` left empty, as a removal.
// Every other cell of `before` comes back from `after` through the inverse
// of the edit (checked cell by cell), so the list gives `before` exactly.
std::vector<CellUndoRecord> step_texts_changes(const CellTextMap& before, const CellTextMap& after,
                                               const StepTextsMapping& mapping) {
    std::vector<CellUndoRecord> changes =
        step_texts_gather(before, [&](const auto& entry, std::vector<CellUndoRecord>& out) {
            const auto& [cell, text] = entry;
            if (auto to = mapping.forward(cell)) {
                auto it = after.find(*to);
                if (it != after.end() && it->second == text) return;
            }
            out.push_back(CellUndoRecord{cell.row, cell.col, text, {}});
        });
    std::vector<CellUndoRecord> removals =
        step_texts_gather(after, [&](const auto& entry, std::vector<CellUndoRecord>& out) {
            auto from = mapping.back(entry.first);
            if (from && !before.contains(*from)) out.push_back(CellUndoRecord{from->row, from->col, std::nullopt, {}});
        });
    changes.insert(changes.end(), std::make_move_iterator(removals.begin()), std::make_move_iterator(removals.end()));
    changes.shrink_to_fit();
    return changes;
}

// The registrations of every formula among `texts`, as a full refresh
// makes them: in sheet order, into an empty graph of a shape of its own.
FormulaGraph step_texts_graph(const CellTextMap& texts) {
    std::vector<std::pair<Cell, const std::string*>> formulas;
    for (const auto& [cell, text] : texts)
        if (text.size() > 1 && text.front() == '=') formulas.emplace_back(cell, &text);
    std::sort(formulas.begin(), formulas.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    FormulaGraph graph;
    graph.shape = dag::next_shape();
    graph.precedents.reserve(formulas.size());
    graph.formulas.reserve(formulas.size());
    dag::register_in_sheet_order(graph, formulas);
    return graph;
}

formula::AxisEdit step_texts_edit(const HistoryEntry& entry) {
    const bool rows = entry.kind == HistoryKind::DeleteRows || entry.kind == HistoryKind::InsertBlankRow;
    const bool insert = entry.kind == HistoryKind::InsertBlankRow || entry.kind == HistoryKind::InsertBlankCol;
    return formula::AxisEdit{rows, insert, entry.indexes};
}

bool step_texts_same(const std::shared_ptr<const CellTextMap>& a, const std::weak_ptr<const CellTextMap>& b) {
    return a && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

bool step_texts_compactable(HistoryKind kind) {
    return kind == HistoryKind::DeleteRows || kind == HistoryKind::DeleteCols || kind == HistoryKind::InsertBlankRow ||
           kind == HistoryKind::InsertBlankCol;
}

void compact_step_below_top(DataTable& sheet) {
    std::vector<HistoryEntry>& stack = sheet.history.undo_stack;
    if (stack.size() < 2) return;
    const HistoryEntry& top = stack.back();
    const HistoryEntry& below = stack[stack.size() - 2];
    if (!top.structure || !top.structure->cell_texts || !step_texts_compactable(below.kind) || !below.structure ||
        !below.structure->cell_texts || below.indexes.empty())
        return;
    // The top step's side from before it is what the step below left.
    std::shared_ptr<const CellTextMap> before = below.structure->cell_texts;
    std::shared_ptr<const CellTextMap> after = top.structure->cell_texts;
    std::weak_ptr<StructureSnapshot> step = below.structure;
    std::weak_ptr<const CellTextMap> held = before;
    auto mapping = std::make_shared<StepTextsMapping>(step_texts_edit(below));
    sheet.host().spawn_background([before, after, step, held, mapping]() mutable -> SheetHost::UiStep {
        auto changes = step_texts_changes(*before, *after, *mapping);
        before.reset();
        after.reset();
        auto list = std::make_shared<std::vector<CellUndoRecord>>(std::move(changes));
        return [step, held, list](DataTable& t) {
            auto snapshot = step.lock();
            if (!snapshot || !step_texts_same(snapshot->cell_texts, held)) return;
            for (HistoryEntry& e : t.history.undo_stack) {
                if (e.structure != snapshot) continue;
                e.cells = std::move(*list);
                // The registrations follow from the texts: they are made
                // again with them. What goes is freed in the background,
                // off the UI thread.
                auto texts = std::make_shared<std::shared_ptr<const CellTextMap>>(std::move(snapshot->cell_texts));
                auto graph = std::make_shared<FormulaGraph>(std::move(snapshot->graph));
                auto fills = std::make_shared<FillGroupMap>(std::move(snapshot->fill_groups));
                snapshot->cell_texts.reset();
                snapshot->graph = FormulaGraph();
                snapshot->fill_groups.clear();
                snapshot->fill_groups_of = 0;
                t.host().spawn_background([texts, graph, fills]() mutable -> SheetHost::UiStep {
                    texts.reset();
                    graph.reset();
                    fills.reset();
                    return [](DataTable&) {};
                });
                return;
            }
        };
    });
}

void prefetch_step_texts(DataTable& sheet) {
    std::vector<HistoryEntry>& stack = sheet.history.undo_stack;
    if (stack.empty()) return;
    const HistoryEntry& top = stack.back();
    if (!step_texts_compactable(top.kind) || !top.structure || top.structure->cell_texts || top.cells.empty()) return;
    std::shared_ptr<const CellTextMap> after = sheet.content.cell_texts;
    std::weak_ptr<const CellTextMap> read = after;
    const uint64_t generation = sheet.content.texts_generation;
    std::weak_ptr<StructureSnapshot> step = top.structure;
    auto changes = std::make_shared<const std::vector<CellUndoRecord>>(top.cells);
    auto mapping = std::make_shared<const StepTextsMapping>(step_texts_edit(top));
    sheet.host().spawn_background([after, read, generation, step, changes, mapping]() mutable -> SheetHost::UiStep {
        std::shared_ptr<const CellTextMap> texts = step_texts_rebuild(*after, *changes, *mapping);
        after.reset();
        return [texts, read, generation, step](DataTable& t) {
            auto snapshot = step.lock();
            // Made from the texts the sheet still shows, for a step that
            // still waits for them on the undo stack.
            if (!snapshot || snapshot->cell_texts || !step_texts_same(t.content.cell_texts, read) ||
                t.content.texts_generation != generation)
                return;
            for (const HistoryEntry& e : t.history.undo_stack)
                if (e.structure == snapshot) {
                    snapshot->cell_texts = texts;
                    return;
                }
        };
    });
}

void restore_step_texts(HistoryEntry& entry, const CellTextMap& after) {
    if (!entry.structure || !step_texts_compactable(entry.kind)) return;
    StructureSnapshot& s = *entry.structure;
    // Whole steps have no change list; a step whose map was made ahead of
    // the undo keeps its list until its registrations are made too.
    if (s.cell_texts && entry.cells.empty()) return;
    if (!s.cell_texts) s.cell_texts = step_texts_rebuild(after, entry.cells, StepTextsMapping(step_texts_edit(entry)));
    entry.cells.clear();
    entry.cells.shrink_to_fit();
    s.graph = step_texts_graph(*s.cell_texts);
    s.fill_groups.clear();
    s.fill_groups_of = 0;
    fill_group::refresh(s.fill_groups, s.fill_groups_of, s.graph.formulas);
}

}  // namespace datatable
