// FakeServer: an HTTP/1.1 server on 127.0.0.1 (a free port) for tests of
// REST clients, plain or with TLS. Each connection is served on a thread of
// its own, one request after another (keep-alive); every request is
// recorded with its headers in the order they arrived, then answered by the
// test's handler, which runs on that connection's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::http::testing {

struct FakeHeader {
    std::string name;
    std::string value;
};

struct FakeRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::vector<FakeHeader> headers;
    std::string body;

    // The first header of that name (letter case ignored), or null.
    const std::string* header(std::string_view name) const;
    // The path without the query.
    std::string path() const;
    // The names of the headers other than those the client library adds
    // itself (Host, Accept, Accept-Encoding, Content-Length), in order.
    std::vector<std::string> own_header_names() const;
};

struct FakeResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<FakeHeader> headers;
    // Send the body gzip-compressed (Content-Encoding: gzip).
    bool gzip = false;
    // Announce a longer body than is sent, then close the connection.
    bool cut_body = false;
    // Close the connection without answering.
    bool drop = false;
    // Send the body with chunked transfer encoding.
    bool chunked = false;
};

// An answer with a status and a JSON body.
inline FakeResponse reply(int status, std::string body) {
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

struct TlsIdentity {
    std::string cert_pem;
    std::string key_pem;
};

class FakeServer {
public:
    explicit FakeServer(FakeHandler handler, std::optional<TlsIdentity> tls = std::nullopt);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string base_url() const;

    std::vector<FakeRequest> requests() const;
    // Waits until `done` holds for the recorded requests; false on timeout.
    bool wait_for(const std::function<bool(const std::vector<FakeRequest>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    bool tls_ = false;
};

// The body compressed into the gzip format.
std::string gzip_compress(std::string_view body);

}  // namespace platform::http::testing
