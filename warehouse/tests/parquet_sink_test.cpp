#include "platform/arrow/builder.h"
#include "platform/arrow/ipc_schema.h"
#include "platform/duckdb/duck.h"
#include "warehouse/sink/parquet_format.h"
#include "warehouse/sink/parquet_sink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>

namespace warehouse {
namespace {

namespace fs = std::filesystem;
using namespace platform::arrow;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vx-sink-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Rows id, name: id = first..first+n-1, name = "row <id>".
RecordBatch id_batch(int64_t first, int64_t n) {
    static auto schema = make_schema({{"id", Type::Int64, true}, {"name", Type::Utf8, true}});
    ArrayBuilder id(Type::Int64), name(Type::Utf8);
    for (int64_t i = first; i < first + n; ++i) {
        id.append_int64(i);
        name.append_bytes("row " + std::to_string(i));
    }
    return *RecordBatch::make(schema, {id.finish(), name.finish()});
}

struct Duck {
    platform::duck::Database db = std::move(*platform::duck::Database::open());
    platform::duck::Connection con = std::move(*platform::duck::Connection::open(db));

    platform::duck::QueryResult q(const std::string& sql) {
        auto r = con.query(sql);
        EXPECT_TRUE(r.ok()) << r.message();
        return r.ok() ? std::move(*r) : platform::duck::QueryResult();
    }
    std::string one(const std::string& sql) {
        auto r = q(sql);
        return r.row_count() ? r.text(0, 0).value_or("NULL") : "<no rows>";
    }
};

std::string lit(const fs::path& p) { return platform::duck::quote_literal(p.string()); }

std::string fmt_double(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

TEST(ParquetSink, EveryColumnTypeRoundTripsWithNullsAndDuplicateNames) {
    TempDir dir;
    auto schema = make_schema({{"b", Type::Boolean, true}, {"s", Type::Int16, true}, {"i", Type::Int32, true},
                               {"l", Type::Int64, false}, {"f", Type::Float32, true}, {"d", Type::Float64, true},
                               {"t", Type::Utf8, true}, {"t", Type::Binary, true}});
    ArrayBuilder b(Type::Boolean), s(Type::Int16), i(Type::Int32), l(Type::Int64), f(Type::Float32),
        d(Type::Float64), t(Type::Utf8), y(Type::Binary);
    b.append_bool(true), b.append_null(), b.append_bool(false);
    s.append_int16(-32768), s.append_int16(7), s.append_null();
    i.append_null(), i.append_int32(2147483647), i.append_int32(-1);
    l.append_int64(INT64_MIN), l.append_int64(0), l.append_int64(INT64_MAX);
    f.append_float32(1.5f), f.append_null(), f.append_float32(-0.25f);
    d.append_float64(NAN), d.append_float64(INFINITY), d.append_null();
    t.append_bytes("naïve"), t.append_bytes(""), t.append_null();
    y.append_bytes(std::string("\0\x01", 2)), y.append_null(), y.append_bytes("zz");
    auto batch = RecordBatch::make(schema, {b.finish(), s.finish(), i.finish(), l.finish(), f.finish(), d.finish(),
                                            t.finish(), y.finish()});
    ASSERT_TRUE(batch.ok()) << batch.message();

    fs::path file = dir.path / "all.parquet";
    auto sink = ParquetSink::create(file);
    ASSERT_TRUE(sink.write(*batch).ok());
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(done->rows, 3u);
    EXPECT_EQ(done->bytes, fs::file_size(file));

    Duck duck;
    auto r = duck.q("SELECT * FROM read_parquet(" + lit(file) + ")");
    ASSERT_EQ(r.row_count(), 3u);
    ASSERT_EQ(r.column_count(), 8u);
    const char* want[3][8] = {
        {"true", "-32768", "NULL", "-9223372036854775808", "1.5", "nan", "naïve", "\\x00\\x01"},
        {"NULL", "7", "2147483647", "0", "NULL", "inf", "", "NULL"},
        {"false", "NULL", "-1", "9223372036854775807", "-0.25", "NULL", "NULL", "zz"},
    };
    for (uint64_t row = 0; row < 3; ++row)
        for (uint64_t col = 0; col < 8; ++col)
            EXPECT_EQ(r.text(col, row).value_or("NULL"), want[row][col]) << row << "," << col;
    auto types = duck.q("SELECT name, type FROM parquet_schema(" + lit(file) + ") WHERE num_children IS NULL");
    std::string listed;
    for (uint64_t k = 0; k < types.row_count(); ++k)
        listed += *types.text(0, k) + ":" + *types.text(1, k) + " ";
    // A repeated name is made unique.
    EXPECT_EQ(listed, "b:BOOLEAN s:INT32 i:INT32 l:INT64 f:FLOAT d:DOUBLE t:BYTE_ARRAY t_1:BYTE_ARRAY ");
    EXPECT_EQ(duck.one("SELECT DISTINCT compression FROM parquet_metadata(" + lit(file) + ")"), "SNAPPY");
    // The Arrow schema keeps what the Parquet columns cannot: the repeated
    // name and the exact integer widths.
    EXPECT_EQ(duck.one("SELECT value::VARCHAR FROM parquet_kv_metadata(" + lit(file) + ") WHERE key = 'ARROW:schema'"),
              schema_metadata_value(*schema));
}

TEST(ParquetSink, AnEmptyFirstBatchGivesAFileWithTheSchemaAndNoRows) {
    TempDir dir;
    fs::path file = dir.path / "empty.parquet";
    auto sink = ParquetSink::create(file);
    ASSERT_TRUE(sink.write(id_batch(0, 0)).ok());
    EXPECT_TRUE(fs::exists(file));
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(done->rows, 0u);
    EXPECT_GT(done->bytes, 0u);
    EXPECT_EQ(done->bytes, fs::file_size(file));
    Duck duck;
    EXPECT_EQ(duck.one("SELECT count(*) FROM read_parquet(" + lit(file) + ")"), "0");
    EXPECT_EQ(duck.one("SELECT string_agg(column_name, ',') FROM (DESCRIBE SELECT * FROM read_parquet(" + lit(file) + "))"),
              "id,name");
}

TEST(ParquetSink, NoBatchMeansNoFile) {
    TempDir dir;
    fs::path file = dir.path / "none.parquet";
    auto done = ParquetSink::create(file).finish();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(*done, (SinkSummary{0, 0}));
    EXPECT_FALSE(fs::exists(file));
}

TEST(ParquetSink, RowGroupsAreCutByTheTargetSizeAndKeepRowOrder) {
    TempDir dir;
    fs::path file = dir.path / "groups.parquet";
    // About 20 bytes a row: a 60 kB target makes groups of about 3,000 rows.
    auto sink = ParquetSink::create(file, {.row_group_bytes = 60'000});
    int64_t next = 0;
    for (int64_t n : {5000, 5000, 5000, 1500}) {
        ASSERT_TRUE(sink.write(id_batch(next, n)).ok());
        next += n;
    }
    uint64_t per_group = sink.row_group_rows();
    EXPECT_GT(per_group, 2000u);
    EXPECT_LT(per_group, 4000u);
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(done->rows, 16500u);
    Duck duck;
    EXPECT_EQ(duck.one("SELECT count(DISTINCT row_group_id) >= 3 AND max(row_group_num_rows) < " +
                       std::to_string(per_group + 2048) + " FROM parquet_metadata(" + lit(file) + ")"),
              "true");
    EXPECT_EQ(duck.one("SELECT bool_and(id = rn - 1) AND count(*) = 16500 FROM (SELECT id, row_number() OVER () AS rn "
                       "FROM read_parquet(" + lit(file) + "))"),
              "true");
}

// However large the byte target, a row group holds at most 122,880 rows, so
// that the groups are written while the batches still arrive.
TEST(ParquetSink, RowGroupsHoldAtMost122880RowsWhateverTheByteTarget) {
    TempDir dir;
    fs::path file = dir.path / "capped.parquet";
    auto sink = ParquetSink::create(file);
    for (int64_t b = 0; b < 30; ++b) ASSERT_TRUE(sink.write(id_batch(b * 10'000, 10'000)).ok());
    EXPECT_EQ(sink.row_group_rows(), 122'880u);
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(done->rows, 300'000u);
    Duck duck;
    EXPECT_EQ(duck.one("SELECT count(DISTINCT row_group_id) >= 3 AND max(row_group_num_rows) < 124928 FROM "
                       "parquet_metadata(" + lit(file) + ")"),
              "true");
    EXPECT_EQ(duck.one("SELECT bool_and(id = rn - 1 AND name = 'row ' || id) AND count(*) = 300000 FROM (SELECT id, "
                       "name, row_number() OVER () AS rn FROM read_parquet(" + lit(file) + "))"),
              "true");
}

// Columns of every type, rows appended in stretches.
struct TypedRows {
    ArrayBuilder b{Type::Boolean}, s{Type::Int16}, i{Type::Int32}, l{Type::Int64}, f{Type::Float32},
        d{Type::Float64}, t{Type::Utf8}, y{Type::Binary};

    // Rows first..first+n-1; `nulls` puts a null in each column at its own
    // spacing, otherwise the stretch has none.
    void append(int64_t first, int64_t n, bool nulls) {
        for (int64_t k = first; k < first + n; ++k) {
            auto null_at = [&](int64_t every) { return nulls && k % every == 0; };
            null_at(3) ? b.append_null() : b.append_bool(k % 2 == 0);
            null_at(4) ? s.append_null() : s.append_int16(int16_t(k));
            null_at(5) ? i.append_null() : i.append_int32(int32_t(-k));
            null_at(6) ? l.append_null() : l.append_int64(k * 1000);
            null_at(7) ? f.append_null() : f.append_float32(float(k) + 0.5f);
            null_at(2) ? d.append_null() : d.append_float64(double(k) * 0.25);
            null_at(3) ? t.append_null() : t.append_bytes(k % 4 == 1 ? std::string() : "r\xC3\xA9" + std::to_string(k));
            null_at(5) ? y.append_null() : y.append_bytes(std::string(size_t(k % 3), char(k)));
        }
    }
    RecordBatch finish() {
        static auto schema =
            make_schema({{"b", Type::Boolean, true}, {"s", Type::Int16, true}, {"i", Type::Int32, true},
                         {"l", Type::Int64, true}, {"f", Type::Float32, true}, {"d", Type::Float64, true},
                         {"t", Type::Utf8, true}, {"y", Type::Binary, true}});
        return *RecordBatch::make(schema, {b.finish(), s.finish(), i.finish(), l.finish(), f.finish(), d.finish(),
                                           t.finish(), y.finish()});
    }
};

// `batches` written through a sink whose row groups hold `group_rows` rows
// (chosen from the first batch's bytes per row), and the same rows written
// as one batch: the two files.
struct GatheredAndWhole {
    fs::path gathered, reference;
};
GatheredAndWhole write_gathered_and_whole(const TempDir& dir, const std::vector<RecordBatch>& batches, TypedRows& all,
                                          uint64_t group_rows, int64_t total) {
    GatheredAndWhole out{dir.path / "gathered.parquet", dir.path / "reference.parquet"};
    const uint64_t per_row = batches[0].buffer_bytes() / uint64_t(batches[0].num_rows());
    auto sink = ParquetSink::create(out.gathered, {.row_group_bytes = per_row * group_rows});
    for (const auto& b : batches) EXPECT_TRUE(sink.write(b).ok());
    EXPECT_EQ(sink.row_group_rows(), group_rows);
    auto done = std::move(sink).finish();
    EXPECT_TRUE(done.ok()) << done.error().display();
    if (done.ok()) EXPECT_EQ(done->rows, uint64_t(total));
    auto whole = ParquetSink::create(out.reference);
    EXPECT_TRUE(whole.write(all.finish()).ok());
    EXPECT_TRUE(std::move(whole).finish().ok());
    return out;
}

// Batches of every size, with and without nulls, gathered into row groups
// that begin and end inside batches: the file holds every value in its
// place, as the same rows written as one batch do, and every row group but
// the last holds exactly the chosen row count.
TEST(ParquetSink, BatchesGatheredIntoRowGroupsKeepEveryValueInItsPlace) {
    TempDir dir;
    const int64_t sizes[] = {7, 0, 13, 1, 29, 3, 64, 5, 17, 2, 6};
    std::vector<RecordBatch> batches;
    TypedRows all;
    int64_t total = 0;
    for (size_t k = 0; k < std::size(sizes); ++k) {
        TypedRows one;
        one.append(total, sizes[k], k % 2 == 0);
        all.append(total, sizes[k], k % 2 == 0);
        batches.push_back(one.finish());
        total += sizes[k];
    }
    // Groups of 10 rows, chosen from the first batch's bytes per row.
    const auto [gathered, reference] = write_gathered_and_whole(dir, batches, all, 10, total);

    Duck duck;
    auto want = duck.q("SELECT * FROM read_parquet(" + lit(reference) + ")");
    auto got = duck.q("SELECT * FROM read_parquet(" + lit(gathered) + ")");
    ASSERT_EQ(want.row_count(), uint64_t(total));
    ASSERT_EQ(got.row_count(), uint64_t(total));
    for (uint64_t row = 0; row < got.row_count(); ++row)
        for (uint64_t col = 0; col < 8; ++col)
            EXPECT_EQ(got.text(col, row).value_or("NULL"), want.text(col, row).value_or("NULL")) << row << "," << col;
    EXPECT_EQ(duck.one("SELECT string_agg(n::VARCHAR, ',' ORDER BY g) FROM (SELECT DISTINCT row_group_id AS g, "
                       "row_group_num_rows AS n FROM parquet_metadata(" + lit(gathered) + "))"),
              "10,10,10,10,10,10,10,10,10,10,10,10,10,10,7");
}

// Longer batches of uneven sizes, gathered into row groups that start at
// every bit position of a byte: nulls and booleans are joined bytes at a
// time, and each keeps its place however the group and the batch are
// aligned.
TEST(ParquetSink, RowGroupsJoinedAtAnyBitPositionKeepEveryValueInItsPlace) {
    struct Case {
        std::vector<int64_t> sizes;
        uint64_t group_rows;
    };
    const Case cases[] = {
        {{1000, 3, 2500, 17, 4096, 9}, 1500},
        {{333, 333, 334, 1, 1, 1, 999}, 77},
        {{64, 64, 64, 64}, 100},
        {{5000}, 1201},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.group_rows);
        TempDir dir;
        std::vector<RecordBatch> batches;
        TypedRows all;
        int64_t total = 0;
        for (size_t b = 0; b < k.sizes.size(); ++b) {
            TypedRows one;
            one.append(total, k.sizes[b], b % 2 == 0);
            all.append(total, k.sizes[b], b % 2 == 0);
            batches.push_back(one.finish());
            total += k.sizes[b];
        }
        const auto [gathered, reference] = write_gathered_and_whole(dir, batches, all, k.group_rows, total);

        Duck duck;
        const std::string cols = "b, s, i, l, f, d, t, y";
        EXPECT_EQ(duck.one("SELECT count(*) FROM (SELECT row_number() OVER () AS rn, " + cols + " FROM read_parquet(" +
                           lit(gathered) + ") EXCEPT ALL SELECT row_number() OVER () AS rn, " + cols +
                           " FROM read_parquet(" + lit(reference) + "))"),
                  "0");
        EXPECT_EQ(duck.one("SELECT count(*) FROM read_parquet(" + lit(gathered) + ")"), std::to_string(total));
        EXPECT_EQ(duck.one("SELECT count(*) FROM (SELECT DISTINCT row_group_id, row_group_num_rows FROM "
                           "parquet_metadata(" + lit(gathered) + ")) WHERE row_group_num_rows <> " +
                           std::to_string(k.group_rows) + " AND row_group_id < " +
                           std::to_string((uint64_t(total) - 1) / k.group_rows)),
                  "0");
    }
}

// The rows of `sql_rows` (a query over `range(n) t(i)`) built in C++ by
// `fill`, written in batches of 10,000, against DuckDB's own rows of the
// same query: the same rows in the same order, and the same answers to
// filters that the file's bounds let DuckDB skip row groups for.
struct FileAgainstQuery {
    TempDir dir;
    fs::path file = dir.path / "columns.parquet";
    Duck duck;

    std::string mismatches(const std::string& expected) {
        const std::string got = "(SELECT * FROM read_parquet(" + lit(file) + "))";
        return duck.one("SELECT (SELECT count(*) FROM (FROM " + got + " EXCEPT ALL FROM (" + expected +
                        "))) || ',' || (SELECT count(*) FROM (FROM (" + expected + ") EXCEPT ALL FROM " + got + "))");
    }
    std::string count(const std::string& from, const std::string& where) {
        return duck.one("SELECT count(*) FROM " + from + " WHERE " + where);
    }
};

// Columns that take every encoding the writer has: distinct numbers (plain),
// long runs and short cycles of a few values (a dictionary whose ids are
// runs or bit-packed, 2 to 16 bits wide), few texts among them empty and
// non-ASCII ones, texts of 200 kB each (plain, pages cut by size), booleans,
// nulls at their own spacing and a column of nothing but nulls, over two
// row groups.
TEST(ParquetSink, ColumnsOfFewAndOfManyValuesReadBackExactlyAndFilterRight) {
    const int64_t n = 150'000;
    auto schema = make_schema({{"k", Type::Int64, false}, {"runs", Type::Int64, true}, {"cyc", Type::Int32, true},
                               {"rep", Type::Float64, true}, {"s16", Type::Int16, true}, {"txt", Type::Utf8, true},
                               {"big", Type::Utf8, true}, {"flag", Type::Boolean, true},
                               {"nothing", Type::Binary, true}});
    FileAgainstQuery f;
    auto sink = ParquetSink::create(f.file);
    for (int64_t first = 0; first < n; first += 10'000) {
        ArrayBuilder k(Type::Int64), runs(Type::Int64), cyc(Type::Int32), rep(Type::Float64), s16(Type::Int16),
            txt(Type::Utf8), big(Type::Utf8), flag(Type::Boolean), nothing(Type::Binary);
        for (int64_t i = first; i < first + 10'000; ++i) {
            k.append_int64(i);
            runs.append_int64((i / 1000) % 3);
            i % 11 == 0 ? cyc.append_null() : cyc.append_int32(int32_t((i * 7919) % 257));
            rep.append_float64(double(i / 3) * 0.5);
            s16.append_int16(int16_t(i % 65536 - 32768));
            const char* few[] = {"", "naïve", nullptr, "v"};
            if (i % 5 == 2) txt.append_null();
            else if (i % 5 < 2) txt.append_bytes(few[i % 5]);
            else txt.append_bytes("v" + std::to_string(i % 4));
            i < 30 ? big.append_bytes(std::string(200'000, 'x') + std::to_string(i % 7)) : big.append_null();
            i % 13 == 0 ? flag.append_null() : flag.append_bool(i % 3 == 0);
            nothing.append_null();
        }
        auto batch = RecordBatch::make(schema, {k.finish(), runs.finish(), cyc.finish(), rep.finish(), s16.finish(),
                                                txt.finish(), big.finish(), flag.finish(), nothing.finish()});
        ASSERT_TRUE(batch.ok()) << batch.message();
        ASSERT_TRUE(sink.write(*batch).ok());
    }
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(done->rows, uint64_t(n));

    const std::string expected =
        "SELECT i AS k, (i // 1000) % 3 AS runs, CASE WHEN i % 11 = 0 THEN NULL ELSE (i * 7919) % 257 END::INTEGER "
        "AS cyc, ((i // 3) * 0.5)::DOUBLE AS rep, (i % 65536 - 32768)::SMALLINT AS s16, CASE i % 5 WHEN 0 THEN '' "
        "WHEN 1 THEN 'naïve' WHEN 2 THEN NULL ELSE 'v' || (i % 4) END AS txt, CASE WHEN i < 30 THEN repeat('x', "
        "200000) || (i % 7) END AS big, CASE WHEN i % 13 = 0 THEN NULL ELSE i % 3 = 0 END AS flag, NULL::BLOB AS "
        "nothing FROM range(" + std::to_string(n) + ") t(i)";
    EXPECT_EQ(f.mismatches(expected), "0,0");
    EXPECT_EQ(f.duck.one("SELECT bool_and(k = rn - 1) FROM (SELECT k, row_number() OVER () AS rn FROM read_parquet(" +
                         lit(f.file) + "))"),
              "true");
    const std::string file = "read_parquet(" + lit(f.file) + ")";
    const std::string want = "(" + expected + ")";
    for (const char* where : {"k >= 140000", "k < 5", "runs = 2", "cyc = 256", "cyc IS NULL", "rep > 70000",
                              "rep = 0", "s16 = -32768", "s16 > 32000", "txt = 'naïve'", "txt = ''", "txt > 'v2'",
                              "big = repeat('x', 200000) || '3'", "flag", "NOT flag", "nothing IS NOT NULL"}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(f.count(file, where), f.count(want, where));
    }
    // Which chunks took a dictionary: those of few values, in both groups.
    EXPECT_EQ(f.duck.one("SELECT string_agg(DISTINCT path_in_schema, ',' ORDER BY path_in_schema) FROM "
                         "parquet_metadata(" + lit(f.file) + ") WHERE encodings LIKE '%DICTIONARY%'"),
              "cyc,rep,runs,txt");
    EXPECT_EQ(f.duck.one("SELECT count(DISTINCT row_group_id) FROM parquet_metadata(" + lit(f.file) + ")"), "2");
    EXPECT_EQ(f.duck.one("SELECT string_agg(type, ',' ORDER BY column_id) FROM (SELECT DISTINCT column_id, type FROM "
                         "parquet_metadata(" + lit(f.file) + "))"),
              "INT64,INT64,INT32,DOUBLE,INT32,BYTE_ARRAY,BYTE_ARRAY,BOOLEAN,BYTE_ARRAY");
}

// Float bounds leave no value out of a filter: row groups holding NaN, only
// NaN and nulls, signed zeros, infinities and ordinary numbers.
TEST(ParquetSink, FloatBoundsLeaveNoValueOutOfAFilter) {
    const std::vector<std::vector<std::optional<double>>> groups = {
        {1.5, NAN, 3.0, std::nullopt},
        {NAN, std::nullopt, NAN, NAN},
        {-0.0, 0.0, -0.0, std::nullopt},
        {-INFINITY, 2.0, INFINITY, -7.25},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    auto schema = make_schema({{"d", Type::Float64, true}, {"f", Type::Float32, true}});
    FileAgainstQuery f;
    auto sink = ParquetSink::create(f.file, {.row_group_bytes = 1});  // a row group per row
    std::string values;
    for (const auto& g : groups) {
        ArrayBuilder d(Type::Float64), fl(Type::Float32);
        for (const auto& v : g) {
            v ? d.append_float64(*v) : d.append_null();
            v ? fl.append_float32(float(*v)) : fl.append_null();
            const std::string text = !v ? "NULL" : std::isnan(*v) ? "'nan'" : std::isinf(*v) ? (*v > 0 ? "'inf'" : "'-inf'")
                                                                     : std::signbit(*v) && *v == 0 ? "'-0.0'"
                                                                                                   : fmt_double(*v);
            values += (values.empty() ? "(" : ", (") + text + "::DOUBLE)";
        }
        ASSERT_TRUE(sink.write(*RecordBatch::make(schema, {d.finish(), fl.finish()})).ok());
    }
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    const std::string want = "(SELECT v AS d, v::FLOAT AS f FROM (VALUES " + values + ") t(v))";
    const std::string file = "read_parquet(" + lit(f.file) + ")";
    EXPECT_EQ(f.mismatches("FROM " + want), "0,0");
    for (const char* where : {"d > 5", "d < 0", "d = 0", "isnan(d)", "d = 'inf'", "d < -1e300", "d >= 1.5",
                              "f > 2.5", "isnan(f)", "f = 0", "f < -7"}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(f.count(file, where), f.count(want, where));
    }
}

// Dictionary ids of every width from 1 to 12 bits, in runs of every length
// from 1 to 40 that start at every position of a bit-packed group of eight:
// each row reads back as written.
TEST(ParquetSink, DictionaryIdsInRunsOfEveryLengthAndAlignmentReadBack) {
    for (const int width : {1, 2, 3, 7, 8, 9, 12}) {
        SCOPED_TRACE(width);
        const int distinct = width == 1 ? 2 : (1 << (width - 1)) + 1;
        std::vector<int32_t> want;
        for (int run = 0; want.size() < 30'000; ++run)
            for (int r = 0; r < 1 + run % 40; ++r) want.push_back(int32_t(run * 5 % distinct));
        // Every id used, so that the dictionary holds all `distinct` values.
        for (int v = 0; v < distinct; ++v) want.push_back(v);
        auto schema = make_schema({{"v", Type::Int32, true}});
        ArrayBuilder b(Type::Int32);
        for (int32_t v : want) b.append_int32(v);
        FileAgainstQuery f;
        auto sink = ParquetSink::create(f.file);
        ASSERT_TRUE(sink.write(*RecordBatch::make(schema, {b.finish()})).ok());
        ASSERT_TRUE(std::move(sink).finish().ok());
        EXPECT_EQ(f.duck.one("SELECT bool_or(encodings LIKE '%DICTIONARY%') FROM parquet_metadata(" + lit(f.file) + ")"),
                  "true");
        auto got = f.duck.q("SELECT v FROM read_parquet(" + lit(f.file) + ")");
        ASSERT_EQ(got.row_count(), want.size());
        size_t wrong = 0;
        for (size_t r = 0; r < want.size(); ++r) wrong += got.int64(0, r) != want[r];
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(ParquetSink, ALeftoverFileIsTruncatedAndTheNewFileIsPrivate) {
    TempDir dir;
    fs::path file = dir.path / "old.parquet";
    std::ofstream(file) << std::string(100000, 'x');
    chmod(file.c_str(), 0644);
    auto sink = ParquetSink::create(file);
    ASSERT_TRUE(sink.write(id_batch(0, 3)).ok());
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(uint64_t(st.st_size), done->bytes);
    Duck duck;
    EXPECT_EQ(duck.one("SELECT sum(id) FROM read_parquet(" + lit(file) + ")"), "3");
}

// The file made by an empty first batch is opened for the rows without a
// second truncation; whatever was written into it meanwhile does not stay.
TEST(ParquetSink, BytesWrittenIntoTheFileBeforeTheFirstRowsDoNotStay) {
    TempDir dir;
    fs::path file = dir.path / "grown.parquet";
    auto sink = ParquetSink::create(file);
    ASSERT_TRUE(sink.write(id_batch(0, 0)).ok());
    std::ofstream(file, std::ios::app) << std::string(5000, 'x');
    ASSERT_TRUE(sink.write(id_batch(0, 4)).ok());
    auto done = std::move(sink).finish();
    ASSERT_TRUE(done.ok()) << done.error().display();
    Duck duck;
    EXPECT_EQ(duck.one("SELECT sum(id) FROM read_parquet(" + lit(file) + ")"), "6");
}

TEST(ParquetSink, FailuresAreInternalWithTheStepAndTheCause) {
    TempDir dir;
    fs::path missing = dir.path / "gone" / "x.parquet";
    auto sink = ParquetSink::create(missing);
    auto r = sink.write(id_batch(0, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Internal);
    EXPECT_EQ(r.error().message, "open staging parquet " + missing.string() + ": No such file or directory");

    auto other = ParquetSink::create(dir.path / "mixed.parquet");
    ASSERT_TRUE(other.write(id_batch(0, 5)).ok());
    ArrayBuilder x(Type::Int32);
    x.append_int32(1);
    auto wrong = *RecordBatch::make(make_schema({{"id", Type::Int32, true}}), {x.finish()});
    auto bad = other.write(wrong);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().display(),
              "Internal: write parquet batch: the batch's schema differs from the staging file's schema");
    EXPECT_EQ(other.rows(), 5u);
}

// The file may not grow past 64 kB (the process's file size limit): the
// failed write reaches the caller as the step and the system's reason, and
// no complete file is left.
TEST(ParquetSink, AFileThatCannotGrowFailsTheWriteWithItsCause) {
    TempDir dir;
    fs::path file = dir.path / "full.parquet";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<WarehouseError> failed;
    {
        auto sink = ParquetSink::create(file, {.row_group_bytes = 100'000});
        for (int64_t b = 0; b < 100 && !failed; ++b)
            if (auto r = sink.write(id_batch(b * 10'000, 10'000)); !r.ok()) failed = r.error();
        if (!failed)
            if (auto done = std::move(sink).finish(); !done.ok()) failed = done.error();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, WarehouseErrorKind::Internal);
    const std::string reason = ": write " + file.string() + ": File too large";
    EXPECT_TRUE(failed->message.starts_with("write parquet batch" + reason) ||
                failed->message.starts_with("close parquet writer" + reason))
        << failed->message;
    Duck duck;
    EXPECT_FALSE(duck.con.query("SELECT count(*) FROM read_parquet(" + lit(file) + ")").ok());
}

TEST(ParquetSink, DroppingAnUnfinishedSinkLeavesNoReadableFile) {
    TempDir dir;
    fs::path file = dir.path / "dropped.parquet";
    {
        auto sink = ParquetSink::create(file);
        ASSERT_TRUE(sink.write(id_batch(0, 5000)).ok());
    }
    Duck duck;
    auto r = duck.con.query("SELECT count(*) FROM read_parquet(" + lit(file) + ")");
    EXPECT_FALSE(r.ok());
}

// The memory the sink gathers its chunks in hands a block back out for a
// request of at least half its size, whatever smaller request it served
// last, and never for a larger one.
TEST(ChunkMemory, ABlockGivenBackServesRequestsFromHalfItsSizeUpToItsWholeSize) {
    parquet::ChunkMemory memory;
    constexpr size_t kMiB = 1u << 20;
    void* a = memory.take(kMiB);
    std::memset(a, 1, kMiB);
    memory.give(a, kMiB);
    void* b = memory.take(600u << 10);
    EXPECT_EQ(b, a);
    memory.give(b, 600u << 10);
    void* c = memory.take(kMiB);  // the block is still known by its whole size
    EXPECT_EQ(c, a);
    std::memset(c, 2, kMiB);
    void* d = memory.take(kMiB + 1);
    EXPECT_NE(d, a);
    memory.give(c, kMiB);
    void* e = memory.take(400u << 10);  // less than half: a block of its own
    EXPECT_NE(e, a);
    memory.give(d, kMiB + 1);
    memory.give(e, 400u << 10);
}

}  // namespace
}  // namespace warehouse
