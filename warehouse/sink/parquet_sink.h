// ParquetSink: writes one query's record batches, as they arrive, into one
// Parquet file (the query's staging file), Snappy-compressed, in row groups
// of about 64 MiB and at most 122,880 rows, without ever holding the whole
// result. Each row group is written as soon as its rows have arrived.
//
// The rows are gathered into row groups by a row count chosen from the first
// batches' size, so that a group holds about the target bytes. Each full
// group's columns are encoded side by side on the sink's own threads (up to
// eight), straight from the batches, and the groups go to the file in row
// order as their columns are done; the file's format is parquet_format.h's.
// The file carries the batches' Arrow schema under the key "ARROW:schema".
// The sink creates the file (mode 0600) and writes it; it never renames or
// removes anything.
#pragma once

#include "platform/arrow/record_batch.h"
#include "warehouse/core/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace warehouse {

struct SinkOptions {
    // Bytes of buffered column data per row group (capped at 122,880 rows).
    uint64_t row_group_bytes = 64ull << 20;
};

struct SinkSummary {
    uint64_t rows = 0;
    uint64_t bytes = 0;
    bool operator==(const SinkSummary&) const = default;
};

class ParquetSink {
public:
    // An empty sink: touches nothing on disk until the first batch.
    static ParquetSink create(std::filesystem::path path, SinkOptions options = {});

    ParquetSink(ParquetSink&&) noexcept;
    ParquetSink& operator=(ParquetSink&&) noexcept;
    // Dropping an unfinished sink stops its writer without completing the
    // file; the caller removes what is left.
    ~ParquetSink();

    // Creates the file and the writer on the first batch. A batch whose
    // schema differs from the first one fails with kind Internal.
    WResult<void> write(const platform::arrow::RecordBatch& batch);

    // Completes the file: (rows written, file size). No batch at all gives
    // (0, 0) and no file.
    WResult<SinkSummary> finish() &&;

    const std::filesystem::path& path() const { return path_; }
    uint64_t rows() const { return rows_; }
    // The row count per row group, chosen once the first rows arrived; 0
    // before.
    uint64_t row_group_rows() const;

    struct Writer;

private:
    ParquetSink(std::filesystem::path path, SinkOptions options);
    WResult<void> start_writer();

    std::filesystem::path path_;
    SinkOptions options_;
    platform::arrow::SchemaRef schema_;
    uint64_t rows_ = 0;
    bool file_created_ = false;
    // Batches held until the first rows arrive and the writer starts.
    std::vector<platform::arrow::RecordBatch> writer_queue_;
    std::unique_ptr<Writer> writer_;
};

// The sink's write operation, as the dispatcher calls it.
inline WResult<void> parquet_sink_write(ParquetSink& sink, const platform::arrow::RecordBatch& batch) {
    return sink.write(batch);
}

}  // namespace warehouse
