// The served folder's documents: the catalog of document ids and their
// project files, the checks that turn a catalogued path into a file under
// the home, the folder listing, the creators file, and the walk that finds
// the project files below the home.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/message_set.h"
#include "platform/core/result.h"

namespace collab {

// The server's own folder inside the home; never listed, never walked.
inline constexpr std::string_view kDataFolderName = ".vantor-server";
// Who created each document, kept across restarts, directly in the home.
inline constexpr std::string_view kCreatorsFileName = ".vantorix-creators.json";

struct CatalogEntry {
    Uuid id;
    std::string path;  // relative to the home: plain names joined by "/"
    std::optional<std::string> creator;
    friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

// Two indexes kept in step: by id and by relative path. Callers hold the
// catalog lock of the server around every use.
struct Catalog {
    std::unordered_map<Uuid, CatalogEntry, UuidHash> by_id;
    std::unordered_map<std::string, Uuid> by_path;

    // Adds or replaces; an entry moved to a new path no longer holds the old.
    void insert(CatalogEntry entry);
    std::optional<CatalogEntry> remove(const Uuid& id);
    // Gives a catalogued document a new path; an unknown id changes nothing.
    void set_path(const Uuid& id, std::string path);
};

// Whether `name` is a project file's name: the text after its last "." is
// exactly "vantor", and that "." does not start the name.
bool has_project_extension(std::string_view name);

// The file of a catalog path under the home, or NotFound for a path that
// holds a NUL, is not made of plain names (root, a leading ".", any ".."),
// is empty, or does not name a project file (a trailing "/" names a folder).
platform::Result<std::filesystem::path, ErrorCode> resolve_doc_path(const std::filesystem::path& home,
                                                                    std::string_view relative);

// The catalog form of a path below the home; none for a path outside the
// home or with a name that is not UTF-8. The home itself gives "".
std::optional<std::string> relative_path(const std::filesystem::path& home, const std::filesystem::path& path);

// Appends the catalog form of every folder below `folder`, in pre-order,
// following folder links and leaving out the server's data folder.
void list_folders(const std::filesystem::path& home, const std::filesystem::path& folder, std::vector<std::string>& out);

// The creators file's bytes: "{}", or one "  "id": "creator"" line per
// member between braces, members in the map's (id) order.
std::string creators_json(const std::map<std::string, std::string>& creators);

// The creators file read back: id -> creator; none when the text is not a
// JSON object of UUID names and string values.
std::optional<std::unordered_map<Uuid, std::string, UuidHash>> parse_creators(std::string_view text);

namespace catalog {
// Appends every project file at or below `folder`, in pre-order. Folder
// links are followed, but never into a folder already on the way down from
// the walk's start, so a link back up the tree ends there.
void walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found);
}  // namespace catalog

}  // namespace collab
