// Conditional-format evaluation over what the cells show, the range
// statistics and their cache, and clearing rules from a selection.

#include "datatable/conditional/conditional_format.h"

#include "datatable/editing/validation.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace datatable::testing {
namespace {

const RuleColor kRed{1, 0, 0, 1};
const RuleColor kGreen{0, 1, 0, 1};
const RuleColor kBlue{0, 0, 1, 1};

formula::CellRange range_of(std::string_view a, std::string_view b) {
    const Cell x = at(a);
    const Cell y = at(b);
    return formula::CellRange{x.row, x.col, y.row, y.col};
}

ConditionalRule rule(uint32_t id, formula::CellRange range, Condition condition, RuleEffect effect = SolidEffect{kRed}) {
    ConditionalRule r;
    r.id = id;
    r.range = range;
    r.condition = std::move(condition);
    r.effect = std::move(effect);
    return r;
}

Condition cond(Condition::Kind kind, double value = 0.0) {
    Condition c;
    c.kind = kind;
    c.value = value;
    return c;
}

void set_rules(DataTable& t, ConditionalRules rules) {
    t.install_conditional_rules(std::make_shared<ConditionalRules>(std::move(rules)));
}

// The style of a cell as the painter asks for it, with the text it shows.
std::optional<ConditionalStyle> style_at(DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    return evaluate_conditional_rules(c.row, c.col, t.stored_value_text(c.row, c.col), t.conditional_context());
}

bool applies(DataTable& t, std::string_view a1) { return style_at(t, a1).has_value(); }

TEST(ConditionalFormat, CellConditionsOnTheShownText) {
    struct Case {
        const char* text;
        Condition condition;
        bool applies;
    } cases[] = {
        {" 12 ", cond(Condition::GreaterThan, 10), true},
        {" 12 ", Condition{Condition::TextEquals, 0, 0, 0, "12"}, false},
        {"12", Condition{Condition::TextEquals, 0, 0, 0, "12"}, true},
        {"abc", cond(Condition::NotEqualToNumber, 5), true},
        {"abc", Condition{Condition::NotBetween, 0, 1, 3}, false},
        {"5", Condition{Condition::NotBetween, 0, 1, 3}, true},
        {"2", Condition{Condition::Between, 0, 1, 3}, true},
        // A workbook may hold a range's bounds in either order.
        {"5", Condition{Condition::Between, 0, 10, 1}, true},
        {"11", Condition{Condition::Between, 0, 10, 1}, false},
        {"5", Condition{Condition::NotBetween, 0, 10, 1}, false},
        {"0", Condition{Condition::NotBetween, 0, 10, 1}, true},
        {"0.30000000000000004", cond(Condition::EqualToNumber, 0.3), true},
        {"1000000.0000001", cond(Condition::EqualToNumber, 1000000), false},
        {"INF", cond(Condition::GreaterOrEqual, 1e308), true},
        {"#DIV/0!", cond(Condition::IsError), true},
        {"x#", cond(Condition::IsError), false},
        {"abc", Condition{Condition::TextContains, 0, 0, 0, ""}, false},
        {"abc", Condition{Condition::TextNotContains, 0, 0, 0, ""}, true},
        {"abc", Condition{Condition::TextStartsWith, 0, 0, 0, ""}, true},
        {"abc", Condition{Condition::TextEndsWith, 0, 0, 0, "bc"}, true},
        {"Abc", Condition{Condition::TextContains, 0, 0, 0, "abc"}, false},
        {"abc", cond(Condition::LessThan, 1), false},
    };
    for (const Case& c : cases) {
        TypedSheet s;
        s.table.set_cell_text(0, 0, c.text);
        set_rules(s.table, {rule(1, range_of("A1", "A1"), c.condition)});
        EXPECT_EQ(applies(s.table, "A1"), c.applies) << "'" << c.text << "' kind " << int(c.condition.kind);
    }
    // A blank cell: IsBlank holds; the cell is outside no rule.
    TypedSheet s;
    set_rules(s.table, {rule(1, range_of("A1", "A2"), cond(Condition::IsBlank))});
    EXPECT_TRUE(applies(s.table, "A2"));
    EXPECT_FALSE(applies(s.table, "B2"));
}

TEST(ConditionalFormat, TopAndBottomRanks) {
    TypedSheet s;
    for (int i = 1; i <= 100; ++i) s.table.set_cell_text(i - 1, 0, std::to_string(i));
    for (int i = 1; i <= 25; ++i) s.table.set_cell_text(i - 1, 1, std::to_string(i));
    s.column('C', {"1", "2", "2", "3"});
    s.column('D', {"5", "9", "9", "1"});
    Condition top7{Condition::TopN};
    top7.n = 7;
    top7.percent = true;
    Condition top10 = top7;
    top10.n = 10;
    Condition top0{Condition::TopN};
    Condition bottom2{Condition::BottomN};
    bottom2.n = 2;
    set_rules(s.table, {rule(1, range_of("A1", "A100"), top7), rule(2, range_of("B1", "B25"), top10),
                        rule(3, range_of("C1", "C4"), bottom2), rule(4, range_of("D1", "D4"), top0)});
    // 0.07 × 100 is slightly above 7, so k = 8: 93 to 100.
    EXPECT_TRUE(applies(s.table, "A93"));
    EXPECT_FALSE(applies(s.table, "A92"));
    EXPECT_TRUE(applies(s.table, "B23"));  // k = 3 of 25
    EXPECT_FALSE(applies(s.table, "B22"));
    EXPECT_TRUE(applies(s.table, "C1"));  // 1, 2, 2 with the tie
    EXPECT_TRUE(applies(s.table, "C2"));
    EXPECT_TRUE(applies(s.table, "C3"));
    EXPECT_FALSE(applies(s.table, "C4"));
    EXPECT_TRUE(applies(s.table, "D2"));  // k = 1: the largest and its tie
    EXPECT_TRUE(applies(s.table, "D3"));
    EXPECT_FALSE(applies(s.table, "D1"));
}

TEST(ConditionalFormat, AveragesDuplicatesAndUniques) {
    TypedSheet s;
    s.column('A', {"a", "A", "a", "b"});
    s.column('B', {"1", "2", "6"});
    set_rules(s.table, {rule(1, range_of("A1", "A4"), cond(Condition::AboveAverage)),
                        rule(2, range_of("A1", "A4"), cond(Condition::Duplicate), SolidEffect{kBlue}),
                        rule(3, range_of("B1", "B3"), cond(Condition::AboveAverage)),
                        rule(4, range_of("B1", "B3"), cond(Condition::BelowAverage), SolidEffect{kGreen})});
    EXPECT_EQ(style_at(s.table, "A1")->fill, kBlue);
    EXPECT_EQ(style_at(s.table, "A3")->fill, kBlue);
    EXPECT_FALSE(applies(s.table, "A2"));
    EXPECT_FALSE(applies(s.table, "A4"));
    set_rules(s.table, {rule(2, range_of("A1", "A4"), cond(Condition::Unique))});
    EXPECT_TRUE(applies(s.table, "A2"));
    EXPECT_TRUE(applies(s.table, "A4"));
    EXPECT_FALSE(applies(s.table, "A1"));
    set_rules(s.table, {rule(3, range_of("B1", "B3"), cond(Condition::AboveAverage)),
                        rule(4, range_of("B1", "B3"), cond(Condition::BelowAverage), SolidEffect{kGreen})});
    EXPECT_EQ(style_at(s.table, "B3")->fill, kRed);  // mean 3
    EXPECT_EQ(style_at(s.table, "B1")->fill, kGreen);
}

TEST(ConditionalFormat, RulesCombineInOrderAndStopIfTrueHidesLaterOnes) {
    TypedSheet s;
    s.column('A', {"5", "50"});
    ConditionalRule first = rule(1, range_of("A1", "A2"), cond(Condition::GreaterThan, 1), SolidEffect{kRed, kBlue, true});
    ConditionalRule second = rule(2, range_of("A1", "A2"), cond(Condition::GreaterThan, 2), SolidEffect{kGreen});
    set_rules(s.table, {first, second});
    auto both = style_at(s.table, "A1");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->fill, kGreen);
    EXPECT_EQ(both->font_color, kBlue);
    EXPECT_TRUE(both->bold);
    EXPECT_FALSE(both->bar_show_value);

