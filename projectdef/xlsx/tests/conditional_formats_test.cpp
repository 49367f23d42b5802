// Conditional rules written as the worksheet's conditional formats: what
// each condition and effect becomes, the differential formats they carry,
// and the rules the worksheet cannot hold, which are left out with a
// warning while the save goes on and the metadata keeps them.
#include <gtest/gtest.h>

#include "projectdef/tests/log_lines.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// Channels run from 0 to 1 in the order red, green, blue, alpha; the styles write this one as
// FFFF0000, alpha first.
const RuleColor kRed{1.0f, 0.0f, 0.0f, 1.0f};

// A rule with a red fill on rows 0 to 9 of column 0, which is A1:A10 when there is no header row.
// Tests with several rules pass their own ids, so that a warning can be traced to its rule.
ConditionalRule solid(Condition c, std::uint32_t id = 1) {
    ConditionalRule r;
    r.id = id;
    r.range = {0, 0, 9, 0};
    r.condition = std::move(c);
    r.effect = SolidEffect{kRed, std::nullopt, false, false};
    return r;
}

Condition cond(Condition::Kind kind) {
    Condition c;
    c.kind = kind;
    return c;
}

// A missing part gives an empty text, so the checks for expected content fail instead of crashing.
std::string sheet_xml(const std::string& pkg) { return part(pkg, "xl/worksheets/sheet1.xml").value_or(""); }

// The first cfRule element of the worksheet, whole.
std::string first_rule(const std::string& xml) {
    std::size_t at = xml.find("<cfRule");
    if (at == std::string::npos) return "";
    std::size_t close = xml.find('>', at);
    // A rule without children closes itself with "/>", and its start tag is then the whole
    // element. Otherwise the text runs through the end tag, whose length is the 9 added below.
    if (xml[close - 1] == '/') return xml.substr(at, close + 1 - at);
    std::size_t end = xml.find("</cfRule>", at);
    return xml.substr(at, end + 9 - at);
}

// Saves the rule alone in a sheet and returns its element, or an empty text when no rule was
// written. Being alone, a rule that carries a look always has dxfId 0 and priority 1.
std::string written_rule(ConditionalRule rule) {
    ProjectSheet s;
    s.rows = {{"1"}, {"2"}};
    s.conditional_rules = {std::move(rule)};
    return first_rule(sheet_xml(write_ok(one_sheet_project(s))));
}

TEST(ConditionalFormats, EachConditionAsItsWorksheetRule) {
    auto number = [](Condition::Kind k, double x) {
        Condition c = cond(k);
        c.value = x;
        return c;
    };
    auto text = [](Condition::Kind k, std::string t) {
        Condition c = cond(k);
        c.text = std::move(t);
        return c;
    };
    Condition between = cond(Condition::Between);
    between.lo = 1;
    between.hi = 2.5;
    Condition top = cond(Condition::TopN);
    top.n = 10;
    // Adds the percent attribute, making this the top 10 percent; the bottom rule leaves it unset
    // and counts 3 cells.
    top.percent = true;
    Condition bottom = cond(Condition::BottomN);
    bottom.n = 3;
    struct Case {
        Condition condition;
        std::string rule;
    };
    // Formulas refer to A1, the first cell of the range. A text operand becomes a quoted literal
    // with inner quotes doubled, so say "hi" now turns into "say ""hi"" now", but a text already
    // in quotes is taken as it is. XML escaping comes on top, so R&D is R&amp;D in both the
    // attribute and the formula.
    const Case cases[] = {
        {number(Condition::GreaterThan, 5),
         R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan"><formula>5</formula></cfRule>)"},
        {number(Condition::LessOrEqual, -1.5),
         R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="lessThanOrEqual"><formula>-1.5</formula></cfRule>)"},
        {between,
         R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="between"><formula>1</formula><formula>2.5</formula></cfRule>)"},
        {text(Condition::TextEquals, "say \"hi\" now"),
         R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="equal"><formula>"say ""hi"" now"</formula></cfRule>)"},
        {text(Condition::TextNotEquals, "\"as is\""),
         R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="notEqual"><formula>"as is"</formula></cfRule>)"},
        {text(Condition::TextContains, "R&D"),
         R"(<cfRule type="containsText" dxfId="0" priority="1" operator="containsText" text="R&amp;D"><formula>NOT(ISERROR(SEARCH("R&amp;D",A1)))</formula></cfRule>)"},
        {text(Condition::TextStartsWith, "ab"),
         R"(<cfRule type="beginsWith" dxfId="0" priority="1" operator="beginsWith" text="ab"><formula>LEFT(A1,LEN("ab"))="ab"</formula></cfRule>)"},
        {cond(Condition::IsNotBlank),
         R"(<cfRule type="notContainsBlanks" dxfId="0" priority="1"><formula>LEN(TRIM(A1))&gt;0</formula></cfRule>)"},
        {cond(Condition::IsError),
         R"(<cfRule type="containsErrors" dxfId="0" priority="1"><formula>ISERROR(A1)</formula></cfRule>)"},
        {top, R"(<cfRule type="top10" dxfId="0" priority="1" percent="1" rank="10"/>)"},
        {bottom, R"(<cfRule type="top10" dxfId="0" priority="1" bottom="1" rank="3"/>)"},
        {cond(Condition::BelowAverage), R"(<cfRule type="aboveAverage" dxfId="0" priority="1" aboveAverage="0"/>)"},
        {cond(Condition::Unique), R"(<cfRule type="uniqueValues" dxfId="0" priority="1"/>)"},
    };
    for (const Case& c : cases) EXPECT_EQ(written_rule(solid(c.condition)), c.rule);
}

