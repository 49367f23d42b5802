// The format bar: the 32 px strip of formatting controls above a sheet's
// formula bar. It keeps no state between frames: every frame it is rebuilt
// from the selection's FormatConsensus, the window's FormatBarState and the
// actions the pane area hands it. Its popups open and close only through
// FormatBarState::popup, so at most one is open; a press outside an open
// panel closes it before the pressed control acts.
//
// Element ids: the controls "fmt-…" in the order of kControlIds, their
// wrappers "fmt-ff-wrap", "fmt-fs-wrap", "fmt-valign-wrap", "fmt-tc-wrap",
// "fmt-fc-wrap", "fmt-border-wrap", "fmt-insert-chart-wrap"; separators
// "fmt-sep-0" … "fmt-sep-6"; the popups "ffp", "fsp" and "fmt-chart-menu".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "sheetcore/color.h"
#include "sheetcore/style_change.h"
#include "ui-components/format_bar/chart_menu.h"
#include "ui-components/format_bar/consensus.h"
#include "ui-components/format_bar/font_size.h"

namespace datatable {
class DataTable;
}

namespace ui_components {

struct FormatBarHooks;

// Which popup of the bar is open; one byte. 5 is not used.
enum class FormatPopup : uint8_t {
    FontFamily = 0,
    FontSize = 1,
    TextColor = 2,
    FillColor = 3,
    Borders = 4,
    VerticalAlign = 6,
    InsertChart = 7,
    Closed = 8,
};

// The bar's state in the window's root object.
struct FormatBarState {
    // Installed families (sorted, without names starting with "."), listed
    // once while empty; `family_box_width` is set with them.
    std::vector<std::string> all_fonts;
    // Most recently chosen families, newest first, at most 5, each once.
    std::vector<std::shared_ptr<const std::string>> recent_fonts;
    // The size box's input, made with the root object.
    std::optional<ui::Entity<FontSizeInput>> font_size_input;
    // Colour and line style of new borders.
    sheetcore::Rgba current_border_color{0, 0, 0, 1};
    float family_box_width = 93.0f;
    bool custom_color_open = false;
    sheetcore::BorderLineStyle current_border_style = sheetcore::BorderLineStyle::Thin;
    FormatPopup popup = FormatPopup::Closed;  // `popup_kind`
    // The active sheet's consensus of the last frame.
    ConsensusCache consensus_cache;
};

inline constexpr size_t kMaxRecentFonts = 5;
inline constexpr std::array<std::string_view, 5> kCommonFonts = {"DejaVu Sans", "Liberation Sans", "Ubuntu",
                                                                 "Times New Roman", "Courier New"};
inline constexpr std::array<float, 13> kFontSizes = {6, 7, 8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 72};

// The 24 controls, left to right.
inline constexpr std::array<std::string_view, 24> kControlIds = {
    "fmt-undo",      "fmt-redo",         "fmt-ff-box",           "fmt-fs-dec",     "fmt-fs-box",
    "fmt-fs-inc",    "fmt-bold",         "fmt-italic",           "fmt-underline",  "fmt-strikethrough",
    "fmt-align-l",   "fmt-align-c",      "fmt-align-r",          "fmt-valign-btn", "fmt-text-color",
    "fmt-fill-color", "fmt-border-btn",  "fmt-currency",         "fmt-currency-colored", "fmt-percent",
    "fmt-date",      "fmt-dec-dec",      "fmt-inc-dec",          "fmt-insert-chart-btn"};

// The colours and text settings of one frame of the bar.
struct FormatBarLook {
    configs::ResolvedTheme theme;
    float font_size = 12.0f;  // the UI text size, px
    std::optional<std::string> font_family;
    std::optional<std::string> currency_locale;
    ui::Hsla hover_overlay;
    ui::Hsla pressed_overlay;
};
FormatBarLook format_bar_look(ui::App& app);

// The state changes the bar asks of the window. Each runs on the UI thread
// inside the press that asks for it; a released window does nothing.
struct FormatBarActions {
    std::function<void(ui::Window&, ui::App&)> undo;
    std::function<void(ui::Window&, ui::App&)> redo;
    std::function<void(const std::string& family, ui::Window&, ui::App&)> pick_font_family;
    std::function<void(float size, ui::Window&, ui::App&)> set_font_size;
    // Sets the popup and redraws.
    std::function<void(FormatPopup, ui::App&)> set_popup;
    // Closes whatever is open (popup Closed, custom colour off) and redraws.
    std::function<void(ui::App&)> close_popup;
    std::function<void(ui::Window&, ui::App&)> insert_blank_chart;
    std::function<void(std::string_view mark, ui::Window&, ui::App&)> insert_chart_kind;
    // One style change on the bar's sheet, as one undo step.
    std::function<void(sheetcore::StyleChange, ui::App&)> apply_style;
    // The colour of new borders, and a border change on the bar's sheet in
    // that colour and the current line style.
    std::function<void(sheetcore::Rgba, ui::App&)> set_format_color;
    std::function<void(sheetcore::BorderKind, ui::App&)> style_selection_with;
};

struct FormatBarInputs {
    const FormatConsensus* consensus = nullptr;
    const FormatBarState* state = nullptr;
    // The sheet the bar was drawn with.
    std::optional<ui::Entity<datatable::DataTable>> sheet;
    const std::vector<ChartMenuEntry>* chart_entries = nullptr;
    FormatBarActions actions;
    // What the colour and border pickers do to the window (colors.h).
    std::shared_ptr<const FormatBarHooks> pickers;
    // The Currency buttons' codes for the configured currency symbol.
    std::string currency_code = "$#,##0.00";
    std::string colored_currency_code = "[Green]$#,##0.00;[Red]-$#,##0.00";
};

ui::AnyElement render_format_bar(const FormatBarInputs& in, const FormatBarLook& look, ui::Window& window,
                                 ui::App& app);

// ---- shared looks, for every control of the bar

// A 24 × 24 button with a 14 px icon in text_muted; reacts to a left press.
ui::Div icon_button(std::string id, std::string_view tooltip, const std::string& icon, const FormatBarLook& look);
// The same showing an on state: accent icon on an accent tint.
ui::Div toggle_button(std::string id, std::string_view tooltip, const std::string& icon, bool on,
                      const FormatBarLook& look);
// A 22 px high box with a border, tinted while its popup is open.
ui::Div dropdown_box(std::string id, bool open, const FormatBarLook& look);
// A popup panel placed right below its box in the box's wrapper; a press
// of any button outside it runs `close`.
ui::AnyElement popup_panel(ui::Div panel, const FormatBarLook& look, std::function<void(ui::App&)> close);
ui::AnyElement separator(size_t index, const FormatBarLook& look);

// ---- the rules behind the font controls

// `family` becomes the newest recent family (moved to the front when it
// was listed), keeping at most five.
void remember_recent_font(FormatBarState& state, const std::string& family);
// While the list is empty: the installed `families` without names that
// start with "." (in their order, sorted and each once), and the family box
// 28 + 6.5 px per byte of the longest name wide, 93 px with none.
void fill_font_list(FormatBarState& state, std::vector<std::string> families);
// The label of the family box.
std::string family_label(const FormatConsensus& c, const FormatBarLook& look);
// The picker's rows in order: Common, Recent (when any), then All fonts
// without the names listed above them.
struct FamilyRow {
    const char* prefix;  // "ffp-common", "ffp-recent", "ffp-item"
    uint64_t index;
    std::shared_ptr<const std::string> name;
};
std::vector<FamilyRow> family_picker_rows(const FormatBarState& state);
// A size as the bar shows it: "12", "10.5" (the shortest text that reads
// back as the same float).
std::string size_text(float size);
// The size the − and + buttons set from the size the bar was drawn with.
inline float decreased_size(float size) { return std::max(size - 1.0f, 1.0f); }
inline float increased_size(float size) { return std::min(size + 1.0f, 400.0f); }
// Whether a list size is the current one (within half a point).
inline bool size_row_selected(float row, float current) { return std::abs(row - current) < 0.5f; }

}  // namespace ui_components
