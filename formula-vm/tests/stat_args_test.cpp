// The argument helpers of the statistical families: the texts an argument
// covers (positions kept, whole columns aligned with their empty cells),
// finite numbers, the confidence level, required and optional numbers, the
// sidedness flag, the truth of a text and the power results.
#include "family_fixture.h"
#include "formula-vm/functions/stat_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace {

using familytest::Book;
using functions::CallArg;

// The arguments of a call written in formula text.
std::vector<CallArg> args_of(std::string_view call) {
    auto parsed = formula::parse(call);
    EXPECT_TRUE(parsed.ok()) << call;
    // Requires the text to be a call, since the Call alternative is taken from the parsed
    // expression. The arguments are moved out because the parse result is local.
    return std::move(parsed.value().get<formula::Expr::Call>().args);
}

using Texts = std::vector<std::string>;

TEST(ArgumentTexts, RangesKeepTheirEmptyCells) {
    Book book;
    book.set("A1", "1").set("A2", "2").set("B2", "4");
    const auto args = args_of("F(A1:B2, \"x\", 1/0)");
    const auto ctx = book.context();
    // Cells come row by row: A1, B1, A2, B2. The empty B1 keeps its place as an empty text, so a
    // position in the list still identifies its cell.
    EXPECT_EQ(functions::argument_texts(args[0], ctx), (Texts{"1", "", "2", "4"}));
    EXPECT_EQ(functions::argument_texts(args[1], ctx), (Texts{"x"}));
    EXPECT_EQ(functions::argument_texts(args[2], ctx), Texts{});  // a failed expression adds nothing
}

TEST(ArgumentTexts, WholeColumnsStayAlignedRowByRow) {
    Book book;
    for (int r = 1; r <= 10; ++r) book.set("A" + std::to_string(r), std::to_string(r));
    // Rows 11 to 79 are empty, 69 in a row, which is more than the scan without a row count will
    // cross. B3 is the lone value in its column, so its index reveals any loss of alignment.
    book.set("A80", "80").set("B3", "b");
    const auto args = args_of("F(A:A, B:B)");
    // Without a row count the scan ends at the 64th empty cell: A80 is not read.
    EXPECT_EQ(functions::argument_texts(args[0], book.context()).size(), 10u);
    // With one, both columns cover the same rows, empty cells included.
    const auto ctx = book.context(12);
    // Twelve rows are read from each column, so A80 is outside this time because of the count.
    // Index 2 is row 3 in both lists, and the empty A12 is kept at index 11 rather than dropped.
    const Texts a = functions::argument_texts(args[0], ctx);
    const Texts b = functions::argument_texts(args[1], ctx);
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(a[2], "3");
    EXPECT_EQ(b[2], "b");
    EXPECT_EQ(a[11], "");
}

TEST(StatArguments, FiniteNumbers) {
    Book book;
    // A3 is left empty. Of the six cells only "1" and " 2 " count: surrounding blanks are
    // accepted, while words, empty cells, NaN and infinity are passed over without an error.
    book.set("A1", "1").set("A2", "x").set("A4", "NaN").set("A5", " 2 ").set("A6", "inf");
    const auto args = args_of("F(A1:A6, A2:A4)");
    const auto ctx = book.context();
    EXPECT_EQ(std::get<std::vector<double>>(functions::finite_numbers(&args[0], ctx)), (std::vector<double>{1, 2}));
    // The result holds either the numbers or an error text. A2:A4 has a word, an empty cell and
    // NaN, so nothing finite remains and the answer is #N/A; a null argument gives #ARG! instead.
    EXPECT_EQ(std::get<std::string>(functions::finite_numbers(&args[1], ctx)), "#N/A");
    EXPECT_EQ(std::get<std::string>(functions::finite_numbers(nullptr, ctx)), "#ARG!");
}

