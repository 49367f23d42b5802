// Date and time arguments of the by-name families: the argument accessor
// every family entry receives, the reading of a calendar date or a date-time
// out of an argument's text (ISO, US and day-month-name layouts, or a 1900
// serial number), the unsigned type argument, and the texts in which dates
// and date-times are written back.
#pragma once

#include "formula-vm/functions/eval.h"
#include "sheetcore/dates.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace functions {

// Argument i of the call evaluated to its text (an error inside it arrives
// as its literal, still a success); "#ARG!" when the call has no argument i.
EvalResult eval_arg(const LazyArgs& lazy, std::size_t i);

// Argument i through text_to_number: the number, or the failure text as it
// came ("#ARG!" for a missing argument, "#VALUE!" for no number, an error
// the argument holds or computes unchanged); a blank cell reads as 0.
std::variant<double, std::string> number_at(const LazyArgs& lazy, std::size_t i);

// Argument i through parse_date_arg, the same way.
std::variant<sheetcore::CivilDate, std::string> date_at(const LazyArgs& lazy, std::size_t i);

// Argument i through parse_date_arg where an error the argument holds or
// computes is no date but "#VALUE!", as the stack machine's EDATE, EOMONTH,
// WEEKDAY and DATEVALUE read their date; "#ARG!" for a missing argument.
std::variant<sheetcore::CivilDate, std::string> date_or_value_error_at(const LazyArgs& lazy, std::size_t i);

// A calendar date out of a text: trimmed, then "%Y-%m-%d", "%m/%d/%Y" or
// "%d-%b-%Y" over the whole text (a year of one or two digits after the
// last "/" or "-" read as typed dates read it: 3/5/24 is in 2024), else a
// finite decimal number read as a 1900 serial (fraction dropped; 60, the
// 29 February 1900 that never was, is refused). "#VALUE!" for anything else.
std::variant<sheetcore::CivilDate, std::string> parse_plain_date_arg(std::string_view text);

// The date readers' argument: parse_plain_date_arg, and also the date part
// of a date-time written "%Y-%m-%d %H:%M:%S" or "%Y-%m-%dT%H:%M:%S", either
// with a trailing "Z" (as NOW() and timestamp cells write them).
std::variant<sheetcore::CivilDate, std::string> parse_date_arg(std::string_view text);

// A date-time out of a text: trimmed, then "%Y-%m-%d %H:%M:%S" or
// "%Y-%m-%dT%H:%M:%S" over the whole text, else a date of
// parse_plain_date_arg at midnight. "#VALUE!" for anything else.
std::variant<sheetcore::NaiveDateTime, std::string> parse_datetime_arg(std::string_view text);

// The unsigned type argument of the week functions: text_to_number, clamped
// to 0..4,294,967,295, fraction dropped (NaN is 0); "#VALUE!" when the text
// is no number.
std::variant<std::uint32_t, std::string> type_arg(std::string_view text);

// A number truncated toward zero and saturated to the signed 64-bit range;
// NaN is 0.
std::int64_t truncate_to_i64(double x);

// "%Y-%m-%d".
std::string date_text(const sheetcore::CivilDate& date);
// "%Y-%m-%d %H:%M:%S", whole seconds, no zone.
std::string datetime_text(const sheetcore::NaiveDateTime& dt);

}  // namespace functions
