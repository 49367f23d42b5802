// What the grid's render keeps on the sheet between frames (the DataTable
// member group `frame`): the sheet's own weak handle its listeners hold,
// the grid's focus handle, the vim command line it shows and the size the
// grid was laid out at.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace datatable {

class DataTable;

// DataTable::frame.
struct GridFrame {
    // Replaced by every render; unset until the first.
    ui::WeakEntity<DataTable> weak_self;
    // Created with the sheet entity; keys and the Tab actions reach the
    // grid while it is focused.
    ui::FocusHandle focus_handle;
    // The vim command line (kept by the key handling): its prefix, one of
    // ':', '/' and '?', and its text; absent while it is closed.
    char vim_command_prefix = ':';
    std::optional<std::string> vim_command_line;
    // The grid's size at its last layout, written during the frame.
    std::shared_ptr<std::optional<ui::Size>> laid_out_size = std::make_shared<std::optional<ui::Size>>();
};

}  // namespace datatable
