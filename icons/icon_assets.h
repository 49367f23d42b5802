// The icon set as the UI layer's asset source: the SVG documents of the 105
// icons by their asset paths, borrowed from the program's static data.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "icons/icon_name.h"

namespace ui {
class AssetSource;
}

namespace icons {

class IconAssets {
public:
    // The document whose asset path equals `path` exactly (case-sensitive,
    // no normalisation); nothing for any other path.
    static std::optional<std::string_view> load(std::string_view path);
    // For "icons" and "icons/": the 105 asset paths in member order; for any
    // other path an empty list.
    static std::vector<std::string_view> list(std::string_view path);
    // The SVG document of one icon.
    static std::string_view document(IconName icon);

    // Makes the set the provider of `assets` (before its files).
    static void install(ui::AssetSource& assets);
};

}  // namespace icons
