// The project tree: its rows as the window's state gives them, the parsers
// of row ids, the selection following the active tab, and the rows in the
// window (icons, clicks, right presses, drags into folders, files dropped on
// Resources, the connections' buttons).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "datatable/tests/dataview_fixture.h"
#include "platform/ui/clipboard.h"
#include "src/actions/default_keys.h"
#include "src/panes/file_tree.h"
#include "src/panes/render_file_tree.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using widgets::TreeItem;

// "id label" per row, indented two spaces per level, every item whatever
// its expansion; "+" marks an item that starts expanded.
void outline(const std::vector<TreeItem>& items, size_t depth, std::vector<std::string>& out) {
    // Depth first, each parent ahead of its children, so an expected list reads from top to bottom
    // just as the fully opened tree would.
    for (const TreeItem& t : items) {
        // The indent comes before the "+", so an expanded folder at level one prints as "
        // +tdir:s:a a". An item with no label leaves a trailing space after its id.
        out.push_back(std::string(depth * 2, ' ') + (t.expanded ? "+" : "") + t.id + " " + t.label);
        outline(t.children, depth + 1, out);
    }
}
// Starts at depth 0 whatever is passed in, so a single row wrapped in braces prints without indent
// even when it lies deep in the real tree.
std::vector<std::string> outline(const std::vector<TreeItem>& items) {
    std::vector<std::string> out;
    outline(items, 0, out);
    return out;
}
// Searches depth first and returns null when no row has the id. The pointer leads into `items`
// itself, so a test that keeps it must first hold the rows in a local such as `all`; a temporary
// would be gone by the next statement.
const TreeItem* find(const std::vector<TreeItem>& items, const std::string& id) {
    for (const TreeItem& t : items) {
        if (t.id == id) return &t;
        if (const TreeItem* c = find(t.children, id)) return c;
    }
    return nullptr;
}
// Direct children only, in tree order. A missing row and a row without children both give an empty
// list, so a check for emptiness does not prove that the row exists.
std::vector<std::string> child_ids(const std::vector<TreeItem>& items, const std::string& id) {
    std::vector<std::string> out;
    if (const TreeItem* t = find(items, id))
        for (const TreeItem& c : t->children) out.push_back(c.id);
    return out;
}

// Builds a Macros tab but does not place it; the caller picks the position. The id is taken from
// the workspace because folder filing is keyed by tab id, not by position.
Tab macros_tab(VantorApp& a, ui::Context<VantorApp>& cx) {
    Tab macros;
    macros.kind = tab_kind::Macros{cx.app().new_entity<CodeEditor>(CodeEditor::create)};
    macros.name = "Macros";
    macros.category = TabCategory::Code;
    macros.id = a.workspace.take_tab_id();
    return macros;
}

// Checks the rows as plain data, straight from the state and without drawing a window. A change
// made through `with` therefore shows in the next call of `items()` with no refresh.
class FileTreeItems : public testing::AppFixture {
protected:
    // Built anew and returned by value on each call, so two calls never share rows and pointers
    // from one call do not fit another.
    std::vector<TreeItem> items() { return build_file_tree_items(state()); }
    std::vector<std::string> sheets() { return child_ids(items(), "folder-sheets"); }
};

TEST_F(FileTreeItems, AnEmptyProjectIsTheRootWithItsFiveFolders) {
    // The fixture starts with one sheet, which has to go before the project counts as empty.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.panes[0].tabs.clear();
        a.project.project_name = "Budget";
    });
    // All five folders are listed even when they hold nothing, and only the root starts expanded.
    EXPECT_EQ(outline(items()), (std::vector<std::string>{"+root Budget", "  folder-sheets Sheets", "  folder-papers Papers",
                                                           "  folder-resources Resources",
                                                           "  folder-connections Connections", "  folder-macros Macros"}));
}

TEST_F(FileTreeItems, TabsWithoutARowStillTakeTheirNumber) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The Macros tab goes in front of the sheet and takes number 0, though it gets no row of
        // its own under Sheets. The sheet, now second, must be table-1 and not table-0.
        Tab m = macros_tab(a, cx);
        a.workspace.panes[0].tabs.insert(a.workspace.panes[0].tabs.begin(), std::move(m));
    });
    EXPECT_EQ(sheets(), (std::vector<std::string>{"table-1"}));
    // The parser has to count just as the row builder does, rowless tabs included: number 1 leads
    // back to pane 0, index 1. If only one side skipped such tabs, a click would open the wrong
    // tab.
    EXPECT_EQ(parse_tab_row_id(state().workspace.panes, "table-1"), (std::pair<size_t, size_t>{0, 1}));
}

TEST_F(FileTreeItems, FoldersComeFromRecordsAndFromTabsSubfoldersFirstInByteOrder) {
    add_sheet();
    add_sheet();
    // The ids are copied out now because `tab_folders` is keyed by them; the row numbers table-1
    // and table-2 are only positions.
    const uint64_t second = tab(0, 1).id, third = tab(0, 2).id;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // The flag in a record is true for a Paper folder and false for a Sheets folder. Neither
        // "a" nor "x" has a record: "a" comes from "a/b" and from the third tab, "x" only from the
        // second tab's "x/y".
        a.folders.folders = {{"a/b", false}, {"B", false}, {"p", true}};
        a.folders.tab_folders[second] = "x/y";
        a.folders.tab_folders[third] = "a";
    });
    const std::vector<TreeItem> all = items();
    // Byte order puts "B" (0x42) before "a" (0x61) and "x" (0x78). Inside "a" the subfolder b
    // comes before the tab filed there, and Sheet 1, filed nowhere, follows all the folders. The
    // project folders start expanded while the section itself does not.
    const std::vector<std::string> expected = {
        "folder-sheets Sheets", "  +tdir:s:B B", "  +tdir:s:a a", "    +tdir:s:a/b b", "    table-2 Sheet 3",
        "  +tdir:s:x x", "    +tdir:s:x/y y", "      table-1 Sheet 2", "  table-0 Sheet 1"};
    std::vector<std::string> got = outline({*find(all, "folder-sheets")});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(child_ids(all, "folder-papers"), (std::vector<std::string>{"tdir:p:p"})) << "a Paper folder stays a Paper folder";
}

