// How far a plain sheet's filter block reaches once rows were typed right
// below it, and what its column filters let through there.
#pragma once

#include "datatable/model/autofilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace datatable {

class DataTable;

// The filter's block carried over the rows typed right below it.
struct GrownFilterBlock {
    uint64_t data_end_row = 0;
    // The column filters with the values new to the block let through:
    // only a value the user unticked hides a row typed after it.
    std::shared_ptr<const std::map<uint64_t, ColumnFilter>> columns;
};

// The block grown while any filter column of the next row holds a text (as
// Create Filter finds the block's end), so rows added to a filtered table
// are filtered and sorted with it; none when it does not grow. Only a
// plain sheet's block grows.
std::optional<GrownFilterBlock> grown_filter_block(const DataTable& t);

// Installs a grown block in the sheet's filter.
void install_filter_block(DataTable& t, const GrownFilterBlock& block);

}  // namespace datatable
