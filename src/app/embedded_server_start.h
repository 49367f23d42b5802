// Starting the collaboration server hosted inside the application: the
// request (`ServerLaunch`) and the start thread's `runtime::run_server`,
// which answers with the running server's record (`EmbeddedServer`, in
// `embedded_server.h`) or the first error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/runtime/oneshot.h"
#include "src/app/embedded_server.h"
#include "src/app/headless_server.h"

namespace vantorix {

// A start request, moved into the start thread.
struct ServerLaunch {
    // The runtime the tasks are spawned on: the application's shared one.
    boost::asio::any_io_executor runtime;
    // The served folder, already created.
    std::string home;
    // Certificate and private key (PEM), only when both are set.
    std::optional<std::pair<std::string, std::string>> tls;
    platform::runtime::OneshotSender<ServerStartReply> reply;
    // The HTTP port; the websocket listener takes port − 1.
    uint16_t port = 0;
    boost::asio::ip::address bind_ip;
};

// The configuration of an in-app start: `tokens.json` in the folder, HTTP
// on (bind_ip, port), websockets on (bind_ip, port − 1), the TLS pair.
ServerConfig embedded_server_config(const ServerLaunch& launch);

// "embedded collab server: http=0.0.0.0:8788 ws=0.0.0.0:8787 tls=false
// home=/srv/p".
std::string embedded_server_line(const boost::asio::ip::tcp::endpoint& http, const boost::asio::ip::tcp::endpoint& ws,
                                 bool tls, std::string_view home);

namespace runtime {

// Starts the server of `launch` and answers once on its `reply`; runs on
// the thread started for it. The texts: "port must be ≥ 2", the TLS
// loader's "tls: …", the listeners' "can't listen for http|websockets on
// …", the token store's.
void run_server(ServerLaunch launch);

}  // namespace runtime

// The blocking pool of in-app servers (session and file work, saves).
boost::asio::thread_pool& embedded_server_pool();

}  // namespace vantorix