TEST_F(FileTreeItems, ClosedTabsFollowTheirSectionAndTheLicenceNoticesAreNotListed) {
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.folders.folders = {{"drafts", true}};
        // The notices go into `closed_tabs` first and so take closed number 0. They get no row,
        // but the number stays used, which is why the Paper closed next is hidden-1.
        Tab notices;
        notices.kind = tab_kind::Licenses{};
        notices.name = "Third-Party Software Notices";
        notices.category = TabCategory::Licenses;
        a.workspace.closed_tabs.push_back(std::move(notices));
    });
    add_paper();
    // Taken before the close, while the first Paper is still at index 1. Once it has gone, the
    // second Paper moves from index 2 to 1 and is listed as typst-1.
    const uint64_t closing = tab(0, 1).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.folders.tab_folders[closing] = "drafts";
        a.close_tab_keep(0, 1, cx);
    });
    const std::vector<TreeItem> all = items();
    // The closed Paper is filed in "drafts", yet its row stands directly under the section, after
    // the open tabs, and not inside the folder.
    EXPECT_EQ(child_ids(all, "folder-papers"), (std::vector<std::string>{"tdir:p:drafts", "typst-1", "hidden-1"}));
    EXPECT_EQ(child_ids(all, "folder-sheets"), (std::vector<std::string>{"table-0"}));
}

TEST_F(FileTreeItems, SheetColumnsResourcesMacroFunctionsAndConnections) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A Data View with four column names and three types; a data set
        // without a source path shows no columns.
        auto view = datatable::testing::dataset_over(datatable::testing::make_source(true), true);
        // One type fewer than there are names: the fourth column has no type and gets no row, so
        // the ids stop at dataview-0-col-2.
        view->column_types = {"DOUBLE", "VARCHAR", "VARCHAR"};
        view->source_path = "/data/big.parquet";
        auto plain = std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows("p", {"a"}, {{"1"}}));
        // This set has a type for its column, so the lack of column rows under table-1 comes from
        // the missing source path and not from missing types.
        plain->column_types = {"BIGINT"};
        a.workspace.panes[0].tabs[0].sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = view; });
        a.workspace.panes[0].tabs[1].sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = plain; });
        a.project.kept.resources.push_back({"logo.png", "", 0, "image/png", {}});
        javascript::macros::MacroFunction f;
        f.name = "f";
        javascript::macros::MacroFunction g;
        g.name = "g";
        g.params = {"x", "y"};
        a.macros.discovered = {f, g};
        WarehouseSchemaCache cache;
        // Row ids below a connection are made of positions: connection, database, table, column.
        // The column "total" is warehouse-col-1-0-0-1, in the connection at position 1, whose own
        // id 9 appears nowhere in the row ids.
        cache.databases = {{"shop", {{"public", "orders", {{"id", "BIGINT"}, {"total", "NUMERIC(10,2)"}}}, {"", "raw", {}}}}};
        // Three states of a connection: no schema cache, a cache with tables, and a cache without
        // databases. The first and the last both show the "not loaded" row, so an empty cache
        // looks the same as none.
        a.sql.connections = {named_connection(7, "Empty"), named_connection(9, "Shop", cache),
                             named_connection(11, "NoDatabases", WarehouseSchemaCache{})};
    });
    const std::vector<TreeItem> all = items();
    // The row is looked up and copied into a one-item list, so the expected lines begin without
    // indent although the row lies under Sheets.
    EXPECT_EQ(outline({*find(all, "dataview-0")}),
              (std::vector<std::string>{"dataview-0 Sheet 1", "  dataview-0-col-0 n: DOUBLE", "  dataview-0-col-1 t: VARCHAR",
                                        "  dataview-0-col-2 s: VARCHAR"}));
    EXPECT_TRUE(find(all, "table-1")->children.empty());
    EXPECT_EQ(outline({*find(all, "folder-resources")}),
              (std::vector<std::string>{"folder-resources Resources", "  resource-0 logo.png"}));
    EXPECT_EQ(outline({*find(all, "folder-macros")}),
              (std::vector<std::string>{"folder-macros Macros", "  macro-fn-0 f()", "  macro-fn-1 g(x, y)"}));
    EXPECT_EQ(outline({*find(all, "folder-connections")}),
              (std::vector<std::string>{"folder-connections Connections", "  warehouse-conn-0 Empty",
                                        std::string("    warehouse-conn-0-empty ") + kSchemaNotLoaded,
                                        "  warehouse-conn-1 Shop", "    warehouse-schema-1-0 shop",
                                        "      warehouse-table-1-0-0 public.orders", "        warehouse-col-1-0-0-0 id: BIGINT",
                                        "        warehouse-col-1-0-0-1 total: NUMERIC(10,2)", "      warehouse-table-1-0-1 raw",
                                        "  warehouse-conn-2 NoDatabases",
                                        std::string("    warehouse-conn-2-empty ") + kSchemaNotLoaded}));
}

TEST_F(FileTreeItems, TheServerListingFoldersFilesAndTheItemBeingNamed) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab_client.collab_session = CollabSession{};
        a.file_tree.server_listing = ServerListing{"team.example", {}, {"a", "docs"}};
    });
    // The server's listing is a second top-level item beside the project root, not a child of it.
    // The ASSERT stops the test before `items()[1]` could read past the end.
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[1].label, "team.example (no files)") << "folders alone are no files";
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // No folder "a/b" is listed; it comes from the path of the file in it. A file's row
        // carries the file's id and shows only the last part of its path: f1 becomes "c.vantor".
        a.file_tree.server_listing->files = {{"f1", "a/b/c.vantor"}, {"f2", "top.vantor"}};
        // A new file being named in folder "a". Its row comes first there, ahead of the subfolder
        // b.
        a.file_tree.pending_item = PendingServerItem{"a", false, std::nullopt};
    });
    EXPECT_EQ(outline({items()[1]}),
              (std::vector<std::string>{"collab-server-root team.example", "  collab-folder:/a a", "    collab-new-file ",
                                        "    collab-folder:/a/b b", "      collab-file:f1 c.vantor", "  collab-folder:/docs docs",
                                        "  collab-file:f2 top.vantor"}));
}

