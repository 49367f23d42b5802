// What a sheet asks of the window around it through fields rather than
// events: each is set by the sheet's own handling and taken (read and reset
// in one update) by the window's change observer, which runs after every
// notification of the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace datatable {

// A context menu asked for on an embedded plot, at the pointer.
struct PlotMenuRequest {
    uint64_t plot_id = 0;
    float x = 0;
    float y = 0;
};

// DataTable::requests.
struct WindowRequests {
    // The plot open and chart export requests live with the plots
    // (SheetPlots in embedded_plots.h).
    std::optional<PlotMenuRequest> plot_menu_request;
    // Open this embedded pivot (by id) in the pivot editor.
    std::optional<std::string> pivot_edit_request;
    // A long operation running on the sheet, for the window's status area;
    // set and cleared by that operation.
    std::optional<std::string> busy_status;
};

}  // namespace datatable
