// The cell action pills in an offscreen window: which cells get a Resample,
// Inspect or solver pill (lower-case SAMPLE, a space after "=", a seeded
// draw, hidden rows, a Data View's text lengths, JSON, "NULL" and the header
// row), the pill's size and place one frame after the hover, the pending
// goal's amber pill, and the presses.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/render/frame_context.h"
#include "datatable/tests/dataview_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using testing::GridTest;

std::string cell_pills_cid(uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); }
std::string at(const char* kind, const char* what, uint64_t row, uint64_t col) {
    return std::string(kind) + what + std::to_string(row) + "-" + std::to_string(col);
}

class CellPills : public GridTest {
protected:
    void type(uint64_t row, uint64_t col, std::string text) {
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, row, col, std::move(text))); });
        dispatcher->run_until_parked();
        redraw();
    }
    void numbers() {
        for (uint64_t r = 0; r < 10; ++r) type(r, 0, std::to_string(r + 1));
    }
    // The pointer over `id`; the pill follows in the frame after.
    void hover(const std::string& id) {
        window->dispatch_mouse_move({center(id), std::nullopt, {}});
        redraw();
        redraw();
    }
};

TEST_F(CellPills, ASampleAnchorShowsItsPillOneFrameAfterTheHover) {
    numbers();
    type(1, 3, "=sample(A1:A10, 3)");
    ASSERT_TRUE(has(at("resample", "-hit-", 1, 3)));
    EXPECT_FALSE(has(at("resample", "-pill-", 1, 3)));
    window->dispatch_mouse_move({center(cell_pills_cid(1, 3)), std::nullopt, {}});
    redraw();
    hover(cell_pills_cid(1, 3));
    const ui::Bounds cell = bounds(cell_pills_cid(1, 3)), pill = bounds(at("resample", "-pill-", 1, 3));
    EXPECT_FLOAT_EQ(pill.width(), 78);
    EXPECT_FLOAT_EQ(pill.height(), 16);
    EXPECT_FLOAT_EQ(pill.left(), cell.right() - 16);
    EXPECT_EQ(window->text(at("resample", "-pill-", 1, 3)).value_or(""), "Resample");
}

// Which texts get a Resample pill: the upper-cased text must start with
// "=SAMPLE" (no space after "="), and a seeded draw gets none.
TEST_F(CellPills, OnlyUnseededSampleAnchorsInViewGetOne) {
    numbers();
    type(1, 3, "=SAMPLE(A1:A10, 3, FALSE, seed=5)");
    type(1, 4, "= SAMPLE(A1:A10, 3)");
    type(1, 5, "=SAMPLE(A1:A10, 2)");
    EXPECT_FALSE(has(at("resample", "-hit-", 1, 3)));
    EXPECT_FALSE(has(at("resample", "-hit-", 1, 4)));
    EXPECT_TRUE(has(at("resample", "-hit-", 1, 5)));
    change([](DataTable& t) {
        t.view.hidden_rows = {1};
        t.rebuild_visible_rows();
    });
    EXPECT_FALSE(has(at("resample", "-hit-", 1, 5)));
    change([](DataTable& t) {
        t.view.hidden_rows.clear();
        t.rebuild_visible_rows();
        t.view.hidden_cols = {5};
        t.rebuild_visible_cols();
    });
    EXPECT_FALSE(has(at("resample", "-hit-", 1, 5)));
}

// A marked cell scrolled behind frozen columns keeps its marker out of
// them: D2's Resample marker sits at the cell's left edge and was drawn
// over A2 once D slid under the frozen A and B. Behind them in part, the
// marker and hover area are cut at the divider and the pill still opens
// over the part in view; behind them whole, the cell has neither.
TEST_F(CellPills, AMarkerScrolledBehindFrozenColumnsStaysOutOfThem) {
    numbers();
    type(1, 3, "=sample(A1:A10, 3)");
    change([](DataTable& t) {
        t.view.frozen_cols = 2;
        t.select_cell(12, 0, false);
    });
    // The frozen pane's pixels over rows 1 to 4 with D in view to the right.
    const ui::Bounds frozen{{48, 21}, {162, 80}};
    const auto pane = [&] {
        std::vector<uint32_t> px;
        const ui::Image& img = window->draw();
        for (int y = int(frozen.top()); y < int(frozen.bottom()); ++y)
            for (int x = int(frozen.left()); x < int(frozen.right()); ++x) px.push_back(img.pixel(x, y));
        return px;
    };
    const std::vector<uint32_t> clean = pane();
    const struct Case {
        float scroll;
        bool in_view;
    } cases[] = {{100, true}, {150, true}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroll);
        change([&](DataTable& t) { t.view.scroll_offset[0] = c.scroll; });
        EXPECT_EQ(has(at("resample", "-hit-", 1, 3)), c.in_view);
        EXPECT_TRUE(pane() == clean) << "nothing of D2's marker over the frozen cells";
        if (!c.in_view) continue;
        const ui::Bounds d2 = bounds(cell_pills_cid(1, 3));
        ASSERT_LT(d2.left(), frozen.right()) << "D2 reaches behind the frozen columns";
        window->dispatch_mouse_move({{d2.right() - 5, d2.top() + 10}, std::nullopt, {}});
        redraw();
        redraw();
        EXPECT_TRUE(has(at("resample", "-pill-", 1, 3))) << "the part in view still opens the pill";
        window->dispatch_mouse_move({{5, 790}, std::nullopt, {}});
        redraw();
        redraw();
    }
}