TEST(FileTreeIds, TabRowIdsParseToPaneAndIndex) {
    // Row numbers run on from pane to pane. With two tabs and then three, numbers 0 and 1 belong
    // to pane 0 and numbers 2 to 4 to pane 1; 5 is the first one out of range.
    std::vector<Pane> panes(2);
    panes[0].tabs.resize(2);
    panes[1].tabs.resize(3);
    struct Case {
        const char* id;
        std::optional<std::pair<size_t, size_t>> at;
    };
    // All tabs here are default ones, yet table-, typst-, dataview-, editor- and error-log- ids
    // all parse: the prefix has to be a known one but is not compared with the tab's kind. One
    // leading plus is accepted; a minus sign, trailing characters, a missing number or one too
    // large for 64 bits are refused.
    const Case cases[] = {
        {"table-0", std::pair<size_t, size_t>{0, 0}},      {"typst-2", std::pair<size_t, size_t>{1, 0}},
        {"table-+3", std::pair<size_t, size_t>{1, 1}},     {"error-log-4", std::pair<size_t, size_t>{1, 2}},
        {"dataview-1", std::pair<size_t, size_t>{0, 1}},   {"editor-4", std::pair<size_t, size_t>{1, 2}},
        {"table-5", std::nullopt},                         {"table-", std::nullopt},
        {"table-+", std::nullopt},                         {"table-3x", std::nullopt},
        {"table--3", std::nullopt},                        {"hidden-3", std::nullopt},
        {"table-3-col-0", std::nullopt},                   {"table-99999999999999999999", std::nullopt},
        {"table", std::nullopt},                           {"Table-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_tab_row_id(panes, c.id), c.at) << c.id;
}

TEST(FileTreeIds, FolderRowIdsAndConnectionRows) {
    // Everything after the second colon is the path, slashes included. Nothing after it gives an
    // empty path, which still parses and names the section's top.
    EXPECT_EQ(parse_folder_row_id("tdir:s:a/b"), (std::pair<FolderKind, std::string>{FolderKind::Sheets, "a/b"}));
    EXPECT_EQ(parse_folder_row_id("tdir:p:"), (std::pair<FolderKind, std::string>{FolderKind::Papers, ""}));
    // The kind has to be exactly one known letter with a colon after it, so "tdir:sa:b" is refused
    // although it begins like a Sheets folder.
    for (const char* bad : {"tdir:", "tdir:x:a", "tdir:sa:b", "folder-sheets", "tdir"}) EXPECT_FALSE(parse_folder_row_id(bad)) << bad;
    EXPECT_EQ(parse_connection_row_id("warehouse-conn-+2"), std::optional<size_t>(2));
    // The "not loaded" row shares the connection's prefix, so the whole rest of the id has to be a
    // number. Otherwise that row would be taken for its connection and get the buttons too.
    for (const char* bad : {"warehouse-conn-0-empty", "warehouse-conn-", "warehouse-schema-0-1", "x-warehouse-conn-1"})
        EXPECT_FALSE(parse_connection_row_id(bad)) << bad;
}

TEST(FileTreeIds, IconsByRowId) {
    struct Case {
        const char* id;
        bool expanded;
        const char* icon;
    };
    // Folder names are free text, so "tdir:s:x-conn-y" and "collab-folder:/a-table-b" hold pieces
    // of other ids and must still get folder icons. `expanded` picks the open or closed folder,
    // while the root keeps its own icon even when open. Column rows have an empty icon path.
    const Case cases[] = {
        {"root", true, "icons/folder-tree.svg"},
        {"folder-sheets", false, "icons/folder.svg"},
        {"folder-papers", true, "icons/folder-open.svg"},
        {"tdir:s:x-conn-y", false, "icons/folder.svg"},
        {"collab-folder:/a-table-b", true, "icons/folder-open.svg"},
        {"collab-server-root", false, "icons/database.svg"},
        {"collab-file:9", false, "icons/sheet.svg"},
        {"typst-3", false, "icons/book-text.svg"},
        {"warehouse-conn-0", false, "icons/database.svg"},
        {"warehouse-conn-0-empty", false, "icons/database.svg"},
        {"warehouse-schema-0-1", false, "icons/folder-tree.svg"},
        {"warehouse-table-0-1-2", false, "icons/grid-2x2.svg"},
        {"warehouse-col-0-1-2-3", false, ""},
        {"table-3-col-0", false, ""},
        {"resource-0", false, "icons/image.svg"},
        {"dataview-2", false, "icons/database.svg"},
        {"macro-fn-1", false, "icons/code.svg"},
        {"table-0", false, "icons/sheet.svg"},
        {"hidden-0", false, "icons/sheet.svg"},
        {"collab-new-file", false, "icons/sheet.svg"},
        {"collab-new-folder", false, "icons/folder.svg"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_tree_row_icon(c.id, c.expanded), c.icon) << c.id;
}

// Checks the rows as drawn in a window. Rows are reached through their element ids, which exist
// only for visible rows, so a test opens the folders above a row before it calls `row`.
class FileTreeRows : public testing::WindowFixture {
protected:
    // The file tree panel is switched on and drawn here, so each test starts with rows that have
    // bounds to press.
    void SetUp() override {
        WindowFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.side_panels.show_file_tree = true;
            cx.notify();
        });
        draw();
    }
    // Changes the tree's state through its entity, then draws, so the bounds used next match the
    // new rows. The result is the live state and not a copy; make changes inside `f`, where there
    // is a context for notifying.
    widgets::TreeState& tree_update(const std::function<void(widgets::TreeState&, ui::Context<widgets::TreeState>&)>& f) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.file_tree.state->update(cx.app(), f); });
        draw();
        return const_cast<widgets::TreeState&>(state().file_tree.state->read());
    }
    // Opens one row only. To reach a nested row, open its parents too, unless they start expanded
    // as the project folders do.
    void expand(const std::string& id) {
        tree_update([&](widgets::TreeState& t, ui::Context<widgets::TreeState>& cx) { t.set_expanded(id, true, cx); });
    }
    const widgets::TreeState& tree() { return state().file_tree.state->read(); }
    // The element id of the visible row `id`.
    std::string row(const std::string& id) {
        // The element id is the position among the visible rows, so opening or closing anything
        // above shifts it. Ask for it again after each change instead of keeping it.
        const auto& rows = tree().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return "tree-row-" + std::to_string(i);
        // A failure that does not stop the test, because the fatal macros can only be used in
        // functions returning void. The id returned next has no number and so matches none of the
        // ids built above.
        ADD_FAILURE() << "no visible row " << id;
        return "tree-row-none";
    }
    // Each new sheet becomes the active tab, so after the call the last one is active. The window
    // is drawn once, after all of them.
    void add_sheets(int n) {
        for (int i = 0; i < n; ++i)
            with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
    }
    // `at` throws on a bad index instead of reading past the end. The reference holds only until
    // the pane's tabs change, so tests copy the id out of it.
    const Tab& tab_at(size_t pane, size_t i) { return state().workspace.panes.at(pane).tabs.at(i); }
};

