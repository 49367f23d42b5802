#include "datatable/dataset/dv_aggregate.h"

#include "formula-vm/functions/criteria.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "platform/duckdb/duck.h"
#include "sheetcore/ascii.h"
#include "sheetcore/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace datatable {

using platform::duck::quote_identifier;
using platform::duck::quote_literal;

namespace {

struct NameEntry {
    std::string_view name;
    ColumnAggregate aggregate;
};

constexpr NameEntry kColumnAggregates[] = {
    {"SUM", ColumnAggregate::Sum},          {"MIN", ColumnAggregate::Min},
    {"MAX", ColumnAggregate::Max},          {"COUNT", ColumnAggregate::Count},
    {"COUNTA", ColumnAggregate::CountA},    {"AVERAGE", ColumnAggregate::Avg},
    {"MEDIAN", ColumnAggregate::Median},    {"VAR", ColumnAggregate::VarSamp},
    {"VARP", ColumnAggregate::VarPop},      {"STDEV", ColumnAggregate::StddevSamp},
    {"STDEVP", ColumnAggregate::StddevPop},
};

constexpr NameEntry kCriteriaAggregates[] = {
    {"SUMIF", ColumnAggregate::Sum},     {"SUMIFS", ColumnAggregate::Sum},   {"MINIFS", ColumnAggregate::Min},
    {"MAXIFS", ColumnAggregate::Max},    {"COUNTIF", ColumnAggregate::Count}, {"COUNTIFS", ColumnAggregate::Count},
    {"AVERAGEIF", ColumnAggregate::Avg}, {"AVERAGEIFS", ColumnAggregate::Avg},
};

// The numbers of a column: NULL for every cell that holds none.
constexpr std::string_view kNumber = "TRY_CAST(v AS DOUBLE)";

// White space at the end of a text, as the sheet trims it (Unicode's).
constexpr const char* kTrailingSpace = "[\\s\\x0B\\x{85}\\p{Z}]";

// Whether the text x is a time stamp as the sheet reads one in a cell: an
// ISO date, "T" or a space, hh:mm:ss, an optional fraction of a second, an
// optional "Z" or offset ±hh:mm, and white space after it.
std::string datetime_text(std::string_view x) {
    return fmt::format("regexp_full_match({}, '[0-9]{{4}}-[0-9]{{2}}-[0-9]{{2}}[T ][0-9]{{2}}:[0-9]{{2}}:[0-9]{{2}}"
                       "(\\.[0-9]+)?([Zz]|[+-][0-9]{{2}}:[0-9]{{2}})?{}*')",
                       x, kTrailingSpace);
}

// The whole seconds from 1970-01-01 UTC of such a text, as the sheet takes
// them: the fraction dropped, a leap second 60 read as 59, the offset taken
// off; NULL for an impossible date, hour or offset, which leave the text a
// text.
std::string datetime_seconds(std::string_view x) {
    const std::string t = fmt::format("regexp_replace({}, '{}+$', '')", x, kTrailingSpace);
    const auto field = [&](int from) { return fmt::format("CAST(substr({}, {}, 2) AS INTEGER)", t, from); };
    const std::string offset = fmt::format(
        "CASE WHEN NOT regexp_matches({0}, '[+-][0-9]{{2}}:[0-9]{{2}}$') THEN 0 "
        "WHEN {1} > 23 OR {2} > 59 THEN NULL "
        "ELSE (CASE WHEN substr({0}, -6, 1) = '-' THEN -1 ELSE 1 END) * ({1} * 3600 + {2} * 60) END",
        t, field(-5), field(-2));
    return fmt::format("CAST(CASE WHEN {1} <= 23 THEN epoch(TRY_CAST(substr({0}, 1, 10) || ' ' || substr({0}, 12, 6) "
                       "|| '00' AS TIMESTAMP)) + least({2}, 59) - ({3}) END AS DOUBLE)",
                       t, field(12), field(18), offset);
}

// The column types whose cells are read as DuckDB's text of them: dates
// and time stamps of any precision without a time zone.
bool reads_as_date_text(std::string_view type) {
    return type == "DATE" || type == "TIMESTAMP" || type == "TIMESTAMP_S" || type == "TIMESTAMP_MS" ||
           type == "TIMESTAMP_NS";
}

// The numbers of column x of the given DuckDB type as the aggregate reads
// them in a sheet. A typed column's are its values cast to DOUBLE, a FLOAT's
// read from the text the cell shows; a flag column holds none (a cell
// showing "true" is no number to the sheet). A
// text column's (every CSV's) are read as the sheet reads its cells: COUNT
// counts the texts that are numbers as they stand (" 4 " is a text to it);
// SUM, AVERAGE, MIN and MAX take a number's text with spaces around it too,
// a date "YYYY-MM-DD" as its day number from 1970-01-01 and a time stamp as
// its whole seconds from then (datetime_seconds); the other aggregates read
// the numbers' texts alone. DuckDB's cast also reads digits grouped by "_"
// ("1_000"), which the sheet keeps as texts. A DATE or TIMESTAMP column is
// read through DuckDB's text of it, which is what the same rows hold once
// loaded into memory (a time stamp of seconds, milliseconds or nanoseconds
// too); its MIN and MAX are its first and last dates (temporal_extreme).
// The number a text cell holds as it stands: its text read as a decimal
// number (spaces around it allowed, digits grouped by "_" not).
std::string plain_number(std::string_view x) {
    return fmt::format("(CASE WHEN NOT contains({0}, '_') THEN TRY_CAST({0} AS DOUBLE) END)", x);
}

std::string number_expression(std::string_view type, ColumnAggregate aggregate, std::string_view x = "v") {
    if (reads_as_date_text(type) && aggregate != ColumnAggregate::Min && aggregate != ColumnAggregate::Max)
        return number_expression("VARCHAR", aggregate, fmt::format("CAST({} AS VARCHAR)", x));
    if (type == "BOOLEAN") return "CAST(NULL AS DOUBLE)";
    // A FLOAT's number is the one its text shows (0.1, not 0.10000000149).
    if (type == "FLOAT") return fmt::format("TRY_CAST(CAST({} AS VARCHAR) AS DOUBLE)", x);
    if (type != "VARCHAR") return fmt::format("TRY_CAST({} AS DOUBLE)", x);
    const std::string number = plain_number(x);
    switch (aggregate) {
    case ColumnAggregate::Count: return fmt::format("CASE WHEN {0} = trim({0}) THEN {1} END", x, number);
    case ColumnAggregate::Sum:
    case ColumnAggregate::Avg:
    case ColumnAggregate::Min:
    case ColumnAggregate::Max:
        return fmt::format(
            "CASE WHEN regexp_full_match({0}, '[0-9]{{4}}-[0-9]{{2}}-[0-9]{{2}}') "
            "THEN CAST(date_diff('day', DATE '1970-01-01', TRY_CAST({0} AS DATE)) AS DOUBLE) "
            "WHEN {1} THEN {2} "
            "ELSE {3} END",
            x, datetime_text(x), datetime_seconds(x), number);
    default: return number;
    }
}

// The numbers an aggregate takes from x. MEDIAN, VAR, VARP, STDEV and STDEVP
// skip infinities and NaN, as they skip an infinite cell (shown "#INF") in
// memory; the others take every number.
std::string aggregate_numbers(std::string_view type, ColumnAggregate aggregate, std::string_view x = "v") {
    std::string number = number_expression(type, aggregate, x);
    switch (aggregate) {
    case ColumnAggregate::Median:
    case ColumnAggregate::VarSamp:
    case ColumnAggregate::VarPop:
    case ColumnAggregate::StddevSamp:
    case ColumnAggregate::StddevPop: return fmt::format("CASE WHEN isfinite({0}) THEN {0} END", number);
    default: return number;
    }
}

// The answer of SUM, AVERAGE, MIN, MAX and the conditional forms as the
// sheet's own gives it: an infinity or NaN stays a number (shown "#INF",
// "#-INF" or "#NUM!"), where number_to_text would make it an error.
std::string number_answer(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return vm::number_to_text(x);
}

// Whether an aggregate's answer is the first error its cells hold, as SUM,
// AVERAGE, MIN and MAX (and their conditional forms) answer in memory.
bool propagates_errors(ColumnAggregate aggregate) {
    return aggregate == ColumnAggregate::Sum || aggregate == ColumnAggregate::Avg ||
           aggregate == ColumnAggregate::Min || aggregate == ColumnAggregate::Max;
}

// Whether the text column x holds an error literal, as SQL.
std::string holds_error(std::string_view x) {
    static const std::string list = [] {
        std::string out;
        for (std::size_t i = 0; i < sheetcore::CellError::count; ++i) {
            if (!out.empty()) out += ", ";
            out += quote_literal(sheetcore::CellError(static_cast<sheetcore::CellError::Kind>(i)).literal());
        }
        return out;
    }();
    return fmt::format("(starts_with({0}, '#') AND {0} IN ({1}))", x, list);
}

// The DuckDB type of v in the first row of `rows` ("" when it cannot be
// read). Call under the source's connection lock.
std::string column_type(duckdb_connection con, const std::string& rows) {
    auto type = duck_exec::query_text_rows(con, "SELECT typeof(v) FROM (" + rows + ") t LIMIT 1");
    return type && !type->empty() && !type->front().empty() ? type->front()[0] : std::string();
}

std::string_view first_line(std::string_view message) {
    const size_t nl = message.find('\n');
    return nl == std::string_view::npos ? message : message.substr(0, nl);
}

std::string datasource_error(std::string_view function_name, std::string_view message) {
    return fmt::format("#DATASOURCE!: {}: {}", function_name, first_line(message));
}

// Column 0..n-1 of the first result row as doubles (NULL as none), or
// DuckDB's message. Call under the source's connection lock.
platform::Result<std::vector<std::optional<double>>> first_row_numbers(duckdb_connection con, const std::string& sql,
                                                                       size_t columns) {
    if (duck_exec::has_nul(sql)) return platform::Err("statement holds a NUL byte");
    duckdb_prepared_statement stmt = nullptr;
    if (duckdb_prepare(con, sql.c_str(), &stmt) != DuckDBSuccess) {
        std::string message = duckdb_prepare_error(stmt) ? duckdb_prepare_error(stmt) : "prepare failed";
        duckdb_destroy_prepare(&stmt);
        return platform::Err(std::move(message));
    }
    duckdb_result raw{};
    const bool ok = duckdb_execute_prepared(stmt, &raw) == DuckDBSuccess;
    duckdb_destroy_prepare(&stmt);
    if (!ok) {
        std::string message = duckdb_result_error(&raw) ? duckdb_result_error(&raw) : "execution failed";
        duckdb_destroy_result(&raw);
        return platform::Err(std::move(message));
    }
    platform::duck::QueryResult result(raw);
    std::vector<std::optional<double>> out(columns);
    if (result.row_count() == 0 || result.column_count() < columns) return out;
    for (size_t c = 0; c < columns; ++c) {
        if (!result.is_null(c, 0)) out[c] = result.real(c, 0);
    }
    return out;
}

// The rows of the span in the order the sheet shows them, as a relation
// text. While the base query is the plain projection of the relation, the
// rows come from the relation itself so that aggregates read the typed
// columns rather than their text casts.
// Whether the source's query is a plain projection of its relation (no
// filter of its own): its rows are then the relation's, with the columns
// as the relation types them.
bool projects_relation(const LazySource& source) {
    const bool materialized = source.materialized();
    const std::string base = source.source_query(materialized);
    const std::string plain_tail = std::string(" FROM ") + (materialized ? "data_rw" : "data");
    return base.size() >= plain_tail.size() &&
           base.compare(base.size() - plain_tail.size(), plain_tail.size(), plain_tail) == 0 &&
           base.rfind("SELECT ", 0) == 0;
}

std::string span_rows(const LazySource& source, uint64_t first_row, uint64_t last_row) {
    const bool materialized = source.materialized();
    const std::string base = source.source_query(materialized);
    const std::string relation = materialized ? "data_rw" : "data";
    std::string rows = projects_relation(source) ? "SELECT * FROM " + relation : base;
    const std::string span = span_clause(first_row, last_row);
    // The order only matters for a part of the relation; a sorted view's
    // ties come in the order its windows show them.
    if (span.empty()) return rows;
    if (std::optional<std::string> in_order = source.in_view_order(rows)) return *in_order + " " + span;
    return rows + source.order_by_clause(materialized) + " " + span;
}

// A span from the first data row through the last one, once the count is
// exact, is the whole relation (kSpanToEnd): no LIMIT, which would make
// DuckDB read the rows in order on one thread. While the count is an
// estimate a span stays as it is.
uint64_t whole_span(const LazySource& source, uint64_t first_row, uint64_t last_row) {
    if (first_row == 0 && last_row != kSpanToEnd && source.row_count_exact() &&
        last_row + 1 >= source.total_data_rows())
        return kSpanToEnd;
    return last_row;
}

// The aggregate expressions for one aggregate over the numbers (or, for
// COUNTA, the cells) of v, and the text of the result.
struct AggregatePlan {
    std::string select;  // one or two expressions
    size_t columns = 1;
};

// MIN or MAX of x as the sheet takes them: a NaN never replaces a number
// (DuckDB orders NaN above every number), and is the answer only where
// every number is one.
std::string extreme(ColumnAggregate aggregate, const std::string& x) {
    const char* name = aggregate == ColumnAggregate::Min ? "MIN" : "MAX";
    return fmt::format("COALESCE({0}(CASE WHEN NOT isnan({1}) THEN {1} END), {0}({1}))", name, x);
}

AggregatePlan plan_for(ColumnAggregate aggregate, const std::string& x = std::string(kNumber)) {
    const auto cast = [](std::string expr) { return "CAST(" + expr + " AS DOUBLE)"; };
    switch (aggregate) {
    case ColumnAggregate::Sum: return {cast("SUM(" + x + ")") + ", " + cast("COUNT(" + x + ")"), 2};
    case ColumnAggregate::Min:
    case ColumnAggregate::Max: return {cast(extreme(aggregate, x)), 1};
    case ColumnAggregate::Count: return {cast("COUNT(" + x + ")"), 1};
    case ColumnAggregate::CountA:
        // By the text's length: DuckDB folds a comparison of a cast with a
        // constant into one of the column with the constant cast back, and
        // '' is no time stamp with time zone, so `<> ''` counted none of one.
        return {cast("COUNT(CASE WHEN length(CAST(v AS VARCHAR)) > 0 THEN 1 END)"), 1};
    case ColumnAggregate::Avg: return {cast("AVG(" + x + ")"), 1};
    case ColumnAggregate::Median: return {cast("MEDIAN(" + x + ")"), 1};
    case ColumnAggregate::VarSamp: return {cast("VAR_SAMP(" + x + ")"), 1};
    case ColumnAggregate::VarPop: return {cast("VAR_POP(" + x + ")"), 1};
    case ColumnAggregate::StddevSamp: return {cast("STDDEV_SAMP(" + x + ")"), 1};
    case ColumnAggregate::StddevPop: return {cast("STDDEV_POP(" + x + ")"), 1};
    }
    return {};
}

// What a spreadsheet shows for an aggregate over no numbers.
std::string empty_result(ColumnAggregate aggregate) {
    switch (aggregate) {
    case ColumnAggregate::Avg:
    case ColumnAggregate::VarSamp:
    case ColumnAggregate::VarPop:
    case ColumnAggregate::StddevSamp:
    case ColumnAggregate::StddevPop: return "#DIV/0!";
    case ColumnAggregate::Median: return "#N/A";
    default: return "0";
    }
}

// A number in plain decimal with the fewest digits that read back the same.
std::string sql_number(double x) {
    if (std::isnan(x)) return "CAST('nan' AS DOUBLE)";
    if (std::isinf(x)) return x > 0 ? "CAST('inf' AS DOUBLE)" : "CAST('-inf' AS DOUBLE)";
    return vm::number_to_text(x);
}

// Whether text holds an unescaped "*" or "?".
bool has_wildcard(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~') {
            ++i;
            continue;
        }
        if (text[i] == '*' || text[i] == '?') return true;
    }
    return false;
}

