/*
 * Keeps a websocket session alive from one coroutine that loops over connection attempts, with all
 * its work on a single strand. An attempt asks the server over HTTP for a port, opens a second
 * connection to that port, upgrades it, sends the greeting and then lets a reader and a writer run
 * side by side. The reader turns binary frames into events, while the writer polls the outgoing
 * channel, and they share plain flags and timers that need the strand instead of a lock. A failed
 * step comes back as an error text, which the outer loop logs before it reports the disconnect and
 * pauses.
 */
#include "src/collab/ws_transport.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/server_msg_read.h"
#include "platform/cbor/decoder.h"
#include "platform/core/log.h"
#include "src/collab/collab_tls.h"

namespace vantorix {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Executor = asio::strand<asio::io_context::executor_type>;
using boost::system::error_code;

constexpr const char* kTarget = "Vantorix::modal_connect";
constexpr std::string_view kTlsPrefix = "https://";
// How often an idle connection looks at the outgoing channel (which cannot
// wake a coroutine) and at whether the session still listens.
constexpr std::chrono::milliseconds kIdlePoll{10};
// Resolving, connecting, the TLS handshakes, the version request and the
// upgrade each get this long: a server that accepts and never answers
// would otherwise hold the task in one attempt for good. An established
// connection has no limit.
constexpr std::chrono::seconds kSetupLimit{30};
// Bytes asked of one read of a frame's payload.
constexpr std::size_t kReadSlice = 64 * 1024;

// Makes a co_await put its failure into `ec` instead of throwing, so `ec` has to be tested after
// the await and must outlive it.
auto with(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

bool is_tls(std::string_view server) { return server.size() >= kTlsPrefix.size() && server.starts_with(kTlsPrefix); }

std::string_view without_scheme(std::string_view server) {
    return is_tls(server) ? server.substr(kTlsPrefix.size()) : server;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The port written in the server address, or the scheme's own.
std::string address_port(std::string_view server) {
    const std::string_view rest = without_scheme(server);
    const auto colon = rest.rfind(':');
    if (colon != std::string_view::npos && all_digits(rest.substr(colon + 1))) return std::string(rest.substr(colon + 1));
    return is_tls(server) ? "443" : "80";
}

// A bracketed IPv6 host as the resolver takes it.
std::string resolvable(const std::string& host) {
    // The brackets are dropped only for the resolver and the address test; the Host field keeps
    // them, as in "[::1]:9000".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

bool is_ip_literal(const std::string& host) {
    error_code ec;
    (void)asio::ip::make_address(resolvable(host), ec);
    return !ec;
}

// Visible ASCII and tabs only: the rule for the handshake answer's fields.
bool is_visible_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // The cast matters where char is signed: bytes from 0x80 up would turn negative. Here they
        // fail the upper bound.
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b <= 0x7e);
    });
}

std::string failure(std::string_view step, const error_code& ec) { return std::string(step) + ": " + ec.message(); }

// The TLS context of one attempt, from the pinned configuration. The
// configuration keeps its own reference to the OpenSSL context.
struct TlsContext {
    collab_tls::ClientConfig config;
    std::optional<ssl::context> context;
};

platform::Result<void> make_tls(std::string_view server, TlsContext& out) {
    auto config = collab_tls::client_config(server);
    if (!config) return config.error();
    out.config = std::move(*config);
    // ssl::context takes over the reference it is given and frees it when destroyed. The extra
    // reference leaves the configuration's own one intact; without it the same context would be
    // released twice.
    SSL_CTX_up_ref(out.config.context.get());
    out.context.emplace(out.config.context.get());
    return {};
}

asio::awaitable<error_code> connect_tcp(beast::tcp_stream& stream, const std::string& host, const std::string& port) {
    error_code ec;
    tcp::resolver resolver(stream.get_executor());
    stream.expires_after(kSetupLimit);
    auto found = co_await resolver.async_resolve(resolvable(host), port, with(ec));
    if (ec) co_return ec;
    // The deadline is set afresh, so time spent on the lookup is not taken from the connect.
    stream.expires_after(kSetupLimit);
    co_await stream.async_connect(found, with(ec));
    co_return ec;
}

template <class Tls>
asio::awaitable<error_code> start_tls(Tls& stream, const std::string& host) {
    error_code ec;
    // The server name travels in the first handshake message, so it must be set before
    // async_handshake. TLS allows only host names there, hence the exception for IP addresses.
    if (!is_ip_literal(host) && SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()) != 1)
        co_return error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    beast::get_lowest_layer(stream).expires_after(kSetupLimit);
    co_await stream.async_handshake(ssl::stream_base::client, with(ec));
    co_return ec;
}

