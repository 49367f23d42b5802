// Live sessions written back to their project files, and stored versions
// restored over them, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "collab-server/apply.h"
#include "collab-server/session.h"
#include "collab-server/tests/served_folder.h"
#include "projectdef/history/version_store.h"

namespace collab {
namespace {

using namespace collab::testing;

struct Saving : ServedFolder {
    // A version of the document holding `cell` at A1, committed to the
    // server's history.
    std::uint64_t commit(const Uuid& id, const std::string& cell) {
        const fs::path scratch = home.path / "scratch" / "v.vantor";
        write_project(scratch, id.bytes, cell);
        auto store = projectdef::version_store_dir(server.history_root(), id.bytes);
        EXPECT_TRUE(store);
        auto v = projectdef::commit_version(*store, read_project(scratch), "checkpoint", std::nullopt, std::nullopt);
        EXPECT_TRUE(v) << (v ? "" : v.message());
        fs::remove_all(scratch.parent_path());
        return v ? *v : 0;
    }
};

TEST_F(Saving, ChangedSessionsAreWrittenAndReopenWithEveryChange) {
    const Uuid a = add("a.vantor");
    const Uuid b = add("sub/b.vantor", "West");
    const Uuid untouched = add("c.vantor");
    const std::string untouched_bytes = bytes_of(home.path / "c.vantor");
    auto sa = open(a);
    auto sb = open(b);
    open(untouched);
    EXPECT_EQ(server.save_dirty_sessions(), 0u);  // nothing edited yet

    edit(*sa, 0, 0, "North");
    edit(*sa, 5, 2, "=1+2");
    edit(*sb, 3, 1, "42");
    EXPECT_EQ(server.save_dirty_sessions(), 2u);
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "North");
    EXPECT_EQ(cell_of(home.path / "a.vantor", 5, 2), "=1+2");
    EXPECT_EQ(cell_of(home.path / "sub/b.vantor", 0, 0), "West");
    EXPECT_EQ(cell_of(home.path / "sub/b.vantor", 3, 1), "42");
    EXPECT_EQ(bytes_of(home.path / "c.vantor"), untouched_bytes);
    EXPECT_EQ(server.saved_mark(a).seq, 2u);

    // Nothing new: nothing written. One more batch: that document again.
    const std::string a_bytes = bytes_of(home.path / "a.vantor");
    EXPECT_EQ(server.save_dirty_sessions(), 0u);
    EXPECT_EQ(bytes_of(home.path / "a.vantor"), a_bytes);
    edit(*sb, 4, 0, "again");
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(home.path / "sub/b.vantor", 4, 0), "again");
}

