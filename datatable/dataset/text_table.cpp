// read_text_table: a result read whole into rows of texts on the worker pool.
#include "datatable/dataset/text_table.h"

#include "platform/core/heap_room.h"

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <mutex>
#include <string>
#include <utility>

namespace datatable {

namespace {

std::string error_text(const char* text) { return text ? std::string(text) : std::string("unknown error"); }

// Chunks fetched ahead of their conversion at most: a fetched chunk holds
// its texts until it is converted, so the backlog is bounded.
constexpr size_t kChunksInFlight = 256;

class Statement {
public:
    ~Statement() {
        if (stmt) duckdb_destroy_prepare(&stmt);
    }
    duckdb_prepared_statement stmt = nullptr;
};

class Outcome {
public:
    ~Outcome() { duckdb_destroy_result(&result); }
    duckdb_result result{};
    std::string pending_error;
};

// What the stream may hold ahead of the reading: a file read into memory
// is held whole by its rows in any case.
constexpr const char* kWidenStreamBuffer = "1GB";

bool is_varchar(duckdb_vector vec) {
    duckdb_logical_type type = duckdb_vector_get_column_type(vec);
    const bool varchar = duckdb_get_type_id(type) == DUCKDB_TYPE_VARCHAR;
    duckdb_destroy_logical_type(&type);
    return varchar;
}

// The bytes of a string value: up to 12 are held in the value itself.
std::string_view string_view_of(const duckdb_string_t& s) {
    const uint32_t length = s.value.inlined.length;
    if (length <= sizeof(s.value.inlined.inlined)) return {s.value.inlined.inlined, length};
    return {s.value.pointer.ptr, length};
}

// The rows of one chunk, written into `rows` (one slot per chunk row, each
// still empty), row by row, so that each row's cells are written once into
// the one block it holds them in; each column's longest text raised in
// `longest`.
void fill_rows(duckdb_data_chunk chunk, uint64_t columns, TextRow* rows, std::vector<uint64_t>& longest) {
    const uint64_t n = duckdb_data_chunk_get_size(chunk);
    struct Column {
        // Null for a column that is not VARCHAR: its cells stay empty.
        const duckdb_string_t* data = nullptr;
        uint64_t* validity = nullptr;
    };
    std::vector<Column> cols(columns);
    for (uint64_t c = 0; c < columns; ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        if (!is_varchar(vec)) continue;
        cols[c].data = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vec));
        cols[c].validity = duckdb_vector_get_validity(vec);
    }
    for (uint64_t r = 0; r < n; ++r) {
        TextRow& row = rows[r];
        row.reserve(columns);
        for (uint64_t c = 0; c < columns; ++c) {
            const Column& col = cols[c];
            if (!col.data || (col.validity && !duckdb_validity_row_is_valid(col.validity, r))) {
                row.emplace_back();
                continue;
            }
            const std::string_view text = string_view_of(col.data[r]);
            row.emplace_back(text);
            // A text has no more characters than bytes.
            if (text.size() > longest[c]) longest[c] = std::max(longest[c], text_chars(text));
        }
    }
}

// What the rows of a chunk take on the heap: each row a block of its texts,
// each text too long to be held in its place a block of its own (with the
// allocator's header beside each block).
size_t chunk_heap_bytes(duckdb_data_chunk chunk, uint64_t columns) {
    constexpr size_t kBlockHeader = 16;
    const uint64_t n = duckdb_data_chunk_get_size(chunk);
    size_t bytes = static_cast<size_t>(n * (columns * sizeof(std::string) + kBlockHeader));
    for (uint64_t c = 0; c < columns; ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        if (!is_varchar(vec)) continue;
        const auto* data = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vec));
        uint64_t* validity = duckdb_vector_get_validity(vec);
        for (uint64_t r = 0; r < n; ++r) {
            if (validity && !duckdb_validity_row_is_valid(validity, r)) continue;
            const uint32_t length = data[r].value.inlined.length;
            if (length >= sizeof(std::string)) bytes += length + 1 + kBlockHeader;
        }
    }
    return bytes;
}

}  // namespace

