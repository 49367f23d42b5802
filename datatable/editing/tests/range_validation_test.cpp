// Range texts and data validation: parsing of A1 ranges, the texts they
// cover, rule checks with their messages, flagged cells, rule replacement
// with undo records, and the list dropdown.
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/range_refs.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::make_sheet;

// Ranges in these tests are zero-based and inclusive, in the order top row, left column, bottom
// row, right column: " B12 " gives {11, 1, 11, 1}.
struct RangeCase {
    const char* text;
    // The row count that closes a whole-column reference: with 100, "A:A" ends at row 99. With 0
    // the range still keeps row 0 instead of wrapping below zero. A reference with its own row
    // numbers ignores it, as "B12" under bound 0 shows.
    uint64_t bound;
    // Empty means the text is refused outright. Half-open forms such as "A1:B", row ranges such as
    // "1:3" and "$" signs all count as unreadable at this level.
    std::optional<CellRange> expected;
};

// Corners may come in either order and are sorted: "b2:a1" becomes A1:B2 and "C:A" becomes columns
// 0 to 2. Lower-case letters are read here, although column_from_letters on its own refuses them.
TEST(RangeRefs, ParseRangeRef) {
    const RangeCase cases[] = {
        {"b2:a1", 50, CellRange{0, 0, 1, 1}},
        {"A:A", 100, CellRange{0, 0, 99, 0}},
        {"C:A", 100, CellRange{0, 0, 99, 2}},
        {"A:A", 0, CellRange{0, 0, 0, 0}},
        {"  B12 ", 0, CellRange{11, 1, 11, 1}},
        {"A1:B", 10, std::nullopt},
        {"1:3", 10, std::nullopt},
        {"A", 10, std::nullopt},
        {"A0", 10, std::nullopt},
        {"$A$1", 10, std::nullopt},
        {"A1B2", 10, std::nullopt},
        {"AAAAAAAAAAAAAAA1", 10, std::nullopt},  // 15 letters do not fit in 64 bits
        {"", 10, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(parse_range_ref(c.text, c.bound), c.expected) << c.text;
    }
}

TEST(RangeRefs, SheetPrefix) {
    // Blanks around the whole text and the quotes around the name are both dropped, so the two
    // halves can be used directly as a sheet name and a range.
    EXPECT_EQ(split_sheet_prefix(" 'My Sheet'!A1:A3 "), std::pair(std::optional<std::string>("My Sheet"), std::string("A1:A3")));
    // An empty name is still a prefix. It must stay distinct from a text with no "!" at all, which
    // gives no name and means the sheet's own cells.
    EXPECT_EQ(split_sheet_prefix("!A1"), std::pair(std::optional<std::string>(""), std::string("A1")));
    EXPECT_EQ(split_sheet_prefix("'Bob''s'!A1").first, std::optional<std::string>("Bob's"));
    // Inside the quotes each doubled quote stands for one, so four in a row become two. Collapsing
    // the whole run to a single quote would name a different sheet.
    EXPECT_EQ(split_sheet_prefix("'It''''s'!A1").first, std::optional<std::string>("It''s"));
    EXPECT_EQ(split_sheet_prefix("A1:B2"), std::pair(std::optional<std::string>(), std::string("A1:B2")));
    // Letters count in base 26 with A as 1, and the result is shifted to start at 0: AA is 1 * 26
    // + 1 = 27, so index 26.
    EXPECT_EQ(column_from_letters("AA"), 26u);
    EXPECT_EQ(column_from_letters("a"), std::nullopt);
}

TEST(RangeRefs, RangeTextsOwnAndOtherSheet) {
    DataTable sheet = make_sheet();
    sheet.set_cell_text(0, 0, "one");
    sheet.set_cell_text(1, 1, "four");
    // The blank cells A2 and B1 leave no entry in the result, so positions in the list do not map
    // back to cells. A reference without a prefix needs no reader, hence the null.
    EXPECT_EQ(range_texts(sheet, "A1:B2", nullptr), (std::vector<std::string>{"one", "four"}));

    std::vector<std::string> asked;
    // Answers "x" for A2 alone and blank for the rest, and records the name it was asked for, so
    // both the filtering and the unquoted sheet name can be checked.
    OtherSheetReader reader = [&](std::string_view name, uint32_t row, uint32_t col) {
        asked.push_back(std::string(name));
        return row == 1 && col == 0 ? std::string("x") : std::string();
    };
    EXPECT_EQ(range_texts(sheet, "'My Sheet'!A1:A3", &reader), (std::vector<std::string>{"x"}));
    // One call for each of the three cells, blank ones included, with the quotes already removed
    // from the name.
    EXPECT_EQ(asked, (std::vector<std::string>(3, "My Sheet")));
    // With no reader to ask, a prefixed range yields no texts instead of falling back to this
    // sheet's own cells.
    EXPECT_TRUE(range_texts(sheet, "Other!A1:A3", nullptr).empty());
    // The sheet's own reader serves a prefix naming this sheet too.
    sheet.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(reader);
    // The form without a reader argument takes the one held by the sheet. A2 is blank in this
    // sheet, so the "x" can only have come from the reader.
    EXPECT_EQ(range_texts(sheet, "Sheet1!A2"), (std::vector<std::string>{"x"}));
}

// A list whose items live on a sheet with a quote or a "!" in its name,
// written as formulas write it ('Bob''s'!A1:A2, 'Q1!2024'!A1:A2, as a
// rename or another program's workbook leaves it): the items are that sheet's, not the broken
// reference's. The reader answers as the application's does, #REF! for a
// sheet it does not know.
TEST(Validation, ListFromASheetWithAQuoteInItsName) {
    DataTable sheet = make_sheet();
    sheet.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view name, uint32_t row, uint32_t col) -> std::string {
            // The error text is not blank, so a wrongly split name would show up as a "#REF!" item
            // in the list and fail the comparisons below.
            if (name != "Bob's" && name != "Q1!2024") return "#REF!";
            if (col != 0) return "";
            return row == 0 ? "yes" : row == 1 ? "no" : "";
        });
    ValidationRule list;
    list.range = CellRange{0, 1, 9, 1};
    list.kind = "list";
    // Three rows are referenced but only two hold text. The third comes back blank and is left out
    // of the items. The "$" signs are accepted in a rule's formula, while parse_range_ref refuses
    // them.
    list.formula1 = "='Bob''s'!$A$1:$A$3";
    set_validation_rules(sheet, {list});
    EXPECT_EQ(rule_list_items(sheet, list), (std::vector<std::string>{"yes", "no"}));
    // Items match without regard to case, and the cell keeps the text as typed: "No" is stored,
    // not the list's "no".
    EXPECT_EQ(enter_cell_text(sheet, 2, 1, "No"), std::nullopt);
    EXPECT_EQ(sheet.cell_input_text(2, 1), "No");
    EXPECT_EQ(enter_cell_text(sheet, 3, 1, "maybe"), "Value must be one of: yes, no.");
    EXPECT_EQ(sheet.cell_input_text(3, 1), "");
    EXPECT_TRUE(open_validation_dropdown(sheet, 2, 1));
    // The cell holds "No", which matches the second item, so the highlight starts at index 1.
    EXPECT_EQ(editing_state(sheet).validation.dropdown->highlighted, 1u);
    // A "!" inside the quotes belongs to the name.
    list.formula1 = "='Q1!2024'!$A$1:$A$3";
    set_validation_rules(sheet, {list});
    EXPECT_EQ(rule_list_items(sheet, list), (std::vector<std::string>{"yes", "no"}));
}

