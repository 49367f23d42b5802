// The texts a project gives cell values: the one number text of the project
// file (15 significant digits, whole numbers without a point), the text of a
// date or time serial as the project reader shows it, and which number
// formats make the reader take a cell as a date or time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace projectdef {

// "NaN", "Inf", "-Inf"; a value within |x|·1e-9 + 1e-9 of a whole number
// below 1e15 in magnitude as that whole number ("-0" for negative zero);
// otherwise rounded to 15 significant digits in plain decimal notation with
// trailing zeros removed: 0.1 + 0.2 gives "0.3", 1/3 "0.333333333333333".
std::string canonical_number_text(double x);

// A number as the reader puts a worksheet's number on the grid:
// `canonical_number_text` when that reads back as the same double, else the
// shortest text that does, so the value keeps every bit (0.1 + 0.2 gives
// "0.30000000000000004", 0.3 gives "0.3").
std::string exact_number_text(double x);

// A serial of the 1900 (or 1904) date system as the reader's text: a time of
// day "HH:MM:SS" for 0 <= v < 1, a date "YYYY-MM-DD", or a date and time
// "YYYY-MM-DDTHH:MM:SS"; the number text where no date fits (the phantom
// 29 February 1900, serial 60, included).
std::string serial_to_cell_text(double v, bool date1904 = false);

// Built-in number formats 14 to 22, 45 and 47 show dates and times. 46
// ("[h]:mm:ss") shows an elapsed time: a count of days, which stays a
// number (36 hours is 1.5, never 1 January 1900 at noon).
bool builtin_number_format_is_date(std::uint16_t id);
// A custom code that shows a date or a time of day; one that shows an
// elapsed time ("[h]:mm", "[hh]:mm", "[mm]:ss") shows a number, as
// built-in format 46 does.
bool number_format_is_date(std::string_view code);

// A worksheet cell as the workbook reader hands it over.
enum class WorkbookError : std::uint8_t { Div0, NA, Name, Null, Num, Ref, Value, GettingData };
struct WorkbookSerial {
    double value = 0.0;  // days since the workbook's epoch, the time as the fraction
};
struct WorkbookIsoDateTime {
    std::string text;
};
struct WorkbookIsoDuration {
    std::string text;
};
using WorkbookCell = std::variant<std::monostate, std::int64_t, double, std::string, bool, WorkbookSerial,
                                  WorkbookIsoDateTime, WorkbookIsoDuration, WorkbookError>;

// The text an imported worksheet cell puts on the grid: integers in decimal,
// floats by `canonical_number_text`, booleans "true"/"false", errors as the
// cell shows them ("#DIV/0!" ... "#VALUE!", "#GETTING_DATA"), serials by
// `serial_to_cell_text` under the date system of the workbook being read,
// texts and ISO texts unchanged, empty as "".
std::string imported_cell_text(const WorkbookCell& cell);

// Whether the workbook this thread reads counts serials from 1904. The
// project reader sets it for the length of one read; the previous value
// comes back when the scope ends.
class DateSystemScope {
public:
    explicit DateSystemScope(bool date1904);
    ~DateSystemScope();
    DateSystemScope(const DateSystemScope&) = delete;
    DateSystemScope& operator=(const DateSystemScope&) = delete;

private:
    bool previous_;
};
bool reading_date1904();

}  // namespace projectdef
