// The pane area under real mouse events: its layout arithmetic, tab drags
// within and between panes, divider drags, renaming in place, the
// cross-sheet reference pick, the source badge, the empty state and the
// error log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "formula/references.h"
#include "platform/ui/clipboard.h"
#include "src/panes/render_pane_area.h"
#include "src/tests/app_fixture.h"
#include "src/core/palette.h"
#include "src/tests/window_fixture.h"
#include "ui-components/format_bar/consensus.h"

namespace vantorix {
namespace {

TEST(PaneArithmetic, PaneWidths) {
    const struct {
        std::vector<float> split;
        size_t pane;
        float want;
    } cases[] = {
        {{}, 0, 1.0f},
        {{0.5f}, 0, 0.5f},
        {{0.5f}, 1, 0.5f},
        {{0.4f, 0.4f}, 1, 0.01f},  // two dividers at one place
        {{0.4f, 0.4f}, 2, 0.6f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(pane_width_fraction(c.split, c.pane), c.want) << c.pane;
}

TEST(PaneArithmetic, DividerDragsKeep200PxPerPane) {
    const struct {
        DividerDrag grab;
        float x, width;
        size_t divider, panes;
        float want;
    } cases[] = {
        {{500, 0.5f}, 600, 1000, 0, 2, 0.6f},
        {{500, 0.5f}, -5000, 1000, 0, 2, 0.2f},
        {{500, 0.5f}, 5000, 1000, 0, 2, 0.8f},
        {{333, 0.333f}, -9000, 1000, 0, 3, 0.2f},  // three panes in 1000 px
        {{666, 0.666f}, 9000, 1000, 1, 3, 0.8f},
        // Three panes in 500 px cannot all be 200 px wide: the lower bound
        // (0.4) is applied first, then the upper one (0.2) wins.
        {{100, 0.333f}, -9000, 500, 0, 3, 0.2f},
        {{100, 0.333f}, 9000, 500, 0, 3, 0.2f},
        // Narrower still, the upper bound falls below 0: kept at 0.
        {{100, 0.333f}, 0, 300, 0, 3, 0.0f},
        {{0, 0.5f}, 0, 0, 0, 2, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(dragged_divider_position(c.grab, c.x, c.width, c.divider, c.panes), c.want)
            << c.x << " in " << c.width;
}

TEST(PaneArithmetic, TheStripEstimateCountsTitleBytes) {
    EXPECT_EQ(estimated_strip_width({"Sheet 1", "Sheet 2", "Sheet 3", "Sheet 4", "Sheet 5"}), 557.0f);
    EXPECT_EQ(max_strip_offset(557, 500), 57.0f);
    EXPECT_EQ(max_strip_offset(557, 600), 0.0f);
    EXPECT_EQ(estimated_strip_width({"Caf\u00e9"}), 32.0f + 7 * 5 + 56) << "\u00e9 is two bytes";
}

class PaneArea : public testing::WindowFixture {
protected:
    // Opens a CSV file the way File > Open does, with every file large
    // enough to be offered as a Data View, and takes that offer: the new
    // tab's index in the first pane.
    size_t open_as_data_view(const std::filesystem::path& path) {
        configs::Config c = configs::Config::defaults();
        c.spreadsheet_threshold = 0;
        configs::install_config(app, std::move(c));
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(path, cx); });
        draw();
        click("csv-load");
        draw();
        return state().workspace.panes[0].tabs.size() - 1;
    }
    std::vector<std::string> names(size_t pane) {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes.at(pane).tabs) out.push_back(t.name);
        return out;
    }
    std::string tab_id(size_t pane, size_t index) { return "ptab-" + std::to_string(pane) + "-" + std::to_string(index); }
    void rename(size_t pane, size_t index, std::string name) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[pane].tabs[index].name = name; });
    }
    // Pane 0 holds A B C D and pane 1 E F.
    void two_panes() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            for (int i = 0; i < 3; ++i) a.add_sheet_tab(cx);
            a.split_right(0, 0, cx);
            a.add_sheet_tab_in_pane(1, cx);
            a.add_sheet_tab_in_pane(1, cx);
            a.workspace.panes[1].tabs.erase(a.workspace.panes[1].tabs.begin());
            a.workspace.panes[1].active = 0;
        });
        const char* letters[] = {"A", "B", "C", "D"};
        for (size_t i = 0; i < 4; ++i) rename(0, i, letters[i]);
        rename(1, 0, "E");
        rename(1, 1, "F");
        draw();
    }
    SheetHandle sheet(size_t pane, size_t index) { return *state().workspace.panes[pane].tabs[index].sheet(); }
};

TEST_F(PaneArea, TheDropTable) {
    const struct {
        const char* drag;
        size_t from_pane, from, to_pane, to;
        std::vector<std::string> pane0, pane1;
    } cases[] = {
        {"D onto B", 0, 3, 0, 1, {"A", "D", "B", "C"}, {"E", "F"}},
        {"A onto C", 0, 0, 0, 2, {"B", "C", "A", "D"}, {"E", "F"}},
        {"A onto B", 0, 0, 0, 1, {"B", "A", "C", "D"}, {"E", "F"}},
        {"B onto A", 0, 1, 0, 0, {"A", "B", "C", "D"}, {"E", "F"}},
        {"C onto A", 0, 2, 0, 0, {"A", "C", "B", "D"}, {"E", "F"}},
        {"F onto E", 1, 1, 1, 0, {"A", "B", "C", "D"}, {"F", "E"}},
        {"E onto A", 1, 0, 0, 0, {"A", "E", "B", "C", "D"}, {"F"}},
        {"A onto F", 0, 0, 1, 1, {"B", "C", "D"}, {"E", "A", "F"}},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        two_panes();
        drag(tab_id(c.from_pane, c.from), tab_id(c.to_pane, c.to));
        EXPECT_EQ(names(0), c.pane0) << c.drag;
        EXPECT_EQ(names(1), c.pane1) << c.drag;
        EXPECT_FALSE(state().panes.tab_drag) << c.drag;
    }
}

TEST_F(PaneArea, TheOnlyTabOfAPaneDroppedOnAnotherPaneRemovesItsPane) {
    two_panes();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(1, 1, cx); });
    draw();
    ASSERT_EQ(names(1), (std::vector<std::string>{"E"}));
    drag("ptab-1-0", "pane-content-0");
    EXPECT_EQ(state().workspace.panes.size(), 1u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(state().workspace.split_positions.empty());
    EXPECT_EQ(bounds("pane-col-0").size.width, 1280) << "one pane takes the whole width";
    EXPECT_FALSE(win().bounds("pane-divider-0"));
}

TEST_F(PaneArea, ADragStartsBeyondFourPixels) {
    two_panes();
    const struct {
        float dx;
        bool moved;
    } cases[] = {{4, false}, {5, true}};
    for (const auto& c : cases) {
        dispatcher->advance_clock(std::chrono::seconds(2));  // no double click
        const ui::Point start = centre("ptab-1-0");
        press(start);
        move_to({start.x + c.dx, start.y});
        ASSERT_TRUE(state().panes.tab_drag);
        EXPECT_EQ(state().panes.tab_drag->moved, c.moved) << c.dx;
        // Released over pane 0's content: moves only a started drag.
        release(centre("pane-content-0"));
        EXPECT_EQ(names(1).size(), c.moved ? 1u : 2u) << c.dx;
        EXPECT_FALSE(state().panes.tab_drag);
    }
}

// A press into the grid of the pane that is not active makes that pane the
// active one: the window's commands then act on the sheet being worked in.
// Before, the typing went into the right-hand sheet while Find and Replace
// changed the left-hand one.
TEST_F(PaneArea, APressIntoAnotherPanesGridMakesItTheActivePane) {
    two_panes();
    for (size_t p = 0; p < 2; ++p)
        sheet(p, 0).update(app, [](DataTable& t, ui::Context<DataTable>&) {
            EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "apple"));
        });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.active_pane = 0;
        a.sync_fx_bars(cx);
        cx.notify();
    });
    draw();
    const ui::Bounds right = bounds("pane-content-1");
    win().simulate_click({right.left() + 120, right.top() + 60});
    draw();
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().active_sheet(), std::optional<SheetHandle>(sheet(1, 0)));

    keys("ctrl-h");
    win().simulate_input("apple");
    keys("tab");
    win().simulate_input("pear");
    keys("ctrl-a");
    draw();
    EXPECT_EQ(sheet(1, 0).read().cell_input_text(0, 0), "pear") << "the sheet pressed in";
    EXPECT_EQ(sheet(0, 0).read().cell_input_text(0, 0), "apple") << "the other pane's sheet";

    // A press into the pane that is already active changes nothing.
    win().simulate_click({right.left() + 120, right.top() + 80});
    draw();
    EXPECT_EQ(state().workspace.active_pane, 1u);
}

