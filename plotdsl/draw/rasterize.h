// svg_rasterize: SVG text to a PNG image of a requested pixel size, drawn
// with the shared font database. The picture is stretched to fill the image
// in both directions independently (a 600 x 400 plot at 600 x 600 is
// stretched vertically, not letterboxed); what the SVG does not paint stays
// transparent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plotdsl {

namespace raster {
// The renderer's description of why the SVG text was rejected.
struct ParseError {
    std::string message;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};
// A requested side of 0 or above kMaxRasterSide, or a document without a
// positive finite size.
struct BadSize {
    friend bool operator==(const BadSize&, const BadSize&) = default;
};
struct EncodeError {
    std::string message;
    friend bool operator==(const EncodeError&, const EncodeError&) = default;
};
// The bytes of a PNG file.
struct Png {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Png&, const Png&) = default;
};
}  // namespace raster

// The variant index is the stored tag: ParseError 0, BadSize 1,
// EncodeError 2, Png 3.
using RasterResult = std::variant<raster::ParseError, raster::BadSize, raster::EncodeError, raster::Png>;

// The largest image side, the limit of the image surfaces drawn into.
inline constexpr std::uint32_t kMaxRasterSide = 32767;

RasterResult svg_rasterize(std::string_view svg, std::uint32_t width, std::uint32_t height);

// The same picture as straight-alpha RGBA bytes, row by row, for a caller
// that draws it at once: no PNG is written or read. The failures are
// svg_rasterize's (EncodeError: the image surface could not be made).
struct RasterPixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
using PixelsResult = std::variant<raster::ParseError, raster::BadSize, raster::EncodeError, RasterPixels>;
PixelsResult svg_rasterize_pixels(std::string_view svg, std::uint32_t width, std::uint32_t height);

// The copy of an SVG document that is handed to the renderer; the text the
// caller keeps is never changed. The renderer ignores dominant-baseline, so
// each "middle" or "hanging" baseline becomes the equivalent downward shift
// (0.35em and 0.75em) on the text, or on its first line when the text has
// several. In documents written by plot_to_svg (and only there) two further
// rewrites leave the picture as it is but spare the renderer an offscreen
// layer per element: the opacity of a shape that paints only its fill (or
// only its stroke) becomes its fill-opacity (stroke-opacity), and groups,
// which carry no painting attributes there, are unwrapped. In every document
// a finite font size above 16384 pixels is lowered to 16384, since the
// renderer aborts the process on text of millions of pixels.
std::string svg_for_renderer(std::string_view svg);

}  // namespace plotdsl
