// The tab menu's mode toggle: Spreadsheet to Data View over a private
// Parquet file and back, its refusals, and the query views it drops.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "datatable/editing/commit.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

class ModeToggle : public testing::AppFixture {
protected:
    SheetHandle first() const { return *tab(0, 0).sheet(); }
    void fill_a1_c3() {
        first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 3; ++r)
                for (uint64_t c = 0; c < 3; ++c) t.set_cell_text(r, c, "v" + std::to_string(r * 3 + c));
        });
    }
    void toggle(size_t pane = 0, size_t index = 0, std::optional<uint64_t> id = std::nullopt) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.panes.tab_context_menu = TabMenu{pane, index, 0};
            a.toggle_sheet_mode(pane, index, id.value_or(a.workspace.panes[pane].tabs[index].id), cx);
        });
    }
    const Notification& card() const { return state().notices.notifications.back(); }
    void type(uint64_t row, uint64_t col, std::string text) {
        first().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text)));
            scx.notify();
        });
        dispatcher->run_until_parked();
    }
    void undo() {
        first().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
        dispatcher->run_until_parked();
    }
    std::string shown(uint64_t row, uint64_t col) const { return first().read().stored_value_text(row, col); }
    fs::path snapshot() const {
        const auto& ds = first().read().data.dataset;
        return ds && ds->source_path ? *ds->source_path : fs::path();
    }
    std::vector<datatable::TextRow> view_rows() const {
        auto rows = first().read().data.dataset->lazy_source->fetch_all_rows();
        EXPECT_TRUE(rows) << rows.message();
        return rows ? *rows : std::vector<datatable::TextRow>{};
    }
};

TEST_F(ModeToggle, ASheetGoesToDataViewAndBack) {
    fill_a1_c3();
    toggle();
    EXPECT_FALSE(state().panes.tab_context_menu);
    ASSERT_TRUE(first().read().is_data_view());
    const auto& ds = *first().read().data.dataset;
    EXPECT_EQ(ds.column_names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ds.lazy_source->total_data_rows(), 3u);
    EXPECT_EQ(ds.name, "Sheet 1");
    EXPECT_EQ(card().message, "'Sheet 1' is now in DataView mode.");
    EXPECT_EQ(card().kind, NotificationKind::Success);
    EXPECT_TRUE(state().project.dirty);
    EXPECT_TRUE(state().has_unsaved_changes(app)) << "the converted sheet stays unsaved work";

    // The snapshot is the user's alone, in the private folder.
    const fs::path file = snapshot();
    EXPECT_EQ(file.filename().string().rfind("zorbel-", 0), 0u) << file;
    EXPECT_EQ(file.extension(), ".parquet");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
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
    EXPECT_EQ(first().read().data.dataset->rows.at(3), (datatable::TextRow{"v6", "v7", "v8"}));
    auto views = state().query.query_conn->connection.query("SELECT count(*) FROM duckdb_views() WHERE NOT internal");
    EXPECT_EQ(views->int64(0, 0), 0);
    // The undo step can still return to the Data View, so its snapshot
    // stays until the sheet goes.
    EXPECT_TRUE(fs::exists(file));

    toggle();
    const fs::path again = snapshot();
    EXPECT_TRUE(fs::exists(again));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.close_tab(0, 0, cx);
    });
    dispatcher->run_until_parked();
    EXPECT_FALSE(fs::exists(again)) << "released with its tab";
    EXPECT_FALSE(fs::exists(file)) << "released with its tab's history";
}

