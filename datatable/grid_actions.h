// The actions the sheet grid declares: Tab and Shift+Tab in the key context
// "DataTable", handled by listeners on the grid's own element. The list is an
// X-macro so that the application registers these names with its own at
// start-up (static registration would be dropped with an unused object file
// of a static library).
#pragma once

#define VANTORIX_DATATABLE_ACTIONS(X) \
    X(TableTab)                       \
    X(TableTabPrev)

namespace datatable::actions {
#define VANTORIX_DATATABLE_ACTION_NAME(name) inline constexpr const char* name = "datatable::" #name;
VANTORIX_DATATABLE_ACTIONS(VANTORIX_DATATABLE_ACTION_NAME)
#undef VANTORIX_DATATABLE_ACTION_NAME
}  // namespace datatable::actions
