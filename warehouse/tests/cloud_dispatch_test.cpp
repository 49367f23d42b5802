// The cloud back ends on the user's road: a connection's settings built into
// a back end, installed, and a query dispatched into its staging file, which
// reads back through DuckDB.
#include "platform/bigquery/testing/fake_bigquery.h"
#include "platform/duckdb/duck.h"
#include "platform/http/testing/test_keys.h"
#include "platform/runtime/oneshot.h"
#include "snowflake-rest/testing/fake_snowflake.h"
#include "warehouse/backends/bigquery/bigquery_backend.h"
#include "warehouse/backends/snowflake/snowflake_backend.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/tests/support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace warehouse {
namespace {

namespace fs = std::filesystem;
namespace sf = snowflake_rest::testing;
namespace bq = platform::bigquery::testing;
using testsupport::runtime;

// The cache fixture and the dispatch request below both use this id. They have to name the same
// project, or a file_count() of zero after a failed query would say nothing about the place that
// query writes to.
constexpr const char* kProject = "6a1f0c2e-9b3d-4e5f-8a7b-1c2d3e4f5a6b";

// Binds the shared fixture to kProject. Tests declare it ahead of the runtime, and since locals
// are destroyed in reverse order, the cache directory is still there when the runtime and its back
// end go away.
struct CacheHome : testsupport::CacheHome {
    CacheHome() : testsupport::CacheHome(kProject) {}
};

// Turns the callback interface of dispatch_query into a plain call: it starts the query, runs
// `while_running` on the caller's thread while the query is under way, then blocks until the
// outcome arrives. `config` has to be the one the installed back end was built from, since the
// request carries its fingerprint.
QueryOutcome dispatch(ArcWarehouseRuntime& reg, const ConnectionConfig& config, std::string sql,
                      std::function<void()> while_running = {}, SinkOptions sink = {}) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    // The sender is moved into shared ownership so that the callback capturing it can be copied
    // and keeps the sender alive for as long as the callback itself exists.
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    // 7 is the connection id the tests install their back end under, and 21 is the id that
    // cancel_query is given in the stopping tests. Changing either number here means changing it
    // there too.
    DispatchRequest req{7, connection_fingerprint(config), kProject, std::move(sql), 21, sink};
    auto started = dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); });
    // A query that is refused before it starts comes back as an ordinary error outcome. The return
    // has to come before the wait below, which relies on a callback that a refused query may not
    // make.
    if (!started) return started.error();
    if (while_running) while_running();
    return std::move(*rx.wait());
}

// Reads a staging file with a database of its own, so that what is checked is the file and not any
// state of the writer. `columns` goes into the SQL as it stands: callers pick the order and quote
// names where needed. Without an ORDER BY the rows come in file order, which the order checks rely
// on.
std::vector<std::vector<std::string>> read_back(const fs::path& file, const std::string& columns) {
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto cells = con->query("SELECT " + columns + " FROM read_parquet(" + platform::duck::quote_literal(file.string()) +
                            ")");
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns one.
    EXPECT_TRUE(cells.ok()) << cells.message();
    std::vector<std::vector<std::string>> out;
    // The failure is already recorded, so the empty result cannot make a test pass, not even one
    // that expects zero rows.
    if (!cells.ok()) return out;
    for (uint64_t r = 0; r < cells->row_count(); ++r) {
        std::vector<std::string> row;
        // The cell accessor takes the column first and the row second. A null becomes the text
        // "NULL", so a string cell holding that same word would look no different; the test data
        // avoids it.
        for (uint64_t c = 0; c < cells->column_count(); ++c) row.push_back(cells->text(c, r).value_or("NULL"));
        out.push_back(std::move(row));
    }
    return out;
}

// Account, user and key fingerprint repeat the literals that the tests hand to FakeSnowflake. A
// test that changes one of them has to change it on both sides, as the stopping test does with its
// account.
SnowflakeConfig snowflake_config() {
    SnowflakeConfig c;
    c.account = "xy12345.eu-west-1";
    c.user = "jdoe";
    c.auth = SnowflakeKeyPair{SecretText(platform::http::testing::test_rsa_key().pkcs1_pem), "SHA256:fp"};
    c.warehouse = "VX_WH";
    return c;
}

// Needs neither a fake service nor a runtime: the back ends are built and asked for their kind,
// and no query is sent. A BigQuery key of "{}" is enough here, so building must not insist on a
// complete key.
TEST(CloudDispatch, TheFactoryBuildsBothCloudBackEnds) {
    auto sfb = build_warehouse_backend(ConnectionConfig(snowflake_config()));
    ASSERT_TRUE(sfb);
    EXPECT_EQ((*sfb)->kind(), BackendKind::Snowflake);
    auto bqb = build_warehouse_backend(ConnectionConfig(BigQueryConfig{"p", SecretText("{}")}));
    ASSERT_TRUE(bqb);
    EXPECT_EQ((*bqb)->kind(), BackendKind::BigQuery);
}

TEST(CloudDispatch, ASnowflakeQueryLandsAsAReadableStagingFile) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
    // The second number is the scale. PRICE with scale 2 arrives as "12.50" and reads back as
    // "12.5", because the column is staged as a double, which keeps the value and not the trailing
    // zero.
    std::vector<std::string> columns = {sf::column_json("ID", "fixed", 0), sf::column_json("PRICE", "fixed", 2),
                                        sf::column_json("DAY", "date"), sf::column_json("AT", "timestamp_ltz", 9)};
    // Partition 0 takes a list of answers, served one after the other: the first says the
    // statement is still running, so the back end has to poll before it gets rows. The closing 3,
    // 3 are the rows and the partitions of the whole result.
    fake.partition0 = {sf::running_answer(),
                       sf::json_answer(200, sf::first_partition_json(
                                                columns, sf::rows_json({{"1", "12.50", "19753", "1706702096.5"}}), 3, 3))};
    // Later partitions carry rows without column descriptions, so they can be decoded only with
    // what partition 0 said. Between them they cover the epoch itself, a null, and values before
    // 1970: day -1 is 1969-12-31 and second -1.0 is 23:59:59 on that day.
    fake.partitions[1] = sf::json_answer(200, sf::partition_json(sf::rows_json({{"2", "0.99", "0", "0.000000000"}})));
    fake.partitions[2] = sf::json_answer(200, sf::partition_json(sf::rows_json({{"3", std::nullopt, "-1", "-1.0"}})));
    ArcWarehouseRuntime reg;
    SnowflakeConfig config = snowflake_config();
    reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT * FROM prices");
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(out->rows, 3u);
    // DAY and AT are quoted so that DuckDB takes them as column names and not as keywords. Day
    // 19753 is 2024-01-31, and 1706702096.5 seconds is 11:54:56.500 on that same day.
    EXPECT_EQ(read_back(out->path, R"(ID, PRICE, "DAY", "AT")"),
              (std::vector<std::vector<std::string>>{{"1", "12.5", "2024-01-31", "2024-01-31T11:54:56.500+00:00"},
                                                     {"2", "0.99", "1970-01-01", "1970-01-01T00:00:00+00:00"},
                                                     {"3", "NULL", "1969-12-31", "1969-12-31T23:59:59+00:00"}}));
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Declared ahead of its definition because the typed tests use it before the helpers further down
// appear.
std::string column_types(const fs::path& file);