// Each pane draws its own format bar and formula bar, with the same ids:
// a control of the other pane's bar changes that pane's sheet, never the
// sheet of the pane that was active before the press.
TEST_F(PaneArea, TheOtherPanesFormatBarChangesItsOwnSheet) {
    two_panes();
    click("ptab-0-0");
    const SheetHandle a = sheet(0, 0);
    const SheetHandle e = sheet(1, 0);
    for (const SheetHandle& s : {a, e})
        s.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = datatable::Cell{0, 0};
            t.view.selection_anchor = datatable::Cell{0, 0};
            scx.notify();
        });
    a.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.apply_style_to_selection(sheetcore::StyleChange::font_size(20));
    });
    draw();
    const auto size_of = [](const SheetHandle& s) { return ui_components::compute_format_consensus(s.read()).font_size; };
    ASSERT_EQ(size_of(a), 20.0f);
    ASSERT_EQ(size_of(e), 12.0f);
    // The centre of the control `id` in the bar of pane `pane`: both bars
    // lay their controls out alike, whichever of them the id names.
    const auto in_pane = [&](const std::string& id, size_t pane) {
        const ui::Bounds b = bounds(id);
        const ui::Bounds c0 = bounds("pane-col-0"), c1 = bounds("pane-col-1");
        const float from = b.left() >= c1.left() ? c1.left() : c0.left();
        const float to = pane == 1 ? c1.left() : c0.left();
        return ui::Point{b.left() + b.width() / 2 - from + to, b.top() + b.height() / 2};
    };
    const auto activate_pane_0 = [&] {
        click("ptab-0-0");
        ASSERT_EQ(state().workspace.active_pane, 0u);
    };

    win().simulate_click(in_pane("fmt-fs-inc", 1));
    draw();
    EXPECT_EQ(size_of(e), 13.0f) << "the + of the right pane's bar, from that sheet's 12";
    EXPECT_EQ(size_of(a), 20.0f);
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().active_sheet(), std::optional<SheetHandle>(e));

    activate_pane_0();
    win().simulate_click(in_pane("fmt-fs-box", 1));
    draw();
    win().simulate_keystrokes("backspace backspace");
    win().simulate_input("30");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(size_of(e), 30.0f) << "a size typed into the right pane's box";
    EXPECT_EQ(size_of(a), 20.0f);

    activate_pane_0();
    win().simulate_click(in_pane("fmt-undo", 1));
    draw();
    EXPECT_EQ(size_of(e), 13.0f) << "Undo of the right pane's bar";
    EXPECT_EQ(size_of(a), 20.0f);

    // A press into the other pane's formula bar makes that pane the one the
    // status row and the keys follow.
    activate_pane_0();
    win().simulate_click(centre("fx-bar-1"));
    draw();
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().active_sheet(), std::optional<SheetHandle>(e));
}

// The keys that step to another pane or tab hand the keyboard to the sheet
// they make active: what is typed next goes into the sheet the formula bar
// and the status row show, not into the grid left behind in the other pane.
TEST_F(PaneArea, KeysThatStepToAnotherPaneOrTabMoveTheTypingThere) {
    two_panes();
    click("ptab-0-0");
    const struct {
        const char* key;
        size_t pane, tab;
        const char* typed;
    } steps[] = {
        {"ctrl-alt-right", 1, 0, "to E"},
        {"ctrl-pagedown", 1, 1, "to F"},
        {"ctrl-alt-left", 0, 0, "to A"},
        {"ctrl-pageup", 0, 3, "to D"},  // wrapping round to the last tab
    };
    for (const auto& s : steps) {
        keys(s.key);
        ASSERT_EQ(state().workspace.active_pane, s.pane) << s.key;
        ASSERT_EQ(state().workspace.panes[s.pane].active, s.tab) << s.key;
        win().simulate_input(s.typed);
        win().simulate_keystrokes("enter");
        draw();
        EXPECT_EQ(sheet(s.pane, s.tab).read().raw_cell_text(0, 0), s.typed) << s.key;
        EXPECT_EQ(win().text("fx-name-box-" + std::to_string(s.pane)), "A2") << s.key;
    }
    EXPECT_EQ(sheet(0, 1).read().raw_cell_text(0, 0), "") << "B was never active";
    EXPECT_EQ(sheet(0, 0).read().raw_cell_text(1, 0), "") << "nothing more went into A";
}

// Closing the tab that holds the keyboard hands it to the tab shown in its
// place, not back to the grid of the other pane, which had it before.
TEST_F(PaneArea, ClosingTheActiveTabHandsTheTypingToTheTabShownInItsPlace) {
    const struct {
        const char* how;
        bool temporary;
    } cases[] = {
        {"ptab-close-0-1", false},
        {"ptab-discard-0-1", true},
        {"zorbel::CloseTab", false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        two_panes();
        if (c.temporary)
            with([](VantorApp& a, ui::Context<VantorApp>& cx) {
                a.workspace.panes[0].tabs[1].temporary = true;
                cx.notify();
            });
        click("ptab-1-0");
        // On its title: the middle of a temporary tab's label is its Accept.
        click("ptab-title-0-1");
        ASSERT_EQ(state().active_sheet(), std::optional<SheetHandle>(sheet(0, 1))) << c.how;
        const SheetHandle a = sheet(0, 0), e = sheet(1, 0);
        if (std::string_view(c.how).starts_with("zorbel::")) win().dispatch_action(ui::Action(c.how));
        else click(c.how);
        draw();
        ASSERT_EQ(names(0), (std::vector<std::string>{"A", "C", "D"})) << c.how;
        ASSERT_EQ(state().active_sheet(), std::optional<SheetHandle>(a)) << c.how;
        win().simulate_input("typed");
        win().simulate_keystrokes("enter");
        draw();
        EXPECT_EQ(a.read().raw_cell_text(0, 0), "typed") << c.how;
        EXPECT_EQ(e.read().raw_cell_text(0, 0), "") << c.how << ": the other pane's sheet";
    }
}

// A Paper made active, by its tab, by the keys or new from the tab bar's
// menu, takes the keys into its source: they do not stay with the grid of
// the other pane and type into that sheet.
TEST_F(PaneArea, APaperMadeActiveTakesTheTypingIntoItsSource) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            co_return PaperCompileOutcome{};
        };
    });
    two_panes();
    const SheetHandle e = sheet(1, 0);
    const auto source_of = [&](size_t pane, size_t tab) {
        const ui::Entity<TypstTab> paper = *state().workspace.panes[pane].tabs[tab].paper();
        return paper.read().editor ? paper.read().editor->read().text() : std::string("<no editor>");
    };
    // A new Paper from the tab bar's menu of the left pane.
    click("ptab-1-0");
    press(centre("pane-new-tab-caret-0"));
    release(centre("pane-new-tab-caret-0"));
    click("new-tab-paper");
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 5u);
    win().simulate_input("new");
    draw();
    EXPECT_EQ(source_of(0, 4), "new");
    // Its tab pressed while the keyboard is in the right pane's grid.
    click("ptab-1-0");
    click("ptab-title-0-4");
    win().simulate_input(" tab");
    draw();
    EXPECT_EQ(source_of(0, 4), "new tab");
    // Reached with the keys from the left pane's first sheet, while the
    // right pane still shows its grid.
    click("ptab-1-0");
    click("ptab-0-0");
    keys("ctrl-pageup");
    ASSERT_EQ(state().workspace.panes[0].active, 4u);
    win().simulate_input(" keys");
    draw();
    EXPECT_EQ(source_of(0, 4), "new tab keys");
    EXPECT_EQ(e.read().raw_cell_text(0, 0), "") << "nothing typed into the other pane's sheet";
    EXPECT_EQ(sheet(0, 0).read().raw_cell_text(0, 0), "");
}

