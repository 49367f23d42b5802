// The recalculation tests' sheet: texts typed through the commit path (the
// TypedSheet) and the value the engine stored for a cell, read back as the
// text it displays.
#pragma once

#include "datatable/data_table.h"
#include "datatable/tests/typed_sheet.h"

#include <string>
#include <string_view>

namespace datatable::testing {

// What a cell holds as a value: its display, or "none" without a value.
inline std::string value_of(const DataTable& t, std::string_view a1) {
    auto it = t.content.cell_values->find(at(a1));
    if (it == t.content.cell_values->end()) return "none";
    return it->second.display(*t.content.formula_result_strings);
}

}  // namespace datatable::testing
