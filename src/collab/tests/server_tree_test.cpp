// The server section's menu, name row, deletes and Save As to Server in the
// offscreen window, signed in to the real server's HTTP task on loopback.
// The workers run at once on the test's thread (the sign-in's seam), the
// server answers on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collab-server/scan.h"
#include "collab-server/tests/http_support.h"
#include "platform/core/uuid.h"
#include "projectdef/open.h"
#include "src/app/app_state.h"
#include "src/app/app_windows.h"
#include "src/collab/collab_attach.h"
#include "src/collab/server_files.h"
#include "src/core/open_cell_edit.h"
#include "src/panes/file_tree.h"
#include "src/panes/render_file_tree.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// A server state over a folder on disk with one token for each role, served over HTTP on loopback.
// Tests prepare and inspect it through state directly, without a request, so what the window shows
// can be held against what the server has.
struct Served {
    Served()
        : home(fs::temp_directory_path() / ("vx-server-tree-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(home);
        fs::create_directories(home);
        state = std::make_shared<collab::ServerState>(
            home, collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}},
                                      {"viewer-token", {"u-viewer", "Vera", collab::Role::Viewer}}});
        // The catalog is filled from the folder before the HTTP server starts to take requests.
        collab::catalog::scan(*state);
        server.emplace(state);
    }
    ~Served() {
        // The HTTP server stops before its folder is deleted, so no request runs against a folder
        // that is disappearing.
        server.reset();
        // The error code keeps remove_all from throwing, which in a destructor would end the test
        // program.
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server->port()); }
    // Goes from path to id to entry, and returns a copy made while the catalog is held, so the
    // result can be used after later changes. The test for a missing path comes first because at
    // would throw.
    std::optional<collab::CatalogEntry> entry_at(const std::string& path) const {
        return state->catalog()->with([&](const collab::Catalog& c) -> std::optional<collab::CatalogEntry> {
            auto at = c.by_path.find(path);
            if (at == c.by_path.end()) return std::nullopt;
            return c.by_id.at(at->second);
        });
    }
    fs::path home;
    std::shared_ptr<collab::ServerState> state;
    // Optional so that it can start after the scan and be stopped first in the destructor.
    std::optional<collab::testing::HttpServer> server;
};

// Searches depth first through children, including those of collapsed folders. The result points
// into the given items and is good only as long as they are.
const widgets::TreeItem* find(const std::vector<widgets::TreeItem>& items, const std::string& id) {
    for (const widgets::TreeItem& t : items) {
        if (t.id == id) return &t;
        if (const widgets::TreeItem* in = find(t.children, id)) return in;
    }
    return nullptr;
}

// Starts each test signed in as the editor with the tree showing. The helpers work from a listing
// already fetched: a change made straight on the server state is not seen until refresh.
class ServerTree : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        sign_in("editor-token");
    }
    // Also used to change the user or the server in the middle of a test; without an address it
    // goes to the fixture's own server.
    void sign_in(const std::string& token, std::optional<std::string> address = std::nullopt) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.side_panels.show_file_tree = true;
            // Runs each job inline and reports it as started, so the listing has arrived by the
            // time refresh_server_listing returns and a single draw shows it. It has to be in
            // place before the first refresh.
            a.collab_client.signin.start_thread = [](std::function<void()> job) {
                job();
                return true;
            };
            a.set_collab_server(SignIn{"Ed", address.value_or(served.address()), token, "peer-1", true}, {}, cx);
            a.refresh_server_listing(cx);
        });
        draw();
    }
    void refresh() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_server_listing(cx); });
        draw();
    }
    // Looks in the items built for the tree, so it finds a row that is hidden under a collapsed
    // folder. The temporary items live until the comparison is done.
    bool listed(const std::string& id) { return find(build_file_tree_items(state()), id) != nullptr; }
    // The notification cards' messages, oldest first.
    std::vector<std::string> cards() {
        std::vector<std::string> out;
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    void clear_cards() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.notices.notifications.clear();
            cx.notify();
        });
    }
    // Needed before row or menu is used on something below the given item, as those see visible
    // rows only.
    void expand(const std::string& id) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.file_tree.state->update(cx.app(), [&](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) {
                t.set_expanded(id, true, tcx);
            });
        });
        draw();
    }
    // Elements are named by position, so the name for an id changes whenever rows are added,
    // removed or opened. Ask again before each press and do not keep the result. An id with no
    // visible row is reported as a failure and gives a name that matches no position.
    std::string row(const std::string& id) {
        const auto& rows = state().file_tree.state->read().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return "tree-row-" + std::to_string(i);
        ADD_FAILURE() << "no visible row " << id;
        return "tree-row-none";
    }
    // A right press on the row, then a press on the menu entry.
    void menu(const std::string& row_id, const std::string& entry) {
        press(centre(row(row_id)), ui::MouseButton::Right);
        ASSERT_TRUE(win().bounds("collab-tree-menu")) << "the menu is drawn";
        press(centre(entry));
        // Choosing an entry must also close the menu, or it would lie over the next press.
        EXPECT_FALSE(state().file_tree.collab_menu);
    }
    Served served;
};

