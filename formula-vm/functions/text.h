// The text family of the general path: cutting, measuring, repeating,
// converting and joining texts. Every argument arrives as the text it shows
// and every result leaves as a text; positions and lengths count Unicode
// code points from 1. Also the family's argument readers and collect_texts,
// the flattening of an argument list into its non-empty texts.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::text {

// Computes one of the 34 functions of the family for an upper-case name:
// LEN, LEFT, RIGHT, MID, REPLACE, REPT, CHAR, CODE, UPPER, LOWER, PROPER,
// TRIM, CLEAN, CONCAT, CONCATENATE and TEXTJOIN here, the search and
// substitution functions (text_search), the STR. functions (text_str), the
// regular-expression functions (text_regex) and TEXT, FIXED and DOLLAR
// (text_format); "#NAME?" for any other name. A call with fewer arguments
// than its function needs fails with "#ARG!" before anything is read.
EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy);

// The family's entry in the dispatch order: the names of the text name
// filter go to dispatch, every other name is not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

// The texts of the arguments in order, empty ones left out: ranges row by
// row, a whole column over the row count (or, without one, until 64 empty
// cells in a row, at most to row 1,000,000), a name bound to a range as that
// range, any other expression its result text (a failure adds nothing).
// None (the caller's "#NUM!") when an argument stands for more cells than
// one list holds (kMaxListCells), before anything is read.
std::optional<std::vector<std::string>> collect_texts(const std::vector<CallArg>& args, const EvalContext& ctx);

// The error value argument i holds, when it is present and evaluates to
// one: an optional argument's error is the call's answer.
std::optional<EvalResult> error_in(const LazyArgs& lazy, std::size_t i);

// Argument i as a text argument: eval_arg, a number written as the machine
// writes it into a text (shown_text).
EvalResult text_arg(const LazyArgs& lazy, std::size_t i);

// Argument readers through eval_arg and text_to_number; the string is the
// failure text ("#ARG!" for a missing argument, "#VALUE!" for no number).
// count_arg: truncated, negative and NaN 0, saturating at 2^64 - 1.
std::variant<std::uint64_t, std::string> count_arg(const LazyArgs& lazy, std::size_t i);
// int_arg: truncated, NaN 0, saturating at the signed 64-bit limits.
std::variant<std::int64_t, std::string> int_arg(const LazyArgs& lazy, std::size_t i);
// switch_arg: true for any number but 0 (NaN included).
std::variant<bool, std::string> switch_arg(const LazyArgs& lazy, std::size_t i);

// A number as a character count: truncated, negative and NaN 0, saturating.
std::uint64_t count_of(double x);

}  // namespace functions::text
