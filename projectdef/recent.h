// The recent-projects list: `recent_projects.json` in the configuration
// folder, a JSON array of project paths, newest first. The launch step reads
// it for the menus and every window's root object keeps its own copy.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace projectdef {

// A file of the configuration folder: $HOME/.config/vantorix/<name>, with
// HOME's bytes as they are; without HOME the relative ".config/vantorix",
// under the working directory.
std::filesystem::path config_file_path(std::string_view name);

// Before a file of the configuration folder is replaced: when it is there
// but `reads` refuses its bytes (a damaged or hand-broken file, which its
// reader took for an empty list), they are copied to the first free name of
// "<name>.bak", "<name>.bak.1", ..., mode 0600, so that what it held is not
// lost with the next write. False, after a WARN ("projectdef::recent"),
// when they could not be kept: the caller then leaves the file as it is.
// A missing file, or one that reads, needs nothing and gives true.
bool keep_damaged_config_file(const std::filesystem::path& file, bool (*reads)(std::string_view bytes));

// Whether the bytes read as a recent-projects file.
bool recent_projects_text_reads(std::string_view bytes);

// The stored paths in stored order. A missing, unreadable or malformed file
// (anything but one array of strings, then only white space) gives an
// empty list, silently. The paths are not looked up.
std::vector<std::string> load_recent_projects();

// The most paths a recording leaves in the list.
inline constexpr std::size_t kMaxRecentProjects = 5;

// Path equality of the list, component by component: repeated separators, a
// trailing separator and a "." component after the first one make no
// difference. Nothing is looked up.
bool same_recent_path(std::string_view a, std::string_view b);

// Puts `path` at the head of `list`, removing every entry equal to it and
// keeping the others in order, then cuts the list after the fifth entry.
void push_recent_path(std::vector<std::string>& list, std::string path);

// The file's content: the entries that are valid UTF-8, in order, as one
// compact JSON array of strings.
std::string recent_projects_json(const std::vector<std::string>& list);

// Writes `list` to recent_projects.json through the atomic write, creating
// the folder first; the file ends with mode 0600. A damaged file there is
// kept aside first (keep_damaged_config_file), or, when it cannot be, left
// and the write fails. A failure is logged (WARN, "projectdef::recent") and
// returned; the caller's list is never touched.
platform::Result<void> save_recent_projects(const std::vector<std::string>& list);

// One entry of the recent lists (the title bar's drop-down, the empty pane
// area, the "Open Recent" submenu): the path and its label, the path's file
// name, or "Unknown" when it has none that is valid UTF-8.
struct RecentEntry {
    std::string label;
    std::string path;
    friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};
std::vector<RecentEntry> recent_entries(const std::vector<std::string>& list);

// A recording: push_recent_path, then save_recent_projects. Failures are
// logged, never returned; the list keeps the change.
void record_recent_project(std::vector<std::string>& list, std::string path);

}  // namespace projectdef
