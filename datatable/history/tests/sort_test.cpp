// Sorting by a column: the key order (a stable total order over numbers,
// NaN, dates, texts and blanks), a plain sheet's rows moving with
// everything keyed by them, an in-memory data set's records with the texts
// typed over them, refusals, undo, and a Data View's ordered query.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/history/sort.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/select_cells.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;

// Column A as the sort column, column B naming each row, typed from row 1.
struct Rows {
    std::vector<std::string> a;
};

std::vector<std::string> sort_column_texts(const DataTable& t, uint64_t col, uint64_t rows) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < rows; ++r) {
        auto it = t.content.cell_texts->find(Cell{r, col});
        out.push_back(it == t.content.cell_texts->end() ? "-" : it->second);
    }
    return out;
}

struct PlainCase {
    const char* name;
    std::vector<std::string> texts;  // column A from row 1; "" leaves the cell out
    bool ascending;
    std::vector<std::string> want;  // column A afterwards, "-" for no cell
};

class PlainSort : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainSort, OrdersTheRows) {
    const PlainCase& c = GetParam();
    TypedSheet s;
    s.column('A', c.texts);
    for (size_t i = 0; i < c.texts.size(); ++i) s.type("B" + std::to_string(i + 1), "row" + std::to_string(i));
    s.table.sort_by_column(0, c.ascending);
    EXPECT_EQ(sort_column_texts(s.table, 0, c.texts.size()), c.want) << c.name;
    EXPECT_FALSE(s.table.edit.sort_notice) << c.name;
    // Each row's B text went along with its A text.
    for (size_t r = 0; r < c.texts.size(); ++r) {
        auto b = s.table.content.cell_texts->find(Cell{r, 1});
        ASSERT_NE(b, s.table.content.cell_texts->end());
        const size_t from = std::stoul(b->second.substr(3));
        EXPECT_EQ(c.texts[from].empty() ? "-" : c.texts[from], c.want[r]) << c.name << " row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainSort,
    ::testing::Values(
        PlainCase{"numbers before texts, blanks last", {"10", "9", "apple", "", "7"}, true, {"7", "9", "10", "apple", "-"}},
        PlainCase{"descending keeps blanks last", {"10", "", "9", "apple"}, false, {"apple", "10", "9", "-"}},
        PlainCase{"bytes: upper case first", {"apple", "Banana"}, true, {"Banana", "apple"}},
        PlainCase{"headings take part", {"Name", "3", "1"}, true, {"1", "3", "Name"}},
        PlainCase{"NaN after the numbers, dates after NaN", {"2024-01-05", "nan", "-1", "x", "2023-12-31", "1e3"}, true,
                  {"-1", "1e3", "nan", "2023-12-31", "2024-01-05", "x"}},
        PlainCase{"a date before a date-time of the same day", {"2024-01-05 10:00", "2024-01-05"}, true,
                  {"2024-01-05", "2024-01-05 10:00"}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

// Formula results of every kind in one column: numbers, texts, then FALSE
// and TRUE, then the errors (equal to each other, so in their order), and
// the empty cell last either way.
TEST(PlainSort, LogicalsAndErrorsFollowTheTexts) {
    for (bool ascending : {true, false}) {
        TypedSheet s;
        s.column('A', {"=1/0", "b", "=TRUE", "3", "=FALSE", "a", "=NA()", "", "=0.5*2", "=\"c\""});
        testing::drain(*s.queue, s.table);
        ASSERT_EQ(testing::value_in(s.table, "A3"), "TRUE");
        s.table.sort_by_column(0, ascending);
        testing::drain(*s.queue, s.table);
        const std::vector<std::string> want =
            ascending ? std::vector<std::string>{"=0.5*2", "3", "a", "b", "=\"c\"", "=FALSE", "=TRUE", "=1/0", "=NA()", "-"}
                      : std::vector<std::string>{"=1/0", "=NA()", "=TRUE", "=FALSE", "=\"c\"", "b", "a", "3", "=0.5*2", "-"};
        EXPECT_EQ(sort_column_texts(s.table, 0, 10), want) << (ascending ? "ascending" : "descending");
    }
}

TEST(PlainSort, ACellFlaggedAsTextSortsAmongTheTexts) {
    TypedSheet s;
    s.column('A', {"zeta", "5", "3"});
    auto flags = std::make_shared<CellFlagMap>();
    (*flags)[at("A2")] = 1;
    s.table.format.cell_type_flags = flags;
    s.table.sort_by_column(0, true);
    EXPECT_EQ(sort_column_texts(s.table, 0, 3), (std::vector<std::string>{"3", "5", "zeta"}));
    EXPECT_EQ(s.table.format.cell_type_flags->count(at("A2")), 1u) << "the flag moved with its cell";
}

// A random mixed column sorted both ways: ordered, and equal keys in their
// old order.
TEST(SortKeys, ARandomMixedColumnGivesAnOrderedStablePermutation) {
    std::mt19937 rng(52);
    const std::vector<std::string> pool = {"1",   "10",  "9",   "-3.5",       "1e2",        "nan",        "NaN",
                                           "-nan", "inf", "-inf", "2024-01-05", "2023-12-31", "2024-01-05 10:00",
                                           "apple", "Apple", "", "", "b", "0", "-0", "007", "1.0"};
    std::vector<std::string> texts(10'000);
    for (auto& t : texts) t = pool[rng() % pool.size()] + ((rng() % 4 == 0) ? std::string() : std::string());
    std::vector<RowSortKey> keys;
    for (const auto& t : texts) keys.push_back(sort_key_of(t, false));
    for (bool ascending : {true, false}) {
        for (bool blanks_follow : {true, false}) {
            std::vector<uint32_t> order = sorted_rows(keys, ascending, blanks_follow);
            std::vector<uint32_t> seen = order;
            std::sort(seen.begin(), seen.end());
            for (uint32_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i) << "a permutation";
            const bool blanks_first = !ascending && blanks_follow;
            for (size_t k = 1; k < order.size(); ++k) {
                const RowSortKey& a = keys[order[k - 1]];
                const RowSortKey& b = keys[order[k]];
                const bool ab = a.cls == SortClass::Blank, bb = b.cls == SortClass::Blank;
                if (ab || bb) {
                    if (ab && bb) EXPECT_LT(order[k - 1], order[k]);
                    else EXPECT_EQ(ab, blanks_first) << k;
                    continue;
                }
                const int c = compare_sort_keys(a, b);
                EXPECT_TRUE(ascending ? c <= 0 : c >= 0) << texts[order[k - 1]] << " before " << texts[order[k]];
                if (c == 0) EXPECT_LT(order[k - 1], order[k]) << "stable: " << texts[order[k]];
            }
        }
    }
}

TEST(PlainSort, FormulasReadTheirOwnRowAfterTheMove) {
    TypedSheet s;
    s.column('A', {"3", "1", "2"});
    s.column('B', {"=A1*10", "=A2*10", "=A3*10"});
    s.type("C1", "=SUM($A$1:$A$3)");
    testing::drain(*s.queue, s.table);
    s.table.sort_by_column(0, true);
    EXPECT_EQ(sort_column_texts(s.table, 1, 3), (std::vector<std::string>{"=A1*10", "=A2*10", "=A3*10"}));
    EXPECT_EQ(testing::value_in(s.table, "B1"), "10");
    EXPECT_EQ(testing::value_in(s.table, "B2"), "20");
    EXPECT_EQ(testing::value_in(s.table, "B3"), "30");
    EXPECT_EQ(testing::value_in(s.table, "C3"), "6") << "C1's row moved to row 3 with its A text";
    EXPECT_EQ(testing::text_in(s.table, "C3"), "=SUM($A$1:$A$3)");
    // And the sheet keeps recalculating around the moved formulas.
    s.type("A1", "5");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "B1"), "50");
}

// The rows a sort orders move; the rows around them do not. A formula of a
// sorted row reads its own row's cells where it lands, and keeps reading
// the cells outside the sorted rows it read before: a rate in the header
// row of a filter, a heading row frozen at the top. Each row's product is
// its quantity times the rate (by hand: 1*10, 2*10, 3*10), and a total
// under a filter's block stays there, 6.
TEST(PlainSort, FormulasKeepReadingTheCellsOutsideTheSortedRows) {
    struct Case {
        const char* name;
        bool filter;  // a filter from A1:B1, else row 1 frozen
        bool ascending;
        std::vector<std::string> qty;  // A2:A4 afterwards
    };
    for (const Case& c : {Case{"under a filter, ascending", true, true, {"1", "2", "3"}},
                          Case{"under a filter, descending", true, false, {"3", "2", "1"}},
                          Case{"below a frozen heading", false, true, {"1", "2", "3"}}}) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        s.column('A', {"Qty", "3", "1", "2"});
        s.type("B1", "Amount");
        s.type("F1", "10");
        s.column('B', {"", "=A2*F1", "=A3*F1", "=A4*F1"});
        // Under a filter's block a total stays; a plain sheet sorts it too.
        if (c.filter) s.type("A6", "=SUM(A2:A4)");
        testing::drain(*s.queue, s.table);
        ASSERT_EQ(testing::value_in(s.table, "B3"), "10");
        if (c.filter) {
            s.table.view.cursor = at("A1");
            s.table.view.selection_anchor = at("B1");
            s.table.create_filter();
            ASSERT_EQ(s.table.filter.data_end_row, 3u);
        } else {
            s.table.apply_freeze(1, 0);
        }
        s.table.sort_by_column(0, c.ascending);
        testing::drain(*s.queue, s.table);
        ASSERT_EQ(sort_column_texts(s.table, 0, 4), (std::vector<std::string>{"Qty", c.qty[0], c.qty[1], c.qty[2]}));
        for (int r = 2; r <= 4; ++r) {
            const std::string row = std::to_string(r);
            EXPECT_EQ(testing::text_in(s.table, "B" + row), "=A" + row + "*F1");
            EXPECT_EQ(testing::value_in(s.table, "B" + row), std::to_string(std::stoi(c.qty[r - 2]) * 10)) << "row " << r;
        }
        if (c.filter) {
            EXPECT_EQ(testing::text_in(s.table, "A6"), "=SUM(A2:A4)");
            EXPECT_EQ(testing::value_in(s.table, "A6"), "6");
        }
        // The rate typed anew reaches every moved formula.
        s.type("F1", "100");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "B4"), std::to_string(std::stoi(c.qty[2]) * 100));
        s.table.undo();
        s.table.undo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::text_in(s.table, "B2"), "=A2*F1");
        EXPECT_EQ(testing::value_in(s.table, "B2"), "30");
    }
}

