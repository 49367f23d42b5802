// Assets of the UI layer: icons and images addressed by relative paths
// ("icons/funnel.svg"), served from registered bytes first, then from the
// program's compiled-in provider, then from files under an asset root.
// Paths may not leave the root.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/result.h"
#include "platform/ui/image.h"

namespace ui {

class AssetSource {
public:
    void set_root(std::string dir) { root_ = std::move(dir); }
    const std::string& root() const { return root_; }
    void add(std::string path, std::string bytes);
    // Static data the program carries (its icon set): asked for a path
    // before the files; answers nothing for paths it does not hold.
    using Provider = std::function<std::optional<std::string_view>(std::string_view)>;
    void set_provider(Provider provider) { provider_ = std::move(provider); }
    // The bytes of `path`, loaded once and kept.
    platform::Result<std::shared_ptr<const std::string>> load(std::string_view path);
    platform::Result<Image> image(std::string_view path);

private:
    std::string root_;
    Provider provider_;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> bytes_;
    std::unordered_map<std::string, Image> images_;
};

}  // namespace ui
