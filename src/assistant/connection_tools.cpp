/*
 * Answers the assistant's requests about warehouse connections: listings built from cached
 * schemas, and SQL runs that end in a reply and a result sheet. The listings read only the
 * connection data they are given and do not contact the warehouse. A SQL run passes a text check,
 * looks up its connection, goes to the window's dispatcher and continues in a detached task. That
 * task waits for the staged result, has it read on background threads, then returns to the window
 * to open the sheet and answer. The job carries the reply sender through these steps, so a run
 * that cannot finish drops the sender with it.
 */
#include "src/assistant/connection_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <utility>

#include "platform/core/utf8.h"
#include "platform/duckdb/duck.h"
#include "platform/json/writer.h"
#include "src/app/app_state.h"
#include "src/assistant/sheet_sql.h"
#include "src/assistant/tool_records.h"
#include "src/core/uuid.h"

namespace vantorix {

namespace {

using platform::Err;
using R = mcp::BridgeRequest;

// Both schema listings send this note as a normal answer, so a caller can tell a schema that was
// not fetched from one that has no tables.
constexpr std::string_view kNoCacheNote =
    "No cached schema. Use connections_refresh_schema (deferred) or open the connection in the SQL bar to populate "
    "the cache.";

// Entries must be upper case, because `writing_keyword` raises the word before comparing. Whole
// words are compared, so the order is free and "created" does not match CREATE.
constexpr std::array<std::string_view, 12> kWritingKeywords = {
    "COPY", "REVOKE", "GRANT", "INSERT", "DROP", "ALTER", "TRUNCATE", "UPDATE", "CALL", "MERGE", "DELETE", "CREATE",
};

// Folds ASCII letters only; the bytes of a multi-byte UTF-8 character pass through unchanged and
// have to match exactly.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The cast keeps bytes above 127 from reaching `isalnum` as negative values, for which its
// behaviour is undefined.
bool word_byte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The view returned points into the static table, not into `word` or the local copy, so it stays
// valid after both are gone.
std::optional<std::string_view> writing_keyword(std::string_view word) {
    const std::string up = upper_ascii(word);
    for (std::string_view k : kWritingKeywords)
        if (up == k) return k;
    return std::nullopt;
}

std::string kind_text(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::Postgres: return "postgres";
        case ConnectionKind::Sqlite: return "sqlite";
        case ConnectionKind::Snowflake: return "snowflake";
        case ConnectionKind::BigQuery: return "bigquery";
        case ConnectionKind::ClickHouse: return "clickhouse";
    }
    return "postgres";
}

// `seconds` counts from midnight: 3661 prints as 01:01:01. The fraction is left out when zero and
// otherwise takes the shortest of three, six or nine digits that loses nothing: 500,000,000 ns
// gives ".500", 1,500,000 gives ".001500" and 1,500 gives ".000001500".
std::string timestamp_text(const projectdef::UtcDateTime& t) {
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.date.year, t.date.month, t.date.day,
                                  t.seconds / 3600, t.seconds / 60 % 60, t.seconds % 60);
    const uint32_t nanos = t.nanos % 1'000'000'000u;
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0) out += fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0) out += fmt::format(".{:06}", nanos / 1'000);
        else out += fmt::format(".{:09}", nanos);
    }
    return out + "Z";
}

// A cache without a fetch time yields an empty value, the same one `tool_connections_list` uses
// for a connection with no cache.
json::Value fetched_at_value(const WarehouseSchemaCache& cache) {
    return cache.fetched_at ? json::Value(timestamp_text(*cache.fetched_at)) : json::Value();
}

