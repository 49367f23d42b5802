/*
 * Checks how values compare and convert, how objects keep their keys in order through replacing
 * and erasing, and how copying, moving and merging treat nested data. Most cases build values
 * directly; the merge cases parse short texts and compare the written result, so they also depend
 * on the reader and writer.
 */
#include "platform/json/value.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace json {
namespace {

TEST(JsonValue, IntegersAndFloatsAreDistinct) {
    EXPECT_FALSE(Value(15) == Value(15.0));
    EXPECT_TRUE(Value(15) == Value(uint64_t{15}));
    EXPECT_TRUE(Value(-3) == Value(int64_t{-3}));
    // The unsigned number is 2 to the power 64 minus 1, whose bits equal those of -1 in 64 bits,
    // so comparing bits alone would wrongly match.
    EXPECT_FALSE(Value(-1) == Value(uint64_t{18446744073709551615u}));
    EXPECT_EQ(Value(uint64_t{18446744073709551615u}).as_i64(), std::nullopt);
    EXPECT_EQ(Value(-5).as_u64(), std::nullopt);
    EXPECT_EQ(Value(-5).as_i64(), -5);
    // Widening a float is exact, so the result is the double nearest to nothing but 14.1f itself,
    // which differs from the double 14.1.
    EXPECT_EQ(Value(14.1f).as_double(), static_cast<double>(14.1f));
}

TEST(JsonValue, ObjectKeepsInsertionOrderAndReplacesInPlace) {
    Object o;
    o.insert_or_assign("z", 1);
    o.insert_or_assign("a", 2);
    o.insert_or_assign("m", 3);
    o.insert_or_assign("a", 20);
    std::string order;
    for (const auto& [k, v] : o) order += k + "=" + std::to_string(*v.as_i64()) + " ";
    EXPECT_EQ(order, "z=1 a=20 m=3 ");
    EXPECT_TRUE(o.erase("z"));
    EXPECT_FALSE(o.erase("z"));
    EXPECT_EQ(o.entry(0).first, "a");
    o["new"] = true;
    EXPECT_EQ(o.entry(2).first, "new");
}

TEST(JsonValue, LargeObjectLookupsThroughTheIndex) {
    Object o;
    for (int i = 0; i < 1000; ++i) o.insert_or_assign("k" + std::to_string(i), i);
    for (int i = 0; i < 1000; i += 37) ASSERT_EQ(*o.find("k" + std::to_string(i))->as_i64(), i);
    EXPECT_EQ(o.find("k1000"), nullptr);
    o.insert_or_assign("k500", -1);
    EXPECT_EQ(o.size(), 1000u);
    EXPECT_EQ(*o.find("k500")->as_i64(), -1);
    ASSERT_TRUE(o.erase("k3"));
    EXPECT_EQ(o.find("k3"), nullptr);
    EXPECT_EQ(*o.find("k999")->as_i64(), 999);
    // Erasing k3 moves later entries down by one, so position 3 now holds k4 and lookups by key
    // must follow the shift.
    EXPECT_EQ(o.entry(3).first, "k4");
}

TEST(JsonValue, ObjectEqualityIgnoresOrder) {
    Value a = Object{{"x", 1}, {"y", Array{Value(true), Value()}}};
    Value b = Object{{"y", Array{Value(true), Value()}}, {"x", 1}};
    EXPECT_TRUE(a == b);
    b.as_object()["x"] = 1.0;
    EXPECT_FALSE(a == b);
}

TEST(JsonValue, CopiesAreDeepAndSelfMoveIsSafe) {
    Value a = Array{Value("s"), Value(Object{{"k", "v"}})};
    Value b = a;
    b.as_array()[1].as_object()["k"] = "changed";
    EXPECT_EQ(a.as_array()[1].find("k")->as_string(), "v");
    // The source lives inside the array being replaced, so its contents must be taken out before
    // the old array is destroyed.
    a = std::move(a.as_array()[1]);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a.find("k")->as_string(), "v");
}

// Only objects merge; arrays, scalars and null in the overlay replace the old entry whole. If
// either top level is not an object, the target stays unchanged.
TEST(JsonValue, MergeObjectsKeyByKeyAtEveryDepth) {
    struct Case {
        const char* target;
        const char* overlay;
        const char* merged;
    } cases[] = {
        {R"({"a": {"b": 1, "c": 2}})", R"({"a": {"b": 5}, "d": [1, {"x": 1}]})", R"({"a":{"b":5,"c":2},"d":[1,{"x":1}]})"},
        {R"({"a": {"b": 1}, "z": 0})", R"({"a": null})", R"({"a":null,"z":0})"},
        {R"({"a": 3})", R"({"a": {"b": {"c": 1}}})", R"({"a":{"b":{"c":1}}})"},
        {R"({"a": [1, 2, 3]})", R"({"a": [9]})", R"({"a":[9]})"},
        {R"({"a": 1})", R"([{"a": 2}])", R"({"a":1})"},
        {R"({"a": 1})", "5", R"({"a":1})"},
        {"[1]", R"({"a": 2})", "[1]"},
        {"null", R"({"a": 2})", "null"},
    };
    for (const Case& c : cases) {
        Value target = *parse(c.target);
        merge_objects(target, *parse(c.overlay));
        EXPECT_EQ(to_string(target), c.merged) << c.target << " + " << c.overlay;
    }
}

}  // namespace
}  // namespace json
