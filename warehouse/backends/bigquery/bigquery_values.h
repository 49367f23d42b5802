// BigQuery result rows to Arrow: the schema from the result's field list
// (INTEGER/INT64 Int64, FLOAT/FLOAT64 Float64, BOOLEAN/BOOL Boolean, every
// other type Utf8, and so is a REPEATED field whatever its type; all
// nullable) and rows of JSON cells appended to a RowBatchBuilder. A cell's
// text is its string, or the compact JSON text of any other value (so a RECORD is its object's JSON and the number 12 is
// "12"); a missing cell or a null is null. TIMESTAMP cells, which the API
// sends as float seconds ("1.7067020965E9"), are written in RFC 3339 form in
// UTC instead, "2024-01-31T11:54:56.500+00:00", with the fraction rule of
// every back end; BigQuery keeps microseconds, so the value is rounded to
// the nearest one. The first row appended writes a diagnostic at INFO.
#pragma once

#include "platform/bigquery/client.h"
#include "warehouse/core/row_batch.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::bigquery {

inline constexpr const char* kLogTarget = "warehouse::backends::bigquery";

enum class CellForm : uint8_t { AsSent, Timestamp };

platform::arrow::SchemaRef bigquery_schema_from_fields(std::span<const platform::bigquery::TableField> fields);
std::vector<CellForm> bigquery_cell_forms(std::span<const platform::bigquery::TableField> fields);

// One row: one value per column; `first_row_logged` of the builder is set
// by the first call.
void append_json_row(RowBatchBuilder& builder, const platform::bigquery::Row& row, std::span<const CellForm> forms);
// The same for cells handed over while an answer is decoded, without the
// first-row diagnostic (see `bigquery_note_first_row`).
void append_json_cells(RowBatchBuilder& builder, std::span<const platform::bigquery::CellView> cells,
                       std::span<const CellForm> forms);
// The diagnostic `append_json_row` writes for the builder's first row, for
// rows appended elsewhere; sets `first_row_logged`.
void bigquery_note_first_row(RowBatchBuilder& builder, const platform::bigquery::Row& row);

// Float seconds since 1970 as "%Y-%m-%dT%H:%M:%S[.f]+00:00"; none when the
// text is no decimal number.
std::optional<std::string> bigquery_timestamp_text(std::string_view seconds);
// The same into `out` (cleared first); false where the other gives none.
bool bigquery_timestamp_text_into(std::string_view seconds, std::string& out);

}  // namespace warehouse::bigquery
