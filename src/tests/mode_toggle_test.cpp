// The tab menu's mode toggle: Spreadsheet to Data View over a private
// Parquet file and back, its refusals, and the query views it drops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// Drives toggle_sheet_mode directly, as a click in the tab menu would, then reads the outcome from
// the window's state, the disk and the query connection.
class ModeToggle : public testing::AppFixture {
protected:
    SheetHandle first() const { return *tab(0, 0).sheet(); }
    // Numbers the cells row by row as r * 3 + c: row 0 holds v0 to v2 and row 2 holds v6 to v8.
    // The expected values below, such as column B's v1, v4 and v7, rest on this.
    void fill_a1_c3() {
        first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 3; ++r)
                for (uint64_t c = 0; c < 3; ++c) t.set_cell_text(r, c, "v" + std::to_string(r * 3 + c));
        });
    }
    // Without an `id` the tab's present one is used; a test passes another to play a menu whose
    // tab has moved. The menu is set first so that a test can see the toggle close it. The
    // fallback id is read even when `id` is given, so pane and index must name an existing tab.
    void toggle(size_t pane = 0, size_t index = 0, std::optional<uint64_t> id = std::nullopt) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.tab_context_menu = TabMenu{pane, index, 0};
            a.toggle_sheet_mode(pane, index, id.value_or(a.workspace.panes[pane].tabs[index].id), cx);
        });
    }
    // The newest notification; one must have been posted, as back() needs a list that isn't empty.
    const Notification& card() const { return state().notices.notifications.back(); }
    // Copies the paths, so a test can still look for a file on disk after its entry here is gone.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& f : state().sql.temp_data_view_files) out.push_back(f.second->path());
        return out;
    }
};

TEST_F(ModeToggle, ASheetGoesToDataViewAndBack) {
    fill_a1_c3();
    toggle();
    EXPECT_FALSE(state().tab_context_menu);
    ASSERT_TRUE(first().read().is_data_view());
    const auto& ds = *first().read().data.dataset;
    EXPECT_EQ(ds.column_names, (std::vector<std::string>{"A", "B", "C"}));
    // All three filled rows count as data: the column names are the letters, not taken from the
    // first row.
    EXPECT_EQ(ds.lazy_source->total_data_rows(), 3u);
    EXPECT_EQ(card().message, "'Sheet 1' is now in DataView mode.");
    EXPECT_EQ(card().kind, NotificationKind::Success);
    EXPECT_TRUE(state().project.dirty);
    EXPECT_TRUE(state().has_unsaved_changes(app)) << "the converted sheet stays unsaved work";

    ASSERT_EQ(files().size(), 1u);
    const fs::path file = files()[0];
    EXPECT_EQ(file.filename().string(),
              "zorbel-" + std::to_string(window.id()) + "-" + std::to_string(tab(0, 0).id) + ".parquet");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. What is left must let the owner alone read and
    // write the file and, below, enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The Data View is visible to SQL under the tab's name.
    auto r = with([](VantorApp& a, ui::Context<VantorApp>&) { return a.run_local_query("SELECT B FROM \"Sheet 1\""); });
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->rows, (std::vector<std::vector<std::string>>{{"v1"}, {"v4"}, {"v7"}}));
    EXPECT_EQ(state().sql.sheet_views.size(), 1u);

    toggle();
    EXPECT_FALSE(first().read().is_data_view());
    EXPECT_EQ(card().message, "'Sheet 1' is now in Spreadsheet mode.");
    EXPECT_TRUE(state().sql.sheet_views.empty());
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(fs::exists(file));
    // Written at r = 2, the last row is expected under 3 after the round trip.
    EXPECT_EQ(first().read().data.dataset->rows.at(3), (datatable::TextRow{"v6", "v7", "v8"}));
    // Asks DuckDB itself, so a view left in the database shows even when sheet_views is empty.
    // Built-in views are left out of the count.
    auto views = state().query_conn->connection.query("SELECT count(*) FROM duckdb_views() WHERE NOT internal");
    EXPECT_EQ(views->int64(0, 0), 0);

    // Twice more: the file is recorded once and goes with the tab.
    toggle();
    EXPECT_EQ(files().size(), 1u);
    const fs::path again = files()[0];
    EXPECT_TRUE(fs::exists(again));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A second tab comes first, so the window still has one when the tab at 0 closes.
        a.add_sheet_tab(cx);
        a.close_tab(0, 0, cx);
    });
    EXPECT_FALSE(fs::exists(again)) << "released with its tab";
}

TEST_F(ModeToggle, RefusalsChangeNothing) {
    toggle();
    EXPECT_EQ(card().message,
              "Can't convert to Data View \u2014 this sheet is empty. Add some data (or import a file) and try again.");
    EXPECT_EQ(card().kind, NotificationKind::Warning);
    EXPECT_FALSE(first().read().data.dataset);

    add_paper();
    toggle(0, 1);
    EXPECT_EQ(card().message, "Mode toggle is only supported for spreadsheet tabs.");
    EXPECT_EQ(card().kind, NotificationKind::Warning);

    // The menu's indices no longer name the tab it was opened on.
    fill_a1_c3();
    // This refusal posts no card, and card() would still show the one before it, so the count is
    // compared.
    const size_t cards = state().notices.notifications.size();
    // The sheet has data by now, so emptiness can't be the reason for the refusal; only the id
    // differs.
    toggle(0, 0, 12345);
    EXPECT_EQ(state().notices.notifications.size(), cards);
    EXPECT_FALSE(first().read().is_data_view());
    EXPECT_FALSE(state().tab_context_menu);
}

// Uses no fixture, because the app and its window must be destroyed inside the test: the inner
// block ends their life, and `file` outlives them.
TEST(ModeToggleFiles, AWindowThatClosesRemovesItsDataViewFiles) {
    fs::path file;
    {
        ui::App app(std::make_shared<ui::TestDispatcher>());
        AppHandle window = new_app_state(app);
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            const SheetHandle s = *a.workspace.panes[0].tabs[0].sheet();
            s.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.set_cell_text(0, 0, "x"); });
            a.toggle_sheet_mode(0, 0, a.workspace.panes[0].tabs[0].id, cx);
            // A failure here leaves only the lambda. `file` then stays empty and the existence
            // check after the update stops the test.
            ASSERT_EQ(a.sql.temp_data_view_files.size(), 1u);
            file = a.sql.temp_data_view_files[0].second->path();
        });
        ASSERT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace vantorix
