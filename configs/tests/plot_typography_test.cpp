// Plot typographies: the record rules by each of the three readers, the
// written form and the built-in typography.
#include "configs/plot_typography.h"

#include <gtest/gtest.h>

#include "configs/tests/plot_fixtures.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::read_three_ways;

// Runs JSON texts through read_three_ways and compares the three outcomes and the resulting record
// with a table, then checks writing and the built-in lookup. The expected records come from this
// helper, whose last three arguments default to absent, so a row names just the fields it sets.
// The text reader's failures carry a line and column, while the other two report the same problem
// without a position.
TypographyDefinition typography(std::string name, std::string family, std::optional<std::string> title = {},
                                std::optional<std::string> axis = {}, std::optional<std::string> weight_title = {}) {
    return {std::move(name), std::move(family), std::move(title), std::move(axis), std::move(weight_title)};
}

TEST(PlotTypography, ReadByEachReader) {
    // Rows list the outcome per reader and the record expected, empty when no record should come
    // out. Columns count up to where parsing stopped: in the null name row, column 13 is the last
    // letter of null. The repeated weight_title fails at column 66, the closing quote of the
    // second key, yet the value reader accepts that input. An array needs its first two elements
    // and may stop after them, but a sixth is refused.
    struct Case {
        std::string text;
        std::string from_text, from_value, from_buffered;
        std::optional<TypographyDefinition> read;
    } cases[] = {
        {R"({"name": "Mono", "family": "Source Code Pro"})", "ok", "ok", "ok", typography("Mono", "Source Code Pro")},
        {R"({})", "missing field `name` at line 1 column 2", "missing field `name`", "missing field `name`", {}},
        {R"({"name": "Mono"})", "missing field `family` at line 1 column 16", "missing field `family`",
         "missing field `family`", {}},
        {R"({"family": "Inter"})", "missing field `name` at line 1 column 19", "missing field `name`",
         "missing field `name`", {}},
        {R"({"name": null, "family": "Inter"})", "invalid type: null, expected a string at line 1 column 13",
         "invalid type: null, expected a string", "invalid type: null, expected a string", {}},
        {R"({"name": "M", "family": true})", "invalid type: boolean `true`, expected a string at line 1 column 28",
         "invalid type: boolean `true`, expected a string", "invalid type: boolean `true`, expected a string", {}},
        {R"({"name": "M", "family": "F", "family_title": null, "weight_title": "bold"})", "ok", "ok", "ok",
         typography("M", "F", {}, {}, "bold")},
        {R"({"name": "M", "family": "F", "weight_axis": 400})",
         "invalid type: integer `400`, expected a string at line 1 column 47",
         "invalid type: integer `400`, expected a string", "invalid type: integer `400`, expected a string", {}},
        {R"({"name": "M", "family": "F", "weight_axis": "400"})", "ok", "ok", "ok", typography("M", "F", {}, "400")},
        {R"({"name": "M", "Family": "F", "x": {"y": [1, {"z": []}]}})", "missing field `family` at line 1 column 56",
         "missing field `family`", "missing field `family`", {}},
        {R"({"name": "M", "family": "F", "weight_title": "600", "weight_title": "600"})",
         "duplicate field `weight_title` at line 1 column 66", "ok", "duplicate field `weight_title`",
         typography("M", "F", {}, {}, "600")},
        {R"(["Mono", "Inter"])", "ok", "ok", "ok", typography("Mono", "Inter")},
        {R"(["Mono"])", "invalid length 1, expected struct TypographyDefinition with 5 elements at line 1 column 8",
         "invalid length 1, expected struct TypographyDefinition with 5 elements",
         "invalid length 1, expected struct TypographyDefinition with 5 elements", {}},
        {R"(["Mono", "Inter", null, "300"])", "ok", "ok", "ok", typography("Mono", "Inter", {}, "300")},
        {R"(["M", "F", null, null, null, null])", "trailing characters at line 1 column 30",
         "invalid length 6, expected fewer elements in array", "invalid length 6, expected 5 elements in sequence",
         {}},
        {R"("Mono")", "invalid type: string \"Mono\", expected struct TypographyDefinition at line 1 column 6",
         "invalid type: string \"Mono\", expected struct TypographyDefinition",
         "invalid type: string \"Mono\", expected struct TypographyDefinition", {}},
    };
    for (const Case& c : cases) {
        // The repeated-key row expects a record although two readers fail, so r.part has to be
        // filled there from the value reader's success.
        const auto r = read_three_ways<TypographyDefinition>(c.text);
        EXPECT_EQ(r.text, c.from_text) << c.text;
        EXPECT_EQ(r.value, c.from_value) << c.text;
        EXPECT_EQ(r.buffered, c.from_buffered) << c.text;
        EXPECT_EQ(r.part.has_value(), c.read.has_value()) << c.text;
        // The presence check above does not stop the test, so both sides are tested here before
        // either is dereferenced.
        if (r.part && c.read) {
            EXPECT_TRUE(*r.part == *c.read) << c.text;
        }
    }
    auto blank = TypographyDefinition::from_json_text(" \n");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "EOF while parsing a value at line 2 column 0");
}

// Absent optionals are written as null, not left out, and keys keep the record's field order.
// Reading the result back must turn those nulls into absent fields again.
TEST(PlotTypography, WrittenWithAllFiveKeys) {
    const TypographyDefinition t = typography("Mono", "Source Code Pro");
    EXPECT_EQ(json::to_string(t.serialize()),
              R"({"name":"Mono","family":"Source Code Pro","family_title":null,"weight_axis":null,"weight_title":null})");
    EXPECT_TRUE(*TypographyDefinition::deserialize(t.serialize()) == t);
}

TEST(PlotTypography, BuiltInTypography) {
    auto t = builtin_typography("type_vantor");
    // A failed lookup has to end the test here, because the next check dereferences the result.
    ASSERT_TRUE(t);
    EXPECT_TRUE(*t == typography("Vantorix", "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif", {},
                                 "400", "600"));
    // The lookup goes by id. The display name of the very same typography finds nothing.
    EXPECT_EQ(builtin_typography("Vantorix"), std::nullopt);
}

}  // namespace
}  // namespace configs
