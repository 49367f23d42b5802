// The session of one websocket connection: the upgrade, joining the
// document's live session, the read loop with its message handlers, and
// the ending in its fixed order. Runs on the connection's strand, with its
// frame sender and broadcast relay beside it.
#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/core/result.h"
#include "platform/runtime/asio.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {

using TcpStream = boost::asio::ip::tcp::socket;
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// The life of one connection on `stream` (a TCP socket or a handshaken TLS
// stream), which must run on the connection's own strand. Ends with
// success, or with the text of what ended it (the caller logs it).
template <class Stream>
boost::asio::awaitable<platform::Result<void>> ws_connection_task(Stream stream, std::shared_ptr<ServerState> state,
                                                                  boost::asio::thread_pool& pool);

extern template boost::asio::awaitable<platform::Result<void>> ws_connection_task<TcpStream>(
    TcpStream, std::shared_ptr<ServerState>, boost::asio::thread_pool&);
extern template boost::asio::awaitable<platform::Result<void>> ws_connection_task<TlsStream>(
    TlsStream, std::shared_ptr<ServerState>, boost::asio::thread_pool&);

}  // namespace collab::runtime
