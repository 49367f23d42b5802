// Clearing every conditional rule of a sheet, beside the clearing of the
// rules a selection touches (DataTable::clear_conditional_formats_in_selection).
#pragma once

#include "datatable/data_table.h"

namespace datatable {

// Data ▸ Conditional Formatting ▸ Clear Rules from Sheet: every conditional
// rule goes as one ConditionalFormats step, recorded even when there was
// none, and the sheet counts as edited. The caller refuses a view-only sheet.
void clear_all_conditional_rules(DataTable& t);

}  // namespace datatable
