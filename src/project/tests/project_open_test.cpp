// Replacing the project through the window's commands: New Project, Open
// (recent, dialog, dropped), applying what was read, the encrypted-file
// prompt and the unsaved-changes gate.
#include <algorithm>
#include <fstream>
#include <functional>

#include "configs/config_global.h"
#include "platform/core/log.h"
#include "projectdef/credentials.h"
#include "projectdef/tests/memory_secret_store.h"
#include "platform/ole2/cfb.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/encrypt/ooxml.h"
#include "projectdef/recent.h"
#include "platform/widgets/code_input.h"
#include "src/core/actions.h"
#include "src/query/warehouse_runtime.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

class ProjectOpen : public ProjectFixture {
protected:
    void open(const std::filesystem::path& path) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::OpenPath{path}, &win(), cx); });
    }
    // Saves the first window's two sheets, "Sheet 1" and "Sheet 2", as the
    // project `name` in the file `file_name`.
    void save_two_sheets(const std::string& name, const std::string& file_name) {
        projectdef::Project p = projectdef::Project::single_sheet(file_name);
        p.name = name;
        p.sheets.clear();
        p.tabs.clear();
        for (size_t i = 0; i < 2; ++i) {
            const std::string sheet = "Sheet " + std::to_string(i + 1);
            auto record = projectdef::collect_sheet_record(sheet_at(0, i).read(), {sheet});
            ASSERT_TRUE(record) << record.message();
            p.sheets.push_back(std::move(*record));
            projectdef::TabMeta meta;
            meta.name = sheet;
            meta.sheet_index = i;
            p.tabs.push_back(meta);
        }
        save_fixture(p, file(file_name));
    }
};

TEST(ProjectRules, PaperCounter) {
    EXPECT_EQ(paper_counter_from_names({"Paper 2", "Paper 10", "Notes"}), 11u);
    EXPECT_EQ(paper_counter_from_names({"Paper +7"}), 8u);
    EXPECT_EQ(paper_counter_from_names({"Paper -1", "Paper 3a", "Paper ", "paper 5", "Paper +", "Paper 99999999999999999999"}),
              1u);
    EXPECT_EQ(paper_counter_from_names({}), 1u);
}

TEST(ProjectRules, UnkeptFeaturesAndForeignWorkbooks) {
    const UnkeptFeatures f = classify_workbook_entries(
        {"xl/charts/chart1.xml", "xl/charts/_rels/chart1.xml.rels", "xl/media/a.png", "xl/media/b.png", "xl/media/c",
         "xl/vbaProject.bin", "xl/worksheets/sheet1.xml"});
    EXPECT_EQ(f.charts, 1u);
    EXPECT_EQ(f.images, 3u);
    EXPECT_EQ(unkept_features_list(f), "1 chart, 3 images, VBA macros");
    UnkeptFeatures all{2, 1, 1, 1, 3, true};
    EXPECT_EQ(unkept_features_list(all),
              "2 charts, 1 image, 1 drawing, 1 threaded comment part, VBA macros, 3 external workbook links");
    EXPECT_EQ(unkept_features_list({}), "");
    UnkeptFeatures sums;
    sums.pivot_aggregations_as_sum = 1;
    EXPECT_TRUE(sums.any());
    EXPECT_EQ(unkept_features_list(sums), "1 pivot aggregation read as sum");
    all.pivot_aggregations_as_sum = 2;
    EXPECT_EQ(unkept_features_list(all), "2 charts, 1 image, 1 drawing, 1 threaded comment part, VBA macros, "
                                         "3 external workbook links, 2 pivot aggregations read as sum");
    EXPECT_FALSE(is_foreign_workbook("/d/report.XLSX"));
    EXPECT_FALSE(is_foreign_workbook("/d/.xlsx"));
    EXPECT_TRUE(is_foreign_workbook("/d/report.csv"));
    EXPECT_TRUE(is_foreign_workbook("/d/report.xlsx"));
    EXPECT_TRUE(is_foreign_workbook("/d/report.xlsb"));
    UnkeptFeatures values;
    values.formulas_kept_as_values = 1;
    EXPECT_TRUE(values.any());
    EXPECT_EQ(unkept_features_list(values), "1 formula (kept as values)");
    values.formulas_kept_as_values = 12;
    values.charts = 1;
    EXPECT_EQ(unkept_features_list(values), "1 chart, 12 formulas (kept as values)");
    for (const char* path : {"/d/a.xls", "/d/a.XLSB", "/d/a.ods"}) EXPECT_TRUE(is_read_only_workbook(path)) << path;
    for (const char* path : {"/d/a.xlsx", "/d/a.vantor", "/d/a.csv"}) EXPECT_FALSE(is_read_only_workbook(path)) << path;
}

TEST(ProjectRules, SaveAsTargetsAndDroppedKinds) {
    struct Case {
        const char* chosen;
        const char* target;
        const char* name;
    };
    for (const Case c : {Case{"/d/data.xlsx", "/d/data.vantor", "data"}, Case{"/d/report.VANTOR", "/d/report.VANTOR", "report"},
                         Case{"/d/report.vantor.bak", "/d/report.vantor.vantor", "report.vantor"},
                         Case{"/d/report", "/d/report.vantor", "report"}, Case{"/d/Q3 plan.vantor", "/d/Q3 plan.vantor", "Q3 plan"}}) {
        const std::filesystem::path target = save_as_target(c.chosen);
        EXPECT_EQ(target.string(), c.target) << c.chosen;
        EXPECT_EQ(save_as_project_name(target).value_or("?"), c.name) << c.chosen;
    }
    EXPECT_EQ(dropped_file_kind("/d/Budget.XLSX"), DroppedFileKind::Project);
    EXPECT_EQ(dropped_file_kind("/d/Budget.xlsb"), DroppedFileKind::Project);
    EXPECT_EQ(dropped_file_kind("/d/table.tsv"), DroppedFileKind::Resource);
    EXPECT_EQ(dropped_file_kind("/d/notes"), DroppedFileKind::Resource);
    EXPECT_EQ(dropped_file_kind("/d/data.PARQUET"), DroppedFileKind::DataTab);
    EXPECT_EQ(dropped_file_kind("/d/a.Csv"), DroppedFileKind::CsvImport);
}

TEST_F(ProjectOpen, NewProjectLeavesOnePaneWithSheetOne) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.split_right(0, 0, cx);
        a.split_right(0, 1, cx);
        a.close_tab_keep(0, 0, cx);
        a.notify(NotificationKind::Error, "old card", std::nullopt, cx);
    });
    ASSERT_EQ(state().workspace.panes.size(), 3u);
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_project_action(project_action::NewProject{}, nullptr, cx); });
    ASSERT_EQ(state().workspace.panes.size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(state().workspace.panes[0].tabs[0].id, 1u);
    EXPECT_TRUE(state().workspace.closed_tabs.empty());
    EXPECT_TRUE(state().notices.notifications.empty());
    EXPECT_EQ(state().project.project_name, "Untitled");
    EXPECT_FALSE(state().project.project_path);
    EXPECT_FALSE(state().has_unsaved_changes(app));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    EXPECT_EQ(state().workspace.panes[0].tabs.back().name, "Sheet 2");
    EXPECT_EQ(state().workspace.panes[0].tabs.back().id, 2u);
}

