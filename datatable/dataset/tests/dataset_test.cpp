#include "datatable/dataset/dataset.h"
#include "datatable/dataset/csv_import.h"

#include "datatable/data_table.h"
#include "datatable/dataset/reader_path.h"

#include "datatable/tests/fixtures.h"
#include "platform/duckdb/duck.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::ScratchDir;
constexpr uint64_t kDatasetAlwaysSpreadsheet = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kAlwaysDataView = 0;

const char* kThreeByThree = "id,name,day\n1,x,2024-01-31\n2,y,2024-02-01\n3,z,2024-03-01\n";

// Runs background work at once on the calling thread.
class InlineHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { work()(*sheet); }
    DataTable* sheet = nullptr;
};

// The column widths a sheet shows for a loaded data set once its background
// work (the first window's count and the widths past it) has landed; those
// of its data set must be the same.
std::vector<float> widths_in_sheet(const Dataset& loaded) {
    DataTable sheet(std::make_unique<InlineHost>());
    static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
    sheet.load_dataset(std::make_shared<const Dataset>(loaded));
    EXPECT_EQ(sheet.data.dataset->column_widths, sheet.view.col_widths);
    if (sheet.data.dataset->lazy_source) sheet.data.dataset->lazy_source->wait_for_copy();
    return sheet.view.col_widths;
}

std::vector<std::string> kinds_text(const std::vector<ColumnKind>& kinds) {
    std::vector<std::string> out;
    for (ColumnKind k : kinds) out.push_back(std::to_string(k.code()));
    return out;
}


// --- loading, both modes -----------------------------------------------------

struct LoadCase {
    const char* label;
    const char* file;
    const char* content;  // null: Parquet written by COPY from `select`
    const char* select;
    uint64_t threshold;
    std::vector<std::string> header;
    std::vector<std::string> first_row;
    uint64_t total_rows;
    std::vector<std::string> types;
    std::vector<ColumnKind> kinds;
    bool data_view;
    bool materialized;
    std::vector<float> widths;
};

class LoadFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFile, BuildsTheDatasetOfItsMode) {
    const LoadCase& c = GetParam();
    ScratchDir dir;
    auto path = c.content ? dir.write(c.file, c.content) : dir.copy_to(c.file, c.select, "FORMAT PARQUET");
    auto loaded = load_file(path, c.threshold);
    ASSERT_TRUE(loaded) << loaded.message();
    const Dataset& d = *loaded;
    EXPECT_EQ(d.name, c.file);
    std::vector<std::string> letters;
    for (size_t i = 0; i < c.header.size(); ++i) letters.push_back(std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(d.column_names, letters);
    ASSERT_GE(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0], c.header);
    EXPECT_EQ(d.rows[1], c.first_row);
    EXPECT_EQ(d.total_rows, c.total_rows);
    EXPECT_EQ(d.column_types, c.types);
    EXPECT_EQ(kinds_text(d.column_kinds), kinds_text(c.kinds));
    EXPECT_EQ(d.data_view, c.data_view);
    EXPECT_EQ(d.column_widths, c.widths);
    EXPECT_EQ(d.first_window_row, 0u);
    ASSERT_EQ(d.source_path, path);
    ASSERT_EQ(d.lazy_source != nullptr, c.data_view);
    if (d.lazy_source) {
        // The copy into data_rw runs behind the first window.
        d.lazy_source->wait_for_copy();
        EXPECT_EQ(d.lazy_source->materialized(), c.materialized);
        EXPECT_EQ(d.lazy_source->column_names(), c.header);
        EXPECT_EQ(d.lazy_source->total_data_rows(), c.total_rows - 1);
        EXPECT_FALSE(d.lazy_source->sort().has_value());
    } else {
        EXPECT_EQ(d.rows.size(), c.total_rows);
    }
}

const LoadCase kLoadCases[] = {
    {"csv_spreadsheet", "three.csv", kThreeByThree, nullptr, kDatasetAlwaysSpreadsheet, {"id", "name", "day"},
     {"1", "x", "2024-01-31"}, 4, {"VARCHAR", "VARCHAR", "VARCHAR"},
     {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Date}, false, false, {48, 52, 94}},
    {"csv_dataview", "three.csv", kThreeByThree, nullptr, kAlwaysDataView, {"id", "name", "day"},
     {"1", "x", "2024-01-31"}, 4, {"VARCHAR", "VARCHAR", "VARCHAR"},
     {ColumnKind::Text, ColumnKind::Text, ColumnKind::Text}, true, true, {48, 52, 94}},
    {"upper_case_extension", "SALES.CSV", "a\nq\n", nullptr, kDatasetAlwaysSpreadsheet, {"a"}, {"q"}, 2, {"VARCHAR"},
     {ColumnKind::Text}, false, false, {48}},
    {"json_spreadsheet", "rows.json", R"([{"n": 1, "s": "a"}, {"n": 2, "s": null}])", nullptr, kDatasetAlwaysSpreadsheet,
     {"n", "s"}, {"1", "a"}, 3, {"BIGINT", "VARCHAR"}, {ColumnKind::Integer, ColumnKind::Text}, false, false, {48, 48}},
    {"json_dataview", "rows.json", R"([{"n": 1, "s": "a"}, {"n": 2, "s": null}])", nullptr, kAlwaysDataView,
     {"n", "s"}, {"1", "a"}, 3, {"BIGINT", "VARCHAR"}, {ColumnKind::Integer, ColumnKind::Text}, true, true, {48, 48}},
    {"jsonl_spreadsheet", "rows.jsonl", "{\"f\": 1.5, \"b\": true}\n{\"f\": 2.5, \"b\": false}\n", nullptr,
     kDatasetAlwaysSpreadsheet, {"f", "b"}, {"1.5", "true"}, 3, {"VARCHAR", "BOOLEAN"},
     {ColumnKind::Text, ColumnKind::Boolean}, false, false, {48, 59}},
    {"ndjson_dataview", "rows.ndjson", "{\"f\": 1.5, \"b\": true}\n{\"f\": 2.5, \"b\": false}\n", nullptr,
     kAlwaysDataView, {"f", "b"}, {"1.5", "true"}, 3, {"VARCHAR", "BOOLEAN"},
     {ColumnKind::Text, ColumnKind::Boolean}, true, true, {48, 59}},
    {"parquet_spreadsheet", "ints.parquet", nullptr, "SELECT CAST(i AS INTEGER) AS n, 'v' || i AS s FROM range(3) t(i)",
     kDatasetAlwaysSpreadsheet, {"n", "s"}, {"0", "v0"}, 4, {"INTEGER", "VARCHAR"},
     {ColumnKind::Integer, ColumnKind::Text}, false, false, {48, 48}},
    {"parquet_dataview_not_materialized", "ints.parquet", nullptr,
     "SELECT CAST(i AS INTEGER) AS n, 'v' || i AS s FROM range(3) t(i)", kAlwaysDataView, {"n", "s"}, {"0", "v0"}, 4,
     {"INTEGER", "VARCHAR"}, {ColumnKind::Integer, ColumnKind::Text}, true, false, {48, 48}},
    // The doubled quote of a quoted header field is one quote.
    {"quote_in_column_name", "quoted.csv", "\"we\"\"ird\",b\n1,2\n", nullptr, kAlwaysDataView, {"we\"ird", "b"},
     {"1", "2"}, 2, {"VARCHAR", "VARCHAR"}, {ColumnKind::Text, ColumnKind::Text}, true, true, {66, 48}},
    {"single_quote_in_path", "it's.csv", "a\n1\n", nullptr, kDatasetAlwaysSpreadsheet, {"a"}, {"1"}, 2, {"VARCHAR"},
     {ColumnKind::Integer}, false, false, {48}},
};

INSTANTIATE_TEST_SUITE_P(Dataset, LoadFile, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LoadFileErrors, RejectsUnsupportedExtensionsBeforeOpeningAnything) {
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"sales.tsv", "Unsupported file type: .tsv"},
        {".csv", "Unsupported file type: ."},
        {"noextension", "Unsupported file type: ."},
        {"archive.CSV.GZ", "Unsupported file type: .gz"},
        {"..", "Unsupported file type: ."},
        {"Data.\xC3\x89XT", "Unsupported file type: .\xC3\xA9xt"},
    };
    for (const Case& c : cases) {
        // The files do not exist: an opened database would fail differently.
        auto loaded = load_file(std::filesystem::path("/nonexistent") / c.name, kDatasetAlwaysSpreadsheet);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.message(), c.message) << c.name;
    }
}

TEST(LoadFileErrors, MissingOrUnreadableFilesNameTheFile) {
    ScratchDir dir;
    auto missing = dir.path() / "missing.csv";
    auto loaded = load_file(missing, kDatasetAlwaysSpreadsheet);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message().rfind("Failed to load file: ", 0), 0u) << loaded.message();
    EXPECT_NE(loaded.message().find("missing.csv"), std::string::npos) << loaded.message();

    auto garbage = dir.write("broken.parquet", "not a parquet file");
    auto bad = load_file(garbage, kDatasetAlwaysSpreadsheet);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message().rfind("Failed to load file: ", 0), 0u) << bad.message();
}

// A file with nothing in it has no column: opening it said so instead of
// showing a column DuckDB names itself ("column0" for a CSV, "json" for a
// JSON file), which a save would then write as the file's header. A file
// of one header line still opens (HeaderOnlyCsvInSpreadsheetModeHoldsOnlyTheHeader).
TEST(LoadFileErrors, AnEmptyFileHasNoColumns) {
    using namespace std::string_literals;
    struct Case {
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"empty.csv", ""},
        {"blank.csv", "\r\n\n  \n"},
        {"marked.csv", "\xEF\xBB\xBF\n"},
        {"utf16.csv", "\xFF\xFE\x0A\x00"s},
        {"empty.json", ""},
        {"array.json", " [ \n ] \n"},
        {"empty.jsonl", "\n"},
        {"empty.ndjson", "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
            SCOPED_TRACE(std::string(c.file) + (threshold == kAlwaysDataView ? " data view" : " spreadsheet"));
            ScratchDir dir;
            const auto path = dir.write(c.file, c.content);
            auto loaded = load_file(path, threshold);
            ASSERT_FALSE(loaded) << loaded->rows[0][0];
            EXPECT_EQ(loaded.message(), "File contains no columns");
            if (!std::string_view(c.file).ends_with(".csv")) continue;
            auto dialog = load_csv_with_options({path, threshold, U',', 0, true});
            ASSERT_FALSE(dialog) << dialog->rows[0][0];
            EXPECT_EQ(dialog.message(), "File contains no columns");
        }
    }
    // An array of records without keys has its values, and is no empty file.
    ScratchDir dir;
    auto keyless = load_file(dir.write("keyless.json", "[{}]"), kDatasetAlwaysSpreadsheet);
    ASSERT_TRUE(keyless) << keyless.message();
    EXPECT_EQ(keyless->rows.size(), 2u);
}

