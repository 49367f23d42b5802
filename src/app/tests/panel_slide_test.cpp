// The sliding panels in an offscreen window: the SQL bar, the plot editor
// and the pivot editor ease open and closed on a 16 ms beat, are drawn at
// their extent times their progress until it reaches 0, and a slide that
// is dropped takes no further step.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "datatable/editing/commit.h"
#include "src/core/panel_slide.h"
#include "src/panes/render_pivot_editor.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

using std::chrono::milliseconds;

// The progress after each of the eight steps of a whole slide.
const std::vector<float> kOpening = {0.55f, 0.7975f, 0.908875f, 0.95899f, 0.98155f, 0.99170f, 0.99626f, 1.0f};

std::vector<float> closing_of(const std::vector<float>& opening) {
    std::vector<float> out;
    for (float v : opening) out.push_back(1.0f - v);
    return out;
}

class PanelSlide : public WindowFixture {
protected:
    // One 16 ms step, drawn.
    void frame() {
        dispatcher->advance_clock(milliseconds(16));
        draw();
    }
    float progress(SlidingPanel panel) { return panel_progress(state(), panel); }
    // The progress after each of `n` steps; `during` looks at each frame.
    std::vector<float> steps(SlidingPanel panel, size_t n, const std::function<void(size_t, float)>& during = {}) {
        std::vector<float> seen;
        for (size_t i = 0; i < n; ++i) {
            frame();
            seen.push_back(progress(panel));
            if (during) during(i, seen.back());
        }
        return seen;
    }
    // Values close to `want`, the last one exactly.
    static void expect_slide(const std::vector<float>& seen, const std::vector<float>& want, const char* what) {
        ASSERT_EQ(seen.size(), want.size()) << what;
        for (size_t i = 0; i + 1 < want.size(); ++i) {
            EXPECT_NEAR(seen[i], want[i], 5e-5) << what << " step " << i + 1;
            EXPECT_NE(seen[i], want.back()) << what << " step " << i + 1;
        }
        EXPECT_EQ(seen.back(), want.back()) << what << ": the last step lands exactly";
    }
    // A chart of a two-column selection, which opens the plot editor.
    void insert_chart() {
        SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 1; r <= 4; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
            }
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{4, 2};
        });
        draw();
        win().dispatch_action(ui::Action(zorbel::InsertChart));
        draw();
    }
};

TEST_F(PanelSlide, TheSqlBarSlidesFromTheStatusBarAndBackWithItsCloseButton) {
    click("footer-db-btn");
    EXPECT_TRUE(state().sql.bar_open);
    EXPECT_EQ(state().sql.bar_height, 160);
    EXPECT_EQ(progress(SlidingPanel::SqlBar), 0.0f) << "nothing moves before the first step";
    expect_slide(steps(SlidingPanel::SqlBar, 8,
                       [&](size_t i, float p) {
                           if (i == 0) EXPECT_NEAR(bounds("sql-bar").height(), 160 * p, 0.5);
                       }),
                 kOpening, "opening");
    EXPECT_EQ(bounds("sql-bar").height(), 160);
    frame();
    EXPECT_FALSE(win().draw_if_dirty()) << "a settled bar asks for no more frames";

    const size_t tabs = state().sql.query_tabs.size();
    click("sql-bar-close");
    EXPECT_FALSE(state().sql.bar_open);
    expect_slide(steps(SlidingPanel::SqlBar, 8,
                       [&](size_t i, float p) {
                           // Still drawn, shrinking, while it closes.
                           if (i < 7) EXPECT_NEAR(bounds("sql-bar").height(), 160 * p, 0.5) << i;
                       }),
                 closing_of(kOpening), "closing");
    EXPECT_FALSE(win().bounds("sql-bar"));
    EXPECT_EQ(state().sql.query_tabs.size(), tabs) << "closing makes no query tab";
    EXPECT_EQ(state().sql.bar_height, 160) << "and keeps the height";
}

