// The window's menu bar through pointer events on a test window: opening,
// following the pointer, submenus, closing and the chosen actions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "configs/config.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "src/core/actions.h"
#include "src/chrome/app_menus.h"
#include "src/chrome/render_menu_bar.h"
#include "src/panes/render_pane_area.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// Exercises the menu bar alone in a test window, then inside the app's own window, and last the
// hover tint of rows as painted pixels. In the first setup the bar passes the host a function that
// edits MenuBarState and returns whether anything changed; only a true result counts a draw and
// notifies. Elements are found by ids that spell out their index path, as in menu-item-[2, 0, 3]
// for title 2, entry 0, nested entry 3. Layout follows state only after a draw, so the helpers
// draw after each event they send.
struct MenuHost {
    MenuBarState state;
    // Counts state changes that were accepted, not frames painted: win.draw() alone leaves it as
    // it is.
    int draws = 0;
};

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        ensure_actions_registered(app);
        host = app.new_entity<MenuHost>([](ui::Context<MenuHost>&) { return MenuHost{}; });
        inputs.currency_sample = "$1,000.12";
        inputs.whole_currency_sample = "$1,000";
        const configs::Config config = configs::Config::defaults();
        inputs.global = config.keybindings.global;
        inputs.table = config.keybindings.table;
        // Two paths let a test tell the second entry from the first. A list that isn't empty also
        // moves the later "File" entries: "Export Paper" is 14 here and 13 without recent
        // projects.
        inputs.recent_projects = {"/home/u/first.vxp", "/home/u/second.vxp"};
        win.set_root([this](ui::Window&, ui::App&) {
            ui::Div root = ui::div();
            root.id("root").size_full().flex_col();
            // The root listens for each described action, so whatever an entry dispatches ends up
            // in dispatched, and a wrong or doubled action shows there.
            for (const ActionDescriptor& d : action_descriptors())
                root.on_action(std::string(d.name), [this](const ui::Action& a, ui::Window&, ui::App&) {
                    dispatched.push_back(a);
                });
            ui::Div bar = ui::div();
            bar.id("bar").h(ui::px(36)).w_full().flex();
            // The callback holds the host weakly, so the rendered elements don't keep it alive.
            ui::WeakEntity<MenuHost> weak = host.downgrade();
            // Menus are built from inputs inside the root callback, so a test can change inputs
            // and see the result after the next draw.
            bar.child(render_menu_bar(build_in_window_menus(inputs), host.read().state, colors, 12.0f,
                                      [weak](ui::App& a, const std::function<bool(MenuBarState&)>& f) {
                                          weak.update(a, [&](MenuHost& h, ui::Context<MenuHost>& cx) {
                                              // A false result means the state is as before, and
                                              // then neither the count nor the view is touched.
                                              if (f(h.state)) {
                                                  ++h.draws;
                                                  cx.notify();
                                              }
                                          });
                                      }));
            root.child(std::move(bar));
            ui::Div body = ui::div();
            body.id("body").flex_1().w_full();
            // Shows whether a press got past the menu: it must stay 0 for presses on separators
            // and reach 1 for a press outside.
            body.on_mouse_down(ui::MouseButton::Left,
                               [this](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++body_presses; });
            root.child(std::move(body));
            return root.into_any();
        });
        win.draw();
    }

    const MenuBarState& state() const { return host.read().state; }
    ui::Point centre(const std::string& id) {
        // An id that isn't laid out records a failure and yields the origin, so the test goes on
        // without dereferencing empty bounds.
        auto b = win.bounds(id);
        EXPECT_TRUE(b) << id;
        if (!b) return {0, 0};
        return {b->left() + b->size.width / 2, b->top() + b->size.height / 2};
    }
    void move_to(const std::string& id) {
        win.simulate_mouse_move(centre(id));
        win.draw();
    }
    void click_at(ui::Point p, ui::MouseButton button = ui::MouseButton::Left) {
        win.simulate_click(p, button);
        win.draw();
    }
    void click(const std::string& id) { click_at(centre(id)); }
    // A point on the separator between two rows.
    ui::Point between(const std::string& above, const std::string& below) {
        auto a = win.bounds(above), b = win.bounds(below);
        EXPECT_TRUE(a && b);
        if (!a || !b) return {0, 0};
        // 20 px in from the upper row's left edge and halfway down the gap: a bottom of 100 and a
        // top of 108 give y = 104.
        return {a->left() + 20, (a->bottom() + b->top()) / 2};
    }
    bool shown(const std::string& id) const { return win.bounds(id).has_value(); }

    // The order of these members matters: app is built from dispatcher, and win from app.
    // Destruction runs backwards, so win and host go before app, and app before its dispatcher
    // member.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::Entity<MenuHost> host;
    MenuInputs inputs;
    MenuBarColors colors{ui::hsla(0, 0, 0.15f, 1), ui::hsla(0, 0, 0.2f, 1), ui::hsla(0, 0, 0.3f, 1),
                         ui::hsla(0, 0, 0.9f, 1), ui::hsla(0, 0, 0.6f, 1)};
    ui::TestWindow win{app, {1280, 800}};
    std::vector<ui::Action> dispatched;
    int body_presses = 0;
};

