// The built-in boundary tables: world, continents, countries, first-level
// subdivisions of nine countries and US counties, each one read-only block
// of bytes embedded in the executable and read in place.
//
// Table layout ("ZRBG", little-endian, no padding, every value read
// byte-wise):
//   header, 28 bytes: magic "ZRBG", version u16 (1), kind u16 (0 region
//     outlines, 1 countries, 2 first-level subdivisions, 3 US counties),
//     feature count n u32, string-table offset u32 (28 + 36 n), reserved u32,
//     geometry offset u32, reserved u32;
//   n records of 36 bytes: id, name and parent string offsets u32
//     (4294967295: none), the box as four f32 (min lon, min lat, max lon,
//     max lat), ring count r u32, geometry byte offset u32 (relative to the
//     geometry section);
//   the string table: NUL-terminated UTF-8 strings;
//   per feature, in record order: r + 1 cumulative u32 point indices, then
//     the points as f32 longitude, latitude pairs.
// Every ring is closed with at least 3 points, outer rings run clockwise
// (longitude as x, latitude up) and holes counter-clockwise, boxes are the
// exact extremes of their points and ids are unique in a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/builder/geo_extent.h"

namespace plotdsl::geo {

struct BoundaryTable {
    const std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    std::uint64_t feature_count = 0;
    std::uint64_t string_offset = 0;
    std::uint64_t geometry_offset = 0;
    std::uint8_t kind = 0;
};

inline constexpr std::uint32_t kNoString = 4294967295u;
inline constexpr std::size_t kHeaderSize = 28;
inline constexpr std::size_t kRecordSize = 36;

// Each reached once, thread-safe, never freed.
const BoundaryTable& world_table();
const BoundaryTable& continent_table();
const BoundaryTable& country_table();
const BoundaryTable& admin1_table();
const BoundaryTable& us_county_table();

// The descriptor of table bytes; fails the process on a malformed header
// (the tables are fixed data).
BoundaryTable describe_table(std::span<const std::uint8_t> bytes);

// The string at a string offset, borrowed from the table; none for
// 4294967295, an offset past the end, no NUL before the end, or bytes that
// are not UTF-8.
std::optional<std::string_view> table_string(const BoundaryTable& table, std::uint32_t offset);

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
    friend bool operator==(const LonLat&, const LonLat&) = default;
};

// Degrees: minimum longitude, minimum latitude, maximum longitude, maximum
// latitude.
using GeoBox = LonLatBox;

// The box that holds nothing yet.
GeoBox empty_geo_box();
bool boxes_overlap(const GeoBox& a, const GeoBox& b);  // touching counts

struct UserGeoFeature;
struct UserGeoSet;

// One built-in record, decoded.
struct TableRecord {
    std::uint32_t id = kNoString;
    std::uint32_t name = kNoString;
    std::uint32_t parent = kNoString;
    GeoBox box;
    std::uint32_t ring_count = 0;
    std::uint32_t geometry = 0;
};

TableRecord table_record(const BoundaryTable& table, std::size_t index);

// One feature as the drawing code sees it: a built-in record or a user
// feature.
struct FeatureRef {
    const BoundaryTable* table = nullptr;
    TableRecord record;
    const UserGeoFeature* user = nullptr;

    GeoBox box() const;
    // The id text; a built-in record without a readable id gives "".
    std::string_view id() const;
    std::optional<std::string_view> name() const;
};

// Calls `ring` with every ring in stored order; a built-in ring's points
// are widened into one reused buffer that lives only for the call.
template <class Fn>
void for_each_ring(const FeatureRef& feature, Fn&& ring);
// The rings as fresh lists.
std::vector<std::vector<LonLat>> feature_rings(const FeatureRef& feature);

// Which features of which source a map draws.
struct FeatureSelection {
    enum class Kind : std::uint8_t { All = 0, KeyEquals = 1, GroupEquals = 2, UserFeatures = 3 };
    Kind kind = Kind::All;
    const BoundaryTable* table = nullptr;  // built-in kinds
    std::string text;                      // KeyEquals, GroupEquals
    const UserGeoSet* user = nullptr;      // UserFeatures
};

// Byte-exact: All takes every feature; KeyEquals an equal key (an absent
// key is ""); GroupEquals a present group equal to the text.
bool feature_matches(const FeatureSelection& selection, std::string_view key,
                     std::optional<std::string_view> group);

// Calls `fn(const FeatureRef&)` per selected feature in table (or set)
// order.
template <class Fn>
void for_each_feature(const FeatureSelection& selection, Fn&& fn);

// The box of the selected features' stored boxes (the user set's own box
// for UserFeatures); empty_geo_box() when nothing matches.
GeoBox selection_box(const FeatureSelection& selection);

// The country codes of the country table in ascending byte order, computed
// anew on every call.
std::vector<std::string> builtin_geo_names();

// Continent index 0..6 to its id: africa, antarctica, asia, europe,
// north_america, oceania, south_america.
std::string_view continent_id(std::size_t index);

namespace detail {
void decode_ring(const BoundaryTable& table, const TableRecord& record, std::uint32_t ring,
                 std::vector<LonLat>& out);
std::span<const std::vector<LonLat>> user_rings(const UserGeoFeature& feature);
std::size_t user_feature_count(const UserGeoSet& set);
const UserGeoFeature& user_feature(const UserGeoSet& set, std::size_t index);
}  // namespace detail

template <class Fn>
void for_each_ring(const FeatureRef& feature, Fn&& ring) {
    if (feature.user) {
        for (const std::vector<LonLat>& r : detail::user_rings(*feature.user)) ring(std::span<const LonLat>(r));
        return;
    }
    std::vector<LonLat> buffer;
    for (std::uint32_t k = 0; k < feature.record.ring_count; ++k) {
        detail::decode_ring(*feature.table, feature.record, k, buffer);
        ring(std::span<const LonLat>(buffer));
    }
}

template <class Fn>
void for_each_feature(const FeatureSelection& selection, Fn&& fn) {
    using K = FeatureSelection::Kind;
    if (selection.kind == K::UserFeatures) {
        if (!selection.user) return;
        const std::size_t n = detail::user_feature_count(*selection.user);
        for (std::size_t i = 0; i < n; ++i) {
            FeatureRef ref;
            ref.user = &detail::user_feature(*selection.user, i);
            fn(static_cast<const FeatureRef&>(ref));
        }
        return;
    }
    if (!selection.table) return;
    const BoundaryTable& table = *selection.table;
    for (std::size_t i = 0; i < table.feature_count; ++i) {
        FeatureRef ref;
        ref.table = &table;
        ref.record = table_record(table, i);
        if (selection.kind == K::KeyEquals) {
            if (table_string(table, ref.record.id).value_or("") != selection.text) continue;
        } else if (selection.kind == K::GroupEquals) {
            const auto parent = table_string(table, ref.record.parent);
            if (!parent || *parent != selection.text) continue;
        }
        fn(static_cast<const FeatureRef&>(ref));
    }
}

}  // namespace plotdsl::geo
