// Find and replace over a sheet's shown cells, and the Data View search
// through SQL: its statement, its hits in the view's order, its
// generations and its errors.

#include "datatable/selection/search.h"

#include "datatable/editing/commit.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/regex.h"
#include "formula-vm/text.h"
#include "platform/duckdb/duck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace datatable::testing {
namespace {

// Options for a plain text search: the pattern switch is off and no compiled pattern is given.
FindOptions opts(bool match_case, bool whole_cell) { return FindOptions{match_case, whole_cell, false, nullptr}; }

// The names keep the order of the hit list, so comparing them with an expected list checks the
// order as well as the cells.
std::vector<std::string> hit_names(const DataTable& t) {
    std::vector<std::string> out;
    for (const Cell& c : t.search.search_hits) out.push_back(name_of(c));
    return out;
}

TEST(FindAll, EmptyQueryLeavesNoHits) {
    TypedSheet s;
    s.type("A1", "abc");
    s.table.find_all("abc", opts(false, false));
    ASSERT_EQ(s.table.search.search_hits.size(), 1u);
    s.table.search.current_hit = 0;
    // An empty query matches nothing rather than everything. The hit list and the hit set must be
    // emptied together, or a cell could stay marked without being a hit.
    s.table.find_all("", opts(false, false));
    EXPECT_TRUE(s.table.search.search_hits.empty());
    EXPECT_TRUE(s.table.search.search_hit_set->empty());
    EXPECT_EQ(s.table.search.current_hit, 0u);
    EXPECT_FALSE(s.table.search.search_truncated);
}

TEST(FindAll, OptionsDecideWhichTextsMatch) {
    TypedSheet s;
    // Lower-casing keeps "ß" as one letter, so "STRASSE" does not find "Straße", while the capital
    // "ẞ" lowers to "ß" and does.
    s.column('A', {"ABC", "abc", "abcd", "xAbCx", "Straße"});
    struct Case {
        const char* query;
        bool match_case;
        bool whole_cell;
        std::vector<std::string> hits;
    } cases[] = {
        {"abc", false, true, {"A1", "A2"}},
        {"abc", true, true, {"A2"}},
        {"abc", false, false, {"A1", "A2", "A3", "A4"}},
        {"abc", true, false, {"A2", "A3"}},
        {"STRASSE", false, false, {}},
        {"STRAẞE", false, true, {"A5"}},  // full Unicode lower-casing
    };
    for (const Case& c : cases) {
        // The cases share one sheet, so each search must also replace the hits of the one before.
        s.table.find_all(c.query, opts(c.match_case, c.whole_cell));
        EXPECT_EQ(hit_names(s.table), c.hits) << c.query << " " << c.match_case << c.whole_cell;
        for (const std::string& h : c.hits) EXPECT_TRUE(s.table.search.search_hit_set->count(at(h)));
    }
}

// The in-place comparison of ASCII texts answers as the lower-cased copy
// does; other texts still fold by Unicode.
TEST(FindAll, CaseFoldingOfAsciiAndOtherTexts) {
    // The function folds only the cell's text, so a query with capitals would not be a fair input
    // here. A whole match does not trim, hence "NEEDLE " fails. The brackets check that only
    // letters are folded: setting the lower-case bit on "[" would turn it into "{".
    const struct {
        const char* text;
        const char* query;  // lower-cased, as the scan hands it over
        bool whole, want;
    } cases[] = {
        {"NeedLE 7", "needle", false, true}, {"a needle", "needle", false, true}, {"needl", "needle", false, false},
        {"NEEDLE", "needle", true, true},    {"NEEDLE ", "needle", true, false},  {"x", "xy", false, false},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, true},        {"[A]", "[a]", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datatable::cell_text_matches(c.text, c.query, datatable::FindOptions{false, c.whole, false, nullptr}),
                  c.want)
            << c.text;
}

TEST(FindAll, FormulaCellsMatchTheirSource) {
    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    s.type("B1", "=SUM(A1:A3)");
    // The formula is calculated through the queue, so the value can be read only after the queue
    // has been drained.
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "B1"), "6");
    // The search looks at what was typed, not at the result: "sum" finds B1, while its value 6 is
    // found nowhere.
    s.table.find_all("sum", opts(false, false));
    EXPECT_EQ(hit_names(s.table), std::vector<std::string>{"B1"});
    s.table.find_all("6", opts(false, false));
    EXPECT_TRUE(s.table.search.search_hits.empty());
}