TEST(LoadFileErrors, PathWithNulByteIsRefused) {
    std::string raw = "/tmp/a";
    raw.push_back('\0');
    raw += "b.csv";
    auto loaded = load_file(std::filesystem::path(raw), kDatasetAlwaysSpreadsheet);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message(), "Failed to load file: the path contains a NUL byte");
}

TEST(LoadFileModes, ThresholdBoundaryPicksTheMode) {
    ScratchDir dir;
    auto path = dir.write("t.csv", kThreeByThree);
    uint64_t size = std::filesystem::file_size(path);
    auto at = load_file(path, size);
    auto below = load_file(path, size - 1);
    ASSERT_TRUE(at && below);
    EXPECT_FALSE(at->data_view);
    EXPECT_TRUE(below->data_view);
}

TEST(LoadFileModes, HeaderOnlyCsvInSpreadsheetModeHoldsOnlyTheHeader) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("h.csv", "a,b,c\n"), kDatasetAlwaysSpreadsheet);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_EQ(loaded->rows.size(), 1u);
    EXPECT_EQ(loaded->total_rows, 1u);
}

TEST(LoadFileModes, LargeDataViewKeepsTheFirstWindowAndCountsEveryRow) {
    ScratchDir dir;
    auto path = dir.copy_to("big.csv", "SELECT i AS n, 'row ' || i AS label FROM range(25000) t(i)",
                            "FORMAT CSV, HEADER");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    // The count follows the first window.
    EXPECT_FALSE(loaded->lazy_source->row_count_exact());
    auto counted = loaded->lazy_source->count_rows();
    ASSERT_TRUE(counted) << counted.message();
    EXPECT_EQ(*counted, 25'000u);
    EXPECT_EQ(loaded->lazy_source->total_data_rows(), 25'000u);
    ASSERT_EQ(loaded->rows.size(), 10'000u);
    EXPECT_EQ(loaded->rows[1], (TextRow{"0", "row 0"}));
    EXPECT_EQ(loaded->rows.back(), (TextRow{"9998", "row 9998"}));
    // Widths look past the window, at the longest texts of the file:
    // "24999" and "row 24999".
    EXPECT_EQ(widths_in_sheet(*loaded), (std::vector<float>{59.0f, 87.0f}));

    auto window = fetch_window_task(loaded->lazy_source, 24'990, 10'000);
    ASSERT_EQ(window.size(), 10u);
    EXPECT_EQ(window.front(), (TextRow{"24990", "row 24990"}));
}

TEST(LoadFileModes, SpreadsheetWidthsFitEveryRowNotOnlyTheFirstHundred) {
    std::string csv = "a\n";
    for (int i = 0; i < 100; ++i) csv += "x\n";
    csv += std::string(40, 'w') + "\n";  // data row 101: past the first hundred
    ScratchDir dir;
    auto loaded = load_file(dir.write("w.csv", csv), kDatasetAlwaysSpreadsheet);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->column_widths, (std::vector<float>{40 * 7 + 24}));
    EXPECT_EQ(loaded->rows.size(), 102u);
}

TEST(LoadFileModes, NullCellsReadAsEmptyText) {
    ScratchDir dir;
    auto path = dir.copy_to("nulls.parquet", "SELECT 1 AS a, NULL::VARCHAR AS b UNION ALL SELECT NULL, 'y'",
                            "FORMAT PARQUET");
    for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
        auto loaded = load_file(path, threshold);
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_EQ(loaded->rows.size(), 3u);
        EXPECT_EQ(loaded->rows[1], (TextRow{"1", ""}));
        EXPECT_EQ(loaded->rows[2], (TextRow{"", "y"}));
    }
}

TEST(LoadFileMaterialize, WithoutHeaderShowsGeneratedNamesButSelectsTheRealOnes) {
    ScratchDir dir;
    auto path = dir.write("nh.csv", "p,q\n1,2\n");
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session);
    ASSERT_TRUE(duck_exec::run_batch(session->connection(),
                                     "CREATE VIEW data AS SELECT * FROM read_csv_auto(" +
                                         platform::duck::quote_literal(path.string()) + ", all_varchar=1)"));
    auto loaded = load_file_materialize(path, std::move(session).value(), kAlwaysDataView, false, false);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->rows[0], (TextRow{"col1", "col2"}));
    EXPECT_EQ(loaded->rows[1], (TextRow{"1", "2"}));
    EXPECT_FALSE(loaded->lazy_source->materialized());
    EXPECT_EQ(loaded->lazy_source->header_names(), (TextRow{"col1", "col2"}));
    // Statements still name the relation's own columns, so a sort works.
    EXPECT_EQ(loaded->lazy_source->column_names(), (TextRow{"p", "q"}));
    loaded->lazy_source->set_sort(SortSpec{"q", false});
    auto all = loaded->lazy_source->fetch_all_rows();
    ASSERT_TRUE(all) << all.message();
    EXPECT_EQ(all->size(), 1u);
}

// --- the base query ------------------------------------------------------------

TEST(BaseQuery, OuterStatementsCanNameItsColumns) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("q.csv", "\"we\"\"ird\",plain\n7,8\n"), kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    auto& source = *loaded->lazy_source;
    std::string name = loaded->rows[0][0];
    ASSERT_NE(name.find('"'), std::string::npos);
    std::string sql = "SELECT " + platform::duck::quote_identifier(name) + " FROM (" + source.source_query() + ")";
    auto rows = source.with_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    ASSERT_TRUE(rows) << rows.message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0], (TextRow{"7"}));
}

TEST(BaseQuery, ReadsDataRwOnlyWhereTheRelationIsNamed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT a FROM data", "SELECT a FROM data_rw"},
        {"SELECT a FROM data WHERE x", "SELECT a FROM data_rw WHERE x"},
        {"SELECT a FROM data_rw", "SELECT a FROM data_rw"},
        {"SELECT a FROM database", "SELECT a FROM database"},
        {"SELECT CAST(\"x FROM data\" AS VARCHAR) AS \"x FROM data\" FROM data",
         "SELECT CAST(\"x FROM data\" AS VARCHAR) AS \"x FROM data\" FROM data_rw"},
        {"SELECT 'FROM data' FROM data", "SELECT 'FROM data' FROM data_rw"},
        {"SELECT \"a\"\"FROM data\" FROM data", "SELECT \"a\"\"FROM data\" FROM data_rw"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_from_data_rw(c.in), c.out) << c.in;
}

// --- statements on a source -----------------------------------------------------

TEST(Statements, FailingBatchReportsMessageAndStatement) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("s.csv", "a\n1\n"), kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    std::string sql = "SELECT * FROM no_such_table";
    auto done = loaded->lazy_source->execute_batch(sql);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.message().rfind("execute_batch failed: ", 0), 0u);
    EXPECT_NE(done.message().find("no_such_table"), std::string::npos);
    EXPECT_EQ(done.message().substr(done.message().size() - sql.size() - 9), " -- sql: " + sql);

    std::string with_nul = "SELECT 1;";
    with_nul.push_back('\0');
    with_nul += "DROP VIEW data";
    EXPECT_FALSE(loaded->lazy_source->execute_batch(with_nul));
    EXPECT_TRUE(loaded->lazy_source->execute_batch("SELECT 1; SELECT 2"));
}

TEST(Statements, FullReadOfMaterializedSourceFollowsSortWithRowidTies) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("sort.csv", "k,v\nb,1\na,2\nb,3\na,4\n"), kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    auto& source = *loaded->lazy_source;
    source.wait_for_copy();
    ASSERT_TRUE(source.materialized());
    // A statement that only works against the table proves where the read went.
    ASSERT_TRUE(source.execute_batch("UPDATE data_rw SET v = 'x' || v"));
    source.set_sort(SortSpec{"k", true});
    auto rows = source.fetch_all_rows();
    ASSERT_TRUE(rows) << rows.message();
    EXPECT_EQ(*rows, (std::vector<TextRow>{{"a", "x2"}, {"a", "x4"}, {"b", "x1"}, {"b", "x3"}}));
    source.set_sort(SortSpec{"k", false});
    rows = source.fetch_all_rows();
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<TextRow>{{"b", "x1"}, {"b", "x3"}, {"a", "x2"}, {"a", "x4"}}));
}

