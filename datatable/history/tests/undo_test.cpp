// Undo and redo: every map back to its recorded state, text steps through
// the commit path, programmatic writes, freezing, refusals and the report
// to a shared workbook.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace datatable::testing {
namespace {

// Checks the sheet's history through its public calls: edits are typed or called, the work they
// queue is drained, then texts, values, stacks or reports are compared with what they were. The
// structural test takes a Maps copy before and after a step and expects undo and redo to land on
// those copies exactly. Draining matters because values are computed by queued jobs, while texts
// are already in place when undo returns. Helpers here turn the table's keyed maps and sets into
// ordered containers, fill one sheet with every kind of state, and collect the changes sent to a
// workbook listener.
template <class Map>
auto ordered(const Map& m) {
    std::map<std::pair<uint64_t, uint64_t>, typename Map::mapped_type> out;
    for (const auto& [c, v] : m) out.emplace(std::pair{c.row, c.col}, v);
    return out;
}

// The same for maps keyed by a single row or column index. The copy shares nothing with the table,
// so later steps cannot alter a snapshot already taken.
template <class Map>
auto ordered_axis(const Map& m) {
    return std::map<uint64_t, typename Map::mapped_type>(m.begin(), m.end());
}

std::vector<std::pair<uint64_t, uint64_t>> ordered_set(const CellSet& s) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const Cell& c : s) out.emplace_back(c.row, c.col);
    // Sorting makes two sets with equal members compare equal as vectors, whatever order they were
    // walked in.
    std::sort(out.begin(), out.end());
    return out;
}

// A copy of every row- and column-keyed structure, comparable as a whole.
struct Maps {
    std::map<std::pair<uint64_t, uint64_t>, std::string> texts;
    std::map<std::pair<uint64_t, uint64_t>, std::string> store;
    // Values are kept as displayed strings, because a text value holds only an id into the result
    // string table and the same text may come back under another id.
    std::map<std::pair<uint64_t, uint64_t>, std::string> values;
    std::map<std::pair<uint64_t, uint64_t>, uint16_t> cell_styles;
    std::map<uint64_t, uint16_t> row_styles, col_styles;
    std::map<std::pair<uint64_t, uint64_t>, uint8_t> cell_flags;
    std::map<uint64_t, uint8_t> row_flags, col_flags;
    std::map<uint64_t, float> heights;
    std::vector<float> widths;
    std::vector<uint64_t> hidden_rows, hidden_cols, visible_rows, visible_cols;
    std::vector<sheetcore::MergeRange> merges;
    // Spilled cell to the anchor that owns it; spill_extents below is keyed by the anchor itself.
    std::map<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>> spill_owners;
    std::map<std::pair<uint64_t, uint64_t>, FormulaCacheEntry> spill_extents;
    std::vector<std::pair<uint64_t, uint64_t>> spill_keys;
    std::map<std::pair<uint64_t, uint64_t>, Hyperlink> links;
    std::vector<ValidationRule> rules;
    std::vector<std::pair<uint64_t, uint64_t>> flagged;
    // Only the anchor of each pivot is compared, in list order.
    std::vector<std::tuple<uint64_t, uint64_t>> pivots;
    uint64_t used_rows = 0, used_cols = 0;
    // The number of cells with recorded precedents, which shows formulas lost or left over in the
    // graph, but not what each one reads.
    size_t formulas = 0;