TEST(FindAll, ThousandHitsAtMostAndTruncation) {
    // With 1,500 matches the list is cut and flagged. Exactly 1,000 fill it without being cut, so
    // a full list alone must not set the flag.
    for (const auto& [cells, truncated] : {std::pair{1500u, true}, std::pair{1000u, false}}) {
        DataTable t = make_sheet();
        // The items go round columns A to C with one in each row, so checking that the rows ascend
        // is enough to prove the order.
        for (uint64_t r = 0; r < cells; ++r) t.set_cell_text(r, r % 3, "item " + std::to_string(r));
        t.set_cell_text(cells, 5, "other");
        t.find_all("ITEM", opts(false, false));
        EXPECT_EQ(t.search.search_hits.size(), 1000u) << cells;
        EXPECT_EQ(t.search.search_hit_set->size(), 1000u);
        EXPECT_EQ(t.search.search_truncated, truncated) << cells;
        EXPECT_TRUE(std::is_sorted(t.search.search_hits.begin(), t.search.search_hits.end(),
                                   [](const Cell& a, const Cell& b) { return a.row < b.row; }));
    }
}

// A cut search keeps the first 1,000 matching cells in reading order,
// whatever order the texts are stored in; a large sheet (searched on the
// worker pool) and a spilled value among the hits keep the same rule.
TEST(FindAll, CutSearchKeepsTheFirstHitsInReadingOrder) {
    // With the extra match below, the cases have 2,001, 2,001 and 201 matches: two are cut and the
    // last is not.
    for (const auto& [texts, every] : {std::pair{4'000u, 2u}, std::pair{80'000u, 40u}, std::pair{80'000u, 400u}}) {
        DataTable t = make_sheet();
        std::vector<Cell> matching;
        for (uint64_t i = 0; i < texts; ++i) {
            const bool hit = i % every == 0;
            // Text i goes to row i / 10 and column i % 10, so counting i upwards is already
            // reading order.
            t.set_cell_text(i / 10, i % 10, hit ? "NeedLE " + std::to_string(i) : "item");
            if (hit) matching.push_back(Cell{i / 10, i % 10});
        }
        // A match in row 0 right of all the others.
        t.set_cell_text(0, 12, "needle far right");
        // This match was entered last but belongs after the others of row 0. With every second
        // text matching, those are i = 0, 2, 4, 6 and 8, so it must be reported sixth; a search
        // that followed the order of entry would lose it to the cut.
        matching.insert(std::find_if(matching.begin(), matching.end(), [](const Cell& c) { return c.row > 0; }),
                        Cell{0, 12});
        t.find_all("needle", opts(false, false));
        const bool cut = matching.size() > 1000u;
        // The expected list is cut after the far right match is in its place, so that match takes
        // one of the 1,000 places.
        if (cut) matching.resize(1000);
        EXPECT_EQ(t.search.search_truncated, cut) << texts << " / " << every;
        EXPECT_TRUE(t.search.search_hits == matching) << texts << " / " << every;
        EXPECT_EQ(t.search.search_hit_set->size(), matching.size());
    }
}

TEST(FindAll, HiddenRowsAreSkippedAndHitsFollowDisplayOrder) {
    TypedSheet s;
    s.column('A', {"x1", "x2", "x3", "x4", "x5"});
    s.type("B3", "x-b3");
    // The order lists data rows by display position, here turned upside down. The hidden row is
    // named by its data row, so it is A2 that goes missing, not the second row shown.
    s.table.view.row_order = {4, 3, 2, 1, 0};
    s.table.view.hidden_rows = {1};
    // The view's fields were set by hand, so the visible rows have to be worked out again before a
    // search can follow them.
    s.table.rebuild_visible_rows();
    s.table.find_all("x", opts(false, false));
    EXPECT_EQ(hit_names(s.table), (std::vector<std::string>{"A5", "A4", "A3", "B3", "A1"}));
}

TEST(FindAll, RowsOfAnInMemoryDataSetAreFound) {
    auto queue = std::make_shared<HostQueue>();
    DataTable t(std::make_unique<QueueHost>(queue));
    // The column names take row 0, so the first record stands in row 1: Ann's Oslo is B2 and
    // Berit's is B4.
    auto d = std::make_shared<Dataset>(Dataset::from_rows(
        "d", {"name", "city"}, {{"Ann", "Oslo"}, {"Bob", "Bergen"}, {"Berit", "Oslo"}}));
    t.load_dataset(d);
    drain(*queue, t);
    t.set_cell_text(5, 0, "Oslo too");
    t.find_all("oslo", opts(false, false));
    EXPECT_EQ(hit_names(t), (std::vector<std::string>{"B2", "B4", "A6"}));
    // A typed text over a data set cell is what is searched there.
    t.set_cell_text(1, 1, "Paris");
    // B2 now reads Paris and drops out. The whole-cell option also drops A6, because "Oslo too" is
    // more than the query.
    t.find_all("oslo", opts(false, true));
    EXPECT_EQ(hit_names(t), (std::vector<std::string>{"B4"}));
}

TEST(FindAll, PatternsMatchAnywhereAndAMissingPatternNothing) {
    TypedSheet s;
    s.column('A', {"order 17", "no digits", "7"});
    auto pattern = functions::Pattern::compile("\\d+");
    ASSERT_TRUE(pattern);
    // The whole-cell option is on but does not bind a pattern: "\d+" still finds the 17 inside
    // "order 17". The options only point at the compiled pattern, so it has to outlive the call.
    s.table.find_all("\\d+", FindOptions{false, true, true, &*pattern});
    EXPECT_EQ(hit_names(s.table), (std::vector<std::string>{"A1", "A3"}));
    // A pattern search without a compiled pattern must find nothing, and must not fall back to
    // looking for "(" as plain text.
    s.table.find_all("(", FindOptions{false, false, true, nullptr});
    EXPECT_TRUE(s.table.search.search_hits.empty());
}

TEST(Replace, FirstMatchOnlyByOptions) {
    // In "a12" the first group takes 1 and tail takes 2, so "${tail}-$1-$$" becomes "2-1-$", the
    // double dollar giving a single one. The "b34" after it stays, since only the first match is
    // replaced.
    auto digits = functions::Pattern::compile("(\\d)(?P<tail>\\d*)");
    ASSERT_TRUE(digits);
    struct Case {
        const char* text;
        const char* query;
        const char* replacement;
        FindOptions options;
        const char* want;
    } cases[] = {
        {"aXbX", "x", "y", opts(false, false), "aybX"},
        {"aXbX", "x", "y", opts(true, false), "aXbX"},
        {"axbx", "x", "y", opts(true, false), "aybx"},
        {"anything", "zz", "whole", opts(false, true), "whole"},
        {"ÀÉb", "é", "e", opts(false, false), "Àeb"},
        {"a12 b34", "", "${tail}-$1-$$", FindOptions{false, false, true, &*digits}, "a2-1-$ b34"},
        {"a12", "(", "z", FindOptions{false, false, true, nullptr}, "a12"},
        {"abc", "zz", "y", opts(false, false), "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replace_in_cell_text(c.text, c.query, c.replacement, c.options), c.want) << c.text;
    }
    // Input that starts with "=" is a formula and comes back untouched. In "x=1" the sign stands
    // later, so it is text like any other.
    EXPECT_EQ(replace_in_cell_input("=A1+x", "x", "y", opts(false, false)), "=A1+x");
    EXPECT_EQ(replace_in_cell_input("x=1", "x", "y", opts(false, false)), "y=1");
}

TEST(Replace, ReplaceAllThroughTheCommitPath) {
    TypedSheet s;
    s.column('A', {"cat", "Cat food", "=\"cat\"", "dog"});
    s.table.find_all("cat", opts(false, false));
    ASSERT_EQ(s.table.search.search_hits.size(), 3u);
    // The loop runs over a copy of the hits, because entering a text edits the sheet and the live
    // list must not change under the loop.
    for (const Cell& hit : std::vector<Cell>(s.table.search.search_hits)) {
        const std::string before = s.table.cell_input_text(hit.row, hit.col);
        const std::string after = replace_in_cell_input(before, "cat", "bird", opts(false, false));
        // The formula in A3 is a hit by its source, but the replacement leaves it as it was, so it
        // is skipped here and is still found by the last search.
        if (after != before) {
            ASSERT_FALSE(enter_cell_text(s.table, hit.row, hit.col, after));
        }
    }
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "A1"), "bird");
    EXPECT_EQ(value_in(s.table, "A2"), "bird food");
    EXPECT_EQ(value_in(s.table, "A3"), "cat");
    s.table.find_all("cat", opts(false, false));
    EXPECT_EQ(hit_names(s.table), std::vector<std::string>{"A3"});
}

// ---------------------------------------------------------------------------
// Data View search

struct DataViewSheet {
    // The queue must be declared before the table: members are initialised in this order, and the
    // table's host is built on the queue.
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};
    std::shared_ptr<LazySource> source;

    explicit DataViewSheet(std::shared_ptr<LazySource> s) : source(std::move(s)) {
        // Loading only puts work on the queue; draining it here lets each test start with the data
        // set's work done.
        table.load_dataset(dataset_over(source, true));
        drain(*queue, table);
    }
    // The grid rows of the hits in list order. Row 0 is the header, so an unsorted, unfiltered
    // record n stands in row n, counted from 1. Each hit's column is checked on the way.
    std::vector<uint64_t> rows() const {
        std::vector<uint64_t> out;
        // A record's hit stands at the first column, or at the first one
        // shown when that one is hidden.
        const uint64_t first_shown = table.view.hidden_cols.count(0) ? data_col_at(table.view, 0) : 0;
        for (const Cell& c : table.search.search_hits) {
            EXPECT_EQ(c.col, first_shown);
            out.push_back(c.row);
        }
        return out;
    }
    // Runs a search to its end. Tests that need to step in between starting and landing call
    // start_search themselves.
    void search(std::string q, bool match_case = false, bool whole_cell = false, bool pattern = false) {
        table.start_search(std::move(q), match_case, whole_cell, pattern);
        drain(*queue, table);
    }
};

