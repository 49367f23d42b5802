// The shared runtime's threads and its global.
#include "src/core/workspace_runtime.h"

#include <pthread.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <latch>

#include "platform/core/cores.h"
#include "platform/ui/app.h"

namespace vantorix {

unsigned runtime_worker_count(std::optional<unsigned> parallelism) {
    // An unknown count becomes 0 and so yields 4; 2 also yields 4, and 16 stays 16.
    return std::max(parallelism.value_or(0), 4u);
}

// The work guard keeps run() from returning while nothing is queued. It is built from `io_`, which
// must stay declared before it.
WorkspaceRuntime::WorkspaceRuntime(unsigned workers) : guard_(boost::asio::make_work_guard(io_)) {
    threads_.reserve(workers);
    // Every worker carries its name before the runtime is handed out.
    std::latch named(static_cast<std::ptrdiff_t>(workers));
    for (unsigned i = 0; i < workers; ++i)
        threads_.emplace_back([this, &named] {
            pthread_setname_np(pthread_self(), "vx-runtime");
            named.count_down();
            io_.run();
        });
    // The latch is a local that the workers capture by reference, so the constructor must not
    // return before they have counted down.
    named.wait();
}

WorkspaceRuntime::~WorkspaceRuntime() { shutdown(); }

// Must be called from outside the workers, since a thread cannot join itself. Clearing `threads_`
// makes a later call, such as the destructor's, return at once.
void WorkspaceRuntime::shutdown() {
    if (threads_.empty()) return;
    guard_.reset();
    io_.stop();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

bool initialise_tls_once() {
    static std::atomic<bool> done{false};
    // The atomic exchange lets exactly one caller see false and go on.
    if (done.exchange(true)) return false;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    return true;
}

SharedRuntime ensure_workspace_runtime(ui::App& app) {
    if (app.has_global<SharedRuntime>()) return app.global<SharedRuntime>();
    initialise_tls_once();
    const unsigned hw = platform::usable_cores();
    auto runtime = std::make_shared<WorkspaceRuntime>(runtime_worker_count(hw ? std::optional<unsigned>(hw) : std::nullopt));
    app.set_global<SharedRuntime>(runtime);
    return runtime;
}

}  // namespace vantorix
