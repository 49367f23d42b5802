#include "collab-server/folder_path.h"

namespace collab {

std::optional<std::string> check_folder_path(std::string_view served, std::string_view relative) {
    if (relative.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
    if (relative.front() == '/') return std::nullopt;
    bool first = true;
    for (std::size_t at = 0; at <= relative.size();) {
        std::size_t end = relative.find('/', at);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view segment = relative.substr(at, end - at);
        at = end + 1;
        // Repeated or trailing separators give empty segments: no component.
        if (segment.empty()) continue;
        // A leading "." is refused; one after the first component is not a
        // component and passes.
        if (segment == ".") {
            if (first) return std::nullopt;
            continue;
        }
        first = false;
        if (segment == "..") return std::nullopt;
        if (segment == kServerDataFolder) return std::nullopt;
        if (segment.ends_with(".vantor")) return std::nullopt;
    }
    std::string out(served);
    if (!out.ends_with('/')) out.push_back('/');
    out.append(relative);
    return out;
}

}  // namespace collab
