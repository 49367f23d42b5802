/*
 * Embeds five binary boundary tables in the executable and reads them in place. describe_table
 * checks a header once, table_record decodes fixed-size records on demand, and table_string and
 * decode_ring follow the offsets a record holds. Offsets and coordinates pass through u32_at,
 * which ends the process on a read outside the table, while a bad string offset only yields no
 * value. FeatureRef gives built-in records and user features one shape, which the selection and
 * ring functions work on.
 */
#include "plotdsl/geo/boundary_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/utf8.h"
#include "plotdsl/geo/user_geo.h"

// The tables are embedded by the assembler; the build passes their folder
// and a digest of their bytes (so that a compiler cache sees new data).
#ifndef VX_GEO_DATA_DIR
#error "VX_GEO_DATA_DIR must name the folder of the boundary tables"
#endif
#ifndef VX_GEO_DATA_DIGEST
// Only the digest has a fallback; the folder has none because the .incbin path is built from it.
#define VX_GEO_DATA_DIGEST "none"
#endif

#define VX_EMBED_TABLE(sym, file)                                   \
    __asm__(".section .rodata\n"                                    \
            ".balign 16\n"                                          \
            ".local " #sym "_begin\n"                               \
            #sym "_begin:\n"                                        \
            ".incbin \"" VX_GEO_DATA_DIR "/" file "\"\n"            \
            ".local " #sym "_end\n"                                 \
            #sym "_end:\n"                                          \
            ".byte 0\n"                                             \
            ".previous\n");                                         \
    extern "C" const std::uint8_t sym##_begin[];                    \
    extern "C" const std::uint8_t sym##_end[];

// A new table needs a line here and an accessor like world_table() that passes its begin and end
// symbols to embedded().
VX_EMBED_TABLE(vx_geo_world, "world.zrbg")
VX_EMBED_TABLE(vx_geo_continents, "continents.zrbg")
VX_EMBED_TABLE(vx_geo_countries, "countries.zrbg")
VX_EMBED_TABLE(vx_geo_admin1, "admin1.zrbg")
VX_EMBED_TABLE(vx_geo_us_counties, "us_counties.zrbg")