// Every cell's text and shown value over the first rows and columns, and
// each formula's text as the cell store holds it.
struct SheetState {
    std::vector<std::string> texts;
    std::vector<std::string> values;
};

SheetState state_of(DataTable& t, uint64_t rows, uint64_t cols) {
    SheetState out;
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < cols; ++c) {
            auto it = t.content.cell_texts->find(Cell{r, c});
            const std::string text = it == t.content.cell_texts->end() ? "" : it->second;
            out.texts.push_back(text);
            out.values.push_back(t.stored_value_text(r, c));
            if (t.content.cell_store && text.size() > 1 && text.front() == '=') {
                EXPECT_EQ(t.content.cell_store->text_at(static_cast<uint32_t>(r), c), text) << "row " << r << " col " << c;
            }
        }
    }
    return out;
}

// The same texts typed into a new sheet and recalculated there.
SheetState from_scratch(const SheetState& now, uint64_t rows, uint64_t cols) {
    TypedSheet fresh;
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c)
            if (const std::string& text = now.texts[r * cols + c]; !text.empty()) {
                EXPECT_FALSE(enter_cell_text(fresh.table, r, c, text));
            }
    testing::drain(*fresh.queue, fresh.table);
    return state_of(fresh.table, rows, cols);
}

struct FormulaSortCase {
    const char* name;
    // Per column from B on, the text of row r (1-based); "" leaves it out.
    std::vector<std::string (*)(int)> columns;
};

