// The session of one websocket connection.
#include "collab-server/ws_connection.h"

#include <iterator>

#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "collab-protocol/message_set.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/apply.h"
#include "collab-server/broadcast_relay.h"
#include "collab-server/client_frame.h"
#include "collab-server/frame_sender.h"
#include "collab-server/history_requests.h"
#include "collab-server/session.h"
#include "collab-server/task_stop.h"
#include "collab-server/write_coalescer.h"
#include "collab-server/ws_handshake.h"
#include "platform/core/log.h"
#include "platform/core/uuid.h"

namespace collab::runtime {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kWsConnectionLog = "collab_server::server";

std::string_view code_name(ErrorCode code) {
    return json_variants(static_cast<const ErrorCode*>(nullptr))[static_cast<std::size_t>(code)];
}

// The end of a task spawned beside the session, which the session awaits.
struct Finished {
    explicit Finished(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
    bool done = false;
    asio::steady_timer wake;

    void set() {
        done = true;
        wake.cancel();
    }
    asio::awaitable<void> wait() {
        while (!done) {
            wake.expires_at(asio::steady_timer::time_point::max());
            boost::system::error_code ec;
            co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
};

// Waits until what the websocket wrote has gone to the stream below.
template <class Ws>
asio::awaitable<void> written_out(Ws& ws) {
    Finished drained(co_await asio::this_coro::executor);
    ws.next_layer().when_drained([&drained](boost::system::error_code) { drained.set(); });
    co_await drained.wait();
}

std::string handshake_failure(std::string_view what) { return "websocket handshake: " + std::string(what); }

// Reads the upgrade request's head within the limits: no answer at all to
// a head that breaks them, that is not HTTP, or that is followed by bytes
// of its own reads.
template <class Stream>
asio::awaitable<platform::Result<UpgradeRequest>> read_upgrade_head(Stream& stream) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kHeadMaxBytes));
    HeadBudget budget;
    for (;;) {
        boost::system::error_code ec;
        const std::size_t n = co_await stream.async_read_some(buffer.prepare(kHeadReadBytes),
                                                              asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return platform::Err(handshake_failure(ec == asio::error::eof ? "the peer closed" : ec.message()));
        // A DEL is read as 0x80: the parser refuses the one and takes the
        // other, and the admission refuses both alike.
        buffer.commit(n);
        {
            auto data = buffer.data();
            char* bytes = static_cast<char*>(data.data());
            for (std::size_t i = data.size() - n; i < data.size(); ++i)
                if (bytes[i] == '\x7F') bytes[i] = static_cast<char>(0x80);
        }
        if (!budget.take(n)) co_return platform::Err(handshake_failure("request head too long or too slow"));
        boost::system::error_code parsed;
        buffer.consume(parser.put(buffer.data(), parsed));
        if (parsed == http::error::need_more) continue;
        if (parsed) co_return platform::Err(handshake_failure(parsed.message()));
        if (!parser.is_header_done()) continue;
        if (!parser.is_done() || buffer.size() != 0) co_return platform::Err(handshake_failure("bytes after the request head"));
        break;
    }
    UpgradeRequest request = parser.release();
    if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > kHeadMaxLines)
        co_return platform::Err(handshake_failure("too many header lines"));
    co_return request;
}

template <class Stream>
void close_transport(Stream& stream) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream).close(ignored);
}

// The 101 answer's own fields and ours, in lower case and in this order:
// connection, upgrade, sec-websocket-accept, x-client-id, x-role.
void decorate_answer(websocket::response_type& answer, const std::string& client_id, std::string_view role) {
    auto take = [&](http::field f) {
        auto at = answer.find(f);
        std::string value = at == answer.end() ? std::string() : std::string(at->value());
        answer.erase(f);
        return value;
    };
    const std::string connection = take(http::field::connection);
    const std::string upgrade = take(http::field::upgrade);
    const std::string accept = take(http::field::sec_websocket_accept);
    answer.insert("connection", connection);
    answer.insert("upgrade", upgrade);
    answer.insert("sec-websocket-accept", accept);
    answer.insert("x-client-id", client_id);
    answer.insert("x-role", std::string(role));
}

// What the handlers read of the connection.
struct Conn {
    std::shared_ptr<ServerState> state;
    std::shared_ptr<DocSession> session;
    Uuid doc_id;
    Uuid client_id;
    bool can_edit = false;
    std::string name;      // the display name, in every line
    std::string doc_text;  // the document id, hyphenated lower case
    OutTx out_tx;
    asio::thread_pool* pool = nullptr;

    void queue(ServerMsg msg) const { (void)out_tx.send(std::move(msg)); }
};