// What was typed over an in-memory data set and beside it reaches the Data
// View, what was typed beside the Data View comes back, and each toggle is
// one undo step back to the form before it.
TEST_F(ModeToggle, EditsSurviveBothDirectionsAndUndoReturnsTheFirstForm) {
    first().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(std::make_shared<const datatable::Dataset>(
            datatable::Dataset::from_rows("t", {"city", "pop"}, {{"Oslo", "7"}, {"Rome", "3"}})));
    });
    type(1, 1, "typed");   // over a record
    type(2, 2, "=B3*10");  // beside the set's columns
    type(4, 0, "below");   // past its rows
    ASSERT_EQ(shown(2, 2), "30");

    toggle();
    ASSERT_TRUE(first().read().is_data_view()) << card().message;
    EXPECT_EQ(first().read().data.dataset->column_names, (std::vector<std::string>{"city", "pop", "C"}));
    EXPECT_EQ(view_rows(), (std::vector<datatable::TextRow>{
                               {"Oslo", "typed", ""}, {"Rome", "3", "30"}, {"", "", ""}, {"below", "", ""}}));

    // Undo returns the in-memory set with its edits, the formula a formula.
    undo();
    ASSERT_FALSE(first().read().is_data_view());
    EXPECT_EQ(first().read().cell_input_text(2, 2), "=B3*10");
    EXPECT_EQ(shown(1, 1), "typed");
    EXPECT_EQ(shown(4, 0), "below");
    type(2, 1, "4");
    EXPECT_EQ(shown(2, 2), "40") << "the formula still computes";

    toggle();
    ASSERT_TRUE(first().read().is_data_view());
    EXPECT_EQ(view_rows()[1], (datatable::TextRow{"Rome", "4", "40"}));

    // Back in Spreadsheet mode every text is there, and undo returns the
    // Data View.
    toggle();
    ASSERT_FALSE(first().read().is_data_view()) << card().message;
    EXPECT_EQ(first().read().data.dataset->rows,
              (std::vector<datatable::TextRow>{{"city", "pop", "C"},
                                               {"Oslo", "typed", ""},
                                               {"Rome", "4", "40"},
                                               {"", "", ""},
                                               {"below", "", ""}}));
    undo();
    EXPECT_TRUE(first().read().is_data_view());
    EXPECT_EQ(view_rows()[0], (datatable::TextRow{"Oslo", "typed", ""}));
}

// A plain sheet's formulas reach the Data View as their values; undo gives
// the formulas back.
TEST_F(ModeToggle, APlainSheetsFormulasComeBackOnUndo) {
    type(0, 0, "2");
    type(0, 1, "=A1*21");
    toggle();
    ASSERT_TRUE(first().read().is_data_view());
    EXPECT_EQ(view_rows(), (std::vector<datatable::TextRow>{{"2", "42"}}));
    undo();
    ASSERT_FALSE(first().read().is_data_view());
    EXPECT_FALSE(first().read().data.dataset);
    EXPECT_EQ(first().read().cell_input_text(0, 1), "=A1*21");
    type(0, 0, "3");
    EXPECT_EQ(shown(0, 1), "63");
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
    const size_t cards = state().notices.notifications.size();
    toggle(0, 0, 12345);
    EXPECT_EQ(state().notices.notifications.size(), cards);
    EXPECT_FALSE(first().read().is_data_view());
    EXPECT_FALSE(state().panes.tab_context_menu);
}

// A formula's number reaches the Data View whole, not as the twelve digits
// the cell shows, and comes back so: the round trip keeps every digit. The
// expected texts are Python's repr of the same doubles.
TEST_F(ModeToggle, AFormulasNumberKeepsEveryDigitBothWays) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"=1/3", "0.3333333333333333"},
        {"=2/3*100", "66.66666666666666"},
        {"=0.1+0.2", "0.30000000000000004"},
        {"1.25", "1.25"},
        {"=\"x\"&1", "x1"},
    };
    for (uint64_t r = 0; r < std::size(cases); ++r) type(r, 0, cases[r].typed);
    ASSERT_EQ(shown(0, 0), "0.333333333333") << "the cell shows twelve digits";

    toggle();
    ASSERT_TRUE(first().read().is_data_view()) << card().message;
    const std::vector<datatable::TextRow> rows = view_rows();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (uint64_t r = 0; r < std::size(cases); ++r) EXPECT_EQ(rows[r].at(0), cases[r].kept) << cases[r].typed;

    toggle();
    ASSERT_FALSE(first().read().is_data_view()) << card().message;
    const auto& back = first().read().data.dataset->rows;
    ASSERT_EQ(back.size(), std::size(cases) + 1) << "the header row and the data";
    for (uint64_t r = 0; r < std::size(cases); ++r) EXPECT_EQ(back[r + 1].at(0), cases[r].kept) << cases[r].typed;
}

TEST(ModeToggleFiles, AWindowThatClosesRemovesItsDataViewFiles) {
    fs::path file;
    {
        ui::App app(std::make_shared<ui::TestDispatcher>());
        AppHandle window = new_app_state(app);
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            const SheetHandle s = *a.workspace.panes[0].tabs[0].sheet();
            s.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.set_cell_text(0, 0, "x"); });
            a.toggle_sheet_mode(0, 0, a.workspace.panes[0].tabs[0].id, cx);
            const auto& ds = s.read().data.dataset;
            ASSERT_TRUE(ds && ds->source_path);
            file = *ds->source_path;
        });
        ASSERT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace vantorix
