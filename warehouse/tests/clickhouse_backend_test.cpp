// The ClickHouse back end against a local fake of the HTTP interface that
// answers in the server's documented forms: JSONEachRow lines, a Float64 of
// 1.0 written as 1, 64-bit integers quoted, chunked bodies, exceptions as
// the body of an error status or written into a streamed answer.
#include "platform/http/testing/fake_server.h"
#include "platform/http/testing/test_certs.h"
#include "platform/runtime/oneshot.h"
#include "warehouse/backends/clickhouse/clickhouse_backend.h"
#include "warehouse/backends/clickhouse/clickhouse_client.h"
#include "warehouse/backends/clickhouse/clickhouse_values.h"
#include "warehouse/backends/postgres/postgres_tls.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/dispatch/warehouse_runtime.h"
#include "platform/duckdb/duck.h"
#include "warehouse/tests/support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace warehouse::clickhouse {
namespace {

namespace fake = platform::http::testing;
using namespace std::chrono_literals;
using platform::arrow::Type;
using testsupport::runtime;
using testsupport::stream_all;

constexpr const char* kPassword = "s3cret-pw";

ClickHouseConfig config_for(const std::string& url, std::optional<std::string> database = std::nullopt) {
    return ClickHouseConfig{url, "analyst", SecretText(kPassword), std::move(database)};
}

fake::FakeResponse rows(std::string body) {
    fake::FakeResponse r = fake::reply(200, std::move(body));
    r.content_type = "application/x-ndjson; charset=UTF-8";
    r.chunked = true;
    return r;
}

fake::FakeResponse exception(int status, std::string text) {
    fake::FakeResponse r = fake::reply(status, std::move(text));
    r.content_type = "text/plain; charset=UTF-8";
    r.headers.push_back({"X-ClickHouse-Exception-Code", "62"});
    return r;
}

// The user's statement of a request, without the format line.
std::string statement_of(const fake::FakeRequest& r) {
    const std::string tail = "\nFORMAT JSONEachRow";
    return r.body.ends_with(tail) ? r.body.substr(0, r.body.size() - tail.size()) : r.body;
}

std::string param(const fake::FakeRequest& r, const std::string& name) {
    std::smatch m;
    std::regex re("[?&]" + name + "=([^&]*)");
    return std::regex_search(r.target, m, re) ? m[1].str() : "<none>";
}

std::string numbers(int from, int to, const std::function<std::string(int)>& value) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "{\"v\":" + value(i) + "}\n";
    return out;
}

TEST(ClickHouseBackend, IntrospectionBindsTheDatabaseAndListsTablesInByteOrder) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        return rows(R"j({"database":"default","table":"Zeta","name":"id","type":"UInt64"}
{"database":"default","table":"alpha","name":"x","type":"Nullable(Float64)"}
{"database":"default","table":"alpha","name":"y","type":"String"}
{"database":"default","table":"Zeta","name":"at","type":"DateTime64(3)"}
)j");
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto r = runtime().block_on(be.introspect());
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->databases.size(), 1u);
    EXPECT_EQ(r->databases[0].name, "default");
    std::vector<TableSchema> want = {{"default", "Zeta", {{"id", "UInt64"}, {"at", "DateTime64(3)"}}},
                                     {"default", "alpha", {{"x", "Nullable(Float64)"}, {"y", "String"}}}};
    EXPECT_TRUE(r->databases[0].tables == want);
    auto req = server.requests().at(0);
    EXPECT_NE(req.body.find("WHERE database = 'default' ORDER BY database, table, position"), std::string::npos)
        << req.body;
    EXPECT_EQ(param(req, "database"), "<none>");
    EXPECT_EQ(param(req, "readonly"), "1");
    ASSERT_TRUE(req.header("X-ClickHouse-User") && req.header("X-ClickHouse-Key"));
    EXPECT_EQ(*req.header("X-ClickHouse-User"), "analyst");
    EXPECT_EQ(*req.header("X-ClickHouse-Key"), kPassword);

    ClickHouseBackend named(config_for(server.base_url(), "it's"));
    auto n = runtime().block_on(named.introspect());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->databases[0].name, "it's");
    auto second = server.requests().at(1);
    EXPECT_NE(second.body.find("WHERE database = 'it\\'s'"), std::string::npos) << second.body;
    EXPECT_EQ(param(second, "database"), "it%27s");
}

TEST(ClickHouseBackend, QueryIdsAreDistinctForEqualClockReadings) {
    std::regex form("zorbel-[0-9a-f]{16}");
    std::string a = clickhouse_query_id(0), b = clickhouse_query_id(0);
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(clickhouse_query_id(), form));
    EXPECT_EQ(clickhouse_literal("a'b\\c`d\te\nf"), "'a\\'b\\\\c\\`d\\te\\nf'");
}

TEST(ClickHouseBackend, TheUsersSqlIsSentAsWritten) {
    fake::FakeServer server([](const fake::FakeRequest&) { return rows("{\"q\":\"who?\"}\n"); });
    ClickHouseBackend be(config_for(server.base_url(), "analytics"));
    auto s = stream_all(be, "SELECT 'who?' AS q, '??' AS r;");
    EXPECT_FALSE(s.error) << s.error->display();
    auto req = server.requests().at(0);
    EXPECT_EQ(req.body, "SELECT 'who?' AS q, '??' AS r;\nFORMAT JSONEachRow");
    EXPECT_TRUE(std::regex_match(param(req, "query_id"), std::regex("zorbel-[0-9a-f]{16}")));
    EXPECT_EQ(param(req, "database"), "analytics");
    EXPECT_EQ(param(req, "readonly"), "1");
}

