// Remove Duplicates and Convert Column to over typed and loaded sheets.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/tests/fixtures.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable::testing {
namespace {

// Reads rows 0 to rows - 1 as input text, so a formula would compare by its source rather than its
// result. Asking for one row more than the data holds yields "", which the tests use to show that
// nothing is left below the last kept row.
std::vector<std::string> column_texts(DataTable& t, uint64_t col, uint64_t rows) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < rows; ++r) out.push_back(t.cell_input_text(r, col));
    return out;
}

// Looks at the newest request alone: when that is something other than a Notify the result is "",
// so an older note further down the queue cannot satisfy an expectation. The empty check has to
// come first, as back() needs an element.
std::string last_note(const HostQueue& q) {
    if (q.requests.empty()) return "";
    const auto* n = std::get_if<sheet_request::Notify>(&q.requests.back());
    return n ? n->text : "";
}

// Rows are compared as pairs of A and B. (x,1) in rows 2 and 3 repeats row 0, so two rows go and
// six remain; the seventh text read is "". The comparison is by text: "1" and "1.0" stay apart, as
// do "a" and "A".
TEST(RemoveDuplicates, LaterRepeatsGoFirstStaysAndUndoBringsThemBack) {
    TypedSheet s;
    s.column('A', {"x", "y", "x", "x", "1", "1.0", "a", "A"});
    s.column('B', {"1", "2", "1", "1", "", "", "", ""});
    s.table.view.cursor = at("A1");
    // Without an anchor there is no selected range, so the command compares the sheet's rows
    // rather than the cursor's cell.
    s.table.view.selection_anchor.reset();
    const size_t depth = s.table.history.undo_stack.size();
    s.table.remove_duplicates_command();
    EXPECT_EQ(column_texts(s.table, 0, 7), (std::vector<std::string>{"x", "y", "1", "1.0", "a", "A", ""}));
    EXPECT_EQ(last_note(*s.queue), "Removed 2 duplicate row(s) (kept first occurrence).");
    // Both removed rows share one history step, which is why the single undo below restores rows 2
    // and 3 together.
    ASSERT_EQ(s.table.history.undo_stack.size(), depth + 1);
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::DeleteRows);
    s.table.undo();
    EXPECT_EQ(column_texts(s.table, 0, 4), (std::vector<std::string>{"x", "y", "x", "x"}));
}

// Row 0 is frozen, so the "h" in row 1 has nothing to repeat and stays. Below it the second ""
// (row 5) and the second "v" (row 6) go, which makes 2.
TEST(RemoveDuplicates, FrozenRowsAreNeverComparedAndEmptyRowsRepeat) {
    TypedSheet s;
    s.column('A', {"h", "h", "v", "", "w", "", "v"});
    s.table.apply_freeze(1, 0);
    EXPECT_EQ(s.table.remove_duplicate_rows(), 2u);
    EXPECT_EQ(column_texts(s.table, 0, 5), (std::vector<std::string>{"h", "h", "v", "", "w"}));
    // A run that finds nothing returns 0, distinct from the nullopt given when the sheet refuses
    // the operation.
    EXPECT_EQ(s.table.remove_duplicate_rows(), 0u);
}

// With A1:A3 selected only column A decides: row 1 repeats the "k" of row 0 although B holds 1 and
// 2. The whole row is then deleted, so B loses its "2" and its "3" moves up.
TEST(RemoveDuplicates, SelectionComparesItsColumnsAndDeletesWholeRows) {
    TypedSheet s;
    s.column('A', {"k", "k", "j"});
    s.column('B', {"1", "2", "3"});
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("A3");
    s.table.remove_duplicates_command();
    EXPECT_EQ(column_texts(s.table, 1, 3), (std::vector<std::string>{"1", "3", ""}));
    // The selection now covers both columns of the two remaining rows, (k,1) and (j,3), which
    // differ; the command reports that in a note.
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("B2");
    s.table.remove_duplicates_command();
    EXPECT_EQ(last_note(*s.queue), "No duplicate rows found.");
}

TEST(RemoveDuplicates, DataViewAndViewOnlySheetsKeepTheirRows) {
    TypedSheet s;
    s.table.load_dataset(dataset_over(make_source(true), true));
    EXPECT_EQ(s.table.remove_duplicate_rows(), std::nullopt);
    // The selection variant is a separate entry point and has to refuse by itself, not just the
    // whole-sheet one.
    s.table.view.selection_anchor = at("A2");
    s.table.view.cursor = at("B5");
    EXPECT_EQ(s.table.remove_duplicate_rows_in_selection(), std::nullopt);
    s.table.remove_duplicates_command();
    EXPECT_EQ(last_note(*s.queue), "Remove Duplicates is not supported on file-backed datasets; load into memory first.");
    // None of the three refused calls may leave an undo step behind.
    EXPECT_TRUE(s.table.history.undo_stack.empty());

    TypedSheet shared;
    shared.column('A', {"x", "x"});
    // A view-only sheet refuses in the same way, but raises the read-only notice and keeps its
    // second "x".
    shared.table.edit.view_only = true;
    EXPECT_EQ(shared.table.remove_duplicate_rows(), std::nullopt);
    EXPECT_TRUE(shared.table.edit.read_only_notice);
    EXPECT_EQ(shared.table.cell_input_text(1, 0), "x");
}

