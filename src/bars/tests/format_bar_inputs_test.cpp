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

// Over a sheet whose rows, a column and a few cells carry styles of their
// own, the bar shows for each selection, set or moved with Shift and the
// arrows, what a walk over every selected cell finds: the flags all cells
// share, the top-left cell's size and the text colour of the first
// coloured cell in reading order.
TEST_F(FormatBarInputs, TheBarFollowsASelectionOverStyledRowsColumnsAndCells) {
    constexpr uint64_t kRows = 40, kCols = 6;
    constexpr const char* kCurrency = "$#,##0.00";
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c)
                ASSERT_FALSE(datatable::enter_cell_text(t, r, c, std::to_string(r * 10 + c) + ".5"));
        sheetcore::StyleSheet sheet_styles;
        auto font = [&](sheetcore::Font f) { return *sheet_styles.intern_font(f); };
        auto style = [&](sheetcore::Style st) { return *sheet_styles.intern(st); };
        const sheetcore::Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 0.6f, 0, 1};
        const uint16_t bold_red = style({.font = font({.color = red, .size = 14, .bold = true})});
        const uint16_t bold_blue_centred = style({.font = font({.color = blue, .size = 16, .bold = true}), .align = 2});
        const uint16_t bold_currency = style(
            {.font = font({.size = 10, .bold = true}),
             .number_format = *sheet_styles.intern_number_format(std::make_shared<const std::string>(kCurrency))});
        const uint16_t italic_green = style({.font = font({.color = green, .size = 18, .italic = true})});
        datatable::AxisStyleMap rows, cols;
        for (uint64_t r = 10; r < 30; ++r) rows[r] = bold_blue_centred;
        rows[20] = bold_red;
        cols[2] = bold_currency;
        datatable::CellStyleMap cells;
        cells[{5, 0}] = bold_currency;
        cells[{15, 4}] = italic_green;
        cells[{25, 1}] = bold_red;
        cells[{33, 3}] = bold_blue_centred;
        t.set_style_maps(std::move(cells), std::move(rows), std::move(cols), std::move(sheet_styles));
        cx.notify();
    });
    draw();
    win().focus(table().frame.focus_handle);

    // The text colour bar under the button's letter.
    const ui::Bounds tc = bounds("fmt-text-color");
    auto colour_bar = [&] {
        return pixel(static_cast<int>(tc.origin.x + tc.size.width / 2), static_cast<int>(tc.origin.y + 19));
    };
    auto colour_of_cell = [&](datatable::Cell c) {
        select(c, c);
        return colour_bar();
    };
    ASSERT_NE(colour_of_cell({20, 0}), colour_of_cell({10, 0})) << "the bar shows the text colour";

    struct Expected {
        bool bold = true, italic = true, centre = true, currency = true;
        std::string size;
        std::optional<datatable::Cell> coloured;
    };
    auto walk = [&](datatable::Cell a, datatable::Cell b) {
        const DataTable& t = table();
        Expected e;
        std::optional<uint8_t> align;
        for (uint64_t r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r)
            for (uint64_t c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c) {
                const sheetcore::Style st = t.cell_style(r, c);
                const sheetcore::Font* f = t.format.style_sheet->font(st.font);
                e.bold = e.bold && f && f->bold;
                e.italic = e.italic && f && f->italic;
                if (!align) align = st.align;
                e.centre = e.centre && st.align == 2 && *align == 2;
                e.currency = e.currency && *t.format.style_sheet->number_format(st.number_format) == kCurrency;
                if (e.size.empty()) e.size = std::to_string(static_cast<int>(f ? f->size : 12.0f));
                if (!e.coloured && f && f->color) e.coloured = datatable::Cell{r, c};
            }
        return e;
    };
    auto check = [&](const std::string& where) {
        const datatable::Cell a = *table().view.selection_anchor, b = *table().view.cursor;
        const Expected e = walk(a, b);
        const std::string at = where + ": " + std::to_string(a.row) + "," + std::to_string(a.col) + " to " +
                               std::to_string(b.row) + "," + std::to_string(b.col);
        EXPECT_EQ(on("fmt-bold"), e.bold) << at;
        EXPECT_EQ(on("fmt-italic"), e.italic) << at;
        EXPECT_EQ(on("fmt-align-c"), e.centre) << at;
        EXPECT_EQ(on("fmt-currency"), e.currency) << at;
        EXPECT_EQ(shown("fmt-fs-box"), e.size) << at;
        const std::string bar = colour_bar();
        const std::string want = colour_of_cell(e.coloured.value_or(datatable::Cell{39, 5}));
        EXPECT_EQ(bar, want) << at << ": the text colour";
        select(a, b);
    };

    struct Case {
        datatable::Cell anchor, cursor;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0}, {4, 1}, "plain rows"},
        {{10, 0}, {19, 1}, "rows of one style"},
        {{10, 0}, {19, 2}, "and the styled column"},
        {{30, 1}, {5, 0}, "from a styled cell down into styled rows"},
        {{18, 1}, {26, 5}, "across the row of another style and a styled cell"},
        {{20, 3}, {25, 5}, "starting on the row of another style"},
        {{12, 3}, {16, 4}, "over an italic cell"},
        {{21, 0}, {29, 1}, "rows alike but one, which holds a cell of another style"},
        {{30, 0}, {39, 5}, "plain rows with one styled cell"},
        {{0, 0}, {39, 5}, "everything"},
        {{39, 5}, {0, 0}, "everything, from the other corner"},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.cursor);
        check(c.what);
    }
    select({21, 0}, {23, 1});
    check("before the keys");
    for (const char* stroke : {"shift-down", "shift-down", "shift-right", "shift-right", "shift-up", "shift-left",
                               "shift-left", "shift-left"}) {
        EXPECT_TRUE(win().simulate_keystrokes(stroke)) << stroke;
        draw();
        check(stroke);
    }
}

