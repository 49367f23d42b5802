// Local queries over the sheet views.
#include "src/query/local_query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "src/core/sheet_extent.h"
#include "src/query/sql_routing.h"

namespace vantorix {

namespace {

using platform::Err;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The name of an unnamed column: its letters, as the grid shows them.
std::string column_fallback_name(size_t col) { return datatable::column_label(col); }

// A prepared statement, destroyed with its handle.
struct Prepared {
    duckdb_prepared_statement stmt = nullptr;
    ~Prepared() {
        if (stmt) duckdb_destroy_prepare(&stmt);
    }
};

// Prepares and runs `sql` without parameters. `prepare_error` and
// `run_error` begin the two failure texts.
platform::Result<platform::duck::QueryResult> prepare_and_run(duckdb_connection con, const std::string& sql,
                                                              std::string_view prepare_error,
                                                              std::string_view run_error) {
    Prepared p;
    if (duckdb_prepare(con, sql.c_str(), &p.stmt) != DuckDBSuccess) {
        const char* e = p.stmt ? duckdb_prepare_error(p.stmt) : nullptr;
        return Err(std::string(prepare_error) + (e ? e : "unknown error"));
    }
    if (duckdb_nparams(p.stmt) > 0)
        return Err(std::string(run_error) + "the statement has parameter placeholders, and none are bound");
    duckdb_result raw;
    if (duckdb_execute_prepared(p.stmt, &raw) != DuckDBSuccess) {
        const char* e = duckdb_result_error(&raw);
        std::string message = std::string(run_error) + (e ? e : "unknown error");
        duckdb_destroy_result(&raw);
        return Err(std::move(message));
    }
    return platform::duck::QueryResult(raw);
}

std::string varchar_cast(duckdb_result* r, uint64_t col, uint64_t row) {
    char* s = duckdb_value_varchar(r, col, row);
    if (!s) return {};
    std::string out(s);
    duckdb_free(s);
    return out;
}

}  // namespace

std::optional<std::string> select_with_texts(duckdb_connection con, const std::string& text, uint64_t columns) {
    return platform::duck::select_with_texts(con, text, columns);
}

std::vector<std::string> sql_column_names(std::vector<std::string> given) {
    // Column names as SQL needs them: present and distinct.
    std::vector<std::string> names;
    names.reserve(given.size());
    for (size_t c = 0; c < given.size(); ++c) {
        std::string name = trim(given[c]).empty() ? column_fallback_name(c) : std::move(given[c]);
        std::string unique = name;
        for (int n = 2; std::find_if(names.begin(), names.end(), [&](const std::string& x) { return lower(x) == lower(unique); }) != names.end(); ++n)
            unique = name + "_" + std::to_string(n);
        names.push_back(std::move(unique));
    }
    return names;
}

std::vector<std::string> sheet_sql_columns(const datatable::DataTable& t) {
    const auto& dataset = t.data.dataset;
    if (!dataset && t.data.first_row_names) {
        // Reopened from its project: the first row's texts, over the
        // columns that hold anything.
        uint64_t rows = 0, cols = 0;
        widen_to_typed_cells(t, rows, cols);
        std::vector<std::string> names;
        names.reserve(cols);
        for (uint64_t c = 0; c < cols; ++c) names.push_back(t.stored_value_text(0, c));
        return sql_column_names(std::move(names));
    }
    if (!dataset) return {};
    if (dataset->lazy_source) return sql_column_names(dataset->lazy_source->header_names());
    // A data set's `column_names` are the grid's headings, which for a
    // loaded file are its letters, not the file's names: the header row
    // holds those.
    std::vector<std::string> names;
    names.reserve(dataset->column_names.size());
    for (uint64_t c = 0; c < dataset->column_names.size(); ++c) names.push_back(t.stored_value_text(0, c));
    return sql_column_names(std::move(names));
}

std::vector<std::string> sheet_view_names(const std::vector<SheetSource>& sources) {
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        size_t first = i;
        // DuckDB's names ignore case: "Sales" and "sales" are one name.
        for (size_t j = 0; j < i; ++j)
            if (lower(sources[j].tab_name) == lower(sources[i].tab_name)) {
                first = j;
                break;
            }
        names.push_back(first == i ? sources[i].tab_name
                                   : sources[i].tab_name + "__" + std::to_string(sources[i].tab_id));
    }
    return names;
}

