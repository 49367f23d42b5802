// Workbooks through the window's commands: a sheet saved as a workbook
// opens in an independent reader (openpyxl) with its layout, notes, links,
// merges, rules and sparklines, and reopens whole; a workbook written by
// another program opens with its styles, comments, merges and layout.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "projectdef/open.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

// Drives the window as a user would: each helper goes through the app's own commands, so the tests
// cover the open and save paths. Results are then judged from outside the window, by a Python
// script over the saved workbook or by projectdef::project_open over the saved project.
class WorkbookFeatures : public ProjectFixture {
protected:
    void open(const std::filesystem::path& path) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_unsaved_changes(project_action::OpenPath{path}, &win(), cx); });
    }
    // The path has to be queued before SaveAs is dispatched, because the command takes its chosen
    // file from desktop.answers. settle() then lets the save finish before the caller reads the
    // file.
    void save_as(const std::filesystem::path& chosen) {
        desktop.answers.push_back(std::vector<std::string>{chosen.string()});
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
    }
    // Only the exit status counts: a failed import gives a non-zero one, and the output is
    // discarded.
    static bool have_openpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0; }
    // The script's output; "ok" when every check held.
    std::string run_python(const std::string& script, const std::filesystem::path& workbook) {
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // flushed and closed before Python reads it.
        std::ofstream(file("check.py")) << script;
        // stderr is merged into the pipe so that a failed assert's traceback lands in the returned
        // string and shows up in the test's failure message.
        std::string cmd = "/usr/bin/python3 " + file("check.py").string() + " " + workbook.string() + " 2>&1";
        std::string output;
        FILE* pipe = popen(cmd.c_str(), "r");
        if (pipe == nullptr) return "popen failed";
        // A line longer than 511 characters arrives in several pieces, which appending joins
        // again.
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
        return output;
    }
};

// Expected cells are in A1 notation, while the test's records count rows and columns from zero:
// the note at row 3, column 1 is B4 here, and hidden rows 4, 6, 7, 8 become 5, 7, 8, 9. Widths are
// divided by 7, so 70 reads as 10.0. The first failing assert ends the script, so "ok" is printed
// only when all of them held.
constexpr const char* kCheck = R"PY(
import sys, warnings, zipfile, openpyxl
warnings.simplefilter("ignore")  # it does not read sparklines, and says so
path = sys.argv[1]
ws = openpyxl.load_workbook(path)["Data"]
assert ws.column_dimensions["A"].width == 10.0, ws.column_dimensions["A"].width
assert abs(ws.column_dimensions["B"].width - 120 / 7) < 1e-6, ws.column_dimensions["B"].width
assert ws["B4"].comment is not None and ws["B4"].comment.text == "Check this", ws["B4"].comment
assert ws["E3"].value == "Docs" and ws["E3"].hyperlink.target == "https://example.com/docs"
assert ws["E2"].value == "=A1*2" and ws["E2"].hyperlink.target == "https://example.com/f", ws["E2"].value
assert ws["E5"].hyperlink.target == "https://example.com/empty"
part = zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode()
assert '<c r="E5"' not in part, "the empty linked cell is still empty"
assert "<x14:sparkline><xm:f>Data!B2:B9</xm:f><xm:sqref>G1</xm:sqref>" in part, part
merged = sorted(str(r) for r in ws.merged_cells.ranges)
assert merged == ["A1:C2", "F4:F5"], merged
assert ws["A1"].value == 42 and isinstance(ws["A1"].value, int), repr(ws["A1"].value)
hidden = [r for r in range(1, 12) if ws.row_dimensions[r].hidden]
assert hidden == [5, 7, 8, 9], hidden
assert ws.sheet_properties.tabColor.rgb == "FFFF8000", ws.sheet_properties.tabColor.rgb
assert ws.auto_filter.ref == "A1:D10", ws.auto_filter.ref
assert ws.freeze_panes == "C1", ws.freeze_panes
dvs = sorted((d.type, d.formula1, d.formula2) for d in ws.data_validations.dataValidation)
assert dvs == [("list", "Sheet2!A1:A3", None), ("whole", "1", "10")], dvs
print("ok")
)PY";

