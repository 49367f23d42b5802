// Reading HTML tables of other spreadsheet programs: lengths, number formats
// (given and inferred), colours, weights, header-only and ragged tables.
#include "datatable/selection/html_paste.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

// The one-cell table of a td with the given attributes and content.
std::optional<ParsedHtmlTable> one_cell(const std::string& attrs, const std::string& content) {
    // The attributes are glued straight onto the tag name, so a non-empty attrs must begin with a
    // space. " style=..." gives "<td style=...>", while a missing space would make another tag
    // name, and such a cell is not read as a td.
    return parse_html_table("<table><tr><td" + attrs + ">" + content + "</td></tr></table>");
}

// The number-format code of the single cell; none for no style or General.
std::optional<std::string> html_paste_code_of(const std::optional<ParsedHtmlTable>& t) {
    // A cell without any style is a null entry in the list, so the list's size and the entry are
    // both checked before the number format is looked up.
    if (!t || t->styles.cells.empty() || !t->styles.cells[0]) return std::nullopt;
    // The cell holds only a reference to its format, and the text comes from the table's style
    // sheet. General counts as no code, so a test sees the same answer for a cell given General
    // and for one given nothing.
    const auto code = t->style_sheet->number_format(t->styles.cells[0]->number_format);
    if (!code || *code == "General") return std::nullopt;
    return *code;
}

// The font of the first cell, or null when nothing was parsed or the cell has no style. The
// pointer comes from the table's style sheet, so the tests keep the table in a local while they
// read the font. A parsed table must hold at least one cell here.
const sheetcore::Font* html_paste_font_of(const std::optional<ParsedHtmlTable>& t) {
    if (!t || !t->styles.cells[0]) return nullptr;
    return t->style_sheet->font(t->styles.cells[0]->font);
}

