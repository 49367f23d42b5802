// The data-set code's thin layer over DuckDB's C API.
#include "datatable/dataset/duck_exec.h"

#include "formula-vm/functions/eval.h"
#include "formula/parser.h"
#include "formula-vm/rounding.h"
#include "formula-vm/text.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace datatable::duck_exec {

namespace {

// Copies the message into a string of its own, so the caller can free or destroy the DuckDB object
// that holds the text afterwards. It frees nothing itself.
std::string take_error(const char* text) { return text ? std::string(text) : std::string("unknown error"); }

// Owns one query result for a scope. DuckDB wants the result destroyed even after a failed query,
// since the error text lives in it; the zeroed start value makes destruction harmless when no
// query ran. Error returns copy the message while the guard is still alive.
class ResultGuard {
public:
    ResultGuard() = default;
    ResultGuard(const ResultGuard&) = delete;
    ResultGuard& operator=(const ResultGuard&) = delete;
    ~ResultGuard() { duckdb_destroy_result(&result); }
    duckdb_result result{};
};

// Owns a fetched chunk. duckdb_fetch_chunk gives null at the end of a result, so null is a normal
// state here and is not passed on to the destroy call. Vectors and string pointers read from the
// chunk are valid only while the guard lives.
class ChunkGuard {
public:
    explicit ChunkGuard(duckdb_data_chunk c) : chunk(c) {}
    ChunkGuard(const ChunkGuard&) = delete;
    ChunkGuard& operator=(const ChunkGuard&) = delete;
    ~ChunkGuard() {
        if (chunk) duckdb_destroy_data_chunk(&chunk);
    }
    duckdb_data_chunk chunk;
};

// The text readers ask this before they cast a vector's data to duckdb_string_t, because any other
// column type has a different element layout. The logical type is a handle the caller owns, so it
// is destroyed once the id is read.
bool is_varchar(duckdb_vector vec) {
    duckdb_logical_type type = duckdb_vector_get_column_type(vec);
    bool varchar = duckdb_get_type_id(type) == DUCKDB_TYPE_VARCHAR;
    duckdb_destroy_logical_type(&type);
    return varchar;
}

// A null validity mask means that every row of the vector is valid. A NULL and an empty text both
// come back as "", so callers that must tell them apart have to read the mask themselves.
std::string string_at(duckdb_string_t* data, uint64_t* validity, uint64_t row) {
    if (validity && !duckdb_validity_row_is_valid(validity, row)) return {};
    // Points at the element instead of copying it: DuckDB keeps short texts inside duckdb_string_t
    // itself, so the data pointer of a local copy would end with that copy.
    duckdb_string_t* s = &data[row];
    return std::string(duckdb_string_t_data(s), duckdb_string_t_length(*s));
}

// Appends every row of a chunk, reading column by column.
void append_chunk_rows(duckdb_data_chunk chunk, uint64_t columns, std::vector<TextRow>& out) {
    uint64_t n = duckdb_data_chunk_get_size(chunk);
    // New rows go behind those of earlier chunks: with 2048 rows already in out and a chunk of
    // 100, they take indexes 2048 to 2147.
    size_t base = out.size();
    out.resize(base + n);
    // Each row gets its full width first, so skipped columns still hold an empty text and column
    // indexes stay aligned with the query.
    for (uint64_t r = 0; r < n; ++r) out[base + r].resize(columns);
    for (uint64_t c = 0; c < columns; ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        if (!is_varchar(vec)) continue;  // stays empty
        auto* data = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vec));
        uint64_t* validity = duckdb_vector_get_validity(vec);
        for (uint64_t r = 0; r < n; ++r) out[base + r][c] = string_at(data, validity, r);
    }
}

// The thread close_later hands sessions to, started with the first one. At
// exit it closes what it still holds and is joined: no database is left
// closing while the process tears down.
class Closer {
public:
    // The flag is set under the mutex so that the worker cannot miss it between testing its
    // condition and going to sleep. The join comes after the lock is released, because the worker
    // needs the mutex to finish.
    ~Closer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // Queues the session and returns without waiting for it to close. A thread started here blocks
    // on the mutex in run() until this method leaves, and then finds the session in the queue.
    void add(Session session) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(session));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_one();
    }

    // An empty queue is not enough: run() takes a session out before closing it, and closing_
    // covers that gap. When nothing was ever queued, this returns at once.
    void wait_until_idle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !closing_; });
    }

