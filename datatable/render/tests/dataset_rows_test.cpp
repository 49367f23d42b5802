// The rows of a sheet with a data set in an offscreen window: row numbers
// through hidden rows, stripes, the scroll remainder, row heights, texts
// from the data set and derived columns, text running over empty
// neighbours, filter buttons, sparklines, frozen rows that keep their own
// records after a jump, and the error card of a hovered formula cell.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/preview/mixed_source.h"
#include "datatable/render/cell_builder.h"
#include "datatable/render/row_reuse.h"
#include "datatable/render/text_measure.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>
#include <string>

namespace datatable {
namespace {

using testing::GridTest;

std::string dataset_rows_cid(const char* prefix, uint64_t row, uint64_t col) {
    return prefix + std::to_string((row << 32) | col);
}

const std::string kLong = "a rather long text that runs on for about two hundred px";
const std::string kSpark = "\xEE\x80\x80SPK1|column||1,2,3";

class DatasetRowsTest : public GridTest {
protected:
    // Twenty data rows of five columns, every column 80 px wide; row 1
    // holds the long text with two empty neighbours and a filled third.
    void load(std::vector<TextRow> extra = {}) {
        change([&](DataTable& t) {
            std::vector<TextRow> rows;
            rows.push_back({kLong, "", "", "x", "12345678901234567890"});
            rows.push_back({"12345678901234", "", "", "", kSpark});
            for (int r = 0; r < 18; ++r) rows.push_back({std::to_string(r), "b", "c", "d", "e"});
            for (TextRow& e : extra) rows.push_back(std::move(e));
            t.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"one", "two", "three", "four", "five"}, rows)));
            t.view.col_widths.assign(5, 80.0f);
            t.view.col_label_cache.reset();
        });
    }
    const ui::Style& style(const std::string& id) {
        const ui::Style* s = window->style(id);
        EXPECT_TRUE(s) << id;
        static const ui::Style none;
        return s ? *s : none;
    }
};

TEST_F(DatasetRowsTest, RowNumbersFollowTheDisplayOrder) {
    load();
    change([](DataTable& t) { t.view.visible_rows = {0, 1, 2, 5, 6}; });
    EXPECT_EQ(window->text("rn5"), "8") << "past the list, rows follow its last one by one";
    EXPECT_EQ(window->text("rn3"), "6");
    change([](DataTable& t) { t.view.visible_rows.clear(); });
    EXPECT_EQ(window->text("rn3"), "4");
    // Frozen rows map the same way.
    struct Case {
        std::vector<uint64_t> rows;
        std::string id;
        std::string label;
    };
    for (const Case& c : {Case{{2, 3, 5}, "frn1", "4"}, Case{{0, 2}, "frn2", "4"}}) {
        change([&](DataTable& t) {
            t.view.visible_rows = c.rows;
            t.view.frozen_rows = 3;
        });
        EXPECT_EQ(window->text(c.id), c.label);
    }
}

TEST_F(DatasetRowsTest, StripesSelectionHeightsAndTheScrollRemainder) {
    load();
    const ui::Image& img = window->draw();
    auto pixel_in = [&](const std::string& id) {
        const ui::Bounds b = bounds(id);
        return img.pixel(900, static_cast<int>(b.top() + b.height() / 2));
    };
    EXPECT_EQ(pixel_in("rn1"), 0xf3f3f3ffu);
    EXPECT_EQ(pixel_in("rn3"), 0xf3f3f3ffu);
    EXPECT_EQ(pixel_in("rn2"), 0xffffffffu);
    change([](DataTable& t) {
        t.press_row_header(3, false);
        t.handle_mouse_up();
    });
    EXPECT_EQ(*window->style("rn3")->background, theme.selection_bg);
    // Row 4 (display 4) 45 px tall, its handle 4 px at the bottom.
    change([](DataTable& t) {
        t.view.row_heights[4] = 45;
        t.rebuild_row_offsets();
    });
    EXPECT_EQ(bounds("rn4").height(), 45);
    EXPECT_EQ(bounds("row-resize4").height(), 4);
    EXPECT_EQ(bounds("row-resize4").bottom(), bounds("rn4").bottom() - 1) << "inside its bottom border";
    // 30 px into the first column: boxes and texts move together.
    const ui::Bounds box = bounds(dataset_rows_cid("c", 3, 1)), text = bounds(dataset_rows_cid("c-text", 3, 1));
    change([](DataTable& t) { t.view.scroll_offset[0] = 30; });
    EXPECT_EQ(bounds(dataset_rows_cid("c", 3, 1)).left(), box.left() - 30);
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 3, 1)).left(), text.left() - 30);
    EXPECT_EQ(bounds(dataset_rows_cid("c", 3, 0)).left(), 48 - 30) << "no frozen column: right after the header";
}

