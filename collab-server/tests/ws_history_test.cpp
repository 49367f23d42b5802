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
#include "collab-server/tests/ws_plane.h"
#include "collab-server/ws_serve.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using namespace collab::testing;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kHistoryEditor = "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0";
constexpr const char* kHistoryViewer = "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1";

IdentityMap history_identities() {
    IdentityMap ids;
    ids[kHistoryEditor] = Identity{"u-a", "admin", Role::Editor};
    ids[kHistoryViewer] = Identity{"u-v", "vic", Role::Viewer};
    return ids;
}

// The websocket plane of one server with one document, on its own thread.
struct HistoryPlane : WsPlane {
    HistoryPlane() : WsPlane(history_identities()) {}
};

// A client that has joined with Hello and read its Snapshot.
struct HistoryClient : WsClient {
    HistoryClient(const HistoryPlane& p, const std::string& token) : WsClient(p.port(), token, p.doc) {
        client_msg::Hello hello;
        hello.protocol = 1;
        hello.doc_id = p.doc;
        send(hello);
        (void)next();  // the Snapshot
    }
};

Bytes history_cbor(const ServerMsg& m) { return cbor_encode(m); }

std::vector<DocOp> set_a(std::uint32_t row, std::string text) { return set_cell(row, 0, std::move(text)); }

TEST(WsHistory, ViewersReadEditorsCheckpointAndEveryoneHearsOfANewVersion) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), viewer(p, kHistoryViewer);
    const Bytes forbidden = history_cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"});
    viewer.send(client_msg::Checkpoint{"mine"});
    EXPECT_EQ(viewer.next(), forbidden);
    viewer.send(client_msg::RestoreVersion{1});
    EXPECT_EQ(viewer.next(), forbidden);
    viewer.send(client_msg::ListVersions{});
    EXPECT_EQ(viewer.next(), history_cbor(server_msg::VersionList{}));

    editor.send(client_msg::Checkpoint{"mine"});
    for (HistoryClient* c : {&editor, &viewer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    auto versions = list_versions(p.home.path, p.doc);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), 1u);
    EXPECT_EQ((*versions)[0].message, "Initial version");
    EXPECT_EQ((*versions)[0].author, "admin");
    viewer.send(client_msg::ListVersions{});
    EXPECT_EQ(viewer.next(), history_cbor(server_msg::VersionList{*versions}));
    viewer.send(client_msg::GetVersionDiff{1});
    EXPECT_EQ(viewer.next(), history_cbor(server_msg::VersionDiff{1, VersionDiffDto{}}));

    // Nothing changed: nothing to anyone.
    const std::string index = bytes_of(p.store() / "history.jsonl");
    editor.send(client_msg::Checkpoint{"again"});
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(bytes_of(p.store() / "history.jsonl"), index);

    viewer.send(client_msg::GetVersionDiff{999});
    EXPECT_EQ(viewer.next(), history_cbor(server_msg::Error{ErrorCode::NotFound, "version diff failed"}));
}

TEST(WsHistory, RestoresReloadTheDocumentOnlyWhileItIsLive) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), viewer(p, kHistoryViewer);
    editor.send(client_msg::Checkpoint{});  // v1: "East"
    for (HistoryClient* c : {&editor, &viewer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "West")});
    for (HistoryClient* c : {&editor, &viewer}) (void)c->next();  // its ApplyCells
    editor.send(client_msg::Checkpoint{});  // v2: "West"
    for (HistoryClient* c : {&editor, &viewer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "North")});
    for (HistoryClient* c : {&editor, &viewer}) (void)c->next();
    p.server->save_dirty_sessions();

    const std::string before = bytes_of(p.file);
    editor.send(client_msg::RestoreVersion{999});
    EXPECT_EQ(editor.next(), history_cbor(server_msg::Error{ErrorCode::NotFound, "restore failed"}));
    EXPECT_EQ(bytes_of(p.file), before);

    LogLines log(platform::log::Level::Info);
    editor.send(client_msg::RestoreVersion{1});
    for (HistoryClient* c : {&editor, &viewer}) EXPECT_EQ(c->next(), history_cbor(server_msg::Resync{ResyncReason::ServerReloaded}));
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
    EXPECT_EQ(editor.next(), history_cbor(server_msg::Error{ErrorCode::NotFound, "checkpoint failed"}));

    HistoryClient third(p, kHistoryViewer);
    auto live = p.server->session(p.doc);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(*live->state_copy().sheets[0].cells->get(CellKey{0, 0}), "West");
}

// A peer that typed before its window heard of a restore: the edit reaches
// the session the restore replaced. Before, it was applied there, echoed to
// the old session's peers as landed, and lost with that session. It is now
// refused, its sender told to reload, and nobody else hears of it.
TEST(WsHistory, AnEditReachingARestoredSessionIsRefusedAndItsSenderReloads) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), other(p, kHistoryEditor), viewer(p, kHistoryViewer);
    const std::vector<HistoryClient*> all = {&editor, &other, &viewer};
    editor.send(client_msg::Checkpoint{});  // v1: "East"
    for (HistoryClient* c : all) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "West")});
    for (HistoryClient* c : all) (void)c->next();  // its ApplyCells
    editor.send(client_msg::RestoreVersion{1});
    for (HistoryClient* c : all) EXPECT_EQ(c->next(), history_cbor(server_msg::Resync{ResyncReason::ServerReloaded}));

    other.send(client_msg::CellEdit{set_a(1, "Late")});
    EXPECT_EQ(other.next(), history_cbor(server_msg::Resync{ResyncReason::ServerReloaded}));
    other.expect_nothing_more();
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(cell_of(p.file, 0, 0), "East");
    EXPECT_EQ(cell_of(p.file, 1, 0), "<none>");

    HistoryClient again(p, kHistoryEditor);
    auto live = p.server->session(p.doc);
    ASSERT_NE(live, nullptr);
    const DocState restored = live->state_copy();
    ASSERT_NE(restored.sheets[0].cells->get(CellKey{0, 0}), nullptr);
    EXPECT_EQ(*restored.sheets[0].cells->get(CellKey{0, 0}), "East");
    EXPECT_EQ(restored.sheets[0].cells->get(CellKey{1, 0}), nullptr);
    // Edits on the new session land, and are saved.
    again.send(client_msg::CellEdit{set_a(1, "After")});
    (void)again.next();
    EXPECT_EQ(p.server->save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(p.file, 1, 0), "After");
}

