// The window's chrome outside the footer, as a user meets it offscreen at
// 1280 × 800: the collaborators' avatars in the title bar with their colours
// and the link dot, and the side panels' resize handles.
#include <gtest/gtest.h>

#include <string>

#include "src/collab/collab_presence.h"
#include "src/collab/link_status.h"
#include "src/core/palette.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// Tests put state straight into the app through with(), draw a frame, then send pointer input and
// compare the stored state with the bounds, text and pixels of the window. State changed that way
// needs cx.notify() and draw() before bounds() or centre() is asked, since those describe a
// laid-out frame. The title bar fixture feeds in a made-up collaboration session, while the panel
// fixture drags handles and reads widths, ratios and positions back. Peer colours, initials,
// visibility and link texts are also checked as plain functions, without a window.
class TitleBarPresence : public testing::WindowFixture {
protected:
    // Installs the session as if a connection had delivered it, so no server is involved. The draw
    // at the end lets the caller query the new avatars at once.
    void join(CollabSession session) {
        with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.collab_client.collab_session = std::move(session);
            cx.notify();
        });
        draw();
    }
    // An element that is missing compares as "(absent)", so the failure message says so and no
    // empty optional is dereferenced.
    std::string text(const std::string& id) { return win().text(id).value_or("(absent)"); }
};

TEST_F(TitleBarPresence, PeersOverTheActiveSheetTheLinkDotAndTheLocalAvatar) {
    EXPECT_TRUE(win().bounds("title-bar-signin-hidden")) << "no session";
    EXPECT_FALSE(win().bounds("title-bar-user-icon"));
    CollabSession s;
    s.peer_id = "me";
    // The sharp s has no single capital letter here: upper-casing gives "SS", so the local avatar
    // shows two letters for one initial.
    s.display_name = "\u00dfandra";
    s.realtime = true;
    // Left false although the link is live: the dot below is still expected in the colour for a
    // reachable, realtime link.
    s.synced = false;
    // One peer for each case: on the active sheet, the local user, on no sheet with an empty name,
    // and on another sheet. The avatar ids count visible peers, not places in this list, so p2
    // becomes title-bar-peer-1 although it stands third.
    s.peers = {{"p1", "ann", "Sheet 1", 1}, {"me", "Me", std::nullopt, 0}, {"p2", "", std::nullopt, 200},
               {"p3", "bob", "Other sheet", 2}};
    join(s);
    EXPECT_FALSE(win().bounds("title-bar-signin-hidden"));
    EXPECT_EQ(text("title-bar-peer-0"), "A");
    EXPECT_EQ(text("title-bar-peer-1"), "?");
    EXPECT_FALSE(win().bounds("title-bar-peer-2")) << "bob is on another sheet, the local peer never shows";
    EXPECT_EQ(text("title-bar-user-icon"), "SS");
    EXPECT_EQ(bounds("title-bar-peer-0").size.width, 22);
    EXPECT_EQ(bounds("title-bar-user-icon").size.width, 26);
    EXPECT_LT(bounds("title-bar-user-icon").right(), bounds("window-controls").origin.x);
    const ui::Bounds dot = bounds("title-bar-link-dot");
    EXPECT_EQ(pixel(int(dot.origin.x + 3), int(dot.origin.y + 3)), hex(link_status(true, true).color));
    // The footer's sharing button counts the other participants.
    EXPECT_EQ(win().text("sharing-toggle"), std::optional<std::string>("3"));

    // The local avatar opens the status and never starts a window move.
    const size_t requests = win().requests().size();
    // The avatar is 26 px wide, so 30 px from its centre the pointer has left it but is still in
    // the title bar. The press has then become a drag, which must add no request to the window's
    // list and must not count as a click: the next click has to find the status closed for it to
    // open.
    press(centre("title-bar-user-icon"));
    move_to({centre("title-bar-user-icon").x + 30, 18});
    release({centre("title-bar-user-icon").x + 30, 18});
    EXPECT_EQ(win().requests().size(), requests);
    click("title-bar-user-icon");
    EXPECT_TRUE(state().collab_client.collab_status_open);
    click("title-bar-user-icon");
    EXPECT_FALSE(state().collab_client.collab_status_open);
}

