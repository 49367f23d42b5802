#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace platform {
namespace {

TEST(Utf8, ValidityAndLossyForm) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    } cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
        // An overlong slash and a surrogate are ill-formed.
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A truncated sequence is one replacement.
        {"x\xE2\x82", false, "x\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_valid(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
    }
}

TEST(Utf8, AppendEncodesEveryLength) {
    std::string out;
    for (char32_t cp : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600'}) append_utf8(out, cp);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(utf8_valid(out));
}

// UTF-16 in either byte order, whole or cut into pieces at every byte,
// decodes to the same UTF-8 (the reference bytes are Python's encodings of
// "café € 😀\n"); stray surrogates and a last odd byte become U+FFFD.
TEST(Utf8, Utf16DecodesInPiecesAsWhole) {
    using namespace std::string_literals;
    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n";
    const std::string little = "\x63\x00\x61\x00\x66\x00\xE9\x00\x20\x00\xAC\x20\x20\x00\x3D\xD8\x00\xDE\x0A\x00"s;
    const std::string big = "\x00\x63\x00\x61\x00\x66\x00\xE9\x00\x20\x20\xAC\x00\x20\xD8\x3D\xDE\x00\x00\x0A"s;
    for (const auto& [bytes, big_endian] : {std::pair{little, false}, std::pair{big, true}}) {
        std::string whole;
        EXPECT_EQ(append_utf16_as_utf8(whole, bytes, big_endian, true), bytes.size());
        EXPECT_EQ(whole, utf8);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            std::string out;
            const std::size_t taken = append_utf16_as_utf8(out, std::string_view(bytes).substr(0, cut), big_endian, false);
            append_utf16_as_utf8(out, std::string_view(bytes).substr(taken), big_endian, true);
            EXPECT_EQ(out, utf8) << "cut at " << cut;
        }
    }
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;  // little-endian
        std::string utf8;
    } strays[] = {
        {"\x00\xDC\x41\x00"s, replacement + "A"},  // a low surrogate alone
        {"\x3D\xD8\x41\x00"s, replacement + "A"},  // a high surrogate before no low one
        {"\x41\x00\x3D\xD8"s, "A" + replacement},  // a high surrogate at the end
        {"\x41\x00\x42"s, "A" + replacement},      // a last odd byte
    };
    for (const Case& c : strays) {
        std::string out;
        EXPECT_EQ(append_utf16_as_utf8(out, c.bytes, false, true), c.bytes.size());
        EXPECT_EQ(out, c.utf8);
    }
}

}  // namespace
}  // namespace platform