// Opening a project resets what New resets: nothing of the old project's
// find bar, pending requests, prompts, menus, status or dialogs bound to its
// panes, cells and plots stays over the new one.
TEST_F(ProjectOpen, OpeningResetsWhatNewResets) {
    save_fixture(sheets_project({"Sales"}), file("one.vantor"));
    const auto dirty = [&] {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.open_find_bar(true, nullptr, cx);
            a.requests.vim_help_open = true;
            a.requests.hyperlink_popover = datatable::Cell{1, 1};
            a.chrome.status_message = StatusMessage{"Loading\u2026", false};
            a.chrome.project_dropdown_open = true;
            a.side_panels.pivot_editor.open = true;
            a.side_panels.inspector.open = true;
            a.side_panels.plot_editor.open = true;
            a.dialogs.merge_confirmation = MergeConfirmation{0, 1, 0};
            a.plot_editor.plot_context_menu = PlotContextMenu{0, 1, 10, 10};
            a.dialogs.pending_rerun = RerunRequest{0, 0, 1};
            open_power_modal(a, cx);
            a.dialogs.validation_dialog = ValidationDialogState{};
            a.dialogs.custom_format_dialog = CustomFormatDialog{};
            a.dialogs.text_to_columns = TextToColumnsState{};
        });
    };
    const auto expect_reset = [&](const char* how) {
        const VantorApp& a = state();
        EXPECT_FALSE(a.find_bar.active) << how;
        EXPECT_FALSE(a.find_bar.search_input) << how;
        EXPECT_FALSE(a.requests.vim_help_open) << how;
        EXPECT_FALSE(a.requests.hyperlink_popover) << how;
        EXPECT_FALSE(a.chrome.status_message) << how;
        EXPECT_FALSE(a.chrome.project_dropdown_open) << how;
        EXPECT_FALSE(a.side_panels.pivot_editor.open) << how;
        EXPECT_FALSE(a.side_panels.inspector.open) << how;
        EXPECT_FALSE(a.side_panels.plot_editor.open) << how;
        EXPECT_FALSE(a.dialogs.merge_confirmation) << how;
        EXPECT_FALSE(a.plot_editor.plot_context_menu) << how;
        EXPECT_FALSE(a.dialogs.pending_rerun) << how;
        EXPECT_FALSE(a.dialogs.power_modal) << how;
        EXPECT_FALSE(a.dialogs.validation_dialog) << how;
        EXPECT_FALSE(a.dialogs.custom_format_dialog) << how;
        EXPECT_FALSE(a.dialogs.text_to_columns) << how;
    };
    dirty();
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_project_action(project_action::NewProject{}, nullptr, cx); });
    expect_reset("new");
    dirty();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    open(file("one.vantor"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Sales"}));
    expect_reset("open");
}

TEST_F(ProjectOpen, HiddenSheetsBecomeClosedTabs) {
    projectdef::Project p = sheets_project({"Sales", "Secret", "Costs"}, {false, true, false});
    p.active_sheet = 7;  // past the end: the last tab
    p.papers = {{"Paper 2", "= A", 0.5f, false, ""},
                {"Paper 10", "", 0.5f, false, ""},
                {"Notes", "", 0.5f, false, ""},
                {"Draft", "= Old", 0.9f, true, "Old"}};
    save_fixture(p, file("three.vantor"));
    open(file("three.vantor"));
    // The Papers follow the sheets as tabs of their own; a hidden one is
    // among the closed tabs, in its folder, its split within 0.2..0.8.
    EXPECT_EQ(names(), (std::vector<std::string>{"Sales", "Costs", "Paper 2", "Paper 10", "Notes"}));
    ASSERT_EQ(state().workspace.closed_tabs.size(), 2u);
    EXPECT_EQ(state().workspace.closed_tabs[0].name, "Secret");
    EXPECT_EQ(state().workspace.closed_tabs[1].name, "Draft");
    ASSERT_TRUE(state().workspace.closed_tabs[1].paper());
    EXPECT_EQ(state().workspace.closed_tabs[1].paper()->read().text, "= Old");
    EXPECT_FLOAT_EQ(state().workspace.closed_tabs[1].paper()->read().split_ratio, 0.8f);
    EXPECT_EQ(state().folders.tab_folders.at(state().workspace.closed_tabs[1].id), "Old");
    ASSERT_TRUE(state().workspace.panes[0].tabs[2].paper());
    EXPECT_EQ(state().workspace.panes[0].tabs[2].paper()->read().text, "= A");
    EXPECT_EQ(state().workspace.next_tab_id, 8u);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    EXPECT_EQ(state().workspace.paper_counter, 11u);
    EXPECT_EQ(state().project.project_path, file("three.vantor").string());
    EXPECT_EQ(state().project.project_name, "Fixture");
    EXPECT_FALSE(state().has_unsaved_changes(app));
    EXPECT_EQ(text_at(0, 0, 0, 0), "Sales");
    EXPECT_EQ(state().project.recent_projects.front(), file("three.vantor").string());
    EXPECT_EQ(projectdef::load_recent_projects().front(), file("three.vantor").string());
    EXPECT_TRUE(messages().empty());
}

TEST_F(ProjectOpen, TabsKeepTheirStoredNames) {
    save_fixture(sheets_project({"Q1/Q2", "data", "Data"}), file("names.vantor"));
    open(file("names.vantor"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Q1/Q2", "data", "Data"}));
    EXPECT_EQ(state().workspace.tab_names.id_of("Q1/Q2"), 1u);
}

TEST_F(ProjectOpen, AReadErrorLeavesTheProject) {
    type_into(0, 0, 0, 0, "keep me");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    open(file("missing.vantor"));  // nothing unsaved in the project flag, but the sheet was edited
    if (main->window->active_prompt()) answer_prompt(1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Failed to open file: ", 0), 0u) << messages()[0];
    EXPECT_EQ(state().notices.notifications[0].kind, NotificationKind::Error);
    EXPECT_EQ(text_at(0, 0, 0, 0), "keep me");
    EXPECT_FALSE(state().project.project_path);
    EXPECT_EQ(state().project.recent_projects.front(), file("missing.vantor").string()) << "listed before the read";
}

// The open budget of the settings bounds what a file may unpack: past it
// the open fails whole with its text and the project stays as it was.
TEST_F(ProjectOpen, TheOpenBudgetFollowsTheSettings) {
    save_fixture(sheets_project({"Sales"}), file("small.vantor"));
    struct Case {
        const char* what;
        std::optional<std::uint64_t> bytes, cells;
        std::string message;  // empty: the file opens
    } cases[] = {
        {"a thousand bytes", 1000, std::nullopt,
         "Failed to open file: Cannot open workbook: small.vantor expands past 9.31e-07 GB"},
        {"one cell", std::nullopt, 1, "Failed to open file: Cannot open workbook: small.vantor expands past "},
        {"room enough", std::uint64_t{1} << 30, 1'000'000, ""},
    };
    for (const Case& c : cases) {
        configs::Config config = configs::Config::defaults();
        config.open_budget_bytes = c.bytes;
        config.open_budget_cells = c.cells;
        configs::install_config(app, std::move(config));
        act([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.notices.notifications.clear();
            a.project.dirty = false;
        });
        open(file("small.vantor"));
        if (c.message.empty()) {
            EXPECT_TRUE(messages().empty()) << c.what << ": " << messages().front();
            EXPECT_EQ(names(), (std::vector<std::string>{"Sales"})) << c.what;
            continue;
        }
        ASSERT_EQ(messages().size(), 1u) << c.what;
        EXPECT_TRUE(messages()[0].starts_with(c.message)) << c.what << ": " << messages()[0];
        EXPECT_TRUE(messages()[0].ends_with(" GB")) << messages()[0];
    }
}

TEST_F(ProjectOpen, OnlyTheNewestOpenIsApplied) {
    save_fixture(sheets_project({"Old"}), file("old.vantor"));
    save_fixture(sheets_project({"New"}), file("new.vantor"));
    ReadOutcome older = read_project_file(file("old.vantor"), std::nullopt, 1);
    ReadOutcome newer = read_project_file(file("new.vantor"), std::nullopt, 2);
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.open_generation = 2;
        a.apply_loaded_project(std::move(newer), cx);
        a.apply_loaded_project(std::move(older), cx);
    });
    EXPECT_EQ(names(), (std::vector<std::string>{"New"}));
    EXPECT_TRUE(messages().empty());
    // An older failure is logged only.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.apply_loaded_project(read_project_file(file("gone.vantor"), std::nullopt, 1), cx);
    });
    EXPECT_TRUE(messages().empty());
}

TEST_F(ProjectOpen, FilesAreSortedByExtension) {
    std::ofstream(file("sales.csv")) << "region,amount\nnorth,10\n";
    std::ofstream(file("sales.CSV")) << "region,amount\nnorth,10\n";
    std::ofstream(file("rows.ndjson")) << "{\"a\":1}\n{\"a\":2}\n";
    open(file("sales.csv"));
    ASSERT_TRUE(state().query.csv_import);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.cancel_csv_import(cx); });
    open(file("sales.CSV"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Failed to open file: ", 0), 0u);
    open(file("rows.ndjson"));
    EXPECT_EQ(names().back(), "rows");
    EXPECT_EQ(state().project.recent_projects.size(), 1u) << "only the CSV read by the project reader is listed";
}

// A CSV whose lines differ in length, opened and loaded from the import
// dialog as the dialog proposes it: every line reaches the sheet, short ones
// with empty cells, a longer one with a column of its own.
TEST_F(ProjectOpen, ACsvWithLinesOfDifferentLengthsLoadsFromTheImportDialog) {
    std::ofstream(file("visits.csv")) << "name,city,visits\nAnn,Oslo,3\nBo\nCy,Rome\nDee,Nice,5,late\n";
    open(file("visits.csv"));
    ASSERT_TRUE(state().query.csv_import);
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(names().back(), "visits");
    const std::vector<std::vector<std::string>> shown = {
        {"name", "city", "visits", "column3"}, {"Ann", "Oslo", "3", ""}, {"Bo", "", "", ""},
        {"Cy", "Rome", "", ""},                {"Dee", "Nice", "5", "late"}, {"", "", "", ""}};
    const size_t tab = names().size() - 1;
    for (uint64_t r = 0; r < shown.size(); ++r) {
        std::vector<std::string> row;
        for (uint64_t c = 0; c < 4; ++c) row.push_back(text_at(0, tab, r, c));
        EXPECT_EQ(row, shown[r]) << "row " << r;
    }
}

// A CSV with lines that begin with "#" and fields holding one, opened and
// loaded from the import dialog: every line and every cell as written.
TEST_F(ProjectOpen, ACsvWithHashesLoadsWhole) {
    std::ofstream(file("issues.csv")) << "id,title\n1,Crash on save\n#2,Slow open\n3,Typo #4\n";
    open(file("issues.csv"));
    ASSERT_TRUE(state().query.csv_import);
    act([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.query.csv_import->header = true;  // as the user ticks it
        a.load_csv_import(cx);
    });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(names().back(), "issues");
    const std::vector<std::vector<std::string>> shown = {
        {"id", "title"}, {"1", "Crash on save"}, {"#2", "Slow open"}, {"3", "Typo #4"}, {"", ""}};
    const size_t tab = names().size() - 1;
    for (uint64_t r = 0; r < shown.size(); ++r) {
        std::vector<std::string> row;
        for (uint64_t c = 0; c < 2; ++c) row.push_back(text_at(0, tab, r, c));
        EXPECT_EQ(row, shown[r]) << "row " << r;
    }
}

// A CSV of dates written day first, opened and loaded from the import
// dialog: a date typed into its column is read day first too, 07/08/2024
// the 7th of August, as the column's 31/01/2024 says.
TEST_F(ProjectOpen, ADateTypedIntoADayFirstCsvColumnIsReadDayFirst) {
    std::ofstream(file("visits.csv")) << "visited_on,patient\n31/01/2024,Ann\n05/06/2024,Bo\n";
    open(file("visits.csv"));
    ASSERT_TRUE(state().query.csv_import);
    act([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.query.csv_import->header = true;  // as the user ticks it
        a.load_csv_import(cx);
    });
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(names().back(), "visits");
    const size_t tab = names().size() - 1;
    type_into(0, tab, 3, 0, "07/08/2024");
    EXPECT_EQ(text_at(0, tab, 3, 0), "2024-08-07");
    EXPECT_EQ(text_at(0, tab, 2, 0), "05/06/2024");  // what the file holds stays as it is
}

TEST_F(ProjectOpen, TheUnkeptFeaturesNotice) {
    save_fixture(sheets_project({"Sheet1"}), file("plain.xlsx"));
    // The same workbook with a chart, three images and a VBA project.
    std::ifstream in(file("plain.xlsx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto reader = xlsx::ZipReader::open(bytes);
    ASSERT_TRUE(reader);
    xlsx::ZipWriter writer;
    for (size_t i = 0; i < (*reader)->entry_count(); ++i)
        ASSERT_TRUE(writer.add_copy(*(*reader)->entry_name(i), **reader, i, xlsx::ZipMethod::Deflate, {}));
    for (const char* extra : {"xl/charts/chart1.xml", "xl/media/image1.png", "xl/media/image2.png", "xl/media/image3.png",
                              "xl/vbaProject.bin"})
        ASSERT_TRUE(writer.add(extra, "x", xlsx::ZipMethod::Store, {}));
    auto rich = writer.finish();
    ASSERT_TRUE(rich);
    std::ofstream(file("rich.xlsx"), std::ios::binary) << *rich;
    open(file("rich.xlsx"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "This workbook has features Vantorix can't keep yet");
    EXPECT_EQ(state().notices.notifications[0].detail,
              "Saving from Vantorix will drop: 1 chart, 3 images, VBA macros.\nKeep a copy of the original file if you need them.");
    open(file("plain.xlsx"));
    EXPECT_EQ(messages().size(), 1u) << "no notice for a plain workbook";
    // The same workbook with a password: the scan reads the decrypted package.
    auto locked = projectdef::ooxml_encrypt(*rich, "pw");
    ASSERT_TRUE(locked);
    std::ofstream(file("locked.xlsx"), std::ios::binary) << *locked;
    open(file("locked.xlsx"));
    ASSERT_TRUE(state().dialogs.decrypt_prompt);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
            t.set_text("pw", tcx);
        });
        a.submit_decrypt_prompt(cx);
    });
    settle();
    EXPECT_FALSE(state().dialogs.decrypt_prompt);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "This workbook has features Vantorix can't keep yet");
}

