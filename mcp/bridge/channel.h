// The bridge channel: BridgeRequests from the assistant server thread to the
// application's request loop on the UI thread. It holds at most `capacity`
// (64) queued requests; a sender finding it full waits, as an asynchronous
// operation on its own io_context, until the application has taken one, so
// waiting never blocks the server thread. Once the receiving end is gone,
// every send fails at once. The receiver takes requests without waiting,
// blocking (a test thread), or from a ui::Task through
// `mcp/bridge/ui_receive.h`.
//
// The queue itself is a platform channel; this layer adds the bound, the
// asynchronous wait for room and the receiver's wake-up.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "mcp/bridge/loop_gate.h"
#include "mcp/bridge/request.h"
#include "platform/core/channel.h"

namespace mcp {

inline constexpr size_t kBridgeCapacity = 64;

namespace detail {
struct BridgeChannelState;
}

class BridgeReceiver;

class BridgeSender {
public:
    BridgeSender() = default;
    BridgeSender(const BridgeSender& other);
    BridgeSender(BridgeSender&& other) noexcept = default;
    BridgeSender& operator=(BridgeSender other) noexcept;
    ~BridgeSender();

    // Queues the request, first waiting on the calling coroutine's
    // executor while the channel is full; false (the request dropped) once
    // the receiving end is gone.
    boost::asio::awaitable<bool> send(BridgeRequest request) const;

    // Whether the receiving end is still there.
    bool connected() const;
    // Wait on the same io_context for a reply: the gate requests of this
    // sender's server wake their waits through.
    const std::shared_ptr<LoopGate>& gate() const { return gate_; }

private:
    friend std::pair<BridgeSender, BridgeReceiver> bridge_channel(std::shared_ptr<LoopGate>, size_t);
    void release();

    std::shared_ptr<detail::BridgeChannelState> state_;
    platform::Sender<BridgeRequest> inner_;
    std::shared_ptr<LoopGate> gate_;
};

class BridgeReceiver {
public:
    BridgeReceiver() = default;
    BridgeReceiver(BridgeReceiver&&) noexcept = default;
    BridgeReceiver& operator=(BridgeReceiver&& other) noexcept;
    BridgeReceiver(const BridgeReceiver&) = delete;
    BridgeReceiver& operator=(const BridgeReceiver&) = delete;
    // Closes the channel: queued requests are dropped (their waiting senders
    // see "no answer") and waiting senders fail.
    ~BridgeReceiver() { close(); }

    // Ok, Empty or Disconnected (nothing queued and every sender gone).
    platform::Received<BridgeRequest> try_recv();
    // Ok or Disconnected.
    platform::Received<BridgeRequest> recv();
    // Ok, Timeout or Disconnected.
    platform::Received<BridgeRequest> recv_for(std::chrono::nanoseconds timeout);

    // Requests queued now.
    size_t queued() const;

    // For awaiters. When nothing can be taken yet (no request queued and a
    // sender left), keeps `waker` and returns true: it is called once, from
    // any thread, when a request arrives or the last sender goes. Otherwise
    // keeps nothing and returns false, and the awaiter takes at once. The
    // check and the keeping are one step, so a waker is never called for a
    // wait that did not sleep.
    bool arm_waker(std::function<void()> waker);

    explicit operator bool() const { return static_cast<bool>(state_); }

private:
    friend std::pair<BridgeSender, BridgeReceiver> bridge_channel(std::shared_ptr<LoopGate>, size_t);
    platform::Received<BridgeRequest> taken(platform::Received<BridgeRequest> r);
    void close();

    std::shared_ptr<detail::BridgeChannelState> state_;
    platform::Receiver<BridgeRequest> inner_;
};

// A channel whose senders wait on the io_context behind `gate`.
std::pair<BridgeSender, BridgeReceiver> bridge_channel(std::shared_ptr<LoopGate> gate,
                                                       size_t capacity = kBridgeCapacity);

}  // namespace mcp
