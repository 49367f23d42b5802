// Snowflake result columns to Arrow: the schema from the statement's column
// descriptions, and the cell texts of date and time columns rewritten into
// readable form before they are appended (the SQL API sends them as epoch
// numbers).
//
//   type (ASCII upper-cased)   Arrow     cell text
//   REAL                       Float64
//   BOOLEAN                    Boolean
//   FIXED, scale absent or 0   Int64
//   FIXED, scale > 0           Float64   "12.50" is 12.5
//   DATE                       Utf8      days since 1970 -> "YYYY-MM-DD"
//   TIME                       Utf8      seconds -> "HH:MM:SS[.f]"
//   TIMESTAMP_NTZ              Utf8      epoch seconds -> "YYYY-MM-DDTHH:MM:SS[.f]"
//   TIMESTAMP_LTZ              Utf8      the same + "+00:00"
//   TIMESTAMP_TZ               Utf8      "<seconds> <offset + 1440>" -> local time + "±HH:MM"
//   anything else              Utf8      unchanged
//
// The fraction follows the timestamp rule of every back end (none, 3, 6 or
// 9 digits). A temporal cell that does not read as its form stays as sent.
// Every field is nullable, whatever the description says, so that one
// unreadable value is a null and never fails a batch. A FIXED number its
// column cannot hold digit for digit (past 64 bits, or more digits than a
// double keeps) is told apart (`snowflake_fixed_cell_held`): the back end
// fails the query on it rather than stage a null or a rounded number.
#pragma once

#include "platform/arrow/schema.h"
#include "snowflake-rest/statement.h"
#include "warehouse/core/row_batch.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace warehouse::snowflake {

enum class CellForm : uint8_t { AsSent, Date, Time, TimestampNtz, TimestampLtz, TimestampTz };

platform::arrow::SchemaRef snowflake_schema_from_columns(std::span<const snowflake_rest::ColumnMeta> columns);

// How each column's cells are to be rewritten.
std::vector<CellForm> snowflake_cell_forms(std::span<const snowflake_rest::ColumnMeta> columns);

// Rewrites the cells of one row in place by their columns' forms.
void snowflake_rewrite_row(snowflake_rest::Row& row, std::span<const CellForm> forms);

// One cell's readable text, or none when it does not read as `form`.
std::optional<std::string> snowflake_cell_text(std::string_view cell, CellForm form);
// The same into `out` (cleared first); false when it does not read as `form`.
bool snowflake_cell_text_into(std::string_view cell, CellForm form, std::string& out);

// A FIXED column, whose cells its Arrow column may fail to hold exactly: an
// Integer column (scale absent or 0) an integer past 64 bits, a Decimal one
// (scale > 0) a number with more digits than a double gives back.
enum class FixedKind : uint8_t { Integer, Decimal };
struct FixedColumn {
    size_t index = 0;
    FixedKind kind = FixedKind::Integer;

    bool operator==(const FixedColumn&) const = default;
};
std::vector<FixedColumn> snowflake_fixed_columns(std::span<const snowflake_rest::ColumnMeta> columns);

// Whether a FIXED cell lands in its column as the very number it reads:
// true for every text of up to 15 characters without looking further.
bool snowflake_fixed_cell_held(std::string_view cell, FixedKind kind);

// One row straight into the builder's columns: what `snowflake_rewrite_row`
// and `RowBatchBuilder::append_text_row` give together, without a string
// per rewritten cell (`scratch` holds the readable text meanwhile).
void snowflake_append_row(RowBatchBuilder& builder, const snowflake_rest::Row& row, std::span<const CellForm> forms,
                          std::string& scratch);

// The same for a row whose cells are views, as a result answer's rows are
// handed over while it is decoded (`snowflake_rest::RowVisitor`).
void snowflake_append_cells(RowBatchBuilder& builder, std::span<const std::optional<std::string_view>> cells,
                            std::span<const CellForm> forms, std::string& scratch);

}  // namespace warehouse::snowflake
