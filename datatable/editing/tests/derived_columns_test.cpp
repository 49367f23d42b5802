// Derived columns typed into a Data View: definition through the commit,
// the failure texts, redefinition, the relation read before and after the
// copy into data_rw, values per window and per sorted record, the cascade
// removal, and a failing window fetch. The copy into data_rw behind the
// first window: reads before it, an edit meanwhile, a window landing after
// the switch, a failed copy.
#include "datatable/editing/derived_columns.h"

#include "datatable/data_table.h"
#include "datatable/dataset/dv_aggregate.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/log_capture.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/criteria.h"
#include "platform/core/log.h"
#include "platform/duckdb/duck.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::HostQueue;
using testing::QueueHost;

using testing::LogCapture;

// A source over a table made by `ddl` (which creates `src`), as the loader
// builds it: `data` a view over src, or over data_rw once copied.
std::shared_ptr<LazySource> source_over(const std::string& ddl, std::vector<std::string> names, uint64_t rows,
                                        bool materialized) {
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    std::string batch = ddl;
    batch += materialized ? "; CREATE TABLE data_rw AS SELECT * FROM src; CREATE VIEW data AS SELECT * FROM data_rw;"
                          : "; CREATE VIEW data AS SELECT * FROM src;";
    EXPECT_TRUE(duck_exec::run_batch(session->connection(), batch).ok());
    return std::make_shared<LazySource>(testing::base_query(names), std::move(names), std::move(*session), rows,
                                        materialized);
}

// The fixture's eight rows without its fourth column.
std::shared_ptr<LazySource> three_columns(bool materialized = false) {
    std::string ddl = "CREATE TABLE src0 (n DOUBLE, t VARCHAR, s VARCHAR, \"q\"\"uote\" BIGINT); ";
    ddl += std::string(testing::kRows).replace(0, std::string("INSERT INTO src").size(), "INSERT INTO src0");
    ddl += "; CREATE TABLE src AS SELECT n, t, s FROM src0";
    return source_over(ddl, {"n", "t", "s"}, 8, materialized);
}

// 30,000 rows: n = 0, 1, ...; k with many ties (n * 7919 mod 101).
std::shared_ptr<LazySource> large(bool materialized) {
    return source_over("CREATE TABLE src AS SELECT CAST(range AS BIGINT) AS n, CAST((range * 7919) % 101 AS BIGINT) "
                       "AS k FROM range(30000)",
                       {"n", "k"}, 30'000, materialized);
}

struct DvSheet {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};
    std::shared_ptr<LazySource> source;

    explicit DvSheet(std::shared_ptr<LazySource> s) : source(std::move(s)) {
        table.load_dataset(testing::dataset_over(source, true));
        drain();
    }
    void drain() { testing::drain(*queue, table); }
    void type(uint64_t row, uint64_t col, std::string text) {
        ASSERT_FALSE(enter_cell_text(table, row, col, std::move(text)));
        drain();
    }
    std::string shown(uint64_t row, uint64_t col) const { return table.cell_input_text(row, col); }
    std::string value(uint64_t row, uint64_t col) { return table.stored_value_text(row, col); }
    // The column's texts from grid row 1 to `rows`.
    std::vector<std::string> column(uint64_t col, uint64_t rows) const {
        std::vector<std::string> out;
        for (uint64_t r = 1; r <= rows; ++r) out.push_back(shown(r, col));
        return out;
    }
};

TEST(DerivedColumns, FormulaRightOfTheDataDefinesAColumn) {
    DvSheet s(three_columns());
    s.type(2, 3, "=A1*2");
    EXPECT_EQ(s.shown(0, 3), "derived_d");
    EXPECT_EQ(s.column(3, 8), (std::vector<std::string>{"6.0", "3.0", "", "20.0", "-4.0", "8.0", "200.0", "1.0"}))
        << "NULL shows as an empty cell";
    const DerivedColumn& def = s.table.data.derived_columns->at(3);
    EXPECT_EQ(def.formula, "=A1*2");
    EXPECT_EQ(def.sql, "(\"n\" * 2)");
    EXPECT_EQ(def.refs, (std::vector<uint64_t>{0}));
    EXPECT_EQ(def.texts.size(), 8u) << "the window's rows only";
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{2, 3})) << "the formula lives in the definition";
    EXPECT_TRUE(s.table.edit.modified);

    // Texts, numbers and dates through the fixture's typed columns.
    s.type(1, 4, "=UPPER(B1)");
    EXPECT_EQ(s.shown(0, 4), "derived_e");
    EXPECT_EQ(s.column(4, 4), (std::vector<std::string>{"APPLE", "APPLE", "B", "O'BRIEN"}));
    s.type(1, 5, "=IF(A1>2, \"big\", \"small\")");
    EXPECT_EQ(s.column(5, 4), (std::vector<std::string>{"big", "small", "small", "big"})) << "NULL > 2 is not true";
}

TEST(DerivedColumns, SamplesAndSequencesBesideTheDataStayBlocks) {
    DvSheet s(three_columns());
    s.type(1, 4, "=SEQ.LOG(1, 100, 3)");
    EXPECT_TRUE(s.table.data.derived_columns->empty());
    EXPECT_EQ(s.value(1, 4), "1");
    EXPECT_EQ(s.value(3, 4), "100");
}

TEST(DerivedColumns, EntriesOfTheColumnGiveWay) {
    DvSheet s(three_columns());
    s.type(1, 3, "hello");
    s.type(2, 3, "=1+2");
    EXPECT_EQ(s.value(2, 3), "3");
    s.type(5, 3, "=A1+1");
    EXPECT_EQ(s.shown(1, 3), "4.0") << "the typed text gave way";
    EXPECT_EQ(s.shown(2, 3), "2.5");
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{1, 3}));
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{2, 3}));
    EXPECT_FALSE(s.table.content.cell_values->count(Cell{2, 3}));
}

TEST(DerivedColumns, FailuresShowTheirTextAndLeaveNoDefinition) {
    struct Case {
        const char* formula;
        std::string begins;
        std::string ends;  // empty: the whole text is `begins`
    } cases[] = {
        {"=A1&B1", "#DERIVED!: formula shape not supported in derived columns: unknown binary operator", ""},
        {"=LEFT(B1, 1, 2)", "#DERIVED!: function `LEFT` expects 1..=2 argument(s), got 3", ""},
        {"=E1+1", "#DERIVED!: column index 4 not found in this view", ""},
        {"=Sheet2!A1+1",
         "#DERIVED!: formula shape not supported in derived columns: cross-sheet references in derived columns", ""},
        {"=(A1", "#DERIVED!: formula shape not supported in derived columns: parse failed", ""},
        // DuckDB refuses DOUBLE + VARCHAR when it binds the statement.
        {"=A1+B1", "#DERIVED!: formula shape not supported in derived columns: derived column SQL failed to prepare: ",
         " -- sql: SELECT CAST(((\"n\" + \"t\")) AS VARCHAR) FROM data LIMIT 8 OFFSET 0"},
        // 'apple' is no number: the statement fails while it runs.
        {"=VALUE(B1)", "#DERIVED!: formula shape not supported in derived columns: derived column SQL failed to execute: ",
         " -- sql: SELECT CAST((CAST(\"t\" AS DOUBLE)) AS VARCHAR) FROM data LIMIT 8 OFFSET 0"},
    };
    for (const Case& c : cases) {
        DvSheet s(three_columns());
        s.type(1, 3, c.formula);
        const std::string v = s.value(1, 3);
        if (c.ends.empty()) {
            EXPECT_EQ(v, c.begins) << c.formula;
        } else {
            EXPECT_EQ(v.rfind(c.begins, 0), 0u) << c.formula << ": " << v;
            ASSERT_GE(v.size(), c.ends.size()) << c.formula;
            EXPECT_EQ(v.substr(v.size() - c.ends.size()), c.ends) << c.formula << ": " << v;
            EXPECT_GT(v.size(), c.begins.size() + c.ends.size()) << "DuckDB's own message sits between";
        }
        EXPECT_TRUE(s.table.data.derived_columns->empty()) << c.formula;
        EXPECT_EQ(s.table.cell_input_text(1, 3), c.formula) << "the formula stays for correcting";
        EXPECT_EQ(s.shown(0, 3), "") << c.formula;
    }
}

// A formula naming two rows of one column (a running difference, a ratio to
// a fixed cell) would read one row twice in a derived column and show 0 or
// 1 in every row: it is refused with its reason. Two rows of different
// columns, or one row named twice, still define a column.
TEST(DerivedColumns, TwoRowsOfOneColumnAreRefusedNotComputedAsOne) {
    const std::string refusal = "#DERIVED!: formula shape not supported in derived columns: references to different "
                                "rows of one column in a row-scope derived column";
    for (const char* formula : {"=A3-A2", "=A3/$A$2", "=IF(A3>A2, 1, 0)", "=ABS(A5-A4)*2"}) {
        SCOPED_TRACE(formula);
        DvSheet s(three_columns());
        s.type(2, 3, formula);
        EXPECT_EQ(s.value(2, 3), refusal);
        EXPECT_TRUE(s.table.data.derived_columns->empty());
        EXPECT_EQ(s.table.cell_input_text(2, 3), formula) << "the formula stays for correcting";
    }
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } defined[] = {
        {"=A3-A3", {"0.0", "0.0", "", "0.0"}},
        {"=A3*2+LEN(B5)", {"11.0", "8.0", "", "27.0"}},
    };
    for (const auto& c : defined) {
        SCOPED_TRACE(c.formula);
        DvSheet s(three_columns());
        s.type(2, 3, c.formula);
        EXPECT_EQ(s.column(3, 4), c.rows);
    }
}

TEST(DerivedColumns, FunctionsNoDerivedColumnOffersStayOrdinaryFormulas) {
    DvSheet s(three_columns());
    s.type(1, 3, "=SUM(A:A)");
    EXPECT_TRUE(s.table.data.derived_columns->empty());
    EXPECT_EQ(s.value(1, 3), "117");
    s.type(2, 3, "=COUNTIF(B:B, \"apple\")");
    EXPECT_EQ(s.value(2, 3), "2");
    EXPECT_EQ(s.table.cell_input_text(2, 3), "=COUNTIF(B:B, \"apple\")");
}

TEST(DerivedColumns, FailedRedefinitionRemovesTheColumn) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");
    ASSERT_TRUE(s.table.data.derived_columns->count(3));
    s.type(1, 3, "=VALUE(B1)");
    EXPECT_FALSE(s.table.data.derived_columns->count(3));
    EXPECT_EQ(s.shown(2, 3), "");
}

