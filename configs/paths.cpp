// The configuration folder under HOME.
#include "configs/paths.h"

#include <cstdlib>

#include "platform/core/utf8.h"

namespace configs {

std::optional<std::filesystem::path> config_folder() {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(home) / ".config" / "vantorix";
}

std::optional<std::filesystem::path> config_file_path() {
    auto folder = config_folder();
    if (!folder) return std::nullopt;
    return *folder / "config.json";
}

std::optional<std::filesystem::path> app_theme_folder() {
    auto folder = config_folder();
    if (!folder) return std::nullopt;
    return *folder / "themes" / "app";
}

std::optional<std::filesystem::path> plot_theme_folder() {
    auto folder = config_folder();
    if (!folder) return std::nullopt;
    return *folder / "themes" / "plots";
}

std::string display_path(const std::filesystem::path& p) { return platform::utf8_lossy(p.native()); }

}  // namespace configs
