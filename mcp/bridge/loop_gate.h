// The one way from other threads onto an assistant server's io_context:
// work posted through the gate runs on the server thread, and once the
// server has stopped (the gate closed) posting does nothing, so a reply
// sent late from the UI thread never touches a destroyed io_context.
#pragma once

#include <mutex>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace mcp {

class LoopGate {
public:
    explicit LoopGate(boost::asio::io_context& ioc) : ioc_(&ioc) {}
    LoopGate(const LoopGate&) = delete;
    LoopGate& operator=(const LoopGate&) = delete;

    // Queues `f` on the io_context; false once the gate is closed.
    template <class F>
    bool post(F&& f) {
        std::lock_guard lock(mutex_);
        if (!ioc_) return false;
        boost::asio::post(*ioc_, std::forward<F>(f));
        return true;
    }

    // Called before the io_context goes away; later posts are dropped.
    void close() {
        std::lock_guard lock(mutex_);
        ioc_ = nullptr;
    }

private:
    std::mutex mutex_;
    boost::asio::io_context* ioc_;
};

}  // namespace mcp
