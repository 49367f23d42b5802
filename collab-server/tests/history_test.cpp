// The server's version history on real project files in a served folder of
// the test's own: checkpoints of live documents, the version list, the diff
// of one version against its parent, and checkpoints racing each other, a
// restore and the autosave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "collab-server/apply.h"
#include "collab-server/history.h"
#include "collab-server/session.h"
#include "collab-server/tests/served_folder.h"
#include "projectdef/history/version_store.h"

namespace collab {
namespace {

using namespace collab::testing;

// Checks version history from two sides: checkpoints and restores go through the server's live
// sessions, while lists and diffs are read straight from the history folder. The fixture maps a
// document id to its store, so a test can make versions by editing a session or by committing a
// hand-built project, then compare the list, the diff and the raw index and object files. Setup
// order matters: a checkpoint needs an opened session, whereas a direct commit needs only an id.
// The closing tests run threads against one document and then walk the index to judge what was
// committed.
unsigned mode_of(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; }

// The helpers that return values use EXPECT, because gtest's ASSERT macros only work in void
// functions. A failure is therefore recorded and the test goes on with an empty or zero result.
struct History : ServedFolder {
    fs::path store(const Uuid& id) const { return history_root_of(home.path) / platform::uuid_text(id.bytes); }
    // An error here fails the test and comes back as an empty list. Tests that expect an error
    // call list_versions themselves.
    std::vector<VersionEntry> listed(const Uuid& id) const {
        auto list = list_versions(home.path, id);
        EXPECT_TRUE(list);
        return list ? *list : std::vector<VersionEntry>{};
    }
    // True means a version was written. False means there was nothing new to keep, or an error
    // that has already failed the test, so tests that expect an error ask the server directly.
    bool checkpoint(const Uuid& id, const std::string& author = "ann") {
        auto done = server.checkpoint(id, author);
        EXPECT_TRUE(done);
        return done && *done;
    }
    // A version made of `project` committed straight to the store.
    std::uint64_t commit(const Uuid& id, projectdef::Project project) {
        // sheet_project leaves the id unset, so it is stamped here and every version committed for
        // `id` carries the id its store is opened with.
        project.project_id = id.bytes;
        auto s = projectdef::version_store_dir(history_root_of(home.path), id.bytes);
        EXPECT_TRUE(s);
        auto v = projectdef::commit_version(*s, project, "made", std::nullopt, std::nullopt);
        EXPECT_TRUE(v) << (v ? "" : v.message());
        // 0 stands for a failed commit; the ids the tests see start at 1.
        return v ? *v : 0;
    }
};

// A one-sheet project "Sales" whose grid is `rows`, with the given
// formula cells over it.
projectdef::Project sheet_project(std::vector<std::vector<std::string>> rows,
                                  std::vector<projectdef::CellEdit> formulas = {}) {
    projectdef::Project p;
    p.name = "Shop";
    projectdef::ProjectSheet sales;
    // Starting at 1 gives even an empty grid one column. With rows {{"5","7"}} the width becomes 2
    // and the columns are c0 and c1.
    std::size_t width = 1;
    for (const auto& r : rows) width = std::max(width, r.size());
    for (std::size_t c = 0; c < width; ++c) sales.column_names.push_back("c" + std::to_string(c));
    // Moved only after the width loop has read the rows.
    sales.rows = std::move(rows);
    sales.cell_edits = std::move(formulas);
    p.sheets = {sales};
    // The 0 matches the place of Sales in `sheets`; a test that appends a second sheet gives its
    // tab a 1.
    p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
    return p;
}

TEST_F(History, FirstCheckpointIsTheInitialVersionAndAnUnchangedOneWritesNothing) {
    const Uuid id = add("a.vantor");
    open(id);
    EXPECT_TRUE(checkpoint(id, "ann"));
    const std::vector<VersionEntry> first = listed(id);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, 1u);
    EXPECT_EQ(first[0].message, "Initial version");
    EXPECT_EQ(first[0].author, "ann");
    EXPECT_EQ(first[0].parent, std::nullopt);

