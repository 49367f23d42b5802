// Opening a server file in the window: the download from a loopback server,
// the copy under $TMPDIR/vantor-server, the cards of every failure, and the
// pending record that only the load of its own copy takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "src/collab/collab_attach.h"
#include "src/collab/server_open.h"
#include "src/collab/tests/collab_test_server.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

namespace fs = std::filesystem;
using collab_open::ServerAccess;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string, which is why a test checks that the copy exists before comparing its contents.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One leading plus is allowed, and everything else that is not a digit gives 0, including spaces
// and bytes outside ASCII. 18446744073709551615 is the largest 64-bit value and is kept; one more
// does not wrap but gives 0. A result of 0 therefore does not tell a missing header from a
// malformed one.
TEST(ServerOpenRules, TheBaseSequenceNumberIsAPlainUnsignedDecimal) {
    struct Case {
        std::optional<std::string> header;
        uint64_t seq;
    } cases[] = {
        {std::nullopt, 0},
        {"+42", 42},
        {"42", 42},
        {"0", 0},
        {"abc", 0},
        {"-1", 0},
        {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"", 0},
        {"+", 0},
        {"++1", 0},
        {" 42", 0},
        {"4\x01", 0},
        {"4\xc3\xa9", 0},
    };
    // The view points into the string held by the case, which outlives the call.
    for (const Case& c : cases)
        EXPECT_EQ(collab_open::parse_base_seq(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt),
                  c.seq)
            << (c.header ? *c.header : "(missing)");
}

// The third field, the name, decides and not the path: "Reports/Q3.vantor" gives "Q3.vantor", and
// a backslash separates just as a slash does. An id that is not in the list falls back to the id
// with .vantor added.
TEST(ServerOpenRules, TheCopyIsNamedAfterTheLastComponentOfTheListedName) {
    const std::vector<ServerFile> files{{"a", "Reports", "Reports/Q3.vantor"},
                                        {"b", "", "Reports\\Q4.vantor"},
                                        {"c", "", "plain.vantor"},
                                        {"c", "", "second.vantor"}};
    EXPECT_EQ(collab_open::local_file_name(files, "a"), "Q3.vantor");
    EXPECT_EQ(collab_open::local_file_name(files, "b"), "Q4.vantor");
    EXPECT_EQ(collab_open::local_file_name(files, "c"), "plain.vantor") << "the first listed";
    EXPECT_EQ(collab_open::local_file_name(files, "zz"), "zz.vantor");
}

// Points TMPDIR at a folder of the test, so the copies land where the tests can look, and collects
// the log lines. The mutex guards both lines and body, because the log sink and the server's
// answers may run off the test's thread.
class ServerOpen : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // Kept as an optional so that TearDown can tell a variable that was unset from one that
        // was empty.
        if (const char* t = std::getenv("TMPDIR")) old_tmp = t;
        ::setenv("TMPDIR", tmp.path.c_str(), 1);
        platform::log::set_sink([this](std::string_view l) {
            std::lock_guard lock(mutex);
            lines.emplace_back(l);
        });
        save_fixture(sheets_project({"Served"}), file("served.vantor"));
        save_fixture(sheets_project({"Other"}), file("other.vantor"));
        // The server hands out the exact bytes of a saved project, so a downloaded copy can be
        // compared byte for byte and also opened.
        body = slurp(file("served.vantor"));
    }
    void TearDown() override {
        // The sink captures this fixture, so it is taken out before anything else is torn down.
        platform::log::set_sink(nullptr);
        if (old_tmp) ::setenv("TMPDIR", old_tmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
        ProjectFixture::TearDown();
    }
    // A server answering every request with `status` and the project file.
    std::unique_ptr<TestServer> serve(int status, const std::string& reason, const std::string& headers = "") {
        TestServer::Options o;
        // The body is read at each request and not when the server is made, so a test can change
        // what the next download returns.
        o.respond = [this, status, reason, headers](const std::string&) {
            std::lock_guard lock(mutex);
            return TestServer::http_response(status, reason, body, headers);
        };
        return std::make_unique<TestServer>(std::move(o));
    }
    void open(const TestServer& server, const std::string& id, std::vector<ServerFile> files = {}) {
        ServerAccess access{server.host_port(), "tok", std::move(files)};
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { collab_open::open_server_file(a, access, id, cx); });
        // Turns the dispatcher until the download has left its pending record or there is nothing
        // more to run. A refused open never leaves a record, so the second condition and the limit
        // of 200 end the loop. The settle after it runs the load that takes the record.
        for (int i = 0; i < 200 && !state().project.pending_server_doc && dispatcher->run_until_parked(); ++i) {
        }
        settle();
    }
    // Counts lines and not occurrences: a line that holds the text twice counts once.
    size_t logged(const std::string& part) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    fs::path copies() const { return tmp.path / "vantor-server"; }

    TestFolder tmp{"vx-server-copies-"};
    // None when TMPDIR was not set before the test.
    std::optional<std::string> old_tmp;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::string body;
};