// Defining a derived column, removing one with what reads it, and a failed
// redefinition are steps of their own: Undo takes each back (the cells that
// gave way to the column included) without touching the step before it, and
// Redo does it again.
TEST(DerivedColumns, UndoAndRedoTakeDefinitionsAndRemovalsBack) {
    DvSheet s(three_columns());
    const std::vector<std::string> doubled{"6.0", "3.0", "", "20.0"};
    const std::vector<std::string> plus_one{"7.0", "4.0", "", "21.0"};
    s.type(6, 6, "note");
    s.type(3, 4, "x");
    s.type(2, 3, "=A1*2");
    s.type(1, 4, "=D1+1");
    ASSERT_EQ(s.column(3, 4), doubled);
    ASSERT_EQ(s.column(4, 4), plus_one);

    s.table.undo();
    s.drain();
    EXPECT_FALSE(s.table.data.derived_columns->count(4));
    EXPECT_EQ(s.shown(3, 4), "x") << "the text that gave way is back";
    EXPECT_EQ(s.column(3, 4), doubled);
    s.table.undo();
    s.drain();
    EXPECT_TRUE(s.table.data.derived_columns->empty());
    EXPECT_EQ(s.shown(0, 3), "");
    EXPECT_EQ(s.shown(1, 3), "");
    EXPECT_EQ(s.shown(6, 6), "note") << "the step before the definitions stays";
    s.table.redo();
    s.table.redo();
    s.drain();
    EXPECT_EQ(s.shown(0, 4), "derived_e");
    EXPECT_EQ(s.column(3, 4), doubled);
    EXPECT_EQ(s.column(4, 4), plus_one);
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{3, 4}));

    // An empty text removes D and E, which reads it; Undo gives both back.
    s.type(2, 3, "");
    ASSERT_TRUE(s.table.data.derived_columns->empty());
    s.table.undo();
    s.drain();
    EXPECT_EQ(s.table.data.derived_columns->at(3).formula, "=A1*2");
    EXPECT_EQ(s.column(3, 4), doubled);
    EXPECT_EQ(s.column(4, 4), plus_one);

    // A redefinition that fails removes the column; Undo gives it back
    // without the failed formula's text.
    s.type(1, 3, "=VALUE(B1)");
    ASSERT_FALSE(s.table.data.derived_columns->count(3));
    s.table.undo();
    s.drain();
    EXPECT_EQ(s.column(3, 4), doubled);
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{1, 3}));
    EXPECT_EQ(s.shown(6, 6), "note");
}

// Taking a Data View into memory and undoing it brings its derived columns
// back as columns computed over the data, not bare header names or nothing;
// Redo takes the sheet into memory again with their values.
TEST(DerivedColumns, UndoingTheSwitchIntoMemoryBringsTheDerivedColumnsBack) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");
    s.type(1, 4, "=D1+1");
    const std::vector<std::string> doubled{"6.0", "3.0", "", "20.0"};
    ASSERT_EQ(s.column(3, 4), doubled);
    ASSERT_EQ(s.table.switch_mode(), std::nullopt);
    s.drain();
    ASSERT_FALSE(s.table.is_data_view());
    EXPECT_EQ(s.value(1, 3), "6.0");

    s.table.undo();
    s.drain();
    ASSERT_TRUE(s.table.is_data_view());
    ASSERT_EQ(s.table.data.derived_columns->size(), 2u);
    EXPECT_EQ(s.table.data.derived_columns->at(3).formula, "=A1*2");
    EXPECT_EQ(s.shown(0, 3), "derived_d");
    EXPECT_EQ(s.column(3, 4), doubled);
    EXPECT_EQ(s.column(4, 4), (std::vector<std::string>{"7.0", "4.0", "", "21.0"}));

    s.table.redo();
    s.drain();
    ASSERT_FALSE(s.table.is_data_view());
    EXPECT_TRUE(s.table.data.derived_columns->empty());
    EXPECT_EQ(s.value(1, 3), "6.0");
}

TEST(DerivedColumns, RedefinitionReadsItsOwnOldDefinition) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");
    s.type(5, 3, "=D1+1");
    EXPECT_EQ(s.table.data.derived_columns->at(3).sql, "(((\"n\" * 2)) + 1)");
    EXPECT_EQ(s.column(3, 3), (std::vector<std::string>{"7.0", "4.0", ""}));
    // A column built on another inlines its SQL.
    s.type(1, 4, "=D1*10");
    EXPECT_EQ(s.table.data.derived_columns->at(4).sql, "(((((\"n\" * 2)) + 1)) * 10)");
    EXPECT_EQ(s.shown(1, 4), "70.0");
}

// A derived column built on another follows that column's redefinition, as
// a cell follows the cell it reads: its values are those the same formulas
// give typed afresh (and after Save and reopen), never the old definition's.
// A reader of a reader left of it follows too; Undo brings all back.
TEST(DerivedColumns, ReadersFollowARedefinition) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");
    s.type(1, 5, "=D1+1");
    s.type(1, 4, "=D1+F1");
    ASSERT_EQ(s.column(4, 2), (std::vector<std::string>{"13.0", "7.0"}));
    s.type(1, 3, "=A1*3");
    EXPECT_EQ(s.column(3, 2), (std::vector<std::string>{"9.0", "4.5"}));
    EXPECT_EQ(s.column(5, 2), (std::vector<std::string>{"10.0", "5.5"}));
    EXPECT_EQ(s.column(4, 2), (std::vector<std::string>{"19.0", "10.0"}));

    // The same formulas typed afresh on another sheet over the same data.
    DvSheet fresh(three_columns());
    fresh.type(1, 3, "=A1*3");
    fresh.type(1, 5, "=D1+1");
    fresh.type(1, 4, "=D1+F1");
    for (uint64_t col : {3, 4, 5}) {
        EXPECT_EQ(s.column(col, 8), fresh.column(col, 8)) << "column " << col;
        EXPECT_EQ(s.table.data.derived_columns->at(col).sql, fresh.table.data.derived_columns->at(col).sql);
    }

    s.table.undo();
    s.drain();
    EXPECT_EQ(s.column(3, 2), (std::vector<std::string>{"6.0", "3.0"}));
    EXPECT_EQ(s.column(4, 2), (std::vector<std::string>{"13.0", "7.0"}));
}

TEST(DerivedColumns, ReadsDataBeforeTheCopyAndDataRwAfter) {
    for (bool materialized : {false, true}) {
        DvSheet s(three_columns(materialized));
        s.type(1, 3, "=A1+B1");
        const std::string v = s.value(1, 3);
        const std::string relation = materialized ? "FROM data_rw LIMIT" : "FROM data LIMIT";
        EXPECT_NE(v.find(relation), std::string::npos) << v;
        s.type(1, 3, "=A1*2");
        EXPECT_EQ(s.shown(1, 3), "6.0");
    }
    // Copied while the sheet is open: the next definition reads data_rw,
    // which an edit has changed.
    DvSheet s(three_columns(false));
    ASSERT_TRUE(s.source->with_connection([](duckdb_connection con) {
        return copy_into_data_rw(con, 3, "test");
    }));
    s.source->with_connection([&](duckdb_connection) { s.source->set_materialized(); });
    ASSERT_TRUE(s.source->execute_batch("UPDATE data_rw SET n = 50 WHERE rowid = 0"));
    s.type(1, 3, "=A1*2");
    EXPECT_EQ(s.shown(1, 3), "100.0");
}

// Grid row r of column 0 holds n; the derived column 2 * n must show
// beside the same record in every row of the window.
void expect_rows_match(const DvSheet& s, uint64_t derived_col) {
    const Dataset& d = *s.table.data.dataset;
    const uint64_t first = std::max<uint64_t>(d.first_window_row, 1);
    const uint64_t end = d.first_window_row + d.rows.size();
    ASSERT_GT(end, first);
    const auto& texts = s.table.data.derived_columns->at(derived_col).texts;
    EXPECT_EQ(texts.size(), end - first) << "the installed window's rows and no others";
    for (uint64_t r = first; r < end; ++r) {
        const std::string n = s.shown(r, 0);
        auto t = texts.find(r);
        ASSERT_NE(t, texts.end()) << "row " << r;
        ASSERT_EQ(t->second, std::to_string(std::strtoll(n.c_str(), nullptr, 10) * 2)) << "row " << r;
    }
}

