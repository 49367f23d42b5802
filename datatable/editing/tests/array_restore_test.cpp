// A loaded sheet's array formulas given their blocks back: saved sample
// draws bit for bit, blocks by their saved extents (a user's data beside
// them untouched), measured blocks in files without extents, and blocks
// rebuilt from their saved texts when nothing evaluates them.
#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_restore.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <map>

namespace datatable {
namespace {

using testing::at;

// A sheet as a project load leaves it: its texts installed whole.
struct Loaded {
    std::shared_ptr<testing::HostQueue> queue = std::make_shared<testing::HostQueue>();
    DataTable table{std::make_unique<testing::QueueHost>(queue)};
    CellKeyed<std::string> saved_values;
    SavedArrayBlocks saved_blocks;

    explicit Loaded(std::initializer_list<std::pair<const char*, const char*>> cells) {
        auto texts = std::make_shared<CellTextMap>();
        for (const auto& [a1, text] : cells) (*texts)[at(a1)] = text;
        table.content.cell_texts = texts;
        table.rebuild_cell_store();
        install_array_functions(table);
    }
    void block(const char* a1, uint64_t rows, uint64_t cols) {
        const Cell a = at(a1);
        saved_blocks.blocks[a] = FormulaCacheEntry{"", "", "", a.row + rows, a.col, cols, false};
        saved_blocks.complete = true;
    }
    void restore() { restore_array_results(table, saved_values, saved_blocks); }
    std::string text(const char* a1) const {
        auto it = table.content.cell_texts->find(at(a1));
        return it == table.content.cell_texts->end() ? std::string("<none>") : it->second;
    }
    std::string shown(const char* a1) const { return table.stored_value_text(at(a1).row, at(a1).col); }
    double number(const char* a1) const {
        auto it = table.content.cell_values->find(at(a1));
        EXPECT_TRUE(it != table.content.cell_values->end() && it->second.is_number()) << a1;
        return it == table.content.cell_values->end() || !it->second.is_number() ? 0.0 : it->second.as_number();
    }
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::initializer_list<std::pair<const char*, const char*>> kSource = {
    {"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"},
};

TEST(ArrayRestore, AnchorTexts) {
    EXPECT_TRUE(is_array_anchor_text("=sample(A1:A10, 3)"));
    EXPECT_TRUE(is_array_anchor_text("=SAMPLE.NORMAL(3, 0, 1)"));
    EXPECT_TRUE(is_array_anchor_text("=Map(A1:A2, LAMBDA(x, x))"));
    EXPECT_TRUE(is_array_anchor_text("=A:A*2"));
    EXPECT_FALSE(is_array_anchor_text("=SUM(A1:A3)"));
    EXPECT_FALSE(is_array_anchor_text("SAMPLE(A1:A3, 2)"));
    // Every array function in any case; other formulas are none.
    for (const char* name : {"SEQUENCE(3)", "RANDARRAY(2)", "RANDOMARRAY(2)", "UNIQUE(A1:A3)", "SORT(A1:A3)",
                             "SORTBY(A1:A3, B1:B3)", "FILTER(A1:A3, B1:B3)", "EXPAND(A1, 2)", "TAKE(A1:A3, 1)",
                             "DROP(A1:A3, 1)", "VSTACK(1, 2)", "HSTACK(1, 2)", "SOFTMAX(A1:A3)",
                             "SCAN(0, A1:A3, LAMBDA(a, b, a + b))", "MAP(A1:A2, LAMBDA(x, x))",
                             "BYROW(A1:A2, LAMBDA(r, r))", "BYCOL(A1:B1, LAMBDA(c, c))", "SAMPLE(A1:A3, 2)"}) {
        std::string lower = std::string("=") + name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(is_array_anchor_text(std::string("=") + name)) << name;
        EXPECT_TRUE(is_array_anchor_text(lower)) << lower;
    }
    for (const char* text : {"=B2*2", "=ABS(-1)", "=1+2", "=", "=S", "=SEQUENC(3)", "=TODAY()"})
        EXPECT_FALSE(is_array_anchor_text(text)) << text;
}

TEST(ArrayRestore, ASavedSampleComesBackBitForBit) {
    for (bool lower : {false, true}) {
        Loaded s(kSource);
        const char* formula = lower ? "=sample(A1:A5, 3)" : "=SAMPLE(A1:A5, 3)";
        auto texts = std::make_shared<CellTextMap>(*s.table.content.cell_texts);
        (*texts)[at("C1")] = formula;
        (*texts)[at("C2")] = "0.30000000000000004";
        (*texts)[at("C3")] = "2.5e-308";
        s.table.content.cell_texts = texts;
        s.saved_values[at("C1")] = "0.1";
        s.restore();
        EXPECT_TRUE(same_bits(s.number("C1"), 0.1)) << formula;
        EXPECT_TRUE(same_bits(s.number("C2"), 0.30000000000000004)) << formula;
        EXPECT_TRUE(same_bits(s.number("C3"), 2.5e-308)) << formula;
        EXPECT_EQ(s.text("C2"), "<none>");
        EXPECT_EQ(s.table.spill.spill_anchors->at(at("C3")), at("C1"));
        EXPECT_EQ(s.table.spill.formula_cache.at(at("C1")).end_row, 3u);
        EXPECT_TRUE(s.table.history.undo_stack.empty());
    }
}

TEST(ArrayRestore, ASampleMissingASavedTextIsDrawnAnew) {
    Loaded s(kSource);
    auto texts = std::make_shared<CellTextMap>(*s.table.content.cell_texts);
    (*texts)[at("C1")] = "=SAMPLE(A1:A5, 3)";
    (*texts)[at("C2")] = "0.5";
    s.table.content.cell_texts = texts;
    s.saved_values[at("C1")] = "0.25";
    s.restore();
    for (const char* cell : {"C1", "C2", "C3"}) {
        const double v = s.number(cell);
        EXPECT_TRUE(v >= 1 && v <= 5 && v == static_cast<int>(v)) << cell << " " << v;
    }
}

TEST(ArrayRestore, SavedExtentsLeaveAUsersDataBesideAnAnchorAlone) {
    Loaded s({{"A1", "1"}, {"A2", "2"}, {"C1", "=MAP(A1:A2, LAMBDA(x, x*10))"}, {"C2", "20"}, {"D1", "mine"}, {"D2", "too"}});
    s.saved_values[at("C1")] = "10";
    s.block("C1", 2, 1);
    s.restore();
    EXPECT_EQ(s.text("D1"), "mine");
    EXPECT_EQ(s.text("D2"), "too");
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("D1")));
    EXPECT_EQ(s.shown("C1"), "10");
    EXPECT_EQ(s.shown("C2"), "20");
    EXPECT_EQ(s.table.spill.spill_anchors->at(at("C2")), at("C1"));
}

TEST(ArrayRestore, AMeasuredBlockGivesBackWhatItsFormulaDoesNotFill) {
    // No extents saved: the user's texts right of the MAP anchor are
    // measured into its block, but the block drawn anew is one column wide.
    Loaded s({{"A1", "1"}, {"A2", "2"}, {"C1", "=MAP(A1:A2, LAMBDA(x, x*10))"}, {"C2", "20"}, {"D1", "mine"}});
    s.restore();
    EXPECT_EQ(s.text("D1"), "mine");
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("D1")));
    EXPECT_EQ(s.shown("C2"), "20");
}