// Two digits per byte, zero-padded, so the text has 32 characters and a byte of 10 reads "0a".
std::string hex_bytes(const std::array<uint8_t, 16>& bytes) {
    std::string out;
    for (uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// The id a reference spells in hexadecimal, when it spells one.
std::optional<uint64_t> hex_id(std::string_view s) {
    while (s.substr(0, 2) == "0x") s.remove_prefix(2);
    if (s.empty() || s == "+" || s == "-") return std::nullopt;
    // One plus sign is accepted after any "0x" prefixes, so "0x+1f" is 31. A minus sign is left in
    // place and fails as a digit below.
    if (s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Shifting by four would push out the top four bits, so they must still be clear. Sixteen
        // significant digits fit; a "1" followed by sixteen zeros is refused at its last digit.
        // Leading zeros cost nothing.
        if (value >> 60) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

// ---- the statement check

// The first word as the warehouse tools have always read it: blanks (not
// the vertical tab) and comments skipped, then a run of letters, digits
// and underscores; empty where anything else stands.
std::string_view leading_word(std::string_view sql) {
    // `i` moves to the first byte that is neither blank nor comment, and the word is then read
    // from there. The result is a view into `sql`.
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            if (i + 2 >= n) return {};
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) {
                i = n - 1;
                break;
            }
            i = end + 2;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t nl = sql.find('\n', i + 2);
            if (nl == std::string_view::npos) return {};
            // `i` stays on the newline, which the blank branch consumes on the next turn.
            i = nl;
        } else {
            break;
        }
    }
    size_t j = i;
    while (j < n && word_byte(sql[j])) ++j;
    // Empty when the text has run out or a byte such as "(" stands here; `read_only_refusal` then
    // relies on `scan_statement` for the first word.
    return sql.substr(i, j - i);
}

// The statement read as the warehouse reads it: its words outside quotes
// ('…', "…", `…`, $tag$…$tag$) and comments (-- to the line's end, /* … */),
// and whether anything but blanks and comments follows a ";".
struct StatementScan {
    // Views into the scanned text, valid only as long as that text lives.
    std::vector<std::string_view> words;
    bool second_statement = false;
};

// One pass in which every branch moves `i` forward, so the loop ends. "SELECT 'DROP'; -- end"
// gives the single word SELECT and no second statement; "SELECT 1; SELECT 2" sets the flag at the
// second SELECT.
StatementScan scan_statement(std::string_view sql) {
    StatementScan out;
    const size_t n = sql.size();
    bool after_semicolon = false;
    size_t i = 0;
    // Expects `i` on the opening quote and leaves it just past the closing one, or at `n`. In
    // 'it''s' the inner pair is stepped over as one, so the text does not end there.
    auto skip_quoted = [&](char q) {
        // A doubled quote stands for itself; an unclosed quote runs to the end.
        for (++i; i < n; ++i)
            if (sql[i] == q) {
                if (i + 1 < n && sql[i + 1] == q) ++i;
                else {
                    ++i;
                    return;
                }
            }
    };
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t nl = sql.find('\n', i + 2);
            i = nl == std::string_view::npos ? n : nl + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            continue;
        }
        if (c == ';') {
            after_semicolon = true;
            ++i;
            continue;
        }
        // Must come after the blank, comment and semicolon branches: they loop back before
        // reaching it, so "SELECT 1;; " does not count as two statements.
        if (after_semicolon) out.second_statement = true;
        if (c == '\'' || c == '"' || c == '`') {
            skip_quoted(c);
        } else if (c == '$') {
            // $$ or $tag$ opens a dollar-quoted text closed by the same tag.
            size_t j = i + 1;
            while (j < n && word_byte(sql[j]) && !(j == i + 1 && std::isdigit(static_cast<unsigned char>(sql[j])))) ++j;
            // A tag cannot begin with a digit, so for "$1" `j` stops right behind the dollar sign,
            // nothing is skipped and the 1 is read as an ordinary word.
            if (j < n && sql[j] == '$') {
                // The tag includes both dollar signs. In "$a$DROP$a$" it is "$a$", the search
                // starts behind it, and `i` lands past the closing tag with DROP never listed.
                const std::string_view tag = sql.substr(i, j - i + 1);
                const size_t end = sql.find(tag, j + 1);
                i = end == std::string_view::npos ? n : end + tag.size();
            } else {
                i = j;
            }
        } else if (word_byte(c)) {
            size_t j = i;
            while (j < n && word_byte(sql[j])) ++j;
            out.words.push_back(sql.substr(i, j - i));
            i = j;
        } else {
            // Punctuation is passed over, which is how "(DELETE" still gives DELETE as its first
            // word.
            ++i;
        }
    }
    return out;
}

// ---- listings

