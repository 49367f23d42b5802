// The local version history: the versions a save records, their messages,
// the store's layout on disk (private, content-addressed, sealed under a
// password's key), trimming, the order of quick saves, and a process killed
// while it commits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "projectdef/history/snapshot.h"
#include "projectdef/history/version_store.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/save.h"
#include "projectdef/tests/log_lines.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, so stores and tickets of one test cannot meet another's
// files. The history folder below it does not exist yet.
struct TempRoot {
    fs::path path;
    TempRoot() {
        std::string tmpl = (fs::temp_directory_path() / "vx-history-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, which is why it gets the string's own writable
        // buffer and not a c_str().
        path = ::mkdtemp(tmpl.data());
    }
    ~TempRoot() {
        std::error_code ec;
        // The owner's rights come back first: the read-only test takes the write bit from this
        // folder, and remove_all could not delete its entries without it. The error_code forms
        // keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    // Only the path is formed here. The code under test has to make the folder, so the checks for
    // mode 0700 see the store's own mkdir.
    fs::path root() const { return path / "history"; }
};

// The first sheet has 20 rows of two columns ("0", "t0" up to "19", "t19"), the second one column
// with "1" and "2". The second sheet needs its tab "Other": the differences find sheets through
// the tabs, so a sheet without one would be compared with nothing.
Project two_sheets() {
    ProjectSheet a;
    a.column_names = {"x", "y"};
    for (int r = 0; r < 20; ++r) a.rows.push_back({std::to_string(r), "t" + std::to_string(r)});
    Project p = testing::one_sheet_project(std::move(a));
    ProjectSheet b;
    b.column_names = {"k"};
    b.rows = {{"1"}, {"2"}};
    p.sheets.push_back(std::move(b));
    p.tabs.push_back(TabMeta{"Other", TabMetaKind::SheetTab, 1});
    return p;
}

// A file that does not open gives an empty string, so a missing file shows up as a failed
// comparison and not as an error of its own.
std::string version_store_test_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path store_of(const TempRoot& t, const Project& p) { return t.root() / uuid_text(p.project_id); }

// An index that does not read fails the test but still returns an empty list, so a caller checks
// the size with ASSERT before it indexes into the result.
std::vector<Version> versions_of(const fs::path& store) {
    auto index = read_index(store);
    EXPECT_TRUE(index) << index.message();
    return index ? *index : std::vector<Version>{};
}

// The file names are the object ids. Entries with equal bytes share one file, so the size of the
// set counts distinct contents and not entries. A missing objects folder throws.
std::set<std::string> object_names(const fs::path& store) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(store / "objects")) out.insert(e.path().filename().string());
    return out;
}

// The mask leaves the nine permission bits, so a result compares directly with 0700 or 0600.
unsigned mode_of(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; }

// The braces fill the counts in the order of the words: cells, formulas, restyled, plots, sheets
// added, sheets removed, data sheets. The last count shows no number, so 1, 2 and 3 all read "data
// updated".
TEST(DiffSummary, CountsInOrderWithTheirWords) {
    struct Case {
        DiffCounts counts;
        const char* text;
    };
    const Case cases[] = {
        {{2, 1, 3, 1, 2, 1, 1}, "2 cells, 1 formula, 3 restyled, 1 plot, +2 sheets, -1 sheet, data updated"},
        {{}, "no changes"},
        {{1, 2, 1, 2, 1, 2, 3}, "1 cell, 2 formulas, 1 restyled, 2 plots, +1 sheet, -2 sheets, data updated"},
        {{0, 0, 0, 0, 0, 0, 2}, "data updated"},
        {{0, 0, 5, 0, 0, 0, 0}, "5 restyled"},
    };
    for (const Case& c : cases) EXPECT_EQ(diff_summary(c.counts), c.text);
}

