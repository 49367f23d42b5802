/*
 * Selects literals and computed values on a live server and checks the Arrow type and the text
 * each one becomes. Two kinds of expectation are used: fixed texts where the backend has a form of
 * its own, as for dates, times and bytea, and the server's own text, selected beside the value
 * with format('%s'), where both must agree. Most queries are a single row with many columns, which
 * first_row turns into strings for comparison. Adding an expression to a table of cases is enough
 * to test it, since the SQL is built from the table.
 */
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
        // The null test comes before the type tests, so a null is never read as a value. Types
        // without a branch, such as Int16, Int64 and Float32, give a question mark, and tests that
        // expect them read the column directly.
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
    // The name n is used twice on purpose of the check: both columns must survive, in their
    // places, with neither renamed nor merged.
    auto r = run_query(*be, "SELECT 7::int4 AS n, 'x'::text AS t, true AS b, 2.5::float8 AS f, 1::int2 AS s, "
                            "2::int8 AS l, 1.5::float4 AS r, 3::int4 AS n");
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    std::vector<Field> want = {{"n", Type::Int32, true},   {"t", Type::Utf8, true},  {"b", Type::Boolean, true},
                               {"f", Type::Float64, true}, {"s", Type::Int16, true}, {"l", Type::Int64, true},
                               {"r", Type::Float32, true}, {"n", Type::Int32, true}};
    EXPECT_EQ(r->batches[0].schema().fields, want);
    EXPECT_EQ(first_row(*r)[0], "7");
    // The smallint, bigint and real columns are read with their exact C++ types, since first_row
    // has no text for them.
    EXPECT_EQ(r->batches[0].column(4).value<int16_t>(0), 1);
    EXPECT_EQ(r->batches[0].column(5).value<int64_t>(0), 2);
    EXPECT_EQ(r->batches[0].column(6).value<float>(0), 1.5f);
}

TEST(PostgresValuesOnServer, TextFormsOfEveryOtherType) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // Fractions of a second take no digits, three or six: .5 becomes .500, .123456 stays whole and
    // a full second has none. A timestamptz is moved to UTC, so 14:34:56.123456+02 reads
    // 12:34:56.123456+00:00. Years above 9999 get a plus sign, and 44 BC becomes -0043, because
    // year 0000 stands for 1 BC.
    struct Case {
        const char* expr;
        // The expected string, where NULL means that the column must be null. That holds for
        // infinite dates and timestamps, which have no calendar form, and for money. A bytea shows
        // only its length, so the three bytes 00ff10 give #BYTES(3), and an empty one gives
        // #BYTES(0) rather than null.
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
        {"'1 day'::interval", "1 day"},
        {"'10.0.0.1'::inet", "10.0.0.1"},
        {"'12.50'::money", "NULL"},
        {"ARRAY[1, 2]", "{1,2}"},
        {"'13:00:05+02'::timetz", "13:00:05+02:00"},
    };
    std::string sql = "SELECT ";
    // All cases go into one select, with aliases c0, c1 and so on that match the index in the
    // table. One expression the server rejects therefore fails the whole test.
    for (size_t i = 0; i < std::size(cases); ++i) sql += fmt::format("{}{} AS c{}", i ? ", " : "", cases[i].expr, i);
    auto r = run_query(*be, sql);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    auto row = first_row(*r);
    ASSERT_EQ(row.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].text) << cases[i].expr;
    // Even the columns that came back null must be declared as Utf8, so the schema does not depend
    // on the value.
    for (const auto& f : r->batches[0].schema().fields) EXPECT_EQ(f.type, Type::Utf8) << f.name;
}

