// The configuration folder under HOME.
#include "configs/paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"

namespace configs {

// Builds the configuration paths from HOME and finds and reads theme files in the user's folders.
// HOME is looked up on each call, and the other path builders pass on the empty result when it is
// unset. user_theme_file turns an id into a path, and read_user_theme_text yields its text or
// nothing.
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

std::filesystem::path user_theme_file(const std::filesystem::path& folder, std::string_view id) {
    std::filesystem::path exact = folder / (std::string(id) + ".json");
    std::error_code ec;
    // With `ec` given, a failing check does not throw but counts as not there.
    if (std::filesystem::exists(exact, ec)) return exact;
    std::optional<std::filesystem::path> other;
    // A folder that is missing or cannot be listed sets `ec` and ends the loop.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (!platform::ascii_iequals(p.extension().native(), ".json") || platform::utf8_lossy(p.stem().native()) != id)
            continue;
        // Directory order is unspecified, so the smallest name wins: "Nord.JSON" comes before
        // "Nord.Json".
        if (!other || p.filename() < other->filename()) other = p;
    }
    // Without a match the exact path is returned although no file was found there;
    // read_user_theme_text then passes over it silently.
    return other.value_or(exact);
}

bool reachable(const std::filesystem::path& path) {
    // stat follows symbolic links, so a dangling link counts as unreachable.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> read_user_theme_text(const std::filesystem::path& path, std::string_view what) {
    if (!reachable(path)) return std::nullopt;
    auto text = platform::read_text_file(path);
    if (!text) {
        VX_LOG_WARN("configs::theme", "[sheets] Failed to read user {} {}: {}", what, display_path(path),
                    text.error().message);
        return std::nullopt;
    }
    return std::move(*text);
}

void warn_unparsed_user_theme(const std::filesystem::path& path, std::string_view what, std::string_view message) {
    VX_LOG_WARN("configs::theme", "[sheets] Failed to parse user {} {}: {}", what, display_path(path), message);
}

}  // namespace configs
