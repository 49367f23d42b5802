// The connection check and the server listing against loopback servers:
// the outcomes a user sees, the role header and the file list's shape.
#include "src/collab/server_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "src/collab/collab_tls.h"
#include "src/collab/modal_connect.h"
#include "src/collab/tests/collab_test_server.h"

namespace vantorix {
namespace {

using testing::TestServer;

// One body holds both entry forms, an object with named keys and a plain array in the order
// doc_id, path, name. The object's extra "role" key is ignored: the first entry says editor, yet
// the viewer header alone decides can_edit.
constexpr const char* kTwoFiles =
    R"([{"doc_id":"d1","path":"a/x.vantor","name":"x.vantor","role":"editor"},["d2","y.vantor","y.vantor"]])";

// Runs the worker directly on the calling thread, so the whole exchange is over when this returns
// and the server's last request can be read at once. The fixed id is the one expected back in the
// x-peer-id header.
ConnectionCheckResult check(const std::string& link_text) {
    auto link = parse_invite_link(link_text);
    EXPECT_TRUE(link) << link_text;
    return connection_check_worker(connection_check_job(*link, "5f0c2a1e-8d7b-4c1f-9e2a-3b4c5d6e7f80"));
}

// The extra headers go in as raw text, so a caller ends each header line with \r\n itself.
TestServer::Options answering(int status, std::string reason, std::string body, std::string headers = "") {
    TestServer::Options o;
    o.status = status;
    o.reason = std::move(reason);
    o.body = std::move(body);
    o.extra_headers = std::move(headers);
    return o;
}

// Drives one request per case through link parsing, job and worker. The 599 case sends the reason
// "Odd" but expects "<unknown status code>", so the text shown comes from the status number and
// not from the server's reason phrase. A 200 whose list cannot be read is a failure too, and names
// the entry and key at fault.
TEST(ConnectionCheck, EachAnswerGivesItsOutcome) {
    struct Case {
        TestServer::Options server;
        bool ok;
        bool can_edit;
        std::string text;
    } cases[] = {
        {answering(200, "OK", kTwoFiles), true, true, ""},
        {answering(200, "OK", kTwoFiles, "x-your-role: viewer\r\n"), true, false, ""},
        {answering(200, "OK", kTwoFiles, "X-Your-Role: Viewer\r\n"), true, true, ""},
        {answering(200, "OK", kTwoFiles, "x-your-role: host\r\n"), true, true, ""},
        {answering(401, "Unauthorized", "{}"), false, true, "The server rejected this token."},
        {answering(403, "Forbidden", "{}"), false, true, "The server rejected this token."},
        {answering(500, "Internal Server Error", "oops"), false, true,
         "The server returned HTTP 500 Internal Server Error."},
        {answering(599, "Odd", "oops"), false, true, "The server returned HTTP 599 <unknown status code>."},
        {answering(200, "OK", R"([{"doc_id":"d1","path":"p"}])"), false, true, "file list: entry 0 has no \"name\""},
    };
    for (auto& c : cases) {
        // A new server for each case, so last_request below can only be this case's request.
        TestServer server(c.server);
        ConnectionCheckResult r = check("vantor://" + server.host_port() + "/#tok");
        EXPECT_EQ(r.ok, c.ok) << c.server.status << " " << c.server.extra_headers;
        EXPECT_FALSE(r.untrusted);
        EXPECT_EQ(r.text, c.text);
        // The role and the files are compared only for an accepted answer; the can_edit column of
        // the failing cases is filler.
        if (c.ok) {
            EXPECT_EQ(r.can_edit, c.can_edit) << c.server.extra_headers;
            EXPECT_EQ(r.files, (std::vector<ServerFile>{{"d1", "a/x.vantor", "x.vantor"}, {"d2", "y.vantor", "y.vantor"}}));
        }
        // The link's fragment "#tok" must travel as the bearer token and not as part of the path.
        // A find at position 0 by rfind is a prefix test.
        std::string head = server.last_request();
        EXPECT_EQ(head.rfind("GET /files HTTP/1.1", 0), 0u) << head;
        EXPECT_NE(head.find("Authorization: Bearer tok\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("x-peer-id: 5f0c2a1e-8d7b-4c1f-9e2a-3b4c5d6e7f80\r\n"), std::string::npos) << head;
    }
}

TEST(ConnectionCheck, AClosedPortCannotBeReached) {
    // The port is taken from a server that did listen, then the inner scope closes it before the
    // check runs. That gives a port number with no listener without picking one by hand.
    int port = 0;
    {
        TestServer gone(answering(200, "OK", "[]"));
        port = gone.port();
    }
    ConnectionCheckResult r = check("vantor://127.0.0.1:" + std::to_string(port) + "/#tok");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.untrusted);
    EXPECT_EQ(r.text, kCannotReachServer);
}

TEST(ConnectionCheck, AListenerThatNeverAnswersIsUnreachableAfterTheLimit) {
    TestServer::Options o;
    o.silent = true;
    TestServer silent(o);
    ConnectionCheckResult r = check("vantor://" + silent.host_port() + "/#tok");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, kCannotReachServer);
    // The request did reach the listener, so the failure comes from waiting for the answer, and it
    // is not sent a second time.
    EXPECT_EQ(silent.requests(), 1);
}

TEST(ConnectionCheck, AnUnknownSelfSignedCertificateAsksForTrustAndIsPinnedByTheUser) {
    namespace fs = std::filesystem;
    // The pins go to a file of this process, removed first: a leftover pin for the same address
    // would change the outcome of the first check.
    fs::path pins = fs::temp_directory_path() / ("check-pins-" + std::to_string(::getpid()) + ".json");
    fs::remove(pins);
    ::setenv("VANTORIX_COLLAB_PINS", pins.c_str(), 1);
    // The options take bare pointers from get(), so key and cert are declared before the server
    // and are destroyed after it.
    auto key = testing::make_key();
    auto cert = testing::make_cert(key.get(), {});
    auto o = answering(200, "OK", kTwoFiles);
    o.key = key.get();
    o.cert = cert.get();
    TestServer server(o);

    ConnectionCheckResult first = check("vantors://" + server.host_port() + "/#tok");
    ASSERT_FALSE(first.ok);
    ASSERT_TRUE(first.untrusted);
    // When untrusted is set, text carries the certificate's fingerprint instead of a message,
    // ready for the prompt and for pinning.
    EXPECT_EQ(first.text, collab_tls::cert_fingerprint(cert.get()));
    std::string prompt = trust_prompt(first.text);
    // Measures what stands between the first and the last line break of the prompt. With no break
    // both are npos and with one they are the same position, so the assert catches both; a further
    // break elsewhere in the prompt would change the count.
    size_t a = prompt.find('\n'), b = prompt.rfind('\n');
    ASSERT_NE(a, b);
    EXPECT_EQ(b - a - 1, 95u);

    // The pin is stored under the https form of the address while the link says vantors. The
    // second check succeeds only if both lead to the same key, since server and certificate are
    // unchanged.
    collab_tls::save_cert_pins(collab_tls::pin_key("https://" + server.host_port()), first.text);
    ConnectionCheckResult second = check("vantors://" + server.host_port() + "/#tok");
    EXPECT_TRUE(second.ok) << second.text;
    EXPECT_EQ(second.files.size(), 2u);
    ::unsetenv("VANTORIX_COLLAB_PINS");
    fs::remove(pins);
}

TEST(ServerListing, FoldersAreOptionalAndTheFileListMustBeWhole) {
    struct Case {
        std::string files_answer;
        std::string folders_answer;
        std::optional<std::vector<std::string>> folders;  // none: the listing fails
    } cases[] = {
        {TestServer::http_response(200, "OK", kTwoFiles, "x-your-role: viewer\r\n"),
         TestServer::http_response(200, "OK", R"( ["a", "a/b"] )"), std::vector<std::string>{"a", "a/b"}},
        {TestServer::http_response(200, "OK", kTwoFiles), TestServer::http_response(404, "Not Found", "no such route"),
         std::vector<std::string>{}},
        {TestServer::http_response(200, "OK", kTwoFiles), TestServer::http_response(200, "OK", R"(["a"] x)"),
         std::vector<std::string>{}},
        {TestServer::http_response(404, "Not Found", R"({"error":"x"})"), "", std::nullopt},
        {TestServer::http_response(200, "OK", R"([{"doc_id":"d","path":"p"}])"), "", std::nullopt},
    };
    for (const auto& c : cases) {
        TestServer::Options o;
        // Answers by path, since one listing asks for files and folders separately. The lambda
        // refers to the loop's case, which outlives the server of the same turn.
        o.respond = [&](const std::string& head) {
            return head.starts_with("GET /folders") ? c.folders_answer : c.files_answer;
        };
        TestServer server(o);
        // The 7 is handed in with the request and comes back in the result, which is how
        // listing_is_current tells this reply from one asked for under another number.
        auto result = list_server_worker({server.host_port(), "tok", "peer", 7});
        ASSERT_EQ(result.has_value(), c.folders.has_value()) << c.files_answer;
        // The assert above made sure that a missing result was expected here, so there is nothing
        // left to compare.
        if (!result) continue;
        EXPECT_EQ(result->files.size(), 2u);
        EXPECT_EQ(result->folders, *c.folders);
        // The expectation is read from the answer itself: "viewer" occurs in it only when the role
        // header was added.
        EXPECT_EQ(result->can_edit, c.files_answer.find("viewer") == std::string::npos);
        EXPECT_TRUE(listing_is_current(*result, 7));
        EXPECT_FALSE(listing_is_current(*result, 8));  // a reply of an earlier sign-in
    }
}

TEST(ServerListing, TheFileListReadsBothEntryForms) {
    auto files = parse_server_files(R"([{"name":"n","doc_id":"d","path":"p"},["d2","p2","n2"]])");
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<ServerFile>{{"d", "p", "n"}, {"d2", "p2", "n2"}}));
    EXPECT_TRUE(parse_server_files("[]")->empty());
    // One bad entry or any text after the closing bracket refuses the whole list, so a caller
    // never gets part of it. In order: an object around the list, an array of two, a numeric id,
    // an unclosed bracket, trailing text.
    for (const char* bad : {R"({"files":[]})", R"([["d","p"]])", R"([{"doc_id":1,"path":"p","name":"n"}])", "[", "[] x"})
        EXPECT_FALSE(parse_server_files(bad)) << bad;
}

// A missing or unfamiliar role counts as able to edit. The comparison is exact, with no trimming
// and no folding of case, so even "viewer" with one control byte behind it is not the viewer role.
TEST(ServerListing, OnlyTheExactViewerRoleIsViewOnly) {
    EXPECT_FALSE(role_can_edit("viewer"));
    for (std::optional<std::string> role : {std::optional<std::string>(), std::optional<std::string>("Viewer"),
                                            std::optional<std::string>("editor"), std::optional<std::string>(""),
                                            std::optional<std::string>("viewer\x01")})
        EXPECT_TRUE(role_can_edit(role)) << role.value_or("(none)");
}

TEST(SignIn, TheOwnColourMixesNameServerAndWindow) {
    EXPECT_EQ(collab_color_index("Alice", "127.0.0.1:8788", 1), 10);
    // Two different names give the same index here, so equal colours do not mean the same user.
    EXPECT_EQ(collab_color_index("Alice", "127.0.0.1:8788", 1), collab_color_index("Bobby", "127.0.0.1:8788", 1));
    // A very long name and a large window number must still land inside the range 0 to 11.
    EXPECT_LT(collab_color_index(std::string(300, 'x'), "s", 0xfffffff), 12);
}

}  // namespace
}  // namespace vantorix