TEST_F(PaneArea, PressAndReleaseOnOneTabActivatesIt) {
    two_panes();
    press(centre("ptab-0-2"));
    release(centre("ptab-0-2"));
    EXPECT_EQ(names(0), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(state().workspace.active_pane, 0u);
    EXPECT_EQ(state().workspace.panes[0].active, 2u);
    EXPECT_FALSE(state().panes.tab_drag);
}

TEST_F(PaneArea, DividersDragWithinTheirBounds) {
    two_panes();
    EXPECT_EQ(bounds("pane-divider-0").size.width, 4);
    const ui::Point d = centre("pane-divider-0");
    press(d);
    EXPECT_EQ(state().panes.pane_divider_drag, std::optional<size_t>(0));
    move_to({1, d.y});
    EXPECT_FLOAT_EQ(state().workspace.split_positions[0], 200.0f / 1280.0f);
    move_to({d.x + 128, d.y});
    EXPECT_NEAR(state().workspace.split_positions[0], 0.6f, 1e-5);
    release({d.x + 128, d.y});
    EXPECT_FALSE(state().panes.pane_divider_drag);
    EXPECT_NEAR(bounds("pane-col-0").size.width, 0.6f * 1280, 1.0f);
}

// With three panes a divider stops 200 px short of its neighbour: dragged
// past it, the middle pane used to fold to nothing and the panes, wider
// than the window together, pushed the last one out of sight.
TEST_F(PaneArea, ADividerStopsShortOfItsNeighbour) {
    two_panes();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(1, 0, cx); });
    draw();
    ASSERT_EQ(state().workspace.panes.size(), 3u);
    const float width = 1280.0f;
    for (size_t divider : {0u, 1u}) {
        SCOPED_TRACE(divider);
        const std::string id = "pane-divider-" + std::to_string(divider);
        const ui::Point d = centre(id);
        press(d);
        ASSERT_EQ(state().panes.pane_divider_drag, std::optional<size_t>(divider));
        // Far past the other divider, then back over it.
        move_to({divider == 0 ? width - 1 : 1.0f, d.y});
        const std::vector<float> split = state().workspace.split_positions;
        if (divider == 0) EXPECT_NEAR(split[0], split[1] - 200.0f / width, 1e-5);
        else EXPECT_NEAR(split[1], split[0] + 200.0f / width, 1e-5);
        release({divider == 0 ? width - 1 : 1.0f, d.y});
        draw();
        float total = 0;
        for (size_t pane = 0; pane < 3; ++pane) {
            const float w = bounds("pane-col-" + std::to_string(pane)).size.width;
            EXPECT_GE(w, 199.0f) << "pane " << pane;
            total += w;
        }
        EXPECT_LE(total, width + 1.0f) << "the panes fit the window";
    }
}

TEST_F(PaneArea, RenamingInPlace) {
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    ASSERT_TRUE(state().panes.rename_input) << "a double click renames";
    ASSERT_TRUE(win().bounds("rename-input"));
    EXPECT_TRUE(win().bounds("rename-input-selection")) << "the name starts selected";
    EXPECT_EQ(win().style("rename-input")->border_color, configs::current_config(app).theme.accent);
    win().simulate_keystrokes("x");
    draw();
    EXPECT_EQ(state().panes.rename_input->input.read().text, "x");
    EXPECT_EQ(win().text("rename-input"), "x\u258F");
    win().simulate_keystrokes("ctrl-v left right home end ctrl-backspace ctrl-enter");
    draw();
    EXPECT_EQ(state().panes.rename_input->input.read().text, "x") << "no paste, no caret moves, no Control edits";
    win().simulate_input("  Q3 ");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_FALSE(state().panes.rename_input);
    EXPECT_EQ(names(0), (std::vector<std::string>{"x  Q3"}));
}

// A sheet renamed on its tab takes the project's defined names along, kept
// with their "=" or without it as a workbook keeps them, a name scoped to
// the sheet included.
TEST_F(PaneArea, ARenameTypedOnTheTabTakesTheDefinedNamesAlong) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.project.kept.defined_names = {{"Amounts", "'Sheet 1'!$A$1:$A$3"}, {"Sheet 1!Rate", "='Sheet 1'!$B$1"}};
    });
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    ASSERT_TRUE(state().panes.rename_input) << "a double click renames";
    win().simulate_input("Q3 Sales");
    win().simulate_keystrokes("enter");
    draw();
    ASSERT_EQ(names(0), (std::vector<std::string>{"Q3 Sales"}));
    EXPECT_EQ(state().project.kept.defined_names,
              (std::vector<projectdef::DefinedName>{{"Amounts", "'Q3 Sales'!$A$1:$A$3"},
                                                    {"Q3 Sales!Rate", "='Q3 Sales'!$B$1"}}));
}

// A tab closed by its button while another tab is renamed: the new name
// goes to the tab being renamed, not to the one that slid into its place.
TEST_F(PaneArea, ARenameFollowsItsTabWhenATabBeforeItCloses) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
    });
    draw();
    click("ptab-0-1");
    win().simulate_click(centre("ptab-0-1"));
    draw();
    ASSERT_TRUE(state().panes.rename_input);
    win().simulate_input("Q3");
    draw();
    win().simulate_click(centre("ptab-close-0-0"));
    draw();
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 2", "Sheet 3"}));
    if (state().panes.rename_input) {
        EXPECT_TRUE(win().bounds("rename-input"));
        EXPECT_EQ(win().text("ptab-title-0-1"), std::optional<std::string>("Sheet 3")) << "the input sits on its tab";
    }
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Q3", "Sheet 3"}));
    EXPECT_EQ(state().workspace.closed_tabs.at(0).name, "Sheet 1");
}

TEST_F(PaneArea, BackspaceTakesOneCharacterAndEscapeAbandons) {
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    ASSERT_TRUE(state().panes.rename_input);
    win().simulate_keystrokes("backspace");
    EXPECT_EQ(state().panes.rename_input->input.read().text, "") << "Backspace on the selected name empties it";
    win().simulate_keystrokes("backspace");
    EXPECT_EQ(state().panes.rename_input->input.read().text, "");
    win().simulate_input("Caf\u00e9");
    win().simulate_keystrokes("backspace");
    EXPECT_EQ(state().panes.rename_input->input.read().text, "Caf");
    win().simulate_keystrokes("ctrl-escape");
    draw();
    EXPECT_FALSE(state().panes.rename_input);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
}

TEST_F(PaneArea, ABlankNameOrAClickElsewhereAbandonsTheRename) {
    click("pane-new-tab-0");
    for (const char* how : {"blank", "click"}) {
        dispatcher->advance_clock(std::chrono::seconds(2));
        click("ptab-0-0");
        win().simulate_click(centre("ptab-0-0"));
        draw();
        ASSERT_TRUE(state().panes.rename_input) << how;
        if (std::string(how) == "blank") {
            win().simulate_input("   ");
            win().simulate_keystrokes("enter");
        } else {
            win().simulate_input("Elsewhere");
            click("pane-content-0");
        }
        draw();
        EXPECT_FALSE(state().panes.rename_input) << how;
        EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2"})) << how;
    }
}

TEST_F(PaneArea, ANameAnotherTabHoldsIsRefused) {
    click("pane-new-tab-0");
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    win().simulate_input("sheet 2");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "rename_tab: a tab named \"sheet 2\" already exists; choose another name");
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
}

// Formulas on any sheet that name a sheet follow it through a rename typed
// in its tab, written quoted where the new name needs quotes, and keep
// their values; renaming back restores the texts as typed.
TEST_F(PaneArea, FormulasNamingARenamedTabFollowItsNewName) {
    click("pane-new-tab-0");
    const SheetHandle data = sheet(0, 0), report = sheet(0, 1);
    const auto type = [&](const SheetHandle& s, uint64_t row, uint64_t col, const char* text) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, row, col, text); });
        dispatcher->run_until_parked();
    };
    const char* rows[][2] = {{"1", "one"}, {"2", "two"}, {"3", "three"}};
    for (uint64_t r = 0; r < 3; ++r) {
        type(data, r, 0, rows[r][0]);
        type(data, r, 1, rows[r][1]);
    }
    type(data, 0, 2, "='Sheet 1'!A2*10");
    type(report, 0, 0, "='Sheet 1'!A1");
    type(report, 1, 0, "=SUM('Sheet 1'!A:A)");
    type(report, 2, 0, "=VLOOKUP(2, 'Sheet 1'!A1:B3, 2, FALSE)");
    type(report, 3, 0, "=Elsewhere!A1");
    const auto rename_first = [&](const std::string& name) {
        dispatcher->advance_clock(std::chrono::seconds(2));
        click("ptab-0-0");
        win().simulate_click(centre("ptab-0-0"));
        draw();
        ASSERT_TRUE(state().panes.rename_input) << name;
        win().simulate_input(name);
        win().simulate_keystrokes("enter");
        draw();
        ASSERT_EQ(names(0), (std::vector<std::string>{name, "Sheet 2"}));
    };
    const struct {
        const char* name;
        const char* first;  // report!A1 as it now reads
        const char* sum;
        const char* lookup;
        const char* own;  // the renamed sheet's own C1
    } cases[] = {
        {"Data", "=Data!A1", "=SUM(Data!A:A)", "=VLOOKUP(2, Data!A1:B3, 2, FALSE)", "=Data!A2*10"},
        {"2024", "='2024'!A1", "=SUM('2024'!A:A)", "=VLOOKUP(2, '2024'!A1:B3, 2, FALSE)", "='2024'!A2*10"},
        {"Q1 sales", "='Q1 sales'!A1", "=SUM('Q1 sales'!A:A)", "=VLOOKUP(2, 'Q1 sales'!A1:B3, 2, FALSE)",
         "='Q1 sales'!A2*10"},
        {"Sheet 1", "='Sheet 1'!A1", "=SUM('Sheet 1'!A:A)", "=VLOOKUP(2, 'Sheet 1'!A1:B3, 2, FALSE)",
         "='Sheet 1'!A2*10"},
    };
    for (const auto& c : cases) {
        rename_first(c.name);
        EXPECT_EQ(report.read().raw_cell_text(0, 0), c.first) << c.name;
        EXPECT_EQ(report.read().raw_cell_text(1, 0), c.sum) << c.name;
        EXPECT_EQ(report.read().raw_cell_text(2, 0), c.lookup) << c.name;
        EXPECT_EQ(data.read().raw_cell_text(0, 2), c.own) << c.name;
        EXPECT_EQ(report.read().raw_cell_text(3, 0), "=Elsewhere!A1") << c.name;
        EXPECT_EQ(report.read().stored_value_text(0, 0), "1") << c.name;
        EXPECT_EQ(report.read().stored_value_text(1, 0), "6") << c.name;
        EXPECT_EQ(report.read().stored_value_text(2, 0), "two") << c.name;
        EXPECT_EQ(data.read().stored_value_text(0, 2), "20") << c.name;
        // The sheet keeps being read under its new name.
        type(data, 0, 0, "5");
        EXPECT_EQ(report.read().stored_value_text(1, 0), "10") << c.name;
        type(data, 0, 0, "1");
    }
}

