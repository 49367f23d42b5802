// BM_LoopbackClients: websocket clients on 127.0.0.1 editing documents of
// one server whose connections all run on one thread, as the headless
// server's do. Each client sends 25 CellEdit batches of 4 operations, each
// after its previous one came back. Reported: batches per second and the
// median and p99 time from a client's send to its receipt of its own
// ApplyCells (budget 100 ms). Afterwards every client must have seen seq 1
// to N of its document in order, each with the exact operations its author
// sent; a run that did not is an error.
// Arguments: clients per document, documents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <unordered_map>
#include <string>
#include <thread>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/client_msg_cbor.h"
#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "collab-server/ws_serve.h"
#include "platform/core/uuid.h"
#include "projectdef/save.h"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using namespace collab;

// Each client fills 25 * 4 = 100 columns of its own row.
constexpr int kBatches = 25;
constexpr int kOpsPerBatch = 4;
const std::string kToken(64, 'b');

// Depends on its arguments alone, so the check after the run can rebuild what an author sent.
// Client 2 in batch 3 writes row 2, columns 12 to 15, with the texts c2b3k0 to c2b3k3. One row per
// client and new columns per batch mean that no cell is written twice in a run.
std::vector<DocOp> batch_ops(int client, int batch) {
    std::vector<DocOp> ops;
    for (int k = 0; k < kOpsPerBatch; ++k)
        ops.push_back(doc_op::CellSet{sheet_id_for_name("Sales"), static_cast<std::uint32_t>(client),
                                      static_cast<std::uint32_t>(batch * kOpsPerBatch + k),
                                      "c" + std::to_string(client) + "b" + std::to_string(batch) + "k" + std::to_string(k)});
    return ops;
}

// The value after a text key of an ApplyCells message: its seq, or the
// 16 bytes of its origin.
std::uint64_t seq_of(const Bytes& m) {
    // The key as CBOR writes it: 0x63 is the head of a text of three bytes. The search lands on
    // that head, so adding 4 reaches the value. The message must be an ApplyCells, which holds
    // this key.
    static const Bytes key = {0x63, 's', 'e', 'q'};
    auto at = std::search(m.begin(), m.end(), key.begin(), key.end()) + 4;
    const std::uint8_t head = *at++;
    // The low five bits of a CBOR head hold a number below 24 directly. From 24 to 27 they say
    // that 1, 2, 4 or 8 bytes follow, highest byte first: 0x19 0x13 0x88 has info 25, so two bytes
    // are read and give 5,000.
    const int info = head & 0x1f;
    if (info < 24) return static_cast<std::uint64_t>(info);
    const int n = 1 << (info - 24);
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | *at++;
    return v;
}
Uuid origin_of(const Bytes& m) {
    // 0x66 heads a text of six bytes and 0x50 a byte string of 16. The whole pattern is eight
    // bytes long, so adding 8 reaches the first byte of the id.
    static const Bytes key = {0x66, 'o', 'r', 'i', 'g', 'i', 'n', 0x50};
    auto at = std::search(m.begin(), m.end(), key.begin(), key.end()) + 8;
    Uuid id;
    std::copy(at, at + 16, id.bytes.begin());
    return id;
}

// One connection, used by one thread at a time: the main thread joins it, its own thread then runs
// it, and the main thread reads the results after joining that thread. No lock is needed.
struct Client {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    Uuid id;
    int index = 0;  // within its document
    std::vector<double> latencies_ms;
    // Kept as raw bytes and checked only after the run, so that checking does not slow the clients
    // down.
    std::vector<Bytes> received;  // every ApplyCells, in arrival order

