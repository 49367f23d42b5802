// The error of turning a formula typed into a Data View into a derived
// column (a column DuckDB computes from an SQL expression): its four kinds,
// their message texts, the 56 functions a derived column may call with
// their argument counts, and the checks a call meets before its arguments
// are looked at. The edit commit shows the message in the edited cell
// behind kDerivedErrorPrefix.
#pragma once

#include <cstdint>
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

}  // namespace datatable
