// What the selected cells of a sheet have in common, as the format bar
// shows it: the top-left cell's family, size, fill and decimals, the first
// text colour met, the font flags and number-format kinds that every cell
// has, and the alignments that all cells share. The pane area computes it
// for the active sheet at every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sheetcore/color.h"

namespace datatable {
class DataTable;
}

namespace ui_components {

struct FormatConsensus {
    // Decimal places of the top-left cell: of its number-format code, or of
    // its typed number under "General".
    uint64_t decimals = 0;
    // Null when the top-left cell has no family of its own.
    std::shared_ptr<const std::string> font_family;
    std::optional<sheetcore::Rgba> fill_color;
    std::optional<sheetcore::Rgba> text_color;
    float font_size = 12.0f;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool currency = false;
    bool colored_currency = false;
    bool percent = false;
    bool date = false;
    uint8_t vertical_align = 0;    // 0 top, 1 middle, 2 bottom; 0 when mixed
    uint8_t horizontal_align = 0;  // 1 left, 2 center, 3 right; 0 when mixed or unset
};

// The consensus of `sheet`'s selection (grown over merged ranges). Without
// a cursor: cell A1's size and vertical alignment only.
FormatConsensus compute_format_consensus(const datatable::DataTable& sheet);

// Number-format kinds by code.
bool is_currency_code(std::string_view code);
// Digits after the first "." of the code that are "0" or "#", in a row.
uint64_t code_decimals(std::string_view code);

}  // namespace ui_components
