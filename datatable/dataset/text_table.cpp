// read_text_table: a result read whole into rows of texts on the worker pool.
#include "datatable/dataset/text_table.h"

#include <tbb/task_group.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace datatable {

namespace {

std::string error_text(const char* text) { return text ? std::string(text) : std::string("unknown error"); }

// Chunks fetched ahead of their conversion at most: the fetched chunks
// hold their texts besides the result, so the backlog is bounded.
constexpr size_t kChunksInFlight = 64;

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
};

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
// still empty), column by column; each column's longest text raised in
// `longest`.
void fill_rows(duckdb_data_chunk chunk, uint64_t columns, TextRow* rows, std::vector<uint64_t>& longest) {
    const uint64_t n = duckdb_data_chunk_get_size(chunk);
    for (uint64_t r = 0; r < n; ++r) rows[r].resize(columns);
    for (uint64_t c = 0; c < columns; ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        if (!is_varchar(vec)) continue;  // stays empty
        const auto* data = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vec));
        uint64_t* validity = duckdb_vector_get_validity(vec);
        uint64_t most = longest[c];
        for (uint64_t r = 0; r < n; ++r) {
            if (validity && !duckdb_validity_row_is_valid(validity, r)) continue;
            const std::string_view text = string_view_of(data[r]);
            rows[r][c].assign(text.data(), text.size());
            // A text has no more characters than bytes.
            if (text.size() > most) most = std::max(most, text_chars(text));
        }
        longest[c] = most;
    }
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
    Outcome outcome;
    if (duckdb_execute_prepared(prepared.stmt, &outcome.result) != DuckDBSuccess)
        return platform::Err("Row fetch failed: " + error_text(duckdb_result_error(&outcome.result)));

    const uint64_t columns = duckdb_column_count(&outcome.result);
    TextTable table;
    table.longest.assign(columns, 0);
    // The result is complete: every row has its slot before any is filled,
    // so that the chunks fill theirs side by side.
    table.rows.resize(1 + duckdb_row_count(&outcome.result));
    table.rows[0] = std::move(leading);

    // A fetched chunk is a copy of its rows, apart from the result and the
    // chunks fetched after it: it is converted while the next is fetched.
    std::mutex longest_lock;
    tbb::task_group group;
    size_t next = 1;
    size_t in_flight = 0;
    while (true) {
        duckdb_data_chunk chunk = duckdb_fetch_chunk(outcome.result);
        if (!chunk) break;
        const uint64_t n = duckdb_data_chunk_get_size(chunk);
        // A result never yields more rows than it counted; should it, the
        // rows beyond go on after the others.
        if (next + n > table.rows.size()) {
            group.wait();
            in_flight = 0;
            table.rows.resize(next + n);
        }
        TextRow* slots = table.rows.data() + next;
        next += n;
        group.run([&, chunk, slots] {
            std::vector<uint64_t> longest(columns, 0);
            fill_rows(chunk, columns, slots, longest);
            duckdb_data_chunk done = chunk;
            duckdb_destroy_data_chunk(&done);
            const std::lock_guard<std::mutex> hold(longest_lock);
            for (uint64_t c = 0; c < columns; ++c) table.longest[c] = std::max(table.longest[c], longest[c]);
        });
        if (++in_flight == kChunksInFlight) {
            group.wait();
            in_flight = 0;
        }
    }
    group.wait();
    table.rows.resize(next);
    return table;
}

}  // namespace datatable