// A package of ours whose metadata is gone: the pivot comes back from the
// workbook's own pivot parts, and refresh fills it from its source sheet.
// An aggregation without a form here is read as sum and named in the
// notice.
projectdef::Project pivot_fixture() {
    projectdef::Project p = sheets_project({"Data", "Report"});
    projectdef::ProjectSheet& data = p.sheets[0];
    data.column_names = {"Region", "Sales", ""};
    data.rows = {{"Region", "Sales", ""}};
    for (int i = 1; i < 100; ++i) data.rows.push_back({i % 2 ? "North" : "South", std::to_string(i), ""});
    projectdef::EmbeddedPivotRecord r;
    r.id = "p1";
    r.anchor_row = 4;
    r.anchor_col = 1;
    r.source_sheet = "Data";
    r.config.source_sheet = "Data";
    r.config.row_fields = {"Region"};
    r.config.value_fields = {projectdef::ValueField{"Sales", projectdef::Aggregation::Sum, "Total Sales"}};
    r.config.show_row_totals = true;
    r.config.show_col_totals = true;
    p.sheets[1].embedded_pivots = {r};
    return p;
}

std::string without_metadata(const std::filesystem::path& path, const std::string& from = "", const std::string& to = "") {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto reader = xlsx::ZipReader::open(bytes);
    EXPECT_TRUE(reader);
    xlsx::ZipWriter writer;
    for (size_t i = 0; i < (*reader)->entry_count(); ++i) {
        const std::string name = *(*reader)->entry_name(i);
        if (name == "customXml/metadata.json") continue;
        if (name == "xl/pivotTables/pivotTable1.xml" && !from.empty()) {
            std::string text = *(*reader)->read(i);
            text.replace(text.find(from), from.size(), to);
            EXPECT_TRUE(writer.add(name, text, xlsx::ZipMethod::Deflate, {}));
            continue;
        }
        EXPECT_TRUE(writer.add_copy(name, **reader, i, xlsx::ZipMethod::Deflate, {}));
    }
    return *writer.finish();
}

TEST_F(ProjectOpen, PivotsComeBackFromTheWorkbookWhenTheMetadataIsGone) {
    save_fixture(pivot_fixture(), file("pivots.xlsx"));
    std::ofstream(file("stripped.xlsx"), std::ios::binary) << without_metadata(file("pivots.xlsx"));
    open(file("stripped.xlsx"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Report"}));
    EXPECT_TRUE(messages().empty()) << messages().at(0);
    const SheetHandle report = sheet_at(0, 1);
    ASSERT_EQ(report.read().view.embedded_pivots.size(), 1u);
    const datatable::EmbeddedPivot& p = report.read().view.embedded_pivots[0];
    EXPECT_EQ(p.source_sheet, "Data");
    EXPECT_EQ(p.config.source_row_start, 1u);
    EXPECT_EQ(p.config.source_col_start, 0u);
    EXPECT_EQ(p.config.source_col_end, std::optional<uint64_t>(2));
    EXPECT_EQ(p.config.row_fields, (std::vector<std::string>{"Region"}));
    ASSERT_EQ(p.config.value_fields.size(), 1u);
    EXPECT_EQ(p.config.value_fields[0].source_col, "Sales");
    EXPECT_EQ(p.config.value_fields[0].display_name, "Total Sales");
    const std::string id = p.id;
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(report, id, "Data", cx); });
    settle();
    const datatable::PivotState& s = *report.read().view.embedded_pivots.at(0).state;
    EXPECT_FALSE(s.error) << *s.error;
    // North holds the odd numbers 1..99, South the even ones 2..98.
    EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{2500.0}));
    EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (datatable::PivotValues{2450.0}));
}

TEST_F(ProjectOpen, APivotAggregationReadAsSumIsInTheNotice) {
    save_fixture(pivot_fixture(), file("pivots.xlsx"));
    std::ofstream(file("varp.xlsx"), std::ios::binary)
        << without_metadata(file("pivots.xlsx"), "subtotal=\"sum\"", "subtotal=\"varp\"");
    open(file("varp.xlsx"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(state().notices.notifications[0].detail,
              "Saving from Vantorix will drop: 1 pivot aggregation read as sum.\nKeep a copy of the original file if "
              "you need them.");
}

TEST_F(ProjectOpen, AnEncryptedWorkbookAsksForItsPassword) {
    save_fixture(sheets_project({"Vault"}), file("locked.xlsx"), "s3cret");
    open(file("locked.xlsx"));
    ASSERT_TRUE(state().dialogs.decrypt_prompt);
    ASSERT_TRUE(win().bounds("decrypt-card"));
    EXPECT_EQ(win().focused(), state().dialogs.decrypt_prompt->password->read().focus_handle().id());
    win().simulate_input("wrong");
    draw();
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    settle();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Failed to open file: Wrong password");
    ASSERT_TRUE(state().dialogs.decrypt_prompt);
    EXPECT_EQ(state().dialogs.decrypt_prompt->password->read().text(), "wrong");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
            t.set_text("s3cret", tcx);
        });
    });
    click("decrypt-open");
    settle();
    EXPECT_FALSE(state().dialogs.decrypt_prompt);
    EXPECT_EQ(names(), (std::vector<std::string>{"Vault"}));
    ASSERT_TRUE(state().project.password);
    EXPECT_EQ(state().project.password->view(), "s3cret");
}

// Every workbook extension whose protected form the open decrypts asks for
// the password: a protected workbook named .ods or .xlsb opens with it, as
// one named .xlsx does. Before, the .ods one was opened without asking and
// could only fail with "File is encrypted but no password was supplied".
// So does one named in capitals, as another program may name it: before,
// "LOCKED.XLSX" was never asked for and failed with "Cannot open workbook:
// Cannot detect file format".
TEST_F(ProjectOpen, AProtectedWorkbookOfEveryWorkbookExtensionAsksForItsPassword) {
    save_fixture(sheets_project({"Vault"}), file("locked.xlsx"), "s3cret");
    std::ifstream in(file("locked.xlsx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"locked.ods", "locked.xlsb", "locked.xls", "LOCKED.XLSX", "Locked.Xls"}) {
        SCOPED_TRACE(name);
        std::ofstream(file(name), std::ios::binary) << bytes;
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        open(file(name));
        ASSERT_TRUE(state().dialogs.decrypt_prompt);
        EXPECT_TRUE(messages().empty()) << messages().front();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text("s3cret", tcx);
            });
        });
        click("decrypt-open");
        settle();
        EXPECT_FALSE(state().dialogs.decrypt_prompt);
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_EQ(names(), (std::vector<std::string>{"Vault"}));
    }
}

// Save As keeps "Report.VANTOR" and seals it with the password as a project
// file: opening it asks for the password and gives the project back. Before,
// it was handed to the workbook reader as it lay and could never be opened
// ("Cannot open workbook: Cannot detect file format").
TEST_F(ProjectOpen, AProjectSealedUnderAnUpperCaseExtensionOpensWithItsPassword) {
    for (const char* name : {"Report.VANTOR", "Plan.Vantor"}) {
        SCOPED_TRACE(name);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        type_into(0, 0, 0, 0, std::string("kept in ") + name);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.save_project_as(file(name), SecretText(std::string_view("tiger")), cx);
        });
        settle();
        ASSERT_TRUE(std::filesystem::exists(file(name)));
        EXPECT_FALSE(state().has_unsaved_changes(app));
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        open(file(name));
        ASSERT_TRUE(state().dialogs.decrypt_prompt) << (messages().empty() ? "" : messages().front());
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text("tiger", tcx);
            });
        });
        click("decrypt-open");
        settle();
        EXPECT_FALSE(state().dialogs.decrypt_prompt);
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_EQ(text_at(0, 0, 0, 0), std::string("kept in ") + name);
        EXPECT_EQ(state().project.project_path, file(name).string());
    }
    // The open itself, without the window.
    auto wrong = projectdef::project_open(file("Report.VANTOR").string(), std::string("lion"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.message(), "Decryption failed: wrong password or corrupted file");
    EXPECT_EQ(projectdef::project_open(file("Report.VANTOR").string(), std::nullopt).message(),
              "File is encrypted but no password was supplied");
}

