#include "warehouse/backends/snowflake/snowflake_backend.h"

#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "snowflake-rest/statement.h"
#include "warehouse/backends/snowflake/snowflake_values.h"
#include "warehouse/core/redact.h"
#include "warehouse/core/row_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>

namespace warehouse::snowflake {

using platform::runtime::Runtime;
using platform::runtime::Sender;
using snowflake_rest::SnowflakeClient;
using snowflake_rest::SnowflakeService;

namespace {

constexpr std::array<std::string_view, 6> kFailureStatuses = {
    "FAILED", "ABORTED", "CANCELED", "CANCELLED", "FAILED_WITH_ERROR", "FAILED_WITH_INCIDENT"};

WResult<SnowflakeClient> make_client(const SnowflakeConfig& c, const SnowflakeService& service) {
    auto client = snowflake_rest::snowflake_client_new(c.account, c.user, c.auth, c.warehouse, c.database, c.schema,
                                                       c.role, service);
    if (!client) return WarehouseError::auth(client.error().display());
    return std::move(*client);
}

WarehouseError sql_error(const snowflake_rest::SnowflakeRestError& e) { return WarehouseError::sql(e.display()); }

// Ends the cancel watcher when the query task ends, on every way out.
struct EndSignal {
    CancelToken finished;
    ~EndSignal() { finished.cancel(); }
};

Task<void> snowflake_cancel_watcher(std::shared_ptr<const SnowflakeClient> client, std::string handle,
                                    CancelToken token, CancelToken finished) {
    const int first = co_await platform::runtime::first_cancelled(token, finished);
    if (first != 0) co_return;
    // The outcome does not matter: the query reports on its own. It is
    // named all the same: g++ 12 mishandles a discarded co_await result of
    // a type with a destructor.
    auto outcome = co_await snowflake_rest::snowflake_cancel_statement(*client, handle);
    (void)outcome;
}

// A further partition's answer as it came: its body, none while the
// statement runs (202).
using PartitionBody = snowflake_rest::RestResult<std::optional<std::string>>;

// What a partition's decode needs to know of the columns beside the schema.
struct PartitionColumns {
    std::vector<CellForm> forms;
    std::vector<FixedColumn> fixed;
};

// An answer's rows straight into the batch's columns as they are decoded,
// without a text per cell. The first FIXED cell its column cannot hold
// exactly is kept: it fails the partition rather than landing as a null or
// as a rounded number.
struct SnowflakeBatchRows final : snowflake_rest::RowVisitor {
    RowBatchBuilder& builder;
    const PartitionColumns& columns;
    std::string& scratch;
    std::optional<std::pair<size_t, std::string>> unheld;  // column, cell
    SnowflakeBatchRows(RowBatchBuilder& b, const PartitionColumns& c, std::string& s)
        : builder(b), columns(c), scratch(s) {}
    void row(std::span<const std::optional<std::string_view>> cells) override {
        snowflake_append_cells(builder, cells, columns.forms, scratch);
        for (const FixedColumn& f : columns.fixed)
            if (f.index < cells.size() && cells[f.index] && !unheld &&
                !snowflake_fixed_cell_held(*cells[f.index], f.kind))
                unheld.emplace(f.index, std::string(*cells[f.index]));
    }
};

WarehouseError unheld_cell_error(const platform::arrow::Schema& schema, size_t column, FixedKind kind,
                                 std::string_view cell) {
    const std::string& name = schema.field(column).name;
    if (kind == FixedKind::Integer)
        return WarehouseError::sql(fmt::format("query: column \"{}\" holds {}, past what a 64-bit integer holds; "
                                               "cast it to VARCHAR (every digit) or DOUBLE in the query",
                                               name, cell));
    return WarehouseError::sql(fmt::format("query: column \"{}\" holds {}, more digits than a double keeps; cast it "
                                           "to VARCHAR (every digit) or DOUBLE (rounded) in the query",
                                           name, cell));
}

// A further partition's batch: none when it holds no rows.
using DecodedPartition = WResult<std::optional<platform::arrow::RecordBatch>>;

// Partitions arrived and not yet sent on, being decoded or waiting for the
// ones before them, beside those on their way (at least this many,
// otherwise one a worker but two); their batches are sent in partition
// order.
constexpr size_t kDecodesInFlight = 4;

// Further partitions on their way at once, each over a connection of its
// own, once this many have arrived one after another.
constexpr size_t kFetchesInFlight = 6;
constexpr uint32_t kPartitionsBeforeSideBySide = 5;

// A partition's rows decoded into a batch of their own.
DecodedPartition snowflake_decode_partition(std::string body, platform::arrow::SchemaRef schema,
                                            const PartitionColumns& columns, std::shared_ptr<const BatchRoom> room) {
    RowBatchBuilder builder(std::move(schema), std::move(room));
    std::string scratch;
    SnowflakeBatchRows rows(builder, columns, scratch);
    auto decoded = snowflake_rest::snowflake_decode_result(body, rows);
    body = {};
    if (!decoded) return sql_error(decoded.error());
    if (rows.unheld) {
        const auto& [column, cell] = *rows.unheld;
        const auto fixed = std::find_if(columns.fixed.begin(), columns.fixed.end(),
                                        [&](const FixedColumn& f) { return f.index == column; });
        return unheld_cell_error(*builder.schema(), column, fixed->kind, cell);
    }
    if (builder.pending_rows() == 0) return std::optional<platform::arrow::RecordBatch>();
    auto batch = builder.finish();
    if (!batch) return batch.error();
    return std::optional<platform::arrow::RecordBatch>(std::move(*batch));
}

using DecodeQueue = std::deque<platform::runtime::OneshotReceiver<DecodedPartition>>;

// Tells the stream that one of its partitions has come or has been
// decoded, whichever partition it is, so that it sends, asks and decodes
// on at once instead of only when the oldest one is done.
using Progress = platform::runtime::Sender<bool>;

Task<void> tell(Progress& progress) { (void)co_await progress.send(true); }

// The connections the further partitions travel over, each one partition
// at a time, and how many partitions are on their way. The stream alone
// makes the connections; the fetches only mark theirs free.
struct FetchLanes {
    std::vector<std::shared_ptr<const SnowflakeClient>> clients;
    std::array<std::atomic<bool>, kFetchesInFlight> busy{};
    std::atomic<size_t> traveling = 0;
};

// How a partition asked for came: its answer's error, if any.
using PartitionArrival = std::optional<snowflake_rest::SnowflakeRestError>;

// Partition 0's rows, which came with the statement, decoded on a worker.
Task<void> snowflake_decode_first(std::string body, platform::arrow::SchemaRef schema,
                                  std::shared_ptr<const PartitionColumns> columns,
                                  platform::runtime::OneshotSender<DecodedPartition> out, Progress progress) {
    out.send(snowflake_decode_partition(std::move(body), std::move(schema), *columns, nullptr));
    co_await tell(progress);
}

// One partition read over a free connection, then decoded at once on the
// worker it came to, whatever the partitions before it are doing; its
// arrival and its batch are reported apart, so that the stream knows the
// connection is free before the batch is ready. Nothing is decoded for a
// stream that no longer waits for the partition.
Task<void> snowflake_fetch_partition(std::shared_ptr<FetchLanes> lanes, size_t lane,
                                     std::shared_ptr<const SnowflakeClient> client, std::string handle,
                                     uint32_t partition, platform::arrow::SchemaRef schema,
                                     std::shared_ptr<const PartitionColumns> columns,
                                     std::shared_ptr<const BatchRoom> room,
                                     platform::runtime::OneshotSender<PartitionArrival> arrival,
                                     platform::runtime::OneshotSender<DecodedPartition> out, Progress progress) {
    PartitionBody part = co_await snowflake_rest::snowflake_fetch_result_body(*client, handle, partition);
    // A partition of a finished statement answered as still running holds
    // rows the result would go without: it fails as a failed answer does.
    if (part && !*part)
        part = snowflake_rest::SnowflakeRestError::execution(
            fmt::format("partition {} answered 202 Accepted, as if still running, instead of its rows", partition));
    // A failed partition keeps its connection: nothing more is asked for
    // over it before the stream has seen the failure and stopped.
    if (!part) {
        arrival.send(std::move(part.error()));
        co_await tell(progress);
        co_return;
    }
    lanes->busy[lane].store(false);
    lanes->traveling.fetch_sub(1);
    const bool wanted = arrival.send(std::nullopt);
    co_await tell(progress);
    if (!wanted) co_return;
    out.send(snowflake_decode_partition(std::move(**part), std::move(schema), *columns, std::move(room)));
    co_await tell(progress);
}

// The oldest partition being decoded, sent on: its error, or whether the
// stream still takes batches. The first batch sent sizes `room` for the
// partitions after it (a partition without rows sends nothing).
Task<WResult<bool>> snowflake_send_oldest(DecodeQueue& decoding, Sender<BatchItem>& tx,
                                          std::shared_ptr<const BatchRoom>& room) {
    std::optional<DecodedPartition> decoded = co_await decoding.front().receive();
    decoding.pop_front();
    if (!decoded) co_return WarehouseError::internal("snowflake: the partition decode ended without an answer");
    if (!*decoded) co_return decoded->error();
    if (!**decoded) co_return true;
    if (!room) room = std::make_shared<const BatchRoom>(BatchRoom::like(***decoded));
    co_return co_await tx.send(std::move(***decoded));
}

// The query's steps; a dropped stream sets `gone` and ends them quietly.
Task<WResult<void>> snowflake_stream(const SnowflakeConfig& settings, const SnowflakeService& service,
                                     const std::string& sql, const CancelToken& token, Sender<BatchItem>& tx,
                                     const CancelToken& finished, bool& gone, std::shared_ptr<FetchLanes>& lanes) {
    auto client = make_client(settings, service);
    if (!client) co_return client.error();
    auto handle = co_await snowflake_rest::snowflake_submit_statement(*client, sql);
    if (!handle) co_return sql_error(handle.error());

    auto watcher_client = make_client(settings, service);
    if (!watcher_client) co_return watcher_client.error();
    auto watcher = std::make_shared<const SnowflakeClient>(std::move(*watcher_client));
    Runtime::current()->spawn(snowflake_cancel_watcher(std::move(watcher), *handle, token, finished));

    auto polled = co_await snowflake_rest::snowflake_poll_statement_body(*client, *handle);
    if (!polled) co_return sql_error(polled.error());
    snowflake_rest::StatementResult& first = polled->result;
    if (first.execution_status && std::find(kFailureStatuses.begin(), kFailureStatuses.end(),
                                            *first.execution_status) != kFailureStatuses.end())
        co_return WarehouseError::sql(first.message.value_or("snowflake statement failed"), first.code);

    if (first.columns.empty()) {
        auto placeholder = empty_result_batch();
        if (!placeholder) co_return placeholder.error();
        gone = !co_await tx.send(std::move(*placeholder));
        co_return WResult<void>();
    }
    RowBatchBuilder builder(snowflake_schema_from_columns(first.columns));
    const auto shared_columns = std::make_shared<const PartitionColumns>(
        PartitionColumns{snowflake_cell_forms(first.columns), snowflake_fixed_columns(first.columns)});
    const uint32_t pages = first.num_pages;

    // Partitions are asked for in order, each only while the query still
    // runs and its batches are still wanted, as a fetch in turn would be.
    // Until a few partitions have arrived, one is read ahead at a time: it
    // is asked for as soon as the one before it has arrived, so a small
    // result makes one request at a time and nothing past a failed partition
    // is asked for. After that several are on their way at once, each over a
    // connection of its own (the partitions are independent requests once
    // partition 0 is known), each decoded as soon as it arrives, and the
    // answers are still taken in partition order: the batches go out in
    // partition order, and a failure only after every batch before it.
    lanes = std::make_shared<FetchLanes>();
    lanes->clients.push_back(std::make_shared<const SnowflakeClient>(std::move(*client)));
    struct Asked {
        platform::runtime::OneshotReceiver<PartitionArrival> arrival;
        platform::runtime::OneshotReceiver<DecodedPartition> decoded;
    };
    std::deque<Asked> ahead;  // asked for, in partition order, not yet known to have arrived
    DecodeQueue decoding;     // arrived, in partition order, the batch not yet sent
    const size_t workers = Runtime::current()->worker_count();
    const size_t decodes_in_flight = std::max(kDecodesInFlight, workers > 2 ? workers - 2 : 0);
    // The partitions held at once: on their way, being decoded, or decoded
    // and waiting for the ones before them. A slow partition holds back only
    // the batches after it, not the fetches and decodes behind it.
    const size_t held_at_most = kFetchesInFlight + decodes_in_flight;
    std::shared_ptr<const BatchRoom> room;  // the first batch's size, for the partitions after it
    uint32_t next_asked = 1;  // the next partition to ask for
    uint32_t arrived = 0;     // further partitions that came with an answer
    // Each partition tells of its arrival and of its decode; the stream
    // reads the news before every look, so there is always room for them.
    auto channel = platform::runtime::bounded_channel<bool>(4 * held_at_most + 4);
    Progress progress = std::move(channel.first);
    platform::runtime::Receiver<bool> progressed = std::move(channel.second);
    const auto read_ahead = [&] {
        const bool side_by_side = arrived >= kPartitionsBeforeSideBySide;
        const size_t window = side_by_side ? kFetchesInFlight : 1;
        while ((side_by_side ? lanes->traveling.load() : ahead.size()) < window &&
               ahead.size() + decoding.size() < held_at_most && next_asked < pages && !token.is_cancelled() &&
               tx.receiver_alive()) {
            size_t lane = 0;
            while (lane + 1 < window && lanes->busy[lane].load()) ++lane;
            if (lane >= lanes->clients.size()) {
                // A further connection: the same settings and token, a pool of its own.
                // Should none be had, the connections there are carry on.
                if (auto http = platform::http::Client::create(service.http)) {
                    SnowflakeClient extra = *lanes->clients.front();
                    extra.http = std::move(*http);
                    lanes->clients.push_back(std::make_shared<const SnowflakeClient>(std::move(extra)));
                }
                lane = std::min(lane, lanes->clients.size() - 1);
            }
            lanes->busy[lane].store(true);
            lanes->traveling.fetch_add(1);
            auto [arrival_tx, arrival_rx] = platform::runtime::oneshot<PartitionArrival>();
            auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedPartition>();
            Runtime::current()->spawn(snowflake_fetch_partition(lanes, lane, lanes->clients[lane], *handle, next_asked,
                                                                builder.schema(), shared_columns, room,
                                                                std::move(arrival_tx), std::move(decoded_tx),
                                                                progress));
            ahead.push_back({std::move(arrival_rx), std::move(decoded_rx)});
            ++next_asked;
        }
    };
    // A query cancelled by now ends before partition 0's rows are sent (a
    // result without rows is whole already and still goes out). Once partition
    // 1 is asked for, partition 0 is delivered whatever comes, as a partition
    // already on its way is: the batches a cancel leaves do not depend on how
    // fast a worker decodes.
    if (polled->body_rows > 0 && token.is_cancelled()) co_return cancelled_error();
    read_ahead();

    // Partition 0's rows are decoded on a worker, as the others' are, while
    // partition 1 travels; its batch goes out as soon as it is ready, as
    // theirs do.
    if (polled->body_rows > 0) {
        auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedPartition>();
        Runtime::current()->spawn(snowflake_decode_first(std::move(polled->body), builder.schema(), shared_columns,
                                                         std::move(decoded_tx), progress));
        decoding.push_back(std::move(decoded_rx));
    } else if (pages <= 1) {
        auto batch = builder.finish();
        if (!batch) co_return batch.error();
        if (!co_await tx.send(std::move(*batch))) {
            gone = true;
            co_return WResult<void>();
        }
    }
    polled->body = {};  // partition 0 is being decoded: hold only the partitions on their way

    std::optional<WarehouseError> failure;
    bool stopped = false;  // a partition left unasked: cancelled, or nobody reads the batches
    for (;;) {
        while (progressed.queued() > 0) (void)co_await progressed.receive();
        // The batches decoded at the front go out in order, and the
        // partitions come at the front move on to their decodes.
        bool moved = false;
        while (!decoding.empty() && decoding.front().ready()) {
            auto sent = co_await snowflake_send_oldest(decoding, tx, room);
            if (!sent) co_return sent.error();
            if (!*sent) {
                gone = true;
                co_return WResult<void>();
            }
            moved = true;
        }
        while (!ahead.empty() && ahead.front().arrival.ready()) {
            std::optional<PartitionArrival> came = ahead.front().arrival.try_receive();
            if (!came) {
                failure = WarehouseError::internal("snowflake: the partition read ended without an answer");
                break;
            }
            if (*came) {
                failure = sql_error(**came);
                break;
            }
            // The token is checked before each partition is asked for, so a
            // partition already on its way is still delivered. Should this one
            // not decode, the partitions after it are dropped unsent.
            ++arrived;
            decoding.push_back(std::move(ahead.front().decoded));
            ahead.pop_front();
            moved = true;
        }
        if (failure) break;
        read_ahead();
        if (ahead.empty() && decoding.empty()) {
            stopped = next_asked < pages;
            break;
        }
        if (!moved) (void)co_await progressed.receive();
    }
    ahead.clear();  // whatever is still on its way after a failure or a stop goes undecoded
    // The batches decoded before the end, or before a failure, go first.
    while (!decoding.empty()) {
        auto sent = co_await snowflake_send_oldest(decoding, tx, room);
        if (!sent) co_return sent.error();
        if (!*sent) {
            gone = true;
            co_return WResult<void>();
        }
    }
    if (failure) co_return std::move(*failure);
    if (stopped) {
        if (token.is_cancelled()) co_return cancelled_error();
        gone = true;
        co_return WResult<void>();
    }
    // Every partition came without rows: the result is still its columns,
    // one batch of them without rows, never a stream without any batch.
    if (!room && polled->body_rows == 0 && pages > 1) {
        auto batch = builder.finish();
        if (!batch) co_return batch.error();
        gone = !co_await tx.send(std::move(*batch));
    }
    co_return WResult<void>();
}

Task<void> snowflake_query_task(SnowflakeConfig settings, SnowflakeService service, std::string sql,
                                CancelToken token, Sender<BatchItem> tx) {
    EndSignal end;
    bool gone = false;
    // The partitions' connections outlive the stream's steps: closing them
    // joins a thread each, a millisecond and more for all of them, so the
    // stream's end goes out first and they are closed afterwards, on the
    // blocking pool.
    std::shared_ptr<FetchLanes> lanes;
    WResult<void> r = co_await snowflake_stream(settings, service, sql, token, tx, end.finished, gone, lanes);
    if (!r && !gone) {
        WarehouseError e = redact_connection_secret(r.error(), ConnectionConfig(std::move(settings)));
        (void)co_await tx.send(std::move(e));
    }
    tx.close();
    if (!lanes) co_return;
    auto drop = [lanes = std::move(lanes)]() mutable { lanes.reset(); };
    (void)co_await Runtime::current()->spawn_blocking(drop);
}

}  // namespace

Task<WResult<BatchStream>> SnowflakeBackend::query(std::string sql, CancelToken token) const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return WarehouseError::internal("snowflake: queries must start on a worker of the shared runtime");
    auto [tx, stream] = make_batch_channel();
    rt->spawn(snowflake_query_task(config_, service_, std::move(sql), std::move(token), std::move(tx)));
    co_return std::move(stream);
}

Task<WResult<void>> SnowflakeBackend::test() const {
    auto client = make_client(config_, service_);
    if (!client) co_return client.error();
    const std::string probe = "SELECT 1";
    auto handle = co_await snowflake_rest::snowflake_submit_statement(*client, probe);
    if (!handle) co_return WarehouseError::auth(handle.error().display());
    auto polled = co_await snowflake_rest::snowflake_poll_statement(*client, *handle);
    if (!polled) co_return sql_error(polled.error());
    co_return WResult<void>();
}

Task<WResult<WarehouseSchemaCache>> SnowflakeBackend::introspect() const {
    WarehouseSchemaCache cache;
    cache.databases.push_back(DatabaseSchema{config_.database.value_or("snowflake"), {}});
    cache.fetched_at = std::chrono::system_clock::now();
    co_return cache;
}

}  // namespace warehouse::snowflake
