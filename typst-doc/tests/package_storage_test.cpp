// Package folders and downloads against a server on 127.0.0.1.
#include "typst-doc/package_storage.h"
#include "typst-doc/paper_compiler.h"
#include "typst-doc/tests/http_fixture.h"

#include "datatable/dataset/temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace typst_doc {
namespace {

namespace fs = std::filesystem;
using testing::HttpFixture;
using testing::make_tar_gz;

// Checks how packages are found in text, fetched, unpacked and reused, and how a compile depends
// on that. Each fixture test serves archives from its own local server into its own temporary
// folders, then reads both the disk and the server's list of request lines. That list is the main
// evidence: it shows whether a second download happened and whether the helper process tried to
// reach the network. Routes must be set before the prepare or compile that needs them, since an
// unknown path answers 404.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed before the function returns and a reader
// sees the whole text.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The "src" entry carries no data; it is there so that a test can see a folder entry become a
// directory.
const std::string kDemoArchive = make_tar_gz({
    {"typst.toml", '0', "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nentrypoint = \"lib.typ\"\n", ""},
    {"src", '5', "", ""},
    {"lib.typ", '0', "#let hello = [Hello from demo]\n", ""},
});

// GoogleTest builds a new fixture object for each test, so the request list starts empty and
// nothing cached by one test is found by another.
class PackageStorage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.emplace(std::move(*datatable::TempDir::create("packages-test-")));
        options_.registry_url = server_.base_url();
        options_.data_home = dir_->path() / "data";
        options_.cache_home = dir_->path() / "cache";
        // Far below the roughly ten seconds (100 waits of 100 ms) for which the server holds a
        // stalled connection, so it is the client that gives up first.
        options_.stall_limit = std::chrono::seconds(1);
        options_.connect_timeout = std::chrono::seconds(2);
    }
    // Counts downloads only: each comparison adds 0 or 1, and a CONNECT line adds nothing.
    size_t gets() const {
        size_t n = 0;
        for (const std::string& r : server_.requests()) n += r.starts_with("GET ");
        return n;
    }
    // Valid only after SetUp has filled options_, because the optional folder is dereferenced
    // unchecked.
    fs::path cache_dir(const char* name) const { return *options_.cache_folder() / "preview" / name; }

    HttpFixture server_;
    std::optional<datatable::TempDir> dir_;
    PackageStorageOptions options_;
};

// Namespace, name and the three version numbers, written "@preview/demo:0.1.0" in a Paper.
const PackageRef kDemo{"preview", "demo", 0, 1, 0};

TEST(PackageRefs, FoundInText) {
    // Two references are in an import and in plain text, one stands after a rejected one:
    // "@bad/x:1.2" has only two version numbers and must not be reported.
    const std::vector<FoundPackage> found =
        find_package_refs("#import \"@preview/demo:0.1.0\": *\n@local/my_pkg-2:10.20.30 @bad/x:1.2 @a/b:1.2.3");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].package.text(), "@preview/demo:0.1.0");
    // The position is that of the "@": "#import " takes bytes 0 to 7 and the quote byte 8.
    EXPECT_EQ(found[0].position, 9u);
    EXPECT_EQ(found[1].package.text(), "@local/my_pkg-2:10.20.30");
    EXPECT_EQ(found[2].package.text(), "@a/b:1.2.3");
}

// The second prepare has to find the unpacked folder, which shows as a request count that stays at
// 1.
TEST_F(PackageStorage, DownloadsOnceAndReuses) {
    server_.route("/preview/demo-0.1.0.tar.gz", {200, kDemoArchive});
    PaperPackageStorage storage(options_);
    platform::Result<fs::path> first = storage.prepare(kDemo);
    ASSERT_TRUE(first) << first.message();
    // The unpacked package lies at namespace, name, version below the cache folder.
    EXPECT_EQ(*first, cache_dir("demo") / "0.1.0");
    EXPECT_EQ(slurp(*first / "lib.typ"), "#let hello = [Hello from demo]\n");
    EXPECT_TRUE(fs::is_directory(*first / "src"));
    ASSERT_TRUE(storage.prepare(kDemo));
    EXPECT_EQ(gets(), 1u);
}

