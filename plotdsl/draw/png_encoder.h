// encode_png: 8-bit RGBA pixels (straight alpha, rows top to bottom) as the
// bytes of a PNG file. Rows go unfiltered through zlib's fastest level:
// for plots (flat areas, text, many small anti-aliased marks) that is within
// a few tens of percent of the smallest file at a fraction of the time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/result.h"

namespace plotdsl {

platform::Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba,
                                                       std::uint32_t width, std::uint32_t height);

}  // namespace plotdsl