uint64_t text_chars(std::string_view text) {
    uint64_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

platform::Result<TextTable> read_text_table(duckdb_connection con, std::string_view sql, TextRow leading) {
    if (duck_exec::has_nul(sql)) return platform::Err("Data query failed: statement text contains a NUL byte");
    const std::string text(sql);
    Statement prepared;
    if (duckdb_prepare(con, text.c_str(), &prepared.stmt) != DuckDBSuccess)
        return platform::Err("Data query failed: " + error_text(duckdb_prepare_error(prepared.stmt)));

    // The rows stream: a streamed chunk is handed over, not copied out of a
    // finished result. DuckDB's readers run ahead into the stream's buffer,
    // which is widened for this read and put back after it.
    std::optional<std::string> buffer = duck_exec::swap_setting(con, "streaming_buffer_size", kWidenStreamBuffer);
    Outcome outcome;
    const bool ran = [&] {
        duckdb_pending_result pending = nullptr;
        if (duckdb_pending_prepared_streaming(prepared.stmt, &pending) != DuckDBSuccess) {
            outcome.pending_error = error_text(pending ? duckdb_pending_error(pending) : nullptr);
            duckdb_destroy_pending(&pending);
            return false;
        }
        const bool done = duckdb_execute_pending(pending, &outcome.result) == DuckDBSuccess;
        duckdb_destroy_pending(&pending);
        if (!done) outcome.pending_error = error_text(duckdb_result_error(&outcome.result));
        return done;
    }();
    if (!ran) {
        duck_exec::restore_setting(con, "streaming_buffer_size", buffer);
        return platform::Err("Row fetch failed: " + outcome.pending_error);
    }

    const uint64_t columns = duckdb_column_count(&outcome.result);
    // One part per chunk, in the stream's order (the result's); a deque
    // keeps each part where it is while later ones are added.
    std::deque<std::vector<TextRow>> parts;
    std::vector<uint64_t> longest(columns, 0);
    std::mutex longest_lock;
    const auto convert = [&](duckdb_data_chunk chunk, std::vector<TextRow>& part) {
        std::vector<uint64_t> most(columns, 0);
        const uint64_t n = duckdb_data_chunk_get_size(chunk);
        // The chunk's rows and texts are made on this thread's heap, whose
        // room is made for them at once.
        platform::make_heap_room(chunk_heap_bytes(chunk, columns));
        part.resize(n);
        fill_rows(chunk, columns, part.data(), most);
        duckdb_destroy_data_chunk(&chunk);
        const std::lock_guard<std::mutex> hold(longest_lock);
        for (uint64_t c = 0; c < columns; ++c) longest[c] = std::max(longest[c], most[c]);
    };
    tbb::task_group group;
    std::atomic<size_t> in_flight = 0;
    while (duckdb_data_chunk chunk = duckdb_fetch_chunk(outcome.result)) {
        std::vector<TextRow>& part = parts.emplace_back();
        // With the pool behind, the caller converts the chunk itself: the
        // backlog stays bounded and drains where the pool has no threads.
        if (in_flight.load() >= kChunksInFlight) {
            convert(chunk, part);
            continue;
        }
        ++in_flight;
        group.run([&convert, &in_flight, chunk, slot = &part] {
            convert(chunk, *slot);
            --in_flight;
        });
    }
    group.wait();
    // A stream tells of its failure when the next chunk does not come.
    const char* failed = duckdb_result_error(&outcome.result);
    std::optional<std::string> failure = failed ? std::optional<std::string>(failed) : std::nullopt;
    duck_exec::restore_setting(con, "streaming_buffer_size", buffer);
    if (failure) return platform::Err("Row fetch failed: " + *failure);

    // The parts moved into one list behind the leading row, side by side.
    std::vector<size_t> starts;
    starts.reserve(parts.size());
    size_t total = 1;
    for (const std::vector<TextRow>& part : parts) {
        starts.push_back(total);
        total += part.size();
    }
    TextTable table;
    table.longest = std::move(longest);
    table.rows.resize(total);
    table.rows[0] = std::move(leading);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, parts.size()), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t p = span.begin(); p != span.end(); ++p) {
            std::move(parts[p].begin(), parts[p].end(), table.rows.begin() + static_cast<std::ptrdiff_t>(starts[p]));
            std::vector<TextRow>().swap(parts[p]);
        }
    });
    return table;
}

}  // namespace datatable