TEST(ConditionalFormats, TheLookIsADifferentialFormatOfItsOwn) {
    ProjectSheet s;
    s.rows = {{"1"}};
    ConditionalRule red = solid(cond(Condition::IsBlank));
    ConditionalRule odd = solid(cond(Condition::IsBlank), 2);
    // Covers rounding and range: 0.5 × 255 = 127.5 is written as 80, 0.2 gives 51 = 33 in hex, and
    // 1.4 is cut to FF. The alpha of 0 is not kept; the colour is written fully opaque.
    odd.effect = SolidEffect{std::nullopt, RuleColor{0.5f, 0.2f, 1.4f, 0.0f}, true, true};
    s.conditional_rules = {red, odd};
    std::string pkg = write_ok(one_sheet_project(s));
    std::string styles = part(pkg, "xl/styles.xml").value_or("");
    // Each rule adds one format holding only what it sets: the first a fill without a font, the
    // second a font without a fill.
    EXPECT_NE(styles.find("<dxfs count=\"2\"><dxf><fill><patternFill patternType=\"solid\"><bgColor rgb=\"FFFF0000\"/>"
                          "</patternFill></fill></dxf><dxf><font><b/><i/><color rgb=\"FF8033FF\"/></font></dxf></dxfs>"),
              std::string::npos)
        << styles;
    // One range, the rules in list order with rising priorities.
    std::string xml = sheet_xml(pkg);
    EXPECT_NE(xml.find("<conditionalFormatting sqref=\"A1:A10\"><cfRule type=\"containsBlanks\" dxfId=\"0\" "
                       "priority=\"1\"><formula>LEN(TRIM(A1))=0</formula></cfRule><cfRule type=\"containsBlanks\" "
                       "dxfId=\"1\" priority=\"2\">"),
              std::string::npos)
        << xml;
}