    static Maps of(DataTable& t) {
        Maps m;
        m.texts = ordered(*t.content.cell_texts);
        // The cell store is asked only where the text map has a non-empty text, so the two are
        // compared cell by cell.
        for (const auto& [cell, text] : *t.content.cell_texts)
            if (!text.empty()) m.store[{cell.row, cell.col}] = t.raw_cell_text(cell.row, cell.col);
        for (const auto& [cell, v] : *t.content.cell_values)
            m.values[{cell.row, cell.col}] = v.display(*t.content.formula_result_strings);
        m.cell_styles = ordered(*t.format.cell_styles);
        m.row_styles = ordered_axis(*t.format.row_styles);
        m.col_styles = ordered_axis(*t.format.col_styles);
        m.cell_flags = ordered(*t.format.cell_type_flags);
        m.row_flags = ordered_axis(*t.format.row_type_flags);
        m.col_flags = ordered_axis(*t.format.col_type_flags);
        m.heights = ordered_axis(t.view.row_heights);
        m.widths = t.view.col_widths;
        // Hidden rows and columns are sorted before comparing, while visible_rows and visible_cols
        // below keep their order, since the order in which rows and columns are shown is part of
        // the state to restore.
        m.hidden_rows.assign(t.view.hidden_rows.begin(), t.view.hidden_rows.end());
        std::sort(m.hidden_rows.begin(), m.hidden_rows.end());
        m.hidden_cols.assign(t.view.hidden_cols.begin(), t.view.hidden_cols.end());
        std::sort(m.hidden_cols.begin(), m.hidden_cols.end());
        m.visible_rows = t.view.visible_rows;
        m.visible_cols = t.view.visible_cols.to_vector();
        // Merges are sorted by their top left cell, so the order in which they were added back
        // does not count.
        m.merges = t.format.merges->ranges();
        std::sort(m.merges.begin(), m.merges.end(),
                  [](const auto& a, const auto& b) { return std::tie(a.row, a.col) < std::tie(b.row, b.col); });
        for (const auto& [cell, a] : *t.spill.spill_anchors) m.spill_owners[{cell.row, cell.col}] = {a.row, a.col};
        m.spill_extents = ordered(t.spill.formula_cache);
        m.spill_keys = ordered_set(*t.spill.spill_keys);
        m.links = ordered(*t.links.hyperlinks);
        // Copies the rules themselves, not the shared pointer, so replacing or editing the table's
        // rules later leaves the snapshot as it was.
        m.rules = *editing_state(t).validation.rules;
        m.flagged = ordered_set(*editing_state(t).validation.flagged);
        for (const auto& p : t.view.embedded_pivots) m.pivots.emplace_back(p.anchor_row, p.anchor_col);
        m.used_rows = t.view.used_rows;
        m.used_cols = t.view.used_cols;
        m.formulas = t.graph.precedents.size();
        return m;
    }
    // Memberwise comparison, with exact equality for heights and widths: undo has to give back the
    // stored floats, not recomputed ones. A field added above joins the comparison by itself, but
    // must also be filled in of().
    bool operator==(const Maps&) const = default;
};

// A sheet with every map filled, typed where the user types.
void fill_every_map(TypedSheet& s) {
    s.column('A', {"1", "2", "3", "4", "5", "6"});
    // B1 and B2 read single cells, B3 a range, B5 cells lower down and E6 a whole column, so
    // moving rows or columns has several shapes of reference to adjust. The empty string leaves B4
    // without a text.
    s.column('B', {"=A1*10", "=A2*10", "=SUM(A1:A6)", "", "=A6+A5", "x"});
    s.type("D1", "=A1:A3*2");  // a spill down D1:D3
    s.type("E6", "=SUM(B:B)");
    DataTable& t = s.table;
    // From here formats and view state are put in directly rather than through commands. Indexes
    // are zero-based, so Cell{1, 0} is A2. Entries sit both on and beyond the rows and columns the
    // steps remove, so some must vanish and others shift: deleting rows 1 and 3 drops the height
    // of row 1 and moves that of row 4 to row 2.
    t.format.cell_styles = std::make_shared<CellStyleMap>(CellStyleMap{{Cell{1, 0}, 2}, {Cell{4, 1}, 3}});
    t.format.row_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{2, 4}, {5, 5}});
    t.format.col_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{1, 6}, {4, 7}});
    t.format.cell_type_flags = std::make_shared<CellFlagMap>(CellFlagMap{{Cell{3, 4}, 1}});
    t.format.row_type_flags = std::make_shared<AxisFlagMap>(AxisFlagMap{{4, 1}});
    t.format.col_type_flags = std::make_shared<AxisFlagMap>(AxisFlagMap{{2, 1}});
    t.view.row_heights = {{1, 30.0f}, {4, 44.0f}};
    t.view.col_widths = {90.0f, 100.0f, 110.0f, 120.0f, 130.0f};
    t.view.hidden_rows = {3};
    // The visible list is derived from the hidden set and has to be rebuilt after it, or the
    // snapshot would hold two lists that disagree.
    t.rebuild_visible_rows();
    t.view.hidden_cols = {2};
    t.rebuild_visible_cols();
    auto merges = std::make_shared<sheetcore::MergeMap>();
    merges->add({4, 2, 2, 2});
    merges->add({0, 5, 3, 1});
    t.format.merges = merges;
    auto links = std::make_shared<HyperlinkMap>();
    (*links)[Cell{5, 1}] = Hyperlink{"https://example.org", std::string("tip")};
    t.links.hyperlinks = links;
    ValidationRule rule;
    rule.range = {0, 0, 5, 0};
    rule.kind = "whole";
    rule.operator_ = "between";
    rule.formula1 = "0";
    rule.formula2 = "100";
    set_validation_rules(t, {rule});
    // Flagged after the rules are set, because installing rules drops flags they do not hold.
    flag_cell(t, Cell{2, 4});
    t.view.embedded_pivots.push_back(EmbeddedPivot{7, 4, 0, 0});
    // Runs the queued recalculation, so a snapshot taken next holds finished values and no job is
    // left to change them.
    drain(*s.queue, t);
}

