// A sheet host whose background work waits in a queue until the benchmark
// runs it, on the benchmark's own thread.
#pragma once

#include "datatable/data_table.h"

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace bench_support {

struct WorkQueue {
    std::deque<std::function<datatable::SheetHost::UiStep()>> work;
};

class QueueHost final : public datatable::SheetHost {
public:
    explicit QueueHost(std::shared_ptr<WorkQueue> q) : q_(std::move(q)) {}
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { q_->work.push_back(std::move(work)); }

private:
    std::shared_ptr<WorkQueue> q_;
};

// Runs the queued work and lands each result, in the order it was queued.
inline void drain(WorkQueue& q, datatable::DataTable& sheet) {
    while (!q.work.empty()) {
        auto work = std::move(q.work.front());
        q.work.pop_front();
        work()(sheet);
    }
}

}  // namespace bench_support
