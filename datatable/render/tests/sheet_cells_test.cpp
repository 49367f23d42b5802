// A plain sheet's cells in an offscreen window, typed through the commit
// path and recalculated: the standard grid-basic content by element bounds,
// styles and pixels; style borders and shared edges; the per-cell texts,
// marks and backgrounds; merged ranges; texts running over empty
// neighbours; the rows of a sheet with hidden rows; frozen panes.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/text_measure.h"
#include "datatable/tests/sheet_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

std::string sheet_cells_cid(const char* prefix, uint64_t row, uint64_t col) {
    return prefix + std::to_string((row << 32) | col);
}

uint32_t sheet_cells_rgb_of(ui::Hsla c) { return c.to_rgba().to_u32(); }


class SheetCellsTest : public GridTest {
protected:
    void type(uint64_t row, uint64_t col, std::string text) {
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, row, col, std::move(text))); });
    }
    std::string text(const char* prefix, uint64_t row, uint64_t col) {
        return window->text(sheet_cells_cid(prefix, row, col)).value_or("<none>");
    }
    const ui::Style& style(const std::string& id) {
        const ui::Style* s = window->style(id);
        EXPECT_TRUE(s) << id;
        static const ui::Style none;
        return s ? *s : none;
    }
    uint32_t pixel(float x, float y) { return window->image().pixel(static_cast<int>(x), static_cast<int>(y)); }
    void grid_basic(bool frozen = false) {
        change([&](DataTable& t) { preview::setup_grid_basic(t, frozen); });
        redraw();
    }
    // A style with the given border sides (top, bottom, left, right kinds)
    // in red on a cell.
    void border(uint64_t row, uint64_t col, std::array<uint8_t, 4> sides) {
        change([&](DataTable& t) {
            sheetcore::BorderEntry b;
            b.color = sheetcore::Rgba{1, 0, 0, 1};
            using E = sheetcore::BorderEntry;
            b.edges[E::Top] = static_cast<sheetcore::BorderLineStyle::Kind>(sides[0]);
            b.edges[E::Bottom] = static_cast<sheetcore::BorderLineStyle::Kind>(sides[1]);
            b.edges[E::Left] = static_cast<sheetcore::BorderLineStyle::Kind>(sides[2]);
            b.edges[E::Right] = static_cast<sheetcore::BorderLineStyle::Kind>(sides[3]);
            sheetcore::Style s;
            s.border = *sheetcore::writable_style_sheet(t.format.style_sheet).intern_border(b);
            preview::set_cell_style(t, row, col, preview::grid_basic_style(t, s));
        });
    }
};

constexpr uint32_t kRed = 0xff0000ffu;
constexpr uint32_t kGridLine = 0xd0d0d0ffu;

TEST_F(SheetCellsTest, GridBasicTextsAndStyles) {
    grid_basic();
    EXPECT_TRUE(window->frame().duplicate_ids.empty());
    // Texts: values under their formats, errors, spills.
    EXPECT_EQ(text("e-text", 0, 0), "Name");
    EXPECT_EQ(text("e-text", 1, 1), "12.5");
    EXPECT_EQ(text("e-text", 1, 2), "25");
    EXPECT_EQ(text("e-text", 2, 2), "#DIV/0!");
    EXPECT_EQ(text("e-text", 1, 5), "25");
    const std::string f3 = text("e-text", 2, 5);  // 246913578025 is wider than F
    ASSERT_FALSE(f3.empty()) << "F3 shows hashes, not nothing";
    EXPECT_EQ(f3.find_first_not_of('#'), std::string::npos) << f3;
    // B3 does not fit its 100 px even from its start: only "#".
    const std::string b3 = text("e-text", 2, 1);
    ASSERT_FALSE(b3.empty());
    EXPECT_EQ(b3.find_first_not_of('#'), std::string::npos) << b3;
    // Numbers and dates right-aligned, words left.
    EXPECT_EQ(style(sheet_cells_cid("e-text", 1, 1)).justify_content, ui::Justify::End);
    EXPECT_EQ(style(sheet_cells_cid("e-text", 3, 1)).justify_content, ui::Justify::End);
    EXPECT_EQ(style(sheet_cells_cid("e-text", 0, 1)).justify_content, ui::Justify::Start);
    EXPECT_EQ(window->text_style(sheet_cells_cid("e-text", 0, 0))->font_weight, 700);
    EXPECT_EQ(window->text_style(sheet_cells_cid("e-text", 0, 1))->font_weight, 400);
    // B9: the blue section of its format, drawn in accent.
    EXPECT_EQ(window->text_style(sheet_cells_cid("e-text", 8, 1))->color, theme.accent);
    EXPECT_EQ(text("e-text", 8, 1), "-3.00");
    // D2: a link, underlined in accent.
    EXPECT_EQ(window->text_style(sheet_cells_cid("e-text", 1, 3))->color, theme.accent);
    EXPECT_TRUE(window->text_style(sheet_cells_cid("e-text", 1, 3))->underline);
    // A5 runs over B5:D5 (80 + 100 + 80 + 80 px) and is clipped at E5.
    const ui::Bounds a5 = bounds(sheet_cells_cid("e-text", 4, 0));
    EXPECT_EQ(a5.width(), 340);
    EXPECT_EQ(a5.left(), 48);
    EXPECT_TRUE(style(sheet_cells_cid("e-text", 4, 0)).clips_x());
    EXPECT_EQ(style(sheet_cells_cid("e", 4, 0)).border_widths.right, 0) << "A5's text crosses its right edge";
    EXPECT_EQ(style(sheet_cells_cid("e", 4, 3)).border_widths.right, 1) << "the D5|E5 line";
    // B7:C8 merged: B7 is as wide as B and C; row 8 is cover boxes with
    // lines only on the range's right and bottom edges.
    EXPECT_EQ(bounds(sheet_cells_cid("e", 6, 1)).width(), 180);
    EXPECT_EQ(text("e-text", 6, 1), "Merged");
    EXPECT_EQ(style(sheet_cells_cid("e-text", 6, 1)).justify_content, ui::Justify::Center);
    EXPECT_EQ(style(sheet_cells_cid("e", 6, 1)).border_widths.bottom, 0);
    EXPECT_EQ(style(sheet_cells_cid("cov-e", 7, 1)).border_widths.right, 0);
    EXPECT_EQ(style(sheet_cells_cid("cov-e", 7, 1)).border_widths.bottom, 1);
    EXPECT_EQ(style(sheet_cells_cid("cov-e", 7, 2)).border_widths.right, 1);
    EXPECT_EQ(style(sheet_cells_cid("cov-e", 7, 2)).border_widths.bottom, 1);
    EXPECT_FALSE(has(sheet_cells_cid("e", 6, 2)));
    // Filter buttons on A1 and B1 with 22 px kept free for them.
    EXPECT_TRUE(has("funnel-e0"));
    EXPECT_TRUE(has("funnel-e1"));
    EXPECT_FALSE(has("funnel-e2"));
    EXPECT_EQ(style(sheet_cells_cid("e-text", 0, 0)).padding.right, ui::px(22));
    EXPECT_EQ(style(sheet_cells_cid("e-text", 0, 1)).padding.right, ui::px(22));
    EXPECT_EQ(bounds("funnel-e1").width(), 18);
    EXPECT_EQ(bounds("funnel-e1").right(), bounds(sheet_cells_cid("e", 0, 1)).right() - 2);
    // The spill's second cell: outlined and tinted.
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 5)).border_color, ui::hsla(0.6f, 0.65f, 0.5f, 0.85f));
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 5)).background, ui::hsla(0.6f, 0.5f, 0.75f, 0.12f));
}