// A step returns an error text when it is refused and nothing when it was carried out, which is
// why the tests assert false on the result.
struct StepCase {
    const char* name;
    std::function<std::optional<std::string>(DataTable&)> step;
};

TEST(Undo, StructuralStepsRestoreEveryMap) {
    const StepCase cases[] = {
        {"delete rows", [](DataTable& t) { return t.delete_rows_with_history({1, 3}); }},
        {"delete a body row of the spill", [](DataTable& t) { return t.delete_rows_with_history({2}); }},
        {"delete columns", [](DataTable& t) { return t.delete_cols_with_history({0, 2}); }},
        {"insert a row", [](DataTable& t) { return t.insert_blank_row(2); }},
        {"insert a column", [](DataTable& t) { return t.insert_blank_col(1); }},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSheet s;
        fill_every_map(s);
        const Maps before = Maps::of(s.table);
        ASSERT_FALSE(c.step(s.table));
        drain(*s.queue, s.table);
        const Maps after = Maps::of(s.table);
        // Guards the checks below: if the step changed nothing, undo and redo would pass without
        // restoring anything.
        ASSERT_FALSE(before == after);
        s.table.undo();
        drain(*s.queue, s.table);
        EXPECT_TRUE(Maps::of(s.table) == before) << "undo";
        s.table.redo();
        drain(*s.queue, s.table);
        EXPECT_TRUE(Maps::of(s.table) == after) << "redo";
        // Each undo or redo swaps the side held in the entry with the sheet's own, so a second
        // undo shows that the redo put the original side back into the entry intact.
        s.table.undo();
        drain(*s.queue, s.table);
        EXPECT_TRUE(Maps::of(s.table) == before) << "second undo";
        // The sheet still works: a commit recalculates its readers.
        s.type("A1", "7");
        drain(*s.queue, s.table);
        // With A1 at 7, B1 is 7*10 = 70 and B3 is 7+2+3+4+5+6 = 27, so the graph still links A1 to
        // both a direct and a range reader.
        EXPECT_EQ(value_in(s.table, "B1"), "70");
        EXPECT_EQ(value_in(s.table, "B3"), "27");
    }
}

TEST(Undo, DeletedRowComesBackWhole) {
    TypedSheet s;
    s.column('A', {"a", "b", "c"});
    ASSERT_FALSE(s.table.delete_rows_with_history({1}));
    EXPECT_EQ(s.table.raw_cell_text(1, 0), "c");
    s.table.undo();
    for (auto [row, want] : {std::pair{0, "a"}, {1, "b"}, {2, "c"}}) {
        // The store and the text map are checked separately, since a row could come back in one
        // and not the other.
        EXPECT_EQ(s.table.raw_cell_text(row, 0), want);
        EXPECT_EQ(text_in(s.table, "A" + std::to_string(row + 1)), std::optional<std::string>(want));
    }
    // Undoing an inserted row leaves no "#REF!" behind.
    s.type("B1", "=A3");
    ASSERT_FALSE(s.table.insert_blank_row(1));
    // The row goes in above A3, so the reference shifts to A4. Undo swaps the earlier text map
    // back in, so "=A3" returns as it was written.
    EXPECT_EQ(text_in(s.table, "B1"), std::optional<std::string>("=A4"));
    s.table.undo();
    EXPECT_EQ(text_in(s.table, "B1"), std::optional<std::string>("=A3"));
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B1"), "c");
}

