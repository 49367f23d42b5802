// The styles part as read when a workbook opens, and the small readers of
// other programs' worksheets: cell references and attributes by local name.
#include "platform/xlsx/styles_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/workbook_reader.h"
#include "platform/xlsx/xml_pull.h"

namespace xlsx {
namespace {

// A position is a row and a column, both from zero. AA10 gives {9, 26}: row 10 less one, and AA as
// 1 * 26 + 1 = 27 less one. Both parsers accept small letters and need the whole text to be a
// reference, so A1B fails; only the lenient one passes over dollar signs.
TEST(CellRef, OtherProgramsReferences) {
    using Pos = std::optional<std::pair<std::uint32_t, std::uint64_t>>;
    struct Case {
        const char* text;
        Pos strict;
        Pos lenient;
    };
    const Pos none;
    // The largest row accepted is 4294967295, which becomes 4294967294 and fits 32 bits; one more
    // is refused. The parsers therefore don't hold a reference to the worksheet's own limit of
    // 1048576 rows.
    const Case cases[] = {
        {"A1", Pos({0, 0}), Pos({0, 0})},
        {"a1", Pos({0, 0}), Pos({0, 0})},
        {"AA10", Pos({9, 26}), Pos({9, 26})},
        {"A0", none, none},
        {"1A", none, none},
        {"A1B", none, none},
        {"$A$1", none, Pos({0, 0})},
        {"A$1", none, Pos({0, 0})},
        {"", none, none},
        {"A4294967296", none, none},  // 2^32
        {"A4294967295", Pos({4294967294u, 0}), Pos({4294967294u, 0})},
        {"Sheet!A1", none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_cell_ref(c.text), c.strict) << c.text;
        EXPECT_EQ(parse_cell_ref_lenient(c.text), c.lenient) << c.text;
    }
}

// The same element is tried with its attributes in two orders, so a lookup that takes the first
// name merely ending in "id" fails on one of them: xr:uid ends that way too.
TEST(XmlPull, AttributesByLocalName) {
    for (const char* xml : {R"(<hyperlink xr:uid="{U}" r:id="rId7" sheetId="3"/>)",
                            R"(<hyperlink r:id="rId7" xr:uid="{U}" sheetId="3"/>)"}) {
        XmlPull pull(xml);
        // Attributes belong to the element the reader stands on, so next() has to reach the start
        // tag before any of them is asked for.
        ASSERT_EQ(pull.next(), XmlPull::Event::Start);
        EXPECT_EQ(pull.attribute_value("id"), std::optional<std::string>("rId7")) << xml;
        EXPECT_EQ(pull.attribute_value("uid"), std::optional<std::string>("{U}")) << xml;
        // Names match in full and by case. A match on the end of a name would wrongly find sheetId
        // here.
        EXPECT_EQ(pull.attribute_value("Id"), std::nullopt) << xml;
        // A self-closing element is reported as a Start event, and this flag is what tells it from
        // one with content.
        EXPECT_TRUE(pull.empty_element());
    }
}

// Bold and italic, like strikethrough, are on unless the element's value
// switches them off.
TEST(StylesReader, AFontPropertyWrittenOffIsOff) {
    // The three fonts cover a value that switches off (0 or false), one that switches on (1 or
    // true), and no value at all, which also means on.
    const std::string xml = R"(<styleSheet><fonts>
<font><b val="0"/><i val="false"/><strike val="0"/></font>
<font><b val="1"/><i val="true"/><strike/></font>
<font><b/><i/></font>
</fonts></styleSheet>)";
    StylesModel m = read_styles_part(xml);
    ASSERT_EQ(m.fonts.size(), 3u);
    // The properties are joined with "or" under EXPECT_FALSE, so a single one left on fails the
    // check.
    EXPECT_FALSE(m.fonts[0].bold || m.fonts[0].italic || m.fonts[0].strikethrough);
    EXPECT_TRUE(m.fonts[1].bold && m.fonts[1].italic && m.fonts[1].strikethrough);
    EXPECT_TRUE(m.fonts[2].bold && m.fonts[2].italic);
}

TEST(StylesReader, FontsFillsBordersFormatsAndDifferentialFormats) {
    // Each section mixes plain entries with empty or unreadable ones, because a cell format refers
    // to fonts, fills and borders by position: an entry dropped here would shift every id after
    // it.
    const std::string xml = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0 &quot;A&amp;B&quot;"/><numFmt numFmtId="x" formatCode="bad"/></numFmts>
<fonts><font><sz val="11"/><name val="Calibri"/></font><font/><font><b/><i/><u/><strike val="0"/><color rgb="FF0000FF"/><sz val="abc"/></font></fonts>
<fills><fill><patternFill/></fill><fill><patternFill patternType="gray125"><fgColor rgb="FF00FF00"/></patternFill></fill><fill/><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>
<borders><border/><border><left style="thin"><color rgb="FFAA0000"/></left><right style="thick"><color rgb="FF0000BB"/></right></border></borders>
<cellStyleXfs><xf fontId="2"/></cellStyleXfs>
<cellXfs><xf numFmtId="14" fontId="1" fillId="3" borderId="1" applyFont="1"><alignment horizontal="center" vertical="top" wrapText="1"/></xf><xf fontId="z" applyFont="true"/></cellXfs>
<dxfs><dxf><fill><patternFill><fgColor rgb="FF00FF00"/><bgColor rgb="FFFF0000"/></patternFill></fill></dxf><dxf><fill><patternFill><bgColor rgb="FFFF0000"/><fgColor rgb="FF00FF00"/></patternFill></fill><font><b/><u/><color rgb="FF123456"/></font></dxf><dxf/></dxfs>
</styleSheet>)";
    StylesModel m = read_styles_part(xml);
    ASSERT_EQ(m.fonts.size(), 3u);
    EXPECT_EQ(m.fonts[0].name, std::optional<std::string>("Calibri"));
    EXPECT_FALSE(m.fonts[1].name);  // the self-closing font keeps its place
    // A font without a size element has the default of 11.
    EXPECT_EQ(m.fonts[1].size, 11.0f);
    EXPECT_TRUE(m.fonts[2].bold && m.fonts[2].italic && m.fonts[2].underline);
    EXPECT_FALSE(m.fonts[2].strikethrough);
    EXPECT_EQ(m.fonts[2].color, std::optional<std::string>("FF0000FF"));
    // The size "abc" is not a number, so the default stays and the font's other properties are
    // still read.
    EXPECT_EQ(m.fonts[2].size, 11.0f);
    ASSERT_EQ(m.fills.size(), 4u);
    EXPECT_FALSE(m.fills[1].color);  // gray125 shows no colour
    EXPECT_FALSE(m.fills[2].color);
    // Position 3 is right only if the fills before it, one without a pattern type and one
    // self-closing, were each counted.
    EXPECT_EQ(m.fills[3].color, std::optional<std::string>("FFFF0000"));
    ASSERT_EQ(m.borders.size(), 2u);
    EXPECT_EQ(m.borders[1].left, "thin");
    EXPECT_EQ(m.borders[1].right, "thick");
    // Both sides name a colour and the left side comes first in the part, so its colour is the one
    // kept for the whole border.
    EXPECT_EQ(m.borders[1].color, std::optional<std::string>("FFAA0000"));
    ASSERT_EQ(m.cell_xfs.size(), 2u);  // not the cell style formats
    const CellXf& x = m.cell_xfs[0];
    EXPECT_EQ(x.num_fmt_id, 14u);
    EXPECT_EQ(x.font_id, 1u);
    EXPECT_EQ(x.fill_id, 3u);
    EXPECT_EQ(x.border_id, 1u);
    EXPECT_TRUE(x.apply_font && x.wrap_text);
    EXPECT_EQ(x.horizontal, "center");
    EXPECT_EQ(x.vertical, "top");
    // The font id "z" can't be read and becomes 0; the format itself stays in the list, so later
    // ids would not move.
    EXPECT_EQ(m.cell_xfs[1].font_id, 0u);
    EXPECT_FALSE(m.cell_xfs[1].apply_font);
    // The format whose id is "x" is left out, as it has no number to be found by. This count must
    // come before the lookup below, since operator[] would add an entry for a missing id.
    EXPECT_EQ(m.number_formats.size(), 1u);
    // The character references in the attribute are decoded: &quot; becomes a quotation mark and
    // &amp; an ampersand.
    EXPECT_EQ(m.number_formats[164], "0.0 \"A&B\"");
    // A differential format's fill: the background colour wins over the
    // foreground colour, whichever comes first.
    ASSERT_EQ(m.dxfs.size(), 3u);
    EXPECT_EQ(m.dxfs[0].fill, std::optional<std::string>("FFFF0000"));
    EXPECT_EQ(m.dxfs[1].fill, std::optional<std::string>("FFFF0000"));
    EXPECT_TRUE(m.dxfs[1].bold);
    // The differential format's font also has an underline, but DxfEntry has no field for it, so
    // only bold and the colour are checked.
    EXPECT_EQ(m.dxfs[1].font_color, std::optional<std::string>("FF123456"));
}

