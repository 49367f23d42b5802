// Sequences and random samples: recognizers, argument resolution, draws,
// the commit of their formulas and the redraw of their anchors.
#include "datatable/editing/grid_samples.h"

#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/dv_aggregate.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/range_refs.h"
#include "datatable/recalc/formula_cache.h"
#include "datatable/recalc/sampling_rng.h"
#include "formula-vm/duck.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace datatable {

namespace {

using sampling::ChaChaRng;

// Ceiling for counts and row numbers: saturate stops here instead of overflowing the cast, and the
// spill overlap check uses it as the last row when the row sum would wrap.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
const char* const kGridSamplesValue = "#VALUE!";
const char* const kCountTooSmall = "#VALUE!: sample count must be at least 1";

// substr clamps its length to the text, so a text shorter than the prefix compares unequal and
// needs no length check first.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Drops a single leading plus and leaves the rest to parse_ascii_u64. An empty result sends the
// callers to their slower path: a decimal parse for seeds, an evaluation for counts.
std::optional<uint64_t> plain_count(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    return sheetcore::parse_ascii_u64(t);
}

// Saturating conversion: negative and NaN give 0, 2^64 and above the
// largest count.
uint64_t saturate(double x) {
    // Written as a negation because every comparison with NaN is false, so NaN ends here together
    // with zero and the negatives.
    if (!(x > 0.0)) return 0;
    // The bound is 2^64 itself, which a double holds exactly. From there on the cast below would
    // be undefined; under it the cast drops the fraction, so 2.9 gives 2.
    if (x >= 18446744073709551616.0) return kU64Max;
    return static_cast<uint64_t>(x);
}

// The argument texts between `open` and the final ")", cut at commas
// outside double-quoted literals and parentheses, each trimmed. None when
// the text does not end with ")".
std::optional<std::vector<std::string>> args_after(std::string_view text, size_t open) {
    const std::string_view t = sheetcore::trim_ascii(text);
    if (t.empty() || t.back() != ')' || open >= t.size()) return std::nullopt;
    // `open` must be the index of the "(" in the trimmed text. It then differs from the final ")",
    // and the length cannot go below zero. "=SAMPLE(A1:A9,3)" has 16 characters and open 7, so the
    // 7 characters "A1:A9,3" are cut into "A1:A9" and "3".
    return split_top_level_args(t.substr(open + 1, t.size() - open - 2));
}

// The 0 is a placeholder for a parameter that is no literal, such as a cell reference.
// resolve_grid_params evaluates the kept text later and replaces it.
double number_or_zero(std::string_view t) { return sheetcore::parse_decimal(t).value_or(0.0); }

// Keeps numbers and param_texts parallel, entry for entry. The numbers are read first because the
// texts are moved away at the end.
void set_params(GridFormula& f, std::vector<std::string> params) {
    f.numbers.clear();
    for (const std::string& p : params) f.numbers.push_back(number_or_zero(p));
    f.param_texts = std::move(params);
}

// params counts the distribution's own parameters, without the sample count and the seed.
struct DistributionRow {
    std::string_view name;
    size_t params;
};
// Drives both the recognizer, which wants params + 1 arguments, and the draw, which looks the name
// up again. A new row also needs its branches in draw_distribution: without them its parameters
// pass unchecked and its values stay 0.
constexpr std::array<DistributionRow, 15> kDistributions{{
    {"SAMPLE.NORMAL", 2},  {"SAMPLE.T", 1},       {"SAMPLE.CHI2", 1},     {"SAMPLE.F", 2},
    {"SAMPLE.BETA", 2},    {"SAMPLE.GAMMA", 2},   {"SAMPLE.LOGNORMAL", 2}, {"SAMPLE.EXP", 1},
    {"SAMPLE.UNIFORM", 2}, {"SAMPLE.WEIBULL", 2}, {"SAMPLE.CAUCHY", 2},   {"SAMPLE.BINOMIAL", 2},
    {"SAMPLE.POISSON", 1}, {"SAMPLE.NBINOM", 2},  {"SAMPLE.GEOMETRIC", 1},
}};

// Sequence names are stored without their "SEQ." prefix, while the sample names keep "SAMPLE.", so
// the two families cannot clash.
bool is_sequence(const GridFormula& f) { return f.name == "LINEAR" || f.name == "LOG" || f.name == "STEPS"; }

// Returns the values or an error text. STEPS ignores n, since its length follows from the step;
// LINEAR and LOG spread n values between the two bounds.
DrawOutcome draw_sequence(const GridFormula& f, uint64_t n) {
    if (f.numbers.size() < (f.name == "STEPS" ? 3u : 2u)) return std::string(kGridSamplesValue);
    const double from = f.numbers[0];
    const double to = f.numbers[1];
    if (!std::isfinite(from) || !std::isfinite(to)) return std::string(kGridSamplesValue);
    std::vector<double> out;
    if (f.name == "STEPS") {
        const double by = f.numbers[2];
        if (by == 0.0 || !std::isfinite(by)) return std::string(kGridSamplesValue);
        const double span = to - from;
        // The step must point from the first bound towards the second: 1 to 10 by -1 is refused. A
        // span of practically zero is exempt, so equal bounds give their one value with a step of
        // either sign.
        if (std::fabs(span) > 2.220446049250313e-16 && (by > 0.0) != (span > 0.0)) return std::string(kGridSamplesValue);
        // Slack for the rounding that repeated addition builds up. From 0 to 0.3 by 0.1 the last
        // sum is 0.30000000000000004, which a bare comparison with 0.3 would drop.
        const double tau = std::fabs(by) * 1e-9;
        // Only a span inside the allowance above can still point the wrong way here. Once this
        // passes, the loop below yields at least its first value.
        if (by > 0.0 ? from > to + tau : from < to - tau) return std::string(kGridSamplesValue);
        // The length is known before anything is allocated.
        if (!(std::fabs(span) / std::fabs(by) < static_cast<double>(kMaxSampleValues))) return std::string(kGridSamplesValue);
        for (double v = from; by > 0.0 ? v <= to + tau : v >= to - tau; v += by) {
            out.push_back(v);
            // Also ends a loop that makes no progress: at 1e17 adding 1 leaves the double
            // unchanged, so v would never reach the bound although the length estimate was small.
            if (out.size() > kMaxSampleValues) return std::string(kGridSamplesValue);
        }
        return out;
    }
    if (n == 0 || n > kMaxSampleValues) return std::string(kGridSamplesValue);
    // n values have n - 1 gaps. A single value would divide by zero, so it uses 1 and comes out as
    // the first bound.
    const double d = n == 1 ? 1.0 : static_cast<double>(n - 1);
    out.reserve(n);
    if (f.name == "LINEAR") {
        // Each value is computed from its index rather than from the one before, so rounding does
        // not build up. From 0 to 10 with n = 5, d is 4 and the values are 0, 2.5, 5, 7.5 and 10.
        for (uint64_t i = 0; i < n; ++i) out.push_back(from + (static_cast<double>(i) * (to - from)) / d);
        return out;
    }
    // A logarithmic spacing exists only between positive bounds.
    if (from <= 0.0 || to <= 0.0) return std::string(kGridSamplesValue);
    // from^(1 - t) * to^t, written as from * 10^(i * log10(to / from) / d):
    // a sequence over whole decades (1 to 1000, 0.001 to 1000, 5 to 5000)
    // lands on its powers of ten exactly, where i / d rounded first gave
    // 9.999999999999998 for 10. The ends are the bounds as typed; bounds
    // whose ratio or steps leave the range of doubles take the product form.
    const double decades = std::log10(to / from);
    for (uint64_t i = 0; i < n; ++i) {
        // Tested before the last index, so a sequence of one value returns the first bound and not
        // the second.
        if (i == 0) {
            out.push_back(from);
            continue;
        }
        if (i + 1 == n) {
            out.push_back(to);
            continue;
        }
        double v = from * std::pow(10.0, (static_cast<double>(i) * decades) / d);
        // From 1e-200 to 1e200 the ratio overflows and decades is infinite. With n = 3 the middle
        // value then comes from the product 1e-100 * 1e100, which is 1.
        if (!std::isfinite(decades) || !std::isfinite(v) || v == 0.0) {
            const double t = static_cast<double>(i) / d;
            v = std::pow(from, 1.0 - t) * std::pow(to, t);
        }
        out.push_back(v);
    }
    return out;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double x) { return std::round(x); }

// Checks name, count and parameters before it makes a generator, then draws n values from that one
// generator. It reads f.numbers, so parameters that are not literals must have gone through
// resolve_grid_params first.
DrawOutcome draw_distribution(const GridFormula& f, uint64_t n) {
    const auto row = std::find_if(kDistributions.begin(), kDistributions.end(),
                                  [&](const DistributionRow& r) { return r.name == f.name; });
    if (row == kDistributions.end()) return std::string("#NAME?");
    if (n == 0) return std::string(kCountTooSmall);
    if (n > kMaxSampleValues) return std::string(kGridSamplesValue);
    // Guards the indexing below against a formula whose numbers were not filled for this
    // distribution.
    if (f.numbers.size() < row->params) return std::string(kGridSamplesValue);
    const double a = f.numbers[0];
    const double b = row->params > 1 ? f.numbers[1] : 0.0;
    const std::string_view name = f.name;
    bool ok = true;
    // Each distribution has its own admissible range, and a parameter outside it refuses the whole
    // block. UNIFORM also needs a finite width: the bounds -1e308 and 1e308 are finite, but their
    // difference is not.
    if (name == "SAMPLE.NORMAL" || name == "SAMPLE.LOGNORMAL") ok = std::isfinite(b);
    else if (name == "SAMPLE.T" || name == "SAMPLE.CHI2") ok = a > 0.0;
    else if (name == "SAMPLE.F" || name == "SAMPLE.BETA" || name == "SAMPLE.WEIBULL") ok = a > 0.0 && b > 0.0;
    else if (name == "SAMPLE.GAMMA") ok = a > 0.0 && b > 0.0;
    else if (name == "SAMPLE.EXP") ok = a >= 0.0;
    else if (name == "SAMPLE.UNIFORM") ok = a < b && std::isfinite(b - a);
    else if (name == "SAMPLE.CAUCHY") ok = b > 0.0;
    else if (name == "SAMPLE.BINOMIAL") ok = b >= 0.0 && b <= 1.0;
    else if (name == "SAMPLE.POISSON") ok = a > 0.0 && a <= 1.844e19 && std::isfinite(a);
    // r is a count of geometric draws; beyond a million it is refused
    // rather than summed without end.
    else if (name == "SAMPLE.NBINOM") ok = a > 0.0 && b >= 0.0 && b <= 1.0 && round_half_away(a) <= 1e6;
    else if (name == "SAMPLE.GEOMETRIC") ok = a >= 0.0 && a <= 1.0;
    if (!ok) return std::string(kGridSamplesValue);
    // Yields either a generator or an error text, which becomes the result. rng below refers into
    // made, so made has to outlive the loop.
    auto made = sampling::sampling_rng(f.seed);
    if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
    ChaChaRng& rng = std::get<ChaChaRng>(made);
    std::vector<double> out;
    out.reserve(n);
    // Only BINOMIAL uses this: the fraction is cut, so 10.7 means 10 trials, and a negative number
    // means none.
    const uint64_t trials = saturate(std::trunc(a));
    // Only NBINOM uses this. A size of 0.4 passes the check above zero yet rounds to 0, and the
    // sum of no draws is then 0.
    const double r = round_half_away(a);
    // All values share one stream, so the order and number of draws each branch makes decide what
    // a given seed produces. Reordering draws changes seeded blocks.
    for (uint64_t i = 0; i < n; ++i) {
        double v = 0.0;
        // GAMMA below divides its draw by b, so b acts as a rate: doubling it halves the values.
        // EXP inverts its distribution: a uniform draw of 0.5 with a = 2 gives -ln(0.5) / 2, about
        // 0.347, and a rate of 0 gives infinity.
        if (name == "SAMPLE.NORMAL") v = a + b * sampling::standard_normal(rng);
        else if (name == "SAMPLE.T") v = sampling::standard_normal(rng) * std::sqrt(a / sampling::chi_square(rng, a));
        else if (name == "SAMPLE.CHI2") v = sampling::chi_square(rng, a);
        else if (name == "SAMPLE.F") {
            // Named in two statements so that the numerator is drawn before the denominator. The
            // value is (c1 / a) / (c2 / b), rearranged.
            const double c1 = sampling::chi_square(rng, a);
            const double c2 = sampling::chi_square(rng, b);
            v = (c1 / c2) * (b / a);
        } else if (name == "SAMPLE.BETA") v = sampling::beta(rng, a, b);
        else if (name == "SAMPLE.GAMMA") v = sampling::gamma(rng, a) / b;
        else if (name == "SAMPLE.LOGNORMAL") v = std::exp(a + b * sampling::standard_normal(rng));
        else if (name == "SAMPLE.EXP") v = a == 0.0 ? HUGE_VAL : -std::log(rng.unit_open_low()) / a;
        else if (name == "SAMPLE.UNIFORM") v = a + (b - a) * rng.unit();
        else if (name == "SAMPLE.WEIBULL") v = b * std::pow(-std::log(rng.unit_open_low()), 1.0 / a);
        else if (name == "SAMPLE.CAUCHY") v = a + b * std::tan(3.14159265358979323846 * (rng.unit() - 0.5));
        else if (name == "SAMPLE.BINOMIAL") v = sampling::binomial(rng, trials, b);
        else if (name == "SAMPLE.POISSON") v = sampling::poisson(rng, a);
        else if (name == "SAMPLE.NBINOM") {
            // The two ends are settled without a draw: certain success means no failures, and
            // impossible success means endless ones. This also keeps b = 0 out of the division in
            // the mixed form.
            if (b >= 1.0) v = 0.0;
            else if (b <= 0.0) v = HUGE_VAL;
            else if (r <= 64.0) {
                // Up to 64 the geometric draws are summed one by one. Above that a single gamma
                // and a single Poisson draw stand in, so a value does not cost up to a million
                // draws.
                for (double k = 0; k < r; k += 1.0) v += sampling::geometric(rng, b);
            } else {
                // A gamma-mixed Poisson count has the same law as the sum.
                v = sampling::poisson(rng, sampling::gamma(rng, r) * (1.0 - b) / b);
            }
        } else if (name == "SAMPLE.GEOMETRIC") v = sampling::geometric(rng, a);
        out.push_back(v);
    }
    return out;
}

// The row bound handed to parse_range_ref for this sheet's ranges, with a fixed fallback when the
// sheet has no dataset.
uint64_t row_bound_of(const DataTable& sheet) {
    return sheet.data.dataset ? sheet.data.dataset->total_rows : kOtherSheetRowBound;
}

bool is_data_view_source(const DataTable& sheet, std::string_view range_text) {
    auto [prefix, rest] = split_sheet_prefix(range_text);
    // A range with a sheet prefix is left to the ordinary reading path, since lazy_source belongs
    // to this sheet's dataset only.
    return !prefix && sheet.data.dataset && sheet.data.dataset->lazy_source;
}

using Values = std::vector<sheetcore::Value>;

std::vector<sheetcore::Value> numbers_to_values(const std::vector<double>& xs) {
    std::vector<sheetcore::Value> out;
    out.reserve(xs.size());
    for (double x : xs) out.push_back(sheetcore::Value::number(x));
    return out;
}

// Leaves the anchor showing an error and no stale block; it stays an
// anchor of one cell so the next change that reaches it draws again.
void show_redraw_error(DataTable& sheet, uint64_t row, uint64_t col, const GridFormula& f, const std::string& error) {
    sheet.show_block_error(row, col, f.source, error, f.name, f.seeded);
}

// Whether two ranges of this sheet of the same size pair each value with the
// weight beside it: a value stands wherever a number stands in the weights.
// The lists leave out blanks (and the weights their texts), so ranges that
// leave out different cells make lists of one length that would hand a
// weight to another row's value. Ranges of other sheets, or of different
// sizes, are not compared here.
bool weights_beside_values(const DataTable& sheet, std::string_view values_text, std::string_view weights_text) {
    auto [values_sheet, values_rest] = split_sheet_prefix(values_text);
    auto [weights_sheet, weights_rest] = split_sheet_prefix(weights_text);
    // True means only that there is no objection. The caller has already compared the lengths of
    // the two lists.
    if (values_sheet || weights_sheet) return true;
    // Takes the longer of the data rows and the typed text rows, so that cells in either are
    // covered.
    const uint64_t bound = std::max(sheet.row_count(), sheet.text_row_end());
    const auto values = parse_range_ref(values_rest, bound);
    const auto weights = parse_range_ref(weights_rest, bound);
    if (!values || !weights) return true;
    // These are offsets of the last row and column, not counts, so the loops include them: A1:A9
    // gives 8 and visits nine rows.
    const uint64_t rows = values->row1 - values->row0;
    const uint64_t cols = values->col1 - values->col0;
    if (rows != weights->row1 - weights->row0 || cols != weights->col1 - weights->col0) return true;
    for (uint64_t r = 0; r <= rows; ++r) {
        for (uint64_t c = 0; c <= cols; ++c) {
            const bool value = !sheet.stored_value_text(values->row0 + r, values->col0 + c).empty();
            // Take values 10, blank, 30 beside weights 1, 2, x. Both lists have two entries, yet
            // 30 would get the weight 2 of the blank row. The second row differs here and stops
            // that. A row blank on both sides is fine.
            const bool weight =
                sheetcore::parse_decimal(sheet.stored_value_text(weights->row0 + r, weights->col0 + c)).has_value();
            if (value != weight) return false;
        }
    }
    return true;
}

}  // namespace

