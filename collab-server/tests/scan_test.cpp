// The catalog built from a real tree of project files in a home of the
// test's own, with the creators file read back.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "collab-server/scan.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;

// Project files are written under a temporary home, catalog::scan runs on a ServerState rooted
// there, and the result is read back through the catalog, the log and the creators file. The home
// is declared before the server because the server is constructed from its path. Files must be on
// disk before the scan that is to find them, and a LogLines must be alive during that scan to
// capture its lines. Where a test needs state that no earlier scan has touched, it builds another
// ServerState over the same home.
struct Scan : ::testing::Test {
    Home home;
    ServerState server{home.path, {}};

    // Leaves the file unregistered, so it reaches the catalog through a scan alone.
    Uuid project(const std::string& rel) {
        const Uuid id{platform::random_uuid_v4()};
        write_project(home.path / rel, id.bytes);
        return id;
    }
    // Copies the keys inside the callback, so the set stays valid after the catalog access ends.
    // Being sorted, it hides the order of the walk.
    std::set<std::string> paths() {
        return server.catalog()->with([](const Catalog& c) {
            std::set<std::string> out;
            for (const auto& [path, id] : c.by_path) out.insert(path);
            return out;
        });
    }
    // Gives nullopt both for an id that is not catalogued and for an entry without a creator.
    std::optional<std::string> creator(const Uuid& id) {
        auto e = server.catalog()->entry(id);
        return e ? e->creator : std::nullopt;
    }
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the next scan. An earlier file is truncated.
    void creators_file(const std::string& text) { std::ofstream(home.path / ".vantorix-creators.json") << text; }
};

TEST_F(Scan, CataloguesProjectFilesOnlyAndNeverEntersTheDataFolder) {
    LogLines log;
    const Uuid a = project("a.vantor");
    const Uuid b = project("sub/b.vantor");
    // A leading dot does not exclude a folder: this file must be catalogued.
    const Uuid c = project(".hidden/c.vantor");
    // Valid projects under names the walk must pass over.
    for (const char* other : {".vantor-server/history/x.vantor", "d.VANTOR", "e.vantor.bak", ".vantor"}) {
        const Uuid id = project("tmp.vantor");
        (void)id;
        fs::create_directories((home.path / other).parent_path());
        // Saved under an ordinary name first, then moved, so the content is valid and the name is
        // the sole reason to pass it over. The move also leaves no tmp.vantor for the scan.
        fs::rename(home.path / "tmp.vantor", home.path / other);
    }
    std::ofstream(home.path / "notes.txt") << "notes";
    catalog::scan(server);
    EXPECT_EQ(paths(), (std::set<std::string>{"a.vantor", "sub/b.vantor", ".hidden/c.vantor"}));
    EXPECT_EQ(*server.doc_path(a), home.path / "a.vantor");
    EXPECT_EQ(*server.doc_path(b), home.path / "sub/b.vantor");
    EXPECT_EQ(*server.doc_path(c), home.path / ".hidden/c.vantor");
    EXPECT_EQ(log.count("catalog skip"), 0u);  // none of the others was opened
    EXPECT_EQ(log.count("duplicate doc id"), 0u);
}

TEST_F(Scan, ABrokenFileIsSkippedWithADebugLine) {
    LogLines log;
    project("a.vantor");
    // The name qualifies, so the content has to be what fails.
    std::ofstream(home.path / "broken.vantor") << "not a project";
    catalog::scan(server);
    EXPECT_EQ(paths(), (std::set<std::string>{"a.vantor"}));
    EXPECT_EQ(log.count("DEBUG collab_server::catalog] catalog skip broken.vantor: "), 1u);
}

TEST_F(Scan, TheFirstFileWithAnIdKeepsItAndTheOtherIsNamedInAWarning) {
    LogLines log;
    const Uuid id = project("one.vantor");
    // The copy carries the same project id inside.
    fs::copy_file(home.path / "one.vantor", home.path / "two.vantor");
    catalog::scan(server);
    const std::set<std::string> got = paths();
    ASSERT_EQ(got.size(), 1u);
    // Directory order is unspecified, so either file may win. If one.vantor is catalogued, the
    // warning must name two.vantor, and the reverse.
    const std::string other = *got.begin() == "one.vantor" ? "two.vantor" : "one.vantor";
    EXPECT_EQ(log.count(fmt::format("WARN  collab_server::catalog] duplicate doc id {} at {}; skipping",
                                    platform::uuid_text(id.bytes), other)),
              1u);
}