TEST_F(ServerTree, TheMenuOffersWhatEachTargetTakes) {
    // Created on the server directly, behind the window's back, which is why a refresh follows.
    ASSERT_TRUE(served.state->create_folder("Reports"));
    refresh();
    expand("collab-server-root");
    struct Case {
        std::string row;
        std::vector<std::string> shown, hidden;
    };
    // The server's root can take new items but cannot be deleted, and a folder offers only its own
    // kind of delete.
    const Case cases[] = {
        {"collab-server-root", {"collab-tree-new-folder", "collab-tree-new-file"}, {"collab-tree-delete-folder", "collab-tree-delete-file"}},
        {"collab-folder:/Reports", {"collab-tree-new-folder", "collab-tree-new-file", "collab-tree-delete-folder"}, {"collab-tree-delete-file"}},
    };
    for (const Case& k : cases) {
        press(centre(row(k.row)), ui::MouseButton::Right);
        // An element has bounds only if it was drawn, so this asks what the user can see.
        for (const std::string& id : k.shown) EXPECT_TRUE(win().bounds(id)) << k.row << " " << id;
        for (const std::string& id : k.hidden) EXPECT_FALSE(win().bounds(id)) << k.row << " " << id;
        press({5, 790});  // outside closes it
        EXPECT_FALSE(state().file_tree.collab_menu);
    }
}

TEST_F(ServerTree, NewFolderAndNewFileAreCreatedFromTheNameRow) {
    ASSERT_TRUE(served.state->create_folder("Reports"));
    refresh();
    expand("collab-server-root");
    menu("collab-folder:/Reports", "collab-tree-new-folder");
    // Choosing the entry creates nothing yet; it opens a name row in the tree, and the request
    // waits for enter.
    ASSERT_TRUE(state().file_tree.pending_item);
    EXPECT_TRUE(listed("collab-new-folder"));
    // The text is typed without a click on the row first, so the name row must already have the
    // focus.
    win().simulate_input("Q3");
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    EXPECT_FALSE(state().file_tree.pending_item);
    // Checked on disk as well as in the listing, because a row alone would not prove that the
    // server made the folder.
    EXPECT_TRUE(fs::is_directory(served.home / "Reports" / "Q3"));
    EXPECT_TRUE(listed("collab-folder:/Reports/Q3")) << "the listing shows it";
    EXPECT_EQ(cards(), std::vector<std::string>{});

    menu("collab-server-root", "collab-tree-new-file");
    win().simulate_input("Budget");
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    // Only "Budget" was typed; the .vantor ending is added on the way.
    auto entry = served.entry_at("Budget.vantor");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(listed("collab-file:" + platform::uuid_text(entry->id.bytes)));
    // Opens the server's file as an ordinary project, so a new file must be a complete one with a
    // sheet in it and not an empty placeholder. The project's name is the typed one without the
    // ending.
    auto opened = projectdef::project_open((served.home / "Budget.vantor").string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->name, "Budget");
    ASSERT_EQ(opened->tabs.size(), 1u);
    EXPECT_EQ(opened->tabs[0].name, "Sheet 1");
    ASSERT_EQ(opened->sheets.size(), 1u);
    EXPECT_EQ(opened->sheets[0].column_names.size(), 26u);
    for (float w : opened->sheets[0].col_widths) EXPECT_EQ(w, 80.0f);
    EXPECT_EQ(cards(), std::vector<std::string>{});
}

