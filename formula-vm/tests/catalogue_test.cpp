// The function catalogue: its size and order, lookups by name and prefix,
// and the shape rules its texts follow.
#include "formula-vm/functions/catalogue.h"
#include "formula-vm/native.h"
#include "formula-vm/text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

using functions::FunctionDoc;
using functions::function_catalogue;

// Tells whether a record belongs to one of the three families whose long descriptions run over
// several lines. The shape test uses the answer in both directions: a text with a line break must
// belong to such a family, and a member of such a family must have the blank line and the example
// block. Adding a prefix here therefore puts the full layout rule on each record under it.
bool is_multiline_family(std::string_view name) {
    // The dot is part of each prefix, so the match is on a whole leading name segment. EPI.OR
    // qualifies, while a name that merely began with the letters EPI would not.
    return name.starts_with("SURV.") || name.starts_with("EPI.") || name.starts_with("BAYES.");
}

// Pins the size, both ends and a few inner positions, then walks all records once to check that
// names are unique and use a small alphabet.
TEST(FunctionCatalogue, SizeOrderAndUniqueNames) {
    const auto docs = function_catalogue();
    // Fatal on purpose: front(), back() and the fixed indexes up to 63 below need a filled
    // catalogue. A new record means changing this number, the one expected for the empty prefix
    // further down, and kNames.
    ASSERT_EQ(docs.size(), 360u);
    EXPECT_EQ(docs.front().name, "ABS");
    EXPECT_EQ(docs.back().name, "BAYES.BETA.CURVE");
    // Holds views of the names, not copies, so it relies on the catalogue's characters staying in
    // place while the test runs.
    std::set<std::string_view> names;
    for (const FunctionDoc& d : docs) {
        // insert() reports false in its second member when the name is already in the set. The
        // check is not fatal, so one run names each repeated record instead of stopping at the
        // first.
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        for (char c : d.name) {
            // Capitals, digits, dot and underscore cover names such as ATAN2, RANK_AVG and T.DIST.
            // Lower case is excluded, which matters because the lookup is case-sensitive and is
            // given upper-cased names: a record with a small letter in its name could not be found
            // that way.
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_') << d.name;
        }
    }
    // Not alphabetical: COS comes before CONCATENATE, SOFTMAX after LOGSUMEXP.
    EXPECT_EQ(docs[16].name, "COS");
    EXPECT_EQ(docs[17].name, "CONCATENATE");
    // Positions count from zero, so this is the 64th record, with LOGSUMEXP just before it at 62.
    EXPECT_EQ(docs[63].name, "SOFTMAX");
}

// The whole order, and every record whose texts completion, signature help and
// the family references quote word for word.
struct QuotedRecord {
    // Must not be null in any row: it is the key given to find_function_doc and the label printed
    // when a check fails.
    const char* name;
    const char* signature;          // nullptr: not quoted
    const char* short_description;  // nullptr: not quoted
    // The one text that rows of kQuoted leave null; each row there gives a signature and a short
    // description. A null here means only that the wording is not pinned, not that the record
    // lacks a long description.
    const char* long_description;   // nullptr: not quoted
};