// Intervals, addresses and arrays land as the server itself writes them:
// each value is selected beside the text of its type's output function,
// which the server makes (format's %s; a cast of inet to text would add
// the prefix length that inet's own text leaves out).
TEST(PostgresValuesOnServer, IntervalsAddressesAndArraysReadAsTheServerWritesThem) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // Only values whose text is the same on both sides belong here. A finite timestamp does not,
    // because the backend joins date and time with a T where the server by default writes a space;
    // such forms are checked against fixed texts in ArrayElementsTakeTheFormsOfTheirScalarColumns.
    // Infinite dates inside an array do fit, as both sides write the word.
    const char* exprs[] = {
        "'1 year 2 mons 3 days 04:05:06.789'::interval",
        "'-1 days +02:00:00'::interval",
        "'0'::interval",
        "'1 mon'::interval",
        "'-1 year -2 mons'::interval",
        "'100 hours'::interval",
        "'-00:00:00.000001'::interval",
        "'1 day -00:00:01'::interval",
        "'-3 days'::interval",
        "'1.5 seconds'::interval",
        "'1 year -1 mon +1 day -01:00:00.25'::interval",
        "'178000000 years'::interval",
        "'-178000000 years -2 mons -7 days -2562047788:00:54.775807'::interval",
        "timestamp '2024-03-01' - timestamp '1969-07-20 20:17:40'",
        "'10.0.0.1'::inet",
        "'10.0.0.0/8'::inet",
        "'10.0.0.0/8'::cidr",
        "'10.1.2.3/32'::cidr",
        "'::1'::inet",
        "'::'::inet",
        "'2001:db8::1/64'::inet",
        "'::ffff:1.2.3.4'::inet",
        "'::1.2.3.4'::inet",
        "'fe80::1:0:0:1'::inet",
        "'2001:db8:0:0:1:0:0:1'::inet",
        "'1:0:2:0:3:0:4:5'::inet",
        "'2001:db8::/32'::cidr",
        "ARRAY[1, NULL, -3]",
        "ARRAY[[1, 2], [3, 4]]",
        "'[0:1]={7,8}'::int[]",
        "'[2:3][1:2]={{1,2},{3,4}}'::int8[]",
        "'{}'::int[]",
        "ARRAY[NULL]::int2[]",
        "ARRAY['a b', '', 'NULL', 'null', 'nULL2', 'x\"y', 'back\\slash', '{', 'c,d', 'tab\tx', NULL, 'é']",
        "ARRAY['x'::varchar, 'y z']",
        "ARRAY['ab'::char(3)]",
        "ARRAY[true, false, NULL]",
        "ARRAY[12.50, -0.0001, 'NaN', 123456789012345678901234567890.123]::numeric[]",
        "ARRAY[0.1, 2.5, 1e15, 123456789012345, 1e14, 1e-5, 0.0001, 0.00012345, -0.0, 'NaN', 'Infinity', "
        "'-Infinity', 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308, 1e100, -1.5e-7]::float8[]",
        "ARRAY[1234567, 123456, 0.1, 1e-5, 3.4028235e38, 1.1754944e-38, 100000, 1e6, -2.5]::float4[]",
        "ARRAY['12345678-9abc-def0-0123-456789abcdef'::uuid]",
        "ARRAY['1 day'::interval, '-00:00:01']",
        "ARRAY['10.0.0.1'::inet, '::1/64']",
        "ARRAY['{\"a\": [1, 2]}'::json]",
        "ARRAY['{\"a\": [1, 2]}'::jsonb]",
        "ARRAY[4294967295::oid]",
        "ARRAY[1::int4]::int4[]",
        "ARRAY[32767::int2, '-32768'::int2]",
        "ARRAY[9223372036854775807, '-9223372036854775808'::int8]",
        "'a'::\"char\"",
        "'é'::\"char\"",
        "''::\"char\"",
        "ARRAY['a'::\"char\", 'é', ' ']",
        "B'101'::bit(3)",
        "B'10110011101'::varbit",
        "''::varbit",
        "ARRAY[B'1', B'0110']::varbit[]",
        "'08:00:2b:01:02:03'::macaddr",
        "'08:00:2b:01:02:03:04:05'::macaddr8",
        "ARRAY['08:00:2b:01:02:03'::macaddr]",
        "'<a href=\"x\">t &amp; u</a>'::xml",
        "ARRAY['<b/>'::xml]",
        "ROW(1, NULL, 'a b', '', 'x\"y', 'back\\slash', '(p)', 2.5::numeric, ARRAY[1, 2])",
        "ROW(ROW(1, 'a'), 2)",
        "ARRAY[ROW(1, 'a'), ROW(2, NULL)]",
        "ROW()",
        "point(1.5, -0.1)",
        "'[(0,0),(1e20,2.5)]'::lseg",
        "box(point(1, 2), point(-3, 4.25))",
        "'{1,-1,0.5}'::line",
        "circle(point(0.1, 0.2), 3)",
        "'((0,0),(1,1),(2,0))'::path",
        "'[(0,0),(1,1)]'::path",
        "'((0,0),(1,1),(2,0))'::polygon",
        "ARRAY[point(1, 2), point('NaN', '-Infinity')]",
        "'16/B374D848'::pg_lsn",
        "'0/0'::pg_lsn",
        "'(4294967295,65535)'::tid",
        "'4294967295'::xid",
        "'18446744073709551615'::xid8",
        "'7'::cid",
        "'$.a[*] ? (@ > 2)'::jsonpath",
        "ARRAY['infinity'::date, '-infinity', '2024-01-01']",
        "ARRAY['-infinity'::timestamptz, 'infinity']",
        "daterange('-infinity', 'infinity')",
        "int4range(1, 5)",
        "int4range(1, 5, '[]')",
        "'empty'::int4range",
        "int8range(NULL, 9223372036854775807)",
        "int8range(-9223372036854775808, NULL)",
        "'(,)'::int4range",
        "numrange(1.50, 2.250, '(]')",
        "daterange('2024-01-01', '2024-02-01')",
        "daterange(NULL, '2024-02-01', '(]')",
        "ARRAY[int4range(1, 2), 'empty']",
        "ROW(numrange(1, 2), 3)",
    };
    std::string sql = "SELECT ";
    // Each expression is written into the statement twice, once plain and once inside format, so
    // it must give the same value both times. Expression i lands in columns 2i and 2i + 1: the
    // third, with i = 2, is compared between columns 4 and 5.
    for (size_t i = 0; i < std::size(exprs); ++i)
        sql += fmt::format("{}{} AS v{}, format('%s', {}) AS t{}", i ? ", " : "", exprs[i], i, exprs[i], i);
    auto r = run_query(*be, sql);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    auto row = first_row(*r);
    ASSERT_EQ(row.size(), 2 * std::size(exprs));
    for (size_t i = 0; i < std::size(exprs); ++i) {
        EXPECT_EQ(row[2 * i], row[2 * i + 1]) << exprs[i];
        // Equality alone would let a pair of nulls pass, since first_row writes both as NULL.
        EXPECT_NE(row[2 * i], "NULL") << exprs[i];
    }
}

