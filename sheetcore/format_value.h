// Rendering one cell Value through the date-time tokens of a number-format
// code: serial numbers, dates, times, timestamps and durations become texts
// such as "Mon 05 Feb 2024 14:30" or "36:15:00".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sheetcore/numfmt_ast.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

namespace sheetcore {

// Month and weekday names: 12 full month names, 12 abbreviated ones, 7 full
// weekday names from Sunday, 7 abbreviated ones from Sunday.
struct DateNames {
    std::array<std::string, 38> texts;

    const std::string& month(unsigned m) const { return texts[m - 1]; }         // 1..12
    const std::string& short_month(unsigned m) const { return texts[11 + m]; }  // 1..12
    const std::string& weekday(unsigned d) const { return texts[24 + d]; }      // 0 = Sunday
    const std::string& short_weekday(unsigned d) const { return texts[31 + d]; }

    static const DateNames& english();
};

// The value through the tokens. Without date or time tokens this is
// Value::display. Numbers are 1900-system serials (serial 60 is the phantom
// 29 February 1900 and shows as the number); a time fraction that rounds up
// to a whole day carries into the date. With elapsed tokens a number or a
// time of day is shown as an elapsed duration. Dates outside the calendar
// give "#NUM!". `strings` serves only the display of Text values.
std::string format_value(const Value& value, const std::vector<FormatToken>& tokens,
                         const DateNames& names, const StringTable& strings);

}  // namespace sheetcore
