// Values typed into a sheet in an offscreen window, a number format applied
// over each cell as the Format menu and the custom format dialog apply it,
// and the text the grid draws: the same text the copy, print and preview
// paths show, whatever colours the code names.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::GridTest;

struct ShownCase {
    const char* typed;
    const char* code;
    const char* shown;
};

class ShownFormatsTest : public GridTest {
protected:
    // Each case in its own row of the column, typed and then formatted with
    // its code over that one cell; one frame for all.
    void show(const std::vector<ShownCase>& cases, uint64_t col) {
        change([&](DataTable& t) {
            t.set_col_widths({col}, 300.0f);
            for (size_t i = 0; i < cases.size(); ++i) {
                ASSERT_FALSE(enter_cell_text(t, i, col, cases[i].typed));
                t.view.selection_anchor = Cell{i, col};
                t.view.cursor = Cell{i, col};
                t.apply_number_format(sheetcore::StyleChange::with_text(
                                          sheetcore::StyleChange::Kind::NumberFormat,
                                          std::make_shared<const std::string>(cases[i].code)),
                                      false);
            }
        });
        redraw();
    }
    static std::string text_id(uint64_t row, uint64_t col) { return "e-text" + std::to_string((row << 32) | col); }
    std::string drawn(uint64_t row, uint64_t col) {
        return window->text(text_id(row, col)).value_or("<none>");
    }
    void expect(const std::vector<ShownCase>& cases, uint64_t col = 0) {
        show(cases, col);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(drawn(i, col), cases[i].shown) << cases[i].typed << " under " << cases[i].code;
    }
};

// A colour bracket picks the ink, never the digits, symbol or padding: the
// coloured code draws what the copy of the cell holds.
TEST_F(ShownFormatsTest, ColourBracketsLeaveTheTextAsTheCodeReads) {
    expect({
        {"1234.5", "$#,##0.00_);[Red]($#,##0.00)", "$1,234.50 "},
        {"-1234.5", "$#,##0.00_);[Red]($#,##0.00)", "($1,234.50)"},
        {"0", "$#,##0.00_);[Red]($#,##0.00)", "$0.00 "},
        {"-1234.5", "#,##0.00;[Red](#,##0.00)", "(1,234.50)"},
        {"1234.5", "[Red]$#,##0.00", "$1,234.50"},
        {"-5", "[Blue]$#,##0.00", "-$5.00"},
        {"45292.75", "[Red]M/D/YYYY h:mm:ss", "1/1/2024 18:00:00"},
        {"45292.75", "M/D/YYYY h:mm:ss", "1/1/2024 18:00:00"},
        {"45292", "[Blue]M/D/YYYY", "1/1/2024"},
        {"45292", "[Red]yyyy-mm-dd", "2024-01-01"},
        {"-3", "[Green]0.00;[Red]-0.00", "-3.00"},
        {"0", "[Green]0.0;[Red]-0.0;[Blue]\"zero\"", "zero"},
        {"abc", "[Red]0;[Blue]-0;0;[Magenta]\"<\"@\">\"", "<abc>"},
        {"0.25", "[Red]0.0%", "25.0%"},
    });
}