private:
    // Worker loop. The mutex is held everywhere except during the close itself, so the queue and
    // both flags are read and changed under it.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping_ is set. With sessions still queued,
            // a stop request lets the loop go on, so they are all closed before the thread ends.
            if (queue_.empty()) return;
            Session session = std::move(queue_.front());
            queue_.pop_front();
            // Set before the mutex is released, so a waiter that sees the queue empty still knows
            // a close is under way.
            closing_ = true;
            // Closing a database can take a while; without the unlock, add() would block its
            // caller for that long. The explicit close() also leaves nothing for the local
            // session's destructor, which runs with the mutex held again.
            lock.unlock();
            session.close();
            lock.lock();
            closing_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool closing_ = false;
    std::deque<Session> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// Created at first use and destroyed at process exit, which is when ~Closer drains the queue and
// joins the thread.
Closer& closer() {
    static Closer c;
    return c;
}

// A case function over one chunk: each text through `change`, a NULL
// staying NULL. Runs on DuckDB's threads; nothing may escape into DuckDB
// but an error set on the call.
template <std::string (*change)(std::string_view)>
void sheet_case(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
    try {
        const idx_t rows = duckdb_data_chunk_get_size(input);
        duckdb_vector texts = duckdb_data_chunk_get_vector(input, 0);
        auto* data = static_cast<duckdb_string_t*>(duckdb_vector_get_data(texts));
        uint64_t* valid = duckdb_vector_get_validity(texts);
        // An output vector may have no validity mask until one is asked for. This must come before
        // the mask pointer is fetched, or the pointer could be null when a row is marked invalid.
        duckdb_vector_ensure_validity_writable(output);
        uint64_t* out_valid = duckdb_vector_get_validity(output);
        for (idx_t i = 0; i < rows; ++i) {
            if (valid && !duckdb_validity_row_is_valid(valid, i)) {
                duckdb_validity_set_row_invalid(out_valid, i);
                continue;
            }
            // The view points into the input vector, and the length goes with it because DuckDB's
            // strings are not read up to a terminator.
            const std::string changed =
                change(std::string_view(duckdb_string_t_data(&data[i]), duckdb_string_t_length(data[i])));
            // DuckDB copies the bytes into the output vector, so the temporary may end with this
            // iteration even if the new text is longer than the input.
            duckdb_vector_assign_string_element_len(output, i, changed.data(), changed.size());
        }
    } catch (const std::exception& e) {
        duckdb_scalar_function_set_error(info, (std::string("sheet case function: ") + e.what()).c_str());
    }
}

// TEXT(value, format) as a cell of the sheet computes it, the value read as
// the sheet reads a cell holding that text (a number, a date, a text);
// none for an error. The formula is parsed once per format code, since a
// column's rows mostly share one.
class SheetText {
public:
    // Builds the formula TEXT(A1, "format"), parses it, and evaluates it with a reader that
    // supplies value as cell A1. Consecutive calls with the same format reuse the parse, a failed
    // parse included; a changed format replaces it, so alternating formats are parsed every time.
    std::optional<std::string> operator()(std::string_view value, std::string_view format) {
        // parsed_ is tested as well as the text because format_ starts empty: a first call with an
        // empty format would otherwise look cached and read an unset optional.
        if (!parsed_ || format != format_) {
            format_.assign(format);
            std::string quoted;
            // Inner quotes are doubled so that the format stays one string literal in the formula:
            // 0 "kg" becomes TEXT(A1, "0 ""kg""").
            for (char c : format) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            parsed_.emplace(formula::parse("TEXT(A1, \"" + quoted + "\")"));
        }
        if (!parsed_->ok()) return std::nullopt;  // "#PARSE!"
        functions::EvalContext ctx;
        // Row and column are zero-based, so 0, 0 without a sheet name is A1. Any other reference
        // reads as a blank cell. The lambda keeps a view of value, which is enough because ctx
        // ends with this call.
        ctx.reader = [value](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
            return !sheet && row == 0 && col == 0 ? std::string(value) : std::string();
        };
        functions::EvalResult r = functions::eval(parsed_->value(), ctx);
        // Error texts may arrive without their leading '#'. Adding it gives one spelling to
        // compare: VALUE! becomes #VALUE! and then matches the list below.
        std::string shown = r.is_err() && (r.text.empty() || r.text.front() != '#') ? "#" + r.text : std::move(r.text);
        static constexpr std::string_view kErrors[] = {"#VALUE!", "#NUM!", "#DIV/0!", "#N/A", "#NAME?",
                                                       "#REF!",   "#NULL!", "#ARG!",  "#PARSE!"};
        for (std::string_view e : kErrors)
            if (shown == e) return std::nullopt;
        return shown;
    }

private:
    std::string format_;
    std::optional<formula::ParseResult<formula::Expr>> parsed_;
};

