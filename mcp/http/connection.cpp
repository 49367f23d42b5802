#include "mcp/http/connection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "mcp/rpc/handler.h"
#include "platform/core/ascii.h"

namespace mcp::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

constexpr uint32_t kHeaderLimit = 64 * 1024;

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

bool loopback_name(std::string_view name) {
    return name == "127.0.0.1" || platform::ascii_iequals(name, "localhost") || name == "[::1]";
}

// Splits "name[:port]" (the name possibly a bracketed IPv6 literal).
bool split_host_port(std::string_view hp, std::string_view& name, std::string_view& port, bool& has_port) {
    size_t name_end = 0;
    if (!hp.empty() && hp.front() == '[') {
        name_end = hp.find(']');
        if (name_end == std::string_view::npos) return false;
        ++name_end;
    } else {
        name_end = hp.find(':');
        if (name_end == std::string_view::npos) name_end = hp.size();
    }
    name = hp.substr(0, name_end);
    std::string_view rest = hp.substr(name_end);
    has_port = !rest.empty();
    if (has_port) {
        if (rest.front() != ':') return false;
        port = rest.substr(1);
        if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    return !name.empty();
}

struct Request {
    bhttp::request_parser<bhttp::string_body> parser;
    Request() {
        parser.header_limit(kHeaderLimit);
        // The size is checked after the route and the guard (below); a
        // limit here would refuse the header before either ran. (Not
        // boost::none: Beast 1.74 compares the length against it as a value
        // that every length exceeds.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    }
};

bhttp::response<bhttp::string_body> make_response(unsigned version, const HttpAnswer& a) {
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(a.status), version};
    if (!a.content_type.empty()) res.set(bhttp::field::content_type, a.content_type);
    res.body() = a.body;
    return res;
}

// The answer for everything before the body, or nothing when the request
// may go on to its body.
std::optional<HttpAnswer> check_head(const bhttp::request<bhttp::string_body>& req, const McpServerState& state) {
    // Loopback guard: a web page whose name resolves to 127.0.0.1 still
    // sends its own Host and Origin.
    bool host_seen = false;
    for (const auto& f : req) {
        if (f.name() == bhttp::field::host) {
            host_seen = true;
            if (!host_allowed(sv(f.value()), state.port)) return plain_answer(403, "forbidden");
        } else if (f.name() == bhttp::field::origin) {
            if (!origin_allowed(sv(f.value()))) return plain_answer(403, "forbidden");
        }
    }
    if (!host_seen) return plain_answer(403, "forbidden");

    std::string_view target = sv(req.target());
    target = target.substr(0, target.find('?'));
    if (target != "/mcp") return HttpAnswer{404, {}, {}};
    if (req.method() != bhttp::verb::post) return HttpAnswer{405, {}, {}};

    auto ct = req.find(bhttp::field::content_type);
    if (ct == req.end() || !is_json_content_type(sv(ct->value())))
        return plain_answer(415, "Expected request with `Content-Type: application/json`");
    return std::nullopt;
}

RpcHeaders rpc_headers(const bhttp::request<bhttp::string_body>& req) {
    RpcHeaders h;
    if (auto a = req.find(bhttp::field::authorization); a != req.end()) h.authorization = std::string(sv(a->value()));
    if (auto v = req.find("MCP-Protocol-Version"); v != req.end()) h.protocol_version = std::string(sv(v->value()));
    return h;
}

// The status of a request head that could not be read as HTTP: 431 for
// one over the header limit, 505 for another HTTP version, 400 for any
// other malformed head; nothing when the connection closed, broke or was
// too slow.
std::optional<bhttp::status> head_failure_status(const error_code& ec) {
    if (ec.category() != bhttp::make_error_code(bhttp::error::bad_method).category()) return std::nullopt;
    switch (static_cast<bhttp::error>(ec.value())) {
        case bhttp::error::end_of_stream:
        case bhttp::error::partial_message:
        case bhttp::error::need_more:
        case bhttp::error::need_buffer:
            return std::nullopt;
        case bhttp::error::header_limit: return bhttp::status::request_header_fields_too_large;
        case bhttp::error::bad_version: return bhttp::status::http_version_not_supported;
        default: return bhttp::status::bad_request;
    }
}

// Closes after the answer without resetting it away: a client still sending
// a refused body would otherwise get a reset instead of the answer, so what
// it sends is read and dropped for a short while first.
asio::awaitable<void> linger(beast::tcp_stream& stream) {
    error_code ec;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    if (ec) co_return;
    stream.expires_after(std::chrono::seconds(2));
    std::array<char, 4096> sink;
    size_t dropped = 0;
    while (!ec && dropped < 2 * kMaxBodyBytes) {
        dropped += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    }
}

}  // namespace