    ConditionalRule icons = rule(3, range_of("A2", "A2"), cond(Condition::GreaterThan, 10), IconSetEffect{});
    icons.stop_if_true = true;
    set_rules(s.table, {icons, second});
    auto stopped = style_at(s.table, "A2");
    ASSERT_TRUE(stopped);  // an icon set applied; nothing of it is in the style
    EXPECT_FALSE(stopped->fill);
    EXPECT_EQ(style_at(s.table, "A1")->fill, kGreen);
    ConditionalRule disabled = second;
    disabled.enabled = false;
    set_rules(s.table, {disabled});
    EXPECT_FALSE(applies(s.table, "A1"));
}

TEST(ConditionalFormat, ColourScaleOverFormulaResults) {
    TypedSheet s;
    s.column('A', {"=5*2", "=A1+10", "=A2+10"});  // 10, 20, 30
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "A3"), "30");
    ColorScaleEffect scale{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}};
    set_rules(s.table, {rule(1, range_of("A1", "A3"), cond(Condition::IsNotBlank), scale)});
    EXPECT_EQ(style_at(s.table, "A1")->fill, kRed);
    EXPECT_EQ(style_at(s.table, "A2")->fill, (RuleColor{0.5f, 0.5f, 0, 1}));
    EXPECT_EQ(style_at(s.table, "A3")->fill, kGreen);

    // An edit changes the formulas' values, and the statistics follow.
    s.type("A1", "=25");
    drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "A3"), "45");  // 25, 35, 45
    EXPECT_EQ(style_at(s.table, "A2")->fill, (RuleColor{0.5f, 0.5f, 0, 1}));
    EXPECT_EQ(style_at(s.table, "A1")->fill, kRed);
    EXPECT_EQ(style_at(s.table, "A3")->fill, kGreen);

    // Every number the same: min = max, every cell the first stop's colour.
    TypedSheet same;
    same.column('A', {"=4", "=2+2"});
    drain(*same.queue, same.table);
    set_rules(same.table, {rule(1, range_of("A1", "A2"), cond(Condition::IsNotBlank), scale)});
    EXPECT_EQ(style_at(same.table, "A1")->fill, kRed);
    EXPECT_EQ(style_at(same.table, "A2")->fill, kRed);
}

TEST(ConditionalFormat, PercentileStopsAndDataBars) {
    TypedSheet s;
    s.column('A', {"0", "10", "20", "30", "100"});
    ColorScaleEffect scale{{{ScaleBound{ScaleBound::Percentile, 50}, kGreen},
                            {ScaleBound{ScaleBound::Min}, kRed},
                            {ScaleBound{ScaleBound::Number, 0, 200}, kBlue}}};
    DataBarEffect bar{kBlue, ScaleBound{ScaleBound::Number, 0, 0}, ScaleBound{ScaleBound::Percent, 50}, true, true};
    set_rules(s.table, {rule(1, range_of("A1", "A5"), cond(Condition::IsNotBlank), scale),
                        rule(2, range_of("A1", "A5"), cond(Condition::IsNotBlank), bar)});
    EXPECT_EQ(style_at(s.table, "A3")->fill, kGreen);  // the median stop
    EXPECT_EQ(style_at(s.table, "A2")->fill, (RuleColor{0.5f, 0.5f, 0, 1}));
    auto top = style_at(s.table, "A5");
    ASSERT_TRUE(top->fill);  // 100 lies 80/180 of the way from 20 to 200
    EXPECT_NEAR(top->fill->g, 1.0 - 80.0 / 180.0, 1e-6);
    EXPECT_NEAR(top->fill->b, 80.0 / 180.0, 1e-6);
    EXPECT_FLOAT_EQ(top->bar_fraction, 1.0f);  // 100 of 50, limited
    EXPECT_EQ(top->bar_show_value, true);
    EXPECT_FLOAT_EQ(style_at(s.table, "A2")->bar_fraction, 0.2f);
}

