// The websocket task.
#include "collab-server/ws_serve.h"

#include <atomic>
#include <deque>
#include <thread>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/apply.h"
#include "collab-server/client_frame.h"
#include "collab-server/session.h"
#include "collab-server/tls_listener.h"
#include "collab-server/token_store.h"
#include "platform/core/log.h"
#include "platform/core/uuid.h"

namespace collab::runtime {

namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

std::optional<HandshakeInfo> ws_admission(const IdentityMap& identities, const HttpRequest& request) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    constexpr std::string_view kPrefix = "/ws/doc/";
    std::optional<Uuid> doc;
    if (path.substr(0, kPrefix.size()) == kPrefix) {
        auto id = platform::parse_uuid_text(path.substr(kPrefix.size()));
        if (id) doc = Uuid{*id};
    }
    auto field = request.find(boost::beast::http::field::authorization);
    const Identity* who =
        field == request.end()
            ? nullptr
            : identity_for_authorization(identities, std::string_view(field->value().data(), field->value().size()));
    if (!doc || !who) return std::nullopt;
    return HandshakeInfo{*who, *doc, Uuid{platform::random_uuid_v4()}, who->role};
}

namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The road from a relay thread to its connection. `deliver` is set and
// cleared on the runtime, and a posted delivery looks at it there, so
// nothing reaches a connection that has ended.
struct RelayLink {
    std::mutex mutex;
    bool alive = true;
    asio::any_io_executor ex;
    std::function<void(Bytes)> deliver;  // used on `ex` only

    bool live() {
        std::lock_guard lock(mutex);
        return alive;
    }
    void close() {
        std::lock_guard lock(mutex);
        alive = false;
        deliver = nullptr;
    }
};

void relay_post(const std::shared_ptr<RelayLink>& link, std::vector<Bytes> batch) {
    std::lock_guard lock(link->mutex);
    if (!link->alive) return;
    asio::post(link->ex, [link, batch = std::move(batch)] {
        for (const Bytes& bytes : batch)
            if (link->deliver) link->deliver(bytes);
    });
}

Bytes encoded(const ServerMsg& msg) { return std::make_shared<const std::vector<std::uint8_t>>(cbor_encode(msg)); }

// One websocket connection's outbound side: its queue, drained by its one
// writer, in the order messages were queued.
class Outbox {
public:
    explicit Outbox(const asio::any_io_executor& ex) : wake_(ex, asio::steady_timer::time_point::max()) {}

    void push(Bytes bytes) {
        queue_.push_back(std::move(bytes));
        wake_.cancel_one();
    }
    void push(const ServerMsg& msg) { push(encoded(msg)); }
    // Sends what is queued, then closes the websocket.
    void finish() {
        finishing_ = true;
        wake_.cancel_one();
    }

