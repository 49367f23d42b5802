// The recent-projects list: `recent_projects.json` in the configuration
// folder, a JSON array of project paths, newest first. The launch step reads
// it for the menus and every window's root object keeps its own copy.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace projectdef {

// A file of the configuration folder: $HOME/.config/vantorix/<name>, with
// HOME's bytes as they are; without HOME the relative ".config/vantorix",
// under the working directory.
std::filesystem::path config_file_path(std::string_view name);

// The stored paths in stored order. A missing, unreadable or malformed file
// (anything but one array of strings, then only white space) gives an
// empty list, silently. The paths are not looked up.
std::vector<std::string> load_recent_projects();

}  // namespace projectdef
