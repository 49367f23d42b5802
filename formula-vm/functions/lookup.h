// The lookup family of the general path: MATCH, INDEX, LOOKUP, VLOOKUP,
// HLOOKUP, XLOOKUP and CHOOSE over cells read (and their formulas
// evaluated) on demand, with the family's shared readers: the integer
// readers of index and mode arguments, the truth and optional-number
// readers, and the writer of real-valued results. The reference functions,
// conditional aggregates and rank functions of the family live in
// reference, conditional and rank.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::lookup {

// Computes one of the 27 functions of the family for an upper-case name:
// the lookups here, the reference functions, the conditional aggregates and
// the rank functions; "#NAME?" for any other name.
EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy);

// The family's entry in the dispatch order: the names of the lookup name
// filter go to dispatch, every other name is not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

// Integer readers of trimmed texts: digits with an optional sign ("+" only
// for the unsigned reader), no fraction, exponent or inner blank, and a value
// that fits the type.
std::optional<std::uint64_t> read_unsigned(std::string_view text);
std::optional<std::int64_t> read_i64(std::string_view text);
std::optional<std::int32_t> read_i32(std::string_view text);

// The text of a position argument (INDEX's row and column, VLOOKUP's index,
// LARGE's k), or the failure it carries: an argument whose evaluation failed,
// or a cell showing an error value, fails with that error instead of reading
// as a rejected number (which would pick the first row or the largest value).
EvalResult position_arg(const CallArg& arg, const EvalContext& ctx);

// The argument's text, trimmed: true for "1" and "true" in any ASCII case.
bool arg_is_true(const CallArg& arg, const EvalContext& ctx);

// The argument's trimmed text through read_i32; 0 when it does not read.
std::int32_t arg_to_i32_or_zero(const CallArg& arg, const EvalContext& ctx);

// The family's writer of real-valued results: the shortest decimal text
// that reads back to the same double, never in exponent form ("-0" for
// negative zero); "NaN", "inf" and "-inf" for the values that are not
// finite.
std::string real_text(double x);

// Trimmed: "" is 0, a text beginning with "#" fails with itself, a decimal
// number is its value, anything else fails with "#VALUE!".
std::variant<double, std::string> text_to_optional_number(std::string_view text);

}  // namespace functions::lookup
