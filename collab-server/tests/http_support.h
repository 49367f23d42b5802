// The HTTP API's tests: the router served by the HTTP task on 127.0.0.1,
// port 0, and a libcurl client.
#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "collab-server/http_api.h"
#include "collab-server/session.h"
#include "collab-server/task_stop.h"
#include "collab-server/tls_config.h"

namespace collab::testing {

struct HttpReply {
    long status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // lower-case names
    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One curl handle; its requests reuse the connection while it stays open.
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    // `headers` are "Name: value" lines; "Name:" removes one curl adds.
    HttpReply request(const std::string& method, const std::string& url, const std::optional<std::string>& body = {},
                      const std::vector<std::string>& headers = {});
    // Trusts the certificates of this PEM file alone for https URLs.
    void trust(std::string ca_file) { ca_file_ = std::move(ca_file); }

private:
    CURL* curl_;
    std::string ca_file_;
};

// The router served by the server's HTTP task on 127.0.0.1, port 0.
class HttpServer {
public:
    HttpServer(std::shared_ptr<ServerState> state, http::RouterOptions options = {});
    ~HttpServer();
    std::string url(const std::string& path) const;
    std::uint16_t port() const { return port_; }

private:
    boost::asio::io_context io_{1};
    boost::asio::thread_pool blocking_{4};
    std::shared_ptr<runtime::TaskStop> stop_ = std::make_shared<runtime::TaskStop>();
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The same router served by the HTTP task over TLS with the given PEM
// files. URLs name "localhost", the certificate's name.
class HttpsServer {
public:
    HttpsServer(std::shared_ptr<ServerState> state, const std::string& cert_file, const std::string& key_file);
    ~HttpsServer();
    std::string url(const std::string& path) const;

private:
    boost::asio::io_context io_{1};
    boost::asio::thread_pool blocking_{4};
    std::shared_ptr<runtime::TaskStop> stop_ = std::make_shared<runtime::TaskStop>();
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace collab::testing
