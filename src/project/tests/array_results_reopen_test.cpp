// Array formulas typed into a sheet, saved with Ctrl+S and opened again:
// every block comes back over exactly the cells it covered, the user's texts
// beside and below the blocks stay the user's, and nothing shows "#SPILL!"
// that did not before. Files without the blocks' extents (older ones) and
// files whose extents are damaged open by sizing the blocks from their
// formulas and the texts beside them; blocks that read each other's results
// are restored in up to three passes.

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "projectdef/tests/log_lines.h"
#include "src/actions/app_actions.h"
#include "src/actions/default_keys.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

using datatable::Cell;

struct Typed {
    uint64_t row;
    uint64_t col;
    const char* text;
};

// Data in A1:B6 (A3 left empty), and beside it: a SEQUENCE; a FILTER and a
// UNIQUE whose results have an empty cell in their first column; a SORT
// with the user's notes right beside it; a MAP with the user's texts below
// and right of it; a SAMPLE whose draw must come back as drawn; array
// arithmetic over a range; plain formulas, one of them reading a block.
const std::vector<Typed> kSheet = {
    {0, 0, "pear"}, {1, 0, "apple"}, {3, 0, "fig"}, {4, 0, "apple"}, {5, 0, "kiwi"},
    {0, 1, "4"},    {1, 1, "2"},     {2, 1, "7"},   {3, 1, "1"},     {4, 1, "9"},    {5, 1, "3"},
    {0, 3, "=SEQUENCE(3, 2)"},
    {0, 6, "=FILTER(A1:B6, B1:B6>2)"},
    {0, 9, "=UNIQUE(A1:A6)"},
    {0, 11, "=SORT(B1:B6)"},
    {0, 12, "note"}, {1, 12, "mine"}, {2, 12, "keep"},
    {0, 14, "=MAP(B1:B3, LAMBDA(x, (x * 10)))"},  // as the file writes a lambda
    {3, 14, "total"}, {0, 15, "side"},
    {0, 17, "=SAMPLE(B1:B6, 3)"},
    {0, 19, "=B1:B6*2"},
    {6, 3, "=D1+E3"}, {7, 0, "=B1*2+B2"},
};
// The blocks that sheet draws, anchor and size.
const std::vector<projectdef::ArrayBlockRecord> kBlocks = {
    {0, 3, 3, 2}, {0, 6, 4, 2}, {0, 9, 5, 1}, {0, 11, 6, 1}, {0, 14, 3, 1}, {0, 17, 3, 1}, {0, 19, 6, 1},
};
// The same sheet without the blocks whose first column has a gap, which
// only their saved extents size right.
std::vector<Typed> measurable_sheet() {
    std::vector<Typed> out;
    for (const Typed& t : kSheet)
        if (t.col != 6 && t.col != 9) out.push_back(t);
    return out;
}

constexpr uint64_t kRows = 8;
constexpr uint64_t kCols = 20;

// What the sheet shows and holds: each cell's value and its own text, and
// which cells belong to which block.
struct Shown {
    std::vector<std::string> values;
    std::vector<std::string> texts;
    std::vector<std::pair<Cell, Cell>> spilled;
    bool operator==(const Shown&) const = default;
};

