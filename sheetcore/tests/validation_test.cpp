/*
 * Checks how a cell value is tested against a validation rule and how a failure is worded.
 * check_validation_bounds returns nothing when the value passes and the message otherwise;
 * validation_failure_text builds such messages from the rule, its bounds and its list items.
 * Bounds are spelled by kind, as dates, times or plain numbers, and list items come from the
 * quoted text in the rule's first formula. A rule that can't be decided, through a missing bound
 * or an unknown operator, lets the value pass.
 */
#include "sheetcore/validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sheetcore {
namespace {

using Bound = std::optional<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The result holds string views, not copies, so the arguments must outlive it. The tests pass
// string literals, which last for the whole run.
ValidationRuleText rule(std::string_view kind, std::optional<std::string_view> op = std::nullopt,
                        std::optional<std::string_view> f1 = std::nullopt) {
    return ValidationRuleText{kind, op, f1};
}

// A rule without an operator is read as between, with both bounds included, so 10 passes for 1 to
// 10. NaN fails between and equal but passes notBetween, which is the plain opposite of between.
// Operator names are matched with case, so "Between" is unknown and 99 passes.
TEST(ValidationChecks, OperatorsBoundsAndMessages) {
    struct Case {
        const char* name;
        ValidationRuleText rule;
        double value;
        Bound first, second;
        std::optional<std::string> failure;  // none: satisfied
    } cases[] = {
        {"whole outside", rule("whole"), 11, 1, 10, "Value must be a whole number between 1 and 10."},
        {"whole at the bound", rule("whole"), 10, 1, 10, std::nullopt},
        {"between NaN", rule("whole", "between"), kNaN, 1, 10, "Value must be a whole number between 1 and 10."},
        {"between one bound", rule("whole", "between"), 99, 1, std::nullopt, std::nullopt},
        {"not between", rule("decimal", "notBetween"), 5, 1, 10, "Value must be a number not between 1 and 10."},
        {"not between NaN", rule("decimal", "notBetween"), kNaN, 1, 10, std::nullopt},
        {"greater than", rule("decimal", "greaterThan"), 0.5, 0.5, {}, "Value must be a number greater than 0.5."},
        {"at least", rule("decimal", "greaterThanOrEqual"), 0.4, 0.5, {},
         "Value must be a number greater than or equal to 0.5."},
        {"equal NaN", rule("decimal", "equal"), kNaN, 2, {}, "Value must be a number equal to 2."},
        {"not equal", rule("decimal", "notEqual"), 2, 2, {}, "Value must be a number not equal to 2."},
        {"less than", rule("decimal", "lessThan"), 3, 3, {}, "Value must be a number less than 3."},
        {"at most", rule("date", "lessThanOrEqual"), 45293, 45292, {},
         "Value must be a date less than or equal to 2024-01-01."},
        {"time between", rule("time", "between"), 0.8, 0.375, 0.75, "Value must be a time between 09:00 and 18:00."},
        {"text length equal", rule("textLength", "equal"), 4, 5, {}, "Value must be text whose length is equal to 5."},
        {"text length without its bound", rule("textLength", "lessThan"), 1e9, {}, {}, std::nullopt},
        {"capital Between never fails", rule("whole", "Between"), 99, 1, 10, std::nullopt},
        {"unknown operator", rule("whole", "sortOf"), 99, 1, 10, std::nullopt},
        {"big bound", rule("decimal", "lessThan"), 1e20, 1e20, {},
         "Value must be a number less than 100000000000000000000."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_validation_bounds(c.rule, c.value, c.first, c.second, std::nullopt), c.failure) << c.name;
    }
}

// When no operator phrase can be formed, the message falls back to a general sentence for the
// kind. A list whose items join to empty text, such as one holding only "", is worded like a
// missing list.
TEST(ValidationChecks, MessagesWithoutAPhrase) {
    struct Case {
        ValidationRuleText rule;
        Bound first;
        ValidationItems items;
        const char* failure;
    } cases[] = {
        {rule("textLength", "lessThan"), {}, std::nullopt, "Value length is restricted."},
        {rule("whole", "Between"), 1, std::nullopt, "Value must be a whole number."},
        {rule("custom"), 1, std::nullopt, "Value does not satisfy the cell's validation rule."},
        {rule("list"), {}, std::vector<std::string>{"A", "B"}, "Value must be one of: A, B."},
        {rule("list"), {}, std::vector<std::string>{}, "Value must be one of: the allowed list."},
        {rule("list"), {}, std::nullopt, "Value must be one of: the allowed list."},
        {rule("list"), {}, std::vector<std::string>{""}, "Value must be one of: the allowed list."},
    };
    for (const Case& c : cases) EXPECT_EQ(validation_failure_text(c.rule, c.first, std::nullopt, c.items), c.failure);
}

// Dates count days with 1 as 1900-01-01. Serial 60 has no real date and prints as a number, so 59
// and 61 are neighbouring days. Times are fractions of a day rounded to the minute: 0.395833333 *
// 1440 is just under 570 and gives 09:30, where cutting off would give 09:29. Times outside 0 to 1
// are held at 00:00 and 24:00.
TEST(ValidationChecks, BoundTexts) {
    struct Case {
        const char* kind;
        double bound;
        const char* text;
    } cases[] = {
        {"date", 45292, "2024-01-01"},
        {"date", 45292.9, "2024-01-01"},  // truncated toward zero
        {"date", 61, "1900-03-01"},
        {"date", 59, "1900-02-28"},
        {"date", 1, "1900-01-01"},
        {"date", 60, "60"},               // the phantom 29 February 1900
        {"date", 60.5, "60.5"},
        {"date", 1e15, "1000000000000000"},  // outside the calendar
        {"time", 0.375, "09:00"},
        {"time", 0.395833333, "09:30"},
        {"time", 1.0, "24:00"},
        {"time", 7.0, "24:00"},
        {"time", -1.0, "00:00"},
        {"whole", 10, "10"},
        {"decimal", 2.5, "2.5"},
        {"decimal", 1e15, "1000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(validation_bound_text(c.kind, c.bound), c.text) << c.kind << " " << c.bound;
}

TEST(ValidationChecks, QuotedListItems) {
    using Items = std::vector<std::string>;
    // Items are trimmed and blank ones dropped, so the empty part between the two commas leaves no
    // entry.
    EXPECT_EQ(validation_list_items(rule("list", {}, "\" a ,,b\"")), Items({"a", "b"}));
    // Spaces around the quoted text are ignored. Doubled quotes inside it are kept as they stand,
    // not reduced to one.
    EXPECT_EQ(validation_list_items(rule("list", {}, "  \"x, \"\"y\"  ")), Items({"x", "\"\"y"}));
    EXPECT_EQ(validation_list_items(rule("list", {}, "\"\"")), Items{});  // present but empty
    // Without a pair of enclosing quotes there are no literal items, and the result is nullopt,
    // not an empty list. The same holds for a lone quote mark, a missing formula and a rule that
    // isn't a list.
    EXPECT_EQ(validation_list_items(rule("list", {}, "=A1:A5")), std::nullopt);
    EXPECT_EQ(validation_list_items(rule("list", {}, "\"")), std::nullopt);
    EXPECT_EQ(validation_list_items(rule("list")), std::nullopt);
    EXPECT_EQ(validation_list_items(rule("whole", {}, "\"1,2\"")), std::nullopt);
}

}  // namespace
}  // namespace sheetcore
