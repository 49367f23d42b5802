/*
 * Drives a DataTable through the two writers that spread one formula's result over cells,
 * apply_spill for text grids and write_array_result for value columns, and through the calls that
 * clear a spill and queue its readers. Both writers answer nothing on success and an error text on
 * refusal, and a refusal must leave the sheet as it was. A case table pairs a setup with one write
 * and the owners expected after it, and a common loop checks history. The cell-to-anchor map, its
 * key set and its reverse index describe the same cells and must agree after a write or a clear.
 */
#include "datatable/model/spill.h"

#include "datatable/data_table.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace datatable {
namespace {

using sheetcore::Value;
using testing::at;
using testing::make_sheet;
using testing::name_of;
using testing::names;
using testing::sorted;

// "cell>anchor" for every spilled cell, sorted.
std::vector<std::string> ownership(const DataTable& sheet) {
    // The anchor itself is not in the map: a two-row spill from A1 lists just "A2>A1".
    std::vector<std::string> out;
    for (const auto& [cell, anchor] : *sheet.spill.spill_anchors) out.push_back(name_of(cell) + ">" + name_of(anchor));
    return sorted(out);
}

// The reverse index names exactly the cells spill_anchors gives each
// anchor, and spill_keys is exactly its key set.
void expect_spill_maps_exact(const DataTable& sheet) {
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& [cell, anchor] : *sheet.spill.spill_anchors) expected[name_of(anchor)].push_back(name_of(cell));
    for (auto& [anchor, cells] : expected) cells = sorted(cells);
    // A weak pointer to the map the index was built from. Neither owner ordering before the other
    // means both share one control block, so this asks for the same instance and not for equal
    // contents. An expired source is out of date.
    const auto& source = sheet.spill.spill_cells_by_anchor_source;
    bool current = !source.expired() && !source.owner_before(sheet.spill.spill_anchors) &&
                   !sheet.spill.spill_anchors.owner_before(source);
    // An outdated index is accepted while nothing is spilled; its contents are then not looked at.
    // With spilled cells it must describe the present map.
    EXPECT_TRUE(current || sheet.spill.spill_anchors->empty()) << "reverse index describes another instance";
    if (current) {
        std::map<std::string, std::vector<std::string>> index;
        for (const auto& [anchor, cells] : sheet.spill.spill_cells_by_anchor) {
            // An anchor that loses its last cell must leave the index instead of keeping an empty
            // list.
            EXPECT_FALSE(cells.empty()) << "empty list kept for " << name_of(anchor);
            index[name_of(anchor)] = names(cells);
        }
        EXPECT_EQ(index, expected);
    }
    EXPECT_EQ(names(*sheet.spill.spill_keys), names([&] {
                  std::vector<Cell> keys;
                  for (const auto& [cell, anchor] : *sheet.spill.spill_anchors) keys.push_back(cell);
                  return keys;
              }()));
}

// What a refused write must leave exactly as it was.
struct State {
    // These are copies of the contents. Copied pointers would follow a write in place and hide the
    // very change the comparison is meant to find.
    CellTextMap texts;
    CellValueMap values;
    AnchorMap anchors;
    CellKeyed<FormulaCacheEntry> cache;
    size_t undo = 0;
    uint64_t changes = 0;

    static State of(const DataTable& s) {
        return State{*s.content.cell_texts, *s.content.cell_values, *s.spill.spill_anchors,
                     s.spill.formula_cache, s.history.undo_stack.size(), s.content.change_counter};
    }
    bool operator==(const State&) const = default;
};

// Tells a cell without an entry (nullopt) from one that stores an empty text. Filled gaps of a
// ragged grid are of the second kind, cleared cells of the first.
std::optional<std::string> text_at(const DataTable& sheet, const char* cell) {
    auto it = sheet.content.cell_texts->find(at(cell));
    if (it == sheet.content.cell_texts->end()) return std::nullopt;
    return it->second;
}

// Returns nullopt on success and the error text on refusal, as the sheet's writer does, so
// ASSERT_FALSE on it in a setup means the write went through.
std::optional<std::string> spill(DataTable& sheet, const char* anchor, const char* formula, TextGrid grid,
                                 bool force = false) {
    Cell a = at(anchor);
    return sheet.apply_spill(a.row, a.col, formula, std::move(grid), force);
}