// --- recognizers ---------------------------------------------------------------

std::optional<uint64_t> sampling_seed(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        if (eq == std::string::npos) continue;
        if (sheetcore::ascii_uppercase(sheetcore::trim_ascii(std::string_view(args[i]).substr(0, eq))) != "SEED")
            continue;
        const std::string_view value = sheetcore::trim_ascii(std::string_view(args[i]).substr(eq + 1));
        std::optional<uint64_t> seed = plain_count(value);
        if (!seed) {
            auto x = sheetcore::parse_decimal(value);
            // The argument stays in the list, so the recognizers that need an exact number of
            // arguments turn the formula down.
            if (!x) return std::nullopt;
            // A seed that is no plain count is forced into one: 4.7 becomes 4 and -1 becomes 0.
            seed = saturate(*x);
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        return seed;
    }
    return std::nullopt;
}

std::optional<GridFormula> parse_seq_formula(std::string_view text) {
    const std::string upper = sheetcore::ascii_uppercase(sheetcore::trim_ascii(text));
    if (!starts_with(upper, "=SEQ.")) return std::nullopt;
    // Uppercasing ASCII keeps every position, so an index found in the upper copy holds for the
    // trimmed text, too. The arguments are cut from the text as typed and keep their case.
    const size_t open = upper.find('(');
    if (open == std::string::npos) return std::nullopt;
    // The prefix takes 5 characters, so in "=seq.log(1,1000,4)" the parenthesis is at 8 and the
    // name is the three characters from 5.
    const std::string name = upper.substr(5, open - 5);
    if (name != "LOG" && name != "LINEAR" && name != "STEPS") return std::nullopt;
    auto args = args_after(text, open);
    if (!args) return std::nullopt;
    GridFormula f;
    f.name = name;
    f.source = std::string(text);
    if (name == "STEPS") {
        if (args->size() < 3) return std::nullopt;
        set_params(f, {(*args)[0], (*args)[1], (*args)[2]});
    } else {
        if (args->size() < 2) return std::nullopt;
        set_params(f, {(*args)[0], (*args)[1]});
        // Without a third argument the count text stays empty, which resolve_sample_count reads as
        // 1.
        if (args->size() > 2) f.count_text = (*args)[2];
    }
    return f;
}