// These helpers take plain values, so each rule can be checked with hand-picked colours and names.
TEST(PeerTables, ColoursInitialsAndVisibility) {
    configs::ResolvedTheme theme;
    theme.accent = ui::hsla(0.6f, 0.5f, 0.5f, 1);
    // Hue 0.61 is dropped beside the accent's 0.6, while 0.63 stays with a saturation of 0.9
    // against 0.5. Closeness is therefore not judged by hue alone.
    theme.formula_refs = {ui::hsla(0.61f, 0.6f, 0.45f, 1), ui::hsla(0.1f, 0.5f, 0.5f, 1), ui::hsla(0.63f, 0.9f, 0.5f, 1)};
    const std::vector<ui::Hsla> colours = distinct_peer_colors(theme);
    ASSERT_EQ(colours.size(), 2u) << "the one close to the accent goes";
    EXPECT_EQ(colours[0], theme.formula_refs[1]);
    // The single candidate equals the accent, so filtering leaves nothing and the fallback
    // applies: 0.6 + 0.5 = 1.1, which wraps to hue 0.1. Saturation is carried over unchanged.
    theme.formula_refs = {ui::hsla(0.6f, 0.5f, 0.5f, 1)};
    const std::vector<ui::Hsla> turned = distinct_peer_colors(theme);
    ASSERT_EQ(turned.size(), 1u) << "none left: the accent's hue half way round";
    EXPECT_NEAR(turned[0].h, 0.1f, 1e-6);
    EXPECT_EQ(turned[0].s, 0.5f);
    std::vector<ui::Hsla> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(ui::hsla(i / 7.0f, 0.5f, 0.5f, 1));
    // A colour index may exceed the list and wraps round it: 200 = 28 × 7 + 4, hence entry 4.
    EXPECT_EQ(peer_color(seven, 200), seven[4]);
    // Initials are upper-cased as Unicode text, not byte by byte, so an accented letter stays
    // whole. A digit has no capital and is kept, and an empty name gives a question mark.
    const struct {
        const char* name;
        const char* want;
    } initials[] = {{"ann", "A"}, {"", "?"}, {"\u00e9mile", "\u00c9"}, {"\u00dfa", "SS"}, {"7up", "7"}};
    for (const auto& c : initials) EXPECT_EQ(peer_initial(c.name), c.want) << c.name;
    CollabSession s;
    s.peer_id = "me";
    s.peers = {{"me", "x", std::nullopt, 0}, {"a", "a", "S1", 0}, {"b", "b", std::nullopt, 0}};
    // Peer a is on S1 and peer b on no sheet, so both show over S1; the entry with the session's
    // own peer_id is left out.
    EXPECT_EQ(visible_peers(s, std::string("S1")).size(), 2u);
    ASSERT_EQ(visible_peers(s, std::nullopt).size(), 1u) << "no active tab: only peers on no sheet";
    EXPECT_EQ(visible_peers(s, std::nullopt)[0]->peer_id, "b");
    // Counts everybody but the local peer, whatever sheet they are on, so it can exceed the number
    // of avatars shown.
    EXPECT_EQ(other_participants(s), 2u);
    // Reachable and live, reachable and polling, and unreachable whatever
    // the live link says.
    const struct {
        // Reachability is decided first: the two unreachable rows expect the same text and colour
        // whether realtime is true or false.
        bool reachable, realtime;
        const char* text;
        ui::Hsla dot;
    } links[] = {{true, true, "Realtime", ui::hsla(0.36f, 0.65f, 0.45f, 1)},
                 {true, false, "Reconnecting \u2014 syncing via polling", ui::hsla(0.11f, 0.85f, 0.55f, 1)},
                 {false, true, "Server unreachable \u2014 your edits are queued", ui::hsla(0.0f, 0.75f, 0.55f, 1)},
                 {false, false, "Server unreachable \u2014 your edits are queued", ui::hsla(0.0f, 0.75f, 0.55f, 1)}};
    for (const auto& l : links) {
        EXPECT_EQ(link_status(l.reachable, l.realtime).text, l.text);
        EXPECT_EQ(link_status(l.reachable, l.realtime).color, l.dot) << l.text;
    }
}

