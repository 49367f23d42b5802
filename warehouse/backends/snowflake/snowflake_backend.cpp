#include "warehouse/backends/snowflake/snowflake_backend.h"

#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "snowflake-rest/statement.h"
#include "warehouse/backends/snowflake/snowflake_values.h"
#include "warehouse/core/redact.h"
#include "warehouse/core/row_batch.h"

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

// One partition read on a worker of its own, so that the next partition
// travels while the current one is decoded into a batch.
Task<void> snowflake_fetch_partition(std::shared_ptr<const SnowflakeClient> client, std::string handle,
                                     uint32_t partition, platform::runtime::OneshotSender<PartitionBody> out) {
    PartitionBody part = co_await snowflake_rest::snowflake_fetch_result_body(*client, handle, partition);
    out.send(std::move(part));
}

// An answer's rows straight into the batch's columns as they are decoded,
// without a text per cell.
struct SnowflakeBatchRows final : snowflake_rest::RowVisitor {
    RowBatchBuilder& builder;
    std::span<const CellForm> forms;
    std::string& scratch;
    SnowflakeBatchRows(RowBatchBuilder& b, std::span<const CellForm> f, std::string& s)
        : builder(b), forms(f), scratch(s) {}
    void row(std::span<const std::optional<std::string_view>> cells) override {
        snowflake_append_cells(builder, cells, forms, scratch);
    }
};

// A further partition's batch: none when it holds no rows.
using DecodedPartition = WResult<std::optional<platform::arrow::RecordBatch>>;

// Partitions being decoded at once, each on a worker of its own, while the
// next ones travel (at least this many, otherwise one a worker but two,
// which stay free for the stream's own steps and the fetches' answers);
// their batches are sent in partition order.
constexpr size_t kDecodesInFlight = 4;

// Further partitions on their way at once, each over a connection of its
// own, once this many have arrived one after another.
constexpr size_t kFetchesInFlight = 6;
constexpr uint32_t kPartitionsBeforeSideBySide = 5;

Task<void> snowflake_decode_partition(std::string body, platform::arrow::SchemaRef schema,
                                      std::shared_ptr<const std::vector<CellForm>> forms,
                                      std::shared_ptr<const BatchRoom> room,
                                      platform::runtime::OneshotSender<DecodedPartition> out) {
    RowBatchBuilder builder(std::move(schema), std::move(room));
    std::string scratch;
    SnowflakeBatchRows rows(builder, *forms, scratch);
    auto decoded = snowflake_rest::snowflake_decode_result(body, rows);
    body = {};
    if (!decoded) {
        out.send(sql_error(decoded.error()));
        co_return;
    }
    if (builder.pending_rows() == 0) {
        out.send(std::optional<platform::arrow::RecordBatch>());
        co_return;
    }
    auto batch = builder.finish();
    if (!batch) {
        out.send(batch.error());
        co_return;
    }
    out.send(std::optional<platform::arrow::RecordBatch>(std::move(*batch)));
}

using DecodeQueue = std::deque<platform::runtime::OneshotReceiver<DecodedPartition>>;

