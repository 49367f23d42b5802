// The sheet's own history after a peer replaced its metadata, beside the
// DataTable members that follow a peer's rows, columns, sorts and texts
// (DataTable::follow_peer_axis_edit, follow_peer_sort,
// drop_steps_over_peer_cells).
#pragma once

#include "datatable/data_table.h"

namespace datatable {

// After a peer's metadata replaced the sheet's with other content: a step
// that installs styles, flags, merges, rules, validations, links, the frozen
// panes, widths or a pivot's configuration whole (a structural step among
// them) would take the peer's change back with the own, so the newest such
// step goes with every step older than it, on each stack. Steps of texts
// alone stay.
void drop_steps_over_peer_meta(DataTable& t);

}  // namespace datatable
