#include "warehouse/dispatch/dispatch.h"

#include "platform/blake3/blake3.h"
#include "platform/core/log.h"
#include "warehouse/core/cache_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace warehouse {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTarget = "warehouse::dispatch";

std::atomic<uint64_t> g_staging_counter{0};

// mkdir -p with mode 0700 for every folder it creates.
WResult<void> create_private_dirs(const fs::path& dir) {
    fs::path at;
    for (const auto& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0) continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return WarehouseError::internal("create cache dir " + dir.string() + ": " + std::strerror(err == EEXIST ? ENOTDIR : err));
    }
    return {};
}

void remove_staging(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) VX_LOG_WARN(kLogTarget, "warehouse: failed to remove staging {}: {}", path.string(), ec.message());
}

// Puts the new answer's file at `final_path`, and gives the name the
// earlier answer's file is left under, to be removed afterwards on the
// blocking pool (empty when there is none). Where there is an earlier file
// the two are swapped in one step, which leaves the answer's name in place
// throughout: renaming over a file would make ext4 allocate and start
// writing back every block of the new file inside the rename (its guard for
// documents replaced by a rename), a millisecond and more for 20 MiB, while
// a worker waits, and freeing the earlier file's blocks would take longer
// still. Where the swap is not possible (no earlier file, or a file system
// without it), the earlier file first gets a second name, so that the
// rename only drops a link. Only a file is swapped out: anything else at the
// answer's name fails the rename as it did.
std::error_code move_into_place(const fs::path& temp_path, const fs::path& final_path, fs::path& retired) {
    struct stat st {};
    if (::lstat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, final_path.c_str(), RENAME_EXCHANGE) == 0) {
        retired = temp_path;
        return {};
    }
    retired = temp_path.string() + "-retired";
    if (::link(final_path.c_str(), retired.c_str()) != 0) retired.clear();
    std::error_code ec;
    fs::rename(temp_path, final_path, ec);
    return ec;
}

WarehouseError no_batch_error() {
    return WarehouseError::internal(
        "warehouse query: the back end ended its result without sending any batch (no columns, no rows)");
}

}  // namespace

std::string staging_file_name(uint64_t connection_id, const ConnectionFingerprint& fingerprint, std::string_view sql) {
    uint8_t id[8];
    for (int i = 0; i < 8; ++i) id[i] = uint8_t(connection_id >> (8 * i));
    platform::blake3::Hasher h;
    h.update(id, sizeof id).update(fingerprint.data(), fingerprint.size()).update(sql);
    auto d = h.digest();
    std::string name = fmt::format("{:016x}__", connection_id);
    for (int i = 0; i < 8; ++i) name += fmt::format("{:02x}", d[size_t(i)]);
    return name + ".parquet";
}

fs::path staging_temp_path(const fs::path& final_path) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return final_path.string() + fmt::format(".tmp-{:x}-{:x}", uint64_t(ns), g_staging_counter++);
}

WResult<void> dispatch_query(ArcWarehouseRuntime& registry, platform::runtime::Runtime& rt, DispatchRequest request,
                             QueryReply reply) {
    BackendRef backend = registry.backend(request.connection_id);
    if (!backend) return WarehouseError::internal("no backend installed for connection");
    if (request.read_only) backend = backend->read_only_session(backend);
    auto dir = warehouse_cache_dir(request.project_id);
    if (!dir) return dir.error();
    fs::path final_path = *dir / staging_file_name(request.connection_id, request.fingerprint, request.sql);
    fs::path temp_path = staging_temp_path(final_path);
    CancelToken token;
    uint64_t serial = registry.begin_query(
        request.query_key, InFlightQuery{final_path, temp_path, std::chrono::system_clock::now(), token, 0});
    rt.spawn(warehouse_query_task(&registry, request.query_key, serial, std::move(backend), std::move(request.sql),
                                  token, final_path, temp_path, request.sink, std::move(reply)));
    return {};
}

