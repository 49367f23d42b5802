// Data files opened as tabs: the open-file flow by extension, the CSV
// import dialog's Load, the "Loading…" tab filled or removed when its
// background load ends, and the guesses the dialog opens with.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <shared_mutex>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "src/bars/selection_summary.h"
#include "src/bars/sql_bar.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

class DataFiles : public testing::AppFixture {
protected:
    void TearDown() override { dispatcher->run_until_parked(); }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    void open(const fs::path& p) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(p, cx); });
    }
    // The import dialog's Load with these choices.
    void import_csv(const fs::path& p, char32_t delimiter, bool header, uint32_t skip = 0) {
        open(p);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            ASSERT_TRUE(a.query.csv_import);
            a.query.csv_import->delimiter = delimiter;
            a.query.csv_import->header = header;
            a.query.csv_import->skip_rows = skip;
            a.load_csv_import(cx);
        });
    }
    std::vector<std::string> sheet_row(const Tab& t, size_t row) const {
        const auto& ds = t.sheet()->read().data.dataset;
        if (!ds || row >= ds->rows.size()) return {};
        return ds->rows[row];
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    // The SQL bar's run of `sql`: the result sheet's rows, header first, or
    // the failure card's title.
    std::vector<std::vector<std::string>> query_rows(const std::string& sql) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.ensure_query_tab(cx).editor.update(
                app, [&](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) { t.set_text(sql, tcx); });
            a.run_query(cx);
        });
        dispatcher->run_until_parked();
        const Tab* t = active();
        if (!t || !t->temporary || !t->sheet() || !t->sheet()->read().data.dataset)
            return {{messages().empty() ? "(no result)" : messages().back()}};
        return t->sheet()->read().data.dataset->rows;
    }
    testing::TestFolder folder{"vx-data-files-"};
    const fs::path& dir = folder.path;
};

TEST_F(DataFiles, ATabShowsLoadingAtOnceAndFillsWhenTheLoadEnds) {
    const fs::path p = write("people.json", R"([{"name":"ada","age":36},{"name":"alan","age":41}])");
    open(p);
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "people"}));
    EXPECT_TRUE(tab(0, 1).loading);
    EXPECT_EQ(state().workspace.panes[0].active, 1u);
    dispatcher->run_until_parked();
    EXPECT_FALSE(tab(0, 1).loading);
    EXPECT_EQ(sheet_row(tab(0, 1), 1), (std::vector<std::string>{"ada", "36"}));
    EXPECT_TRUE(state().focus_active_sheet);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DataFiles, JsonLinesAndParquetOpenAtOnceWithoutTheDialog) {
    const fs::path jsonl = write("events.jsonl", "{\"k\":1}\n{\"k\":2}\n");
    open(jsonl);
    dispatcher->run_until_parked();
    EXPECT_FALSE(state().query.csv_import);
    EXPECT_EQ(sheet_row(tab(0, 1), 2), (std::vector<std::string>{"2"}));
    // A Parquet file written through the window's query database.
    const fs::path parquet = dir / "facts.parquet";
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        auto done = a.query.query_conn->connection.execute("COPY (SELECT 7 AS v) TO '" + parquet.string() + "' (FORMAT PARQUET)");
        ASSERT_TRUE(done) << done.message();
    });
    open(parquet);
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0).back(), "facts");
    EXPECT_EQ(sheet_row(tab(0, 2), 1), (std::vector<std::string>{"7"}));
}

TEST_F(DataFiles, TheCsvDialogOpensWithItsGuessesAndLoadsWithItsChoices) {
    const fs::path p = write("scores.csv", "name;score\nann;3\nbob;4\n");
    open(p);
    ASSERT_TRUE(state().query.csv_import);
    EXPECT_EQ(state().query.csv_import->delimiter, U';');
    EXPECT_TRUE(state().query.csv_import->header);
    EXPECT_EQ(state().query.csv_import->default_name, "scores");
    EXPECT_EQ(names(0).size(), 1u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    EXPECT_FALSE(state().query.csv_import);
    EXPECT_TRUE(tab(0, 1).loading);
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet_row(tab(0, 1), 0), (std::vector<std::string>{"name", "score"}));
    EXPECT_EQ(sheet_row(tab(0, 1), 2), (std::vector<std::string>{"bob", "4"}));
}

// A data file that is not there says so at once: no import dialog, no tab.
TEST_F(DataFiles, AMissingFileIsReportedBeforeAnyDialog) {
    for (const char* name : {"missing.csv", "missing.json"}) {
        const fs::path p = dir / name;
        open(p);
        dispatcher->run_until_parked();
        EXPECT_FALSE(state().query.csv_import) << name;
        EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"})) << name;
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().back(), "Failed to open file: " + p.string() + ": No such file or directory");
    }
}