// clang-format off
// The 360 names in catalogue order.
constexpr std::string_view kNames[] = {
    "ABS", "ACOS", "ASIN", "ATAN", "ATAN2", "AND", "AVERAGE", "AVERAGEIF", "AVERAGEIFS", "CEILING", "CHAR",
    "CHOOSE", "CLEAN", "CODE", "COLUMN", "CONCAT", "COS", "CONCATENATE", "COUNT", "COMBIN", "COUNTA", "COUNTBLANK",
    "COUNTIFS", "COUNTIF", "DATE", "DATEVALUE", "DAY", "DAYS", "DATEDIFF", "DATEADD", "DEGREES", "DOLLAR", "EDATE",
    "EOMONTH", "EVEN", "EXACT", "EXP", "FACT", "FIND", "FIXED", "FLOOR", "GCD", "HOUR", "HLOOKUP", "IF", "IFERROR",
    "IFS", "INDEX", "INT", "ISEVEN", "ISODD", "ISBLANK", "ISERROR", "ISNUMBER", "ISTEXT", "LARGE", "LCM", "LEFT",
    "LEN", "LN", "LOG", "LOG10", "LOGSUMEXP", "SOFTMAX", "LOOKUP", "LOWER", "MINUTE", "MONTH", "MROUND", "MATCH",
    "MAX", "MAXIFS", "MAXIMIZE", "MEDIAN", "MID", "MINIMIZE", "MIN", "MINIFS", "MOD", "NA", "NOW", "NOT", "ODD",
    "OR", "PERCENTILE.INC", "PERCENTILE_INC", "PERCENTILE", "PERMUT", "PI", "RADIANS", "POW", "POWER", "PRODUCT",
    "PROPER", "QUARTILE.INC", "QUARTILE", "QUOTIENT", "RAND", "RANDOMARRAY", "RANDNORM", "RANDBETWEEN", "SAMPLE",
    "SAMPLE.NORMAL", "SAMPLE.T", "SAMPLE.CHI2", "SAMPLE.F", "SAMPLE.BETA", "SAMPLE.GAMMA", "SAMPLE.LOGNORMAL",
    "SAMPLE.EXP", "SAMPLE.UNIFORM", "SAMPLE.WEIBULL", "SAMPLE.CAUCHY", "SAMPLE.BINOMIAL", "SAMPLE.POISSON",
    "SAMPLE.NBINOM", "SAMPLE.GEOMETRIC", "SAMPLE.WEIGHTED", "SEQ.LINEAR", "SEQ.LOG", "SEQ.STEPS", "FILTER", "SORT",
    "SORTBY", "UNIQUE", "SEQUENCE", "EXPAND", "TAKE", "DROP", "VSTACK", "HSTACK", "LAMBDA", "REDUCE", "SCAN", "MAP",
    "BYROW", "BYCOL", "RANK", "RANK.EQ", "RANK_AVG", "RANK_MAX", "REGEXEXTRACT", "REGEXREPLACE", "REGEXTEST",
    "REPLACE", "REPT", "RIGHT", "ROUND", "ROUNDDOWN", "ROUNDUP", "ROW", "SOLVE", "SECOND", "SEARCH", "SIGN", "SIN",
    "SKEW.P", "SMALL", "SUMIFS", "SUMPRODUCT", "SWITCH", "SPARKLINE", "SQRT", "STDEV", "STDEVP", "STEYX", "RSQ",
    "SUBSTITUTE", "STR.LOWER", "STR.UPPER", "STR.TITLE", "STR.TRIM", "STR.SQUISH", "STR.LENGTH", "STR.SUB",
    "STR.LEFT", "STR.RIGHT", "STR.REPLACE", "STR.REPLACE_ALL", "STR.REPLACE_REGEX", "STR.STARTS_WITH",
    "STR.ENDS_WITH", "STR.CONTAINS", "STR.PAD", "STR.DETECT", "STR.EXTRACT", "SUM", "SUMIF", "TAN", "TODAY", "TRIM",
    "UPPER", "TEXT", "TEXTAFTER", "TEXTBEFORE", "TEXTJOIN", "TRUNC", "VALUE", "VAR", "VARP", "VLOOKUP", "WEEKDAY",
    "WEEKNUM", "WINSORISE", "XOR", "YEAR", "XLOOKUP", "ROWS", "COLUMNS", "ADDRESS", "INDIRECT", "OFFSET", "NPV",
    "IRR", "XNPV", "XIRR", "PMT", "IPMT", "PPMT", "FV", "PV", "NPER", "RATE", "WORKDAY", "NETWORKDAYS", "YEARFRAC",
    "DAYS360", "COV", "COV_P", "CV", "IQR", "KURT_P", "MAD", "PERCENT_RANK_R", "ZSCORE", "NORM.DIST", "NORM.INV",
    "NORM.S.DIST", "NORM.S.INV", "NORM.LOGPDF", "T.DIST", "T.INV", "T.LOGPDF", "CHISQ.DIST", "CHISQ.INV",
    "CHISQ.LOGPDF", "F.DIST", "F.INV", "F.LOGPDF", "EXPON.DIST", "EXPON.INV", "EXPON.LOGPDF", "BETA.DIST",
    "BETA.INV", "BETA.LOGPDF", "GAMMA.DIST", "GAMMA.INV", "GAMMA.LOGPDF", "LOGNORM.DIST", "LOGNORM.INV",
    "LOGNORM.LOGPDF", "WEIBULL.DIST", "WEIBULL.INV", "WEIBULL.LOGPDF", "UNIF.DIST", "UNIF.INV", "UNIF.LOGPDF",
    "CAUCHY.DIST", "CAUCHY.INV", "CAUCHY.LOGPDF", "BINOM.DIST", "BINOM.INV", "BINOM.LOGPMF", "POISSON.DIST",
    "POISSON.INV", "POISSON.LOGPMF", "NEGBINOM.DIST", "NEGBINOM.INV", "NEGBINOM.LOGPMF", "GEOM.DIST", "GEOM.INV",
    "GEOM.LOGPMF", "HYPGEOM.DIST", "HYPGEOM.INV", "HYPGEOM.LOGPMF", "COHEN.D", "COHEN.D.PAIRED", "COHEN.F.ETA",
    "COHEN.F2", "COHEN.W", "COHEN.H", "FISHER.Z", "POWER.T1", "POWER.T1.N", "POWER.T1.MDE", "POWER.T2",
    "POWER.T2.N", "POWER.T2.MDE", "POWER.ANOVA", "POWER.ANOVA.N", "POWER.ANOVA.MDE", "POWER.F2", "POWER.F2.N",
    "POWER.F2.MDE", "POWER.CHISQ", "POWER.CHISQ.N", "POWER.CHISQ.MDE", "POWER.PROP2", "POWER.PROP2.N",
    "POWER.PROP2.MDE", "POWER.PROP1", "POWER.PROP1.N", "POWER.PROP1.MDE", "POWER.R", "POWER.R.N", "POWER.R.MDE",
    "SURV.AT", "SURV.AT.LO", "SURV.AT.HI", "SURV.MEDIAN", "SURV.QUANTILE", "SURV.NRISK", "SURV.RMST",
    "SURV.LOGRANK.P", "SURV.LOGRANK.CHISQ", "SURV.HR", "SURV.HR.LO", "SURV.HR.HI", "SURV.HR.P", "SURV.CIF.AT",
    "SURV.CURVE", "SURV.CUMHAZ", "SURV.CIF", "EPI.OR", "EPI.OR.LO", "EPI.OR.HI", "EPI.RR", "EPI.RR.LO", "EPI.RR.HI",
    "EPI.RD", "EPI.RD.LO", "EPI.RD.HI", "EPI.NNT", "EPI.SENS", "EPI.SPEC", "EPI.PPV", "EPI.NPV", "EPI.LR.POS",
    "EPI.LR.NEG", "BAYES.BETA.MEAN", "BAYES.BETA.MODE", "BAYES.BETA.LO", "BAYES.BETA.HI", "BAYES.NORMAL.MEAN",
    "BAYES.NORMAL.LO", "BAYES.NORMAL.HI", "BAYES.POISSON.MEAN", "BAYES.POISSON.LO", "BAYES.POISSON.HI",
    "BAYES.BETA.CURVE",
};

