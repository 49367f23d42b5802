/*
 * Checks the tokenizer in both directions: formula text to tokens, with byte spans and error
 * messages, and tokens back to formula text or to a debug form. Most tests are tables walked by
 * one loop, with the case text streamed into the checks so that a failing row names itself. The
 * one-letter builders below make the expected tokens, and describe prints the actual ones on a
 * mismatch. Two of the writing tests tokenize their own output again, so a change to the reader or
 * the writer alone can break them.
 */
#include "formula/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sheetcore/color.h"

namespace formula {
namespace {

// Dereferences the conversion unchecked, so the letters must form a valid column. Taking the index
// from sheetcore lets rows such as LOG10 test where the tokenizer splits a word, not the letter
// arithmetic.
std::uint64_t col(const char* letters) { return *sheetcore::column_index_from_letters(letters); }

Token N(double v) { return Token::make_number(v); }
Token S(std::string s) { return Token::make_str(std::move(s)); }
// Row and column count from zero, and the column flag comes before the row flag although the row
// number comes first: R(2, 1, false, true) is B$3.
Token R(std::uint64_t row, std::uint64_t col, bool col_abs = false, bool row_abs = false) {
    return Token::make_cell_ref(row, col, col_abs, row_abs);
}
Token I(std::string s) { return Token::make_ident(std::move(s)); }
Token Q(std::string s) { return Token::make_quoted_ident(std::move(s)); }
Token C(std::string op) { return Token::make_cmp(std::move(op)); }
// For kinds that carry no value, such as parentheses, commas and arithmetic signs.
Token P(TokenKind kind) { return Token::make(kind); }

std::string describe(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) out += token_debug_text(t) + " ";
    return out;
}

// What follows a word decides its kind: "LOG10(" starts with a name, but LOG10 alone is row 9 of
// column LOG. A blank counts too: "Sheet1!A1" starts with a name, "Sheet1 !A1" with a cell.
TEST(Tokenizer, ProducesTheTokensOfEachLexicalForm) {
    using K = TokenKind;
    // An exponent is taken only when digits follow, so "1e+" gives the number 1, the name e and a
    // plus. Numbers too large become infinity and numbers too small become 0; neither is an error.
    struct Case {
        // An owned string, because one row is built at run time from a 1 and 400 zeros.
        std::string text;
        // A whole column has no token of its own: "A:A" comes out as name, colon, name, and later
        // stages have to recognise it.
        std::vector<Token> want;
    } cases[] = {
        {"", {}},
        {"  \t\n ", {}},
        {"SUM(A1:B2)", {I("SUM"), P(K::LParen), R(0, 0), P(K::Colon), R(1, 1), P(K::RParen)}},
        {"$B$3", {R(2, 1, true, true)}},
        {"B$3", {R(2, 1, false, true)}},
        {"$B3", {R(2, 1, true, false)}},
        {"b3", {R(2, 1)}},
        {"LOG10(2)", {I("LOG10"), P(K::LParen), N(2), P(K::RParen)}},
        {"LOG10", {R(9, col("LOG"))}},
        {"Sheet1!A1", {I("Sheet1"), P(K::Bang), R(0, 0)}},
        {"#ref!+#N/A*#div/0!", {I("#REF!"), P(K::Plus), I("#N/A"), P(K::Star), I("#DIV/0!")}},
        {"#NAME?", {I("#NAME?")}},
        {"'My Sheet'!A1", {Q("My Sheet"), P(K::Bang), R(0, 0)}},
        {"''!A1", {Q(""), P(K::Bang), R(0, 0)}},
        {"\"abc", {S("abc")}},
        {"\"\"", {S("")}},
        {"1e5", {N(100000)}},
        {"2.5E-3", {N(0.0025)}},
        {"1E+2", {N(100)}},
        {"1e", {N(1), I("e")}},
        {"1e+", {N(1), I("e"), P(K::Plus)}},
        {"1ea", {N(1), I("ea")}},
        {".5", {N(0.5)}},
        {"5.", {N(5)}},
        {"007", {N(7)}},
        {"1.2.3", {N(1.2), N(0.3)}},
        {"1" + std::string(400, '0'), {N(std::numeric_limits<double>::infinity())}},
        {"1e400", {N(std::numeric_limits<double>::infinity())}},
        {"1e-400", {N(0)}},
        {"a<>b", {I("a"), C("<>"), I("b")}},
        {"a<=b", {I("a"), C("<="), I("b")}},
        {"a>=b", {I("a"), C(">="), I("b")}},
        {"a<b>c", {I("a"), C("<"), I("b"), C(">"), I("c")}},
        {"a==b", {I("a"), C("="), C("="), I("b")}},
        {"a!=b", {I("a"), P(K::Bang), C("="), I("b")}},
        {"1;2", {N(1), P(K::Comma), N(2)}},
        {"1,2", {N(1), P(K::Comma), N(2)}},
        {"+-*/%&^", {P(K::Plus), P(K::Minus), P(K::Star), P(K::Slash), P(K::Percent), P(K::Ampersand), P(K::Caret)}},
        {"STR.CONTAINS(x)", {I("STR.CONTAINS"), P(K::LParen), I("x"), P(K::RParen)}},
        {"SURV.AT", {I("SURV.AT")}},
        {"T_2", {I("T_2")}},
        {"A.B1", {I("A.B1")}},
        {"x.", {I("x.")}},
        {"A1B", {R(0, 0), I("B")}},
        {"A:A", {I("A"), P(K::Colon), I("A")}},
        {"A$1", {R(0, 0, false, true)}},
        {"A01", {R(0, 0)}},
        {"Sheet1 !A1", {R(0, col("SHEET")), P(K::Bang), R(0, 0)}},
        {"ABCDEFGHIJKLM1", {R(0, col("ABCDEFGHIJKLM"))}},
    };
    for (const Case& c : cases) {
        auto got = tokenize(c.text);
        // An ASSERT leaves the whole test at the first text that fails, since the next line
        // dereferences the result.
        ASSERT_TRUE(got.ok()) << c.text << ": " << got.message();
        EXPECT_EQ(*got, c.want) << c.text << " gave " << describe(*got);
    }
}

// Strings and quoted names share the doubling rule but differ at the end of the text. In "abc""
// the last two quotes stand for one, the string is still open, and it is accepted as abc"; an open
// single-quoted name is an error.
TEST(Tokenizer, DoubledQuotesStandForOneQuote) {
    struct Case {
        const char* text;
        std::vector<Token> want;
    } cases[] = {
        {"\"a\"\"b\"", {S("a\"b")}},
        {"\"\"\"\"", {S("\"")}},
        {"\"abc\"\"", {S("abc\"")}},
        {"\"a\" \"b\"", {S("a"), S("b")}},
        {"'Bob''s'!A1", {Q("Bob's"), Token::make(TokenKind::Bang), R(0, 0)}},
        {"''''!A1", {Q("'"), Token::make(TokenKind::Bang), R(0, 0)}},
    };
    for (const Case& c : cases) {
        auto got = tokenize(c.text);
        ASSERT_TRUE(got.ok()) << c.text << ": " << got.message();
        EXPECT_EQ(*got, c.want) << c.text << " gave " << describe(*got);
    }
}

// A "$" commits the tokenizer to a full cell reference, so "$A:$A" fails where "A:A" passes.
// Twenty nines and fifteen Zs do not fit in 64 bits and must be reported, not wrapped round.
TEST(Tokenizer, ReportsTheFirstLexicalError) {
    struct Case {
        std::string text;
        // A byte that is not valid UTF-8 appears in the message as the replacement character EF BF
        // BD, while a valid character such as C3 A9 is quoted whole.
        std::string message;
    } cases[] = {
        {"$1", "Bare '$1' style reference is invalid"},
        {"$", "Expected column letter after '$'"},
        {"$+", "Expected column letter after '$'"},
        {"$A", "Expected row number after column in '$' reference"},
        {"$A:$A", "Expected row number after column in '$' reference"},
        {"$A$", "Expected row number after '$'"},
        {"A0", "Row numbers start at 1"},
        {"$A$0", "Row numbers start at 1"},
        {"A$0", "Row numbers start at 1"},
        {"A" + std::string(20, '9'), "Bad row number"},
        {"$A" + std::string(20, '9'), "Bad row number"},
        {std::string(15, 'Z') + "1", "Bad column reference '" + std::string(15, 'Z') + "'"},
        {"$" + std::string(15, 'Z') + "1", "Bad column reference '" + std::string(15, 'Z') + "'"},
        {".", "Bad number: ."},
        {"1+.", "Bad number: ."},
        {"x.+1", "Bad number: ."},
        {"'My Sheet!A1", "Unterminated single-quoted identifier"},
        {"'Bob''s", "Unterminated single-quoted identifier"},
        {"1\r", "Unexpected character '\r'"},
        {"#N/B", "Unexpected character '#'"},
        {"_x", "Unexpected character '_'"},
        {"\xc3\xa9", "Unexpected character '\xc3\xa9'"},
        {"[1]", "Unexpected character '['"},
        {"{1}", "Unexpected character '{'"},
        {"@A1", "Unexpected character '@'"},
        {"\xff", "Unexpected character '\xef\xbf\xbd'"},
        {"A1+\xc3", "Unexpected character '\xef\xbf\xbd'"},
    };
    for (const Case& c : cases) {
        auto got = tokenize(c.text);
        // The streamed text is evaluated only when the assertion fails, that is when got does hold
        // tokens, so dereferencing it here is valid.
        ASSERT_FALSE(got.ok()) << c.text << " gave " << describe(*got);
        EXPECT_EQ(got.message(), c.message) << c.text;
        EXPECT_FALSE(got.error().position.has_value());
        // Both entry points must reject the same text with an equal error.
        auto spanned = tokenize_with_spans(c.text);
        ASSERT_FALSE(spanned.ok());
        EXPECT_EQ(spanned.error(), got.error()) << c.text;
    }
}

TEST(Tokenizer, NonAsciiIsAllowedInsideStringsAndQuotedNames) {
    auto got = tokenize("'Daten \xc3\xbc'!A1&\"\xe2\x82\xac\"");
    ASSERT_TRUE(got.ok()) << got.message();
    // The extra parentheses keep the commas of the braced list from being read as separators
    // between macro arguments.
    EXPECT_EQ(*got, (std::vector<Token>{Q("Daten \xc3\xbc"), P(TokenKind::Bang), R(0, 0),
                                        P(TokenKind::Ampersand), S("\xe2\x82\xac")}));
}

// Offsets count bytes, not characters: in the first row the quoted é takes two quotes and two
// bytes, so the string is 0 to 4 and the plus starts at 4. Blanks belong to no span, and quotes
// belong to their token.
TEST(TokenizeWithSpans, SpansAreUtf8ByteRanges) {
    struct Case {
        const char* text;
        // Start and one past the end of each token.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    } cases[] = {
        {"\"\xc3\xa9\"+A1", {{0, 4}, {4, 5}, {5, 7}}},
        {" SUM( $A$1 )", {{1, 4}, {4, 5}, {6, 10}, {11, 12}}},
        {"'My Sheet'!B2", {{0, 10}, {10, 11}, {11, 13}}},
        {"\"open", {{0, 5}}},
        {"\"a\"\"b\"<=1e5", {{0, 6}, {6, 8}, {8, 11}}},
        {"LOG10(2)", {{0, 5}, {5, 6}, {6, 7}, {7, 8}}},
    };
    for (const Case& c : cases) {
        auto spanned = tokenize_with_spans(c.text);
        ASSERT_TRUE(spanned.ok()) << c.text;
        auto plain = tokenize(c.text);
        ASSERT_TRUE(plain.ok());
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(spanned->size(), c.spans.size()) << c.text;
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ((*spanned)[i].start, c.spans[i].first) << c.text << " token " << i;
            EXPECT_EQ((*spanned)[i].end, c.spans[i].second) << c.text << " token " << i;
            EXPECT_EQ((*spanned)[i].token, (*plain)[i]) << c.text << " token " << i;
        }
    }
}