TEST_F(FileTreeRows, TheToggleShowsThePanelAndAClickOnARowActivatesItsTab) {
    // Undoes what SetUp did, so that the click on the toggle is what brings the panel back.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.side_panels.show_file_tree = false;
        cx.notify();
    });
    draw();
    EXPECT_FALSE(win().bounds("file-tree-panel"));
    click("file-tree-toggle");
    ASSERT_TRUE(win().bounds("file-tree-panel"));
    EXPECT_EQ(bounds("file-tree-panel").size.width, 220);
    // With the sheet the fixture starts with, this makes table-0 to table-2, the last one active.
    add_sheets(2);
    expand("folder-sheets");
    EXPECT_EQ(tree().selected_id(), "table-2") << "the new sheet is active";
    click(row("table-0"));
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    EXPECT_EQ(tree().selected_id(), "table-0");
    EXPECT_EQ(win().text(row("table-1")), "Sheet 2");
}

TEST_F(FileTreeRows, TheSelectionFollowsTheActiveTabByIdWhateverIsCollapsed) {
    add_sheets(2);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.folders.folders = {{"q", false}};
        // The folders were written straight into the state, so the drawn tree has to be told to
        // rebuild its rows.
        a.refresh_file_tree(cx);
    });
    expand("folder-sheets");
    EXPECT_EQ(tree().selected_id(), "table-2") << "folders do not clear the selection";
    tree_update([](widgets::TreeState& t, ui::Context<widgets::TreeState>& cx) { t.set_expanded("folder-sheets", false, cx); });
    // Moves from tab 2 to tab 1 while both rows are hidden, so the selection has to change without
    // a visible row to point at.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.select_previous_tab(cx); });
    EXPECT_EQ(tree().selected_id(), "table-1");
    // The tree remembers the selected id and looks for its position among the visible rows. While
    // the row is hidden there is an id but no index; opening the folder brings the index back.
    EXPECT_FALSE(tree().selected_index()) << "hidden under the collapsed folder, no other row is taken";
    expand("folder-sheets");
    EXPECT_EQ(tree().rows().at(*tree().selected_index()).id, "table-1");
}

TEST_F(FileTreeRows, ClosedTabRowsReopenIntoTheActivePane) {
    add_sheets(2);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The later tab is closed first, so index 1 still means Sheet 2 in the next call. This
        // also sets the order of the closed tabs: Sheet 3 is hidden-0 and Sheet 2 is hidden-1.
        a.close_tab_keep(0, 2, cx);
        a.close_tab_keep(0, 1, cx);
        // Closing may have marked the project as changed. With the flag cleared, the checks below
        // show that the unknown row changes nothing and that reopening a tab does.
        a.project.dirty = false;
    });
    draw();
    expand("folder-sheets");
    // "hidden-2" names no closed tab: nothing reopens, the focus is asked for.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { on_file_tree_row_click(a, "hidden-2", nullptr, cx); });
    EXPECT_EQ(state().workspace.closed_tabs.size(), 2u);
    EXPECT_FALSE(state().project.dirty);
    EXPECT_EQ(win().text(row("hidden-0")), "Sheet 3");
    // Reopening takes the tab out of the closed list and puts it at the end of the active pane,
    // behind Sheet 1. It becomes active at index 1 and its row is now table-1.
    click(row("hidden-0"));
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 2u);
    EXPECT_EQ(tab_at(0, 1).name, "Sheet 3");
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_TRUE(state().project.dirty);
    EXPECT_EQ(state().workspace.closed_tabs.size(), 1u);
    EXPECT_EQ(tree().selected_id(), "table-1");
    EXPECT_EQ(win().text(row("hidden-0")), "Sheet 2") << "the later closed tab moved up";
}

// A file whose tab is closed with its "Close tab" button while it loads is
// still the project's: its row reopens it with the rows loaded meanwhile.
// A load that fails leaves no row behind and says why.
TEST_F(FileTreeRows, AFileClosedWhileLoadingReopensWithItsRows) {
    testing::TestFolder folder{"vx-tree-load-"};
    struct Case {
        const char* file;
        const char* content;
        bool loads;
    };
    // The second text breaks off after a key, so it opens like the first but cannot be parsed.
    const Case cases[] = {{"people.json", R"([{"name":"ada"}])", true}, {"broken.json", "[{\"name\":", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = folder.path / c.file;
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the file is opened.
        std::ofstream(path) << c.content;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(path, cx); });
        // Drawn with the loading tab before the background load has run.
        win().draw();
        // Computed afresh in each round, because the reopened "people" tab from the first round is
        // still in the pane when the second begins: `last` is first 1, then 2.
        const size_t last = state().workspace.panes[0].tabs.size() - 1;
        ASSERT_TRUE(tab_at(0, last).loading);
        const std::string suffix = "0-" + std::to_string(last);
        // Sent straight to the window while the tab is still loading. The fixture's `draw()`
        // follows only afterwards, and the checks below rely on the load having ended by then.
        win().simulate_click(centre("ptab-close-" + suffix));
        draw();
        expand("folder-sheets");
        if (!c.loads) {
            EXPECT_TRUE(state().workspace.closed_tabs.empty());
            // `rfind` with position 0 can match only at the start of the text, so this says that
            // no row id begins with "hidden-".
            for (const widgets::TreeRow& r : tree().rows()) EXPECT_NE(r.id.rfind("hidden-", 0), 0u) << r.id;
            ASSERT_FALSE(state().notices.notifications.empty());
            EXPECT_EQ(state().notices.notifications.back().message.rfind("Failed to load file: ", 0), 0u);
            EXPECT_EQ(state().workspace.active_tab()->name, "Errors");
            continue;
        }
        // The pane is back to the size it had before the file was opened: the closed tab is out of
        // the pane but kept in `closed_tabs`.
        ASSERT_EQ(state().workspace.panes[0].tabs.size(), last);
        ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
        click(row("hidden-0"));
        ASSERT_EQ(state().workspace.panes[0].tabs.size(), last + 1);
        EXPECT_FALSE(tab_at(0, last).loading);
        EXPECT_FALSE(win().bounds("pane-loading-0"));
        EXPECT_EQ(win().text("ptab-title-" + suffix), std::optional<std::string>("people"));
        const auto& rows = tab_at(0, last).sheet()->read().data.dataset->rows;
        // The one record is expected at index 1, not 0. `at` throws if the load left fewer than
        // two rows.
        EXPECT_EQ(rows.at(1), (std::vector<std::string>{"ada"}));
    }
}

