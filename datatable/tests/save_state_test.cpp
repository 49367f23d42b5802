// The sheet's save state: the grid as texts with its overlays, the copied
// view and format members, and a Data View's relation exported as Parquet.

#include "datatable/save_state.h"

#include "datatable/editing/write_through.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace datatable::testing {
namespace {

// Checks what a sheet's save state holds after its content, view, filter or derived columns
// change, and when a Parquet export is refused. Each test builds a sheet, lets queued work finish
// where there is any, and compares the state it gets from saved(). The Parquet tests write the
// exported bytes to a scratch file and query it through a new in-memory DuckDB session, so names
// and values are judged by what the file holds. There a FreshTempDir has to exist before the save,
// because it points TMPDIR at the folder that is later searched for leftovers.
SheetSaveState saved(const DataTable& t, std::string_view name = "Sheet1") {
    auto s = t.save_state(name);
    EXPECT_TRUE(s.ok()) << s.message();
    // A failed save has already been recorded by the EXPECT; the default state lets the caller run
    // on without reading a result that holds no value.
    return s ? std::move(*s) : SheetSaveState{};
}

TEST(SaveState, PlainSheetGrid) {
    DataTable empty = make_sheet();
    EXPECT_TRUE(saved(empty).rows.empty());
    EXPECT_EQ(saved(empty).headers.size(), 26u);

    DataTable t = make_sheet();
    // Row index 4 gives five grid rows, but column 30 lies past the 26 grid columns. The text is
    // therefore found only in cell_texts, and each grid row is 26 empty strings.
    t.set_cell_text(4, 30, "far right");
    const SheetSaveState s = saved(t, "Tab");
    EXPECT_EQ(s.name, "Tab");
    ASSERT_EQ(s.rows.size(), 5u);
    for (const auto& row : s.rows) EXPECT_EQ(row, std::vector<std::string>(26));
    EXPECT_EQ(s.cell_texts, t.content.cell_texts);  // shared, not copied
    EXPECT_EQ(s.cell_texts->at(Cell{4, 30}), "far right");

    // A later edit copies the map first: the save state keeps what it took.
    t.set_cell_text(0, 0, "later");
    EXPECT_FALSE(s.cell_texts->count(Cell{0, 0}));
}

TEST(SaveState, TextsFormulasSpillsAndDrawnBlocks) {
    TypedSheet s;
    s.type("A1", "x");
    s.type("B1", "=1+1");
    s.type("C1", "=SAMPLE.NORMAL(0,1,3,seed=42)");
    s.type("E1", "=SEQUENCE(2)");
    drain(*s.queue, s.table);
    const std::string drawn = value_in(s.table, "C2");
    // Without this, the comparison with drawn further down would also pass if both sides were
    // empty.
    ASSERT_FALSE(drawn.empty());
    ASSERT_TRUE(s.table.spill.spill_anchors->count(at("C2")));
    // A spilled cell with an empty text of its own shows the spilled value.
    s.table.set_cell_text(1, 2, "");
    SheetSaveState st = saved(s.table);
    // The lowest cell with a text of its own is C2, so the third row is there only because the
    // drawn block reaches C3.
    ASSERT_EQ(st.rows.size(), 3u);
    EXPECT_EQ(st.rows[0][0], "x");
    EXPECT_EQ(st.rows[0][1], "=1+1");
    EXPECT_EQ(st.rows[1][2], drawn);
    EXPECT_EQ(st.rows[2][2], value_in(s.table, "C3"));
    // The drawn block's anchor saves its first value, every digit of the
    // draw (the grid shows -1.17908560128); a dynamic array's anchor keeps
    // its formula, its spilled texts follow.
    EXPECT_EQ(value_in(s.table, "C1"), "-1.17908560128");
    EXPECT_EQ(st.rows[0][2], "-1.1790856012774076");
    EXPECT_EQ(st.rows[0][4], "=SEQUENCE(2)");
    EXPECT_EQ(st.rows[1][4], "2");
    // The blocks come in column order, C before E. The block in C1:C3 has an end_row of 3 while
    // its last row index is 2.
    ASSERT_EQ(st.array_blocks.size(), 2u);
    EXPECT_EQ(st.array_blocks[0].col, 2u);
    EXPECT_EQ(st.array_blocks[0].block.end_row, 3u);
    EXPECT_EQ(st.array_blocks[1].col, 4u);

    // An anchor without a first value keeps its formula text.
    s.table.spill.formula_cache[at("C1")].display.clear();
    EXPECT_EQ(saved(s.table).rows[0][2], "=SAMPLE.NORMAL(0,1,3,seed=42)");
}

TEST(SaveState, ViewMembersAreCopied) {
    DataTable t = make_sheet();
    t.view.hidden_rows = {9, 2, 5};
    t.view.cursor = Cell{3, 4};
    t.view.frozen_rows = 2;
    t.view.scroll_offset = {120.0f, 40.0f};
    // A list of filter columns does not switch the filter on: filter_enabled is still false, so
    // the first state has no filter_state.
    t.filter.filter_cols = std::make_shared<std::vector<uint64_t>>(std::vector<uint64_t>{1});
    SheetSaveState s = saved(t);
    // The rows were given as 9, 2, 5; the saved list has to come out ascending.
    EXPECT_EQ(s.hidden_rows, (std::vector<uint64_t>{2, 5, 9}));
    EXPECT_EQ(s.cursor_row, 3u);
    EXPECT_EQ(s.cursor_col, 4u);
    EXPECT_EQ(s.frozen_rows, 2u);
    EXPECT_FLOAT_EQ(s.scroll_x, 120.0f);
    EXPECT_FALSE(s.filter_state);  // the autofilter is off

    t.filter.filter_enabled = true;
    t.filter.header_row = 0;
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    (*columns)[1].chosen = std::set<std::string>{"b", "a"};
    (*columns)[2].values = {"x"};
    t.filter.columns = columns;
    t.view.cursor.reset();
    s = saved(t);
    ASSERT_TRUE(s.filter_state);
    EXPECT_EQ(s.filter_state->filter_cols, std::vector<uint64_t>{1});
    // Column 2 lists values but has no chosen set, so only column 1 is saved, its choices in the
    // sorted order of the set.
    EXPECT_EQ(s.filter_state->columns.size(), 1u);
    EXPECT_EQ(s.filter_state->columns.at(1), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(s.cursor_row);
}

// --- Parquet export

// TMPDIR pointed at a fresh folder whose name holds an apostrophe, for the
// test's lifetime.
struct FreshTempDir {
    // The inner folder, such as /tmp/vx-save-XXXXXX/it's. Its parent is the one mkdtemp made, and
    // that is what the destructor removes.
    std::filesystem::path base;
    std::string previous;
    // Tells a TMPDIR that was set to an empty text from one that was not set, so the destructor
    // knows whether to restore or unset it.
    bool had_previous = false;
    FreshTempDir() {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vx-save-XXXXXX";
        // An apostrophe ends a single-quoted SQL string, so an export that put this path into a
        // statement without doubling it would fail.
        base = std::filesystem::path(::mkdtemp(pattern)) / "it's";
        std::filesystem::create_directories(base);
        if (const char* p = std::getenv("TMPDIR")) {
            // Copied before the setenv below, which may invalidate the pointer getenv returned.
            previous = p;
            had_previous = true;
        }
        ::setenv("TMPDIR", base.c_str(), 1);
    }
    ~FreshTempDir() {
        if (had_previous) ::setenv("TMPDIR", previous.c_str(), 1);
        else ::unsetenv("TMPDIR");
        // The engine may still be dropping its own scratch folder in it.
        std::error_code ec;
        // The comma operator makes ec the loop's condition: it stops at the first removal without
        // an error, or after five tries. Errors go to ec, so a folder that will not go away does
        // not throw out of the destructor.
        for (int tries = 0; tries < 5 && (std::filesystem::remove_all(base.parent_path(), ec), ec); ++tries) ec.clear();
    }
    // Counts regular files at any depth; a folder left empty adds nothing.
    size_t files_left() const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) n += entry.is_regular_file();
        return n;
    }
};