TEST(ConditionalFormat, WholeColumnRuleWalksOnlyTheUsedCells) {
    TypedSheet s;
    for (int i = 0; i < 100; ++i) s.table.set_cell_text(i, 0, std::to_string(i));
    const ConditionalRule whole = rule(7, formula::CellRange{0, 0, 1'048'575, 0}, cond(Condition::AboveAverage));
    set_rules(s.table, {whole});
    const auto stats = conditional_agg_cache_build(whole, s.table.conditional_context());
    EXPECT_EQ(stats->count, 100u);
    EXPECT_DOUBLE_EQ(stats->mean, 49.5);
    EXPECT_TRUE(applies(s.table, "A51"));
    EXPECT_FALSE(applies(s.table, "A50"));
    // A range far past the used extent has nothing in it.
    const ConditionalRule far = rule(8, formula::CellRange{5'000, 0, UINT32_MAX, UINT32_MAX}, cond(Condition::TopN));
    EXPECT_EQ(conditional_agg_cache_build(far, s.table.conditional_context())->count, 0u);
    // A sparse sheet: the walk visits its few filled cells, values included.
    TypedSheet sparse;
    sparse.type("A3", "5");
    sparse.type("A100000", "=2*7");
    sparse.type("B7", "1");
    drain(*sparse.queue, sparse.table);
    const ConditionalRule column = rule(9, formula::CellRange{0, 0, 1'048'575, 0}, cond(Condition::TopN));
    const auto few = conditional_agg_cache_build(column, sparse.table.conditional_context());
    EXPECT_EQ(few->numbers, (std::vector<double>{5, 14}));
    ConditionalRule duplicates = column;
    duplicates.id = 10;
    duplicates.condition = cond(Condition::Duplicate);
    EXPECT_EQ(conditional_agg_cache_build(duplicates, sparse.table.conditional_context())->text_counts.size(), 2u);
}

TEST(ConditionalFormat, StatisticsAreCachedPerGeneration) {
    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    const ConditionalRule r = rule(1, range_of("A1", "A10"), cond(Condition::AboveAverage));
    set_rules(s.table, {r});
    EXPECT_EQ(conditional_agg_cache_build(r, s.table.conditional_context())->count, 3u);
    // The same generation is served from the cache even if asked with
    // another text map.
    ConditionalEvalContext stale = s.table.conditional_context();
    stale.shown.cell_texts = std::make_shared<CellTextMap>();
    EXPECT_EQ(conditional_agg_cache_build(r, stale)->count, 3u);
    s.type("A4", "10");
    EXPECT_EQ(conditional_agg_cache_build(r, s.table.conditional_context())->count, 4u);
    EXPECT_TRUE(applies(s.table, "A4"));
}

// The statistics a fresh walk of the rule's range gives (no cache).
RangeStats walked(const ConditionalRule& r, DataTable& t) {
    ConditionalEvalContext ctx = t.conditional_context();
    ctx.cache.reset();
    return *conditional_agg_cache_build(r, ctx);
}

void expect_same_stats(const RangeStats& got, const RangeStats& want) {
    EXPECT_EQ(got.numbers, want.numbers);
    EXPECT_EQ(got.text_counts, want.text_counts);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.max, want.max);
    EXPECT_NEAR(got.mean, want.mean, 1e-9 * std::max(1.0, std::abs(want.mean)));
}

// Typed edits of a large range move the cached statistics forward; after
// every kind of change they equal a fresh walk of the range.
TEST(ConditionalFormat, LargeRangeStatisticsFollowTypedEdits) {
    TypedSheet s;
    for (uint64_t r = 0; r < 6000; ++r) s.table.set_cell_text(r, 0, std::to_string((r * 7919) % 6007));
    s.table.set_cell_text(6000, 0, "same");
    s.table.set_cell_text(6001, 0, "same");
    const ConditionalRule scale =
        rule(1, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::IsNotBlank),
             ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}});
    const ConditionalRule dup = rule(2, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::Duplicate));
    set_rules(s.table, {scale, dup});
    (void)conditional_agg_cache_build(scale, s.table.conditional_context());
    (void)conditional_agg_cache_build(dup, s.table.conditional_context());

    struct Step {
        const char* cell;
        const char* text;
    } steps[] = {
        {"A1", "100000"},  // a new maximum
        {"A2", "-5"},      // a new minimum
        {"A3", ""},        // a number cleared
        {"A4", "same"},    // a number becomes a duplicated text
        {"A6001", "7"},    // a text becomes a number
        {"A9000", "3.5"},  // a cell past the filled ones
        {"B1", "1e9"},     // outside the range
        {"A5", " 42 "},    // read trimmed
    };
    for (const Step& step : steps) {
        s.type(step.cell, step.text);
        SCOPED_TRACE(step.cell);
        expect_same_stats(*conditional_agg_cache_build(scale, s.table.conditional_context()), walked(scale, s.table));
        expect_same_stats(*conditional_agg_cache_build(dup, s.table.conditional_context()), walked(dup, s.table));
    }
    // A run of edits between two frames, one cell written twice and one
    // number written and cleared again.
    for (const Step& step : std::vector<Step>{{"A20", "1"},  {"A21", "9e5"}, {"A20", "2"}, {"A22", "-1"},
                                              {"A23", "same"}, {"A24", "5"}, {"A24", ""}, {"A25", "0.5"}}) {
        s.type(step.cell, step.text);
    }
    expect_same_stats(*conditional_agg_cache_build(scale, s.table.conditional_context()), walked(scale, s.table));
    expect_same_stats(*conditional_agg_cache_build(dup, s.table.conditional_context()), walked(dup, s.table));
    // Several edits between two frames, then one a formula computes.
    s.type("A10", "1");
    s.type("A11", "2");
    s.type("A12", "=A10+A11");
    drain(*s.queue, s.table);
    expect_same_stats(*conditional_agg_cache_build(scale, s.table.conditional_context()), walked(scale, s.table));
    EXPECT_NE(std::find(walked(scale, s.table).numbers.begin(), walked(scale, s.table).numbers.end(), 3.0),
              walked(scale, s.table).numbers.end());
    // Undo goes through its own write path.
    s.table.apply_undo();
    drain(*s.queue, s.table);
    expect_same_stats(*conditional_agg_cache_build(dup, s.table.conditional_context()), walked(dup, s.table));
    // The painter sees the new maximum at the top of the scale.
    auto top = style_at(s.table, "A21");
    ASSERT_TRUE(top && top->fill);
    EXPECT_EQ(*top->fill, kGreen);
}

