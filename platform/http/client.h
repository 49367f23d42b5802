// An HTTP/1.1 client over libcurl for the REST services the warehouse back
// ends talk to. One client holds one curl handle, so its requests share one
// pool of kept-alive connections; requests through one client run one at a
// time. `perform` blocks; `send` runs the same exchange on a thread of the
// client's own (the same thread for all its exchanges) and resumes the
// awaiting task on its executor with the outcome.
//
// What the client adds by itself: curl's "Accept: */*", an Accept-Encoding
// listing the compressions it decodes (answers are decoded transparently),
// and Content-Length for bodies. Curl's automatic "Expect: 100-continue" and
// its form content type for POST bodies are suppressed, so a request carries
// exactly the caller's headers besides those. No overall time limit applies.
#pragma once

#include "platform/core/result.h"
#include "platform/runtime/asio.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";  // GET or POST
    std::string url;
    std::vector<Header> headers;  // sent in this order
    std::optional<std::string> body;
    // When set, the answer's body is handed over piece by piece as it
    // arrives, with the answer's status, instead of being collected in
    // Response::body; returning false stops the exchange, which then fails.
    std::function<bool(int status, std::string_view piece)> on_body;
    // When set, asked about at least once a second while the exchange runs;
    // returning false stops it, and it fails.
    std::function<bool()> keep_going;
};

struct Response {
    int status = 0;
    std::string body;
    // The status and headers arrived but the body could not be read whole
    // (connection lost, bad compression): the library's description. `body`
    // then holds what was read.
    std::optional<std::string> body_error;
};

struct ClientOptions {
    // A pooled connection idle for longer is not reused but closed.
    std::chrono::seconds idle_timeout{60};
    // PEM file of the roots to trust instead of the system's bundle.
    std::string ca_file;
    // curl "connect to" entries (HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT):
    // requests keep their URL and Host header but open connections to the
    // given address. For tests against local fakes.
    std::vector<std::string> connect_to;
};

class Chain;

class Client : public std::enable_shared_from_this<Client> {
public:
    // Fails with the library's description when no handle can be made.
    static Result<std::shared_ptr<Client>> create(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One exchange. Fails (with the library's description) when the request
    // cannot be sent or no answer arrives; any status is a Response.
    Result<Response> perform(const Request& request);

    // `perform` on the client's exchange thread, awaited by a task on a
    // worker of the shared runtime.
    runtime::Task<Result<Response>> send(Request request);

    // Exchanges back to back on the client's thread, from `first`: as soon
    // as an answer is in, `then` is asked there for the request to send
    // next (none: the run ends), so that only the exchanges themselves stand
    // between two requests. A failed exchange ends the run. While more
    // than `waiting` answers wait untaken, the run pauses until one is
    // taken. Called on a worker of the shared runtime.
    Result<std::unique_ptr<Chain>> chain(Request first,
                                         std::function<std::optional<Request>(const Response&)> then,
                                         size_t waiting);

private:
    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The answers of Client::chain, in order. Dropping it stops the run after
// the exchange in flight, whose answer is dropped.
class Chain {
public:
    struct State;
    Chain(std::shared_ptr<State> state, std::shared_ptr<Client> client);
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain();

    // The next answer; none once the run has ended and each was taken.
    runtime::Task<std::optional<Result<Response>>> next();

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Client> client_;
};

// Sets up libcurl (and the TLS library beneath it) once per process; done
// by the first client otherwise. Programs call it before they build the
// runtime that sends requests, so that the libraries' exit-time cleanup
// runs after the runtime's threads have ended.
void initialize();

// The standard reason phrase of a status ("Forbidden"), or empty.
std::string_view reason_phrase(int status);
// The three-digit code, a blank and its reason phrase: "403 Forbidden";
// "<unknown status code>" in place of a missing phrase.
std::string status_text(int status);

// Every byte outside RFC 3986's unreserved characters (letters, digits,
// "-", ".", "_", "~") as %XX with upper-case hex digits.
std::string percent_encode(std::string_view text);

}  // namespace platform::http
