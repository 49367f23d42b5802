// Shared by the assistant server's tests: a libcurl client, a server with a
// thread that answers the bridge in place of the application, and running
// one coroutine to its end on an io_context.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <curl/curl.h>

#include "mcp/server.h"

namespace mcp::test {

struct HttpReply {
    long status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // lower-case names
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One curl handle: requests on it reuse the connection while the server
// keeps it open.
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // `headers` are "Name: value" lines; "Name:" removes one curl adds.
    HttpReply request(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                      const std::vector<std::string>& headers = {});
    HttpReply post(const std::string& url, const std::string& body,
                   std::vector<std::string> headers = {"Content-Type: application/json"}) {
        return request("POST", url, body, headers);
    }
    // Connections curl opened for the last request (0: one was reused).
    long new_connections() const;
    // How long a request may take as a whole (60 s unless set); one over
    // it has status 0.
    void time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }

private:
    CURL* curl_;
    std::chrono::milliseconds time_limit_{60'000};
};

// Answers every BridgeRequest on a thread of its own with `answer`; it ends
// when the channel closes.
class Drainer {
public:
    using Answer = std::function<void(BridgeRequest&)>;
    Drainer(BridgeReceiver rx, Answer answer);
    ~Drainer();
    size_t handled() const { return handled_; }

private:
    BridgeReceiver rx_;
    Answer answer_;
    std::atomic<size_t> handled_{0};
    std::thread thread_;
};

// A server on 127.0.0.1, port 0, whose bridge a Drainer answers.
struct TestServer {
    explicit TestServer(Drainer::Answer answer, ServerOptions options = {});
    ~TestServer();
    std::string url(const std::string& path = "/mcp") const;
    std::optional<McpServerHandle> handle;
    std::optional<Drainer> drainer;
};

// An io_context for a bridge channel's sends and reply waits, run on the
// test's own thread by run().
struct ChannelLoop {
    boost::asio::io_context ioc{1};
    std::shared_ptr<LoopGate> gate = std::make_shared<LoopGate>(ioc);
    ~ChannelLoop() { gate->close(); }
    void run() {
        ioc.restart();
        ioc.poll();
    }
};

// {"jsonrpc":"2.0","id":1,"method":<method>,"params":<params>}
std::string rpc(const std::string& method, const std::string& params = "null", const std::string& id = "1");

// Runs `a` on a fresh io_context until it finishes.
template <class T>
T run_to_end(boost::asio::io_context& ioc, boost::asio::awaitable<T> a) {
    std::optional<T> out;
    boost::asio::co_spawn(ioc, std::move(a), [&](std::exception_ptr e, T v) {
        if (e) std::rethrow_exception(e);
        out.emplace(std::move(v));
    });
    ioc.restart();
    ioc.run();
    return std::move(*out);
}

}  // namespace mcp::test
