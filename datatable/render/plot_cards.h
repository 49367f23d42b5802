// The cards of the plots placed on a sheet, floating over its grid: the
// rendered picture, the export button with its two-item menu, and on the
// selected card an accent border with eight resize handles. Presses select,
// move, resize, open and export through the sheet's fields; the cards keep
// no state of their own.
#pragma once

#include "datatable/model/cells.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace datatable {

class DataTable;
struct EmbeddedPlot;

namespace render {

struct PlotCardColors {
    ui::Hsla accent, text_muted, text_primary, bg_panel, bg_tab, border_subtle, error;
};

// Where the cards' layer starts: the grid's column A left edge and row 1's
// top edge, px from the layer's own origin, before scrolling.
struct PlotCardOrigin {
    float x = 0;
    float y = 0;
};

// A card's place in the layer: the sum of the shown rows above its anchor
// (hidden rows skipped, summed in double) less the vertical scroll; with
// frozen rows, a card anchored in the band does not scroll and one below it
// lies under the band's 2 px line. Columns left of a frozen anchor do not
// scroll sideways.
struct PlotCardPlace {
    double left = 0;
    double top = 0;
};
PlotCardPlace plot_card_place(const DataTable& t, const EmbeddedPlot& plot, PlotCardOrigin origin);

// The cards in drawing order: the sheet's plots with a rendered entry, the
// selected one last. Handlers reach the sheet through `sheet`.
std::vector<ui::AnyElement> plot_cards(const DataTable& t, const ui::WeakEntity<DataTable>& sheet,
                                       PlotCardOrigin origin, const PlotCardColors& colors);

}  // namespace render
}  // namespace datatable
