// Taking entries out of the editor's slots, and the search both the field
// list and the value filter popup apply.
#include "pivottable/pivot_slots.h"

#include <gtest/gtest.h>

namespace pivottable {
namespace {

using datatable::PivotAggregation;
using datatable::PivotConfig;
using datatable::PivotFieldFilter;
using datatable::PivotValueField;

// Gives each of the four lists two entries, so that after one removal the survivor can show
// whether the right entry went. Index 2 is then the first one past the end.
PivotConfig filled() {
    PivotConfig c;
    c.row_fields = {"A", "B"};
    c.col_fields = {"C", "D"};
    c.value_fields = {{"E", PivotAggregation::Sum, "SUM of E"}, {"F", PivotAggregation::Average, "AVG of F"}};
    c.filters = {PivotFieldFilter{"G", {}, false}, PivotFieldFilter{"H", {"x"}, true}};
    return c;
}

TEST(PivotSlots, RemovesOneEntryOfTheNamedListOnly) {
    // Each case states what all four lists must look like afterwards, so a removal that also
    // touched another list fails. Rows and columns are compared by content, values and filters by
    // count.
    const struct {
        PivotSlot slot;
        size_t index;
        std::vector<std::string> rows, cols;
        size_t values, filters;
    } cases[] = {
        {PivotSlot::Rows, 0, {"B"}, {"C", "D"}, 2, 2},
        {PivotSlot::Columns, 1, {"A", "B"}, {"C"}, 2, 2},
        {PivotSlot::Values, 0, {"A", "B"}, {"C", "D"}, 1, 2},
        {PivotSlot::Filters, 1, {"A", "B"}, {"C", "D"}, 2, 1},
        {PivotSlot::Rows, 2, {"A", "B"}, {"C", "D"}, 2, 2},       // past the end
        {PivotSlot::Values, 99, {"A", "B"}, {"C", "D"}, 2, 2},    // far past it
        {PivotSlot::FieldList, 0, {"A", "B"}, {"C", "D"}, 2, 2},  // not a list of the configuration
    };
    for (const auto& c : cases) {
        PivotConfig config = filled();
        remove_from_slot(config, c.index, c.slot);
        const std::string what = std::to_string(static_cast<int>(c.slot)) + "/" + std::to_string(c.index);
        EXPECT_EQ(config.row_fields, c.rows) << what;
        EXPECT_EQ(config.col_fields, c.cols) << what;
        EXPECT_EQ(config.value_fields.size(), c.values) << what;
        EXPECT_EQ(config.filters.size(), c.filters) << what;
    }
    // The counts above cannot tell which value entry went: removing index 0 of E, F must leave F
    // at index 0.
    PivotConfig config = filled();
    remove_from_slot(config, 0, PivotSlot::Values);
    EXPECT_EQ(config.value_fields[0].source_col, "F") << "later entries move up";
}

TEST(PivotSlots, SearchLowersBothSidesAndKeepsOrder) {
    // Mixed case, an empty text, a non-ASCII capital and a word split by a space: a match has to
    // ignore case, for É too, and be one unbroken run anywhere in the text.
    const std::vector<std::string> items = {"Region", "region_code", "Sales", "", "CAFÉ", "re gion", "REG"};
    const struct {
        const char* query;
        std::vector<std::string> want;
    } cases[] = {
        {"", items},  // everything, the empty text too
        {"reg", {"Region", "region_code", "REG"}},
        {"é", {"CAFÉ"}},
        {"eg", {"Region", "region_code", "REG"}},  // not "re gion"
        {"zz", {}},
    };
    // Vector equality compares positions too, so hits must keep the order of the items.
    for (const auto& c : cases) EXPECT_EQ(filter_by_search(items, c.query), c.want) << c.query;
}

TEST(PivotSlots, AggregationLabelsInTheirOrder) {
    std::string all;
    // One joined string checks order, spelling and number at once; each label adds a space, hence
    // the one at the end.
    for (PivotAggregation a : kAggregations) all += std::string(aggregation_label(a)) + " ";
    EXPECT_EQ(all, "SUM COUNT COUNTD AVG MIN MAX STDEV ");
}

}  // namespace
}  // namespace pivottable
