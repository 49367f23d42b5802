// The assistant's statistics tools over sheet columns, called through
// libcurl against the window's running server. The reference values of the
// 200-row fixture come from R (tests/data/stat_references.R).
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "datatable/dataset/duck_exec.h"
#include "platform/ui/window.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

std::vector<std::string> keys_of(const json::Value& v) {
    std::vector<std::string> out;
    for (const auto& [key, value] : v.as_object()) out.push_back(key);
    return out;
}

double num(const json::Value& v, std::string_view key) {
    const json::Value* found = v.find(key);
    EXPECT_TRUE(found && found->is_number()) << key << " in " << json::to_string(v);
    return found && found->is_number() ? found->as_double() : std::nan("");
}

bool is_null(const json::Value& v, std::string_view key) {
    const json::Value* found = v.find(key);
    return found && found->is_null();
}

::testing::AssertionResult near_relative(double actual, double expected, double tolerance) {
    if (std::fabs(actual - expected) <= tolerance * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << actual << " is not " << expected << " within "
                                         << tolerance << " relative";
}

class AssistantStats : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }

    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    std::string error(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // A sheet loaded from rows under a header row, made the active tab.
    void add_rows_sheet(const std::string& name, std::vector<std::string> header,
                        std::vector<std::vector<std::string>> rows) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet(name, header, rows, cx); });
        dispatcher->run_until_parked();
    }
    // Two columns a and b under a header row, of unequal lengths.
    void columns(const std::string& name, std::vector<std::string> a, std::vector<std::string> b) {
        std::vector<std::vector<std::string>> rows(std::max(a.size(), b.size()), std::vector<std::string>(2));
        for (size_t i = 0; i < a.size(); ++i) rows[i][0] = a[i];
        for (size_t i = 0; i < b.size(); ++i) rows[i][1] = b[i];
        add_rows_sheet(name, {"a", "b"}, std::move(rows));
    }
    // The R fixture: x1, x2, y, g, time, event, arm, z over 200 rows.
    void fixture() {
        std::ifstream in(std::string(VANTORIX_SOURCE_ROOT) + "/src/assistant/tests/data/stat_fixture.csv");
        ASSERT_TRUE(in) << "stat_fixture.csv";
        std::string line;
        std::getline(in, line);
        auto split = [](const std::string& text) {
            std::vector<std::string> out;
            std::stringstream s(text);
            for (std::string cell; std::getline(s, cell, ',');) out.push_back(cell);
            return out;
        };
        std::vector<std::string> header = split(line);
        std::vector<std::vector<std::string>> rows;
        while (std::getline(in, line))
            if (!line.empty()) rows.push_back(split(line));
        ASSERT_EQ(rows.size(), 200u);
        add_rows_sheet("Fixture", header, rows);
    }
};

// ---- stat_test

TEST_F(AssistantStats, WelchMatchesTheWorkedExampleAndR) {
    columns("T", {"1", "2", "3", "4"}, {"2", "4", "6", "8", "10"});
    json::Value v = ok("stat_test", R"({"sheet":"t","column_a":"a","column_b":"B"})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"kind", "n1", "n2", "mean1", "mean2", "stddev1", "stddev2",
                                                     "statistic", "df", "p_value", "ci95", "sheet", "recipe"}));
    EXPECT_EQ(v.find("kind")->as_string(), "welch_t");
    EXPECT_EQ(v.find("n1")->as_i64(), 4);
    EXPECT_EQ(v.find("n2")->as_i64(), 5);
    EXPECT_DOUBLE_EQ(num(v, "mean1"), 2.5);
    EXPECT_DOUBLE_EQ(num(v, "mean2"), 6);
    EXPECT_NEAR(num(v, "stddev1"), 1.2910, 1e-4);
    EXPECT_NEAR(num(v, "stddev2"), 3.1623, 1e-4);
    // R: t.test(c(1,2,3,4), c(2,4,6,8,10), var.equal = FALSE).
    EXPECT_TRUE(near_relative(num(v, "statistic"), -2.251436323159369, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "df"), 5.5207877461706785, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "p_value"), 0.069133593192392359, 1e-12));
    const json::Array& ci = v.find("ci95")->as_array();
    EXPECT_TRUE(near_relative(ci.at(0).as_double(), -7.3853680805140423, 1e-12));
    EXPECT_TRUE(near_relative(ci.at(1).as_double(), 0.3853680805140432, 1e-12));
    EXPECT_EQ(v.find("sheet")->as_string(), "T");
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_test","args":{"sheet":"T","kind":"t_two_sample","column_a":"a","column_b":"B"}})");
}

TEST_F(AssistantStats, WelchOnTheFixtureEqualsR) {
    fixture();
    json::Value v = ok("stat_test", R"({"column_a":"x1","column_b":"z"})");
    EXPECT_TRUE(near_relative(num(v, "statistic"), 0.047411763693671595, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "df"), 341.9092130287948, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "p_value"), 0.96221273455709255, 1e-12));
    EXPECT_TRUE(near_relative(v.find("ci95")->as_array().at(0).as_double(), -0.73036822823176883, 1e-12));
    EXPECT_TRUE(near_relative(v.find("ci95")->as_array().at(1).as_double(), 0.76644822823176717, 1e-12));
    // A p-value far below the rounding of 1 - F keeps its digits.
    v = ok("stat_test", R"({"column_a":"x1","column_b":"y"})");
    EXPECT_TRUE(near_relative(num(v, "statistic"), 16.175929522749865, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "p_value"), 1.2883604266099962e-44, 1e-9));
}

TEST_F(AssistantStats, WelchEdgeCases) {
    columns("Const", {"5", "5", "5"}, {"7", "7"});
    EXPECT_EQ(error("stat_test", R"({"column_a":"a","column_b":"b"})"), "zero standard error (constant inputs)");
    columns("OneConst", {"5", "5", "5"}, {"1", "2", "4"});
    json::Value v = ok("stat_test", R"({"column_a":"a","column_b":"b"})");
    // Only b contributes: se² = var(b)/3, df = n2 - 1.
    EXPECT_NEAR(num(v, "df"), 2.0, 1e-12);
    EXPECT_NEAR(num(v, "statistic"), (5 - 7.0 / 3) / std::sqrt((7.0 / 3) / 3), 1e-12);
    // One number under the header, text, blanks and a formula besides.
    columns("One", {"3", "abc", "", "=1+1"}, {"1", "2"});
    EXPECT_EQ(error("stat_test", R"({"column_a":"a","column_b":"b"})"), "need at least 2 finite values per group");
    columns("Same", {"1", "2", "4", "8"}, {});
    v = ok("stat_test", R"({"column_a":"a","column_b":"A"})");
    EXPECT_EQ(num(v, "statistic"), 0.0);
    EXPECT_DOUBLE_EQ(num(v, "p_value"), 1.0);
    const json::Array& ci = v.find("ci95")->as_array();
    EXPECT_DOUBLE_EQ(ci.at(0).as_double(), -ci.at(1).as_double());
    EXPECT_EQ(error("stat_test", R"({"column_a":"a","column_b":"no col"})"), "Column 'no col' not found");
    EXPECT_EQ(error("stat_test", R"({"sheet":"Nope","column_a":"a","column_b":"b"})"), "Sheet 'Nope' not found");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes = {Pane{}}; });
    EXPECT_EQ(error("stat_test", R"({"column_a":"a","column_b":"b"})"), "No active Table sheet");
}

