// The pivot engine: the source loaded as text into the temporary table
// `_src` through the bulk appender, the active filters as the temporary view
// `_filtered`, and every cell and total from one grouping query whose
// GROUPING() flags tell the rows apart. Every source lives on a connection
// of its own to one in-memory database the process opens once: temporary
// objects are seen by their connection alone and go with it.
#include "pivottable/pivot_engine.h"

#include "platform/core/ascii.h"
#include "platform/duckdb/duck.h"

#include <duckdb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace pivottable {

using platform::Err;
using platform::duck::quote_identifier;
using platform::duck::quote_literal;

namespace {

// Every control character but the tab, read as UTF-8; a byte that starts no
// valid sequence counts as the code point of its value, so a stray 0x85 is
// refused like U+0085.
bool has_control_character(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        uint32_t cp = b;
        size_t len = 1;
        if (b >= 0xC0 && b < 0xE0 && i + 1 < s.size()) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            if ((b1 & 0xC0) == 0x80) {
                cp = ((b & 0x1Fu) << 6) | (b1 & 0x3Fu);
                len = 2;
            }
        } else if (b >= 0xE0) {
            // Longer sequences hold no control character; skip their
            // continuation bytes.
            len = 1;
            while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80 && len < 4) ++len;
            cp = 0xA0;
        }
        if (cp == 0 || (cp >= 0x01 && cp <= 0x08) || (cp >= 0x0A && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F))
            return true;
        i += len;
    }
    return false;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string group_set(const std::vector<std::string>& quoted) { return "(" + joined(quoted, ", ") + ")"; }

}  // namespace

std::string number_sql(const std::string& c) {
    const std::string x = "TRY_CAST(" + c + " AS DOUBLE)";
    return "CASE WHEN strpos(" + c + ", '_') = 0 AND isfinite(" + x + ") THEN " + x + " END";
}

namespace {

// A new connection to the pivots' database, opened on first use and kept
// for the life of the process (never closed, so no source held in another
// static outlives it). A failed open is tried again by the next call.
platform::Result<platform::duck::Connection> pivot_engine_connect() {
    static std::mutex lock;
    static platform::duck::Database* db = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!db) {
            auto opened = platform::duck::Database::open(":memory:");
            if (!opened) return Err("DuckDB init failed: " + opened.message());
            db = new platform::duck::Database(std::move(opened).value());
        }
    }
    auto con = platform::duck::Connection::open(*db);
    if (!con) return Err("DuckDB init failed: " + con.message());
    return con;
}

// Cell `c` of a source row as loaded: short rows read blank.
std::string_view source_cell(const std::vector<std::string>& row, size_t c) {
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

// The appender over `_src`: `cell(r, c)` for each header position of each of
// `row_count` rows, handed over a data chunk at a time.
template <class Cell>
platform::Result<void> load_rows(duckdb_connection con, size_t width, size_t row_count, const Cell& cell) {
    duckdb_appender appender = nullptr;
    if (duckdb_appender_create_ext(con, "temp", "main", "_src", &appender) != DuckDBSuccess) {
        std::string e = appender ? duckdb_appender_error(appender) : "unknown error";
        duckdb_appender_destroy(&appender);
        return Err("Appender failed: " + e);
    }
    duckdb_logical_type text = duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    std::vector<duckdb_logical_type> types(width, text);
    duckdb_data_chunk chunk = duckdb_create_data_chunk(types.data(), width);
    duckdb_destroy_logical_type(&text);
    std::vector<duckdb_vector> columns(width);
    const size_t capacity = duckdb_vector_size();
    std::string failure;
    for (size_t first = 0; first < row_count && failure.empty(); first += capacity) {
        const size_t count = std::min(capacity, row_count - first);
        for (size_t c = 0; c < width; ++c) columns[c] = duckdb_data_chunk_get_vector(chunk, c);
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < width; ++c) {
                const std::string_view text = cell(first + i, c);
                duckdb_vector_assign_string_element_len(columns[c], i, text.data(), text.size());
            }
        duckdb_data_chunk_set_size(chunk, count);
        if (duckdb_append_data_chunk(appender, chunk) != DuckDBSuccess)
            failure = "Appender row failed: " + std::string(duckdb_appender_error(appender));
        duckdb_data_chunk_reset(chunk);
    }
    duckdb_destroy_data_chunk(&chunk);
    if (failure.empty() && duckdb_appender_flush(appender) != DuckDBSuccess)
        failure = "Appender flush failed: " + std::string(duckdb_appender_error(appender));
    duckdb_appender_destroy(&appender);
    if (!failure.empty()) return Err(failure);
    return platform::Ok();
}