TEST(ConditionalFormats, ScalesBarsAndIconSets) {
    auto rule = [](RuleEffect effect) {
        ConditionalRule r;
        r.id = 1;
        // Column B, rows 1 to 5; the condition keeps its default, since these effects write none.
        r.range = {0, 1, 4, 1};
        r.effect = std::move(effect);
        return r;
    };
    const RuleColor a{0, 0, 0, 1}, b{0, 1, 0, 1}, c{0, 0, 1, 1};
    // A default stop takes its meaning from its place: in the middle it becomes the 50th
    // percentile. The three thresholds come first in the XML, then the three colours in the same
    // order.
    ColorScaleEffect three{{{ScaleStop{ScaleStop::Number, 0, 1.5}, a}, {ScaleStop{}, b}, {ScaleStop{ScaleStop::Max}, c}}};
    EXPECT_EQ(written_rule(rule(three)),
              R"(<cfRule type="colorScale" priority="1"><colorScale><cfvo type="num" val="1.5"/>)"
              R"(<cfvo type="percentile" val="50"/><cfvo type="max"/><color rgb="FF000000"/><color rgb="FF00FF00"/>)"
              R"(<color rgb="FF0000FF"/></colorScale></cfRule>)");
    // 150 percent is outside 0 to 100, so the low stop falls back to the plain minimum, while the
    // 90th percentile is kept.
    ColorScaleEffect high{{{ScaleStop{ScaleStop::Percent, 150, 0}, a}, {ScaleStop{ScaleStop::Percentile, 90, 0}, c}}};
    EXPECT_EQ(written_rule(rule(high)),
              R"(<cfRule type="colorScale" priority="1"><colorScale><cfvo type="min"/>)"
              R"(<cfvo type="percentile" val="90"/><color rgb="FF000000"/><color rgb="FF0000FF"/></colorScale></cfRule>)");
    // The lower end is given as Max, which makes no sense there and is written as "min". The last
    // two values are the gradient, on, and the shown value, off, which gives showValue="0".
    DataBarEffect bar{b, ScaleStop{ScaleStop::Max}, ScaleStop{ScaleStop::Number, 0, 100}, true, false};
    EXPECT_EQ(written_rule(rule(bar)),
              R"(<cfRule type="dataBar" priority="1"><dataBar showValue="0"><cfvo type="min"/>)"
              R"(<cfvo type="num" val="100"/><color rgb="FF00FF00"/></dataBar><extLst>)"
              R"(<ext uri="{B025F937-C7B1-47D3-B67F-A62EFF666E3E}" )"
              R"(xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
              R"(<x14:id>{DA7ABA50-0000-4000-8000-000000000001}</x14:id></ext></extLst></cfRule>)");
    // The fill and the border are in the worksheet's extension, by the
    // rule's id: a gradient here, solid when the bar says so.
    ProjectSheet bars;
    bars.rows = {{"1"}};
    DataBarEffect solid_bar = bar;
    solid_bar.gradient = false;
    // A copy with the same rule id 1, yet its extension id ends in 2: the ending counts the bars
    // written and does not repeat the rule's own id.
    ConditionalRule second = rule(solid_bar);
    second.range = {0, 2, 4, 2};
    bars.conditional_rules = {rule(bar), second};
    std::string xml = part(write_ok(one_sheet_project(bars)), "xl/worksheets/sheet1.xml").value_or("");
    // The extension repeats the ends in its own form: "autoMin" where the main rule says "min",
    // and the number 100 in an element instead of an attribute. The border takes the bar's colour.
    EXPECT_NE(xml.find(R"(<x14:cfRule type="dataBar" id="{DA7ABA50-0000-4000-8000-000000000001}"><x14:dataBar )"
                       R"(minLength="0" maxLength="100" gradient="1" border="1"><x14:cfvo type="autoMin"/>)"
                       R"(<x14:cfvo type="num"><xm:f>100</xm:f></x14:cfvo><x14:borderColor rgb="FF00FF00"/>)"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(id="{DA7ABA50-0000-4000-8000-000000000002}"><x14:dataBar minLength="0" maxLength="100" )"
                       R"(gradient="0")"),
              std::string::npos);
    // The extension list has to be the last child of the worksheet element, so its end tag stands
    // right before the worksheet's.
    EXPECT_NE(xml.find("</x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst></worksheet>"),
              std::string::npos);
    // Five icons split the range evenly, with thresholds at 0, 20, 40, 60 and 80 percent.
    EXPECT_EQ(written_rule(rule(IconSetEffect{IconSetKind::FiveRating})),
              R"(<cfRule type="iconSet" priority="1"><iconSet iconSet="5Rating"><cfvo type="percent" val="0"/>)"
              R"(<cfvo type="percent" val="20"/><cfvo type="percent" val="40"/><cfvo type="percent" val="60"/>)"
              R"(<cfvo type="percent" val="80"/></iconSet></cfRule>)");
    EXPECT_NE(written_rule(rule(IconSetEffect{IconSetKind::ThreeTrafficLights})).find("iconSet=\"3TrafficLights1\""),
              std::string::npos);

    // Absent, in silence: four stops, one stop, a disabled rule.
    ColorScaleEffect four{{{ScaleStop{}, a}, {ScaleStop{}, a}, {ScaleStop{}, a}, {ScaleStop{}, a}}};
    ColorScaleEffect one{{{ScaleStop{}, a}}};
    ConditionalRule disabled = solid(cond(Condition::IsBlank));
    disabled.enabled = false;
    // An empty result means the sheet has no cfRule at all; a colour scale is written with two or
    // three stops only.
    for (const ConditionalRule& r : {rule(four), rule(one), disabled}) EXPECT_EQ(written_rule(r), "");
}