// A refused name changes no formula; an Undo on the other sheet after a
// rename puts back a formula that names the sheet as it is named now.
TEST_F(PaneArea, ARefusedRenameKeepsTheFormulasAndUndoKeepsTheNewName) {
    click("pane-new-tab-0");
    const SheetHandle data = sheet(0, 0), report = sheet(0, 1);
    const auto type = [&](const SheetHandle& s, uint64_t row, uint64_t col, const char* text) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, row, col, text); });
        dispatcher->run_until_parked();
    };
    type(data, 0, 0, "4");
    type(data, 1, 0, "9");
    type(report, 0, 0, "='Sheet 1'!A1");
    type(report, 0, 0, "='Sheet 1'!A2");
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    win().simulate_input("SHEET 2");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    EXPECT_EQ(report.read().raw_cell_text(0, 0), "='Sheet 1'!A2");
    EXPECT_EQ(report.read().stored_value_text(0, 0), "9");

    dispatcher->advance_clock(std::chrono::seconds(2));
    click("ptab-0-0");
    win().simulate_click(centre("ptab-0-0"));
    draw();
    win().simulate_input("Inputs");
    win().simulate_keystrokes("enter");
    draw();
    ASSERT_EQ(names(0), (std::vector<std::string>{"Inputs", "Sheet 2"}));
    EXPECT_EQ(report.read().raw_cell_text(0, 0), "=Inputs!A2");
    click("ptab-0-1");
    draw();
    win().focus(report.read().frame.focus_handle);
    EXPECT_TRUE(win().simulate_keystrokes("ctrl-z"));
    draw();
    EXPECT_EQ(report.read().raw_cell_text(0, 0), "=Inputs!A1");
    EXPECT_EQ(report.read().stored_value_text(0, 0), "4");
    EXPECT_TRUE(win().simulate_keystrokes("ctrl-shift-z"));
    draw();
    EXPECT_EQ(report.read().raw_cell_text(0, 0), "=Inputs!A2");
    EXPECT_EQ(report.read().stored_value_text(0, 0), "9");
}

TEST_F(PaneArea, ATemporaryTabNeitherDragsNorRenames) {
    click("pane-new-tab-0");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs[1].temporary = true;
        cx.notify();
    });
    draw();
    EXPECT_TRUE(win().bounds("ptab-accept-0-1"));
    EXPECT_TRUE(win().bounds("ptab-discard-0-1"));
    EXPECT_FALSE(win().bounds("ptab-close-0-1"));
    press(centre("ptab-0-1"));
    EXPECT_FALSE(state().panes.tab_drag);
    release(centre("ptab-0-1"));
    win().simulate_click(centre("ptab-0-1"));
    win().simulate_click(centre("ptab-0-1"));
    draw();
    EXPECT_FALSE(state().panes.rename_input);
    click("ptab-accept-0-1");
    EXPECT_FALSE(state().workspace.panes[0].tabs[1].temporary);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2"})) << "a named tab keeps its name";
}

TEST_F(PaneArea, ATripleClickRenamesNothing) {
    const ui::Point p = centre("ptab-0-0");
    for (int i = 0; i < 3; ++i) win().simulate_click(p);
    draw();
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_FALSE(state().panes.rename_input);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
}

TEST_F(PaneArea, PressingTabsWhileAFormulaIsEditedPicksReferencesAcrossSheets) {
    click("pane-new-tab-0");
    click("pane-new-tab-0");
    for (size_t i = 0; i < 3; ++i) rename(0, i, "Sheet" + std::to_string(i + 1));
    click("ptab-0-0");
    const SheetHandle s1 = sheet(0, 0), s2 = sheet(0, 1), s3 = sheet(0, 2);
    s1.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.edit.edit_mode = datatable::EditMode::Editing;
        t.edit.edit_buffer = "=A1+";
    });
    const auto mode = [&](const SheetHandle& s) { return s.read().edit.edit_mode; };
    const auto picked = [&]() -> std::optional<std::string> {
        auto it = state().panes.reference_sheet_names.find(s1.id());
        if (it == state().panes.reference_sheet_names.end()) return std::nullopt;
        return it->second;
    };
    using datatable::EditMode;

    click("ptab-0-1");
    EXPECT_EQ(mode(s1), EditMode::Point);
    EXPECT_EQ(picked(), std::optional<std::string>("Sheet2"));
    EXPECT_EQ(mode(s2), EditMode::Picking);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(state().bars.fx_bars[0].read().sheet(), std::optional<SheetHandle>(s1)) << "the bar stays on the formula";

    click("ptab-0-2");
    EXPECT_EQ(mode(s2), EditMode::Idle);
    EXPECT_EQ(mode(s3), EditMode::Picking);
    EXPECT_EQ(picked(), std::optional<std::string>("Sheet3"));

    click("ptab-0-0");
    EXPECT_EQ(mode(s3), EditMode::Idle);
    EXPECT_EQ(mode(s1), EditMode::Point);
    EXPECT_FALSE(picked());
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    EXPECT_EQ(state().bars.fx_bars[0].read().sheet(), std::optional<SheetHandle>(s1));

    // Without a leading "=" a press is a plain activation.
    s1.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.edit_buffer = "A1+1"; });
    click("ptab-0-1");
    EXPECT_EQ(mode(s2), EditMode::Idle);
    EXPECT_EQ(state().bars.fx_bars[0].read().sheet(), std::optional<SheetHandle>(s2));
}

TEST_F(PaneArea, TheSourceBadgeOpensTheQueryWithoutActivating) {
    click("pane-new-tab-0");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs[0].source_query = "SELECT 42";
        cx.notify();
    });
    draw();
    ASSERT_EQ(state().workspace.panes[0].active, 1u);
    click("ptab-badge-0-0");
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_FALSE(state().panes.tab_drag);
    EXPECT_TRUE(state().sql.bar_open);
}

TEST_F(PaneArea, TheStripScrollsWhenTheLabelsOverflow) {
    win().resize({500, 600});
    for (int i = 0; i < 4; ++i) click("pane-new-tab-0");
    ASSERT_EQ(names(0).size(), 5u);
    ASSERT_TRUE(win().bounds("tab-scroll-left-0"));
    EXPECT_FLOAT_EQ(win().style("tab-scroll-left-0")->opacity, 0.3f);
    EXPECT_FLOAT_EQ(win().style("tab-scroll-right-0")->opacity, 1.0f);
    press(centre("tab-scroll-right-0"));
    release(centre("tab-scroll-right-0"));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 57.0f) << "stopped at the maximum, not 120";
    EXPECT_FLOAT_EQ(win().style("tab-scroll-right-0")->opacity, 0.3f);
    EXPECT_FLOAT_EQ(win().style("tab-scroll-left-0")->opacity, 1.0f);
}