// Both folders hold the same package with different text, so the content read back tells which one
// was chosen.
TEST_F(PackageStorage, LocalFolderComesBeforeCache) {
    write(*options_.local_folder() / "preview/demo/0.1.0/lib.typ", "local");
    write(*options_.cache_folder() / "preview/demo/0.1.0/lib.typ", "cache");
    platform::Result<fs::path> found = PaperPackageStorage(options_).prepare(kDemo);
    ASSERT_TRUE(found);
    EXPECT_EQ(slurp(*found / "lib.typ"), "local");
    EXPECT_EQ(gets(), 0u);
}

TEST_F(PackageStorage, FailuresAndTheirMessages) {
    server_.route("/preview/plain-0.1.0.tar.gz", {200, "this is not gzip"});
    // With stall set the server sends the headers and never the body, so this download can end
    // only through the client's time limit.
    server_.route("/preview/stall-0.1.0.tar.gz", {200, "xxxxxxxx", true});
    // The body is one byte while the announced length is 600 << 20, or 629145600 bytes, so the
    // refusal has to come from the announced length.
    server_.route("/preview/huge-0.1.0.tar.gz", {200, "x", false, 600ll << 20});
    // One storage serves all the cases, so a failed package must not disturb the next one.
    const PaperPackageStorage storage(options_);
    struct Case {
        PackageRef package;
        std::string message_start;
        size_t requests;
    } cases[] = {
        {{"local", "x", 1, 0, 0}, "package not found (searched for @local/x:1.0.0)", 0},
        {{"preview", "missing", 0, 1, 0},
         "failed to download package (GET " + server_.base_url() + "/preview/missing-0.1.0.tar.gz: HTTP status 404)",
         1},
        {{"preview", "plain", 0, 1, 0}, "failed to decompress package (", 1},
        {{"preview", "stall", 0, 1, 0}, "failed to download package (GET ", 1},
        {{"preview", "huge", 0, 1, 0}, "failed to download package (package archive too large)", 1},
    };
    for (const Case& c : cases) {
        // The server's list grows over the whole test, so each case is measured against the count
        // taken just before it. The "local" package expects a difference of 0, as that namespace
        // is not downloaded.
        const size_t before = gets();
        platform::Result<fs::path> r = storage.prepare(c.package);
        ASSERT_FALSE(r) << c.package.text();
        EXPECT_TRUE(r.message().starts_with(c.message_start)) << r.message();
        EXPECT_EQ(gets() - before, c.requests) << c.package.text();
        // No package folder and no temporary folder is left behind.
        std::error_code ec;
        // The error code overload turns a folder that does not exist into an empty range instead
        // of an exception, and having no folder at all is a good outcome here.
        for (const auto& entry : fs::directory_iterator(cache_dir(c.package.name.c_str()), ec))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST_F(PackageStorage, UnsafeArchiveEntriesAreNotWritten) {
    server_.route("/preview/evil-0.1.0.tar.gz",
                  {200, make_tar_gz({{"lib.typ", '0', "ok", ""},
                                     {"link", '2', "", "/etc/passwd"},
                                     {"hard", '1', "", "lib.typ"},
                                     {"../escape.txt", '0', "out", ""},
                                     {"sub/../../escape2.txt", '0', "out", ""},
                                     {"/abs.txt", '0', "abs", ""},
                                     {"dev", '3', "", ""}})});
    platform::Result<fs::path> r = PaperPackageStorage(options_).prepare({"preview", "evil", 0, 1, 0});
    // The archive as a whole is accepted: links, the device entry, the absolute path and the paths
    // that climb out with ".." are left out one by one, and the plain file beside them is still
    // unpacked.
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(slurp(*r / "lib.typ"), "ok");
    std::vector<std::string> names;
    // The walk starts one level above the version folder, so a temporary folder left next to it
    // would be listed too.
    for (const auto& entry : fs::recursive_directory_iterator(cache_dir("evil"))) names.push_back(entry.path().string());
    const std::vector<std::string> expected = {r->string(), (*r / "lib.typ").string()};
    // Order matters in this comparison, and it is fixed: a folder is listed before its contents
    // and each level holds one entry.
    EXPECT_EQ(names, expected);
}

TEST_F(PackageStorage, TwoThreadsPreparingOnePackageBothSucceed) {
    server_.route("/preview/demo-0.1.0.tar.gz", {200, kDemoArchive});
    // Both threads call prepare on this one const object, so it has to bear concurrent use.
    const PaperPackageStorage storage(options_);
    // Each thread writes its own element and the results are read only after both joins, so no
    // lock is needed. The number of requests is not checked, since either thread may download.
    bool ok[2] = {false, false};
    std::thread a([&] { ok[0] = storage.prepare(kDemo).ok(); });
    std::thread b([&] { ok[1] = storage.prepare(kDemo).ok(); });
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
    EXPECT_EQ(slurp(cache_dir("demo") / "0.1.0/lib.typ"), "#let hello = [Hello from demo]\n");
}

TEST(PackageFolders, RelativeOrEmptyXdgValuesAreIgnored) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"HOME", {}}, {"XDG_DATA_HOME", {}}, {"XDG_CACHE_HOME", {}}};
    for (Saved& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "", 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    // Holds the empty and the relative case together: both must fall back to the folders under
    // HOME.
    PackageStorageOptions relative = package_options_from_environment();
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_CACHE_HOME", "/cache", 1);
    PackageStorageOptions absolute = package_options_from_environment();
    // The environment belongs to the whole process, so it is put back before the checks. The
    // folders compared below must therefore come from what the options took in when they were
    // made.
    for (Saved& s : saved) {
        if (s.value) ::setenv(s.name, s.value->c_str(), 1);
        else ::unsetenv(s.name);
    }
    EXPECT_EQ(relative.local_folder(), fs::path("/home/someone/.local/share/typst/packages"));
    EXPECT_EQ(relative.cache_folder(), fs::path("/home/someone/.cache/typst/packages"));
    EXPECT_EQ(absolute.local_folder(), fs::path("/data/typst/packages"));
    EXPECT_EQ(absolute.cache_folder(), fs::path("/cache/typst/packages"));
}