// The ids run from 0 to 8, so a ninth index must be missing. With no menu open a hover must leave
// both the state and the draw count alone.
TEST_F(MenuBar, HoveringTitlesWithNoMenuOpenChangesNothing) {
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(shown("titlebar-menu-" + std::to_string(i))) << i;
    EXPECT_FALSE(shown("titlebar-menu-9"));
    for (const char* id : {"titlebar-menu-0", "titlebar-menu-3", "titlebar-menu-8"}) move_to(id);
    EXPECT_EQ(state(), MenuBarState{});
    EXPECT_EQ(host.read().draws, 0);
    EXPECT_FALSE(shown("menu-panel-[3]"));
}

TEST_F(MenuBar, APanelOpensBelowItsTitleAndFollowsThePointer) {
    click("titlebar-menu-1");
    // The state is the open title and the path of open indices. The path begins with the title
    // itself, so title 1 with no submenu is 1 and {1}.
    EXPECT_EQ(state(), (MenuBarState{1, {1}}));
    ASSERT_TRUE(shown("menu-panel-[1]"));
    const auto title = *win.bounds("titlebar-menu-1");
    const auto panel = *win.bounds("menu-panel-[1]");
    EXPECT_FLOAT_EQ(panel.top(), title.bottom());
    EXPECT_FLOAT_EQ(panel.left(), title.left());
    EXPECT_GE(panel.size.width, 200.0f);

    // Once a menu is open a hover is enough to switch titles, in either direction; no click is
    // sent here.
    move_to("titlebar-menu-4");
    EXPECT_EQ(state(), (MenuBarState{4, {4}}));
    EXPECT_FALSE(shown("menu-panel-[1]"));
    EXPECT_TRUE(shown("menu-panel-[4]"));
    move_to("titlebar-menu-1");
    EXPECT_EQ(state(), (MenuBarState{1, {1}}));
}

