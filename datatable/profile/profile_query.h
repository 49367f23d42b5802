// The query runner of column profiling: one statement on a Data View's
// DuckDB connection, every result value handed back as text together with
// the result's column names, so that profiling code treats every DuckDB type
// alike; and the quoting of names in the statements it writes.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"
#include "platform/duckdb/duck.h"

#include <string>
#include <string_view>
#include <vector>

namespace datatable::profile {

struct QueryTextRows {
    std::vector<std::string> column_names;
    std::vector<std::vector<std::string>> rows;
};

// Runs `sql` under the source's connection lock, held for the whole call so
// that the DESCRIBE of the statement and the statement itself see one state.
// Texts: VARCHAR as stored, integers in decimal, floating-point values in the
// shortest plain decimal that reads back ("NaN", "inf", "-inf"), booleans
// "true"/"false", other types as DuckDB casts them to VARCHAR, and SQL NULL
// as the empty text. Errors: "DESCRIBE failed: ", "DESCRIBE execution
// failed: ", "Query prepare failed: " or "Query execution failed: " followed
// by DuckDB's message.
platform::Result<QueryTextRows> query_text_rows(LazySource& source, std::string_view sql);

// The name between double quotes, every double quote inside it doubled.
using platform::duck::quote_identifier;

// The relation a profile reads: "data_rw" once the data set was copied into
// the writable table, else "data".
std::string_view profile_table_name(const LazySource& source);

}  // namespace datatable::profile
