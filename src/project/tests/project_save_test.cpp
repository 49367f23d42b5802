// Saving through the window's commands: Save, Save As with and without a
// password, the password dialog, failed writes, auto-save on the fake clock
// and a project typed in the window and opened again.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "configs/config_global.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/actions/default_keys.h"
#include "src/chrome/app_menus.h"
#include "src/chrome/quit.h"
#include "src/core/typst_tab.h"
#include "platform/widgets/code_input.h"
#include "platform/xlsx/workbook.h"
#include "platform/xlsx/workbook_reader.h"
#include "projectdef/credentials.h"
#include "projectdef/tests/memory_secret_store.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "src/panes/render_file_tree.h"
#include "src/query/warehouse_modal.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

class ProjectSave : public ProjectFixture {
protected:
    void save() {
        win().dispatch_action(ui::Action(zorbel::SaveProject));
        settle();
    }
    void save_as(const std::filesystem::path& chosen, bool with_password = false) {
        desktop.answers.push_back(std::vector<std::string>{chosen.string()});
        win().dispatch_action(ui::Action(with_password ? zorbel::SaveAsEncrypted : zorbel::SaveAs));
        settle();
    }
    static std::string head(const std::filesystem::path& p, size_t n) {
        std::ifstream in(p, std::ios::binary);
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        s.resize(static_cast<size_t>(in.gcount()));
        return s;
    }
    // Hides column B and swaps C and D on the first sheet, as its column
    // list holds them (the window has no command that moves a column).
    void hide_b_and_swap_c_d() {
        sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.hidden_cols.insert(1);
            t.rebuild_visible_cols();
            datatable::ColumnList order{0, 3, 2};
            order.append(4, t.view.visible_cols.size() - 3);
            t.view.visible_cols = std::move(order);
            scx.notify();
        });
        settle();
    }
    // The SQL bar's run of `sql`: the result sheet's rows, header first, or
    // the failure card's title.
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.ensure_query_tab(cx).editor.update(
                app, [&](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text(sql, tcx); });
            a.run_query(cx);
        });
        settle();
        const Tab* t = state().workspace.active_tab();
        if (!t || !t->temporary || !t->sheet() || !t->sheet()->read().data.dataset)
            return {{messages().empty() ? "(no result)" : messages().back()}};
        return t->sheet()->read().data.dataset->rows;
    }
    void set_input(std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& text) {
        ASSERT_TRUE(input);
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text(text, tcx); });
        draw();
    }
};

TEST_F(ProjectSave, SaveAsNamesTheFileAndTheProject) {
    set_platform_menus(app, {});
    save_as(file("Q3 plan.vantor"));
    // The desktop's File > Open Recent follows the recording.
    std::vector<std::string> recent_labels;
    for (const Menu& m : *platform_menus(app))
        for (const MenuEntry& e : m.entries)
            if (e.label == "Open Recent")
                for (const MenuEntry& r : e.entries) recent_labels.push_back(r.label);
    EXPECT_EQ(recent_labels, (std::vector<std::string>{"Q3 plan.vantor"}));
    EXPECT_EQ(state().project.project_name, "Q3 plan");
    EXPECT_TRUE(std::filesystem::exists(file("Q3 plan.vantor")));
    save_as(file("data.xlsx"));
    EXPECT_TRUE(std::filesystem::exists(file("data.vantor")));
    EXPECT_FALSE(std::filesystem::exists(file("data.xlsx")));
    EXPECT_EQ(state().project.project_path, file("data.vantor").string());
    EXPECT_EQ(desktop.asked.back().current_name, "Q3 plan.vantor");
    EXPECT_EQ(desktop.asked.back().current_folder, folder.path.string());
    // Ctrl+Shift+S is Save As.
    desktop.answers.push_back(std::vector<std::string>{file("report.VANTOR").string()});
    EXPECT_TRUE(win().simulate_keystrokes("ctrl-shift-s"));
    settle();
    EXPECT_TRUE(std::filesystem::exists(file("report.VANTOR")));
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    EXPECT_EQ(state().project.recent_projects.front(), file("report.VANTOR").string());
}

// A Save key of the user's own saves, as File > Save then shows it; the
// fixed Ctrl+S saves too, once.
TEST_F(ProjectSave, TheUsersSaveKeySavesTheProject) {
    ASSERT_TRUE(bind_default_keys(app).ok());
    save_as(file("plan.vantor"));
    configs::Config c = configs::current_config(app);
    c.keybindings.global.save = {"ctrl+alt+s"};
    configs::install_config(app, c);
    std::optional<std::string> label;
    for (const Menu& m : build_menu_variant(MenuVariant::Platform, menu_inputs_from_config(app, {})))
        for (const MenuEntry& e : m.entries)
            if (e.label == "Save") label = e.key_label;
    EXPECT_EQ(label, "Ctrl+Alt+S");

    const struct {
        const char* keys;
        const char* typed;
    } cases[] = {{"ctrl-alt-s", "by the user's key"}, {"ctrl-s", "by the fixed key"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        type_into(0, 0, 0, 0, k.typed);
        ASSERT_TRUE(state().has_unsaved_changes(app));
        EXPECT_TRUE(win().simulate_keystrokes(k.keys));
        settle();
        EXPECT_FALSE(state().has_unsaved_changes(app));
        EXPECT_TRUE(messages().empty()) << messages().front();
        auto back = projectdef::project_open(file("plan.vantor").string(), std::nullopt);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(back->sheets.at(0).rows.at(0).at(0), k.typed);
    }
}

TEST_F(ProjectSave, SaveKeepsAWorkbookAWorkbook) {
    save_fixture(sheets_project({"Book"}), file("book.xlsx"));
    win().dispatch_action(open_recent_project_action(file("book.xlsx").string()));
    settle();
    type_into(0, 0, 1, 0, "added");
    save();
    EXPECT_EQ(head(file("book.xlsx"), 2), "PK");
    auto back = projectdef::project_open(file("book.xlsx").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->sheets.at(0).rows.at(1).at(0), "added");
}

TEST_F(ProjectSave, AWorkbookThatCannotHoldACellSaysSoOnACard) {
    save_fixture(sheets_project({"Book"}), file("book.xlsx"));
    win().dispatch_action(open_recent_project_action(file("book.xlsx").string()));
    settle();
    type_into(0, 0, 1, 20'000, "far right");
    save();
    ASSERT_FALSE(state().notices.notifications.empty());
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.kind, NotificationKind::Warning);
    EXPECT_EQ(card.message, "Some cells were left out of book.xlsx");
    ASSERT_TRUE(card.detail);
    EXPECT_NE(card.detail->find("sheet 'Book': 1 cell(s) past the worksheet's limits were left out: ACOG2"),
              std::string::npos)
        << *card.detail;
    // The rest of the workbook is written; a plain save of it warns no more.
    auto back = projectdef::project_open(file("book.xlsx").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    const std::size_t cards = state().notices.notifications.size();
    type_into(0, 0, 1, 20'000, "");
    save();
    EXPECT_EQ(state().notices.notifications.size(), cards);
}

// Cells far down or far right, past what a worksheet holds, do not stop a
// save: a project file keeps them and reopens them as typed, a workbook for
// other programs names them on a card and keeps everything else.
TEST_F(ProjectSave, FarCellsAreSavedAndComeBack) {
    struct Case {
        uint64_t row, col;
        const char* text;
        const char* shown;
        const char* name;
    };
    const Case cases[] = {
        {1'000'000'000, 0, "far down", "far down", "A1000000001"},
        {1, 1'000'000, "=2*21", "42", "BDWGO2"},
        {2'000'000, 3, "7.25", "7.25", "D2000001"},
    };
    type_into(0, 0, 0, 0, "near");
    for (const Case& c : cases) type_into(0, 0, c.row, c.col, c.text);
    for (const Case& c : cases) ASSERT_EQ(text_at(0, 0, c.row, c.col), c.shown) << c.name;

    save_as(file("far.vantor"));
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("far.vantor").string()));
    settle();
    EXPECT_EQ(text_at(0, 0, 0, 0), "near");
    for (const Case& c : cases) {
        EXPECT_EQ(text_at(0, 0, c.row, c.col), c.shown) << c.name;
        EXPECT_EQ(sheet_at(0, 0).read().raw_cell_text(c.row, c.col), c.text) << c.name;
    }
    // The reopened sheet holds its columns as runs and no width per column
    // up to the far one.
    const datatable::SheetView& reopened = sheet_at(0, 0).read().view;
    EXPECT_GE(reopened.visible_cols.size(), 1'000'001u);
    EXPECT_EQ(reopened.visible_cols.runs().size(), 1u);
    EXPECT_LE(reopened.col_widths.size(), projectdef::kGridCols);


    // A workbook opened and saved as a workbook.
    save_fixture(sheets_project({"Book"}), file("book.xlsx"));
    win().dispatch_action(open_recent_project_action(file("book.xlsx").string()));
    settle();
    for (const Case& c : cases) type_into(0, 0, c.row, c.col, c.text);
    save();
    ASSERT_FALSE(state().notices.notifications.empty());
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.message, "Some cells were left out of book.xlsx");
    ASSERT_TRUE(card.detail);
    EXPECT_NE(card.detail->find("sheet 'Book': 3 cell(s)"), std::string::npos) << *card.detail;
    for (const Case& c : cases) EXPECT_NE(card.detail->find(c.name), std::string::npos) << *card.detail;
    EXPECT_FALSE(state().has_unsaved_changes(app));
    auto back = projectdef::project_open(file("book.xlsx").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->sheets.at(0).rows.at(0).at(0), "Book");
}

// The process's peak resident size so far, bytes.
uint64_t peak_resident() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<uint64_t>(u.ru_maxrss) * 1024;
}

