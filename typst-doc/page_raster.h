// A Paper page as pixels: its SVG rasterised at a scale of pixels per point
// with librsvg and cairo, for callers that need an image (PNG renders).
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace typst_doc {

// Pixels row by row, 4 bytes each: red, green, blue, alpha (not
// premultiplied).
struct PageRaster {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgba;
};

// The page's SVG at `pixels_per_point` (2 for the preview's scale).
platform::Result<PageRaster> rasterize_page(std::string_view svg, double pixels_per_point = 2.0);

}  // namespace typst_doc
