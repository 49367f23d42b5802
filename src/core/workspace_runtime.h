// The shared asynchronous runtime (`WorkspaceRuntime`, an application-wide
// global): one Boost.Asio I/O context run by max(processors, 4) worker
// threads named "vx-runtime", on which queries, warehouse traffic and the
// collaboration client run. Built once per process by the launch step; the
// program stops and joins it after the event loop has ended, so no task
// outlives the objects it uses.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ui {
class App;
}

namespace vantorix {

// The number of workers for a machine reporting `parallelism` processors
// (none or 0: it could not tell): at least 4.
unsigned runtime_worker_count(std::optional<unsigned> parallelism);

class WorkspaceRuntime {
public:
    explicit WorkspaceRuntime(unsigned workers);
    ~WorkspaceRuntime();
    WorkspaceRuntime(const WorkspaceRuntime&) = delete;
    WorkspaceRuntime& operator=(const WorkspaceRuntime&) = delete;

    boost::asio::io_context& context() { return io_; }
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
    // Lets the workers finish what runs, drops what waits, and joins them.
    // Idempotent.
    void shutdown();

private:
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
    std::vector<std::thread> threads_;
};

// The global's value: a shared handle, so tasks may keep the runtime.
using SharedRuntime = std::shared_ptr<WorkspaceRuntime>;

// The process's TLS stack, initialised once (OpenSSL's library set-up);
// returns whether this call did it.
bool initialise_tls_once();

// Builds the runtime and stores it as the global unless one exists
// (then the TLS step is skipped too). Returns the global.
SharedRuntime ensure_workspace_runtime(ui::App& app);

}  // namespace vantorix
