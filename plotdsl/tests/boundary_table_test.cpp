// The five built-in boundary tables: structural properties of every table
// and the facts the maps rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/geo/region.h"

namespace plotdsl::geo {
namespace {

// Copies the bytes because an offset need not be aligned for a 32-bit read. The value is in the
// host's byte order, and nothing is checked here: the caller must know that four bytes exist at
// the offset.
std::uint32_t u32(const BoundaryTable& t, std::uint64_t at) {
    std::uint32_t v;
    std::memcpy(&v, t.bytes + at, 4);
    return v;
}

// Twice the signed area with longitude as x and latitude up: negative for
// clockwise rings.
double signed_area(std::span<const LonLat> ring) {
    // This is the shoelace sum. It expects a closed ring, whose last point repeats the first, and
    // so adds no closing edge. The clockwise unit square (0,0), (0,1), (1,1), (1,0), (0,0) gives 0
    // - 1 - 1 + 0 = -2. Writing the bound as i + 1 keeps an empty ring from wrapping around.
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) a += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    return a;
}

// Holds the table's accessor rather than the table, so the table is fetched when the test runs and
// not while the cases are registered. The name becomes part of the test name, which googletest
// limits to letters, digits and underscores.
struct TableCase {
    const char* name;
    const BoundaryTable& (*table)();
    std::uint8_t kind;
};

class EveryTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(EveryTable, KeepsTheFormatsProperties) {
    const BoundaryTable& t = GetParam().table();
    // The header reads below rely on this length, so a shorter table must end the test here.
    ASSERT_GE(t.length, kHeaderSize);
    EXPECT_EQ(std::memcmp(t.bytes, "ZRBG", 4), 0);
    // The shift binds tighter than the or, so this reads a little-endian 16-bit number whatever
    // the host's byte order.
    EXPECT_EQ(t.bytes[4] | t.bytes[5] << 8, 1);
    EXPECT_EQ(t.kind, GetParam().kind);
    EXPECT_EQ(u32(t, 8), t.feature_count);
    // The records have a fixed size and the strings start right behind them, without padding.
    EXPECT_EQ(t.string_offset, kHeaderSize + kRecordSize * t.feature_count);
    EXPECT_EQ(u32(t, 12), t.string_offset);
    // The word after each of the two offsets is zero, so an offset reads the same as a 32-bit or
    // as a little-endian 64-bit number.
    EXPECT_EQ(u32(t, 16), 0u);
    EXPECT_EQ(u32(t, 20), t.geometry_offset);
    EXPECT_EQ(u32(t, 24), 0u);

