// The generated and statistical tables: SEQUENCE, RANDARRAY, SOFTMAX, the
// survival curves and the beta prior and posterior of a proportion.
#include "datatable/editing/array_functions_detail.h"

#include "analytics/math_policy.h"
#include "biostat/cuminc.h"
#include "biostat/estimators.h"
#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/range_refs.h"
#include "formula-vm/duck.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <boost/math/distributions/beta.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <variant>

namespace datatable::array_detail {

namespace {

// The error texts that the evaluators below hand back in place of a grid when a call cannot be
// computed.
const char* const kGeneratedArraysCalc = "#CALC!";
const char* const kGeneratedArraysValue = "#VALUE!";
const char* const kNum = "#NUM!";

std::string dec(double x) { return sheetcore::shortest_decimal(x); }

// A count from an evaluated number, cut toward zero; none for a negative or
// non-finite one.
std::optional<uint64_t> evaluated_count(double x) {
    // This test comes first because casting a negative or non-finite double to an unsigned integer
    // is undefined. 2.9 gives 2, while -0.5 gives no count rather than 0.
    if (!std::isfinite(x) || x < 0) return std::nullopt;
    // 2^64 is the first double too large for the cast, so anything from there up saturates and is
    // left for the cell bound to refuse.
    if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(x);
}

// The formula arguments of a SEQUENCE or RANDARRAY evaluated into its fields
// (rows, columns, then two numbers); the text to show when one fails.
template <class Call>
std::optional<std::string> evaluate_formula_args(const ArgEvaluator& evaluate, Call& call, double& first,
                                                 double& second, uint64_t least_columns) {
    // The position of a formula decides its field: 0 is rows, 1 is columns, 2 is `first`, and a
    // later one is `second`. An empty entry leaves the value the call already holds.
    for (size_t i = 0; i < call.formulas.size(); ++i) {
        if (call.formulas[i].empty()) continue;
        const std::variant<double, std::string> v = evaluate(call.formulas[i]);
        // The first failure ends the loop with earlier fields already overwritten, which is why
        // both callers pass a copy of the call.
        if (const auto* failed = std::get_if<std::string>(&v)) return *failed;
        const double x = std::get<double>(v);
        // These two numbers are stored as they come, without a finite check; the callers test them
        // afterwards.
        if (i >= 2) {
            (i == 2 ? first : second) = x;
            continue;
        }
        const std::optional<uint64_t> n = evaluated_count(x);
        if (!n) return std::string(kGeneratedArraysValue);
        // Only the column count has a floor. With `least_columns` 1, as SEQUENCE passes, an
        // evaluated 0.4 is cut to 0 and raised to 1; RANDARRAY passes 0 and keeps the 0.
        if (i == 0) call.rows = *n;
        else call.columns = std::max(*n, least_columns);
    }
    return std::nullopt;
}

// rows × cols within the cell bound, without overflow.
bool block_fits(uint64_t rows, uint64_t cols) { return cols == 0 || rows <= kMaxArrayCells / cols; }

// Finite x >= 0 after trimming; -0 reads as 0.
std::optional<double> usable_time(std::string_view text) {
    auto t = sheetcore::parse_decimal(sheetcore::trim_ascii(text));
    if (!t || !std::isfinite(*t) || *t < 0.0) return std::nullopt;
    return *t == 0.0 ? 0.0 : *t;
}

// Reads an event cell without regard to case or surrounding blanks. One of the listed words or a
// number other than 0 is an event, so "dead", "1" and "-1" count; other text counts as censored.
bool event_flag(std::string_view raw) {
    const std::string t = sheetcore::ascii_uppercase(sheetcore::trim_ascii(raw));
    if (t == "YES" || t == "DEAD" || t == "TRUE" || t == "DEATH" || t == "EVENT") return true;
    auto n = sheetcore::parse_decimal(t);
    return n && *n != 0.0;  // NaN counts as other than 0
}

// Times and event flags in step: entry i of both belongs to one subject, and `n` equals the number
// of times. The flags sit in a plain bool array because the estimators take a span of bool, which
// the packed std::vector<bool> cannot provide.
struct SurvivalPairs {
    std::vector<double> times;
    std::unique_ptr<bool[]> events;
    size_t n = 0;
};

// Pairs the columns row by row down to the shorter one, dropping a row whose time is unusable
// together with its flag. Times "5", "x", "7" with events "1", "1", "0" give times 5, 7 and flags
// true, false, with n = 2.
SurvivalPairs survival_pairs(const std::vector<std::string>& times, const std::vector<std::string>& events) {
    SurvivalPairs out;
    const size_t len = std::min(times.size(), events.size());
    // `len` is an upper bound: skipped rows leave unused entries at the end, so readers must stop
    // at `n`.
    out.events = std::make_unique<bool[]>(len == 0 ? 1 : len);
    for (size_t i = 0; i < len; ++i) {
        auto t = usable_time(times[i]);
        if (!t) continue;
        out.times.push_back(*t);
        out.events[out.n++] = event_flag(events[i]);
    }
    return out;
}

// The first text of every row of a source argument (empty for an empty row);
// a range past the cell bound reads as empty.
std::vector<std::string> first_column(const ArrayInputs& in, std::string_view text) {
    std::optional<TextGrid> grid = in.grid(text);
    std::vector<std::string> out;
    if (!grid) return out;
    out.reserve(grid->size());
    // An empty row still adds an entry, since the callers match times and events by row position.
    for (auto& row : *grid) out.push_back(row.empty() ? std::string() : std::move(row.front()));
    return out;
}

// The texts of the event or cause column paired with `rows` times. A whole
// column is read only down to its last filled row, so a blank (censored) cell
// at the bottom would otherwise drop its subject; the rows below are empty
// cells and are kept as such.
std::vector<std::string> paired_texts(const ArrayInputs& in, std::string_view text, size_t rows) {
    std::vector<std::string> out = first_column(in, text);
    const std::string_view ref = sheetcore::trim_ascii(text);
    // The column test below looks at digits, so it works on the part after the sheet prefix, where
    // a digit in a sheet's name cannot count.
    const std::string local = split_sheet_prefix(ref).second;
    const size_t colon = local.find(':');
    const auto has_digit = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A range with no digit on either side of the colon, such as B:B, is a whole column; B2:B9 is
    // not.
    const bool whole_column = colon != std::string::npos && !has_digit(std::string_view(local).substr(0, colon)) &&
                              !has_digit(std::string_view(local).substr(colon + 1));
    // This only lengthens. With 10 times and B:B filled down to row 8, two empty texts are added.
    // A bounded range that is too short stays short, and the pairing then stops at its end.
    if (whole_column && out.size() < rows) out.resize(rows);
    return out;
}

// Turns a status cell into a whole cause code. Text that is no number, NaN and negative numbers
// become 0; others are rounded with halves going up, so 0.4 gives 0 and 2.5 gives 3. Values too
// large for the type saturate.
uint64_t status_code(std::string_view raw) {
    auto x = sheetcore::parse_decimal(sheetcore::trim_ascii(raw));
    if (!x || std::isnan(*x)) return 0;
    const double r = std::round(std::max(*x, 0.0));
    if (r >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(r);
}

double beta_density(double a, double b, double x) {
    return boost::math::pdf(boost::math::beta_distribution<double, analytics::MathPolicy>(a, b), x);
}

}  // namespace

// Evaluates one argument as a formula of its own on the sheet and reads the resulting text back. A
// number is returned as such, an error text like #DIV/0! is passed on unchanged so that the cell
// shows the original cause, and other text becomes #VALUE!.
std::variant<double, std::string> evaluated_arg(DataTable& sheet, const std::string& formula) {
    const std::string result = evaluate_formula_on_sheet(sheet, "=" + formula);
    const std::string_view t = sheetcore::trim_ascii(result);
    if (t.empty()) return 0.0;  // a blank cell, as arithmetic reads it
    if (const std::optional<double> x = sheetcore::parse_decimal(t)) return *x;
    if (t.front() == '#') return std::string(t);
    return std::string(kGeneratedArraysValue);
}

// Shares `sequence_grid` with callers that bring another evaluator; here the arguments are
// evaluated through `in`.
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::Sequence& call) {
    return sequence_grid(call, [&in](const std::string& formula) { return in.number(formula); });
}

GridOutcome sequence_grid(const grid_spec::Sequence& call, const ArgEvaluator& evaluate) {
    grid_spec::Sequence s = call;
    // The formulas must be evaluated before the size check, since they can replace the rows and
    // columns that it tests.
    if (auto failed = evaluate_formula_args(evaluate, s, s.start, s.step, 1)) return std::move(*failed);
    if (!std::isfinite(s.start) || !std::isfinite(s.step) || !block_fits(s.rows, s.columns)) return std::string(kGeneratedArraysValue);
    TextGrid out;
    out.reserve(s.rows);
    for (uint64_t r = 0; r < s.rows; ++r) {
        std::vector<std::string> row;
        row.reserve(s.columns);
        for (uint64_t c = 0; c < s.columns; ++c) {
            // Cells are numbered along the rows. In a 2 by 3 block with start 10 and step 5, the
            // last cell has k = 1 * 3 + 2 = 5 and shows 35. Multiplying by k, rather than adding
            // the step repeatedly, keeps rounding errors from piling up. The size check above
            // keeps the product from overflowing.
            const double k = static_cast<double>(r * s.columns + c);
            row.push_back(sequence_text(s.start + k * s.step));
        }
        out.push_back(std::move(row));
    }
    return out;
}

GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::RandArray& call,
                           const std::shared_ptr<const FormulaConnection>& connection) {
    // Draws the whole block with one query, one result row per cell. The copy takes the evaluated
    // arguments and leaves the caller's call as it was.
    grid_spec::RandArray s = call;
    const ArgEvaluator evaluate = [&in](const std::string& formula) { return in.number(formula); };
    if (auto failed = evaluate_formula_args(evaluate, s, s.min, s.max, 0)) return std::move(*failed);
    if (!block_fits(s.rows, s.columns)) return std::string(kGeneratedArraysValue);
    // An empty block returns before the limits are looked at, so it gives an empty grid even when
    // they are not finite.
    if (s.rows == 0 || s.columns == 0) return TextGrid{};
    if (!std::isfinite(s.min) || !std::isfinite(s.max)) return std::string(kGeneratedArraysValue);
    // A sheet's own connection when one is given; otherwise the formula
    // functions' connection of this thread, as RANDOMARRAY draws on.
    const uint64_t n = s.rows * s.columns;
    // The limits go into the SQL as text, so they must have passed the finite check: an infinity
    // or NaN would not be a numeric literal.
    const std::string lo = dec(s.min);
    const std::string hi = dec(s.max);
    // random() is at least 0 and below 1, so whole numbers need the "+ 1" to reach the upper
    // limit: for 1 to 6, a draw of 0.99 gives FLOOR(1 + 0.99 * 6) = 6. The blanks around the minus
    // matter too, as a negative lower limit would otherwise form "--", which starts an SQL
    // comment.
    const std::string sql =
        s.whole_number ? "SELECT CAST(CAST(FLOOR(" + lo + " + random() * (" + hi + " - " + lo +
                             " + 1)) AS BIGINT) AS VARCHAR) FROM generate_series(1, " + std::to_string(n) + ")"
                       : "SELECT CAST(" + lo + " + random() * (" + hi + " - " + lo +
                             ") AS VARCHAR) FROM generate_series(1, " + std::to_string(n) + ")";
    // The sheet's connection is in place only around the query, and it is removed before the
    // result is tested so that a failed query does not leave it installed.
    if (connection && connection->install) connection->install();
    duck::QueryTexts result = duck::query_text(sql);
    if (connection && connection->remove) connection->remove();
    if (!result.ok()) return std::string(kGeneratedArraysValue);
    const std::vector<std::string>& texts = result.rows();
    TextGrid out(s.rows, std::vector<std::string>(s.columns, "0"));
    // The flat result fills the block row by row: with 3 columns, text 7 goes to row 2, column 1,
    // both counted from 0. Cells without a text keep "0".
    for (uint64_t i = 0; i < n && i < texts.size(); ++i) out[i / s.columns][i % s.columns] = texts[i];
    return out;
}