std::optional<std::string> write_values(DataTable& sheet, const char* anchor, std::vector<double> numbers,
                                        bool force = false) {
    Cell a = at(anchor);
    std::vector<Value> values;
    for (double x : numbers) values.push_back(Value::number(x));
    return sheet.write_array_result(a.row, a.col, GridFormula{"SEQ.LINEAR", "=SEQ.LINEAR(1,1)", true},
                                    std::move(values), force);
}

// setup and check may be null. owned is compared after a refusal as well, where it lists what the
// setup left in place.
struct SpillCase {
    const char* name;
    std::function<void(DataTable&)> setup;
    std::function<std::optional<std::string>(DataTable&)> act;
    std::optional<std::string> answer;
    std::vector<std::string> owned;  // "cell>anchor" after the act
    std::function<void(DataTable&)> check;
};

TEST(Spill, WritersOnACaseTable) {
    const SpillCase cases[] = {
        {"grid without rows", nullptr, [](DataTable& s) { return spill(s, "A1", "=X()", {}); }, "#CALC!", {}, nullptr},
        {"rows all empty", nullptr, [](DataTable& s) { return spill(s, "A1", "=X()", {{}, {}}); }, "#CALC!", {},
         nullptr},
        {"one by one writes the anchor only",
         nullptr,
         [](DataTable& s) { return spill(s, "B2", "=X()", {{"5"}}); },
         std::nullopt,
         {},
         [](DataTable& s) {
             EXPECT_EQ(text_at(s, "B2"), "=X()");
             EXPECT_EQ(s.content.cell_values->at(at("B2")), Value::number(5));
             const HistoryEntry& e = s.history.undo_stack.back();
             EXPECT_EQ(e.kind, HistoryKind::SpillCells);
             // The step's cells include the anchor. B2 had no text before, so previous is nullopt
             // rather than an empty string.
             ASSERT_EQ(e.cells.size(), 1u);
             EXPECT_FALSE(e.cells[0].previous);
             EXPECT_EQ(e.cells[0].text, "=X()");
             EXPECT_TRUE(e.spill_cells.empty());
             // After the three texts come the end row, the anchor's column, the number of columns
             // and a flag that is true for a value spill. The end row is exclusive: B2 is row 1
             // with one row, so it ends at 2.
             FormulaCacheEntry want{"=X()", "5", "DYN_ARRAY", 2, 1, 1, false};
             EXPECT_EQ(e.cache_entry, want);
             EXPECT_EQ(s.spill.formula_cache.at(at("B2")), want);
         }},
        {"ragged grid fills the rectangle",
         nullptr,
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"a", "b", "c"}, {"d"}}); },
         std::nullopt,
         {"A2>A1", "B1>A1", "B2>A1", "C1>A1", "C2>A1"},
         [](DataTable& s) {
             // The second row has one entry for three columns. The gaps get an empty text and
             // belong to A1 like the rest, so they block other anchors too.
             EXPECT_EQ(text_at(s, "B2"), "");
             EXPECT_EQ(text_at(s, "C2"), "");
             EXPECT_EQ(text_at(s, "C1"), "c");
             EXPECT_EQ(text_at(s, "A2"), "d");
             EXPECT_FALSE(s.content.cell_values->count(at("B1")));  // spilled texts carry no value
             EXPECT_GE(s.view.used_cols, 3u);
             EXPECT_GE(s.view.used_rows, 2u);
             // A text result is kept as an id into formula_result_strings, so it is resolved there
             // before comparing.
             Value anchor = s.content.cell_values->at(at("A1"));
             ASSERT_TRUE(anchor.is_text());
             EXPECT_EQ(s.content.formula_result_strings->get(anchor.text_id()), "a");
             const HistoryEntry& e = s.history.undo_stack.back();
             // The step lists the rectangle row by row, anchor first: with three columns index 3
             // is A2 and index 5 is C2.
             ASSERT_EQ(e.cells.size(), 6u);
             EXPECT_EQ(name_of(Cell{e.cells[1].row, e.cells[1].col}), "B1");
             EXPECT_EQ(name_of(Cell{e.cells[3].row, e.cells[3].col}), "A2");
             EXPECT_EQ(name_of(Cell{e.cells[5].row, e.cells[5].col}), "C2");
             // The step holds the block's five spilled cells as its extent.
             EXPECT_EQ(e.spill_block_rows, 2u);
             EXPECT_EQ(e.spill_block_cols, 3u);
             EXPECT_TRUE(e.spill_cells.empty());
             EXPECT_EQ(s.spill.formula_cache.at(at("A1")).end_row, 2u);
             EXPECT_EQ(s.spill.formula_cache.at(at("A1")).ncols, 3u);
         }},
        {"user text beyond a short row blocks",
         [](DataTable& s) { s.set_cell_text(1, 2, "x"); },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"a", "b", "c"}, {"d"}}); },
         "#SPILL!",
         {},
         nullptr},
        {"empty text does not block",
         [](DataTable& s) { s.set_cell_text(1, 0, ""); },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"a"}, {"b"}}); },
         std::nullopt,
         {"A2>A1"},
         [](DataTable& s) {
             // An empty text that was there is recorded as "", not as nullopt, which keeps it
             // apart from a cell that had no entry.
             EXPECT_EQ(s.history.undo_stack.back().cells[1].previous, std::optional<std::string>(""));
         }},
        {"a single blank blocks",
         [](DataTable& s) { s.set_cell_text(1, 0, " "); },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"a"}, {"b"}}); },
         "#SPILL!",
         {},
         nullptr},
        {"another anchor's cell blocks and stays",
         [](DataTable& s) { ASSERT_FALSE(spill(s, "B5", "=Y()", {{"1", "2"}})); },
         [](DataTable& s) { return spill(s, "C1", "=X()", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}); },
         "#SPILL!",
         {"C5>B5"},
         [](DataTable& s) { EXPECT_EQ(text_at(s, "C5"), "2"); }},
        {"re-applying over its own block grows it",
         [](DataTable& s) { ASSERT_FALSE(spill(s, "A1", "=X()", {{"1"}, {"2"}})); },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"1", "x"}, {"2", "y"}, {"3", "z"}}); },
         std::nullopt,
         {"A2>A1", "A3>A1", "B1>A1", "B2>A1", "B3>A1"},
         nullptr},
        {"re-applying smaller clears the rest",
         [](DataTable& s) { ASSERT_FALSE(spill(s, "A1", "=X()", {{"1", "x"}, {"2", "y"}, {"3", "z"}})); },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"1"}, {"2"}}); },
         std::nullopt,
         {"A2>A1"},
         [](DataTable& s) {
             EXPECT_FALSE(text_at(s, "A3"));
             EXPECT_FALSE(text_at(s, "B1"));
             EXPECT_EQ(s.spill.formula_cache.at(at("A1")).end_row, 2u);
         }},
        {"force takes a user's text and another anchor's cells",
         [](DataTable& s) {
             // B1 owns B2 and B3. The forced row from A2 covers A2:C2 and so takes B2 out of the
             // middle of that block, leaving B3 with B1.
             ASSERT_FALSE(spill(s, "B1", "=Y()", {{"1"}, {"2"}, {"3"}}));
             s.set_cell_text(0, 2, "mine");  // C1
         },
         [](DataTable& s) { return spill(s, "A2", "=X()", {{"a", "b", "c"}}, true); },
         std::nullopt,
         {"B2>A2", "B3>B1", "C2>A2"},
         [](DataTable& s) {
             EXPECT_EQ(text_at(s, "B2"), "b");
             EXPECT_TRUE(s.recalc.pending_recalc.count(at("B1")));  // its block is broken now
             // Clearing the old owner leaves the taken cell alone.
             s.clear_spilled_cells(0, 1);
             // B2 lies within B1's old extent, so clearing by extent alone would wipe it; it stays
             // because the map names A2 as its owner.
             EXPECT_EQ(text_at(s, "B2"), "b");
             EXPECT_FALSE(text_at(s, "B3"));
             EXPECT_EQ(ownership(s), sorted({"B2>A2", "C2>A2"}));
             // Clearing the new owner reaches the cell it took.
             s.clear_spilled_cells(1, 0);
             EXPECT_FALSE(text_at(s, "B2"));
             EXPECT_TRUE(ownership(s).empty());
         }},
        {"a typed text leaves the spill and blocks the next write",
         [](DataTable& s) {
             ASSERT_FALSE(spill(s, "A1", "=X()", {{"1"}, {"2"}, {"3"}}));
             s.set_cell_text(1, 0, "typed");  // A2
         },
         [](DataTable& s) { return spill(s, "A1", "=X()", {{"1"}, {"2"}, {"3"}}); },
         "#SPILL!",
         {"A3>A1"},
         [](DataTable& s) {
             EXPECT_TRUE(s.recalc.pending_recalc.count(at("A1")));
             // Clearing the spill keeps the user's text.
             s.clear_spill(0, 0);
             EXPECT_EQ(text_at(s, "A2"), "typed");
             EXPECT_FALSE(text_at(s, "A3"));
             EXPECT_FALSE(text_at(s, "A1"));
         }},
        {"value spill down a column",
         nullptr,
         [](DataTable& s) { return write_values(s, "C1", {1, 2, 3}); },
         std::nullopt,
         {"C2>C1", "C3>C1"},
         [](DataTable& s) {
             EXPECT_EQ(text_at(s, "C1"), "=SEQ.LINEAR(1,1)");
             // A value spill stores numbers and no texts, the reverse of a text spill, whose
             // spilled cells have a text and no value.
             EXPECT_FALSE(text_at(s, "C2"));
             EXPECT_EQ(s.content.cell_values->at(at("C1")), Value::number(1));
             EXPECT_EQ(s.content.cell_values->at(at("C3")), Value::number(3));
             EXPECT_EQ(s.view.used_cols, 26u);
             EXPECT_GE(s.view.used_rows, 3u);
             const HistoryEntry& e = s.history.undo_stack.back();
             EXPECT_EQ(e.kind, HistoryKind::SpillGridCells);
             EXPECT_FALSE(e.anchor_before);
             EXPECT_EQ(e.anchor_after, "=SEQ.LINEAR(1,1)");
             EXPECT_EQ(e.values.size(), 3u);
             FormulaCacheEntry want{"=SEQ.LINEAR(1,1)", "1", "SEQ.LINEAR", 3, 2, 1, true};
             EXPECT_EQ(e.cache_entry, want);
             EXPECT_EQ(s.spill.formula_cache.at(at("C1")), want);
         }},
        {"value spill of one value",
         nullptr,
         [](DataTable& s) { return write_values(s, "C1", {4}); },
         std::nullopt,
         {},
         [](DataTable& s) { EXPECT_EQ(s.spill.formula_cache.at(at("C1")).end_row, 1u); }},
        {"value spill of no values",
         [](DataTable& s) { s.set_cell_text(0, 2, "old"); },
         [](DataTable& s) { return write_values(s, "C1", {}); },
         std::nullopt,
         {},
         [](DataTable& s) {
             // No values is still a success, unlike an empty text grid, which answers #CALC!. The
             // anchor becomes blank, and end row 0 equals its own row: a block of no rows.
             EXPECT_TRUE(s.content.cell_values->at(at("C1")).is_blank());
             EXPECT_EQ(s.spill.formula_cache.at(at("C1")).display, "");
             EXPECT_EQ(s.spill.formula_cache.at(at("C1")).end_row, 0u);
             EXPECT_EQ(s.history.undo_stack.back().anchor_before, std::optional<std::string>("old"));
         }},
        {"value spill over an empty text shows the value",
         [](DataTable& s) { s.set_cell_text(1, 2, ""); },
         [](DataTable& s) { return write_values(s, "C1", {1, 2}); },
         std::nullopt,
         {"C2>C1"},
         [](DataTable& s) {
             // The stored empty text must go, or the cell would show it in place of the value 2.
             EXPECT_FALSE(text_at(s, "C2"));
             EXPECT_EQ(s.cell_input_text(1, 2), "2");
         }},
        {"value spill refuses a user's text",
         [](DataTable& s) { s.set_cell_text(2, 2, "keep"); },
         [](DataTable& s) { return write_values(s, "C1", {1, 2, 3}); },
         "#SPILL!",
         {},
         nullptr},
        {"value spill refuses another anchor's cell",
         [](DataTable& s) { ASSERT_FALSE(write_values(s, "D2", {1, 2})); },
         [](DataTable& s) { return spill(s, "C3", "=X()", {{"a", "b"}}); },
         "#SPILL!",
         {"D3>D2"},
         nullptr},
        {"forced value spill takes a text spill's cells",
         [](DataTable& s) { ASSERT_FALSE(spill(s, "A2", "=X()", {{"a", "b"}})); },
         [](DataTable& s) { return write_values(s, "B1", {1, 2, 3}, true); },
         std::nullopt,
         {"B2>B1", "B3>B1"},
         [](DataTable& s) {
             EXPECT_FALSE(text_at(s, "B2"));  // the text spill's text went with the cell
             EXPECT_EQ(s.content.cell_values->at(at("B2")), Value::number(2));
             EXPECT_EQ(s.cell_input_text(1, 1), "2");
         }},
        {"re-writing a value spill over its text block",
         [](DataTable& s) { ASSERT_FALSE(spill(s, "A1", "=X()", {{"a"}, {"b"}})); },
         [](DataTable& s) { return write_values(s, "A1", {1, 2, 3}); },
         std::nullopt,
         {"A2>A1", "A3>A1"},
         [](DataTable& s) { EXPECT_FALSE(text_at(s, "A2")); }},
    };
    for (const SpillCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        // As an edit runs them: only then do the writers record a step.
        sheet.history.record_spills = true;
        if (c.setup) c.setup(sheet);
        // One redo entry tells the outcomes apart: a refusal must keep it and a write must drop
        // it. It is added, and the snapshot taken, after the setup, whose own writes would
        // otherwise count as changes.
        sheet.history.redo_stack.push_back(HistoryEntry{});
        State before = State::of(sheet);
        std::optional<std::string> answer = c.act(sheet);
        EXPECT_EQ(answer, c.answer);
        if (answer) {
            EXPECT_TRUE(State::of(sheet) == before) << "a refused write changed the sheet";
            EXPECT_EQ(sheet.history.redo_stack.size(), 1u);
        } else {
            EXPECT_EQ(sheet.history.undo_stack.size(), before.undo + 1);
            EXPECT_TRUE(sheet.history.redo_stack.empty());
            EXPECT_GT(sheet.content.change_counter, before.changes);
        }
        // Compared before check runs, since some checks clear spills; the maps are then tested
        // once more for the state those leave behind.
        EXPECT_EQ(ownership(sheet), sorted(c.owned));
        expect_spill_maps_exact(sheet);
        if (c.check) {
            c.check(sheet);
            expect_spill_maps_exact(sheet);
        }
    }
}

