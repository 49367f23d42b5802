// The cells of a plain sheet's frozen band: the frozen and scrolled cells'
// ids, their funnels, text running over empty neighbours in the band,
// merged ranges over columns and over rows (whose text the band draws over
// the whole block, cut at the band's bottom) and presses on covered cells.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using testing::GridTest;

std::string frozen_band_cid(const char* prefix, uint64_t row, uint64_t col) {
    return prefix + std::to_string((row << 32) | col);
}

class FrozenBandTest : public GridTest {
protected:
    void type(uint64_t row, uint64_t col, std::string text) {
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, row, col, std::move(text))); });
    }
    void merge(sheetcore::MergeRange range) {
        change([&](DataTable& t) {
            auto m = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
            m->add(range);
            t.format.merges = std::move(m);
        });
    }
    const ui::Style& style(const std::string& id) {
        const ui::Style* s = window->style(id);
        EXPECT_TRUE(s) << id;
        static const ui::Style none;
        return s ? *s : none;
    }
};

// grid-basic frozen at one row and one column: A1 is a bold "efc" cell,
// A1 and B1 carry their funnels, and a funnel press opens, a second closes
// the popup without ever pressing the cell.
TEST_F(FrozenBandTest, FrozenGridBasicCellsAndFunnels) {
    change([](DataTable& t) {
        preview::setup_grid_basic(t, true);
        t.view.cursor = Cell{6, 6};
        t.view.selection_anchor = Cell{6, 6};
    });
    ASSERT_TRUE(has(frozen_band_cid("efc", 0, 0)));
    EXPECT_EQ(window->text_style(frozen_band_cid("efc-text", 0, 0))->font_weight, 700);
    ASSERT_TRUE(has("funnel-efc0"));
    ASSERT_TRUE(has("funnel-efs1"));
    struct Case {
        const char* funnel;
        uint64_t col;
    };
    for (const Case& c : {Case{"funnel-efc0", 0}, Case{"funnel-efs1", 1}}) {
        click(center(c.funnel));
        EXPECT_EQ(t().filter.filter_popup, c.col) << c.funnel;
        change([](DataTable& t) { t.filter.filter_popup_query = "ab"; });
        click(center(c.funnel));
        EXPECT_FALSE(t().filter.filter_popup) << c.funnel;
        EXPECT_TRUE(t().filter.filter_popup_query.empty()) << c.funnel;
        EXPECT_EQ(t().view.cursor, (Cell{6, 6})) << "never a cell press";
    }
}

// Five frozen rows and no frozen column: A5's long text runs over B5:D5 in
// the band and is cut at E5, which holds a text.
TEST_F(FrozenBandTest, TextRunsOverEmptyBandCells) {
    change([](DataTable& t) {
        preview::setup_grid_basic(t);
        t.apply_freeze(5, 0);
    });
    const ui::Bounds a5 = bounds(frozen_band_cid("efs", 4, 0)), e5 = bounds(frozen_band_cid("efs", 4, 4));
    const ui::Bounds text = bounds(frozen_band_cid("efs-text", 4, 0));
    EXPECT_EQ(text.left(), a5.left());
    EXPECT_EQ(text.right(), e5.left());
    EXPECT_TRUE(style(frozen_band_cid("efs-text", 4, 0)).clips_x());
    EXPECT_EQ(style(frozen_band_cid("efs", 4, 0)).border_widths.right, 0) << "the running text has no line under it";
}

TEST_F(FrozenBandTest, MergeOverColumnsOfAFrozenRow) {
    change([](DataTable& t) { t.apply_freeze(2, 0); });
    merge({1, 2, 1, 3});
    type(1, 2, "wide");
    EXPECT_EQ(bounds(frozen_band_cid("efs", 1, 2)).width(), 240);
    EXPECT_FALSE(has(frozen_band_cid("efs", 1, 3)));
    EXPECT_FALSE(has(frozen_band_cid("efs", 1, 4)));
    EXPECT_EQ(bounds(frozen_band_cid("efs", 1, 5)).left(), bounds(frozen_band_cid("efs", 1, 2)).right()) << "3 and 4 take no room";
    EXPECT_EQ(window->text(frozen_band_cid("efs-text", 1, 2)), "wide");
}

// A block over band rows 0..2 (of four frozen rows) shows its text over the
// whole block; its covered cells are placeholders with lines only on the
// block's last column and row, and a press on one presses the anchor. A
// block reaching below the band has its text cut at the band's bottom.
TEST_F(FrozenBandTest, MergeOverBandRowsKeepsItsText) {
    change([](DataTable& t) { t.apply_freeze(4, 1); });
    merge({0, 1, 3, 2});
    type(0, 1, "Block");
    const ui::Bounds anchor = bounds(frozen_band_cid("efs", 0, 1));
    ASSERT_TRUE(has(frozen_band_cid("efs-text", 0, 1)));
    const ui::Bounds text = bounds(frozen_band_cid("efs-text", 0, 1));
    EXPECT_EQ(text.top(), anchor.top());
    EXPECT_EQ(text.height(), 60) << "over the block's three rows";
    EXPECT_EQ(text.width(), 160);
    EXPECT_EQ(window->text(frozen_band_cid("efs-text", 0, 1)), "Block");
    EXPECT_EQ(style(frozen_band_cid("efs", 0, 1)).border_widths.bottom, 0);
    for (uint64_t r = 1; r <= 2; ++r)
        for (uint64_t k = 1; k <= 2; ++k) {
            const ui::Style& s = style(frozen_band_cid("cov-efs", r, k));
            EXPECT_EQ(s.border_widths.right, k == 2 ? 1 : 0) << r << "," << k;
            EXPECT_EQ(s.border_widths.bottom, r == 2 ? 1 : 0) << r << "," << k;
            EXPECT_EQ(*s.background, theme.cell_bg);
        }
    click(center(frozen_band_cid("cov-efs", 2, 2)));
    EXPECT_EQ(t().view.cursor, (Cell{0, 1})) << "a press on C3 presses B1";

    // A block from band row 2 into the body: cut at the band's bottom.
    merge({2, 3, 4, 1});
    type(2, 3, "Low");
    const ui::Bounds low = bounds(frozen_band_cid("efs-text", 2, 3));
    const ui::Bounds last_band_row = bounds(frozen_band_cid("efs", 3, 5));
    EXPECT_EQ(low.height(), 80);
    EXPECT_EQ(window->clip(frozen_band_cid("efs-text", 2, 3))->bottom(), last_band_row.bottom());
}

}  // namespace
}  // namespace datatable