// A cell a hundred million columns to the right, with a hidden and two
// swapped columns before it: the save costs what the sheet holds, not a
// number per column, and the reopened sheet shows every column where it was.
TEST_F(ProjectSave, FarColumnSavesWithoutListingEveryColumnAndKeepsTheOrder) {
    constexpr uint64_t kFar = 100'000'000;
    type_into(0, 0, 0, 0, "near");
    type_into(0, 0, 0, 2, "two");
    type_into(0, 0, 0, 3, "three");
    type_into(0, 0, 1, kFar, "far");
    hide_b_and_swap_c_d();
    const datatable::ColumnList before = sheet_at(0, 0).read().view.visible_cols;
    ASSERT_EQ(before.size(), kFar);

    const uint64_t peak_before = peak_resident();
    save_as(file("far-order.vantor"));
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    // A list of every column would be 800 MB before its JSON text.
    EXPECT_LT(peak_resident() - peak_before, uint64_t{200} << 20);

    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("far-order.vantor").string()));
    settle();
    const datatable::SheetView& view = sheet_at(0, 0).read().view;
    EXPECT_EQ(view.visible_cols, before);
    EXPECT_EQ(view.hidden_cols, (std::unordered_set<uint64_t>{1}));
    EXPECT_EQ(view.visible_cols.at(1), 3u);
    EXPECT_EQ(view.visible_cols.at(2), 2u);
    EXPECT_EQ(view.visible_cols.back(), kFar);
    EXPECT_EQ(text_at(0, 0, 0, 0), "near");
    EXPECT_EQ(text_at(0, 0, 0, 3), "three");
    EXPECT_EQ(text_at(0, 0, 1, kFar), "far");
}

// On a sheet wider than a worksheet, with a hidden and two swapped
// columns, a text typed into the last listed column or past it widens the
// columns without putting the swapped ones back, before and after a save.
TEST_F(ProjectSave, TypingPastTheListedColumnsKeepsTheirOrder) {
    constexpr uint64_t kFar = projectdef::kGridCols + 100;
    ASSERT_TRUE(bind_default_keys(app).ok());
    type_into(0, 0, 0, 2, "two");
    type_into(0, 0, 0, 3, "three");
    type_into(0, 0, 1, kFar, "far");
    hide_b_and_swap_c_d();
    ASSERT_EQ(sheet_at(0, 0).read().view.visible_cols.back(), kFar);

    // From the last listed column (display position kFar - 1, one column
    // being hidden), the keys typed there.
    const struct {
        uint64_t row, col;
        const char* keys;
        const char* text;
    } typed[] = {
        {2, kFar, "a t", "at"},                              // that column
        {3, kFar + 3, "right right right p a s t", "past"},  // three past it
    };
    const auto expect_order = [&](const std::string& when) {
        const datatable::SheetView& view = sheet_at(0, 0).read().view;
        EXPECT_EQ(view.visible_cols.at(0), 0u) << when;
        EXPECT_EQ(view.visible_cols.at(1), 3u) << when;
        EXPECT_EQ(view.visible_cols.at(2), 2u) << when;
        EXPECT_EQ(view.visible_cols.at(3), 4u) << when;
        EXPECT_FALSE(view.visible_cols.position_of(1)) << when << ": the hidden column stays hidden";
        EXPECT_EQ(view.hidden_cols, (std::unordered_set<uint64_t>{1})) << when;
        EXPECT_EQ(view.visible_cols.back(), kFar + 3) << when;
        EXPECT_EQ(view.visible_cols.size(), kFar + 3) << when << ": every other column once";
        EXPECT_EQ(text_at(0, 0, 0, 3), "three") << when;
        EXPECT_EQ(text_at(0, 0, 1, kFar), "far") << when;
        for (const auto& c : typed) EXPECT_EQ(text_at(0, 0, c.row, c.col), c.text) << when;
    };
    for (const auto& c : typed) {
        sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.select_cell(c.row, kFar - 1, false);
            scx.notify();
        });
        win().focus(sheet_at(0, 0).read().frame.focus_handle);
        draw();
        ASSERT_EQ(sheet_at(0, 0).read().view.cursor, (datatable::Cell{c.row, kFar}));
        ASSERT_TRUE(win().simulate_keystrokes(c.keys));
        ASSERT_TRUE(win().simulate_keystrokes("enter"));
        settle();
    }
    expect_order("typed");

    save_as(file("far-typed.vantor"));
    EXPECT_TRUE(messages().empty()) << messages().front();
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("far-typed.vantor").string()));
    settle();
    expect_order("reopened");
}

// A CSV export of a sheet wider than a worksheet writes every shown column
// in its order, past the ones a saved order lists.
TEST_F(ProjectSave, CsvOfAWideSheetWritesEveryShownColumn) {
    constexpr uint64_t kLast = projectdef::kGridCols + 100;
    type_into(0, 0, 0, 0, "a");
    type_into(0, 0, 0, 1, "hidden");
    type_into(0, 0, 0, kLast, "last");
    sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.view.hidden_cols.insert(1);
        t.rebuild_visible_cols();
        scx.notify();
    });
    settle();
    // A project opened from a CSV file saves back to it as CSV.
    act([&](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_path = file("wide.csv").string(); });
    save();
    EXPECT_TRUE(messages().empty()) << messages().front();
    std::ifstream in(file("wide.csv"));
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_EQ(static_cast<uint64_t>(std::count(row.begin(), row.end(), ',')), kLast - 1) << "one field per shown column";
    EXPECT_EQ(row.substr(0, 2), "a,");
    EXPECT_EQ(row.find("hidden"), std::string::npos);
    EXPECT_TRUE(row.ends_with(",last")) << row.substr(row.size() - 20);
}

TEST_F(ProjectSave, APasswordSaveAndAPlainSaveAsDropsIt) {
    save_as(file("vault"), true);
    ASSERT_TRUE(state().dialogs.save_password_dialog);
    EXPECT_EQ(state().dialogs.save_password_dialog->path, file("vault.vantor"));
    ASSERT_TRUE(win().bounds("save-pw-card"));
    EXPECT_FALSE(win().bounds("save-pw-note")) << "no connections, no note";
    // Empty, then different only by case: nothing happens.
    click("save-pw-save");
    ASSERT_TRUE(state().dialogs.save_password_dialog);
    with([](VantorApp&, ui::Context<VantorApp>&) {});
    set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->password, "Secret");
    set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->confirmation, "secret");
    click("save-pw-save");
    ASSERT_TRUE(state().dialogs.save_password_dialog);
    EXPECT_EQ(state().dialogs.save_password_dialog->password->read().text(), "Secret");
    EXPECT_EQ(state().dialogs.save_password_dialog->confirmation->read().text(), "secret");
    EXPECT_FALSE(std::filesystem::exists(file("vault.vantor")));
    // Enter with texts that differ in their last character, or with an
    // empty password, does nothing either.
    for (const auto& [pw, confirm] : {std::pair{"Secret", "Secres"}, std::pair{"", "Secret"}, std::pair{"", ""}}) {
        set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->password, pw);
        set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->confirmation, confirm);
        win().focus(state().dialogs.save_password_dialog->confirmation->read().focus_handle());
        EXPECT_TRUE(win().simulate_keystrokes("enter"));
        settle();
        ASSERT_TRUE(state().dialogs.save_password_dialog) << pw << " / " << confirm;
        EXPECT_FALSE(std::filesystem::exists(file("vault.vantor")));
    }
    set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->password, "Secret");
    // Enter in the confirmation with matching texts saves.
    set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->confirmation, "Secret");
    win().focus(state().dialogs.save_password_dialog->confirmation->read().focus_handle());
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    settle();
    EXPECT_FALSE(state().dialogs.save_password_dialog);
    EXPECT_EQ(head(file("vault.vantor"), 4), "ZRBX");
    ASSERT_TRUE(state().project.password);
    EXPECT_EQ(state().project.password->view(), "Secret");
    auto locked = projectdef::project_open(file("vault.vantor").string(), std::nullopt);
    EXPECT_FALSE(locked);
    // A plain Save As forgets the password; later saves stay plain.
    save_as(file("open.vantor"));
    EXPECT_FALSE(state().project.password);
    EXPECT_NE(head(file("open.vantor"), 4), "ZRBX");
    save();
    EXPECT_NE(head(file("open.vantor"), 4), "ZRBX");
}