TEST_F(MenuBar, SubmenusOpenOnHoverAndCloseOnASibling) {
    click("titlebar-menu-2");
    move_to("menu-sub-[2, 0]");
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{2, 0}));
    ASSERT_TRUE(shown("menu-panel-[2, 0]"));
    EXPECT_TRUE(shown("menu-item-[2, 0, 3]"));
    // The submenu hangs to the right of its row, its first row level with it.
    const auto row = *win.bounds("menu-sub-[2, 0]");
    const auto sub = *win.bounds("menu-panel-[2, 0]");
    EXPECT_NEAR(sub.left(), row.right(), 0.5f);
    EXPECT_NEAR(win.bounds("menu-item-[2, 0, 0]")->top(), row.top(), 0.5f);

    // Taken after the submenu has opened, so a rise can only come from the move that follows.
    const int draws = host.read().draws;
    move_to("menu-item-[2, 0, 3]");
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{2, 0}));
    EXPECT_EQ(host.read().draws, draws);  // the same path: no new frame

    // A plain entry in the parent panel cuts the path back to its own panel: {2, 0} becomes {2},
    // and the submenu goes away.
    move_to("menu-item-[2, 1]");
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{2}));
    EXPECT_FALSE(shown("menu-panel-[2, 0]"));
    move_to("menu-sub-[2, 4]");  // "Text"
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{2, 4}));
    EXPECT_TRUE(shown("menu-panel-[2, 4]"));
}

TEST_F(MenuBar, ADisabledSubmenuNeverOpens) {
    click("titlebar-menu-0");
    // With two recent projects "Export Paper" is entry 14 of "File".
    const std::string export_row = "menu-sub-[0, 14]";
    ASSERT_TRUE(shown(export_row));
    // Another submenu is opened first, so there is a path that the disabled row could disturb.
    // Unlike a plain sibling entry, the disabled row leaves {0, 2} open.
    move_to("menu-sub-[0, 2]");  // "Open Recent"
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{0, 2}));
    move_to(export_row);
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{0, 2}));
    EXPECT_FALSE(shown("menu-panel-[0, 14]"));
    // A press on the disabled row neither closes the menu nor dispatches anything.
    click(export_row);
    EXPECT_EQ(state().open_menu, 0u);
    EXPECT_TRUE(dispatched.empty());

    // The draw rebuilds the menus with the row enabled. The pointer already rests there, so
    // another move event is sent to open the submenu.
    inputs.paper_active = true;
    win.draw();
    move_to(export_row);
    EXPECT_EQ(state().open_menu_path, (std::vector<size_t>{0, 14}));
    EXPECT_TRUE(shown("menu-panel-[0, 14]"));
}

TEST_F(MenuBar, SeparatorPressesKeepTheTopPanelOpenAndCloseFromANestedOne) {
    click("titlebar-menu-2");
    // Separators take up an index too: the one pressed is entry 3, between item 2 and submenu 4.
    click_at(between("menu-item-[2, 2]", "menu-sub-[2, 4]"));
    EXPECT_EQ(state(), (MenuBarState{2, {2}}));
    // A submenu row isn't a choice, so pressing it must leave its menu open.
    click("menu-sub-[2, 4]");
    EXPECT_EQ(state().open_menu, 2u);
    EXPECT_EQ(body_presses, 0);

    move_to("menu-sub-[2, 0]");
    // This separator is entry 2 of the submenu. The press closes the whole menu, yet it still must
    // not reach the body below.
    click_at(between("menu-item-[2, 0, 1]", "menu-item-[2, 0, 3]"));
    EXPECT_EQ(state(), MenuBarState{});
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(body_presses, 0);
}

TEST_F(MenuBar, ChoosingAnEntryClosesTheMenuAndDispatchesItsActionOnce) {
    click("titlebar-menu-2");
    move_to("menu-sub-[2, 0]");
    click("menu-item-[2, 0, 7]");
    EXPECT_EQ(state(), MenuBarState{});
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].name(), zorbel::FormatNumberPercent);
    EXPECT_FALSE(shown("menu-panel-[2]"));

    // Emptied so that the size check below counts only the second choice.
    dispatched.clear();
    click("titlebar-menu-0");
    move_to("menu-sub-[0, 2]");
    click("menu-item-[0, 2, 1]");
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].name(), zorbel::OpenRecentProject);
    // The last index counts from 0, so entry 1 is the second recent project, and the action
    // carries its path.
    EXPECT_EQ(action_text(dispatched[0]), "/home/u/second.vxp");
}