std::string view_source_query(const std::filesystem::path& path) {
    const std::string literal = platform::duck::quote_literal(datatable::path_to_utf8(path));
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : lower(name.substr(dot + 1));
    if (ext == "json" || ext == "jsonl" || ext == "ndjson")
        return "SELECT * FROM read_json_auto(" + literal + datatable::json_format_option(path, ext != "json") + ")";
    if (ext == "parquet") return "SELECT * FROM read_parquet(" + literal + ")";
    // No comment mark: a line beginning with "#" is data, as the sheet shows it.
    return "SELECT * FROM read_csv_auto(" + literal + ", strict_mode=false, comment='')";
}

namespace {

// The cells into a fresh table of texts, then each column narrowed to
// BIGINT, DOUBLE, DATE or TIMESTAMP when every value it holds reads as one
// (dates and times of day only as ISO writes them: "2024-03-01",
// "2024-03-01 09:30:00"), so that a file loaded whole is typed as the same
// file is as a Data View.
platform::Result<void> load_sheet_cells(QueryConnection& conn, const std::string& table, const SheetCells& cells) {
    using platform::duck::quote_identifier;
    duckdb_connection con = conn.connection.raw();
    std::vector<std::string> names = sql_column_names(cells.columns);
    if (names.empty()) names.push_back(column_fallback_name(0));
    // The texts land in a table of their own first, dropped once the typed
    // table is made from them.
    const std::string staging = "__vantorix_cell_texts";
    std::string columns;
    for (const std::string& n : names) columns += (columns.empty() ? "" : ", ") + quote_identifier(n) + " VARCHAR";
    if (auto done = conn.connection.execute("CREATE OR REPLACE TABLE " + quote_identifier(staging) + " (" + columns + ")"); !done)
        return Err(done.message());
    duckdb_appender appender = nullptr;
    if (duckdb_appender_create(con, nullptr, staging.c_str(), &appender) != DuckDBSuccess) {
        std::string message = appender ? duckdb_appender_error(appender) : "appender";
        duckdb_appender_destroy(&appender);
        return Err(message);
    }
    for (const std::vector<std::string>& row : cells.rows) {
        for (size_t c = 0; c < names.size(); ++c) {
            if (c < row.size() && !row[c].empty()) duckdb_append_varchar_length(appender, row[c].data(), row[c].size());
            else duckdb_append_null(appender);
        }
        duckdb_appender_end_row(appender);
    }
    const bool flushed = duckdb_appender_close(appender) == DuckDBSuccess;
    std::string append_error = flushed ? std::string() : std::string(duckdb_appender_error(appender));
    duckdb_appender_destroy(&appender);
    if (!flushed) return Err(append_error);

    // One pass over the texts tells each column's type.
    std::string probe;
    for (const std::string& n : names) {
        const std::string q = quote_identifier(n);
        // Whole numbers only as written without a fraction: DuckDB's cast
        // would round "3.5" to a BIGINT.
        probe += (probe.empty() ? "" : ", ") + std::string("bool_and(") + q + " IS NULL OR (regexp_full_match(" + q +
                 ", '[-+]?[0-9]+') AND TRY_CAST(" + q + " AS BIGINT) IS NOT NULL)), bool_and(" + q +
                 " IS NULL OR TRY_CAST(" + q + " AS DOUBLE) IS NOT NULL), bool_and(" + q +
                 " IS NULL OR (regexp_full_match(" + q + ", '[0-9]{4}-[0-9]{2}-[0-9]{2}') AND TRY_CAST(" + q +
                 " AS DATE) IS NOT NULL)), bool_and(" + q + " IS NULL OR (regexp_full_match(" + q +
                 ", '[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}(:[0-9]{2}([.][0-9]+)?)?') AND TRY_CAST(" + q +
                 " AS TIMESTAMP) IS NOT NULL))";
    }
    auto kinds = prepare_and_run(con, "SELECT " + probe + " FROM " + quote_identifier(staging), "", "");
    if (!kinds) return Err(kinds.message());
    std::string select;
    for (size_t c = 0; c < names.size(); ++c) {
        const std::string q = quote_identifier(names[c]);
        const bool text = c < cells.text_columns.size() && cells.text_columns[c];
        const auto holds = [&](uint64_t probe_index) {
            return !text && kinds->text(4 * c + probe_index, 0).value_or("") == "true";
        };
        const std::string item = holds(0)   ? "CAST(" + q + " AS BIGINT)"
                                 : holds(1) ? "CAST(" + q + " AS DOUBLE)"
                                 : holds(2) ? "CAST(" + q + " AS DATE)"
                                 : holds(3) ? "CAST(" + q + " AS TIMESTAMP)"
                                            : q;
        select += (select.empty() ? "" : ", ") + item + " AS " + q;
    }
    auto made = conn.connection.execute("CREATE OR REPLACE TABLE " + quote_identifier(table) + " AS SELECT " + select +
                                        " FROM " + quote_identifier(staging));
    (void)conn.connection.execute("DROP TABLE IF EXISTS " + quote_identifier(staging));
    if (!made) return Err(made.message());
    return {};
}

}  // namespace