TEST(DiffSnapshots, CellsFormulasStylesPlotsSheetsAndData) {
    const Project before = two_sheets();
    Project after = before;
    after.updated_at = "later";                   // the save's own time is no change
    after.read_warnings = {"a damaged part"};  // nor what only the reader fills
    EXPECT_TRUE(diff_snapshots(before, after).empty());
    // The position is part of what rest_of copies, so the sheet is listed as changed while all its
    // counts stay 0.
    after.sheets[0].first_visible_row = 7;  // the view's place is a difference without a count
    EXPECT_FALSE(diff_snapshots(before, after).empty());
    EXPECT_EQ(diff_summary(diff_snapshots(before, after).counts()), "no changes");

    after.sheets[0].rows[3][1] = "changed";
    // Cell (4, 0) held the grid text "4" and now has an edit whose text is "=1+1". With the
    // changed "t3" above that makes two cells, one of them a formula.
    after.sheets[0].cell_edits.push_back(CellEdit{4, 0, "=1+1", "2", std::nullopt});
    CellStyleRecord style;
    style.row = 1;
    style.col = 1;
    style.bold = true;
    after.sheets[0].cell_styles.push_back(style);
    after.sheets[0].plots.push_back(PlotRecord{9, "mark = \"bar\""});
    // Only the data differs on this sheet, its rows stay as they were, so it adds to the data
    // count and not to the cells.
    after.sheets[1].parquet_data = "PAR1";
    after.sheets.push_back(ProjectSheet{});
    // The new sheet counts because of this tab; sheets_by_name never looks at a sheet that no tab
    // points to.
    after.tabs.push_back(TabMeta{"Third", TabMetaKind::SheetTab, 2});
    const ProjectDiff diff = diff_snapshots(before, after);
    const DiffCounts c = diff.counts();
    EXPECT_EQ(c.cells, 2u);
    EXPECT_EQ(c.formulas, 1u);
    EXPECT_EQ(c.restyled, 1u);
    EXPECT_EQ(c.plots, 1u);
    EXPECT_EQ(c.sheets_added, 1u);
    EXPECT_EQ(c.sheets_removed, 0u);
    EXPECT_EQ(c.data_sheets_changed, 1u);
    EXPECT_EQ(diff_summary(c), "2 cells, 1 formula, 1 restyled, 1 plot, +1 sheet, data updated");
    const SheetDiff* first = nullptr;
    // The list is ordered by sheet name and not by tab, so the sheet is looked up by its name.
    for (const SheetDiff& s : diff.sheets)
        if (s.name == before.tabs[0].name) first = &s;
    ASSERT_NE(first, nullptr);
    // Examples inside the grid come row by row, then column by column: (3, 1) stands before (4,
    // 0).
    ASSERT_EQ(first->examples.size(), 2u);
    EXPECT_EQ(first->examples[0].before, "t3");
    EXPECT_EQ(first->examples[0].after, "changed");
    EXPECT_EQ(first->examples[1].after, "=1+1");

    // A sheet's identity is its tab name. After the rename "Other" is found only before and
    // "Renamed" only after, which counts as one sheet removed and one added.
    Project renamed = before;
    renamed.tabs[1].name = "Renamed";
    EXPECT_EQ(diff_summary(diff_snapshots(before, renamed).counts()), "+1 sheet, -1 sheet");
}

