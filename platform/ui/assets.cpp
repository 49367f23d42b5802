// Asset lookup with paths confined to the asset root.
#include "platform/ui/assets.h"

#include <fstream>
#include <sstream>

namespace ui {
namespace {

// A relative path of plain components: no "..", no absolute start, no
// empty components, no backslashes.
bool confined(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    // The `<=` gives a trailing slash one more round: for "icons/" the last component starts at 6,
    // the size, is empty and is refused. For "a/b" start ends at 4 and the path passes.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        std::string_view part = p.substr(start, end - start);
        if (part.empty() || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void AssetSource::add(std::string path, std::string bytes) {
    // Drops the image decoded from earlier bytes, so the next image() call decodes the new ones.
    // It has to come before `path` is moved from.
    images_.erase(path);
    bytes_[std::move(path)] = std::make_shared<const std::string>(std::move(bytes));
}

platform::Result<std::shared_ptr<const std::string>> AssetSource::load(std::string_view path) {
    std::string key(path);
    if (auto it = bytes_.find(key); it != bytes_.end()) return it->second;
    if (provider_)
        if (std::optional<std::string_view> data = provider_(path)) {
            // The provider returns only a view, so the bytes are copied into a string the cache
            // shares with callers.
            auto bytes = std::make_shared<const std::string>(*data);
            bytes_.emplace(key, bytes);
            return bytes;
        }
    // Registered and provided assets are matched by name alone. Only a path about to be opened as
    // a file has to be confined.
    if (!confined(path)) return platform::Err("asset_load: \"" + key + "\" is not a relative path inside the asset root");
    if (root_.empty()) return platform::Err("asset_load: no asset \"" + key + "\" and no asset root");
    std::ifstream in(root_ + "/" + key, std::ios::binary);
    if (!in) return platform::Err("asset_load: cannot open \"" + key + "\" under \"" + root_ + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    auto bytes = std::make_shared<const std::string>(ss.str());
    // Only successes are stored, so a file that could not be opened is tried again on the next
    // load.
    bytes_.emplace(key, bytes);
    return bytes;
}

platform::Result<Image> AssetSource::image(std::string_view path) {
    std::string key(path);
    if (auto it = images_.find(key); it != images_.end()) return it->second;
    auto bytes = load(path);
    if (!bytes) return bytes.error();
    auto img = Image::decode(**bytes);
    if (!img) return platform::Err("asset_image: \"" + key + "\" is not an image Qt reads");
    // Decoded images have their own cache, apart from the raw bytes. A failed decode is not
    // remembered, though its bytes stay cached by load.
    images_.emplace(key, *img);
    return *img;
}

}  // namespace ui
