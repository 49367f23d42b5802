#include "collab-server/tests/http_support.h"

#include <array>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>

#include "collab-server/http_serve.h"
#include "platform/core/ascii.h"

namespace collab::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;

// One TLS connection, request after request, as the HTTP task serves a
// plain one: the header screened, the body read up to the limit, the
// answer written (its header alone for HEAD).
asio::awaitable<void> serve_tls(tls::TlsStream stream, std::shared_ptr<const runtime::HttpRouter> router) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    while (true) {
        bhttp::request_parser<bhttp::string_body> parser;
        parser.body_limit(http::kMaxBodyBytes);
        co_await bhttp::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        const bool head = parser.get().method() == bhttp::verb::head;
        const bool keep = parser.get().keep_alive();
        std::optional<http::Response> res = router->screen(parser.get());
        if (!res) {
            co_await bhttp::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            runtime::HttpRequest request = parser.release();
            res = co_await router->handle(request);
        }
        res->keep_alive(keep);
        if (head) {
            bhttp::response_serializer<bhttp::string_body> sr{*res};
            co_await bhttp::async_write_header(stream, sr, asio::redirect_error(asio::use_awaitable, ec));
        } else {
            co_await bhttp::async_write(stream, *res, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec || !keep) break;
    }
    co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

size_t collect_body(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

size_t collect_header(char* data, size_t size, size_t n, void* out) {
    std::string line(data, size * n);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = platform::ascii_lowercase(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        static_cast<HttpReply*>(out)->headers.emplace(std::move(name), std::move(value));
    } else if (line.rfind("HTTP/", 0) == 0) {
        static_cast<HttpReply*>(out)->headers.clear();  // a 100 Continue came first
    }
    return size * n;
}

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

Client::Client() {
    static CurlInit init;
    curl_ = curl_easy_init();
}

Client::~Client() { curl_easy_cleanup(curl_); }

HttpReply Client::request(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                          const std::vector<std::string>& headers) {
    HttpReply reply;
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 60'000L);
    if (method == "HEAD") {
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    if (!ca_file_.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_file_.c_str());
    if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    return reply;
}

HttpServer::HttpServer(std::shared_ptr<ServerState> state, http::RouterOptions options) {
    options.blocking = blocking_.get_executor();
    auto router = http::serving_router(http::collab_router(std::move(state), std::move(options)));
    tcp::acceptor listener(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = listener.local_endpoint().port();
    asio::co_spawn(io_, runtime::serve_http(std::move(listener), std::move(router), stop_), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

HttpServer::~HttpServer() {
    asio::post(io_, [stop = stop_] { stop->stop(); });
    io_.stop();
    thread_.join();
    blocking_.join();
}

HttpsServer::HttpsServer(std::shared_ptr<ServerState> state, const std::string& cert_file,
                         const std::string& key_file) {
    auto config = tls::load_tls_config(cert_file, key_file);
    if (!config) throw std::runtime_error(config.message());
    auto router = std::make_shared<const runtime::HttpRouter>(
        http::serving_router(http::collab_router(std::move(state), {blocking_.get_executor(), {}})));
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor.local_endpoint().port();
    auto listener = tls::TlsListener::create(std::move(acceptor), *config);
    if (!listener) throw std::runtime_error(listener.message());
    listener_ = std::move(*listener);
    asio::co_spawn(
        io_,
        [this, router]() -> asio::awaitable<void> {
            while (true) {
                tls::TlsConnection c = co_await listener_->accept();
                asio::co_spawn(io_, serve_tls(std::move(c.stream), router), asio::detached);
            }
        },
        asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

HttpsServer::~HttpsServer() {
    io_.stop();
    thread_.join();
    blocking_.join();
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace collab::testing