// Thousands of floats, numerics and intervals in arrays beside the
// server's own text: the fewest digits that read back, never a text on the
// midpoint to a neighbour (whole doubles past 2^53 meet it often), every
// digit and scale of a numeric, and every field of an interval's text.
TEST(PostgresValuesOnServer, FloatsNumericsAndIntervalsInArraysTakeTheServersDigits) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // The exponents stay inside each type's range: for float8, (g * 37) % 600 - 300 runs from -300
    // to 299, and g = 1 gives -263; for float4 they run from -35 to 34. The rounded lines make
    // whole numbers around and past 2^53 for float8 and 2^24 for float4, where neighbouring values
    // lie more than 1 apart. The numerics vary in both size and scale, and the intervals mix signs
    // between years, months, days and seconds.
    const char* values[] = {
        "(sin(g * 1.7) * 10 ^ ((g * 37) % 600 - 300))::float8",
        "(sin(g * 1.3) * 10 ^ ((g * 11) % 70 - 35))::float4",
        "round((sin(g * 0.7) * 10 ^ (15 + g % 5))::numeric)::float8",
        "round((sin(g * 0.9) * 10 ^ (7 + g % 4))::numeric)::float4",
        "(1 + g * 1e-15)::float8",
        "round((sin(g) * 10 ^ (g % 60 - 30))::numeric, g % 40)",
        "(sin(g) * 10 ^ (g % 200 - 100))::numeric * 10 ^ (g % 50)",
        "make_interval(years => (g * 7) % 200 - 100, months => (g * 13) % 40 - 20, days => (g * 3) % 80 - 40, "
        "secs => sin(g) * 500000)",
    };
    for (const char* value : values) {
        // A scalar float arrives as an Arrow number and has no text to compare, so the values are
        // gathered into an array, which arrives as text. The two array_agg calls read the same
        // 3000 rows, and the result is one row with two long strings.
        auto r = run_query(*be, fmt::format("SELECT array_agg(x) AS a, format('%s', array_agg(x)) AS t FROM "
                                            "(SELECT {} AS x FROM generate_series(1, 3000) g) s",
                                            value));
        ASSERT_TRUE(r.ok());
        ASSERT_FALSE(r->error) << r->error->display();
        const auto& b = r->batches.at(0);
        // Checked before the bytes are read, so an array that could not be turned into text is
        // reported as null and not as a difference in digits.
        ASSERT_FALSE(b.column(0).is_null(0)) << value;
        EXPECT_EQ(b.column(0).bytes(0), b.column(1).bytes(0)) << value;
    }
}

