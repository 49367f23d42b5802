// Conditional formats of other programs' worksheets read back as the
// sheet's rules: a workbook written by openpyxl (data/make_rules.py), the
// ranges relative to the data origin, the rules of a project file whose
// metadata lost them, and the same workbook behind a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "projectdef/encrypt/ooxml.h"
#include "projectdef/open.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/read_rules.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VANTORIX_PROJECTDEF_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Condition read_rules_test_cond(Condition::Kind kind) {
    Condition c;
    c.kind = kind;
    return c;
}

RuleColor hex(float r, float g, float b) { return RuleColor{r, g, b, 1.0f}; }

void expect_fixture_rules(const std::vector<ConditionalRule>& rules) {
    ASSERT_EQ(rules.size(), 11u);
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].id, i + 1) << "numbered in order, the dropped ones left out";
        EXPECT_TRUE(rules[i].enabled);
    }
    // between with one value: 10 to 10, the first differential format.
    EXPECT_EQ(rules[0].condition.kind, Condition::Between);
    EXPECT_EQ(rules[0].condition.lo, 10.0);
    EXPECT_EQ(rules[0].condition.hi, 10.0);
    EXPECT_EQ(rules[0].range, (CellRange{0, 0, 1, 0}));
    EXPECT_EQ(std::get<SolidEffect>(rules[0].effect).fill, hex(1, 0, 0));
    // equal to "yes" and to $B$2, both texts.
    EXPECT_EQ(rules[1].condition.kind, Condition::TextEquals);
    EXPECT_EQ(rules[1].condition.text, "yes");
    EXPECT_EQ(rules[1].range, (CellRange{4, 0, 5, 0}) ) << "the expression rule before it is dropped";
    EXPECT_EQ(rules[2].condition.kind, Condition::TextEquals);
    EXPECT_EQ(rules[2].condition.text, "$B$2");
    // top10 without a rank: 10.
    EXPECT_EQ(rules[3].condition.kind, Condition::TopN);
    EXPECT_EQ(rules[3].condition.n, 10u);
    EXPECT_EQ(rules[3].range, (CellRange{10, 0, 11, 0})) << "greater than $B$2 is dropped";
    // Three thresholds, two colours: two stops.
    const auto& scale = std::get<ColorScaleEffect>(rules[4].effect);
    ASSERT_EQ(scale.stops.size(), 2u);
    EXPECT_EQ(scale.stops[0].first, ScaleStop{ScaleStop::Min});
    EXPECT_EQ(scale.stops[1].first, (ScaleStop{ScaleStop::Percentile, 50, 0.0}));
    // A data bar with a theme colour only: the default colour.
    const auto& bar = std::get<DataBarEffect>(rules[5].effect);
    EXPECT_EQ(bar.color, (RuleColor{0.3f, 0.5f, 0.8f, 1.0f}));
    EXPECT_EQ(bar.min, ScaleStop{ScaleStop::Min});
    EXPECT_EQ(bar.max, ScaleStop{ScaleStop::Max});
    EXPECT_TRUE(bar.show_value);
    EXPECT_EQ(std::get<IconSetEffect>(rules[6].effect).style, IconSetKind::FiveRating);
    EXPECT_EQ(std::get<ColorScaleEffect>(rules[7].effect).stops.at(0).first,
              (ScaleStop{ScaleStop::Percentile, 255, 0.0}));
    // "B2:C5 E2:E5": B2:C5 only.
    EXPECT_EQ(rules[8].condition.kind, Condition::Unique);
    EXPECT_EQ(rules[8].range, (CellRange{1, 1, 4, 2}));
    // dxfId 7 of 3: an empty look.
    EXPECT_EQ(rules[9].condition.kind, Condition::IsBlank);
    EXPECT_EQ(std::get<SolidEffect>(rules[9].effect), SolidEffect{});
    // The text attribute decoded.
    EXPECT_EQ(rules[10].condition.kind, Condition::TextContains);
    EXPECT_EQ(rules[10].condition.text, "R&D");
}

TEST(ReadRules, AWorkbookOfAnotherProgramKeepsItsSupportedRules) {
    auto back = xlsx_read(fixture("rules.xlsx"), "/tmp/rules.xlsx");
    ASSERT_TRUE(back) << back.message();
    expect_fixture_rules(back->sheets.at(0).conditional_rules);
}

