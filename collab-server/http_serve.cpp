// The HTTP task.
#include "collab-server/http_serve.h"

#include "collab-server/accept_loop.h"
#include "collab-server/tls_listener.h"

#include <array>

#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

namespace collab::runtime {

HttpResponse plain_response(http::status status, std::string body) {
    HttpResponse r{status, 11};
    if (!body.empty()) r.set(http::field::content_type, "text/plain; charset=utf-8");
    r.body() = std::move(body);
    r.prepare_payload();
    return r;
}

namespace {

template <class Stream>
asio::awaitable<bool> write_response(Stream& stream, HttpResponse& response, bool head) {
    boost::system::error_code ec;
    if (head) {
        http::response_serializer<http::string_body> sr{response};
        co_await http::async_write_header(stream, sr, asio::redirect_error(asio::use_awaitable, ec));
    } else {
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    }
    co_return !ec;
}

// After an answer sent before the request's body was read: the answer is
// followed by the end of our side, and what the peer still sends is read
// and dropped, so that closing does not reset the connection under the
// answer before the peer has read it.
template <class Stream>
asio::awaitable<void> drain(Stream& stream) {
    boost::system::error_code ec;
    if constexpr (std::is_same_v<Stream, asio::ip::tcp::socket>)
        stream.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    else
        co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    std::array<char, 16384> sink;
    std::size_t dropped = 0;
    while (!ec && dropped < 4 * kMaxRequestBody)
        dropped += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
}

HttpResponse too_large() {
    HttpResponse r =
        plain_response(http::status::payload_too_large, "Failed to buffer the request body: length limit exceeded");
    r.keep_alive(false);
    return r;
}

HttpResponse unreadable_body(const boost::system::error_code& ec) {
    HttpResponse r = plain_response(http::status::bad_request, "Failed to buffer the request body: " + ec.message());
    r.keep_alive(false);
    return r;
}

// The answer to a request head that could not be read: 431 for fields past
// the parser's limit, 400 for anything else that is not HTTP; none when the
// peer closed before a whole head or the socket failed.
std::optional<HttpResponse> unreadable_head(const boost::system::error_code& ec) {
    if (ec.category() != http::make_error_code(http::error::end_of_stream).category()) return std::nullopt;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    HttpResponse r = plain_response(
        ec == http::error::header_limit ? http::status::request_header_fields_too_large : http::status::bad_request, "");
    r.keep_alive(false);
    return r;
}

template <class Stream>
asio::awaitable<void> serve_requests(Stream& stream, std::shared_ptr<const HttpRouter> router) {
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kMaxRequestBody);
        boost::system::error_code ec;
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::body_limit) {  // its Content-Length says so already
            // The head is whole: what it refuses (path, method, document
            // id, query, content type) comes before the body's size.
            const bool head = parser.get().method() == http::verb::head;
            std::optional<HttpResponse> early = router->screen(parser.get());
            HttpResponse r = early ? std::move(*early) : too_large();
            r.keep_alive(false);
            co_await write_response(stream, r, head);
            co_await drain(stream);
            co_return;
        }
        if (ec) {
            // A peer gone between requests, or a socket failure, has no
            // answer; a head that does not parse is told so before the end.
            if (std::optional<HttpResponse> refused = unreadable_head(ec)) {
                co_await write_response(stream, *refused, false);
                co_await drain(stream);
            }
            co_return;
        }
        const bool head = parser.get().method() == http::verb::head;
        const bool keep_alive = parser.get().keep_alive();
        if (std::optional<HttpResponse> early = router->screen(parser.get())) {
            // The body stays unread, so the connection cannot go on.
            early->keep_alive(false);
            co_await write_response(stream, *early, head);
            co_await drain(stream);
            co_return;
        }
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::body_limit) {
            HttpResponse r = too_large();
            co_await write_response(stream, r, head);
            co_await drain(stream);
            co_return;
        }
        if (ec) {
            // A body cut short (the peer ended its side) or framed wrongly
            // (a bad chunk): the request is refused, never run on a part.
            HttpResponse r = unreadable_body(ec);
            co_await write_response(stream, r, head);
            co_await drain(stream);
            co_return;
        }
        HttpRequest request = parser.release();
        HttpResponse response = co_await router->handle(request);
        response.keep_alive(keep_alive);
        if (!co_await write_response(stream, response, head) || !keep_alive) co_return;
    }
}

