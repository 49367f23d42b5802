// The bars of the window's panes as one member group of the root object
// (`VantorApp::bars`): the formula bars, the format bar with its font-size
// subscription and what chart insertion from it leaves to the plot code.
#pragma once

#include <vector>

#include "platform/ui/app.h"
#include "src/bars/format_bar_host.h"
#include "src/bars/fx_bar.h"

namespace vantorix {

struct BarsState {
    // One formula bar per pane, in pane order (`VantorApp::sync_fx_bars`
    // keeps the count after every change of the panes).
    std::vector<ui::Entity<FxBar>> fx_bars;
    // The format bar's colour, open popup and fonts (format_bar_host.cpp).
    FormatBarState format_bar;
    // The font-size input's change events, for as long as the window lives
    // (made by `init_format_bar`).
    ui::Subscription font_size_events;
    // The plot code's hooks behind the chart menu; empty until installed.
    ChartInsertion chart_insertion;
};

}  // namespace vantorix