TEST(ReadRules, AProtectedWorkbookReadsTheSame) {
    auto locked = ooxml_encrypt(fixture("rules.xlsx"), "pw");
    ASSERT_TRUE(locked) << locked.message();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vx-rules-" + std::to_string(::getpid()) + ".xlsx")).string();
    std::ofstream(path, std::ios::binary) << *locked;
    auto back = project_open(path, std::string("pw"), {});
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << back.message();
    expect_fixture_rules(back->sheets.at(0).conditional_rules);
}

TEST(ReadRules, RangesAreRelativeToTheDataOrigin) {
    const DataOrigin header{0, 0, true};
    EXPECT_EQ(sqref_first_range("A1:A10", header), std::nullopt) << "reaches into the header row";
    EXPECT_EQ(sqref_first_range("A2:A10", header), (CellRange{0, 0, 8, 0}));
    EXPECT_EQ(sqref_first_range("C5:B2", DataOrigin{}), (CellRange{1, 1, 4, 2}));
    EXPECT_EQ(sqref_first_range("$B$2", DataOrigin{}), (CellRange{1, 1, 1, 1}));
    EXPECT_EQ(sqref_first_range("D4:E5", DataOrigin{2, 3, false}), (CellRange{1, 0, 2, 1}));
    EXPECT_EQ(sqref_first_range("", DataOrigin{}), std::nullopt);
}

// A project file whose sheet lost its rule list takes the worksheet's; one
// whose list reads, even empty, does not.
TEST(ReadRules, AProjectSheetWithoutARuleListTakesTheWorksheets) {
    ProjectSheet s;
    s.column_names = {"Amount"};
    s.rows = {{"1"}, {"2"}};
    ConditionalRule r;
    r.id = 5;
    r.range = {0, 0, 1, 0};
    r.condition = read_rules_test_cond(Condition::GreaterThan);
    r.condition.value = 1;
    r.effect = SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, true, false};
    s.conditional_rules = {r};
    const std::string pkg = write_ok(one_sheet_project(s));
    std::string meta = *part(pkg, "customXml/metadata.json");
    const std::size_t key = meta.find("\"conditional_rules\"");
    ASSERT_NE(key, std::string::npos);
    std::string renamed = meta;
    renamed.replace(key, 19, "\"conditional_rulez\"");
    auto back = xlsx_read(with_parts(pkg, {{"customXml/metadata.json", renamed}}), "/tmp/lost.xlsx");
    ASSERT_TRUE(back) << back.message();
    ConditionalRule want = r;
    want.id = 1;
    want.effect = SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, true, false};
    ASSERT_EQ(back->sheets.at(0).conditional_rules.size(), 1u);
    EXPECT_EQ(back->sheets.at(0).conditional_rules[0], want);

    ProjectSheet none = s;
    none.conditional_rules.clear();
    const std::string empty = write_ok(one_sheet_project(none));
    // The worksheet of the empty list is given a rule anyway: it is not
    // read, since the list read.
    const std::string sheet = *part(empty, "xl/worksheets/sheet1.xml");
    std::string ruled = sheet;
    ruled.insert(ruled.find("<pageMargins"),
                 "<conditionalFormatting sqref=\"A2:A3\"><cfRule type=\"duplicateValues\" priority=\"1\"/>"
                 "</conditionalFormatting>");
    auto kept = xlsx_read(with_parts(empty, {{"xl/worksheets/sheet1.xml", ruled}}), "/tmp/empty.xlsx");
    ASSERT_TRUE(kept) << kept.message();
    EXPECT_TRUE(kept->sheets.at(0).conditional_rules.empty());
}


// A text compared whole keeps its quotes through a workbook: the writer
// puts it in quotes with a quote inside doubled, as formulas write strings
// (12" as "12"""), and the reader reads that string back, so the rule
// still tests 12" and not 12. Read from the worksheet, as another program
// would, with the project's own rule list out of the way.
TEST(ReadRules, ATextWithQuotesComesBackFromTheWorksheet) {
    for (const char* text : {"12\"", "say \"hi\"", "\"\"", "plain"}) {
        SCOPED_TRACE(text);
        ProjectSheet s;
        s.column_names = {"Size"};
        s.rows = {{"12\""}, {"12"}};
        ConditionalRule r;
        r.id = 1;
        r.range = {0, 0, 1, 0};
        r.condition = read_rules_test_cond(Condition::TextEquals);
        r.condition.text = text;
        r.effect = SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, false, false};
        s.conditional_rules = {r};
        const std::string pkg = write_ok(one_sheet_project(s));
        std::string meta = *part(pkg, "customXml/metadata.json");
        const std::size_t key = meta.find("\"conditional_rules\"");
        ASSERT_NE(key, std::string::npos);
        meta.replace(key, 19, "\"conditional_rulez\"");
        auto back = xlsx_read(with_parts(pkg, {{"customXml/metadata.json", meta}}), "/tmp/quotes.xlsx");
        ASSERT_TRUE(back) << back.message();
        ASSERT_EQ(back->sheets.at(0).conditional_rules.size(), 1u);
        const Condition& c = back->sheets.at(0).conditional_rules[0].condition;
        EXPECT_EQ(c.kind, Condition::TextEquals);
        // A text already in quotes is written as it stands, and read as
        // the string it then is.
        EXPECT_EQ(c.text, std::string_view(text) == "\"\"" ? "" : text);
    }
}

