// The vim layer's text routines where the user meets them: columns, the
// character classes of the word motions, bracket matching, case mapping and
// line shifting, as tables over small texts.
#include <gtest/gtest.h>

#include <string>

#include "code-editor/vim_text.h"

namespace code_editor {
namespace {

TEST(VimText, ColumnsCountCharactersFromTheLineStart) {
    struct Case {
        const char* text;
        size_t offset, column;
    } cases[] = {
        {"ab\ncd", 3, 0},         // a line start
        {"ab\ncd", 99, 2},        // past the end: the end's column
        {"\tx", 2, 2},            // a tab counts one
        {"\xC3\xA9" "a", 3, 2},   // é is one character of two bytes
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vim_column_of(c.text, c.offset), c.column) << c.text << " @" << c.offset;
}

TEST(VimText, CharacterClasses) {
    struct Case {
        char32_t c;
        CharClass want;
    } cases[] = {
        {U'_', CharClass::Word},       {U'a', CharClass::Word},        {U'7', CharClass::Word},
        {U'\u00E9', CharClass::Word},  {U'\u0663', CharClass::Word},   // Arabic-Indic three
        {U'\'', CharClass::Other},     {U'-', CharClass::Other},       {U'.', CharClass::Other},
        {U'\u00A0', CharClass::Whitespace}, {U'\n', CharClass::Whitespace}, {U'\r', CharClass::Whitespace},
        {U'\t', CharClass::Whitespace},
    };
    for (const Case& c : cases) EXPECT_EQ(vim_char_class(c.c), c.want) << static_cast<uint32_t>(c.c);
}

TEST(VimText, MatchingCloseSkipsNestedPairsAndFailsWhenUnbalanced) {
    EXPECT_EQ(vim_find_matching_close("(a(b)c)", 0, U'(', U')'), 6u);
    EXPECT_EQ(vim_find_matching_close("(a(b)c)", 2, U'(', U')'), 4u);
    EXPECT_EQ(vim_find_matching_close("(a(b c", 0, U'(', U')'), std::nullopt);
    EXPECT_EQ(vim_find_matching_close("<a<b>>", 0, U'<', U'>'), 5u);
    EXPECT_EQ(vim_match_bracket("", 0), std::nullopt);
    EXPECT_EQ(vim_word_under_cursor("", 0), std::nullopt);
    EXPECT_EQ(vim_word_under_cursor("  foo_1 bar", 0), "foo_1");
    EXPECT_EQ(vim_word_under_cursor("foo_1 bar", 3), "foo_1");
}

TEST(VimText, CaseMappingUsesTheFullUnicodeMappings) {
    EXPECT_EQ(vim_map_case("aBc 12-!", CaseMapping::Toggle), "AbC 12-!");
    EXPECT_EQ(vim_map_case("stra\xC3\x9F" "e", CaseMapping::Upper), "STRASSE");
    EXPECT_EQ(vim_map_case("\xC3\x89T\xC3\x89", CaseMapping::Lower), "\xC3\xA9t\xC3\xA9");
    // Title-case letters are left by the toggle.
    EXPECT_EQ(vim_map_case("\xC7\x85", CaseMapping::Toggle), "\xC7\x85");
}

TEST(VimText, ShiftingLines) {
    struct Case {
        const char* region;
        size_t width;
        bool outdent;
        const char* want;
    } cases[] = {
        {"a\n\nb", 4, false, "    a\n\n    b"},  // empty lines stay empty
        {"a", 0, false, " a"},                    // a width of 0 shifts by one
        {"\t  x", 2, true, " x"},                 // the tab, then one space
        {"\t  x", 4, true, "x"},
        {" x", 4, true, "x"},                     // fewer blanks than the width
        {"x ", 4, true, "x "},                    // another character first
        {"a\n", 2, false, "  a\n"},               // a final newline gives an empty piece
    };
    for (const Case& c : cases) EXPECT_EQ(vim_shifted_lines(c.region, c.width, c.outdent), c.want) << c.region;
}

}  // namespace
}  // namespace code_editor