// Save As writes the chosen name with the project extension: a chosen
// "budget.xlsx" is written as "budget.vantor". A file of that name that is
// another project is replaced only once the user says so, as is any file
// named in the path prompt (which has no panel to ask); a file the panel
// itself asked about, and the project's own file, are written at once.
TEST_F(ProjectSave, SaveAsAsksBeforeReplacingAFileThePanelDidNotAskAbout) {
    auto first_cell = [](const std::filesystem::path& p) {
        auto read = projectdef::project_open(p.string(), std::nullopt);
        return read ? read->sheets.at(0).rows.at(0).at(0) : "unreadable: " + read.message();
    };
    auto through_prompt = [&](const std::filesystem::path& typed) {
        desktop.answers.push_back(std::nullopt);  // no save panel: the path prompt asks
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
        ASSERT_TRUE(state().path_prompt.open_path_input);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.path_prompt.open_path_input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(typed.string(), tcx);
            });
            cx.notify();
        });
        draw();
        click("open-path-ok");
        settle();
    };
    const std::string replace_question = "\u201c" "budget.vantor\u201d already exists. Do you want to replace it?";
    struct Case {
        const char* how;
        bool panel;          // the native panel, else the path prompt
        const char* chosen;  // in the folder
        bool asks;
    };
    const Case cases[] = {
        {"panel, another extension", true, "budget.xlsx", true},
        {"panel, the name itself", true, "budget.vantor", false},
        {"path prompt", false, "budget.vantor", true},
        {"path prompt, no extension", false, "budget", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        save_fixture(sheets_project({"Keep me"}), file("budget.vantor"));
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        type_into(0, 0, 0, 0, "draft");
        for (const size_t answer : {size_t{1}, size_t{0}}) {
            if (!c.asks && answer == 1) continue;
            if (c.panel) save_as(file(c.chosen));
            else through_prompt(file(c.chosen));
            if (!c.asks) {
                EXPECT_EQ(main->window->active_prompt(), nullptr);
                break;
            }
            ASSERT_NE(main->window->active_prompt(), nullptr);
            EXPECT_EQ(main->window->active_prompt()->message, replace_question);
            EXPECT_EQ(main->window->active_prompt()->buttons, (std::vector<std::string>{"Replace", "Cancel"}));
            answer_prompt(answer);
            if (answer == 1) {
                EXPECT_EQ(first_cell(file("budget.vantor")), "Keep me") << "Cancel writes nothing";
                EXPECT_FALSE(state().project.project_path);
                EXPECT_TRUE(state().has_unsaved_changes(app));
            }
        }
        EXPECT_EQ(first_cell(file("budget.vantor")), "draft");
        EXPECT_EQ(state().project.project_path, file("budget.vantor").string());
        EXPECT_FALSE(std::filesystem::exists(file("budget.xlsx")));
        // The project's own file again: nothing to ask.
        type_into(0, 0, 0, 0, "again");
        through_prompt(file("budget.vantor"));
        EXPECT_EQ(main->window->active_prompt(), nullptr);
        EXPECT_EQ(first_cell(file("budget.vantor")), "again");
    }
}

TEST_F(ProjectSave, ThePasswordDialogClosesAndWarnsAboutConnections) {
    projectdef::WarehouseConnection c;
    c.name = "prod";
    c.id = 7;
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections = {c}; });
    save_as(file("x.vantor"), true);
    ASSERT_TRUE(win().bounds("save-pw-note"));
    EXPECT_EQ(win().text("save-pw-note"), "Warehouse credentials will be embeddedAnyone with this password can connect to your data warehouses.");
    set_input(const_cast<VantorApp&>(state()).dialogs.save_password_dialog->password, "abc");
    win().focus(state().dialogs.save_password_dialog->password->read().focus_handle());
    EXPECT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().dialogs.save_password_dialog);
    EXPECT_FALSE(state().project.project_path) << "Cancel keeps path, name and password";
    save_as(file("x.vantor"), true);
    ASSERT_TRUE(state().dialogs.save_password_dialog);
    EXPECT_TRUE(state().dialogs.save_password_dialog->password->read().text().empty()) << "reopened empty";
    click("save-pw-cancel");
    EXPECT_FALSE(state().dialogs.save_password_dialog);
}

TEST_F(ProjectSave, AFailedWriteLeavesTheProjectUnsaved) {
    // The project's folder goes away (a read-only folder does not stop a
    // test run as root): the write fails.
    const std::filesystem::path gone = folder.path / "gone";
    std::filesystem::create_directories(gone);
    save_as(gone / "p.vantor");
    ASSERT_TRUE(std::filesystem::exists(gone / "p.vantor"));
    std::filesystem::remove_all(gone);
    type_into(0, 0, 0, 0, "edit");
    save();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Save failed: ", 0), 0u) << messages()[0];
    EXPECT_TRUE(state().has_unsaved_changes(app));
    EXPECT_TRUE(state().project.dirty_since);
    // The guard asks again, and Save in it fails without replacing.
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::NewProject{}, nullptr, cx); });
    ASSERT_NE(main->window->active_prompt(), nullptr);
    answer_prompt(0);
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(text_at(0, 0, 0, 0), "edit") << "the project stays after a failed save";
    // The next Save tries again and succeeds once the folder is back.
    std::filesystem::create_directories(gone);
    save();
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_FALSE(state().has_unsaved_changes(app));
    auto back = projectdef::project_open((gone / "p.vantor").string(), std::nullopt);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sheets.at(0).rows.at(0).at(0), "edit");
}