json::Value schemas_of(const WarehouseSchemaCache& cache) {
    // Databases, tables and columns keep the order of the cache, and the counts are taken from the
    // same vectors as the arrays beside them, so the two agree.
    json::Array databases;
    for (const DatabaseSchema& db : cache.databases) {
        json::Array tables;
        for (const TableSchema& t : db.tables) {
            json::Array columns;
            for (const ColumnSchema& c : t.columns) columns.emplace_back(json::Object{{"name", c.name}, {"type", c.data_type}});
            json::Object table;
            table["schema"] = t.schema;
            table["name"] = t.name;
            table["column_count"] = static_cast<uint64_t>(t.columns.size());
            table["columns"] = std::move(columns);
            tables.emplace_back(std::move(table));
        }
        json::Object entry;
        entry["name"] = db.name;
        entry["table_count"] = static_cast<uint64_t>(db.tables.size());
        entry["tables"] = std::move(tables);
        databases.emplace_back(std::move(entry));
    }
    return databases;
}

// ---- the SQL tools

enum class QueryTool : uint8_t { RunSql, Materialize };

// What is needed to answer once the request itself is gone. `limit` and `format` shape only the
// inline reply; `materialize_reply` reads neither.
struct ConnectionQueryJob {
    std::string result_name;
    std::string sql;
    // Null in the copy that `read_back_inline` makes, so `inline_rows_reply` must not use it. If
    // the last holder goes without sending, the server learns that no answer will come.
    std::shared_ptr<mcp::BridgeReplySender> reply;
    uint64_t limit = 0;
    QueryTool tool = QueryTool::RunSql;
    mcp::OutputFormat format = mcp::OutputFormat::Markdown;
};

// Shared by all windows of the process; the atomic increment gives each dispatched query a number
// of its own.
std::atomic<uint64_t> next_query_number{1};

std::string tool_name(QueryTool tool) {
    return tool == QueryTool::RunSql ? "connections_run_sql" : "connections_materialize";
}

// Whole seconds are split off first and the rest is rounded down: 1,234,567,890 ns becomes 1000 +
// 234 = 1234 ms.
uint64_t elapsed_ms(std::chrono::nanoseconds elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    return static_cast<uint64_t>(seconds.count()) * 1000 + static_cast<uint64_t>((elapsed - seconds).count()) / 1'000'000;
}