// Each refused name gives exactly one card and closes the name row, so a second try starts from
// the menu again. Both kinds of slash are refused, whichever item is being created.
TEST_F(ServerTree, RefusedNamesGiveTheirCardsAndEscapeCancels) {
    struct Case {
        std::string entry, typed, card;
    };
    const Case cases[] = {
        {"collab-tree-new-folder", "a/b", "Names can't contain slashes."},
        {"collab-tree-new-file", "a\\b", "Names can't contain slashes."},
        {"collab-tree-new-folder", ".hidden", "Names can't start with a dot."},
        {"collab-tree-new-folder", "Archive.vantor", "Folder names can't end in .vantor."},
    };
    for (const Case& k : cases) {
        // Cards pile up, and the comparison below is with the complete list.
        clear_cards();
        menu("collab-server-root", k.entry);
        win().simulate_input(k.typed);
        EXPECT_TRUE(win().simulate_keystrokes("enter"));
        draw();
        EXPECT_EQ(cards(), std::vector<std::string>{k.card}) << k.typed;
        EXPECT_FALSE(state().file_tree.pending_item);
    }
    clear_cards();
    menu("collab-server-root", "collab-tree-new-folder");
    // Something is typed before escape, so the test shows that a name already entered is dropped
    // and not sent.
    win().simulate_input("Kept");
    EXPECT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().file_tree.pending_item);
    EXPECT_FALSE(listed("collab-new-folder"));
    EXPECT_EQ(cards(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(served.home / "Kept"));
}

TEST_F(ServerTree, DeleteAsksFirstAndGoesToTheServerItAskedAbout) {
    // The lambda is called on the spot to turn a new project into the bytes the server stores; the
    // argument needs a plain string, while the writer gives a result that may have failed.
    ASSERT_TRUE(served.state->create_document("Plan.vantor", [] {
        auto bytes = projectdef::xlsx_write(new_server_file_project("Plan"), std::nullopt);
        return bytes ? *bytes : std::string();
    }(), "u-editor"));
    ASSERT_TRUE(served.state->create_folder("Old"));
    refresh();
    expand("collab-server-root");
    // File rows are known by document id and folder rows by path, so the id has to be fetched from
    // the server's catalog first.
    const std::string file_row = "collab-file:" + platform::uuid_text(served.entry_at("Plan.vantor")->id.bytes);

    menu(file_row, "collab-tree-delete-file");
    ASSERT_TRUE(win().active_prompt());
    EXPECT_EQ(win().active_prompt()->message, "Delete \"Plan.vantor\" from the server?");
    EXPECT_EQ(win().active_prompt()->detail, "Every collaborator loses access. This can't be undone.");
    EXPECT_EQ(win().active_prompt()->level, ui::PromptLevel::Warning);
    win().answer_prompt(1);  // Cancel
    // After Cancel both sides are checked: the server still has the document and the row is still
    // listed.
    draw();
    EXPECT_TRUE(served.entry_at("Plan.vantor"));
    EXPECT_TRUE(listed(file_row));

    // A viewer's delete is refused by the server.
    sign_in("viewer-token");
    // The row is looked up among the visible ones again after each sign-in, so the root is opened
    // again too.
    expand("collab-server-root");
    menu(file_row, "collab-tree-delete-file");
    win().answer_prompt(0);
    draw();
    // Only the newest card is compared, as nothing has been cleared before this point.
    EXPECT_EQ(cards().back(), "Couldn't delete the server file.");
    EXPECT_TRUE(served.entry_at("Plan.vantor"));

    sign_in("editor-token");
    expand("collab-server-root");
    menu(file_row, "collab-tree-delete-file");
    win().answer_prompt(0);  // Delete
    draw();
    // The document has left the server's catalog, and the row goes without a refresh by the test:
    // the delete asks for a new listing itself.
    EXPECT_FALSE(served.entry_at("Plan.vantor"));
    EXPECT_FALSE(listed(file_row)) << "the row is gone";

    // Signed in to another server while the prompt is open: nothing goes out.
    Served other;
    ASSERT_TRUE(other.state->create_folder("Old"));
    menu("collab-folder:/Old", "collab-tree-delete-folder");
    EXPECT_EQ(win().active_prompt()->message, "Delete the folder \"Old\" from the server?");
    sign_in("editor-token", other.address());
    // Drops what the sign-in may have shown, so the one card compared below comes from answering
    // the prompt.
    clear_cards();
    win().answer_prompt(0);
    draw();
    EXPECT_EQ(cards(), std::vector<std::string>{"The server changed; nothing was deleted."});
    EXPECT_TRUE(fs::is_directory(other.home / "Old"));
    EXPECT_TRUE(fs::is_directory(served.home / "Old"));

    sign_in("editor-token");
    expand("collab-server-root");
    menu("collab-folder:/Old", "collab-tree-delete-folder");
    win().answer_prompt(0);
    draw();
    EXPECT_FALSE(fs::exists(served.home / "Old"));
    EXPECT_FALSE(listed("collab-folder:/Old"));
}

