/*
 * Checks how lists of style and type flag records turn into the maps a sheet uses in memory, and
 * back. Reading interns the fields of a record as a style and maps the cell, row or column to its
 * 16-bit id; writing looks the id up in the style sheet and spells the fields out again. Many
 * tests go through both directions, so the expected record shows what a round trip keeps, drops or
 * replaces. Cells, rows and columns share one style sheet, so an id depends on what was read
 * before it.
 */
#include "projectdef/sheet/style_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "projectdef/tests/log_lines.h"
#include "sheetcore/vertical_align.h"

namespace projectdef {
namespace {

using datatable::Cell;

// Builds a record whose fields come back unchanged, so a test sets just the field it is about. The
// "top" here counts as an explicit choice, which differs from the empty name of a style with no
// vertical alignment.
CellStyleRecord cell_record(std::uint64_t row, std::uint64_t col) {
    CellStyleRecord r;
    r.row = row;
    r.col = col;
    r.font_size = 11.0f;
    r.align = "general";
    r.vertical_align = "top";
    r.border_top = r.border_bottom = r.border_left = r.border_right = "none";
    r.border_color = RgbaColor{0, 0, 0, 1};
    return r;
}

// The cast assigns the shared base part alone, so a row or column can be given exactly the fields
// of a cell and must then get the same style id.
AxisStyleRecord axis_record(std::uint64_t index, const StyleFields& fields) {
    AxisStyleRecord r;
    static_cast<StyleFields&>(r) = fields;
    r.index = index;
    return r;
}

TEST(StyleRecords, EmptyListsGiveEmptyMapsAndWriteEmptyLists) {
    StyleMaps maps = style_maps_from_records({}, {}, {}, "Sheet1");
    EXPECT_TRUE(maps.cells.empty());
    EXPECT_TRUE(maps.rows.empty());
    EXPECT_TRUE(maps.cols.empty());
    EXPECT_TRUE(maps.style_sheet.styles().empty());
    EXPECT_TRUE(cell_style_records(maps.style_sheet, maps.cells).empty());
    EXPECT_TRUE(axis_style_records(maps.style_sheet, maps.rows).empty());
    EXPECT_TRUE(cell_type_flag_records({}).empty());
    EXPECT_TRUE(axis_type_flag_records({}).empty());
}

TEST(StyleRecords, BoldOnlyCellWritesEveryDefault) {
    sheetcore::StyleSheet sheet;
    sheetcore::Font font;
    font.size = 11.0f;
    font.bold = true;
    sheetcore::Style style;
    // The font goes in first because a style refers to its font by id.
    style.font = *sheet.intern_font(font);
    const std::uint16_t id = *sheet.intern(style);

    auto record = cell_style_record(sheet, Cell{4, 2}, id);
    ASSERT_TRUE(record);
    CellStyleRecord expected = cell_record(4, 2);
    expected.bold = true;
    expected.vertical_align = "";  // not set: the default has no name
    EXPECT_EQ(*record, expected);
    EXPECT_FALSE(record->font_color);
    EXPECT_FALSE(record->font_family);
    EXPECT_FALSE(record->fill_color);
    EXPECT_FALSE(record->number_format);
    EXPECT_FALSE(record->comment);

    // Without a font, border or fill entry: the record defaults.
    sheetcore::StyleSheet bare;
    const std::uint16_t plain = *bare.intern(sheetcore::Style{});
    auto defaults = axis_style_record(bare, 9, plain);
    ASSERT_TRUE(defaults);
    // With no font to ask, the size is the record's own default of 12; the 11 further up came from
    // the interned font.
    EXPECT_EQ(defaults->font_size, 12.0f);
    EXPECT_EQ(defaults->border_top, "none");
    EXPECT_EQ(defaults->border_color, (RgbaColor{0, 0, 0, 1}));
}

TEST(StyleRecords, NumberFormatsAndNames) {
    struct Case {
        std::optional<std::string> format;
        std::optional<std::string> written;
    };
    // "General" comes back as no format at all, so a record that names it and one without a format
    // are written alike.
    const Case cases[] = {{"0.00%", "0.00%"}, {"General", std::nullopt}, {std::nullopt, std::nullopt}, {"@", "@"}};
    for (const Case& c : cases) {
        CellStyleRecord r = cell_record(0, 0);
        r.number_format = c.format;
        StyleMaps maps = style_maps_from_records(std::vector{r}, {}, {}, "S");
        auto out = cell_style_records(maps.style_sheet, maps.cells);
        // Dropping the format does not drop the cell: it still has a style and so still gives one
        // record.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].number_format, c.written) << c.format.value_or("(none)");
    }

    // Every alignment and border name survives; unknown names fall back.
    CellStyleRecord r = cell_record(1, 1);
    r.align = "right";
    r.vertical_align = "bottom";
    r.border_top = "hair";
    r.border_bottom = "double";
    r.border_left = "Thin";  // names are compared exactly
    r.border_right = "dashed";
    // These fractions are exact as floats, so the colour can be compared without a tolerance.
    r.border_color = RgbaColor{0.25f, 0.5f, 0.75f, 1.0f};
    r.fill_color = RgbaColor{1, 0, 0, 1};
    r.font_family = "Inter";
    r.italic = r.underline = r.strikethrough = r.wrap_text = r.shrink_to_fit = r.locked = true;
    StyleMaps maps = style_maps_from_records(std::vector{r}, {}, {}, "S");
    auto out = cell_style_records(maps.style_sheet, maps.cells);
    ASSERT_EQ(out.size(), 1u);
    CellStyleRecord expected = r;
    // "Thin" with a capital is not a known name, so this side becomes "none" while the other three
    // borders come back as given.
    expected.border_left = "none";
    EXPECT_EQ(out[0], expected);

    // Each horizontal alignment the sheet draws comes back by its name.
    for (const char* align : {"general", "left", "center", "right", "justify"}) {
        CellStyleRecord a = cell_record(0, 0);
        a.align = align;
        maps = style_maps_from_records(std::vector{a}, {}, {}, "S");
        out = cell_style_records(maps.style_sheet, maps.cells);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].align, align);
    }