std::string like_pattern(std::string_view text) {
    std::string out;
    const auto copy = [&](char c) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~' && i + 1 < text.size()) {
            copy(text[++i]);
        } else if (c == '~') {
            out += c;
        } else if (c == '*') {
            out += '%';
        } else if (c == '?') {
            out += '_';
        } else {
            copy(c);
        }
    }
    return out;
}

// The first value of the first row of a statement whose columns are all
// VARCHAR; none when it fails or gives no row.
std::optional<std::string> first_text(LazySource& source, const std::string& sql) {
    auto rows = source.with_reading_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    if (!rows || rows->empty() || rows->front().empty()) return std::nullopt;
    return rows->front().front();
}

// MIN or MAX of a date or timestamp column: that date as the sheet writes
// dates ("%Y-%m-%d", timestamps "%Y-%m-%dT%H:%M:%SZ" in UTC). None for a
// column of any other type, whose extremes are its numbers.
std::optional<std::string> temporal_extreme(LazySource& source, ColumnAggregate aggregate, const std::string& rows) {
    const std::optional<std::string> type =
        first_text(source, "SELECT typeof(v) FROM (" + rows + ") t WHERE v IS NOT NULL LIMIT 1");
    if (!type) return std::nullopt;
    const std::string extreme = aggregate == ColumnAggregate::Min ? "MIN(v)" : "MAX(v)";
    std::string text;
    if (*type == "DATE") {
        text = "CAST(" + extreme + " AS VARCHAR)";
    } else if (*type == "TIMESTAMP WITH TIME ZONE") {
        text = "strftime(timezone('UTC', " + extreme + "), '%Y-%m-%dT%H:%M:%SZ')";
    } else if (type->rfind("TIMESTAMP", 0) == 0) {
        text = "strftime(CAST(" + extreme + " AS TIMESTAMP), '%Y-%m-%dT%H:%M:%SZ')";
    } else {
        return std::nullopt;
    }
    return first_text(source, "SELECT " + text + " FROM (" + rows + ") t");
}

}  // namespace