// The ink is the colour of the section the text is shown through: a
// condition picks the section whatever the sign, and a text section holding
// "@" serves texts, not negative numbers.
TEST_F(ShownFormatsTest, InkFollowsTheSectionAConditionOrTheTextPicks) {
    struct InkCase {
        const char* typed;
        const char* code;
        const char* shown;
        const char* ink;  // the colour bracket whose ink the cell must have
    };
    const InkCase cases[] = {
        {"50", "[Blue][>=100]0;[Red][<100]0", "50", "[Red]"},
        {"150", "[Blue][>=100]0;[Red][<100]0", "150", "[Blue]"},
        {"-5", "[Red][<0]0;[Blue]0", "5", "[Red]"},
        {"7", "[Red][<0]0;[Blue]0", "7", "[Blue]"},
        {"50", "[>=100][Blue]0;[Red]0", "50", "[Red]"},
        {"150", "[>=100][Blue]0;[Red]0", "150", "[Blue]"},
        {"-5", "[Green]0;[Red]@", "-5", "[Green]"},
        {"abc", "[Green]0;[Red]@", "abc", "[Red]"},
        {"-2", "[Green]0.0;[Red]-0.0", "-2.0", "[Red]"},
    };
    // Beside each case, a 1 under its bare colour shows the ink expected.
    std::vector<std::string> inks;
    for (const InkCase& c : cases) inks.push_back(std::string(c.ink) + "0");
    std::vector<ShownCase> shown;
    std::vector<ShownCase> reference;
    for (size_t i = 0; i < std::size(cases); ++i) {
        shown.push_back({cases[i].typed, cases[i].code, cases[i].shown});
        reference.push_back({"1", inks[i].c_str(), "1"});
    }
    show(reference, 1);
    expect(shown, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ui::TextStyle* got = window->text_style(text_id(i, 0));
        const ui::TextStyle* want = window->text_style(text_id(i, 1));
        ASSERT_TRUE(got && want) << cases[i].typed;
        EXPECT_EQ(got->color, want->color) << cases[i].typed << " under " << cases[i].code << " not drawn in "
                                           << cases[i].ink;
    }
}

// The difference of two date-times is a duration; the Duration format and
// other time codes show it in hours, minutes and seconds, not as its ISO
// text, while codes without a time part leave that text as it is.
TEST_F(ShownFormatsTest, DurationResultsShowThroughTimeAndElapsedCodes) {
    expect({
        {"2024-01-02 01:01:01", "General", "2024-01-02 01:01:01"},
        {"2024-01-01", "General", "2024-01-01"},
        {"=A1-A2", "[h]:mm:ss", "25:01:01"},
        {"=A2-A1", "[h]:mm:ss", "-25:01:01"},
        {"=A1-A2", "hh:mm", "01:01"},
        {"=A1-A2", "h:mm:ss", "1:01:01"},
        {"=A1-A2", "[m]:ss", "1501:01"},
        {"=A1-A2", "[s]", "90061"},
        {"=A1-A1", "[h]:mm:ss", "0:00:00"},
        {"=A1-A2", "yyyy-mm-dd", "P1DT1H1M1S"},
        {"=A1-A2", "0.00", "P1DT1H1M1S"},
        {"=A1-A2", "General", "P1DT1H1M1S"},
        {"Pending", "[h]:mm:ss", "Pending"},
        {"1.5", "[h]:mm:ss", "36:00:00"},
    });
}

// The shapes a user meets most, typed and formatted in the window.
TEST_F(ShownFormatsTest, TypedNumbersShowThroughTheirFormat) {
    expect({
        {"1234567.891", "#,##0.00", "1,234,567.89"},
        {"98765.5", "#,##0", "98,766"},
        {"98764.5", "#,##0", "98,764"},
        {"0.125", "0.00", "0.12"},
        {"-0", "0.00", "0.00"},
        {"0.1234", "0.0%", "12.3%"},
        {"12345", "0.00E+00", "1.23E+04"},
        {"0.000123", "0.00E+00", "1.23E-04"},
        {"2.75", "# ?/?", "2 3/4"},
        {"2.75", "?/?", "11/4"},
        {"1.5", "[h]:mm:ss", "36:00:00"},
        {"45292", "d mmm yyyy", "1 Jan 2024"},
        {"45292", "dddd", "Monday"},
        {"59", "yyyy-mm-dd", "1900-02-28"},
        {"60", "yyyy-mm-dd", "60"},
        {"61", "yyyy-mm-dd", "1900-03-01"},
        {"2024", "mmm yyyy", "Jan 2024"},
        {"2024-01-01", "dd/mm/yyyy", "2024-01-01"},
        {"=1/8", "0.00", "0.12"},
        {"=2/3", "0.0000", "0.6667"},
    }, 1);
}

