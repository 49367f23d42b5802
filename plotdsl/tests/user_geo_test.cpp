// User boundary files: real files in a temporary geo folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "plotdsl/geo/region.h"
#include "plotdsl/geo/user_geo.h"

namespace plotdsl::geo {
namespace {

namespace user_geo_fs = std::filesystem;

// Gives each test an empty folder of its own and helpers that fill it, so the loaders run on real
// files. root stands for the geo folder, from which set ids are counted.
class GeoFolder : public ::testing::Test {
protected:
    // The process id and test name keep test processes running at once apart, and a death test's
    // child apart from its parent.
    void SetUp() override {
        root = user_geo_fs::temp_directory_path() /
               ("vx-geo-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        user_geo_fs::remove_all(root);
        user_geo_fs::create_directories(root);
    }
    void TearDown() override { user_geo_fs::remove_all(root); }

    user_geo_fs::path write(const std::string& name, const std::string& text) {
        const user_geo_fs::path p = root / name;
        user_geo_fs::create_directories(p.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the text is written
        // out before a test loads the file.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    user_geo_fs::path write_gz(const std::string& name, const std::string& text) {
        const user_geo_fs::path p = root / name;
        user_geo_fs::create_directories(p.parent_path());
        gzFile f = gzopen(p.c_str(), "wb");
        gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
        // gzclose writes what is still buffered and the checksum and length at the end; before it
        // the file is not complete.
        gzclose(f);
        return p;
    }
    UserGeoSet load(const std::string& name, bool gz = false) { return geojson_load(root, root / name, gz); }

    user_geo_fs::path root;
};

std::string square(double x0, double y0, double size) {
    const auto pt = [](double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
    return "[" + pt(x0, y0) + "," + pt(x0 + size, y0) + "," + pt(x0 + size, y0 + size) + "," + pt(x0, y0 + size) +
           "," + pt(x0, y0) + "]";
}

// members is pasted in front of the geometry, so it must be empty or end in a comma. The shape is
// a one-degree square from longitude x0 to x0 + 1, and tests move x0 to leave the valid range.
std::string polygon_feature(const std::string& members, double x0 = 0) {
    return "{\"type\":\"Feature\"," + members + "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" +
           square(x0, 0, 1) + "]}}";
}

std::string collection(const std::vector<std::string>& features) {
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (std::size_t i = 0; i < features.size(); ++i) s += (i ? "," : "") + features[i];
    return s + "]}";
}

TEST_F(GeoFolder, SetIdsAndDefaultNames) {
    struct Case {
        const char* file;
        const char* id;
        const char* name;
    };
    // An id is the path below root without its extension, but Regions.GeoJSON keeps its own, as
    // only the lower-case spellings are taken off. In the name, underscores and hyphens become
    // blanks, each word gets a capital and a lower-case rest, and a slash gets blanks around it:
    // europe/nuts_2-REGIONS reads Europe / Nuts 2 Regions.
    const Case cases[] = {
        {"a.geojson", "a", "A"},
        {"a.json", "a", "A"},
        {"a.geojson.gz", "a", "A"},
        {"Regions.GeoJSON", "Regions.GeoJSON", "Regions.geojson"},
        {"eu/nuts_2.json", "eu/nuts_2", "Eu / Nuts 2"},
        {"europe/nuts_2-REGIONS.geojson", "europe/nuts_2-REGIONS", "Europe / Nuts 2 Regions"},
        {"ñandú/élan.json", "ñandú/élan", "Ñandú / Élan"},
    };
    for (const Case& c : cases) {
        const std::string id = user_geo_set_id(root, root / c.file);
        EXPECT_EQ(id, c.id) << c.file;
        EXPECT_EQ(default_set_name(id), c.name) << c.file;
    }
    EXPECT_EQ(user_geo_set_id(root, "/elsewhere/x.json"), "/elsewhere/x");
    // An empty segment stays empty.
    EXPECT_EQ(default_set_name("a//b"), "A /  / B");
    EXPECT_EQ(default_set_name("  STRASSE  x"), "Strasse X");
    EXPECT_EQ(default_set_name("ßa"), "SSa");  // the full upper-case mapping
}

TEST_F(GeoFolder, FeatureIdsAndNamesFollowTheirRules) {
    // A numeric id keeps its spelling, so 7 and 7.0 stay different, and an empty string still
    // counts as an id. Without an id member the properties are searched, where code X1 is taken
    // and not the number 5. With nothing to go by, an id is generated.
    write("f.geojson",
          collection({polygon_feature("\"id\":7,"), polygon_feature("\"id\":7.0,"), polygon_feature("\"id\":\"\","),
                      polygon_feature("\"properties\":{\"id\":5,\"code\":\"X1\",\"NAME\":\"Ex\"},"),
                      polygon_feature("\"properties\":null,"), polygon_feature("\"id\":-3,\"properties\":{\"title\":\"T\"},")}));
    const UserGeoSet set = load("f.geojson");
    // One generated id among six leaves the set Ok; in the second file below both are generated,
    // which changes the status.
    EXPECT_EQ(set.status.kind, UserGeoStatusKind::Ok);
    ASSERT_EQ(set.features.size(), 6u);
    EXPECT_EQ(set.features[0].id, "7");
    EXPECT_EQ(set.features[1].id, "7.0");
    EXPECT_EQ(set.features[2].id, "");
    EXPECT_EQ(set.features[3].id, "X1");
    EXPECT_EQ(set.features[3].name, "Ex");
    EXPECT_TRUE(std::regex_match(set.features[4].id, std::regex("auto-[0-9a-f]{8}"))) << set.features[4].id;
    EXPECT_EQ(set.features[4].name, set.features[4].id);
    EXPECT_EQ(set.features[5].id, "-3");
    EXPECT_EQ(set.features[5].name, "T");

    write("auto.geojson", collection({polygon_feature("\"properties\":null,"), polygon_feature("\"properties\":{},")}));
    EXPECT_EQ(load("auto.geojson").status.kind, UserGeoStatusKind::NoFeatureIds);
}

TEST_F(GeoFolder, SidecarsSteerIdsAndNamesOrAreIgnoredWhole) {
    const std::string doc = collection({polygon_feature("\"id\":\"own\",\"properties\":{\"k\":\"K1\",\"n\":\"N1\"},"),
                                        polygon_feature("\"id\":\"own2\",\"properties\":{\"n\":5},")});
    write("s.geojson", doc);
    // id_field and name_field name the properties to try first, so K1 from k beats the feature's
    // own id. The unknown key other is passed over and does not spoil the sidecar.
    write("s.meta.json", R"({"name":"Set","description":"D","id_field":"k","name_field":"n","other":[1]})");
    UserGeoSet set = load("s.geojson");
    EXPECT_EQ(set.name, "Set");
    EXPECT_EQ(set.description, "D");
    EXPECT_EQ(set.features[0].id, "K1");
    EXPECT_EQ(set.features[0].name, "N1");
    EXPECT_EQ(set.features[1].id, "own2");  // no such property: the next rules
    EXPECT_EQ(set.features[1].name, "own2");

    const std::pair<const char*, const char*> invalid[] = {
        {R"({"name":"Set","id_field":5})", "a number"},
        {R"({"name":"Set","name":"Again"})", "a key twice"},
        {R"({"name":"Set"} x)", "trailing text"},
        {R"(["Set", null, "k"])", "three elements"},
    };
    // Each text holds the name Set, yet one fault discards it all: the name falls back to S, made
    // from the file name, and the id to the feature's own.
    for (const auto& [text, why] : invalid) {
        write("s.meta.json", text);
        set = load("s.geojson");
        EXPECT_EQ(set.name, "S") << why;
        EXPECT_EQ(set.features[0].id, "own") << why;
        EXPECT_FALSE(set.description) << why;
    }
    // The fields may also come as an array of four in the order name, description, id_field,
    // name_field, where null means not given. An empty name counts as given, so the default does
    // not replace it.
    write("s.meta.json", R"(["", null, "k", null])");
    set = load("s.geojson");
    EXPECT_EQ(set.name, "");
    EXPECT_EQ(set.features[0].id, "K1");
    // One sidecar for all three spellings of a set.
    write_gz("s.geojson.gz", doc);
    EXPECT_EQ(load("s.geojson.gz", true).features[0].id, "K1");
}

TEST_F(GeoFolder, RingsKeepDocumentOrderAndTheFirstTwoNumbers) {
    write("m.json", R"({"type":"Feature","id":"m","properties":null,"geometry":{"type":"MultiPolygon","coordinates":[
        [[[0,0],[4,0],[4,4],[0,0]], [[1,1],[2,1],[2,2],[1,1]]],
        [[[10,20,300],[11,20],[11,21],[10,20]]]]}})");
    const UserGeoSet set = load("m.json");
    ASSERT_EQ(set.features.size(), 1u);
    const auto& rings = set.features[0].rings;
    // Two polygons, the first with a hole, come out as one flat list: outer ring, hole, second
    // outer ring.
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0][1], (LonLat{4, 0}));
    EXPECT_EQ(rings[1][0], (LonLat{1, 1}));
    EXPECT_EQ(rings[2][0], (LonLat{10, 20}));
    EXPECT_EQ(set.box, (GeoBox{0, 0, 11, 21}));
}