TEST_F(ProjectSave, AutoSaveWritesThirtyToFortySecondsAfterTheFirstChange) {
    // Never without a path.
    type_into(0, 0, 0, 0, "a");
    dispatcher->advance_clock(std::chrono::seconds(120));
    settle();
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_FALSE(state().project.project_path);

    save_as(file("auto.vantor"));
    auto mtime = [&] { return std::filesystem::last_write_time(file("auto.vantor")); };
    auto written = [&] {
        auto p = projectdef::project_open(file("auto.vantor").string(), std::nullopt);
        return p && !p->sheets.empty() && !p->sheets[0].rows.empty() ? p->sheets[0].rows[0][0] : std::string();
    };
    type_into(0, 0, 0, 0, "one edit");
    int seconds = 0;
    while (written() != "one edit" && seconds < 60) {
        dispatcher->advance_clock(std::chrono::seconds(1));
        settle();
        ++seconds;
    }
    EXPECT_GE(seconds, 30);
    EXPECT_LE(seconds, 40);
    EXPECT_FALSE(state().has_unsaved_changes(app));
    const auto first = mtime();
    dispatcher->advance_clock(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(mtime(), first) << "written once";

    // Continuous edits: a write every 30 to 40 s.
    int writes = 0;
    std::string last = written();
    for (int s = 0; s < 100; ++s) {
        type_into(0, 0, 0, 0, "edit " + std::to_string(s));
        dispatcher->advance_clock(std::chrono::seconds(1));
        settle();
        if (written() != last) {
            ++writes;
            last = written();
        }
    }
    EXPECT_GE(writes, 2);
    EXPECT_LE(writes, 4);
    EXPECT_FALSE(state().project.save_in_progress->load());
}

// Two windows of one program on one file, or another program writing it:
// the window that finds the file replaced since it read or wrote it does
// not auto-save over it, says so once, and its own Save keeps that version
// as "<file>.bak" before writing its own.
namespace replaced {

std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stored text of a cell of the file's first sheet, "" when it has none.
std::string cell_in_file(const std::filesystem::path& path, size_t row, size_t col) {
    auto p = projectdef::project_open(path.string(), std::nullopt);
    if (!p || p->sheets.empty()) return "<unreadable>";
    const auto& rows = p->sheets[0].rows;
    return row < rows.size() && col < rows[row].size() ? rows[row][col] : std::string();
}

std::vector<std::string> changed_cards(const AppWindow& w) {
    std::vector<std::string> out;
    for (const Notification& n : w.state.read().notices.notifications)
        if (n.message.find("was changed outside this window") != std::string::npos) out.push_back(n.message);
    return out;
}

}  // namespace replaced

TEST_F(ProjectSave, TwoWindowsOnOneFileNeverAutoSaveOverEachOthersWork) {
    using replaced::bytes_of;
    using replaced::cell_in_file;
    using replaced::changed_cards;
    const std::filesystem::path path = file("shared.vantor");
    testing::save_fixture(testing::sheets_project({"Data"}), path);
    auto open_in = [&](AppWindow& w) {
        w.state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.confirm_unsaved_changes(project_action::OpenPath{path}, w.window, cx);
        });
        settle();
    };
    auto type_in = [&](AppWindow& w, uint64_t row, std::string text) {
        SheetHandle sheet = *w.state.read().workspace.panes.at(0).tabs.at(0).sheet();
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, 0, std::move(text)));
            scx.notify();
        });
        settle();
    };
    auto wait = [&](int seconds) {
        for (int s = 0; s < seconds; s += 5) {
            dispatcher->advance_clock(std::chrono::seconds(5));
            settle();
        }
    };
    open_in(*main);
    VantorApp::new_window(app);
    settle();
    ASSERT_EQ(AppWindows::of(app).all().size(), 2u);
    std::shared_ptr<AppWindow> second = AppWindows::of(app).all().at(1);
    open_in(*second);
    ASSERT_EQ(second->state.read().project.project_path, path.string());

    type_in(*main, 1, "main's work");
    type_in(*second, 2, "second's work");
    wait(60);
    // One of them wrote the file; the other found it replaced and left it.
    const bool main_wrote = cell_in_file(path, 1, 0) == "main's work";
    const bool second_wrote = cell_in_file(path, 2, 0) == "second's work";
    ASSERT_NE(main_wrote, second_wrote) << "exactly one window's work is in the file";
    AppWindow& writer = main_wrote ? *main : *second;
    AppWindow& stopped = main_wrote ? *second : *main;
    EXPECT_TRUE(changed_cards(writer).empty()) << "a window's own saves never count as someone else's";
    ASSERT_EQ(changed_cards(stopped),
              std::vector<std::string>{"Auto-save stopped: shared.vantor was changed outside this window"});
    EXPECT_TRUE(stopped.state.read().has_unsaved_changes(app)) << "its work is still unsaved, and the quit asks";

    // Left longer: still not written over, and told once.
    const std::string writers_file = bytes_of(path);
    wait(60);
    EXPECT_EQ(bytes_of(path), writers_file);
    EXPECT_EQ(changed_cards(stopped).size(), 1u);

    // The stopped window's own Save keeps the writer's file aside.
    stopped.state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.do_save_task(cx).detach(); });
    settle();
    EXPECT_EQ(bytes_of(file("shared.vantor.bak")), writers_file);
    EXPECT_EQ(cell_in_file(path, main_wrote ? 2 : 1, 0), main_wrote ? "second's work" : "main's work");
    EXPECT_FALSE(stopped.state.read().has_unsaved_changes(app));
    EXPECT_EQ(changed_cards(stopped).size(), 1u) << "the save it was told about adds no second card";

    // The writer, edited again, now finds the file replaced in its turn.
    const std::string stopped_file = bytes_of(path);
    type_in(writer, 3, "more");
    wait(60);
    EXPECT_EQ(bytes_of(path), stopped_file);
    EXPECT_EQ(changed_cards(writer).size(), 1u);
}

TEST_F(ProjectSave, AFileAnotherProgramReplacedIsKeptAsideAtTheNextSave) {
    using replaced::bytes_of;
    using replaced::cell_in_file;
    using replaced::changed_cards;
    const std::filesystem::path path = file("books.vantor");
    testing::save_fixture(testing::sheets_project({"Data"}), path);
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.confirm_unsaved_changes(project_action::OpenPath{path}, &win(), cx);
    });
    // Saves of this window alone, by hand and automatically, never warn.
    type_into(0, 0, 1, 0, "first");
    save();
    type_into(0, 0, 1, 0, "second");
    for (int s = 0; s < 60; s += 5) {
        dispatcher->advance_clock(std::chrono::seconds(5));
        settle();
    }
    ASSERT_EQ(cell_in_file(path, 1, 0), "second");
    EXPECT_TRUE(changed_cards(*main).empty());

    // Another program writes the file; the user goes on and saves.
    testing::save_fixture(testing::sheets_project({"Theirs"}), path);
    const std::string theirs = bytes_of(path);
    type_into(0, 0, 1, 0, "mine");
    save();
    EXPECT_EQ(changed_cards(*main), std::vector<std::string>{"Save: books.vantor was changed outside this window"});
    EXPECT_EQ(bytes_of(file("books.vantor.bak")), theirs);
    EXPECT_EQ(cell_in_file(path, 1, 0), "mine");
    EXPECT_FALSE(state().has_unsaved_changes(app));

    // The file is this window's again: the next save neither warns nor
    // touches the copy kept.
    type_into(0, 0, 1, 0, "mine again");
    save();
    EXPECT_EQ(cell_in_file(path, 1, 0), "mine again");
    EXPECT_EQ(changed_cards(*main).size(), 1u);
    EXPECT_EQ(bytes_of(file("books.vantor.bak")), theirs);
}

// Ctrl+S and then quitting at once: the title says saved, so nothing asks,
// and the program's end would drop a write still waiting for its worker.
// The quit waits for the file; a write that fails keeps the program open.
TEST_F(ProjectSave, QuittingRightAfterASaveWaitsForTheFile) {
    using replaced::cell_in_file;
    const std::filesystem::path gone = folder.path / "gone";
    std::filesystem::create_directories(gone);
    const std::filesystem::path path = gone / "q.vantor";
    save_as(path);
    ASSERT_TRUE(std::filesystem::exists(path));

    // The folder goes away: the save fails and the program stays.
    std::filesystem::remove_all(gone);
    type_into(0, 0, 0, 0, "lost?");
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    EXPECT_FALSE(state().has_unsaved_changes(app)) << "marked saved as the write is dispatched";
    quit_app_handler(app, main->state.downgrade());
    EXPECT_FALSE(AppWindows::of(app).quitting) << "the quit waits for the write";
    settle();
    EXPECT_FALSE(AppWindows::of(app).quitting) << "a failed write keeps the program open";
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().rfind("Save failed: ", 0), 0u) << messages().back();
    EXPECT_TRUE(state().has_unsaved_changes(app));

    // With the folder back, Save then quit: the quit begins once the file
    // holds the work.
    std::filesystem::create_directories(gone);
    type_into(0, 0, 0, 0, "last words");
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    quit_app_handler(app, main->state.downgrade());
    EXPECT_FALSE(AppWindows::of(app).quitting);
    EXPECT_NE(cell_in_file(path, 0, 0), "last words") << "the write has not run yet";
    settle();
    EXPECT_TRUE(AppWindows::of(app).quitting);
    EXPECT_EQ(cell_in_file(path, 0, 0), "last words");
}

TEST_F(ProjectSave, ATypedProjectComesBackWhole) {
    type_into(0, 0, 0, 0, "Region");
    type_into(0, 0, 1, 0, "North");
    type_into(0, 0, 2, 0, "12.5");
    type_into(0, 0, 2, 1, "=A3*2");
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.select_cell(1, 0, false);
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
        t.set_col_widths({1}, 150.0f);
        t.view.hidden_rows = {3};
        t.rebuild_visible_rows();
        scx.notify();
    });
    auto bold = [](const DataTable& t, uint64_t row, uint64_t col) {
        const sheetcore::Font* f = t.format.style_sheet ? t.format.style_sheet->font(t.cell_style(row, col).font) : nullptr;
        return f && f->bold;
    };
    ASSERT_TRUE(bold(sheet_at(0, 0).read(), 1, 0));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Q1/Q2", cx);
        a.add_sheet_tab(cx);
        a.set_tab_folder(2, std::string("Reports"), cx);
    });
    save_as(file("typed.vantor"));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
    win().dispatch_action(open_recent_project_action(state().project.recent_projects.front()));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Q1/Q2", "Sheet 2"}));
    EXPECT_EQ(text_at(0, 0, 1, 0), "North");
    EXPECT_EQ(text_at(0, 0, 2, 1), "25");
    const DataTable& t = sheet_at(0, 0).read();
    EXPECT_TRUE(bold(t, 1, 0));
    EXPECT_FALSE(bold(t, 0, 0));
    EXPECT_EQ(t.view.col_widths.at(1), 150.0f);
    EXPECT_TRUE(t.view.hidden_rows.count(3));
    EXPECT_EQ(state().folders.tab_folders.at(2), "Reports");
    EXPECT_EQ(state().project.project_name, "typed");
    EXPECT_FALSE(state().has_unsaved_changes(app));
}

