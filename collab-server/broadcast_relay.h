// A connection's broadcast relay: everything published for its document,
// moved unchanged into the connection's outbound queue, with one Resync
// BroadcastLag where it fell more than the ring behind.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "collab-protocol/server_msg.h"
#include "collab-server/frame_sender.h"
#include "platform/core/channel.h"

namespace collab::runtime {

// How a relay sleeps and is woken. Publishers call `wake` from any thread;
// the rest runs on the connection's strand.
class RelayWake : public std::enable_shared_from_this<RelayWake> {
public:
    explicit RelayWake(const asio::any_io_executor& strand) : timer_(strand, asio::steady_timer::time_point::max()) {}

    // Something was published, or the relay is asked to look again.
    void wake();
    // Ends the relay at its next look.
    void stop();
    bool stopped() const { return stopped_; }

    // On the strand: sleeps until woken, unless woken since `arm`.
    void arm() { armed_.store(true); }
    asio::awaitable<void> sleep();

private:
    std::atomic<bool> armed_{false};
    bool stopped_ = false;  // on the strand
    asio::steady_timer timer_;
};

// Tests hold one connection's relay back with this: while `held`, the relay
// takes nothing from the ring.
class RelayHold {
public:
    void release();
    bool held() const { return held_.load(); }
    void attach(std::shared_ptr<RelayWake> wake);

private:
    std::atomic<bool> held_{true};
    std::mutex mutex_;
    std::weak_ptr<RelayWake> wake_;
};
// The next connection to join takes this hold.
std::shared_ptr<RelayHold> hold_next_relay();
std::shared_ptr<RelayHold> take_relay_hold();

// The relay: runs on the connection's strand until stopped, until the
// ring closes, or until a hand-over fails because the frame sender ended
// (a lag notice that fails is dropped and the relay goes on).
asio::awaitable<void> run_broadcast_relay(platform::BroadcastReceiver<ServerMsg> broadcast_rx, OutTx out_tx,
                                          std::shared_ptr<RelayWake> wake, std::shared_ptr<RelayHold> hold);

}  // namespace collab::runtime
