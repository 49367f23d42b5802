// Derived-column error texts and the function table with its argument counts.
#include "datatable/dataset/derived_column.h"

#include "sheetcore/ascii.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace datatable {

namespace {

struct Entry {
    std::string_view name;
    DerivedArity arity;
};

constexpr DerivedArity kOne{1, 1, "1"};
constexpr DerivedArity kTwo{2, 2, "2"};
constexpr DerivedArity kThree{3, 3, "3"};
constexpr DerivedArity kOneOrTwo{1, 2, "1..=2"};
constexpr DerivedArity kTwoOrThree{2, 3, "2..=3"};
constexpr DerivedArity kTwoToFour{2, 4, "2..=4"};
constexpr DerivedArity kAtLeastOne{1, std::nullopt, "at least 1"};

// Sorted by name, for the binary search below.
constexpr std::array<Entry, 56> kFunctions = {{
    {"ABS", kOne},
    {"AND", kAtLeastOne},
    {"CEILING", kOne},
    {"DATEADD", kThree},
    {"DAY", kOne},
    {"DAYS", kTwo},
    {"EDATE", kTwo},
    {"EOMONTH", kTwo},
    {"EXP", kOne},
    {"FLOOR", kOne},
    {"IF", kThree},
    {"IFERROR", kTwo},
    {"ISBLANK", kOne},
    {"ISNULL", kOne},
    {"LEFT", kOneOrTwo},
    {"LEN", kOne},
    {"LN", kOne},
    {"LOG10", kOne},
    {"LOWER", kOne},
    {"MID", kThree},
    {"MONTH", kOne},
    {"NOT", kOne},
    {"OR", kAtLeastOne},
    {"POW", kTwo},
    {"POWER", kTwo},
    {"PROPER", kOne},
    {"REGEXEXTRACT", kTwo},
    {"REGEXREPLACE", kThree},
    {"REGEXTEST", kTwo},
    {"RIGHT", kOneOrTwo},
    {"ROUND", kOneOrTwo},
    {"SQRT", kOne},
    {"STR.CONTAINS", kTwo},
    {"STR.DETECT", kTwo},
    {"STR.ENDS_WITH", kTwo},
    {"STR.EXTRACT", kTwo},
    {"STR.LEFT", kOneOrTwo},
    {"STR.LENGTH", kOne},
    {"STR.LOWER", kOne},
    {"STR.PAD", kTwoToFour},
    {"STR.REPLACE", kThree},
    {"STR.REPLACE_ALL", kThree},
    {"STR.REPLACE_REGEX", kThree},
    {"STR.RIGHT", kOneOrTwo},
    {"STR.SQUISH", kOne},
    {"STR.STARTS_WITH", kTwo},
    {"STR.SUB", kTwoOrThree},
    {"STR.TITLE", kOne},
    {"STR.TRIM", kOne},
    {"STR.UPPER", kOne},
    {"SUBSTITUTE", kThree},
    {"TEXT", kOneOrTwo},
    {"TRIM", kOne},
    {"UPPER", kOne},
    {"VALUE", kOne},
    {"YEAR", kOne},
}};

}  // namespace

std::string DerivedColumnError::display() const {
    struct Text {
        std::string operator()(const FunctionNotAvailable& e) const {
            return fmt::format("function `{}` is not available in data view derived columns", e.name);
        }
        std::string operator()(const UnsupportedShape& e) const {
            return fmt::format("formula shape not supported in derived columns: {}", e.reason);
        }
        std::string operator()(const ArgumentCount& e) const {
            return fmt::format("function `{}` expects {} argument(s), got {}", e.name, e.expected, e.got);
        }
        std::string operator()(const ColumnNotFound& e) const {
            return fmt::format("column index {} not found in this view", e.index);
        }
    };
    return std::visit(Text{}, kind);
}

std::optional<DerivedArity> derived_function_arity(std::string_view upper_name) {
    const auto it = std::lower_bound(kFunctions.begin(), kFunctions.end(), upper_name,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
    if (it == kFunctions.end() || it->name != upper_name) return std::nullopt;
    return it->arity;
}

size_t derived_function_count() { return kFunctions.size(); }

std::optional<DerivedColumnError> check_derived_call(std::string_view name_as_typed, uint64_t argc) {
    std::string name = sheetcore::ascii_uppercase(name_as_typed);
    const std::optional<DerivedArity> arity = derived_function_arity(name);
    if (!arity) return DerivedColumnError{DerivedColumnError::FunctionNotAvailable{std::move(name)}};
    if (argc < arity->min || (arity->max && argc > *arity->max)) {
        return DerivedColumnError{DerivedColumnError::ArgumentCount{std::move(name), std::string(arity->expected), argc}};
    }
    return std::nullopt;
}

}  // namespace datatable