TEST(PlainSort, SortsOfFormulaRowsGiveTheValuesOfTheSameTextsTypedAfresh) {
    const FormulaSortCase cases[] = {
        {"fill-down runs, one reading the other",
         {[](int r) { return "=A" + std::to_string(r) + "*2"; },
          [](int r) { return "=B" + std::to_string(r) + "+A" + std::to_string(r); }}},
        {"references to the next row and to fixed cells",
         {[](int r) { return "=A" + std::to_string(r + 1) + "-A" + std::to_string(r) + "+$A$1"; },
          [](int r) { return "=SUM(A$1:A" + std::to_string(r) + ")"; }}},
        {"a different formula on every row and gaps",
         {[](int r) { return r % 3 == 0 ? "" : "=A" + std::to_string(r) + (r % 3 == 1 ? "*3" : "+7"); },
          [](int r) { return r % 5 == 0 ? "=C" + std::to_string(r + 2) + "+1" : std::string(); }}},
        {"a formula reading a moving row's formula",
         {[](int r) { return "=C" + std::to_string(r % 7 + 1); },
          [](int r) { return "=A" + std::to_string(r) + "^2"; }}},
    };
    constexpr uint64_t kRows = 24, kCols = 3;
    for (const FormulaSortCase& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        std::mt19937 rng(7);
        for (uint64_t r = 1; r <= kRows; ++r) {
            s.type("A" + std::to_string(r), std::to_string(rng() % 9));
            for (size_t k = 0; k < c.columns.size(); ++k)
                if (std::string text = c.columns[k](static_cast<int>(r)); !text.empty())
                    s.type(std::string(1, static_cast<char>('B' + k)) + std::to_string(r), text);
        }
        testing::drain(*s.queue, s.table);
        auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            testing::drain(*s.queue, s.table);
            const SheetState now = state_of(s.table, kRows + 1, kCols);
            const SheetState fresh = from_scratch(now, kRows + 1, kCols);
            EXPECT_EQ(now.values, fresh.values);
        };
        // The first sort follows typed formulas; the ones after it follow a
        // full registration, whose graph a sort may keep.
        s.table.sort_by_column(0, true);
        check("ascending");
        const SheetState sorted_once = state_of(s.table, kRows + 1, kCols);
        s.table.sort_by_column(0, false);
        check("descending");
        s.table.sort_by_column(1, true);
        check("by the formulas' column");
        s.table.undo();
        check("undone");
        s.table.undo();
        check("undone twice");
        EXPECT_EQ(state_of(s.table, kRows + 1, kCols).texts, sorted_once.texts);
        s.table.redo();
        check("redone");
        s.table.redo();
        check("redone twice");
        s.type("A3", "40");
        check("an input typed after the sorts");
    }
}