// Records whose texts are quoted word for word (a null text is not quoted).
const QuotedRecord kQuoted[] = {
    {"AVERAGEIF", "AVERAGEIF(range, criteria, [average_range])", "Average values matching a condition", "Averages values in a range that meet a condition."},
    {"AVERAGEIFS", "AVERAGEIFS(average_range, range1, criteria1, ...)", "Average values matching multiple conditions", "Averages values in a range where all criteria-range pairs match."},
    {"CHOOSE", "CHOOSE(index_num, value1, value2, ...)", "Pick a value by 1-based index", "Returns the value at a given 1-based index from a list of values."},
    {"COLUMN", "COLUMN(reference)", "Column number of a cell", "Returns the 1-based column number of a cell reference."},
    {"COUNTBLANK", "COUNTBLANK(range)", "Count empty cells", "Counts the number of empty cells in a range."},
    {"COUNTIFS", "COUNTIFS(range1, criteria1, range2, criteria2, ...)", "Count cells matching multiple conditions", "Counts cells where all criteria-range pairs match."},
    {"COUNTIF", "COUNTIF(range, criteria)", "Count cells matching a condition", "Counts cells in a range that match a condition (e.g. \">10\" or \"apple\")."},
    {"DATEDIFF", "DATEDIFF(start_date, end_date, unit)", "Date difference in years, months, or days", nullptr},
    {"DATEADD", "DATEADD(date, amount, unit)", "Add an interval to a date", nullptr},
    {"HLOOKUP", "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])", "Search first row, return from another row", "Searches the first row of a range and returns a value from a specified row. Use FALSE for exact match."},
    {"INDEX", "INDEX(array, row_num, [col_num])", "Value at row/col in a range", "Returns the value at a given row and column within a range. Often used with MATCH."},
    {"LARGE", "LARGE(range, k)", "k-th largest value", "Returns the k-th largest value in a range."},
    {"LOGSUMEXP", "LOGSUMEXP(number1, number2, ...)", "Numerically-stable log of a sum of exponentials", nullptr},
    {"SOFTMAX", "SOFTMAX(range)", "Spill: normalised softmax of a range", nullptr},
    {"LOOKUP", "LOOKUP(lookup_value, lookup_vector, [result_vector])", "Approximate lookup in a sorted range", "Searches a sorted range for a value and returns a corresponding value from another range."},
    {"MATCH", "MATCH(lookup_value, lookup_array, [match_type])", "Position of a value in a range", "Returns the 1-based position of a value in a range. match_type: 0=exact, 1=approx ascending, -1=approx descending."},
    {"MAXIFS", "MAXIFS(max_range, range1, criteria1, ...)", "Largest value matching multiple conditions", "Returns the maximum of values in max_range where all criteria-range pairs match. Returns 0 when no cells match. Criteria support \">\", \"<\", \">=\", \"<=\", \"<>\", \"=\", and wildcards (\"*\", \"?\")."},
    {"MAXIMIZE", "MAXIMIZE(objective, range, constraint, method, direction)", "Maximize an objective over variable cells", nullptr},
    {"MINIMIZE", "MINIMIZE(objective, range, constraint, method, direction)", "Minimize an objective over variable cells", nullptr},
    {"MINIFS", "MINIFS(min_range, range1, criteria1, ...)", "Smallest value matching multiple conditions", "Returns the minimum of values in min_range where all criteria-range pairs match. Returns 0 when no cells match. Criteria support \">\", \"<\", \">=\", \"<=\", \"<>\", \"=\", and wildcards (\"*\", \"?\")."},
    {"RANDOMARRAY", "RANDOMARRAY([rows], [cols])", "Fill a range with random numbers", nullptr},
    {"SAMPLE", "SAMPLE(range, n, [replacement], [seed=N])", "Spill: resample from a cell range", nullptr},
    {"SAMPLE.WEIGHTED", "SAMPLE.WEIGHTED(values_range, weights_range, n, [seed=N])", "Spill: weighted resample from a range", nullptr},
    {"SEQ.LINEAR", "SEQ.LINEAR(from, to, n)", "Spill: n evenly-spaced values from `from` to `to`", nullptr},
    {"SEQ.LOG", "SEQ.LOG(from, to, n)", "Spill: n log-spaced values between `from` and `to`", "Spills n logarithmically-spaced values between `from` and `to`. Both must be positive. Deterministic — no resample button."},
    {"SEQ.STEPS", "SEQ.STEPS(from, to, by)", "Spill: arithmetic sequence with step `by`", nullptr},
    {"LAMBDA", "LAMBDA(param1, ..., body)", "Anonymous function passed to MAP/SCAN/REDUCE/BYROW/BYCOL", nullptr},
    {"REDUCE", "REDUCE(initial_value, array, LAMBDA(acc, x, body))", "Fold an array to one value", "Folds array left-to-right into a single value. Starts the accumulator at initial_value, then for each element evaluates the lambda with acc set to the running result and x set to the element. Returns the final accumulator. Example: REDUCE(0, A1:A100, LAMBDA(acc, x, acc + x))."},
    {"MAP", "MAP(array1, ..., LAMBDA(x1, ..., body))", "Spill: transform each element", nullptr},
    {"RANK", "RANK(value, range, [order])", "Rank of a value in a range", "Returns the rank of a value within a range. order: 0=descending (default), 1=ascending."},
    {"RANK_AVG", "RANK_AVG(x, range)", "Average rank (ties get mean rank)", nullptr},
    {"REGEXEXTRACT", "REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])", "Extract first regex match", nullptr},
    {"ROW", "ROW(reference)", "Row number of a cell", "Returns the 1-based row number of a cell reference."},
    {"SOLVE", "SOLVE(formula_cell, target [, variable_cell [, low, high]])", "Find input that makes a formula equal a target (Goal Seek)", nullptr},
    {"SMALL", "SMALL(range, k)", "k-th smallest value", "Returns the k-th smallest value in a range."},
    {"SUMIFS", "SUMIFS(sum_range, range1, criteria1, ...)", "Sum values matching multiple conditions", "Sums values in sum_range where all criteria-range pairs match."},
    {"SUMPRODUCT", "SUMPRODUCT(range1, range2, ...)", "Sum of element-wise products", "Multiplies corresponding elements in ranges and returns the sum of those products."},
    {"SPARKLINE", "SPARKLINE(range, [type], [options])", "In-cell mini chart", nullptr},
    {"STR.SQUISH", "STR.SQUISH(text)", "Trim ends + collapse internal whitespace (spill-vector)", nullptr},
    {"STR.SUB", "STR.SUB(text, start, [length])", "Substring by 1-based start (spill-vector)", nullptr},
    {"STR.REPLACE_REGEX", "STR.REPLACE_REGEX(text, pattern, replacement)", "Regex replace (spill-vector)", nullptr},
    {"SUMIF", "SUMIF(range, criteria, [sum_range])", "Sum values matching a condition", "Sums values in a range that meet a condition (e.g. \">10\" or \"west\")."},
    {"VLOOKUP", "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])", "Search first column, return from another column", "Searches the first column of a range for a value and returns from another column. Use FALSE for exact match."},
    {"WINSORISE", "WINSORISE(x, range, p)", "Clamp x to the [p%, 100−p%] quantiles of range", nullptr},
    {"XLOOKUP", "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode])", "Flexible lookup with separate return array", "Modern lookup: searches lookup_array and returns from return_array. match_mode: 0=exact, -1=next smaller, 1=next larger."},
    {"ROWS", "ROWS(range)", "Number of rows in a range", "Returns the number of rows in a range reference."},
    {"COLUMNS", "COLUMNS(range)", "Number of columns in a range", "Returns the number of columns in a range reference."},
    {"ADDRESS", "ADDRESS(row, col, [abs_num], [a1], [sheet])", "Build a cell address string", "Returns a cell reference as text. abs_num: 1 = $A$1 (default), 2 = A$1, 3 = $A1, 4 = A1. Only A1 style is supported."},
    {"INDIRECT", "INDIRECT(ref_text)", "Dereference a cell address given as text", "Returns the value of the cell named by a text reference, e.g. INDIRECT(\"B\" & ROW()). Single-cell references only."},
    {"OFFSET", "OFFSET(reference, rows, cols)", "Value at an offset from a reference", "Returns the value of the cell offset from the reference by the given number of rows and columns. Multi-cell height/width is not supported."},
    {"KURT_P", "KURT_P(range)", "Population kurtosis (excess)", nullptr},
    {"PERCENT_RANK_R", "PERCENT_RANK_R(x, range)", "Fractional rank in [0, 1]", nullptr},
    {"NORM.LOGPDF", "NORM.LOGPDF(x, mean, standard_dev)", "Log of the normal PDF", nullptr},
    {"UNIF.DIST", "UNIF.DIST(x, min, max, cumulative)", "Uniform PDF or CDF (Zorbel extension)", nullptr},
    {"BINOM.INV", "BINOM.INV(trials, probability_s, alpha)", "Binomial quantile", nullptr},
    {"COHEN.W", "COHEN.W(observed_range, expected_range)", "Cohen's w for χ² tests", nullptr},
    {"POWER.T2", "POWER.T2(d, n1, n2, [alpha], [tails])", "Power: two-sample t", nullptr},
    {"POWER.F2.N", "POWER.F2.N(f2, u, power, [alpha])", "Residual df: linear-model F-test", nullptr},
    {"SURV.AT", "SURV.AT(times, events, t, [group, value])", "Kaplan-Meier survival at time t", nullptr},
    {"SURV.CIF.AT", "SURV.CIF.AT(times, event_code, cause, t, [group, value])", "Competing-risks incidence at t", nullptr},
    {"SURV.CURVE", "SURV.CURVE(times, events)", "Kaplan-Meier curve table (spills)", nullptr},
    {"EPI.OR", "EPI.OR(a, b, c, d, [level])", "Odds ratio of a 2×2 table", nullptr},
    {"EPI.NNT", "EPI.NNT(a, b, c, d)", "Number needed to treat", nullptr},
    {"BAYES.NORMAL.MEAN", "BAYES.NORMAL.MEAN(prior_mean, prior_var, data, known_var)", "Normal-Normal posterior mean", nullptr},
    {"BAYES.BETA.CURVE", "BAYES.BETA.CURVE(prior_a, prior_b, successes, trials, points)", "Prior-vs-posterior Beta density (spills)", nullptr},
};
// clang-format on

