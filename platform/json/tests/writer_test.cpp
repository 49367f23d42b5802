#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/reader.h"

namespace json {
namespace {

TEST(JsonWriter, FloatsInShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12.0f, "12.0"},
        {14.5f, "14.5"},
        {static_cast<double>(14.1f), "14.100000381469727"},
        {static_cast<double>(12.3f), "12.300000190734863"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.25e17, "1.25e17"},
        {123456.789, "123456.789"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1.5e300, "1.5e300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(Value(c.value)), c.text) << c.value;
        if (std::isfinite(c.value)) {
            auto back = parse(c.text);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->as_double(), c.value) << c.text;
        }
    }
}

TEST(JsonWriter, PlainDecimalNeverUsesAnExponent) {
    EXPECT_EQ(plain_decimal(8080.0), "8080.0");
    EXPECT_EQ(plain_decimal(1e21), "1000000000000000000000.0");
    EXPECT_EQ(plain_decimal(1e-7), "0.0000001");
    EXPECT_EQ(plain_decimal(-2.5), "-2.5");
    EXPECT_EQ(plain_decimal(static_cast<double>(14.1f)), "14.100000381469727");
}

TEST(JsonWriter, MinimalEscapes) {
    EXPECT_EQ(to_string(Value("q\" b\\ \n\t\r\b\f \x01\x1f \x7f caf\xC3\xA9 /")),
              "\"q\\\" b\\\\ \\n\\t\\r\\b\\f \\u0001\\u001f \x7f caf\xC3\xA9 /\"");
}

TEST(JsonWriter, PrettyLayoutWithTwoSpaces) {
    Value v = Object{
        {"a", 1},
        {"empty_object", Object{}},
        {"empty_array", Array{}},
        {"list", Array{Value(true), Value(), Value(Object{{"k", 2.5}})}},
    };
    EXPECT_EQ(to_pretty_string(v),
              "{\n"
              "  \"a\": 1,\n"
              "  \"empty_object\": {},\n"
              "  \"empty_array\": [],\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null,\n"
              "    {\n"
              "      \"k\": 2.5\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(to_string(v), R"({"a":1,"empty_object":{},"empty_array":[],"list":[true,null,{"k":2.5}]})");
    EXPECT_EQ(to_pretty_string(Object{}), "{}");
}

TEST(JsonWriter, StreamingMatchesValueWriting) {
    std::string out;
    Writer w(out, 2);
    w.begin_object();
    w.key("n");
    w.integer(-3);
    w.key("xs");
    w.begin_array();
    w.unsigned_integer(18446744073709551615u);
    w.number(0.5);
    w.string("s");
    w.end_array();
    w.end_object();
    Value v = Object{{"n", -3}, {"xs", Array{Value(uint64_t{18446744073709551615u}), Value(0.5), Value("s")}}};
    EXPECT_EQ(out, to_pretty_string(v));
}

}  // namespace
}  // namespace json
