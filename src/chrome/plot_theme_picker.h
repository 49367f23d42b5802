// The Chart Theme picker: a keyboard-driven list of the plot themes, for
// the default plot theme or for one plot. Moving the highlight shows the
// theme on the plots at once; Enter keeps it (the default in config.json,
// one plot's with the project); Escape or a press on the dimmed area puts
// back exactly what was shown when it opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "configs/config.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/focus.h"
#include "platform/ui/scroll.h"
#include "platform/ui/window.h"
#include "src/core/sheet.h"

namespace vantorix {

class VantorApp;

// One row: the theme id (also the row's element id), its name and the
// group it is listed in ("LIGHT" for light, "DARK" for the rest).
struct PlotThemeEntry {
    std::string id;
    std::string name;
    configs::Appearance appearance = configs::Appearance::Dark;
    friend bool operator==(const PlotThemeEntry&, const PlotThemeEntry&) = default;
};

// What the picker changes, fixed when it opens.
struct PlotThemeTarget {
    // The default plot theme: the configured id and the theme in force when
    // the picker opened. The theme is kept whole, so that a cancel puts
    // back the frame, palette and typography overrides it was resolved with.
    struct Default {
        std::string previous;
        configs::ResolvedPlotTheme previous_theme;
    };
    // One plot: its own theme id when the picker opened (none: it followed
    // the default), the sheet that holds it, held weakly (a sheet gone since
    // makes every change for it do nothing), and the plot's id.
    struct Plot {
        std::optional<std::string> previous;
        WeakSheet sheet;
        uint64_t plot_id = 0;
    };
    std::variant<Default, Plot> form;
};

// The picker of one opening (`VantorApp::chrome.plot_theme_picker`).
struct PlotThemePicker {
    std::vector<PlotThemeEntry> entries;  // sorted by name
    PlotThemeTarget target;
    ui::FocusHandle focus_handle;
    // The element that held the keyboard when the picker opened; it gets it
    // back when the picker closes (0: none did).
    ui::FocusId focus_before = 0;
    ui::ScrollHandle scroll;
    uint64_t selected = 0;

    // Puts back what the target showed when the picker opened; the caller
    // closes the picker.
    void revert_preview(ui::App& app) const;
};

// The themes the picker offers for these settings (the built-ins, the
// custom plot themes, the user's theme files), stable-sorted by name
// lower-cased.
std::vector<PlotThemeEntry> plot_theme_entries(const configs::Config& config);

// The picker's backdrop over the whole window with its modal, while one is
// open.
std::optional<ui::AnyElement> render_plot_theme_picker(VantorApp& app, ui::Context<VantorApp>& cx);

}  // namespace vantorix