// The window keeps the document as it stands as a version (Checkpoint)
// before it asks for a restore. When the state cannot be kept (here the
// file under the live session no longer reads), the restore is refused:
// before, it wrote the old version over the file, dropped the live
// session, and the typed "West" was in no file and no version.
TEST(WsHistory, ARestoreRightAfterACheckpointThatCouldNotKeepTheDocumentIsRefused) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), viewer(p, kHistoryViewer);
    editor.send(client_msg::Checkpoint{});  // v1: "East"
    for (HistoryClient* c : {&editor, &viewer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "West")});
    for (HistoryClient* c : {&editor, &viewer}) (void)c->next();  // its ApplyCells
    const std::shared_ptr<DocSession> live = p.server->session(p.doc);
    ASSERT_NE(live, nullptr);
    {
        std::ofstream damaged(p.file, std::ios::binary | std::ios::trunc);
        damaged << "not a project";
    }

    editor.send(client_msg::Checkpoint{});
    editor.send(client_msg::RestoreVersion{1});
    EXPECT_EQ(editor.next(), history_cbor(server_msg::Error{ErrorCode::Internal, "checkpoint failed"}));
    EXPECT_EQ(editor.next(), history_cbor(server_msg::Error{ErrorCode::Internal, "restore failed"}));
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(bytes_of(p.file), "not a project");
    EXPECT_EQ(p.server->session(p.doc), live);
    ASSERT_NE(live->state_copy().sheets[0].cells->get(CellKey{0, 0}), nullptr);
    EXPECT_EQ(*live->state_copy().sheets[0].cells->get(CellKey{0, 0}), "West");

    // Asked again without a checkpoint: refused all the same.
    editor.send(client_msg::RestoreVersion{1});
    EXPECT_EQ(editor.next(), history_cbor(server_msg::Error{ErrorCode::Internal, "restore failed"}));
    viewer.expect_nothing_more();
    EXPECT_EQ(p.server->session(p.doc), live);
}

// A peer's edit that lands after the requester's checkpoint, before its
// restore: before, the restore dropped it with the session, and no version
// held it. It is now kept as a version by the requester before the file
// goes back.
TEST(WsHistory, APeersEditBetweenTheCheckpointAndTheRestoreIsKeptAsAVersion) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), peer(p, kHistoryEditor);
    editor.send(client_msg::Checkpoint{});  // v1: "East"
    for (HistoryClient* c : {&editor, &peer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    editor.send(client_msg::CellEdit{set_a(0, "West")});
    for (HistoryClient* c : {&editor, &peer}) (void)c->next();
    editor.send(client_msg::Checkpoint{});  // v2: "West", as the window does before it restores
    for (HistoryClient* c : {&editor, &peer}) EXPECT_EQ(c->next(), history_cbor(server_msg::HistoryChanged{}));
    peer.send(client_msg::CellEdit{set_a(1, "Late")});
    for (HistoryClient* c : {&editor, &peer}) (void)c->next();  // landed: its ApplyCells

    editor.send(client_msg::RestoreVersion{1});
    for (HistoryClient* c : {&editor, &peer}) EXPECT_EQ(c->next(), history_cbor(server_msg::Resync{ResyncReason::ServerReloaded}));
    EXPECT_EQ(cell_of(p.file, 0, 0), "East");
    EXPECT_EQ(cell_of(p.file, 1, 0), "<none>");

    auto versions = list_versions(p.home.path, p.doc);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), 3u);
    EXPECT_EQ((*versions)[0].id, 3u);
    EXPECT_EQ((*versions)[0].parent, std::optional<std::uint64_t>(2));
    EXPECT_EQ((*versions)[0].author, "admin");
    EXPECT_EQ((*versions)[0].message, "1 cell");
    auto kept = projectdef::load_version(p.store(), 3, std::nullopt);
    ASSERT_TRUE(kept) << kept.message();
    ASSERT_GE(kept->sheets[0].rows.size(), 2u);
    EXPECT_EQ(kept->sheets[0].rows[0][0], "West");
    EXPECT_EQ(kept->sheets[0].rows[1][0], "Late");
}

TEST(WsHistory, FramesBehindACheckpointWaitForItsAnswer) {
    HistoryPlane p;
    HistoryClient editor(p, kHistoryEditor), viewer(p, kHistoryViewer);
    editor.send(client_msg::Checkpoint{});
    for (std::uint32_t r = 1; r <= 5; ++r) editor.send(client_msg::CellEdit{set_a(r, "burst " + std::to_string(r))});
    EXPECT_EQ(editor.next(), history_cbor(server_msg::HistoryChanged{}));
    for (std::uint32_t r = 1; r <= 5; ++r)
        EXPECT_EQ(editor.next(), history_cbor(server_msg::ApplyCells{r, editor.id(), set_a(r, "burst " + std::to_string(r))}));
    // The version holds none of the burst.
    auto v1 = projectdef::load_version(p.store(), 1, std::nullopt);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->sheets[0].rows.size(), 1u);
}

}  // namespace
}  // namespace collab