TEST(ArrayRestore, AMeasuredBlockStopsAtAFormula) {
    // A file without extents: the plain texts below the anchor up to the
    // first formula are its block.
    Loaded s({{"A1", "3"}, {"A2", "1"}, {"E1", "=SORT(A1:A2)"}, {"E2", "3"}, {"E3", "=A1+1"}, {"E4", "9"}});
    s.restore();
    EXPECT_EQ(s.text("E3"), "=A1+1");
    EXPECT_EQ(s.text("E4"), "9");
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("E4")));
    EXPECT_EQ(s.shown("E1"), "1");
    EXPECT_EQ(s.shown("E2"), "3");
}

TEST(ArrayRestore, ABlockNothingEvaluatesIsRebuiltFromItsTexts) {
    // Measured 2 × 3: a sort by a column the range lacks cannot be drawn.
    Loaded wide({{"C1", "=SORT(A1:A2, 9)"}, {"D1", "b"}, {"E1", "c"}, {"C2", "d"}, {"D2", "e"}, {"E2", "f"}});
    wide.saved_values[at("C1")] = "a";
    wide.restore();
    EXPECT_EQ(wide.table.spill.formula_cache.at(at("C1")).kind, "DYN_ARRAY");
    EXPECT_EQ(wide.table.spill.formula_cache.at(at("C1")).end_row, 2u);
    EXPECT_EQ(wide.table.spill.formula_cache.at(at("C1")).ncols, 3u);
    EXPECT_EQ(wide.text("C1"), "=SORT(A1:A2, 9)");
    EXPECT_EQ(wide.shown("C1"), "a");
    EXPECT_EQ(wide.shown("E2"), "f");
    EXPECT_EQ(wide.table.spill.spill_anchors->at(at("E2")), at("C1"));

    Loaded tall({{"C1", "=SORT(A1:A2, 9)"}, {"C2", "7"}, {"C3", "8"}});
    tall.restore();
    EXPECT_EQ(tall.table.spill.formula_cache.at(at("C1")).kind, "DYN_ARRAY");
    EXPECT_EQ(tall.shown("C3"), "8");
    EXPECT_EQ(tall.table.spill.spill_anchors->at(at("C2")), at("C1"));
}

