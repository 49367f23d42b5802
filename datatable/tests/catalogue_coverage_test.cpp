// Every function the catalogue documents can be called: the stack machine
// has it as a native, the general path answers it (the solver, REDUCE,
// LAMBDA or a function family), or the sheet evaluates it as a spill.
#include "datatable/editing/array_recognizer.h"
#include "formula-vm/functions/catalogue.h"
#include "formula-vm/functions/eval.h"
#include "formula-vm/native.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

// A few cells for range arguments: numbers in A1:A4, words in B1:B4.
functions::EvalContext fixture_context() {
    functions::EvalContext ctx;
    ctx.reader = [](std::optional<std::string_view>, uint64_t row, uint64_t col) -> std::string {
        if (row >= 4) return {};
        if (col == 0) return std::to_string(row + 1);
        if (col == 1) return row % 2 ? "x" : "y";
        return {};
    };
    ctx.data_rows = 4;
    return ctx;
}

// Whether some call of the name gets an answer other than "#NAME?" on the
// general path: numbers and ranges at one to six positions, or none.
bool general_path_answers(std::string_view name, const functions::EvalContext& ctx) {
    for (const char* arg : {"1", "A1:A4", "0.5"}) {
        std::string args;
        for (int count = 0; count <= 6; ++count) {
            const std::string result = functions::evaluate_formula(std::string(name) + "(" + args + ")", ctx);
            if (!result.starts_with("#NAME?")) return true;
            args += (count ? ", " : "") + std::string(arg);
        }
    }
    return false;
}

// Evaluated by the sheet's spill machinery, which the general path never
// sees: the array functions the recognizer takes by name, the lambda
// applications, and the sampling and sequence spills.
const std::set<std::string_view> kSpillEvaluated = {
    "SOFTMAX", "FILTER", "SORT", "SORTBY", "UNIQUE", "SEQUENCE", "EXPAND", "TAKE", "DROP", "VSTACK", "HSTACK",
    "MAP", "SCAN", "BYROW", "BYCOL", "SURV.CURVE", "SURV.CUMHAZ", "SURV.CIF", "BAYES.BETA.CURVE",
};

// Documented functions nobody answers yet, each with the reason. A name
// leaves this list when its evaluation lands; the test then checks it.
const std::set<std::string_view> kExpectedGaps = {
    // The sampling and sequence spills: the sheet's grid-sampling
    // recognizer that turns these formulas into drawn or generated blocks
    // is not built yet.
    "SAMPLE", "SAMPLE.NORMAL", "SAMPLE.T", "SAMPLE.CHI2", "SAMPLE.F", "SAMPLE.BETA", "SAMPLE.GAMMA",
    "SAMPLE.LOGNORMAL", "SAMPLE.EXP", "SAMPLE.UNIFORM", "SAMPLE.WEIBULL", "SAMPLE.CAUCHY", "SAMPLE.BINOMIAL",
    "SAMPLE.POISSON", "SAMPLE.NBINOM", "SAMPLE.GEOMETRIC", "SAMPLE.WEIGHTED", "SEQ.LINEAR", "SEQ.LOG", "SEQ.STEPS",
    // The array recognizer takes this block of random numbers under the
    // name RANDARRAY only.
    "RANDOMARRAY",
};

TEST(CatalogueCoverage, EveryDocumentedFunctionIsAnswered) {
    const functions::EvalContext ctx = fixture_context();
    std::vector<std::string> unanswered;
    for (const functions::FunctionDoc& doc : functions::function_catalogue()) {
        const bool native = vm::find_native(doc.name).has_value();
        const bool spill = kSpillEvaluated.count(doc.name) > 0;
        const bool general = !native && !spill && general_path_answers(doc.name, ctx);
        if (!native && !spill && !general && !kExpectedGaps.count(doc.name)) unanswered.emplace_back(doc.name);
    }
    EXPECT_TRUE(unanswered.empty()) << ::testing::PrintToString(unanswered);
    // A gap that got answered must leave the list.
    for (std::string_view name : kExpectedGaps) {
        EXPECT_NE(functions::find_function_doc(name), nullptr) << name;
        EXPECT_FALSE(vm::find_native(name).has_value() || general_path_answers(name, ctx)) << name << " is answered now";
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