// The inline reply of connections_run_sql, read back from the staged file
// through a connection of its own.
mcp::ReplyResult inline_rows_reply(const ConnectionQueryJob& job, const StagedResult& staged) {
    namespace duck = platform::duck;
    // The database is opened for this call alone, so the function can run on a background thread
    // as well as inside a window update without sharing DuckDB state.
    auto db = duck::Database::open();
    if (!db) return Err("DuckDB init failed: " + db.message());
    auto con = duck::Connection::open(*db);
    if (!con) return Err("DuckDB init failed: " + con.message());
    // The path goes into a quoted SQL literal, where a single quote must be doubled:
    // "it's.parquet" becomes "it''s.parquet". Otherwise the literal would end at the quote.
    std::string path;
    for (char c : staged.parquet_path) {
        path += c;
        if (c == '\'') path += '\'';
    }
    // A limit of 0 still fetches one row, and no request gets more than `kInlineWarehouseRowCap`.
    const uint64_t cap = job.limit == 0 ? 1 : std::min(job.limit, kInlineWarehouseRowCap);
    const std::string data = "SELECT * FROM read_parquet('" + path + "') LIMIT " + std::to_string(cap);
    // DESCRIBE returns one row per column with the name in field 0, so the column names are known
    // even when the result has no rows.
    auto described = prepare_and_run(con->raw(), "DESCRIBE (" + data + ")", "DESCRIBE prepare failed: ", "DESCRIBE failed: ");
    if (!described) return Err(described.message());
    std::vector<std::string> columns;
    for (uint64_t r = 0, n = described->row_count(); r < n; ++r)
        if (auto name = described->text(0, r)) columns.push_back(std::move(*name));
    auto result = prepare_and_run(con->raw(), data, "Query prepare failed: ", "Query execution failed: ");
    if (!result) return Err(result.message());
    TextRows rows;
    for (uint64_t r = 0, n = result->row_count(); r < n && r < cap; ++r)
        rows.push_back(collect_query_row(result->raw(), r, columns.size()));
    const uint64_t returned = rows.size();
    // `total` counts the whole staged result, `returned` only the rows read here. With a limit of
    // 100 on 2,500 rows, `row_count` is 2500, `rows_returned` 100 and `truncated` true.
    const uint64_t total = staged.rows;
    const bool truncated = returned < total;

    std::string body;
    switch (job.format) {
        case mcp::OutputFormat::Json: {
            json::Writer w(body);
            w.begin_object();
            w.key("columns");
            w.begin_array();
            for (const std::string& c : columns) w.string(c);
            w.end_array();
            w.key("rows");
            w.begin_array();
            for (const auto& row : rows) {
                w.begin_array();
                for (const std::string& text : row) w.string(text);
                w.end_array();
            }
            w.end_array();
            w.key("row_count");
            w.unsigned_integer(total);
            w.key("truncated");
            w.boolean(truncated);
            w.end_object();
            break;
        }
        case mcp::OutputFormat::Markdown:
            body = range_to_markdown(columns, rows);
            if (truncated)
                body += "\n_(truncated: showing " + std::to_string(returned) + " of " + std::to_string(total) +
                        " rows; full result kept as Parquet)_\n";
            break;
        case mcp::OutputFormat::Csv:
            body = range_to_csv(columns, rows);
            if (truncated) body += "(truncated: " + std::to_string(returned) + "/" + std::to_string(total) + ")\n";
            break;
    }
    json::Array names;
    // Moves the names out of `columns`, so this has to stay after the body, which is written from
    // them.
    for (std::string& c : columns) names.emplace_back(std::move(c));
    json::Object out;
    out["body"] = std::move(body);
    out["columns"] = std::move(names);
    out["row_count"] = total;
    out["rows_returned"] = returned;
    out["truncated"] = truncated;
    out["elapsed_ms"] = elapsed_ms(staged.elapsed);
    out["sheet"] = job.result_name;
    // The file is named only when rows were left out; a complete reply already holds them all.
    // JSON text must be UTF-8, hence the lossy conversion of the path.
    if (truncated) out["parquet_path"] = platform::utf8_lossy(staged.parquet_path);
    return json::Value(std::move(out));
}

// Answers from the figures recorded at staging and reads no rows back. Unlike the inline reply, it
// gives the file path whatever the size.
mcp::ReplyResult materialize_reply(const ConnectionQueryJob& job, const StagedResult& staged) {
    json::Object out;
    out["sheet"] = job.result_name;
    out["rows"] = staged.rows;
    out["bytes"] = staged.bytes;
    out["elapsed_ms"] = elapsed_ms(staged.elapsed);
    out["parquet_path"] = platform::utf8_lossy(staged.parquet_path);
    return json::Value(std::move(out));
}

// `read_back`: the inline reply of a staged result, when it was read
// before (off the UI thread); `loaded`: the result sheet's data set, read
// off the UI thread as well.
void finish_connection_query(VantorApp& app, ConnectionQueryJob& job, std::optional<DispatchReply> outcome,
                             std::optional<mcp::ReplyResult> read_back,
                             std::optional<platform::Result<datatable::Dataset>> loaded, ui::Context<VantorApp>& cx) {
    // No outcome means the receiver ended without a value; a warehouse error is an outcome of its
    // own and keeps its message.
    if (!outcome) {
        job.reply->send(Err("Query worker stopped unexpectedly"));
    } else if (auto* error = std::get_if<WarehouseError>(&*outcome)) {
        job.reply->send(Err("Query failed: " + error->message));
    } else {
        StagedResult& staged = std::get<StagedResult>(*outcome);
        // The last choice reads the file on the calling thread. `await_connection_query` supplies
        // `read_back` for every staged connections_run_sql result, so it does not take that path.
        mcp::ReplyResult answer = job.tool == QueryTool::Materialize ? materialize_reply(job, staged)
                                  : read_back                       ? std::move(*read_back)
                                                                    : inline_rows_reply(job, staged);
        // A result that could not be read back opens no tab either; a sheet
        // that could not be loaded is the reply's failure too (the window
        // shows it as well), never a sheet named that does not exist.
        if (answer && loaded) {
            // Must precede the next call, which moves the data set, and its error message with it,
            // out of `loaded`.
            if (!*loaded) answer = Err("Import failed: " + loaded->message());
            app.load_result_into_sheet(std::move(*loaded), job.result_name, job.sql, std::move(staged.origin),
                                       std::nullopt, cx);
        }
        // Sent after the sheet is opened, so that a caller acting on the reply at once finds the
        // sheet it names.
        job.reply->send(std::move(answer));
    }
    cx.notify();
}