// A file opened as a tab is new to the project: the project has changed.
TEST_F(DataFiles, AnOpenedTabIsUnsavedWork) {
    EXPECT_FALSE(state().has_unsaved_changes(app));
    open(write("people.json", R"([{"name":"ada"}])"));
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "people"}));
    EXPECT_TRUE(state().has_unsaved_changes(app));
}

TEST_F(DataFiles, LoadWithoutAPendingImportDoesNothing) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    EXPECT_EQ(names(0).size(), 1u);
    EXPECT_EQ(state().workspace.sheet_counter, 1u);
}

TEST_F(DataFiles, AFailedLoadRemovesItsTabAndShowsTheErrorsTab) {
    const fs::path p = write("gone.csv", "a\n1\n");
    open(p);
    fs::remove(p);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Errors"}));
    ASSERT_NE(active(), nullptr);
    EXPECT_EQ(active()->name, "Errors");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().rfind("Failed to load CSV: ", 0), 0u) << messages().back();
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
    // The counter moved for the failed load: the next sheet is "Sheet 3".
    add_sheet();
    EXPECT_EQ(names(0).back(), "Sheet 3");
}

TEST_F(DataFiles, NamesComeFromTheStemAndStayUnique) {
    const fs::path a = write("report.final.json", "[{\"a\":1}]");
    open(a);
    const fs::path sales = write("sales.json", "[{\"a\":1}]");
    open(sales);
    open(sales);
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "report.final", "sales", "sales (2)"}));
    // The name map and the tabs agree after the loads.
    EXPECT_EQ(state().workspace.tab_names.id_of("sales (2)"), tab(0, 3).id);
}

// SQL finds sheets by name without regard to case: a file opened beside a
// sheet named "Sales" gets a name of its own, and a query reaches its rows,
// not the other sheet's.
TEST_F(DataFiles, AFileNamedLikeASheetInAnotherCaseGetsANameOfItsOwn) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Sales", cx);
        a.active_sheet()->update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "region"));
            ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "north"));
        });
    });
    open(write("sales.json", R"([{"amount":5}])"));
    import_csv(write("SALES.csv", "amount\n7\n"), U',', true);
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sales", "sales (2)", "SALES (3)"}));
    struct Case {
        const char* sql;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        {"SELECT * FROM \"sales (2)\"", {{"amount"}, {"5"}}},
        {"SELECT * FROM \"SALES (3)\"", {{"amount"}, {"7"}}},
        {"SELECT * FROM sales", {{"A"}, {"region"}, {"north"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(query_rows(c.sql), c.rows) << c.sql;
}

TEST_F(DataFiles, TheDialogNameIsUsedUntrimmedAndAnEmptyOneTakesTheStem) {
    const fs::path p = write("q.csv", "a\n1\n");
    for (const char* typed : {"  ", ""}) {
        open(p);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.query.csv_import->name_input = cx.app().new_entity<widgets::TextInput>(
                [&](ui::Context<widgets::TextInput>& icx) {
                    widgets::TextInput input(icx, {});
                    input.set_text(typed, icx);
                    return input;
                });
            a.load_csv_import(cx);
        });
    }
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "  ", "q"}));
}

TEST_F(DataFiles, TheLoadFindsItsTabByIdAfterItMovedPane) {
    const fs::path p = write("moved.json", "[{\"a\":5}]");
    open(p);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);
        a.move_tab(0, 1, 1, 1, cx);
    });
    ASSERT_EQ(names(1), (std::vector<std::string>{"Sheet 1", "moved"}));
    dispatcher->run_until_parked();
    EXPECT_FALSE(tab(1, 1).loading);
    EXPECT_EQ(sheet_row(tab(1, 1), 1), (std::vector<std::string>{"5"}));
}

TEST_F(DataFiles, ATabClosedWhileLoadingReportsNothing) {
    const fs::path p = write("late.json", "[{\"a\":1}]");
    open(p);
    const SheetHandle sheet = *tab(0, 1).sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_TRUE(messages().empty());
    // The orphaned sheet object still got its data.
    EXPECT_TRUE(sheet.read().data.dataset != nullptr);
}

TEST_F(DataFiles, AMirroredDataViewIsOneSqlView) {
    configs::Config c = configs::Config::defaults();
    c.spreadsheet_threshold = 0;  // every file becomes a Data View
    configs::install_config(app, std::move(c));
    open(write("big.json", "[{\"a\":1},{\"a\":2}]"));
    dispatcher->run_until_parked();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 1, cx); });
    std::vector<SheetSource> sources = state().sheet_sources();
    // Besides the in-memory "Sheet 1", the Data View once.
    std::erase_if(sources, [](const SheetSource& s) { return s.path.empty(); });
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].tab_name, "big");
}