// The compile prepares packages through the storage, and the helper's own
// HTTP client (pointed at the test server as its proxy) never sends a
// request.
TEST_F(PackageStorage, CompilesWithPreparedPackagesAndTheHelperStaysOffline) {
    server_.route("/preview/demo-0.1.0.tar.gz", {200, kDemoArchive});
    const PaperPackageStorage storage(options_);
    HelperOptions helper = default_helper_options();
    // Any request the helper made by itself would arrive at this server and show up in requests().
    helper.blocked_proxy = server_.base_url();
    // The compiler is given the storage's address, so the storage is declared first and outlives
    // it.
    PaperCompiler compiler(helper, &storage);

    CompileOutput ok = compiler.compile(PaperWorld::of_main("#import \"@preview/demo:0.1.0\": hello\n#hello"));
    EXPECT_TRUE(ok.paper) << (ok.errors.empty() ? "" : ok.errors[0].message);

    const std::string failing = "Text\n#import \"@preview/missing:0.2.0\": *\n";
    PaperWorld world = PaperWorld::of_main(failing);
    // compile takes the world by move, while to_diagnostics needs the same text afterwards to work
    // out byte ranges.
    const PaperWorld copy = world;
    CompileOutput failed = compiler.compile(std::move(world));
    ASSERT_EQ(failed.errors.size(), 1u);
    const std::vector<PaperDiagnostic> d = to_diagnostics(copy, failed.errors);
    EXPECT_TRUE(d[0].message.starts_with("failed to download package (")) << d[0].message;
    // The range covers the reference without its quotes: "Text\n" is 5 bytes and "#import \"" is
    // 9, so it runs from 14 to 36.
    const size_t at = failing.find("@preview");
    EXPECT_EQ(d[0].range, std::make_pair(at, at + std::string("@preview/missing:0.2.0").size()));

    for (const std::string& r : server_.requests()) EXPECT_TRUE(r.starts_with("GET /preview/")) << r;
    // One request for demo in the first compile and one for missing in the second.
    EXPECT_EQ(gets(), 2u);
}

