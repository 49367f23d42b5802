// The pivot engine over small sources: keys in text order and first
// appearance, totals by switch, filters, blanks as texts, the header check
// and the failures that name their step.
#include "pivottable/pivot_engine.h"
#include "pivottable/pivot_slots.h"

#include "platform/duckdb/duck.h"

#include <duckdb.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pivottable {
namespace {

using datatable::PivotFieldFilter;
using datatable::PivotKey;
using datatable::PivotValueField;
using datatable::PivotValues;

const std::vector<std::string> kHeaders = {"Region", "Year", "Amount", "Customer", "Status"};
const std::vector<std::vector<std::string>> kRows = {
    {"North", "2024", "10", "a", "Open"}, {"North", "2025", "5", "b", "Open"}, {"South", "2024", "7", "a", "Open"},
    {"South", "2024", "x", "c", "Closed"}, {"North", "2024", "1", "a", "Open"},
};

PivotConfig config(std::vector<std::string> rows, std::vector<std::string> cols, std::vector<PivotValueField> values,
                   bool totals = true) {
    PivotConfig c;
    c.row_fields = std::move(rows);
    c.col_fields = std::move(cols);
    c.value_fields = std::move(values);
    c.show_row_totals = totals;
    c.show_col_totals = totals;
    return c;
}

PivotValueField sum(std::string col) { return {std::move(col), PivotAggregation::Sum, "Sum"}; }
PivotValueField count(std::string col) { return {std::move(col), PivotAggregation::Count, "Count"}; }

PivotState computed(const PivotConfig& c, const std::vector<std::string>& headers = kHeaders,
                    const std::vector<std::vector<std::string>>& rows = kRows) {
    auto r = pivot_compute(c, headers, rows);
    EXPECT_TRUE(r) << r.message();
    return r ? *r : PivotState{};
}

TEST(PivotEngine, RowsColumnsAndEveryTotal) {
    PivotConfig c = config({"Region"}, {"Year"}, {sum("Amount"), {"Customer", PivotAggregation::CountDistinct, "Customers"}});
    c.filters = {PivotFieldFilter{"Status", {"Open"}, true}};
    const PivotState s = computed(c);
    EXPECT_EQ(s.row_keys, (std::vector<PivotKey>{{"North"}, {"South"}}));
    EXPECT_EQ(s.col_keys, (std::vector<PivotKey>{{"2024"}, {"2025"}}));
    EXPECT_EQ(s.cell_values.at({{"North"}, {"2024"}}), (PivotValues{11.0, 1.0}));
    EXPECT_EQ(s.cell_values.at({{"South"}, {"2024"}}), (PivotValues{7.0, 1.0}));
    EXPECT_FALSE(s.cell_values.contains({{"South"}, {"2025"}}));
    EXPECT_EQ(s.row_totals.at({"North"}), (PivotValues{16.0, 2.0}));
    EXPECT_EQ(s.col_totals.at({"2024"}), (PivotValues{18.0, 1.0}));
    EXPECT_EQ(s.grand_totals, (PivotValues{23.0, 2.0}));
    EXPECT_EQ(s.value_names, (std::vector<std::string>{"Sum", "Customers"}));
    EXPECT_EQ(s.fields, kHeaders);
    // The filter took the one "x" out; no count for the distinct count.
    EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{0, 0}));
}

TEST(PivotEngine, NonNumericTextsAreCountedAndSumToWhatParses) {
    const PivotState s = computed(config({"Region"}, {}, {sum("Amount")}, false));
    EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (PivotValues{7.0}));
    EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{1}));
    EXPECT_EQ(s.col_keys, (std::vector<PivotKey>{{}}));
    EXPECT_TRUE(s.grand_totals.empty());
    EXPECT_TRUE(s.row_totals.empty());
}

TEST(PivotEngine, TotalsFollowTheirSwitches) {
    struct Case {
        std::vector<std::string> rows, cols;
        bool row_totals, col_totals;
        bool grand, any_row_total, any_col_total;
    } cases[] = {
        {{"Region"}, {"Year"}, false, false, false, false, false},
        {{"Region"}, {"Year"}, true, false, true, true, false},
        {{"Region"}, {"Year"}, false, true, true, false, true},
        {{"Region"}, {}, true, false, true, false, false},
        // Column fields alone: the empty set is the empty row key's total.
        {{}, {"Year"}, false, true, false, true, false},
    };
    for (const Case& k : cases) {
        PivotConfig c = config(k.rows, k.cols, {count("Amount")});
        c.show_row_totals = k.row_totals;
        c.show_col_totals = k.col_totals;
        const PivotState s = computed(c);
        SCOPED_TRACE(testing::Message() << k.rows.size() << k.cols.size() << k.row_totals << k.col_totals);
        EXPECT_EQ(!s.grand_totals.empty(), k.grand);
        EXPECT_EQ(!s.row_totals.empty(), k.any_row_total);
        EXPECT_EQ(!s.col_totals.empty(), k.any_col_total);
    }
    const PivotState cols_only = computed(config({}, {"Year"}, {count("Amount")}));
    EXPECT_EQ(cols_only.row_keys, (std::vector<PivotKey>{{}}));
    EXPECT_EQ(cols_only.row_totals.at({}), (PivotValues{5.0}));
}