void drop_sheet_view(QueryConnection& conn, SheetViews& views, uint64_t tab_id) {
    auto it = views.find(tab_id);
    if (it == views.end()) return;
    const std::string name = it->second.view_name;
    views.erase(it);
    if (name.find('\0') != std::string::npos) return;
    // A view that fails to drop is harmless: a later registration replaces it.
    (void)conn.connection.execute("DROP VIEW IF EXISTS " + platform::duck::quote_identifier(name));
    (void)conn.connection.execute("DROP TABLE IF EXISTS " + platform::duck::quote_identifier(name));
}

platform::Result<void> sync_sheet_views(QueryConnection& conn, const std::vector<SheetSource>& sources,
                                        SheetViews& views, std::vector<std::string>* failed) {
    const std::vector<std::string> names = sheet_view_names(sources);
    std::lock_guard<std::mutex> lock(conn.mutex);

    std::vector<uint64_t> stale;
    for (const auto& [tab_id, view] : views) {
        bool current = false;
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].tab_id == tab_id)
                current = names[i] == view.view_name && sources[i].path == view.path &&
                          sources[i].revision == view.revision && sources[i].reader == view.reader;
        if (!current) stale.push_back(tab_id);
    }
    for (uint64_t id : stale) drop_sheet_view(conn, views, id);

    std::optional<std::string> first_failure;
    const auto fail = [&](size_t i, const std::string& why) {
        if (!first_failure) first_failure = "Failed to register view '" + names[i] + "': " + why;
        if (failed) failed->push_back(names[i]);
    };
    for (size_t i = 0; i < sources.size(); ++i) {
        const RegisteredView wanted{names[i], sources[i].path, sources[i].revision, sources[i].reader};
        if (auto it = views.find(sources[i].tab_id); it != views.end() && it->second == wanted) continue;
        const std::string path_text = datatable::path_to_utf8(sources[i].path);
        if (names[i].find('\0') != std::string::npos || path_text.find('\0') != std::string::npos) {
            fail(i, "the name or path holds a NUL byte");
            continue;
        }
        if (sources[i].path.empty()) {
            // An in-memory sheet: a table of its cells as they are now,
            // under the tab's own name (no other name for the database to
            // offer in its suggestions).
            if (!sources[i].cells) continue;
            if (auto loaded = load_sheet_cells(conn, names[i], *sources[i].cells); !loaded) {
                fail(i, loaded.message());
                continue;
            }
            views[sources[i].tab_id] = wanted;
            continue;
        }
        const std::string sql =
            "CREATE OR REPLACE VIEW " + platform::duck::quote_identifier(names[i]) + " AS " +
            (sources[i].reader.empty() ? view_source_query(sources[i].path) : "SELECT * FROM " + sources[i].reader);
        if (auto done = conn.connection.execute(sql); !done) {
            // The connection's message starts with its own operation name;
            // the user's card names the view instead.
            std::string message = done.message();
            constexpr std::string_view kPrefix = "duckdb query: ";
            if (message.rfind(kPrefix, 0) == 0) message = message.substr(kPrefix.size());
            fail(i, message);
            continue;
        }
        views[sources[i].tab_id] = wanted;
    }
    if (first_failure) return Err(*first_failure);
    return {};
}

