// How a cell's text reaches the worksheet: classified as a number, a
// boolean, a date or time serial or a string. A text is written typed only
// when the project reader's text for the written value gives back exactly
// the cell's text; anything else stays a string, so nothing is changed by a
// save and a reopen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "projectdef/model/sheet_records.h"

namespace projectdef {

struct CellKind {
    enum class Kind : std::uint8_t { Number = 0, Bool = 1, Serial = 2, Text = 3 };
    using enum Kind;

    Kind kind = Kind::Text;
    double number = 0.0;            // Number, Serial
    bool boolean = false;           // Bool
    std::uint16_t format_id = 0;    // Serial: 14 date, 21 time of day, 22 date and time

    static CellKind text() { return {}; }
};

// The kind of a cell's text, given the stored type of its edit when there
// is one. Only "true" and "false" are booleans, since the reader writes them
// so; numbers must read back through exact_number_text; dates, times and
// date-times through serial_to_cell_text.
CellKind classify_cell_text(std::string_view text, std::optional<CellValueType> type);

// Whether a Number or Serial written under a number format reads back as
// `text`: a date format turns any number into a date text, another format
// into a number text.
bool reads_back(std::string_view text, double value, bool date_format);

}  // namespace projectdef
