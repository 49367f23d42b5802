// The one place that includes Boost.Asio for the runtime and its users.
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>,
// so the standard headers come first.
#pragma once

#include <functional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace platform::runtime {
namespace asio = boost::asio;

template <class T>
using Task = asio::awaitable<T>;
}  // namespace platform::runtime