// TEXT over one chunk: a NULL value is a blank cell, a NULL format no text.
void sheet_text_function(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
    try {
        const idx_t rows = duckdb_data_chunk_get_size(input);
        duckdb_vector values = duckdb_data_chunk_get_vector(input, 0);
        duckdb_vector formats = duckdb_data_chunk_get_vector(input, 1);
        auto* value_data = static_cast<duckdb_string_t*>(duckdb_vector_get_data(values));
        auto* format_data = static_cast<duckdb_string_t*>(duckdb_vector_get_data(formats));
        uint64_t* value_valid = duckdb_vector_get_validity(values);
        uint64_t* format_valid = duckdb_vector_get_validity(formats);
        duckdb_vector_ensure_validity_writable(output);
        uint64_t* out_valid = duckdb_vector_get_validity(output);
        // Takes the vector's data pointer and an index, not an element by value, because a short
        // text is stored inside the element and the returned view must point into the vector.
        const auto text_at = [](duckdb_string_t* data, idx_t i) {
            return std::string_view(duckdb_string_t_data(&data[i]), duckdb_string_t_length(data[i]));
        };
        // One instance per chunk: the cached formula is shared by the chunk's rows but not between
        // calls, which DuckDB may run on several threads at once.
        SheetText sheet_text;
        for (idx_t i = 0; i < rows; ++i) {
            if (format_valid && !duckdb_validity_row_is_valid(format_valid, i)) {
                duckdb_validity_set_row_invalid(out_valid, i);
                continue;
            }
            // The data slot of a NULL row has no defined content, so the blank case passes an
            // empty view below instead of reading the slot. A NULL value therefore can still give
            // a text, depending on the format.
            const bool blank = value_valid && !duckdb_validity_row_is_valid(value_valid, i);
            const std::optional<std::string> shown =
                sheet_text(blank ? std::string_view() : text_at(value_data, i), text_at(format_data, i));
            // An error result or a format that does not parse becomes SQL NULL for this row alone;
            // the other rows of the chunk go on.
            if (!shown) {
                duckdb_validity_set_row_invalid(out_valid, i);
                continue;
            }
            duckdb_vector_assign_string_element_len(output, i, shown->data(), shown->size());
        }
    } catch (const std::exception& e) {
        duckdb_scalar_function_set_error(info, (std::string("sheet text function: ") + e.what()).c_str());
    }
}

