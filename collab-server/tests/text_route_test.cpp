// The Paper text route over a real listener: strict base64 both ways, the
// role rule, the limits and codes of the synchronisation, and the answer's
// JSON.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "collab-server/scan.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/text_route.h"
#include "platform/crdt/text_doc.h"

namespace collab::testing {
namespace {

using crdt::Bytes;
using crdt::TextDoc;
using http::base64_decode;
using http::base64_encode;

// JSON requests go over HTTP to a listener that serves one project with one paper, and the answers
// are checked by status, exact body and the text they yield in a client's own TextDoc. A request
// carries the client's state vector and perhaps an update, both in base64; the answer carries what
// the client lacks and the server's state vector. The first successful request opens the
// document's session, which the tests then inspect directly for its text and its revision count.
// The base64 codec is also tested alone, without a server.
const std::string kJson = "Content-Type: application/json";
const std::string kViewer = "Authorization: Bearer viewer-token";
const std::string kEditor = "Authorization: Bearer editor-token";
constexpr const char* kHeading = "= Quarterly report";

TEST(Base64, StrictBothWays) {
    // No bytes means the text must be refused. Zero bytes are built by count because a plain
    // string literal would end at the first one. "AB==" is refused since its two digits hold 12
    // bits for one byte and the four left over are not zero.
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"AA==", std::string(1, '\0')},
        {"AAA=", std::string(2, '\0')},
        {"AAAA", std::string(3, '\0')},
        {"aGk=", "hi"},
        {"+/8=", "\xfb\xff"},
        {"AB==", std::nullopt},     // leftover bits
        {"AAB=", std::nullopt},     // leftover bits
        {"AA", std::nullopt},       // no padding
        {"AA=", std::nullopt},      // short padding
        {"A===", std::nullopt},     // too much padding
        {"AA==AA==", std::nullopt}, // padding inside
        {"AA=A", std::nullopt},
        {"-_8=", std::nullopt},     // URL alphabet
        {"aG\nk=", std::nullopt},   // a line break
        {"aG k=", std::nullopt},
        {"aGk=\n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = base64_decode(c.text);
        ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
        // Strict decoding leaves one accepted spelling for given bytes, so encoding them must
        // return the same text.
        EXPECT_EQ(base64_encode(*got), c.text);
    }
}

// Members are destroyed in reverse order: the client and the listener go before the state, and the
// home folder last. The listener is optional because it can be built only once SetUp has made the
// state.
struct TextRoute : ::testing::Test {
    void SetUp() override {
        write_project(home.path / "Shop.vantor", doc.bytes);
        // write_project adds no paper, so the file is reopened, given one and saved again under
        // the same id.
        auto p = read_project(home.path / "Shop.vantor");
        p.papers = {projectdef::PaperRecord{"Report", kHeading, 0.5f, false, ""}};
        ASSERT_TRUE(projectdef::project_save(p, home.path / "Shop.vantor", std::nullopt, std::nullopt));
        state = std::make_shared<ServerState>(
            home.path, IdentityMap{{"viewer-token", {"u-viewer", "Vera", Role::Viewer}},
                                   {"editor-token", {"u-editor", "Ed", Role::Editor}}});
        // Must come before the first request, since the route finds the document through the
        // catalog.
        catalog::scan(*state);
        server.emplace(state);
    }
    std::string path() const { return "/files/" + projectdef::uuid_text(doc.bytes) + "/text"; }
    HttpReply post(const std::string& body, std::vector<std::string> headers = {kJson, kEditor},
                   const std::string& at = {}) {
        return client.request("POST", server->url(at.empty() ? path() : at), body, headers);
    }
    // The paper name goes in unescaped, so it must need no JSON escaping. Without an update the
    // field is left out, not sent as null.
    static std::string body(const std::string& paper, const Bytes& sv, std::optional<Bytes> update = std::nullopt) {
        std::string out = R"({"paper":")" + paper + R"(","sv":")" + base64_encode(sv) + "\"";
        if (update) out += R"(,"update":")" + base64_encode(*update) + "\"";
        return out + "}";
    }
    // The answer's two fields, decoded.
    static std::pair<Bytes, Bytes> fields(const HttpReply& r) {
        const std::string prefix = R"({"update":")";
        EXPECT_EQ(r.body.rfind(prefix, 0), 0u) << r.body;
        const std::size_t mid = r.body.find(R"(","sv":")");
        EXPECT_NE(mid, std::string::npos) << r.body;
        EXPECT_EQ(r.body.substr(r.body.size() - 2), "\"}");
        auto u = base64_decode(r.body.substr(prefix.size(), mid - prefix.size()));
        // The separator is 8 characters and the ending 2, hence mid + 8 and size - mid - 10. With
        // two values of 4 characters the body has 29, mid is 15, and the second value starts at 23
        // and is 29 - 15 - 10 = 4 long.
        auto s = base64_decode(r.body.substr(mid + 8, r.body.size() - mid - 10));
        EXPECT_TRUE(u && s) << r.body;
        return {u.value_or(Bytes{}), s.value_or(Bytes{})};
    }
    // Needs a live session, so a request must have opened the document first.
    std::uint64_t rev() const { return state->session(Uuid{doc.bytes})->text_rev(); }

    Home home;
    Uuid doc{platform::random_uuid_v4()};
    std::shared_ptr<ServerState> state;
    std::optional<HttpServer> server;
    Client client;
};