TEST(PivotEngine, KeysSortAsTextsAndColumnsByFirstAppearance) {
    const std::vector<std::string> headers = {"K", "C"};
    const std::vector<std::vector<std::string>> rows = {{"2", "x"}, {"10", "y"}, {"2", "y"}, {"B", "x"}};
    const PivotState s = computed(config({"K"}, {"C"}, {count("K")}, false), headers, rows);
    EXPECT_EQ(s.row_keys, (std::vector<PivotKey>{{"10"}, {"2"}, {"B"}}));
    EXPECT_EQ(s.col_keys, (std::vector<PivotKey>{{"y"}, {"x"}}));
}

TEST(PivotEngine, BlanksAreTextsAndShortRowsReadBlank) {
    const std::vector<std::string> headers = {"K", "V"};
    const std::vector<std::vector<std::string>> rows = {{"a"}, {"a", "", "dropped"}, {"", "1"}};
    PivotConfig c = config({"K"}, {}, {count("V"), {"V", PivotAggregation::CountDistinct, "D"}}, false);
    const PivotState s = computed(c, headers, rows);
    EXPECT_EQ(s.row_keys, (std::vector<PivotKey>{{""}, {"a"}}));
    EXPECT_EQ(s.cell_values.at({{"a"}, {}}), (PivotValues{2.0, 1.0}));
}

TEST(PivotEngine, FiltersQuotesAndEmptyInclude) {
    const std::vector<std::string> headers = {"Na\"me", "V"};
    const std::vector<std::vector<std::string>> rows = {{"O'Brien", "1"}, {"Smith", "2"}};
    PivotConfig c = config({"Na\"me"}, {}, {sum("V")}, false);
    c.filters = {PivotFieldFilter{"Na\"me", {"O'Brien"}, true}, PivotFieldFilter{"V", {}, false}};
    EXPECT_EQ(computed(c, headers, rows).row_keys, (std::vector<PivotKey>{{"O'Brien"}}));
    c.filters.push_back(PivotFieldFilter{"V", {}, true});
    EXPECT_TRUE(computed(c, headers, rows).row_keys.empty());
}

TEST(PivotEngine, NoFieldsIsOneCell) {
    const PivotState s = computed(config({}, {}, {sum("Amount")}));
    EXPECT_EQ(s.cell_values.at({{}, {}}), (PivotValues{23.0}));
}

TEST(PivotEngine, HeadersOnlyWithoutValuesOrRows) {
    const std::vector<std::string> odd = {"a\nb"};
    const PivotState no_values = computed(config({"a\nb"}, {}, {}), odd, {{"x"}});
    EXPECT_EQ(no_values.fields, odd);
    EXPECT_TRUE(no_values.row_keys.empty());
    const PivotState no_rows = computed(config({"Region"}, {}, {count("Region")}), kHeaders, {});
    EXPECT_EQ(no_rows.fields, kHeaders);
    EXPECT_TRUE(no_rows.cell_values.empty());
}

TEST(PivotEngine, RefusesControlCharactersButTabs) {
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {{"a\tb", false}, {"a\nb", true}, {"a\rb", true}, {"a\xc2\x85" "b", true}, {"caf\xc3\xa9", false},
                 {std::string("a\0b", 3), true}, {"\x7f", true}};
    for (const Case& k : cases) {
        auto r = pivot_compute(config({}, {}, {count(k.name)}), {k.name}, {{"1"}});
        EXPECT_EQ(!r, k.refused) << k.name;
        if (!r) {
            EXPECT_EQ(r.message(), "Pivot: column name contains a control character (rejected for safety)");
        }
    }
}

TEST(PivotEngine, FailuresNameTheirStep) {
    auto dup = pivot_compute(config({"a"}, {}, {count("a")}), {"a", "A"}, {{"1", "2"}});
    ASSERT_FALSE(dup);
    EXPECT_TRUE(dup.message().starts_with("CREATE TABLE failed: ")) << dup.message();
    auto missing = pivot_compute(config({"nope"}, {}, {count("a")}), {"a"}, {{"1"}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.message().starts_with("Prepare failed: ")) << missing.message();
    EXPECT_NE(missing.message().find("\nQuery: SELECT \"nope\""), std::string::npos) << missing.message();
}

// A filter on a field that names no column fails as the filter view, with
// DuckDB's own text, however the rows are held; a row field missing too
// does not change which step is named.
TEST(PivotEngine, AFilterOnAMissingFieldFailsAsTheFilterView) {
    for (const std::vector<std::string>& rows : {std::vector<std::string>{"Region"}, std::vector<std::string>{"Gone2"}}) {
        PivotConfig c = config(rows, {}, {sum("Amount")});
        c.filters = {PivotFieldFilter{"Gone", {"Open"}, true}};
        std::vector<std::string> ran;
        PivotSource held(kHeaders, kRows);
        const struct {
            const char* label;
            platform::Result<PivotState> result;
        } ways[] = {
            {"kept source", pivot_compute(c, kHeaders, kRows)},
            {"loaded afresh", pivot_compute(c, kHeaders, kRows, &ran)},
            {"held source", held.compute(c)},
        };
        for (const auto& w : ways) {
            ASSERT_FALSE(w.result) << w.label;
            EXPECT_TRUE(w.result.message().starts_with("Filter view failed: Binder Error: ")) << w.label << ": "
                                                                                            << w.result.message();
            EXPECT_NE(w.result.message().find("\"Gone\""), std::string::npos) << w.label;
        }
    }
}

}  // namespace
}  // namespace pivottable

