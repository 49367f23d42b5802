// Plot dates and numbers read from sheet texts, and calendar dates written
// through strftime-style patterns. Plot dates are day numbers: days since
// 1970-01-01 as a 64-bit float, the time of day as its fraction (whole
// seconds only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sheetcore/dates.h"

namespace plotdsl {

// The trimmed text as a date (%Y-%m-%d, %Y/%m/%d, %m/%d/%Y, %d-%b-%Y,
// %d %b %Y, %B %d, %Y), a date and time (ISO forms with T or a space, with
// or without seconds and fraction), an RFC 3339 date-time with a zone
// (converted to UTC), or a time of day alone (%H:%M:%S, %H:%M); the first
// form that reads the whole text wins.
std::optional<double> parse_plot_date(std::string_view text);
// The canonical form YYYY-MM-DD alone, untrimmed, as parse_plot_date reads
// it; none for any other text and for a date not in the calendar. The day
// number it gives formats back (sheetcore::format_date) to the same text.
std::optional<double> parse_iso_date(std::string_view text);

// A number as people type it in sheets: accounting parentheses and a minus
// sign make it negative, leading currency signs ($ £ ¥ € ₹) are dropped, a
// last k/m/b/t (either case) multiplies by 1e3/1e6/1e9/1e12, commas are
// ignored. The rest must be a decimal literal with at least one digit.
std::optional<double> parse_formatted_number(std::string_view text);

// `date` written through a strftime-style pattern: %Y (at least four
// digits, a sign outside 0..9999) %C %y %m %b %h %B %d %e %j %a %A %u %w %U
// %W %G %g %V %D %x %F %v %n %t %%, with the padding flags - (none), _
// (spaces) and 0 (zeros). Absent when the pattern holds a directive that
// cannot be rendered for a date: an unknown one, a lone % at the end, or one
// that needs a time of day or a zone (%H %M %S %p %T %c %s %z ...).
std::optional<std::string> format_date_pattern(const sheetcore::CivilDate& date,
                                               std::string_view pattern);

}  // namespace plotdsl