// A view over one text column holding the texts.
std::shared_ptr<LazySource> text_source(const std::vector<std::string>& texts, bool materialized = false) {
    // The tables live in this in-memory session, so it has to be moved into the source with them
    // and stay open as long as the source is used.
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    std::string ddl = "CREATE TABLE src (v VARCHAR); INSERT INTO src VALUES ";
    // Builds one row for each text, as in ('a'), ('b'). Quoting the literals keeps an apostrophe
    // in a text from ending the statement's string.
    for (size_t i = 0; i < texts.size(); ++i) ddl += (i ? ", (" : "(") + platform::duck::quote_literal(texts[i]) + ")";
    // A materialized source has the table data_rw with the view data over it, while the other has
    // only the view. Tests run on both, because the search reads from data_rw when it is there.
    ddl += materialized ? "; CREATE TABLE data_rw AS SELECT * FROM src; CREATE VIEW data AS SELECT * FROM data_rw;"
                        : "; CREATE VIEW data AS SELECT * FROM src;";
    EXPECT_TRUE(duck_exec::run_batch(session->connection(), ddl).ok());
    return std::make_shared<LazySource>(base_query({"v"}), std::vector<std::string>{"v"}, std::move(*session),
                                        texts.size(), materialized);
}

TEST(DataViewSearch, StatementQuotesTheQueryAndTheNames) {
    auto source = make_source(false);
    const std::string sql = search_statement("O'Brien", false, false, false, *source);
    // Without match case the query is lower-cased before it goes into the statement, its
    // apostrophe is doubled, and percent signs around it let it match anywhere. In the column name
    // q"uote it is the double quote that is doubled.
    EXPECT_NE(sql.find("'%o''brien%' ESCAPE '\\'"), std::string::npos) << sql;
    EXPECT_NE(sql.find("TRY_CAST(\"q\"\"uote\" AS TEXT)"), std::string::npos) << sql;
    EXPECT_NE(sql.find("FROM data"), std::string::npos);
    EXPECT_EQ(sql.find("data_rw"), std::string::npos);
    EXPECT_NE(search_statement("x", true, true, false, *make_source(true)).find("FROM data_rw"), std::string::npos);
    // Wildcards typed by the user are escaped and the outer percent signs are added unescaped, so
    // "a_b%" becomes "%a\_b\%%".
    EXPECT_NE(search_statement("a_b%", true, false, false, *source).find("LIKE '%a\\_b\\%%'"), std::string::npos);

    DataViewSheet s(make_source(false));
    s.search("O'Brien");
    // The quoted statement must also run: it finds the record in row 4. With match case the
    // lower-case query finds nothing, which is an empty result and not an error.
    EXPECT_EQ(s.rows(), std::vector<uint64_t>{4});
    s.search("o'brien", true);
    EXPECT_TRUE(s.rows().empty());
    EXPECT_FALSE(s.table.search.search_error);
}