TEST_F(SheetCellsTest, GridBasicPixels) {
    grid_basic();
    const ui::Image& img = window->draw();
    // C3's corner mark, 2 px right of and 1 px below the box's corner.
    const ui::Bounds c3 = bounds(sheet_cells_cid("e", 2, 2));
    EXPECT_EQ(img.pixel(int(c3.left()) + 2, int(c3.top()) + 1), sheet_cells_rgb_of(theme.console_error));
    // A5 runs over the B5 edge: no grid line there in row 5; rows 4 and 6
    // keep theirs, and the D5|E5 line stays.
    const ui::Bounds b5 = bounds(sheet_cells_cid("e", 4, 1)), e5 = bounds(sheet_cells_cid("e", 4, 4));
    for (float y = b5.top() + 1; y < b5.bottom() - 1; ++y) EXPECT_NE(img.pixel(int(b5.left()) - 1, int(y)), kGridLine) << y;
    EXPECT_EQ(img.pixel(int(b5.left()) - 1, int(b5.top()) - 10), kGridLine);
    EXPECT_EQ(img.pixel(int(b5.left()) - 1, int(b5.bottom()) + 10), kGridLine);
    EXPECT_EQ(img.pixel(int(e5.left()) - 1, int(e5.top()) + 10), kGridLine);
    // D4's thick bottom: its last two pixel rows are black.
    const ui::Bounds d4 = bounds(sheet_cells_cid("e", 3, 3));
    for (int dy = 1; dy <= 2; ++dy) EXPECT_EQ(img.pixel(int(d4.left()) + 40, int(d4.bottom()) - dy), 0x000000ffu) << dy;
    // D2's underline: a run of accent at least 20 px long.
    const ui::Bounds d2 = bounds(sheet_cells_cid("e-text", 1, 3));
    const uint32_t accent = sheet_cells_rgb_of(theme.accent);
    int longest = 0;
    for (int y = int(d2.top()); y < int(d2.bottom()); ++y) {
        int run = 0;
        for (int x = int(d2.left()); x < int(d2.right()); ++x) {
            run = img.pixel(x, y) == accent ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GE(longest, 20);
    // F3's outline in the spill colour.
    const ui::Bounds f3 = bounds(sheet_cells_cid("e", 2, 5));
    const ui::Rgba edge = img.pixel_rgba(int(f3.right()) - 1, int(f3.top()) + 10);
    const ui::Rgba want = ui::hsla(0.6f, 0.65f, 0.5f, 0.85f).to_rgba();
    EXPECT_NEAR(edge.b, want.b * 0.85f + 0.15f, 0.03f) << "blended over white";
    EXPECT_LT(edge.r, 0.5f);
}

// Style borders: one strip per side, each kind its width; an edge two
// cells share is drawn by the cell drawn to the left or above, also when a
// hidden column lies between them.
TEST_F(SheetCellsTest, BorderStrips) {
    border(1, 1, {0, 2, 0, 0});  // B2: kind 2 bottom, 1.5 px
    border(3, 1, {0, 0, 0, 7});  // B4: kind 7 right, 0.5 px
    border(5, 1, {0, 1, 0, 0});  // B6: kind 1 bottom
    border(6, 1, {3, 0, 0, 0});  // B7: kind 3 top, under B6's bottom
    redraw();
    const ui::Image& img = window->draw();
    const ui::Bounds b2 = bounds(sheet_cells_cid("e", 1, 1));
    const int x = int(b2.left()) + 40;
    EXPECT_EQ(img.pixel(x, int(b2.top()) + 19), kRed) << "18.5 .. 20: the last row red";
    EXPECT_NE(img.pixel(x, int(b2.top()) + 18), kRed) << "not two whole rows";
    EXPECT_EQ(img.pixel(x, int(b2.top()) + 17), 0xffffffffu);
    EXPECT_EQ(style(sheet_cells_cid("e", 1, 1)).border_widths.bottom, 0) << "no grid line under a style border";
    const ui::Bounds b4 = bounds(sheet_cells_cid("e", 3, 1));
    const uint32_t hair = img.pixel(int(b4.right()) - 1, int(b4.top()) + 10);
    EXPECT_NE(hair, kRed);
    EXPECT_NE(hair, 0xffffffffu);
    EXPECT_EQ((hair >> 24) & 0xff, 0xffu) << "red at half coverage keeps its red channel";
    const ui::Bounds b7 = bounds(sheet_cells_cid("e", 6, 1));
    EXPECT_EQ(img.pixel(x, int(b7.top()) - 1), kRed) << "B6's bottom";
    EXPECT_EQ(img.pixel(x, int(b7.top()) + 1), 0xffffffffu) << "B7 draws no top strip";
}

TEST_F(SheetCellsTest, SharedEdgesFollowTheDisplayedNeighbour) {
    border(1, 1, {0, 0, 0, 1});  // B2: right kind 1 (its column will be hidden)
    border(1, 2, {0, 0, 3, 0});  // C2: left kind 3
    border(3, 0, {0, 0, 0, 1});  // A4: right kind 1
    border(3, 2, {0, 0, 3, 0});  // C4: left kind 3
    change([](DataTable& t) {
        t.view.hidden_cols.insert(1);
        t.rebuild_visible_cols();
    });
    const ui::Image& img = window->draw();
    // Row 2: A2 (drawn to C2's left) has no right side, so C2 draws its own
    // 2 px left strip although the hidden B2 has one.
    const ui::Bounds c2 = bounds(sheet_cells_cid("e", 1, 2));
    EXPECT_EQ(img.pixel(int(c2.left()) + 1, int(c2.top()) + 10), kRed);
    // Row 4: A4 draws the edge; C4 leaves its left strip out.
    const ui::Bounds c4 = bounds(sheet_cells_cid("e", 3, 2));
    EXPECT_EQ(img.pixel(int(c4.left()) - 1, int(c4.top()) + 10), kRed);
    EXPECT_EQ(img.pixel(int(c4.left()) + 1, int(c4.top()) + 10), 0xffffffffu);
}

TEST_F(SheetCellsTest, PerCellTextsMarksAndBackgrounds) {
    type(0, 0, "=2+3");
    type(0, 1, "=");
    type(0, 2, "#N/A");
    change([](DataTable& t) { t.set_cell_text(0, 3, "=1+1"); });  // no value yet
    const ui::Image& img = window->draw();
    auto mark = [&](uint64_t col) {
        const ui::Bounds b = bounds(sheet_cells_cid("e", 0, col));
        return img.pixel(int(b.left()) + 2, int(b.top()) + 1) == sheet_cells_rgb_of(theme.console_error);
    };
    EXPECT_EQ(text("e-text", 0, 0), "5");
    EXPECT_EQ(style(sheet_cells_cid("e-text", 0, 0)).justify_content, ui::Justify::End);
    EXPECT_FALSE(mark(0));
    EXPECT_EQ(text("e-text", 0, 1), "=");
    EXPECT_EQ(text("e-text", 0, 2), "#N/A");
    EXPECT_FALSE(mark(2)) << "a typed error text is no error value";
    EXPECT_EQ(text("e-text", 0, 3), "#PENDING");
    EXPECT_TRUE(mark(3));
    change([](DataTable& t) { t.view.formula_view = true; });
    EXPECT_EQ(text("e-text", 0, 0), "=2+3");
    EXPECT_EQ(text("e-text", 0, 3), "=1+1");
    // The cursor inside a selection keeps cursor_bg; the others take
    // selection_bg.
    change([](DataTable& t) {
        t.view.cursor = Cell{2, 1};
        t.view.selection_anchor = Cell{3, 2};
    });
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 1)).background, theme.cursor_bg);
    EXPECT_EQ(*style(sheet_cells_cid("e", 3, 2)).background, theme.selection_bg);
    EXPECT_FALSE(style(sheet_cells_cid("e", 4, 2)).background);
}

// A General number too wide for its 80 px column shows as many of its
// decimals as fit, rounded, and stays right-aligned, as =1/3 or =PI() do in
// any spreadsheet; a number without decimals to give up, a fixed format,
// and a tiny number that would round to 0 show "#" across the cell.
TEST_F(SheetCellsTest, GeneralNumbersTooWideGiveUpDecimalsToFit) {
    type(0, 0, "=1/3");
    type(1, 0, "=PI()");
    type(2, 0, "=200/3");
    type(3, 0, "=-2/3");
    type(4, 0, "1234567890123");
    type(5, 0, "=1/81000000");
    type(6, 0, "=1/3");
    change([](DataTable& t) {
        t.view.selection_anchor = Cell{6, 0};
        t.view.cursor = Cell{6, 0};
        t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                std::make_shared<const std::string>("0.0000000000")),
                              false);
        t.view.selection_anchor.reset();
    });
    redraw();
    // The text is the value rounded at its own count of decimals, with at
    // least two of them left in an 80 px column.
    const auto rounded = [](const std::string& shown, double x) {
        const size_t point = shown.find('.');
        if (point == std::string::npos) return false;
        const size_t decimals = shown.size() - point - 1;
        std::string want = fmt::format("{:.{}f}", x, decimals);
        while (want.back() == '0') want.pop_back();
        return decimals >= 2 && shown == want;
    };
    const auto hashes = [](const std::string& shown) {
        return !shown.empty() && shown.find_first_not_of('#') == std::string::npos;
    };
    const double values[] = {1.0 / 3, 3.141592653589793, 200.0 / 3, -2.0 / 3};
    for (uint64_t r = 0; r < 4; ++r) {
        const std::string shown = text("e-text", r, 0);
        EXPECT_TRUE(rounded(shown, values[r])) << "row " << r << ": " << shown;
        EXPECT_EQ(style(sheet_cells_cid("e-text", r, 0)).justify_content, ui::Justify::End) << r;
    }
    EXPECT_TRUE(hashes(text("e-text", 4, 0))) << text("e-text", 4, 0);
    const std::string tiny = text("e-text", 5, 0);
    EXPECT_TRUE(hashes(tiny) || (tiny != "0" && rounded(tiny, 1.0 / 81000000))) << tiny;
    EXPECT_TRUE(hashes(text("e-text", 6, 0))) << "a fixed format keeps its decimals: " << text("e-text", 6, 0);
}

// A General number typed with blanks round it or a leading "+" gives up
// decimals to fit as any other does: it showed "#" across the cell.
TEST_F(SheetCellsTest, GeneralNumbersWithBlanksOrAPlusGiveUpDecimalsToo) {
    const struct Case {
        const char* typed;
        double value;
    } cases[] = {{"  3.14159265358979", 3.14159265358979}, {"+2.71828182845905", 2.71828182845905},
                 {"1.41421356237310  ", 1.4142135623731}, {" +0.333333333333 ", 0.333333333333}};
    uint64_t r = 0;
    for (const Case& c : cases) type(r++, 0, c.typed);
    change([](DataTable& t) { t.select_cell(20, 5, false); });
    for (uint64_t i = 0; i < r; ++i) {
        SCOPED_TRACE(cases[i].typed);
        const std::string shown = text("e-text", i, 0);
        const size_t point = shown.find('.');
        ASSERT_NE(point, std::string::npos) << shown;
        EXPECT_GE(shown.size() - point - 1, 2u) << shown;
        std::string want = fmt::format("{:.{}f}", cases[i].value, shown.size() - point - 1);
        while (want.back() == '0') want.pop_back();
        EXPECT_EQ(shown, want);
        EXPECT_EQ(style(sheet_cells_cid("e-text", i, 0)).justify_content, ui::Justify::End);
    }
}

