// Plot records added to a sheet and received from collaboration peers: ids
// from the process-wide counter, which a peer's id moves past.
#pragma once

#include "datatable/model/embedded_plots.h"

#include <cstdint>
#include <optional>
#include <string>

namespace datatable {

// Appends a plot with a fresh id from the process-wide counter, offsets 0,
// z 0 and no theme of its own; the sheet is marked modified. Returns the id.
uint64_t add_plot(DataTable& sheet, std::string source, uint64_t anchor_row, uint64_t anchor_col, float width,
                  float height);

// A plot record from elsewhere (a collaboration peer): it replaces the plot
// with its id in place (its theme parts kept), or is appended. The counter
// moves past its id, so plots added later never take it. The sheet is
// marked modified.
void upsert_plot_record(DataTable& sheet, EmbeddedPlot record);

// Gives the plot with `id` a fresh id from the process-wide counter, one no
// other plot of the sheet holds; its last render and the requests its
// controls left go with it. For a plot made here whose number a peer's
// plot took first. Returns the new id; none when the sheet has no such plot.
std::optional<uint64_t> renumber_plot(DataTable& sheet, uint64_t id);

}  // namespace datatable
