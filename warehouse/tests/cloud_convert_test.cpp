// The cloud answers' conversion into staging files: rows decoded from the
// answer text and appended straight into the columns must stage exactly
// what the rows built from the parsed JSON document, rewritten cell by cell
// into texts and appended as texts, stage. Both are written through the
// Parquet sink and read back through DuckDB, cell by cell.
#include "platform/duckdb/duck.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "warehouse/backends/bigquery/bigquery_values.h"
#include "warehouse/backends/snowflake/snowflake_values.h"
#include "warehouse/sink/parquet_sink.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

namespace warehouse {
namespace {

namespace fs = std::filesystem;

// Scratch directory for one test, removed with everything in it when the object goes out of scope.
// The staged files are read back inside the helpers, so the object has to be declared before the
// first staging call and live to the end of the test.
struct ConvertTempDir {
    fs::path path;
    ConvertTempDir() {
        // mkdtemp writes the final name over the six X's in place, so the template has to be a
        // writable string of its own and not a temporary path's text.
        std::string tmpl = (fs::temp_directory_path() / "vx-convert-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~ConvertTempDir() { fs::remove_all(path); }
};

// Every cell of the staged file as DuckDB reads it back ("<null>" for
// NULL), the column types first.
std::vector<std::vector<std::string>> staged_cells(const platform::arrow::RecordBatch& batch, const fs::path& file) {
    // Writes the batch to a Parquet file, then has a fresh DuckDB database read that file through
    // read_parquet. What is compared is therefore what a reader of the staged file sees, not the
    // in-memory arrays.
    auto sink = ParquetSink::create(file);
    // GoogleTest's ASSERT macros return from a void function, so a helper that returns rows has to
    // use EXPECT.
    EXPECT_TRUE(sink.write(batch));
    // finish takes the sink as an rvalue and ends its use. It has to run before the queries below,
    // because a Parquet file can't be read until its footer is written.
    auto done = std::move(sink).finish();
    EXPECT_TRUE(done) << (done ? "" : done.error().display());
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    std::vector<std::vector<std::string>> out;
    // The path goes into the SQL text itself, so it is quoted as a literal first. A quote
    // character in the temporary directory's name would otherwise end the string early.
    std::string lit = platform::duck::quote_literal(file.string());
    // The types are compared too, since two columns of different types, such as BIGINT and
    // VARCHAR, can print the same cell texts.
    auto types = con->query("SELECT column_type FROM (DESCRIBE SELECT * FROM read_parquet(" + lit + "))");
    EXPECT_TRUE(types.ok()) << types.message();
    std::vector<std::string> type_row;
    for (uint64_t r = 0; r < types->row_count(); ++r) type_row.push_back(types->text(0, r).value_or("?"));
    // The types take index 0, so data row r of the file is at index r + 1 in the result. The
    // literal checks in the tests count that way.
    out.push_back(type_row);
    auto rows = con->query("SELECT * FROM read_parquet(" + lit + ")");
    EXPECT_TRUE(rows.ok()) << rows.message();
    for (uint64_t r = 0; r < rows->row_count(); ++r) {
        std::vector<std::string> row;
        // NULL is asked for before the text, so that a NULL and an empty string stay apart: the
        // first reads "<null>", the second "".
        for (uint64_t c = 0; c < rows->column_count(); ++c)
            row.push_back(rows->is_null(c, r) ? "<null>" : rows->text(c, r).value_or("<none>"));
        out.push_back(row);
    }
    return out;
}

// Stages both batches, expects DuckDB to read the same cells from each and
// gives the direct batch's cells.
std::vector<std::vector<std::string>> staged_alike(const platform::arrow::RecordBatch& reference,
                                                   const platform::arrow::RecordBatch& direct, const fs::path& dir) {
    // The two files share the test's directory, so their names have to differ.
    auto want = staged_cells(reference, dir / "reference.parquet");
    auto got = staged_cells(direct, dir / "direct.parquet");
    EXPECT_EQ(want.size(), got.size());
    // The size checks above don't stop the function, so both loops run only to the shorter length.
    // A missing row or cell is then reported as a size mismatch without reading past the end.
    for (size_t r = 0; r < std::min(want.size(), got.size()); ++r) {
        EXPECT_EQ(want[r].size(), got[r].size()) << "row " << r;
        for (size_t c = 0; c < std::min(want[r].size(), got[r].size()); ++c)
            EXPECT_EQ(want[r][c], got[r][c]) << "row " << r << " column " << c;
    }
    return got;
}

std::string long_text() {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "long\\u00e9-";  // 140,000 bytes once decoded
    return s;
}

// ---- Snowflake -------------------------------------------------------------------

const char* kSnowflakeColumns =
    R"([{"name":"N","type":"fixed","scale":0},{"name":"D","type":"fixed","scale":2},{"name":"X","type":"real"},)"
    R"({"name":"S","type":"text"},{"name":"B","type":"boolean"},{"name":"BIN","type":"binary"},)"
    R"({"name":"DT","type":"date"},{"name":"TM","type":"time"},{"name":"NTZ","type":"timestamp_ntz"},)"
    R"({"name":"LTZ","type":"timestamp_ltz"},{"name":"TZ","type":"timestamp_tz"},{"name":"S","type":"TEXT"}])";

// A whole answer with eight rows against twelve columns. Row i here is staged[i + 1] in the tests,
// so a new row belongs at the end, and the numRows literal and the tests' counts have to change
// with it.
std::string snowflake_awkward_body() {
    // Raw literals keep the backslashes, so the JSON escapes reach the decoder still escaped. The
    // rows cover plain values, all nulls, both ends of Int64, a value one past Int64, texts that
    // don't fit their column's type, a row of five cells, one of thirteen and one of none.
    std::vector<std::string> rows = {
        R"(["1","12.50","0.125","plain","true","00ff10","19753","45296.123456789","1706702096.5","0.001000000","1706702096.000000000 1110","x"])",
        R"([null,null,null,null,null,null,null,null,null,null,null,null])",
        R"(["9223372036854775807","12345678901234567.89","1e308","\"quoted\"\n\t\\","false","","-1","0","-1.500000000","-86400","0.000000000 0",""])",
        R"(["-9223372036854775808","-0.00","-0","caf\u00e9 \ud83d\ude00 end","TRUE","DEADBEEF","2932896","86399.999999999","253402300799.999999999","1706702096.123456","1706702096.250000000 1440","\/"])",
        R"(["9223372036854775808","1.5e3","inf","é – 日本","1","zz","1.5","86400.000000000","abc","1.","1706702096.000000000","1706702096.000000000 3000"])",
        R"(["+7"," 1","NaN",")" + long_text() + R"(","false"])",  // a short row: the rest are nulls
        R"(["-0","0.1","-1e-320","","true","a","0","0","0","0","0 2880","extra","beyond the schema"])",
        R"([])",
    };
    std::string data = "[";
    for (size_t i = 0; i < rows.size(); ++i) data += (i ? "," : "") + rows[i];
    data += "]";
    return std::string(R"({"resultSetMetaData":{"numRows":8,"rowType":)") + kSnowflakeColumns +
           R"(},"data":)" + data + R"(,"code":"090001","statementStatusUrl":"/s"})";
}

// The rows as the parsed document holds them, rewritten and appended as texts.
platform::arrow::RecordBatch snowflake_reference_batch(const std::string& body,
                                                       std::span<const snowflake_rest::ColumnMeta> columns) {
    // This path shares the schema, the cell forms and the builder with the direct one, but takes
    // the cells from the general JSON parser. A difference in the staged files therefore points to
    // the answer decoder or to the straight append.
    auto doc = json::parse(body);
    EXPECT_TRUE(doc) << doc.error().message;
    RowBatchBuilder builder(snowflake::snowflake_schema_from_columns(columns));
    auto forms = snowflake::snowflake_cell_forms(columns);
    for (const auto& cells : doc->find("data")->as_array()) {
        snowflake_rest::Row row;
        for (const auto& cell : cells.as_array()) {
            // A JSON null becomes an empty optional and not an empty text, because "" is a value
            // of its own in a text column.
            if (cell.is_null()) row.emplace_back(std::nullopt);
            else row.emplace_back(cell.as_string());
        }
        // The rewrite works on the row in place and has to come before the append, which takes the
        // texts as they then stand.
        snowflake::snowflake_rewrite_row(row, forms);
        builder.append_text_row(row);
    }
    return std::move(*builder.finish());
}

// The path where the decoder keeps the rows: decode the whole answer first, then append row by
// row.
TEST(CloudConvert, SnowflakeRowsAppendedStraightStageWhatTextRowsStage) {
    ConvertTempDir dir;
    const std::string body = snowflake_awkward_body();
    auto decoded = snowflake_rest::snowflake_decode_result(body);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // Fixed counts guard the literal indexes below. They also show that the short, overlong and
    // empty rows each still count as a row.
    ASSERT_EQ(decoded->rows.size(), 8u);
    ASSERT_EQ(decoded->columns.size(), 12u);

    RowBatchBuilder builder(snowflake::snowflake_schema_from_columns(decoded->columns));
    auto forms = snowflake::snowflake_cell_forms(decoded->columns);
    std::string scratch;
    // One scratch string serves all rows, so a leftover from an earlier row would show up as a
    // cell mismatch in a later one.
    for (const auto& row : decoded->rows) snowflake::snowflake_append_row(builder, row, forms, scratch);
    auto direct = builder.finish();
    ASSERT_TRUE(direct);

    // The reference takes its columns from the decoded result, so both batches have the same
    // schema by construction and the comparison is about cells.
    auto staged = staged_alike(snowflake_reference_batch(body, decoded->columns), *direct, dir.path);
    // A few cells spelled out, so that both paths cannot be wrong alike.
    ASSERT_EQ(staged.size(), 9u);
    EXPECT_EQ(staged[0][0], "BIGINT");
    EXPECT_EQ(staged[0][3], "VARCHAR");
    // Sent as 1706702096.5 seconds since 1970. Day 19753 begins at 1706659200, which leaves
    // 42896.5 seconds, or 11:54:56.5.
    EXPECT_EQ(staged[1][8], "2024-01-31T11:54:56.500");
    // The number after the space is the zone offset in minutes plus 1440: 1110 - 1440 = -330, or
    // -05:30. The instant 11:54:56 UTC is written as local time with that offset, hence 06:24:56.
    EXPECT_EQ(staged[1][10], "2024-01-31T06:24:56-05:30");
    EXPECT_EQ(staged[3][3], "\"quoted\"\n\t\\");
    EXPECT_EQ(staged[3][0], "9223372036854775807");
    EXPECT_EQ(staged[4][3], "caf\xC3\xA9 \xF0\x9F\x98\x80 end");
    EXPECT_EQ(staged[5][0], "<null>");   // past Int64
    EXPECT_EQ(staged[5][8], "abc");      // not a timestamp: as sent
    EXPECT_EQ(staged[6][3].size(), 140000u);
    EXPECT_EQ(staged[6][5], "<null>");   // past the short row's end
    EXPECT_EQ(staged[8][0], "<null>");   // an empty row
}

// The stream's further partitions: the rows appended to the columns while
// the answer is decoded, escaped cells of one row included.
TEST(CloudConvert, SnowflakeRowsDecodedIntoTheColumnsStageWhatTextRowsStage) {
    // The path where the decoder keeps no rows and hands each one to a visitor.
    ConvertTempDir dir;
    const std::string body = snowflake_awkward_body();
    // The builder needs the schema before the first row arrives, so a first decode that keeps its
    // rows supplies the columns. It also gives the values the second decode is measured against.
    auto kept = snowflake_rest::snowflake_decode_result(body);
    ASSERT_TRUE(kept) << kept.error().message;

    // Builder and forms are made from the same column list, so form i belongs to column i. The
    // cells arrive as views and are appended within the call.
    struct Rows final : snowflake_rest::RowVisitor {
        RowBatchBuilder builder;
        std::vector<snowflake::CellForm> forms;
        std::string scratch;
        explicit Rows(const std::vector<snowflake_rest::ColumnMeta>& c)
            : builder(snowflake::snowflake_schema_from_columns(c)), forms(snowflake::snowflake_cell_forms(c)) {}
        void row(std::span<const std::optional<std::string_view>> cells) override {
            snowflake::snowflake_append_cells(builder, cells, forms, scratch);
        }
    } rows(kept->columns);
    auto visited = snowflake_rest::snowflake_decode_result(body, rows);
    ASSERT_TRUE(visited) << visited.error().message;
    // The rows went to the visitor, so the result's own list stays empty, while the columns and
    // the paging state must match those of a decode that keeps its rows.
    EXPECT_TRUE(visited->rows.empty());
    EXPECT_EQ(visited->columns, kept->columns);
    EXPECT_EQ(visited->total_rows, kept->total_rows);
    EXPECT_EQ(visited->num_pages, kept->num_pages);
    EXPECT_EQ(visited->done, kept->done);
    auto direct = rows.builder.finish();
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->num_rows(), 8);