TEST(FunctionCatalogue, WholeOrderAndEveryQuotedRecord) {
    // Compares the catalogue with kNames position by position, then looks up each row of kQuoted
    // by name. The order of kNames is therefore binding, while rows of kQuoted may stand in any
    // order.
    const auto docs = function_catalogue();
    // Has to stop the test on a mismatch, because the loop below indexes kNames with the
    // catalogue's size and would read past the array if the catalogue were longer.
    ASSERT_EQ(docs.size(), std::size(kNames));
    // A record inserted in the middle shifts all later ones, so a single insertion shows up as a
    // run of failures. The lowest position printed is the place where the two lists part.
    for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(docs[i].name, kNames[i]) << "position " << i;
    for (const QuotedRecord& row : kQuoted) {
        const FunctionDoc* d = functions::find_function_doc(row.name);
        // The lines below dereference d, so an unknown name ends the test here and the remaining
        // rows go unchecked until it is put right.
        ASSERT_NE(d, nullptr) << row.name;
        // The null test must come before the comparison: comparing a string view with a null C
        // string would measure the length of a null pointer. The same guard protects the two texts
        // below.
        if (row.signature) EXPECT_EQ(d->signature, row.signature) << row.name;
        if (row.short_description) EXPECT_EQ(d->short_description, row.short_description) << row.name;
        if (row.long_description) EXPECT_EQ(d->long_description, row.long_description) << row.name;
    }
}