// A query result the user types into is kept with the project: a formula
// typed beside the result's rows is in the file and computes again after a
// reopen. A result left as it came stays out of the file.
TEST_F(ProjectSave, AQueryResultTypedIntoIsSavedAndComesBack) {
    const auto run = [&](const std::string& sql) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.ensure_query_tab(cx).editor.update(
                app, [&](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text(sql, tcx); });
            a.run_query(cx);
        });
    };
    run("SELECT * FROM (VALUES (1.25), (2.5)) t(a)");
    run("SELECT 7 AS b");
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Temp 1", "Temp 2"})) << (messages().empty() ? "" : messages().back());
    ASSERT_TRUE(state().workspace.panes[0].tabs[1].temporary);

    type_into(0, 1, 3, 0, "=SUM(A2:A3)");
    EXPECT_EQ(text_at(0, 1, 3, 0), "3.75");
    EXPECT_FALSE(state().workspace.panes[0].tabs[1].temporary) << "the edited result is the project's now";
    EXPECT_TRUE(state().workspace.panes[0].tabs[2].temporary) << "the untouched result stays temporary";

    save_as(file("result.vantor"));
    ASSERT_TRUE(messages().empty()) << messages().back();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(state().project.recent_projects.front()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Temp 1"}));
    EXPECT_EQ(text_at(0, 1, 0, 0), "a");
    EXPECT_EQ(text_at(0, 1, 1, 0), "1.25");
    EXPECT_EQ(text_at(0, 1, 3, 0), "3.75");
    EXPECT_EQ(sheet_at(0, 1).read().cell_input_text(3, 0), "=SUM(A2:A3)");
}

// A file loaded whole into a sheet is queried by its header's names, and
// still so once the project is saved and opened again, when the sheet holds
// the file's rows as cells: a query tab written against the names runs as
// before, over every row under the header. A sheet typed by hand keeps the
// letters.
TEST_F(ProjectSave, AFileLoadedIntoASheetIsQueriedByItsHeaderAfterAReopen) {
    configs::Config c = configs::Config::defaults();
    c.spreadsheet_threshold = uint64_t{64} << 20;
    configs::install_config(app, std::move(c));
    const std::filesystem::path csv = file("sales.csv");
    std::ofstream(csv, std::ios::binary) << "name,qty,day\nann,3,2024-03-01\nbob,4,2024-03-02\nann,4,2024-03-05\n";
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(csv, cx); });
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        ASSERT_TRUE(a.query.csv_import);
        a.query.csv_import->header = true;
        a.load_csv_import(cx);
    });
    type_into(0, 0, 0, 0, "total");
    type_into(0, 0, 1, 0, "5");
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "sales"})) << (messages().empty() ? "" : messages().back());
    using Rows = std::vector<std::vector<std::string>>;
    const std::string by_name =
        "SELECT name, sum(qty) AS total, max(day) - min(day) AS span FROM sales GROUP BY name ORDER BY name";
    const Rows want{{"name", "total", "span"}, {"ann", "7", "4"}, {"bob", "4", "0"}};
    const Rows typed{{"A"}, {"total"}, {"5"}};
    ASSERT_EQ(query(by_name), want);
    ASSERT_EQ(query("SELECT A FROM \"Sheet 1\""), typed);

    save_as(file("sales.vantor"));
    ASSERT_TRUE(messages().empty()) << messages().back();
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(state().project.recent_projects.front()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "sales"}));
    EXPECT_EQ(query(by_name), want) << "the names of the file's header after the reopen";
    EXPECT_EQ(query("SELECT count(*) AS n FROM sales"), (Rows{{"n"}, {"3"}})) << "the header row is no record";
    EXPECT_EQ(query("SELECT A FROM \"Sheet 1\""), typed);
}

// SQL reads the sheets of the project open now: a new project's sheet in
// the place of one queried before, typed as often, is read anew.
TEST_F(ProjectSave, SqlReadsTheNewProjectsSheetNotTheOneBefore) {
    type_into(0, 0, 0, 0, "1");
    ASSERT_EQ(query("SELECT A FROM \"Sheet 1\""), (std::vector<std::vector<std::string>>{{"A"}, {"1"}}));
    save_as(file("first.vantor"));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    type_into(0, 0, 0, 0, "2");
    EXPECT_EQ(query("SELECT A FROM \"Sheet 1\""), (std::vector<std::vector<std::string>>{{"A"}, {"2"}}));
}

// Ctrl+S and Ctrl+Shift+S while a cell is still being typed save what is
// typed: the file holds it, and nothing is left unsaved.
TEST_F(ProjectSave, CtrlSWhileTypingSavesTheTypedText) {
    ASSERT_TRUE(bind_default_keys(app).ok());
    type_into(0, 0, 0, 0, "kept");
    save_as(file("typing.vantor"));
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.select_cell(1, 0, false);
        scx.notify();
    });
    win().focus(sheet_at(0, 0).read().frame.focus_handle);
    draw();
    ASSERT_TRUE(win().simulate_keystrokes("d r a f t"));
    draw();
    ASSERT_EQ(sheet_at(0, 0).read().edit.edit_mode, datatable::EditMode::Editing);
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-s"));
    settle();

    EXPECT_EQ(sheet_at(0, 0).read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(text_at(0, 0, 1, 0), "draft");
    EXPECT_FALSE(state().has_unsaved_changes(app));
    // Save As takes the typing the same way.
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.select_cell(2, 0, false);
        scx.notify();
    });
    win().focus(sheet_at(0, 0).read().frame.focus_handle);
    draw();
    ASSERT_TRUE(win().simulate_keystrokes("m o r e"));
    desktop.answers.push_back(std::vector<std::string>{file("typing2.vantor").string()});
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-shift-s"));
    settle();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    std::optional<projectdef::Project> saved;
    auto in_file = [&](uint64_t row, uint64_t col) -> std::string {
        const projectdef::ProjectSheet& sheet = saved->sheets.at(0);
        for (const projectdef::CellEdit& e : sheet.cell_edits)
            if (e.row == row && e.col == col) return e.value;
        if (row < sheet.rows.size() && col < sheet.rows[row].size()) return sheet.rows[row][col];
        return "";
    };
    for (const char* name : {"typing.vantor", "typing2.vantor"}) {
        auto opened = projectdef::project_open(file(name).string(), std::nullopt);
        ASSERT_TRUE(opened) << name << ": " << opened.message();
        saved = std::move(*opened);
        EXPECT_EQ(in_file(0, 0), "kept") << name;
        EXPECT_EQ(in_file(1, 0), "draft") << name;
    }
    EXPECT_EQ(in_file(2, 0), "more");
}

// A pivot made with the pivot dialog over a typed sheet, saved from the
// window: an independent reader (openpyxl) finds a pivot
// table at the pivot's anchor over the typed range.
TEST_F(ProjectSave, APivotFromTheDialogIsInTheSavedWorkbook) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "7"}, {"North", "5"}};
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 2; ++c) type_into(0, 0, r, c, cells[r][c]);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Data", cx);
        a.open_pivot_dialog(cx);
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
        a.pivot_dialog.range_text = "Data!A1:B4";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    settle();
    ASSERT_EQ(names().size(), 2u);
    const SheetHandle target = sheet_at(0, 1);
    ASSERT_EQ(target.read().view.embedded_pivots.size(), 1u);
    const datatable::EmbeddedPivot& pivot = target.read().view.embedded_pivots[0];
    const std::string anchor = datatable::column_label(pivot.anchor_col) + std::to_string(pivot.anchor_row + 1);
    // Save As writes the project file, a workbook package; the reader
    // takes it by a workbook's extension.
    save_as(file("pivot.vantor"));
    ASSERT_EQ(head(file("pivot.vantor"), 2), "PK");
    std::filesystem::copy_file(file("pivot.vantor"), file("pivot.xlsx"));
    const std::string cmd = "/usr/bin/python3 " + std::string(VANTORIX_SOURCE_ROOT) +
                            "/projectdef/xlsx/tests/data/print_rules.py " + file("pivot.xlsx").string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    const std::string sheet = names()[1];
    EXPECT_NE(output.find(sheet + " pivot " + anchor + ":"), std::string::npos) << output;
    EXPECT_NE(output.find(" over Data!A1:B4 fields Region, Amount"), std::string::npos) << output;
}