// Adds the upload to the signed-in tree. The two variables are changed before the base class opens
// the window, and put back after it is gone.
class SaveAsToServer : public ServerTree {
protected:
    // A TMPDIR of the test's own, so that the uploads' copies it counts are
    // never another test's running beside it, and a HOME of its own, so that
    // the server files it opens are listed among no other test's recent
    // projects.
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it works on the string's own buffer, and the
        // finished name is read from it afterwards.
        std::string dir = (fs::temp_directory_path() / "save-as-to-server-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        own_tmp = dir;
        const char* old = std::getenv("TMPDIR");
        if (old) old_tmp = old;
        ::setenv("TMPDIR", own_tmp.c_str(), 1);
        const char* home = std::getenv("HOME");
        if (home) old_home = home;
        fs::create_directories(own_tmp / "home");
        ::setenv("HOME", (own_tmp / "home").c_str(), 1);
        // Runs last, so that the window starts with the new TMPDIR and HOME. The server's folder
        // was chosen earlier, when the fixture was constructed, and so lies outside own_tmp.
        ServerTree::SetUp();
    }
    void TearDown() override {
        // The window closes first, while the two variables still point at the folder it worked in.
        // Only then are they restored and the folder deleted.
        ServerTree::TearDown();
        if (old_tmp) ::setenv("TMPDIR", old_tmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
        if (old_home) ::setenv("HOME", old_home->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ignored;
        fs::remove_all(own_tmp, ignored);
    }
    fs::path own_tmp;
    // None in this or in old_home means the variable was not set, and TearDown unsets it instead
    // of leaving it empty.
    std::optional<std::string> old_tmp;
    std::optional<std::string> old_home;
    // The project's own path, as if it had been opened from there.
    void opened_from(std::optional<std::string> path) {
        // Only the path is set and no file is read, so the paths in the tests need not exist: the
        // upload takes its name from the path and its contents from the open project.
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_path = std::move(path); });
    }
    void save_as_to_server() {
        win().dispatch_action(ui::Action("zorbel::SaveAsToServer"));
        // The write runs on the background executor; the upload after it.
        for (int i = 0; i < 200 && cards().empty(); ++i) {
            draw();
            usleep(5'000);
        }
        draw();
    }
    // Finds the copies written for an upload by the start of their name. Compared before and
    // after, the lists show whether one was left behind.
    std::vector<fs::path> temporaries() {
        std::vector<fs::path> out;
        const char* tmp = std::getenv("TMPDIR");
        for (const auto& e : fs::directory_iterator(tmp && *tmp ? fs::path(tmp) : fs::path("/tmp")))
            if (e.path().filename().string().rfind("vantor-upload-", 0) == 0) out.push_back(e.path());
        return out;
    }
};

TEST_F(SaveAsToServer, TheProjectArrivesUnderItsOwnName) {
    const std::vector<fs::path> before = temporaries();
    struct Case {
        std::optional<std::string> path;
        std::string name;
    };
    // The last extension is replaced by .vantor: "Sales 2024.xlsx" gives "Sales 2024.vantor". A
    // leading dot does not begin an extension, so ".budget" becomes ".budget.vantor". With no path
    // the name is "Untitled.vantor". The "&" and "#" must arrive unchanged although both have a
    // meaning in a URL.
    const Case cases[] = {
        {"/data/Q3 report.vantor", "Q3 report.vantor"},
        {std::nullopt, "Untitled.vantor"},
        {"/data/Sales 2024.xlsx", "Sales 2024.vantor"},
        {"/data/.budget", ".budget.vantor"},
        {"/data/a&b#c.vantor", "a&b#c.vantor"},
    };
    for (const Case& k : cases) {
        // Each upload is a new document: the project takes a new id.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_id = platform::random_uuid_v4(); });
        opened_from(k.path);
        clear_cards();
        save_as_to_server();
        EXPECT_EQ(cards(), std::vector<std::string>{
                               "Saved to server. Open it from the Server section of the file tree to collaborate."})
            << k.name;
        auto entry = served.entry_at(k.name);
        ASSERT_TRUE(entry) << k.name;
        EXPECT_TRUE(listed("collab-file:" + platform::uuid_text(entry->id.bytes))) << k.name;
        // This is an upload of a copy: a later ordinary save still goes to the path the user had.
        EXPECT_EQ(state().project.project_path, k.path) << "the project keeps its own path";
    }
    EXPECT_EQ(temporaries(), before) << "no temporary file is left";

    clear_cards();
    // The name was taken by the first case and the project id was not renewed since the last one,
    // so both reasons in the card apply.
    opened_from("/data/Q3 report.vantor");
    save_as_to_server();
    EXPECT_EQ(cards(), std::vector<std::string>{"Save As to Server failed: A file with this name (or the same document "
                                                "id) already exists on the server."});
}

TEST_F(SaveAsToServer, SignedOutOnlyTheSignInCardShows) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.disconnect_collab(cx); });
    const std::vector<fs::path> before = temporaries();
    clear_cards();
    // Dispatched without the waiting helper, since the card has to be there after a single draw,
    // with no background work in between.
    win().dispatch_action(ui::Action("zorbel::SaveAsToServer"));
    draw();
    EXPECT_EQ(cards(), std::vector<std::string>{"Sign in to a collaboration server first (title bar \u2192 Sign in)."});
    EXPECT_EQ(temporaries(), before) << "no temporary file";
    // The catalog is read on the server itself, so this also excludes an upload that left no trace
    // in the window.
    EXPECT_EQ(served.state->catalog()->with([](const collab::Catalog& c) { return c.by_id.size(); }), 0u);
}

