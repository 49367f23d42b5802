#include "warehouse/sink/parquet_sink.h"

#include "platform/arrow/ipc_schema.h"
#include "platform/duckdb/duck.h"

#include <duckdb.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace warehouse {

using platform::arrow::RecordBatch;
using platform::arrow::Type;

namespace {

constexpr const char* kCreateStep = "create parquet writer";
constexpr const char* kWriteStep = "write parquet batch";
constexpr const char* kCloseStep = "close parquet writer";

// Batches the sink holds for the writer thread: enough for the stream to go
// on arriving while the writer compresses and writes a row group, and still
// small, since every batch is already bounded by the query stream.
constexpr size_t kFeedCapacity = 8;

// The most rows a row group holds whatever its byte target: DuckDB writes a
// row group only once it is complete, so groups of this size are written
// while the stream still arrives instead of all at once after its end.
constexpr uint64_t kMaxRowGroupRows = 122'880;

duckdb_type duck_type(Type t) {
    switch (t) {
        case Type::Boolean: return DUCKDB_TYPE_BOOLEAN;
        case Type::Int16: return DUCKDB_TYPE_SMALLINT;
        case Type::Int32: return DUCKDB_TYPE_INTEGER;
        case Type::Int64: return DUCKDB_TYPE_BIGINT;
        case Type::Float32: return DUCKDB_TYPE_FLOAT;
        case Type::Float64: return DUCKDB_TYPE_DOUBLE;
        case Type::Utf8: return DUCKDB_TYPE_VARCHAR;
        case Type::Binary: return DUCKDB_TYPE_BLOB;
    }
    return DUCKDB_TYPE_VARCHAR;
}

std::string take_error(duckdb_error_data err) {
    std::string msg = duckdb_error_data_message(err) ? duckdb_error_data_message(err) : "unknown error";
    duckdb_destroy_error_data(&err);
    return msg;
}

}  // namespace

// The writer thread's side: DuckDB, the COPY statement and the queue it
// reads from. Everything the scan callbacks touch lives here.
struct ParquetSink::Writer {
    platform::arrow::SchemaRef schema;
    uint64_t row_group_rows = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<RecordBatch> queue;
    bool closed = false;   // no more batches: the scan ends the table
    bool aborted = false;  // the sink was dropped: the scan fails the COPY
    bool done = false;     // the COPY returned
    std::optional<std::string> copy_error;

    duckdb_database db = nullptr;
    duckdb_connection copy_con = nullptr;
    duckdb_connection convert_con = nullptr;  // for the Arrow conversion inside the scan
    duckdb_arrow_converted_schema converted = nullptr;
    std::thread thread;