namespace pivottable {
namespace {

// The worked example's statements, exactly as the engine runs them.
TEST(PivotEngine, RunsTheStatementsAsWritten) {
    PivotConfig c = config({"Region"}, {"Year"}, {sum("Amount"), {"Customer", PivotAggregation::CountDistinct, "D"}});
    c.filters = {PivotFieldFilter{"Status", {"Open"}, true}};
    std::vector<std::string> ran;
    ASSERT_TRUE(pivot_compute(c, kHeaders, kRows, &ran));
    const std::vector<std::string> want = {
        "CREATE TEMP TABLE _src (\"Region\" VARCHAR, \"Year\" VARCHAR, \"Amount\" VARCHAR, \"Customer\" VARCHAR, \"Status\" "
        "VARCHAR)",
        "CREATE TEMP VIEW _filtered AS SELECT * FROM _src WHERE \"Status\" IN ('Open')",
        "SELECT \"Region\", \"Year\", GROUPING(\"Region\") AS _g0, GROUPING(\"Year\") AS _g1, SUM(CASE WHEN "
        "strpos(\"Amount\", '_') = 0 AND isfinite(TRY_CAST(\"Amount\" AS DOUBLE)) THEN TRY_CAST(\"Amount\" AS DOUBLE) END) "
        "AS _v0, COUNT(DISTINCT \"Customer\") AS _v1 FROM _filtered GROUP BY GROUPING SETS ((\"Region\", "
        "\"Year\"), (\"Year\"), (\"Region\"), ()) ORDER BY \"Region\", \"Year\"",
        "SELECT COUNT(*) FROM _filtered WHERE \"Amount\" IS NOT NULL AND TRIM(\"Amount\") <> '' AND CASE WHEN "
        "strpos(\"Amount\", '_') = 0 AND isfinite(TRY_CAST(\"Amount\" AS DOUBLE)) THEN TRY_CAST(\"Amount\" AS DOUBLE) "
        "END IS NULL",
    };
    EXPECT_EQ(ran, want);
    // A quote in a value and a double quote in a header are doubled.
    ran.clear();
    PivotConfig q = config({"Na\"me"}, {}, {count("Na\"me")}, false);
    q.filters = {PivotFieldFilter{"Na\"me", {"O'Brien"}, true}};
    ASSERT_TRUE(pivot_compute(q, {"Na\"me"}, {{"O'Brien"}}, &ran));
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(ran[1], "CREATE TEMP VIEW _filtered AS SELECT * FROM _src WHERE \"Na\"\"me\" IN ('O''Brien')");
}

// The standard deviation over ordinary numbers is DuckDB's own STDDEV to the
// last bit, per group and in the grand total; over values whose squared
// deviations overflow a double it is still the right value, with the other
// fields of the same pivot unchanged.
double pivot_engine_test_reference(const std::string& aggregate, const std::vector<std::string>& values) {
    duckdb_database db = nullptr;
    duckdb_connection con = nullptr;
    EXPECT_EQ(duckdb_open(nullptr, &db), DuckDBSuccess);
    EXPECT_EQ(duckdb_connect(db, &con), DuckDBSuccess);
    std::string rows;
    for (const std::string& v : values) rows += (rows.empty() ? "('" : ", ('") + v + "')";
    const std::string sql = "SELECT " + aggregate + "(TRY_CAST(v AS DOUBLE)) FROM (VALUES " + rows + ") AS t(v)";
    duckdb_result raw{};
    EXPECT_EQ(duckdb_query(con, sql.c_str(), &raw), DuckDBSuccess) << sql;
    platform::duck::QueryResult result(raw);
    const double value = result.real(0, 0);
    duckdb_disconnect(&con);
    duckdb_close(&db);
    return value;
}

TEST(PivotEngine, StdDevIsDuckDbsOwnForOrdinaryNumbersAndRightNearTheLimit) {
    const std::vector<std::vector<std::string>> ordinary = {
        {"1", "2", "3", "4"},
        {"0.1", "0.2", "0.3", "x", ""},
        {"-7.25", "1e-300", "3.5e10", "12345678.9", "-0.0"},
        {"1e150", "-2e150", "3e149", "7"},
        {"1e154", "1e154", "3e153"},
        {"5", "5", "5"},
        {"0.1", "0.7", "1e-320", "2.2250738585072014e-308"},
    };
    for (const auto& values : ordinary) {
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < values.size(); ++i) rows.push_back({i % 2 ? "b" : "a", values[i]});
        const PivotState s =
            computed(config({"K"}, {}, {{"V", PivotAggregation::StdDev, "S"}}, true), {"K", "V"}, rows);
        ASSERT_TRUE(s.grand_totals[0]) << values[0];
        EXPECT_EQ(std::bit_cast<uint64_t>(*s.grand_totals[0]),
                  std::bit_cast<uint64_t>(pivot_engine_test_reference("STDDEV", values)))
            << values[0];
        std::vector<std::string> group_a;
        for (size_t i = 0; i < values.size(); i += 2) group_a.push_back(values[i]);
        if (group_a.size() > 1) {
            EXPECT_EQ(std::bit_cast<uint64_t>(*s.cell_values.at({{"a"}, {}})[0]),
                      std::bit_cast<uint64_t>(pivot_engine_test_reference("STDDEV", group_a)))
                << values[0];
        }
    }