TEST(Undo, TextStepsThroughTheCommitPath) {
    TypedSheet s;
    s.type("A1", "2");
    s.type("B1", "=A1*3");
    s.type("A1", "5");
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "B1"), "15");
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B1"), "6");
    s.table.undo();
    drain(*s.queue, s.table);
    // B1 had no text before it was typed, so undo removes its entry from the map instead of
    // leaving an empty text.
    EXPECT_FALSE(text_in(s.table, "B1"));
    EXPECT_EQ(s.table.raw_cell_text(0, 1), "");
    // Two redos with no drain between them: the formula returns first, then A1 becomes 5, and the
    // one drain after both must give 5*3 = 15.
    s.table.redo();
    s.table.redo();
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B1"), "15");
    EXPECT_TRUE(s.table.history.redo_stack.empty());
    // An empty stack changes nothing.
    s.table.redo();
    EXPECT_EQ(s.table.history.undo_stack.size(), 3u);
}

TEST(Undo, ACellsEntryUndoesLastRecordFirst) {
    TypedSheet s;
    s.type("A1", "first");
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells.push_back(CellUndoRecord{0, 0, std::string("first"), "second"});
    entry.cells.push_back(CellUndoRecord{0, 0, std::string("second"), "third"});
    // Puts the sheet in the state the entry describes without recording a step, so the entry built
    // by hand is the one undone.
    s.table.restore_cell_text(0, 0, std::string("third"));
    s.table.record(std::move(entry));
    // Undo walks the records backwards, writing "second" and then "first"; walked forwards it
    // would stop at "second". Redo walks them forwards and ends at "third".
    s.table.undo();
    EXPECT_EQ(text_in(s.table, "A1"), std::optional<std::string>("first"));
    s.table.redo();
    EXPECT_EQ(text_in(s.table, "A1"), std::optional<std::string>("third"));
}

TEST(Undo, WriteCellTextIsOneStep) {
    TypedSheet s;
    s.type("A1", "4");
    s.type("B1", "=A1+1");
    ASSERT_FALSE(s.table.write_cell_text(0, 0, "9"));
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "B1"), "10");
    // The same text still records a step.
    const size_t steps = s.table.history.undo_stack.size();
    ASSERT_FALSE(s.table.write_cell_text(0, 0, "9"));
    EXPECT_EQ(s.table.history.undo_stack.size(), steps + 1);
    // The empty text leaves an entry and clears the store's cell.
    ASSERT_FALSE(s.table.write_cell_text(0, 0, ""));
    EXPECT_EQ(text_in(s.table, "A1"), std::optional<std::string>(""));
    EXPECT_EQ(s.table.raw_cell_text(0, 0), "");
    // The first undo takes back the emptying, the second the write of "9" over "9", so the cell
    // still reads "9".
    s.table.undo();
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(s.table.raw_cell_text(0, 0), "9");
    // A view-only sheet refuses.
    s.table.edit.view_only = true;
    auto refused = s.table.write_cell_text(0, 0, "1");
    ASSERT_TRUE(refused);
    // rfind with position 0 matches only at the start, so this tests that the message begins with
    // the call's name.
    EXPECT_EQ(refused->rfind("write_cell_text:", 0), 0u);
    EXPECT_EQ(s.table.raw_cell_text(0, 0), "9");
}

TEST(Undo, DataViewRawTextsAndRefusals) {
    auto queue = std::make_shared<HostQueue>();
    DataTable t{std::make_unique<QueueHost>(queue)};
    auto d = std::make_shared<Dataset>();
    d->column_names = kNames;
    d->lazy_source = make_source(true);
    d->data_view = true;
    d->total_rows = 9;
    // The window's first record is sheet row 1, so rows[0] answers for row 1, and row 5 is within
    // total_rows but has no record loaded.
    d->first_window_row = 1;
    d->rows = {{"3", "apple", "5", "1"}};
    t.load_dataset(d);
    EXPECT_EQ(t.raw_cell_text(0, 1), "t");
    EXPECT_EQ(t.raw_cell_text(0, 9), "");
    EXPECT_EQ(t.raw_cell_text(1, 1), "apple");
    EXPECT_EQ(t.raw_cell_text(5, 1), "");  // outside the loaded window
    EXPECT_TRUE(t.is_read_only());
    // True here means refused: "pear" is a literal aimed at a data column.
    EXPECT_TRUE(t.write_cell_text(1, 1, "pear"));
    EXPECT_TRUE(t.edit.read_only_notice);
    // Structural commands refuse on a Data View.
    t.edit.read_only_notice = false;
    t.view.cursor = Cell{1, 0};
    (void)t.delete_selected_rows();
    EXPECT_TRUE(t.edit.read_only_notice);
    EXPECT_TRUE(t.history.undo_stack.empty());
}