// The first save starts from the project the session was opened from,
// unless the file changed on disk since: then what the file holds now
// (here the project's name, which no session carries) is kept and only the
// session's cells replace the stored ones.
TEST_F(Saving, TheFirstSaveKeepsWhatTheFileHoldsWhenItChangedSinceTheOpen) {
    struct Case {
        const char* what;
        bool rename_on_disk;
        bool clean_pass_first;
        const char* name_after;
    };
    const Case cases[] = {
        {"untouched file", false, false, "Shop"},
        {"file replaced after the open", true, false, "Shop renamed"},
        {"clean pass, then replaced", true, true, "Shop renamed"},
        {"clean pass, untouched", false, true, "Shop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rel = std::string(c.what) + ".vantor";
        const Uuid id = add(rel);
        auto s = open(id);
        if (c.clean_pass_first) {
            EXPECT_EQ(server.save_dirty_sessions(), 0u);
        }
        if (c.rename_on_disk) {
            projectdef::Project p = read_project(home.path / rel);
            p.name = "Shop renamed";
            p.sheets[0].rows[0][0] = "from disk";
            ASSERT_TRUE(projectdef::project_save(p, home.path / rel, std::nullopt, std::nullopt));
        }
        edit(*s, 1, 0, "North");
        EXPECT_EQ(server.save_dirty_sessions(), 1u);
        const projectdef::Project saved = read_project(home.path / rel);
        EXPECT_EQ(saved.name, c.name_after);
        EXPECT_EQ(cell_of(home.path / rel, 1, 0), "North");
        // The session's own A1 wins over the file's, as for every save.
        EXPECT_EQ(cell_of(home.path / rel, 0, 0), "East");
        // A later save reads the file it wrote.
        edit(*s, 2, 0, "South");
        EXPECT_EQ(server.save_dirty_sessions(), 1u);
        EXPECT_EQ(read_project(home.path / rel).name, c.name_after);
        EXPECT_EQ(cell_of(home.path / rel, 2, 0), "South");
    }
}

// A sheet or Paper renamed, saved by the autosave, then renamed again in
// the same session is the same sheet or Paper in the file: what only the
// file holds (its column names, a Paper's source and layout) stays with it.
TEST_F(Saving, ASheetOrPaperRenamedAgainAfterASaveKeepsWhatOnlyTheFileHeld) {
    const Uuid id = add("a.vantor");
    {
        auto p = read_project(home.path / "a.vantor");
        p.papers = {projectdef::PaperRecord{"Report", "= Quarterly report", 0.3f, true, "docs"}};
        ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
    }
    auto s = open(id);
    const Uuid sheet = sheet_id_for_name("Sales");
    const Uuid paper = paper_id_for_name("Report");
    const std::vector<std::pair<std::string, std::string>> names = {{"Q1", "Summary"}, {"Q2", "Annual"}, {"Sales", "Report"}};
    for (const auto& [sheet_name, paper_name] : names) {
        ASSERT_TRUE(apply_doc_ops(*s, origin, {doc_op::SheetRename{sheet, sheet_name}, doc_op::PaperRename{paper, paper_name}})
                        .ok());
        ASSERT_EQ(server.save_dirty_sessions(), 1u) << sheet_name;
        const projectdef::Project saved = read_project(home.path / "a.vantor");
        ASSERT_EQ(saved.sheets.size(), 1u) << sheet_name;
        ASSERT_EQ(saved.tabs.size(), 1u) << sheet_name;
        EXPECT_EQ(saved.tabs[0].name, sheet_name);
        EXPECT_EQ(saved.sheets[0].column_names, (std::vector<std::string>{"Region"})) << sheet_name;
        EXPECT_EQ(saved.sheets[0].col_widths, (std::vector<float>{90.0f})) << sheet_name;
        const DocState reopened = DocState::from_project(saved);
        const std::string* a1 = reopened.sheets[0].cells->get(CellKey{0, 0});
        EXPECT_EQ(a1 ? *a1 : "<none>", "East") << sheet_name;
        ASSERT_EQ(saved.papers.size(), 1u) << paper_name;
        EXPECT_EQ(saved.papers[0].source, "= Quarterly report") << paper_name;
        EXPECT_EQ(saved.papers[0], (projectdef::PaperRecord{paper_name, "= Quarterly report", 0.3f, true, "docs"}));
    }
}

// A project holds each sheet name once: a peer's sheet inserted or renamed
// under a name another sheet holds is refused, so the save never writes two
// sheets into one stored sheet and loses the first.
TEST_F(Saving, ASheetUnderATakenNameIsRefusedAndTheStoredSheetSurvivesTheSave) {
    const Uuid id = add("a.vantor", "East");
    auto s = open(id);
    const Uuid other{platform::random_uuid_v4()};
    const struct {
        const char* what;
        std::vector<DocOp> batch;
    } cases[] = {
        {"an insert", {doc_op::SheetInsert{other, "Sales", std::nullopt, SheetKind::Grid}, doc_op::CellSet{other, 1, 1, "West"}}},
        {"a rename", {doc_op::SheetInsert{other, "Costs", std::nullopt, SheetKind::Grid}, doc_op::CellSet{other, 1, 1, "West"},
                      doc_op::SheetRename{other, "Sales"}}},
    };
    for (const auto& c : cases) {
        const ApplyAnswer refused = apply_doc_ops(*s, origin, c.batch);
        EXPECT_EQ(refused.error, std::optional<ErrorCode>(ErrorCode::Conflict)) << c.what;
    }
    edit(*s, 0, 1, "North");
    ASSERT_EQ(server.save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "East");
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 1), "North");
    EXPECT_EQ(read_project(home.path / "a.vantor").sheets.size(), 1u);
}

TEST_F(Saving, APaperTextChangeAloneCounts) {
    const Uuid a = add("a.vantor");
    auto s = open(a);
    s->set_paper_text("No such paper", "= dropped");
    EXPECT_EQ(s->current_seq(), 0u);
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    EXPECT_TRUE(read_project(home.path / "a.vantor").papers.empty());
    EXPECT_EQ(server.saved_mark(a).text_rev, 1u);
    EXPECT_EQ(server.save_dirty_sessions(), 0u);
}

// A vanished (or, for a user who is not root, read-only) file is skipped
// with one WARN per run of failures while the others are still saved; the
// first save that works again says so.
TEST_F(Saving, AFailingDocumentIsReportedOnceAndRetried) {
    LogLines log(platform::log::Level::Info);
    const Uuid bad = add("bad.vantor");
    const Uuid good = add("good.vantor");
    auto sbad = open(bad);
    auto sgood = open(good);
    const fs::path bad_file = home.path / "bad.vantor";
    const std::string stored = bytes_of(bad_file);
    const bool root = ::geteuid() == 0;
    if (root) fs::remove(bad_file);
    else fs::permissions(home.path, fs::perms::owner_read | fs::perms::owner_exec);

    edit(*sbad, 0, 0, "lost?");
    edit(*sgood, 0, 0, "kept");
    if (!root) fs::permissions(home.path / "good.vantor", fs::perms::owner_read | fs::perms::owner_write);
    const std::string warn = fmt::format("collab: could not save {} to '{}'", platform::uuid_text(bad.bytes), bad_file.string());
    if (root) {
        EXPECT_EQ(server.save_dirty_sessions(), 1u);
        EXPECT_EQ(cell_of(home.path / "good.vantor", 0, 0), "kept");
    } else {
        EXPECT_EQ(server.save_dirty_sessions(), 0u);
    }
    EXPECT_EQ(log.count(warn), 1u);
    EXPECT_EQ(log.count("WARN  collab_server::runtime"), root ? 1u : 2u);
    EXPECT_EQ(server.save_dirty_sessions(), 0u);  // tried again, not told again
    EXPECT_EQ(log.count(warn), 1u);
    EXPECT_EQ(server.saved_mark(bad).seq, 0u);

    if (root) {
        std::ofstream(bad_file, std::ios::binary) << stored;
    } else {
        fs::permissions(home.path, fs::perms::owner_all);
    }
    EXPECT_GE(server.save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(bad_file, 0, 0), "lost?");
    EXPECT_EQ(log.count(fmt::format("collab: saved {} to '{}' again", platform::uuid_text(bad.bytes), bad_file.string())), 1u);
    EXPECT_EQ(server.save_dirty_sessions(), 0u);
}