TEST_F(PaneArea, AHeldScrollButtonRepeatsUntilReleased) {
    win().resize({500, 600});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        for (int i = 0; i < 9; ++i) a.add_sheet_tab(cx);
    });
    draw();
    press(centre("tab-scroll-right-0"));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 120.0f);
    dispatcher->advance_clock(std::chrono::milliseconds(349));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 120.0f);
    dispatcher->advance_clock(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 240.0f);
    dispatcher->advance_clock(std::chrono::milliseconds(60));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 360.0f);
    release(centre("tab-scroll-right-0"));
    dispatcher->advance_clock(std::chrono::milliseconds(600));
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 360.0f) << "the release ends the repeat";
    EXPECT_FLOAT_EQ(bounds("pane-tab-bar-inner-0").origin.x, bounds("tab-scroll-left-0").right() - 360.0f);
}

// The window keeps one scroll offset for all its strips. A strip that
// scrolls less far, because tabs closed or because it is another pane's,
// is drawn from its first tab or at its own end: before, its tabs were
// drawn off to the left, with no arrow left to bring them back.
TEST_F(PaneArea, AStripThatScrollsLessFarKeepsItsTabsInSight) {
    win().resize({500, 600});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        for (int i = 0; i < 9; ++i) a.add_sheet_tab(cx);
    });
    draw();
    press(centre("tab-scroll-right-0"));
    dispatcher->advance_clock(std::chrono::milliseconds(410));
    release(centre("tab-scroll-right-0"));
    ASSERT_FLOAT_EQ(state().panes.tab_scroll_offset, 360.0f);
    const auto first_tab_in_sight = [&](size_t pane) {
        const ui::Bounds bar = bounds("pane-tab-bar-" + std::to_string(pane));
        const ui::Bounds first = bounds("ptab-" + std::to_string(pane) + "-0");
        return first.left() >= bar.left() && first.right() <= bar.right();
    };

    // Another pane with one tab: its strip does not scroll at all.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 9, cx); });
    draw();
    EXPECT_FALSE(win().bounds("tab-scroll-left-1"));
    EXPECT_TRUE(first_tab_in_sight(1));

    // Back to one pane, closing tabs until the rest fit: no arrows, and the
    // first tab is where it belongs.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        while (a.workspace.panes.size() > 1) a.close_tab_keep(1, 0, cx);
        while (a.workspace.panes[0].tabs.size() > 2) a.close_tab_keep(0, 2, cx);
    });
    draw();
    ASSERT_EQ(names(0).size(), 2u);
    EXPECT_FALSE(win().bounds("tab-scroll-left-0"));
    EXPECT_TRUE(first_tab_in_sight(0));
    EXPECT_FLOAT_EQ(bounds("pane-tab-bar-inner-0").origin.x, bounds("pane-tab-bar-0").left());

    // Overflowing again by a little, one press of the left arrow brings
    // the first tab back.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        for (int i = 0; i < 3; ++i) a.add_sheet_tab(cx);
    });
    draw();
    ASSERT_TRUE(win().bounds("tab-scroll-left-0"));
    EXPECT_FLOAT_EQ(win().style("tab-scroll-right-0")->opacity, 0.3f) << "drawn at its own end";
    press(centre("tab-scroll-left-0"));
    release(centre("tab-scroll-left-0"));
    draw();
    EXPECT_FLOAT_EQ(state().panes.tab_scroll_offset, 0.0f);
    EXPECT_FLOAT_EQ(bounds("pane-tab-bar-inner-0").origin.x, bounds("tab-scroll-left-0").right());
}

TEST_F(PaneArea, TheLastCloseShowsTheEmptyState) {
    click("ptab-close-0-0");
    EXPECT_EQ(win().text("empty-title"), "No sheets open");
    EXPECT_TRUE(win().bounds("empty-new-project"));
    EXPECT_TRUE(win().bounds("empty-open-project"));
    EXPECT_FALSE(win().bounds("fx-row-0"));
    const ui::Point c = centre("pane-content-0");
    EXPECT_EQ(pixel(static_cast<int>(c.x), static_cast<int>(c.y)), hex(configs::current_config(app).theme.bg_app));
}

TEST_F(PaneArea, TheActiveTabsLook) {
    click("pane-new-tab-0");
    click("pane-new-tab-0");
    const configs::ResolvedTheme& t = configs::current_config(app).theme;
    EXPECT_EQ(pixel(4, 52), hex(t.bg_panel)) << "an inactive label shows the bar";
    const int x = static_cast<int>(bounds("ptab-0-2").origin.x) + 4;
    EXPECT_EQ(pixel(x, 52), hex(t.bg_tab));
    EXPECT_EQ(pixel(x, 66), hex(t.accent)) << "the active label's bottom border";
    EXPECT_EQ(win().style("ptab-0-2")->background, t.bg_tab);
}

TEST_F(PaneArea, AnEditIsStoredWhenItsSheetLosesTheFocus) {
    two_panes();
    click("ptab-0-0");
    const SheetHandle a = sheet(0, 0);
    ASSERT_EQ(win().focused(), a.read().frame.focus_handle.id());
    a.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::open_cell_editor(t, 0, 0, "typed"); });
    draw();
    EXPECT_EQ(a.read().edit.edit_mode, datatable::EditMode::Editing) << "the focused sheet keeps its edit";
    click("ptab-1-0");
    EXPECT_EQ(a.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(a.read().raw_cell_text(0, 0), "typed");
}

// The formula bar of the other pane writes into its own sheet only: the
// edit left open in this pane's cell is stored when that bar takes the
// focus, while the other pane's sheet keeps the edit its bar opened.
TEST_F(PaneArea, AnEditIsStoredWhenTheOtherPanesFormulaBarTakesTheFocus) {
    two_panes();
    click("ptab-0-0");
    const SheetHandle a = sheet(0, 0);
    const SheetHandle e = sheet(1, 0);
    ASSERT_EQ(win().focused(), a.read().frame.focus_handle.id());
    win().simulate_input("42");
    draw();
    ASSERT_EQ(a.read().edit.edit_mode, datatable::EditMode::Editing);
    click("fx-bar-1");
    ASSERT_TRUE(state().bars.fx_bars[1].read().focus_handle.is_focused(win()));
    draw();
    EXPECT_EQ(a.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(a.read().raw_cell_text(0, 0), "42");
    EXPECT_EQ(e.read().edit.edit_mode, datatable::EditMode::Editing) << "the bar's own sheet edits in the bar";
    win().simulate_input("7");
    ASSERT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    EXPECT_EQ(e.read().raw_cell_text(0, 0), "7");
    EXPECT_EQ(a.read().raw_cell_text(0, 0), "42");
}

TEST_F(PaneArea, TheTabMenuAndTheNewTabMenu) {
    press(centre("ptab-0-0"), ui::MouseButton::Right);
    release(centre("ptab-0-0"), ui::MouseButton::Right);
    click("ctx-split-right");
    ASSERT_EQ(state().workspace.panes.size(), 2u);
    EXPECT_FALSE(state().panes.tab_context_menu);
    EXPECT_NEAR(bounds("pane-col-0").size.width, (1280 - 4) / 2.0f, 2.0f);

    press(centre("pane-new-tab-caret-1"));
    release(centre("pane-new-tab-caret-1"));
    ASSERT_TRUE(win().bounds("new-tab-menu"));
    click("new-tab-sheet");
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    EXPECT_FALSE(win().bounds("new-tab-menu"));

    press(centre("ptab-1-1"), ui::MouseButton::Right);
    release(centre("ptab-1-1"), ui::MouseButton::Right);
    click("ctx-rename");
    ASSERT_TRUE(state().panes.rename_input);
    win().simulate_input("Q3");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 1", "Q3"}));

    press(centre("ptab-1-1"), ui::MouseButton::Right);
    release(centre("ptab-1-1"), ui::MouseButton::Right);
    click("ctx-delete");
    EXPECT_EQ(names(1), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_TRUE(state().workspace.closed_tabs.empty()) << "Delete does not keep the tab";
}

// "Refresh query" replaces the sheet's data: the column filter set on the
// old rows goes with them, so every new row shows and no header keeps a
// filter button.
TEST_F(PaneArea, ARefreshedQueryShowsAllItsNewRowsWithoutTheOldFilter) {
    SheetHandle s = sheet(0, 0);
    const auto refresh = [&](const char* query) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].source_query = query; });
        draw();
        press(centre("ptab-0-0"), ui::MouseButton::Right);
        release(centre("ptab-0-0"), ui::MouseButton::Right);
        click("ctx-refresh-warehouse-query");
        if (win().bounds("rerun-confirm-ok")) click("rerun-confirm-ok");
        draw();
    };
    const auto cell_text = [&](uint64_t row, uint64_t col) {
        return win().text("c-text" + std::to_string((row << 32) | col)).value_or("<none>");
    };
    refresh("SELECT * FROM (VALUES (1, 'a'), (2, 'b'), (3, 'a')) t(n, s) ORDER BY n");
    ASSERT_TRUE(s.read().data.dataset);
    ASSERT_EQ(s.read().cell_input_text(2, 1), "b");

    // A filter on column s keeping "b" only: row 2 alone shows under the
    // header.
    with([&](VantorApp&, ui::Context<VantorApp>&) {
        s.update(app, [](DataTable& t, ui::Context<DataTable>& c) {
            t.select_cell(0, 1, false);
            c.notify();
        });
    });
    draw();
    win().dispatch_action(ui::Action("zorbel::DataCreateFilter"));
    draw();
    ASSERT_TRUE(s.read().filter.filter_enabled);
    click("funnel" + std::to_string(1));
    ASSERT_EQ(s.read().filter.filter_popup, 1u);
    ASSERT_EQ(win().text("filter-val0").value_or(""), "\u2611a");
    click("filter-val0");
    ASSERT_TRUE(s.read().filter.columns->at(1).active());
    ASSERT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    ASSERT_EQ(cell_text(2, 1), "b");
    ASSERT_FALSE(win().bounds("c-text" + std::to_string((uint64_t{1} << 32) | 1))) << "the filter hides row 1";

    refresh("SELECT * FROM (VALUES ('x', 10), ('y', 20), ('z', 30)) t(k, v) ORDER BY k");
    ASSERT_EQ(s.read().cell_input_text(0, 0), "k");
    EXPECT_FALSE(s.read().filter.filter_enabled);
    EXPECT_TRUE(s.read().filter.columns->empty());
    EXPECT_FALSE(win().bounds("funnel1")) << "no filter button on the new header";
    EXPECT_FALSE(win().bounds("funnel0"));
    const char* shown[] = {"x", "y", "z"};
    for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(cell_text(r, 0), shown[r - 1]) << "row " << r;
}