TEST(Undo, ViewOnlySheetsRefuseAndKeepTheStacks) {
    TypedSheet s;
    s.type("A1", "1");
    s.type("A2", "2");
    // Leaves one step on each stack, so both undo and redo have something to refuse. The refusal
    // comes before the step is taken off its stack, so nothing is lost.
    s.table.undo();
    s.table.edit.view_only = true;
    s.table.undo();
    EXPECT_TRUE(s.table.edit.read_only_notice);
    EXPECT_EQ(s.table.history.undo_stack.size(), 1u);
    EXPECT_EQ(s.table.history.redo_stack.size(), 1u);
    s.table.edit.read_only_notice = false;
    s.table.redo();
    EXPECT_TRUE(s.table.edit.read_only_notice);
    EXPECT_EQ(s.table.history.redo_stack.size(), 1u);
}

TEST(Undo, ThreeUndosThenRedoLeaveTwo) {
    DataTable t = make_sheet();
    for (uint64_t at : {1, 2, 3}) ASSERT_FALSE(t.insert_blank_row(at));
    t.undo();
    t.undo();
    t.undo();
    ASSERT_EQ(t.history.redo_stack.size(), 3u);
    t.redo();
    EXPECT_EQ(t.history.redo_stack.size(), 2u);
    EXPECT_EQ(t.history.undo_stack.size(), 1u);
    EXPECT_EQ(t.history.undo_stack.back().kind, HistoryKind::InsertBlankRow);
    // A new step empties the redo stack.
    t.set_freeze(1, 0);
    EXPECT_TRUE(t.history.redo_stack.empty());
}

