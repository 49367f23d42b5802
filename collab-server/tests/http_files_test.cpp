// The file and folder routes over a real listener on 127.0.0.1: uploads,
// moves and deletes of documents, the folder listing, creation and
// deletion, and the saves that must never cross a move or a delete.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "collab-server/apply.h"
#include "collab-server/scan.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/tests/server_files.h"
#include "platform/core/utf8.h"

namespace collab::testing {
namespace {

// Sends real requests to the file and folder routes and compares each answer with the home folder
// on disk, the catalog and the live sessions. A served home comes with a scratch folder beside it,
// where upload bodies and link targets are made, so the served tree holds only what a test or a
// route put there and can be compared whole. Documents written into the home by hand appear in the
// catalog only after a rescan; uploads are catalogued by the route. The racing tests line their
// threads up on a counter, join them, and then accept any outcome in which file, entry and session
// agree.
const std::string kFilesViewer = "Authorization: Bearer viewer-token";
const std::string kFilesEditor = "Authorization: Bearer editor-token";
const std::string kFilesJson = "Content-Type: application/json";

// Maps each token to a user. The id, such as u-editor, is what the catalog records as a document's
// creator, not the display name or the token.
IdentityMap identities() {
    return {{"viewer-token", {"u-viewer", "Vera", Role::Viewer}}, {"editor-token", {"u-editor", "Ed", Role::Editor}}};
}

// Ids differ only in the last byte, so equal `n` means the same document and there are 256
// different ids at most.
platform::UuidBytes id_bytes(std::uint8_t n) {
    platform::UuidBytes b = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, n};
    return b;
}

std::string id_text(const Uuid& id) { return platform::uuid_text(id.bytes); }

// A file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes of a saved project with id `n`.
std::string project_bytes(const Home& scratch, std::uint8_t n, const std::string& cell = "East") {
    // Built in the scratch folder so that the served home never sees the file. The same `n`
    // overwrites its earlier file, which is fine because the bytes are returned by value.
    const fs::path file = scratch.path / ("p" + std::to_string(n) + ".vantor");
    write_project(file, id_bytes(n), cell);
    return read_bytes(file);
}

// Every file and folder below `root`, relative to it, sorted.
std::vector<std::string> tree(const fs::path& root) {
    // Links are listed but not entered, and an error ends the walk, so a missing root gives an
    // empty list. The sort is needed because directory order is unspecified.
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Served {
    // The state has to exist and be scanned before the server is built on it, which is why the
    // server sits in an optional and is filled last.
    Served() {
        state = std::make_shared<ServerState>(home.path, identities());
        catalog::scan(*state);
        server.emplace(state);
    }
    // Documents already in the home, catalogued as the scan finds them.
    void rescan() { catalog::scan(*state); }
    std::string url(const std::string& path) const { return server->url(path); }
    // Goes from path to id to entry, and at() throws if the path index names an id the catalog
    // lacks. The entry is copied out, so nothing refers to the catalog after with() returns.
    std::optional<CatalogEntry> entry_at(const std::string& path) const {
        return state->catalog()->with([&](const Catalog& c) -> std::optional<CatalogEntry> {
            auto at = c.by_path.find(path);
            if (at == c.by_path.end()) return std::nullopt;
            return c.by_id.at(at->second);
        });
    }
    std::size_t documents() const {
        return state->catalog()->with([](const Catalog& c) { return c.by_id.size(); });
    }
    // Members are destroyed in reverse order, so the server and the state go before the folders
    // they work in.
    Home home;
    Home scratch{"-scratch"};
    std::shared_ptr<ServerState> state;
    std::optional<HttpServer> server;
};

// `query` is put into the URL as it stands: a test that needs an escape or a plus sign writes it
// itself.
HttpReply upload(Client& c, const Served& s, const std::string& query, const std::string& bytes,
                 std::vector<std::string> headers = {kFilesEditor}) {
    return c.request("POST", s.url("/files/create?path=" + query), bytes, headers);
}

TEST(HttpCreateFile, AnUploadIsCataloguedUnderItsIdWithItsCreator) {
    Served s;
    Client c;
    const std::string bytes = project_bytes(s.scratch, 1);
    HttpReply made = upload(c, s, "new.vantor", bytes);
    ASSERT_EQ(made.status, 200);
    EXPECT_EQ(made.header("content-type"), "application/json");
    const std::string id = id_text(id_bytes(1));
    EXPECT_EQ(made.body, R"({"doc_id":")" + id + R"("})");
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[at], '-');
    auto entry = s.entry_at("new.vantor");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->creator, "u-editor");
    EXPECT_EQ(read_bytes(s.home.path / "new.vantor"), bytes);
    // The creator must reach the disk as well as the catalog, since a restarted server knows only
    // the file.
    EXPECT_NE(read_bytes(s.home.path / ".vantorix-creators.json").find(id), std::string::npos);
    EXPECT_NE(c.request("GET", s.url("/files"), {}, {kFilesEditor}).body.find(R"("path":"new.vantor")"), std::string::npos);

    // The same id under another name, then another id on the taken path.
    EXPECT_EQ(upload(c, s, "again.vantor", bytes).status, 409);
    // The id clash must be settled before a file appears at the new path.
    EXPECT_FALSE(fs::exists(s.home.path / "again.vantor"));
    EXPECT_EQ(upload(c, s, "new.vantor", project_bytes(s.scratch, 2)).status, 409);
    EXPECT_EQ(read_bytes(s.home.path / "new.vantor"), bytes) << "the existing file stays untouched";