// A package that cannot be had fails the compile only where the Paper
// imports it: a mention in a comment, in raw text or in a string of data,
// and the import of another Paper of the project that this one does not
// include, leave the Paper compiling, and the helper never asks the
// network itself.
TEST_F(PackageStorage, OnlyThePapersOwnImportOfAMissingPackageFailsItsCompile) {
    const PaperPackageStorage storage(options_);
    HelperOptions helper = default_helper_options();
    helper.blocked_proxy = server_.base_url();
    PaperCompiler compiler(helper, &storage);
    const std::string missing = "@preview/missing:0.2.0";
    // This source imports the missing package but is included by no main text, so the case using
    // it must compile.
    const std::vector<std::pair<std::string, std::string>> other = {
        {"Other.typ", "#import \"" + missing + "\": *\n"}};
    const struct Case {
        std::string main;
        std::vector<std::pair<std::string, std::string>> sources;
        bool compiles;
    } cases[] = {
        {"Text\n// #import \"" + missing + "\": *\n", {}, true},
        {"/* " + missing + " */ Use `#import \"" + missing + "\"` to load it.", {}, true},
        {"#let names = (\"" + missing + "\",)\n#names.at(0)", {}, true},
        {"A Paper of its own.", other, true},
        {"// " + missing + "\n#import \"" + missing + "\": *\n", {}, false},
        {"#{\n  import \"" + missing + "\": *\n}", {}, false},
    };
    for (const Case& c : cases) {
        PaperWorld world = PaperWorld::make(c.main, c.sources, {});
        const PaperWorld copy = world;
        CompileOutput out = compiler.compile(std::move(world));
        EXPECT_EQ(static_cast<bool>(out.paper), c.compiles)
            << c.main << "\n" << (out.errors.empty() ? "" : out.errors[0].message);
        // A case that compiles has no error to locate.
        if (c.compiles) continue;
        const std::vector<PaperDiagnostic> d = to_diagnostics(copy, out.errors);
        ASSERT_EQ(d.size(), 1u) << c.main;
        EXPECT_TRUE(d[0].message.starts_with("failed to download package (")) << d[0].message;
        // Searching with the quote in front skips the mention in the comment of the fifth case;
        // adding 1 then steps over that quote to the "@".
        const size_t at = c.main.find("\"" + missing) + 1;
        EXPECT_EQ(d[0].range, std::make_pair(at, at + missing.size())) << "at the import: " << c.main;
    }
    // Whether the compiling cases ask for the archive is left open; only what may be asked for is
    // fixed.
    for (const std::string& r : server_.requests())
        EXPECT_TRUE(r.starts_with("GET /preview/missing-0.2.0.tar.gz")) << r;
}

// A package importing another: both are prepared before the compile.
TEST_F(PackageStorage, PackagesOfPackagesArePreparedToo) {
    server_.route("/preview/outer-1.0.0.tar.gz",
                  {200, make_tar_gz({{"typst.toml", '0',
                                      "[package]\nname = \"outer\"\nversion = \"1.0.0\"\nentrypoint = \"lib.typ\"\n", ""},
                                     {"lib.typ", '0', "#import \"@preview/inner:0.2.0\": inner-word\n#let word = inner-word\n",
                                      ""}})});
    server_.route("/preview/inner-0.2.0.tar.gz",
                  {200, make_tar_gz({{"typst.toml", '0',
                                      "[package]\nname = \"inner\"\nversion = \"0.2.0\"\nentrypoint = \"lib.typ\"\n", ""},
                                     {"lib.typ", '0', "#let inner-word = [deep]\n", ""}})});
    const PaperPackageStorage storage(options_);
    HelperOptions helper = default_helper_options();
    helper.blocked_proxy = server_.base_url();
    PaperCompiler compiler(helper, &storage);
    // The main text names only outer, and its assertion fails the compile unless the word defined
    // by inner arrives through it.
    CompileOutput out = compiler.compile(
        PaperWorld::of_main("#import \"@preview/outer:1.0.0\": word\n#assert.eq(word, [deep])"));
    EXPECT_TRUE(out.paper) << (out.errors.empty() ? "" : out.errors[0].message);
    // One download for each of the two archives.
    EXPECT_EQ(gets(), 2u);
    for (const std::string& r : server_.requests()) EXPECT_TRUE(r.starts_with("GET /preview/")) << r;
}

}  // namespace
}  // namespace typst_doc
