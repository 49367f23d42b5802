// PostgreSQL result values to Arrow. Six numeric and boolean types keep a
// typed column; every other type is a text column: bytea as "#BYTES(n)",
// dates and timestamps in ISO form, uuid in its hyphenated form, numeric as
// its exact decimal text, time as "HH:MM:SS[.fff[fff]]" (timetz with its
// "+HH:MM"), interval, inet, cidr, bit, macaddr, "char", the geometric
// types, pg_lsn, tid, xid and jsonpath as the server writes them, hstore
// as its extension writes it, xml as received, oid as
// unsigned decimal, enums as their label, the text-like types as received,
// arrays of these as the server's array literal ("{1,2,NULL}"), records
// as its row literal ("(1,,x)") and the built-in ranges as its range
// literal ("[1,5)"), with these texts for their elements. A value that cannot be read (wrong
// length, out of range, not UTF-8, a type without a text form here such as
// money or bytea elements) becomes null, silently.
#pragma once

#include "platform/arrow/builder.h"
#include "platform/arrow/record_batch.h"
#include "warehouse/core/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::postgres {

using Oid = uint32_t;

// One result column as the prepared statement describes it.
struct PgColumn {
    std::string name;
    Oid type = 0;
    std::string type_name;  // "int4", "text", ...; looked up for non-built-in types
    bool is_enum = false;
    bool element_is_enum = false;  // an array of an enum type: its elements are labels
    bool is_composite = false;     // a table's row type, read as a record
};

// One value in PostgreSQL's binary format; `len` < 0 is SQL null.
struct PgCell {
    const char* data = nullptr;
    int32_t len = -1;
};

// Name of a built-in type, or empty for an OID that must be looked up.
std::string_view builtin_type_name(Oid oid);

// One nullable field per column, in order, named as the column; no metadata.
platform::arrow::SchemaRef postgres_arrow_schema(std::span<const PgColumn> columns);

// Builder kinds of the text column and the typed columns, by Arrow type.
class PgBatchBuilder {
public:
    explicit PgBatchBuilder(platform::arrow::SchemaRef schema);

    const platform::arrow::SchemaRef& schema() const { return schema_; }
    bool has_rows() const { return has_rows_; }
    int64_t pending_rows() const { return builders_.empty() ? 0 : builders_[0].length(); }

    // Everything appended since the previous finish; the builders are left
    // empty (with their first reservation) and `has_rows` unchanged.
    WResult<platform::arrow::RecordBatch> finish();

private:
    friend void postgres_rows_to_arrow(PgBatchBuilder&, std::span<const PgCell>, std::span<const PgColumn>);

    platform::arrow::SchemaRef schema_;
    std::vector<platform::arrow::ArrayBuilder> builders_;
    bool has_rows_ = false;
    std::string scratch_;
};

// Appends one row's values, one per column; conversion problems become nulls.
void postgres_rows_to_arrow(PgBatchBuilder& builder, std::span<const PgCell> row, std::span<const PgColumn> columns);

// The single-row batch of a statement without result columns: one
// non-nullable Int64 field "rows_affected".
WResult<platform::arrow::RecordBatch> rows_affected_batch(int64_t rows);

// Text forms, exposed for tests.
std::string pg_numeric_text(std::string_view binary, bool* ok);
std::string pg_date_text(int32_t days_since_2000, bool* ok);
std::string pg_timestamp_text(int64_t micros_since_2000, bool* ok);
std::string pg_time_text(int64_t micros_since_midnight, bool* ok);

}  // namespace warehouse::postgres
