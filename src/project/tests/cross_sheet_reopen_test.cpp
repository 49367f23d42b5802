// Sheets whose names need quoting, read by formulas of another sheet, saved
// with the window's Save (a project file, a workbook) and opened again: the
// formulas keep their texts and values, and an edit of the read sheet after
// opening reaches them; undo returns the value before.

#include <string>
#include <vector>

#include "src/actions/app_actions.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

struct CrossTyped {
    uint64_t row;
    uint64_t col;
    const char* text;
};

// On "Data"; the other sheets hold their name in A1 and their number in B1.
const std::vector<CrossTyped> kFormulas = {
    {0, 2, "='Q1 ''Plan'''!B1*10"},
    {1, 2, "='2024-Ü 日本'!B1+'Q1 ''Plan'''!B1"},
    {2, 2, "=SUM('Q1 ''Plan'''!B1:B2)"},
    {3, 2, "='Q1 ''Plan'''!A1&\"|\"&'2024-Ü 日本'!A1"},
    {4, 2, "=C1+C2"},
};

class CrossSheetReopen : public ProjectFixture {
protected:
    void open(const std::filesystem::path& path) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.confirm_unsaved_changes(project_action::OpenPath{path}, &win(), cx);
        });
    }
    void reopen(const std::filesystem::path& path) {
        win().dispatch_action(ui::Action(zorbel::NewProject));
        settle();
        win().dispatch_action(open_recent_project_action(path.string()));
        settle();
    }
    std::vector<std::string> shown(size_t index) {
        std::vector<std::string> out;
        for (const CrossTyped& t : kFormulas)
            out.push_back(sheet_at(0, index).read().cell_input_text(t.row, t.col) + " = " +
                          text_at(0, index, t.row, t.col));
        return out;
    }
    // Typed into a file `name` (its extension picks the format), saved,
    // reopened, edited and undone.
    void check(const std::string& name) {
        const std::vector<std::string> expected = {
            "='Q1 ''Plan'''!B1*10 = 20",
            "='2024-Ü 日本'!B1+'Q1 ''Plan'''!B1 = 5",
            "=SUM('Q1 ''Plan'''!B1:B2) = 2",
            "='Q1 ''Plan'''!A1&\"|\"&'2024-Ü 日本'!A1 = Q1 'Plan'|2024-Ü 日本",
            "=C1+C2 = 25",
        };
        save_fixture(sheets_project({"Data", "Q1 'Plan'", "2024-Ü 日本"}), file(name));
        open(file(name));
        ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Q1 'Plan'", "2024-Ü 日本"}));
        for (const CrossTyped& t : kFormulas) type_into(0, 0, t.row, t.col, t.text);
        ASSERT_EQ(shown(0), expected);

        // Save keeps a workbook a workbook.
        win().dispatch_action(ui::Action(zorbel::SaveProject));
        settle();
        EXPECT_FALSE(state().has_unsaved_changes(app));
        reopen(file(name));
        ASSERT_EQ(names(), (std::vector<std::string>{"Data", "Q1 'Plan'", "2024-Ü 日本"}));
        EXPECT_EQ(shown(0), expected);

        type_into(0, 1, 0, 1, "7");
        EXPECT_EQ(text_at(0, 0, 0, 2), "70");
        EXPECT_EQ(text_at(0, 0, 1, 2), "10");
        EXPECT_EQ(text_at(0, 0, 2, 2), "7");
        EXPECT_EQ(text_at(0, 0, 4, 2), "80");
        sheet_at(0, 1).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            t.undo();
            scx.notify();
        });
        settle();
        EXPECT_EQ(text_at(0, 1, 0, 1), "2");
        EXPECT_EQ(shown(0), expected);
    }
};

TEST_F(CrossSheetReopen, FormulasReadingQuotedSheetsComeBackFromAProjectFile) { check("cross.vantor"); }

TEST_F(CrossSheetReopen, FormulasReadingQuotedSheetsComeBackFromAWorkbook) { check("cross.xlsx"); }

}  // namespace
}  // namespace vantorix::testing
