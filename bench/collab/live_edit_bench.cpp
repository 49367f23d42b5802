// A one-cell edit between two collaborators of one document on the real
// server's websocket plane (one thread, as the headless server runs it) on
// 127.0.0.1, one edit at a time.
//
// BM_RawCellEdit: a raw websocket client's CellEdit until another raw
// client holds its ApplyCells: the floor any window-to-window road is
// measured against.
//
// BM_TransportReceive: the same edit until the application's websocket
// transport (on a runtime of its own) has handed the ApplyCells to the
// session's event channel.
//
// Both report the median and p99 in milliseconds over kEdits edits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/server_msg_read.h"
#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/ws_serve.h"
#include "platform/cbor/decoder.h"
#include "platform/core/uuid.h"
#include "projectdef/save.h"
#include "src/collab/ws_transport.h"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

// Enough samples for a p99: with 500 sorted values, percentile picks index 495, which leaves four
// above it.
constexpr int kEdits = 500;
// Shared by the server's identity map, the raw clients and the transport job; all three must use
// the same text.
const std::string kToken(64, 'e');

// Saves a one-sheet project and enters it in the server's catalog. The project id in the file and
// the catalog id are the same value, which clients later name in their url and Hello. A failed
// save returns a default Uuid and adds nothing to the catalog.
collab::Uuid add_document(collab::ServerState& server, const fs::path& file) {
    const collab::Uuid id{platform::random_uuid_v4()};
    projectdef::Project p;
    p.name = "Bench";
    p.project_id = id.bytes;
    projectdef::ProjectSheet sales;
    sales.column_names = {"A"};
    sales.rows = {{"x"}};
    sales.col_widths = {90.0f};
    p.sheets = {sales};
    p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
    fs::create_directories(file.parent_path());
    if (!projectdef::project_save(p, file, std::nullopt, std::nullopt)) return collab::Uuid{};
    // The state was built before this file was written, so the entry is added by hand.
    server.catalog()->add(id, file);
    return id;
}

// The server's state over a home of its own, its websocket plane on one
// thread, and the ws port the version route would name.
struct Server {
    fs::path home = fs::temp_directory_path() / ("vx-bench-live-" + std::to_string(::getpid()));
    std::shared_ptr<collab::ServerState> state;
    collab::Uuid doc;
    // The hint of 1 tells asio that a single thread runs this context, which matches the one
    // thread started below.
    asio::io_context io{1};
    asio::thread_pool pool{4};
    std::shared_ptr<collab::runtime::TaskStop> stop = std::make_shared<collab::runtime::TaskStop>();
    std::optional<tcp::endpoint> bound;
    std::thread thread;

    // Prepares the document, spawns the serving coroutine and returns only once the listening
    // endpoint is known, so port() can be used as soon as the object exists.
    Server() {
        fs::remove_all(home);
        collab::IdentityMap ids;
        ids[kToken] = collab::Identity{"b", "bench", collab::Role::Editor};
        state = std::make_shared<collab::ServerState>(home, ids);
        doc = add_document(*state, home / "d.vantor");
        // The sending half goes to ws_serve, which reports the endpoint it bound; the receiving
        // half goes to the second coroutine, which stores it in bound.
        auto [tx, rx] = collab::runtime::ready_report(io.get_executor());
        // The coroutine reads its captures from this lambda object, a local of the constructor.
        // They must therefore be used up before the constructor returns, which waiting for bound
        // ensures.
        auto task = [this, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
            (void)co_await collab::runtime::ws_serve(std::move(tx), {asio::ip::address_v4::loopback(), 0}, state, pool,
                                                     std::nullopt, stop);
        };
        auto wait = [this, rx = std::move(rx)]() mutable -> asio::awaitable<void> { bound = co_await rx.wait(); };
        asio::co_spawn(io, task(), asio::detached);
        asio::co_spawn(io, wait(), asio::detached);
        // Started after both co_spawn calls, because run() returns at once when the context has no
        // work.
        thread = std::thread([this] { io.run(); });
        while (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        asio::post(io, [s = stop] { s->stop(); });
        io.stop();
        // Joined before the pool, the home folder and the members go, since the coroutines on this
        // thread use them. Destroying a thread that is still joinable would end the process.
        thread.join();
        pool.join();
        fs::remove_all(home);
    }
    std::uint16_t port() const { return bound->port(); }
};

// A blocking client: each connect, write and read finishes on the calling thread, so its
// io_context is never run.
struct Client {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    // Connects, authenticates, sends Hello and reads off the snapshot, so that the first frame
    // next() returns is one sent after joining.
    Client(std::uint16_t port, const collab::Uuid& doc) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        // Without this, Nagle's algorithm could hold back a small frame until earlier data is
        // acknowledged, and that delay would show up in the measurement.
        ws.next_layer().set_option(tcp::no_delay(true));
        // The decorator adds the token to the upgrade request, so it has to be set before the
        // handshake.
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + kToken); }));
        ws.handshake("127.0.0.1", "/ws/doc/" + platform::uuid_text(doc.bytes));
        // Websocket messages are sent as text by default; CBOR is not text, so this must come
        // before the first write.
        ws.binary(true);
        collab::client_msg::Hello h;
        h.doc_id = doc;
        ws.write(asio::buffer(collab::client_msg::serialize_cbor(h)));
        (void)next();  // the snapshot
    }
    // Blocks until one whole message has arrived. The fresh buffer keeps messages apart, and a
    // closed connection throws.
    Bytes next() {
        boost::beast::flat_buffer b;
        ws.read(b);
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    // Edit n writes "v" followed by n into column 0 of row n % 1000. With n from 1 to 500 each
    // edit has a row of its own.
    void edit(int n) {
        collab::client_msg::CellEdit e{{collab::doc_op::CellSet{collab::sheet_id_for_name("Sales"),
                                                                static_cast<std::uint32_t>(n % 1000), 0,
                                                                "v" + std::to_string(n)}}};
        ws.write(asio::buffer(collab::client_msg::serialize_cbor(e)));
    }
};

