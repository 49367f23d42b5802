// The statistics tools: SQL over sheets, the column statistics and the
// power analysis. Every one is read-only and closed-world.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {

// Element schema for the array arguments below, such as sheets, columns and xs: it says that each
// item is a string. A new value is built on every call, so the schemas do not share one object.
json::Value string_items() { return json::Object{{"type", "string"}}; }

}  // namespace

// Descriptors keep the order of the push_back calls, from stat_run_sql to stat_power_analysis.
// Arguments that may be left out state their default or fallback in the description, so a changed
// default has to be changed in the string too.
std::vector<json::Value> stat_tool_definitions() {
    std::vector<json::Value> out;
    // Just the query is required, since it can name sheets itself; sheet and sheets tell which
    // ones to register. To join A and B, a client can pass sheet "A", sheets ["B"] and a query
    // that uses both names as tables. The limit applies to the rows returned inline, not to the
    // temporary tab: a result of 12000 rows gives 5000 inline by default and all 12000 in the tab.
    out.push_back(tool_descriptor(
        "stat_run_sql", "Run SQL",
        "Run SQL against any sheet via the workbook's DuckDB shim. Works for both in-memory Table sheets and "
        "file-backed BigTable (DataView) sheets. Each registered sheet is queryable by its sheet name as a DuckDB "
        "table. Read-only \u2014 DDL/DML is rejected (use `connections_run_sql` with `allow_writes` for external "
        "warehouse writes). Returns rows + schema, capped at 5000 rows by default. The full result also opens as a "
        "temporary tab in the app (the `Temp N` tab with accept/discard buttons), exactly as if the user had run the "
        "query in the SQL bar; the returned `sheet` field names it.",
        {
            {"sheet", scalar_property("string", "Sheet to query. Omit and reference sheet names directly inside the "
                                                "SQL when joining across sheets.")},
            {"sheets", array_property(string_items(), "Additional sheets to register as DuckDB views. Use this when "
                                                      "joining across multiple sheets.")},
            {"sql", scalar_property("string", "Query to execute. Each registered sheet is queryable by its sheet name."),
             true},
            {"limit", scalar_property("integer", "Max rows to return inline (default 5000).")},
            {"format", enum_property("string", {"json", "markdown", "csv"}, "Output format (default 'markdown').")},
        },
        read_only_hints()));
    // Leaving columns out means all numeric columns, so a wide sheet yields a long answer with one
    // block per column; naming columns keeps it short.
    out.push_back(tool_descriptor(
        "stat_summary", "Summary statistics",
        "Per-column descriptive statistics: count, mean, sd, min/max, quartiles (p25/p50/p75), skew, kurtosis. "
        "Returns one block per requested column. Use as the standard 'describe()' for a sheet's numeric columns.",
        {
            sheet_argument(),
            {"columns", array_property(string_items(), "Columns to summarize. Omit to summarize all numeric columns.")},
        },
        read_only_hints()));
    // A correlation matrix is symmetric, so the lower triangle with the diagonal loses nothing.
    // For n columns that is n(n+1)/2 values instead of n squared: 10 columns give 55 instead of
    // 100.
    out.push_back(tool_descriptor(
        "stat_correlate", "Correlation matrix",
        "Pairwise correlation matrix across numeric columns. Returns the lower-triangular plus the diagonal so the "
        "payload stays compact. Use to surface candidate relationships before regression or plotting.",
        {
            sheet_argument(),
            {"columns", array_property(string_items(), "Numeric columns to correlate. Omit to use all numeric columns.")},
            {"method", enum_property("string", {"pearson", "spearman"},
                                     "Correlation method (default 'pearson'). Use 'spearman' for monotonic but "
                                     "non-linear relationships.")},
        },
        read_only_hints()));
    // xs is an array even for a single predictor, as in ["age"]. The intercept adds one
    // coefficient to those of the predictors, so two predictors give three coefficients by default
    // and two with intercept set to false. Being required means that xs is present and not null;
    // an empty array still passes a check of that kind.
    out.push_back(tool_descriptor(
        "stat_regress", "OLS regression",
        "Ordinary least squares regression of `y` on the given predictor columns. Returns coefficients, standard "
        "errors, t-statistics, R\u00b2, and adjusted R\u00b2. Rows with NULL in any referenced column are dropped "
        "pairwise.",
        {
            sheet_argument(),
            {"y", scalar_property("string", "Response (dependent) column."), true},
            {"xs", array_property(string_items(), "Predictor (independent) columns."), true},
            {"intercept", scalar_property("boolean", "Include an intercept term (default true).")},
        },
        read_only_hints()));
    // The enumeration holds one value, which is also the default, so kind can be left out. Each
    // group is a column of its own, not a value column with a separate label column. Welch's test
    // does not assume equal variances, and its degrees of freedom are generally not a whole
    // number, so they should not be handled as an integer.
    out.push_back(tool_descriptor(
        "stat_test", "Hypothesis test",
        "Run a hypothesis test on two columns. Currently supports Welch's two-sample t-test (the default and only "
        "`kind`). Returns the test statistic, degrees of freedom, p-value, and group sizes.",
        {
            sheet_argument(),
            {"kind", enum_property("string", {"t_two_sample"}, "Test kind. Default 't_two_sample' (Welch's t).")},
            {"column_a", scalar_property("string", "First column / group."), true},
            {"column_b", scalar_property("string", "Second column / group."), true},
        },
        read_only_hints()));
    // The meaning of threshold depends on method, which is why its text gives two defaults. With
    // iqr it scales the distance from the quartiles: quartiles 10 and 20 give a range of 10, and
    // 1.5 puts the fences at -5 and 35. With zscore it is a cutoff in standard deviations: mean
    // 50, deviation 10 and 3.0 flag values beyond 20 and 80. A caller who switches method should
    // not carry the old threshold over.
    out.push_back(tool_descriptor(
        "stat_outliers", "Detect outliers",
        "Identify univariate outliers in a single column. Returns the row indices flagged, their scores, and the "
        "fence values used. Pair with `data_read_range` to inspect the flagged rows, or with `transform_filter` to "
        "remove them.",
        {
            sheet_argument(),
            {"column", scalar_property("string", "Column to scan."), true},
            {"method", enum_property("string", {"iqr", "zscore"},
                                     "Detection method (default 'iqr'). Use 'zscore' for roughly-normal data, 'iqr' "
                                     "otherwise.")},
            {"threshold", scalar_property("number", "IQR fence multiplier (default 1.5) or |z| cutoff (default 3.0).")},
        },
        read_only_hints()));
    // Time and event are both required, because a time alone does not tell whether the event
    // happened or observation just ended. A censored row, with event 0, counts as at risk up to
    // its time but does not make the curve drop. Without group_column there is a single curve and
    // no p-value, as the log-rank test needs groups to compare.
    out.push_back(tool_descriptor(
        "stat_survival", "Survival analysis",
        "Kaplan-Meier survival estimator. When `group_column` is supplied, also runs a log-rank test comparing the "
        "groups and returns one curve per group plus the test's p-value. Computed by `biostat`, the application's "
        "survival-statistics component.",
        {
            sheet_argument(),
            {"time_column", scalar_property("string", "Time-to-event column (numeric, non-negative)."), true},
            {"event_column", scalar_property("string", "Event indicator column (1 = event observed, 0 = censored)."),
             true},
            {"group_column", scalar_property("string", "Optional grouping column. When supplied, returns one curve per "
                                                       "group plus a log-rank p-value.")},
        },
        read_only_hints()));
    // The allowed values of the tails argument, 1 and 2, are numbers, so the array is put together
    // here and placed in a hand-written schema below, next to the string enumerations made with
    // enum_property.
    json::Array tails;
    // The explicit int64_t fixes the element type. A bare 1 would be an int and leave the choice
    // of the JSON value's constructor to overload resolution.
    tails.emplace_back(int64_t{1});
    tails.emplace_back(int64_t{2});
    // Of all the arguments test alone is required, because what else is needed depends on test and
    // solve_for; a flat list of required names cannot express that, so the descriptions do.
    // Solving for power needs an effect size and a sample size, with alpha 0.05 unless given. For
    // linear_f2 the sample size goes through v: u = 3 and v = 76 mean N = 3 + 76 + 1 = 80. For
    // two-sample tests n counts one group, so n = 64 means 128 in total when balanced. The
    // statement moves from tails, so the array must not be read afterwards.
    out.push_back(tool_descriptor(
        "stat_power_analysis", "Power & sample size",
        "Exact statistical power analysis computed by `power`, the application's power-analysis component (noncentral "
        "t, F and \u03c7\u00b2 distributions; arcsine and Fisher-z transforms for proportions and correlation). Given "
        "any three of {effect size, sample size, \u03b1, power}, solves for the fourth. Pure computation, needs no "
        "sheet data; to derive an effect size from data first, use the COHEN.* spreadsheet formulas or "
        "`stat_summary`/`stat_correlate`.",
        {
            {"test",
             enum_property("string",
                           {"t_one_sample", "t_two_sample", "anova", "linear_f2", "chisq", "two_proportion",
                            "one_proportion", "correlation"},
                           "Test family. Effect-size metric: t-tests use Cohen's d; anova Cohen's f; linear_f2 Cohen's "
                           "f\u00b2; chisq Cohen's w; proportions Cohen's h; correlation Pearson r."),
             true},
            {"solve_for", enum_property("string", {"power", "sample_size", "effect_size"},
                                        "Which quantity to compute (default 'power').")},
            {"effect_size",
             scalar_property("number", "Effect size (interpretation depends on `test`). Required unless solving for it.")},
            {"n", scalar_property("number", "Sample size \u2014 per group for two-sample/anova/two_proportion; total for "
                                            "chisq; ignored for linear_f2 (use v). Required unless solving for "
                                            "sample_size.")},
            {"n2", scalar_property("number", "Second group size for an unbalanced two-sample t-test (defaults to n). "
                                             "Only used when solving for power; sample-size solving always returns a "
                                             "balanced per-group n (equal n1 = n2).")},
            {"alpha", scalar_property("number", "Significance level \u03b1 (default 0.05).")},
            {"power", scalar_property("number", "Target power (default 0.8) when solving for sample_size or effect_size.")},
            {"tails", json::Object{{"type", "integer"},
                                   {"enum", std::move(tails)},
                                   {"description", "1- or 2-sided (default 2). Ignored for anova/linear_f2/chisq "
                                                   "(always upper-tail F/\u03c7\u00b2)."}}},
            {"k", scalar_property("integer", "Number of groups (anova).")},
            {"df", scalar_property("integer", "Degrees of freedom (chisq).")},
            {"u", scalar_property("integer", "Numerator df / predictors tested (linear_f2).")},
            {"v", scalar_property("number", "Denominator (residual) df (linear_f2). For linear_f2, sample size is "
                                            "solved as v; total N = u + v + 1.")},
        },
        read_only_hints()));
    return out;
}

}  // namespace mcp::tools