// ROUND over one chunk of numbers and digits counts.
void sheet_round_function(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
    // The casts to double match the DOUBLE parameters and return type declared in
    // register_round_function; changing a type there means changing it here. DuckDB casts other
    // numeric arguments to DOUBLE before the call.
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector numbers = duckdb_data_chunk_get_vector(input, 0);
    duckdb_vector digits = duckdb_data_chunk_get_vector(input, 1);
    const auto* x = static_cast<const double*>(duckdb_vector_get_data(numbers));
    const auto* d = static_cast<const double*>(duckdb_vector_get_data(digits));
    uint64_t* x_valid = duckdb_vector_get_validity(numbers);
    uint64_t* d_valid = duckdb_vector_get_validity(digits);
    (void)info;
    auto* out = static_cast<double*>(duckdb_vector_get_data(output));
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    for (idx_t i = 0; i < rows; ++i) {
        // A NULL in either argument gives NULL, and the row's output slot stays unwritten, since a
        // reader has to check the mask first.
        if ((x_valid && !duckdb_validity_row_is_valid(x_valid, i)) ||
            (d_valid && !duckdb_validity_row_is_valid(d_valid, i))) {
            duckdb_validity_set_row_invalid(out_valid, i);
            continue;
        }
        out[i] = vm::round_half_away(x[i], vm::decimal_scale(d[i]));
    }
}

std::string sheet_lower(std::string_view text) { return vm::unicode_lower(text); }
std::string sheet_upper(std::string_view text) { return vm::unicode_upper(text); }

// Whether the connection's catalogue holds a function of that name.
bool knows_function(duckdb_connection con, const char* name) {
    auto rows = query_text_rows(
        con, fmt::format("SELECT 1 FROM duckdb_functions() WHERE function_name = '{}' LIMIT 1", name));
    return rows && !rows->empty();
}

// Registers a scalar function whose parameters and result are all VARCHAR. The count must match
// the input vectors the body reads: one for the case functions, two for the TEXT function.
platform::Result<void> register_text_function(duckdb_connection con, const char* name, duckdb_scalar_function_t body,
                                              int parameters = 1) {
    duckdb_scalar_function fn = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(fn, name);
    duckdb_logical_type text = duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    for (int i = 0; i < parameters; ++i) duckdb_scalar_function_add_parameter(fn, text);
    duckdb_scalar_function_set_return_type(fn, text);
    // Both handles belong to this method. The function description keeps its own copy of the type,
    // and the catalogue its own copy of the description, so each is destroyed right after use,
    // whether or not registration worked.
    duckdb_destroy_logical_type(&text);
    duckdb_scalar_function_set_function(fn, body);
    const duckdb_state state = duckdb_register_scalar_function(con, fn);
    duckdb_destroy_scalar_function(&fn);
    // Refused also where the database knows the name already, which is
    // none of our business to undo.
    if (state == DuckDBError && !knows_function(con, name))
        return platform::Err(fmt::format("register_sheet_case_functions: DuckDB refused the function {}", name));
    return platform::Ok();
}

// Same pattern as register_text_function, with two DOUBLE parameters and a DOUBLE result. A
// refusal counts as success here too when the name is already in the catalogue, so registering
// again on the same database does no harm.
platform::Result<void> register_round_function(duckdb_connection con) {
    duckdb_scalar_function fn = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(fn, kSheetRoundFunction);
    duckdb_logical_type number = duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE);
    duckdb_scalar_function_add_parameter(fn, number);
    duckdb_scalar_function_add_parameter(fn, number);
    duckdb_scalar_function_set_return_type(fn, number);
    duckdb_destroy_logical_type(&number);
    duckdb_scalar_function_set_function(fn, sheet_round_function);
    const duckdb_state state = duckdb_register_scalar_function(con, fn);
    duckdb_destroy_scalar_function(&fn);
    if (state == DuckDBError && !knows_function(con, kSheetRoundFunction))
        return platform::Err(fmt::format("register_sheet_case_functions: DuckDB refused the function {}",
                                         kSheetRoundFunction));
    return platform::Ok();
}

}  // namespace

void close_later(Session session) { closer().add(std::move(session)); }

void wait_for_closes() { closer().wait_until_idle(); }

// Opens a further connection to the same database. The session keeps no record of it, so the
// caller owns it and must disconnect it. A session that was closed or moved from has a null db_
// and gives the error.
platform::Result<duckdb_connection> Session::connect_another() const {
    duckdb_connection con = nullptr;
    if (!db_ || duckdb_connect(db_, &con) != DuckDBSuccess) {
        return platform::Err("could not connect to the in-memory database");
    }
    // The data set's objects live in its compressed database.
    if (auto done = run_batch(con, std::string("USE ") + kDatabaseName); !done) {
        duckdb_disconnect(&con);
        return done.error();
    }
    return con;
}

