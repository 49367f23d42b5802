/*
 * Pins down what the JSON text reader accepts, what it builds and the exact wording and place of
 * its errors. Some tests hand a whole text to `parse` and look at the value tree, often by writing
 * it back with `to_string`, so that number kinds and key order show up in plain text. Others drive
 * a `TextReader` call by call, where the order of calls matters: a key is followed by reading or
 * skipping its value, and `finish` comes last. The two plain-run tests check the fast string
 * scanning on its own, the second using the first one's function as its reference.
 */
#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/json/writer.h"

namespace json {
namespace {

TEST(JsonReader, SyntaxErrorsNameReasonAndPlace) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\\u12\"", "EOF while parsing a string at line 1 column 7"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"'a'", "expected value at line 1 column 1"},
        {"// c\n1", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
}

// A point or an exponent makes a float, and so does an integer that does not fit:
// 18446744073709551615 is the largest unsigned 64-bit value, and one more becomes
// 1.8446744073709552e19. `-0` turns into a float because an integer cannot hold the sign of zero.
// Underflow quietly gives 0.0, while overflow such as `1e400` is an error in the syntax table.
TEST(JsonReader, NumbersKeepTheirKind) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {"15", "15"},
        {"15.0", "15.0"},
        {"1.5e2", "150.0"},
        {"-0", "-0.0"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775809", "-9.223372036854776e18"},
        {"1e-400", "0.0"},
        {"5e-324", "5e-324"},
        {"0.1", "0.1"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error().message;
        EXPECT_EQ(to_string(*r), c.written) << c.text;
    }
    // Asks for the kind directly, without going through the writer; `1e2` is a whole number but
    // still a float.
    EXPECT_TRUE(parse("15")->is_integer());
    EXPECT_TRUE(parse("15.0")->is_float());
    EXPECT_TRUE(parse("1e2")->is_float());
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
    // The raw literal is broken off so that the bytes C3 A9 enter the text unescaped; inside it,
    // `\xC3` would stay four characters.
    auto r = parse(R"(["a\"b\\c\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "caf)" "\xC3\xA9" R"("])");
    ASSERT_TRUE(r) << r.error().message;
    const Array& a = r->as_array();
    EXPECT_EQ(a[0].as_string(), "a\"b\\c/\b\f\n\r\t");
    // The pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes four bytes in
    // UTF-8.
    EXPECT_EQ(a[1].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(a[2].as_string(), "caf\xC3\xA9");
}

TEST(JsonReader, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    auto r = parse(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(r);
    // The written text checks both halves at once: had the second `a` moved the entry, `b` would
    // come first.
    EXPECT_EQ(to_string(*r), R"({"a":3,"b":2})");
}

// Every byte that ends a plain run, at every place in texts long enough for
// the wide steps, the narrow steps and the byte-by-byte end to find it, and
// runs that go to the text's end.
TEST(JsonReader, APlainStringRunStopsAtTheFirstByteItCannotRunOver) {
    // The values sit at the edges of the refused ranges: 0x00 and 0x1F bound the control
    // characters, 0x80 and 0xFF the bytes outside ASCII.
    std::vector<unsigned char> stops = {'"', '\\', 0x00, 0x1F, 0x80, 0xC3, 0xFF};
    for (unsigned char b = 0x20; b < 0x80; ++b)
        EXPECT_EQ(json::plain_string_run(std::string(40, char(b)), 0), b == '"' || b == '\\' ? 0u : 40u) << int(b);
    for (size_t length : {1u, 7u, 8u, 15u, 16u, 17u, 33u, 40u})
        for (size_t from = 0; from <= 3 && from < length; ++from)
            for (size_t stop = from; stop < length; ++stop)
                for (unsigned char c : stops) {
                    std::string text(length, 'a');
                    text[stop] = char(c);
                    if (stop + 1 < length) text[stop + 1] = '"';  // a later stop does not count
                    EXPECT_EQ(json::plain_string_run(text, from), stop)
                        << "length " << length << ", from " << from << ", byte " << int(c) << " at " << stop;
                }
    EXPECT_EQ(json::plain_string_run("", 0), 0u);
    EXPECT_EQ(json::plain_string_run("abc", 3), 3u);
    // The result is an index into the text, not a length: a run from 2 to the end of these 36
    // bytes gives 36, not 34.
    EXPECT_EQ(json::plain_string_run(std::string(35, ' ') + "~", 2), 36u);
}

// The finder answers as plain_string_run does wherever a run starts: in
// order, as a row reader asks, and jumping back and forth over windows, in
// texts whose stops lie within, across and past 64-byte windows.
TEST(JsonReader, APlainRunFinderEndsEveryRunWherePlainStringRunDoes) {
    // Each entry is a text length and the stops put into it. Positions 63 and 64, and 127 and 128,
    // lie on either side of a multiple of 64, and 199 is the last byte of an incomplete final
    // window.
    const std::vector<std::pair<size_t, std::vector<std::pair<size_t, char>>>> texts = {
        {0, {}},
        {63, {{10, '"'}}},
        {64, {{63, '\\'}}},
        {200, {{0, '"'}, {5, char(0x01)}, {63, '"'}, {64, '"'}, {70, char(0xC3)}, {199, '"'}}},
        {300, {{150, '"'}}},  // a run longer than a window
        {130, {{64, '"'}, {65, '"'}, {127, char(0x80)}, {128, '"'}}},
    };
    for (const auto& [length, stops] : texts) {
        std::string text(length, 'a');
        for (const auto& [at, c] : stops) text[at] = c;
        json::PlainRunFinder in_order(text);
        for (size_t at = 0; at <= length; ++at)
            EXPECT_EQ(in_order.run_end(at), json::plain_string_run(text, at)) << "length " << length << ", at " << at;
        // A second finder, so that the jumping pass starts with nothing left over from the pass in
        // order.
        json::PlainRunFinder jumping(text);
        for (size_t k = 0; k <= length; ++k) {
            // 37 shares no factor with any `length + 1` in the table, so each position is asked
            // exactly once, out of order. For length 63 the positions begin 0, 37, 10, 47, 20.
            const size_t at = (k * 37) % (length + 1);
            EXPECT_EQ(jumping.run_end(at), json::plain_string_run(text, at)) << "length " << length << ", at " << at;
        }
    }
}

TEST(JsonReader, StringViewsReferToTheTextUnlessEscaped) {
    struct Case {
        const char* text;
        bool ok;
        bool escaped;
        const char* value_or_error;
    } cases[] = {
        {R"("plain")", true, false, "plain"},
        {R"("a\nb")", true, true, "a\nb"},
        {R"("caf\u00e9")", true, true, "caf\xc3\xa9"},
        {"\"\xff\"", false, false, "invalid unicode code point at line 1 column 3"},
        {"\"\xff\\n\"", false, false, "invalid unicode code point at line 1 column 5"},
        {R"("open)", false, false, "EOF while parsing a string at line 1 column 5"},
        {"5", false, false, "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        TextReader in(c.text);
        // Declared outside the call so that it outlives the view, since a decoded string cannot be
        // a slice of the text.
        std::string scratch;
        bool escaped = false;
        auto s = in.read_string_view(scratch, escaped);
        ASSERT_EQ(bool(s), c.ok) << c.text;
        if (!s) {
            EXPECT_EQ(s.error().message, c.value_or_error) << c.text;
            continue;
        }
        EXPECT_EQ(*s, c.value_or_error);
        EXPECT_EQ(escaped, c.escaped);
        // Compares addresses, because equal characters alone would not reveal a needless copy.
        const bool inside = s->data() >= c.text && s->data() < c.text + std::string_view(c.text).size();
        EXPECT_EQ(inside, !c.escaped) << c.text;
    }
    TextReader keys(R"({"k\u0031": 1, "k2": 2})");
    ASSERT_TRUE(keys.begin_object());
    std::string scratch;
    std::string_view key;
    bool escaped = false;
    ASSERT_TRUE(*keys.next_key_view(scratch, key, escaped));
    EXPECT_EQ(key, "k1");
    EXPECT_TRUE(escaped);
    // After `next_key_view` the colon is a separate step before the value, unlike `next_key`,
    // after which the value is read directly.
    ASSERT_TRUE(keys.object_colon());
    ASSERT_TRUE(keys.read_value());
    ASSERT_TRUE(*keys.next_key_view(scratch, key, escaped));
    EXPECT_EQ(key, "k2");
    // The flag was true from the first key, so this also shows that each call sets it afresh.
    EXPECT_FALSE(escaped);
}

TEST(JsonReader, NestingLimit) {
    std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse(ok));
    std::string deep = std::string(129, '[') + std::string(129, ']');
    auto r = parse(deep);
    ASSERT_FALSE(r);
    // The 129th bracket is the one refused, so the column equals the depth at which reading
    // stopped.
    EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 129");
}

TEST(JsonReader, SkippingHasNoNestingLimitAndChecksSyntax) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    TextReader reader(deep);
    EXPECT_TRUE(reader.skip_value());
    EXPECT_TRUE(reader.finish());

    TextReader bad(R"({"a": [1, {"b": tru}]})");
    auto r = bad.skip_value();
    ASSERT_FALSE(r);
    // Byte 20 is the `}` standing where the `e` of `true` was due, so syntax is checked even deep
    // inside a skipped value.
    EXPECT_EQ(r.error().message, "expected ident at line 1 column 20");
}

TEST(JsonReader, PullReadingAnObject) {
    TextReader reader(R"( {"name": "x", "skip": {"deep": [1, 2]}, "n": 5} )");
    ASSERT_TRUE(reader.begin_object());
    std::string seen;
    while (true) {
        auto key = reader.next_key();
        ASSERT_TRUE(key) << key.error().message;
        // An empty optional means the object has no more keys; the brace is still to be closed by
        // `end_object`.
        if (!*key) break;
        seen += **key + ";";
        // The value has to be consumed either way before the next key can be asked for. Skipping
        // takes the nested object whole, so `deep` does not appear in `seen`.
        if (**key == "skip") ASSERT_TRUE(reader.skip_value());
        else ASSERT_TRUE(reader.read_value());
    }
    ASSERT_TRUE(reader.end_object());
    EXPECT_TRUE(reader.finish());
    EXPECT_EQ(seen, "name;skip;n;");
}

}  // namespace
}  // namespace json