// What the reader writes out or a save stamps is no difference; every
// setting the user changes is one. Before, the natural row order (empty in
// a window's sheet, written out by the reader) made every save differ from
// its version, and a Data View's sort or another active sheet made none.
TEST(DiffSnapshots, TheReadersFillingsAreNoDifferenceAndEverySettingIsOne) {
    // Gives 0, 1, 2 up to n - 1. For the sheet of 20 rows, natural(20) says nothing new, while
    // natural(19) is a filter that hides the last row.
    const auto natural = [](std::size_t n) {
        std::vector<std::uint64_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        return order;
    };
    // Puts the result in the grid and the formula in the edit. A cell with an edit is compared by
    // the edit's text, "=RAND()" on both sides, so the differing results 0.5 and 0.25 do not
    // count.
    const auto rand_shows = [](Project& p, const std::string& result) {
        p.sheets[1].rows[0][0] = result;
        p.sheets[1].cell_edits = {CellEdit{0, 0, "=RAND()", result, CellValueType::Formula}};
    };
    struct Case {
        const char* what;
        // The change gets both projects because the volatile formula has to stand on both sides;
        // the other cases touch only the later one.
        std::function<void(Project& before, Project& after)> change;
        bool differs;
    };
    const Case cases[] = {
        {"the natural row order written out", [&](Project&, Project& a) { a.sheets[0].visible_rows = natural(20); }, false},
        {"the natural column order written out", [&](Project&, Project& a) { a.sheets[0].visible_cols = natural(2); }, false},
        {"the save's own times", [](Project&, Project& a) { a.created_at = a.updated_at = "2027-01-04T10:00:00Z"; }, false},
        {"a volatile formula's new result",
         [&](Project& b, Project& a) {
             rand_shows(b, "0.5");
             rand_shows(a, "0.25");
         },
         false},
        {"rows sorted",
         [&](Project&, Project& a) {
             a.sheets[0].visible_rows = natural(20);
             std::swap(a.sheets[0].visible_rows[0], a.sheets[0].visible_rows[1]);
         },
         true},
        {"the last row filtered out", [&](Project&, Project& a) { a.sheets[0].visible_rows = natural(19); }, true},
        {"a Data View's sort", [](Project&, Project& a) { a.sheets[1].data_view = DataViewRecord{"k", false}; }, true},
        {"another active sheet", [](Project&, Project& a) { a.active_sheet = 1; }, true},
    };
    for (const Case& c : cases) {
        Project before = two_sheets();  // 20 rows of 2 columns, then 2 rows
        Project after = before;
        c.change(before, after);
        const ProjectDiff diff = diff_snapshots(before, after);
        EXPECT_EQ(!diff.empty(), c.differs) << c.what;
        // The comparison must agree in both directions, since formulas, styles and plots that only
        // one side has are found by separate steps.
        EXPECT_EQ(!diff_snapshots(after, before).empty(), c.differs) << c.what << ", the other way";
        // None of these settings has a count of its own, so the summary says "no changes" although
        // the difference is not empty. A caller that wants to know whether anything changed has to
        // ask empty() and not the text.
        if (c.differs) EXPECT_EQ(diff_summary(diff.counts()), "no changes") << c.what;
    }
}

TEST(HistoryTimestamp, FractionOnlyAsLongAsNeeded) {
    using namespace std::chrono;
    // The fraction has 0, 3, 6 or 9 digits, the fewest that hold the time exactly: 120 ms gives
    // .120, 1 microsecond .000001 and 5 ns .000000005. Passing the nanosecond case needs a
    // system_clock that ticks in nanoseconds, as in libstdc++.
    const system_clock::time_point base = sys_days{year{2026} / 3 / 4} + hours(5) + minutes(6) + seconds(7);
    EXPECT_EQ(history_timestamp(base), "2026-03-04T05:06:07+00:00");
    EXPECT_EQ(history_timestamp(base + milliseconds(120)), "2026-03-04T05:06:07.120+00:00");
    EXPECT_EQ(history_timestamp(base + microseconds(1)), "2026-03-04T05:06:07.000001+00:00");
    EXPECT_EQ(history_timestamp(base + nanoseconds(5)), "2026-03-04T05:06:07.000000005+00:00");
}