TEST(Statements, FullReadOfFileSourceAndOfEmptySource) {
    ScratchDir dir;
    auto path = dir.copy_to("f.parquet", "SELECT i AS n FROM range(3) t(i)", "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_FALSE(loaded->lazy_source->materialized());
    EXPECT_EQ(loaded->lazy_source->source_query(), loaded->lazy_source->base_query());
    auto rows = loaded->lazy_source->fetch_all_rows();
    ASSERT_TRUE(rows) << rows.message();
    EXPECT_EQ(*rows, (std::vector<TextRow>{{"0"}, {"1"}, {"2"}}));

    auto empty = load_file(dir.copy_to("e.parquet", "SELECT 1 AS n WHERE false", "FORMAT PARQUET"), kAlwaysDataView);
    ASSERT_TRUE(empty) << empty.message();
    EXPECT_EQ(empty->total_rows, 1u);
    ASSERT_EQ(empty->rows.size(), 1u);
    auto none = empty->lazy_source->fetch_all_rows();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(Statements, OrderByClauseQuotesTheColumn) {
    ScratchDir dir;
    auto csv = load_file(dir.write("o.csv", "a\n1\n"), kAlwaysDataView);
    auto pq = load_file(dir.copy_to("o.parquet", "SELECT 1 AS a", "FORMAT PARQUET"), kAlwaysDataView);
    ASSERT_TRUE(csv && pq);
    csv->lazy_source->wait_for_copy();
    EXPECT_EQ(csv->lazy_source->order_by_clause(), "");
    csv->lazy_source->set_sort(SortSpec{"we\"ird", false});
    EXPECT_EQ(csv->lazy_source->order_by_clause(), " ORDER BY data_rw.\"we\"\"ird\" DESC NULLS FIRST, rowid");
    pq->lazy_source->set_sort(SortSpec{"a", true});
    EXPECT_EQ(pq->lazy_source->order_by_clause(), " ORDER BY data.\"a\" ASC");
}

TEST(Statements, SortOrdersTheTypedColumnNotItsText) {
    ScratchDir dir;
    auto loaded = load_file(dir.copy_to("num.parquet", "SELECT i AS n FROM range(12) t(i)", "FORMAT PARQUET"),
                            kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->lazy_source->set_sort(SortSpec{"n", false});
    auto rows = loaded->lazy_source->fetch_all_rows();
    ASSERT_TRUE(rows) << rows.message();
    ASSERT_EQ(rows->size(), 12u);
    EXPECT_EQ((*rows)[0], (TextRow{"11"}));  // as text "9" would come first
    EXPECT_EQ((*rows)[2], (TextRow{"9"}));
    EXPECT_EQ(fetch_window_task(loaded->lazy_source, 10, 5), (std::vector<TextRow>{{"1"}, {"0"}}));
}

TEST(Statements, SortedWindowsAnywhereMatchTheFullReadWithNullsAndTies) {
    std::string csv = "k,id\n";
    const char* keys[] = {"b", "", "a", "c", "b", "", "a", "b", "c", "a", "d", "", "b"};
    for (size_t i = 0; i < std::size(keys); ++i) csv += fmt::format("{},{}\n", keys[i], i);
    ScratchDir dir;
    auto loaded = load_file(dir.write("ties.csv", csv), kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    auto source = loaded->lazy_source;
    source->wait_for_copy();
    ASSERT_TRUE(source->materialized());
    for (bool ascending : {true, false}) {
        source->set_sort(SortSpec{"k", ascending});
        auto all = source->fetch_all_rows();
        ASSERT_TRUE(all) << all.message();
        ASSERT_EQ(all->size(), std::size(keys));
        // Blanks sort last ascending and first descending, as in memory.
        EXPECT_EQ((ascending ? all->back() : all->front())[0], "");
        EXPECT_NE((ascending ? all->front() : all->back())[0], "");
        for (uint64_t offset = 0; offset <= all->size(); ++offset) {
            for (uint64_t limit : {1u, 3u, 20u}) {
                std::vector<TextRow> expected(all->begin() + static_cast<long>(std::min<uint64_t>(offset, all->size())),
                                              all->begin() + static_cast<long>(std::min<uint64_t>(offset + limit, all->size())));
                EXPECT_EQ(fetch_window_task(source, offset, limit), expected)
                    << "ascending=" << ascending << " offset=" << offset << " limit=" << limit;
            }
        }
    }
}

TEST(Statements, SpillFolderIsPrivateAndGoesWithTheDatabase) {
    // Closed at once, or handed to the closing thread and waited for.
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "close_later" : "close");
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session) << session.message();
        auto rows = duck_exec::query_text_rows(session->connection(), "SELECT current_setting('temp_directory')");
        ASSERT_TRUE(rows) << rows.message();
        std::filesystem::path spill = (*rows)[0][0];
        auto dir = private_temp_dir();
        ASSERT_TRUE(dir);
        EXPECT_EQ(spill.parent_path(), *dir);
        EXPECT_TRUE(std::filesystem::is_directory(spill));
        if (later) {
            duck_exec::close_later(std::move(*session));
            duck_exec::wait_for_closes();
        } else {
            session->close();
        }
        EXPECT_FALSE(std::filesystem::exists(spill));
    }
}

TEST(Statements, WindowFetchFailureGivesEmptyWindow) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("wf.csv", "a\n1\n2\n"), kAlwaysDataView);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(fetch_window_task(loaded->lazy_source, 0, 0).empty());
    EXPECT_EQ(fetch_window_task(loaded->lazy_source, 1, 5), (std::vector<TextRow>{{"2"}}));
    loaded->lazy_source->set_sort(SortSpec{"no such column", true});
    EXPECT_TRUE(fetch_window_task(loaded->lazy_source, 0, 5).empty());
}

// --- the record -------------------------------------------------------------------

TEST(DatasetRecord, FromRowsHeaderOnly) {
    Dataset d = Dataset::from_rows("q", {"x", "y", "z"}, {});
    EXPECT_EQ(d.column_names, (TextRow{"x", "y", "z"}));
    EXPECT_EQ(d.rows, (std::vector<TextRow>{{"x", "y", "z"}}));
    EXPECT_EQ(d.total_rows, 1u);
    EXPECT_EQ(d.column_widths, (std::vector<float>{120.0f, 120.0f, 120.0f}));
    EXPECT_TRUE(d.column_types.empty());
    EXPECT_TRUE(d.column_kinds.empty());
    EXPECT_FALSE(d.lazy_source);
    EXPECT_FALSE(d.data_view);
}

TEST(DatasetRecord, WidthsCountCharactersAndClamp) {
    struct Case {
        std::string text;
        float width;
    } cases[] = {
        {"abc", 48.0f},
        {"abcd", 52.0f},
        {std::string(50, 'x'), 320.0f},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 66.0f},  // six characters, twelve bytes
        {"", 48.0f},
    };
    for (const Case& c : cases) {
        auto widths = column_widths_for(1, {{c.text}}, 1);
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_EQ(widths[0], c.width) << c.text;
    }
    // Rows shorter than the column are skipped; the letter itself counts.
    EXPECT_EQ(column_widths_for(2, {{"a"}}, 1), (std::vector<float>{48.0f, 48.0f}));
}