// A block over two ranges: a rule testing each cell's own value applies to
// both, one comparing cells with their range keeps to the first, whose
// statistics it reads.
TEST(ReadRules, ABlockOverSeveralRangesGivesEachOwnValueRuleEveryRange) {
    ProjectSheet s;
    s.column_names = {"Amount", "B", "C"};
    s.rows = {{"1", "", "5"}, {"2", "", "6"}};
    const std::string pkg = write_ok(one_sheet_project(s));
    std::string meta = *part(pkg, "customXml/metadata.json");
    const std::size_t key = meta.find("\"conditional_rules\"");
    ASSERT_NE(key, std::string::npos);
    meta.replace(key, 19, "\"conditional_rulez\"");
    std::string sheet = *part(pkg, "xl/worksheets/sheet1.xml");
    sheet.insert(sheet.find("<pageMargins"),
                 "<conditionalFormatting sqref=\"A2:A3 C2:C3\">"
                 "<cfRule type=\"cellIs\" operator=\"greaterThan\" priority=\"1\"><formula>1</formula></cfRule>"
                 "<cfRule type=\"duplicateValues\" priority=\"2\"/></conditionalFormatting>");
    auto back = xlsx_read(with_parts(pkg, {{"customXml/metadata.json", meta}, {"xl/worksheets/sheet1.xml", sheet}}),
                          "/tmp/ranges.xlsx");
    ASSERT_TRUE(back) << back.message();
    const auto& rules = back->sheets.at(0).conditional_rules;
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].condition.kind, Condition::GreaterThan);
    EXPECT_EQ(rules[0].condition.value, 1);
    EXPECT_EQ(rules[0].range, (CellRange{0, 0, 1, 0}));
    EXPECT_EQ(rules[1].condition, rules[0].condition);
    EXPECT_EQ(rules[1].range, (CellRange{0, 2, 1, 2}));
    EXPECT_EQ(rules[2].condition.kind, Condition::Duplicate);
    EXPECT_EQ(rules[2].range, (CellRange{0, 0, 1, 0}));
    EXPECT_EQ((std::vector<std::uint32_t>{rules[0].id, rules[1].id, rules[2].id}), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A rule's look keeps the font style its differential format writes: a
// flag element is on unless its value switches it off, as another program
// writes a look that is explicitly not bold ("0" or "false").
TEST(ReadRules, TheLooksFlagsAreOffWhereTheWorkbookSwitchesThemOff) {
    struct Case {
        const char* font;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"<b/><i/>", true, true},
        {"<b val=\"1\"/><i val=\"true\"/>", true, true},
        {"<b val=\"0\"/><i val=\"false\"/>", false, false},
        {"<b val=\"false\"/><i/>", false, true},
        {"", false, false},
    };
    const std::string book = fixture("rules.xlsx");
    const std::string styles = *part(book, "xl/styles.xml");
    const std::string first = "<dxf><fill>";
    ASSERT_NE(styles.find(first), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        std::string changed = styles;
        changed.replace(changed.find(first), first.size(), std::string("<dxf><font>") + c.font + "</font><fill>");
        auto back = xlsx_read(with_parts(book, {{"xl/styles.xml", changed}}), "/tmp/rules.xlsx");
        ASSERT_TRUE(back) << back.message();
        const auto& rules = back->sheets.at(0).conditional_rules;
        ASSERT_FALSE(rules.empty());
        const auto& look = std::get<SolidEffect>(rules[0].effect);
        EXPECT_EQ(look.fill, hex(1, 0, 0));
        EXPECT_EQ(look.bold, c.bold);
        EXPECT_EQ(look.italic, c.italic);
    }
}

}  // namespace
}  // namespace projectdef