// A number or a date in a cell that wraps its text stays on one line and
// shows as it does in a cell that does not wrap: rounded to fit, turned to
// the left or "#" across the cell. Broken over lines, 123456789012345678 in
// a 50 px column read 1234 / 5678 / 9012 / ..., and =1/3 in a row of one
// line showed only its middle lines, "3333 3333". Texts still wrap.
TEST_F(SheetCellsTest, NumbersInACellThatWrapsStayOnOneLine) {
    const char* typed[] = {"123456789012345678", "=1/3", "2024-02-29", "-98765.4321", "=2^70", "42"};
    const uint64_t n = std::size(typed);
    for (uint64_t r = 0; r < n; ++r) {
        type(r, 0, typed[r]);
        type(r, 1, typed[r]);
    }
    type(n, 0, "some words that wrap");
    change([&](DataTable& t) {
        t.view.col_widths[0] = 50;
        t.view.col_widths[1] = 50;
        t.select_cell(0, 0, false);
        t.select_cell(n, 0, true);
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::WrapText, true));
        t.select_cell(20, 5, false);
    });
    redraw();
    for (uint64_t r = 0; r < n; ++r) {
        SCOPED_TRACE(typed[r]);
        ASSERT_TRUE(t().cell_style(r, 0).wrap_text);
        const std::string wrapped = text("e-text", r, 0), plain = text("e-text", r, 1);
        EXPECT_EQ(wrapped.find('\n'), std::string::npos) << wrapped;
        EXPECT_EQ(wrapped, plain);
        const ui::Style& w = style(sheet_cells_cid("e-text", r, 0));
        EXPECT_NE(w.text.white_space, ui::WhiteSpace::Normal);
        EXPECT_EQ(w.justify_content, style(sheet_cells_cid("e-text", r, 1)).justify_content);
    }
    EXPECT_EQ(text("e-text", 0, 0), "####") << "too many digits for any rounding";
    EXPECT_EQ(text("e-text", 1, 0), "0.333");
    const ui::Style& words = style(sheet_cells_cid("e-text", n, 0));
    EXPECT_EQ(words.text.white_space, ui::WhiteSpace::Normal);
    EXPECT_NE(text("e-text", n, 0).find('\n'), std::string::npos) << "a text breaks into lines";

    // AutoFit gives a wrapped number the room a right-aligned one needs.
    type(n + 1, 2, "12345.678");
    change([&](DataTable& t) {
        t.select_cell(n + 1, 2, false);
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::WrapText, true));
        render::UiTextMetrics metrics(app.text_system());
        t.autofit_col_widths(metrics, "");
        t.select_cell(20, 5, false);
    });
    EXPECT_EQ(text("e-text", n + 1, 2), "12345.678");
    EXPECT_EQ(style(sheet_cells_cid("e-text", n + 1, 2)).justify_content, ui::Justify::End);
}

// AutoFit Column Width makes a column of numbers show them whole and
// right-aligned: the fitted width left the text one pixel short of the
// room the grid keeps beside a right-aligned number, so 12345.678 showed
// as 12345.68, =1/3 lost its last decimal and integers, dates and
// formatted numbers jumped to the cell's left edge. A text keeps the
// plain padding.
TEST_F(SheetCellsTest, AutoFitShowsNumbersWholeAndRightAligned) {
    const struct Case {
        const char* typed;
        const char* code;  // a number format, or none
        const char* shown;
    } cases[] = {
        {"12345.678", nullptr, "12345.678"},
        {"=1/3", nullptr, "0.333333333333"},
        {"-98765.4321", nullptr, "-98765.4321"},
        {"123456789", nullptr, "123456789"},
        {"2024-01-05", nullptr, "2024-01-05"},
        {"1234567", "#,##0.00", "1,234,567.00"},
    };
    uint64_t col = 0;
    for (const Case& c : cases) {
        type(0, col, c.typed);
        if (c.code)
            change([&](DataTable& t) {
                t.select_cell(0, col, false);
                t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                        std::make_shared<const std::string>(c.code)),
                                      false);
            });
        ++col;
    }
    type(0, col, "a plain text");
    // Each column fitted as the context menu's item fits it.
    for (uint64_t c = 0; c <= col; ++c)
        change([&](DataTable& t) {
            t.select_cell(0, c, false);
            render::UiTextMetrics metrics(app.text_system());
            t.autofit_col_widths(metrics, "");
        });
    change([](DataTable& t) { t.select_cell(5, 0, false); });
    for (uint64_t c = 0; c < col; ++c) {
        SCOPED_TRACE(cases[c].typed);
        EXPECT_EQ(text("e-text", 0, c), cases[c].shown);
        EXPECT_EQ(style(sheet_cells_cid("e-text", 0, c)).justify_content, ui::Justify::End);
        EXPECT_EQ(bounds(sheet_cells_cid("e-text", 0, c)).width(), t().view.col_widths[c]);
    }
    // A text needs no more than its padding.
    render::UiTextMetrics metrics(app.text_system());
    const float text_width = render::measure_text_width(
        "a plain text", metrics.resolve_font(ui::Font{render::kDefaultUiFamily, 400, false}), metrics, 12);
    EXPECT_FLOAT_EQ(t().view.col_widths[col], text_width + 15);
    EXPECT_EQ(text("e-text", 0, col), "a plain text");
}

// Fills, a link's own font colour, wrapping, and the editor's background.
TEST_F(SheetCellsTest, FillsFontColoursWrapAndTheEditedCell) {
    change([](DataTable& t) {
        sheetcore::StyleSheet& sheet = sheetcore::writable_style_sheet(t.format.style_sheet);
        sheetcore::Style filled;
        filled.fill = *sheet.intern_fill(sheetcore::FillEntry{sheetcore::Rgba{1, 0, 0, 1}});
        preview::set_cell_style(t, 5, 2, preview::grid_basic_style(t, filled));
        sheetcore::Font green;
        green.size = 12;
        green.color = sheetcore::Rgba{0, 0.5f, 0, 1};
        sheetcore::Style coloured;
        coloured.font = *sheet.intern_font(green);
        preview::set_cell_style(t, 6, 0, preview::grid_basic_style(t, coloured));
        auto links = std::make_shared<HyperlinkMap>(*t.links.hyperlinks);
        (*links)[Cell{6, 0}] = Hyperlink{"https://example.org", std::nullopt};
        t.links.hyperlinks = std::move(links);
        sheetcore::Style wrapped;
        wrapped.wrap_text = true;
        wrapped.align = 3;
        preview::set_cell_style(t, 7, 0, preview::grid_basic_style(t, wrapped));
        t.view.row_heights[7] = 40;
    });
    type(5, 2, "red");
    type(6, 0, "link");
    type(7, 0, "alpha beta gamma delta epsilon");
    EXPECT_EQ(*style(sheet_cells_cid("e", 5, 2)).background, ui::hsla(0, 1, 0.5f, 1));
    EXPECT_EQ(window->text_style(sheet_cells_cid("e-text", 6, 0))->color, render::to_hsla(sheetcore::Rgba{0, 0.5f, 0, 1}));
    EXPECT_TRUE(window->text_style(sheet_cells_cid("e-text", 6, 0))->underline);
    const ui::Style& wrap = style(sheet_cells_cid("e-text", 7, 0));
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 7, 0)).width(), 80);
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 7, 0)).height(), 40);
    EXPECT_TRUE(wrap.clips_x());
    EXPECT_EQ(wrap.text.white_space, ui::WhiteSpace::Normal);
    change([](DataTable& t) { t.view.cursor = Cell{5, 2}; });
    EXPECT_EQ(*style(sheet_cells_cid("e", 5, 2)).background, theme.cursor_bg) << "the cursor over the fill";
    change([](DataTable& t) { open_cell_editor(t, 5, 2, "re"); });
    EXPECT_EQ(*style(sheet_cells_cid("e", 5, 2)).background, theme.cell_bg);
    EXPECT_EQ(text("e-text", 5, 2), "re");
}

// A colour scale added over a column of 70,000 numbers: the frame right
// after it paints no scale colour while the range is walked in the
// background, and the frame after the walk lands paints the scale's ends
// on the column's smallest and largest numbers.
TEST_F(SheetCellsTest, AColourScaleOverALargeColumnPaintsOnceItsWalkLands) {
    change([](DataTable& t) {
        for (uint64_t r = 0; r < 70'000; ++r) t.set_cell_text(r, 0, std::to_string(r + 1));
    });
    type(1, 0, "-1");
    type(2, 0, "100000");
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        ConditionalRule rule;
        rule.id = 1;
        rule.range = formula::CellRange{0, 0, 999'999, 0};
        rule.effect = ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, sheetcore::Rgba{1, 0, 0, 1}},
                                        {ScaleBound{ScaleBound::Max}, sheetcore::Rgba{0, 1, 0, 1}}}};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{rule}));
    });
    window->refresh();
    window->draw();
    EXPECT_FALSE(style(sheet_cells_cid("e", 1, 0)).background) << "no colour before the walk lands";
    EXPECT_FALSE(style(sheet_cells_cid("e", 2, 0)).background);
    EXPECT_FALSE(style(sheet_cells_cid("e", 5, 0)).background);
    redraw();
    EXPECT_EQ(*style(sheet_cells_cid("e", 1, 0)).background, render::to_hsla(sheetcore::Rgba{1, 0, 0, 1}));
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 0)).background, render::to_hsla(sheetcore::Rgba{0, 1, 0, 1}));
    ASSERT_TRUE(style(sheet_cells_cid("e", 5, 0)).background) << "a cell inside the scale";
    EXPECT_FALSE(style(sheet_cells_cid("e", 5, 1)).background) << "outside the rule";
}

