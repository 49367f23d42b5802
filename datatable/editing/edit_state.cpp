// The commit state of a sheet.
#include "datatable/editing/edit_state.h"

#include "datatable/data_table.h"

namespace datatable {

SheetEditState& editing_state(DataTable& sheet) {
    if (!sheet.edit.editing) sheet.edit.editing = std::make_shared<SheetEditState>();
    return *sheet.edit.editing;
}

const SheetEditState& editing_state(const DataTable& sheet) {
    // One default instance serves every sheet whose `editing` is null; a reference kept to it
    // misses the state the non-const overload creates later.
    static const SheetEditState fresh;
    return sheet.edit.editing ? *sheet.edit.editing : fresh;
}

}  // namespace datatable