TEST(DataViewSearch, OptionsAndLiteralWildcards) {
    for (bool materialized : {false, true}) {
        // The texts stand in rows 1 to 7. Each special character has a near miss beside it: if "_"
        // worked as a wildcard, "a_b" would also find "axb" in row 4. Only the pattern search
        // gives "." its special meaning, so "^5.0$" finds "5x0" alone.
        DataViewSheet s(text_source({"50%", "5x0", "a_b", "axb", "A_B", "back\\slash", "50"}, materialized));
        struct Case {
            const char* query;
            bool match_case;
            bool whole_cell;
            bool pattern;
            std::vector<uint64_t> rows;
        } cases[] = {
            {"%", false, false, false, {1}},
            {"_", false, false, false, {3, 5}},
            {"a_b", true, false, false, {3}},
            {"a_b", false, true, false, {3, 5}},
            {"a_b", true, true, false, {3}},
            {"\\", false, false, false, {6}},
            {"^5.0$", false, false, true, {2}},
            {"50", false, false, false, {1, 7}},
        };
        for (const Case& c : cases) {
            s.search(c.query, c.match_case, c.whole_cell, c.pattern);
            EXPECT_EQ(s.rows(), c.rows) << c.query << " materialized " << materialized;
        }
    }
}

// Without match case a Data View finds the rows a sheet in memory finds in
// the same texts: both sides lower-cased by the full Unicode mapping ("İ"
// to "i" and a combining dot, a word-final "Σ" to "ς"), not one character
// to one. Expected rows worked out with Python's str.lower.
TEST(DataViewSearch, FoldsCaseAsTheSheetDoes) {
    // "İSTANBUL" and "istanbul" stay apart because the first keeps a combining dot after its "i".
    // "ΟΔΟΣ" lowers to "οδος" with a final sigma and so misses "οδοσ" in row 4, which ends in the
    // ordinary one. Accents are not dropped, so "ΌΔΟΣ" finds nothing.
    const std::vector<std::string> texts = {"İSTANBUL", "istanbul", "ΟΔΟΣ", "οδοσ", "ΣΟΦΙΑ", "Straße", "ΟΔΟΣ ΑΘΗΝΑ"};
    const struct {
        const char* query;
        bool whole_cell;
        std::vector<uint64_t> rows;
    } cases[] = {
        {"İstanbul", false, {1}}, {"istanbul", false, {2}}, {"ΟΔΟΣ", false, {3, 7}}, {"σοφ", false, {5}},
        {"ος α", false, {7}},     {"ΟΔΟΣ", true, {3}},      {"STRAẞE", true, {6}},   {"ΌΔΟΣ", false, {}},
    };
    TypedSheet memory;
    memory.column('A', texts);
    for (bool materialized : {false, true}) {
        DataViewSheet view(text_source(texts, materialized));
        for (const auto& c : cases) {
            view.search(c.query, false, c.whole_cell);
            EXPECT_FALSE(view.table.search.search_error) << *view.table.search.search_error;
            EXPECT_EQ(view.rows(), c.rows) << c.query << " whole " << c.whole_cell << " materialized " << materialized;
            memory.table.find_all(c.query, opts(false, c.whole_cell));
            std::vector<std::string> in_memory;
            // The sheet in memory has no header row, so its text number r stands in the cell named
            // A followed by r, the same number as the view's grid row.
            for (uint64_t r : c.rows) in_memory.push_back("A" + std::to_string(r));
            EXPECT_EQ(hit_names(memory.table), in_memory) << c.query << " whole " << c.whole_cell;
        }
    }
}

