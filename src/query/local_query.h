// Local SQL queries on a window's own DuckDB database. Every sheet is
// visible to SQL as a view named after its tab: a Data View over its data
// file, read with the types DuckDB's reader finds; an in-memory sheet as a
// table of its cells' values, each column typed BIGINT, DOUBLE, DATE or
// TIMESTAMP when all its values are such numbers or ISO dates and times,
// else VARCHAR (empty cells are NULL). The
// views stay registered between queries and are only created, replaced or
// dropped when a sheet's tab name or file changed. Results come back as
// texts, one per column, exactly: integers in decimal, DECIMAL, HUGEINT,
// large UBIGINT, dates, times and timestamps as DuckDB writes them,
// floating-point numbers as the shortest text that reads back the same in
// their own width, never in exponent form; every other type (UUIDs, BLOBs,
// enums, lists, structs, maps, times and timestamps with a time zone, ...) as
// DuckDB's cast to VARCHAR writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <duckdb.h>

#include "platform/core/result.h"
#include "platform/duckdb/duck.h"

namespace datatable {
class DataTable;
}

namespace vantorix {

struct QueryResult {
    std::vector<std::string> columns;
    // Each row holds exactly one text per column.
    std::vector<std::vector<std::string>> rows;
};

// An in-memory sheet's cells as SQL reads them: its column names and, per
// row, the text of each cell's value ("" for an empty cell).
struct SheetCells {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // Per column: it holds a value that is a text whatever it spells (a
    // formula's text result, a literal typed after "'" or in a cell
    // formatted as text), so it stays VARCHAR.
    std::vector<bool> text_columns;
};

// A sheet that SQL can read: its tab's name and id, and its data file; or,
// for an in-memory sheet (no path), the revision of its cells and the cells
// themselves, left out while the registered view is of that revision.
struct SheetSource {
    std::string tab_name;
    std::filesystem::path path;
    uint64_t tab_id = 0;
    uint64_t revision = 0;
    std::shared_ptr<const SheetCells> cells;
    // The reader the file's view reads through, as its sheet reads the file
    // (a CSV's dialect and header); empty: the reader of its extension.
    std::string reader;
};

struct RegisteredView {
    std::string view_name;
    std::filesystem::path path;
    uint64_t revision = 0;
    std::string reader;
    friend bool operator==(const RegisteredView&, const RegisteredView&) = default;
};

// What the query database holds: tab id -> its sheet's view.
using SheetViews = std::map<uint64_t, RegisteredView>;

// The window's query database; every use holds the lock.
struct QueryConnection {
    std::mutex mutex;
    platform::duck::Database database;
    platform::duck::Connection connection;
};

// Column names as SQL needs them: an empty one takes its column's letters,
// a repeated one (compared without regard to ASCII case) a "_2", "_3", ...
std::vector<std::string> sql_column_names(std::vector<std::string> names);

// The names SQL reads the columns of a sheet with a data set by, which the
// SQL bar completes too: a Data View's header row, as its file is read; a
// data set in memory, the texts its header row shows now (a column typed
// past the data set's is named by its header cell as well); such a sheet
// reopened from its project, the texts of its first row. None for any
// other sheet (SQL then names the columns by the grid's letters).
std::vector<std::string> sheet_sql_columns(const datatable::DataTable& t);

// The view name of each source, in order: the tab name for the first source
// of that name (compared without regard to ASCII case, as SQL compares
// names), else the name, "__" and the tab id.
std::vector<std::string> sheet_view_names(const std::vector<SheetSource>& sources);

// The statement that defines a source's view, chosen by the file's
// extension (JSON, JSON Lines, Parquet, else CSV), with the column types
// the reader detects.
std::string view_source_query(const std::filesystem::path& path);

// Drops the views of sheets that are gone or changed, then registers the
// missing ones. A view that cannot be created (its file gone, say) leaves
// the others registered; the first such failure is the result ("Failed to
// register view '<name>': ...") and every failed view's name is added to
// `failed` when given.
platform::Result<void> sync_sheet_views(QueryConnection& conn, const std::vector<SheetSource>& sources,
                                        SheetViews& views, std::vector<std::string>* failed = nullptr);

// Drops one registered view; failures are ignored.
void drop_sheet_view(QueryConnection& conn, SheetViews& views, uint64_t tab_id);

// The text that runs: trimmed, trailing semicolons removed, trimmed again.
std::string statement_text(std::string_view sql);

// Runs one query: its column names from a DESCRIBE probe, then its rows.
// Only a single statement that gives rows passes the probe, so nothing that
// writes (COPY ... TO, DELETE, DROP) runs here.
platform::Result<QueryResult> run_statement(QueryConnection& conn, std::string_view sql);
// The same on a connection whose lock the caller holds.
platform::Result<QueryResult> run_statement_on(duckdb_connection con, std::string_view sql);

// The whole local run: the sheet views, then the query. A view that could
// not be registered fails only a query that names it, with the view's
// failure.
platform::Result<QueryResult> run_local_query(QueryConnection& conn, const std::vector<SheetSource>& sources,
                                              SheetViews& views, std::string_view sql);

// `text` selected again with each of its `columns` whose type the row
// reader has no text for cast to VARCHAR, by position, so that DuckDB writes
// it in the same run (a BLOB with its \xNN escapes); none when every column
// reads as it is, or when the statement's columns are not those or it is no
// subquery.
std::optional<std::string> select_with_texts(duckdb_connection con, const std::string& text, uint64_t columns);

// One row of an open result as texts, `columns` of them; run through
// select_with_texts first, else a column of another type reads as "".
std::vector<std::string> collect_query_row(duckdb_result* result, uint64_t row, uint64_t columns);

// The shortest decimal text that reads back as `v`, without an exponent;
// "NaN", "inf", "-inf" for the special values. A float reads back as a
// float: 0.1f is "0.1", not the digits of the double it widens to.
std::string shortest_decimal(double v);
std::string shortest_decimal(float v);

}  // namespace vantorix
