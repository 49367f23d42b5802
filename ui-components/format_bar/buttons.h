// The format bar's cell-style controls: the Bold, Italic, Underline and
// Strikethrough toggles, the horizontal alignments and the vertical
// alignment drop-down; the Text Color, Fill Color and Borders buttons with
// their pickers; Currency, coloured Currency, Percent, Date and the two
// decimals buttons. Each shows what the selection's consensus says and
// sends the opposite of what the user saw; nothing is kept between frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui-components/format_bar/borders.h"
#include "ui-components/format_bar/colors.h"
#include "ui-components/format_bar/format_bar.h"

namespace ui_components {

// The vertical alignment drop-down's rows, top to bottom.
struct ValignOption {
    const char* label;
    const char* icon;
    uint8_t value;  // 0 top, 1 middle, 2 bottom
};
extern const std::array<ValignOption, 3> kValignOptions;
// The icon the button shows for a consensus alignment (top when mixed).
const char* valign_icon(uint8_t value);

// "[Green]S#,##0.00;[Red]-S#,##0.00" for the currency symbol S (in quotes
// when it holds letters).
std::string colored_currency_code(std::string_view symbol);
// What a number-format button sends: "General" when its kind was shown on,
// else its own code.
sheetcore::StyleChange number_format_press(bool shown_on, std::string_view code);

// The bar's controls 7 to 23 with their separators, appended to `bar`.
struct CellStyleControls {
    const FormatConsensus& consensus;
    const FormatBarState& state;
    const FormatBarActions& actions;
    SharedHooks hooks;
    const FormatBarLook& look;
    std::string currency_code;          // "$#,##0.00" for "$"
    std::string colored_currency_code;  // "[Green]$#,##0.00;[Red]-$#,##0.00"
};
void cell_style_controls(ui::Div& bar, const CellStyleControls& in, size_t& separator_index);

}  // namespace ui_components