    // Missing folders on the way to the document are made by the upload.
    HttpReply nested = upload(c, s, "a/b/c.vantor", project_bytes(s.scratch, 3));
    EXPECT_EQ(nested.status, 200);
    EXPECT_TRUE(fs::is_directory(s.home.path / "a" / "b"));
    EXPECT_TRUE(s.entry_at("a/b/c.vantor"));
    EXPECT_EQ(tree(s.home.path), (std::vector<std::string>{".vantorix-creators.json", "a", "a/b", "a/b/c.vantor",
                                                           "new.vantor"}))
        << "no temporary file is left";
}

TEST(HttpCreateFile, RefusedPathsBodiesAndCallersWriteNothing) {
    Served s;
    Client c;
    const std::string bytes = project_bytes(s.scratch, 1);
    struct Case {
        std::string query;
        long status;
    };
    // The extension is matched by case and needs a name before it. A path with ".." is refused
    // even where it would stay in the home, as in a/../c.vantor, and an ending slash or dot names
    // a folder, not a document.
    const Case cases[] = {
        {"c.txt", 400},          {"c", 400},           {"c.VANTOR", 400},    {".vantor", 400},
        {"", 400},               {"/c.vantor", 400},   {"../c.vantor", 400}, {"./c.vantor", 400},
        {"x/.vantor-server/c.vantor", 400},            {".vantor-server/c.vantor", 400},
        {"a/../c.vantor", 400},  {"c.vantor/", 400},   {"a/c.vantor/", 400},
        {"c.vantor/.", 400},     {"a/c.vantor/./", 400}, {"c.vantor//", 400},
    };
    for (const Case& k : cases) EXPECT_EQ(upload(c, s, k.query, bytes).status, k.status) << k.query;
    // The path is acceptable here and the body is not a project, which is answered 409 and not
    // 400.
    EXPECT_EQ(upload(c, s, "empty.vantor", "").status, 409);
    EXPECT_EQ(upload(c, s, "text.vantor", "just some text").status, 409);
    EXPECT_EQ(upload(c, s, "v.vantor", bytes, {kFilesViewer}).status, 403);
    EXPECT_EQ(upload(c, s, "v.vantor", bytes, {}).status, 401);
    // One byte over 2 MiB, which is 2,097,152. The request carries no token and still gets 413, so
    // the size is judged before the caller.
    HttpReply big = upload(c, s, "big.vantor", std::string(2'097'153, 'x'), {});
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body, "Failed to buffer the request body: length limit exceeded");
    // This one has no token either: a missing query parameter is reported before the 401.
    HttpReply no_query = c.request("POST", s.url("/files/create"), bytes);
    EXPECT_EQ(no_query.status, 400);
    EXPECT_EQ(no_query.body, "Failed to deserialize query string: missing field `path`");
    // An empty tree also shows that no creators file was written for refused uploads.
    EXPECT_EQ(tree(s.home.path), std::vector<std::string>{}) << "nothing written, no temporary file left";
    EXPECT_EQ(s.documents(), 0u);
}

// The query's bytes are read as UTF-8: a name with spaces or accents keeps
// them, and bytes that are no UTF-8 become U+FFFD, so every file and folder
// made through the routes shows up in the listings as well-formed text.
TEST(HttpCreateFile, QueryNamesAreTextAndShowInTheListings) {
    Served s;
    Client c;
    const std::string replaced = "\xEF\xBF\xBD";
    struct Case {
        std::string query;
        std::string name;
    };
    // A plus sign decodes to a space. %FF can never occur in UTF-8. %C3 opens a two-byte
    // character, but the dot after it is no continuation byte, so only the one byte is replaced
    // and the extension survives.
    const Case files[] = {
        {"My+Shop.vantor", "My Shop.vantor"},
        {"%C3%A9t%C3%A9.vantor", "\xC3\xA9t\xC3\xA9.vantor"},
        {"%FF.vantor", replaced + ".vantor"},
        {"a%C3.vantor", "a" + replaced + ".vantor"},
    };
    std::uint8_t n = 1;
    for (const Case& k : files) {
        // Every upload takes the next id, since a repeated one would be answered 409.
        ASSERT_EQ(upload(c, s, k.query, project_bytes(s.scratch, n++)).status, 200) << k.query;
        EXPECT_TRUE(fs::exists(s.home.path / k.name)) << k.query;
        EXPECT_TRUE(s.entry_at(k.name)) << k.query;
    }
    const std::string listing = c.request("GET", s.url("/files"), {}, {kFilesViewer}).body;
    for (const Case& k : files) EXPECT_NE(listing.find("\"path\":\"" + k.name + "\""), std::string::npos) << k.query;
    EXPECT_TRUE(platform::utf8_valid(listing));

    EXPECT_EQ(c.request("POST", s.url("/folders/create?path=%FEdir"), std::string(), {kFilesEditor}).status, 201);
    EXPECT_TRUE(fs::is_directory(s.home.path / (replaced + "dir")));
    EXPECT_EQ(c.request("GET", s.url("/folders"), {}, {kFilesViewer}).body, "[\"" + replaced + "dir\"]");
    // The same raw spelling decodes to the same name again, so a client can delete a folder with
    // the path it used to create it.
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=%FEdir"), {}, {kFilesEditor}).status, 204);
    EXPECT_FALSE(fs::exists(s.home.path / (replaced + "dir")));
}