TEST_F(FileTreeRows, TabRowsDragIntoFoldersOfTheirOwnSection) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        a.folders.folders = {{"reports", false}};
        a.refresh_file_tree(cx);
    });
    expand("folder-sheets");
    expand("folder-papers");
    // Copied before any drag. The folder map is keyed by these ids, while the row ids typst-1 and
    // table-0 follow from the order of the tabs.
    const uint64_t sheet = tab_at(0, 0).id, paper = tab_at(0, 1).id;
    drag(row("typst-1"), row("tdir:s:reports"));
    EXPECT_FALSE(state().folders.tab_folders.count(paper)) << "a Paper stays out of a Sheets folder";
    drag(row("table-0"), row("tdir:s:reports"));
    EXPECT_EQ(state().folders.tab_folders.at(sheet), "reports");
    EXPECT_EQ(child_ids(build_file_tree_items(state()), "tdir:s:reports"), (std::vector<std::string>{"table-0"}));
    drag(row("table-0"), row("folder-sheets"));
    // Going back to the top removes the tab's entry instead of storing an empty folder name, so
    // "not filed" has one form only.
    EXPECT_FALSE(state().folders.tab_folders.count(sheet)) << "dropped on the section, back to its top";
    // The same rule from the other side, called directly: a sheet dropped on the Papers section
    // gets no entry.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { drop_on_tree_folder(a, "table-0", FolderKind::Papers, "", cx); });
    EXPECT_FALSE(state().folders.tab_folders.count(sheet));
    // A Paper filed in a folder and dropped on the Sheets section stays there.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.set_tab_folder(paper, "drafts", cx);
        // Filing the Paper is a change of its own. The flag is cleared after it, so that only the
        // refused drop could set it again.
        a.project.dirty = false;
    });
    // The Paper's row now lies inside "drafts". It can be dragged without opening that folder
    // because project folders start expanded.
    drag(row("typst-1"), row("folder-sheets"));
    EXPECT_EQ(state().folders.tab_folders.at(paper), "drafts");
    EXPECT_FALSE(state().project.dirty);
}

TEST_F(FileTreeRows, FilesDroppedOnResourcesBecomeResourcesAndOpenNothing) {
    std::vector<std::string> added;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Takes the place of the step that adds a resource and only notes the paths, so the
        // dropped files need not exist.
        a.file_tree.add_resource = [&added](VantorApp&, const std::string& path, ui::Context<VantorApp>&) { added.push_back(path); };
        // Gives the folder a row to drop on: the files land on an existing resource's row and not
        // on the folder's own, and must be taken just the same.
        a.project.kept.resources.push_back({"logo.png", "", 0, "image/png", {}});
        a.refresh_file_tree(cx);
    });
    expand("folder-resources");
    const size_t tabs = state().workspace.panes[0].tabs.size();
    win().dispatch_file_drop(ui::FileDropEvent{centre(row("resource-0")), {"/tmp/a.png", "/tmp/b.csv"}});
    draw();
    EXPECT_EQ(added, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.csv"}));
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs) << "the window's own drop did not open the CSV";
}

TEST_F(FileTreeRows, RightPressesAnchorTheRowsMenus) {
    add_sheets(1);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.folders.folders = {{"a", false}};
        a.refresh_file_tree(cx);
    });
    expand("folder-sheets");
    // The press alone opens the menu; no release is needed.
    press(centre(row("table-1")), ui::MouseButton::Right);
    ASSERT_TRUE(state().panes.tab_context_menu);
    EXPECT_EQ(state().panes.tab_context_menu->tab, 1u);
    // The menu keeps the tab's id beside its index, since the index alone would mean another tab
    // once the order changes.
    EXPECT_EQ(state().panes.tab_context_menu->tab_id, tab_at(0, 1).id);
    press(centre(row("tdir:s:a")), ui::MouseButton::Right);
    ASSERT_TRUE(state().file_tree.folder_menu);
    EXPECT_EQ(state().file_tree.folder_menu->path, std::optional<std::string>("a"));
    // Opening one menu closes the other, so two are never open together.
    EXPECT_FALSE(state().panes.tab_context_menu);

    struct Case {
        const char* id;
        const char* menu;  // "tab", "resource k", "folder path", "collab kind value", or "" for none
    };
    // For a server folder all leading slashes are dropped, while a file's id is kept whole, its
    // slash included. Numbers follow the rules of the tab rows: a leading plus is accepted, a
    // minus sign, trailing characters or overflow are not. The resource number is not compared
    // with the list: "resource-+3" opens a menu though this test adds no resource.
    const Case cases[] = {
        {"collab-server-root", "collab 0 "},
        {"collab-folder:///docs", "collab 1 docs"},
        {"collab-file:/id/7", "collab 2 /id/7"},
        {"resource-+3", "resource 3"},
        {"resource-", ""},
        {"resource--1", ""},
        {"resource-3a", ""},
        {"folder-sheets", "folder (top)"},
        {"folder-papers", "folder (top)"},
        {"tdir:p:x/y", "folder x/y"},
        {"table-+1", "tab 1"},
        {"table-99999999999999999999", ""},
        {"table-", ""},
        {"table-0-col-0", ""},
        {"folder-resources", ""},
        {"folder-macros", ""},
        {"folder-connections", ""},
        {"root", ""},
    };
    for (const Case& c : cases) {
        std::string got;
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            // All menus are cleared in each round. One left over from the round before would be
            // found by the chain below and reported for the wrong row.
            a.panes.tab_context_menu.reset();
            a.file_tree.folder_menu.reset();
            a.file_tree.resource_menu.reset();
            a.file_tree.collab_menu.reset();
            // Leaves only the lambda, with `got` still empty, which is what the rows without a
            // menu expect.
            if (!open_tree_context_menu(a, c.id, {10, 20})) return;
            if (a.file_tree.collab_menu)
                got = "collab " + std::to_string(int(a.file_tree.collab_menu->target)) + " " + a.file_tree.collab_menu->value;
            else if (a.file_tree.resource_menu) got = "resource " + std::to_string(a.file_tree.resource_menu->index);
            else if (a.file_tree.folder_menu) got = "folder " + a.file_tree.folder_menu->path.value_or("(top)");
            else if (a.panes.tab_context_menu) got = "tab " + std::to_string(a.panes.tab_context_menu->tab);
        });
        EXPECT_EQ(got, c.menu) << c.id;
    }
}