    struct Large {
        std::vector<std::string> values;
        double expected;
    };
    const std::vector<Large> large = {
        {{"1e300", "2e300", "3e300"}, 1e300},
        {{"-1e300", "1e300"}, 1.4142135623730951e300},
        {{"1E+300", "1E+300", "1E+300", "-1E+300"}, 1e300},  // mean 5E+299, sample deviation 1E+300
        {{"1e300", "1", "1e-10", "-1e300", "abc"}, 8.164965809277261e299},
    };
    for (const Large& c : large) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& v : c.values) rows.push_back({"a", v});
        auto r = pivot_compute(config({"K"}, {}, {sum("V"), {"V", PivotAggregation::StdDev, "S"}}, true), {"K", "V"},
                               rows);
        ASSERT_TRUE(r) << r.message();
        const double sd = *r->cell_values.at({{"a"}, {}})[1];
        EXPECT_NEAR(sd / c.expected, 1.0, 1e-14) << c.values[0];
        EXPECT_EQ(*r->grand_totals[1], sd);
        EXPECT_EQ(std::bit_cast<uint64_t>(*r->grand_totals[0]),
                  std::bit_cast<uint64_t>(pivot_engine_test_reference("SUM", c.values)));
    }

    // A sum past the largest double gives what DuckDB's SUM gives; the
    // deviation, past it too, is infinite rather than a failed pivot.
    const std::vector<std::string> beyond = {"1.7e308", "1.7e308", "-1.7e308"};
    std::vector<std::vector<std::string>> rows;
    for (const std::string& v : beyond) rows.push_back({"a", v});
    auto r = pivot_compute(config({"K"}, {}, {sum("V"), {"V", PivotAggregation::StdDev, "S"}}, false), {"K", "V"}, rows);
    ASSERT_TRUE(r) << r.message();
    const PivotValues& v = r->cell_values.at({{"a"}, {}});
    EXPECT_EQ(std::bit_cast<uint64_t>(*v[0]), std::bit_cast<uint64_t>(pivot_engine_test_reference("SUM", beyond)));
    EXPECT_TRUE(std::isinf(*v[1]));
}

TEST(PivotEngine, GroupsWithoutNumbersAndLoneStdDevsAreAbsent) {
    const std::vector<std::string> headers = {"K", "V"};
    const std::vector<std::vector<std::string>> rows = {{"a", "x"}, {"b", "4"}, {"b", "y"}};
    const PivotState s = computed(config({"K"}, {}, {sum("V"), {"V", PivotAggregation::StdDev, "S"}}, true), headers, rows);
    EXPECT_EQ(s.cell_values.at({{"a"}, {}}), (PivotValues{std::nullopt, std::nullopt}));
    EXPECT_EQ(s.cell_values.at({{"b"}, {}}), (PivotValues{4.0, std::nullopt}));
    EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{2, 2}));
    EXPECT_EQ(s.grand_totals, (PivotValues{4.0, std::nullopt})) << "the grand total once";
}

}  // namespace
}  // namespace pivottable