std::optional<ColumnAggregate> sql_aggregate_for(std::string_view function_name) {
    for (const NameEntry& e : kColumnAggregates) {
        if (e.name == function_name) return e.aggregate;
    }
    return std::nullopt;
}

std::string_view sql_aggregate_name(ColumnAggregate aggregate) {
    switch (aggregate) {
    case ColumnAggregate::Sum: return "SUM";
    case ColumnAggregate::Min: return "MIN";
    case ColumnAggregate::Max: return "MAX";
    case ColumnAggregate::Count:
    case ColumnAggregate::CountA: return "COUNT";
    case ColumnAggregate::Avg: return "AVG";
    case ColumnAggregate::Median: return "MEDIAN";
    case ColumnAggregate::VarSamp: return "VAR_SAMP";
    case ColumnAggregate::VarPop: return "VAR_POP";
    case ColumnAggregate::StddevSamp: return "STDDEV_SAMP";
    case ColumnAggregate::StddevPop: return "STDDEV_POP";
    }
    return "COUNT";
}

std::string span_clause(uint64_t first_row, uint64_t last_row) {
    if (last_row != kSpanToEnd && last_row < first_row) return "LIMIT 0";
    if (first_row == 0) return last_row == kSpanToEnd ? std::string() : fmt::format("LIMIT {}", last_row + 1);
    if (last_row == kSpanToEnd) return fmt::format("OFFSET {}", first_row);
    return fmt::format("LIMIT {} OFFSET {}", last_row - first_row + 1, first_row);
}