TEST_F(TextRoute, TheHeadingAndACaughtUpClient) {
    // An empty state vector says that the client has nothing, so the answer holds the whole text.
    HttpReply r = post(body("Report", {}));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/json");
    auto [update, sv] = fields(r);
    TextDoc client_doc(1);
    ASSERT_TRUE(client_doc.apply_update(update));
    EXPECT_EQ(client_doc.text(), kHeading);
    // After applying the answer the client stands exactly where the server does.
    EXPECT_EQ(client_doc.encode_state_vector(), sv);
    auto [nothing, sv2] = fields(post(body("Report", sv)));
    EXPECT_EQ(nothing, crdt::empty_update());
    EXPECT_EQ(sv2, sv);
    // A state vector that is valid base64 but no state vector: the whole
    // text, as for the empty one.
    auto [whole, sv3] = fields(post(R"({"paper":"Report","sv":"AAAA"})"));
    EXPECT_EQ(whole, update);
    // The array form reads the same.
    EXPECT_EQ(fields(post(R"(["Report",""])")).first, update);
    // Requests without an update leave the revision alone.
    EXPECT_EQ(rev(), 0u);
}

TEST_F(TextRoute, RoleRuleAndBase64Refusals) {
    TextDoc c(1);
    // A valid update, so a viewer's 403 can come from the role alone.
    const Bytes typed = c.insert(0, u"x");
    struct Case {
        std::string body;
        std::vector<std::string> headers;
        long status;
        std::string text;  // the plain-text rejection, when there is one
    } cases[] = {
        {R"({"paper":"Report","sv":""})", {kJson, kViewer}, 200, ""},
        {R"({"paper":"Report","sv":"","update":null})", {kJson, kViewer}, 200, ""},
        {R"({"paper":"Report","sv":"","update":""})", {kJson, kViewer}, 200, ""},
        {body("Report", {}, typed), {kJson, kViewer}, 403, ""},
        {R"({"paper":"Report","sv":"","update":"not base64"})", {kJson, kViewer}, 403, ""},
        {R"({"paper":"Report","sv":"","update":"AA\n=="})", {kJson, kEditor}, 400, ""},
        {R"({"paper":"Report","sv":"AA\n=="})", {kJson, kEditor}, 400, ""},
        {R"({"paper":"Report","sv":"AB=="})", {kJson, kEditor}, 400, ""},
        {R"({"paper":"Report","sv":"-_8="})", {kJson, kViewer}, 400, ""},
        {R"({"paper":"Report","sv":""})", {kJson}, 401, ""},
        {R"({"paper":"Report"})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: missing field `sv` at line 1 column 18"},
    };
    // An update that is null or empty counts as none and is open to a viewer. A viewer's
    // undecodable update gives 403 and not 400, so the role is checked before the base64. Column
    // 18 is the closing brace of the 18-character body that lacks sv.
    for (const auto& k : cases) {
        HttpReply r = post(k.body, k.headers);
        EXPECT_EQ(r.status, k.status) << k.body;
        if (k.status != 200) EXPECT_EQ(r.body, k.text) << k.body;
        if (k.text.empty() && k.status != 200) EXPECT_FALSE(r.has("content-type")) << k.body;
    }
    EXPECT_EQ(rev(), 0u);
    // The refused updates left the seeded text as it was.
    EXPECT_EQ(state->session(Uuid{doc.bytes})->paper_text("Report"), kHeading);
    // A document id of no document, and one that is no id at all.
    const std::string other = "/files/" + projectdef::uuid_text(platform::random_uuid_v4()) + "/text";
    HttpReply none = post(body("Report", {}), {kJson, kEditor}, other);
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body, "");
    // Sent without a token, yet the answer is 400 and not 401: a malformed id is refused before
    // the identity is checked.
    EXPECT_EQ(post(body("Report", {}), {kJson}, "/files/nope/text").status, 400);
}

