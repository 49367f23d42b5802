// What the grid's render keeps on the sheet between frames (the DataTable
// member group `frame`): the sheet's own weak handle its listeners hold,
// the grid's focus handle, the vim command line it shows and the size the
// grid was laid out at.
#pragma once

#include "datatable/model/autofilter.h"
#include "datatable/render/solver_dimming.h"
#include "platform/ui/app.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/scroll.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;
namespace grid_frame {
struct FrameContext;
}

// Counts of the last frame, for the benchmarks: the cells built, the
// texts measured for them and the time spent building plain-sheet rows
// (rows the row list builds later in the frame add theirs).
struct FrameStats {
    uint64_t cells = 0;
    uint64_t text_measurements = 0;
    uint64_t row_build_ns = 0;
    // The Data View rows the Inspect pills' scan looked at.
    uint64_t inspect_rows = 0;
};

// What the open filter popup shows, kept while its column, search text
// and the filter's column map stay the same: the values matching the
// search with the select-all state, and the value list's scroll position
// (back at the top for another column or search).
struct FilterPopupCache {
    uint64_t col = 0;
    std::string search;
    std::shared_ptr<const std::map<uint64_t, ColumnFilter>> columns;
    // The column's values (held through `columns`) and the positions of the
    // shown ones among them; all of them while the search is empty.
    const std::vector<std::string>* values = nullptr;
    std::shared_ptr<const std::vector<uint32_t>> shown;
    // The values lower-cased once per list, for the search's keys.
    std::vector<std::string> lowered;
    const std::vector<std::string>* lowered_of = nullptr;
    std::shared_ptr<const std::map<uint64_t, ColumnFilter>> lowered_columns;
    std::string select_all_label;
    bool all_checked = false;
    ui::ScrollHandle scroll;
};

// The open validation dropdown's list scroll, and the item it last brought
// into view: a moved highlight scrolls to its item, the wheel may scroll on.
struct DropdownScroll {
    std::optional<std::pair<uint64_t, uint64_t>> cell;
    uint64_t revealed = 0;
    ui::ScrollHandle scroll;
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
    // The grid's top edge in window coordinates at its last layout, written
    // during the frame with the size.
    std::shared_ptr<std::optional<float>> laid_out_top = std::make_shared<std::optional<float>>();
    // The column header row's bottom edge, px below the grid's top, at the
    // last layout (a change asks for another frame, so that what is placed
    // over the grid follows); unset before the first.
    std::shared_ptr<std::optional<float>> header_bottom = std::make_shared<std::optional<float>>();
    std::shared_ptr<FrameStats> stats = std::make_shared<FrameStats>();
    // The cells in view that wait for a solver goal, kept between frames.
    render::DimmedCache dimmed;
    // The filter popup's shown values and scroll (shared: the frame reads
    // the sheet as const).
    std::shared_ptr<FilterPopupCache> filter_popup = std::make_shared<FilterPopupCache>();
    std::shared_ptr<DropdownScroll> dropdown = std::make_shared<DropdownScroll>();
    // The flagged cell (row, col) whose marker is under the pointer.
    std::optional<std::pair<uint64_t, uint64_t>> flag_hover;
    // What the row builders of the frames drawn since the last write share
    // with them (one per window showing the sheet); see
    // release_frame_row_maps.
    std::vector<std::weak_ptr<grid_frame::FrameContext>> row_contexts;
};

// Lets the painted frames' row builders drop the text, value and
// result-string maps they hold. A write calls it before it copies a shared
// map, so that it does not copy each chunk it writes into for frames that
// are done; a row such a builder makes afterwards reads the sheet's maps as
// they are then.
void release_frame_row_maps(GridFrame& frame);

}  // namespace datatable
