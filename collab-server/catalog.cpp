/*
 * Keeps the two-way index of documents and translates between disk paths and the catalog's
 * relative ones. Path checks are lexical: both directions split the text with `components` and
 * compare whole names, without asking the disk. The two folder walks do ask it, following links
 * and carrying the device and inode of each folder on the way down so that a loop ends. The
 * creators file is written from an ordered map and read back into an unordered one, all or
 * nothing.
 */
#include "collab-server/catalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/core/utf8.h"
#include "platform/core/uuid.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace collab {
namespace {

namespace fs = std::filesystem;

enum class Part { Root, Current, Parent, Name };

// `name` is a view into the text that was split, so that text must outlive the component.
struct Component {
    Part part;
    std::string_view name;
    friend bool operator==(const Component&, const Component&) = default;
};

// A path's components the usual way: "/" separates, repeated separators
// and "." components other than a leading one are dropped.
std::vector<Component> components(std::string_view text) {
    // For example "/a//b/./c" gives Root, a, b, c, while "./a" gives Current, a. A ".." is kept as
    // Parent and not folded into the name before it, so callers can refuse it.
    std::vector<Component> out;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '/') {
        out.push_back({Part::Root, {}});
        i = 1;
    }
    bool first = out.empty();
    // `i` may equal the size, where substr still yields an empty piece; that covers empty text and
    // a trailing "/", and neither adds a component.
    while (i <= text.size()) {
        std::size_t end = text.find('/', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view c = text.substr(i, end - i);
        if (c == ".") {
            if (first) out.push_back({Part::Current, {}});
        } else if (c == "..") {
            out.push_back({Part::Parent, {}});
        } else if (!c.empty()) {
            out.push_back({Part::Name, c});
        }
        if (!c.empty()) first = false;
        i = end + 1;
    }
    return out;
}

void walk_below(const fs::path& folder, std::vector<fs::path>& found, std::vector<std::pair<dev_t, ino_t>>& descent) {
    // A folder that cannot be opened is skipped silently. Names are collected and the folder
    // closed before descending, so a deep tree does not hold one descriptor per level.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        fs::path path = folder / name;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder. When stat fails, as on a
        // dangling link, the entry is treated as a file and judged by its name alone.
        const bool is_folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!is_folder) {
            if (has_project_extension(name)) found.push_back(std::move(path));
            continue;
        }
        if (name == kDataFolderName) continue;
        const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
        // `descent` holds just the folders above this one, not all those visited: a folder
        // reachable through two sibling links is walked twice, and only a loop is cut.
        if (std::find(descent.begin(), descent.end(), key) != descent.end()) continue;
        descent.push_back(key);
        walk_below(path, found, descent);
        descent.pop_back();
    }
}

}  // namespace

void Catalog::insert(CatalogEntry entry) {
    // The old path goes before the new one is written; in the other order, replacing an entry
    // under an unchanged path would erase the mapping just made.
    if (auto old = by_id.find(entry.id); old != by_id.end()) by_path.erase(old->second.path);
    by_path.insert_or_assign(entry.path, entry.id);
    // Copied because `entry` is moved from in the same call that needs the key.
    const Uuid id = entry.id;
    by_id.insert_or_assign(id, std::move(entry));
}

std::optional<CatalogEntry> Catalog::remove(const Uuid& id) {
    auto at = by_id.find(id);
    if (at == by_id.end()) return std::nullopt;
    // Moved out before the erase, since its path is still needed to clear the second index.
    CatalogEntry gone = std::move(at->second);
    by_id.erase(at);
    by_path.erase(gone.path);
    return gone;
}

void Catalog::set_path(const Uuid& id, std::string path) {
    auto at = by_id.find(id);
    if (at == by_id.end()) return;
    // The old path is the key to erase, so this must come before it is overwritten.
    by_path.erase(at->second.path);
    at->second.path = std::move(path);
    by_path.insert_or_assign(at->second.path, id);
}

bool has_project_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "a.b.vantor" passes; ".vantor" fails because its dot is at 0, and "a.VANTOR" because case
    // counts.
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "vantor";
}

