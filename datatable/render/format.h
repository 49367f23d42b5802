// The text a cell shows under its number-format code: the cell's display
// text is read back as a number and rendered through the shape the code has
// (accounting, parenthesised negatives, dates and times, fractions, percent,
// scientific, fixed decimals). A code is examined once into a NumberFormat;
// style holders keep those, and the text-keyed entry point caches them per
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/render/format_sections.h"
#include "sheetcore/dates.h"
#include "sheetcore/format_value.h"
#include "sheetcore/numfmt_ast.h"

namespace datatable::render {

// Decimal counts beyond this are clamped: a longer run of "0"/"#" after the
// point is not a supported code.
inline constexpr std::size_t kMaxDecimals = 65535;

// A number-format code examined once: which shape it renders through, with
// that shape's parameters and, for date and time codes, the tokens.
class NumberFormat {
public:
    enum class Shape : std::uint8_t {
        PassThrough,    // "", "General", "@": the text as it is
        Accounting,     // "_($* #,##0.00_)...": symbol, "(...)" negatives, " -" for zero
        Parenthesised,  // "..._);(...)": negatives in parentheses (no percent)
        SigFig,         // "@SigFig": three significant digits
        PValue,         // "@PValue": "<0.001" below a thousandth, else three decimals (0..1 only)
        MonthDayYear,   // exactly "M/D/YYYY"
        MonthDayYearTime,  // exactly "M/D/YYYY h:mm:ss"
        DateTime,       // tokens that classify as date, time, date-time or elapsed
        Placeholders,   // "YYYY" / "HH" only inside quotes
        Fraction,       // "# ?/?", "?/??" ...
        Percent,        // last character "%"
        Scientific,     // "E+" or "E-"
        Fixed,          // everything else
        Sections,       // several sections, conditions, scaling commas, fixed
                        // denominators, engineering exponents, leading zeros,
                        // a "%" with more after it: read as written
    };

    static NumberFormat compile(std::string_view code);

    const std::string& code() const { return code_; }
    Shape shape() const { return shape_; }
    // The date-time tokens the code renders through (DateTime, MonthDayYear
    // and MonthDayYearTime when no date results, and the year shortcut).
    const std::vector<sheetcore::FormatToken>& tokens() const { return shown_.tokens; }

private:
    friend std::string format_with_number_format(std::string_view text,
                                                 const NumberFormat& format);

    std::string code_;
    Shape shape_ = Shape::PassThrough;
    // The code's date-time tokens as they are shown, with the digits of a
    // fraction of a second (DateTime).
    sheetcore::ShownDateCode shown_;
    bool year_shortcut_ = false;  // the code holds "YYYY" in any case
    bool group_ = false;          // Fixed: the code holds ","
    bool mixed_ = false;          // Fraction: a whole part before the fraction
    bool durations_ = false;      // DateTime: a time or elapsed code, through which
                                  // a duration's text ("P1DT1H1M1S") shows too
    std::uint32_t decimals_ = 0;  // Accounting, Parenthesised, Percent, Scientific, Fixed
    std::uint64_t max_denominator_ = 0;  // Fraction
    std::string symbol_;          // Accounting symbol, Fixed currency prefix
    std::vector<detail::NumberSection> sections_;  // Sections
    // The section a text that is no number shows through (the fourth, or a
    // last or only one holding "@"), as its literal runs around each "@";
    // empty when the code has none and texts show as they are.
    std::vector<std::string> text_pieces_;
};

// The shown text of a cell's display text under a format code. The code is
// compiled on first use and kept in a small per-thread cache keyed by the
// code text, so repeated codes are not re-examined for every cell.
std::string format_with_number_format(std::string_view text, std::string_view code);
std::string format_with_number_format(std::string_view text, const NumberFormat& format);

// ---- Helpers of the shapes above ------------------------------------------

// The length of the run of "0" and "#" right after the first "." of the
// code; 0 without a ".".
std::size_t count_decimals(std::string_view code);

// The calendar date of a 1900-system serial day (serials 59 and 60 are both
// 1900-02-28); none below 1 or outside the calendar.
std::optional<sheetcore::CivilDate> serial_to_ymd(std::int64_t serial);

// The run of currency signs ("$", "£", "€", ...) that starts the code.
std::string_view currency_prefix(std::string_view code);

// "," before every third digit, counted from the point, of the integer part
// of a plain decimal text ("1234567.891" gives "1,234,567.891").
std::string group_thousands(std::string_view decimal);

// x as a fraction whose denominator is at most `max_denominator`, found by
// continued fractions: mixed "2 3/4" or improper "11/4".
std::string format_fraction(double x, std::uint64_t max_denominator, bool mixed);

// Three significant digits, rounded half away from zero ("12300", "0.0123").
std::string format_sig_fig(double x);

// The code upper-cased with "YYYY", "YY", "MM", "DD", "HH" and "SS" replaced
// by the year, month, day, hour and second of the serial x.
std::string replace_date_placeholders(double x, std::string_view code);

// The named formats that show a number as General shows it and a text as
// it is: "@MeanSD", "@CV" and "@FoldChange".
bool shows_as_general(std::string_view code);

// Whether the code writes a number only through the word "General" (any
// letter case), outside quoted text, escapes and brackets, with no digit
// placeholder of its own, or is a named format that shows it as General
// does.
bool code_shows_general(std::string_view code);

// x with exactly `decimals` digits after the point, correctly rounded from
// its exact binary value with ties to the even digit.
std::string fixed_decimals(double x, std::size_t decimals);

}  // namespace datatable::render