namespace {

// A sampled range as the readers take it: "$" marks dropped from the
// reference after the sheet prefix, so $A$1:$A$9 reads the cells A1:A9 does.
std::string sampled_range(std::string_view text) {
    // The last "!" ends the sheet prefix, and a "$" inside the sheet's name is kept: 'Q$1'!$A$1
    // becomes 'Q$1'!A1.
    const size_t bang = text.rfind('!');
    if (bang == std::string_view::npos) return drop_absolute_marks(text);
    return std::string(text.substr(0, bang + 1)) + drop_absolute_marks(text.substr(bang + 1));
}

}  // namespace

std::optional<GridFormula> parse_sample_formula(std::string_view text) {
    const std::string upper = sheetcore::ascii_uppercase(sheetcore::trim_ascii(text));
    if (!starts_with(upper, "=SAMPLE(")) return std::nullopt;
    // 7 is the index of the "(" in "=SAMPLE(".
    auto args = args_after(text, 7);
    if (!args) return std::nullopt;
    GridFormula f;
    // The seed has to come out before the arguments are read by position, and before the check for
    // an empty list: a call with nothing but a seed has no range to sample.
    f.seed = sampling_seed(*args);
    if (args->empty() || (args->size() == 1 && args->front().empty())) return std::nullopt;
    f.name = "SAMPLE";
    f.source = std::string(text);
    f.seeded = f.seed.has_value();
    f.range_text = sampled_range((*args)[0]);
    if (args->size() > 1) f.count_text = (*args)[1];
    if (args->size() > 2) {
        const std::string flag = sheetcore::ascii_uppercase((*args)[2]);
        // Only F, 0 and FALSE, in either case, turn replacement off. Other texts, an empty one
        // included, leave it on.
        f.replacement = !(flag == "F" || flag == "0" || flag == "FALSE");
    }
    return f;
}

