// Awaiting the bridge channel from a ui::Task on the UI thread:
//   while (auto request = co_await mcp::next_request(receiver)) { ... }
// yields the next request, or nullopt once every sender is gone. Only the
// application and its tests include this header; the server side of the
// channel knows nothing of the UI layer.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>

#include "mcp/bridge/channel.h"
#include "platform/ui/executor.h"

namespace mcp {

class NextRequest {
public:
    explicit NextRequest(BridgeReceiver& rx) : rx_(rx) {}

    bool await_ready() { return take(); }

    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        auto task = ui::detail::state_of(h);
        // A request that came in since await_ready is taken at once, and
        // then no waker is left behind: one called later would resume this
        // task in some other wait, which would end with nothing.
        // The server thread may call it after the dispatcher is gone.
        return rx_.arm_waker([gate = task->dispatcher->foreground_gate(),
                              w = std::weak_ptr<ui::detail::TaskStateBase>(task)] {
            gate->post(ui::detail::resumer(w));
        });
    }

    std::optional<BridgeRequest> await_resume() {
        if (!done_) take();
        return std::move(value_);
    }

private:
    // A request, or the end of the channel; false while nothing is there.
    bool take() {
        auto r = rx_.try_recv();
        if (r.status == platform::RecvStatus::Empty) return false;
        value_ = std::move(r.value);
        done_ = true;
        return true;
    }

    BridgeReceiver& rx_;
    std::optional<BridgeRequest> value_;
    bool done_ = false;
};

inline NextRequest next_request(BridgeReceiver& rx) { return NextRequest(rx); }

}  // namespace mcp