// A list read from another sheet's whole column (=Lists!$A:$A, the usual
// way to leave room for more items) reads that sheet's used rows, not ten
// million cells for every value typed: the items are the column's, and the
// reader is asked about the three rows Lists has, once per column cell.
TEST(Validation, ListFromAnotherSheetsWholeColumnReadsItsUsedRows) {
    DataTable sheet = make_sheet();
    // Counts every reader call, whatever sheet or cell is asked for, so a scan past the used rows
    // cannot go unnoticed.
    uint64_t asked = 0;
    sheet.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [&asked](std::string_view name, uint32_t row, uint32_t col) -> std::string {
            ++asked;
            if (name != "Lists") return "#REF!";
            // The gap in the middle shows that a blank row does not end the list: "blue" in the
            // third row is still an item.
            const char* items[] = {"red", "", "blue"};
            return col == 0 && row < 3 ? items[row] : "";
        });
    // Gives the row count that closes $A:$A when the column belongs to another sheet. For Lists it
    // is 3, so rows 0 to 2 are read.
    sheet.recalc.other_sheet_rows = [](std::string_view name) -> uint64_t { return name == "Lists" ? 3 : 0; };
    ValidationRule list;
    list.range = CellRange{0, 0, 9, 0};
    list.kind = "list";
    list.formula1 = "=Lists!$A:$A";
    set_validation_rules(sheet, {list});
    EXPECT_EQ(enter_cell_text(sheet, 1, 0, "blue"), std::nullopt);
    EXPECT_EQ(enter_cell_text(sheet, 2, 0, "green"), "Value must be one of: red, blue.");
    // Two entries were typed and each may read three rows, so six calls are the limit. The check
    // stands before the dropdown is opened, so that only the entries count.
    EXPECT_LE(asked, 2u * 3u);
    EXPECT_TRUE(open_validation_dropdown(sheet, 1, 0));
    EXPECT_EQ(editing_state(sheet).validation.dropdown->items, (std::vector<std::string>{"red", "blue"}));
}