    // The two alignments fall back differently: an unknown horizontal name becomes "general", an
    // unknown vertical name becomes not set and is written as the empty string.
    CellStyleRecord odd = cell_record(0, 0);
    odd.align = "distributed";
    odd.vertical_align = "sideways";
    maps = style_maps_from_records(std::vector{odd}, {}, {}, "S");
    out = cell_style_records(maps.style_sheet, maps.cells);
    EXPECT_EQ(out[0].align, "general");
    EXPECT_EQ(out[0].vertical_align, "") << "an unknown name leaves it not set";
}

// A file's "top" is the user's choice and stays top, also in files written
// before "not set" had a name; a record with none stays not set (painted as
// an unstyled cell) and is written back without one.
TEST(StyleRecords, VerticalAlignmentTellsNotSetFromTop) {
    // Each row gives the name read, the value held in the style and the name written. "center" is
    // accepted on reading but comes back as "middle", so these two names do not survive as
    // different ones.
    struct Case {
        const char* read;
        std::uint8_t value;
        const char* written;
    } cases[] = {
        {"top", sheetcore::kVerticalTop, "top"},          {"", sheetcore::kVerticalNotSet, ""},
        {"middle", sheetcore::kVerticalMiddle, "middle"}, {"center", sheetcore::kVerticalMiddle, "middle"},
        {"bottom", sheetcore::kVerticalBottom, "bottom"},
    };
    for (const Case& c : cases) {
        CellStyleRecord r = cell_record(0, 0);
        r.bold = true;
        r.vertical_align = c.read;
        StyleMaps maps = style_maps_from_records(std::vector{r}, {}, {}, "S");
        ASSERT_EQ(maps.cells.size(), 1u) << c.read;
        // The map holds just an id, so the style is looked up in the sheet. Checking the held
        // value before the written name tells a mistake in reading from one in writing.
        const sheetcore::Style* style = maps.style_sheet.style(maps.cells.begin()->second);
        ASSERT_TRUE(style) << c.read;
        EXPECT_EQ(style->vertical_align, c.value) << c.read;
        const auto out = cell_style_records(maps.style_sheet, maps.cells);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].vertical_align, c.written) << c.read;
    }
}