// One column of a typed result: what the service sends for it, row by row,
// and what DuckDB reads back from the staging file.
struct TypedColumn {
    std::string json;  // the column's description (Snowflake) or its type (BigQuery)
    // One entry per row, nullopt for a null. For Snowflake it is the cell's text, which rows_json
    // encodes; for BigQuery it is raw JSON, so a string there carries its own quotes.
    std::vector<std::optional<std::string>> sent;
    // Runs parallel to `sent` and must have the same length; a null is written "NULL", as
    // read_back returns it.
    std::vector<std::string> read;
};

// Runs `columns` as one result through the dispatcher and compares every
// value read back from the staging file with the one expected for it.
void expect_read_back(const QueryOutcome& out, const std::vector<TypedColumn>& columns) {
    // A fatal assertion leaves this helper but not the test that called it. That is why callers
    // test `out` again before they touch its path.
    ASSERT_TRUE(out) << out.error().display();
    // The first column sets the row count. The other columns must hold as many entries in `sent`
    // and `read`, since the loops below index them without a check.
    const size_t rows = columns.front().sent.size();
    EXPECT_EQ(out->rows, rows);
    auto back = read_back(out->path, "*");
    // Fatal, because the loops index `back` by row and would run past its end if the file were
    // short.
    ASSERT_EQ(back.size(), rows);
    // Comparing cell by cell, rather than the whole table at once, lets a failure name the column,
    // the row and the text that was sent.
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < rows; ++r)
            EXPECT_EQ(back[r][c], columns[c].read[r]) << "column " << c << " row " << r << " sent "
                                                      << columns[c].sent[r].value_or("null");
}

// Turns the column-wise test tables into the row-wise form the services send: columns holding {a,
// b} and {1, 2} become the rows {a, 1} and {b, 2}. The columns must be of equal length, with at
// least one column present.
std::vector<std::vector<std::optional<std::string>>> rows_of(const std::vector<TypedColumn>& columns) {
    std::vector<std::vector<std::optional<std::string>>> rows(columns.front().sent.size());
    for (const auto& c : columns)
        for (size_t r = 0; r < rows.size(); ++r) rows[r].push_back(c.sent[r]);
    return rows;
}