// Top and bottom rules over formulas whose values their cells show
// shortened: =1/3 shows 0.333333333333 but is the largest number of its
// range, =2/3 shows 0.666666666667 but is the smallest of its own, and each
// is painted as the one its rule picks.
TEST_F(SheetCellsTest, TopAndBottomRulesPickAFormulaByItsWholeValue) {
    type(0, 0, "=1/3");
    type(1, 0, "0.1");
    type(2, 0, "=2/3");
    type(3, 0, "0.9");
    const sheetcore::Rgba red{1, 0, 0, 1};
    const sheetcore::Rgba green{0, 1, 0, 1};
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        ConditionalRule top;
        top.id = 1;
        top.range = formula::CellRange{0, 0, 1, 0};
        top.condition.kind = Condition::TopN;
        top.condition.n = 1;
        top.effect = SolidEffect{red, std::nullopt, false, false};
        ConditionalRule bottom;
        bottom.id = 2;
        bottom.range = formula::CellRange{2, 0, 3, 0};
        bottom.condition.kind = Condition::BottomN;
        bottom.condition.n = 1;
        bottom.effect = SolidEffect{green, std::nullopt, false, false};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{top, bottom}));
        t.select_cell(5, 3, false);
    });
    redraw();
    ASSERT_EQ(sheet.read().stored_value_text(0, 0), "0.333333333333");
    ASSERT_EQ(sheet.read().stored_value_text(2, 0), "0.666666666667");
    ASSERT_TRUE(style(sheet_cells_cid("e", 0, 0)).background) << "=1/3 is the top 1";
    EXPECT_EQ(*style(sheet_cells_cid("e", 0, 0)).background, render::to_hsla(red));
    EXPECT_NE(style(sheet_cells_cid("e", 1, 0)).background, std::optional<ui::Hsla>(render::to_hsla(red)));
    ASSERT_TRUE(style(sheet_cells_cid("e", 2, 0)).background) << "=2/3 is the bottom 1";
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 0)).background, render::to_hsla(green));
    EXPECT_NE(style(sheet_cells_cid("e", 3, 0)).background, std::optional<ui::Hsla>(render::to_hsla(green)));
}

// Data bars over typed numbers: each bar starts at its cell's left edge and
// covers its share of the cell's width between the rule's ends, a text or a
// blank gets none, a bar without its value hides the number, and a typed
// edit that moves the range's largest number redraws every bar.
TEST_F(SheetCellsTest, DataBarsCoverTheirShareOfTheCell) {
    const char* column[] = {"0", "25", "50", "100", "abc", ""};
    for (uint64_t r = 0; r < 6; ++r) type(r, 0, column[r]);
    for (uint64_t r = 0; r < 4; ++r) type(r, 1, column[r]);
    const sheetcore::Rgba blue{0.2f, 0.4f, 0.8f, 1};
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        ConditionalRule automatic;
        automatic.id = 1;
        automatic.range = formula::CellRange{0, 0, 5, 0};
        automatic.effect = DataBarEffect{blue, ScaleBound{ScaleBound::Min}, ScaleBound{ScaleBound::Max}, false, true};
        // Fixed ends at 20 and 60, drawn without the values.
        ConditionalRule fixed;
        fixed.id = 2;
        fixed.range = formula::CellRange{0, 1, 3, 1};
        ScaleBound lo{ScaleBound::Number};
        lo.number = 20;
        ScaleBound hi{ScaleBound::Number};
        hi.number = 60;
        fixed.effect = DataBarEffect{blue, lo, hi, true, false};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{automatic, fixed}));
    });
    redraw();
    const auto bar_share = [&](uint64_t row, uint64_t col) {
        const std::string bar = sheet_cells_cid("cfbar-e", row, col);
        if (!has(bar)) return -1.0f;
        const ui::Bounds cell = bounds(sheet_cells_cid("e", row, col));
        const ui::Bounds b = bounds(bar);
        EXPECT_EQ(b.left(), cell.left()) << bar;
        EXPECT_LT(b.height(), cell.height()) << bar;
        EXPECT_GT(b.height(), 0.0f) << bar;
        return b.width() / cell.width();
    };
    // (x - 0) / (100 - 0); a text and a blank have no number.
    const float automatic[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (uint64_t r = 0; r < 4; ++r) EXPECT_NEAR(bar_share(r, 0), automatic[r], 1e-4) << "A" << r + 1;
    EXPECT_FALSE(has(sheet_cells_cid("cfbar-e", 4, 0))) << "a text";
    EXPECT_FALSE(has(sheet_cells_cid("cfbar-e", 5, 0))) << "a blank";
    EXPECT_EQ(text("e-text", 1, 0), "25") << "the bar keeps its value";
    EXPECT_EQ(*style(sheet_cells_cid("cfbar-e", 2, 0)).background, render::to_hsla(blue));
    // (x - 20) / (60 - 20), held to 0..1.
    const float fixed[] = {0.0f, 0.125f, 0.75f, 1.0f};
    for (uint64_t r = 0; r < 4; ++r) EXPECT_NEAR(bar_share(r, 1), fixed[r], 1e-4) << "B" << r + 1;
    for (uint64_t r = 0; r < 4; ++r) EXPECT_EQ(text("e-text", r, 1), "<none>") << "B" << r + 1 << " hides its value";

    type(3, 0, "200");
    redraw();
    const float moved[] = {0.0f, 0.125f, 0.25f, 1.0f};
    for (uint64_t r = 0; r < 4; ++r) EXPECT_NEAR(bar_share(r, 0), moved[r], 1e-4) << "A" << r + 1 << " after A4 = 200";
}

// Icon sets over typed numbers: each cell with a number gets the icon of
// the third (or fifth) of its range's span that it reaches, at its left
// edge; a text gets none. Thresholds by hand: 0..10 cut at 3.3 and 6.7;
// 1..3 at 1.66 and 2.34; 0..100 at 20, 40, 60 and 80.
TEST_F(SheetCellsTest, IconSetsShowTheIconOfEachCellsShareOfItsRange) {
    for (uint64_t r = 0; r <= 10; ++r) type(r, 0, std::to_string(r));
    type(11, 0, "none");
    for (uint64_t r = 0; r < 3; ++r) type(r, 1, std::to_string(r + 1));
    for (uint64_t r = 0; r < 5; ++r) type(r, 2, std::to_string(r * 25));
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        const auto icons = [](uint32_t id, formula::CellRange range, IconSetKind set) {
            ConditionalRule rule;
            rule.id = id;
            rule.range = range;
            rule.effect = IconSetEffect{set};
            return rule;
        };
        t.install_conditional_rules(std::make_shared<ConditionalRules>(
            ConditionalRules{icons(1, {0, 0, 11, 0}, IconSetKind::ThreeArrows),
                             icons(2, {0, 1, 2, 1}, IconSetKind::ThreeTrafficLights),
                             icons(3, {0, 2, 4, 2}, IconSetKind::FiveRating)}));
        t.select_cell(20, 5, false);
    });
    redraw();
    const uint32_t red = sheet_cells_rgb_of(ui::hsla(0.0f, 0.75f, 0.5f, 1.0f));
    const uint32_t amber = sheet_cells_rgb_of(ui::hsla(0.12f, 0.9f, 0.5f, 1.0f));
    const uint32_t green = sheet_cells_rgb_of(ui::hsla(0.33f, 0.6f, 0.4f, 1.0f));
    const auto centre = [&](const std::string& id) {
        const ui::Bounds b = bounds(id);
        return pixel(b.left() + b.width() / 2, b.top() + b.height() / 2);
    };
    const uint32_t arrows[] = {red, red, red, red, amber, amber, amber, green, green, green, green};
    for (uint64_t r = 0; r <= 10; ++r) {
        const std::string id = sheet_cells_cid("cficon-e", r, 0);
        ASSERT_TRUE(has(id)) << "A" << r + 1;
        EXPECT_EQ(centre(id), arrows[r]) << "A" << r + 1;
        EXPECT_GE(bounds(id).left(), bounds(sheet_cells_cid("e", r, 0)).left()) << "A" << r + 1;
    }
    EXPECT_FALSE(has(sheet_cells_cid("cficon-e", 11, 0))) << "a text";
    EXPECT_EQ(text("e-text", 10, 0), "10") << "the icon keeps its value";
    const uint32_t lights[] = {red, amber, green};
    for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(centre(sheet_cells_cid("cficon-e", r, 1)), lights[r]) << "B" << r + 1;
    // A rating fills as many of its four bars as thresholds its number
    // reaches: read at the foot of each bar.
    for (uint64_t r = 0; r < 5; ++r) {
        const ui::Bounds b = bounds(sheet_cells_cid("cficon-e", r, 2));
        int filled = 0;
        for (int i = 0; i < 4; ++i)
            filled += pixel(b.left() + b.width() * (static_cast<float>(i) + 0.5f) / 4, b.bottom() - 1) == green;
        EXPECT_EQ(filled, static_cast<int>(r)) << "C" << r + 1;
    }
}

// A number beside an icon set's icon fits the room right of the icon: the
// fit ignored the icon's 15 px, so a General number was rounded for the
// whole cell and painted over its arrow (=1/3 as 0.33333333 across it).
TEST_F(SheetCellsTest, NumbersBesideAnIconFitRightOfIt) {
    const struct Case {
        const char* typed;
        double value;
    } cases[] = {{"=1/3", 1.0 / 3}, {"=200/3", 200.0 / 3}, {"12345.678", 12345.678}, {"=-2/3", -2.0 / 3}};
    uint64_t r = 0;
    for (const Case& c : cases) type(r++, 0, c.typed);
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        ConditionalRule rule;
        rule.id = 1;
        rule.range = {0, 0, r - 1, 0};
        rule.effect = IconSetEffect{IconSetKind::ThreeArrows};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{rule}));
        t.select_cell(20, 5, false);
    });
    redraw();
    const ui::Font font{"Inter", 400, false};
    for (uint64_t i = 0; i < r; ++i) {
        SCOPED_TRACE(cases[i].typed);
        ASSERT_TRUE(has(sheet_cells_cid("cficon-e", i, 0)));
        const std::string shown = text("e-text", i, 0);
        const ui::Bounds box = bounds(sheet_cells_cid("e-text", i, 0));
        const ui::Bounds icon = bounds(sheet_cells_cid("cficon-e", i, 0));
        // Right-aligned within the box's 8 px inset, it starts right of the
        // icon.
        EXPECT_EQ(style(sheet_cells_cid("e-text", i, 0)).justify_content, ui::Justify::End);
        const float width = app.text_system().line_width(shown, font, 12);
        EXPECT_GE(box.right() - 8 - width, icon.right()) << shown;
        // The value rounded at its own count of decimals.
        const size_t point = shown.find('.');
        ASSERT_NE(point, std::string::npos) << shown;
        std::string want = fmt::format("{:.{}f}", cases[i].value, shown.size() - point - 1);
        while (want.back() == '0') want.pop_back();
        EXPECT_EQ(shown, want);
    }
}