// Two equal columns 1 ... 20001: the mean difference is 0, se^2 =
// 2 var / n = (n + 1) / 6 and df = 2 (n - 1) = 40000, so the interval is
// +-sqrt(3333.67) q with q the 0.975 quantile of t at 40000 degrees of
// freedom. q came from 1 minus the inverse incomplete beta value near 1,
// which left only 12 good digits. Reference: q from the root of
// I_y(20000, 1/2) = 0.05 in 40-digit arithmetic.
TEST_F(AssistantStats, WelchIntervalOfLargeSamplesKeepsItsDigits) {
    std::vector<std::string> values;
    for (int i = 1; i <= 20001; ++i) values.push_back(std::to_string(i));
    columns("Large", values, values);
    json::Value v = ok("stat_test", R"({"column_a":"a","column_b":"b"})");
    EXPECT_TRUE(near_relative(num(v, "df"), 40000, 1e-13));
    const json::Array& ci = v.find("ci95")->as_array();
    EXPECT_TRUE(near_relative(ci.at(1).as_double(), 113.167655546485099, 1e-14));
    EXPECT_TRUE(near_relative(ci.at(0).as_double(), -113.167655546485099, 1e-14));
}

// ---- stat_regress

TEST_F(AssistantStats, RegressionCases) {
    add_rows_sheet("Fit", {"x", "y", "c", "tiny", "ty"},
                   {{"1", "3", "4", "1e-7", "2"},
                    {"2", "5", "4", "1e-7", "2.2"},
                    {"3", "7", "4", "1e-7", "1.8"},
                    {"4", "9", "4", "1e-7", "2.1"},
                    {"5", "11", "4", "1e-7", "1.9"},
                    {"6", "", "4", "1e-7", "2"},
                    {"text", "13", "4", "1e-7", "2"}});
    json::Value v = ok("stat_regress", R"({"y":"y","xs":["x"]})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"n", "k", "r_squared", "adj_r_squared", "residual_stddev",
                                                     "intercept", "coefficients", "sheet", "recipe"}));
    // Rows 6 (blank y), 7 (text x) and the header row are dropped alike.
    EXPECT_EQ(v.find("n")->as_i64(), 5);
    EXPECT_EQ(v.find("k")->as_i64(), 1);
    EXPECT_NEAR(num(v, "intercept"), 1, 1e-12);
    const json::Value& b = v.find("coefficients")->as_array().at(0);
    EXPECT_EQ(keys_of(b), (std::vector<std::string>{"name", "estimate", "stderr"}));
    EXPECT_NEAR(num(b, "estimate"), 2, 1e-12);
    EXPECT_NEAR(num(b, "stderr"), 0, 1e-7);
    EXPECT_NEAR(num(v, "residual_stddev"), 0, 1e-7);
    EXPECT_NEAR(num(v, "r_squared"), 1, 1e-12);
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_regress","args":{"sheet":"Fit","y":"y","xs":["x"],"intercept":true}})");

    // Intercept only: the mean of y.
    v = ok("stat_regress", R"({"y":"y","xs":[]})");
    EXPECT_NEAR(num(v, "intercept"), 8, 1e-12);
    EXPECT_TRUE(v.find("coefficients")->as_array().empty());
    EXPECT_NEAR(num(v, "r_squared"), 0, 1e-12);
    // Through the origin.
    v = ok("stat_regress", R"({"y":"y","xs":["x"],"intercept":false})");
    EXPECT_TRUE(is_null(v, "intercept"));
    EXPECT_NEAR(num(v.find("coefficients")->as_array().at(0), "estimate"), 125.0 / 55.0, 1e-12);
    // A constant y: no R².
    v = ok("stat_regress", R"({"y":"c","xs":["x"]})");
    EXPECT_TRUE(is_null(v, "r_squared"));
    EXPECT_TRUE(is_null(v, "adj_r_squared"));
    EXPECT_NEAR(num(v, "intercept"), 4, 1e-12);
    // Values of 1e-7 without intercept: a fit, not a singular matrix.
    v = ok("stat_regress", R"({"y":"ty","xs":["tiny"],"intercept":false})");
    EXPECT_EQ(v.find("n")->as_i64(), 7);
    EXPECT_TRUE(near_relative(num(v.find("coefficients")->as_array().at(0), "estimate"), 2.0e7, 1e-12));

    for (const auto& [arguments, message] :
         {std::pair{R"({"y":"y","xs":["x","X"]})", "singular matrix"},
          {R"({"y":"y","xs":["c"]})", "singular matrix"},
          {R"({"y":"y","xs":[],"intercept":false})", "nothing to regress on (xs empty and intercept disabled)"},
          {R"({"y":"y","xs":["x","no col"]})", "Column 'no col' not found"},
          {R"({"y":"no col","xs":["zz"]})", "Column 'no col' not found"}})
        EXPECT_EQ(error("stat_regress", arguments), message) << arguments;

    // A constant y that no sum of its values reproduces (ten 0.1s add up to
    // 0.9999999999999999), through the origin: still no R².
    add_rows_sheet("Tenths", {"x", "y"},
                   {{"1", "0.1"}, {"2", "0.1"}, {"3", "0.1"}, {"4", "0.1"}, {"5", "0.1"},
                    {"6", "0.1"}, {"7", "0.1"}, {"8", "0.1"}, {"9", "0.1"}, {"10", "0.1"}});
    v = ok("stat_regress", R"({"sheet":"Tenths","y":"y","xs":["x"],"intercept":false})");
    EXPECT_TRUE(is_null(v, "r_squared")) << json::to_string(v);
    EXPECT_TRUE(is_null(v, "adj_r_squared"));
    // 0.1 sum(x) / sum(x^2) = 5.5 / 385.
    EXPECT_TRUE(near_relative(num(v.find("coefficients")->as_array().at(0), "estimate"), 5.5 / 385, 1e-14));

    add_rows_sheet("Three", {"y", "a", "b"}, {{"1", "1", "4"}, {"2", "3", "1"}, {"4", "2", "2"}});
    EXPECT_EQ(error("stat_regress", R"({"y":"y","xs":["a","b"]})"), "not enough finite rows (3) for 3 parameters");
    create_sheet("Blank");
    EXPECT_EQ(error("stat_regress", R"({"y":"A","xs":["B"]})"), "empty y");
}