TEST(Spill, ClearSpillRemovesTheBlockAndQueuesItsReaders) {
    DataTable sheet = make_sheet();
    ASSERT_FALSE(spill(sheet, "A1", "=X()", {{"1", "4"}, {"2", "5"}, {"3", "6"}}));
    sheet.set_formula(0, 0, "=X()");
    sheet.set_cell_text(0, 5, "=SUM(A2:A3)");  // F1 reads the block
    sheet.set_formula(0, 5, "=SUM(A2:A3)");
    sheet.set_cell_text(0, 6, "=Z9");          // G1 does not
    sheet.set_formula(0, 6, "=Z9");
    Value anchor_value = sheet.content.cell_values->at(at("A1"));
    uint64_t changes = sheet.content.change_counter;
    EXPECT_EQ(sheet.content.cell_store->text_at(1, 1), "5");  // the typed store follows the texts
    EXPECT_EQ(sheet.content.cell_store->text_at(0, 0), "=X()");

    sheet.clear_spill(0, 0);
    EXPECT_FALSE(sheet.spill.formula_cache.count(at("A1")));
    EXPECT_TRUE(ownership(sheet).empty());
    for (const char* cell : {"A1", "A2", "B3"}) EXPECT_FALSE(text_at(sheet, cell)) << cell;
    EXPECT_EQ(sheet.content.cell_values->at(at("A1")), anchor_value);  // the anchor's value stays
    EXPECT_EQ(sheet.content.cell_store->text_at(1, 1), "");
    EXPECT_EQ(sheet.content.cell_store->text_at(0, 0), "");
    EXPECT_FALSE(sheet.graph.precedents.count(at("A1")));
    // F1 reads A2:A3 in the cleared block and is queued. G1 reads Z9 and is not, and neither is
    // the anchor itself.
    EXPECT_EQ(names(sheet.recalc.pending_recalc), sorted({"F1"}));
    EXPECT_GT(sheet.content.change_counter, changes);
    expect_spill_maps_exact(sheet);

    // Without a cache entry nothing happens, not even the counter.
    changes = sheet.content.change_counter;
    sheet.clear_spill(0, 0);
    sheet.clear_spilled_cells(0, 0);
    EXPECT_EQ(sheet.content.change_counter, changes);
}