    // Comparing the index byte for byte catches a rewritten line as well as an added one.
    const std::string index = bytes_of(store(id) / "history.jsonl");
    // A different author alone is no reason for a new version.
    EXPECT_FALSE(checkpoint(id, "bob"));
    EXPECT_EQ(bytes_of(store(id) / "history.jsonl"), index);
    // Saving the session does not make it differ from its version.
    auto live = server.session(id);
    // A1 already holds "East", so this edit leaves the content equal to version 1 even though the
    // session has been edited and saved.
    edit(*live, 0, 0, "East");
    server.save_dirty_sessions();
    EXPECT_FALSE(checkpoint(id, "bob"));
    EXPECT_EQ(bytes_of(store(id) / "history.jsonl"), index);
    EXPECT_EQ(mode_of(store(id) / "history.jsonl"), 0600u);
}

TEST_F(History, EditedCellsGiveTheirSummaryWithTheNewestVersionAsParent) {
    const Uuid id = add("a.vantor");
    auto live = open(id);
    ASSERT_TRUE(checkpoint(id));
    // Row and column count from zero, row first: (3, 0) is A4 and (7, 0) is A8.
    edit(*live, 0, 0, "North");
    edit(*live, 3, 0, "42");
    edit(*live, 7, 0, "=1+2");
    ASSERT_TRUE(checkpoint(id, "bob"));
    const std::vector<VersionEntry> v = listed(id);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].id, 2u);  // newest first
    EXPECT_EQ(v[0].parent, 1u);
    EXPECT_EQ(v[0].author, "bob");
    // The expected message is built from counts with diff_summary, so the wording is not repeated
    // here. Only `cells` is set although one edit is a formula, because nothing computed a value
    // for it.
    projectdef::DiffCounts three;
    three.cells = 3;
    EXPECT_EQ(v[0].message, projectdef::diff_summary(three));
    auto diff = version_diff(home.path, id, 2);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->cells, 3u);
    EXPECT_EQ(diff->summary, v[0].message);
    ASSERT_EQ(diff->cell_changes.size(), 3u);
    EXPECT_EQ(diff->cell_changes[0], (CellChangeDto{"Sales", "A1", "East", "North"}));
    EXPECT_EQ(diff->cell_changes[1], (CellChangeDto{"Sales", "A4", "", "42"}));
    EXPECT_EQ(diff->cell_changes[2], (CellChangeDto{"Sales", "A8", "", "=1+2"}));
}

TEST_F(History, ANewestVersionThatDoesNotLoadGivesSaved) {
    const Uuid id = add("a.vantor");
    auto live = open(id);
    ASSERT_TRUE(checkpoint(id));
    // Only the object files go and the index line stays. Version 1 is still listed as the newest,
    // but its content cannot be loaded, so there is nothing to count a summary from.
    for (const auto& object : fs::directory_iterator(store(id) / "objects")) fs::remove(object.path());
    edit(*live, 0, 0, "North");
    ASSERT_TRUE(checkpoint(id));
    const std::vector<VersionEntry> v = listed(id);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].message, "Saved");
}

TEST_F(History, ADocumentWithoutALiveSessionIsNotCheckpointed) {
    const Uuid id = add("a.vantor");
    EXPECT_EQ(server.checkpoint(id, "ann").error(), ErrorCode::NotFound);  // never opened
    open(id);
    server.remove_session(id);
    EXPECT_EQ(server.checkpoint(id, "ann").error(), ErrorCode::NotFound);
    // A session whose document left the catalog.
    const Uuid stray{platform::random_uuid_v4()};
    // The opposite half of the rule: this id has a registered session but no catalog entry, and a
    // checkpoint needs both.
    server.register_session(std::make_shared<DocSession>(stray, DocState{}, server.catalog()));
    EXPECT_EQ(server.checkpoint(stray, "ann").error(), ErrorCode::NotFound);
    EXPECT_TRUE(listed(id).empty());
}

TEST_F(History, AStandInForAFileThatDidNotOpenIsNeverCheckpointed) {
    const Uuid id = add("a.vantor");
    auto stand_in = std::make_shared<DocSession>(id, DocState{}, server.catalog());
    stand_in->mark_placeholder();
    ASSERT_EQ(server.register_session(stand_in), stand_in);
    EXPECT_EQ(server.checkpoint(id, "ann").error(), ErrorCode::NotFound);
    EXPECT_TRUE(listed(id).empty());
}