// A sheet large enough that its keys, texts, values and stored texts move
// side by side: every row's texts go with its key in a stable order, the
// moved formulas read their new rows (their values, and the cell store's
// texts, agree), a cycle stays known where it lands, and undo and redo put
// back exactly the sheet before and after.
TEST(PlainSort, ALargeSheetsRowsMoveWholeAndInAStableOrder) {
    constexpr uint64_t kRows = 40'000;
    TypedSheet s;
    auto key_of = [](uint64_t r) { return static_cast<int64_t>((r * 7919) % 10007); };
    auto row = [](uint64_t r) { return std::to_string(r + 1); };
    for (uint64_t r = 0; r < kRows; ++r) {
        s.table.set_cell_text(r, 0, std::to_string(key_of(r)));
        s.table.set_cell_text(r, 1, "=A" + row(r) + "*2");
        if (r % 3 == 0) s.table.set_cell_text(r, 2, "=A" + row(r + 1) + "-A" + row(r));
        s.table.set_cell_text(r, 3, "row " + std::to_string(r));
    }
    s.table.refresh_formula_cache();
    s.type("E6", "=E6+1");  // a cycle on row 6
    testing::drain(*s.queue, s.table);
    const CellTextMap texts_before = *s.table.content.cell_texts;

    std::vector<uint64_t> from(kRows);  // from[t]: the row now at row t
    std::iota(from.begin(), from.end(), 0);
    std::stable_sort(from.begin(), from.end(), [&](uint64_t a, uint64_t b) { return key_of(a) < key_of(b); });
    auto expect_sorted = [&](const char* when) {
        SCOPED_TRACE(when);
        const DataTable& t = s.table;
        auto text = [&](uint64_t r, uint64_t c) {
            auto it = t.content.cell_texts->find(Cell{r, c});
            return it == t.content.cell_texts->end() ? std::string("-") : it->second;
        };
        uint64_t cycle_row = 0;
        for (uint64_t r = 0; r < kRows; ++r) {
            const uint64_t o = from[r];
            ASSERT_EQ(text(r, 0), std::to_string(key_of(o))) << "row " << r;
            ASSERT_EQ(text(r, 3), "row " + std::to_string(o)) << "row " << r;
            ASSERT_EQ(text(r, 1), "=A" + row(r) + "*2") << "row " << r;
            ASSERT_EQ(t.stored_value_text(r, 1), std::to_string(2 * key_of(o))) << "row " << r;
            ASSERT_EQ(t.content.cell_store->text_at(static_cast<uint32_t>(r), 1), text(r, 1)) << "row " << r;
            if (o % 3 == 0) {
                const int64_t next = r + 1 < kRows ? key_of(from[r + 1]) : 0;
                ASSERT_EQ(text(r, 2), "=A" + row(r + 1) + "-A" + row(r)) << "row " << r;
                ASSERT_EQ(t.stored_value_text(r, 2), std::to_string(next - key_of(o))) << "row " << r;
                ASSERT_EQ(t.content.cell_store->text_at(static_cast<uint32_t>(r), 2), text(r, 2)) << "row " << r;
            } else {
                ASSERT_EQ(text(r, 2), "-") << "row " << r;
            }
            if (o == 5) cycle_row = r;
        }
        EXPECT_EQ(text(cycle_row, 4), "=E" + row(cycle_row) + "+1");
        EXPECT_EQ(t.recalc.circular_cells.size(), 1u);
        EXPECT_EQ(t.recalc.circular_cells.count(Cell{cycle_row, 4}), 1u);
        EXPECT_EQ(static_cast<size_t>(std::distance(t.content.cell_texts->begin(), t.content.cell_texts->end())),
                  t.content.cell_texts->size());
        EXPECT_EQ(static_cast<size_t>(std::distance(t.content.cell_values->begin(), t.content.cell_values->end())),
                  t.content.cell_values->size());
    };
    s.table.sort_by_column(0, true);
    testing::drain(*s.queue, s.table);
    expect_sorted("sorted");
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(*s.table.content.cell_texts, texts_before);
    EXPECT_EQ(testing::value_in(s.table, "C1"), std::to_string(key_of(1) - key_of(0)));
    EXPECT_EQ(s.table.content.cell_store->text_at(0, 2), "=A2-A1");
    s.table.redo();
    testing::drain(*s.queue, s.table);
    expect_sorted("redone");
    // The moved formulas keep recalculating from their new rows.
    s.type("A1", "100000");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::value_in(s.table, "B1"), "200000");
}