// Numbers are written without an exponent, so 1.5e-7 becomes 0.00000015, and negative zero loses
// its sign. Infinity is written as 1 and 309 zeros, which is beyond the range of a double.
TEST(TokenToText, WritesFormulaText) {
    using K = TokenKind;
    struct Case {
        Token token;
        std::string want;
    } cases[] = {
        {N(2.5), "2.5"},
        {N(1e15), "1000000000000000"},
        {N(7), "7"},
        {N(0.1), "0.1"},
        {N(-0.0), "0"},
        {N(1e20), "100000000000000000000"},
        {N(1.5e-7), "0.00000015"},
        {N(123456789012345678.0), "123456789012345680"},
        {N(std::numeric_limits<double>::infinity()), "1" + std::string(309, '0')},
        {S("say \"hi\""), "\"say \"\"hi\"\"\""},
        {S(""), "\"\""},
        {R(2, 1), "B3"},
        {R(2, 1, true, true), "$B$3"},
        {R(2, 1, false, true), "B$3"},
        {R(0, 16383, true, false), "$XFD1"},
        {I("SUM"), "SUM"},
        {C("<>"), "<>"},
        {Q("My Sheet"), "'My Sheet'"},
        {Q("Bob's"), "'Bob''s'"},
        {P(K::Comma), ","},
        {P(K::Bang), "!"},
        {P(K::Colon), ":"},
        {P(K::Caret), "^"},
        {P(K::Percent), "%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(token_to_text(c.token), c.want) << token_debug_text(c.token);
    }
}

// The numbers are ones that change if digits are dropped, down to 5e-324, the smallest positive
// double. R(99, 701) is ZZ100, the last column with two letters.
TEST(TokenToText, EveryTokenReadsBackAsItself) {
    std::vector<Token> tokens = {N(0.1),    N(1e300),  N(5e-324),   N(123.456), N(1e15 + 0.5),
                                 S("a\"b"), Q("x''y"), R(99, 701), R(0, 0, true, true),
                                 C(">="),   I("T_2"),  I("STR.CONTAINS")};
    for (const Token& t : tokens) {
        auto back = tokenize(token_to_text(t));
        ASSERT_TRUE(back.ok()) << token_to_text(t);
        // Checks that the text did not split into several tokens, and guards the front() call
        // below.
        ASSERT_EQ(back->size(), 1u) << token_to_text(t);
        EXPECT_EQ(back->front(), t) << token_to_text(t);
    }
}

// A blank survives only where its loss would change the tokens: "1 E5" would become one number, "<
// =" one comparison, and 'a' 'b' one name with a quote inside. The other blanks go, and ";" comes
// back as ",".
TEST(TokensToText, SeparatesOnlyTokensThatWouldMerge) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"SUM( A1 ; 2.50 )", "SUM(A1,2.5)"},
        {"1 E5", "1 E5"},
        {"LOG10 (2)", "LOG10 (2)"},
        {"\"a\" \"b\"", "\"a\" \"b\""},
        {"'a' 'b'", "'a' 'b'"},
        {"1 < = 2", "1< =2"},
        {"A1 B1", "A1 B1"},
        {"x .5", "x 0.5"},
        {"- - 1 % ^ 2", "--1%^2"},
    };
    for (const auto& c : cases) {
        auto tokens = tokenize(c.text);
        ASSERT_TRUE(tokens.ok()) << c.text;
        std::string text = tokens_to_text(*tokens);
        EXPECT_EQ(text, c.want) << c.text;
        auto back = tokenize(text);
        ASSERT_TRUE(back.ok()) << text;
        // Compares tokens, not text, since the spelling may change (2.50 to 2.5) while the tokens
        // may not.
        EXPECT_EQ(*back, *tokens) << c.text;
    }
}

