// Data-validation operator checks, messages, bound texts and list items.
#include "sheetcore/validation.h"

#include "sheetcore/dates.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/text_space.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <cstdint>

namespace sheetcore {

namespace {

// Only an absent operator becomes "between"; an empty one stays empty and matches no operator.
std::string_view operator_of(const ValidationRuleText& rule) { return rule.operator_.value_or("between"); }

// The noun of a kind's message; none for kinds without a phrase.
const char* noun_of(std::string_view kind) {
    if (kind == "whole") return "a whole number";
    if (kind == "decimal") return "a number";
    if (kind == "date") return "a date";
    if (kind == "time") return "a time";
    // Reads as a sentence only with a bound phrase after it, so validation_message handles
    // textLength separately when there is none.
    if (kind == "textLength") return "text whose length is";
    return nullptr;
}

// Needs a finite bound, which validation_bound_text checks first. A fraction of a day is dropped
// for the date, but the fallbacks print the bound unchanged.
std::string date_bound_text(double bound) {
    // Serial numbers of the 1900 system: day 60 is the phantom 29 February
    // 1900, so serials after it are one day further from the epoch.
    const double d = std::trunc(bound);
    // Day 60 has no real date to show. The size limit keeps the cast to int64 below within range.
    if (d == 60 || std::fabs(d) > 1e12) return shortest_decimal(bound);
    const auto serial = static_cast<std::int64_t>(d);
    // Serial 1 gives -25567, which is 1900-01-01, and serial 61 gives -25508, which is 1900-03-01.
    const std::int64_t days = serial <= 59 ? serial - 25'568 : serial - 25'569;
    if (days < kMinDay || days > kMaxDay) return shortest_decimal(bound);
    return format_date(days);
}

std::string time_bound_text(double bound) {
    // NaN counts as midnight and other values are clamped to one day, so a bound of 1 or more
    // shows as "24:00".
    const double fraction = std::isnan(bound) ? 0.0 : std::fmin(std::fmax(bound, 0.0), 1.0);
    const auto ms = static_cast<std::int64_t>(std::round(fraction * 86'400'000.0));
    // Seconds are cut, not rounded: 0.52 is 44928000 ms, or 12:28:48, and shows as "12:28".
    return fmt::format("{:02}:{:02}", ms / 3'600'000, (ms / 1000 % 3600) / 60);
}

}  // namespace

std::string validation_bound_text(std::string_view kind, double bound) {
    // An infinite or NaN date bound skips the calendar conversion and is written as a plain
    // number.
    if (kind == "date" && std::isfinite(bound)) return date_bound_text(bound);
    if (kind == "time") return time_bound_text(bound);
    return plain_number_text(bound);
}

std::optional<std::string> check_validation_bounds(const ValidationRuleText& rule, double x,
                                                   std::optional<double> first, std::optional<double> second,
                                                   const ValidationItems& items) {
    const std::string_view op = operator_of(rule);
    bool fails = false;
    // The comparison is negated so that a NaN x fails, as it does for the other negated operators;
    // notBetween and notEqual let NaN pass. The bounds are not reordered, so a first bound above
    // the second rejects every number.
    if (op == "between") fails = first && second && !(*first <= x && x <= *second);
    else if (op == "notBetween") fails = first && second && *first <= x && x <= *second;
    else if (op == "equal") fails = first && !(x == *first);
    else if (op == "notEqual") fails = first && x == *first;
    else if (op == "greaterThan") fails = first && !(x > *first);
    else if (op == "greaterThanOrEqual") fails = first && !(x >= *first);
    else if (op == "lessThan") fails = first && !(x < *first);
    else if (op == "lessThanOrEqual") fails = first && !(x <= *first);
    if (!fails) return std::nullopt;
    return validation_failure_text(rule, first, second, items);
}

std::string validation_failure_text(const ValidationRuleText& rule, std::optional<double> first,
                                    std::optional<double> second, const ValidationItems& items) {
    return validation_message(rule, first, second, items) + ".";
}

std::string validation_message(const ValidationRuleText& rule, std::optional<double> first,
                               std::optional<double> second, const ValidationItems& items) {
    // Must come before the noun lookup, which has no entry for "list" and would give the generic
    // message.
    if (rule.kind == "list") {
        std::string joined;
        if (items) joined = fmt::format("{}", fmt::join(*items, ", "));
        // Absent items and an empty list both end up with the general wording.
        return "Value must be one of: " + (joined.empty() ? std::string("the allowed list") : joined);
    }
    const char* noun = noun_of(rule.kind);
    if (noun == nullptr) return "Value does not satisfy the cell's validation rule";

    const auto bound = [&](double v) { return validation_bound_text(rule.kind, v); };
    const std::string_view op = operator_of(rule);
    std::string phrase;
    // With only one of the two bounds the phrase stays empty, and the message falls back to naming
    // the kind alone.
    if (op == "between" || op == "notBetween") {
        if (first && second) {
            phrase = fmt::format("{} {} and {}", op == "between" ? "between" : "not between", bound(*first),
                                 bound(*second));
        }
    } else if (first) {
        const char* words = op == "equal"                ? "equal to"
                            : op == "notEqual"           ? "not equal to"
                            : op == "greaterThan"        ? "greater than"
                            : op == "greaterThanOrEqual" ? "greater than or equal to"
                            : op == "lessThan"           ? "less than"
                            : op == "lessThanOrEqual"    ? "less than or equal to"
                                                         : nullptr;
        if (words != nullptr) phrase = fmt::format("{} {}", words, bound(*first));
    }
    if (phrase.empty()) {
        if (rule.kind == "textLength") return "Value length is restricted";
        return fmt::format("Value must be {}", noun);
    }
    // A time rule with "greaterThan" and a first bound of 0.5 gives "Value must be a time greater
    // than 12:00".
    return fmt::format("Value must be {} {}", noun, phrase);
}

ValidationItems validation_list_items(const ValidationRuleText& rule) {
    if (rule.kind != "list" || !rule.formula1) return std::nullopt;
    const std::string_view f = trim(*rule.formula1);
    // The length check stops a lone quote from counting as both the opening and the closing one.
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return std::nullopt;
    std::vector<std::string> items;
    std::string_view inner = f.substr(1, f.size() - 2);
    // Each comma splits, and quotes inside the list get no special treatment. For "a,,b " between
    // the quotes the parts are "a", "" and "b ", which leaves the items a and b.
    while (true) {
        const std::size_t comma = inner.find(',');
        const std::string_view part = trim(inner.substr(0, comma));
        if (!part.empty()) items.emplace_back(part);
        // Has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    return items;
}

}  // namespace sheetcore
