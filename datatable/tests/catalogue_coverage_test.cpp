// Every function the catalogue documents can be called from a sheet: the
// stack machine has it as a native, the general path answers it (the
// solver, REDUCE, LAMBDA or a function family), or the sheet evaluates it
// as a spill or a sampling fill.
#include "datatable/editing/array_recognizer.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/functions/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

// Whether some call of the name typed into the sheet's Z1 shows an answer
// other than "#NAME?": numbers and ranges at one to six positions, or none.
// The sheet holds numbers in A1:A4 and words in B1:B4.
bool sheet_answers(testing::TypedSheet& sheet, std::string_view name) {
    for (const char* arg : {"1", "A1:A4", "0.5"}) {
        std::string args;
        for (int count = 0; count <= 6; ++count) {
            const std::string shown = sheet.shown(std::string(name) + "(" + args + ")");
            if (!shown.starts_with("#NAME?")) return true;
            args += (count ? ", " : "") + std::string(arg);
        }
    }
    // The lambda applications take a function after their arrays.
    for (const char* args : {"A1:A3, LAMBDA(x, x)", "0, A1:A3, LAMBDA(a, x, a + x)"}) {
        if (!sheet.shown(std::string(name) + "(" + args + ")").starts_with("#NAME?")) return true;
    }
    return false;
}

// Evaluated by the sheet's spill machinery, which the general path never
// sees: the array functions the recognizer takes by name and the lambda
// applications.
const std::set<std::string_view> kSpillEvaluated = {
    "SOFTMAX", "FILTER", "SORT", "SORTBY", "UNIQUE", "SEQUENCE", "EXPAND", "TAKE", "DROP", "VSTACK", "HSTACK",
    "MAP", "SCAN", "BYROW", "BYCOL", "SURV.CURVE", "SURV.CUMHAZ", "SURV.CIF", "BAYES.BETA.CURVE",
};

// Every catalogue name typed into a sheet the way a user types it, through
// the commit and the recalculation: the machine's natives, the general path,
// the spills and the sampling and sequence fills all answer there.
TEST(CatalogueCoverage, EveryDocumentedFunctionIsAnswered) {
    testing::TypedSheet sheet;
    sheet.column('A', {"1", "2", "3", "4"});
    sheet.column('B', {"y", "x", "y", "x"});
    std::size_t asked = 0;
    std::vector<std::string> unanswered;
    for (const functions::FunctionDoc& doc : functions::function_catalogue()) {
        ++asked;
        if (!sheet_answers(sheet, doc.name)) unanswered.emplace_back(doc.name);
    }
    EXPECT_EQ(asked, 360u);
    EXPECT_FALSE(sheet_answers(sheet, "NO.SUCH.FUNCTION"));
    EXPECT_TRUE(unanswered.empty()) << ::testing::PrintToString(unanswered);
}

// What the reference says a call gives where it has no ordinary answer is
// what the sheet shows: the error it names and no other, or an empty cell
// where it names none.
TEST(CatalogueCoverage, DocumentedResultsAreWhatTheSheetShows) {
    testing::TypedSheet sheet;
    sheet.column('B', {"y", "x"});
    const struct {
        const char* name;
        const char* formula;
        const char* shown;
        const char* documented;  // a phrase of the long description
    } cases[] = {
        {"IFS", "IFS(0, 1, FALSE, 2)", "", "empty"},
        {"SWITCH", "SWITCH(5, 1, 2)", "", "empty"},
        {"MEDIAN", "MEDIAN(B1:B2)", "#N/A", "#N/A"},
        {"MEDIAN", "MEDIAN(B1:B2)+FISHER.Z(0)", "#N/A", "#N/A"},
        {"EPI.NNT", "EPI.NNT(3, 7, 3, 7)", "#NUM!", "#NUM!"},
        {"EPI.NNT", "EPI.NNT(5, 45, 10, 40)", "-10", "keeps the sign"},
    };
    const char* const errors[] = {"#N/A", "#NUM!", "#DIV/0!", "#VALUE!", "#ARG!"};
    for (const auto& c : cases) {
        const functions::FunctionDoc* doc = functions::find_function_doc(c.name);
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(sheet.shown(c.formula), c.shown) << c.formula;
        EXPECT_NE(doc->long_description.find(c.documented), std::string_view::npos) << c.name;
        EXPECT_EQ(doc->long_description.find('|'), std::string_view::npos) << c.name;
        // A number shown is an ordinary answer; the errors are checked where
        // the call has none.
        if (std::isdigit(static_cast<unsigned char>(c.shown[c.shown[0] == '-' ? 1 : 0]))) continue;
        for (const char* e : errors) {
            if (std::string_view(e) == c.shown) continue;
            EXPECT_EQ(doc->long_description.find(e), std::string_view::npos) << c.name << " names " << e;
        }
    }
}

TEST(CatalogueCoverage, SpillListIsWhatTheSheetRecognises) {
    for (std::string_view name : kSpillEvaluated) {
        const bool by_name = is_array_function_name(name);
        const bool lambda =
            recognize_array_call("=" + std::string(name) + "(A1:A3, LAMBDA(x, x))").has_value() ||
            recognize_array_call("=" + std::string(name) + "(0, A1:A3, LAMBDA(a, x, a + x))").has_value();
        EXPECT_TRUE(by_name || lambda) << name;
    }
}

}  // namespace
}  // namespace datatable