// A colour scale over a large column of formulas: the values a
// recalculation applies after a typed input move the statistics, which
// equal a fresh walk and show the new maximum.
TEST(ConditionalFormat, LargeRangeStatisticsFollowRecalculatedValues) {
    TypedSheet s;
    for (uint64_t r = 0; r < 5000; ++r) {
        s.table.set_cell_text(r, 0, std::to_string(r % 97));
        s.table.set_cell_text(r, 1, "=A" + std::to_string(r + 1) + "*2");
    }
    s.table.refresh_formula_cache();
    drain(*s.queue, s.table);
    const ConditionalRule scale =
        rule(1, formula::CellRange{0, 1, 999'999, 1}, cond(Condition::IsNotBlank),
             ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}});
    set_rules(s.table, {scale});
    ASSERT_EQ(conditional_agg_cache_build(scale, s.table.conditional_context())->count, 5000u);
    for (const char* text : {"1000", "-3", "abc", "7"}) {
        s.type("A10", text);
        drain(*s.queue, s.table);
        SCOPED_TRACE(text);
        expect_same_stats(*conditional_agg_cache_build(scale, s.table.conditional_context()), walked(scale, s.table));
    }
    s.type("A11", "5000");
    drain(*s.queue, s.table);
    auto top = style_at(s.table, "B11");
    ASSERT_TRUE(top && top->fill);
    EXPECT_EQ(*top->fill, kGreen);
    EXPECT_EQ(conditional_agg_cache_build(scale, s.table.conditional_context())->max, 10000.0);
}

// A colour scale over a column of 100,000 cells walked afresh: whole
// numbers (with "nan" among them or not), signed fractions and zeros, huge
// and tiny numbers, words and formulas, in a table of sheets. The numbers are those the cells show
// in ascending order, NaN last; the mean is the sum in the walk's own order
// over the text map; the painter's smallest and largest cells take the
// scale's ends.
TEST(ConditionalFormat, AFreshWalkOfALargeColumnGivesItsNumbersInOrder) {
    enum class Kind { Whole, WithNan, Mixed };
    for (const Kind kind : {Kind::Whole, Kind::WithNan, Kind::Mixed}) {
        SCOPED_TRACE(kind == Kind::Whole ? "whole numbers" : kind == Kind::WithNan ? "with nan" : "mixed");
        TypedSheet s;
        constexpr uint64_t kRows = 100'000;
        std::vector<double> shown;  // what each filled cell of column A shows, as a number
        uint64_t low_row = 0, high_row = 0;
        double low = INFINITY, high = -INFINITY;
        const auto note = [&](uint64_t r, double x) {
            shown.push_back(x);
            if (x < low) low = x, low_row = r;
            if (x > high) high = x, high_row = r;
        };
        for (uint64_t r = 0; r < kRows; ++r) {
            if (kind == Kind::WithNan && r % 7 == 0) {
                s.table.set_cell_text(r, 0, "nan");
                shown.push_back(NAN);
                continue;
            }
            if (kind != Kind::Mixed) {
                const uint64_t v = (r * 7919) % 100003;
                s.table.set_cell_text(r, 0, std::to_string(v));
                note(r, static_cast<double>(v));
                continue;
            }
            switch (r % 10) {
                case 0: s.table.set_cell_text(r, 0, "n/a"); break;                  // a word: no number
                case 1: s.table.set_cell_text(r, 0, r % 20 == 1 ? "-0" : "0"), note(r, 0.0); break;
                case 2: s.table.set_cell_text(r, 0, " 12.5 "), note(r, 12.5); break;  // read trimmed
                case 3: {
                    // A formula: the number it computes counts.
                    s.table.set_cell_text(r, 1, std::to_string(r % 977));
                    s.table.set_cell_text(r, 0, "=B" + std::to_string(r + 1) + "*-3");
                    note(r, -3.0 * static_cast<double>(r % 977));
                    break;
                }
                case 4: s.table.set_cell_text(r, 0, r % 1000 == 4 ? "4.5e12" : "-1e-300"), note(r, r % 1000 == 4 ? 4.5e12 : -1e-300); break;
                default: {
                    const std::string text = (r % 3 ? "-" : "") + std::to_string(r % 5003) + "." + std::to_string(r % 97);
                    s.table.set_cell_text(r, 0, text);
                    note(r, std::stod(text));
                }
            }
        }
        s.table.refresh_formula_cache();
        drain(*s.queue, s.table);
        const ConditionalRule scale =
            rule(1, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::IsNotBlank),
                 ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}});
        set_rules(s.table, {scale});
        const RangeStats stats = walked(scale, s.table);

        std::vector<double> want = shown;
        std::sort(want.begin(), want.end(), [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
        ASSERT_EQ(stats.numbers.size(), want.size());
        size_t differing = 0;
        for (size_t i = 0; i < want.size(); ++i)
            differing += !(stats.numbers[i] == want[i] || (std::isnan(stats.numbers[i]) && std::isnan(want[i])));
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(stats.count, want.size());
        EXPECT_EQ(stats.min, want.front());
        // The sum in the order the text map holds the cells.
        double sum = 0;
        for (const auto& [cell, text] : *s.table.content.cell_texts) {
            if (cell.col != 0) continue;
            const ShownCell c = shown_cell_over(s.table.content.cell_values.get(),
                                                s.table.content.formula_result_strings.get(),
                                                s.table.content.cell_texts.get(), nullptr, cell.row, cell.col);
            if (c.number && !std::isnan(*c.number)) sum += *c.number;
        }
        // A "nan" is in the numbers, last, but not in the sum, the mean or
        // the scale's ends.
        EXPECT_EQ(stats.sum, sum);
        if (kind != Kind::Mixed) {
            EXPECT_EQ(style_at(s.table, "A" + std::to_string(low_row + 1))->fill, kRed);
            EXPECT_EQ(style_at(s.table, "A" + std::to_string(high_row + 1))->fill, kGreen);
        }
    }
}