// A column filter set through its popup stays in force when the tab menu
// switches the sheet's mode, both ways: the Data View's rows are the
// filtered ones, the sheet in memory holds every row and hides those the
// filter leaves out, the footer sums the rows shown, the header keeps its
// mark, and undo returns the first mode still filtered.
TEST_F(PaneArea, AColumnFilterKeepsFilteringAcrossTheModeSwitch) {
    testing::TestFolder folder{"vx-pane-modefilter-"};
    const std::filesystem::path path = folder.path / "sales.csv";
    std::ofstream(path) << "n,s\n1,a\n2,b\n3,a\n4,b\n";
    const auto cell_text = [&](uint64_t row, uint64_t col) {
        return win().text("c-text" + std::to_string((row << 32) | col)).value_or("<none>");
    };
    for (const bool as_view : {true, false}) {
        SCOPED_TRACE(as_view ? "opened as a Data View" : "opened into memory");
        configs::Config c = configs::Config::defaults();
        c.spreadsheet_threshold = as_view ? 0 : std::numeric_limits<uint64_t>::max();
        configs::install_config(app, std::move(c));
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(path, cx); });
        draw();
        click("csv-load");
        draw();
        const size_t index = state().workspace.panes[0].tabs.size() - 1;
        const std::string tab = tab_id(0, index);
        SheetHandle s = sheet(0, index);
        ASSERT_EQ(s.read().is_data_view(), as_view);
        ASSERT_EQ(s.read().cell_input_text(1, 1), "a");

        // Column s keeps "b" only.
        with([&](VantorApp&, ui::Context<VantorApp>&) {
            s.update(app, [](DataTable& t, ui::Context<DataTable>& sc) {
                t.select_cell(0, 1, false);
                sc.notify();
            });
        });
        draw();
        win().dispatch_action(ui::Action("zorbel::DataCreateFilter"));
        draw();
        click("funnel1");
        ASSERT_EQ(win().text("filter-val0").value_or(""), "\u2611a");
        click("filter-val0");
        ASSERT_TRUE(win().simulate_keystrokes("escape"));
        draw();

        // What a filtered sheet shows in either mode: the b rows under the
        // header, column n summed over them, the funnel marked.
        const auto expect_filtered = [&](const char* when) {
            SCOPED_TRACE(when);
            const DataTable& t = s.read();
            ASSERT_TRUE(t.filter.filter_enabled);
            EXPECT_TRUE(t.filter.column_active(1)) << "the header keeps its mark";
            EXPECT_TRUE(win().bounds("funnel1"));
            std::vector<std::string> shown_n;
            for (uint64_t r = 1; r <= 4; ++r)
                if (cell_text(r, 0) != "<none>" && !cell_text(r, 0).empty()) shown_n.push_back(cell_text(r, 0));
            if (t.is_data_view()) {
                EXPECT_EQ(shown_n, (std::vector<std::string>{"2", "4"}));
                EXPECT_EQ(t.extent_info().data_rows, 2u);
            } else {
                EXPECT_EQ(shown_n, (std::vector<std::string>{"2", "4"}));
                // The rows left out are hidden, not gone.
                ASSERT_EQ(t.data.dataset->rows.size(), 5u);
                EXPECT_EQ(t.cell_input_text(1, 0), "1");
                EXPECT_EQ(t.cell_input_text(3, 0), "3");
            }
            with([&](VantorApp&, ui::Context<VantorApp>&) {
                s.update(app, [](DataTable& sheet, ui::Context<DataTable>& sc) {
                    sheet.select_cell(1, 0, false);
                    sheet.select_cell(4, 0, true);
                    sc.notify();
                });
            });
            draw();
            EXPECT_EQ(win().text("footer-selection-summary").value_or("(none)"),
                      "Sum 6 \u00b7 Avg 3 \u00b7 Count 2");
        };
        expect_filtered("before the switch");

        press(centre(tab), ui::MouseButton::Right);
        release(centre(tab), ui::MouseButton::Right);
        click("ctx-toggle-mode");
        draw();
        ASSERT_EQ(s.read().is_data_view(), !as_view);
        expect_filtered("after the switch");

        win().dispatch_action(ui::Action("zorbel::UndoAction"));
        draw();
        ASSERT_EQ(s.read().is_data_view(), as_view);
        expect_filtered("after undo");
    }
}