// The inline reply of `staged` read on a background thread; the job's
// reply stays with the caller.
ui::Task<mcp::ReplyResult> read_back_inline(ui::App& app, const ConnectionQueryJob& job, const StagedResult& staged) {
    // Copies just the fields `inline_rows_reply` reads. The staged result is captured by value
    // too, so the background thread holds no reference into the waiting task.
    ConnectionQueryJob shape;
    shape.result_name = job.result_name;
    shape.limit = job.limit;
    shape.format = job.format;
    return app.background().spawn([shape = std::move(shape), result = staged] { return inline_rows_reply(shape, result); });
}

// The receiver and the job are taken by value because the coroutine outlives the call that starts
// it; references to the caller's locals would dangle after the first wait.
ui::Task<void> await_connection_query(WeakApp self, ui::App& app, ui::OneshotReceiver<DispatchReply> receiver,
                                      ConnectionQueryJob job) {
    std::optional<DispatchReply> outcome = co_await std::move(receiver);
    // A window released meanwhile answers nothing: the dropped reply tells
    // the server so.
    if (!self.alive()) co_return;
    // The rows of an inline reply (up to 50,000) are read back from the
    // staged file, and the result sheet's data set loaded from it, both off
    // the UI thread and side by side; the window only opens the sheet.
    std::optional<mcp::ReplyResult> read_back;
    std::optional<platform::Result<datatable::Dataset>> loaded;
    if (outcome)
        if (const StagedResult* staged = std::get_if<StagedResult>(&*outcome)) {
            // Started before the read-back is awaited, so the two overlap. Awaiting it here would
            // run them one after the other.
            auto loading = VantorApp::load_staged_result(app, staged->parquet_path);
            if (job.tool == QueryTool::RunSql) {
                auto reading = read_back_inline(app, job, *staged);
                read_back = co_await std::move(reading);
            }
            loaded = co_await std::move(loading);
        }
    // The window may have closed during either wait, so the earlier check no longer holds. Leaving
    // here destroys the job and its reply sender.
    if (!self.alive()) co_return;
    // Capturing by reference works because `update` runs the function before it returns, while the
    // locals of this coroutine are still in place.
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        finish_connection_query(a, job, std::move(outcome), std::move(read_back), std::move(loaded), cx);
    });
}

