// SVG pages through librsvg onto a cairo image surface.
#include "typst-doc/page_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <string>

namespace typst_doc {

using platform::Err;

// The drawing goes onto a premultiplied cairo surface first and is then converted pixel by pixel
// to the straight RGBA of PageRaster. The librsvg and cairo objects are plain C handles, so each
// early return has to release what exists by then.
platform::Result<PageRaster> rasterize_page(std::string_view svg, double pixels_per_point) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!handle) {
        std::string why = error ? error->message : "unreadable SVG";
        if (error) g_error_free(error);
        return Err("rasterize_page: " + why);
    }
    // A point is 1/72 inch.
    rsvg_handle_set_dpi(handle, 72.0 * pixels_per_point);
    gdouble w = 0, h = 0;
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
        g_object_unref(handle);
        return Err("rasterize_page: the page has no usable size");
    }
    // Past this a page's pixels alone would take gigabytes.
    constexpr double kMaxSide = 20000;
    // Checked before the sizes are cast to integers and before any pixel memory is reserved.
    if (w > kMaxSide || h > kMaxSide) {
        g_object_unref(handle);
        return Err("rasterize_page: the page is too large to draw (" + std::to_string(static_cast<uint64_t>(std::ceil(w))) +
                   " x " + std::to_string(static_cast<uint64_t>(std::ceil(h))) + " pixels, at most 20000 a side)");
    }
    PageRaster raster;
    // Rounded up so that a fractional last row or column is kept: 1190.55 becomes 1191.
    raster.width = static_cast<uint32_t>(std::ceil(w));
    raster.height = static_cast<uint32_t>(std::ceil(h));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(raster.width), static_cast<int>(raster.height));
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(raster.width), static_cast<double>(raster.height)};
    const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!ok) {
        std::string why = error ? error->message : "render failed";
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return Err("rasterize_page: " + why);
    }
    // Cairo may hold back drawing; the flush must come before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    raster.rgba.resize(static_cast<size_t>(raster.width) * raster.height * 4);
    for (uint32_t y = 0; y < raster.height; ++y) {
        // The stride is in bytes and may exceed width * 4, so rows are found by it and not by the
        // width.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (uint32_t x = 0; x < raster.width; ++x) {
            // Native-endian premultiplied ARGB.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (64 * 255 +
            // 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
            auto un = [a](uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
            char* out = raster.rgba.data() + (static_cast<size_t>(y) * raster.width + x) * 4;
            out[0] = static_cast<char>(un((p >> 16) & 0xff));
            out[1] = static_cast<char>(un((p >> 8) & 0xff));
            out[2] = static_cast<char>(un(p & 0xff));
            out[3] = static_cast<char>(a);
        }
    }
    cairo_surface_destroy(surface);
    return raster;
}

}  // namespace typst_doc
