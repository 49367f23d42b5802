// A project built in the window with what a user puts into one, saved with
// Save As (a project file) or Save (a workbook), and opened again in the
// window: every sheet comes back as its record was, shows the same values,
// and a second save writes what the first one wrote.

#include <fstream>
#include <string>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/filter.h"
#include "projectdef/sheet/sheet_record.h"
#include "src/actions/app_actions.h"
#include "platform/widgets/code_input.h"
#include "src/core/actions.h"
#include "configs/config_global.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

// The fixture keeps two views of a sheet: record() gives the record form that project files hold,
// and shown() gives the cells' inputs and texts. A round trip is checked by taking both before a
// save, calling reopen(), and taking both again. Tests work on the live window, so sheets are
// named by pane and tab position, and a position must be looked at anew once tabs have moved.
class WholeProjectReopen : public ProjectFixture {
protected:
    // Starts a new project before opening the path, so what a test sees afterwards was read from
    // the file and not left in the window. Where NewProject raises a prompt, it has to be answered
    // first, since the open is dispatched right after it.
    void reopen(const std::filesystem::path& path) {
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        if (main->window->active_prompt()) answer_prompt(1);
        win().dispatch_action(open_recent_project_action(path.string()));
        settle();
    }
    // Collects the live sheet in the same type a file's sheets are read into, which lets ==
    // compare a whole sheet at once. A failed collection is reported without stopping the test and
    // yields an empty record, so a comparison after it may fail as well.
    projectdef::ProjectSheet record(size_t index) {
        auto r = projectdef::collect_sheet_record(sheet_at(0, index).read(), {names().at(index)});
        EXPECT_TRUE(r) << r.message();
        return r ? *r : projectdef::ProjectSheet{};
    }
    // Lists the cells row by row, so cell (r, c) stands at index r * cols + c. Each entry joins
    // what was entered and what is displayed, such as "=SUM(rows!C2:C5) = 16.5"; a formula that
    // came back as its bare value would therefore differ even though the cell looks the same.
    std::vector<std::string> shown(size_t index, uint64_t rows, uint64_t cols) {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < cols; ++c) out.push_back(sheet_at(0, index).read().cell_input_text(r, c) + " = " + text_at(0, index, r, c));
        return out;
    }

    // `csv` written as rows.csv and opened as a Data View in the first
    // sheet; `sorted`: then sorted A to Z by its third column from the menu.
    void open_view(const std::string& csv, bool sorted) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before load_file reads it on the next line.
        std::ofstream(file("rows.csv"), std::ios::binary) << csv;
        auto view = datatable::load_file(file("rows.csv"), 0);
        // A failed ASSERT returns from this helper but not from the test that called it. Callers
        // that go on to use the view check HasFatalFailure() first, or assert that the sheet is a
        // Data View.
        ASSERT_TRUE(view) << view.message();
        ASSERT_TRUE(view->lazy_source);
        sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            // The loaded dataset is moved into the shared pointer, so `view` holds nothing usable
            // after this call.
            t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*view)));
            // Column 2 is the third one, and the sort action below works on the column of the
            // cursor. Without this selection the sort would depend on where the cursor happened to
            // be.
            t.select_cell(1, 2, false);
            scx.notify();
        });
        settle();
        if (!sorted) return;
        win().dispatch_action(ui::Action(zorbel::DataSortAsc));
        settle();
    }

    // Fills two sheets with one or more examples of nearly everything a sheet record carries:
    // values, spilled arrays, styles, sizes, links, hidden and frozen rows, validation and
    // conditional rules. The expected numbers in check() are worked out from the amounts typed
    // here, so changing an amount means changing them too.
    void build() {
        // Both sheets get their names before any formula is typed, because the formulas below
        // refer to Inputs and Calc by name.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.rename_tab(0, 0, "Inputs", cx);
            a.add_sheet_tab(cx);
            a.rename_tab(0, 1, "Calc", cx);
        });
        type_into(0, 0, 0, 0, "Item");
        type_into(0, 0, 0, 1, "Amount");
        const char* amounts[] = {"12.5", "7", "-3.25", "40", "0.1"};
        for (uint64_t i = 0; i < 5; ++i) {
            // Row 0 holds the headers, so amount i lands in row i + 1 and the five amounts fill
            // B2:B6.
            type_into(0, 0, i + 1, 0, "item " + std::to_string(i));
            type_into(0, 0, i + 1, 1, amounts[i]);
        }
        // Spills three rows by two columns from D1, giving 1 to 6 in D1:E3. The formula in Calc
        // that sums D1:E3 therefore shows 21, which holds only while the cells next to and below
        // D1 are filled by the spill.
        type_into(0, 0, 0, 3, "=SEQUENCE(3,2)");
        // This is B7: 12.5 + 7 - 3.25 + 40 + 0.1 = 56.35. Calc!A1 doubles it to the 112.7 that
        // check() expects.
        type_into(0, 0, 6, 1, "=SUM(B2:B6)");
        type_into(0, 1, 0, 0, "=Inputs!B7*2");
        type_into(0, 1, 1, 0, "=SUM(Inputs!D1:E3)");
        // Reads the other sheet and, by its full name, a cell of its own sheet. Both kinds of
        // qualified reference have to survive the save.
        type_into(0, 1, 2, 0, "=Inputs!A2&\"/\"&Calc!A1");
        sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            // Styles go to the current selection, so each select_cell call decides where the
            // following styles land. B2 receives two of them, a number format and a comment, which
            // must be kept side by side.
            t.select_cell(0, 0, false);
            t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
            t.select_cell(1, 1, false);
            t.apply_style_to_selection(sheetcore::StyleChange::with_text(
                sheetcore::StyleChange::Kind::NumberFormat, std::make_shared<const std::string>("0.00")));
            // The comment holds a line break, quotes, angle brackets and an ampersand, characters
            // that need escaping in the XML a workbook is made of. One escape missed or applied
            // twice would change the text.
            t.apply_style_to_selection(sheetcore::StyleChange::with_text(
                sheetcore::StyleChange::Kind::Comment, std::make_shared<const std::string>("checked twice\nby \"both\" <us> & them")));
            t.select_cell(2, 1, false);
            t.apply_style_to_selection(
                sheetcore::StyleChange::with_color(sheetcore::StyleChange::Kind::FillColor, sheetcore::Rgba{1, 1, 0, 1}));
            t.set_col_widths({0}, 130.0f);
            t.replace_row_heights({{3, 36.0f}, {8, 37.0f}});
            // The set of hidden columns is edited directly, so the list of visible ones has to be
            // rebuilt after it. The same goes for hidden_rows and rebuild_visible_rows() further
            // down.
            t.view.hidden_cols.insert(5);
            t.rebuild_visible_cols();
            // One link leads outside, with a query and a fragment of its own, and carries an
            // optional text. The other points into the project and has none, so an absent text
            // must come back absent and not as an empty string.
            const std::vector<datatable::HyperlinkRecord> links = {
                {1, 0, "https://example.com/items?id=0&x=1#part", std::string("item <0> & more")},
                {2, 0, "#Calc!A1", std::nullopt}};
            t.load_hyperlinks(links);
            t.view.hidden_rows = {4};
            t.rebuild_visible_rows();
            t.apply_freeze(1, 1);
            (void)t.load_merges(std::vector<sheetcore::MergeRecord>{{9, 0, 2, 3}});
            // The rule covers A2:A6, and its inline list names exactly the five texts typed there,
            // so the cells satisfy their own validation.
            datatable::ValidationRule rule;
            rule.kind = "list";
            rule.range = formula::CellRange{1, 0, 5, 0};
            rule.formula1 = "item 0,item 1,item 2,item 3,item 4";
            datatable::set_validation_rules(t, {rule});
            // Five rules with five different effects, four of them over the same cells B2:B6.
            // Their order in the vector is part of what the record compares, as are the flags that
            // differ from rule to rule.
            datatable::ConditionalRules rules;
            formula::ConditionalRule solid;
            solid.range = formula::CellRange{1, 1, 5, 1};
            solid.condition.kind = formula::Condition::GreaterThan;
            // Of the amounts typed, 12.5 and 40 are above 10.
            solid.condition.value = 10;
            solid.effect = formula::SolidEffect{sheetcore::Rgba{1, 0, 0, 1}, std::nullopt, true, false};
            rules.push_back(solid);
            formula::ConditionalRule scale;
            scale.range = formula::CellRange{1, 1, 5, 1};
            scale.condition.kind = formula::Condition::IsNotBlank;
            scale.effect = formula::ColorScaleEffect{{{formula::ScaleStop{formula::ScaleStop::Min}, sheetcore::Rgba{0, 0, 1, 1}},
                                                     {formula::ScaleStop{formula::ScaleStop::Max}, sheetcore::Rgba{1, 0, 0, 1}}}};
            rules.push_back(scale);
            formula::ConditionalRule bar;
            bar.range = formula::CellRange{1, 1, 5, 1};
            bar.condition.kind = formula::Condition::IsNotBlank;
            bar.effect = formula::DataBarEffect{sheetcore::Rgba{0, 1, 0, 1}, formula::ScaleStop{}, formula::ScaleStop{formula::ScaleStop::Max}, true, true};
            // This is the rule that sets stop_if_true, and the icon rule after it is the one that
            // is disabled. Each flag is set on a single rule, so one lost or spread to its
            // neighbours by the save shows up as a difference.
            bar.stop_if_true = true;
            rules.push_back(bar);
            formula::ConditionalRule icons;
            icons.range = formula::CellRange{1, 1, 5, 1};
            icons.condition.kind = formula::Condition::TopN;
            icons.condition.n = 2;
            icons.effect = formula::IconSetEffect{formula::IconSetKind::FiveRating};
            icons.enabled = false;
            rules.push_back(icons);
            formula::ConditionalRule text;
            text.range = formula::CellRange{1, 0, 5, 0};
            text.condition.kind = formula::Condition::TextContains;
            text.condition.text = "item";
            text.effect = formula::SolidEffect{std::nullopt, sheetcore::Rgba{0, 0.5f, 0, 1}, false, true};
            rules.push_back(text);
            t.install_conditional_rules(std::make_shared<const datatable::ConditionalRules>(std::move(rules)));
            // Set last, because the select_cell calls above move the cursor. With the anchor on
            // the same cell the selection is the single cell B4, and check() compares the saved
            // cursor row.
            t.view.cursor = datatable::Cell{3, 1};
            t.view.selection_anchor = t.view.cursor;
            scx.notify();
        });
        // Leaves the second tab active. A reopen that simply fell back to the first tab would be
        // caught by the check on `active`.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].active = 1; });
        settle();
    }

    // Builds the project, takes both views of each sheet, saves, reopens and compares. Any name
    // other than "whole.vantor" takes the longer way through a workbook: the project file is read
    // back, written under that name, opened in the window and saved from there, and that last save
    // is what the final reopen reads.
    void check(const std::string& name) {
        build();
        const std::vector<std::string> inputs = shown(0, 8, 5);
        const std::vector<std::string> calc = shown(1, 3, 1);
        // Fixes the starting values before anything is saved. If the formulas were wrong both
        // before and after, comparing the two would not show it.
        ASSERT_EQ(calc[0], "=Inputs!B7*2 = 112.7");
        ASSERT_EQ(calc[1], "=SUM(Inputs!D1:E3) = 21");
        const projectdef::ProjectSheet before0 = record(0);
        const projectdef::ProjectSheet before1 = record(1);
        // The answer is queued before the action is dispatched, since the save panel takes it
        // while SaveAs runs.
        desktop.answers.push_back(std::vector<std::string>{file("whole.vantor").string()});
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
        std::filesystem::path path = file("whole.vantor");
        if (name != "whole.vantor") {
            // Saved as a workbook: a project opened from a workbook and saved.
            auto p = projectdef::project_open(path.string(), std::nullopt);
            ASSERT_TRUE(p) << p.message();
            ASSERT_TRUE(projectdef::project_save(*p, file(name), std::nullopt, std::nullopt)) << name;
            path = file(name);
            // The first reopen lets the window load the workbook, and SaveProject then writes it
            // from the window's own state. The file compared at the end has thus passed through
            // both the project_save call above and the window's save.
            reopen(path);
            win().dispatch_action(ui::Action(zorbel::SaveProject));
            settle();
        }
        // No message may have been shown up to here. The streamed messages()[0] is evaluated only
        // when the assertion fails, which means the list is not empty by then.
        ASSERT_TRUE(messages().empty()) << messages()[0];
        reopen(path);
        ASSERT_EQ(names(), (std::vector<std::string>{"Inputs", "Calc"}));
        EXPECT_EQ(state().workspace.panes[0].active, 1u);
        EXPECT_EQ(shown(0, 8, 5), inputs);
        EXPECT_EQ(shown(1, 3, 1), calc);
        const projectdef::ProjectSheet after0 = record(0);
        const projectdef::ProjectSheet after1 = record(1);
        // The single fields come before the comparison of the whole record so that a failure names
        // the field that differs. The whole comparison further down also covers the fields not
        // listed.
        EXPECT_EQ(after0.rows, before0.rows);
        EXPECT_EQ(after0.cell_edits, before0.cell_edits);
        EXPECT_EQ(after0.cell_styles, before0.cell_styles);
        EXPECT_EQ(after0.col_widths, before0.col_widths);
        EXPECT_EQ(after0.hidden_rows, before0.hidden_rows);
        EXPECT_EQ(after0.frozen_rows, before0.frozen_rows);
        EXPECT_EQ(after0.frozen_cols, before0.frozen_cols);
        EXPECT_EQ(after0.merges, before0.merges);
        EXPECT_EQ(after0.conditional_rules, before0.conditional_rules);
        EXPECT_EQ(after0.excel, before0.excel);
        EXPECT_EQ(after0.array_blocks, before0.array_blocks);
        EXPECT_EQ(after0.cursor_row, before0.cursor_row);
        EXPECT_EQ(after0, before0);
        EXPECT_EQ(after1, before1);
        // The reopened project recalculates to the same values.
        type_into(0, 0, 2, 1, "8");
        // B3 went from 7 to 8, so the total is 57.35 and its double 114.7. The change has to pass
        // from Inputs to Calc, which shows that the formulas are live after the reopen and not
        // just stored results.
        EXPECT_EQ(text_at(0, 1, 0, 0), "114.7");
    }
};