// The two column names take sheet row 0, so the first of the given rows is read at row 1, that is
// A2.
std::shared_ptr<Dataset> loaded(std::vector<TextRow> rows) {
    return std::make_shared<Dataset>(Dataset::from_rows("t", {"when", "note"}, std::move(rows)));
}

// Of the four cells below the header only A2 is rewritten: "soon" does not read as a date, A4
// already has the ISO form and A5 is a formula. The step therefore records exactly one cell.
TEST(ConvertColumn, DatesRewrittenOnceWordsAndFormulasStayUndoBringsTheKindBack) {
    TypedSheet s;
    s.table.load_dataset(loaded({{"03/05/2024", "a"}, {"soon", "b"}, {"2024-03-06", "c"}}));
    s.type("A5", "=1+1");
    const size_t depth = s.table.history.undo_stack.size();
    s.table.convert_column_type(0, sheetcore::ColumnKind::Date);
    EXPECT_EQ(s.table.cell_input_text(1, 0), "2024-03-05");
    EXPECT_EQ(s.table.cell_input_text(2, 0), "soon");
    EXPECT_EQ(s.table.cell_input_text(3, 0), "2024-03-06");
    EXPECT_EQ(s.table.cell_input_text(4, 0), "=1+1");
    ASSERT_EQ(s.table.history.undo_stack.size(), depth + 1);
    EXPECT_EQ(s.table.history.undo_stack.back().cells.size(), 1u);
    EXPECT_EQ(s.table.data.dataset->column_kinds.at(0), sheetcore::ColumnKind::Date);
    s.table.undo();
    EXPECT_EQ(s.table.cell_input_text(1, 0), "03/05/2024");
    // After the undo the kinds may be an empty list or hold Text, and both are accepted. The empty
    // test must stay on the left, since indexing an empty list would be out of bounds.
    EXPECT_TRUE(s.table.data.dataset->column_kinds.empty() ||
                s.table.data.dataset->column_kinds[0] == sheetcore::ColumnKind::Text);
    // The step carries the column's kind along with the cell texts, so a redo has to set Date
    // again.
    s.table.redo();
    EXPECT_EQ(s.table.data.dataset->column_kinds.at(0), sheetcore::ColumnKind::Date);
}

// Both texts are already in the form their kind is written in, so there are no cells to record and
// the history keeps its depth, yet the kind is still set.
TEST(ConvertColumn, CanonicalColumnRecordsNoStepButTakesTheKind) {
    TypedSheet s;
    s.table.load_dataset(loaded({{"2024-03-06", "12:30:00"}}));
    const size_t depth = s.table.history.undo_stack.size();
    s.table.convert_column_type(0, sheetcore::ColumnKind::Date);
    s.table.convert_column_type(1, sheetcore::ColumnKind::Time);
    EXPECT_EQ(s.table.history.undo_stack.size(), depth);
    EXPECT_EQ(s.table.data.dataset->column_kinds.at(1), sheetcore::ColumnKind::Time);
    s.table.convert_column_type(1, sheetcore::ColumnKind::Text);
    EXPECT_EQ(s.table.data.dataset->column_kinds.at(1), sheetcore::ColumnKind::Text);

    // On a sheet of typed cells with no dataset loaded, the conversion leaves the slash date as it
    // was typed.
    TypedSheet plain;
    plain.type("A1", "03/05/2024");
    plain.table.convert_column_type(0, sheetcore::ColumnKind::Date);
    EXPECT_EQ(plain.table.cell_input_text(0, 0), "03/05/2024");
}