std::optional<GridFormula> parse_sample_distribution_formula(std::string_view text) {
    const std::string_view trimmed = sheetcore::trim_ascii(text);
    const std::string upper = sheetcore::ascii_uppercase(trimmed);
    size_t skip = 0;
    while (skip < upper.size() && upper[skip] == '=') ++skip;
    // Leading equals signs are skipped, however many there are, and a text without one is accepted
    // as well.
    const std::string_view rest = std::string_view(upper).substr(skip);
    for (const DistributionRow& row : kDistributions) {
        // The "(" must follow the name directly, so a longer name that starts with SAMPLE.T is not
        // taken for it. The length test comes first because it guards the index.
        if (!starts_with(rest, row.name) || rest.size() <= row.name.size() || rest[row.name.size()] != '(') continue;
        auto args = args_after(trimmed, skip + row.name.size());
        if (!args) return std::nullopt;
        GridFormula f;
        f.seed = sampling_seed(*args);
        // Counted after the seed is gone: SAMPLE.NORMAL(5,2,100) has two parameters and then the
        // count, which is the last argument here.
        if (args->size() != row.params + 1) return std::nullopt;
        f.name = std::string(row.name);
        f.source = std::string(text);
        f.seeded = f.seed.has_value();
        f.count_text = args->back();
        args->pop_back();
        set_params(f, std::move(*args));
        return f;
    }
    return std::nullopt;
}

