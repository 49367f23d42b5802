// The error of turning a formula typed into a Data View into a derived
// column (a column DuckDB computes from an SQL expression): its four kinds,
// their message texts, the 56 functions a derived column may call with
// their argument counts, and the checks a call meets before its arguments
// are looked at. The edit commit shows the message in the edited cell
// behind kDerivedErrorPrefix.
//
// The translation of a formula's syntax tree into one DuckDB scalar
// expression evaluated per row of the sheet's relation (namespace
// derived_column). It works in row scope: a cell or one-column reference
// stands for that column's value in the same row, whatever row it names.
// Column names come out quoted as identifiers, texts as literals with inner
// quotes doubled; function names and interval units come only from fixed
// tables. Nothing here talks to DuckDB.
#pragma once

#include "formula/expr.h"
#include "platform/core/result.h"

#include <cstdint>
#include <unordered_map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace datatable {

inline constexpr std::string_view kDerivedErrorPrefix = "#DERIVED!: ";

struct DerivedColumnError {
    // The called function's name in ASCII upper case.
    struct FunctionNotAvailable {
        std::string name;
        friend bool operator==(const FunctionNotAvailable&, const FunctionNotAvailable&) = default;
    };
    struct UnsupportedShape {
        std::string reason;
        friend bool operator==(const UnsupportedShape&, const UnsupportedShape&) = default;
    };
    // `expected` as the function table writes it ("1", "1..=2", "at least
    // 1"); `got` the number of arguments written.
    struct ArgumentCount {
        std::string name;
        std::string expected;
        uint64_t got = 0;
        friend bool operator==(const ArgumentCount&, const ArgumentCount&) = default;
    };
    // A zero-based column index.
    struct ColumnNotFound {
        uint64_t index = 0;
        friend bool operator==(const ColumnNotFound&, const ColumnNotFound&) = default;
    };

    std::variant<FunctionNotAvailable, UnsupportedShape, ArgumentCount, ColumnNotFound> kind;

    // The message text ("function `SUM` is not available in data view
    // derived columns", ...).
    std::string display() const;

    friend bool operator==(const DerivedColumnError&, const DerivedColumnError&) = default;
};

// The argument count a derived-column function takes; no max means "or
// more". `expected` is the text of ArgumentCount.
struct DerivedArity {
    uint8_t min = 0;
    std::optional<uint8_t> max;
    std::string_view expected;
};

// The arity of one of the 56 functions (name in upper case); none for any
// other name.
std::optional<DerivedArity> derived_function_arity(std::string_view upper_name);
// Every listed name, for tests and completion.
size_t derived_function_count();

// The checks of a call before its arguments: a name outside the table
// (upper-cased, ASCII letters only) is FunctionNotAvailable whatever its
// arguments; then the argument count.
std::optional<DerivedColumnError> check_derived_call(std::string_view name_as_typed, uint64_t argc);

// What a column index of a derived formula reads: a data column's name or
// the SQL of a derived column already defined there.
struct ColumnSource {
    struct Name {
        std::string name;
        friend bool operator==(const Name&, const Name&) = default;
    };
    struct Sql {
        std::string sql;
        friend bool operator==(const Sql&, const Sql&) = default;
    };
    std::variant<Name, Sql> source;
    friend bool operator==(const ColumnSource&, const ColumnSource&) = default;
};

// The sheet's columns as the translator sees them: the relation's columns
// (index = grid column) and the derived columns defined right of them.
struct DerivedColumnScope {
    std::vector<std::string> data_column_names;
    // The relation's column types (DuckDB's names, as the data set keeps
    // them): a column of texts ("VARCHAR", every column of a CSV) is read
    // as numbers where the formula uses it as a number, as the sheet reads
    // a text that is a number, and a comparison with a text on one side
    // compares as the sheet compares cells. Empty when unknown: the
    // comparisons are then SQL's own.
    std::vector<std::string> data_column_types;
    std::unordered_map<uint64_t, std::string> derived_sql;
    // The columns of texts that hold dates ("2024-01-31"), told by the rows
    // the sheet holds: a number of days added to or taken from one of their
    // cells gives a date, as the sheet adds days to a date cell.
    std::vector<uint64_t> date_text_columns;

    // Whether grid column col is a data column of texts.
    bool is_text_column(uint64_t col) const {
        return col < data_column_names.size() && col < data_column_types.size() && data_column_types[col] == "VARCHAR";
    }

    // Whether grid column col is a data column of dates: a DATE column, or a
    // column of texts listed in date_text_columns.
    bool is_date_column(uint64_t col) const;

    // Whether grid column col is a data column of numbers (integers of any
    // width, floating point or decimal).
    bool is_number_column(uint64_t col) const;
    // Whether grid column col is a data column of integers narrower than
    // 128 bits, signed or not.
    bool is_integer_column(uint64_t col) const;

    // A data column below the name count, else a derived column at col,
    // else ColumnNotFound.
    platform::Result<ColumnSource, DerivedColumnError> resolve_column(uint64_t col) const;
};

namespace derived_column {

using SqlResult = platform::Result<std::string, DerivedColumnError>;

// The formula's SQL expression, or the first error met walking the tree
// left to right.
SqlResult translate(const formula::Expr& expr, const DerivedColumnScope& scope);
// One call node: the name is checked before the count, the count before
// any argument is translated.
SqlResult translate_call(std::string_view name, const std::vector<formula::CallArg>& args,
                         const DerivedColumnScope& scope);
// A reference to grid column col: a quoted identifier, or a derived
// column's SQL inlined in parentheses.
SqlResult column_ref(uint64_t col, const DerivedColumnScope& scope);
// Appends every grid column the formula reads (duplicates kept).
void collect_column_refs(const formula::Expr& expr, std::vector<uint64_t>& out);

// A number as SQL: NaN and infinities become NULL, integral numbers below
// 10^16 plain integers, every other number its shortest round-trip decimal
// without exponent.
std::string number_literal(double x);

}  // namespace derived_column

}  // namespace datatable
