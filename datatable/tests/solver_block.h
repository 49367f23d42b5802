// A solver's result block for the clearing tests: E1:E3 with the goal's
// text in E1 and the values 7, 8 and 9, as a solve leaves it.
#pragma once

#include "datatable/data_table.h"
#include "datatable/tests/sheet_fixture.h"

#include <memory>
#include <string>

namespace datatable::testing {

inline void solver_block(DataTable& t) {
    t.write_texts({CellWrite{at("E1"), std::string("goal")}}, false);
    t.spill.formula_cache[at("E1")] = FormulaCacheEntry{"goal", "7", "SOLVER", 3, 4, 1, false};
    auto owners = std::make_shared<AnchorMap>(*t.spill.spill_anchors);
    (*owners)[at("E2")] = at("E1");
    (*owners)[at("E3")] = at("E1");
    t.spill.spill_anchors = owners;
    t.rebuild_spill_keys();
    auto values = std::make_shared<CellValueMap>(*t.content.cell_values);
    (*values)[at("E1")] = sheetcore::Value::number(7);
    (*values)[at("E2")] = sheetcore::Value::number(8);
    (*values)[at("E3")] = sheetcore::Value::number(9);
    t.content.cell_values = values;
}

}  // namespace datatable::testing
