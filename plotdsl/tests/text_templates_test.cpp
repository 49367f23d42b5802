/*
 * Tests the text helpers of the builder: resolving a cell reference to its text, filling
 * {reference} placeholders in a template, and wrapping words to a width. The first two read
 * through a DataSource, so the tests supply fakes: EchoSource shows which address was asked for,
 * and SheetSource holds set texts and counts reads. Wrapping needs no source. Each table row is
 * one case.
 */
#include "plotdsl/builder/text_templates.h"

#include <gtest/gtest.h>

#include <limits>

#include "plotdsl/tests/sheet_source.h"

namespace plotdsl {
namespace {

using testing::SheetSource;

// Answers every lookup with the address it was asked for:
// "<sheet or ->:<row>:<col>" (zero-based).
class EchoSource : public DataSource {
public:
    // Stays empty because the expected results come from cell_text alone.
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return {};
    }
    // The row comes before the column, so C10 echoes as "9:2".
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        return std::string(sheet ? std::string(*sheet) : "-") + ":" + std::to_string(row) + ":" +
               std::to_string(col);
    }
};

TEST(CellReference, SheetPrefixesAndAddresses) {
    // A sheet name may end in "!", "|" or ":", and a quoted one may also use a backslash before a
    // quote. Blanks around the whole reference or the address are ignored, but one before the
    // separator belongs to the name, as in "Sales ". "AB:12" fails because the colon makes AB the
    // sheet and leaves 12 without a column letter. Rows start at 1, so B0 is rejected.
    const struct {
        const char* reference;
        std::optional<std::string> asked;
    } cases[] = {
        {"Sheet1!B2", "Sheet1:1:1"},
        {"'Q1 data'!$c$10", "Q1 data:9:2"},
        {"'Q1 data':C10", "Q1 data:9:2"},
        {"'O\\'Neil'!A1", "O'Neil:0:0"},
        {"Sales|A1", "Sales:0:0"},
        {"Sales:A1", "Sales:0:0"},
        {"Sales !A1", "Sales :0:0"},
        {"  b7 ", "-:6:1"},
        {"A1!B2", "A1:1:1"},
        {"$A$1", "-:0:0"},
        {"a1", "-:0:0"},
        {"B+2", "-:1:1"},
        {"Data:C3", "Data:2:2"},
        {":C3", ":2:2"},
        {"Data!  $C$3 ", "Data:2:2"},
        {"1abc!A1", std::nullopt},
        {"'Q1 data'A1", std::nullopt},
        {"'Q1 data", std::nullopt},
        {"!A1", std::nullopt},
        {"B0", std::nullopt},
        {"B", std::nullopt},
        {"2", std::nullopt},
        {"B-2", std::nullopt},
        {"B 2", std::nullopt},
        {"B+", std::nullopt},
        {"AB:12", std::nullopt},
        {"A1:B2", "A1:1:1"},  // a sheet named A1, not a range
        {"B99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    const EchoSource source;
    for (const auto& c : cases) EXPECT_EQ(resolve_cell_ref(c.reference, source), c.asked) << c.reference;
}

// The read counter separates two ways of getting nothing: a valid reference costs one read and
// finds no text, while a malformed one is rejected before the source is asked.
TEST(CellReference, NothingWhenTheSourceHasNoText) {
    SheetSource source;
    EXPECT_EQ(resolve_cell_ref("B2", source), std::nullopt);
    EXPECT_EQ(source.text_reads, 1u);
    EXPECT_EQ(resolve_cell_ref("B0", source), std::nullopt);
    EXPECT_EQ(source.text_reads, 1u);  // a malformed reference asks nothing
}

TEST(Templates, PlaceholdersAndBraces) {
    SheetSource source;
    source.set_text("B2", "1,234")
        .set_text("A1", "north", std::string("Sheet2"))
        .set_text("A1", "mine", std::string("My data"))
        .set_text("A1", "irish", std::string("O'Neil"))
        .set_text("A1", "d", std::string("Data"));
    // A placeholder that is malformed or finds no text stays exactly as written, braces included.
    // In "a{b{B2}" the first brace is kept as plain text and the inner reference is still filled.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Total: {B2}", "Total: 1,234"},
        {"{Sheet2!$A$1}", "north"},
        {"{'My data'!A1}", "mine"},
        {"{'O\\'Neil'!A1}", "irish"},
        {"{x}", "{x}"},
        {"{{B2}}", "{B2}"},
        {"Total {B2", "Total {B2"},
        {"a{b{B2}", "a{b1,234"},
        {"{AB:12}", "{AB:12}"},
        {"{Data:A1}", "d"},
        {"{B0} {B+}", "{B0} {B+}"},
        {"{b2}", "1,234"},
        {"{C9}", "{C9}"},
        {"}{}", "}{}"},
        {"Café – {B2} €", "Café – 1,234 €"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolver::expand_template(c.text, source), c.expanded) << c.text;

    // Doubled braces are an escape, so B2 inside them must not be looked up at all.
    SheetSource counting;
    EXPECT_EQ(resolver::expand_template("{{B2}}", counting), "{B2}");
    EXPECT_EQ(counting.text_reads, 0u);
}

TEST(WordWrap, GreedyLinesByCharacterCount) {
    using Lines = std::vector<std::string>;
    const std::string long_word(20, 'w');
    // At size 10 a width of 27.5 holds five characters, or 5.5 each, so "a bb" fits and adding
    // "ccc" would not. A width of 33 holds six: the accented case has five characters but eight
    // bytes. A word that is too long is not broken, and a zero, negative or NaN width puts one
    // word on each line. Blank text gives one empty line, not an empty list.
    const struct {
        const char* name;
        std::string text;
        float font_size;
        float width;
        Lines lines;
    } cases[] = {
        {"capacity 5", "a bb ccc", 10, 27.5f, {"a bb", "ccc"}},
        {"a long first word", long_word + " b", 10, 27.5f, {long_word, "b"}},
        {"spaces only", "   ", 10, 100, {""}},
        {"empty", "", 10, 100, {""}},
        {"width 0", "a bb c", 10, 0, {"a", "bb", "c"}},
        {"negative width", "a b", 10, -50, {"a", "b"}},
        {"NaN width", "a b", 10, std::numeric_limits<float>::quiet_NaN(), {"a", "b"}},
        {"characters, not bytes", "\xC3\xA9t\xC3\xA9 \xC3\xA9", 10, 33, {"\xC3\xA9t\xC3\xA9 \xC3\xA9"}},
        {"runs of Unicode white space", "a\xC2\xA0\xC2\xA0 b\tc\n", 10, 1000, {"a b c"}},
        {"a word fills its line exactly", "aaaaa bbbbb", 10, 27.5f, {"aaaaa", "bbbbb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_words(c.text, c.font_size, c.width), c.lines) << c.name;
}

}  // namespace
}  // namespace plotdsl