namespace {

// The cell's text as the criteria language reads it: NULL as the empty
// text, Unicode white space trimmed at both ends.
std::string criterion_cell_text(std::string_view quoted_column) {
    return fmt::format("regexp_replace(COALESCE(CAST({} AS VARCHAR), ''), {}, '', 'g')", quoted_column,
                       quote_literal("^[\\s\\x0B\\x{85}\\p{Z}]+|[\\s\\x0B\\x{85}\\p{Z}]+$"));
}

// Whether a trimmed text has the decimal syntax of a number text.
std::string reads_as_number(const std::string& text) {
    return fmt::format("regexp_full_match({}, {})", text,
                       quote_literal("[+-]?(([0-9]+\\.?[0-9]*)|(\\.[0-9]+))([eE][+-]?[0-9]+)?|[+-]?(?i:inf|infinity|nan)"));
}

// A double as an exact SQL value.
std::string exact_double(double x) {
    if (std::isnan(x)) return "CAST('nan' AS DOUBLE)";
    if (std::isinf(x)) return x > 0 ? "CAST('inf' AS DOUBLE)" : "CAST('-inf' AS DOUBLE)";
    return fmt::format("CAST('{}' AS DOUBLE)", x);
}

// The text the sheet shows for a number x that is not finite.
std::string shown_non_finite(std::string_view x) {
    return fmt::format("(CASE WHEN isnan({0}) THEN '#NUM!' WHEN {0} > 0 THEN '#INF' ELSE '#-INF' END)", x);
}

// A column of texts' cell as the sheet holds the loaded text: a text that
// is a number as it stands (no spaces around it) is a number, and one that
// is not finite is tested through the text the sheet shows for it ("inf"
// as "#INF", "nan" as "#NUM!"); every other text as it is.
std::string loaded_text(std::string_view quoted_column) {
    const std::string value = fmt::format("TRY_CAST({} AS DOUBLE)", quoted_column);
    return fmt::format("(CASE WHEN NOT isfinite({0}) AND {1} THEN {2} ELSE {3} END)", value,
                       reads_as_number(std::string(quoted_column)), shown_non_finite(value), quoted_column);
}

constexpr const char* kAsciiUpper = "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'";
constexpr const char* kAsciiLower = "'abcdefghijklmnopqrstuvwxyz'";

}  // namespace

