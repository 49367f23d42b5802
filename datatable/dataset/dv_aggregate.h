// Aggregates over the columns of a Data View sheet, computed in DuckDB over
// the whole relation instead of the loaded window: the function-name table,
// the two callables formula evaluation carries for such a sheet, the
// translation of spreadsheet criteria into SQL predicates, and the sample
// query behind SAMPLE over a Data View column.
#pragma once

#include "datatable/dataset/dataset.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datatable {

// The last row of a span that runs through the last data row.
inline constexpr uint64_t kSpanToEnd = UINT64_MAX;

// The column aggregates a Data View answers in SQL. Every numeric one reads
// the numbers of the column, never its texts: a typed column's values cast
// to DOUBLE, a text column's cells as a sheet reads them.
enum class ColumnAggregate : uint8_t {
    Sum,
    Min,
    Max,
    Count,   // cells holding a number
    CountA,  // non-empty cells
    Avg,
    Median,
    VarSamp,
    VarPop,
    StddevSamp,
    StddevPop,
};

// The aggregate of an upper-case spreadsheet function name (SUM, MIN, MAX,
// COUNT, COUNTA, AVERAGE, MEDIAN, VAR, VARP, STDEV, STDEVP); names are
// matched byte for byte, so "AVG" and "sum" give none.
std::optional<ColumnAggregate> sql_aggregate_for(std::string_view function_name);

// DuckDB's name of the aggregate ("SUM", "AVG", "VAR_SAMP", ...; COUNT and
// COUNTA are both "COUNT").
std::string_view sql_aggregate_name(ColumnAggregate aggregate);

// One criterion of a criteria aggregate: the tested column among the
// source's columns (0 = first) and the criterion as typed (">=5", "a*").
struct DataViewCriterion {
    uint64_t column = 0;
    std::string text;
};

// Rows first..last (inclusive, kSpanToEnd: through the end) are positions of
// data rows in the order the sheet shows them: the base query's order, or
// the view's sort with rowid breaking ties. Results are texts as formula
// results show them: a number through number_to_text, "0" or "#DIV/0!" (or
// "#NUM!" for the median) when no number is aggregated, or, when DuckDB
// rejects the statement, an error text beginning "#DATASOURCE!: ". None only
// for a column beyond the source's columns, which the caller then reads as
// an ordinary sheet column.
std::optional<std::string> aggregate_column(LazySource& source, ColumnAggregate aggregate, uint64_t column,
                                            uint64_t first_row, uint64_t last_row);

// SUM, AVERAGE and COUNTA of one column over a span, read in one statement
// (one pass over the rows), for the footer's summary; each text as
// aggregate_column gives it, but the numbers are the cells whose text is a
// number (a date or a time stamp is none). None for a column beyond the
// source's columns.
struct ColumnSummary {
    std::string sum;
    std::string avg;
    std::string count_a;
    // How many of the cells are numbers (SUM's and AVERAGE's count).
    uint64_t numbers = 0;
};
std::optional<ColumnSummary> summarize_column(LazySource& source, uint64_t column, uint64_t first_row,
                                              uint64_t last_row);
// The same for a derived column of SQL expression `sql` (a formula typed
// right of the data, computed by DuckDB for every row); none when the
// source's query filters its relation itself.
std::optional<ColumnSummary> summarize_derived_column(LazySource& source, std::string_view sql, uint64_t first_row,
                                                      uint64_t last_row);
// aggregate_column over a derived column of SQL expression `sql`; none
// when the source's query filters its relation itself.
std::optional<std::string> aggregate_derived_column(LazySource& source, ColumnAggregate aggregate,
                                                    std::string_view sql, uint64_t first_row, uint64_t last_row);

// The function names of criteria aggregates: SUMIF, SUMIFS, MINIFS, MAXIFS,
// COUNTIF, COUNTIFS, AVERAGEIF, AVERAGEIFS. Results as aggregate_column;
// none for another name or a column beyond the source's columns.
// `derived_sql`: as DataViewAggregator's, for a value or criteria column
// the view computes.
std::optional<std::string> aggregate_column_if(LazySource& source, std::string_view function_name,
                                               uint64_t value_column, uint64_t first_row, uint64_t last_row,
                                               const std::vector<DataViewCriterion>& criteria,
                                               const std::map<uint64_t, std::string>& derived_sql = {});

// The SQL predicate of one criterion over an already quoted column.
std::string criterion_predicate(std::string_view quoted_column, std::string_view criterion);

// The LIMIT/OFFSET text of a span ("" for the whole relation).
std::string span_clause(uint64_t first_row, uint64_t last_row);

// The callable a Data View sheet's evaluation context carries for plain
// aggregates. Shares its source; safe to call from any thread (every
// statement holds the source's connection lock).
class DataViewAggregator {
public:
    // `derived_sql`: the SQL expression of each derived column (a formula
    // typed right of the data) by its grid column, which the aggregates
    // compute over every row as they do a column of the data.
    explicit DataViewAggregator(std::shared_ptr<LazySource> source, std::map<uint64_t, std::string> derived_sql = {})
        : source_(std::move(source)), derived_sql_(std::move(derived_sql)) {}

    // None for a function name outside the table (the caller evaluates the
    // function its ordinary way) and as aggregate_column says.
    std::optional<std::string> aggregate(std::string_view function_name, uint64_t column, uint64_t first_row,
                                         uint64_t last_row) const;

    std::optional<std::string> operator()(std::string_view function_name, uint64_t column, uint64_t first_row,
                                          uint64_t last_row) const {
        return aggregate(function_name, column, first_row, last_row);
    }

private:
    std::shared_ptr<LazySource> source_;
    std::map<uint64_t, std::string> derived_sql_;
};

// The callable for criteria aggregates; the same shape.
class DataViewCriteriaAggregator {
public:
    explicit DataViewCriteriaAggregator(std::shared_ptr<LazySource> source,
                                        std::map<uint64_t, std::string> derived_sql = {})
        : source_(std::move(source)), derived_sql_(std::move(derived_sql)) {}

    std::optional<std::string> aggregate_if(std::string_view function_name, uint64_t value_column,
                                            uint64_t first_row, uint64_t last_row,
                                            const std::vector<DataViewCriterion>& criteria) const;

private:
    std::shared_ptr<LazySource> source_;
    std::map<uint64_t, std::string> derived_sql_;
};

// Up to n values of one column drawn in DuckDB over the whole relation (a
// reservoir sample of at least 2048 rows, REPEATABLE with a seed), then n of
// the sampled values by xorshift64: without replacement a partial shuffle,
// with replacement n draws. An error text ("#REF!: ...",
// "#ERROR!: ...", "#N/A: ...") when there is nothing to give.
std::variant<std::vector<std::string>, std::string> sample_column_sql(LazySource& source, uint64_t column,
                                                                       uint64_t n, bool with_replacement,
                                                                       std::optional<uint64_t> seed);

// The xorshift64 state a sample starts from: the seed, or the wall clock
// (never 0), and its step.
uint64_t sample_seed_state(std::optional<uint64_t> seed);
uint64_t sample_xorshift(uint64_t& state);
// n of `values` drawn with `state`: with replacement n draws, without it
// (n at most the values' count) a partial shuffle from the end, whose last
// n values are the draw.
std::vector<std::string> draw_sample(std::vector<std::string> values, uint64_t n, bool with_replacement,
                                     uint64_t& state);

}  // namespace datatable
