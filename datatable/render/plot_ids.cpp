// Identifiers of embedded plot elements.
#include "datatable/render/plot_ids.h"

#include <fmt/format.h>

namespace datatable::render {

std::string plot_element_id(uint64_t plot_id) { return fmt::format("plot-{}", plot_id); }

std::string plot_card_id(uint64_t plot_id, uint64_t refresh_count) {
    // The "plot-" stem is spelled out here, not taken from plot_element_id, so a change of stem
    // must be made in both.
    return fmt::format("plot-{}-{}", plot_id, refresh_count);
}

std::string plot_export_wrap_id(uint64_t plot_id) { return plot_element_id(plot_id) + "-export-wrap"; }
std::string plot_export_id(uint64_t plot_id) { return plot_element_id(plot_id) + "-export"; }
std::string plot_export_menu_id(uint64_t plot_id) { return plot_element_id(plot_id) + "-exp-menu"; }

// The label goes in unaltered, spaces included: plot 7 with "Export as SVG" gives
// "plot-7-exp-Export as SVG". A label "menu" would equal plot_export_menu_id.
std::string plot_export_item_id(uint64_t plot_id, std::string_view label) {
    return fmt::format("plot-{}-exp-{}", plot_id, label);
}

std::array<std::string, 8> plot_handle_ids(uint64_t plot_id) {
    std::array<std::string, 8> out;
    const std::string stem = plot_element_id(plot_id);
    // Each ending brings its own leading dash, and the index keeps kPlotHandleEndings' order: for
    // plot 7, out[0] is "plot-7-h-nw".
    for (size_t i = 0; i < out.size(); ++i) out[i] = stem + std::string(kPlotHandleEndings[i]);
    return out;
}

}  // namespace datatable::render