TEST_F(ProjectOpen, TheEncryptedPromptClosesWithoutOpening) {
    save_fixture(sheets_project({"Vault"}), file("locked.vantor"), "pw");
    for (const char* how : {"escape", "cancel", "backdrop"}) {
        open(file("locked.vantor"));
        ASSERT_TRUE(state().dialogs.decrypt_prompt) << how;
        if (std::string(how) == "escape") {
            EXPECT_TRUE(win().simulate_keystrokes("escape"));
            draw();
        } else if (std::string(how) == "cancel") {
            click("decrypt-cancel");
        } else {
            press({5, 400});
        }
        EXPECT_FALSE(state().dialogs.decrypt_prompt) << how;
        EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"})) << how;
    }
}

// An empty or wrong password reads like any failed open and keeps the
// prompt; the right one opens the project and is kept for its saves.
TEST_F(ProjectOpen, AProtectedProjectRefusesAWrongPasswordAndOpensWithTheRightOne) {
    save_fixture(sheets_project({"Vault", "Ledger"}), file("locked.vantor"), "pw");
    open(file("locked.vantor"));
    ASSERT_TRUE(state().dialogs.decrypt_prompt);
    ASSERT_TRUE(win().bounds("decrypt-card"));
    for (const char* typed : {"", "wrong"}) {
        SCOPED_TRACE(typed);
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.dialogs.decrypt_prompt->password->update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(typed, tcx);
            });
        });
        click("decrypt-open");
        settle();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], "Failed to open file: Decryption failed: wrong password or corrupted file");
        ASSERT_TRUE(state().dialogs.decrypt_prompt);
        EXPECT_EQ(state().dialogs.decrypt_prompt->password->read().text(), typed);
        EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
        EXPECT_FALSE(state().project.password);
    }
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
            t.set_text("pw", tcx);
        });
    });
    draw();
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    settle();
    EXPECT_FALSE(state().dialogs.decrypt_prompt);
    EXPECT_EQ(names(), (std::vector<std::string>{"Vault", "Ledger"}));
    EXPECT_EQ(text_at(0, 1, 0, 0), "Ledger");
    ASSERT_TRUE(state().project.password);
    EXPECT_EQ(state().project.password->view(), "pw");
}

TEST_F(ProjectOpen, AContainerOfAnotherVersionIsNotProbed) {
    std::ofstream(file("v2.vantor"), std::ios::binary) << std::string("ZRBX\x02rest-of-file", 17);
    open(file("v2.vantor"));
    EXPECT_FALSE(state().dialogs.decrypt_prompt);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Failed to open file: ", 0), 0u);
}

TEST_F(ProjectOpen, TheGateAsksAndEachAnswerDoesItsPart) {
    save_fixture(sheets_project({"Other"}), file("other.vantor"));
    type_into(0, 0, 0, 0, "unsaved");
    // Cancel: nothing changes.
    open(file("other.vantor"));
    ASSERT_NE(main->window->active_prompt(), nullptr);
    EXPECT_EQ(main->window->active_prompt()->message, "Do you want to save your changes?");
    EXPECT_EQ(main->window->active_prompt()->detail, "Your changes will be lost if you continue without saving.");
    EXPECT_EQ(main->window->active_prompt()->buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    answer_prompt(2);
    EXPECT_EQ(text_at(0, 0, 0, 0), "unsaved");
    // Save on a project without a path: the panel opens and the open waits
    // for it (a panel that never answers leaves the project as it is).
    open(file("other.vantor"));
    answer_prompt(0);
    ASSERT_EQ(desktop.asked.size(), 1u);
    EXPECT_TRUE(desktop.saves[0]);
    EXPECT_EQ(desktop.asked[0].current_name, "Untitled Project.vantor");
    EXPECT_EQ(desktop.asked[0].current_folder, home.path.string());
    EXPECT_EQ(text_at(0, 0, 0, 0), "unsaved");
    // Don't Save: the project is replaced.
    open(file("other.vantor"));
    answer_prompt(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
}

TEST_F(ProjectOpen, SaveInTheGateWritesFirstThenOpens) {
    save_fixture(sheets_project({"Other"}), file("other.vantor"));
    save_fixture(sheets_project({"Mine"}), file("mine.vantor"));
    open(file("mine.vantor"));
    type_into(0, 0, 1, 0, "edited");
    open(file("other.vantor"));
    answer_prompt(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
    auto mine = projectdef::project_open(file("mine.vantor").string(), std::nullopt);
    ASSERT_TRUE(mine) << mine.message();
    EXPECT_EQ(mine->sheets.at(0).rows.at(1).at(0), "edited");
}

// Ctrl+O on unsaved untitled work, "Save", no desktop save panel: the path
// prompt asks for the file to save to, and once it is written the open that
// was asked for goes on. Cancelling the prompt stops the open.
TEST_F(ProjectOpen, SaveInTheGateOnAnUntitledProjectSavesThenOpens) {
    save_fixture(sheets_project({"Other"}), file("other.vantor"));
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "saved");
        if (cancel) type_into(0, 0, 0, 0, "unsaved");
        desktop.answers.push_back(std::nullopt);  // the save panel: none answers
        if (!cancel) desktop.answers.push_back(std::vector<std::string>{file("other.vantor").string()});
        win().simulate_keystrokes("ctrl-o");
        settle();
        answer_prompt(0);
        ASSERT_TRUE(state().path_prompt.open_path_input);
        EXPECT_EQ(win().text("open-path-title"), "Save the project as");
        EXPECT_EQ(win().text("open-path-ok"), "Save");
        if (cancel) {
            click("open-path-cancel");
            settle();
            EXPECT_EQ(text_at(0, 0, 0, 0), "unsaved");
            EXPECT_FALSE(state().project.action_after_save);
            continue;
        }
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.path_prompt.open_path_input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(file("mine.vantor").string(), tcx);
            });
            cx.notify();
        });
        draw();
        click("open-path-ok");
        settle();
        settle();
        auto mine = projectdef::project_open(file("mine.vantor").string(), std::nullopt);
        ASSERT_TRUE(mine) << mine.message();
        EXPECT_EQ(mine->sheets.at(0).rows.at(0).at(0), "unsaved");
        EXPECT_EQ(names(), (std::vector<std::string>{"Other"})) << "the open goes on after the save";
    }
}

TEST_F(ProjectOpen, AnEditInAClosedTabMakesTheGateAsk) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    type_into(0, 1, 0, 0, "in a closed tab");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.mark_project_saved(cx);
        a.close_tab_keep(0, 1, cx);
        a.project.dirty = false;
    });
    EXPECT_FALSE(state().has_unsaved_changes(app));
    SheetHandle closed = *state().workspace.closed_tabs.at(0).sheet();
    closed.update(app, [](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, 1, 0, "more"); });
    EXPECT_TRUE(state().has_unsaved_changes(app));
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::NewProject{}, nullptr, cx); });
    ASSERT_NE(main->window->active_prompt(), nullptr);
    answer_prompt(2);  // Cancel: the prompt holds the action until it is answered
    settle();          // and the closed sheet's recalculation ends before the window goes
}

TEST_F(ProjectOpen, DroppedFiles) {
    save_fixture(sheets_project({"Budget"}), file("budget.xlsx"));
    std::filesystem::rename(file("budget.xlsx"), file("Budget.XLSX"));
    std::ofstream(file("table.tsv")) << "a\tb\n1\t2\n";
    std::ofstream(file("notes")) << "text";
    std::ofstream(file("rows.ndjson")) << "{\"a\":1}\n";
    type_into(0, 0, 0, 0, "unsaved");
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_dropped_files({file("table.tsv").string(), file("notes").string()}, cx);
    });
    // Each file is read in a job of its own: the cards come in either order.
    std::vector<std::string> added = messages();
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{"Added notes to Resources \u2014 reference it as /Resources/notes",
                                               "Added table.tsv to Resources \u2014 reference it as /Resources/table.tsv"}));
    // A data file opens as a tab at once, without a question or a recent entry.
    const std::filesystem::path parquet = file("data.PARQUET");
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        auto done = a.query.query_conn->connection.execute("COPY (SELECT 7 AS v) TO '" + parquet.string() + "' (FORMAT PARQUET)");
        ASSERT_TRUE(done) << done.message();
    });
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_dropped_files({parquet.string()}, cx); });
    EXPECT_EQ(main->window->active_prompt(), nullptr);
    EXPECT_EQ(names().back(), "data");
    EXPECT_TRUE(state().project.recent_projects.empty());
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_dropped_files({file("Budget.XLSX").string()}, cx); });
    ASSERT_NE(main->window->active_prompt(), nullptr) << "a project file asks first";
    answer_prompt(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Budget"}));
}

TEST_F(ProjectOpen, TheDropDownOpensARecentProject) {
    save_fixture(sheets_project({"Sales", "Costs"}), file("fixture.vantor"));
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.project.recent_projects = {file("fixture.vantor").string()}; });
    click("project-name-center");
    ASSERT_TRUE(state().chrome.project_dropdown_open);
    for (const char* id : {"proj-new", "proj-open", "proj-save", "proj-save-as", "recent-0"}) EXPECT_TRUE(win().bounds(id)) << id;
    click("recent-0");
    settle();
    EXPECT_FALSE(state().chrome.project_dropdown_open);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sales", "Costs"}));
}

