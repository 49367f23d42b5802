// The application's one door to the sheet model: every module of src/
// reaches DataTable and the events a sheet emits through this header.
#pragma once

#include "datatable/data_table.h"
#include "datatable/sheet_events.h"
#include "platform/ui/app.h"

namespace vantorix {

using datatable::DataTable;
using SheetHandle = ui::Entity<datatable::DataTable>;
using WeakSheet = ui::WeakEntity<datatable::DataTable>;

// A new, empty sheet entity with its defaults.
inline SheetHandle new_sheet(ui::App& app) { return app.new_entity<DataTable>(DataTable::create); }

}  // namespace vantorix