TEST_F(History, TwoHundredVersionsAreKeptAndTheOldestsObjectsGo) {
    const Uuid id = add("a.vantor");
    auto live = open(id);
    ASSERT_TRUE(checkpoint(id));
    auto index = projectdef::read_index(store(id));
    ASSERT_TRUE(index);
    // Starts with each object version 1 refers to. Names that later versions share are struck out
    // further down, leaving those that only version 1 needed.
    std::set<std::string> first_only;
    for (const auto& [name, object] : (*index)[0].entries) first_only.insert(object);
    for (int i = 1; i <= 200; ++i) {
        // Each text is new, so each checkpoint has to commit. Version 1 plus these 200 make 201,
        // one over the limit, and version i + 1 holds "v" followed by i.
        edit(*live, 0, 0, "v" + std::to_string(i));
        ASSERT_TRUE(checkpoint(id)) << i;
    }
    index = projectdef::read_index(store(id));
    ASSERT_TRUE(index);
    for (const auto& v : *index)
        for (const auto& [name, object] : v.entries) first_only.erase(object);
    // With an empty set the loop below would check nothing and still pass.
    ASSERT_FALSE(first_only.empty());
    for (const std::string& object : first_only) EXPECT_FALSE(fs::exists(store(id) / "objects" / object)) << object;

    const std::vector<VersionEntry> v = listed(id);
    ASSERT_EQ(v.size(), 200u);
    EXPECT_EQ(v.front().id, 201u);
    EXPECT_EQ(v.back().id, 2u);
    // The oldest kept version's parent is gone: its diff cannot be made,
    // and it stays listed.
    EXPECT_EQ(version_diff(home.path, id, 2).error(), ErrorCode::Internal);
    // The failed diff must not drop the version from the index.
    EXPECT_EQ(listed(id).back().id, 2u);
    // Version 201 holds "v200" and its parent, version 200, holds "v199".
    auto diff = version_diff(home.path, id, 201);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->cell_changes, (std::vector<CellChangeDto>{{"Sales", "A1", "v199", "v200"}}));
}

TEST_F(History, ListingANewDocumentMakesItsPrivateFolder) {
    // This id was never added to the catalog; listing needs only the id.
    const Uuid id{platform::random_uuid_v4()};
    EXPECT_TRUE(listed(id).empty());
    EXPECT_TRUE(fs::is_directory(store(id) / "objects"));
    EXPECT_EQ(mode_of(store(id)), 0700u);
    EXPECT_EQ(mode_of(store(id) / "objects"), 0700u);
    EXPECT_EQ(mode_of(history_root_of(home.path)), 0700u);
    // The store exists and can be read but holds no version 1, so the answer is NotFound and not
    // Internal.
    EXPECT_EQ(version_diff(home.path, id, 1).error(), ErrorCode::NotFound);
}

TEST_F(History, ABadIndexLineFailsReadsWhileACheckpointStillCommits) {
    const Uuid id = add("a.vantor");
    auto live = open(id);
    ASSERT_TRUE(checkpoint(id));
    {
        // The surrounding block closes the stream, so the bad line is in the file before anything
        // reads the index.
        std::ofstream out(store(id) / "history.jsonl", std::ios::app);
        out << "{not a version\n";
    }
    // One unreadable line fails the whole read, although version 1's own line before it is intact.
    EXPECT_EQ(list_versions(home.path, id).error(), ErrorCode::Internal);
    EXPECT_EQ(version_diff(home.path, id, 1).error(), ErrorCode::Internal);
    edit(*live, 0, 0, "North");
    // The damaged index is set aside under the .bad name and a new one begun, which is why the
    // list then holds a single "Initial version" despite the earlier checkpoint.
    ASSERT_TRUE(checkpoint(id));
    EXPECT_TRUE(fs::exists(store(id) / "history.jsonl.bad"));
    const std::vector<VersionEntry> v = listed(id);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "Initial version");
}

TEST_F(History, AnUnwritableHistoryIsInternal) {
    const Uuid id = add("a.vantor");
    open(id);
    fs::create_directories(home.path / ".vantor-server");
    // A plain file at the history root leaves no way to make a store below it. Unlike permission
    // bits, this also stops a test run as root. The stream is a temporary, so it is closed at the
    // end of the statement.
    std::ofstream(history_root_of(home.path)) << "a file where the folder goes";
    EXPECT_EQ(server.checkpoint(id, "ann").error(), ErrorCode::Internal);
    EXPECT_EQ(list_versions(home.path, id).error(), ErrorCode::Internal);
    EXPECT_EQ(version_diff(home.path, id, 1).error(), ErrorCode::Internal);
}