TEST(DataViewSearch, QuotedColumnAndTypedValuesAreSearchedAsText) {
    DataViewSheet s(make_source(true));
    s.search("7");  // s holds '7.5' in row 5, q"uote holds 7 in row 7
    // The two matches lie in different columns, yet both are reported by row only, in row order.
    EXPECT_EQ(s.rows(), (std::vector<uint64_t>{5, 7}));
    s.search("1.5", false, true);  // the DOUBLE column cast to text
    EXPECT_EQ(s.rows(), std::vector<uint64_t>{2});
}

TEST(DataViewSearch, OnASortedViewAHitsRowHoldsTheRecord) {
    for (bool materialized : {false, true}) {
        auto source = make_source(materialized);
        // The sort is set on the source before the sheet is opened over it, so the grid and the
        // search number the records in the same order.
        source->set_sort(SortSpec{"n", false});
        DataViewSheet s(source);
        s.search("apple");
        ASSERT_EQ(s.rows().size(), 2u);
        // The row numbers are checked by reading the cells back through the grid: a search that
        // numbered the records in unsorted order would point at other texts.
        for (uint64_t row : s.rows()) {
            const std::string text = s.table.cell_input_text(row, 1);
            EXPECT_EQ(vm::unicode_lower(text), "apple") << "grid row " << row << " materialized " << materialized;
        }
        // n descending: the blank, 100, 10, 4, 3 (apple), 1.5 (Apple), ...
        EXPECT_EQ(s.rows(), (std::vector<uint64_t>{5, 6}));
        // Under a row filter the numbers count the rows that pass it.
        ASSERT_TRUE(source->set_row_filter("n < 5").ok());
        // The filter was set on the source directly, so the grid has to load its rows afresh
        // before its cells can be compared with the hits.
        s.table.restart_window();
        drain(*s.queue, s.table);
        s.search("apple");
        EXPECT_EQ(s.rows(), (std::vector<uint64_t>{2, 3}));
        for (uint64_t row : s.rows()) EXPECT_EQ(vm::unicode_lower(s.table.cell_input_text(row, 1)), "apple");
    }
}

