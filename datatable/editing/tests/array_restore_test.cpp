// A loaded sheet's array formulas given their blocks back: saved sample
// draws bit for bit, blocks by their saved extents (a user's data beside
// them untouched), measured blocks in files without extents, and blocks
// rebuilt from their saved texts when nothing evaluates them.
#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_restore.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace datatable {
namespace {

using testing::at;

// A sheet as a project load leaves it: its texts installed whole.
struct Loaded {
    std::shared_ptr<testing::HostQueue> queue = std::make_shared<testing::HostQueue>();
    DataTable table{std::make_unique<testing::QueueHost>(queue)};
    CellKeyed<std::string> saved_values;
    CellKeyed<FormulaCacheEntry> saved_blocks;

    explicit Loaded(std::initializer_list<std::pair<const char*, const char*>> cells) {
        auto texts = std::make_shared<CellTextMap>();
        for (const auto& [a1, text] : cells) (*texts)[at(a1)] = text;
        table.content.cell_texts = texts;
        table.rebuild_cell_store();
        install_array_functions(table);
    }
    void block(const char* a1, uint64_t rows, uint64_t cols) {
        const Cell a = at(a1);
        saved_blocks[a] = FormulaCacheEntry{"", "", "", a.row + rows, a.col, cols, false};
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

TEST(ArrayRestore, ASheetWithoutArrayFormulasIsLeftAlone) {
    Loaded s({{"A1", "1"}, {"A2", "=A1*2"}});
    const auto before = s.table.content.cell_texts;
    s.restore();
    EXPECT_EQ(s.table.content.cell_texts, before);
}

}  // namespace
}  // namespace datatable
