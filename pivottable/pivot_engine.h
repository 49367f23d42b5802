// The pivot engine: a rectangle of sheet texts grouped into a pivot table by
// one GROUPING SETS query over temporary tables on a connection of its own
// to the one in-memory DuckDB database the pivots share, or the same query
// over a Data View's own relation.
#pragma once

#include "datatable/model/pivots.h"
#include "platform/core/result.h"

#include <duckdb.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivottable {

using datatable::PivotAggregation;
using datatable::PivotConfig;
using datatable::PivotState;

// The number a cell of the quoted column holds, NULL for any other text:
// DuckDB's cast, but for digits grouped by underscores ("1_000",
// "2024_01"), which it reads as numbers and the sheet's formulas read as
// texts, and for the texts it reads as no finite number ("inf", "nan",
// "Infinity", "1e400"), which would turn every sum over them into an
// infinity or NaN.
std::string number_sql(const std::string& quoted_column);
// The SQL aggregate of one value field over the quoted column.
std::string aggregation_sql(PivotAggregation aggregation, const std::string& quoted_column);
// Whether the aggregation reads its column as numbers (not the counts).
bool is_numeric_aggregation(PivotAggregation aggregation);

// Groups `rows` (cells by header position; short rows read blank, cells past
// the last header are dropped) by the configuration's row and column fields
// and aggregates its value fields, with the totals it asks for; active
// filters become the view `_filtered`. Every cell
// is loaded as text, so blanks are empty texts, never NULL. A configuration
// without value fields gives only the headers. Fails with the step that
// failed and DuckDB's text ("CREATE TABLE failed: ...", "Query failed: ...").
// The last source grouped stays loaded (as a PivotSource): a compute over
// the same headers and rows loads nothing, one over rows changed in a few
// places writes only those, and the answer is the same either way.
platform::Result<PivotState> pivot_compute(const PivotConfig& config, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows);
// The same over the rows loaded afresh on a connection for this call alone,
// each SQL statement run added to `statements` in order (the table, the
// filter view when a filter is active, the grouping query, the non-numeric
// counts); the rows go in through the appender between the first two.
platform::Result<PivotState> pivot_compute(const PivotConfig& config, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           std::vector<std::string>* statements);

// As pivot_compute, over a relation of another database: `relation` is a
// FROM-clause item (a table name, or a parenthesised select with an alias)
// whose VARCHAR columns are named by `headers`, read on `con`, which the
// caller holds for the call. Nothing is created in that database.
platform::Result<PivotState> pivot_compute_over(duckdb_connection con, const std::string& relation,
                                                const PivotConfig& config, const std::vector<std::string>& headers);

// A pivot's source rows kept loaded between refreshes: the first compute
// that needs them loads them into a private in-memory database (as
// pivot_compute does), and every later one groups that table again, so a
// refresh that changes only the configuration (a field dragged, a filter
// ticked) loads nothing. Each compute answers exactly as pivot_compute over
// the same headers and rows, failures included. One thread at a time.
class PivotSource {
public:
    PivotSource(std::vector<std::string> headers, const std::vector<std::vector<std::string>>& rows);
    ~PivotSource();
    PivotSource(const PivotSource&) = delete;
    PivotSource& operator=(const PivotSource&) = delete;

    platform::Result<PivotState> compute(const PivotConfig& config);
    // Takes `rows` (read under the same headers) in place of the rows held.
    // With as many rows as before, only the rows that differ are written
    // over the loaded table's, by position; with a different number, or with
    // too many changed to be worth it, the table is loaded afresh by the
    // next compute. Either way every later compute answers as pivot_compute
    // over `rows`. Answers how many rows were written in place, or none when
    // the table is to be loaded again (or was never loaded).
    std::optional<size_t> replace_rows(const std::vector<std::vector<std::string>>& rows);
    const std::vector<std::string>& headers() const { return headers_; }
    // Whether the rows are in the database yet.
    bool loaded() const;

private:
    struct Held;
    // The rows of a later read that differ from those held, by position, and
    // the columns they differ in; none unless as many rows were read.
    struct Changes {
        bool same_count = false;
        std::vector<size_t> rows;
        std::vector<bool> columns;
    };
    Changes changes_to(const std::vector<std::vector<std::string>>& rows) const;
    // Brings the loaded table to `texts_` (already taken) after `changes`.
    std::optional<size_t> write_changes(const Changes& changes);
    std::vector<std::string> headers_;
    // The rows as given, every cell's text in one buffer (short rows read
    // blank, cells past the last header dropped); kept after loading, to
    // tell the changed rows of a later read apart.
    struct Texts {
        size_t width = 0, count = 0;
        std::string text;
        // Where each cell ends in `text`, row by row; each begins where the
        // one before it ends.
        std::vector<size_t> ends;
        void assign(const std::vector<std::vector<std::string>>& rows, size_t columns);
        // Takes rows `changed` of `rows` (as many rows as held) over the
        // same rows held, each in place; the others stay.
        void patch(const std::vector<std::vector<std::string>>& rows, const std::vector<size_t>& changed);
        std::string_view cell(size_t r, size_t c) const;
    };
    Texts texts_;
    bool empty_ = false;
    std::unique_ptr<Held> held_;
};

}  // namespace pivottable
