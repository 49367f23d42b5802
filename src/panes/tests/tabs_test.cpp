// The workspace's rearranging operations: moves, removals with the active
// index repair, the tab-name registry and stepping through tabs and panes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/tabs.h"

namespace vantorix {
namespace {

using Layout = std::vector<std::vector<std::string>>;

// Builds a workspace from bare names, so that a test can state its start and its result as nested
// lists. Ids count from 1 across all panes, and a pane without an entry in actives starts on its
// first tab.
Workspace make(const Layout& layout, std::vector<size_t> actives = {}, size_t active_pane = 0) {
    Workspace ws;
    // Whatever panes a new workspace starts with are dropped, so that the layout alone decides
    // what it holds.
    ws.panes.clear();
    uint64_t id = 1;
    for (size_t p = 0; p < layout.size(); ++p) {
        Pane pane;
        for (const std::string& n : layout[p]) {
            Tab t;
            // The tests here run without an app, and this kind of tab can be made without giving
            // it a sheet.
            t.kind = tab_kind::Licenses{};
            t.name = n;
            t.id = id++;
            pane.tabs.push_back(t);
        }
        pane.active = p < actives.size() ? actives[p] : 0;
        ws.panes.push_back(pane);
    }
    // There is one position fewer than there are panes, an invariant that the moves and removals
    // below must keep.
    ws.split_positions = equal_split_positions(ws.panes.size());
    ws.active_pane = active_pane;
    return ws;
}

Layout layout_of(const Workspace& ws) {
    Layout out;
    for (const Pane& p : ws.panes) {
        out.emplace_back();
        for (const Tab& t : p.tabs) out.back().push_back(t.name);
    }
    return out;
}

// The target index is a gap in the list as it stands before the move. When moved is false, the
// fields for the result repeat the start.
struct MoveCase {
    const char* what;
    Layout before;
    std::vector<size_t> actives;
    size_t active_pane;
    size_t from_pane, from_index, to_pane, to_index;
    bool moved;
    Layout after;
    std::vector<size_t> actives_after;
    size_t active_pane_after;
    size_t splits_after;
};

TEST(WorkspaceMoveTab, MovesRepairActiveIndicesAndDropEmptiedPanes) {
    // In "past the removal" A goes from 0 to gap 2. Taking A out shifts that gap to 1, which gives
    // B, A, C. For the same reason gaps 0 and 1 both leave A where it is. A moved tab becomes the
    // active one in its target pane, and that pane becomes active. In "middle pane emptied" the
    // second pane disappears, so target 2 ends up as pane 1.
    const MoveCase cases[] = {
        {"onto its own slot", {{"A", "B", "C"}}, {0}, 0, 0, 0, 0, 1, false, {{"A", "B", "C"}}, {0}, 0, 0},
        {"onto itself", {{"A", "B", "C"}}, {0}, 0, 0, 1, 0, 1, false, {{"A", "B", "C"}}, {0}, 0, 0},
        {"past the removal", {{"A", "B", "C"}}, {0}, 0, 0, 0, 0, 2, true, {{"B", "A", "C"}}, {1}, 0, 0},
        {"to the front", {{"A", "B", "C"}}, {2}, 0, 0, 2, 0, 0, true, {{"C", "A", "B"}}, {0}, 0, 0},
        {"index past the end appends", {{"A", "B"}, {"X"}}, {0, 0}, 0, 0, 0, 1, 9, true, {{"B"}, {"X", "A"}}, {0, 1}, 1, 1},
        {"only tab of the left pane", {{"A"}, {"X", "Y"}}, {0, 1}, 0, 0, 0, 1, 1, true, {{"X", "A", "Y"}}, {1}, 0, 0},
        {"only tab of the right pane", {{"A"}, {"X"}}, {0, 0}, 1, 1, 0, 0, 0, true, {{"X", "A"}}, {0}, 0, 0},
        {"active first tab leaves its right neighbour active", {{"A", "B", "C"}, {"X"}}, {0, 0}, 0, 0, 0, 1, 1, true,
         {{"B", "C"}, {"X", "A"}}, {0, 1}, 1, 1},
        {"active tab leaves its left neighbour active", {{"A", "B", "C"}, {"X"}}, {2, 0}, 0, 0, 2, 1, 0, true,
         {{"A", "B"}, {"C", "X"}}, {1, 0}, 1, 1},
        {"a source active left of the tab stays", {{"A", "B", "C"}, {"X"}}, {0, 0}, 0, 0, 2, 1, 1, true,
         {{"A", "B"}, {"X", "C"}}, {0, 1}, 1, 1},
        {"from index out of range", {{"A"}, {"X"}}, {0, 0}, 0, 0, 1, 1, 0, false, {{"A"}, {"X"}}, {0, 0}, 0, 1},
        {"to pane out of range", {{"A"}, {"X"}}, {0, 0}, 0, 0, 0, 2, 0, false, {{"A"}, {"X"}}, {0, 0}, 0, 1},
        {"middle pane emptied", {{"A"}, {"B"}, {"C"}}, {0, 0, 0}, 0, 1, 0, 2, 0, true, {{"A"}, {"B", "C"}}, {0, 0}, 1, 1},
    };
    for (const MoveCase& c : cases) {
        // Each case gets a fresh workspace, since a move changes panes, active indices and
        // dividers together.
        Workspace ws = make(c.before, c.actives, c.active_pane);
        EXPECT_EQ(ws.move_tab(c.from_pane, c.from_index, c.to_pane, c.to_index), c.moved) << c.what;
        EXPECT_EQ(layout_of(ws), c.after) << c.what;
        std::vector<size_t> actives;
        for (const Pane& p : ws.panes) actives.push_back(p.active);
        EXPECT_EQ(actives, c.actives_after) << c.what;
        EXPECT_EQ(ws.active_pane, c.active_pane_after) << c.what;
        // A pane dropped by the move has to take a divider with it.
        EXPECT_EQ(ws.split_positions.size(), c.splits_after) << c.what;
    }
}

// The field removed_pane is the index a pane had before it was dropped, and it is empty when the
// pane stays.
struct RemoveCase {
    const char* what;
    Layout before;
    std::vector<size_t> actives;
    size_t active_pane;
    size_t pane, index;
    Layout after;
    std::vector<size_t> actives_after;
    size_t active_pane_after;
    std::vector<float> splits_after;
    std::optional<size_t> removed_pane;
};

TEST(WorkspaceRemoveTab, TheTabLeftOfAClosedActiveTabBecomesActive) {
    // Closing C, the active tab at index 2, makes B at 1 active. Closing the first tab leaves
    // index 0, now its right neighbour. Closing a tab left of the active one lowers the index from
    // 2 to 1, so the same tab stays active. The only pane is never dropped: it remains with no
    // tabs and index 0.
    const RemoveCase cases[] = {
        {"active tab in the middle", {{"A", "B", "C", "D"}}, {2}, 0, 0, 2, {{"A", "B", "D"}}, {1}, 0, {}, {}},
        {"active first tab", {{"A", "B", "C"}}, {0}, 0, 0, 0, {{"B", "C"}}, {0}, 0, {}, {}},
        {"right of the active tab", {{"A", "B", "C"}}, {1}, 0, 0, 2, {{"A", "B"}}, {1}, 0, {}, {}},
        {"left of the active tab", {{"A", "B", "C"}}, {2}, 0, 0, 0, {{"B", "C"}}, {1}, 0, {}, {}},
        {"the only tab of the only pane", {{"A"}}, {0}, 0, 0, 0, {{}}, {0}, 0, {}, {}},
        {"the last tab of P0 while P1 is active", {{"A"}, {"B"}, {"C"}}, {0, 0, 0}, 1, 0, 0, {{"B"}, {"C"}}, {0, 0},
         1, {0.5f}, 0},
        {"the last tab of the right pane", {{"A"}, {"B"}}, {0, 0}, 1, 1, 0, {{"A"}}, {0}, 0, {}, 1},
    };
    for (const RemoveCase& c : cases) {
        Workspace ws = make(c.before, c.actives, c.active_pane);
        auto removed = ws.remove_tab(c.pane, c.index);
        // The result is dereferenced further down, so the case ends here if nothing was removed.
        ASSERT_TRUE(removed) << c.what;
        EXPECT_EQ(layout_of(ws), c.after) << c.what;
        std::vector<size_t> actives;
        for (const Pane& p : ws.panes) actives.push_back(p.active);
        EXPECT_EQ(actives, c.actives_after) << c.what;
        EXPECT_EQ(ws.active_pane, c.active_pane_after) << c.what;
        EXPECT_EQ(ws.split_positions, c.splits_after) << c.what;
        EXPECT_EQ(removed->removed_pane, c.removed_pane) << c.what;
    }
    Workspace ws = make({{"A"}});
    // An index or a pane out of range gives an empty result and leaves the layout as it was.
    EXPECT_FALSE(ws.remove_tab(0, 1));
    EXPECT_FALSE(ws.remove_tab(1, 0));
    EXPECT_EQ(layout_of(ws), (Layout{{"A"}}));
}

TEST(TabNames, UniqueNameCountsUpFromTwo) {
    TabNameMap names;
    EXPECT_EQ(unique_tab_name(names, "Sheet 2"), "Sheet 2") << "an empty map";
    names.insert("Sheet 2", 2);
    names.insert("Sheet 2 (2)", 3);
    // The plain name and the one with (2) are both taken, so counting goes on to the first free
    // number, 3.
    EXPECT_EQ(unique_tab_name(names, "Sheet 2"), "Sheet 2 (3)");
    EXPECT_EQ(unique_tab_name(names, "Sheet 9"), "Sheet 9");
    EXPECT_EQ(unique_tab_name(names, "sheet 2"), "sheet 2") << "names compare byte for byte";
    EXPECT_EQ(names.size(), 2u) << "the map is not changed";
}

TEST(TabNames, InsertReplacesAndRenameFollowsTheId) {
    TabNameMap names;
    names.insert("Sheet 3", 4);
    names.insert("Sheet 3", 7);
    // A name belongs to one id at a time, so the later insert takes it over from id 4.
    EXPECT_EQ(names.id_of("Sheet 3"), 7u);
    // The entry is found by its id and the old name is given up, which leaves that name free for
    // another tab.
    names.rename(7, "Totals");
    EXPECT_FALSE(names.contains("Sheet 3"));
    EXPECT_EQ(names.id_of("Totals"), 7u);
    // No entry has the id 99, so nothing is renamed and no new name is added.
    names.rename(99, "Nobody");
    EXPECT_FALSE(names.contains("Nobody"));
    EXPECT_EQ(names.size(), 1u);
}

TEST(WorkspaceSelection, NextAndPreviousWrapAround) {
    // The first pane starts on its last tab, so a single step forward already has to wrap from 2
    // to 0.
    Workspace ws = make({{"A", "B", "C"}, {"X"}}, {2, 0});
    EXPECT_TRUE(ws.select_next_tab());
    EXPECT_EQ(ws.panes[0].active, 0u);
    EXPECT_TRUE(ws.select_previous_tab());
    EXPECT_EQ(ws.panes[0].active, 2u);
    EXPECT_TRUE(ws.select_previous_pane());
    EXPECT_EQ(ws.active_pane, 1u);
    // The step to the previous pane has made the pane holding just X active. With nowhere to go,
    // the call reports that nothing changed.
    EXPECT_FALSE(ws.select_next_tab()) << "a pane of one tab";
    EXPECT_TRUE(ws.select_next_pane());
    EXPECT_EQ(ws.active_pane, 0u);

    Workspace one = make({{"A"}});
    EXPECT_FALSE(one.select_next_pane());
    EXPECT_FALSE(one.select_previous_tab());
}

}  // namespace
}  // namespace vantorix
