// The window's server file workers against the real collaboration server
// on 127.0.0.1, port 0: the typed names, the new file's project, the
// create, delete and upload requests and every text their outcomes give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "collab-server/scan.h"
#include "collab-server/tests/http_support.h"
#include "src/collab/server_files.h"
#include "platform/core/uuid.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/write.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the running test's name, so tests and parallel runs
// don't share a folder. current_test_info() is null outside a running test, so a Home has to be
// built inside a test body.
struct Home {
    Home()
        : path(fs::temp_directory_path() / ("vx-server-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Process ids get reused, so a folder left by a run that died may already have this name;
        // it is emptied first so each test starts with no files.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Home() {
        // The error_code overload reports failure without throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Member order matters: home is built first because state takes its path, and destruction runs in
// reverse, so the server goes before the state and the folder is removed last.
struct Served {
    Served() {
        state = std::make_shared<collab::ServerState>(
            home.path, collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}},
                                           {"viewer-token", {"u-viewer", "Vera", collab::Role::Viewer}}});
        // The scan runs before the server is put up, so no request can reach a catalog that hasn't
        // been scanned.
        collab::catalog::scan(*state);
        server.emplace(state);
    }
    // The token alone decides who is asking: one missing from the identity map, such as "expired",
    // gets a 401. The port is read from the running server because it isn't known beforehand.
    ServerRequest as(const std::string& token) const {
        return {"127.0.0.1:" + std::to_string(server->port()), token, "peer-1"};
    }
    ServerRequest editor() const { return as("editor-token"); }
    ServerRequest viewer() const { return as("viewer-token"); }
    // Looks up in two steps, path to id and then id to entry; at() throws if the two maps
    // disagree. The entry is returned as a copy, so it stays usable after a later request changes
    // the catalog.
    std::optional<collab::CatalogEntry> entry_at(const std::string& path) const {
        return state->catalog()->with([&](const collab::Catalog& c) -> std::optional<collab::CatalogEntry> {
            auto at = c.by_path.find(path);
            if (at == c.by_path.end()) return std::nullopt;
            return c.by_id.at(at->second);
        });
    }
    Home home;
    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::testing::HttpServer> server;
};

// Turns a result into one string, so a single EXPECT_EQ covers both success and the exact text of
// a failure.
std::string error_of(const platform::Result<void>& r) { return r ? "<ok>" : r.message(); }

TEST(ServerEntryName, TypedNamesAreCheckedAndMadeServerPaths) {
    struct Case {
        std::string parent, typed;
        ServerEntryKind kind;
        // Three outcomes are told apart: a path with no refusal is accepted, no path with a text
        // is refused, and no path with an empty text is a blank name, which gets no message.
        std::optional<std::string> path;
        std::string refusal;
    };
    // The suffix test is case-sensitive, so "Budget.VANTOR" gains a second suffix while
    // "Budget.vantor" is kept. Trimming covers the no-break space U+00A0 and the ideographic space
    // U+3000 as well as plain blanks. A slash is added only when there is a parent.
    const Case cases[] = {
        {"Reports", "Q3", ServerEntryKind::Folder, "Reports/Q3", ""},
        {"", "Q3", ServerEntryKind::Folder, "Q3", ""},
        {"", "Budget", ServerEntryKind::File, "Budget.vantor", ""},
        {"", "Budget.vantor", ServerEntryKind::File, "Budget.vantor", ""},
        {"", "Budget.VANTOR", ServerEntryKind::File, "Budget.VANTOR.vantor", ""},
        {"", "  Plans  ", ServerEntryKind::Folder, "Plans", ""},
        {"", "\u00a0Plans\u3000", ServerEntryKind::File, "Plans.vantor", ""},
        {"", "a/b", ServerEntryKind::Folder, std::nullopt, "Names can't contain slashes."},
        {"", "a\\b", ServerEntryKind::File, std::nullopt, "Names can't contain slashes."},
        {"", ".hidden", ServerEntryKind::Folder, std::nullopt, "Names can't start with a dot."},
        {"", "Archive.vantor", ServerEntryKind::Folder, std::nullopt, "Folder names can't end in .vantor."},
        {"", "Archive.vantor", ServerEntryKind::File, "Archive.vantor", ""},
        {"", "    ", ServerEntryKind::Folder, std::nullopt, ""},
        {"", "", ServerEntryKind::File, std::nullopt, ""},
    };
    for (const Case& k : cases) {
        ServerEntryName out = server_entry_path(k.parent, k.typed, k.kind);
        EXPECT_EQ(out.path, k.path) << k.typed;
        EXPECT_EQ(out.refusal, k.refusal) << k.typed;
    }
    EXPECT_EQ(server_file_title("Reports/Q3.vantor"), "Q3");
    // Every trailing .vantor is dropped, not just the last one.
    EXPECT_EQ(server_file_title("Q3.vantor.vantor"), "Q3");
    EXPECT_EQ(server_file_title("Q3.VANTOR"), "Q3.VANTOR");
}