// Elements whose scalar columns have a form of their own keep it inside an
// array, and what has none here still becomes null.
TEST(PostgresValuesOnServer, ArrayElementsTakeTheFormsOfTheirScalarColumns) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // Dates and times look the same inside an array, a row or a range as they do alone, with one
    // exception: infinity alone becomes null, but inside a container it keeps its word. The time
    // 24:00:00 stays as it is and does not wrap to midnight. An offset shows its seconds only if
    // it has some, as in +14:59:30.
    struct Case {
        const char* expr;
        // One element without a text form makes the whole value null, not just its own place:
        // ROW(1, '12.50'::money) gives NULL although the 1 could be written. A bytea shows its
        // length when it stands alone, but in an array it has this same effect.
        const char* text;
    } cases[] = {
        {"ARRAY['2024-02-29'::date, '10000-01-01', '0044-03-15 BC', NULL]", "{2024-02-29,+10000-01-01,-0043-03-15,NULL}"},
        {"ARRAY['2024-01-31 12:34:56.5'::timestamp, '1969-12-31 23:59:59.999999']",
         "{2024-01-31T12:34:56.500,1969-12-31T23:59:59.999999}"},
        {"ARRAY['2024-01-31 14:34:56+02'::timestamptz]", "{2024-01-31T12:34:56+00:00}"},
        {"ARRAY['13:00:05.25'::time, '24:00:00']", "{13:00:05.250,24:00:00}"},
        {"'13:00:05.25-05:30'::timetz", "13:00:05.250-05:30"},
        {"'23:59:59+14:59:30'::timetz", "23:59:59+14:59:30"},
        {"ARRAY['00:00:00+00'::timetz]", "{00:00:00+00:00}"},
        {"ARRAY['infinity'::date, '-infinity', '2024-01-01']", "{infinity,-infinity,2024-01-01}"},
        {"ARRAY['-infinity'::timestamp, 'infinity']", "{-infinity,infinity}"},
        {"daterange('-infinity', 'infinity')", "[-infinity,infinity)"},
        {"ROW('infinity'::timestamptz)", "(infinity)"},
        {"'infinity'::date", "NULL"},
        {"ARRAY['\\x00ff'::bytea]", "NULL"},
        {"ARRAY['12.50'::money]", "NULL"},
        {"ROW(1, '12.50'::money)", "NULL"},
        {"tsrange('2024-01-31 12:34:56.5', NULL)", "[2024-01-31T12:34:56.500,)"},
        {"tstzrange('2024-01-31 14:34:56+02', '2024-02-01 00:00:00+00', '[]')",
         "[2024-01-31T12:34:56+00:00,2024-02-01T00:00:00+00:00]"},
    };
    std::string sql = "SELECT ";
    // The same one-row layout as in TextFormsOfEveryOtherType: column i belongs to case i.
    for (size_t i = 0; i < std::size(cases); ++i) sql += fmt::format("{}{} AS c{}", i ? ", " : "", cases[i].expr, i);
    auto r = run_query(*be, sql);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    auto row = first_row(*r);
    ASSERT_EQ(row.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].text) << cases[i].expr;
}

