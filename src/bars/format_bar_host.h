// The window's side of the format bar: its state in VantorApp, the inputs
// the pane area prepares for it every frame (the installed font list, the
// selection's consensus, the chart menu's entries) and the operations its
// controls ask for: undo and redo, fonts and sizes, popups, border colours
// and chart insertion from the chart menu.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "sheetcore/style_change.h"
#include "src/core/sheet.h"
#include "ui-components/format_bar/format_bar.h"

namespace vantorix {

class VantorApp;
using ui_components::FormatBarState;
using ui_components::FormatConsensus;
using ui_components::FormatPopup;

// What chart insertion from the chart menu leaves to the plot code; each
// is empty until the plot code installs it.
struct ChartInsertion {
    // The aesthetic lines of a new layer of `mark` over the active sheet's
    // selected columns (each line ends in a line feed).
    std::function<std::string(VantorApp&, std::string_view mark)> layer_lines;
    // Adds a 600 × 400 plot with `source` at the sheet's place for new
    // plots, renders it, opens it in the plot editor, stores the source and
    // scrolls the plot builder to its end.
    std::function<void(VantorApp&, const SheetHandle&, const std::string& source, ui::Context<VantorApp>&)> place;
    // The ordinary chart insertion ("Blank plot", zorbel::InsertChart).
    std::function<void(VantorApp&, ui::Context<VantorApp>&)> insert_chart;
};

// Made with the root object: the font-size input and its subscription.
void init_format_bar(VantorApp& app, ui::Context<VantorApp>& cx);

// The chart menu's tiles for this frame: "Blank plot" aside, one per mark
// kind at its first category, without the reference and annotation marks;
// while the menu is open each carries its kind's picture.
std::vector<ui_components::ChartMenuEntry> chart_menu_inputs(const VantorApp& app,
                                                             const ui_components::FormatBarLook& look, ui::App& cx);

// The bar of a pane whose active tab shows `sheet`.
ui::AnyElement format_bar_row(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                              const SheetHandle& sheet);

// ---- the operations behind the bar's controls; each does nothing once
// the root object is gone.
void set_format_popup(const ui::WeakEntity<VantorApp>& app, ui::App& cx);
void close_format_popup(const ui::WeakEntity<VantorApp>& app, ui::App& cx);
void set_format_color(const ui::WeakEntity<VantorApp>& app, sheetcore::Rgba color, ui::App& cx);
// A border change on the sheet the bar was drawn with, in the bar's colour
// and line style (opaque black, thin once the root object is gone).
void style_selection_with(const ui::WeakEntity<VantorApp>& app, const SheetHandle& sheet, sheetcore::BorderKind kind,
                          ui::App& cx);
void apply_style(const SheetHandle& sheet, sheetcore::StyleChange change, ui::App& cx);
void style_active_selection(const ui::WeakEntity<VantorApp>& app, ui::App& cx, float size);

// A family chosen in the picker: the recent list, the active sheet's
// selection, the focus back to the sheet, the picker closed.
void pick_font_family(VantorApp& app, const std::string& family, ui::Context<VantorApp>& cx);
// A mark-kind tile: a plot of `mark` on the active sheet (a new sheet when
// none is active); a temporary query result gets an error card instead.
void insert_chart_kind(VantorApp& app, std::string_view mark, ui::Context<VantorApp>& cx);

inline constexpr const char* kChartOnTemporaryView =
    "Charts only work on Sheets in the project, not temporary views. Accept the query result first to add a chart.";

// The format bar's font-size input committed `size` (1 to 400): the active
// sheet's selection takes it (one Style step) and the bar's drop-down
// closes; without an active sheet only the drop-down closes.
void apply_format_bar_font_size(VantorApp& app, float size, ui::Context<VantorApp>& cx);
// Closes the format bar's open drop-down. (Both are defined beside the
// application-level action bodies, in actions/app_actions_app.cpp.)
void close_format_bar_dropdown(VantorApp& app);

}  // namespace vantorix