// Builds a rule without setting an id. An absent operator, bound or style stays absent instead of
// being filled in here, so the cases below can test how the checks treat each gap.
ValidationRule rule(std::string kind, CellRange range, std::optional<std::string> op, std::optional<std::string> f1,
                    std::optional<std::string> f2 = std::nullopt, std::optional<std::string> style = std::nullopt) {
    ValidationRule r;
    r.range = range;
    r.kind = std::move(kind);
    r.operator_ = std::move(op);
    r.formula1 = std::move(f1);
    r.formula2 = std::move(f2);
    r.error_style = std::move(style);
    return r;
}

// One entry tried in A1 against a single rule. The message is compared word for word, so a change
// of wording in the validation code has to be made here as well.
struct CheckCase {
    const char* name;
    ValidationRule rule;
    const char* input;
    std::optional<std::string> message;  // none: accepted
    // Tells a refusal from a mere notice: a rule with the stop style or no style at all rejects,
    // while warning and information give the same message with reject false. It is not looked at
    // when no message is expected.
    bool reject = true;
};

// The two empty lists differ on purpose. A quoted list with only blanks and commas refuses every
// non-blank entry and falls back to the words "the allowed list", while a range with no texts
// accepts anything. A comparison missing one of its bounds also accepts. Text length is counted in
// characters: the accepted case holds six bytes under a limit of 3.
TEST(Validation, CheckInput) {
    const CellRange a1{0, 0, 0, 0};
    const ValidationRule whole = rule("whole", a1, "between", "1", "10");
    const char* whole_msg = "Value must be a whole number between 1 and 10.";
    const CheckCase cases[] = {
        {"whole inside", whole, "7", std::nullopt},
        {"whole trimmed", whole, "  7 ", std::nullopt},
        {"whole fraction", whole, "7.5", whole_msg},
        {"whole outside", whole, "11", whole_msg},
        {"whole text", whole, "seven", whole_msg},
        {"whole thousands separator", whole, "1,000", whole_msg},
        {"warning style", rule("whole", a1, "between", "1", "10", "warning"), "70", whole_msg, false},
        {"information style", rule("whole", a1, "between", "1", "10", "information"), "70", whole_msg, false},
        {"stop style", rule("whole", a1, "between", "1", "10", "stop"), "70", whole_msg, true},
        {"blank accepted", whole, "   ", std::nullopt},
        {"absent operator is between", rule("decimal", a1, std::nullopt, "0", "1"), "2",
         "Value must be a number between 0 and 1."},
        {"between with one bound accepts", rule("decimal", a1, std::nullopt, "0"), "2", std::nullopt},
        {"quoted list case-insensitive", rule("list", a1, std::nullopt, "\"Yes, No\""), "yes", std::nullopt},
        {"quoted list rejects", rule("list", a1, std::nullopt, "\"Yes, No\""), "Maybe",
         "Value must be one of: Yes, No."},
        {"empty quoted list rejects", rule("list", a1, std::nullopt, "\" , ,\""), "x",
         "Value must be one of: the allowed list."},
        {"list from empty range accepts", rule("list", a1, std::nullopt, "=$Z$1:$Z$5"), "anything", std::nullopt},
        {"text length counts characters", rule("textLength", a1, "lessThanOrEqual", "3"), "\xC3\xA9\xC3\xA9\xC3\xA9",
         std::nullopt},
        {"text length too long", rule("textLength", a1, "lessThanOrEqual", "3"), "abcd",
         "Value must be text whose length is less than or equal to 3."},
        {"date after", rule("date", a1, "greaterThan", "2024-01-01"), "2023-06-01",
         "Value must be a date greater than 2024-01-01."},
        {"date ok", rule("date", a1, "greaterThan", "2024-01-01"), "2024-06-01", std::nullopt},
        {"not a date", rule("date", a1, "greaterThan", "2024-01-01"), "soon",
         "Value must be a date greater than 2024-01-01."},
        {"time of day", rule("time", a1, "lessThan", "12:00"), "13:30", "Value must be a time less than 12:00."},
        {"unknown kind accepts", rule("any", a1, std::nullopt, "x"), "y", std::nullopt},
    };
    for (const CheckCase& c : cases) {
        DataTable sheet = make_sheet();
        set_validation_rules(sheet, {c.rule});
        auto got = validate_cell_input(sheet, 0, 0, c.input);
        if (!c.message) {
            // The streamed text is evaluated only when the expectation fails, that is when a
            // result is present, so reading its message here never touches an empty optional.
            EXPECT_FALSE(got) << c.name << ": " << got->message;
            continue;
        }
        // Has to be an ASSERT, since the next lines dereference the result. A failure ends the
        // whole test, so the cases after it do not run.
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->message, *c.message) << c.name;
        EXPECT_EQ(got->reject, c.reject) << c.name;
    }
}