template <class Stream>
asio::awaitable<platform::Result<std::string>> get_version(Stream& stream, const std::string& host_field) {
    error_code ec;
    http::request<http::empty_body> request{http::verb::get, "/version", 11};
    request.set(http::field::host, host_field);
    // One deadline covers both sending the request and reading the complete answer.
    beast::get_lowest_layer(stream).expires_after(kSetupLimit);
    co_await http::async_write(stream, request, with(ec));
    if (ec) co_return platform::Err(failure("version probe", ec));
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, with(ec));
    if (ec) co_return platform::Err(failure("version probe", ec));
    co_return std::move(response.body());
}

// Step one of an attempt: the websocket port the server names.
asio::awaitable<platform::Result<std::uint16_t>> probe_port(Executor ex, const std::string& server) {
    const std::string host = ws_host(server);
    const std::string port = address_port(server);
    const std::string host_field = host + ":" + port;
    platform::Result<std::string> body = platform::Err("version probe: no answer");
    if (is_tls(server)) {
        // The context and stream live only in this branch, so the probe's connection is closed
        // before the websocket's is opened. The attempt builds its own context for that one.
        TlsContext tls;
        if (auto made = make_tls(server, tls); !made) co_return made.error();
        beast::ssl_stream<beast::tcp_stream> stream(ex, *tls.context);
        if (auto ec = co_await connect_tcp(beast::get_lowest_layer(stream), host, port))
            co_return platform::Err(failure("version probe", ec));
        if (auto ec = co_await start_tls(stream, host)) co_return platform::Err(failure("version probe", ec));
        body = co_await get_version(stream, host_field);
    } else {
        beast::tcp_stream stream(ex);
        if (auto ec = co_await connect_tcp(stream, host, port)) co_return platform::Err(failure("version probe", ec));
        body = co_await get_version(stream, host_field);
    }
    if (!body) co_return body.error();
    co_return ws_port_from_version(*body);
}

// One connection after its upgrade: the reader hands the server's frames
// to the session while the writer sends the session's messages; whichever
// ends first drops the connection, which ends the other.
template <class Ws>
class Link {
public:
    // Keeps references to the stream and the job, so both must outlive the link and its writer
    // coroutine.
    Link(Ws& ws, TransportJob& job, Executor ex) : ws_(ws), job_(job), idle_(ex), writer_done_(ex) {}

