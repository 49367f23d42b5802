// The data-set code's own thin layer over DuckDB's C API: an owned in-memory
// database with its connection, batches, prepared statements whose result
// columns are read as texts, and the statement check every SQL text passes
// before it reaches DuckDB. Errors carry DuckDB's message unprefixed, so the
// callers can put their own fixed texts in front of it.
#pragma once

#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

using TextRow = std::vector<std::string>;

namespace duck_exec {

// SQL functions that change a text's case as the sheet does
// (vm::unicode_lower and vm::unicode_upper: ICU's full mappings, "ß" up to
// "SS", a word-final "Σ" down to "ς", "İ" down to "i" and a combining dot).
// DuckDB's lower and upper map one character to one. Every session knows
// them from its opening; a NULL stays NULL.
inline constexpr const char* kSheetLowerFunction = "vx_lower";
inline constexpr const char* kSheetUpperFunction = "vx_upper";
// TEXT(value, format) as the sheet computes it, over the value's text and
// the format code; no text for the sheet's error, a NULL value a blank.
inline constexpr const char* kSheetTextFunction = "vx_text";
// ROUND(number, digits) of two DOUBLEs as the sheet rounds (vm::round_half_away
// at vm::decimal_scale of the digits): typed halves away from zero, large
// numbers and digits past 22 on their decimal text. A NULL in is a NULL out.
inline constexpr const char* kSheetRoundFunction = "vx_round";

// Makes the four functions known on the connection's database; a database that
// knows them already keeps them. Fails with "register_sheet_case_functions: ".
platform::Result<void> register_sheet_case_functions(duckdb_connection con);

// An in-memory DuckDB database and the one connection the data set uses.
// The connection's default database is a compressed in-memory database
// named kDatabaseName. Whatever DuckDB spills to disk goes to a private
// folder of its own, which is removed after the database closes. Move-only;
// the connection is closed before the database.
class Session {
public:
    static constexpr const char* kDatabaseName = "dataset";

    // Fails with DuckDB's own message.
    static platform::Result<Session> open_in_memory();

    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    duckdb_connection connection() const { return con_; }
    // A further connection to the same database, for work beside the data
    // set's own connection; the caller disconnects it.
    platform::Result<duckdb_connection> connect_another() const;
    bool is_open() const { return con_ != nullptr; }
    void close();

private:
    Session() = default;
    std::optional<TempDir> spill_dir_;
    duckdb_database db_ = nullptr;
    duckdb_connection con_ = nullptr;
};

// Closes `session` on a thread of its own, for a caller that is done with
// it and should not wait while DuckDB ends its threads and frees its memory
// (tens of milliseconds after a large read). The sessions handed over are
// all closed before the process exits.
void close_later(Session session);
// Waits until every session handed to close_later so far is closed.
void wait_for_closes();

// True when the text holds a NUL byte. The C API reads statements as C
// strings, so such a text would reach DuckDB cut short; callers refuse it.
bool has_nul(std::string_view text);

// Runs one statement or several separated by semicolons.
platform::Result<void> run_batch(duckdb_connection con, std::string_view sql);

// A prepared statement; move-only.
class Prepared {
public:
    static platform::Result<Prepared> prepare(duckdb_connection con, std::string_view sql);

    Prepared(Prepared&& other) noexcept;
    Prepared& operator=(Prepared&& other) noexcept;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    // Executes and reads every result row with read_text_row.
    platform::Result<std::vector<TextRow>> text_rows();

    // Executes and reads column 0 of the first row as a 64-bit integer.
    platform::Result<int64_t> first_int64();

    // Binds the 1-based parameter `index`.
    platform::Result<void> bind_text(uint64_t index, std::string_view text);
    platform::Result<void> bind_int64(uint64_t index, int64_t value);
    platform::Result<void> bind_null(uint64_t index);
    // The type binding the statement found for parameter `index`
    // (DUCKDB_TYPE_INVALID when the statement leaves it open).
    duckdb_type parameter_type(uint64_t index) const;

    // Executes a statement whose rows are not wanted.
    platform::Result<void> execute();

    // The result columns as binding the statement found them, without
    // running it: their names and DuckDB's type ids.
    std::vector<std::string> column_names() const;
    std::vector<duckdb_type> column_type_ids() const;
    // The result columns' type names as DESCRIBE writes them ("BIGINT",
    // "DECIMAL(18,3)", "TIMESTAMP WITH TIME ZONE"); the empty text for a
    // nested, aliased or less common type, which DESCRIBE must name.
    std::vector<std::string> column_type_names() const;

private:
    Prepared() = default;
    duckdb_prepared_statement stmt_ = nullptr;
};

// Prepares and runs a statement; a failure at either stage gives DuckDB's
// message alone.
platform::Result<std::vector<TextRow>> query_text_rows(duckdb_connection con, std::string_view sql);

// The value of a DuckDB setting as text, or none when it cannot be read.
std::optional<std::string> read_setting(duckdb_connection con, std::string_view name);

// The previous value of a DuckDB setting after setting it to `value`, or
// none when it could not be read or changed.
std::optional<std::string> swap_setting(duckdb_connection con, std::string_view name, std::string_view value);

// Puts back a value read_setting or swap_setting returned (none: nothing).
// By SET, never RESET: DuckDB's RESET memory_limit shows the default again
// but leaves its buffer pool at the lowered limit. A memory size reads back
// rounded to one decimal, so it comes back within a fraction of a percent.
void restore_setting(duckdb_connection con, std::string_view name, const std::optional<std::string>& previous);

// One row of a result chunk as texts, one per result column. A column that
// is not VARCHAR, and SQL NULL, read as the empty text.
TextRow read_text_row(duckdb_data_chunk chunk, uint64_t row);

}  // namespace duck_exec
}  // namespace datatable
