#include "warehouse/tests/pg_support.h"

#include <cmath>

namespace warehouse::pgtest {
namespace {

using platform::arrow::Field;
using platform::arrow::Type;

// One row of the query, each column's value as text ("NULL" for null).
std::vector<std::string> first_row(const Streamed& s) {
    std::vector<std::string> out;
    const auto& b = s.batches.at(0);
    for (size_t c = 0; c < b.num_columns(); ++c) {
        const auto& a = b.column(c);
        if (a.is_null(0)) out.push_back("NULL");
        else if (a.type() == Type::Utf8) out.emplace_back(a.bytes(0));
        else if (a.type() == Type::Int32) out.push_back(std::to_string(a.value<int32_t>(0)));
        else if (a.type() == Type::Float64) out.push_back(fmt::format("{}", a.value<double>(0)));
        else if (a.type() == Type::Boolean) out.push_back(a.bool_value(0) ? "true" : "false");
        else out.push_back("?");
    }
    return out;
}

TEST(PostgresValuesOnServer, ColumnTypesGiveTheirArrowFields) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    auto r = run_query(*be, "SELECT 7::int4 AS n, 'x'::text AS t, true AS b, 2.5::float8 AS f, 1::int2 AS s, "
                            "2::int8 AS l, 1.5::float4 AS r, 3::int4 AS n");
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    std::vector<Field> want = {{"n", Type::Int32, true},   {"t", Type::Utf8, true},  {"b", Type::Boolean, true},
                               {"f", Type::Float64, true}, {"s", Type::Int16, true}, {"l", Type::Int64, true},
                               {"r", Type::Float32, true}, {"n", Type::Int32, true}};
    EXPECT_EQ(r->batches[0].schema().fields, want);
    EXPECT_EQ(first_row(*r)[0], "7");
    EXPECT_EQ(r->batches[0].column(4).value<int16_t>(0), 1);
    EXPECT_EQ(r->batches[0].column(5).value<int64_t>(0), 2);
    EXPECT_EQ(r->batches[0].column(6).value<float>(0), 1.5f);
}

TEST(PostgresValuesOnServer, TextFormsOfEveryOtherType) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    struct Case {
        const char* expr;
        const char* text;
    } cases[] = {
        {"''::bytea", "#BYTES(0)"},
        {"'\\x00ff10'::bytea", "#BYTES(3)"},
        {"NULL::bytea", "NULL"},
        {"'2024-01-31 12:34:56.5'::timestamp", "2024-01-31T12:34:56.500"},
        {"'2024-01-31 12:34:56.123456'::timestamp", "2024-01-31T12:34:56.123456"},
        {"'2024-01-31 12:34:56'::timestamp", "2024-01-31T12:34:56"},
        {"'2024-01-31 12:34:56.5+00'::timestamptz", "2024-01-31T12:34:56.500+00:00"},
        {"'2024-01-31 14:34:56.123456+02'::timestamptz", "2024-01-31T12:34:56.123456+00:00"},
        {"'2024-01-31 12:34:56+00'::timestamptz", "2024-01-31T12:34:56+00:00"},
        {"'infinity'::timestamp", "NULL"},
        {"'-infinity'::timestamptz", "NULL"},
        {"'infinity'::date", "NULL"},
        {"'2024-02-29'::date", "2024-02-29"},
        {"'10000-01-01'::date", "+10000-01-01"},
        {"'0044-03-15 BC'::date", "-0043-03-15"},
        {"'{\"b\": 1,   \"a\":[1, 2]}'::json", "{\"b\": 1,   \"a\":[1, 2]}"},
        {"'{\"b\": 1,   \"a\":[1, 2]}'::jsonb", "{\"a\": [1, 2], \"b\": 1}"},
        {"'12.50'::numeric", "12.50"},
        {"'-0.0001'::numeric", "-0.0001"},
        {"'NaN'::numeric", "NaN"},
        {"'Infinity'::numeric", "Infinity"},
        {"'-Infinity'::numeric", "-Infinity"},
        {"123456789012345678901234567890.123::numeric(40,5)", "123456789012345678901234567890.12300"},
        {"'13:00:05.25'::time", "13:00:05.250"},
        {"'23:59:59.999999'::time", "23:59:59.999999"},
        {"'00:00:00'::time", "00:00:00"},
        {"4294967294::oid", "4294967294"},
        {"'12345678-9abc-def0-0123-456789abcdef'::uuid", "12345678-9abc-def0-0123-456789abcdef"},
        {"'ab'::char(4)", "ab  "},
        {"'vä'::varchar(3)", "vä"},
        {"'pg_class'::name", "pg_class"},
        {"'1 day'::interval", "NULL"},
        {"'10.0.0.1'::inet", "NULL"},
        {"'12.50'::money", "NULL"},
        {"ARRAY[1, 2]", "NULL"},
        {"'13:00:05+02'::timetz", "NULL"},
    };
    std::string sql = "SELECT ";
    for (size_t i = 0; i < std::size(cases); ++i) sql += fmt::format("{}{} AS c{}", i ? ", " : "", cases[i].expr, i);
    auto r = run_query(*be, sql);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    auto row = first_row(*r);
    ASSERT_EQ(row.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].text) << cases[i].expr;
    for (const auto& f : r->batches[0].schema().fields) EXPECT_EQ(f.type, Type::Utf8) << f.name;
}

TEST(PostgresValuesOnServer, FloatSpecialsStayAndEnumsGiveTheirLabels) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    std::string type = testing::unique_name("vx_mood");
    ASSERT_TRUE(testing::superuser_exec(*pg, "CREATE TYPE " + type + " AS ENUM ('sad', 'ok', 'happy')").ok());
    LogCapture logs(Level::Info);
    auto r = run_query(*be, "SELECT 'NaN'::float8 AS a, '-Infinity'::float8 AS b, 'happy'::" + type + " AS m");
    (void)testing::superuser_exec(*pg, "DROP TYPE " + type);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    const auto& b = r->batches[0];
    EXPECT_FALSE(b.column(0).is_null(0));
    EXPECT_TRUE(std::isnan(b.column(0).value<double>(0)));
    EXPECT_EQ(b.column(1).value<double>(0), -INFINITY);
    EXPECT_EQ(b.column(2).bytes(0), "happy");
    EXPECT_EQ(logs.messages(Level::Info, kPg).at(0),
              "[postgres] prepared statement; cols=3 types=[\"float8\", \"float8\", \"" + type + "\"]");
}

}  // namespace
}  // namespace warehouse::pgtest
