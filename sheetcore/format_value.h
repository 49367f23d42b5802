// Rendering one cell Value through the date-time tokens of a number-format
// code: serial numbers, dates, times, timestamps and durations become texts
// such as "Mon 05 Feb 2024 14:30" or "36:15:00".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// ---- A date-time code as it is shown ----------------------------------------
//
// Both a cell under a date-time code and TEXT under one read the code this
// way, so the two show the same text for the same number.

// Marks the digits of a fraction of a second in a Literal token, where they
// are put in once the value is rendered; no format code holds this byte.
inline constexpr char kSubsecondMark = '\x02';

struct ShownDateCode {
    std::vector<FormatToken> tokens;
    // Digits of a fraction of a second (0 to 3), marked in a Literal token.
    std::uint8_t subsecond_digits = 0;
    // Whether the code holds an elapsed token: a number is then a duration.
    bool elapsed = false;
};

// The tokens of a code's first section as it is shown: "\x" escapes and
// "[$sym-locale]" symbols are literals, "_x" padding a space, "*x" fills and
// colour, locale and condition brackets show nothing, "[hh]"-style runs are
// elapsed units; a month run of one or two letters next to an hour (before
// it) or a second (after it), with only literal text between, reads as
// minutes ("mm:ss" and 'h"h"mm' show minutes); up to three "0" after the
// point that follows the first second (or, in a code without seconds, the
// first time part) are the fraction of a second.
ShownDateCode read_shown_date_code(std::string_view code);

// A serial number through a shown code: the time is rounded to the code's
// fraction of a second first, so that 59.96 seconds under "mm:ss.0" carry
// into the minute, and the digits take the marks' place.
std::string format_shown_serial(double x, const ShownDateCode& code, const DateNames& names);

}  // namespace sheetcore