// The Parquet bytes read back: the column names and every row as texts.
std::vector<TextRow> read_back(const std::string& bytes, std::vector<std::string>* names = nullptr) {
    // Placed in /tmp directly, not under TMPDIR, so this copy is never counted by files_left.
    char pattern[] = "/tmp/vx-parquet-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::filesystem::path file = dir / "back.parquet";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before DuckDB opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    const std::string from = "read_parquet('" + file.string() + "')";
    if (names) {
        auto cols = duck_exec::query_text_rows(session->connection(), "SELECT column_name FROM (DESCRIBE SELECT * FROM " + from + ")");
        EXPECT_TRUE(cols.ok()) << cols.message();
        for (const TextRow& r : *cols) names->push_back(r.at(0));
    }
    // COLUMNS(*) applies the cast to every column, so numbers come back as texts too and can be
    // compared as such.
    auto rows = duck_exec::query_text_rows(session->connection(),
                                           "SELECT CAST(COLUMNS(*) AS VARCHAR) FROM " + from);
    EXPECT_TRUE(rows.ok()) << rows.message();
    std::filesystem::remove_all(dir);
    return rows ? std::move(*rows) : std::vector<TextRow>{};
}

struct ViewSheet {
    // Declared before table, whose host is built from it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable table{std::make_unique<QueueHost>(queue)};
    std::shared_ptr<Dataset> dataset;
    ViewSheet(std::shared_ptr<LazySource> source, bool data_view) : dataset(dataset_over(std::move(source), data_view)) {
        table.load_dataset(dataset);
        drain(*queue, table);
    }
};

