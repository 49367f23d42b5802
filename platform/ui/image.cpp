// Images on QImage.
#include "platform/ui/image.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>

#include <atomic>

#include "platform/ui/detail/qt_painter.h"

namespace ui {
namespace {
// Keys start at 1, which leaves 0 for cache_key() to return when an image has no data. The counter
// is atomic because images may be built on several threads at once.
uint64_t next_key() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1);
}
// Every buffer made in this file passes through here, so stored pixels share one premultiplied
// format and start with a key of their own.
std::shared_ptr<detail::ImageData> wrap(QImage img) {
    auto d = std::make_shared<detail::ImageData>();
    d->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    d->key = next_key();
    return d;
}
}  // namespace

Image detail::ImageAccess::from(QImage image) {
    Image out;
    out.data_ = wrap(std::move(image));
    return out;
}

Image::Image(int width, int height) {
    // Negative sizes become 0. Such an image still gets data, so empty() is false for it although
    // it has no pixels.
    QImage img(std::max(0, width), std::max(0, height), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    data_ = wrap(std::move(img));
}

platform::Result<Image> Image::load(const std::string& path) {
    QImage img;
    if (!img.load(QString::fromStdString(path)))
        return platform::Err("image_load: cannot read an image from \"" + path + "\"");
    Image out;
    out.data_ = wrap(std::move(img));
    return out;
}

platform::Result<Image> Image::decode(std::string_view bytes) {
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return platform::Err("image_decode: the data is not an image format Qt reads");
    Image out;
    out.data_ = wrap(std::move(img));
    return out;
}

Image Image::from_rgba(int width, int height, std::string_view rgba) {
    if (width <= 0 || height <= 0) return Image();
    // Widened to 64 bits before multiplying, since the product can exceed an int. A 2 × 2 image
    // needs 16 bytes: 15 give an empty image, and bytes past the 16th are ignored.
    const uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    if (need > rgba.size() || need / 4u / static_cast<uint64_t>(width) != static_cast<uint64_t>(height)) return Image();
    // The conversion to the painter's format copies the caller's bytes.
    const QImage view(reinterpret_cast<const uchar*>(rgba.data()), width, height, width * 4,
                      QImage::Format_RGBA8888);
    Image out;
    out.data_ = wrap(view);
    return out;
}

platform::Result<void> Image::save_png(const std::string& path) const {
    if (!data_) return platform::Err("image_save_png: the image is empty");
    if (!data_->image.save(QString::fromStdString(path), "PNG"))
        return platform::Err("image_save_png: cannot write \"" + path + "\"");
    return platform::Ok();
}

int Image::width() const { return data_ ? data_->image.width() : 0; }
int Image::height() const { return data_ ? data_->image.height() : 0; }

uint32_t Image::pixel(int x, int y) const {
    if (!data_ || x < 0 || y < 0 || x >= data_->image.width() || y >= data_->image.height()) return 0;
    // pixelColor undoes the premultiplication, so colours of nearly transparent pixels can come
    // back rounded. Opaque red reads as 0xFF0000FF.
    QColor c = data_->image.pixelColor(x, y);
    return static_cast<uint32_t>(c.red()) << 24 | static_cast<uint32_t>(c.green()) << 16 |
           static_cast<uint32_t>(c.blue()) << 8 | static_cast<uint32_t>(c.alpha());
}

// Copies of an Image share one buffer, so the fill shows in all of them. The new key keeps caches
// from matching the old pixels.
void Image::fill(Hsla color) {
    if (!data_) return;
    data_->image.fill(detail::to_qcolor(color));
    data_->key = next_key();
}

uint64_t Image::cache_key() const { return data_ ? data_->key : 0; }

}  // namespace ui