// After one message: read on, end normally, or end with a failure text.
struct Next {
    bool end = false;
    std::optional<std::string> failure;
};
constexpr Next kReadOn{};

server_msg::Error viewer_edit_refusal() { return server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"}; }

Next handle_hello(Conn& c, const client_msg::Hello& hello) {
    if (hello.protocol != 1) {
        c.queue(server_msg::Error{ErrorCode::Incompatible, "protocol mismatch"});
        return Next{true, std::nullopt};
    }
    if (hello.resume_seq) {
        if (std::optional<std::vector<ServerMsg>> missed = c.session->ops_since(*hello.resume_seq)) {
            VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' resume from {} → {} op(s)", c.doc_text, c.name, *hello.resume_seq,
                         missed->size());
            for (ServerMsg& m : *missed) c.queue(std::move(m));
            return kReadOn;
        }
    }
    const std::uint64_t seq = c.session->current_seq();
    VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' snapshot at seq {}", c.doc_text, c.name, seq);
    c.queue(server_msg::Snapshot{seq, "/files/" + c.doc_text + "/blob", 0, {}, {}});
    return kReadOn;
}

void handle_cell_edit(Conn& c, std::vector<DocOp> ops) {
    if (!c.can_edit) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' edit rejected (viewer)", c.doc_text, c.name);
        c.queue(viewer_edit_refusal());
        return;
    }
    // The document was deleted under the connection: nothing may land in
    // a session that is never saved again.
    if (c.session->removed()) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' edit rejected (deleted)", c.doc_text, c.name);
        c.queue(DocSession::deleted_notice());
        return;
    }
    const std::size_t n = ops.size();
    ApplyAnswer applied = apply_doc_ops(*c.session, c.client_id, std::move(ops));
    if (applied.ok()) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' applied {} op(s) → seq {}", c.doc_text, c.name, n, applied.seq);
        return;
    }
    // A restore replaces the session's content: the edit is not kept, and
    // the sender reloads the document as the restore's peers do.
    if (c.session->restoring()) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' edit rejected (restored)", c.doc_text, c.name);
        c.queue(server_msg::Resync{ResyncReason::ServerReloaded});
        return;
    }
    VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' edit rejected ({})", c.doc_text, c.name, code_name(*applied.error));
    c.queue(server_msg::Error{*applied.error, "rejected"});
}

// The name of the Paper with `paper` as its id in the session's document.
std::optional<std::string> paper_name(DocSession& session, const Uuid& paper) {
    std::optional<std::string> name;
    session.with_state([&](const DocState& s) {
        for (const PaperEntry& p : s.papers)
            if (p.id == paper) name = p.name;
    });
    return name;
}

// Merges `update` into the shared text of the Paper `name`, with an empty
// state vector: the answer is not used.
platform::Result<void, ErrorCode> apply_paper_text(const std::shared_ptr<ServerState>& state, const Uuid& doc_id,
                                                   const std::string& name, const ByteList& update) {
    auto synced = DocSession::paper_text_doc(*state, doc_id, name, {}, std::span<const std::uint8_t>(update));
    if (!synced) return synced.error();
    return {};
}

asio::awaitable<Next> handle_text_edit(Conn& c, client_msg::TextEdit edit) {
    if (!c.can_edit) {
        c.queue(viewer_edit_refusal());
        co_return kReadOn;
    }
    // A stand-in's Papers are none of the file's: its text never reaches them.
    if (c.session->placeholder()) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' text update rejected ({})", c.doc_text, c.name,
                     code_name(ErrorCode::Internal));
        co_return kReadOn;
    }
    if (c.session->removed()) {
        c.queue(DocSession::deleted_notice());
        co_return kReadOn;
    }
    std::optional<std::string> name = paper_name(*c.session, edit.paper);
    if (!name) co_return kReadOn;
    auto job = [state = c.state, doc_id = c.doc_id, name = *name, update = edit.update] {
        return apply_paper_text(state, doc_id, name, update);
    };
    auto done = co_await run_blocking(*c.pool, job);
    if (!done) co_return Next{true, done.message()};
    if (!*done) {
        VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' text update rejected ({})", c.doc_text, c.name, code_name(done->error()));
        co_return kReadOn;
    }
    VX_LOG_DEBUG(kWsConnectionLog, "doc {}: '{}' text update for '{}'", c.doc_text, c.name, *name);
    c.session->send(server_msg::ApplyText{edit.paper, c.client_id, std::move(edit.update)});
    co_return kReadOn;
}

