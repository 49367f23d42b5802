// Rows kept between frames draw what rows built afresh draw: after each
// step a user takes (scrolling, moving the selection, typing, undoing,
// clicking, hovering, restyling, resizing a column), the frame drawn with
// the kept rows is compared with the same frame built without them, pixel
// by pixel and element by element (bounds, clip, styles, texts).
#include "datatable/render/tests/grid_fixture.h"
#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/preview/range_source.h"
#include "datatable/render/row_reuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

std::string describe(const ui::Bounds& b) {
    std::ostringstream o;
    o << b.left() << "," << b.top() << " " << b.width() << "x" << b.height();
    return o.str();
}

std::string describe(const std::optional<ui::Hsla>& c) {
    if (!c) return "-";
    std::ostringstream o;
    o << c->h << "/" << c->s << "/" << c->l << "/" << c->a;
    return o.str();
}

// What a frame shows: its pixels and, by element id, what the element's
// record and text say.
struct Shown {
    std::vector<uint32_t> pixels;
    std::map<std::string, std::string> elements;
};

Shown shown(ui::TestWindow& w) {
    Shown s;
    const ui::Image& img = w.draw();
    s.pixels.reserve(static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) s.pixels.push_back(img.pixel(x, y));
    for (const auto& [id, r] : w.frame().ids) {
        std::ostringstream o;
        o << describe(r.bounds) << " clip " << describe(r.clip) << " hovered " << r.hovered;
        if (r.style) {
            const ui::Style& st = *r.style;
            o << " bg " << describe(st.background) << " border " << describe(st.border_color) << " "
              << st.border_widths.top << "/" << st.border_widths.right << "/" << st.border_widths.bottom << "/"
              << st.border_widths.left << " cursor " << (st.cursor ? static_cast<int>(*st.cursor) : -1);
        }
        if (r.text_style) {
            const ui::TextStyle& ts = *r.text_style;
            o << " text " << ts.font_family << " " << ts.font_size << " " << ts.font_weight << " "
              << describe(ts.color) << " italic " << ts.italic;
        }
        o << " '" << w.text(id).value_or("") << "'";
        s.elements[id] = o.str();
    }
    return s;
}

class RowReuseTest;

struct Step {
    const char* name;
    std::function<void(RowReuseTest&)> act;
};

class RowReuseTest : public GridTest {
public:
    // The steps below drive the window as the user does.
    using GridTest::center;
    using GridTest::change;
    using GridTest::click;
    using GridTest::t;
    using GridTest::window;

protected:
    void SetUp() override {
        GridTest::SetUp();
        change([](DataTable& t) {
            t.view.col_widths.resize(26, kDefaultColWidth);
            for (uint64_t r = 0; r < 120; r += 10)
                for (uint64_t c = 0; c < 18; c += 6) preview::fill_grid_basic(t, r, c);
            t.select_cell(1, 1, false);
        });
        redraw();
    }
    void TearDown() override {
        grid_frame::set_row_reuse_enabled(true);
        GridTest::TearDown();
    }
    uint64_t cells_built() const { return t().frame.stats->cells; }
    // The cells a frame builds without kept rows; then back to kept rows,
    // drawn twice.
    uint64_t cells_built_afresh() {
        grid_frame::set_row_reuse_enabled(false);
        redraw();
        const uint64_t fresh = cells_built();
        grid_frame::set_row_reuse_enabled(true);
        redraw();
        redraw();
        return fresh;
    }
    // After each step, the frame drawn with kept rows against the same
    // frame built afresh.
    void expect_kept_rows_match(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act(*this);
            // A frame, and one more for what the first asked for (a data
            // set's window, a recalculation) to land.
            for (int i = 0; i < 4; ++i) redraw();
            const Shown kept = shown(*window);
            grid_frame::set_row_reuse_enabled(false);
            window->refresh();
            const Shown fresh = shown(*window);
            EXPECT_EQ(kept.elements.size(), fresh.elements.size());
            size_t unlike = 0;
            for (const auto& [id, what] : fresh.elements) {
                const auto it = kept.elements.find(id);
                const bool same = it != kept.elements.end() && it->second == what;
                // The first few differences, named.
                if (!same && ++unlike <= 3) ADD_FAILURE() << id << ": kept " << (it != kept.elements.end() ? it->second : "(none)") << ", fresh " << what;
            }
            EXPECT_EQ(unlike, 0u);
            size_t differing = 0;
            for (size_t i = 0; i < fresh.pixels.size(); ++i) differing += kept.pixels[i] != fresh.pixels[i];
            EXPECT_EQ(differing, 0u);
            // Back to kept rows, drawn twice so that the next step starts from
            // rows kept over a frame.
            grid_frame::set_row_reuse_enabled(true);
            redraw();
            redraw();
        }
    }
};

