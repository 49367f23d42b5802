// Switching between the two modes: header detection and ragged rows, the
// private snapshot that goes with its data set, rowids of a set without a
// header, texts that survive both directions, and the caps on loading into
// memory.
#include "datatable/data_table.h"
#include "datatable/dataset/mode_switch.h"
#include "datatable/dataset/csv_import.h"
#include "datatable/dataset/temp_files.h"
#include "datatable/editing/write_through.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::TypedSheet;

// Builds an in-memory data set the way the conversions expect it: the first row gives the column
// names and also stays in the grid as row 0, so total_rows counts it. The names are copied before
// the rows are moved, and the total is read from d.rows because the parameter has been moved from
// by then.
Dataset set_of(std::vector<TextRow> rows) {
    Dataset d;
    d.name = "s";
    d.column_names = rows.empty() ? std::vector<std::string>{} : rows[0];
    d.column_widths.assign(d.column_names.size(), 100.0f);
    d.rows = std::move(rows);
    d.total_rows = d.rows.size();
    return d;
}

// Reads the stored records, without the header row. A failed fetch is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and yields an empty list.
std::vector<TextRow> all_rows(LazySource& source) {
    auto rows = source.fetch_all_rows();
    EXPECT_TRUE(rows) << rows.message();
    return rows ? *rows : std::vector<TextRow>{};
}

struct HeaderCase {
    const char* name;
    TextRow first;
    bool header;
};

TEST(ModeSwitch, TheFirstRowIsAHeaderOnlyWhenEveryCellNamesAColumn) {
    const HeaderCase cases[] = {
        {"names", {"id", "name"}, true},
        {"numbers", {"1", "2"}, false},
        {"two equal texts", {"a", "a"}, false},
        {"equal once trimmed", {"a", " a "}, false},
        {"a blank text", {"id", " "}, false},
        {"a padded name", {" price ", "qty"}, true},
        {"nan reads as a number", {"nan", "x"}, false},
    };
    for (const HeaderCase& c : cases) EXPECT_EQ(is_header_row(c.first), c.header) << c.name;
}

TEST(ModeSwitch, AHeaderNamesTheColumnsAndTheDataFollow) {
    auto view = to_data_view(set_of({{" price ", "qty"}, {"1", "2"}, {"3", "4"}}));
    ASSERT_TRUE(view) << view.message();
    EXPECT_TRUE(view->data_view);
    // Trimming serves only the header test: the padded name keeps its spaces as a column name.
    EXPECT_EQ(view->column_names, (std::vector<std::string>{" price ", "qty"}));
    EXPECT_EQ(view->column_types, (std::vector<std::string>{"VARCHAR", "VARCHAR"}));
    // Two records plus the header, which is still a row of the grid.
    EXPECT_EQ(view->total_rows, 3u);
    EXPECT_TRUE(view->lazy_source->materialized());
    EXPECT_EQ(all_rows(*view->lazy_source), (std::vector<TextRow>{{"1", "2"}, {"3", "4"}}));
}

