// ArcWarehouseRuntime: the application-wide state of the warehouse
// dispatcher: the back end of every installed connection, the queries in
// flight (keyed by their query tab's id, each with its staging paths, start
// time and cancellation token) and the set of staging paths in use. Safe to
// use from any thread; the UI thread installs and cancels, query tasks
// finish their own entries.
#pragma once

#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace warehouse {

struct InFlightQuery {
    std::filesystem::path final_path;
    std::filesystem::path temp_path;
    std::chrono::system_clock::time_point started;
    CancelToken token;
    uint64_t serial = 0;  // tells a re-run under the same key from the old run
};

class ArcWarehouseRuntime {
public:
    // The back end of a connection, replacing an earlier one.
    void install(uint64_t connection_id, BackendRef backend);
    // Forgets the connection's back end; queries already running on it keep
    // their own reference and are not affected.
    void uninstall(uint64_t connection_id);
    BackendRef backend(uint64_t connection_id) const;

    // Records a starting query; returns its serial.
    uint64_t begin_query(uint64_t key, InFlightQuery query);
    bool is_running(uint64_t key) const;
    std::optional<InFlightQuery> query(uint64_t key) const;
    // The stop action: removes the entry (the query counts as not running
    // from now on), cancels its token and releases both of its staging
    // paths. False when nothing runs under key.
    bool cancel_query(uint64_t key);
    // How many queries are in flight.
    size_t running_count() const;
    // The end of a query's task: removes its entry unless a newer run took
    // the key, and releases its staging paths.
    void finish_query(uint64_t key, uint64_t serial);

    bool is_staging(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> staging_paths() const;

private:
    mutable std::mutex registry_mutex_;
    std::map<uint64_t, BackendRef> backends_;

    mutable std::mutex queries_mutex_;
    std::map<uint64_t, InFlightQuery> in_flight_;
    uint64_t next_serial_ = 1;
    // Staging paths by the serial of the query that owns them.
    std::map<uint64_t, std::pair<std::filesystem::path, std::filesystem::path>> staging_;
};

// The back end of a connection's settings, shared and never changed after.
// A kind whose back end is not built yet reports that it is not available.
WResult<BackendRef> build_warehouse_backend(const ConnectionConfig& config);

}  // namespace warehouse