// A data set's column of numbers fitted by AutoFit Column Width shows them
// whole and right-aligned: its cells keep 24 px beside a right-aligned
// number, and the fitted width gave 15, so 12345.678 showed as 12345.68
// and a date jumped to the cell's left edge.
TEST_F(DatasetRowsTest, AutoFitShowsNumbersWholeAndRightAligned) {
    const std::vector<std::string> numbers = {"12345.678", "-98765.4321", "2024-01-05", "1234567890"};
    change([&](DataTable& t) {
        std::vector<TextRow> rows;
        for (const std::string& n : numbers) rows.push_back({n, "b"});
        t.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"n", "b"}, rows)));
        t.view.col_label_cache.reset();
    });
    for (uint64_t i = 0; i < numbers.size(); ++i) {
        change([&](DataTable& t) {
            t.select_cell(i + 1, 0, false);
            render::UiTextMetrics metrics(app.text_system());
            t.autofit_col_widths(metrics, "");
        });
        SCOPED_TRACE(numbers[i]);
        EXPECT_EQ(window->text(dataset_rows_cid("c-text", i + 1, 0)), numbers[i]);
        EXPECT_EQ(style(dataset_rows_cid("c-text", i + 1, 0)).justify_content, ui::Justify::End);
    }
}

TEST_F(DatasetRowsTest, TextsRunOverEmptyNeighbours) {
    load();
    const ui::Bounds long_text = bounds(dataset_rows_cid("c-text", 1, 0));
    EXPECT_EQ(long_text.width(), 240) << "over two empty neighbours, stopped by the third";
    EXPECT_TRUE(style(dataset_rows_cid("c-text", 1, 0)).clips_x()) << "clipped there";
    EXPECT_EQ(style(dataset_rows_cid("c", 1, 0)).border_widths.right, 0) << "the text runs over the grid line";
    EXPECT_EQ(style(dataset_rows_cid("c", 2, 0)).border_widths.right, 1);
    // Numbers and payloads keep their width.
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 2, 0)).width(), 80);
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 2, 4)).width(), 80);
    // Insets: 0.75 rem and 3 px.
    EXPECT_EQ(style(dataset_rows_cid("c-text", 3, 1)).padding.left.resolve(16, std::nullopt), 12.0f);
    EXPECT_EQ(style(dataset_rows_cid("c", 3, 1)).padding.top.resolve(16, std::nullopt), 3.0f);
    // Frozen columns keep their texts in.
    change([](DataTable& t) { t.view.frozen_cols = 1; });
    EXPECT_EQ(bounds(dataset_rows_cid("fz-text", 1, 0)).width(), 80);
}

// Right-aligned, a text spreads to the left, but never past the first
// scrolled column, and keeps its right grid line.
TEST_F(DatasetRowsTest, RightAlignedTextsSpreadLeftWithinTheScrolledColumns) {
    load({{"", "", "", kLong, ""}});
    change([](DataTable& t) {
        sheetcore::Style right;
        right.align = 3;
        preview::set_cell_style(t, 21, 3, preview::grid_basic_style(t, right));
    });
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 21, 3)).width(), 320) << "over the three empty cells to its left";
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 21, 3)).right(), bounds(dataset_rows_cid("c", 21, 3)).right());
    EXPECT_EQ(style(dataset_rows_cid("c", 21, 3)).border_widths.right, 1);
    change([](DataTable& t) { t.view.frozen_cols = 2; });
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 21, 3)).width(), 160) << "the frozen columns are not entered";
    EXPECT_EQ(bounds(dataset_rows_cid("c-text", 21, 3)).left(), bounds(dataset_rows_cid("c", 21, 2)).left());
}