// The sheet's records come from a workbook of ours opened in the window,
// its cells are typed there; the window saves the workbook.
TEST_F(WorkbookFeatures, ASheetSavedAsAWorkbookOpensInAnotherReaderAndReopensWhole) {
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    projectdef::Project p = sheets_project({"Data", "Sheet2"});
    projectdef::ProjectSheet& s = p.sheets[0];
    s.column_names = {"A", "B", "C", "D", "E", "F", "G"};
    s.rows.assign(10, std::vector<std::string>(7));
    // Fills B2 to B9 with 3, 6, up to 24, the range the sparkline typed later reads. The first and
    // last of the ten rows stay empty.
    for (std::size_t r = 1; r < 9; ++r) s.rows[r][1] = std::to_string(r * 3);
    s.col_widths = {70.0f, 120.0f, 120.0f, 120.0f, 120.0f, 120.0f, 120.0f};
    projectdef::AxisStyleRecord bold_c;
    bold_c.index = 2;
    bold_c.bold = true;
    s.col_styles = {bold_c};
    projectdef::CellStyleRecord note;
    note.row = 3;
    note.col = 1;
    note.comment = "Check this";
    s.cell_styles = {note};
    // Row and column come first: these are E3, E5 and E2, deliberately not in row order. E2 and E3
    // get content typed later, which must not drop their links; E5 stays empty, so its link has to
    // be saved without a cell.
    s.excel.hyperlinks = {{2, 4, "https://example.com/docs", std::nullopt},
                          {4, 4, "https://example.com/empty", std::nullopt},
                          {1, 4, "https://example.com/f", std::nullopt}};
    // Each merge is first row, first column, row count, column count: {0, 0, 2, 3} is A1:C2 and
    // {3, 5, 2, 1} is F4:F5.
    s.merges = {{0, 0, 2, 3}, {3, 5, 2, 1}};
    s.hidden_rows = {4, 6, 7, 8};
    s.excel.tab_color = projectdef::RgbaColor{1.0f, 0.5f, 0.0f, 1.0f};
    // Unlike a merge, a range holds its last row and column, both included: 0, 0, 9, 3 is A1:D10.
    s.excel.autofilter = projectdef::CellRange{0, 0, 9, 3};
    // With no frozen rows, the reader reports the first unfrozen cell, C1.
    s.frozen_cols = 2;
    projectdef::DataValidationRecord whole;
    whole.range = {1, 1, 9, 1};
    whole.kind = "whole";
    whole.formula1 = "1";
    whole.formula2 = "10";
    projectdef::DataValidationRecord list;
    list.range = {1, 3, 9, 3};
    list.kind = "list";
    // The braces and equals sign belong to the record's form; the workbook is expected to hold the
    // bare reference Sheet2!A1:A3.
    list.formula1 = "{=Sheet2!A1:A3}";
    s.excel.validations = {whole, list};
    save_fixture(p, file("features.xlsx"));
    open(file("features.xlsx"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Sheet2"}));

    // The last two numbers are the zero-based row and column, so this is A1, on which the formulas
    // in E2 and F4 depend.
    type_into(0, 0, 0, 0, "42");
    type_into(0, 0, 2, 4, "Docs");
    type_into(0, 0, 1, 4, "=A1*2");
    type_into(0, 0, 3, 5, "=A1+1");
    type_into(0, 0, 0, 6, "=SPARKLINE(B2:B9,\"bar\")");
    // Save keeps a workbook a workbook.
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    EXPECT_FALSE(state().has_unsaved_changes(app));
    // The whole output is compared, so a traceback or "popen failed" fails the test and is shown.
    EXPECT_EQ(run_python(kCheck, file("features.xlsx")), "ok\n");

    open(file("features.xlsx"));
    // 42 * 2 from the reopened file; the next check makes sure the formula survived and not just
    // its value.
    EXPECT_EQ(text_at(0, 0, 1, 4), "84");
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(1, 4), "=A1*2");
    EXPECT_EQ(text_at(0, 0, 3, 5), "43");
    EXPECT_EQ(text_at(0, 0, 0, 0), "42");
    const auto& view = sheet_at(0, 0).read().view;
    for (std::uint64_t r : {4u, 6u, 7u, 8u}) EXPECT_TRUE(view.hidden_rows.count(r)) << r;
    // Row 5 lies between hidden rows 4 and 6, so hiding the whole span instead of the listed rows
    // would fail here.
    EXPECT_FALSE(view.hidden_rows.count(5));
}

// styled.xlsx is written by projectdef/xlsx/tests/data/make_styled.py
// (openpyxl). What the window holds is what it saves.
TEST_F(WorkbookFeatures, AWorkbookOfAnotherProgramOpensWithItsStylesCommentsAndLayout) {
    std::filesystem::copy_file(std::filesystem::path(VANTORIX_SOURCE_ROOT) / "projectdef/xlsx/tests/data/styled.xlsx",
                               file("styled.xlsx"));
    open(file("styled.xlsx"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Sheet2"}));
    const auto& view = sheet_at(0, 0).read().view;
    EXPECT_EQ(view.hidden_cols, (std::unordered_set<uint64_t>{1, 2, 3}));
    EXPECT_EQ(view.frozen_rows, 1u);
    EXPECT_EQ(view.frozen_cols, 2u);
    ASSERT_GE(view.col_widths.size(), 4u);
    // Column 1 is among the hidden ones, yet keeps its width.
    EXPECT_EQ(view.col_widths[1], 70.0f);

    // Saving as a project and reading that back exposes the records the window held, including
    // those the view checks above don't reach.
    save_as(file("styled-copy.vantor"));
    auto back = projectdef::project_open(file("styled-copy.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    const projectdef::ProjectSheet& s = back->sheets.at(0);
    EXPECT_EQ(s.merges, (std::vector<projectdef::MergeRecord>{{8, 1, 2, 2}, {8, 3, 2, 2}}));
    EXPECT_EQ(s.excel.hidden_cols, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(s.excel.tab_color, (projectdef::RgbaColor{0.0f, 176.0f / 255.0f, 80.0f / 255.0f, 1.0f}));
    ASSERT_EQ(s.excel.hyperlinks.size(), 2u);
    EXPECT_EQ(s.excel.hyperlinks[0].target, "https://example.com/docs");
    // A link to a place inside the workbook is kept as a target starting with "#".
    EXPECT_EQ(s.excel.hyperlinks[1].target, "#Sheet2!A1");
    EXPECT_EQ(s.excel.validations.size(), 2u);
    EXPECT_EQ(s.excel.row_heights, (std::vector<projectdef::RowHeightRecord>{{2, 30.0f}}));
    // The records are searched by position, C1, A1 and B4, so the test does not depend on their
    // order or number.
    bool comment = false, bold = false, date = false;
    for (const projectdef::CellStyleRecord& r : s.cell_styles) {
        comment |= r.row == 0 && r.col == 2 && r.comment == std::optional<std::string>("first second third");
        bold |= r.row == 0 && r.col == 0 && r.bold;
        date |= r.row == 3 && r.col == 1 && r.number_format == std::optional<std::string>("m/d/yyyy");
    }
    EXPECT_TRUE(comment);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(date);
}

// rules.xlsx is written by projectdef/xlsx/tests/data/make_rules.py
// (openpyxl): its supported conditional formats are the sheet's rules in
// the window, and what the window holds it saves.
TEST_F(WorkbookFeatures, AWorkbookOfAnotherProgramOpensWithItsConditionalFormats) {
    std::filesystem::copy_file(std::filesystem::path(VANTORIX_SOURCE_ROOT) / "projectdef/xlsx/tests/data/rules.xlsx",
                               file("rules.xlsx"));
    open(file("rules.xlsx"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Rules"}));
    save_as(file("rules-copy.vantor"));
    auto back = projectdef::project_open(file("rules-copy.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    const auto& rules = back->sheets.at(0).conditional_rules;
    // Must stop the test on a mismatch, since rules[0] and rules[10] are indexed below.
    ASSERT_EQ(rules.size(), 11u);
    // Ids run from 1 in list order, so the eleven rules carry 1 to 11.
    for (std::uint32_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].id, i + 1);
    EXPECT_EQ(rules[0].condition.kind, projectdef::Condition::Between);
    EXPECT_EQ(rules[10].condition.kind, projectdef::Condition::TextContains);
    // An ampersand is escaped in a workbook's XML, so this also checks that the text comes back
    // unescaped.
    EXPECT_EQ(rules[10].condition.text, "R&D");
    EXPECT_EQ(rules[10].range, (projectdef::CellRange{22, 1, 23, 1}));
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// Another program's workbook saved as a project reopens as it was saved:
// a second open and save writes the same sheets, every record unchanged.
TEST_F(WorkbookFeatures, AnOtherProgramsWorkbookSavedAsAProjectKeepsEveryRecordOverAReopen) {
    for (const char* name : {"styled.xlsx", "rules.xlsx", "foreign.xlsx", "other.xls", "other.ods"}) {
        // Names the workbook in each failure, as the same checks run for all five.
        SCOPED_TRACE(name);
        std::filesystem::copy_file(std::filesystem::path(VANTORIX_SOURCE_ROOT) / "projectdef/xlsx/tests/data" / name,
                                   file(name), std::filesystem::copy_options::overwrite_existing);
        open(file(name));
        save_as(file(std::string(name) + ".first.vantor"));
        open(file(std::string(name) + ".first.vantor"));
        // The first project comes from the imported workbook, the second from reopening that
        // project. Any record lost or changed in the project's own save and open makes the two
        // differ.
        save_as(file(std::string(name) + ".second.vantor"));
        auto first = projectdef::project_open(file(std::string(name) + ".first.vantor").string(), std::nullopt);
        auto second = projectdef::project_open(file(std::string(name) + ".second.vantor").string(), std::nullopt);
        // A failed ASSERT leaves the whole test, so the remaining workbooks are not tried.
        ASSERT_TRUE(first && second);
        ASSERT_EQ(second->sheets.size(), first->sheets.size());
        for (size_t i = 0; i < first->sheets.size(); ++i) EXPECT_EQ(second->sheets[i], first->sheets[i]) << "sheet " << i;
        EXPECT_EQ(second->tabs, first->tabs);
        EXPECT_EQ(second->defined_names, first->defined_names);
    }
}

}  // namespace
}  // namespace vantorix::testing