TEST(StatArguments, NumbersLevelsAndSides) {
    Book book;
    book.set("A1", "0.9").set("A2", "abc");
    // Indices 0 to 4 are a numeric cell, a text cell, the number 1, the quoted "2" and TRUE. Index
    // 5 and above stand for arguments the caller left out.
    const auto args = args_of("F(A1, A2, 1, \"2\", TRUE)");
    const auto ctx = book.context();
    EXPECT_EQ(std::get<double>(functions::level_argument(args, 0, ctx)), 0.9);
    EXPECT_EQ(std::get<std::string>(functions::level_argument(args, 1, ctx)), "#VALUE!");
    // A missing level falls back to 0.95, but one that is present and unreadable is an error, as
    // index 1 shows.
    EXPECT_EQ(std::get<double>(functions::level_argument(args, 9, ctx)), 0.95);

    EXPECT_EQ(std::get<double>(functions::number_argument_at(args, 0, ctx)), 0.9);
    EXPECT_EQ(std::get<std::string>(functions::number_argument_at(args, 1, ctx)), "#VALUE!");
    EXPECT_EQ(std::get<std::string>(functions::number_argument_at(args, 4, ctx)), "#VALUE!");  // TRUE is no number
    EXPECT_EQ(std::get<std::string>(functions::number_argument_at(args, 5, ctx)), "#ARG!");
    EXPECT_EQ(std::get<std::string>(functions::number_argument(nullptr, ctx)), "#ARG!");

    // An optional number accepts numeric text. Unreadable and missing arguments both come back
    // empty, so a caller cannot tell them apart from this result.
    EXPECT_EQ(functions::optional_number_at(args, 3, ctx), 2.0);
    EXPECT_FALSE(functions::optional_number_at(args, 1, ctx));
    EXPECT_FALSE(functions::optional_number_at(args, 7, ctx));

    EXPECT_FALSE(functions::is_two_sided(args, 2, ctx));  // exactly 1
    // Two-sided is the default: the number 2, the unreadable "abc" and a missing argument all give
    // it.
    EXPECT_TRUE(functions::is_two_sided(args, 3, ctx));
    EXPECT_TRUE(functions::is_two_sided(args, 1, ctx));
    EXPECT_TRUE(functions::is_two_sided(args, 9, ctx));
}

TEST(StatArguments, TextIsTrue) {
    // These exact spellings are false. The text is neither trimmed nor read as a number, so "
    // false" and "00" in the next list are true.
    for (const char* t : {"", "0", "FALSE", "False", "false"}) EXPECT_FALSE(functions::text_is_true(t)) << t;
    for (const char* t : {"00", "no", "yes", "1", " false", "TRUE"}) EXPECT_TRUE(functions::text_is_true(t)) << t;
}

TEST(StatArguments, PowerResults) {
    power::PowerTest t;
    t.kind = power::PowerKind::TTwoSample;
    t.effect = 0.5;
    EXPECT_EQ(functions::power_n_result(t, 0.8).text, "64");  // 63.77 rounded up
    // The target power must lie strictly between 0 and 1, so 1 itself is refused, with the reason
    // in the text.
    EXPECT_EQ(functions::power_n_result(t, 1).text, "#NUM! power must be in (0, 1)");
    EXPECT_EQ(functions::power_n_result(t, 1).kind, functions::DispatchOutcome::Kind::Failure);
    // Both group sizes are set to the rounded-up answer from above. Because 64 exceeds 63.77, the
    // power comes out slightly over 0.8, and the effect detectable at exactly 0.8 slightly under
    // 0.5.
    t.n = t.n2 = 64;
    const auto power = functions::power_result(t);
    EXPECT_EQ(power.kind, functions::DispatchOutcome::Kind::Answer);
    // Only the leading digits are compared, so differences further down do not fail the test.
    EXPECT_EQ(power.text.substr(0, 12), "0.8014595579");
    const auto effect = functions::power_effect_result(t, 0.8);
    EXPECT_EQ(effect.text.substr(0, 10), "0.49906917");
}

TEST(StatArguments, CriticalValuesAndNumberResults) {
    // R: qnorm(0.975), qnorm(0.95), qnorm(0.995).
    EXPECT_EQ(functions::critical_z(0.95), 1.959963984540054);
    // The level is central coverage, so half of the remainder lies in each tail: 0.9 leaves 0.05
    // above and uses the 0.95 quantile.
    EXPECT_NEAR(functions::critical_z(0.9), 1.6448536269514715, 1e-15);
    EXPECT_NEAR(functions::critical_z(0.99), 2.5758293035489004, 1e-15);
    EXPECT_EQ(functions::number_outcome(2.5).text, "2.5");
    // Infinity and NaN never reach the caller as numbers; infinity is a failure and NaN reads
    // #NUM!.
    EXPECT_EQ(functions::number_outcome(INFINITY).kind, functions::DispatchOutcome::Kind::Failure);
    EXPECT_EQ(functions::number_outcome(NAN).text, "#NUM!");
}

}  // namespace