// Flattens the source row by row and returns one column of shares. Blank cells are skipped, so the
// result can be shorter than the source; a single text that is no number fails the whole call.
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::Softmax& s) {
    auto grid = in.grid(s.source);
    if (!grid) return std::string(kGeneratedArraysValue);
    if (grid->empty()) return std::string(kGeneratedArraysCalc);
    std::vector<double> xs;
    for (const auto& row : *grid) {
        for (const std::string& raw : row) {
            const std::string_view t = sheetcore::trim_ascii(raw);
            if (t.empty()) continue;
            auto x = sheetcore::parse_decimal(t);
            if (!x) return std::string(kGeneratedArraysValue);
            xs.push_back(*x);
        }
    }
    if (xs.empty()) return std::string(kGeneratedArraysCalc);
    double m = -std::numeric_limits<double>::infinity();
    for (double x : xs)
        if (!std::isnan(x)) m = std::max(m, x);
    // Not finite when a value is plus infinity or when no value is above minus infinity; the
    // subtraction below would then have no meaning.
    if (!std::isfinite(m)) return std::string(kNum);
    std::vector<double> e;
    e.reserve(xs.size());
    double sum = -0.0;
    for (double x : xs) {
        // Subtracting the maximum leaves the shares unchanged but keeps exponents at 0 or below,
        // so exp cannot overflow. For 1000 and 1001 the terms are 0.3679 and 1, giving shares of
        // about 0.2689 and 0.7311.
        e.push_back(std::exp(x - m));
        sum += e.back();
    }
    if (sum == 0.0) return std::string(kNum);
    TextGrid out;
    out.reserve(e.size());
    for (double v : e) out.push_back({dec(v / sum)});
    return out;
}

GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCurve& s) {
    const std::vector<std::string> times = first_column(in, s.time);
    // The number of times is passed along so that a whole event column can be padded to match it.
    SurvivalPairs p = survival_pairs(times, paired_texts(in, s.event, times.size()));
    if (p.n == 0) return std::string(kGeneratedArraysCalc);
    // The span covers `n` flags, not the whole allocation, so that it is as long as `p.times`. It
    // points into `p`, which must outlive the call.
    auto km = biostat::kaplan_meier(p.times, std::span<const bool>(p.events.get(), p.n));
    if (!km) return std::string(kNum);
    TextGrid out{{"time", "n_risk", "n_event", "survival", "ci_lower", "ci_upper"}};
    for (const biostat::KmPoint& k : *km)
        out.push_back({dec(k.time), std::to_string(k.n_risk), std::to_string(k.n_event), dec(k.survival),
                       dec(k.ci_lower), dec(k.ci_upper)});
    return out;
}

// Prepares its subjects just as the survival curve does, but tabulates the cumulative hazard and
// its standard error.
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCumHaz& s) {
    const std::vector<std::string> times = first_column(in, s.time);
    SurvivalPairs p = survival_pairs(times, paired_texts(in, s.event, times.size()));
    if (p.n == 0) return std::string(kGeneratedArraysCalc);
    auto na = biostat::nelson_aalen(p.times, std::span<const bool>(p.events.get(), p.n));
    if (!na) return std::string(kNum);
    TextGrid out{{"time", "cum_hazard", "std_err"}};
    for (const biostat::HazardPoint& h : *na) out.push_back({dec(h.time), dec(h.cum_hazard), dec(h.std_err)});
    return out;
}

GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCif& s) {
    const std::vector<std::string> times = first_column(in, s.time);
    const std::vector<std::string> statuses = paired_texts(in, s.event, times.size());
    std::vector<double> ts;
    std::vector<uint64_t> codes;
    // The pairing is done here and not by `survival_pairs`, because the cause code is needed and
    // not just whether an event took place. Both vectors grow together, so they stay in step.
    for (size_t i = 0; i < std::min(times.size(), statuses.size()); ++i) {
        auto t = usable_time(times[i]);
        if (!t) continue;
        ts.push_back(*t);
        codes.push_back(status_code(statuses[i]));
    }
    if (ts.empty()) return std::string(kGeneratedArraysCalc);
    auto cif = biostat::cuminc(ts, codes, s.cause);
    if (!cif) return std::string(kNum);
    constexpr double kZ = 1.959963984540054;
    // The limits are cut to 0 and 1: an estimate of 0.05 with standard error 0.04 gives 0 and
    // about 0.1284. NaN is passed through first, as std::max(0.0, v) would turn it into 0.
    const auto clamp01 = [](double v) { return std::isnan(v) ? v : std::min(1.0, std::max(0.0, v)); };
    TextGrid out{{"time", "cif", "ci_lower", "ci_upper"}};
    for (const biostat::CifPoint& c : *cif)
        out.push_back({dec(c.time), dec(c.cif), dec(clamp01(c.cif - kZ * c.std_err)), dec(clamp01(c.cif + kZ * c.std_err))});
    return out;
}

