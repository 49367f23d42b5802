// The catalog of the served folder: catalog paths checked into files under
// the home, the catalog form of paths, the folder listing, the two indexes,
// and the creators file as the server writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "collab-server/catalog.h"
#include "collab-server/session.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, named by process id and test name so that parallel runs do not
// meet. It must be created inside a running test, because current_test_info() is null elsewhere,
// and just once per test, since a second one would get the same path and empty it.
struct CatalogFolder {
    CatalogFolder()
        : path(fs::temp_directory_path() / ("vx-catalog-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~CatalogFolder() {
        std::error_code ec;
        // A test may have taken away write permission and then ended early; without it back, the
        // entries could not be removed. The error_code overloads keep the destructor from throwing
        // on a file system error.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A missing file reads as an empty string, so callers compare with text that is not empty. Binary
// mode keeps the line ends as written.
std::string read(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void touch(const fs::path& f) { std::ofstream(f) << "x"; }

// The text must be a well-formed UUID, because the parse result is dereferenced unchecked.
Uuid id_of(std::string_view text) { return Uuid{*platform::parse_uuid_text(text)}; }

TEST(ResolveDocPath, AcceptsPlainNamesEndingInTheProjectExtension) {
    const fs::path home = "/srv/docs";
    EXPECT_EQ(*resolve_doc_path(home, "plans/q3.vantor"), fs::path("/srv/docs/plans/q3.vantor"));
    EXPECT_EQ(*resolve_doc_path(home, ".notes.vantor"), fs::path("/srv/docs/.notes.vantor"));
    EXPECT_TRUE(resolve_doc_path(home, "a//b.vantor"));
    EXPECT_TRUE(resolve_doc_path(home, "a/./b.vantor"));
    // The length is given because a plain literal would end at the NUL: one letter, the NUL, one
    // letter and the seven characters of the extension make 10.
    const std::string with_nul("a\0b.vantor", 10);
    // The extension is matched by case and needs a name before it. A dot component is refused at
    // the start but accepted in the middle, as a/./b.vantor above shows, while a parent component
    // is refused in both places.
    for (std::string_view refused : std::vector<std::string_view>{"b.VANTOR", "b.vantor.bak", "b", ".vantor", "", "../b.vantor", "a/../b.vantor",
                                     "./b.vantor", "/b.vantor", std::string_view(with_nul)}) {
        auto r = resolve_doc_path(home, refused);
        // Has to stop the test here, since error() may be read only when there is no value.
        ASSERT_FALSE(r) << refused;
        EXPECT_EQ(r.error(), ErrorCode::NotFound) << refused;
    }
}

TEST(ServerStateName, IsTheHomesLastNameOrServer) {
    EXPECT_EQ(ServerState("/srv/docs/", {}).name(), "docs");
    EXPECT_EQ(ServerState("/srv/docs", {}).name(), "docs");
    EXPECT_EQ(ServerState("/", {}).name(), "server");
    EXPECT_EQ(ServerState("/srv/..", {}).name(), "server");
    // The bytes FF and FE never occur in UTF-8, so this name cannot be sent as text and the
    // fallback is used.
    EXPECT_EQ(ServerState(std::string("/srv/\xff\xfe"), {}).name(), "server");
    ServerState s("/srv/docs", {});
    EXPECT_EQ(s.ws_port(), 8787);
    EXPECT_EQ(s.doc_path(id_of("11111111-2222-3333-4444-555555555555")).error(), ErrorCode::NotFound);
}

TEST(RelativePath, StripsTheHomeComponentByComponent) {
    const fs::path home = "/srv/docs";
    // The home itself gives an empty string, which is a result; a path outside gives nullopt.
    EXPECT_EQ(relative_path(home, "/srv/docs"), "");
    EXPECT_EQ(relative_path(home, "/srv/docs/a/b"), "a/b");
    EXPECT_EQ(relative_path("/srv/docs/", "/srv/docs//a/./b"), "a/b");
    EXPECT_EQ(relative_path(home, "/srv/other"), std::nullopt);
    // Shares the characters /srv/docs with the home but not the component docs, so a comparison of
    // plain text prefixes would wrongly accept it.
    EXPECT_EQ(relative_path(home, "/srv/docsx/a"), std::nullopt);
    EXPECT_EQ(relative_path(home, std::string("/srv/docs/\xff/a")), std::nullopt);
    EXPECT_EQ(relative_path(".", "./sub/b.vantor"), "sub/b.vantor");
}

TEST(ListFolders, ListsEveryFolderButTheDataFolderInPreOrder) {
    CatalogFolder home;
    fs::create_directories(home.path / "a" / "b");
    touch(home.path / "a" / "c.vantor");
    // The data folder is left out with its whole subtree, so neither history nor x may show up.
    // The .hidden folder stays in, which shows that a leading dot alone does not exclude a folder.
    fs::create_directories(home.path / ".vantor-server" / "history" / "x");
    fs::create_directories(home.path / ".hidden");
    std::vector<std::string> out;
    list_folders(home.path, home.path, out);
    // Directory iteration gives siblings in no fixed order, so the set is compared sorted and the
    // order of parent and child is checked apart below.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{".hidden", "a", "a/b"}));
    // A folder comes before the folders below it.
    out.clear();
    list_folders(home.path, home.path, out);
    auto a = std::find(out.begin(), out.end(), "a");
    auto ab = std::find(out.begin(), out.end(), "a/b");
    EXPECT_LT(a, ab);
    out.clear();
    // A folder that cannot be found adds nothing and does not throw.
    list_folders(home.path, home.path / "missing", out);
    EXPECT_TRUE(out.empty());
}

TEST(CatalogIndexes, StayInStep) {
    Catalog c;
    const Uuid a = id_of("aaaaaaaa-0000-0000-0000-000000000001");
    c.insert({a, "old.vantor", std::nullopt});
    // The same id under a new path replaces the entry, and the old path has to leave by_path too,
    // or it would still lead to this document.
    c.insert({a, "new.vantor", "ana"});
    EXPECT_FALSE(c.by_path.contains("old.vantor"));
    EXPECT_EQ(c.by_path.at("new.vantor"), a);
    EXPECT_EQ(c.by_id.at(a).creator, "ana");
    // Removing an unknown id returns nullopt and leaves both indexes as they were.
    EXPECT_EQ(c.remove(id_of("aaaaaaaa-0000-0000-0000-000000000002")), std::nullopt);
    EXPECT_EQ(c.by_id.size(), 1u);
    EXPECT_EQ(c.by_path.size(), 1u);
    auto gone = c.remove(a);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->path, "new.vantor");
    EXPECT_TRUE(c.by_id.empty());
    EXPECT_TRUE(c.by_path.empty());
}

TEST(SetDocPath, MovesACataloguedDocumentOnly) {
    ServerState s("/srv/docs", {});
    const Uuid a = id_of("aaaaaaaa-0000-0000-0000-000000000001");
    s.catalog()->with([&](Catalog& c) { c.insert({a, "old.vantor", "ana"}); });
    s.set_doc_path(a, "x/y.vantor");
    // This id was never inserted, so the move must not create an entry for it. The first move
    // keeps the creator, since just the path changes.
    s.set_doc_path(id_of("aaaaaaaa-0000-0000-0000-000000000002"), "z.vantor");
    s.catalog()->with([&](const Catalog& c) {
        EXPECT_FALSE(c.by_path.contains("old.vantor"));
        EXPECT_FALSE(c.by_path.contains("z.vantor"));
        EXPECT_EQ(c.by_path.at("x/y.vantor"), a);
        EXPECT_EQ(c.by_id.at(a).creator, "ana");
    });
    EXPECT_EQ(*s.doc_path(a), fs::path("/srv/docs/x/y.vantor"));
}

TEST(SaveCreators, WritesTheCreatorsSortedAndEscaped) {
    CatalogFolder home;
    ServerState s(home.path, {});
    const fs::path file = home.path / ".vantorix-creators.json";
    // With no creators known a file is still written, holding an empty object.
    s.save_creators();
    EXPECT_EQ(read(file), "{}");

    s.catalog()->with([&](Catalog& c) {
        c.insert({id_of("bbbbbbbb-0000-0000-0000-000000000002"), "b.vantor", std::string("say \"hi\"\nbye\x01")});
        // Inserted second and in upper case, but written first and in lower case: the output is
        // sorted by id and not by order of insertion. The é and the slash stay unescaped.
        c.insert({id_of("AAAAAAAA-0000-0000-0000-000000000001"), "a.vantor", "ana/é"});
        // A document without a creator is left out of the file rather than written as null.
        c.insert({id_of("cccccccc-0000-0000-0000-000000000003"), "c.vantor", std::nullopt});
    });
    s.save_creators();
    EXPECT_EQ(read(file),
              "{\n"
              "  \"aaaaaaaa-0000-0000-0000-000000000001\": \"ana/é\",\n"
              "  \"bbbbbbbb-0000-0000-0000-000000000002\": \"say \\\"hi\\\"\\nbye\\u0001\"\n"
              "}");
    // Only the file itself is left in the home: the temporary file is gone.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{".vantorix-creators.json"}));
}

TEST(SaveCreators, AnUnwritableHomeKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    CatalogFolder home;
    ServerState s(home.path, {});
    s.catalog()->with([&](Catalog& c) { c.insert({id_of("aaaaaaaa-0000-0000-0000-000000000001"), "a.vantor", "ana"}); });
    s.save_creators();
    const std::string before = read(home.path / ".vantorix-creators.json");
    // The new creator makes the content differ, so a write that did get through would be noticed.
    s.catalog()->with([&](Catalog& c) { c.insert({id_of("aaaaaaaa-0000-0000-0000-000000000001"), "a.vantor", "bo"}); });
    // Read and execute still allow the folder to be listed and its files opened, but no file can
    // be created, renamed or removed in it.
    fs::permissions(home.path, fs::perms::owner_read | fs::perms::owner_exec);
    s.save_creators();
    fs::permissions(home.path, fs::perms::owner_all);
    EXPECT_EQ(read(home.path / ".vantorix-creators.json"), before);
}

}  // namespace
}  // namespace collab
