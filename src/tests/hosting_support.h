// What the hosting tests share: loopback ports handed out by the system in
// pairs (the websocket listener takes the port below the HTTP one), a start
// of the in-app server awaited on the calling thread, and plain or TLS GETs.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "src/app/embedded_server_start.h"

namespace vantorix::testing {

namespace tcp_ns = boost::asio::ip;

// Lets tests talk to a real server over loopback with blocking calls. Ports are probed by binding
// them, the server is started on a detached thread, and each GET opens its own connection, reads
// until it ends and has `read_answer` split the raw text. In this probe each step is skipped once
// `ec` is set, so true means that open, option, bind and listen all succeeded. The port is
// released on return: it was free at that moment, not reserved.
inline bool can_bind(uint16_t port) {
    boost::asio::io_context io;
    tcp_ns::tcp::acceptor a(io);
    boost::system::error_code ec;
    a.open(tcp_ns::tcp::v4(), ec);
    if (!ec) a.set_option(boost::asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind({tcp_ns::make_address("127.0.0.1"), port}, ec);
    if (!ec) a.listen(1, ec);
    return !ec;
}

// A port P from the system whose P − 1 is free too (never below 1025).
inline uint16_t free_port_pair() {
    // Port 0 lets the system choose, so each of the 200 attempts may get another port.
    for (int attempt = 0; attempt < 200; ++attempt) {
        boost::asio::io_context io;
        tcp_ns::tcp::acceptor a(io, {tcp_ns::make_address("127.0.0.1"), 0});
        const uint16_t port = a.local_endpoint().port();
        // Closed first, or `can_bind(port)` would run into this very listener.
        a.close();
        // For 40001 both 40000 and 40001 must bind. The lowest port accepted is 1026, whose
        // partner is 1025.
        if (port > 1025 && can_bind(port - 1) && can_bind(port)) return port;
    }
    // Marks the test as failed but does not stop it; the caller goes on with 0.
    ADD_FAILURE() << "no free pair of ports";
    return 0;
}

// A listener holding `port` while it lives.
struct Occupied {
    // Throws if the port cannot be bound.
    explicit Occupied(uint16_t port) : acceptor(io, {tcp_ns::make_address("127.0.0.1"), port}) {}
    // Declared before `acceptor`, which is built on it: members are initialized in this order and
    // destroyed in reverse.
    boost::asio::io_context io;
    tcp_ns::tcp::acceptor acceptor;
};

inline ServerStartReply start_server(const boost::asio::any_io_executor& runtime, const std::string& home,
                                     uint16_t port, const std::string& ip,
                                     std::optional<std::pair<std::string, std::string>> tls) {
    ServerLaunch launch;
    launch.runtime = runtime;
    launch.home = home;
    launch.tls = std::move(tls);
    launch.port = port;
    launch.bind_ip = tcp_ns::make_address(ip);
    auto [tx, rx] = platform::runtime::oneshot<ServerStartReply>();
    // The sending half moves to the server's thread, so if it is dropped there unused, the wait
    // below ends empty instead of hanging.
    launch.reply = std::move(tx);
    std::thread(runtime::run_server, std::move(launch)).detach();
    std::optional<ServerStartReply> got = rx.wait();
    // Alternative 1 is the error text, so callers handle a lost reply like a failed start.
    if (!got) return ServerStartReply(std::in_place_index<1>, "server start thread died");
    return std::move(*got);
}

// A status of 0 means that no status was read, for instance because the connection failed.
struct HttpAnswer {
    int status = 0;
    std::string body;
};

// In "HTTP/1.1 200 OK" the code is the three characters from index 9. The body is everything after
// the first blank line, exactly as sent.
inline HttpAnswer read_answer(const std::string& raw) {
    HttpAnswer a;
    if (raw.size() > 12) a.status = std::stoi(raw.substr(9, 3));
    const size_t end = raw.find("\r\n\r\n");
    if (end != std::string::npos) a.body = raw.substr(end + 4);
    return a;
}

inline HttpAnswer http_get(uint16_t port, const std::string& path, const std::string& token = "") {
    boost::asio::io_context io;
    tcp_ns::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect({tcp_ns::make_address("127.0.0.1"), port}, ec);
    if (ec) return {};
    // "Connection: close" matters: the loop below stops only when the connection ends or fails.
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "\r\n";
    boost::asio::write(s, boost::asio::buffer(req), ec);
    std::string raw;
    char buf[4096];
    for (;;) {
        const size_t n = s.read_some(boost::asio::buffer(buf), ec);
        // Appended before `ec` is tested, so bytes that were read are kept. The end of the stream
        // also arrives as an error and is the normal way out.
        raw.append(buf, n);
        if (ec) break;
    }
    return read_answer(raw);
}

inline int https_get(uint16_t port, const std::string& path) {
    boost::asio::io_context io;
    boost::asio::ssl::context ctx(boost::asio::ssl::context::tls_client);
    // The certificate is not checked, so the status returned says nothing about it.
    ctx.set_verify_mode(boost::asio::ssl::verify_none);
    boost::asio::ssl::stream<tcp_ns::tcp::socket> s(io, ctx);
    boost::system::error_code ec;
    s.next_layer().connect({tcp_ns::make_address("127.0.0.1"), port}, ec);
    if (!ec) s.handshake(boost::asio::ssl::stream_base::client, ec);
    // A failed connection or handshake gives 0, which no HTTP status uses.
    if (ec) return 0;
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    boost::asio::write(s, boost::asio::buffer(req), ec);
    std::string raw;
    char buf[4096];
    for (;;) {
        const size_t n = s.read_some(boost::asio::buffer(buf), ec);
        raw.append(buf, n);
        if (ec) break;
    }
    return read_answer(raw).status;
}

}  // namespace vantorix::testing
