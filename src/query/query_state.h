// The queries' member group of the root object (`VantorApp::query`): the
// window's query database, the warehouse refreshes in flight and the CSV
// import waiting for its dialog. The query database lives as long as the
// window; a refresh's outcome lands only while it is still the newest of
// its sheet or connection (warehouse_refresh.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "src/query/data_files.h"
#include "src/query/local_query.h"

namespace vantorix {

// The warehouse refreshes in flight: the newest generation of each sheet
// (by entity id) and of each connection; an outcome of an older one is
// dropped when it lands.
struct WarehouseTasks {
    uint64_t next_generation = 0;
    std::unordered_map<uint64_t, uint64_t> sheet_refreshes;
    std::unordered_map<uint64_t, uint64_t> schema_refreshes;
};

struct QueryState {
    // The refreshes in flight, by sheet and by connection.
    WarehouseTasks warehouse_tasks;
    // The window's query database, opened by the constructor and released
    // with the window; every use holds its lock.
    std::shared_ptr<QueryConnection> query_conn;
    // The CSV import dialog, open while an import is pending (data_files.cpp);
    // opening or starting a project drops it.
    std::optional<PendingCsvImport> csv_import;
};

}  // namespace vantorix
