// The footer row of the main window ("footer", 24 px): the file tree,
// sharing and SQL bar buttons, the status message with its spinner, then,
// right of the free space, the vim mode, the active cell's date, the
// selection summary, the sheet's size and mode, the filter chip and the
// sizes of the project's query cache and file. Rebuilt on every frame from
// the window's state; an item whose data is missing is left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// "512 B", "1.5 KB", "5.0 MB", "3.0 GB" (powers of 1,024, one decimal).
std::string format_byte_size(uint64_t bytes);

// The bytes of a folder's own entries (not descending, links not followed;
// entries that cannot be examined skipped); 0 for a missing folder.
uint64_t folder_entry_bytes(const std::filesystem::path& folder);

// The collaboration facts the sharing button shows.
struct SharingState {
    bool session = false;
    // The session's link (`link_status`).
    bool realtime = false;
    bool reachable = false;
    bool hosting = false;
    bool starting = false;
    // The session's participants other than this window.
    size_t others = 0;
};
enum class SharingTone : uint8_t { Muted, Accent, Amber, Red };
// "Sharing", "Sharing — connected", "Sharing — you are hosting",
// "Sharing — starting…".
std::string sharing_label(const SharingState& s);
SharingTone sharing_tone(const SharingState& s);

// The mode of a vim-enabled grid or code editor.
enum class VimMode : uint8_t { Normal = 0, Insert = 1, Visual = 2, VisualLine = 3, VisualBlock = 4 };
// "NORMAL", "INSERT", "VISUAL", "V-LINE", "V-BLOCK".
std::string_view vim_mode_name(VimMode mode);

// Where the keyboard focus is and the vim modes of the editors that can
// hold it, for the footer's vim item: the first rule that applies wins.
struct VimSources {
    bool spreadsheet_vim = false, code_editor_vim = false;
    // The active tab's grid holds the focus, with its mode.
    bool grid_focused = false;
    std::optional<VimMode> grid_mode;
    // The SQL bar is open and its active query editor holds the focus.
    bool sql_editor_focused = false;
    std::optional<VimMode> sql_mode;
    bool plot_editor_focused = false;
    std::optional<VimMode> plot_mode;
    // The active tab's code or Paper editor holds the focus; its own mode
    // when its vim emulation is on.
    bool tab_editor_focused = false;
    std::optional<VimMode> tab_editor_mode;
};
std::optional<VimMode> footer_vim_mode(const VimSources& s);

// "3 × 2"'s tooltip: the data set's path and rows, or the last edited row.
std::string sheet_dims_tooltip(const datatable::SheetExtent& e);

// The filter chip of a sheet filtering at least one column: the lowest
// filtered column (clicks open its menu), the count and the tooltip
// "Region, Year, Product +2 more".
struct FilterChip {
    uint64_t first_col = 0;
    size_t count = 0;
    std::string tooltip;
};
std::optional<FilterChip> filter_chip(const datatable::DataTable& table);

// The footer; `status` is the message of the moment.
ui::AnyElement render_status_bar(VantorApp& app, ui::Window& window, const ui::WeakEntity<VantorApp>& self,
                                 const Palette& p, const std::optional<StatusMessage>& status);

}  // namespace vantorix