// A percentage stays a percentage when its "%" is followed by padding, a
// space or a unit, and in the two-section accounting layout: 5% never shows
// as 0 or (0). Zeros in front ask for that many digits.
TEST_F(ShownFormatsTest, PercentsWithPaddingAndLeadingZerosKeepTheirDigits) {
    expect({
        {"0.05", "0%_)", "5% "},
        {"0.05", "0.0%_)", "5.0% "},
        {"0.05", "0% ", "5% "},
        {"0.05", "0%\" p.a.\"", "5% p.a."},
        {"0.05", "0%_);(0%)", "5% "},
        {"-0.05", "0%_);(0%)", "(5%)"},
        {"-0.0512", "0.0%_);[Red](0.0%)", "(5.1%)"},
        {"0", "0.0%_);(0.0%)", "0.0% "},
        {"=1/8", "0.0%_)", "12.5% "},
        // An escaped or quoted "%" is a literal: no scaling (and, as other
        // literals after the number, not shown).
        {"12.5", "0.0\\%", "12.5"},
        {"12.5", "0.0\"%\"", "12.5"},
        {"0.125", "0.0%\\%", "12.5%%"},
        {"42", "00000", "00042"},
        {"-42", "00000", "-00042"},
        {"123456", "00000", "123456"},
        {"3.5", "00.00", "03.50"},
        {"42", "\"No. \"0000", "No. 0042"},
        {"42", "000,000", "000,042"},
        // One zero, as before: no padding.
        {"42", "0", "42"},
        {"42", "#,##0.00", "42.00"},
    });
}

// Numbers past the 64-bit range keep their digits under a fraction code,
// and a percentage past the double range shows as infinity does.
TEST_F(ShownFormatsTest, HugeNumbersUnderFractionAndPercentCodes) {
    expect({
        {"1e20", "?/?", "100000000000000000000/1"},
        {"-1e30", "?/?", "-1000000000000000019884624838656/1"},
        {"18446744073709551616", "?/??", "18446744073709551616/1"},
        {"1e19", "?/??", "10000000000000000000/1"},
        {"4503599627370495.5", "?/?", "9007199254740991/2"},
        {"1e30", "# ?/?", "1000000000000000019884624838656"},
        {"1e307", "0%", "#INF"},
        {"-1e307", "0.0%", "#-INF"},
        {"1.8e306", "0%", "#INF"},
    });
}

// An elapsed code counts whole seconds; a number of days past that count's
// range shows as the number it is, never as a clipped total of hours.
TEST_F(ShownFormatsTest, ElapsedCodesPastTheRangeOfSecondsShowTheNumber) {
    expect({
        {"1e20", "[h]:mm", "100000000000000000000"},
        {"-1e20", "[h]:mm:ss", "-100000000000000000000"},
        {"1e20", "[h]:mm:ss.0", "100000000000000000000"},
        {"1e15", "[s]", "1000000000000000"},
        // Still within the range: every hour counted.
        {"1e14", "[h]:mm", "2400000000000000:00"},
        {"1.5", "[h]:mm", "36:00"},
    });
}

// Three significant digits stay three digits and zeros however large the
// number.
TEST_F(ShownFormatsTest, SignificantFiguresOfLargeNumbers) {
    expect({
        {"1.23456e25", "@SigFig", "12300000000000000000000000"},
        {"=-9.8765*10^30", "@SigFig", "-9880000000000000000000000000000"},
        {"12345", "@SigFig", "12300"},
        {"0.012345", "@SigFig", "0.0123"},
    });
}

// Thousands shown by trailing commas keep the last digit of the typed or
// computed number: 2675 under "#,##0.00," is 2.675 thousand, which rounds
// to the even 2.68, not to the 2.67 of a quotient in doubles.
TEST_F(ShownFormatsTest, ThousandsByCommasRoundTheTypedNumber) {
    expect({
        {"2675", "#,##0.00,", "2.68"},
        {"=2000+675", "0.00,\" K\"", "2.68 K"},
        {"1015", "0.00,", "1.02"},
        {"-2675", "#,##0.00,;(#,##0.00,)", "(2.68)"},
        {"2500.5", "#,##0,", "3"},
        {"1499.5", "#,##0,", "1"},
        {"2675000", "0.00,,\"M\"", "2.68M"},
    });
}

}  // namespace
}  // namespace datatable
