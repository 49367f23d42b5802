// Where the configuration lives: the folder `.config/vantorix` under `HOME`
// (taken as raw bytes; an empty HOME gives a path relative to the working
// directory), with `config.json` and the theme folders in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace configs {

// Nothing when HOME is not set.
std::optional<std::filesystem::path> config_folder();
std::optional<std::filesystem::path> config_file_path();
std::optional<std::filesystem::path> app_theme_folder();   // themes/app
std::optional<std::filesystem::path> plot_theme_folder();  // themes/plots

// A path as messages show it: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& p);

// Whether the file system can report on `path` at all (a missing file, or
// one behind a folder we may not enter, cannot).
bool reachable(const std::filesystem::path& path);

// The file of a user's theme folder that `id` names, as the folders list
// their files: "<id>.json" when it is there, else the first by name of the
// files whose name is the id (invalid UTF-8 read as U+FFFD), a "." and
// "json" in any letter case ("Nord.JSON", "caf\xe9.json" for "caf\uFFFD").
std::filesystem::path user_theme_file(const std::filesystem::path& folder, std::string_view id);

// A document in the user's theme folders (`what`: "theme", "plot theme").
// A file that cannot be reached is passed over silently; one that cannot be
// read as UTF-8 text, or that `read` refuses, with the warning "[sheets]
// Failed to read user <what> <path>: <error>" or "[sheets] Failed to parse
// user <what> <path>: <message>" (target "configs::theme").
std::optional<std::string> read_user_theme_text(const std::filesystem::path& path, std::string_view what);
void warn_unparsed_user_theme(const std::filesystem::path& path, std::string_view what, std::string_view message);

template <class Read>
auto read_user_theme_file(const std::filesystem::path& path, std::string_view what, Read read)
    -> std::optional<std::remove_cvref_t<decltype(*read(std::string_view()))>> {
    auto text = read_user_theme_text(path, what);
    if (!text) return std::nullopt;
    auto doc = read(std::string_view(*text));
    if (!doc) {
        warn_unparsed_user_theme(path, what, doc.error().message);
        return std::nullopt;
    }
    return std::move(*doc);
}

}  // namespace configs