TEST_F(TextRoute, LimitsCodesAndCounts) {
    // Opens the document, so that the session fetched next is not null.
    ASSERT_EQ(post(body("Report", {})).status, 200);
    auto session = state->session(Uuid{doc.bytes});
    // Subscribed before any update is sent, so a broadcast of one would be waiting here at the
    // end.
    auto rx = session->subscribe();
    // The largest update accepted; one byte more gives 413.
    const Bytes exact = update_of_size(1'048'576);
    Bytes over = exact;
    over.push_back(0);
    HttpReply big = post(body("Report", {}, over));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.body, "");
    EXPECT_EQ(rev(), 0u);
    // Small enough and valid base64, but not an update: 422, and no new revision.
    EXPECT_EQ(post(body("Report", {}, Bytes{1, 2, 3, 4, 5})).status, 422);
    EXPECT_EQ(rev(), 0u);
    EXPECT_EQ(post(body("Report", {}, exact)).status, 200);
    EXPECT_EQ(rev(), 1u);
    const std::string after = *session->paper_text("Report");
    // Applying the same update twice does not change the text, but the revision still rises: it
    // counts accepted updates, not changes.
    EXPECT_EQ(post(body("Report", {}, exact)).status, 200);
    EXPECT_EQ(rev(), 2u);
    EXPECT_EQ(session->paper_text("Report"), after);
    // Websocket peers hear nothing of it.
    EXPECT_FALSE(rx.try_recv().ok());
}

// No request comes before the threads, so all six compete to open the document and seed its
// heading.
TEST_F(TextRoute, ConcurrentFirstSynchronisationsSeedOnce) {
    constexpr int kClients = 6;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            // Each client needs an id of its own, here 500 to 505, or the inserts would pass for
            // the same operation.
            TextDoc c(500 + i);
            Client own;
            HttpReply r = own.request("POST", server->url(path()),
                                      body("Report", {}, c.insert(0, std::u16string(1, char16_t(u'a' + i)))),
                                      {kJson, kEditor});
            ok += r.status == 200;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kClients);
    const std::string text = *state->session(Uuid{doc.bytes})->paper_text("Report");
    // The heading's 18 characters and one letter from each of 6 clients make 24. A second seeding
    // would add another 18.
    EXPECT_EQ(text.size(), std::string(kHeading).size() + kClients) << text;
    // The letters may stand in any order among themselves, but the heading must follow them
    // unbroken.
    EXPECT_EQ(text.substr(kClients), kHeading);
}

}  // namespace
}  // namespace collab::testing