TEST_F(AssistantStats, RegressionOnTheFixtureEqualsR) {
    fixture();
    json::Value v = ok("stat_regress", R"({"y":"y","xs":["x1","x2"]})");
    EXPECT_EQ(v.find("n")->as_i64(), 200);
    EXPECT_TRUE(near_relative(num(v, "intercept"), 2.2509792484472309, 1e-10));
    const json::Array& c = v.find("coefficients")->as_array();
    EXPECT_TRUE(near_relative(num(c.at(0), "estimate"), 0.72834217555717129, 1e-10));
    EXPECT_TRUE(near_relative(num(c.at(1), "estimate"), -2.2627053790567899, 1e-10));
    EXPECT_TRUE(near_relative(num(c.at(0), "stderr"), 0.036260295986783909, 1e-10));
    EXPECT_TRUE(near_relative(num(c.at(1), "stderr"), 0.073561793154021352, 1e-10));
    EXPECT_TRUE(near_relative(num(v, "r_squared"), 0.8685121703858476, 1e-10));
    EXPECT_TRUE(near_relative(num(v, "adj_r_squared"), 0.86717726856235366, 1e-10));
    EXPECT_TRUE(near_relative(num(v, "residual_stddev"), 1.4999999391950243, 1e-10));
}

// Predictors far from zero (hourly Unix timestamps, date serials): every
// digit of the fit as exact rational arithmetic over the same doubles
// gives it.
TEST_F(AssistantStats, RegressionOnDatesAndTimestampsKeepsEveryDigit) {
    const char* y[] = {"21.820", "21.350", "23.650", "23.350", "25.350", "28.160",
                       "25.730", "28.150", "28.280", "28.590", "30.090", "31.840"};
    const int z[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({std::to_string(1700000000 + 3600 * i), std::to_string(45292 + i), std::to_string(z[i]), y[i]});
    add_rows_sheet("Times", {"stamp", "serial", "z", "y"}, rows);
    struct Case {
        const char* xs;
        double intercept;
        std::vector<double> estimates, stderrs;
        double r_squared;
    };
    const Case cases[] = {
        {R"(["stamp"])", -419496.7823387723, {0.00024677544677544674}, {2.289930617486962e-05}, 0.9207192117826417},
        {R"(["serial"])", -40215.555547785545, {0.8883916083916084}, {0.08243750222953063}, 0.9207192117826417},
        {R"(["serial","z"])", -33565.37146651473, {0.7415401472650771, 0.41999517882187926},
         {0.018645183786015488, 0.02652328941363595}, 0.9972529803477798},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xs);
        json::Value v = ok("stat_regress", std::string(R"({"y":"y","xs":)") + c.xs + "}");
        EXPECT_EQ(num(v, "n"), 12);
        EXPECT_TRUE(near_relative(num(v, "intercept"), c.intercept, 1e-12));
        const json::Value* found = v.find("coefficients");
        if (!found || !found->is_array() || found->as_array().size() != c.estimates.size()) {
            ADD_FAILURE() << "coefficients";
            continue;
        }
        const json::Array& coefficients = found->as_array();
        for (size_t i = 0; i < c.estimates.size(); ++i) {
            EXPECT_TRUE(near_relative(num(coefficients[i], "estimate"), c.estimates[i], 1e-12)) << i;
            EXPECT_TRUE(near_relative(num(coefficients[i], "stderr"), c.stderrs[i], 1e-9)) << i;
        }
        EXPECT_TRUE(near_relative(num(v, "r_squared"), c.r_squared, 1e-12));
    }
}

// Two predictors that nearly coincide: a second reading of each x1 off by
// at most 0.0009. The fit is still determined to far more digits than the
// cross-product matrix, whose condition is the square of the design's,
// keeps; exact rational arithmetic over the same doubles gives them.
TEST_F(AssistantStats, RegressionOnNearlyCoincidentPredictorsKeepsItsDigits) {
    add_rows_sheet("Close", {"y", "x1", "x2"},
                   {{"3.941", "1", "1.0003"}, {"5.943", "2", "2.0001"}, {"8.034", "3", "3.0004"},
                    {"9.885", "4", "4.0001"}, {"11.993", "5", "5.0005"}, {"13.888", "6", "6.0009"},
                    {"16.055", "7", "7.0002"}, {"18.010", "8", "8.0006"}, {"20.068", "9", "9.0005"},
                    {"21.975", "10", "10.0003"}, {"24.020", "11", "11.0005"}, {"25.986", "12", "12.0008"}});
    json::Value v = ok("stat_regress", R"({"y":"y","xs":["x1","x2"]})");
    EXPECT_EQ(num(v, "n"), 12);
    EXPECT_TRUE(near_relative(num(v, "intercept"), 1.951086781206117, 1e-11));
    const json::Value* found = v.find("coefficients");
    ASSERT_TRUE(found && found->is_array() && found->as_array().size() == 2) << json::to_string(v);
    const json::Array& c = found->as_array();
    EXPECT_TRUE(near_relative(num(c[0], "estimate"), 56.76796537493364, 1e-11));
    EXPECT_TRUE(near_relative(num(c[1], "estimate"), -54.75937938264753, 1e-11));
    EXPECT_TRUE(near_relative(num(c[0], "stderr"), 80.88633924306745, 1e-11));
    EXPECT_TRUE(near_relative(num(c[1], "stderr"), 80.88351099787276, 1e-11));
    EXPECT_TRUE(near_relative(num(v, "r_squared"), 0.9999456209812365, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "residual_stddev"), 0.05898629288212488, 1e-11));
}

// A desktop whose language writes decimal commas: the window's platform
// starts under its locale, and the numbers of a sheet still read and write
// in their own notation.
std::string installed_comma_locale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
        if (locale_t l = newlocale(LC_ALL_MASK, name, locale_t{})) {
            const bool comma = std::string(nl_langinfo_l(RADIXCHAR, l)) == ",";
            freelocale(l);
            if (comma) return name;
        }
    }
    return {};
}