// `_src` with one VARCHAR column per header, holding `row_count` rows of
// `cell(r, c)`, on `con` alone.
template <class Cell>
platform::Result<void> create_source(duckdb_connection con, const std::vector<std::string>& headers, size_t row_count,
                                     const Cell& cell, std::vector<std::string>* statements) {
    std::vector<std::string> defs;
    for (const std::string& name : headers) defs.push_back(quote_identifier(name) + " VARCHAR");
    const std::string create = "CREATE TEMP TABLE _src (" + joined(defs, ", ") + ")";
    if (statements) statements->push_back(create);
    duckdb_result raw{};
    const bool created = duckdb_query(con, create.c_str(), &raw) == DuckDBSuccess;
    platform::duck::QueryResult result(raw);
    if (!created) {
        const char* e = duckdb_result_error(result.raw());
        return Err("CREATE TABLE failed: " + std::string(e ? e : "unknown error"));
    }
    return load_rows(con, headers.size(), row_count, cell);
}

// Column names with a control character are refused before any SQL is
// written with them.
platform::Result<void> check_headers(const std::vector<std::string>& headers) {
    for (const std::string& name : headers)
        if (has_control_character(name))
            return Err("Pivot: column name contains a control character (rejected for safety)");
    return platform::Ok();
}

void register_key(std::vector<datatable::PivotKey>& keys, std::set<datatable::PivotKey>& seen,
                  const datatable::PivotKey& key) {
    if (seen.insert(key).second) keys.push_back(key);
}

// A value column's count of texts that are not numbers, kept by its
// statement with what it counted over: the column and the filters'
// conditions, so that rows written over in place can move it on.
struct KeptCount {
    uint64_t bad = 0;
    std::string column;                   // quoted
    std::vector<std::string> conditions;  // the filters', none for every row
};
using KeptCounts = std::map<std::string, KeptCount>;

// The grouping query and the non-numeric counts over a filtered source
// (defined below), each statement added to `statements` when given.
// `counted`, when given, holds the non-numeric counts of earlier calls over
// the same rows by their statement, and takes this call's, made over the
// source's `conditions`. The counts not kept are made by a statement of
// their own each, after the grouping, or, where the source's columns are
// all texts (so that counting cannot fail where grouping does not), by the
// grouping statement itself over its grand total.
enum class Counting { Apart, InGrouping };

platform::Result<PivotState> grouped(duckdb_connection con, const std::string& source, const PivotConfig& config,
                                     const std::vector<std::string>& headers, std::vector<std::string>* statements,
                                     KeptCounts* counted = nullptr, const std::vector<std::string>& conditions = {},
                                     Counting counting = Counting::Apart);

platform::Result<PivotState> grouped_over(duckdb_connection con, const std::string& relation, const PivotConfig& config,
                                          const std::vector<std::string>& headers, KeptCounts* counted,
                                          Counting counting);

// The active filters' conditions: an empty include list lets no row pass.
std::vector<std::string> filter_conditions(const PivotConfig& config) {
    std::vector<std::string> conditions;
    for (const datatable::PivotFieldFilter& f : config.filters) {
        if (!f.active) continue;
        if (f.include.empty()) {
            conditions.push_back("1=0");
            continue;
        }
        std::vector<std::string> values;
        for (const std::string& v : f.include) values.push_back(quote_literal(v));
        conditions.push_back(quote_identifier(f.field) + " IN (" + joined(values, ", ") + ")");
    }
    return conditions;
}

// The rows of `relation` that pass `conditions`, as a subquery: the
// relation may live in a database that is not this call's own, which keeps
// no view of it.
std::string filtered_source(const std::string& relation, const std::vector<std::string>& conditions) {
    if (conditions.empty()) return relation;
    return "(SELECT * FROM " + relation + " WHERE " + joined(conditions, " AND ") + ") _filtered";
}

// Whether a cell of the quoted column holds a text other than blanks and
// no number.
std::string non_numeric_condition(const std::string& column) {
    return column + " IS NOT NULL AND TRIM(" + column + ") <> '' AND " + number_sql(column) + " IS NULL";
}