TEST(Spill, ClearSpillWithoutCacheEntryLeavesSpilledCells) {
    DataTable sheet = make_sheet();
    ASSERT_FALSE(spill(sheet, "A1", "=X()", {{"1"}, {"2"}}));
    // clear_spill starts from the cache entry and does nothing without one. clear_spilled_cells
    // goes by the ownership maps, so it can still remove A2.
    sheet.spill.formula_cache.clear();
    sheet.clear_spill(0, 0);
    EXPECT_EQ(ownership(sheet), sorted({"A2>A1"}));
    sheet.clear_spilled_cells(0, 0);
    EXPECT_TRUE(ownership(sheet).empty());
    EXPECT_FALSE(text_at(sheet, "A2"));
    expect_spill_maps_exact(sheet);
}

TEST(Spill, WritersCopySharedMapsFirst) {
    DataTable sheet = make_sheet();
    ASSERT_FALSE(spill(sheet, "A1", "=X()", {{"1"}, {"2"}}));
    // Holding the pointers makes the maps shared, as a reader's snapshot would. The next write
    // must put its changes in copies: the old maps keep A1 and A2 as texts, A2 as the one spilled
    // cell and A1 as the one value.
    auto texts = sheet.content.cell_texts;
    auto values = sheet.content.cell_values;
    auto anchors = sheet.spill.spill_anchors;
    auto keys = sheet.spill.spill_keys;
    ASSERT_FALSE(spill(sheet, "A1", "=X()", {{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(texts->size(), 2u);
    EXPECT_EQ(anchors->size(), 1u);
    EXPECT_EQ(keys->size(), 1u);
    EXPECT_EQ(values->size(), 1u);
    EXPECT_EQ(sheet.spill.spill_anchors->size(), 2u);
    expect_spill_maps_exact(sheet);

    // A spill map installed from outside is indexed afresh.
    sheet.spill.spill_anchors = std::make_shared<AnchorMap>(AnchorMap{{at("A5"), at("A4")}});
    sheet.spill.formula_cache.clear();
    // A4 is row 3, column 0. The index still belongs to the replaced map, so finding A5 needs a
    // rebuild; with the cache emptied the block's extent cannot help.
    sheet.clear_spilled_cells(3, 0);
    EXPECT_TRUE(ownership(sheet).empty());
    expect_spill_maps_exact(sheet);
}

TEST(Spill, MarkRangeDependents) {
    DataTable sheet = make_sheet();
    auto put = [&](const char* cell, const char* text) {
        sheet.set_cell_text(at(cell).row, at(cell).col, text);
        sheet.set_formula(at(cell).row, at(cell).col, text);
    };
    put("D1", "=SUM(B:B)");
    put("D2", "=A1");
    put("D3", "=Sheet2!B2");
    put("D4", "=SUM(A1:C3)");
    put("D5", "=MAXIMIZE(D4, A1)");
    put("D6", "=D2*2");
    sheet.recalc.pending_recalc.insert(at("D4"));  // already pending: skipped
    // Corners are inclusive. D1 reads all of column B, and D4 overlaps with A1:C3. D3 reads a B2
    // of another sheet and does not count. D5 reads D4, but a cell already pending is not followed
    // further, so D5 stays out, and with it the solver goal.
    sheet.mark_range_dependents(1, 1, 2, 2);   // B2:C3
    EXPECT_EQ(names(sheet.recalc.pending_recalc), sorted({"D1", "D4"}));
    EXPECT_TRUE(sheet.recalc.pending_solver_goals.empty());

    sheet.recalc.pending_recalc.clear();
    // Marking goes on past the direct readers, which brings in D6. D5 calls MAXIMIZE, so it is
    // also queued as a solver goal.
    sheet.mark_range_dependents(0, 0, 0, 0);  // A1: D2, D4 and D5 read it; D6 reads D2
    EXPECT_EQ(names(sheet.recalc.pending_recalc), sorted({"D2", "D4", "D5", "D6"}));
    EXPECT_EQ(names(sheet.recalc.pending_solver_goals), sorted({"D5"}));
}

TEST(Spill, BlockCells) {
    DataTable sheet = make_sheet();
    // Without a cache entry the block is the cell itself.
    EXPECT_EQ(names(sheet.spill_block_cells(4, 2)), sorted({"C5"}));
    // End row 7 is exclusive and the block is two columns wide from column 2, so from row 4 it is
    // C5:D7.
    sheet.spill.formula_cache[Cell{4, 2}] = FormulaCacheEntry{"=X()", "", "DYN_ARRAY", 7, 2, 2, false};
    std::vector<Cell> cells = sheet.spill_block_cells(4, 2);
    // Built by hand to keep the returned order, row by row from the anchor, which is part of what
    // is checked.
    std::vector<std::string> listed;
    for (const Cell& c : cells) listed.push_back(name_of(c));
    EXPECT_EQ(listed, (std::vector<std::string>{"C5", "D5", "C6", "D6", "C7", "D7"}));
}

}  // namespace
}  // namespace datatable