// The oldest partition being decoded, sent on: its error, or whether the
// stream still takes batches. The first batch sent sizes `room` for the
// partitions after it.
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
                                     const CancelToken& finished, bool& gone) {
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
    const auto shared_forms = std::make_shared<const std::vector<CellForm>>(snowflake_cell_forms(first.columns));
    const uint32_t pages = first.num_pages;

    // Partitions are asked for in order, each only while the query still
    // runs and its batches are still wanted, as a fetch in turn would be.
    // Until a few partitions have arrived, one is read ahead at a time: it
    // is asked for as soon as the one before it has arrived, so a small
    // result makes one request at a time and nothing past a failed partition
    // is asked for. After that several are on their way at once, each over a
    // connection of its own (the partitions are independent requests once
    // partition 0 is known), and the answers are still taken in partition
    // order.
    std::vector<std::shared_ptr<const SnowflakeClient>> fetchers;
    fetchers.push_back(std::make_shared<const SnowflakeClient>(std::move(*client)));
    std::deque<platform::runtime::OneshotReceiver<PartitionBody>> ahead;
    uint32_t next_asked = 1;  // the next partition to ask for
    uint32_t arrived = 0;     // further partitions that came with an answer
    const auto read_ahead = [&] {
        const size_t window = arrived >= kPartitionsBeforeSideBySide ? kFetchesInFlight : 1;
        while (ahead.size() < window && next_asked < pages && !token.is_cancelled() && tx.receiver_alive()) {
            const size_t lane = next_asked % window;
            if (lane >= fetchers.size()) {
                // A further connection: the same settings and token, a pool of its own.
                // Should none be had, the connections there are carry on.
                if (auto http = platform::http::Client::create(service.http)) {
                    SnowflakeClient extra = *fetchers.front();
                    extra.http = std::move(*http);
                    fetchers.push_back(std::make_shared<const SnowflakeClient>(std::move(extra)));
                }
            }
            const auto& fetcher = fetchers[std::min(lane, fetchers.size() - 1)];
            auto [part_tx, part_rx] = platform::runtime::oneshot<PartitionBody>();
            Runtime::current()->spawn(snowflake_fetch_partition(fetcher, *handle, next_asked, std::move(part_tx)));
            ahead.push_back(std::move(part_rx));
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
    DecodeQueue decoding;
    std::shared_ptr<const BatchRoom> room;  // the first batch's size, for the partitions after it
    if (polled->body_rows > 0) {
        auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedPartition>();
        Runtime::current()->spawn(snowflake_decode_partition(std::move(polled->body), builder.schema(), shared_forms,
                                                             room, std::move(decoded_tx)));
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

    // Every further partition is decoded on a worker of its own as soon as
    // it arrives, a few at once; the batches still go out in partition
    // order, and a failure only after every batch before it.
    std::optional<WarehouseError> failure;
    bool stopped = false;  // a partition left unasked: cancelled, or nobody reads the batches
    const size_t workers = Runtime::current()->worker_count();
    const size_t decodes_in_flight = std::max(kDecodesInFlight, workers > 2 ? workers - 2 : 0);
    for (;;) {
        if (ahead.empty()) {
            stopped = next_asked < pages;
            break;
        }
        // While the next partition travels, the batches decoded meanwhile
        // go out.
        while (!decoding.empty()) {
            const int first = co_await platform::runtime::first_ready(ahead.front(), decoding.front());
            if (first == 0) break;
            auto sent = co_await snowflake_send_oldest(decoding, tx, room);
            if (!sent) co_return sent.error();
            if (!*sent) {
                gone = true;
                co_return WResult<void>();
            }
        }
        std::optional<PartitionBody> received = co_await ahead.front().receive();
        ahead.pop_front();
        if (!received) {
            failure = WarehouseError::internal("snowflake: the partition read ended without an answer");
            break;
        }
        PartitionBody& part = *received;
        if (!part) {
            failure = sql_error(part.error());
            break;
        }
        // The token is checked before each partition is asked for, so a
        // partition already on its way is still delivered. Should this one
        // not decode, the answers after it are dropped unread.
        ++arrived;
        read_ahead();
        if (*part) {
            auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedPartition>();
            Runtime::current()->spawn(snowflake_decode_partition(std::move(**part), builder.schema(), shared_forms,
                                                                 room, std::move(decoded_tx)));
            decoding.push_back(std::move(decoded_rx));
        }
        // Every partition before the last few is sent before more are read,
        // and any decoded already goes out at once.
        while (!decoding.empty() && (decoding.size() >= decodes_in_flight || decoding.front().ready())) {
            auto sent = co_await snowflake_send_oldest(decoding, tx, room);
            if (!sent) co_return sent.error();
            if (!*sent) {
                gone = true;
                co_return WResult<void>();
            }
        }
    }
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
    }
    co_return WResult<void>();
}

Task<void> snowflake_query_task(SnowflakeConfig settings, SnowflakeService service, std::string sql,
                                CancelToken token, Sender<BatchItem> tx) {
    EndSignal end;
    bool gone = false;
    WResult<void> r = co_await snowflake_stream(settings, service, sql, token, tx, end.finished, gone);
    if (!r && !gone) {
        WarehouseError e = redact_connection_secret(r.error(), ConnectionConfig(std::move(settings)));
        (void)co_await tx.send(std::move(e));
    }
    tx.close();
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
