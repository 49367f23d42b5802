/*
 * Copies sheets into a DuckDB database opened for the one call, queries them there and shapes the
 * rows into a reply. run_sheet_sql drives the work: it fills a table per sheet through
 * load_sheet_table, shuts off external access, and only then sends the caller's query through
 * prepare_and_run, first wrapped in DESCRIBE for the column names, then for the rows. The order
 * matters, since the names and their count are needed before the rows are collected. Failures come
 * back as Result messages, with DuckDB's error text copied out before the handle that owns it is
 * destroyed. format_sql_tool_result needs no database: it works on the finished rows alone.
 */
#include "src/assistant/sheet_sql.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include <duckdb.h>

#include "datatable/dataset/duck_exec.h"
#include "platform/core/ascii.h"
#include "platform/duckdb/duck.h"
#include "platform/json/writer.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {
// Building a std::string from a null pointer is undefined behaviour, so a missing error text gets
// a fixed wording.
std::string duck_text(const char* e) { return e ? e : "unknown error"; }
}  // namespace

// Works left to right with a set of lowercased names already given out, while the returned names
// keep their own case. Generated names enter the set too, so a later column can collide with one:
// "id", "ID", "id_1" become "id", "ID_1", "id_1_1".
std::vector<std::string> table_column_names(std::vector<std::string> columns) {
    std::unordered_set<std::string> taken;
    for (std::string& name : columns) {
        if (!taken.contains(platform::ascii_lowercase(name))) {
            taken.insert(platform::ascii_lowercase(name));
            continue;
        }
        // Ends at the first free suffix, because insert reports success only for a name not yet in
        // the set.
        for (uint64_t k = 1;; ++k) {
            std::string candidate = name + "_" + std::to_string(k);
            if (taken.insert(platform::ascii_lowercase(candidate)).second) {
                name = std::move(candidate);
                break;
            }
        }
    }
    return columns;
}

platform::Result<platform::duck::QueryResult> prepare_and_run(duckdb_connection con, const std::string& sql,
                                                              std::string_view prepare_error, std::string_view run_error) {
    duckdb_prepared_statement stmt = nullptr;
    // A failed prepare can still leave a statement that holds the error text, so the message is
    // built first and the statement destroyed after it, on this path as well.
    if (duckdb_prepare(con, sql.c_str(), &stmt) != DuckDBSuccess) {
        std::string message = std::string(prepare_error) + duck_text(stmt ? duckdb_prepare_error(stmt) : nullptr);
        duckdb_destroy_prepare(&stmt);
        return platform::Err(std::move(message));
    }
    duckdb_result raw;
    const bool ran = duckdb_execute_prepared(stmt, &raw) == DuckDBSuccess;
    // The result does not depend on the statement, which can therefore go before success is
    // checked, leaving one release for both outcomes.
    duckdb_destroy_prepare(&stmt);
    if (!ran) {
        std::string message = std::string(run_error) + duck_text(duckdb_result_error(&raw));
        // DuckDB requires a result to be destroyed even when execution failed. On success raw is
        // not destroyed here but handed to the returned QueryResult.
        duckdb_destroy_result(&raw);
        return platform::Err(std::move(message));
    }
    return platform::duck::QueryResult(raw);
}

