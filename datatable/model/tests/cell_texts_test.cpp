/*
 * Checks how a sheet answers for the text of a cell, how set_cell_text records an edit, and how
 * the chunked maps behind both keep their copies apart. A sheet's texts, values and result strings
 * are held through shared pointers, so an edit has to leave earlier holders with what they took.
 * The helpers put_text, put_value and result_text copy a map, change the copy and install it,
 * which sets up one source of text at a time without the bookkeeping of a real edit. The later
 * tests compare the maps with freshly built ones and with plain walks, and look at entry addresses
 * to see that an edit copies little.
 */
#include "datatable/model/cell_texts.h"
#include "datatable/model/chunk_writes.h"

#include "datatable/data_table.h"
#include "datatable/tests/fixtures.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <tuple>

namespace datatable {
namespace {

using sheetcore::Value;
using testing::make_sheet;

// A plain data set: header row 0, then ("x1", "y1"), ("x2", "y2").
std::shared_ptr<const Dataset> two_rows() {
    return std::make_shared<const Dataset>(Dataset::from_rows("t", {"a", "b"}, {{"x1", "y1"}, {"x2", "y2"}}));
}

// Changes the text map alone: the cell store, the change counters, the extents and the change
// listener are not touched. Tests that depend on those go through set_cell_text or reset the
// extent themselves.
void put_text(DataTable& sheet, Cell cell, std::string text) {
    auto texts = std::make_shared<CellTextMap>(*sheet.content.cell_texts);
    (*texts)[cell] = std::move(text);
    sheet.content.cell_texts = texts;
}

// A text value has to come from result_text on the same sheet, since the value carries an id into
// that sheet's result strings and not the text itself.
void put_value(DataTable& sheet, Cell cell, Value v) {
    auto values = std::make_shared<CellValueMap>(*sheet.content.cell_values);
    (*values)[cell] = v;
    sheet.content.cell_values = values;
}

// Interns into a copy of the string table and installs that copy before returning, so the id can
// be looked up as soon as the value is stored. Ids handed out earlier stay valid, because the copy
// still holds their strings.
Value result_text(DataTable& sheet, std::string_view text) {
    auto strings = std::make_shared<sheetcore::StringTable>(*sheet.content.formula_result_strings);
    uint32_t id = strings->intern(text);
    sheet.content.formula_result_strings = strings;
    return Value::text(id);
}

TEST(CellTexts, ReadersFollowTheirPrecedence) {
    // The cell read is (2, 1): the data set shows "y2" there.
    struct Case {
        const char* name;
        std::optional<const char*> text;
        std::optional<double> number;
        // Whether the cell is listed in spill_anchors. The value 7.5 with an entry is shown by all
        // four readers; the value 7 without one leaves `input` and `display` at "y2".
        bool spilled;
        bool derived;
        // cell_input_text: a text entry, even an empty one, then the derived column, then a
        // spilled value, then the data set. This is why the last case gives "42" here and "9"
        // elsewhere.
        const char* input;
        // stored_value_text: a value wins over a text entry, and a formula without a value reads
        // as empty rather than as its own text. The derived column and the data set come after
        // these.
        const char* stored;
        // text_reader: as for stored values, except that a formula without a value gives its
        // formula text and derived columns are not consulted.
        const char* reader;
        // dataview_display_text: a spilled value or else the data set; typed texts, values outside
        // a spill and derived columns make no difference.
        const char* display;
    } cases[] = {
        {"data set only", {}, {}, false, false, "y2", "y2", "y2", "y2"},
        {"empty text entry wins", "", {}, false, false, "", "", "", "y2"},
        {"empty text and a value", "", 5, false, false, "", "5", "5", "y2"},
        {"formula with a value", "=A1", 3, false, false, "=A1", "3", "3", "y2"},
        {"formula without a value", "=A1", {}, false, false, "=A1", "", "=A1", "y2"},
        {"spilled value", {}, 7.5, true, false, "7.5", "7.5", "7.5", "7.5"},
        {"value of a cell outside any spill", {}, 7, false, false, "y2", "7", "7", "y2"},
        {"derived column", {}, {}, false, true, "42", "42", "y2", "y2"},
        {"typed text over a derived column", "typed", {}, false, true, "typed", "typed", "typed", "y2"},
        {"spilled value over a derived column", {}, 9, true, true, "42", "9", "9", "9"},
    };
    const Cell cell{2, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        sheet.load_dataset(two_rows());
        if (c.text) put_text(sheet, cell, *c.text);
        if (c.number) put_value(sheet, cell, Value::number(*c.number));
        // Makes (2, 1) part of a spill anchored at (0, 1). The map runs from the spilled cell to
        // its anchor.
        if (c.spilled) sheet.spill.spill_anchors = std::make_shared<AnchorMap>(AnchorMap{{cell, Cell{0, 1}}});
        if (c.derived) {
            // The results of a derived column are keyed by sheet row, so key 2 is the second
            // record, below the header and "x1".
            DerivedColumn def{"=A1*2", "Double", {{2, "42"}}};
            sheet.data.derived_columns = std::make_shared<DerivedColumns>(DerivedColumns{{1, def}});
        }
        EXPECT_EQ(sheet.cell_input_text(cell.row, cell.col), c.input);
        EXPECT_EQ(sheet.stored_value_text(cell.row, cell.col), c.stored);
        EXPECT_EQ(sheet.text_reader()(cell.row, cell.col), c.reader);
        EXPECT_EQ(sheet.dataview_display_text(cell.row, cell.col), c.display);
    }
}

TEST(CellTexts, DerivedColumnShowsItsNameAndUncomputedRowsAsEmpty) {
    DataTable sheet = make_sheet();
    sheet.load_dataset(two_rows());
    DerivedColumn def{"=A1*2", "Double", {{2, "42"}}};
    // Column 3 lies past the two columns of the data set, so its texts can come from the derived
    // column alone. Row 1 has no computed entry and must read as empty.
    sheet.data.derived_columns = std::make_shared<DerivedColumns>(DerivedColumns{{3, def}});
    EXPECT_EQ(sheet.cell_input_text(0, 3), "Double");
    EXPECT_EQ(sheet.cell_input_text(1, 3), "");
    EXPECT_EQ(sheet.cell_input_text(2, 3), "42");
}

TEST(CellTexts, ValueTextsShowThroughTheResultStrings) {
    DataTable sheet = make_sheet();
    Value label = result_text(sheet, "label");
    put_value(sheet, Cell{0, 0}, label);
    // The cell has both a formula text and a text value; the value's string is what
    // stored_value_text returns.
    put_text(sheet, Cell{0, 0}, "=UPPER(\"label\")");
    EXPECT_EQ(sheet.stored_value_text(0, 0), "label");

    // A sparkline payload is drawn, never read as a value's text.
    Value spark = result_text(sheet, "\xEE\x80\x80SPK1|1,2,3");
    // The payload gives an empty text, while the shorter string put in row 2 reads back unchanged,
    // so a matching start alone doesn't make a payload.
    put_value(sheet, Cell{1, 0}, spark);
    EXPECT_EQ(sheet.stored_value_text(1, 0), "");
    put_value(sheet, Cell{2, 0}, result_text(sheet, "\xEE\x80\x80SPK"));  // too short to be one
    EXPECT_EQ(sheet.stored_value_text(2, 0), "\xEE\x80\x80SPK");

    put_value(sheet, Cell{3, 0}, Value::boolean(true));
    EXPECT_EQ(sheet.stored_value_text(3, 0), "TRUE");
}

TEST(CellTexts, ReaderKeepsTheStateItWasGiven) {
    DataTable sheet = make_sheet();
    sheet.set_cell_text(0, 0, "before");
    // The reader is taken between the two edits. The second edit must not write into the maps the
    // reader holds, and a reader taken afterwards sees the new text.
    SheetTextReader reader = sheet.text_reader();
    sheet.set_cell_text(0, 0, "after");
    EXPECT_EQ(reader(0, 0), "before");
    EXPECT_EQ(sheet.text_reader()(0, 0), "after");
}

TEST(CellTexts, DataViewRowsReadThroughTheWindow) {
    // Declared first and so destroyed last: the directory with the Parquet file outlives the data
    // set that reads it.
    testing::ScratchDir dir;
    auto path = dir.copy_to("v.parquet", "SELECT i AS n, 'r' || i AS label FROM range(30000) t(i)", "FORMAT PARQUET");
    auto loaded = load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto d = std::make_shared<Dataset>(std::move(loaded).value());
    ASSERT_TRUE(d->lazy_source);
    // A window further down: row 0 still reads as the column names.
    d->first_window_row = 100;
    // rows[0] now stands for sheet row 100. Record n is at row n + 1 because of the header, which
    // is why row 100 holds n = 99.
    d->rows = {{"99", "r99"}, {"100", "r100"}};
    DataTable sheet = make_sheet();
    // Assigned directly, so that the hand-made window is what the readers see. Rows 50 and 102
    // fall outside it and read as empty.
    sheet.data.dataset = d;
    struct Case {
        uint64_t row, col;
        const char* text;
    } cases[] = {
        {0, 0, "n"}, {0, 1, "label"}, {0, 2, ""}, {100, 1, "r99"}, {101, 0, "100"},
        {101, 5, ""}, {102, 0, ""}, {50, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheet.cell_input_text(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(sheet.text_reader()(c.row, c.col), c.text) << c.row << "," << c.col;
    }
}

TEST(CellTexts, SetCellTextStoresAndReports) {
    DataTable sheet = make_sheet();
    std::vector<std::tuple<uint64_t, uint64_t, std::string>> reports;
    sheet.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>& text) {
        reports.emplace_back(row, col, text.value_or("<none>"));
    };

    uint64_t changes = sheet.content.change_counter;
    uint64_t renders = sheet.content.render_generation;
    // Row 4 and column 2 give extents of 5 and 3, since an extent is one past the last cell used.
    sheet.set_cell_text(4, 2, "=A1+1");
    EXPECT_EQ(sheet.content.cell_texts->at(Cell{4, 2}), "=A1+1");
    EXPECT_EQ(sheet.content.cell_store->text_at(4, 2), "=A1+1");
    EXPECT_EQ(sheet.content.change_counter, changes + 1);
    EXPECT_EQ(sheet.content.render_generation, renders + 1);
    EXPECT_TRUE(sheet.graph.precedents.empty());  // stored as typed, not registered
    EXPECT_EQ(sheet.content.text_rows_extent, 5u);
    EXPECT_EQ(sheet.content.text_cols_extent, 3u);
    EXPECT_TRUE(reports.empty());  // no sheet id

    // Reports need a sheet id and unmuted changes. Of the three writes so far just "x" meets both
    // conditions, so a single report is expected.
    sheet.collab.collab_sheet_id = std::array<uint8_t, 16>{1};
    sheet.set_cell_text(1, 1, "x");
    sheet.collab.changes_muted = true;
    sheet.set_cell_text(1, 2, "muted");
    sheet.collab.changes_muted = false;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_tuple(1u, 1u, std::string("x")));

    // Absent extents stay absent; present ones only grow.
    sheet.content.text_rows_extent.reset();
    sheet.set_cell_text(9, 0, "y");
    EXPECT_FALSE(sheet.content.text_rows_extent);
    EXPECT_EQ(sheet.content.text_cols_extent, 3u);

    // A shared cell store is copied before the write.
    auto held = sheet.content.cell_store;
    sheet.set_cell_text(1, 1, "z");
    EXPECT_EQ(held->text_at(1, 1), "x");
    EXPECT_EQ(sheet.content.cell_store->text_at(1, 1), "z");
}

TEST(CellTexts, RowsPastTheCellStoreStayInTheTextMap) {
    DataTable sheet = make_sheet();
    const uint64_t far = (uint64_t{1} << 32) + 3;  // would wrap onto row 3
    sheet.set_cell_text(far, 0, "far");
    sheet.set_cell_text(0, far, "wide");  // would be clamped onto column 2^32 - 1
    // The map's keys are 64 bits wide and hold the real row. The two checks after this look at the
    // cells the positions would land on if cut to 32 bits: row 3 and the last 32-bit column.
    EXPECT_EQ(sheet.content.cell_texts->at(Cell{far, 0}), "far");
    EXPECT_EQ(sheet.content.cell_store->text_at(3, 0), "");
    EXPECT_EQ(sheet.content.cell_store->text_at(0, std::numeric_limits<uint32_t>::max()), "");
}

TEST(CellTexts, NormalizesTypedDataViewValues) {
    // No records are needed, since the result depends on the column's kind and the typed text.
    Dataset d = Dataset::from_rows("t", {"t", "i", "d", "tm", "ts", "iv"}, {});
    using K = sheetcore::ColumnKind;
    d.column_kinds = {K::Text, K::Integer, K::Date, K::Time, K::Timestamp, K::Interval};
    struct Case {
        uint64_t col;
        const char* typed;
        // Text that doesn't parse as the column's kind is kept as typed: "not a date", and "90"
        // for an interval. Slashed dates are read month first, times lose their fraction, and
        // intervals are put in normal form, so 90 seconds become PT1M30S. Integers keep even their
        // spaces.
        const char* stored;
    } cases[] = {
        {0, "03/05/2024", "03/05/2024"},
        {1, " 12 ", " 12 "},
        {2, "03/05/2024", "2024-03-05"},
        {2, "2024-03-05", "2024-03-05"},
        {2, "not a date", "not a date"},
        {3, "9:05", "09:05:00"},
        {3, "09:05:03.250", "09:05:03"},
        {4, "2024-03-05 09:05:03", "2024-03-05T09:05:03Z"},
        {5, "PT90S", "PT1M30S"},
        {5, "90", "90"},
        {6, "03/05/2024", "03/05/2024"},  // past the kinds
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_typed_text(&d, c.col, c.typed), c.stored) << c.typed;
    // Without a data set there are no column kinds, so the text comes back unchanged.
    EXPECT_EQ(normalize_typed_text(nullptr, 2, "03/05/2024"), "03/05/2024");
}

TEST(CellTexts, ColumnCountAndVisibleColumns) {
    DataTable plain = make_sheet();
    // A plain sheet shows at least columns A to Z; a text in column 30 widens it to 31.
    EXPECT_EQ(plain.col_count(), 26u);
    plain.set_cell_text(0, 30, "far right");
    plain.rebuild_visible_cols();
    EXPECT_EQ(plain.view.visible_cols.size(), 31u);
    plain.view.hidden_cols = {0, 5};
    plain.rebuild_visible_cols();
    // Columns 0 and 5 leave the 31, so 29 remain and the first one shown is column 1.
    EXPECT_EQ(plain.view.visible_cols.size(), 29u);
    EXPECT_EQ(plain.view.visible_cols.front(), 1u);

    DataTable data = make_sheet();
    data.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("t", {"a", "b", "c"}, {{"1", "2", "3"}})));
    EXPECT_EQ(data.col_count(), 3u);
    // The pivot starts at column 5 and is 4 wide, so it ends at column 9, past the three data
    // columns.
    data.view.embedded_pivots.push_back(EmbeddedPivot{0, 5, 10, 4});
    EXPECT_EQ(data.col_count(), 9u);
    data.view.exact_extent = true;  // content-sized: the pivot extent alone
    EXPECT_EQ(data.col_count(), 9u);
    data.view.embedded_pivots.clear();
    // With an exact extent neither the three data columns nor the 26 of a plain sheet count, so
    // without pivots nothing is left.
    EXPECT_EQ(data.col_count(), 0u);
    data.view.exact_extent = false;
    data.view.hidden_cols = {0, 1, 2};
    data.rebuild_visible_cols();
    // An empty visible_cols means that no column shows. It is not a sign for "all", as an empty
    // visible_rows is.
    EXPECT_TRUE(data.view.visible_cols.empty());

