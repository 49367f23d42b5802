/*
 * Builds arrays value by value, assembles them into record batches and exports a slice, checking
 * the buffers themselves as well as the values read back. The builder tests reuse one builder
 * across finishes, since a finished array must stay intact while the next is built. The batch test
 * compares whole error messages, and the export test reads raw C structs as a consumer would,
 * releasing them at the end.
 */
#include "platform/arrow/builder.h"
#include "platform/arrow/record_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace platform::arrow;

// The first array has no null and so no bitmap at all. In the second the null comes at row 9, when
// nine valid rows have gone by unrecorded, so the builder must mark those as valid once it creates
// the bitmap.
TEST(ArrayBuilder, ValidityBitmapAppearsWithTheFirstNullAndCoversEarlierValues) {
    ArrayBuilder b(Type::Int32, 4);
    for (int i = 0; i < 10; ++i) b.append_int32(i * 7);
    Array none = b.finish();
    EXPECT_EQ(none.validity(), nullptr);
    EXPECT_EQ(none.null_count(), 0);

    for (int i = 0; i < 9; ++i) b.append_int32(i);
    b.append_null();
    b.append_int32(-5);
    Array a = b.finish();
    ASSERT_EQ(a.length(), 11);
    EXPECT_EQ(a.null_count(), 1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(a.is_null(i));
        EXPECT_EQ(a.value<int32_t>(i), i);
    }
    EXPECT_TRUE(a.is_null(9));
    EXPECT_EQ(a.value<int32_t>(10), -5);
    // Eleven rows need eleven bits, which round up to 2 bytes.
    EXPECT_EQ(a.validity()->size(), 2u);
}

// A builder takes its room at its first append, whichever append that is:
// one finished before any gives an empty array (with its one offset for
// texts) that a batch takes, and the next array, begun with a null, holds
// what was appended after.
TEST(ArrayBuilder, ABuilderFinishedBeforeAnyAppendGivesAnEmptyArrayAndBuildsOnAfterIt) {
    for (Type type : {Type::Boolean, Type::Int16, Type::Int32, Type::Int64, Type::Float32, Type::Float64, Type::Utf8,
                      Type::Binary}) {
        SCOPED_TRACE(int(type));
        ArrayBuilder b(type, 4, 4);
        Array empty = b.finish();
        EXPECT_EQ(empty.length(), 0);
        // Offsets are 32-bit and number one more than the rows, so zero rows still need one offset
        // of 4 bytes.
        if (is_variable_width(type)) EXPECT_EQ(empty.offsets()->size(), 4u);
        auto batch = RecordBatch::make(make_schema({{"c", type, true}}), {empty});
        EXPECT_TRUE(batch.ok());

        // A null as the very first append has to set up the value or offset room as well as the
        // bitmap; it takes row 0, so value i is found at row i + 1 below.
        b.append_null();
        for (int i = 0; i < 9; ++i) {
            switch (type) {
                case Type::Boolean: b.append_bool(i % 2 == 1); break;
                case Type::Int16: b.append_int16(int16_t(i)); break;
                case Type::Int32: b.append_int32(i); break;
                case Type::Int64: b.append_int64(i); break;
                case Type::Float32: b.append_float32(float(i)); break;
                case Type::Float64: b.append_float64(double(i)); break;
                // Utf8 and Binary get texts of 0 to 8 bytes, 36 in all, so the empty one stands
                // right after the null and must still read as not null.
                default: b.append_bytes(std::string(size_t(i), 'x')); break;
            }
        }
        Array a = b.finish();
        ASSERT_EQ(a.length(), 10);
        EXPECT_EQ(a.null_count(), 1);
        EXPECT_TRUE(a.is_null(0));
        for (int i = 0; i < 9; ++i) {
            EXPECT_FALSE(a.is_null(i + 1));
            if (type == Type::Boolean) EXPECT_EQ(a.bool_value(i + 1), i % 2 == 1);
            else if (type == Type::Int64) EXPECT_EQ(a.value<int64_t>(i + 1), i);
            else if (type == Type::Float64) EXPECT_EQ(a.value<double>(i + 1), double(i));
            else if (is_variable_width(type)) EXPECT_EQ(a.bytes(i + 1), std::string(size_t(i), 'x'));
        }
    }
    // Text written in place as the first append.
    ArrayBuilder text(Type::Utf8, 1, 1);
    // Writing in place goes in three steps: ask for room, fill it, then append_written with the
    // byte count, which is what turns the bytes into a row.
    char* room = text.room_for_bytes(5);
    std::memcpy(room, "hello", 5);
    text.append_written(5);
    Array t = text.finish();
    ASSERT_EQ(t.length(), 1);
    EXPECT_EQ(t.bytes(0), "hello");
}