TEST_F(ProjectOpen, FileMenuCommandsReachTheGate) {
    save_fixture(sheets_project({"Recent"}), file("recent.vantor"));
    win().dispatch_action(open_recent_project_action(file("recent.vantor").string()));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Recent"}));
    desktop.answers.push_back(std::vector<std::string>{file("recent.vantor").string(), "/ignored/second.vantor"});
    win().dispatch_action(ui::Action(zorbel::OpenProject));
    settle();
    ASSERT_EQ(desktop.asked.size(), 1u);
    EXPECT_EQ(desktop.asked[0].title, "Open Project");
    EXPECT_FALSE(desktop.saves[0]);
    EXPECT_EQ(names(), (std::vector<std::string>{"Recent"}));
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(desktop.asked.size(), 1u) << "New Project opens no panel";
    // The empty pane's "New project" names and saves at once.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, 0, cx); a.mark_project_saved(cx); });
    draw();
    click("empty-new-project");
    settle();
    EXPECT_EQ(desktop.asked.size(), 2u);
    EXPECT_TRUE(desktop.saves[1]);
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

TEST(ProjectRules, TheEncryptionProbe) {
    TestFolder dir("vx-probe-");
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
    struct Case {
        const char* name;
        std::string bytes;
        const char* ext;
        bool encrypted;
    };
    const Case cases[] = {
        {"a.xlsx", compound, "xlsx", true},
        {"a.xls", compound, "xls", true},
        {"a.ods", compound, "ods", true},             // the open decrypts it, so it asks
        {"a.XLSX", compound, "XLSX", true},           // another program's capitals too
        {"b.Xls", compound, "Xls", true},
        {"short.xlsx", compound.substr(0, 7), "xlsx", false},
        {"zip.xlsx", "PK\x03\x04 zip", "xlsx", false},
        {"c.vantor", std::string("ZRBX\x01", 5), "vantor", true},
        {"v2.vantor", std::string("ZRBX\x02", 5), "vantor", false},
        {"tiny.vantor", "ZRBX", "vantor", false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.path / c.name, std::ios::binary) << c.bytes;
        EXPECT_EQ(probe_encrypted_file(dir.path / c.name, c.ext), c.encrypted) << c.name;
    }
    EXPECT_FALSE(probe_encrypted_file(dir.path / "missing.xlsx", "xlsx"));
    // A legacy workbook is a compound file that goes to the reader unasked.
    const std::string legacy = std::string(VANTORIX_SOURCE_ROOT) + "/projectdef/xlsx/tests/data/other.xls";
    EXPECT_FALSE(probe_encrypted_file(legacy, "xls"));
    EXPECT_FALSE(probe_encrypted_file(legacy, "xlsb"));
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A pivot made in the window keeps its definition through a save, and the
// reopened project computes it again from its source sheet.
TEST_F(ProjectOpen, APivotIsSavedWithItsDefinitionAndComputedAgainOnOpen) {
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    type_into(0, 0, 0, 0, "Region");
    type_into(0, 0, 1, 0, "North");
    type_into(0, 0, 2, 0, "South");
    type_into(0, 0, 3, 0, "North");
    act([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.range_text = "Data!A1:A4";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    SheetHandle target = sheet_at(0, 1);
    const std::string id = target.read().view.embedded_pivots.at(0).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        t.update_pivot(id, c);
    });
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.save_project_as(file("pivot.vantor"), std::nullopt, cx); });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
    open(file("pivot.vantor"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Pivot Table 1"}));
    const datatable::EmbeddedPivot& p = sheet_at(0, 1).read().view.embedded_pivots.at(0);
    EXPECT_EQ(p.id, id);
    EXPECT_EQ(p.config.row_fields, (std::vector<std::string>{"Region"}));
    EXPECT_EQ(p.state->row_keys, (std::vector<datatable::PivotKey>{{"North"}, {"South"}}));
    EXPECT_EQ(p.state->cell_values.at({{"North"}, {}}), (datatable::PivotValues{2.0}));
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// The sheets of an opened project are restored on the reading worker and
// installed into their tabs: the formulas show their values, a text typed
// into a restored sheet is evaluated again and reaches the sheet that reads
// it, and keys typed into the window reach the restored grid.
TEST_F(ProjectOpen, SheetsRestoredOnTheWorkerWorkInTheirTabs) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    settle();
    type_into(0, 0, 0, 0, "4");
    type_into(0, 0, 0, 1, "=A1*3");
    type_into(0, 1, 0, 0, "='Sheet 1'!B1+1");
    ASSERT_EQ(text_at(0, 1, 0, 0), "13");
    save_two_sheets("Two", "two.vantor");
    if (HasFatalFailure()) return;
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
    // While the file is read and restored the status row says so.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("two.vantor"), std::nullopt, cx); });
    ASSERT_TRUE(state().chrome.status_message);
    EXPECT_EQ(state().chrome.status_message->text, "Opening two.vantor\u2026");
    settle();
    EXPECT_FALSE(state().chrome.status_message);
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    EXPECT_EQ(text_at(0, 0, 0, 1), "12");
    EXPECT_EQ(text_at(0, 1, 0, 0), "13");

    type_into(0, 0, 0, 0, "5");
    EXPECT_EQ(text_at(0, 0, 0, 1), "15");
    EXPECT_EQ(text_at(0, 1, 0, 0), "16");

    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.view.cursor = datatable::Cell{2, 0};
        t.view.selection_anchor.reset();
        scx.notify();
    });
    win().focus(sheet_at(0, 0).read().frame.focus_handle);
    settle();
    win().simulate_input("7");
    ASSERT_TRUE(win().simulate_keystrokes("enter"));
    settle();
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(2, 0), "7");
}


// A sheet of 75,000 numbers with formulas spread through it, and a second
// sheet reading it, saved and opened through the window's open path: every
// formula shows its value after the open, and a number typed into the
// grid reaches its readers on both sheets.
TEST_F(ProjectOpen, TheFormulasOfALargeSheetWorkAfterTheOpen) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    settle();
    constexpr uint64_t kRows = 300, kCols = 250;
    sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) t.set_cell_text(r, c, std::to_string(r * 1000 + c));
        scx.notify();
    });
    struct Formula {
        size_t tab;
        uint64_t row, col;
        const char* text;
        const char* before;  // shown after the open
        const char* after;   // shown once A1 is 7 and B300 is 5
    };
    // Column 250 is IQ.
    const Formula formulas[] = {
        {0, 0, 250, "=A1+B1", "1", "8"},
        {0, 149, 251, "=SUM(A150:C150)", "447003", "447003"},
        {0, 299, 252, "=B300*2", "598002", "10"},
        {0, 40, 260, "=A41&\"x\"", "40000x", "40000x"},
        {0, 7, 0, "=A1-1", "-1", "6"},
        {1, 0, 0, "='Sheet 1'!IQ1+1", "2", "9"},
        {1, 3, 2, "=SUM('Sheet 1'!B299:B300)", "597002", "298006"},
    };
    for (const Formula& f : formulas) type_into(0, f.tab, f.row, f.col, f.text);
    for (const Formula& f : formulas) ASSERT_EQ(text_at(0, f.tab, f.row, f.col), f.before) << f.text << " before saving";
    // Sixty more over the whole sheet, each doubling column A of its row.
    auto spread = [](uint64_t i) { return datatable::Cell{5 * i, 3 + (i * 37) % 247}; };
    sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t i = 0; i < 60; ++i)
            EXPECT_FALSE(datatable::enter_cell_text(t, spread(i).row, spread(i).col, "=A" + std::to_string(5 * i + 1) + "*2"));
        scx.notify();
    });
    settle();
    auto check_spread = [&](const char* when) {
        for (uint64_t i = 0; i < 60; ++i)
            EXPECT_EQ(text_at(0, 0, spread(i).row, spread(i).col),
                      i == 0 ? sheet_at(0, 0).read().cell_input_text(0, 0) == "7" ? "14" : "0" : std::to_string(5 * i * 2000))
                << "the formula in row " << 5 * i + 1 << " " << when;
    };
    check_spread("before saving");

    save_two_sheets("Large", "large.vantor");
    if (HasFatalFailure()) return;
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
    open(file("large.vantor"));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
    for (const Formula& f : formulas) EXPECT_EQ(text_at(0, f.tab, f.row, f.col), f.before) << f.text << " after the open";
    check_spread("after the open");

    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    auto type_with_keys = [&](uint64_t row, uint64_t col, const char* text) {
        sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = datatable::Cell{row, col};
            t.view.selection_anchor.reset();
            scx.notify();
        });
        win().focus(sheet_at(0, 0).read().frame.focus_handle);
        settle();
        win().simulate_input(text);
        ASSERT_TRUE(win().simulate_keystrokes("enter"));
        settle();
    };
    type_with_keys(0, 0, "7");
    type_with_keys(299, 1, "5");
    ASSERT_EQ(sheet_at(0, 0).read().cell_input_text(0, 0), "7");
    for (const Formula& f : formulas) EXPECT_EQ(text_at(0, f.tab, f.row, f.col), f.after) << f.text << " after typing";
    check_spread("after typing");
}

