/*
 * Checks how tab names become worksheet names, first by calling worksheet_names on bare tab lists,
 * then by writing whole projects and searching the resulting workbook XML. The second route also
 * covers hidden tabs and the error for a tab whose sheet index is out of range.
 */
#include "projectdef/xlsx/sheet_names.h"

#include <gtest/gtest.h>

#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// Every tab points at sheet index 0, which is enough here because the expectations concern names
// alone.
std::vector<TabMeta> sheet_tabs(std::vector<std::string> names) {
    std::vector<TabMeta> tabs;
    for (auto& n : names) tabs.push_back(TabMeta{std::move(n), TabMetaKind::SheetTab, 0, false, ""});
    return tabs;
}

TEST(WorksheetNames, AreValidAndUniqueIgnoringCase) {
    const std::string forty(40, 'n');
    const std::string thirty_one(31, 'n');
    struct Case {
        std::vector<std::string> tabs;
        std::vector<std::string> names;
    } cases[] = {
        {{"Sales", "sales", "SALES"}, {"Sales", "sales~2", "SALES~3"}},
        {{"   ", "   "}, {"Sheet", "Sheet~2"}},
        {{forty, forty}, {thirty_one, std::string(29, 'n') + "~2"}},
        {{"a/b:c", "''x''", "*?[]\\"}, {"a_b_c", "x", "_____"}},
        {{std::string(30, 'q') + "'z"}, {std::string(30, 'q')}},
        {{"'Q1/Q2'"}, {"Q1_Q2"}},
        {{"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9~2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(worksheet_names(sheet_tabs(c.tabs)), c.names) << c.tabs[0];

    // The first copy has no suffix, so index 8 holds ~9: 29 + 2 = 31 characters.
    std::vector<std::string> many(11, forty);
    auto names = worksheet_names(sheet_tabs(many));
    EXPECT_EQ(names[8], std::string(29, 'n') + "~9");
    EXPECT_EQ(names[9], std::string(28, 'n') + "~10");  // ~10 is 3 characters

    // A macros tab keeps its slot as an empty string, so results still line up with tab indices.
    auto with_macros = sheet_tabs({"Data", "Macros", "data"});
    with_macros[1].kind = TabMetaKind::MacrosTab;
    EXPECT_EQ(worksheet_names(with_macros), (std::vector<std::string>{"Data", "", "data~2"}));
}

TEST(WorksheetNames, NamesAndVisibilityInTheWorkbook) {
    Project p = testing::one_sheet_project();
    // A workbook needs one visible sheet, so a lone hidden tab is written as visible.
    p.tabs[0].hidden = true;
    std::string only_hidden = write_ok(p);
    EXPECT_EQ(part(only_hidden, "xl/workbook.xml")->find("state=\"hidden\""), std::string::npos);

    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});  // the same stored name
    std::string two = write_ok(p);
    std::string wb = *part(two, "xl/workbook.xml");
    EXPECT_NE(wb.find("<sheet name=\"Data\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"), std::string::npos) << wb;
    EXPECT_NE(wb.find("<sheet name=\"Data~2\" sheetId=\"2\" r:id=\"rId2\"/>"), std::string::npos);

    Project missing = testing::one_sheet_project();
    // Valid indices are now 0 to 2, making 3 the first one out of range.
    missing.sheets.resize(3);
    missing.tabs.push_back(TabMeta{"Name", TabMetaKind::SheetTab, 3, false, ""});
    auto r = xlsx_write(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "Tab 'Name' references missing sheet index 3");
}

}  // namespace
}  // namespace projectdef
