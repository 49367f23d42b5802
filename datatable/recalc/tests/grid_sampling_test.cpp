// Argument rules of the block-writing array functions: counts, defaults and
// literal readings, and the UNIQUE exactly-once filter.
#include "datatable/recalc/grid_sampling.h"

#include "formula/parser.h"

#include <gtest/gtest.h>

#include <array>

namespace datatable {
namespace {

using Args = std::vector<std::string>;

// Unpacks a parsed spec and lets the test run on: without a spec it records a failure and returns
// a default T. A spec of another type makes std::get throw. The result is a copy, so a caller's
// const reference keeps that temporary alive and does not point into the optional.
template <class T>
T as(const std::optional<GridFormulaSpec>& spec) {
    if (!spec) {
        ADD_FAILURE() << "the arguments were not recognised";
        return T{};
    }
    return std::get<T>(spec->spec);
}

// The rows cover several reasons for refusal: a negative or zero size, a fraction where a count is
// needed, too few arguments (FILTER and VSTACK with one), too many (SORT with five, RANDARRAY with
// six) and a function that is not in this family (MEDIAN).
TEST(GridFormulaArgs, NotRecognised) {
    const struct {
        const char* name;
        Args args;
    } cases[] = {
        {"SEQUENCE", {"-3"}},           {"SEQUENCE", {}},
        {"EXPAND", {"A1:B2", "0"}}, {"TAKE", {"A1:C9", "1.5"}},       {"FILTER", {"A1:A9"}},
        {"SOFTMAX", {"A1:A9", "2"}}, {"SURV.CIF", {"A1:A9", "B1:B9", "0.5"}}, {"UNIQUE", {}},
        {"VSTACK", {"A1:A2"}},     {"SORT", {"a", "1", "1", "0", "x"}}, {"RANDARRAY", {"1", "1", "0", "1", "0", "6"}},
        {"SURV.CUMHAZ", {"A1:A9"}}, {"MEDIAN", {"A1:A9"}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_grid_args(c.name, c.args, "=f").has_value()) << c.name;
    }
}

TEST(GridFormulaArgs, SortAndSortBy) {
    const auto& s = as<grid_spec::Sort>(parse_grid_args("SORT", {"A1:B9", "2", "-1"}, "=SORT(A1:B9, 2, -1)"));
    EXPECT_EQ(s.sort_index, 2);
    EXPECT_EQ(s.sort_order, -1);
    EXPECT_FALSE(s.by_col);
    // An index that is no number, or one too large for 32 bits as on the next line, falls back to
    // 1 and does not refuse the call.
    EXPECT_EQ(as<grid_spec::Sort>(parse_grid_args("SORT", {"A1:B9", "x"}, "=f")).sort_index, 1);
    EXPECT_EQ(as<grid_spec::Sort>(parse_grid_args("SORT", {"A1:B9", "99999999999"}, "=f")).sort_index, 1);

    // After the data the arguments are read as a range with an optional order. "-1" belongs to
    // B1:B9; C1:C9 has none after it and gets 1.
    const auto spec = parse_grid_args("SORTBY", {"A1:A9", "B1:B9", "-1", "C1:C9"}, "=SORTBY(...)");
    const auto& by = as<grid_spec::SortBy>(spec);
    EXPECT_EQ(by.keys, (std::vector<grid_spec::SortKey>{{"B1:B9", -1}, {"C1:C9", 1}}));
    EXPECT_EQ(spec->formula, "=SORTBY(...)");
    // A range directly after a range starts a new key and is not taken for the first one's order.
    EXPECT_EQ(as<grid_spec::SortBy>(parse_grid_args("SORTBY", {"A1:A9", "B1:B9", "C1:C9"}, "=f")).keys,
              (std::vector<grid_spec::SortKey>{{"B1:B9", 1}, {"C1:C9", 1}}));
}

TEST(GridFormulaArgs, SizesAndNumbers) {
    // Zero columns become 1, while zero rows, checked below, stay 0.
    const auto& seq = as<grid_spec::Sequence>(parse_grid_args("SEQUENCE", {"3", "0"}, "=f"));
    EXPECT_EQ(seq.rows, 3u);
    EXPECT_EQ(seq.columns, 1u);
    EXPECT_EQ(as<grid_spec::Sequence>(parse_grid_args("SEQUENCE", {"0"}, "=f")).rows, 0u);
    const auto& seq2 = as<grid_spec::Sequence>(parse_grid_args("SEQUENCE", {"3", "2", "a", "b"}, "=f"));
    EXPECT_EQ(seq2.columns, 2u);
    EXPECT_EQ(seq2.start, 1.0);
    EXPECT_EQ(seq2.step, 1.0);
    // A leading plus and an exponent are accepted in literals: -1e1 is -10.
    EXPECT_EQ(as<grid_spec::Sequence>(parse_grid_args("SEQUENCE", {"+4", "1", "2.5", "-1e1"}, "=f")).step, -10.0);
    // A size or number written as a formula is kept for the block's drawing;
    // a literal is read as it stands.
    EXPECT_EQ(as<grid_spec::Sequence>(parse_grid_args("SEQUENCE", {"A1", "2", "B1*2"}, "=f")).formulas,
              (std::array<std::string, 4>{"A1", "", "B1*2", ""}));
    EXPECT_EQ(as<grid_spec::Take>(parse_grid_args("TAKE", {"A1:C9", "x", "-1"}, "=f")).formulas,
              (std::array<std::string, 2>{"x", ""}));

    const auto& r0 = as<grid_spec::RandArray>(parse_grid_args("RANDARRAY", {}, "=RANDARRAY()"));
    EXPECT_EQ(r0.rows, 1u);
    EXPECT_EQ(r0.columns, 1u);
    EXPECT_EQ(r0.min, 0.0);
    EXPECT_EQ(r0.max, 1.0);
    EXPECT_FALSE(r0.whole_number);
    const auto& r1 = as<grid_spec::RandArray>(parse_grid_args("RANDARRAY", {"3", "2", "1", "6", "TRUE"}, "=f"));
    EXPECT_EQ(r1.rows, 3u);
    EXPECT_EQ(r1.columns, 2u);
    EXPECT_EQ(r1.min, 1.0);
    EXPECT_EQ(r1.max, 6.0);
    EXPECT_TRUE(r1.whole_number);
    // Unlike SEQUENCE, which refuses "-3", a negative size here falls back to 1.
    EXPECT_EQ(as<grid_spec::RandArray>(parse_grid_args("RANDARRAY", {"-2"}, "=f")).rows, 1u);

    // The missing column count is stored as 1 and the missing filler as #N/A.
    const auto& e = as<grid_spec::Expand>(parse_grid_args("EXPAND", {"A1:B2", "4"}, "=f"));
    EXPECT_EQ(e.rows, 4u);
    EXPECT_EQ(e.columns, 1u);
    EXPECT_EQ(e.pad_with, "#N/A");

    // The sign of a count is kept, and an omitted one is stored as 0.
    const auto& t = as<grid_spec::Take>(parse_grid_args("TAKE", {"A1:C9", "-2"}, "=f"));
    EXPECT_EQ(t.rows, -2);
    EXPECT_EQ(t.columns, 0);
    // DROP is parsed into the same struct as TAKE, with this flag as the difference.
    EXPECT_TRUE(as<grid_spec::Take>(parse_grid_args("DROP", {"A1:C9", "1", "2"}, "=f")).drop);

    // The cause is rounded to a whole number, 2.5 to 3, and one too large for 64 bits is held at
    // the maximum.
    EXPECT_EQ(as<grid_spec::SurvCif>(parse_grid_args("SURV.CIF", {"A1:A9", "B1:B9", "2.5"}, "=f")).cause, 3u);
    EXPECT_EQ(as<grid_spec::SurvCif>(parse_grid_args("SURV.CIF", {"A1:A9", "B1:B9", "1e30"}, "=f")).cause,
              UINT64_MAX);
}

TEST(GridFormulaArgs, FlagsAndUnique) {
    // "true" in any case and "1" switch a flag on; "yes" does not, and neither does an empty text.
    const auto& u = as<grid_spec::Unique>(parse_grid_args("UNIQUE", {"A1:A9", "true", "1"}, "=f"));
    EXPECT_TRUE(u.by_col);
    EXPECT_TRUE(u.exactly_once);
    EXPECT_FALSE(as<grid_spec::Unique>(parse_grid_args("UNIQUE", {"A1:A9", "yes"}, "=f")).by_col);
    EXPECT_FALSE(arg_flag("0"));
    EXPECT_FALSE(arg_flag(""));
    EXPECT_TRUE(arg_flag(" True "));

    // "a" occurs twice, so both of its rows go, including the first. The rows left keep their
    // input order. The counts must come from the same rows.
    const std::vector<std::vector<std::string>> rows = {{"a"}, {"b"}, {"a"}, {"c"}};
    std::map<std::vector<std::string>, size_t> counts;
    for (const auto& r : rows) ++counts[r];
    EXPECT_EQ(unique_rows_exactly_once(rows, counts), (std::vector<std::vector<std::string>>{{"b"}, {"c"}}));
}

// The printed form of the second expression is not fixed here; what must hold is that parsing and
// printing it again changes nothing.
TEST(GridFormulaArgs, ExpressionTexts) {
    auto a = formula::parse("A1:A3");
    auto b = formula::parse("1+2*B1");
    ASSERT_TRUE(a && b);
    const std::vector<formula::Expr> exprs = {*a, *b};
    const std::vector<std::string> texts = format_expr_texts(exprs);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], format_expr_text(*a));
    auto again = formula::parse(texts[1]);
    ASSERT_TRUE(again);
    EXPECT_EQ(format_expr_text(*again), texts[1]);
}

}  // namespace
}  // namespace datatable
