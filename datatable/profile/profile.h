// The column profile every profiling path shares: the profile kind of a
// column with its texts, the profile record (counts, examples, top values,
// order statistics, date range and spacing), the kind of one text, the merge
// of per-value kinds into a column kind, the order statistics of a column's
// numbers and the cadence of its dates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::profile {

// What a profiled column holds. Not the kind a data set gives a column on
// loading (sheetcore::ColumnKind): this one is read from the texts alone.
// The numbers are stored.
enum class ColumnKind : uint8_t {
    Int = 0,     // every non-empty value an integer
    Float = 1,   // numbers, at least one not an integer
    Bool = 2,    // "true" / "false"
    Date = 3,    // dates
    String = 4,  // text
    Mixed = 5,   // values of incompatible kinds
    Empty = 6,   // no non-empty value
};

// "int", "float", "bool", "date", "string", "mixed", "empty".
std::string_view kind_text(ColumnKind kind);

bool is_numeric(ColumnKind kind);      // int or float
bool is_categorical(ColumnKind kind);  // string or mixed

struct NumericSummary {
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double stddev = 0.0;
    double q01 = 0.0;
    double q05 = 0.0;
    double q25 = 0.0;
    double q50 = 0.0;
    double q75 = 0.0;
    double q95 = 0.0;
    double q99 = 0.0;
};

struct TemporalSummary {
    std::string min;  // "%Y-%m-%d"
    std::string max;
    std::string granularity;
    int64_t span_days = 0;
};

struct TopValue {
    std::string value;
    uint64_t count = 0;
};

// One column's profile; the field names are the keys of its JSON form.
struct ColumnProfile {
    std::optional<NumericSummary> numeric;
    std::string name;
    std::vector<std::string> samples;
    std::vector<TopValue> top;  // most frequent first
    std::optional<TemporalSummary> temporal;
    uint64_t n_total = 0;
    uint64_t n_null = 0;
    uint64_t n_distinct = 0;
    ColumnKind dtype = ColumnKind::Empty;
};

// The kind of one text, trimmed of white space: empty, bool ("true"/"false"
// in any case), int (the signed 64-bit range), float (finite decimal
// syntax), date (by shape only: dd/dd/dddd or dddd-dd-dd with "-" or "/",
// anything after ten bytes ignored), else string. Never Mixed.
ColumnKind infer_text_kind(std::string_view text);

// Merges the kinds of a column's values in order: empty values are skipped,
// the first other kind is taken, int and float meet as float, and any other
// disagreement makes the column mixed and ends the scan.
class KindMerge {
public:
    // False once the column is mixed: later values change nothing.
    bool add(ColumnKind kind);
    // Empty when no value counted.
    ColumnKind kind() const { return merged_.value_or(ColumnKind::Empty); }

private:
    std::optional<ColumnKind> merged_;
};

// The mean of finite numbers, rounded once in the usual case: the
// compensated sum over the count, then corrected by the mean of what the
// numbers differ from it. Equal numbers have themselves as their mean, so
// that their deviations are 0. NaN for no numbers.
double mean_of(std::span<const double> numbers);

// The sample standard deviation of finite numbers about their mean (as
// mean_of() gives it); 0 for fewer than two numbers.
double sample_stddev(std::span<const double> numbers, double mean);

// The quantile of ascending values at fraction p by linear interpolation
// between the order statistics around p × (n − 1).
double interpolated_quantile(std::span<const double> sorted, double p);

// min, max, mean, sample standard deviation (0 for one number) and the
// quantiles at 1, 5, 25, 50, 75, 95 and 99 percent. None for no numbers.
// The numbers must be finite.
std::optional<NumericSummary> sorted_stats(std::span<const double> numbers);

// The range and spacing of the values that read as dates ("%Y-%m-%d",
// "%Y/%m/%d", "%m/%d/%Y"; a date followed by a space or "T" and a time
// counts as its date). None when no value is a date.
std::optional<TemporalSummary> detect_date_cadence(std::span<const std::string> values);
std::optional<TemporalSummary> detect_date_cadence(std::span<const std::string_view> values);

// The profile of one column's texts (trimmed of white space): kind,
// distinct values, the `top_k` most frequent (count first, then byte order),
// the first five non-empty values, and the order statistics of the finite
// numbers of an int or float column or the date cadence of a date column.
// Only the first `inspect_limit` values are inspected; blanks are counted
// over all of them.
ColumnProfile profile_column_values(std::string name, std::span<const std::string> values, size_t top_k,
                                    size_t inspect_limit);
// The same over views of the texts, which a caller holding rows of cells
// passes without copying them.
ColumnProfile profile_column_values(std::string name, std::span<const std::string_view> values, size_t top_k,
                                    size_t inspect_limit);

}  // namespace datatable::profile