TEST(ServerUploadName, TheProjectsStemNamesTheServerFile) {
    struct Case {
        std::optional<fs::path> path;
        std::string name;
    };
    // Only the last extension is replaced, so "q3.report.vantor" keeps its inner dot, and
    // ".budget" counts as all stem. The byte 0xff never occurs in UTF-8, so that name falls back
    // to "Untitled".
    const Case cases[] = {
        {fs::path("/data/Q3 report.vantor"), "Q3 report.vantor"},
        {std::nullopt, "Untitled.vantor"},
        {fs::path("/data/Sales 2024.xlsx"), "Sales 2024.vantor"},
        {fs::path("/data/q3.report.vantor"), "q3.report.vantor"},
        {fs::path("/data/.budget"), ".budget.vantor"},
        {fs::path("/data/notes"), "notes.vantor"},
        {fs::path("/data/bad\xff.vantor"), "Untitled.vantor"},
    };
    for (const Case& k : cases) EXPECT_EQ(upload_remote_name(k.path), k.name);
    const fs::path a = upload_temp_path(), b = upload_temp_path();
    EXPECT_NE(a, b);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(a.filename().string().rfind("vantor-upload-", 0), 0u);
    EXPECT_EQ(a.filename().string().size(), std::string("vantor-upload-").size() + 36 + 7);
    // The copy is the project in the clear: its folder is ours alone.
    for (const fs::path& p : {a, b}) {
        // upload_temp_path has already created the folder when it returns. Masking with perms::all
        // leaves out the set-id and sticky bits, so just the read, write and execute bits are
        // compared.
        EXPECT_EQ(fs::status(p.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all) << p;
        fs::remove(p.parent_path());
    }
}

TEST(ServerCreateWorkers, FoldersAndFilesAreCreatedWithEachRefusalsText) {
    Served s;
    EXPECT_EQ(error_of(create_folder_worker(s.editor(), "Reports")), "<ok>");
    EXPECT_EQ(error_of(create_folder_worker(s.editor(), "Reports/Q3")), "<ok>");
    EXPECT_TRUE(fs::is_directory(s.home.path / "Reports" / "Q3"));
    EXPECT_EQ(error_of(create_folder_worker(s.editor(), "Reports")), "a folder or file with this name already exists");
    EXPECT_EQ(error_of(create_folder_worker(s.editor(), "x.vantor")), "the server rejected the folder name");
    EXPECT_EQ(error_of(create_folder_worker(s.viewer(), "V")), "you have view-only access on this server");
    EXPECT_EQ(error_of(create_folder_worker(s.as("expired"), "V")), "server returned HTTP 401 Unauthorized");

    // The two names are separate: "Budget" becomes the project's own name, checked below by
    // opening the stored file, and "Budget.vantor" is its path on the server.
    EXPECT_EQ(error_of(create_file_worker(s.editor(), "Budget", "Budget.vantor")), "<ok>");
    auto opened = projectdef::project_open((s.home.path / "Budget.vantor").string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->name, "Budget");
    // ASSERT rather than EXPECT, because the next line indexes element 0 and must not run on an
    // empty list.
    ASSERT_EQ(opened->tabs.size(), 1u);
    EXPECT_EQ(opened->tabs[0].name, "Sheet 1");
    ASSERT_EQ(opened->sheets.size(), 1u);
    ASSERT_EQ(opened->sheets[0].column_names.size(), 26u);
    EXPECT_EQ(opened->sheets[0].column_names.front(), "A");
    EXPECT_EQ(opened->sheets[0].column_names.back(), "Z");
    for (float w : opened->sheets[0].col_widths) EXPECT_EQ(w, 80.0f);
    EXPECT_EQ(opened->created_at, opened->updated_at);
    ASSERT_TRUE(s.entry_at("Budget.vantor"));
    // The creator is the user id that the identity map gives for the token, not the "peer-1" sent
    // with the request.
    EXPECT_EQ(s.entry_at("Budget.vantor")->creator, "u-editor");

    EXPECT_EQ(error_of(create_file_worker(s.editor(), "Budget", "Budget.vantor")),
              "a file with this name already exists on the server");
    EXPECT_EQ(error_of(create_file_worker(s.viewer(), "V", "V.vantor")), "you have view-only access on this server");
    EXPECT_EQ(error_of(create_file_worker(s.as("expired"), "V", "V.vantor")), "server returned HTTP 401 Unauthorized");
    // Unescaped, & and # would cut a URL query short, and + and % would be decoded into something
    // else. Finding the entry under the exact path shows that none of this happened.
    EXPECT_EQ(error_of(create_file_worker(s.editor(), "a&b#c + d%", "Reports/a&b#c + d%.vantor")), "<ok>");
    EXPECT_TRUE(s.entry_at("Reports/a&b#c + d%.vantor")) << "the path arrives whole";
}

TEST(ServerDeleteWorkers, FoldersAndFilesAreDeletedOrSayWhyNot) {
    Served s;
    ASSERT_EQ(error_of(create_folder_worker(s.editor(), "Old")), "<ok>");
    ASSERT_EQ(error_of(create_file_worker(s.editor(), "Doc", "Doc.vantor")), "<ok>");
    // Files are deleted by id and folders by path. The id is read now because the catalog lookup
    // needs the file to be present, and it is used again after the deletion.
    const std::string doc_id = platform::uuid_text(s.entry_at("Doc.vantor")->id.bytes);
    EXPECT_EQ(error_of(delete_folder_worker(s.viewer(), "Old")), "you have view-only access on this server");
    EXPECT_EQ(error_of(delete_folder_worker(s.editor(), "Old")), "<ok>");
    EXPECT_FALSE(fs::exists(s.home.path / "Old"));
    EXPECT_EQ(error_of(delete_folder_worker(s.editor(), "Old")),
              "the folder no longer exists on the server (or the server is running an older version without folder "
              "support)");
    EXPECT_EQ(error_of(delete_folder_worker(s.as("expired"), "Old")), "server returned HTTP 401 Unauthorized");
    EXPECT_FALSE(delete_file_worker(s.viewer(), doc_id));
    EXPECT_TRUE(fs::exists(s.home.path / "Doc.vantor"));
    EXPECT_TRUE(delete_file_worker(s.editor(), doc_id));
    EXPECT_FALSE(fs::exists(s.home.path / "Doc.vantor"));
    EXPECT_FALSE(delete_file_worker(s.editor(), doc_id));
    ServerRequest nowhere = s.editor();
    nowhere.server = "127.0.0.1:1";
    EXPECT_FALSE(delete_file_worker(nowhere, doc_id));
    EXPECT_NE(error_of(delete_folder_worker(nowhere, "Old")), "<ok>");
}

TEST(ServerUploadWorker, AnUploadSendsTheFileOnceAndRemovesIt) {
    Served s;
    // Checks with EXPECT because ASSERT returns without a value, which a lambda returning a path
    // can't do.
    auto write_temp = [](const projectdef::Project& p) {
        const fs::path temp = upload_temp_path();
        auto saved = projectdef::project_save(p, temp, std::nullopt, std::nullopt);
        EXPECT_TRUE(saved) << saved.message();
        return temp;
    };
    const projectdef::Project project = new_server_file_project("Q3 report");
    fs::path temp = write_temp(project);
    EXPECT_EQ(error_of(upload_worker(s.editor(), temp, "Q3 report.vantor")), "<ok>");
    EXPECT_FALSE(fs::exists(temp)) << "the temporary file is gone after success";
    ASSERT_TRUE(s.entry_at("Q3 report.vantor"));

    // The first upload removed its temporary file, so the same project is saved again. Name and
    // document id now both collide with the stored file.
    temp = write_temp(project);
    EXPECT_EQ(error_of(upload_worker(s.editor(), temp, "Q3 report.vantor")),
              "A file with this name (or the same document id) already exists on the server.");
    EXPECT_FALSE(fs::exists(temp));
    temp = write_temp(new_server_file_project("x"));
    EXPECT_EQ(error_of(upload_worker(s.viewer(), temp, "x.vantor")), "you have view-only access on this server");
    temp = write_temp(new_server_file_project("a&b#c"));
    EXPECT_EQ(error_of(upload_worker(s.editor(), temp, "a&b#c.vantor")), "<ok>");
    EXPECT_TRUE(s.entry_at("a&b#c.vantor"));

    // Too large for the server: said plainly, and nothing is sent.
    const fs::path big = upload_temp_path();
    // The unnamed stream closes at the end of this statement, so all 3,145,728 bytes are on disk
    // before the worker looks at the file.
    std::ofstream(big, std::ios::binary) << std::string(3 * 1024 * 1024, 'x');
    EXPECT_EQ(error_of(upload_worker(s.editor(), big, "Big.vantor")),
              "the project is larger than the server accepts (2 MB)");
    EXPECT_FALSE(fs::exists(big));
    EXPECT_FALSE(fs::exists(s.home.path / "Big.vantor"));

    // The folder exists but no file was written into it, so the worker reports the system's own
    // text for a missing file.
    const fs::path missing = upload_temp_path();
    EXPECT_EQ(error_of(upload_worker(s.editor(), missing, "m.vantor")), "No such file or directory");
}

}  // namespace
}  // namespace vantorix