TEST_F(AssistantStats, NumbersReadAlikeUnderADecimalCommaDesktop) {
    std::string comma_locale = installed_comma_locale();
    if (comma_locale.empty()) {
        // A machine with only the C locale: compile a German one from the
        // locale sources into a folder of this test's own (LOCPATH is read
        // at every locale lookup).
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "comma-locale";
        std::filesystem::create_directories(folder);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            ::setenv("LOCPATH", folder.c_str(), 1);
            comma_locale = installed_comma_locale();
        }
    }
    if (comma_locale.empty()) GTEST_SKIP() << "no locale with a decimal comma is installed or can be made";
    // The platform may switch the process to the desktop's locale; the
    // tests after this one in the same process read the old one again.
    struct LocaleBack {
        std::string name = std::setlocale(LC_ALL, nullptr);
        ~LocaleBack() { std::setlocale(LC_ALL, name.c_str()); }
    } locale_back;
    const char* old = std::getenv("LC_ALL");
    const std::string kept = old ? old : "";
    ::setenv("LC_ALL", comma_locale.c_str(), 1);
    ui::ensure_platform();
    if (old) ::setenv("LC_ALL", kept.c_str(), 1);
    else ::unsetenv("LC_ALL");

    add_rows_sheet("Comma", {"v"}, {{"12.5"}, {"2.25"}, {"0.5"}});
    json::Value v = ok("stat_summary", R"({"columns":["v"]})");
    const json::Value& s = *v.find("columns")->find("v");
    EXPECT_EQ(num(s, "max"), 12.5);
    EXPECT_EQ(num(s, "min"), 0.5);
    EXPECT_EQ(num(s, "mean"), 15.25 / 3);
    json::Value bins = ok("transform_bin", R"({"column":"v","n":2})");
    EXPECT_EQ(json::to_string(*bins.find("labels")), R"~(["[0.5000, 6.5000)","[6.5000, 12.5000]"])~");
}

// ---- stat_summary

TEST_F(AssistantStats, SummaryOfOneToFour) {
    add_rows_sheet("S", {"v", "seven", "tenth", "two", "three"},
                   {{"1", "7", "0.1", "1", "1"},
                    {"2", "", "0.1", "3", "2"},
                    {"", "", "0.1", "", "6"},
                    {"3", "", "0.1", "", ""},
                    {"4", "", "0.1", "", ""},
                    {"", "", "0.1", "", ""},
                    {"", "", "0.1", "", ""},
                    {"", "", "0.1", "", ""},
                    {"", "", "0.1", "", ""},
                    {"", "", "0.1", "", ""}});
    json::Value v = ok("stat_summary", R"({"columns":["v","seven","tenth","two","three","bo gus","V"]})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"sheet", "columns", "recipe"}));
    const json::Value& s = *v.find("columns")->find("v");
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"n", "n_missing", "min", "max", "mean", "stddev", "variance",
                                                     "skewness", "kurtosis", "q01", "q05", "q25", "q50", "q75",
                                                     "q95", "q99", "iqr"}));
    EXPECT_EQ(s.find("n")->as_i64(), 4);
    EXPECT_EQ(s.find("n_missing")->as_i64(), 7);  // the header row and six blanks
    const std::pair<const char*, double> expected[] = {
        {"min", 1},        {"max", 4},     {"mean", 2.5},  {"variance", 5.0 / 3}, {"stddev", std::sqrt(5.0 / 3)},
        {"skewness", 0},   {"kurtosis", -1.36}, {"q01", 1.03}, {"q05", 1.15},    {"q25", 1.75},
        {"q50", 2.5},      {"q75", 3.25},  {"q95", 3.85},  {"q99", 3.97},         {"iqr", 1.5}};
    for (const auto& [key, value] : expected) EXPECT_NEAR(num(s, key), value, 1e-12) << key;
    // One value.
    const json::Value& seven = *v.find("columns")->find("seven");
    for (const char* key : {"min", "max", "q01", "q50", "q99", "mean"}) EXPECT_EQ(num(seven, key), 7.0) << key;
    for (const char* key : {"variance", "stddev", "skewness", "kurtosis", "iqr"}) EXPECT_EQ(num(seven, key), 0.0) << key;
    // Ten tenths are constant, though they add up to just under 1: their
    // mean is 0.1 and they neither vary nor lean.
    const json::Value& tenth = *v.find("columns")->find("tenth");
    EXPECT_EQ(num(tenth, "mean"), 0.1);
    for (const char* key : {"variance", "stddev", "skewness", "kurtosis", "iqr"}) EXPECT_EQ(num(tenth, key), 0.0) << key;
    // Two values: no skewness or kurtosis; three: skewness, no kurtosis.
    const json::Value& two = *v.find("columns")->find("two");
    EXPECT_EQ(num(two, "variance"), 2.0);
    EXPECT_EQ(num(two, "skewness"), 0.0);
    const json::Value& three = *v.find("columns")->find("three");
    EXPECT_NE(num(three, "skewness"), 0.0);
    EXPECT_EQ(num(three, "kurtosis"), 0.0);
    EXPECT_EQ(json::to_string(*v.find("columns")->find("bo gus")), R"({"error":"Column 'bo gus' not found"})");
    EXPECT_EQ(*v.find("columns")->find("V"), s);
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_summary","args":{"sheet":"S","columns":["v","seven","tenth","two","three","bo gus","V"]}})");
}

// A loaded sheet's header row names its columns: a column named 2020 does
// not count 2020 among its values, in any statistic or in binning.
TEST_F(AssistantStats, AHeaderThatReadsAsANumberIsNoValue) {
    add_rows_sheet("Years", {"2020", "2021", "1"}, {{"1", "10", "0"}, {"2", "20", "1"}, {"3", "31", "1"}});
    const json::Value summary = ok("stat_summary", R"({"sheet":"Years","columns":["2020"]})");
    const json::Value& y2020 = *summary.find("columns")->find("2020");
    EXPECT_EQ(y2020.find("n")->as_i64(), 3);
    EXPECT_EQ(num(y2020, "max"), 3.0);
    EXPECT_EQ(num(y2020, "mean"), 2.0);
    const json::Value correlation = ok("stat_correlate", R"({"sheet":"Years","columns":["2020","2021"]})");
    EXPECT_EQ(json::to_string(*correlation.find("n_pairs")), "[[3,3],[3,3]]");
    const json::Value outliers = ok("stat_outliers", R"({"sheet":"Years","column":"2021","method":"z","threshold":1})");
    EXPECT_NEAR((num(outliers, "lower") + num(outliers, "upper")) / 2, 61.0 / 3, 1e-12);
    const json::Value test = ok("stat_test", R"({"sheet":"Years","column_a":"2020","column_b":"2021"})");
    EXPECT_EQ(test.find("n1")->as_i64(), 3);
    EXPECT_EQ(num(test, "mean1"), 2.0);
    const json::Value binned = ok("transform_bin", R"({"sheet":"Years","column":"2020","n":2})");
    EXPECT_EQ(json::to_string(*binned.find("edges")), "[1.0,2.0,3.0]");
    EXPECT_EQ(json::to_string(*binned.find("bucket")), "[18446744073709551615,0,1,1]");
}