class ArrayResultsReopen : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        ASSERT_TRUE(bind_default_keys(app).ok());
    }
    void type_sheet(const std::vector<Typed>& cells) {
        for (const Typed& t : cells) type_into(0, 0, t.row, t.col, t.text);
    }
    Shown shown() {
        const DataTable& t = sheet_at(0, 0).read();
        Shown s;
        for (uint64_t r = 0; r < kRows; ++r) {
            for (uint64_t c = 0; c < kCols; ++c) {
                s.values.push_back(t.stored_value_text(r, c));
                auto text = t.content.cell_texts->find(Cell{r, c});
                const bool spilled = t.spill.spill_anchors->count(Cell{r, c}) > 0;
                // A spilled cell's text is the block's, not the user's.
                s.texts.push_back(text == t.content.cell_texts->end() || spilled ? std::string() : text->second);
            }
        }
        for (const auto& [cell, anchor] : *t.spill.spill_anchors) s.spilled.emplace_back(cell, anchor);
        std::sort(s.spilled.begin(), s.spilled.end(), [](const auto& a, const auto& b) {
            return std::tie(a.first.row, a.first.col) < std::tie(b.first.row, b.first.col);
        });
        return s;
    }
    static std::vector<std::string> blocked(const Shown& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s.values.size(); ++i)
            if (s.values[i] == "#SPILL!") out.push_back(datatable::column_label(i % kCols) + std::to_string(i / kCols + 1));
        return out;
    }
    // Ctrl+S pressed on the sheet's grid (the keyboard's place once a sheet
    // is open); a project never saved asks where, and the answer is `path`.
    void save_with_ctrl_s(const std::filesystem::path& path) {
        desktop.answers.push_back(std::vector<std::string>{path.string()});
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.focus_active_sheet = true;
            cx.notify();
        });
        draw();
        ASSERT_EQ(win().focused(), state().active_sheet()->read().frame.focus_handle.id());
        EXPECT_TRUE(win().simulate_keystrokes("ctrl-s"));
        settle();
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    void reopen(const std::filesystem::path& path) {
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        win().dispatch_action(open_recent_project_action(path.string()));
        settle();
    }
    // The saved file read back, changed by `change` and written again.
    std::filesystem::path rewritten(const std::filesystem::path& path, const std::string& name,
                                    const std::function<void(projectdef::ProjectSheet&)>& change) {
        auto project = projectdef::project_open(path.string(), std::nullopt);
        EXPECT_TRUE(project) << project.message();
        if (!project) return path;
        change(project->sheets.at(0));
        const std::filesystem::path out = file(name);
        save_fixture(*project, out);
        return out;
    }
};

TEST_F(ArrayResultsReopen, EveryBlockComesBackOverItsOwnCells) {
    type_sheet(kSheet);
    const Shown before = shown();
    ASSERT_TRUE(blocked(before).empty()) << blocked(before).front();
    ASSERT_EQ(before.values[0 * kCols + 6], "pear");
    ASSERT_EQ(before.values[1 * kCols + 6], "");  // the FILTER's gap
    ASSERT_EQ(before.values[3 * kCols + 7], "3");
    ASSERT_EQ(before.values[2 * kCols + 19], "14");
    ASSERT_EQ(before.values[6 * kCols + 3], "7");
    ASSERT_EQ(before.values[7 * kCols + 0], "10");

    const std::filesystem::path path = file("arrays.vantor");
    save_with_ctrl_s(path);
    // The file carries each block's extent.
    auto saved = projectdef::project_open(path.string(), std::nullopt);
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_TRUE(saved->sheets.at(0).array_blocks_complete);
    EXPECT_EQ(saved->sheets.at(0).array_blocks, kBlocks);

    reopen(path);
    const Shown after = shown();
    EXPECT_TRUE(blocked(after).empty()) << blocked(after).front();
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(after.spilled, before.spilled);
    EXPECT_TRUE(messages().empty()) << messages().front();
}

// Blocks that showed an error when saved (a FILTER with no row to keep yet,
// one kept from spilling) show it again after reopening, and draw once what
// they read, or what was in their way, changes.
TEST_F(ArrayResultsReopen, BlocksThatFailedComeBackFailedAndDrawOnceTheirCellsChange) {
    type_sheet({{0, 1, "4"}, {1, 1, "2"}, {0, 3, "=FILTER(B1:B2, B1:B2>5)"}, {0, 5, "=SORT(B1:B2)"}, {1, 5, "note"}});
    const Shown before = shown();
    ASSERT_EQ(before.values[0 * kCols + 3], "#ERROR!");
    ASSERT_EQ(before.values[0 * kCols + 5], "#SPILL!");
    const std::filesystem::path path = file("failed.vantor");
    save_with_ctrl_s(path);
    reopen(path);
    const Shown after = shown();
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.texts, before.texts);
    type_into(0, 0, 1, 1, "8");
    type_into(0, 0, 1, 5, "");
    settle();
    const Shown edited = shown();
    EXPECT_EQ(edited.values[0 * kCols + 3], "8");
    EXPECT_EQ(edited.values[0 * kCols + 5], "4");
    EXPECT_EQ(edited.values[1 * kCols + 5], "8");
}