TEST(PlainSort, StylesHeightsLinksAndSingleRowSpillsMoveWithTheirRows) {
    TypedSheet s;
    s.column('A', {"2", "1"});
    s.type("B1", "=SEQUENCE(1, 2, 7)");  // spills 7, 8 over B1:C1
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, "C1"), "8");
    s.table.view.row_heights[0] = 33.0f;
    auto styles = std::make_shared<CellStyleMap>();
    (*styles)[at("A1")] = 4;
    s.table.format.cell_styles = styles;
    s.table.sort_by_column(0, true);
    EXPECT_EQ(sort_column_texts(s.table, 0, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(s.table.view.row_heights.count(0), 0u);
    EXPECT_EQ(s.table.view.row_heights.at(1), 33.0f);
    EXPECT_EQ(s.table.format.cell_styles->at(at("A2")), 4);
    EXPECT_EQ(testing::value_in(s.table, "B2"), "7");
    EXPECT_EQ(testing::value_in(s.table, "C2"), "8");
    EXPECT_EQ(s.table.spill.spill_anchors->at(at("C2")), at("B2"));
}

TEST(PlainSort, UndoRestoresEverythingAndRedoSortsAgain) {
    TypedSheet s;
    s.column('A', {"3", "1", "2"});
    s.column('B', {"=A1+1", "=A2+1", "=A3+1"});
    testing::drain(*s.queue, s.table);
    s.table.view.row_heights[0] = 40.0f;
    auto texts_before = *s.table.content.cell_texts;
    s.table.sort_by_column(0, false);
    ASSERT_EQ(sort_column_texts(s.table, 0, 3), (std::vector<std::string>{"3", "2", "1"}));
    ASSERT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::Sort);
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(*s.table.content.cell_texts, texts_before);
    EXPECT_EQ(testing::value_in(s.table, "B1"), "4");
    EXPECT_EQ(testing::value_in(s.table, "B2"), "2");
    EXPECT_EQ(s.table.view.row_heights.at(0), 40.0f);
    s.table.redo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(sort_column_texts(s.table, 0, 3), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(testing::value_in(s.table, "B3"), "2");
}

// A2:A3 allow whole numbers below 10 under a warning; 50 typed in A2 is
// marked. The rules stay where they are when rows are sorted: sorted by B,
// the 50 lands in A5, where no rule holds, and its mark goes (it stayed,
// a triangle with no rule and no card); the 7 that lands in A2 is valid.
// Undo puts the 50 and its mark back; Redo sorts them away again.
TEST(PlainSort, AMovedValueKeepsItsInvalidMarkOnlyWhereARuleStillRefusesIt) {
    TypedSheet s;
    DataTable& t = s.table;
    ValidationRule rule;
    rule.range = {1, 0, 2, 0};
    rule.kind = "whole";
    rule.operator_ = "lessThan";
    rule.formula1 = "10";
    rule.error_style = "warning";
    add_validation_rule(t, rule);
    s.column('A', {"1", "50", "3", "4", "7"});
    s.column('B', {"a", "e", "c", "d", "b"});
    const auto marked = [&] { return testing::names(*editing_state(t).validation.flagged); };
    ASSERT_EQ(marked(), (std::vector<std::string>{"A2"}));
    t.sort_by_column(1, true);
    ASSERT_EQ(sort_column_texts(t, 0, 5), (std::vector<std::string>{"1", "7", "3", "4", "50"}));
    EXPECT_EQ(marked(), (std::vector<std::string>{}));
    t.undo();
    EXPECT_EQ(marked(), (std::vector<std::string>{"A2"}));
    t.redo();
    EXPECT_EQ(marked(), (std::vector<std::string>{}));
}

TEST(PlainSort, AMergeOrArrayResultOverSeveralRowsRefusesAndSaysWhy) {
    for (bool merge : {true, false}) {
        TypedSheet s;
        s.column('A', {"3", "1", "2"});
        if (merge) {
            auto merges = std::make_shared<sheetcore::MergeMap>();
            merges->add(sheetcore::MergeRange{0, 3, 2, 1});
            s.table.format.merges = merges;
        } else {
            s.type("D1", "=SEQUENCE(2)");
            testing::drain(*s.queue, s.table);
        }
        const size_t steps = s.table.history.undo_stack.size();
        s.table.sort_by_column(0, true);
        EXPECT_EQ(sort_column_texts(s.table, 0, 3), (std::vector<std::string>{"3", "1", "2"}));
        ASSERT_TRUE(s.table.edit.sort_notice);
        EXPECT_EQ(s.table.edit.sort_notice->rfind("sort_by_column: ", 0), 0u) << *s.table.edit.sort_notice;
        EXPECT_EQ(s.table.history.undo_stack.size(), steps);
    }
}

TEST(PlainSort, WithRowsFilteredOutTheListedRowsSortAmongTheirPositions) {
    TypedSheet s;
    s.column('A', {"5", "4", "3", "2", "1"});
    s.table.view.hidden_rows = {1, 3};
    s.table.rebuild_visible_rows();
    s.table.sort_by_column(0, true);
    EXPECT_EQ(sort_column_texts(s.table, 0, 5), (std::vector<std::string>{"1", "4", "3", "2", "5"}));
}

// The column as the grid shows it, top to bottom: the listed rows, then the
// rows after the list's last one by one.
std::vector<std::string> shown_texts(const DataTable& t, uint64_t col, size_t count) {
    const std::vector<uint64_t>& listed = t.view.visible_rows;
    std::vector<std::string> out;
    for (size_t k = 0; k < count; ++k) {
        const uint64_t r = listed.empty() ? k : k < listed.size() ? listed[k] : listed.back() + 1 + (k - listed.size());
        auto it = t.content.cell_texts->find(Cell{r, col});
        out.push_back(it == t.content.cell_texts->end() ? "-" : it->second);
    }
    return out;
}

// A row inserted while another is hidden shows where it was inserted, not
// by its number; a sort orders the rows as they are shown, with the row's
// other cells and its formula going along, and Undo gives the order back.
TEST(PlainSort, ARowInsertedWhileRowsAreHiddenSortsWhereItShows) {
    struct Case {
        const char* name;
        uint64_t frozen;
        bool ascending;
        std::vector<std::string> want;  // column A as shown, row 2 hidden
    };
    for (const Case& c : {Case{"ascending", 0, true, {"0", "1", "2", "3", "5"}},
                          Case{"descending", 0, false, {"5", "3", "2", "1", "0"}},
                          Case{"under a frozen first row", 1, true, {"5", "0", "1", "2", "3"}}}) {
        TypedSheet s;
        s.column('A', {"5", "4", "3", "2", "1"});
        s.column('B', {"e", "d", "c", "b", "a"});
        s.column('C', {"=A1*2", "=A2*2", "=A3*2", "=A4*2", "=A5*2"});
        s.table.apply_freeze(c.frozen, 0);
        testing::select(s.table, "A2", "A2");
        s.table.hide_selected_rows();
        testing::select(s.table, "A3", "A3");
        s.table.insert_row_above();
        const Cell added = *s.table.view.cursor;
        ASSERT_FALSE(enter_cell_text(s.table, added.row, 0, "0"));
        ASSERT_FALSE(enter_cell_text(s.table, added.row, 1, "z"));
        ASSERT_FALSE(enter_cell_text(s.table, added.row, 2, "=A" + std::to_string(added.row + 1) + "*2"));
        testing::drain(*s.queue, s.table);
        ASSERT_EQ(shown_texts(s.table, 0, 5), (std::vector<std::string>{"5", "0", "3", "2", "1"})) << c.name;
        const auto before = *s.table.content.cell_texts;

        s.table.sort_by_column(0, c.ascending);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(shown_texts(s.table, 0, 5), c.want) << c.name;
        // Each row's letter and doubled value went along with its number.
        const std::map<std::string, std::string> letter = {{"0", "z"}, {"1", "a"}, {"2", "b"}, {"3", "c"}, {"5", "e"}};
        const std::vector<std::string> letters = shown_texts(s.table, 1, 5);
        const std::vector<uint64_t>& listed = s.table.view.visible_rows;
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(letters[k], letter.at(c.want[k])) << c.name << " shown row " << k;
            EXPECT_EQ(s.table.stored_value_text(listed[k], 2), std::to_string(std::stoi(c.want[k]) * 2))
                << c.name << " shown row " << k;
        }
        EXPECT_EQ(testing::text_in(s.table, "A2"), "4") << "the hidden row stays as it was";
        EXPECT_EQ(testing::text_in(s.table, "B2"), "d");

        s.table.undo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(*s.table.content.cell_texts, before) << c.name;
        EXPECT_EQ(shown_texts(s.table, 0, 5), (std::vector<std::string>{"5", "0", "3", "2", "1"})) << c.name;
    }
}