// The hstore extension's maps, beside the extension's own text of them.
TEST(PostgresValuesOnServer, HstoreMapsReadAsTheExtensionWritesThem) {
    VX_REQUIRE_PG(pg);
    auto created = testing::superuser_exec(*pg, "CREATE EXTENSION IF NOT EXISTS hstore");
    // The extension is an optional part of a server installation, so its absence skips the test
    // and does not fail it.
    if (!created.ok()) GTEST_SKIP() << "the hstore extension is not installed: " << created.message();
    auto be = plain_backend(*pg);
    // The first map covers a null value beside an empty string, an empty key, keys with spaces,
    // escaped quotes and backslashes, and letters outside ASCII. The second is a map with no
    // pairs.
    const char* exprs[] = {
        "'a=>1, b=>NULL, \"c d\"=>\"x \\\"q\\\" \\\\ y\", \"\"=>\"\", é=>ü'::hstore",
        "''::hstore",
        "hstore('k', NULL)",
    };
    std::string sql = "SELECT ";
    for (size_t i = 0; i < std::size(exprs); ++i)
        sql += fmt::format("{}{} AS v{}, format('%s', {}) AS t{}", i ? ", " : "", exprs[i], i, exprs[i], i);
    auto r = run_query(*be, sql);
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    auto row = first_row(*r);
    ASSERT_EQ(row.size(), 2 * std::size(exprs));
    for (size_t i = 0; i < std::size(exprs); ++i) {
        EXPECT_EQ(row[2 * i], row[2 * i + 1]) << exprs[i];
        // For the empty map both texts are empty strings, and this makes sure that an empty map is
        // not reported as null.
        EXPECT_NE(row[2 * i], "NULL") << exprs[i];
    }
}

TEST(PostgresValuesOnServer, FloatSpecialsStayAndEnumsAndRowTypesGiveTheirTexts) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    // The names are put into the SQL without quotes and compared with the logged type names below,
    // so they must be plain lower-case identifiers.
    std::string type = testing::unique_name("vx_mood");
    ASSERT_TRUE(testing::superuser_exec(*pg, "CREATE TYPE " + type + " AS ENUM ('sad', 'ok', 'happy')").ok());
    std::string pair = testing::unique_name("vx_pair");
    ASSERT_TRUE(testing::superuser_exec(*pg, "CREATE TYPE " + pair + " AS (n int4, t text)").ok());
    LogCapture logs(Level::Info);
    auto r = run_query(*be, "SELECT 'NaN'::float8 AS a, '-Infinity'::float8 AS b, 'happy'::" + type + " AS m, "
                            "ARRAY['happy', NULL, 'sad']::" + type + "[] AS ms, ROW(2, 'b c')::" + pair + " AS p");
    (void)testing::superuser_exec(*pg, "DROP TYPE " + type);
    (void)testing::superuser_exec(*pg, "DROP TYPE " + pair);
    // Both types are already dropped by now, so a failed ASSERT from here on, which leaves the
    // test at once, does not leave them behind on the server.
    ASSERT_TRUE(r.ok());
    ASSERT_FALSE(r->error) << r->error->display();
    const auto& b = r->batches[0];
    EXPECT_FALSE(b.column(0).is_null(0));
    // NaN is unequal to itself, so it needs isnan; an equality check would fail even on the right
    // value.
    EXPECT_TRUE(std::isnan(b.column(0).value<double>(0)));
    EXPECT_EQ(b.column(1).value<double>(0), -INFINITY);
    EXPECT_EQ(b.column(2).bytes(0), "happy");
    // The null element is written as a bare NULL, and the labels need no quotes.
    EXPECT_EQ(b.column(3).bytes(0), "{happy,NULL,sad}");
    // The text field is quoted because it holds a space; the number beside it is not.
    EXPECT_EQ(b.column(4).bytes(0), "(2,\"b c\")");
    // The log names types as the server does: an array type that Postgres creates along with an
    // enum has the enum's name with an underscore in front.
    EXPECT_EQ(logs.messages(Level::Info, kPg).at(0), "[postgres] prepared statement; cols=5 types=[\"float8\", \"float8\", \"" +
                                                         type + "\", \"_" + type + "\", \"" + pair + "\"]");
}

}  // namespace
}  // namespace warehouse::pgtest