TEST_F(ProjectSave, KeptContentIsWrittenBackUnchanged) {
    projectdef::Project p = sheets_project({"Main", "Closed"}, {false, true});
    p.papers = {{"Paper 3", "= Report", 0.4f, false, "Docs"}};
    p.query_tabs = {{5, "Revenue", "select 1", std::nullopt, true, std::nullopt}};
    p.macros = {{"hello", std::string("says hi"), {}, true, "hello"}};
    p.macros_js = "function hello() { return 1; }\n";
    p.defined_names = {{"Rate", "=Main!$B$1"}};
    p.folders = {{"Docs", true}};
    p.resources = {{"logo.txt", "", 4, "text/plain", std::make_shared<const std::string>("logo")}};
    projectdef::WarehouseConnection c;
    c.name = "prod";
    c.id = 9;
    c.credentials_encrypted = "sealed";
    p.connections = {c};
    p.warehouse_query_counter = 4;
    save_fixture(p, file("kept.vantor"));
    win().dispatch_action(open_recent_project_action(file("kept.vantor").string()));
    settle();
    EXPECT_EQ(state().workspace.paper_counter, 4u);
    EXPECT_EQ(state().sql.next_query_tab_id, 6u);
    save();
    auto back = projectdef::project_open(file("kept.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->papers, p.papers);
    EXPECT_EQ(back->query_tabs, p.query_tabs);
    EXPECT_EQ(back->macros, p.macros);
    EXPECT_EQ(back->macros_js, p.macros_js);
    EXPECT_EQ(back->defined_names, p.defined_names);
    EXPECT_EQ(back->folders, p.folders);
    EXPECT_EQ(back->resources, p.resources);
    ASSERT_EQ(back->connections.size(), 1u);
    EXPECT_EQ(back->connections[0].name, "prod");
    EXPECT_EQ(back->warehouse_query_counter, 4u);
    EXPECT_EQ(back->project_id, p.project_id);
    ASSERT_EQ(back->tabs.size(), 2u);
    EXPECT_EQ(back->tabs[1].name, "Closed");
    EXPECT_TRUE(back->tabs[1].hidden);
}

// A project's Papers come back as tabs: what is typed into one is saved,
// each Paper once, with its split and its place among the closed tabs.
TEST_F(ProjectSave, APapersTabComesBackWithTheProjectAndWhatIsTypedIntoItIsSaved) {
    projectdef::Project p = sheets_project({"Main"});
    p.papers = {{"Report", "= Q1\n", 0.35f, false, ""}, {"Draft", "notes", 0.6f, true, "Old"}};
    p.folders = {{"Old", true}};
    save_fixture(p, file("papers.vantor"));
    win().dispatch_action(open_recent_project_action(file("papers.vantor").string()));
    settle();
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 2u);
    ASSERT_EQ(state().workspace.panes[0].tabs[1].name, "Report");
    click("ptab-0-1");
    settle();
    const ui::Entity<TypstTab> report = *state().workspace.panes[0].tabs[1].paper();
    ASSERT_TRUE(report.read().editor) << "the Paper's editor is drawn";
    click("typst-editor-input");
    report.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.text().size(), icx);
    });
    win().simulate_input("Sales rose.");
    settle();
    save();
    auto back = projectdef::project_open(file("papers.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->papers.size(), 2u) << "each Paper once";
    EXPECT_EQ(back->papers[0], (projectdef::PaperRecord{"Report", "= Q1\nSales rose.", 0.35f, false, ""}));
    EXPECT_EQ(back->papers[1], (projectdef::PaperRecord{"Draft", "notes", 0.6f, true, "Old"}));

    win().dispatch_action(open_recent_project_action(file("papers.vantor").string()));
    settle();
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 2u);
    EXPECT_EQ(state().workspace.panes[0].tabs[1].paper()->read().text, "= Q1\nSales rose.");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// Every member a sheet's record carries, and the window's own state, pass
// through Save As, New Project and Open unchanged.
TEST_F(ProjectSave, TheWholeSheetRecordPassesThroughTheWindow) {
    type_into(0, 0, 0, 0, "42");
    type_into(0, 0, 0, 1, "=A1*2");
    type_into(0, 0, 1, 0, "text, with \"quotes\"");
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.select_cell(1, 0, false);
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
        t.set_col_widths({2}, 140.0f);
        t.replace_row_heights({{2, 40.0f}});
        t.view.hidden_rows = {3};
        t.view.hidden_cols = {5};
        t.rebuild_visible_cols();
        t.rebuild_visible_rows();
        t.apply_freeze(1, 1);
        (void)t.load_merges(std::vector<sheetcore::MergeRecord>{{8, 0, 2, 3}});
        t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 0, "https://example.org", "site"}});
        datatable::ValidationRule rule;
        rule.kind = "list";
        rule.range = formula::CellRange{8, 0, 9, 0};
        rule.formula1 = "a,b";
        datatable::set_validation_rules(t, {rule});
        t.view.cursor = datatable::Cell{4, 2};
        t.view.selection_anchor = t.view.cursor;
        scx.notify();
    });
    projectdef::ExcelSheetExtras extras;
    extras.tab_color = projectdef::RgbaColor{1, 0, 0, 1};
    extras.autofilter = formula::CellRange{0, 0, 6, 2};
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.kept.excel_extras[a.workspace.panes[0].tabs[0].id] = extras;
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
        a.close_tab_keep(0, 2, cx);
        a.set_tab_folder(2, std::string("Reports"), cx);
        a.workspace.panes[0].active = 1;
    });
    type_into(0, 1, 0, 0, "second");
    auto record = [&](const DataTable& t) {
        const projectdef::ExcelSheetExtras* e = nullptr;
        const uint64_t first = state().workspace.panes[0].tabs[0].id;
        if (auto it = state().project.kept.excel_extras.find(first); it != state().project.kept.excel_extras.end())
            e = &it->second;
        auto r = projectdef::collect_sheet_record(t, {"Sheet 1", e});
        EXPECT_TRUE(r) << r.message();
        return r ? *r : projectdef::ProjectSheet{};
    };
    const projectdef::ProjectSheet before = record(sheet_at(0, 0).read());
    save_as(file("whole.vantor"));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("whole.vantor").string()));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    EXPECT_EQ(state().workspace.closed_tabs[0].name, "Sheet 3");
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(state().folders.tab_folders.at(2), "Reports");
    EXPECT_EQ(text_at(0, 1, 0, 0), "second");
    const projectdef::ProjectSheet after = record(sheet_at(0, 0).read());
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.cell_edits, before.cell_edits);
    EXPECT_EQ(after.cell_styles, before.cell_styles);
    EXPECT_EQ(after.col_widths, before.col_widths);
    EXPECT_EQ(after.hidden_rows, before.hidden_rows);
    EXPECT_EQ(after.frozen_rows, before.frozen_rows);
    EXPECT_EQ(after.merges, before.merges);
    EXPECT_EQ(after.excel, before.excel);
    EXPECT_EQ(after.cursor_row, before.cursor_row);
    EXPECT_EQ(after, before);
}