// Every column type as the SQL API sends it (numbers and epoch texts, the
// TIMESTAMP_TZ offset in minutes plus 1440), each with a null, lands in the
// staging file as the value it stands for.
TEST(CloudDispatch, EverySnowflakeColumnTypeReadsBackAsTheValueSent) {
    // In the TZ column the second number is the offset plus 1440: 1500 gives 60 minutes, so
    // 11:54:56.5 UTC reads as 12:54:56.500+01:00, and 615 gives -825 minutes, which moves the
    // value to 22:09:56-13:45 the day before. Fractions come back in groups of three digits, so
    // "43200.5" ends in .500, and a zero fraction is dropped.
    const std::vector<TypedColumn> columns = {
        {sf::column_json("I", "fixed", 0),
         {"42", "-9223372036854775808", "9223372036854775807", "0", "-1", "+7", std::nullopt},
         {"42", "-9223372036854775808", "9223372036854775807", "0", "-1", "7", "NULL"}},
        {sf::column_json("P", "fixed", 2),
         {"12.50", "-0.01", "0.00", "1234567890123.45", "99.99", "-5.10", std::nullopt},
         {"12.5", "-0.01", "0.0", "1234567890123.45", "99.99", "-5.1", "NULL"}},
        {sf::column_json("R", "real"),
         {"0.30000000000000004", "-0", "NaN", "inf", "-inf", "1.7976931348623157e+308", std::nullopt},
         {"0.30000000000000004", "-0.0", "nan", "inf", "-inf", "1.7976931348623157e+308", "NULL"}},
        {sf::column_json("T", "text"),
         {"plain", "h\xc3\xa9llo, \"w\xc3\xb6rld\"", "", "line\nbreak", "  padded  ", "0042", std::nullopt},
         {"plain", "h\xc3\xa9llo, \"w\xc3\xb6rld\"", "", "line\nbreak", "  padded  ", "0042", "NULL"}},
        {sf::column_json("B", "boolean"),
         {"true", "false", "true", "false", "true", "false", std::nullopt},
         {"true", "false", "true", "false", "true", "false", "NULL"}},
        {sf::column_json("D", "date"),
         {"19753", "0", "-1", "-719162", "2932896", "-25567", std::nullopt},
         {"2024-01-31", "1970-01-01", "1969-12-31", "0001-01-01", "9999-12-31", "1900-01-01", "NULL"}},
        {sf::column_json("TM", "time"),
         {"45296.123456789", "0", "86399.999999999", "43200.5", "3600.000000", "1.001", std::nullopt},
         {"12:34:56.123456789", "00:00:00", "23:59:59.999999999", "12:00:00.500", "01:00:00", "00:00:01.001",
          "NULL"}},
        {sf::column_json("NTZ", "timestamp_ntz", 9),
         {"1706702096.123456789", "0.000000000", "-1.500000000", "-2208988800.000000000", "253402300799.999999999",
          "-0.000001000", std::nullopt},
         {"2024-01-31T11:54:56.123456789", "1970-01-01T00:00:00", "1969-12-31T23:59:58.500", "1900-01-01T00:00:00",
          "9999-12-31T23:59:59.999999999", "1969-12-31T23:59:59.999999", "NULL"}},
        {sf::column_json("LTZ", "timestamp_ltz", 3),
         {"1706702096.123", "0.000", "-1.500", "-2208988800.000", "253402300799.999", "-0.001", std::nullopt},
         {"2024-01-31T11:54:56.123+00:00", "1970-01-01T00:00:00+00:00", "1969-12-31T23:59:58.500+00:00",
          "1900-01-01T00:00:00+00:00", "9999-12-31T23:59:59.999+00:00", "1969-12-31T23:59:59.999+00:00", "NULL"}},
        {sf::column_json("TZ", "timestamp_tz", 9),
         {"1706702096.500000000 1500", "0.000000000 1440", "-1.500000000 1080", "1706702096.000000000 1770",
          "1706702096.000000000 615", "1706702096.000000000 2280", std::nullopt},
         {"2024-01-31T12:54:56.500+01:00", "1970-01-01T00:00:00+00:00", "1969-12-31T17:59:58.500-06:00",
          "2024-01-31T17:24:56+05:30", "2024-01-30T22:09:56-13:45", "2024-02-01T01:54:56+14:00", "NULL"}},
        {sf::column_json("BIN", "binary"),
         {"DEADBEEF", "", "00", "ff00", "0A0B", "7F", std::nullopt},
         {"DEADBEEF", "", "00", "ff00", "0A0B", "7F", "NULL"}},
        {sf::column_json("V", "variant"),
         {"{\n  \"a\": 1\n}", "[\n  1,\n  2\n]", "\"text\"", "null", "12", "true", std::nullopt},
         {"{\n  \"a\": 1\n}", "[\n  1,\n  2\n]", "\"text\"", "null", "12", "true", "NULL"}},
        {sf::column_json("O", "object"),
         {"{}", "{\n  \"k\": [\n    1\n  ]\n}", "{\n  \"n\": null\n}", "{}", "{}", "{}", std::nullopt},
         {"{}", "{\n  \"k\": [\n    1\n  ]\n}", "{\n  \"n\": null\n}", "{}", "{}", "{}", "NULL"}},
        {sf::column_json("A", "array"),
         {"[]", "[\n  \"x\"\n]", "[\n  undefined\n]", "[]", "[]", "[]", std::nullopt},
         {"[]", "[\n  \"x\"\n]", "[\n  undefined\n]", "[]", "[]", "[]", "NULL"}},
    };
    // The descriptions are collected in the same order in which rows_of lays out the cells; the
    // two are matched by position alone.
    std::vector<std::string> described;
    for (const auto& c : columns) described.push_back(c.json);
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
    // The 7 is the number of entries in each column above, and the 1 says that there are no
    // further partitions. Adding a row to the table means raising the 7.
    fake.partition0 = {sf::json_answer(200, sf::first_partition_json(described, sf::rows_json(rows_of(columns)), 7, 1))};
    ArcWarehouseRuntime reg;
    SnowflakeConfig config = snowflake_config();
    reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT * FROM typed");
    expect_read_back(out, columns);
    // The types are checked apart from the values because the text comparison alone cannot tell a
    // BIGINT 42 from a VARCHAR "42". Dates, times and timestamps are staged as VARCHAR, which is
    // why their exact spelling can be compared.
    if (out)
        EXPECT_EQ(column_types(out->path), "I BIGINT, P DOUBLE, R DOUBLE, T VARCHAR, B BOOLEAN, D VARCHAR, TM VARCHAR, "
                                           "NTZ VARCHAR, LTZ VARCHAR, TZ VARCHAR, BIN VARCHAR, V VARCHAR, O VARCHAR, "
                                           "A VARCHAR");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A NUMBER value its column cannot hold digit for digit, in the first
// partition or a later one, ends the query with a message that names the
// column and the value, and leaves no file: never a null or a rounded number
// in its place.
TEST(CloudDispatch, ASnowflakeNumberItsColumnCannotHoldFailsTheQueryAndLeavesNoFile) {
    // `cell` is the one bad value, `partition` the place it is put, and `error` the complete
    // message, compared in full so that the advice on casting is covered too.
    struct Case {
        const char* name;
        int scale;
        const char* cell;
        uint32_t partition;
        const char* error;
    };
    // 9223372036854775808 is one more than the largest 64-bit integer. 99999999999999.99 has 16
    // significant digits; doubles of that size lie 1/64 apart, so neighbouring hundredths can fall
    // together. The 15 digits of 1234567890123.45 in the typed test still pass.
    const Case cases[] = {
        {"an integer past 64 bits", 0, "9223372036854775808", 0,
         "Sql { sqlstate: None }: query: column \"AMOUNT\" holds 9223372036854775808, past what a 64-bit integer "
         "holds; cast it to VARCHAR (every digit) or DOUBLE in the query"},
        {"a negative one in a later partition", 0, "-99999999999999999999999999999999999999", 2,
         "Sql { sqlstate: None }: query: column \"AMOUNT\" holds -99999999999999999999999999999999999999, past what a "
         "64-bit integer holds; cast it to VARCHAR (every digit) or DOUBLE in the query"},
        {"a decimal of more digits than a double keeps", 2, "99999999999999.99", 1,
         "Sql { sqlstate: None }: query: column \"AMOUNT\" holds 99999999999999.99, more digits than a double keeps; "
         "cast it to VARCHAR (every digit) or DOUBLE (rounded) in the query"},
    };
    // Each case gets a cache home, a fake and a runtime of its own, so that a file left by one
    // case cannot be counted in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
        std::vector<std::vector<std::vector<std::optional<std::string>>>> parts(3);
        // Three partitions of two good rows each. The texts follow the scale of the case, so that
        // the bad cell is the sole reason to fail.
        for (uint32_t p = 0; p < 3; ++p)
            parts[p] = {{"ok", c.scale ? "1.25" : "1"}, {"ok", c.scale ? "-7.50" : "-7"}};
        // The bad value replaces the AMOUNT of the second row, so a good row of the same partition
        // has been read before it, and for partitions 1 and 2 whole good partitions come first.
        parts[c.partition][1][1] = c.cell;
        // Six rows in three partitions matches the data exactly, which keeps the row count out of
        // the possible causes of failure.
        fake.partition0 = {sf::json_answer(
            200, sf::first_partition_json({sf::column_json("S", "text"), sf::column_json("AMOUNT", "fixed", c.scale)},
                                          sf::rows_json(parts[0]), 6, 3))};
        for (uint32_t p = 1; p < 3; ++p) fake.partitions[p] = sf::json_answer(200, sf::partition_json(sf::rows_json(parts[p])));
        ArcWarehouseRuntime reg;
        SnowflakeConfig config = snowflake_config();
        reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT s, amount FROM t");
        ASSERT_FALSE(out) << out->rows << " rows staged";
        EXPECT_EQ(out.error().display(), c.error);
        // An error alone is not enough: a file left behind could be taken for a complete result,
        // so the cache must be empty as well.
        EXPECT_EQ(home.file_count(), 0u);
    }
}

// Declared here for the test below; the definition follows with the other file helpers.
std::string column_names(const fs::path& file);

