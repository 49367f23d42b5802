// Rasterising with librsvg into a cairo image surface, encoded by cairo's PNG
// writer. Each call owns its handle, surface and context; only the font
// database is shared.
#include "plotdsl/draw/rasterize.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

#include "plotdsl/draw/font_database.h"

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

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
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

}  // namespace

std::string svg_with_baseline_shifts(std::string_view svg) {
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

RasterResult svg_rasterize(std::string_view svg, std::uint32_t width, std::uint32_t height) {
    const std::shared_ptr<const FontDatabase> fonts = shared_font_database();
    fonts->use_on_this_thread();

    const std::string text = svg_with_baseline_shifts(svg);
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

    raster::Png png;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface.get(), append_png_bytes, &png.bytes);
    if (status != CAIRO_STATUS_SUCCESS) return raster::EncodeError{cairo_status_to_string(status)};
    return png;
}

}  // namespace plotdsl
