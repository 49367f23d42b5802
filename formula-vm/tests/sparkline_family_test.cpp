// SPARKLINE on the general path: the series read from ranges, whole columns,
// bindings and expressions, trimmed and thinned, then the kind and options.
#include "family_fixture.h"
#include "formula-vm/functions/sparkline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::run;

// Start of a successful payload result. The long-series test looks it up with rfind at position 0,
// which can match only at the very beginning and so works as a prefix test.
const std::string kOk = "Ok:\xEE\x80\x80SPK1|";

// The values text of a payload result.
std::string values_of(const std::string& result) { return result.substr(result.rfind('|') + 1); }

// Counts commas plus one, so a gap counts as a slot: "1,,3" gives 3. An empty values text would
// still give 1.
size_t slot_count(const std::string& result) {
    const std::string v = values_of(result);
    return static_cast<size_t>(std::count(v.begin(), v.end(), ',')) + 1;
}

TEST(SparklineFamily, SeriesTrimmedAtBothEndsGapsInside) {
    Book book;
    // A1 and A5 stay empty, so A1:A5 is gap, 1, gap, 3, gap. Trimming drops the outer gaps, while
    // the word in A3 remains as the gap in "1,,3".
    book.set("A2", "1").set("A3", "word").set("A4", " 3 ").set("B1", "7").set("C1", "8").set("B2", "9");
    book.set("A1", "4", "Other").set("B1", "x", "Other").set("C1", "6", "Other");
    const auto ctx = book.context();
    const Case cases[] = {
        {"SPARKLINE(A1:A5)", "Ok:\xEE\x80\x80SPK1|line||1,,3"},
        {"SPARKLINE(B1:C2)", "Ok:\xEE\x80\x80SPK1|line||7,8,9"},  // rows outer, columns inner
        {"SPARKLINE(Other!A1:C1, \"bars\")", "Ok:\xEE\x80\x80SPK1|bars||4,,6"},
        {"SPARKLINE(2*3)", "Ok:\xEE\x80\x80SPK1|line||6"},
        {"SPARKLINE(A1:A5, \" Area \", \"ymax=5;markers=minmax\")",
         "Ok:\xEE\x80\x80SPK1|area|markers=minmax;ymax=5|1,,3"},
        {"SPARKLINE(A1:A5, \"\")", "Ok:\xEE\x80\x80SPK1|line||1,,3"},
        {"SPARKLINE(A1:A5, \"pie\")", "Err:#VALUE!"},
        {"SPARKLINE(A1:A5, \"line\", \"width=2\")", "Err:#VALUE!"},
        {"SPARKLINE(D1:D3, \"pie\")", "Err:#N/A"},          // no numbers first
        {"SPARKLINE(D1:D3, \"line\", \"bad\")", "Err:#N/A"},
        {"SPARKLINE(A3)", "Err:#N/A"},
        {"SPARKLINE(1/0)", "Err:#N/A"},
        {"SPARKLINE(A1:A5, \"line\", \"\", 1)", "Err:#ARG!"},
    };
    familytest::expect_all(cases, ctx);
}

TEST(SparklineFamily, LongSeriesAreThinned) {
    Book book;
    // Rows and columns are zero-based here, so each cell holds its own row index and the expected
    // output shows directly which rows survive. The three lengths lie well above, one above and
    // exactly at the 1000 slots that are kept whole.
    for (uint64_t r = 0; r < 2500; ++r) book.at(r, 0, std::to_string(r));
    for (uint64_t r = 0; r < 1001; ++r) book.at(r, 1, std::to_string(r));
    for (uint64_t r = 0; r < 1000; ++r) book.at(r, 2, std::to_string(r));
    const auto ctx = book.context(2500);

    const std::string col = run("SPARKLINE(A:A)", ctx);
    ASSERT_EQ(col.rfind(kOk, 0), 0u) << col.substr(0, 40);
    // 2500 slots need a stride of 3 to fit in 1000. Indices 0, 3, ... 2499 make 834 values, and
    // since 2499 = 3 * 833 the last slot is already on the stride.
    EXPECT_EQ(slot_count(col), 834u);
    EXPECT_EQ(values_of(col).substr(0, 8), "0,3,6,9,");
    EXPECT_EQ(values_of(col).substr(values_of(col).size() - 10), ",2496,2499");

    const std::string odd = run("SPARKLINE(B1:B1001)", ctx);
    // One slot over the limit already doubles the stride: 0, 2, ... 1000 gives 501 values.
    EXPECT_EQ(slot_count(odd), 501u);
    EXPECT_EQ(values_of(odd).substr(values_of(odd).size() - 9), ",998,1000");
    EXPECT_EQ(slot_count(run("SPARKLINE(C1:C1000)", ctx)), 1000u);

    // Not on the stride: the last slot is appended.
    std::vector<std::optional<double>> slots(1006, 1.0);
    slots.back() = 2.0;
    const auto thinned = functions::sparkline::thin_series(slots);
    // With a stride of 2, indices 0 to 1004 give 503 values, and index 1005 is appended as the
    // 504th. Its distinct value 2.0 proves that it is the real last slot.
    EXPECT_EQ(thinned.size(), 504u);
    EXPECT_EQ(thinned.back(), 2.0);
}

TEST(SparklineFamily, WholeColumnSkipsEmptyCells) {
    Book book;
    for (int r = 0; r < 10; ++r) book.at(r, 0, std::to_string(r + 1));
    book.at(80, 0, "81");
    // Text is a slot without a number, unlike an empty cell. It gives the gap before 81 in the
    // first result. In the second, the scan stops within the 67 empty rows before the 81, so this
    // gap is at the end and is trimmed.
    book.at(12, 0, "n/a");
    // With the used-row count every row is read; empty cells are no slots.
    EXPECT_EQ(run("SPARKLINE(A:A)", book.context(81)), "Ok:\xEE\x80\x80SPK1|line||1,2,3,4,5,6,7,8,9,10,,81");
    // Without one the scan ends at 64 empty cells in a row.
    EXPECT_EQ(run("SPARKLINE(A:A)", book.context(0)), "Ok:\xEE\x80\x80SPK1|line||1,2,3,4,5,6,7,8,9,10");
}

TEST(SparklineFamily, RangeBindingIsReadAsItsRange) {
    Book book;
    book.set("A1", "2").set("A2", "5");
    auto ctx = book.context();
    ctx.bindings.push_back({"xs", std::string("9")});
    // Covers A1:A2. The expected 2,5 shows that the name matches regardless of case and that this
    // later binding wins over the text "9" pushed before it.
    ctx.bindings.push_back({"XS", functions::BindingRange{std::nullopt, 0, 0, 1, 0}});
    const std::vector<formula::CallArg> args{formula::CallArg(formula::Expr(formula::Expr::Name{"xs"}))};
    const functions::DispatchOutcome out = functions::sparkline::entry("SPARKLINE", args, ctx);
    EXPECT_EQ(out.text, "\xEE\x80\x80SPK1|line||2,5");
    // A name the entry does not serve is reported as NotHandled, not as a failure.
    EXPECT_EQ(functions::sparkline::entry("SPARK", args, ctx).kind, functions::DispatchOutcome::Kind::NotHandled);
}

}  // namespace