std::optional<GridFormula> parse_sample_weighted_formula(std::string_view text) {
    const std::string upper = sheetcore::ascii_uppercase(sheetcore::trim_ascii(text));
    // The opening is 17 characters long with its "(" at index 16, so a shorter or equal text holds
    // no arguments.
    if (upper.size() <= 17 || !starts_with(upper, "=SAMPLE.WEIGHTED(")) return std::nullopt;
    auto args = args_after(text, 16);
    if (!args) return std::nullopt;
    GridFormula f;
    f.seed = sampling_seed(*args);
    if (args->size() != 3) return std::nullopt;
    f.name = "SAMPLE.WEIGHTED";
    f.source = std::string(text);
    f.seeded = f.seed.has_value();
    f.count_text = (*args)[0];
    // Both ranges travel in one field, joined by a bar that split_weighted_ranges takes apart
    // again. Unlike in the other sample calls, the count is the first argument.
    f.range_text = sampled_range((*args)[1]) + "|" + sampled_range((*args)[2]);
    return f;
}

// The four openings exclude each other, so the order of the attempts does not change the answer.
std::optional<GridFormula> recognize_grid_sample(std::string_view text) {
    if (auto f = parse_seq_formula(text)) return f;
    if (auto f = parse_sample_formula(text)) return f;
    if (auto f = parse_sample_distribution_formula(text)) return f;
    return parse_sample_weighted_formula(text);
}

// --- arguments -----------------------------------------------------------------

uint64_t resolve_sample_count(DataTable& sheet, std::string_view count_text) {
    if (count_text.empty()) return 1;
    if (auto n = plain_count(count_text)) return *n;
    const std::string result = evaluate_on_sheet(sheet, "=" + std::string(count_text));
    auto x = sheetcore::parse_decimal(sheetcore::trim_ascii(result));
    if (!x) return 1;
    return saturate(std::round(*x));
}

// Evaluates parameters that are not literals against the sheet as it stands, so a redraw picks up
// changed cells. A result that is no number counts as 0 and then has to pass the range checks of
// the draw.
void resolve_grid_params(DataTable& sheet, GridFormula& f) {
    f.numbers.resize(f.param_texts.size());
    for (size_t i = 0; i < f.param_texts.size(); ++i) {
        if (auto x = sheetcore::parse_decimal(f.param_texts[i])) {
            f.numbers[i] = *x;
            continue;
        }
        const std::string result = evaluate_on_sheet(sheet, "=" + f.param_texts[i]);
        f.numbers[i] = sheetcore::parse_decimal(sheetcore::trim_ascii(result)).value_or(0.0);
    }
}

// --- draws ---------------------------------------------------------------------

DrawOutcome draw_grid_values(const GridFormula& f, uint64_t n) {
    if (is_sequence(f)) return draw_sequence(f, n);
    return draw_distribution(f, n);
}

std::optional<std::string> check_sample_spill_overlap(const DataTable& sheet, uint64_t row, uint64_t col,
                                                      std::string_view range_text, uint64_t n) {
    if (range_text.empty() || n == 0) return std::nullopt;
    // The last row of the spill, computed without wrapping: row 4 with n = 3 ends at row 6.
    const uint64_t last = n - 1 > kU64Max - row ? kU64Max : row + n - 1;
    for (const std::string& part : split_weighted_ranges(range_text)) {
        auto [prefix, rest] = split_sheet_prefix(part);
        // The spill lies on this sheet, so a range with a sheet prefix is not compared.
        if (prefix) continue;
        auto r = parse_range_ref(rest, row_bound_of(sheet));
        if (!r) continue;
        // The spill is one column wide, so the test is its column within the range plus two
        // overlapping row intervals. An anchor at row 2 with n = 3 covers rows 2 to 4 and meets a
        // range over rows 0 to 3.
        if (r->col0 <= col && col <= r->col1 && r->row0 <= last && row <= r->row1)
            return std::string("#CIRCULAR: formula references its own spill range");
    }
    return std::nullopt;
}

