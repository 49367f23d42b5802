// The Data menu's actions on the active sheet: Sort Z → A, Remove
// Duplicates, Create Filter and Text to Columns, and the conditional
// formatting items (the quick rule dialogs, Clear Rules from the sheet or
// the selection). Each body runs in the sheet action frame: bubbling pass,
// a live root object and an active sheet tab, else nothing and no card.
#pragma once

#include <string_view>

#include "src/actions/app_actions.h"
#include "src/dialogs/sheet_dialogs.h"

namespace vantorix {

// The body of a data or conditional-formatting action; null for any other
// name.
ActionBody data_action_body(std::string_view name);

// The Text to Columns dialog opened on a sheet: the selection's left column
// (column 0 without a selection); its rows when it spans several, else the
// rows from below the frozen ones to the last used one; the first five
// non-empty texts of those rows; the default delimiter and options.
TextToColumnsState text_to_columns_for(datatable::DataTable& sheet);

}  // namespace vantorix
