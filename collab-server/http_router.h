// What the HTTP task serves: a router that sees each request twice, once
// with its header alone (to answer an unknown path or method before any
// body is read) and once whole.
#pragma once

#include <functional>
#include <optional>

#include <boost/beast/http.hpp>

#include "collab-protocol/doc_op.h"
#include "platform/runtime/asio.h"

namespace collab::runtime {

namespace http = boost::beast::http;

using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

// The largest request body read: 2 MiB, the bound the clients keep to.
inline constexpr std::size_t kMaxRequestBody = kMaxRequestBodyBytes;

struct HttpRouter {
    // An answer from the request line and header alone (404, 405), or none
    // to read the body and handle the request.
    std::function<std::optional<HttpResponse>(const HttpRequest& header)> screen;
    // The answer to a whole request; may await work on the blocking pool.
    std::function<boost::asio::awaitable<HttpResponse>(HttpRequest& request)> handle;
};

// A response with `status`, no header fields but those given, and `body`
// as plain text when there is one.
HttpResponse plain_response(http::status status, std::string body = {});

}  // namespace collab::runtime