// A column hidden in the grid is not searched, as in a sheet in memory: a
// row whose only match lies there would be a hit showing no match. "5"
// stands in n (1.5, 0.5), in s ("5", "7.5") and in q"uote (5).
TEST(DataViewSearch, HiddenColumnsAreNotSearched) {
    // Rows 2 and 8 match only through n and row 1 only through s, so each goes when that column is
    // hidden. Row 5 also has its 5 in the last column and stays until all four are hidden, when
    // nothing is left to search.
    const struct {
        std::vector<uint64_t> hidden;
        std::vector<uint64_t> rows;
    } cases[] = {
        {{}, {1, 2, 5, 8}},
        {{0}, {1, 5}},
        {{2}, {2, 5, 8}},
        {{0, 2}, {5}},
        {{0, 1, 2, 3}, {}},
    };
    for (bool materialized : {false, true}) {
        for (const auto& c : cases) {
            DataViewSheet s(make_source(materialized));
            for (uint64_t col : c.hidden) {
                // Cursor and anchor on the same cell select a single column, so each pass hides
                // just that one.
                s.table.view.cursor = Cell{1, col};
                s.table.view.selection_anchor = Cell{1, col};
                s.table.hide_selected_cols();
            }
            s.search("5");
            // With every column hidden the search must end with no hits and not with a failed
            // statement.
            EXPECT_FALSE(s.table.search.search_error) << *s.table.search.search_error;
            EXPECT_EQ(s.rows(), c.rows) << c.hidden.size() << " hidden, materialized " << materialized;
            // The hits stand in the first column shown.
            const uint64_t first_shown = !c.hidden.empty() && c.hidden[0] == 0 ? 1 : 0;
            for (const Cell& hit : s.table.search.search_hits) EXPECT_EQ(hit.col, first_shown) << c.hidden.size();
        }
    }
}

