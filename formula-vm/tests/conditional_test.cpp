#include "test_util.h"

#include <gtest/gtest.h>

namespace {

using vmtest::Sheet;

struct ConditionalCase {
    const char* formula;
    const char* expected;
};

TEST(ConditionalNatives, SingleCriterion) {
    Sheet s;
    // A1:A5: 1, 2, 3, 'x', blank.
    s.set("A1", "1").set("A2", "2").set("A3", "3").set("A4", "x");
    // B1:B3 to sum; C: cells with 0.1+0.2, TRUE and a date.
    s.set("B1", "10").set("B2", "20").set("B3", "30").set("B4", "40").set("B5", "50");
    s.value("C1", vm::Value::number(0.1 + 0.2)).value("C2", vm::Value::boolean(true)).set("C3", "2024-03-01");
    // D: "#N/A" cells; E: x labels from row 5.
    s.set("D1", "#N/A").set("D2", "#N/A").set("D3", "1");
    s.set("E5", "x").set("E6", "y").set("E7", "x").set("F1", "1").set("F3", "3");
    // G/H for AVERAGEIF: G 1, 1; H 4, blank.
    s.set("G1", "1").set("G2", "1").set("H1", "4");
    const ConditionalCase cases[] = {
        {"COUNTIF(A1:A5,\">1\")", "N:3"},
        {"COUNTIF(A1:A5,\"<>1\")", "N:3"},
        {"COUNTIF(A1:A5,\"\")", "N:0"},
        {"COUNTIF(A1:A5,1)", "N:1"},
        {"COUNTIF(C1:C3,\"=0.3\")", "N:1"},
        {"COUNTIF(C1:C3,TRUE)", "N:1"},
        {"COUNTIF(C1:C3,\"true\")", "N:1"},
        {"COUNTIF(C1:C3,1)", "N:0"},
        {"COUNTIF(C1:C3,\">2024-02-15\")", "N:2"},  // the date, and TRUE by text order
        {"COUNTIF(D1:D3,\"#N/A\")", "N:2"},
        {"COUNTIF(D1:D3,NA())", "E:#N/A"},
        {"COUNTIF(D1:D3,A1:A2)", "E:#VALUE!"},
        {"COUNTIF(A1:A5)", "E:#VALUE!"},
        {"COUNTIF(A1:A5,1,B1:B5)", "E:#VALUE!"},
        {"SUMIF(A1:A5,\">1\",B1:B5)", "N:90"},
        {"SUMIF(A1:A3,\">1\")", "N:5"},
        {"SUMIF(A1:A3,\">=2\",B1:B1)", "N:50"},  // the sum range follows by offset
        {"SUMIF(E5:E7,\"x\",F1)", "N:4"},  // F1 and F3
        {"SUMIF(E5:E7,\"x\",B5)", "N:50"},  // one-cell target: its own origin
        {"SUMIF(D1:D3,\"#N/A\")", "E:#N/A"},
        {"SUMIF(A1:A5,\"\",B1:B5)", "N:50"},
        {"AVERAGEIF(G1:G2,\">0\",H1:H2)", "N:4"},
        {"AVERAGEIF(A1:A3,\">5\")", "E:#DIV/0!"},
        {"AVERAGEIF(A1:A3,\">1\")", "N:2.5"},
    };
    for (const ConditionalCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(ConditionalNatives, MultipleCriteria) {
    Sheet s;
    s.set("A1", "1").set("A2", "2").set("A3", "3").set("A4", "x");
    s.set("B1", "a").set("B2", "b").set("B3", "a").set("B4", "a");
    s.set("C1", "10").set("C2", "20").set("C3", "30").set("C4", "#N/A");
    s.set("G1", "1").set("G2", "1").set("H1", "4");
    s.set("M1", "x").set("M2", "x").set("N1", "-3");
    const ConditionalCase cases[] = {
        {"COUNTIFS(A1:A5,\"<>1\")", "N:4"},
        {"COUNTIFS(A1:A4,\">1\",B1:B4,\"a\")", "N:2"},
        {"SUMIFS(C1:C3,A1:A3,\">1\",B1:B3,\"a\")", "N:30"},
        {"SUMIFS(C1:C4,B1:B4,\"a\")", "E:#N/A"},
        {"SUMIFS(C1:C3,A1:A3,\"x\",B1:B3)", "E:#VALUE!"},
        {"SUMIFS(C1:C3,B1:B3,\"a\",A1:A3,A1:A2)", "N:40"},  // range criterion: pair dropped
        {"SUMIFS(C1:C3,B1:B3,A1:A2)", "N:0"},               // no pair left
        {"AVERAGEIFS(C1:C3,B1:B3,A1:A2)", "E:#DIV/0!"},
        {"AVERAGEIFS(H1:H2,G1:G2,\">0\")", "N:2"},
        {"AVERAGEIFS(C1:C3,B1:B3,\"zz\")", "E:#DIV/0!"},
        {"MAXIFS(C1:C3,B1:B3,\"a\")", "N:30"},
        {"MINIFS(C1:C3,B1:B3,\"a\")", "N:10"},
        {"MAXIFS(C1:C3,B1:B3,\"zz\")", "N:0"},
        {"MAXIFS(N1:N2,M1:M2,\"x\")", "N:0"},
        {"MINIFS(N1:N2,M1:M2,\"x\")", "N:-3"},
        {"COUNTIFS(B1:B4,NA())", "N:0"},  // an error criterion is matched as its text
        {"COUNTIFS(A1:A4)", "E:#VALUE!"},
        {"SUMIFS(C1,B1,\"a\")", "N:10"},
        {"SUMIFS(C2,B2:B3,\"a\")", "N:30"},
    };
    for (const ConditionalCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(ConditionalNatives, WholeColumns) {
    Sheet s;
    s.set("A1", "1").set("A2", "7").set("A3", "9").set("A80", "100");
    s.set("B1", "1").set("B2", "1").set("B3", "1").set("B80", "1");
    // Without a row count: blank cells are skipped and the 64th ends the scan.
    EXPECT_EQ(s.show("COUNTIF(A:A,\">5\")"), "N:2");
    EXPECT_EQ(s.show("SUMIF(A:A,\"\",B:B)"), "N:0");
    EXPECT_EQ(s.show("COUNTIFS(A:A,\"<>1\")"), "N:2");
    s.snapshot.set_row_count(100);
    EXPECT_EQ(s.show("COUNTIF(A:A,\">5\")"), "N:3");
    EXPECT_EQ(s.show("SUMIF(A:A,\">5\",B:B)"), "N:3");
    EXPECT_EQ(s.show("COUNTIFS(A:A,\"<>1\")"), "N:99");  // blanks are tested as the empty text
    EXPECT_EQ(s.show("SUMIF(A:A,\"\",B:B)"), "N:0");
}

TEST(ConditionalNatives, OtherSheetRanges) {
    Sheet s;
    s.snapshot.set_sheet_reader([](std::string_view sheet, std::uint32_t row, std::uint32_t col) -> std::optional<std::string> {
        if (sheet != "Data") return std::nullopt;
        if (col == 0) return std::string(row % 2 ? "b" : "a");
        if (col == 1) return std::to_string(row + 1);
        return std::nullopt;
    });
    EXPECT_EQ(s.show("SUMIF(Data!A1:A4,\"a\",Data!B1:B4)"), "N:4");
    EXPECT_EQ(s.show("COUNTIFS(Data!A1:A4,\"b\",Data!B1:B4,\">2\")"), "N:1");
}

}  // namespace

namespace {

// Number cells are tested through their texts: the same criteria over the
// numbers and over those texts count alike.
TEST(ConditionalNatives, NumberCellsCountAsTheirTexts) {
    vmtest::Sheet s;
    std::uint32_t row = 0;
    for (double x : {0.0, -0.0, 0.1 + 0.2, 0.3, 5.0, 5.000000000000001, 4.999999999999999, -2.5, 1e15, 1e15 + 2,
                     123456.789, 1.0 / 3.0, 1e-20, 7.25, 12345678901234567.0, 100.0}) {
        s.value("A" + std::to_string(row + 1), vm::Value::number(x));
        s.value("B" + std::to_string(row + 1), vm::Value::text(vm::intern(vm::value_to_text(vm::Value::number(x)))));
        ++row;
    }
    s.snapshot.set_row_count(row);
    const char* criteria[] = {">5", "<5", "=5", "<>5", ">=0.3", "=0.3", "<=0.333333333333333", "=1e15",
                              "<>1000000000000002", ">-2.5", "=123456.789", "x", "<>x", "1*", "<1", ">=a", "", "<>"};
    for (const char* c : criteria) {
        const std::string q = std::string("\"") + c + "\"";
        EXPECT_EQ(s.show("COUNTIF(A:A," + q + ")"), s.show("COUNTIF(B:B," + q + ")")) << c;
        EXPECT_EQ(s.show("COUNTIFS(A:A," + q + ")"), s.show("COUNTIFS(B:B," + q + ")")) << c;
        // A two-column rectangle takes the cell-by-cell walk.
        const vm::Value one = s.eval("COUNTIF(A:A," + q + ")");
        const vm::Value both = s.eval("COUNTIF(A1:B16," + q + ")");
        ASSERT_TRUE(one.is_number() && both.is_number()) << c;
        EXPECT_EQ(both.as_number(), 2 * one.as_number()) << c;
    }
}

// Date-time cells against date-time bounds count by their times, however
// each is written: a cell typed 2024-01-15 10:30:00 is held as a date-time
// the machine writes 2024-01-15T10:30:00Z, and a bound typed with a blank
// (">=2024-01-15 12:00") orders it by its time, not by the "T" against the
// blank; the formula run by name (inside IF(COS(0)=1, ...)) counts alike.
TEST(ConditionalNatives, DateTimeCellsCountByTheirTimes) {
    vmtest::Sheet s;
    s.set("A1", "2024-01-15 10:30:00").set("A2", "2024-01-15 23:59:59").set("A3", "2024-01-16 08:00:00");
    s.set("A4", "2024-01-15").set("A5", "2024-01-15T12:00:00");
    s.set("B1", "1").set("B2", "2").set("B3", "4").set("B4", "8").set("B5", "16");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"COUNTIFS(A1:A5,\">=2024-01-15 12:00\")", "N:3"},
        {"COUNTIFS(A1:A5,\">2024-01-15 12:00\")", "N:2"},
        {"COUNTIF(A1:A5,\"2024-01-15 10:30:00\")", "N:1"},
        {"COUNTIF(A1:A5,\"=2024-01-15 12:00:00\")", "N:1"},
        {"COUNTIF(A1:A5,\"<>2024-01-15 10:30\")", "N:4"},
        {"COUNTIFS(A1:A5,\"<2024-01-15 10:30\")", "N:1"},
        {"COUNTIFS(A1:A5,\"<=2024-01-15\")", "N:1"},
        {"SUMIFS(B1:B5,A1:A5,\">=2024-01-15 10:30\",A1:A5,\"<2024-01-16\")", "N:19"},
        {"SUMIFS(B1:B5,A1:A5,\">=\"&A5)", "N:22"},
        {"SUMIF(A1:A5,\"<2024-01-15 12:00\",B1:B5)", "N:9"},
        {"AVERAGEIFS(B1:B5,A1:A5,\">=2024-01-15T11:00:00Z\")", "N:7.33333333333333"},
        // Dates and wildcards against a date keep their texts' order.
        {"COUNTIF(A1:A5,\">2024-01-15\")", "N:4"},
        {"COUNTIF(A1:A5,\"2024-01-15*\")", "N:4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.show(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.show(std::string("IF(COS(0)=1,") + c.formula + ")"), c.shown) << "by name: " << c.formula;
    }
}

}  // namespace