// The count of `source`'s cells of the quoted column that hold a text
// other than blanks and no number.
std::string non_numeric_count_sql(const std::string& source, const std::string& column) {
    return "SELECT COUNT(*) FROM " + source + " WHERE " + non_numeric_condition(column);
}

// The count a COUNT(*) statement answers; none when it fails.
std::optional<uint64_t> count_of(duckdb_connection con, const std::string& sql) {
    duckdb_result raw{};
    const bool ok = duckdb_query(con, sql.c_str(), &raw) == DuckDBSuccess;
    platform::duck::QueryResult q(raw);
    if (!ok) return std::nullopt;
    if (q.row_count() == 0 || q.is_null(0, 0)) return uint64_t{0};
    return static_cast<uint64_t>(q.int64(0, 0));
}

}  // namespace

namespace {

// A double literal DuckDB reads back as exactly 2^e.
std::string pivot_engine_power_of_two(int e) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17e", std::ldexp(1.0, e));
    return buf;
}

// The sample standard deviation of a column's numbers. DuckDB's STDDEV
// squares the deviations, which overflows for values past about 1E+154 and
// fails the whole query although the answer fits a double. A group whose
// largest magnitude reaches 2^480 is measured over its values times 2^-600
// and scaled back (exact for powers of two, short of underflow in values
// too small to matter beside the largest); every other group reads its
// values as they are, so its answer stays bit for bit the plain STDDEV's.
// Both aggregates run over every group: the plain one is kept from the
// large values so that it cannot overflow where it is not chosen.
std::string pivot_engine_stddev_sql(const std::string& c) {
    const std::string x = number_sql(c);
    const std::string large = pivot_engine_power_of_two(480);
    return "CASE WHEN MAX(ABS(" + x + ")) >= " + large + " THEN STDDEV(" + x + " * " +
           pivot_engine_power_of_two(-600) + ") * " + pivot_engine_power_of_two(600) +
           " ELSE STDDEV(CASE WHEN ABS(" + x + ") < " + large + " THEN " + x + " END) END";
}

// The mean of a column's numbers. DuckDB's AVG adds the values first, so
// two values near the largest double (1E+308 and 1.5E+308) made an infinite
// mean although it fits a double. A group whose largest magnitude reaches
// 2^960 is averaged over its values times 2^-64 and scaled back (exact for
// powers of two, short of underflow in values too small to matter beside
// the largest); every other group's sum stays below the largest double, so
// its mean is the plain AVG's.
std::string pivot_engine_average_sql(const std::string& c) {
    const std::string x = number_sql(c);
    return "CASE WHEN MAX(ABS(" + x + ")) >= " + pivot_engine_power_of_two(960) + " THEN AVG(" + x + " * " +
           pivot_engine_power_of_two(-64) + ") * " + pivot_engine_power_of_two(64) + " ELSE AVG(" + x + ") END";
}

}  // namespace

std::string aggregation_sql(PivotAggregation aggregation, const std::string& c) {
    switch (aggregation) {
        case PivotAggregation::Sum: return "SUM(" + number_sql(c) + ")";
        case PivotAggregation::Count: return "COUNT(" + c + ")";
        case PivotAggregation::CountDistinct: return "COUNT(DISTINCT " + c + ")";
        case PivotAggregation::Average: return pivot_engine_average_sql(c);
        case PivotAggregation::Min: return "MIN(" + number_sql(c) + ")";
        case PivotAggregation::Max: return "MAX(" + number_sql(c) + ")";
        case PivotAggregation::StdDev: return pivot_engine_stddev_sql(c);
    }
    return "COUNT(" + c + ")";
}

bool is_numeric_aggregation(PivotAggregation aggregation) {
    return aggregation != PivotAggregation::Count && aggregation != PivotAggregation::CountDistinct;
}

namespace {

// The source the last one-shot compute grouped, kept loaded: a compute over
// the same headers and rows loads nothing, and one over rows that changed in
// a few places writes only those. Sources past kHeldCells cells are not
// kept (their copy would double what the caller holds for good).
struct pivot_engine_LastSource {
    static constexpr size_t kHeldCells = 8'000'000;
    std::mutex lock;
    std::unique_ptr<PivotSource> source;
};

pivot_engine_LastSource& pivot_engine_last_source() {
    static pivot_engine_LastSource* last = new pivot_engine_LastSource;  // outlives every caller
    return *last;
}

}  // namespace