// Delete below an array formula takes its block out whole; the formula
// stays in its cell and shows nothing, never "#PENDING" as if it were still
// being calculated, until Ctrl+Z brings the block back.
TEST_F(SheetCellsTest, AnArrayFormulaWhoseBlockWasDeletedShowsNothing) {
    type(0, 4, "3");
    type(1, 4, "1");
    type(2, 4, "2");
    type(0, 0, "=SEQUENCE(3)");
    type(0, 2, "=SORT(E1:E3)");
    ASSERT_EQ(text("e-text", 2, 0), "3");
    ASSERT_EQ(text("e-text", 2, 2), "3");
    for (uint64_t col : {0u, 2u}) {
        SCOPED_TRACE(col);
        click(center(sheet_cells_cid("e", 1, col)));
        window->simulate_keystrokes("delete");
        redraw();
        EXPECT_EQ(t().content.cell_texts->at(Cell{0, col}), col == 0 ? "=SEQUENCE(3)" : "=SORT(E1:E3)");
        for (uint64_t row : {0u, 1u, 2u}) {
            const std::string shown = text("e-text", row, col);
            EXPECT_TRUE(shown == "" || shown == "<none>") << "row " << row << " shows " << shown;
        }
        window->simulate_keystrokes("ctrl-z");
        redraw();
        EXPECT_EQ(text("e-text", 0, col), "1");
        EXPECT_EQ(text("e-text", 2, col), "3");
    }
}

TEST_F(SheetCellsTest, PendingFormulasTakePartInDrags) {
    change([](DataTable& t) { t.set_cell_text(2, 2, "=1+1"); });
    press(center(sheet_cells_cid("e", 1, 1)));
    drag_to(center(sheet_cells_cid("e", 2, 2)));
    EXPECT_EQ(t().view.selection_anchor, (Cell{2, 2})) << "the drag reaches the #PENDING cell";
    EXPECT_TRUE(t().pointer.hovered_error.hovered);
    release(center(sheet_cells_cid("e", 2, 2)));
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
}

// Presses on cells: a press selects the cell alone, Shift reaches the
// selection to it, a drag extends it, a right press inside the selection
// (grown over a merged range it touches) keeps it and outside selects the
// cell; both record the cell menu.
TEST_F(SheetCellsTest, CellPressesAndTheCellMenu) {
    click(center(sheet_cells_cid("e", 1, 1)));
    EXPECT_EQ(t().view.cursor, (Cell{1, 1}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{1, 1}));
    click(center(sheet_cells_cid("e", 3, 2)), ui::Modifiers{.shift = true});
    EXPECT_EQ(t().view.cursor, (Cell{3, 2}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{1, 1}));
    change([](DataTable& t) {
        auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        m->add(sheetcore::MergeRange{3, 2, 2, 2});  // C4:D5 touches the selection
        t.format.merges = std::move(m);
    });
    click(center(sheet_cells_cid("e", 4, 1)), {}, ui::MouseButton::Right);  // B5: in the grown selection
    EXPECT_EQ(t().view.selection_anchor, (Cell{1, 1})) << "kept";
    EXPECT_EQ(t().view.cursor, (Cell{3, 2}));
    ASSERT_TRUE(t().pointer.context_menu);
    EXPECT_EQ(t().pointer.context_menu->row, 4u);
    EXPECT_FALSE(t().pointer.context_menu_column_header);
    click(center(sheet_cells_cid("e", 8, 5)), {}, ui::MouseButton::Right);
    EXPECT_EQ(t().view.cursor, (Cell{8, 5}));
    EXPECT_FALSE(t().view.selection_anchor);
    // A left press closes the menu; a drag moves the other corner.
    press(center(sheet_cells_cid("e", 6, 0)));
    EXPECT_FALSE(t().pointer.context_menu);
    drag_to(center(sheet_cells_cid("e", 7, 1)));
    release(center(sheet_cells_cid("e", 7, 1)));
    EXPECT_EQ(t().view.cursor, (Cell{6, 0}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{7, 1}));
}

TEST_F(SheetCellsTest, MergedRangeIsOneBox) {
    change([](DataTable& t) {
        auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        m->add(sheetcore::MergeRange{0, 0, 3, 3});
        t.format.merges = std::move(m);
    });
    EXPECT_EQ(bounds(sheet_cells_cid("e", 0, 0)).width(), 240);
    EXPECT_EQ(style(sheet_cells_cid("e", 0, 0)).border_widths.bottom, 0);
    EXPECT_FALSE(has(sheet_cells_cid("e", 0, 1)));
    for (uint64_t r = 1; r <= 2; ++r)
        for (uint64_t k = 0; k <= 2; ++k) {
            const ui::Style& s = style(sheet_cells_cid("cov-e", r, k));
            EXPECT_EQ(s.border_widths.right, k == 2 ? 1 : 0) << r << "," << k;
            EXPECT_EQ(s.border_widths.bottom, r == 2 ? 1 : 0) << r << "," << k;
        }
    change([](DataTable& t) { t.view.cursor = Cell{5, 5}; });
    click(center(sheet_cells_cid("cov-e", 2, 1)));
    EXPECT_EQ(t().view.cursor, (Cell{0, 0})) << "a press on B3 presses A1";
}

// Merged ranges of several rows are one block over the body, drawn above
// the rows: B7:C8 merged and centred shows "Merged" centred over both rows
// with no line inside; a 1-row merge has no block; the block holding the
// cursor is `cursor_bg` wherever in it the cursor is, and none is selected
// while a reference is being pointed; a hidden middle row shortens a block,
// a hidden anchor row hides it; a formula anchor shows its value, with the
// formula view its formula, and without a value nothing.
TEST_F(SheetCellsTest, MergedBlocksSpanTheirRows) {
    type(6, 1, "Merged");
    type(9, 4, "=2*3");
    type(9, 6, "=4*5");
    const auto merge = [&](uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        change([&](DataTable& t) {
            t.view.cursor = Cell{r0, c0};
            t.view.selection_anchor = Cell{r1, c1};
            EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
        });
    };
    merge(6, 1, 7, 2);   // B7:C8
    merge(1, 3, 1, 4);   // D2:E2
    merge(9, 0, 11, 0);  // A10:A12
    merge(9, 4, 10, 4);  // E10:E11
    merge(9, 6, 10, 6);  // G10:G11
    change([](DataTable& t) {
        t.view.cursor = Cell{0, 0};
        t.view.selection_anchor.reset();
    });
    const std::string b7 = sheet_cells_cid("merged-block", 6, 1);
    ASSERT_TRUE(has(b7));
    EXPECT_EQ(bounds(b7).width(), 160);
    EXPECT_EQ(bounds(b7).height(), 40);
    EXPECT_EQ(bounds(b7).top(), bounds(sheet_cells_cid("e", 6, 1)).top());
    EXPECT_EQ(style(b7).border_widths.right, 1);
    EXPECT_EQ(style(b7).border_widths.bottom, 1);
    EXPECT_EQ(*style(b7).background, theme.cell_bg);
    EXPECT_EQ(text("e-text", 6, 1), "Merged");
    const ui::Bounds tb = bounds(sheet_cells_cid("e-text", 6, 1));
    EXPECT_EQ(tb.top(), bounds(b7).top());
    EXPECT_GE(tb.height(), 39) << "the text is centred over both rows, inside the bottom line";
    EXPECT_EQ(style(sheet_cells_cid("e-text", 6, 1)).justify_content, ui::Justify::Center);
    EXPECT_EQ(style(sheet_cells_cid("e", 6, 1)).border_widths.bottom, 0) << "no line inside the block";
    EXPECT_FALSE(has(sheet_cells_cid("merged-block", 1, 3))) << "a 1-row merge has no block";
    EXPECT_TRUE(window->frame().duplicate_ids.empty());

    change([](DataTable& t) { t.view.cursor = Cell{7, 2}; });
    EXPECT_EQ(*style(b7).background, theme.cursor_bg) << "the cursor off the anchor";
    change([](DataTable& t) {
        t.view.cursor = Cell{5, 0};
        t.view.selection_anchor = Cell{8, 3};
    });
    EXPECT_EQ(*style(b7).background, theme.selection_bg);
    change([](DataTable& t) { t.edit.point_span = std::make_pair(uint64_t{1}, uint64_t{3}); });
    EXPECT_EQ(*style(b7).background, theme.cell_bg) << "nothing is selected while pointing";
    change([](DataTable& t) {
        t.edit.point_span.reset();
        t.view.cursor = Cell{0, 0};
        t.view.selection_anchor.reset();
    });

    // A formula anchor shows its value, its formula in the formula view,
    // and nothing without a value.
    EXPECT_EQ(text("e-text", 9, 4), "6");
    EXPECT_EQ(bounds(sheet_cells_cid("merged-block", 9, 4)).height(), 40);
    change([](DataTable& t) {
        auto values = std::make_shared<CellValueMap>(*t.content.cell_values);
        values->erase(Cell{9, 6});
        t.content.cell_values = std::move(values);
    });
    EXPECT_TRUE(has(sheet_cells_cid("merged-block", 9, 6)));
    EXPECT_FALSE(window->text(sheet_cells_cid("e-text", 9, 6)).has_value() && !window->text(sheet_cells_cid("e-text", 9, 6))->empty());
    change([](DataTable& t) { t.view.formula_view = true; });
    EXPECT_EQ(text("e-text", 9, 4), "=2*3");
    change([](DataTable& t) { t.view.formula_view = false; });

    // Hidden rows: the middle one shortens A10:A12, the anchor's hides it.
    EXPECT_EQ(bounds(sheet_cells_cid("merged-block", 9, 0)).height(), 60);
    change([](DataTable& t) {
        t.view.hidden_rows = {10};
        t.rebuild_visible_rows();
    });
    EXPECT_EQ(bounds(sheet_cells_cid("merged-block", 9, 0)).height(), 40);
    change([](DataTable& t) {
        t.view.hidden_rows = {9};
        t.rebuild_visible_rows();
    });
    EXPECT_FALSE(has(sheet_cells_cid("merged-block", 9, 0)));
}