    // Must be finished before run, which takes every frame it reads for an ApplyCells; the
    // snapshot is therefore read off here.
    void join(std::uint16_t port, const Uuid& doc) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        ws.next_layer().set_option(tcp::no_delay(true));
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + kToken); }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1", "/ws/doc/" + platform::uuid_text(doc.bytes));
        // The upgrade answer names the id this connection has on the server. Batches carry it as
        // their origin, which is how run recognizes its own.
        id = Uuid{*platform::parse_uuid_text(std::string(res["x-client-id"]))};
        ws.binary(true);
        client_msg::Hello h;
        h.doc_id = doc;
        ws.write(asio::buffer(collab::client_msg::serialize_cbor(h)));
        boost::beast::flat_buffer b;
        ws.read(b);  // the snapshot
    }
    Bytes next() {
        boost::beast::flat_buffer b;
        ws.read(b);
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    // Sends each batch only after the previous one has come back, then goes on reading until total
    // frames are held. That total covers all batches of the document, its own included, so a
    // client that finishes early still collects the others' last ones.
    void run(std::size_t total) {
        for (int b = 0; b < kBatches; ++b) {
            const auto sent = std::chrono::steady_clock::now();
            ws.write(asio::buffer(collab::client_msg::serialize_cbor(client_msg::CellEdit{batch_ops(index, b)})));
            // Batches of other clients may arrive before this client's own. They are stored as
            // well, because the order of all frames is checked later.
            for (;;) {
                Bytes m = next();
                // Worked out before the move below, which leaves m without its bytes.
                const bool mine = origin_of(m) == id;
                received.push_back(std::move(m));
                if (mine) break;
            }
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
        while (received.size() < total) received.push_back(next());
    }
};

void BM_LoopbackClients(benchmark::State& state) {
    const int per_doc = static_cast<int>(state.range(0));
    const int docs = static_cast<int>(state.range(1));
    const fs::path home = fs::temp_directory_path() / ("vx-bench-loopback-" + std::to_string(::getpid()));
    fs::remove_all(home);
    IdentityMap ids;
    ids[kToken] = Identity{"b", "bench", Role::Editor};
    // The state and its documents are made once, outside the loop, so sequence numbers carry on
    // from one iteration to the next.
    auto server = std::make_shared<ServerState>(home, ids);
    std::vector<Uuid> doc_ids;
    for (int d = 0; d < docs; ++d) {
        const Uuid id{platform::random_uuid_v4()};
        projectdef::Project p;
        p.name = "Bench";
        p.project_id = id.bytes;
        projectdef::ProjectSheet sales;
        sales.column_names = {"A"};
        sales.rows = {{"x"}};
        sales.col_widths = {90.0f};
        p.sheets = {sales};
        p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
        const fs::path file = home / ("d" + std::to_string(d) + ".vantor");
        fs::create_directories(home);
        if (!projectdef::project_save(p, file, std::nullopt, std::nullopt)) {
            state.SkipWithError("project_save failed");
            return;
        }
        server->catalog()->add(id, file);
        doc_ids.push_back(id);
    }

    for (auto _ : state) {
        // Starting the server and joining the clients are not part of the measured time.
        state.PauseTiming();
        asio::io_context io{1};
        asio::thread_pool pool{4};
        auto stop = std::make_shared<runtime::TaskStop>();
        auto [tx, rx] = runtime::ready_report(io.get_executor());
        // Filled in by the second coroutine once ws_serve has reported its endpoint. The system
        // chooses the port, so no client can connect before that.
        std::optional<tcp::endpoint> bound;
        auto task = [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
            auto serving = runtime::ws_serve(std::move(tx), {asio::ip::address_v4::loopback(), 0}, server, pool,
                                                   std::nullopt, stop);
            (void)co_await std::move(serving);
        };
        auto wait = [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> { bound = co_await rx.wait(); };
        asio::co_spawn(io, task(), asio::detached);
        asio::co_spawn(io, wait(), asio::detached);
        // Started after both coroutines are spawned, as run() would return at once without work.
        // This one thread serves every connection.
        std::thread runtime_thread([&] { io.run(); });
        while (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        std::vector<std::unique_ptr<Client>> clients;
        // Runs parallel to clients: entry i is the document that client i joined.
        std::vector<std::size_t> doc_of;
        for (int d = 0; d < docs; ++d)
            for (int k = 0; k < per_doc; ++k) {
                clients.push_back(std::make_unique<Client>());
                // Counts from 0 again in each document. It picks the row the client writes, so
                // clients of one document never share a row.
                clients.back()->index = k;
                clients.back()->join(bound->port(), doc_ids[static_cast<std::size_t>(d)]);
                doc_of.push_back(static_cast<std::size_t>(d));
            }
        std::vector<std::uint64_t> base(static_cast<std::size_t>(docs));
        // The sequence number each document has reached before this run's batches. If an earlier
        // run had ended at 5,000, the first frame here would have to carry 5,001.
        for (int d = 0; d < docs; ++d) base[static_cast<std::size_t>(d)] = server->session(doc_ids[static_cast<std::size_t>(d)])->current_seq();
        // What each client must receive: with 200 clients on one document, 200 * 25 = 5,000
        // frames.
        const std::size_t total = static_cast<std::size_t>(per_doc) * kBatches;
        state.ResumeTiming();

        // A clock of its own gives the seconds for the batch rate, apart from the benchmark's
        // timer.
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        // The threads hold a reference to their vector element, so clients must not change until
        // all are joined.
        for (auto& c : clients) threads.emplace_back([&c, total] { c->run(total); });
        for (auto& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        // Every client saw its document's batches in order, each exact.
        std::vector<double> all;
        bool exact = true;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const Client& c = *clients[i];
            all.insert(all.end(), c.latencies_ms.begin(), c.latencies_ms.end());
            std::unordered_map<Uuid, int, UuidHash> counts;
            std::unordered_map<Uuid, int, UuidHash> index_of;
            // Only clients of the same document are entered; the map turns a frame's origin back
            // into the index its batches were built from.
            for (std::size_t j = 0; j < clients.size(); ++j)
                if (doc_of[j] == doc_of[i]) index_of[clients[j]->id] = clients[j]->index;
            for (std::size_t n = 0; n < c.received.size(); ++n) {
                const Bytes& m = c.received[n];
                const Uuid origin = origin_of(m);
                // Frame n counts from 0, so with a base of 0 the first frame must carry 1. A gap,
                // a repeat or a swap shifts the numbers and fails the check.
                const std::uint64_t seq = base[doc_of[i]] + n + 1;
                // Rebuilds the expected message and compares it byte for byte. The count of frames
                // seen from this origin is the batch number: its third frame must be batch 2,
                // since the count starts at 0 and is raised after use.
                const Bytes want = cbor_encode(server_msg::ApplyCells{seq, origin, batch_ops(index_of[origin], counts[origin]++)});
                if (seq_of(m) != seq || m != want) exact = false;
            }
            // The loop above checks only the frames that arrived; this catches a wrong number of
            // them.
            if (c.received.size() != total) exact = false;
        }
        stop->stop();
        io.stop();
        // The thread uses locals of this loop body by reference, so it is joined before they go
        // out of scope.
        runtime_thread.join();
        pool.join();
        clients.clear();
        // Tested after the teardown, so the break leaves no running thread behind.
        if (!exact) {
            state.SkipWithError("a client missed, reordered or changed an operation");
            break;
        }
        std::sort(all.begin(), all.end());
        state.counters["batches_per_s"] = static_cast<double>(all.size()) / seconds;
        // Works on the sorted times of all clients together: 200 clients give 5,000 values, so the
        // median is at index 2,500 and the p99 at index 4,950.
        state.counters["median_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["budget_ms"] = 100;
        state.ResumeTiming();
    }
    fs::remove_all(home);
}
// The first case has 200 clients in one document, so each batch goes out to all of them. The
// second has 16 documents with 12 clients each: 192 connections, each receiving 300 frames.
BENCHMARK(BM_LoopbackClients)->Args({200, 1})->Args({12, 16})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