namespace pivottable {
namespace {

// The rows loaded afresh on a connection for this call alone.
platform::Result<PivotState> afresh(const PivotConfig& c, const std::vector<std::string>& headers,
                                    const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> ran;
    return pivot_compute(c, headers, rows, &ran);
}

void expect_same_state(const platform::Result<PivotState>& held, const platform::Result<PivotState>& once,
                       const std::string& label) {
    ASSERT_EQ(static_cast<bool>(held), static_cast<bool>(once)) << label;
    if (!once) {
        EXPECT_EQ(held.message(), once.message()) << label;
        return;
    }
    EXPECT_EQ(held->fields, once->fields) << label;
    EXPECT_EQ(held->value_names, once->value_names) << label;
    EXPECT_EQ(held->row_keys, once->row_keys) << label;
    EXPECT_EQ(held->col_keys, once->col_keys) << label;
    EXPECT_EQ(held->grand_totals, once->grand_totals) << label;
    EXPECT_EQ(held->cell_values, once->cell_values) << label;
    EXPECT_EQ(held->row_totals, once->row_totals) << label;
    EXPECT_EQ(held->col_totals, once->col_totals) << label;
    EXPECT_EQ(held->non_numeric_counts, once->non_numeric_counts) << label;
}

// One held source refreshed through a run of configurations, as the pivot
// editor does while fields are dragged: every answer is the one-shot
// engine's over the same rows, and the rows are loaded once.
TEST(PivotSourceHeld, EveryRefreshAnswersAsTheOneShotEngine) {
    std::vector<PivotConfig> configs;
    configs.push_back(
        config({"Region"}, {"Year"}, {sum("Amount"), {"Customer", PivotAggregation::CountDistinct, "C"}}));
    configs.back().filters = {PivotFieldFilter{"Status", {"Open"}, true}};
    configs.push_back(config({"Region"}, {}, {sum("Amount")}, false));
    configs.push_back(config({"Year", "Region"}, {"Status"}, {{"Amount", PivotAggregation::Average, "Avg"}}));
    configs.push_back(config({}, {}, {sum("Amount")}));
    configs.push_back(config({"Region"}, {}, {}));  // no value field: headers only
    configs.push_back(config({"Region"}, {}, {count("Region")}));
    configs.back().filters = {PivotFieldFilter{"Region", {}, true}};  // nothing passes
    configs.push_back(config({"nope"}, {}, {count("Region")}));        // a failing query
    configs.push_back(config({"Customer"}, {"Region"}, {{"Amount", PivotAggregation::Max, "Max"},
                                                        {"Amount", PivotAggregation::StdDev, "Sd"}}));
    configs.push_back(configs.front());  // back to the first, after a failure

    PivotSource source(kHeaders, kRows);
    EXPECT_FALSE(source.loaded());
    for (size_t i = 0; i < configs.size(); ++i) {
        expect_same_state(source.compute(configs[i]), afresh(configs[i], kHeaders, kRows),
                          "configuration " + std::to_string(i));
        // A configuration without value fields needs no rows.
        EXPECT_EQ(source.loaded(), i > 0 || !configs[i].value_fields.empty()) << i;
    }
}

// The sources the one-shot engine refuses or answers without rows: a held
// source gives the same, and a refusal is given again on the next refresh.
TEST(PivotSourceHeld, RefusalsAndEmptySourcesAnswerAsTheOneShotEngine) {
    struct Case {
        std::string label;
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
        PivotConfig config;
    } cases[] = {
        {"names that differ only in case", {"a", "A"}, {{"1", "2"}}, config({"a"}, {}, {count("a")})},
        {"a control character", {"a\nb"}, {{"1"}}, config({}, {}, {count("a\nb")})},
        {"no rows", kHeaders, {}, config({"Region"}, {}, {count("Region")})},
        {"no headers", {}, {{"1"}}, config({}, {}, {count("a")})},
    };
    for (const Case& k : cases) {
        PivotSource source(k.headers, k.rows);
        for (int pass = 0; pass < 2; ++pass)
            expect_same_state(source.compute(k.config), afresh(k.config, k.headers, k.rows),
                              k.label + ", pass " + std::to_string(pass));
    }
}

// A held source given the rows read after its sheet changed: each answer is
// the one-shot engine's over the new rows, and only rows that differ are
// written over the loaded table's; a change of row count, or too many rows
// changed, loads the table afresh.
TEST(PivotSourceHeld, ReplacedRowsAnswerAsTheOneShotEngineOverTheNewRows) {
    std::vector<std::vector<std::string>> base = kRows;
    for (int i = 0; i < 55; ++i)
        base.push_back({i % 2 ? "North" : "East", std::to_string(2020 + i % 3), std::to_string(i), "c" + std::to_string(i % 7),
                        i % 5 ? "Open" : "Closed"});
    const auto with_cell = [](std::vector<std::vector<std::string>> rows, size_t r, size_t c, std::string v) {
        rows[r][c] = std::move(v);
        return rows;
    };
    const auto every_amount = [](std::vector<std::vector<std::string>> rows) {
        for (auto& row : rows) {
            row.resize(5);
            row[2] += "1";
        }
        return rows;
    };
    struct Step {
        std::string label;
        std::vector<std::vector<std::string>> rows;
        std::optional<size_t> written;  // none: loaded afresh
    };
    std::vector<Step> steps;
    steps.push_back({"a number retyped", with_cell(base, 0, 2, "12"), 1});
    steps.push_back({"a text made a number", with_cell(steps.back().rows, 3, 2, "3"), 1});
    steps.push_back({"a number made a text", with_cell(steps.back().rows, 2, 2, "seven"), 1});
    steps.push_back({"a group's key retyped", with_cell(steps.back().rows, 4, 0, "West"), 1});
    steps.push_back({"a last cell cleared", with_cell(steps.back().rows, 1, 4, ""), 1});
    steps.push_back({"nothing changed", steps.back().rows, 0});
    {
        // Short rows read blank: the same rows, given short, are unchanged.
        std::vector<std::vector<std::string>> shorter = steps.back().rows;
        shorter[1].resize(4);
        steps.push_back({"the same cells in a shorter row", shorter, 0});
    }
    {
        std::vector<std::vector<std::string>> shorter = steps.back().rows;
        shorter[0].resize(2);
        steps.push_back({"a row cut short", shorter, 1});
    }
    {
        std::vector<std::vector<std::string>> wider = steps.back().rows;
        wider[5].push_back("past the last header");
        steps.push_back({"a cell past the last header", wider, 0});
    }
    {
        std::vector<std::vector<std::string>> rows = steps.back().rows;
        for (size_t r : {7u, 9u, 11u}) rows[r][4] = "Closed";
        steps.push_back({"three rows of a filtered field", rows, 3});
    }
    steps.push_back({"a text amount's row filtered out", with_cell(steps.back().rows, 2, 4, "Closed"), 1});
    steps.push_back({"and a text amount's customer retyped", with_cell(steps.back().rows, 2, 3, "q"), 1});
    steps.push_back({"every row changed", every_amount(steps.back().rows), std::nullopt});
    steps.push_back({"a number retyped after a reload", with_cell(steps.back().rows, 6, 2, "99"), 1});
    {
        std::vector<std::vector<std::string>> rows = steps.back().rows;
        rows.push_back({"South", "2024", "4", "z", "Open"});
        steps.push_back({"a row added", rows, std::nullopt});
    }
    {
        std::vector<std::vector<std::string>> rows = steps.back().rows;
        rows.erase(rows.begin() + 2);
        steps.push_back({"a row removed", rows, std::nullopt});
    }
    steps.push_back({"every row gone", {}, std::nullopt});
    steps.push_back({"rows again", base, std::nullopt});
    steps.push_back({"and retyped in place", with_cell(base, 8, 0, "South"), 1});

    PivotConfig filtered = config({"Region"}, {"Year"}, {sum("Amount"), {"Customer", PivotAggregation::CountDistinct, "C"}});
    filtered.filters = {PivotFieldFilter{"Status", {"Open"}, true}};
    const std::vector<PivotConfig> configs = {
        filtered,
        config({"Status"}, {}, {{"Amount", PivotAggregation::Min, "Min"}, {"Amount", PivotAggregation::Max, "Max"},
                                {"Amount", PivotAggregation::StdDev, "Sd"}, count("Amount")}),
    };

    PivotSource source(kHeaders, base);
    for (const PivotConfig& c : configs) expect_same_state(source.compute(c), afresh(c, kHeaders, base), "first");
    for (const Step& step : steps) {
        EXPECT_EQ(source.replace_rows(step.rows), step.written) << step.label;
        for (size_t i = 0; i < configs.size(); ++i)
            expect_same_state(source.compute(configs[i]), afresh(configs[i], kHeaders, step.rows),
                              step.label + ", configuration " + std::to_string(i));
    }
}

// A source whose column is named rowid (in any case), as a table exported
// from a database may be, holding row numbers counted from 1: a retyped
// cell changes its own row, not the row whose rowid cell reads the
// position, through the held source and through the one-shot engine.
TEST(PivotSourceHeld, AColumnNamedRowidKeepsEveryRowItsOwn) {
    for (const char* name : {"rowid", "RowId"}) {
        const std::vector<std::string> headers = {name, "K", "V"};
        const std::vector<std::vector<std::string>> rows = {{"1", "a", "10"}, {"2", "b", "20"}, {"3", "c", "30"}};
        std::vector<std::vector<std::string>> retyped = rows;
        retyped[1][2] = "25";
        const PivotConfig c = config({"K"}, {}, {sum("V")}, true);
        PivotSource source(headers, rows);
        ASSERT_TRUE(source.compute(c));
        source.replace_rows(retyped);
        auto held = source.compute(c);
        ASSERT_TRUE(held) << held.message();
        EXPECT_EQ(held->row_keys, (std::vector<PivotKey>{{"a"}, {"b"}, {"c"}})) << name;
        EXPECT_EQ(held->cell_values.at({{"a"}, {}}), (PivotValues{10.0})) << name;
        EXPECT_EQ(held->cell_values.at({{"b"}, {}}), (PivotValues{25.0})) << name;
        EXPECT_EQ(held->grand_totals, (PivotValues{65.0})) << name;
        // The one-shot engine keeps its last source the same way.
        ASSERT_TRUE(pivot_compute(c, headers, rows));
        auto kept = pivot_compute(c, headers, retyped);
        ASSERT_TRUE(kept) << kept.message();
        EXPECT_EQ(kept->cell_values.at({{"a"}, {}}), (PivotValues{10.0})) << name;
        EXPECT_EQ(kept->grand_totals, (PivotValues{65.0})) << name;
    }
}

// Rows given before any compute loaded them are simply the rows the first
// compute loads.
TEST(PivotSourceHeld, RowsReplacedBeforeTheFirstComputeAreTheRowsLoaded) {
    PivotSource source(kHeaders, kRows);
    std::vector<std::vector<std::string>> rows = kRows;
    rows[0][2] = "100";
    EXPECT_EQ(source.replace_rows(rows), std::nullopt);
    EXPECT_FALSE(source.loaded());
    const PivotConfig c = config({"Region"}, {}, {sum("Amount")});
    expect_same_state(source.compute(c), afresh(c, kHeaders, rows), "after the first compute");
}

// The one-shot engine keeps the last source it grouped: a run of calls as
// callers make them (the same rows again, a cell changed, another row
// count, other headers, a refusal, sources that alternate) answers each
// time as the rows loaded afresh.
TEST(PivotEngineKept, EveryCallAnswersAsTheRowsLoadedAfresh) {
    std::vector<std::vector<std::string>> more = kRows;
    for (int i = 0; i < 70; ++i)
        more.push_back({i % 3 ? "West" : "North", std::to_string(2020 + i % 4), i % 9 ? std::to_string(i) + ".25" : "",
                        "c" + std::to_string(i % 11), i % 4 ? "Open" : "Closed"});
    const auto with_cell = [](std::vector<std::vector<std::string>> rows, size_t r, size_t c, std::string v) {
        rows[r][c] = std::move(v);
        return rows;
    };
    std::vector<std::vector<std::string>> every = more;
    for (size_t r = 0; r < every.size(); ++r) every[r][2] = std::to_string(r * 2);
    PivotConfig filtered = config({"Region"}, {"Year"}, {sum("Amount"), {"Customer", PivotAggregation::CountDistinct, "C"},
                                                         {"Amount", PivotAggregation::StdDev, "Sd"}});
    filtered.filters = {PivotFieldFilter{"Status", {"Open"}, true}};
    const PivotConfig by_region = config({"Region"}, {}, {{"Amount", PivotAggregation::Average, "Avg"}, sum("Amount")});
    struct Call {
        const char* label;
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
        PivotConfig config;
    } calls[] = {
        {"first", kHeaders, more, filtered},
        {"the same rows again", kHeaders, more, filtered},
        {"another configuration", kHeaders, more, by_region},
        {"an amount changed", kHeaders, with_cell(more, 3, 2, "1000"), filtered},
        {"a text where a number was", kHeaders, with_cell(more, 40, 2, "n/a"), filtered},
        {"a filtered field changed", kHeaders, with_cell(more, 10, 4, "Closed"), filtered},
        {"back to the rows before", kHeaders, more, filtered},
        {"every amount changed", kHeaders, every, by_region},
        {"a row fewer", kHeaders, std::vector<std::vector<std::string>>(more.begin(), more.end() - 1), filtered},
        {"short rows", kHeaders, {{"North"}, {"South", "2024", "3"}}, filtered},
        {"no rows", kHeaders, {}, filtered},
        {"other headers", {"K", "V"}, {{"a", "1"}, {"b", "2.5"}, {"a", "x"}}, config({"K"}, {}, {sum("V")})},
        {"names that differ only in case", {"a", "A"}, {{"1", "2"}}, config({"a"}, {}, {count("a")})},
        {"the refusal again", {"a", "A"}, {{"1", "2"}}, config({"a"}, {}, {count("a")})},
        {"a failing query", kHeaders, more, config({"nope"}, {}, {count("Region")})},
        {"the first rows once more", kHeaders, more, filtered},
    };
    for (const Call& call : calls)
        expect_same_state(pivot_compute(call.config, call.headers, call.rows), afresh(call.config, call.headers, call.rows),
                          call.label);
}

// Callers on several threads at once: each answer is its own rows'.
TEST(PivotEngineKept, CallsFromSeveralThreadsEachAnswerTheirOwnRows) {
    const PivotConfig c = config({"Region"}, {}, {sum("Amount")});
    std::vector<PivotState> want;
    std::vector<std::vector<std::vector<std::string>>> sources;
    for (int t = 0; t < 4; ++t) {
        std::vector<std::vector<std::string>> rows = kRows;
        for (auto& row : rows) row[2] = std::to_string(t * 100) + "5";
        sources.push_back(rows);
        want.push_back(*afresh(c, kHeaders, rows));
    }
    std::vector<int> wrong(sources.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sources.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto r = pivot_compute(c, kHeaders, sources[t]);
                if (!r || r->cell_values != want[t].cell_values || r->grand_totals != want[t].grand_totals) ++wrong[t];
            }
        });
    for (std::thread& th : threads) th.join();
    for (size_t t = 0; t < sources.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Digits grouped by underscores ("1_000", a code such as "2024_01"), which
// DuckDB's cast reads as numbers and the sheet's formulas as texts, are
// texts to every numeric aggregation, in the cells and the grand total, and
// are counted as non-numeric; the plain numbers around them (blanks, a
// leading plus, an exponent) keep their values.
TEST(PivotEngine, DigitsGroupedByUnderscoresAreTexts) {
    const std::vector<std::string> values = {"10", "1_000", "2024_01", " 2.5 ", "+4", "1_0.5",
                                             "x",  "",      "-1.5e1",  "1e1_0", "_5"};
    std::vector<std::vector<std::string>> rows;
    for (const std::string& v : values) rows.push_back({"k", v});
    // Numbers: 10, 2.5, 4, -15. Sum 1.5, mean 0.375, sample variance
    // 1849/16, so the deviation is 43/4.
    const struct {
        PivotAggregation aggregation;
        double expected;
    } cases[] = {{PivotAggregation::Sum, 1.5},      {PivotAggregation::Average, 0.375}, {PivotAggregation::Min, -15},
                 {PivotAggregation::Max, 10},       {PivotAggregation::StdDev, 10.75}};
    for (const auto& c : cases) {
        const PivotState s = computed(config({"K"}, {}, {{"V", c.aggregation, "V"}}, true), {"K", "V"}, rows);
        const PivotValues& cell = s.cell_values.at({{"k"}, {}});
        ASSERT_TRUE(cell[0]) << aggregation_label(c.aggregation);
        EXPECT_EQ(*cell[0], c.expected) << aggregation_label(c.aggregation);
        ASSERT_EQ(s.grand_totals.size(), 1u);
        EXPECT_EQ(s.grand_totals[0], cell[0]) << aggregation_label(c.aggregation);
        EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{6})) << aggregation_label(c.aggregation);
    }
    // The counts read the texts themselves: every cell, blank included, and
    // the eleven texts all differ.
    const PivotState counted = computed(
        config({"K"}, {}, {count("V"), {"V", PivotAggregation::CountDistinct, "D"}}, false), {"K", "V"}, rows);
    EXPECT_EQ(counted.cell_values.at({{"k"}, {}}), (PivotValues{11.0, 11.0}));
    // A group holding only such texts has no sum.
    const PivotState none =
        computed(config({"K"}, {}, {sum("V")}, false), {"K", "V"}, {{"a", "2024_01"}, {"a", "1_000"}, {"b", "3"}});
    EXPECT_EQ(none.cell_values.at({{"a"}, {}}), (PivotValues{std::nullopt}));
    EXPECT_EQ(none.cell_values.at({{"b"}, {}}), (PivotValues{3.0}));
}

