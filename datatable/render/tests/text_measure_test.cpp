// Measuring cells as the grid paints them: the number-format code a cell
// resolves to, the style's UI font, per-character widths, the one-line
// form of a text, and the automatic column width over typed sheets.
#include "datatable/data_table.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/text_measure.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable::testing {
namespace {

using render::escape_line_breaks;
using render::measure_text_width;

// Every character 400 units wide at 1200 units per em (4 px at 12 px),
// except "~", which the font lacks; one id per family.
class FixedMetrics : public render::TextMetrics {
public:
    // Counts font lookups, so that a test can tell whether an autofit run reuses a resolved id.
    int resolved = 0;
    // Only the family "Wide" gets id 1; any other, the empty name included, gets id 0.
    uint32_t resolve_font(const ui::Font& font) override {
        ++resolved;
        return font.family == "Wide" ? 1 : 0;
    }
    std::optional<uint32_t> glyph_for_char(uint32_t, char32_t ch) override {
        // The missing glyph sends the measuring code down its fallback path.
        if (ch == U'~') return std::nullopt;
        return static_cast<uint32_t>(ch);
    }
    // The width in pixels is advance * size / units per em: at 12 px, 400 * 12 / 1200 = 4 for font
    // 0 and 8 for font 1.
    std::optional<float> glyph_advance(uint32_t font, uint32_t) override { return font == 1 ? 800.0f : 400.0f; }
    float units_per_em(uint32_t) override { return 1200.0f; }
};

// Interns one style per code and appends its id to ids, in the order of codes, so ids[0] belongs
// to the first code. The caller keeps ids because the style maps refer to styles by number.
sheetcore::StyleSheet sheet_with(std::initializer_list<const char*> codes, std::vector<uint16_t>& ids) {
    sheetcore::StyleSheet sheet;
    for (const char* c : codes) {
        sheetcore::Style s;
        s.number_format = *sheet.intern_number_format(std::make_shared<const std::string>(c));
        ids.push_back(*sheet.intern(s));
    }
    return sheet;
}

TEST(CellNumberFormat, ColumnBeatsRowAndUnknownIdIsGeneral) {
    DataTable t = make_sheet();
    std::vector<uint16_t> ids;
    auto sheet = sheet_with({"0.00%", "#,##0"}, ids);
    // The maps are for cells, rows and columns, with indexes from 0. Row 2 and column 1 cross at
    // (2, 1), where the column's percent format wins; D1 is (0, 3), and its id 99 is not in the
    // sheet.
    t.set_style_maps({{at("D1"), 99}}, {{2, ids[1]}}, {{1, ids[0]}}, sheet);
    EXPECT_EQ(*render::resolve_cell_number_format(2, 1, t.format), "0.00%");
    EXPECT_EQ(*render::resolve_cell_number_format(2, 0, t.format), "#,##0");
    EXPECT_EQ(*render::resolve_cell_number_format(0, 3, t.format), "General");
}

TEST(EscapeLineBreaks, EscapesEachBreakAndKeepsOtherTexts) {
    // Each break becomes a visible backslash form, and CR LF becomes two escapes, not one. The
    // last row checks that other multi-byte characters pass through unchanged.
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"a\tb", "a\\tb"},
        {"x\r\ny", "x\\r\\ny"},
        {"\v\f", "\\v\\f"},
        {"p\xE2\x80\xA8q\xE2\x80\xA9", "p\\u2028q\\u2029"},
        {"plain \xC3\xA9", "plain \xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_line_breaks(c.in), c.out) << c.in;
    // 64 characters are more than the usual standard libraries store inside the string object, so
    // the text has a heap buffer that a move hands over. The equal pointers below show that a text
    // without breaks is returned without copying.
    std::string untouched(64, 'z');
    const char* buffer = untouched.data();
    const std::string out = escape_line_breaks(std::move(untouched));
    EXPECT_EQ(out.data(), buffer);
}

TEST(MeasureTextWidth, SumsAdvancesAndMissingGlyphsCountTheSize) {
    FixedMetrics m;
    EXPECT_EQ(measure_text_width("", 0, m, 12.0f), 0.0f);
    EXPECT_FLOAT_EQ(measure_text_width("abc", 0, m, 12.0f), 12.0f);
    // A character without a glyph counts the full font size: 3 * 14 = 42.
    EXPECT_FLOAT_EQ(measure_text_width("~~~", 0, m, 14.0f), 42.0f);
    // Two bytes but one character, so it adds a single advance of 8 px.
    EXPECT_FLOAT_EQ(measure_text_width("\xC3\xA9", 1, m, 12.0f), 8.0f);
}

TEST(FontForStyle, BoldAndItalicGiveWeightAndStyle) {
    sheetcore::Font f;
    f.bold = true;
    f.italic = true;
    // The style names no family here, so the base family passed in is used; a family of its own,
    // set further down, replaces it.
    const ui::Font bold = render::font_for_style(&f, "Base");
    EXPECT_EQ(bold.weight, 700);
    EXPECT_TRUE(bold.italic);
    EXPECT_EQ(bold.family, "Base");
    const ui::Font plain = render::font_for_style(nullptr, render::kDefaultUiFamily);
    EXPECT_EQ(plain.weight, 400);
    EXPECT_FALSE(plain.italic);
    EXPECT_EQ(plain.family, ".SystemUIFont");
    f.family = std::make_shared<const std::string>("Wide");
    EXPECT_EQ(render::font_for_style(&f, "Base").family, "Wide");
}

// Each call starts with fresh metrics and an empty font cache, so no measurement depends on an
// earlier one. Columns count from 0.
float fit(DataTable& t, uint64_t col) {
    FixedMetrics m;
    render::FontIdCache cache;
    return t.column_autofit_width(col, t.autofit_row_limit(), m, "", cache);
}

TEST(AutofitColumn, WidthsOfTypedColumns) {
    TypedSheet s;
    s.type("B1", std::string(25, 'x'));   // 100 px
    s.type("C1", std::string(400, 'x'));  // past the widest
    s.type("D101", std::string(25, 'x')); // below 100 empty cells
    // The formula's result is 25 characters wide, its source 28. The expected 115 px shows that
    // the result is measured.
    s.type("E1", "=\"" + std::string(25, 'y') + "\"");
    // Comes before any measuring, as E1's width depends on its computed value.
    drain(*s.queue, s.table);
    // An empty column gets the least width, 40 px. A text gets its own width plus 15 px: 25 * 4 +
    // 15 = 115. The 1600 px of column C are cut to 800, and column D stays at 40 because its only
    // text lies too far down to be measured.
    EXPECT_FLOAT_EQ(fit(s.table, 0), 40.0f);
    EXPECT_FLOAT_EQ(fit(s.table, 1), 115.0f);
    EXPECT_FLOAT_EQ(fit(s.table, 2), 800.0f);
    EXPECT_FLOAT_EQ(fit(s.table, 3), 40.0f);
    EXPECT_FLOAT_EQ(fit(s.table, 4), 115.0f);
}

// A number is right-aligned: it keeps the grid's 16 px and a pixel beside
// it, so that it shows whole at its end (with the 15 px of a text it
// showed from its start).
TEST(AutofitColumn, MeasuresTheFormattedTextInTheCellsFont) {
    TypedSheet s;
    s.type("A1", "1234567");  // "1,234,567.00" under "#,##0.00": 12 characters
    // The formatting calls below act on the selection; without an anchor that is the cursor's cell
    // alone.
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.apply_number_format(
        sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                          std::make_shared<const std::string>("#,##0.00")),
        false);
    EXPECT_FLOAT_EQ(fit(s.table, 0), 12 * 4.0f + 17.0f);
    // Doubles each advance from 4 to 8 px, so the width grows only if the cell's own font is used
    // for measuring.
    s.table.apply_style_to_selection(sheetcore::StyleChange::with_text(
        sheetcore::StyleChange::Kind::FontFamily, std::make_shared<const std::string>("Wide")));
    EXPECT_FLOAT_EQ(fit(s.table, 0), 12 * 8.0f + 17.0f);
    // Aligned left it needs the padding only.
    s.table.apply_style_to_selection(sheetcore::StyleChange::with_byte(sheetcore::StyleChange::Kind::HorizontalAlign, 1));
    EXPECT_FLOAT_EQ(fit(s.table, 0), 12 * 8.0f + 15.0f);
}

