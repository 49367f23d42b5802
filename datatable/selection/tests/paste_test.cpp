// Number texts as pasted: grouping, currency signs, minus signs and
// accounting parentheses normalised; texts that already read as numbers or
// are not numbers left alone.
#include "datatable/selection/paste.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

TEST(PasteNumbers, NormalizeNumericText) {
    struct Case {
        const char* text;
        // None means that the text is to be left as it was, either because it already reads as a
        // number ("42") or because it is not one ("abc").
        std::optional<std::string> out;
    };
    // Groups must be of three digits after a first one of one to three, with one kind of separator
    // throughout: "1,234,567" passes, "12,34" and "1 234,567" do not. Parentheses stand for a
    // minus, so "(1,234)" gives "-1234", but they may not hold a second sign. "$.5" gains its
    // leading zero.
    const Case cases[] = {
        {"$1,234.50", "1234.50"},
        {"(1,234)", "-1234"},
        {"\u20AC 12", "12"},
        {"1 234", "1234"},
        {"\u22125", "-5"},
        {"$.5", "0.5"},
        {"  \u00A0$1,000\u3000", "1000"},
        {"1,234,567", "1234567"},
        {"12\u00A0345,6", std::nullopt},
        {"12,34", std::nullopt},
        {"1.234,56", std::nullopt},
        {"5-", std::nullopt},
        {"--5", std::nullopt},
        {"(-5)", std::nullopt},
        {"12%", std::nullopt},
        {"abc", std::nullopt},
        {"42", std::nullopt},
        {"-3.5", std::nullopt},
        {"+7", std::nullopt},
        {"1e5", std::nullopt},
        {"NaN", std::nullopt},
        {"()", std::nullopt},
        {"$", std::nullopt},
        {"", std::nullopt},
        {",123", std::nullopt},
        {"1234,567", std::nullopt},
        {"1.", std::nullopt},
        {"$1.", std::nullopt},
        {"\u00A31.5.2", std::nullopt},
        {"1 234 567", "1234567"},
        {"$ 1 000.25", "1000.25"},
        {"12 34", std::nullopt},
        {"1 2 3", std::nullopt},
        {"1234 567", std::nullopt},
        {"1 234,567", std::nullopt},
        {"1.234 5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_numeric_text(c.text), c.out) << c.text;
}

// The whole text must be a number, so a space at either end is refused. A value too large for a
// double, such as 1e999, still counts as one, while hex and "nan(1)" do not.
TEST(PasteNumbers, ReadsAsDouble) {
    for (const char* yes : {"1", "-2.5", "+3", ".5", "5.", "1e-3", "inf", "Infinity", "nan", "1e999"}) {
        EXPECT_TRUE(reads_as_double(yes)) << yes;
    }
    for (const char* no : {"", "+", "++1", "1,0", "nan(1)", "0x10", " 1", "1 "}) EXPECT_FALSE(reads_as_double(no)) << no;
}

}  // namespace
}  // namespace datatable