// A Data View sheet beside a sheet reading it: its rows, an edited cell and
// the formulas over it come back, and a second save writes the same project.
TEST_F(WholeProjectReopen, ADataViewComesBackWithItsEditsAndTheFormulasOverIt) {
    std::ofstream(file("rows.csv"), std::ios::binary) << "id,name,score\n1,ann,3.5\n2,bob,4\n3,cy,-1\n4,dee,10\n";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The sheet is named "rows" before the formulas that refer to it are typed into the first
        // one.
        a.add_sheet_tab(cx);
        a.rename_tab(0, 1, "rows", cx);
    });
    auto view = datatable::load_file(file("rows.csv"), 0);
    ASSERT_TRUE(view) << view.message();
    ASSERT_TRUE(view->lazy_source);
    sheet_at(0, 1).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*view)));
        // Puts the cursor away from the first cell, so the comparisons of cursor_row and
        // cursor_col below have something other than zero to lose.
        t.view.cursor = datatable::Cell{2, 1};
        t.view.selection_anchor = t.view.cursor;
        scx.notify();
    });
    settle();
    ASSERT_TRUE(sheet_at(0, 1).read().is_data_view());
    // Row 1 of a Data View shows the column names, so the four scores are C2:C5: 3.5 + 4 - 1 + 10
    // = 16.5. By the same count B3 in the next formula is the second data row, "bob".
    type_into(0, 0, 0, 0, "=SUM(rows!C2:C5)");
    type_into(0, 0, 1, 0, "=rows!B3&\"!\"");
    type_into(0, 0, 2, 0, "=COUNTA(rows!B:B)");
    const std::vector<std::string> before = shown(0, 3, 1);
    ASSERT_EQ(before[0], "=SUM(rows!C2:C5) = 16.5");
    const std::vector<std::string> rows_before = shown(1, 5, 3);
    desktop.answers.push_back(std::vector<std::string>{file("dv.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    // The first file is read before the window opens it again, which gives the baseline that the
    // second save is held against.
    auto first = projectdef::project_open(file("dv.vantor").string(), std::nullopt);
    ASSERT_TRUE(first) << first.message();
    reopen(file("dv.vantor"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Sheet 1", "rows"}));
    EXPECT_TRUE(sheet_at(0, 1).read().is_data_view());
    EXPECT_EQ(shown(1, 5, 3), rows_before);
    EXPECT_EQ(shown(0, 3, 1), before);
    desktop.answers.push_back(std::vector<std::string>{file("dv2.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    auto second = projectdef::project_open(file("dv2.vantor").string(), std::nullopt);
    ASSERT_TRUE(second) << second.message();
    ASSERT_EQ(second->sheets.size(), first->sheets.size());
    for (size_t i = 0; i < first->sheets.size(); ++i) {
        SCOPED_TRACE(i);
        // Copies, because the embedded data is taken out of both before the records are compared
        // as a whole.
        projectdef::ProjectSheet a = first->sheets[i], b = second->sheets[i];
        EXPECT_EQ(a.rows, b.rows);
        EXPECT_EQ(a.cell_edits, b.cell_edits);
        EXPECT_EQ(a.column_names, b.column_names);
        EXPECT_EQ(a.col_widths, b.col_widths);
        // For the embedded data the test asks only that both files have it or both lack it. The
        // bytes themselves are dropped by the two resets below and are not compared; the rows read
        // from them are, in a.rows.
        EXPECT_EQ(a.parquet_data.has_value(), b.parquet_data.has_value());
        a.parquet_data.reset();
        b.parquet_data.reset();
        EXPECT_EQ(a.visible_rows, b.visible_rows) << "visible_rows";
        EXPECT_EQ(a.visible_cols, b.visible_cols) << "visible_cols";
        EXPECT_EQ(a.hidden_rows, b.hidden_rows) << "hidden_rows";
        EXPECT_EQ(a.frozen_rows, b.frozen_rows) << "frozen_rows";
        EXPECT_EQ(a.frozen_cols, b.frozen_cols) << "frozen_cols";
        EXPECT_EQ(a.first_visible_row, b.first_visible_row) << "first_visible_row";
        EXPECT_EQ(a.h_scroll, b.h_scroll) << "h_scroll";
        EXPECT_EQ(a.cursor_row, b.cursor_row) << "cursor_row";
        EXPECT_EQ(a.cursor_col, b.cursor_col) << "cursor_col";
        EXPECT_EQ(a.query_sql, b.query_sql) << "query_sql";
        EXPECT_EQ(a.query_source_sheet, b.query_source_sheet) << "query_source_sheet";
        EXPECT_EQ(a.query_origin, b.query_origin) << "query_origin";
        EXPECT_EQ(a.plots, b.plots) << "plots";
        EXPECT_EQ(a.cell_styles, b.cell_styles) << "cell_styles";
        EXPECT_EQ(a.row_styles, b.row_styles) << "row_styles";
        EXPECT_EQ(a.col_styles, b.col_styles) << "col_styles";
        EXPECT_EQ(a.cell_type_flags, b.cell_type_flags) << "cell_type_flags";
        EXPECT_EQ(a.row_type_flags, b.row_type_flags) << "row_type_flags";
        EXPECT_EQ(a.col_type_flags, b.col_type_flags) << "col_type_flags";
        EXPECT_EQ(a.embedded_pivots, b.embedded_pivots) << "embedded_pivots";
        EXPECT_EQ(a.merges, b.merges) << "merges";
        EXPECT_EQ(a.filter_state, b.filter_state) << "filter_state";
        EXPECT_EQ(a.conditional_rules, b.conditional_rules) << "conditional_rules";
        EXPECT_EQ(a.excel, b.excel) << "excel";
        EXPECT_EQ(a.array_blocks, b.array_blocks) << "array_blocks";
        EXPECT_EQ(a.array_blocks_complete, b.array_blocks_complete) << "array_blocks_complete";
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(second->tabs, first->tabs);
    EXPECT_EQ(second->active_sheet, first->active_sheet);
    // A formula typed after the second save reads the Data View's rows; the largest score is 10.
    type_into(0, 0, 3, 0, "=MAX(rows!C2:C5)");
    EXPECT_EQ(text_at(0, 0, 3, 0), "10");
}

TEST_F(WholeProjectReopen, AProjectFileComesBackAsItWasBuilt) { check("whole.vantor"); }

// The different name sends check() through its workbook branch, so the same comparisons apply to a
// project that was stored as a workbook in between.
TEST_F(WholeProjectReopen, AWorkbookComesBackAsItWasBuilt) { check("whole.xlsx"); }

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A project saved, opened again and saved again writes what it wrote the
// first time: tabs in their order with the active one, a closed sheet, a
// Paper, folders, a plot on a sheet, macros and queries.
TEST_F(WholeProjectReopen, ASecondSaveWritesWhatTheFirstWrote) {
    // Makes four tabs out of the one a new project starts with: Data, Notes, Summary and Old. The
    // positions used below change as tabs are moved and closed, so the order of these steps
    // matters.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
        a.rename_tab(0, 0, "Data", cx);
        a.rename_tab(0, 1, "Notes", cx);
        a.rename_tab(0, 2, "Summary", cx);
        a.rename_tab(0, 3, "Old", cx);
    });
    type_into(0, 0, 0, 0, "x");
    type_into(0, 0, 0, 1, "y");
    for (uint64_t r = 1; r <= 4; ++r) {
        type_into(0, 0, r, 0, std::to_string(r));
        type_into(0, 0, r, 1, std::to_string(r * r));
    }
    // Summary is still the third tab here. After the move it is the first, which is why its result
    // is read at position 0 later on.
    type_into(0, 2, 0, 0, "=SUM(Data!B2:B5)");
    type_into(0, 3, 0, 0, "old");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The order becomes Summary, Data, Notes, Old, and closing position 3 then takes Old. Data
        // is now at position 1, the index used for the folder and the active tab below.
        a.move_tab(0, 2, 0, 0, cx);  // Summary first
        a.close_tab_keep(0, 3, cx);  // Old
        a.new_paper_tab(cx);
        a.set_tab_folder(a.workspace.panes[0].tabs[1].id, std::string("Inputs"), cx);
        a.ensure_query_tab(cx).editor.update(
            cx.app(), [](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text("select 7", tcx); });
        a.workspace.panes[0].active = 1;  // Data
    });
    settle();
    sheet_at(0, 1).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        // Selects A1 and then extends to B5, so the headers x and y and their four rows are all
        // selected when the chart is inserted.
        t.select_cell(0, 0, false);
        t.select_cell(4, 1, true);
        scx.notify();
    });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // Looks Data up by name instead of relying on its number, so it is the active tab at the
        // save wherever it stands after the chart, Paper and query tab were added.
        for (size_t i = 0; i < a.workspace.panes[0].tabs.size(); ++i)
            if (a.workspace.panes[0].tabs[i].name == "Data") a.workspace.panes[0].active = i;
    });
    settle();
    ASSERT_EQ(sheet_at(0, 1).read().plots.list.size(), 1u);
    const std::vector<std::string> tabs = names();
    const size_t active = state().workspace.panes[0].active;

    desktop.answers.push_back(std::vector<std::string>{file("first.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    auto first = projectdef::project_open(file("first.vantor").string(), std::nullopt);
    ASSERT_TRUE(first) << first.message();
    reopen(file("first.vantor"));
    EXPECT_EQ(names(), tabs);
    EXPECT_EQ(state().workspace.panes[0].active, active);
    // Summary's formula adds the squares in Data: 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(text_at(0, 0, 0, 0), "30");
    // Opening a project must not count as an edit. If it did, the window would ask about unsaved
    // changes nobody made.
    EXPECT_FALSE(state().has_unsaved_changes(app));
    desktop.answers.push_back(std::vector<std::string>{file("second.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    auto second = projectdef::project_open(file("second.vantor").string(), std::nullopt);
    ASSERT_TRUE(second) << second.message();
    EXPECT_EQ(second->tabs, first->tabs);
    EXPECT_EQ(second->active_sheet, first->active_sheet);
    EXPECT_EQ(second->papers, first->papers);
    EXPECT_EQ(second->folders, first->folders);
    EXPECT_EQ(second->query_tabs, first->query_tabs);
    EXPECT_EQ(second->macros, first->macros);
    EXPECT_EQ(second->macros_js, first->macros_js);
    // Save As to a new path keeps the project's identity, the same id that names its folder of
    // saved versions.
    EXPECT_EQ(second->project_id, first->project_id);
    ASSERT_EQ(second->sheets.size(), first->sheets.size());
    for (size_t i = 0; i < first->sheets.size(); ++i) {
        SCOPED_TRACE(first->tabs[i].name);
        EXPECT_EQ(second->sheets[i].rows, first->sheets[i].rows);
        EXPECT_EQ(second->sheets[i].cell_edits, first->sheets[i].cell_edits);
        EXPECT_EQ(second->sheets[i].plots, first->sheets[i].plots);
        EXPECT_EQ(second->sheets[i].cursor_row, first->sheets[i].cursor_row);
        EXPECT_EQ(second->sheets[i], first->sheets[i]);
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// Formula results of every kind, and the numbers beside them to the last
// digit, show the same after a save and an open, from a project file and
// from a workbook.
// Amounts formatted from the menus in currencies whose symbols hold letters
// (HK$, S$, MX$, kr, Fr, CA$) come back from a project file and a workbook
// as the same numbers under the same formats: the letters of a symbol are
// no date or time codes to the reader.
TEST_F(WholeProjectReopen, CurrencyAmountsComeBackAsAmounts) {
    // Each locale takes two columns, 2k for the currency format and 2k + 1 for the accounting one,
    // so seven locales fill fourteen columns of three amounts. The last locale is en-US, and it
    // stays set while the cells are read: a column that still shows HK$ must get the symbol from
    // its own format and not from the current setting.
    const char* locales[] = {"zh-HK", "en-SG", "es-MX", "sv", "de-CH", "fr-CA", "en-US"};
    const char* typed[] = {"1234.5", "-1234.5", "0"};
    const auto select_column = [&](uint64_t col) {
        sheet_at(0, 0).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            // Selects the three typed rows of one column by setting both ends of the selection,
            // which is what the format actions then work on.
            t.view.selection_anchor = datatable::Cell{0, col};
            t.view.cursor = datatable::Cell{std::size(typed) - 1, col};
            scx.notify();
        });
        settle();
    };
    const auto cells = [&] {
        std::vector<std::string> out;
        const DataTable& t = sheet_at(0, 0).read();
        // Goes column by column, so the entry for row r of column c is 3 * c + r. Entry 3 is the
        // first amount of the accounting column for zh-HK, entries 4 and 5 its negative and its
        // zero.
        for (uint64_t c = 0; c < 2 * std::size(locales); ++c)
            for (uint64_t r = 0; r < std::size(typed); ++r) {
                // Pairs the displayed text with the stored number. An amount that came back as a
                // date or as text could be told by the second half even if the first still looked
                // right.
                out.push_back(t.styled_cell(r, c) + " | " + t.stored_value_text(r, c));
            }
        return out;
    };
    for (const std::string name : {"amounts.vantor", "amounts.xlsx"}) {
        SCOPED_TRACE(name);
        // Each file kind starts from an empty project, so columns formatted for the first do not
        // carry over into the second.
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        for (uint64_t k = 0; k < std::size(locales); ++k) {
            // The locale is changed before the format action, which reads it to choose the symbol.
            configs::change_config(app, [&](configs::Config& c) { c.currency_locale = locales[k]; });
            for (uint64_t col : {2 * k, 2 * k + 1}) {
                for (uint64_t r = 0; r < std::size(typed); ++r) type_into(0, 0, r, col, typed[r]);
                select_column(col);
                win().dispatch_action(ui::Action(col % 2 ? zorbel::FormatNumberAccounting : zorbel::FormatNumberCurrency));
                settle();
            }
        }
        const std::vector<std::string> before = cells();
        EXPECT_EQ(before[0], "HK$1,234.50 | 1234.5");
        EXPECT_EQ(before[3], "HK$ 1,234.50 | 1234.5");
        EXPECT_EQ(before[4], "HK$ (1,234.50) | -1234.5");
        EXPECT_EQ(before[5], "HK$ - | 0");
        desktop.answers.push_back(std::vector<std::string>{file("amounts.vantor").string()});
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
        std::filesystem::path path = file("amounts.vantor");
        if (name != "amounts.vantor") {
            auto p = projectdef::project_open(path.string(), std::nullopt);
            ASSERT_TRUE(p) << p.message();
            ASSERT_TRUE(projectdef::project_save(*p, file(name), std::nullopt, std::nullopt));
            path = file(name);
        }
        reopen(path);
        EXPECT_EQ(cells(), before);
    }
}

// Types one column of inputs, each with its own edge case, and compares input, displayed text and
// the kind of the stored value after a project file and after a workbook.
TEST_F(WholeProjectReopen, ResultsOfEveryKindShowTheSameAfterAReopen) {
    // Entry i is typed into cell A(i + 1), and several formulas refer to others by that number:
    // A17 is 1e308, so "=A17*10" goes beyond the range of a double, and A21 is the text "=1+1"
    // entered with an apostrophe. Inserting an entry in the middle shifts these references; new
    // ones belong at the end.
    const char* typed[] = {
        "0.1",          "=A1+0.2",       "=1/3",           "=1/0",          "=A1>0",
        "=\"a\"&\"b\"", "=DATE(2024,1,5)", "=TIME(13,5,0)", "123456789012345678", "=2^60",
        "-0.000000123", "=SQRT(-1)",     "=NA()",          "TRUE",          "'007",
        "=A9",          "1e308",         "=A17*10",        "=\"\"",         "=LEN(A6)",
        "'=1+1",        " 12",           "2024-02-29",     "09:30",         "12:00:00.250",
        "1e5",          "-0",            "50%",            "$1,234.50",     "00123",
        "2024-02-29 13:45", "1.50",      "=A21&\"|\"&ISTEXT(A21)", "#DIV/0!", "=ISNUMBER(A30)",
    };
    // Gives the tag of the stored value, or "-" where the cell has none. It tells apart values
    // that look alike, such as the text 007 and a number shown with leading zeros, which shown()
    // alone would let pass.
    auto value_kind = [&](uint64_t row) {
        const DataTable& t = sheet_at(0, 0).read();
        auto v = t.content.cell_values->find(datatable::Cell{row, 0});
        return v == t.content.cell_values->end() ? std::string("-") : std::to_string(int(v->second.tag()));
    };
    for (const std::string name : {"kinds.vantor", "kinds.xlsx"}) {
        SCOPED_TRACE(name);
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        for (uint64_t i = 0; i < std::size(typed); ++i) type_into(0, 0, i, 0, typed[i]);
        const std::vector<std::string> before = shown(0, std::size(typed), 1);
        std::vector<std::string> kinds_before;
        for (uint64_t i = 0; i < std::size(typed); ++i)
            kinds_before.push_back(value_kind(i));
        desktop.answers.push_back(std::vector<std::string>{file("kinds.vantor").string()});
        win().dispatch_action(ui::Action(zorbel::SaveAs));
        settle();
        std::filesystem::path path = file("kinds.vantor");
        if (name != "kinds.vantor") {
            auto p = projectdef::project_open(path.string(), std::nullopt);
            ASSERT_TRUE(p) << p.message();
            ASSERT_TRUE(projectdef::project_save(*p, file(name), std::nullopt, std::nullopt));
            path = file(name);
        }
        reopen(path);
        EXPECT_EQ(shown(0, std::size(typed), 1), before);
        std::vector<std::string> kinds_after;
        for (uint64_t i = 0; i < std::size(typed); ++i)
            kinds_after.push_back(value_kind(i));
        EXPECT_EQ(kinds_after, kinds_before);
    }
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// What an analyst types on a Data View itself, beside its columns: a label,
// totals over its rows, a text that spells a formula, and a derived column
// further right. Saved and opened again, every one of them is there with
// the value it showed (3.5 + 4 - 1 + 10 = 16.5, mean 4.125).
TEST_F(WholeProjectReopen, TheCellsTypedBesideADataViewComeBack) {
    open_view("id,name,score\n1,ann,3.5\n2,bob,4\n3,cy,-1\n4,dee,10\n", false);
    ASSERT_TRUE(sheet_at(0, 0).read().is_data_view());
    type_into(0, 0, 0, 5, "Total");
    // These formulas sit in column F, apart from the three data columns and the derived one, and
    // stay formulas of single cells. The average over the whole of column C is 16.5 / 4 = 4.125,
    // so the column's name in row 1 is not counted.
    type_into(0, 0, 1, 5, "=SUM(C2:C5)");
    type_into(0, 0, 2, 5, "=AVERAGE(C:C)");
    type_into(0, 0, 3, 5, "'=not a formula");
    type_into(0, 0, 1, 3, "=C2*2");
    const std::vector<std::string> before = shown(0, 5, 6);
    ASSERT_EQ(text_at(0, 0, 1, 5), "16.5");
    ASSERT_EQ(text_at(0, 0, 2, 5), "4.125");
    // The formula typed into D2, directly beside the data, became a derived column under index 3.
    // The test depends on this, because it wants both kinds of typed cell in one file.
    ASSERT_TRUE(sheet_at(0, 0).read().data.derived_columns->contains(3));
    desktop.answers.push_back(std::vector<std::string>{file("beside.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    reopen(file("beside.vantor"));
    ASSERT_TRUE(sheet_at(0, 0).read().is_data_view());
    EXPECT_EQ(shown(0, 5, 6), before);
    EXPECT_EQ(text_at(0, 0, 1, 5), "16.5");
    EXPECT_EQ(text_at(0, 0, 2, 5), "4.125");
    // The sheet goes on answering formulas over its reopened rows.
    type_into(0, 0, 5, 5, "=SUM(C2:C3)");
    // C2 and C3 hold 3.5 and 4. The formula is typed into F6, below the last data row, and the
    // total already in F2 must stay as it was.
    EXPECT_EQ(text_at(0, 0, 5, 5), "7.5");
    EXPECT_EQ(text_at(0, 0, 1, 5), "16.5");
}

// A Data View filtered by its column filter opens filtered: the rows the
// filter hides stay hidden, and the formulas over the sheet read the same.
TEST_F(WholeProjectReopen, AFilteredDataViewOpensFiltered) {
    std::ofstream(file("rows.csv"), std::ios::binary) << "id,name,score\n1,ann,3.5\n2,bob,4\n3,cy,-1\n4,dee,10\n";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.rename_tab(0, 1, "rows", cx);
    });
    auto view = datatable::load_file(file("rows.csv"), 0);
    ASSERT_TRUE(view) << view.message();
    sheet_at(0, 1).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*view)));
        // The filter is created from the current selection, here the three column names in row 1.
        t.select_cell(0, 0, false);
        t.select_cell(0, 2, true);
        t.create_filter();
        datatable::filter_select_all_click(t, 1, true, "");
        datatable::filter_value_click(t, 1, "ann", false);
        datatable::filter_value_click(t, 1, "cy", false);
        scx.notify();
    });
    settle();
    // Asks the lazy source how many rows it gives out. For a Data View the filter acts there, so
    // the count falls from 4 to 2 instead of rows being marked hidden in the sheet.
    auto shown_rows = [&] {
        const DataTable& t = sheet_at(0, 1).read();
        return t.data.dataset->lazy_source->total_data_rows();
    };
    ASSERT_EQ(shown_rows(), 2u);
    const std::vector<std::string> before = shown(1, 3, 3);
    desktop.answers.push_back(std::vector<std::string>{file("filtered.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    reopen(file("filtered.vantor"));
    ASSERT_TRUE(sheet_at(0, 1).read().is_data_view());
    EXPECT_TRUE(sheet_at(0, 1).read().filter.filter_enabled);
    EXPECT_EQ(shown_rows(), 2u) << "the filter holds";
    EXPECT_EQ(shown(1, 3, 3), before);
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// The sheet the user was on comes back active, also from a second pane,
// and a sheet two tabs showed comes back once, not as two sheets of one
// name that part ways at the first edit.
TEST_F(WholeProjectReopen, ASheetShownInTwoPanesComesBackOnceAndActive) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
        a.rename_tab(0, 0, "A", cx);
        a.rename_tab(0, 1, "B", cx);
        a.rename_tab(0, 2, "C", cx);
        // Sheet B now has a tab in each pane, so the window shows four tabs over three sheets.
        a.split_right(0, 1, cx);  // B beside the three
    });
    settle();
    ASSERT_EQ(state().workspace.panes.size(), 2u);
    // Makes the second pane the active one, with B as its tab. The save has to find the active
    // sheet there and not in the first pane.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.active_pane = 1;
        a.workspace.panes[1].active = 0;
    });
    type_into(1, 0, 0, 0, "on B");
    type_into(0, 0, 0, 0, "=B!A1");
    ASSERT_EQ(state().workspace.active_tab()->name, "B");
    desktop.answers.push_back(std::vector<std::string>{file("panes.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    auto saved = projectdef::project_open(file("panes.vantor").string(), std::nullopt);
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(saved->sheets.size(), 3u) << "B once";
    reopen(file("panes.vantor"));
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_NE(state().workspace.active_tab(), nullptr);
    EXPECT_EQ(state().workspace.active_tab()->name, "B");
    EXPECT_EQ(text_at(0, 0, 0, 0), "on B");
    // B is edited through its tab in the one pane that lists it now, and the formula in A follows.
    // Had B come back as two sheets, the edit could have gone to one while the formula read the
    // other.
    type_into(0, 1, 0, 0, "edited");
    EXPECT_EQ(text_at(0, 0, 0, 0), "edited");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A Data View sorted from the menu, with a derived column typed beside its
// data and a second one built on it past an empty column, opens sorted with
// both derived columns in their columns, showing the same texts, defined by
// their formulas, and a second save writes the same.
TEST_F(WholeProjectReopen, ADataViewKeepsItsSortAndDerivedColumns) {
    open_view("id,name,score\n1,ann,3.5\n2,bob,4\n3,cy,-1\n4,dee,10\n", true);
    // The assertions inside open_view end only that helper, so the test has to stop here itself
    // before it uses a sheet that was not loaded.
    if (HasFatalFailure()) return;
    // A derived column's formula is written against row 1 and applies to each data row with that
    // row's own values. Sorted by score the rows are cy, ann, bob, dee, so cy gets -1 * 2 = -2
    // and, from the second column, -2 + 0.5 = -1.5; dee gets 20 and 20.5. The row it is typed in
    // makes no difference: this one goes into row 2, the next into row 4.
    type_into(0, 0, 1, 4, "=C1*2");
    type_into(0, 0, 3, 5, "=E1+0.5");
    settle();
    const std::vector<std::string> before = shown(0, 5, 6);
    ASSERT_EQ(text_at(0, 0, 1, 1), "cy") << "sorted by score";
    ASSERT_EQ(text_at(0, 0, 0, 4), "derived_e");
    ASSERT_EQ(text_at(0, 0, 1, 5), "-1.5");
    ASSERT_EQ(text_at(0, 0, 4, 5), "20.5");
    desktop.answers.push_back(std::vector<std::string>{file("kept.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    auto first = projectdef::project_open(file("kept.vantor").string(), std::nullopt);
    ASSERT_TRUE(first) << first.message();

    reopen(file("kept.vantor"));
    settle();
    const DataTable& t = sheet_at(0, 0).read();
    ASSERT_TRUE(t.is_data_view());
    // The derived values must not be written as ordinary data columns, or they would come back as
    // fixed values and stand beside the columns computed again from the formulas.
    EXPECT_EQ(t.data.dataset->lazy_source->column_count(), 3u) << "the derived values are no data columns";
    EXPECT_EQ(shown(0, 5, 6), before);
    ASSERT_EQ(t.data.derived_columns->size(), 2u);
    EXPECT_EQ(t.data.derived_columns->at(4).formula, "=C1*2");
    EXPECT_EQ(t.data.derived_columns->at(5).formula, "=E1+0.5");
    EXPECT_FALSE(t.edit.modified) << "opening is no change";
    EXPECT_FALSE(t.recalc.status_text) << *t.recalc.status_text;

    // The reopened columns are derived columns again: a new one reads them.
    type_into(0, 0, 1, 6, "=F1*2");
    // dee's 20.5 doubled. The new column builds on a reopened one, which in turn builds on
    // another.
    EXPECT_EQ(text_at(0, 0, 4, 6), "41.0");
    // Takes the extra column away again, so the second save should hold the same sort and the same
    // two derived columns as the first.
    type_into(0, 0, 1, 6, "");

    desktop.answers.push_back(std::vector<std::string>{file("kept2.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    auto second = projectdef::project_open(file("kept2.vantor").string(), std::nullopt);
    ASSERT_TRUE(second) << second.message();
    // Makes sure the first file has a record at all; two absent ones would also compare equal.
    ASSERT_TRUE(first->sheets.at(0).data_view);
    EXPECT_EQ(second->sheets.at(0).data_view, first->sheets.at(0).data_view);
}

// What of a Data View's sort and derived columns a file holds but the data
// cannot take back is named in the sheet's status, and the rest opens.
TEST_F(WholeProjectReopen, ADataViewNamesTheSortAndDerivedColumnsItCannotRestore) {
    open_view("id,name,score\n1,ann,3.5\n2,bob,4\n3,cy,-1\n", true);
    if (HasFatalFailure()) return;
    type_into(0, 0, 1, 3, "=C1*2");
    type_into(0, 0, 1, 4, "=D1+1");
    desktop.answers.push_back(std::vector<std::string>{file("saved.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    auto project = projectdef::project_open(file("saved.vantor").string(), std::nullopt);
    ASSERT_TRUE(project) << project.message();
    ASSERT_TRUE(project->sheets.at(0).data_view);
    // A reference into the project just read, so the two changes below go into the file that
    // project_save writes. The window itself would refuse such a formula, which is why the file is
    // altered this way.
    projectdef::DataViewRecord& kept = *project->sheets.at(0).data_view;
    ASSERT_EQ(kept.derived_columns.size(), 2u);
    kept.derived_columns[1].formula = "=SUM(D1)";
    kept.sort_column = "points";
    ASSERT_TRUE(projectdef::project_save(*project, file("changed.vantor"), std::nullopt, std::nullopt));

    reopen(file("changed.vantor"));
    const DataTable& t = sheet_at(0, 0).read();
    ASSERT_TRUE(t.is_data_view());
    // With no column named "points" the rows stay in the order of the data, and ann is first.
    // Sorted by score it would have been cy.
    EXPECT_EQ(text_at(0, 0, 1, 1), "ann") << "unsorted";
    // The first derived column does not depend on the failed one and is still computed: 3.5 * 2 =
    // 7.0.
    EXPECT_EQ(text_at(0, 0, 1, 3), "7.0");
    EXPECT_EQ(t.data.derived_columns->size(), 1u);
    ASSERT_TRUE(t.recalc.status_text);
    // Both problems are reported in one text, the derived column first and the sort after it,
    // joined by "; ".
    EXPECT_EQ(*t.recalc.status_text,
              "Open: sheet Sheet 1: derived column derived_e (=SUM(D1)) not restored: function `SUM` is not available "
              "in data view derived columns; sort by points not restored: the data has no such column");
}

// A derived column named as one of the data's own columns comes back as a
// derived column, and the data's column stays where it was.
TEST_F(WholeProjectReopen, ADerivedColumnNamedAsADataColumnComesBackBesideIt) {
    open_view("id,derived_d,score\n1,ann,3.5\n2,bob,4\n", false);
    if (HasFatalFailure()) return;
    // Typed in column D, the derived column gets the name derived_d from its letter, the same name
    // the data's second column has. A reopen that matched columns by name alone could mistake one
    // for the other.
    type_into(0, 0, 1, 3, "=C1*2");
    const std::vector<std::string> before = shown(0, 3, 4);
    ASSERT_EQ(before[3], "derived_d = derived_d");
    desktop.answers.push_back(std::vector<std::string>{file("named.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(messages().empty()) << messages()[0];
    reopen(file("named.vantor"));
    const DataTable& t = sheet_at(0, 0).read();
    ASSERT_TRUE(t.is_data_view());
    // The data still has its three columns in their order, so the derived column neither replaced
    // its namesake nor was added to the data.
    EXPECT_EQ(t.data.dataset->lazy_source->column_names(), (std::vector<std::string>{"id", "derived_d", "score"}));
    EXPECT_EQ(shown(0, 3, 4), before);
    EXPECT_EQ(t.data.derived_columns->size(), 1u);
    EXPECT_FALSE(t.recalc.status_text) << *t.recalc.status_text;
}

}  // namespace
}  // namespace vantorix::testing
