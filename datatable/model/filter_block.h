// How far a plain sheet's filter block reaches once rows were typed right
// below it.
#pragma once

#include <cstdint>
#include <optional>

namespace datatable {

class DataTable;

// The filter's last row carried over the rows typed right below its block,
// while any filter column of the next row holds a text (as Create Filter
// finds the block's end), so rows added to a filtered table are filtered
// and sorted with it. Only a plain sheet's block grows; none without a
// filter.
std::optional<uint64_t> grown_filter_end(const DataTable& t);

}  // namespace datatable