// A CSV's slash dates are read in the order the column shows: where some
// dates can only be day first (31/01/2024), an ambiguous 05/06/2024 is the
// 5th of June, both when the column is converted and when a date is typed
// into it; a month-first column reads it as the 6th of May.
TEST(ConvertColumn, SlashDatesFollowTheirColumnsOrder) {
    ScratchDir dir;
    const auto path = dir.write("visits.csv",
                                "day_first,month_first,mixed\n"
                                "31/01/2024,01/31/2024,31/01/2024\n"
                                "05/06/2024,05/06/2024,05/06/2024\n"
                                "15/06/24,06/15/24,01/31/2024\n");
    auto loaded = load_file(path, std::numeric_limits<uint64_t>::max());
    ASSERT_TRUE(loaded) << loaded.message();
    TypedSheet s;
    s.table.load_dataset(std::make_shared<Dataset>(std::move(loaded).value()));
    // The kinds are settled on loading. 31/01/2024 fixes the first column as day first and
    // 01/31/2024 the second as month first; the third holds both and stays Text.
    ASSERT_EQ(s.table.data.dataset->column_kinds.at(0), sheetcore::ColumnKind::Date);
    ASSERT_EQ(s.table.data.dataset->column_kinds.at(1), sheetcore::ColumnKind::Date);
    ASSERT_EQ(s.table.data.dataset->column_kinds.at(2), sheetcore::ColumnKind::Text);

    // Typed into each column, a date takes the column's reading.
    s.type("A5", "07/08/2024");
    s.type("B5", "07/08/2024");
    // 13 cannot be a month, so these two dates have one reading each, and it agrees with their
    // column's order: both are the 13th of August.
    s.type("A6", "13/08/2024");
    s.type("B6", "08/13/2024");
    s.type("C5", "07/08/2024");
    // A two-digit year follows the same column order: 07/08/24 becomes 2024-08-07.
    s.type("A7", "07/08/24");
    EXPECT_EQ(s.table.cell_input_text(4, 0), "2024-08-07");
    EXPECT_EQ(s.table.cell_input_text(4, 1), "2024-07-08");
    EXPECT_EQ(s.table.cell_input_text(5, 0), "2024-08-13");
    EXPECT_EQ(s.table.cell_input_text(5, 1), "2024-08-13");
    EXPECT_EQ(s.table.cell_input_text(6, 0), "2024-08-07");
    EXPECT_EQ(s.table.cell_input_text(4, 2), "07/08/2024");  // a text column keeps what was typed

    s.table.convert_column_type(0, sheetcore::ColumnKind::Date);
    s.table.convert_column_type(1, sheetcore::ColumnKind::Date);
    EXPECT_EQ(column_texts(s.table, 0, 4),
              (std::vector<std::string>{"day_first", "2024-01-31", "2024-06-05", "2024-06-15"}));
    EXPECT_EQ(column_texts(s.table, 1, 4),
              (std::vector<std::string>{"month_first", "2024-01-31", "2024-05-06", "2024-06-15"}));
    // A column of both orders has no order of its own: an ambiguous date
    // reads month first, as one typed anywhere else.
    s.table.convert_column_type(2, sheetcore::ColumnKind::Date);
    // Month first only settles the ambiguous case. 31/01/2024 has no month 31 and still becomes
    // 2024-01-31, beside 05/06/2024, which becomes 2024-05-06.
    EXPECT_EQ(column_texts(s.table, 2, 4),
              (std::vector<std::string>{"mixed", "2024-01-31", "2024-05-06", "2024-01-31"}));
}

// The header row names the columns: a name that reads as the chosen type (a
// year such as 2020 read as a date, 12:30 as a time) keeps its text while
// the values below it are rewritten, and an undo of the step has no header
// to restore; nor does typing the name again. A file's header as the file
// names it, a query result's as its columns do.
TEST(ConvertColumn, TheHeaderRowKeepsItsNames) {
    // Each header is a text that could itself be read as the case's kind, so converting it by
    // mistake would show up as a changed name.
    struct Case {
        sheetcore::ColumnKind kind;
        const char* header;
        const char* value;
        const char* converted;
        bool from_file;
    };
    const Case cases[] = {
        {sheetcore::ColumnKind::Date, "2020", "2020-3-5", "2020-03-05", true},
        {sheetcore::ColumnKind::Timestamp, "2024", "2024-01-02 03:04", "2024-01-02T03:04:00Z", true},
        {sheetcore::ColumnKind::Date, "2021", "Jan 31, 2024", "2024-01-31", false},
        {sheetcore::ColumnKind::Time, "12:30", "9:05", "09:05:00", false},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TypedSheet s;
        if (c.from_file) {
            const auto path = dir.write("by_year.csv", std::string("region,") + c.header + "\nN," + c.value + "\n");
            auto loaded = load_file(path, std::numeric_limits<uint64_t>::max());
            ASSERT_TRUE(loaded) << loaded.message();
            s.table.load_dataset(std::make_shared<Dataset>(std::move(loaded).value()));
        } else {
            s.table.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("q", {"region", c.header}, {{"N", c.value}})));
        }
        // The value must still be in its unconverted form here; otherwise the conversion would
        // have nothing to rewrite and would add no step.
        ASSERT_EQ(column_texts(s.table, 1, 2), (std::vector<std::string>{c.header, c.value}));
        const size_t depth = s.table.history.undo_stack.size();
        s.table.convert_column_type(1, c.kind);
        EXPECT_EQ(column_texts(s.table, 1, 2), (std::vector<std::string>{c.header, c.converted}));
        ASSERT_EQ(s.table.history.undo_stack.size(), depth + 1);
        // One cell means the value in B2 alone; a recorded header would make it two.
        EXPECT_EQ(s.table.history.undo_stack.back().cells.size(), 1u);
        s.table.undo();
        EXPECT_EQ(column_texts(s.table, 1, 2), (std::vector<std::string>{c.header, c.value}));
        // A name typed over the header of the converted column stays as typed.
        s.table.redo();
        // The redo has given the column its kind again, so typing goes through it: B1 keeps the
        // name as typed while B2 is rewritten on entry, as the conversion did.
        s.type("B1", c.header);
        s.type("B2", c.value);
        EXPECT_EQ(column_texts(s.table, 1, 2), (std::vector<std::string>{c.header, c.converted}));
    }
}

}  // namespace
}  // namespace datatable::testing