// What a menu command changes on a sheet without touching a cell's text
// (a filter, hidden rows, a column fitted to its text) is unsaved work: the
// quit asks, Save writes it and it is there after the project is opened again.
TEST_F(ProjectSave, ChangesBesideTheCellsAreUnsavedWorkAndSurviveAReopen) {
    std::vector<ui::Subscription> handlers = install_app_wide_handlers(app, main->state.downgrade());
    struct Case {
        const char* what;
        const char* action;
        std::function<bool(const DataTable&)> holds;
    };
    const Case cases[] = {
        {"a filter", zorbel::DataCreateFilter, [](const DataTable& t) { return t.filter.filter_enabled && t.filter.header_row == 0u; }},
        {"a hidden row", zorbel::HideRows, [](const DataTable& t) { return t.view.hidden_rows.count(0) == 1; }},
        {"a fitted column", zorbel::FormatAutoFitColWidth,
         [](const DataTable& t) { return !t.view.col_widths.empty() && t.view.col_widths[0] > 150.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = file(std::string(c.what) + ".vantor");
        type_into(0, 0, 0, 0, "a header much wider than the column it is in");
        type_into(0, 0, 1, 0, "x");
        save_as(path);
        ASSERT_FALSE(state().has_unsaved_changes(app));
        sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = datatable::Cell{0, 0};
            t.view.selection_anchor = datatable::Cell{0, 0};
            scx.notify();
        });
        win().dispatch_action(ui::Action(c.action));
        settle();
        ASSERT_TRUE(c.holds(sheet_at(0, 0).read()));
        EXPECT_TRUE(state().has_unsaved_changes(app));
        // Quitting asks; Cancel keeps the window.
        app.dispatch_global_action(ui::Action(zorbel::QuitApp));
        settle();
        ASSERT_NE(main->window->active_prompt(), nullptr);
        answer_prompt(2);
        save();
        EXPECT_FALSE(state().has_unsaved_changes(app));
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        win().dispatch_action(open_recent_project_action(path.string()));
        settle();
        EXPECT_TRUE(c.holds(sheet_at(0, 0).read())) << "kept by the file";
        EXPECT_FALSE(state().has_unsaved_changes(app)) << "as opened";
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        if (main->window->active_prompt()) answer_prompt(1);
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A project file holding every record family away from its defaults opens
// in the window, and Save As writes every record again as it was read: no
// setting is lost or altered by the sheets, pivots, Papers and macros the
// window makes of them.
TEST_F(ProjectSave, EveryRecordOfAnOpenedProjectIsSavedAgainAsItWas) {
    const projectdef::Project want = projectdef::testing::every_setting_project();
    save_fixture(want, file("every.vantor"));
    win().dispatch_action(open_recent_project_action(file("every.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Data"}));  // "Pivots" is hidden
    save_as(file("again.vantor"));
    auto got = projectdef::project_open(file("again.vantor").string(), std::nullopt);
    ASSERT_TRUE(got) << got.message();
    EXPECT_EQ(got->read_warnings, std::vector<std::string>{});
    ASSERT_EQ(got->sheets.size(), want.sheets.size());
    for (size_t i = 0; i < want.sheets.size(); ++i) {
        SCOPED_TRACE(want.tabs[i].name);
        const projectdef::ProjectSheet& a = got->sheets[i];
        const projectdef::ProjectSheet& b = want.sheets[i];
        // A sheet of the window is at least 26 columns wide; the pivots'
        // sheet holds their output now.
        if (i == 0) {
            ASSERT_EQ(a.rows.size(), b.rows.size());
            for (size_t r = 0; r < b.rows.size(); ++r) {
                ASSERT_GE(a.rows[r].size(), b.rows[r].size());
                EXPECT_EQ(std::vector<std::string>(a.rows[r].begin(), a.rows[r].begin() + b.rows[r].size()), b.rows[r]);
            }
        }
        EXPECT_EQ(a.cell_edits, b.cell_edits);
        if (i == 0) {  // the rows shown among those that hold data
            std::vector<std::uint64_t> shown = a.visible_rows;
            std::erase_if(shown, [&](std::uint64_t r) { return r >= b.rows.size(); });
            EXPECT_EQ(shown, b.visible_rows);
        }
        EXPECT_EQ(a.visible_cols, b.visible_cols);
        EXPECT_EQ(a.h_scroll, b.h_scroll);
        EXPECT_EQ(a.hidden_rows, b.hidden_rows);
        EXPECT_EQ(a.frozen_rows, b.frozen_rows);
        EXPECT_EQ(a.frozen_cols, b.frozen_cols);
        EXPECT_EQ(a.cursor_row, b.cursor_row);
        EXPECT_EQ(a.cursor_col, b.cursor_col);
        EXPECT_EQ(a.query_sql, b.query_sql);
        EXPECT_EQ(a.query_source_sheet, b.query_source_sheet);
        EXPECT_EQ(a.query_origin, b.query_origin);
        EXPECT_EQ(a.cell_styles, b.cell_styles);
        EXPECT_EQ(a.row_styles, b.row_styles);
        EXPECT_EQ(a.col_styles, b.col_styles);
        EXPECT_EQ(a.cell_type_flags, b.cell_type_flags);
        EXPECT_EQ(a.row_type_flags, b.row_type_flags);
        EXPECT_EQ(a.col_type_flags, b.col_type_flags);
        EXPECT_EQ(a.merges, b.merges);
        EXPECT_EQ(a.filter_state, b.filter_state);
        EXPECT_EQ(a.conditional_rules, b.conditional_rules);
        EXPECT_EQ(a.excel.row_heights, b.excel.row_heights);
        EXPECT_EQ(a.excel.hidden_cols, b.excel.hidden_cols);
        EXPECT_EQ(a.excel.tab_color, b.excel.tab_color);
        EXPECT_EQ(a.excel.autofilter, b.excel.autofilter);
        EXPECT_EQ(a.excel.hyperlinks, b.excel.hyperlinks);
        EXPECT_EQ(a.excel.validations, b.excel.validations);
        EXPECT_EQ(a.plots, b.plots);
        EXPECT_EQ(a.embedded_pivots, b.embedded_pivots);
        ASSERT_GE(a.col_widths.size(), b.col_widths.size());
        EXPECT_EQ(std::vector<float>(a.col_widths.begin(), a.col_widths.begin() + b.col_widths.size()), b.col_widths);
    }
    // The macro editor is a tool tab, which a project does not keep open.
    std::vector<projectdef::TabMeta> sheet_tabs = want.tabs;
    std::erase_if(sheet_tabs, [](const projectdef::TabMeta& t) { return t.kind != projectdef::TabMetaKind::SheetTab; });
    EXPECT_EQ(got->tabs, sheet_tabs);
    EXPECT_EQ(got->macros, want.macros);
    EXPECT_EQ(got->macros_js, want.macros_js);
    EXPECT_EQ(got->papers, want.papers);
    EXPECT_EQ(got->folders, want.folders);
    EXPECT_EQ(got->plot_theme_id, want.plot_theme_id);
    EXPECT_EQ(got->query_tabs, want.query_tabs);
    EXPECT_EQ(got->defined_names, want.defined_names);
    ASSERT_EQ(got->resources.size(), want.resources.size());
    for (size_t i = 0; i < want.resources.size(); ++i) {
        EXPECT_EQ(got->resources[i].name, want.resources[i].name);
        EXPECT_EQ(got->resources[i].folder, want.resources[i].folder);
        EXPECT_EQ(got->resources[i].mime, want.resources[i].mime);
        ASSERT_TRUE(got->resources[i].bytes);
        EXPECT_EQ(*got->resources[i].bytes, *want.resources[i].bytes);
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A local query's result, kept as a sheet, is saved with its query: opened
// again, its tab's menu still offers the query in the SQL bar.
TEST_F(ProjectSave, AKeptQueryResultReopensWithItsQuery) {
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.ensure_query_tab(cx).editor.update(
            app, [](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text("select 9 as nine", tcx); });
    });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_query(cx); });
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Temp 1"}));
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.accept_temporary_tab(0, 1, cx); });
    const std::optional<std::string> query = state().workspace.panes[0].tabs[1].source_query;
    ASSERT_TRUE(query);
    save_as(file("query.vantor"));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("query.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Temp 1"}));
    EXPECT_EQ(state().workspace.panes[0].tabs[1].source_query, query);
    act([](VantorApp& a, ui::Context<VantorApp>&) { a.panes.tab_context_menu = TabMenu{0, 1, a.workspace.panes[0].tabs[1].id}; });
    EXPECT_EQ(win().text("ctx-edit-query"), std::optional<std::string>("Edit Query"));
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// What the window keeps of an opened sheet beside its grid (its tab colour
// and autofilter range) stays with the sheet when its tab is renamed, and
// does not pass to another tab given the old name.
TEST_F(ProjectSave, ARenamedSheetKeepsItsTabColourAndAutofilter) {
    const projectdef::Project want = projectdef::testing::every_setting_project();
    save_fixture(want, file("every.vantor"));
    win().dispatch_action(open_recent_project_action(file("every.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Data"}));
    act([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Sales", cx);
        a.add_sheet_tab(cx);
        a.rename_tab(0, 1, "Data", cx);
    });
    ASSERT_EQ(names(), (std::vector<std::string>{"Sales", "Data"}));
    save_as(file("renamed.vantor"));
    auto got = projectdef::project_open(file("renamed.vantor").string(), std::nullopt);
    ASSERT_TRUE(got) << got.message();
    ASSERT_EQ(got->tabs.at(0).name, "Sales");
    const projectdef::ExcelSheetExtras& sales = got->sheets.at(got->tabs[0].sheet_index).excel;
    EXPECT_EQ(sales.tab_color, want.sheets[0].excel.tab_color);
    EXPECT_EQ(sales.autofilter, want.sheets[0].excel.autofilter);
    ASSERT_EQ(got->tabs.at(1).name, "Data");
    const projectdef::ExcelSheetExtras& fresh = got->sheets.at(got->tabs[1].sheet_index).excel;
    EXPECT_EQ(fresh.tab_color, std::nullopt);
    EXPECT_EQ(fresh.autofilter, std::nullopt);
}