// A1 lies in both rules and only the later one counts: "BLUE" passes the list though it is no
// whole number. The item " blue " is trimmed, both for matching and in the message.
TEST(Validation, LaterRuleDecidesAndRangeListSkipsEmpty) {
    DataTable sheet = make_sheet();
    sheet.set_cell_text(0, 5, "red");
    sheet.set_cell_text(2, 5, " blue ");
    set_validation_rules(sheet, {rule("whole", CellRange{0, 0, 9, 0}, "between", "1", "2"),
                                 rule("list", CellRange{0, 0, 0, 0}, std::nullopt, "=$F$1:$F$4")});
    EXPECT_FALSE(validate_cell_input(sheet, 0, 0, "BLUE"));
    auto bad = validate_cell_input(sheet, 0, 0, "5");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message, "Value must be one of: red, blue.");
    EXPECT_TRUE(validate_cell_input(sheet, 1, 0, "5"));  // the whole rule
}

TEST(Validation, BoundWrittenAsFormula) {
    DataTable sheet = make_sheet();
    sheet.set_cell_text(0, 1, "4");
    sheet.set_cell_text(1, 1, "#N/A");
    // Each rule starts at its own row, so each formula is read as written for that row: B1 * 2 = 8
    // bounds A1, and the error in B2 carries into the bound for A2.
    set_validation_rules(sheet, {rule("decimal", CellRange{0, 0, 0, 0}, "lessThan", "=B1*2"),
                                 rule("decimal", CellRange{1, 0, 1, 0}, "lessThan", "=B2*2")});
    EXPECT_FALSE(validate_cell_input(sheet, 0, 0, "7"));
    ASSERT_TRUE(validate_cell_input(sheet, 0, 0, "9"));
    EXPECT_EQ(validate_cell_input(sheet, 0, 0, "9")->message, "Value must be a number less than 8.");
    // An error bound disables the comparison.
    EXPECT_FALSE(validate_cell_input(sheet, 1, 0, "1e9"));
}