// A project moved to a machine whose secret store holds no key for it: its
// connections open through the key of the fallback setting, derived once for
// the whole open and never inside an update of the window, and their back
// ends are live. With another setting they stay listed without back ends,
// one warning each.
TEST_F(ProjectOpen, ConnectionsOpenThroughTheFallbackKeyDerivedOnceOutsideTheWindow) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    store->fail_load = "secret store: no secret service";
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    auto set_passphrase = [&](std::string passphrase) {
        configs::Config config = configs::current_config(app);
        config.credential_fallback_passphrase = std::move(passphrase);
        configs::install_config(app, config);
    };
    projectdef::Project p = sheets_project({"Main"});
    p.project_id.fill(0x5e);
    const projectdef::CredentialKey key = projectdef::fallback_credential_key("four-words-of-setting", p.project_id).value();
    std::vector<uint64_t> ids;
    for (int i = 1; i <= 3; ++i) {
        projectdef::WarehouseConnection c;
        c.id = 0x5eed0000u + uint64_t(i);
        c.name = "pg" + std::to_string(i);
        c.kind = projectdef::BackendKind::Postgres;
        c.credentials_encrypted = projectdef::seal_credentials_blob(
            R"({"kind":"postgres","host":"db)" + std::to_string(i) +
                R"(","port":5433,"user":"ann","password":"p@ss:1/x","database":"shop"})",
            key).value();
        ids.push_back(c.id);
        p.connections.push_back(std::move(c));
    }
    save_fixture(p, file("moved.vantor"));

    int derivations = 0, inside_window = 0;
    projectdef::set_fallback_derivation_observer([&] {
        ++derivations;
        if (!app.try_update(main->state, [](VantorApp&, ui::Context<VantorApp>&) {})) ++inside_window;
    });
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
    struct Restore {
        ~Restore() {
            projectdef::set_fallback_derivation_observer({});
            platform::log::set_sink({});
        }
    } restore;

    set_passphrase("four-words-of-setting");
    open(file("moved.vantor"));
    ASSERT_EQ(state().sql.connections.size(), 3u);
    for (uint64_t id : ids) EXPECT_TRUE(warehouse_backends()->dispatch.backend(id)) << id;
    EXPECT_EQ(derivations, 1) << "one derivation for the whole open";
    EXPECT_EQ(inside_window, 0) << "the derivation ran inside an update of the window";
    EXPECT_EQ(state().project.credential_key, std::optional<projectdef::CredentialKey>(key))
        << "the key that opened the blobs protects them at the next save";
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("not available in this build"), std::string::npos) << line;
        EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;
    }

    // Edit opens with the remembered key: no second derivation.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(2, cx); });
    EXPECT_EQ(state().sql.modal.values.at("postgres_url"), "postgres://ann:p%40ss%3A1%2Fx@db3:5433/shop");
    EXPECT_EQ(derivations, 1);

    // Another setting: listed, no back ends, one warning per connection.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_connection_dialog(cx); });
    for (uint64_t id : ids) warehouse_backends()->uninstall(id);
    set_passphrase("another-passphrase");
    lines.clear();
    open(file("moved.vantor"));
    ASSERT_EQ(state().sql.connections.size(), 3u);
    for (uint64_t id : ids) EXPECT_FALSE(warehouse_backends()->dispatch.backend(id)) << id;
    EXPECT_EQ(derivations, 2);
    EXPECT_FALSE(state().project.credential_key);
    size_t warnings = 0;
    for (const std::string& line : lines)
        warnings += line.find("warehouse: failed to decrypt pg") != std::string::npos &&
                    line.find("decrypt failed: wrong passphrase or corrupted blob") != std::string::npos;
    EXPECT_EQ(warnings, 3u);
}

// A protected workbook keeps its warehouse connections but not their key,
// which only a sealed project carries: Save files the key in the secret
// store, so that the connection opens when the workbook is opened again and
// the key the window held is gone.
TEST_F(ProjectOpen, AConnectionSavedIntoAProtectedWorkbookOpensAgain) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    save_fixture(sheets_project({"Vault"}), file("locked.xlsx"), "s3cret");
    std::ofstream(file("shop.db"), std::ios::binary).flush();
    auto unlock = [&] {
        open(file("locked.xlsx"));
        ASSERT_TRUE(state().dialogs.decrypt_prompt);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.dialogs.decrypt_prompt->password->update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text("s3cret", tcx);
            });
        });
        click("decrypt-open");
        settle();
        ASSERT_FALSE(state().dialogs.decrypt_prompt);
        ASSERT_EQ(names(), (std::vector<std::string>{"Vault"}));
    };
    unlock();

    // A new connection from the connection dialog, then File > Save.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_new_connection_dialog(cx); });
    draw();
    click("warehouse-kind-sqlite");
    auto set = [&](const std::string& key, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.modal.inputs.at(key).update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(text, tcx);
            });
        });
    };
    set("name", "shop");
    set("sqlite_path", file("shop.db").string());
    draw();
    click("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    const uint64_t id = state().sql.connections[0].id;
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    std::ifstream in(file("locked.xlsx"), std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, std::string(platform::ole2::kSignature)) << "the workbook keeps its password";

    warehouse_backends()->uninstall(id);
    unlock();
    ASSERT_EQ(state().sql.connections.size(), 1u);
    EXPECT_EQ(state().sql.connections[0].name, "shop");
    EXPECT_TRUE(warehouse_backends()->dispatch.backend(id)) << "the credentials did not open";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
    ASSERT_TRUE(state().sql.modal.open()) << (messages().empty() ? "" : messages().back());
    EXPECT_EQ(state().sql.modal.values.at("sqlite_path"), file("shop.db").string());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_connection_dialog(cx); });
    warehouse_backends()->uninstall(id);
}

// The secret store did not answer while the project was read, so its
// connections stayed closed. Once it answers, Edit opens one with the stored
// key; saving the dialog and then the project keeps that key, and the
// connection not edited opens again at the next open.
TEST_F(ProjectOpen, AConnectionEditedOnceTheStoreAnswersLeavesTheOthersOpenable) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    projectdef::Project p = sheets_project({"Main"});
    p.project_id.fill(0x3c);
    const projectdef::CredentialKey key = projectdef::new_credential_key();
    store->keys[p.project_id] = key;
    std::vector<uint64_t> ids;
    for (int i = 1; i <= 2; ++i) {
        const std::filesystem::path db = file("db" + std::to_string(i) + ".db");
        std::ofstream(db, std::ios::binary).flush();
        projectdef::WarehouseConnection c;
        c.id = 0x3c000000u + uint64_t(i);
        c.name = "db" + std::to_string(i);
        c.kind = projectdef::BackendKind::Sqlite;
        c.credentials_encrypted =
            projectdef::seal_credentials_blob("{\"kind\":\"sqlite\",\"path\":\"" + db.string() + "\"}", key).value();
        ids.push_back(c.id);
        p.connections.push_back(std::move(c));
    }
    save_fixture(p, file("shop.vantor"));
    auto uninstall = [&] {
        for (uint64_t id : ids) warehouse_backends()->uninstall(id);
    };

    store->fail_load = "secret store: locked";
    open(file("shop.vantor"));
    ASSERT_EQ(state().sql.connections.size(), 2u);
    for (uint64_t id : ids) ASSERT_FALSE(warehouse_backends()->dispatch.backend(id));

    store->fail_load.reset();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
    ASSERT_TRUE(state().sql.modal.open()) << (messages().empty() ? "" : messages().back());
    draw();
    click("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    EXPECT_EQ(store->keys.at(p.project_id), key) << "the save filed another key over the stored one";

    uninstall();
    open(file("shop.vantor"));
    ASSERT_EQ(state().sql.connections.size(), 2u);
    for (uint64_t id : ids) EXPECT_TRUE(warehouse_backends()->dispatch.backend(id)) << id;
    uninstall();
}

// Connections whose credentials do not open at an open are named on a card,
// with the secret store's error when it did not answer: before, they were
// only logged, and the first query sent to one heard no more than that it
// had no back end. The connections that do open say nothing.
TEST_F(ProjectOpen, ConnectionsThatDoNotOpenAreNamedAtTheOpen) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    projectdef::Project p = sheets_project({"Main"});
    p.project_id.fill(0x6b);
    const projectdef::CredentialKey key = projectdef::new_credential_key();
    std::vector<uint64_t> ids;
    for (const char* name : {"orders", "stock"}) {
        const std::filesystem::path db = file(std::string(name) + ".db");
        std::ofstream(db, std::ios::binary).flush();
        projectdef::WarehouseConnection c;
        c.id = 0x6b000001u + ids.size();
        c.name = name;
        c.kind = projectdef::BackendKind::Sqlite;
        c.credentials_encrypted =
            projectdef::seal_credentials_blob("{\"kind\":\"sqlite\",\"path\":\"" + db.string() + "\"}", key).value();
        ids.push_back(c.id);
        p.connections.push_back(std::move(c));
    }
    save_fixture(p, file("shop.vantor"));
    projectdef::Project damaged = p;
    damaged.connections[1].credentials_encrypted[20] ^= 0x01;
    save_fixture(damaged, file("damaged.vantor"));
    const std::string not_opened = "its credentials did not open (decrypt failed: wrong passphrase or corrupted blob)";

    const struct {
        const char* what;
        const char* file;
        std::optional<std::string> store_fails;
        std::vector<bool> open;
        std::optional<std::string> title;
        std::string detail;
    } cases[] = {
        {"the secret store locked", "shop.vantor", "secret store: locked", {false, false},
         "Open: 2 warehouse connections could not be opened",
         "orders: " + not_opened + "\nstock: " + not_opened +
             "\nThe secret store did not answer (secret store: locked).\nEdit a connection to enter its credentials "
             "again."},
        {"one blob damaged", "damaged.vantor", std::nullopt, {true, false},
         "Open: 1 warehouse connection could not be opened",
         "stock: " + not_opened + "\nEdit the connection to enter its credentials again."},
        {"every blob opening", "shop.vantor", std::nullopt, {true, true}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->keys[p.project_id] = key;
        store->fail_load = c.store_fails;
        for (uint64_t id : ids) warehouse_backends()->uninstall(id);
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        open(file(c.file));
        ASSERT_EQ(state().sql.connections.size(), 2u);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(static_cast<bool>(warehouse_backends()->dispatch.backend(ids[i])), c.open[i]) << i;
        const auto& cards = state().notices.notifications;
        auto card = std::find_if(cards.begin(), cards.end(), [](const Notification& n) {
            return n.message.find("warehouse connection") != std::string::npos;
        });
        if (!c.title) {
            EXPECT_EQ(card, cards.end()) << card->message;
            continue;
        }
        ASSERT_NE(card, cards.end());
        EXPECT_EQ(card->message, *c.title);
        EXPECT_EQ(card->detail.value_or(""), c.detail);
    }
    for (uint64_t id : ids) warehouse_backends()->uninstall(id);
}