// Find in a Data View also finds what the user typed into the sheet beside
// the data (a note, a formula by its text) and the column names of its
// header row, as a sheet in memory finds its texts, and passes over hidden
// rows as it does. "apple" stands in t on
// rows 1 and 2 ("Apple").
TEST(DataViewSearch, TextsTypedBesideTheDataAreFoundAndHiddenRowsSkipped) {
    for (bool materialized : {false, true}) {
        DataViewSheet s(make_source(materialized));
        // The data fills columns A to D, so column 4 puts the note in E4 and column 5 the formula
        // in F7, both outside what the SQL statement can see.
        ASSERT_FALSE(enter_cell_text(s.table, 3, 4, "note on apple"));
        ASSERT_FALSE(enter_cell_text(s.table, 6, 5, "=COUNTIF(B:B, \"apple\")"));
        drain(*s.queue, s.table);
        s.search("apple");
        const auto names = [&] { return hit_names(s.table); };
        // Hits from the data and from the typed texts are merged into one list by row; they do not
        // come as two runs.
        EXPECT_EQ(names(), (std::vector<std::string>{"A2", "A3", "E4", "F7"})) << materialized;
        // With match case neither "apple" nor "Apple" fits, and the typed note and formula are
        // held to the same rule.
        s.search("APPLE", true);
        EXPECT_TRUE(names().empty()) << materialized;
        // The header row's names, as memory finds its first row.
        s.search("uot");
        EXPECT_EQ(names(), (std::vector<std::string>{"D1"})) << materialized;
        s.search("note on apple", false, true);
        EXPECT_EQ(names(), (std::vector<std::string>{"E4"})) << materialized;
        // Row 2 counts from 0, so this hides A3. Only that hit goes; the others keep their cells
        // because hiding does not renumber the grid.
        s.table.view.cursor = Cell{2, 0};
        s.table.view.selection_anchor = Cell{2, 0};
        s.table.hide_selected_rows();
        s.search("apple");
        EXPECT_EQ(names(), (std::vector<std::string>{"A2", "E4", "F7"})) << materialized;
    }
}

// A Data View's hits name grid rows: once a sort or a filter puts other
// records in those rows the hits go, as a sort in memory drops its hits,
// instead of marking (and stepping to) records that do not match.
TEST(DataViewSearch, ASortOrAFilterDropsTheHitsOfTheOldOrder) {
    for (bool materialized : {false, true}) {
        DataViewSheet s(make_source(materialized));
        s.search("apple");
        ASSERT_EQ(s.rows(), (std::vector<uint64_t>{1, 2})) << materialized;
        // Sorting column 0 downwards moves the apples from rows 1 and 2 to 5 and 6. The old hits
        // must be gone once the queue is drained, before any new search has been asked for.
        s.table.sort_by_column(0, false);
        drain(*s.queue, s.table);
        EXPECT_TRUE(s.table.search.search_hits.empty()) << materialized;
        EXPECT_TRUE(s.table.search.search_hit_set->empty()) << materialized;
        s.search("apple");
        ASSERT_EQ(s.rows(), (std::vector<uint64_t>{5, 6})) << materialized;
        for (uint64_t row : s.rows()) EXPECT_EQ(vm::unicode_lower(s.table.cell_input_text(row, 1)), "apple");

        s.table.view.cursor = Cell{0, 2};
        s.table.view.selection_anchor.reset();
        s.table.create_filter();
        // The popup is opened and its work run before a value is clicked, so the click finds the
        // column's values in place.
        s.table.toggle_filter_popup(2);
        drain(*s.queue, s.table);
        // This takes out one record that stood above the apples, so they move up from rows 5 and 6
        // to 4 and 5.
        filter_value_click(s.table, 2, "12", true);
        drain(*s.queue, s.table);
        EXPECT_TRUE(s.table.search.search_hits.empty()) << materialized;
        s.search("apple");
        for (uint64_t row : s.rows()) EXPECT_EQ(vm::unicode_lower(s.table.cell_input_text(row, 1)), "apple");
        EXPECT_EQ(s.rows(), (std::vector<uint64_t>{4, 5})) << materialized;
    }
}

TEST(DataViewSearch, ThousandHitsOfFiveThousand) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    // All 5,000 texts match without regard to case, so only the limit decides the result. Row 1
    // holds "row 0", and the hits must be rows 1 to 1,000, the first ones in the view's order.
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     "CREATE VIEW data AS SELECT 'row ' || i AS v FROM range(5000) t(i)")
                    .ok());
    DataViewSheet s(std::make_shared<LazySource>(base_query({"v"}), std::vector<std::string>{"v"},
                                                 std::move(*session), 5000, false));
    s.search("ROW");
    ASSERT_EQ(s.rows().size(), 1000u);
    EXPECT_EQ(s.rows().front(), 1u);
    EXPECT_EQ(s.rows().back(), 1000u);
    EXPECT_TRUE(s.table.search.search_truncated);
    EXPECT_EQ(s.table.search.current_hit, 0u);
}