    auto staged = staged_alike(snowflake_reference_batch(body, kept->columns), *direct, dir.path);
    ASSERT_EQ(staged.size(), 9u);
    EXPECT_EQ(staged[3][3], "\"quoted\"\n\t\\");
    EXPECT_EQ(staged[4][3], "caf\xC3\xA9 \xF0\x9F\x98\x80 end");  // two escaped cells in one row
    // JSON allows a slash to be escaped as \/, which decodes to the bare slash. It stands in the
    // second column named S, so the two have to be told apart by position and not by name.
    EXPECT_EQ(staged[4][11], "/");
    EXPECT_EQ(staged[6][3].size(), 140000u);
}

// A row answer counts as rows for the state whether its rows are kept or
// handed over: an answer with rows and neither status nor count is done.
TEST(CloudConvert, SnowflakeRowsHandedOverCountAsKeptRowsCount) {
    // Looks at no cells, so the test covers the state the decoder works out by itself, apart from
    // any column or builder.
    struct Count final : snowflake_rest::RowVisitor {
        size_t rows = 0;
        void row(std::span<const std::optional<std::string_view>>) override { ++rows; }
    };
    // Two rows without a count, no rows without a count, and one row under a count of 7. In the
    // last, the rows seen and the total differ, so total_rows can't pass by merely echoing the
    // visitor's count.
    for (std::string body : {std::string(R"({"data":[["1"],[null]]})"), std::string(R"({"data":[]})"),
                             std::string(R"({"data":[["1"]],"numRows":7})")}) {
        auto kept = snowflake_rest::snowflake_decode_result(body);
        Count count;
        auto visited = snowflake_rest::snowflake_decode_result(body, count);
        ASSERT_TRUE(kept && visited) << body;
        EXPECT_EQ(count.rows, kept->rows.size()) << body;
        EXPECT_EQ(visited->done, kept->done) << body;
        EXPECT_EQ(visited->total_rows, kept->total_rows) << body;
    }
}

// ---- BigQuery --------------------------------------------------------------------

const char* kBigQueryFields =
    R"({"fields":[{"name":"n","type":"INT64"},{"name":"x","type":"FLOAT64"},{"name":"s","type":"STRING"},)"
    R"({"name":"b","type":"BOOL"},{"name":"ts","type":"TIMESTAMP"},{"name":"num","type":"NUMERIC"},)"
    R"({"name":"bytes","type":"BYTES"},{"name":"r","type":"RECORD"}]})";

// Seven rows against eight fields. As in the Snowflake body, row i is staged[i + 1], and the
// tests' counts and indexes depend on the order.
std::string bigquery_awkward_body() {
    // Beyond the number limits and escapes, the rows vary the shape of a cell: a nested record, an
    // array, a bare number or boolean instead of a text, a cell object without "v", a row of five
    // cells, one of nine, and a row object without "f".
    std::vector<std::string> rows = {
        R"({"f":[{"v":"1"},{"v":"0.125"},{"v":"plain"},{"v":"true"},{"v":"1.706702096E9"},{"v":"99999999999999999999999999999.999999999"},{"v":"AP8Q"},{"v":{"f":[{"v":"a"}]}}]})",
        R"({"f":[{"v":null},{"v":null},{"v":null},{"v":null},{"v":null},{"v":null},{"v":null},{"v":null}]})",
        R"({"f":[{"v":"-9223372036854775808"},{"v":"Infinity"},{"v":"\"q\"\n\\ caf\u00e9 \ud83d\ude00"},{"v":"false"},{"v":"1706702096.0000005"},{"v":"-0.000000001"},{"v":""},{"v":[1,2]}]})",
        R"({"f":[{"v":"9223372036854775808"},{"v":"NaN"},{"v":")" + long_text() + R"("},{"v":"TRUE"},{"v":"-1.5"},{"v":"1e2"},{"v":"=="},{"v":12}]})",
        R"({"f":[{"v":"+5"},{"v":"-1e-320"},{"v":""},{"v":true},{"v":"abc"}]})",
        R"({"f":[{},{"v":"1"},{"v":"x"},{"v":"false"},{"v":"253402300799.9999994"},{"v":"0"},{"v":"A"},{"v":null},{"v":"extra"}]})",
        R"({})",
    };
    std::string data;
    for (size_t i = 0; i < rows.size(); ++i) data += (i ? "," : "") + rows[i];
    return std::string(R"({"schema":)") + kBigQueryFields + R"(,"rows":[)" + data + R"(],"jobComplete":true})";
}