// The longest names the file system takes for a file can be uploaded,
// and a longer one is refused without leaving anything behind.
TEST(HttpCreateFile, TheLongestFileNamesCanBeUploaded) {
    Served s;
    Client c;
    // The extension takes 7 bytes, so 248 letters bring the name to 255, the usual Linux limit for
    // one name.
    const std::string longest = std::string(255 - 7, 'n') + ".vantor";
    ASSERT_EQ(upload(c, s, "deep/" + longest, project_bytes(s.scratch, 1)).status, 200);
    EXPECT_TRUE(s.entry_at("deep/" + longest));
    // One more letter makes 256 bytes, which the route answers with 400.
    EXPECT_EQ(upload(c, s, "n" + longest, project_bytes(s.scratch, 2)).status, 400);
    EXPECT_EQ(tree(s.home.path), (std::vector<std::string>{".vantorix-creators.json", "deep", "deep/" + longest}));
}

TEST(HttpCreateFile, OfTwoUploadsToOnePathOneWinsAndTheFileOpens) {
    Served s;
    // The two bodies differ in id as well as in cell text, so the path is the only thing the
    // uploads compete for.
    std::vector<std::string> bodies = {project_bytes(s.scratch, 1, "first"), project_bytes(s.scratch, 2, "second")};
    for (int round = 0; round < 10; ++round) {
        const std::string path = "race" + std::to_string(round) + ".vantor";
        std::atomic<int> ready{0};
        // Each thread writes its own slot and both are read after the joins, so no lock is needed.
        long status[2] = {0, 0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                Client c;
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                status[i] = upload(c, s, path, bodies[i]).status;
            });
        for (auto& t : threads) t.join();
        // The smaller and the larger status together pin one 200 and one 409, whichever thread
        // won.
        EXPECT_EQ(std::min(status[0], status[1]), 200) << path;
        EXPECT_EQ(std::max(status[0], status[1]), 409) << path;
        auto opened = projectdef::project_open((s.home.path / path).string(), std::nullopt);
        ASSERT_TRUE(opened) << opened.message();
        // The file must hold the text of the upload that was told 200, not the loser's and not a
        // mixture.
        const std::string winner = status[0] == 200 ? "first" : "second";
        EXPECT_EQ(cell_of(s.home.path / path, 0, 0), winner);
        // The next round's uploads carry the same ids: free them.
        auto entry = s.entry_at(path);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(s.state->delete_document(entry->id));
    }
    EXPECT_EQ(tree(s.home.path), std::vector<std::string>{".vantorix-creators.json"});
}

// Uploads at once each write the creators file: the file ends up naming
// every upload's creator, so a restarted server still knows them all.
TEST(HttpCreateFile, UploadsAtOnceKeepEveryCreatorAcrossARestart) {
    Served s;
    constexpr int kThreads = 8;
    constexpr int kRounds = 30;
    std::vector<std::string> bodies;
    // 8 * 30 = 240 ids fit in the one byte that tells them apart. Past 256 uploads the ids would
    // repeat and be refused.
    for (int n = 0; n < kThreads * kRounds; ++n) bodies.push_back(project_bytes(s.scratch, static_cast<std::uint8_t>(n)));
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                Client c;
                // Numbers run on across rounds: round 2, thread 3 is upload 19.
                const int n = round * kThreads + i;
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                EXPECT_EQ(upload(c, s, "up" + std::to_string(n) + ".vantor", bodies[n]).status, 200) << n;
            });
        for (auto& t : threads) t.join();
    }
    // A second state over the same home stands for the restarted server. It shares no memory with
    // the first, so the creators it knows come from the disk.
    ServerState restarted(s.home.path, identities());
    catalog::scan(restarted);
    std::size_t known = 0;
    for (int n = 0; n < kThreads * kRounds; ++n) {
        auto entry = restarted.catalog()->entry(Uuid{id_bytes(static_cast<std::uint8_t>(n))});
        ASSERT_TRUE(entry) << n;
        // Adds 1 for a matching creator and 0 otherwise.
        known += entry->creator == "u-editor";
    }
    EXPECT_EQ(known, static_cast<std::size_t>(kThreads * kRounds));
}

TEST(HttpFolders, TheListingIsSortedAndLeavesTheDataFolderOut) {
    Served s;
    Client c;
    EXPECT_EQ(c.request("GET", s.url("/folders"), {}, {kFilesViewer}).body, "[]");
    EXPECT_EQ(c.request("GET", s.url("/folders")).status, 401);
    // The data folder's name is left out at the top and inside `a` alike, while .hidden is listed:
    // a leading dot alone hides nothing.
    for (const char* f : {"b", "a/c", "a", ".hidden", ".vantor-server/history", "a/.vantor-server/x"})
        fs::create_directories(s.home.path / f);
    fs::create_directories(s.scratch.path / "outside" / "inner");
    // This link leads out of the home. The listing shows it as a folder and goes into it, hence
    // b/out/inner in the expected body.
    fs::create_symlink(s.scratch.path / "outside", s.home.path / "b" / "out");
    // A cycle: a link back to a folder on the way down is listed, not entered.
    fs::create_symlink(s.home.path / "a", s.home.path / "a" / "c" / "up");
    HttpReply list = c.request("GET", s.url("/folders"), {}, {kFilesViewer});
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.header("content-type"), "application/json");
    EXPECT_EQ(list.body, R"([".hidden","a","a/c","a/c/up","b","b/out","b/out/inner"])");
}