// Unlike formula text, this form keeps ".0" on whole numbers and uses exponents at the extremes:
// 0.0001 is written out, 1e-5 is not, and 1e16 has one again.
TEST(TokenDebugText, MatchesTheMessageForm) {
    using K = TokenKind;
    struct Case {
        Token token;
        const char* want;
    } cases[] = {
        {N(1), "Number(1.0)"},
        {N(0.5), "Number(0.5)"},
        {N(2), "Number(2.0)"},
        {N(1e16), "Number(1e16)"},
        {N(1e-5), "Number(1e-5)"},
        {N(1.5e-7), "Number(1.5e-7)"},
        {N(0.0001), "Number(0.0001)"},
        {N(123456.75), "Number(123456.75)"},
        {N(0), "Number(0.0)"},
        {N(std::numeric_limits<double>::infinity()), "Number(inf)"},
        {I("SUM"), "Ident(\"SUM\")"},
        {S("a\"b\\"), "Str(\"a\\\"b\\\\\")"},
        {Q("My Sheet"), "QuotedIdent(\"My Sheet\")"},
        {C("<"), "Cmp(\"<\")"},
        {R(0, 1, false, true), "CellRef(0, 1, false, true)"},
        {P(K::RParen), "RParen"},
        {P(K::Comma), "Comma"},
    };
    for (const Case& c : cases) EXPECT_EQ(token_debug_text(c.token), c.want);
    // The pointer form describes a token that may be absent: null gives None, and a token is
    // wrapped in Some().
    EXPECT_EQ(token_debug_text(nullptr), "None");
    Token comma = P(K::Comma);
    EXPECT_EQ(token_debug_text(&comma), "Some(Comma)");
}

TEST(ColumnLettersToIndex, WrapsTheColumnConversion) {
    EXPECT_EQ(*column_letters_to_index("A"), 0u);
    // Lower case is accepted, and AA follows Z, whose index is 25.
    EXPECT_EQ(*column_letters_to_index("aa"), 26u);
    auto bad = column_letters_to_index("A1");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "Bad column reference 'A1'");
}

}  // namespace
}  // namespace formula