SampleTexts sample_range_values(DataTable& sheet, const GridFormula& f, uint64_t n) {
    // The count is checked before the range is read, so a refused count costs no read.
    if (n == 0) return std::string(kCountTooSmall);
    if (n > kMaxSampleValues) return std::string(kGridSamplesValue);
    std::vector<std::string> values = range_texts(sheet, f.range_text);
    if (values.empty()) return "#N/A: range '" + f.range_text + "' is empty or could not be resolved";
    const uint64_t m = values.size();
    // Without replacement a value can be used once, so n may equal the number of values but not
    // exceed it.
    if (!f.replacement && n > m)
        return "#N/A: cannot sample " + std::to_string(n) + " without replacement from " + std::to_string(m) +
               " values";
    uint64_t state = sample_seed_state(f.seed);
    return draw_sample(std::move(values), n, f.replacement, state);
}

std::vector<std::string> split_weighted_ranges(std::string_view range_text) {
    std::vector<std::string> out;
    // A text without a bar comes back as one part, so the overlap check can treat SAMPLE and
    // SAMPLE.WEIGHTED alike.
    const size_t bar = range_text.find('|');
    if (bar == std::string_view::npos) {
        out.emplace_back(range_text);
    } else {
        out.emplace_back(range_text.substr(0, bar));
        out.emplace_back(range_text.substr(bar + 1));
    }
    return out;
}

// Texts that are no numbers are left out, so the result can be shorter than the input and
// positions may shift. evaluate_grid_sample therefore checks the pairing on the cells themselves.
std::vector<double> parse_weights(const std::vector<std::string>& texts) {
    std::vector<double> out;
    for (const std::string& t : texts)
        if (auto x = sheetcore::parse_decimal(t)) out.push_back(*x);
    return out;
}

// Draws with replacement by inverting the running sums of the weights: a value owns a stretch of
// the line from 0 to the total as long as its weight.
SampleTexts weighted_sample(const std::vector<std::string>& values, const std::vector<double>& weights, uint64_t n,
                            std::optional<uint64_t> seed) {
    if (n == 0) return std::string(kCountTooSmall);
    if (n > kMaxSampleValues) return std::string(kGridSamplesValue);
    if (values.empty()) return std::string("#VALUE!: cannot sample empty range");
    if (values.size() != weights.size()) return std::string("#VALUE!: values and weights must be the same length");
    // A negative weight would make the running sums fall, and the binary search below needs them
    // in ascending order.
    for (double w : weights)
        if (w < 0.0) return std::string("#VALUE!: weights must be non-negative");
    std::vector<double> sums;
    sums.reserve(weights.size());
    double total = 0.0;
    for (double w : weights) {
        total += w;
        sums.push_back(total);
    }
    // The negated form catches a NaN total as well as zero.
    if (!(total > 0.0)) return std::string("#VALUE!: all weights are zero");
    if (!std::isfinite(total)) return std::string(kGridSamplesValue);
    auto made = sampling::sampling_rng(seed);
    if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
    ChaChaRng& rng = std::get<ChaChaRng>(made);
    std::vector<std::string> out;
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        // The top 52 random bits become the mantissa of a double between 1 and 2; subtracting 1
        // leaves a value from 0 up to but not including 1.
        const double f = std::bit_cast<double>((rng.next_u64() >> 12) | 0x3FF0000000000000ull) - 1.0;
        const double u = f * total;
        // Finds the first sum above u. Weights 1, 0, 3 give sums 1, 1, 4: u = 0.5 picks the first
        // value and u = 1 the third, so a weight of zero is never picked between them.
        size_t index = static_cast<size_t>(std::upper_bound(sums.begin(), sums.end(), u) - sums.begin());
        // If rounding brought u up to the last sum, the search would return the end; the clamp
        // then takes the last value.
        out.push_back(values[std::min(index, values.size() - 1)]);
    }
    return out;
}

std::variant<std::vector<sheetcore::Value>, std::string> evaluate_grid_sample(DataTable& sheet, uint64_t row,
                                                                               uint64_t col, GridFormula& f) {
    // Sequences and distributions read no range, so they need no overlap check. f is updated with
    // the resolved parameters.
    if (is_sequence(f) || (starts_with(f.name, "SAMPLE.") && f.name != "SAMPLE.WEIGHTED")) {
        resolve_grid_params(sheet, f);
        const uint64_t n = f.name == "STEPS" ? 0 : resolve_sample_count(sheet, f.count_text);
        DrawOutcome drawn = draw_grid_values(f, n);
        if (auto* error = std::get_if<std::string>(&drawn)) return std::move(*error);
        return numbers_to_values(std::get<std::vector<double>>(drawn));
    }
    const uint64_t n = resolve_sample_count(sheet, f.count_text);
    // Refused before the range is read, since a sample over its own spill would feed on its own
    // output.
    if (auto overlap = check_sample_spill_overlap(sheet, row, col, f.range_text, n)) return std::move(*overlap);
    SampleTexts texts;
    if (f.name == "SAMPLE") {
        texts = sample_range_values(sheet, f, n);
    } else {
        const std::vector<std::string> parts = split_weighted_ranges(f.range_text);
        if (parts.size() != 2) return std::string("#VALUE!: invalid SAMPLE.WEIGHTED range expression");
        const std::vector<std::string> values = range_texts(sheet, parts[0]);
        const std::vector<double> weights = parse_weights(range_texts(sheet, parts[1]));
        // Compared only when the lists look usable. An empty range, unequal lengths or a zero
        // count fall through to weighted_sample, which has its own message for each.
        if (n > 0 && !values.empty() && values.size() == weights.size() &&
            !weights_beside_values(sheet, parts[0], parts[1]))
            return std::string("#VALUE!: every value needs a number beside it in the weights");
        texts = weighted_sample(values, weights, n, f.seed);
    }
    if (auto* error = std::get_if<std::string>(&texts)) return std::move(*error);
    return sheet.texts_to_values(std::get<std::vector<std::string>>(texts));
}