TEST_F(DataFiles, ProjectFilesGoToTheProjectReader) {
    // The recent projects are recorded under this test's own HOME.
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", dir.c_str(), 1);
    // One at a time: only the newest of several opens in flight is shown.
    for (const char* name : {"book.vantor", "book.xlsx", "book.ods", "book.CSV"}) {
        open(dir / name);
        dispatcher->run_until_parked();
    }
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_EQ(messages().size(), 4u);
    for (const std::string& m : messages()) EXPECT_EQ(m.rfind("Failed to open file: ", 0), 0u) << m;
    EXPECT_EQ(names(0).size(), 1u);
    EXPECT_EQ(state().project.recent_projects.size(), 4u);
}

// What a CSV opened through the dialog's Load puts into its sheet, cell by
// cell: the texts the sheet holds (leading zeros, dates, times, booleans,
// empty and quoted fields as written), the column kinds and starting
// widths, and what formulas read from them; a file the reader refuses
// leaves no tab, only its message.
TEST_F(DataFiles, EveryCellOfAnImportedCsv) {
    using Kind = sheetcore::ColumnKind::Kind;
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* file;
        const char* content;
        char32_t delimiter;
        bool header;
        uint32_t skip;
        Rows rows;  // the header row first; none when the load fails
        std::vector<Kind> kinds;
        std::vector<float> widths;
        const char* count;  // =COUNT(A1:J10)
        const char* sum;    // =SUM(A1:J10)
        const char* error;  // the failure's start
    };
    const Case cases[] = {
        {"mixed.csv",
         "id,code,when,at,flag,amount,note\n"
         "1,007,2024-01-31,08:30,true,1.50,\n"
         "2,010,2024-02-29,23:59:59,false,-3,\"a, quoted \"\"x\"\"\"\n"
         "3,,2023-12-01,00:00,TRUE,1e3,plain\n",
         U',', true, 0,
         {{"id", "code", "when", "at", "flag", "amount", "note"},
          {"1", "007", "2024-01-31", "08:30", "true", "1.50", ""},
          // A doubled quote inside a quoted field is one quote.
          {"2", "010", "2024-02-29", "23:59:59", "false", "-3", "a, quoted \"x\""},
          {"3", "", "2023-12-01", "00:00", "TRUE", "1e3", "plain"}},
         {Kind::Integer, Kind::Integer, Kind::Date, Kind::Time, Kind::Boolean, Kind::Float, Kind::Text},
         {48, 52, 94, 80, 59, 66, 115}, "8", "60248.5", nullptr},
        {"header_only.csv", "a,b\n", U',', true, 0, {{"a", "b"}}, {Kind::Text, Kind::Text}, {48, 48}, "0", "0",
         nullptr},
        {"skipped.csv", "junk line\nx;1\ny;2\n", U';', false, 1, {{"col1", "col2"}, {"x", "1"}, {"y", "2"}},
         {Kind::Text, Kind::Integer}, {52, 52}, "2", "3", nullptr},
        // Widths count characters, not bytes, and stop at 320.
        {"wide.csv",
         "name,long,n\n"
         "\xe3\x82\xa2\xe3\x82\xa4\xe3\x82\xa6\xe3\x82\xa8\xe3\x82\xaa\xe3\x82\xab\xe3\x82\xad\xe3\x82\xaf\xe3\x82\xb1,"
         "a text of more than fifty characters; long enough to clamp,22\n",
         U',', true, 0,
         {{"name", "long", "n"},
          {"\xe3\x82\xa2\xe3\x82\xa4\xe3\x82\xa6\xe3\x82\xa8\xe3\x82\xaa\xe3\x82\xab\xe3\x82\xad\xe3\x82\xaf\xe3\x82\xb1",
           "a text of more than fifty characters; long enough to clamp", "22"}},
         {Kind::Text, Kind::Text, Kind::Integer}, {87, 320, 48}, "1", "22", nullptr},
        {"multiline.csv", "k,v\n1,\"line one\nline two\"\n2,\"\"\n", U',', true, 0,
         {{"k", "v"}, {"1", "line one\nline two"}, {"2", ""}}, {Kind::Integer, Kind::Text}, {48, 143}, "2", "3",
         nullptr},
        {"tabs.tsv", "when\tn\n01/02/2024\t 5 \n13/02/2024\t6\n", U'\t', true, 0,
         {{"when", "n"}, {"01/02/2024", " 5 "}, {"13/02/2024", "6"}}, {Kind::Date, Kind::Integer}, {94, 48}, "1",
         "11", nullptr},
        // Lines of different lengths: a short one gets empty cells, a longer
        // one a column of its own.
        {"ragged.csv", "a,b,c\n1,2,3\n4,5\n6,7,8,9\n", U',', true, 0,
         {{"a", "b", "c", "column3"}, {"1", "2", "3", ""}, {"4", "5", "", ""}, {"6", "7", "8", "9"}},
         {Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer}, {48, 48, 48, 73}, "9", "45", nullptr},
        {"badbyte.csv", "a,b\n1,\xff\n2,x\n", U',', true, 0, {}, {}, {}, nullptr, nullptr,
         "Failed to load CSV: the file is not UTF-8 text: line 2 holds the byte 0xFF, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        import_csv(write(c.file, c.content), c.delimiter, c.header, c.skip);
        dispatcher->run_until_parked();
        if (c.error) {
            const std::vector<std::string> now = names(0);
            EXPECT_EQ(std::count(now.begin(), now.end(), data_file_stem(c.file)), 0);
            EXPECT_EQ(std::count(now.begin(), now.end(), "Errors"), 1);
            ASSERT_FALSE(messages().empty());
            EXPECT_EQ(messages().back().rfind(c.error, 0), 0u) << messages().back();
            continue;
        }
        const Tab& t = tab(0, names(0).size() - 1);
        ASSERT_EQ(t.name, data_file_stem(c.file));
        ASSERT_TRUE(t.sheet());
        const SheetHandle sheet = *t.sheet();
        const std::shared_ptr<const datatable::Dataset> ds = sheet.read().data.dataset;
        ASSERT_TRUE(ds);
        EXPECT_FALSE(ds->lazy_source);
        EXPECT_EQ(ds->rows, c.rows);
        EXPECT_EQ(ds->total_rows, c.rows.size());
        std::vector<Kind> kinds;
        for (sheetcore::ColumnKind k : ds->column_kinds) kinds.push_back(k);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(ds->column_types, std::vector<std::string>(c.kinds.size(), "VARCHAR"));
        EXPECT_EQ(ds->column_widths, c.widths);
        EXPECT_EQ(sheet.read().view.col_widths, c.widths);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < c.rows[r].size(); ++col)
                EXPECT_EQ(sheet.read().cell_input_text(r, col), c.rows[r][col]) << r << "," << col;
        sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
            EXPECT_FALSE(datatable::enter_cell_text(s, 0, 20, "=COUNT(A1:J10)"));
            EXPECT_FALSE(datatable::enter_cell_text(s, 0, 21, "=SUM(A1:J10)"));
        });
        dispatcher->run_until_parked();
        EXPECT_EQ(sheet.read().stored_value_text(0, 20), c.count);
        EXPECT_EQ(sheet.read().stored_value_text(0, 21), c.sum);
    }
}

