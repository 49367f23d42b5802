// The commit state of a sheet.
#include "datatable/editing/edit_state.h"

#include "datatable/data_table.h"

namespace datatable {

SheetEditState& editing_state(DataTable& sheet) {
    if (!sheet.editing) sheet.editing = std::make_shared<SheetEditState>();
    return *sheet.editing;
}

const SheetEditState& editing_state(const DataTable& sheet) {
    static const SheetEditState fresh;
    return sheet.editing ? *sheet.editing : fresh;
}

}  // namespace datatable
