/*
 * Runs short JSON texts through the readers and compares each outcome with an expected string,
 * which is a printed value on success or the exact error message on failure. The sample types
 * describe their fields or variants in constant tables, handed out by the json_record,
 * json_variants and json_enum overloads. The same tables serve three routes: a value parsed
 * beforehand, a buffered copy, and the text itself. The routes disagree on repeated keys, surplus
 * elements and some wrong kinds, and errors read from text also carry a line and column, so many
 * cases hold a separate expectation for each route. Rewording a message in the readers therefore
 * means changing it here too.
 */
#include "platform/json/record.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace json {
namespace {

// A text that does not parse is recorded as a failure without stopping the test, and a default
// Value stands in for it. An ASSERT macro could not be used here, since it returns nothing from a
// function that must return a Value.
Value doc(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r) << text;
    return r ? *r : Value();
}

// Turns results of different types into one string so that they fit the same table. Success
// becomes "ok" and drops the value, so a row expecting "ok" proves only that the read was
// accepted.
template <class T>
std::string message_of(const ReadResult<T>& r) {
    return r ? std::string("ok") : r.message();
}

TEST(JsonRecord, ScalarMessages) {
    struct Case {
        std::string text;
        // Lambdas without captures convert to this plain pointer type, so each row can pick its
        // own reader although the readers return different types.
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
    // The text is parsed first, so a row sees how the parser classed the number: 1e3 arrives as a
    // floating point value and is refused as a type, while 70000 arrives as an integer and is
    // refused as a value.
    for (const Case& c : cases) EXPECT_EQ(c.read(doc(c.text)), c.message) << c.text;
}

TEST(JsonRecord, FloatsRoundToNearestSingle) {
    EXPECT_EQ(*read_f32(doc("14.1")), 14.1f);
    EXPECT_EQ(*read_f32(doc("15")), 15.0f);
    // 1e39 fits a double but lies beyond the largest finite float, about 3.4e38. Reading it gives
    // infinity with the sign kept, not an error.
    EXPECT_EQ(*read_f32(doc("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*read_f32(doc("-1e39")), -std::numeric_limits<float>::infinity());
}

TEST(JsonRecord, UnitVariants) {
    // The reader returns a position in this list, so "windows" gives 1 and the map form {"macos":
    // null} gives 0.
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
        // A successful index is printed as digits, which cannot be confused with an error message,
        // so one column can hold both outcomes.
        EXPECT_EQ(r ? std::to_string(*r) : r.message(), c.outcome) << c.text;
    }
    // Two names are joined with "or", as in the table above; with three the wording changes to
    // "one of" and a comma list.
    constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
    EXPECT_EQ(read_unit_variant(Value("x"), three).message(), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

// A record of three fields: a required text, a defaulted number, a
// required text.
struct Thing {
    // The dash marks a text field that was never filled, and the size of 1 shows up in the outcome
    // when the input leaves it out.
    std::string name = "-";
    double size = 1;
    std::string kind = "-";
};

// The order here is also the order of the array form, so ["n", 2, "k"] fills name, size and kind.
// It decides which missing field is reported as well: {"size": 3} lacks both required fields and
// names `name`, the earlier one.
constexpr FieldDesc kThingFields[] = {
    field<&Thing::name>("name", Presence::Required),
    field<&Thing::size>("size"),
    field<&Thing::kind>("kind", Presence::Required),
};
// The string is what error messages show after "expected struct".
constexpr RecordDesc kThing{"Thing", kThingFields};
// The pointer is unnamed and never read; its type alone selects the overload for Thing. The
// returned reference stays valid because the descriptor has static storage.
const RecordDesc& json_record(const Thing*) { return kThing; }

TEST(JsonRecord, ObjectAndPositionalForms) {
    // Prints the three fields with slashes between them, or the message. The cast to int keeps the
    // text short, since std::to_string would print the double 1 as 1.000000.
    auto read = [&](const Value& v) -> std::string {
        auto r = from_value<Thing>(v);
        if (!r) return r.message();
        return r->name + "/" + std::to_string(static_cast<int>(r->size)) + "/" + r->kind;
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
    // The array form has two different length errors. Too few elements names the struct and its 3
    // elements, while a fourth element gives "expected fewer elements in array".
    for (const Case& c : cases) EXPECT_EQ(read(doc(c.text)), c.outcome) << c.text;
}

// A document with every presence and the kinds records use: a nested
// record of optional members, a unit enumeration, a list, a small integer.
enum class Mode : uint8_t { Dark = 0, Light = 1 };
// Must stay in the order of the enumerators of Mode, because a name is matched to its position:
// "light" is at index 1 and Mode::Light is 1. Swapping two entries here would still compile but
// would read "light" as Dark.
constexpr std::array<std::string_view, 2> kModeNames = {"dark", "light"};
std::span<const std::string_view> json_variants(const Mode*) { return kModeNames; }

// Both members may be null or absent, and either case leaves them empty, which summary prints as a
// dash.
struct Inner {
    std::optional<float> size;
    std::optional<std::string> family;
};
// Optional presence lets a key be left out of an object, but not an element out of an array: [1]
// fails with length 1, while [1, "F"] and [null, null] are read.
constexpr FieldDesc kInnerFields[] = {
    field<&Inner::size>("size", Presence::Optional),
    field<&Inner::family>("family", Presence::Optional),
};
constexpr RecordDesc kInner{"Inner", kInnerFields};
const RecordDesc& json_record(const Inner*) { return kInner; }

// The members with initializers keep them when their key is absent, so a document giving only name
// and tags prints as "a dark - - - [] 7".
struct Doc {
    std::string name;
    Mode mode = Mode::Dark;
    std::optional<std::string> author;
    Inner inner;
    std::vector<std::string> tags;
    uint16_t port = 7;
    // Takes JSON of whatever shape, which the nesting test below relies on. It is not part of
    // summary, so a wrong value here would not show in the tables.
    Value data;
};
// Only name and tags are required. In array form tags has index 4 and the three fields between
// them have defaults, so ["a"] is reported as length 4, the place of tags, and not as length 1.
constexpr FieldDesc kDocFields[] = {
    field<&Doc::name>("name", Presence::Required),  field<&Doc::mode>("mode"),
    field<&Doc::author>("author"),                  field<&Doc::inner>("inner"),
    field<&Doc::tags>("tags", Presence::Required),  field<&Doc::port>("port"),
    field<&Doc::data>("data"),
};
constexpr RecordDesc kDoc{"Doc", kDocFields};
const RecordDesc& json_record(const Doc*) { return kDoc; }

// Prints name, mode, author, inner size, inner family, tags and port in that order, with a
// semicolon after each tag, as in "a light me - - [t;] 7". The size is cut to a whole number. An
// empty optional and one holding a dash would look the same.
std::string summary(const Doc& d) {
    std::string s = d.name + (d.mode == Mode::Light ? " light " : " dark ") + d.author.value_or("-") + " ";
    s += d.inner.size ? std::to_string(static_cast<int>(*d.inner.size)) : "-";
    s += " " + d.inner.family.value_or("-") + " [";
    for (const std::string& t : d.tags) s += t + ";";
    return s + "] " + std::to_string(d.port);
}

TEST(JsonRecord, OneTableReadFromTextAndFromAValue) {
    // Members after this prefix start at column 27 (index 26).
    const std::string p = R"({"name": "a", "tags": [], )";
    // A scalar of the wrong kind or range is placed at its last character: after the prefix, the
    // key "port", its colon and a space fill columns 27 to 34, so 70000 covers 35 to 39 and the
    // error says 39. A container that is refused before it is entered is placed one column earlier
    // than its bracket: the {} given for tags opens at column 23 and the error says 22.
    struct Case {
        std::string text;
        // Reading text meets the keys one by one, so it can refuse a repeated name, at the closing
        // quote of the second key or one column on when a space precedes the colon. The parsed
        // value has already kept the last "name" only, so the same text reads as b there.
        std::string from_text;
        std::string from_value;  // empty: the text is no JSON value
    } cases[] = {
        {"{}", "missing field `name` at line 1 column 2", "missing field `name`"},
        {R"({"name": "a"})", "missing field `tags` at line 1 column 13", "missing field `tags`"},
        {R"({"tags": [], "name": "a", "x": {"deep": [1, {}]}, "x": 2})", "a dark - - - [] 7", "a dark - - - [] 7"},
        // The second key fails before its value, which is not even JSON.
        {R"({"name": "a", "name": })", "duplicate field `name` at line 1 column 20", ""},
        {R"({"name": "a", "name" : "b", "tags": []})", "duplicate field `name` at line 1 column 21", "b dark - - - [] 7"},
        {"{\n  \"name\": 5,\n  \"tags\": []\n}", "invalid type: integer `5`, expected a string at line 2 column 11",
         "invalid type: integer `5`, expected a string"},
        {R"({"name": null, "tags": []})", "invalid type: null, expected a string at line 1 column 13",
         "invalid type: null, expected a string"},
        {p + R"("mode": "Light"})", "unknown variant `Light`, expected `dark` or `light` at line 1 column 41",
         "unknown variant `Light`, expected `dark` or `light`"},
        {p + R"("mode": null})", "expected value at line 1 column 35", "invalid type: null, expected string or map"},
        {p + R"("mode": 3})", "expected value at line 1 column 35", "invalid type: integer `3`, expected string or map"},
        {p + R"("mode": {"light": null}})", "a light - - - [] 7", "a light - - - [] 7"},
        {p + R"("mode": {"light": null, "dark": null}})", "expected value at line 1 column 48",
         "invalid value: map, expected map with a single key"},
        {p + R"("mode": {}})", "expected value at line 1 column 36", "invalid value: map, expected map with a single key"},
        {p + R"("mode": {"light": 1}})", "invalid type: integer `1`, expected unit at line 1 column 45",
         "invalid type: integer `1`, expected unit"},
        {p + R"("mode": {"Dark": null}})", "unknown variant `Dark`, expected `dark` or `light` at line 1 column 41",
         "unknown variant `Dark`, expected `dark` or `light`"},
        {p + R"("port": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 39",
         "invalid value: integer `70000`, expected u16"},
        {p + R"("port": 80.0})", "invalid type: floating point `80.0`, expected u16 at line 1 column 38",
         "invalid type: floating point `80.0`, expected u16"},
        {p + R"("author": null, "inner": {"size": 14, "family": null}})", "a dark - 14 - [] 7", "a dark - 14 - [] 7"},
        {p + R"("inner": {"size": true}})", "invalid type: boolean `true`, expected f32 at line 1 column 48",
         "invalid type: boolean `true`, expected f32"},
        {p + R"("inner": {"size": "14"}})", "invalid type: string \"14\", expected f32 at line 1 column 48",
         "invalid type: string \"14\", expected f32"},
        {p + R"("inner": null})", "invalid type: null, expected struct Inner at line 1 column 39",
         "invalid type: null, expected struct Inner"},
        {p + R"("inner": [1]})", "invalid length 1, expected struct Inner with 2 elements at line 1 column 38",
         "invalid length 1, expected struct Inner with 2 elements"},
        {p + R"("inner": [1, "F"]})", "a dark - 1 F [] 7", "a dark - 1 F [] 7"},
        {R"({"name": "a", "tags": "x"})", "invalid type: string \"x\", expected a sequence at line 1 column 25",
         "invalid type: string \"x\", expected a sequence"},
        {R"({"name": "a", "tags": {}})", "invalid type: map, expected a sequence at line 1 column 22",
         "invalid type: map, expected a sequence"},
        {R"({"name": "a", "tags": ["x", 2]})", "invalid type: integer `2`, expected a string at line 1 column 29",
         "invalid type: integer `2`, expected a string"},
        // Positional: defaulted fields may be left out, others not; the
        // length named is the place of the first field missing.
        {R"(["a"])", "invalid length 4, expected struct Doc with 7 elements at line 1 column 5",
         "invalid length 4, expected struct Doc with 7 elements"},
        {R"(["a", "light", "me", [null, null], ["t"]])", "a light me - - [t;] 7", "a light me - - [t;] 7"},
        {R"(["a", "light", "me", [null, null], ["t"], 1, {}, 2])", "trailing characters at line 1 column 50",
         "invalid length 8, expected fewer elements in array"},
        {R"(["a", "light", "me", [null, null], ["t"], 1, {},])", "trailing comma at line 1 column 49", ""},
        {R"({"name": "a", "tags": []} {})", "trailing characters at line 1 column 27", ""},
        {"   ", "EOF while parsing a value at line 1 column 3", ""},
        {R"("doc")", "invalid type: string \"doc\", expected struct Doc at line 1 column 5",
         "invalid type: string \"doc\", expected struct Doc"},
        // What only building a value refuses passes when an unknown key's
        // value is skipped.
        {p + R"("x": [1e400, "\udc00"]})", "a dark - - - [] 7", ""},
        {p + R"("x": [1,]})", "expected value at line 1 column 35", ""},
        {p + R"("x": {"a": 1,}})", "key must be a string at line 1 column 40", ""},
    };
    // Each row runs twice from the same text: once directly and once through a parsed value. Both
    // expectations must be kept in step when a row is edited.
    for (const Case& c : cases) {
        auto t = from_text<Doc>(c.text);
        EXPECT_EQ(t ? summary(*t) : t.error().message, c.from_text) << c.text;
        auto parsed = parse(c.text);
        // An empty expectation also asserts that parsing fails, so it cannot be used to skip the
        // second half of a row. The continue is needed because there is then no value to read.
        if (c.from_value.empty()) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        // Fatal because the next line dereferences the result. It leaves the whole test, so later
        // rows are not run.
        ASSERT_TRUE(parsed) << c.text;
        auto v = from_value<Doc>(*parsed);
        EXPECT_EQ(v ? summary(*v) : v.message(), c.from_value) << c.text;
    }
}

// The copy a reader buffers before it knows how to read a value.
ParseResult<Buffered> buffer(std::string_view text) {
    // The copy is returned only if both the read and the reader's finish succeed. An error from
    // the first step travels back inside b, and one from the second is converted into the result
    // type.
    TextReader reader(text);
    TextSource source(reader);
    auto b = source.read_buffered();
    if (!b) return b;
    if (auto r = reader.finish(); !r) return r.error();
    return b;
}

// Has a single field so that the singular "1 element" in the length message can be checked.
struct One {
    std::string a;
};
constexpr FieldDesc kOneFields[] = {field<&One::a>("a", Presence::Required)};
constexpr RecordDesc kOne{"One", kOneFields};
const RecordDesc& json_record(const One*) { return kOne; }

// A buffered copy reads like a parsed value, except that it still holds a
// repeated key and words elements left over by the count the record took.
TEST(JsonRecord, BufferedCopyKeepsRepeatedKeys) {
    const std::string p = R"({"name": "a", "tags": [], )";
    // Repeated keys matter only where a record reads them. A second "size" inside inner is
    // refused, yet the repeated "x" below the unknown key "x" passes, because that part is never
    // matched against fields.
    struct Case {
        std::string text;
        std::string from_buffered;
        std::string from_value;
    } cases[] = {
        {R"({"name": "a", "name": "b", "tags": []})", "duplicate field `name`", "b dark - - - [] 7"},
        {p + R"("inner": {"size": 1, "size": 1}})", "duplicate field `size`", "a dark - 1 - [] 7"},
        {R"(["a", "light", "me", [null, null], ["t"], 1, {}, 2])", "invalid length 8, expected 7 elements in sequence",
         "invalid length 8, expected fewer elements in array"},
        {p + R"("mode": {"light": null}, "x": {"x": 1, "x": 2}})", "a light - - - [] 7", "a light - - - [] 7"},
        {p + R"("mode": {"light": 1}})", "invalid type: integer `1`, expected unit",
         "invalid type: integer `1`, expected unit"},
        {p + R"("mode": [1]})", "invalid type: sequence, expected string or map",
         "invalid type: sequence, expected string or map"},
        {p + R"("inner": "x"})", "invalid type: string \"x\", expected struct Inner",
         "invalid type: string \"x\", expected struct Inner"},
        {R"({"tags": [], "name": {}})", "invalid type: map, expected a string", "invalid type: map, expected a string"},
    };
    for (const Case& c : cases) {
        auto b = buffer(c.text);
        // The streamed error is evaluated only when the assertion fails, so error() is not called
        // on a good result.
        ASSERT_TRUE(b) << c.text << ": " << b.error().message;
        auto r = from_buffered<Doc>(*b);
        EXPECT_EQ(r ? summary(*r) : r.message(), c.from_buffered) << c.text;
        // Converting to a value folds repeated keys together, with the last one winning. That is
        // why {"name": "a", "name": "b", "tags": []} is a duplicate error from the copy but reads
        // as b from here.
        auto v = from_value<Doc>(b->to_value());
        EXPECT_EQ(v ? summary(*v) : v.message(), c.from_value) << c.text;
    }
    EXPECT_EQ(from_buffered<One>(*buffer(R"(["x", "y"])")).message(), "invalid length 2, expected 1 element in sequence");

    // Written as a parse would give it: first place, last value.
    EXPECT_EQ(to_string(buffer(R"({"a": 1, "b": [true, {"c": null}], "a": 2.5})")->to_value()), R"({"a":2.5,"b":[true,{"c":null}]})");
    // Goes the other way, from a parsed value to a copy and back. The key "b" must still come
    // before "a", and the empty object must survive.
    EXPECT_EQ(to_string(Buffered::of(*parse(R"({"b": [1, "x"], "a": {}})")).to_value()), R"({"b":[1,"x"],"a":{}})");
}

// The limit is 128 open brackets: 128 are accepted, and the 129th is refused at its own column. A
// trailing comma is placed at the bracket after it, column 10 in {"a": [1,]}. The same mistake
// under a skipped key is worded "expected value" instead.
TEST(JsonRecord, BufferingTextCountsNestingAndKeepsSyntaxErrors) {
    auto deep = buffer(std::string(129, '[') + std::string(129, ']'));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 129");
    EXPECT_TRUE(buffer(std::string(128, '[') + std::string(128, ']')));
    auto comma = buffer(R"({"a": [1,]})");
    ASSERT_FALSE(comma);
    EXPECT_EQ(comma.error().message, "trailing comma at line 1 column 10");
}

TEST(JsonRecord, TextErrorsCarryTheirPlace) {
    // The line break restarts the column count. On the second line the number -1 takes columns 22
    // and 23, and the error names 23, its last character. The reason holds the message without the
    // place, which has its own fields.
    auto r = from_text<Doc>("{\"name\": \"a\",\n \"tags\": [], \"port\": -1}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, "invalid value: integer `-1`, expected u16");
    EXPECT_EQ(r.error().line, 2u);
    EXPECT_EQ(r.error().column, 23u);
}

TEST(JsonRecord, NestingLimitCountsWhatIsReadButNotWhatIsSkipped) {
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The same 200 brackets pass under the unknown key "x", whose value is skipped, but exceed the
    // limit of 128 under "data", where a Value must be built. Reading them as a bare Value fails
    // too, so the limit does not depend on the record around it.
    EXPECT_TRUE(from_text<Doc>(R"({"name": "a", "tags": [], "x": )" + deep + "}"));
    auto read = from_text<Doc>(R"({"name": "a", "tags": [], "data": )" + deep + "}");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().reason, "recursion limit exceeded");
    auto kept = from_text<Value>(deep);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().reason, "recursion limit exceeded");
}

// An enumeration with every kind of variant, read from a parsed value, from
// a buffered copy and from text.
struct Shape {
    // The numbering from 0 must match the order of the variant table, since an index is cast
    // straight to this type.
    enum class Kind : uint8_t { Dot, Radius, Box };
    Kind kind = Kind::Dot;
    // The payloads of all variants live side by side in one object, and those that the chosen
    // variant does not use keep these initial values. The 1 in h reveals a Box read without that
    // key.
    double radius = 0;
    uint32_t w = 0;
    uint32_t h = 1;
    // Compares every member, so the checks at the end of the variant test also prove that members
    // of the other variants were left alone.
    friend bool operator==(const Shape&, const Shape&) = default;
};

constexpr FieldDesc kBoxFields[] = {
    field<&Shape::w>("w", Presence::Required),
    field<&Shape::h>("h"),
};
// Messages put "struct" before this name, so beginning it with "variant" yields "expected struct
// variant Shape::Box".
constexpr RecordDesc kBoxRecord{"variant Shape::Box", kBoxFields};
// A plain entry has no data, Radius stores one value into a single field, and Box hands its data
// to a record table. Entries must follow the order of Kind; new ones go in the same place in both.
constexpr VariantDesc kShapeVariants[] = {
    {"Dot"},
    {"Radius", Payload::Newtype, field<&Shape::radius>("Radius")},
    {"Box", Payload::Struct, {}, &kBoxRecord},
};
// Records the variant by its index, so 2 becomes Kind::Box, and returns the same object because
// the payload fields are members of Shape itself. The pointer must really refer to a Shape, as the
// cast cannot check it.
void* select_shape(void* out, size_t i) {
    static_cast<Shape*>(out)->kind = static_cast<Shape::Kind>(i);
    return out;
}
constexpr EnumDesc kShapeEnum{kShapeVariants, &select_shape};
const EnumDesc& json_enum(const Shape*) { return kShapeEnum; }

TEST(JsonRecord, VariantsWithData) {
    struct Case {
        std::string text;
        // A parsed value and a buffered copy accept only a map as the data of Box and refuse [3,
        // 4], while text also takes the array form. Text is likewise worded differently for {} and
        // [], which fail there as "expected value".
        std::string from_value;  // also from a buffered copy
        std::string from_text;
    } cases[] = {
        {R"("Dot")", "ok", "ok"},
        {R"({"Dot": null})", "ok", "ok"},
        {R"({"Radius": 2.5})", "ok", "ok"},
        {R"({"Box": {"w": 3}})", "ok", "ok"},
        {R"({"Box": [3, 4]})", "invalid type: sequence, expected struct variant", "ok"},
        {R"({"Box": []})", "invalid type: sequence, expected struct variant",
         "invalid length 0, expected struct variant Shape::Box with 2 elements at line 1 column 10"},
        {R"({"Box": [3, 4, 5]})", "invalid type: sequence, expected struct variant",
         "trailing characters at line 1 column 16"},
        {R"({"Box": 3})", "invalid type: integer `3`, expected struct variant",
         "invalid type: integer `3`, expected struct variant Shape::Box at line 1 column 9"},
        {R"("Radius")", "invalid type: unit variant, expected newtype variant",
         "invalid type: unit variant, expected newtype variant at line 1 column 8"},
        {R"("Box")", "invalid type: unit variant, expected struct variant",
         "invalid type: unit variant, expected struct variant at line 1 column 5"},
        {R"({"Dot": 1})", "invalid type: integer `1`, expected unit",
         "invalid type: integer `1`, expected unit at line 1 column 9"},
        {R"({"Radius": "2"})", "invalid type: string \"2\", expected f64",
         "invalid type: string \"2\", expected f64 at line 1 column 14"},
        {R"({"Ring": 1})", "unknown variant `Ring`, expected one of `Dot`, `Radius`, `Box`",
         "unknown variant `Ring`, expected one of `Dot`, `Radius`, `Box` at line 1 column 7"},
        {R"({})", "invalid value: map, expected map with a single key", "expected value at line 1 column 2"},
        {"[]", "invalid type: sequence, expected string or map", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) {
        auto v = from_value<Shape>(doc(c.text));
        EXPECT_EQ(v ? "ok" : v.message(), c.from_value) << c.text;
        // The copy is made from the parsed value, not from the text, so it can hold no repeated
        // keys and has to agree with the line above word for word.
        auto b = from_buffered<Shape>(Buffered::of(doc(c.text)));
        EXPECT_EQ(b ? "ok" : b.message(), c.from_value) << c.text;
        auto t = from_text<Shape>(c.text);
        EXPECT_EQ(t ? "ok" : t.error().message, c.from_text) << c.text;
    }
    // The table only records that a read succeeded; these three checks look at what was stored.
    // The members are kind, radius, w and h, so here h keeps its default of 1.
    EXPECT_EQ(*from_value<Shape>(doc(R"({"Box": {"w": 3}})")), (Shape{Shape::Kind::Box, 0, 3, 1}));
    EXPECT_EQ(*from_text<Shape>(R"({"Box": [3, 4]})"), (Shape{Shape::Kind::Box, 0, 3, 4}));
    // An integer is accepted for the double field and becomes 2.0.
    EXPECT_EQ(*from_text<Shape>(R"({"Radius": 2})"), (Shape{Shape::Kind::Radius, 2.0, 0, 1}));
}

TEST(JsonRecord, TuplesAndPairs) {
    using P = std::pair<uint32_t, std::string>;
    EXPECT_EQ(*from_value<P>(doc(R"([1, "a"])")), (P{1, "a"}));
    EXPECT_EQ(from_value<P>(doc("[1]")).message(), "invalid length 1, expected a tuple of size 2");
    // One surplus element has three wordings: a parsed value asks for fewer elements, a buffered
    // copy names the count it expected, and text reports trailing characters at the element
    // itself, column 10.
    EXPECT_EQ(from_value<P>(doc(R"([1, "a", 2])")).message(), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(from_buffered<P>(Buffered::of(doc(R"([1, "a", 2])"))).message(),
              "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(from_text<P>(R"([1, "a", 2])").error().message, "trailing characters at line 1 column 10");
    EXPECT_EQ(from_text<P>(R"([1, "a",])").error().message, "trailing comma at line 1 column 9");
    // The extra outer bracket moves the inner closing bracket from column 9 to 10, showing that
    // the place is counted from the start of the line and not of the pair.
    EXPECT_EQ(from_text<std::vector<P>>(R"([[1, "a",]])").error().message, "trailing comma at line 1 column 10");
    EXPECT_EQ(from_value<P>(doc("{}")).message(), "invalid type: map, expected a tuple of size 2");
    uint64_t index = 0;
    // Named so that it lives as long as the source built on it. A negative integer has the right
    // type but a wrong value, and the message says usize although the index is stored in a
    // uint64_t.
    const Value minus_one = doc("-1");
    ValueSource negative(minus_one);
    EXPECT_EQ(read_index(negative, index).error().message, "invalid value: integer `-1`, expected usize");
}

}  // namespace
}  // namespace json