// Two files of one project (a copy made before it had connections) share
// the project's id and so its entry in the secret store. A connection added
// to the copy is sealed with the key stored for the id: saving the copy
// leaves the original's connection openable.
TEST_F(ProjectOpen, AConnectionAddedToACopyLeavesTheOriginalsOpenable) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    projectdef::Project copy = sheets_project({"Main"});
    copy.project_id.fill(0x4d);
    save_fixture(copy, file("copy.vantor"));
    projectdef::Project original = copy;
    const projectdef::CredentialKey key = projectdef::new_credential_key();
    store->keys[original.project_id] = key;
    std::ofstream(file("orders.db"), std::ios::binary).flush();
    std::ofstream(file("stock.db"), std::ios::binary).flush();
    projectdef::WarehouseConnection c;
    c.id = 0x4d000001u;
    c.name = "orders";
    c.kind = projectdef::BackendKind::Sqlite;
    c.credentials_encrypted =
        projectdef::seal_credentials_blob("{\"kind\":\"sqlite\",\"path\":\"" + file("orders.db").string() + "\"}", key)
            .value();
    original.connections.push_back(c);
    save_fixture(original, file("original.vantor"));

    open(file("copy.vantor"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_new_connection_dialog(cx); });
    draw();
    click("warehouse-kind-sqlite");
    for (const auto& [field, text] : {std::pair<std::string, std::string>{"name", "stock"},
                                      std::pair<std::string, std::string>{"sqlite_path", file("stock.db").string()}})
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.modal.inputs.at(field).update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(text, tcx);
            });
        });
    draw();
    click("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    const uint64_t added = state().sql.connections[0].id;
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    EXPECT_EQ(store->keys.at(original.project_id), key) << "the copy's save filed another key over the stored one";

    const struct {
        const char* name;
        uint64_t id;
    } files[] = {{"original.vantor", c.id}, {"copy.vantor", added}};
    for (const auto& f : files) {
        warehouse_backends()->uninstall(f.id);
        open(file(f.name));
        ASSERT_EQ(state().sql.connections.size(), 1u) << f.name;
        EXPECT_TRUE(warehouse_backends()->dispatch.backend(f.id)) << f.name;
        warehouse_backends()->uninstall(f.id);
    }
}

// The recent list tells which projects the user works on: opening one
// leaves recent_projects.json readable by its owner alone, also where an
// older file was readable by everyone.
TEST_F(ProjectOpen, TheRecentListIsReadableByItsOwnerAlone) {
    namespace fs = std::filesystem;
    save_fixture(sheets_project({"Sales"}), file("sales.vantor"));
    save_fixture(sheets_project({"Costs"}), file("costs.vantor"));
    const fs::path recent = home.path / ".config" / "vantorix" / "recent_projects.json";
    const auto slurp = [&] {
        std::ifstream in(recent, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
    win().dispatch_action(open_recent_project_action(file("sales.vantor").string()));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sales"}));
    EXPECT_EQ(slurp(), "[\"" + file("sales.vantor").string() + "\"]");
    EXPECT_EQ(fs::status(recent).permissions() & fs::perms::all, owner_only) << "a new file";

    fs::permissions(recent, fs::perms(0644));
    win().dispatch_action(open_recent_project_action(file("costs.vantor").string()));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Costs"}));
    EXPECT_EQ(slurp(), "[\"" + file("costs.vantor").string() + "\",\"" + file("sales.vantor").string() + "\"]");
    EXPECT_EQ(fs::status(recent).permissions() & fs::perms::all, owner_only) << "a replaced file";
    EXPECT_EQ(projectdef::load_recent_projects(), state().project.recent_projects);
}

TEST_F(ProjectOpen, OpeningPublishesTheScriptsFunctionsToItsSheetsAndFormulasCallThem) {
    projectdef::Project p = sheets_project({"Sales", "Costs"});
    p.macros_js = "/** Doubles. */\nfunction twice(x) { return x * 2; }\n";
    save_fixture(p, file("macros.vantor"));
    // Opened twice: the second time the script is the one already loaded.
    for (int round = 0; round < 2; ++round) {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
        open(file("macros.vantor"));
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"Sales", "Costs"})) << round;
        EXPECT_EQ(state().macros.source, *p.macros_js);
        const auto* first = sheet_at(0, 0).read().edit.assist.custom_functions.get();
        for (size_t i = 0; i < 2; ++i) {
            const auto* list = sheet_at(0, i).read().edit.assist.custom_functions.get();
            ASSERT_TRUE(list) << round << " " << i;
            EXPECT_EQ(list, first) << "one shared list";
            ASSERT_EQ(list->size(), 1u);
            EXPECT_EQ((*list)[0].signature, "twice(x)");
            EXPECT_EQ((*list)[0].description, "Doubles.");
        }
        type_into(0, 1, 1, 0, "=twice(21)");
        EXPECT_EQ(sheet_at(0, 1).read().styled_cell(1, 0), "42") << round;
    }
}

// Formulas run the project's script without the vantor object. A script
// whose top level calls vantor is refused for formulas as a whole: its
// functions stay unknown to them, and the opening says so with an error
// card that the error log keeps. A script that loads opens without one.
TEST_F(ProjectOpen, AScriptRefusedForFormulasIsToldWhenTheProjectOpens) {
    const struct Case {
        const char* name;
        const char* script;
        const char* shown;
        bool refused;
    } cases[] = {
        {"top-level vantor", "function twice(x) { return x * 2; }\nvantor.log('ready');\n", "#NAME?", true},
        {"top-level console", "function twice(x) { return x * 2; }\nconsole.log('ready');\n", "42", false},
        {"a syntax error", "function twice(x) { return x * 2;\n", "#NAME?", true},
    };
    const std::string card = "Load macros for formulas: the script did not load, so formulas cannot call its functions";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projectdef::Project p = sheets_project({"Sales"});
        p.macros_js = c.script;
        const std::filesystem::path path = file(std::string(c.refused ? "refused" : "loaded") + std::to_string(&c - cases) + ".vantor");
        save_fixture(p, path);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.project.dirty = false;
            a.clear_error_log(cx);
            a.notices.notifications.clear();
        });
        open(path);
        // The formula typed into the previous project is no work to keep.
        if (main->window->active_prompt()) answer_prompt(1);
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"Sales"}));
        ASSERT_EQ(state().project.project_path, std::optional<std::string>(path.string()));
        type_into(0, 0, 1, 0, "=twice(21)");
        EXPECT_EQ(sheet_at(0, 0).read().styled_cell(1, 0), c.shown);
        const std::vector<std::string>& log = state().notices.error_log;
        if (!c.refused) {
            EXPECT_TRUE(log.empty()) << log.front();
            const std::vector<std::string> shown = messages();
            EXPECT_EQ(std::count(shown.begin(), shown.end(), card), 0);
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(card + "\n", 0), 0u) << log[0];
        if (std::string_view(c.name) == "top-level vantor")
            EXPECT_NE(log[0].find("vantor is not defined"), std::string::npos) << log[0];
    }
}