// The version-history requests: a viewer's changes refused at once, every
// other request one job on the blocking pool, awaited before the next frame
// is read. A restore whose job failed ends the session.
asio::awaitable<Next> handle_version_request(Conn& c, ClientMsg& msg) {
    if (std::optional<HistoryAnswer> refused = refuse_history_request(msg, c.can_edit)) {
        for (ServerMsg& m : refused->to_requester) c.queue(std::move(m));
        co_return kReadOn;
    }
    auto job = [state = c.state, who = HistoryRequester{c.doc_id, c.name, c.can_edit}, msg] {
        return answer_history_request(*state, who, msg);
    };
    auto done = co_await run_blocking(*c.pool, job);
    HistoryAnswer answer = done ? std::move(*done) : history_job_failed(msg, done.message());
    if (answer.end_session) co_return Next{true, std::move(answer.end_session)};
    for (ServerMsg& m : answer.to_requester) c.queue(std::move(m));
    if (answer.to_document) c.session->send(std::move(*answer.to_document));
    co_return kReadOn;
}

asio::awaitable<Next> dispatch(Conn& c, ClientMsg msg) {
    namespace m = client_msg;
    if (auto* hello = std::get_if<m::Hello>(&msg)) co_return handle_hello(c, *hello);
    if (auto* edit = std::get_if<m::CellEdit>(&msg)) {
        handle_cell_edit(c, std::move(edit->ops));
        co_return kReadOn;
    }
    if (auto* text = std::get_if<m::TextEdit>(&msg)) co_return co_await handle_text_edit(c, std::move(*text));
    if (std::holds_alternative<m::Ping>(msg)) {
        c.queue(server_msg::Pong{});
        co_return kReadOn;
    }
    // Presence, activity and acknowledgements are accepted and dropped.
    if (std::holds_alternative<m::Presence>(msg) || std::holds_alternative<m::Active>(msg) ||
        std::holds_alternative<m::Ack>(msg))
        co_return kReadOn;
    co_return co_await handle_version_request(c, msg);
}

// Reads the client's messages one at a time until the stream ends, a
// close, a read error or a handler ends the session.
template <class Ws>
asio::awaitable<Next> read_loop(Ws& ws, Conn& c) {
    ClientFrameAssembler frames;
    beast::flat_buffer buffer;
    for (;;) {
        boost::system::error_code ec;
        co_await ws.async_read_some(buffer, 65536, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return Next{true, std::nullopt};
        if (ws.got_text()) {  // text messages are not part of the protocol
            buffer.consume(buffer.size());
            continue;
        }
        auto data = buffer.cdata();
        std::optional<FrameOutcome> outcome =
            frames.push({static_cast<const std::uint8_t*>(data.data()), data.size()}, ws.is_message_done());
        buffer.consume(buffer.size());
        if (!outcome) continue;
        if (auto* bad = std::get_if<server_msg::Error>(&*outcome)) {
            c.queue(std::move(*bad));
            continue;
        }
        Next next = co_await dispatch(c, std::move(std::get<ClientMsg>(*outcome)));
        if (next.end) co_return next;
    }
}

}  // namespace

