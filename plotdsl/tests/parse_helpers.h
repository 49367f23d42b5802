// Shared helpers of the plot document tests: read a document that must
// succeed, or one that must fail.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "plotdsl/parse/toml_parser.h"

namespace plotdsl::testing {

inline PlotSpec parse_ok(std::string_view text) {
    auto parsed = plot_parse(text);
    EXPECT_TRUE(parsed) << (parsed ? std::string() : parsed.message()) << "\n" << text;
    return parsed ? std::move(*parsed) : PlotSpec{};
}

inline std::string parse_error(std::string_view text) {
    auto parsed = plot_parse(text);
    EXPECT_FALSE(parsed) << text;
    return parsed ? std::string() : parsed.message();
}

// The one layer of a document that must read.
inline LayerSpec parse_layer(std::string_view text) {
    PlotSpec spec = parse_ok(text);
    EXPECT_EQ(spec.layers.size(), 1u) << text;
    return spec.layers.empty() ? LayerSpec{} : spec.layers.front();
}

inline AesValue range_value(std::string_view text) { return AesValue(*parse_sheet_range(text)); }

}  // namespace plotdsl::testing
