// Images of the UI layer: an RGBA pixel buffer that elements draw and tests
// read back, loaded from or saved to PNG and other common formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/ui/color.h"

namespace ui {

namespace detail {
struct ImageData;
struct ImageAccess;
}

class Image {
public:
    Image() = default;
    // A transparent image of `width` × `height` pixels.
    Image(int width, int height);

    static platform::Result<Image> load(const std::string& path);
    static platform::Result<Image> decode(std::string_view bytes);
    // Pixels row by row, 4 bytes each (red, green, blue, alpha, not
    // premultiplied); empty when `rgba` holds fewer than width × height × 4
    // bytes. May run on any thread.
    static Image from_rgba(int width, int height, std::string_view rgba);
    platform::Result<void> save_png(const std::string& path) const;

    bool empty() const { return !data_; }
    int width() const;
    int height() const;
    // The pixel as 0xRRGGBBAA, not premultiplied; 0 outside the image.
    uint32_t pixel(int x, int y) const;
    Rgba pixel_rgba(int x, int y) const { return rgba(pixel(x, y)); }
    void fill(Hsla color);
    // Identifies the pixels for caches; changes when the image is written.
    uint64_t cache_key() const;

    detail::ImageData* data() const { return data_.get(); }

private:
    friend struct detail::ImageAccess;
    std::shared_ptr<detail::ImageData> data_;
};

}  // namespace ui