// Every sheet of the project reaches the server with its cells: one in a
// pane of its own, one whose tab was closed but kept in the project.
TEST_F(SaveAsToServer, EverySheetArrivesWithItsCells) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A new id, so that the server sees a document it does not have.
        a.project.project_id = platform::random_uuid_v4();
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
    });
    draw();
    for (size_t i = 0; i < 3; ++i)
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            // Sheet i gets its text in row i and not always in the first row, so cells that ended
            // up in the wrong sheet would show up in both place and text.
            a.workspace.panes[0].tabs[i].sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                (void)datatable::enter_cell_text(t, i, 0, "cell of " + std::to_string(i));
            });
        });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The closing goes from the higher index to the lower, so removing tab 2 does not shift
        // tab 1. Afterwards the first pane holds the first sheet only, and the upload must not be
        // limited to the tabs in view.
        a.split_right(0, 2, cx);
        a.close_tab_keep(0, 2, cx);
        a.close_tab_keep(0, 1, cx);
    });
    draw();
    opened_from("/data/Three sheets.vantor");
    clear_cards();
    save_as_to_server();
    ASSERT_EQ(cards(), std::vector<std::string>{
                           "Saved to server. Open it from the Server section of the file tree to collaborate."});
    auto entry = served.entry_at("Three sheets.vantor");
    ASSERT_TRUE(entry);
    // Opens the stored document as the server would for an editing user, so the cells are those
    // the server read back from the upload.
    auto session = served.state->get_or_open_session(entry->id);
    ASSERT_TRUE(session);
    const collab::DocState doc = (*session)->state_copy();
    std::map<std::string, std::string> first_cells;
    // Keyed by sheet name, so the order of the sheets does not matter here. An empty cell gives a
    // null pointer and is skipped; each sheet has one filled cell in these three rows.
    for (const collab::SheetState& sheet : doc.sheets)
        for (uint32_t r = 0; r < 3; ++r)
            if (const std::string* text = sheet.cells->get(collab::CellKey{r, 0})) first_cells[sheet.name] = *text;
    EXPECT_EQ(first_cells, (std::map<std::string, std::string>{
                               {"Sheet 1", "cell of 0"}, {"Sheet 2", "cell of 1"}, {"Sheet 3", "cell of 2"}}));
}

