// RecordBatch: equal-length columns under one schema, the unit in which query
// results travel. Exported through the C Data Interface as a struct array
// whose children share the batch's buffers, optionally as a slice of rows.
#pragma once

#include "platform/arrow/array.h"
#include "platform/arrow/c_data.h"
#include "platform/arrow/schema.h"
#include "platform/core/result.h"

#include <vector>

namespace platform::arrow {

class RecordBatch {
public:
    // Checks that there is one column per field, of the field's type, all of
    // one length, and that non-nullable fields hold no null.
    static Result<RecordBatch> make(SchemaRef schema, std::vector<Array> columns);

    const Schema& schema() const { return *schema_; }
    const SchemaRef& schema_ref() const { return schema_; }
    int64_t num_rows() const { return rows_; }
    size_t num_columns() const { return columns_.size(); }
    const Array& column(size_t i) const { return columns_[i]; }

    size_t buffer_bytes() const;

private:
    RecordBatch(SchemaRef schema, std::vector<Array> columns, int64_t rows)
        : schema_(std::move(schema)), columns_(std::move(columns)), rows_(rows) {}

    SchemaRef schema_;
    std::vector<Array> columns_;
    int64_t rows_;
};

// Fills `out` with the schema as a struct type ("+s") of one child per field.
// The receiver owns it and calls its release callback.
void export_schema(const Schema& schema, ArrowSchema* out);

// Fills `out` with rows [offset, offset + length) of the batch as a struct
// array. The receiver owns it; the batch's buffers stay alive until the
// release callback runs, on any thread.
void export_batch(const RecordBatch& batch, int64_t offset, int64_t length, ArrowArray* out);

}  // namespace platform::arrow