    asio::awaitable<void> run() {
        // Set before the spawn, so that the completion handler's reset can only come after it.
        writer_running_ = true;
        asio::co_spawn(writer_done_.get_executor(), write_loop(), [this](std::exception_ptr) {
            writer_running_ = false;
            writer_done_.cancel();
        });
        co_await read_loop();
        // Once the reader is finished, this closes the socket and wakes the writer, whether it is
        // in a write or in its idle wait.
        end();
        // The writer and its completion handler use this object, so run must not return before
        // they are done. Nothing suspends between the test and the start of the wait, so on the
        // strand the handler's cancel cannot slip in between and be missed.
        while (writer_running_) {
            // A deadline that never arrives turns the timer into a plain signal: only the cancel
            // in the completion handler ends the wait.
            writer_done_.expires_at(asio::steady_timer::time_point::max());
            error_code ec;
            co_await writer_done_.async_wait(with(ec));
        }
    }

private:
    void end() {
        if (ending_) return;
        // Set before the cancel, so a writer woken from its pause sees the flag and leaves.
        // Closing the socket makes the reader's pending read complete with an error.
        ending_ = true;
        idle_.cancel();
        error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

    asio::awaitable<void> write_loop() {
        try {
            while (!ending_) {
                // A window that went away leaves no connection open behind it:
                // the server would go on showing its peer on the document.
                if (!job_.events.connected()) break;
                // try_recv returns at once. A backlog is therefore sent without pauses, and the
                // idle wait is reached only when the channel is empty.
                auto next = job_.outgoing.try_recv();
                if (next.status == platform::RecvStatus::Disconnected) break;
                if (next.ok()) {
                    // The buffer handed to async_write only points at these bytes, so they stay in
                    // the coroutine frame until the write completes.
                    const std::vector<std::uint8_t> bytes = client_msg::serialize_cbor(*next.value);
                    error_code ec;
                    co_await ws_.async_write(asio::buffer(bytes), with(ec));
                    if (ec) break;
                    continue;
                }
                idle_.expires_after(kIdlePoll);
                error_code ec;
                co_await idle_.async_wait(with(ec));
            }
        } catch (const std::exception& e) {
            VX_LOG_DEBUG(kTarget, "collab ws: send failed: {}", e.what());
        }
        // Also reached after a caught exception; otherwise the reader would stay in its read and
        // run would never return.
        end();
    }

    asio::awaitable<void> read_loop() {
        beast::flat_buffer payload;
        for (;;) {
            payload.clear();
            bool oversized = false;
            do {
                // Never more than one byte past the limit is held: that byte
                // is what tells an oversized frame from one exactly at it.
                const std::size_t room = oversized ? kReadSlice : std::min(kReadSlice, kMaxServerFrame + 1 - payload.size());
                error_code ec;
                co_await ws_.async_read_some(payload, room, with(ec));
                // Testing `ending_` as well keeps a frame that arrives during the shutdown from
                // being handed on.
                if (ec || ending_) co_return;
                if (oversized || payload.size() > kMaxServerFrame) {
                    oversized = true;
                    // Emptied after each slice, so the rest of an oversized frame is read to its
                    // end without piling up, and the next frame starts cleanly.
                    payload.clear();
                }
            } while (!ws_.is_message_done());
            // Text frames and oversized ones are dropped without ending the connection.
            if (oversized || !ws_.got_binary()) continue;
            const auto data = payload.cdata();
            // The decoder reads straight from `payload`, which stays untouched until the next pass
            // clears it.
            cbor::Decoder in(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
            auto decoded = collab::decode_server_msg(in);
            if (!decoded) {
                VX_LOG_DEBUG(kTarget, "collab ws: undecodable frame of {} bytes: {}", data.size(), decoded.message());
                continue;
            }
            // A refused send means nobody listens any more; returning lets run close the socket
            // and stop the writer.
            if (!job_.events.send(link_event::Message{std::move(*decoded)})) co_return;
        }
    }

    Ws& ws_;
    TransportJob& job_;
    asio::steady_timer idle_;
    asio::steady_timer writer_done_;
    // Plain bools are enough because reader, writer and completion handler all run on the same
    // strand.
    bool ending_ = false;
    bool writer_running_ = false;
};

struct Upgrade {
    std::string host_field;
    std::string target;
    std::string authorization;
    // Without a value the request carries no "x-peer-id" field at all.
    std::optional<std::string> peer_id;
};

// The handshake, `Connected`, the greeting, then the link until it ends.
template <class Ws>
asio::awaitable<platform::Result<void>> run_websocket(Ws& ws, const Upgrade& up, TransportJob& job, Executor ex) {
    error_code ec;
    // The decorator holds its own copy of `up` and adds these fields when Beast builds the upgrade
    // request.
    ws.set_option(websocket::stream_base::decorator([up](websocket::request_type& request) {
        request.set(http::field::authorization, up.authorization);
        if (up.peer_id) request.set("x-peer-id", *up.peer_id);
    }));
    websocket::stream_base::timeout limits = websocket::stream_base::timeout::suggested(beast::role_type::client);
    limits.handshake_timeout = kSetupLimit;
    // No idle limit and no pings, so a session in which nobody types is not dropped for being
    // quiet.
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
    // The deadline left from the setup steps would still fire and cut the live connection. From
    // here on the websocket layer's own timeouts apply.
    beast::get_lowest_layer(ws).expires_never();
    websocket::response_type answer;
    co_await ws.async_handshake(answer, up.host_field, up.target, with(ec));
    if (ec) co_return platform::Err(failure("websocket handshake", ec));

    // An absent field and one with bytes outside visible ASCII give the same result, none.
    const auto field = [&answer](std::string_view name) -> std::optional<std::string> {
        const auto it = answer.find(beast::string_view(name.data(), name.size()));
        if (it == answer.end()) return std::nullopt;
        std::string value(it->value().data(), it->value().size());
        if (!is_visible_text(value)) return std::nullopt;
        return value;
    };
    link_event::Connected connected;
    connected.client_id = field("x-client-id").value_or(std::string());
    // Only the exact value "viewer" turns editing off; with any other value, or none, can_edit is
    // true.
    connected.can_edit = field("x-role") != std::optional<std::string>("viewer");
    (void)job.events.send(std::move(connected));

    ws.binary(true);
    // Zero lifts Beast's own message limit, which would fail the read. read_loop does the counting
    // instead.
    ws.read_message_max(0);  // frames past kMaxServerFrame are read past, not refused
    client_msg::Hello hello;
    hello.protocol = 1;
    hello.doc_id = collab::Uuid{job.doc_id};
    // Read anew for each greeting, so a reconnect resumes after what was applied in the meantime;
    // without a counter it is 0.
    hello.resume_seq = job.applied_seq ? job.applied_seq->load() : 0;
    const std::vector<std::uint8_t> bytes = client_msg::serialize_cbor(ClientMsg{std::move(hello)});
    // Written before the link exists, so no message from the outgoing channel can go ahead of the
    // greeting or overlap its write.
    co_await ws.async_write(asio::buffer(bytes), with(ec));
    if (ec) co_return platform::Err(failure("hello", ec));

    Link<Ws> link(ws, job, ex);
    co_await link.run();
    // A connection that got this far counts as a success however it ended, so its loss brings no
    // warning, only the `Disconnected` from transport_task.
    co_return platform::Result<void>{};
}

// One attempt, from the version probe to the end of its connection.
asio::awaitable<platform::Result<void>> attempt(TransportJob& job, Executor ex) {
    auto port = co_await probe_port(ex, job.server);
    if (!port) co_return port.error();
    const std::string host = ws_host(job.server);
    Upgrade up;
    // The port in the address serves only the probe: "docs:9000" with an answered port of 8787
    // connects to "docs:8787".
    up.host_field = host + ":" + std::to_string(*port);
    up.target = "/ws/doc/" + uuid_text(job.doc_id);
    up.authorization = "Bearer " + job.token;
    // A line break in the token would end the header line early, so such a token fails the
    // attempt, while an unusable peer id is merely left out.
    if (!is_header_value(up.authorization)) co_return platform::Err("bad token");
    if (is_header_value(job.peer_id)) up.peer_id = job.peer_id;
    const std::string port_text = std::to_string(*port);

    if (is_tls(job.server)) {
        TlsContext tls;
        if (auto made = make_tls(job.server, tls); !made) co_return made.error();
        websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(ex, *tls.context);
        if (auto ec = co_await connect_tcp(beast::get_lowest_layer(ws), host, port_text))
            co_return platform::Err(failure("websocket connect", ec));
        if (auto ec = co_await start_tls(ws.next_layer(), host)) co_return platform::Err(failure("websocket tls", ec));
        // Awaited here rather than handed on, so the stream and its TLS context stay in this frame
        // until the connection is over.
        co_return co_await run_websocket(ws, up, job, ex);
    }
    websocket::stream<beast::tcp_stream> ws(ex);
    if (auto ec = co_await connect_tcp(beast::get_lowest_layer(ws), host, port_text))
        co_return platform::Err(failure("websocket connect", ec));
    co_return co_await run_websocket(ws, up, job, ex);
}

// Owns the job for the whole life of the task; the attempts and their links only borrow it, so the
// outgoing channel carries over from one connection to the next.
asio::awaitable<void> transport_task(TransportJob job, Executor ex) {
    asio::steady_timer pause(ex);
    for (;;) {
        if (!job.events.connected()) co_return;
        platform::Result<void> ended = platform::Result<void>{};
        try {
            ended = co_await attempt(job, ex);
        } catch (const std::exception& e) {
            // An exception becomes an ordinary failed attempt, so the loop goes on to report and
            // retry. The pause has to stand outside the handler, where co_await is not allowed.
            ended = platform::Err(std::string("transport: ") + e.what());
        }
        if (!ended) VX_LOG_WARN(kTarget, "collab ws: {}", ended.message());
        // Sent after each attempt, even one that never reached `Connected`. A refused send ends
        // the task without another pause.
        if (!job.events.send(link_event::Disconnected{})) co_return;
        pause.expires_after(job.retry_pause);
        error_code ec;
        co_await pause.async_wait(with(ec));
    }
}

}  // namespace

platform::Result<std::uint16_t> ws_port_from_version(std::string_view body) {
    const auto value = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return platform::Err("version probe: the answer is not JSON");
    if (!value.is_object()) return kDefaultWsPort;
    const auto it = value.find("ws_port");
    // Only a JSON integer without a sign passes: -5, 87.5 and the string "9000" all give the
    // default port.
    if (it == value.end() || !it->is_number_unsigned()) return kDefaultWsPort;
    // The mask wraps larger numbers instead of refusing them: 70000 becomes 4464.
    return static_cast<std::uint16_t>(it->get<std::uint64_t>() & 0xffffu);
}

std::string ws_host(std::string_view server) {
    const std::string_view rest = without_scheme(server);
    const auto colon = rest.rfind(':');
    // In "[::1]" the last colon is followed by "1]", which is not all digits, so the address stays
    // whole.
    if (colon != std::string_view::npos && all_digits(rest.substr(colon + 1))) return std::string(rest.substr(0, colon));
    return std::string(rest);
}

bool is_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Bytes from 0x80 up are accepted, unlike in is_visible_text; without the cast a signed
        // char would make them negative and fail them.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

void spawn_collab_ws_transport(const SharedRuntime& runtime, TransportJob job) {
    // Without a runtime no task starts, but the session still gets its `Disconnected`, so it is
    // not left waiting.
    if (!runtime) {
        (void)job.events.send(link_event::Disconnected{});
        return;
    }
    // The strand keeps the task's handlers from running at the same time even if several threads
    // serve the context; the flags in Link rely on that.
    Executor ex = asio::make_strand(runtime->context().get_executor());
    asio::co_spawn(ex, transport_task(std::move(job), ex), asio::detached);
}

}  // namespace vantorix