GridOutcome eval_generated(const ArrayInputs&, const grid_spec::BayesBetaCurve& b) {
    const auto positive = [](double x) { return std::isfinite(x) && x > 0.0; };
    if (!positive(b.prior_alpha) || !positive(b.prior_beta) || !std::isfinite(b.successes) ||
        !std::isfinite(b.trials) || b.successes < 0.0 || b.trials < b.successes)
        return std::string(kNum);
    // At least two points, so that the division by `count - 1` below is never by zero, and at most
    // 1000.
    const uint64_t count = std::min<uint64_t>(std::max<uint64_t>(b.points, 2), 1000);
    // Successes are added to the first parameter and failures to the second: a prior of 1 and 1
    // with 7 successes in 10 trials gives a posterior of 8 and 4.
    const double a2 = b.prior_alpha + b.successes;
    const double b2 = b.trials - b.successes + b.prior_beta;
    if (a2 <= 0.0 || b2 <= 0.0 || (std::isinf(a2) && std::isinf(b2))) return std::string(kNum);
    TextGrid out{{"x", "prior", "posterior"}};
    for (uint64_t i = 0; i < count; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(count - 1);
        // The end points are moved just inside 0 and 1, because a beta density is infinite at an
        // end whose parameter is below 1.
        x = std::min(std::max(x, 1e-9), 0.999999999);
        out.push_back({dec(x), dec(beta_density(b.prior_alpha, b.prior_beta, x)), dec(beta_density(a2, b2, x))});
    }
    return out;
}

}  // namespace datatable::array_detail

namespace datatable {

std::string sequence_text(double v) {
    // Whole numbers print without a point. The size limit also keeps the cast within int64_t, and
    // NaN or an infinity fails the comparison and goes on to snprintf.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<int64_t>(v));
    // Large enough for the longest double in this format: a sign, 309 digits, the point and 10
    // decimals.
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.10f", v);
    std::string out(buf, n > 0 ? static_cast<size_t>(n) : 0);
    // Zeros go first, then the point, so zeros of the whole part survive: "2.5000000000" becomes
    // "2.5" and 1e15 keeps its 15 zeros. Rounding to ten decimals also shows 0.1 + 0.2 as "0.3".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        while (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

}  // namespace datatable