TEST_F(History, TheFirstVersionsDiffIsEmpty) {
    const Uuid id{platform::random_uuid_v4()};
    commit(id, sheet_project({{"1"}}));
    auto diff = version_diff(home.path, id, 1);
    ASSERT_TRUE(diff);
    // Having no parent is not an error: the result equals a default-built diff. A parent that
    // existed and was pruned gives Internal instead.
    EXPECT_EQ(*diff, VersionDiffDto{});
}

TEST_F(History, TwentyCellsCountAllAndListTwelveInSheetThenCellOrder) {
    const Uuid id{platform::random_uuid_v4()};
    projectdef::Project before = sheet_project({{"x", ""}});
    projectdef::ProjectSheet stock;
    stock.column_names = {"c0", "c1"};
    stock.rows = {{"s", ""}};
    before.sheets.push_back(stock);
    before.tabs.push_back(projectdef::TabMeta{"Stock", projectdef::TabMetaKind::SheetTab, 1, false, ""});
    projectdef::Project after = before;
    // Ten new cells on each sheet, Stock's first in the file.
    for (auto* s : {&after.sheets[1], &after.sheets[0]}) {
        // Column A stays empty in the new rows, so each adds one changed cell, in column B. Nine
        // rows and the "0" put into row 1 make ten cells a sheet.
        for (int r = 1; r <= 9; ++r) s->rows.push_back({"", std::to_string(r)});
        s->rows[0][1] = "0";
    }
    commit(id, before);
    commit(id, after);
    auto diff = version_diff(home.path, id, 2);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->cells, 20u);
    EXPECT_EQ(diff->summary, "20 cells");
    // The list stops at twelve while the count and the summary keep all twenty: ten cells from
    // Sales, then the first two from Stock.
    ASSERT_EQ(diff->cell_changes.size(), 12u);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(diff->cell_changes[r], (CellChangeDto{"Sales", "B" + std::to_string(r + 1), "", std::to_string(r)}));
    EXPECT_EQ(diff->cell_changes[10], (CellChangeDto{"Stock", "B1", "", "0"}));
    EXPECT_EQ(diff->cell_changes[11], (CellChangeDto{"Stock", "B2", "", "1"}));
}

TEST_F(History, CellsAreNamedByBijectiveColumnLetters) {
    const Uuid id{platform::random_uuid_v4()};
    // 703 columns are indices 0 to 702, just enough to reach the first three-letter name.
    std::vector<std::string> wide(703, "");
    commit(id, sheet_project({wide, wide, wide}));
    std::vector<std::vector<std::string>> rows = {wide, wide, wide};
    // Bijective letters have no zero digit: 0 to 25 are A to Z and 26 is AA, so 27 is AB. Two
    // letters end at 26 + 26 * 26 - 1 = 701, ZZ, and 702 starts again at AAA.
    rows[0][27] = "a";
    rows[1][701] = "b";
    rows[2][702] = "c";
    commit(id, sheet_project(rows));
    auto diff = version_diff(home.path, id, 2);
    ASSERT_TRUE(diff);
    ASSERT_EQ(diff->cell_changes.size(), 3u);
    EXPECT_EQ(diff->cell_changes[0].a1, "AB1");
    EXPECT_EQ(diff->cell_changes[1].a1, "ZZ2");
    EXPECT_EQ(diff->cell_changes[2].a1, "AAA3");
}