    std::set<std::string> ids;
    std::uint64_t expected_geometry = 0;  // blocks follow each other without gaps
    std::size_t bad_rings = 0, bad_boxes = 0, bad_orientation = 0;
    for (std::size_t i = 0; i < t.feature_count; ++i) {
        const TableRecord r = table_record(t, i);
        const auto id = table_string(t, r.id);
        ASSERT_TRUE(id) << i;
        EXPECT_TRUE(ids.insert(std::string(*id)).second) << "duplicate id " << *id;
        EXPECT_TRUE(table_string(t, r.name)) << *id;
        // A parent is optional, but one that is named must resolve to a readable string.
        if (r.parent != kNoString) {
            EXPECT_TRUE(table_string(t, r.parent)) << *id;
        }
        EXPECT_EQ(r.geometry, expected_geometry) << *id;
        const std::uint64_t base = t.geometry_offset + r.geometry;
        // Each geometry block starts with ring_count + 1 words, the last of which is the feature's
        // point total. They must lie inside the table before that total is read.
        ASSERT_LE(base + 4ull * (r.ring_count + 1), t.length);
        const std::uint32_t points = u32(t, base + 4ull * r.ring_count);
        // Eight bytes a point follow the words: two rings with 10 points in all take 4 * 3 + 8 *
        // 10 = 92 bytes. The next record's geometry must start exactly there.
        expected_geometry += 4ull * (r.ring_count + 1) + 8ull * points;
        ASSERT_LE(t.geometry_offset + expected_geometry, t.length);

        // The reference is put together by hand because this loop goes by record index and not
        // through a selection.
        FeatureRef f;
        f.table = &t;
        f.record = r;
        GeoBox box = empty_geo_box();
        for_each_ring(f, [&](std::span<const LonLat> ring) {
            // Counts the faults instead of expecting each ring, so a bad table gives one failure
            // rather than thousands.
            if (ring.size() < 3 || !(ring.front() == ring.back())) ++bad_rings;
            for (const LonLat& p : ring) {
                box.lon_min = std::min(box.lon_min, p.lon);
                box.lat_min = std::min(box.lat_min, p.lat);
                box.lon_max = std::max(box.lon_max, p.lon);
                box.lat_max = std::max(box.lat_max, p.lat);
            }
        });
        // Exact comparison works because the box is picked from the stored coordinates with min
        // and max and nothing is rounded.
        if (!(box == r.box)) ++bad_boxes;
        // With the nonzero rule, the feature's rings must cover positive
        // area the clockwise way: the total signed area is negative.
        double total = 0.0;
        for_each_ring(f, [&](std::span<const LonLat> ring) { total += signed_area(ring); });
        // Holes turn the other way and only reduce the total, so the sum is tested, not each ring.
        // The negated form also catches a NaN.
        if (!(total < 0)) ++bad_orientation;
    }
    // The last block must end where the table ends, so no stray bytes follow the geometry.
    EXPECT_EQ(t.geometry_offset + expected_geometry, t.length);
    EXPECT_EQ(bad_rings, 0u);
    EXPECT_EQ(bad_boxes, 0u);
    EXPECT_EQ(bad_orientation, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryTable,
                         ::testing::Values(TableCase{"world", world_table, 0}, TableCase{"continents", continent_table, 0},
                                           TableCase{"countries", country_table, 1},
                                           TableCase{"admin1", admin1_table, 2},
                                           TableCase{"us_counties", us_county_table, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> ids_of(const FeatureSelection& s) {
    std::vector<std::string> ids;
    for_each_feature(s, [&](const FeatureRef& f) { ids.emplace_back(f.id()); });
    return ids;
}

// Looks a feature up by its key and gives nothing if no record matches. Should several match, the
// last one wins, but ids are unique within each built-in table. The result points at the table,
// which must outlive it.
std::optional<FeatureRef> find_feature(const BoundaryTable& t, std::string_view id) {
    std::optional<FeatureRef> found;
    FeatureSelection s;
    s.kind = FeatureSelection::Kind::KeyEquals;
    s.table = &t;
    s.text = std::string(id);
    for_each_feature(s, [&](const FeatureRef& f) { found = f; });
    return found;
}

TEST(BoundaryTables, ContinentsComeInTheirFixedOrderAndHoldTheirCountriesRings) {
    // A default region subdivides into the continents.
    EXPECT_EQ(ids_of(*region_subdivisions(GeoRegion{})),
              (std::vector<std::string>{"africa", "antarctica", "asia", "europe", "north_america", "oceania",
                                        "south_america"}));
    const BoundaryTable& countries = country_table();
    std::map<std::string, std::size_t> rings_by_continent;
    std::size_t all_rings = 0;
    for (std::size_t i = 0; i < countries.feature_count; ++i) {
        const TableRecord r = table_record(countries, i);
        // Every country counts towards the world, but only one with a parent counts towards a
        // continent, so the continents' rings need not add up to the world's.
        all_rings += r.ring_count;
        if (auto p = table_string(countries, r.parent)) rings_by_continent[std::string(*p)] += r.ring_count;
    }
    EXPECT_EQ(table_record(world_table(), 0).ring_count, all_rings);
    for (std::size_t c = 0; c < 7; ++c) {
        const TableRecord r = table_record(continent_table(), c);
        EXPECT_EQ(r.ring_count, rings_by_continent[std::string(continent_id(c))]) << continent_id(c);
        // Ties continent_id to the record order: the same index must mean the same continent in
        // both.
        EXPECT_EQ(table_string(continent_table(), r.id), continent_id(c));
    }
    EXPECT_EQ(table_string(continent_table(), table_record(continent_table(), 4).name), "North America");
}

TEST(BoundaryTables, CountriesBelongToTheirContinents) {
    const std::map<std::string, std::size_t> expected = {{"africa", 54},        {"antarctica", 1}, {"asia", 53},
                                                         {"europe", 49},        {"north_america", 38},
                                                         {"oceania", 24},       {"south_america", 13}};
    for (const auto& [continent, count] : expected) {
        GeoRegion region = parse_geo_region("continent:" + continent);
        const auto ids = ids_of(*region_subdivisions(region));
        EXPECT_EQ(ids.size(), count) << continent;
        if (continent == "europe") {
            // A country has a single parent, so Russia is listed whole under Europe.
            EXPECT_NE(std::find(ids.begin(), ids.end(), "RUS"), ids.end());
        }
        if (continent == "antarctica") {
            EXPECT_EQ(ids, std::vector<std::string>{"ATA"});
        }
    }
    std::set<std::string> without;
    const BoundaryTable& t = country_table();
    for (std::size_t i = 0; i < t.feature_count; ++i) {
        const TableRecord r = table_record(t, i);
        // These countries exist in the table but belong to no continent, so the counts above leave
        // them out.
        if (r.parent == kNoString) without.insert(std::string(*table_string(t, r.id)));
    }
    EXPECT_EQ(without, (std::set<std::string>{"SGS", "IOT", "SHN", "SYC", "MUS", "MDV", "ATF", "HMD"}));
    EXPECT_EQ(find_feature(t, "USA")->name(), "United States");
    EXPECT_EQ(find_feature(t, "RUS")->name(), "Russian Federation");
    EXPECT_EQ(find_feature(t, "ATA")->name(), "Antarctica");
}

TEST(BoundaryTables, NineCountriesHaveSubdivisionsAndTheUsaHasCounties) {
    const std::set<std::string> subdivided = {"AUS", "BRA", "CAN", "CHN", "IDN", "IND", "RUS", "USA", "ZAF"};
    std::set<std::string> parents;
    const BoundaryTable& a = admin1_table();
    // The optional is dereferenced unchecked, so each record of this table must have a parent.
    // Comparing whole sets finds an extra country as well as a missing one.
    for (std::size_t i = 0; i < a.feature_count; ++i) parents.insert(std::string(*table_string(a, table_record(a, i).parent)));
    EXPECT_EQ(parents, subdivided);

    const auto ca = find_feature(a, "US-CA");
    ASSERT_TRUE(ca);
    EXPECT_EQ(ca->name(), "California");
    EXPECT_EQ(table_string(a, ca->record.parent), "USA");
    EXPECT_EQ(ids_of(*region_subdivisions(parse_geo_region("country:CAN"))).size(), 13u);
    // A country without subdivisions still gives a selection, one that matches no feature.
    EXPECT_TRUE(ids_of(*region_subdivisions(parse_geo_region("country:FRA"))).empty());

    const auto la = find_feature(us_county_table(), "06037");
    ASSERT_TRUE(la);
    EXPECT_EQ(la->name(), "Los Angeles");
    // A county's parent is the two-digit prefix of its own id, not the "US-CA" form that the state
    // has as its id in the other table.
    EXPECT_EQ(table_string(us_county_table(), la->record.parent), "06");
    // The USA subdivides into all counties, never into its states.
    const auto counties = ids_of(*region_subdivisions(parse_geo_region("country:USA")));
    EXPECT_EQ(counties.size(), us_county_table().feature_count);
    EXPECT_GT(counties.size(), 3000u);
}

TEST(BoundaryTables, StringsOutsideTheTableOrWithoutTerminatorAreAbsent) {
    // A hand-made table: one feature, strings "ab" and an unterminated tail.
    std::vector<std::uint8_t> bytes(kHeaderSize + kRecordSize, 0);
    std::memcpy(bytes.data(), "ZRBG", 4);
    bytes[4] = 1;
    bytes[8] = 1;
    // The offset is written as one byte, so header and record together must stay below 256 bytes.
    bytes[12] = static_cast<std::uint8_t>(kHeaderSize + kRecordSize);
    const char strings[] = {'a', 'b', 0, '\xff', 0, 'c', 'd'};
    bytes.insert(bytes.end(), strings, strings + sizeof strings);
    // Can only be set once the strings are appended. The geometry offset equals the size, so the
    // geometry is empty and the string area ends right after "d".
    bytes[20] = static_cast<std::uint8_t>(bytes.size());
    const BoundaryTable t = describe_table(bytes);
    EXPECT_EQ(table_string(t, 0), "ab");
    // An offset may point into the middle of a string and gives the rest of it.
    EXPECT_EQ(table_string(t, 1), "b");
    EXPECT_FALSE(table_string(t, kNoString));
    EXPECT_FALSE(table_string(t, 3));    // not UTF-8
    EXPECT_FALSE(table_string(t, 5));    // no NUL before the end
    EXPECT_FALSE(table_string(t, 500));  // past the end
}

TEST(BoundaryTables, BuiltinNamesAreTheSortedCountryCodes) {
    const auto names = builtin_geo_names();
    EXPECT_EQ(names.size(), country_table().feature_count);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "ABW");
    EXPECT_EQ(names.back(), "ZWE");
    EXPECT_EQ(builtin_geo_names(), names);
    // The table itself is in its own order.
    EXPECT_EQ(table_string(country_table(), table_record(country_table(), 0).id), "ZWE");
}

TEST(BoundaryTables, SelectionBoxCoversTheMatchingRecords) {
    const auto deu = find_feature(country_table(), "DEU");
    ASSERT_TRUE(deu);
    FeatureSelection s;
    s.kind = FeatureSelection::Kind::KeyEquals;
    s.table = &country_table();
    s.text = "DEU";
    // With a single match the box must equal the record's own, with no margin added.
    EXPECT_EQ(selection_box(s), deu->record.box);
    s.text = "XXX";
    // A selection that matches nothing gives the empty box that min and max start from, not a box
    // at zero.
    EXPECT_EQ(selection_box(s), empty_geo_box());
}

}  // namespace
}  // namespace plotdsl::geo
