// The function catalogue: its size and order, lookups by name and prefix,
// and the shape rules its texts follow.
#include "formula-vm/functions/catalogue.h"
#include "formula-vm/native.h"
#include "formula-vm/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using functions::FunctionDoc;
using functions::function_catalogue;

bool is_multiline_family(std::string_view name) {
    return name.starts_with("SURV.") || name.starts_with("EPI.") || name.starts_with("BAYES.");
}

TEST(FunctionCatalogue, SizeOrderAndUniqueNames) {
    const auto docs = function_catalogue();
    ASSERT_EQ(docs.size(), 360u);
    EXPECT_EQ(docs.front().name, "ABS");
    EXPECT_EQ(docs.back().name, "BAYES.BETA.CURVE");
    std::set<std::string_view> names;
    for (const FunctionDoc& d : docs) {
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        for (char c : d.name) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_') << d.name;
        }
    }
    // Not alphabetical: COS comes before CONCATENATE, SOFTMAX after LOGSUMEXP.
    EXPECT_EQ(docs[16].name, "COS");
    EXPECT_EQ(docs[17].name, "CONCATENATE");
    EXPECT_EQ(docs[63].name, "SOFTMAX");
}

TEST(FunctionCatalogue, LookupsByNameAndPrefix) {
    const FunctionDoc* sum = functions::find_function_doc("SUM");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->signature, "SUM(number1, number2, ...)");
    EXPECT_EQ(functions::find_function_doc("sum"), nullptr);  // callers upper-case
    // A native the machine calls, without a record.
    EXPECT_TRUE(vm::find_native("ISLOGICAL").has_value());
    EXPECT_EQ(functions::find_function_doc("ISLOGICAL"), nullptr);

    const auto str = functions::function_docs_with_prefix("STR.");
    ASSERT_EQ(str.size(), 18u);
    EXPECT_EQ(str.front()->name, "STR.LOWER");
    EXPECT_EQ(str.back()->name, "STR.EXTRACT");
    for (size_t i = 1; i < str.size(); ++i) EXPECT_LT(str[i - 1], str[i]) << "catalogue order";
    EXPECT_EQ(functions::function_docs_with_prefix("").size(), 360u);
    EXPECT_TRUE(functions::function_docs_with_prefix("QQ").empty());
}

TEST(FunctionCatalogue, QuotedRecords) {
    const struct {
        const char* name;
        const char* signature;
        const char* short_description;
    } rows[] = {
        {"SAMPLE", "SAMPLE(range, n, [replacement], [seed=N])", "Spill: resample from a cell range"},
        {"SOLVE", "SOLVE(formula_cell, target [, variable_cell [, low, high]])",
         "Find input that makes a formula equal a target (Goal Seek)"},
        {"STR.SQUISH", "STR.SQUISH(text)", "Trim ends + collapse internal whitespace (spill-vector)"},
        {"UNIF.DIST", "UNIF.DIST(x, min, max, cumulative)", "Uniform PDF or CDF (Zorbel extension)"},
        {"COHEN.W", "COHEN.W(observed_range, expected_range)", "Cohen's w for χ² tests"},
        {"POWER.F2.N", "POWER.F2.N(f2, u, power, [alpha])", "Residual df: linear-model F-test"},
        {"EPI.OR", "EPI.OR(a, b, c, d, [level])", "Odds ratio of a 2×2 table"},
        {"BAYES.BETA.CURVE", "BAYES.BETA.CURVE(prior_a, prior_b, successes, trials, points)",
         "Prior-vs-posterior Beta density (spills)"},
    };
    for (const auto& row : rows) {
        const FunctionDoc* d = functions::find_function_doc(row.name);
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->signature, row.signature);
        EXPECT_EQ(d->short_description, row.short_description);
    }
    EXPECT_EQ(functions::find_function_doc("REDUCE")->long_description,
              "Folds array left-to-right into a single value. Starts the accumulator at initial_value, then for each "
              "element evaluates the lambda with acc set to the running result and x set to the element. Returns the "
              "final accumulator. Example: REDUCE(0, A1:A100, LAMBDA(acc, x, acc + x)).");
    EXPECT_EQ(functions::find_function_doc("INDIRECT")->long_description,
              "Returns the value of the cell named by a text reference, e.g. INDIRECT(\"B\" & ROW()). Single-cell "
              "references only.");
}

TEST(FunctionCatalogue, ShapeOfTheTexts) {
    size_t repeated = 0, multiline = 0, extensions = 0;
    for (const FunctionDoc& d : function_catalogue()) {
        EXPECT_TRUE(d.signature.starts_with(std::string(d.name) + "(")) << d.name;
        EXPECT_EQ(d.signature.back(), ')') << d.name;
        EXPECT_FALSE(d.short_description.empty()) << d.name;
        EXPECT_LE(vm::char_count(d.long_description), 480u) << d.name;
        EXPECT_EQ(d.short_description.find('\n'), std::string_view::npos) << d.name;
        if (d.signature.find("...") != std::string_view::npos) ++repeated;
        if (d.short_description.ends_with(" (Zorbel extension)")) ++extensions;
        if (d.long_description.find('\n') != std::string_view::npos) {
            ++multiline;
            EXPECT_TRUE(is_multiline_family(d.name)) << d.name;
        }
        if (is_multiline_family(d.name)) {
            // Prose, a blank line, "Example:" or "Examples:", then formulas
            // indented by two spaces.
            const size_t blank = d.long_description.find("\n\n");
            ASSERT_NE(blank, std::string_view::npos) << d.name;
            const std::string_view tail = d.long_description.substr(blank + 2);
            EXPECT_TRUE(tail.starts_with("Example:\n  ") || tail.starts_with("Examples:\n  ")) << d.name;
        }
        if (d.name.starts_with("REGEX")) {
            EXPECT_NE(d.long_description.find("no look-behind and no back-references"), std::string_view::npos);
        }
    }
    EXPECT_EQ(repeated, 36u);
    EXPECT_EQ(multiline, 44u);
    EXPECT_EQ(extensions, 9u);
    for (const char* name : {"LAMBDA", "REDUCE", "SCAN", "MAP"}) {
        EXPECT_NE(functions::find_function_doc(name)->long_description.find(" Example: "), std::string_view::npos)
            << name;
    }
}

}  // namespace
