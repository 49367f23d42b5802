// What the grid's keys keep between presses (the DataTable member group
// `keys`): the navigation modes, the go-to box, a pending range pick, the
// plots placed on the sheet as the plot keys see them, and the hooks the
// keys read: the binding tables and the vim switch (asked afresh on every
// press), the vim handler, the clock of the insert-date keys and the
// completion items of the in-cell editor.
#pragma once

#include "configs/keybindings.h"
#include "datatable/model/cells.h"
#include "formula/expr.h"
#include "platform/ui/events.h"
#include "platform/ui/image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// The key configuration as read at one press: the binding tables and
// whether vim mode is on.
struct GridKeyConfig {
    configs::Keybindings bindings = configs::Keybindings::for_preset(configs::KeybindingPreset::Windows);
    bool vim_mode = false;
};

// Gives the configuration in force now; the application connects it to
// its settings. Without one the Windows preset's defaults apply, vim off.
using GridKeyConfigProvider = std::function<std::shared_ptr<const GridKeyConfig>()>;

// The defaults every sheet reads until a provider is installed.
std::shared_ptr<const GridKeyConfig> default_grid_key_config();

// Vim mode of the grid. The dispatch asks it only while the configuration
// switches vim mode on; a sheet without one installed declines every key.
class VimHandler {
public:
    virtual ~VimHandler() = default;
    // A key in navigation; true when vim mode took it.
    virtual bool handle_key(DataTable& sheet, const ui::Keystroke& key) = 0;
    // The editor was left with Escape: back to Normal mode, with the text
    // inserted when the edit was started from Normal mode.
    virtual void insert_finished(DataTable& sheet, const std::optional<std::string>& inserted) = 0;
};

// A plot placed on the sheet as its keys move it: identifier and offsets
// in px from the grid's origin.
struct FloatingPlot {
    uint64_t id = 0;
    float x = 0;
    float y = 0;
};

// What a plot's rendered entry offers for an image copy: its size in px
// and its SVG text.
struct PlotImageSource {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string svg;
};

// DataTable::keys.
struct GridKeyState {
    // "end" was pressed: the next arrow jumps to the data edge.
    bool end_mode = false;
    // Moves extend the selection as if Shift were held.
    bool extend_mode = false;
    // Selections are collected into the extra ranges.
    bool add_mode = false;
    // The arrows and jumps scroll the view instead of moving the cursor.
    bool scroll_lock = false;
    // A whole-row selection is being extended by repeated presses.
    bool row_selecting = false;

    // The go-to box.
    bool goto_open = false;
    std::string goto_text;

    // A range pick for the application (edit mode Picking): the range
    // Enter picked, rows and columns as given (unsorted).
    std::optional<formula::CellRange> picked_range;
    bool range_picked = false;

    // Plots placed on the sheet; the selected one is pointer.selected_plot.
    std::vector<FloatingPlot> plots;
    // Enter on a selected plot: the plot the window should open.
    std::optional<uint64_t> pending_plot_open;
    // The render cache's entry of a plot (none without one), and the
    // rasteriser of an SVG at a size; both come from the plot code.
    std::function<std::optional<PlotImageSource>(uint64_t id)> plot_image_source;
    std::function<std::optional<ui::Image>(const std::string& svg, uint32_t width, uint32_t height)> rasterize_svg;

    GridKeyConfigProvider config;
    std::shared_ptr<VimHandler> vim;
    // The edit in progress was started from vim's Normal mode.
    bool vim_insert_from_normal = false;
    // The text validation refused when Escape tried to commit it in vim
    // mode; Escape on it again drops the edit.
    std::optional<std::string> vim_refused_text;

    // The clock of the insert-date and insert-time keys.
    std::function<std::chrono::system_clock::time_point()> clock;
};

}  // namespace datatable