TEST(ConditionalFormats, ARuleTheWorksheetCannotHoldIsLeftOutAndTheSaveGoesOn) {
    ProjectSheet s;
    s.rows = {{"1"}, {"2"}};
    Condition zero = cond(Condition::TopN);
    zero.n = 0;
    Condition many = cond(Condition::BottomN);
    many.n = 2000;
    ConditionalRule far = solid(cond(Condition::IsBlank), 9);
    // Row 2,000,000 is past the worksheet's last row, so here the range is refused and not the
    // condition.
    far.range = {0, 0, 2'000'000, 0};
    s.conditional_rules = {solid(zero, 4), solid(many, 7), far, solid(cond(Condition::Duplicate), 11)};
    // Has to exist before the save, because the warnings are logged while the package is written.
    LogLines log;
    std::string pkg = write_ok(one_sheet_project(s));
    std::vector<std::string> warned;
    for (const std::string& line : log.lines()) {
        // Keeps only the warnings about rules, so other log lines cannot upset the count.
        if (line.find("projectdef::xlsx") != std::string::npos && line.find("conditional rule") != std::string::npos) {
            warned.push_back(line);
        }
    }
    // Three of the four rules are refused, and their warnings come in list order, each naming the
    // rule's own id.
    ASSERT_EQ(warned.size(), 3u);
    EXPECT_NE(warned[0].find("sheet 'Data': conditional rule 4: xlsx conditional format error: Conditional format "
                             "error: 'rank 0 is outside 1..1000'"),
              std::string::npos)
        << warned[0];
    EXPECT_NE(warned[1].find("conditional rule 7: xlsx conditional format error: "), std::string::npos) << warned[1];
    EXPECT_NE(warned[1].find("rank 2000 is outside 1..1000"), std::string::npos) << warned[1];
    EXPECT_NE(warned[2].find("conditional rule 9: xlsx conditional format error: Row or column exceeds"),
              std::string::npos)
        << warned[2];
    std::string xml = sheet_xml(pkg);
    // The rule left over is fourth in the list but has dxfId 0 and priority 1: a refused rule uses
    // up neither a format nor a priority.
    EXPECT_EQ(first_rule(xml), R"(<cfRule type="duplicateValues" dxfId="0" priority="1"/>)");
    EXPECT_EQ(xml.find("top10"), std::string::npos);

    auto back = xlsx_read(pkg, "/tmp/rules.xlsx");
    ASSERT_TRUE(back) << back.message();
    // The list read back is complete and equal, with the three refused rules in it, since it comes
    // from the metadata and not from the worksheet.
    EXPECT_EQ(back->sheets.at(0).conditional_rules, s.conditional_rules);
}

// Read as a workbook without our metadata, the written forms come back as
// rules; the data bar's extension does not add a rule of its own.
TEST(ConditionalFormats, TheWrittenFormsReadBackWithoutTheMetadata) {
    ProjectSheet s;
    s.rows = {{"1"}, {"2"}, {"3"}};
    Condition gt = cond(Condition::GreaterThan);
    gt.value = 5;
    ConditionalRule bar;
    bar.id = 2;
    bar.range = {0, 1, 2, 1};
    bar.condition = cond(Condition::IsNotBlank);
    bar.effect = DataBarEffect{RuleColor{0, 0, 1, 1}, ScaleStop{}, ScaleStop{ScaleStop::Number, 0, 100}, false, true};
    s.conditional_rules = {solid(gt), bar};
    // Mapping a part to nullopt takes it out of the package, so the reader has only the
    // worksheet's own XML to go by.
    const std::string pkg = with_parts(write_ok(one_sheet_project(s)), {{"customXml/metadata.json", std::nullopt}});
    auto back = xlsx_read(pkg, "/tmp/forms.xlsx");
    ASSERT_TRUE(back) << back.message();
    const auto& rules = back->sheets.at(0).conditional_rules;
    // The bar stands in the worksheet twice, as a main rule and in the extension, and must still
    // count once.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].condition, gt);
    EXPECT_EQ(rules[0].range, (CellRange{0, 0, 9, 0}));
    // Equality is exact here because channels of 0 and 1 survive the trip through 00 and FF; 0.5
    // would not, as it is stored as 128 / 255.
    EXPECT_EQ(std::get<SolidEffect>(rules[0].effect).fill, kRed);
    EXPECT_EQ(rules[1].range, bar.range);
    // Only the range and the upper end of the bar are compared, not its IsNotBlank condition,
    // which the written data bar has no place for.
    EXPECT_EQ(std::get<DataBarEffect>(rules[1].effect).max, (ScaleStop{ScaleStop::Number, 0, 100}));
}

// Rows are written at their own index whatever the display order, so a
// sorted sheet's rule range maps corner by corner and never reverses.
TEST(ConditionalFormats, ASortedSheetWithARuleSaves) {
    ProjectSheet s;
    // A custom name, so the sheet gets a header row and the data starts in worksheet row 2.
    s.column_names = {"Amount"};
    s.rows = {{"3"}, {"1"}, {"2"}};
    // Shown in this order, data row 0 is third and data row 2 is second. Mapping the range's
    // corners by display position would put its first row below its last.
    s.visible_rows = {1, 2, 0};
    ConditionalRule r = solid(cond(Condition::AboveAverage));
    r.range = {0, 0, 2, 0};
    s.conditional_rules = {r};
    std::string xml = sheet_xml(write_ok(one_sheet_project(s)));
    // Data rows 0 to 2 plus the header row give A2:A4, the same as for an unsorted sheet.
    EXPECT_NE(xml.find("<conditionalFormatting sqref=\"A2:A4\"><cfRule type=\"aboveAverage\""), std::string::npos)
        << xml;
}

}  // namespace
}  // namespace projectdef