// Ids that grow past the first window: the column is as wide as its
// longest id further down, in either mode, and the longest note (past the
// 320 px cap) stays capped.
TEST(DatasetRecord, StartingWidthsFitTheLongestTextBelowTheFirstRows) {
    ScratchDir dir;
    std::string csv = "id,note\n";
    for (int i = 1; i <= 12'000; ++i)
        csv += fmt::format("{},{}\n", i < 11'000 ? "7" : "123456789012345678901234",
                           i == 11'500 ? std::string(60, 'n') : "n");
    const auto path = dir.write("grow.csv", csv);
    struct Case {
        const char* mode;
        uint64_t threshold;
    } cases[] = {{"data view", kAlwaysDataView}, {"spreadsheet", kDatasetAlwaysSpreadsheet}};
    for (const Case& c : cases) {
        auto loaded = load_file(path, c.threshold);
        ASSERT_TRUE(loaded) << c.mode << ": " << loaded.message();
        EXPECT_EQ(widths_in_sheet(*loaded), (std::vector<float>{24 * 7 + 24, 320})) << c.mode;
    }
}

// DuckDB's own texts of the Parquet file's rows under `where` (a WHERE
// clause or nothing), `limit` of them from `offset`.
std::vector<TextRow> duck_parquet_texts(const std::filesystem::path& path, const std::string& where, uint64_t limit,
                                        uint64_t offset) {
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session);
    if (!session) return {};
    auto rows = duck_exec::query_text_rows(session->connection(),
                                           "SELECT CAST(COLUMNS(*) AS VARCHAR) FROM read_parquet(" +
                                               platform::duck::quote_literal(path.string()) + ")" + where +
                                               fmt::format(" LIMIT {} OFFSET {}", limit, offset));
    EXPECT_TRUE(rows) << rows.message();
    return rows ? *rows : std::vector<TextRow>{};
}

// A Data View's first window shows numbers and flags exactly as DuckDB's
// cast to text gives them, as every later window does: for doubles whole
// numbers, the ends of the fixed-point range, exponents, signed zero,
// infinities, NaN and the extremes; for integers of every width their
// extremes; NULL as the empty text. A date column stands beside them.
TEST(DatasetRecord, FirstWindowNumbersReadAsDuckDbsTexts) {
    ScratchDir dir;
    const auto path = dir.copy_to(
        "doubles.parquet",
        "SELECT i AS n, CASE i % 24 WHEN 0 THEN 100.0 WHEN 1 THEN 1e15 WHEN 2 THEN 1e16 WHEN 3 THEN 0.0001 "
        "WHEN 4 THEN 0.00001 WHEN 5 THEN -0.0 WHEN 6 THEN 'inf'::DOUBLE WHEN 7 THEN '-inf'::DOUBLE "
        "WHEN 8 THEN 'nan'::DOUBLE WHEN 9 THEN 5e-324 WHEN 10 THEN 1.7976931348623157e308 WHEN 11 THEN 0.1 "
        "WHEN 12 THEN 1.0 / 3 WHEN 13 THEN 123456789012345678.0 WHEN 14 THEN NULL WHEN 15 THEN 1.5e-7 "
        "WHEN 16 THEN -2.5 WHEN 17 THEN 9999999999999998.0 WHEN 18 THEN 2.2250738585072014e-308 "
        "WHEN 19 THEN -(i * 1e-3) ELSE ((i * 104729) % 1000003) / pow(10, i % 31 - 15) END::DOUBLE AS x, "
        "'t' || i AS label, CASE i % 5 WHEN 0 THEN -128 WHEN 1 THEN 127 WHEN 2 THEN NULL ELSE i % 100 END::TINYINT AS "
        "a, CASE i % 3 WHEN 0 THEN -32768 WHEN 1 THEN 32767 ELSE -i END::SMALLINT AS b, "
        "CASE i % 3 WHEN 0 THEN -2147483648 WHEN 1 THEN 2147483647 ELSE i * 1000 END::INTEGER AS c, "
        "CASE i % 3 WHEN 0 THEN -9223372036854775808 WHEN 1 THEN 9223372036854775807 ELSE -i END::BIGINT AS d, "
        "CASE i % 2 WHEN 0 THEN 255 ELSE 0 END::UTINYINT AS e, CASE i % 2 WHEN 0 THEN 65535 ELSE i END::USMALLINT AS f, "
        "CASE i % 2 WHEN 0 THEN 4294967295 ELSE i END::UINTEGER AS g, "
        "CASE i % 2 WHEN 0 THEN 18446744073709551615 ELSE i END::UBIGINT AS h, "
        "CASE i % 3 WHEN 0 THEN true WHEN 1 THEN false END AS flag, DATE '2024-01-02' + CAST(i % 900 AS INTEGER) AS day "
        "FROM range(12000) t(i)",
        "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->lazy_source);
    ASSERT_EQ(loaded->rows.size(), 10'000u);
    const std::vector<TextRow> want = duck_parquet_texts(path, "", 9'999, 0);
    ASSERT_EQ(want.size(), 9'999u);
    size_t differ = 0;
    for (size_t r = 0; r < want.size(); ++r) {
        if (loaded->rows[r + 1] == want[r]) continue;
        if (++differ <= 5) ADD_FAILURE() << "row " << r << ": " << ::testing::PrintToString(loaded->rows[r + 1]) << " vs "
                                         << ::testing::PrintToString(want[r]);
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(loaded->rows[15][1], "");  // NULL
    EXPECT_EQ(loaded->rows[1][1], "100.0");
    EXPECT_EQ(loaded->rows[3][1], "1e+16");
    EXPECT_EQ(loaded->rows[1][6], "-9223372036854775808");
    EXPECT_EQ(loaded->rows[3][11], "");  // NULL
    auto later = fetch_window_task(loaded->lazy_source, 0, 9'999);
    EXPECT_EQ(later, want);

    // A later window, and one under a row filter, read the same way.
    const auto duck_window = [&](const std::string& where, uint64_t offset) {
        return duck_parquet_texts(path, where, 3'000, offset);
    };
    EXPECT_EQ(fetch_window_task(loaded->lazy_source, 10'500, 3'000), duck_window("", 10'500));
    ASSERT_TRUE(loaded->lazy_source->set_row_filter(std::string("x < 0 OR d > 0"), false));
    auto filtered = fetch_window_task(loaded->lazy_source, 100, 3'000);
    EXPECT_FALSE(filtered.empty());
    EXPECT_EQ(filtered, duck_window(" WHERE x < 0 OR d > 0", 100));
}

// A Parquet file opens without scanning its rows for widths: its integer,
// date and flag columns are as wide as the longest ends of their values in
// the row groups that hold the first 100,000 rows (a group starting past
// them does not count), its other columns fit the first window's texts,
// and its count comes from the same footer, so no background work follows.
// A file the first window holds whole fits every text.
// Dates and timestamps are read as values too and written as DuckDB's cast
// to text writes them, cell by cell against its texts: infinities, the ends
// of the ranges, year 1 and the years before it (BC, year 0 among them),
// years of five and more digits, leap days, instants before 1970, fractions
// of a second with and without trailing zeros, NULL; in the first window,
// in a later one and in the first window under a filter set without its
// count (the window bound ahead with the filter's check), and under
// another filter set after it.
TEST(DatasetRecord, DatesAndTimestampsReadAsDuckDbsTexts) {
    ScratchDir dir;
    const auto path = dir.copy_to(
        "dates.parquet",
        "SELECT i AS n, CASE i % 20 WHEN 0 THEN DATE '-infinity' WHEN 1 THEN DATE 'infinity' "
        "WHEN 2 THEN DATE '0001-01-01' WHEN 3 THEN DATE '0001-12-31 (BC)' WHEN 4 THEN DATE '0002-06-30 (BC)' "
        "WHEN 5 THEN DATE '9999-12-31' WHEN 6 THEN DATE '10000-01-01' WHEN 7 THEN DATE '5881580-07-10' "
        "WHEN 8 THEN DATE '5877642-06-25 (BC)' WHEN 9 THEN NULL WHEN 10 THEN DATE '1969-12-31' "
        "WHEN 11 THEN DATE '2000-02-29' WHEN 12 THEN DATE '1900-03-01' WHEN 13 THEN DATE '0099-03-04' "
        "WHEN 14 THEN DATE '123456-07-08' WHEN 15 THEN DATE '1970-01-01' + CAST(i % 4000 - 2000 AS INTEGER) "
        "ELSE DATE '1970-01-01' + CAST((i * 2654435761) % 4200000000 - 2100000000 AS INTEGER) END AS day, "
        "CASE i % 16 WHEN 0 THEN TIMESTAMP '-infinity' WHEN 1 THEN TIMESTAMP 'infinity' "
        "WHEN 2 THEN TIMESTAMP '1970-01-01 00:00:00' WHEN 3 THEN TIMESTAMP '1969-12-31 23:59:59.999999' "
        "WHEN 4 THEN TIMESTAMP '2024-02-29 12:34:56.5' WHEN 5 THEN TIMESTAMP '2024-02-29 12:34:56.000001' "
        "WHEN 6 THEN TIMESTAMP '0001-01-01 00:00:00' WHEN 7 THEN make_timestamp(-62135596800000001) "
        "WHEN 8 THEN NULL WHEN 9 THEN TIMESTAMP '9999-12-31 23:59:59.12345' "
        "WHEN 10 THEN make_timestamp(CAST(-(i * 86400000000) - 1 AS BIGINT)) "
        "ELSE make_timestamp(CAST(CAST(i AS HUGEINT) * 2654435761 * 1000003 % 18000000000000000000 - "
        "9000000000000000000 AS BIGINT)) END AS at, "
        "['a', 'b', 'c'][(i % 3) + 1] AS tag FROM range(12000) t(i)",
        "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(loaded->lazy_source);
    ASSERT_EQ(loaded->column_types, (std::vector<std::string>{"BIGINT", "DATE", "TIMESTAMP", "VARCHAR"}));
    ASSERT_EQ(loaded->rows.size(), 10'000u);
    const auto duck_window = [&](const std::string& where, uint64_t limit, uint64_t offset) {
        return duck_parquet_texts(path, where, limit, offset);
    };
    const auto expect_same = [](const std::vector<TextRow>& got, const std::vector<TextRow>& want,
                                const char* which) {
        ASSERT_EQ(got.size(), want.size()) << which;
        size_t differ = 0;
        for (size_t r = 0; r < want.size(); ++r) {
            if (got[r] == want[r]) continue;
            if (++differ <= 5)
                ADD_FAILURE() << which << " row " << r << ": " << ::testing::PrintToString(got[r]) << " vs "
                              << ::testing::PrintToString(want[r]);
        }
        EXPECT_EQ(differ, 0u) << which;
    };
    const std::vector<TextRow> want = duck_window("", 9'999, 0);
    expect_same(std::vector<TextRow>(loaded->rows.begin() + 1, loaded->rows.end()), want, "first window");
    // Spot checks of the texts themselves.
    EXPECT_EQ(loaded->rows[1][1], "-infinity");
    EXPECT_EQ(loaded->rows[4][1], "0001-12-31 (BC)");
    EXPECT_EQ(loaded->rows[7][1], "10000-01-01");
    EXPECT_EQ(loaded->rows[10][1], "");  // NULL
    EXPECT_EQ(loaded->rows[5][2], "2024-02-29 12:34:56.5");
    EXPECT_EQ(loaded->rows[9][2], "");  // NULL
    expect_same(fetch_window_task(loaded->lazy_source, 10'500, 1'500), duck_window("", 1'500, 10'500),
                "later window");

    LazySource& source = *loaded->lazy_source;
    ASSERT_TRUE(source.set_row_filter(std::string("tag = 'b'"), false));
    expect_same(fetch_window_task(loaded->lazy_source, 0, 9'999), duck_window(" WHERE tag = 'b'", 9'999, 0),
                "filtered first window");
    // A filter set after one checked without its count: the window bound
    // ahead for the first is not the second's.
    ASSERT_TRUE(source.set_row_filter(std::string("tag = 'a'"), false));
    ASSERT_TRUE(source.set_row_filter(std::string("tag = 'c'")));
    expect_same(fetch_window_task(loaded->lazy_source, 0, 3'999), duck_window(" WHERE tag = 'c'", 3'999, 0),
                "refiltered first window");
    // A bad condition is still refused with DuckDB's message.
    auto refused = source.set_row_filter(std::string("no_such_column = 'b'"), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message().rfind("set_row_filter: ", 0), 0u) << refused.message();
    EXPECT_NE(refused.message().find("no_such_column"), std::string::npos) << refused.message();
}

TEST(DatasetRecord, ParquetWidthsComeFromTheFirstWindowAndTheFooter) {
    ScratchDir dir;
    // Row groups of about 25,000 rows: row 90,000 lies in one that starts
    // before row 100,000, row 140,000 in one that starts after it.
    const auto grown = dir.copy_to(
        "grown.parquet",
        "SELECT CASE WHEN i = 90000 THEN 1234567 WHEN i = 140000 THEN 123456789012345 ELSE 1 END AS big, "
        "CASE WHEN i = 50000 THEN DATE '0044-03-15 (BC)' ELSE DATE '2024-01-02' END AS day, "
        "CASE WHEN i = 60000 THEN false ELSE true END AS ok, "
        "CASE WHEN i = 20000 THEN repeat('w', 30) ELSE 'x' END AS label, "
        "CASE WHEN i = 20000 THEN 1234.5678 ELSE 1.5 END AS amount "
        "FROM range(150000) t(i)",
        "FORMAT PARQUET, ROW_GROUP_SIZE 25000");
    const auto whole = dir.copy_to(
        "whole.parquet",
        "SELECT i AS id, CASE WHEN i = 4000 THEN repeat('w', 30) ELSE 'x' END AS label, "
        "CASE WHEN i = 4500 THEN 1234.5678 ELSE 1.5 END AS amount FROM range(5000) t(i)",
        "FORMAT PARQUET");
    struct Case {
        std::filesystem::path path;
        uint64_t rows;
        std::vector<float> widths;  // characters × 7 + 24, within 48 and 320
    } cases[] = {
        // "1234567", "0044-03-15 (BC)", "false"; the headers "label" and
        // "amount" (their longer texts lie past the first window).
        {grown, 150'000, {7 * 7 + 24, 15 * 7 + 24, 5 * 7 + 24, 5 * 7 + 24, 6 * 7 + 24}},
        // "4999", 30 w's, "1234.5678".
        {whole, 5'000, {4 * 7 + 24, 30 * 7 + 24, 9 * 7 + 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        auto loaded = load_file(c.path, kAlwaysDataView);
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_TRUE(loaded->lazy_source);
        EXPECT_TRUE(loaded->lazy_source->row_count_exact());
        EXPECT_EQ(loaded->lazy_source->total_data_rows(), c.rows);
        EXPECT_FALSE(loaded->widths_pending);
        EXPECT_EQ(loaded->column_widths, c.widths);
        EXPECT_EQ(widths_in_sheet(*loaded), c.widths);
    }
}

// A Data View's columns are as wide as their longest text in characters
// (code points, so an accent typed as its own mark counts) over the rows the
// widths look at, the first window's and past it; a text further down
// leaves the width the first window's.
TEST(DatasetRecord, DataViewWidthsCountCharactersPastTheFirstWindow) {
    const std::string e_acute = "\xC3\xA9";           // one character, two bytes
    const std::string e_and_mark = "e\xCC\x81";       // two code points, one letter
    struct Case {
        const char* name;
        std::string text;  // the long text, at data row `row`
        int row;
        int rows;
        float width;
    } cases[] = {
        {"ascii", std::string(20, 'a'), 11'000, 12'000, 24 + 7 * 20},
        {"two-byte letters", [&] { std::string t; for (int i = 0; i < 20; ++i) t += e_acute; return t; }(), 11'000,
         12'000, 24 + 7 * 20},
        {"combining marks", [&] { std::string t; for (int i = 0; i < 10; ++i) t += e_and_mark; return t; }(), 11'000,
         12'000, 24 + 7 * 20},
        {"in the first window", std::string(30, 'w'), 5, 12'000, 24 + 7 * 30},
        {"past the scanned rows", std::string(20, 'a'), 100'500, 101'000, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string csv = "id,t\n";
        for (int i = 1; i <= c.rows; ++i) csv += fmt::format("{},{}\n", i % 10, i == c.row ? c.text : (i % 7 ? "x" : ""));
        auto loaded = load_file(dir.write("w.csv", csv), kAlwaysDataView);
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_TRUE(loaded->lazy_source);
        ASSERT_EQ(loaded->rows.size(), 10'000u);
        EXPECT_EQ(loaded->rows[1], (TextRow{"1", "x"}));
        EXPECT_EQ(widths_in_sheet(*loaded), (std::vector<float>{48, c.width}));
    }
}

TEST(DatasetRecord, PathsBecomeUtf8WithReplacement) {
    EXPECT_EQ(path_to_utf8("/tmp/caf\xC3\xA9.csv"), "/tmp/caf\xC3\xA9.csv");
    EXPECT_EQ(path_to_utf8("/tmp/bad\xFF.csv"), "/tmp/bad\xEF\xBF\xBD.csv");
}

TEST(DatasetRecord, SourceKeepsAdoptedTempFilesUntilReleased) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("tf.csv", "a\n1\n"), kAlwaysDataView);
    ASSERT_TRUE(loaded);
    auto file = TempFile::create("snapshot-", ".parquet");
    ASSERT_TRUE(file) << file.message();
    auto path = file->path();
    loaded->lazy_source->adopt_temp_file(std::move(file).value());
    EXPECT_TRUE(std::filesystem::exists(path));
    loaded->lazy_source.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

TEST(LoadFileModes, GlobCharactersInTheNameLoadThatFileAlone) {
    ScratchDir dir;
    dir.write("a1.csv", "v\nfrom a1\n");
    dir.write("a2.csv", "v\nfrom a2\n");
    for (const char* name : {"a*.csv", "a?.csv", "a[12].csv"}) {
        auto path = dir.write(name, "v\nliteral\n");
        auto loaded = load_file(path, kDatasetAlwaysSpreadsheet);
        ASSERT_TRUE(loaded) << name << ": " << loaded.message();
        EXPECT_EQ(loaded->rows, (std::vector<TextRow>{{"v"}, {"literal"}})) << name;
    }
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

TEST(LoadFileModes, DataViewOverGlobNamedFileKeepsItsLinkUntilReleased) {
    ScratchDir dir;
    auto path = dir.copy_to("p[1].parquet", "SELECT i AS n FROM range(3) t(i)", "FORMAT PARQUET");
    dir.copy_to("p1.parquet", "SELECT 99 AS n", "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->total_rows, 4u);
    EXPECT_EQ(loaded->source_path, path);
    EXPECT_EQ(fetch_window_task(loaded->lazy_source, 2, 5), (std::vector<TextRow>{{"2"}}));
}

}  // namespace
}  // namespace datatable

#include "datatable/tests/log_capture.h"

namespace datatable {
namespace {

using testing::LogCapture;

// A CSV is sniffed once and read through a reader with the sniffed dialect
// and names: each file reaches the sheet with the header and rows DuckDB's
// detecting reader gives, in both modes.
TEST(LoadFileSniffedOnce, ReadsWhatDetectionReads) {
    struct Case {
        const char* label;
        const char* content;
        // Told to the detecting reader besides: a doubled quote is read as
        // one, which it does not find without strict mode.
        const char* options = "";
    };
    const Case cases[] = {
        {"semicolons_and_crlf", "a;b\r\n1;2\r\n3;4\r\n"},
        {"tabs", "x\ty\n1\t2\n"},
        {"quotes_in_names_and_cells", "\"o'k\",\"x,y\",\"c\"\"d\"\n1,\"p,q\",\"r\"\"s\"\n", ", escape='\"'"},
        {"duplicate_and_empty_names", "a,,a\n1,2,3\n"},
        {"no_header", "p,q\nr,s\n"},
        // Short lines are padded, so the detecting reader is told to pad too.
        {"ragged_rows", "a,b,c\n1,2,3\n4,5\n6,7,8,9\n", ", null_padding=true"},
        {"quoted_line_break", "id,note\n1,\"two\nlines\"\n2,\"p,q\"\n"},
        {"quoted_line_break_no_escape", "name,note\n\"p,q\",r\nt,\"u\nv\"\nw,x\n"},
        {"bom_and_unicode", "\xEF\xBB\xBFn\u00e4me,v\n\u00fcber,1\n"},
        {"header_only", "a,b\n"},
        {"one_column", "only\nx\n\ny\n"},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
            ScratchDir dir;
            auto path = dir.write("sniffed.csv", c.content);
            auto session = duck_exec::Session::open_in_memory();
            ASSERT_TRUE(session) << session.message();
            const std::string detect = fmt::format("SELECT * FROM read_csv_auto({}, all_varchar=1, strict_mode=false{})",
                                                   platform::duck::quote_literal(path.string()), c.options);
            auto rows = duck_exec::query_text_rows(session->connection(), detect);
            auto names = duck_exec::query_text_rows(session->connection(),
                                                    fmt::format("SELECT column_name FROM (DESCRIBE {})", detect));
            ASSERT_TRUE(rows && names) << c.label;
            std::vector<std::string> header;
            for (const TextRow& n : *names) header.push_back(n.at(0));

            LogCapture log;
            auto loaded = load_file(path, threshold);
            ASSERT_TRUE(loaded) << c.label << ": " << loaded.message();
            if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
            EXPECT_NE(log.text().find("auto_detect=false"), std::string::npos) << c.label << "\n" << log.text();
            ASSERT_FALSE(loaded->rows.empty()) << c.label;
            EXPECT_EQ(loaded->rows[0], header) << c.label;
            std::vector<TextRow> data(loaded->rows.begin() + 1, loaded->rows.end());
            EXPECT_EQ(data, *rows) << c.label << " threshold " << threshold;
            EXPECT_EQ(loaded->total_rows, rows->size() + 1) << c.label;
        }
    }
}

// A JSON file's values reach the sheet as the file writes them: whole
// numbers past 2^53 and past BIGINT's range to the last digit (a column of
// them once refused the whole file), numbers beside fractions unrounded,
// objects and arrays as their JSON text, and the strings of a column of
// mixed values without JSON quotes. Whole numbers in BIGINT's range, flags
// and strings keep their types.
TEST(LoadFileJson, ValuesArriveAsTheFileWritesThem) {
    struct Case {
        const char* label;
        const char* file;
        const char* content;
        std::vector<std::string> header;
        std::vector<TextRow> rows;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"past_bigint", "big.json", R"([{"id":12345678901234567890},{"id":-9223372036854775809}])", {"id"},
         {{"12345678901234567890"}, {"-9223372036854775809"}}, {"VARCHAR"}},
        {"past_bigint_after_small", "grow.jsonl", "{\"n\":1}\n{\"n\":18446744073709551615}\n", {"n"},
         {{"1"}, {"18446744073709551615"}}, {"VARCHAR"}},
        {"beside_fractions", "mixed.json",
         R"([{"x":0.5},{"x":123456789012345678},{"x":123456789012345678901234567890},{"x":0.30000000000000004}])",
         {"x"}, {{"0.5"}, {"123456789012345678"}, {"123456789012345678901234567890"}, {"0.30000000000000004"}},
         {"VARCHAR"}},
        {"nested", "nested.ndjson",
         "{\"id\":7,\"who\":{\"name\":\"O'Neil, Ann\",\"tags\":[\"a\",\"b\"]},\"ok\":true,\"pts\":[1,2,3]}\n",
         {"id", "who", "ok", "pts"}, {{"7", R"({"name":"O'Neil, Ann","tags":["a","b"]})", "true", "[1,2,3]"}},
         {"BIGINT", "VARCHAR", "BOOLEAN", "VARCHAR"}},
        {"mixed_kinds", "kinds.json", R"([{"v":1},{"v":"text"},{"v":null},{"v":false}])", {"v"},
         {{"1"}, {"text"}, {""}, {"false"}}, {"VARCHAR"}},
        {"exact_types_kept", "plain.json", R"([{"n":9007199254740993,"s":"00123","b":true}])", {"n", "s", "b"},
         {{"9007199254740993", "00123", "true"}}, {"BIGINT", "VARCHAR", "BOOLEAN"}},
        // Keys DuckDB renames (one differing from another only in case, an
        // empty one) keep the detected reading, so that no value is lost.
        {"renamed_keys", "cased.json", R"([{"a":1,"A":2.5,"":0.5}])", {"a", "A_1", "C2"}, {{"1", "2.5", "0.5"}},
         {"BIGINT", "DOUBLE", "DOUBLE"}},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
            SCOPED_TRACE(std::string(c.label) + (threshold == kAlwaysDataView ? " data view" : " spreadsheet"));
            ScratchDir dir;
            auto loaded = load_file(dir.write(c.file, c.content), threshold);
            ASSERT_TRUE(loaded) << loaded.message();
            ASSERT_EQ(loaded->rows.size(), c.rows.size() + 1);
            EXPECT_EQ(loaded->rows[0], c.header);
            for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(loaded->rows[r + 1], c.rows[r]) << "row " << r + 1;
            EXPECT_EQ(loaded->column_types, c.types);
            EXPECT_EQ(loaded->total_rows, c.rows.size() + 1);
            if (loaded->lazy_source) {
                // The copy into data_rw and every later read keep the texts.
                loaded->lazy_source->wait_for_copy();
                auto all = loaded->lazy_source->fetch_all_rows();
                ASSERT_TRUE(all) << all.message();
                EXPECT_EQ(*all, c.rows);
            }
        }
    }
}

// A value past the sample DuckDB detects a JSON column's type from, which
// that type cannot hold, does not refuse the file: it is read again with
// its columns as text, the late values among them.
TEST(LoadFileJson, ALateValueOutgrowingItsColumnIsReadAsText) {
    std::string lines;
    for (int i = 0; i < 25000; ++i) lines += "{\"n\":" + std::to_string(i) + ",\"ok\":true}\n";
    lines += "{\"n\":1.25,\"ok\":\"maybe\"}\n";
    for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
        SCOPED_TRACE(threshold == kAlwaysDataView ? "data view" : "spreadsheet");
        ScratchDir dir;
        auto loaded = load_file(dir.write("late.jsonl", lines), threshold);
        ASSERT_TRUE(loaded) << loaded.message();
        EXPECT_EQ(loaded->rows[0], (TextRow{"n", "ok"}));
        EXPECT_EQ(loaded->rows[1], (TextRow{"0", "true"}));
        std::vector<TextRow> rows(loaded->rows.begin() + 1, loaded->rows.end());
        if (loaded->lazy_source) {
            loaded->lazy_source->wait_for_copy();
            auto all = loaded->lazy_source->fetch_all_rows();
            ASSERT_TRUE(all) << all.message();
            rows = std::move(all).value();
        }
        ASSERT_EQ(rows.size(), 25001u);
        EXPECT_EQ(rows[24999], (TextRow{"24999", "true"}));
        EXPECT_EQ(rows[25000], (TextRow{"1.25", "maybe"}));
    }
}

// A JSON file that begins with a UTF-8 byte order mark, as Windows
// programs write one, opens as the same file without it: the marked array
// of records showed the whole file in one cell (in DuckDB's notation), and
// a marked JSON Lines file was refused, as was a file in UTF-16.
TEST(LoadFileJson, AByteOrderMarkBeforeTheRecordsIsSkipped) {
    using namespace std::string_literals;
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"array.json", bom + R"([{"id":1,"name":"Ann","tags":[1,2]},{"id":2,"name":"Bo","tags":null}])"},
        {"spaced.json", bom + "\r\n  [\n {\"id\":1,\"name\":\"Ann\",\"tags\":[1,2]},\n {\"id\":2,\"name\":\"Bo\"}\n]\n"},
        {"lines.json", bom + "{\"id\":1,\"name\":\"Ann\",\"tags\":[1,2]}\n{\"id\":2,\"name\":\"Bo\"}\n"},
        {"lines.jsonl", bom + "{\"id\":1,\"name\":\"Ann\",\"tags\":[1,2]}\n{\"id\":2,\"name\":\"Bo\"}\n"},
        {"lines.ndjson", bom + "{\"id\":1,\"name\":\"Ann\",\"tags\":[1,2]}\n\n{\"id\":2,\"name\":\"Bo\"}\n"},
        // Python's UTF-16 (little-endian, with its mark) of the array.
        {"utf16.json",
         "\xFF\xFE\x5B\x00\x7B\x00\x22\x00\x69\x00\x64\x00\x22\x00\x3A\x00\x31\x00\x2C\x00\x22\x00\x6E\x00\x61\x00\x6D\x00"
         "\x65\x00\x22\x00\x3A\x00\x22\x00\x41\x00\x6E\x00\x6E\x00\x22\x00\x2C\x00\x22\x00\x74\x00\x61\x00\x67\x00\x73\x00"
         "\x22\x00\x3A\x00\x5B\x00\x31\x00\x2C\x00\x32\x00\x5D\x00\x7D\x00\x2C\x00\x7B\x00\x22\x00\x69\x00\x64\x00\x22\x00"
         "\x3A\x00\x32\x00\x2C\x00\x22\x00\x6E\x00\x61\x00\x6D\x00\x65\x00\x22\x00\x3A\x00\x22\x00\x42\x00\x6F\x00\x22\x00"
         "\x7D\x00\x5D\x00"s},
    };
    const std::vector<TextRow> expected = {{"id", "name", "tags"}, {"1", "Ann", "[1,2]"}, {"2", "Bo", ""}};
    for (const Case& c : cases) {
        for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
            SCOPED_TRACE(std::string(c.file) + (threshold == kAlwaysDataView ? " data view" : " spreadsheet"));
            ScratchDir dir;
            auto loaded = load_file(dir.write(c.file, c.content), threshold);
            ASSERT_TRUE(loaded) << loaded.message();
            EXPECT_EQ(loaded->rows, expected);
            EXPECT_EQ(loaded->total_rows, 3u);
            EXPECT_EQ(loaded->column_types, (std::vector<std::string>{"BIGINT", "VARCHAR", "VARCHAR"}));
            if (loaded->lazy_source) {
                loaded->lazy_source->wait_for_copy();
                auto all = loaded->lazy_source->fetch_all_rows();
                ASSERT_TRUE(all) << all.message();
                EXPECT_EQ(*all, std::vector<TextRow>(expected.begin() + 1, expected.end()));
            }
        }
    }
}

// A CSV whose lines differ in length, opened as a Data View: every line
// reaches the sheet in order, its cells where they stand and the cells it
// lacks empty, over the header the file begins with.
TEST(LoadFileRagged, EveryLineReachesTheSheet) {
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> header;
        // Grid row (the header is row 0) and the cells it shows.
        std::vector<std::pair<uint64_t, TextRow>> rows;
        uint64_t total_rows;  // with the header row
    };
    // Three columns, every 1,000th line short: one past the sniffed sample
    // and past the first window, and the last line.
    std::string long_file = "n,x,y\n";
    for (int i = 1; i <= 30'000; ++i)
        long_file += i % 1000 == 0 ? fmt::format("{},s\n", i) : fmt::format("{},x{},y{}\n", i, i, i);
    // Every line in the sniffed sample as wide as the header; one short
    // line far below it, and a quoted one.
    std::string regular_file = "n,x,y\n";
    for (int i = 1; i <= 30'000; ++i)
        regular_file += i == 25'000 ? fmt::format("{},s\n", i) : fmt::format("{},x{},y{}\n", i, i, i);
    std::string quoted_file = "n,x,y\n";
    for (int i = 1; i <= 30'000; ++i)
        quoted_file += i == 26'000 ? fmt::format("{},\"s,t\"\n", i) : fmt::format("{},\"x{}\",y{}\n", i, i, i);
    // No quote in the sniffed sample; quoted fields far below it.
    std::string late_quotes_file = "name,amount,note\n";
    for (int i = 1; i <= 30'000; ++i) late_quotes_file += fmt::format("n{},{},y\n", i, i);
    late_quotes_file += "\"Smith, J\",12,x\n\"a\nb\",3,z\n\"O\"\"Neil\",4,w\n";
    const Case cases[] = {
        {"quoted_fields_only_past_the_sample",
         late_quotes_file,
         {"name", "amount", "note"},
         {{30'000, {"n30000", "30000", "y"}},
          {30'001, {"Smith, J", "12", "x"}},
          {30'002, {"a\nb", "3", "z"}},
          {30'003, {"O\"Neil", "4", "w"}}},
         30'004},
        {"longer_and_shorter_lines",
         "a,b,c\n1,2,3\n4,5\n6,7,8,9\n",
         {"a", "b", "c", "column3"},
         {{1, {"1", "2", "3", ""}}, {2, {"4", "5", "", ""}}, {3, {"6", "7", "8", "9"}}},
         4},
        {"first_line_shorter", "1,2\na,b,c\nd,e,f\n", {"1", "2", "column2"}, {{1, {"a", "b", "c"}}, {2, {"d", "e", "f"}}}, 3},
        {"one_cell_lines",
         "x,y,z\n1\n2,\n3,4,5\n",
         {"x", "y", "z"},
         {{1, {"1", "", ""}}, {2, {"2", "", ""}}, {3, {"3", "4", "5"}}},
         4},
        {"quoted_line_break_and_short_line",
         "name,note\n\"p,q\",r\n\"only\"\nt,\"u\nv\"\n",
         {"name", "note"},
         {{1, {"p,q", "r"}}, {2, {"only", ""}}, {3, {"t", "u\nv"}}},
         4},
        // The reading that takes a doubled quote as one refuses the short
        // line; the file is read again without it, and padded.
        {"doubled_quote_and_short_line", "k,v\n\"say \"\"hi\"\"\",1\nshort\nlast,2\n", {"k", "v"},
         {{2, {"short", ""}}, {3, {"last", "2"}}}, 4},
        {"short_lines_far_below",
         long_file,
         {"n", "x", "y"},
         {{1, {"1", "x1", "y1"}},
          {1000, {"1000", "s", ""}},
          {1001, {"1001", "x1001", "y1001"}},
          {25'000, {"25000", "s", ""}},
          {29'999, {"29999", "x29999", "y29999"}},
          {30'000, {"30000", "s", ""}}},
         30'001},
        {"one_short_line_past_the_sample",
         regular_file,
         {"n", "x", "y"},
         {{1, {"1", "x1", "y1"}},
          {24'999, {"24999", "x24999", "y24999"}},
          {25'000, {"25000", "s", ""}},
          {30'000, {"30000", "x30000", "y30000"}}},
         30'001},
        {"one_short_quoted_line_past_the_sample",
         quoted_file,
         {"n", "x", "y"},
         {{1, {"1", "x1", "y1"}}, {26'000, {"26000", "s,t", ""}}, {30'000, {"30000", "x30000", "y30000"}}},
         30'001},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        auto loaded = load_file(dir.write("ragged.csv", c.content), kAlwaysDataView);
        ASSERT_TRUE(loaded) << c.label << ": " << loaded.message();
        ASSERT_TRUE(loaded->lazy_source) << c.label;
        DataTable sheet(std::make_unique<InlineHost>());
        static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
        sheet.load_dataset(std::make_shared<const Dataset>(std::move(*loaded)));
        sheet.data.dataset->lazy_source->wait_for_copy();
        EXPECT_EQ(sheet.data.dataset->total_rows, c.total_rows) << c.label;
        EXPECT_EQ(sheet.data.dataset->column_widths.size(), c.header.size()) << c.label;
        EXPECT_EQ(sheet.view.col_widths.size(), c.header.size()) << c.label;
        for (size_t col = 0; col < c.header.size(); ++col)
            EXPECT_EQ(sheet.dataview_display_text(0, col), c.header[col]) << c.label << " header column " << col;
        for (const auto& [row, cells] : c.rows) {
            sheet.ensure_rows_loaded(row);
            TextRow shown;
            for (size_t col = 0; col < cells.size(); ++col) shown.push_back(sheet.dataview_display_text(row, col));
            EXPECT_EQ(shown, cells) << c.label << " row " << row;
        }
        EXPECT_FALSE(sheet.recalc.status_text) << c.label << ": " << *sheet.recalc.status_text;

        // Read whole into memory, the same rows.
        auto whole = load_file(dir.path() / "ragged.csv", kDatasetAlwaysSpreadsheet);
        ASSERT_TRUE(whole) << c.label << ": " << whole.message();
        ASSERT_EQ(whole->rows.size(), c.total_rows) << c.label;
        EXPECT_EQ(whole->rows[0], c.header) << c.label;
        for (const auto& [row, cells] : c.rows) EXPECT_EQ(whole->rows[row], cells) << c.label << " row " << row;
    }
}

// A line longer than the others inside the sniffed sample: the sniff
// refuses the file and the load fails with its message, rather than opening
// it with the extra cell cut.
TEST(LoadFileRagged, LongLineInTheSampleFailsWithTheSniffersMessage) {
    std::string content = "a,b,c\n";
    for (int i = 1; i <= 18'000; ++i)
        content += i == 15'000 ? fmt::format("{},x,y,extra\n", i) : fmt::format("{},x,y\n", i);
    ScratchDir dir;
    auto loaded = load_file(dir.write("long.csv", content), kAlwaysDataView);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message().rfind("Failed to load file: ", 0), 0u) << loaded.message();
    EXPECT_NE(loaded.message().find("Error when sniffing file"), std::string::npos) << loaded.message();
}

// The reader a CSV is opened through: a file with a header and no lines
// skipped is read as before, in parallel and unpadded, quoted or not; one
// the plain sniff would cut is padded.
TEST(LoadFileRagged, OnlyFilesTheSnifferWouldCutArePadded) {
    struct Case {
        const char* label;
        const char* content;
        bool padded;
    };
    const Case cases[] = {
        {"plain", "a,b\n1,2\n3,4\n", false},
        {"quoted_cells", "id,note\n1,\"p,q\"\n2,\"r\"\n", false},
        {"quoted_line_break", "id,note\n1,\"two\nlines\"\n2,\"p,q\"\n", false},
        {"doubled_quote", "k,v\n\"say \"\"hi\"\"\",1\nlast,2\n", false},
        {"no_header", "p,q\nr,s\n", false},
        {"one_column", "only\nx\n\ny\n", false},
        {"one_cell_lines", "x,y,z\n1\n2,\n3,4,5\n", true},
        {"longer_and_shorter_lines", "a,b,c\n1,2,3\n4,5\n6,7,8,9\n", true},
        {"first_line_shorter", "1,2\na,b,c\nd,e,f\n", true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const auto path = dir.write("r.csv", c.content);
        auto session = duck_exec::Session::open_in_memory();
        ASSERT_TRUE(session) << session.message();
        const auto reader = file_csv_reader(session->connection(), platform::duck::quote_literal(path.string()));
        ASSERT_TRUE(reader) << c.label;
        EXPECT_EQ(reader->reader.find("null_padding") != std::string::npos, c.padded) << c.label << ": " << reader->reader;
        if (!c.padded) EXPECT_EQ(reader->reader.find("parallel=false"), std::string::npos) << c.label;
    }
}

TEST(LoadFileLog, DataViewLoadReportsEachStep) {
    ScratchDir dir;
    auto path = dir.write("log.csv", "a\n1\n2\n3\n");
    LogCapture log;
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    const char* expected[] = {
        "DEBUG datatable::dataset] [load_file] starting: ",
        "[load_file] DuckDB connection opened",
        "[load_file] executing: CREATE VIEW data AS SELECT * FROM read_csv_auto('",
        "[load_file] view created OK",
        "[load_file] columns detected: a",
        " > threshold=0 \u2192 DataView mode",
        "[load_file] probing up to 10000 rows\u2026",
        "[load_file] probe returned 3 rows",
        "[load_file] DataView: total_data_rows=3 (exact)",
        "[load_file] materializing source into native table in the background\u2026",
    };
    loaded->lazy_source->wait_for_copy();
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = log.text().find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log.text();
        at = found;
    }
}

TEST(LoadFileLog, RejectedExtensionIsAWarning) {
    LogCapture log;
    EXPECT_FALSE(load_file("/nowhere/x.XLS", kDatasetAlwaysSpreadsheet));
    EXPECT_NE(log.text().find("WARN  datatable::dataset] [load_file] rejected unsupported extension: .xls"),
              std::string::npos)
        << log.text();
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

TEST(ReadTextRow, NullAndNonTextCellsReadAsEmptyText) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session);
    duckdb_result result;
    const char* sql = "SELECT 'a' AS t, NULL::VARCHAR AS n, 42 AS i, 'long text over twelve bytes' AS l";
    ASSERT_EQ(duckdb_query(session->connection(), sql, &result), DuckDBSuccess);
    duckdb_data_chunk chunk = duckdb_fetch_chunk(result);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(duck_exec::read_text_row(chunk, 0), (TextRow{"a", "", "", "long text over twelve bytes"}));
    EXPECT_EQ(duck_exec::read_text_row(chunk, 5), TextRow(4)) << "a row past the chunk reads as empty texts";
    duckdb_destroy_data_chunk(&chunk);
    duckdb_destroy_result(&result);
}

TEST(ReadTextRow, StatementsWithNulBytesAreRefused) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session);
    std::string sql = "SELECT 1";
    sql.push_back('\0');
    auto prepared = duck_exec::Prepared::prepare(session->connection(), sql);
    ASSERT_FALSE(prepared);
    EXPECT_NE(prepared.message().find("NUL byte"), std::string::npos);
    EXPECT_FALSE(duck_exec::run_batch(session->connection(), sql));
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

TEST(Statements, DeepSortedWindowsUseTheFullSortAndRestoreTheSetting) {
    ScratchDir dir;
    auto path = dir.copy_to("deep.parquet", "SELECT i AS n, i % 7 AS m FROM range(600000) t(i)", "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    auto source = loaded->lazy_source;
    ASSERT_TRUE(source->execute_batch("SET disabled_optimizers = 'filter_pushdown'"));
    source->set_sort(SortSpec{"n", false});
    struct Case {
        uint64_t offset;
        const char* first;
    } cases[] = {{270'000, "329999"}, {300'000, "299999"}, {320'000, "279999"}, {0, "599999"}, {590'000, "9999"}};
    for (const Case& c : cases) {
        auto window = fetch_window_task(source, c.offset, 10'000);
        ASSERT_EQ(window.size(), 10'000u) << c.offset;
        EXPECT_EQ(window.front()[0], c.first) << c.offset;
        EXPECT_EQ(std::stoull(window.front()[0]) - std::stoull(window.back()[0]), 9'999u) << c.offset;
    }
    auto setting = source->with_connection([](duckdb_connection con) {
        return duck_exec::query_text_rows(con, "SELECT current_setting('disabled_optimizers')");
    });
    ASSERT_TRUE(setting) << setting.message();
    EXPECT_EQ((*setting)[0][0], "filter_pushdown");
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

using testing::ScratchDir;

// The rows of `source` from `offset` on, `limit` of them, by fetch_window_task
// or, for the expectation, as a slice of a list.
std::vector<TextRow> slice(const std::vector<TextRow>& all, uint64_t offset, uint64_t limit) {
    uint64_t from = std::min<uint64_t>(offset, all.size());
    uint64_t to = std::min<uint64_t>(offset + limit, all.size());
    return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

TEST(Statements, SortedViewWindowsFollowTheKeyThenTheFileOrder) {
    // k has NULLs and ties; two columns carry the name a row number would
    // otherwise take in the statement, in two spellings.
    const char* keys[] = {"3", "NULL", "1", "2", "3", "NULL", "1", "3", "2", "1", "4", "NULL", "3"};
    std::string values;
    for (size_t i = 0; i < std::size(keys); ++i) {
        values += fmt::format("{}({}, {}, {})", i ? ", " : "", keys[i], 100 - i, i);
    }
    ScratchDir dir;
    auto path = dir.copy_to("ties.parquet",
                            "SELECT k, vx_row, \"VX_ROW_2\", k * 10 AS d FROM (VALUES " + values +
                                ") t(k, vx_row, \"VX_ROW_2\")",
                            "FORMAT PARQUET");
    auto loaded = load_file(path, kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    auto source = loaded->lazy_source;
    ASSERT_FALSE(source->materialized());
    for (bool ascending : {true, false}) {
        // Expected: by key, NULLs last ascending and first descending (as a
        // sort in memory puts blanks), ties in file order.
        std::vector<size_t> order(std::size(keys));
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            bool null_a = std::string_view(keys[a]) == "NULL", null_b = std::string_view(keys[b]) == "NULL";
            if (null_a || null_b) return ascending ? !null_a && null_b : null_a && !null_b;
            return ascending ? std::stoi(keys[a]) < std::stoi(keys[b]) : std::stoi(keys[a]) > std::stoi(keys[b]);
        });
        std::vector<TextRow> all;
        for (size_t i : order) {
            bool null = std::string_view(keys[i]) == "NULL";
            all.push_back({null ? "" : keys[i], std::to_string(100 - i), std::to_string(i),
                           null ? "" : std::to_string(std::stoi(keys[i]) * 10)});
        }
        source->set_sort(SortSpec{"k", ascending});
        for (uint64_t offset = 0; offset <= all.size(); ++offset) {
            for (uint64_t limit : {1u, 3u, 20u}) {
                EXPECT_EQ(fetch_window_task(source, offset, limit), slice(all, offset, limit))
                    << "ascending=" << ascending << " offset=" << offset << " limit=" << limit;
            }
        }
    }
}

// Sources whose sorted windows are read in one statement: a table with a
// column named rowid, a base query with its own filter, a base query that
// selects every column by a star.
TEST(Statements, SortedWindowsOfOtherSourcesMatchTheFullRead) {
    ScratchDir dir;
    auto rowid_csv = load_file(dir.write("rowid.csv", "rowid,v\n1,b\n1,a\n2,b\n2,a\n1,c\n"), kAlwaysDataView);
    ASSERT_TRUE(rowid_csv) << rowid_csv.message();
    rowid_csv->lazy_source->wait_for_copy();
    ASSERT_TRUE(rowid_csv->lazy_source->materialized());

    const auto view_source = [](std::string base_query, std::vector<std::string> names, uint64_t rows) {
        auto session = duck_exec::Session::open_in_memory();
        EXPECT_TRUE(session) << session.message();
        EXPECT_TRUE(duck_exec::run_batch(session->connection(),
                                         "CREATE TABLE src AS SELECT i AS n, i % 3 AS m FROM range(10) t(i); "
                                         "CREATE VIEW data AS SELECT * FROM src")
                        .ok());
        return std::make_shared<LazySource>(std::move(base_query), std::move(names), std::move(*session), rows,
                                            false);
    };
    struct Case {
        const char* label;
        std::shared_ptr<LazySource> source;
        SortSpec sort;
        size_t rows;
    } cases[] = {
        {"rowid column", rowid_csv->lazy_source, {"v", false}, 5},
        {"own filter",
         view_source("SELECT CAST(\"n\" AS VARCHAR) AS \"n\" FROM data WHERE n > 3", {"n"}, 6),
         {"n", false},
         6},
        {"star", view_source("SELECT * FROM data", {"n", "m"}, 10), {"n", true}, 10},
    };
    for (const Case& c : cases) {
        c.source->set_sort(c.sort);
        auto all = c.source->fetch_all_rows();
        ASSERT_TRUE(all) << c.label << ": " << all.message();
        ASSERT_EQ(all->size(), c.rows) << c.label;
        for (uint64_t offset = 0; offset <= all->size(); ++offset) {
            EXPECT_EQ(fetch_window_task(c.source, offset, 2), slice(*all, offset, 2))
                << c.label << " offset=" << offset;
        }
    }
}

TEST(Statements, SessionTablesAreStoredCompressed) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    duckdb_connection con = session->connection();
    ASSERT_TRUE(duck_exec::run_batch(con, "CREATE TABLE t AS SELECT i % 4 AS k FROM range(100000) t(i); CHECKPOINT"));
    auto rows = duck_exec::query_text_rows(
        con, "SELECT CAST(count(*) AS VARCHAR) FROM pragma_storage_info('t') WHERE compression = 'Uncompressed'");
    ASSERT_TRUE(rows) << rows.message();
    EXPECT_EQ((*rows)[0][0], "0");
}

// The limit DuckDB's buffer pool works to, in bytes, from its text ("18.8
// GiB"); pragma_database_size shows the pool's own limit, which a setting
// that only reads back right would not prove.
double pool_limit_bytes(duckdb_connection con) {
    auto rows = duck_exec::query_text_rows(con, "SELECT memory_limit FROM pragma_database_size() LIMIT 1");
    EXPECT_TRUE(rows && !rows->empty()) << (rows ? "no rows" : rows.message());
    if (!rows || rows->empty()) return -1;
    const std::string& text = (*rows)[0][0];
    size_t unit = text.find(' ');
    double value = std::stod(text.substr(0, unit));
    const std::string suffix = unit == std::string::npos ? "" : text.substr(unit + 1);
    const struct {
        const char* suffix;
        double scale;
    } units[] = {{"bytes", 1}, {"KiB", 1024.0}, {"MiB", 1024.0 * 1024}, {"GiB", 1024.0 * 1024 * 1024},
                 {"TiB", 1024.0 * 1024 * 1024 * 1024}};
    for (const auto& u : units) {
        if (suffix == u.suffix) return value * u.scale;
    }
    ADD_FAILURE() << "unknown memory size: " << text;
    return -1;
}

TEST(LoadFileMaterialize, CopyLeavesTheMemoryLimitAndThreadsAsTheyWere) {
    auto fresh = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(fresh);
    const double before = pool_limit_bytes(fresh->connection());
    auto threads_before = duck_exec::query_text_rows(fresh->connection(),
                                                     "SELECT CAST(current_setting('threads') AS VARCHAR)");
    ASSERT_TRUE(threads_before) << threads_before.message();

    ScratchDir dir;
    auto loaded = load_file(dir.write("m.csv", kThreeByThree), kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    loaded->lazy_source->wait_for_copy();
    ASSERT_TRUE(loaded->lazy_source->materialized());
    loaded->lazy_source->with_connection([&](duckdb_connection con) {
        EXPECT_NEAR(pool_limit_bytes(con), before, before * 0.01);
        auto threads = duck_exec::query_text_rows(con, "SELECT CAST(current_setting('threads') AS VARCHAR)");
        ASSERT_TRUE(threads) << threads.message();
        EXPECT_EQ(*threads, *threads_before);
    });
}

}  // namespace
}  // namespace datatable

// --- the first window before the count -------------------------------------

namespace datatable {
namespace {

// A file larger than the first window opens with its first rows and an
// estimate of its row count; a CSV is counted later, a Parquet file's
// footer gives the exact count at once. A file no larger than the window
// is counted by reading it.
TEST(LoadFileFirstWindow, ShowsRowsBeforeTheCount) {
    ScratchDir dir;
    const uint64_t rows = 25'000;
    const auto select = fmt::format("SELECT i AS n, 'label_' || i AS label FROM range({}) t(i)", rows);
    struct Case {
        std::filesystem::path path;
        bool exact_at_once;
    } cases[] = {
        {dir.copy_to("big.csv", select, "FORMAT CSV, HEADER"), false},
        {dir.copy_to("big.parquet", select, "FORMAT PARQUET"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        auto loaded = load_file(c.path, kAlwaysDataView);
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_TRUE(loaded->lazy_source);
        LazySource& source = *loaded->lazy_source;
        ASSERT_EQ(loaded->rows.size(), kWindowRows);
        EXPECT_EQ(loaded->rows[1], (TextRow{"0", "label_0"}));
        EXPECT_EQ(source.row_count_exact(), c.exact_at_once);
        // The estimate is near the truth.
        EXPECT_GT(source.total_data_rows(), rows * 8 / 10);
        EXPECT_LT(source.total_data_rows(), rows * 12 / 10);
        EXPECT_EQ(loaded->total_rows, source.total_data_rows() + 1);
        auto counted = source.count_rows();
        ASSERT_TRUE(counted) << counted.message();
        EXPECT_EQ(*counted, rows);
        EXPECT_TRUE(source.row_count_exact());
        EXPECT_EQ(source.total_data_rows(), rows);
        source.wait_for_copy();
    }
    auto small = load_file(dir.write("small.csv", kThreeByThree), kAlwaysDataView);
    ASSERT_TRUE(small) << small.message();
    EXPECT_TRUE(small->lazy_source->row_count_exact());
    EXPECT_EQ(small->lazy_source->total_data_rows(), 3u);
    small->lazy_source->wait_for_copy();
}

// The type names the loader reads from binding the first rows' statement
// are DESCRIBE's own, for every kind of column (DESCRIBE names the nested
// and aliased ones itself).
TEST(LoadFileFirstWindow, TypeNamesAreDescribesOwn) {
    ScratchDir dir;
    const char* select =
        "SELECT 1::TINYINT AS a, 2::SMALLINT AS b, 3::INTEGER AS c, 4::BIGINT AS d, 5::HUGEINT AS e, "
        "6::UTINYINT AS f, 7::UINTEGER AS g, 8::UBIGINT AS h, 1.5::FLOAT AS i, 2.5::DOUBLE AS j, "
        "12.345::DECIMAL(18,3) AS k, 1.5::DECIMAL(4,1) AS l, DATE '2024-01-02' AS m, "
        "TIMESTAMP '2024-01-02 03:04:05' AS n, TIMESTAMPTZ '2024-01-02 03:04:05+00' AS o, 'x' AS p, "
        "true AS q";
    const std::string nested = std::string(select) + ", [1, 2] AS r, {'s': 1} AS s, TIME '01:02:03' AS t, 'x'::BLOB AS u";
    for (const auto& [columns, options] : {std::pair<std::string, const char*>{select, "FORMAT PARQUET"},
                                           {nested, "FORMAT PARQUET"}, {nested, "FORMAT CSV, HEADER"}}) {
        SCOPED_TRACE(std::string(options) + ": " + columns);
        auto path = dir.copy_to(std::string_view(options).find("CSV") != std::string_view::npos ? "t.csv" : "t.parquet",
                                columns, options);
        for (uint64_t threshold : {kDatasetAlwaysSpreadsheet, kAlwaysDataView}) {
            auto loaded = load_file(path, threshold);
            ASSERT_TRUE(loaded) << loaded.message();
            auto session = duck_exec::Session::open_in_memory();
            ASSERT_TRUE(session);
            const std::string reader = path.extension() == ".csv"
                                           ? "read_csv_auto(" + platform::duck::quote_literal(path.string()) +
                                                 ", all_varchar=1, strict_mode=false)"
                                           : "read_parquet(" + platform::duck::quote_literal(path.string()) + ")";
            auto described = duck_exec::query_text_rows(session->connection(), "DESCRIBE SELECT * FROM " + reader);
            ASSERT_TRUE(described) << described.message();
            std::vector<std::string> want;
            for (const TextRow& row : *described) want.push_back(row[1]);
            EXPECT_EQ(loaded->column_types, want);
            if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
        }
    }
}

// A filter set without its count stands for the unfiltered count until the
// count lands; a count begun under one filter does not land under another.
TEST(LoadFileFirstWindow, UncountedFilterIsCountedLater) {
    ScratchDir dir;
    auto loaded = load_file(dir.copy_to("f.parquet", "SELECT i AS n FROM range(30000) t(i)", "FORMAT PARQUET"),
                            kAlwaysDataView);
    ASSERT_TRUE(loaded) << loaded.message();
    LazySource& source = *loaded->lazy_source;
    ASSERT_TRUE(source.set_row_filter(std::string("n < 100"), false));
    EXPECT_FALSE(source.row_count_exact());
    EXPECT_EQ(source.total_data_rows(), 30'000u);
    auto counted = source.count_rows();
    ASSERT_TRUE(counted) << counted.message();
    EXPECT_EQ(*counted, 100u);
    EXPECT_TRUE(source.row_count_exact());
    EXPECT_EQ(source.total_data_rows(), 100u);
    // Lifting the filter brings the relation's exact count back.
    ASSERT_TRUE(source.set_row_filter(std::nullopt, false));
    EXPECT_TRUE(source.row_count_exact());
    EXPECT_EQ(source.total_data_rows(), 30'000u);
    // A bad condition is refused without a count, and changes nothing.
    EXPECT_FALSE(source.set_row_filter(std::string("no_such_column > 1"), false));
    EXPECT_FALSE(source.row_filter().has_value());
}

}  // namespace
}  // namespace datatable