TEST_F(History, AFormulaShowsItsTextAndCountsWithAValueOnItsSide) {
    using projectdef::CellEdit;
    struct Case {
        const char* name;
        projectdef::Project before, after;
        std::uint32_t formulas;
        CellChangeDto change;
    };
    // Row 0, column 1, which is B1. The computed value "10" is present here, and the grid given
    // with this formula holds the same text.
    const CellEdit formula{0, 1, "=A1*2", std::string("10"), std::nullopt};
    const CellEdit unvalued{0, 1, "=A1*2", std::nullopt, std::nullopt};
    // Each case changes one cell, so `cells` is 1 throughout. `formulas` is 1 only where the side
    // with the formula also has its value; the uncomputed formula still shows its text in the
    // change but adds 0.
    const Case cases[] = {
        {"a value becomes a formula with its value", sheet_project({{"5", "7"}}), sheet_project({{"5", "10"}}, {formula}),
         1, {"Sales", "B1", "7", "=A1*2"}},
        {"a formula with its value becomes a value", sheet_project({{"5", "10"}}, {formula}), sheet_project({{"5", "3"}}),
         1, {"Sales", "B1", "=A1*2", "3"}},
        {"a formula nobody computed", sheet_project({{"5", "7"}}), sheet_project({{"5", ""}}, {unvalued}), 0,
         {"Sales", "B1", "7", "=A1*2"}},
        {"values alone", sheet_project({{"5", "7"}}), sheet_project({{"5", "8"}}), 0, {"Sales", "B1", "7", "8"}},
    };
    for (const Case& c : cases) {
        // A fresh id gives each case its own store, so its two commits are versions 1 and 2.
        const Uuid id{platform::random_uuid_v4()};
        commit(id, c.before);
        commit(id, c.after);
        auto diff = version_diff(home.path, id, 2);
        ASSERT_TRUE(diff) << c.name;
        EXPECT_EQ(diff->cells, 1u) << c.name;
        EXPECT_EQ(diff->formulas, c.formulas) << c.name;
        ASSERT_EQ(diff->cell_changes.size(), 1u) << c.name;
        EXPECT_EQ(diff->cell_changes[0], c.change) << c.name;
    }
}

TEST_F(History, EachDocumentHasOneHistoryLock) {
    const Uuid a{platform::random_uuid_v4()};
    const Uuid b{platform::random_uuid_v4()};
    // Two spellings of the same home must yield the same lock object, or two callers could work in
    // one store at once.
    EXPECT_EQ(history_lock(home.path, a), history_lock(home.path / "." / "", a));
    EXPECT_NE(history_lock(home.path, a), history_lock(home.path, b));
    // A document's jobs wait for each other; another document's do not.
    auto held = history_lock(home.path, a);
    std::lock_guard hold(*held);
    EXPECT_TRUE(listed(b).empty());
    std::atomic<bool> listed_a{false};
    std::thread t([&] {
        (void)list_versions(home.path, a);
        listed_a = true;
    });
    // Gives the thread time to reach the lock. If it starts late the flag is still false, so a
    // slow machine cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(listed_a.load());
    held->unlock();
    t.join();
    // Taken again because the guard unlocks at the end of the scope, and unlocking a mutex that is
    // not held is undefined.
    held->lock();
    EXPECT_TRUE(listed_a.load());
}

// Two editors checkpointing between their edits: one version per distinct
// state, each the child of the one before.
TEST_F(History, ConcurrentCheckpointsCommitEachStateOnce) {
    const Uuid id = add("a.vantor");
    auto live = open(id);
    auto editor = [&](std::uint32_t col) {
        for (int i = 0; i < 50; ++i) {
            // Each editor writes its own column, so neither overwrites the other's cells.
            edit(*live, static_cast<std::uint32_t>(i), col, std::to_string(col) + ":" + std::to_string(i));
            // Only an error fails here. A false result is fine, since the other editor's
            // checkpoint may already have committed this edit.
            EXPECT_TRUE(server.checkpoint(id, "ed" + std::to_string(col)));
        }
    };
    std::thread one(editor, 1);
    std::thread two(editor, 2);
    one.join();
    two.join();
    auto index = projectdef::read_index(store(id));
    ASSERT_TRUE(index);
    // An editor's next edit starts only after a version without it exists, and its checkpoint
    // returns only once a version holds it. Fifty edits in one column therefore need at least
    // fifty versions.
    ASSERT_GE(index->size(), 50u);
    std::set<std::vector<std::vector<std::string>>> states;
    std::set<std::uint64_t> parents;
    std::size_t last_cells = 0;
    for (std::size_t i = 0; i < index->size(); ++i) {
        const projectdef::Version& v = (*index)[i];
        // The index runs oldest first, the reverse of list_versions. At most 100 versions are
        // made, below the limit of 200, so the first one has no parent and none was pruned.
        EXPECT_EQ(v.parent, i == 0 ? std::nullopt : std::optional((*index)[i - 1].id));
        if (v.parent) {
            EXPECT_TRUE(parents.insert(*v.parent).second);
        }
        auto p = projectdef::load_version(store(id), v.id, std::nullopt);
        ASSERT_TRUE(p) << p.message();
        EXPECT_TRUE(states.insert(p->sheets[0].rows).second) << "version " << v.id << " repeats a state";
        // Edits only add cells: a version never holds fewer than the one
        // before, as it would if an older build were committed after a newer.
        std::size_t cells = 0;
        for (const auto& row : p->sheets[0].rows)
            for (const std::string& text : row) cells += !text.empty();
        EXPECT_GE(cells, last_cells) << "version " << v.id;
        last_cells = cells;
    }
    // The newest version holds every edit.
    auto newest = projectdef::load_version(store(id), index->back().id, std::nullopt);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->sheets[0].rows[49][1], "1:49");
    EXPECT_EQ(newest->sheets[0].rows[49][2], "2:49");
}