namespace plotdsl::geo {

namespace {

// Nothing reads this; using the macro in the source makes a changed digest change the preprocessed
// text too.
[[maybe_unused]] constexpr const char* kDataDigest = VX_GEO_DATA_DIGEST;

[[noreturn]] void table_fault(const char* what) {
    std::fprintf(stderr, "plotdsl: boundary table read outside its bytes (%s)\n", what);
    std::abort();
}

// Built byte by byte, so neither the alignment of the offset nor the byte order of the machine
// matters: bytes 100, 0, 0, 0 give 100. Offsets are 64-bit, so sums of the 32-bit values stored in
// a table cannot wrap before the range check.
std::uint32_t u32_at(const BoundaryTable& t, std::uint64_t at) {
    if (at + 4 > t.length) table_fault("u32");
    const std::uint8_t* p = t.bytes + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float f32_at(const BoundaryTable& t, std::uint64_t at) {
    const std::uint32_t bits = u32_at(t, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The descriptor is never deleted, so the reference stays valid even while other statics are
// destroyed at exit.
const BoundaryTable& embedded(const std::uint8_t* begin, const std::uint8_t* end) {
    // Not reached through a static local per table: the caller's static is
    // the one-time cell.
    auto* table = new BoundaryTable(describe_table({begin, static_cast<std::size_t>(end - begin)}));
    return *table;
}

}  // namespace

BoundaryTable describe_table(std::span<const std::uint8_t> bytes) {
    BoundaryTable t;
    t.bytes = bytes.data();
    t.length = bytes.size();
    // The length test must come first: it keeps memcmp and the header reads below inside the
    // bytes.
    if (t.length < kHeaderSize || std::memcmp(t.bytes, "ZRBG", 4) != 0) table_fault("header");
    t.kind = static_cast<std::uint8_t>(t.bytes[6] | t.bytes[7] << 8);
    t.feature_count = u32_at(t, 8);
    t.string_offset = u32_at(t, 12);
    t.geometry_offset = u32_at(t, 20);
    // The string table must start right after the records, at 28 + 36 * 2 = 100 for two features.
    // Together with string_offset <= geometry_offset <= length this proves that every record lies
    // inside the table, so table_record has only the index to check.
    if (t.string_offset != kHeaderSize + kRecordSize * t.feature_count || t.geometry_offset > t.length ||
        t.string_offset > t.geometry_offset)
        table_fault("header offsets");
    return t;
}

// The header is checked on the first call, so a malformed table ends the process when it is first
// asked for, not at startup. The other accessors work the same way.
const BoundaryTable& world_table() {
    static const BoundaryTable& t = embedded(vx_geo_world_begin, vx_geo_world_end);
    return t;
}
const BoundaryTable& continent_table() {
    static const BoundaryTable& t = embedded(vx_geo_continents_begin, vx_geo_continents_end);
    return t;
}
const BoundaryTable& country_table() {
    static const BoundaryTable& t = embedded(vx_geo_countries_begin, vx_geo_countries_end);
    return t;
}
const BoundaryTable& admin1_table() {
    static const BoundaryTable& t = embedded(vx_geo_admin1_begin, vx_geo_admin1_end);
    return t;
}
const BoundaryTable& us_county_table() {
    static const BoundaryTable& t = embedded(vx_geo_us_counties_begin, vx_geo_us_counties_end);
    return t;
}

std::optional<std::string_view> table_string(const BoundaryTable& table, std::uint32_t offset) {
    if (offset == kNoString) return std::nullopt;
    const std::uint64_t start = table.string_offset + offset;
    if (start >= table.length) return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(table.bytes + start);
    // The search runs to the end of the whole block, not of the string section. The view leaves
    // out the NUL and points into the table bytes.
    const void* nul = std::memchr(begin, 0, static_cast<std::size_t>(table.length - start));
    if (!nul) return std::nullopt;
    const std::string_view text(begin, static_cast<std::size_t>(static_cast<const char*>(nul) - begin));
    if (!platform::utf8_valid(text)) return std::nullopt;
    return text;
}

// Inverted infinities let the first min and max take any value without a special case, and such a
// box overlaps no finite box.
GeoBox empty_geo_box() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, -inf, -inf};
}

// Plain interval tests with no wrap at 180 degrees. 0..10 and 10..20 overlap, as 10 > 10 is false;
// a NaN edge makes its comparisons false and so never separates the boxes.
bool boxes_overlap(const GeoBox& a, const GeoBox& b) {
    return !(a.lon_min > b.lon_max || a.lon_max < b.lon_min || a.lat_min > b.lat_max || a.lat_max < b.lat_min);
}

// String and geometry offsets are copied unchecked here; table_string and decode_ring check them
// when they are followed.
TableRecord table_record(const BoundaryTable& table, std::size_t index) {
    if (index >= table.feature_count) table_fault("record index");
    const std::uint64_t at = kHeaderSize + kRecordSize * index;
    TableRecord r;
    r.id = u32_at(table, at);
    r.name = u32_at(table, at + 4);
    r.parent = u32_at(table, at + 8);
    r.box = {f32_at(table, at + 12), f32_at(table, at + 16), f32_at(table, at + 20), f32_at(table, at + 24)};
    r.ring_count = u32_at(table, at + 28);
    r.geometry = u32_at(table, at + 32);
    return r;
}

GeoBox FeatureRef::box() const { return user ? user->box : record.box; }

// A set user pointer wins over the record; without one, table must be set, since it is
// dereferenced.
std::string_view FeatureRef::id() const {
    if (user) return user->id;
    return table_string(*table, record.id).value_or("");
}

std::optional<std::string_view> FeatureRef::name() const {
    if (user) return std::string_view(user->name);
    return table_string(*table, record.name);
}

namespace detail {

// The cumulative indices turn a ring number into a point range. With indices 0, 5, 9 for two
// rings, the points start 12 bytes after base, and ring 1 is points 5 to 8, starting at base + 12
// + 40. `ring` must be below ring_count.
void decode_ring(const BoundaryTable& table, const TableRecord& record, std::uint32_t ring,
                 std::vector<LonLat>& out) {
    const std::uint64_t base = table.geometry_offset + record.geometry;
    const std::uint64_t points = base + 4ull * (std::uint64_t(record.ring_count) + 1);
    const std::uint32_t s = u32_at(table, base + 4ull * ring);
    const std::uint32_t e = u32_at(table, base + 4ull * (ring + 1));
    // Checked before the loop: e < s would wrap e - s into a huge reserve, and the second test
    // covers the whole ring at once.
    if (e < s || points + 8ull * e > table.length) table_fault("ring");
    // Clearing keeps the capacity, so for_each_ring can reuse one buffer for all rings of a
    // feature.
    out.clear();
    out.reserve(e - s);
    for (std::uint64_t at = points + 8ull * s, end = points + 8ull * e; at < end; at += 8) {
        out.push_back({f32_at(table, at), f32_at(table, at + 4)});
    }
}

// These three exist because the header only forward-declares the user types; its templates reach
// the members through them.
std::span<const std::vector<LonLat>> user_rings(const UserGeoFeature& feature) { return feature.rings; }
std::size_t user_feature_count(const UserGeoSet& set) { return set.features.size(); }
const UserGeoFeature& user_feature(const UserGeoSet& set, std::size_t index) { return set.features[index]; }

}  // namespace detail

std::vector<std::vector<LonLat>> feature_rings(const FeatureRef& feature) {
    std::vector<std::vector<LonLat>> rings;
    // Each ring is copied, since a built-in ring's buffer is overwritten by the next one.
    for_each_ring(feature, [&](std::span<const LonLat> ring) { rings.emplace_back(ring.begin(), ring.end()); });
    return rings;
}

// for_each_feature spells out the same key and group rules in the header, so a change here must be
// made there too.
bool feature_matches(const FeatureSelection& selection, std::string_view key,
                     std::optional<std::string_view> group) {
    using K = FeatureSelection::Kind;
    switch (selection.kind) {
        case K::All: return true;
        case K::KeyEquals: return key == selection.text;
        case K::GroupEquals: return group && *group == selection.text;
        case K::UserFeatures: return true;
    }
    return false;
}

GeoBox selection_box(const FeatureSelection& selection) {
    if (selection.kind == FeatureSelection::Kind::UserFeatures) {
        return selection.user ? selection.user->box : empty_geo_box();
    }
    GeoBox box = empty_geo_box();
    // fmin/fmax keep the running value when a record holds NaN.
    for_each_feature(selection, [&](const FeatureRef& f) {
        // Reads record.box directly because user features have already returned above; for them
        // that field is not filled.
        box.lon_min = std::fmin(box.lon_min, f.record.box.lon_min);
        box.lat_min = std::fmin(box.lat_min, f.record.box.lat_min);
        box.lon_max = std::fmax(box.lon_max, f.record.box.lon_max);
        box.lat_max = std::fmax(box.lat_max, f.record.box.lat_max);
    });
    return box;
}

std::vector<std::string> builtin_geo_names() {
    const BoundaryTable& table = country_table();
    std::vector<std::string> names;
    names.reserve(table.feature_count);
    for (std::size_t i = 0; i < table.feature_count; ++i) {
        // A record without a readable id still adds "", which sorts first, so the list is as long
        // as the table.
        names.emplace_back(table_string(table, table_record(table, i).id).value_or(""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The order is part of the contract, as callers pass a number: 2 is asia. An index of 7 or more
// gives an empty view.
std::string_view continent_id(std::size_t index) {
    static constexpr std::string_view kIds[] = {"africa", "antarctica", "asia", "europe",
                                                "north_america", "oceania", "south_america"};
    return index < 7 ? kIds[index] : std::string_view{};
}

}  // namespace plotdsl::geo