// The rows as the parsed document holds them, each cell's text built apart.
platform::arrow::RecordBatch bigquery_reference_batch(const std::string& body,
                                                      std::span<const platform::bigquery::TableField> fields) {
    using Cell = platform::bigquery::Cell;
    auto doc = json::parse(body);
    EXPECT_TRUE(doc) << doc.error().message;
    RowBatchBuilder builder(bigquery::bigquery_schema_from_fields(fields));
    auto forms = bigquery::bigquery_cell_forms(fields);
    // The first step turns each parsed cell into a kind and a text. The second walks the columns
    // and appends them.
    for (const auto& r : doc->find("rows")->as_array()) {
        std::vector<Cell> cells;
        // A row without "f" leaves the cell list empty, and the column loop below then fills the
        // whole row with nulls.
        if (const json::Value* f = r.find("f"))
            for (const auto& c : f->as_array()) {
                // A cell object without "v" keeps its default state but is still pushed, so that
                // the cells after it stay under their own columns.
                Cell cell;
                if (const json::Value* v = c.find("v")) {
                    if (v->is_string()) cell = {Cell::Kind::Text, v->as_string()};
                    else if (v->is_null()) cell = {Cell::Kind::Null, ""};
                    else cell = {Cell::Kind::Json, json::to_string(*v)};
                }
                cells.push_back(cell);
            }
        // The loop runs over the columns, not the cells, so every column grows by one per row. A
        // short row is filled up with nulls and a ninth cell is dropped.
        for (size_t i = 0; i < builder.column_count(); ++i) {
            const Cell* v = i < cells.size() && cells[i].kind != Cell::Kind::Missing ? &cells[i] : nullptr;
            if (!v || v->kind == Cell::Kind::Null) {
                builder.column(i).append(std::nullopt);
                continue;
            }
            // Declared outside the condition because the append below takes a view into it. An
            // empty stamp means the cell is no timestamp, or one that doesn't read, and its text
            // goes in as sent.
            std::optional<std::string> stamp;
            if (v->kind == Cell::Kind::Text && forms[i] == bigquery::CellForm::Timestamp)
                stamp = bigquery::bigquery_timestamp_text(v->text);
            builder.column(i).append(stamp ? std::string_view(*stamp) : std::string_view(v->text));
        }
    }
    return std::move(*builder.finish());
}