TEST_F(AssistantStats, SummaryWithoutColumnsAndQuantilesOfR) {
    // A sheet created empty: the 26 letters, nulls without numbers.
    type(active_sheet(), {{"B2", "3"}});
    json::Value v = ok("stat_summary", "{}");
    const json::Object& columns = v.find("columns")->as_object();
    ASSERT_EQ(columns.size(), 26u);
    EXPECT_EQ(columns.entry(0).first, "A");
    EXPECT_EQ(columns.entry(25).first, "Z");
    EXPECT_EQ(columns.entry(0).second.find("n")->as_i64(), 0);
    EXPECT_TRUE(is_null(columns.entry(0).second, "mean"));
    EXPECT_TRUE(is_null(columns.entry(0).second, "q50"));
    EXPECT_EQ(num(columns.entry(1).second, "mean"), 3.0);
    EXPECT_EQ(v.find("recipe")->find("args")->find("columns")->as_array().size(), 26u);

    fixture();
    v = ok("stat_summary", R"({"columns":["y"]})");
    const json::Value& y = *v.find("columns")->find("y");
    const std::pair<const char*, double> r_quantiles[] = {
        {"q01", -3.5697400000000004}, {"q05", -2.1249500000000001}, {"q25", 1.0555000000000001}, {"q50", 4.2645},
        {"q75", 7.0522500000000008},  {"q95", 11.101849999999999},  {"q99", 12.297059999999998}};
    for (const auto& [key, value] : r_quantiles) EXPECT_TRUE(near_relative(num(y, key), value, 1e-12)) << key;
}

TEST_F(AssistantStats, SummaryReadsADataViewFromItsRelation) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT range AS i FROM range(1, 20001)")
                    .ok());
    std::vector<std::string> names = {"i"};
    auto source = std::make_shared<datatable::LazySource>("SELECT CAST(i AS VARCHAR) AS i FROM data", names,
                                                          std::move(*session), 20000, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f};
    d.total_rows = 20001;
    d.lazy_source = source;
    d.data_view = true;
    auto ds = std::make_shared<const datatable::Dataset>(std::move(d));
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    json::Value v = ok("stat_summary", R"({"columns":["i"]})");
    const json::Value& i = *v.find("columns")->find("i");
    EXPECT_EQ(i.find("n")->as_i64(), 20000);
    EXPECT_EQ(num(i, "max"), 20000.0);
    EXPECT_EQ(num(i, "mean"), 10000.5);
}

// ---- stat_outliers

TEST_F(AssistantStats, OutlierCases) {
    add_rows_sheet("O", {"v", "w", "z", "e", "t", "f"},
                   {{"1", "10", "1", "5", "x", "inf"},
                    {"2", "12", "2", "5", "y", "1"},
                    {"3", "11", "3", "5", "", ""},
                    {"4", "13", "4", "5", "", "-inf"},
                    {"5", "-40", "100", "5", "", ""},
                    {"6", "12", "", "5", "", ""},
                    {"7", "", "", "5", "", ""},
                    {"8", "", "", "9", "", ""},
                    {"9", "", "", "", "", ""},
                    {"100", "", "", "", "", ""}});
    json::Value v = ok("stat_outliers", R"({"column":"v"})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"method", "threshold", "n_total", "n_outliers", "indices", "scores",
                                                     "lower", "upper", "sheet", "recipe"}));
    EXPECT_EQ(json::to_string(v),
              R"({"method":"iqr","threshold":1.5,"n_total":11,"n_outliers":1,"indices":[10],"scores":[20.5],)"
              R"("lower":-3.5,"upper":14.5,"sheet":"O","recipe":{"tool":"stat_outliers","args":{"sheet":"O",)"
              R"("column":"v","method":"iqr","threshold":1.5}}})");
    v = ok("stat_outliers", R"({"column":"w","method":"mad"})");
    EXPECT_EQ(v.find("method")->as_string(), "iqr");
    EXPECT_DOUBLE_EQ(num(v, "lower"), 7.625);
    EXPECT_DOUBLE_EQ(num(v, "upper"), 14.625);
    EXPECT_EQ(json::to_string(*v.find("indices")), "[5]");
    EXPECT_NEAR(v.find("scores")->as_array().at(0).as_double(), (-40 - 10.25) / 1.75, 1e-12);
    // z-score: nothing at 3, the 100 flagged at 1.5, with its z.
    v = ok("stat_outliers", R"({"column":"z","method":"Z_SCORE"})");
    EXPECT_EQ(num(v, "threshold"), 3.0);
    EXPECT_EQ(v.find("n_outliers")->as_i64(), 0);
    EXPECT_NEAR(num(v, "lower"), -108.853, 1e-3);
    EXPECT_NEAR(num(v, "upper"), 152.853, 1e-3);
    v = ok("stat_outliers", R"({"column":"z","method":"z","threshold":1.5})");
    EXPECT_EQ(json::to_string(*v.find("indices")), "[5]");
    EXPECT_NEAR(v.find("scores")->as_array().at(0).as_double(), 1.7883, 1e-4);
    // An IQR of 0: the 9 flagged with the score 0; the fences are the 5.
    v = ok("stat_outliers", R"({"column":"e","threshold":2})");
    EXPECT_EQ(json::to_string(*v.find("indices")), "[8]");
    EXPECT_EQ(json::to_string(*v.find("scores")), "[0.0]");
    EXPECT_EQ(num(v, "lower"), 5.0);
    EXPECT_EQ(v.find("recipe")->find("args")->find("threshold")->as_double(), 2.0);
    // Text only: no fences.
    v = ok("stat_outliers", R"({"column":"t","method":"zscore"})");
    EXPECT_EQ(v.find("n_total")->as_i64(), 11);
    EXPECT_TRUE(is_null(v, "lower"));
    EXPECT_TRUE(is_null(v, "upper"));
    EXPECT_EQ(json::to_string(*v.find("indices")), "[]");
    // The infinities are skipped but counted; a single finite value is no
    // outlier by either method.
    v = ok("stat_outliers", R"({"column":"f","threshold":0})");
    EXPECT_EQ(v.find("n_total")->as_i64(), 11);
    EXPECT_EQ(v.find("n_outliers")->as_i64(), 0);
    EXPECT_EQ(error("stat_outliers", R"({"column":"no col"})"), "Column 'no col' not found");
}