// --- commit and redraw -------------------------------------------------------------

namespace {

// A SAMPLE of the sheet's own Data View column, drawn in DuckDB in the
// background; the formula is stored at once with its undo step.
bool start_data_view_sample(DataTable& sheet, uint64_t row, uint64_t col, const std::string& closed, GridFormula f,
                            bool resampling) {
    auto [prefix, rest] = split_sheet_prefix(f.range_text);
    const uint64_t n = resolve_sample_count(sheet, f.count_text);
    auto range = parse_range_ref(rest, row_bound_of(sheet));
    if (!range || n == 0 || n > kMaxSampleValues) {
        const std::string error = !range ? "#REF!: could not parse range '" + rest + "'"
                                  : n == 0 ? std::string(kCountTooSmall)
                                           : std::string(kGridSamplesValue);
        if (resampling) show_redraw_error(sheet, row, col, f, error);
        else finish_block_commit(sheet, row, col, closed, error, false);
        return true;
    }
    // The result stays empty until the background draw delivers. On a redraw the formula is
    // already in the cell, so nothing is stored again.
    if (!resampling) {
        commit_text_with_result(sheet, row, col, closed, "");
        reset_edit_state(sheet);
    }
    // Copied out before f is moved in the call below, because the order in which arguments are
    // evaluated is not fixed.
    const bool with_replacement = f.replacement;
    const std::optional<uint64_t> seed = f.seed;
    sheet.start_sample_task(Cell{row, col}, std::move(f),
                            DataTable::column_sample_draw(sheet.data.dataset->lazy_source, range->col0, n,
                                                          with_replacement, seed),
                            resampling);
    sheet.host().notify();
    return true;
}

// Evaluates the formula and writes its value spill: nothing when written,
// else the anchor's error text.
std::optional<std::string> draw_and_write(DataTable& sheet, uint64_t row, uint64_t col, GridFormula& f) {
    auto outcome = evaluate_grid_sample(sheet, row, col, f);
    if (auto* error = std::get_if<std::string>(&outcome)) return std::move(*error);
    // Passes on whatever write_array_result reports, so a draw that succeeded can still end in an
    // error at the anchor.
    return sheet.write_array_result(row, col, f, std::move(std::get<Values>(outcome)));
}

// A block of random numbers: the commit leaves static numbers, no formula.
// False when the text is no RANDOMARRAY call after all.
bool commit_random_array(DataTable& sheet, uint64_t row, uint64_t col, const std::string& typed) {
    // "=randomarray(" is 13 characters long, so a valid call has at least 14 with its closing
    // parenthesis. False makes commit_grid_sample decline the text.
    if (typed.size() <= 13 || typed.back() != ')') return false;
    if (sheetcore::ascii_lowercase(std::string_view(typed).substr(1, 12)) != "randomarray(") return false;
    const std::string_view args = std::string_view(typed).substr(13, typed.size() - 14);
    int depth = 0;
    size_t comma = std::string_view::npos;
    // Finds the first comma outside parentheses, so one inside a nested expression does not split
    // rows from columns.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == '(') ++depth;
        else if (args[i] == ')') --depth;
        else if (args[i] == ',' && depth == 0) {
            comma = i;
            break;
        }
    }
    const auto size_of = [](std::string_view t) {
        t = sheetcore::trim_ascii(t);
        if (t.empty()) return uint64_t{1};
        // Each side is held between 1 and 1000, so the product cannot overflow and the block has
        // at most a million cells: sizes 0 and 5000 give 1 by 1000.
        return std::clamp<uint64_t>(count_argument_value(t), 1, 1000);
    };
    const uint64_t rows = size_of(args.substr(0, comma));
    const uint64_t cols = comma == std::string_view::npos ? 1 : size_of(args.substr(comma + 1));
    const Cell anchor{row, col};
    std::vector<Cell> block;
    block.reserve(rows * cols);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) block.push_back(Cell{row + r, col + c});
    // The whole block is checked before anything is written, so a blocked one leaves the other
    // cells as they were. The anchor itself is skipped because it is being overwritten.
    for (const Cell& cell : block) {
        if (cell == anchor) continue;
        auto text = sheet.content.cell_texts->find(cell);
        auto owner = sheet.spill.spill_anchors->find(cell);
        const bool own = owner != sheet.spill.spill_anchors->end() && owner->second == anchor;
        // The anchor's own earlier block is drawn over, not in the way.
        if (own) continue;
        if ((text != sheet.content.cell_texts->end() && !text->second.empty()) ||
            owner != sheet.spill.spill_anchors->end()) {
            commit_text_with_result(sheet, row, col, "#SPILL!", "#SPILL!");
            reset_edit_state(sheet);
            sheet.recalc_after_change({anchor}, false);
            return true;
        }
    }
    duck::QueryTexts drawn =
        duck::query_text("SELECT CAST(random() AS VARCHAR) FROM generate_series(1, " + std::to_string(rows * cols) + ")");
    if (!drawn.ok()) {
        // No block of zeros for a failed statement: the anchor shows the
        // failure, as RANDARRAY's does.
        finish_block_commit(sheet, row, col, typed, std::string(kGridSamplesValue), false);
        return true;
    }
    // The old block goes before the new one is written, since the two can overlap and clearing
    // later would take new numbers with it.
    sheet.clear_spilled_cells(row, col);
    sheet.spill.formula_cache.erase(anchor);
    sheet.write_static_block(row, col, rows, cols, drawn.rows());
    reset_edit_state(sheet);
    // Every cell of the block counts as changed, so formulas that read any of them are brought up
    // to date.
    sheet.recalc_after_change(block, false);
    return true;
}

}  // namespace

