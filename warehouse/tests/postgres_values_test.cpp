/*
 * Spells out PostgreSQL binary-format bytes by hand and checks the text and Arrow values read from
 * them. Small helpers write big-endian words and put them together into whole numerics and arrays.
 * Some tests call the text functions directly and look at the returned string and the ok flag;
 * others wrap the bytes in cells, append them as rows to a PgBatchBuilder and read the columns
 * after finish(). Bytes that cannot be read clear ok in the first group and give a null cell in
 * the second, while the batch itself still succeeds.
 */
#include "warehouse/backends/postgres/postgres_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace warehouse::postgres {
namespace {

using platform::arrow::Type;

// Keeps the low 16 bits, high byte first, so a negative weight works too: -1 becomes FF FF.
std::string be16(int v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }

// numeric in the binary format: ndigits, weight, sign, dscale, base-10000 digits.
std::string numeric(int weight, int sign, int dscale, std::vector<int> digits) {
    // The digit count comes from the vector, so header and digits agree here; a test that wants a
    // mismatch cuts the finished bytes.
    std::string s = be16(int(digits.size())) + be16(weight) + be16(sign) + be16(dscale);
    for (int d : digits) s += be16(d);
    return s;
}

TEST(PostgresValues, NumericTextIsExact) {
    // Digit i counts for 10000^(weight - i), and dscale fixes the decimals printed. {12, 5000} at
    // weight 0 is 12 + 5000/10000, shown as "12.50" with dscale 2. {12, 3400} at weight -2 is
    // 0.0000001234, of which nine decimals leave "0.000000123". Digits not sent count as zero, so
    // {5} at weight 3 is 5 and twelve zeros.
    struct Case {
        std::string bin;
        const char* text;
    } cases[] = {
        {numeric(0, 0, 2, {12, 5000}), "12.50"},
        {numeric(-1, 0x4000, 4, {1}), "-0.0001"},
        {numeric(0, 0xC000, 0, {}), "NaN"},
        {numeric(0, 0xD000, 0, {}), "Infinity"},
        {numeric(0, 0xF000, 0, {}), "-Infinity"},
        {numeric(0, 0, 0, {}), "0"},
        {numeric(0, 0, 3, {}), "0.000"},
        {numeric(2, 0, 0, {1, 2, 3}), "100020003"},
        {numeric(1, 0x4000, 6, {12, 3456, 7800}), "-123456.780000"},
        {numeric(3, 0, 0, {5}), "5000000000000"},
        {numeric(-2, 0, 9, {12, 3400}), "0.000000123"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(pg_numeric_text(c.bin, &ok), c.text);
        EXPECT_TRUE(ok) << c.text;
    }
    bool ok = true;
    // Eight header bytes and half of the one digit that the header claims.
    pg_numeric_text(numeric(0, 0, 0, {12}).substr(0, 9), &ok);
    EXPECT_FALSE(ok);
    pg_numeric_text(numeric(0, 0, 0, {10000}), &ok);
    EXPECT_FALSE(ok);
}

TEST(PostgresValues, DatesAndTimestampsInIsoForm) {
    bool ok;
    // 2024-01-31 is day 8796 after 2000-01-01.
    const int64_t day = 8796;
    const int64_t base = day * 86'400'000'000 + (12 * 3600 + 34 * 60 + 56) * int64_t(1'000'000);
    // The fraction takes no digits, three or six, whichever is the shortest that loses nothing.
    // For -1 the split into day and time has to round down, to day -1 and 86'399'999'999
    // microseconds.
    struct Case {
        int64_t micros;
        const char* text;
    } cases[] = {
        {base + 500'000, "2024-01-31T12:34:56.500"},
        {base + 123'456, "2024-01-31T12:34:56.123456"},
        {base, "2024-01-31T12:34:56"},
        {base + 1000, "2024-01-31T12:34:56.001"},
        {-1, "1999-12-31T23:59:59.999999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pg_timestamp_text(c.micros, &ok), c.text);
        EXPECT_TRUE(ok);
    }
    // PostgreSQL uses the two extreme values for infinity and -infinity, which have no calendar
    // form.
    pg_timestamp_text(INT64_MAX, &ok);
    EXPECT_FALSE(ok);
    pg_timestamp_text(INT64_MIN, &ok);
    EXPECT_FALSE(ok);

    EXPECT_EQ(pg_date_text(0, &ok), "2000-01-01");
    EXPECT_EQ(pg_date_text(int32_t(day), &ok), "2024-01-31");
    // 10000-01-01 and 0001-01-01 BC (year 0), and year -1.
    EXPECT_EQ(pg_date_text(2921940, &ok), "+10000-01-01");
    // Years 0 to 1999 hold 2000 * 365 days and 485 leap days, 730485 in all, year 0 being a leap
    // year. Year -1 is not one, hence the 365 below.
    EXPECT_EQ(pg_date_text(-730485, &ok), "0000-01-01");
    EXPECT_EQ(pg_date_text(-730485 - 365, &ok), "-0001-01-01");
    pg_date_text(INT32_MAX - 1, &ok);  // year 5,881,580: beyond the calendar range
    EXPECT_FALSE(ok);

    EXPECT_EQ(pg_time_text((13 * 3600 + 5) * int64_t(1'000'000) + 250'000, &ok), "13:00:05.250");
    EXPECT_EQ(pg_time_text(86'400'000'000, &ok), "24:00:00");
    pg_time_text(86'400'000'001, &ok);
    EXPECT_FALSE(ok);
}

// The cell points into s, so the string must outlive it. An empty string gives length 0, which is
// a value, unlike the default PgCell{} that the tests use for null.
PgCell cell(const std::string& s) { return PgCell{s.data(), int32_t(s.size())}; }

TEST(PostgresValues, RowsFillTypedAndTextColumnsWithNullsForWhatCannotBeRead) {
    std::vector<PgColumn> cols = {
        {"n", 23, "int4", false},  {"b", 16, "bool", false},   {"f", 701, "float8", false},
        {"t", 25, "text", false},  {"y", 17, "bytea", false},  {"u", 2950, "uuid", false},
        {"j", 3802, "jsonb", false}, {"e", 90001, "mood", true}, {"i", 1186, "interval", false},
        {"o", 26, "oid", false},   {"m", 790, "money", false},
    };
    PgBatchBuilder bb(postgres_arrow_schema(cols));
    ASSERT_EQ(bb.schema()->field(0).type, Type::Int32);
    ASSERT_EQ(bb.schema()->field(3).type, Type::Utf8);
    EXPECT_FALSE(bb.has_rows());

    double nan = NAN;
    uint64_t bits;
    std::memcpy(&bits, &nan, 8);
    std::string f8;
    for (int i = 7; i >= 0; --i) f8 += char((bits >> (8 * i)) & 0xFF);
    std::string uuid = "\x12\x34\x56\x78\x9a\xbc\xde\xf0\x01\x23\x45\x67\x89\xab\xcd\xef";
    // Lengths are given where a value holds zero bytes, since a plain literal would end at the
    // first one. 00 00 01 00 reads as 256, the nonzero bool byte as true, and FF FF FF FE as an
    // unsigned oid. The first byte of jsonb is a version and not part of the text.
    std::string row1[] = {std::string("\x00\x00\x01\x00", 4), std::string("\x02", 1), f8, "héllo", "",
                          uuid, "\x01{\"a\": 1}", "happy", std::string(16, '\0'), std::string("\xff\xff\xff\xfe", 4),
                          std::string(8, '\0')};
    std::vector<PgCell> r1;
    for (auto& s : row1) r1.push_back(cell(s));
    postgres_rows_to_arrow(bb, r1, cols);

    // One byte is too short for int4, C3 announces a continuation byte that 28 is not, and the
    // jsonb version is 2 instead of 1.
    std::string short_int("\x01", 1), bad_utf8("\xc3\x28"), bad_json("\x02{}");
    // Each column gets either a null cell or unreadable bytes, so the whole second row must come
    // out null.
    std::vector<PgCell> r2 = {cell(short_int), PgCell{}, PgCell{}, cell(bad_utf8), PgCell{},
                              cell(short_int), cell(bad_json), PgCell{}, cell(short_int), PgCell{}, PgCell{}};
    postgres_rows_to_arrow(bb, r2, cols);
    EXPECT_TRUE(bb.has_rows());

    auto batch = bb.finish();
    ASSERT_TRUE(batch.ok());
    ASSERT_EQ(batch->num_rows(), 2);
    EXPECT_EQ(batch->column(0).value<int32_t>(0), 256);
    EXPECT_TRUE(batch->column(1).bool_value(0));
    EXPECT_TRUE(std::isnan(batch->column(2).value<double>(0)));
    EXPECT_EQ(batch->column(3).bytes(0), "héllo");
    EXPECT_EQ(batch->column(4).bytes(0), "#BYTES(0)");
    EXPECT_EQ(batch->column(5).bytes(0), "12345678-9abc-def0-0123-456789abcdef");
    EXPECT_EQ(batch->column(6).bytes(0), "{\"a\": 1}");
    EXPECT_EQ(batch->column(7).bytes(0), "happy");
    EXPECT_EQ(batch->column(8).bytes(0), "00:00:00");
    EXPECT_EQ(batch->column(9).bytes(0), "4294967294");
    EXPECT_TRUE(batch->column(10).is_null(0));  // money has no text form here
    for (size_t c = 0; c < cols.size(); ++c) EXPECT_TRUE(batch->column(c).is_null(1)) << cols[c].name;

    // The next batch starts empty; has_rows stays set.
    EXPECT_EQ(bb.pending_rows(), 0);
    EXPECT_TRUE(bb.has_rows());
    auto empty = bb.finish();
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->num_rows(), 0);
    EXPECT_EQ(empty->num_columns(), cols.size());
}

// Takes 64 bits so that sizes and -1 pass through alike; -1 becomes FF FF FF FF, the length that
// marks a null element.
std::string be32(int64_t v) { return be16(int((v >> 16) & 0xFFFF)) + be16(int(v & 0xFFFF)); }

// An int4 array in the binary format: dimensions as (size, lower bound),
// then the elements (none for a null).
std::string int4_array(std::vector<std::pair<int, int>> dims, std::vector<std::optional<int>> elements) {
    // The second word is the has-nulls flag. It stays 0 even for `whole`, which holds a null, so
    // the NULL expected there rests on the element's length of -1.
    std::string s = be32(int64_t(dims.size())) + be32(0) + be32(23);
    for (auto [size, lower] : dims) s += be32(size) + be32(lower);
    for (auto e : elements) s += e ? be32(4) + be32(*e) : be32(-1);
    return s;
}

// Arrays whose bytes do not hold together become null, whatever they claim.
TEST(PostgresValues, ArraysAreReadOnlyWhenTheirBytesHoldTogether) {
    const std::string whole = int4_array({{2, 1}, {2, 1}}, {1, 2, std::nullopt, 4});
    // Seven dimensions are one more than PostgreSQL allows.
    std::string many_dims = int4_array({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {7});
    // The claimed count is 2^30 * 2^30 = 2^60, which would wrap to 0 in 32-bit arithmetic.
    std::string huge = int4_array({{1 << 30, 1}, {1 << 30, 1}}, {1});
    std::string long_element = int4_array({{1, 1}}, {}) + be32(1 << 30) + "abcd";
    std::string wrong_width = int4_array({{1, 1}}, {}) + be32(2) + "ab";
    std::string unknown_element = be32(1) + be32(0) + be32(90001) + be32(1) + be32(1) + be32(1) + "x";
    // A lower bound other than 1 is printed in front: three elements from -1 end at -1 + 3 - 1 =
    // 1. The cut at 11 falls inside the 12-byte header. An empty array is written with no
    // dimensions, so a dimension of size 0 gives null.
    struct Case {
        std::string bytes;
        const char* text;  // null for a null cell
    } cases[] = {
        {whole, "{{1,2},{NULL,4}}"},
        {int4_array({{3, -1}}, {5, 6, 7}), "[-1:1]={5,6,7}"},
        {int4_array({}, {}), "{}"},
        {whole.substr(0, whole.size() - 1), nullptr},
        {whole + "x", nullptr},
        {whole.substr(0, 11), nullptr},
        {many_dims, nullptr},
        {huge, nullptr},
        {long_element, nullptr},
        {wrong_width, nullptr},
        {unknown_element, nullptr},
        {int4_array({{0, 1}}, {}), nullptr},
        {int4_array({}, {1}), nullptr},
    };
    std::vector<PgColumn> cols = {{"a", 1007, "_int4", false}};
    PgBatchBuilder bb(postgres_arrow_schema(cols));
    for (const auto& c : cases) {
        PgCell one = cell(c.bytes);
        postgres_rows_to_arrow(bb, std::span<const PgCell>(&one, 1), cols);
    }
    auto batch = bb.finish();
    ASSERT_TRUE(batch.ok());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& a = batch->column(0);
        if (cases[i].text) EXPECT_EQ(a.is_null(int64_t(i)) ? "NULL" : std::string(a.bytes(int64_t(i))), cases[i].text) << i;
        else EXPECT_TRUE(a.is_null(int64_t(i))) << i;
    }
}

// Records and arrays nest as deep as the server sends them, up to a bound
// that keeps a hostile answer from exhausting the stack.
TEST(PostgresValues, DeeplyNestedRecordsAndArraysBecomeNullInsteadOfExhaustingTheStack) {
    // Each level adds 12 bytes around the last and states its true length, so 1000 levels are well
    // formed and depth alone makes the cell null. At one level the inner record is quoted because
    // of its parentheses.
    auto nested = [](int levels) {
        std::string r = be32(1) + be32(23) + be32(4) + be32(7);  // (7)
        for (int i = 0; i < levels; ++i) r = be32(1) + be32(2249) + be32(int64_t(r.size())) + r;
        return r;
    };
    std::vector<PgColumn> cols = {{"r", 2249, "record", false}};
    PgBatchBuilder bb(postgres_arrow_schema(cols));
    for (int levels : {1, 1000}) {
        std::string bytes = nested(levels);
        PgCell one = cell(bytes);
        postgres_rows_to_arrow(bb, std::span<const PgCell>(&one, 1), cols);
    }
    auto batch = bb.finish();
    ASSERT_TRUE(batch.ok());
    EXPECT_EQ(batch->column(0).bytes(0), "(\"(7)\")");
    EXPECT_TRUE(batch->column(0).is_null(1));

    // An array whose elements claim to be arrays, each holding the next.
    auto arrays = [](int levels) {
        std::string a = int4_array({{1, 1}}, {7});
        // The element type is 1007, an array again, although the column is declared as an array of
        // int4; the reader has to follow the type in the bytes.
        for (int i = 0; i < levels; ++i) a = be32(1) + be32(0) + be32(1007) + be32(1) + be32(1) + be32(int64_t(a.size())) + a;
        return a;
    };
    std::vector<PgColumn> array_cols = {{"a", 1007, "_int4", false}};
    PgBatchBuilder ab(postgres_arrow_schema(array_cols));
    for (int levels : {1, 1000}) {
        std::string bytes = arrays(levels);
        PgCell one = cell(bytes);
        postgres_rows_to_arrow(ab, std::span<const PgCell>(&one, 1), array_cols);
    }
    auto nested_arrays = ab.finish();
    ASSERT_TRUE(nested_arrays.ok());
    EXPECT_EQ(nested_arrays->column(0).bytes(0), "{\"{7}\"}");
    EXPECT_TRUE(nested_arrays->column(0).is_null(1));
}

TEST(PostgresValues, RowsAffectedBatchIsOneNonNullableInt64) {
    auto b = rows_affected_batch(3);
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b->schema().size(), 1u);
    EXPECT_EQ(b->schema().field(0), (platform::arrow::Field{"rows_affected", Type::Int64, false}));
    EXPECT_EQ(b->column(0).value<int64_t>(0), 3);
}

}  // namespace
}  // namespace warehouse::postgres
