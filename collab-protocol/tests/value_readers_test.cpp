// The value readers over values buffered from JSON text and built by hand:
// what each accepts and the exact text of each refusal; the identifiers of
// the records' keys and names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <limits>

#include "collab-protocol/buffered.h"
#include "collab-protocol/doc_op.h"
#include "collab-protocol/identifiers.h"
#include "collab-protocol/value_readers.h"
#include "platform/cbor/buffered_value.h"

namespace collab {
namespace {

using K = BufValue::Kind;

// Buffers one JSON value. Strings without escapes refer into the given text, so that text must
// outlive the value; literals do, a temporary string does not.
BufValue value_readers_json_value(std::string_view text) {
    json::TextReader in(text);
    auto v = buffer_json_value(in);
    EXPECT_TRUE(v) << text;
    // EXPECT does not end the function, so a failed read still has to return something; the
    // default value lets the test go on to report its mismatch.
    return v ? std::move(*v) : BufValue();
}

// A reader's answer as one line: "ok <value>" or the failure text.
template <class T>
std::string value_readers_shown(const ReadResult<T>& r, std::function<std::string(const T&)> show) {
    // A success is marked with "ok ", so a text that happens to look like a failure message cannot
    // be confused with one.
    return r ? "ok " + show(*r) : r.error().message;
}
std::string show_u32(const std::uint32_t& v) { return std::to_string(v); }

// A row pairs JSON text with the answer line expected for it. Tests that need hand-built values
// declare a local struct of the same name, which hides this one.
struct ValueReadersCase {
    const char* input;
    const char* expected;
};

// Each row is buffered afresh because the readers take their value by move. The reader's name
// serves only the output.
void value_readers_run(const char* reader, std::span<const ValueReadersCase> cases, const std::function<std::string(BufValue)>& read) {
    for (const auto& c : cases) EXPECT_EQ(read(value_readers_json_value(c.input)), c.expected) << reader << " of " << c.input;
}

// The kind decides later which failure a reader gives, so it must not be lost when the text is
// buffered: 1.0 stays a float although its value is whole.
TEST(BufValue, KeepsTheKindsOfJsonApart) {
    // Fixes the size of a value at 16 bytes; a new or wider member that makes it grow fails here.
    EXPECT_EQ(sizeof(BufValue), 16u);
    struct KindCase {
        const char* text;
        K kind;
    } cases[] = {
        {"null", K::Unit}, {"true", K::Bool}, {"0", K::U64}, {"-1", K::I64}, {"-0", K::F64}, {"1.0", K::F64},
        {"18446744073709551616", K::F64}, {"\"a\"", K::Text}, {"[]", K::Seq}, {"{}", K::Map},
    };
    // Non-negative integers are U64 and negative ones I64. "-0" becomes a float because an integer
    // cannot keep its sign, and 18446744073709551616, one more than the largest u64, becomes a
    // float too.
    for (const auto& c : cases) EXPECT_EQ(value_readers_json_value(c.text).kind(), c.kind) << c.text;
    // -0.0 equals 0.0 in a comparison, so the sign has to be asked for by itself.
    EXPECT_TRUE(std::signbit(value_readers_json_value("-0").as_f64()));
    // A string without escapes refers into the text; one with escapes owns.
    EXPECT_TRUE(value_readers_json_value("\"plain\"").refers());
    // The decoded text differs from the source bytes, so there is nothing in the source to refer
    // to and the value needs storage of its own.
    EXPECT_FALSE(value_readers_json_value("\"a\\nb\"").refers());
    EXPECT_EQ(value_readers_json_value("\"a\\nb\"").as_text(), "a\nb");
    // Entries keep their order and repeated keys.
    BufValue m = value_readers_json_value(R"({"b": 1, "a": 2, "b": 3})");
    // Three entries and not two: the repeated "b" is kept, and this is what lets a record reader
    // report a duplicate field.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.key(0).as_text(), "b");
    EXPECT_EQ(m.key(2).as_text(), "b");
    EXPECT_EQ(m.value(2).as_u64(), 3u);
    // CBOR null is none, not unit.
    EXPECT_EQ(from_cbor(cbor::BufferedValue::none()).kind(), K::None);
    // Byte strings keep their own kind, so readers can treat them differently from text.
    EXPECT_EQ(from_cbor(cbor::BufferedValue::bytes("ab")).kind(), K::Bytes);
}

// The failure lies two containers down, and the path names each step: key a, element 1, key b.
TEST(BufValue, SyntaxFailuresCarryThePathDownToTheValue) {
    json::TextReader in(R"({"a": [1, {"b": tru}]})");
    auto v = buffer_json_value(in);
    ASSERT_FALSE(v);
    // Column 20 is the closing brace after "tru", the place where the missing "e" was due. Columns
    // count from 1.
    EXPECT_EQ(v.error().text(), "a[1].b: expected ident at line 1 column 20");
    EXPECT_EQ(v.error().kind, json::PathError::Kind::Syntax);
}

// These descriptions form the middle part of the readers' "invalid type" and "invalid value"
// messages, so a change here shows up in many expected texts.
TEST(BufValue, FailureMessagesShowEachKind) {
    struct ValueReadersCase {
        // Values are built by hand, as JSON text gives no options, newtypes, characters, byte
        // strings or narrow integers.
        BufValue value;
        // Integers look alike whatever their width. Floats have a decimal point even when whole,
        // so 1e21 is written out with ".0", and options and wrappers do not show what they hold.
        const char* shown;
    } cases[] = {
        {BufValue::unit(), "null"},
        {BufValue::none(), "Option value"},
        {BufValue::some(BufValue::u64(1)), "Option value"},
        {BufValue::newtype(BufValue::text("x")), "newtype struct"},
        {BufValue::boolean(false), "boolean `false`"},
        {BufValue::unsigned_int(K::U8, 200), "integer `200`"},
        {BufValue::signed_int(K::I16, -5), "integer `-5`"},
        {BufValue::u64(18446744073709551615ull), "integer `18446744073709551615`"},
        {BufValue::i64(-9223372036854775807ll - 1), "integer `-9223372036854775808`"},
        {BufValue::f64(1.0), "floating point `1.0`"},
        {BufValue::f64(-0.0), "floating point `-0.0`"},
        {BufValue::f64(0.1), "floating point `0.1`"},
        {BufValue::f64(1e21), "floating point `1000000000000000000000.0`"},
        {BufValue::f32(2.5f), "floating point `2.5`"},
        {BufValue::character(U'\u00e9'), "character `\xc3\xa9`"},
        {BufValue::text("a\"b\\c\nd"), R"(string "a\"b\\c\nd")"},
        {BufValue::bytes("ab"), "byte array"},
        {BufValue::seq({}), "sequence"},
        {BufValue::map({}), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.value), c.shown) << c.shown;
}

// One table serves all readers; the name in each row picks the reader in the chain below.
TEST(ValueReaders, KindsJsonNeverMakes) {
    // Narrow integers, the 32-bit float, option markers and wrappers come
    // from hand-built values and other decoders; each reader still gives
    // its own rule for them.
    struct ValueReadersCase {
        // A name the chain does not know leaves the answer empty, which equals no expected text,
        // so a misspelt row fails instead of passing unnoticed.
        const char* reader;
        // The values are moved into the readers, so the table is not const and each row can be
        // read once.
        BufValue value;
        // The rows show that integer width does not matter but kind does: an I32 of 7 is a valid
        // u32, a 32-bit float of 1 is not. An option is opened only by the optional readers; the
        // plain ones refuse it even when it holds a fitting value.
        const char* expected;
    } cases[] = {
        {"u32", BufValue::unsigned_int(K::U8, 200), "ok 200"},
        {"u32", BufValue::unsigned_int(K::U32, 4294967295u), "ok 4294967295"},
        {"u32", BufValue::signed_int(K::I32, 7), "ok 7"},
        {"u32", BufValue::signed_int(K::I8, -3), "invalid value: integer `-3`, expected u32"},
        {"u32", BufValue::f32(1.0f), "invalid type: floating point `1.0`, expected u32"},
        {"u32", BufValue::some(BufValue::u64(1)), "invalid type: Option value, expected u32"},
        {"u32", BufValue::none(), "invalid type: Option value, expected u32"},
        {"optional u32", BufValue::some(BufValue::u64(9)), "ok 9"},
        {"optional u32", BufValue::some(BufValue::i64(-1)), "invalid value: integer `-1`, expected u32"},
        {"optional u32", BufValue::unit(), "ok none"},
        {"bool", BufValue::boolean(false), "ok false"},
        {"bool", BufValue::none(), "invalid type: Option value, expected a boolean"},
        {"text", BufValue::character(U'x'), "invalid type: character `x`, expected a string"},
        {"text", BufValue::bytes_ref("ok"), "ok ok"},
        {"text", BufValue::none(), "invalid type: Option value, expected a string"},
        {"optional text", BufValue::some(BufValue::bytes("\xc3")), "invalid value: byte array, expected a string"},
        {"optional text", BufValue::newtype(BufValue::text("w")), "invalid type: newtype struct, expected a string"},
        {"optional wrapped text", BufValue::newtype(BufValue::text("w")), "ok w"},
        {"optional wrapped text", BufValue::some(BufValue::text("t")), "ok t"},
        {"optional wrapped text", BufValue::none(), "ok none"},
        {"optional wrapped text", BufValue::u64(1), "invalid type: integer `1`, expected a string"},
        {"bytes", BufValue::seq([] {
             std::vector<BufValue> v;
             // A signed and an unsigned element stand side by side, as each element is judged by
             // its value and need not share one integer kind.
             v.push_back(BufValue::signed_int(K::I64, 5));
             v.push_back(BufValue::unsigned_int(K::U8, 0));
             return v;
         }()),
         "ok [5,0]"},
        {"bytes", BufValue::seq([] {
             std::vector<BufValue> v;
             // A wrong element is reported against "u8", the rule for elements, and not against
             // "byte array", the rule for the whole.
             v.push_back(BufValue::boolean(true));
             return v;
         }()),
         "invalid type: boolean `true`, expected u8"},
        {"bytes", BufValue::none(), "invalid type: Option value, expected byte array"},
        {"id", BufValue::bytes(std::string(17, '\x01')), "UUID parsing failed: invalid length: expected 16 bytes, found 17"},
        {"id", BufValue::some(BufValue::text("x")), "invalid type: Option value, expected a formatted UUID string"},
        {"optional id", BufValue::some(BufValue::bytes(std::string(16, '\xab'))), "ok abababababababababababababababab"},
        {"optional id", BufValue::none(), "ok none"},
        {"optional id", BufValue::text("abc"),
         "UUID parsing failed: invalid length: expected length 32 for simple format, found 3"},
    };
    // Writes two digits for each byte, high half first: 0xab gives 10 and 11, so "a" and "b".
    auto hex = [](const Uuid& id) {
        std::string s;
        // The comma operator joins both appends into one loop statement; with a semicolon the
        // second would fall outside the loop.
        for (auto b : id.bytes) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
        return s;
    };
    // Lists the bytes as numbers, since they need not be printable text.
    auto bytes = [](const std::string& b) {
        std::string s = "[";
        // The unsigned loop variable makes a byte such as 255 print as 255 and not as -1. The
        // bracket alone has length 1, so a comma is added from the second element on.
        for (unsigned char c : b) s += (s.size() > 1 ? "," : "") + std::to_string(c);
        return s + "]";
    };
    // Three outcomes are told apart: *r is the optional inside the result and **r the value inside
    // that, so a failure must be checked for first.
    auto opt = [](const auto& r, auto show) -> std::string {
        if (!r) return r.error().message;
        return *r ? "ok " + show(**r) : std::string("ok none");
    };
    auto plain = [](const auto& r, auto show) -> std::string { return r ? "ok " + show(*r) : r.error().message; };
    auto num = [](auto n) { return std::to_string(n); };
    auto same = [](const std::string& t) { return t; };
    // A non-const reference is needed here, because std::move on a const value would not move it.
    for (auto& c : cases) {
        // Copied into a std::string so that == compares the characters and not two pointers.
        const std::string reader = c.reader;
        std::string got;
        if (reader == "u32") got = plain(read_u32(std::move(c.value)), num);
        else if (reader == "optional u32") got = opt(read_optional_u32(std::move(c.value)), num);
        else if (reader == "bool") got = plain(read_bool(std::move(c.value)), [](bool b) { return std::string(b ? "true" : "false"); });
        else if (reader == "text") got = plain(read_text(std::move(c.value)), same);
        else if (reader == "optional text") got = opt(read_optional_text(std::move(c.value)), same);
        else if (reader == "optional wrapped text") got = opt(read_optional_text_wrapper(std::move(c.value)), same);
        else if (reader == "bytes") got = plain(read_byte_array(std::move(c.value)), bytes);
        else if (reader == "id") got = plain(read_id(std::move(c.value)), hex);
        else if (reader == "optional id") got = opt(read_optional_id(std::move(c.value)), hex);
        // The output names both reader and expected text, as the input is a built value with no
        // source text to show.
        EXPECT_EQ(got, c.expected) << c.reader << " / " << c.expected;
    }
    // Floats: rounded to 32 bits, signs kept through overflow, underflow and NaN.
    EXPECT_TRUE(std::signbit(*read_f32(BufValue::f64(-1e-50))));
    // The number is far below the smallest float and becomes -0.0. This comparison ignores the
    // sign, which is why the line before asks for it.
    EXPECT_EQ(*read_f32(BufValue::f64(-1e-50)), 0.0f);
    // NaN is unequal to itself, so the check below uses isnan and signbit instead of a comparison.
    const float nan = *read_f32(BufValue::f64(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(nan) && std::signbit(nan));
    // The decimal number lies slightly above the largest float but nearer to it than to the next
    // step, so it rounds down and does not overflow.
    EXPECT_EQ(*read_f32(BufValue::f64(3.4028235e38)), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isinf(*read_f32(BufValue::f64(0x1.ffffffp127))));  // halfway rounds to even: up
    // Integers are accepted where a float is wanted, though floats are refused where an integer is
    // wanted.
    EXPECT_EQ(*read_f32(BufValue::signed_int(K::I16, -4)), -4.0f);
    EXPECT_EQ(read_f32(BufValue::boolean(true)).error().message, "invalid type: boolean `true`, expected f32");
}

// The range ends at 4294967295, and one more is an "invalid value". A float is refused by kind
// whatever its value, so 1.0, 1e2 and -0 fail as an "invalid type".
TEST(ValueReaders, U32) {
    const ValueReadersCase cases[] = {
        {"1.0", "invalid type: floating point `1.0`, expected u32"},
        {"-0", "invalid type: floating point `-0.0`, expected u32"},
        {"1e2", "invalid type: floating point `100.0`, expected u32"},
        {"0", "ok 0"},
        {"4294967295", "ok 4294967295"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"\"1\"", "invalid type: string \"1\", expected u32"},
        {"null", "invalid type: null, expected u32"},
    };
    value_readers_run("read_u32", cases, [](BufValue v) { return value_readers_shown<std::uint32_t>(read_u32(std::move(v)), show_u32); });
}

// Numbers too large for 32 bits are not refused: 1e39 becomes infinity with its sign kept.
TEST(ValueReaders, F32) {
    auto show = [](const float& f) {
        // Infinity is spelled out here, so the expected text does not depend on how the library
        // prints it.
        if (std::isinf(f)) return std::string(f > 0 ? "inf" : "-inf");
        // std::to_string writes six decimals, hence "12.000000" for the integer 12.
        return std::to_string(f);
    };
    const ValueReadersCase cases[] = {
        {"12", "ok 12.000000"},
        {"1.5", "ok 1.500000"},
        {"1e39", "ok inf"},
        {"-1e39", "ok -inf"},
        {"\"12\"", "invalid type: string \"12\", expected f32"},
        {"null", "invalid type: null, expected f32"},
    };
    value_readers_run("read_f32", cases, [&](BufValue v) { return value_readers_shown<float>(read_f32(std::move(v)), show); });
    EXPECT_EQ(*read_f32(BufValue::f32(2.5f)), 2.5f);
    // Underflow gives zero and not a failure, in line with how overflow is treated.
    EXPECT_EQ(*read_f32(BufValue::f64(1e-50)), 0.0f);
}

TEST(ValueReaders, BoolAndTexts) {
    auto show_bool = [](const bool& b) { return std::string(b ? "true" : "false"); };
    // 0 and 1 are not taken as truth values.
    const ValueReadersCase bools[] = {{"true", "ok true"}, {"1", "invalid type: integer `1`, expected a boolean"},
                          {"0", "invalid type: integer `0`, expected a boolean"}};
    value_readers_run("read_bool", bools, [&](BufValue v) { return value_readers_shown<bool>(read_bool(std::move(v)), show_bool); });

    // A present text is put in quotes, so the text "none" and an absent value look different.
    auto show_opt = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("none"); };
    const ValueReadersCase optional_texts[] = {
        {"null", "ok none"},
        {"\"x\"", "ok \"x\""},
        {"5", "invalid type: integer `5`, expected a string"},
    };
    // The result is two layers deep: failure or success outside, present or absent inside. JSON
    // null is a success with nothing inside, while 5 is a failure.
    value_readers_run("read_optional_text", optional_texts, [&](BufValue v) {
        return value_readers_shown<std::optional<std::string>>(read_optional_text(std::move(v)), show_opt);
    });
    // Hand-built kinds that JSON never makes.
    EXPECT_EQ(*read_optional_text(BufValue::none()), std::nullopt);
    // The option is opened and the text inside it is returned.
    EXPECT_EQ(*read_optional_text(BufValue::some(BufValue::text("in"))), "in");
    // The wrapper reader opens a newtype, which the plain text reader refuses a few lines below.
    // The choice of reader therefore matters for values from other decoders.
    EXPECT_EQ(*read_text_wrapper(BufValue::newtype(BufValue::text("w"))), "w");
    // Two layers are opened in turn, first the option and then the newtype within it.
    EXPECT_EQ(*read_optional_text_wrapper(BufValue::some(BufValue::newtype(BufValue::text("w")))), "w");
    // Bytes count as text when they are valid UTF-8.
    EXPECT_EQ(*read_text(BufValue::bytes("ok")), "ok");
    // The byte 0xff occurs nowhere in UTF-8. The kind was acceptable and the content was not, so
    // the message says "invalid value" and not "invalid type".
    EXPECT_EQ(read_text(BufValue::bytes("\xff")).error().message, "invalid value: byte array, expected a string");
    EXPECT_EQ(read_text(BufValue::newtype(BufValue::text("w"))).error().message,
              "invalid type: newtype struct, expected a string");
    // The empty option of CBOR and the null of JSON both read as absent, here and for the id
    // below.
    EXPECT_EQ(read_optional_u32(BufValue::none()).value(), std::nullopt);
    EXPECT_EQ(read_optional_u32(value_readers_json_value("7")).value(), 7u);
    EXPECT_EQ(read_optional_id(value_readers_json_value("null")).value(), std::nullopt);
}

// An id can be written in four ways, each in either case: 32 plain digits, groups with hyphens,
// the same in braces, and the same after "urn:uuid:".
TEST(ValueReaders, Ids) {
    auto show = [](const Uuid& id) {
        std::string s;
        for (auto b : id.bytes) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
        return s;
    };
    // Each accepted spelling must give these sixteen bytes, so one shared answer is enough.
    const char* same = "ok 0123456789abcdef0123456789abcdef";
    // Checks come in a fixed order: a bad character is named before lengths, and the number of
    // groups before the length of a group. Groups count from 0, so "group 4" is the fifth.
    // Character positions count from 1 and include the prefix, so g in "urn:uuid:0123-g" is at 15.
    // Without hyphens, braces or prefix only the total of 32 matters, which is why 36 digits fail
    // by length; inside braces the same digits count as one group out of five.
    const ValueReadersCase cases[] = {
        {R"("0123456789abcdef0123456789abcdef")", same},
        {R"("0123456789ABCDEF0123456789ABCDEF")", same},
        {R"("01234567-89ab-cdef-0123-456789abcdef")", same},
        {R"("01234567-89AB-CDEF-0123-456789ABCDEF")", same},
        {R"("{01234567-89ab-cdef-0123-456789abcdef}")", same},
        {R"("{01234567-89AB-CDEF-0123-456789ABCDEF}")", same},
        {R"("urn:uuid:01234567-89ab-cdef-0123-456789abcdef")", same},
        {R"("urn:uuid:01234567-89AB-CDEF-0123-456789ABCDEF")", same},
        {"null", "invalid type: null, expected a formatted UUID string"},
        {"7", "invalid type: integer `7`, expected a formatted UUID string"},
        {R"("01234567-89ab-cdef-0123-456789abcde")",
         "UUID parsing failed: invalid group length in group 4: expected 12, found 11"},
        {R"("{01234567-89ab-cdef-0123-456789abcde}")",
         "UUID parsing failed: invalid group length in group 4: expected 12, found 11"},
        {R"("0123456789abcdef0123456789abcdef0123")",
         "UUID parsing failed: invalid length: expected length 32 for simple format, found 36"},
        {R"("xyz")",
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `x` at 1"},
        {R"("abc")", "UUID parsing failed: invalid length: expected length 32 for simple format, found 3"},
        {R"("01234567-89ab-cdef0-123-456789abcdef")", "UUID parsing failed: invalid group length in group 2: expected 4, found 5"},
        {R"("0123456789ab-cdef-0123-456789abcdef0")", "UUID parsing failed: invalid group count: expected 5, found 4"},
        {R"("{}")", "UUID parsing failed: invalid group count: expected 5, found 1"},
        {R"("urn:uuid:")", "UUID parsing failed: invalid group count: expected 5, found 1"},
        {R"("urn:uuid:0123456789abcdef0123456789abcdef")", "UUID parsing failed: invalid group count: expected 5, found 1"},
        {R"("{0123456789abcdef0123456789abcdef}")", "UUID parsing failed: invalid group count: expected 5, found 1"},
        {R"("URN:UUID:01234567-89ab-cdef-0123-456789abcdef")",
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `U` at 1"},
        {R"("")", "UUID parsing failed: invalid length: expected length 32 for simple format, found 0"},
        {R"("{")",
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `{` at 1"},
        {R"("0123456-789ab-cdef-0123-456789abcdef")", "UUID parsing failed: invalid group length in group 0: expected 8, found 7"},
        {R"("01234567-89ab-cdef-0123-456789abcdef-")", "UUID parsing failed: invalid group count: expected 5, found 6"},
        {R"("01234567-89ab-cdef-0123-456789abcdef0")", "UUID parsing failed: invalid group length in group 4: expected 12, found 13"},
        {"\"01234567-89ab-cdef-0123-456789abcd\u00e9\"",
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `\xc3\xa9` at 35"},
        {R"("urn:uuid:0123-g")",
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `g` at 15"},
    };
    value_readers_run("read_id", cases, [&](BufValue v) { return value_readers_shown<Uuid>(read_id(std::move(v)), show); });
    // Sixteen raw bytes are the id itself and are not parsed as text, so any content will do.
    EXPECT_TRUE(read_id(BufValue::bytes(std::string(16, '\x01'))));
    // The raw form has its own length message, which speaks of bytes and not of digits.
    EXPECT_EQ(read_id(BufValue::bytes(std::string(15, '\x01'))).error().message,
              "UUID parsing failed: invalid length: expected 16 bytes, found 15");
}

// Covers lists of numbers and byte strings, where a failure in one element fails the whole list.
TEST(ValueReaders, ListsAndBytes) {
    auto show_list = [](const std::vector<std::uint32_t>& l) {
        std::string s = "[";
        // The opening bracket makes the length 1, so the comma is left out before the first number
        // only.
        for (auto x : l) s += (s.size() > 1 ? "," : "") + std::to_string(x);
        return s + "]";
    };
    // The order of the numbers is kept, as [2, 0, 1] shows. A string that looks like a list is not
    // split up.
    const ValueReadersCase perms[] = {
        {"[]", "ok []"},
        {"[2, 0, 1]", "ok [2,0,1]"},
        {"[0, -1]", "invalid value: integer `-1`, expected u32"},
        {"\"0,1\"", "invalid type: string \"0,1\", expected a sequence"},
    };
    value_readers_run("read_u32_list", perms, [&](BufValue v) {
        return value_readers_shown<std::vector<std::uint32_t>>(read_u32_list(std::move(v)), show_list);
    });
    auto show_bytes = [](const std::string& b) {
        std::string s = "[";
        // Without unsigned char, bytes above 127 could print as negative numbers.
        for (unsigned char c : b) s += (s.size() > 1 ? "," : "") + std::to_string(c);
        return s + "]";
    };
    // A JSON string is taken as its own bytes here, so "abc" gives 97, 98, 99. The update field of
    // an ApplyText message in a poll reply is stricter and refuses a string.
    const ValueReadersCase bytes[] = {
        {"\"abc\"", "ok [97,98,99]"},
        {"[]", "ok []"},
        {"[255]", "ok [255]"},
        {"[256]", "invalid value: integer `256`, expected u8"},
        {"[-1]", "invalid value: integer `-1`, expected u8"},
        {"[1.5]", "invalid type: floating point `1.5`, expected u8"},
        {"{}", "invalid type: map, expected byte array"},
    };
    value_readers_run("read_byte_array", bytes,
        [&](BufValue v) { return value_readers_shown<std::string>(read_byte_array(std::move(v)), show_bytes); });
    // The length is given because the text starts with a zero byte; made from a plain C string it
    // would be empty and prove nothing.
    EXPECT_EQ(*read_byte_array(BufValue::bytes(std::string("\0\1", 2))), std::string("\0\1", 2));
}

// A kind has no data, so it is written as a bare name or as a map with that name as its one key.
TEST(ValueReaders, SheetKind) {
    // Whatever is not Grid is shown as DataView, which is enough for an enum of two.
    auto show = [](const collab::SheetKind& k) { return std::string(k == collab::SheetKind::Grid ? "Grid" : "DataView"); };
    // The payload must be empty, as null or {}; 0 is refused. A map with no key or with two is
    // refused as a whole, even if its first key would have been valid.
    const ValueReadersCase cases[] = {
        {"\"Grid\"", "ok Grid"},
        {"\"DataView\"", "ok DataView"},
        {R"({"Grid": null})", "ok Grid"},
        {R"({"Grid": {}})", "ok Grid"},
        {R"({"DataView": null})", "ok DataView"},
        {R"({"Grid": 0})", "invalid type: integer `0`, expected unit"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"Grid": null, "DataView": null})", "invalid value: map, expected map with a single key"},
        {"\"grid\"", "unknown variant `grid`, expected `Grid` or `DataView`"},
        {"0", "invalid type: integer `0`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
    };
    value_readers_run("read_sheet_kind", cases,
        [&](BufValue v) { return value_readers_shown<collab::SheetKind>(read_sheet_kind(std::move(v)), show); });
    // From a CBOR frame null is none, which is no unit payload.
    std::vector<std::pair<BufValue, BufValue>> entry;
    // Built by hand because JSON null is buffered as unit; only a none, as CBOR gives it, reaches
    // this refusal.
    entry.emplace_back(BufValue::text("Grid"), BufValue::none());
    EXPECT_EQ(read_sheet_kind(BufValue::map(std::move(entry))).error().message,
              "invalid type: Option value, expected unit");
    std::vector<std::pair<BufValue, BufValue>> by_index;
    // The key may also be the variant's index. Grid is 0 and DataView 1.
    by_index.emplace_back(BufValue::u64(1), BufValue::unit());
    EXPECT_EQ(*read_sheet_kind(BufValue::map(std::move(by_index))), collab::SheetKind::DataView);
    std::vector<std::pair<BufValue, BufValue>> bad_index;
    // With two variants, 2 is the first index out of range, and the message gives the bound.
    bad_index.emplace_back(BufValue::u64(2), BufValue::unit());
    EXPECT_EQ(read_sheet_kind(BufValue::map(std::move(bad_index))).error().message,
              "invalid value: integer `2`, expected variant index 0 <= i < 2");
}

// A range is read from four positions or four keys, in any key order.
TEST(ValueReaders, CellRange) {
    auto show = [](const CellRange& r) {
        return std::to_string(r.row0) + "," + std::to_string(r.col0) + "," + std::to_string(r.row1) + "," +
               std::to_string(r.col1);
    };
    // Elements are read before the length is judged: [1, -2, 3] fails for the -2 and not for being
    // too short. Corners are neither checked nor swapped, so 9,0,2,0 comes back as given and
    // callers must handle a range whose end lies before its start. Unknown keys are skipped with
    // whatever they hold.
    const ValueReadersCase cases[] = {
        {"[0, 0, 9, 9]", "ok 0,0,9,9"},
        {R"({"row0": 0, "col0": 0, "row1": 9, "col1": 9})", "ok 0,0,9,9"},
        {R"({"col1": 3, "row1": 9, "col0": 0, "row0": 0})", "ok 0,0,9,3"},
        {"[0, 0, 9]", "invalid length 3, expected struct CellRange with 4 elements"},
        {"[]", "invalid length 0, expected struct CellRange with 4 elements"},
        {"[0, 0, 9, 9, 9]", "invalid length 5, expected 4 elements in sequence"},
        {"[1, -2, 3]", "invalid value: integer `-2`, expected u32"},
        {R"({"row0": 0, "col0": 0, "row1": 9, "col1": 9, "sheet": {"x": [1]}})", "ok 0,0,9,9"},
        {R"({"row0": 0, "row0": "x", "col0": 0, "row1": 9, "col1": 9})", "duplicate field `row0`"},
        {R"({"row1": 9, "col1": 9})", "missing field `row0`"},
        {R"({"row0": 1, "col0": 2, "row1": 3})", "missing field `col1`"},
        {R"({"row0": 9, "col0": 0, "row1": 2, "col1": 0})", "ok 9,0,2,0"},
        {R"({"row0": 2.0, "col0": 0, "row1": 2, "col1": 0})", "invalid type: floating point `2.0`, expected u32"},
        {"\"0:9\"", "invalid type: string \"0:9\", expected struct CellRange"},
        {"null", "invalid type: null, expected struct CellRange"},
    };
    value_readers_run("CellRange::deserialize", cases,
        [&](BufValue v) { return value_readers_shown<CellRange>(CellRange::deserialize(std::move(v)), show); });
    // Keys by position, and a key of a wrong kind.
    std::vector<std::pair<BufValue, BufValue>> positional;
    // Keys 0 to 3 name the fields by position and carry the values 1 to 4, so a field filled from
    // the wrong key would show in the answer.
    for (uint64_t i = 0; i < 4; ++i) positional.emplace_back(BufValue::u64(i), BufValue::u64(i + 1));
    // A position past the last field is treated like an unknown name: the entry is skipped and its
    // text value causes no failure.
    positional.emplace_back(BufValue::u64(9), BufValue::text("skipped"));
    EXPECT_EQ(show(*CellRange::deserialize(BufValue::map(std::move(positional)))), "1,2,3,4");
    std::vector<std::pair<BufValue, BufValue>> twice;
    twice.emplace_back(BufValue::text("row0"), BufValue::u64(1));
    // Position 0 and the name "row0" are the same field, so giving both is a duplicate even though
    // the keys differ and the values agree.
    twice.emplace_back(BufValue::u64(0), BufValue::u64(1));
    EXPECT_EQ(CellRange::deserialize(BufValue::map(std::move(twice))).error().message, "duplicate field `row0`");
    std::vector<std::pair<BufValue, BufValue>> wrong_key;
    // A 16-bit key is refused although its number would name row0; the loop above used 64-bit
    // keys, which are accepted.
    wrong_key.emplace_back(BufValue::unsigned_int(K::U16, 0), BufValue::u64(1));
    EXPECT_EQ(CellRange::deserialize(BufValue::map(std::move(wrong_key))).error().message,
              "invalid type: integer `0`, expected field identifier");
}

// A field lookup answers with the field's position, and with the number of fields when nothing
// matches. The record readers can then skip unknown keys without treating them as failures.
TEST(Identifiers, FieldPositions) {
    EXPECT_EQ(ident::StyleApplyField::from_name("style_patch"), 2u);
    // One capital letter makes the name unknown: StyleApply has three fields, at 0 to 2, so the
    // answer is 3.
    EXPECT_EQ(ident::StyleApplyField::from_name("Style_patch"), 3u);
    EXPECT_EQ(ident::PeerInfoField::from_bytes("color"), 2u);
    // A key may arrive as a byte string too and is matched like a name.
    EXPECT_EQ(*ident::PeerInfoField::from_value(BufValue::bytes("color")), 2u);
    EXPECT_EQ(*ident::SnapshotField::from_value(BufValue::u64(4)), 4u);
    // Snapshot has five fields, so 9 is brought down to 5, the answer for unknown. A variant index
    // out of range fails instead.
    EXPECT_EQ(*ident::SnapshotField::from_value(BufValue::u64(9)), 5u);
    EXPECT_EQ(*ident::SnapshotField::from_value(BufValue::unsigned_int(K::U8, 1)), 1u);
    // Of the unsigned widths, 8 and 64 bits are accepted as keys and 16 and 32 bits are not, even
    // for a number that names a field.
    for (K width : {K::U16, K::U32})
        EXPECT_EQ(ident::SnapshotField::from_value(BufValue::unsigned_int(width, 4)).error().message,
                  "invalid type: integer `4`, expected field identifier");
    // A signed key is refused although 1 would be a valid position.
    EXPECT_EQ(ident::SnapshotField::from_value(BufValue::i64(1)).error().message,
              "invalid type: integer `1`, expected field identifier");
    EXPECT_EQ(ident::VersionEntryField::from_name("created_at"), 2u);
    // The underscore counts; names are matched exactly, and 5 means unknown among the five fields
    // of an entry.
    EXPECT_EQ(ident::VersionEntryField::from_name("createdat"), 5u);
    EXPECT_EQ(ident::StyleApplyField::from_name(""), 3u);
    EXPECT_EQ(ident::PeerInfoField::from_name(""), 5u);
}

// Unlike a field, an unknown variant is a failure, because nothing can be read without knowing
// which variant is meant.
TEST(Identifiers, VariantIndices) {
    // The names stand in index order, so this text also fixes the numbers that may appear as tags:
    // CellSet is 0 and ResourceRename 27.
    const std::string all28 =
        "one of `CellSet`, `RangeClear`, `StyleApply`, `NumberFormat`, `CondFormat`, `MergeCells`, `ColResize`, "
        "`RowResize`, `RowInsert`, `RowDelete`, `ColInsert`, `ColDelete`, `SortRange`, `FreezePanes`, "
        "`FilterSet`, `SheetInsert`, `SheetRemove`, `SheetRename`, `SheetReorder`, `SheetColor`, `PlotSet`, "
        "`PivotSet`, `PaperInsert`, `PaperRemove`, `PaperRename`, `ResourceSet`, `ResourceRemove`, "
        "`ResourceRename`";
    // Counting from CellSet at 0, ColResize is the seventh name and so has index 6.
    EXPECT_EQ(*ident::DocOpTag::variant_from_name("ColResize"), 6u);
    EXPECT_EQ(*ident::DocOpTag::variant_from_name("RowResize"), 7u);
    EXPECT_EQ(ident::DocOpTag::variant_from_name("cellset").error().message,
              "unknown variant `cellset`, expected " + all28);
    // The last valid index; 28 in the table below is the first one refused.
    EXPECT_EQ(*ident::DocOpTag::variant_from_value(BufValue::u64(27)), 27u);
    struct ValueCase {
        BufValue value;
        const char* expected;
    };
    // An unsigned number out of range is a wrong value, but a signed or floating number is a wrong
    // type, whatever it holds. That is why -1 and 28 give different messages.
    ValueCase cases[] = {
        {BufValue::u64(28), "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {BufValue::i64(-1), "invalid type: integer `-1`, expected variant identifier"},
        {BufValue::f64(2.0), "invalid type: floating point `2.0`, expected variant identifier"},
        {BufValue::unit(), "invalid type: null, expected variant identifier"},
    };
    for (auto& c : cases) EXPECT_EQ(ident::DocOpTag::variant_from_value(c.value).error().message, c.expected);
    // A byte that is not UTF-8 is shown as the replacement character U+FFFD, the bytes EF BF BD,
    // so the message itself stays valid text.
    EXPECT_EQ(ident::DocOpTag::variant_from_bytes("Cell\xffSet").error().message,
              "unknown variant `Cell\xEF\xBF\xBDSet`, expected " + all28);
    // The same lookup through DocOp gives the enum value and not a bare number, so the enum's
    // order has to match the names.
    EXPECT_EQ(*DocOp::variant_from_bytes("PlotSet"), DocOpKind::PlotSet);
    EXPECT_EQ(*ident::Focus::variant_from_name("None"), 2u);
    EXPECT_EQ(ident::Focus::variant_from_name("none").error().message,
              "unknown variant `none`, expected one of `Sheet`, `Paper`, `None`");
    // Focus has three variants, so the bound in the message is 3; it follows the type and is not
    // shared.
    EXPECT_EQ(ident::Focus::variant_from_value(BufValue::u64(3)).error().message,
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
    EXPECT_EQ(*ident::ResyncReason::variant_from_name("SeqGap"), 1u);
    // Three or more names are listed after "one of", while the two of SheetKind are joined with
    // "or".
    EXPECT_EQ(ident::ResyncReason::variant_from_name("seqgap").error().message,
              "unknown variant `seqgap`, expected one of `BroadcastLag`, `SeqGap`, `ServerReloaded`");
    EXPECT_EQ(*ident::SheetKind::variant_from_name("DataView"), 1u);
    EXPECT_EQ(ident::SheetKind::variant_from_name("Dataview").error().message,
              "unknown variant `Dataview`, expected `Grid` or `DataView`");
    // Pins the position of one error code, so a code put in front of it would be noticed.
    EXPECT_EQ(*ident::ErrorCode::variant_from_name("TooLarge"), 5u);
    EXPECT_EQ(ident::SheetKind::variant_from_name("").error().message,
              "unknown variant ``, expected `Grid` or `DataView`");
    EXPECT_FALSE(ident::DocOpTag::variant_from_name(""));
}

// Operations are read here from values already buffered, and the failures must have the same
// wording as those read from text.
TEST(BufferedOperationLists, ReadLikeTheTextPath) {
    const char* sid = "\"00010203-0405-0607-0809-0a0b0c0d0e0f\"";
    auto list = [&](std::string text) {
        std::size_t at;
        while ((at = text.find("$S")) != std::string::npos) text.replace(at, 2, sid);
        // The list is static, so the texts live on after the lambda returns. A std::list does not
        // move its elements when it grows, so values buffered earlier keep referring to valid
        // text.
        static std::list<std::string> keep;  // buffered strings refer into their text
        // The copy in the list is the one that gets buffered, not the parameter, which is gone
        // when the lambda returns.
        keep.push_back(text);
        return value_readers_json_value(keep.back());
    };
    // The first row gives one operation three ways: keyed with the tag last, positional by name,
    // and positional by index 16, which is SheetRemove. The length in a positional failure leaves
    // out the tag, so ["SheetRemove"] has length 0.
    struct ValueReadersCase {
        std::string text;
        // A null pointer marks the row whose message lists all the names; only its beginning is
        // compared.
        const char* expected;
    } cases[] = {
        {R"([{"sheet": $S, "op": "SheetRemove"}, ["SheetRemove", $S], [16, $S]])", "ok 3"},
        {R"({})", "invalid type: map, expected a sequence"},
        {R"([5])", "invalid type: integer `5`, expected internally tagged enum DocOp"},
        {R"([{"op": "SheetRemove", "op": "SheetRemove", "sheet": $S}])", "duplicate field `op`"},
        {R"([{"sheet": $S}])", "missing field `op`"},
        {R"([[]])", "missing field `op`"},
        {R"([[28, $S]])", "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {R"([[-1, $S]])", "invalid type: integer `-1`, expected variant identifier"},
        {R"([["SheetRemove", $S], ["SheetRemove"]])",
         "invalid length 0, expected struct variant DocOp::SheetRemove with 1 element"},
        {R"([{"op": "Grid", "sheet": $S}])", nullptr},
    };
    for (auto& c : cases) {
        // One bad operation fails the whole list, as the row with a valid and a short SheetRemove
        // shows.
        auto r = DocOp::deserialize_list_buffered(list(c.text));
        if (!c.expected) {
            // The && stops at a success, so the error is read only when there is one.
            EXPECT_TRUE(!r && r.error().message.starts_with("unknown variant `Grid`, expected one of `CellSet`"));
            continue;
        }
        // A success shows how many operations were read, which is enough to see that none was
        // dropped.
        EXPECT_EQ(r ? "ok " + std::to_string(r->size()) : r.error().message, c.expected) << c.text;
    }
    // Payloads of other kinds, on their own.
    EXPECT_EQ(DocOp::deserialize_payload(DocOpKind::CellSet, BufValue::character(U'x')).error().message,
              "invalid type: string \"x\", expected struct variant DocOp::CellSet");
    // An absent payload is not taken as an empty record, so the failure names the kind found and
    // not a missing field.
    EXPECT_EQ(DocOp::deserialize_payload(DocOpKind::SheetRemove, BufValue::none()).error().message,
              "invalid type: Option value, expected struct variant DocOp::SheetRemove");
}

// At this stage the tag is already known and passed separately, so the payload holds only the
// operation's own fields.
TEST(PayloadStage, FieldsByKeyOrPosition) {
    const char* sid = "\"00010203-0405-0607-0809-0a0b0c0d0e0f\"";
    struct ValueReadersCase {
        // Chooses the fields to expect. The same payload can be right for one kind and wrong for
        // another.
        DocOpKind kind;
        // The keyed form may leave out "value", and null means the same. The positional form may
        // not: [$S, 1, 2] fails with length 3, and the null has to be written.
        std::string rest;
        // CellSet rows also show the value read, the others only "ok". Names are matched with
        // regard to case, so "Sheet" is skipped as unknown next to "sheet", but "Style_patch"
        // alone leaves the real field missing.
        const char* expected;
    } cases[] = {
        {DocOpKind::CellSet, R"({"sheet": $S, "row": 1, "col": 2})", "ok value none"},
        {DocOpKind::CellSet, R"({"sheet": $S, "row": 1, "col": 2, "value": null})", "ok value none"},
        {DocOpKind::CellSet, R"({"value": "v", "col": 2, "row": 1, "sheet": $S})", "ok value v"},
        {DocOpKind::CellSet, R"({"sheet": $S, "row": 1, "col": 2, "value": 5})",
         "invalid type: integer `5`, expected a string"},
        {DocOpKind::CellSet, R"({"sheet": $S, "row": 1, "col": 2, "value": null, "value": "x"})",
         "duplicate field `value`"},
        {DocOpKind::CellSet, R"({"sheet": $S, "row": 1, "row": 1, "col": 2})", "duplicate field `row`"},
        {DocOpKind::CellSet, R"({"sheet": $S})", "missing field `row`"},
        {DocOpKind::CellSet, R"({"row": "1"})", "invalid type: string \"1\", expected u32"},
        {DocOpKind::CellSet, R"({"Sheet": 1, "sheet": $S, "row": 1, "col": 2, "x": [{"y": []}]})", "ok value none"},
        {DocOpKind::CellSet, R"([$S, 1, 2, null])", "ok value none"},
        {DocOpKind::CellSet, R"([$S, 1, 2])", "invalid length 3, expected struct variant DocOp::CellSet with 4 elements"},
        {DocOpKind::CellSet, R"([$S, 1, 2, null, 0])", "invalid length 5, expected 4 elements in sequence"},
        {DocOpKind::StyleApply, R"({"sheet": $S, "range": [0, 0, 1, 1], "Style_patch": "{}"})", "missing field `style_patch`"},
        {DocOpKind::StyleApply, R"({"sheet": $S, "range": [0, 0, 1, 1], "style_patch": "{}"})", "ok"},
        {DocOpKind::SheetRemove, R"([])", "invalid length 0, expected struct variant DocOp::SheetRemove with 1 element"},
        {DocOpKind::SheetRemove, R"([$S, 5])", "invalid length 2, expected 1 element in sequence"},
        {DocOpKind::ColResize, R"({"sheet": $S, "col": 1, "width": null})", "invalid type: null, expected f32"},
        {DocOpKind::MergeCells, R"({"sheet": $S, "range": [0, 0, 1, 1], "merged": 1})",
         "invalid type: integer `1`, expected a boolean"},
        {DocOpKind::SheetInsert, R"({"sheet": $S, "name": "n", "kind": "grid"})",
         "unknown variant `grid`, expected `Grid` or `DataView`"},
        {DocOpKind::SheetInsert, R"([$S, "n", null])",
         "invalid length 3, expected struct variant DocOp::SheetInsert with 4 elements"},
    };
    // Outlives the loop's turns, so a buffered string never refers to a text that is gone; growing
    // the list does not move the earlier ones.
    static std::list<std::string> keep;  // buffered strings refer into their text
    // Not const, because the marks are replaced in the row itself. Failure output therefore shows
    // the expanded text.
    for (auto& c : cases) {
        std::size_t at;
        while ((at = c.rest.find("$S")) != std::string::npos) c.rest.replace(at, 2, sid);
        keep.push_back(c.rest);
        // The value is buffered from the kept copy and consumed by the call.
        auto op = DocOp::deserialize_payload(c.kind, value_readers_json_value(keep.back()));
        std::string got;
        // The failure is handled first, since the next branch looks inside the result. get_if
        // gives null for another kind, which leads to the plain "ok".
        if (!op) got = op.error().message;
        else if (auto* cell = std::get_if<doc_op::CellSet>(&*op)) got = "ok value " + cell->value.value_or("none");
        else got = "ok";
        EXPECT_EQ(got, c.expected) << c.rest;
    }
    // Keys by position and keys of a kind no field is named by.
    std::vector<std::pair<BufValue, BufValue>> by_position;
    // An 8-bit key 0 names the first field, sheet, and the id is given as sixteen raw bytes, a
    // form JSON cannot produce.
    by_position.emplace_back(BufValue::unsigned_int(K::U8, 0), BufValue::bytes(std::string(16, '\x07')));
    // SheetRemove has a single field, so position 1 is unknown and its value is skipped.
    by_position.emplace_back(BufValue::u64(1), BufValue::text("skipped"));
    EXPECT_TRUE(DocOp::deserialize_payload(DocOpKind::SheetRemove, BufValue::map(std::move(by_position))));
    std::vector<std::pair<BufValue, BufValue>> signed_key;
    // The value would not be a valid id either, but the key is refused first, as the message
    // shows.
    signed_key.emplace_back(BufValue::i64(0), BufValue::u64(1));
    EXPECT_EQ(DocOp::deserialize_payload(DocOpKind::SheetRemove, BufValue::map(std::move(signed_key))).error().message,
              "invalid type: integer `0`, expected field identifier");
}

// Reads one operation from the middle of a longer text and checks where the reader stops, because
// the caller goes on from there.
TEST(PayloadStage, OneElementFromText) {
    // One element on its own: a payload failure stands at the element's end
    // and carries no path of its own.
    struct ValueReadersCase {
        // Some texts go on after the element, with blanks and a comma, and these must be left
        // unread.
        const char* text;
        // The full error text is compared, with path and position. A tag failure carries the path
        // "op", and a failure in the payload carries none.
        const char* expected;
        // The bytes used up, counted from the start of the text. In the first row that is 2 blanks
        // and 70 characters of object, so 72. The failing payload is read to its closing bracket
        // at 18, the bad tag stops at 9 just after the 16, and a wrong first character is not used
        // up at all.
        size_t offset_after;
    } cases[] = {
        {R"(  {"sheet": "00010203-0405-0607-0809-0a0b0c0d0e0f", "op": "SheetRemove"}  , 1)", "ok", 72},
        {R"(["SheetRemove", 5] ,)", "invalid type: integer `5`, expected a formatted UUID string at line 1 column 18", 18},
        {R"({"op": 16})", "op: invalid type: integer `16`, expected variant identifier at line 1 column 9", 9},
        {R"("SheetRemove")", "invalid type: string \"SheetRemove\", expected internally tagged enum DocOp at line 1 column 13", 13},
        {"", "EOF while parsing a value at line 1 column 0", 0},
        {"}", "expected value at line 1 column 1", 0},
    };
    for (const auto& c : cases) {
        // The reader is a variable of its own because its offset is asked for after the call.
        json::TextReader in(c.text);
        auto op = DocOp::deserialize(in);
        EXPECT_EQ(op ? std::string("ok") : op.error().text(), c.expected) << c.text;
        // Checked after failures as well, so the stopping place is part of what callers can count
        // on.
        EXPECT_EQ(in.offset(), c.offset_after) << c.text;
    }
}

// The same null takes two kinds depending on the source, and the readers must keep to that
// difference where it matters.
TEST(BufValue, NullFromJsonIsUnitAndFromCborNone) {
    // {"Grid": null} names a sheet kind in JSON; CBOR's null is an empty
    // option, which is no unit payload.
    EXPECT_EQ(*read_sheet_kind(value_readers_json_value(R"({"Grid": null})")), collab::SheetKind::Grid);
    std::vector<cbor::BufferedValue::Entry> entry;
    // The same map as above in content, but its null comes by way of CBOR.
    entry.emplace_back(cbor::BufferedValue::text("Grid"), cbor::BufferedValue::none());
    EXPECT_EQ(read_sheet_kind(from_cbor(cbor::BufferedValue::map(std::move(entry)))).error().message,
              "invalid type: Option value, expected unit");
    // For an optional field the difference does not matter: none reads as absent, just as JSON
    // null does.
    EXPECT_EQ(*read_optional_text(from_cbor(cbor::BufferedValue::none())), std::nullopt);
    // The conversion keeps the float a float and keeps the sign of zero, both of which the message
    // shows.
    EXPECT_EQ(read_u32(from_cbor(cbor::BufferedValue::f64(-0.0))).error().message,
              "invalid type: floating point `-0.0`, expected u32");
    // Invalid UTF-8 passes through the conversion unnoticed and is refused only when a reader asks
    // for text.
    EXPECT_EQ(read_text(from_cbor(cbor::BufferedValue::bytes("\xff"))).error().message,
              "invalid value: byte array, expected a string");
    // Repeated keys stay two entries through the conversion.
    std::vector<cbor::BufferedValue::Entry> twice;
    // Both entries have the same value, so a conversion that merged equal keys would lose the
    // duplicate without a trace, and the range would then fail for a missing field instead.
    twice.emplace_back(cbor::BufferedValue::text("row0"), cbor::BufferedValue::u64(1));
    twice.emplace_back(cbor::BufferedValue::text("row0"), cbor::BufferedValue::u64(1));
    EXPECT_EQ(CellRange::deserialize(from_cbor(cbor::BufferedValue::map(std::move(twice)))).error().message,
              "duplicate field `row0`");
}

}  // namespace
}  // namespace collab