// A cell the user is still typing into when choosing Save As to Server is
// part of the project that goes up, as it is of an ordinary save.
TEST_F(SaveAsToServer, ACellStillBeingTypedGoesUpWithTheProject) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_id = platform::random_uuid_v4(); });
    opened_from("/data/Typed.vantor");
    cursor_at(1, 1);
    // No enter follows, so the text is still in the editor and not yet in the cell.
    keys("4 2");
    // Without this the test could pass with an editor that had already committed its text.
    ASSERT_TRUE(cell_editor_open(state().active_sheet()->read())) << "the cell is being typed into";
    clear_cards();
    save_as_to_server();
    ASSERT_EQ(cards(), std::vector<std::string>{
                           "Saved to server. Open it from the Server section of the file tree to collaborate."});
    // Saving commits the edit and closes the editor before the project is written; the next line
    // shows that the local cell has the text as well.
    EXPECT_FALSE(cell_editor_open(state().active_sheet()->read()));
    EXPECT_EQ(state().active_sheet()->read().raw_cell_text(1, 1), "42") << "the typed text stays in the cell";
    auto entry = served.entry_at("Typed.vantor");
    ASSERT_TRUE(entry);
    auto session = served.state->get_or_open_session(entry->id);
    ASSERT_TRUE(session);
    const collab::DocState doc = (*session)->state_copy();
    ASSERT_FALSE(doc.sheets.empty());
    // Row and column count from zero on both sides, so cursor_at(1, 1) and this key name the same
    // cell.
    const std::string* text = doc.sheets[0].cells->get(collab::CellKey{1, 1});
    ASSERT_NE(text, nullptr) << "the typed cell reached the server";
    EXPECT_EQ(*text, "42");
}

