/*
 * Checks how BigQuery's JSON answers become Arrow batches: field types to a schema, cells to typed
 * values, timestamps to RFC 3339 text, and the log lines written for a builder's first row. The
 * row tests share one path: fields() feeds both the schema and the cell forms, row() decodes JSON
 * text, append_json_row() adds it to a RowBatchBuilder, and finish() yields the batch to inspect.
 * Schema and forms have to come from the same field list, since cells carry no names and are
 * matched by position.
 */
#include "platform/json/reader.h"
#include "warehouse/backends/bigquery/bigquery_values.h"
#include "warehouse/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace warehouse::bigquery {
namespace {

using platform::arrow::Type;
using platform::bigquery::TableField;
using testsupport::LogCapture;
using testsupport::Level;

// The third member stays unset, so a test that wants a repeated or nested value has to put it in
// the row's JSON; the field list does not announce it.
std::vector<TableField> fields(std::vector<std::pair<std::string, std::string>> list) {
    std::vector<TableField> out;
    for (auto& [name, type] : list) out.push_back({name, type, std::nullopt});
    return out;
}

// One row as an answer carries it.
platform::bigquery::Row row(const std::string& text) {
    // Wrapping the text in a one-row answer sends it through the real decoder, so cells reach the
    // tests in the shape a query gives them. Text that does not decode fails the test but still
    // returns an empty row, and the test runs on.
    auto page = platform::bigquery::decode_query_response("{\"rows\":[" + text + "]}");
    EXPECT_TRUE(page) << page.message();
    return page ? page->rows.at(0) : platform::bigquery::Row{};
}

// Type names match by exact case: "INT64" gives Int64, while "int64" falls to Utf8 like every
// other name outside the integer, float and boolean pairs.
TEST(BigQuerySchema, TypesMapToFourKindsAndEveryFieldIsNullable) {
    struct Case {
        const char* type;
        Type arrow;
    } cases[] = {{"INTEGER", Type::Int64},  {"INT64", Type::Int64},      {"FLOAT", Type::Float64},
                 {"FLOAT64", Type::Float64}, {"BOOLEAN", Type::Boolean}, {"BOOL", Type::Boolean},
                 {"STRING", Type::Utf8},     {"BYTES", Type::Utf8},      {"NUMERIC", Type::Utf8},
                 {"BIGNUMERIC", Type::Utf8}, {"TIMESTAMP", Type::Utf8},  {"DATE", Type::Utf8},
                 {"TIME", Type::Utf8},       {"DATETIME", Type::Utf8},   {"RECORD", Type::Utf8},
                 {"STRUCT", Type::Utf8},     {"GEOGRAPHY", Type::Utf8},  {"JSON", Type::Utf8},
                 {"INTERVAL", Type::Utf8},   {"int64", Type::Utf8}};
    for (const auto& c : cases) {
        auto schema = bigquery_schema_from_fields(fields({{"c", c.type}}));
        EXPECT_EQ(schema->field(0), (platform::arrow::Field{"c", c.arrow, true})) << c.type;
    }
}

TEST(BigQueryRows, CellsByTheirFieldTypes) {
    auto f = fields({{"i", "INTEGER"}, {"b", "BOOL"}, {"x", "FLOAT64"}, {"n", "NUMERIC"}, {"r", "RECORD"},
                     {"rep", "INT64"}});
    RowBatchBuilder builder(bigquery_schema_from_fields(f));
    auto forms = bigquery_cell_forms(f);
    append_json_row(builder, row(R"({"f":[{"v":"123"},{"v":true},{"v":"NaN"},{"v":"3.14"},)"
                                 R"({"v":{"f":[{"v":"a"},{"v":null}]}},{"v":[{"v":"1"},{"v":"2"}]}]})"),
                    forms);
    // Bare JSON numbers are as good as quoted ones: 123 fills the integer column and 12 becomes
    // the text "12". The boolean word is stricter, and "TRUE" in capitals reads as null.
    append_json_row(builder, row(R"({"f":[{"v":123},{"v":"TRUE"},{"v":"Infinity"},{"v":12},{"v":[1,2]},{"v":"7"}]})"),
                    forms);
    // Three cells for six fields leave the last three columns null. "12.0" is null too, as an
    // integer cell takes no fraction, even a zero one.
    append_json_row(builder, row(R"({"f":[{"v":"12.0"},{"v":false},{"v":"-1e3"}]})"), forms);  // fewer cells
    append_json_row(builder, row(R"({})"), forms);                                             // no f
    // A cell without "v" counts as null, "x" is no float and becomes null, and the seventh cell
    // has no field and is dropped. The empty NUMERIC stays an empty text, distinct from null.
    append_json_row(builder, row(R"({"f":[{"v":null},{},{"v":"x"},{"v":""},{"v":null},{"v":null},{"v":"extra"}]})"),
                    forms);
    auto batch = builder.finish();
    ASSERT_TRUE(batch) << batch.error().display();
    const auto& i = batch->column(0);
    const auto& b = batch->column(1);
    const auto& x = batch->column(2);
    const auto& n = batch->column(3);
    const auto& r = batch->column(4);
    const auto& rep = batch->column(5);
    EXPECT_EQ(i.value<int64_t>(0), 123);
    EXPECT_EQ(i.value<int64_t>(1), 123);
    EXPECT_TRUE(i.is_null(2));
    EXPECT_TRUE(i.is_null(3));
    EXPECT_TRUE(i.is_null(4));
    EXPECT_TRUE(b.bool_value(0));
    EXPECT_TRUE(b.is_null(1));
    EXPECT_FALSE(b.bool_value(2));
    EXPECT_TRUE(b.is_null(4));
    EXPECT_TRUE(std::isnan(x.value<double>(0)));
    EXPECT_EQ(x.value<double>(1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(x.value<double>(2), -1000.0);
    EXPECT_TRUE(x.is_null(4));
    EXPECT_EQ(n.bytes(0), "3.14");
    EXPECT_EQ(n.bytes(1), "12");
    EXPECT_TRUE(n.is_null(2));
    EXPECT_EQ(n.bytes(4), "");
    EXPECT_EQ(r.bytes(0), R"({"f":[{"v":"a"},{"v":null}]})");
    EXPECT_EQ(r.bytes(1), "[1,2]");
    EXPECT_TRUE(rep.is_null(0));  // a repeated field's array does not parse
    EXPECT_EQ(rep.value<int64_t>(1), 7);
    EXPECT_TRUE(rep.is_null(4));
}

TEST(BigQueryRows, TimestampsBecomeRfc3339InUtc) {
    struct Case {
        const char* seconds;
        // Unset where the input gives no timestamp: words, an exponent without digits, empty text,
        // or a value such as 1E15 that lies far beyond year 9999.
        std::optional<std::string> text;
    } cases[] = {
        {"1.7067020965E9", "2024-01-31T11:54:56.500+00:00"},
        {"1706702096", "2024-01-31T11:54:56+00:00"},
        {"1.706702096E9", "2024-01-31T11:54:56+00:00"},
        {"1.706702096123456E9", "2024-01-31T11:54:56.123456+00:00"},
        {"1.7067020961234561E9", "2024-01-31T11:54:56.123456+00:00"},  // rounded to the microsecond
        {"1.7067020969999996E9", "2024-01-31T11:54:57+00:00"},
        {"0.0", "1970-01-01T00:00:00+00:00"},
        {"1.0E-6", "1970-01-01T00:00:00.000001+00:00"},
        {"-1.5", "1969-12-31T23:59:58.500+00:00"},
        {"-6.21355968E10", "0001-01-01T00:00:00+00:00"},
        {"2.534023007999999E11", "9999-12-31T23:59:59.999900+00:00"},
        {"2.53402300799999999E11", "9999-12-31T23:59:59.999999+00:00"},
        {"1.7067020965e+9", "2024-01-31T11:54:56.500+00:00"},
        {"17067020965E-1", "2024-01-31T11:54:56.500+00:00"},
        {"0.00017067020965E13", "2024-01-31T11:54:56.500+00:00"},
        {"4.2E1", "1970-01-01T00:00:42+00:00"},
        {"1.2345E-5", "1970-01-01T00:00:00.000012+00:00"},
        {"5E-20", "1970-01-01T00:00:00+00:00"},
        {"-2.5E-1", "1969-12-31T23:59:59.750+00:00"},
        {"1E15", std::nullopt},
        {"2024-01-31 11:54:56 UTC", std::nullopt},
        {"abc", std::nullopt},
        {"1e", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bigquery_timestamp_text(c.seconds), c.text) << c.seconds;

    auto f = fields({{"ts", "TIMESTAMP"}, {"s", "STRING"}});
    RowBatchBuilder builder(bigquery_schema_from_fields(f));
    append_json_row(builder, row(R"({"f":[{"v":"1.7067020965E9"},{"v":"1.7067020965E9"}]})"), bigquery_cell_forms(f));
    append_json_row(builder, row(R"({"f":[{"v":"not a number"},{"v":null}]})"), bigquery_cell_forms(f));
    auto batch = *builder.finish();
    EXPECT_EQ(batch.column(0).bytes(0), "2024-01-31T11:54:56.500+00:00");
    EXPECT_EQ(batch.column(1).bytes(0), "1.7067020965E9");  // only TIMESTAMP cells are rewritten
    // Where the conversion gives nothing, the cell keeps the text it arrived with; it does not
    // become null and the row does not fail.
    EXPECT_EQ(batch.column(0).bytes(1), "not a number");
}

TEST(BigQueryRows, TheFirstRowIsDescribedOnceAtInfo) {
    LogCapture logs(Level::Info);
    // Five fields against four cells, so the last column has no cell at all; the quote inside a
    // name shows that names are escaped in the log line.
    auto f = fields({{"id", "INT64"}, {"na\"me", "STRING"}, {"ok", "BOOL"}, {"n", "FLOAT"}, {"gone", "STRING"}});
    RowBatchBuilder builder(bigquery_schema_from_fields(f));
    std::string long_text;
    // 100 characters of two bytes and 200 of one make 400 bytes, the figure expected as len.
    for (int k = 0; k < 300; ++k) long_text += k < 100 ? "\xc3\xa9" : "a";  // 100 two-byte characters first
    append_json_row(builder,
                    row(R"({"f":[{"v":"42"},{"v":")" + long_text + R"("},{"v":true},{"v":null}]})"),
                    bigquery_cell_forms(f));
    // A second row adds no lines, which the exact comparison of the whole message list below
    // proves.
    append_json_row(builder, row(R"({"f":[{"v":"43"}]})"), bigquery_cell_forms(f));
    EXPECT_TRUE(builder.first_row_logged);
    std::string preview;
    // The preview is cut at 120 characters, not bytes: 100 two-byte ones and 20 of "a", 220 bytes
    // in all. A cut by bytes could split a character and leave broken UTF-8 in the log.
    for (int k = 0; k < 120; ++k) preview += k < 100 ? "\xc3\xa9" : "a";
    // A JSON null is shown as null, a cell the row lacks as <null>.
    EXPECT_EQ(logs.messages(Level::Info, kLogTarget),
              (std::vector<std::string>{
                  "[bigquery] first-row cell count: 4; schema field count: 5",
                  "[bigquery] first-row col 0 \"id\" (Int64) \xe2\x86\x92 String len=2 preview=\"42\"",
                  "[bigquery] first-row col 1 \"na\\\"me\" (Utf8) \xe2\x86\x92 String len=400 preview=\"" + preview +
                      "\"",
                  "[bigquery] first-row col 2 \"ok\" (Boolean) \xe2\x86\x92 true",
                  "[bigquery] first-row col 3 \"n\" (Float64) \xe2\x86\x92 null",
                  "[bigquery] first-row col 4 \"gone\" (Utf8) \xe2\x86\x92 <null>",
              }));
}

TEST(BigQueryRows, WithInfoOffForTheFirstRowNoDiagnosticComesLater) {
    LogCapture logs(Level::Warn);
    auto f = fields({{"id", "INT64"}});
    RowBatchBuilder builder(bigquery_schema_from_fields(f));
    append_json_row(builder, row(R"({"f":[{"v":"1"}]})"), bigquery_cell_forms(f));
    // Info comes on only after the first row has passed. The second row must stay silent, or it
    // would be described as the first.
    platform::log::set_level(Level::Info);
    append_json_row(builder, row(R"({"f":[{"v":"2"}]})"), bigquery_cell_forms(f));
    EXPECT_TRUE(logs.messages(Level::Info, kLogTarget).empty());
}

}  // namespace
}  // namespace warehouse::bigquery
