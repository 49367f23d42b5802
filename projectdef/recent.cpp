// Reading and writing recent_projects.json.
#include "projectdef/recent.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/core/atomic_write.h"
#include "platform/core/file_bytes.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"
#include "platform/json/reader.h"
#include "projectdef/records/writer.h"

namespace projectdef {

std::filesystem::path config_file_path(std::string_view name) {
    const char* home = std::getenv("HOME");
    std::filesystem::path folder = std::filesystem::path(home ? home : "") / ".config" / "vantorix";
    return folder / std::filesystem::path(std::string(name));
}

namespace {

constexpr std::string_view kRecentLogTarget = "projectdef::recent";

// The paths of a recent-projects text; none when it is anything but one
// array of strings.
std::optional<std::vector<std::string>> recent_paths_of(std::string_view text) {
    if (!platform::utf8_valid(text)) return std::nullopt;
    // The strict reader takes one value and only JSON white space after it.
    auto doc = json::parse(text);
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const json::Value& entry : doc->as_array()) {
        if (!entry.is_string()) return std::nullopt;
        out.push_back(entry.as_string());
    }
    return out;
}

// "<name>.bak", else the first of "<name>.bak.1", ".2", ... that nothing
// holds: a file kept before is never written over.
std::filesystem::path free_backup_path(const std::filesystem::path& file) {
    std::filesystem::path backup = file;
    backup += ".bak";
    for (int n = 1;; ++n) {
        struct stat st {};
        // A name that cannot be looked at is taken too: its write then fails.
        if (::lstat(backup.c_str(), &st) != 0) return backup;
        backup = file;
        backup += ".bak." + std::to_string(n);
    }
}

}  // namespace

bool recent_projects_text_reads(std::string_view bytes) { return recent_paths_of(bytes).has_value(); }

bool keep_damaged_config_file(const std::filesystem::path& file, bool (*reads)(std::string_view bytes)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return true;
    auto bytes = platform::read_file_bytes(file);
    // A file that cannot be read has nothing to keep.
    if (!bytes || reads(*bytes)) return true;
    const std::filesystem::path backup = free_backup_path(file);
    auto kept = platform::write_file_atomic(backup, *bytes, 0600);
    if (!kept) {
        VX_LOG_WARN(kRecentLogTarget, "cannot keep the unreadable {} as {}: {}", file.string(), backup.string(),
                    kept.message());
        return false;
    }
    VX_LOG_WARN(kRecentLogTarget, "{} did not read; kept as {} before it is replaced", file.string(), backup.string());
    return true;
}

std::vector<std::string> load_recent_projects() {
    auto text = platform::read_text_file(config_file_path("recent_projects.json"));
    if (!text) return {};
    return recent_paths_of(*text).value_or(std::vector<std::string>{});
}

namespace {

// The components of a path as the list compares them: the root (when the
// path starts with "/"), then every non-empty component but a "." after the
// first one.
std::vector<std::string_view> recent_components(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/') out.emplace_back("/");
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
        at = end + 1;
    }
    return out;
}

}  // namespace

bool same_recent_path(std::string_view a, std::string_view b) {
    return recent_components(a) == recent_components(b);
}

void push_recent_path(std::vector<std::string>& list, std::string path) {
    std::erase_if(list, [&](const std::string& entry) { return same_recent_path(entry, path); });
    list.insert(list.begin(), std::move(path));
    if (list.size() > kMaxRecentProjects) list.resize(kMaxRecentProjects);
}

std::string recent_projects_json(const std::vector<std::string>& list) {
    std::string out = "[";
    bool first = true;
    for (const std::string& entry : list) {
        if (!platform::utf8_valid(entry)) continue;
        if (!first) out.push_back(',');
        first = false;
        records::append_text(out, entry);
    }
    out.push_back(']');
    return out;
}

platform::Result<void> save_recent_projects(const std::vector<std::string>& list) {
    const std::filesystem::path file = config_file_path("recent_projects.json");
    // A folder that cannot be made is not reported here: the write fails.
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    // The list tells which projects the user works on: the file is the
    // owner's alone, also when an older one had wider permissions (the
    // atomic write keeps a replaced file's mode).
    platform::Result<void> written = keep_damaged_config_file(file, recent_projects_text_reads)
                                         ? platform::write_file_atomic(file, recent_projects_json(list), 0600)
                                         : platform::Err("the unreadable file could not be kept aside");
    if (!written) {
        VX_LOG_WARN(kRecentLogTarget, "failed to save recent projects: {}", written.message());
        return written;
    }
    (void)::chmod(file.c_str(), 0600);
    return {};
}

void record_recent_project(std::vector<std::string>& list, std::string path) {
    push_recent_path(list, std::move(path));
    (void)save_recent_projects(list);
}

std::vector<RecentEntry> recent_entries(const std::vector<std::string>& list) {
    std::vector<RecentEntry> out;
    out.reserve(list.size());
    for (const std::string& path : list) {
        // The last component, a trailing separator ignored.
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        const bool usable = !name.empty() && name != "." && name != ".." && name != "/" && platform::utf8_valid(name);
        out.push_back(RecentEntry{usable ? std::string(name) : std::string("Unknown"), path});
    }
    return out;
}

}  // namespace projectdef
