// The "Power & Sample Size" dialog: it assembles a call of one of the
// power-analysis functions (power, sample size or minimal detectable effect
// of eight tests) from its fields and enters it into a sheet cell as if
// typed; the formula engine computes it there. The dialog itself computes
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

class VantorApp;

enum class PowerSlot : uint8_t { Effect = 0, Extra = 1, SampleSize = 2, Power = 3, Alpha = 4 };

// The test's number (0 Two-sample t ... 7 Correlation), what is solved for
// (0 Power, 1 Sample size, 2 Min effect) and the tails (0 one-sided, 1
// two-sided), with the field texts in slot order (effect, extra, sample
// size, power, alpha).
struct PowerChoice {
    uint8_t test = 0;
    uint8_t solve_for = 1;
    uint8_t tails = 1;
    std::array<std::string, 5> fields;
};

struct PowerModalState {
    ui::Entity<widgets::TextInput> effect, sample_size, power, extra, alpha;
    uint64_t target_row = 0;
    uint64_t target_col = 0;
    uint8_t test = 0;
    uint8_t solve_for = 1;
    uint8_t tails = 1;
    // The entity id of the sheet active when the dialog opened: "Insert
    // formula" writes there, whatever tab is active at the press. 0 (none
    // was): the sheet active at the press, if any.
    uint64_t sheet = 0;
    // The element that held the keyboard when the dialog opened (0: none).
    ui::FocusId focus_before = 0;

    PowerChoice choice() const;
};

// Survives closing the dialog, so it opens again where it was left.
struct PowerDrag {
    bool dragging = false;
    float grab_x = 0, grab_y = 0;
    float offset_x = 360, offset_y = 120;
};

// The parameter slots of a test and solve-for in argument order; "extra"
// only for One-way ANOVA, Linear model F² and Chi-square; alpha last.
std::vector<PowerSlot> power_formula_slots(uint8_t test, uint8_t solve_for);

// "=" NAME "(" the trimmed field texts joined by ", " ")": Two-sample t
// solving for power gives its group size twice, and the t, proportion and
// correlation tests end with the tails (1 or 2).
std::string power_formula_text(const PowerChoice& choice);
std::string power_formula_text(const PowerModalState& state);

// Opens the dialog with its opening values, the target being the active
// sheet's active cell (A1 without a sheet or a cell). With the window, the
// element that has the keyboard gets it back when the dialog closes.
void open_power_modal(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window = nullptr);
void close_power_modal(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window = nullptr);
// Enters the formula into the target cell of the sheet the dialog opened
// for; opened without a sheet, into A1 of the sheet active at the press
// (nothing on another tab). Closes the dialog either way.
void insert_power_formula(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window = nullptr);

// The dialog over the window, or the empty "power-modal-empty" when closed.
ui::AnyElement render_power_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size);

}  // namespace vantorix