TEST(HttpFolders, CreationDecodesTheQueryAndRefusesUnsafePaths) {
    Served s;
    Client c;
    auto create = [&](const std::string& query, std::vector<std::string> headers = {kFilesEditor}) {
        return c.request("POST", s.url("/folders/create" + query), std::string(), headers);
    };
    HttpReply none = create("", {});
    EXPECT_EQ(none.status, 400) << "the query is refused before the token is looked at";
    EXPECT_EQ(none.body, "Failed to deserialize query string: missing field `path`");
    EXPECT_EQ(none.header("content-type"), "text/plain; charset=utf-8");
    // A repeated parameter is an error; neither value is picked over the other.
    HttpReply twice = create("?path=a&path=b");
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `path`");
    EXPECT_EQ(create("?path=a+b").status, 201);
    EXPECT_EQ(create("?path=a%20b").status, 409) << "a+b and a%20b name one folder";
    EXPECT_TRUE(fs::is_directory(s.home.path / "a b"));
    // Unknown parameters are ignored, and all three levels of the path are made in one request.
    EXPECT_EQ(create("?other=1&path=x/y/z").status, 201);
    EXPECT_TRUE(fs::is_directory(s.home.path / "x" / "y" / "z"));
    std::ofstream(s.home.path / "file") << "x";
    EXPECT_EQ(create("?path=file").status, 409);
    // x was made on the way to x/y/z above, so it is taken.
    EXPECT_EQ(create("?path=x").status, 409);
    EXPECT_EQ(create("?path=v", {kFilesViewer}).status, 403);
    EXPECT_EQ(create("?path=v", {}).status, 401);
    // book.vantor is refused because a folder may not be named like a document. a%00b decodes to a
    // name holding a zero byte, where a C string would end early.
    const std::vector<std::string> refused = {"",   "/x",     "../x",           ".vantor-server", "a/.vantor-server/b",
                                              "./x", "x/../y", "book.vantor", "a%00b"};
    const std::vector<std::string> before = tree(s.home.path);
    for (const std::string& p : refused) {
        EXPECT_EQ(create("?path=" + p).status, 400) << p;
        // The same paths are 404 on deletion. The empty one matters most, since joined to the home
        // it would name the home itself.
        EXPECT_EQ(c.request("DELETE", s.url("/folders?path=" + p), {}, {kFilesEditor}).status, 404) << p;
    }
    EXPECT_EQ(tree(s.home.path), before);
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=file"), {}, {kFilesEditor}).status, 404) << "a file is no folder";
    EXPECT_TRUE(fs::exists(s.home.path / "file"));
}

// A folder path the client ends in "/" or "/." names the same folder: it
// is made once and answered 201, and only a second creation is 409.
TEST(HttpFolders, ATrailingSeparatorOrDotStillCreatesTheFolder) {
    // Each spelling starts from an empty home, because the checks rely on which creation comes
    // first.
    for (const char* tail : {"/", "//", "/.", "/./"}) {
        SCOPED_TRACE(tail);
        Served s;
        Client c;
        auto create = [&](const std::string& path) {
            return c.request("POST", s.url("/folders/create?path=" + path), std::string(), {kFilesEditor});
        };
        EXPECT_EQ(create(std::string("fresh") + tail).status, 201);
        EXPECT_TRUE(fs::is_directory(s.home.path / "fresh"));
        EXPECT_EQ(create(std::string("x/y") + tail).status, 201);
        EXPECT_TRUE(fs::is_directory(s.home.path / "x" / "y"));
        EXPECT_EQ(create(std::string("fresh") + tail).status, 409);
        EXPECT_EQ(create("fresh").status, 409);
        // A link left dangling is something at the path too: nothing is made through it.
        fs::create_symlink(s.scratch.path / "gone", s.home.path / "dangling");
        EXPECT_EQ(create(std::string("dangling") + tail).status, 409);
        EXPECT_FALSE(fs::exists(s.scratch.path / "gone"));
        // The dangling link is missing from the list, as it leads to no folder.
        EXPECT_EQ(c.request("GET", s.url("/folders"), {}, {kFilesViewer}).body, R"(["fresh","x","x/y"])");
    }
}

TEST(HttpFolders, DeletingAFolderDropsExactlyItsDocuments) {
    Served s;
    write_project(s.home.path / "a" / "one.vantor", id_bytes(1));
    write_project(s.home.path / "a" / "sub" / "two.vantor", id_bytes(2));
    // The name "ab" starts with "a". A deletion that compared path text without the separator
    // would take this document too.
    write_project(s.home.path / "ab" / "three.vantor", id_bytes(3));
    s.rescan();
    ASSERT_EQ(s.documents(), 3u);
    ASSERT_TRUE(s.state->get_or_open_session(id_bytes(1)));
    ASSERT_TRUE(s.state->get_or_open_session(id_bytes(3)));
    // A second owner keeps the session object alive after the server drops it, so its state can
    // still be asked for below.
    std::shared_ptr<DocSession> held = s.state->session(id_bytes(1));
    Client c;
    LogLines log(platform::log::Level::Info);
    // The refused attempt comes first and must leave the folder for the editor's deletion.
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=a"), {}, {kFilesViewer}).status, 403);
    HttpReply gone = c.request("DELETE", s.url("/folders?path=a"), {}, {kFilesEditor});
    EXPECT_EQ(gone.status, 204);
    EXPECT_EQ(gone.body, "");
    EXPECT_FALSE(fs::exists(s.home.path / "a"));
    EXPECT_EQ(s.documents(), 1u);
    EXPECT_TRUE(s.entry_at("ab/three.vantor"));
    EXPECT_EQ(s.state->session(id_bytes(1)), nullptr);
    EXPECT_TRUE(held->removed()) << "a session still held elsewhere never saves again";
    EXPECT_NE(s.state->session(id_bytes(3)), nullptr);
    // The line counts the folder's two documents, not the subfolder.
    EXPECT_EQ(log.count("deleted server folder a (2 files)"), 1u);
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=a"), {}, {kFilesEditor}).status, 404);
}

