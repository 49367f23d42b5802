// ClickHouse JSONEachRow answers to Arrow. A result's columns are the keys
// of its first row, in their written order; their types are decided by the
// whole first batch, not by one row, because the server writes a Float64
// of 1.0 as 1: a column is Int64 when every number in the first batch is an
// integer within 64 bits, Float64 when any is a fraction or, beside
// numbers, a quoted NaN or infinity ("nan", "inf", "-inf"), and Utf8
// otherwise (strings, quoted 64-bit integers, booleans, arrays and objects,
// a column of nulls only). A later value that does not fit its column ends
// the query rather than becoming null. Strings that are not UTF-8 (the
// server sends a String's bytes as they are) are read with U+FFFD for each
// ill-formed sequence.
#pragma once

#include "platform/arrow/builder.h"
#include "platform/arrow/record_batch.h"
#include "warehouse/core/error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::clickhouse {

// The first batch (10,000 rows) is held as text before the schema is fixed,
// or fewer rows once they hold this many bytes.
inline constexpr size_t kFirstBatchBytes = 64u << 20;

class ClickHouseRows {
public:
    // One line of the answer. A batch of 10,000 rows once one is complete.
    // Internal "bad ch json: …" for a line that is not JSON, Internal "ch row
    // is not an object" for one that is not an object, Sql "clickhouse:
    // column '<name>' changed type after row <n>; cast it in the query".
    WResult<std::optional<platform::arrow::RecordBatch>> add_line(std::string_view line);

    // The end of the answer: the rows still pending as the last batch, the
    // one "empty" batch for an answer without rows, or none.
    WResult<std::optional<platform::arrow::RecordBatch>> finish();

    const platform::arrow::SchemaRef& schema() const { return schema_; }

    // The columns' types are fixed and no batch is under way: the lines from
    // here on make batches of their own, which readers made by `like` can
    // read apart from this one.
    bool between_batches() const { return schema_ && rows_in_batch_ == 0; }
    // A reader of further batches with this one's columns and types.
    ClickHouseRows like() const;

private:
    using Json = nlohmann::ordered_json;

    static WResult<Json> parse(std::string_view line);
    // Decides the column types from the held rows and appends them.
    WResult<void> fix_schema();
    // An empty builder for each column of the schema.
    void make_builders();
    WResult<void> append(const Json& row);
    // Reads a row of scalar values without escapes into slots_; false when
    // the row needs the full reader.
    bool scan_flat(std::string_view line);
    // The common row of scalar values without escapes, read without a
    // document; none when the row needs the full reader.
    std::optional<WResult<void>> append_flat(std::string_view line);
    WResult<platform::arrow::RecordBatch> finish_batch();

    std::vector<std::string> names_;  // the first row's keys
    std::vector<std::string> held_;   // the first batch's lines, until the schema is fixed
    size_t held_bytes_ = 0;
    platform::arrow::SchemaRef schema_;
    std::vector<platform::arrow::ArrayBuilder> builders_;
    struct Slot {
        enum Kind : uint8_t { Missing, Null, Text, Int, Big, Float, True, False } kind = Missing;
        std::string_view text;
        int64_t integer = 0;
        double real = 0;
    };
    std::vector<Slot> slots_;  // append_flat's values of one row
    int64_t rows_in_batch_ = 0;
    int64_t typed_rows_ = 0;  // rows the types were decided on
    bool seen_row_ = false;
};

}  // namespace warehouse::clickhouse