TEST_F(MenuBar, PressesOnTitlesAndOutsideTheMenu) {
    click("titlebar-menu-3");
    // The open menu's own title closes it.
    click("titlebar-menu-3");
    EXPECT_EQ(state(), MenuBarState{});
    click("titlebar-menu-3");
    // With menu 3 open, a press on another title switches to that menu in one step instead of just
    // closing the open one.
    click("titlebar-menu-6");
    EXPECT_EQ(state(), (MenuBarState{6, {6}}));
    // A press elsewhere closes the menu and goes on to what lies there.
    click_at({1000, 600});
    EXPECT_EQ(state(), MenuBarState{});
    EXPECT_EQ(body_presses, 1);
    // A right press on a top-level entry does nothing; on a nested one it
    // closes the menu without choosing.
    click("titlebar-menu-2");
    click_at(centre("menu-item-[2, 1]"), ui::MouseButton::Right);
    EXPECT_EQ(state().open_menu, 2u);
    // This relies on the right press above having left menu 2 open; otherwise the hover would open
    // no submenu.
    move_to("menu-sub-[2, 0]");
    click_at(centre("menu-item-[2, 0, 3]"), ui::MouseButton::Right);
    EXPECT_EQ(state(), MenuBarState{});
    EXPECT_TRUE(dispatched.empty());
}

TEST(MenuBarParts, PathsAndHighlights) {
    // The text has a comma and a space between indices, the same form the element ids use.
    EXPECT_EQ(menu_path_text(std::vector<size_t>{2, 0, 3}), "[2, 0, 3]");
    EXPECT_EQ(menu_path_text(std::vector<size_t>{7}), "[7]");
    // The highlight keeps the base colour and scales its alpha by 0.12: 1.0 gives 0.12 and 0.5
    // gives 0.06, with lightness still 0.6.
    EXPECT_FLOAT_EQ(menu_row_highlight(ui::hsla(0.5f, 0.1f, 0.6f, 1.0f)).a, 0.12f);
    EXPECT_FLOAT_EQ(menu_row_highlight(ui::hsla(0.5f, 0.1f, 0.6f, 0.5f)).a, 0.06f);
    EXPECT_FLOAT_EQ(menu_row_highlight(ui::hsla(0.5f, 0.1f, 0.6f, 0.5f)).l, 0.6f);
    const MenuBarState s{2, {2, 0, 4}};
    // A path counts as open when it is a prefix of the open path. With {2, 0, 4} open, {2, 0} and
    // the full path qualify; {2, 1} differs at its second index and {2, 0, 4, 1} is longer.
    EXPECT_TRUE(menu_path_open(s, std::vector<size_t>{2, 0}));
    EXPECT_TRUE(menu_path_open(s, std::vector<size_t>{2, 0, 4}));
    EXPECT_FALSE(menu_path_open(s, std::vector<size_t>{2, 1}));
    EXPECT_FALSE(menu_path_open(s, std::vector<size_t>{2, 0, 4, 1}));
}

class WindowMenus : public testing::WindowFixture {
protected:
    // A total over the window's recorded requests, so tests compare running totals: after one drag
    // it reads 1 and must stay 1.
    int moves() {
        int n = 0;
        for (ui::WindowRequest r : win().requests()) n += r == ui::WindowRequest::StartMove;
        return n;
    }
};