// Every early return answers through `reply`. Once the dispatch has started, the sender is moved
// into the job, so the caller must not use it afterwards. The text check comes first: a refused
// statement is reported as refused even when the connection does not exist.
void start_connection_query(VantorApp& app, const std::string& connection, const std::string& sql,
                            std::optional<std::string> result_name, uint64_t limit, mcp::OutputFormat format,
                            bool allow_writes, QueryTool tool, mcp::BridgeReplySender& reply,
                            ui::Context<VantorApp>& cx) {
    if (!allow_writes)
        if (auto refused = read_only_refusal(tool_name(tool), sql)) {
            reply.send(Err(std::move(*refused)));
            return;
        }
    const WarehouseConnection* found = find_connection(app.sql.connections, connection);
    if (!found) {
        reply.send(Err("Connection '" + connection + "' not found on the active project"));
        return;
    }
    // A copy, because `found` points into the window's connection list and would dangle if that
    // list changed during the dispatch.
    const WarehouseConnection conn = *found;
    const uint64_t number = next_query_number.fetch_add(1);
    DispatchRequest request{kAssistantRequester, number, sql, uuid_text(app.project.project_id), conn.id};
    // Checked text alone is not enough: where the warehouse offers it, the
    // session itself refuses to write.
    request.read_only = !allow_writes;
    // The dispatcher returns either an error, meaning nothing was started, or the receiver on
    // which the outcome will arrive.
    DispatchStart started = app.sql.dispatcher(conn, request);
    if (auto* error = std::get_if<WarehouseError>(&started)) {
        reply.send(Err("Dispatch failed: " + error->message));
        return;
    }
    // Counted only after a successful start, so refused and failed requests use up no number. It
    // also advances when a sheet name is given: default names can go from Q4 to Q6 if the run
    // between them had its own name.
    ++app.sql.warehouse_query_counter;
    ConnectionQueryJob job;
    job.result_name = result_name ? std::move(*result_name)
                                  : conn.name + " \u00b7 Q" + std::to_string(app.sql.warehouse_query_counter);
    job.sql = sql;
    job.reply = std::make_shared<mcp::BridgeReplySender>(std::move(reply));
    job.limit = limit;
    job.tool = tool;
    job.format = format;
    // The receiver is moved out of this holder when the task starts, so the function below may run
    // only once.
    auto receiver = std::make_shared<ui::OneshotReceiver<DispatchReply>>(
        std::move(std::get<ui::OneshotReceiver<DispatchReply>>(started)));
    // Detached, since nothing keeps a handle to the task; it notices the end of the window through
    // `self.alive()` instead.
    cx.spawn([receiver, job = std::move(job)](WeakApp self, ui::App& a) mutable {
          return await_connection_query(self, a, std::move(*receiver), std::move(job));
      }).detach();
}

}  // namespace

json::Value tool_connections_list(const std::vector<WarehouseConnection>& connections) {
    json::Array list;
    for (const WarehouseConnection& c : connections) {
        json::Object o;
        // Sixteen padded hex digits, a form `find_connection` accepts as a reference: 255 is
        // listed as "00000000000000ff" and read back as 255.
        o["id"] = fmt::format("{:016x}", c.id);
        o["name"] = c.name;
        o["kind"] = kind_text(c.kind);
        o["credentials_fingerprint"] = hex_bytes(c.credentials_fingerprint);
        o["created_at"] = timestamp_text(c.created_at);
        o["updated_at"] = timestamp_text(c.updated_at);
        o["schema_cached"] = c.cached_schema.has_value();
        o["schema_cached_at"] = c.cached_schema ? fetched_at_value(*c.cached_schema) : json::Value();
        // Stays 0 without a cache, so 0 means "no tables" only when `schema_cached` is true.
        uint64_t tables = 0;
        if (c.cached_schema)
            for (const DatabaseSchema& db : c.cached_schema->databases) tables += db.tables.size();
        o["table_count"] = tables;
        list.emplace_back(std::move(o));
    }
    return json::Object{{"connections", std::move(list)}};
}

// All names are tried before any id, so a connection named "ff" wins over the one whose id is 255.
// Among equal names the first in the list wins. The pointer leads into `connections` and lasts
// only until that vector changes; null means no match.
const WarehouseConnection* find_connection(const std::vector<WarehouseConnection>& connections,
                                           std::string_view reference) {
    for (const WarehouseConnection& c : connections)
        if (c.name.size() == reference.size() &&
            std::equal(c.name.begin(), c.name.end(), reference.begin(), [](char a, char b) { return fold(a) == fold(b); }))
            return &c;
    const std::optional<uint64_t> id = hex_id(reference);
    if (!id) return nullptr;
    for (const WarehouseConnection& c : connections)
        if (c.id == *id) return &c;
    return nullptr;
}

// Without a cache the answer has no "databases" key at all, whereas `tool_connections_list_tables`
// gives an empty "tables" array.
json::Value tool_connections_list_schemas(const WarehouseConnection& connection) {
    json::Object o;
    o["connection"] = connection.name;
    o["kind"] = kind_text(connection.kind);
    o["schema_cached"] = connection.cached_schema.has_value();
    if (!connection.cached_schema) {
        o["note"] = kNoCacheNote;
        return o;
    }
    o["schema_cached_at"] = fetched_at_value(*connection.cached_schema);
    o["databases"] = schemas_of(*connection.cached_schema);
    return o;
}