TEST(StyleRecords, PlaceholderGreyFontColourIsDropped) {
    CellStyleRecord grey = cell_record(0, 0);
    // A record with exactly this colour is read as having no font colour.
    grey.font_color = kDefaultRecordFontColor;
    CellStyleRecord near = cell_record(0, 1);
    // A grey with another value is a real choice and has to survive the round trip.
    near.font_color = RgbaColor{0.7f, 0.7f, 0.7f, 0.5f};
    StyleMaps maps = style_maps_from_records(std::vector{grey, near}, {}, {}, "S");
    auto out = cell_style_records(maps.style_sheet, maps.cells);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].font_color);
    EXPECT_EQ(out[1].font_color, near.font_color);
    const sheetcore::Style* style = maps.style_sheet.style(maps.cells.at(Cell{0, 0}));
    ASSERT_TRUE(style);
    // The colour is dropped while reading: the interned font has none, so it is not merely left
    // out when the record is written.
    EXPECT_FALSE(maps.style_sheet.font(style->font)->color);
}

TEST(StyleRecords, LaterRecordWinsAndEqualFieldsShareIds) {
    CellStyleRecord first = cell_record(3, 3);
    first.bold = true;
    CellStyleRecord second = cell_record(3, 3);
    second.italic = true;
    CellStyleRecord twin = cell_record(8, 0);
    twin.italic = true;
    StyleFields row_fields = static_cast<const StyleFields&>(twin);
    CellStyleRecord commented = cell_record(9, 9);
    commented.italic = true;
    commented.comment = "note";

    // Traced in order: the bold record takes id 1, the italic one for the same cell takes id 2 and
    // replaces it in the map, the twin finds id 2 again, and the commented one takes id 3. The row
    // and the column then match id 2.
    StyleMaps maps = style_maps_from_records(std::vector{first, second, twin, commented},
                                             std::vector{axis_record(5, row_fields)},
                                             std::vector{axis_record(2, row_fields)}, "S");
    // The later record for (3,3) wins; ids follow first appearance.
    EXPECT_EQ(maps.cells.at(Cell{3, 3}), maps.cells.at(Cell{8, 0}));
    EXPECT_EQ(maps.cells.at(Cell{3, 3}), 2);
    EXPECT_EQ(maps.rows.at(5), 2);  // a row record shares the cell's id
    EXPECT_EQ(maps.cols.at(2), 2);
    // The comment makes a style of its own; the row's has none.
    EXPECT_EQ(maps.cells.at(Cell{9, 9}), 3);
    // The bold style stays in the sheet although its cell now uses another one, so three styles
    // remain: bold, italic, and italic with a comment.
    EXPECT_EQ(maps.style_sheet.styles().size(), 3u);
    auto out = cell_style_records(maps.style_sheet, maps.cells);
    // Four records were read, but two named the same cell. The output is ordered by row, so the
    // commented cell (9,9) comes last.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].comment, "note");
    EXPECT_EQ(out[0].comment, std::nullopt);
    auto rows = axis_style_records(maps.style_sheet, maps.rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], axis_record(5, row_fields));
}

TEST(StyleRecords, InvalidIdsWriteNothingAndListsAreSorted) {
    sheetcore::StyleSheet sheet;
    // The first id of a fresh sheet is 1, because 0 is kept to mean no style. That makes id + 1
    // below an id the sheet does not have.
    const std::uint16_t id = *sheet.intern(sheetcore::Style{});
    datatable::CellStyleMap map;
    map[Cell{7, 1}] = id;
    map[Cell{0, 0}] = 0;       // no style set
    map[Cell{2, 5}] = id + 1;  // beyond the style sheet
    map[Cell{2, 4}] = id;
    map[Cell{1, 9}] = id;
    auto out = cell_style_records(sheet, map);
    // Of the five entries, those with ids 0 and 2 are left out without an error.
    ASSERT_EQ(out.size(), 3u);
    // Order is by row and then by column, whatever the order of insertion: (1,9) comes before
    // (2,4) in spite of its larger column, and (7,1), put in first, ends up last.
    EXPECT_EQ((std::pair{out[0].row, out[0].col}), (std::pair<std::uint64_t, std::uint64_t>{1, 9}));
    EXPECT_EQ((std::pair{out[1].row, out[1].col}), (std::pair<std::uint64_t, std::uint64_t>{2, 4}));
    EXPECT_EQ((std::pair{out[2].row, out[2].col}), (std::pair<std::uint64_t, std::uint64_t>{7, 1}));

    // Written twice, read back: the same maps.
    StyleMaps a = style_maps_from_records(out, {}, {}, "S");
    auto again = cell_style_records(a.style_sheet, a.cells);
    EXPECT_EQ(again, out);
}