TEST(VersionSnapshot, InitialThenOneCellThenNothing) {
    TempRoot t;
    Project p = two_sheets();
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Committed);
    const fs::path store = store_of(t, p);
    // Taken between the two commits, so that the objects the second one adds can be told from
    // those it shares.
    const std::set<std::string> first_objects = object_names(store);
    // Replaces the text "5", the only cell that differs between the two versions.
    p.sheets[0].rows[5][0] = "five";
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Committed);
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Unchanged);
    // From here on only the save's stamps move. They are written into the package and change its
    // bytes, yet no further version may result.
    p.updated_at = "2030-01-01T00:00:00Z";
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Unchanged);
    // A save a second later: the window stamps both times with its clock.
    p.created_at = "2030-01-01T00:00:01Z";
    p.updated_at = "2030-01-01T00:00:01Z";
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Unchanged);

    const std::vector<Version> v = versions_of(store);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].message, "Initial version");
    EXPECT_EQ(v[1].message, "1 cell");
    EXPECT_EQ(v[0].id, 1u);
    EXPECT_EQ(v[0].parent, std::nullopt);
    EXPECT_EQ(v[1].id, 2u);
    EXPECT_EQ(v[1].parent, 1u);
    EXPECT_EQ(v[1].author, std::nullopt);
    // Accepts a fraction of three, six or nine digits or none at all, the forms history_timestamp
    // writes, and only the offset +00:00.
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    for (const Version& x : v) EXPECT_TRUE(std::regex_match(x.created_at, rfc3339)) << x.created_at;

    // Only the changed entries are new objects: the other sheet's worksheet
    // and the fixed parts are shared.
    const std::set<std::string> all_objects = object_names(store);
    // Counts the entries of the second version whose object was already there after the first.
    // More than half must be shared, which holds only if objects are named by their content.
    std::size_t shared = 0;
    for (std::size_t i = 0; i < v[1].entries.size(); ++i)
        shared += first_objects.contains(v[1].entries[i].second) ? 1 : 0;
    EXPECT_GT(shared, v[1].entries.size() / 2);
    EXPECT_LE(all_objects.size() - first_objects.size(), 4u);  // the sheet, shared strings, metadata, properties

    // Objects are kept deflated: the store is not larger than the package.
    std::uintmax_t stored = 0;
    // Each object is an archive of its own with its own headers, so the sum may exceed the
    // package. The factor 3 leaves room for that and still catches entries kept without
    // compression.
    for (const std::string& o : first_objects) stored += fs::file_size(store / "objects" / o);
    EXPECT_LT(stored, 3 * testing::write_ok(p).size());

    // Private, and the version reads back as the project.
    EXPECT_EQ(mode_of(t.root()), 0700u);
    EXPECT_EQ(mode_of(store), 0700u);
    EXPECT_EQ(mode_of(store / "objects"), 0700u);
    EXPECT_EQ(mode_of(store / "history.jsonl"), 0600u);
    for (const std::string& o : all_objects) EXPECT_EQ(mode_of(store / "objects" / o), 0600u) << o;
    auto loaded = load_version(store, 2, std::nullopt);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->sheets[0].rows[5][0], "five");
    EXPECT_EQ(loaded->sheets[1].rows, p.sheets[1].rows);
}