TEST_F(FileTreeRows, FolderRenamesRewriteOnlyTheirOwnSection) {
    add_sheets(1);
    const uint64_t sheet = tab_at(0, 1).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The neighbours most easily caught by mistake: "ab" begins with the same letter but is
        // another folder, and the last record is a Papers folder with the same name.
        a.folders.folders = {{"a", false}, {"a/x", false}, {"ab", false}, {"a", true}};
        a.set_tab_folder(sheet, "a/x", cx);
    });
    expand("folder-sheets");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.begin_folder_rename(false, "a", win(), cx); });
    draw();
    // The row shows the rename input in place of its label, its icon stays.
    ASSERT_TRUE(state().folders.rename);
    // The row's text is the small triangle of an open row followed by the text in the input.
    EXPECT_EQ(win().text(row("tdir:s:a")), "\u25BEa");
    EXPECT_TRUE(win().simulate_keystrokes("backspace b enter"));
    draw();
    // The path is matched by whole parts, not by characters: "a" and "a/x" become "b" and "b/x",
    // while "ab" and the Papers folder "a" stay. The tab filed in "a/x" has to move along, or it
    // would keep the old folder alive in the tree.
    EXPECT_EQ(state().folders.folders, (std::vector<FolderRecord>{{"b", false}, {"b/x", false}, {"ab", false}, {"a", true}}));
    EXPECT_EQ(state().folders.tab_folders.at(sheet), "b/x");
    EXPECT_EQ(child_ids(build_file_tree_items(state()), "folder-sheets"),
              (std::vector<std::string>{"tdir:s:ab", "tdir:s:b", "table-0"}));

    // Refused names change nothing and still close the input.
    struct Case {
        const char* path;
        const char* name;
        std::vector<FolderRecord> after;
    };
    const std::vector<FolderRecord> before = {{"b", false}, {"b/x", false}, {"ab", false}, {"/x", false}};
    // A name with a slash, the name of a sibling and no name at all are refused. Otherwise only
    // the last part changes: "b/x" renamed to z becomes "b/z". The odd record "/x" has nothing
    // before its slash and becomes plain "y", without the slash.
    const Case cases[] = {
        {"b", "c/d", before},
        {"b", "ab", before},
        {"b/x", "", before},
        {"/x", "y", {{"b", false}, {"b/x", false}, {"ab", false}, {"y", false}}},
        {"b/x", "z", {{"b", false}, {"b/z", false}, {"ab", false}, {"/x", false}}},
    };
    for (const Case& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The records are put back in each round, so every expected list can be read against
            // `before` alone.
            a.folders.folders = before;
            a.begin_folder_rename(false, c.path, win(), cx);
            // Ends the rename with the given name directly, without typing, so the rules for names
            // are tested apart from the input.
            a.finish_folder_rename(c.name, cx);
        });
        EXPECT_FALSE(state().folders.rename);
        EXPECT_EQ(state().folders.folders, c.after) << c.path << " -> " << c.name;
    }
}

// A folder the tree shows only because a tab is filed in it, or because a
// folder below it exists, is as much a sibling as a recorded one: taking its
// name would merge the two folders, and renaming back would carry both
// folders' tabs away.
TEST_F(FileTreeRows, AFolderRenameRefusesTheNameOfAFolderThatOnlyTabsMake) {
    add_sheets(2);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    // The tabs are Sheet 1, two more sheets and the Paper, at indexes 0 to 3. Sheet 1 is filed
    // nowhere and stays at the top as table-0.
    const uint64_t in_b = tab_at(0, 1).id, in_cd = tab_at(0, 2).id, paper = tab_at(0, 3).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Only "a" has a record. The tree shows "b" because a tab is in it, and "c" because "c/d"
        // lies below it.
        a.folders.folders = {{"a", false}};
        a.set_tab_folder(in_b, "b", cx);
        a.set_tab_folder(in_cd, "c/d", cx);
        a.set_tab_folder(paper, "p", cx);
    });
    expand("folder-sheets");
    ASSERT_EQ(child_ids(build_file_tree_items(state()), "folder-sheets"),
              (std::vector<std::string>{"tdir:s:a", "tdir:s:b", "tdir:s:c", "table-0"}));
    const struct {
        const char* keys;
        const char* card;  // empty: renamed, no card
        std::vector<FolderRecord> after;
    } cases[] = {
        {"backspace b enter", "rename_folder: a folder named \"b\" already exists here; choose another name", {{"a", false}}},
        {"backspace c enter", "rename_folder: a folder named \"c\" already exists here; choose another name", {{"a", false}}},
        // The Papers section's folder p is another section's name.
        {"backspace p enter", "", {{"p", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each round starts again from the single folder "a", which the last case really renames.
        // The old notices are cleared so that the one counted below comes from this attempt.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.notices.notifications.clear();
            a.folders.folders = {{"a", false}};
            a.refresh_file_tree(cx);
        });
        draw();
        // Goes the user's whole way, from the right press through the menu to the keys, so the
        // refusal is tested where its notice is shown.
        press(centre(row("tdir:s:a")), ui::MouseButton::Right);
        release(centre(row("tdir:s:a")), ui::MouseButton::Right);
        click("tree-rename-folder");
        ASSERT_TRUE(state().folders.rename);
        EXPECT_TRUE(win().simulate_keystrokes(c.keys));
        draw();
        EXPECT_FALSE(state().folders.rename);
        // Looks at the first character only: an empty text means that no notice is expected.
        if (*c.card) {
            ASSERT_EQ(state().notices.notifications.size(), 1u);
            EXPECT_EQ(state().notices.notifications[0].message, c.card);
        } else {
            EXPECT_TRUE(state().notices.notifications.empty());
        }
        EXPECT_EQ(state().folders.folders, c.after);
        // No tab is filed in "a", so neither a refused nor a successful rename may move any of
        // them. Had "a" taken the name "b", a later rename of "b" would carry this tab along.
        EXPECT_EQ(state().folders.tab_folders.at(in_b), "b");
        EXPECT_EQ(state().folders.tab_folders.at(in_cd), "c/d");
        EXPECT_EQ(state().folders.tab_folders.at(paper), "p");
    }
}