TEST_F(Scan, LinksAreFollowedAndALinkUpTheTreeEndsTheWalk) {
    LogLines log;
    // The suffix keeps the two homes apart. With the same process id and test name, the
    // constructor would otherwise wipe the first home.
    Home outside_home("-outside");
    const Uuid linked{platform::random_uuid_v4()};
    write_project(outside_home.path / "real.vantor", linked.bytes);
    fs::create_symlink(outside_home.path / "real.vantor", home.path / "link.vantor");
    // The target does not exist, so this link is tried and reported as a skip.
    fs::create_symlink(home.path / "gone.vantor", home.path / "x.vantor");
    const Uuid b = project("sub/b.vantor");
    fs::create_symlink(home.path / "sub", home.path / "mirror");
    fs::create_symlink(home.path, home.path / "sub" / "up");
    fs::create_directories(home.path / "sub" / "deep");
    // A relative target resolves from the folder holding the link, so this one leads back to sub.
    fs::create_symlink("..", home.path / "sub" / "deep" / "back");
    catalog::scan(server);

    const std::set<std::string> got = paths();
    EXPECT_TRUE(got.contains("link.vantor"));
    // The entry has the link's path but the id stored in the file it points to.
    EXPECT_EQ(server.catalog()->with([&](const Catalog& c) { return c.by_path.at("link.vantor"); }), linked);
    EXPECT_EQ(log.count("catalog skip x.vantor: "), 1u);
    // The mirror reaches b twice: one path keeps it, the other is warned of.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(got.contains("sub/b.vantor") || got.contains("mirror/b.vantor"));
    // Two paths to b give one warning; walking on through up or back would find b again and add
    // more.
    EXPECT_EQ(log.count(fmt::format("duplicate doc id {}", platform::uuid_text(b.bytes))), 1u);
}

TEST_F(Scan, CreatorsComeFromTheCreatorsFile) {
    const Uuid a = project("a.vantor");
    const Uuid b = project("b.vantor");
    const std::string upper = platform::uuid_text(b.bytes);
    std::string upper_text;
    for (char ch : upper) upper_text += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Doubled braces print as one, so b's key is its upper-case id inside braces. The last id
    // belongs to no project here and must do no harm.
    const std::string text = fmt::format("{{\"{}\": \"ana\", \"{{{}}}\": \"bo\", \"{}\": \"cy\"}}\n",
                                         platform::uuid_text(a.bytes), upper_text, "11111111-2222-3333-4444-555555555555");
    creators_file(text);
    catalog::scan(server);
    EXPECT_EQ(creator(a), "ana");
    EXPECT_EQ(creator(b), "bo");
    EXPECT_EQ(bytes_of(home.path / ".vantorix-creators.json"), text);

    // A write and the next scan agree.
    server.save_creators();
    // A new state has no creators in memory, so the names must come from the saved file.
    ServerState again(home.path, {});
    catalog::scan(again);
    EXPECT_EQ(again.catalog()->entry(a)->creator, "ana");
    EXPECT_EQ(again.catalog()->entry(b)->creator, "bo");
}

TEST_F(Scan, EmptyOrMissingCreatorsSetNothing) {
    const Uuid a = project("a.vantor");
    // The first pass has an empty object, the second no file at all.
    for (std::optional<std::string> file : {std::optional<std::string>("{}"), std::optional<std::string>()}) {
        LogLines log;
        fs::remove(home.path / ".vantorix-creators.json");
        if (file) creators_file(*file);
        catalog::scan(server);
        EXPECT_EQ(creator(a), std::nullopt);
        EXPECT_EQ(log.count("WARN"), 0u);
    }
}

TEST_F(Scan, AMalformedCreatorsFileIsIgnoredWarnedOfAndKept) {
    const Uuid a = project("a.vantor");
    const std::string id = platform::uuid_text(a.bytes);
    // Three texts hold a's id: with a number as its value, beside a key that is no id, and before
    // trailing text. The valid "ana" entries must be dropped too, so one fault rejects the whole
    // file.
    for (const std::string& text : {fmt::format("{{\"{}\": 7}}", id), fmt::format("{{\"{}\": \"ana\", \"nope\": \"bo\"}}", id),
                                    fmt::format("{{\"{}\": \"ana\"}} x", id), std::string("[]"), std::string("{")}) {
        LogLines log;
        // The previous pass left "mine" here; without the removal it could be mistaken for this
        // pass's backup.
        fs::remove(home.path / ".vantorix-creators.json.bak");
        creators_file(text);
        ServerState state(home.path, {});
        catalog::scan(state);
        EXPECT_EQ(state.catalog()->entry(a)->creator, std::nullopt) << text;
        EXPECT_EQ(log.count("WARN  collab_server::catalog]"), 1u) << text;
        EXPECT_EQ(bytes_of(home.path / ".vantorix-creators.json"), text);

        state.catalog()->with([&](Catalog& c) { c.by_id.at(a).creator = "new"; });
        state.save_creators();
        // The first save keeps the rejected text as a backup before replacing the file.
        EXPECT_EQ(bytes_of(home.path / ".vantorix-creators.json.bak"), text) << text;
        EXPECT_EQ(bytes_of(home.path / ".vantorix-creators.json"), fmt::format("{{\n  \"{}\": \"new\"\n}}", id));
        // Only before the first rewrite.
        std::ofstream(home.path / ".vantorix-creators.json.bak") << "mine";
        state.save_creators();
        EXPECT_EQ(bytes_of(home.path / ".vantorix-creators.json.bak"), "mine");
    }
}

}  // namespace
}  // namespace collab
