// A sheet's link to its data set: the Data View window geometry (which
// window serves a row, where the next one starts, what it queries), the
// derived columns computed over the data set's relation, and the member
// group of DataTable that holds the installed data set and its paging.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;

// Window geometry of a Data View: 10,000 grid rows, served while the row
// plus 2,500 lies inside, a new one starting 5,000 rows above the request.
inline constexpr uint64_t kWindowKeepMargin = 2'500;
inline constexpr uint64_t kWindowLead = 5'000;

// Whether the data set's current window serves grid row `row`.
bool window_serves(const Dataset& dataset, uint64_t row);
// The first grid row of the window fetched for `row` out of `total_rows`.
uint64_t window_start_for(uint64_t row, uint64_t total_rows);
// The query bounds of the window starting at grid row `start`.
struct WindowBounds {
    uint64_t offset = 0;
    uint64_t limit = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};
WindowBounds window_bounds(uint64_t start, uint64_t total_rows);

// What one window fetch brought: the window's rows, or why its statement
// failed; and for each derived column asked for, its texts in row order or
// the failure text of its SQL.
struct WindowLoad {
    std::vector<TextRow> rows;
    // The first data rows, for the frozen rows above a window that starts
    // below them (see Dataset::head_rows).
    std::vector<TextRow> head;
    std::optional<WindowQueryError> error;
    std::vector<std::pair<uint64_t, platform::Result<std::vector<std::string>>>> derived;
};

// The select-list item of a derived column's SQL expression.
std::string derived_select_item(std::string_view sql);

// The message of a failed derived-column statement: "derived column SQL
// failed to prepare: " (or "to execute: ") + DuckDB's message + " -- sql: "
// + the statement.
std::string derived_failure_text(const WindowQueryError& error);

// Reads a window of `limit` rows from data row `offset` with the derived
// columns (grid column, SQL expression) in the same statement, all under one
// hold of the connection lock. When that statement fails the window is read
// alone and each derived column on its own, so one failing column neither
// loses the window nor the other columns.
// With `head` > 0 the first `head` data rows are read as well, in the same
// hold of the lock; their failure fails the window.
WindowLoad load_window(LazySource& source, uint64_t offset, uint64_t limit,
                       const std::vector<std::pair<uint64_t, std::string>>& derived, uint64_t head = 0);

// Whether the frozen rows 0 .. frozen - 1 have their texts: the window
// starts at row 0, or its head rows reach that far.
bool head_rows_serve(const Dataset& dataset, uint64_t frozen);


// A column whose values are computed through SQL over the sheet's relation.
struct DerivedColumn {
    // As committed, with its "=".
    std::string formula;
    // Shown in grid row 0.
    std::string name;
    // The computed texts of the installed window's rows, by grid row (NULL
    // as the empty text); replaced whole when another window lands.
    std::unordered_map<uint64_t, std::string> texts;
    // The SQL expression over the relation's columns.
    std::string sql;
    // The grid columns the formula reads, ascending, without duplicates.
    std::vector<uint64_t> refs;
};
using DerivedColumns = std::map<uint64_t, DerivedColumn>;

// What a Data View's query reads grid column `col` through: the source's
// column by its quoted name, or a derived column's expression in
// parentheses; none for a column that is neither.
std::optional<std::string> view_column_sql(const LazySource& source, const DerivedColumns& derived, uint64_t col);

// DataTable::data: the installed data set (none in a plain Spreadsheet) and
// the state of its window fetches; the derived columns over its relation.
struct DatasetLink {
    std::shared_ptr<const Dataset> dataset;
    bool window_fetch_in_flight = false;
    // Bumped by every fetch started and every installed data set; a fetch
    // result carrying another value is stale and dropped.
    uint64_t window_generation = 0;
    // The latest row asked for while a fetch was in flight.
    std::optional<uint64_t> pending_window_row;

    // The first grid row of a window whose fetch failed: it is not asked
    // for again until the data set, its sort or its filter changes.
    std::optional<uint64_t> failed_window_start;

    // Set when a sort put other records in the view's rows: the formulas
    // evaluate again once the first window in the new order lands, so that
    // what they read of the rows and their aggregates over a part of them
    // answer for the records shown there now.
    bool recalc_on_window = false;

    // The sheet held a file or a query result loaded whole when its project
    // was saved, and reopens as plain cells: its first row still names its
    // columns where that data set's header row did (SQL reads the sheet by
    // those names, and the rows under them).
    bool first_row_names = false;

    std::shared_ptr<const DerivedColumns> derived_columns = std::make_shared<DerivedColumns>();
};

}  // namespace datatable