// The criteria language's own rules: NULL is the empty text, texts are
// trimmed, a number operand compares cells that read as numbers by value
// and every other cell as a text (so a blank counts for "", "<5" and
// "<>5"), equality folds ASCII letters and takes wildcards, the orderings
// compare lower-cased bytes.
std::string criterion_predicate(std::string_view quoted_column, std::string_view criterion) {
    std::string_view op = "=";
    std::string_view rest = criterion;
    if (rest.size() >= 2 && (rest.substr(0, 2) == ">=" || rest.substr(0, 2) == "<=" || rest.substr(0, 2) == "<>")) {
        op = rest.substr(0, 2);
        rest.remove_prefix(2);
    } else if (!rest.empty() && (rest[0] == '<' || rest[0] == '>' || rest[0] == '=')) {
        op = rest.substr(0, 1);
        rest.remove_prefix(1);
    }
    const std::string_view operand = vm::trim_unicode(rest);
    const std::string cell = criterion_cell_text(quoted_column);
    const bool equality = op == "=" || op == "<>";

    // Texts: equality folds ASCII letters only, with the wildcards "*" and
    // "?" ("~" escapes); without a wildcard the operand is compared as it
    // stands, tildes included, as the rows in memory compare it. The
    // orderings compare the lower-cased bytes.
    std::string text_test;
    if (equality && has_wildcard(operand)) {
        text_test = fmt::format("translate({}, {}, {}) {} {} ESCAPE '\\'", cell, kAsciiUpper, kAsciiLower,
                                op == "=" ? "LIKE" : "NOT LIKE",
                                quote_literal(sheetcore::ascii_lowercase(like_pattern(operand))));
    } else if (equality) {
        text_test = fmt::format("translate({}, {}, {}) {} {}", cell, kAsciiUpper, kAsciiLower, op,
                                quote_literal(sheetcore::ascii_lowercase(operand)));
    } else {
        text_test = fmt::format("lower({}) {} {}", cell, op, quote_literal(vm::unicode_lower(operand)));
    }
    const std::optional<double> number = vm::parse_decimal(operand);
    if (!number) return "(" + text_test + ")";

    // A number operand: a cell that reads as a number compares by value
    // (equality within 2^-52, NaN never), every other cell as a text.
    const std::string value = fmt::format("TRY_CAST({} AS DOUBLE)", cell);
    std::string number_test;
    if (std::isnan(*number)) {
        number_test = "FALSE";
    } else if (op == "=") {
        number_test = fmt::format("abs({} - {}) <= 2.220446049250313e-16", value, exact_double(*number));
    } else if (op == "<>") {
        number_test = fmt::format("abs({} - {}) > 2.220446049250313e-16", value, exact_double(*number));
    } else {
        number_test = fmt::format("{} {} {}", value, op, exact_double(*number));
    }
    return fmt::format("(CASE WHEN {} THEN COALESCE(NOT isnan({}) AND {}, FALSE) ELSE {} END)", reads_as_number(cell),
                       value, number_test, text_test);
}

namespace {

// Whether a DuckDB type's values all read as numbers when cast to text.
bool numeric_type(std::string_view type) {
    for (std::string_view t : {"TINYINT", "SMALLINT", "INTEGER", "BIGINT", "HUGEINT", "UTINYINT", "USMALLINT",
                               "UINTEGER", "UBIGINT", "UHUGEINT", "FLOAT", "DOUBLE", "DECIMAL"}) {
        if (type.rfind(t, 0) == 0) return true;
    }
    return false;
}

// Whether a DuckDB type is one of the integer types.
bool integer_type(std::string_view type) {
    for (std::string_view t : {"TINYINT", "SMALLINT", "INTEGER", "BIGINT", "HUGEINT", "UTINYINT", "USMALLINT",
                               "UINTEGER", "UBIGINT", "UHUGEINT"}) {
        if (type == t) return true;
    }
    return false;
}

// The predicate over a column of a numeric type: every value's text reads
// as a number, so a number operand compares the value itself and only NULL
// (a blank) takes the text rule, answered here once. An infinity or NaN
// is tested through the text the sheet shows for it ("#INF", "#-INF",
// "#NUM!"), as in memory (DuckDB would order NaN above every number). An
// integer column against a whole operand below 2^53 compares integers: the
// same answers as comparing the values as doubles (whole doubles differ by 0
// or at least 1, and a value beyond 2^53 stays beyond the operand), without a
// cast per row.
std::optional<std::string> numeric_column_predicate(std::string_view quoted_column, std::string_view criterion,
                                                    bool floating, bool integer) {
    functions::Criterion parsed(criterion);
    if (!parsed.numeric()) return std::nullopt;
    const double b = parsed.number();
    const std::string x = floating ? fmt::format("CAST({} AS DOUBLE)", quoted_column) : std::string(quoted_column);
    const std::string v = exact_double(b);
    std::string test;
    if (integer && std::isfinite(b) && b == std::trunc(b) && std::fabs(b) < 9007199254740992.0) {
        const std::string whole = fmt::format("{}", static_cast<int64_t>(b));
        static constexpr std::string_view kOps[] = {"=", "<>", "<", ">", "<=", ">="};
        test = fmt::format("{} {} {}", quoted_column, kOps[static_cast<size_t>(parsed.op())], whole);
        if (functions::matches_criteria("", criterion)) return fmt::format("({} IS NULL OR ({}))", quoted_column, test);
        return "(" + test + ")";
    }
    switch (parsed.op()) {
    case functions::Criterion::Op::Eq: test = fmt::format("abs({} - {}) <= 2.220446049250313e-16", x, v); break;
    case functions::Criterion::Op::Ne: test = fmt::format("abs({} - {}) > 2.220446049250313e-16", x, v); break;
    case functions::Criterion::Op::Lt: test = fmt::format("{} < {}", x, v); break;
    case functions::Criterion::Op::Gt: test = fmt::format("{} > {}", x, v); break;
    case functions::Criterion::Op::Le: test = fmt::format("{} <= {}", x, v); break;
    case functions::Criterion::Op::Ge: test = fmt::format("{} >= {}", x, v); break;
    }
    if (std::isnan(b)) test = "FALSE";
    // An infinity or NaN is tested through the text the sheet shows for it.
    if (floating) {
        test = fmt::format("(CASE WHEN isfinite({}) THEN {} ELSE {} END)", x, test,
                           criterion_predicate(shown_non_finite(x), criterion));
    }
    if (functions::matches_criteria("", criterion)) return fmt::format("({} IS NULL OR ({}))", quoted_column, test);
    return "(" + test + ")";
}

// The first cell of x among `rows` that holds an error literal, in the
// rows' order (after the filter `where`, "WHERE …" or none). Call under
// the source's connection lock.
std::optional<std::string> first_error_text(duckdb_connection con, const std::string& rows, std::string_view x,
                                            std::string_view where = {}) {
    const std::string filter = where.empty() ? std::string("WHERE") : std::string(where) + " AND";
    const std::string sql = fmt::format("SELECT {} FROM ({}) t {} {} LIMIT 1", x, rows, filter, holds_error(x));
    auto text = duck_exec::query_text_rows(con, sql);
    if (!text || text->empty() || text->front().empty()) return std::nullopt;
    return text->front()[0];
}

}  // namespace