template <class Stream>
asio::awaitable<platform::Result<void>> ws_connection_task(Stream stream, std::shared_ptr<ServerState> state,
                                                           asio::thread_pool& pool) {
    auto ex = co_await asio::this_coro::executor;
    auto slot = std::make_shared<HandshakeSlot>();

    // Handshaking.
    platform::Result<UpgradeRequest> request = co_await read_upgrade_head(stream);
    if (!request) co_return platform::Err(request.message());
    if (!is_websocket_upgrade(*request)) {
        close_transport(stream);
        co_return platform::Err(handshake_failure("not a websocket upgrade"));
    }
    if (!ws_handshake_callback(*state, *slot, *request)) {
        http::response<http::string_body> refusal{http::status::unauthorized, 11};
        refusal.body() = "unauthorized";
        boost::system::error_code ec;
        co_await http::async_write(stream, refusal, asio::redirect_error(asio::use_awaitable, ec));
        close_transport(stream);
        co_return platform::Err(handshake_failure("unauthorized"));
    }
    websocket::stream<WriteCoalescer<Stream>> ws(std::move(stream));
    ws.next_layer().set_backlog_limit(state->ws_backlog_limit());
    {
        const HandshakeInfo& admitted = *slot->info;
        ws.set_option(websocket::stream_base::decorator(
            [client_id = platform::uuid_text(admitted.client_id.bytes), role = role_name(admitted.role)](
                websocket::response_type& answer) { decorate_answer(answer, client_id, role); }));
    }
    // The websocket layer answers a request without "Host" with a 400 of its
    // own; the upgrade does not depend on it, so an admitted one is upgraded.
    if (request->find(http::field::host) == request->end()) request->set(http::field::host, "");
    boost::system::error_code ec;
    co_await ws.async_accept(*request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return platform::Err(handshake_failure(ec.message()));

    // Identifying.
    std::optional<HandshakeInfo> info = slot->take();
    if (!info) co_return platform::Err("not authenticated");
    ws.binary(true);
    ws.auto_fragment(false);  // one message, one frame
    ws.read_message_max(0);   // oversized messages are drained by the frame reader, never held

    // Joining.
    const std::string doc_text = platform::uuid_text(info->doc_id.bytes);
    std::shared_ptr<DocSession> session = state->session(info->doc_id);
    // A stand-in is joined only while its file still does not open.
    if (!session || session->placeholder()) {
        session.reset();
        auto open = [state, doc_id = info->doc_id] { return state->get_or_open_session(doc_id); };
        auto opened = co_await run_blocking(pool, open);
        if (opened && *opened) {
            session = **opened;
        } else if (opened && opened->error() == ErrorCode::TooLarge) {
            // The server holds as many documents as it may.
            const std::vector<std::uint8_t> bytes = cbor_encode(server_msg::Error{ErrorCode::TooLarge, "rejected"});
            co_await ws.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
            co_await ws.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
            co_return platform::Ok();
        } else {
            // An empty stand-in, so the connection can go on; it is never
            // saved over the file it stands for.
            auto fresh = std::make_shared<DocSession>(info->doc_id, DocState{}, state->catalog());
            fresh->mark_placeholder();
            session = state->register_session(fresh);
            if (session == fresh)
                VX_LOG_WARN("collab_server::runtime", "collab: document {} could not be opened; its live session is not saved",
                            doc_text);
        }
    }
    Conn c;
    c.state = state;
    c.session = session;
    c.doc_id = info->doc_id;
    c.client_id = info->client_id;
    c.can_edit = info->role != Role::Viewer;
    c.name = info->identity.display_name;
    c.doc_text = doc_text;
    c.pool = &pool;
    VX_LOG_INFO(kWsConnectionLog, "connect: '{}' (role {}) → doc {} [{} peer(s)]", c.name, role_name(info->role), doc_text,
                session->subscribers() + 1);

    platform::BroadcastReceiver<ServerMsg> broadcast_rx = session->subscribe();
    auto [out_tx, out_rx] = out_queue(ex);
    c.out_tx = out_tx;
    out_tx.reset();

    auto sender_done = std::make_shared<Finished>(ex);
    asio::co_spawn(
        ex,
        [&ws, out_rx = std::move(out_rx), sender_done]() mutable -> asio::awaitable<void> {
            co_await run_gathered_frame_sender(ws, std::move(out_rx));
            co_await written_out(ws);
            sender_done->set();
        },
        asio::detached);
    auto wake = std::make_shared<RelayWake>(ex);
    const std::uint64_t watch = session->watch_sends([weak = std::weak_ptr<RelayWake>(wake)] {
        if (auto w = weak.lock()) w->wake();
    });
    auto relay_done = std::make_shared<Finished>(ex);
    asio::co_spawn(
        ex,
        [rx = std::move(broadcast_rx), tx = c.out_tx, wake, hold = take_relay_hold(), relay_done,
         encodings = encodings_of(session.get())]() mutable -> asio::awaitable<void> {
            co_await run_broadcast_relay(std::move(rx), std::move(tx), wake, std::move(hold), std::move(encodings));
            relay_done->set();
        },
        asio::detached);

    // Running.
    Next ended = co_await read_loop(ws, c);

    // Ending: the relay first, then the session's end of the queue; the
    // frame sender writes what is queued and ends.
    wake->stop();
    session->unwatch_sends(watch);
    c.out_tx.reset();
    co_await sender_done->wait();
    co_await relay_done->wait();
    VX_LOG_INFO(kWsConnectionLog, "disconnect: '{}' ← doc {}", c.name, doc_text);
    // A stand-in leaves with its last connection, so the next join tries
    // the file again.
    if (session->placeholder() && session->subscribers() == 0) state->remove_session_if(session);
    if (ended.failure) co_return platform::Err(*ended.failure);
    co_return platform::Ok();
}

template asio::awaitable<platform::Result<void>> ws_connection_task<TcpStream>(TcpStream, std::shared_ptr<ServerState>,
                                                                               asio::thread_pool&);
template asio::awaitable<platform::Result<void>> ws_connection_task<TlsStream>(TlsStream, std::shared_ptr<ServerState>,
                                                                               asio::thread_pool&);

}  // namespace collab::runtime
