/*
 * Runs the collab HTTP API over real sockets for tests: a server on its own thread and a blocking
 * libcurl client that hands back status, headers and body as one value. Each server constructor
 * binds its listener before it returns, so a URL built right afterwards already reaches a
 * listening socket. One thread runs the io_context, while the router gets a separate pool's
 * executor for blocking work; the destructors wait for both. A transfer that fails shows up as
 * status 0, not as an exception.
 */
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

#include "collab-server/http_serve.h"
#include "platform/core/ascii.h"

namespace collab::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;

// Curl may call this several times per body, so chunks are appended; a return value other than the
// chunk's size would make curl abort the transfer.
size_t collect_body(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

size_t collect_header(char* data, size_t size, size_t n, void* out) {
    std::string line(data, size * n);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        // Splits at the first colon, so "X-Base-Seq: 7" is stored as "x-base-seq" and "7", and
        // later colons stay in the value.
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
    // A static local is initialised once even when several threads build clients together, as the
    // concurrent edit test does.
    static CurlInit init;
    curl_ = curl_easy_init();
}

Client::~Client() { curl_easy_cleanup(curl_); }

HttpReply Client::request(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                          const std::vector<std::string>& headers) {
    HttpReply reply;
    // Drops the last request's options but keeps its open connection, which is why the CA file is
    // set anew below.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 60'000L);
    // NOBODY tells curl to expect no body; a custom "HEAD" would leave it waiting for one.
    if (method == "HEAD") {
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
        // Curl keeps this pointer without copying, so the body must outlive the perform call.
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
    // The system picked the port, and it must be read before the listener is moved away.
    port_ = listener.local_endpoint().port();
    // Spawned before the thread starts, so run() finds work and does not return at once.
    asio::co_spawn(io_, runtime::serve_http(std::move(listener), std::move(router), std::nullopt, stop_), asio::detached);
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
    // Thrown before the thread exists, so nothing is left to join.
    if (!config) throw std::runtime_error(config.message());
    auto router = http::serving_router(http::collab_router(std::move(state), {blocking_.get_executor(), {}}));
    tcp::acceptor listener(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = listener.local_endpoint().port();
    asio::co_spawn(io_, runtime::serve_http(std::move(listener), std::move(router), *config, stop_), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

HttpsServer::~HttpsServer() {
    asio::post(io_, [stop = stop_] { stop->stop(); });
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