// A tab-separated file saved as UTF-16 with its byte order mark (as a
// spreadsheet program saves "Unicode text") opens through the dialog: the
// guesses read its text (tab, a header above a number), and the load shows
// its cells, which formulas read. Both were refused before: the guesses saw
// NUL bytes and the load failed with DuckDB's advice to set an encoding.
TEST_F(DataFiles, AUtf16FileOpensAsItsText) {
    using namespace std::string_literals;
    // Python's UTF-16 (little-endian, with the mark) of "name\tn\r\nZoë\t1\r\n李\t2\r\n".
    const std::string bytes = "\xFF\xFE\x6E\x00\x61\x00\x6D\x00\x65\x00\x09\x00\x6E\x00\x0D\x00\x0A\x00\x5A\x00\x6F"
                              "\x00\xEB\x00\x09\x00\x31\x00\x0D\x00\x0A\x00\x4E\x67\x09\x00\x32\x00\x0D\x00\x0A\x00"s;
    ASSERT_EQ(bytes.size(), 42u);
    open(write("export.tsv", bytes));
    ASSERT_TRUE(state().query.csv_import);
    EXPECT_EQ(state().query.csv_import->delimiter, U'\t');
    EXPECT_TRUE(state().query.csv_import->header);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    dispatcher->run_until_parked();
    ASSERT_TRUE(messages().empty()) << messages().back();
    ASSERT_EQ(names(0).back(), "export");
    const Tab& t = tab(0, names(0).size() - 1);
    EXPECT_EQ(sheet_row(t, 0), (std::vector<std::string>{"name", "n"}));
    EXPECT_EQ(sheet_row(t, 1), (std::vector<std::string>{"Zo\xC3\xAB", "1"}));
    EXPECT_EQ(sheet_row(t, 2), (std::vector<std::string>{"\xE6\x9D\x8E", "2"}));
    const SheetHandle sheet = *t.sheet();
    sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
        EXPECT_FALSE(datatable::enter_cell_text(s, 0, 3, "=SUM(B2:B3)"));
        EXPECT_FALSE(datatable::enter_cell_text(s, 1, 3, "=LEN(A2)"));
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet.read().stored_value_text(0, 3), "3");
    EXPECT_EQ(sheet.read().stored_value_text(1, 3), "3");
}