platform::Result<PivotState> pivot_compute(const PivotConfig& config, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows) {
    if (config.value_fields.empty()) return pivot_compute(config, headers, rows, nullptr);
    pivot_engine_LastSource& last = pivot_engine_last_source();
    // Another thread grouping over the kept source: this call runs on its own.
    std::unique_lock<std::mutex> guard(last.lock, std::try_to_lock);
    if (!guard.owns_lock() || rows.size() * headers.size() > pivot_engine_LastSource::kHeldCells)
        return pivot_compute(config, headers, rows, nullptr);
    if (last.source && last.source->headers() == headers) last.source->replace_rows(rows);
    else last.source = std::make_unique<PivotSource>(headers, rows);
    return last.source->compute(config);
}

platform::Result<PivotState> pivot_compute(const PivotConfig& config, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           std::vector<std::string>* statements) {
    PivotState headers_only;
    headers_only.fields = headers;
    if (config.value_fields.empty()) return headers_only;
    if (auto checked = check_headers(headers); !checked) return Err(checked.message());

    auto con = pivot_engine_connect();
    if (!con) return Err(con.message());
    if (headers.empty() || rows.empty()) return headers_only;

    const auto cell = [&](size_t r, size_t c) { return source_cell(rows[r], c); };
    if (auto r = create_source(con->raw(), headers, rows.size(), cell, statements); !r) return Err(r.message());
    // The active filters as the view every later statement reads.
    std::string source = "_src";
    if (const std::vector<std::string> conditions = filter_conditions(config); !conditions.empty()) {
        const std::string view =
            "CREATE TEMP VIEW _filtered AS SELECT * FROM _src WHERE " + joined(conditions, " AND ");
        if (statements) statements->push_back(view);
        duckdb_result raw{};
        const bool made = duckdb_query(con->raw(), view.c_str(), &raw) == DuckDBSuccess;
        platform::duck::QueryResult result(raw);
        if (!made) {
            const char* e = duckdb_result_error(result.raw());
            return Err("Filter view failed: " + std::string(e ? e : "unknown error"));
        }
        source = "_filtered";
    }
    return grouped(con->raw(), source, config, headers, statements);
}

platform::Result<PivotState> pivot_compute_over(duckdb_connection con, const std::string& relation,
                                                const PivotConfig& config, const std::vector<std::string>& headers) {
    // The relation's columns are all texts, so the counts cannot fail
    // where the grouping does not, and one pass over the rows serves both.
    return grouped_over(con, relation, config, headers, nullptr, Counting::InGrouping);
}

namespace {

platform::Result<PivotState> grouped_over(duckdb_connection con, const std::string& relation, const PivotConfig& config,
                                          const std::vector<std::string>& headers, KeptCounts* counted,
                                          Counting counting) {
    PivotState headers_only;
    headers_only.fields = headers;
    if (config.value_fields.empty() || headers.empty()) return headers_only;
    if (auto checked = check_headers(headers); !checked) return Err(checked.message());

    const std::vector<std::string> conditions = filter_conditions(config);
    auto state = grouped(con, filtered_source(relation, conditions), config, headers, nullptr, counted, conditions,
                         counting);
    if (state || conditions.empty()) return state;
    // The filters are read inside the grouping statement here, not through
    // a view made first: a filter on a field that names no column (its
    // header retyped) still fails as that view would, before the grouping.
    const std::string filtered = "SELECT * FROM " + relation + " WHERE " + joined(conditions, " AND ");
    duckdb_prepared_statement stmt = nullptr;
    if (duckdb_prepare(con, filtered.c_str(), &stmt) != DuckDBSuccess) {
        std::string e = stmt ? duckdb_prepare_error(stmt) : "unknown error";
        duckdb_destroy_prepare(&stmt);
        return Err("Filter view failed: " + e);
    }
    duckdb_destroy_prepare(&stmt);
    return state;
}

}  // namespace

struct PivotSource::Held {
    platform::Result<platform::duck::Connection> con;
    // The non-numeric counts by their statement: they depend on the filters
    // and the column alone, not on the fields that move.
    KeptCounts counted;
};

