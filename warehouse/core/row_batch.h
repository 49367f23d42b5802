// RowBatchBuilder: rows of optional texts (the cells REST warehouses send)
// accumulated into Arrow columns of four kinds, handed out as one record
// batch per `finish`. Cells are parsed by the column's kind: Int64 takes an
// optionally signed base-10 integer, Float64 a standard floating-point text
// (with "inf", "infinity" and "nan" in any letter case), Boolean only "true"
// and "false", Utf8 any text unchanged; anything else, and a missing cell,
// is null. No row is rejected.
#pragma once

#include "platform/arrow/builder.h"
#include "platform/arrow/record_batch.h"
#include "warehouse/core/error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse {

enum class ColumnKind : uint8_t { Boolean, Int64, Float64, Utf8 };

// Boolean, Int64 and Float64 keep their kind; every other type is Utf8.
ColumnKind column_kind(platform::arrow::Type type);

// The parse rules of the kinds; false when the text is no such value.
bool parse_int64_text(std::string_view text, int64_t& out);
bool parse_float64_text(std::string_view text, double& out);

class ColumnBuilder {
public:
    // Room for `values` values and, for texts, `bytes` bytes before it grows.
    explicit ColumnBuilder(ColumnKind kind, int64_t values = 1024, int64_t bytes = 1024);

    ColumnKind kind() const { return kind_; }
    int64_t length() const { return builder_.length(); }
    void append(std::optional<std::string_view> cell) {
        if (cell) append_text(*cell);
        else append_null();
    }
    // `append` of a present cell and of a missing one. Inline: the row
    // readers call it once a cell.
    void append_text(std::string_view cell) {
        switch (kind_) {
            case ColumnKind::Int64: {
                int64_t v;
                if (parse_int64_text(cell, v)) builder_.append_int64(v);
                else builder_.append_null();
                return;
            }
            case ColumnKind::Float64: {
                double v;
                if (parse_float64_text(cell, v)) builder_.append_float64(v);
                else builder_.append_null();
                return;
            }
            case ColumnKind::Boolean:
                if (cell == "true") builder_.append_bool(true);
                else if (cell == "false") builder_.append_bool(false);
                else builder_.append_null();
                return;
            case ColumnKind::Utf8: builder_.append_bytes(cell); return;
        }
    }
    void append_null() { builder_.append_null(); }
    // A text written in place by `write`, which gets room for `most` bytes
    // and gives past the text's end, or null when it has no text to give.
    // False, with nothing appended, then and for a column of other values.
    template <class Write>
    bool append_text_written(size_t most, Write&& write) {
        if (kind_ != ColumnKind::Utf8) return false;
        char* at = builder_.room_for_bytes(most);
        const char* end = write(at);
        if (!end) return false;
        builder_.append_written(size_t(end - at));
        return true;
    }
    bool overflowed() const { return builder_.overflowed(); }
    platform::arrow::Array finish() { return builder_.finish(); }

private:
    ColumnKind kind_;
    platform::arrow::ArrayBuilder builder_;
};

// How much room a builder's columns take from the start: a batch's own
// size, a little over, so that the batches after one of about its size are
// built without growing (and copying, and zeroing) their columns step by
// step.
struct BatchRoom {
    int64_t rows = 1024;
    std::vector<int64_t> bytes;  // per column; texts only

    static BatchRoom like(const platform::arrow::RecordBatch& batch);
};

class RowBatchBuilder {
public:
    explicit RowBatchBuilder(platform::arrow::SchemaRef schema, std::shared_ptr<const BatchRoom> room = nullptr);

    const platform::arrow::SchemaRef& schema() const { return schema_; }
    size_t column_count() const { return builders_.size(); }
    int64_t pending_rows() const { return builders_.empty() ? 0 : builders_[0].length(); }

    // One value per column: cell i of the row, null past its end; cells
    // beyond the schema are ignored.
    void append_text_row(std::span<const std::optional<std::string>> row);
    // Column i alone, for readers that walk their rows themselves; they
    // must append to every column once per row.
    ColumnBuilder& column(size_t i) { return builders_[i]; }

    // The rows appended since the previous finish (possibly none) as one
    // batch; fresh builders take their place either way.
    WResult<platform::arrow::RecordBatch> finish();

    // Set once a row has been appended through a reader that logs its first
    // row (the BigQuery rows).
    bool first_row_logged = false;

private:
    std::vector<ColumnBuilder> fresh_builders() const;

    platform::arrow::SchemaRef schema_;
    std::shared_ptr<const BatchRoom> room_;
    std::vector<ColumnBuilder> builders_;
};

// A batch as made, or Internal "assemble record batch: <the error>".
WResult<platform::arrow::RecordBatch> record_batch_or_internal(platform::Result<platform::arrow::RecordBatch> made);

// Finishes every builder (each leaves empty for the next batch) into one
// batch of `schema`; Internal when a text column passed what 32-bit offsets
// address. Builders are ArrayBuilder or ColumnBuilder.
template <class Builder>
WResult<platform::arrow::RecordBatch> finish_builders(const platform::arrow::SchemaRef& schema,
                                                      std::span<Builder> builders) {
    std::vector<platform::arrow::Array> arrays;
    arrays.reserve(builders.size());
    bool overflow = false;
    for (auto& b : builders) {
        overflow = overflow || b.overflowed();
        arrays.push_back(b.finish());
    }
    if (overflow) return WarehouseError::internal("assemble record batch: a text column passed 2 GiB within one batch");
    return record_batch_or_internal(platform::arrow::RecordBatch::make(schema, std::move(arrays)));
}

// The batch standing for a result without columns: one nullable Utf8 field
// "empty", no rows.
WResult<platform::arrow::RecordBatch> empty_result_batch();

}  // namespace warehouse