TEST(StyleRecords, TypeFlagsRoundTripAndWideIndexesAreSkipped) {
    // The fields are row, column and flag. Cell (1,2) appears twice, so four records give three
    // entries, and 4294967295 is the largest index 32 bits can hold, which must still be kept.
    const std::vector<CellTypeFlagRecord> cells = {{1, 2, 1}, {0, 0, 3}, {1, 2, 5}, {4294967295u, 7, 1}};
    datatable::CellFlagMap map = cell_type_flags_from_records(cells);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(Cell{1, 2}), 5);  // the later record wins

    // Cut to 32 bits, 2^32 becomes 0, so writing this entry would give a second record for (0,0)
    // that contradicts its flag 3. Such entries are skipped, for a wide row as for a wide column.
    map[Cell{std::uint64_t{1} << 32, 0}] = 1;  // would narrow onto (0, 0)
    map[Cell{0, std::uint64_t{1} << 32}] = 1;
    auto written = cell_type_flag_records(map);
    const std::vector<CellTypeFlagRecord> expected = {{0, 0, 3}, {1, 2, 5}, {4294967295u, 7, 1}};
    EXPECT_EQ(written, expected);

    datatable::AxisFlagMap axis = axis_type_flags_from_records(std::vector<AxisTypeFlagRecord>{{9, 1}, {3, 2}, {9, 4}});
    // The same rule for a row or column index: this one would turn into index 0.
    axis[std::uint64_t{1} << 32] = 1;
    const std::vector<AxisTypeFlagRecord> axis_expected = {{3, 2}, {9, 4}};
    EXPECT_EQ(axis_type_flag_records(axis), axis_expected);
}

TEST(StyleRecords, PastTheStyleLimitRecordsGetNoStyleAndOneWarning) {
    std::vector<CellStyleRecord> cells;
    // Ids are 16 bits wide and 0 is taken, which leaves 65535 usable ones. Records 0 to 65534 get
    // ids 1 to 65535, and record 65535 is the first to be refused.
    for (std::uint64_t i = 0; i < 65536; ++i) {
        CellStyleRecord r = cell_record(i, 0);
        r.number_format = "0." + std::to_string(i);  // every record distinct
        cells.push_back(std::move(r));
    }
    CellStyleRecord shared = cell_record(70000, 0);
    shared.number_format = "0.0";  // equal to record 0's fields, but after the refusal
    cells.push_back(shared);
    StyleFields row_fields;
    // The capture has to exist before the conversion runs, or the warning would be missed.
    testing::LogLines log;
    StyleMaps maps = style_maps_from_records(cells, std::vector{axis_record(1, row_fields)}, {}, "Big sheet");
    EXPECT_EQ(maps.style_sheet.styles().size(), 65535u);
    EXPECT_EQ(maps.cells.size(), 65535u);
    EXPECT_FALSE(maps.cells.contains(Cell{65535, 0}));
    // Its fields match a style already in the sheet, yet it gets no id: after the first refusal
    // later records are not looked up any more, and the row record below is skipped for the same
    // reason.
    EXPECT_FALSE(maps.cells.contains(Cell{70000, 0}));
    EXPECT_TRUE(maps.rows.empty());
    int warnings = 0;
    for (const std::string& line : log.lines()) {
        // Only lines naming this sheet count, so the check also shows that the warning says which
        // sheet is affected, and that it comes once and not per refused record.
        if (line.find("Big sheet") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    // Every id in the map names a style.
    for (const auto& [cell, id] : maps.cells) ASSERT_TRUE(maps.style_sheet.style(id));
}

}  // namespace
}  // namespace projectdef