TEST(Validation, RuleIdsAndReplacementWithUndoRecord) {
    DataTable sheet = make_sheet();
    ValidationRule a = rule("whole", CellRange{0, 0, 0, 0}, std::nullopt, "1", "2");
    ValidationRule b = a;
    b.id = 5;
    b.range = CellRange{5, 0, 5, 0};
    ValidationRule c = a;
    c.range = CellRange{9, 0, 9, 0};
    // A rule that brings an id keeps it; the others are numbered in order after the highest one
    // given. With 5 taken by the second rule, the first gets 6 and the third 7.
    set_validation_rules(sheet, {a, b, c});
    const auto& rules = *editing_state(sheet).validation.rules;
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].id, 6u);
    EXPECT_EQ(rules[1].id, 5u);
    EXPECT_EQ(rules[2].id, 7u);

    // Covers A1:D6, which swallows the rules on A1 and A6 but not the one on A10. The incoming id
    // 99 is ignored: the new rule takes 8, the next after 7.
    ValidationRule wide = rule("decimal", CellRange{0, 0, 5, 3}, std::nullopt, "0", "1");
    wide.id = 99;
    EXPECT_EQ(add_validation_rule(sheet, wide), 8u);
    const auto after = editing_state(sheet).validation.rules;
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].id, 7u);
    EXPECT_EQ((*after)[1].id, 8u);
    // A single record, although rules were set twice: set_validation_rules leaves no undo record,
    // and add_validation_rule does.
    ASSERT_EQ(sheet.history.undo_stack.size(), 1u);
    EXPECT_EQ(sheet.history.undo_stack[0].kind, HistoryKind::Validations);
    EXPECT_EQ(sheet.history.undo_stack[0].rules_before->size(), 3u);
    EXPECT_EQ(sheet.history.undo_stack[0].rules_after, after);
    EXPECT_TRUE(sheet.edit.modified);

    // Reinstalling the set from before the change brings back all three rules, including the two
    // the wide rule replaced.
    install_validation_rules(sheet, sheet.history.undo_stack[0].rules_before);
    EXPECT_EQ(editing_state(sheet).validation.rules->size(), 3u);
}