TEST_F(Saving, ToProjectNeedsALiveSession) {
    const Uuid a = add("a.vantor");
    auto p = DocSession::to_project(server, a);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), ErrorCode::NotFound);
    auto s = open(a);
    edit(*s, 1, 0, "x");
    auto live = DocSession::to_project(server, a);
    ASSERT_TRUE(live);
    EXPECT_EQ(DocState::from_project(*live).sheets[0].cells->at(CellKey{1, 0}), "x");
}

TEST_F(Saving, RestoringAnUnknownVersionTouchesNothing) {
    const Uuid a = add("a.vantor");
    auto s = open(a);
    auto peer = s->subscribe();
    edit(*s, 0, 0, "mine");
    (void)peer.try_recv();  // the ApplyCells
    const std::string before = bytes_of(home.path / "a.vantor");
    auto r = server.restore_version(a, 7);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorCode::NotFound);
    EXPECT_EQ(bytes_of(home.path / "a.vantor"), before);
    EXPECT_EQ(server.session(a), s);
    EXPECT_NE(peer.try_recv().status, platform::BroadcastStatus::Ok);
    // The (empty) history folder is left behind.
    EXPECT_TRUE(fs::is_directory(server.history_root() / platform::uuid_text(a.bytes) / "objects"));
}

TEST_F(Saving, ARestoreReloadsPeersAndItsEditsAreSavedAfterwards) {
    const Uuid a = add("a.vantor");
    const std::uint64_t v = commit(a, "Restored");
    auto s = open(a);
    auto p1 = s->subscribe();
    auto p2 = s->subscribe();
    for (std::uint32_t i = 0; i < 3; ++i) edit(*s, 0, 0, "old " + std::to_string(i));
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    EXPECT_EQ(server.saved_mark(a).seq, 3u);
    edit(*s, 0, 0, "unsaved");

    ASSERT_TRUE(server.restore_version(a, v));
    for (auto* peer : {&p1, &p2}) {
        platform::BroadcastReceived<ServerMsg> got = peer->try_recv();
        for (int i = 0; i < 4 && got.status == platform::BroadcastStatus::Ok &&
                        !std::holds_alternative<server_msg::Resync>(*got.value);
             ++i)
            got = peer->try_recv();
        ASSERT_EQ(got.status, platform::BroadcastStatus::Ok);
        ASSERT_TRUE(std::holds_alternative<server_msg::Resync>(*got.value));
        EXPECT_EQ(std::get<server_msg::Resync>(*got.value).reason, ResyncReason::ServerReloaded);
    }
    EXPECT_EQ(server.session(a), nullptr);
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "Restored");
    EXPECT_EQ(server.save_dirty_sessions(), 0u);  // the old session is no longer visited

    auto fresh = open(a);
    EXPECT_EQ(fresh->current_seq(), 0u);
    EXPECT_EQ(DocState::from_project(*DocSession::to_project(server, a)).sheets[0].cells->at(CellKey{0, 0}), "Restored");
    // Below the old mark (seq 3), yet a new session's edit is saved.
    edit(*fresh, 2, 0, "after");
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(home.path / "a.vantor", 2, 0), "after");
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "Restored");
}

// Saves of the old session racing the restore: once the restore returns,
// the file holds the restored version, whatever the savers were doing.
TEST_F(Saving, ASaveRacingARestoreNeverLeavesTheOldContent) {
    const Uuid a = add("a.vantor");
    const std::uint64_t v = commit(a, "Restored");
    for (int round = 0; round < 6; ++round) {
        auto s = open(a);
        std::atomic<bool> stop{false};
        std::atomic<int> edits{0};
        std::thread editor([&] {
            while (!stop.load()) {
                (void)apply_doc_ops(*s, origin, set_cell(0, 0, "old " + std::to_string(edits.fetch_add(1))));
                std::this_thread::yield();
            }
        });
        std::vector<std::thread> savers;
        for (int i = 0; i < 2; ++i)
            savers.emplace_back([&] {
                while (!stop.load()) server.save_dirty_sessions();
            });
        while (edits.load() < 3) std::this_thread::yield();
        ASSERT_TRUE(server.restore_version(a, v));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop.store(true);
        editor.join();
        for (std::thread& t : savers) t.join();
        EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "Restored") << "round " << round;
    }
}

}  // namespace
}  // namespace collab