TEST_F(FileTreeRows, CopyTypstReferencePutsThePathOnTheClipboard) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // The ending decides the form: an image is wrapped in #image(...), other files give only
        // the quoted path. "Logo.PNG" shows that upper case in the ending does not matter.
        a.project.kept.resources = {{"Logo.PNG", "img", 0, "", {}},
                                    {"data.csv", "", 0, "", {}},
                                    {"README", "", 0, "", {}},
                                    {"say \"hi\".png", "", 0, "", {}},
                                    {"C:\\temp.csv", "", 0, "", {}}};
    });
    // A double quote or a backslash in a name is escaped inside the Typst
    // string, so the pasted reference names the whole file.
    const std::pair<size_t, const char*> cases[] = {{0, "#image(\"/Resources/img/Logo.PNG\")"},
                                                    {1, "\"/Resources/data.csv\""},
                                                    {3, "#image(\"/Resources/say \\\"hi\\\".png\")"},
                                                    {4, "\"/Resources/C:\\\\temp.csv\""},
                                                    {2, "\"/Resources/README\""}};
    // README comes last in the list, out of index order, and so is what the clipboard still holds
    // when the stale index is tried below.
    for (const auto& [index, text] : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Set by hand as if the menu had been opened on this resource, so the check below can
            // see that copying closes it.
            a.file_tree.resource_menu = ResourceMenu{index, 0, 0};
            copy_typst_reference(a, index, cx);
        });
        // An empty clipboard is compared as an item without text, so the check fails with a
        // readable message and no empty optional is read.
        EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, text);
        EXPECT_FALSE(state().file_tree.resource_menu);
    }
    // There are five resources, so 9 lies past the end, as it might when the list has shrunk since
    // the menu was opened.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { copy_typst_reference(a, 9, cx); });
    EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, "\"/Resources/README\"") << "a stale index copies nothing";
}

// A right press on a resource opens its menu in the window; its items copy
// the Paper reference, rename the resource in its row and delete it. A right
// press on a project folder offers its rename in place.
TEST_F(FileTreeRows, TheResourceAndFolderMenusShowAndAct) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.kept.resources = {{"logo.png", "img", 0, "image/png", {}}, {"data.csv", "", 0, "text/csv", {}}};
        a.folders.folders = {{"reports", false}};
        a.refresh_file_tree(cx);
    });
    expand("folder-resources");
    expand("folder-sheets");
    // Looks the row up separately for the press and for the release, since the element id is only
    // a position and may differ between the two.
    auto open_menu = [&](const std::string& row_id) {
        press(centre(row(row_id)), ui::MouseButton::Right);
        release(centre(row(row_id)), ui::MouseButton::Right);
    };
    // Joins the names in list order, so one comparison covers names, order and count.
    auto resources = [&] {
        std::string out;
        for (const auto& r : state().project.kept.resources) out += r.name + ";";
        return out;
    };

    open_menu("resource-0");
    ASSERT_TRUE(win().bounds("resource-menu"));
    click("resource-copy-ref");
    EXPECT_FALSE(win().bounds("resource-menu"));
    EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, "#image(\"/Resources/img/logo.png\")");

    open_menu("resource-1");
    click("resource-rename");
    EXPECT_FALSE(win().bounds("resource-menu"));
    ASSERT_TRUE(state().file_tree.resource_rename);
    // One backspace clears the whole of "data.csv", so the name has to be selected when the input
    // opens. If it were not, the result would be "data.cstable.csv".
    EXPECT_TRUE(win().simulate_keystrokes("backspace t a b l e . c s v enter"));
    draw();
    EXPECT_FALSE(state().file_tree.resource_rename);
    EXPECT_EQ(resources(), "logo.png;table.csv;");
    // Escape leaves the name.
    open_menu("resource-1");
    click("resource-rename");
    // The typed x has already replaced the selected name in the input, so this shows that Escape
    // throws the text away and does not store it.
    EXPECT_TRUE(win().simulate_keystrokes("x escape"));
    draw();
    EXPECT_FALSE(state().file_tree.resource_rename);
    EXPECT_EQ(resources(), "logo.png;table.csv;");

    open_menu("resource-0");
    // Deletes at once, without a prompt. The other resource moves up and is resource-0 from here
    // on.
    click("resource-delete");
    EXPECT_FALSE(win().bounds("resource-menu"));
    EXPECT_EQ(resources(), "table.csv;");

    // A press beside the menu closes it and does nothing else.
    open_menu("resource-0");
    ASSERT_TRUE(win().bounds("resource-menu"));
    // A point away from the menu, chosen so that the press meets none of its items.
    press({1200, 700});
    EXPECT_FALSE(win().bounds("resource-menu"));
    EXPECT_EQ(resources(), "table.csv;");

    open_menu("tdir:s:reports");
    ASSERT_TRUE(win().bounds("tree-folder-menu"));
    click("tree-rename-folder");
    EXPECT_FALSE(win().bounds("tree-folder-menu"));
    ASSERT_TRUE(state().folders.rename);
    // As with resources, the old name is selected at the start: a single backspace removes all of
    // "reports".
    EXPECT_TRUE(win().simulate_keystrokes("backspace q 3 enter"));
    draw();
    EXPECT_EQ(state().folders.folders, (std::vector<FolderRecord>{{"q3", false}}));
}