TEST(ClickHouseBackend, ResultsComeInBatchesOfTenThousandRows) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        std::string sql = statement_of(r);
        if (sql == "none") return rows("");
        return rows(numbers(1, std::stoi(sql), [](int i) { return std::to_string(i); }));
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto none = stream_all(be, "none");
    ASSERT_EQ(none.batches.size(), 1u);
    EXPECT_EQ(none.batches[0].schema().fields, (std::vector<platform::arrow::Field>{{"empty", Type::Utf8, true}}));
    EXPECT_EQ(none.batches[0].num_rows(), 0);
    struct Case {
        int rows;
        std::vector<int64_t> batches;
    };
    for (const auto& c : {Case{1, {1}}, Case{10'000, {10'000}}, Case{10'001, {10'000, 1}},
                          Case{25'000, {10'000, 10'000, 5'000}}}) {
        auto s = stream_all(be, std::to_string(c.rows));
        EXPECT_FALSE(s.error);
        EXPECT_EQ(testsupport::batch_rows(s), c.batches) << c.rows;
        ASSERT_FALSE(s.batches.empty());
        EXPECT_EQ(s.batches[0].schema().field(0).type, Type::Int64);
        EXPECT_EQ(s.batches.back().column(0).value<int64_t>(s.batches.back().num_rows() - 1), c.rows);
    }
}