// A file nobody may remove, not even the server's root user, while it lives.
struct Immutable {
    // `path` is set in the initializer list before set() uses it, and `ok` remembers whether the
    // flag really went on.
    explicit Immutable(const fs::path& file) : path(file) { ok = set(true); }
    // The flag has to come off again, or the home could not be cleaned up. It is cleared only if
    // this object set it.
    ~Immutable() {
        if (ok) set(false);
    }
    bool set(bool on) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        // The current flags are read first so that the other bits are written back unchanged.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Skipped when the read failed, since `flags` would then be zero plus one bit and would
        // wipe the rest.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    fs::path path;
    bool ok = false;
};

TEST(HttpFolders, DocumentsWhoseFilesSurviveAFailedRemovalStayListed) {
    Served s;
    write_project(s.home.path / "a" / "one.vantor", id_bytes(1));
    write_project(s.home.path / "a" / "keep" / "two.vantor", id_bytes(2));
    s.rescan();
    ASSERT_TRUE(s.state->get_or_open_session(id_bytes(2)));
    // Declared after the served home and so destroyed before it, which lifts the flag in time for
    // the cleanup.
    Immutable pinned(s.home.path / "a" / "keep" / "two.vantor");
    if (!pinned.ok) GTEST_SKIP() << "this file system keeps no immutable flag";
    Client c;
    // The 400 does not mean nothing happened: the removal took one.vantor before it met the pinned
    // file, and the catalog has to match what is left on disk.
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=a"), {}, {kFilesEditor}).status, 400);
    EXPECT_FALSE(fs::exists(s.home.path / "a" / "one.vantor"));
    EXPECT_FALSE(s.entry_at("a/one.vantor"));
    EXPECT_TRUE(s.entry_at("a/keep/two.vantor")) << "a surviving file stays listed";
    EXPECT_NE(s.state->session(id_bytes(2)), nullptr) << "with its session and its unsaved edits";
}

TEST(HttpFolders, LinksAreDeletedAsLinksAndTheirTargetsSurvive) {
    Served s;
    write_project(s.scratch.path / "outside" / "keep.vantor", id_bytes(1));
    fs::create_directories(s.home.path / "d");
    fs::create_symlink(s.scratch.path / "outside", s.home.path / "linked");
    fs::create_symlink(s.scratch.path / "outside", s.home.path / "d" / "inner");
    s.rescan();  // the walk finds keep.vantor through one of the links
    // Both links lead to the same file with the same id, so it counts once.
    ASSERT_EQ(s.documents(), 1u);
    Client c;
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=d"), {}, {kFilesEditor}).status, 204);
    EXPECT_FALSE(fs::exists(s.home.path / "d"));
    EXPECT_TRUE(fs::exists(s.scratch.path / "outside" / "keep.vantor"));
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=linked"), {}, {kFilesEditor}).status, 204);
    // symlink_status looks at the link itself. A plain exists() follows it and would also say no
    // for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.home.path / "linked")));
    EXPECT_TRUE(fs::exists(s.scratch.path / "outside" / "keep.vantor"));
    EXPECT_EQ(s.documents(), 0u) << "the documents reached only through the links went with them";
}

// However the client spells the folder, a link is removed as a link and a
// folder goes whole: nothing outside the home is touched.
TEST(HttpFolders, ATrailingSeparatorOrDotNeverReachesThroughALink) {
    const char* spellings[] = {"/", "/.", "//", "/./"};
    for (const char* tail : spellings) {
        SCOPED_TRACE(tail);
        Served s;
        write_project(s.scratch.path / "outside" / "keep.vantor", id_bytes(1));
        fs::create_symlink(s.scratch.path / "outside", s.home.path / "linked");
        // A real folder beside the link shows that the same spellings still delete a folder with
        // its contents.
        write_project(s.home.path / "own" / "mine.vantor", id_bytes(2));
        s.rescan();
        ASSERT_EQ(s.documents(), 2u);
        Client c;
        const std::string linked = std::string("linked") + tail;
        const std::string own = std::string("own") + tail;
        EXPECT_EQ(c.request("DELETE", s.url("/folders?path=" + linked), {}, {kFilesEditor}).status, 204);
        // With a trailing slash, path lookup follows the link to its target. Here the link must be
        // gone while the target's file, checked next, is still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.home.path / "linked")));
        EXPECT_TRUE(fs::exists(s.scratch.path / "outside" / "keep.vantor"));
        EXPECT_EQ(c.request("DELETE", s.url("/folders?path=" + own), {}, {kFilesEditor}).status, 204);
        EXPECT_FALSE(fs::exists(s.home.path / "own"));
        EXPECT_EQ(s.documents(), 0u);
    }
}

struct MoveServed : Served {
    MoveServed() {
        write_project(home.path / "team" / "Shop.vantor", id_bytes(1));
        rescan();
        // The document was found by the scan and not uploaded, so its creator is put in by hand
        // and then saved; the deletion tests look for its line in the creators file.
        state->catalog()->with([](Catalog& c) {
            for (auto& [id, entry] : c.by_id) entry.creator = "u-editor";
        });
        state->save_creators();
    }
    std::string doc = id_text(id_bytes(1));
};

