// Write-through of committed edits into a Data View's `data_rw`.
#include "datatable/editing/write_through.h"

#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "platform/core/log.h"
#include "platform/duckdb/duck.h"

#include <duckdb.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace datatable {

namespace {

// Carries one committed grid edit into the matching cell of `data_rw`. push_edit_to_duckdb hands
// the text to write_edit_to_source, which first sorts out edits that have no place in the table,
// then has the data copied if that has not happened yet, and last runs a single UPDATE through
// run_update. Failures travel back up as error results; only push_edit_to_duckdb turns them into
// marks on the sheet. The copy must come before the UPDATE, since the statement names `data_rw`.
constexpr const char* kWriteThroughLog = "datatable::impl_editing";

using platform::duck::quote_identifier;

// Prepares, binds (text as VARCHAR, rowid as BIGINT) and runs the update.
// A cleared cell of a column that holds no text (a number, a date) becomes
// NULL there: DuckDB converts no empty text to such a type, and the table
// would keep the value the sheet no longer shows.
platform::Result<void> run_update(duckdb_connection con, const std::string& sql, std::string_view text,
                                  int64_t rowid) {
    auto fail = [](const std::string& reason) -> platform::Result<void> {
        return platform::Err(fmt::format("UPDATE failed: {}", reason));
    };
    auto stmt = duck_exec::Prepared::prepare(con, sql);
    if (!stmt) return fail(stmt.message());
    // Parameters count from 1: the first is the new cell value, the second the rowid. A type
    // reported as INVALID is treated like text below, so an empty string is then bound as it is.
    const duckdb_type column_type = stmt->parameter_type(1);
    const bool cleared_non_text =
        text.empty() && column_type != DUCKDB_TYPE_VARCHAR && column_type != DUCKDB_TYPE_INVALID;
    // Clearing a VARCHAR cell stores an empty string, not NULL.
    if (auto bound = cleared_non_text ? stmt->bind_null(1) : stmt->bind_text(1, text); !bound)
        return fail(bound.message());
    if (auto bound = stmt->bind_int64(2, rowid); !bound) return fail(bound.message());
    if (auto done = stmt->execute(); !done) return fail(done.message());
    return platform::Ok();
}

}  // namespace

platform::Result<void> materialize_for_editing(LazySource& source) {
    // A copy started by the load lands first; the edit then writes into
    // its table, or copies again when it failed.
    source.wait_for_copy();
    return source.with_connection([&](duckdb_connection con) -> platform::Result<void> {
        // Tested after the wait, so a copy the load has just finished is used rather than made
        // again.
        if (source.materialized()) return platform::Ok();
        auto done = copy_into_data_rw(con, source.column_names().size(), "[write_through]");
        if (!done) {
            return platform::Err(fmt::format("copying the data for editing failed: {}", done.message()));
        }
        // Set only once the copy succeeded; after a failure the next edit gets here again and
        // retries.
        source.set_materialized();
        return platform::Ok();
    });
}

platform::Result<WriteThrough> write_edit_to_source(const Dataset& dataset, uint64_t row, uint64_t col,
                                                    std::string_view text) {
    // Also keeps `row - 1` below from wrapping around to a huge number.
    if (row == 0) return WriteThrough::Skipped;
    if (!text.empty() && text.front() == '=') return WriteThrough::Skipped;
    if (!dataset.lazy_source) return WriteThrough::Skipped;
    LazySource& source = *dataset.lazy_source;
    if (col >= source.column_count()) return WriteThrough::Skipped;
    // Under a sort, grid row 1 may show rowid 7, yet the update would change rowid 0. Refusing
    // here also comes before the copy, so a refused edit does not pay for one.
    if (source.sort()) {
        return platform::Err("the view is sorted, so the edit stays in the sheet only; clear the sort to edit the data");
    }
    // A filtered view's grid rows are not the table's rowids either.
    if (source.row_filter()) {
        return platform::Err(
            "the view is filtered, so the edit stays in the sheet only; clear the filters to edit the data");
    }
    if (duck_exec::has_nul(text)) return platform::Err("the text holds a NUL byte, which cannot be stored");
    // Makes the cast to int64_t below lossless; grid row 5, for example, becomes rowid 4.
    if (row - 1 > static_cast<uint64_t>(INT64_MAX)) return platform::Err("row out of range");

    if (!source.materialized()) {
        if (dataset.source_path) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(*dataset.source_path, ec);
            // A file of exactly the limit is still copied, and so is one whose size cannot be
            // read.
            if (!ec && size > kWriteThroughCopyLimit) {
                return platform::Err(
                    "the source file is larger than 1 GiB and is not copied for editing; the edit stays in the "
                    "sheet only");
            }
        }
        if (auto copied = materialize_for_editing(source); !copied) return platform::Err(copied.message());
    }

    const std::string& column = source.column_names()[col];
    if (duck_exec::has_nul(column)) return platform::Err("the column name holds a NUL byte");
    // A column name cannot be a bound parameter, so it goes into the SQL quoted; the value and the
    // rowid are bound.
    const std::string sql = "UPDATE data_rw SET " + quote_identifier(column) + " = ? WHERE rowid = ?";
    auto updated = source.with_connection(
        [&](duckdb_connection con) { return run_update(con, sql, text, static_cast<int64_t>(row - 1)); });
    if (!updated) return platform::Err(updated.message());
    return WriteThrough::Written;
}

void push_edit_to_duckdb(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text) {
    if (!sheet.data.dataset) return;
    auto outcome = write_edit_to_source(*sheet.data.dataset, row, col, text);
    SheetEditState& state = editing_state(sheet);
    if (outcome) {
        // A skipped edit leaves an earlier mark as it was, since nothing reached the table.
        if (*outcome == WriteThrough::Written) state.write_through_failed.erase(Cell{row, col});
        return;
    }
    const std::string message = fmt::format("push_edit_to_duckdb: {}", outcome.message());
    VX_LOG_WARN(kWriteThroughLog, "failed to push edit to db: {}", outcome.message());
    state.write_through_failed.insert(Cell{row, col});
    // The set gathers every failed cell, while this holds only the latest failure.
    state.write_through_error = WriteThroughError{row, col, message};
    // Called last, so the hook finds the mark and the error already recorded.
    if (state.on_write_through_error) state.on_write_through_error(*state.write_through_error);
}

}  // namespace datatable