// Files the blocks' extents do not size: an older file without them, and
// one whose extents are damaged (no cells, larger than any block, a second
// one for an anchor, one at a user's text). Each anchor the file does not
// size is sized the old way; the others keep their saved extents, so the
// blocks with a gap still come back whole beside the damaged ones.
TEST_F(ArrayResultsReopen, FilesWithoutUsableExtentsOpenAsBefore) {
    struct Case {
        const char* name;
        bool whole_sheet;
        std::function<void(projectdef::ProjectSheet&)> change;
        size_t warnings;
    };
    const Case cases[] = {
        {"older file", false,
         [](projectdef::ProjectSheet& s) {
             s.array_blocks.clear();
             s.array_blocks_complete = false;
         },
         0},
        {"damaged extents", true,
         [](projectdef::ProjectSheet& s) {
             for (projectdef::ArrayBlockRecord& b : s.array_blocks) {
                 if (b.col == 11) b.rows = 0;                  // the SORT: no cells
                 if (b.col == 14) b.rows = uint64_t{1} << 40;  // the MAP: past any block
             }
             s.array_blocks.push_back({0, 3, 7, 7});   // a second one for the SEQUENCE
             s.array_blocks.push_back({0, 12, 3, 1});  // at the user's note
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        type_sheet(c.whole_sheet ? kSheet : measurable_sheet());
        const Shown before = shown();
        ASSERT_TRUE(blocked(before).empty()) << blocked(before).front();
        const std::filesystem::path path = file(std::string(c.name) + ".vantor");
        save_with_ctrl_s(path);
        const std::filesystem::path changed = rewritten(path, std::string(c.name) + " changed.vantor", c.change);

        projectdef::testing::LogLines log;
        reopen(changed);
        const Shown after = shown();
        EXPECT_TRUE(blocked(after).empty()) << blocked(after).front();
        EXPECT_EQ(after.values, before.values);
        EXPECT_EQ(after.texts, before.texts);
        EXPECT_EQ(after.spilled, before.spilled);
        size_t warned = 0;
        for (const std::string& line : log.lines()) warned += line.find("array block at") != std::string::npos;
        EXPECT_EQ(warned, c.warnings);
    }
}

// Blocks that read each other's blocks, typed sources first. The file is
// then given stale texts for the chains' heads, so that what the reopened
// sheet shows tells whether a head was drawn anew or rebuilt from them.
// Anchors are restored in row order, each head before the block it reads:
// a chain of three settles in the third pass (its head drawn anew), while
// in a chain of four the head is not tried a fourth time and its block
// keeps the file's texts. A pair whose formulas (as the file has them) read each
// other's blocks never settles and is rebuilt from its saved texts.
TEST_F(ArrayResultsReopen, BlocksReadingEachOtherSettleInThreePasses) {
    const std::vector<Typed> cells = {
        {20, 2, "=SEQUENCE(3)"},
        {10, 2, "=FILTER(C21:C23, C21:C23>0)"},
        {0, 2, "=FILTER(C11:C13, C11:C13>0)"},
        {30, 4, "=SEQUENCE(3)"},
        {20, 4, "=FILTER(E31:E33, E31:E33>0)"},
        {10, 4, "=FILTER(E21:E23, E21:E23>0)"},
        {0, 4, "=FILTER(E11:E13, E11:E13>0)"},
        {0, 8, "=SEQUENCE(3)"},
        {0, 10, "=FILTER(I1:I3, I1:I3>0)"},
    };
    type_sheet(cells);
    const auto column = [&](uint64_t row, uint64_t col) {
        std::vector<std::string> out;
        for (uint64_t r = row; r < row + 3; ++r) out.push_back(text_at(0, 0, r, col));
        return out;
    };
    const std::vector<std::string> drawn = {"1", "2", "3"};
    for (uint64_t col : {2, 4, 8, 10}) ASSERT_EQ(column(0, col), drawn) << col;

    const std::filesystem::path path = file("chains.vantor");
    save_with_ctrl_s(path);
    const std::filesystem::path changed = rewritten(path, "chains changed.vantor", [](projectdef::ProjectSheet& s) {
        for (uint64_t col : {2, 4}) {
            s.rows.at(0).at(col) = "10";
            s.rows.at(1).at(col) = "20";
            s.rows.at(2).at(col) = "30";
        }
        for (projectdef::CellEdit& e : s.cell_edits)
            if (e.row == 0 && e.col == 8) e.value = "=FILTER(K1:K3, K1:K3>0)";
    });
    reopen(changed);
    EXPECT_EQ(column(0, 2), drawn);
    // The head's block is the file's (its anchor shows its formula's value
    // once the sheet is recalculated).
    EXPECT_EQ(text_at(0, 0, 1, 4), "20");
    EXPECT_EQ(text_at(0, 0, 2, 4), "30");
    EXPECT_EQ(sheet_at(0, 0).read().spill.spill_anchors->at(Cell{2, 4}), (Cell{0, 4}));
    for (uint64_t row : {10, 20}) EXPECT_EQ(column(row, 4), drawn) << row;
    EXPECT_EQ(column(0, 8), drawn);
    EXPECT_EQ(column(0, 10), drawn);
    EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(0, 8), "=FILTER(K1:K3, K1:K3>0)");
}

// Texts that look like numbers in a block of texts come back as the texts
// they were: a code's "007" is no number 7 after a reopen either.
TEST_F(ArrayResultsReopen, TextsThatLookLikeNumbersComeBackAsTexts) {
    type_sheet({{0, 0, "00123-X"}, {1, 0, "00456-Y"}, {2, 0, "'1e3"}, {0, 3, "=LEFT(A1:A3, 3)"}});
    const auto block = [&] {
        const DataTable& t = sheet_at(0, 0).read();
        return std::vector<std::string>{t.stored_value_text(0, 3), t.stored_value_text(1, 3), t.stored_value_text(2, 3)};
    };
    const std::vector<std::string> expected{"001", "004", "1e3"};
    ASSERT_EQ(block(), expected);
    const std::filesystem::path path = file("codes.vantor");
    save_with_ctrl_s(path);
    reopen(path);
    EXPECT_EQ(block(), expected);
    type_into(0, 0, 0, 5, "=ISTEXT(D1)");
    type_into(0, 0, 1, 5, "=ISTEXT(D2)");
    EXPECT_EQ(sheet_at(0, 0).read().stored_value_text(0, 5), "TRUE");
    EXPECT_EQ(sheet_at(0, 0).read().stored_value_text(1, 5), "TRUE");
}

// A block of texts sorted from formulas' text results, and a lambda's TEXT
// answers, read as those texts in the cells reading them, before and after a
// save and reopen: "001" is three characters long and no number 1.
TEST_F(ArrayResultsReopen, TextResultsInABlockReadAsTextsAfterAReopen) {
    type_sheet({{0, 0, "=LEFT(\"0012\", 3)"}, {1, 0, "=TEXT(5, \"00\")"}, {0, 1, "7"},
                {0, 3, "=SORT(A1:A2)"}, {0, 4, "=MAP(B1, LAMBDA(x, TEXT(x, \"000\")))"},
                {0, 6, "=LEN(D1)&ISTEXT(D1)"}, {1, 6, "=LEN(D2)&ISTEXT(D2)"}, {2, 6, "=LEN(E1)&ISTEXT(E1)"}});
    const auto readers = [&] {
        const DataTable& t = sheet_at(0, 0).read();
        return std::vector<std::string>{t.stored_value_text(0, 6), t.stored_value_text(1, 6), t.stored_value_text(2, 6)};
    };
    const std::vector<std::string> expected{"3TRUE", "2TRUE", "3TRUE"};
    EXPECT_EQ(readers(), expected);
    const std::filesystem::path path = file("texts.vantor");
    save_with_ctrl_s(path);
    reopen(path);
    EXPECT_EQ(readers(), expected);
}

}  // namespace
}  // namespace vantorix::testing
