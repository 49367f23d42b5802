// The identifiers of an embedded plot's elements in the grid: the stem
// "plot-<id>" and the fixed endings of the card, its export control and menu
// entries and its eight resize handles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace datatable::render {

// "plot-" and the id in decimal.
std::string plot_element_id(uint64_t plot_id);

// The card: the stem, "-" and the sheet's plot refresh count, so that the
// card's identifier changes with every full refresh of the sheet's plots.
std::string plot_card_id(uint64_t plot_id, uint64_t refresh_count);
std::string plot_export_wrap_id(uint64_t plot_id);
std::string plot_export_id(uint64_t plot_id);
std::string plot_export_menu_id(uint64_t plot_id);
// An export menu entry: the stem, "-exp-" and the entry's label.
std::string plot_export_item_id(uint64_t plot_id, std::string_view label);

inline constexpr std::array<std::string_view, 2> kPlotExportLabels = {"Export as SVG", "Export as PNG"};
// The handles, drawn on the sheet's current plot only, in this order.
inline constexpr std::array<std::string_view, 8> kPlotHandleEndings = {"-h-nw", "-h-ne", "-h-sw", "-h-se",
                                                                       "-h-n",  "-h-s",  "-h-w",  "-h-e"};
std::array<std::string, 8> plot_handle_ids(uint64_t plot_id);

}  // namespace datatable::render