// The close button draws its cross in the primary text colour, and in
// white on its red while the pointer is over it.
TEST_F(TitleBarPresence, TheCloseCrossTurnsWhiteUnderThePointer) {
    const configs::ResolvedTheme theme = palette_of(app).theme;
    expect_ink("win-close", theme.text_primary, "at rest");
    hover("win-close");
    expect_ink("win-close", ui::white(), "under the pointer");
    // Moving to the footer takes the pointer off the button, which shows that the white cross does
    // not outlast the hover.
    hover("footer");
    expect_ink("win-close", theme.text_primary, "left");
}

class PanelResize : public testing::WindowFixture {
protected:
    // Press on the handle, move by dx in two steps, release.
    void drag_handle(const char* id, float dx) {
        // The start point is read once, before the press, because the handle travels with the
        // panel edge during the drag. Both moves are measured from it, so a width that wrongly
        // added up the steps would show: 220 px dragged by 50 must give 270, not 220 + 25 + 50 =
        // 295.
        const ui::Point a = centre(id);
        press(a);
        move_to({a.x + dx / 2, a.y});
        move_to({a.x + dx, a.y});
        release({a.x + dx, a.y});
    }
};

TEST_F(PanelResize, TheFileTreeGrowsRightwardsWithinItsLimits) {
    click("file-tree-toggle");
    ASSERT_EQ(bounds("file-tree-panel").size.width, 220);
    EXPECT_EQ(bounds("file-tree-resize").right(), bounds("file-tree-panel").right());
    drag_handle("file-tree-resize", 50);
    EXPECT_EQ(state().side_panels.file_tree_width, 270);
    EXPECT_EQ(bounds("file-tree-panel").size.width, 270);
    EXPECT_FALSE(state().side_panels.file_tree_drag) << "the release ends the drag";
    // 270 + 1000 is held at the upper limit of 600, and the next drag, 600 - 1000, at the lower
    // limit of 160.
    drag_handle("file-tree-resize", 1000);
    EXPECT_EQ(state().side_panels.file_tree_width, 600);
    drag_handle("file-tree-resize", -1000);
    EXPECT_EQ(state().side_panels.file_tree_width, 160);
    // Past the limit and back: the width follows the pointer again.
    const ui::Point a = centre("file-tree-resize");
    press(a);
    // The width is worked out from where the drag began, not from the last clamped value. Starting
    // at 160, -300 is held at 160 and +40 then gives 200; adding up the moves would give 160 + 340
    // = 500.
    move_to({a.x - 300, a.y});
    move_to({a.x + 40, a.y});
    EXPECT_EQ(state().side_panels.file_tree_width, 200);
    release({a.x + 40, a.y});
    // Other buttons do nothing.
    press(centre("file-tree-resize"), ui::MouseButton::Right);
    EXPECT_FALSE(state().side_panels.file_tree_drag);
}