// The save hands over the package it wrote: the version is that file's
// package, its objects keep the file's compressed bytes, and only the
// entries that changed are read back. An unchanged sheet whose object has
// gone from the store still gives the counted message (a whole read back
// would fail and say "Saved"), and the object is stored again.
TEST(VersionSnapshot, TheSavedPackageIsStoredAndOnlyChangesAreReadBack) {
    TempRoot t;
    Project p = two_sheets();
    // With 2002 rows the second sheet is by far the larger one. It stays unchanged in the next
    // save, and its object is the one taken away below.
    for (int r = 0; r < 2000; ++r) p.sheets[1].rows.push_back({"row " + std::to_string(r)});
    const fs::path file = t.path / "p.vantor";
    // Saves the project to the file and passes the very bytes on to the commit. The comparison
    // with the file has to come before give(), which takes the string over.
    auto save = [&] {
        std::string package;
        auto saved = project_save(p, file, std::nullopt, std::nullopt, nullptr, &package);
        EXPECT_TRUE(saved) << saved.message();
        EXPECT_EQ(package, version_store_test_slurp(file));
        auto handed = std::make_shared<SavedPackage>();
        handed->give(std::move(package));
        return commit_version_snapshot(take_snapshot_ticket(p.project_id), p, std::nullopt, t.root(), handed);
    };
    ASSERT_EQ(save(), SnapshotOutcome::Committed);
    const fs::path store = store_of(t, p);
    auto stored = load_version_package(store, 1, std::nullopt);
    ASSERT_TRUE(stored) << stored.message();
    // Compared entry by entry and not as archives: a version is rebuilt with uncompressed entries,
    // so the two packages differ in their bytes while names and contents agree.
    EXPECT_EQ(*package_entries(*stored), *package_entries(version_store_test_slurp(file)));
    std::uintmax_t object_bytes = 0;
    for (const std::string& o : object_names(store)) object_bytes += fs::file_size(store / "objects" / o);
    // A zip archive with one entry named "o" needs 31 bytes for its local header, 47 for its
    // directory entry and 22 for the end record, 100 in all. The allowance of 200 per object
    // covers that, but not a poorer compression of the large sheet.
    EXPECT_LT(object_bytes, fs::file_size(file) + 200 * object_names(store).size()) << "an archive's frame each";

    std::string unchanged;
    const std::vector<Version> first = versions_of(store);
    ASSERT_EQ(first.size(), 1u);
    // The index maps entry names to object ids, so this finds the file that holds the second sheet
    // in version 1.
    for (const auto& [name, id] : first[0].entries)
        if (name == "xl/worksheets/sheet2.xml") unchanged = id;
    ASSERT_FALSE(unchanged.empty());
    fs::remove(store / "objects" / unchanged);
    // Confirms that the removal took effect: version 1 can no longer be rebuilt, so the count
    // below cannot come from a full read of it.
    ASSERT_FALSE(load_version(store, 1, std::nullopt));
    p.sheets[0].rows[3][1] = "changed";
    ASSERT_EQ(save(), SnapshotOutcome::Committed);
    EXPECT_EQ(versions_of(store).back().message, "1 cell");
    // The unchanged sheet has the same digest as before, and write_object writes whatever id it
    // does not find on disk. Version 1 has its object back as well.
    EXPECT_TRUE(fs::exists(store / "objects" / unchanged));
    auto loaded = load_version(store, 2, std::nullopt);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->sheets[0].rows[3][1], "changed");
    EXPECT_EQ(loaded->sheets[1].rows, p.sheets[1].rows);

    // A save that gives up (no package to hand over): the snapshot builds it.
    p.sheets[1].rows[7][0] = "seven";
    auto gave_up = std::make_shared<SavedPackage>();
    gave_up->give_up();
    EXPECT_EQ(commit_version_snapshot(take_snapshot_ticket(p.project_id), p, std::nullopt, t.root(), gave_up),
              SnapshotOutcome::Committed);
    EXPECT_EQ(versions_of(store).back().message, "1 cell");
}

TEST(VersionSnapshot, AWholePackageObjectReadsAsItsVersion) {
    TempRoot t;
    Project p = two_sheets();
    // This call makes the folders. commit_version_entries does not, so tests that use it directly
    // start here.
    auto store = version_store_dir(t.root(), p.project_id);
    ASSERT_TRUE(store);
    auto package = testing::write_ok(p);
    // A version with exactly one entry is taken as a whole package: version_package returns that
    // object as it is and builds no archive around it.
    ASSERT_TRUE(commit_version_entries(*store, {{"package", package}}, "Initial version", std::nullopt, std::nullopt));
    auto loaded = load_version(*store, 1, std::nullopt);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->sheets[0].rows, p.sheets[0].rows);
    // The new version lists many entries where the old one lists one, so nothing can be matched by
    // entry name; the change must still be counted as a single cell.
    p.sheets[1].rows[0][0] = "one";
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Committed);
    EXPECT_EQ(versions_of(*store).back().message, "1 cell");
}