TEST_F(RowReuseTest, KeptRowsDrawWhatFreshRowsDrawAfterEachStep) {
    const std::vector<Step> steps = {
        {"nothing changes", [](RowReuseTest&) {}},
        {"a page down", [](RowReuseTest& f) { f.window->simulate_keystrokes("pagedown"); }},
        {"a page up", [](RowReuseTest& f) { f.window->simulate_keystrokes("pageup"); }},
        {"the cursor down", [](RowReuseTest& f) { f.window->simulate_keystrokes("down"); }},
        {"the selection widened", [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-right shift-down"); }},
        // Selections whose rows keep or lose their part of them: a merged
        // range grows the selection, whole rows colour their headers.
        {"a selection dragged over a merged range",
         [](RowReuseTest& f) {
             f.click(f.center("e" + std::to_string((4ull << 32) | 1)));
             f.click(f.center("e" + std::to_string((6ull << 32) | 3)), ui::Modifiers{.shift = true});
         }},
        {"the selection grown a row past the merged range",
         [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-down shift-down"); }},
        {"the selection shrunk back into it", [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-up"); }},
        {"whole rows selected",
         [](RowReuseTest& f) {
             f.click(f.center("er3"));
             f.click(f.center("er8"), ui::Modifiers{.shift = true});
         }},
        {"the whole rows grown by one", [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-down"); }},
        {"the cursor moved off the rows", [](RowReuseTest& f) { f.window->simulate_keystrokes("down right"); }},
        {"a number typed over a formula's input",
         [](RowReuseTest& f) {
             f.window->simulate_keystrokes("up left");
             f.window->simulate_input("7");
             f.window->simulate_keystrokes("enter");
         }},
        {"a long text typed beside empty cells",
         [](RowReuseTest& f) {
             f.window->simulate_keystrokes("down down down down down");
             f.window->simulate_input("a text that runs over its empty neighbours");
             f.window->simulate_keystrokes("enter");
         }},
        {"the text's neighbour filled",
         [](RowReuseTest& f) {
             f.window->simulate_keystrokes("up right");
             f.window->simulate_input("x");
             f.window->simulate_keystrokes("enter");
         }},
        {"an undo", [](RowReuseTest& f) { f.window->simulate_keystrokes("ctrl-z"); }},
        {"a cell cleared", [](RowReuseTest& f) { f.window->simulate_keystrokes("up delete"); }},
        {"a click on a cell", [](RowReuseTest& f) { f.click(f.center("e" + std::to_string((12ull << 32) | 4))); }},
        {"the pointer over another cell",
         [](RowReuseTest& f) { f.window->simulate_mouse_move(f.center("e" + std::to_string((14ull << 32) | 2))); }},
        // Changes that reach the cells while the cursor stays where it is:
        // a text written by a macro or a collaborator, the result of a
        // formula whose input changed landing, a link added.
        {"a text written beside the cursor",
         [](RowReuseTest& f) { f.change([](DataTable& t) { (void)enter_cell_text(t, 15, 2, "written"); }); }},
        {"a formula's input written, its result landing",
         [](RowReuseTest& f) { f.change([](DataTable& t) { (void)enter_cell_text(t, 11, 1, "99"); }); }},
        {"a spilled formula's input written",
         [](RowReuseTest& f) { f.change([](DataTable& t) { (void)enter_cell_text(t, 12, 1, "-8"); }); }},
        {"a link added",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 auto links = std::make_shared<HyperlinkMap>(*t.links.hyperlinks);
                 (*links)[Cell{16, 1}] = Hyperlink{"https://example.org/a", std::nullopt};
                 t.links.hyperlinks = std::move(links);
             });
         }},
        {"a column made wider", [](RowReuseTest& f) { f.change([](DataTable& t) { t.view.col_widths[2] = 140; }); }},
        {"a cell restyled",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 sheetcore::Style bold;
                 sheetcore::Font font;
                 font.bold = true;
                 font.size = 12;
                 bold.font = *sheetcore::writable_style_sheet(t.format.style_sheet).intern_font(font);
                 preview::set_cell_style(t, 13, 3, preview::grid_basic_style(t, bold));
             });
         }},
        {"the body scrolled by a few pixels",
         [](RowReuseTest& f) { f.change([](DataTable& t) { t.view.grid_rows.scroll_by(7); }); }},
        // The in-cell editor: the edited row changes each key, the others
        // stay what they were.
        {"a formula typed, open", [](RowReuseTest& f) { f.window->simulate_input("=B3+C5*"); }},
        {"a long text typed, open, beside a text that spreads",
         [](RowReuseTest& f) {
             f.window->simulate_keystrokes("escape down down");
             f.window->simulate_input("a longer text typed over its empty neighbours");
         }},
        {"the open text shortened", [](RowReuseTest& f) { f.window->simulate_keystrokes("backspace backspace"); }},
        {"the open editor left", [](RowReuseTest& f) { f.window->simulate_keystrokes("escape"); }},
        {"a reference pointed with the arrows",
         [](RowReuseTest& f) {
             f.window->simulate_input("=");
             f.window->simulate_keystrokes("down down right");
         }},
        {"the pointed reference grown", [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-down shift-down"); }},
        {"the pointed formula committed", [](RowReuseTest& f) { f.window->simulate_keystrokes("enter"); }},
        {"a formula whose readers are on other rows typed and committed",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 (void)enter_cell_text(t, 18, 1, "=B20*3");
                 (void)enter_cell_text(t, 20, 2, "=B19+1");
             });
             f.change([](DataTable& t) { t.select_cell(19, 1, false); });
             f.window->simulate_input("12");
             f.window->simulate_keystrokes("enter");
         }},
        {"that edit undone", [](RowReuseTest& f) { f.window->simulate_keystrokes("ctrl-z"); }},
        {"a spill typed",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) { t.select_cell(22, 5, false); });
             f.window->simulate_input("=SEQUENCE(4)");
             f.window->simulate_keystrokes("enter");
         }},
        {"a typed edit while a spill is shown, open",
         [](RowReuseTest& f) { f.window->simulate_input("5"); }},
        {"that edit left", [](RowReuseTest& f) { f.window->simulate_keystrokes("escape"); }},
        {"a spill's input changed, its values landing on the rows below",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) { t.select_cell(22, 5, false); });
             f.window->simulate_input("=SEQUENCE(6)*2");
             f.window->simulate_keystrokes("enter");
         }},
        {"cells copied and pasted over other rows",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) { t.select_cell(11, 1, false); });
             f.window->simulate_keystrokes("shift-right shift-down shift-down ctrl-c");
             f.change([](DataTable& t) { t.select_cell(25, 2, false); });
             f.window->simulate_keystrokes("ctrl-v");
             EXPECT_FALSE(f.t().cell_input_text(11, 1).empty());
             EXPECT_EQ(f.t().cell_input_text(25, 2), f.t().cell_input_text(11, 1)) << "the paste landed";
         }},
        {"the paste undone", [](RowReuseTest& f) { f.window->simulate_keystrokes("ctrl-z"); }},
        {"a row inserted above the cursor",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 t.select_cell(14, 1, false);
                 t.insert_row_above();
             });
         }},
        {"the insert undone", [](RowReuseTest& f) { f.window->simulate_keystrokes("ctrl-z"); }},
        {"a number format given to a filled cell",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 sheetcore::Style money;
                 money.number_format = *sheetcore::writable_style_sheet(t.format.style_sheet)
                                            .intern_number_format(std::make_shared<const std::string>("#,##0.00 \"EUR\""));
                 preview::set_cell_style(t, 12, 1, preview::grid_basic_style(t, money));
             });
         }},
    };
    expect_kept_rows_match(steps);
}