namespace {

// aggregate_column over `value`, an expression over the relation's columns.
std::optional<std::string> aggregate_expression(LazySource& source, ColumnAggregate aggregate,
                                                const std::string& value_sql, uint64_t first_row, uint64_t last_row) {
    const std::string rows =
        fmt::format("SELECT {} AS v FROM ({}) s", value_sql, span_rows(source, first_row, last_row));
    std::optional<std::string> first_error;
    auto row = source.with_reading_connection([&](duckdb_connection con) {
        first_error.reset();
        const std::string type = column_type(con, rows);
        AggregatePlan plan = plan_for(aggregate, aggregate_numbers(type, aggregate));
        // A column of texts may hold error literals, which SUM, AVERAGE, MIN
        // and MAX answer with, as the sheet does.
        const bool errors = type == "VARCHAR" && propagates_errors(aggregate);
        if (errors) plan.select += ", CAST(COUNT(CASE WHEN " + holds_error("v") + " THEN 1 END) AS DOUBLE)";
        auto out = first_row_numbers(con, fmt::format("SELECT {} FROM ({}) t", plan.select, rows),
                                     plan.columns + (errors ? 1 : 0));
        if (out && errors && (*out)[plan.columns].value_or(0.0) > 0.0) first_error = first_error_text(con, rows, "v");
        return out;
    });
    if (!row) return datasource_error(sql_aggregate_name(aggregate), row.message());
    if (first_error) return first_error;
    const std::optional<double> value = (*row)[0];
    if (aggregate == ColumnAggregate::Sum && (!(*row)[1] || *(*row)[1] == 0.0)) return "0";
    // A date column holds no numbers; its extremes are its first and last
    // dates.
    if (!value && (aggregate == ColumnAggregate::Min || aggregate == ColumnAggregate::Max)) {
        if (auto date = temporal_extreme(source, aggregate, rows)) return date;
    }
    if (!value) return empty_result(aggregate);
    return propagates_errors(aggregate) ? number_answer(*value) : vm::number_to_text(*value);
}

}  // namespace

std::optional<std::string> aggregate_column(LazySource& source, ColumnAggregate aggregate, uint64_t column,
                                            uint64_t first_row, uint64_t last_row) {
    if (column >= source.column_count()) return std::nullopt;
    return aggregate_expression(source, aggregate, quote_identifier(source.column_names()[column]), first_row,
                                last_row);
}

std::optional<std::string> aggregate_derived_column(LazySource& source, ColumnAggregate aggregate,
                                                    std::string_view sql, uint64_t first_row, uint64_t last_row) {
    if (!projects_relation(source)) return std::nullopt;
    return aggregate_expression(source, aggregate, "(" + std::string(sql) + ")", first_row, last_row);
}

namespace {

// summarize_column over `column`, an expression over the relation's columns.
std::optional<ColumnSummary> summarize_expression(LazySource& source, const std::string& column, uint64_t first_row,
                                                  uint64_t last_row) {
    last_row = whole_span(source, first_row, last_row);
    const std::string rows = fmt::format("SELECT {} AS v FROM ({}) s", column, span_rows(source, first_row, last_row));
    auto row = source.with_reading_connection([&](duckdb_connection con) {
        // A number's text is never empty: a numeric column's filled cells
        // are its values, counted without casting each to text.
        const std::string type = column_type(con, rows);
        const bool numeric = numeric_type(type);
        // The footer's numbers are the cells whose text is a number, as its
        // scan of the same cells reads them: a date or a time stamp (typed,
        // or a text) is none, though SUM in a formula takes its day or
        // second count.
        const std::string number = type == "VARCHAR"                              ? plain_number("v")
                                   : type == "BOOLEAN" || reads_as_date_text(type) ? "CAST(NULL AS DOUBLE)"
                                                                                   : number_expression(type, ColumnAggregate::Sum);
        const AggregatePlan sum = plan_for(ColumnAggregate::Sum, number);
        const AggregatePlan avg = plan_for(ColumnAggregate::Avg, number);
        const std::string count_a =
            numeric ? std::string("CAST(COUNT(v) AS DOUBLE)") : plan_for(ColumnAggregate::CountA).select;
        const std::string sql = fmt::format("SELECT {}, {}, {} FROM ({}) t", sum.select, avg.select, count_a, rows);
        return first_row_numbers(con, sql, 4);
    });
    if (!row) {
        const std::string error = datasource_error("SUM", row.message());
        return ColumnSummary{error, error, error, 0};
    }
    const auto& r = *row;
    ColumnSummary out;
    out.sum = (!r[1] || *r[1] == 0.0 || !r[0]) ? "0" : vm::number_to_text(*r[0]);
    out.avg = r[2] ? vm::number_to_text(*r[2]) : empty_result(ColumnAggregate::Avg);
    out.count_a = r[3] ? vm::number_to_text(*r[3]) : empty_result(ColumnAggregate::CountA);
    out.numbers = r[1] && *r[1] > 0 ? static_cast<uint64_t>(*r[1]) : 0;
    return out;
}

}  // namespace

