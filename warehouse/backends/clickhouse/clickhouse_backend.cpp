#include "warehouse/backends/clickhouse/clickhouse_backend.h"

#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "warehouse/backends/clickhouse/clickhouse_client.h"
#include "warehouse/backends/clickhouse/clickhouse_values.h"
#include "warehouse/backends/postgres/postgres_tls.h"
#include "warehouse/core/redact.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <span>
#include <thread>
#include <vector>

namespace warehouse::clickhouse {

using platform::runtime::Runtime;
using platform::runtime::Sender;

namespace {

std::atomic<uint64_t> g_query_counter{0};
std::atomic<uint64_t> g_kills{0};

WarehouseError runtime_missing() {
    return WarehouseError::internal("clickhouse: operations must run on a worker of the shared runtime");
}

// A client of the settings; HTTPS trusts the compiled-in roots.
WResult<ClickHouseClient> make_client(const ClickHouseConfig& config) {
    ClickHouseClient client(config.url, config.user, config.password, config.database);
    std::string scheme = config.url.substr(0, 8);
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (scheme == "https://") {
        auto roots = postgres::postgres_roots_file();
        if (!roots) return roots.error();
        client.set_ca_file(*roots);
    }
    return client;
}

constexpr const char* kQuoteDecimals = "output_format_json_quote_decimals";
// Unquoted, NaN and the infinities of a float column are written as null.
constexpr const char* kQuoteDenormals = "output_format_json_quote_denormals";

// The server refused `setting` itself: one too old to know it, or a user
// whose profile may not change settings (readonly = 1) or this one.
bool refused_setting(std::string_view message, std::string_view setting) {
    return message.find(setting) != std::string_view::npos;
}

struct EndSignal {
    CancelToken finished;
    ~EndSignal() { finished.cancel(); }
};

// A further batch's lines, each ended by '\n', read by `rows`, a reader of
// the query's columns made for them alone.
using ReadBatch = WResult<std::optional<platform::arrow::RecordBatch>>;

ReadBatch read_batch(ClickHouseRows rows, std::string_view lines) {
    for (size_t start = 0, nl; (nl = lines.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        auto batch = rows.add_line(lines.substr(start, nl - start));
        if (!batch) return batch.error();
        if (*batch) return batch;  // the batch's last line
    }
    return rows.finish();
}

Task<void> read_batch_on_worker(ClickHouseRows rows, std::string lines,
                                platform::runtime::OneshotSender<ReadBatch> out) {
    out.send(read_batch(std::move(rows), lines));
    co_return;
}

// The rows of one query: the error to send last, if any. `completed` fires
// once every row was read and sent.
//
// The first batch fixes the columns' types and is read here as its lines
// come. Each batch after it is read from its lines on a worker, a few at
// once, while the answer goes on arriving; the batches are still sent in
// the answer's order, and a failure only after every batch before it, as
// reading them one after another here would send them.
std::optional<WarehouseError> read_rows(Runtime& rt, const ClickHouseConfig& config, const std::string& sql,
                                        const std::string& query_id, const CancelToken& token, Sender<BatchItem>& tx,
                                        const CancelToken& completed) {
    auto client = make_client(config);
    if (!client) return client.error();
    // Decimals come as JSON numbers unless asked otherwise, and a JSON
    // number reads as a double: a Decimal(38, 9) would keep 17 of its
    // digits. Quoted, they arrive as their exact texts.
    std::vector<const char*> quoting = {kQuoteDecimals, kQuoteDenormals};
    auto configure = [&](ClickHouseClient& c) {
        c.set_option("query_id", query_id);
        for (const char* setting : quoting) c.set_option(setting, "1");
    };
    configure(*client);
    ClickHouseRows rows;
    std::optional<WarehouseError> outcome;
    bool receiver_gone = false;
    auto send = [&](platform::arrow::RecordBatch batch) {
        if (send_from_thread(rt, tx, BatchItem(std::move(batch)))) return true;
        receiver_gone = true;
        return false;
    };
    const size_t workers = rt.worker_count();
    const size_t reads_at_once = std::max<size_t>(2, workers > 2 ? workers - 2 : 1);
    using Reading = platform::runtime::OneshotReceiver<ReadBatch>;
    // The batches being read, and their lines' bytes: at most as many as the
    // first batch may hold, however wide the rows.
    std::deque<std::pair<Reading, size_t>> reading;
    size_t reading_bytes = 0;
    std::string lines;  // the lines since the last batch, once the types are fixed
    int64_t line_count = 0;
    bool read_failed = false;  // a batch did not read: nothing after it is sent
    auto read_lines_held = [&] {
        auto [read_tx, read_rx] = platform::runtime::oneshot<ReadBatch>();
        const size_t size = lines.size();
        rt.spawn(read_batch_on_worker(rows.like(), std::move(lines), std::move(read_tx)));
        lines = std::string();
        lines.reserve(size);
        line_count = 0;
        return std::move(read_rx);
    };
    // A batch read on a worker, sent on unless `deliver` is false; false
    // once the query ends there.
    auto send_read = [&](Reading& from, bool deliver) {
        std::optional<ReadBatch> read = from.wait();
        if (read && *read) return !deliver || !**read || send(std::move(***read));
        outcome = read ? read->error() : WarehouseError::internal("clickhouse: a batch was not read to its end");
        read_failed = true;
        reading.clear();
        reading_bytes = 0;
        return false;
    };
    auto send_oldest = [&] {
        Reading oldest = std::move(reading.front().first);
        reading_bytes -= reading.front().second;
        reading.pop_front();
        return send_read(oldest, true);
    };
    auto cancelled = [&] {
        if (!token.is_cancelled()) return false;
        outcome = cancelled_error();
        return true;
    };
    // Lines that follow one another in the answer with nothing but a line
    // feed between them are copied in one piece.
    auto hold = [&](std::span<const std::string_view> run) {
        for (size_t k = 0; k < run.size();) {
            const char* begin = run[k].data();
            const char* end = begin + run[k].size();
            size_t next = k + 1;
            while (next < run.size() && *end == '\n' && run[next].data() == end + 1)
                end = run[next].data() + run[next++].size();
            lines.append(begin, size_t(end - begin));
            lines.push_back('\n');
            k = next;
        }
    };
    bool answered = false;
    ClickHouseClient::LineRuns on_lines = [&](std::span<const std::string_view> run) {
        answered = true;
        if (cancelled()) return false;
        size_t at = 0;
        for (; at < run.size() && !rows.between_batches(); ++at) {
            auto batch = rows.add_line(run[at]);
            if (!batch) {
                outcome = batch.error();
                return false;
            }
            if (*batch && !send(std::move(**batch))) return false;
        }
        while (at < run.size()) {
            const size_t n = std::min(run.size() - at, size_t(kBatchRows - line_count));
            hold(run.subspan(at, n));
            at += n;
            line_count += int64_t(n);
            if (line_count < kBatchRows) break;
            if (cancelled()) return false;
            const size_t bytes = lines.size();
            reading.emplace_back(read_lines_held(), bytes);
            reading_bytes += bytes;
            while (!reading.empty() && (reading.size() >= reads_at_once || reading_bytes > kFirstBatchBytes ||
                                        reading.front().first.ready()))
                if (!send_oldest()) return false;
        }
        return true;
    };
    std::function<bool()> keep_going = [&] { return !token.is_cancelled(); };
    std::string statement = sql + "\nFORMAT JSONEachRow";
    auto fetched = client->fetch_lines(statement, on_lines, keep_going);
    // A server that refuses a setting does so before it runs anything, and
    // names the one it met first; the statement then goes once more without
    // it, and the answer comes in the form it had before that setting.
    for (;;) {
        if (fetched || answered || outcome) break;
        auto refused = std::find_if(quoting.begin(), quoting.end(), [&](const char* setting) {
            return refused_setting(fetched.message(), setting);
        });
        if (refused == quoting.end()) break;
        quoting.erase(refused);
        client = make_client(config);
        if (!client) return client.error();
        configure(*client);
        fetched = client->fetch_lines(statement, on_lines, keep_going);
    }
    if (receiver_gone || read_failed) return outcome;
    // How the answer ended; the batches read before its end go out first.
    std::optional<WarehouseError> ended = std::move(outcome);
    if (!ended && (!fetched || token.is_cancelled()))
        ended = token.is_cancelled() ? cancelled_error() : WarehouseError::sql(fetched.message());
    // The lines since the last batch are read as the batches before them
    // were: a failure among them came before the end. Their rows go out
    // only with an answer that arrived whole.
    std::optional<Reading> rest;
    if (line_count > 0) rest = read_lines_held();
    while (!reading.empty())
        if (!send_oldest()) return outcome;
    if (rest && !send_read(*rest, !ended)) return outcome;
    if (ended) return ended;
    auto last = rows.finish();
    if (!last) return last.error();
    if (*last && !send(std::move(**last))) return std::nullopt;
    completed.cancel();
    return std::nullopt;
}

// The streaming side of a query, on a thread of its own: reading waits on
// the server and sending on the consumer, so it holds no runtime thread.
void clickhouse_stream_thread(Runtime* rt, ClickHouseConfig config, std::string sql, std::string query_id,
                              CancelToken token, Sender<BatchItem> tx, CancelToken finished, CancelToken completed) {
    pthread_setname_np(pthread_self(), "vx-clickhouse");  // as `top -H` and profilers show it
    EndSignal end{std::move(finished)};
    std::optional<WarehouseError> outcome;
    try {
        outcome = read_rows(*rt, config, sql, query_id, token, tx, completed);
    } catch (const std::exception& e) {
        outcome = WarehouseError::internal(std::string("clickhouse query: ") + e.what());
    }
    if (outcome)
        (void)send_from_thread(*rt, tx, redact_connection_secret(std::move(*outcome), ConnectionConfig(config)));
    tx.close();
}

Task<void> clickhouse_kill_watcher(ClickHouseConfig config, std::string query_id, CancelToken token,
                                   CancelToken finished, CancelToken completed) {
    if (co_await platform::runtime::first_cancelled(token, finished) != 0) co_return;
    if (completed.is_cancelled()) co_return;
    Runtime* rt = Runtime::current();
    if (!rt) co_return;
    auto job = [&config, &query_id] {
        auto client = make_client(config);
        if (!client) return;
        ++g_kills;
        (void)client->execute("KILL QUERY WHERE query_id = " + clickhouse_literal(query_id) + " SYNC");
    };
    (void)co_await rt->spawn_blocking(job);
}

}  // namespace

std::string clickhouse_query_id(uint64_t clock_ns) {
    return fmt::format("zorbel-{:016x}", clock_ns + g_query_counter.fetch_add(1));
}

std::string clickhouse_query_id() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return clickhouse_query_id(ns < 0 ? 0 : uint64_t(ns));
}

uint64_t clickhouse_kills_sent() { return g_kills.load(); }

Task<WResult<void>> ClickHouseBackend::test() const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto job = [config = config_]() -> WResult<void> {
        auto client = make_client(config);
        if (!client) return client.error();
        if (auto r = client->execute("SELECT 1"); !r) return WarehouseError::sql(r.message());
        return {};
    };
    auto done = co_await rt->spawn_blocking(job);
    if (!done) co_return WarehouseError::internal("join: " + done.message());
    if (!*done) co_return redact_connection_secret(done->error(), ConnectionConfig(config_));
    co_return WResult<void>();
}