    // The text extent is computed once when unknown.
    data.view.hidden_cols.clear();
    put_text(data, Cell{0, 7}, "h");
    // put_text leaves the extent as it was, so it is cleared here to make the rebuild work it out
    // from the map: column 7 gives 8.
    data.content.text_cols_extent.reset();
    data.rebuild_visible_cols();
    EXPECT_EQ(data.content.text_cols_extent, 8u);
    EXPECT_EQ(data.view.visible_cols.size(), 8u);
}

TEST(CellTexts, ColumnLabels) {
    struct Case {
        uint64_t col;
        const char* label;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    // Labels have no zero digit: 26 of one letter and 676 of two letters make 702, so column 701
    // is "ZZ" and 702 starts the three-letter labels.
    for (const Case& c : cases) EXPECT_EQ(column_label(c.col), c.label);
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// 200 rows by 50 columns of "r,c" texts: many chunks.
CellTextMap grid_texts() {
    CellTextMap m;
    for (uint64_t r = 0; r < 200; ++r)
        for (uint64_t c = 0; c < 50; ++c) m[Cell{r, c}] = std::to_string(r) + "," + std::to_string(c);
    return m;
}

// A copy and its original stay apart whichever of them is written, by every
// kind of write, and every entry of either is met exactly once by iteration.
TEST(ChunkedCellMap, CopiesStayApartUnderEveryKindOfWrite) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as none of the lambdas captures anything. The writes
        // through find and through iteration change a text by reference, so the map must stop
        // sharing the entry before it hands the reference out.
        void (*write)(CellTextMap&);
    } cases[] = {
        {"operator[]", [](CellTextMap& m) { m[Cell{3, 4}] = "new"; }},
        {"insert_or_assign", [](CellTextMap& m) { m.insert_or_assign(Cell{3, 4}, "new"); }},
        {"erase by key", [](CellTextMap& m) { m.erase(Cell{3, 4}); }},
        {"erase by iterator", [](CellTextMap& m) { m.erase(m.find(Cell{3, 4})); }},
        {"write through find", [](CellTextMap& m) { m.find(Cell{3, 4})->second = "new"; }},
        {"write through iteration", [](CellTextMap& m) { for (auto& [cell, text] : m) text += "!"; }},
        {"insert of a new cell", [](CellTextMap& m) { m.try_emplace(Cell{5000, 4000}, "far"); }},
        {"clear", [](CellTextMap& m) { m.clear(); }},
    };
    for (const Case& c : cases) {
        // Either side may be the one written, since neither the original nor the copy owns the
        // shared entries alone.
        for (bool write_the_copy : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (write_the_copy ? " on the copy" : " on the original"));
            CellTextMap original = grid_texts();
            CellTextMap copy = original;
            c.write(write_the_copy ? copy : original);
            const CellTextMap& kept = write_the_copy ? original : copy;
            const CellTextMap& written = write_the_copy ? copy : original;
            EXPECT_EQ(kept, grid_texts());
            // Guards against a write that does nothing, which would pass the check on the other
            // map.
            EXPECT_FALSE(written == grid_texts());
            size_t met = 0;
            CellSet seen;
            for (const auto& [cell, text] : written) {
                ++met;
                // A repeated cell fails the insert and a skipped one leaves `met` short of size(),
                // so the two checks together show that each entry is met once.
                EXPECT_TRUE(seen.insert(cell).second);
                EXPECT_EQ(written.at(cell), text);
            }
            EXPECT_EQ(met, written.size());
        }
    }
}