TEST(Validation, FlaggedCellsRevalidated) {
    DataTable sheet = make_sheet();
    set_validation_rules(sheet, {rule("whole", CellRange{0, 0, 9, 0}, "between", "1", "10", "warning")});
    // set_cell_text stores the value without checking it, which is how 50 gets past a rule limited
    // to 10. Flags are then set by hand on one bad cell and one good one.
    sheet.set_cell_text(0, 0, "50");
    sheet.set_cell_text(1, 0, "5");
    flag_cell(sheet, Cell{0, 0});
    flag_cell(sheet, Cell{1, 0});
    auto held = editing_state(sheet).validation.flagged;
    // Each flagged cell is checked again with its present value: 50 still breaks the rule and
    // stays flagged, 5 satisfies it and loses its flag. The result goes into a new set, not into
    // the one held above.
    revalidate_flagged_cells(sheet);
    EXPECT_EQ(testing::names(*editing_state(sheet).validation.flagged), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(held->size(), 2u);  // a holder keeps its instance
}

TEST(Validation, Dropdown) {
    DataTable sheet = make_sheet();
    set_validation_rules(sheet, {rule("list", CellRange{0, 0, 0, 0}, std::nullopt, "\"a, B, c\""),
                                 rule("list", CellRange{1, 0, 1, 0}, std::nullopt, "=Z1:Z9")});
    sheet.set_cell_text(0, 0, "b");
    ASSERT_TRUE(open_validation_dropdown(sheet, 0, 0));
    // "b" in the cell matches the item "B", again without regard to case.
    EXPECT_EQ(editing_state(sheet).validation.dropdown->highlighted, 1u);
    // The rule exists, but its range has no texts, so there is nothing to offer and the dropdown
    // stays closed.
    EXPECT_FALSE(open_validation_dropdown(sheet, 1, 0));  // empty range source
    EXPECT_FALSE(open_validation_dropdown(sheet, 5, 5));  // no rule
}

// Typed into the sheet through the commit path: the rule's formulas become
// bounds, the input is read as the rule's kind, and a rejecting rule's
// message comes back with nothing stored.
TEST(Validation, MessagesThroughTheCommitPath) {
    const CellRange a1{0, 0, 0, 0};
    // Bounds may be day numbers: 0.375 of a day is 09:00 and 0.75 is 18:00, so 19:00 is over.
    // 45292 is 2024-01-01, one day before the date typed. Operator names match exactly, so
    // "Between" is unknown and lets 99 through. The formula "=2+1" appears in the message as its
    // result, 3.
    struct Case {
        const char* name;
        ValidationRule rule;
        const char* input;
        std::optional<std::string> rejected;
    } cases[] = {
        {"whole over", rule("whole", a1, std::nullopt, "1", "10"), "11",
         "Value must be a whole number between 1 and 10."},
        {"whole at bound", rule("whole", a1, std::nullopt, "1", "10"), "10", std::nullopt},
        {"time bounds", rule("time", a1, "between", "0.375", "0.75"), "19:00",
         "Value must be a time between 09:00 and 18:00."},
        {"time inside", rule("time", a1, "between", "0.375", "0.75"), "12:15", std::nullopt},
        {"date bound", rule("date", a1, "lessThanOrEqual", "45292"), "2024-01-02",
         "Value must be a date less than or equal to 2024-01-01."},
        {"date unreadable", rule("date", a1, "lessThanOrEqual", "45292"), "soon",
         "Value must be a date less than or equal to 2024-01-01."},
        {"capital Between", rule("whole", a1, "Between", "1", "10"), "99", std::nullopt},
        {"length without bound", rule("textLength", a1, "lessThan", std::nullopt), "abcdef", std::nullopt},
        {"length over", rule("textLength", a1, "lessThanOrEqual", "=2+1"), "abcd",
         "Value must be text whose length is less than or equal to 3."},
        {"two quotes: an empty list", rule("list", a1, std::nullopt, "\"\""), "x",
         "Value must be one of: the allowed list."},
        {"range list of nothing", rule("list", a1, std::nullopt, "=Z1:Z3"), "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        set_validation_rules(sheet, {c.rule});
        EXPECT_EQ(enter_cell_text(sheet, 0, 0, c.input), c.rejected);
        // A1 starts blank, so a refused entry must leave it blank. An accepted one reads back
        // exactly as typed, "12:15" included.
        EXPECT_EQ(sheet.cell_input_text(0, 0), c.rejected ? "" : c.input);
    }
}

// A bound written as a formula is written for the rule's top-left cell:
// in the cells below it its relative references move down with them, and
// absolute ones stay.
TEST(Validation, BoundFormulasMoveWithTheCell) {
    // Column B holds 10, 3, 2, 1, 0 from the top. For A3, "=B1" moves down two rows to B3, so the
    // bound is 2 and 5 is refused, while "$B$1" keeps the bound at 10. For A2, "=B1+B2" becomes
    // B2+B3 = 3 + 2 = 5, so 6 is refused.
    struct Case {
        const char* name;
        const char* bound;
        Cell cell;
        const char* input;
        std::optional<std::string> rejected;
    } cases[] = {
        {"top-left cell reads B1", "=B1", Cell{0, 0}, "5", std::nullopt},
        {"third cell reads B3", "=B3", Cell{2, 0}, "5", "Value must be a whole number less than or equal to 2."},
        {"relative moves", "=B1", Cell{2, 0}, "5", "Value must be a whole number less than or equal to 2."},
        {"relative within bound", "=B1", Cell{2, 0}, "2", std::nullopt},
        {"absolute stays", "=$B$1", Cell{2, 0}, "5", std::nullopt},
        {"relative in a sum", "=B1+B2", Cell{1, 0}, "6", "Value must be a whole number less than or equal to 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        const char* b[] = {"10", "3", "2", "1", "0"};
        for (uint64_t r = 0; r < 5; ++r) ASSERT_FALSE(enter_cell_text(sheet, r, 1, b[r]));
        // The rule over A1:A5, or for the case written for A3, over A3:A5.
        const uint64_t top = std::string_view(c.name).starts_with("third") ? 2 : 0;
        set_validation_rules(sheet, {rule("whole", CellRange{top, 0, 4, 0}, "lessThanOrEqual", c.bound)});
        EXPECT_EQ(enter_cell_text(sheet, c.cell.row, c.cell.col, c.input), c.rejected);
    }
}

// A custom rule's formula is written for the rule's top-left cell: typed
// into another cell of the range its relative references move with it,
// its absolute ones stay, and it reads the typed value in the cell's place.
TEST(Validation, CustomFormulaThroughTheCommitPath) {
    const char* refused = "Value does not satisfy the cell's validation rule.";
    // A result that is a number other than 0 counts as true: 3 * 2 = 6 passes and 0 fails. An
    // error refuses the entry, unlike an error in a comparison bound, which switches the check
    // off. For "x" in D2 the count is 2, because D1 and the typed value both match. The leading
    // "=" is optional.
    struct Case {
        const char* name;
        ValidationRule rule;
        Cell cell;
        const char* input;
        std::optional<std::string> rejected;
    } cases[] = {
        // A3 must be a number above B3 (7).
        {"above its neighbour", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=AND(ISNUMBER(A1),A1>B1)"),
         Cell{2, 0}, "9", std::nullopt},
        {"not above its neighbour", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=AND(ISNUMBER(A1),A1>B1)"),
         Cell{2, 0}, "5", refused},
        {"a text", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "AND(ISNUMBER(A1),A1>B1)"), Cell{2, 0},
         "nine", refused},
        // D holds x in D1: a value already in the column is refused.
        {"unique in its column", rule("custom", CellRange{0, 3, 2, 3}, std::nullopt, "=COUNTIF($D$1:$D$3,D1)<=1"),
         Cell{1, 3}, "y", std::nullopt},
        {"a repeat in its column", rule("custom", CellRange{0, 3, 2, 3}, std::nullopt, "=COUNTIF($D$1:$D$3,D1)<=1"),
         Cell{1, 3}, "x", refused},
        {"a number other than 0", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=A1*2"), Cell{4, 0}, "3",
         std::nullopt},
        {"zero", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=A1*2"), Cell{4, 0}, "0", refused},
        {"an error", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=A1/0"), Cell{4, 0}, "3", refused},
        {"a blank is accepted", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=A1>100"), Cell{4, 0}, " ",
         std::nullopt},
        {"no formula accepts", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, std::nullopt), Cell{4, 0}, "3",
         std::nullopt},
        // ISLOGICAL is known to a rule's formula as to a cell's.
        {"no truth value", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=NOT(ISLOGICAL(A1))"), Cell{4, 0},
         "5", std::nullopt},
        {"a truth value", rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=ISLOGICAL(A1)"), Cell{4, 0}, "5",
         refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        // These entries go in before the rule is set, so they are not checked against it. B3 is
        // the neighbour to beat, D1 the value not to repeat, and "old" in A5 shows whether a
        // refusal keeps what was there.
        ASSERT_FALSE(enter_cell_text(sheet, 2, 1, "7"));
        ASSERT_FALSE(enter_cell_text(sheet, 0, 3, "x"));
        ASSERT_FALSE(enter_cell_text(sheet, 4, 0, "old"));
        set_validation_rules(sheet, {c.rule});
        // Must be read before the entry is made: a refused entry has to leave this text in place,
        // not clear the cell.
        const std::string before = sheet.cell_input_text(c.cell.row, c.cell.col);
        EXPECT_EQ(enter_cell_text(sheet, c.cell.row, c.cell.col, c.input), c.rejected);
        EXPECT_EQ(sheet.cell_input_text(c.cell.row, c.cell.col), c.rejected ? before : std::string(c.input));
    }
    // A warning style stores the value and flags the cell.
    DataTable sheet = make_sheet();
    set_validation_rules(sheet, {rule("custom", CellRange{0, 0, 4, 0}, std::nullopt, "=A1>10", std::nullopt,
                                      "warning")});
    // No message comes back even though the rule is broken: for A2 the formula reads A2>10, and 4
    // fails it. With a warning style the flag is the only trace of that.
    EXPECT_FALSE(enter_cell_text(sheet, 1, 0, "4"));
    EXPECT_EQ(sheet.cell_input_text(1, 0), "4");
    EXPECT_EQ(testing::names(*editing_state(sheet).validation.flagged), (std::vector<std::string>{"A2"}));
    // A later entry that satisfies the rule removes the flag by itself, with no call to
    // revalidate_flagged_cells.
    EXPECT_FALSE(enter_cell_text(sheet, 1, 0, "40"));
    EXPECT_TRUE(editing_state(sheet).validation.flagged->empty());
}

}  // namespace
}  // namespace datatable
