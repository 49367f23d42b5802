// Rasterising with librsvg into a cairo image surface, encoded by our PNG
// writer (cairo's own is several times slower at its fixed settings). Each call owns its handle, surface and context; only the font
// database is shared.
#include "plotdsl/draw/rasterize.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <memory>

#include "plotdsl/draw/font_database.h"
#include "plotdsl/draw/png_encoder.h"

namespace plotdsl {

namespace {

struct HandleRelease {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo's pixels are native-endian 32-bit words with premultiplied alpha;
// PNG wants RGBA bytes with straight alpha.
std::vector<std::uint8_t> straight_rgba(cairo_surface_t* surface, std::uint32_t width,
                                        std::uint32_t height) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* out = rgba.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = data + y * stride;
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            const std::uint32_t a = pixel >> 24;
            std::uint32_t r = (pixel >> 16) & 0xFF;
            std::uint32_t g = (pixel >> 8) & 0xFF;
            std::uint32_t b = pixel & 0xFF;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            out[0] = static_cast<std::uint8_t>(r);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(b);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return rgba;
}

// The document's size in pixels: its width and height, else its view box.
bool document_size(RsvgHandle* handle, double& width, double& height) {
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return true;
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox,
                                         &viewbox);
    if (!has_viewbox) return false;
    width = viewbox.width;
    height = viewbox.height;
    return true;
}

std::string_view attribute_value(std::string_view tag, std::string_view name) {
    const std::size_t at = tag.find(name);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + name.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return {};
    return tag.substr(start, end - start);
}

std::string baseline_shifts(std::string_view svg) {
    static constexpr std::string_view kBaseline = " dominant-baseline=\"";
    static constexpr std::string_view kFirstLine = "<tspan x=\"";
    std::string out;
    out.reserve(svg.size() + svg.size() / 16);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = svg.find("<text ", pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = svg.find('>', open);
        if (close == std::string_view::npos) break;
        const std::string_view tag = svg.substr(open, close - open);
        const std::string_view baseline = attribute_value(tag, kBaseline);
        const char* shift = baseline == "middle" ? "0.35em" : baseline == "hanging" ? "0.75em" : nullptr;
        if (!shift) {
            out.append(svg.substr(pos, close + 1 - pos));
            pos = close + 1;
            continue;
        }
        const std::size_t attr = tag.find(kBaseline);
        const std::size_t attr_end = tag.find('"', attr + kBaseline.size()) + 1;
        out.append(svg.substr(pos, open + attr - pos));
        std::string_view rest = tag.substr(attr_end);
        const std::string_view content = svg.substr(close + 1);
        const bool lines = content.substr(0, kFirstLine.size()) == kFirstLine;
        if (!lines) {
            out += " dy=\"";
            out += shift;
            out += '"';
        }
        out.append(rest);
        out += '>';
        pos = close + 1;
        if (lines) {
            // The first line's dy="0" carries the shift; later lines are
            // placed relative to it.
            const std::size_t dy = svg.find("\" dy=\"0\">", pos);
            if (dy != std::string_view::npos) {
                out.append(svg.substr(pos, dy + 6 - pos));
                out += shift;
                pos = dy + 7;
            }
        }
    }
    out.append(svg.substr(pos));
    return out;
}

// The renderer's text layout aborts the process on a font of millions of
// pixels (its font units overflow), so the copy it reads holds no text
// larger than this; a text that size already covers any canvas many times.
constexpr double kRenderFontSizeCap = 16384.0;
constexpr std::string_view kRenderFontSizeCapText = "16384";

// Lowers every finite font-size above the cap to the cap, in any element
// (a size that is not a number is left for the renderer to refuse).
std::string font_size_caps(std::string svg) {
    static constexpr std::string_view kFontSize = " font-size=\"";
    for (std::size_t at = svg.find(kFontSize); at != std::string::npos; at = svg.find(kFontSize, at)) {
        const std::size_t start = at + kFontSize.size();
        const std::size_t end = svg.find('"', start);
        if (end == std::string::npos) break;
        double size = 0.0;
        const auto [parsed_end, ec] = std::from_chars(svg.data() + start, svg.data() + end, size);
        const bool whole = ec == std::errc{} && parsed_end == svg.data() + end;
        if (whole && std::isfinite(size) && size > kRenderFontSizeCap) {
            svg.replace(start, end - start, kRenderFontSizeCapText);
            at = start + kRenderFontSizeCapText.size();
        } else {
            at = end;
        }
    }
    return svg;
}

// Whether `svg` is laid out as plot_to_svg writes it: its root tag, one
// element per line, and nothing that could refer to a group or restyle an
// element from elsewhere.
bool written_by_plot_writer(std::string_view svg) {
    if (!svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")) return false;
    for (std::string_view marker : {"<!", "<?", "href", "<style", " style=", " class=", "<use"}) {
        if (svg.find(marker) != std::string_view::npos) return false;
    }
    return true;
}

std::string_view attribute_in(std::string_view line, std::string_view name) {
    return attribute_value(line, name);
}

// One line of a plot document, rewritten for the renderer.
void append_render_line(std::string& out, std::string_view line) {
    if (line == "<g>" || line == "</g>" || (line.starts_with("<g id=\"") && line.ends_with("\">"))) return;
    static constexpr std::string_view kShapes[] = {"<rect ", "<circle ", "<line ", "<polyline ",
                                                   "<polygon ", "<path "};
    static constexpr std::string_view kOpacity = " opacity=\"";
    const bool shape = std::any_of(std::begin(kShapes), std::end(kShapes),
                                   [&](std::string_view tag) { return line.starts_with(tag); });
    const std::size_t at = line.find(kOpacity);
    if (shape && line.ends_with("/>") && at != std::string_view::npos) {
        const std::string_view fill = attribute_in(line, " fill=\"");
        const std::string_view stroke = attribute_in(line, " stroke=\"");
        const bool is_line = line.starts_with("<line ");
        std::string_view paint;
        if (stroke == "none" && line.find(" fill-opacity=\"") == std::string_view::npos) {
            paint = " fill-opacity=\"";
        } else if ((fill == "none" || is_line) && line.find(" stroke-opacity=\"") == std::string_view::npos) {
            paint = " stroke-opacity=\"";
        }
        if (!paint.empty()) {
            out.append(line.substr(0, at));
            out.append(paint);
            out.append(line.substr(at + kOpacity.size()));
            out += '\n';
            return;
        }
    }
    out.append(line);
    out += '\n';
}

}  // namespace

std::string svg_for_renderer(std::string_view svg) {
    std::string shifted = font_size_caps(baseline_shifts(svg));
    if (!written_by_plot_writer(svg)) return shifted;
    std::string out;
    out.reserve(shifted.size());
    std::string_view rest = shifted;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            out.append(rest);
            break;
        }
        append_render_line(out, rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return out;
}

PixelsResult svg_rasterize_pixels(std::string_view svg, std::uint32_t width, std::uint32_t height) {
    const std::shared_ptr<const FontDatabase> fonts = shared_font_database();
    fonts->use_on_this_thread();

    const std::string text = svg_for_renderer(svg);
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleRelease> handle(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(text.data()), text.size(), &error));
    if (!handle) {
        raster::ParseError parse{error ? error->message : "the SVG text could not be read"};
        if (error) g_error_free(error);
        return parse;
    }
    if (width == 0 || height == 0 || width > kMaxRasterSide || height > kMaxRasterSide) {
        return raster::BadSize{};
    }
    double doc_width = 0;
    double doc_height = 0;
    if (!document_size(handle.get(), doc_width, doc_height) || !std::isfinite(doc_width) ||
        !std::isfinite(doc_height) || doc_width <= 0 || doc_height <= 0) {
        return raster::BadSize{};
    }

    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                   static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return raster::EncodeError{cairo_status_to_string(cairo_surface_status(surface.get()))};
    }
    {
        std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), width / doc_width, height / doc_height);
        const RsvgRectangle viewport{0, 0, doc_width, doc_height};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
            // Rendering stops at the element that failed; what was drawn
            // before it is kept, as for any other unusable part of a picture.
            if (error) g_error_free(error);
            error = nullptr;
        }
    }
    cairo_surface_flush(surface.get());

    return RasterPixels{width, height, straight_rgba(surface.get(), width, height)};
}

RasterResult svg_rasterize(std::string_view svg, std::uint32_t width, std::uint32_t height) {
    PixelsResult drawn = svg_rasterize_pixels(svg, width, height);
    if (auto* e = std::get_if<raster::ParseError>(&drawn)) return std::move(*e);
    if (auto* e = std::get_if<raster::BadSize>(&drawn)) return *e;
    if (auto* e = std::get_if<raster::EncodeError>(&drawn)) return std::move(*e);
    RasterPixels& pixels = std::get<RasterPixels>(drawn);
    auto png = encode_png(pixels.rgba, pixels.width, pixels.height);
    if (!png) return raster::EncodeError{png.message()};
    return raster::Png{std::move(*png)};
}

}  // namespace plotdsl