void PivotSource::Texts::assign(const std::vector<std::vector<std::string>>& rows, size_t columns) {
    width = columns;
    count = rows.size();
    size_t bytes = 0;
    for (const std::vector<std::string>& row : rows)
        for (size_t c = 0; c < width; ++c) bytes += source_cell(row, c).size();
    text.clear();
    text.reserve(bytes);
    ends.clear();
    ends.reserve(count * width);
    for (const std::vector<std::string>& row : rows)
        for (size_t c = 0; c < width; ++c) {
            text += source_cell(row, c);
            ends.push_back(text.size());
        }
}

void PivotSource::Texts::patch(const std::vector<std::vector<std::string>>& rows, const std::vector<size_t>& changed) {
    std::string row_text;
    std::vector<size_t> row_ends(width);
    for (size_t r : changed) {
        const size_t first = r * width;
        const size_t begin = first == 0 ? 0 : ends[first - 1], old_end = ends[first + width - 1];
        row_text.clear();
        for (size_t c = 0; c < width; ++c) {
            row_text += source_cell(rows[r], c);
            row_ends[c] = begin + row_text.size();
        }
        text.replace(begin, old_end - begin, row_text);
        for (size_t c = 0; c < width; ++c) ends[first + c] = row_ends[c];
        // The cells after it move by what it grew or shrank by (unsigned
        // arithmetic wraps, so a shrink adds its complement).
        const size_t shift = begin + row_text.size() - old_end;
        if (shift != 0)
            for (size_t i = first + width; i < ends.size(); ++i) ends[i] += shift;
    }
}

std::string_view PivotSource::Texts::cell(size_t r, size_t c) const {
    const size_t i = r * width + c;
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text.data() + begin, ends[i] - begin);
}

PivotSource::PivotSource(std::vector<std::string> headers, const std::vector<std::vector<std::string>>& rows)
    : headers_(std::move(headers)) {
    texts_.assign(rows, headers_.size());
    empty_ = texts_.count == 0;
}

PivotSource::~PivotSource() = default;

bool PivotSource::loaded() const { return held_ != nullptr; }

platform::Result<PivotState> PivotSource::compute(const PivotConfig& config) {
    // The same steps, in the same order, as pivot_compute.
    PivotState headers_only;
    headers_only.fields = headers_;
    if (config.value_fields.empty()) return headers_only;
    if (auto checked = check_headers(headers_); !checked) return Err(checked.message());
    if (!held_) {
        auto con = pivot_engine_connect();
        if (!con) return Err(con.message());
        const auto cell = [&](size_t r, size_t c) { return texts_.cell(r, c); };
        if (!headers_.empty() && !empty_)
            if (auto r = create_source(con->raw(), headers_, texts_.count, cell, nullptr); !r) return Err(r.message());
        held_ = std::make_unique<Held>(Held{std::move(con), {}});
    }
    if (headers_.empty() || empty_) return headers_only;
    return grouped_over(held_->con->raw(), "_src", config, headers_, &held_->counted, Counting::InGrouping);
}

namespace {

// Writes each of `changed` (row positions) over the same row of `_src`,
// every column from `cell(r, c)`.
template <class Cell>
platform::Result<void> write_rows(duckdb_connection con, const std::vector<std::string>& headers, const Cell& cell,
                                  const std::vector<size_t>& changed) {
    std::vector<std::string> sets;
    for (const std::string& name : headers) sets.push_back(quote_identifier(name) + " = ?");
    const std::string sql = "UPDATE _src SET " + joined(sets, ", ") + " WHERE rowid = ?";
    duckdb_prepared_statement stmt = nullptr;
    if (duckdb_prepare(con, sql.c_str(), &stmt) != DuckDBSuccess) {
        std::string e = stmt ? duckdb_prepare_error(stmt) : "unknown error";
        duckdb_destroy_prepare(&stmt);
        return Err("Prepare failed: " + e);
    }
    std::string failure;
    for (size_t r : changed) {
        for (size_t c = 0; c < headers.size(); ++c) {
            const std::string_view text = cell(r, c);
            if (duckdb_bind_varchar_length(stmt, c + 1, text.data(), text.size()) != DuckDBSuccess)
                failure = "Bind failed";
        }
        if (duckdb_bind_int64(stmt, headers.size() + 1, static_cast<int64_t>(r)) != DuckDBSuccess) failure = "Bind failed";
        if (!failure.empty()) break;
        duckdb_result raw{};
        const bool ran = duckdb_execute_prepared(stmt, &raw) == DuckDBSuccess;
        platform::duck::QueryResult result(raw);
        if (!ran) {
            const char* e = duckdb_result_error(result.raw());
            failure = "Update failed: " + std::string(e ? e : "unknown error");
            break;
        }
    }
    duckdb_destroy_prepare(&stmt);
    if (!failure.empty()) return Err(failure);
    return platform::Ok();
}

}  // namespace

