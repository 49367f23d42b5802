// The format bar follows the selection as a user moves it, its family box
// is as wide as the longest installed family asks, its chart menu shows a
// picture per kind, and border changes outlive the window.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "src/bars/format_bar_hooks.h"
#include "src/tests/window_fixture.h"
#include "ui-components/format_bar/colors.h"

namespace vantorix::testing {
namespace {

using ui_components::FormatPopup;

class FormatBarInputs : public WindowFixture {
protected:
    SheetHandle sheet() { return *state().active_sheet(); }
    const DataTable& table() { return sheet().read(); }
    void select(datatable::Cell anchor, datatable::Cell cursor) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
        // The pointer rests away from the bar, so no control shows its
        // hover look.
        move_to({1200, 700});
    }
    void type(uint64_t row, uint64_t col, const std::string& text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
        });
        draw();
    }
    // A toggle of the bar shows its on state with an accent tint.
    bool on(const std::string& id) {
        const ui::Style* s = win().style(id);
        EXPECT_TRUE(s) << id;
        return s && s->background.has_value();
    }
    std::string shown(const std::string& id) { return win().text(id).value_or("<none>"); }
};

TEST_F(FormatBarInputs, TheBarFollowsTheSelectionAsItMoves) {
    type(0, 0, "3.14159");
    type(0, 1, "12");
    // A1: bold, centred, 14 points, DejaVu Sans, all through the bar.
    select({0, 0}, {0, 0});
    click("fmt-bold");
    click("fmt-align-c");
    click("fmt-fs-inc");
    click("fmt-fs-inc");
    click("fmt-ff-box");
    click("ffp-common-0");
    // B1: currency.
    select({0, 1}, {0, 1});
    click("fmt-currency");

    struct Case {
        datatable::Cell anchor, cursor;
        bool bold, centre, currency;
        const char* size;
        const char* family;
    };
    const std::string fallback = shown("fmt-ff-box");  // B1 has no family of its own
    const Case cases[] = {
        {{0, 0}, {0, 0}, true, true, false, "14", "DejaVu Sans"},
        {{0, 1}, {0, 1}, false, false, true, "12", nullptr},
        // Flags every cell has, size and family of the top-left cell.
        {{0, 0}, {0, 1}, false, false, false, "14", "DejaVu Sans"},
        {{0, 1}, {0, 0}, false, false, false, "14", "DejaVu Sans"},
        {{1, 0}, {1, 1}, false, false, false, "12", nullptr},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.cursor);
        const std::string where = std::to_string(c.anchor.row) + "," + std::to_string(c.anchor.col) + " to " +
                                  std::to_string(c.cursor.row) + "," + std::to_string(c.cursor.col);
        EXPECT_EQ(on("fmt-bold"), c.bold) << where;
        EXPECT_EQ(on("fmt-align-c"), c.centre) << where;
        EXPECT_FALSE(on("fmt-align-l")) << where;
        EXPECT_EQ(on("fmt-currency"), c.currency) << where;
        EXPECT_EQ(shown("fmt-fs-box"), c.size) << where;
        EXPECT_EQ(shown("fmt-ff-box"), c.family ? std::string(c.family) : fallback) << where;
    }
    // The bar's + steps from the top-left size: 14 → 15 on both cells.
    select({0, 0}, {0, 1});
    click("fmt-fs-inc");
    EXPECT_EQ(shown("fmt-fs-box"), "15");
    select({0, 1}, {0, 1});
    EXPECT_EQ(shown("fmt-fs-box"), "15");
}

TEST_F(FormatBarInputs, TheFamilyBoxIsAsWideAsTheLongestInstalledFamilyAsks) {
    size_t longest = 0;
    bool any = false;
    for (const std::string& f : app.text_system().font_names()) {
        if (!f.empty() && f.front() == '.') continue;
        longest = std::max(longest, f.size());
        any = true;
    }
    ASSERT_TRUE(any);
    EXPECT_FLOAT_EQ(bounds("fmt-ff-box").size.width, 6.5f * static_cast<float>(longest) + 28.0f);
}

TEST_F(FormatBarInputs, TheChartMenuShowsAPicturePerKind) {
    click("fmt-insert-chart-btn");
    ASSERT_EQ(state().format_bar.popup, FormatPopup::InsertChart);
    // The first tile's preview box (96 × 58, under the tile's 4 px padding)
    // is not one flat colour once its picture is drawn.
    for (const char* id : {"fmt-chart-bars", "fmt-chart-points", "fmt-chart-line"}) {
        const ui::Bounds b = bounds(id);
        const int x0 = static_cast<int>(b.origin.x + 8), y0 = static_cast<int>(b.origin.y + 8);
        const std::string first = pixel(x0, y0);
        bool varied = false;
        for (int y = y0; y < y0 + 50 && !varied; y += 2)
            for (int x = x0; x < x0 + 88 && !varied; x += 2) varied = pixel(x, y) != first;
        EXPECT_TRUE(varied) << id;
    }
    EXPECT_FALSE(win().bounds("fmt-chart-abline"));
    EXPECT_FALSE(win().bounds("fmt-chart-text"));
}

TEST_F(FormatBarInputs, ABorderAskedForAfterTheWindowIsGoneStillAppliesBlackAndThin) {
    select({1, 1}, {1, 1});
    const SheetHandle kept = sheet();
    // The bar chose a red thick line while the window lived.
    const ui::WeakEntity<VantorApp> self = main->state.downgrade();
    set_format_color(self, sheetcore::Rgba{1, 0, 0, 1}, app);
    const ui_components::SharedHooks hooks = format_bar_hooks(self, kept);
    hooks->set_border_style(app, sheetcore::BorderLineStyle::Thick);
    AppWindows::of(app).clear();
    main.reset();
    dispatcher->run_until_parked();
    ASSERT_FALSE(self.upgrade());
    // A border press that was still pending.
    hooks->draw_borders(app, sheetcore::BorderKind::Outer);
    const DataTable& t = kept.read();
    const sheetcore::BorderEntry* border = t.format.style_sheet->border(t.cell_style(1, 1).border);
    ASSERT_TRUE(border);
    EXPECT_EQ(border->color, (sheetcore::Rgba{0, 0, 0, 1}));
    for (sheetcore::BorderLineStyle edge : border->edges) EXPECT_EQ(edge, sheetcore::BorderLineStyle::Thin);
    // The other hooks do nothing once the window is gone.
    hooks->close_popup(app);
    hooks->set_border_color(app, sheetcore::Rgba{0, 1, 0, 1});
}

}  // namespace
}  // namespace vantorix::testing