json::Value tool_connections_list_tables(const WarehouseConnection& connection, const std::optional<std::string>& glob) {
    json::Object o;
    o["connection"] = connection.name;
    o["kind"] = kind_text(connection.kind);
    o["schema_cached"] = connection.cached_schema.has_value();
    if (!connection.cached_schema) {
        o["tables"] = json::Array{};
        o["note"] = kNoCacheNote;
        return o;
    }
    o["schema_cached_at"] = fetched_at_value(*connection.cached_schema);
    json::Array tables;
    for (const DatabaseSchema& db : connection.cached_schema->databases)
        for (const TableSchema& t : db.tables) {
            // The pattern is matched against this full name, so "*.orders" finds
            // "main.public.orders" while a bare "orders" does not.
            std::string qualified = db.name + "." + t.schema + "." + t.name;
            if (glob && !glob_match(*glob, qualified)) continue;
            json::Object entry;
            entry["database"] = db.name;
            entry["schema"] = t.schema;
            entry["table"] = t.name;
            entry["qualified"] = std::move(qualified);
            entry["column_count"] = static_cast<uint64_t>(t.columns.size());
            tables.emplace_back(std::move(entry));
        }
    o["tables"] = std::move(tables);
    return o;
}

// The pattern must cover the whole text, ignoring ASCII case. A star takes any run of bytes, dots
// and the empty run included; a question mark takes exactly one byte, not one multi-byte
// character.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative with one back-track point: the last star tried.
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more byte and matching restarts behind it.
            // With "*ab" on "aab", the b fails against the second a, `resume` becomes 1, and "ab"
            // then matches from there. Earlier stars need no retry, as the later one can absorb
            // any extra text.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only stars may be left over, as they match nothing: "ab*" fits "ab", but "ab?" does not.
    return p == pattern.size();
}

// Returns the reason for a refusal, or nothing when the text passes. The first word is read in two
// ways, by `leading_word` and by the scan, and either one can refuse.
std::optional<std::string> read_only_refusal(std::string_view tool, std::string_view sql) {
    const std::string tail = "` but `allow_writes` is false";
    if (auto keyword = writing_keyword(leading_word(sql)))
        return fmt::format("{}: refused \u2014 query starts with `{}{}", tool, *keyword, tail);
    const StatementScan scan = scan_statement(sql);
    // A leading vertical tab or parenthesis hides nothing from the warehouse.
    if (!scan.words.empty())
        if (auto keyword = writing_keyword(scan.words.front()))
            return fmt::format("{}: refused \u2014 query starts with `{}{}", tool, *keyword, tail);
    if (scan.second_statement)
        return fmt::format("{}: refused \u2014 query holds a second statement but `allow_writes` is false", tool);
    // The verb of a WITH query stands behind its subqueries, as in "WITH t AS (SELECT 1) DELETE
    // FROM x", so all its words are checked. An unquoted name equal to a keyword is refused as
    // well; a quoted one is not in the list.
    if (!scan.words.empty() && upper_ascii(scan.words.front()) == "WITH")
        for (std::string_view w : scan.words)
            if (auto keyword = writing_keyword(w))
                return fmt::format("{}: refused \u2014 WITH query holds `{}{}", tool, *keyword, tail);
    return std::nullopt;
}

void run_connection_query(VantorApp& app, R::ConnectionsRunSql& k, mcp::BridgeReplySender& reply,
                          ui::Context<VantorApp>& cx) {
    // No sheet name is passed, so the result gets the default one made from the connection's name
    // and the query counter.
    start_connection_query(app, k.connection, k.sql, std::nullopt, k.limit, k.format, k.allow_writes,
                           QueryTool::RunSql, reply, cx);
}

void run_connection_query(VantorApp& app, R::ConnectionsMaterialize& k, mcp::BridgeReplySender& reply,
                          ui::Context<VantorApp>& cx) {
    // The 0 and Markdown only fill the parameters; the reply to this tool carries no rows to limit
    // or format.
    start_connection_query(app, k.connection, k.sql, k.sheet_name, 0, mcp::OutputFormat::Markdown, k.allow_writes,
                           QueryTool::Materialize, reply, cx);
}

}  // namespace vantorix
