// Reading a whole statement result as texts in bulk: DuckDB's chunks are
// taken column by column and turned into rows on the worker pool, and each
// column's longest text is measured on the way, so that a file read into
// memory is walked once.
#pragma once

#include "datatable/dataset/duck_exec.h"
#include "platform/core/result.h"

#include <duckdb.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace datatable {

struct TextTable {
    // The leading row the caller passed, then one row per result row in
    // the result's order, each with one text per result column, read as
    // duck_exec::read_text_row reads it (SQL NULL and columns that are not
    // VARCHAR give the empty text).
    std::vector<TextRow> rows;
    // Per result column, its longest text in characters (Unicode scalar
    // values) over the result rows; the leading row is not measured.
    std::vector<uint64_t> longest;
};

// The characters (Unicode scalar values) of a UTF-8 text: its bytes that
// do not continue a sequence.
uint64_t text_chars(std::string_view text);

// Runs `sql` on `con` and reads every result row. Fails with
// "Data query failed: " (the statement cannot be prepared) or
// "Row fetch failed: " (it cannot be run) followed by DuckDB's message.
platform::Result<TextTable> read_text_table(duckdb_connection con, std::string_view sql, TextRow leading);

}  // namespace datatable
