#include "datatable/data_table.h"

#include "datatable/profile/quick_info.h"
#include "datatable/tests/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <limits>

namespace datatable {
namespace {

using testing::ScratchDir;

// Queues background work; the test decides when each job runs and lands.
class FakeHost : public SheetHost {
public:
    void notify() override { ++notifies; }
    void spawn_background(std::function<UiStep()> work) override { jobs.push_back(std::move(work)); }

    // Runs the oldest job's background half and returns its UI step.
    UiStep run_next() {
        auto work = std::move(jobs.front());
        jobs.pop_front();
        return work();
    }
    void drain(DataTable& sheet) {
        while (!jobs.empty()) run_next()(sheet);
    }

    std::deque<std::function<UiStep()>> jobs;
    int notifies = 0;
};

std::shared_ptr<const Dataset> shared(Dataset d) { return std::make_shared<const Dataset>(std::move(d)); }

std::shared_ptr<const Dataset> data_view(const ScratchDir& dir, const char* name, uint64_t rows) {
    auto path = dir.copy_to(name, "SELECT i AS n, 'r' || i AS label FROM range(" + std::to_string(rows) + ") t(i)",
                            "FORMAT PARQUET");
    auto loaded = load_file(path, 0);
    if (!loaded) ADD_FAILURE() << loaded.message();
    return shared(std::move(loaded).value());
}

TEST(Sheet, NewSheetHasItsDefaults) {
    DataTable sheet(std::make_unique<FakeHost>());
    ASSERT_EQ(sheet.view.column_names.size(), 26u);
    EXPECT_EQ(sheet.view.column_names.front(), "A");
    EXPECT_EQ(sheet.view.column_names.back(), "Z");
    EXPECT_EQ(sheet.view.col_widths, std::vector<float>(26, 80.0f));
    EXPECT_EQ(sheet.view.row_height, 20.0f);
    EXPECT_EQ(sheet.view.cursor, (Cell{0, 0}));
    EXPECT_EQ(sheet.view.selection_anchor, (Cell{0, 0}));
    EXPECT_EQ(sheet.view.grid_rows.item_count(), 100'000u);
    EXPECT_EQ(sheet.view.data_view_rows.item_count(), 0u);
    EXPECT_EQ(sheet.view.used_rows, 0u);
    EXPECT_EQ(sheet.view.used_cols, 26u);
    EXPECT_EQ(sheet.view.visible_cols.size(), 26u);
    EXPECT_EQ(sheet.row_count(), 100'000u);
    EXPECT_EQ(sheet.col_count(), 26u);
    EXPECT_FALSE(sheet.data.dataset);
    EXPECT_FALSE(sheet.is_data_view());
}

TEST(Sheet, InstallingADatasetResetsTheSheet) {
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    // Old content and state that must not survive the installation.
    sheet.history.undo_stack.push_back(HistoryEntry{});
    sheet.history.redo_stack.push_back(HistoryEntry{});
    sheet.view.frozen_rows = 2;
    sheet.view.frozen_cols = 1;
    sheet.edit.edit_mode = EditMode::Editing;
    sheet.edit.edit_buffer = "=SUM(A1:A3";
    sheet.content.cell_store->set_text(1, 1, "old");
    sheet.content.cell_texts = std::make_shared<CellTextMap>(CellTextMap{{Cell{1, 1}, "old"}});
    sheet.spill.spill_keys = std::make_shared<CellSet>(CellSet{Cell{2, 1}});
    sheet.data.derived_columns = std::make_shared<DerivedColumns>(DerivedColumns{{4, DerivedColumn{"=A1*2", "", {}}}});
    sheet.view.hidden_rows.insert(3);
    make_exclusive(sheet.format.cell_styles)[Cell{1, 1}] = 3;
    make_exclusive(sheet.format.col_styles)[1] = 2;
    const std::vector<sheetcore::MergeRecord> merge = {{0, 0, 2, 2}};
    sheet.load_merges(merge);
    const std::vector<HyperlinkRecord> link = {{1, 1, "https://example.org", std::nullopt}};
    sheet.load_hyperlinks(link);
    sheet.edit.modified = true;
    sheet.edit.view_only = true;
    sheet.edit.read_only_notice = true;
    uint64_t edits = sheet.content.change_counter;
    uint32_t editor = sheet.edit.editor_generation;

    std::vector<TextRow> rows(10, TextRow{"1", "2", "3"});
    sheet.load_dataset(shared(Dataset::from_rows("q", {"x", "y", "z"}, rows)));

    EXPECT_EQ(sheet.view.used_cols, 3u);
    EXPECT_EQ(sheet.view.visible_cols, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(sheet.view.used_rows, 11u);
    EXPECT_EQ(sheet.view.data_view_rows.item_count(), 100'000u);
    EXPECT_EQ(sheet.view.column_names, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(sheet.view.col_widths, (std::vector<float>{120.0f, 120.0f, 120.0f}));
    EXPECT_TRUE(sheet.history.undo_stack.empty());
    EXPECT_TRUE(sheet.history.redo_stack.empty());
    EXPECT_EQ(sheet.view.frozen_rows, 0u);
    EXPECT_EQ(sheet.view.frozen_cols, 0u);
    EXPECT_FALSE(sheet.view.cursor);
    EXPECT_FALSE(sheet.view.selection_anchor);
    EXPECT_EQ(sheet.edit.edit_mode, EditMode::Idle);
    EXPECT_TRUE(sheet.edit.edit_buffer.empty());
    EXPECT_TRUE(sheet.content.cell_texts->empty());
    EXPECT_EQ(sheet.content.cell_store->text_at(1, 1), "");
    EXPECT_TRUE(sheet.spill.spill_keys->empty());
    EXPECT_TRUE(sheet.data.derived_columns->empty());
    EXPECT_TRUE(sheet.view.hidden_rows.empty());
    EXPECT_TRUE(sheet.format.cell_styles->empty());
    EXPECT_TRUE(sheet.format.col_styles->empty());
    EXPECT_EQ(sheet.format.merges->size(), 1u) << "merges are left for the loader to replace";
    EXPECT_EQ(sheet.links.hyperlinks->size(), 1u) << "hyperlinks are left for the loader to replace";
    EXPECT_FALSE(sheet.edit.modified);
    EXPECT_TRUE(sheet.edit.view_only) << "view-only access outlives a new data set";
    EXPECT_FALSE(sheet.edit.read_only_notice);
    EXPECT_EQ(sheet.content.change_counter, edits + 1);
    EXPECT_EQ(sheet.edit.editor_generation, editor + 1);
    EXPECT_EQ(host.notifies, 1);
    EXPECT_TRUE(host.jobs.empty()) << "an in-memory data set asks for no window";
}

TEST(Sheet, RowListCountFollowsTheDataSet) {
    DataTable sheet(std::make_unique<FakeHost>());
    Dataset big = Dataset::from_rows("big", {"a"}, {});
    big.total_rows = 250'000;
    sheet.load_dataset(shared(big));
    EXPECT_EQ(sheet.view.data_view_rows.item_count(), 250'000u);
    EXPECT_EQ(sheet.row_count(), 250'000u);
}

TEST(Sheet, ExtentInfo) {
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    EXPECT_EQ(sheet.extent_info(), (SheetExtent{std::nullopt, 0, 0, false}));
    sheet.content.cell_texts = std::make_shared<CellTextMap>(CellTextMap{{Cell{20, 7}, ""}});
    EXPECT_EQ(sheet.extent_info(), (SheetExtent{std::nullopt, 0, 0, false}));
    sheet.content.cell_texts = std::make_shared<CellTextMap>(CellTextMap{{Cell{9, 2}, "x"}, {Cell{20, 7}, ""}});
    EXPECT_EQ(sheet.extent_info(), (SheetExtent{std::nullopt, 10, 3, false}));
    sheet.content.text_rows_extent.reset();
    sheet.content.text_cols_extent.reset();
    EXPECT_EQ(sheet.row_extent(), 21u);
    EXPECT_EQ(sheet.col_extent(), 26u);  // used_cols of a plain sheet

    ScratchDir dir;
    auto dv = data_view(dir, "e.parquet", 5);
    sheet.load_dataset(dv);
    host.drain(sheet);
    SheetExtent e = sheet.extent_info();
    EXPECT_EQ(e.source_path, path_to_utf8(*dv->source_path));
    EXPECT_EQ(e.data_rows, 5u);
    EXPECT_EQ(e.columns, 2u);
    EXPECT_TRUE(e.data_view);
}

// --- window arithmetic ---------------------------------------------------------

TEST(WindowPaging, StartAndBoundsOfANewWindow) {
    struct Case {
        uint64_t row;
        uint64_t total;
        uint64_t start;
        WindowBounds bounds;
    } cases[] = {
        {99'000, 100'001, 90'001, {90'000, 10'000}},
        {5'000, 100'001, 0, {0, 9'999}},
        {5'001, 100'001, 1, {0, 10'000}},
        {0, 1, 0, {0, 0}},
        {0, 0, 0, {0, 0}},
        {0, 4, 0, {0, 3}},
        {50'000, 12'000, 2'000, {1'999, 10'000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_start_for(c.row, c.total), c.start) << c.row << " of " << c.total;
        EXPECT_EQ(window_bounds(c.start, c.total), c.bounds) << c.row << " of " << c.total;
    }
}

TEST(WindowPaging, WhichRowsAWindowServes) {
    Dataset d;
    d.total_rows = 100'001;
    d.rows.assign(10'000, TextRow{"x"});
    EXPECT_TRUE(window_serves(d, 0));
    EXPECT_TRUE(window_serves(d, 7'499));
    EXPECT_FALSE(window_serves(d, 7'500));
    d.first_window_row = 90'001;  // pinned to the end: nothing further to fetch
    EXPECT_FALSE(window_serves(d, 90'000));
    EXPECT_TRUE(window_serves(d, 90'001));
    EXPECT_TRUE(window_serves(d, 100'000));
    d.first_window_row = 50'000;
    EXPECT_TRUE(window_serves(d, 57'499));
    EXPECT_FALSE(window_serves(d, 57'500));
    Dataset header_only;
    header_only.total_rows = 100'001;
    header_only.rows = {TextRow{"n"}};
    EXPECT_FALSE(window_serves(header_only, 0));
}

// --- fetching and installing --------------------------------------------------------

TEST(WindowPaging, FetchedWindowReplacesTheDataSet) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    auto dv = data_view(dir, "w.parquet", 100'000);
    sheet.load_dataset(dv);
    EXPECT_TRUE(host.jobs.empty()) << "the load's first window serves row 0";

    sheet.ensure_rows_loaded(99'000);
    EXPECT_TRUE(sheet.data.window_fetch_in_flight);
    ASSERT_EQ(host.jobs.size(), 1u);
    host.drain(sheet);
    EXPECT_FALSE(sheet.data.window_fetch_in_flight);
    ASSERT_NE(sheet.data.dataset, dv);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 90'001u);
    ASSERT_EQ(sheet.data.dataset->rows.size(), 10'000u);
    EXPECT_EQ(sheet.data.dataset->rows.front(), (TextRow{"90000", "r90000"}));
    EXPECT_EQ(sheet.data.dataset->rows.back(), (TextRow{"99999", "r99999"}));
    EXPECT_EQ(sheet.data.dataset->total_rows, 100'001u);
    EXPECT_EQ(sheet.data.dataset->lazy_source, dv->lazy_source);
    EXPECT_EQ(sheet.data.dataset->column_kinds.size(), 2u);
    EXPECT_EQ(sheet.data.dataset->column_names, dv->column_names);

    // Back to the top: the window at 0 starts with the header row.
    sheet.ensure_rows_loaded(10);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 0u);
    EXPECT_EQ(sheet.data.dataset->rows.front(), (TextRow{"n", "label"}));
    EXPECT_EQ(sheet.data.dataset->rows[1], (TextRow{"0", "r0"}));
}

TEST(WindowPaging, RequestDuringAFetchIsRecheckedWhenItLands) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    sheet.load_dataset(data_view(dir, "r.parquet", 100'000));
    sheet.ensure_rows_loaded(30'000);
    sheet.ensure_rows_loaded(60'000);  // in flight: remembered, not started
    ASSERT_EQ(host.jobs.size(), 1u);
    host.run_next()(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 25'000u);
    // The remembered row is not served by the new window, so it fetches now.
    ASSERT_EQ(host.jobs.size(), 1u);
    EXPECT_TRUE(sheet.data.window_fetch_in_flight);
    host.run_next()(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 55'000u);
    EXPECT_TRUE(host.jobs.empty());

    // A remembered row that the landed window serves starts nothing.
    sheet.ensure_rows_loaded(80'000);
    sheet.ensure_rows_loaded(76'000);
    host.run_next()(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 75'000u);
    EXPECT_TRUE(host.jobs.empty());
    EXPECT_FALSE(sheet.data.window_fetch_in_flight);
}

TEST(WindowPaging, LateFetchForAnOlderDataSetIsDropped) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    sheet.load_dataset(data_view(dir, "old.parquet", 100'000));
    sheet.ensure_rows_loaded(50'000);
    ASSERT_EQ(host.jobs.size(), 1u);
    auto late = host.run_next();

    auto fresh = data_view(dir, "new.parquet", 30);
    sheet.load_dataset(fresh);
    EXPECT_FALSE(sheet.data.window_fetch_in_flight);
    late(sheet);
    EXPECT_EQ(sheet.data.dataset, fresh);
    EXPECT_FALSE(sheet.data.window_fetch_in_flight);

    // A data set with a source of its own of the same shape is no match either.
    sheet.load_dataset(data_view(dir, "other.parquet", 100'000));
    sheet.ensure_rows_loaded(50'000);
    auto for_other = host.run_next();
    auto replacement = data_view(dir, "replacement.parquet", 100'000);
    sheet.load_dataset(replacement);
    for_other(sheet);
    EXPECT_EQ(sheet.data.dataset, replacement);
}

TEST(WindowPaging, SortedFetchAndLateFetchForTheOldSort) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    auto dv = data_view(dir, "s.parquet", 100'000);
    sheet.load_dataset(dv);
    sheet.ensure_rows_loaded(50'000);
    auto unsorted = host.run_next();

    dv->lazy_source->set_sort(SortSpec{"n", false});
    sheet.restart_window();
    ASSERT_EQ(host.jobs.size(), 1u);
    ASSERT_EQ(sheet.data.dataset->rows.size(), 1u) << "the old order's rows are dropped at once";
    unsorted(sheet);  // the old order's window must not land
    EXPECT_EQ(sheet.data.dataset->rows.size(), 1u);
    EXPECT_TRUE(sheet.data.window_fetch_in_flight);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 0u);
    EXPECT_EQ(sheet.data.dataset->rows[0], (TextRow{"n", "label"}));
    EXPECT_EQ(sheet.data.dataset->rows[1], (TextRow{"99999", "r99999"}));

    sheet.ensure_rows_loaded(99'000);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.dataset->first_window_row, 90'001u);
    EXPECT_EQ(sheet.data.dataset->rows.front(), (TextRow{"9999", "r9999"}));
}

TEST(WindowPaging, FailedFetchKeepsTheWindowAndIsNotSentAgainUntilTheSortChanges) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    auto dv = data_view(dir, "f.parquet", 100'000);
    sheet.load_dataset(dv);
    dv->lazy_source->set_sort(SortSpec{"no such column", true});
    sheet.restart_window();
    host.drain(sheet);
    ASSERT_EQ(sheet.data.dataset->rows.size(), 1u);  // the header alone
    EXPECT_FALSE(sheet.data.window_fetch_in_flight);
    ASSERT_TRUE(sheet.recalc.status_text);
    EXPECT_EQ(sheet.recalc.status_text->rfind("fetch_window: ", 0), 0u);
    sheet.ensure_rows_loaded(0);
    EXPECT_TRUE(host.jobs.empty()) << "the failing statement is not sent again";
    dv->lazy_source->set_sort(std::nullopt);
    sheet.restart_window();
    ASSERT_EQ(host.jobs.size(), 1u);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.dataset->rows.size(), 10'000u);
}

TEST(WindowPaging, DerivedColumnsAreComputedWithEachWindow) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    sheet.load_dataset(data_view(dir, "d.parquet", 100'000));
    host.drain(sheet);
    DerivedColumn twice{"=A1*2", "derived_d", {}, "(\"n\" * 2)", {0}};
    DerivedColumn bad{"=VALUE(B1)", "derived_f", {}, "CAST(\"label\" AS DOUBLE)", {1}};
    sheet.data.derived_columns = std::make_shared<DerivedColumns>(DerivedColumns{{3, twice}, {5, bad}});
    sheet.ensure_rows_loaded(50'000);
    ASSERT_EQ(host.jobs.size(), 1u) << "one job for the rows and their derived values";
    host.drain(sheet);
    ASSERT_EQ(sheet.data.dataset->first_window_row, 45'000u);
    const DerivedColumns& cols = *sheet.data.derived_columns;
    EXPECT_EQ(cols.at(3).texts.size(), 10'000u);
    EXPECT_EQ(cols.at(3).texts.at(45'000), std::to_string(2 * std::stoll(sheet.cell_input_text(45'000, 0))));
    EXPECT_TRUE(cols.at(5).texts.empty()) << "a failing column keeps its definition, not old rows";
    sheet.ensure_rows_loaded(0);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.derived_columns->at(3).texts.size(), 9'999u);
    EXPECT_EQ(sheet.data.derived_columns->at(3).texts.count(45'000), 0u);
}

TEST(WindowPaging, EmptySourceRunsNoStatement) {
    ScratchDir dir;
    DataTable sheet(std::make_unique<FakeHost>());
    FakeHost& host = static_cast<FakeHost&>(sheet.host());
    auto empty = data_view(dir, "z.parquet", 0);
    sheet.load_dataset(empty);
    // The header-only window serves nothing, so row 0 is fetched: limit 0.
    ASSERT_EQ(host.jobs.size(), 1u);
    host.drain(sheet);
    EXPECT_EQ(sheet.data.dataset->rows, (std::vector<TextRow>{{"n", "label"}}));
}

}  // namespace
}  // namespace datatable

// --- a Data View's first window before its row count -------------------------

#include "datatable/editing/commit.h"
#include "datatable/selection/context_menu.h"
#include "datatable/selection/filter.h"
#include "datatable/selection/search.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/queue_host.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace datatable {
namespace {

// The sheet shows the first rows of a large CSV while its rows are still
// being counted, with the estimate as its extent; when the count lands the
// extent is exact and a formula over more rows than the estimate held is
// computed again over all of them.
// A Data View sheet over a file DuckDB writes into a scratch folder, with
// its background work run when the test says so.
struct QueuedDataView {
    // Writes the rows of `select` into `name` (`format`: DuckDB's COPY
    // options) and opens the file as the sheet's Data View.
    void open(const char* name, const std::string& select, const char* format) {
        auto loaded = load_file(dir.copy_to(name, select, format), 0);
        ASSERT_TRUE(loaded) << loaded.message();
        sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    }
    ScratchDir dir;
    std::shared_ptr<testing::HostQueue> queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
};

// A file opened into a sheet as the program opens it: a Data View when
// `threshold` is 0, held in memory when the threshold is past its size.
struct OpenedSheet {
    OpenedSheet(const std::filesystem::path& path, uint64_t threshold) {
        auto loaded = load_file(path, threshold);
        EXPECT_TRUE(loaded) << loaded.message();
        if (!loaded) return;
        sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
        drain();
        EXPECT_EQ(sheet.is_data_view(), threshold == 0);
        opened = true;
    }
    ~OpenedSheet() {
        if (sheet.data.dataset && sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
    }
    void drain() { testing::drain(*queue, sheet); }
    std::shared_ptr<testing::HostQueue> queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    bool opened = false;
};

TEST(DataViewRowCount, FirstWindowShowsBeforeTheCountLands) {
    const uint64_t rows = 25'000;
    QueuedDataView view;
    view.open("big.csv", fmt::format("SELECT i AS n, 'x' || i AS label FROM range({}) t(i)", rows),
              "FORMAT CSV, HEADER");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    const auto& queue = view.queue;

    // Before any background work: the first window is there, the count is
    // an estimate.
    EXPECT_EQ(sheet.stored_value_text(1, 0), "0");
    EXPECT_EQ(sheet.stored_value_text(9'999, 0), "9998");
    SheetExtent before = sheet.extent_info();
    EXPECT_TRUE(before.rows_estimated);
    EXPECT_EQ(sheet.view.used_rows, before.data_rows + 1);

    ASSERT_FALSE(enter_cell_text(sheet, 1, 1, "=SUM(A1:A40000)"));
    testing::drain(*queue, sheet);

    SheetExtent after = sheet.extent_info();
    EXPECT_FALSE(after.rows_estimated);
    EXPECT_EQ(after.data_rows, rows);
    EXPECT_EQ(sheet.view.used_rows, rows + 1);
    EXPECT_EQ(sheet.stored_value_text(1, 1), fmt::format("{}", rows * (rows - 1) / 2));
    sheet.data.dataset->lazy_source->wait_for_copy();
}

// A CSV of `rows` rows whose first 10,000 labels are short and the rest long:
// the row count estimated from the first rows' bytes is far above the real one.
void open_skewed_csv(QueuedDataView& view, uint64_t rows) {
    view.open("skew.csv",
              fmt::format("SELECT i AS n, CASE WHEN i < 10000 THEN 'a' ELSE repeat('y', 50) END AS label "
                          "FROM range({}) t(i)",
                          rows),
              "FORMAT CSV, HEADER");
}

// Ctrl+End before the count lands goes to the estimate's last row; when the
// count lands below it, the cursor comes back to the last row and that row's
// record is shown. The first rows are short and the rest long, so the
// estimate from the first rows' bytes is far above the real count.
TEST(DataViewRowCount, ACursorPastTheCountedEndComesBackToTheLastRow) {
    const uint64_t rows = 150'000;  // past a plain sheet's 100,000 rows
    QueuedDataView view;
    open_skewed_csv(view, rows);
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    const auto& queue = view.queue;
    ASSERT_TRUE(sheet.extent_info().rows_estimated);
    ASSERT_GT(sheet.view.used_rows, rows + 1) << "the estimate is above the real count";

    sheet.select_cell(sheet.view.used_rows - 1, 0, false);
    sheet.ensure_rows_loaded(sheet.view.cursor->row);
    testing::drain(*queue, sheet);

    EXPECT_FALSE(sheet.extent_info().rows_estimated);
    EXPECT_EQ(sheet.view.used_rows, rows + 1);
    ASSERT_TRUE(sheet.view.cursor);
    EXPECT_EQ(sheet.view.cursor->row, rows);
    EXPECT_EQ(sheet.stored_value_text(rows, 0), fmt::format("{}", rows - 1));
    sheet.data.dataset->lazy_source->wait_for_copy();
}

// While the count still runs, a window read past the estimate's end holds
// no rows: the frames that ask for the cursor's rows again do not read it
// again and again, and the count brings the cursor back when it lands.
TEST(DataViewRowCount, AWindowPastTheEstimatedEndIsNotReadAgainBeforeTheCount) {
    const uint64_t rows = 150'000;
    QueuedDataView view;
    open_skewed_csv(view, rows);
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    testing::HostQueue& queue = *view.queue;
    ASSERT_GT(sheet.view.used_rows, rows + 1) << "the estimate is above the real count";
    ASSERT_EQ(queue.work.size(), 1u) << "the count, held back";

    sheet.select_cell(sheet.view.used_rows - 1, 0, false);
    sheet.ensure_rows_loaded(sheet.view.cursor->row);
    ASSERT_EQ(queue.work.size(), 2u);
    testing::run_work(queue, 1);
    testing::deliver(queue, sheet, 0);
    const size_t spawned = queue.spawned;
    for (int frame = 0; frame < 3; ++frame) sheet.ensure_rows_loaded(sheet.view.cursor->row);
    EXPECT_EQ(queue.spawned, spawned) << "the empty window is not read again";

    testing::drain(queue, sheet);
    EXPECT_FALSE(sheet.extent_info().rows_estimated);
    EXPECT_EQ(sheet.view.cursor->row, rows);
    EXPECT_EQ(sheet.stored_value_text(rows, 0), fmt::format("{}", rows - 1));
    sheet.data.dataset->lazy_source->wait_for_copy();
}

// A large CSV opens with widths that fit its first window; the rows after it
// are measured by the background job that counts them, and a longer text
// there widens its column when the job lands, unless the user has resized
// that column meanwhile. A window read later keeps the landed widths.
TEST(DataViewWidths, LongerTextsAfterTheFirstWindowWidenTheirColumnsWhenTheyLand) {
    const uint64_t rows = 30'000;
    QueuedDataView view;
    view.open("wide.csv",
              fmt::format("SELECT i AS n, CASE WHEN i = 20000 THEN repeat('w', 30) ELSE 'x' END AS label, "
                          "CASE WHEN i = 25000 THEN repeat('v', 20) ELSE 'y' END AS note FROM range({}) t(i)",
                          rows),
              "FORMAT CSV, HEADER");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    // Characters times 7 plus 24: "9998" in n, the headers "label" and "note".
    const std::vector<float> first{52.0f, 59.0f, 52.0f};
    EXPECT_EQ(sheet.view.col_widths, first);
    EXPECT_EQ(sheet.data.dataset->column_widths, first);
    ASSERT_EQ(view.queue->work.size(), 1u) << "the widths come with the count";

    sheet.view.col_widths[2] = 100.0f;  // the user resizes the note column
    testing::drain(*view.queue, sheet);

    EXPECT_FALSE(sheet.extent_info().rows_estimated);
    EXPECT_EQ(sheet.data.dataset->column_widths, (std::vector<float>{59.0f, 234.0f, 164.0f}));
    EXPECT_EQ(sheet.view.col_widths, (std::vector<float>{59.0f, 234.0f, 100.0f}));
    EXPECT_FALSE(sheet.recalc.status_text);

    sheet.ensure_rows_loaded(rows - 10);
    testing::drain(*view.queue, sheet);
    EXPECT_EQ(sheet.stored_value_text(rows, 0), fmt::format("{}", rows - 1));
    EXPECT_EQ(sheet.data.dataset->column_widths, (std::vector<float>{59.0f, 234.0f, 164.0f}));
    sheet.data.dataset->lazy_source->wait_for_copy();
}

// When the file is gone before the rows after the first window are
// measured, the failure reaches the status text and the widths stay those
// of the first window. A Parquet file of texts has its exact count from
// the footer: the job measures widths alone.
TEST(DataViewWidths, AFailedMeasurementIsShownAndKeepsTheFirstWidths) {
    QueuedDataView view;
    const auto path = view.dir.copy_to(
        "texts.parquet",
        "SELECT CAST(i AS VARCHAR) AS n, CASE WHEN i = 15000 THEN repeat('w', 30) ELSE 'x' END AS label "
        "FROM range(20000) t(i)",
        "FORMAT PARQUET");
    auto loaded = load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->widths_pending);
    DataTable& sheet = view.sheet;
    sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    ASSERT_FALSE(sheet.extent_info().rows_estimated);
    const std::vector<float> first = sheet.view.col_widths;
    ASSERT_EQ(view.queue->work.size(), 1u);

    std::filesystem::remove(path);
    testing::drain(*view.queue, sheet);

    ASSERT_TRUE(sheet.recalc.status_text);
    EXPECT_EQ(sheet.recalc.status_text->rfind("Column widths: ", 0), 0u) << *sheet.recalc.status_text;
    EXPECT_EQ(sheet.view.col_widths, first);
    EXPECT_EQ(sheet.data.dataset->column_widths, first);
}

// A CSV with a byte that is no UTF-8 below its first window: measuring the
// widths and counting the rows scan the whole file, and a failure of theirs
// is shown while the first widths stay. The data set's database is not
// harmed by them: windows above the bad byte are read, those reaching it,
// a filter and a sort that must read it report DuckDB's own message, and
// lifting the filter shows the rows again.
TEST(DataViewBadBytes, AnInvalidByteBelowTheFirstWindowIsReportedAndTheViewStaysUsable) {
    const uint64_t rows = 30'000;
    QueuedDataView view;
    std::string csv = "n,label\n";
    for (uint64_t i = 0; i < rows; ++i)
        csv += fmt::format("{},{}\n", i, i == 20'000 ? std::string("bad\xff" "byte") : fmt::format("x{}", i));
    auto loaded = load_file(view.dir.write("bad.csv", csv), 0);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->widths_pending);
    DataTable& sheet = view.sheet;
    sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    const std::vector<float> first = sheet.view.col_widths;
    const auto shows_invalid_unicode = [&](std::string_view prefix) {
        ASSERT_TRUE(sheet.recalc.status_text) << prefix;
        EXPECT_EQ(sheet.recalc.status_text->rfind(prefix, 0), 0u) << *sheet.recalc.status_text;
        EXPECT_NE(sheet.recalc.status_text->find("Invalid unicode"), std::string::npos) << *sheet.recalc.status_text;
        sheet.recalc.status_text.reset();
    };

    testing::drain(*view.queue, sheet);
    shows_invalid_unicode("Column widths: ");
    EXPECT_EQ(sheet.view.col_widths, first);
    EXPECT_EQ(sheet.data.dataset->column_widths, first);
    EXPECT_FALSE(sheet.data.dataset->lazy_source->materialized()) << "the copy stops at the bad byte";

    // The count reads no text: it lands.
    EXPECT_FALSE(sheet.extent_info().rows_estimated);
    EXPECT_EQ(sheet.extent_info().data_rows, rows);

    // Well above the bad byte the rows are read; a window reaching it fails
    // and the window held stays.
    sheet.ensure_rows_loaded(9'000);
    testing::drain(*view.queue, sheet);
    EXPECT_FALSE(sheet.recalc.status_text);
    EXPECT_EQ(sheet.stored_value_text(12'000, 1), "x11999");
    sheet.ensure_rows_loaded(25'000);
    testing::drain(*view.queue, sheet);
    shows_invalid_unicode("fetch_window: ");
    EXPECT_EQ(sheet.stored_value_text(12'000, 1), "x11999");

    // A filter on the column of the bad byte reads it in its window and in
    // its count (a count over some columns alone is where DuckDB fails
    // fatally): both fail and say so. Lifted, the rows are back.
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    (*columns)[1].chosen = std::set<std::string>{"x5"};
    sheet.filter.columns = columns;
    ASSERT_EQ(sheet.apply_data_view_filters(), std::nullopt);
    ASSERT_EQ(view.queue->work.size(), 2u) << "the window, then the count";
    testing::run_work(*view.queue, 0);
    testing::deliver(*view.queue, sheet, 0);
    shows_invalid_unicode("fetch_window: ");
    testing::drain(*view.queue, sheet);
    ASSERT_TRUE(sheet.recalc.status_text);
    EXPECT_EQ(sheet.recalc.status_text->rfind("count_rows: ", 0), 0u) << *sheet.recalc.status_text;
    EXPECT_TRUE(sheet.extent_info().rows_estimated);
    sheet.recalc.status_text.reset();
    sheet.filter.columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    ASSERT_EQ(sheet.apply_data_view_filters(), std::nullopt);
    testing::drain(*view.queue, sheet);
    EXPECT_EQ(sheet.stored_value_text(1, 1), "x0");
    EXPECT_EQ(sheet.stored_value_text(9'999, 1), "x9998");

    // So does a sort.
    sheet.recalc.status_text.reset();
    sheet.sort_by_column(0, false);
    testing::drain(*view.queue, sheet);
    shows_invalid_unicode("fetch_window: ");
}

// The CSV of the test above: n from 0, label "x" and n, and at n = 20,000
// a label with a byte that is no UTF-8. Opened as the sheet's Data View
// with its background work done: the copy stops at the bad byte, so the
// data set stays a view over the file.
void open_bad_byte_csv(QueuedDataView& view, uint64_t rows) {
    std::string csv = "n,label\n";
    for (uint64_t i = 0; i < rows; ++i)
        csv += fmt::format("{},{}\n", i, i == 20'000 ? std::string("bad\xff" "byte") : fmt::format("x{}", i));
    auto loaded = load_file(view.dir.write("bad.csv", csv), 0);
    ASSERT_TRUE(loaded) << loaded.message();
    view.sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    testing::drain(*view.queue, view.sheet);
    ASSERT_FALSE(view.sheet.data.dataset->lazy_source->materialized());
    view.sheet.recalc.status_text.reset();
}

// Before the rows are copied, the reads of some of the columns that the
// user starts (an aggregate typed into the sheet, a search, a jump to a
// column's last row, quick info) meet the bad byte where they read the
// label column: each reports its own error and the data set's database is
// unharmed, so windows above the byte still load. Where a read does not
// touch the label column it gives its answer.
TEST(DataViewBadBytes, ReadsOfSomeColumnsReportTheirErrorAndTheViewStaysUsable) {
    const uint64_t rows = 30'000;
    QueuedDataView view;
    open_bad_byte_csv(view, rows);
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    // Two windows far apart, both above the bad byte, read in turn: each
    // read is a statement on the data set's own database.
    uint64_t turn = 0;
    const auto stays_usable = [&](std::string_view after) {
        const uint64_t row = ++turn % 2 ? 9'000 : 500;
        sheet.ensure_rows_loaded(row);
        testing::drain(*view.queue, sheet);
        EXPECT_FALSE(sheet.recalc.status_text) << after << ": " << *sheet.recalc.status_text;
        EXPECT_EQ(sheet.stored_value_text(row, 1), fmt::format("x{}", row - 1)) << after;
        sheet.recalc.status_text.reset();
    };
    stays_usable("opening");

    struct Typed {
        const char* formula;
        const char* shown;  // the value's text, or the error's prefix
    };
    const Typed typed[] = {
        {"=SUM(A:A)", "449985000"},
        {"=COUNTIF(B:B,\"x5\")", "#DATASOURCE!"},
        {"=COUNTA(B:B)", "#DATASOURCE!"},
        {"=SUMIF(B:B,\"x*\",A:A)", "#DATASOURCE!"},
        {"=COUNTIF(A:A,\">29990\")", "9"},
    };
    for (const Typed& t : typed) {
        ASSERT_FALSE(enter_cell_text(sheet, 1, 3, t.formula)) << t.formula;
        testing::drain(*view.queue, sheet);
        const std::string shown = sheet.stored_value_text(1, 3);
        EXPECT_EQ(shown.rfind(t.shown, 0), 0u) << t.formula << " shows " << shown;
        stays_usable(t.formula);
    }

    sheet.start_search("x5", false, false, false);
    testing::drain(*view.queue, sheet);
    ASSERT_TRUE(sheet.search.search_error);
    EXPECT_EQ(sheet.search.search_error->rfind("search: ", 0), 0u) << *sheet.search.search_error;
    stays_usable("search");

    sheet.select_cell(1, 1, false);
    sheet.jump_to_edge(1, 0, false);
    stays_usable("jump to the last row");

    const QuickInfo info = profile_columns_in_duckdb(sheet, {0, 1});
    EXPECT_EQ(info.rows, rows);
    stays_usable("quick info");
}

// Ctrl+Down on a Data View lands on the column's last filled row of the
// whole source, not of the window held in memory.
TEST(DataViewRowCount, JumpDownReachesTheLastFilledRowOfTheSource) {
    const uint64_t rows = 25'000;
    QueuedDataView view;
    view.open(
        "tail.csv",
        fmt::format("SELECT i AS n, CASE WHEN i < {} THEN 'x' || i END AS label FROM range({}) t(i)", rows - 100, rows),
        "FORMAT CSV, HEADER");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    const auto& queue = view.queue;
    testing::drain(*queue, sheet);

    sheet.select_cell(1, 0, false);
    sheet.jump_to_edge(1, 0, false);
    ASSERT_TRUE(sheet.view.cursor);
    EXPECT_EQ(sheet.view.cursor->row, rows);

    sheet.select_cell(1, 1, false);
    sheet.jump_to_edge(1, 0, false);
    EXPECT_EQ(sheet.view.cursor->row, rows - 100) << "the label's last filled row";
    sheet.jump_to_edge(1, 0, false);
    EXPECT_EQ(sheet.view.cursor->row, rows) << "nothing below: the neighbour's last row";
    sheet.data.dataset->lazy_source->wait_for_copy();
}

// A filter chosen on a Data View shows its first rows at once and its
// count when it lands.
TEST(DataViewRowCount, FilterIsCountedInTheBackground) {
    QueuedDataView view;
    view.open("f.parquet",
              "SELECT i AS n, CASE WHEN i >= 79950 THEN 'e' ELSE ['a', 'b', 'c', 'd'][(i % 4) + 1] END AS tag "
              "FROM range(80000) t(i)",
              "FORMAT PARQUET");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    const auto& queue = view.queue;
    testing::drain(*queue, sheet);
    EXPECT_FALSE(sheet.extent_info().rows_estimated);

    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    (*columns)[1].chosen = std::set<std::string>{"b"};
    sheet.filter.columns = columns;
    ASSERT_EQ(sheet.apply_data_view_filters(), std::nullopt);
    EXPECT_TRUE(sheet.extent_info().rows_estimated);
    testing::drain(*queue, sheet);
    EXPECT_EQ(sheet.stored_value_text(1, 0), "1");
    EXPECT_EQ(sheet.stored_value_text(1, 1), "b");
    SheetExtent after = sheet.extent_info();
    EXPECT_FALSE(after.rows_estimated);
    EXPECT_EQ(after.data_rows, 19'988u);

    // A filter whose first window is short has its count with that window.
    (*columns)[1].chosen = std::set<std::string>{"e"};
    ASSERT_EQ(sheet.apply_data_view_filters(), std::nullopt);
    EXPECT_TRUE(sheet.extent_info().rows_estimated);
    ASSERT_FALSE(queue->work.empty());
    testing::run_work(*queue, 0);
    testing::deliver(*queue, sheet, 0);
    EXPECT_FALSE(sheet.extent_info().rows_estimated);
    EXPECT_EQ(sheet.extent_info().data_rows, 50u);
    EXPECT_EQ(sheet.view.used_rows, 51u);
    testing::drain(*queue, sheet);
    EXPECT_EQ(sheet.extent_info().data_rows, 50u);
}

// A filter chosen on a Data View over a file with dates and timestamps: the
// first window under it, read before its count, holds exactly DuckDB's
// texts of the same rows, for texts, dates and numbers chosen, the empty
// text standing for NULL too, and so does the one after the filter changes.
TEST(DataViewFilter, FirstWindowUnderAFilterHoldsDuckDbsTexts) {
    QueuedDataView view;
    const std::string select =
        "SELECT i AS n, DATE '1970-01-01' + CAST((i * 2654435761) % 4200000000 - 2100000000 AS INTEGER) AS day, "
        "make_timestamp(CAST(i AS BIGINT) * 86400000123 - 900000000000000) AS at, "
        "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '' ELSE ['a', 'b', 'c'][(i % 3) + 1] END AS tag, "
        "CASE WHEN i % 5 = 0 THEN NULL ELSE DATE '2000-02-29' END AS leap FROM range(40000) t(i)";
    view.open("f.parquet", select, "FORMAT PARQUET");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    testing::drain(*view.queue, sheet);
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session);
    const std::string path = platform::duck::quote_literal((view.dir.path() / "f.parquet").string());
    // A NULL is chosen with the empty text, of a text column or another.
    struct Case {
        uint64_t col;
        std::set<std::string> chosen;
        std::string where;
    } cases[] = {{3, {"b"}, "tag = 'b'"},
                 {3, {"a", ""}, "tag = 'a' OR tag = '' OR tag IS NULL"},
                 {3, {""}, "tag = '' OR tag IS NULL"},
                 {4, {""}, "leap IS NULL"},
                 {4, {"2000-02-29", "x"}, "leap = DATE '2000-02-29'"},
                 {0, {"7", "39998", ""}, "n IN (7, 39998)"}};
    for (const Case& c : cases) {
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
        (*columns)[c.col].chosen = c.chosen;
        sheet.filter.columns = columns;
        ASSERT_EQ(sheet.apply_data_view_filters(), std::nullopt);
        ASSERT_EQ(view.queue->work.size(), 2u) << "the window, then the count";
        testing::run_work(*view.queue, 0);
        testing::deliver(*view.queue, sheet, 0);
        auto want = duck_exec::query_text_rows(session->connection(), "SELECT CAST(COLUMNS(*) AS VARCHAR) FROM read_parquet(" +
                                                                          path + ") WHERE " + c.where + " LIMIT 9999");
        ASSERT_TRUE(want) << want.message();
        const std::vector<TextRow>& rows = sheet.data.dataset->rows;
        ASSERT_EQ(rows.size(), want->size() + 1) << c.where;
        for (size_t r = 0; r < want->size(); ++r) ASSERT_EQ(rows[r + 1], (*want)[r]) << c.where << ", row " << r;
        testing::drain(*view.queue, sheet);
    }
}


// The same formulas over the same rows give the same answers whether the
// sheet is a Data View (its aggregates run in DuckDB) or holds the rows in
// memory: numbers, texts in a number column, blanks and dates, from a CSV
// and from a typed Parquet file.
TEST(DataViewAggregates, AnswerAsTheSameFormulasInMemory) {
    const char* csv =
        "n,t,d\n"
        "3,apple,2024-01-05\n"
        "1.5,Apple,2024-03-01\n"
        ",b,\n"
        "x,,2023-12-31\n"
        "-2,*,2024-02-29\n"
        "10,5,2024-01-01\n"
        "4,,\n"
        "007,a*b,2024-06-30\n";
    const char* formulas[] = {
        "=SUM(A:A)",          "=SUM(A2:A9)",           "=COUNT(A:A)",           "=COUNT(A2:A9)",
        "=COUNTA(A2:A9)",     "=COUNTA(B2:B9)",        "=COUNT(B2:B9)",         "=MIN(A:A)",
        "=MAX(A:A)",          "=MIN(C2:C9)",           "=MAX(C2:C9)",           "=SUM(C2:C9)",
        "=COUNT(C2:C9)",      "=COUNTA(C2:C9)",        "=AVERAGE(A2:A9)",       "=SUM(A3:A5)",
        "=COUNTIF(A2:A9,\">=3\")", "=COUNTIF(B2:B9,\"apple\")", "=COUNTIF(B2:B9,\"a*\")",
        "=COUNTIF(B2:B9,\"\")", "=COUNTIF(B2:B9,\"<>\")", "=COUNTIF(A2:A9,\"x\")",
        "=SUMIF(B2:B9,\"a*\",A2:A9)", "=SUMIF(A2:A9,\">0\")", "=AVERAGEIF(A2:A9,\">0\")",
        "=AVERAGEIF(B2:B9,\"zzz\",A2:A9)", "=COUNTIF(C2:C9,\">2024-01-31\")", "=COUNTIF(A2:A9,\"7\")",
        "=SUMIF(C2:C9,\">=2024-02-01\",A2:A9)", "=COUNTIF(B2:B9,\"5\")", "=COUNTIF(B2:B9,\"~*\")", "=SUMIF(B:B,\"a*\",A:A)", "=MIN(C:C)", "=AVERAGEIF(A:A,\"<0\")",
        "=COUNTIF(A:A,\"<5\")", "=SUMIF(A:A,\"<>3\")", "=AVERAGE(C2:C9)",
        // The typed file's fourth column, time stamps.
        "=MIN(D2:D9)", "=MAX(D:D)", "=SUM(D2:D9)", "=COUNT(D2:D9)", "=COUNTA(D2:D9)",
    };
    ScratchDir dir;
    std::filesystem::path path = dir.write("mixed.csv", csv);
    const auto answers = [&](uint64_t threshold) {
        OpenedSheet opened(path, threshold);
        std::vector<std::string> shown;
        if (!opened.opened) return shown;
        for (const char* f : formulas) {
            EXPECT_FALSE(enter_cell_text(opened.sheet, 1, 5, f)) << f;
            opened.drain();
            shown.push_back(opened.sheet.stored_value_text(1, 5));
        }
        return shown;
    };
    // The CSV has no fourth column: its last five formulas are not compared.
    // MIN and MAX of a typed date column are its first and last dates on a
    // Data View, where the rows in memory give their day numbers.
    const auto compare = [&](const char* file, size_t count, const std::set<std::string>& dates) {
        const auto in_view = answers(0);
        const auto in_memory = answers(std::numeric_limits<uint64_t>::max());
        ASSERT_EQ(in_view.size(), std::size(formulas));
        ASSERT_EQ(in_memory.size(), std::size(formulas));
        for (size_t i = 0; i < count; ++i) {
            if (dates.count(formulas[i])) continue;
            EXPECT_EQ(in_view[i], in_memory[i]) << file << " " << formulas[i];
        }
        if (!dates.empty()) EXPECT_EQ(in_view[9], "2023-12-31") << formulas[9];
    };
    compare("mixed.csv", std::size(formulas) - 5, {});
    // The same rows typed: DOUBLE with NULLs, texts, DATE, TIMESTAMP.
    path = dir.copy_to("typed.parquet",
                       "SELECT *, CAST(d AS TIMESTAMP) + INTERVAL (CAST(n AS INTEGER)) HOUR AS ts FROM (VALUES "
                       "(3.0, 'apple', DATE '2024-01-05'), (1.5, 'Apple', DATE '2024-03-01'), (NULL, 'b', NULL), "
                       "(NULL, NULL, DATE '2023-12-31'), (-2.0, '*', DATE '2024-02-29'), (10.0, '5', DATE '2024-01-01'), "
                       "(4.0, NULL, NULL), (7.0, 'a*b', DATE '2024-06-30')) t(n, t, d)",
                       "FORMAT PARQUET");
    compare("typed.parquet", std::size(formulas),
            {"=MIN(C2:C9)", "=MAX(C2:C9)", "=MIN(C:C)", "=MIN(D2:D9)", "=MAX(D:D)"});
}


// Toggling a typed Parquet Data View into memory and back keeps every
// cell's text: integers, doubles, dates, time stamps, flags, blanks and
// texts that look like numbers.
TEST(DataViewModeSwitch, EveryCellTextSurvivesBothDirections) {
    QueuedDataView view;
    view.open("typed.parquet",
              "SELECT * FROM (VALUES "
              "(1, 0.1, DATE '2024-02-29', TIMESTAMP '2024-01-05 13:45:00', true, '007'), "
              "(-5, 1e20, NULL, NULL, false, ''), "
              "(NULL, -2.5, DATE '1999-12-31', TIMESTAMP '2000-01-01 00:00:00', NULL, 'x,y')) "
              "t(i, d, day, ts, flag, s)",
              "FORMAT PARQUET");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    testing::drain(*view.queue, sheet);
    const auto texts = [&] {
        std::vector<std::string> all;
        for (uint64_t r = 0; r <= 3; ++r)
            for (uint64_t c = 0; c < 6; ++c) all.push_back(sheet.stored_value_text(r, c));
        return all;
    };
    const auto before = texts();
    ASSERT_EQ(sheet.switch_mode(), std::nullopt);
    testing::drain(*view.queue, sheet);
    ASSERT_FALSE(sheet.is_data_view());
    EXPECT_EQ(texts(), before);
    ASSERT_EQ(sheet.switch_mode(), std::nullopt);
    testing::drain(*view.queue, sheet);
    ASSERT_TRUE(sheet.is_data_view());
    EXPECT_EQ(texts(), before);
    if (sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
}


// Switching a sheet with frozen panes into a Data View starts the view
// unfrozen; Undo of the switch gives the sheet back its frozen rows and
// columns, and Redo the view without them.
TEST(DataViewModeSwitch, UndoGivesBackTheFrozenPanes) {
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    const char* rows[][2] = {{"name", "amount"}, {"a", "1"}, {"b", "2"}, {"c", "3"}};
    for (uint64_t r = 0; r < std::size(rows); ++r)
        for (uint64_t c = 0; c < 2; ++c) ASSERT_FALSE(enter_cell_text(sheet, r, c, rows[r][c]));
    testing::drain(*queue, sheet);
    sheet.set_freeze(2, 1);
    ASSERT_EQ(sheet.switch_mode(), std::nullopt);
    testing::drain(*queue, sheet);
    ASSERT_TRUE(sheet.is_data_view());
    EXPECT_EQ(sheet.view.frozen_rows, 0u);
    EXPECT_EQ(sheet.view.frozen_cols, 0u);
    sheet.undo();
    testing::drain(*queue, sheet);
    ASSERT_FALSE(sheet.is_data_view());
    EXPECT_EQ(sheet.view.frozen_rows, 2u);
    EXPECT_EQ(sheet.view.frozen_cols, 1u);
    EXPECT_EQ(sheet.view.grid_rows.item_count(), sheet.body_row_count());
    sheet.redo();
    testing::drain(*queue, sheet);
    ASSERT_TRUE(sheet.is_data_view());
    EXPECT_EQ(sheet.view.frozen_rows, 0u);
    EXPECT_EQ(sheet.view.frozen_cols, 0u);
    if (sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
}


// A criterion without an unescaped "*" or "?" is compared as it stands,
// tildes included, by every conditional function and by MATCH alike: "~*"
// finds the cell holding "~*", never the one holding "*". Where a wildcard
// is present "~" escapes the character after it.
TEST(CriteriaTildes, KeptWhenTheCriterionHasNoWildcard) {
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    const std::pair<const char*, const char*> cells[] = {{"*", "1"}, {"a", "2"}, {"~x", "4"}, {"~*", "8"}};
    for (uint64_t row = 0; row < std::size(cells); ++row) {
        ASSERT_FALSE(enter_cell_text(sheet, row, 1, cells[row].first));
        ASSERT_FALSE(enter_cell_text(sheet, row, 2, cells[row].second));
    }
    const std::pair<const char*, const char*> cases[] = {
        {"=SUMIF(B1:B4,\"~*\",C1:C4)", "8"},
        {"=SUMIFS(C1:C4,B1:B4,\"~*\")", "8"},
        {"=AVERAGEIF(B1:B4,\"~x\",C1:C4)", "4"},
        {"=AVERAGEIFS(C1:C4,B1:B4,\"~*\")", "8"},
        {"=MAXIFS(C1:C4,B1:B4,\"~*\")", "8"},
        {"=COUNTIFS(B1:B4,\"~*\",C1:C4,\">4\")", "1"},
        {"=COUNTIF(B1:B4,\"~~x\")", "0"},
        {"=COUNTIF(B1:B4,\"~~~*\")", "0"},
        {"=COUNTIF(B1:B4,\"<>~*\")", "3"},
        {"=SUMIF(B1:B4,\"<>~*\",C1:C4)", "7"},
        {"=COUNTIF(B1:B4,\"*\")", "4"},
        {"=SUMIF(B1:B4,\"*~*\",C1:C4)", "9"},  // a wildcard: "~*" is a literal star
        {"=MATCH(\"~*\",B1:B4,0)", "4"},
        {"=SUMIF(B1:B4,\"~*\",C1:C4)+XOR(0)", "8"},  // the same rule on the general path
    };
    for (const auto& [formula, want] : cases) {
        ASSERT_FALSE(enter_cell_text(sheet, 0, 5, formula)) << formula;
        testing::drain(*queue, sheet);
        EXPECT_EQ(sheet.stored_value_text(0, 5), want) << formula;
    }
}

// Scrolling far down and back, unsorted and after a sort descending with
// ties, shows every data row once: grid row r is data row r - 1 of the
// order, across the edges of each window.
TEST(DataViewPaging, FarAndBackShowsEveryRowOnce) {
    const uint64_t rows = 32'000;
    QueuedDataView view;
    view.open("paged.csv", fmt::format("SELECT i AS n, i % 7 AS k FROM range({}) t(i)", rows), "FORMAT CSV, HEADER");
    ASSERT_FALSE(HasFatalFailure());
    DataTable& sheet = view.sheet;
    testing::drain(*view.queue, sheet);
    const auto read_all = [&] {
        std::vector<std::string> seen;
        const uint64_t stops[] = {1, 9'000, 16'000, 23'000, 30'000, 32'000, 20'000, 4'000, 1};
        std::map<uint64_t, std::string> by_row;
        for (uint64_t stop : stops) {
            sheet.ensure_rows_loaded(stop);
            testing::drain(*view.queue, sheet);
            const Dataset& d = *sheet.data.dataset;
            const uint64_t first = std::max<uint64_t>(d.first_window_row, 1);
            for (uint64_t r = first; r < d.first_window_row + d.rows.size(); ++r) {
                const std::string text = sheet.stored_value_text(r, 0) + "/" + sheet.stored_value_text(r, 1);
                const auto [at, fresh] = by_row.emplace(r, text);
                EXPECT_EQ(at->second, text) << "grid row " << r << " changed between windows";
            }
        }
        EXPECT_EQ(by_row.size(), rows) << "rows never shown";
        std::set<std::string> distinct;
        for (const auto& [r, text] : by_row) distinct.insert(text);
        EXPECT_EQ(distinct.size(), by_row.size()) << "a row shown twice";
        return by_row;
    };
    const auto plain = read_all();
    EXPECT_EQ(plain.at(1), "0/0");
    EXPECT_EQ(plain.at(rows), fmt::format("{}/{}", rows - 1, (rows - 1) % 7));
    sheet.sort_by_column(1, false);
    testing::drain(*view.queue, sheet);
    const auto sorted = read_all();
    EXPECT_EQ(sorted.at(1).substr(sorted.at(1).find('/')), "/6");
    EXPECT_EQ(sorted.at(rows).substr(sorted.at(rows).find('/')), "/0");
    sheet.data.dataset->lazy_source->wait_for_copy();
}


// Sorting by a column puts the rows in the same order whether the CSV is a
// Data View or held in memory: numbers by value, dates, texts, blanks.
TEST(DataViewSort, OrdersAsTheSameSortInMemory) {
    const char* csv =
        "id,v,d\n"
        "1,10,2024-01-05\n"
        "2,9,2023-12-31\n"
        "3,,2024-01-05 10:00\n"
        "4,apple,\n"
        "5,-1.5,2024-02-29\n"
        "6,Banana,2023-01-01\n"
        "7,9,1999-12-31\n"
        "8,1e3,2024-01-05\n";
    ScratchDir dir;
    const auto path = dir.write("sort.csv", csv);
    const auto order = [&](uint64_t threshold, uint64_t col, bool ascending) {
        OpenedSheet opened(path, threshold);
        std::string ids;
        if (!opened.opened) return ids;
        opened.sheet.sort_by_column(col, ascending);
        opened.drain();
        for (uint64_t r = 1; r <= 8; ++r) ids += opened.sheet.stored_value_text(r, 0);
        return ids;
    };
    for (uint64_t col : {1u, 2u}) {
        for (bool ascending : {true, false}) {
            EXPECT_EQ(order(0, col, ascending), order(std::numeric_limits<uint64_t>::max(), col, ascending))
                << "column " << col << (ascending ? " ascending" : " descending");
        }
    }
}


// One column mixing numbers (one with a space before it), dates, date-times,
// error texts, other texts and blanks sorts the same way as a Data View and
// held in memory, in both directions, ties in their order.
TEST(DataViewSort, OrdersAMixedColumnAsInMemory) {
    const char* csv =
        "id,v\n"
        "a,10\n"
        "b, 7\n"
        "c,#N/A\n"
        "d,2024-01-05\n"
        "e,apple\n"
        "f,\n"
        "g,2023-12-31\n"
        "h,-1e3\n"
        "i,2024-01-05 10:00\n"
        "j,9\n"
        "k,10\n"
        "l,Banana\n"
        "m,2024-01-05\n";
    ScratchDir dir;
    const auto path = dir.write("mixed.csv", csv);
    const auto order = [&](uint64_t threshold, bool ascending) {
        OpenedSheet opened(path, threshold);
        std::string ids;
        if (!opened.opened) return ids;
        opened.sheet.sort_by_column(1, ascending);
        opened.drain();
        for (uint64_t r = 1; r <= 13; ++r) ids += opened.sheet.stored_value_text(r, 0);
        return ids;
    };
    EXPECT_EQ(order(std::numeric_limits<uint64_t>::max(), true), "hjakgdmibclef");
    for (bool ascending : {true, false})
        EXPECT_EQ(order(0, ascending), order(std::numeric_limits<uint64_t>::max(), ascending))
            << (ascending ? "ascending" : "descending");
}

// Date-times sort by the instant they write, to the microsecond: a
// fraction of a second orders two texts of the same second, and an offset
// from UTC counts. Texts of the same instant, or of the same number ("1",
// "1.0", "-0" and "0", the NaNs), tie and keep the file's order both ways;
// "1_000" and "epoch" are texts, ordered by their bytes.
// The same in a Data View and in memory; expected orders worked out with
// Python's datetime and by hand.
TEST(DataViewSort, InstantsEqualValuesAndLookalikeTextsAsInMemory) {
    const char* csv =
        "id,t,n,x\n"
        "a,2024-01-05 10:00:00.900,1.0,1_000\n"
        "b,2024-01-05 10:00:00.100,1,epoch\n"
        "c,2024-01-05T10:00:00+02:00,NaN,apple\n"
        "d,2024-01-05T09:00:00Z,-0,5\n"
        "e,2024-01-05 09:30,0,1e5_0\n"
        "f,2024-01-05T10:00:00.5-01:00,nan,Zed\n"
        "g,2024-01-05,1e0,10\n"
        "h,2024-01-05 10:00:00.1,-1,-2\n"
        "i,1999-12-31 23:59:59.25,0.5,inf\n"
        "j,1999-12-31 23:59:59.125,2,_5\n";
    ScratchDir dir;
    const auto path = dir.write("instants.csv", csv);
    const auto order = [&](uint64_t threshold, uint64_t col, bool ascending) {
        OpenedSheet opened(path, threshold);
        std::string ids;
        if (!opened.opened) return ids;
        opened.sheet.sort_by_column(col, ascending);
        opened.drain();
        for (uint64_t r = 1; r <= 10; ++r) ids += opened.sheet.stored_value_text(r, 0);
        return ids;
    };
    const struct {
        uint64_t col;
        bool ascending;
        const char* ids;
    } cases[] = {
        {1, true, "jigcdebhaf"},
        {1, false, "fabhedcgij"},
        {2, true, "hdeiabgjcf"},
        {2, false, "cfjabgideh"},
        // Texts that DuckDB alone would read as a number or a time stay texts.
        {3, true, "hdgiaefjcb"},
        {3, false, "bcjfeaigdh"},
    };
    for (uint64_t threshold : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
        const char* mode = threshold == 0 ? "Data View" : "in memory";
        for (const auto& c : cases)
            EXPECT_EQ(order(threshold, c.col, c.ascending), c.ids)
                << mode << " column " << c.col << (c.ascending ? " ascending" : " descending");
    }
}

// Date-times written with their offset from UTC in any of the forms memory
// reads ("+02:00", "+0200", "+02", "Z"), as PostgreSQL and DuckDB write a
// zoned time stamp, sort by their instant in a Data View as in memory: over
// a change of summer time the local times run in another order. Texts that
// only DuckDB reads as times (slashes or spaces between the date's parts,
// hour 24) sort among the texts, by their bytes. Expected orders worked out
// with Python's datetime.
TEST(DataViewSort, DateTimesSortByTheirInstantWhateverTheOffsetsForm) {
    const char* csv =
        "id,t\n"
        "a,2024-10-27 02:30:00+02\n"
        "b,2024-10-27 02:15:00+01\n"
        "c,2024-10-27 01:45:00+0100\n"
        "d,2024-10-27 00:40:00Z\n"
        "e,2024-10-27T03:00:00+02:00\n"
        "f,2024-10-27 01:00:00-0030\n"
        "g,2024-10-27 00:35:00.25+00\n"
        "h,2024/10/27 00:00:00\n"
        "i,2024 10 27\n"
        "j,2024-10-26 24:00:00\n";
    ScratchDir dir;
    const auto path = dir.write("zoned.csv", csv);
    const auto order = [&](uint64_t threshold, bool ascending) {
        OpenedSheet opened(path, threshold);
        std::string ids;
        if (!opened.opened) return ids;
        opened.sheet.sort_by_column(1, ascending);
        opened.drain();
        for (uint64_t r = 1; r <= 10; ++r) ids += opened.sheet.stored_value_text(r, 0);
        return ids;
    };
    for (uint64_t threshold : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
        const char* mode = threshold == 0 ? "Data View" : "in memory";
        EXPECT_EQ(order(threshold, true), "agdcebfijh") << mode;
        EXPECT_EQ(order(threshold, false), "hjifbecdga") << mode;
    }
}

// A Parquet file's typed columns (floats with NaN, infinity and -0, whole
// numbers, dates, date-times, decimals, flags) sort the same way as a Data
// View and held in memory: by value, ties in file order, the blanks last
// ascending and first descending, as the text columns' blanks do. Expected
// orders worked out by hand.
TEST(DataViewSort, TypedColumnsPlaceTheirBlanksAsInMemory) {
    ScratchDir dir;
    const auto path = dir.copy_to(
        "typed.parquet",
        "SELECT * FROM (VALUES "
        "(1, 3.0::DOUBLE, 3::INTEGER, DATE '2024-01-03', TIMESTAMP '2024-01-01 10:00:00', 1.5::DECIMAL(10,2), true), "
        "(2, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(3, 'nan'::DOUBLE, 1, DATE '2023-01-01', TIMESTAMP '2023-01-01 10:00:00.5', -2.25, false), "
        "(4, -0.0::DOUBLE, -5, DATE '2025-01-01', TIMESTAMP '2025-01-01 00:00:00', 10.00, true), "
        "(5, 0.0::DOUBLE, 3, DATE '2024-01-03', TIMESTAMP '2024-01-01 10:00:00', 1.50, NULL), "
        "(6, 'inf'::DOUBLE, 2, DATE '1999-12-31', TIMESTAMP '1999-12-31 23:59:59', 0.00, false)"
        ") t(id, d, i, day, stamp, amount, flag)",
        "FORMAT PARQUET");
    const auto order = [&](uint64_t threshold, uint64_t col, bool ascending) {
        OpenedSheet opened(path, threshold);
        std::string ids;
        if (!opened.opened) return ids;
        opened.sheet.sort_by_column(col, ascending);
        opened.drain();
        for (uint64_t r = 1; r <= 6; ++r) ids += opened.sheet.stored_value_text(r, 0);
        return ids;
    };
    const struct {
        uint64_t col;
        const char* ascending;
        const char* descending;
    } cases[] = {
        {1, "451632", "236145"},  // -0 and 0 tie, then 3, inf, NaN
        {2, "436152", "215634"},
        {3, "631542", "241536"},
        {4, "631542", "241536"},
        {5, "361542", "241563"},
        {6, "361425", "251436"},  // false, true, blanks
    };
    for (uint64_t threshold : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
        const char* mode = threshold == 0 ? "Data View" : "in memory";
        for (const auto& c : cases) {
            EXPECT_EQ(order(threshold, c.col, true), c.ascending) << mode << " column " << c.col << " ascending";
            EXPECT_EQ(order(threshold, c.col, false), c.descending) << mode << " column " << c.col << " descending";
        }
    }
}

// A sorted and filtered Data View over a view (a file too large to copy, or
// one whose copy is still running) shows every row it lets through once,
// window after window, with ties in file order; a search numbers its hits
// as the grid shows them, and the rows read whole come in that order too.
// DuckDB's sort keeps no order among ties: without the file order as the
// last key the windows, read apart, repeated some rows and missed others.
TEST(DataViewSort, AFilteredViewPagesItsTiesInFileOrder) {
    constexpr uint64_t kRows = 300'000;
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     fmt::format("CREATE TABLE src AS SELECT i AS id, i % 2 AS k, "
                                                 "CASE WHEN i % 3 = 0 THEN 'c' ELSE 'a' END AS g "
                                                 "FROM range({}) t(i); CREATE VIEW data AS SELECT * FROM src;",
                                                 kRows)));
    const std::vector<std::string> names = {"id", "k", "g"};
    auto source = std::make_shared<LazySource>(testing::base_query(names), names, std::move(*session), kRows, false);
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    sheet.load_dataset(testing::dataset_over(source, true));
    testing::drain(*queue, sheet);
    sheet.view.cursor = Cell{0, 0};
    sheet.view.selection_anchor.reset();
    sheet.create_filter();
    sheet.toggle_filter_popup(2);
    testing::drain(*queue, sheet);
    filter_value_click(sheet, 2, "c", true);
    sheet.sort_by_column(1, false);
    testing::drain(*queue, sheet);
    ASSERT_FALSE(source->materialized());

    // Odd ids first (k = 1, descending), each group in file order.
    std::vector<std::string> want;
    for (uint64_t k : {1u, 0u})
        for (uint64_t i = k; i < kRows; i += 2)
            if (i % 3 != 0) want.push_back(std::to_string(i));
    ASSERT_EQ(sheet.extent_info().data_rows, want.size());
    std::vector<std::string> shown(want.size());
    for (uint64_t stop = 1; stop <= want.size(); stop += 7'000) {
        sheet.ensure_rows_loaded(stop);
        testing::drain(*queue, sheet);
        const Dataset& d = *sheet.data.dataset;
        for (uint64_t r = std::max<uint64_t>(d.first_window_row, 1); r < d.first_window_row + d.rows.size(); ++r) {
            const std::string id = sheet.stored_value_text(r, 0);
            ASSERT_TRUE(shown[r - 1].empty() || shown[r - 1] == id) << "grid row " << r << " changed between windows";
            shown[r - 1] = id;
        }
    }
    EXPECT_TRUE(shown == want) << "the windows differ from the filtered rows in sort order";

    auto all = source->fetch_all_rows();
    ASSERT_TRUE(all) << all.message();
    ASSERT_EQ(all->size(), want.size());
    size_t differing = 0;
    for (size_t i = 0; i < want.size(); ++i) differing += (*all)[i][0] != want[i];
    EXPECT_EQ(differing, 0u) << "rows read whole in another order";

    for (size_t at : {size_t{1}, size_t{77'777}, want.size() - 1}) {
        auto hits = build_search_query(want[at], true, true, false, source);
        ASSERT_TRUE(hits) << hits.message();
        EXPECT_EQ(*hits, (std::vector<uint64_t>{at + 1})) << "id " << want[at];
    }
}

// A formula summing a part of a sorted Data View over a view (a file too
// large to copy, or one still being copied) sums the rows the grid shows
// there: DuckDB's sort keeps no order among ties, so without the file order
// as the last key the LIMIT of the part took other rows of the same key.
// Ids 1, 3, 5 head the odd group; 0, 2, 4 the even one.
TEST(DataViewAggregates, APartOfASortedViewSumsTheRowsItShows) {
    constexpr uint64_t kRows = 300'000;
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     fmt::format("CREATE TABLE src AS SELECT i AS id, i % 2 AS k FROM range({}) t(i); "
                                                 "CREATE VIEW data AS SELECT * FROM src;",
                                                 kRows)));
    const std::vector<std::string> names = {"id", "k"};
    auto source = std::make_shared<LazySource>(testing::base_query(names), names, std::move(*session), kRows, false);
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    sheet.load_dataset(testing::dataset_over(source, true));
    testing::drain(*queue, sheet);
    sheet.sort_by_column(1, false);
    testing::drain(*queue, sheet);
    ASSERT_EQ(sheet.stored_value_text(1, 0) + sheet.stored_value_text(2, 0) + sheet.stored_value_text(3, 0), "135");
    ASSERT_FALSE(enter_cell_text(sheet, 0, 3, "=SUM(A2:A4)"));
    ASSERT_FALSE(enter_cell_text(sheet, 1, 3, "=SUM(A150002:A150004)"));
    ASSERT_FALSE(enter_cell_text(sheet, 2, 3, "=MAX(A2:A4)"));
    testing::drain(*queue, sheet);
    EXPECT_EQ(sheet.stored_value_text(0, 3), "9");
    EXPECT_EQ(sheet.stored_value_text(1, 3), "6");
    EXPECT_EQ(sheet.stored_value_text(2, 3), "5");
    ASSERT_FALSE(source->materialized());
    // The rows read whole under a filter whose text holds the words of the
    // statement come in the grid's order too.
    ASSERT_TRUE(source->set_row_filter(std::string("CAST(\"k\" AS VARCHAR) IN ('1', ' FROM data WHERE x')")));
    auto all = source->fetch_all_rows();
    ASSERT_TRUE(all) << all.message();
    ASSERT_EQ(all->size(), kRows / 2);
    size_t out_of_order = 0;
    for (size_t i = 0; i < all->size(); ++i) out_of_order += (*all)[i][0] != std::to_string(2 * i + 1);
    EXPECT_EQ(out_of_order, 0u);
}

// A Data View hides a row by its place in the grid, and a sort or a filter
// puts other records there: the hidden rows are shown again, so that no
// record the user never hid goes out of sight (in memory the hidden record
// keeps its place and stays hidden).
TEST(DataViewSort, ASortOrFilterShowsTheRowsHiddenByTheirPlace) {
    ScratchDir dir;
    const auto path = dir.write("hidden.csv", "id,v\n1,c\n2,a\n3,d\n4,b\n5,e\n");
    const auto hide_row = [](DataTable& sheet, uint64_t row) {
        sheet.view.cursor = Cell{row, 0};
        sheet.view.selection_anchor = Cell{row, 0};
        sheet.hide_selected_rows();
    };
    const auto shown_ids = [](DataTable& sheet) {
        std::string ids;
        const uint64_t rows = sheet.data.dataset->total_rows;
        for (uint64_t r = 1; r < rows; ++r)
            if (!sheet.view.hidden_rows.count(r)) ids += sheet.stored_value_text(r, 0);
        return ids;
    };
    {
        OpenedSheet opened(path, 0);
        ASSERT_TRUE(opened.opened);
        DataTable& sheet = opened.sheet;
        hide_row(sheet, 2);
        EXPECT_EQ(shown_ids(sheet), "1345");
        sheet.sort_by_column(1, true);
        opened.drain();
        EXPECT_EQ(shown_ids(sheet), "24135");
        EXPECT_TRUE(sheet.view.visible_rows.empty());

        hide_row(sheet, 3);
        sheet.view.cursor = Cell{0, 1};
        sheet.view.selection_anchor.reset();
        sheet.create_filter();
        sheet.toggle_filter_popup(1);
        opened.drain();
        filter_value_click(sheet, 1, "e", true);
        opened.drain();
        EXPECT_EQ(shown_ids(sheet), "2413");
        EXPECT_TRUE(sheet.view.visible_rows.empty());
    }
    {
        OpenedSheet opened(path, std::numeric_limits<uint64_t>::max());
        ASSERT_TRUE(opened.opened);
        hide_row(opened.sheet, 2);
        opened.sheet.sort_by_column(1, true);
        opened.drain();
        EXPECT_EQ(shown_ids(opened.sheet), "4135");
        EXPECT_EQ(opened.sheet.stored_value_text(2, 0), "2") << "the hidden record keeps its place";
    }
}

// The filter menu of a column offers the same values whether the CSV is a
// Data View (read through its source, beyond the window in view) or held
// in memory, and unticking one of them in a Data View hides its rows.
TEST(DataViewFilter, TheMenuOffersTheColumnsValuesAsInMemory) {
    std::string csv = "k,n\nx,1\n,2\nO'Brien,3\n007,4\n";
    for (int i = 0; i < 12'000; ++i) csv += i % 2 ? "x,5\n" : "y,6\n";
    csv += "far,7\n";
    ScratchDir dir;
    const auto path = dir.write("menu.csv", csv);
    const auto offered = [&](uint64_t threshold) {
        OpenedSheet opened(path, threshold);
        if (!opened.opened) return std::vector<std::string>{};
        DataTable& sheet = opened.sheet;
        sheet.view.cursor = Cell{0, 0};
        sheet.view.selection_anchor.reset();
        sheet.create_filter();
        sheet.toggle_filter_popup(0);
        opened.drain();
        std::vector<std::string> values = sheet.filter.columns->at(0).values;
        if (sheet.is_data_view()) {
            for (const char* hidden : {"x", "y"}) filter_value_click(sheet, 0, hidden, true);
            opened.drain();
            EXPECT_EQ(sheet.extent_info().data_rows, 4u);
            std::vector<std::string> shown;
            for (uint64_t r = 1; r <= 4; ++r) shown.push_back(sheet.stored_value_text(r, 0));
            EXPECT_EQ(shown, (std::vector<std::string>{"", "O'Brien", "007", "far"}));
        }
        return values;
    };
    const std::vector<std::string> in_memory = offered(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(in_memory, (std::vector<std::string>{"", "007", "O'Brien", "far", "x", "y"}));
    EXPECT_EQ(offered(0), in_memory);
}

// A Data View column of long texts offers the first of its values in order
// up to 32 MiB of text, not all of them into memory at once (100,000 texts
// of megabytes each would be gigabytes); the list is then cut, as past
// 100,000 values, and unticking one is refused while ticking works. Each
// text here is 1 MiB and the 41st would pass 32 MiB.
TEST(DataViewFilter, AColumnOfLongTextsOffersItsFirstValuesUpToItsBytes) {
    constexpr uint64_t kTexts = 48;
    constexpr uint64_t kBytes = 1 << 20;
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    ASSERT_TRUE(duck_exec::run_batch(
        session->connection(),
        fmt::format("CREATE TABLE src AS SELECT i AS id, lpad(CAST(i AS VARCHAR), 2, '0') || repeat('x', {}) AS t "
                    "FROM range({}) r(i) ORDER BY i DESC; INSERT INTO src VALUES (99, 'short'), (100, NULL); "
                    "CREATE VIEW data AS SELECT * FROM src;",
                    kBytes - 2, kTexts)));
    const std::vector<std::string> names = {"id", "t"};
    auto source = std::make_shared<LazySource>(testing::base_query(names), names, std::move(*session), kTexts + 2, false);
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    sheet.load_dataset(testing::dataset_over(source, true));
    testing::drain(*queue, sheet);
    sheet.view.cursor = Cell{0, 0};
    sheet.view.selection_anchor.reset();
    sheet.create_filter();
    sheet.toggle_filter_popup(1);
    testing::drain(*queue, sheet);
    ASSERT_FALSE(sheet.recalc.status_text) << *sheet.recalc.status_text;
    const ColumnFilter& listed = sheet.filter.columns->at(1);
    EXPECT_TRUE(listed.values_cut);
    // "" (the blank) and the 32 texts "00xx..." to "31xx...": 32 MiB.
    ASSERT_EQ(listed.values.size(), 33u);
    EXPECT_EQ(listed.values.front(), "");
    for (uint64_t i = 0; i < 32; ++i) EXPECT_EQ(listed.values[i + 1].substr(0, 3), fmt::format("{:02}x", i));

    filter_value_click(sheet, 1, listed.values[1], true);
    EXPECT_FALSE(sheet.filter.columns->at(1).chosen) << "unticking from a cut list is refused";
    EXPECT_TRUE(sheet.recalc.status_text && sheet.recalc.status_text->starts_with("filter: "));
    filter_select_all_click(sheet, 1, true, "");
    filter_value_click(sheet, 1, sheet.filter.columns->at(1).values[2], false);
    testing::drain(*queue, sheet);
    EXPECT_EQ(sheet.extent_info().data_rows, 1u);
    EXPECT_EQ(sheet.stored_value_text(1, 0), "1");
}

// A column filter ticked in the filter menu shows the same rows whether the
// CSV is a Data View (filtered in its query, over every row) or held in
// memory, blanks and texts like "007" included.
TEST(DataViewFilter, ShowsTheRowsTheSameFilterShowsInMemory) {
    const char* csv =
        "id,v\n"
        "1,9\n"
        "2,\n"
        "3,007\n"
        "4,9.0\n"
        "5,x\n"
        "6,9\n"
        "7, 9\n";
    ScratchDir dir;
    const auto path = dir.write("filter.csv", csv);
    const auto shown = [&](uint64_t threshold, const std::vector<std::string>& ticked) {
        OpenedSheet opened(path, threshold);
        if (!opened.opened) return std::string();
        DataTable& sheet = opened.sheet;
        const auto& queue = opened.queue;
        sheet.view.cursor = Cell{0, 1};
        sheet.view.selection_anchor = Cell{0, 0};
        sheet.create_filter();
        sheet.refill_filter_values(1);
        filter_select_all_click(sheet, 1, true, "");
        for (const std::string& value : ticked) filter_value_click(sheet, 1, value, false);
        testing::drain(*queue, sheet);
        std::string ids;
        if (sheet.is_data_view()) {
            for (uint64_t r = 1; r < sheet.data.dataset->rows.size(); ++r) ids += sheet.stored_value_text(r, 0);
            // Clear Filter, and then Remove Filter, show every row again.
            filter_clear_click(sheet, 1);
            testing::drain(*queue, sheet);
            EXPECT_EQ(sheet.data.dataset->rows.size(), 8u);
            filter_select_all_click(sheet, 1, true, "");
            sheet.remove_filter();
            testing::drain(*queue, sheet);
            EXPECT_EQ(sheet.data.dataset->rows.size(), 8u);
            EXPECT_EQ(sheet.extent_info().data_rows, 7u);
        } else {
            for (uint64_t r : sheet.view.visible_rows)
                if (r >= 1 && r <= 7) ids += sheet.stored_value_text(r, 0);
        }
        return ids;
    };
    const std::vector<std::string> cases[] = {{"9"}, {""}, {"007"}, {"9", "x"}, {" 9"}};
    for (const auto& ticked : cases) {
        const std::string in_memory = shown(std::numeric_limits<uint64_t>::max(), ticked);
        EXPECT_EQ(shown(0, ticked), in_memory) << "ticked " << fmt::format("{}", fmt::join(ticked, "|"));
    }
}


// A formula typed right of a Data View's columns (a derived column) keeps
// its values on every row when the sheet goes into memory, by the mode
// toggle or by Load into memory, beyond the window in view too and in the
// view's sorted order.
TEST(DataViewModeSwitch, ADerivedColumnsValuesComeAlong) {
    for (bool toggle : {true, false}) {
        QueuedDataView view;
        view.open("derived.csv", "SELECT i AS n, 'x' || i AS label FROM range(12000) t(i)", "FORMAT CSV, HEADER");
        ASSERT_FALSE(HasFatalFailure());
        DataTable& sheet = view.sheet;
        testing::drain(*view.queue, sheet);
        sheet.sort_by_column(0, false);
        testing::drain(*view.queue, sheet);
        ASSERT_FALSE(enter_cell_text(sheet, 1, 2, "=A2*2"));
        testing::drain(*view.queue, sheet);
        // What the view shows, in its window at the top and in one far down.
        std::map<uint64_t, std::string> shown;
        for (uint64_t row : {1u, 2u, 11'000u, 12'000u}) {
            sheet.ensure_rows_loaded(row);
            testing::drain(*view.queue, sheet);
            shown[row] = sheet.stored_value_text(row, 2);
            ASSERT_FALSE(shown[row].empty()) << row;
        }
        ASSERT_EQ(toggle ? sheet.switch_mode() : sheet.load_into_memory(), std::nullopt);
        testing::drain(*view.queue, sheet);
        ASSERT_FALSE(sheet.is_data_view());
        // Row 1 holds n = 11999, the last row n = 0.
        EXPECT_EQ(sheet.stored_value_text(1, 0), "11999");
        EXPECT_EQ(sheet.stored_value_text(12'000, 0), "0");
        for (const auto& [row, text] : shown)
            EXPECT_EQ(sheet.stored_value_text(row, 2), text) << (toggle ? "toggle, row " : "load, row ") << row;
    }
}
// Sorting a Data View by a formula typed beside its columns (a computed
// column its query does not order by) leaves the rows as they are and says
// so, instead of doing nothing in silence; a column of its own still sorts.
TEST(DataViewSort, ByAComputedColumnIsRefusedWithAMessage) {
    ScratchDir dir;
    OpenedSheet opened(dir.write("computed.csv", "n,label\n3,a\n1,b\n2,c\n"), 0);
    ASSERT_TRUE(opened.opened);
    DataTable& sheet = opened.sheet;
    ASSERT_FALSE(enter_cell_text(sheet, 1, 2, "=A2*2"));
    opened.drain();
    std::map<std::string, std::string> computed;  // label -> what its computed cell shows
    for (uint64_t r = 1; r <= 3; ++r) computed[sheet.stored_value_text(r, 1)] = sheet.stored_value_text(r, 2);
    ASSERT_FALSE(computed["a"].empty());
    sheet.sort_by_column(2, false);
    opened.drain();
    ASSERT_TRUE(sheet.edit.sort_notice);
    EXPECT_EQ(sheet.edit.sort_notice->rfind("sort_by_column: ", 0), 0u) << *sheet.edit.sort_notice;
    EXPECT_NE(sheet.edit.sort_notice->find("load it into memory"), std::string::npos) << *sheet.edit.sort_notice;
    std::string ids;
    for (uint64_t r = 1; r <= 3; ++r) ids += sheet.stored_value_text(r, 1);
    EXPECT_EQ(ids, "abc");
    sheet.sort_by_column(0, true);
    opened.drain();
    EXPECT_FALSE(sheet.edit.sort_notice);
    ids.clear();
    for (uint64_t r = 1; r <= 3; ++r) {
        const std::string label = sheet.stored_value_text(r, 1);
        ids += label;
        EXPECT_EQ(sheet.stored_value_text(r, 2), computed[label]) << label;
    }
    EXPECT_EQ(ids, "bca");
}

// Clear Column from a column's menu on a file opened into memory empties
// the file's cells of that column (the header row's included), formulas
// reading them see blanks, and one undo shows the file's texts again.
TEST(DataSetClearColumn, EmptiesTheFilesCellsAndUndoBringsThemBack) {
    ScratchDir dir;
    OpenedSheet opened(dir.write("clear.csv", "n,label\n1,a\n2,b\n3,c\n"), std::numeric_limits<uint64_t>::max());
    ASSERT_TRUE(opened.opened);
    DataTable& sheet = opened.sheet;
    ASSERT_FALSE(enter_cell_text(sheet, 1, 2, "=COUNTA(B1:B4)"));
    ASSERT_FALSE(enter_cell_text(sheet, 2, 1, "typed"));
    opened.drain();
    ASSERT_EQ(sheet.stored_value_text(1, 2), "4");
    sheet.column_header_menu(1, 100, 30);
    const auto item = find_context_menu_item(sheet, "ctx-clear-col");
    ASSERT_TRUE(item && item->enabled);
    EXPECT_TRUE(context_menu_click(sheet, *item));
    opened.drain();
    for (uint64_t row = 0; row <= 3; ++row) {
        EXPECT_EQ(sheet.cell_input_text(row, 1), "") << row;
        EXPECT_EQ(sheet.stored_value_text(row, 1), "") << row;
    }
    EXPECT_EQ(sheet.stored_value_text(1, 0), "1");
    EXPECT_EQ(sheet.stored_value_text(1, 2), "0");
    sheet.undo();
    opened.drain();
    const char* want[] = {"label", "a", "typed", "c"};
    for (uint64_t row = 0; row <= 3; ++row) EXPECT_EQ(sheet.cell_input_text(row, 1), want[row]) << row;
    EXPECT_EQ(sheet.stored_value_text(1, 2), "4");
}
// Formulas typed into a Data View's cells stay formulas when the view goes
// into memory, by the mode toggle or by Load into memory: they read the
// rows in the order the view showed them and follow a later edit.
TEST(DataViewModeSwitch, TypedFormulasStayFormulasInMemory) {
    for (bool toggle : {true, false}) {
        ScratchDir dir;
        OpenedSheet opened(dir.write("formulas.csv", "n,label\n1,a\n2,b\n3,c\n"), 0);
        ASSERT_TRUE(opened.opened);
        DataTable& sheet = opened.sheet;
        sheet.sort_by_column(0, false);
        opened.drain();
        ASSERT_FALSE(enter_cell_text(sheet, 0, 3, "total"));
        ASSERT_FALSE(enter_cell_text(sheet, 1, 3, "=SUM(A2:A4)"));
        ASSERT_FALSE(enter_cell_text(sheet, 2, 3, "=MAX(A2:A3)"));
        opened.drain();
        ASSERT_EQ(sheet.stored_value_text(1, 3), "6");
        ASSERT_EQ(sheet.stored_value_text(2, 3), "3");
        ASSERT_EQ(toggle ? sheet.switch_mode() : sheet.load_into_memory(), std::nullopt);
        opened.drain();
        ASSERT_FALSE(sheet.is_data_view());
        const char* how = toggle ? "toggle" : "load";
        EXPECT_EQ(sheet.cell_input_text(0, 3), "total") << how;
        EXPECT_EQ(sheet.cell_input_text(1, 3), "=SUM(A2:A4)") << how;
        EXPECT_EQ(sheet.cell_input_text(2, 3), "=MAX(A2:A3)") << how;
        EXPECT_EQ(sheet.stored_value_text(2, 3), "3") << how;
        ASSERT_FALSE(enter_cell_text(sheet, 1, 0, "30"));
        opened.drain();
        EXPECT_EQ(sheet.stored_value_text(1, 3), "33") << how;
        EXPECT_EQ(sheet.stored_value_text(2, 3), "30") << how;
    }
}
// A filtered Data View brought into memory, by the mode toggle or by Load
// into memory, brings every row: those its filter left out are hidden, not
// dropped, and what was typed or computed beside a row the view showed
// stays beside that row.
TEST(DataViewModeSwitch, AFilteredViewComesWholeWithWhatWasBesideItsRows) {
    for (bool toggle : {true, false}) {
        SCOPED_TRACE(toggle ? "toggle" : "load");
        ScratchDir dir;
        OpenedSheet opened(dir.write("filtered.csv", "n,s\n1,a\n2,b\n3,a\n4,b\n5,a\n"), 0);
        ASSERT_TRUE(opened.opened);
        DataTable& sheet = opened.sheet;
        sheet.view.cursor = Cell{0, 1};
        sheet.view.selection_anchor.reset();
        sheet.create_filter();
        sheet.toggle_filter_popup(1);
        opened.drain();
        filter_value_click(sheet, 1, "a", true);
        opened.drain();
        ASSERT_EQ(sheet.extent_info().data_rows, 2u);
        ASSERT_EQ(sheet.stored_value_text(2, 0), "4");
        ASSERT_FALSE(enter_cell_text(sheet, 1, 2, "=A2*10"));  // a derived column
        ASSERT_FALSE(enter_cell_text(sheet, 2, 3, "note"));    // beside n = 4
        opened.drain();
        // The derived column's texts beside n = 2 and n = 4, as the view shows them.
        const std::string twenty = sheet.stored_value_text(1, 2), forty = sheet.stored_value_text(2, 2);
        ASSERT_EQ(twenty.rfind("20", 0), 0u) << twenty;
        ASSERT_EQ(forty.rfind("40", 0), 0u) << forty;

        ASSERT_EQ(toggle ? sheet.switch_mode() : sheet.load_into_memory(), std::nullopt);
        opened.drain();
        ASSERT_FALSE(sheet.is_data_view());
        for (uint64_t r = 1; r <= 5; ++r) EXPECT_EQ(sheet.stored_value_text(r, 0), std::to_string(r)) << r;
        const auto shows = [&](uint64_t row) {
            const std::vector<uint64_t>& listed = sheet.view.visible_rows;
            return listed.empty() || std::find(listed.begin(), listed.end(), row) != listed.end();
        };
        for (uint64_t r = 0; r <= 5; ++r) EXPECT_EQ(shows(r), r % 2 == 0) << "row " << r;
        EXPECT_TRUE(sheet.filter.column_active(1));
        EXPECT_EQ(sheet.stored_value_text(2, 2), twenty);
        EXPECT_EQ(sheet.stored_value_text(4, 2), forty);
        EXPECT_EQ(sheet.stored_value_text(4, 3), "note");
        EXPECT_EQ(sheet.stored_value_text(2, 3), "");

        // Clearing the filter shows the rows it hid.
        filter_value_click(sheet, 1, "a", false);
        opened.drain();
        for (uint64_t r = 0; r <= 5; ++r) EXPECT_TRUE(shows(r)) << "row " << r;
    }
}

// A typed sheet goes into a Data View under a row of column letters, so
// its rows move down one: its filter, whose header row no longer names the
// header, goes with its marks and every row shows; undo brings the sheet
// back filtered.
TEST(DataViewModeSwitch, AFilterOverMovedRowsGoesWithItsMarks) {
    auto queue = std::make_shared<testing::HostQueue>();
    DataTable sheet{std::make_unique<testing::QueueHost>(queue)};
    const char* cells[3][2] = {{"n", "s"}, {"1", "a"}, {"2", "b"}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 2; ++c) ASSERT_FALSE(enter_cell_text(sheet, r, c, cells[r][c]));
    testing::drain(*queue, sheet);
    sheet.view.cursor = Cell{0, 1};
    sheet.view.selection_anchor.reset();
    sheet.create_filter();
    sheet.toggle_filter_popup(1);
    testing::drain(*queue, sheet);
    filter_value_click(sheet, 1, "a", true);
    testing::drain(*queue, sheet);
    const std::vector<uint64_t> filtered = sheet.view.visible_rows;
    ASSERT_FALSE(filtered.empty());
    ASSERT_EQ(std::count(filtered.begin(), filtered.end(), 1u), 0);

    ModeSwitchOptions options;
    options.lettered_columns = true;
    options.keep_layout = true;
    ASSERT_EQ(sheet.switch_mode(options), std::nullopt);
    testing::drain(*queue, sheet);
    ASSERT_TRUE(sheet.is_data_view());
    EXPECT_FALSE(sheet.filter.filter_enabled);
    EXPECT_FALSE(sheet.filter.column_active(1));
    EXPECT_EQ(sheet.extent_info().data_rows, 3u);
    for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(sheet.stored_value_text(r, 1), cells[r - 1][1]) << r;

    sheet.undo();
    testing::drain(*queue, sheet);
    ASSERT_FALSE(sheet.is_data_view());
    EXPECT_TRUE(sheet.filter.column_active(1));
    EXPECT_EQ(sheet.view.visible_rows, filtered);
    if (sheet.data.dataset && sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
}

// A number format applied to a file's cells stays on them through the mode
// toggle, into a Data View and back into memory: the cells show the same
// texts in both modes.
TEST(DataViewModeSwitch, CellStylesStayOnTheirCells) {
    for (uint64_t threshold : {std::numeric_limits<uint64_t>::max(), uint64_t{0}}) {
        ScratchDir dir;
        OpenedSheet opened(dir.write("styled.csv", "n,label\n1.5,a\n2.25,b\n"), threshold);
        ASSERT_TRUE(opened.opened);
        DataTable& sheet = opened.sheet;
        sheet.view.cursor = Cell{1, 0};
        sheet.view.selection_anchor = Cell{2, 0};
        sheet.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                    std::make_shared<const std::string>("0.000")),
                                  false);
        ASSERT_EQ(sheet.styled_cell(1, 0), "1.500");
        for (int step = 0; step < 2; ++step) {
            ASSERT_EQ(sheet.switch_mode(), std::nullopt);
            opened.drain();
            EXPECT_EQ(sheet.styled_cell(1, 0), "1.500") << threshold << " step " << step;
            EXPECT_EQ(sheet.styled_cell(2, 0), "2.250") << threshold << " step " << step;
            EXPECT_EQ(sheet.styled_cell(1, 1), "a") << threshold << " step " << step;
        }
        if (sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
    }
}
}  // namespace
}  // namespace datatable