// A Data View filtered through its popup, switched into memory by the tab
// menu and back: a bold cell, a row's height, a link, a conditional format's
// range, a formula's reference and another sheet's reference all stay with
// the data rows they were set on, not with the grid rows; a derived column
// has its values on the rows the filter hid too; undo puts the view and the
// other sheet back as they were.
TEST_F(PaneArea, AFilteredViewsStylesHeightsAndReferencesStayOnTheirRowsAcrossTheModeSwitch) {
    testing::TestFolder folder{"vx-pane-moderows-"};
    const std::filesystem::path path = folder.path / "sales.csv";
    std::ofstream(path) << "n,s\n1,a\n2,b\n3,a\n4,b\n5,a\n6,b\n";
    const size_t index = open_as_data_view(path);
    const std::string tab = tab_id(0, index);
    const std::string name = state().workspace.panes[0].tabs[index].name;
    SheetHandle s = sheet(0, index);
    ASSERT_TRUE(s.read().is_data_view());
    const auto on_sheet = [&](auto&& f) {
        with([&](VantorApp&, ui::Context<VantorApp>&) {
            s.update(app, [&](DataTable& t, ui::Context<DataTable>& sc) {
                f(t);
                sc.notify();
            });
        });
        draw();
    };
    const auto act = [&](const char* action) {
        win().dispatch_action(ui::Action(action));
        draw();
    };
    const auto toggle_mode = [&] {
        press(centre(tab), ui::MouseButton::Right);
        release(centre(tab), ui::MouseButton::Right);
        click("ctx-toggle-mode");
        draw();
    };

    // Column s keeps "b" only: the view shows n = 2, 4, 6.
    on_sheet([](DataTable& t) { t.select_cell(0, 1, false); });
    act("zorbel::DataCreateFilter");
    click("funnel1");
    ASSERT_EQ(win().text("filter-val0").value_or(""), "\u2611a");
    click("filter-val0");
    ASSERT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    ASSERT_EQ(s.read().stored_value_text(3, 0), "6");

    // Bold on n = 4, a height on the row of n = 6, a formula beside n = 2
    // reading the row of n = 6, a derived column.
    on_sheet([](DataTable& t) { t.select_cell(2, 0, false); });
    act("zorbel::FormatBold");
    on_sheet([](DataTable& t) { t.select_cell(3, 0, false); });
    act("zorbel::FormatRowHeight");
    ASSERT_TRUE(state().size_dialogs.row_height_input);
    state().size_dialogs.row_height_input->update(
        app, [](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.set_text("30", icx); });
    draw();
    click("rh-ok");
    draw();
    // A link on the s cell of n = 4, by the Insert Hyperlink popover.
    on_sheet([](DataTable& t) { t.select_cell(2, 1, false); });
    act("zorbel::InsertHyperlink");
    ASSERT_TRUE(win().bounds("hl-popover"));
    click("hl-link");
    win().simulate_input("example.com/x");
    draw();
    click("hl-ok");
    draw();
    // Cells greater than 5 over the n cells the view shows.
    on_sheet([](DataTable& t) {
        t.select_cell(1, 0, false);
        t.select_cell(3, 0, true);
    });
    act("zorbel::DataConditionalFormattingGreaterThan");
    ASSERT_TRUE(win().simulate_keystrokes("5"));
    draw();
    click("cfq-ok");
    draw();
    ASSERT_EQ(s.read().conditional.conditional_rules->size(), 1u);
    on_sheet([](DataTable& t) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 3, "total"));
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 3, "=SUM(A4:A4)"));
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 2, "=A2*10"));
    });
    ASSERT_EQ(s.read().stored_value_text(1, 3), "6");

    // Another sheet reads the view's row of n = 6 as well.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    SheetHandle other = sheet(0, state().workspace.panes[0].tabs.size() - 1);
    const std::string reference = "=" + formula::sheet_ref_name(name) + "!A4";
    with([&](VantorApp&, ui::Context<VantorApp>&) {
        other.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, reference));
        });
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = index;
        cx.notify();
    });
    draw();

    const auto bold = [&](uint64_t row) {
        const DataTable& t = s.read();
        const sheetcore::Font* f = t.format.style_sheet->font(t.cell_style(row, 0).font);
        return f && f->bold;
    };
    const auto height = [&](uint64_t row) {
        const auto& heights = s.read().view.row_heights;
        auto h = heights.find(row);
        return h == heights.end() ? 0.0f : h->second;
    };
    const auto linked = [&](uint64_t row) { return s.read().links.hyperlinks->count(datatable::Cell{row, 1}) > 0; };
    const auto rule_rows = [&] {
        const auto& rules = *s.read().conditional.conditional_rules;
        return rules.size() == 1 ? std::pair{rules[0].range.row0, rules[0].range.row1}
                                 : std::pair<uint64_t, uint64_t>{0, 0};
    };
    const auto expect_view = [&](const char* when) {
        SCOPED_TRACE(when);
        const DataTable& t = s.read();
        ASSERT_TRUE(t.is_data_view());
        EXPECT_EQ(t.stored_value_text(2, 0), "4");
        for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(bold(r), r == 2) << "row " << r;
        for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(height(r), r == 3 ? 30.0f : 0.0f) << "row " << r;
        for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(linked(r), r == 2) << "row " << r;
        EXPECT_EQ(rule_rows(), (std::pair<uint64_t, uint64_t>{1, 3}));
    };
    expect_view("before the switch");

    toggle_mode();
    {
        const DataTable& t = s.read();
        ASSERT_FALSE(t.is_data_view());
        for (uint64_t r = 1; r <= 6; ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            EXPECT_EQ(t.stored_value_text(r, 0), std::to_string(r));
            EXPECT_EQ(bold(r), r == 4);
            EXPECT_EQ(height(r), r == 6 ? 30.0f : 0.0f);
            EXPECT_EQ(linked(r), r == 4);
            // The derived column's values, on the rows the filter hides too.
            EXPECT_EQ(t.stored_value_text(r, 2).rfind(std::to_string(r * 10), 0), 0u) << t.stored_value_text(r, 2);
        }
        // The rule covers the rows from n = 2 to n = 6.
        EXPECT_EQ(rule_rows(), (std::pair<uint64_t, uint64_t>{2, 6}));
        // The formula sits beside n = 2 and still reads the row of n = 6.
        EXPECT_EQ(t.cell_input_text(2, 3), "=SUM(A7:A7)");
        EXPECT_EQ(t.stored_value_text(2, 3), "6");
        EXPECT_EQ(t.cell_input_text(1, 3), "");
        EXPECT_EQ(other.read().cell_input_text(0, 0), "=" + formula::sheet_ref_name(name) + "!A7");
        // The filter hides the same data rows.
        const std::vector<uint64_t>& listed = t.view.visible_rows;
        for (uint64_t r = 0; r <= 6; ++r)
            EXPECT_EQ(std::find(listed.begin(), listed.end(), r) != listed.end(), r % 2 == 0) << "row " << r;
    }

    win().dispatch_action(ui::Action("zorbel::UndoAction"));
    draw();
    expect_view("after undo");
    EXPECT_EQ(other.read().cell_input_text(0, 0), reference);

    // In memory and back to a Data View: the view's rows close up again.
    toggle_mode();
    ASSERT_FALSE(s.read().is_data_view());
    toggle_mode();
    expect_view("back in a Data View");
}

// A filter set through the popup of a Data View's derived column hides
// the rows whose computed value it leaves out, in the view's query as in
// memory after the tab menu's switch, and again after the switch back.
TEST_F(PaneArea, AFilterOnADerivedColumnHidesItsRowsInEitherMode) {
    testing::TestFolder folder{"vx-pane-derivedfilter-"};
    const std::filesystem::path path = folder.path / "counts.csv";
    std::ofstream(path) << "n,s\n1,a\n2,b\n3,c\n4,d\n";
    const size_t index = open_as_data_view(path);
    const std::string tab = tab_id(0, index);
    SheetHandle s = sheet(0, index);
    ASSERT_TRUE(s.read().is_data_view());
    with([&](VantorApp&, ui::Context<VantorApp>&) {
        s.update(app, [](DataTable& t, ui::Context<DataTable>& sc) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 1, 2, "=A2*10"));
            sc.notify();
        });
    });
    draw();
    const std::string twenty = s.read().stored_value_text(2, 2);
    ASSERT_EQ(twenty.rfind("20", 0), 0u) << twenty;
    // The filter's header is the derived column's name cell.
    click("c" + std::to_string(2));
    ASSERT_EQ(s.read().view.cursor, std::optional(datatable::Cell{0, 2}));
    win().dispatch_action(ui::Action("zorbel::DataCreateFilter"));
    draw();
    click("funnel2");
    draw();
    std::optional<size_t> at;
    for (size_t i = 0; i < 4; ++i)
        if (win().text("filter-val" + std::to_string(i)).value_or("") == "\u2611" + twenty) at = i;
    ASSERT_TRUE(at) << "the popup lists the derived column's values";
    click("filter-val" + std::to_string(*at));
    ASSERT_TRUE(win().simulate_keystrokes("escape"));
    draw();

    const auto expect_filtered = [&](const char* when) {
        SCOPED_TRACE(when);
        const DataTable& t = s.read();
        if (t.is_data_view()) {
            EXPECT_EQ(t.extent_info().data_rows, 3u);
            for (uint64_t r = 1; r <= 3; ++r) EXPECT_EQ(t.stored_value_text(r, 0), r == 1 ? "1" : std::to_string(r + 1));
        } else {
            const std::vector<uint64_t>& listed = t.view.visible_rows;
            for (uint64_t r = 0; r <= 4; ++r)
                EXPECT_EQ(std::find(listed.begin(), listed.end(), r) != listed.end(), r != 2) << "row " << r;
            EXPECT_EQ(t.stored_value_text(2, 0), "2");
            EXPECT_EQ(t.stored_value_text(2, 2), twenty);
        }
    };
    expect_filtered("in the Data View");
    for (const bool to_memory : {true, false}) {
        press(centre(tab), ui::MouseButton::Right);
        release(centre(tab), ui::MouseButton::Right);
        click("ctx-toggle-mode");
        draw();
        ASSERT_EQ(s.read().is_data_view(), !to_memory);
        expect_filtered(to_memory ? "in memory" : "back in a Data View");
    }
}