TEST(ClickHouseBackend, ColumnsAreTypedByTheWholeFirstBatch) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        std::string sql = statement_of(r);
        if (sql == "mixed")
            // avg() of whole values is written without a fraction; UInt64 is quoted.
            return rows(R"({"avg":1,"n":"18446744073709551615","s":"x","z":null,"b":true,"a":[1,2],"late":3}
{"avg":2.5,"n":"7","s":"y","z":null,"b":false,"a":[],"extra":1}
{"avg":3,"n":"8","s":null,"z":42,"b":null,"a":{"k":"v"}}
)");
        if (sql == "big") return rows("{\"v\":1}\n{\"v\":18446744073709551615}\n");
        // Whole numbers for the first batch, then a fraction.
        return rows(numbers(1, 10'000, [](int i) { return std::to_string(i); }) + "{\"v\":2.5}\n");
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto s = stream_all(be, "mixed");
    ASSERT_FALSE(s.error) << s.error->display();
    ASSERT_EQ(s.batches.size(), 1u);
    const auto& b = s.batches[0];
    std::vector<platform::arrow::Field> want = {{"avg", Type::Float64, true}, {"n", Type::Utf8, true},
                                                {"s", Type::Utf8, true},     {"z", Type::Int64, true},
                                                {"b", Type::Utf8, true},     {"a", Type::Utf8, true},
                                                {"late", Type::Int64, true}};
    EXPECT_EQ(b.schema().fields, want);
    EXPECT_EQ(b.column(0).value<double>(0), 1.0);
    EXPECT_EQ(b.column(0).value<double>(1), 2.5);
    EXPECT_EQ(b.column(1).bytes(0), "18446744073709551615");
    EXPECT_TRUE(b.column(2).is_null(2));
    EXPECT_TRUE(b.column(3).is_null(0));
    EXPECT_EQ(b.column(3).value<int64_t>(2), 42);
    EXPECT_EQ(b.column(4).bytes(0), "true");
    EXPECT_EQ(b.column(5).bytes(0), "[1,2]");
    EXPECT_EQ(b.column(5).bytes(2), "{\"k\":\"v\"}");
    EXPECT_TRUE(b.column(6).is_null(1));

    auto big = stream_all(be, "big");
    ASSERT_EQ(big.batches.size(), 1u);
    EXPECT_EQ(big.batches[0].schema().field(0).type, Type::Utf8);
    EXPECT_EQ(big.batches[0].column(0).bytes(1), "18446744073709551615");

    auto changed = stream_all(be, "changed");
    EXPECT_EQ(testsupport::batch_rows(changed), (std::vector<int64_t>{10'000}));
    ASSERT_TRUE(changed.error);
    EXPECT_EQ(*changed.error,
              WarehouseError::sql("clickhouse: column 'v' changed type after row 10000; cast it in the query"));
}

// The server writes Decimal values as bare JSON numbers unless the request
// asks for them quoted; this fake does the same.
TEST(ClickHouseBackend, DecimalsArriveToTheirLastDigit) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        const bool quoted = param(r, "output_format_json_quote_decimals") == "1";
        auto decimal = [&](const char* text) { return quoted ? fmt::format("\"{}\"", text) : std::string(text); };
        return rows(fmt::format("{{\"amount\":{},\"big\":{},\"ratio\":0.1}}\n{{\"amount\":{},\"big\":{},\"ratio\":2.5}}\n",
                                decimal("12345678901234567890.123456789"),
                                decimal("123456789012345678901234567890"), decimal("-0.000000001"),
                                decimal("99999999999999999999999999999999999999")));
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto s = stream_all(be, "SELECT amount, big, ratio FROM ledger");
    ASSERT_FALSE(s.error) << s.error->display();
    ASSERT_EQ(s.batches.size(), 1u);
    const auto& b = s.batches[0];
    EXPECT_EQ(b.schema().field(0).type, Type::Utf8);
    EXPECT_EQ(b.schema().field(1).type, Type::Utf8);
    EXPECT_EQ(b.column(0).bytes(0), "12345678901234567890.123456789");
    EXPECT_EQ(b.column(0).bytes(1), "-0.000000001");
    EXPECT_EQ(b.column(1).bytes(0), "123456789012345678901234567890");
    EXPECT_EQ(b.column(1).bytes(1), "99999999999999999999999999999999999999");
    // Floating-point columns stay doubles.
    EXPECT_EQ(b.schema().field(2).type, Type::Float64);
    EXPECT_EQ(b.column(2).value<double>(0), 0.1);
}

// The server writes NaN and the infinities of a float column as null unless
// the request asks for them quoted; this fake does the same.
TEST(ClickHouseBackend, NanAndInfinitiesOfFloatColumnsKeepTheirValues) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        const bool quoted = param(r, "output_format_json_quote_denormals") == "1";
        auto special = [&](const char* text) { return quoted ? fmt::format("\"{}\"", text) : std::string("null"); };
        // f: a Float64 column; s: a String column that holds the same words;
        // n: a Float64 column of NaN alone within the first batch.
        std::string body = fmt::format(
            "{{\"f\":0.5,\"s\":\"nan\",\"n\":{}}}\n{{\"f\":{},\"s\":\"inf\",\"n\":{}}}\n"
            "{{\"f\":{},\"s\":\"-inf\",\"n\":null}}\n{{\"f\":{},\"s\":\"x\",\"n\":{}}}\n",
            special("nan"), special("nan"), special("nan"), special("inf"), special("-inf"), special("nan"));
        for (int i = 4; i < 10'000; ++i) body += fmt::format("{{\"f\":{}.25,\"s\":\"t\",\"n\":null}}\n", i);
        // The second batch is read apart from the first.
        body += fmt::format("{{\"f\":{},\"s\":\"nan\",\"n\":1.5}}\n{{\"f\":{},\"s\":\"u\",\"n\":{}}}\n",
                            special("-inf"), special("nan"), special("inf"));
        return rows(body);
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto s = stream_all(be, "SELECT f, s, n FROM t");
    ASSERT_FALSE(s.error) << s.error->display();
    ASSERT_EQ(testsupport::batch_rows(s), (std::vector<int64_t>{10'000, 2}));
    std::vector<platform::arrow::Field> want = {{"f", Type::Float64, true}, {"s", Type::Utf8, true},
                                                {"n", Type::Utf8, true}};
    EXPECT_EQ(s.batches[0].schema().fields, want);
    const auto& first = s.batches[0].column(0);
    const auto& second = s.batches[1].column(0);
    for (const auto* a : {&first, &second})
        for (int64_t row = 0; row < a->length(); ++row) EXPECT_FALSE(a->is_null(row)) << row;
    EXPECT_EQ(first.value<double>(0), 0.5);
    EXPECT_TRUE(std::isnan(first.value<double>(1)));
    EXPECT_EQ(first.value<double>(2), INFINITY);
    EXPECT_EQ(first.value<double>(3), -INFINITY);
    EXPECT_EQ(second.value<double>(0), -INFINITY);
    EXPECT_TRUE(std::isnan(second.value<double>(1)));
    // Words of a String column stay its texts.
    EXPECT_EQ(s.batches[0].column(1).bytes(0), "nan");
    EXPECT_EQ(s.batches[0].column(1).bytes(2), "-inf");
    EXPECT_EQ(s.batches[1].column(1).bytes(0), "nan");
    // A column of NaN alone cannot be told from a String's: its texts, and
    // the numbers after them, as texts.
    EXPECT_EQ(s.batches[0].column(2).bytes(0), "nan");
    EXPECT_EQ(s.batches[1].column(2).bytes(0), "1.5");
    EXPECT_EQ(s.batches[1].column(2).bytes(1), "inf");
}

// A String holds bytes, and the server writes them as they are: a hash or
// bytes that are not UTF-8 are read, not the reason the query fails.
TEST(ClickHouseBackend, StringsThatAreNotUtf8AreReadWithReplacementCharacters) {
    fake::FakeServer server([](const fake::FakeRequest&) {
        std::string body = "{\"h\":\"\xff\\u0000a\",\"n\":1}\n{\"h\":\"ok \xc3\xa9\",\"n\":2}\n";
        for (int i = 3; i <= 10'000; ++i) body += fmt::format("{{\"h\":\"r{}\",\"n\":{}}}\n", i, i);
        // In a later batch, read apart from the first: a truncated sequence
        // and a surrogate's encoding.
        body += "{\"h\":\"x\xe2\x82\",\"n\":10001}\n{\"h\":\"\xed\xa0\x80y\",\"n\":10002}\n";
        return rows(body);
    });
    ClickHouseBackend be(config_for(server.base_url()));
    auto s = stream_all(be, "SELECT h, n FROM t");
    ASSERT_FALSE(s.error) << s.error->display();
    ASSERT_EQ(testsupport::batch_rows(s), (std::vector<int64_t>{10'000, 2}));
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(s.batches[0].column(0).bytes(0), replacement + std::string("\0a", 2));
    EXPECT_EQ(s.batches[0].column(0).bytes(1), "ok \xc3\xa9");
    EXPECT_EQ(s.batches[0].column(1).value<int64_t>(0), 1);
    EXPECT_EQ(s.batches[1].column(0).bytes(0), "x" + replacement);
    EXPECT_EQ(s.batches[1].column(0).bytes(1), replacement + replacement + replacement + "y");
    EXPECT_EQ(s.batches[1].column(1).value<int64_t>(1), 10'002);
}

// A server too old to know the setting, or a user who may not change it,
// refuses it by name before running anything; the statement is then sent
// once more without it.
TEST(ClickHouseBackend, AServerThatRefusesTheDecimalSettingStillAnswers) {
    const std::string decimals = "output_format_json_quote_decimals", denormals = "output_format_json_quote_denormals";
    const char* unknown_old = "Code: 115, e.displayText() = DB::Exception: Unknown setting {}, e.what() = DB::Exception\n";
    const char* unknown_new = "Code: 115. DB::Exception: Setting {} is neither a builtin setting nor started with the "
                              "prefix 'SQL_' registered for user-defined settings. (UNKNOWN_SETTING)\n";
    const char* read_only = "Code: 164. DB::Exception: analyst: Cannot modify '{}' setting in readonly mode. (READONLY)\n";
    struct Case {
        const char* refusal;
        std::vector<std::string> refused;  // the settings this server says no to
    } cases[] = {
        {unknown_old, {decimals}},
        {unknown_new, {decimals}},
        {unknown_old, {denormals}},
        {unknown_new, {decimals, denormals}},
        {read_only, {decimals, denormals}},
    };
    for (const auto& c : cases) {
        fake::FakeServer server([&c](const fake::FakeRequest& r) {
            // The server names the first refused setting it meets.
            for (const auto& setting : c.refused)
                if (param(r, setting) != "<none>") return exception(500, fmt::format(fmt::runtime(c.refusal), setting));
            return rows("{\"v\":1.5}\n");
        });
        ClickHouseBackend be(config_for(server.base_url()));
        auto s = stream_all(be, "SELECT toDecimal64(1.5, 1) AS v");
        ASSERT_FALSE(s.error) << s.error->display();
        ASSERT_EQ(s.batches.size(), 1u);
        EXPECT_EQ(s.batches[0].column(0).value<double>(0), 1.5);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1 + c.refused.size()) << c.refusal;
        const auto& last = requests.back();
        EXPECT_EQ(statement_of(last), "SELECT toDecimal64(1.5, 1) AS v");
        EXPECT_EQ(param(last, "query_id"), param(requests[0], "query_id"));
        // What the server knows is still asked for.
        for (const auto& setting : {decimals, denormals}) {
            const bool refused = std::find(c.refused.begin(), c.refused.end(), setting) != c.refused.end();
            EXPECT_EQ(param(last, setting), refused ? "<none>" : "1") << setting << " " << c.refusal;
        }
    }

    // Any other refusal is the query's answer, sent once.
    fake::FakeServer strict([](const fake::FakeRequest&) {
        return exception(500, "Code: 62, e.displayText() = DB::Exception: Syntax error\n");
    });
    ClickHouseBackend be(config_for(strict.base_url()));
    auto failed = stream_all(be, "SELEC 1");
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->message.find("Syntax error"), std::string::npos) << failed.error->display();
    EXPECT_EQ(strict.requests().size(), 1u);
}

// The batches after the first are read side by side; they still come in
// the answer's order, and a failure comes after exactly the batches before
// it, as when every line is read in turn.
TEST(ClickHouseBackend, LaterBatchesKeepTheAnswersOrderAndFailWhereTheAnswerFails) {
    // Rows from .. to-1, numbered in "v" and spelled out in "s", then `tail`.
    const auto answer = [](int from, int to, const std::string& tail) {
        std::string body;
        for (int i = from; i < to; ++i) body += fmt::format("{{\"v\":{},\"s\":\"r{}\"}}\n", i, i);
        return body + tail;
    };
    fake::FakeServer server([&](const fake::FakeRequest& r) {
        const std::string sql = statement_of(r);
        if (sql == "whole") return rows(answer(0, 123'456, ""));
        if (sql == "bad-midway") return rows(answer(0, 35'000, "{oops\n") + answer(35'000, 75'000, ""));
        if (sql == "bad-at-a-batch-end")
            return rows(answer(0, 39'999, "{\"v\":\"text\"}\n") + answer(40'000, 45'000, ""));
        if (sql == "exception-midway")
            return rows(answer(0, 35'000, "Code: 241. DB::Exception: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED)\n"));
        if (sql == "crlf-midway") {
            std::string crlf = answer(15'000, 15'010, "");
            for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
            return rows(answer(0, 15'000, "") + crlf + answer(15'010, 25'000, ""));
        }
        return rows(answer(0, 30'000, "\r\n\n") + answer(30'000, 30'002, ""));
    });
    ClickHouseBackend be(config_for(server.base_url()));
    struct Case {
        std::string sql;
        std::vector<int64_t> batches;
        std::string error;  // the start of its message; empty for none
    };
    const Case cases[] = {
        {"whole", {10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 10'000, 3'456},
         ""},
        {"bad-midway", {10'000, 10'000, 10'000}, "bad ch json: "},
        {"bad-at-a-batch-end", {10'000, 10'000, 10'000},
         "clickhouse: column 'v' changed type after row 10000; cast it in the query"},
        {"exception-midway", {10'000, 10'000, 10'000},
         "bad response: Code: 241. DB::Exception: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED)"},
        {"blank-lines", {10'000, 10'000, 10'000, 2}, ""},
        {"crlf-midway", {10'000, 10'000, 5'000}, ""},
    };
    for (const auto& c : cases) {
        auto s = stream_all(be, c.sql);
        EXPECT_EQ(testsupport::batch_rows(s), c.batches) << c.sql;
        EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows()) << c.sql;
        if (c.error.empty()) {
            EXPECT_FALSE(s.error) << c.sql << ": " << s.error->display();
        } else {
            ASSERT_TRUE(s.error) << c.sql;
            EXPECT_TRUE(s.error->message.starts_with(c.error)) << c.sql << ": " << s.error->message;
        }
    }
    // Every text sits beside its number.
    for (std::string sql : {"whole", "crlf-midway", "blank-lines"}) {
        auto s = stream_all(be, sql);
        int64_t n = 0;
        for (const auto& b : s.batches)
            for (int64_t i = 0; i < b.num_rows(); ++i, ++n)
                ASSERT_EQ(b.column(1).bytes(i), "r" + std::to_string(n)) << sql;
        EXPECT_EQ(n, s.rows()) << sql;
    }
}

// Rows after the first batch take a quicker reader; it must agree with
// the full one on every form a row can take.
TEST(ClickHouseRows, RowsAfterTheFirstBatchReadAsTheFirstBatchDoes) {
    struct Case {
        std::string line;
        std::vector<std::string> want;  // i, f, t
    };
    const Case cases[] = {
        {R"({"i":2,"f":3,"t":"plain"})", {"2", "3", "plain"}},
        {R"({"t":"esc\"aped","f":1e3,"i":-4})", {"-4", "1000", "esc\"aped"}},
        {R"({"i":null,"t":true})", {"null", "null", "true"}},
        {R"({"i":5,"f":2.5,"t":[1,{"a":2}],"extra":9})", {"5", "2.5", "[1,{\"a\":2}]"}},
        {R"({"i":6,"f":-0.25,"t":2.5})", {"6", "-0.25", "2.5"}},
        {R"({"i":7,"f":1,"t":12})", {"7", "1", "12"}},
        {R"( { "i" : 8 , "f" : 1.5 , "t" : "sp" } )", {"8", "1.5", "sp"}},
        {R"({"i":9,"f":2,"t":"caf\u00e9"})", {"9", "2", "caf\xC3\xA9"}},
        {"{\"i\":10,\"f\":2,\"t\":\"caf\xC3\xA9\"}", {"10", "2", "caf\xC3\xA9"}},
        {R"({"i":-9223372036854775808,"f":-0,"t":false})", {"-9223372036854775808", "0", "false"}},
        {R"({})", {"null", "null", "null"}},
        // A String's bytes as the server sends them, not UTF-8.
        {"{\"i\":11,\"f\":2,\"t\":\"\xFF\"}", {"11", "2", "\xEF\xBF\xBD"}},
    };
    ClickHouseRows rows;
    for (int n = 0; n < 10'000; ++n) {
        auto first = rows.add_line(R"({"i":1,"f":0.5,"t":"x"})");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->has_value(), n == 9'999);
    }
    std::vector<platform::arrow::RecordBatch> batches;
    for (const auto& c : cases) {
        auto r = rows.add_line(c.line);
        ASSERT_TRUE(r) << c.line << ": " << r.error().display();
        if (*r) batches.push_back(std::move(**r));
    }
    auto last = rows.finish();
    ASSERT_TRUE(last && *last);
    EXPECT_TRUE(batches.empty());
    const auto& b = **last;
    ASSERT_EQ(b.num_rows(), int64_t(std::size(cases)));
    for (size_t r = 0; r < std::size(cases); ++r) {
        std::vector<std::string> got;
        got.push_back(b.column(0).is_null(int64_t(r)) ? "null" : std::to_string(b.column(0).value<int64_t>(int64_t(r))));
        got.push_back(b.column(1).is_null(int64_t(r)) ? "null" : fmt::format("{}", b.column(1).value<double>(int64_t(r))));
        got.push_back(b.column(2).is_null(int64_t(r)) ? "null" : std::string(b.column(2).bytes(int64_t(r))));
        EXPECT_EQ(got, cases[r].want) << cases[r].line;
    }
    for (std::string bad : {R"({"i":2.5})", R"({"i":"7"})", R"({"i":18446744073709551615})", R"({"f":"x"})",
                            R"({"i":[1]})", R"({"f":true})"}) {
        ClickHouseRows typed;
        for (int n = 0; n < 10'000; ++n) ASSERT_TRUE(typed.add_line(R"({"i":1,"f":0.5})"));
        auto r = typed.add_line(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().message.ends_with("changed type after row 10000; cast it in the query")) << bad;
    }
    for (std::string broken : {R"({"i":01})", R"({"i":1,})", R"({"i":1} x)", R"([1])"}) {
        ClickHouseRows typed;
        for (int n = 0; n < 10'000; ++n) ASSERT_TRUE(typed.add_line(R"({"i":1,"t":"x"})"));
        auto r = typed.add_line(broken);
        ASSERT_FALSE(r) << broken;
        EXPECT_EQ(r.error().kind, WarehouseErrorKind::Internal) << broken;
    }
}

TEST(ClickHouseBackend, ServerAndTransportFailuresKeepTheirTextsWithThePasswordRedacted) {
    fake::FakeServer server([](const fake::FakeRequest& r) {
        std::string sql = statement_of(r);
        if (sql == "SELEC 1")
            return exception(400, "Code: 62. DB::Exception: Syntax error: failed at position 1 ('SELEC'). (SYNTAX_ERROR)\n");
        if (sql == "midway")
            return rows("{\"v\":1}\nCode: 241. DB::Exception: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED)\n");
        if (sql == "notjson") return rows(numbers(1, 20'000, [](int i) { return std::to_string(i); }) + "{oops\n");
        if (sql == "garbled") {
            fake::FakeResponse r = rows(std::string(4096, 'x'));
            r.headers.push_back({"Content-Encoding", "gzip"});  // but the body is not
            return r;
        }
        return exception(516, std::string("Code: 516. DB::Exception: analyst: Authentication failed: password ") +
                                  kPassword + " is incorrect. (AUTHENTICATION_FAILED)\n");
    });
    ClickHouseBackend be(config_for(server.base_url()));
    struct Case {
        std::string sql;
        WarehouseError error;
        size_t batches;
    };
    const Case cases[] = {
        {"SELEC 1",
         WarehouseError::sql("bad response: Code: 62. DB::Exception: Syntax error: failed at position 1 ('SELEC'). "
                             "(SYNTAX_ERROR)"),
         0},
        {"midway",
         WarehouseError::sql("bad response: Code: 241. DB::Exception: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED)"),
         0},
        {"secret",
         WarehouseError::sql("bad response: Code: 516. DB::Exception: analyst: Authentication failed: password "
                             "***REDACTED*** is incorrect. (AUTHENTICATION_FAILED)"),
         0},
    };
    for (const auto& c : cases) {
        auto s = stream_all(be, c.sql);
        ASSERT_TRUE(s.error) << c.sql;
        EXPECT_EQ(*s.error, c.error) << s.error->display();
        EXPECT_EQ(s.batches.size(), c.batches) << c.sql;
    }
    auto notjson = stream_all(be, "notjson");
    EXPECT_EQ(notjson.batches.size(), 2u);
    ASSERT_TRUE(notjson.error);
    EXPECT_EQ(notjson.error->kind, WarehouseErrorKind::Internal);
    EXPECT_TRUE(notjson.error->message.starts_with("bad ch json: ")) << notjson.error->message;
    auto garbled = stream_all(be, "garbled");
    ASSERT_TRUE(garbled.error);
    EXPECT_EQ(garbled.error->kind, WarehouseErrorKind::Sql);
    EXPECT_TRUE(garbled.error->message.starts_with("decompression error: ")) << garbled.error->message;
    auto t = runtime().block_on(be.test());
    ASSERT_FALSE(t);
    EXPECT_NE(t.error().message.find("***REDACTED***"), std::string::npos);
    EXPECT_EQ(t.error().message.find(kPassword), std::string::npos);

    uint16_t closed_port = 0;
    {
        fake::FakeServer gone([](const fake::FakeRequest&) { return rows(""); });
        closed_port = gone.port();
    }
    ClickHouseBackend unreachable(config_for(fmt::format("http://127.0.0.1:{}", closed_port)));
    auto u = runtime().block_on(unreachable.test());
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().kind, WarehouseErrorKind::Sql);
    EXPECT_TRUE(u.error().message.starts_with("network error: ")) << u.error().message;
    auto q = stream_all(unreachable, "SELECT 1");
    ASSERT_TRUE(q.error);
    EXPECT_TRUE(q.error->message.starts_with("network error: ")) << q.error->message;

    ClickHouseBackend bad_url(config_for("ftp://127.0.0.1:1"));
    auto bu = runtime().block_on(bad_url.test());
    ASSERT_FALSE(bu);
    EXPECT_TRUE(bu.error().message.starts_with("invalid params: ")) << bu.error().message;
}

TEST(ClickHouseBackend, CancellingAKillsTheStatementOnTheServer) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::string> killed;
    fake::FakeServer server([&](const fake::FakeRequest& r) {
        if (r.body.starts_with("KILL QUERY")) {
            std::lock_guard lock(m);
            killed = r.body;
            cv.notify_all();
            return fake::reply(200, "");
        }
        if (statement_of(r) == "quick") return rows("{\"v\":1}\n");
        // The server works until the statement is killed.
        std::unique_lock lock(m);
        cv.wait_for(lock, 10s, [&] { return killed.has_value(); });
        return exception(500, "Code: 394. DB::Exception: Query was cancelled. (QUERY_WAS_CANCELLED)\n");
    });
    ClickHouseBackend be(config_for(server.base_url()));
    CancelToken token;
    std::thread stopper([&] {
        server.wait_for([](const auto& reqs) { return !reqs.empty(); });
        std::this_thread::sleep_for(50ms);
        token.cancel();
    });
    auto s = stream_all(be, "SELECT sleepEachRow(1) FROM numbers(100)", token);
    stopper.join();
    ASSERT_TRUE(s.error);
    EXPECT_EQ(*s.error, cancelled_error());
    ASSERT_TRUE(server.wait_for([](const auto& reqs) { return reqs.size() >= 2; }));
    std::string id = param(server.requests().at(0), "query_id");
    {
        std::lock_guard lock(m);
        ASSERT_TRUE(killed);
        EXPECT_EQ(*killed, "KILL QUERY WHERE query_id = '" + id + "' SYNC");
    }

    // Cancelling after the stream has ended sends nothing.
    uint64_t kills = clickhouse_kills_sent();
    CancelToken late;
    auto done = stream_all(be, "quick", late);
    EXPECT_FALSE(done.error);
    for (int i = 0; i < 100 && late.waiter_count() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(late.waiter_count(), 0u);  // the watcher ended with the stream
    late.cancel();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(clickhouse_kills_sent(), kills);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(ClickHouseBackend, HttpsServersAreVerifiedAgainstTheTrustedRoots) {
    fake::TestAuthority ca("IP:127.0.0.1,DNS:localhost");
    std::ifstream in(ca.ca_file());
    std::stringstream pem;
    pem << in.rdbuf();
    ASSERT_TRUE(postgres::replace_postgres_trust_roots(pem.str()));
    fake::FakeServer server([](const fake::FakeRequest&) { return rows("{\"v\":7}\n"); },
                            fake::TlsIdentity{ca.cert_pem(), ca.key_pem()});
    ClickHouseBackend be(config_for(server.base_url()));
    ASSERT_TRUE(server.base_url().starts_with("https://"));
    auto t = runtime().block_on(be.test());
    EXPECT_TRUE(t) << t.error().display();
    auto s = stream_all(be, "SELECT 7 AS v");
    ASSERT_FALSE(s.error) << s.error->display();
    EXPECT_EQ(s.batches.at(0).column(0).value<int64_t>(0), 7);

    // A server whose certificate another authority signed is refused.
    fake::TestAuthority other("IP:127.0.0.1,DNS:localhost");
    fake::FakeServer stranger([](const fake::FakeRequest&) { return rows(""); },
                              fake::TlsIdentity{other.cert_pem(), other.key_pem()});
    auto refused = runtime().block_on(ClickHouseBackend(config_for(stranger.base_url())).test());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("network error: ")) << refused.error().message;
}

// Debian's clickhouse-server (18.16, much older than current servers), where
// it is installed: started on free ports as an unprivileged user, then test,
// query and cancel against it. What it does not support fails with the
// server's own message.
class LocalClickHouse {
public:
    static constexpr const char* kBinary = "/usr/sbin/clickhouse-server";

    LocalClickHouse() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vx-clickhouse-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        chmod(dir_.c_str(), 0777);
        http_port_ = free_port();
        uint16_t tcp_port = free_port();
        write(dir_ / "config.xml", fmt::format(R"(<yandex>
  <logger><level>warning</level><log>{0}/server.log</log><errorlog>{0}/server.err.log</errorlog></logger>
  <http_port>{1}</http_port><tcp_port>{2}</tcp_port><listen_host>127.0.0.1</listen_host>
  <path>{0}/data/</path><tmp_path>{0}/tmp/</tmp_path><user_files_path>{0}/user_files/</user_files_path>
  <format_schema_path>{0}/format_schemas/</format_schema_path>
  <users_config>{0}/users.xml</users_config><default_profile>default</default_profile>
  <default_database>default</default_database><mark_cache_size>5368709120</mark_cache_size>
</yandex>
)", dir_.string(), http_port_, tcp_port));
        write(dir_ / "users.xml", fmt::format(R"(<yandex>
  <profiles><default></default></profiles>
  <users><vx><password>{}</password><networks><ip>::/0</ip></networks><profile>default</profile><quota>default</quota></vx></users>
  <quotas><default></default></quotas>
</yandex>
)", kPassword));
        std::vector<std::string> argv;
        if (geteuid() == 0) argv = {"/usr/sbin/runuser", "-u", "nobody", "--"};
        argv.push_back(kBinary);
        argv.push_back("--config-file=" + (dir_ / "config.xml").string());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~LocalClickHouse() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Waits for the server's /ping; the log's tail when it does not answer.
    std::optional<std::string> wait_ready() const {
        auto client = *platform::http::Client::create();
        for (int i = 0; i < 300; ++i) {
            auto r = client->perform({"GET", url() + "/ping", {}, {}});
            if (r && r->status == 200) return std::nullopt;
            std::this_thread::sleep_for(100ms);
        }
        std::ifstream in(dir_ / "server.err.log");
        std::stringstream text;
        text << in.rdbuf();
        return "clickhouse-server did not answer: " + text.str().substr(0, 2000);
    }
    std::string url() const { return fmt::format("http://127.0.0.1:{}", http_port_); }

private:
    static uint16_t free_port() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }
    static void write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p) << text;
        chmod(p.c_str(), 0644);
    }
    std::filesystem::path dir_;
    uint16_t http_port_ = 0;
    pid_t pid_ = -1;
};

TEST(ClickHouseServer, DebiansServerAnswersTestQueryAndCancel) {
    if (!std::filesystem::exists(LocalClickHouse::kBinary)) GTEST_SKIP() << "clickhouse-server is not installed";
    LocalClickHouse server;
    if (auto failed = server.wait_ready()) FAIL() << *failed;
    ClickHouseBackend be(ClickHouseConfig{server.url(), "vx", SecretText(kPassword), std::nullopt});
    auto t = runtime().block_on(be.test());
    ASSERT_TRUE(t) << t.error().display();

    auto s = stream_all(be, "SELECT number, number / 2 AS half, toString(number) AS s FROM system.numbers LIMIT 25000");
    ASSERT_FALSE(s.error) << s.error->display();
    EXPECT_EQ(testsupport::batch_rows(s), (std::vector<int64_t>{10'000, 10'000, 5'000}));
    // UInt64 arrives quoted, a Float64 of 0 and 1 without a fraction.
    std::vector<platform::arrow::Field> want = {{"number", Type::Utf8, true}, {"half", Type::Float64, true},
                                                {"s", Type::Utf8, true}};
    EXPECT_EQ(s.batches.at(0).schema().fields, want);
    EXPECT_EQ(s.batches.at(2).column(1).value<double>(4999), 12499.5);

    // Bytes that are not UTF-8, as the server sends them, are read.
    auto bytes = stream_all(be, "SELECT unhex('FF00') AS b, 1 AS n");
    ASSERT_FALSE(bytes.error) << bytes.error->display();
    ASSERT_EQ(testsupport::batch_rows(bytes), (std::vector<int64_t>{1}));
    EXPECT_EQ(bytes.batches[0].column(0).bytes(0), std::string("\xef\xbf\xbd\0", 4));

    // NaN and the infinities keep their values rather than becoming null.
    auto specials = stream_all(be, "SELECT arrayJoin([0.5, nan, inf, -inf]) AS f");
    ASSERT_FALSE(specials.error) << specials.error->display();
    ASSERT_EQ(testsupport::batch_rows(specials), (std::vector<int64_t>{4}));
    const auto& f = specials.batches[0].column(0);
    ASSERT_EQ(f.type(), Type::Float64);
    EXPECT_EQ(f.null_count(), 0);
    EXPECT_EQ(f.value<double>(0), 0.5);
    EXPECT_TRUE(std::isnan(f.value<double>(1)));
    EXPECT_EQ(f.value<double>(2), INFINITY);
    EXPECT_EQ(f.value<double>(3), -INFINITY);

    // 18.16's system.columns has no `position` column yet: the listing
    // fails with the server's message, which reaches the caller as sent.
    auto schema = runtime().block_on(be.introspect());
    if (!schema) {
        EXPECT_NE(schema.error().message.find("Unknown identifier: position"), std::string::npos)
            << schema.error().display();
        RecordProperty("introspect", schema.error().display());
        std::cout << "introspection on this server: " << schema.error().display() << "\n";
    }

    uint64_t kills = clickhouse_kills_sent();
    CancelToken token;
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    auto endless = stream_all(be, "SELECT count() FROM system.numbers", token);
    stopper.join();
    ASSERT_TRUE(endless.error);
    EXPECT_EQ(*endless.error, cancelled_error()) << endless.error->display();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(clickhouse_kills_sent(), kills + 1);
    // The statement is gone from the server, not only from the client.
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        auto p = stream_all(be, "SELECT count() AS n FROM system.processes WHERE query LIKE 'SELECT count() FROM system.numbers%'");
        gone = !p.error && !p.batches.empty() && p.batches[0].num_rows() == 1 &&
               p.batches[0].column(0).bytes(0) == "0";
        if (!gone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(gone);
}

// A stored connection's credentials read, built and installed the way the
// application does; a query staged and read back.
TEST(ClickHouseDispatch, AQueryLandsAsAStagingFileEqualToTheAnswer) {
    fake::FakeServer server([](const fake::FakeRequest&) {
        std::string body;
        for (int i = 1; i <= 25'000; ++i)
            body += fmt::format("{{\"id\":{},\"half\":{},\"label\":\"row {}\"}}\n", 25'001 - i,
                                i % 2 ? fmt::format("{}.5", i / 2) : std::to_string(i / 2), i);
        return rows(body);
    });
    const std::string project = "7c2d8e1f-3a4b-4c5d-9e6f-708192a3b4c5";
    testsupport::CacheHome home(project);
    auto config = parse_connection_credentials(fmt::format(
        R"({{"kind":"clickhouse","url":"{}","user":"analyst","password":"{}","database":""}})", server.base_url(),
        kPassword));
    ASSERT_TRUE(config.ok()) << config.message();
    const auto& ch = std::get<ClickHouseConfig>(*config);
    EXPECT_EQ(ch.user, "analyst");
    EXPECT_EQ(ch.password.view(), kPassword);
    EXPECT_FALSE(ch.database);
    auto backend = build_warehouse_backend(*config);
    ASSERT_TRUE(backend.ok());
    EXPECT_EQ((*backend)->kind(), BackendKind::ClickHouse);
    ArcWarehouseRuntime reg;
    reg.install(0xC4, *backend);
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req{0xC4, connection_fingerprint(*config), project, "SELECT id, half, label FROM t", 5, {}};
    ASSERT_TRUE(dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); }));
    auto out = rx.wait();
    ASSERT_TRUE(out && out->ok()) << (out ? out->error().display() : "no outcome");
    EXPECT_EQ((*out)->rows, 25'000u);
    auto duck = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*duck);
    auto staged = con->query("SELECT count(*), bool_and(id = 25001 - n), bool_and(half = n / 2), "
                             "bool_and(label = 'row ' || n) FROM (SELECT *, row_number() OVER () AS n FROM read_parquet(" +
                             platform::duck::quote_literal((*out)->path.string()) + "))");
    ASSERT_TRUE(staged.ok()) << staged.message();
    EXPECT_EQ(staged->int64(0, 0), 25'000);
    for (uint64_t c = 1; c <= 3; ++c) EXPECT_EQ(staged->text(c, 0), "true") << c;
}

}  // namespace
}  // namespace warehouse::clickhouse
