// Reading recent_projects.json.
#include "projectdef/recent.h"

#include <cstdlib>

#include "platform/core/text_file.h"
#include "platform/json/reader.h"

namespace projectdef {

std::filesystem::path config_file_path(std::string_view name) {
    const char* home = std::getenv("HOME");
    std::filesystem::path folder = std::filesystem::path(home ? home : "") / ".config" / "vantorix";
    return folder / std::filesystem::path(std::string(name));
}

std::vector<std::string> load_recent_projects() {
    auto text = platform::read_text_file(config_file_path("recent_projects.json"));
    if (!text) return {};
    // The strict reader takes one value and only JSON white space after it.
    auto doc = json::parse(*text);
    if (!doc || !doc->is_array()) return {};
    std::vector<std::string> out;
    for (const json::Value& entry : doc->as_array()) {
        if (!entry.is_string()) return {};
        out.push_back(entry.as_string());
    }
    return out;
}

}  // namespace projectdef