// A Data View of 100,000 rows: its rows are the window's, replaced as the
// view scrolls to rows the window does not hold.
class DataViewReuseTest : public RowReuseTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        change([](DataTable& t) { t.load_dataset(range_data_view(100'000)); });
        redraw();
        redraw();
    }
};

TEST_F(DataViewReuseTest, KeptRowsDrawWhatFreshRowsDrawAfterEachStep) {
    ASSERT_TRUE(t().is_data_view());
    const std::vector<Step> steps = {
        {"nothing changes", [](RowReuseTest&) {}},
        {"a page down", [](RowReuseTest& f) { f.window->simulate_keystrokes("pagedown"); }},
        {"far down, where another window lands",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 t.view.data_view_rows.scroll_to({60'000, 0});
                 t.ensure_rows_loaded(60'000);
             });
         }},
        {"a page up", [](RowReuseTest& f) { f.window->simulate_keystrokes("pageup"); }},
        {"the cursor down", [](RowReuseTest& f) { f.window->simulate_keystrokes("down"); }},
        {"the selection widened", [](RowReuseTest& f) { f.window->simulate_keystrokes("shift-right shift-down"); }},
        {"a value typed over the data set",
         [](RowReuseTest& f) {
             f.window->simulate_input("41");
             f.window->simulate_keystrokes("enter");
         }},
        {"the pointer over a cell", [](RowReuseTest& f) { f.window->simulate_mouse_move({400, 300}); }},
        {"back to the top",
         [](RowReuseTest& f) {
             f.change([](DataTable& t) {
                 t.view.data_view_rows.scroll_to({0, 0});
                 t.ensure_rows_loaded(0);
             });
         }},
    };
    expect_kept_rows_match(steps);
    // The far window landed and was drawn from kept rows.
    EXPECT_EQ(window->text("c-text" + std::to_string(uint64_t{3} << 32)).value_or(""), "2") << "row 3's number";
    // With the window landed, a frame with nothing changed builds no body
    // row.
    redraw();
    const uint64_t outside = cells_built();
    redraw();
    EXPECT_EQ(cells_built(), outside);
    grid_frame::set_row_reuse_enabled(false);
    redraw();
    EXPECT_GT(cells_built(), 10 * std::max<uint64_t>(outside, 1));
}

// A selection that grows by a row rebuilds the rows whose part of it
// changed (the row the cursor leaves, the row it enters), not the others
// it covers.
TEST_F(RowReuseTest, AGrowingSelectionBuildsOnlyTheRowsItReaches) {
    change([](DataTable& t) { t.select_cell(12, 4, false); });
    for (int i = 0; i < 10; ++i) window->simulate_keystrokes("shift-down");
    redraw();
    redraw();
    const uint64_t outside = cells_built();
    const uint64_t fresh = cells_built_afresh();
    window->simulate_keystrokes("shift-down");
    redraw();
    ASSERT_EQ(t().view.cursor, (Cell{23, 4}));
    const uint64_t built = cells_built() - outside;
    EXPECT_GT(built, 0u);
    EXPECT_LE(built * 10, fresh) << "built " << built << " of " << fresh;
    // With one cell selected, moving the cursor along its row rebuilds
    // that row alone.
    window->simulate_keystrokes("right");
    redraw();
    redraw();
    window->simulate_keystrokes("right");
    redraw();
    ASSERT_EQ(t().view.cursor->row, 23u);
    EXPECT_GT(cells_built(), outside);
    EXPECT_LE((cells_built() - outside) * 20, fresh);
}

// An Enter on a plain sheet rebuilds the rows whose cells it wrote and
// those whose formulas' results it changed, not the others in view.
TEST_F(RowReuseTest, AnEnterBuildsOnlyTheRowsItChanged) {
    change([](DataTable& t) {
        (void)enter_cell_text(t, 30, 1, "=B21*2");
        t.select_cell(20, 1, false);
    });
    redraw();
    redraw();
    const uint64_t outside = cells_built();
    const uint64_t fresh = cells_built_afresh();
    window->simulate_input("21");
    window->simulate_keystrokes("enter");
    // The frames until the reader's result has landed and been drawn.
    uint64_t built = 0;
    for (int i = 0; i < 3; ++i) {
        redraw();
        built += cells_built() - outside;
    }
    ASSERT_EQ(t().stored_value_text(30, 1), "42");
    EXPECT_GT(built, 0u);
    EXPECT_LE(built * 8, fresh) << "built " << built << " of " << fresh;
}

// The cells a frame builds outside the body's rows (the merged blocks'
// texts over it) are built every frame; the body's rows only when they
// change.
TEST_F(RowReuseTest, AFrameWithNothingChangedBuildsNoBodyRow) {
    const uint64_t fresh = cells_built_afresh();
    const uint64_t outside = cells_built();
    EXPECT_GT(fresh, 30 * outside);
    // Drawn the same, also when this frame built nothing new either.
    redraw();
    EXPECT_EQ(cells_built(), outside);
    EXPECT_GT(grid_frame::kept_row_count(), 30u);
    // While the editor is open its row is built each frame, the others
    // are kept.
    window->simulate_input("5");
    redraw();
    redraw();
    const uint64_t editing = cells_built();
    EXPECT_GT(editing, outside);
    EXPECT_LE((editing - outside) * 20, fresh) << "built " << editing - outside << " of " << fresh;
    window->simulate_input("=B2+");
    redraw();
    EXPECT_EQ(cells_built(), editing);
    window->simulate_keystrokes("escape");
    redraw();
    redraw();
    EXPECT_EQ(cells_built(), outside);
}

}  // namespace
}  // namespace datatable