// Texts DuckDB's cast reads as no finite number ("nan", "inf", an exponent
// past the doubles) are texts to every numeric aggregation, as in the
// sheet's formulas: they neither turn the group's sum into NaN or an
// infinity nor stand as its minimum or maximum, and they are counted as
// non-numeric.
TEST(PivotEngine, TextsReadAsNoFiniteNumberAreTexts) {
    const std::vector<std::string> odd = {"nan", "NaN", "inf", "-inf", "+Infinity", "-infinity", "1e400", "-1E999"};
    for (const std::string& text : odd) {
        // The numbers 2.5 and -1: sum 1.5, mean 0.75, sample deviation
        // sqrt(((1.75)^2 + (1.75)^2) / 1) = 1.75 * sqrt(2).
        const std::vector<std::vector<std::string>> rows = {{"k", "2.5"}, {"k", text}, {"k", "-1"}, {"j", text}};
        const struct {
            PivotAggregation aggregation;
            double expected;
        } cases[] = {{PivotAggregation::Sum, 1.5},
                     {PivotAggregation::Average, 0.75},
                     {PivotAggregation::Min, -1},
                     {PivotAggregation::Max, 2.5},
                     {PivotAggregation::StdDev, 1.75 * std::sqrt(2.0)}};
        for (const auto& c : cases) {
            const PivotState s = computed(config({"K"}, {}, {{"V", c.aggregation, "V"}}, true), {"K", "V"}, rows);
            const std::string what = text + " " + aggregation_label(c.aggregation);
            const PivotValues& cell = s.cell_values.at({{"k"}, {}});
            ASSERT_TRUE(cell[0]) << what;
            EXPECT_DOUBLE_EQ(*cell[0], c.expected) << what;
            ASSERT_EQ(s.grand_totals.size(), 1u) << what;
            EXPECT_EQ(s.grand_totals[0], cell[0]) << what;
            EXPECT_EQ(s.cell_values.at({{"j"}, {}}), (PivotValues{std::nullopt})) << what;
            EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{2})) << what;
        }
    }
}

