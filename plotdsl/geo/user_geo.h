// The user's own boundary files: GeoJSON documents (optionally
// gzip-compressed) in the geo folder, $HOME/.config/vantorix/geo. Each file
// becomes one UserGeoSet, addressed by plots as the region "user:<id>".
// The folder is read at most once per process into the user set table;
// whichever comes first, preload_user_geo_sets or any read of the table,
// decides the table for the life of the process.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "plotdsl/geo/boundary_table.h"

namespace plotdsl::geo {

struct UserGeoFeature {
    std::string id;
    std::string name;
    // Every ring of the geometry in document order (a polygon's exterior,
    // then its holes; then the next polygon), as the file gives them.
    std::vector<std::vector<LonLat>> rings;
    GeoBox box = empty_geo_box();  // over points with both coordinates finite
};

enum class UserGeoStatusKind : std::uint8_t { Ok = 0, NoFeatureIds = 1, NotLonLat = 2, Error = 3 };

struct UserGeoStatus {
    UserGeoStatusKind kind = UserGeoStatusKind::Ok;
    std::string message;  // Error only
};

struct UserGeoSet {
    std::string id;    // the path below the geo folder without its suffix
    std::string name;  // derived from the id, or the sidecar's "name"
    std::filesystem::path path;
    std::vector<UserGeoFeature> features;
    std::optional<std::string> description;
    UserGeoStatus status;
    GeoBox box = empty_geo_box();  // empty when the load failed or stopped
};

// Optional metadata of a boundary file, from "<stem>.meta.json" beside it.
struct SidecarMeta {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> id_field;
    std::optional<std::string> name_field;
};

// One file into a set; never fails as an operation: what went wrong is the
// set's status.
UserGeoSet geojson_load(const std::filesystem::path& root, const std::filesystem::path& path, bool gzipped);

// The set id of a file below `root` and its default display name.
std::string user_geo_set_id(const std::filesystem::path& root, const std::filesystem::path& path);
std::string default_set_name(std::string_view id);

// Walks `dir` (and its subfolders, links to folders followed, each folder
// (device, inode) visited once) and appends a set per accepted file:
// ".geojson"/".json" plain, ".geojson.gz" compressed (letter case ignored),
// ".meta.json" sidecars (exact case) never.
void scan_geo_dir(const std::filesystem::path& root, const std::filesystem::path& dir,
                  std::vector<UserGeoSet>& out);

// $HOME/.config/vantorix/geo; ".config/vantorix/geo" when HOME is unset or
// empty.
std::filesystem::path geo_folder_path();

using UserGeoTable = std::unordered_map<std::string, UserGeoSet>;

// Reads the folder into a table: walk, stable sort by id, later equal ids
// replacing earlier ones.
UserGeoTable load_user_geo_folder(const std::filesystem::path& folder);

void preload_user_geo_sets();
const UserGeoTable& user_geo_table();
const UserGeoSet* user_geo_set(std::string_view id);
const std::vector<const UserGeoSet*>& sorted_user_geo_sets();
std::vector<const UserGeoSet*> user_geo_sets();

}  // namespace plotdsl::geo