TEST(DerivedColumns, EachWindowReplacesTheValues) {
    for (bool materialized : {false, true}) {
        DvSheet s(large(materialized));
        s.type(1, 2, "=A1*2");
        expect_rows_match(s, 2);
        const size_t jobs = s.queue->spawned;
        s.table.ensure_rows_loaded(20'000);
        s.drain();
        EXPECT_EQ(s.queue->spawned, jobs + 1) << "the values come with the window's own fetch";
        ASSERT_EQ(s.table.data.dataset->first_window_row, 15'000u);
        expect_rows_match(s, 2);
        EXPECT_EQ(s.shown(5, 2), "") << "rows of the earlier window are gone";
        s.table.ensure_rows_loaded(0);
        s.drain();
        expect_rows_match(s, 2);
    }
}

TEST(DerivedColumns, SortedViewKeepsEachValueWithItsRecord) {
    for (bool materialized : {false, true}) {
        for (bool ascending : {true, false}) {
            DvSheet s(large(materialized));
            s.type(1, 2, "=A1*2");
            s.type(1, 3, "=B1+A1");
            s.source->set_sort(SortSpec{"k", ascending});
            s.table.restart_window();
            s.drain();
            expect_rows_match(s, 2);
            s.table.ensure_rows_loaded(26'000);  // read from the far end
            s.drain();
            ASSERT_GT(s.table.data.dataset->first_window_row, 15'000u);
            expect_rows_match(s, 2);
            const uint64_t r = s.table.data.dataset->first_window_row + 7;
            EXPECT_EQ(s.shown(r, 3), std::to_string(std::stoll(s.shown(r, 0)) + std::stoll(s.shown(r, 1))));
        }
    }
}

TEST(DerivedColumns, FilteredViewKeepsEachValueWithItsRecord) {
    DvSheet s(large(true));
    s.type(1, 2, "=A1*2");
    ASSERT_TRUE(s.source->set_row_filter(std::string("k = 5")));
    s.table.restart_window();
    s.drain();
    expect_rows_match(s, 2);
    EXPECT_EQ(s.shown(1, 1), "5");
}

TEST(DerivedColumns, AFailingColumnDoesNotCostTheWindow) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");
    s.type(1, 4, "=B1");
    // The column's SQL starts failing (a redefinition elsewhere could do it).
    DerivedColumns& columns = make_exclusive(s.table.data.derived_columns);
    columns.at(4).sql = "CAST(\"t\" AS DOUBLE)";
    LogCapture log;
    s.table.restart_window();
    s.drain();
    EXPECT_EQ(s.shown(1, 0), "3.0");
    EXPECT_EQ(s.shown(1, 3), "6.0");
    EXPECT_TRUE(s.table.data.derived_columns->count(4)) << "a failing refresh keeps the definition";
    EXPECT_EQ(s.shown(1, 4), "");
    EXPECT_EQ(log.count("derived column at col=4 failed to refresh for window [1..+8]: derived column SQL failed to "
                        "execute: "),
              1u)
        << log.text();
}

TEST(DerivedColumns, EmptyTextRemovesTheColumnAndWhatReachesIt) {
    DvSheet s(three_columns());
    s.type(1, 3, "=A1*2");   // D
    s.type(1, 4, "=D1+1");   // E reads D
    s.type(1, 5, "=B1");     // F reads data only
    s.type(1, 6, "=E1*3");   // G reads D through E
    s.type(1, 7, "=LEN(F1)");  // H reads F
    ASSERT_EQ(s.table.data.derived_columns->size(), 5u);
    EXPECT_EQ(derived_cascade(*s.table.data.derived_columns, 3), (std::vector<uint64_t>{4, 6, 3}));
    s.type(4, 3, "");
    std::vector<uint64_t> left;
    for (const auto& [col, def] : *s.table.data.derived_columns) left.push_back(col);
    EXPECT_EQ(left, (std::vector<uint64_t>{5, 7}));
    EXPECT_EQ(s.shown(0, 3), "");
    EXPECT_EQ(s.shown(1, 4), "");
    EXPECT_EQ(s.shown(1, 5), "apple");
    // An empty text in a column without a definition is an ordinary edit.
    s.type(1, 9, "");
    EXPECT_EQ(s.table.data.derived_columns->size(), 2u);
}

// A CSV opened as a Data View holds every column as texts: a formula typed
// beside it reads a column's numbers where it uses the column as a number
// (arithmetic, a sign, a comparison with a number, a numeric function), as
// the sheet reads the same texts, a blank as 0; a text that is no number
// gives an empty cell, not a failed column; text functions and comparisons
// with texts read the texts as they are.
TEST(DerivedColumns, ACsvsTextColumnsReadAsNumbersWhereTheFormulaUsesThemSo) {
    const std::filesystem::path csv =
        std::filesystem::temp_directory_path() / fmt::format("vx_derived_texts_{}.csv", ::getpid());
    {
        std::ofstream out(csv, std::ios::binary);
        out << "n,t\n3,apple\n 4 ,b\n,c\nabc,d\n1e2,e\n-2.5,b\n";
    }
    auto loaded = load_file(csv, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->lazy_source);
    ASSERT_EQ(loaded->column_types, (std::vector<std::string>{"VARCHAR", "VARCHAR"}));
    loaded->data_view = true;
    auto queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};
    table.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
    testing::drain(*queue, table);
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1*2", {"6.0", "8.0", "0.0", "", "200.0", "-5.0"}},
        {"=-A1+1", {"-2.0", "-3.0", "1.0", "", "-99.0", "3.5"}},
        {"=A1%", {"0.03", "0.04", "0.0", "", "1.0", "-0.025"}},
        {"=IF(A1>3, \"big\", \"small\")", {"small", "big", "small", "small", "big", "small"}},
        {"=IF(2.5<A1, \"big\", \"small\")", {"big", "big", "small", "small", "big", "small"}},
        {"=ABS(A1)", {"3.0", "4.0", "0.0", "", "100.0", "2.5"}},
        {"=ROUND(A1/3, 2)", {"1.0", "1.33", "0.0", "", "33.33", "-0.83"}},
        {"=UPPER(B1)", {"APPLE", "B", "C", "D", "E", "B"}},
        {"=IF(B1=\"b\", \"yes\", \"no\")", {"no", "yes", "no", "no", "no", "yes"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_FALSE(enter_cell_text(table, 1, col, c.formula));
        testing::drain(*queue, table);
        std::vector<std::string> shown;
        for (uint64_t r = 1; r <= c.rows.size(); ++r) shown.push_back(table.cell_input_text(r, col));
        EXPECT_EQ(shown, c.rows);
        ++col;
    }
    std::filesystem::remove(csv);
}

// A CSV opened as a Data View (every column read as text) and the same
// cells typed into a Spreadsheet sheet: `rows` includes the header row.
struct CsvBothWays {
    std::filesystem::path csv;
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable view{std::make_unique<QueueHost>(queue)};
    DataTable plain{std::make_unique<QueueHost>(queue)};

    CsvBothWays(const std::string& name, const std::vector<std::vector<std::string>>& rows)
        : csv(std::filesystem::temp_directory_path() / fmt::format("vx_{}_{}.csv", name, ::getpid())) {
        {
            std::ofstream out(csv, std::ios::binary);
            for (const auto& row : rows) {
                for (size_t c = 0; c < row.size(); ++c) out << (c ? "," : "") << row[c];
                out << "\n";
            }
        }
        auto loaded = load_file(csv, 0);
        EXPECT_TRUE(loaded) << loaded.message();
        if (!loaded) return;
        loaded->data_view = true;
        view.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
        testing::drain(*queue, view);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty()) EXPECT_FALSE(enter_cell_text(plain, r, c, rows[r][c]));
        testing::drain(*queue, plain);
    }
    ~CsvBothWays() { std::filesystem::remove(csv); }

    // The derived column typed as `formula` (reading row 1) in column col,
    // grid rows 1 to `rows`.
    std::vector<std::string> derived(uint64_t col, const std::string& formula, uint64_t rows) {
        EXPECT_FALSE(enter_cell_text(view, 1, col, formula));
        testing::drain(*queue, view);
        std::vector<std::string> out;
        for (uint64_t r = 1; r <= rows; ++r) out.push_back(view.cell_input_text(r, col));
        return out;
    }
    // The same formula typed into each row of the plain sheet, its row-1
    // references moved to that row ("A1" becomes "A3" in grid row 2).
    std::vector<std::string> in_memory(uint64_t col, const std::string& formula, uint64_t rows) {
        std::vector<std::string> out;
        for (uint64_t r = 1; r <= rows; ++r) {
            std::string moved;
            for (size_t i = 0; i < formula.size(); ++i) {
                const bool ref = i + 1 < formula.size() && formula[i] >= 'A' && formula[i] <= 'Z' &&
                                 formula[i + 1] == '1' && (i == 0 || !std::isalpha(static_cast<unsigned char>(formula[i - 1])));
                moved += formula[i];
                if (ref) {
                    moved += std::to_string(r + 1);
                    ++i;
                }
            }
            EXPECT_FALSE(enter_cell_text(plain, r, col, moved));
            testing::drain(*queue, plain);
            out.push_back(plain.stored_value_text(r, col));
        }
        return out;
    }
};

// A comparison with a text on one side compares as the sheet does: numbers
// that a CSV holds as texts by their numbers ("10" > "9"), texts regardless
// of case, a blank as 0 against a number and as the empty text against a
// text; the same rows on a Spreadsheet sheet give the same answers.
TEST(DerivedColumns, ComparisonsOverACsvsTextsFollowTheSheet) {
    CsvBothWays csv("derived_compare", {{"x", "y", "t"},
                                        {"10", "9", "apple"},
                                        {"2.5", "0", "\xC3\x84pfel"},
                                        {"", "3", "b"},
                                        {"-1.5", "", "ECOLE"},
                                        {"0.285", "2", "O'Brien"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1>B1", {"true", "true", "false", "false", "false"}},
        {"=A1<B1", {"false", "false", "true", "true", "true"}},
        {"=A1<>B1", {"true", "true", "true", "true", "true"}},
        {"=B1>=\"3\"", {"true", "false", "true", "false", "false"}},
        {"=C1=\"APPLE\"", {"true", "false", "false", "false", "false"}},
        {"=C1<\"c\"", {"true", "false", "true", "false", "false"}},
        {"=C1=\"o'brien\"", {"false", "false", "false", "false", "true"}},
        {"=A1=\"\"", {"false", "false", "true", "false", "false"}},
        {"=C1>A1", {"true", "true", "true", "true", "true"}},
        {"=UPPER(C1)=\"Ecole\"", {"false", "false", "false", "true", "false"}},
    };
    uint64_t col = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows);
        std::vector<std::string> sheet = csv.in_memory(col, c.formula, 5);
        for (std::string& v : sheet) v = v == "1" || v == "TRUE" ? "true" : v == "0" || v == "FALSE" ? "false" : v;
        EXPECT_EQ(sheet, c.rows) << "in memory";
        ++col;
    }
}

// A division by zero shows no number (DuckDB's inf or nan would be taken
// for one), and IFERROR replaces it as it replaces the sheet's #DIV/0!.
TEST(DerivedColumns, DivisionByZeroGivesNoNumberAndIferrorItsFallback) {
    CsvBothWays csv("derived_divide", {{"x", "y"}, {"10", "4"}, {"2.5", "0"}, {"-3", ""}, {"0", "0"}, {"7", "-2"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1/B1", {"2.5", "", "", "", "-3.5"}},
        {"=IFERROR(A1/B1, -1)", {"2.5", "-1.0", "-1.0", "-1.0", "-3.5"}},
        {"=IFERROR(1/(A1-10), 0)", {"0.0", "-0.13333333333333333", "-0.07692307692307693", "-0.1", "-0.3333333333333333"}},
        {"=A1/2", {"5.0", "1.25", "-1.5", "0.0", "3.5"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows);
        ++col;
    }
    // Where the Data View shows a number the Spreadsheet sheet shows the
    // same one (the sheet shows #DIV/0! where the view shows none).
    const std::vector<std::string> sheet = csv.in_memory(col, "=IFERROR(A1/B1, -1)", 5);
    const std::vector<std::string> view = csv.derived(col + 1, "=IFERROR(A1/B1, -1)", 5);
    for (size_t i = 0; i < sheet.size(); ++i)
        EXPECT_NEAR(std::stod(view[i]), std::stod(sheet[i]), 1e-12) << "row " << i + 1;
}

// IF and IFERROR choosing between a text and a number show either; the
// same rows on a Spreadsheet sheet show the same (numbers compared as
// numbers, the view writing 6 as 6.0). A Parquet file's typed integer
// column alike.
TEST(DerivedColumns, IfAndIferrorMixTextsAndNumbers) {
    CsvBothWays csv("derived_mixed", {{"x", "y"}, {"10", "4"}, {"2.5", "0"}, {"-3", "2"}, {"0", "0"}, {"7", "-2"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=IF(B1=0, \"n/a\", A1/B1)", {"2.5", "n/a", "-1.5", "n/a", "-3.5"}},
        {"=IFERROR(A1/B1, \"\")", {"2.5", "", "-1.5", "", "-3.5"}},
        {"=IFERROR(A1/B1, \"none\")", {"2.5", "none", "-1.5", "none", "-3.5"}},
        {"=IF(A1>B1, A1-B1, \"-\")", {"6.0", "2.5", "-", "-", "9.0"}},
        {"=IF(A1<0, UPPER(\"neg\"), A1*2)", {"20.0", "5.0", "NEG", "0.0", "14.0"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows);
        const std::vector<std::string> sheet = csv.in_memory(col + 20, c.formula, 5);
        for (size_t i = 0; i < sheet.size(); ++i) {
            char* end = nullptr;
            const double x = std::strtod(c.rows[i].c_str(), &end);
            if (!c.rows[i].empty() && *end == '\0') EXPECT_EQ(std::stod(sheet[i]), x) << "row " << i + 1;
            else EXPECT_EQ(sheet[i], c.rows[i]) << "row " << i + 1;
        }
        ++col;
    }

    const std::filesystem::path parquet =
        std::filesystem::temp_directory_path() / fmt::format("vx_derived_mixed_{}.parquet", ::getpid());
    {
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "COPY (SELECT * FROM (VALUES (10::BIGINT), (-7), (NULL)) t(n)) TO " +
                                             platform::duck::quote_literal(parquet.string()) + " (FORMAT PARQUET)")
                        .ok());
    }
    auto loaded = load_file(parquet, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->data_view = true;
    auto queue = std::make_shared<HostQueue>();
    DataTable typed{std::make_unique<QueueHost>(queue)};
    typed.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
    testing::drain(*queue, typed);
    ASSERT_FALSE(enter_cell_text(typed, 1, 1, "=IF(A1>0, \"pos\", A1)"));
    testing::drain(*queue, typed);
    EXPECT_EQ((std::vector<std::string>{typed.cell_input_text(1, 1), typed.cell_input_text(2, 1),
                                        typed.cell_input_text(3, 1)}),
              (std::vector<std::string>{"pos", "-7", ""}));
    std::filesystem::remove(parquet);
}

// A blank cell counts as 0 where a derived column computes with it, as it
// does on a Spreadsheet sheet: in a CSV's columns of texts and in a Parquet
// file's typed number columns alike. ISBLANK still sees the blank.
TEST(DerivedColumns, BlanksCountAsZeroInArithmetic) {
    CsvBothWays csv("derived_blanks", {{"x", "y"}, {"10", "4"}, {"", "3"}, {"-1.5", ""}, {"", ""}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1+B1", {"14.0", "3.0", "-1.5", "0.0"}},
        {"=A1-B1", {"6.0", "-3.0", "-1.5", "0.0"}},
        {"=ABS(A1)+1", {"11.0", "1.0", "2.5", "1.0"}},
        {"=IF(A1<5, \"low\", \"high\")", {"high", "low", "low", "low"}},
        {"=IF(ISBLANK(A1), \"none\", \"some\")", {"some", "none", "some", "none"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 4), c.rows);
        const std::vector<std::string> sheet = csv.in_memory(col + 20, c.formula, 4);
        for (size_t i = 0; i < sheet.size(); ++i) {
            char* end = nullptr;
            const double x = std::strtod(c.rows[i].c_str(), &end);
            if (*end == '\0') EXPECT_EQ(std::stod(sheet[i]), x) << "row " << i + 1;
            else EXPECT_EQ(sheet[i], c.rows[i]) << "row " << i + 1;
        }
        ++col;
    }

    const std::filesystem::path parquet =
        std::filesystem::temp_directory_path() / fmt::format("vx_derived_blanks_{}.parquet", ::getpid());
    {
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "COPY (SELECT * FROM (VALUES (10::BIGINT, NULL::DOUBLE), (NULL, 2.5)) t(n, d)) "
                                         "TO " + platform::duck::quote_literal(parquet.string()) + " (FORMAT PARQUET)")
                        .ok());
    }
    auto loaded = load_file(parquet, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->data_view = true;
    auto queue = std::make_shared<HostQueue>();
    DataTable typed{std::make_unique<QueueHost>(queue)};
    typed.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
    testing::drain(*queue, typed);
    ASSERT_FALSE(enter_cell_text(typed, 1, 2, "=A1+B1"));
    testing::drain(*queue, typed);
    EXPECT_EQ((std::vector<std::string>{typed.cell_input_text(1, 2), typed.cell_input_text(2, 2)}),
              (std::vector<std::string>{"10.0", "2.5"}));
    std::filesystem::remove(parquet);
}

// ROUND beside a Data View rounds the halves a decimal number shows as the
// sheet does, away from zero, though 1.005 * 100 is 100.49999999999999 as
// a double; it never writes -0.
TEST(DerivedColumns, RoundTakesHalvesAsTheSheetDoes) {
    CsvBothWays csv("derived_round", {{"x"}, {"0.285"}, {"2.675"}, {"1.005"}, {"-2.5"}, {"0.5"}, {"1234.5678"},
                                      {"-0.285"}, {"12345.5"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=ROUND(A1, 2)", {"0.29", "2.68", "1.01", "-2.5", "0.5", "1234.57", "-0.29", "12345.5"}},
        {"=ROUND(A1)", {"0.0", "3.0", "1.0", "-3.0", "1.0", "1235.0", "0.0", "12346.0"}},
        {"=ROUND(A1, -1)", {"0.0", "0.0", "0.0", "0.0", "0.0", "1230.0", "0.0", "12350.0"}},
        {"=ROUND(A1*10, 1)", {"2.9", "26.8", "10.1", "-25.0", "5.0", "12345.7", "-2.9", "123455.0"}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 8), c.rows);
        const std::vector<std::string> sheet = csv.in_memory(col + 20, c.formula, 8);
        for (size_t i = 0; i < sheet.size(); ++i) EXPECT_EQ(std::stod(sheet[i]), std::stod(c.rows[i])) << "row " << i + 1;
        ++col;
    }
}

// ROUND to tens of thousands beside a Data View lands on the whole multiple,
// as the sheet's does: dividing by 10^5 and multiplying the rounded value
// back, where the rounded reciprocal of the power had left 123456 at
// 99999.99999999999 and 150000 at 199999.99999999997. A power of ten past
// the largest double leaves no number, where the column showed -nan.
TEST(DerivedColumns, RoundToNegativeDigitsLandsOnTheMultiple) {
    CsvBothWays csv("derived_round_tens", {{"x"}, {"123456"}, {"150000"}, {"-123456"}, {"1234567890"}, {"5.5"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=ROUND(A1, -5)", {"100000.0", "200000.0", "-100000.0", "1234600000.0", "0.0"}},
        {"=ROUND(A1, -9)", {"0.0", "0.0", "0.0", "1000000000.0", "0.0"}},
        {"=ROUND(A1, -1)", {"123460.0", "150000.0", "-123460.0", "1234567890.0", "10.0"}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows);
        const std::vector<std::string> sheet = csv.in_memory(col + 20, c.formula, 5);
        for (size_t i = 0; i < sheet.size(); ++i) EXPECT_EQ(std::stod(sheet[i]), std::stod(c.rows[i])) << "row " << i + 1;
        ++col;
    }
    EXPECT_EQ(csv.derived(col, "=ROUND(A1, -400)", 2), (std::vector<std::string>{"", ""}));
}

// ROUND beside a Data View rounds large numbers and digits past 22 as the
// sheet does, on the number's decimal text: 12345678901234.5625 at 2
// digits is ...34.56 (the scaled ...3456.25 had been taken for a half and
// gave ...34.57), 7.7E25 at -25 digits 8E25 and 1.23456789E-22 at 25
// digits 1.235E-22 (each a few units off through the inexact power of
// ten). References: Python's Decimal of the typed numbers, quantized.
TEST(DerivedColumns, RoundOfLargeNumbersAndLongDigitsIsTheSheets) {
    CsvBothWays csv("derived_round_long", {{"x"}, {"12345678901234.5625"}, {"7.7e25"}, {"1.23456789e-22"},
                                           {"-12345678901234.5625"}, {"2.675"}});
    const struct {
        const char* formula;
        std::vector<double> rows;
    } cases[] = {
        {"=ROUND(A1, 2)", {12345678901234.56, 7.7e25, 0, -12345678901234.56, 2.68}},
        {"=ROUND(A1, -25)", {0, 8e25, 0, 0, 0}},
        {"=ROUND(A1, 25)", {12345678901234.562, 7.7e25, 1.235e-22, -12345678901234.562, 2.675}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::vector<std::string> shown = csv.derived(col++, c.formula, c.rows.size());
        ASSERT_EQ(shown.size(), c.rows.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            if (c.rows[i] == 0) EXPECT_NE(shown[i].front(), '-') << "row " << i + 1 << " shows " << shown[i];
            EXPECT_EQ(std::stod(shown[i]), c.rows[i]) << "row " << i + 1 << " shows " << shown[i];
        }
    }
}

// A text function over a typed column takes the text the sheet shows of the
// cell: a Parquet file's integers, doubles and dates, and a blank as the
// empty text (LEN 0), where DuckDB would refuse length(BIGINT).
// LOWER and UPPER in a computed column change case as the same formulas
// do in memory, by the full Unicode mappings: "ß" up to "SS", a word-final
// "Σ" down to "ς", "İ" down to "i" and a combining dot. Expected texts from
// Python's str.lower and str.upper.
TEST(DerivedColumns, CaseFunctionsChangeCaseAsTheSheetDoes) {
    const std::vector<std::string> texts = {"ΟΔΟΣ", "straße", "İstanbul", "ΣΟΦΙΑ ΟΔΟΣ"};
    const std::vector<std::string> lower = {"οδος", "straße", "i\xCC\x87stanbul", "σοφια οδος"};
    const std::vector<std::string> upper = {"ΟΔΟΣ", "STRASSE", "İSTANBUL", "ΣΟΦΙΑ ΟΔΟΣ"};
    std::string ddl = "CREATE TABLE src (t VARCHAR); INSERT INTO src VALUES ";
    for (size_t i = 0; i < texts.size(); ++i) ddl += (i ? ", (" : "(") + platform::duck::quote_literal(texts[i]) + ")";
    for (bool materialized : {false, true}) {
        DvSheet s(source_over(ddl, {"t"}, texts.size(), materialized));
        s.type(1, 1, "=LOWER(A2)");
        s.type(1, 2, "=STR.UPPER(A2)");
        EXPECT_EQ(s.column(1, texts.size()), lower) << "materialized " << materialized;
        EXPECT_EQ(s.column(2, texts.size()), upper) << "materialized " << materialized;
    }
    testing::TypedSheet memory;
    memory.column('A', texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        memory.type("B" + std::to_string(i + 1), "=LOWER(A" + std::to_string(i + 1) + ")");
        memory.type("C" + std::to_string(i + 1), "=UPPER(A" + std::to_string(i + 1) + ")");
    }
    testing::drain(*memory.queue, memory.table);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(testing::value_in(memory.table, "B" + std::to_string(i + 1)), lower[i]) << texts[i];
        EXPECT_EQ(testing::value_in(memory.table, "C" + std::to_string(i + 1)), upper[i]) << texts[i];
    }
}

TEST(DerivedColumns, TextFunctionsTakeTypedCellsTexts) {
    const std::filesystem::path parquet =
        std::filesystem::temp_directory_path() / fmt::format("vx_derived_texts_{}.parquet", ::getpid());
    {
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "COPY (SELECT * FROM (VALUES (12345::BIGINT, 2.5::DOUBLE, DATE '2024-01-31', "
                                         "'apple'), (-7, 10.0, DATE '1999-12-01', NULL), (NULL, NULL, NULL, 'b')) "
                                         "t(n, d, day, t)) TO " +
                                             platform::duck::quote_literal(parquet.string()) + " (FORMAT PARQUET)")
                        .ok());
    }
    auto loaded = load_file(parquet, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->data_view = true;
    auto queue = std::make_shared<HostQueue>();
    DataTable typed{std::make_unique<QueueHost>(queue)};
    typed.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
    testing::drain(*queue, typed);
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=LEN(A1)", {"5", "2", "0"}},
        {"=LEFT(A1, 2)", {"12", "-7", ""}},
        {"=RIGHT(B1, 2)", {".5", "10", ""}},
        {"=LEN(B1)", {"3", "2", "0"}},
        {"=LEFT(C1, 4)", {"2024", "1999", ""}},
        {"=MID(C1, 6, 2)", {"01", "12", ""}},
        {"=LEN(D1)", {"5", "0", "1"}},
        {"=UPPER(D1)", {"APPLE", "", "B"}},
        {"=SUBSTITUTE(A1, \"3\", \"x\")", {"12x45", "-7", ""}},
    };
    uint64_t col = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_FALSE(enter_cell_text(typed, 1, col, c.formula));
        testing::drain(*queue, typed);
        std::vector<std::string> shown;
        for (uint64_t r = 1; r <= c.rows.size(); ++r) shown.push_back(typed.cell_input_text(r, col));
        EXPECT_EQ(shown, c.rows);
        ++col;
    }
    std::filesystem::remove(parquet);

    // A CSV's blank is the empty text too, as on a Spreadsheet sheet.
    CsvBothWays csv("derived_len", {{"x"}, {"abc"}, {""}, {"10"}});
    EXPECT_EQ(csv.derived(1, "=LEN(A1)", 3), (std::vector<std::string>{"3", "0", "2"}));
    EXPECT_EQ(csv.in_memory(21, "=LEN(A1)", 3), (std::vector<std::string>{"3", "0", "2"}));
}

// A negative root or the logarithm of 0 gives no number in that row (the
// sheet's #NUM!, which IFERROR replaces) instead of failing the column.
TEST(DerivedColumns, RootsAndLogarithmsOutsideTheirDomainFailOnlyTheirRow) {
    CsvBothWays csv("derived_domain", {{"x"}, {"4"}, {"-9"}, {"0"}, {""}, {"2.25"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=SQRT(A1)", {"2.0", "", "0.0", "0.0", "1.5"}},
        {"=IFERROR(SQRT(A1), -1)", {"2.0", "-1.0", "0.0", "0.0", "1.5"}},
        {"=LN(A1)", {"1.3862943611198906", "", "", "", "0.8109302162163288"}},
        {"=IFERROR(LOG10(A1), \"none\")", {"0.6020599913279624", "none", "none", "none", "0.3521825181113625"}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows);
        ++col;
    }
    // Where the view shows a number the Spreadsheet sheet shows the same.
    const std::vector<std::string> sheet = csv.in_memory(21, "=IFERROR(SQRT(A1), -1)", 5);
    EXPECT_EQ(sheet, (std::vector<std::string>{"2", "-1", "0", "0", "1.5"}));
}

// A column taken as a condition is true or false as the sheet takes the
// cell: a CSV's 1, 0, yes, FALSE, a blank; a Parquet file's integers.
TEST(DerivedColumns, ColumnsTakenAsConditionsFollowTheSheet) {
    CsvBothWays csv("derived_flags", {{"f"}, {"1"}, {"0"}, {""}, {"yes"}, {"FALSE"}, {"TRUE"}, {"2.5"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=IF(A1, \"y\", \"n\")", {"y", "n", "n", "y", "n", "y", "y"}},
        {"=IF(AND(A1, TRUE), \"y\", \"n\")", {"y", "n", "n", "y", "n", "y", "y"}},
        {"=IF(OR(A1, FALSE), \"y\", \"n\")", {"y", "n", "n", "y", "n", "y", "y"}},
        {"=IF(NOT(A1), \"y\", \"n\")", {"n", "y", "y", "n", "y", "n", "n"}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 7), c.rows);
        EXPECT_EQ(csv.in_memory(col + 20, c.formula, 7), c.rows) << "in memory";
        ++col;
    }

    const std::filesystem::path parquet =
        std::filesystem::temp_directory_path() / fmt::format("vx_derived_flags_{}.parquet", ::getpid());
    {
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "COPY (SELECT * FROM (VALUES (3::BIGINT), (0), (NULL)) t(n)) TO " +
                                             platform::duck::quote_literal(parquet.string()) + " (FORMAT PARQUET)")
                        .ok());
    }
    auto loaded = load_file(parquet, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->data_view = true;
    auto queue = std::make_shared<HostQueue>();
    DataTable typed{std::make_unique<QueueHost>(queue)};
    typed.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
    testing::drain(*queue, typed);
    ASSERT_FALSE(enter_cell_text(typed, 1, 1, "=IF(A1, \"y\", \"n\")"));
    testing::drain(*queue, typed);
    EXPECT_EQ((std::vector<std::string>{typed.cell_input_text(1, 1), typed.cell_input_text(2, 1),
                                        typed.cell_input_text(3, 1)}),
              (std::vector<std::string>{"y", "n", "n"}));
    std::filesystem::remove(parquet);
}

// A Parquet file written by DuckDB from `select` and opened as a Data View,
// beside a Spreadsheet sheet holding the same cells typed as the user types
// them (`typed`: one list per column, an empty text for a blank).
struct ParquetBothWays {
    std::filesystem::path parquet;
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable view{std::make_unique<QueueHost>(queue)};
    DataTable plain{std::make_unique<QueueHost>(queue)};
    uint64_t rows = 0;

    ParquetBothWays(const std::string& name, const std::string& select,
                    const std::vector<std::vector<std::string>>& typed)
        : parquet(std::filesystem::temp_directory_path() / fmt::format("vx_{}_{}.parquet", name, ::getpid())) {
        {
            auto session = duck_exec::Session::open_in_memory();
            EXPECT_TRUE(session.ok());
            EXPECT_TRUE(duck_exec::run_batch(session->connection(),
                                             "COPY (" + select + ") TO " + platform::duck::quote_literal(parquet.string()) +
                                                 " (FORMAT PARQUET)")
                            .ok());
        }
        auto loaded = load_file(parquet, 0);
        EXPECT_TRUE(loaded) << loaded.message();
        if (!loaded) return;
        loaded->data_view = true;
        view.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
        testing::drain(*queue, view);
        for (size_t c = 0; c < typed.size(); ++c) {
            rows = std::max<uint64_t>(rows, typed[c].size());
            for (size_t r = 0; r < typed[c].size(); ++r)
                if (!typed[c][r].empty()) EXPECT_FALSE(enter_cell_text(plain, r + 1, c, typed[c][r]));
        }
        testing::drain(*queue, plain);
    }
    ~ParquetBothWays() { std::filesystem::remove(parquet); }

    std::vector<std::string> derived(uint64_t col, const std::string& formula) {
        EXPECT_FALSE(enter_cell_text(view, 1, col, formula));
        testing::drain(*queue, view);
        std::vector<std::string> out;
        for (uint64_t r = 1; r <= rows; ++r) out.push_back(view.cell_input_text(r, col));
        return out;
    }
    // The formula typed into each data row of the plain sheet, its "1"
    // references moved to that row (its formulas name only rows 1).
    std::vector<std::string> in_memory(uint64_t col, const std::string& formula) {
        std::vector<std::string> out;
        for (uint64_t r = 1; r <= rows; ++r) {
            std::string moved;
            for (size_t i = 0; i < formula.size(); ++i) {
                moved += formula[i];
                if (i + 1 < formula.size() && formula[i] >= 'A' && formula[i] <= 'Z' && formula[i + 1] == '1' &&
                    (i + 2 == formula.size() || !std::isdigit(static_cast<unsigned char>(formula[i + 2])))) {
                    moved += std::to_string(r + 1);
                    ++i;
                }
            }
            EXPECT_FALSE(enter_cell_text(plain, r, col, moved));
            testing::drain(*queue, plain);
            out.push_back(plain.stored_value_text(r, col));
        }
        return out;
    }
};

// Where the view shows a number the sheet shows the same number, where the
// view shows none (an empty cell) the sheet shows an error, and texts alike.
void expect_same_answers(const std::vector<std::string>& view, const std::vector<std::string>& sheet) {
    ASSERT_EQ(view.size(), sheet.size());
    for (size_t i = 0; i < view.size(); ++i) {
        char* end = nullptr;
        const double x = std::strtod(view[i].c_str(), &end);
        if (view[i].empty()) EXPECT_TRUE(sheet[i].starts_with("#")) << "row " << i + 1 << ": " << sheet[i];
        else if (*end == '\0') {
            char* sheet_end = nullptr;
            const double y = std::strtod(sheet[i].c_str(), &sheet_end);
            // The sheet keeps a fraction's result to 12 decimal places.
            const bool same = x == std::trunc(x) ? y == x : std::fabs(y - x) <= 1e-12 + 1e-11 * std::fabs(x);
            EXPECT_TRUE(!sheet[i].empty() && *sheet_end == '\0' && same) << "row " << i + 1 << ": " << sheet[i];
        } else {
            EXPECT_EQ(sheet[i], view[i]) << "row " << i + 1;
        }
    }
}

// Arithmetic beside a Data View gives the sheet's numbers: a sum or product
// past a 32- or 64-bit integer column's range, an unsigned difference below
// 0, or a product of literals past 2147483647 (the milliseconds of a year)
// is computed instead of failing the whole column; TRUE and FALSE
// of a comparison count as 1 and 0; an infinity or NaN is no number (the sheet's #NUM!,
// which IFERROR replaces); -0 shows as 0.
TEST(DerivedColumns, ArithmeticGivesTheSheetsNumbers) {
    ParquetBothWays both("derived_arith",
                         "SELECT * FROM (VALUES (2000000000::INTEGER, 1::UINTEGER, 3000000000000000000::BIGINT, "
                         "-0.5::DOUBLE), (-7, 5, 5, 1e300), (NULL, NULL, NULL, NULL)) t(i, u, b, d)",
                         {{"2000000000", "-7", ""}, {"1", "5", ""}, {"3000000000000000000", "5", ""}, {"-0.5", "1E+300", ""}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1+A1", {"4000000000", "-14", "0"}},
        {"=A1*1000", {"2000000000000", "-7000", "0"}},
        {"=-A1-1", {"-2000000001", "6", "-1"}},
        {"=B1-5", {"-4", "0", "-5"}},
        {"=C1*10", {"30000000000000000000", "50", "0"}},
        {"=A1/(1000*60*60*24*365)", {"0.06341958396752917", "-2.219685438863521e-10", "0.0"}},
        {"=B1*(1000*60*60*24*365)", {"31536000000", "157680000000", "0"}},
        {"=(A1>0)*2", {"2", "0", "0"}},
        {"=ABS(A1<0)", {"0", "1", "0"}},
        {"=D1*0", {"0.0", "0.0", "0.0"}},
        {"=-D1*0", {"0.0", "0.0", "0.0"}},
        {"=CEILING(D1)", {"0.0", "1e+300", "0.0"}},
        {"=D1*D1", {"0.25", "", "0.0"}},
        {"=IFERROR(D1*D1, -1)", {"0.25", "-1.0", "0.0"}},
        {"=IFERROR(1/(D1*D1*D1), -1)", {"-8.0", "-1.0", "-1.0"}},
        {"=IFERROR(POWER(D1, 0.5), \"none\")", {"none", "1e+150", "0.0"}},
        {"=IFERROR(EXP(D1*-2000), \"none\")", {"none", "0.0", "1.0"}},
    };
    uint64_t col = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::vector<std::string> view = both.derived(col, c.formula);
        EXPECT_EQ(view, c.rows) << both.view.stored_value_text(1, col);
        expect_same_answers(view, both.in_memory(col + 30, c.formula));
        ++col;
    }
}

// A text function over a column of flags, time stamps or times takes the
// text the view shows of the cell (a blank the empty text), as the cells
// hold it once the view is taken into memory; DuckDB would refuse
// length(TIMESTAMP) and fail the whole column.
TEST(DerivedColumns, TextFunctionsTakeFlagsAndTimeStampsAsShown) {
    ParquetBothWays both("derived_stamp_texts",
                         "SELECT * FROM (VALUES (TRUE, TIMESTAMP '2024-01-31 13:45:00', TIME '07:05:09'), "
                         "(FALSE, TIMESTAMP '1999-12-01 00:00:01', TIME '23:59:59'), (NULL, NULL, NULL)) t(f, ts, tm)",
                         {});
    both.rows = 3;
    EXPECT_EQ((std::vector<std::string>{both.view.cell_input_text(1, 0), both.view.cell_input_text(1, 1),
                                        both.view.cell_input_text(1, 2)}),
              (std::vector<std::string>{"true", "2024-01-31 13:45:00", "07:05:09"}))
        << "the texts the view shows";
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=LEN(A1)", {"4", "5", "0"}},
        {"=UPPER(A1)", {"TRUE", "FALSE", ""}},
        {"=LEFT(B1, 10)", {"2024-01-31", "1999-12-01", ""}},
        {"=LEN(B1)", {"19", "19", "0"}},
        {"=MID(C1, 4, 2)", {"05", "59", ""}},
        {"=SUBSTITUTE(C1, \":\", \"h\")", {"07h05h09", "23h59h59", ""}},
    };
    uint64_t col = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(both.derived(col, c.formula), c.rows) << both.view.stored_value_text(1, col);
        ++col;
    }
}

// A text function's count, position or width is read as the sheet reads
// it: a CSV's number held as a text, a fraction cut to its whole part (1.7
// is 1); a negative count or a position below 1 gives no text where the
// sheet shows #VALUE! (DuckDB's left(t, -1) drops the last character), and
// STR.PAD never cuts a text longer than the width (DuckDB's lpad does).
TEST(DerivedColumns, TextCountsAndWidthsFollowTheSheet) {
    CsvBothWays csv("derived_counts", {{"t", "n"}, {"apple", "2"}, {"ab", "5"}, {"", "1.7"}, {"xyz", "-1"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=LEFT(A1, B1)", {"ap", "ab", "", ""}},
        {"=RIGHT(A1, B1)", {"le", "ab", "", ""}},
        {"=STR.LEFT(A1, B1)", {"ap", "ab", "", ""}},
        {"=MID(A1, B1, 2)", {"pp", "", "", ""}},
        {"=MID(A1, 2, B1)", {"pp", "b", "", ""}},
        {"=STR.SUB(A1, B1, 2)", {"pp", "", "", ""}},
        {"=LEFT(A1, 1.7)", {"a", "a", "", "x"}},
        {"=MID(A1, 1.9, 2)", {"ap", "ab", "", "xy"}},
        {"=LEFT(A1, -1)", {"", "", "", ""}},
        {"=MID(A1, 0, 2)", {"", "", "", ""}},
        {"=STR.PAD(A1, 3)", {"apple", " ab", "   ", "xyz"}},
        {"=STR.PAD(A1, 4, \"right\", \"-\")", {"apple", "ab--", "----", "xyz-"}},
        {"=STR.PAD(A1, 6, \"both\", \"*\")", {"apple*", "**ab**", "******", "*xyz**"}},
        {"=STR.PAD(A1, B1)", {"apple", "   ab", " ", ""}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 4), c.rows) << csv.view.stored_value_text(1, col);
        const std::vector<std::string> sheet = csv.in_memory(col + 30, c.formula, 4);
        for (size_t i = 0; i < sheet.size(); ++i) {
            if (sheet[i].starts_with("#")) EXPECT_EQ(c.rows[i], "") << "row " << i + 1 << ": " << sheet[i];
            else EXPECT_EQ(sheet[i], c.rows[i]) << "row " << i + 1;
        }
        ++col;
    }
}

// A derived column computing with another that holds texts or flags (a
// fallback text of IFERROR, IF's text branch, a comparison) computes with
// its numbers as the sheet does, a text that is none giving no number
// (the sheet's #VALUE!), where DuckDB refused VARCHAR * INTEGER for the
// whole column.
TEST(DerivedColumns, ArithmeticOverADerivedColumnOfTextsOrFlags) {
    CsvBothWays csv("derived_chain", {{"x", "y"}, {"10", "4"}, {"2.5", "0"}, {"", "3"}, {"7", "x"}});
    const struct {
        uint64_t col;
        const char* formula;
        std::vector<std::string> rows;
    } steps[] = {
        {2, "=IFERROR(A1/B1, \"\")", {"2.5", "", "0.0", ""}},
        {3, "=C1*100", {"250.0", "", "0.0", ""}},
        {4, "=IF(A1>5, A1, \"small\")", {"10", "small", "small", "7"}},
        {5, "=E1*2", {"20.0", "", "", "14.0"}},
        {6, "=A1>5", {"true", "false", "false", "true"}},
        {7, "=G1+1", {"2.0", "1.0", "1.0", "2.0"}},
        {8, "=IFERROR(F1/2, -1)", {"10.0", "-1.0", "-1.0", "7.0"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.formula);
        EXPECT_EQ(csv.derived(step.col, step.formula, 4), step.rows) << csv.view.stored_value_text(1, step.col);
        const std::vector<std::string> sheet = csv.in_memory(step.col, step.formula, 4);
        for (size_t i = 0; i < sheet.size(); ++i) {
            char* end = nullptr;
            const double x = std::strtod(step.rows[i].c_str(), &end);
            if (sheet[i].starts_with("#")) EXPECT_EQ(step.rows[i], "") << "row " << i + 1 << ": " << sheet[i];
            else if (!step.rows[i].empty() && *end == '\0') EXPECT_EQ(std::stod(sheet[i]), x) << "row " << i + 1;
        }
    }
}

// A count of days, weeks or months read from a CSV's column is the number
// the sheet reads: a blank adds nothing, a fraction of months is cut to its
// whole part (1.5 months is 1, where DuckDB's cast rounds it to 2), and a
// count of days held as a text computes instead of failing the column.
TEST(DerivedColumns, DateCountsFollowTheSheet) {
    CsvBothWays csv("derived_date_counts",
                    {{"d", "n"}, {"2024-01-31", "2"}, {"2024-02-29", ""}, {"2023-12-15", "1.5"}, {"2024-03-01", "-1"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=EDATE(A1, B1)", {"2024-03-31", "2024-02-29", "2024-01-15", "2024-02-01"}},
        {"=EOMONTH(A1, B1)", {"2024-03-31", "2024-02-29", "2024-01-31", "2024-02-29"}},
        {"=DATEADD(A1, B1, \"month\")", {"2024-03-31", "2024-02-29", "2024-01-15", "2024-02-01"}},
        {"=DATEADD(A1, B1, \"year\")", {"2026-01-31", "2024-02-29", "2024-12-15", "2023-03-01"}},
        {"=DATEADD(A1, B1, \"day\")", {"2024-02-02", "2024-02-29", "2023-12-16", "2024-02-29"}},
        {"=DATEADD(A1, B1, \"week\")", {"2024-02-14", "2024-02-29", "2023-12-25", "2024-02-23"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 4), c.rows) << csv.view.stored_value_text(1, col);
        ++col;
    }
    // The sheet gives the same dates for the whole counts and months.
    EXPECT_EQ(csv.in_memory(30, "=EDATE(A1, B1)", 4), cases[0].rows);
    EXPECT_EQ(csv.in_memory(31, "=EOMONTH(A1, B1)", 4), cases[1].rows);
    EXPECT_EQ(csv.in_memory(32, "=DATEADD(A1, B1, \"month\")", 4), cases[2].rows);
}

// TEXT with a format code writes the number as the same formula does in a
// Spreadsheet sheet (the view showed the bare number, 0.5 for "0%"), also
// with the format read from a column of the data.
TEST(DerivedColumns, TextAppliesItsFormatAsTheSheetDoes) {
    CsvBothWays csv("derived_text_format",
                    {{"x", "f"}, {"3.14159", "0.00"}, {"0.5", "0%"}, {"", "0.0"}, {"-1234.5", "#0.000"}, {"7", "$0.00"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=TEXT(A1, \"0.00\")", {"3.14", "0.50", "0.00", "-1234.50", "7.00"}},
        {"=TEXT(A1, \"0%\")", {"314%", "50%", "0%", "-123450%", "700%"}},
        {"=TEXT(A1, \"#,##0.0\")", {"3.1", "0.5", "0.0", "-1,234.5", "7.0"}},
        {"=TEXT(A1*2, \"$0.0\")", {"$6.3", "$1.0", "$0.0", "-$2469.0", "$14.0"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 5), c.rows) << csv.view.stored_value_text(1, col);
        EXPECT_EQ(csv.in_memory(col + 30, c.formula, 5), c.rows) << "in memory";
        ++col;
    }
    // The format of each row from the data's own column of texts.
    EXPECT_EQ(csv.derived(col, "=TEXT(A1, B1)", 5),
              (std::vector<std::string>{"3.14", "50%", "0.0", "-1234.500", "$7.00"}));
}

// The texts a text function works with besides its first (the old and new
// texts of SUBSTITUTE, a needle, a pattern, a pad character) may be numbers
// or a typed column, as on a Spreadsheet sheet: each is the number's text
// (3, 2.5, 12345), where DuckDB refused replace(VARCHAR, INTEGER) or
// regexp_matches(BIGINT) for the whole column.
TEST(DerivedColumns, TextArgumentsTakeNumbersAsTheirTexts) {
    ParquetBothWays both("derived_text_args",
                         "SELECT * FROM (VALUES ('a1b3', 12345::BIGINT, 2.5::DOUBLE), ('33', 3, 0.5), (NULL, NULL, NULL)) "
                         "t(s, n, d)",
                         {{"a1b3", "33", ""}, {"12345", "3", ""}, {"2.5", "0.5", ""}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=SUBSTITUTE(A1, 3, \"x\")", {"a1bx", "xx", ""}},
        {"=SUBSTITUTE(A1, \"3\", B1)", {"a1b12345", "33", ""}},
        {"=SUBSTITUTE(B1, 3, C1)", {"122.545", "0.5", ""}},
        {"=STR.REPLACE(B1, 2, \"-\")", {"1-345", "3", ""}},
        {"=STR.PAD(B1, 7, \"left\", 0)", {"0012345", "0000003", "0000000"}},
        {"=REGEXREPLACE(B1, 3, C1*2)", {"12545", "1", ""}},
        {"=IF(STR.CONTAINS(A1, 3), \"y\", \"n\")", {"y", "y", "n"}},
        {"=IF(REGEXTEST(B1, \"^1\"), \"y\", \"n\")", {"y", "n", "n"}},
    };
    uint64_t col = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(both.derived(col, c.formula), c.rows) << both.view.stored_value_text(1, col);
        EXPECT_EQ(both.in_memory(col + 30, c.formula), c.rows) << "in memory";
        ++col;
    }
}

// IFERROR over a cell of the data gives the cell, a blank one blank: only
// an error takes the fallback, and a data cell holds none (the view showed
// the fallback for every blank, the sheet shows the blank).
TEST(DerivedColumns, IferrorKeepsABlankCellOfTheData) {
    CsvBothWays csv("derived_iferror_blank", {{"x", "y"}, {"10", "4"}, {"", "0"}, {"abc", ""}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=IFERROR(A1, \"none\")", {"10", "", "abc"}},
        {"=IFERROR(A1/B1, \"none\")", {"2.5", "none", "none"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 3), c.rows) << csv.view.stored_value_text(1, col);
        EXPECT_EQ(csv.in_memory(col + 30, c.formula, 3), c.rows) << "in memory";
        ++col;
    }
}

// A derived column taken as a condition by another is true or false as the
// sheet takes its cell: a text other than FALSE is true, a number other
// than 0 true; DuckDB failed the whole column converting "yes" to BOOL.
TEST(DerivedColumns, ADerivedColumnTakenAsAConditionFollowsTheSheet) {
    CsvBothWays csv("derived_chain_flags", {{"x"}, {"10"}, {"2.5"}, {""}, {"7"}});
    const struct {
        uint64_t col;
        const char* formula;
        std::vector<std::string> rows;
    } steps[] = {
        {1, "=IF(A1>5, \"yes\", \"FALSE\")", {"yes", "FALSE", "FALSE", "yes"}},
        {2, "=IF(B1, \"t\", \"f\")", {"t", "f", "f", "t"}},
        {3, "=A1-10", {"0.0", "-7.5", "-10.0", "-3.0"}},
        {4, "=IF(D1, \"nonzero\", \"zero\")", {"zero", "nonzero", "nonzero", "nonzero"}},
        {5, "=IF(AND(B1, D1), \"both\", \"not\")", {"not", "not", "not", "both"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.formula);
        EXPECT_EQ(csv.derived(step.col, step.formula, 4), step.rows) << csv.view.stored_value_text(1, step.col);
        if (step.col != 3) EXPECT_EQ(csv.in_memory(step.col, step.formula, 4), step.rows) << "in memory";
        else csv.in_memory(step.col, step.formula, 4);
    }
}

// A text function over another derived column takes the text the sheet
// gives its cell: a number's digits (20, not DuckDB's 20.0), a text as it
// is, a date as YYYY-MM-DD; DuckDB refused length(DOUBLE) for the column.
TEST(DerivedColumns, TextFunctionsOverADerivedColumnTakeItsText) {
    CsvBothWays csv("derived_chain_texts", {{"x", "d"}, {"10", "2024-01-31"}, {"2.5", "2023-12-15"}, {"", "2024-02-29"}});
    const struct {
        uint64_t col;
        const char* formula;
        std::vector<std::string> rows;
    } steps[] = {
        {2, "=A1*2", {"20.0", "5.0", "0.0"}},
        {3, "=LEN(C1)", {"2", "1", "1"}},
        {4, "=SUBSTITUTE(C1, \"0\", \"o\")", {"2o", "5", "o"}},
        {5, "=IF(A1>5, \"big\", \"small\")", {"big", "small", "small"}},
        {6, "=UPPER(F1)", {"BIG", "SMALL", "SMALL"}},
        {7, "=EDATE(B1, 1)", {"2024-02-29", "2024-01-15", "2024-03-29"}},
        {8, "=LEFT(H1, 7)", {"2024-02", "2024-01", "2024-03"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.formula);
        EXPECT_EQ(csv.derived(step.col, step.formula, 3), step.rows) << csv.view.stored_value_text(1, step.col);
    }
    // The same text results on a Spreadsheet sheet.
    for (const auto& step : steps) csv.in_memory(step.col, step.formula, 3);
    for (uint64_t col : {3, 4, 6, 8}) {
        std::vector<std::string> sheet;
        for (uint64_t r = 1; r <= 3; ++r) sheet.push_back(csv.plain.stored_value_text(r, col));
        EXPECT_EQ(sheet, steps[col - 2].rows) << "in memory, column " << col;
    }
}

// A text that is no date fails only its own row of a date function (the
// sheet's #VALUE!, which IFERROR replaces), where the whole column failed
// with DuckDB's conversion error.
TEST(DerivedColumns, ATextThatIsNoDateFailsOnlyItsRow) {
    CsvBothWays csv("derived_bad_dates", {{"d"}, {"2024-01-31"}, {"soon"}, {""}, {"2024-02-29"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=YEAR(A1)", {"2024", "", "", "2024"}},
        {"=MONTH(A1)", {"1", "", "", "2"}},
        {"=DAY(A1)", {"31", "", "", "29"}},
        {"=DAYS(A1, \"2024-01-01\")", {"30", "", "", "59"}},
        {"=EDATE(A1, 1)", {"2024-02-29", "", "", "2024-03-29"}},
        {"=EOMONTH(A1, 0)", {"2024-01-31", "", "", "2024-02-29"}},
        {"=DATEADD(A1, 1, \"day\")", {"2024-02-01", "", "", "2024-03-01"}},
        {"=IFERROR(YEAR(A1), \"no date\")", {"2024", "no date", "no date", "2024"}},
    };
    uint64_t col = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 4), c.rows) << csv.view.stored_value_text(1, col);
        const std::vector<std::string> sheet = csv.in_memory(col + 30, c.formula, 4);
        for (size_t i = 0; i < sheet.size(); ++i) {
            if (sheet[i].starts_with("#")) EXPECT_EQ(c.rows[i], "") << "row " << i + 1 << ": " << sheet[i];
            else EXPECT_EQ(sheet[i], c.rows[i]) << "row " << i + 1;
        }
        ++col;
    }
}

// Days added to or taken from a CSV's dates give dates, as the sheet adds a
// number of days to a date cell (a derived column showed blanks: the dates
// read as texts that are no numbers). Dates worked out with Python's
// datetime: 2024-01-31 + 30 = 2024-03-01, 2024-02-29 + 30 = 2024-03-30,
// 2023-12-15 - 30 = 2023-11-15.
TEST(DerivedColumns, DaysAddedToADateGiveADate) {
    CsvBothWays csv("derived_date_days", {{"d", "n"}, {"2024-01-31", "30"}, {"2024-02-29", "1.5"}, {"2023-12-15", "-1"}});
    const struct {
        const char* formula;
        std::vector<std::string> rows;
    } cases[] = {
        {"=A1+30", {"2024-03-01", "2024-03-30", "2024-01-14"}},
        {"=30+A1", {"2024-03-01", "2024-03-30", "2024-01-14"}},
        {"=A1-30", {"2024-01-01", "2024-01-30", "2023-11-15"}},
        {"=A1+B1", {"2024-03-01", "2024-03-01", "2023-12-14"}},
    };
    uint64_t col = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(csv.derived(col, c.formula, 3), c.rows) << csv.view.stored_value_text(1, col);
        EXPECT_EQ(csv.in_memory(col + 30, c.formula, 3), c.rows) << "in memory";
        ++col;
    }
    // A typed file's DATE column plus its DOUBLE column (DuckDB has no DATE
    // + DOUBLE and refused the formula).
    ParquetBothWays typed("derived_date_days",
                          "SELECT * FROM (VALUES (DATE '2024-01-31', 30.0), (DATE '2024-02-29', 1.5), "
                          "(DATE '2023-12-15', -1.0)) t(d, n)",
                          {{"2024-01-31", "2024-02-29", "2023-12-15"}, {"30", "1.5", "-1"}});
    EXPECT_EQ(typed.derived(2, "=A1+B1"), cases[3].rows) << typed.view.stored_value_text(1, 2);
    EXPECT_EQ(typed.in_memory(30, "=A1+B1"), cases[3].rows) << "in memory";
}

TEST(DerivedColumns, ColumnDefinedWhileAFetchRunsIsComputedWhenItLands) {
    DvSheet s(large(false));
    s.table.ensure_rows_loaded(20'000);  // in flight
    ASSERT_EQ(s.queue->work.size(), 1u);
    // Defined over the old window, before the fetch's result lands.
    ASSERT_FALSE(enter_cell_text(s.table, 1, 2, "=A1*2"));
    ASSERT_EQ(s.table.data.dataset->first_window_row, 0u);
    expect_rows_match(s, 2);
    s.drain();
    ASSERT_EQ(s.table.data.dataset->first_window_row, 15'000u);
    expect_rows_match(s, 2);
}

TEST(WindowFetchFailure, WarnsOnceShowsTheStatusAndIsNotSentAgain) {
    DvSheet s(three_columns());
    LogCapture log;
    s.source->set_sort(SortSpec{"no such column", true});
    s.table.restart_window();
    const size_t sent = s.queue->spawned;
    s.drain();
    EXPECT_EQ(s.queue->spawned, sent);
    ASSERT_TRUE(s.table.recalc.status_text);
    EXPECT_EQ(s.table.recalc.status_text->rfind("fetch_window: ", 0), 0u) << *s.table.recalc.status_text;
    EXPECT_NE(s.table.recalc.status_text->find("no such column"), std::string::npos);
    EXPECT_EQ(log.count("WARN"), 1u) << log.text();
    EXPECT_NE(log.text().find("[fetch_window] window at row 0 failed: "), std::string::npos) << log.text();
    EXPECT_FALSE(s.table.data.window_fetch_in_flight);
    // Scrolling asks for the same window: nothing is sent.
    for (uint64_t row : {0u, 1u, 5u}) s.table.ensure_rows_loaded(row);
    EXPECT_EQ(s.queue->spawned, sent);
    EXPECT_EQ(log.count("WARN"), 1u);
    // A new sort sends it again.
    s.source->set_sort(std::nullopt);
    s.table.restart_window();
    s.drain();
    EXPECT_EQ(s.queue->spawned, sent + 1);
    EXPECT_EQ(s.shown(1, 1), "apple");
}

// --- the copy into data_rw behind the first window -------------------------

std::string one_text(LazySource& source, const std::string& sql) {
    auto rows = source.with_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    EXPECT_TRUE(rows.ok()) << (rows ? "" : rows.message());
    return rows && !rows->empty() && !rows->front().empty() ? rows->front()[0] : "<none>";
}

// Holds a background copy between its copy and its switch until released.
struct CopyHold {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::function<void()> hook() {
        auto f = released;
        return [f] { f.wait(); };
    }
};

TEST(CopyBehindTheFirstWindow, LoadedCsvShowsItsWindowFromTheViewThenSwitches) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vx_copy_gate_csv";
    std::filesystem::create_directories(dir);
    const std::filesystem::path csv = dir / "rows.csv";
    {
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                         "COPY (SELECT range AS n, 'r' || range AS label FROM range(50000)) TO '" +
                                             csv.string() + "' (HEADER, DELIMITER ',')"));
    }
    auto loaded = load_file(csv, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    std::shared_ptr<LazySource> source = loaded->lazy_source;
    ASSERT_TRUE(source);
    EXPECT_EQ(loaded->rows.size(), 10'000u) << "the first window came with the load";
    EXPECT_EQ(loaded->rows[1], (TextRow{"0", "r0"}));
    source->wait_for_copy();
    EXPECT_TRUE(source->materialized());
    EXPECT_EQ(source->copy_epoch(), 1u);
    EXPECT_NE(one_text(*source, "SELECT sql FROM duckdb_views() WHERE view_name = 'data'").find("data_rw"),
              std::string::npos);
    // Scan order kept: each row is at its grid position.
    EXPECT_EQ(one_text(*source, "SELECT CAST(label AS VARCHAR) FROM data_rw WHERE rowid = 31337"), "r31337");
    std::filesystem::remove_all(dir);
}

TEST(CopyBehindTheFirstWindow, WriteThroughWaitsForTheCopyAndLandsInDataRw) {
    auto source = testing::make_source(false);
    CopyHold hold;
    source->start_background_copy(hold.hook());
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};
    sheet.load_dataset(testing::dataset_over(source, false));
    testing::drain(*queue, sheet);
    EXPECT_FALSE(source->materialized()) << "the window came from the view";
    EXPECT_EQ(sheet.cell_input_text(1, 1), "apple");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold.release.set_value();
    });
    ASSERT_FALSE(enter_cell_text(sheet, 1, 1, "edited"));
    releaser.join();
    EXPECT_TRUE(source->materialized());
    EXPECT_EQ(source->copy_epoch(), 1u) << "one copy, the background one";
    EXPECT_EQ(one_text(*source, "SELECT t FROM data_rw WHERE rowid = 0"), "edited");
    EXPECT_EQ(one_text(*source, "SELECT t FROM data_rw WHERE rowid = 1"), "Apple");
    EXPECT_EQ(one_text(*source, "SELECT t FROM data LIMIT 1"), "edited") << "data reads the table";
}

TEST(CopyBehindTheFirstWindow, WindowReadBeforeTheSwitchIsDroppedAndReadAgain) {
    auto source = testing::make_source(false);
    DvSheet s(source);
    CopyHold hold;
    source->start_background_copy(hold.hook());
    const size_t sent = s.queue->spawned;
    s.source->set_sort(SortSpec{"n", false});
    s.table.restart_window();
    ASSERT_EQ(s.queue->work.size(), 1u);
    testing::run_work(*s.queue, 0);  // read from the view
    hold.release.set_value();
    source->wait_for_copy();
    ASSERT_TRUE(source->materialized());
    testing::deliver(*s.queue, s.table, 0);
    EXPECT_EQ(s.table.data.dataset->rows.size(), 1u) << "the stale window did not land";
    EXPECT_EQ(s.queue->spawned, sent + 2) << "asked for again";
    s.drain();
    // Descending: the blank first, then 100 and 10.
    EXPECT_EQ(s.shown(1, 0), "");
    EXPECT_EQ(s.shown(2, 0), "100.0");
    EXPECT_EQ(s.shown(3, 0), "10.0");
}

TEST(CopyBehindTheFirstWindow, ASourceClosedDuringTheCopyStopsItQuietly) {
    LogCapture log;
    {
        auto source = testing::make_source(false);
        CopyHold hold;
        source->start_background_copy(hold.hook());
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            hold.release.set_value();
        });
        source.reset();  // waits for the copy, which does not switch
        releaser.join();
    }
    EXPECT_EQ(log.count("WARN"), 0u) << log.text();
}

TEST(CopyBehindTheFirstWindow, FailedCopyLeavesAUsableSheetAndAWarn) {
    // The rows past 50,000 fail when read, which only the full copy does.
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     "CREATE TABLE src AS SELECT range AS i FROM range(100000); "
                                     "CREATE VIEW data AS SELECT CASE WHEN i < 50000 THEN i ELSE "
                                     "CAST(error('copy refused') AS BIGINT) END AS n FROM src"));
    auto source = std::make_shared<LazySource>(testing::base_query({"n"}), std::vector<std::string>{"n"},
                                               std::move(*session), 100'000, false);
    LogCapture log;
    source->start_background_copy();
    source->wait_for_copy();
    EXPECT_FALSE(source->materialized());
    EXPECT_EQ(source->copy_epoch(), 0u);
    EXPECT_EQ(log.count("WARN"), 2u) << "the capped try, then the copy itself: " << log.text();
    EXPECT_EQ(log.count("[load_file] background copy into data_rw failed, reads stay on the view: "), 1u)
        << log.text();
    EXPECT_NE(log.text().find("copy refused"), std::string::npos);
    DvSheet s(source);
    EXPECT_EQ(s.shown(1, 0), "0");
    EXPECT_EQ(s.shown(9'000, 0), "8999");
    s.type(1, 1, "=A1*3");
    EXPECT_EQ(s.shown(4, 1), "9");
}

// --- criteria through SQL ------------------------------------------------------

// =COUNTIF typed into a Data View (criteria answered by DuckDB) gives the
// answer it gives on a Spreadsheet sheet: a blank cell (NULL or empty) is
// never counted, every other cell as the criteria language tests its text
// (texts compare by text order).
TEST(CriteriaInADataView, CountifGivesTheCriteriaLanguagesAnswer) {
    const std::vector<std::optional<std::string>> values = {
        "3.0", "1.5", std::nullopt, "10.0", "-2.0", "4.0", "apple", "x", "", " 5 ", "abc", "Apple", "\xC3\xA9"};
    std::string ddl = "CREATE TABLE src (v VARCHAR, w VARCHAR); INSERT INTO src VALUES ";
    for (size_t i = 0; i < values.size(); ++i) {
        ddl += (i ? ", (" : "(") + (values[i] ? platform::duck::quote_literal(*values[i]) : std::string("NULL")) +
               ", 'w')";
    }
    DvSheet view(source_over(ddl, {"v", "w"}, values.size(), false));
    for (const char* criterion : {"", "<5", "<>5", ">5", "=5", "apple", "a*", "<b", ">=3", "<>", "x", "?", ">-3",
                                  "<=1.5", "=APPLE", "\xC3\x89", "~*", "<>a*"}) {
        size_t want = 0;
        for (const auto& v : values)
            if (v && !v->empty()) want += functions::matches_criteria(*v, criterion) ? 1 : 0;
        view.type(1, 1, "=COUNTIF(A:A, \"" + std::string(criterion) + "\")");
        EXPECT_EQ(view.value(1, 1), std::to_string(want)) << "criterion '" << criterion << "'";
    }
    // A numeric column takes the value compare; its NULL is a blank.
    DvSheet numbers(three_columns());
    for (const auto& [criterion, want] : std::vector<std::pair<std::string, std::string>>{
             {"<5", "5"}, {">=3", "4"}, {"", "0"}, {"<>5", "7"}, {"=1.5", "1"}, {"<>", "7"}}) {
        numbers.type(1, 1, "=COUNTIF(A:A, \"" + criterion + "\")");
        EXPECT_EQ(numbers.value(1, 1), want) << "criterion '" << criterion << "'";
    }
}

// Types COUNTIF, COUNTIFS and SUMIF with each criterion over the `rows` data
// rows (A2 down, the sums over column B) into C2 of the Data View and into C21
// of the plain sheet, and expects both to show the same value.
void expect_criteria_alike(DvSheet& view, DataTable& plain, HostQueue& queue, size_t rows,
                           std::initializer_list<const char*> criteria) {
    const std::string last = std::to_string(rows + 1);
    for (const char* criterion : criteria) {
        for (const std::string& formula :
             {"=COUNTIF(A2:A" + last + ", \"" + criterion + "\")",
              "=COUNTIFS(A2:A" + last + ", \"" + criterion + "\")",
              "=SUMIF(A2:A" + last + ", \"" + criterion + "\", B2:B" + last + ")"}) {
            view.type(1, 2, formula);
            ASSERT_FALSE(enter_cell_text(plain, 20, 2, formula));
            testing::drain(queue, plain);
            EXPECT_EQ(view.value(1, 2), plain.stored_value_text(20, 2)) << formula;
        }
    }
}

// The same COUNTIF, COUNTIFS and SUMIF over the same cells answer alike in a
// Data View and on a Spreadsheet sheet: COUNTIF skips blanks, the
// multi-criteria form and SUMIF test a blank as the empty text.
TEST(CriteriaInADataView, TheAnswerDoesNotDependOnTheSheetsMode) {
    const std::vector<std::optional<std::string>> values = {"3", std::nullopt, "10", "apple", "", "-2", "7"};
    std::string ddl = "CREATE TABLE src (v VARCHAR, w VARCHAR); INSERT INTO src VALUES ";
    for (size_t i = 0; i < values.size(); ++i) {
        ddl += (i ? ", (" : "(") + (values[i] ? platform::duck::quote_literal(*values[i]) : std::string("NULL")) +
               ", '1')";
    }
    DvSheet view(source_over(ddl, {"v", "w"}, values.size(), false));
    auto queue = std::make_shared<HostQueue>();
    DataTable plain{std::make_unique<QueueHost>(queue)};
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] && !values[i]->empty()) ASSERT_FALSE(enter_cell_text(plain, i + 1, 0, *values[i]));
        ASSERT_FALSE(enter_cell_text(plain, i + 1, 1, "1"));
    }
    testing::drain(*queue, plain);
    ASSERT_NO_FATAL_FAILURE(
        expect_criteria_alike(view, plain, *queue, values.size(), {"", "<5", "<>5", ">5", "apple", "<>"}));
}

// Over an integer column (compared as integers in SQL) and a floating one,
// COUNTIF, COUNTIFS and SUMIF answer as the same numbers do on a Spreadsheet
// sheet, blanks (NULL) included.
TEST(CriteriaInADataView, TypedColumnsAnswerAsInMemory) {
    const std::vector<std::optional<std::string>> values = {"3",  std::nullopt, "10", "-2",          "7",
                                                            "5",  "0",          "-7", "123456789012", "5"};
    for (const char* type : {"BIGINT", "INTEGER", "DOUBLE"}) {
        SCOPED_TRACE(type);
        std::string ddl = fmt::format("CREATE TABLE src (v {}, w BIGINT); INSERT INTO src VALUES ", type);
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string v = values[i] ? *values[i] : "NULL";
            ddl += fmt::format("{}({}, {})", i ? ", " : "", std::string_view(type) == "INTEGER" && v == "123456789012"
                                                               ? "12345" : v, i + 1);
        }
        DvSheet view(source_over(ddl, {"v", "w"}, values.size(), false));
        auto queue = std::make_shared<HostQueue>();
        DataTable plain{std::make_unique<QueueHost>(queue)};
        for (size_t i = 0; i < values.size(); ++i) {
            std::string v = values[i] ? *values[i] : "";
            if (std::string_view(type) == "INTEGER" && v == "123456789012") v = "12345";
            if (!v.empty()) ASSERT_FALSE(enter_cell_text(plain, i + 1, 0, v));
            ASSERT_FALSE(enter_cell_text(plain, i + 1, 1, std::to_string(i + 1)));
        }
        testing::drain(*queue, plain);
        ASSERT_NO_FATAL_FAILURE(expect_criteria_alike(view, plain, *queue, values.size(),
                                                      {"", "<5", "<>5", ">5", "=5", "5", ">=-2", "<=-7", ">5.5",
                                                       "<0.5", "<>", ">123456789011", "=-0", "apple", "<>-7"}));
    }
}

// A bounded span in a Data View counts the data rows it covers on the grid:
// A2 is the first data row, and the header row A1 holds none.
TEST(CriteriaInADataView, BoundedSpansCoverTheRowsTheyShow) {
    const std::vector<std::string> values = {"3", "1.5", "10", "-2", "4", "apple", "x", "7"};
    std::string ddl = "CREATE TABLE src (v VARCHAR, w VARCHAR); INSERT INTO src VALUES ";
    for (size_t i = 0; i < values.size(); ++i)
        ddl += (i ? ", (" : "(") + platform::duck::quote_literal(values[i]) + ", 'w')";
    DvSheet view(source_over(ddl, {"v", "w"}, values.size(), false));
    const struct {
        const char* span;
        size_t first;  // sheet rows as the reference names them
        size_t last;
    } spans[] = {{"A2:A4", 2, 4}, {"A3:A8", 3, 8}, {"A1:A5", 1, 5}, {"A5:A5", 5, 5}, {"A2:A100", 2, 9}};
    for (const auto& sp : spans) {
        for (const char* criterion : {"<5", "a*", ">=3"}) {
            size_t want = 0;
            for (size_t row = std::max<size_t>(sp.first, 2); row <= sp.last; ++row)
                want += functions::matches_criteria(values[row - 2], criterion) ? 1 : 0;
            view.type(1, 1, std::string("=COUNTIF(") + sp.span + ", \"" + criterion + "\")");
            EXPECT_EQ(view.value(1, 1), std::to_string(want)) << sp.span << " '" << criterion << "'";
        }
    }
}






}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// The aggregates over a derived column read its value in every row of the
// view, as over a column of the data and as the footer's summary does: they
// showed #DATASOURCE! ("Data source is not loaded or unavailable") for a
// column the view computes, also as the value or tested column of SUMIF and
// COUNTIF. They follow a redefinition and the view's sort.
TEST(DerivedColumns, AggregatesOverADerivedColumnReadEveryRow) {
    DvSheet s(large(true));
    s.type(1, 2, "=A1*2");
    const struct {
        const char* formula;
        const char* value;
    } cases[] = {
        // n = 0 .. 29999, so twice it sums to 2 * 449985000.
        {"=SUM(C2:C30001)", "899970000"}, {"=SUM(C:C)", "899970000"}, {"=COUNT(C:C)", "30000"},
        {"=MAX(C:C)", "59998"},           {"=MIN(C2:C30001)", "0"},   {"=AVERAGE(C2:C30001)", "29999"},
        {"=SUM(C2:C11)", "90"},
        // k = n * 7919 mod 101; the derived column as the value and as the
        // tested column of the criteria aggregates.
        {"=SUMIF(B:B, 5, C:C)", "8904060"},  {"=COUNTIF(C:C, \">59990\")", "4"},
        {"=SUMIFS(C:C, C:C, \"<10\", B:B, \">0\")", "20"},
    };
    uint64_t row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        s.type(row, 5, c.formula);
        EXPECT_EQ(s.value(row, 5), c.value);
        ++row;
    }
    // The footer's summary of the column gives the same sum.
    const auto summary = summarize_derived_column(*s.source, s.table.data.derived_columns->at(2).sql, 0, kSpanToEnd);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->sum, s.value(1, 5));

    // A redefinition reaches the formulas over the column.
    s.type(1, 2, "=A1*3");
    EXPECT_EQ(s.value(1, 5), "1349955000");
    s.type(1, 2, "=A1*2");
    EXPECT_EQ(s.value(1, 5), "899970000");
    // Sorted by n from the largest, the first ten rows are 29990 .. 29999.
    s.table.sort_by_column(0, false);
    s.drain();
    s.table.recalc_after_reorder();
    s.drain();
    EXPECT_EQ(s.value(7, 5), "599890");
    EXPECT_EQ(s.value(1, 5), "899970000");
}

}  // namespace
}  // namespace datatable