// A long run of writes keeps a bounded list, and statistics taken after it
// are still those of a fresh walk.
TEST(ConditionalFormat, RecordedWritesStayBounded) {
    TypedSheet s;
    const ConditionalRule r = rule(1, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::AboveAverage));
    set_rules(s.table, {r});
    for (uint64_t i = 0; i < 5000; ++i) s.table.set_cell_text(i, 0, std::to_string(i));
    (void)conditional_agg_cache_build(r, s.table.conditional_context());
    for (uint64_t i = 0; i < 3000; ++i) s.table.set_cell_text(i % 50, 0, std::to_string(i));
    ASSERT_TRUE(s.table.conditional.shown_changes);
    EXPECT_LE(s.table.conditional.shown_changes->size(), kShownChangesKept);
    expect_same_stats(*conditional_agg_cache_build(r, s.table.conditional_context()), walked(r, s.table));
}

// A cell reading "nan" among many numbers keeps the numbers in order (NaN
// last) instead of breaking the sort.
TEST(ConditionalFormat, NanTextsSortAfterEveryNumber) {
    TypedSheet s;
    for (uint64_t r = 0; r < 200; ++r) s.table.set_cell_text(r, 0, r % 7 == 0 ? "nan" : std::to_string(200 - r));
    const ConditionalRule r = rule(1, formula::CellRange{0, 0, 199, 0}, cond(Condition::TopN));
    set_rules(s.table, {r});
    const auto stats = conditional_agg_cache_build(r, s.table.conditional_context());
    ASSERT_EQ(stats->count, 200u);
    const auto first_nan = std::find_if(stats->numbers.begin(), stats->numbers.end(), [](double x) { return std::isnan(x); });
    EXPECT_EQ(first_nan - stats->numbers.begin(), 200 - 29);
    EXPECT_TRUE(std::is_sorted(stats->numbers.begin(), first_nan));
    EXPECT_TRUE(std::all_of(first_nan, stats->numbers.end(), [](double x) { return std::isnan(x); }));
    EXPECT_EQ(stats->min, 1.0);
}

// A column of numbers with "NaN" in it for missing values (as some programs
// write them): those cells are no numbers. They neither rank nor shift the
// average, the scale's ends or the bars, and show no colour of a scale.
// Numbers 5, 3, 9, 1: mean 4.5; the scale runs from 1 to 9.
TEST(ConditionalFormat, NanCellsAreNoNumbersOfTheRange) {
    TypedSheet s;
    s.column('A', {"5", "3", "NaN", "9", "1", "nan"});
    const formula::CellRange column = range_of("A1", "A6");
    Condition top1{Condition::TopN};
    top1.n = 1;
    Condition bottom1{Condition::BottomN};
    bottom1.n = 1;
    const struct {
        const char* name;
        Condition condition;
        const char* painted;  // one mark per cell of A1:A6
    } cases[] = {
        {"top 1", top1, "...x.."},
        {"bottom 1", bottom1, "....x."},
        {"above average", cond(Condition::AboveAverage), "x..x.."},
        {"below average", cond(Condition::BelowAverage), ".x..x."},
        {"greater than 0", cond(Condition::GreaterThan, 0), "xx.xx."},
        {"not equal to 5", cond(Condition::NotEqualToNumber, 5), ".xxxxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_rules(s.table, {rule(1, column, c.condition)});
        std::string painted;
        for (int r = 1; r <= 6; ++r) painted += applies(s.table, "A" + std::to_string(r)) ? 'x' : '.';
        EXPECT_EQ(painted, c.painted);
    }
    ColorScaleEffect scale{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}};
    DataBarEffect bar{kBlue, ScaleBound{ScaleBound::Min}, ScaleBound{ScaleBound::Max}, false, true};
    set_rules(s.table, {rule(1, column, cond(Condition::IsNotBlank), scale),
                        rule(2, column, cond(Condition::IsNotBlank), bar)});
    EXPECT_EQ(style_at(s.table, "A4")->fill, kGreen);
    EXPECT_EQ(style_at(s.table, "A5")->fill, kRed);
    EXPECT_EQ(style_at(s.table, "A1")->fill, (RuleColor{0.5f, 0.5f, 0, 1}));  // (5 - 1) / 8
    EXPECT_FLOAT_EQ(style_at(s.table, "A1")->bar_fraction, 0.5f);
    EXPECT_FLOAT_EQ(style_at(s.table, "A4")->bar_fraction, 1.0f);
    const auto missing = style_at(s.table, "A3");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->fill);
    EXPECT_FALSE(missing->bar_show_value);
    set_rules(s.table, {rule(1, column, cond(Condition::IsNotBlank), IconSetEffect{})});
    EXPECT_EQ(style_at(s.table, "A4")->icon, 2);
    EXPECT_EQ(style_at(s.table, "A2")->icon, 0);  // 3 is below 1 + 33% of 8
    EXPECT_FALSE(style_at(s.table, "A6")->icon_set);
}