// A JSON file opened as a tab shows its values as the file writes them and
// formulas read those: a whole number past BIGINT's range (which refused
// the file before), one past 2^53 in a column of fractions (once shown as
// 1.2345678901234568e+17), an object as its JSON text.
TEST_F(DataFiles, JsonNumbersAndObjectsReachTheSheetAsWritten) {
    open(write("orders.json", R"([{"id":12345678901234567890,"amount":0.25,"who":{"name":"Ann","vip":true}},)"
                              R"({"id":2,"amount":123456789012345678,"who":null}])"));
    dispatcher->run_until_parked();
    ASSERT_TRUE(messages().empty()) << messages().back();
    ASSERT_EQ(names(0).back(), "orders");
    const SheetHandle sheet = *tab(0, names(0).size() - 1).sheet();
    const std::vector<std::vector<std::string>> shown = {
        {"id", "amount", "who"},
        {"12345678901234567890", "0.25", R"({"name":"Ann","vip":true})"},
        {"2", "123456789012345678", ""},
    };
    for (size_t r = 0; r < shown.size(); ++r)
        for (size_t c = 0; c < shown[r].size(); ++c)
            EXPECT_EQ(sheet.read().cell_input_text(r, c), shown[r][c]) << r << "," << c;
    struct Case {
        const char* formula;
        const char* result;
    };
    // Digit counts and products worked out by hand from the file's texts.
    const Case cases[] = {
        {"=LEN(A2)", "20"},
        {"=LEN(B3)", "18"},
        {"=B2*4", "1"},
        {"=A3+B2", "2.25"},
        {"=LEFT(C2, 8)", "{\"name\":"},
    };
    sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(datatable::enter_cell_text(s, i, 6, cases[i].formula));
    });
    dispatcher->run_until_parked();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sheet.read().stored_value_text(i, 6), cases[i].result) << cases[i].formula;
}

// A Parquet file's time stamps with a time zone read in formulas as the
// instants they are, whatever zone DuckDB writes their texts in: its text
// ends in a whole-hour offset ("+00"), which read as a text before, so
// that HOUR and YEAR answered #VALUE!. The hours are those of UTC.
TEST_F(DataFiles, ParquetTimeStampsWithZonesReadAsInstants) {
    const fs::path parquet = dir / "visits.parquet";
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        auto done = a.query.query_conn->connection.execute(
            "COPY (SELECT * FROM (VALUES (1, TIMESTAMPTZ '2024-03-10 23:30:00+00'), "
            "(2, TIMESTAMPTZ '2024-03-11 01:00:00+02'), (3, TIMESTAMPTZ '2023-12-31 22:15:00-05:30')) t(k, seen)) TO '" +
            parquet.string() + "' (FORMAT PARQUET)");
        ASSERT_TRUE(done) << done.message();
    });
    open(parquet);
    dispatcher->run_until_parked();
    ASSERT_TRUE(messages().empty()) << messages().back();
    const SheetHandle sheet = *tab(0, names(0).size() - 1).sheet();
    struct Case {
        const char* formula;
        const char* result;
    };
    // In UTC: 2024-03-10 23:30, 2024-03-10 23:00 and 2024-01-01 03:45.
    const Case cases[] = {
        {"=HOUR(B2)", "23"}, {"=MINUTE(B2)", "30"}, {"=DAY(B3)", "10"},  {"=HOUR(B3)", "23"},
        {"=YEAR(B4)", "2024"}, {"=HOUR(B4)", "3"},  {"=MINUTE(B4)", "45"},
    };
    sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(datatable::enter_cell_text(s, i, 4, cases[i].formula));
    });
    dispatcher->run_until_parked();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sheet.read().stored_value_text(i, 4), cases[i].result) << cases[i].formula;
}

// Date texts of an imported CSV read in formulas as the same dates typed
// into an in-memory sheet: SUM and AVERAGE take their day counts since
// 1970-01-01, COUNT leaves them out, COUNTA counts them.
TEST_F(DataFiles, ImportedDatesReadAsTypedDates) {
    import_csv(write("days.csv", "when\n2024-01-31\n2024-02-29\n2023-12-01\n"), U',', true);
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0).back(), "days");
    const SheetHandle imported = *tab(0, names(0).size() - 1).sheet();
    const SheetHandle typed = *tab(0, 0).sheet();
    typed.update(app, [](DataTable& s, ui::Context<DataTable>&) {
        const char* days[] = {"when", "2024-01-31", "2024-02-29", "2023-12-01"};
        for (size_t r = 0; r < 4; ++r) EXPECT_FALSE(datatable::enter_cell_text(s, r, 0, days[r]));
    });
    struct Case {
        const char* formula;
        const char* result;
    };
    const Case cases[] = {
        {"=SUM(A2:A4)", "59227"},
        {"=COUNT(A2:A4)", "0"},
        {"=AVERAGE(A2:A4)", "19742.3333333"},
        {"=COUNTA(A2:A4)", "3"},
    };
    for (const SheetHandle& sheet : {imported, typed}) {
        sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
            for (size_t i = 0; i < std::size(cases); ++i)
                EXPECT_FALSE(datatable::enter_cell_text(s, i, 5, cases[i].formula));
        });
    }
    dispatcher->run_until_parked();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(imported.read().stored_value_text(i, 5), cases[i].result) << cases[i].formula;
        EXPECT_EQ(typed.read().stored_value_text(i, 5), cases[i].result) << cases[i].formula;
    }
    // The status row over the three dates says the same of both.
    std::vector<std::string> summaries;
    for (const SheetHandle& sheet : {imported, typed}) {
        sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
            s.view.selection_anchor = datatable::Cell{1, 0};
            s.view.cursor = datatable::Cell{3, 0};
        });
        const std::optional<SelectionSummary> summary = compute_selection_summary(sheet.read());
        summaries.push_back(summary ? selection_summary_text(*summary) : "(none)");
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(summaries[0], "Count 3");
}

