// The places a field can sit in the pivot editor, the payload every drag
// there carries, taking one entry out of a slot, and the case-insensitive
// search the field list and the value filter popup share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/model/pivots.h"

namespace pivottable {

// Rows … Filters name the configuration's lists; FieldList is the source's
// list of fields, which the configuration does not hold.
enum class PivotSlot : uint8_t { Rows = 0, Columns = 1, Values = 2, Filters = 3, FieldList = 4 };

// What a drag in the editor carries: the source column (for a value chip
// its `source_col`, never its display name), the position in the list it
// came from (meaningless from the field list) and that list.
struct PivotFieldDrag {
    std::string field;
    size_t index = 0;
    PivotSlot slot = PivotSlot::FieldList;
};

// Removes the entry at `index` of the list `slot` names; later entries move
// up. A position at or past the end, and FieldList, change nothing.
void remove_from_slot(datatable::PivotConfig& config, size_t index, PivotSlot slot);

// The items that hold `query` (already lower-cased) once lower-cased
// themselves (full Unicode), in their order; every item for an empty query.
std::vector<std::string> filter_by_search(const std::vector<std::string>& items, std::string_view query);

// The short label of an aggregation as the editor shows it: "SUM", "COUNT",
// "COUNTD", "AVG", "MIN", "MAX", "STDEV".
const char* aggregation_label(datatable::PivotAggregation aggregation);
inline constexpr datatable::PivotAggregation kAggregations[] = {
    datatable::PivotAggregation::Sum,     datatable::PivotAggregation::Count, datatable::PivotAggregation::CountDistinct,
    datatable::PivotAggregation::Average, datatable::PivotAggregation::Min,   datatable::PivotAggregation::Max,
    datatable::PivotAggregation::StdDev,
};

}  // namespace pivottable