// Covers the exact lookup, which answers with a null pointer when there is no record, and the
// prefix lookup, which answers with a list that may be empty.
TEST(FunctionCatalogue, LookupsByNameAndPrefix) {
    const FunctionDoc* sum = functions::find_function_doc("SUM");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->signature, "SUM(number1, number2, ...)");
    EXPECT_EQ(functions::find_function_doc("sum"), nullptr);  // callers upper-case
    // A native the machine calls, without a record.
    EXPECT_TRUE(vm::find_native("ISLOGICAL").has_value());
    // The natives and the catalogue are separate tables, so a null result here means only that
    // nothing documents the name. Code that needs to know whether a function can be called has to
    // ask find_native instead.
    EXPECT_EQ(functions::find_function_doc("ISLOGICAL"), nullptr);

    const auto str = functions::function_docs_with_prefix("STR.");
    // Fatal because front() and back() on an empty list are undefined. The 18 names are the
    // unbroken run from STR.LOWER to STR.EXTRACT in kNames, so a new STR. function changes this
    // count as well as the total.
    ASSERT_EQ(str.size(), 18u);
    EXPECT_EQ(str.front()->name, "STR.LOWER");
    EXPECT_EQ(str.back()->name, "STR.EXTRACT");
    // The elements are pointers to records, so this compares addresses, not names. Rising
    // addresses mean catalogue order when the records lie in one array. Comparing names would fail
    // at once, since STR.UPPER is followed by STR.TITLE.
    for (size_t i = 1; i < str.size(); ++i) EXPECT_LT(str[i - 1], str[i]) << "catalogue order";
    // Every name starts with the empty prefix, so the result is the whole catalogue. The number
    // has to move together with the size pinned in the first test.
    EXPECT_EQ(functions::function_docs_with_prefix("").size(), 360u);
    // A prefix that matches nothing gives an empty list, so callers can loop over the result
    // without a special case.
    EXPECT_TRUE(functions::function_docs_with_prefix("QQ").empty());
}