TEST_F(GeoFolder, TheLongitudeLatitudeCheckHasHalfADegreeOfSlack) {
    // This square reaches from 179.4 to 180.4, within the limit of 180.5; the one at 179.6 below
    // ends at 180.6 and is refused.
    write("ok.json", collection({polygon_feature("\"id\":\"a\",", 179.4)}));
    EXPECT_EQ(load("ok.json").status.kind, UserGeoStatusKind::Ok);
    write("far.json", collection({polygon_feature("\"id\":\"a\",", 0), polygon_feature("\"id\":\"b\",", 179.6),
                                  polygon_feature("\"id\":\"c\",", 3)}));
    const UserGeoSet far = load("far.json");
    EXPECT_EQ(far.status.kind, UserGeoStatusKind::NotLonLat);
    // Reading stops at the first feature out of range: a stays, b is not added and c, though
    // valid, is not reached. The box is empty all the same, so an empty box does not mean no
    // features.
    ASSERT_EQ(far.features.size(), 1u);
    EXPECT_EQ(far.features[0].id, "a");
    EXPECT_EQ(far.box, empty_geo_box());
    write("projected.json", collection({polygon_feature("\"id\":\"a\",", 400000)}));
    EXPECT_TRUE(load("projected.json").features.empty());
}

TEST_F(GeoFolder, FailuresBecomeSetsWithTheirMessages) {
    struct Case {
        const char* file;
        std::string text;
        const char* message_start;
    };
    // A bare Polygon and a file without polygons each get a message of their own. Broken text, a
    // position with one number and an unknown type all come under invalid GeoJSON, followed by
    // details that are not compared.
    const Case cases[] = {
        {"bare.json", R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]})",
         "expected FeatureCollection or Feature"},
        {"empty.json", R"({"type":"FeatureCollection","features":[]})", "no Polygon/MultiPolygon features in file"},
        {"points.json", collection({R"({"type":"Feature","id":1,"properties":null,"geometry":{"type":"Point","coordinates":[1,2]}})"}),
         "no Polygon/MultiPolygon features in file"},
        {"bad.json", R"({"type":"Feature")", "invalid GeoJSON: "},
        {"short.json", R"({"type":"Feature","properties":null,"geometry":{"type":"Polygon","coordinates":[[[0]]]}})",
         "invalid GeoJSON: "},
        {"what.json", R"({"type":"Thing"})", "invalid GeoJSON: "},
    };
    for (const Case& c : cases) {
        write(c.file, c.text);
        const UserGeoSet set = load(c.file);
        EXPECT_EQ(set.status.kind, UserGeoStatusKind::Error) << c.file;
        EXPECT_EQ(set.status.message.rfind(c.message_start, 0), 0u) << c.file << ": " << set.status.message;
        EXPECT_TRUE(set.features.empty());
        EXPECT_EQ(set.box, empty_geo_box());
        EXPECT_FALSE(set.id.empty());
    }
    const UserGeoSet missing = load("none.json");
    EXPECT_EQ(missing.status.message.rfind("read error: ", 0), 0u);
}

