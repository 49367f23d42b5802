// Body rows kept between frames: a sheet's row is built once and drawn
// again from its kept layout and recorded paint (ui::KeptSubtree, shifted
// to where the row now stands), for as long as nothing it
// shows can have changed (the content's generations, the format, links,
// filter, a data set's window and derived columns, selection, columns,
// theme and fonts, and the row's own place and height). In a plain sheet
// the selection and the cursor count per row: only the rows whose part of
// them changed are built again, and while the in-cell editor is open only
// its row is built each frame. A sheet being searched, a data set being
// edited, an edited merged range, or a sheet carrying pivots, conditional
// rules or solver goals builds every row anew.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datatable/render/frame_context.h"
#include "platform/ui/element.h"

namespace datatable::grid_frame {

class RowReuse;

// The reuse of `fx`'s sheet for this frame, or null when its rows are all
// built anew (also when `plain_frame` is false). `owner` is the sheet's
// frame statistics, which live as long as the sheet. The frame's row list
// holds the reuse, and with it the rows kept for the frame after.
std::shared_ptr<RowReuse> begin_row_reuse(const FrameContext& fx, const CellContent& content,
                                          const std::shared_ptr<FrameStats>& owner, bool plain_frame);

// The row at display position `view_row` (data row `data_row`): the kept
// element when its key still holds, else `build()`'s, kept for the frames
// after. `cells` is what the row is built from.
template <class Build>
ui::AnyElement reused_row(RowReuse* reuse, const CellContext& cells, uint64_t view_row, uint64_t data_row,
                          float height, std::optional<uint64_t> upper_row, Build&& build);

// Off, every row is built each frame (frames built both ways compare
// equal).
void set_row_reuse_enabled(bool on);
bool row_reuse_enabled();

// The rows kept for all sheets on this thread (held by the row lists of
// the frames that drew them).
size_t kept_row_count();

// ---------------------------------------------------------------------------

namespace detail {
std::string row_key(const RowReuse& reuse, const CellContext& cells, uint64_t view_row, uint64_t data_row,
                    float height, std::optional<uint64_t> upper_row);
bool built_every_frame(const RowReuse& reuse, uint64_t data_row);
ui::AnyElement kept_row(RowReuse& reuse, uint64_t view_row, const std::string& key);
ui::AnyElement keep_row(RowReuse& reuse, uint64_t view_row, std::string key, ui::AnyElement built);
}  // namespace detail

template <class Build>
ui::AnyElement reused_row(RowReuse* reuse, const CellContext& cells, uint64_t view_row, uint64_t data_row,
                          float height, std::optional<uint64_t> upper_row, Build&& build) {
    if (!reuse || detail::built_every_frame(*reuse, data_row)) return build();
    std::string key = detail::row_key(*reuse, cells, view_row, data_row, height, upper_row);
    if (ui::AnyElement kept = detail::kept_row(*reuse, view_row, key)) return kept;
    return detail::keep_row(*reuse, view_row, std::move(key), build());
}

}  // namespace datatable::grid_frame