// Checkpoints while edits go on, the autosave writes and a restore replaces
// the file: every version and every state of the file is one whole state,
// one where every row's two cells were edited together.
TEST_F(History, CheckpointsRacingARestoreAndTheAutosaveKeepWholeStates) {
    const Uuid id = add("a.vantor");
    open(id);
    // Gives the restores below a version to go back to.
    ASSERT_TRUE(checkpoint(id));  // version 1: nothing edited
    std::atomic<bool> stop{false};
    auto whole = [](const projectdef::Project& p) {
        // Each edit batch sets a row's columns 1 and 2 to the same text.
        for (const auto& row : p.sheets[0].rows) {
            // Cells missing from a short row count as empty, so an untouched row passes.
            const std::string b = row.size() > 1 ? row[1] : "";
            const std::string c = row.size() > 2 ? row[2] : "";
            if (b != c) return false;
        }
        return true;
    };
    std::atomic<int> applied{0};
    std::thread editor([&] {
        for (std::uint32_t i = 0; !stop; ++i) {
            // Fetched anew each time round, because a restore can take the session away. A failed
            // open is simply tried again.
            auto live = server.get_or_open_session(id);
            if (!live) continue;
            // Both cells go into one batch. As two separate calls, a checkpoint or save could fall
            // between them and keep a row whose columns differ.
            std::vector<DocOp> batch = set_cell(i % 30, 1, "e" + std::to_string(i));
            batch.push_back(doc_op::CellSet{sheet_id_for_name("Sales"), i % 30, 2, "e" + std::to_string(i)});
            if (apply_doc_ops(**live, origin, std::move(batch)).ok()) ++applied;
        }
    });
    std::thread saver([&] {
        while (!stop) server.save_dirty_sessions();
    });
    // The race starts once edits flow, however slowly the editor's thread
    // got going on a busy machine: the first checkpoint then has edits to keep.
    for (int i = 0; i < 2000 && applied == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait above gives up after 2000 pauses of 5 ms, about ten seconds.
    EXPECT_GT(applied.load(), 0) << "the editor applied nothing";
    std::thread restorer([&] {
        for (int i = 0; i < 5 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_TRUE(server.restore_version(id, 1));
        }
    });
    // Thirty checkpoints, and more until one has made a version: on a busy
    // machine the editor may not have edited again between a restore and
    // the checkpoints that follow it, which then have nothing new to keep.
    int made = 0;
    for (int i = 0; i < 30 || (made == 0 && i < 2000); ++i) {
        auto done = server.checkpoint(id, "ann");
        if (!done) {
            EXPECT_EQ(done.error(), ErrorCode::NotFound);  // between a restore and the next open
        } else if (*done) {
            ++made;
        }
        // Read from disk while the autosave and the restores write it, so a file caught half
        // replaced would show here.
        EXPECT_TRUE(whole(read_project(home.path / "a.vantor")));
        if (i >= 30) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joined before `stop` is set, because the restorer also ends on `stop` and would otherwise
    // skip some of its five restores.
    restorer.join();
    stop = true;
    editor.join();
    saver.join();
    auto index = projectdef::read_index(store(id));
    ASSERT_TRUE(index);
    // Version 1 existed before the race, so at least one more has to come from it.
    EXPECT_GT(index->size(), 1u);
    for (const projectdef::Version& v : *index) {
        auto p = projectdef::load_version(store(id), v.id, std::nullopt);
        ASSERT_TRUE(p) << p.message();
        EXPECT_TRUE(whole(*p)) << "version " << v.id;
    }
    EXPECT_TRUE(whole(read_project(home.path / "a.vantor")));
}

}  // namespace
}  // namespace collab