    ~Writer() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                aborted = true;
            }
            changed.notify_all();
            thread.join();
        }
        if (converted) duckdb_destroy_arrow_converted_schema(&converted);
        if (convert_con) duckdb_disconnect(&convert_con);
        if (copy_con) duckdb_disconnect(&copy_con);
        if (db) duckdb_close(&db);
    }

    // Waits for room; false when the COPY has already ended (with an error).
    bool push(RecordBatch batch) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return queue.size() < kFeedCapacity || done; });
        if (done) return false;
        queue.push_back(std::move(batch));
        changed.notify_all();
        return true;
    }

    struct ScanState {
        std::optional<RecordBatch> batch;
        int64_t offset = 0;
    };

    static void bind(duckdb_bind_info info) {
        // Columns are bound as c0, c1, ... since a result may repeat a name,
        // which a table function may not; the COPY's select list names them.
        auto* w = static_cast<Writer*>(duckdb_bind_get_extra_info(info));
        for (size_t i = 0; i < w->schema->size(); ++i) {
            duckdb_logical_type t = duckdb_create_logical_type(duck_type(w->schema->field(i).type));
            duckdb_bind_add_result_column(info, ("c" + std::to_string(i)).c_str(), t);
            duckdb_destroy_logical_type(&t);
        }
    }

    static void init(duckdb_init_info info) {
        duckdb_init_set_init_data(info, new ScanState, [](void* p) { delete static_cast<ScanState*>(p); });
        duckdb_init_set_max_threads(info, 1);
    }

    static void scan(duckdb_function_info info, duckdb_data_chunk output) {
        auto* w = static_cast<Writer*>(duckdb_function_get_extra_info(info));
        auto* st = static_cast<ScanState*>(duckdb_function_get_init_data(info));
        while (!st->batch || st->offset >= st->batch->num_rows()) {
            st->batch.reset();
            std::unique_lock lock(w->mutex);
            w->changed.wait(lock, [&] { return !w->queue.empty() || w->closed || w->aborted; });
            if (w->aborted) {
                lock.unlock();
                duckdb_function_set_error(info, "staging file abandoned before it was finished");
                return;
            }
            if (w->queue.empty()) {
                duckdb_data_chunk_set_size(output, 0);
                return;
            }
            st->batch.emplace(std::move(w->queue.front()));
            w->queue.pop_front();
            st->offset = 0;
            w->changed.notify_all();
        }
        int64_t n = std::min<int64_t>(int64_t(duckdb_vector_size()), st->batch->num_rows() - st->offset);
        ArrowArray arr;
        platform::arrow::export_batch(*st->batch, st->offset, n, &arr);
        duckdb_data_chunk chunk = nullptr;
        duckdb_error_data err = duckdb_data_chunk_from_arrow(w->convert_con, &arr, w->converted, &chunk);
        if (err && duckdb_error_data_has_error(err)) {
            std::string msg = take_error(err);
            if (arr.release) arr.release(&arr);
            duckdb_function_set_error(info, msg.c_str());
            return;
        }
        if (err) duckdb_destroy_error_data(&err);
        idx_t cols = duckdb_data_chunk_get_column_count(output);
        for (idx_t c = 0; c < cols; ++c)
            duckdb_vector_reference_vector(duckdb_data_chunk_get_vector(output, c), duckdb_data_chunk_get_vector(chunk, c));
        duckdb_data_chunk_set_size(output, idx_t(n));
        duckdb_destroy_data_chunk(&chunk);
        st->offset += n;
    }
};

ParquetSink::ParquetSink(std::filesystem::path path, SinkOptions options)
    : path_(std::move(path)), options_(options) {}

ParquetSink ParquetSink::create(std::filesystem::path path, SinkOptions options) {
    return ParquetSink(std::move(path), options);
}

ParquetSink::ParquetSink(ParquetSink&&) noexcept = default;
ParquetSink& ParquetSink::operator=(ParquetSink&&) noexcept = default;
ParquetSink::~ParquetSink() = default;

uint64_t ParquetSink::row_group_rows() const { return writer_ ? writer_->row_group_rows : 0; }

