// FigureSpec: a document of several plots laid out in a grid (a `layout`
// table and repeated `[[subplot]]` tables), as the figure reader makes it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/result.h"
#include "plotdsl/model/plot_spec.h"

namespace plotdsl {

struct FigureLayout {
    std::uint32_t ncol = 1;
    std::optional<std::uint32_t> nrow;
    float gap_x = 16.0f;
    float gap_y = 16.0f;
    bool shared_x = false;
    bool shared_y = false;
    // Relative column widths and row heights.
    std::optional<std::vector<float>> widths;
    std::optional<std::vector<float>> heights;
    friend bool operator==(const FigureLayout&, const FigureLayout&) = default;
};

struct FigureSpec {
    // The whole document read as one plot when it has no subplots.
    PlotSpec base;
    std::vector<PlotSpec> subplots;
    float width = 600.0f;
    float height = 400.0f;
    FigureLayout layout;
    friend bool operator==(const FigureSpec&, const FigureSpec&) = default;
};

using FigureParseResult = platform::Result<FigureSpec>;

}  // namespace plotdsl