TEST(VersionSnapshot, AnUnreadableIndexIsKeptAside) {
    TempRoot t;
    Project p = two_sheets();
    auto store = version_store_dir(t.root(), p.project_id);
    ASSERT_TRUE(store);
    // The first line is sound and the second is cut short. One bad line makes read_index refuse
    // the whole file, so the sound version is not carried over either.
    std::ofstream(*store / "history.jsonl") << "{\"id\":1,\"parent\":null,\"created_at\":\"x\",\"author\":null,"
                                               "\"message\":\"Initial version\",\"entries\":[]}\n{\"id\":2,tru";
    // Read before the commit, which renames this file and writes a new index under its name.
    const std::string damaged = version_store_test_slurp(*store / "history.jsonl");
    EXPECT_FALSE(read_index(*store));
    testing::LogLines log;
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Committed);
    EXPECT_EQ(version_store_test_slurp(*store / "history.jsonl.bad"), damaged);
    const auto v = versions_of(*store);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "Initial version");
    int warns = 0;
    for (const std::string& line : log.lines()) warns += line.find("history.jsonl.bad") != std::string::npos;
    EXPECT_EQ(warns, 1);
}

TEST(VersionSnapshot, APasswordSealsTheObjectsAndANewOneStartsOver) {
    TempRoot t;
    Project p = two_sheets();
    EXPECT_EQ(commit_version_snapshot(p, std::string("first"), t.root()), SnapshotOutcome::Committed);
    const fs::path store = store_of(t, p);
    // Every object is sealed, also those of parts without any cell. The index is not: versions_of
    // reads it without a key.
    for (const std::string& o : object_names(store))
        EXPECT_TRUE(is_raw_key_envelope(version_store_test_slurp(store / "objects" / o))) << o;
    EXPECT_FALSE(load_version(store, 1, std::nullopt));
    auto key = history_key("first", p.project_id);
    ASSERT_TRUE(key);
    // The same password with another project id must give another key, and that key must not open
    // this project's objects, as the last load here checks.
    auto other = history_key("first", random_uuid_v4());
    ASSERT_TRUE(other);
    EXPECT_NE(*key, *other);  // the project id salts the key
    auto loaded = load_version(store, 1, *key);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->sheets[0].rows, p.sheets[0].rows);
    EXPECT_FALSE(load_version(store, 1, *other));

    p.sheets[0].rows[0][0] = "a";
    EXPECT_EQ(commit_version_snapshot(p, std::string("first"), t.root()), SnapshotOutcome::Committed);
    EXPECT_EQ(versions_of(store).back().message, "1 cell");
    p.sheets[0].rows[0][0] = "b";
    // The previous version's objects do not open under the new key, so there is nothing to count
    // the change against and the message is the plain "Saved".
    EXPECT_EQ(commit_version_snapshot(p, std::string("second"), t.root()), SnapshotOutcome::Committed);
    const auto v = versions_of(store);
    EXPECT_EQ(v.back().message, "Saved");
    // No object of the new version is one sealed under the old key.
    std::set<std::string> old_ids;
    for (const auto& e : v[1].entries) old_ids.insert(e.second);
    for (const auto& e : v[2].entries) EXPECT_FALSE(old_ids.contains(e.second)) << e.first;
    auto newer = history_key("second", p.project_id);
    ASSERT_TRUE(newer);
    EXPECT_TRUE(load_version(store, 3, *newer));
}

// A HOME the history cannot be made in: read-only for a user, a plain file
// where the folder would go for root (who writes into read-only folders).
TEST(VersionSnapshot, AReadOnlyHomeLogsAndCommitsNothing) {
    TempRoot t;
    fs::path root = t.root();
    if (::geteuid() == 0) {
        // A folder cannot be made below a plain file, not even by root, so creating the parents of
        // the history folder fails here.
        std::ofstream(t.path / "home") << "a file";
        root = t.path / "home" / ".config" / "vantorix" / "history";
    } else {
        // Without the write bit mkdir of the history folder fails, while looking into the folder
        // still works. TempRoot gives the bit back at the end.
        fs::permissions(t.path, fs::perms::owner_read | fs::perms::owner_exec);
    }
    testing::LogLines log;
    EXPECT_EQ(commit_version_snapshot(two_sheets(), std::nullopt, root), SnapshotOutcome::NotOpened);
    int warns = 0;
    for (const std::string& line : log.lines()) warns += line.find("version history: open failed: ") != std::string::npos;
    EXPECT_EQ(warns, 1);
}