TEST_F(PanelResize, TheInspectorGrowsLeftwardsWithinItsLimits) {
    // Setting progress to 1 along with open puts the panel at its full width in the next frame,
    // with no slide to wait for.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.side_panels.inspector.open = true;
        s.side_panels.inspector.progress = 1;
        cx.notify();
    });
    draw();
    ASSERT_EQ(bounds("inspector-panel").size.width, 380);
    EXPECT_EQ(bounds("inspector-resize").origin.x, bounds("inspector-panel").origin.x);
    const ui::Point a = centre("inspector-resize");
    press(a);
    EXPECT_TRUE(state().side_panels.inspector_drag) << a.x << "," << a.y;
    move_to({a.x - 30, a.y});
    EXPECT_EQ(state().side_panels.inspector.width, 410);
    release({a.x - 30, a.y});
    // The sign is reversed compared with the file tree, as the handle sits on the panel's left
    // edge: moving by -30 widens 410 to 440.
    drag_handle("inspector-resize", -30);
    EXPECT_EQ(state().side_panels.inspector.width, 440);
    // Far moves that stay inside the window.
    drag_handle("inspector-resize", -900);
    EXPECT_EQ(state().side_panels.inspector.width, 800);
    drag_handle("inspector-resize", 700);
    EXPECT_EQ(state().side_panels.inspector.width, 240);
    // Other buttons do nothing.
    press(centre("inspector-resize"), ui::MouseButton::Right);
    EXPECT_FALSE(state().side_panels.inspector_drag);
}

TEST_F(PanelResize, EveryPanelEdgeFollowsThePointerWithinItsBounds) {
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.side_panels.history = SlidePanel{true, 1, 300};
        s.side_panels.plot_editor = SlidePanel{true, 1, 300};
        s.side_panels.inspector = SlidePanel{true, 1, 300};
        cx.notify();
    });
    draw();
    // Each case starts from 300 and expects 300 - dx within that panel's own limits. Moving by 200
    // would leave 100, which becomes 240 for the inspector and history but 200 for the plot
    // editor; moving by -600 would give 900, held at 700.
    const struct {
        const char* handle;
        float dx;
        float want;
    } cases[] = {
        {"inspector-resize", -100, 400}, {"inspector-resize", 200, 240},
        {"vh-resize", -100, 400},        {"vh-resize", 200, 240},
        {"plot-editor-resize", -100, 400}, {"plot-editor-resize", 200, 200},
        {"plot-editor-resize", -600, 700},
    };
    for (const auto& c : cases) {
        with([](VantorApp& s, ui::Context<VantorApp>& cx) {
            // Resetting all three widths keeps the cases independent, and the draw that follows
            // puts the handles back before their centres are read.
            s.side_panels.history.width = s.side_panels.plot_editor.width = s.side_panels.inspector.width = 300;
            cx.notify();
        });
        draw();
        const ui::Point a = centre(c.handle);
        press(a);
        move_to({a.x + c.dx / 3, a.y});
        move_to({a.x + c.dx, a.y});
        const std::string h = c.handle;
        const SidePanels& sp = state().side_panels;
        const float width = h == "vh-resize" ? sp.history.width : h == "plot-editor-resize" ? sp.plot_editor.width
                                                                                                : sp.inspector.width;
        EXPECT_EQ(width, c.want) << c.handle << " " << c.dx;
        // A right-button release ends nothing; the left one ends the drag.
        release({a.x + c.dx, a.y}, ui::MouseButton::Right);
        EXPECT_TRUE(state().side_panels.history_drag || state().side_panels.plot_editor_drag || state().side_panels.inspector_drag) << c.handle;
        release({a.x + c.dx, a.y});
        EXPECT_FALSE(state().side_panels.history_drag || state().side_panels.plot_editor_drag || state().side_panels.inspector_drag) << c.handle;
    }
}

TEST_F(PanelResize, TheSqlBarGrowsUpwardsFrom80To600) {
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.sql.bar_open = true;
        s.set_sql_bar_open(true, cx);
    });
    settle_slides();
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.sql.bar_height = 200;
        cx.notify();
    });
    draw();
    // The bar grows as the pointer goes up, so the height is 200 - dy: -100 gives 300, 150 gives
    // 50 held at 80, and -500 gives 700 held at 600.
    for (const auto& [dy, want] : {std::pair{-100.0f, 300.0f}, std::pair{150.0f, 80.0f}, std::pair{-500.0f, 600.0f}}) {
        with([](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.sql.bar_height = 200;
            cx.notify();
        });
        draw();
        const ui::Point a = centre("sql-bar-resize-handle");
        press(a);
        move_to({a.x, a.y + dy});
        EXPECT_EQ(state().sql.bar_height, want) << dy;
        release({a.x, a.y + dy});
        EXPECT_FALSE(state().side_panels.sql_bar_drag);
    }
}

