// The warehouse back-end registry (`ArcWarehouseRuntime`, an
// application-wide global): the connections' back ends, the queries in
// flight with their staging paths (the warehouse library's registry) and
// the runtime their operations run on. One per process; the launch step
// stores it as the app's global too.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/runtime/runtime.h"
#include "warehouse/dispatch/warehouse_runtime.h"

namespace ui {
class App;
}

namespace vantorix {

class WarehouseBackends {
public:
    // Back ends by connection id, queries in flight, staging paths.
    warehouse::ArcWarehouseRuntime dispatch;

    // The runtime the back ends' operations are awaited on, started on
    // first use.
    platform::runtime::Runtime& runtime();

    void install_backend(uint64_t connection_id, warehouse::BackendRef backend) {
        dispatch.install(connection_id, std::move(backend));
    }
    void uninstall(uint64_t connection_id) { dispatch.uninstall(connection_id); }
    size_t running_queries() const { return dispatch.running_count(); }

private:
    std::mutex runtime_mutex_;
    std::unique_ptr<platform::runtime::Runtime> runtime_;
};

using ArcWarehouseRuntime = std::shared_ptr<WarehouseBackends>;

// The process's registry.
const ArcWarehouseRuntime& warehouse_backends();
// Stores the process's registry as the app's global unless it has one.
void install_warehouse_global(ui::App& app);

}  // namespace vantorix