platform::Result<fs::path, ErrorCode> resolve_doc_path(const fs::path& home, std::string_view relative) {
    // A NUL would cut the path short once it reaches a C call, so the file opened would not be the
    // one checked here.
    if (relative.find('\0') != std::string_view::npos) return ErrorCode::NotFound;
    const std::vector<Component> parts = components(relative);
    if (parts.empty()) return ErrorCode::NotFound;
    for (const Component& c : parts)
        if (c.part != Part::Name) return ErrorCode::NotFound;
    if (!has_project_extension(parts.back().name)) return ErrorCode::NotFound;
    // Ending in '/' or "/.", the path names a folder: creating or moving
    // there would make that folder, which no folder route may then remove,
    // and fail to place the file. The file name must be the last text.
    if (relative.substr(relative.rfind('/') + 1) != parts.back().name) return ErrorCode::NotFound;
    // Appending an absolute path would replace `home` altogether; the Root refusal above rules
    // that out. The text is joined as sent, so "a//b.vantor" keeps its doubled separator.
    return home / fs::path(std::string(relative));
}

std::optional<std::string> relative_path(const fs::path& home, const fs::path& path) {
    const std::string home_text = home.string();
    const std::string path_text = path.string();
    const std::vector<Component> base = components(home_text);
    const std::vector<Component> all = components(path_text);
    // Whole components are compared, so with home "/srv/h" the path "/srv/h/a/b.vantor" gives
    // "a/b.vantor" while "/srv/h2/x" is outside.
    if (all.size() < base.size() || !std::equal(base.begin(), base.end(), all.begin())) return std::nullopt;
    std::string out;
    for (std::size_t i = base.size(); i < all.size(); ++i) {
        if (all[i].part != Part::Name) continue;
        if (!platform::utf8_valid(all[i].name)) return std::nullopt;
        if (!out.empty()) out += '/';
        out += all[i].name;
    }
    return out;
}

static void list_below(const fs::path& home, const fs::path& folder, std::vector<std::string>& out,
                std::vector<std::pair<dev_t, ino_t>>& descent) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        fs::path path = folder / name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (name == kDataFolderName) continue;
        // Listed before it is entered, which gives the pre-order. A name that is not UTF-8 is left
        // out, and so is everything below it, as their paths contain that name.
        if (auto rel = relative_path(home, path)) out.push_back(std::move(*rel));
        // A link back to a folder on the way down is listed, not entered.
        const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
        if (std::find(descent.begin(), descent.end(), key) != descent.end()) continue;
        descent.push_back(key);
        list_below(home, path, out, descent);
        descent.pop_back();
    }
}

void list_folders(const fs::path& home, const fs::path& folder, std::vector<std::string>& out) {
    std::vector<std::pair<dev_t, ino_t>> descent;
    struct stat st {};
    // Seeding with the start folder stops a link back to it from being entered.
    if (::stat(folder.c_str(), &st) == 0) descent.emplace_back(st.st_dev, st.st_ino);
    list_below(home, folder, out, descent);
}

std::string creators_json(const std::map<std::string, std::string>& creators) {
    if (creators.empty()) return "{}";
    std::string out = "{";
    bool first = true;
    for (const auto& [id, creator] : creators) {
        // The separator is written before each member, so none trails the last one.
        out += first ? "\n" : ",\n";
        first = false;
        out += "  ";
        json::append_quoted(out, id);
        out += ": ";
        json::append_quoted(out, creator);
    }
    out += "\n}";
    return out;
}

std::optional<std::unordered_map<Uuid, std::string, UuidHash>> parse_creators(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    std::unordered_map<Uuid, std::string, UuidHash> out;
    for (const auto& [name, member] : value->as_object()) {
        if (!member.is_string()) return std::nullopt;
        auto id = platform::parse_uuid_text(name);
        // One bad member rejects the whole file, so a caller never gets a partial map.
        if (!id) return std::nullopt;
        out.insert_or_assign(Uuid{*id}, member.as_string());
    }
    return out;
}

namespace catalog {
void walk(const fs::path& folder, std::vector<fs::path>& found) {
    std::vector<std::pair<dev_t, ino_t>> descent;
    struct stat st {};
    // Found paths begin with `folder` as it was given, links unresolved.
    if (::stat(folder.c_str(), &st) == 0) descent.emplace_back(st.st_dev, st.st_ino);
    walk_below(folder, found, descent);
}
}  // namespace catalog

}  // namespace collab