asio::awaitable<platform::Result<void>> accept_loop(asio::ip::tcp::acceptor& listener, HttpRouter router,
                                                    std::shared_ptr<TaskStop> stop) {
    auto shared = std::make_shared<const HttpRouter>(std::move(router));
    auto ex = listener.get_executor();
    const std::shared_ptr<TaskStop> held = stop;
    co_return co_await accept_connections(listener, std::move(stop), [ex] { return ex; }, [&](asio::ip::tcp::socket socket) {
        ConnectionEntry entry = held->connections().add(socket.native_handle());
        if (!entry) return;
        asio::co_spawn(ex, while_registered(std::move(entry), serve_http_connection(std::move(socket), shared)),
                       asio::detached);
    });
}

asio::awaitable<void> serve_tls_connection(tls::TlsStream stream, std::shared_ptr<const HttpRouter> router);

asio::awaitable<void> serve_tls_connection(tls::TlsStream stream, std::shared_ptr<const HttpRouter> router) {
    co_await serve_requests(stream, std::move(router));
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
}

asio::awaitable<platform::Result<void>> serve_tls(asio::ip::tcp::acceptor listener, HttpRouter router,
                                                  tls::ServerTlsConfig config, std::shared_ptr<TaskStop> stop) {
    auto ex = listener.get_executor();
    auto secure = tls::TlsListener::create(std::move(listener), std::move(config));
    if (!secure) co_return platform::Err(secure.message());
    std::unique_ptr<tls::TlsListener> accepting = std::move(*secure);
    auto shared = std::make_shared<const HttpRouter>(std::move(router));
    while (!stop->stopped()) {
        tls::TlsConnection next = co_await accepting->accept();
        if (stop->stopped()) break;
        ConnectionEntry entry = stop->connections().add(next.stream.next_layer().native_handle());
        if (!entry) continue;
        asio::co_spawn(ex, while_registered(std::move(entry), serve_tls_connection(std::move(next.stream), shared)),
                       asio::detached);
    }
    co_return platform::Ok();
}

}  // namespace

asio::awaitable<void> serve_http_connection(asio::ip::tcp::socket socket, std::shared_ptr<const HttpRouter> router) {
    co_await serve_requests(socket, std::move(router));
    boost::system::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

asio::awaitable<platform::Result<void>> serve_http(asio::ip::tcp::acceptor listener, HttpRouter router,
                                                   std::optional<tls::ServerTlsConfig> tls,
                                                   std::shared_ptr<TaskStop> stop) {
    if (tls) co_return co_await serve_tls(std::move(listener), std::move(router), std::move(*tls), std::move(stop));
    co_return co_await accept_loop(listener, std::move(router), std::move(stop));
}

asio::awaitable<platform::Result<void>> serve_http(ReadySender ready, asio::ip::tcp::endpoint addr,
                                                   HttpRouter router, std::optional<tls::ServerTlsConfig> tls,
                                                   std::shared_ptr<TaskStop> stop) {
    asio::ip::tcp::acceptor listener(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    listener.open(addr.protocol(), ec);
    if (!ec) listener.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) listener.bind(addr, ec);
    if (!ec) listener.listen(128, ec);
    if (ec) co_return platform::Err(ec.message());
    const asio::ip::tcp::endpoint bound = listener.local_endpoint(ec);
    if (ec) co_return platform::Err(ec.message());
    if (ready) ready.send(bound);
    if (tls) co_return co_await serve_tls(std::move(listener), std::move(router), std::move(*tls), std::move(stop));
    co_return co_await accept_loop(listener, std::move(router), std::move(stop));
}

}  // namespace collab::runtime