// ---- stat_correlate

TEST_F(AssistantStats, CorrelationCases) {
    add_rows_sheet("C", {"x", "y", "cube", "k", "txt", "one"},
                   {{"1", "2", "1", "3", "a", "1"},
                    {"2", "4", "8", "3", "b", ""},
                    {"3", "5", "27", "3", "c", ""},
                    {"4", "4", "64", "3", "d", ""},
                    {"5", "5", "125", "3", "e", ""}});
    json::Value v = ok("stat_correlate", R"({"columns":["x","y","cube"]})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"method", "columns", "matrix", "n_pairs", "recipe", "sheet"}));
    const json::Array& m = v.find("matrix")->as_array();
    EXPECT_NEAR(m.at(0).as_array().at(1).as_double(), 0.774597, 1e-6);
    EXPECT_NEAR(m.at(0).as_array().at(2).as_double(), 0.943118, 1e-6);
    EXPECT_EQ(m.at(1).as_array().at(0), m.at(0).as_array().at(1));
    EXPECT_EQ(json::to_string(*v.find("n_pairs")), "[[5,5,5],[5,5,5],[5,5,5]]");
    v = ok("stat_correlate", R"({"columns":["x","y","cube"],"method":"SPEARMAN"})");
    EXPECT_EQ(v.find("method")->as_string(), "spearman");
    EXPECT_NEAR(v.find("matrix")->as_array().at(0).as_array().at(1).as_double(), 0.737865, 1e-6);
    EXPECT_DOUBLE_EQ(v.find("matrix")->as_array().at(0).as_array().at(2).as_double(), 1.0);
    // A constant column, text only, and one common row.
    v = ok("stat_correlate", R"({"columns":["x","k","txt","one"],"method":"kendall"})");
    EXPECT_EQ(v.find("method")->as_string(), "pearson");
    EXPECT_EQ(json::to_string(*v.find("matrix")),
              "[[1.0,null,null,null],[null,1.0,null,null],[null,null,1.0,null],[null,null,null,1.0]]");
    EXPECT_EQ(json::to_string(*v.find("n_pairs")), "[[5,5,0,1],[5,5,0,1],[0,0,0,0],[1,1,0,1]]");
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_correlate","args":{"sheet":"C","columns":["x","k","txt","one"],"method":"pearson"}})");
    // Chosen columns: those with a number among the first 50 rows.
    v = ok("stat_correlate", "{}");
    EXPECT_EQ(json::to_string(*v.find("columns")), R"(["x","y","cube","k","one"])");
    EXPECT_EQ(error("stat_correlate", R"({"columns":["x"]})"), "stat_correlate needs at least two columns");
    EXPECT_EQ(error("stat_correlate", R"({"columns":["x","no col"]})"), "Column 'no col' not found");
    add_rows_sheet("Single", {"n", "s"}, {{"1", "a"}, {"2", "b"}});
    EXPECT_EQ(error("stat_correlate", "{}"), "stat_correlate needs at least two columns");
}

// Columns of ten 0.1s and ten 0.2s are constant, though no sum of their
// values reproduces them (the mean of the 0.1s is 0.09999999999999999):
// measured from their rounded means they varied by 1e-17, so Welch's test
// gave a t of -9.7e15 with p 1.5e-205, the correlation with x was 0 instead
// of null, and every row was a z-score outlier at 0.5.
TEST_F(AssistantStats, ConstantColumnsOfTenthsAreConstant) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({"0.1", "0.2", std::to_string(i)});
    add_rows_sheet("Tenths", {"t", "u", "x"}, rows);
    EXPECT_EQ(error("stat_test", R"({"column_a":"t","column_b":"u"})"), "zero standard error (constant inputs)");
    json::Value v = ok("stat_correlate", R"({"columns":["t","x"]})");
    EXPECT_EQ(json::to_string(*v.find("matrix")), "[[1.0,null],[null,1.0]]");
    v = ok("stat_outliers", R"({"column":"t","method":"zscore","threshold":0.5})");
    EXPECT_EQ(v.find("n_outliers")->as_i64(), 0);
    EXPECT_EQ(num(v, "lower"), num(v, "upper"));
}

TEST_F(AssistantStats, SpearmanWithTiesEqualsR) {
    fixture();
    json::Value v = ok("stat_correlate", R"({"columns":["g","x2","y","x1"],"method":"spearman"})");
    const json::Array& m = v.find("matrix")->as_array();
    EXPECT_TRUE(near_relative(m.at(0).as_array().at(1).as_double(), 0.049502375235714158, 1e-12));
    EXPECT_TRUE(near_relative(m.at(0).as_array().at(2).as_double(), 0.43833611683921386, 1e-12));
    v = ok("stat_correlate", R"({"columns":["x1","y"]})");
    EXPECT_TRUE(near_relative(v.find("matrix")->as_array().at(0).as_array().at(1).as_double(), 0.48684286987972214,
                              1e-12));
}

// ---- every magnitude

