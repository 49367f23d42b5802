// The cells waiting for an unsolved solver goal (see solver_dimming.h).
#include "datatable/render/solver_dimming.h"

#include "datatable/data_table.h"
#include "datatable/model/dag.h"

#include <algorithm>

namespace datatable::render {

// The stack is explicit, so a long chain of formulas costs heap and not call depth. The set that
// is returned also serves as the record of where the walk has been.
CellSet cells_waiting_for_goals(const DataTable& sheet) {
    const FormulaGraph& g = sheet.graph;
    CellSet reached;
    // A goal's decision values, spilled beside it, wait with it: the walk
    // starts from its whole block.
    std::vector<Cell> todo;
    for (const Cell& goal : sheet.recalc.pending_solver_goals) {
        for (const Cell& c : sheet.spill_block_cells(goal.row, goal.col)) todo.push_back(c);
    }
    while (!todo.empty()) {
        const Cell c = todo.back();
        todo.pop_back();
        // A cell can be pushed by several readers before it is popped, so this insert is the test
        // that counts: it stops cycles and keeps a cell's readers from being expanded twice.
        if (!reached.insert(c).second) continue;
        if (const auto it = g.dependents.find(c); it != g.dependents.end())
            for (const Cell& reader : it->second)
                if (!reached.count(reader)) todo.push_back(reader);
        // These formulas are asked for separately with each reached cell; a formula returned more
        // than once is dropped by the insert above.
        if (!g.large_range_formulas.empty())
            for (const Cell& f : dag::large_range_dependents(c, reached, g.precedents, g.large_range_formulas))
                todo.push_back(f);
    }
    return reached;
}

std::shared_ptr<const CellSet> dimmed_cells(const DataTable& sheet, const std::vector<uint64_t>& rows,
                                            const std::vector<uint64_t>& cols, DimmedCache& cache) {
    const CellSet& goals = sheet.recalc.pending_solver_goals;
    if (goals.empty()) {
        cache = DimmedCache{};
        return nullptr;
    }
    DimmedKey key{sheet.content.change_counter, sheet.graph.shape, rows, cols,
                  std::vector<Cell>(goals.begin(), goals.end())};
    // Sorted so that equal goal sets compare equal whatever order the set yields them in. Rows and
    // columns stay as given, so the same view in another order is a miss.
    std::sort(key.goals.begin(), key.goals.end(),
              [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    // A view without waiting cells caches an empty set, not null, so it hits here too.
    if (cache.cells && cache.key == key) return cache.cells;
    const CellSet reached = cells_waiting_for_goals(sheet);
    auto shown = std::make_shared<CellSet>();
    // The smaller side is walked: the cells in view, or what was reached.
    if (reached.size() < rows.size() * cols.size()) {
        const auto has = [](const std::vector<uint64_t>& sorted, uint64_t x) {
            return std::binary_search(sorted.begin(), sorted.end(), x);
        };
        // The binary search needs sorted lists, and the caller's order is not relied on. With 50
        // rows and 20 columns in view, 30 reached cells come this way (30 < 1000).
        std::vector<uint64_t> rs = rows, cs = cols;
        std::sort(rs.begin(), rs.end());
        std::sort(cs.begin(), cs.end());
        for (const Cell& c : reached)
            if (has(rs, c.row) && has(cs, c.col)) shown->insert(c);
    } else {
        for (uint64_t r : rows)
            for (uint64_t c : cols)
                if (reached.count(Cell{r, c})) shown->insert(Cell{r, c});
    }
    cache.key = std::move(key);
    cache.cells = std::move(shown);
    return cache.cells;
}

}  // namespace datatable::render