// The sequence number of an ApplyCells frame, or none for another kind.
std::optional<std::uint64_t> batch_seq(const Bytes& frame) {
    cbor::Decoder in{std::span<const std::uint8_t>(frame)};
    auto m = collab::decode_server_msg(in);
    // A frame that cannot be decoded and a message of another kind both give no number, so a
    // caller waiting for a certain edit skips them alike.
    if (!m) return std::nullopt;
    if (auto* a = std::get_if<collab::server_msg::ApplyCells>(&*m)) return a->seq;
    return std::nullopt;
}

// Takes the values by copy because it sorts them. Of 500 values, q = 0.5 picks index 250 and q =
// 0.99 index 495; the min keeps q = 1 within range. The list must not be empty.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

void report(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

void BM_RawCellEdit(benchmark::State& state) {
    for (auto _ : state) {
        // A new server and document for each iteration, so sequence numbers start again at 1.
        Server server;
        Client author(server.port(), server.doc);
        // Both clients have joined before the first edit, so each edit reaches the peer as a
        // message and not as part of its snapshot.
        Client peer(server.port(), server.doc);
        std::vector<double> ms;
        // Counts from 1 so that n equals the sequence number the server gives the edit; the wait
        // below depends on this.
        for (int n = 1; n <= kEdits; ++n) {
            const auto sent = std::chrono::steady_clock::now();
            author.edit(n);
            while (batch_seq(peer.next()) != std::optional<std::uint64_t>(n)) {
            }
            // The time is taken before the author reads its echo, which is therefore not measured.
            // Reading the echo afterwards keeps frames from piling up on the author's socket.
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            (void)author.next();  // its own echo
        }
        report(state, ms);
    }
}
// One iteration already holds kEdits edits. Its own time also covers starting and stopping the
// server, so the counters carry the result.
BENCHMARK(BM_RawCellEdit)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TransportReceive(benchmark::State& state) {
    for (auto _ : state) {
        Server server;
        // Set before the HTTP server starts, because the transport is given only the HTTP address
        // and learns the websocket port from the version route.
        server.state->set_ws_port(server.port());
        collab::testing::HttpServer http(server.state);  // the version route
        auto runtime = std::make_shared<vantorix::WorkspaceRuntime>(4);
        // Nothing is sent on out_tx: the transport only receives here, and the edits come from the
        // raw author below.
        auto [out_tx, out_rx] = platform::channel<vantorix::ClientMsg>();
        auto [ev_tx, ev_rx] = platform::channel<vantorix::LinkEvent>();
        vantorix::TransportJob job;
        job.server = "127.0.0.1:" + std::to_string(http.port());
        job.token = kToken;
        job.peer_id = platform::uuid_text(platform::random_uuid_v4());
        job.outgoing = std::move(out_rx);
        job.events = std::move(ev_tx);
        job.doc_id = server.doc.bytes;
        job.applied_seq = std::make_shared<std::atomic<std::uint64_t>>(0);
        vantorix::spawn_collab_ws_transport(runtime, std::move(job));
        // The first event must be Connected. Waiting for it before the author joins keeps the
        // connection setup out of the first sample.
        auto up = ev_rx.recv_for(std::chrono::seconds(10));
        if (!up || !std::holds_alternative<vantorix::link_event::Connected>(*up.value)) {
            state.SkipWithError("the transport did not connect");
            runtime->shutdown();
            return;
        }
        Client author(server.port(), server.doc);
        std::vector<double> ms;
        bool lost = false;
        for (int n = 1; n <= kEdits && !lost; ++n) {
            const auto sent = std::chrono::steady_clock::now();
            author.edit(n);
            // Messages other than the awaited ApplyCells are passed over. Ten seconds without an
            // event, or an event that is no message, marks the run as lost, so the loop cannot
            // hang.
            for (;;) {
                auto e = ev_rx.recv_for(std::chrono::seconds(10));
                if (!e || !std::holds_alternative<vantorix::link_event::Message>(*e.value)) {
                    lost = true;
                    break;
                }
                const auto* a = std::get_if<collab::server_msg::ApplyCells>(
                    &std::get<vantorix::link_event::Message>(*e.value).msg);
                if (a && a->seq == static_cast<std::uint64_t>(n)) break;
            }
            // After a loss this adds a meaningless time, but the run then ends with an error and
            // never reaches report.
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            (void)author.next();  // its own echo
        }
        // The runtime stops while the server and the channel ends are still alive; they leave
        // scope only afterwards, on the error path as well.
        runtime->shutdown();
        if (lost) {
            state.SkipWithError("the transport lost an edit");
            return;
        }
        report(state, ms);
    }
}
BENCHMARK(BM_TransportReceive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