// Builds the session step by step in a local object: after an early error return its destructor
// releases whatever was opened so far, the spill directory included. Only the configuration handle
// needs freeing by hand on each path.
platform::Result<Session> Session::open_in_memory() {
    Session s;
    auto spill = TempDir::create("duckdb-");
    if (!spill) return spill.error();
    // The directory is stored in the session before the database opens, because DuckDB spills into
    // it for as long as the database lives.
    s.spill_dir_.emplace(std::move(spill).value());
    duckdb_config config = nullptr;
    if (duckdb_create_config(&config) != DuckDBSuccess) return platform::Err("could not create a DuckDB configuration");
    std::string spill_path = s.spill_dir_->path().string();
    if (duckdb_set_config(config, "temp_directory", spill_path.c_str()) != DuckDBSuccess) {
        duckdb_destroy_config(&config);
        return platform::Err("could not set DuckDB's temp_directory");
    }
    // Memory DuckDB frees goes back to the system in the background rather
    // than staying with the allocator until a later allocation reuses it.
    if (duckdb_set_config(config, "allocator_background_threads", "true") != DuckDBSuccess) {
        duckdb_destroy_config(&config);
        return platform::Err("could not set DuckDB's allocator_background_threads");
    }
    char* error = nullptr;
    // A null path asks for an in-memory database. DuckDB takes over the settings while opening, so
    // the configuration is destroyed right after, on success and failure alike.
    duckdb_state opened = duckdb_open_ext(nullptr, &s.db_, config, &error);
    duckdb_destroy_config(&config);
    if (opened != DuckDBSuccess) {
        // The message is allocated by DuckDB: it is copied first and then released with
        // duckdb_free.
        std::string msg = take_error(error);
        if (error) duckdb_free(error);
        s.db_ = nullptr;
        return platform::Err(msg);
    }
    if (duckdb_connect(s.db_, &s.con_) != DuckDBSuccess) {
        s.con_ = nullptr;
        return platform::Err("could not connect to the in-memory database");
    }
    // DuckDB keeps the tables of its default in-memory database
    // uncompressed: a 10-million-row text table takes over a gigabyte there
    // and about a fifth of that compressed. The data set's objects live in
    // a compressed in-memory database, made the connection's default so
    // that every statement names them as before.
    std::string attach = std::string("ATTACH ':memory:' AS ") + kDatabaseName + " (COMPRESS); USE " + kDatabaseName;
    if (auto done = run_batch(s.con_, attach); !done) return done.error();
    // Comes last because it needs a working connection. A refused function fails the whole
    // opening, so a session is not handed out without the sheet functions.
    if (auto known = register_sheet_case_functions(s.con_); !known) return known.error();
    return s;
}

// Registers the functions one after another and stops at the first failure. Those registered
// before it stay in the catalogue, and a repeated call accepts them through the known-name check.
platform::Result<void> register_sheet_case_functions(duckdb_connection con) {
    if (auto done = register_text_function(con, kSheetLowerFunction, sheet_case<sheet_lower>); !done) return done;
    if (auto done = register_text_function(con, kSheetTextFunction, sheet_text_function, 2); !done) return done;
    if (auto done = register_round_function(con); !done) return done;
    return register_text_function(con, kSheetUpperFunction, sheet_case<sheet_upper>);
}

// std::exchange with nullopt empties the source's optional; a plain move would leave it holding a
// moved-from directory. With both handles null as well, the source's destructor has nothing to
// release.
Session::Session(Session&& other) noexcept
    : spill_dir_(std::exchange(other.spill_dir_, std::nullopt)),
      db_(std::exchange(other.db_, nullptr)),
      con_(std::exchange(other.con_, nullptr)) {}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        // Releases this object's own database before its handles are overwritten, since nothing
        // else would close it. The self-assignment test keeps that from closing the very session
        // being moved.
        close();
        spill_dir_ = std::exchange(other.spill_dir_, std::nullopt);
        db_ = std::exchange(other.db_, nullptr);
        con_ = std::exchange(other.con_, nullptr);
    }
    return *this;
}