// A file of many reader chunks keeps its rows in the file's order, a
// longest text far down still widens its column, and a bad byte past the
// reader's sample fails the whole load with the row fetch's message.
TEST_F(DataFiles, ALargeImportedCsvKeepsEveryRowInOrder) {
    constexpr int kRows = 50'000;
    std::string content = "n,t\n";
    for (int i = 0; i < kRows; ++i) content += std::to_string(i) + "," + (i == 43'210 ? std::string(30, 'w') : "v") + "\n";
    import_csv(write("many.csv", content), U',', true);
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0).back(), "many");
    const std::shared_ptr<const datatable::Dataset> ds = tab(0, 1).sheet()->read().data.dataset;
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->rows.size(), kRows + 1u);
    EXPECT_EQ(ds->total_rows, kRows + 1u);
    bool in_order = true;
    for (int i = 0; i < kRows && in_order; ++i)
        in_order = ds->rows[i + 1] == std::vector<std::string>{std::to_string(i), i == 43'210 ? std::string(30, 'w') : "v"};
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ds->column_widths, (std::vector<float>{59, 234}));

    content += "1,\xff\n2,x\n";
    import_csv(write("late.csv", content), U',', true);
    dispatcher->run_until_parked();
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "many", "Errors"}));
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Row fetch failed: the file is not UTF-8 text: line 50002 holds the byte 0xFF, which "
                                 "UTF-8 does not allow there. Save the file as UTF-8 (or UTF-16) and open it again");
}

// A file opened as a tab is queried by its header's names whether it was
// loaded whole or as a Data View, and every row under the header is read.
TEST_F(DataFiles, AnOpenedFileIsQueriedByItsHeadersNamesInEitherMode) {
    using Rows = std::vector<std::vector<std::string>>;
    const Rows want{{"name", "total"}, {"ann", "7"}, {"bob", "4"}};
    for (const uint64_t threshold : {uint64_t{64} << 20, uint64_t{0}}) {
        configs::Config c = configs::Config::defaults();
        c.spreadsheet_threshold = threshold;
        configs::install_config(app, std::move(c));
        const std::string mode = threshold ? "spreadsheet" : "dataview";
        open(write(mode + "_j.json", R"([{"name":"ann","qty":3},{"name":"bob","qty":4},{"name":"ann","qty":4}])"));
        import_csv(write(mode + "_c.csv", "name,qty\nann,3\nbob,4\nann,4\n"), U',', true);
        dispatcher->run_until_parked();
        for (const std::string table : {mode + "_j", mode + "_c"})
            EXPECT_EQ(query_rows("SELECT name, sum(qty) AS total FROM " + table + " GROUP BY name ORDER BY name"), want)
                << table;
        // The SQL bar completes the same names.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.routing_memo.reset();
            refresh_routing(a, cx);
        });
        std::shared_lock lock(state().sql.catalog->lock);
        for (const duckdb_lsp::CatalogTable& t : state().sql.catalog->tables) {
            if (!t.name.starts_with(mode)) continue;
            std::vector<std::string> columns;
            for (const duckdb_lsp::CatalogColumn& c : t.columns) columns.push_back(c.name);
            EXPECT_EQ(columns, (std::vector<std::string>{"name", "qty"})) << t.name;
        }
    }
}