TEST(Freeze, RecordsOnlyChangesAndClampsTheRowList) {
    DataTable t = make_sheet();
    t.set_freeze(0, 0);
    EXPECT_TRUE(t.history.undo_stack.empty());
    t.set_freeze(3, 1);
    ASSERT_EQ(t.history.undo_stack.size(), 1u);
    // The scrolling list holds only the rows below the frozen ones, here 100,000 less 3.
    EXPECT_EQ(t.view.grid_rows.item_count(), 100'000u - 3);
    t.set_freeze(3, 1);
    EXPECT_EQ(t.history.undo_stack.size(), 1u);
    t.set_freeze(0, 0);  // unfreeze is a second step
    t.undo();
    EXPECT_EQ(t.view.frozen_rows, 3u);
    EXPECT_EQ(t.view.frozen_cols, 1u);
    t.undo();
    EXPECT_EQ(t.view.frozen_rows, 0u);
    // More frozen rows than the grid shows leave an empty list.
    t.view.exact_extent = true;
    // Applied directly, so no step is recorded. The frozen count exceeds the grid, and an unsigned
    // subtraction without a clamp would wrap to a huge count instead of 0.
    t.apply_freeze(200'000, 0);
    EXPECT_EQ(t.view.grid_rows.item_count(), 0u);
}

struct Heard {
    std::vector<std::tuple<uint64_t, uint64_t, std::optional<std::string>>> ops;
};

// Changes are reported only while the sheet has both an id and a listener and is not muted, so
// both are set here. The listener holds heard by reference, which must therefore stay alive for
// every step that reports.
void listen(DataTable& t, Heard& heard) {
    t.collab.collab_sheet_id = std::array<uint8_t, 16>{7};
    t.collab.change_listener = [&heard](const auto&, uint64_t r, uint64_t c, const std::optional<std::string>& text) {
        heard.ops.emplace_back(r, c, text);
    };
}

TEST(Undo, SharedWorkbookHearsEachChangedTextOnce) {
    TypedSheet s;
    s.type("A1", "=1+1");
    s.type("A1", "=2+2");
    Heard heard;
    // Attached after the typing, so only the undo and redo steps are heard.
    listen(s.table, heard);
    s.table.undo();
    EXPECT_EQ(heard.ops, (decltype(heard.ops){{0, 0, std::string("=1+1")}}));
    heard.ops.clear();
    s.table.undo();
    // A missing text tells the workbook that the cell lost its entry, which differs from an empty
    // text.
    EXPECT_EQ(heard.ops, (decltype(heard.ops){{0, 0, std::nullopt}}));
    heard.ops.clear();
    s.table.collab.changes_muted = true;
    s.table.redo();
    EXPECT_TRUE(heard.ops.empty());
    s.table.collab.changes_muted = false;

    // A structural undo reports the moved texts by the difference.
    TypedSheet d;
    d.column('A', {"a", "b", "c"});
    ASSERT_FALSE(d.table.delete_rows_with_history({1}));
    Heard moved;
    listen(d.table, moved);
    d.table.undo();
    // The difference is found by walking the text map, whose order is not relied on. Row 1 turns
    // from "c" to "b" and row 2 gains "c", while "a" in row 0 is unchanged and goes unreported.
    std::sort(moved.ops.begin(), moved.ops.end());
    EXPECT_EQ(moved.ops, (decltype(moved.ops){{1, 0, std::string("b")}, {2, 0, std::string("c")}}));
}

TEST(Undo, AJobStartedBeforeADeletionWritesNothing) {
    TypedSheet s;
    s.type("A1", "1");
    s.type("A2", "2");
    s.type("B2", "=A2*100");
    // The job of B2's commit waits; the deletion moves B2 to B1.
    ASSERT_FALSE(s.queue->work.empty());
    // Counted before the deletion, which may queue jobs of its own; only the older ones are run
    // and delivered first.
    const size_t old_jobs = s.queue->work.size();
    ASSERT_FALSE(s.table.delete_rows_with_history({0}));
    for (size_t i = 0; i < old_jobs; ++i) run_work(*s.queue, 0);
    const size_t finished = s.queue->finished.size();
    for (size_t i = 0; i < finished; ++i) deliver(*s.queue, s.table, 0);
    // A late result written by its old address would put 200 in B2, a cell the formula has left.
    EXPECT_FALSE(s.table.content.cell_values->count(at("B2")));
    drain(*s.queue, s.table);
    // The moved formula reads the 2 that is now in A1, so the recalculation after the deletion
    // gives 200.
    EXPECT_EQ(value_in(s.table, "B1"), "200");
}

TEST(Undo, AnEditsSpillUndoesAndRedoes) {
    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    s.type("C1", "=A1:A3*2");
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "C2"), "4");
    const size_t steps = s.table.history.undo_stack.size();
    // A redraw of the block records nothing.
    s.type("A2", "5");
    drain(*s.queue, s.table);
    // Only the typing in A2 counts as a step, though the block from C1 was drawn again with the
    // new value.
    EXPECT_EQ(s.table.history.undo_stack.size(), steps + 1);
    s.table.undo();
    drain(*s.queue, s.table);
    s.table.undo();
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "C2"), "");
    EXPECT_FALSE(s.table.spill.formula_cache.count(at("C1")));
    s.table.redo();
    drain(*s.queue, s.table);
    // Only the formula's step is redone. A2 is back at 2, so C2 is 4; had the later edit returned
    // as well, it would be 10.
    EXPECT_EQ(value_in(s.table, "C2"), "4");
    EXPECT_EQ(value_in(s.table, "C3"), "6");
}

TEST(Undo, ClearColumnIsOneStep) {
    TypedSheet s;
    s.column('B', {"x", "", "", "", "", "y", "", "", "", "z"});
    s.table.format.col_styles = std::make_shared<AxisStyleMap>(AxisStyleMap{{1, 3}});
    const size_t steps = s.table.history.undo_stack.size();
    s.table.clear_column_texts(1);
    EXPECT_EQ(s.table.history.undo_stack.size(), steps + 1);
    // One record for each of the three texts; the empty cells between them add none.
    EXPECT_EQ(s.table.history.undo_stack.back().cells.size(), 3u);
    EXPECT_EQ(s.table.raw_cell_text(5, 1), "");
    s.table.undo();
    EXPECT_EQ(s.table.raw_cell_text(9, 1), "z");
    EXPECT_EQ(s.table.format.col_styles->at(1), 3);
    s.table.clear_column_texts(4);
    // Column 4 has nothing to clear, so the call returns before recording. A recorded step would
    // have emptied the redo stack.
    EXPECT_TRUE(s.table.history.redo_stack.size() == 1u);
}

}  // namespace
}  // namespace datatable::testing