// What one user saves to the server, a second user opens from the server
// section with the same sheets, cells, formulas and formats.
TEST_F(SaveAsToServer, ASecondUserOpensTheSameSheetsCellsAndFormats) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.project_id = platform::random_uuid_v4();
        a.add_sheet_tab(cx);
    });
    draw();
    auto sheet = [&](size_t i) { return *state().workspace.panes[0].tabs.at(i).sheet(); };
    // Formats go to the selection, so the anchor is cleared to leave just the cursor's cell
    // selected. An anchor left from before would spread the format over a range.
    auto select = [](DataTable& t, uint64_t row, uint64_t col) {
        t.view.cursor = datatable::Cell{row, col};
        t.view.selection_anchor.reset();
    };
    // A1 holds a number, B1 a text and A2 a formula on A1. A1 then gets a number format and B1
    // bold, so value, formula and both kinds of format can each be followed through the upload.
    sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        (void)datatable::enter_cell_text(t, 0, 0, "0.125");
        (void)datatable::enter_cell_text(t, 0, 1, "Total");
        (void)datatable::enter_cell_text(t, 1, 0, "=A1*2");
        select(t, 0, 0);
        t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                std::make_shared<const std::string>("0.00%")),
                              false);
        select(t, 0, 1);
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    });
    sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        (void)datatable::enter_cell_text(t, 2, 3, "kept");
    });
    draw();
    // Kept from the first window, so the second is compared with what was really uploaded and not
    // with assumed default names.
    const std::string first_name = state().workspace.panes[0].tabs[0].name;
    const std::string second_name = state().workspace.panes[0].tabs[1].name;
    // 0.125 in the format 0.00% shows as 12.50%, while A2 is 0.125 times 2 and shows as 0.25.
    // Checked before the upload, so a failure further down is not blamed on the first window.
    ASSERT_EQ(sheet(0).read().styled_cell(0, 0), "12.50%");
    ASSERT_EQ(sheet(0).read().styled_cell(1, 0), "0.25") << "the formula's cell has no format of its own";
    opened_from("/data/Shared formats.vantor");
    clear_cards();
    save_as_to_server();
    ASSERT_EQ(cards(), std::vector<std::string>{
                           "Saved to server. Open it from the Server section of the file tree to collaborate."});
    auto entry = served.entry_at("Shared formats.vantor");
    ASSERT_TRUE(entry);
    const std::string doc_id = platform::uuid_text(entry->id.bytes);

    // A second window of the same application plays the other user. It has its own state, so the
    // inline start_thread has to be set again for it.
    std::shared_ptr<AppWindow> other = AppWindows::of(app).open(app);
    other->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.collab_client.signin.start_thread = [](std::function<void()> job) {
            job();
            return true;
        };
        // Bo uses the same token as Ed, so the server knows both as one user; the random peer id
        // is what tells the two windows apart.
        a.set_collab_server(SignIn{"Bo", served.address(), "editor-token", platform::uuid_text(platform::random_uuid_v4()), true}, {}, cx);
        a.refresh_server_listing(cx);
    });
    draw();
    // Read after the sign-in, so that only the attach of the opened copy can end the wait below.
    const uint64_t before = other->state.read().collab_client.collab_generation;
    other->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.confirm_unsaved_changes(project_action::OpenServerFile{doc_id}, other->window, cx);
    });
    // The download, the load and the attach need turns of the application and time for the server
    // to answer. The wait ends after 400 turns of 5 ms, about two seconds of sleep.
    for (int i = 0; i < 400 && other->state.read().collab_client.collab_generation == before; ++i) {
        draw();
        usleep(5'000);
    }
    ASSERT_GT(other->state.read().collab_client.collab_generation, before) << "the server copy opened";
    const VantorApp& bo = other->state.read();
    ASSERT_EQ(bo.workspace.panes.at(0).tabs.size(), 2u);
    EXPECT_EQ(bo.workspace.panes[0].tabs[0].name, first_name);
    EXPECT_EQ(bo.workspace.panes[0].tabs[1].name, second_name);
    const DataTable& one = bo.workspace.panes[0].tabs[0].sheet()->read();
    // Read only after the tab count was asserted, as these index the tabs without a check.
    const DataTable& two = bo.workspace.panes[0].tabs[1].sheet()->read();
    EXPECT_EQ(one.raw_cell_text(0, 0), "0.125");
    EXPECT_EQ(one.styled_cell(0, 0), "12.50%") << "the number format came along";
    EXPECT_EQ(one.raw_cell_text(1, 0), "=A1*2");
    // The formula's cell must not take over the percent format of the cell it refers to.
    EXPECT_EQ(one.styled_cell(1, 0), "0.25") << "the formula is recalculated in the General format";
    EXPECT_EQ(one.raw_cell_text(0, 1), "Total");
    // Bold is not stored in the cell: its style names a font in the sheet's style table. A font
    // that cannot be found counts as not bold.
    auto bold = [&](uint64_t row, uint64_t col) {
        const sheetcore::Font* font = one.format.style_sheet->font(one.cell_style(row, col).font);
        return font && font->bold;
    };
    EXPECT_TRUE(bold(0, 1)) << "the bold came along";
    // The neighbour must stay plain, or bold on the whole row or sheet would pass the line above.
    EXPECT_FALSE(bold(0, 0));
    EXPECT_EQ(two.raw_cell_text(2, 3), "kept");
    // The message streamed here is evaluated only when the check fails, that is when there is a
    // first notification to read.
    EXPECT_TRUE(bo.notices.notifications.empty()) << bo.notices.notifications.front().message;
    // The second window is attached to the server by now, so its sender is stopped before the
    // fixture takes the server down.
    other->state.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
}

}  // namespace
}  // namespace vantorix
