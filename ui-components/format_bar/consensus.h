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
#include <vector>

#include "datatable/model/cells.h"
#include "formula/expr.h"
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
    uint8_t vertical_align = 0;    // as sheetcore::Style's; not set when mixed
    uint8_t horizontal_align = 0;  // 1 left, 2 center, 3 right; 0 when mixed or unset
};

// The consensus of `sheet`'s selection (grown over merged ranges). Without
// a cursor: cell A1's size and vertical alignment only.
FormatConsensus compute_format_consensus(const datatable::DataTable& sheet);

// The last consensus, computed again only when its sheet, the selection,
// the sheet's style maps, style sheet, merges or content have moved. It
// holds the maps it saw, so a writer (who copies a shared map first) always
// gives a new one and the comparison by identity cannot miss a change.
class ConsensusCache {
public:
    const FormatConsensus& get(const datatable::DataTable& sheet);

private:
    struct Key {
        const void* sheet = nullptr;
        std::optional<datatable::Cell> cursor, anchor;
        std::shared_ptr<const void> cell_styles, row_styles, col_styles, style_sheet, merges, cell_texts;
        uint64_t change_counter = 0;
        uint64_t values_generation = 0;
        std::vector<formula::CellRange> extra_ranges;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    FormatConsensus value_;
};

// Number-format kinds by code.
bool is_currency_code(std::string_view code);
// Digits after the first "." of the code that are "0" or "#", in a row.
uint64_t code_decimals(std::string_view code);

}  // namespace ui_components
