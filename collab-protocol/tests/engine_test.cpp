// Batches applied to a document: whole or not at all, with the effects and
// refusals of each operation.
#include <gtest/gtest.h>

#include <functional>

#include "collab-protocol/engine.h"

namespace collab {
namespace {

using namespace doc_op;

// An id of one repeated byte. Numbers must not clash within a kind of object: the cases use the
// twenties for Papers, the thirties for the fixture's plots and pivot, the forties for rules and
// 60 for inserted sheets.
Uuid id_of(std::uint8_t n) {
    Uuid id;
    id.bytes.fill(n);
    return id;
}
const Uuid G = id_of(1);   // a grid sheet
const Uuid G2 = id_of(2);  // a second grid sheet
const Uuid D = id_of(3);   // a Data View
const Uuid X = id_of(9);   // no such sheet
const Uuid PAPER = id_of(20);
// Both ends are the largest index, far beyond a new sheet. StyleApply treats exactly this range as
// the sheet itself, as its case below shows.
const CellRange kWhole{0, 0, 4294967295u, 4294967295u};

// The document the cases start from. Their expectations lean on it closely: sheets[0] is G, the
// sheets stand in the order Grid, Two, Data, and G owns one cell, a plot and a pivot. Adding
// something here shifts counts and orders in many cases.
DocState fixture() {
    DocState d;
    SheetState g = SheetState::create(G, "Grid", SheetKind::Grid);
    // Containers behind the shared handles are read through * or -> and changed through write().
    g.cells.write()[{0, 0}] = "a";
    g.meta = "{\"m\":1}";
    d.sheets.push_back(std::move(g));
    d.sheets.push_back(SheetState::create(G2, "Two", SheetKind::Grid));
    d.sheets.push_back(SheetState::create(D, "Data", SheetKind::DataView));
    d.papers.push_back(PaperEntry{"Report", std::nullopt, PAPER});
    d.resources.push_back(ResourceEntry{"a.png", "image/png", std::make_shared<const std::string>("A")});
    d.resources.push_back(ResourceEntry{"b.png", "image/png", std::make_shared<const std::string>("B")});
    // One plot on each grid sheet, so that removing G can show one going and the other staying.
    d.plots.write()[id_of(30)] = SheetObjectEntry{G, "plot on G"};
    d.plots.write()[id_of(31)] = SheetObjectEntry{G2, "plot on G2"};
    d.pivots.write()[id_of(32)] = SheetObjectEntry{G, "pivot on G"};
    return d;
}

// Turns an outcome into a word, so a failed case prints the name of the refusal and not a number.
// The name is looked up by the enumerator's value, which requires the list of names to follow the
// order of the enumerators from zero.
std::string engine_answer(const ApplyOutcome& r) {
    if (!r.refused) return "ok";
    return std::string(variant_names<ErrorCode>()[static_cast<std::size_t>(*r.refused)]);
}

// Call it with an id that is in the document. The expectation records a miss but does not return,
// since gtest's ASSERT forms need a function returning void. The reference is into the document
// passed in and lives no longer than it.
const SheetState& sheet(const DocState& d, const Uuid& id) {
    const SheetState* s = d.find_sheet(id);
    EXPECT_TRUE(s);
    return *s;
}
const CellStore& cells(const DocState& d, const Uuid& id = G) { return *sheet(d, id).cells; }
std::string cell(const DocState& d, std::uint32_t r, std::uint32_t c, const Uuid& id = G) {
    const std::string* text = cells(d, id).get({r, c});
    // A missing cell reads as "-" and a cell holding empty text as "", a difference the cases
    // depend on: setting "" stores a cell, setting no value removes it.
    return text ? *text : "-";
}
std::vector<std::string> sheet_order(const DocState& d) {
    std::vector<std::string> names;
    for (const SheetState& s : d.sheets) names.push_back(s.name);
    return names;
}
std::vector<std::string> resource_names(const DocState& d) {
    std::vector<std::string> names;
    for (const ResourceEntry& r : d.resources) names.push_back(r.name);
    return names;
}

// One row of the table: a batch, the word expected from engine_answer and what the document must
// look like afterwards.
struct EngineCase {
    const char* what;
    // Runs on a fresh fixture before the comparison copy is taken, so its changes count as part of
    // the document before the batch.
    std::function<void(DocState&)> prepare;  // may be empty
    std::vector<DocOp> batch;
    const char* answer;
    std::function<void(const DocState&)> check;  // after an admitted batch
};

// Each operation sets a different row of column 0, and row 0 replaces the fixture's own cell, so n
// operations leave exactly n cells. All of them are valid by themselves, which leaves the length
// of the batch as the reason for refusing 1025.
std::vector<DocOp> many_cell_sets(std::size_t n) {
    std::vector<DocOp> ops;
    for (std::size_t i = 0; i < n; ++i) ops.push_back(CellSet{G, static_cast<std::uint32_t>(i), 0, "v"});
    return ops;
}

// Replaces the cells of G with one for each row given, whose text names the row it started in:
// "r5" found in row 7 tells that it moved by two. It writes to the store directly, so it can place
// cells at indices such as 4294967290 that CellSet would refuse on a sheet of 100000 rows.
void rows_at(DocState& d, std::initializer_list<std::uint32_t> rows, std::uint32_t col = 0) {
    CellStore& m = d.sheets[0].cells.write();
    // The fixture's cell goes first, so the sizes checked later count the given rows alone.
    m.clear();
    for (std::uint32_t r : rows) m[{r, col}] = "r" + std::to_string(r);
}

TEST(Engine, EdgeCases) {
    // Operations of a batch run in order and see what earlier ones did, yet the batch counts as
    // one. In the case with a third operation on a missing sheet the first two are valid, and
    // still neither the cell nor the new name may remain. The bounds follow from a new grid sheet
    // of 100000 rows and 256 columns: 99999 and 255 are the last indices, 100000 and 256 are
    // already NotFound.
    const std::vector<EngineCase> cases = {
        {"1024 operations", {}, many_cell_sets(1024), "ok", [](const DocState& d) { EXPECT_EQ(cells(d).size(), 1024u); }},
        {"1025 valid operations", {}, many_cell_sets(1025), "TooLarge", {}},
        {"the empty batch", {}, {}, "ok", [](const DocState& d) { EXPECT_EQ(d, fixture()); }},
        {"a third operation on a missing sheet", {},
         {CellSet{G, 1, 1, "x"}, SheetRename{G, "Renamed"}, CellSet{X, 0, 0, "y"}}, "NotFound", {}},
        {"validation refuses before anything", {}, {CellSet{G, 1, 1, "x"}, SheetRename{G, "a\n"}}, "Conflict", {}},
        {"CellSet at rows", {}, {CellSet{G, 100000, 0, "x"}}, "NotFound", {}},
        {"CellSet at cols", {}, {CellSet{G, 0, 256, "x"}}, "NotFound", {}},
        {"CellSet at rows - 1", {}, {CellSet{G, 99999, 255, ""}}, "ok",
         [](const DocState& d) { EXPECT_EQ(cell(d, 99999, 255), ""); }},
        {"CellSet without value removes", {}, {CellSet{G, 0, 0, std::nullopt}}, "ok",
         [](const DocState& d) { EXPECT_TRUE(cells(d).empty()); }},
        {"a sheet without rows", [](DocState& d) { d.sheets[0].rows = 0; },
         {StyleApply{G, CellRange{0, 2, 5, 3}, "s"}, NumberFormat{G, CellRange{0, 2, 0, 2}, "0.0"}}, "ok",
         [](const DocState& d) {
             // The range covers rows 0 to 5, but on a sheet without rows it is cut down to row 0,
             // leaving two cells. Writing a cell to the same empty sheet is refused in the next
             // case.
             EXPECT_EQ(sheet(d, G).styles->size(), 2u);  // row 0 of columns 2 and 3
             EXPECT_EQ(sheet(d, G).formats->at({0, 2}), "0.0");
         }},
        {"CellSet on a sheet without rows", [](DocState& d) { d.sheets[0].rows = 0; }, {CellSet{G, 0, 0, "x"}},
         "NotFound", {}},
        {"StyleApply over the whole-sheet range", {}, {StyleApply{G, kWhole, "{\"m\":2}"}}, "ok",
         [](const DocState& d) {
             // The patch replaces the sheet's meta and no cell gets a style. Spread over the cells
             // it would have taken 100000 x 256 = 25600000 entries.
             EXPECT_EQ(sheet(d, G).meta, "{\"m\":2}");
             EXPECT_TRUE(sheet(d, G).styles->empty());
         }},
        {"StyleApply with the corners swapped",
         [](DocState& d) {
             // A sheet of 3 by 2 keeps the number of styled cells small enough to count.
             d.sheets[0].rows = 3;
             d.sheets[0].cols = 2;
         },
         {StyleApply{G, CellRange{4294967295u, 4294967295u, 0, 0}, "s"}}, "ok",
         [](const DocState& d) {
             // The corners are the whole-sheet range turned round, and that does not count as the
             // whole sheet: meta keeps its old text. The corners are put in order and cut to the
             // sheet instead, giving 3 x 2 = 6 styled cells.
             EXPECT_EQ(sheet(d, G).meta, "{\"m\":1}");
             EXPECT_EQ(sheet(d, G).styles->size(), 6u) << "every cell of the sheet";
         }},
        // A sheet grown by inserts to billions of rows or columns: a
        // rectangle over more cells than a new grid sheet holds is refused
        // whole, one of the same height on the grown sheet is written.
        {"NumberFormat down every row of a grown sheet", {},
         {CellSet{G2, 0, 0, "x"}, RowInsert{G2, 0, 4294967295u}, NumberFormat{G2, CellRange{0, 0, 4294967294u, 0}, "0.00"}},
         "TooLarge", {}},
        {"StyleApply along every column of a grown sheet", {},
         {ColInsert{G2, 0, 4294967295u}, StyleApply{G2, CellRange{0, 0, 0, 4294967294u}, "s"}}, "TooLarge", {}},
        {"StyleApply one cell past a new grid sheet's cells", {},
         {RowInsert{G2, 0, 1}, StyleApply{G2, CellRange{100000, 255, 0, 0}, "s"}}, "TooLarge", {}},
        {"NumberFormat over 100000 rows of a grown sheet", {},
         {RowInsert{G2, 0, 4294967295u}, NumberFormat{G2, CellRange{4000000000u, 7, 4000099999u, 7}, "0"}}, "ok",
         [](const DocState& d) {
             // Rows 4000000000 to 4000099999, both included, in one column. The limit is on the
             // area and not on the position: this is 100000 cells, while the refused case before
             // it spans 100001 x 256 = 25600256, more than the 25600000 of a new sheet.
             EXPECT_EQ(sheet(d, G2).formats->size(), 100000u);
             EXPECT_EQ(sheet(d, G2).formats->at({4000099999u, 7}), "0");
         }},
        {"RangeClear leaves merges and meta",
         [](DocState& d) {
             // A style at one corner and a format at the opposite one, so the check also shows
             // that both corners belong to the range. The range itself is given with its corners
             // swapped.
             d.sheets[0].styles.write()[{0, 0}] = "s";
             d.sheets[0].formats.write()[{5, 5}] = "f";
             d.sheets[0].merges.write().push_back(CellRange{0, 0, 1, 1});
         },
         {RangeClear{G, CellRange{5, 5, 0, 0}}}, "ok",
         [](const DocState& d) {
             EXPECT_TRUE(cells(d).empty());
             EXPECT_TRUE(sheet(d, G).styles->empty());
             EXPECT_TRUE(sheet(d, G).formats->empty());
             EXPECT_EQ(sheet(d, G).merges->size(), 1u);
         }},
        {"MergeCells twice", {}, {MergeCells{G, CellRange{0, 0, 1, 1}, true}, MergeCells{G, CellRange{0, 0, 1, 1}, true}},
         "ok", [](const DocState& d) { EXPECT_EQ(sheet(d, G).merges->size(), 1u); }},
        {"MergeCells swapped", {}, {MergeCells{G, CellRange{0, 0, 1, 1}, true}, MergeCells{G, CellRange{1, 1, 0, 0}, true}},
         "ok", [](const DocState& d) { EXPECT_EQ(sheet(d, G).merges->size(), 2u); }},
        {"unmerge what is not merged", {}, {MergeCells{G, CellRange{0, 0, 1, 1}, false}}, "ok",
         [](const DocState& d) { EXPECT_TRUE(sheet(d, G).merges->empty()); }},
        {"RowInsert at 5 by 2",
         [](DocState& d) {
             // One row on each side of the insertion point.
             rows_at(d, {4, 5});
             d.sheets[0].styles.write()[{5, 0}] = "s";
         },
         {RowInsert{G, 5, 2}}, "ok",
         [](const DocState& d) {
             EXPECT_EQ(cell(d, 4, 0), "r4");
             // Rows from 5 on move down by two, so r5 lands in row 7 and row 5 is left empty. The
             // style keyed to (5, 0) does not travel with it: the insert moves cells and leaves
             // the style map alone.
             EXPECT_EQ(cell(d, 7, 0), "r5");
             EXPECT_EQ(cell(d, 5, 0), "-");
             EXPECT_EQ(sheet(d, G).rows, 100002u);
             EXPECT_EQ(sheet(d, G).styles->at({5, 0}), "s") << "styles stay";
         }},
        {"RowDelete at 5 by 2", [](DocState& d) { rows_at(d, {4, 5, 6, 7}); }, {RowDelete{G, 5, 2}}, "ok",
         [](const DocState& d) {
             EXPECT_EQ(cell(d, 4, 0), "r4");
             // Rows 5 and 6 are removed and row 7 moves up by two into row 5; row 4, before the
             // span, stays.
             EXPECT_EQ(cell(d, 5, 0), "r7");
             EXPECT_EQ(cells(d).size(), 2u);
             EXPECT_EQ(sheet(d, G).rows, 99998u);
         }},
        // The span from 2 reaches past the last row, so the cell carried to
        // row 4294967295 lies in it and goes; nothing lands above row 2.
        {"RowDelete whose span reaches past the last row", [](DocState& d) { rows_at(d, {0, 3}); },
         {RowInsert{G, 1, 4294967292u}, RowDelete{G, 2, 4294967294u}}, "ok",
         [](const DocState& d) {
             // The insert carries r3 to 3 + 4294967292 = 4294967295, the last index. The deletion
             // then ends at 2 + 4294967294 = 4294967296, one more than 32 bits hold; an end that
             // wrapped to zero would leave that cell in place or move it.
             EXPECT_EQ(cell(d, 0, 0), "r0");
             EXPECT_EQ(cell(d, 1, 0), "-");
             EXPECT_EQ(cells(d).size(), 1u);
             // The insert had brought the row count to its ceiling, 4294967295, and the deletion
             // takes its full count from it, leaving 1.
             EXPECT_EQ(sheet(d, G).rows, 1u);
         }},
        {"ColDelete whose span reaches past the last column", [](DocState& d) { rows_at(d, {0}, 3); },
         {ColInsert{G, 1, 4294967292u}, ColDelete{G, 2, 4294967294u}, CellSet{G, 0, 0, "kept"}}, "ok",
         [](const DocState& d) {
             // The same arithmetic on columns. One column is left, so column 0 still exists when
             // the third operation writes to it.
             EXPECT_EQ(cell(d, 0, 0), "kept");
             EXPECT_EQ(cell(d, 0, 1), "-");
             EXPECT_EQ(cells(d).size(), 1u);
             EXPECT_EQ(sheet(d, G).cols, 1u);
         }},
        {"RowDelete of the only row", [](DocState& d) { d.sheets[0].rows = 1; }, {RowDelete{G, 0, 5}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet(d, G).rows, 0u); }},
        {"ColInsert and ColDelete", [](DocState& d) { rows_at(d, {0}, 3); }, {ColInsert{G, 2, 4}, ColDelete{G, 0, 1}},
         "ok",
         [](const DocState& d) {
             // The cell goes from column 3 to 7 with the insert and back to 6 when the first
             // column is deleted; the width goes 256 + 4 - 1 = 259.
             EXPECT_EQ(cell(d, 0, 6), "r0");
             EXPECT_EQ(sheet(d, G).cols, 259u);
         }},
        // A cell carried past the last index would be lost.
        {"RowInsert past the last row", [](DocState& d) { rows_at(d, {4294967290u}); }, {RowInsert{G, 10, 6}},
         "Conflict", {}},
        {"RowInsert up to the last row", [](DocState& d) { rows_at(d, {4294967290u}); }, {RowInsert{G, 10, 5}}, "ok",
         [](const DocState& d) {
             // 4294967290 + 5 is exactly the last index, where the case before, with 6, would go
             // past it. The row count grows from the sheet's own 100000 and takes no notice of
             // where the cell lies.
             EXPECT_EQ(cell(d, 4294967295u, 0), "r4294967290");
             EXPECT_EQ(sheet(d, G).rows, 100005u);
         }},
        {"ColInsert past the last column", [](DocState& d) { rows_at(d, {0}, 4294967295u); }, {ColInsert{G, 0, 1}},
         "Conflict", {}},
        {"RowInsert saturates the row count", [](DocState& d) { d.sheets[0].rows = 4294967290u; },
         {RowInsert{G, 10, 4294967295u}}, "ok", [](const DocState& d) { EXPECT_EQ(sheet(d, G).rows, 4294967295u); }},
        {"SortRange [2, 0, 1]",
         [](DocState& d) {
             rows_at(d, {3, 4, 5});
             // In a sorted row but outside the sorted column.
             d.sheets[0].cells.write()[{3, 9}] = "outside";
         },
         {SortRange{G, CellRange{3, 0, 5, 0}, {2, 0, 1}}}, "ok",
         [](const DocState& d) {
             // perm[i] names the old row, counted from the top of the range, that moves into row
             // i. With {2, 0, 1} row 3 takes r5, row 4 takes r3 and row 5 takes r4. Read the other
             // way round, as the place each old row goes to, it would give r4, r5, r3, so this
             // permutation tells the two readings apart. The cases after it refuse lists that
             // repeat an offset, have the wrong length or point outside the range.
             EXPECT_EQ(cell(d, 3, 0), "r5");
             EXPECT_EQ(cell(d, 4, 0), "r3");
             EXPECT_EQ(cell(d, 5, 0), "r4");
             EXPECT_EQ(cell(d, 3, 9), "outside");
         }},
        {"SortRange with a repeat", {}, {SortRange{G, CellRange{3, 0, 5, 0}, {0, 0, 1}}}, "Conflict", {}},
        {"SortRange too short", {}, {SortRange{G, CellRange{3, 0, 5, 0}, {0, 1}}}, "Conflict", {}},
        {"SortRange out of range", {}, {SortRange{G, CellRange{3, 0, 5, 0}, {0, 1, 3}}}, "Conflict", {}},
        {"SortRange over every row", {}, {SortRange{G, CellRange{0, 0, 4294967295u, 0}, {0}}}, "Conflict", {}},
        {"FreezePanes, FilterSet, SheetColor, ColResize", {},
         {FreezePanes{G, 2, 1}, FilterSet{G, "f"}, SheetColor{G, 7u}, ColResize{G, 3, -1.0f}, RowResize{G, 9, 0.0f}},
         "ok",
         [](const DocState& d) {
             const SheetState& s = sheet(d, G);
             EXPECT_EQ(s.frozen_rows, 2u);
             EXPECT_EQ(s.frozen_cols, 1u);
             EXPECT_EQ(s.filter, "f");
             EXPECT_EQ(s.color, 7u);
             // Sizes are stored as they come, negative and zero included.
             EXPECT_EQ(s.col_widths->at(3), -1.0f);
             EXPECT_EQ(s.row_heights->at(9), 0.0f);
         }},
        {"CondFormat set and removed", {},
         {CondFormat{G, id_of(40), "r1"}, CondFormat{G, id_of(41), "r2"}, CondFormat{G, id_of(40), std::nullopt}}, "ok",
         [](const DocState& d) {
             // Rules are kept by id, and setting one without a text deletes it, so of the two
             // rules the second remains.
             EXPECT_EQ(sheet(d, G).cond_rules->size(), 1u);
             EXPECT_EQ(sheet(d, G).cond_rules->at(id_of(41)), "r2");
         }},
        {"DataView refuses SheetRemove", {}, {SheetRemove{D}}, "Forbidden", {}},
        {"DataView refuses PlotSet", {}, {PlotSet{id_of(50), D, "p"}}, "Forbidden", {}},
        {"DataView refuses SheetColor", {}, {SheetColor{D, std::nullopt}}, "Forbidden", {}},
        {"missing sheet before the variant's own check", {}, {SortRange{X, CellRange{}, {5}}}, "NotFound", {}},
        {"SheetInsert a DataView after the first", {}, {SheetInsert{id_of(60), "New", G, SheetKind::DataView}}, "ok",
         [](const DocState& d) {
             // The new sheet goes directly behind the one named by after, not at the end.
             // Inserting a Data View is allowed, although an existing one refuses to be removed,
             // coloured or given a plot.
             EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Grid", "New", "Two", "Data"}));
             // A Data View starts smaller than a grid sheet, 1000 by 26 against 100000 by 256.
             EXPECT_EQ(sheet(d, id_of(60)).rows, 1000u);
             EXPECT_EQ(sheet(d, id_of(60)).cols, 26u);
         }},
        {"SheetInsert without after appends, then its cells", {},
         {SheetInsert{id_of(60), "New", std::nullopt, SheetKind::Grid}, CellSet{id_of(60), 1, 1, "x"}}, "ok",
         [](const DocState& d) {
             EXPECT_EQ(sheet_order(d).back(), "New");
             // The cell was written by the second operation to a sheet the first one made, so a
             // lookup must search the state reached so far and not the document before the batch.
             EXPECT_EQ(cell(d, 1, 1, id_of(60)), "x");
         }},
        {"SheetInsert of a taken id", {}, {SheetInsert{G2, "Dup", std::nullopt, SheetKind::Grid}}, "Conflict", {}},
        {"SheetInsert of a taken name", {}, {SheetInsert{id_of(60), "Two", std::nullopt, SheetKind::Grid}}, "Conflict", {}},
        {"SheetInsert of a name whose sheet the batch renamed away", {},
         {SheetRename{G2, "Second"}, SheetInsert{id_of(60), "Two", std::nullopt, SheetKind::Grid}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Grid", "Second", "Data", "Two"})); }},
        {"SheetRename onto another sheet's name", {}, {SheetRename{G, "Data"}}, "Conflict", {}},
        {"SheetRename onto its own name", {}, {SheetRename{G2, "Two"}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet(d, G2).name, "Two"); }},
        {"two sheets swap names through a third", {},
         {SheetRename{G, "tmp"}, SheetRename{G2, "Grid"}, SheetRename{G, "Two"}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Two", "Grid", "Data"})); }},
        {"SheetInsert after a missing sheet", {}, {SheetInsert{id_of(60), "N", X, SheetKind::Grid}}, "NotFound", {}},
        {"SheetRemove takes its plots and pivots", {}, {SheetRemove{G}}, "ok",
         [](const DocState& d) {
             EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Two", "Data"}));
             // Plots and pivots name their sheet and go with it. Plot 31 belongs to G2 and stays;
             // plot 30 and the only pivot were on G.
             EXPECT_EQ(d.plots->size(), 1u);
             EXPECT_TRUE(d.plots->count(id_of(31)));
             EXPECT_TRUE(d.pivots->empty());
         }},
        {"remove a sheet, then write to it", {}, {SheetRemove{G2}, CellSet{G2, 0, 0, "x"}}, "NotFound", {}},
        {"SheetReorder to the front", {}, {SheetReorder{G2, std::nullopt}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Two", "Grid", "Data"})); }},
        {"SheetReorder after a later sheet", {}, {SheetReorder{G, D}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet_order(d), (std::vector<std::string>{"Two", "Data", "Grid"})); }},
        {"SheetReorder after itself", {}, {SheetReorder{G, G}}, "NotFound", {}},
        {"SheetReorder of the only sheet after itself",
         [](DocState& d) { d.sheets.resize(1); }, {SheetReorder{G, G}}, "NotFound", {}},
        {"SheetRename", {}, {SheetRename{G, "Renamed"}}, "ok",
         [](const DocState& d) { EXPECT_EQ(sheet(d, G).name, "Renamed"); }},
        {"PlotSet moves a plot to another sheet, deletes an unknown one quietly", {},
         {PlotSet{id_of(30), G2, "moved"}, PlotSet{id_of(99), G, std::nullopt}, PivotSet{id_of(32), G, std::nullopt}},
         "ok",
         [](const DocState& d) {
             // Setting a plot that exists replaces its entry, sheet included, so the count stays
             // at two. Deleting the unknown plot 99 is no error, unlike removing a missing Paper
             // or resource.
             EXPECT_EQ(d.plots->at(id_of(30)), (SheetObjectEntry{G2, "moved"}));
             EXPECT_EQ(d.plots->size(), 2u);
             EXPECT_TRUE(d.pivots->empty());
         }},
        {"PaperInsert, rename, remove", {},
         {PaperInsert{id_of(21), "Draft", std::string("notes")}, PaperRename{id_of(21), "Memo"}, PaperRemove{PAPER}}, "ok",
         [](const DocState& d) {
             // The size must hold before the first entry is read. The remaining Paper keeps the
             // folder and id of its insert; the rename touched the name alone.
             ASSERT_EQ(d.papers.size(), 1u);
             EXPECT_EQ(d.papers[0], (PaperEntry{"Memo", std::string("notes"), id_of(21)}));
         }},
        {"PaperInsert of a taken id", {}, {PaperInsert{PAPER, "Again", std::nullopt}}, "Conflict", {}},
        {"PaperRemove of a missing Paper", {}, {PaperRemove{id_of(22)}}, "NotFound", {}},
        {"PaperRename of a missing Paper", {}, {PaperRename{id_of(22), "x"}}, "NotFound", {}},
        {"ResourceSet replaces in place, appends a new one", {},
         {ResourceSet{"a.png", "image/x", "AA"}, ResourceSet{"c.bin", "m", "C"}}, "ok",
         [](const DocState& d) {
             // a.png is found by name and overwritten in its place, while the unknown c.bin goes
             // to the end.
             EXPECT_EQ(resource_names(d), (std::vector<std::string>{"a.png", "b.png", "c.bin"}));
             EXPECT_EQ(d.resources[0].content(), "AA");
             EXPECT_EQ(d.resources[0].mime, "image/x");
         }},
        {"ResourceRemove of a missing one", {}, {ResourceRemove{"z"}}, "NotFound", {}},
        {"ResourceRename keeps the position", {}, {ResourceRename{"a.png", "z.png"}}, "ok",
         [](const DocState& d) { EXPECT_EQ(resource_names(d), (std::vector<std::string>{"z.png", "b.png"})); }},
        // The order of the checks: no resources, then `to` taken, then `from`.
        {"ResourceRename to its own name", {}, {ResourceRename{"a.png", "a.png"}}, "Conflict", {}},
        {"ResourceRename to a taken name from a missing one", {}, {ResourceRename{"nope", "b.png"}}, "Conflict", {}},
        {"ResourceRename from a missing one", {}, {ResourceRename{"nope", "free"}}, "NotFound", {}},
        {"ResourceRename without resources", [](DocState& d) { d.resources.clear(); }, {ResourceRename{"a", "a"}},
         "NotFound", {}},
        {"ResourceRename to a slash", {}, {ResourceRename{"a.png", "../a.png"}}, "Conflict", {}},
    };
    for (const EngineCase& c : cases) {
        DocState d = fixture();
        if (c.prepare) c.prepare(d);
        // A deep copy, since an ordinary one shares storage with d. A batch that wrote into that
        // storage and was then refused would change both sides, and the comparison below would
        // still hold.
        const DocState before = d.deep_copy();
        const ApplyOutcome r = apply_ops(d, c.batch);
        EXPECT_EQ(engine_answer(r), c.answer) << c.what;
        // Chosen by the actual outcome, so a batch wrongly admitted or refused is reported by the
        // line above and is still compared in the matching way.
        if (r.refused) {
            EXPECT_EQ(d, before) << c.what << ": a refused batch leaves no trace";
        } else if (c.check) {
            c.check(d);
        }
    }
}

// A move pairs a Paper's name before the batch with its name after it, or with nothing if it is
// gone. The Paper with id 21 is inserted, renamed and removed within the first batch, so it has no
// name on either side and is not listed; Report is listed with its new name, Annual.
TEST(Engine, PaperMovesAreNotedAgainstTheDocumentBeforeTheBatch) {
    DocState d = fixture();
    auto r = apply_ops(d, {PaperInsert{id_of(21), "New", std::nullopt}, PaperRename{id_of(21), "Newer"},
                           PaperRename{PAPER, "Annual"}, PaperRemove{id_of(21)}});
    ASSERT_FALSE(r.refused);
    EXPECT_EQ(r.paper_moves, (std::vector<PaperMove>{{"Report", std::string("Annual")}}));
    // A second batch on the same document, so the old name is now the one the first batch left.
    r = apply_ops(d, {PaperRemove{PAPER}});
    EXPECT_EQ(r.paper_moves, (std::vector<PaperMove>{{"Annual", std::nullopt}}));
}

TEST(Engine, TheWorkingCopyCopiesOnlyWhatItWrites) {
    DocState d = fixture();
    // Plain copies share their containers, which is what the address comparisons below look at.
    const DocState held = d;  // a reader's snapshot shares everything
    ASSERT_FALSE(apply_ops(d, {CellSet{G, 3, 3, "x"}}).refused);
    EXPECT_EQ(&*d.sheets[1].cells, &*held.sheets[1].cells) << "an untouched sheet is shared";
    EXPECT_EQ(&*d.sheets[0].styles, &*held.sheets[0].styles) << "an untouched map is shared";
    // The contents are held by shared pointer, so this compares pointers and not text.
    EXPECT_EQ(d.resources[0].bytes, held.resources[0].bytes);
    // The written map must have become a separate object; had it been changed in place, the
    // snapshot would have changed with it.
    EXPECT_NE(&*d.sheets[0].cells, &*held.sheets[0].cells);
    EXPECT_EQ(cell(held, 3, 3), "-") << "the snapshot does not see the write";
    EXPECT_EQ(cell(d, 3, 3), "x");
}

// Several ways of writing to a copy, each checked against the original: assigning, adding, erasing
// and changing through a reference.
TEST(CellStore, CopiesShareBlocksUntilOneIsWritten) {
    CellStore a;
    // 200 rows with cells in columns 0, 100 and 200, so the 600 cells lie spread out rather than
    // in one dense patch.
    for (std::uint32_t r = 0; r < 200; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) a.insert_or_assign({r, c * 100}, std::to_string(r));
    EXPECT_EQ(a.size(), 600u);
    CellStore b = a;
    b.insert_or_assign({5, 0}, "changed");
    b.insert_or_assign({4000000000u, 4000000000u}, "far");
    // Erase returns how many cells went, so a second try on the same key gives 0 and must not
    // lower the size again.
    EXPECT_EQ(b.erase({6, 0}), 1u);
    EXPECT_EQ(b.erase({6, 0}), 0u);
    // The reference from the index operator is written through, so the store has to stop sharing
    // that text before handing it out; otherwise a would read "7!" as well.
    b[{7, 0}] += "!";
    EXPECT_EQ(a.at({5, 0}), "5") << "the copy's write stays in the copy";
    EXPECT_EQ(a.at({6, 0}), "6");
    EXPECT_EQ(a.at({7, 0}), "7");
    EXPECT_EQ(b.at({5, 0}), "changed");
    EXPECT_EQ(b.at({7, 0}), "7!");
    EXPECT_FALSE(b.contains({6, 0}));
    // Overwriting (5, 0) and (7, 0) leaves the size alone, the far cell adds one and the erased
    // cell takes one away: 600 + 1 - 1.
    EXPECT_EQ(b.size(), 600u);
    std::size_t seen = 0;
    for (const auto& [key, text] : b) {
        ++seen;
        // Looking each visited key up again checks that iteration puts together the right row and
        // column, also for the cell at 4000000000.
        EXPECT_EQ(b.at(key), text);
    }
    EXPECT_EQ(seen, b.size()) << "iteration visits every cell once";
    EXPECT_FALSE(a == b);
    CellStore c = a.deep_copy();
    EXPECT_TRUE(c == a);
    // Clearing the deep copy must leave the original at its full 600 cells, checked two lines on.
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(a.size(), 600u);
    // at throws for a missing key, where get, used by cell() above, returns null.
    EXPECT_THROW((void)a.at({999, 999}), std::out_of_range);
}

}  // namespace
}  // namespace collab