TEST(ArrayRestore, ABlockWhoseFormulaFixesItsSizeIsNotMeasured) {
    // EXPAND(…, 2) of three rows cannot be drawn; measured, the user's text
    // right of the anchor would become part of the block rebuilt from the
    // saved texts. Its size is fixed by its arguments: 2 × 1.
    Loaded s({{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"C1", "=EXPAND(A1:A3, 2)"}, {"D1", "mine"}, {"D2", "too"}});
    s.restore();
    EXPECT_EQ(s.text("D1"), "mine");
    EXPECT_EQ(s.text("D2"), "too");
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("D1")));
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("D2")));

    // A fixed 2 × 2 SEQUENCE whose saved block has an empty cell: the texts
    // past the gap are the block's too, and it is drawn whole again.
    Loaded q({{"C1", "=SEQUENCE(2, 2)"}, {"D1", "2"}, {"C2", ""}, {"D2", "4"}});
    q.restore();
    EXPECT_EQ(q.shown("C2"), "3");
    EXPECT_EQ(q.shown("D2"), "4");
    EXPECT_EQ(q.table.spill.spill_anchors->at(at("D2")), at("C1"));
}

TEST(ArrayRestore, AWholeListSizesEveryAnchorAndAPartOneOnlyThoseItNames) {
    // A whole list that leaves an anchor out: the anchor had a one-cell
    // result when saved (its block blocked by the user's text below), so
    // that text is never measured into a block it would then lose.
    Loaded whole({{"A1", "3"}, {"A2", "1"}, {"F1", "=SORT(A1:A2)"}, {"F2", "mine"}});
    whole.saved_values[at("F1")] = "#SPILL!";
    whole.saved_blocks.complete = true;
    whole.restore();
    EXPECT_EQ(whole.text("F2"), "mine");
    EXPECT_FALSE(whole.table.spill.spill_anchors->count(at("F2")));
    EXPECT_EQ(whole.shown("F1"), "#SPILL!");

    // A list that is not whole (a record of it did not read): the anchor
    // it names keeps its extent, the user's data beside it untouched; the
    // one it does not name is measured as in a file without a list.
    Loaded part({{"A1", "1"}, {"A2", "2"}, {"C1", "=MAP(A1:A2, LAMBDA(x, x*10))"}, {"C2", "20"}, {"D1", "mine"},
                 {"D2", "too"}, {"F1", "=SORT(A1:A2)"}, {"F2", "2"}});
    part.saved_values[at("C1")] = "10";
    part.block("C1", 2, 1);
    part.saved_blocks.complete = false;
    part.restore();
    EXPECT_EQ(part.text("D1"), "mine");
    EXPECT_EQ(part.text("D2"), "too");
    EXPECT_EQ(part.shown("C2"), "20");
    EXPECT_EQ(part.shown("F1"), "1");
    EXPECT_EQ(part.shown("F2"), "2");
    EXPECT_EQ(part.table.spill.spill_anchors->at(at("F2")), at("F1"));
}

TEST(ArrayRestore, AnExtentPastTheSheetTakesOnlyWhatIsThere) {
    // A damaged extent of a billion rows and columns costs no more than the
    // cells the sheet holds, and the texts it reached are given back.
    Loaded s({{"A1", "3"}, {"A2", "1"}, {"C1", "=SORT(A1:A2)"}, {"C2", "3"}, {"E5", "mine"}});
    s.block("C1", 1'000'000'000, 1'000'000'000);
    s.restore();
    EXPECT_EQ(s.shown("C1"), "1");
    EXPECT_EQ(s.shown("C2"), "3");
    EXPECT_EQ(s.text("E5"), "mine");
    EXPECT_FALSE(s.table.spill.spill_anchors->count(at("E5")));
}

// Blocks that read each other's results, each anchor's calls counted by
// the other sheet it also reads (one read of three cells per evaluation).
struct Chained : Loaded {
    std::shared_ptr<std::map<std::string, int>> reads = std::make_shared<std::map<std::string, int>>();
    explicit Chained(std::initializer_list<std::pair<const char*, const char*>> cells) : Loaded(cells) {
        table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
            [reads = reads](std::string_view sheet, uint32_t, uint32_t) {
                ++(*reads)[std::string(sheet)];
                return std::string("5");
            });
    }
    int evaluations(const char* sheet) const { return reads->count(sheet) ? reads->at(sheet) / 3 : 0; }
};