HttpReply move(Client& c, const Served& s, const std::string& doc, const std::string& to,
               std::vector<std::string> headers = {kFilesJson, kFilesEditor}) {
    // The target is written as an escaped JSON string, so a quote or backslash in it could not
    // break the body.
    std::string body = "{\"to\":";
    json_append_string(body, to);
    body += '}';
    return c.request("POST", s.url("/files/" + doc + "/move"), body, headers);
}

// A document moved out of or into a folder while the folder is being
// deleted. Out: a move that lands first keeps the document listed at its
// new path with its live session; a deletion that lands first takes it,
// and the move is 404. Both ways no document is listed without its file,
// and one that left the listing has no live session.
TEST(HttpFolders, ADocumentMovedWhileItsFolderGoesIsListedExactlyWithItsFile) {
    struct Case {
        const char* name;
        std::string from;
        std::string to;  // ROUND stands for the round's number
        bool out;
    };
    // New folders on the way make the move's work long enough to meet the deletion's.
    const Case cases[] = {
        {"out", "a/x.vantor", "bROUND/c/d/e/x.vantor", true},
        {"in", "zROUND/x.vantor", "a/c/d/e/x.vantor", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Served s;
        const std::string bytes = project_bytes(s.scratch, 1);
        const Uuid id{id_bytes(1)};
        int kept = 0;
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            // Round 7 turns bROUND/c/d/e/x.vantor into b7/c/d/e/x.vantor, so the folders are new
            // each time. A path without the marker comes back unchanged.
            auto numbered = [&](std::string path) {
                if (auto at = path.find("ROUND"); at != std::string::npos) path.replace(at, 5, std::to_string(round));
                return path;
            };
            const std::string to = numbered(k.to);
            Client c;
            // The same id is uploaded in every round, which works only because each round ends
            // with the id out of the catalog.
            ASSERT_EQ(upload(c, s, numbered(k.from), bytes).status, 200);
            // Moving in, the document starts elsewhere, so the folder to be deleted has to be made
            // here. Moving out, the upload has just created it.
            if (!k.out) fs::create_directories(s.home.path / "a" / "c");
            auto opened = s.state->get_or_open_session(id);
            ASSERT_TRUE(opened);
            // Kept so that the session can be compared with the registered one, or asked whether
            // it was removed, once the race is over.
            std::shared_ptr<DocSession> live = *opened;
            std::atomic<int> ready{0};
            // Each result is written by one thread and read after its join, so plain variables are
            // enough.
            long moved = 0;
            long deleted = 0;
            std::thread mover([&] {
                Client m;
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                moved = move(m, s, id_text(id), to).status;
            });
            std::thread deleter([&] {
                Client d;
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                deleted = d.request("DELETE", s.url("/folders?path=a"), {}, {kFilesEditor}).status;
            });
            mover.join();
            deleter.join();
            if (k.out) {
                // The folder exists from the upload on and a move out does not remove it, so the
                // deletion has no reason to fail.
                EXPECT_EQ(deleted, 204);
                EXPECT_TRUE(moved == 204 || moved == 404) << moved;
            } else {
                // A file placed while the folder is emptied, or folders that
                // go while the move makes its way, fail one side: 400.
                EXPECT_TRUE(deleted == 204 || deleted == 400) << deleted;
                EXPECT_TRUE(moved == 204 || moved == 400) << moved;
            }
            // The catalog decides which ending is checked: listed means file and live session are
            // both there, unlisted means the session is gone too.
            std::optional<CatalogEntry> entry = s.state->catalog()->entry(id);
            if (entry) {
                ++kept;
                EXPECT_TRUE(fs::exists(s.home.path / entry->path)) << entry->path << " is listed without its file";
                EXPECT_EQ(s.state->session(id), live) << "a listed document keeps its live session";
                EXPECT_FALSE(live->removed());
                // Frees the id for the next round's upload.
                ASSERT_TRUE(s.state->delete_document(id));
            } else {
                EXPECT_TRUE(live->removed());
                EXPECT_EQ(s.state->session(id), nullptr);
                EXPECT_FALSE(k.out && moved == 204) << "a document moved out stays listed";
            }
            if (k.out) EXPECT_FALSE(fs::exists(s.home.path / "a"));
            // In the moving-in case a failed deletion can leave parts of the folder behind, which
            // would carry over into the next round.
            fs::remove_all(s.home.path / "a");
        }
        // At least one of the 300 rounds must have kept the document, or the branch for a move
        // that lands first never ran.
        if (k.out) EXPECT_GT(kept, 0);
    }
}

// A document the catalog lists by a path through a link into a folder
// leaves with that folder: it is never listed without its file. Documents
// whose files live elsewhere stay.
TEST(HttpFolders, ADocumentListedThroughALinkLeavesWithTheFolderItLivesIn) {
    Served s;
    write_project(s.home.path / "z" / "x.vantor", id_bytes(1));
    write_project(s.home.path / "keep" / "y.vantor", id_bytes(2));
    fs::create_directories(s.home.path / "a");
    fs::create_symlink(s.home.path / "a", s.home.path / "alias");
    s.rescan();
    const Uuid aliased{id_bytes(1)};
    ASSERT_TRUE(s.state->get_or_open_session(aliased));
    std::shared_ptr<DocSession> live = s.state->session(aliased);
    Client c;
    // The catalog now lists alias/x.vantor while the file lies in `a`. Comparing the listed path
    // with the deleted folder's name would miss it; only where the path leads tells.
    ASSERT_EQ(move(c, s, id_text(aliased), "alias/x.vantor").status, 204);
    ASSERT_TRUE(fs::exists(s.home.path / "a" / "x.vantor"));
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=a"), {}, {kFilesEditor}).status, 204);
    EXPECT_FALSE(fs::exists(s.home.path / "a"));
    EXPECT_FALSE(s.entry_at("alias/x.vantor")) << "listed without its file";
    EXPECT_EQ(s.state->session(aliased), nullptr);
    EXPECT_TRUE(live->removed());
    // This document's file is outside `a`, so it must stay listed.
    EXPECT_TRUE(s.entry_at("keep/y.vantor"));
    EXPECT_EQ(s.documents(), 1u);
}