// A goal typed into the sheet waits unsolved: amber pill with the refresh
// icon and its kind's label; its press starts the solve.
TEST_F(CellPills, APendingGoalShowsAnAmberPillAndItsPressSolves) {
    type(0, 0, "1");
    type(0, 1, "=A1^2");
    type(0, 2, "=MINIMIZE(B1, A1)");
    ASSERT_TRUE(t().recalc.pending_solver_goals.count(Cell{0, 2}));
    ASSERT_TRUE(has(at("solver", "-hit-", 0, 2)));
    hover(cell_pills_cid(0, 2));
    const std::string pill = at("solver", "-pill-", 0, 2);
    ASSERT_TRUE(has(pill));
    EXPECT_FLOAT_EQ(bounds(pill).width(), 78);
    EXPECT_EQ(window->text(pill).value_or(""), "Minimize");
    const ui::Style* style = window->style(pill);
    ASSERT_TRUE(style && style->background);
    EXPECT_EQ(style->background->to_rgba().to_u32() >> 8, 0xD97706u);
    click(center(pill));
    EXPECT_FALSE(t().recalc.pending_solver_goals.count(Cell{0, 2}));
}

TEST_F(CellPills, NothingWithoutTheSheetsHandle) {
    grid_frame::FrameContext fx;
    EXPECT_TRUE(grid_frame::cell_pills(fx, t(), overlay::OverlayLayout{}).empty());
}

// A Data View with a VARCHAR and a JSON column: texts of 256 bytes and
// more, a text holding a JSON object or array (a JSON file's mixed column),
// and every JSON value but "NULL", get an Inspect pill; the header row
// never does. A press pins the cell and tells the window.
TEST_F(CellPills, InspectPillsOnLongTextsAndJson) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    const std::string ddl = "CREATE TABLE src (t VARCHAR, j VARCHAR); INSERT INTO src VALUES ('" +
                            std::string(255, 'a') + "', '{}'), ('" + std::string(256, 'b') +
                            "', 'NULL'), ('short', '[1]'), ('{\"a\": [1]}', '2');"
                            "CREATE VIEW data AS SELECT * FROM src;";
    ASSERT_TRUE(duck_exec::run_batch(session->connection(), ddl).ok());
    auto source = std::make_shared<LazySource>(testing::base_query({"t", "j"}), std::vector<std::string>{"t", "j"},
                                               std::move(*session), 4, false);
    auto d = testing::dataset_over(source, true);
    d->column_types = {"VARCHAR", "JSON"};
    change([&](DataTable& t) { t.load_dataset(d); });
    for (int i = 0; i < 20 && t().data.dataset->rows.empty(); ++i) redraw();
    redraw();
    EXPECT_FALSE(has(at("inspect", "-hit-", 1, 0)));
    EXPECT_TRUE(has(at("inspect", "-hit-", 2, 0)));
    EXPECT_TRUE(has(at("inspect", "-hit-", 1, 1)));
    EXPECT_FALSE(has(at("inspect", "-hit-", 2, 1)));
    EXPECT_TRUE(has(at("inspect", "-hit-", 3, 1)));
    EXPECT_FALSE(has(at("inspect", "-hit-", 3, 0)));
    EXPECT_TRUE(has(at("inspect", "-hit-", 4, 0)));
    EXPECT_FALSE(has(at("inspect", "-hit-", 0, 1)));

    std::optional<InspectCell> told;
    auto sub = app.subscribe<InspectCell>(sheet.id(), [&](const InspectCell& e) { told = e; });
    hover(at("inspect", "-hit-", 1, 1));
    const std::string pill = at("inspect", "-pill-", 1, 1);
    ASSERT_TRUE(has(pill));
    EXPECT_FLOAT_EQ(bounds(pill).width(), 71.5f);
    click(center(pill));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->row, 1u);
    EXPECT_EQ(told->col, 1u);
    window->dispatch_mouse_move({{5, 790}, std::nullopt, {}});
    redraw();
    redraw();
    EXPECT_TRUE(has(pill)) << "the pinned cell keeps its pill";
}

}  // namespace
}  // namespace datatable