// A block anchored in the frozen band draws its body rows from the overlay,
// background and lines without text; the band draws the text.
// A merged block of several rows shows its anchor's conditional fill, as
// the anchor's cell does: over B1:B10, values above 5 are red. B7:B8
// merged holding 9 is red, B3:B4 holding 2 is not; a formula anchor is
// tested by its value, and the fill follows an edit.
TEST_F(SheetCellsTest, MergedBlocksShowTheirAnchorsConditionalFill) {
    type(6, 1, "9");
    type(2, 1, "2");
    type(0, 3, "=4+3");
    const sheetcore::Rgba red{1, 0, 0, 1};
    const auto merge = [&](uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        change([&](DataTable& t) {
            t.view.cursor = Cell{r0, c0};
            t.view.selection_anchor = Cell{r1, c1};
            EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
        });
    };
    merge(6, 1, 7, 1);  // B7:B8
    merge(2, 1, 3, 1);  // B3:B4
    merge(0, 3, 1, 3);  // D1:D2
    change([&](DataTable& t) {
        ConditionalRule high;
        high.id = 1;
        high.range = formula::CellRange{0, 1, 9, 3};
        high.condition.kind = Condition::GreaterThan;
        high.condition.value = 5;
        high.effect = SolidEffect{red, std::nullopt, false, false};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{high}));
        t.view.cursor = Cell{12, 5};
        t.view.selection_anchor.reset();
    });
    const std::string b7 = sheet_cells_cid("merged-block", 6, 1);
    const std::string b3 = sheet_cells_cid("merged-block", 2, 1);
    const std::string d1 = sheet_cells_cid("merged-block", 0, 3);
    ASSERT_TRUE(has(b7));
    EXPECT_EQ(*style(b7).background, render::to_hsla(red));
    EXPECT_EQ(*style(b3).background, theme.cell_bg);
    EXPECT_EQ(*style(d1).background, render::to_hsla(red)) << "=4+3 is 7";
    const ui::Bounds b = bounds(b7);
    EXPECT_EQ(pixel(b.left() + 5, b.bottom() - 5), 0xff0000ffu) << "over the block's second row too";
    type(6, 1, "4");
    EXPECT_EQ(*style(b7).background, theme.cell_bg);
}

TEST_F(SheetCellsTest, MergedBlockFromTheFrozenBand) {
    type(0, 1, "Band");
    change([](DataTable& t) {
        t.view.cursor = Cell{0, 1};
        t.view.selection_anchor = Cell{2, 1};
        EXPECT_TRUE(t.merge_selection(MergeMode::All, false));
        t.view.cursor = Cell{5, 5};
        t.view.selection_anchor.reset();
        t.view.frozen_rows = 2;
    });
    const std::string block = sheet_cells_cid("merged-block", 0, 1);
    ASSERT_TRUE(has(block));
    EXPECT_EQ(bounds(block).height(), 20) << "its one body row";
    EXPECT_EQ(bounds(block).top(), bounds(sheet_cells_cid("e", 2, 0)).top());
    EXPECT_FALSE(has(sheet_cells_cid("e-text", 0, 1)));
    EXPECT_EQ(text("efs-text", 0, 1), "Band");
    EXPECT_TRUE(window->frame().duplicate_ids.empty());
}

// With the anchor scrolled out of view, the covered cells keep their
// widths, so every later column stays under its header.
TEST_F(SheetCellsTest, MergeWithItsAnchorScrolledOutKeepsColumnsAligned) {
    change([](DataTable& t) {
        auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        m->add(sheetcore::MergeRange{0, 0, 1, 3});
        t.format.merges = std::move(m);
        t.view.scroll_offset[0] = 80;
    });
    EXPECT_FALSE(has(sheet_cells_cid("e", 0, 0)));
    EXPECT_EQ(bounds(sheet_cells_cid("cov-e", 0, 1)).width(), 80);
    EXPECT_EQ(bounds(sheet_cells_cid("e", 0, 3)).left(), bounds("ecol-header-3").left());
    EXPECT_EQ(bounds(sheet_cells_cid("e", 1, 3)).left(), bounds("ecol-header-3").left());
}

// A frozen anchor is no wider than the frozen pane.
TEST_F(SheetCellsTest, FrozenMergeAnchorStaysInItsPane) {
    change([](DataTable& t) {
        auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        m->add(sheetcore::MergeRange{3, 0, 1, 2});
        t.format.merges = std::move(m);
        t.view.frozen_cols = 1;
    });
    EXPECT_EQ(bounds(sheet_cells_cid("ef", 3, 0)).width(), 80);
    EXPECT_EQ(bounds(sheet_cells_cid("cov-e", 3, 1)).width(), 80);
    EXPECT_EQ(bounds(sheet_cells_cid("e", 3, 2)).left(), bounds(sheet_cells_cid("e", 4, 2)).left());
}

// A merged range of one row whose anchor's box does not reach all of it
// (the anchor frozen and the rest scrolled, or the anchor scrolled out of
// view) shows its fill over the rest too: A4:C4 filled yellow with A frozen
// showed B4 and C4 white, and so did C1 and D1 of B1:D1 with B scrolled
// out. Under the cursor or the selection the rest takes their colour.
TEST_F(SheetCellsTest, AMergedRowsFillRunsOnPastTheFrozenSplitAndTheViewsEdge) {
    const sheetcore::Rgba yellow{1, 1, 0, 1};
    const auto merge_filled = [&](Cell from, Cell to) {
        change([&](DataTable& t) {
            t.view.cursor = from;
            t.view.selection_anchor = to;
            EXPECT_TRUE(t.merge_selection(MergeMode::All, true));
            t.apply_style_to_selection(sheetcore::StyleChange::with_color(sheetcore::StyleChange::Kind::FillColor, yellow));
        });
    };
    type(3, 0, "Frozen");
    type(0, 1, "Scrolled");
    merge_filled(Cell{3, 0}, Cell{3, 2});
    merge_filled(Cell{0, 1}, Cell{0, 3});
    const struct Case {
        float scroll;  // 80: B out of view
        uint64_t row, col;
    } covers[] = {{40, 3, 1}, {40, 3, 2}, {80, 3, 2}, {80, 0, 2}, {80, 0, 3}};
    for (const Case& c : covers) {
        SCOPED_TRACE(::testing::Message() << c.row << "," << c.col << " at " << c.scroll);
        change([&](DataTable& t) {
            t.view.frozen_cols = 1;
            t.view.scroll_offset[0] = c.scroll;
            t.select_cell(12, 5, false);
        });
        const std::string id = sheet_cells_cid("cov-e", c.row, c.col);
        ASSERT_TRUE(has(id));
        EXPECT_EQ(*style(id).background, render::to_hsla(yellow));
        const ui::Bounds b = bounds(id);
        if (b.right() > 130) EXPECT_EQ(pixel(b.right() - 5, b.top() + 10), 0xffff00ffu);
    }
    change([](DataTable& t) { t.select_cell(3, 0, false); });
    EXPECT_EQ(*style(sheet_cells_cid("cov-e", 3, 2)).background, theme.cursor_bg);
    EXPECT_EQ(*style(sheet_cells_cid("cov-e", 0, 2)).background, render::to_hsla(yellow));
}

// The filter button opens and closes its column's popup without pressing
// the cell; an active column filter outlines its header cell in accent.
TEST_F(SheetCellsTest, FilterButtonsAndActiveFilters) {
    grid_basic();
    change([](DataTable& t) { t.view.cursor = Cell{5, 5}; });
    click(center("funnel-e1"));
    EXPECT_EQ(t().filter.filter_popup, 1u);
    ASSERT_TRUE(t().filter.columns->count(1));
    const std::vector<std::string> values = t().filter.columns->at(1).values;
    // B5, B6 and B8 are empty: the empty text comes first.
    EXPECT_EQ(values, (std::vector<std::string>{"", "-3", "12.5", "123456789012.5", "2024-02-29", "Merged"}));
    EXPECT_EQ(t().view.cursor, (Cell{5, 5})) << "the press does not reach the cell";
    change([](DataTable& t) { t.filter.filter_popup_query = "12"; });
    click(center("funnel-e1"));
    EXPECT_FALSE(t().filter.filter_popup);
    EXPECT_TRUE(t().filter.filter_popup_query.empty());
    change([](DataTable& t) {
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*t.filter.columns);
        (*columns)[0].chosen = std::set<std::string>{"x"};
        t.filter.columns = std::move(columns);
    });
    const ui::Style& a1 = style(sheet_cells_cid("e", 0, 0));
    EXPECT_EQ(a1.border_widths.top, 1);
    EXPECT_EQ(a1.border_widths.left, 1);
    EXPECT_EQ(*a1.border_color, theme.accent);
    EXPECT_EQ(*style(sheet_cells_cid("e", 0, 1)).border_color, theme.grid_line);
}

