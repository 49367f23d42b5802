/*
 * Pins the exact id strings built from a plot's number, so a changed stem or ending fails here.
 */
#include "datatable/render/plot_ids.h"

#include <gtest/gtest.h>

#include <limits>

namespace datatable::render {
namespace {

TEST(PlotIds, StemsAndEndings) {
    EXPECT_EQ(plot_element_id(7), "plot-7");
    EXPECT_EQ(plot_element_id(0), "plot-0");
    // All twenty digits must survive, so a narrower or signed conversion would fail.
    EXPECT_EQ(plot_element_id(std::numeric_limits<uint64_t>::max()), "plot-18446744073709551615");
    // The label enters verbatim, spaces included, so rewording it changes the id.
    EXPECT_EQ(plot_export_item_id(7, kPlotExportLabels[0]), "plot-7-exp-Export as SVG");
    EXPECT_EQ(plot_export_item_id(7, kPlotExportLabels[1]), "plot-7-exp-Export as PNG");
    EXPECT_EQ(plot_card_id(7, 3), "plot-7-3");
    EXPECT_EQ(plot_export_wrap_id(7), "plot-7-export-wrap");
    EXPECT_EQ(plot_export_id(7), "plot-7-export");
    EXPECT_EQ(plot_export_menu_id(7), "plot-7-exp-menu");
    const auto handles = plot_handle_ids(12);
    // Only the ends of the order are pinned: nw first, e last.
    EXPECT_EQ(handles.front(), "plot-12-h-nw");
    EXPECT_EQ(handles.back(), "plot-12-h-e");
}

}  // namespace
}  // namespace datatable::render
