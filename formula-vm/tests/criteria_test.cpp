/*
 * Checks wildcard matching and criterion matching, partly against tables of fixed answers and
 * partly by working out the same answer in two ways. The wildcard matcher runs on short random
 * patterns beside a recursive search defined here. The criterion test that takes a cell's number
 * runs beside the one that takes the cell's text, and the two must agree. Both random generators
 * have fixed seeds, so the inputs repeat from run to run.
 */
#include "formula-vm/functions/criteria.h"
#include "formula-vm/functions/wildcard.h"
#include "formula-vm/vm.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A tilde makes the next character literal: "*~*" needs a text ending in a star, so "5*" matches
// and "5" does not. Case is ignored for ASCII letters but not between É and é, while "?" takes the
// two bytes of é as one character.
TEST(Wildcard, MatchesWholeTextWithStarsQuestionMarksAndTildes) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"a*", "Apple", true},  {"a*", "a", true},       {"?b", "ab", true},     {"?b", "b", false},
        {"?b", "abb", false},   {"*~*", "5*", true},     {"*~*", "5", false},    {"~*", "*", true},
        {"~*", "~*", false},    {"a~", "a~", true},      {"~~", "~", true},      {"*", "", true},
        {"", "", true},         {"", "x", false},        {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"*a", "banana", true}, {"?", "\xC3\xA9", true}, {"\xC3\x89", "\xC3\xA9", false},  // É vs é
        {"A?C", "abc", true},   {"**", "x", true},       {"a*~?", "abc?", true}, {"a*~?", "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(functions::wildcard::matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

// The greedy matcher against a plain recursive search on random inputs.
bool reference(const std::string& p, std::size_t i, const std::string& t, std::size_t j) {
    if (i == p.size()) return j == t.size();
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // An escape needs a character after it, so a tilde at the very end falls through to the
    // literal comparison at the bottom.
    if (p[i] == '~' && i + 1 < p.size()) {
        return j < t.size() && lower(p[i + 1]) == lower(t[j]) && reference(p, i + 2, t, j + 1);
    }
    if (p[i] == '*') return reference(p, i + 1, t, j) || (j < t.size() && reference(p, i, t, j + 1));
    // "?" takes one byte here but a whole character in the matcher, so the random alphabet has to
    // stay ASCII.
    if (j < t.size() && (p[i] == '?' || lower(p[i]) == lower(t[j]))) return reference(p, i + 1, t, j + 1);
    return false;
}

TEST(Wildcard, AgreesWithAFullSearch) {
    std::mt19937 rng(7);
    // Patterns draw from all six characters, texts from the first three. The modulus also keeps
    // out the array's terminating null.
    const char alphabet[] = "abA*?~";
    for (int n = 0; n < 5000; ++n) {
        std::string p, t;
        const int lp = static_cast<int>(rng() % 6);
        const int lt = static_cast<int>(rng() % 7);
        for (int i = 0; i < lp; ++i) p += alphabet[rng() % 6];
        for (int i = 0; i < lt; ++i) t += alphabet[rng() % 3];
        ASSERT_EQ(functions::wildcard::matches(p, t), reference(p, 0, t, 0)) << p << " / " << t;
    }
}

// Blanks around either side are dropped. "~~~*" is an escaped tilde and then an escaped star, so
// no wildcard is left; in "~~*" the star is free.
TEST(Wildcard, LookupEquality) {
    EXPECT_TRUE(functions::wildcard::matches_lookup(" ap* ", "Apple"));
    EXPECT_TRUE(functions::wildcard::matches_lookup("APPLE", " apple "));
    EXPECT_FALSE(functions::wildcard::matches_lookup("~*", "*"));  // no unescaped wildcard: tildes kept
    EXPECT_TRUE(functions::wildcard::matches_lookup("~*", "~*"));
    EXPECT_TRUE(functions::wildcard::matches_lookup("~**", "*x"));
    EXPECT_FALSE(functions::wildcard::has_unescaped_wildcard("~~~*"));
    EXPECT_TRUE(functions::wildcard::has_unescaped_wildcard("~~*"));
}

// "=>5" is read as "=" with the operand ">5", so it matches the text ">5" and not the number 5.
// The text "nan" fails even "<>1", whereas a blank cell passes "<>5".
TEST(Criteria, OperatorsNumbersTextsAndWildcards) {
    struct Case {
        const char* cell;
        const char* criterion;
        bool matches;
    } cases[] = {
        {"2", ">1", true},          {"1", ">1", false},        {"x", ">1", true},  // text order: "x" > "1"
        {"", "<5", true},           {"", ">5", false},         {"", "<>5", true},
        {"", "", true},             {"a", "", false},          {"5", "= 5", true},
        {" 5 ", "> 4", true},       {"5", "=>5", false},       {">5", "=>5", true},
        {"0.3", "=0.3", true},      {"1", "=1.0000000000000002", true},  // 2^-52 absolute
        {"1", "=1.0000000000000004", false},
        {"100", "<>100", false},    {"abc", "<>abc", false},   {"abd", "<>abc", true},
        {"APPLE", "apple", true},   {" apple ", "apple", true}, {"\xC3\xA9", "\xC3\x89", false},
        {"\xC3\x81pple", "<b", false},  // lower-cased á sorts after b
        {"apple", "<b", true},      {"b", "<=b", true},        {"B", ">=b", true},
        {"Apple", "a*", true},      {"a", "a*", true},         {"ab", "?b", true},
        {"5*", "*~*", true},        {"5", "*~*", false},       {"~*", "~*", true},  // no wildcard: tildes kept
        {"*", "~*", false},         {"~x", "~~x", false},      {"~~x", "~~x", true},       {"a~", "a~", true},
        {"2024-03-01", ">2024-02-15", true},
        {"TRUE", "TRUE", true},     {"TRUE", "true", true},    {"TRUE", "1", false},
        {"nan", "=nan", false},     {"nan", "<>1", false},     {"#N/A", "#N/A", true},
        {"abc", "=a?c", true},      {"abc", "<>a?c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(functions::matches_criteria(c.cell, c.criterion), c.matches)
            << "'" << c.cell << "' against '" << c.criterion << "'";
    }
}

TEST(Criteria, NumberShortcutAgreesWithTheTextTest) {
    std::mt19937_64 rng(11);
    const char* criteria[] = {">5", "<5", "=5", "<>5", ">=0.3", "<=0.30000000000000004", "=0.1", ">1e20", "apple",
                              "<>apple", "=5.000000000000001", ">-2.5", "=123456.789"};
    const double samples[] = {5, 5.000000000000001, 4.999999999999999, 0.3, 0.1 + 0.2, 0.1, -2.5, 1e20,
                              1e20 + 16384, 123456.789, 123456.78900000001, 0, -0.0, 1e-20, 7.25};
    for (const char* crit : criteria) {
        // One parsed criterion serves every number below, so matching must leave it unchanged in
        // effect.
        const functions::Criterion c(crit);
        for (double x : samples) {
            const std::string text = vm::value_to_text(vm::Value::number(x));
            EXPECT_EQ(c.matches_number(x, [&] { return text; }), functions::matches_criteria(text, crit))
                << x << " against " << crit;
        }
        for (int i = 0; i < 2000; ++i) {
            // The cast to a signed type comes before the subtraction, which would otherwise wrap
            // below zero. The first term runs from -125 to 124.875 in exact eighths; the tiny
            // second term survives near zero and is rounded away at 5, where neighbouring doubles
            // are about 9e-16 apart.
            const double x = static_cast<double>(static_cast<std::int64_t>(rng() % 2000) - 1000) / 8.0 +
                             static_cast<double>(rng() % 3) * 1e-16;
            const std::string text = vm::value_to_text(vm::Value::number(x));
            ASSERT_EQ(c.matches_number(x, [&] { return text; }), functions::matches_criteria(text, crit))
                << x << " against " << crit;
        }
    }
}

}  // namespace