// A peer (or the assistant) removes a resource while its neighbour's menu or
// rename is open: the menu's Delete and the typed name still go to the
// resource the user picked, never to the one that slid into its place, and
// nothing is done once the picked resource itself is gone.
TEST_F(FileTreeRows, TheResourceMenuActsOnTheResourceItWasOpenedOn) {
    // Fills the list, rebuilds the tree and opens its folder, so each case starts with three
    // visible resource rows.
    const auto set_resources = [&](std::vector<std::string> names) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.project.kept.resources.clear();
            for (const std::string& n : names) a.project.kept.resources.push_back({n, "", 0, "text/csv", {}});
            a.refresh_file_tree(cx);
        });
        expand("folder-resources");
    };
    // What the collaboration client does with a peer's removal.
    const auto removed_elsewhere = [&](const std::string& name) {
        // Removes by name and then lets the app pass the change on, while the menu or the input is
        // still open.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            std::erase_if(a.project.kept.resources, [&](const auto& r) { return r.name == name; });
            a.propagate_resource_change(cx);
        });
        draw();
    };
    const auto open_menu = [&](const std::string& row_id) {
        press(centre(row(row_id)), ui::MouseButton::Right);
        release(centre(row(row_id)), ui::MouseButton::Right);
        // A failed ASSERT in a lambda leaves only the lambda; the test itself goes on.
        ASSERT_TRUE(win().bounds("resource-menu"));
    };
    const auto resources = [&] {
        std::string out;
        for (const auto& r : state().project.kept.resources) out += r.name + ";";
        return out;
    };

    // In the first case the menu is opened on b.csv at position 1. Once a.csv is removed, b.csv is
    // at 0 and c.csv at 1; deleting by position would take c.csv, while the right result is
    // "c.csv;". Where the picked resource itself is removed, both of the others have to stay as
    // they are.
    const struct {
        const char* opened_on;
        const char* removed;
        const char* item;
        const char* keys;  // typed into the rename, or empty
        const char* after;
    } cases[] = {
        {"resource-1", "a.csv", "resource-delete", "", "c.csv;"},
        {"resource-1", "b.csv", "resource-delete", "", "a.csv;c.csv;"},
        {"resource-2", "a.csv", "resource-rename", "backspace z . c s v enter", "b.csv;z.csv;"},
        {"resource-1", "b.csv", "resource-rename", "backspace z . c s v enter", "a.csv;c.csv;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.opened_on) + " " + c.item + " after " + c.removed + " went");
        set_resources({"a.csv", "b.csv", "c.csv"});
        open_menu(c.opened_on);
        // The removal comes at a different moment for each item: for a rename after the input has
        // opened, for a delete while the menu is still showing.
        if (*c.keys) {
            click(c.item);
            ASSERT_TRUE(state().file_tree.resource_rename);
            removed_elsewhere(c.removed);
            // The input still takes the keys when its resource is gone; Enter then closes it and
            // renames nothing.
            EXPECT_TRUE(win().simulate_keystrokes(c.keys));
            draw();
            EXPECT_FALSE(state().file_tree.resource_rename);
        } else {
            removed_elsewhere(c.removed);
            click(c.item);
        }
        EXPECT_FALSE(win().bounds("resource-menu"));
        EXPECT_EQ(resources(), c.after);
    }
}

TEST_F(FileTreeRows, ConnectionButtonsActOnTheConnectionTheyShowed) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections = {named_connection(5, "Prod"), named_connection(6, "Dev")};
        a.refresh_file_tree(cx);
    });
    expand("folder-connections");
    expand("warehouse-conn-0");
    // The "not loaded" row shares its id's beginning with the connection but gets no buttons,
    // though the row itself is drawn, as the check two lines below shows.
    EXPECT_FALSE(win().bounds("warehouse-conn-0-empty-reconnect"));
    EXPECT_TRUE(win().bounds("warehouse-conn-1-delete"));
    EXPECT_TRUE(win().bounds(row("warehouse-conn-0-empty")));
    // The list changes under the drawn buttons: the press acts on nothing.
    const ui::Point del = centre("warehouse-conn-0-delete");
    // Swapped without a refresh or a draw: the button on screen still stands for Prod while
    // position 0 now holds Dev. Acting by position would offer to delete the wrong connection.
    with([](VantorApp& a, ui::Context<VantorApp>&) { std::swap(a.sql.connections[0], a.sql.connections[1]); });
    press(del);
    EXPECT_FALSE(win().active_prompt());
    ASSERT_EQ(state().sql.connections.size(), 2u);
    // Drawn again, Reconnect asks the connection now in row 0 for its
    // schema, without selecting the row.
    std::vector<uint64_t> asked;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // Notes which connection was asked for and returns no receiver, so no schema ever arrives
        // and nothing outside the test is contacted.
        a.sql.introspector = [&asked](const WarehouseConnection& c) -> std::optional<ui::OneshotReceiver<IntrospectReply>> {
            asked.push_back(c.id);
            return std::nullopt;
        };
    });
    draw();
    const auto selected = tree().selected_id();
    press(centre("warehouse-conn-0-reconnect"));
    // Dev, with id 6, is in row 0 since the swap, so the new drawing has tied the button to the
    // connection now shown there.
    EXPECT_EQ(asked, (std::vector<uint64_t>{6}));
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, "Reconnecting to 'Dev'\u2026");
    EXPECT_EQ(tree().selected_id(), selected);
    // Delete asks first; Cancel keeps it, Delete removes it.
    press(centre("warehouse-conn-0-delete"));
    ASSERT_TRUE(win().active_prompt());
    EXPECT_EQ(tree().selected_id(), selected) << "the button's press is not the row's click";
    // Answer 1 is Cancel and answer 0, given further down, is Delete.
    win().answer_prompt(1);
    draw();
    EXPECT_EQ(state().sql.connections.size(), 2u);
    press(centre("warehouse-conn-0-delete"));
    win().answer_prompt(0);
    draw();
    ASSERT_EQ(state().sql.connections.size(), 1u);
    // Dev was the one in row 0 and is gone. Prod moves up and takes the id warehouse-conn-0, as
    // connection rows are numbered by position.
    EXPECT_EQ(state().sql.connections[0].name, "Prod");
    EXPECT_EQ(child_ids(build_file_tree_items(state()), "folder-connections"), (std::vector<std::string>{"warehouse-conn-0"}));
}

TEST_F(FileTreeRows, ThousandsOfSchemaColumnsDrawOnlyTheRowsInView) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // One table with 3000 columns, each of which would be a row of its own once everything is
        // open.
        TableSchema wide{"", "wide", {}};
        for (int i = 0; i < 3000; ++i) wide.columns.push_back({"c" + std::to_string(i), "INT"});
        WarehouseSchemaCache cache;
        cache.databases = {{"db", {wide}}};
        a.sql.connections = {named_connection(1, "Big", cache)};
        a.refresh_file_tree(cx);
    });
    tree_update([](widgets::TreeState& t, ui::Context<widgets::TreeState>& cx) { t.expand_all(cx); });
    // The tree's state holds all the rows, the columns and their parents, so finding and selecting
    // a row works for those out of view too.
    EXPECT_GT(tree().rows().size(), 3000u);
    EXPECT_TRUE(win().bounds("tree-row-5"));
    // Row 2000 exists in the state but has no bounds, because it was not drawn. A test that
    // presses a row therefore needs it in view, not just expanded.
    EXPECT_FALSE(win().bounds("tree-row-2000"));
}

}  // namespace
}  // namespace vantorix