// A rename reaches what the project keeps: a closed sheet's formula and
// the workbook's defined names name the sheet by its new name after a save
// and a reopen, and the formula still reads it.
TEST_F(ProjectSave, ARenamedSheetIsNamedSoEverywhereAfterAReopen) {
    projectdef::Project p = sheets_project({"Main", "Report"});
    p.defined_names = {{"Rate", "=Main!$B$1"}, {"Main!Local", "=SUM(Main!$B$1:$B$2)"}, {"Other", "=Report!$A$1"}};
    save_fixture(p, file("names.vantor"));
    win().dispatch_action(open_recent_project_action(file("names.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Main", "Report"}));
    type_into(0, 1, 0, 2, "=Main!B1*10");
    ASSERT_EQ(text_at(0, 1, 0, 2), "10");
    act([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.close_tab_keep(0, 1, cx);
        a.rename_tab(0, 0, "Main 2024", cx);
    });
    save();
    auto back = projectdef::project_open(file("names.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->defined_names,
              (std::vector<projectdef::DefinedName>{{"Rate", "='Main 2024'!$B$1"},
                                                    {"Main 2024!Local", "=SUM('Main 2024'!$B$1:$B$2)"},
                                                    {"Other", "=Report!$A$1"}}));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("names.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Main 2024"}));
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    const SheetHandle* report = state().workspace.closed_tabs[0].sheet();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->read().raw_cell_text(0, 2), "='Main 2024'!B1*10");
    // Opened again from the project tree, it reads the renamed sheet.
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { on_file_tree_row_click(a, "hidden-0", nullptr, cx); });
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Main 2024", "Report"}));
    EXPECT_EQ(text_at(0, 1, 0, 2), "10");
}


// The texts of a workbook's first column as another program reads them,
// each with whether its format marks it as typed after an apostrophe.
std::vector<std::pair<std::string, bool>> workbook_texts(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::pair<std::string, bool>> out;
    auto book = xlsx::WorkbookReader::open(bytes);
    EXPECT_TRUE(book) << book.message();
    if (!book) return out;
    auto cells = (*book)->read_cells(0);
    EXPECT_TRUE(cells) << cells.message();
    if (!cells) return out;
    for (const xlsx::ReadCell& c : *cells)
        if (c.col == 0) out.emplace_back(c.value.text, (*book)->quote_prefix(c.style));
    return out;
}

// Texts typed after an apostrophe, saved as a workbook: another program
// reads them without the apostrophe (as texts, by the quote prefix), and
// the workbook opens again with the texts as typed.
TEST_F(ProjectSave, TextsTypedAfterAnApostropheReachAWorkbookWithoutIt) {
    save_fixture(sheets_project({"Book"}), file("typed.xlsx"));
    win().dispatch_action(open_recent_project_action(file("typed.xlsx").string()));
    settle();
    type_into(0, 0, 0, 0, "'007");
    type_into(0, 0, 1, 0, "'=1+1");
    type_into(0, 0, 2, 0, "'it's");
    type_into(0, 0, 3, 0, "=LEN(A1)&\"/\"&ISTEXT(A1)&\"/\"&LEN(A3)");
    ASSERT_EQ(text_at(0, 0, 3, 0), "3/TRUE/4");
    save();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    using Seen = std::vector<std::pair<std::string, bool>>;
    const Seen seen = workbook_texts(file("typed.xlsx"));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(Seen(seen.begin(), seen.begin() + 3), (Seen{{"007", true}, {"=1+1", true}, {"it's", true}}));

    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("typed.xlsx").string()));
    settle();
    const DataTable& t = sheet_at(0, 0).read();
    EXPECT_EQ(t.cell_input_text(0, 0), "'007");
    EXPECT_EQ(t.cell_input_text(1, 0), "'=1+1");
    EXPECT_EQ(t.cell_input_text(2, 0), "'it's");
    EXPECT_EQ(text_at(0, 0, 3, 0), "3/TRUE/4");
}

// Another program's workbook with a text kept as a text by its quote
// prefix (a code with a leading zero) and a text that begins with "=":
// both open as texts, and saving the workbook gives the other program the
// same texts, without an apostrophe in them.
TEST_F(ProjectSave, AnotherProgramsTextsComeBackToItUnchanged) {
    {
        xlsx::Workbook book;
        xlsx::Worksheet& ws = book.add_worksheet();
        xlsx::Format quoted;
        quoted.quote_prefix = true;
        const xlsx::FormatId quote = book.add_format(quoted);
        ASSERT_TRUE(ws.write_string(0, 0, "02134", quote));
        ASSERT_TRUE(ws.write_string(1, 0, "=not a formula"));
        ASSERT_TRUE(ws.write_string(2, 0, "plain"));
        auto bytes = book.save(xlsx::ZipMethod::Store);
        ASSERT_TRUE(bytes);
        std::ofstream(file("other.xlsx"), std::ios::binary) << *bytes;
    }
    win().dispatch_action(open_recent_project_action(file("other.xlsx").string()));
    settle();
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(0, 0), "'02134");
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(1, 0), "'=not a formula");
    type_into(0, 0, 0, 1, "=ISTEXT(A1)&\"/\"&LEN(A1)&\"/\"&LEN(A2)");
    EXPECT_EQ(text_at(0, 0, 0, 1), "TRUE/5/14");
    save();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    using Seen = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(workbook_texts(file("other.xlsx")), (Seen{{"02134", true}, {"=not a formula", true}, {"plain", false}}));
}

// A plain save files the key of the connections' credentials in the secret
// store, the file never holding it. When the store refuses it, the saved
// connections would not open once the window lets go of the key: the save
// says so, once for the project, while a password's file (which carries the
// key) and a store that takes it say nothing.
TEST_F(ProjectSave, ASecretStoreThatRefusesTheKeyIsToldAtTheSave) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    const std::string title = "Save: the secret store did not keep the key of the warehouse credentials";
    const struct {
        const char* what;
        const char* file;
        bool with_password;
        std::optional<std::string> store_refuses;
        bool told;
    } cases[] = {
        {"a plain save, the store refusing", "plain.vantor", false, "secret store: locked", true},
        {"a protected workbook, the store refusing", "book.xlsx", true, "secret store: locked", true},
        {"a password's project file, the store refusing", "vault.vantor", true, "secret store: locked", false},
        {"a plain save, the store taking it", "kept.vantor", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->keys.clear();
        store->fail_store = c.store_refuses;
        const projectdef::CredentialKey key = projectdef::new_credential_key();
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.new_project(cx);
            projectdef::WarehouseConnection conn;
            conn.id = 0x51;
            conn.name = "orders";
            conn.kind = projectdef::BackendKind::Sqlite;
            conn.credentials_encrypted = projectdef::seal_credentials_blob("{\"kind\":\"sqlite\"}", key).value();
            a.sql.connections.push_back(std::move(conn));
            a.project.credential_key = key;
            if (c.with_password) a.save_project_as(file(c.file), SecretText(std::string_view("tiger")), cx);
            else a.save_project_as(file(c.file), std::nullopt, cx);
        });
        settle();
        ASSERT_TRUE(std::filesystem::exists(file(c.file)));
        EXPECT_FALSE(state().has_unsaved_changes(app)) << "the save itself succeeded";
        const auto titles = messages();
        const auto told = std::count(titles.begin(), titles.end(), title);
        EXPECT_EQ(told, c.told ? 1 : 0);
        if (c.told) {
            const auto& cards = state().notices.notifications;
            auto card = std::find_if(cards.begin(), cards.end(), [&](const Notification& n) { return n.message == title; });
            ASSERT_NE(card, cards.end());
            ASSERT_TRUE(card->detail);
            EXPECT_TRUE(card->detail->starts_with("secret store: locked\n")) << *card->detail;
            EXPECT_EQ(card->kind, NotificationKind::Warning);
        }
        // Another save of the same project: no second card.
        type_into(0, 0, 0, 0, "edit");
        save();
        const auto again = messages();
        EXPECT_EQ(std::count(again.begin(), again.end(), title), told);
    }
}

}  // namespace
}  // namespace vantorix::testing