// From the server section of a signed-in window: the copy downloads, opens
// and attaches with the server's sequence number.
TEST_F(ServerOpen, ADownloadedCopyOpensInOwnerOnlyFoldersAndItsLoadAttachesIt) {
    // The header's "+42" is the value that must come out as applied_seq 42 at the end, after
    // download, load and attach.
    auto server = serve(200, "OK", "x-base-seq: +42\r\n");
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.set_collab_server(SignIn{"Ann", server->host_port(), "tok", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", true},
                            {{"doc-1", "Reports", "Reports/Q3.vantor"}}, cx);
    });
    // Signing in may move the generation itself, so the attach is measured from the value after
    // it.
    const uint64_t signed_in = state().collab_client.collab_generation;
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Takes the path through the check for unsaved changes. A prompt raised there would hold
        // the download back, so the assert below prints whether one is open.
        a.confirm_unsaved_changes(project_action::OpenServerFile{"doc-1"}, &win(), cx);
    });
    // The attach raises the generation, which makes it the signal that download and load are both
    // done. The loop gives up after 200 turns and leaves the report to the asserts.
    for (int i = 0; i < 200 && state().collab_client.collab_generation == signed_in; ++i) settle();
    const fs::path copy = copies() / "doc-1" / "Q3.vantor";
    ASSERT_TRUE(fs::exists(copy)) << "prompt: " << (main->window->active_prompt() != nullptr) << " requests "
                                  << server->requests() << " cards " << messages().size()
                                  << (messages().empty() ? std::string() : messages().back());
    EXPECT_EQ(slurp(copy), body);
    // Both levels must be 0700, the shared folder and the one of the document; masking with 0777
    // drops the file type bits from the mode.
    for (const fs::path& dir : {copies(), copies() / "doc-1"}) {
        struct stat st{};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    // The attached document's sync asks the same server afterwards.
    std::string blob;
    // Other requests may follow the download, so all heads are searched instead of the last one.
    // The blank after "blob" makes the whole path match.
    for (const std::string& head : server->request_heads())
        if (head.rfind("GET /files/doc-1/blob ", 0) == 0) blob = head;
    ASSERT_FALSE(blob.empty()) << server->last_request();
    EXPECT_NE(blob.find("Authorization: Bearer tok"), std::string::npos);
    EXPECT_EQ(names(), (std::vector<std::string>{"Served"}));
    EXPECT_FALSE(state().project.pending_server_doc) << "the load took it";
    // Exactly one more: a second attach for the same load would show here.
    EXPECT_EQ(state().collab_client.collab_generation, signed_in + 1) << "the load of the copy attaches";
    ASSERT_TRUE(state().collab_client.collab_session);
    EXPECT_EQ(state().collab_client.collab_session->doc_id, "doc-1");
    EXPECT_EQ(state().collab_client.collab_session->applied_seq, 42u);
    EXPECT_EQ(sheet_at(0, 0).read().collab.collab_sheet_id, sheet_id_for_name("Served"));
    // Ends the attached session's sender while the server, a local of this test, still exists.
    with([](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
}

TEST_F(ServerOpen, AnUnlistedIdIsWrittenAsItsIdAndASecondOpenOverwritesTheCopy) {
    auto server = serve(200, "OK");
    open(*server, "doc-2");
    const fs::path copy = copies() / "doc-2" / "doc-2.vantor";
    ASSERT_TRUE(fs::exists(copy));
    // A local change saved into the copy is gone with the next open.
    {
        // The unnamed stream is closed at the end of the statement, so the changed bytes are on
        // disk before the next open.
        std::ofstream(copy, std::ios::binary) << "changed";
    }
    {
        // The server reads body under the same lock when it answers.
        std::lock_guard lock(mutex);
        body = slurp(file("other.vantor"));
    }
    open(*server, "doc-2");
    EXPECT_EQ(slurp(copy), body);
    // The project now holds the second download's sheet, so the new copy was also loaded and not
    // just written.
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
}

// The id names a folder and the listed name gives the file, so both are checked. "a/b" is refused
// as an id even though its last component would do. The listed name "x\" has nothing behind its
// backslash, so the name in the card is empty.
TEST_F(ServerOpen, ANameThatIsNotOnePlainComponentWritesNothingAndShowsTheCard) {
    auto server = serve(200, "OK");
    struct Case {
        std::string id;
        std::string listed;  // empty: not listed
        std::string bad;
    } cases[] = {{"..", "", ".."}, {"a/b", "", "a/b"}, {"doc-3", "..", ".."}, {"doc-4", "x\\", ""}};
    for (const Case& c : cases) {
        std::vector<ServerFile> files;
        if (!c.listed.empty()) files.push_back({c.id, "", c.listed});
        open(*server, c.id, files);
        const std::string card = "Failed to open server file: the server's name \"" + c.bad + "\" is not a plain file name";
        EXPECT_EQ(messages().back(), card) << c.id;
    }
    // The count spans all four cases, since they share one server.
    EXPECT_EQ(server->requests(), 0) << "nothing is fetched for a name that cannot be written";
    EXPECT_FALSE(fs::exists(copies())) << "nothing is written anywhere";
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
}

TEST_F(ServerOpen, ARefusedDownloadShowsTheCardAndOneWarningAndLeavesTheProject) {
    // The 404 carries the complete project file as its body, so the status alone must stop it from
    // being written and opened.
    auto server = serve(404, "Not Found");
    open(*server, "doc-5");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Failed to open server file: HTTP 404 Not Found");
    EXPECT_EQ(logged("collab: failed to open server doc: HTTP 404 Not Found"), 1u);
    // Counts every warning logged during the test, so a second one in other words would be noticed
    // as well.
    EXPECT_EQ(logged("WARN"), 1u);
    EXPECT_FALSE(state().project.pending_server_doc);
    // The status is judged before the document's folder is made.
    EXPECT_FALSE(fs::exists(copies() / "doc-5"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1"}));
}

// The copies' folders must be ours: a link planted in their place is
// refused, and so is a link at the copy's own name.
TEST_F(ServerOpen, ALinkInPlaceOfAFolderOrTheCopyIsRefused) {
    // The link leads to an existing folder, so a check that follows links would find nothing wrong
    // with it.
    fs::create_directories(tmp.path / "elsewhere");
    fs::create_directory_symlink(tmp.path / "elsewhere", copies());
    auto refused = collab_open::write_server_copy(copies(), "d", "f.vantor", "x");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("is a symbolic link"), std::string::npos) << refused.message();
    // Removes the link and not the folder behind it; the next write then creates the folders
    // itself.
    fs::remove(copies());
    ASSERT_TRUE(collab_open::write_server_copy(copies(), "d", "f.vantor", "x"));
    fs::remove(copies() / "d" / "f.vantor");
    // The link's target does not exist, so its absence afterwards shows that the write did not go
    // through the link.
    fs::create_symlink(tmp.path / "elsewhere" / "target", copies() / "d" / "f.vantor");
    EXPECT_FALSE(collab_open::write_server_copy(copies(), "d", "f.vantor", "y"));
    EXPECT_FALSE(fs::exists(tmp.path / "elsewhere" / "target")) << "nothing written through the link";
}

// Two opens overlapping: the pending record is taken by the newest load,
// and attaches only when that load is of its own copy.
TEST_F(ServerOpen, AnOverlappingOpenNeverAttachesTheOtherDocument) {
    const fs::path copy = file("served.vantor");
    // The record is set by hand as a finished download would leave it, naming the copy it belongs
    // to. Both loads start in the same update, so the second replaces the first: other.vantor is
    // the newest, takes the record, and does not attach because its path is not the record's.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.pending_server_doc = PendingServerDoc{"doc-6", 7, copy};
        a.open_project_at_path(copy, std::nullopt, cx);
        a.open_project_at_path(file("other.vantor"), std::nullopt, cx);
    });
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(state().collab_client.collab_generation, 0u) << "no attach";
    EXPECT_FALSE(state().project.pending_server_doc);

    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The same two loads in the other order. The newest is now the copy named by the record,
        // so this one attaches and the generation goes from 0 to 1.
        a.open_project_at_path(file("other.vantor"), std::nullopt, cx);
        a.project.pending_server_doc = PendingServerDoc{"doc-7", 7, copy};
        a.open_project_at_path(copy, std::nullopt, cx);
    });
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Served"}));
    EXPECT_EQ(state().collab_client.collab_generation, 1u) << "the load of its own copy attaches";
}

}  // namespace
}  // namespace vantorix::testing