// A mean of values near the largest double fits a double although their
// sum does not: it is the mean, not an infinity, in the cells and the grand
// total. Reference means are the exact ones, rounded once.
TEST(PivotEngine, AverageNearTheLargestDoubleIsTheMean) {
    const std::vector<std::vector<std::string>> rows = {
        {"a", "1e308"}, {"a", "1.5e308"}, {"b", "-1.7e308"}, {"b", "-1.7e308"}, {"b", "1"}, {"c", "1.7976931348623157e308"}};
    const PivotState s =
        computed(config({"K"}, {}, {{"V", PivotAggregation::Average, "A"}}, true), {"K", "V"}, rows);
    const struct {
        const char* key;
        double mean;
    } cases[] = {{"a", 1.25e308}, {"b", -1.1333333333333334e308}, {"c", 1.7976931348623157e308}};
    for (const auto& c : cases) {
        const std::optional<double> got = s.cell_values.at({{c.key}, {}})[0];
        ASSERT_TRUE(got) << c.key;
        EXPECT_DOUBLE_EQ(*got, c.mean) << c.key;
    }
    ASSERT_EQ(s.grand_totals.size(), 1u);
    ASSERT_TRUE(s.grand_totals[0]);
    EXPECT_DOUBLE_EQ(*s.grand_totals[0], 1.4961552247705264e307);
}

}  // namespace
}  // namespace pivottable