bool ConnectionTable::make_room() {
    if (active_ < max_open_) return true;
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->socket && it->idle && (oldest == entries_.end() || it->since < oldest->since)) oldest = it;
    if (oldest == entries_.end()) return false;
    // Its coroutine ends on the aborted wait and leaves the table then; the
    // room is given up now.
    error_code ignored;
    oldest->socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    oldest->socket->close(ignored);
    oldest->socket = nullptr;
    --active_;
    return true;
}

ConnectionTable::Place ConnectionTable::enter(asio::ip::tcp::socket& socket) {
    entries_.push_back(Entry{&socket, true, std::chrono::steady_clock::now()});
    ++active_;
    return std::prev(entries_.end());
}

void ConnectionTable::leave(Place place) {
    if (place->socket) --active_;
    entries_.erase(place);
}

void ConnectionTable::set_idle(Place place, bool idle) {
    place->idle = idle;
    place->since = std::chrono::steady_clock::now();
}

void refuse_connection(asio::ip::tcp::socket& socket) {
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\ncontent-type: text/plain; charset=utf-8\r\ncontent-length: 31\r\n"
        "connection: close\r\n\r\ntoo many connections, try again";
    error_code ec;
    socket.non_blocking(true, ec);
    if (!ec) socket.write_some(asio::buffer(kBusy.data(), kBusy.size()), ec);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

bool host_allowed(std::string_view host, uint16_t port) {
    std::string_view name, given_port;
    bool has_port = false;
    if (!split_host_port(host, name, given_port, has_port) || !loopback_name(name)) return false;
    if (!has_port) return port == 80;
    return given_port == std::to_string(port);
}

bool origin_allowed(std::string_view origin) {
    const size_t sep = origin.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string_view scheme = origin.substr(0, sep);
    if (!platform::ascii_iequals(scheme, "http") && !platform::ascii_iequals(scheme, "https")) return false;
    std::string_view name, port;
    bool has_port = false;
    return split_host_port(origin.substr(sep + 3), name, port, has_port) && loopback_name(name);
}

bool is_json_content_type(std::string_view ct) {
    const size_t semi = ct.find(';');
    const std::string_view essence = platform::trim_ascii(ct.substr(0, semi));
    const size_t slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view type = essence.substr(0, slash);
    const std::string_view subtype = essence.substr(slash + 1);
    if (!is_token(type) || !is_token(subtype) || !platform::ascii_iequals(type, "application")) return false;
    const size_t plus = subtype.rfind('+');
    const std::string_view structured = plus == std::string_view::npos ? subtype : subtype.substr(plus + 1);
    if (!platform::ascii_iequals(structured, "json") || (plus != std::string_view::npos && plus == 0)) return false;
    // Parameters must at least be well formed: name=token or name="quoted".
    std::string_view rest = semi == std::string_view::npos ? std::string_view() : ct.substr(semi + 1);
    while (!rest.empty()) {
        const size_t next = rest.find(';');
        std::string_view param = platform::trim_ascii(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        if (param.empty() && next == std::string_view::npos) break;
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos || !is_token(param.substr(0, eq))) return false;
        const std::string_view value = param.substr(eq + 1);
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (!quoted && !is_token(value)) return false;
    }
    return true;
}

asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<const McpServerState> state,
                                       std::shared_ptr<ConnectionTable> table) {
    beast::tcp_stream stream(std::move(socket));
    // The table's place of this connection, given up when it ends (or
    // earlier, when the table closed it to make room).
    struct Seat {
        ConnectionTable& table;
        ConnectionTable::Place place;
        ~Seat() { table.leave(place); }
        bool evicted() const { return place->socket == nullptr; }
        void idle(bool on) { table.set_idle(place, on); }
    } seat{*table, table->enter(stream.socket())};
    const ConnectionLimits& limits = state->connections;
    beast::flat_buffer buffer;
    while (true) {
        Request in;
        error_code ec;
        // Idle until the first byte of the next request.
        if (buffer.size() == 0) {
            seat.idle(true);
            stream.expires_after(limits.idle);
            const size_t n = co_await stream.async_read_some(buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
            if (ec || seat.evicted()) co_return;  // closed, idle too long, or made room for another
            buffer.commit(n);
        }
        seat.idle(false);
        stream.expires_after(limits.request);
        co_await bhttp::async_read_header(stream, buffer, in.parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // A head that is no HTTP request is told so before the
            // connection closes; a connection closed or too slow gets none.
            if (const std::optional<bhttp::status> status = head_failure_status(ec)) {
                bhttp::response<bhttp::empty_body> refused{*status, 11};
                refused.keep_alive(false);
                refused.prepare_payload();
                stream.expires_after(limits.idle);
                co_await bhttp::async_write(stream, refused, asio::redirect_error(asio::use_awaitable, ec));
                if (!ec) co_await linger(stream);
            }
            co_return;
        }
        auto& req = in.parser.get();
        const unsigned version = req.version();

        std::optional<HttpAnswer> answer = check_head(req, *state);
        if (!answer) {
            const auto length = in.parser.content_length();
            if (length && *length > kMaxBodyBytes) {
                answer = plain_answer(413, "Failed to buffer the request body: length limit exceeded");
            } else if (!in.parser.is_done()) {
                if (auto expect = req.find(bhttp::field::expect);
                    expect != req.end() && platform::ascii_iequals(sv(expect->value()), "100-continue")) {
                    bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, version};
                    co_await bhttp::async_write(stream, go_on, asio::redirect_error(asio::use_awaitable, ec));
                    if (ec) co_return;
                }
                in.parser.body_limit(kMaxBodyBytes);
                co_await bhttp::async_read(stream, buffer, in.parser, asio::redirect_error(asio::use_awaitable, ec));
                if (ec == bhttp::error::body_limit) {
                    answer = plain_answer(413, "Failed to buffer the request body: length limit exceeded");
                } else if (ec == beast::error::timeout) {
                    co_return;
                } else if (ec) {
                    answer = plain_answer(400, "Failed to buffer the request body: " + ec.message());
                }
            }
        }
        if (!answer) {
            // No limit while the application works on the request; the
            // dispatcher's own time limits apply.
            stream.expires_never();
            if (state->fixed_reply) answer = HttpAnswer{200, std::string(kJsonType), *state->fixed_reply};
            else {
                const RpcHeaders headers = rpc_headers(req);
                answer = co_await mcp_handle_body(*state, headers, req.body());
            }
        }

        // A body left unread cannot be skipped safely: such a request ends
        // the connection.
        const bool keep = req.keep_alive() && in.parser.is_done();
        auto res = make_response(version, *answer);
        if (answer->status == 405) res.set(bhttp::field::allow, "POST");
        res.keep_alive(keep);
        res.prepare_payload();
        stream.expires_after(limits.idle);
        co_await bhttp::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !keep) {
            co_await linger(stream);
            co_return;
        }
    }
}

}  // namespace mcp::http