TEST(PlainSort, ASharedSheetReportsThePermutation) {
    TypedSheet s;
    s.column('A', {"b", "c", "a", "d"});
    std::vector<SortRangeOp> ops;
    s.table.collab.change_listener = [](const auto&, uint64_t, uint64_t, const auto&) {};
    s.table.collab.sort_listener = [&](const auto&, const SortRangeOp& op) { ops.push_back(op); };
    s.table.collab.collab_sheet_id = std::array<uint8_t, 16>{};
    s.table.sort_by_column(0, true);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].row1, 2u);
    EXPECT_EQ(ops[0].perm, (std::vector<uint32_t>{2, 0, 1}));
    s.table.sort_by_column(0, true);  // already sorted: no report, still a step
    EXPECT_EQ(ops.size(), 1u);
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::Sort);
}

// --- an in-memory data set ------------------------------------------------------

std::shared_ptr<const Dataset> records(std::vector<TextRow> rows) {
    return std::make_shared<const Dataset>(Dataset::from_rows("t", {"key", "id"}, std::move(rows)));
}

std::vector<std::string> ids(const DataTable& t) {
    std::vector<std::string> out;
    for (size_t i = 1; i < t.data.dataset->rows.size(); ++i) out.push_back(t.data.dataset->rows[i][1]);
    return out;
}

