// The shared accept loop.
#include "collab-server/accept_loop.h"

#include <chrono>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

namespace collab::runtime {

namespace {

// These failures concern one connection or a passing shortage of resources; the listener itself
// can go on.
bool passing_accept_failure(const boost::system::error_code& ec) {
    return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

}  // namespace

asio::awaitable<platform::Result<void>> accept_connections(asio::ip::tcp::acceptor& listener, std::shared_ptr<TaskStop> stop,
                                                           std::function<asio::any_io_executor()> socket_executor,
                                                           std::function<void(asio::ip::tcp::socket)> serve) {
    for (;;) {
        // Closing the listener makes a pending accept complete with an error, which wakes the
        // loop. The hook is set again each round because it is cleared after every accept.
        stop->on_stop([&listener] {
            boost::system::error_code ignored;
            listener.close(ignored);
        });
        asio::ip::tcp::socket socket(socket_executor());
        boost::system::error_code ec;
        co_await listener.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        // Clears the hook, which refers to `listener`. The stop is tested before `ec`, or the
        // error caused by closing would be returned as a failure.
        stop->on_stop({});
        if (stop->stopped()) co_return platform::Ok();
        if (ec) {
            if (!passing_accept_failure(ec)) co_return platform::Err(ec.message());
            // Without the pause, a lasting shortage of descriptors would make the loop spin.
            asio::steady_timer pause(listener.get_executor(), std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        serve(std::move(socket));
    }
}

}  // namespace collab::runtime