// A formula calling a script function, saved with the project and opened
// again, shows the function's value, not an unknown name.
TEST_F(ProjectOpen, AFormulaCallingAScriptFunctionShowsItsValueAfterReopening) {
    save_fixture(sheets_project({"Sales"}), file("twice.vantor"));
    open(file("twice.vantor"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.set_macro_source("function twice(x) { return x * 2; }\n", cx);
    });
    settle();
    type_into(0, 0, 1, 0, "=twice(21)");
    type_into(0, 0, 2, 0, "=twice(A2)+1");
    ASSERT_EQ(sheet_at(0, 0).read().styled_cell(1, 0), "42");
    ASSERT_EQ(sheet_at(0, 0).read().styled_cell(2, 0), "85");
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    ASSERT_FALSE(state().has_unsaved_changes(app));

    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    win().dispatch_action(open_recent_project_action(file("twice.vantor").string()));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Sales"}));
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(1, 0), "=twice(21)");
    EXPECT_EQ(sheet_at(0, 0).read().styled_cell(1, 0), "42");
    EXPECT_EQ(sheet_at(0, 0).read().styled_cell(2, 0), "85");
    EXPECT_FALSE(state().has_unsaved_changes(app)) << "computing the values again is no change";
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// What is typed beside the sheets and kept by the project file (the macro
// script, a query of the SQL bar) is unsaved work: New Project asks before
// dropping it, and Save clears the question.
TEST_F(ProjectOpen, TypingAScriptOrAQueryMakesTheGateAsk) {
    struct Case {
        const char* what;
        std::function<void()> type;
    };
    const Case cases[] = {
        {"the macro script",
         [&] {
             win().dispatch_action(ui::Action("zorbel::OpenMacros"));
             settle();
             ASSERT_TRUE(state().macros.script_input);
             state().macros.script_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                 i.set_text("function tidy() { return 1; }\n", icx);
             });
             settle();
         }},
        {"a query of the SQL bar",
         [&] {
             with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
                 a.ensure_query_tab(cx).editor.update(app, [](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) {
                     t.set_text("select 42 as answer", tcx);
                 });
             });
             settle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = file("typed.vantor");
        desktop.answers.push_back(std::vector<std::string>{path.string()});
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
        ASSERT_FALSE(state().has_unsaved_changes(app));
        c.type();
        EXPECT_TRUE(state().has_unsaved_changes(app));
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::NewProject{}, nullptr, cx); });
        ASSERT_NE(main->window->active_prompt(), nullptr) << "asked before dropping it";
        answer_prompt(0);  // Save, then the new project
        auto saved = projectdef::project_open(path.string(), std::nullopt);
        ASSERT_TRUE(saved) << saved.message();
        const bool kept = (saved->macros_js && saved->macros_js->find("tidy") != std::string::npos) ||
                          (!saved->query_tabs.empty() && saved->query_tabs[0].sql == "select 42 as answer");
        EXPECT_TRUE(kept) << "in the file";
        EXPECT_FALSE(state().has_unsaved_changes(app));
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A project's saved queries come back into the SQL bar when it opens: that
// is no change of the project, and the next save writes them as they were
// read, with their names and the sheets showing their results.
TEST_F(ProjectOpen, SavedQueriesComeBackIntoTheSqlBarUnchanged) {
    projectdef::Project p = sheets_project({"Main", "Result"});
    p.query_tabs = {{5, "Revenue", "select 1", std::nullopt, true, std::string("Result")},
                    {7, "Costs", "select 2", std::nullopt, false, std::nullopt}};
    save_fixture(p, file("queries.vantor"));
    win().dispatch_action(open_recent_project_action(file("queries.vantor").string()));
    settle();
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { (void)a.ensure_query_tab(cx); });
    ASSERT_EQ(state().sql.query_tabs.size(), 2u);
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(), "select 1");
    EXPECT_FALSE(state().has_unsaved_changes(app)) << "opening the bar changes nothing";
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    auto back = projectdef::project_open(file("queries.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->query_tabs, p.query_tabs);
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// Deleting a stored connection changes the project: the gate asks before
// dropping the change, and the saved file no longer holds the connection.
TEST_F(ProjectOpen, DeletingAConnectionIsUnsavedWork) {
    projectdef::Project p = sheets_project({"Main"});
    projectdef::WarehouseConnection c;
    c.name = "prod";
    c.id = 9;
    c.credentials_encrypted = "sealed";
    p.connections = {c};
    save_fixture(p, file("conn.vantor"));
    win().dispatch_action(open_recent_project_action(file("conn.vantor").string()));
    settle();
    ASSERT_EQ(state().sql.connections.size(), 1u);
    ASSERT_FALSE(state().has_unsaved_changes(app));
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.delete_connection(0, cx); });
    EXPECT_TRUE(state().has_unsaved_changes(app));
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::NewProject{}, nullptr, cx); });
    ASSERT_NE(main->window->active_prompt(), nullptr);
    answer_prompt(0);
    auto back = projectdef::project_open(file("conn.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    EXPECT_TRUE(back->connections.empty());
}

// A pivot whose source sheet, or whose own sheet, was closed (kept in the
// project) comes back from a save with the cells it showed: the reopened
// project computes it from the closed source as from an open one, and a
// pivot on a closed tab is computed too. Before, a closed source was not
// found and the reopened pivot showed nothing.
TEST_F(ProjectOpen, APivotOverAClosedTabShowsItsCellsAfterReopening) {
    for (const bool close_source : {true, false}) {
        SCOPED_TRACE(close_source ? "source closed" : "pivot sheet closed");
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
        const char* cells[5][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "7"}, {"North", "5"}, {"", "2"}};
        for (uint64_t r = 0; r < 5; ++r)
            for (uint64_t c = 0; c < 2; ++c) type_into(0, 0, r, c, cells[r][c]);
        act([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.open_pivot_dialog(cx);
            a.pivot_dialog.range_text = "Data!A1:B5";
            a.pivot_dialog.source_sheet = "Data";
            a.create_pivot_from_dialog(cx);
        });
        SheetHandle target = sheet_at(0, 1);
        const std::string id = target.read().view.embedded_pivots.at(0).id;
        target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
            c.row_fields = {"Region"};
            c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "SUM of Amount"}};
            t.update_pivot(id, c);
        });
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
        // Grouped by hand: the blank Region 2, North 10 + 5, South 7; 24 in all.
        const auto expect_cells = [&](const datatable::PivotState& s, const char* when) {
            EXPECT_EQ(s.row_keys, (std::vector<datatable::PivotKey>{{""}, {"North"}, {"South"}})) << when;
            ASSERT_EQ(s.cell_values.size(), 3u) << when;
            EXPECT_EQ(s.cell_values.at({{""}, {}}), (datatable::PivotValues{2.0})) << when;
            EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{15.0})) << when;
            EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (datatable::PivotValues{7.0})) << when;
            EXPECT_EQ(s.grand_totals, (datatable::PivotValues{24.0})) << when;
        };
        expect_cells(*target.read().view.embedded_pivots.at(0).state, "before the save");
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, close_source ? 0 : 1, cx); });
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.save_project_as(file("closed.vantor"), std::nullopt, cx); });
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        open(file("closed.vantor"));
        ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
        const SheetHandle held =
            close_source ? sheet_at(0, 0) : *state().workspace.closed_tabs.at(0).sheet();
        ASSERT_EQ(held.read().view.embedded_pivots.size(), 1u);
        const datatable::EmbeddedPivot& p = held.read().view.embedded_pivots.at(0);
        EXPECT_EQ(p.id, id);
        EXPECT_FALSE(p.state->error);
        expect_cells(*p.state, "after reopening");
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// The window stays usable while a file is read: a cell typed after Open
// was asked for (the project had no unsaved changes then, so nothing was
// asked) is unsaved work when the read ends, and the gate's question comes
// before it is replaced. Cancel keeps the work and the project; Don't Save
// opens the file; Save writes the work first.
TEST_F(ProjectOpen, WorkTypedWhileAFileIsReadIsAskedAboutBeforeTheOpenReplacesIt) {
    save_fixture(sheets_project({"Other"}), file("other.vantor"));
    save_fixture(sheets_project({"Mine"}), file("mine.vantor"));
    open(file("mine.vantor"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Mine"}));
    for (const size_t answer : {size_t{2}, size_t{1}}) {
        SCOPED_TRACE(answer == 2 ? "Cancel" : "Don't Save");
        ASSERT_FALSE(state().has_unsaved_changes(app));
        // The open is asked for, and a cell is typed before the read ends.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.confirm_unsaved_changes(project_action::OpenPath{file("other.vantor")}, &win(), cx);
        });
        ASSERT_EQ(main->window->active_prompt(), nullptr) << "nothing unsaved when Open was asked for";
        sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, 1, 0, "typed while it opened"));
            scx.notify();
        });
        settle();
        ASSERT_NE(main->window->active_prompt(), nullptr) << "the typed cell is asked about";
        EXPECT_EQ(main->window->active_prompt()->message, "Do you want to save your changes?");
        EXPECT_EQ(names(), (std::vector<std::string>{"Mine"})) << "nothing is replaced before the answer";
        answer_prompt(answer);
        if (answer == 2) {
            EXPECT_EQ(names(), (std::vector<std::string>{"Mine"}));
            EXPECT_EQ(text_at(0, 0, 1, 0), "typed while it opened");
            EXPECT_TRUE(state().has_unsaved_changes(app));
            EXPECT_EQ(state().project.project_path, file("mine.vantor").string());
            // The work is saved; the next round starts clean.
            win().dispatch_action(ui::Action(zorbel::SaveProject));
            settle();
        } else {
            EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
        }
    }
    // Save: the work reaches its file, then the other project opens.
    open(file("mine.vantor"));
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.confirm_unsaved_changes(project_action::OpenPath{file("other.vantor")}, &win(), cx);
    });
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 0, "saved first"));
        scx.notify();
    });
    settle();
    answer_prompt(0);
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
    auto mine = projectdef::project_open(file("mine.vantor").string(), std::nullopt);
    ASSERT_TRUE(mine) << mine.message();
    EXPECT_EQ(mine->sheets.at(0).rows.at(1).at(0), "typed while it opened");
    EXPECT_EQ(mine->sheets.at(0).rows.at(2).at(0), "saved first");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A CSV still loading into a tab when another project is opened: the load
// that ends after the open belongs to no tab of the new project, which
// stays as its file holds it, with no unsaved mark; its own tabs count ids
// from 1 again, and the hidden sheet whose tab carries the loading tab's
// id stays, also when the load fails (its card is still shown).
TEST_F(ProjectOpen, ALoadEndingAfterAnOpenLeavesTheOpenedProjectAsItsFileHoldsIt) {
    save_fixture(sheets_project({"Other", "Hidden"}, {false, true}), file("other.vantor"));
    std::ofstream(file("sales.csv")) << "region,amount\nnorth,10\n";
    std::ofstream(file("latin.csv")) << "region,amount\nZ\xFCrich,10\n";
    for (const char* csv : {"sales.csv", "latin.csv"}) {
        SCOPED_TRACE(csv);
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(file(csv), cx); });
        ASSERT_TRUE(state().query.csv_import);
        uint64_t loading_tab = 0;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.load_csv_import(cx);
            loading_tab = a.workspace.panes[0].tabs.back().id;
            a.open_project_at_path(file("other.vantor"), std::nullopt, cx);
        });
        settle();
        const bool fails = std::string(csv) == "latin.csv";
        EXPECT_EQ(names(), fails ? (std::vector<std::string>{"Other", "Errors"}) : (std::vector<std::string>{"Other"}));
        ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
        EXPECT_EQ(state().workspace.closed_tabs[0].name, "Hidden");
        EXPECT_EQ(state().workspace.closed_tabs[0].id, loading_tab) << "the ids meet, as the test means them to";
        EXPECT_FALSE(state().has_unsaved_changes(app));
        EXPECT_FALSE(win().bounds("project-dirty-dot"));
        if (fails) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].rfind("Failed to load CSV: ", 0), 0u) << messages()[0];
        }
    }
}

}  // namespace
}  // namespace vantorix::testing