TEST(ArrayBuilder, BooleansAreBitPackedAndStringsUseOffsets) {
    ArrayBuilder bools(Type::Boolean);
    for (int i = 0; i < 19; ++i) {
        if (i == 4) bools.append_null();
        else bools.append_bool(i % 3 == 0);
    }
    Array b = bools.finish();
    // The null at row 4 keeps its place among the values, so 19 rows take 19 bits, or 3 bytes.
    EXPECT_EQ(b.values()->size(), 3u);
    for (int i = 0; i < 19; ++i) {
        if (i == 4) EXPECT_TRUE(b.is_null(i));
        else EXPECT_EQ(b.bool_value(i), i % 3 == 0) << i;
    }

    ArrayBuilder text(Type::Utf8, 2, 2);
    text.append_bytes("héllo");
    text.append_null();
    text.append_bytes("");
    text.append_bytes("wörld, longer than the reservation");
    Array t = text.finish();
    ASSERT_EQ(t.length(), 4);
    EXPECT_EQ(t.bytes(0), "héllo");
    EXPECT_TRUE(t.is_null(1));
    // A null text has an empty range between its offsets, just like the empty text in row 2; the
    // validity bit alone tells the two apart.
    EXPECT_EQ(t.bytes(1), "");
    EXPECT_FALSE(t.is_null(2));
    EXPECT_EQ(t.bytes(2), "");
    EXPECT_EQ(t.bytes(3), "wörld, longer than the reservation");
    // Four rows give five offsets of 4 bytes each, the null row included.
    EXPECT_EQ(t.offsets()->size(), 5u * 4);
}

TEST(ArrayBuilder, FinishLeavesAnEmptyBuilderOfTheSameType) {
    ArrayBuilder b(Type::Float64);
    // NaN is an ordinary value here: row 0 holds it and is not null, while row 1 is null.
    b.append_float64(NAN);
    b.append_null();
    Array first = b.finish();
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.null_count(), 0);
    b.append_float64(2.5);
    Array second = b.finish();
    ASSERT_EQ(second.length(), 1);
    // The null of the first array must not carry over into the count or bitmap of the second.
    EXPECT_EQ(second.null_count(), 0);
    EXPECT_EQ(second.value<double>(0), 2.5);
    // Read only after the second array is built, so a builder that went on writing into the first
    // one's buffers would be caught.
    EXPECT_TRUE(std::isnan(first.value<double>(0)));
    EXPECT_TRUE(first.is_null(1));
}