TEST(SaveState, DataViewRelationAsParquet) {
    for (bool materialized : {false, true}) {
        ViewSheet s(make_source(materialized), true);
        // Sheet row 0 is the header, so sheet row 2 is the second data row, found at rows[1] in
        // the export.
        if (materialized) ASSERT_TRUE(write_edit_to_source(*s.dataset, 2, 1, "pear").ok());
        // Made after the source, so whatever files_left finds was written during the save or
        // later.
        FreshTempDir tmp;
        const SheetSaveState st = saved(s.table);
        ASSERT_TRUE(st.parquet);
        EXPECT_EQ(st.rows.size(), 9u);  // the window held: header and eight rows
        std::vector<std::string> names;
        const std::vector<TextRow> rows = read_back(*st.parquet, &names);
        EXPECT_EQ(names, kNames);  // q"uote selected with its quote doubled
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(rows[0][1], "apple");
        EXPECT_EQ(rows[1][1], materialized ? "pear" : "Apple");  // the edit is in data_rw
        EXPECT_EQ(rows[3][3], "4");
        EXPECT_EQ(tmp.files_left(), 0u);
    }
}

TEST(SaveState, DerivedColumnsInColumnOrderAndTheirFailures) {
    ViewSheet s(make_source(true), true);
    // Added in reverse, yet the file must list column 4 before column 5. The formula of column 5
    // reads E2, which is column 4, so one derived column builds on another.
    auto derived = std::make_shared<DerivedColumns>();
    (*derived)[5] = DerivedColumn{"=E2+1", "plus_one", {}};
    (*derived)[4] = DerivedColumn{"=A2*2", "double_n", {}};
    s.table.data.derived_columns = derived;
    FreshTempDir tmp;
    std::vector<std::string> names;
    const std::vector<TextRow> rows = read_back(*saved(s.table).parquet, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"n", "t", "s", "q\"uote", "double_n", "plus_one"}));
    ASSERT_FALSE(rows.empty());
    // The first row has n = 3: 3 * 2 = 6, then 6 + 1 = 7.
    EXPECT_EQ(rows[0][4], "6.0");
    EXPECT_EQ(rows[0][5], "7.0");

    struct Case {
        const char* formula;
        const char* message_part;
    } cases[] = {
        {"=SUM(A2)", "save_state: derived column \"bad\": function `SUM` is not available"},
        {"=A2*\"x\"", "save_state: execute_batch failed: "},
    };
    // The first formula is refused by name before any result, the second fails when the statement
    // is executed. Each pass replaces the whole map, so the previous bad column is gone.
    for (const Case& c : cases) {
        s.table.data.derived_columns = std::make_shared<DerivedColumns>(DerivedColumns{{4, DerivedColumn{c.formula, "bad", {}}}});
        auto failed = s.table.save_state("Sheet1");
        ASSERT_FALSE(failed.ok()) << c.formula;
        // rfind from position 0 matches only at the start, so the text that follows the prefix may
        // vary.
        EXPECT_EQ(failed.message().rfind(c.message_part, 0), 0u) << failed.message();
        EXPECT_EQ(tmp.files_left(), 0u) << c.formula;
    }
}

TEST(SaveState, ExportRefusalsAndSpreadsheetModeWithoutBytes) {
    DataTable plain = make_sheet();
    EXPECT_EQ(plain.export_parquet().message(), "no dataset");
    // For a sheet that is not a data view the save still succeeds; it just carries no Parquet
    // bytes.
    EXPECT_FALSE(saved(plain).parquet);

    ViewSheet in_memory(make_source(false), false);
    EXPECT_EQ(in_memory.table.export_parquet().message(), "not a data-view sheet");
    EXPECT_FALSE(saved(in_memory.table).parquet);

    auto queue = std::make_shared<HostQueue>();
    DataTable no_source(std::make_unique<QueueHost>(queue));
    auto d = std::make_shared<Dataset>(Dataset::from_rows("d", {"a"}, {{"1"}}));
    // Marked as a data view, but its rows were given directly, so the export gets past the mode
    // check and stops at the missing source.
    d->data_view = true;
    no_source.load_dataset(d);
    EXPECT_EQ(no_source.export_parquet().message(), "no lazy source");
}

}  // namespace
}  // namespace datatable::testing