// Sizes a RANDOMARRAY side without looking at the sheet: plain digits are read directly and other
// arithmetic goes through DuckDB. Failures and an empty text give 1.
uint64_t count_argument_value(std::string_view text) {
    if (auto n = plain_count(text)) return *n;
    const std::string_view t = sheetcore::trim_ascii(text);
    if (t.empty()) return 1;
    // The text becomes part of a SQL statement, so only digits, blanks and arithmetic signs get
    // through. A cell reference holds a letter and therefore gives 1.
    for (char c : t) {
        const bool allowed = (c >= '0' && c <= '9') || c == '\t' || c == ' ' || c == '%' || c == '(' || c == ')' ||
                             c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
        if (!allowed) return 1;
    }
    duck::QueryTexts result = duck::query_text("SELECT TRY_CAST((" + std::string(t) + ") AS VARCHAR)");
    if (!result.ok() || result.rows().empty()) return 1;
    auto x = sheetcore::parse_decimal(result.rows().front());
    if (!x) return 1;
    if (*x > 1.844674407370955e19) return kU64Max;
    // Cuts the fraction where resolve_sample_count rounds: 2.9 gives 2 here. A negative result
    // becomes 0, which the size clamp raises to 1.
    return saturate(std::trunc(*x));
}

// True means that the cell has been committed, with an error if need be; false means that the text
// is not of this family and the caller has to handle it.
bool commit_grid_sample(DataTable& sheet, uint64_t row, uint64_t col, const std::string& typed,
                        const std::string& closed) {
    const std::string upper = sheetcore::ascii_uppercase(closed);
    // The block is drawn from the values as they stand.
    if (starts_with(upper, "=RANDOMARRAY(") || starts_with(upper, "=SEQ.") || starts_with(upper, "=SAMPLE"))
        settle_queued_values_read_by(sheet, closed);
    std::optional<GridFormula> f;
    std::string not_recognised;
    if (starts_with(upper, "=RANDOMARRAY(") && commit_random_array(sheet, row, col, typed)) return true;
    if (starts_with(upper, "=SEQ.")) {
        f = parse_seq_formula(closed);
        not_recognised = "#NAME?";
    } else if (starts_with(upper, "=SAMPLE.WEIGHTED(")) {
        // This branch has to stand before the general "=SAMPLE." one, which matches the same
        // opening and whose parser does not know the weighted form.
        f = parse_sample_weighted_formula(closed);
        not_recognised = "#NAME?: SAMPLE.WEIGHTED formula could not be parsed";
    } else if (starts_with(upper, "=SAMPLE.")) {
        f = parse_sample_distribution_formula(closed);
        not_recognised = "#NAME?";
    } else if (starts_with(upper, "=SAMPLE(")) {
        f = parse_sample_formula(closed);
        not_recognised = "#NAME?: SAMPLE formula could not be parsed";
    } else {
        return false;
    }
    // A text with the right opening that does not parse is still stored as typed, with its error
    // shown, so it can be corrected in place.
    if (!f) {
        finish_block_commit(sheet, row, col, closed, not_recognised, false);
        return true;
    }
    f->source = closed;
    if (f->name == "SAMPLE" && is_data_view_source(sheet, f->range_text)) {
        const uint64_t n = resolve_sample_count(sheet, f->count_text);
        // The background draw does not pass through evaluate_grid_sample, so the overlap check is
        // made here.
        if (auto overlap = check_sample_spill_overlap(sheet, row, col, f->range_text, n)) {
            finish_block_commit(sheet, row, col, closed, *overlap, false);
            return true;
        }
        return start_data_view_sample(sheet, row, col, closed, std::move(*f), false);
    }
    finish_block_commit(sheet, row, col, closed, draw_and_write(sheet, row, col, *f), false);
    return true;
}

// Three answers: nothing when the cell holds no grid sample, true when a new block was written,
// false when none was written yet or the draw failed.
std::optional<bool> redraw_grid_sample(DataTable& sheet, uint64_t row, uint64_t col) {
    auto text = sheet.content.cell_texts->find(Cell{row, col});
    if (text == sheet.content.cell_texts->end()) return std::nullopt;
    std::optional<GridFormula> f = recognize_grid_sample(text->second);
    if (!f) return std::nullopt;
    if (f->name == "SAMPLE" && is_data_view_source(sheet, f->range_text)) {
        start_data_view_sample(sheet, row, col, text->second, std::move(*f), true);
        // The block arrives later from the background task, so nothing has been written at this
        // point.
        return false;
    }
    const std::optional<std::string> error = draw_and_write(sheet, row, col, *f);
    if (!error) return true;
    // The formula stays in the cell, so a later redraw recognizes it again and can recover from
    // the error.
    show_redraw_error(sheet, row, col, *f, *error);
    return false;
}

}  // namespace datatable