TEST(DataViewSearch, EmptyQueryClearsAtOnceAndRunsNothing) {
    DataViewSheet s(make_source(false));
    s.search("apple");
    ASSERT_FALSE(s.rows().empty());
    // The count of spawned jobs is taken before the empty query and compared after it. The queue
    // is not drained in between, so the hits must have been cleared inside start_search itself.
    const size_t spawned = s.queue->spawned;
    s.table.start_search("", false, false, false);
    EXPECT_TRUE(s.table.search.search_hits.empty());
    EXPECT_EQ(s.queue->spawned, spawned);
}

TEST(DataViewSearch, OnlyTheNewestOfOverlappingSearchesLands) {
    for (bool older_lands_last : {false, true}) {
        DataViewSheet s(make_source(false));
        s.table.start_search("apple", false, false, false);  // rows 1, 2
        s.table.start_search("O'Brien", false, false, false);  // row 4
        // Both searches are still waiting: the older is job 0 and the newer job 1.
        ASSERT_EQ(s.queue->work.size(), 2u);
        // Run the newer first, then the older, which no longer starts.
        run_work(*s.queue, 1);
        run_work(*s.queue, 0);
        if (older_lands_last) {
            // The newer ran first, so its result is the first in line. Delivering index 0 twice
            // lands the newer and then the older, while 1 followed by 0 lands the older first.
            // Either way only row 4 may remain.
            deliver(*s.queue, s.table, 0);
            deliver(*s.queue, s.table, 0);
        } else {
            deliver(*s.queue, s.table, 1);
            deliver(*s.queue, s.table, 0);
        }
        EXPECT_EQ(s.rows(), std::vector<uint64_t>{4});
        // The older search ends without a result of its own, and that must not show up as an error
        // to the user.
        EXPECT_FALSE(s.table.search.search_error);
    }
}

TEST(DataViewSearch, AnOlderRunningStatementIsNotTheOneInstalled) {
    DataViewSheet s(make_source(false));
    s.table.start_search("apple", false, false, false);
    // Here the older search has completed with real hits, so being refused at the start cannot
    // stop it. Only the check made when its result lands keeps rows 1 and 2 from replacing row 3.
    run_work(*s.queue, 0);  // finished before the newer one started
    s.table.start_search("b", false, true, false);
    run_work(*s.queue, 0);
    // Results wait in the order in which they finished, so index 1 is the newer search and is
    // delivered first.
    deliver(*s.queue, s.table, 1);
    deliver(*s.queue, s.table, 0);  // the older result arrives last
    EXPECT_EQ(s.rows(), std::vector<uint64_t>{3});
}

TEST(DataViewSearch, BadPatternRecordsAnError) {
    DataViewSheet s(make_source(false));
    s.search("(unclosed", false, false, true);
    EXPECT_TRUE(s.rows().empty());
    ASSERT_TRUE(s.table.search.search_error);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the prefix.
    EXPECT_EQ(s.table.search.search_error->rfind("search: ", 0), 0u) << *s.table.search.search_error;
    // The next good search clears it.
    s.search("apple");
    EXPECT_FALSE(s.table.search.search_error);
    EXPECT_EQ(s.rows(), (std::vector<uint64_t>{1, 2}));
}

TEST(DataViewSearch, AnInterruptOnAnIdleConnectionHarmsNoLaterStatement) {
    auto source = make_source(false);
    // No statement is running yet, so there is nothing to stop. The interrupt must not be kept and
    // then hit the next statement.
    source->interrupt();
    auto found = build_search_query("apple", false, false, false, source);
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(*found, (std::vector<uint64_t>{1, 2}));
}

TEST(DataViewSearch, ASupersededSearchDoesNotStart) {
    auto source = make_source(false);
    SqlSearchControl control;
    // Generation 2 is now the newest, so a search that carries 1 is refused with an error of its
    // own, while one that carries 2 runs as usual.
    control.supersede(2);
    auto old = build_search_query("apple", false, false, false, source, &control, 1);
    ASSERT_FALSE(old.ok());
    EXPECT_EQ(old.message(), "search: superseded");
    auto current = build_search_query("apple", false, false, false, source, &control, 2);
    EXPECT_TRUE(current.ok());
}

}  // namespace
}  // namespace datatable::testing