    template <class Ws>
    asio::awaitable<void> write_all(Ws& ws) {
        for (;;) {
            while (!queue_.empty()) {
                Bytes next = std::move(queue_.front());
                queue_.pop_front();
                boost::system::error_code ec;
                co_await ws.async_write(asio::buffer(*next), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) {
                    dead_ = true;
                    co_return;
                }
            }
            if (finishing_) {
                boost::system::error_code ec;
                co_await ws.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
                co_return;
            }
            boost::system::error_code ec;
            co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
    bool dead() const { return dead_; }
    void stop() {
        dead_ = true;
        wake_.cancel();
    }

private:
    std::deque<Bytes> queue_;
    asio::steady_timer wake_;
    bool finishing_ = false;
    bool dead_ = false;
};

// Moves the session's broadcasts to the connection, encoded off the
// runtime; a receiver that fell behind the ring gets Resync BroadcastLag.
// What has arrived since the last wake is handed over in one post.
void start_relay(platform::BroadcastReceiver<ServerMsg> rx, std::shared_ptr<RelayLink> link) {
    std::thread([rx = std::move(rx), link = std::move(link)]() mutable {
        for (;;) {
            auto got = rx.recv_for(std::chrono::milliseconds(200));
            if (!link->live()) return;
            std::vector<Bytes> batch;
            bool closed = false;
            for (;;) {
                if (got.status == platform::BroadcastStatus::Ok) {
                    batch.push_back(encoded(*got.value));
                } else if (got.status == platform::BroadcastStatus::Lagged) {
                    batch.push_back(encoded(server_msg::Resync{ResyncReason::BroadcastLag}));
                } else {
                    closed = got.status == platform::BroadcastStatus::Closed;
                    break;
                }
                got = rx.try_recv();
            }
            if (!batch.empty()) relay_post(link, std::move(batch));
            if (closed) return;
        }
    }).detach();
}

server_msg::Error error_msg(ErrorCode code, std::string text) { return server_msg::Error{code, std::move(text)}; }

template <class Ws>
struct Connection {
    Ws& ws;
    Outbox& out;
    const HandshakeInfo& who;
    std::shared_ptr<DocSession> session;

    // One client message; false when the connection ends after it.
    bool dispatch(ClientMsg& msg) {
        namespace c = client_msg;
        const bool viewer = who.role == Role::Viewer;
        if (auto* hello = std::get_if<c::Hello>(&msg)) {
            if (hello->protocol != 1) {
                out.push(error_msg(ErrorCode::Incompatible, "protocol mismatch"));
                return false;
            }
            std::optional<std::vector<ServerMsg>> replay;
            if (hello->resume_seq) replay = session->ops_since(*hello->resume_seq);
            if (replay) {
                for (const ServerMsg& m : *replay) out.push(m);
            } else {
                out.push(server_msg::Snapshot{session->current_seq(),
                                              "/files/" + platform::uuid_text(who.doc_id.bytes) + "/blob", 0, {}, {}});
            }
            return true;
        }
        if (auto* edit = std::get_if<c::CellEdit>(&msg)) {
            if (viewer) {
                out.push(error_msg(ErrorCode::Forbidden, "viewer cannot edit"));
                return true;
            }
            ApplyAnswer applied = apply_doc_ops(*session, who.client_id, std::move(edit->ops));
            if (!applied.ok()) out.push(error_msg(*applied.error, "rejected"));
            return true;
        }
        if (std::holds_alternative<c::Ping>(msg)) {
            out.push(server_msg::Pong{});
            return true;
        }
        if (std::holds_alternative<c::Presence>(msg) || std::holds_alternative<c::Active>(msg) ||
            std::holds_alternative<c::Ack>(msg))
            return true;
        const bool edits = std::holds_alternative<c::TextEdit>(msg) || std::holds_alternative<c::Checkpoint>(msg) ||
                           std::holds_alternative<c::RestoreVersion>(msg);
        if (edits && viewer) {
            out.push(error_msg(ErrorCode::Forbidden, "viewer cannot edit"));
            return true;
        }
        out.push(error_msg(ErrorCode::Internal, "not available in this build"));
        return true;
    }
};

template <class Ws>
asio::awaitable<void> read_loop(Connection<Ws>& conn) {
    ClientFrameAssembler frames;
    boost::beast::flat_buffer buffer;
    for (;;) {
        boost::system::error_code ec;
        const std::size_t n =
            co_await conn.ws.async_read_some(buffer, 65536, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || conn.out.dead()) co_return;
        (void)n;
        const bool text = conn.ws.got_text();
        const bool last = conn.ws.is_message_done();
        if (text) {  // text messages are not part of the protocol
            buffer.consume(buffer.size());
            continue;
        }
        auto data = buffer.cdata();
        std::optional<FrameOutcome> outcome =
            frames.push({static_cast<const std::uint8_t*>(data.data()), data.size()}, last);
        buffer.consume(buffer.size());
        if (!outcome) continue;
        if (auto* bad = std::get_if<server_msg::Error>(&*outcome)) {
            conn.out.push(*bad);
            continue;
        }
        if (!conn.dispatch(std::get<ClientMsg>(*outcome))) {
            conn.out.finish();
            co_return;
        }
    }
}

// One connection on `stream`, a TCP socket or a handshaken TLS stream.
template <class Stream>
asio::awaitable<void> ws_connection(Stream stream, std::shared_ptr<ServerState> state, asio::thread_pool& pool) {
    auto ex = co_await asio::this_coro::executor;
    boost::beast::flat_buffer buffer;
    HttpRequest request;
    boost::system::error_code ec;
    co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    websocket::stream<Stream> ws(std::move(stream));
    std::optional<HandshakeInfo> who;
    if (websocket::is_upgrade(request)) {
        who = ws_admission(state->identities(), request);
        if (!who) {
            co_await asio::async_write(ws.next_layer(), asio::buffer(kWsRefusal),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if constexpr (std::is_same_v<Stream, tcp::socket>) ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
            co_return;
        }
        const std::string client_id = platform::uuid_text(who->client_id.bytes);
        const std::string role(role_name(who->role));
        ws.set_option(websocket::stream_base::decorator([client_id, role](websocket::response_type& r) {
            r.insert("x-client-id", client_id);
            r.insert("x-role", role);
        }));
    }
    // A request that is no upgrade is refused by the websocket layer itself.
    co_await ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !who) co_return;
    ws.binary(true);
    ws.read_message_max(0);  // oversized messages are drained by the frame reader, never held

    Outbox out(ex);
    std::shared_ptr<DocSession> session = state->session(who->doc_id);
    if (!session) {
        const Uuid doc_id = who->doc_id;
        auto open = [state, doc_id] { return state->get_or_open_session(doc_id); };
        auto opened = co_await run_blocking(pool, open);
        if (!opened || !*opened) {
            out.push(error_msg(opened ? opened->error() : ErrorCode::Internal, "rejected"));
            out.finish();
            co_await out.write_all(ws);
            co_return;
        }
        session = **opened;
    }
    auto link = std::make_shared<RelayLink>();
    link->ex = ex;
    link->deliver = [&out](Bytes bytes) { out.push(std::move(bytes)); };
    start_relay(session->subscribe(), link);

    Connection<websocket::stream<Stream>> conn{ws, out, *who, session};
    auto writer_done = std::make_shared<bool>(false);
    asio::co_spawn(
        ex,
        [&out, &ws, writer_done]() -> asio::awaitable<void> {
            co_await out.write_all(ws);
            *writer_done = true;
        },
        asio::detached);
    co_await read_loop(conn);
    link->close();
    // The writer sends what is queued (a closing answer included) and ends;
    // this frame holds the queue and the socket until it has.
    if (!*writer_done) {
        out.finish();
        asio::steady_timer wait(ex);
        while (!*writer_done) {
            wait.expires_after(std::chrono::milliseconds(5));
            co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
    VX_LOG_DEBUG("collab_server::server", "collab connection ended: {}", platform::uuid_text(who->client_id.bytes));
}

}  // namespace

asio::awaitable<platform::Result<void>> ws_accept_loop(ReadySender ready, tcp::endpoint addr,
                                                       std::shared_ptr<ServerState> state, asio::thread_pool& pool,
                                                       std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop) {
    tcp::acceptor listener(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    listener.open(addr.protocol(), ec);
    if (!ec) listener.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) listener.bind(addr, ec);
    if (!ec) listener.listen(128, ec);
    if (ec) co_return platform::Err(ec.message());
    const tcp::endpoint bound = listener.local_endpoint(ec);
    if (ec) co_return platform::Err(ec.message());
    if (ready) ready.send(bound);
    co_return co_await ws_accept_loop(std::move(listener), std::move(state), pool, std::move(tls), std::move(stop));
}

asio::awaitable<platform::Result<void>> ws_accept_loop(tcp::acceptor listener, std::shared_ptr<ServerState> state,
                                                       asio::thread_pool& pool,
                                                       std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop) {
    boost::system::error_code ec;
    auto ex = listener.get_executor();
    if (tls) {
        // Handshakes run under the listener's time limit, each on its own,
        // so a silent peer holds nothing but itself.
        auto secure = tls::TlsListener::create(std::move(listener), *tls);
        if (!secure) co_return platform::Err(secure.message());
        std::unique_ptr<tls::TlsListener> accepting = std::move(*secure);
        while (!stop->stopped()) {
            tls::TlsConnection next = co_await accepting->accept();
            if (stop->stopped()) break;
            next.stream.next_layer().set_option(tcp::no_delay(true), ec);
            asio::co_spawn(ex, ws_connection(std::move(next.stream), state, pool), asio::detached);
        }
        co_return platform::Ok();
    }
    for (;;) {
        stop->on_stop([&listener] {
            boost::system::error_code ignored;
            listener.close(ignored);
        });
        tcp::socket socket = co_await listener.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        stop->on_stop({});
        if (stop->stopped()) co_return platform::Ok();
        if (ec) {
            if (ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
                ec == asio::error::no_buffer_space)
                continue;
            co_return platform::Err(ec.message());
        }
        socket.set_option(tcp::no_delay(true), ec);
        asio::co_spawn(ex, ws_connection(std::move(socket), state, pool), asio::detached);
    }
}

}  // namespace collab::runtime