// The sheet's conditional rules colour data-set cells in both bands.
TEST_F(DatasetRowsTest, ConditionalFormatsInBothBands) {
    load();
    change([](DataTable& t) {
        ConditionalRule rule;
        rule.id = 1;
        rule.range = formula::CellRange{0, 1, 30, 1};
        rule.condition.kind = Condition::Kind::TextEquals;
        rule.condition.text = "b";
        rule.effect = SolidEffect{sheetcore::Rgba{1, 0, 0, 1}};
        t.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{rule}));
        t.view.frozen_rows = 4;
    });
    EXPECT_EQ(*style(dataset_rows_cid("fps", 3, 1)).background, ui::hsla(0, 1, 0.5f, 1)) << "frozen band";
    EXPECT_EQ(*style(dataset_rows_cid("c", 5, 1)).background, ui::hsla(0, 1, 0.5f, 1)) << "body";
    EXPECT_FALSE(style(dataset_rows_cid("c", 5, 2)).background);
}

TEST_F(DatasetRowsTest, FrozenRowsSpreadOverDataSetNeighboursWhoseOwnTextIsEmpty) {
    load();
    change([](DataTable& t) {
        t.view.frozen_rows = 3;
        // An empty own text over "x" leaves the neighbour empty.
        t.set_cell_text(1, 3, "");
    });
    EXPECT_EQ(bounds(dataset_rows_cid("fps-text", 1, 0)).width(), 320) << "over the empty own text, up to the number";
    EXPECT_TRUE(style(dataset_rows_cid("fps-text", 1, 0)).clips_x());
    // Reaching the last column does not clip.
    EXPECT_EQ(bounds(dataset_rows_cid("fps-text", 0, 4)).width(), 80);
    EXPECT_FALSE(style(dataset_rows_cid("fps-text", 0, 4)).clips_x());
    EXPECT_EQ(window->text(dataset_rows_cid("fps-text", 0, 1)), "two") << "row 0 shows the column names";
}

TEST_F(DatasetRowsTest, DerivedColumnShowsItsNameAndTheDataSetTextUntilCached) {
    load();
    change([](DataTable& t) {
        auto derived = std::make_shared<DerivedColumns>();
        (*derived)[3].name = "twice";
        t.data.derived_columns = derived;
    });
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 0, 3)), "twice");
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 3, 3)), "d");
    change([](DataTable& t) {
        auto derived = std::make_shared<DerivedColumns>(*t.data.derived_columns);
        (*derived)[3].texts[3] = "42";
        t.data.derived_columns = derived;
    });
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 3, 3)), "42");
}

TEST_F(DatasetRowsTest, FilterButtonsOnTheHeaderRow) {
    load();
    change([](DataTable& t) {
        t.view.frozen_cols = 1;
        t.filter.filter_enabled = true;
        t.filter.header_row = 0;
        t.filter.filter_cols = std::make_shared<const std::vector<uint64_t>>(std::vector<uint64_t>{0, 1, 2});
    });
    EXPECT_FALSE(has("funnel0")) << "frozen columns carry none";
    ASSERT_TRUE(has("funnel1"));
    const ui::Bounds cell = bounds(dataset_rows_cid("c", 0, 1)), funnel = bounds("funnel1");
    EXPECT_EQ(funnel.right(), cell.right() - 2);
    EXPECT_EQ(funnel.width(), 18);
    EXPECT_EQ(style(dataset_rows_cid("c-text", 0, 1)).padding.right.resolve(16, std::nullopt), 22.0f);
    // The header row frozen keeps them in its scrolled columns.
    change([](DataTable& t) { t.view.frozen_rows = 1; });
    EXPECT_TRUE(has("funnel1"));
    EXPECT_FALSE(has("funnel0"));
}

TEST_F(DatasetRowsTest, SparklineCellsDrawTheirChart) {
    load();
    const ui::Bounds b = bounds(dataset_rows_cid("c-text", 2, 4));
    const ui::Image& img = window->draw();
    int accent = 0;
    const uint32_t want = theme.accent.to_rgba().to_u32();
    for (int y = static_cast<int>(b.top()); y < static_cast<int>(b.bottom()); ++y)
        for (int x = static_cast<int>(b.left()); x < static_cast<int>(b.right()); ++x)
            if (img.pixel(x, y) == want) ++accent;
    EXPECT_GT(accent, 20) << "column bars in accent";
}

