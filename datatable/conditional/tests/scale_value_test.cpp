// The JSON text of colour-scale stops and data-bar ends.
#include "datatable/conditional/conditional_format.h"
#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace datatable {
namespace {

// Runs serialize on a fresh writer and string, so each call's text stands alone and nothing from
// an earlier value can add a separator.
std::string written(const ScaleValue& v) {
    std::string out;
    json::Writer w(out);
    serialize(w, v);
    return out;
}

TEST(ScaleValueJson, EachVariantInItsTaggedForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // The second initializer is the percentile or percent and the third the number, so Number
        // cases put a 0 in the second place.
        ScaleValue value;
        const char* text;
    } cases[] = {
        {{ScaleValue::Min}, R"("Min")"},
        {{ScaleValue::Max}, R"("Max")"},
        {{ScaleValue::Percentile, 0}, R"({"Percentile":0})"},
        {{ScaleValue::Percentile, 50}, R"({"Percentile":50})"},
        {{ScaleValue::Percent, 255}, R"({"Percent":255})"},
        {{ScaleValue::Number, 0, 1.5}, R"({"Number":1.5})"},
        {{ScaleValue::Number, 0, -0.1}, R"({"Number":-0.1})"},
        {{ScaleValue::Number, 0, inf}, R"({"Number":null})"},
        {{ScaleValue::Number, 0, -inf}, R"({"Number":null})"},
        {{ScaleValue::Number, 0, std::numeric_limits<double>::quiet_NaN()}, R"({"Number":null})"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch; the streamed text tells which case failed.
    for (const Case& c : cases) EXPECT_EQ(written(c.value), c.text) << c.text;
}

TEST(ScaleValueJson, AThreeStopScaleWritesItsStopsInOrder) {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    for (const ScaleValue& v : {ScaleValue{ScaleValue::Min}, ScaleValue{ScaleValue::Percentile, 50}, ScaleValue{ScaleValue::Max}}) {
        w.begin_array();
        // Writes into the pair already open on the shared writer, so the tagged object must nest
        // there and be followed by a comma before the colour.
        serialize(w, v);
        w.string("#ff0000");
        w.end_array();
    }
    w.end_array();
    EXPECT_EQ(out, R"([["Min","#ff0000"],[{"Percentile":50},"#ff0000"],["Max","#ff0000"]])");
}

}  // namespace
}  // namespace datatable