TEST(ConditionalFormat, InMemoryDataSetCellsCountAndDataViewColumnsGetNoStatistics) {
    auto queue = std::make_shared<HostQueue>();
    DataTable t(std::make_unique<QueueHost>(queue));
    t.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("d", {"v"}, {{"1"}, {"2"}, {"9"}})));
    drain(*queue, t);
    set_rules(t, {rule(1, range_of("A2", "A4"), cond(Condition::AboveAverage))});
    EXPECT_TRUE(applies(t, "A4"));
    EXPECT_FALSE(applies(t, "A2"));

    DataTable dv(std::make_unique<QueueHost>(queue));
    dv.load_dataset(dataset_over(make_source(false), true));
    drain(*queue, dv);
    Condition top{Condition::TopN};
    top.n = 3;
    set_rules(dv, {rule(1, range_of("A2", "A9"), top), rule(2, range_of("A2", "A9"), cond(Condition::GreaterThan, 50),
                                                          SolidEffect{kGreen})});
    // Row 7 holds 100: the plain comparison applies, the rank does not.
    auto hundred = evaluate_conditional_rules(7, 0, "100", dv.conditional_context());
    ASSERT_TRUE(hundred);
    EXPECT_EQ(hundred->fill, kGreen);
    EXPECT_FALSE(evaluate_conditional_rules(1, 0, "3", dv.conditional_context()));
}

// ---------------------------------------------------------------------------
// Fresh walks of a window's frame, left to the background

// The fill a window's frame gives the cell, and the one a walk without any
// cache gives it.
std::optional<RuleColor> frame_fill(DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    const auto style = evaluate_conditional_rules(c.row, c.col, t.stored_value_text(c.row, c.col),
                                                  t.window_conditional_context());
    return style ? style->fill : std::nullopt;
}
std::optional<RuleColor> walked_fill(DataTable& t, std::string_view a1) {
    const Cell c = at(a1);
    ConditionalEvalContext ctx = t.conditional_context();
    ctx.cache.reset();
    const auto style = evaluate_conditional_rules(c.row, c.col, t.stored_value_text(c.row, c.col), ctx);
    return style ? style->fill : std::nullopt;
}

// A column of kParallelWalkTexts + 4464 numbers 1 ... 70000 (A70000 the
// largest), with a colour scale over column A and, over column B (the same
// numbers), a top-ten rule that stops the rules after it and a plain rule
// for every positive number.
struct WalkedSheet {
    static constexpr uint64_t kRows = kParallelWalkTexts + 4464;
    TypedSheet s;
    ConditionalRules rules;
    WalkedSheet() {
        for (uint64_t r = 0; r < kRows; ++r) {
            s.table.set_cell_text(r, 0, std::to_string(r + 1));
            s.table.set_cell_text(r, 1, std::to_string(r + 1));
        }
        Condition top{Condition::TopN};
        top.n = 10;
        ConditionalRule stop = rule(2, formula::CellRange{0, 1, 999'999, 1}, top, SolidEffect{kBlue});
        stop.stop_if_true = true;
        rules = {rule(1, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::IsNotBlank),
                      ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, kRed}, {ScaleBound{ScaleBound::Max}, kGreen}}}),
                 stop, rule(3, formula::CellRange{0, 1, 999'999, 1}, cond(Condition::GreaterThan, 0), SolidEffect{kGreen})};
        set_rules(s.table, rules);
    }
    static constexpr const char* kChecked[] = {"A1", "A2", "A35000", "A69999", "A70000",
                                                "B1", "B69990", "B69991", "B70000"};
    // Frames of the checked cells and landings until a frame starts no walk.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            const size_t before = s.queue->spawned;
            for (const char* a1 : kChecked) (void)frame_fill(s.table, a1);
            if (s.queue->spawned == before) return;
            drain(*s.queue, s.table);
        }
        ADD_FAILURE() << "every frame starts another walk";
    }
    // Every checked cell's frame fill equals a walk without cache.
    void expect_walked_fills(const char* when) {
        SCOPED_TRACE(when);
        for (const char* a1 : kChecked) EXPECT_EQ(frame_fill(s.table, a1), walked_fill(s.table, a1)) << a1;
    }
    std::optional<StatsGeneration> pending(uint32_t id) {
        ConditionalAggCache& cache = *s.table.conditional.conditional_agg_cache;
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto it = cache.entries.find(id);
        if (it == cache.entries.end()) return std::nullopt;
        for (const CachedRangeStats& slot : it->second)
            if (slot.pending) return slot.pending;
        return std::nullopt;
    }
};