TEST_F(WindowMenus, TheTitleBarShowsTheNineMenusAndTheirPanelsBelowIt) {
    const std::vector<std::string> titles = {"File", "Edit", "Format", "Insert", "Data",
                                             "Tools", "View", "Window", "Help"};
    for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(win().text("titlebar-menu-" + std::to_string(i)), titles[i]);
    click("titlebar-menu-2");
    EXPECT_EQ(state().menu_bar, (MenuBarState{2, {2}}));
    const ui::Bounds panel = bounds("menu-panel-[2]");
    // Allows the panel to start up to 6 px above the title bar's lower edge.
    EXPECT_GE(panel.top(), bounds("title-bar").bottom() - 6);
    const configs::ResolvedTheme& theme = configs::current_config(app).theme;
    // The panel's fill inside a 1 px frame, painted above the pane area.
    const int x = static_cast<int>(panel.left() + panel.size.width / 2);
    EXPECT_EQ(pixel(static_cast<int>(panel.left()) + 8, static_cast<int>(panel.top() + panel.size.height / 2)),
              hex(theme.bg_panel));
    EXPECT_EQ(pixel(x, static_cast<int>(panel.bottom()) - 1), hex(theme.border_subtle));
    // Presses on menu titles never move the window.
    EXPECT_EQ(moves(), 0);
    click("titlebar-menu-2");
    EXPECT_EQ(state().menu_bar, MenuBarState{});
}

TEST_F(WindowMenus, OnlyAPressOnTheBareTitleBarMovesTheWindow) {
    const ui::Point bare{700, 6};
    // A press and release without movement must not start a move; only the drag that follows does,
    // and its two pointer moves make one request.
    press(bare);
    release(bare);
    EXPECT_EQ(moves(), 0);
    press(bare);
    move_to({720, 10});
    move_to({740, 12});
    release({740, 12});
    EXPECT_EQ(moves(), 1);
    for (const char* id : {"titlebar-menu-4", "win-minimize", "win-close"}) {
        const ui::Point p = centre(id);
        press(p);
        move_to({p.x + 30, p.y + 2});
        release({p.x + 30, p.y + 2});
        EXPECT_EQ(moves(), 1) << id;
        // The press on the title may have left a menu open. Clearing it lets the next element be
        // pressed with no panel in the way.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.menu_bar = MenuBarState{}; });
        draw();
    }
}

TEST_F(WindowMenus, AChosenEntryRunsItsCommandOnTheActiveSheet) {
    // Set before the menu is used, because the command takes its currency symbol from the locale:
    // de-CH gives the "Fr" expected at the end.
    configs::change_config(app, [](configs::Config& c) { c.currency_locale = "de-CH"; });
    draw();
    click("titlebar-menu-2");
    win().simulate_mouse_move(centre("menu-sub-[2, 0]"));
    draw();
    // A result of 0 means the label starts with "Currency". Missing text becomes an empty string,
    // for which find gives npos, so the check fails.
    EXPECT_EQ(win().text("menu-item-[2, 0, 14]").value_or("").find("Currency"), 0u);
    click("menu-item-[2, 0, 14]");
    EXPECT_EQ(state().menu_bar, MenuBarState{});
    const Tab* tab = state().workspace.active_tab();
    ASSERT_TRUE(tab && tab->sheet());
    const datatable::DataTable& t = tab->sheet()->read();
    // The test selects nothing, so the command is expected to have formatted cell 0, 0.
    EXPECT_EQ(*t.format.style_sheet->number_format(t.cell_style(0, 0).number_format), "\"Fr\"#,##0.00");
}