// SQL over a CSV opened as a Data View reads the file as its sheet does:
// the dialog's delimiter, skipped lines and header choice, each column
// still typed by what it holds.
TEST_F(DataFiles, SqlOverACsvDataViewReadsTheFileAsItsSheetDoes) {
    using Rows = std::vector<std::vector<std::string>>;
    configs::Config config = configs::Config::defaults();
    config.spreadsheet_threshold = 0;
    configs::install_config(app, std::move(config));
    const struct Case {
        const char* name;
        const char* content;
        char32_t delimiter;
        bool header;
        uint32_t skip;
        const char* sql;
        Rows want;
    } cases[] = {
        {"noheader", "name,qty\nann,3\nbob,4\n", U',', false, 0, "SELECT col1, col2 FROM noheader",
         {{"col1", "col2"}, {"name", "qty"}, {"ann", "3"}, {"bob", "4"}}},
        {"skipped", "Exported 2024\nsecond note\nname;qty\nann;3\nbob;4\n", U';', true, 2,
         "SELECT name, qty * 2 AS twice FROM skipped", {{"name", "twice"}, {"ann", "6"}, {"bob", "8"}}},
        {"odd names", "\"it's, {odd}\",v\nq,1\n", U',', true, 0, "SELECT \"it's, {odd}\" AS k, v + 1 AS w FROM \"odd names\"",
         {{"k", "w"}, {"q", "2"}}},
    };
    for (const Case& c : cases) {
        import_csv(write(std::string(c.name) + ".csv", c.content), c.delimiter, c.header, c.skip);
        dispatcher->run_until_parked();
        ASSERT_EQ(names(0).back(), c.name) << (messages().empty() ? "" : messages().back());
        EXPECT_TRUE(tab(0, names(0).size() - 1).sheet()->read().is_data_view()) << c.name;
        EXPECT_EQ(query_rows(c.sql), c.want) << c.name;
    }
    open(write("plain.csv", "v\n1\n2\n"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(query_rows("SELECT sum(v) AS s, any_value(typeof(v)) AS t FROM plain"), (Rows{{"s", "t"}, {"3", "BIGINT"}}))
        << "a column of whole numbers is typed as such";
}

// A query that meets a malformed byte deep in a CSV Data View fails, and
// the queries after it still run: the window's query database that such a
// failure leaves unusable is opened afresh.
TEST_F(DataFiles, AQueryThatBreaksTheQueryDatabaseLeavesTheNextOnesWorking) {
    configs::Config config = configs::Config::defaults();
    config.spreadsheet_threshold = 0;
    configs::install_config(app, std::move(config));
    std::string content = "n,t\n";
    for (int i = 0; i < 50'000; ++i) content += std::to_string(i) + ",v\n";
    content += "1,\xff\n2,x\n";
    import_csv(write("late.csv", content), U',', true);
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0).back(), "late");
    const auto failed = query_rows("SELECT count(t) AS c FROM late");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].at(0).rfind("Query failed: ", 0), 0u) << failed[0].at(0);
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(query_rows("SELECT 1 AS one"), (Rows{{"one"}, {"1"}}));
    EXPECT_EQ(query_rows("SELECT n FROM late LIMIT 1"), (Rows{{"n"}, {"0"}})) << "the sheet's view is there again";
}