TEST_F(GeoFolder, ACorruptedGzipTrailerIsAReadError) {
    const user_geo_fs::path p = write_gz("c.geojson.gz", collection({polygon_feature("\"id\":\"a\",")}));
    EXPECT_EQ(load("c.geojson.gz", true).status.kind, UserGeoStatusKind::Ok);
    std::string bytes;
    {
        // The inner block closes the input before the same path is opened for writing.
        std::ifstream in(p, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A gzip file ends in a four-byte checksum and a four-byte length, so size - 8 is the first
    // checksum byte. The packed data stays whole, and only the check after unpacking it can fail.
    bytes[bytes.size() - 8] ^= 0x55;  // the CRC-32
    std::ofstream(p, std::ios::binary) << bytes;
    const UserGeoSet set = load("c.geojson.gz", true);
    EXPECT_EQ(set.status.kind, UserGeoStatusKind::Error);
    EXPECT_EQ(set.status.message, "read error: incorrect data check");
}

TEST_F(GeoFolder, TheWalkPicksBoundaryFilesAndVisitsEachFolderOnce) {
    const std::string doc = collection({polygon_feature("\"id\":\"a\",")});
    // The walk takes these whatever the case of the extension. E.META.JSON counts as a set because
    // the sidecar ending is known only in lower case. The file system must tell case apart, or
    // a.Json and a.json would be one file.
    for (const char* name : {"WORLD.GEOJSON", "a.Json", "E.META.JSON", "sub/deep/n.geojson", "a.json"}) write(name, doc);
    write_gz("b.geojson.gz", doc);
    write_gz("c.GeoJSON.GZ", doc);
    // None of these becomes a set: a bare .gz, a sidecar, other extensions, a name that is only an
    // extension, and a packed .json.
    for (const char* name : {"d.gz", "e.meta.json", "f.txt", ".json", "shapes.json.gz", "x.zip"}) write(name, doc);
    // A link back to the root: walked once.
    user_geo_fs::create_directory_symlink(root, root / "sub" / "loop");
    std::vector<UserGeoSet> sets;
    scan_geo_dir(root, root, sets);
    std::vector<std::string> ids;
    for (const auto& s : sets) ids.push_back(s.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"E.META.JSON", "WORLD.GEOJSON", "a", "a.Json", "b", "c.GeoJSON.GZ",
                                             "sub/deep/n"}));

    const UserGeoTable table = load_user_geo_folder(root);
    EXPECT_EQ(table.size(), 7u);
    EXPECT_EQ(table.at("b").status.kind, UserGeoStatusKind::Ok);
    EXPECT_TRUE(load_user_geo_folder(root / "nothing").empty());
    EXPECT_TRUE(load_user_geo_folder(root / "f.txt").empty());
}