// The tools' figures do not depend on the unit the numbers are written in:
// squares and fourth powers of numbers near 1e200 overflowed and those of
// numbers near 1e-200 underflowed to 0, so Welch's test refused such
// columns ("Bad distribution parameters", "zero standard error (constant
// inputs)"), correlations came out null or 0 (at 1e80 already, where
// Sxx Syy passed the largest double), a summary had no skewness, kurtosis
// or standard deviation, a z-score scan flagged nothing and a regression
// failed as singular. References: the same doubles in exact rational
// arithmetic (python3 fractions), the p-value by integrating t's density.
TEST_F(AssistantStats, FiguresHoldAtEveryMagnitude) {
    struct Scale {
        const char* suffix;
        double unit;
    };
    const Scale scales[] = {{"e80", 1e80}, {"e200", 1e200}, {"e-80", 1e-80}, {"e-200", 1e-200}};
    for (const Scale& sc : scales) {
        SCOPED_TRACE(sc.suffix);
        const auto at = [&](const char* digits) { return std::string(digits) + sc.suffix; };
        add_rows_sheet(std::string("M") + sc.suffix, {"a", "b", "x", "y", "z"},
                       {{at("1"), at("2"), at("1"), at("2"), at("1")},
                        {at("2"), at("4"), at("2"), at("4"), at("2")},
                        {at("3"), at("6"), at("3"), at("5"), at("3")},
                        {at("4"), at("8"), at("4"), at("4"), at("4")},
                        {"", at("10"), at("5"), at("5"), at("100")}});
        json::Value v = ok("stat_test", R"({"column_a":"a","column_b":"b"})");
        EXPECT_TRUE(near_relative(num(v, "statistic"), -2.251436323159369, 1e-12));
        EXPECT_TRUE(near_relative(num(v, "df"), 5.5207877461706785, 1e-12));
        EXPECT_TRUE(near_relative(num(v, "p_value"), 0.06913359319239228, 1e-10));
        EXPECT_TRUE(near_relative(num(v, "mean1"), 2.5 * sc.unit, 1e-15));
        EXPECT_TRUE(near_relative(num(v, "stddev2"), 3.1622776601683794 * sc.unit, 1e-14));
        const json::Array& ci = v.find("ci95")->as_array();
        EXPECT_TRUE(near_relative(ci.at(0).as_double(), -7.3853680805140423 * sc.unit, 1e-12));

        v = ok("stat_correlate", R"({"columns":["x","y"]})");
        EXPECT_TRUE(near_relative(v.find("matrix")->as_array().at(0).as_array().at(1).as_double(),
                                  0.7745966692414834, 1e-14));

        v = ok("stat_summary", R"({"columns":["a"]})");
        const json::Value& a = *v.find("columns")->find("a");
        EXPECT_TRUE(near_relative(num(a, "mean"), 2.5 * sc.unit, 1e-15));
        EXPECT_TRUE(near_relative(num(a, "stddev"), 1.2909944487358056 * sc.unit, 1e-14));
        EXPECT_NEAR(num(a, "skewness"), 0, 1e-14);
        EXPECT_NEAR(num(a, "kurtosis"), -1.36, 1e-13);

        // 1, 2, 3, 4, 100: mean 22, z of the 100 1.7882666197424675.
        v = ok("stat_outliers", R"({"column":"z","method":"zscore","threshold":1.5})");
        EXPECT_EQ(json::to_string(*v.find("indices")), "[5]");
        EXPECT_TRUE(near_relative(v.find("scores")->as_array().at(0).as_double(), 1.7882666197424675, 1e-13));
        EXPECT_TRUE(near_relative(num(v, "lower"), (22 - 1.5 * 43.617656975128774) * sc.unit, 1e-13));

        // y on x: slope 0.6, intercept 2.2 in the unit of y over x.
        v = ok("stat_regress", R"({"y":"y","xs":["x"]})");
        EXPECT_TRUE(near_relative(v.find("coefficients")->as_array().at(0).find("estimate")->as_double(), 0.6,
                                  1e-13));
        EXPECT_TRUE(near_relative(num(v, "intercept"), 2.2 * sc.unit, 1e-13));
        EXPECT_TRUE(near_relative(num(v, "r_squared"), 0.6, 1e-13));
    }
    // A response and a predictor each in its own unit.
    add_rows_sheet("Units", {"x", "y"},
                   {{"1e200", "2.1"}, {"2e200", "3.9"}, {"3e200", "6.2"}, {"4e200", "7.8"}, {"5e200", "10.1"}});
    json::Value v = ok("stat_regress", R"({"y":"y","xs":["x"]})");
    const json::Value& slope = v.find("coefficients")->as_array().at(0);
    EXPECT_TRUE(near_relative(slope.find("estimate")->as_double(), 1.9899999999999998e-200, 1e-13));
    EXPECT_TRUE(near_relative(slope.find("stderr")->as_double(), 5.972157622389638e-202, 1e-12));
    EXPECT_TRUE(near_relative(num(v, "intercept"), 0.05000000000000048, 1e-11));
    EXPECT_TRUE(near_relative(num(v, "r_squared"), 0.9973053289009771, 1e-13));
    EXPECT_TRUE(near_relative(num(v, "residual_stddev"), 0.18885620632287056, 1e-12));
}

// Two columns far apart in magnitude each keep their own spread: in the
// larger one's unit the deviation of 1e-300, 2e-300, 4e-300 underflowed to
// 0, and beside a constant column Welch's test then called both constant.
// Neighbouring doubles are no line of slope 0.7071 either: their mean lies
// between them. References: exact rational arithmetic (python3).
TEST_F(AssistantStats, ColumnsOfDifferentMagnitudesKeepTheirSpread) {
    add_rows_sheet("Far", {"a", "c", "b", "near", "line"},
                   {{"1", "5", "1e-300", "1", "1"},
                    {"2", "5", "2e-300", "1.0000000000000002", "2"},
                    {"3", "5", "4e-300", "1.0000000000000004", "3"}});
    json::Value v = ok("stat_test", R"({"column_a":"a","column_b":"b"})");
    EXPECT_TRUE(near_relative(num(v, "stddev2"), 1.5275252316519467e-300, 1e-14));
    EXPECT_TRUE(near_relative(num(v, "mean2"), 2.3333333333333332e-300, 1e-15));
    EXPECT_TRUE(near_relative(num(v, "statistic"), 3.4641016151377544, 1e-14));
    EXPECT_TRUE(near_relative(num(v, "df"), 2, 1e-14));
    v = ok("stat_test", R"({"column_a":"c","column_b":"b"})");
    EXPECT_TRUE(near_relative(num(v, "statistic"), 5.669467095138409e300, 1e-14));
    EXPECT_TRUE(near_relative(num(v, "df"), 2, 1e-14));
    EXPECT_EQ(num(v, "stddev1"), 0.0);
    v = ok("stat_correlate", R"({"columns":["near","line"]})");
    EXPECT_EQ(v.find("matrix")->as_array().at(0).as_array().at(1).as_double(), 1.0);
}

// Means to the last digit: 1000000000.1, .2 and .3 added in row order gave
// 1000000000.2000002; the mean of the three doubles is 1000000000.2.
TEST_F(AssistantStats, MeansAreCorrectlyRounded) {
    add_rows_sheet("Nines", {"v", "w"},
                   {{"1000000000.1", "1"}, {"1000000000.2", "2"}, {"1000000000.3", "4"}});
    json::Value v = ok("stat_summary", R"({"columns":["v"]})");
    const json::Value& s = *v.find("columns")->find("v");
    EXPECT_EQ(num(s, "mean"), 1000000000.2);
    EXPECT_TRUE(near_relative(num(s, "stddev"), 0.09999996423721906, 1e-12));
    v = ok("stat_test", R"({"column_a":"v","column_b":"w"})");
    EXPECT_EQ(num(v, "mean1"), 1000000000.2);
    EXPECT_TRUE(near_relative(num(v, "stddev1"), 0.09999996423721906, 1e-12));
}