WResult<void> ParquetSink::start_writer() {
    auto w = std::make_unique<Writer>();
    w->schema = schema_;
    // Row groups by rows, sized from what has arrived so far: DuckDB honours
    // a byte size only when it may reorder rows.
    uint64_t rows = 0, bytes = 0;
    for (const auto& b : writer_queue_) {
        rows += uint64_t(b.num_rows());
        bytes += b.buffer_bytes();
    }
    uint64_t per_row = rows ? std::max<uint64_t>(1, bytes / rows) : 1;
    w->row_group_rows = std::clamp<uint64_t>(options_.row_group_bytes / per_row, 1, kMaxRowGroupRows);

    auto fail = [](const std::string& text) {
        return WarehouseError::internal(std::string(kCreateStep) + ": " + text);
    };
    duckdb_config config = nullptr;
    duckdb_create_config(&config);
    duckdb_set_config(config, "threads", "1");
    char* open_error = nullptr;
    bool opened = duckdb_open_ext(nullptr, &w->db, config, &open_error) == DuckDBSuccess;
    duckdb_destroy_config(&config);
    if (!opened) {
        std::string msg = open_error ? open_error : "cannot open DuckDB";
        if (open_error) duckdb_free(open_error);
        return fail(msg);
    }
    if (duckdb_connect(w->db, &w->copy_con) != DuckDBSuccess || duckdb_connect(w->db, &w->convert_con) != DuckDBSuccess)
        return fail("cannot connect to DuckDB");

    ArrowSchema arrow_schema;
    platform::arrow::export_schema(*schema_, &arrow_schema);
    duckdb_error_data err = duckdb_schema_from_arrow(w->convert_con, &arrow_schema, &w->converted);
    if (arrow_schema.release) arrow_schema.release(&arrow_schema);
    if (err && duckdb_error_data_has_error(err)) return fail(take_error(err));
    if (err) duckdb_destroy_error_data(&err);

    duckdb_table_function fn = duckdb_create_table_function();
    duckdb_table_function_set_name(fn, "vx_staged_batches");
    duckdb_table_function_set_extra_info(fn, w.get(), nullptr);
    duckdb_table_function_set_bind(fn, &Writer::bind);
    duckdb_table_function_set_init(fn, &Writer::init);
    duckdb_table_function_set_function(fn, &Writer::scan);
    bool registered = duckdb_register_table_function(w->copy_con, fn) == DuckDBSuccess;
    duckdb_destroy_table_function(&fn);
    if (!registered) return fail("cannot register the batch source");

    // The file exists already (created 0600 by the sink): written in place,
    // never through a temporary file of DuckDB's own.
    std::string select;
    for (size_t i = 0; i < schema_->size(); ++i)
        select += fmt::format("{}c{} AS {}", i ? ", " : "", i, platform::duck::quote_identifier(schema_->field(i).name));
    // Arrow readers restore the batches' exact types from "ARROW:schema".
    std::string sql = fmt::format(
        "COPY (SELECT {} FROM vx_staged_batches()) TO {} "
        "(FORMAT PARQUET, COMPRESSION SNAPPY, ROW_GROUP_SIZE {}, USE_TMP_FILE false, "
        "KV_METADATA {{'ARROW:schema': {}}})",
        select, platform::duck::quote_literal(path_.string()), w->row_group_rows,
        platform::duck::quote_literal(platform::arrow::schema_metadata_value(*schema_)));
    Writer* raw = w.get();
    raw->thread = std::thread([raw, sql] {
        duckdb_result result;
        std::optional<std::string> error;
        if (duckdb_query(raw->copy_con, sql.c_str(), &result) != DuckDBSuccess)
            error = duckdb_result_error(&result) ? duckdb_result_error(&result) : "COPY failed";
        duckdb_destroy_result(&result);
        std::lock_guard lock(raw->mutex);
        raw->copy_error = std::move(error);
        raw->done = true;
        raw->changed.notify_all();
    });
    bool fed = true;
    for (auto& b : writer_queue_)
        if (fed) fed = raw->push(std::move(b));
    writer_queue_.clear();
    writer_ = std::move(w);
    if (!fed) {
        std::lock_guard lock(writer_->mutex);
        return fail(writer_->copy_error.value_or("the writer stopped"));
    }
    return {};
}

WResult<void> ParquetSink::write(const RecordBatch& batch) {
    if (!file_created_) {
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return WarehouseError::internal(
                fmt::format("open staging parquet {}: {}", path_.string(), std::strerror(errno)));
        // A file left over from an earlier run keeps its mode through O_TRUNC.
        fchmod(fd, 0600);
        ::close(fd);
        file_created_ = true;
        schema_ = batch.schema_ref();
    } else if (batch.schema() != *schema_) {
        return WarehouseError::internal(
            std::string(kWriteStep) + ": the batch's schema differs from the staging file's schema");
    }
    if (!writer_) {
        // Wait for the first rows before choosing the row-group size.
        writer_queue_.push_back(batch);
        if (batch.num_rows() > 0)
            if (auto started = start_writer(); !started) return started;
    } else if (!writer_->push(batch)) {
        std::lock_guard lock(writer_->mutex);
        return WarehouseError::internal(std::string(kWriteStep) + ": " +
                                        writer_->copy_error.value_or("the writer stopped"));
    }
    rows_ += uint64_t(batch.num_rows());
    return {};
}

WResult<SinkSummary> ParquetSink::finish() && {
    if (!file_created_) return SinkSummary{0, 0};
    if (!writer_)
        if (auto started = start_writer(); !started) return started.error();
    {
        std::lock_guard lock(writer_->mutex);
        writer_->closed = true;
    }
    writer_->changed.notify_all();
    writer_->thread.join();
    std::optional<std::string> error;
    {
        std::lock_guard lock(writer_->mutex);
        error = writer_->copy_error;
    }
    writer_.reset();
    if (error) return WarehouseError::internal(std::string(kCloseStep) + ": " + *error);
    struct stat st {};
    uint64_t size = ::stat(path_.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    return SinkSummary{rows_, size};
}

}  // namespace warehouse