TEST(GeoFolderPath, FollowsHome) {
    const char* old = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer hold once setenv changes the variable.
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(geo_folder_path(), user_geo_fs::path("/home/u/.config/vantorix/geo"));
    ::setenv("HOME", "", 1);
    // An empty HOME counts as an unset one and leaves a relative path.
    EXPECT_EQ(geo_folder_path(), user_geo_fs::path(".config/vantorix/geo"));
    ::unsetenv("HOME");
    EXPECT_EQ(geo_folder_path(), user_geo_fs::path(".config/vantorix/geo"));
    if (old) ::setenv("HOME", saved.c_str(), 1);
}

// The user set table is decided once per process, so these run in a child
// process each.
class UserTableDeathTest : public GeoFolder {};

TEST_F(UserTableDeathTest, PreloadFillsTheTableAndARegionFindsItsSet) {
    // The threadsafe style starts the test program afresh for the child, which runs this test from
    // the top, SetUp included. So the child has an undecided table and, its process id being
    // different, its own folder and HOME. A plainly forked child would inherit the parent's table.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write(".config/vantorix/geo/eu/nuts2.geojson", collection({polygon_feature("\"id\":\"DE1\",", 8)}));
    write(".config/vantorix/geo/eu/nuts2.meta.json", R"({"name":"NUTS 2"})");
    ::setenv("HOME", root.c_str(), 1);
    // The parent sees only how the child ends, so the checks are folded into ok and passed on as
    // the exit status.
    EXPECT_EXIT(
        {
            preload_user_geo_sets();
            const auto sets = user_geo_sets();
            bool ok = sets.size() == 1 && sets[0]->id == "eu/nuts2" && sets[0]->name == "NUTS 2";
            const GeoContext ctx = resolve_region_texts("user:eu/nuts2", "auto");
            ok = ok && ctx.selection.kind == FeatureSelection::Kind::UserFeatures;
            ok = ok && region_subdivisions(ctx.region).has_value();
            preload_user_geo_sets();  // a second call changes nothing
            ok = ok && user_geo_table().size() == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserTableDeathTest, AReadBeforePreloadLeavesTheTableEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write(".config/vantorix/geo/a.geojson", collection({polygon_feature("\"id\":\"x\",")}));
    ::setenv("HOME", root.c_str(), 1);
    // The lookup must come first: it settles the table as empty, and the preload after it no
    // longer fills it, although a.geojson is there. With the two swapped the child would exit with
    // 1.
    EXPECT_EXIT(
        {
            const bool before = user_geo_set("a") == nullptr;
            preload_user_geo_sets();
            const bool ok = before && user_geo_table().empty() && sorted_user_geo_sets().empty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plotdsl::geo