std::string statement_text(std::string_view sql) {
    std::string_view s = trim(sql);
    while (!s.empty() && s.back() == ';') s.remove_suffix(1);
    return std::string(trim(s));
}

namespace {

bool name_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text before the comments and blanks that end it. Quoted texts and
// names are skipped whole (a doubled quote closes and opens again), and so
// are escape strings (E'it\'s', a backslash taking the character after it)
// and dollar-quoted texts ($$a; -- b$$, $tag$...$tag$), whose quotes and
// comment marks are text.
std::string_view before_trailing_comments(std::string_view s) {
    size_t end = 0;  // one past the last character outside a comment and not blank
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool starts_word = i == 0 || !name_char(s[i - 1]);
        if ((c == 'E' || c == 'e') && starts_word && i + 1 < s.size() && s[i + 1] == '\'') {
            size_t j = i + 2;
            for (; j < s.size(); ++j) {
                if (s[j] == '\\') ++j;
                else if (s[j] == '\'' && j + 1 < s.size() && s[j + 1] == '\'') ++j;
                else if (s[j] == '\'') break;
            }
            if (j >= s.size()) return s;
            i = j;
            end = j + 1;
        } else if (c == '$' && starts_word) {
            // "$tag$" or "$$" opens a text closed by the same mark; "$1" or
            // "$name" without a closing "$" is a parameter or a name.
            size_t j = i + 1;
            while (j < s.size() && (s[j] == '_' || (s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z') ||
                                    (j > i + 1 && s[j] >= '0' && s[j] <= '9')))
                ++j;
            if (j < s.size() && s[j] == '$') {
                const std::string_view tag = s.substr(i, j - i + 1);
                const size_t close = s.find(tag, j + 1);
                if (close == std::string_view::npos) return s;
                i = close + tag.size() - 1;
            } else {
                i = j - 1;
            }
            end = i + 1;
        } else if (c == '\'' || c == '"') {
            const size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos) return s;
            i = close;
            end = close + 1;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            const size_t line = s.find('\n', i);
            if (line == std::string_view::npos) break;
            i = line;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t close = s.find("*/", i + 2);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (!is_blank(c)) {
            end = i + 1;
        }
    }
    return s.substr(0, end);
}

}  // namespace

platform::Result<QueryResult> run_statement(QueryConnection& conn, std::string_view sql) {
    std::lock_guard<std::mutex> lock(conn.mutex);
    return run_statement_on(conn.connection.raw(), sql);
}

platform::Result<QueryResult> run_statement_on(duckdb_connection con, std::string_view sql) {
    std::string text = statement_text(sql);
    // "SELECT 1; -- why" is one statement: the comments after its closing
    // semicolon would leave that semicolon inside the probe's parentheses.
    if (const std::string_view kept = before_trailing_comments(text); kept.size() < text.size() && kept.ends_with(';'))
        text = statement_text(kept);
    if (text.find('\0') != std::string::npos) return Err("Query prepare failed: the query holds a NUL byte");

    // The statement is prepared on its own first: a fault in it is reported
    // against the user's text, not against the probe that wraps it.
    {
        Prepared own;
        if (duckdb_prepare(con, text.c_str(), &own.stmt) != DuckDBSuccess) {
            const char* e = own.stmt ? duckdb_prepare_error(own.stmt) : nullptr;
            return Err(std::string("Query prepare failed: ") + (e ? e : "unknown error"));
        }
    }
    // The closing parenthesis goes on a line of its own so that a trailing
    // "-- comment" cannot swallow it.
    auto probe = prepare_and_run(con, "DESCRIBE (" + text + "\n)", "DESCRIBE failed: ", "DESCRIBE execution failed: ");
    if (!probe) return Err(probe.message());
    QueryResult out;
    for (uint64_t r = 0, n = probe->row_count(); r < n; ++r)
        if (auto name = probe->text(0, r)) out.columns.push_back(std::move(*name));

    // Columns the row reader has no text for are cast to VARCHAR by DuckDB
    // in the same run, by position (a result may repeat a name): a second
    // run would give another order for a GROUP BY, other values for
    // random() or uuid(), and its texts would land beside the wrong rows.
    std::string run_text = text;
    if (const std::optional<std::string> wrapped = select_with_texts(con, text, out.columns.size())) run_text = *wrapped;
    auto result = prepare_and_run(con, run_text, "Query prepare failed: ", "Query execution failed: ");
    if (!result) return Err(result.message());
    const uint64_t columns = out.columns.size();
    const uint64_t rows = result->row_count();
    out.rows.reserve(rows);
    for (uint64_t r = 0; r < rows; ++r) out.rows.push_back(collect_query_row(result->raw(), r, columns));
    return out;
}