TEST(AutofitColumn, BeyondTheWidthListGrowsItAndRecordsOldWidths) {
    TypedSheet s;
    s.type("AE1", std::string(25, 'x'));
    const size_t before = s.table.view.col_widths.size();
    // The test needs AE, index 30, to lie beyond the list; otherwise nothing would have to grow.
    ASSERT_LT(before, 31u);
    // Selects AD to AE, indexes 29 and 30. AD is empty and so ends at the least width.
    s.table.view.selection_anchor = at("AD1");
    s.table.view.cursor = at("AE1");
    FixedMetrics m;
    s.table.autofit_col_widths(m, "");
    EXPECT_EQ(m.resolved, 1);  // one font for the whole run
    ASSERT_EQ(s.table.view.col_widths.size(), 31u);
    EXPECT_FLOAT_EQ(s.table.view.col_widths[30], 115.0f);
    EXPECT_FLOAT_EQ(s.table.view.col_widths[29], 40.0f);
    // This refers into the undo stack, so all reads of it come before the undo call.
    const HistoryEntry& e = s.table.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::ColWidths);
    EXPECT_EQ(e.columns, (std::vector<uint64_t>{29, 30}));
    // Columns that had no entry in the list are recorded with the width 80, which is what undo
    // puts back.
    EXPECT_EQ(e.widths_before, (std::vector<float>{80.0f, 80.0f}));
    s.table.undo();
    EXPECT_FLOAT_EQ(s.table.view.col_widths[30], 80.0f);
}

TEST(RowHeights, BeforeMapHoldsOnlyRowsThatHadAHeight) {
    DataTable t = make_sheet();
    t.set_row_heights({3}, 30.0f);
    t.set_row_heights({2, 3, 4}, 44.0f);
    const HistoryEntry& e = t.history.undo_stack.back();
    EXPECT_EQ(e.kind, HistoryKind::RowHeights);
    EXPECT_EQ(e.heights_before, (std::unordered_map<uint64_t, float>{{3, 30.0f}}));
    EXPECT_EQ(e.heights_after.size(), 3u);
    EXPECT_EQ(e.indexes, (std::vector<uint64_t>{2, 3, 4}));
    t.undo();
    EXPECT_EQ(t.view.row_heights, (std::unordered_map<uint64_t, float>{{3, 30.0f}}));
}

TEST(ColWidths, SetWidthsOnAnEmptyListGrowsIt) {
    DataTable t = make_sheet();
    t.view.col_widths.clear();
    // No columns are named and the list is empty: the list still grows to one entry, and a history
    // entry with no columns is recorded.
    t.set_col_widths({}, 50.0f);
    EXPECT_EQ(t.view.col_widths.size(), 1u);
    EXPECT_TRUE(t.history.undo_stack.back().columns.empty());
}

}  // namespace
}  // namespace datatable::testing