// The tab menu of a sheet reads, top to bottom, with the window's own
// texts; a tab with a query adds "Edit Query" and "Refresh query" after
// the mode's item.
TEST_F(PaneArea, TheTabMenuListsItsItemsInOrder) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.workspace.panes[0].tabs[1].source_query = "SELECT 1";
        cx.notify();
    });
    draw();
    struct Case {
        const char* tab;
        std::vector<std::pair<std::string, std::string>> items;
    };
    const Case cases[] = {
        {"ptab-0-0",
         {{"ctx-rename", "Rename"}, {"ctx-duplicate", "Duplicate"}, {"ctx-toggle-mode", "Convert to DataView Mode"},
          {"ctx-split-right", "Split Right"}, {"ctx-close", "Close"}, {"ctx-delete", "Delete"}}},
        {"ptab-0-1",
         {{"ctx-rename", "Rename"}, {"ctx-duplicate", "Duplicate"}, {"ctx-toggle-mode", "Convert to DataView Mode"},
          {"ctx-edit-query", "Edit Query"}, {"ctx-refresh-warehouse-query", "Refresh query"},
          {"ctx-split-right", "Split Right"}, {"ctx-close", "Close"}, {"ctx-delete", "Delete"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        press(centre(c.tab), ui::MouseButton::Right);
        release(centre(c.tab), ui::MouseButton::Right);
        ASSERT_TRUE(win().bounds("tab-context-menu"));
        float above = -1;
        for (const auto& [id, label] : c.items) {
            EXPECT_EQ(win().text(id), std::optional<std::string>(label)) << id;
            const float y = bounds(id).origin.y;
            EXPECT_GT(y, above) << id << " is below the item before it";
            above = y;
        }
        // A press outside closes the menu.
        press({640, 700});
        release({640, 700});
        EXPECT_FALSE(win().bounds("tab-context-menu"));
    }
}

TEST_F(PaneArea, TheEmptyStateListsRecentProjects) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.project.recent_projects = {"/home/u/q3.vantor", "/home/u/reports/", "/", "/home/u/bad\xff.vantor"};
    });
    click("ptab-close-0-0");
    const struct {
        const char* id;
        const char* text;
    } cases[] = {
        {"empty-recent-0", "q3.vantor/home/u/q3.vantor"},
        {"empty-recent-1", "reports/home/u/reports/"},
        {"empty-recent-2", "Unknown/"},
        {"empty-recent-3", "Unknown/home/u/bad\uFFFD.vantor"},
    };
    for (const auto& c : cases) EXPECT_EQ(win().text(c.id), std::optional<std::string>(c.text)) << c.id;
    EXPECT_FALSE(win().bounds("empty-recent-4"));
}

TEST_F(PaneArea, ADraggedTabIsDimmedAndItsTargetLit) {
    two_panes();
    const ui::Point a = centre("ptab-0-0"), c = centre("ptab-0-2");
    press(a);
    move_to({a.x + 10, a.y});
    move_to(c);
    EXPECT_FLOAT_EQ(win().style("ptab-0-0")->opacity, 0.4f);
    EXPECT_EQ(win().style("ptab-0-2")->background, configs::current_config(app).theme.bg_tab);
    release(c);
    EXPECT_FLOAT_EQ(win().style("ptab-0-2")->opacity, 1.0f);
}

TEST_F(PaneArea, TheMacrosTabShowsTheRunPanelWithoutAFormulaRow) {
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        Tab macros;
        macros.kind = tab_kind::Macros{cx.app().new_entity<CodeEditor>(CodeEditor::create)};
        macros.name = "Macros";
        macros.category = TabCategory::Code;
        macros.id = a.workspace.take_tab_id();
        a.workspace.panes[0].tabs.push_back(std::move(macros));
        a.workspace.panes[0].active = 1;
        cx.notify();
    });
    draw();
    EXPECT_TRUE(win().bounds("macro-run-btn"));
    EXPECT_FALSE(win().bounds("fx-row-0"));
    EXPECT_FALSE(win().bounds("data-table-rows"));
}

TEST_F(PaneArea, ALoadingTabShowsAnEllipsis) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs[0].loading = true;
        cx.notify();
    });
    draw();
    EXPECT_EQ(win().text("ptab-title-0-0"), std::optional<std::string>("Sheet 1\u2026"));
    EXPECT_EQ(win().text("pane-loading-0"), std::optional<std::string>("Loading\u2026"));
    EXPECT_TRUE(win().bounds("fx-row-0")) << "the formula bar row is still drawn";
}

// A file tab duplicated or split from its menu while its data load runs:
// every copy shows "Loading…" (no grid to type into that the arriving data
// would wipe) until the load ends, then the rows; a failed load takes every
// copy away.
TEST_F(PaneArea, CopiesOfALoadingTabWaitForItsData) {
    testing::TestFolder folder{"vx-pane-load-"};
    // Menu clicks without letting the background load run.
    const auto menu_item = [&](const std::string& tab, const std::string& item) {
        const ui::Point at = centre(tab);
        win().dispatch_mouse_down(ui::MouseDownEvent{at, ui::MouseButton::Right, {}, 1});
        win().dispatch_mouse_up(ui::MouseUpEvent{at, ui::MouseButton::Right, {}, 1});
        win().draw();
        win().simulate_click(centre(item));
        win().draw();
    };
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "loads" : "fails");
        const std::filesystem::path path = folder.path / (loads ? "people.json" : "broken.json");
        std::ofstream(path) << (loads ? R"([{"name":"ada"}])" : R"([{"name":)");
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(path, cx); });
        win().draw();
        menu_item("ptab-0-1", "ctx-duplicate");
        menu_item("ptab-0-1", "ctx-split-right");
        ASSERT_EQ(state().workspace.panes.size(), 2u);
        ASSERT_EQ(state().workspace.panes[0].tabs.size(), 3u);
        for (const Tab* t : {&state().workspace.panes[0].tabs[2], &state().workspace.panes[1].tabs[0]})
            EXPECT_TRUE(t->loading) << t->name;
        EXPECT_TRUE(win().bounds("pane-loading-0"));
        EXPECT_TRUE(win().bounds("pane-loading-1"));

        draw();
        EXPECT_FALSE(win().bounds("pane-loading-0"));
        EXPECT_FALSE(win().bounds("pane-loading-1"));
        if (!loads) {
            ASSERT_EQ(state().workspace.panes.size(), 1u);
            std::vector<std::string> left;
            for (const Tab& t : state().workspace.panes[0].tabs) left.push_back(t.name);
            EXPECT_EQ(left, (std::vector<std::string>{"Sheet 1", "Errors"}));
            break;
        }
        for (const Tab* t : {&state().workspace.panes[0].tabs[1], &state().workspace.panes[0].tabs[2],
                             &state().workspace.panes[1].tabs[0]}) {
            EXPECT_FALSE(t->loading) << t->name;
            EXPECT_EQ(t->sheet()->read().data.dataset->rows.at(1), (std::vector<std::string>{"ada"})) << t->name;
        }
        // Back to one pane of Sheet 1 for the failing file.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.close_tab(1, 0, cx);
            a.close_tab(0, 2, cx);
            a.close_tab(0, 1, cx);
        });
        draw();
    }
}

TEST_F(PaneArea, TheErrorLogListsCopiesAndClears) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify(NotificationKind::Error, "first", std::nullopt, cx);
        a.notify(NotificationKind::Error, "Could not open data.csv", std::string("no such file"), cx);
        a.show_error("third", cx);
    });
    draw();
    ASSERT_EQ(state().workspace.active_tab()->name, "Errors");
    EXPECT_TRUE(win().bounds("fx-row-0")) << "the error log has the formula bar row";
    EXPECT_FALSE(win().bounds("fx-name-box-0"));
    EXPECT_EQ(win().text("error-text-1"), "Could not open data.csv\nno such file");
    click("error-copy-1");
    const auto copied = ui::read_from_clipboard();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text, "Could not open data.csv\nno such file");
    click("error-log-clear");
    EXPECT_TRUE(state().notices.error_log.empty());
    EXPECT_FALSE(win().bounds("error-log-clear"));
    EXPECT_FALSE(win().bounds("error-entry-0"));
}

// The error log's buttons and a tab that is not the active one draw their
// labels in the muted text colour and in the primary one while the pointer
// is over them.
TEST_F(PaneArea, ButtonsAndTabsLightUpUnderThePointer) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.show_error("Could not open data.csv", cx); });
    draw();
    ASSERT_EQ(state().workspace.active_tab()->name, "Errors");
    const configs::ResolvedTheme theme = palette_of(app).theme;
    // The element under the pointer and the one whose pixels show the label.
    const struct {
        const char* hovered;
        const char* label;
    } cases[] = {{"error-log-clear", "error-log-clear"}, {"error-copy-0", "error-copy-0"}, {"ptab-0-0", "ptab-title-0-0"}};
    for (const auto& c : cases) {
        expect_ink(c.label, theme.text_muted, "at rest");
        hover(c.hovered);
        expect_ink(c.label, theme.text_primary, "under the pointer");
        hover("error-text-0");
        expect_ink(c.label, theme.text_muted, "left");
    }
}

}  // namespace
}  // namespace vantorix