Session::~Session() { close(); }

// The order matters: the connection goes before its database, and the spill directory last,
// because the database may still use files in it until it is closed. A second call finds null
// handles and an empty optional and does nothing.
void Session::close() {
    if (con_) duckdb_disconnect(&con_);
    if (db_) duckdb_close(&db_);
    con_ = nullptr;
    db_ = nullptr;
    spill_dir_.reset();
}

// The statement functions hand DuckDB a C string, which ends at the first NUL. Without this test a
// text with a NUL inside would run cut short instead of being refused.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Runs one or more statements separated by semicolons, such as the ATTACH and USE pair of
// open_in_memory, and drops any rows. If a statement fails, the effects of those before it may
// remain.
platform::Result<void> run_batch(duckdb_connection con, std::string_view sql) {
    if (has_nul(sql)) return platform::Err("statement text contains a NUL byte");
    std::string text(sql);
    ResultGuard guard;
    if (duckdb_query(con, text.c_str(), &guard.result) != DuckDBSuccess) {
        return platform::Err(take_error(duckdb_result_error(&guard.result)));
    }
    return platform::Ok();
}

platform::Result<Prepared> Prepared::prepare(duckdb_connection con, std::string_view sql) {
    if (has_nul(sql)) return platform::Err("statement text contains a NUL byte");
    std::string text(sql);
    Prepared p;
    if (duckdb_prepare(con, text.c_str(), &p.stmt_) != DuckDBSuccess) {
        // Even a failed prepare leaves a statement object that holds the error. The message is
        // copied from it before p's destructor destroys it.
        return platform::Err(take_error(duckdb_prepare_error(p.stmt_)));
    }
    return p;
}

