// A scripted back end for dispatcher tests: its query resolves at once (or
// fails) and a producer task sends the scripted items, optionally waiting
// for the token first.
#pragma once

#include "platform/arrow/builder.h"
#include "platform/runtime/runtime.h"
#include "warehouse/core/backend.h"

#include <vector>

namespace warehouse::faketest {

// Rows id = first .. first+n-1 of one Int64 column "id".
inline platform::arrow::RecordBatch ids(int64_t first, int64_t n, const char* name = "id") {
    using namespace platform::arrow;
    ArrayBuilder b(Type::Int64);
    for (int64_t i = first; i < first + n; ++i) b.append_int64(i);
    return *RecordBatch::make(make_schema({{name, Type::Int64, true}}), {b.finish()});
}

class FakeBackend final : public WarehouseBackend {
public:
    std::vector<BatchItem> items;
    std::optional<WarehouseError> query_error;
    bool wait_for_cancel = false;  // produce only once the token is cancelled
    bool close_on_cancel = false;  // after the items, keep the stream open until the token is cancelled

    BackendKind kind() const override { return BackendKind::Sqlite; }

    Task<WResult<BatchStream>> query(std::string, CancelToken token) const override {
        if (query_error) co_return *query_error;
        auto [tx, stream] = make_batch_channel();
        platform::runtime::Runtime::current()->spawn(produce(items, std::move(tx), token, wait_for_cancel, close_on_cancel));
        co_return std::move(stream);
    }
    Task<WResult<void>> test() const override { co_return WResult<void>(); }
    Task<WResult<WarehouseSchemaCache>> introspect() const override { co_return WarehouseSchemaCache{}; }

private:
    static Task<void> produce(std::vector<BatchItem> items, platform::runtime::Sender<BatchItem> tx, CancelToken token,
                              bool wait, bool close_on_cancel) {
        if (wait) co_await token.cancelled();
        for (auto& item : items)
            if (!co_await tx.send(std::move(item))) break;
        if (close_on_cancel) co_await token.cancelled();
    }
};

}  // namespace warehouse::faketest