TEST(DatasetSort, BlanksGoLastAscendingAndFirstDescendingAndTiesKeepTheirOrder) {
    for (bool ascending : {true, false}) {
        TypedSheet s;
        s.table.load_dataset(records({{"b", "1"}, {"", "2"}, {"a", "3"}, {"b", "4"}, {"10", "5"}, {"9", "6"}}));
        // Clamped to the last column: by id first, which a descending sort
        // reverses; the ties of the second sort keep that order.
        s.table.sort_by_column(7, ascending);
        s.table.sort_by_column(0, ascending);
        EXPECT_EQ(ids(s.table), ascending ? (std::vector<std::string>{"6", "5", "3", "1", "4", "2"})
                                          : (std::vector<std::string>{"2", "4", "1", "3", "5", "6"}));
        EXPECT_EQ(s.table.data.dataset->rows[0], (TextRow{"key", "id"})) << "the header stays";
    }
}

TEST(DatasetSort, DatesCompareAsDatesAndDateTimesByTheirTime) {
    TypedSheet s;
    s.table.load_dataset(records({{"2024-01-05 10:00", "1"}, {"2024-01-05", "2"}, {"2023-12-31", "3"}}));
    s.table.sort_by_column(0, true);
    EXPECT_EQ(ids(s.table), (std::vector<std::string>{"3", "2", "1"}));
}

TEST(DatasetSort, ATextTypedOverARecordTravelsWithItAndUndoPutsAllBack) {
    TypedSheet s;
    s.table.load_dataset(records({{"1", "a"}, {"3", "b"}, {"2", "c"}}));
    s.type("C2", "note on a");
    s.type("D2", "=A2*100");
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(testing::value_in(s.table, "D2"), "100");
    s.table.sort_by_column(0, false);
    EXPECT_EQ(ids(s.table), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(testing::text_in(s.table, "C4"), "note on a");
    EXPECT_EQ(testing::text_in(s.table, "D4"), "=A4*100");
    EXPECT_EQ(testing::value_in(s.table, "D4"), "100");
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(ids(s.table), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(testing::text_in(s.table, "C2"), "note on a");
    EXPECT_EQ(testing::value_in(s.table, "D2"), "100");
}

// --- a Data View ----------------------------------------------------------------

TEST(DataViewSort, OrdersTextNumbersByValueFetchesRowZeroAgainAndIsNoUndoStep) {
    for (bool materialized : {true, false}) {
        TypedSheet s;
        s.table.load_dataset(testing::dataset_over(testing::make_source(materialized), true));
        testing::drain(*s.queue, s.table);
        const bool modified = s.table.edit.modified;
        s.table.sort_by_column(2, true);
        testing::drain(*s.queue, s.table);
        std::vector<std::string> q;
        for (size_t i = 1; i < s.table.data.dataset->rows.size(); ++i) q.push_back(s.table.data.dataset->rows[i][3]);
        // The empty text (4) and NULL (6) are both blank: last, in their order.
        EXPECT_EQ(q, (std::vector<std::string>{"1", "5", "7", "3", "8", "2", "4", "6"})) << materialized;
        EXPECT_TRUE(s.table.history.undo_stack.empty());
        EXPECT_EQ(s.table.edit.modified, modified);
        s.table.sort_by_column(2, false);
        testing::drain(*s.queue, s.table);
        q.clear();
        for (size_t i = 1; i < s.table.data.dataset->rows.size(); ++i) q.push_back(s.table.data.dataset->rows[i][3]);
        EXPECT_EQ(q, (std::vector<std::string>{"4", "6", "2", "8", "3", "7", "5", "1"})) << materialized;
        s.table.sort_by_column(9, true);  // past the columns: nothing
        EXPECT_EQ(s.table.data.dataset->lazy_source->sort()->column, "s");
    }
}

// Formulas over a part of a Data View's rows read the records the grid
// shows there: a sort puts other records in those rows, and the formulas
// answer for them, as they do in memory.
TEST(DataViewSort, FormulasOverTheViewsRowsFollowTheSort) {
    for (bool materialized : {true, false}) {
        SCOPED_TRACE(materialized);
        TypedSheet s;
        s.table.load_dataset(testing::dataset_over(testing::make_source(materialized), true));
        testing::drain(*s.queue, s.table);
        // n in file order: 3, 1.5, blank, 10, -2, 4, 100, 0.5.
        s.type("F2", "=SUM(A2:A4)");
        s.type("F3", "=MAX(A2:A3)");
        s.type("F4", "=COUNTIF(B2:B4, \"apple\")");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "F2"), "4.5");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "3");
        EXPECT_EQ(testing::value_in(s.table, "F4"), "2");
        s.table.sort_by_column(0, false);
        testing::drain(*s.queue, s.table);
        // Now blank (first, as a descending sort puts blanks), 100, 10, 4, ...;
        // t of the first three: "b", blank, "O'Brien".
        EXPECT_EQ(testing::value_in(s.table, "F2"), "110");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "100");
        EXPECT_EQ(testing::value_in(s.table, "F4"), "0");
        s.table.sort_by_column(0, true);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "F2"), "0");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "0.5");
    }
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

