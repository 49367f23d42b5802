// The version-history requests over the websocket plane on 127.0.0.1, port
// 0: an editor and a viewer of one document, and a third client joining
// after a restore. Every answer is compared with the exact CBOR of the
// message it stands for; a missing answer fails on the client's read time
// limit instead of waiting for ever.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <sstream>
#include <thread>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/history.h"
#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/ws_serve.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using namespace collab::testing;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kEditor = "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0";
constexpr const char* kViewer = "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1";

std::string bytes_of(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The websocket plane of one server with one document, on its own thread.
struct Plane {
    Home home;
    std::shared_ptr<ServerState> server;
    asio::io_context io{1};
    asio::thread_pool pool{2};
    std::shared_ptr<runtime::TaskStop> stop = std::make_shared<runtime::TaskStop>();
    std::optional<tcp::endpoint> bound;
    std::atomic<bool> ready{false};
    std::thread thread;
    Uuid doc{platform::random_uuid_v4()};
    fs::path file = home.path / "a.vantor";

    Plane() {
        IdentityMap ids;
        ids[kEditor] = Identity{"u-a", "admin", Role::Editor};
        ids[kViewer] = Identity{"u-v", "vic", Role::Viewer};
        server = std::make_shared<ServerState>(home.path, std::move(ids));
        write_project(file, doc.bytes);
        server->catalog()->add(doc, file);
        auto [tx, rx] = runtime::ready_report(io.get_executor());
        auto task = [this, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
            (void)co_await runtime::ws_serve(std::move(tx), {asio::ip::address_v4::loopback(), 0}, server, pool,
                                             std::nullopt, stop);
        };
        auto wait = [this, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
            bound = co_await rx.wait();
            ready = true;
        };
        asio::co_spawn(io, std::move(task), asio::detached);
        asio::co_spawn(io, std::move(wait), asio::detached);
        thread = std::thread([this] { io.run(); });
        for (int i = 0; i < 500 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Plane() {
        asio::post(io, [s = stop] { s->stop(); });
        io.stop();
        if (thread.joinable()) thread.join();
        pool.join();
    }
    std::uint16_t port() const { return bound ? bound->port() : 0; }
    fs::path store() const { return history_root_of(home.path) / platform::uuid_text(doc.bytes); }
};

struct Client {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    Uuid id;

    Client(const Plane& p, const std::string& token) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), p.port()});
        const timeval limit{10, 0};
        ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ws.set_option(websocket::stream_base::decorator(
            [token](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + token); }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1", "/ws/doc/" + platform::uuid_text(p.doc.bytes));
        if (auto parsed = platform::parse_uuid_text(std::string(res["x-client-id"]))) id = Uuid{*parsed};
        ws.binary(true);
        ws.read_message_max(0);
        client_msg::Hello hello;
        hello.protocol = 1;
        hello.doc_id = p.doc;
        send(hello);
        (void)next();  // the Snapshot
    }
    void send(const ClientMsg& m) { ws.write(asio::buffer(client_msg::serialize_cbor(m))); }
    Bytes next() {
        boost::beast::flat_buffer b;
        boost::system::error_code ec;
        ws.read(b, ec);
        EXPECT_FALSE(ec) << "no message: " << ec.message();
        if (ec) return {};
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    // Nothing is queued before a Ping: its Pong is the next message.
    void expect_nothing_more() {
        send(client_msg::Ping{});
        EXPECT_EQ(next(), cbor_encode(server_msg::Pong{}));
    }
};

Bytes cbor(const ServerMsg& m) { return cbor_encode(m); }

std::vector<DocOp> set_a(std::uint32_t row, std::string text) { return set_cell(row, 0, std::move(text)); }

TEST(WsHistory, ViewersReadEditorsCheckpointAndEveryoneHearsOfANewVersion) {
    Plane p;
    Client editor(p, kEditor), viewer(p, kViewer);
    const Bytes forbidden = cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"});
    viewer.send(client_msg::Checkpoint{"mine"});
    EXPECT_EQ(viewer.next(), forbidden);
    viewer.send(client_msg::RestoreVersion{1});
    EXPECT_EQ(viewer.next(), forbidden);
    viewer.send(client_msg::ListVersions{});
    EXPECT_EQ(viewer.next(), cbor(server_msg::VersionList{}));

    editor.send(client_msg::Checkpoint{"mine"});
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::HistoryChanged{}));
    auto versions = list_versions(p.home.path, p.doc);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), 1u);
    EXPECT_EQ((*versions)[0].message, "Initial version");
    EXPECT_EQ((*versions)[0].author, "admin");
    viewer.send(client_msg::ListVersions{});
    EXPECT_EQ(viewer.next(), cbor(server_msg::VersionList{*versions}));
    viewer.send(client_msg::GetVersionDiff{1});
    EXPECT_EQ(viewer.next(), cbor(server_msg::VersionDiff{1, VersionDiffDto{}}));

    // Nothing changed: nothing to anyone.
    const std::string index = bytes_of(p.store() / "history.jsonl");
    editor.send(client_msg::Checkpoint{"again"});
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(bytes_of(p.store() / "history.jsonl"), index);

    viewer.send(client_msg::GetVersionDiff{999});
    EXPECT_EQ(viewer.next(), cbor(server_msg::Error{ErrorCode::NotFound, "version diff failed"}));
}

