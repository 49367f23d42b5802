// Where the configuration lives: the folder `.config/vantorix` under `HOME`
// (taken as raw bytes; an empty HOME gives a path relative to the working
// directory), with `config.json` and the theme folders in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace configs {

// Nothing when HOME is not set.
std::optional<std::filesystem::path> config_folder();
std::optional<std::filesystem::path> config_file_path();
std::optional<std::filesystem::path> app_theme_folder();   // themes/app
std::optional<std::filesystem::path> plot_theme_folder();  // themes/plots

// A path as messages show it: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& p);

}  // namespace configs