std::optional<ColumnSummary> summarize_column(LazySource& source, uint64_t column, uint64_t first_row,
                                              uint64_t last_row) {
    if (column >= source.column_count()) return std::nullopt;
    return summarize_expression(source, quote_identifier(source.column_names()[column]), first_row, last_row);
}

std::optional<ColumnSummary> summarize_derived_column(LazySource& source, std::string_view sql, uint64_t first_row,
                                                      uint64_t last_row) {
    // A source with a filter of its own gives its columns as texts, which
    // the expression was not written over.
    if (!projects_relation(source)) return std::nullopt;
    return summarize_expression(source, "(" + std::string(sql) + ")", first_row, last_row);
}

std::optional<std::string> aggregate_column_if(LazySource& source, std::string_view function_name,
                                               uint64_t value_column, uint64_t first_row, uint64_t last_row,
                                               const std::vector<DataViewCriterion>& criteria,
                                               const std::map<uint64_t, std::string>& derived_sql) {
    std::optional<ColumnAggregate> aggregate;
    for (const NameEntry& e : kCriteriaAggregates) {
        if (e.name == function_name) aggregate = e.aggregate;
    }
    if (!aggregate) return std::nullopt;
    const std::vector<std::string>& names = source.column_names();
    // A column of the data by its name, a derived column by its expression
    // over them (where the relation is the data's own columns).
    const bool derived_read = !derived_sql.empty() && projects_relation(source);
    const auto column_sql = [&](uint64_t col) -> std::optional<std::string> {
        if (col < names.size()) return quote_identifier(names[col]);
        if (!derived_read) return std::nullopt;
        const auto it = derived_sql.find(col);
        if (it == derived_sql.end()) return std::nullopt;
        return "(" + it->second + ")";
    };
    for (const DataViewCriterion& c : criteria) {
        if (!column_sql(c.column)) return std::nullopt;
    }
    const bool count = *aggregate == ColumnAggregate::Count;
    if (!count && !column_sql(value_column)) return std::nullopt;
    // SUMIFS, AVERAGEIFS, MINIFS and MAXIFS read a blank target as 0; SUMIF
    // and AVERAGEIF skip it.
    const bool blank_is_zero = !count && function_name.ends_with("IFS");
    last_row = whole_span(source, first_row, last_row);
    const std::string rows = span_rows(source, first_row, last_row);
    std::optional<std::string> first_error;
    auto row = source.with_reading_connection([&](duckdb_connection con) {
        first_error.reset();
        // The aggregated column's numbers as its cells read in a sheet.
        std::string expr = "COUNT(*)";
        std::string target;
        std::string target_type;
        if (!count) {
            target = *column_sql(value_column);
            target_type = column_type(con, fmt::format("SELECT {} AS v FROM ({}) s", target, rows));
            std::string number = number_expression(target_type, *aggregate, target);
            if (blank_is_zero) {
                number = fmt::format("CASE WHEN {0} IS NULL{1} THEN 0.0 ELSE {2} END", target,
                                     target_type == "VARCHAR" ? fmt::format(" OR {} = ''", target) : std::string(),
                                     number);
            }
            expr = *aggregate == ColumnAggregate::Min || *aggregate == ColumnAggregate::Max
                       ? extreme(*aggregate, number)
                       : fmt::format("{}({})", sql_aggregate_name(*aggregate), number);
        }
        std::string where;
        std::vector<std::string> types;
        for (const DataViewCriterion& c : criteria) {
            const std::string quoted = *column_sql(c.column);
            // The column's type, from one row of the span.
            auto type = duck_exec::query_text_rows(
                con, fmt::format("SELECT typeof({}) FROM ({}) t LIMIT 1", quoted, rows));
            types.push_back(type && !type->empty() && !type->front().empty() ? type->front()[0] : std::string());
            const std::string& t = types.back();
            std::optional<std::string> predicate;
            const bool floating = t.rfind("FLOAT", 0) == 0 || t.rfind("DOUBLE", 0) == 0;
            if (numeric_type(t)) predicate = numeric_column_predicate(quoted, c.text, floating, integer_type(t));
            // Texts and floating numbers are tested as the sheet holds them.
            std::string cell = quoted;
            if (t == "VARCHAR") cell = loaded_text(quoted);
            if (floating) cell = loaded_text("CAST(" + quoted + " AS VARCHAR)");
            where += where.empty() ? "WHERE " : " AND ";
            where += predicate ? *predicate : criterion_predicate(cell, c.text);
        }
        // COUNTIF never counts a blank cell, whatever its criterion (the
        // multi-criteria forms test a blank as the empty text). A number is
        // never blank, so a numeric column needs only its NULL test.
        if (function_name == "COUNTIF" && criteria.size() == 1) {
            const std::string quoted = *column_sql(criteria[0].column);
            where += where.empty() ? "WHERE " : " AND ";
            if (numeric_type(types[0])) {
                where += fmt::format("{} IS NOT NULL", quoted);
            } else if (types[0] == "VARCHAR") {
                where += fmt::format("{} IS NOT NULL AND {} <> ''", quoted, quoted);
            } else {
                // By the length, as COUNTA tests it (see plan_for).
                where += fmt::format("{} IS NOT NULL AND length(CAST({} AS VARCHAR)) > 0", quoted, quoted);
            }
        }
        // A target of texts may hold error literals: the first one among the
        // rows that meet the criteria is the answer, as the sheet records it.
        const bool errors = !count && target_type == "VARCHAR";
        std::string select = "CAST(" + expr + " AS DOUBLE)";
        if (errors) select += ", CAST(COUNT(CASE WHEN " + holds_error(target) + " THEN 1 END) AS DOUBLE)";
        auto out = first_row_numbers(con, fmt::format("SELECT {} FROM ({}) t {}", select, rows, where), errors ? 2 : 1);
        if (out && errors && (*out)[1].value_or(0.0) > 0.0) first_error = first_error_text(con, rows, target, where);
        return out;
    });
    if (!row) return datasource_error(function_name, row.message());
    if (first_error) return first_error;
    if (!(*row)[0]) return *aggregate == ColumnAggregate::Avg ? "#DIV/0!" : "0";
    return count ? vm::number_to_text(*(*row)[0]) : number_answer(*(*row)[0]);
}

