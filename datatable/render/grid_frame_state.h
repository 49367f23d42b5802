// What the grid's render keeps on the sheet between frames (the DataTable
// member group `frame`): the sheet's own weak handle its listeners hold,
// the grid's focus handle, the vim command line it shows and the size the
// grid was laid out at.
#pragma once

#include "datatable/render/solver_dimming.h"
#include "platform/ui/app.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace datatable {

class DataTable;

// Counts of the last frame, for the benchmarks: the cells built, the
// texts measured for them and the time spent building plain-sheet rows
// (rows the row list builds later in the frame add theirs).
struct FrameStats {
    uint64_t cells = 0;
    uint64_t text_measurements = 0;
    uint64_t row_build_ns = 0;
};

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
    std::shared_ptr<FrameStats> stats = std::make_shared<FrameStats>();
    // The cells in view that wait for a solver goal, kept between frames.
    render::DimmedCache dimmed;
};

}  // namespace datatable