TEST_F(PanelSlide, AReversalEasesBackFromWhereTheBarIs) {
    click("footer-db-btn");
    frame();
    EXPECT_NEAR(progress(SlidingPanel::SqlBar), 0.55f, 1e-6);
    click("footer-db-btn");
    expect_slide(steps(SlidingPanel::SqlBar, 7), {0.2475f, 0.111375f, 0.0501f, 0.0226f, 0.0101f, 0.0046f, 0.0f},
                 "closing from 0.55");

    // Two toggles within one step: the first slide never moves, the second
    // finds the bar where it was and ends at once.
    click("footer-db-btn");
    click("footer-db-btn");
    frame();
    EXPECT_EQ(progress(SlidingPanel::SqlBar), 0.0f);
    EXPECT_TRUE(state().side_panels.sql_bar_animation.done());
}

TEST_F(PanelSlide, ThePlotEditorSlidesInWithItsChartAndOutWithItsCloseButton) {
    insert_chart();
    EXPECT_TRUE(state().side_panels.plot_editor.open);
    expect_slide(steps(SlidingPanel::PlotEditor, 8,
                       [&](size_t i, float p) {
                           if (i == 1) EXPECT_NEAR(bounds("plot-editor-panel").width(), 380 * p, 0.5);
                       }),
                 kOpening, "opening");
    EXPECT_EQ(bounds("plot-editor-panel").width(), 380);
    click("plot-editor-close");
    EXPECT_FALSE(state().side_panels.plot_editor.open);
    expect_slide(steps(SlidingPanel::PlotEditor, 8,
                       [&](size_t i, float p) {
                           if (i == 3) EXPECT_NEAR(bounds("plot-editor-panel").width(), 380 * p, 0.5);
                       }),
                 closing_of(kOpening), "closing");
    EXPECT_FALSE(win().bounds("plot-editor-panel"));
}

// The three panels share the slide: a dropped one takes no further step, a
// setter given the state the panel is in snaps in one step, and a window
// that goes mid-slide ends it quietly.
TEST_F(PanelSlide, EveryPanelsSlideStopsWhenDropped) {
    struct Case {
        SlidingPanel panel;
        std::function<void(VantorApp&, bool, ui::Context<VantorApp>&)> set;
        ui::Task<void> SidePanels::*task;
    } cases[] = {
        {SlidingPanel::SqlBar,
         [](VantorApp& a, bool open, ui::Context<VantorApp>& cx) {
             a.sql.bar_open = open;
             if (open) a.ensure_query_tab(cx);
             a.set_sql_bar_open(open, cx);
         },
         &SidePanels::sql_bar_animation},
        {SlidingPanel::PlotEditor, [](VantorApp& a, bool open, ui::Context<VantorApp>& cx) { a.set_plot_editor_open(open, cx); },
         &SidePanels::plot_editor_animation},
        {SlidingPanel::PivotEditor, [](VantorApp& a, bool open, ui::Context<VantorApp>& cx) { set_pivot_editor_open(a, open, cx); },
         &SidePanels::pivot_editor_animation},
    };
    for (Case& c : cases) {
        const int n = static_cast<int>(c.panel);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { c.set(a, true, cx); });
        steps(c.panel, 2);
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.side_panels.*c.task = ui::Task<void>(); });
        steps(c.panel, 3);
        EXPECT_NEAR(progress(c.panel), 0.7975f, 1e-6) << n;

        // Open again from there, then once more while open.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { c.set(a, true, cx); });
        steps(c.panel, 12);
        EXPECT_EQ(progress(c.panel), 1.0f) << n;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { c.set(a, true, cx); });
        EXPECT_FALSE((state().side_panels.*c.task).done()) << n;
        frame();
        EXPECT_TRUE((state().side_panels.*c.task).done()) << n << ": one step finds it there";
        EXPECT_EQ(progress(c.panel), 1.0f) << n;

        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { c.set(a, false, cx); });
        steps(c.panel, 8);
        EXPECT_EQ(progress(c.panel), 0.0f) << n;
    }

    // The window goes while the bar slides.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { cases[0].set(a, true, cx); });
    frame();
    AppWindows::of(app).clear();
    main.reset();
    for (int i = 0; i < 10; ++i) {
        dispatcher->advance_clock(milliseconds(16));
        dispatcher->run_until_parked();
    }
}

}  // namespace
}  // namespace vantorix::testing