namespace {

// After a failed statement: a database that DuckDB invalidated (its fatal
// error over a malformed byte deep in a CSV a view reads is one) answers
// nothing ever again, so it is replaced by a fresh one, whose sheet views
// the next query registers anew. Tables the user made in it are gone with it.
void reopen_if_invalidated(QueryConnection& conn, SheetViews& views) {
    std::lock_guard<std::mutex> lock(conn.mutex);
    if (conn.connection.execute("SELECT 1")) return;
    auto database = platform::duck::Database::open();
    if (!database) return;
    auto connection = platform::duck::Connection::open(*database);
    if (!connection) return;
    conn.connection = std::move(*connection);
    conn.database = std::move(*database);
    views.clear();
}

}  // namespace

platform::Result<QueryResult> run_local_query(QueryConnection& conn, const std::vector<SheetSource>& sources,
                                              SheetViews& views, std::string_view sql) {
    std::vector<std::string> failed;
    const platform::Result<void> synced = sync_sheet_views(conn, sources, views, &failed);
    platform::Result<QueryResult> result = run_statement(conn, sql);
    if (!result) {
        reopen_if_invalidated(conn, views);
        // A statement over a view that could not be made fails for that
        // reason, which says more than "table not found".
        if (!synced)
            for (const NamedTable& table : referenced_tables(sql))
                if (std::any_of(failed.begin(), failed.end(),
                                [&](const std::string& name) { return lower(name) == lower(table.name); }))
                    return Err(synced.message());
    }
    return result;
}

std::vector<std::string> collect_query_row(duckdb_result* r, uint64_t row, uint64_t columns) {
    std::vector<std::string> out;
    out.reserve(columns);
    const uint64_t have = duckdb_column_count(r);
    for (uint64_t c = 0; c < columns; ++c) {
        if (c >= have || duckdb_value_is_null(r, c, row)) {
            out.emplace_back();
            continue;
        }
        switch (duckdb_column_type(r, c)) {
            case DUCKDB_TYPE_BOOLEAN: out.emplace_back(duckdb_value_boolean(r, c, row) ? "true" : "false"); break;
            case DUCKDB_TYPE_TINYINT:
            case DUCKDB_TYPE_SMALLINT:
            case DUCKDB_TYPE_INTEGER:
            case DUCKDB_TYPE_BIGINT:
            case DUCKDB_TYPE_UTINYINT:
            case DUCKDB_TYPE_USMALLINT:
            case DUCKDB_TYPE_UINTEGER: out.push_back(std::to_string(duckdb_value_int64(r, c, row))); break;
            case DUCKDB_TYPE_UBIGINT: out.push_back(std::to_string(duckdb_value_uint64(r, c, row))); break;
            case DUCKDB_TYPE_FLOAT: out.push_back(shortest_decimal(duckdb_value_float(r, c, row))); break;
            case DUCKDB_TYPE_DOUBLE: out.push_back(shortest_decimal(duckdb_value_double(r, c, row))); break;
            case DUCKDB_TYPE_BLOB: out.emplace_back(); break;
            // VARCHAR as it stands; DECIMAL, HUGEINT, dates, times,
            // timestamps and intervals exactly as DuckDB writes them. The
            // other types have no text here (run_statement casts them).
            default: out.push_back(varchar_cast(r, c, row)); break;
        }
    }
    return out;
}

namespace {

template <class Float>
std::string shortest_fixed(Float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[1100];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}

}  // namespace

std::string shortest_decimal(double v) { return shortest_fixed(v); }

std::string shortest_decimal(float v) { return shortest_fixed(v); }

}  // namespace vantorix
