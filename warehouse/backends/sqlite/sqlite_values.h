// SQLite result values to Arrow. A result column's Arrow type follows its
// declared type alone (INT: Int64; REAL, FLOA, DOUB: Float64; BLOB: Binary;
// anything else, also no declared type: Utf8), and each value is converted
// from the storage class it actually has. Numbers land in text columns in
// decimal, texts in numeric columns are parsed.
//
// Nothing is cut silently: a Real that an Int64 column can only hold by
// truncation (a fraction, outside 64 bits, NaN) fails the query. Values that
// have no form in their column (text that is no number, a blob outside a
// Binary column) become null and are counted per column, so that the query
// can report them once at its end.
#pragma once

#include "platform/arrow/builder.h"
#include "platform/arrow/record_batch.h"
#include "warehouse/core/error.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::sqlite {

// The Arrow type of a declared type (absent for computed result columns).
platform::arrow::Type sqlite_column_type(std::optional<std::string_view> declared);

// One field per result column, paired position by position, all nullable.
platform::arrow::SchemaRef sqlite_arrow_schema(const std::vector<std::string>& names,
                                               const std::vector<std::optional<std::string>>& declared);

// The schema of a prepared statement's result columns.
platform::arrow::SchemaRef sqlite_statement_schema(sqlite3_stmt* stmt);

// The shortest decimal text that reads back as `v`, in positional notation
// without a trailing ".0" ("1", "0.00000015", "-0", "inf", "nan").
std::string sqlite_real_text(double v);

// One value as SQLite reports it for a row and column.
struct SqliteValue {
    int storage = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    int64_t integer = 0;
    double real = 0;
    std::string_view bytes;  // text or blob contents

    // Column `i` of the statement's current row.
    static SqliteValue of(sqlite3_stmt* stmt, int i);
};

class SqliteBatchBuilder {
public:
    explicit SqliteBatchBuilder(platform::arrow::SchemaRef schema);

    const platform::arrow::SchemaRef& schema() const { return schema_; }
    size_t column_count() const { return builders_.size(); }

    // Appends one entry to column `i`; `row` (1-based, counted over the
    // whole result) names the row in the error of a Real that column `i`
    // cannot carry, after which the batch under construction must be
    // abandoned.
    WResult<void> append(size_t i, const SqliteValue& value, int64_t row);

    // The rows appended since the previous finish; fresh builders follow.
    // Internal for a result without columns.
    WResult<platform::arrow::RecordBatch> finish();

    // Values of column `i` that became null because they have no form in it.
    int64_t nulled(size_t i) const { return nulled_[i]; }

private:
    std::vector<platform::arrow::ArrayBuilder> fresh() const;

    platform::arrow::SchemaRef schema_;
    std::vector<platform::arrow::ArrayBuilder> builders_;
    std::vector<int64_t> nulled_;
};

}  // namespace warehouse::sqlite
