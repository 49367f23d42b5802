// Values as the formula machine sees them: the per-thread VM string table that
// owns every Text id the machine produces, typed-input parsing, and the
// number, text and date coercions shared by operators, natives and the
// general path.
#pragma once

#include "sheetcore/dates.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

using sheetcore::CellError;
using sheetcore::StringTable;
using sheetcore::Value;

// --- The thread's VM string table -------------------------------------------
// One table per thread, created empty on first use. Text ids of VM values
// refer to the table of the thread that produced them, and only until the
// thread's next reset_strings or take_strings.

std::uint32_t intern(std::string_view text);

// A copy of the text of an id issued by this thread's table.
std::string string_of(std::uint32_t id);

// The same text without a copy; valid until the next reset or take.
const std::string& text_of(std::uint32_t id);

// Empties the thread's table.
void reset_strings();

// Moves the thread's table out, leaving a new empty one.
StringTable take_strings();

// Read access to the thread's table (for tests and result collection).
const StringTable& strings();

// --- Conversions ---------------------------------------------------------------

// Typed text to a value: empty -> Blank, decimal number -> Number, error
// literal -> Error, "YYYY-MM-DD" -> Date, ISO date-time -> Timestamp,
// anything else (also TRUE and FALSE) -> Text interned in the VM table.
Value parse_input(std::string_view text);

// The text of a value; numbers with 15 significant digits.
std::string value_to_text(const Value& value);

// Result-path number text: integers below 10^15 in full, otherwise the
// shortest round-trip decimal, never in exponent form; "#NUM!" when not
// finite.
std::string number_to_text(double x);

// True for the 11 error literals a formula may consist of (after trimming
// Unicode white space); "#ARG!" and "#ERROR!" are not among them.
bool is_error_literal(std::string_view text);

// A number, or the error value a coercion gave instead.
struct NumberOrError {
    double number = 0.0;
    std::optional<CellError> error;

    bool is_error() const { return error.has_value(); }
    Value error_value() const { return Value::error(*error); }
};

NumberOrError to_number(const Value& value);

// The calendar date a value stands for, if any (a date-time stands for its
// day).
std::optional<sheetcore::CivilDate> value_to_date(const Value& value);

// The text of a Date day number as value_to_text writes it ("#NUM!" when out
// of range).
std::string date_text(std::int64_t days);

// The number the 15-digit text of x reads back as; none when that text is no
// number (x not finite).
std::optional<double> number_text_value(double x);

}  // namespace vm