// A result without rows still stages its columns, whatever their names:
// blanks, quotes, a point, non-ASCII letters, an empty name (DuckDB reads
// it as "C" and its position), a name twice.
TEST(CloudDispatch, EmptyCloudResultsStageTheirColumnsUnderTheirOwnNames) {
    // The literals are split because a hex escape swallows any hex digits that follow it: without
    // the break after \xaf, the letter c would become part of the escape, and so would the d and e
    // after \xb8.
    const std::vector<std::string> names = {"a b", "q\"uote", "x.y", "\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "de", "", "dup", "dup"};
    // The names as column_names joins them. The empty name has index 4 and reads as C4, so DuckDB
    // counts from zero, and the second dup reads as dup_1. None of the names may contain the "|"
    // used to join them.
    const std::string read = "a b|q\"uote|x.y|\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "de|C4|dup|dup_1";
    {
        SCOPED_TRACE("Snowflake");
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
        std::vector<std::string> described;
        // The size before the push serves as the column index, so even columns are text and odd
        // ones fixed. With no rows at all, the types too must come from the descriptions.
        for (const auto& n : names) described.push_back(sf::column_json(n, described.size() % 2 ? "fixed" : "text", 0));
        fake.partition0 = {sf::json_answer(200, sf::first_partition_json(described, "[]", 0, 1))};
        ArcWarehouseRuntime reg;
        SnowflakeConfig config = snowflake_config();
        reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT * FROM t WHERE false");
        ASSERT_TRUE(out) << out.error().display();
        EXPECT_EQ(out->rows, 0u);
        EXPECT_EQ(column_names(out->path), read);
        EXPECT_EQ(read_back(out->path, "*").size(), 0u);
    }
    {
        // The second service runs in a block of its own, after the first block's cache home has
        // been destroyed, and must give the same column names and the same lack of rows.
        SCOPED_TRACE("BigQuery");
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        bq::FakeBigQuery fake;
        std::vector<bq::FakeField> fields;
        for (const auto& n : names) fields.push_back({n, fields.size() % 2 ? "INT64" : "STRING"});
        // Any call gets this one answer, whatever it asks for. The lambda refers to `fields`,
        // which stays in scope until the block ends, after dispatch has returned.
        fake.api = [&](const bq::ApiCall&) { return bq::json_answer(200, bq::query_response_json(fields, "")); };
        ArcWarehouseRuntime reg;
        BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
        reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT * FROM `d.t` WHERE false");
        ASSERT_TRUE(out) << out.error().display();
        EXPECT_EQ(out->rows, 0u);
        EXPECT_EQ(column_names(out->path), read);
        EXPECT_EQ(read_back(out->path, "*").size(), 0u);
    }
}

// A result of several partitions, none with rows, stages its columns and
// no rows, as a result of one empty partition does.
TEST(CloudDispatch, ASnowflakeResultOfEmptyPartitionsStagesItsColumns) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
    // The answer announces zero rows but three partitions, so the back end has to go by the
    // partition count and not stop because no rows are expected.
    fake.partition0 = {sf::json_answer(
        200, sf::first_partition_json({sf::column_json("A", "fixed", 0), sf::column_json("B", "text")}, "[]", 0, 3))};
    fake.partitions[1] = sf::json_answer(200, sf::partition_json("[]"));
    fake.partitions[2] = sf::json_answer(200, sf::partition_json("[]"));
    ArcWarehouseRuntime reg;
    SnowflakeConfig config = snowflake_config();
    reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT a, b FROM t WHERE false");
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(out->rows, 0u);
    EXPECT_EQ(column_types(out->path), "A BIGINT, B VARCHAR");
    EXPECT_EQ(read_back(out->path, "*").size(), 0u);
    // One fetch per partition: the two empty ones after the first were really asked for, and none
    // was fetched twice.
    EXPECT_EQ(fake.count(sf::Call::Fetch), 3u);
}

// Two threads take turns here. The second poll is held inside the fake while the test thread
// cancels the query; the fake then waits for the cancel request and only after that reports the
// statement as aborted. This order makes sure the stop arrives while the statement is still
// running.
TEST(CloudDispatch, StoppingASnowflakeQueryCancelsTheStatementAndLeavesNoFile) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("acct", "jdoe", "SHA256:fp");
    // Tells the held poll that cancel_query has been called. The fake's callback refers to these
    // locals, which is sound because dispatch does not return before the query has ended.
    std::promise<void> stopped;
    std::shared_future<void> stop_seen = stopped.get_future().share();
    // A single running answer is enough for repeated polls: the last entry of the list goes on
    // being served until the callback replaces it.
    fake.partition0 = {sf::running_answer()};
    // The poll goes on until the stop has reached the service.
    fake.on_call = [&](sf::Call call, uint32_t) {
        // The first fetch passes freely, so the back end is known to be polling by the time the
        // second one is held. The test thread waits for the same count of two before it cancels.
        if (call == sf::Call::Fetch && fake.count(sf::Call::Fetch) == 2) {
            // The time limit keeps a test thread that never signals from hanging the fake for
            // good; the assertions then report what went wrong.
            stop_seen.wait_for(std::chrono::seconds(10));
            fake.wait_for_calls(sf::Call::Cancel, 1);
            // The list of answers is replaced while the fake is serving, so the swap is made under
            // the fake's lock. Taking it after both waits leaves the lock free for the calls they
            // are waiting for.
            auto lock = fake.lock();
            fake.partition0 = {sf::json_answer(200, R"({"executionStatus":"ABORTED","code":"000604","message":"SQL execution canceled"})")};
        }
    };
    ArcWarehouseRuntime reg;
    SnowflakeConfig config = snowflake_config();
    // Has to equal the account the fake was created with above.
    config.account = "acct";
    reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT SYSTEM$WAIT(60)", [&] {
        EXPECT_TRUE(fake.wait_for_calls(sf::Call::Fetch, 2));
        // Must return true, meaning that query 21 was still known as running. A false here would
        // show that it ended before the stop.
        EXPECT_TRUE(reg.cancel_query(21));
        stopped.set_value();
    });
    ASSERT_FALSE(out);
    // The outcome is the dispatcher's own cancellation and not the "SQL execution canceled" text
    // of the service, although the service did answer with it.
    EXPECT_EQ(out.error().display(), "Cancelled: Cancelled");
    EXPECT_EQ(fake.count(sf::Call::Cancel), 1u);
    EXPECT_EQ(home.file_count(), 0u);
}