TEST(WsHistory, RestoresReloadTheDocumentOnlyWhileItIsLive) {
    Plane p;
    Client editor(p, kEditor), viewer(p, kViewer);
    editor.send(client_msg::Checkpoint{});  // v1: "East"
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "West")});
    for (Client* c : {&editor, &viewer}) (void)c->next();  // its ApplyCells
    editor.send(client_msg::Checkpoint{});  // v2: "West"
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "North")});
    for (Client* c : {&editor, &viewer}) (void)c->next();
    p.server->save_dirty_sessions();

    const std::string before = bytes_of(p.file);
    editor.send(client_msg::RestoreVersion{999});
    EXPECT_EQ(editor.next(), cbor(server_msg::Error{ErrorCode::NotFound, "restore failed"}));
    EXPECT_EQ(bytes_of(p.file), before);

    LogLines log(platform::log::Level::Info);
    editor.send(client_msg::RestoreVersion{1});
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::Resync{ResyncReason::ServerReloaded}));
    editor.expect_nothing_more();
    EXPECT_EQ(log.count("doc " + platform::uuid_text(p.doc.bytes) + ": 'admin' restored version v1"), 1u);
    EXPECT_EQ(cell_of(p.file, 0, 0), "East");

    // The same connection, its session gone and nobody rejoined: the file
    // is rewritten and nobody is told.
    editor.send(client_msg::RestoreVersion{2});
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(cell_of(p.file, 0, 0), "West");
    // Nor is a checkpoint taken from it.
    editor.send(client_msg::Checkpoint{});
    EXPECT_EQ(editor.next(), cbor(server_msg::Error{ErrorCode::NotFound, "checkpoint failed"}));

    Client third(p, kViewer);
    auto live = p.server->session(p.doc);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(*live->state_copy().sheets[0].cells->get(CellKey{0, 0}), "West");
}

TEST(WsHistory, FramesBehindACheckpointWaitForItsAnswer) {
    Plane p;
    Client editor(p, kEditor), viewer(p, kViewer);
    editor.send(client_msg::Checkpoint{});
    for (std::uint32_t r = 1; r <= 5; ++r) editor.send(client_msg::CellEdit{set_a(r, "burst " + std::to_string(r))});
    EXPECT_EQ(editor.next(), cbor(server_msg::HistoryChanged{}));
    for (std::uint32_t r = 1; r <= 5; ++r)
        EXPECT_EQ(editor.next(), cbor(server_msg::ApplyCells{r, editor.id, set_a(r, "burst " + std::to_string(r))}));
    // The version holds none of the burst.
    auto v1 = projectdef::load_version(p.store(), 1, std::nullopt);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->sheets[0].rows.size(), 1u);
}

}  // namespace
}  // namespace collab