// The first frame after the rules arrive paints none of the colours that
// wait for a walk (not even the plain rule a waiting stop-if-true rule
// would hide) and starts one walk per rule; the frame after they land
// paints what a walk without cache gives, through typed edits, undo and
// installed rules.
TEST(ConditionalWalks, AWindowFrameLeavesAFreshWalkToTheBackground) {
    WalkedSheet w;
    HostQueue& q = *w.s.queue;
    const size_t spawned = q.spawned;
    for (int frame = 0; frame < 2; ++frame) {
        for (const char* a1 : {"A1", "A70000", "B70000", "B1"}) EXPECT_FALSE(frame_fill(w.s.table, a1)) << a1;
    }
    EXPECT_EQ(q.spawned, spawned + 2) << "one walk for each of the two range rules, however many cells ask";
    const size_t notifies = q.notifies;
    drain(q, w.s.table);
    EXPECT_GT(q.notifies, notifies) << "a landed walk asks for a frame";
    EXPECT_EQ(frame_fill(w.s.table, "A1"), kRed);
    EXPECT_EQ(frame_fill(w.s.table, "A70000"), kGreen);
    EXPECT_EQ(frame_fill(w.s.table, "B70000"), kBlue);
    EXPECT_EQ(frame_fill(w.s.table, "B1"), kGreen);
    w.expect_walked_fills("landed");

    // A typed edit moves the statistics in place, with no walk.
    w.s.type("A2", "140000");
    w.s.type("B2", "140000");
    const size_t before_frames = q.spawned;
    w.expect_walked_fills("typed");
    EXPECT_EQ(frame_fill(w.s.table, "A2"), kGreen);
    EXPECT_EQ(frame_fill(w.s.table, "B2"), kBlue);
    EXPECT_EQ(q.spawned, before_frames);

    // Rules cleared and brought back by undo: the frame shows the last
    // statistics while the walk runs, then the walked ones.
    w.s.table.clear_conditional_formats_in_selection(formula::CellRange{0, 0, 0, 1});
    EXPECT_FALSE(frame_fill(w.s.table, "A2"));
    w.s.table.apply_undo();
    EXPECT_EQ(frame_fill(w.s.table, "A2"), kGreen) << "the last answer while the walk runs";
    ASSERT_TRUE(w.pending(1));
    w.settle();
    w.expect_walked_fills("undone");

    // One walk at a time: an edit while it runs starts no second one.
    set_rules(w.s.table, w.rules);
    (void)frame_fill(w.s.table, "A1");
    const std::optional<StatsGeneration> first = w.pending(1);
    ASSERT_TRUE(first);
    w.s.type("A3", "-5");
    w.s.type("B3", "-5");
    EXPECT_EQ(frame_fill(w.s.table, "A2"), kGreen);
    EXPECT_EQ(w.pending(1), first);
    w.settle();
    w.expect_walked_fills("edited while walked");
    EXPECT_EQ(frame_fill(w.s.table, "A3"), kRed);
    EXPECT_FALSE(w.pending(1));
}

// A walk that lands after its rule's range changed, or after the sheet
// moved on, stores nothing wrong: the frames after it equal a walk without
// cache. Exports and every other reader walk in place meanwhile.
TEST(ConditionalWalks, ALateWalkNeverGivesColoursOfOtherStatistics) {
    WalkedSheet w;
    HostQueue& q = *w.s.queue;
    (void)frame_fill(w.s.table, "A1");
    (void)frame_fill(w.s.table, "B1");
    ASSERT_EQ(q.work.size(), 2u);
    // The synchronous readers do not wait for it.
    EXPECT_EQ(style_at(w.s.table, "A70000")->fill, kGreen);
    EXPECT_EQ(style_at(w.s.table, "B70000")->fill, kBlue);
    EXPECT_EQ(q.work.size(), 2u);
    // The scale narrowed to A1:A100 while a walk of the whole column runs:
    // walked in place (a small range), and the late walk is dropped.
    set_rules(w.s.table, w.rules);
    (void)frame_fill(w.s.table, "A1");
    ASSERT_EQ(q.work.size(), 3u);
    ConditionalRules narrowed = w.rules;
    narrowed[0].range = formula::CellRange{0, 0, 99, 0};
    set_rules(w.s.table, narrowed);
    EXPECT_EQ(frame_fill(w.s.table, "A100"), kGreen);
    drain(q, w.s.table);
    EXPECT_EQ(frame_fill(w.s.table, "A100"), kGreen);
    EXPECT_EQ(frame_fill(w.s.table, "A50"), walked_fill(w.s.table, "A50"));
    EXPECT_FALSE(frame_fill(w.s.table, "A101"));

    // Back to the whole column; edits land between the walks' start and
    // their landing, and a formula's value after them.
    set_rules(w.s.table, w.rules);
    (void)frame_fill(w.s.table, "A1");
    (void)frame_fill(w.s.table, "B1");
    ASSERT_EQ(q.work.size(), 2u);
    run_work(q, 0);
    run_work(q, 0);
    w.s.type("A4", "999999");
    w.s.type("B4", "=A4*2");
    drain(q, w.s.table);
    w.settle();
    w.expect_walked_fills("edits during the walks");
    EXPECT_EQ(frame_fill(w.s.table, "A4"), kGreen);
    EXPECT_EQ(frame_fill(w.s.table, "B4"), kBlue);
}

// A project's rules written without ids all read as id 0. Each keeps
// statistics of its own range: the window's frames settle after one walk
// per range and paint what a walk without cache gives, where rules sharing
// one slot of the cache took it from each other and walked again on every
// frame, painting none of their colours.
TEST(ConditionalWalks, RulesWithoutIdsEachKeepTheirStatistics) {
    WalkedSheet w;
    for (ConditionalRule& r : w.rules) r.id = 0;
    set_rules(w.s.table, w.rules);
    w.settle();
    w.expect_walked_fills("rules without ids");
    EXPECT_EQ(frame_fill(w.s.table, "A70000"), kGreen);
    EXPECT_EQ(frame_fill(w.s.table, "B70000"), kBlue);

    // A range moved by inserted rows leaves no slot behind: one per rule.
    for (int i = 0; i < 3; ++i) {
        w.s.table.insert_blank_row(0);
        w.settle();
    }
    w.expect_walked_fills("rows inserted");
    ConditionalAggCache& cache = *w.s.table.conditional.conditional_agg_cache;
    std::lock_guard<std::mutex> lock(cache.mutex);
    EXPECT_LE(cache.entries.at(0).size(), w.rules.size());
}

// ---------------------------------------------------------------------------
// Clearing rules