TEST(RecordBatch, MakeRejectsMismatchedColumns) {
    auto schema = make_schema({{"a", Type::Int64, true}, {"b", Type::Utf8, false}});
    auto ints = [](int n) {
        ArrayBuilder b(Type::Int64);
        for (int i = 0; i < n; ++i) b.append_int64(i);
        return b.finish();
    };
    // The null is appended after the n texts, so texts(2, true) has 3 rows.
    auto texts = [](int n, bool with_null) {
        ArrayBuilder b(Type::Utf8);
        for (int i = 0; i < n; ++i) b.append_bytes("x");
        if (with_null) b.append_null();
        return b.finish();
    };
    struct Case {
        std::vector<Array> columns;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({{ints(2)}, "record batch: 1 columns for a schema of 2 fields"});
    cases.push_back({{ints(2), ints(2)}, "record batch: column 1 (\"b\") is Int64 but its field is Utf8"});
    cases.push_back({{ints(2), texts(3, false)}, "record batch: column 1 (\"b\") has 3 rows, column 0 has 2"});
    // Three ints match the three rows of the texts, so the lengths agree and the null in the
    // non-nullable field is the one thing wrong.
    cases.push_back({{ints(3), texts(2, true)}, "record batch: column 1 (\"b\") is not nullable but holds 1 nulls"});
    for (auto& c : cases) {
        auto r = RecordBatch::make(schema, std::move(c.columns));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.error);
    }
    auto ok = RecordBatch::make(schema, {ints(2), texts(2, false)});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->num_rows(), 2);
}

// Column n is null at rows 0, 5, 10 and 15, and row i of column s holds i bytes, so both a null
// count and a text length show which rows the slice covers.
TEST(CDataExport, SliceSharesBuffersAndCountsItsOwnNulls) {
    auto schema = make_schema({{"n", Type::Int16, true}, {"s", Type::Binary, false}});
    ArrayBuilder n(Type::Int16), s(Type::Binary);
    for (int i = 0; i < 20; ++i) {
        if (i % 5 == 0) n.append_null();
        else n.append_int16(int16_t(i));
        s.append_bytes(std::string(size_t(i), 'z'));
    }
    auto batch = RecordBatch::make(schema, {n.finish(), s.finish()});
    ASSERT_TRUE(batch.ok());

    ArrowArray arr;
    // Nine rows from row 8 are rows 8 to 16, which leaves out the nulls at 0 and 5.
    export_batch(*batch, 8, 9, &arr);
    EXPECT_EQ(arr.length, 9);
    ASSERT_EQ(arr.n_children, 2);
    const ArrowArray* c0 = arr.children[0];
    EXPECT_EQ(c0->offset, 8);
    EXPECT_EQ(c0->length, 9);
    EXPECT_EQ(c0->null_count, 2);  // rows 10 and 15
    EXPECT_EQ(c0->n_buffers, 2);
    // The pointer is that of the whole column, not moved on to row 8; the consumer adds the
    // child's offset itself.
    EXPECT_EQ(c0->buffers[1], batch->column(0).values()->data());
    const ArrowArray* c1 = arr.children[1];
    EXPECT_EQ(c1->n_buffers, 3);
    // Without nulls there is no bitmap, but its slot stays, as a null pointer, so offsets and data
    // keep their places at 1 and 2.
    EXPECT_EQ(c1->buffers[0], nullptr);
    EXPECT_EQ(c1->null_count, 0);
    const int32_t* offsets = static_cast<const int32_t*>(c1->buffers[1]);
    // The slice's first row is row 8 of the batch, whose text is 8 bytes long.
    EXPECT_EQ(offsets[c1->offset + 1] - offsets[c1->offset], 8);

    ArrowSchema sch;
    export_schema(batch->schema(), &sch);
    EXPECT_STREQ(sch.format, "+s");
    ASSERT_EQ(sch.n_children, 2);
    EXPECT_STREQ(sch.children[0]->format, "s");
    EXPECT_STREQ(sch.children[0]->name, "n");
    EXPECT_EQ(sch.children[0]->flags, ARROW_FLAG_NULLABLE);
    EXPECT_STREQ(sch.children[1]->format, "z");
    EXPECT_EQ(sch.children[1]->flags, 0);

    // The buffers outlive the batch until the consumer releases them.
    batch = platform::Err("gone");
    // Must come before the release, after which the children and their buffers may no longer be
    // touched.
    EXPECT_EQ(static_cast<const int16_t*>(c0->buffers[1])[9], 9);
    arr.release(&arr);
    // A null release pointer is how the C Data Interface marks a struct as released.
    EXPECT_EQ(arr.release, nullptr);
    sch.release(&sch);
}

}  // namespace
