/*
 * Turns a function name into a handler that tests, extracts or replaces by regular expression, and
 * gives none for a name it does not know. The handlers share one path: required texts are read in
 * argument order and the first failure is the answer, then errors in optional arguments, then the
 * pattern is compiled and run. The compiled pattern lives for one call and is asked whether it
 * gave up only after it has run.
 */
#include "formula-vm/functions/text_regex.h"

#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/regex.h"
#include "formula-vm/functions/text.h"

namespace functions::text {
namespace {

// The case switch at argument i: missing, unreadable or 0 is
// case-sensitive.
bool any_case(const LazyArgs& lazy, std::size_t i) {
    if (i >= lazy.count) return false;
    const auto s = switch_arg(lazy, i);
    const bool* v = std::get_if<bool>(&s);
    return v != nullptr && *v;
}

// A mode number at argument i; missing or unreadable gives none.
std::optional<std::int64_t> mode_at(const LazyArgs& lazy, std::size_t i) {
    if (i >= lazy.count) return std::nullopt;
    const auto n = int_arg(lazy, i);
    if (const auto* v = std::get_if<std::int64_t>(&n)) return *v;
    return std::nullopt;
}

EvalResult regex_test(const LazyArgs& lazy) {
    EvalResult text = text_arg(lazy, 0);
    if (text.is_err()) return text;
    EvalResult pattern = text_arg(lazy, 1);
    if (pattern.is_err()) return pattern;
    // Must come before any_case, which reads an unreadable switch as false and would hide an error
    // value held there.
    if (auto e = error_in(lazy, 2)) return std::move(*e);
    const auto re = Pattern::compile(pattern.text, any_case(lazy, 2), is_ascii_text(text.text));
    if (!re) return value_error();
    const bool hit = re->matches(text.text);
    // A search that gave up has proved nothing, so its result must not pass for a "0".
    if (re->gave_up()) return value_error();
    return EvalResult::ok(hit ? "1" : "0");
}

// REGEXEXTRACT, and STR.EXTRACT, which answers an empty text where there is
// no match (blank on the machine) instead of "#N/A".
EvalResult regex_extract(const LazyArgs& lazy, bool empty_when_none = false) {
    EvalResult text = text_arg(lazy, 0);
    if (text.is_err()) return text;
    EvalResult pattern = text_arg(lazy, 1);
    if (pattern.is_err()) return pattern;
    for (std::size_t i = 2; i < 4; ++i) {
        if (auto e = error_in(lazy, i)) return std::move(*e);
    }
    // Mode 0 is the one supported; 1 fails, while 0.5 truncates to 0 and passes, as does a mode
    // that is no number.
    if (const auto mode = mode_at(lazy, 2); mode && *mode != 0) return value_error();
    const auto re = Pattern::compile(pattern.text, any_case(lazy, 3), is_ascii_text(text.text));
    if (!re) return value_error();
    const auto match = re->first_match(text.text);
    if (re->gave_up()) return value_error();
    // Reached only by a completed search, so "#N/A" means a real absence of matches.
    if (!match) return empty_when_none ? EvalResult::ok(std::string()) : EvalResult::err("#N/A");
    return EvalResult::ok(std::string(*match));
}

EvalResult regex_replace(const LazyArgs& lazy) {
    EvalResult text = text_arg(lazy, 0);
    if (text.is_err()) return text;
    EvalResult pattern = text_arg(lazy, 1);
    if (pattern.is_err()) return pattern;
    EvalResult replacement = text_arg(lazy, 2);
    if (replacement.is_err()) return replacement;
    for (std::size_t i = 3; i < 5; ++i) {
        if (auto e = error_in(lazy, i)) return std::move(*e);
    }
    const std::int64_t occurrence = mode_at(lazy, 3).value_or(0);
    // Checked before the unsigned cast below, which would turn -1 into 2^64 - 1.
    if (occurrence < 0) return value_error();
    const auto re = Pattern::compile(pattern.text, any_case(lazy, 4), is_ascii_text(text.text));
    if (!re) return value_error();
    std::string out = re->replace_nth(text.text, replacement.text, static_cast<std::uint64_t>(occurrence));
    if (re->gave_up()) return value_error();
    return EvalResult::ok(std::move(out));
}

}  // namespace

std::optional<EvalResult> regex_function(std::string_view name, const LazyArgs& lazy) {
    if (name == "REGEXTEST") return regex_test(lazy);
    if (name == "REGEXEXTRACT") return regex_extract(lazy);
    if (name == "STR.EXTRACT") {
        // Exactly two arguments leave the mode and case switch missing, so this form is always
        // case-sensitive.
        if (lazy.count != 2) return value_error();
        return regex_extract(lazy, true);
    }
    if (name == "REGEXREPLACE") return regex_replace(lazy);
    return std::nullopt;
}

}  // namespace functions::text