TEST(PlainSort, AViewOnlySheetRefusesWithItsNotice) {
    for (bool data_view : {false, true}) {
        TypedSheet s;
        if (data_view) {
            s.table.load_dataset(testing::dataset_over(testing::make_source(true), true));
            testing::drain(*s.queue, s.table);
        } else {
            s.column('A', {"2", "1"});
        }
        s.table.edit.view_only = true;
        const size_t steps = s.table.history.undo_stack.size();
        s.table.sort_by_column(0, true);
        EXPECT_TRUE(s.table.edit.read_only_notice);
        EXPECT_EQ(s.table.history.undo_stack.size(), steps);
        if (data_view) EXPECT_FALSE(s.table.data.dataset->lazy_source->sort());
        else EXPECT_EQ(sort_column_texts(s.table, 0, 2), (std::vector<std::string>{"2", "1"}));
    }
}

// Undo takes back one action: a sort under a filter, and not the values
// chosen in the filter after it, nor a filter removed or created since.
// Rows 2 to 6 hold (5 x) (3 y) (1 x) (4 y) (2 x) under the header (n k).
TEST(PlainSort, UndoOfASortKeepsTheFilterChosenSinceAsItStands) {
    struct Case {
        const char* name;
        const char* after_sort;  // what the user does to the filter after sorting
        std::vector<std::string> shown_after_undo;  // column A as shown
    };
    const Case cases[] = {
        {"a value unticked", "untick y", {"n", "5", "1", "2", "-"}},
        {"the filter removed", "remove", {"n", "5", "3", "1", "4", "2", "-"}},
        {"nothing", "", {"n", "5", "3", "1", "4", "2", "-"}},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        s.column('A', {"n", "5", "3", "1", "4", "2"});
        s.column('B', {"k", "x", "y", "x", "y", "x"});
        testing::select(s.table, "A1", "A1");
        s.table.create_filter();
        s.table.refill_filter_values(1);
        s.table.sort_by_column(0, true);
        ASSERT_EQ(shown_texts(s.table, 0, 7), (std::vector<std::string>{"n", "1", "2", "3", "4", "5", "-"})) << c.name;
        const std::string what = c.after_sort;
        if (what == "untick y") {
            filter_value_click(s.table, 1, "y", true);
            ASSERT_EQ(shown_texts(s.table, 0, 5), (std::vector<std::string>{"n", "1", "2", "5", "-"})) << c.name;
        } else if (what == "remove") {
            s.table.remove_filter();
        }
        s.table.undo();
        EXPECT_EQ(sort_column_texts(s.table, 0, 6), (std::vector<std::string>{"n", "5", "3", "1", "4", "2"})) << c.name;
        EXPECT_EQ(shown_texts(s.table, 0, c.shown_after_undo.size()), c.shown_after_undo) << c.name;
        EXPECT_EQ(s.table.filter.filter_enabled, what != "remove") << c.name;
        // Redo sorts again under the same filter.
        s.table.redo();
        EXPECT_EQ(sort_column_texts(s.table, 0, 6), (std::vector<std::string>{"n", "1", "2", "3", "4", "5"})) << c.name;
        if (what == "untick y")
            EXPECT_EQ(shown_texts(s.table, 0, 5), (std::vector<std::string>{"n", "1", "2", "5", "-"})) << c.name;
        EXPECT_EQ(s.table.filter.filter_enabled, what != "remove") << c.name;
    }
}

// Insert Row Above while the filter hides rows puts a fresh row into the
// order the grid shows and leaves the filter alone: undoing it takes the
// row out again and nothing else, not a value ticked in the filter since.
TEST(PlainSort, UndoOfARowInsertedUnderAFilterKeepsTheFilterChosenSince) {
    TypedSheet s;
    s.column('A', {"n", "5", "3", "1", "4", "2"});
    s.column('B', {"k", "x", "y", "x", "y", "x"});
    testing::select(s.table, "A1", "A1");
    s.table.create_filter();
    s.table.refill_filter_values(1);
    filter_value_click(s.table, 1, "y", true);
    ASSERT_EQ(shown_texts(s.table, 0, 5), (std::vector<std::string>{"n", "5", "1", "2", "-"}));
    testing::select(s.table, "A4", "A4");  // the row of 1, shown third
    s.table.insert_row_above();
    ASSERT_EQ(shown_texts(s.table, 0, 6), (std::vector<std::string>{"n", "5", "-", "1", "2", "-"}));
    filter_value_click(s.table, 1, "y", false);  // y ticked again
    ASSERT_EQ(shown_texts(s.table, 0, 8), (std::vector<std::string>{"n", "5", "3", "-", "1", "4", "2", "-"}));
    s.table.undo();
    EXPECT_EQ(shown_texts(s.table, 0, 7), (std::vector<std::string>{"n", "5", "3", "1", "4", "2", "-"}));
    s.table.redo();
    EXPECT_EQ(shown_texts(s.table, 0, 8), (std::vector<std::string>{"n", "5", "3", "-", "1", "4", "2", "-"}));
}

}  // namespace
}  // namespace datatable
