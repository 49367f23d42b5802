// The warehouse back-end registry (`ArcWarehouseRuntime`, an
// application-wide global): the connections' back ends and the count of
// queries running on them, which the status bar reads. Empty until the
// warehouse connectors arrive.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace vantorix {

struct WarehouseBackends {
    mutable std::mutex mutex;
    size_t running_queries = 0;  // under `mutex`
};

using ArcWarehouseRuntime = std::shared_ptr<WarehouseBackends>;

}  // namespace vantorix