// A range added with Ctrl is part of what the toggles read: C3 styled and
// A1 plain shows each toggle off, a press gives both cells the style and a
// second press takes it from both.
TEST_F(FormatBarInputs, TogglesReadEveryRangeOfTheSelectionAddedWithCtrl) {
    type(0, 0, "1");
    type(2, 2, "2");
    auto only_c3 = [&] {
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.extra_ranges.clear(); });
        select({2, 2}, {2, 2});
    };
    auto with_ctrl_range = [&] {
        select({2, 2}, {2, 2});
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.view.extra_ranges = {formula::CellRange{0, 0, 0, 0}};
        });
        move_to({1200, 700});
    };
    auto font = [&](uint64_t r, uint64_t c) {
        return table().format.style_sheet->font(table().cell_style(r, c).font);
    };
    const struct {
        const char* id;
        bool sheetcore::Font::*flag;
    } cases[] = {
        {"fmt-bold", &sheetcore::Font::bold},
        {"fmt-italic", &sheetcore::Font::italic},
        {"fmt-underline", &sheetcore::Font::underline},
        {"fmt-strikethrough", &sheetcore::Font::strikethrough},
    };
    for (const auto& c : cases) {
        auto has = [&](uint64_t r, uint64_t col) {
            const sheetcore::Font* f = font(r, col);
            return f && (*f).*c.flag;
        };
        only_c3();
        if (!has(2, 2)) click(c.id);
        ASSERT_TRUE(has(2, 2)) << c.id;
        with_ctrl_range();
        EXPECT_FALSE(on(c.id)) << c.id << ": A1 is plain";
        click(c.id);
        EXPECT_TRUE(has(0, 0)) << c.id;
        EXPECT_TRUE(has(2, 2)) << c.id;
        move_to({1200, 700});
        EXPECT_TRUE(on(c.id)) << c.id;
        click(c.id);
        EXPECT_FALSE(has(0, 0)) << c.id;
        EXPECT_FALSE(has(2, 2)) << c.id;
    }
    // Alignments: C3 centred, A1 unset; none is on until Center is pressed.
    only_c3();
    click("fmt-align-c");
    with_ctrl_range();
    EXPECT_FALSE(on("fmt-align-c"));
    click("fmt-align-c");
    move_to({1200, 700});
    EXPECT_TRUE(on("fmt-align-c"));
    EXPECT_EQ(table().cell_style(0, 0).align, 2);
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
    ASSERT_EQ(state().bars.format_bar.popup, FormatPopup::InsertChart);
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
