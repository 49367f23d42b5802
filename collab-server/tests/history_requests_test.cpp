// The version-history requests of a connection answered on real project
// files: what the requester gets, what every connection of the document
// gets, and what a viewer, an unknown version or a failed job gets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "collab-server/apply.h"
#include "collab-server/history.h"
#include "collab-server/history_requests.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;

// Each test gets its own home folder, a server on it and one open document. `home` is declared
// before `server` because the server is built from its path, and so it also outlives the server.
struct Requests : ::testing::Test {
    Home home;
    ServerState server{home.path, {}};
    Uuid id{platform::random_uuid_v4()};
    fs::path file = home.path / "a.vantor";
    // Keeps the session alive after the server has dropped it, so tests can compare it with what
    // the server hands out later.
    std::shared_ptr<DocSession> live;
    HistoryRequester editor, viewer;

    void SetUp() override {
        write_project(file, id.bytes, "East");
        server.catalog()->add(id, file);
        auto opened = server.get_or_open_session(id);
        ASSERT_TRUE(opened);
        live = *opened;
        // Both requesters name the same document and differ in the last flag, which says whether
        // they may edit.
        editor = {id, "admin", true};
        viewer = {id, "guest", false};
    }
    // Changes the open session, not the file; the file follows when dirty sessions are saved. A
    // failed assertion here leaves only this helper, and the calling test goes on.
    void edit(std::uint32_t row, std::string text) {
        ASSERT_TRUE(apply_doc_ops(*live, Uuid{platform::random_uuid_v4()}, set_cell(row, 0, std::move(text))).ok());
    }
    HistoryAnswer ask(const HistoryRequester& who, ClientMsg msg) {
        return answer_history_request(server, who, msg);
    }
    static ServerMsg error(ErrorCode code, std::string message) { return server_msg::Error{code, std::move(message)}; }
    // A list that cannot be read counts as 0, so a test expecting one version also fails when the
    // history is broken.
    std::size_t versions() {
        auto v = list_versions(home.path, id);
        return v ? v->size() : 0;
    }
};

TEST_F(Requests, AViewerListsAndDiffsButNeitherCheckpointsNorRestores) {
    // Commits version 1, so the count of 1 further down means that neither refused request added a
    // version.
    ASSERT_TRUE(ask(editor, client_msg::Checkpoint{}).to_document);
    const std::string before = bytes_of(file);
    for (const ClientMsg& change : {ClientMsg{client_msg::Checkpoint{"mine"}}, ClientMsg{client_msg::RestoreVersion{1}}}) {
        auto refused = refuse_history_request(change, false);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->to_requester, (std::vector<ServerMsg>{error(ErrorCode::Forbidden, "viewer cannot edit")}));
        // Gives the checkpoint something to commit. Without a change it would add no version even
        // if it were let through, and the count would prove nothing.
        edit(0, "changed");
        const HistoryAnswer answer = ask(viewer, change);
        EXPECT_EQ(answer.to_requester, refused->to_requester);
        EXPECT_FALSE(answer.to_document);
    }
    EXPECT_EQ(versions(), 1u);
    EXPECT_EQ(bytes_of(file), before);
    EXPECT_FALSE(refuse_history_request(client_msg::Checkpoint{}, true));
    EXPECT_FALSE(refuse_history_request(client_msg::ListVersions{}, false));

    const HistoryAnswer list = ask(viewer, client_msg::ListVersions{});
    ASSERT_EQ(list.to_requester.size(), 1u);
    const auto& versions = std::get<server_msg::VersionList>(list.to_requester[0]).versions;
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].message, "Initial version");
    EXPECT_EQ(versions[0].author, "admin");
    // Version 1 has nothing before it to differ from, so its diff is empty but still an answer,
    // not an error.
    const HistoryAnswer diff = ask(viewer, client_msg::GetVersionDiff{1});
    EXPECT_EQ(diff.to_requester, (std::vector<ServerMsg>{server_msg::VersionDiff{1, VersionDiffDto{}}}));
}

TEST_F(Requests, ACheckpointTellsTheDocumentOnlyWhenItCommits) {
    // The first version is named "Initial version" whatever message the request carries, so "mine"
    // does not appear in the list.
    const HistoryAnswer first = ask(editor, client_msg::Checkpoint{"mine"});
    EXPECT_TRUE(first.to_requester.empty());
    EXPECT_EQ(first.to_document, ServerMsg{server_msg::HistoryChanged{}});
    EXPECT_EQ((*list_versions(home.path, id))[0].message, "Initial version");

    // Nothing changed since the last version, so there is no commit and no error either: neither
    // the requester nor the document is told.
    const HistoryAnswer unchanged = ask(editor, client_msg::Checkpoint{"again"});
    EXPECT_TRUE(unchanged.to_requester.empty());
    EXPECT_FALSE(unchanged.to_document);

    edit(2, "x");
    const HistoryAnswer changed = ask(editor, client_msg::Checkpoint{});
    EXPECT_EQ(changed.to_document, ServerMsg{server_msg::HistoryChanged{}});
    // The newest version stands first. With no message in the request, its text is made from the
    // change, here the single edited cell.
    EXPECT_EQ((*list_versions(home.path, id))[0].message, "1 cell");
}

