// WarehouseBackend: the connector interface every warehouse back end
// implements, and BatchStream, the stream of Arrow record batches through
// which a query's result travels.
//
// A back end is one shared, immutable object per installed connection, used
// from any thread. Its three asynchronous operations are lazy coroutines:
// they allocate their frame when called, do nothing until awaited, and
// abandon their work (closing what they opened) when dropped.
#pragma once

#include "platform/arrow/record_batch.h"
#include "platform/runtime/bounded_channel.h"
#include "platform/runtime/cancel_token.h"
#include "platform/runtime/runtime.h"
#include "warehouse/core/backend_kind.h"
#include "warehouse/core/error.h"
#include "warehouse/core/schema_cache.h"

#include <memory>
#include <optional>
#include <string>

namespace warehouse {

using platform::runtime::CancelToken;
using platform::runtime::Task;

// Rows per batch of the PostgreSQL, ClickHouse and SQLite back ends.
inline constexpr int64_t kBatchRows = 10'000;
// Items a producer may queue before its send waits for the consumer.
inline constexpr size_t kStreamCapacity = 4;

using BatchItem = WResult<platform::arrow::RecordBatch>;

// One query's result: batches of one schema, at most one error (always the
// last item), then the end. Producers hold the channel's sending ends; the
// stream ends once all of them are released and the queued items are read.
// Dropping the stream tells the producer to stop at its next send.
class BatchStream {
public:
    explicit BatchStream(platform::runtime::Receiver<BatchItem> rx) : rx_(std::move(rx)) {}

    // The next item, or none at the end. Never call again after the end.
    Task<std::optional<BatchItem>> next() { return rx_.receive(); }

private:
    platform::runtime::Receiver<BatchItem> rx_;
};

// The channel a query's producer sends through, with the stream that reads it.
inline std::pair<platform::runtime::Sender<BatchItem>, BatchStream> make_batch_channel() {
    auto [tx, rx] = platform::runtime::bounded_channel<BatchItem>(kStreamCapacity);
    return {std::move(tx), BatchStream(std::move(rx))};
}

// Queues one item from a thread outside the runtime (a back end's own
// reading thread): at once while the channel has room, otherwise waiting on
// `rt` until there is. False once the consumer has gone (or the runtime has
// shut down).
inline bool send_from_thread(platform::runtime::Runtime& rt, platform::runtime::Sender<BatchItem>& tx,
                             BatchItem item) {
    bool gone = false;
    if (tx.try_send(item, gone)) return true;
    if (gone) return false;
    try {
        return rt.block_on(tx.send(std::move(item)));
    } catch (...) {
        return false;
    }
}

class WarehouseBackend {
public:
    virtual ~WarehouseBackend() = default;

    virtual BackendKind kind() const = 0;

    // Starts `sql` (exactly as given). Resolves to the stream once set-up work
    // (connecting, for some back ends) succeeded, else to that work's error;
    // later failures arrive as the stream's last item. The token is kept:
    // cancelling it stops the producer and, where the warehouse allows, the
    // statement on the server.
    virtual Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const = 0;

    // A connectivity check that runs a trivial statement.
    virtual Task<WResult<void>> test() const = 0;
    // The same check, ended with the Cancelled error once `token` is
    // cancelled. A back end that cannot stop its check early runs it whole.
    virtual Task<WResult<void>> test(CancelToken token) const {
        (void)token;
        return test();
    }

    // The databases, tables and columns the connection can see.
    virtual Task<WResult<WarehouseSchemaCache>> introspect() const = 0;

    // This back end with sessions in which the warehouse itself refuses to
    // write, where it offers such sessions; `self` (this back end) where it
    // does not.
    virtual std::shared_ptr<const WarehouseBackend> read_only_session(
        std::shared_ptr<const WarehouseBackend> self) const {
        return self;
    }
};

using BackendRef = std::shared_ptr<const WarehouseBackend>;

}  // namespace warehouse