namespace {
constexpr size_t kPatchedInPlace = 32;
}  // namespace

PivotSource::Changes PivotSource::changes_to(const std::vector<std::vector<std::string>>& rows) const {
    const size_t width = headers_.size();
    Changes out;
    out.columns.assign(width, false);
    out.same_count = rows.size() == texts_.count;
    // The held cells in order, each beginning where the one before ended.
    const char* held = texts_.text.data();
    size_t i = 0, begin = 0;
    if (out.same_count)
        for (size_t r = 0; r < rows.size(); ++r) {
            bool differs = false;
            for (size_t c = 0; c < width; ++c, ++i) {
                const size_t end = texts_.ends[i];
                if (source_cell(rows[r], c) != std::string_view(held + begin, end - begin))
                    differs = out.columns[c] = true;
                begin = end;
            }
            if (differs) out.rows.push_back(r);
        }
    return out;
}

std::optional<size_t> PivotSource::replace_rows(const std::vector<std::vector<std::string>>& rows) {
    const Changes changes = changes_to(rows);
    // A few rows are written over the buffer in place; more, and it is
    // made afresh.
    if (!changes.same_count || changes.rows.size() > kPatchedInPlace) texts_.assign(rows, headers_.size());
    else if (!changes.rows.empty()) texts_.patch(rows, changes.rows);
    return write_changes(changes);
}

std::optional<size_t> PivotSource::write_changes(const Changes& changes) {
    const size_t width = headers_.size();
    const std::vector<size_t>& changed = changes.rows;
    const std::vector<bool>& changed_column = changes.columns;
    // A table was made only for rows under headers. Each row written is a
    // statement of its own: past a few dozen (a paste, a fill, a sort),
    // loading them all again is the cheaper way. `empty_` still tells of
    // the rows before.
    constexpr size_t kWrittenInPlace = 32;
    // Rows are found by DuckDB's rowid, which a column of that name (in any
    // case) hides: `WHERE rowid = 1` would then pick the rows whose cell
    // reads 1, and write one row's texts over another's. Such a table is
    // loaded again instead.
    const bool rowid_hidden = std::any_of(headers_.begin(), headers_.end(),
                                          [](const std::string& h) { return platform::ascii_iequals(h, "rowid"); });
    const bool in_place = held_ && changes.same_count && !empty_ && width > 0 && changed.size() <= kWrittenInPlace &&
                          (changed.empty() || !rowid_hidden);
    empty_ = texts_.count == 0;
    if (!held_) return std::nullopt;
    if (!in_place) {
        held_.reset();
        return std::nullopt;
    }
    if (changed.empty()) return size_t{0};
    // A non-numeric count reads its value column and the filtered fields,
    // each written into its statement quoted: a count whose statement names
    // a changed column moves by what the changed rows counted before they
    // are written and after, each counted over those rows alone; one that
    // cannot be counted so is dropped and counted afresh when next asked.
    std::vector<std::string> quoted;
    for (size_t c = 0; c < width; ++c)
        if (changed_column[c]) quoted.push_back(quote_identifier(headers_[c]));
    std::vector<std::string> positions;
    positions.reserve(changed.size());
    for (size_t r : changed) positions.push_back(std::to_string(r));
    const std::string changed_rows = "(SELECT * FROM _src WHERE rowid IN (" + joined(positions, ", ") + ")) _changed";
    struct Moved {
        KeptCounts::iterator at;
        std::optional<uint64_t> before;
    };
    std::vector<Moved> moved;
    const auto counted_in_changed_rows = [&](const KeptCount& k) {
        return count_of(held_->con->raw(), non_numeric_count_sql(filtered_source(changed_rows, k.conditions), k.column));
    };
    for (auto it = held_->counted.begin(); it != held_->counted.end(); ++it) {
        const bool names_changed = std::any_of(quoted.begin(), quoted.end(), [&](const std::string& q) {
            return it->first.find(q) != std::string::npos;
        });
        if (names_changed) moved.push_back({it, counted_in_changed_rows(it->second)});
    }
    const auto cell = [&](size_t r, size_t c) { return texts_.cell(r, c); };
    if (auto written = write_rows(held_->con->raw(), headers_, cell, changed); !written) {
        // A table written only in part holds neither the old rows nor these.
        held_.reset();
        return std::nullopt;
    }
    for (Moved& m : moved) {
        const std::optional<uint64_t> after = m.before ? counted_in_changed_rows(m.at->second) : std::nullopt;
        KeptCount& kept = m.at->second;
        if (after && *m.before <= kept.bad) kept.bad = kept.bad - *m.before + *after;
        else held_->counted.erase(m.at);
    }
    return changed.size();
}