// The eight rows and the two long descriptions below also stand in kQuoted with the same wording.
// A change to one of these texts has to be made in both places, or one of the two tests fails.
TEST(FunctionCatalogue, QuotedRecords) {
    const struct {
        // Unlike QuotedRecord, this local row type has no optional members: the loop compares both
        // texts without a null check, so each row must fill them in.
        const char* name;
        const char* signature;
        const char* short_description;
    } rows[] = {
        {"SAMPLE", "SAMPLE(range, n, [replacement], [seed=N])", "Spill: resample from a cell range"},
        {"SOLVE", "SOLVE(formula_cell, target [, variable_cell [, low, high]])",
         "Find input that makes a formula equal a target (Goal Seek)"},
        {"STR.SQUISH", "STR.SQUISH(text)", "Trim ends + collapse internal whitespace (spill-vector)"},
        {"UNIF.DIST", "UNIF.DIST(x, min, max, cumulative)", "Uniform PDF or CDF (Zorbel extension)"},
        {"COHEN.W", "COHEN.W(observed_range, expected_range)", "Cohen's w for χ² tests"},
        {"POWER.F2.N", "POWER.F2.N(f2, u, power, [alpha])", "Residual df: linear-model F-test"},
        {"EPI.OR", "EPI.OR(a, b, c, d, [level])", "Odds ratio of a 2×2 table"},
        {"BAYES.BETA.CURVE", "BAYES.BETA.CURVE(prior_a, prior_b, successes, trials, points)",
         "Prior-vs-posterior Beta density (spills)"},
    };
    for (const auto& row : rows) {
        const FunctionDoc* d = functions::find_function_doc(row.name);
        // Guards the two dereferences below. It leaves the whole test, so the long descriptions
        // after the loop are not compared either when a row's name is missing.
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->signature, row.signature);
        EXPECT_EQ(d->short_description, row.short_description);
    }
    // Adjacent literals are joined with nothing between them, so the space that ends each piece
    // belongs to the expected text. Without the one after "for each" the expectation would read
    // "for eachelement".
    EXPECT_EQ(functions::find_function_doc("REDUCE")->long_description,
              "Folds array left-to-right into a single value. Starts the accumulator at initial_value, then for each "
              "element evaluates the lambda with acc set to the running result and x set to the element. Returns the "
              "final accumulator. Example: REDUCE(0, A1:A100, LAMBDA(acc, x, acc + x)).");
    // The escaped quotes are part of the text: a reader sees INDIRECT("B" & ROW()) inside the
    // description.
    EXPECT_EQ(functions::find_function_doc("INDIRECT")->long_description,
              "Returns the value of the cell named by a text reference, e.g. INDIRECT(\"B\" & ROW()). Single-cell "
              "references only.");
}

