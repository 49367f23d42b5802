// The per-sheet records in their JSON form, and the 28-key sheet object of
// the metadata document. Keys come in the records' table order; absent
// optional values are null or left out as each record says. A float that is
// not finite is written as a number a reader accepts (0.0, or 80.0 for a
// column width), never as null: null stands only for an absent value.
#pragma once

#include <vector>

#include "platform/json/value.h"
#include "projectdef/model/project.h"

namespace projectdef {

json::Value color_json(const RgbaColor& c);
json::Value color_json(const RuleColor& c);  // the same four numbers
json::Value range_json(const CellRange& r);
const char* cell_value_type_name(CellValueType t);

json::Value to_json(const CellStyleRecord& r);
json::Value to_json(const AxisStyleRecord& r);
json::Value to_json(const CellTypeFlagRecord& r);
json::Value to_json(const AxisTypeFlagRecord& r);
json::Value to_json(const CellEdit& r);
json::Value to_json(const PlotRecord& r);
json::Value to_json(const PivotConfig& r);
json::Value to_json(const EmbeddedPivotRecord& r);
json::Value to_json(const MergeRecord& r);
json::Value to_json(const ArrayBlockRecord& r);
json::Value to_json(const DerivedColumnRecord& r);
json::Value to_json(const DataViewRecord& r);
json::Value to_json(const SheetFilterState& r);
json::Value to_json(const QueryOrigin& r);
json::Value to_json(const ScaleStop& s);
json::Value to_json(const Condition& c);
json::Value to_json(const RuleEffect& e);
json::Value to_json(const ConditionalRule& r);
json::Value to_json(const DataValidationRecord& r);
json::Value to_json(const HyperlinkRecord& r);
json::Value to_json(const ExcelSheetExtras& r);

template <class T>
json::Value to_json_array(const std::vector<T>& records) {
    json::Array out;
    out.reserve(records.size());
    for (const T& r : records) out.push_back(to_json(r));
    return out;
}

// The sheet object: 28 keys from "kind" to "sparkline_formulas", then
// "overflow_cells" when there are cells the worksheet cannot hold (past its
// rows or columns, or a text past its length), which the reader adds back,
// then "array_blocks" when the sheet's list of array blocks is whole (the
// sheet holds array formulas), then "data_view" for a Data View with a
// sort or derived columns.
json::Value sheet_object(const ProjectSheet& sheet, const std::vector<CellEdit>& sparkline_formulas,
                         const std::vector<CellEdit>& overflow_cells = {});

}  // namespace projectdef