// The property name must match as a whole, so min-width:40px is passed over and width:100px
// answers. Points are converted at 96 px to 72 pt, which makes 12pt 16 px, and a bare number
// counts as pixels. Percentages and text without a number give none rather than zero.
TEST(HtmlPaste, CssLengths) {
    struct Case {
        const char* style;
        std::optional<float> px;
    };
    const Case cases[] = {
        {"min-width:40px;width:100px", 40.0f}, {"width:12pt", 16.0f}, {"width: 100 ", 100.0f},
        {"width:50%", std::nullopt},           {"WIDTH:+30PX", 30.0f}, {"height:10px", std::nullopt},
        {"width:abcpx", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(css_length_px(c.style, "width"), c.px) << c.style;
}

// Attribute names are matched without regard to case and either kind of quote will do, but an
// unquoted value is not read at all. The class=xl65 case of the number formats below rests on the
// same rule.
TEST(HtmlPaste, AttributesNeedQuotes) {
    EXPECT_EQ(html_attr("<td CLASS=\"xl65\">", "class"), "xl65");
    EXPECT_EQ(html_attr("<td class='a b'>", "class"), "a b");
    EXPECT_EQ(html_attr("<td class=xl65>", "class"), std::nullopt);
    EXPECT_EQ(html_attr("<td data-width=\"9\">", "width"), "9");
}

TEST(HtmlPaste, CellAndColumnWidthsAndRowHeights) {
    // A width may come from the cell's style or from its width attribute. A row that gives no
    // height still gets an entry, an empty one, so that the heights line up with the rows: 12pt
    // gives 16 px for the first row and none for the second.
    auto t = parse_html_table(
        "<table><tr style=\"height:12pt\"><td style=\"width:50px\">a</td><td width=\"70px\">b</td></tr>"
        "<tr><td>c</td><td>d</td></tr></table>");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->row_heights, (std::vector<std::optional<float>>{16.0f, std::nullopt}));
    EXPECT_EQ(t->col_widths, (std::vector<std::optional<float>>{50.0f, 70.0f}));
    // Widths on col elements win over those on cells: the first column is 90, not the 50 of its
    // td. The second col counts although no cell stands under it, and the rows are read without a
    // table tag around them.
    auto cols = parse_html_table("<colgroup><col width=\"90\"><col style=\"width:12pt\"></colgroup>"
                                 "<tr><td style=\"width:50px\">a</td></tr>");
    ASSERT_TRUE(cols);
    EXPECT_EQ(cols->col_widths, (std::vector<std::optional<float>>{90.0f, 16.0f}));
}

TEST(HtmlPaste, GivenNumberFormats) {
    struct Case {
        std::string attrs;
        std::optional<std::string> code;
        // The type flag expected for the cell: 1 goes with the text format "@", while 0 means that
        // the table must carry no flags at all.
        uint8_t flag;
    };
    const Case cases[] = {
        {" style='mso-number-format:\"\\@\"'", "@", 1},
        {" style=\"mso-number-format:Percent\"", "0.00%", 0},
        {" style=\"mso-number-format:&quot;#,##0.00\\ [$€-407]&quot;\"", "#,##0.00 €", 0},
        {" style=\"mso-number-format:General\"", std::nullopt, 0},
        {" data-sheets-numberformat=\"{&quot;1&quot;:2,&quot;2&quot;: &quot;0.000&quot;}\"", "0.000", 0},
        {" data-sheets-numberformat='{\"2\":\"text\"}'", "@", 1},
        {" class=\"other xl65\"", "0.0", 0},
        {" class=xl65", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The same style block stands before every table, so a cell takes "0.0" from it only by
        // naming xl65 in its class. The rule lists two selectors and escapes its dot, so both the
        // selector list and the escape must be handled.
        const std::string html = "<style>td.xl64, .xl65 {mso-number-format:\"0\\.0\";}</style><table><tr><td" +
                                 c.attrs + ">x</td></tr></table>";
        const auto t = parse_html_table(html);
        ASSERT_TRUE(t) << c.attrs;
        EXPECT_EQ(html_paste_code_of(t), c.code) << c.attrs;
        EXPECT_EQ(t->type_flags.has_value(), c.flag == 1) << c.attrs;
        if (t->type_flags) {
            EXPECT_EQ(t->type_flags->flags, std::vector<uint8_t>{1});
        }
    }
    // A currency tag is cut down to its sign only when its bracket closes; the unclosed "[$USD 0"
    // comes back unchanged. A format given by name is replaced by its pattern.
    EXPECT_EQ(normalize_number_format("[$€-407]"), "€");
    EXPECT_EQ(normalize_number_format("[$USD 0"), "[$USD 0");
    EXPECT_EQ(normalize_number_format("Short Date"), "M/D/YYYY");
}

TEST(HtmlPaste, FormatsInferredFromTheText) {
    struct Case {
        const char* text;
        std::optional<std::string> code;
    };
    // The code copies the decimals of the text: 12.5% has one, hence "0.0%". A currency sign keeps
    // its side, but the space before a trailing one is lost, and the code groups thousands even
    // for "-$5". Parentheses around a grouped number leave plain grouping, while digits alone
    // infer nothing.
    const Case cases[] = {
        {"12.5%", "0.0%"},      {"40%", "0%"},
        {"€1,234.50", "€#,##0.00"}, {"1,234.50 €", "#,##0.00€"},
        {"(1,234)", "#,##0"},   {"abc%", std::nullopt},
        {"&lt;5", std::nullopt}, {"-$5", "$#,##0"},
        {"1234", std::nullopt}, {"plain", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(html_paste_code_of(one_cell("", c.text)), c.code) << c.text;
    // Entities are decoded in one pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    EXPECT_EQ(decode_entities("&lt;5 &amp;lt; &#39;q&#34;"), "<5 &lt; 'q\"");
}

TEST(HtmlPaste, ColoursFillsAndWeights) {
    // No table, no style, no fill and a fill without a colour all come out as none.
    auto fill_of = [](const std::string& style) -> std::optional<sheetcore::Rgba> {
        auto t = one_cell(" style=\"" + style + "\"", "x");
        if (!t || !t->styles.cells[0]) return std::nullopt;
        const auto* fill = t->style_sheet->fill(t->styles.cells[0]->fill);
        return fill ? fill->color : std::nullopt;
    };
    // The bold weight gives the cell a style of its own, so these two cases get past the style
    // check and test the fill itself.
    EXPECT_EQ(fill_of("background-color:transparent;font-weight:bold"), std::nullopt);
    EXPECT_EQ(fill_of("background-color:rgba(0,0,0,0);font-weight:bold"), std::nullopt);
    EXPECT_EQ(fill_of("background-color:#FFF"), (sheetcore::Rgba{1, 1, 1, 1}));
    // A later transparent does not wipe out the colour set before it.
    EXPECT_EQ(fill_of("background-color:#f00;background-color:transparent"), (sheetcore::Rgba{1, 0, 0, 1}));
    // Channels are scaled from 0–255 to 0–1, so 51 gives 51/255 = 0.2. Eight hex digits carry
    // alpha in the last pair: 80 is 128, hence 128/255.
    const auto rgb = parse_css_color("rgb(255, 0, 51)");
    ASSERT_TRUE(rgb);
    EXPECT_FLOAT_EQ(rgb->r, 1.0f);
    EXPECT_FLOAT_EQ(rgb->b, 0.2f);
    EXPECT_EQ(rgb->a, 1.0f);
    EXPECT_EQ(parse_css_color("#00000080")->a, 128.0f / 255.0f);
    EXPECT_EQ(parse_css_color("red"), std::nullopt);
    EXPECT_EQ(parse_css_color("rgba(1,2,3,1)"), std::nullopt);

    struct Weight {
        const char* value;
        bool bold;
    };
    // Bold starts between 600 and 700. The colour set beside the weight leaves a font to read even
    // when the weight is not bold.
    for (const Weight w : {Weight{"600", false}, Weight{"700", true}, Weight{"+700", true}, Weight{"BOLD", true},
                           Weight{"normal", false}}) {
        const auto t = one_cell(std::string(" style=\"font-weight:") + w.value + ";color:#000\"", "x");
        ASSERT_TRUE(html_paste_font_of(t)) << w.value;
        EXPECT_EQ(html_paste_font_of(t)->bold, w.bold) << w.value;
    }
    // The two decoration properties add up instead of the second replacing the first. The font
    // size stays in points, 14 for 14pt, unlike the widths and heights, which are turned into
    // pixels.
    const auto t = one_cell(" style=\"font-style:oblique;text-decoration:underline;text-decoration-line:line-through;"
                            "font-size:+14pt;text-align:RIGHT\"",
                            "x");
    ASSERT_TRUE(html_paste_font_of(t));
    EXPECT_TRUE(html_paste_font_of(t)->italic);
    EXPECT_TRUE(html_paste_font_of(t)->underline);
    EXPECT_TRUE(html_paste_font_of(t)->strikethrough);
    EXPECT_EQ(html_paste_font_of(t)->size, 14.0f);
    // Alignment is stored as a number; the tests in this suite pin 1 for left, 2 for centre and 3
    // for right.
    EXPECT_EQ(t->styles.cells[0]->align, 3);
    EXPECT_EQ(t->styles.cells[0]->border, 1);
}

// A result needs at least one td: th cells do not count and neither does a tag that merely starts
// with td. Case and missing end tags do not matter, so "<TR><TD>a" is enough.
TEST(HtmlPaste, HeaderOnlyRowsAndEmptyTextGiveNoResult) {
    EXPECT_FALSE(parse_html_table(""));
    EXPECT_FALSE(parse_html_table("<table><tr><th>a</th><th>b</th></tr></table>"));
    EXPECT_FALSE(parse_html_table("<p>no table</p>"));
    EXPECT_FALSE(parse_html_table("<table><tr><tdx>a</tdx></tr>"));
    EXPECT_TRUE(parse_html_table("<TR><TD>a"));
}

TEST(HtmlPaste, RaggedRowsKeepTheirCellsInTheirColumns) {
    // The rows have 2, 3, 1 and 2 cells, and the grid comes out two wide. The third cell of the
    // second row is dropped and the short third row is filled up, so a cell's index is row * 2 +
    // column and a later row never slides into an earlier one's place.
    const auto t = parse_html_table(
        "<table><tr><td>a</td><td style=\"font-weight:bold\">b</td></tr>"
        "<tr><td>c</td><td style=\"font-style:italic\">d</td><td style=\"color:#f00\">extra</td></tr>"
        "<tr><td style=\"text-align:center\">e</td></tr>"
        "<tr><td></td><td style=\"text-align:left\">f</td></tr></table>");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->styles.width, 2u);
    ASSERT_EQ(t->styles.cells.size(), 8u);
    const auto& cells = t->styles.cells;
    EXPECT_FALSE(cells[0]);
    EXPECT_TRUE(t->style_sheet->font(cells[1]->font)->bold);
    EXPECT_TRUE(t->style_sheet->font(cells[3]->font)->italic);
    EXPECT_EQ(cells[4]->align, 2);
    // Entry 5 is the place missing from the third row, entry 6 the empty td without a style; both
    // are null. The "f" after them must still land in entry 7.
    EXPECT_FALSE(cells[5]);
    EXPECT_FALSE(cells[6]);
    EXPECT_EQ(cells[7]->align, 1);
    EXPECT_EQ(t->row_heights.size(), 4u);
}

TEST(HtmlPaste, OwnCopyHtmlReadsBack) {
    // The leading comment must not hinder the parser, and the format's quotes arrive as entities
    // inside a quoted attribute. The second cell has text but no style, so its entry stays null.
    const auto t = parse_html_table(
        "<!--vantorix-clipboard--><table><tr><td style=\"font-weight:bold;color:#FF0000;text-align:center;"
        "mso-number-format:&quot;0.00&quot;;\">1.50</td><td>a&lt;b &amp; \"c\"</td></tr></table>");
    ASSERT_TRUE(t);
    EXPECT_EQ(html_paste_code_of(t), "0.00");
    const auto* font = html_paste_font_of(t);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->bold);
    EXPECT_EQ(font->color, (sheetcore::Rgba{1, 0, 0, 1}));
    EXPECT_EQ(t->styles.cells[0]->align, 2);
    EXPECT_FALSE(t->styles.cells[1]);
}

}  // namespace
}  // namespace datatable