// A Data View of 30,000 records frozen at two rows and jumped to row
// 25,000: the window starts far below row 1, which still shows record 1.
TEST_F(DatasetRowsTest, FrozenRowsKeepTheirRecordsAfterAJump) {
    change([](DataTable& t) {
        t.load_dataset(mixed_data_view(30'000, true));
        t.view.frozen_rows = 2;
    });
    redraw();
    change([](DataTable& t) {
        t.select_cell(25'000, 0, false);
        t.view.scroll_to_cursor_pending = true;
    });
    redraw();
    redraw();
    ASSERT_GT(t().data.dataset->first_window_row, 2u) << "the window starts below the frozen rows";
    EXPECT_EQ(window->text(dataset_rows_cid("fps-text", 1, 0)), "1");
    EXPECT_EQ(window->text(dataset_rows_cid("fps-text", 0, 0)), "id");
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 25'000, 0)), "25000");
    // Freezing a third row while scrolled brings its record too.
    change([](DataTable& t) { t.view.frozen_rows = 3; });
    redraw();
    redraw();
    EXPECT_EQ(window->text(dataset_rows_cid("fps-text", 2, 0)), "2");
}

// A window that lands replaces the data set; the frame drawn before still
// holds the old one, and when that frame goes its texts are freed on the
// pool, not in the draw, and nothing keeps them after the pool ran.
TEST_F(DatasetRowsTest, AReplacedWindowIsFreedOnThePoolOnceNoFrameShowsIt) {
    change([](DataTable& t) { t.load_dataset(mixed_data_view(30'000, true)); });
    redraw();
    const std::weak_ptr<const Dataset> first = t().data.dataset;
    ASSERT_FALSE(first.expired());
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.select_cell(25'000, 0, false);
        t.view.scroll_to_cursor_pending = true;
    });
    // Two frames with the window landed, the pool not run after them.
    for (int i = 0; i < 2; ++i) {
        dispatcher->run_until_parked();
        window->refresh();
        window->draw();
    }
    ASSERT_NE(t().data.dataset, first.lock()) << "the window landed";
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 25'000, 0)), "25000");
    EXPECT_FALSE(first.expired()) << "freed in the draw";
    dispatcher->run_until_parked();
    EXPECT_TRUE(first.expired());
    // A small data set replaced goes with its frame.
    load();
    window->refresh();
    window->draw();
    const std::weak_ptr<const Dataset> small = t().data.dataset;
    load({{"x", "y", "z", "w", "v"}});
    window->refresh();
    window->draw();
    window->refresh();
    window->draw();
    EXPECT_TRUE(small.expired());
    EXPECT_EQ(window->text(dataset_rows_cid("c-text", 21, 0)), "x");
}

// A long left-aligned text its box clips is drawn from a shorter prefix
// than the whole line: the frame shows exactly what the longer text
// shows, for kerned capitals, one long word, accented Latin, bold and
// italic cells, a box widened over an empty neighbour, a scroll remainder,
// and texts of other scripts, which keep their line.
TEST_F(DatasetRowsTest, ClippedTextsShapedAsFarAsTheirBoxShowsDrawTheWholeText) {
    auto words = [](const std::string& w, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + w;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        bool cut;  // the box shows a shorter text than the longer prefix
    };
    const std::vector<Case> cases = {
        {"words", words("note lorem ipsum dolor sit amet", 12), true},
        {"kerned capitals", words("AVAWAYATAVTeToLTVAWAY", 10), true},
        {"one long word", std::string(300, 'w'), true},
        {"accented Latin", words("d\xC3\xA9j\xC3\xA0 \xC3\xA9t\xC3\xA9 \xC3\xA5ngstr\xC3\xB6m", 20), true},
        {"digits and punctuation", words("(12:30) [A-B] \"x\" {k: 4}", 15), true},
        {"another script", words("\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xA8\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", 20), false},
    };
    // Each case in column 0 (200 px, its neighbour filled) and column 2
    // (80 px, spreading over an empty column 3 up to a filled column 4);
    // row 1 of each case bold, row 2 italic.
    std::vector<TextRow> rows;
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i) rows.push_back({c.text, "x", c.text, "", "y"});
    change([&](DataTable& t) {
        t.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"a", "b", "c", "d", "e"}, rows)));
        t.view.col_widths = {200.0f, 60.0f, 80.0f, 80.0f, 80.0f};
        t.view.col_label_cache.reset();
        sheetcore::StyleSheet& sheet = sheetcore::writable_style_sheet(t.format.style_sheet);
        sheetcore::Font bold_font, italic_font;
        bold_font.bold = true;
        italic_font.italic = true;
        sheetcore::Style bold, italic;
        bold.font = *sheet.intern_font(bold_font);
        italic.font = *sheet.intern_font(italic_font);
        for (size_t i = 0; i < cases.size(); ++i)
            for (uint64_t col : {0, 2}) {
                preview::set_cell_style(t, 3 * i + 2, col, preview::grid_basic_style(t, bold));
                preview::set_cell_style(t, 3 * i + 3, col, preview::grid_basic_style(t, italic));
            }
    });
    grid_frame::set_row_reuse_enabled(false);
    struct Frame {
        std::vector<uint32_t> pixels;
        std::map<std::string, std::string> texts;
    };
    auto frame = [&](bool cut) {
        grid_frame::set_text_cut_to_box(cut);
        redraw();
        Frame f;
        const ui::Image& img = window->draw();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) f.pixels.push_back(img.pixel(x, y));
        for (uint64_t r = 1; r <= rows.size(); ++r)
            for (uint64_t col : {0, 2}) {
                const std::string id = dataset_rows_cid("c-text", r, col);
                f.texts[id] = window->text(id).value_or("<none>");
            }
        return f;
    };
    for (const float scroll : {0.0f, 37.0f}) {
        change([&](DataTable& t) { t.view.scroll_offset[0] = scroll; });
        const Frame whole = frame(false);
        const Frame cut = frame(true);
        grid_frame::set_text_cut_to_box(true);
        EXPECT_TRUE(whole.pixels == cut.pixels) << "scrolled " << scroll << " px";
        for (size_t i = 0; i < cases.size(); ++i)
            for (uint64_t r = 3 * i + 1; r <= 3 * i + 3; ++r)
                for (uint64_t col : {0, 2}) {
                    const std::string id = dataset_rows_cid("c-text", r, col);
                    const std::string& shorter = cut.texts.at(id);
                    const std::string& longer = whole.texts.at(id);
                    SCOPED_TRACE(std::string(cases[i].name) + " at " + id);
                    EXPECT_EQ(longer.compare(0, shorter.size(), shorter), 0) << "a prefix of the text";
                    if (col == 2 && scroll > 0) continue;  // scrolled out of view
                    if (cases[i].cut) EXPECT_LT(shorter.size(), longer.size());
                    else EXPECT_EQ(shorter, longer);
                }
    }
    grid_frame::set_row_reuse_enabled(true);
}

