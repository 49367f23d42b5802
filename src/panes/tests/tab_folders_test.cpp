// Tab folders of the project tree, and the tab strip's scrolling and Split
// Right as the pane area's controls drive them.
#include <gtest/gtest.h>

#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

TEST(RenameFolderPath, RewritesTheFolderAndWhatLiesBelowIt) {
    struct Case {
        const char* path;
        const char* new_path;
        const char* result;
    };
    // The match is on the folder itself or on the prefix "a/". The slash matters: "ab/c" begins
    // with the letter a but lies in another folder and stays as it is.
    const Case cases[] = {
        {"a", "b", "b"}, {"a/c", "b", "b/c"}, {"ab/c", "b", "ab/c"}, {"x", "b", "x"},
        // An empty new path lifts the contents to the top level.
        {"a/c", "", "c"},
    };
    for (const Case& c : cases) EXPECT_EQ(rename_folder_path(c.path, "a", c.new_path, "a/"), c.result) << c.path;
}

// An id carries the section, s or p, ahead of the path, so folders of the same path in both
// sections get different ids. The shown name is what follows the last slash.
TEST(FolderIds, TreeItemIdsShownNamesAndPaperFolders) {
    EXPECT_EQ(folder_tree_item_id(false, "reports/2024"), "tdir:s:reports/2024");
    EXPECT_EQ(folder_tree_item_id(true, "drafts"), "tdir:p:drafts");
    EXPECT_EQ(folder_shown_name("reports/2024"), "2024");
    EXPECT_EQ(folder_shown_name("top"), "top");
    const std::vector<FolderRecord> folders = {{"Q", false}, {"P", true}};
    // "Q" is in the list but not as a Paper folder, so the lookup must test the flag as well as
    // the name. It also tells "P" from "p".
    EXPECT_FALSE(paper_folder_exists(folders, "Q"));
    EXPECT_TRUE(paper_folder_exists(folders, "P"));
    EXPECT_FALSE(paper_folder_exists(folders, "p"));
}

class TabFoldersTest : public testing::AppFixture {};

TEST_F(TabFoldersTest, AssigningTwiceKeepsTheSecondFolder) {
    const uint64_t id = tab(0, 0).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The flag is cleared first, so that finding it set afterwards is owed to the two
        // assignments.
        a.project.dirty = false;
        a.set_tab_folder(id, "reports", cx);
        a.set_tab_folder(id, "reports/2024", cx);
    });
    // Folders are stored by tab id with one path for each, so the second call replaces the first
    // and does not add an entry.
    EXPECT_EQ(state().folders.tab_folders.at(id), "reports/2024");
    EXPECT_TRUE(state().project.dirty);
    // Clearing a tab without a folder changes only the dirty flag.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.dirty = false;
        // No folder was ever stored under this id, so there is nothing to remove.
        a.set_tab_folder(id + 50, std::nullopt, cx);
    });
    EXPECT_EQ(state().folders.tab_folders.size(), 1u);
    EXPECT_TRUE(state().project.dirty);
}

TEST_F(TabFoldersTest, ARenameMovesTheFolderItsSubfoldersAndItsTabs) {
    add_paper();
    const uint64_t sheet = tab(0, 0).id, paper = tab(0, 1).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The list holds what a careless rename would catch as well: "ab" shares the first letter,
        // and the last "a" is in the Paper section.
        a.folders.folders = {{"a", false}, {"a/c", false}, {"ab", false}, {"a", true}};
        a.set_tab_folder(sheet, "a/c", cx);
        a.set_tab_folder(paper, "a", cx);
    });
    ui::ensure_platform();
    // Starting a rename takes a window, which this fixture does not supply, so the test makes a
    // small one after the platform is set up.
    ui::TestWindow win(app, ui::Size{400, 300});
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.begin_folder_rename(false, "a", win, cx); });
    ASSERT_TRUE(state().folders.rename);
    EXPECT_EQ(state().folders.rename->tree_item_id, "tdir:s:a");
    // The input starts with the folder's present name.
    EXPECT_EQ(state().folders.rename->input.read().text, "a");
    // The new name is passed in directly, so the text in the input is not what gets applied here.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.finish_folder_rename("b", cx); });
    EXPECT_FALSE(state().folders.rename);
    // The subfolder moves along with its parent, from "a/c" to "b/c", and the records keep their
    // order.
    EXPECT_EQ(state().folders.folders,
              (std::vector<FolderRecord>{{"b", false}, {"b/c", false}, {"ab", false}, {"a", true}}));
    EXPECT_EQ(state().folders.tab_folders.at(sheet), "b/c");
    EXPECT_EQ(state().folders.tab_folders.at(paper), "a") << "a Paper folder of that name is another folder";
}