TEST(HttpMoveFile, AMoveKeepsTheIdAndRefusesWhatItMayNotReplace) {
    MoveServed s;
    Client c;
    EXPECT_EQ(move(c, s, s.doc, "team/Shop.vantor").status, 409) << "its own path";
    EXPECT_EQ(move(c, s, s.doc, "x.vantor", {kFilesJson, kFilesViewer}).status, 403);
    EXPECT_EQ(move(c, s, s.doc, "x.vantor", {kFilesJson}).status, 401);
    // No token is sent here: a malformed body is answered before the caller is looked at.
    EXPECT_EQ(c.request("POST", s.url("/files/" + s.doc + "/move"), std::string("not json"), {kFilesJson}).status, 400);
    EXPECT_EQ(move(c, s, "not-a-uuid", "x.vantor", {kFilesJson}).status, 400) << "the id before the token";
    // A well-formed id that no document has, unlike the malformed one above, which is 400.
    EXPECT_EQ(move(c, s, id_text(id_bytes(9)), "x.vantor").status, 404);
    // Targets that may not be used are 404 on this route, where an upload to such a path is 400.
    for (const char* to : {"x.VANTOR", "/x.vantor", "../x.vantor", "", "x/.vantor-server/x.vantor",
                                  ".vantor-server/x.vantor", "x.txt", "x.vantor/", "new/x.vantor/", "x.vantor/.",
                                  "new/x.vantor/./"})
        EXPECT_EQ(move(c, s, s.doc, to).status, 404) << to;
    EXPECT_FALSE(fs::exists(s.home.path / "x.vantor")) << "a path ending in '/' or '/.' names a folder: none is made";
    EXPECT_FALSE(fs::exists(s.home.path / "new"));
    // Nothing in the catalog owns this file, yet it is in the way on disk and must not be
    // overwritten.
    std::ofstream(s.home.path / "taken.vantor") << "x";
    EXPECT_EQ(move(c, s, s.doc, "taken.vantor").status, 409);
    EXPECT_TRUE(fs::exists(s.home.path / "team" / "Shop.vantor"));

    // Begun after the refused moves, so the count covers the successful one.
    LogLines log(platform::log::Level::Info);
    HttpReply moved = move(c, s, s.doc, "sub/dir/x.vantor");
    EXPECT_EQ(moved.status, 204);
    EXPECT_EQ(moved.body, "");
    EXPECT_FALSE(fs::exists(s.home.path / "team" / "Shop.vantor"));
    EXPECT_TRUE(fs::exists(s.home.path / "sub" / "dir" / "x.vantor"));
    EXPECT_EQ(log.count("moved team/Shop.vantor -> sub/dir/x.vantor (" + s.doc + ")"), 1u);
    const std::string listing = c.request("GET", s.url("/files"), {}, {kFilesEditor}).body;
    // The pattern ends in a comma, so it pins the order of id, path and name and leaves the fields
    // after them open.
    EXPECT_NE(listing.find(R"({"doc_id":")" + s.doc + R"(","path":"sub/dir/x.vantor","name":"x.vantor",)"),
              std::string::npos)
        << listing;
}

// A listed document whose file went from the disk behind the server's back
// still owns its path: nothing new is placed there, so deleting the stale
// entry afterwards never takes another document's file with it.
TEST(HttpMoveFile, APathAnotherListedDocumentHoldsIsTaken) {
    MoveServed s;
    write_project(s.home.path / "b.vantor", id_bytes(2));
    write_project(s.home.path / "x" / "c.vantor", id_bytes(3));
    s.rescan();
    ASSERT_EQ(s.documents(), 3u);
    // No rescan follows, so both entries stay in the catalog without a file.
    fs::remove(s.home.path / "b.vantor");
    fs::remove(s.home.path / "x" / "c.vantor");
    Client c;
    // The doubled slash names the same place as x/c.vantor and must not slip past a comparison of
    // path text.
    for (const char* to : {"b.vantor", "x/c.vantor", "x//c.vantor"}) {
        EXPECT_EQ(move(c, s, s.doc, to).status, 409) << to;
        EXPECT_EQ(upload(c, s, to, project_bytes(s.scratch, 4)).status, 409) << to;
    }
    EXPECT_TRUE(fs::exists(s.home.path / "team" / "Shop.vantor"));
    EXPECT_FALSE(fs::exists(s.home.path / "b.vantor"));
    EXPECT_FALSE(fs::exists(s.home.path / "x" / "c.vantor"));

    // Had the move or the upload been let in at b.vantor, this deletion would have removed that
    // document's file.
    EXPECT_EQ(c.request("DELETE", s.url("/files/" + id_text(id_bytes(2))), {}, {kFilesEditor}).status, 204);
    EXPECT_TRUE(fs::exists(s.home.path / "team" / "Shop.vantor")) << "the stale entry's deletion leaves others alone";
    EXPECT_TRUE(s.entry_at("team/Shop.vantor"));
    EXPECT_EQ(move(c, s, s.doc, "b.vantor").status, 204) << "the path is free once its entry left";
    EXPECT_TRUE(fs::exists(s.home.path / "b.vantor"));
}