TEST_F(DatasetRowsTest, ErrorCardOfAHoveredFormulaCell) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 2, 1, "=1/0"));
        ASSERT_FALSE(enter_cell_text(t, 3, 1, "#x"));
    });
    redraw();
    const std::string cell = dataset_rows_cid("e", 2, 1);
    window->dispatch_mouse_move({center(cell), std::nullopt, {}});
    redraw();
    ASSERT_TRUE(has("error-hover-popup"));
    EXPECT_EQ(window->text("error-hover-title"), "Error");
    EXPECT_EQ(window->text("error-hover-text"), "Division by zero");
    const ui::Bounds card = bounds("error-hover-popup"), box = bounds(cell);
    EXPECT_EQ(card.left(), box.left());
    EXPECT_EQ(card.top(), box.bottom());
    EXPECT_GE(card.width(), 160);
    EXPECT_LE(card.width(), 280);
    EXPECT_EQ(style("error-hover-popup").border_widths.left, 3);
    EXPECT_EQ(style("error-hover-popup").border_widths.top, 0);
    // A typed "#x" is no error: no card even when reported hovered.
    change([](DataTable& t) { t.hover_error_cell(true, 3, 1); });
    EXPECT_FALSE(has("error-hover-popup"));
    // A hidden row shows none.
    change([](DataTable& t) {
        t.hover_error_cell(true, 2, 1);
        t.view.visible_rows = {0, 1, 3, 4, 5};
    });
    EXPECT_FALSE(has("error-hover-popup"));
}

}  // namespace
}  // namespace datatable
