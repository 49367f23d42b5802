/*
 * Checks how the state of a project window becomes a Project, and how that project reaches a file
 * through jobs handed to an executor. The collection tests build panes and tabs over in-memory
 * sheets, pass them to collect_project and compare the resulting records. The WriteProject tests
 * give write_project_to_path executors that store jobs instead of running them, so a test decides
 * which jobs run, in what order, and which are destroyed unrun. Tabs hold raw pointers, so a sheet
 * must outlive the window state that shows it.
 */
#include "projectdef/sheet/project_collect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "datatable/editing/commit.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/queue_host.h"
#include "projectdef/history/snapshot.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/open.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/tests/memory_secret_store.h"

namespace projectdef {
namespace {

using datatable::DataTable;
using testing::fresh_sheet;

// Returns a new sheet whose A1 holds the given text. enter_cell_text answers with something false
// when the entry is accepted, hence EXPECT_FALSE here and the ASSERT_FALSE calls below.
std::unique_ptr<DataTable> sheet_with(const std::string& a1) {
    auto sheet = fresh_sheet();
    EXPECT_FALSE(datatable::enter_cell_text(*sheet, 0, 0, a1));
    return sheet;
}

// The tab borrows the sheet by address. Two tabs made over one sheet therefore carry the same
// pointer, which is how a test shows a sheet twice.
WindowTab sheet_tab(std::uint64_t id, std::string name, const DataTable& sheet) {
    WindowTab tab;
    tab.kind = WindowTabKind::Sheet;
    tab.id = id;
    tab.name = std::move(name);
    tab.sheet = &sheet;
    return tab;
}
// The paper is just an address here, so the tests pass that of a local int. The source text and
// the ratio are fixed, and the expected PaperRecord below repeats them.
WindowTab paper_tab(std::uint64_t id, std::string name, const void* paper) {
    WindowTab tab;
    tab.kind = WindowTabKind::Paper;
    tab.id = id;
    tab.name = std::move(name);
    tab.paper = paper;
    tab.paper_source = "= Title";
    tab.paper_split_ratio = 0.25f;
    return tab;
}

// A fixed clock value, so that the timestamps of a collected project can be compared with literal
// text.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// A failed collection is recorded as a test failure and yields an empty Project, so the caller's
// checks go on without dereferencing a missing result.
Project collected(const ProjectWindowState& w) {
    auto p = collect_project(w, kNow);
    EXPECT_TRUE(p) << p.message();
    return p ? std::move(*p) : Project{};
}

// The saved index counts Sheet tabs up to and including the active tab, less one, and so differs
// from the tab's own position as soon as a Paper stands among them.
TEST(CollectProject, ActiveSheetCountsSheetTabsOfTheActivePane) {
    auto a = sheet_with("a");
    auto b = sheet_with("b");
    int paper = 0;
    ProjectWindowState w;
    w.panes = {WindowPane{{sheet_tab(1, "A", *a), sheet_tab(2, "B", *b)}, 1}};
    EXPECT_EQ(collected(w).active_sheet, 1u);
    w.panes[0].tabs.push_back(paper_tab(3, "Notes", &paper));
    // The tabs are now A, B, Notes. Two sheets stand at or before position 2, which gives 2 - 1 =
    // 1, the last sheet before the Paper.
    w.panes[0].active = 2;  // a Paper after the two sheets
    EXPECT_EQ(collected(w).active_sheet, 1u);
    w.panes[0].active = 0;
    EXPECT_EQ(collected(w).active_sheet, 0u);
    // The active position stays 0 while the tabs shift right, so the Paper is now the active one.
    // With no sheet counted the index stays at 0 and does not go below it.
    w.panes[0].tabs.insert(w.panes[0].tabs.begin(), paper_tab(4, "First", &paper));
    EXPECT_EQ(collected(w).active_sheet, 0u);  // no sheet up to the active tab
}

// Covers which tabs leave a record: sheets shown in two places share one saved sheet, previews and
// the Macros tab leave nothing, and closed tabs are kept with their flag set.
TEST(CollectProject, TabsPapersPreviewsAndClosedTabs) {
    auto a = sheet_with("a");
    auto b = sheet_with("b");
    auto closed = sheet_with("c");
    auto preview = sheet_with("p");
    int paper = 0;
    ProjectWindowState w;
    w.name = "Work";
    WindowTab macros;
    macros.kind = WindowTabKind::Macros;
    macros.name = "Macros";
    WindowTab peek = sheet_tab(5, "Peek", *preview);
    peek.preview = true;
    WindowTab folded = sheet_tab(2, "B", *b);
    folded.folder = "inputs";
    // Sheet A appears under two tabs, in different panes, and so does the paper. The two paper
    // tabs have ids 3 and 4, so a paper is not told apart by its tab's id.
    w.panes = {WindowPane{{sheet_tab(1, "A", *a), paper_tab(3, "Notes", &paper), macros, peek}, 0},
               WindowPane{{folded, paper_tab(4, "Notes", &paper), sheet_tab(6, "A mirror", *a)}, 0}};
    w.closed_tabs = {sheet_tab(7, "Old", *closed)};
    const Project p = collected(w);
    EXPECT_EQ(p.name, "Work");
    ASSERT_EQ(p.sheets.size(), 3u);  // A (twice shown), B, Old; no preview
    // Sheets are numbered in the order they are first met, pane by pane, with the closed tabs
    // last: A is 0, B is 1 and Old is 2.
    EXPECT_EQ(p.sheets[1].rows.at(0).at(0), "b");
    // The number in a record is an index into p.sheets. "A mirror" repeats 0 because it shows A's
    // sheet, and Old alone has the closed flag.
    EXPECT_EQ(p.tabs, (std::vector<TabMeta>{{"A", TabMetaKind::SheetTab, 0, false, ""},
                                            {"B", TabMetaKind::SheetTab, 1, false, "inputs"},
                                            {"A mirror", TabMetaKind::SheetTab, 0, false, ""},
                                            {"Old", TabMetaKind::SheetTab, 2, true, ""}}));
    ASSERT_EQ(p.papers.size(), 1u);  // shown in two panes, saved once
    EXPECT_EQ(p.papers[0], (PaperRecord{"Notes", "= Title", 0.25f, false, ""}));
    EXPECT_EQ(p.created_at, "2023-11-14T22:13:20Z");
    EXPECT_EQ(p.updated_at, p.created_at);
}

// A query tab names its result sheet by tab id in the window and by tab name in the project. The
// last field of each WindowQueryTab is that id, and the cases differ in what it leads to.
TEST(CollectProject, QueryTabsAndTheirResultSheets) {
    auto a = sheet_with("a");
    ProjectWindowState w;
    WindowTab peek = sheet_tab(8, "Peek", *a);
    peek.preview = true;
    w.panes = {WindowPane{{sheet_tab(1, "Result", *a), peek}, 0}};
    // Closed tabs are searched for result sheets too: id 9 is found here and gives the name
    // "Closed result".
    w.closed_tabs = {sheet_tab(9, "Closed result", *a)};
    w.query_tabs = {
        WindowQueryTab{10, "local", "SELECT 1", std::nullopt, true, 1},
        WindowQueryTab{11, "auto", "SELECT 2", std::nullopt, false, 8},  // a preview does not count
        WindowQueryTab{12, "warehouse", "SELECT 3", 4, false, 9},
        WindowQueryTab{13, "gone", "SELECT 4", std::nullopt, false, 99},
    };
    const Project p = collected(w);
    ASSERT_EQ(p.query_tabs.size(), 4u);
    EXPECT_EQ(p.query_tabs[0], (QueryTabRecord{10, "local", "SELECT 1", std::nullopt, true, "Result"}));
    EXPECT_EQ(p.query_tabs[1], (QueryTabRecord{11, "auto", "SELECT 2", std::nullopt, false, std::nullopt}));
    EXPECT_EQ(p.query_tabs[2], (QueryTabRecord{12, "warehouse", "SELECT 3", 4, false, "Closed result"}));
    // Id 99 belongs to no tab, so the record is still saved, without a result name.
    EXPECT_FALSE(p.query_tabs[3].result_sheet_name);
}

// Gives each test an empty folder of its own and a secret store in memory. The folder is cleared
// before a test as well as after it, because a run that ended early may have left files behind.
class WriteProject : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("vx-write-project-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    testing::MemorySecretStore store;
};

TEST_F(WriteProject, SavesRunInDispatchOrderWhateverOrderTheJobsStart) {
    auto a = sheet_with("first");
    ProjectWindowState w;
    w.panes = {WindowPane{{sheet_tab(1, "A", *a)}, 0}};
    // Jobs pile up here unrun. The saves below are thus both dispatched before either has written
    // anything.
    std::deque<std::function<void()>> jobs;
    std::vector<std::string> reports;
    SaveDispatch dispatch{[&](std::function<void()> job) { jobs.push_back(std::move(job)); },
                          [&](platform::Result<void> r) { reports.push_back(r ? "ok" : r.message()); }};
    const auto target = dir_ / "p.vantor";
    ASSERT_TRUE(write_project_to_path(w, SaveRequest{target}, store, dispatch));
    // The edit falls between the two saves, so the text found in the file tells which of them
    // wrote last.
    ASSERT_FALSE(datatable::enter_cell_text(*a, 0, 0, "second"));
    ASSERT_TRUE(write_project_to_path(w, SaveRequest{target, std::string("pw"), true}, store, dispatch));
    ASSERT_EQ(jobs.size(), 2u);
    // The newer save's job starts first and waits for the older one.
    std::thread newer(jobs[1]);
    // The older job has to run on this thread while the newer one waits on its own. Running
    // jobs[1] here first would block for good, since nothing would then serve the earlier turn.
    jobs[0]();
    newer.join();
    EXPECT_EQ(reports, (std::vector<std::string>{"ok", "ok"}));
    // The older save had no password. Failing to open without one shows that the sealed file of
    // the second save replaced the plain one.
    EXPECT_FALSE(project_open(target.string(), std::nullopt));  // sealed by the newer save
    auto opened = project_open(target.string(), std::string("pw"));
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->sheets.at(0).rows.at(0).at(0), "second");
    EXPECT_EQ(store.loads + store.stores, 0);  // no connections: the store is never asked
}

// Runs a save's job; a job that waits for a turn nobody will serve fails
// the test (the process ends: the blocked thread cannot be joined).
void run_or_fail(const std::function<void()>& job, const std::string& what) {
    // The promise is fulfilled after the job returns, which lets this thread wait with a time
    // limit; std::thread::join has none.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The lambda captures by reference. That holds because this function either joins the thread
    // before returning or ends the process.
    std::thread runner([&] {
        job();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": the save still waits for the turn of a dropped one";
        // std::_Exit does not flush the stdio buffers, so the failure message is pushed out first.
        std::fflush(stdout);
        std::_Exit(1);
    }
    runner.join();
}

// Destroying a save's job has to release its place in the file's queue. Otherwise the next kept
// save would wait for a turn that never ends, which run_or_fail turns into a failure.
TEST_F(WriteProject, ADroppedSaveGivesUpItsTurnForTheSameFile) {
    // Each case saves one file several times: 'd' drops the save's job
    // unrun (its write, and its snapshot when it has one), 'k' keeps it;
    // the kept ones then run in dispatch order and the last kept save's
    // text is in the file.
    const struct {
        const char* saves;
        bool snapshots;
    } cases[] = {
        {"dk", false},   // dropped while its turn was being served
        {"kdk", false},  // dropped before its turn came
        {"ddk", false},
        {"kddk", false},
        {"dk", true},  // with the version snapshot dropped as well
        {"kdk", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.saves) + (c.snapshots ? " with snapshots" : ""));
        auto a = sheet_with("start");
        ProjectWindowState w;
        w.panes = {WindowPane{{sheet_tab(1, "A", *a)}, 0}};
        // Versions are stored under the project's id, so the window needs one before a snapshot is
        // asked for.
        w.project_id = random_uuid_v4();
        std::deque<std::function<void()>> writes, snapshots;
        std::vector<std::string> reports;
        SaveDispatch dispatch{[&](std::function<void()> job) { writes.push_back(std::move(job)); },
                              [&](platform::Result<void> r) { reports.push_back(r ? "ok" : r.message()); }};
        // The snapshot executor is set just for the cases that want one. It has a queue of its
        // own, so that a write and its snapshot can be kept or dropped together.
        if (c.snapshots) dispatch.snapshot = [&](std::function<void()> job) { snapshots.push_back(std::move(job)); };
        // A new file for each case keeps the turns of one case from affecting the next.
        const auto target = dir_ / ("p" + std::to_string(round++) + ".vantor");
        std::vector<std::function<void()>> kept;
        std::string last_kept;
        const std::string saves = c.saves;
        for (size_t i = 0; i < saves.size(); ++i) {
            const std::string text = "save " + std::to_string(i);
            ASSERT_FALSE(datatable::enter_cell_text(*a, 0, 0, text));
            SaveRequest request{target, std::nullopt, c.snapshots};
            request.history_root = dir_ / "history";
            ASSERT_TRUE(write_project_to_path(w, request, store, dispatch));
            // Both queues are emptied at the end of each pass, so what is found here belongs to
            // the save just dispatched.
            ASSERT_EQ(writes.size(), 1u);
            ASSERT_EQ(snapshots.size(), c.snapshots ? 1u : 0u);
            // The write goes before its snapshot, as the snapshot waits for the package that the
            // write hands over. run_or_fail later runs the jobs singly, so the reverse order would
            // stall.
            if (saves[i] == 'k') {
                kept.push_back(std::move(writes.front()));
                if (c.snapshots) kept.push_back(std::move(snapshots.front()));
                last_kept = text;
            }
            writes.clear();  // a dropped job is destroyed unrun
            snapshots.clear();
        }
        for (size_t i = 0; i < kept.size(); ++i) run_or_fail(kept[i], "job " + std::to_string(i));
        // One report per kept write: "kddk" gives two. Dropped saves and snapshots add none.
        EXPECT_EQ(reports, std::vector<std::string>(std::count(saves.begin(), saves.end(), 'k'), "ok"));
        auto opened = project_open(target.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        EXPECT_EQ(opened->sheets.at(0).rows.at(0).at(0), last_kept);
        // A later save of the same file, on its own, runs at once.
        ASSERT_FALSE(datatable::enter_cell_text(*a, 0, 0, "after"));
        // By now the earlier turns have been served or given up. This save would hang in
        // run_or_fail if one of them were still open.
        ASSERT_TRUE(write_project_to_path(w, SaveRequest{target}, store, dispatch));
        ASSERT_EQ(writes.size(), 1u);
        run_or_fail(writes.front(), "the later save");
        writes.clear();
        opened = project_open(target.string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        EXPECT_EQ(opened->sheets.at(0).rows.at(0).at(0), "after");
    }
}

// The content of a save is fixed when write_project_to_path returns, not when its job runs. Edits
// made in between must reach the sheet and leave the file alone.
TEST_F(WriteProject, TheFileShowsTheSheetAsItWasWhenTheSaveStarted) {
    auto a = sheet_with("before");
    // The formula depends on A1, so its saved value shows which text it was computed from:
    // "before" has 6 characters and "after the save" has 14.
    ASSERT_FALSE(datatable::enter_cell_text(*a, 1, 0, "=LEN(A1)"));
    ProjectWindowState w;
    w.panes = {WindowPane{{sheet_tab(1, "A", *a)}, 0}};
    std::function<void()> job;
    SaveDispatch dispatch{[&](std::function<void()> j) { job = std::move(j); }, [](platform::Result<void> r) {
                              EXPECT_TRUE(r) << r.message();
                          }};
    const auto target = dir_ / "p.vantor";
    ASSERT_TRUE(write_project_to_path(w, SaveRequest{target}, store, dispatch));
    // Edits made while the save waits for its job change the sheet only.
    ASSERT_FALSE(datatable::enter_cell_text(*a, 0, 0, "after the save"));
    ASSERT_FALSE(datatable::enter_cell_text(*a, 2, 0, "new"));
    ASSERT_TRUE(job);
    job();
    auto opened = project_open(target.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    const ProjectSheet& saved = opened->sheets.at(0);
    // Row 2 was typed after the save started, so the file holds the two earlier rows.
    ASSERT_EQ(saved.rows.size(), 2u);
    EXPECT_EQ(saved.rows[0][0], "before");
    EXPECT_EQ(saved.rows[1][0], "6");  // the formula's value at the save's start
    EXPECT_EQ(a->cell_input_text(0, 0), "after the save");
    EXPECT_EQ(a->stored_value_text(1, 0), "14");
}

// When a sheet cannot be collected, the save ends before a job is dispatched: the existing file
// stays as it was and the caller learns the reason.
TEST_F(WriteProject, AFailedCollectionWritesNothing) {
    const auto target = dir_ / "p.vantor";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // save begins.
    std::ofstream(target) << "old";
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable view{std::make_unique<datatable::testing::QueueHost>(queue)};
    view.load_dataset(datatable::testing::dataset_over(datatable::testing::make_source(true), true));
    // Runs the background work queued by loading the data set, so the sheet is settled before it
    // is changed by hand.
    datatable::testing::drain(*queue, view);
    auto derived = std::make_shared<datatable::DerivedColumns>();
    (*derived)[6].name = "bad";
    (*derived)[6].formula = "=NOSUCHFUNCTION(A1)";
    // The column is put straight into the sheet's state, without going through cell entry. The
    // unknown function is therefore met during the export.
    view.data.derived_columns = derived;
    ProjectWindowState w;
    w.panes = {WindowPane{{sheet_tab(1, "Data", view)}, 0}};
    int spawned = 0;
    std::vector<std::string> reports;
    SaveDispatch dispatch{[&](std::function<void()>) { ++spawned; },
                          [&](platform::Result<void> r) { reports.push_back(r ? "ok" : r.message()); }};
    auto ticket = write_project_to_path(w, SaveRequest{target}, store, dispatch);
    ASSERT_FALSE(ticket);
    // rfind with position 0 tests for a prefix. The rest of the message is left open.
    EXPECT_EQ(ticket.message().rfind("export_parquet: sheet Data: ", 0), 0u) << ticket.message();
    EXPECT_EQ(spawned, 0);
    // The failure reaches the caller twice with the same text: as the returned result and as a
    // single report.
    EXPECT_EQ(reports, std::vector<std::string>{ticket.message()});
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

// A save's snapshot is dispatched after its write, so that an executor
// running its jobs one at a time in order has written (and handed over
// the package) by the time the snapshot waits for it. A password's save
// hands nothing over; a write dropped unrun gives up: the snapshot then
// builds the package itself.
TEST_F(WriteProject, TheSnapshotFollowsItsWriteAndTakesItsPackage) {
    auto a = sheet_with("first");
    ProjectWindowState w;
    w.panes = {WindowPane{{sheet_tab(1, "A", *a)}, 0}};
    w.project_id = random_uuid_v4();
    // Writes and snapshots share one labelled queue, so the order of dispatch across the two kinds
    // can be seen.
    std::deque<std::pair<std::string, std::function<void()>>> jobs;
    std::vector<std::string> reports;
    SaveDispatch dispatch{[&](std::function<void()> job) { jobs.emplace_back("write", std::move(job)); },
                          [&](platform::Result<void> r) { reports.push_back(r ? "ok" : r.message()); }};
    dispatch.snapshot = [&](std::function<void()> job) { jobs.emplace_back("snapshot", std::move(job)); };
    const auto root = dir_ / "history";
    // Runs the queue as a single worker would, front to back, and returns the labels in the order
    // run. A job leaves the queue before it runs.
    auto run_in_order = [&] {
        std::vector<std::string> order;
        while (!jobs.empty()) {
            auto [kind, job] = std::move(jobs.front());
            jobs.pop_front();
            order.push_back(kind);
            job();
        }
        return order;
    };
    // The cases build on one another, as they share the sheet, the project id and the history
    // folder. Each changes A1, so after the first version the message is "1 cell", also for the
    // version that follows the dropped write.
    const struct {
        std::optional<std::string> password;
        bool drop_the_write;
        const char* cell;
        const char* message;
    } cases[] = {
        {std::nullopt, false, "first", "Initial version"},
        {std::nullopt, false, "second", "1 cell"},
        {std::nullopt, true, "third", "1 cell"},
        {std::string("pw"), false, "fourth", "1 cell"},  // sealed from here; the plain version still opens
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(datatable::enter_cell_text(*a, 0, 0, c.cell));
        // A file of its own each: a dropped write never serves its turn.
        SaveRequest request{dir_ / (std::string(c.cell) + ".vantor"), c.password, true};
        request.history_root = root;
        ASSERT_TRUE(write_project_to_path(w, request, store, dispatch));
        if (c.drop_the_write) {
            ASSERT_EQ(jobs.front().first, "write");
            // Popping destroys the write's job unrun. The snapshot left behind must not wait for a
            // package from it.
            jobs.pop_front();
        }
        EXPECT_EQ(run_in_order(), c.drop_the_write ? std::vector<std::string>{"snapshot"}
                                                   : (std::vector<std::string>{"write", "snapshot"}))
            << c.cell;
        // The index is read again after each case; its last entry is the version just made.
        auto index = read_index(root / uuid_text(w.project_id));
        ASSERT_TRUE(index) << index.message();
        ASSERT_FALSE(index->empty());
        EXPECT_EQ(index->back().message, c.message) << c.cell;
        // The history key is derived from the password and the project id. Versions saved without
        // a password are loaded without a key.
        auto key = c.password ? std::optional<CredentialKey>(*history_key(*c.password, w.project_id)) : std::nullopt;
        auto loaded = load_version(root / uuid_text(w.project_id), index->back().id, key);
        ASSERT_TRUE(loaded) << loaded.message();
        EXPECT_EQ(loaded->sheets.at(0).rows.at(0).at(0), c.cell);
        EXPECT_FALSE(loaded->embedded_credential_key) << "a version never holds the credential key";
    }
    // Four saves were dispatched and one write was dropped, which leaves three reports; snapshots
    // do not report.
    EXPECT_EQ(reports, (std::vector<std::string>{"ok", "ok", "ok"}));
}

}  // namespace
}  // namespace projectdef