namespace {

platform::Result<PivotState> grouped(duckdb_connection con, const std::string& source, const PivotConfig& config,
                                     const std::vector<std::string>& headers, std::vector<std::string>* statements,
                                     KeptCounts* counted, const std::vector<std::string>& conditions,
                                     Counting counting) {
    const size_t r = config.row_fields.size(), k = config.col_fields.size(), n = r + k;
    std::vector<std::string> dims, rows_q, cols_q;
    for (const std::string& f : config.row_fields) rows_q.push_back(quote_identifier(f));
    for (const std::string& f : config.col_fields) cols_q.push_back(quote_identifier(f));
    dims = rows_q;
    dims.insert(dims.end(), cols_q.begin(), cols_q.end());
    std::vector<std::string> flags, values;
    for (size_t i = 0; i < n; ++i) flags.push_back("GROUPING(" + dims[i] + ") AS _g" + std::to_string(i));
    for (size_t j = 0; j < config.value_fields.size(); ++j) {
        const datatable::PivotValueField& v = config.value_fields[j];
        values.push_back(aggregation_sql(v.aggregation, quote_identifier(v.source_col)) + " AS _v" + std::to_string(j));
    }
    // Counted in the grouping: each numeric field's column whose count is
    // not kept, once, after the values, read off the grand total's row.
    std::vector<std::string> counted_columns;
    std::vector<size_t> count_at(config.value_fields.size(), SIZE_MAX);
    if (counting == Counting::InGrouping)
        for (size_t j = 0; j < config.value_fields.size(); ++j) {
            const datatable::PivotValueField& v = config.value_fields[j];
            if (!is_numeric_aggregation(v.aggregation)) continue;
            const std::string c = quote_identifier(v.source_col);
            if (counted && counted->count(non_numeric_count_sql(source, c))) continue;
            auto at = std::find(counted_columns.begin(), counted_columns.end(), c);
            count_at[j] = size_t(at - counted_columns.begin());
            if (at != counted_columns.end()) continue;
            values.push_back("COUNT(*) FILTER (WHERE " + non_numeric_condition(c) + ") AS _b" +
                             std::to_string(counted_columns.size()));
            counted_columns.push_back(c);
        }
    std::vector<uint64_t> counts_found(counted_columns.size(), 0);
    bool total_only_for_counts = false;  // the grand total is grouped for the counts alone
    std::string sql;
    if (n > 0) {
        std::vector<std::string> sets{group_set(dims)};
        if (config.show_col_totals && r > 0 && k > 0) sets.push_back(group_set(cols_q));
        if (config.show_row_totals && r > 0 && k > 0) sets.push_back(group_set(rows_q));
        if (config.show_row_totals && r > 0 && k == 0) sets.push_back("()");
        if (config.show_row_totals || config.show_col_totals) sets.push_back("()");
        std::vector<std::string> merged;
        for (std::string& s : sets)
            if (merged.empty() || merged.back() != s) merged.push_back(std::move(s));
        if (!counted_columns.empty() && merged.back() != "()") {
            merged.push_back("()");
            total_only_for_counts = true;
        }
        sql = "SELECT " + joined(dims, ", ") + ", " + joined(flags, ", ") + ", " + joined(values, ", ") + " FROM " + source +
              " GROUP BY GROUPING SETS (" + joined(merged, ", ") + ") ORDER BY " + joined(dims, ", ");
    } else {
        sql = "SELECT " + joined(values, ", ") + " FROM " + source;
    }

    if (statements) statements->push_back(sql);
    duckdb_prepared_statement stmt = nullptr;
    if (duckdb_prepare(con, sql.c_str(), &stmt) != DuckDBSuccess) {
        std::string e = stmt ? duckdb_prepare_error(stmt) : "unknown error";
        duckdb_destroy_prepare(&stmt);
        return Err("Prepare failed: " + e + "\nQuery: " + sql);
    }
    duckdb_result raw{};
    const bool ran = duckdb_execute_prepared(stmt, &raw) == DuckDBSuccess;
    duckdb_destroy_prepare(&stmt);
    platform::duck::QueryResult result(raw);
    if (!ran) {
        const char* e = duckdb_result_error(result.raw());
        return Err("Query failed: " + std::string(e ? e : "unknown error"));
    }

    PivotState state;
    std::set<datatable::PivotKey> seen_rows, seen_cols;
    const uint64_t count = result.row_count();
    const uint64_t first_count = 2 * n + config.value_fields.size();
    for (uint64_t row = 0; row < count; ++row) {
        datatable::PivotKey row_key, col_key;
        bool rows_rolled = r > 0, cols_rolled = k > 0, all_rolled = true;
        for (size_t i = 0; i < n; ++i) {
            std::string text = result.text(i, row).value_or(std::string());
            const bool rolled = !result.is_null(n + i, row) && result.int64(n + i, row) != 0;
            all_rolled = all_rolled && rolled;
            if (i < r) {
                row_key.push_back(std::move(text));
                rows_rolled = rows_rolled && rolled;
            } else {
                col_key.push_back(std::move(text));
                cols_rolled = cols_rolled && rolled;
            }
        }
        if (all_rolled) {
            for (size_t i = 0; i < counted_columns.size(); ++i)
                if (!result.is_null(first_count + i, row))
                    counts_found[i] = static_cast<uint64_t>(result.int64(first_count + i, row));
            if (total_only_for_counts) continue;
        }
        datatable::PivotValues vals;
        for (size_t j = 0; j < config.value_fields.size(); ++j) {
            const uint64_t c = 2 * n + j;
            if (result.is_null(c, row)) vals.push_back(std::nullopt);
            else vals.push_back(result.real(c, row));
        }
        if (k > 0) {
            if (rows_rolled && cols_rolled) {
                state.grand_totals = std::move(vals);
            } else if (cols_rolled) {
                register_key(state.row_keys, seen_rows, row_key);
                state.row_totals[row_key] = std::move(vals);
            } else if (rows_rolled) {
                register_key(state.col_keys, seen_cols, col_key);
                state.col_totals[col_key] = std::move(vals);
            } else {
                register_key(state.row_keys, seen_rows, row_key);
                register_key(state.col_keys, seen_cols, col_key);
                state.cell_values[{row_key, col_key}] = std::move(vals);
            }
        } else if (r > 0 && rows_rolled) {
            state.grand_totals = std::move(vals);
        } else {
            register_key(state.row_keys, seen_rows, row_key);
            state.cell_values[{row_key, datatable::PivotKey{}}] = std::move(vals);
        }
    }
    if (k == 0) state.col_keys = {datatable::PivotKey{}};

    for (const datatable::PivotValueField& v : config.value_fields) {
        uint64_t bad = 0;
        const size_t j = state.non_numeric_counts.size();
        if (count_at[j] != SIZE_MAX) {
            bad = counts_found[count_at[j]];
            if (counted)
                (*counted)[non_numeric_count_sql(source, counted_columns[count_at[j]])] =
                    KeptCount{bad, counted_columns[count_at[j]], conditions};
        } else if (is_numeric_aggregation(v.aggregation)) {
            const std::string c = quote_identifier(v.source_col);
            const std::string count_sql = non_numeric_count_sql(source, c);
            if (statements) statements->push_back(count_sql);
            const auto known = counted ? counted->find(count_sql) : KeptCounts::iterator();
            if (counted && known != counted->end()) {
                bad = known->second.bad;
            } else {
                const std::optional<uint64_t> found = count_of(con, count_sql);
                bad = found.value_or(0);
                if (found && counted) (*counted)[count_sql] = KeptCount{bad, c, conditions};
            }
        }
        state.non_numeric_counts.push_back(bad);
    }
    state.fields = headers;
    for (const datatable::PivotValueField& v : config.value_fields) state.value_names.push_back(v.display_name);
    return state;
}

}  // namespace

}  // namespace pivottable
