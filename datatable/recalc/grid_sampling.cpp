/*
 * Turns the argument texts of a block-producing array function into a typed spec that a later
 * evaluator can draw. parse_grid_args picks a parser by function name; that parser checks the
 * argument count, reads the literal options through the arg_ functions and wraps the result with
 * the whole formula text. Array arguments stay as unevaluated text. Several size and number
 * options also keep their text in a `formulas` slot when it is no literal, with a default in the
 * field meanwhile. Nothing here reads a sheet, and a refused call comes back as nullopt rather
 * than as an error value.
 */
#include "datatable/recalc/grid_sampling.h"

#include "formula-vm/text.h"
#include "sheetcore/ascii.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace datatable {

namespace {

// An empty text is refused, so a lone sign left bare by arg_signed or arg_count is no number.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

using Args = std::vector<std::string>;
using Spec = std::optional<GridFormulaSpec>;

// Takes any alternative of the spec variant by value, so callers move in those holding strings or
// vectors.
Spec make(auto variant, std::string_view formula) { return GridFormulaSpec{std::move(variant), std::string(formula)}; }

// Reads a trailing argument that may have been left out. The fallback is static because a
// reference is returned and must outlive the call.
const std::string& arg(const Args& a, size_t i) {
    static const std::string kEmpty;
    return i < a.size() ? a[i] : kEmpty;
}

// An argument to evaluate against the sheet when the block is drawn: one
// that is no number as written (a cell, an expression). None for a literal,
// whose rule is the parser's, and for a gap.
std::string formula_arg(const Args& a, size_t i) {
    // The result is empty in three cases: argument absent, blank, or a number. So "3" gives an
    // empty text, while " A1 " gives "A1".
    if (i >= a.size()) return {};
    const std::string_view t = sheetcore::trim_ascii(a[i]);
    if (t.empty() || arg_number(t)) return {};
    return std::string(t);
}

Spec unique(const Args& a, std::string_view f) {
    if (a.empty() || a.size() > 3) return std::nullopt;
    return make(grid_spec::Unique{a[0], a.size() > 1 && arg_flag(a[1]), a.size() > 2 && arg_flag(a[2])}, f);
}

Spec sort(const Args& a, std::string_view f) {
    if (a.empty() || a.size() > 4) return std::nullopt;
    grid_spec::Sort s{a[0]};
    // An order or index that is no integer literal leaves 1 here; if it is an expression, its text
    // goes into `formulas` below.
    if (a.size() > 1) s.sort_index = arg_signed(a[1]).value_or(1);
    if (a.size() > 2) s.sort_order = arg_signed(a[2]).value_or(1);
    // Slots are one behind the argument positions, since argument 0 is the source.
    s.formulas = {formula_arg(a, 1), formula_arg(a, 2)};
    s.by_col = a.size() > 3 && arg_flag(a[3]);
    return make(std::move(s), f);
}

Spec sort_by(const Args& a, std::string_view f) {
    if (a.size() < 2) return std::nullopt;
    grid_spec::SortBy s{a[0], {}};
    // Keys and orders are told apart by reading, not by position: after each key, an integer
    // literal is taken as its order, and anything else starts the next key with order 1 kept. With
    // arguments A1:A5, B1:B5, -1, C1:C5 the keys are B1:B5 with -1 and C1:C5 with 1.
    for (size_t i = 1; i < a.size();) {
        grid_spec::SortKey key{a[i], 1};
        ++i;
        if (i < a.size()) {
            if (const std::optional<int32_t> order = arg_signed(a[i])) {
                key.order = *order;
                ++i;
            }
        }
        s.keys.push_back(std::move(key));
    }
    return make(std::move(s), f);
}

Spec filter(const Args& a, std::string_view f) {
    if (a.size() < 2 || a.size() > 3) return std::nullopt;
    return make(grid_spec::Filter{a[0], a[1], arg(a, 2)}, f);
}

Spec sequence(const Args& a, std::string_view f) {
    if (a.empty() || a.size() > 4) return std::nullopt;
    // 0 rows is a call too: its empty block answers "#CALC!".
    const std::optional<uint64_t> rows = arg_count(a[0]);
    grid_spec::Sequence s;
    for (size_t i = 0; i < s.formulas.size(); ++i) s.formulas[i] = formula_arg(a, i);
    // Rows must be a count or an expression. A blank first argument is neither, so the call is
    // refused.
    if (!rows && s.formulas[0].empty()) return std::nullopt;
    s.rows = rows.value_or(1);
    if (a.size() > 1) {
        const std::optional<uint64_t> cols = arg_count(a[1]);
        // Unlike rows, a literal 0 for columns becomes 1.
        s.columns = cols && *cols > 0 ? *cols : 1;
    }
    if (a.size() > 2) s.start = arg_number(a[2]).value_or(1.0);
    if (a.size() > 3) s.step = arg_number(a[3]).value_or(1.0);
    return make(s, f);
}

Spec rand_array(const Args& a, std::string_view f) {
    if (a.size() > 5) return std::nullopt;
    // A size left out is 1; a size of 0 is kept, so that its empty block
    // answers "#CALC!" as SEQUENCE's does.
    const auto size_of = [&](size_t i) -> uint64_t {
        if (i >= a.size()) return 1;
        return arg_count(a[i]).value_or(1);
    };
    grid_spec::RandArray s;
    for (size_t i = 0; i < s.formulas.size(); ++i) s.formulas[i] = formula_arg(a, i);
    s.rows = size_of(0);
    s.columns = size_of(1);
    if (a.size() > 2) s.min = arg_number(a[2]).value_or(0.0);
    if (a.size() > 3) s.max = arg_number(a[3]).value_or(1.0);
    // The flag has no formula slot, so anything but a literal 1 or TRUE counts as false.
    s.whole_number = a.size() > 4 && arg_flag(a[4]);
    return make(s, f);
}

Spec expand(const Args& a, std::string_view f) {
    if (a.size() < 2 || a.size() > 4) return std::nullopt;
    const std::optional<uint64_t> rows = arg_count(a[1]);
    const std::string rows_formula = formula_arg(a, 1);
    // A literal 0 is refused here, where SEQUENCE accepts it: being a number, it leaves
    // rows_formula empty. An expression passes with 1 as the provisional row count.
    if ((!rows || *rows < 1) && rows_formula.empty()) return std::nullopt;
    grid_spec::Expand s{a[0], rows.value_or(1), 1, "#N/A"};
    s.formulas = {rows_formula, formula_arg(a, 2)};
    if (a.size() > 2) {
        const std::optional<uint64_t> cols = arg_count(a[2]);
        s.columns = cols && *cols > 0 ? *cols : 1;
    }
    if (a.size() > 3) s.pad_with = a[3];
    return make(std::move(s), f);
}

// Serves both TAKE and DROP, which share their argument rules and differ only in the `drop` flag.
// Counts are signed, and columns left out are stored as 0.
Spec take(const Args& a, std::string_view f, bool drop) {
    if (a.size() < 2 || a.size() > 3) return std::nullopt;
    const std::optional<int32_t> rows = arg_signed(a[1]);
    grid_spec::Take s{a[0], rows.value_or(0), 0, drop};
    s.formulas = {formula_arg(a, 1), formula_arg(a, 2)};
    if (!rows && s.formulas[0].empty()) return std::nullopt;
    if (a.size() > 2) s.columns = arg_signed(a[2]).value_or(0);
    return make(std::move(s), f);
}

Spec stack(const Args& a, std::string_view f, bool horizontal) {
    if (a.size() < 2) return std::nullopt;
    return make(grid_spec::Stack{a, horizontal}, f);
}

Spec softmax(const Args& a, std::string_view f) {
    if (a.size() != 1) return std::nullopt;
    return make(grid_spec::Softmax{a[0]}, f);
}

Spec surv_cumhaz(const Args& a, std::string_view f) {
    if (a.size() != 2) return std::nullopt;
    return make(grid_spec::SurvCumHaz{a[0], a[1]}, f);
}

Spec surv_cif(const Args& a, std::string_view f) {
    if (a.size() != 3) return std::nullopt;
    const std::optional<double> cause = arg_number(a[2]);
    // Written as a negated comparison so that NaN is refused along with causes below 1.
    if (!cause || !(*cause >= 1.0)) return std::nullopt;
    const double rounded = std::round(*cause);  // half away from zero
    // The constant is 2^64, the first double too large for uint64_t. Casting it or anything above
    // is undefined behaviour, so such values are clamped first. A cause of 2.5 is stored as 3.
    const uint64_t c = rounded >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max()
                                                          : static_cast<uint64_t>(rounded);
    return make(grid_spec::SurvCif{a[0], a[1], c}, f);
}

Spec surv_curve(const Args& a, std::string_view f) {
    if (a.size() != 2) return std::nullopt;
    return make(grid_spec::SurvCurve{a[0], a[1]}, f);
}

Spec bayes_beta_curve(const Args& a, std::string_view f) {
    if (a.size() != 5) return std::nullopt;
    std::array<double, 5> v{};
    for (size_t i = 0; i < 5; ++i) {
        const std::optional<double> n = arg_number(a[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    const auto [alpha, beta, successes, trials, points] = v;
    // The shapes and the data are checked where the curve is drawn ("#NUM!");
    // the point count is raised to 2 and lowered to 1000 there, so 0 and 1
    // points are a curve of two points.
    if (std::isnan(points)) return std::nullopt;
    // The limits are applied before rounding, so infinities never reach the cast: 1.6 gives 2, 2.5
    // gives 3 and 1000.4 gives 1000.
    const uint64_t count = points < 2.0 ? 2 : points > 1000.0 ? 1000 : static_cast<uint64_t>(std::round(points));
    return make(grid_spec::BayesBetaCurve{alpha, beta, successes, trials, count}, f);
}

}  // namespace

// Case and surrounding blanks don't matter, but only these two spellings are true; "2" or a cell
// reference reads as false.
bool arg_flag(std::string_view text) {
    const std::string upper = sheetcore::ascii_uppercase(sheetcore::trim_ascii(text));
    return upper == "1" || upper == "TRUE";
}

std::optional<int32_t> arg_signed(std::string_view text) {
    std::string_view t = sheetcore::trim_ascii(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Also stops a second sign, which from_chars would otherwise accept: "--5" is refused instead
    // of becoming 5.
    if (!all_digits(t)) return std::nullopt;
    int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // The sign is applied in 64 bits, so -2147483648 passes the range check although its magnitude
    // doesn't fit int32_t.
    const int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Accepts a leading plus but no minus, so even "-0" is no count. Zero is a valid result; callers
// that need at least 1 check for it themselves. Digits beyond the uint64_t range give nullopt.
std::optional<uint64_t> arg_count(std::string_view text) {
    std::string_view t = sheetcore::trim_ascii(text);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (!all_digits(t)) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::optional<double> arg_number(std::string_view text) { return vm::parse_decimal(sheetcore::trim_ascii(text)); }

// Names are compared exactly, so the caller must upper-case them first. An unknown name and a
// known one with unacceptable arguments both give nullopt, and the caller can't tell them apart
// from the result.
std::optional<GridFormulaSpec> parse_grid_args(std::string_view name, const std::vector<std::string>& args,
                                               std::string_view formula) {
    if (name == "UNIQUE") return unique(args, formula);
    if (name == "SORT") return sort(args, formula);
    if (name == "SORTBY") return sort_by(args, formula);
    if (name == "FILTER") return filter(args, formula);
    if (name == "SEQUENCE") return sequence(args, formula);
    if (name == "RANDARRAY") return rand_array(args, formula);
    if (name == "EXPAND") return expand(args, formula);
    if (name == "TAKE") return take(args, formula, false);
    if (name == "DROP") return take(args, formula, true);
    if (name == "VSTACK") return stack(args, formula, false);
    if (name == "HSTACK") return stack(args, formula, true);
    if (name == "SOFTMAX") return softmax(args, formula);
    if (name == "SURV.CURVE" || name == "KM.CURVE") return surv_curve(args, formula);
    if (name == "BAYES.BETA.CURVE") return bayes_beta_curve(args, formula);
    if (name == "SURV.CUMHAZ") return surv_cumhaz(args, formula);
    if (name == "SURV.CIF") return surv_cif(args, formula);
    return std::nullopt;
}

std::string format_expr_text(const formula::Expr& expr) { return expr.to_formula_text(); }

std::vector<std::string> format_expr_texts(const std::vector<formula::Expr>& exprs) {
    std::vector<std::string> out;
    out.reserve(exprs.size());
    for (const formula::Expr& e : exprs) out.push_back(format_expr_text(e));
    return out;
}

std::vector<std::vector<std::string>> unique_rows_exactly_once(
    const std::vector<std::vector<std::string>>& rows, const std::map<std::vector<std::string>, size_t>& counts) {
    std::vector<std::vector<std::string>> out;
    for (const std::vector<std::string>& row : rows) {
        // The counts come from the caller and must be keyed by the same row texts; a row missing
        // from them is dropped. For rows a, b, a with counts a=2 and b=1, only b is returned.
        const auto it = counts.find(row);
        if (it != counts.end() && it->second == 1) out.push_back(row);
    }
    return out;
}

}  // namespace datatable