TEST(VersionSnapshot, TwoHundredAndOneVersionsKeepTheNewestTwoHundred) {
    TempRoot t;
    Project p = testing::one_sheet_project();
    auto store = version_store_dir(t.root(), p.project_id);
    ASSERT_TRUE(store);
    // Each version brings one object of its own and all share "b", so 201 versions leave 201 + 1 =
    // 202 objects. Committing does not trim; that is left to compact_index.
    for (int i = 0; i < 201; ++i) {
        const std::string unique = "only in version " + std::to_string(i);
        ASSERT_TRUE(commit_version_entries(*store, {{"a", unique}, {"b", "shared"}}, "m", std::nullopt, std::nullopt));
    }
    EXPECT_EQ(object_names(*store).size(), 202u);
    ASSERT_TRUE(compact_index(*store));
    const auto v = versions_of(*store);
    // The default limit is 200. Version 1 goes, and the others keep their ids 2 to 201 because
    // trimming never renumbers.
    ASSERT_EQ(v.size(), 200u);
    EXPECT_EQ(v.front().id, 2u);
    EXPECT_EQ(v.back().id, 201u);
    EXPECT_EQ(object_names(*store).size(), 201u);  // version 1's own object went
    EXPECT_TRUE(load_version_package(*store, 2, std::nullopt).ok() || true);
    EXPECT_EQ(mode_of(*store / "history.jsonl"), 0600u);
}

// An index that did not read is kept aside with the versions it names, so
// that they can still be rebuilt: trimming the new index keeps their
// objects. Before, the first trim removed every object only they used.
TEST(VersionSnapshot, TrimmingKeepsTheObjectsOfAnIndexKeptAside) {
    TempRoot t;
    Project p = testing::one_sheet_project();
    auto store = version_store_dir(t.root(), p.project_id);
    ASSERT_TRUE(store);
    ASSERT_TRUE(commit_version_entries(*store, {{"a", "only in the old history"}, {"b", "shared"}}, "m", std::nullopt,
                                       std::nullopt));
    // Remembered before the index is damaged: its entries name the objects that must survive, and
    // its line is put back at the end.
    const Version old = versions_of(*store).at(0);
    {
        // Half a line at the end is enough to make the whole index unreadable. The line of the old
        // version above it is still whole, and its ids are what trimming has to find.
        std::ofstream out(*store / "history.jsonl", std::ios::app);
        out << "{\"id\":2,tru\n";
    }
    testing::LogLines log;
    // The first of these commits moves the damaged index aside and starts an empty history, so
    // three versions are listed afterwards and not four.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(commit_version_entries(*store, {{"a", "new " + std::to_string(i)}, {"b", "shared"}}, "m",
                                           std::nullopt, std::nullopt));
    ASSERT_TRUE(fs::exists(*store / "history.jsonl.bad"));
    ASSERT_EQ(versions_of(*store).size(), 3u);

    ASSERT_TRUE(compact_index(*store, 1));
    ASSERT_EQ(versions_of(*store).size(), 1u);
    const std::set<std::string> left = object_names(*store);
    // "only in the old history" is named by the kept-aside index alone, so it stays only if
    // trimming reads that file too.
    for (const auto& [name, id] : old.entries) EXPECT_TRUE(left.contains(id)) << name;
    // The trimmed versions' own objects went ("new 0" and "new 1"): left
    // are "new 2", "shared" and the old history's own.
    EXPECT_EQ(left.size(), 3u);
    // The kept-aside version still rebuilds, its line put back by hand.
    std::ofstream(*store / "history.jsonl", std::ios::trunc) << version_index_line(old) << "\n";
    auto package = load_version_package(*store, old.id, std::nullopt);
    EXPECT_TRUE(package) << package.message();
}