std::vector<uint32_t> rule_ids(const DataTable& t) {
    std::vector<uint32_t> ids;
    for (const ConditionalRule& r : *t.conditional.conditional_rules) ids.push_back(r.id);
    return ids;
}

TEST(ClearRules, ConditionalRulesTouchingTheSelection) {
    TypedSheet s;
    const Condition gt = cond(Condition::GreaterThan, 0);
    set_rules(s.table, {rule(1, range_of("A1", "A100"), gt), rule(2, range_of("C1", "C3"), gt),
                        rule(3, range_of("E1", "E3"), gt)});
    const uint64_t generation = s.table.content.render_generation;
    s.table.clear_conditional_formats_in_selection(range_of("B5", "B6"));
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(s.table.history.undo_stack.empty());
    EXPECT_EQ(s.table.content.render_generation, generation);

    s.table.clear_conditional_formats_in_selection(range_of("C2", "D2"));
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{1, 3}));
    s.table.clear_conditional_formats_in_selection(range_of("A100", "B100"));
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{3}));
    EXPECT_GT(s.table.content.render_generation, generation);
    EXPECT_TRUE(s.table.edit.modified);
    ASSERT_EQ(s.table.history.undo_stack.size(), 2u);
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::ConditionalFormats);

    s.table.undo();
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{1, 3}));
    s.table.undo();
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{1, 2, 3}));
    s.table.redo();
    EXPECT_EQ(rule_ids(s.table), (std::vector<uint32_t>{1, 3}));
}

TEST(ClearRules, ClearedRulesGiveFreshStatistics) {
    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    const ConditionalRule above = rule(1, range_of("A1", "A3"), cond(Condition::AboveAverage));
    set_rules(s.table, {above, rule(2, range_of("B1", "B1"), cond(Condition::IsBlank))});
    EXPECT_TRUE(applies(s.table, "A3"));
    auto cached = s.table.conditional_context();
    s.table.clear_conditional_formats_in_selection(range_of("B1", "B1"));
    EXPECT_NE(s.table.conditional_context().generation, cached.generation);
    EXPECT_TRUE(applies(s.table, "A3"));
    EXPECT_FALSE(applies(s.table, "B1"));
}

TEST(ClearRules, ValidationsAndTheirFlags) {
    TypedSheet s;
    ValidationRule whole;
    whole.range = range_of("A1", "A5");
    whole.kind = "whole";
    whole.operator_ = "between";
    whole.formula1 = "1";
    whole.formula2 = "10";
    whole.error_style = "warning";
    ValidationRule other = whole;
    other.range = range_of("C1", "C5");
    ValidationRule third = whole;
    third.range = range_of("E1", "E5");
    set_validation_rules(s.table, {whole, other, third});
    s.table.set_cell_text(1, 0, "50");
    s.table.set_cell_text(1, 2, "50");
    flag_cell(s.table, at("A2"));
    flag_cell(s.table, at("C2"));

    s.table.clear_validations_in_selection(range_of("B1", "B9"));
    EXPECT_TRUE(s.table.history.undo_stack.empty());
    s.table.clear_validations_in_selection(range_of("A3", "A3"));
    const auto& state = editing_state(s.table).validation;
    ASSERT_EQ(state.rules->size(), 2u);
    EXPECT_EQ((*state.rules)[0].range, other.range);
    EXPECT_EQ((*state.rules)[1].range, third.range);
    EXPECT_FALSE(state.flagged->count(at("A2")));
    EXPECT_TRUE(state.flagged->count(at("C2")));
    ASSERT_EQ(s.table.history.undo_stack.size(), 1u);
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::Validations);

    s.table.undo();
    EXPECT_EQ(editing_state(s.table).validation.rules->size(), 3u);
    s.table.redo();
    EXPECT_EQ(editing_state(s.table).validation.rules->size(), 2u);
}

TEST(ClearRules, ViewOnlySheetChangesNothing) {
    TypedSheet s;
    set_rules(s.table, {rule(1, range_of("A1", "A3"), cond(Condition::IsBlank))});
    s.table.edit.view_only = true;
    s.table.clear_conditional_formats_in_selection(range_of("A1", "A1"));
    EXPECT_EQ(rule_ids(s.table), std::vector<uint32_t>{1});
    EXPECT_TRUE(s.table.edit.read_only_notice);
}

}  // namespace
}  // namespace datatable::testing

namespace datatable::testing {
namespace {

// A run of writes the duplicate counts cannot follow (a cell reading "nan"
// after a text changed) leaves the counts as they were while the walk for
// the range is pending: the frames meanwhile show the last counts, not ones
// moved halfway, and moving them again on each frame counts nothing twice.
TEST(ConditionalFormat, CountsAPendingWalkWaitsForAreNotMovedHalfway) {
    TypedSheet s;
    const uint64_t cells = kParallelWalkTexts + 1000;
    for (uint64_t r = 0; r < cells; ++r) s.table.set_cell_text(r, 0, "t" + std::to_string(r % 5000));
    const ConditionalRule dup = rule(2, formula::CellRange{0, 0, 999'999, 0}, cond(Condition::Duplicate));
    set_rules(s.table, {dup});
    const RangeStats first = *conditional_agg_cache_build(dup, s.table.conditional_context());
    ASSERT_EQ(first.text_counts.at("t0"), (cells + 4999) / 5000);

    s.type("A1", "moved");
    s.type("A2", "nan");
    std::vector<std::function<ConditionalWalkLanding()>> walks;
    ConditionalEvalContext frame = s.table.conditional_context();
    frame.spawn_walk = [&](std::function<ConditionalWalkLanding()> walk) { walks.push_back(std::move(walk)); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto shown = conditional_agg_cache_build(dup, frame);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text_counts.count("moved"), 0u);
        EXPECT_EQ(shown->text_counts.at("t0"), first.text_counts.at("t0"));
    }
    EXPECT_EQ(walks.size(), 1u);
}

}  // namespace
}  // namespace datatable::testing
