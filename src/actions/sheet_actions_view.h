// The actions that change how the active sheet is shown or open a dialog
// for one of its cells: Hide Rows, Unhide Columns, AutoFit Column Width,
// the Set Column Width and Set Row Height modals, Go To, Show Formulas,
// Insert Hyperlink and Power & Sample Size. Each body runs in the sheet
// action frame (bubbling pass, a live root object); all but the power
// dialog act only on an active sheet tab, and none shows a card.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/actions/app_actions.h"

namespace vantorix {

// The body of an action of this module; null for any other name.
ActionBody view_action_body(std::string_view name);

// The text a size field opens with: the width or height as the nearest
// whole number, without a decimal point (120.4 gives "120").
std::string size_field_text(float value);

// The Set Column Width modal for the active sheet: its input holds the
// cursor column's width (column 0 without a cursor; 80 past the width
// list), replacing an input already there. Nothing opens without an active
// sheet tab.
void open_col_width_modal(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);
// The Set Row Height modal, the same way: the cursor row's height (row 0
// without a cursor; 24 for a row without a height of its own).
void open_row_height_modal(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);

// What a size field's text gives: a number from `least` to 10000, else
// none (blank, not a number, out of range).
std::optional<float> parse_size_field(std::string_view text, float least);

// The modal's OK (or Enter in its field): the value goes to every selected
// column (row) of the active sheet, cursor's and anchor's span, as one undo
// step, and the modal closes. A value that is no size keeps the modal open
// and shows an error card naming the operation.
void apply_col_width_modal(VantorApp& app, ui::Context<VantorApp>& cx);
void apply_row_height_modal(VantorApp& app, ui::Context<VantorApp>& cx);
// Cancel: the modal closes, nothing changes.
void close_col_width_modal(VantorApp& app, ui::Context<VantorApp>& cx);
void close_row_height_modal(VantorApp& app, ui::Context<VantorApp>& cx);

// The two modals for the overlay layer: "Set Column Width" ("cw-modal-
// backdrop", "cw-modal", the input "cw", "cw-cancel", "cw-ok") and "Set Row
// Height" ("rh-modal-backdrop", "rh-modal", "rh", "rh-cancel", "rh-ok");
// none while their input is absent.
std::optional<ui::AnyElement> render_col_width_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);
std::optional<ui::AnyElement> render_row_height_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