namespace {

// `finished` receives the sink once its file is complete, and `retired`
// the second name of the earlier answer's file it replaced: the owner drops
// both once the outcome has been replied.
Task<QueryOutcome> run_query(const WarehouseBackend& backend, std::string sql, CancelToken token,
                             const fs::path& final_path, const fs::path& temp_path, SinkOptions sink_options,
                             std::unique_ptr<ParquetSink>& finished, fs::path& retired) {
    auto started = co_await backend.query(std::move(sql), token);
    if (!started) co_return started.error();
    BatchStream stream = std::move(*started);
    if (auto made = create_private_dirs(temp_path.parent_path()); !made) co_return made.error();

    auto sink = std::make_unique<ParquetSink>(ParquetSink::create(temp_path, sink_options));
    // A failure drops the sink (its writer stops) before the file goes.
    auto fail = [&](WarehouseError e) -> QueryOutcome {
        sink.reset();
        remove_staging(temp_path);
        return e;
    };
    uint64_t batches = 0, rows = 0;
    for (;;) {
        std::optional<BatchItem> item = co_await stream.next();
        if (!item) break;
        if (token.is_cancelled()) co_return fail(cancelled_error());
        if (!item->ok()) co_return fail(item->error());
        const auto& batch = item->value();
        ++batches;
        rows += uint64_t(batch.num_rows());
        VX_LOG_INFO(kLogTarget, "[dispatcher] received batch {} ({} rows; {} total)", batches, batch.num_rows(), rows);
        if (auto written = parquet_sink_write(*sink, batch); !written) co_return fail(written.error());
    }
    VX_LOG_INFO(kLogTarget, "[dispatcher] stream finished; batches={} rows={}", batches, rows);
    // Stop pressed after the last batch came but before the stream closed:
    // the user was told the query stopped, so no result may land.
    if (token.is_cancelled()) co_return fail(cancelled_error());
    // Every back end sends at least one batch for a statement that succeeds,
    // also without rows, since that batch carries the result's columns. A
    // stream that ends with none gives no staging file and nothing to show:
    // say so rather than fail the rename of a file that was never made.
    if (batches == 0) co_return fail(no_batch_error());
    auto summary = std::move(*sink).finish();
    if (!summary) co_return fail(summary.error());
    if (token.is_cancelled()) co_return fail(cancelled_error());
    finished = std::move(sink);
    VX_LOG_INFO(kLogTarget, "[dispatcher] sink finalised: rows={} bytes={}", summary->rows, summary->bytes);
    if (std::error_code ec = move_into_place(temp_path, final_path, retired)) {
        remove_staging(temp_path);
        if (!retired.empty()) remove_staging(std::exchange(retired, fs::path()));
        co_return WarehouseError::internal("rename " + temp_path.string() + " → " + final_path.string() + ": " +
                                           std::strerror(ec.value()));
    }
    co_return StagedResult{final_path, summary->rows, summary->bytes};
}

}  // namespace

Task<void> warehouse_query_task(ArcWarehouseRuntime* registry, uint64_t query_key, uint64_t serial, BackendRef backend,
                                std::string sql, CancelToken token, fs::path final_path, fs::path temp_path,
                                SinkOptions sink_options, QueryReply reply) {
    std::unique_ptr<ParquetSink> finished;
    fs::path retired;
    QueryOutcome outcome =
        co_await run_query(*backend, std::move(sql), token, final_path, temp_path, sink_options, finished, retired);
    if (registry) registry->finish_query(query_key, serial);
    if (reply) reply(std::move(outcome));
    // Dropping the sink waits for its threads to end, and removing the
    // earlier answer frees its blocks: on the blocking pool, not on a worker.
    if (!finished && retired.empty()) co_return;
    auto drop = [sink = std::move(finished), retired = std::move(retired)]() mutable {
        sink.reset();
        if (!retired.empty()) remove_staging(retired);
    };
    if (auto* rt = platform::runtime::Runtime::current()) (void)co_await rt->spawn_blocking(drop);
    else drop();
}

}  // namespace warehouse