TEST(DataFileNames, StemsAndExtensions) {
    struct Case {
        const char* path;
        const char* stem;
        const char* ext;  // "" for none
    };
    const Case cases[] = {
        {"/d/report.final.csv", "report.final", "csv"},
        {"/d/sales.CSV", "sales", "CSV"},
        {"/d/.hidden", ".hidden", ""},
        {"/d/..", "data", ""},
        {"/d/noext", "noext", ""},
        {"/d/bad\xff.json", "data", "json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data_file_stem(c.path), c.stem) << c.path;
        EXPECT_EQ(file_extension_text(c.path).value_or(""), c.ext) << c.path;
    }
    EXPECT_EQ(open_file_kind("/d/a.tsv"), OpenFileKind::CsvImport);
    EXPECT_EQ(open_file_kind("/d/a.CSV"), OpenFileKind::Unsupported);
    EXPECT_EQ(open_file_kind("/d/a.ndjson"), OpenFileKind::DataTab);
    EXPECT_EQ(open_file_kind("/d/a.xlsb"), OpenFileKind::Project);
}

TEST(CsvGuesses, DelimiterAndHeader) {
    struct Case {
        const char* sample;
        char32_t delimiter;
        bool header;
    };
    const Case cases[] = {
        {"a,b,c\n1,2,3\n", U',', true},
        // Tabs without spread beat a comma inside one text field.
        {"a\tb\tc\td\n1\tx, y\t3\t4\n5\t6\t7\t8\n", U'\t', true},
        // Equal scores: the earlier candidate stays.
        {"a,b,c;d;e\nf,g,h;i;j\n", U',', false},
        {"first;second\nword;12\n", U';', true},
        {"", U',', false},
        {"only one line", U',', false},
        {"x|y\r\n1|2\r\n", U'|', true},
    };
    for (const Case& c : cases) {
        const CsvGuess g = guess_csv_layout_of(c.sample);
        EXPECT_EQ(g.delimiter, c.delimiter) << c.sample;
        EXPECT_EQ(g.header, c.header) << c.sample;
    }
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A CSV small enough to load whole is queried with the types the same file
// has as a Data View: its dates are DATE and its times TIMESTAMP, so that
// a date filter, date_trunc and date arithmetic run in either mode. A
// typed sheet's dates are DATE too.
TEST_F(DataFiles, DatesOfASheetLoadedWholeAreQueriedAsDates) {
    const std::string csv =
        "order_id,amount,order_date,placed_at,note\n"
        "1,10.25,2024-01-31,2024-01-31 23:59:00,\"a, b\"\n"
        "2,,2024-02-01,2024-02-01 00:00:00,\n"
        "3,5.5,2024-02-29,2024-02-29 12:30:15,x\n"
        "4,1.25,2024-03-01,2024-03-01 08:00:00,\"q \"\"quoted\"\"\"\n";
    const struct {
        const char* sql;
        Rows want;
    } queries[] = {
        {"SELECT typeof(order_id), typeof(amount), typeof(order_date), typeof(placed_at), typeof(note) FROM {} LIMIT 1",
         {{"BIGINT", "DOUBLE", "DATE", "TIMESTAMP", "VARCHAR"}}},
        {"SELECT count(*), sum(amount), count(amount) FROM {} WHERE order_date >= DATE '2024-02-01'", {{"3", "6.75", "2"}}},
        {"SELECT date_trunc('month', order_date) AS m, count(*) FROM {} GROUP BY m ORDER BY m",
         {{"2024-01-01", "1"}, {"2024-02-01", "2"}, {"2024-03-01", "1"}}},
        {"SELECT max(placed_at) - min(placed_at), max(order_date) - min(order_date) FROM {}", {{"29 days 08:01:00", "30"}}},
        {"SELECT note FROM {} WHERE placed_at < TIMESTAMP '2024-02-01 00:00:01' ORDER BY order_id", {{"a, b"}, {""}}},
    };
    for (const uint64_t threshold : {uint64_t{64} << 20, uint64_t{0}}) {
        configs::Config c = configs::Config::defaults();
        c.spreadsheet_threshold = threshold;
        configs::install_config(app, std::move(c));
        const std::string table = threshold ? "loaded_whole" : "data_view";
        import_csv(write(table + ".csv", csv), U',', true);
        dispatcher->run_until_parked();
        ASSERT_EQ(names(0).back(), table) << (messages().empty() ? "" : messages().back());
        EXPECT_EQ(tab(0, names(0).size() - 1).sheet()->read().is_data_view(), threshold == 0);
        for (const auto& q : queries) {
            const std::string sql = fmt::format(fmt::runtime(q.sql), table);
            Rows rows = query_rows(sql);
            ASSERT_GT(rows.size(), 1u) << sql << ": " << (rows.empty() || rows[0].empty() ? "" : rows[0][0]);
            rows.erase(rows.begin());  // the header row
            EXPECT_EQ(rows, q.want) << table << ": " << sql;
        }
    }

    // Dates typed into a sheet.
    type(sheet(0), 0, 0, "2024-02-28");
    type(sheet(0), 1, 0, "2024-03-01");
    type(sheet(0), 0, 1, "2024-02-28 22:15");
    type(sheet(0), 1, 1, "2024-03-01 06:00:30");
    Rows rows = query_rows("SELECT typeof(A), max(A) - min(A), typeof(B), max(B) - min(B) FROM \"Sheet 1\" GROUP BY ALL");
    EXPECT_EQ(rows, (Rows{{"typeof(A)", "(max(A) - min(A))", "typeof(B)", "(max(B) - min(B))"},
                          {"DATE", "2", "TIMESTAMP", "1 day 07:45:30"}}));
}

// A value typed far from a sheet's data and deleted again leaves the table
// SQL reads as it was: no rows or columns of blanks after it.
TEST_F(DataFiles, ACellTypedAndClearedAddsNoBlankRowsToSql) {
    import_csv(write("people.csv", "id,name\n1,ann\n2,\"b, c\"\n"), U',', true);
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0).back(), "people") << (messages().empty() ? "" : messages().back());
    const SheetHandle people = sheet(names(0).size() - 1);
    type(people, 14, 7, "x");
    type(people, 14, 7, "");
    type(sheet(0), 0, 0, "5");
    type(sheet(0), 1, 0, "7");
    type(sheet(0), 20, 3, "stray");
    type(sheet(0), 20, 3, "");
    EXPECT_EQ(query_rows("SELECT * FROM people"), (Rows{{"id", "name"}, {"1", "ann"}, {"2", "b, c"}}));
    EXPECT_EQ(query_rows("SELECT count(*), sum(A) FROM \"Sheet 1\""), (Rows{{"count_star()", "sum(A)"}, {"2", "12"}}));
    EXPECT_EQ(query_rows("SELECT * FROM \"Sheet 1\""), (Rows{{"A"}, {"5"}, {"7"}}));
}

}  // namespace
}  // namespace vantorix