Prepared::Prepared(Prepared&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Prepared& Prepared::operator=(Prepared&& other) noexcept {
    if (this != &other) {
        if (stmt_) duckdb_destroy_prepare(&stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Prepared::~Prepared() {
    if (stmt_) duckdb_destroy_prepare(&stmt_);
}

// Runs the statement with its current bindings and collects all rows in memory. Columns that are
// not VARCHAR come back as empty texts, so a query has to cast what it wants to read, as
// read_setting does.
platform::Result<std::vector<TextRow>> Prepared::text_rows() {
    ResultGuard guard;
    if (duckdb_execute_prepared(stmt_, &guard.result) != DuckDBSuccess) {
        return platform::Err(take_error(duckdb_result_error(&guard.result)));
    }
    uint64_t columns = duckdb_column_count(&guard.result);
    std::vector<TextRow> rows;
    rows.reserve(duckdb_row_count(&guard.result));
    while (true) {
        // The result hands out its chunks in order until it returns null. Each one is destroyed at
        // the end of its iteration, which is why the rows are copied out as strings.
        ChunkGuard chunk(duckdb_fetch_chunk(guard.result));
        if (!chunk.chunk) break;
        append_chunk_rows(chunk.chunk, columns, rows);
    }
    return rows;
}

// Reads row 0 of column 0 and ignores anything further. No columns, no rows, a NULL and another
// type each give an error of their own, so a caller cannot mistake a missing value for 0.
platform::Result<int64_t> Prepared::first_int64() {
    ResultGuard guard;
    if (duckdb_execute_prepared(stmt_, &guard.result) != DuckDBSuccess) {
        return platform::Err(take_error(duckdb_result_error(&guard.result)));
    }
    if (duckdb_column_count(&guard.result) == 0) return platform::Err("query returned no columns");
    ChunkGuard chunk(duckdb_fetch_chunk(guard.result));
    if (!chunk.chunk || duckdb_data_chunk_get_size(chunk.chunk) == 0) return platform::Err("query returned no rows");
    duckdb_vector vec = duckdb_data_chunk_get_vector(chunk.chunk, 0);
    duckdb_logical_type type = duckdb_vector_get_column_type(vec);
    // The data is read below as 8-byte integers, so only BIGINT will do. A count(*) passes; a sum
    // over an INTEGER column is HUGEINT in DuckDB and needs a cast in the query.
    bool bigint = duckdb_get_type_id(type) == DUCKDB_TYPE_BIGINT;
    duckdb_destroy_logical_type(&type);
    if (!bigint) return platform::Err("query result is not a BIGINT");
    uint64_t* validity = duckdb_vector_get_validity(vec);
    if (validity && !duckdb_validity_row_is_valid(validity, 0)) return platform::Err("query returned NULL");
    return static_cast<int64_t*>(duckdb_vector_get_data(vec))[0];
}

// DuckDB numbers parameters from 1, here and in the other bind methods. The bound value stays for
// later executions until it is replaced.
platform::Result<void> Prepared::bind_text(uint64_t index, std::string_view text) {
    if (has_nul(text)) return platform::Err("parameter text contains a NUL byte");
    if (duckdb_bind_varchar_length(stmt_, index, text.data(), text.size()) != DuckDBSuccess) {
        return platform::Err(fmt::format("parameter {} could not be bound", index));
    }
    return platform::Ok();
}

platform::Result<void> Prepared::bind_null(uint64_t index) {
    if (duckdb_bind_null(stmt_, index) != DuckDBSuccess) {
        return platform::Err(fmt::format("parameter {} could not be bound", index));
    }
    return platform::Ok();
}

duckdb_type Prepared::parameter_type(uint64_t index) const { return duckdb_param_type(stmt_, index); }

platform::Result<void> Prepared::bind_int64(uint64_t index, int64_t value) {
    if (duckdb_bind_int64(stmt_, index, value) != DuckDBSuccess) {
        return platform::Err(fmt::format("parameter {} could not be bound", index));
    }
    return platform::Ok();
}

platform::Result<void> Prepared::execute() {
    ResultGuard guard;
    if (duckdb_execute_prepared(stmt_, &guard.result) != DuckDBSuccess) {
        return platform::Err(take_error(duckdb_result_error(&guard.result)));
    }
    return platform::Ok();
}

// The statement lives only for this call; the rows are copies and outlast it.
platform::Result<std::vector<TextRow>> query_text_rows(duckdb_connection con, std::string_view sql) {
    auto prepared = Prepared::prepare(con, sql);
    if (!prepared) return prepared.error();
    return prepared->text_rows();
}

// Leaves the chunk to the caller. A row past the end gives a full-width row of empty texts, and
// NULLs and columns that are not VARCHAR read as empty too.
TextRow read_text_row(duckdb_data_chunk chunk, uint64_t row) {
    uint64_t columns = duckdb_data_chunk_get_column_count(chunk);
    TextRow out(columns);
    if (row >= duckdb_data_chunk_get_size(chunk)) return out;
    for (uint64_t c = 0; c < columns; ++c) {
        duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
        if (!is_varchar(vec)) continue;
        out[c] = string_at(static_cast<duckdb_string_t*>(duckdb_vector_get_data(vec)),
                           duckdb_vector_get_validity(vec), row);
    }
    return out;
}

std::vector<std::string> Prepared::column_names() const {
    std::vector<std::string> names;
    const idx_t n = duckdb_prepared_statement_column_count(stmt_);
    names.reserve(n);
    for (idx_t i = 0; i < n; ++i) {
        const char* name = duckdb_prepared_statement_column_name(stmt_, i);
        // A missing name is kept as an empty entry, so that index i here means the same column as
        // in column_type_ids and column_type_names. DuckDB allocates each name, hence the free
        // after copying.
        names.emplace_back(name ? name : "");
        if (name) duckdb_free(const_cast<char*>(name));
    }
    return names;
}

std::vector<duckdb_type> Prepared::column_type_ids() const {
    std::vector<duckdb_type> types;
    const idx_t n = duckdb_prepared_statement_column_count(stmt_);
    types.reserve(n);
    for (idx_t i = 0; i < n; ++i) types.push_back(duckdb_prepared_statement_column_type(stmt_, i));
    return types;
}

// Gives one entry per result column, empty for a type this code does not name: one outside the
// switch, or one that carries an alias.
std::vector<std::string> Prepared::column_type_names() const {
    std::vector<std::string> names;
    const idx_t n = duckdb_prepared_statement_column_count(stmt_);
    names.reserve(n);
    for (idx_t i = 0; i < n; ++i) {
        duckdb_logical_type type = duckdb_prepared_statement_column_logical_type(stmt_, i);
        std::string name;
        char* alias = type ? duckdb_logical_type_get_alias(type) : nullptr;
        // An aliased type shares the type id of its base: JSON is a VARCHAR underneath and would
        // be reported as VARCHAR if the alias were not tested first. The alias text itself is only
        // freed, not used.
        if (alias) {
            duckdb_free(alias);
        } else if (type) {
            switch (duckdb_get_type_id(type)) {
            case DUCKDB_TYPE_BOOLEAN: name = "BOOLEAN"; break;
            case DUCKDB_TYPE_TINYINT: name = "TINYINT"; break;
            case DUCKDB_TYPE_SMALLINT: name = "SMALLINT"; break;
            case DUCKDB_TYPE_INTEGER: name = "INTEGER"; break;
            case DUCKDB_TYPE_BIGINT: name = "BIGINT"; break;
            case DUCKDB_TYPE_UTINYINT: name = "UTINYINT"; break;
            case DUCKDB_TYPE_USMALLINT: name = "USMALLINT"; break;
            case DUCKDB_TYPE_UINTEGER: name = "UINTEGER"; break;
            case DUCKDB_TYPE_UBIGINT: name = "UBIGINT"; break;
            case DUCKDB_TYPE_HUGEINT: name = "HUGEINT"; break;
            case DUCKDB_TYPE_FLOAT: name = "FLOAT"; break;
            case DUCKDB_TYPE_DOUBLE: name = "DOUBLE"; break;
            case DUCKDB_TYPE_DATE: name = "DATE"; break;
            case DUCKDB_TYPE_TIMESTAMP: name = "TIMESTAMP"; break;
            case DUCKDB_TYPE_TIMESTAMP_TZ: name = "TIMESTAMP WITH TIME ZONE"; break;
            case DUCKDB_TYPE_VARCHAR: name = "VARCHAR"; break;
            case DUCKDB_TYPE_DECIMAL:
                // Width and scale are part of the type, so a decimal of 18 digits with 3 after the
                // point becomes DECIMAL(18,3).
                name = "DECIMAL(" + std::to_string(duckdb_decimal_width(type)) + "," +
                       std::to_string(duckdb_decimal_scale(type)) + ")";
                break;
            default: break;
            }
        }
        if (type) duckdb_destroy_logical_type(&type);
        names.push_back(std::move(name));
    }
    return names;
}

// The cast to VARCHAR is needed because text_rows leaves other types blank. A name DuckDB does not
// know makes the query fail and gives none.
std::optional<std::string> read_setting(duckdb_connection con, std::string_view name) {
    auto rows = query_text_rows(
        con, "SELECT CAST(current_setting(" + platform::duck::quote_literal(name) + ") AS VARCHAR)");
    if (!rows || rows->empty() || rows->front().empty()) return std::nullopt;
    return std::move(rows->front()[0]);
}

// Reads the old value before setting the new one and returns it for restore_setting. None means
// the setting was not changed, either because it could not be read or because SET was refused. The
// name goes into SET unquoted, so it must be a plain setting name; the value is quoted as a
// literal.
std::optional<std::string> swap_setting(duckdb_connection con, std::string_view name, std::string_view value) {
    std::optional<std::string> previous = read_setting(con, name);
    if (!previous) return std::nullopt;
    if (!run_batch(con, fmt::format("SET {} = {}", name, platform::duck::quote_literal(value)))) return std::nullopt;
    return previous;
}

// Takes what swap_setting returned; with none there is nothing to undo. A failure is dropped on
// purpose, as the method has no way to report it.
void restore_setting(duckdb_connection con, std::string_view name, const std::optional<std::string>& previous) {
    if (previous) (void)run_batch(con, fmt::format("SET {} = {}", name, platform::duck::quote_literal(*previous)));
}

}  // namespace datatable::duck_exec