// Find hits show on a plain sheet's cells too, over the selection but
// never on the cell being edited.
TEST_F(SheetCellsTest, FindHitsOnPlainSheets) {
    type(2, 0, "apple");
    type(3, 0, "apple pie");
    type(4, 0, "apples");
    change([](DataTable& t) {
        t.search.search_hits = {Cell{2, 0}, Cell{3, 0}, Cell{4, 0}};
        t.search.search_hit_set = std::make_shared<CellSet>(CellSet{Cell{2, 0}, Cell{3, 0}, Cell{4, 0}});
        t.search.current_hit = 1;
        t.search.search_highlight = true;
        t.view.cursor = Cell{2, 0};
        t.view.selection_anchor = Cell{2, 1};
        open_cell_editor(t, 4, 0, "apples");
    });
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 0)).background, ui::hsla(0.167f, 1.0f, 0.5f, 0.3f));
    EXPECT_EQ(*style(sheet_cells_cid("e", 3, 0)).background, ui::hsla(0.083f, 1.0f, 0.5f, 0.5f));
    EXPECT_EQ(*style(sheet_cells_cid("e", 4, 0)).background, theme.cell_bg);
    change([](DataTable& t) { t.search.search_highlight = false; });
    EXPECT_EQ(*style(sheet_cells_cid("e", 2, 0)).background, theme.cursor_bg);
}

// Columns narrower than a cell's padding (a workbook's spacer columns, a
// width typed into Column Width) keep their width: each such cell's box
// grew to 17 px, so every column after it stood right of its header and
// its text, and a press on a text selected the cell to its left. Every box
// now lies under its header, also in the frozen band and with a filter's
// outline, and a press on a text selects its cell.
TEST_F(SheetCellsTest, NarrowColumnsStayUnderTheirHeaders) {
    const float widths[] = {0, 1, 2, 5, 10, 14, 16, 17};  // B to I
    for (uint64_t c = 0; c < 12; ++c) {
        type(0, c, "h" + std::to_string(c));
        type(1, c, "v" + std::to_string(c));
    }
    change([&](DataTable& t) {
        for (uint64_t i = 0; i < std::size(widths); ++i) t.set_col_widths({i + 1}, widths[i]);
        t.select_cell(0, 0, false);
        t.select_cell(0, 11, true);
        t.create_filter();
        t.apply_freeze(1, 0);
        t.select_cell(20, 0, false);
        // C's filter active: its outline on all four sides, in a 1 px column.
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*t.filter.columns);
        (*columns)[2].chosen = std::set<std::string>{"v2"};
        t.filter.columns = std::move(columns);
    });
    ASSERT_TRUE(t().filter.is_button_cell(0, 2));
    const auto cell = [&](uint64_t row, uint64_t col) {
        return sheet_cells_cid(row == 0 ? "efs" : "e", row, col);
    };
    for (uint64_t row : {0u, 1u})
        for (uint64_t c = 0; c < 12; ++c) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << c);
            const ui::Bounds header = bounds("ecol-header-" + std::to_string(c));
            const float width = c >= 1 && c <= std::size(widths) ? widths[c - 1] : 80.0f;
            EXPECT_FLOAT_EQ(header.width(), width);
            if (!has(cell(row, c))) continue;
            const ui::Bounds box = bounds(cell(row, c));
            EXPECT_FLOAT_EQ(box.left(), header.left());
            EXPECT_FLOAT_EQ(box.width(), width);
            // Between filled neighbours the text stays over its cell.
            const std::string text = sheet_cells_cid(row == 0 ? "efs-text" : "e-text", row, c);
            if (c == 11 || !has(text)) continue;
            EXPECT_FLOAT_EQ(bounds(text).left(), box.left());
            EXPECT_FLOAT_EQ(bounds(text).width(), width);
        }
    // J2's text lies over J2's box, and a press on it selects J2.
    const ui::Bounds j2 = bounds(sheet_cells_cid("e-text", 1, 9));
    EXPECT_FLOAT_EQ(j2.left(), bounds(cell(1, 9)).left());
    click({j2.left() + 10, j2.top() + 10});
    EXPECT_EQ(t().view.cursor, (Cell{1, 9}));
}

TEST_F(SheetCellsTest, TextsRunOverEmptyNeighboursOnly) {
    const std::string long_text = "a text much wider than one column";
    type(0, 0, long_text);
    change([](DataTable& t) { t.set_cell_text(0, 1, ""); });  // an empty text does not stop it
    type(0, 3, "x");
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 0, 0)).width(), 240);
    EXPECT_TRUE(style(sheet_cells_cid("e-text", 0, 0)).clips_x());
    type(1, 0, long_text);
    type(1, 2, "=1");  // a computed value stops it
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 1, 0)).width(), 160);
    type(2, 0, long_text);
    change([](DataTable& t) { open_cell_editor(t, 2, 1, ""); });  // so does the edited cell
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 2, 0)).width(), 80);
    // A right-aligned text in the first scrolled column stays in it.
    change([](DataTable& t) {
        reset_edit_state(t);
        sheetcore::Style right;
        right.align = 3;
        preview::set_cell_style(t, 4, 0, preview::grid_basic_style(t, right));
    });
    type(4, 0, long_text);
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 4, 0)).width(), 80);
    EXPECT_EQ(style(sheet_cells_cid("e", 4, 0)).border_widths.right, 1);
}

// A centred text stands centred on its own cell: a short one inside it
// (it was centred over every empty cell of the row in view, "Total" in B2
// painted out by column H), a long one running out as far to each side,
// and cut where one side has no empty neighbour to run into.
TEST_F(SheetCellsTest, CentredTextsStayCentredOnTheirCell) {
    const std::string long_text = "a centred text much wider than its column";
    type(1, 1, "Total");
    type(3, 2, long_text);
    type(5, 2, long_text);
    type(5, 1, "x");
    change([](DataTable& t) {
        sheetcore::Style centre;
        centre.align = 2;
        const uint16_t id = preview::grid_basic_style(t, centre);
        for (const uint64_t row : {1, 3, 5}) preview::set_cell_style(t, row, row == 1 ? 1 : 2, id);
        t.select_cell(8, 8, false);
    });
    const auto middle = [](const ui::Bounds& b) { return b.left() + b.width() / 2; };
    // The ink of a row between two x positions, dark pixels only.
    const auto ink = [&](const ui::Bounds& row, float from, float to) {
        int n = 0;
        for (int y = int(row.top()) + 2; y < int(row.bottom()) - 2; ++y)
            for (int x = int(from); x < int(to); ++x) n += (pixel(float(x), float(y)) >> 24) < 0x80;
        return n;
    };
    const ui::Bounds b2 = bounds(sheet_cells_cid("e", 1, 1));
    const ui::Bounds b2_text = bounds(sheet_cells_cid("e-text", 1, 1));
    EXPECT_FLOAT_EQ(middle(b2_text), middle(b2));
    EXPECT_GT(ink(b2, b2.left(), b2.right()), 0);
    EXPECT_EQ(ink(b2, b2.right() + 1, 1280), 0) << "nothing of Total right of B2";

    const ui::Bounds c4 = bounds(sheet_cells_cid("e", 3, 2));
    const ui::Bounds c4_text = bounds(sheet_cells_cid("e-text", 3, 2));
    EXPECT_FLOAT_EQ(middle(c4_text), middle(c4));
    EXPECT_GT(c4_text.width(), c4.width()) << "it runs out into both neighbours";
    EXPECT_GT(ink(c4, c4_text.left(), c4.left()), 0);
    EXPECT_GT(ink(c4, c4.right(), c4_text.right()), 0);
    EXPECT_EQ(ink(c4, c4_text.right() + 1, 1280), 0);

    // B6 holds a text: C6's centred text keeps to its own cell.
    const ui::Bounds c6 = bounds(sheet_cells_cid("e", 5, 2));
    const ui::Bounds c6_text = bounds(sheet_cells_cid("e-text", 5, 2));
    EXPECT_FLOAT_EQ(c6_text.left(), c6.left());
    EXPECT_FLOAT_EQ(c6_text.width(), c6.width());
    EXPECT_TRUE(style(sheet_cells_cid("e-text", 5, 2)).clips_x());
}

// An outline drawn round a merged block (Ctrl+Alt+0) shows on all four of
// its sides: the right side of a one-row block and every side of a block of
// two rows were missing, the first kept on a covered cell that draws
// nothing, the second under the block's own box.
TEST_F(SheetCellsTest, AMergedBlockShowsTheBorderDrawnRoundIt) {
    const struct Case {
        uint64_t row0, row1;
    } cases[] = {{1, 1}, {4, 5}};
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            ASSERT_FALSE(enter_cell_text(t, c.row0, 1, "block"));
            t.select_cell(c.row0, 1, false);
            t.select_cell(c.row1, 3, true);
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
            t.select_cell(c.row0, 1, false);
        });
        window->simulate_keystrokes("ctrl-alt-0");
        redraw();
    }
    change([](DataTable& t) { t.select_cell(12, 8, false); });
    constexpr uint32_t kBlack = 0x000000ffu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row1 - c.row0 + 1);
        // B..D: 80 px each from the cell box's left; rows of 20 px.
        const ui::Bounds anchor = bounds(sheet_cells_cid("e", c.row0, 1));
        const float left = anchor.left(), top = anchor.top();
        const float right = left + 240, bottom = top + 20.0f * float(c.row1 - c.row0 + 1);
        const float mid_x = left + 120, mid_y = (top + bottom) / 2;
        EXPECT_EQ(pixel(left, mid_y), kBlack) << "left";
        EXPECT_EQ(pixel(right - 1, mid_y), kBlack) << "right";
        EXPECT_EQ(pixel(mid_x, top), kBlack) << "top";
        EXPECT_EQ(pixel(mid_x, bottom - 1), kBlack) << "bottom";
        EXPECT_NE(pixel(mid_x + 30, mid_y), kBlack) << "no line inside the block";
    }
}