// The path where the decoder keeps the rows and they are appended afterwards. The reference calls
// the same timestamp function for its cells, so the literal values at the end are what pins the
// rewriting itself.
TEST(CloudConvert, BigQueryRowsDecodedFromTheTextStageWhatTheParsedDocumentStages) {
    ConvertTempDir dir;
    const std::string body = bigquery_awkward_body();
    auto page = platform::bigquery::decode_query_response(body);
    ASSERT_TRUE(page) << page.message();
    ASSERT_EQ(page->rows.size(), 7u);

    RowBatchBuilder builder(bigquery::bigquery_schema_from_fields(page->fields));
    builder.first_row_logged = true;
    auto forms = bigquery::bigquery_cell_forms(page->fields);
    for (const auto& row : page->rows) bigquery::append_json_row(builder, row, forms);
    auto direct = builder.finish();
    ASSERT_TRUE(direct);

    auto staged = staged_alike(bigquery_reference_batch(body, page->fields), *direct, dir.path);
    ASSERT_EQ(staged.size(), 8u);
    // Sent in exponent form, as 1.706702096E9.
    EXPECT_EQ(staged[1][4], "2024-01-31T11:54:56+00:00");
    // Sent with the fraction .0000005, half a microsecond, which rounds up to .000001.
    EXPECT_EQ(staged[3][4], "2024-01-31T11:54:56.000001+00:00");  // to the nearest microsecond
    EXPECT_EQ(staged[3][2], "\"q\"\n\\ caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(staged[1][7], R"({"f":[{"v":"a"}]})");
    EXPECT_EQ(staged[4][2].size(), 140000u);
    // Sent with the fraction .9999994, or 999999.4 microseconds. It rounds down, so the value
    // stays in the year 9999.
    EXPECT_EQ(staged[6][4], "9999-12-31T23:59:59.999999+00:00");
}

// A fault inside a cell's text, or inside a key, is reported as the whole
// document's parse reports it, place included.
TEST(CloudConvert, BigQueryCellFaultsReportWhatTheDocumentParseReports) {
    // Each entry is a raw JSON token with its own quotes, if any, so that it can be set into a
    // body as it stands. It is tried as a cell's value and then as a key.
    const std::string cases[] = {
        "\"caf\xC3\"",           // cut UTF-8
        "\"a\\qb\"",             // unknown escape
        "\"tab\there\"",         // raw control character
        "\"x\\ud83d\"",          // lone surrogate
        "\"ends",                // no closing quote
        "\"esc\\n then \xFF\"",  // bad UTF-8 after an escape
    };
    for (const auto& cell : cases) {
        // A good row comes first, so the fault lies well inside the document and a position
        // counted from the cell or the row would differ from the parser's.
        for (const std::string& body : {R"({"rows":[{"f":[{"v":"ok"}]},{"f":[{"v":)" + cell + "}]}]}",
                                        R"({"rows":[{"f":[{"v":"ok"}]},{"f":[{)" + cell + ":1}]}]}"}) {
            auto page = platform::bigquery::decode_query_response(body);
            auto doc = json::parse(body);
            ASSERT_FALSE(doc) << body;
            ASSERT_FALSE(page) << body;
            // Equality of the whole message, behind the decoder's prefix, is what ties the
            // reported place to the parser's.
            EXPECT_EQ(page.message(), "decode query response: " + doc.error().message) << body;
        }
    }
    // A cell's key given twice, escaped the second time.
    auto twice = platform::bigquery::decode_query_response(R"({"rows":[{"f":[{"v":"a","\u0076":"b"}]}]})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.message().find("duplicate field `v`"), std::string::npos) << twice.message();
}

// The stream's further pages: the rows appended to the columns while the
// answer is decoded, without a text per cell.
struct BigQueryColumnsRows final : platform::bigquery::RowVisitor {
    // Like the Snowflake visitor, this one gets its schema and its forms from one field list, and
    // the two have to keep the same order.
    RowBatchBuilder builder;
    std::vector<bigquery::CellForm> forms;
    // Counts the calls, so a test can tell how many rows were handed over without finishing the
    // builder.
    size_t rows = 0;
    explicit BigQueryColumnsRows(const std::vector<platform::bigquery::TableField>& fields)
        : builder(bigquery::bigquery_schema_from_fields(fields)), forms(bigquery::bigquery_cell_forms(fields)) {}
    void row(std::span<const platform::bigquery::CellView> cells) override {
        bigquery::append_json_cells(builder, cells, forms);
        ++rows;
    }
};

// Decodes the answer twice: once keeping the rows, for the fields and the expected state, and once
// through the visitor, whose batch is the one staged.
TEST(CloudConvert, BigQueryRowsDecodedIntoTheColumnsStageWhatTheParsedDocumentStages) {
    ConvertTempDir dir;
    const std::string body = bigquery_awkward_body();
    auto kept = platform::bigquery::decode_query_response(body);
    ASSERT_TRUE(kept) << kept.message();
    BigQueryColumnsRows rows(kept->fields);
    auto visited = platform::bigquery::decode_query_response(body, rows);
    ASSERT_TRUE(visited) << visited.message();
    EXPECT_TRUE(visited->rows.empty());
    // The row object without "f" has to be handed over as well. If it were skipped, the batch
    // would be one row short of the reference.
    EXPECT_EQ(rows.rows, 7u);
    EXPECT_EQ(visited->fields.size(), kept->fields.size());
    EXPECT_EQ(visited->job_complete, kept->job_complete);
    auto direct = rows.builder.finish();
    ASSERT_TRUE(direct);

    auto staged = staged_alike(bigquery_reference_batch(body, kept->fields), *direct, dir.path);
    ASSERT_EQ(staged.size(), 8u);
    EXPECT_EQ(staged[3][2], "\"q\"\n\\ caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(staged[1][7], R"({"f":[{"v":"a"}]})");  // a record's JSON text beside text cells
    // Values that are not strings reach the column as their JSON text in this path too, though no
    // text of their own is kept for them.
    EXPECT_EQ(staged[3][7], "[1,2]");
    EXPECT_EQ(staged[4][7], "12");
    EXPECT_EQ(staged[4][2].size(), 140000u);
}

TEST(CloudConvert, BigQueryCellFaultsReportTheSameWhenRowsAreHandedOver) {
    // The last two are nested values that break off, so that faults outside of strings are covered
    // as well.
    const std::string cells[] = {"\"caf\xC3\"", "\"a\\qb\"", "\"x\\ud83d\"", "\"ends", "[1,", "{\"f\":"};
    for (const auto& cell : cells) {
        const std::string body = R"({"rows":[{"f":[{"v":"ok"}]},{"f":[{"v":)" + cell + "}]}]}";
        auto kept = platform::bigquery::decode_query_response(body);
        // The bodies carry no schema, so the visitor gets one text field by hand. It is made anew
        // for each case, since the good first row may already be appended when the second one
        // fails.
        BigQueryColumnsRows rows(std::vector<platform::bigquery::TableField>{{"s", "STRING", std::nullopt}});
        auto visited = platform::bigquery::decode_query_response(body, rows);
        ASSERT_FALSE(kept) << body;
        ASSERT_FALSE(visited) << body;
        EXPECT_EQ(visited.message(), kept.message()) << body;
    }
}

// Timestamps go into their columns as the texts the cells are rewritten to
// on their own, and a cell that reads as none as sent: the calendar's ends,
// rounding, forms that do not read, then random moments.
TEST(CloudConvert, TimestampsInTheirColumnsReadAsTheirTexts) {
    // The literal checks at the end pick entries 3, 4 and 8 to 12 by position, so further texts
    // have to go after those.
    std::vector<std::string> texts = {
        "0", "0.0", "-1.5", "1706702096.123456789", "1706702096.9999995", "1.7067020965E9", "1.7067020969999996E9",
        "253402300799.999999999", "253402300799.9999996", "8210298412799.999999999", "8210298412800",
        "-8334632851200", "-8334632851200.5", "9999999999999.5", "-99999999999999", "1E15", "abc", "1.", "", "1e",
        "0.000000001", "-0.000000001", "00001706702096.5", "1706702096.1234567891234",
    };
    // The seed is fixed, so each run tries the same moments and a failure can be repeated.
    std::mt19937_64 random(20270101);
    for (int i = 0; i < 3000; ++i) {
        // The remainder is taken unsigned and cast before the subtraction, which would otherwise
        // wrap for the negative half. The result runs from -8,500,000,000,000 to
        // 8,499,999,999,999, a little past both calendar ends, so some of the texts have to stay
        // as sent.
        const int64_t seconds = int64_t(random() % 17'000'000'000'000ull) - 8'500'000'000'000;
        std::string text = std::to_string(seconds);
        // The fraction isn't padded, so its length varies: a drawn 5 gives ".5", not nine digits.
        if (random() % 2) text += "." + std::to_string(random() % 1'000'000'000);
        texts.push_back(text);
        // Every third moment is also tried in exponent form: 1,500,000,000 seconds become "1.5E9".
        if (i % 3 == 0) texts.push_back(fmt::format("{}E9", double(seconds) / 1e9));
    }

    // Form i goes with column i of the schema below: the first column is written without an
    // offset, the second with one.
    const std::vector<snowflake::CellForm> snowflake_forms = {snowflake::CellForm::TimestampNtz,
                                                              snowflake::CellForm::TimestampLtz};
    RowBatchBuilder sf(platform::arrow::make_schema({{"ntz", platform::arrow::Type::Utf8, true},
                                                    {"ltz", platform::arrow::Type::Utf8, true}}));
    const std::vector<bigquery::CellForm> bigquery_forms = {bigquery::CellForm::Timestamp};
    RowBatchBuilder bq(platform::arrow::make_schema({{"ts", platform::arrow::Type::Utf8, true}}));
    std::string scratch;
    for (const std::string& t : texts) {
        // The same text goes to both columns, as views into the list, which must not grow while
        // this loop runs.
        const std::optional<std::string_view> cells[] = {t, t};
        snowflake::snowflake_append_cells(sf, cells, snowflake_forms, scratch);
        const platform::bigquery::CellView cell{platform::bigquery::Cell::Kind::Text, t};
        // A row of one cell, passed as a span over the single view. Each text adds one row to each
        // builder, so row i of both batches belongs to texts[i].
        bigquery::append_json_cells(bq, std::span(&cell, 1), bigquery_forms);
    }
    auto sf_batch = sf.finish();
    auto bq_batch = bq.finish();
    ASSERT_TRUE(sf_batch && bq_batch);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        // The single-cell functions give nothing for a text that doesn't read, and value_or then
        // expects the text as sent.
        EXPECT_EQ(sf_batch->column(0).bytes(int64_t(i)),
                  snowflake::snowflake_cell_text(texts[i], snowflake::CellForm::TimestampNtz).value_or(texts[i]));
        EXPECT_EQ(sf_batch->column(1).bytes(int64_t(i)),
                  snowflake::snowflake_cell_text(texts[i], snowflake::CellForm::TimestampLtz).value_or(texts[i]));
        EXPECT_EQ(bq_batch->column(0).bytes(int64_t(i)), bigquery::bigquery_timestamp_text(texts[i]).value_or(texts[i]));
    }
    // A few spelled out, so that both ways cannot be wrong alike.
    EXPECT_EQ(sf_batch->column(1).bytes(3), "2024-01-31T11:54:56.123456789+00:00");
    // .9999995 is 999999.5 microseconds and rounds up to a full second, which carries 56 to 57.
    // The Snowflake columns keep nine digits.
    EXPECT_EQ(bq_batch->column(0).bytes(4), "2024-01-31T11:54:57+00:00");
    // The same carry at the end of the year 9999. The year now has five digits and is written with
    // a plus sign.
    EXPECT_EQ(bq_batch->column(0).bytes(8), "+10000-01-01T00:00:00+00:00");
    // The last nanosecond of the calendar. The next text, one nanosecond later, is already out of
    // range.
    EXPECT_EQ(sf_batch->column(0).bytes(9), "+262143-12-31T23:59:59.999999999");
    EXPECT_EQ(sf_batch->column(0).bytes(10), "8210298412800");  // past the calendar: as sent
    EXPECT_EQ(sf_batch->column(0).bytes(11), "-262144-01-01T00:00:00");
    // Half a second before the calendar's first moment, so the text stays as sent.
    EXPECT_EQ(sf_batch->column(0).bytes(12), "-8334632851200.5");
}

}  // namespace
}  // namespace warehouse