TEST(ChunkedCellMap, ErasingWhileIteratingVisitsTheRestAndKeepsTheCount) {
    CellTextMap m = grid_texts();
    // Holding a copy makes the erasures below run on shared entries, the case where an iterator
    // could be left pointing into the wrong copy.
    const CellTextMap held = m;
    // erase returns the iterator to go on from; stepping the erased one would be invalid. The odd
    // columns go, leaving 25 of 50 in each row.
    for (auto it = m.begin(); it != m.end();) it = it->first.col % 2 ? m.erase(it) : std::next(it);
    EXPECT_EQ(m.size(), 200u * 25);
    for (uint64_t r = 0; r < 200; ++r)
        for (uint64_t c = 0; c < 50; ++c) EXPECT_EQ(m.count(Cell{r, c}), c % 2 ? 0u : 1u);
    EXPECT_EQ(held.size(), 200u * 50);
    EXPECT_TRUE(CellTextMap().begin() == CellTextMap().end());
}

// A large map written chunk by chunk on the pool holds what the same
// inserts one by one leave: the same entries (a cell given twice keeps its
// first text), each met once by a walk, and the same count; a large map's
// gathered entries and its extents are a plain walk's.
TEST(ChunkedCellMap, AMapWrittenSideBySideHoldsWhatInsertsOneByOneLeave) {
    constexpr size_t kCells = 150'000;
    std::mt19937 rng(11);
    std::vector<Cell> to(kCells);
    // The fixed seed gives the same cells on every run. 150,000 draws from 540,000 possible cells
    // are bound to hit some twice, which the later check against kCells confirms.
    for (Cell& c : to) c = Cell{rng() % 60'000, rng() % 9};  // some cells come twice
    // The text depends on the index alone, so the calls may run in any order or side by side, and
    // it shows which of two entries for one cell was kept.
    auto text_of = [](size_t i) { return "t" + std::to_string(i); };
    const CellTextMap side_by_side = map_in_order<std::string>(to, kCells, text_of);
    CellTextMap one_by_one;
    one_by_one.reserve(kCells);
    // try_emplace leaves an existing entry alone, so the first text given for a cell stays. The
    // pooled build has to settle repeats the same way, even when they are handled by different
    // workers.
    for (size_t i = 0; i < kCells; ++i) one_by_one.try_emplace(to[i], text_of(i));

    ASSERT_EQ(side_by_side.size(), one_by_one.size());
    ASSERT_LT(one_by_one.size(), kCells);
    EXPECT_TRUE(side_by_side == one_by_one);
    size_t walked = 0;
    CellSet seen;
    for (const auto& [cell, text] : side_by_side) {
        ++walked;
        ASSERT_TRUE(seen.insert(cell).second);
    }
    EXPECT_EQ(walked, side_by_side.size());

    // The callback appends to the vector it is given, and the joined result must follow the order
    // of a plain walk, not just hold the same cells.
    const auto gathered = gather_in_map_order<Cell>(one_by_one, [](const auto& e, std::vector<Cell>& out) { out.push_back(e.first); });
    uint64_t rows = 0, cols = 0;
    size_t k = 0;
    for (const auto& [cell, text] : one_by_one) {
        ASSERT_EQ(gathered[k++], cell);
        rows = std::max(rows, cell.row + 1);
        cols = std::max(cols, cell.col + 1);
    }
    EXPECT_EQ(k, gathered.size());
    // One past the largest row, so it is compared with the maximum of cell.row + 1 from the walk.
    EXPECT_EQ(cells_end(one_by_one, [](const Cell& c) { return c.row; }), rows);
    EXPECT_EQ(cells_end(one_by_one, [](const Cell& c) { return c.col; }), cols);
}

// A text typed next to a reader's hold on the sheet's maps (a registry
// snapshot, a background evaluation): the reader keeps what it took, and
// the sheet's other texts and values stay shared with it in place.
TEST(CellTexts, AnEditBesideAHeldMapCopiesOnlyWhereItWrites) {
    DataTable t = make_sheet();
    for (uint64_t r = 0; r < 20'000; ++r) {
        t.set_cell_text(r, 0, "text " + std::to_string(r));
        // Every call copies the value map, which is affordable over 20,000 rows because a copy
        // shares its chunks with the original.
        put_value(t, Cell{r, 1}, Value::number(static_cast<double>(r)));
    }
    // These holders stand in for a reader: from here on an edit has to copy what it changes.
    const std::shared_ptr<const CellTextMap> held_texts = t.content.cell_texts;
    const std::shared_ptr<const CellValueMap> held_values = t.content.cell_values;
    t.set_cell_text(7, 0, "typed");
    put_value(t, Cell{7, 1}, Value::number(-1));

    EXPECT_EQ(held_texts->at(Cell{7, 0}), "text 7");
    EXPECT_EQ(held_values->at(Cell{7, 1}), Value::number(7));
    EXPECT_EQ(t.cell_input_text(7, 0), "typed");
    EXPECT_EQ(t.content.cell_values->at(Cell{7, 1}), Value::number(-1));
    // Far from the edit, both read the very same stored entries. Which cells
    // share a chunk with the edited one follows the map's hash seed, so of
    // nineteen far cells, each in a tile of its own, one or two may have been
    // copied with the edited cell's chunk; a copy of the whole map shares none.
    int shared_texts = 0, shared_values = 0;
    for (uint64_t r = 1'000; r < 20'000; r += 1'000) {
        // Compares addresses, not texts: equal addresses mean one stored entry, while a copied
        // chunk would hold equal text elsewhere.
        shared_texts += &held_texts->at(Cell{r, 0}) == &t.content.cell_texts->at(Cell{r, 0});
        shared_values += &held_values->at(Cell{r, 1}) == &t.content.cell_values->at(Cell{r, 1});
    }
    // Of the nineteen rows from 1,000 to 19,000, two may have been copied along with the edited
    // cell's chunk.
    EXPECT_GE(shared_texts, 17);
    EXPECT_GE(shared_values, 17);
}

}  // namespace
}  // namespace datatable