TEST(ArrayRestore, RestorePassesStopAtThreeAndWhenNothingMoves) {
    // Anchors come in row order, so each head comes before the block it
    // reads. Until that block is back its cells hold at most the anchor's
    // saved value, so the head waits for a later pass instead of drawing
    // from part of it. A chain of three settles in the third pass: its head
    // is drawn anew (once) over stale saved texts. In a chain of four the
    // third pass settles all but the head, which is not tried a fourth time
    // and is rebuilt from its saved texts, never drawn.
    Chained s({{"C1", "=FILTER(T1!A1:A3, C11:C13>0)"}, {"C2", "20"}, {"C3", "30"},
               {"C11", "=FILTER(T2!A1:A3, C21:C23>0)"}, {"C12", "5"}, {"C13", "5"},
               {"C21", "=SEQUENCE(3)"}, {"C22", "2"}, {"C23", "3"},
               {"E1", "=FILTER(H1!A1:A3, E11:E13>0)"}, {"E2", "20"}, {"E3", "30"},
               {"E11", "=FILTER(H2!A1:A3, E21:E23>0)"}, {"E12", "5"}, {"E13", "5"},
               {"E21", "=FILTER(H3!A1:A3, E31:E33>0)"}, {"E22", "5"}, {"E23", "5"},
               {"E31", "=SEQUENCE(3)"}, {"E32", "2"}, {"E33", "3"}});
    for (const char* a : {"C1", "E1"}) s.saved_values[at(a)] = "10";
    for (const char* a : {"C11", "E11", "E21"}) s.saved_values[at(a)] = "5";
    for (const char* a : {"C21", "E31"}) s.saved_values[at(a)] = "1";
    for (const char* a : {"C1", "C11", "C21", "E1", "E11", "E21", "E31"}) s.block(a, 3, 1);
    // The saved values stand in the anchors as a load leaves them.
    for (const auto& [cell, value] : s.saved_values) s.table.store_result_text(cell.row, cell.col, value);
    s.restore();
    const struct {
        const char* sheet;
        int evaluations;
    } tried[] = {{"T1", 1}, {"T2", 1}, {"H1", 0}, {"H2", 1}, {"H3", 1}};
    for (const auto& t : tried) EXPECT_EQ(s.evaluations(t.sheet), t.evaluations) << t.sheet;
    for (const char* cell : {"C1", "C2", "C3", "C11", "C12", "C13", "E11", "E12", "E13"})
        EXPECT_EQ(s.shown(cell), "5") << cell;
    for (const char* cell : {"C3", "C13"}) EXPECT_TRUE(s.table.spill.spill_anchors->count(at(cell))) << cell;
    EXPECT_EQ(s.shown("E1"), "10");
    EXPECT_EQ(s.shown("E2"), "20");
    EXPECT_EQ(s.shown("E3"), "30");
    EXPECT_EQ(s.table.spill.spill_anchors->at(at("E3")), at("E1"));

    // A pair reading each other's blocks never settles: no pass makes
    // progress, and both are rebuilt from their saved texts, never drawn.
    Chained pair({{"I1", "=FILTER(P!A1:A3, K1:K3>0)"}, {"I2", "2"}, {"I3", "3"},
                  {"K1", "=FILTER(Q!A1:A3, I1:I3>0)"}, {"K2", "8"}, {"K3", "9"}});
    pair.saved_values[at("I1")] = "1";
    pair.saved_values[at("K1")] = "7";
    for (const auto& [cell, value] : pair.saved_values) pair.table.store_result_text(cell.row, cell.col, value);
    pair.block("I1", 3, 1);
    pair.block("K1", 3, 1);
    pair.restore();
    EXPECT_EQ(pair.evaluations("P"), 0);
    EXPECT_EQ(pair.evaluations("Q"), 0);
    const char* kept[][2] = {{"I1", "1"}, {"I2", "2"}, {"I3", "3"}, {"K1", "7"}, {"K2", "8"}, {"K3", "9"}};
    for (const auto& [cell, value] : kept) EXPECT_EQ(pair.shown(cell), value) << cell;
    EXPECT_EQ(pair.table.spill.spill_anchors->at(at("I3")), at("I1"));
    EXPECT_EQ(pair.table.spill.spill_anchors->at(at("K3")), at("K1"));
}

TEST(ArrayRestore, ASheetWithoutArrayFormulasIsLeftAlone) {
    Loaded s({{"A1", "1"}, {"A2", "=A1*2"}});
    const auto before = s.table.content.cell_texts;
    s.restore();
    EXPECT_EQ(s.table.content.cell_texts, before);
}

}  // namespace
}  // namespace datatable