std::optional<std::string> DataViewAggregator::aggregate(std::string_view function_name, uint64_t column,
                                                         uint64_t first_row, uint64_t last_row) const {
    const std::optional<ColumnAggregate> aggregate = sql_aggregate_for(function_name);
    if (!aggregate || !source_) return std::nullopt;
    if (column >= source_->column_count()) {
        const auto derived = derived_sql_.find(column);
        if (derived == derived_sql_.end()) return std::nullopt;
        return aggregate_derived_column(*source_, *aggregate, derived->second, first_row, last_row);
    }
    return aggregate_column(*source_, *aggregate, column, first_row, last_row);
}

std::optional<std::string> DataViewCriteriaAggregator::aggregate_if(std::string_view function_name,
                                                                    uint64_t value_column, uint64_t first_row,
                                                                    uint64_t last_row,
                                                                    const std::vector<DataViewCriterion>& criteria) const {
    if (!source_) return std::nullopt;
    return aggregate_column_if(*source_, function_name, value_column, first_row, last_row, criteria, derived_sql_);
}

namespace {

// DuckDB's reservoir does not sample a large relation evenly when asked for
// a few rows: every row of a sample of up to twenty rows came from the first
// rows of the relation. So the statement always asks for at least this many
// rows, a size it samples evenly, and the n values are drawn from them.
constexpr uint64_t kReservoirFloor = 2048;

}  // namespace

uint64_t sample_seed_state(std::optional<uint64_t> seed) {
    uint64_t state = 0;
    if (seed) {
        state = *seed;
    } else {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        if (since.count() < 0) {
            state = 14627333968688430831ull;
        } else {
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
            state = static_cast<uint64_t>(secs.count()) * 11400714819323198485ull ^ static_cast<uint64_t>(nanos.count());
        }
    }
    return state == 0 ? 1 : state;
}

uint64_t sample_xorshift(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::vector<std::string> draw_sample(std::vector<std::string> values, uint64_t n, bool with_replacement,
                                     uint64_t& state) {
    const uint64_t m = values.size();
    if (!with_replacement) {
        for (uint64_t j = m; j > m - n && j > 1; --j) std::swap(values[j - 1], values[sample_xorshift(state) % j]);
        values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(n));
        return values;
    }
    std::vector<std::string> drawn;
    drawn.reserve(std::min<uint64_t>(n, 1u << 20));
    for (uint64_t i = 0; i < n; ++i) drawn.push_back(values[sample_xorshift(state) % m]);
    return drawn;
}

std::variant<std::vector<std::string>, std::string> sample_column_sql(LazySource& source, uint64_t column,
                                                                       uint64_t n, bool with_replacement,
                                                                       std::optional<uint64_t> seed) {
    using Out = std::variant<std::vector<std::string>, std::string>;
    if (n == 0) return Out(std::vector<std::string>{});
    if (column >= source.column_count()) return Out(fmt::format("#REF!: column {} out of range", column));
    const std::string& name = source.column_names()[column];
    std::string sql = fmt::format("SELECT CAST({} AS VARCHAR) AS v FROM {} USING SAMPLE reservoir({} rows)",
                                  quote_identifier(name), quote_identifier(source.materialized() ? "data_rw" : "data"),
                                  std::max(n, kReservoirFloor));
    if (seed) sql += fmt::format(" REPEATABLE ({})", *seed & 0x7FFFFFFFFFFFFFFFull);
    auto rows = source.with_reading_connection([&](duckdb_connection con) -> platform::Result<std::vector<TextRow>> {
        auto prepared = duck_exec::Prepared::prepare(con, sql);
        if (!prepared) return platform::Err("Query prepare failed: " + prepared.message());
        auto out = prepared->text_rows();
        if (!out) return platform::Err("Query execution failed: " + out.message());
        return out;
    });
    if (!rows) return Out("#ERROR!: " + rows.message());
    std::vector<std::string> kept;
    for (TextRow& row : *rows) {
        if (!row.empty() && !row[0].empty() && row[0] != "NULL") kept.push_back(std::move(row[0]));
    }
    if (kept.empty()) {
        return Out(fmt::format("#N/A: column index {} ('{}') has no non-empty values in the sample", column, name));
    }
    // n of the sampled values, as a sheet's SAMPLE draws them.
    if (!with_replacement && kept.size() <= n) return Out(std::move(kept));
    uint64_t state = sample_seed_state(seed);
    return Out(draw_sample(std::move(kept), n, with_replacement, state));
}

}  // namespace datatable
