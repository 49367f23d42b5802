// The formula cache of a sheet's grid anchors: keeping each anchor's value
// equal to its block's first value, redrawing an anchor's block, and
// compacting the string table of formula results. The operations are
// members of DataTable; this header holds the rule they share and the step
// that brings queued values in before a block is drawn.
#pragma once

#include <cstddef>
#include <string_view>

namespace datatable {

class DataTable;

// A block is drawn from the sheet's values as they stand, unlike a formula
// cell, which a job evaluates after its inputs. When a queued job still
// holds the value of a cell that `formula` (with its "=") reads on its own
// sheet, that job is run and applied now, so the block reads final values.
void settle_queued_values_read_by(DataTable& sheet, std::string_view formula);

}  // namespace datatable

namespace datatable::formula_cache {

// Whether a result table of `table_len` strings with `live_ids` of them in
// use is worth rebuilding: more than half of it must be dead (at least one
// live id is counted).
inline bool worth_compacting(std::size_t table_len, std::size_t live_ids) {
    return table_len > 2 * (live_ids == 0 ? 1 : live_ids);
}

}  // namespace datatable::formula_cache