namespace {

using platform::Err;
namespace duck = platform::duck;

// One sheet into the table of its tab's name: every column VARCHAR, every
// row as the sheet reads (a loaded sheet's header row aside), short rows and
// empty cells as ''.
platform::Result<void> load_sheet_table(duck::Connection& con, const std::string& asked, const Tab& tab) {
    if (!tab.sheet())
        return Err("Sheet '" + asked + "' is not a Table sheet \u2014 DataView and Pivot SQL is not yet wired");
    const DataTable& t = tab.sheet()->read();
    // A loaded sheet without typed texts is appended straight from its data
    // set's rows; any other is read as texts first (a Data View from its
    // relation), with the columns typed right of its own.
    const datatable::Dataset* ds = t.data.dataset.get();
    // The direct path reads ds->rows by index, so it is taken only for a data set that is not lazy
    // and has no typed cell texts over it.
    const bool direct = ds && !ds->lazy_source && t.content.cell_texts->empty();
    std::vector<std::string> names = tool_column_names(t);
    TextRows read;
    if (!direct) {
        auto rows = tool_sheet_rows(t);
        if (!rows) return Err("Sheet '" + tab.name + "': its Data View data cannot be read for SQL: " + rows.message());
        read = std::move(*rows);
        // Must run before the names are made unique below, so that typed columns take part in the
        // same duplicate check.
        add_typed_columns(t, names, read);
    }
    const std::vector<std::string> columns = table_column_names(std::move(names));
    if (columns.empty()) return Err("Sheet '" + tab.name + "' has no columns to query");
    const uint64_t total = direct ? sheet_row_total(t) : read.size();
    // Maps a sheet row to its text row. With first_window_row 100 and 50 rows held, row 120 is
    // index 20, while rows 99 and 150 give null and are loaded as all empty cells. The first
    // comparison also keeps the unsigned subtraction from wrapping.
    auto row_at = [&](uint64_t r) -> const std::vector<std::string>* {
        if (!direct) return &read[r];
        if (r < ds->first_window_row || r - ds->first_window_row >= ds->rows.size()) return nullptr;
        return &ds->rows[r - ds->first_window_row];
    };

    const std::string table = duck::quote_identifier(tab.name);
    std::string definitions;
    for (const std::string& c : columns) definitions += (definitions.empty() ? "" : ", ") + duck::quote_identifier(c) + " VARCHAR";
    // The drop lets a sheet be loaded again when the caller names the same tab twice; without it
    // the second CREATE TABLE would fail.
    if (auto made = datatable::duck_exec::run_batch(
            con.raw(), "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (" + definitions + ")");
        !made)
        return Err("CREATE TABLE for '" + tab.name + "' failed: " + made.message());

    duckdb_appender appender = nullptr;
    // The appender takes the plain table name, not SQL, so the tab's name is passed here without
    // the quoting used in the statements above.
    if (duckdb_appender_create(con.raw(), nullptr, tab.name.c_str(), &appender) != DuckDBSuccess) {
        std::string message = "Appender for '" + tab.name + "' failed: " + duck_text(duckdb_appender_error(appender));
        duckdb_appender_destroy(&appender);
        return Err(std::move(message));
    }
    // Once the appender exists, error returns go through here so that it is released. The texts
    // passed in end with an opening quote, which the tab name and "': " complete.
    auto fail = [&](std::string_view what) {
        std::string message = std::string(what) + tab.name + "': " + duck_text(duckdb_appender_error(appender));
        duckdb_appender_destroy(&appender);
        return Err(std::move(message));
    };
    static const std::string kEmpty;
    // A sheet loaded from data shows the data set's column names in its
    // first row: they name the table's columns and are no row of it, so that
    // counts and casts see the data rows alone (as a Data View's relation).
    for (uint64_t r = ds ? 1 : 0; r < total; ++r) {
        const std::vector<std::string>* row = row_at(r);
        for (size_t c = 0; c < columns.size(); ++c) {
            // Cells beyond the table's columns are left out. Both branches are lvalues of the same
            // type, so the reference binds without copying the text.
            const std::string& text = row && c < row->size() ? (*row)[c] : kEmpty;
            if (duckdb_append_varchar_length(appender, text.data(), text.size()) != DuckDBSuccess)
                return fail("Appender row failed for '");
        }
        if (duckdb_appender_end_row(appender) != DuckDBSuccess) return fail("Appender row failed for '");
    }
    // Appended rows are buffered, so an error may first show here. Flushing before the destroy
    // keeps the appender alive for fail to read its message.
    if (duckdb_appender_flush(appender) != DuckDBSuccess) return fail("Appender flush failed for '");
    duckdb_appender_destroy(&appender);
    return {};
}

}  // namespace