TEST(StylesReader, APartThatBreaksOffKeepsWhatCameBefore) {
    StylesModel m = read_styles_part(
        "<styleSheet><fonts><font><b/></font><font><i/></font><font><u/></font><font><b></i></font></fonts>"
        "<cellXfs><xf fontId=\"1\"/></cellXfs></styleSheet>");
    // The fourth font closes b with an i tag, which ends the reading. The three fonts finished
    // before it are kept, and the broken one adds no entry.
    ASSERT_EQ(m.fonts.size(), 3u);
    EXPECT_TRUE(m.fonts[2].underline);
    // The cell formats stand after the error, so they are not reached even though they are well
    // formed themselves.
    EXPECT_TRUE(m.cell_xfs.empty());
}


// Another program writes an XML Schema boolean for a format's quote prefix:
// "1" or "true" mark the text as typed after an apostrophe.
TEST(StylesReader, AQuotePrefixIsReadInEitherSpelling) {
    // The second format has a child element and the others close themselves, so both forms are
    // covered. A format without the attribute counts as not quoted.
    const std::string xml = R"(<styleSheet><cellXfs count="4">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" quotePrefix="1"/>
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" quotePrefix="true"><alignment horizontal="left"/></xf>
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" quotePrefix="0"/>
<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>
</cellXfs></styleSheet>)";
    const StylesModel model = read_styles_part(xml);
    ASSERT_EQ(model.cell_xfs.size(), 4u);
    EXPECT_TRUE(model.cell_xfs[0].quote_prefix);
    EXPECT_TRUE(model.cell_xfs[1].quote_prefix);
    EXPECT_FALSE(model.cell_xfs[2].quote_prefix);
    EXPECT_FALSE(model.cell_xfs[3].quote_prefix);
}

}  // namespace
}  // namespace xlsx
