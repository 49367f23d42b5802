// The cells in view whose formulas wait for an unsolved solver goal: the
// goals themselves with the decision values they spilled, and every formula
// reading one of those, directly or through other formulas. The walk runs forward from the pending goals through the
// readers of each cell and the formulas whose references are too large to
// expand, so its cost is what the goals reach, and a cycle ends where the
// walk has been. The result is kept until the content, the goals or the
// cells in view change.
#pragma once

#include "datatable/model/cells.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace datatable {

class DataTable;

namespace render {

// What the kept set was made for: the sheet's content and graph, the cells
// in view (their data rows and columns) and the goals, as sorted cells.
struct DimmedKey {
    uint64_t change_counter = 0;
    uint64_t shape = 0;
    std::vector<uint64_t> rows;
    std::vector<uint64_t> cols;
    std::vector<Cell> goals;
    friend bool operator==(const DimmedKey&, const DimmedKey&) = default;
};

// The kept set and its key (in the sheet's `frame` group).
struct DimmedCache {
    DimmedKey key;
    std::shared_ptr<const CellSet> cells;
};

// Every cell the pending goals reach (the goals included), over the whole
// sheet.
CellSet cells_waiting_for_goals(const DataTable& sheet);

// The cells of rows x cols that wait for a goal, from the cache when its
// key holds; none while no goal is pending (the cache is dropped).
std::shared_ptr<const CellSet> dimmed_cells(const DataTable& sheet, const std::vector<uint64_t>& rows,
                                            const std::vector<uint64_t>& cols, DimmedCache& cache);

}  // namespace render
}  // namespace datatable