TEST_F(PanelResize, DividersUseThePaneAreaWidthAndThePaperSplitStaysWithin02And08) {
    // A 280 px file tree leaves a 1000 px pane area: the same movement moves
    // a divider further than over the whole window.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.side_panels.show_file_tree = true;
        s.side_panels.file_tree_width = 280;
        // Splitting yields two panes and so one stored position, a fraction of the pane area's
        // width.
        s.split_right(0, 0, cx);
    });
    draw();
    ASSERT_EQ(state().workspace.split_positions.size(), 1u);
    const float start = state().workspace.split_positions[0];
    ui::Point a = centre("pane-divider-0");
    press(a);
    move_to({a.x + 100, a.y});
    // 100 px of 1000 is 0.1. Measured over the 1280 px window it would be about 0.078, well
    // outside the tolerance.
    EXPECT_NEAR(state().workspace.split_positions[0], start + 0.1f, 1e-4);
    // Far moves that stay inside the window, whose root listens.
    move_to({1275, a.y});
    EXPECT_NEAR(state().workspace.split_positions[0], 0.8f, 1e-4);
    move_to({285, a.y});
    EXPECT_NEAR(state().workspace.split_positions[0], 0.2f, 1e-4);
    release({285, a.y});

    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.side_panels.show_file_tree = false;
        // No compiler: the split alone is under test.
        s.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            co_return PaperCompileOutcome{};
        };
        s.new_paper_tab(cx);
    });
    draw();
    const Pane& pane = state().workspace.panes[state().workspace.active_pane];
    // The entity handle is kept by value, and each read() below sees the tab's state as it is
    // after the latest pointer event.
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    a = centre("typst-split-divider");
    press(a);
    // Stops the test if the press missed the divider, since the ratios checked next mean nothing
    // without a drag.
    ASSERT_TRUE(paper.read().divider_drag);
    move_to({5, a.y});
    EXPECT_FLOAT_EQ(paper.read().split_ratio, 0.2f);
    move_to({1275, a.y});
    EXPECT_FLOAT_EQ(paper.read().split_ratio, 0.8f);
    release({1275, a.y});
    EXPECT_FALSE(paper.read().divider_drag);
    EXPECT_FLOAT_EQ(paper.read().split_ratio, 0.8f) << "the ratio stays";
}

TEST_F(PanelResize, TheRangePickerMovesByItsTitleBar) {
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.request_range_pick("x", 0, cx); });
    draw();
    ASSERT_TRUE(win().bounds("range-picker-modal"));
    const ui::Bounds before = bounds("range-picker-modal");
    const ui::Point a = centre("range-picker-title-bar");
    press(a);
    // Two moves to offsets of (50, 30) and (100, 60) must shift the modal by (100, 60) in all, not
    // by their sum of (150, 90): the position follows the point where the title bar was grabbed.
    move_to({a.x + 50, a.y + 30});
    move_to({a.x + 100, a.y + 60});
    release({a.x + 100, a.y + 60});
    EXPECT_FLOAT_EQ(state().plot_editor.range_picker_x, before.left() + 100);
    EXPECT_FLOAT_EQ(state().plot_editor.range_picker_y, before.top() + 60);
    EXPECT_FALSE(state().plot_editor.range_picker_grab);
    // The stored position alone is not enough; the modal must also be laid out there.
    EXPECT_EQ(bounds("range-picker-modal").left(), before.left() + 100);
}

}  // namespace
}  // namespace vantorix
