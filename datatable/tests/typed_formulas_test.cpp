// Formulas of the by-name functions typed into an in-memory sheet through the
// commit path and recalculated as the user meets them: whole columns cover
// the sheet's used rows, volatile reads through INDIRECT and OFFSET follow
// their targets, and the function families answer as the sheet shows them.
#include "datatable/commit.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace datatable {
namespace {

using testing::at;

// A sheet whose background recalculations run when the test says so.
class TypedSheet {
public:
    TypedSheet() : queue_(std::make_shared<testing::HostQueue>()), sheet_(std::make_unique<testing::QueueHost>(queue_)) {}

    // Types the text into the cell and lets every recalculation finish.
    TypedSheet& type(std::string_view a1, std::string text) {
        const Cell c = at(a1);
        EXPECT_FALSE(enter_cell_text(sheet_, c.row, c.col, std::move(text))) << a1;
        testing::drain(*queue_, sheet_);
        return *this;
    }

    std::string shown(std::string_view a1) const {
        const Cell c = at(a1);
        return sheet_.stored_value_text(c.row, c.col);
    }

    // The value a formula typed into a scratch cell shows; the cell is
    // cleared again afterwards.
    std::string eval(std::string formula, std::string_view scratch = "Z1") {
        type(scratch, std::move(formula));
        std::string out = shown(scratch);
        type(scratch, "");
        return out;
    }

    DataTable& table() { return sheet_; }

private:
    std::shared_ptr<testing::HostQueue> queue_;
    DataTable sheet_;
};

TEST(TypedFormulas, WholeColumnsOnTheGeneralPathCoverTheUsedRows) {
    TypedSheet s;
    s.type("A1", "5").type("A2", "42").type("A3", "3").type("A4", "7");
    s.type("B1", "a").type("B3", "c");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=REDUCE(0,A:A,LAMBDA(acc,x,acc+x))", "57"},
        {"=TEXTJOIN(\",\",TRUE,A:A)", "5,42,3,7"},
        {"=TEXTJOIN(\"-\",FALSE,B:B)", "a--c-"},
        {"=MATCH(42,A:A,0)", "2"},
        {"=MATCH(42,A:A,0)&PROPER(\"\")", "2"},
        {"=MATCH(7,A:A,0)&PROPER(\"\")", "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.formula), c.shown) << c.formula;
}

}  // namespace
}  // namespace datatable