TEST(HttpDeleteFile, ADeleteRemovesTheFileTheEntryAndTheCreatorsLine) {
    MoveServed s;
    Client c;
    const std::string url = s.url("/files/" + s.doc);
    EXPECT_EQ(c.request("DELETE", s.url("/files/not-a-uuid")).status, 400) << "the id before the token";
    EXPECT_EQ(c.request("DELETE", url).status, 401);
    EXPECT_EQ(c.request("DELETE", url, {}, {kFilesViewer}).status, 403);
    EXPECT_EQ(c.request("DELETE", s.url("/files/" + id_text(id_bytes(9))), {}, {kFilesEditor}).status, 404);
    // Shows the id is in the file beforehand, so its absence after the deletion means something.
    ASSERT_NE(read_bytes(s.home.path / ".vantorix-creators.json").find(s.doc), std::string::npos);
    LogLines log(platform::log::Level::Info);
    HttpReply gone = c.request("DELETE", url, {}, {kFilesEditor});
    EXPECT_EQ(gone.status, 204);
    EXPECT_EQ(gone.body, "");
    EXPECT_FALSE(fs::exists(s.home.path / "team" / "Shop.vantor"));
    EXPECT_EQ(s.documents(), 0u);
    EXPECT_EQ(read_bytes(s.home.path / ".vantorix-creators.json").find(s.doc), std::string::npos);
    EXPECT_EQ(log.count("deleted team/Shop.vantor (" + s.doc + ")"), 1u);
    EXPECT_EQ(c.request("DELETE", url, {}, {kFilesEditor}).status, 404);
}

TEST(HttpDeleteFile, ADocumentWhoseFileIsAlreadyGoneCanBeDeleted) {
    MoveServed s;
    // The open session has to go along with the entry, which the live session count below
    // confirms.
    ASSERT_TRUE(s.state->get_or_open_session(id_bytes(1)));
    fs::remove(s.home.path / "team" / "Shop.vantor");
    Client c;
    // A missing file does not count as a failed removal, otherwise the stale entry could never be
    // cleared through the route.
    EXPECT_EQ(c.request("DELETE", s.url("/files/" + s.doc), {}, {kFilesEditor}).status, 204);
    EXPECT_EQ(s.documents(), 0u);
    EXPECT_EQ(s.state->live_sessions(), 0u);
    EXPECT_EQ(c.request("GET", s.url("/files"), {}, {kFilesEditor}).body, "[]");
    EXPECT_EQ(read_bytes(s.home.path / ".vantorix-creators.json").find(s.doc), std::string::npos);
}

// The autosave saving one live session again and again while the document
// is moved back and forth and then deleted: no save writes a path the
// document has left (the next move there would find it taken), and none
// brings the deleted file back.
TEST(HttpDeleteFile, SavesNeverCrossAMoveOrADelete) {
    for (int round = 0; round < 3; ++round) {
        MoveServed s;
        auto opened = s.state->get_or_open_session(id_bytes(1));
        ASSERT_TRUE(opened);
        std::shared_ptr<DocSession> live = *opened;
        // The saver runs until told to stop, so however the threads are
        // scheduled the moves and the delete each land among saves.
        std::atomic<int> saves{0};
        // The saver ends only on this flag, so nothing between its start and the join may return
        // from the test: destroying a thread that can still be joined ends the program.
        std::atomic<bool> stop{false};
        std::thread saver([&] {
            for (int i = 0; !stop.load(); ++i) {
                (void)apply_doc_ops(*live, Uuid{id_bytes(7)}, set_cell(0, 0, "edit " + std::to_string(i)));
                // Each pass first sets a new text, so there is something unsaved for this call to
                // write as long as the document lives.
                s.state->save_dirty_sessions();
                ++saves;
            }
        });
        Client c;
        // The document starts in team, so move 0 goes to moved, move 1 goes back, and so on. A
        // stray file left at the old path would turn the next move into a 409.
        const std::string paths[2] = {"moved/Shop.vantor", "team/Shop.vantor"};
        int moves = 0;
        // Runs until there are both six moves and seventy saves, so neither side can finish before
        // the other has got going.
        while (moves < 6 || saves.load() < 70) {
            const int status = move(c, s, s.doc, paths[moves % 2]).status;
            EXPECT_EQ(status, 204) << "round " << round << " move " << moves;
            if (status != 204) break;  // the saver still has to be stopped
            ++moves;
        }
        EXPECT_EQ(c.request("DELETE", s.url("/files/" + s.doc), {}, {kFilesEditor}).status, 204);
        // The wait that follows lets about twenty more save passes run after the deletion, while
        // the saver still holds the session and keeps editing it.
        const int at_delete = saves.load();
        while (saves.load() < at_delete + 20) std::this_thread::yield();
        stop = true;
        saver.join();
        // One more save from this thread, with the saver already joined, before the disk is
        // checked.
        s.state->save_dirty_sessions(true);
        // The loop can end early on a failed move; this states how many are needed for the round
        // to have tested anything.
        EXPECT_GT(moves, 2);
        EXPECT_FALSE(fs::exists(s.home.path / "team" / "Shop.vantor")) << "round " << round;
        EXPECT_FALSE(fs::exists(s.home.path / "moved" / "Shop.vantor")) << "round " << round;
        EXPECT_TRUE(live->removed());
    }
}

}  // namespace
}  // namespace collab::testing
