// Data-validation checks and messages: whether a number satisfies a rule's
// operator and bounds, the message shown when it does not, a bound as the
// message writes it, and the items of a list rule written as a quoted,
// comma-separated list. Turning input into a number, evaluating the rule's
// formulas into bounds and choosing between rejecting and warning belong to
// the sheet. All pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetcore {

// The fields of a stored validation rule read here. Kind and operator texts
// are compared exactly, case included; an absent operator is "between".
struct ValidationRuleText {
    std::string_view kind;  // "whole", "decimal", "date", "time", "textLength", "list", ...
    std::optional<std::string_view> operator_;
    std::optional<std::string_view> formula1;  // a list rule's quoted items
};

using ValidationItems = std::optional<std::vector<std::string>>;

// Nothing when the value satisfies the operator (a missing bound and an
// unknown operator always do), else the failure text.
std::optional<std::string> check_validation_bounds(const ValidationRuleText& rule, double value,
                                                   std::optional<double> first, std::optional<double> second,
                                                   const ValidationItems& items);

// validation_message followed by "."; for input that does not read at all or
// a list item that does not match.
std::string validation_failure_text(const ValidationRuleText& rule, std::optional<double> first,
                                    std::optional<double> second, const ValidationItems& items);

// The message without its final period.
std::string validation_message(const ValidationRuleText& rule, std::optional<double> first,
                               std::optional<double> second, const ValidationItems& items);

// A bound as messages show it: a date rule's serial number as "%Y-%m-%d"
// (1900 date system), a time rule's day fraction as "HH:MM", any other
// number plainly.
std::string validation_bound_text(std::string_view kind, double bound);

// The items of a "list" rule whose formula1 is a quoted list ("\"a, b\""):
// trimmed, empty ones dropped, possibly none. Absent for other rules and for
// formulas that are no quoted list (a range such as "=A1:A5").
ValidationItems validation_list_items(const ValidationRuleText& rule);

}  // namespace sheetcore
