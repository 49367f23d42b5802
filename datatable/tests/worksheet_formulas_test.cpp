// Worksheets as analysts build them, typed cell by cell and recalculated:
// the functions of one sheet reading each other's results, and what every
// dependent cell shows after an input is typed over.
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::KeySheet;

void settle(KeySheet& s) { testing::drain(*s.queue, s.table); }

void type_settled(KeySheet& s, const std::string& a1, std::string text) {
    s.type(a1, std::move(text));
    settle(s);
}

// An inventory whose codes are built from the item's name, its number and
// its date: =UPPER(LEFT(B2,3))&"-"&TEXT(C2,"0000") and the like, with the
// codes joined and looked up.
TEST(Worksheets, InventoryCodesKeepTheirLeadingZeros) {
    KeySheet s;
    const char* rows[][3] = {{"Widget", "7", "2024-01-15"}, {"Gadget", "42", "2024-02-01"}, {"Gizmo", "1234", "2023-12-31"}};
    for (int i = 0; i < 3; ++i) {
        const std::string r = std::to_string(i + 2);
        type_settled(s, "B" + r, rows[i][0]);
        type_settled(s, "C" + r, rows[i][1]);
        type_settled(s, "D" + r, rows[i][2]);
        type_settled(s, "A" + r, "=UPPER(LEFT(B" + r + ",3))&\"-\"&TEXT(C" + r + ",\"0000\")");
        type_settled(s, "E" + r, "=TEXT(C" + r + "*1.5,\"$#,##0.00\")&\" x\"&TEXT(C" + r + ",\"000\")");
    }
    type_settled(s, "G1", "=TEXTJOIN(\",\",TRUE,A2:A4)");
    type_settled(s, "G2", "=XLOOKUP(\"GAD-0042\",A2:A4,C2:C4,\"none\")");
    type_settled(s, "G3", "=COUNTIF(A2:A4,\"*-00*\")");
    type_settled(s, "G4", "=LEN(A2)");
    type_settled(s, "G5", "=TEXT(-C2,\"000\")&\"|\"&TEXT(C2/100,\"00.0%\")&\"|\"&TEXT(C2/2,\"00.00\")");
    const std::vector<std::pair<const char*, const char*>> want = {
        {"A2", "WID-0007"}, {"A3", "GAD-0042"}, {"A4", "GIZ-1234"},
        {"E2", "$10.50 x007"}, {"E3", "$63.00 x042"}, {"E4", "$1,851.00 x1234"},
        {"G1", "WID-0007,GAD-0042,GIZ-1234"}, {"G2", "42"}, {"G3", "2"}, {"G4", "8"},
        {"G5", "-007|07.0%|03.50"},
    };
    for (const auto& [cell, shown] : want) EXPECT_EQ(testing::value_in(s.table, cell), shown) << cell;
    // A new number reaches the code and everything reading it.
    type_settled(s, "C3", "5");
    EXPECT_EQ(testing::value_in(s.table, "A3"), "GAD-0005");
    EXPECT_EQ(testing::value_in(s.table, "G1"), "WID-0007,GAD-0005,GIZ-1234");
    EXPECT_EQ(testing::value_in(s.table, "G2"), "none");
    EXPECT_EQ(testing::value_in(s.table, "G3"), "2");
}

}  // namespace
}  // namespace datatable
