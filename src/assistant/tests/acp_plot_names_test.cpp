// Column names in an assistant's plot text rewritten to whole-column ranges
// from the header texts typed into a sheet's first row.
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "src/assistant/plot_header_names.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

class PlotHeaderNames : public AssistantFixture {
protected:
    std::string resolved(std::string_view text) { return resolve_plot_header_names(active_sheet().read(), text); }
    // The value at a dotted path of the rewritten text's tree.
    static std::string at(const std::string& text, std::string_view path) {
        toml::table t = toml::parse(text);
        return t.at_path(path).value_or(std::string("<none>"));
    }
};

TEST_F(PlotHeaderNames, NoHeaderGivesTheTextByteForByte) {
    const std::string text = "# a comment\n[[layer\nx = \"Date\"\n";  // not even TOML
    EXPECT_EQ(resolved(text), text);
    type(active_sheet(), {{"A2", "Date"}});  // below the first row: no header
    EXPECT_EQ(resolved(text), text);
}

TEST_F(PlotHeaderNames, HeadersBecomeRanges) {
    // A sheet of 27 columns, its first row typed over.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.create_rows_sheet("Wide", column_labels(27), {std::vector<std::string>(27, "1")}, cx);
    });
    dispatcher->run_until_parked();
    type(active_sheet(), {{"A1", "Date"}, {"B1", "  Price \u00a0"}, {"C1", "Cost"}, {"D1", "Cost"}, {"AA1", "Late"}});
    const std::string out = resolved(
        "# the plot\n[plot]\ntitle = \"Price\"\nx = \"Date\"\n[[layer]]\nmark = \"line\"\nx = \"Date\"\ny = \"Price\"\n"
        "fill = \"price\"\nstroke = \" Price\"\ncolor = \"Cost\"\nsize = \"Late\"\n[layer.aes]\nanything = \"Price\"\n"
        "[layer.tooltip]\nlabel = \"Date\"\n[[subplot]]\n[[subplot.layer]]\ny = \"Price\"\n[[subplot.subplot]]\n"
        "[[subplot.subplot.layer]]\nx = \"Date\"\n");
    EXPECT_EQ(at(out, "plot.x"), "A:A");
    EXPECT_EQ(at(out, "plot.title"), "Price");  // no reference key
    EXPECT_EQ(at(out, "layer[0].x"), "A:A");
    EXPECT_EQ(at(out, "layer[0].y"), "B:B");       // the header trimmed
    EXPECT_EQ(at(out, "layer[0].fill"), "price");  // other case
    EXPECT_EQ(at(out, "layer[0].stroke"), " Price");  // the value is not trimmed
    EXPECT_EQ(at(out, "layer[0].color"), "Cost");  // two columns bear it
    EXPECT_EQ(at(out, "layer[0].size"), "AA:AA");
    EXPECT_EQ(at(out, "layer[0].aes.anything"), "B:B");
    EXPECT_EQ(at(out, "layer[0].tooltip.label"), "A:A");
    EXPECT_EQ(at(out, "subplot[0].layer[0].y"), "B:B");
    EXPECT_EQ(at(out, "subplot[0].subplot[0].layer[0].x"), "A:A");
    EXPECT_EQ(out.find("# the plot"), std::string::npos);  // written afresh
}

TEST_F(PlotHeaderNames, UnparsableAndByteOrderMark) {
    type(active_sheet(), {{"A1", "Date"}});
    const std::string broken = "[layer\nx = \"Date\"\n";
    EXPECT_EQ(resolved(broken), broken);
    const std::string bom_broken = "\xEF\xBB\xBF" + broken;
    EXPECT_EQ(resolved(bom_broken), bom_broken);
    const std::string out = resolved("\xEF\xBB\xBF[[layer]]\nx = \"Date\"\n# done\n");
    EXPECT_FALSE(std::string_view(out).starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(at(out, "layer[0].x"), "A:A");
    // Keys come out in ascending order, values kept, comments gone.
    const std::string sorted = resolved("b = 1 # one\na = \"x\"\n");
    EXPECT_LT(sorted.find("a = "), sorted.find("b = "));
    EXPECT_EQ(sorted.find("#"), std::string::npos);
    EXPECT_EQ(toml::parse(sorted), toml::parse("b = 1\na = \"x\"\n"));
    // A layer element that is no table is passed over.
    EXPECT_EQ(at(resolved("layer = [1, \"Date\"]\n"), "layer[1]"), "Date");
}

}  // namespace
}  // namespace vantorix::testing
