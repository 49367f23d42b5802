// ColorOrRangeInput: a one-line field whose value (its text) may be a
// colour, a number or a cell range, with the controls each needs: a colour
// swatch that opens a palette, step buttons, and a button that asks the
// owner to let the user pick a range. The plot builder's fields and the
// pivot dialog's data range use it; each switches on what suits the field.
// The value is only ever the text field's text: every control replaces it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/widgets/text_input.h"
#include "sheetcore/color.h"

namespace vantorix {

// A colour text: every leading "#" removed, then eight hexadecimal digits
// (0xRRGGBBAA) or six (0xRRGGBB, opaque), either case. As the number reader
// it mirrors, one leading "+" may stand in place of the first digit ("+" and
// seven digits read as eight with a leading zero). Anything else: none.
std::optional<sheetcore::Rgba> parse_hex_color(std::string_view text);

// "#rrggbb" of a colour's clamped channels, rounded half away from zero;
// alpha is not written.
std::string palette_value(sheetcore::Rgba color);
// A "Theme" or "Series" entry's value: itself when it starts with "#",
// else "#" in front.
std::string palette_entry_value(std::string_view entry);

// The amount one press of a step button adds or subtracts, and the bounds
// of a stepped value (min ≤ max, neither NaN).
struct StepRange {
    double step = 1;
    double min = 0;
    double max = 0;
};
// Digits after the point of the step's shortest decimal form; 0 for a
// whole step.
int step_decimals(double step);
// The text after one step: `text` read as a number (else `default_text`,
// else 0), plus `delta`, clamped, written with the step's decimals and its
// trailing zeros (then a trailing point) removed. NaN stays "NaN".
std::string step_value(std::string_view text, std::string_view default_text, double delta, const StepRange& range);

// Emitted on a press of the range button; the owner decides what a pick is.
struct RangePickRequested {};

class ColorOrRangeInput {
public:
    struct Options {
        // Prefix of every element id; unique within the window.
        std::string id;
        std::string default_text;
        // Offered under "Theme": the plot theme's mark, text, axis,
        // grid_major, panel_bg and bg, as colour texts.
        std::vector<std::string> core_colors;
        std::vector<std::string> series_colors;
        bool show_swatch = false;
        bool show_pick = false;
    };
    ColorOrRangeInput(ui::Context<ColorOrRangeInput>& cx, ui::Entity<widgets::TextInput> state, Options options);

    // Set by the owner: a numeric field's steps, and whether the owner is
    // picking a range for this input (the range button is highlighted).
    std::optional<StepRange> range;
    bool pick_active = false;

    const Options& options() const { return options_; }
    const ui::Entity<widgets::TextInput>& state() const { return state_; }
    bool palette_open() const { return palette_open_; }
    const std::string& text() const { return state_.read().text(); }

    // Replaces the whole text, as a palette choice or a step does: an edit
    // of the text field, with its undo step and change event.
    void set_value(std::string text, ui::Context<ColorOrRangeInput>& cx);
    void step(double delta, ui::Context<ColorOrRangeInput>& cx);
    void set_palette_open(bool open, ui::Context<ColorOrRangeInput>& cx);
    // Replaces the "Theme" and "Series" swatches (a theme change), keeping
    // the text, focus and cursor; false (nothing redrawn) when both match.
    bool set_swatch_colors(std::vector<std::string> core, std::vector<std::string> series,
                           ui::Context<ColorOrRangeInput>& cx);
    void request_range_pick(ui::Context<ColorOrRangeInput>& cx) { cx.emit(RangePickRequested{}); }

    ui::AnyElement render(ui::Window& window, ui::Context<ColorOrRangeInput>& cx);

private:
    ui::AnyElement swatch() const;
    ui::AnyElement spin() const;
    ui::AnyElement pick_button() const;
    ui::AnyElement palette() const;

    Options options_;
    ui::Entity<widgets::TextInput> state_;
    ui::WeakEntity<ColorOrRangeInput> self_;
    bool palette_open_ = false;
    // This frame's theme, for the slots the text field builds.
    configs::ResolvedTheme theme_;
};

}  // namespace vantorix