TEST_F(Requests, FailedRequestsAreAnsweredWithTheirCode) {
    EXPECT_EQ(ask(viewer, client_msg::GetVersionDiff{999}).to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::NotFound, "version diff failed")}));
    ASSERT_TRUE(ask(editor, client_msg::Checkpoint{}).to_document);
    {
        // A line that does not parse turns the diff of version 1 into an internal error, while an
        // unknown version gave NotFound above. The inner block closes the stream, so the line is
        // in the file before the next request reads it.
        std::ofstream out(history_root_of(home.path) / platform::uuid_text(id.bytes) / "history.jsonl", std::ios::app);
        out << "not json\n";
    }
    EXPECT_EQ(ask(viewer, client_msg::ListVersions{}).to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::Internal, "version list failed")}));
    EXPECT_EQ(ask(viewer, client_msg::GetVersionDiff{1}).to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::Internal, "version diff failed")}));
    // A checkpoint needs an open session, so once this one is removed the same request that worked
    // above gets NotFound.
    server.remove_session(id);
    const HistoryAnswer detached = ask(editor, client_msg::Checkpoint{});
    EXPECT_EQ(detached.to_requester, (std::vector<ServerMsg>{error(ErrorCode::NotFound, "checkpoint failed")}));
    EXPECT_FALSE(detached.to_document);
}

TEST_F(Requests, ARestoreOfAnUnknownVersionLeavesTheFile) {
    ASSERT_TRUE(ask(editor, client_msg::Checkpoint{}).to_document);
    const std::string before = bytes_of(file);
    const HistoryAnswer answer = ask(editor, client_msg::RestoreVersion{999});
    EXPECT_EQ(answer.to_requester, (std::vector<ServerMsg>{error(ErrorCode::NotFound, "restore failed")}));
    EXPECT_FALSE(answer.to_document);
    EXPECT_EQ(bytes_of(file), before);
    // A failed restore must leave the session attached, so the people editing carry on with the
    // same one.
    EXPECT_EQ(server.session(id), live);
}

TEST_F(Requests, ARestoreReloadsEveryConnectionAndTheNextJoinSeesIt) {
    ASSERT_TRUE(ask(editor, client_msg::Checkpoint{}).to_document);  // v1: "East"
    edit(0, "West");
    ASSERT_TRUE(ask(editor, client_msg::Checkpoint{}).to_document);  // v2: "West"
    edit(0, "North");
    // Puts "North" into the file, a state in neither version, so the "East" found later can only
    // come from the restore.
    server.save_dirty_sessions();
    ASSERT_EQ(cell_of(file, 0, 0), "North");

    // Both subscribe before the restore, so each can receive the one Resync it sends. The answer
    // itself stays empty because the session tells its subscribers directly.
    auto one = live->subscribe();
    auto two = live->subscribe();
    LogLines log(platform::log::Level::Info);
    const HistoryAnswer answer = ask(editor, client_msg::RestoreVersion{1});
    EXPECT_TRUE(answer.to_requester.empty());
    EXPECT_FALSE(answer.to_document);
    for (auto* rx : {&one, &two}) {
        auto got = rx->try_recv();
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got.value, ServerMsg{server_msg::Resync{ResyncReason::ServerReloaded}});
        EXPECT_FALSE(rx->try_recv().ok());
    }
    EXPECT_EQ(log.count("doc " + platform::uuid_text(id.bytes) + ": 'admin' restored version v1"), 1u);
    EXPECT_EQ(cell_of(file, 0, 0), "East");
    // The restore has detached the session, and the next join has to open a new one from the
    // rewritten file instead of continuing with the old state.
    EXPECT_EQ(server.session(id), nullptr);

    // From the detached session, nobody rejoined: the file is rewritten and
    // nobody is told.
    const HistoryAnswer again = ask(editor, client_msg::RestoreVersion{2});
    EXPECT_TRUE(again.to_requester.empty());
    EXPECT_EQ(cell_of(file, 0, 0), "West");
    EXPECT_FALSE(one.try_recv().ok());

    auto rejoined = server.get_or_open_session(id);
    ASSERT_TRUE(rejoined);
    // `live` still holds the old session, so this compares two living objects and not a reused
    // address.
    EXPECT_NE(*rejoined, live);
    EXPECT_EQ(*(*rejoined)->state_copy().sheets[0].cells->get(CellKey{0, 0}), "West");
}

TEST_F(Requests, AFailedJobIsAnInternalErrorAndEndsARestore) {
    EXPECT_EQ(history_job_failed(client_msg::Checkpoint{}, "cancelled").to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::Internal, "checkpoint failed")}));
    EXPECT_EQ(history_job_failed(client_msg::ListVersions{}, "cancelled").to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::Internal, "version list failed")}));
    EXPECT_EQ(history_job_failed(client_msg::GetVersionDiff{3}, "cancelled").to_requester,
              (std::vector<ServerMsg>{error(ErrorCode::Internal, "version diff failed")}));
    // A failed restore job gets no error message. The answer carries an end for the session
    // instead, with the cause in its text, while the other three requests get an Internal error
    // and the connection goes on.
    const HistoryAnswer restore = history_job_failed(client_msg::RestoreVersion{3}, "cancelled");
    EXPECT_TRUE(restore.to_requester.empty());
    ASSERT_TRUE(restore.end_session);
    EXPECT_NE(restore.end_session->find("cancelled"), std::string::npos);
    EXPECT_TRUE(is_history_request(client_msg::RestoreVersion{}));
    EXPECT_FALSE(is_history_request(client_msg::Ping{}));
}

}  // namespace
}  // namespace collab
