// The accept loop the plain listeners share: the stop check, the failures
// that do not end serving, and the pause after them.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "collab-server/task_stop.h"

namespace collab::runtime {

// Accepts on `listener` until `stop` is asked for (Ok) or accepting fails
// for good (Err with the failure's text). Each connection is accepted on a
// socket made on `socket_executor()` and handed to `serve`, which must not
// block. A peer that gave up before it was taken, or running out of
// descriptors, buffers or memory, pauses 50 ms and accepting goes on: a
// lasting shortage must not spin.
asio::awaitable<platform::Result<void>> accept_connections(asio::ip::tcp::acceptor& listener, std::shared_ptr<TaskStop> stop,
                                                           std::function<asio::any_io_executor()> socket_executor,
                                                           std::function<void(asio::ip::tcp::socket)> serve);

}  // namespace collab::runtime