// Checks layout rules on each record instead of exact wording, and counts three kinds of record on
// the way. The counts are compared after the loop, so a fatal failure inside it leaves them
// unchecked.
TEST(FunctionCatalogue, ShapeOfTheTexts) {
    size_t repeated = 0, multiline = 0, extensions = 0;
    for (const FunctionDoc& d : function_catalogue()) {
        // The bracket is included so that a longer name cannot pass for a shorter one: a signature
        // starting with AVERAGEIFS( fails for the record AVERAGEIF. The name is copied into a
        // std::string first because a string view cannot be joined with + here.
        EXPECT_TRUE(d.signature.starts_with(std::string(d.name) + "(")) << d.name;
        // Holds with optional arguments too, because their square brackets close inside the round
        // one: the signature of SOLVE ends in "]])".
        EXPECT_EQ(d.signature.back(), ')') << d.name;
        EXPECT_FALSE(d.short_description.empty()) << d.name;
        // The limit is inclusive and is measured with vm::char_count, not with size(), which
        // counts bytes. The two can differ: the long dash in the text of SEQ.LOG alone takes three
        // bytes in UTF-8.
        EXPECT_LE(vm::char_count(d.long_description), 480u) << d.name;
        EXPECT_EQ(d.short_description.find('\n'), std::string_view::npos) << d.name;
        // Adds one per record, however often and wherever the dots occur, so LAMBDA(param1, ...,
        // body) counts once although its dots stand in the middle.
        if (d.signature.find("...") != std::string_view::npos) ++repeated;
        // Only a marker at the very end, with a space before it, is counted. UNIF.DIST is one such
        // record.
        if (d.short_description.ends_with(" (Zorbel extension)")) ++extensions;
        if (d.long_description.find('\n') != std::string_view::npos) {
            ++multiline;
            // One half of the rule: outside the three families a long description has to stay on
            // one line. The check further down that demands a blank line is the other half.
            EXPECT_TRUE(is_multiline_family(d.name)) << d.name;
        }
        if (is_multiline_family(d.name)) {
            // Prose, a blank line, "Example:" or "Examples:", then formulas
            // indented by two spaces.
            const size_t blank = d.long_description.find("\n\n");
            // Has to be fatal: npos is the largest size_t, so npos + 2 wraps round to 1 and the
            // substr below would quietly check the text from its second character.
            ASSERT_NE(blank, std::string_view::npos) << d.name;
            // Skips both line breaks, so the tail begins with the heading itself. The search found
            // the first blank line, which means the prose before the examples cannot contain one
            // of its own.
            const std::string_view tail = d.long_description.substr(blank + 2);
            // The two spaces after the line break tie the heading to an indented first formula.
            // Later formula lines are not looked at.
            EXPECT_TRUE(tail.starts_with("Example:\n  ") || tail.starts_with("Examples:\n  ")) << d.name;
        }
        // Matches REGEXEXTRACT, REGEXREPLACE and REGEXTEST. STR.REPLACE_REGEX has the word at its
        // end, so this wording is not demanded of it.
        if (d.name.starts_with("REGEX")) {
            EXPECT_NE(d.long_description.find("no look-behind and no back-references"), std::string_view::npos);
        }
    }
    // The three totals are exact, so a new record that falls into one of these groups needs its
    // number raised here.
    EXPECT_EQ(repeated, 36u);
    // With both halves of the rule holding, this is the size of the three families together: 17
    // SURV, 16 EPI and 11 BAYES names make 44.
    EXPECT_EQ(multiline, 44u);
    EXPECT_EQ(extensions, 9u);
    // These four lie outside the multi-line families, so their example has to sit inside the
    // running text. The spaces on both sides of "Example:" demand that form, as in the text of
    // REDUCE, where it follows the sentence about the final accumulator.
    for (const char* name : {"LAMBDA", "REDUCE", "SCAN", "MAP"}) {
        EXPECT_NE(functions::find_function_doc(name)->long_description.find(" Example: "), std::string_view::npos)
            << name;
    }
}

}  // namespace