TEST_F(WindowMenus, ExportPaperFollowsTheActiveTab) {
    click("titlebar-menu-0");
    // No recent projects: "Export Paper" is entry 13.
    win().simulate_mouse_move(centre("menu-sub-[0, 13]"));
    draw();
    EXPECT_EQ(state().menu_bar.open_menu_path, (std::vector<size_t>{0}));
    // A second press on the title closes the menu, so the next one opens it afresh with the paper
    // tab in place.
    click("titlebar-menu-0");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    click("titlebar-menu-0");
    win().simulate_mouse_move(centre("menu-sub-[0, 13]"));
    draw();
    EXPECT_EQ(state().menu_bar.open_menu_path, (std::vector<size_t>{0, 13}));
    EXPECT_TRUE(win().bounds("menu-item-[0, 13, 1]"));
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

// One channel (0..255) of a 0xRRGGBBAA pixel.
int channel(uint32_t px, int shift) { return int((px >> shift) & 0xff); }

// What `c` at alpha `a` over the opaque pixel `under` paints, per channel.
bool blended(uint32_t got, uint32_t under, ui::Hsla c, float a) {
    // The packed colour has the same channel order as the pixel, so one shift serves both. The
    // alpha of c is not applied here; callers put it into a.
    const uint32_t over = c.to_rgba().to_u32();
    // These shifts pick red, green and blue; the alpha byte at shift 0 is not compared.
    for (int shift : {24, 16, 8}) {
        // Black at 0.12 over white, for instance, wants 255 * 0.88 + 0 * 0.12 = 224.4 in each
        // channel, and 223 to 226 pass.
        const float want = channel(under, shift) * (1 - a) + channel(over, shift) * a;
        if (std::abs(channel(got, shift) - want) > 2) return false;
    }
    return true;
}

TEST(MenuRowHover, TheHoverStyleIsTheBaseAtATenthAndAHalfOfItsOpacity) {
    ui::ensure_platform();
    ui::App app{std::make_shared<ui::TestDispatcher>()};
    ui::TestWindow win{app, {200, 100}};
    const struct {
        const char* name;
        std::vector<ui::Hsla> styles;  // applied in order
        float alpha;                   // of the last one's highlight
    } cases[] = {
        {"opaque", {ui::hsla(0, 0, 0, 1)}, 0.12f},
        {"half", {ui::hsla(0, 0, 0, 0.5f)}, 0.06f},
        {"transparent", {ui::hsla(0, 0, 0, 0)}, 0.0f},
        {"the second replaces the first", {ui::hsla(0, 1, 0.5f, 1), ui::hsla(0.6f, 1, 0.5f, 1)}, 0.12f},
    };
    // The four cases share one window; each sets its own root and takes its own plain pixel, so no
    // colour is carried over.
    for (const auto& c : cases) {
        win.set_root([&](ui::Window&, ui::App&) {
            ui::Div row = ui::div();
            row.id("row").w(ui::px(100)).h(ui::px(30));
            // Applying the styles in order shows that a later one replaces the earlier: the blue
            // over red case must blend blue alone.
            for (const ui::Hsla& s : c.styles) row = menu_row_hover_style(std::move(row), s);
            return ui::div().size_full().bg(ui::white()).child(std::move(row)).into_any();
        });
        // The pointer waits outside the 100 by 30 row first, so the pixel at the row's centre is
        // read without the highlight.
        win.simulate_mouse_move({150, 80});
        win.draw();
        const uint32_t plain = win.image().pixel(50, 15);
        win.simulate_mouse_move({50, 15});
        win.draw();
        // At alpha 0 the wanted colour is the plain one, so the transparent case requires that the
        // hover change nothing visible.
        EXPECT_TRUE(blended(win.image().pixel(50, 15), plain, c.styles.back(), c.alpha)) << c.name;
    }
}

class PopupRows : public testing::WindowFixture {};

TEST_F(PopupRows, TheTabMenusRowsHighlightLikeTheMenuBars) {
    press(centre("ptab-0-0"), ui::MouseButton::Right);
    release(centre("ptab-0-0"), ui::MouseButton::Right);
    const ui::Bounds row = bounds("ctx-rename");
    // The sample lies 3 px in from the row's left edge at half its height, and the pointer is
    // later moved to that same point.
    const int x = int(row.origin.x + 3), y = int(row.origin.y + row.size.height / 2);
    const uint32_t plain = win().image().pixel(x, y);
    move_to({row.origin.x + 3, row.origin.y + row.size.height / 2});
    const ui::Hsla muted = palette_of(app).theme.text_muted;
    // The same rule as the menu bar's rows: 0.12 times the alpha of the muted text colour.
    EXPECT_TRUE(blended(win().image().pixel(x, y), plain, muted, 0.12f * muted.a));
}

}  // namespace
}  // namespace vantorix