// ---- stat_survival

TEST_F(AssistantStats, SurvivalCases) {
    add_rows_sheet("K", {"t", "e", "grp", "neg"},
                   {{"5", "1", "10", "-1"}, {"8", "1", "2", "8"}, {"8", "0", "10", "8"}, {"12", "2", "2", "12"},
                    {"15", "0", "10", "15"}, {"3", "", "2", "3"}});
    json::Value v = ok("stat_survival", R"({"time_column":"t","event_column":"e"})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"sheet", "overall", "recipe"}));
    const json::Array& curve = v.find("overall")->as_array();
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_EQ(json::to_string(curve.at(0)),
              R"({"time":0.0,"survival":1.0,"n_risk":5,"n_event":0,"n_censor":0,"std_err":0.0,"ci_lower":1.0,"ci_upper":1.0})");
    EXPECT_DOUBLE_EQ(num(curve.at(1), "survival"), 0.8);
    EXPECT_NEAR(num(curve.at(1), "std_err"), 0.178885, 1e-6);
    EXPECT_NEAR(num(curve.at(1), "ci_lower"), 0.516126, 1e-6);
    EXPECT_NEAR(num(curve.at(2), "survival"), 0.6, 1e-12);
    EXPECT_EQ(curve.at(2).find("n_censor")->as_i64(), 1);
    EXPECT_NEAR(num(curve.at(3), "survival"), 0.3, 1e-12);
    EXPECT_EQ(json::to_string(*v.find("recipe")),
              R"({"tool":"stat_survival","args":{"sheet":"K","time_column":"t","event_column":"e","group_column":null}})");

    // Labels as text, in byte order: 10 before 2.
    v = ok("stat_survival", R"({"time_column":"t","event_column":"e","group_column":"grp"})");
    EXPECT_EQ(keys_of(*v.find("groups")), (std::vector<std::string>{"10", "2"}));
    EXPECT_EQ(v.find("groups")->find("10")->find("n")->as_i64(), 3);
    EXPECT_EQ(json::to_string(*v.find("log_rank")->find("groups")), R"(["10","2"])");
    EXPECT_EQ(keys_of(*v.find("log_rank")->find("result")),
              (std::vector<std::string>{"chi_sq", "df", "p_value", "observed", "expected"}));

    // A negative time fails the whole call without groups, one group and
    // the test with them.
    EXPECT_EQ(error("stat_survival", R"({"time_column":"neg","event_column":"e"})"),
              "kaplan_meier failed: invalid input: kaplan_meier: time must be a finite non-negative number");
    v = ok("stat_survival", R"({"time_column":"neg","event_column":"e","group_column":"grp"})");
    EXPECT_EQ(json::to_string(*v.find("groups")->find("10")),
              R"({"error":"invalid input: kaplan_meier: time must be a finite non-negative number"})");
    EXPECT_TRUE(v.find("groups")->find("2")->find("curve"));
    EXPECT_FALSE(v.find("log_rank"));
    EXPECT_EQ(v.find("log_rank_error")->as_string(),
              "invalid input: logrank_test: time must be a finite non-negative number");

    // One label: no test.
    v = ok("stat_survival", R"({"time_column":"t","event_column":"e","group_column":"ZZ"})");
    EXPECT_EQ(keys_of(v), (std::vector<std::string>{"sheet", "groups", "recipe"}));
    EXPECT_EQ(error("stat_survival", R"({"time_column":"grp","event_column":"no col"})"), "Column 'no col' not found");
    EXPECT_EQ(error("stat_survival", R"({"time_column":"t","event_column":"e","group_column":"no such"})"),
              "Column 'no such' not found");
    add_rows_sheet("Empty", {"t", "e"}, {{"a", "1"}, {"", ""}});
    EXPECT_EQ(error("stat_survival", R"({"time_column":"t","event_column":"e"})"),
              "stat_survival: no finite (time, event) pairs found");
}

// A label on one subject censored before the first event: the group is
// never at risk at an event time, and the test is that of the two others
// (survdiff's 2.6316 on one degree of freedom), not twice it on two.
TEST_F(AssistantStats, SurvivalTestLeavesOutAGroupNeverAtRisk) {
    add_rows_sheet("Stray", {"t", "e", "grp"},
                   {{"1", "1", "a"}, {"2", "1", "a"}, {"2", "1", "a"}, {"3", "0", "a"}, {"4", "1", "a"},
                    {"2", "1", "b"}, {"3", "0", "b"}, {"4", "1", "b"}, {"5", "1", "b"}, {"6", "0", "b"},
                    {"0.5", "0", "c"}});
    json::Value v = ok("stat_survival", R"({"time_column":"t","event_column":"e","group_column":"grp"})");
    EXPECT_EQ(json::to_string(*v.find("log_rank")->find("groups")), R"(["a","b","c"])");
    const json::Value& result = *v.find("log_rank")->find("result");
    EXPECT_TRUE(near_relative(num(result, "chi_sq"), 2.6315789473684221, 1e-12));
    EXPECT_EQ(result.find("df")->as_i64(), 1);
    EXPECT_TRUE(near_relative(num(result, "p_value"), 0.10475748984973114, 1e-10));
    EXPECT_EQ(json::to_string(*result.find("observed")), "[4,3,0]");
}

TEST_F(AssistantStats, LogRankOnTheFixtureEqualsSurvdiff) {
    fixture();
    json::Value v = ok("stat_survival", R"({"time_column":"time","event_column":"event","group_column":"arm"})");
    const json::Value& result = *v.find("log_rank")->find("result");
    EXPECT_TRUE(near_relative(num(result, "chi_sq"), 0.53846589351334984, 1e-10));
    EXPECT_TRUE(near_relative(num(result, "p_value"), 0.46306920617830993, 1e-10));
    EXPECT_EQ(json::to_string(*result.find("observed")), "[99,47]");
    EXPECT_TRUE(near_relative(result.find("expected")->as_array().at(0).as_double(), 102.98896905885996, 1e-10));
    EXPECT_TRUE(near_relative(result.find("expected")->as_array().at(1).as_double(), 43.011030941139992, 1e-10));
}

}  // namespace
}  // namespace vantorix::testing
