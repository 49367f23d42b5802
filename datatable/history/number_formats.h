// The number-format actions of the main window: which format code each
// passes to DataTable::apply_number_format, and whether it marks the cells
// as text. The currency codes are built from the configured symbol.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/sheet_format.h"
#include "sheetcore/style_change.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

struct NumberFormatCommand {
    sheetcore::StyleChange change;
    bool text = false;
};

// The command of a number-format action ("zorbel::FormatNumberPercent");
// none for any other name. `currency_symbol` serves the three currency
// actions.
std::optional<NumberFormatCommand> number_format_command(std::string_view action, std::string_view currency_symbol);

// A currency symbol as a format code writes it: signs as they are ("$",
// "€"), a symbol holding letters in quotes ("\"kr\"", "\"HK$\"").
std::string currency_symbol_in_code(std::string_view symbol);
// The currency codes: the symbol before "#,##0.00" or "#,##0", and the
// four-section accounting code (fill space after the symbol, negatives in
// parentheses, zero as a dash, text).
std::string currency_format_code(std::string_view symbol);
std::string currency_rounded_format_code(std::string_view symbol);
std::string accounting_format_code(std::string_view symbol);

// After the sheet's text flags changed from `before` to what they are now:
// the cells holding a literal that formulas now read otherwise (as text, or
// no longer), for the recalculation of their readers. When there are any,
// the content counter rises, so that other sheets reading them read anew.
std::vector<Cell> reread_text_flags(DataTable& sheet, const TextFlags& before);

}  // namespace datatable