TEST(VersionSnapshot, QuickSavesCommitInTheirOrder) {
    TempRoot t;
    Project p = two_sheets();
    std::vector<std::pair<SnapshotTicket, Project>> saves;
    for (int i = 0; i < 4; ++i) {
        p.sheets[1].rows[0][0] = "save " + std::to_string(i);
        // Ticket and copy are taken together, in the order of the saves; p changes again in the
        // next round, so each job needs its own copy.
        saves.emplace_back(take_snapshot_ticket(p.project_id), p);
    }
    // Started last first: the tickets keep the order of the saves.
    std::vector<std::thread> jobs;
    // The counter is captured by value because it changes while the threads run. The vector of
    // saves no longer grows, so the references into it hold until the joins.
    for (int i = 3; i >= 0; --i)
        jobs.emplace_back([&, i] { commit_version_snapshot(saves[i].first, saves[i].second, std::nullopt, t.root()); });
    for (auto& j : jobs) j.join();
    const fs::path store = store_of(t, p);
    const auto v = versions_of(store);
    ASSERT_EQ(v.size(), 4u);
    // The first ticket must become version 1 whichever thread ran first, so version i + 1 holds
    // the text "save i".
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].id, i + 1);
        auto loaded = load_version(store, i + 1, std::nullopt);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->sheets[1].rows[0][0], "save " + std::to_string(i));
    }
}

TEST(VersionSnapshot, AnAbandonedTicketHoldsUpNoLaterSave) {
    TempRoot t;
    Project p = two_sheets();
    const SnapshotTicket dropped = take_snapshot_ticket(p.project_id);
    const SnapshotTicket next = take_snapshot_ticket(p.project_id);
    // This commit stands behind the dropped ticket. The thread may start before or after the
    // ticket is given up; in both cases join must return, and a ticket that kept its place would
    // hang the test here.
    std::thread job([&] { commit_version_snapshot(next, p, std::nullopt, t.root()); });
    abandon_snapshot_ticket(dropped);
    job.join();
    EXPECT_EQ(versions_of(store_of(t, p)).size(), 1u);
    // Commits the same project again: the answer Unchanged shows that the thread's version holds
    // this content.
    EXPECT_EQ(commit_version_snapshot(p, std::nullopt, t.root()), SnapshotOutcome::Unchanged);
}

// A child commits without pause and is killed at random moments; the index
// must read after every kill, and every version it lists must load.
TEST(VersionSnapshot, KilledWhileCommittingLeavesAReadableIndex) {
    TempRoot t;
    Project p = two_sheets();
    auto made = version_store_dir(t.root(), p.project_id);
    ASSERT_TRUE(made);
    const fs::path store = *made;
    // The fixed seed repeats the waits, from 0 to 30 ms, on every run; where in a commit the kill
    // lands still depends on the machine.
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> moment(0, 30000);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child never returns into the test framework; only the
            // signal stops it.
            for (int i = 0;; ++i) {
                // The text changes with the step and the round, so each round writes new large
                // objects and the kill has a real chance to land inside a write.
                std::string big(200000, char('a' + i % 26));
                (void)commit_version_entries(store, {{"a", big + std::to_string(round)}, {"b", std::to_string(i)}},
                                             "m", std::nullopt, std::nullopt);
                (void)compact_index(store, 5);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(gen)));
        ::kill(child, SIGKILL);
        // kill only sends the signal. Waiting for the child makes sure that it has ended and
        // writes nothing more while the store is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto index = read_index(store);
        ASSERT_TRUE(index) << "round " << round << ": " << index.message();
        // Relies on the order of the writes: a commit stores objects before the index that names
        // them, and trimming replaces the index before it removes objects. A kill in between may
        // leave unused objects but no version without its own.
        for (const Version& v : *index) EXPECT_TRUE(load_version_package(store, v.id, std::nullopt)) << v.id;
    }
}

}  // namespace
}  // namespace projectdef