platform::Result<QueryResult> run_sheet_sql(const VantorApp& app, ui::App&, std::vector<std::string> names,
                                            std::string_view sql) {
    auto db = duck::Database::open();
    if (!db) return Err("DuckDB init failed: " + db.message());
    auto con = duck::Connection::open(*db);
    if (!con) return Err("DuckDB init failed: " + con.message());

    std::erase_if(names, [](const std::string& n) { return n.empty(); });
    if (names.empty())
        if (const Tab* active = app.workspace.active_tab()) names.push_back(active->name);
    // DuckDB reads table names without regard to case: two tabs whose names
    // differ in case alone would be one table, the second copied over the
    // first, and the query would read it twice.
    std::map<std::string, const Tab*> tables;
    for (const std::string& name : names) {
        const Tab* tab = tool_tab_named(app.workspace, name);
        if (!tab) return Err("Sheet '" + name + "' not found");
        // A tab named twice finds its own pointer in the map and passes; only a different tab
        // under the same lowercased name is refused.
        auto [at, fresh] = tables.emplace(platform::ascii_lowercase(tab->name), tab);
        if (!fresh && at->second != tab)
            return Err("Sheets '" + at->second->name + "' and '" + tab->name +
                       "' differ in letter case alone, and SQL cannot tell their tables apart");
        if (auto loaded = load_sheet_table(*con, name, *tab); !loaded) return Err(loaded.message());
    }
    // From here on the database reads no file or URL (DuckDB's readers could
    // open any), and no statement can switch that back.
    if (auto closed = con->execute("SET enable_external_access = false"); !closed)
        return Err("DuckDB init failed: " + closed.message());
    // Has to follow the setting above, because a locked configuration refuses further SET
    // statements.
    if (auto locked = con->execute("SET lock_configuration = true"); !locked)
        return Err("DuckDB init failed: " + locked.message());

    const std::string text(sql);
    // The query reaches DuckDB as a C string, which would end at the first NUL and silently drop
    // the rest.
    if (datatable::duck_exec::has_nul(text)) return Err("DESCRIBE prepare failed: the query holds a NUL byte");
    // The closing parenthesis on a line of its own: a trailing "-- comment"
    // cannot swallow it.
    auto probe = prepare_and_run(con->raw(), "DESCRIBE (" + text + "\n)", "DESCRIBE prepare failed: ",
                                 "DESCRIBE execution failed: ");
    if (!probe) return Err(probe.message());
    QueryResult out;
    // DESCRIBE gives one row per column of the query, with the name in its first field: "SELECT 1
    // AS a, 2 AS b" yields two rows and the names a and b.
    for (uint64_t r = 0, n = probe->row_count(); r < n; ++r)
        if (auto name = probe->text(0, r)) out.columns.push_back(std::move(*name));

    // A UUID, a BLOB or a list is written by DuckDB in the same run.
    const std::string run_text = select_with_texts(con->raw(), text, out.columns.size()).value_or(text);
    auto result = prepare_and_run(con->raw(), run_text, "Query prepare failed: ", "Query execution failed: ");
    if (!result) return Err(result.message());
    const uint64_t columns = out.columns.size();
    const uint64_t rows = result->row_count();
    out.rows.reserve(rows);
    for (uint64_t r = 0; r < rows; ++r) out.rows.push_back(collect_query_row(result->raw(), r, columns));
    return out;
}

json::Value format_sql_tool_result(QueryResult result, const std::vector<std::string>& sheets, std::string_view sql,
                                   uint64_t limit, mcp::OutputFormat format) {
    const uint64_t effective = limit == 0 ? 1 : std::min(limit, kSqlReplyRowCap);
    // Counted before the cut, so the reply reports the full size. With limit 0 and three rows,
    // effective is 1, truncated is true, kept is 1 and row_count stays 3.
    const uint64_t row_count = result.rows.size();
    const bool truncated = effective < row_count;
    // Resizing only when truncated matters: with fewer rows than the limit, resize would pad the
    // result with empty rows.
    if (truncated) result.rows.resize(effective);
    const uint64_t kept = result.rows.size();

    std::string body;
    switch (format) {
        case mcp::OutputFormat::Json: {
            json::Writer w(body);
            w.begin_object();
            w.key("columns");
            w.begin_array();
            for (const std::string& c : result.columns) w.string(c);
            w.end_array();
            w.key("rows");
            w.begin_array();
            for (const auto& row : result.rows) {
                w.begin_array();
                // Cells are written as JSON strings, numbers included, since the rows hold text
                // only.
                for (const std::string& text : row) w.string(text);
                w.end_array();
            }
            w.end_array();
            w.key("row_count");
            w.unsigned_integer(row_count);
            w.key("truncated");
            w.boolean(truncated);
            w.end_object();
            break;
        }
        case mcp::OutputFormat::Markdown:
            body = range_to_markdown(result.columns, result.rows);
            if (truncated)
                body += "\n_(truncated: showing " + std::to_string(kept) + " of " + std::to_string(row_count) + " rows)_\n";
            break;
        case mcp::OutputFormat::Csv:
            body = range_to_csv(result.columns, result.rows);
            // This form has no field for the cut, so a closing line such as "(truncated: 1/3)"
            // tells it; an uncut body gets no such line.
            if (truncated) body += "(truncated: " + std::to_string(kept) + "/" + std::to_string(row_count) + ")\n";
            break;
    }

    json::Array columns;
    // Moves the names out of the result, so it must stay after the switch, which still reads them
    // for the body.
    for (std::string& c : result.columns) columns.emplace_back(std::move(c));
    json::Array sheet_list;
    for (const std::string& s : sheets) sheet_list.emplace_back(s);
    json::Object args;
    args["sheets"] = std::move(sheet_list);
    args["sql"] = std::string(sql);
    // Holds what is needed to repeat the query, the sheets as the caller passed them and the SQL;
    // limit and format are not part of it.
    json::Object recipe;
    recipe["tool"] = "stat_run_sql";
    recipe["args"] = std::move(args);
    json::Object out;
    out["body"] = std::move(body);
    out["columns"] = std::move(columns);
    out["row_count"] = row_count;
    out["truncated"] = truncated;
    out["recipe"] = std::move(recipe);
    return out;
}

}  // namespace vantorix
