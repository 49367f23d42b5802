#include "platform/json/record.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/json/reader.h"

namespace json {
namespace {

Value doc(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r) << text;
    return r ? *r : Value();
}

template <class T>
std::string message_of(const ReadResult<T>& r) {
    return r ? std::string("ok") : r.message();
}

TEST(JsonRecord, ScalarMessages) {
    struct Case {
        std::string text;
        std::string (*read)(const Value&);
        std::string message;
    } cases[] = {
        {"true", [](const Value& v) { return message_of(read_f32(v)); }, "invalid type: boolean `true`, expected f32"},
        {"70000", [](const Value& v) { return message_of(read_u16(v)); }, "invalid value: integer `70000`, expected u16"},
        {"-1", [](const Value& v) { return message_of(read_u16(v)); }, "invalid value: integer `-1`, expected u16"},
        {"8080.0", [](const Value& v) { return message_of(read_u16(v)); }, "invalid type: floating point `8080.0`, expected u16"},
        {"1e3", [](const Value& v) { return message_of(read_u16(v)); }, "invalid type: floating point `1000.0`, expected u16"},
        {"\"8080\"", [](const Value& v) { return message_of(read_u16(v)); }, "invalid type: string \"8080\", expected u16"},
        {"65535", [](const Value& v) { return message_of(read_u16(v)); }, "ok"},
        {"-5", [](const Value& v) { return message_of(read_u64(v)); }, "invalid value: integer `-5`, expected u64"},
        {"1", [](const Value& v) { return message_of(read_bool(v)); }, "invalid type: integer `1`, expected a boolean"},
        {"null", [](const Value& v) { return message_of(read_string(v)); }, "invalid type: null, expected a string"},
        {"null", [](const Value& v) { return message_of(read_optional_string(v)); }, "ok"},
        {"[]", [](const Value& v) { return message_of(read_optional_string(v)); }, "invalid type: sequence, expected a string"},
        {"{}", [](const Value& v) { return message_of(read_string_list(v)); }, "invalid type: map, expected a sequence"},
        {"[\"a\", 2]", [](const Value& v) { return message_of(read_string_list(v)); }, "invalid type: integer `2`, expected a string"},
        {R"("say \"hi\" \\ now")", [](const Value& v) { return message_of(read_bool(v)); },
         R"(invalid type: string "say \"hi\" \\ now", expected a boolean)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(doc(c.text)), c.message) << c.text;
}

TEST(JsonRecord, FloatsRoundToNearestSingle) {
    EXPECT_EQ(*read_f32(doc("14.1")), 14.1f);
    EXPECT_EQ(*read_f32(doc("15")), 15.0f);
    EXPECT_EQ(*read_f32(doc("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*read_f32(doc("-1e39")), -std::numeric_limits<float>::infinity());
}

TEST(JsonRecord, UnitVariants) {
    constexpr std::array<std::string_view, 2> names = {"macos", "windows"};
    struct Case {
        std::string text;
        std::string outcome;
    } cases[] = {
        {"\"windows\"", "1"},
        {"{\"macos\": null}", "0"},
        {"\"linux\"", "unknown variant `linux`, expected `macos` or `windows`"},
        {"{}", "invalid value: map, expected map with a single key"},
        {"{\"macos\": null, \"windows\": null}", "invalid value: map, expected map with a single key"},
        {"{\"macos\": 1}", "invalid type: integer `1`, expected unit"},
        {"{\"linux\": 1}", "unknown variant `linux`, expected `macos` or `windows`"},
        {"3", "invalid type: integer `3`, expected string or map"},
    };
    for (const Case& c : cases) {
        auto r = read_unit_variant(doc(c.text), names);
        EXPECT_EQ(r ? std::to_string(*r) : r.message(), c.outcome) << c.text;
    }
    constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
    EXPECT_EQ(read_unit_variant(Value("x"), three).message(), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

TEST(JsonRecord, ObjectAndPositionalForms) {
    constexpr std::array<Field, 3> fields = {Field{"name", true}, Field{"size"}, Field{"kind", true}};
    struct Rec {
        std::string name = "-";
        double size = 1;
        std::string kind = "-";
    };
    auto read = [&](const Value& v) -> std::string {
        Rec rec;
        auto r = read_record(v, "Thing", fields, [&](size_t i, const Value& f) -> ReadResult<void> {
            if (i == 1) {
                auto d = read_f64(f);
                if (!d) return d.error();
                rec.size = *d;
                return {};
            }
            auto s = read_string(f);
            if (!s) return s.error();
            (i == 0 ? rec.name : rec.kind) = *s;
            return {};
        });
        if (!r) return r.message();
        return rec.name + "/" + std::to_string(static_cast<int>(rec.size)) + "/" + rec.kind;
    };
    struct Case {
        std::string text;
        std::string outcome;
    } cases[] = {
        {R"({"kind": "k", "extra": [1, {}], "name": "n"})", "n/1/k"},
        {R"({"size": 3})", "missing field `name`"},
        {R"({"name": "n"})", "missing field `kind`"},
        {R"({"name": 5, "kind": 6})", "invalid type: integer `5`, expected a string"},
        {R"(["n", 2, "k"])", "n/2/k"},
        {R"(["n", 2])", "invalid length 2, expected struct Thing with 3 elements"},
        {R"([])", "invalid length 0, expected struct Thing with 3 elements"},
        {R"(["n", 2, "k", 4])", "invalid length 4, expected fewer elements in array"},
        {R"(null)", "invalid type: null, expected struct Thing"},
        {R"("text")", "invalid type: string \"text\", expected struct Thing"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(doc(c.text)), c.outcome) << c.text;
}

}  // namespace
}  // namespace json
