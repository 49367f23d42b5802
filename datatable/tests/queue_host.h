// A sheet host whose background work waits in a queue until the test runs
// it, and whose finished steps wait again until the test delivers them: the
// order in which jobs finish and land is the test's to choose.
#pragma once

#include "datatable/data_table.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace datatable::testing {

struct HostQueue {
    std::deque<std::function<SheetHost::UiStep()>> work;
    std::deque<SheetHost::UiStep> finished;
    size_t notifies = 0;
    size_t spawned = 0;
    // The system clipboard of the test: what the sheet wrote last.
    std::optional<ui::ClipboardItem> clipboard;
    // The clipboard refuses every write (another client holds it).
    bool clipboard_refuses = false;
    // The requests the sheet handed to its window, in order.
    std::vector<SheetRequest> requests;
};

class QueueHost final : public SheetHost {
public:
    explicit QueueHost(std::shared_ptr<HostQueue> q) : q_(std::move(q)) {}
    void notify() override { ++q_->notifies; }
    void spawn_background(std::function<UiStep()> work) override {
        ++q_->spawned;
        q_->work.push_back(std::move(work));
    }
    bool write_clipboard(const ui::ClipboardItem& item) override {
        if (q_->clipboard_refuses) return false;
        q_->clipboard = item;
        return true;
    }
    std::optional<ui::ClipboardItem> read_clipboard() override { return q_->clipboard; }
    void request(SheetRequest request) override { q_->requests.push_back(std::move(request)); }

private:
    std::shared_ptr<HostQueue> q_;
};

// Runs the background half of queued job `i`; its UI half waits.
inline void run_work(HostQueue& q, size_t i) {
    auto work = std::move(q.work[i]);
    q.work.erase(q.work.begin() + static_cast<std::ptrdiff_t>(i));
    q.finished.push_back(work());
}

// Lands finished step `i` on the sheet.
inline void deliver(HostQueue& q, DataTable& sheet, size_t i) {
    auto step = std::move(q.finished[i]);
    q.finished.erase(q.finished.begin() + static_cast<std::ptrdiff_t>(i));
    step(sheet);
}

// Runs and lands everything, including work the landed steps start.
inline void drain(HostQueue& q, DataTable& sheet) {
    while (!q.work.empty() || !q.finished.empty()) {
        while (!q.work.empty()) run_work(q, 0);
        while (!q.finished.empty()) deliver(q, sheet, 0);
    }
}

}  // namespace datatable::testing