// A folder rename that cannot be made says why and changes nothing; a
// blank name abandons the rename quietly and spaces around a name go.
TEST_F(TabFoldersTest, ARefusedFolderRenameSaysWhyAndKeepsEveryPath) {
    const uint64_t sheet = tab(0, 0).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.folders.folders = {{"a", false}, {"b", false}, {"c", true}};
        a.set_tab_folder(sheet, "a", cx);
    });
    // This copy is what refused and abandoned renames are compared with.
    const std::vector<FolderRecord> before = state().folders.folders;
    ui::ensure_platform();
    ui::TestWindow win(app, ui::Size{400, 300});
    // The cases run one after another on the same state, and each starts by renaming "a". The last
    // one really renames that folder to "c", so a case placed after it would find no "a" left.
    const struct {
        const char* typed;
        const char* card;  // empty: no card
        std::vector<FolderRecord> after;
        const char* tab_folder;
    } cases[] = {
        {"b", "rename_folder: a folder named \"b\" already exists here; choose another name", before, "a"},
        {"x/y", "rename_folder: a folder name cannot hold \"/\"; choose another name", before, "a"},
        {"   ", "", before, "a"},
        {"", "", before, "a"},
        // A Paper folder of that name is another section's.
        {"  c  ", "", {{"c", false}, {"b", false}, {"c", true}}, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Cards from the case before are removed, so that the count below covers just this
            // one.
            a.notices.notifications.clear();
            a.begin_folder_rename(false, "a", win, cx);
            a.finish_folder_rename(c.typed, cx);
        });
        // The rename ends whether the name was taken, refused or abandoned, so the input does not
        // stay open after a refusal.
        EXPECT_FALSE(state().folders.rename);
        if (*c.card) {
            // The count is asserted before the first card is read, because indexing an empty list
            // would be undefined behaviour.
            ASSERT_EQ(state().notices.notifications.size(), 1u);
            EXPECT_EQ(state().notices.notifications[0].message, c.card);
        } else {
            EXPECT_TRUE(state().notices.notifications.empty());
        }
        EXPECT_EQ(state().folders.folders, c.after);
        EXPECT_EQ(state().folders.tab_folders.at(sheet), c.tab_folder);
    }
}

// One call to scroll() stands for pressing an arrow: it moves the strip at once and starts a
// repetition that runs on the test clock until stop().
class TabStrip : public testing::AppFixture {
protected:
    float offset() const { return state().panes.tab_scroll_offset; }
    void scroll(int direction, float limit) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.scroll_tab_strip(direction, limit, cx); });
    }
    void stop() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.stop_tab_scroll(); });
        // The work still queued is run here, so that an ended repetition leaves nothing pending
        // for the steps that follow.
        dispatcher->run_until_parked();
    }
};

TEST_F(TabStrip, AStepStopsAtTheLimitAndANegativeLimitKeepsZero) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.panes.tab_scroll_offset = 50; });
    // One step is 120, so from 50 it would reach 170. The limit holds it at 100.
    scroll(+1, 100);
    EXPECT_FLOAT_EQ(offset(), 100);
    scroll(+1, 100);
    EXPECT_FLOAT_EQ(offset(), 100);
    // Its repetition ends at the first pass: the offset cannot move.
    dispatcher->advance_clock(std::chrono::milliseconds(1000));
    EXPECT_FLOAT_EQ(offset(), 100);
    stop();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.panes.tab_scroll_offset = 0; });
    // A negative limit is treated as zero. Clamping to it directly would give an offset of -5.
    scroll(+1, -5);
    EXPECT_FLOAT_EQ(offset(), 0);
    scroll(-1, -5);
    EXPECT_FLOAT_EQ(offset(), 0);
    stop();
}

TEST_F(TabStrip, HoldingRepeatsAfter350MsThenEvery60Ms) {
    scroll(+1, 100000);
    EXPECT_FLOAT_EQ(offset(), 120);
    // One millisecond before the first repetition is due, the strip must still stand where the
    // press put it.
    dispatcher->advance_clock(std::chrono::milliseconds(349));
    EXPECT_FLOAT_EQ(offset(), 120);
    dispatcher->advance_clock(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(offset(), 240);
    dispatcher->advance_clock(std::chrono::milliseconds(60));
    EXPECT_FLOAT_EQ(offset(), 360);
    // One second held in all: 120 at once, then at 350 ms and every 60 ms.
    dispatcher->advance_clock(std::chrono::milliseconds(590));
    // 1,000 ms have passed in all. The division is between integers, so 590 / 60 counts the 9
    // whole intervals after 410 ms. Together with the press and the repeats at 350 and 410 ms that
    // makes 12 steps, an offset of 1,440.
    EXPECT_FLOAT_EQ(offset(), 120.0f * (2 + 1 + 590 / 60));
    stop();
    const float held = offset();
    dispatcher->advance_clock(std::chrono::milliseconds(500));
    // Half a second would bring several more steps if the repetition had outlived the stop.
    EXPECT_FLOAT_EQ(offset(), held);
}

TEST_F(TabStrip, SplitRightStopsAtThreePanesOfEqualWidth) {
    // Starting from one pane, two calls reach the limit of three and the third changes nothing.
    for (int i = 0; i < 3; ++i) with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    ASSERT_EQ(state().workspace.panes.size(), 3u);
    // Three panes need two dividers, placed as fractions of the whole width.
    EXPECT_EQ(state().workspace.split_positions, (std::vector<float>{1.0f / 3, 2.0f / 3}));
    // The new pane shows the same tab as the first one, under the same id, so an id can occur in
    // more than one pane.
    EXPECT_EQ(tab(1, 0).id, tab(0, 0).id);
    EXPECT_EQ(tab(1, 0).name, "Sheet 1");
    EXPECT_EQ(state().bars.fx_bars.size(), 3u);
}

}  // namespace
}  // namespace vantorix