// A merged block with a hidden column inside keeps the columns after it
// under their headers: B1:D1 with C hidden drew B1 as wide as B, D and E,
// and E1 (and every cell after it in the row) one column to the right of
// its header, its text under F's.
TEST_F(SheetCellsTest, AMergedBlockOverAHiddenColumnKeepsTheRowUnderItsHeaders) {
    type(0, 1, "block");
    type(0, 4, "E1");
    type(3, 1, "tall");
    type(3, 4, "E4");
    change([](DataTable& t) {
        for (const uint64_t row : {0, 3}) {
            t.select_cell(row, 1, false);
            t.select_cell(row == 0 ? 0 : 4, 3, true);
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        }
        t.select_cell(0, 2, false);
    });
    window->simulate_keystrokes("ctrl-0");
    change([](DataTable& t) { t.select_cell(8, 8, false); });
    ASSERT_TRUE(t().view.hidden_cols.contains(2));
    const ui::Bounds b_header = bounds("ecol-header-1"), d_header = bounds("ecol-header-2");
    const ui::Bounds e_header = bounds("ecol-header-3");
    EXPECT_EQ(bounds(sheet_cells_cid("e", 0, 1)).left(), b_header.left());
    EXPECT_EQ(bounds(sheet_cells_cid("e", 0, 1)).right(), d_header.right()) << "B and D, C hidden";
    for (const uint64_t row : {0, 3}) {
        EXPECT_EQ(bounds(sheet_cells_cid("e", row, 4)).left(), e_header.left()) << row;
        EXPECT_EQ(bounds(sheet_cells_cid("e-text", row, 4)).left(), e_header.left()) << row;
    }
    EXPECT_EQ(bounds("merged-block" + std::to_string((uint64_t{3} << 32) | 1)).right(), d_header.right());
}

// A text runs over empty neighbours, never over a merged block: C1's
// right-aligned text ran left over the covered B1 of the merged A1:B1,
// across the block's own title; A3's text ran over the merged B3:C3.
TEST_F(SheetCellsTest, TextsDoNotRunOverAMergedBlock) {
    const std::string long_text = "a text much wider than one column";
    type(0, 0, "Title");
    type(0, 2, long_text);
    type(2, 0, long_text);
    change([](DataTable& t) {
        for (const auto& [row, c0, c1] : {std::tuple{0, 0, 1}, std::tuple{2, 1, 2}}) {
            t.select_cell(row, c0, false);
            t.select_cell(row, c1, true);
            ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        }
        sheetcore::Style right;
        right.align = 3;
        preview::set_cell_style(t, 0, 2, preview::grid_basic_style(t, right));
        t.select_cell(8, 8, false);
    });
    const ui::Bounds c1 = bounds(sheet_cells_cid("e", 0, 2));
    const ui::Bounds c1_text = bounds(sheet_cells_cid("e-text", 0, 2));
    EXPECT_GE(c1_text.left(), c1.left()) << "not over the merged A1:B1";
    const ui::Bounds a3 = bounds(sheet_cells_cid("e", 2, 0));
    EXPECT_EQ(bounds(sheet_cells_cid("e-text", 2, 0)).right(), a3.right()) << "not over the merged B3:C3";
}

TEST_F(SheetCellsTest, RowsOfHiddenRowsAndLabels) {
    change([](DataTable& t) { t.view.visible_rows = {0, 1, 3}; });
    EXPECT_EQ(window->text("er2"), "4");
    EXPECT_EQ(window->text("er3"), "5");
    type(3, 0, "four");
    EXPECT_EQ(text("e-text", 3, 0), "four");
    change([](DataTable& t) {
        t.view.visible_rows.clear();
        t.view.grid_rows.scroll_to({99'990, 0});
    });
    EXPECT_EQ(window->text("er99999"), "100000");
    // No frozen part without frozen columns.
    EXPECT_FALSE(has(sheet_cells_cid("ef", 99'999, 0)));
}

// Formulas waiting for an unsolved solver goal draw their texts at 45 % of
// their alpha: the goal itself, a formula reading a range that holds a goal
// out of view (an expanded range and a whole column alike), and every
// member of a cycle that reaches a goal. A cycle without a goal, another
// sheet's range and plain numbers stay as they are; the sheet has no hidden
// rows. The set is kept while nothing changes and follows an edit.
TEST_F(SheetCellsTest, CellsWaitingForASolverGoalAreDimmed) {
    const char* typed[][2] = {
        {"A1", "0"},           {"B1", "=A1*2"},          {"C1", "=SOLVE(B1, 10)"}, {"A900", "1"},
        {"B900", "=A900*2"},   {"C900", "=SOLVE(B900, 4)"}, {"D1", "=SUM(C850:C950)"}, {"D2", "=COUNT(C:C)"},
        {"E1", "=F1+C1"},      {"F1", "=E1"},            {"G1", "=H1"},            {"H1", "=G1"},
        {"D3", "=SUM(Other!C1:C1000)"}, {"D4", "=D1+1"},  {"A2", "7"},
    };
    for (const auto& [a1, text] : typed) {
        const Cell c = testing::at(a1);
        type(c.row, c.col, text);
    }
    ASSERT_TRUE(t().recalc.pending_solver_goals.count(testing::at("C1")));
    const auto alpha = [&](const char* a1) {
        const Cell c = testing::at(a1);
        const auto style = window->text_style(sheet_cells_cid("e-text", c.row, c.col));
        EXPECT_TRUE(style) << a1;
        return style ? style->color.a : -1.0f;
    };
    const float full = theme.cell_text.a;
    for (const char* a1 : {"C1", "D1", "D2", "E1", "F1", "D4"}) EXPECT_FLOAT_EQ(alpha(a1), full * 0.45f) << a1;
    for (const char* a1 : {"A1", "B1", "G1", "H1", "D3", "A2"}) EXPECT_FLOAT_EQ(alpha(a1), full) << a1;

    // The next frame reuses the set; an edit makes a new one.
    const auto kept = t().frame.dimmed.cells;
    ASSERT_TRUE(kept);
    redraw();
    EXPECT_EQ(t().frame.dimmed.cells, kept);
    type(1, 6, "=C1");
    EXPECT_NE(t().frame.dimmed.cells, kept);
    EXPECT_FLOAT_EQ(alpha("G2"), full * 0.45f);
    EXPECT_FLOAT_EQ(alpha("G1"), full);
}

// A goal's decision values, spilled below it, and the formulas reading them
// wait with the goal: once an input of its solved model changes, they are
// drawn faint with the anchor, where they stayed at full strength.
TEST_F(SheetCellsTest, TheDecisionValuesOfAnUnsolvedGoalAreDimmed) {
    const char* typed[][2] = {{"C1", "=(B1-1)^2+(B2-2)^2"}, {"A1", "=MINIMIZE(C1, B1:B2)"}, {"D1", "=A2*2"}, {"E1", "5"}};
    for (const auto& [a1, text] : typed) {
        const Cell c = testing::at(a1);
        type(c.row, c.col, text);
    }
    change([](DataTable& t) {
        ASSERT_TRUE(t.start_solve(Cell{0, 0}));
        const SolveToken token = t.recalc.pending_solves.at(Cell{0, 0});
        t.apply_solver_result(Cell{0, 0}, t.content.cell_texts->at(Cell{0, 0}), token, "__SOLVER_RESULT__:0:1,2");
    });
    redraw();
    ASSERT_EQ(text("e-text", 1, 0), "1");
    ASSERT_EQ(text("e-text", 0, 3), "2");
    const auto alpha = [&](const char* a1) {
        const Cell c = testing::at(a1);
        const auto style = window->text_style(sheet_cells_cid("e-text", c.row, c.col));
        EXPECT_TRUE(style) << a1;
        return style ? style->color.a : -1.0f;
    };
    const float full = theme.cell_text.a;
    for (const char* a1 : {"A1", "A2", "A3", "D1"}) EXPECT_FLOAT_EQ(alpha(a1), full) << a1;

    type(1, 1, "4");
    ASSERT_TRUE(t().recalc.pending_solver_goals.count(testing::at("A1")));
    for (const char* a1 : {"A1", "A2", "A3", "D1"}) EXPECT_FLOAT_EQ(alpha(a1), full * 0.45f) << a1;
    for (const char* a1 : {"B2", "E1"}) EXPECT_FLOAT_EQ(alpha(a1), full) << a1;
}

TEST_F(SheetCellsTest, FrozenPaneKeepsItsText) {
    grid_basic(true);
    // The frozen row's cells are the frame's own band.
    EXPECT_EQ(text("efc-text", 0, 0), "Name");
    EXPECT_TRUE(has("funnel-efc0"));
    EXPECT_TRUE(has("funnel-efs1"));
    // A5 in the frozen column: its box is its column, and the frozen part
    // clips it at the 2 px divider.
    const ui::Bounds a5 = bounds(sheet_cells_cid("ef-text", 4, 0));
    EXPECT_EQ(a5.width(), 80);
    const auto clip = window->clip(sheet_cells_cid("ef-text", 4, 0));
    ASSERT_TRUE(clip);
    EXPECT_LE(clip->right(), 48 + 80 + 2);
    EXPECT_EQ(style(sheet_cells_cid("ef", 4, 0)).border_widths.right, 1);
    EXPECT_TRUE(window->frame().duplicate_ids.empty());
}

}  // namespace
}  // namespace datatable