TEST(ModeSwitch, RaggedRowsAndNoColumnsAreRefused) {
    auto ragged = to_data_view(set_of({{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5"}}));
    ASSERT_FALSE(ragged);
    // The row number counts from zero with the header as row 0, so the fourth row, {"5"}, is
    // reported as row 3.
    EXPECT_EQ(ragged.message(), "Cannot convert to DataView: row 3 has 1 cells, expected 2.");
    auto empty = to_data_view(set_of({}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.message(), "Cannot convert to DataView: sheet has no columns.");
}

TEST(ModeSwitch, TheSnapshotIsPrivateAndGoesWithItsDataSet) {
    // Declared outside the block so that the path can still be looked up once the data set that
    // owned the file is destroyed.
    std::filesystem::path path;
    {
        auto view = to_data_view(set_of({{"id"}, {"1"}}));
        ASSERT_TRUE(view) << view.message();
        ASSERT_TRUE(view->source_path);
        path = *view->source_path;
        auto dir = private_temp_dir();
        ASSERT_TRUE(dir);
        EXPECT_EQ(path.parent_path(), *dir);
        EXPECT_EQ(path.filename().string().rfind("zorbel-", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_GT(st.st_size, 0);
        // A second conversion never reuses the name.
        auto other = to_data_view(set_of({{"id"}, {"1"}}));
        ASSERT_TRUE(other);
        EXPECT_NE(*other->source_path, path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ModeSwitch, WithoutAHeaderGridRowOneIsRowidZero) {
    auto converted = to_data_view(set_of({{"1", "2"}, {"3", "4"}}));
    ASSERT_TRUE(converted) << converted.message();
    // Both cells of the first row read as numbers, so it is kept as data and the columns get
    // made-up names.
    EXPECT_EQ(converted->column_names, (std::vector<std::string>{"col1", "col2"}));
    EXPECT_EQ(converted->rows[1], (TextRow{"1", "2"}));
    // Grid row 0 now holds those names, which puts the first record at grid row 1. The edit goes
    // to row 1, column 0, and must land in the first stored record; being one off would change "3"
    // instead of "1".
    auto written = write_edit_to_source(*converted, 1, 0, "edited");
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(all_rows(*converted->lazy_source), (std::vector<TextRow>{{"edited", "2"}, {"3", "4"}}));
}

TEST(ModeSwitch, TheWindowHoldsTheFirst9999DataRows) {
    std::vector<TextRow> rows{{"n"}};
    for (int i = 0; i < 12'000; ++i) rows.push_back({std::to_string(i)});
    auto view = to_data_view(set_of(std::move(rows)));
    ASSERT_TRUE(view) << view.message();
    // The window's 10,000 rows include the header, leaving 9,999 records. They count up from 0, so
    // the last one held is 9998, while total_rows still covers all 12,000 records and the header.
    EXPECT_EQ(view->rows.size(), 10'000u);
    EXPECT_EQ(view->rows.back(), (TextRow{"9998"}));
    EXPECT_EQ(view->total_rows, 12'001u);
}

TEST(ModeSwitch, TypedTextsSurviveBothDirections) {
    TypedSheet s;
    s.table.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}})));
    // The header fills sheet row 1, so the records stand in rows 2 and 3. B2 therefore replaces
    // "x", C3 computes 2 * 10 = 20 from the second record, and A5 leaves row 4 empty between the
    // records and itself.
    s.type("B2", "typed");     // over a record
    s.type("C3", "=A3*10");    // a column past the data set's, as its value
    s.type("A5", "below");     // a row past the records
    // The queue is drained before converting because the conversion stores the formula's value,
    // not its text.
    testing::drain(*s.queue, s.table);
    // The conversions return a message only on failure, so a false result here means success.
    ASSERT_FALSE(s.table.convert_to_data_view());
    ASSERT_TRUE(s.table.is_data_view());
    // The new column has no name in the header row and takes its letter. The gap at row 4 becomes
    // a record of empty texts, which keeps "below" at its place in the grid.
    EXPECT_EQ(s.table.data.dataset->column_names, (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(all_rows(*s.table.data.dataset->lazy_source),
              (std::vector<TextRow>{{"1", "typed", ""}, {"2", "y", "20"}, {"", "", ""}, {"below", "", ""}}));

    ASSERT_FALSE(s.table.convert_to_spreadsheet());
    ASSERT_FALSE(s.table.is_data_view());
    EXPECT_EQ(s.table.data.dataset->rows,
              (std::vector<TextRow>{{"a", "b", "C"}, {"1", "typed", ""}, {"2", "y", "20"}, {"", "", ""}, {"below", "", ""}}));
    // Four records and the header, which is an ordinary first row again.
    EXPECT_EQ(s.table.data.dataset->total_rows, 5u);
}

TEST(ModeSwitch, APlainSheetConvertsItsOwnRows) {
    // No data set is loaded here: the typed cells alone supply the header and the records, and the
    // formula in B2 arrives as its value "2".
    TypedSheet s;
    s.column('A', {"city", "Oslo", "Rome"});
    s.column('B', {"pop", "=1+1", "3"});
    testing::drain(*s.queue, s.table);
    ASSERT_FALSE(s.table.convert_to_data_view());
    EXPECT_EQ(s.table.data.dataset->column_names, (std::vector<std::string>{"city", "pop"}));
    EXPECT_EQ(all_rows(*s.table.data.dataset->lazy_source), (std::vector<TextRow>{{"Oslo", "2"}, {"Rome", "3"}}));
}

// A Data View over a generated table of `rows` rows, with a source file of
// `file_bytes` bytes when given.
std::shared_ptr<Dataset> generated_view(uint64_t rows, std::optional<uint64_t> file_bytes,
                                        const std::filesystem::path& file) {
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session);
    EXPECT_TRUE(duck_exec::run_batch(session->connection(),
                                     "CREATE VIEW data AS SELECT CAST(i AS VARCHAR) AS n FROM range(" +
                                         std::to_string(rows) + ") t(i)"));
    auto d = std::make_shared<Dataset>();
    d->name = "g";
    d->column_names = {"n"};
    d->column_widths = {80.0f};
    // The grid total includes the header row, while the LazySource below is given the number of
    // records alone.
    d->total_rows = rows + 1;
    d->data_view = true;
    d->lazy_source = std::make_shared<LazySource>("SELECT \"n\" FROM data", std::vector<std::string>{"n"},
                                                  std::move(*session), rows, false);
    if (file_bytes) {
        // The file is created empty and then stretched to the wanted size, so a size just past the
        // limit needs no data to be written. Its content plays no part: the records come from the
        // generated table.
        std::ofstream(file, std::ios::binary).close();
        std::filesystem::resize_file(file, *file_bytes);
        d->source_path = file;
    }
    return d;
}

TEST(ModeSwitch, TheRowCapAppliesWithoutAFileToMeasure) {
    // The cap counts records and not the header: 1,000,000 records pass and give 1,000,001 rows in
    // memory, and one more record is refused.
    auto at_cap = to_memory(*generated_view(1'000'000, std::nullopt, {}));
    ASSERT_TRUE(at_cap) << at_cap.message();
    EXPECT_EQ(at_cap->rows.size(), 1'000'001u);
    auto past = to_memory(*generated_view(1'000'001, std::nullopt, {}));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.message(),
              "Sheet has 1000001 rows; loading into memory is capped at 1000000 for safety. Filter the data first or "
              "keep DataView mode.");
    // A source file that went away falls back to the cap.
    auto gone = generated_view(1'000'001, std::nullopt, {});
    gone->source_path = "/nonexistent/vanished.parquet";
    EXPECT_FALSE(to_memory(*gone));
}

TEST(ModeSwitch, TheFileGuardAdmits64MiBAndRefusesOneByteMore) {
    auto dir = TempDir::create("mode-switch-");
    ASSERT_TRUE(dir);
    // Only three records are behind each file, so the outcome here turns on the file's size alone.
    // The limit itself is still admitted.
    auto at_limit = to_memory(*generated_view(3, kMemoryFileCap, dir->path() / "a.csv"));
    ASSERT_TRUE(at_limit) << at_limit.message();
    EXPECT_EQ(at_limit->rows, (std::vector<TextRow>{{"n"}, {"0"}, {"1"}, {"2"}}));
    auto over = to_memory(*generated_view(3, kMemoryFileCap + 1, dir->path() / "b.csv"));
    ASSERT_FALSE(over);
    // 64 MiB is 67,108,864 bytes; one byte more is about 0.0625 GiB, which one decimal shows as
    // 0.1.
    EXPECT_EQ(over.message(),
              "File is 0.1 GB \u2014 too large to load into memory (limit 64 MB). Raise the threshold in Settings "
              "\u2192 Performance if you have sufficient RAM.");
    // A file of any size bounds the load instead of the row count.
    auto many = to_memory(*generated_view(1'000'001, 1'000, dir->path() / "c.csv"));
    EXPECT_TRUE(many) << many.message();
}

TEST(ModeSwitch, LoadIntoMemoryKeepsTheSortAndIsOneOperationWithTheConversion) {
    TypedSheet s;
    // With nothing loaded the call answers with a message, unlike the last call of this test,
    // where the data is already in memory and nothing is reported.
    EXPECT_EQ(s.table.load_into_memory(), std::optional<std::string>("No dataset loaded"));
    s.table.load_dataset(testing::dataset_over(testing::make_source(true), true));
    testing::drain(*s.queue, s.table);
    s.table.sort_by_column(0, false);
    testing::drain(*s.queue, s.table);
    ASSERT_FALSE(s.table.load_into_memory());
    ASSERT_FALSE(s.table.is_data_view());
    const auto& rows = s.table.data.dataset->rows;
    // Eight records and the header.
    ASSERT_EQ(rows.size(), 9u);
    // Descending, as in memory: the blank first, then the numbers by value.
    EXPECT_EQ(rows[1][0], "");
    // Second place for 100.0 shows a comparison by value: in descending text order "4.0" would
    // come before it.
    EXPECT_EQ(rows[2][0], "100.0");
    EXPECT_EQ(rows[3][0], "10.0");
    EXPECT_EQ(rows[8][0], "-2.0");
    EXPECT_FALSE(s.table.load_into_memory()) << "already in memory: nothing to do";
}

// The grid's rows 0 to rows - 1, each as its cells' texts joined by "|".
std::vector<std::string> grid_rows(DataTable& t, uint64_t rows, uint64_t cols) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < rows; ++r) {
        std::string line;
        for (uint64_t c = 0; c < cols; ++c) line += (c ? "|" : "") + t.cell_input_text(r, c);
        out.push_back(line);
    }
    return out;
}

// A file opened with its first line as the header keeps that header through
// the tab menu's toggle, also where a name reads as a number (a year): its
// rows moved down one under "col1" and "col2", and the Data View summed the
// year 2020 with the data (=SUM(B:B) gave 2032 for 5 + 7 = 12).
TEST(ModeSwitch, AHeaderOfNumbersStaysTheHeaderBothWays) {
    // The two thresholds open the same file in different modes, so the toggling below starts once
    // from each side.
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1} << 30}) {
        SCOPED_TRACE(threshold ? "opened in memory" : "opened as a Data View");
        auto dir = private_temp_dir();
        ASSERT_TRUE(dir);
        const auto csv = *dir / "years.csv";
        { std::ofstream(csv) << "region,2020\nN,5\nS,7\n"; }
        // The stream above is closed by its own braces, so the text is in the file before the job
        // reads it.
        CsvLoadJob job;
        job.path = csv;
        job.threshold = threshold;
        job.header = true;
        auto loaded = load_csv_with_options(job);
        ASSERT_TRUE(loaded) << loaded.message();
        TypedSheet s;
        s.table.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
        testing::drain(*s.queue, s.table);
        // The last entry is the blank row after the data. If the header were pushed down into the
        // records, "S|7" would turn up there.
        const std::vector<std::string> rows{"region|2020", "N|5", "S|7", "|"};
        ASSERT_EQ(grid_rows(s.table, 4, 2), rows);
        ModeSwitchOptions menu;
        menu.lettered_columns = true;
        menu.keep_layout = true;
        // Three switches pass through both directions whichever mode came first: a file opened as
        // a Data View is one again after step 1, a file opened in memory after steps 0 and 2. The
        // grid is compared after each step, the column names and the sum only while it is a Data
        // View.
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(s.table.switch_mode(menu), std::nullopt) << "step " << step;
            testing::drain(*s.queue, s.table);
            EXPECT_EQ(grid_rows(s.table, 4, 2), rows) << "step " << step;
            if (!s.table.is_data_view()) continue;
            const std::vector<std::string> names = s.table.data.dataset->lazy_source->column_names();
            ASSERT_GE(names.size(), 2u);
            EXPECT_EQ(names[0], "region");
            EXPECT_EQ(names[1], "2020");
            // F2 lies outside column B, so the formula does not include itself, and outside the
            // two columns grid_rows reads, so it does not disturb the comparison in later steps.
            s.type("F2", "=SUM(B:B)");
            testing::drain(*s.queue, s.table);
            // Indexes count from zero, so row 1 and column 5 are F2. The sum is 5 + 7; a header
            // taken for data would add 2020.
            EXPECT_EQ(s.table.stored_value_text(1, 5), "12") << "step " << step;
        }
        // This directory is shared and not a TempDir of the test's own, so the file is removed by
        // hand.
        std::filesystem::remove(csv);
    }
}

}  // namespace
}  // namespace datatable