Task<WResult<WarehouseSchemaCache>> ClickHouseBackend::introspect() const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto job = [config = config_]() -> WResult<WarehouseSchemaCache> {
        std::string db = config.database.value_or("default");
        auto client = make_client(config);
        if (!client) return client.error();
        std::string sql = "SELECT database, table, name, type FROM system.columns\n"
                          "                 WHERE database = " +
                          clickhouse_literal(db) + " ORDER BY database, table, position\nFORMAT JSONEachRow";
        auto lines = client->fetch_all_lines(sql);
        if (!lines) return WarehouseError::sql(lines.message());
        std::map<std::pair<std::string, std::string>, std::vector<ColumnSchema>> tables;
        for (const auto& line : *lines) {
            auto row = nlohmann::json::parse(line, nullptr, false);
            auto text = [&](const char* key) -> std::optional<std::string> {
                if (!row.is_object()) return std::nullopt;
                auto it = row.find(key);
                if (it == row.end() || !it->is_string()) return std::nullopt;
                return it->get<std::string>();
            };
            auto d = text("database"), t = text("table"), n = text("name"), ty = text("type");
            if (!d || !t || !n || !ty)
                return WarehouseError::sql("not enough data, probably a row type mismatches a database schema");
            tables[{*d, *t}].push_back({*n, *ty});
        }
        WarehouseSchemaCache cache;
        DatabaseSchema out{db, {}};
        for (auto& [key, columns] : tables) out.tables.push_back({key.first, key.second, std::move(columns)});
        cache.databases.push_back(std::move(out));
        cache.fetched_at = std::chrono::system_clock::now();
        return cache;
    };
    auto done = co_await rt->spawn_blocking(job);
    if (!done) co_return WarehouseError::internal("join: " + done.message());
    if (!*done) co_return redact_connection_secret(done->error(), ConnectionConfig(config_));
    co_return std::move(*done);
}

Task<WResult<BatchStream>> ClickHouseBackend::query(std::string sql, CancelToken token) const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    auto [tx, stream] = make_batch_channel();
    std::string id = clickhouse_query_id();
    CancelToken finished, completed;
    rt->spawn(clickhouse_kill_watcher(config_, id, token, finished, completed));
    try {
        std::thread(clickhouse_stream_thread, rt, config_, std::move(sql), id, token, std::move(tx), finished, completed)
            .detach();
    } catch (const std::exception& e) {
        finished.cancel();
        co_return WarehouseError::internal(std::string("clickhouse: cannot start the query thread: ") + e.what());
    }
    co_return std::move(stream);
}

}  // namespace warehouse::clickhouse