// A partition that fails after batches were already written ends the query
// with that partition's error and leaves no staging file, never a short one.
TEST(CloudDispatch, ASnowflakePartitionFailingMidStreamFailsTheQueryAndLeavesNoFile) {
    struct Case {
        const char* name;
        sf::FakeResponse failing;
        const char* error;
    };
    // The second case decodes its first row but finds a bare number where a string belongs. The
    // third shows that a running answer, which is normal for partition 0, is an error for a later
    // partition and must not lead to more polling.
    const std::vector<Case> cases = {
        {"an error status", sf::json_answer(500, "boom"),
         "Sql { sqlstate: None }: execution: http 500 Internal Server Error: boom"},
        {"an undecodable answer", sf::json_answer(200, R"({"data":[["1"],[5]]})"),
         "Sql { sqlstate: None }: decode: error decoding response body"},
        {"an answer as if still running", sf::running_answer(),
         "Sql { sqlstate: None }: execution: partition 2 answered 202 Accepted, as if still running, instead of its "
         "rows"},
    };
    // Builds `n` one-column rows counting up from `first`: numbered(3, 2) gives "3" and "4".
    auto numbered = [](int first, int n) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        for (int i = first; i < first + n; ++i) rows.push_back({std::to_string(i)});
        return sf::rows_json(rows);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
        // The announced total of 30,006 is made up of 3 rows here, 30,000 in partition 1 and 3 in
        // partition 3; the failing partition 2 is not counted in it.
        fake.partition0 = {sf::json_answer(
            200, sf::first_partition_json({sf::column_json("ID", "fixed", 0)}, numbered(0, 3), 30'006, 4))};
        // Large on purpose, so that rows have been written by the time the next partition fails.
        // With a few rows the test could pass without any file having been begun.
        fake.partitions[1] = sf::json_answer(200, sf::partition_json(numbered(3, 30'000)));
        fake.partitions[2] = c.failing;
        // A good partition after the bad one: a reader that skipped the failure would still reach
        // a seemingly proper end, and the assertions below would catch it.
        fake.partitions[3] = sf::json_answer(200, sf::partition_json(numbered(30'003, 3)));
        ArcWarehouseRuntime reg;
        SnowflakeConfig config = snowflake_config();
        reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT id FROM t");
        ASSERT_FALSE(out) << out->rows << " rows staged";
        EXPECT_EQ(out.error().display(), c.error);
        EXPECT_EQ(home.file_count(), 0u);
    }
}

// A large result of many partitions or pages: 40 of them, of 0 to 1,950
// rows, numbered on from the one before, with a null every 97 rows. Row n
// is (n, n + 0.5, "row-<n>", n is even, 2024-01-31T11:54:56 + n seconds
// and (n mod 1000) ms), the values as the services send them.
constexpr int kManyPages = 40;
// Page 0 has 100 rows, page 1 has 250, page 12 has 1,900 and page 13 none; pages 26 and 39 start
// again at 100. Over the 40 pages this makes 39,000 rows. The uneven sizes and the empty page keep
// the order checks from passing by mere regularity.
int many_page_rows(int page) { return page == 13 ? 0 : 150 * (page % 13) + 100; }

// Finds the first row number by adding up the pages before it, so a page can be built on its own:
// page 1 starts at row 100 and ends at 349. `bigquery` changes nothing but the spelling of the
// timestamp.
std::vector<std::vector<std::optional<std::string>>> many_page_cells(int page, bool bigquery) {
    int first = 0;
    for (int p = 0; p < page; ++p) first += many_page_rows(p);
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (int n = first; n < first + many_page_rows(page); ++n) {
        // Row 5 becomes 1706702101.005 for BigQuery and 1706702101.005000000 for Snowflake, whose
        // column is declared with scale 9. The width of three matters: without the leading zeros,
        // 5 ms would read as half a second.
        std::string stamp = bigquery ? fmt::format("{}.{:03}", 1706702096 + n, n % 1000)
                                     : fmt::format("{}.{:03}000000", 1706702096 + n, n % 1000);
        rows.push_back({std::to_string(n), fmt::format("{}.5", n), "row-" + std::to_string(n),
                        n % 2 == 0 ? "true" : "false", stamp});
        // The nulls fall on rows 5, 102, 199, 296 and 393 and so on, in columns 0, 2, 4, 1 and 3.
        // As 97 and 5 share no factor, the null moves through all five columns. many_page_expected
        // repeats this rule and has to change with it.
        if (n % 97 == 5) rows.back()[size_t(n % 5)] = std::nullopt;
    }
    return rows;
}

// The rows as DuckDB reads them back from the staging file.
std::vector<std::vector<std::string>> many_page_expected() {
    std::vector<std::vector<std::string>> rows;
    // Counts straight through from 0 to the total, without regard to pages, so the expected order
    // does not depend on how the cells were split up.
    int total = 0;
    for (int p = 0; p < kManyPages; ++p) total += many_page_rows(p);
    for (int n = 0; n < total; ++n) {
        // 11:54:56 is second 42,896 of the day. The last row, 38,999, comes to 81,895, which is
        // 22:44:55, so the fixed date in the next line holds. More or larger pages could push it
        // past 86,400.
        int clock = 11 * 3600 + 54 * 60 + 56 + n;  // within the day
        std::string at = fmt::format("2024-01-31T{:02}:{:02}:{:02}", clock / 3600, clock / 60 % 60, clock % 60);
        // Whole seconds are written without a fraction: row 1000 ends in its seconds, row 1005 in
        // ".005".
        if (n % 1000) at += fmt::format(".{:03}", n % 1000);
        rows.push_back({std::to_string(n), fmt::format("{}.5", n), "row-" + std::to_string(n),
                        n % 2 == 0 ? "true" : "false", at});
        if (n % 97 == 5) rows.back()[size_t(n % 5)] = "NULL";
    }
    return rows;
}

// Lets DuckDB describe the file and joins the answer into one line such as "A BIGINT, B VARCHAR",
// so that names, types and column order are compared in one go. A failed query is recorded and
// gives an empty text.
std::string column_types(const fs::path& file) {
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto r = con->query("SELECT string_agg(column_name || ' ' || column_type, ', ') FROM (DESCRIBE SELECT * FROM "
                        "read_parquet(" + platform::duck::quote_literal(file.string()) + "))");
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() && r->row_count() ? r->text(0, 0).value_or("NULL") : "";
}

// The column names as the program's readers see them, joined by "|".
std::string column_names(const fs::path& file) {
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto r = con->query("SELECT string_agg(column_name, '|') FROM (DESCRIBE SELECT * FROM read_parquet(" +
                        platform::duck::quote_literal(file.string()) + "))");
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() && r->row_count() ? r->text(0, 0).value_or("NULL") : "";
}

// parquet_metadata lists a row for each column of each row group, hence the DISTINCT; a plain
// count would be five times too high for the five-column results. The count comes back as text,
// which callers convert.
std::string row_group_count(const fs::path& file) {
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto r = con->query("SELECT count(DISTINCT row_group_id) FROM parquet_metadata(" +
                        platform::duck::quote_literal(file.string()) + ")");
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() && r->row_count() ? r->text(0, 0).value_or("NULL") : "";
}

// The order must match the cells pushed in many_page_cells and the type list the test expects.
// Scale 9 for TS goes with the nine fractional digits sent there.
std::vector<std::string> many_snowflake_columns() {
    return {sf::column_json("N", "fixed", 0), sf::column_json("X", "real"), sf::column_json("S", "text"),
            sf::column_json("B", "boolean"), sf::column_json("TS", "timestamp_ntz", 9)};
}

// Loads the fake with the whole large result. Partition 0 goes apart from the rest, after one
// running answer, because it alone carries the columns, the total of 39,000 rows and the partition
// count. Tests may replace single partitions afterwards.
void serve_many_partitions(sf::FakeSnowflake& fake) {
    int total = 0;
    for (int p = 0; p < kManyPages; ++p) total += many_page_rows(p);
    fake.partition0 = {sf::running_answer(),
                       sf::json_answer(200, sf::first_partition_json(many_snowflake_columns(),
                                                                     sf::rows_json(many_page_cells(0, false)),
                                                                     uint64_t(total), kManyPages))};
    for (int p = 1; p < kManyPages; ++p)
        fake.partitions[uint32_t(p)] = sf::json_answer(200, sf::partition_json(sf::rows_json(many_page_cells(p, false))));
}

// Enough partitions and rows that they are fetched over several connections,
// decoded side by side and written as many row groups at once: the staging
// file holds every row in partition order with its values and types.
TEST(CloudDispatch, ASnowflakeResultOfManyPartitionsLandsWholeAndInOrder) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
    serve_many_partitions(fake);
    ArcWarehouseRuntime reg;
    SnowflakeConfig config = snowflake_config();
    reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    // A limit of 40,000 bytes is far below the size of the data, so the writer has to close many
    // row groups. The check for more than 8 of them further down shows that it did.
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT n, x, s, b, ts FROM t", {}, {.row_group_bytes = 40'000});
    ASSERT_TRUE(out) << out.error().display();
    const auto expected = many_page_expected();
    EXPECT_EQ(out->rows, expected.size());
    // Compares the rows as one sequence: a row that is missing, doubled or out of place fails the
    // test, even where the totals agree.
    EXPECT_EQ(read_back(out->path, "*"), expected);
    EXPECT_EQ(column_types(out->path), "N BIGINT, X DOUBLE, S VARCHAR, B BOOLEAN, TS VARCHAR");
    EXPECT_GT(std::stoi(row_group_count(out->path)), 8);
    // 41 fetches: the running answer plus one for each of the 40 partitions. A partition fetched
    // twice would show up here, though the file might still be right.
    EXPECT_EQ(fake.count(sf::Call::Fetch), size_t(kManyPages + 1));
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A partition in the middle of a large result fails: the query ends with
// that partition's error, whatever the partitions on their way beside it
// answer (a later one fails differently here), and leaves no file.
TEST(CloudDispatch, ASnowflakePartitionFailingAmongManyFailsTheQueryWithItsError) {
    for (bool later_fails : {false, true}) {
        SCOPED_TRACE(later_fails ? "a later partition fails too" : "one partition fails");
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        sf::FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
        serve_many_partitions(fake);
        // Replaces one partition after the fake has been filled. Number 21 has many good
        // partitions on both sides, so writing is under way and others may be on their way when it
        // fails.
        fake.partitions[21] = sf::json_answer(500, "boom");
        // The neighbour fails with another status and text. The error reported must still be that
        // of partition 21, the first in partition order, and not whichever answer happens to
        // arrive first.
        if (later_fails) fake.partitions[22] = sf::json_answer(503, "later");
        ArcWarehouseRuntime reg;
        SnowflakeConfig config = snowflake_config();
        reg.install(7, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT n, x, s, b, ts FROM t", {},
                            {.row_group_bytes = 40'000});
        ASSERT_FALSE(out) << out->rows << " rows staged";
        EXPECT_EQ(out.error().display(), "Sql { sqlstate: None }: execution: http 500 Internal Server Error: boom");
        EXPECT_EQ(home.file_count(), 0u);
    }
}

TEST(CloudDispatch, ABigQueryResultOfManyPagesLandsWholeAndInOrder) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    std::vector<std::string> bodies;
    const std::vector<bq::FakeField> fields = {
        {"n", "INT64"}, {"x", "FLOAT64"}, {"s", "STRING"}, {"b", "BOOL"}, {"ts", "TIMESTAMP"}};
    // The pages form a chain: the body of page p names "page-<p+1>" as the next token, and the
    // last one names none, which ends the reading. Page 0 alone carries the schema and the job id.
    for (int p = 0; p < kManyPages; ++p) {
        std::optional<std::string> next;
        if (p + 1 < kManyPages) next = "page-" + std::to_string(p + 1);
        std::string rows = bq::string_rows_json(many_page_cells(p, true));
        bodies.push_back(p == 0 ? bq::query_response_json(fields, rows, next, "job_many")
                                : bq::query_response_json({}, rows, next, std::nullopt));
    }
    // The first request is a query call and gets page 0; later ones are told apart by their page
    // token.
    fake.api = [&](const bq::ApiCall& c) {
        if (c.method == bq::Method::Query) return bq::json_answer(200, bodies[0]);
        // The searched text is 15 characters long, so the number starts at `at + 15`. std::stoi
        // stops at the first character that is not a digit, so parameters after the token do no
        // harm: "pageToken=page-7&" gives page 7.
        size_t at = c.query.find("pageToken=page-");
        return bq::json_answer(200, bodies[at == std::string::npos ? 0 : size_t(std::stoi(c.query.substr(at + 15)))]);
    };
    ArcWarehouseRuntime reg;
    BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
    reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT n, x, s, b, ts FROM `d.t`", {},
                        {.row_group_bytes = 40'000});
    ASSERT_TRUE(out) << out.error().display();
    auto expected = many_page_expected();
    // The expected rows are spelled as Snowflake's TIMESTAMP_NTZ, without a zone. A BigQuery
    // TIMESTAMP is staged with its UTC offset, so that is added here, except where the cell is
    // null.
    for (auto& row : expected)
        if (row[4] != "NULL") row[4] += "+00:00";
    EXPECT_EQ(out->rows, expected.size());
    EXPECT_EQ(read_back(out->path, "*"), expected);
    EXPECT_EQ(column_types(out->path), "n BIGINT, x DOUBLE, s VARCHAR, b BOOLEAN, ts VARCHAR");
    EXPECT_GT(std::stoi(row_group_count(out->path)), 8);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST(CloudDispatch, ABigQueryQueryLandsAsAReadableStagingFile) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    // Two pages: the query call returns the schema, one row and the token "p2"; any other call
    // returns the last row, with no schema and no token. The second page can therefore be decoded
    // only with the schema of the first.
    fake.api = [](const bq::ApiCall& c) {
        std::vector<bq::FakeField> fields = {{"n", "INT64"}, {"x", "FLOAT64"}, {"s", "STRING"}, {"at", "TIMESTAMP"}};
        if (c.method == bq::Method::Query)
            return bq::json_answer(200, bq::query_response_json(fields, bq::string_rows_json({{"1", "0.5", "a", "1.7067020965E9"}}),
                                                                "p2"));
        return bq::json_answer(200, bq::query_response_json({}, bq::string_rows_json({{"2", "NaN", std::nullopt, "0"}}),
                                                            std::nullopt, std::nullopt));
    };
    ArcWarehouseRuntime reg;
    BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
    reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT n, x, s, at FROM `d.t`");
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(out->rows, 2u);
    // 1.7067020965E9 is 1706702096.5 seconds, so the exponent form must not cost the half second.
    // NaN stays a number and reads "nan", while the missing string reads "NULL".
    EXPECT_EQ(read_back(out->path, R"(n, x, s, "at")"),
              (std::vector<std::vector<std::string>>{{"1", "0.5", "a", "2024-01-31T11:54:56.500+00:00"},
                                                     {"2", "nan", "NULL", "1970-01-01T00:00:00+00:00"}}));
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A jobs.query answer of one page whose fields carry a mode and whose cells
// are the raw JSON of `v` (nullopt for a JSON null).
std::string bigquery_answer(const std::vector<std::pair<std::string, std::string>>& fields,
                            const std::vector<TypedColumn>& columns) {
    // Written out by hand so that a field can be REPEATED and a cell can be any JSON. `fields`
    // gives the names and modes, `columns` the types and cells; the two are matched by position
    // and must be of equal length.
    std::string out = R"({"kind":"bigquery#queryResponse","schema":{"fields":[)";
    for (size_t i = 0; i < fields.size(); ++i)
        out += fmt::format(R"({}{{"name":"{}","type":"{}","mode":"{}"}})", i ? "," : "", fields[i].first,
                           columns[i].json, fields[i].second);
    out += R"(]},"jobReference":{"projectId":"vx-test-project","jobId":"job_typed","location":"EU"},"rows":[)";
    for (size_t r = 0; r < columns.front().sent.size(); ++r) {
        out += r ? ",{\"f\":[" : "{\"f\":[";
        // The cells go in unescaped, so what the table holds must be valid JSON already. A nullopt
        // becomes a bare null, not a quoted word.
        for (size_t c = 0; c < columns.size(); ++c)
            out += std::string(c ? "," : "") + "{\"v\":" + columns[c].sent[r].value_or("null") + "}";
        out += "]}";
    }
    // The total is fixed at 7, so each column passed in has to hold seven entries.
    return out + R"(],"totalRows":"7","jobComplete":true,"cacheHit":false})";
}

// Every field type as the REST API sends it (numbers as strings, TIMESTAMP
// as float seconds in exponent form, records and repeated fields as nested
// cells), each with a null, lands in the staging file as the value it
// stands for.
TEST(CloudDispatch, EveryBigQueryFieldTypeReadsBackAsTheValueSent) {
    // NUMERIC and BIGNUMERIC are staged as text, which keeps digits a double would lose. Records
    // and repeated fields stay as the JSON that was sent. A JSON cell loses one layer of quoting,
    // so "[1,2]" in quotes reads as [1,2], and a JSON value null reads "null", unlike the missing
    // value's "NULL". DATETIME and TIME keep their fraction as sent, .5 staying .5, while
    // TIMESTAMP pads it to .500.
    const std::vector<TypedColumn> columns = {
        {"INT64",
         {R"("9223372036854775807")", R"("-9223372036854775808")", R"("0")", R"("-1")", R"("42")", "7", std::nullopt},
         {"9223372036854775807", "-9223372036854775808", "0", "-1", "42", "7", "NULL"}},
        {"NUMERIC",
         {R"("99999999999999999999999999999.999999999")", R"("-0.000000001")", R"("0")", R"("123.4")",
          R"("-99999999999999999999999999999.999999999")", R"("1")", std::nullopt},
         {"99999999999999999999999999999.999999999", "-0.000000001", "0", "123.4",
          "-99999999999999999999999999999.999999999", "1", "NULL"}},
        {"BIGNUMERIC",
         {R"("578960446186580977117854925043439539266.34992332820282019728792003956564819967")", R"("-1.5")",
          R"("0.00000000000000000000000000000000000001")", R"("3")", R"("-3")", R"("10")", std::nullopt},
         {"578960446186580977117854925043439539266.34992332820282019728792003956564819967", "-1.5",
          "0.00000000000000000000000000000000000001", "3", "-3", "10", "NULL"}},
        {"FLOAT64",
         {R"("0.30000000000000004")", R"("-0.0")", R"("NaN")", R"("Infinity")", R"("-Infinity")",
          R"("1.7976931348623157E308")", std::nullopt},
         {"0.30000000000000004", "-0.0", "nan", "inf", "-inf", "1.7976931348623157e+308", "NULL"}},
        {"BOOL",
         {R"("true")", R"("false")", "true", "false", R"("true")", R"("false")", std::nullopt},
         {"true", "false", "true", "false", "true", "false", "NULL"}},
        {"DATE",
         {R"("2024-01-31")", R"("0001-01-01")", R"("9999-12-31")", R"("1969-12-31")", R"("1970-01-01")",
          R"("2000-02-29")", std::nullopt},
         {"2024-01-31", "0001-01-01", "9999-12-31", "1969-12-31", "1970-01-01", "2000-02-29", "NULL"}},
        {"DATETIME",
         {R"("2024-01-31T11:54:56.123456")", R"("0001-01-01T00:00:00")", R"("9999-12-31T23:59:59.999999")",
          R"("1969-12-31T23:59:59.5")", R"("2024-01-31T11:54:56")", R"("2000-02-29T12:00:00")", std::nullopt},
         {"2024-01-31T11:54:56.123456", "0001-01-01T00:00:00", "9999-12-31T23:59:59.999999", "1969-12-31T23:59:59.5",
          "2024-01-31T11:54:56", "2000-02-29T12:00:00", "NULL"}},
        {"TIME",
         {R"("11:54:56.123456")", R"("00:00:00")", R"("23:59:59.999999")", R"("12:00:00.5")", R"("01:02:03")",
          R"("00:00:00.000001")", std::nullopt},
         {"11:54:56.123456", "00:00:00", "23:59:59.999999", "12:00:00.5", "01:02:03", "00:00:00.000001", "NULL"}},
        {"TIMESTAMP",
         {R"("1.706702096123456E9")", R"("0")", R"("-1.5E0")", R"("-6.21355968E10")", R"("2.53402300799999999E11")",
          R"("1.7067020961E9")", std::nullopt},
         {"2024-01-31T11:54:56.123456+00:00", "1970-01-01T00:00:00+00:00", "1969-12-31T23:59:58.500+00:00",
          "0001-01-01T00:00:00+00:00", "9999-12-31T23:59:59.999999+00:00", "2024-01-31T11:54:56.100+00:00", "NULL"}},
        {"BYTES",
         {R"("3q2+7w==")", R"("")", R"("AA==")", R"("/w==")", R"("AAEC")", R"("YQ==")", std::nullopt},
         {"3q2+7w==", "", "AA==", "/w==", "AAEC", "YQ==", "NULL"}},
        {"STRUCT",
         {R"({"f":[{"v":"1"},{"v":"a"}]})", R"({"f":[{"v":null},{"v":"b"}]})", R"({"f":[{"v":"3"},{"v":""}]})",
          R"({"f":[{"v":"4"},{"v":"d"}]})", R"({"f":[{"v":"5"},{"v":"e"}]})", R"({"f":[{"v":"6"},{"v":"f"}]})",
          std::nullopt},
         {R"({"f":[{"v":"1"},{"v":"a"}]})", R"({"f":[{"v":null},{"v":"b"}]})", R"({"f":[{"v":"3"},{"v":""}]})",
          R"({"f":[{"v":"4"},{"v":"d"}]})", R"({"f":[{"v":"5"},{"v":"e"}]})", R"({"f":[{"v":"6"},{"v":"f"}]})",
          "NULL"}},
        {"STRING",
         {R"([{"v":"x"},{"v":"y"}])", "[]", R"([{"v":""}])", R"([{"v":"z"}])", "[]", "[]", std::nullopt},
         {R"([{"v":"x"},{"v":"y"}])", "[]", R"([{"v":""}])", R"([{"v":"z"}])", "[]", "[]", "NULL"}},
        {"INT64",
         {R"([{"v":"1"},{"v":"-9223372036854775808"}])", "[]", R"([{"v":"3"}])", R"([{"v":"4"}])", "[]", "[]",
          std::nullopt},
         {R"([{"v":"1"},{"v":"-9223372036854775808"}])", "[]", R"([{"v":"3"}])", R"([{"v":"4"}])", "[]", "[]", "NULL"}},
        {"JSON",
         {R"("{\"a\":1}")", R"("[1,2]")", R"("\"s\"")", R"("null")", R"("12.50")", R"("true")", std::nullopt},
         {R"({"a":1})", "[1,2]", R"("s")", "null", "12.50", "true", "NULL"}},
    };
    // Runs parallel to the table above. STRING and INT64 appear there twice: the mode REPEATED
    // given here for `tags` and `ids` is what makes their cells arrays.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"i", "NULLABLE"},  {"num", "NULLABLE"}, {"big", "NULLABLE"},  {"f", "NULLABLE"},  {"b", "NULLABLE"},
        {"d", "NULLABLE"},  {"dt", "NULLABLE"},  {"t", "NULLABLE"},    {"ts", "NULLABLE"}, {"by", "NULLABLE"},
        {"st", "NULLABLE"}, {"tags", "REPEATED"}, {"ids", "REPEATED"}, {"j", "NULLABLE"}};
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    const std::string answer = bigquery_answer(fields, columns);
    fake.api = [&](const bq::ApiCall&) { return bq::json_answer(200, answer); };
    ArcWarehouseRuntime reg;
    BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
    reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT * FROM `d.typed`");
    expect_read_back(out, columns);
    // Here `ids` must be VARCHAR although its type is INT64 like that of `i`: the mode decides as
    // well as the type.
    if (out)
        EXPECT_EQ(column_types(out->path), "i BIGINT, num VARCHAR, big VARCHAR, f DOUBLE, b BOOLEAN, d VARCHAR, "
                                           "dt VARCHAR, t VARCHAR, ts VARCHAR, by VARCHAR, st VARCHAR, tags VARCHAR, "
                                           "ids VARCHAR, j VARCHAR");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Stopping a BigQuery query once its first page is in: the page already
// staged does not make a short file; the query ends cancelled, no file left.
TEST(CloudDispatch, StoppingABigQueryQueryBetweenPagesLeavesNoFile) {
    CacheHome home;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    ArcWarehouseRuntime reg;
    const std::vector<bq::FakeField> fields = {{"n", "INT64"}};
    // The handler refers to `reg`, which is why the runtime is created before it.
    fake.api = [&](const bq::ApiCall& c) {
        if (c.method == bq::Method::Query) {
            // The stop is made from within the first request, before its page is returned. This
            // fixes the order without any waiting: the query is already registered, and the page
            // arrives after the cancellation.
            EXPECT_TRUE(reg.cancel_query(21));
            return bq::json_answer(200, bq::query_response_json(fields, bq::string_rows_json({{"1"}, {"2"}}), "p2"));
        }
        // A good last page: a back end that ignored the stop would finish with three rows, and the
        // assertion below would fail.
        return bq::json_answer(200, bq::query_response_json({}, bq::string_rows_json({{"3"}}), std::nullopt,
                                                            std::nullopt));
    };
    BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
    reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
    auto out = dispatch(reg, ConnectionConfig(config), "SELECT n FROM `d.t`");
    ASSERT_FALSE(out) << out->rows << " rows staged";
    EXPECT_EQ(out.error().display(), "Cancelled: Cancelled");
    EXPECT_EQ(home.file_count(), 0u);
}

// The same for a BigQuery page: the pages before it were written, the query
// still fails with the page's error and leaves no file.
TEST(CloudDispatch, ABigQueryPageFailingMidStreamFailsTheQueryAndLeavesNoFile) {
    // `error` is the beginning of the message rather than the whole, since the decoding message
    // goes on with details of its own.
    struct Case {
        const char* name;
        bq::FakeResponse failing;
        std::string error;
    };
    // In the second case one row has the key "f" twice. The bare number beside it is not what
    // breaks the page, as the typed test has a bare 7 accepted for an INT64. The broken page also
    // names a next token, so a lenient reader could go on past it.
    const std::vector<Case> cases = {
        {"an error status", bq::json_answer(500, R"({"error":{"message":"backend error"}})"),
         "Sql { sqlstate: None }: HTTP 500 Internal Server Error: backend error"},
        {"an undecodable answer", bq::json_answer(200, R"({"rows":[{"f":[{"v":"1"}]},{"f":[{"v":5}],"f":[]}],"pageToken":"p4"})"),
         "Sql { sqlstate: None }: decode query response: "},
    };
    std::vector<bq::FakeField> fields = {{"n", "INT64"}};
    auto numbered = [](int first, int n) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        for (int i = first; i < first + n; ++i) rows.push_back({std::to_string(i)});
        return bq::string_rows_json(rows);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheHome home;
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        bq::FakeBigQuery fake;
        // The pages hang together by token: the query call leads to p2, p2 with its 30,000 rows
        // leads to p3, and p3 is the failing answer. The final return is reached only by a reader
        // that went on after the failure.
        fake.api = [&](const bq::ApiCall& call) {
            if (call.method == bq::Method::Query)
                return bq::json_answer(200, bq::query_response_json(fields, numbered(0, 3), "p2"));
            if (call.query.find("pageToken=p2") != std::string::npos)
                return bq::json_answer(200, bq::query_response_json({}, numbered(3, 30'000), "p3", std::nullopt));
            if (call.query.find("pageToken=p3") != std::string::npos) return c.failing;
            return bq::json_answer(200, bq::query_response_json({}, numbered(30'003, 3), std::nullopt, std::nullopt));
        };
        ArcWarehouseRuntime reg;
        BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
        reg.install(7, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
        auto out = dispatch(reg, ConnectionConfig(config), "SELECT n FROM `d.t`");
        ASSERT_FALSE(out) << out->rows << " rows staged";
        // The full message is printed on failure, since a bare false from starts_with would not
        // show what came instead.
        EXPECT_TRUE(out.error().display().starts_with(c.error)) << out.error().display();
        EXPECT_EQ(home.file_count(), 0u);
    }
}

}  // namespace
}  // namespace warehouse
