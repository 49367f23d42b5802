// A decoded PNG for pixel checks; cairo's pixels are premultiplied, which
// leaves opaque and fully transparent pixels exact.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace plotdsl::testing {

struct Pixel {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// The casts matter: a std::uint8_t would otherwise print as a character.
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "rgba(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

class Image {
public:
    // Cairo pulls the bytes through the callback and is done when the call returns, so the reader
    // may live on the stack and the vector need not outlive the constructor.
    explicit Image(const std::vector<std::uint8_t>& png) {
        struct Reader {
            const std::vector<std::uint8_t>* bytes;
            std::size_t at = 0;
        } reader{&png};
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                // A request past the end fails as a whole, which leaves the surface in an error
                // state that ok() reports.
                if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
                std::copy_n(r->bytes->data() + r->at, length, data);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    }
    ~Image() { cairo_surface_destroy(surface_); }
    // Two copies would destroy the same surface twice.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // Needs ok() and coordinates inside the image; neither is checked here. The stride is in bytes
    // and may exceed 4 * width.
    Pixel at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        // Cairo stores a pixel as one native-endian 32-bit word with alpha in the top byte, so the
        // shifts hold on either byte order.
        return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
    }

    // "#rrggbb" of an opaque pixel.
    std::string hex_at(int x, int y) const {
        const Pixel p = at(x, y);
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", p.r, p.g, p.b);
        return text;
    }

private:
    // Owned by this object; cairo returns a surface in an error state rather than null.
    cairo_surface_t* surface_;
};

}  // namespace plotdsl::testing
