// The HTTP API over a real listener on 127.0.0.1: routing, extraction and
// its rejections, bearer checks and the role gate, then each route.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "collab-server/scan.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"
#include "projectdef/xlsx/read.h"

namespace collab::testing {
namespace {

// The same id as kDoc below, in bytes: the fixture writes the project with these and the URLs use
// the text, so the two must change together.
const platform::UuidBytes kDocBytes = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef,
                                       0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const std::string kDoc = "12345678-9abc-4def-8123-456789abcdef";
const std::string kJson = "Content-Type: application/json";
const std::string kViewer = "Authorization: Bearer viewer-token";
const std::string kEditor = "Authorization: Bearer editor-token";
const std::string kHost = "Authorization: Bearer host-token";

// Keyed by token. Two tokens share the user u-editor, so a test can tell ownership by user from
// ownership by token. The " spaced" key starts with a blank and its user has an empty name;
// "Admin" differs from the host's "admin" by case alone. The bearer and presence tests depend on
// these oddities.
IdentityMap identities() {
    return {{"viewer-token", {"u-viewer", "Vera", Role::Viewer}},
            {"editor-token", {"u-editor", "Ed", Role::Editor}},
            {"editor-token-2", {"u-editor", "Ed", Role::Editor}},
            {"host-token", {"u-host", "admin", Role::Host}},
            {" spaced", {"u-spaced", "", Role::Editor}},
            {"Admin-token", {"u-admin2", "Admin", Role::Editor}}};
}

// A server with one project, team/Shop.vantor, in its catalog. The member order matters: members
// are destroyed in reverse, so the server stops before the state and the home directory go.
struct Served {
    explicit Served(http::RouterOptions options = {}) {
        // Must come before the scan, which picks the project up from the directory.
        write_project(home.path / "team" / "Shop.vantor", kDocBytes);
        state = std::make_shared<ServerState>(home.path, identities());
        catalog::scan(*state);
        // Makes u-editor the owner, so the listing puts the file under "Own" for that user and
        // under "Org" for the viewer.
        state->catalog()->with([](Catalog& c) {
            for (auto& [id, entry] : c.by_id) entry.creator = "u-editor";
        });
        server.emplace(state, std::move(options));
    }
    std::string url(const std::string& path) const { return server->url(path); }
    Home home;
    std::shared_ptr<ServerState> state;
    std::optional<HttpServer> server;
};

// json_append_id writes the id with its JSON quotes; cutting one character off each end leaves the
// bare 36 characters.
std::string id_text(const Uuid& id) {
    std::string out;
    json_append_id(out, id);
    return out.substr(1, out.size() - 2);
}

// The id is worked out from the name "Sales", so it still addresses that sheet after a rename.
std::string sales() { return id_text(sheet_id_for_name("Sales")); }

// Sets a cell in column 0. The value goes into the JSON unescaped, so it must hold no quotes,
// backslashes or control characters.
std::string cell_op(std::uint32_t row, const std::string& value, const std::string& sheet = sales()) {
    return R"({"op":"CellSet","sheet":")" + sheet + R"(","row":)" + std::to_string(row) + R"(,"col":0,"value":")" +
           value + R"("})";
}

// Joins ready-made operations with commas: two of them give "ops":[a,b] and none gives "ops":[],
// which is still a valid batch. The origin defaults to the document's id merely because that is a
// UUID at hand.
std::string batch(const std::vector<std::string>& ops, const std::string& origin = kDoc) {
    std::string out = R"({"origin":")" + origin + R"(","ops":[)";
    for (std::size_t i = 0; i < ops.size(); ++i) out += (i ? "," : "") + ops[i];
    return out + "]}";
}

std::string edit_body(const std::string& cell = "West", const std::string& origin = kDoc) {
    return batch({cell_op(0, cell)}, origin);
}

HttpReply post(Client& c, const Served& s, const std::string& path, const std::string& body,
               std::vector<std::string> headers) {
    return c.request("POST", s.url(path), body, headers);
}

// No request here carries a token. A 401 therefore shows that path and method matched a route that
// wants one, while 404 and 405 are settled earlier.
TEST(HttpRouter, PathsAndMethodsAreAnsweredBeforeAnyToken) {
    Served s;
    Client c;
    struct Case {
        std::string method, path;
        long status;
        std::string allow;
    };
    // The allow texts are compared whole, so the order of the methods counts too. "/file" and
    // "/files/{id}/edit/more" show that a path must match in full, neither shortened nor extended.
    const Case cases[] = {
        {"DELETE", "/files/create", 405, "POST"},
        {"PUT", "/files", 405, "GET,HEAD"},
        {"POST", "/folders", 405, "GET,HEAD,DELETE"},
        {"OPTIONS", "/healthz", 405, "GET,HEAD"},
        {"OPTIONS", "/files/" + kDoc + "/edit", 405, "POST"},
        {"GET", "/files/" + kDoc, 405, "DELETE"},
        {"DELETE", "/healthz", 405, "GET,HEAD"},
        {"POST", "/status", 405, "GET,HEAD"},
        {"GET", "/file", 404, ""},
        {"POST", "/files/" + kDoc + "/edit/more", 404, ""},
        {"GET", "/files/" + kDoc + "/nothing", 404, ""},
        {"GET", "/", 404, ""},
        {"GET", "/status", 401, ""},
        {"GET", "/files", 401, ""},
        {"GET", "/folders", 401, ""},
    };
    for (const Case& k : cases) {
        HttpReply r = c.request(k.method, s.url(k.path));
        EXPECT_EQ(r.status, k.status) << k.method << " " << k.path;
        EXPECT_EQ(r.header("allow"), k.allow) << k.method << " " << k.path;
        EXPECT_EQ(r.body, "") << k.method << " " << k.path;
        EXPECT_FALSE(r.has("www-authenticate"));
        EXPECT_FALSE(r.has("access-control-allow-origin"));
    }
    HttpReply health = c.request("GET", s.url("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    EXPECT_EQ(health.header("content-type"), "text/plain; charset=utf-8");
    HttpReply head = c.request("HEAD", s.url("/healthz"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

TEST(HttpRouter, ADocumentIdInEachFormReachesOneDocument) {
    Served s;
    Client c;
    // Gives the document batch 1, so that each spelling of the id below has something to find in
    // the feed.
    ASSERT_EQ(post(c, s, "/files/" + kDoc + "/edit", edit_body(), {kJson, kEditor}).body, R"({"seq":1})");
    std::string upper = kDoc;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string bare;
    for (char ch : kDoc)
        if (ch != '-') bare += ch;
    // Plain, without dashes, in braces, as a URN, in upper case, and with the braces
    // percent-encoded; the last form works because the path segment is decoded before the id is
    // parsed.
    for (const std::string& form : {kDoc, bare, "{" + kDoc + "}", "urn:uuid:" + kDoc, upper, "%7B" + kDoc + "%7D"}) {
        HttpReply r = c.request("GET", s.url("/files/" + form + "/ops"), {}, {kViewer});
        EXPECT_EQ(r.status, 200) << form;
        EXPECT_NE(r.body.find(R"("seq":1)"), std::string::npos) << form << ": " << r.body;
    }
    // Six spellings, one session: had any of them been taken for a different document, the count
    // would be higher or the request would have failed.
    EXPECT_EQ(s.state->live_sessions(), 1u);

    // Refused before the token is looked at.
    HttpReply nope = c.request("GET", s.url("/files/nope/ops"));
    EXPECT_EQ(nope.status, 400);
    EXPECT_EQ(nope.header("content-type"), "text/plain; charset=utf-8");
    // rfind with position 0 tests for a prefix. The parser's own reason follows the last colon and
    // is left open.
    EXPECT_EQ(nope.body.rfind("Invalid URL: Cannot parse `doc_id` with value `nope`: UUID parsing failed: ", 0), 0u)
        << nope.body;
    // %FF decodes to a byte that cannot occur in UTF-8. The body is broken JSON as well, so the
    // answer also shows that the path is read before the body.
    HttpReply utf = c.request("POST", s.url("/files/%FF/edit"), "{", {kJson});
    EXPECT_EQ(utf.status, 400);
    EXPECT_EQ(utf.body, "Invalid URL: Invalid UTF-8 in `doc_id`");
}

TEST(HttpRouter, BodiesAreTakenApartWithTheirRejections) {
    Served s;
    Client c;
    const std::string edit = "/files/" + kDoc + "/edit";
    struct Case {
        std::string body;
        std::vector<std::string> headers;
        long status;
        std::string starts;
    };
    // 128 nested arrays, one more than the parser accepts. At 127 the text parses and then fails
    // for its type, so the status moves from 400 to 422.
    std::string deep(128, '[');
    deep += std::string(128, ']');
    const std::string good = edit_body();
    // The status tells how far the body got: 415 for a missing or wrong content type, 400 for text
    // that is not acceptable JSON, 422 for JSON of the wrong shape. "Content-Type:" strips the
    // header curl would add, so that request has none at all.
    const Case cases[] = {
        {good, {"Content-Type: text/plain"}, 415, "Expected request with `Content-Type: application/json`"},
        {good, {"Content-Type:"}, 415, "Expected request with `Content-Type: application/json`"},
        {"", {kJson}, 400, "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
        {"\"x\"", {kJson}, 422, "Failed to deserialize the JSON body into the target type: invalid type: string"},
        {"7", {kJson}, 422, "Failed to deserialize the JSON body into the target type: invalid type: integer `7`"},
        {deep, {kJson}, 400, "Failed to parse the request body as JSON: [0]"},
        {good + "x", {kJson}, 400, "Failed to parse the request body as JSON: trailing characters"},
        {"{}", {kJson}, 422, "Failed to deserialize the JSON body into the target type: missing field `origin`"},
        {R"({"origin":")" + kDoc + R"("})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: missing field `ops`"},
        {R"({"origin":"nope","ops":[]})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: origin: UUID parsing failed: "},
        {R"({"origin":5,"ops":[]})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: origin: invalid type: integer `5`, expected a "
         "formatted UUID string"},
        {R"({"origin":")" + kDoc + R"(","ops":{}})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: ops: invalid type: map, expected a sequence"},
        {R"([")" + kDoc + R"("])", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: invalid length 1, expected struct EditBody with 2 "
         "elements"},
    };
    HttpReply nested = post(c, s, edit, deep, {kJson});
    // The limit is hit at the 128th opening bracket, hence column 128.
    EXPECT_NE(nested.body.find(": recursion limit exceeded at line 1 column 128"), std::string::npos) << nested.body;
    std::string deep127(127, '[');
    deep127 += std::string(127, ']');
    EXPECT_EQ(post(c, s, edit, deep127, {kJson}).status, 422) << "127 levels read";
    for (const Case& k : cases) {
        HttpReply r = post(c, s, edit, k.body, k.headers);  // no token: the body is refused first
        EXPECT_EQ(r.status, k.status) << k.body.substr(0, 60);
        EXPECT_EQ(r.body.rfind(k.starts, 0), 0u) << r.body;
        EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    }
    // A charset parameter after the media type is accepted. The 401 shows that the body passed and
    // just the token was missing; this request takes no number, so the accepted ones below count
    // 1, 2, 3.
    EXPECT_EQ(post(c, s, edit, good, {"Content-Type: application/json; charset=utf-8"}).status, 401);
    EXPECT_EQ(post(c, s, edit, good, {"Content-Type: application/json; charset=utf-8", kEditor}).status, 200);
    // The positional form: origin first, then the operations. An empty list still takes a number.
    EXPECT_EQ(post(c, s, edit, R"([")" + kDoc + R"(",[]])", {kJson, kEditor}).body, R"({"seq":2})");
    // A field the route does not know is skipped, along with everything nested in it.
    EXPECT_EQ(post(c, s, edit, R"({"x":{"y":[1]},"origin":")" + kDoc + R"(","ops":[]})", {kJson, kEditor}).body,
              R"({"seq":3})");
}

TEST(HttpRouter, BodiesUpTo2MiBAreReadAlsoChunked) {
    Served s;
    const std::string edit = "/files/" + kDoc + "/edit";
    const std::string good = edit_body();
    // JSON allows blanks after the value, so padding brings the body to exactly the limit while it
    // stays a valid edit.
    std::string exact = good + std::string(http::kMaxBodyBytes - good.size(), ' ');
    // Pins the limit itself, 2 * 1024 * 1024, so that a changed constant fails here and does not
    // silently move the test along.
    ASSERT_EQ(exact.size(), 2'097'152u);
    for (bool chunked : {false, true}) {
        // An empty "Expect:" stops curl from announcing a large body and waiting for a 100
        // Continue; the body is sent straight away.
        std::vector<std::string> headers = {kJson, kEditor, "Expect:"};
        // A chunked body declares no length, so the limit can be noticed only by counting the
        // bytes as they arrive.
        if (chunked) headers.push_back("Transfer-Encoding: chunked");
        Client c;
        HttpReply fits = post(c, s, edit, exact, headers);
        EXPECT_EQ(fits.status, 200) << chunked << " " << fits.body;
        // One blank more than the limit. The content would still parse, so size is the sole ground
        // for refusing it.
        HttpReply over = post(c, s, edit, exact + " ", headers);
        EXPECT_EQ(over.status, 413) << chunked;
        EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");
    }
    // Over the limit without a token is still the body's answer.
    Client c;
    EXPECT_EQ(post(c, s, edit, exact + " ", {kJson}).status, 413);
}

// A body whose declared length is over the limit is only refused for its
// size once everything read before it has passed: the path, the method,
// the document id, the query and the content type keep their own answers,
// chunked or not.
TEST(HttpRouter, InputsBeforeAnOversizedBodyAnswerFirst) {
    Served s;
    // One byte too many and nothing but blanks, so no JSON route could accept it either.
    const std::string over(http::kMaxBodyBytes + 1, ' ');
    struct Case {
        std::string method, path;
        std::vector<std::string> headers;
        long status;
        std::string body;  // the answer's text, from its start
    };
    // The first eight cases stop at the path, the method, the id, the query or the content type.
    // The last two pass all of those and get the 413. The presence case sets no content type, so
    // curl sends its form type, which is refused just as text/plain is.
    const Case cases[] = {
        {"POST", "/files/not-a-uuid/edit", {kJson}, 400,
         "Invalid URL: Cannot parse `doc_id` with value `not-a-uuid`: "},
        {"POST", "/files/" + kDoc + "/edit", {"Content-Type: text/plain"}, 415,
         "Expected request with `Content-Type: application/json`"},
        {"POST", "/files/" + kDoc + "/presence", {}, 415, "Expected request with `Content-Type: application/json`"},
        {"POST", "/files/create", {kEditor}, 400, "Failed to deserialize query string: missing field `path`"},
        {"POST", "/folders/create?path=a&path=b", {kEditor}, 400,
         "Failed to deserialize query string: duplicate field `path`"},
        {"DELETE", "/folders", {kEditor}, 400, "Failed to deserialize query string: missing field `path`"},
        {"POST", "/nowhere", {}, 404, ""},
        {"PUT", "/files", {}, 405, ""},
        {"POST", "/files/" + kDoc + "/edit", {kJson}, 413, "Failed to buffer the request body: length limit exceeded"},
        {"POST", "/files/create?path=big.vantor", {kEditor}, 413,
         "Failed to buffer the request body: length limit exceeded"},
    };
    for (bool chunked : {false, true}) {
        for (const Case& k : cases) {
            std::vector<std::string> headers = k.headers;
            headers.push_back("Expect:");
            if (chunked) headers.push_back("Transfer-Encoding: chunked");
            // A client per case, so that a connection on which part of the large body may be
            // unread is not reused for the next one.
            Client c;
            HttpReply r = c.request(k.method, s.url(k.path), over, headers);
            EXPECT_EQ(r.status, k.status) << k.method << " " << k.path << (chunked ? " chunked" : "");
            EXPECT_EQ(r.body.rfind(k.body, 0), 0u) << k.method << " " << k.path << ": " << r.body;
        }
    }
    // The refused creates left no trace: the catalog still holds the fixture's one project, and
    // neither the file nor the folder is on disk.
    EXPECT_EQ(s.state->catalog()->with([](const Catalog& c) { return c.by_id.size(); }), 1u);
    EXPECT_FALSE(fs::exists(s.home.path / "big.vantor"));
    EXPECT_FALSE(fs::exists(s.home.path / "a"));
}


TEST(HttpBearer, OnlyBearerAndAStoredTokenExactlyAuthenticate) {
    Served s;
    Client c;
    struct Case {
        std::string header;
        long status;
    };
    // The scheme is matched with its case, exactly one blank follows it, and the rest is compared
    // whole as the token. So "editor-toke", one letter short, and "editor-tokenn", one letter
    // long, both fail.
    const Case cases[] = {
        {"Authorization: Bearer editor-token", 200},
        {"Authorization: bearer editor-token", 401},
        {"Authorization: Bearer", 401},
        {"Authorization: Bearer editor-tok\xC3\xA9n", 401},
        {"Authorization: Bearer editor-toke", 401},
        {"Authorization: Bearer editor-tokenn", 401},
        {"Authorization: Bearer  spaced", 200},  // two blanks: the token begins with one
        {"Authorization: Bearer spaced", 401},
        {"Authorization: Basic editor-token", 401},
        {"Authorization: Bearer unknown", 401},
    };
    for (const Case& k : cases) {
        HttpReply r = c.request("GET", s.url("/status"), {}, {k.header});
        EXPECT_EQ(r.status, k.status) << k.header;
        if (k.status == 401) EXPECT_EQ(r.body, "");
    }
    const std::string edit = "/files/" + kDoc + "/edit";
    // A known token with too low a role gets 403, as opposed to the 401 for an unknown one.
    EXPECT_EQ(post(c, s, edit, edit_body(), {kJson, kViewer}).status, 403);
    EXPECT_EQ(s.state->live_sessions(), 0u) << "a refused caller opens nothing";
    const std::string text = "/files/" + kDoc + "/text";
    // The text route serves reads and writes alike. Without an update, or with an empty one, it is
    // a read that a viewer may make; a non-empty update is a write and needs a higher role.
    EXPECT_EQ(post(c, s, text, R"({"paper":"Notes","sv":""})", {kJson, kViewer}).status, 200);
    EXPECT_EQ(post(c, s, text, R"({"paper":"Notes","sv":"","update":""})", {kJson, kViewer}).status, 200);
    EXPECT_EQ(post(c, s, text, R"({"paper":"Notes","sv":"","update":"AA=="})", {kJson, kViewer}).status, 403);
    // Sent without a token, so the body is judged first. Column 17 is the closing brace, where the
    // parser learns that the field is missing.
    EXPECT_EQ(post(c, s, text, R"({"paper":"Notes"})", {kJson}).body,
              "Failed to deserialize the JSON body into the target type: missing field `sv` at line 1 column 17");
    EXPECT_EQ(post(c, s, text, R"({"paper":1,"sv":""})", {kJson}).body.rfind(
                  "Failed to deserialize the JSON body into the target type: paper: ", 0),
              0u);
    // Last: the editor's folder delete removes the document the text
    // route reads above.
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=team"), {}, {kViewer}).status, 403);
    EXPECT_EQ(c.request("DELETE", s.url("/folders?path=team"), {}, {kEditor}).status, 204);
    // The path is required: leaving it out is an error and does not stand for the top folder.
    EXPECT_EQ(c.request("DELETE", s.url("/folders"), {}, {kEditor}).body,
              "Failed to deserialize query string: missing field `path`");
}

TEST(HttpEdit, BatchesAreNumberedLoggedInTheFeedAndBroadcast) {
    Served s;
    Client c;
    const std::string edit = "/files/" + kDoc + "/edit";
    ASSERT_EQ(post(c, s, edit, edit_body("A"), {kJson, kEditor}).body, R"({"seq":1})");
    auto session = s.state->session(Uuid{kDocBytes});
    ASSERT_TRUE(session);
    // Subscribed after batch 1, so the first message received is batch 2.
    auto rx = session->subscribe();
    const std::string origin = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    // The origin is sent in braces and upper case; the broadcast and the feed give it back in the
    // plain lower-case form.
    HttpReply second = post(c, s, edit, edit_body("B", "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}"), {kJson, kHost});
    EXPECT_EQ(second.body, R"({"seq":2})");
    EXPECT_EQ(second.header("content-type"), "application/json");
    // try_recv does not wait. It finds the message because the batch is broadcast before the HTTP
    // answer goes out.
    auto got = rx.try_recv();
    ASSERT_TRUE(got.ok());
    const auto* apply = std::get_if<server_msg::ApplyCells>(got.value.get());
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->seq, 2u);
    EXPECT_EQ(id_text(apply->origin), origin);
    ASSERT_EQ(apply->ops.size(), 1u);

    // since is exclusive: 1 lists the batches from 2 on.
    HttpReply feed = c.request("GET", s.url("/files/" + kDoc + "/ops?since=1"), {}, {kViewer});
    // The expected feed is built from the operations of the broadcast, which proves that both
    // carry the same batch without spelling out the operation's JSON here.
    std::string expected = R"([{"kind":"ApplyCells","seq":2,"origin":")" + origin + R"(","ops":)";
    JsonArrayWriter ops(expected);
    for (const DocOp& op : apply->ops) op.serialize_json(ops);
    // Writes the closing bracket of the operations into the expected text; the "}]" added below
    // then ends the batch and the list.
    ops.close();
    EXPECT_EQ(feed.body, expected + "}]");
    // The comparison above would pass if broadcast and feed were wrong in the same way, so the
    // value is looked up separately.
    EXPECT_NE(feed.body.find(R"("value":"B")"), std::string::npos) << feed.body;

    // An empty batch takes a number; the array form reads like the object.
    EXPECT_EQ(post(c, s, edit, batch({}), {kJson, kEditor}).body, R"({"seq":3})");
    // 1024 operations apply, 1025 are refused and take no number.
    std::vector<std::string> many(1024, cell_op(5, "m"));
    // A batch takes one number however many operations it holds, so 1024 of them move the count
    // from 3 to 4.
    EXPECT_EQ(post(c, s, edit, batch(many), {kJson, kEditor}).body, R"({"seq":4})");
    many.push_back(cell_op(5, "m"));
    HttpReply over = post(c, s, edit, batch(many), {kJson, kEditor});
    EXPECT_EQ(over.status, 422);
    EXPECT_EQ(over.body, "");
    // The third operation names no sheet: the first two are not applied.
    const std::string unknown = id_text(sheet_id_for_name("Nowhere"));
    // A batch applies as a whole or not at all, so rows 7 and 8 must stay untouched when the third
    // operation fails.
    HttpReply partial =
        post(c, s, edit, batch({cell_op(7, "x"), cell_op(8, "y"), cell_op(9, "z", unknown)}), {kJson, kEditor});
    EXPECT_EQ(partial.status, 422);
    // Still 4 after two refused batches: a refusal leaves no gap in the numbers.
    EXPECT_EQ(session->current_seq(), 4u);
    EXPECT_EQ(c.request("GET", s.url("/files/" + kDoc + "/ops?since=4"), {}, {kViewer}).body, "[]");
    // An unknown document.
    EXPECT_EQ(post(c, s, "/files/" + origin + "/edit", edit_body(), {kJson, kEditor}).status, 404);
}

TEST(HttpEdit, OutcomesAreLoggedAndLimitsRefuseWith422) {
    // Declared before the server, so it is there from the first request and is destroyed after the
    // server has stopped.
    LogLines log;
    Served s;
    Client c;
    const std::string edit = "/files/" + kDoc + "/edit";
    ASSERT_EQ(post(c, s, edit, edit_body(), {kJson, kEditor}).body, R"({"seq":1})");
    // A cell text past its byte bound is refused by validation (TooLarge),
    // and answered 422 like every refusal of the batch.
    HttpReply big = post(c, s, edit, batch({cell_op(1, std::string(kMaxCellTextBytes + 1, 'x'))}), {kJson, kEditor});
    EXPECT_EQ(big.status, 422);
    EXPECT_EQ(big.body, "");
    EXPECT_EQ(log.count("doc " + kDoc + ": 'Ed' applied 1 op(s) via http \u2192 seq 1"), 1u);
    EXPECT_EQ(log.count("doc " + kDoc + ": 'Ed' http edit rejected (TooLarge)"), 1u);
    // One line for the accepted batch and one for the refused one; a total of two rules out
    // further lines under this name.
    EXPECT_EQ(log.count("collab_server::http"), 2u);
    EXPECT_EQ(s.state->session(Uuid{kDocBytes})->current_seq(), 1u);
}

TEST(HttpEdit, ConcurrentPostsGetConsecutiveNumbers) {
    Served s;
    const std::string edit = "/files/" + kDoc + "/edit";
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::set<std::string> answers;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // A client per thread, because a curl handle must not be used by two threads at once.
            Client c;
            for (int i = 0; i < kEach; ++i) {
                HttpReply r = post(c, s, edit, edit_body(), {kJson, kEditor});
                // Taken after the request has finished, so it guards the set alone and the posts
                // really run side by side.
                std::lock_guard lock(mutex);
                answers.insert(r.body);
            }
        });
    }
    for (auto& t : threads) t.join();
    // A set drops duplicates, so 40 entries mean that no number was given twice. The loop below
    // then shows that they are exactly 1 to 40, without a gap.
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(kThreads * kEach));
    for (int n = 1; n <= kThreads * kEach; ++n)
        EXPECT_TRUE(answers.count(R"({"seq":)" + std::to_string(n) + "}")) << n;
}

TEST(HttpOps, TheSinceQueryIsReadBeforeTheToken) {
    Served s;
    Client c;
    const std::string edit = "/files/" + kDoc + "/edit";
    // Leaves batches 1 to 8 in the log, the numbers the cases below count from.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(post(c, s, edit, edit_body(), {kJson, kEditor}).status, 200);
    const std::string ops = "/files/" + kDoc + "/ops";
    struct Case {
        std::string query;
        long status;
        std::string body_start;  // or the first seq listed
    };
    const std::string bad = "Failed to deserialize query string: ";
    // In a query a bare "+" means a blank, so "+7" is read as " 7" and refused, while "%2B7" gives
    // a real plus sign, which the number parser takes as 7. 18446744073709551615 is the largest
    // 64-bit value; one more overflows. Unknown keys are skipped, but since may appear just once.
    const Case cases[] = {
        {"", 200, R"([{"kind":"ApplyCells","seq":1,)"},
        {"?since=%2B7", 200, R"([{"kind":"ApplyCells","seq":8,)"},
        {"?other=1&since=6&x", 200, R"([{"kind":"ApplyCells","seq":7,)"},
        {"?since=8", 200, "[]"},
        {"?since=18446744073709551615", 200, "[]"},
        {"?since=+7", 400, bad + "invalid digit found in string"},
        {"?since=-1", 400, bad + "invalid digit found in string"},
        {"?since=", 400, bad + "cannot parse integer from empty string"},
        {"?since=x", 400, bad + "invalid digit found in string"},
        {"?since=18446744073709551616", 400, bad + "number too large to fit in target type"},
        {"?since=1&since=2", 400, bad + "duplicate field `since`"},
    };
    for (const Case& k : cases) {
        HttpReply r = c.request("GET", s.url(ops + k.query), {}, {kViewer});
        EXPECT_EQ(r.status, k.status) << k.query;
        EXPECT_EQ(r.body.rfind(k.body_start, 0), 0u) << k.query << ": " << r.body.substr(0, 80);
        // The bad query is refused with and without a token, whereas the good query below without
        // one gets 401.
        if (k.status == 400) {
            EXPECT_EQ(r.body, k.body_start);
            EXPECT_EQ(c.request("GET", s.url(ops + k.query)).status, 400) << "without a token";
        }
    }
    EXPECT_EQ(c.request("GET", s.url(ops + "?since=1")).status, 401);
    EXPECT_EQ(c.request("GET", s.url("/files/aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee/ops"), {}, {kViewer}).status, 404);

    // A feed whose log no longer reaches back answers "[]".
    auto session = s.state->session(Uuid{kDocBytes});
    // Fills the log with empty batches numbered from 9 on, exactly as many as it holds, which
    // pushes 1 to 8 out.
    for (std::size_t i = 0; i < DocSession::kLogEntries; ++i) (void)apply_doc_ops(*session, Uuid{}, {});
    // Batches 4 to 8 are gone, so nothing is listed, not even the later ones that are still held:
    // a partial list would hide the gap.
    EXPECT_EQ(c.request("GET", s.url(ops + "?since=3"), {}, {kViewer}).body, "[]");
    // The edge of what the log can serve: batch 9 is the oldest one left, and it is the first that
    // this reader lacks.
    HttpReply edge = c.request("GET", s.url(ops + "?since=8"), {}, {kViewer});
    EXPECT_EQ(edge.body.rfind(R"([{"kind":"ApplyCells","seq":9,)", 0), 0u);
}

TEST(HttpPresence, PeersGetSlotsAndLeaveAfterFiveSeconds) {
    // The router reads the time through the lambda, so the test can move five seconds on without
    // sleeping. The time is changed between requests, not during one.
    auto now = std::make_shared<HeartbeatClock::time_point>(HeartbeatClock::now());
    http::RouterOptions options;
    options.clock = [now] { return *now; };
    Served s(options);
    Client c;
    const std::string url = "/files/" + kDoc + "/presence";
    // Pads the number to 12 digits, so peer(7) ends in 000000000007. The 36 characters and the
    // terminator fit the buffer.
    auto peer = [](int n) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
        return std::string(buf);
    };
    // extra is pasted in behind the name, so it has to begin with a comma.
    auto beat = [&](int n, const std::string& token, const std::string& extra = "") {
        return post(c, s, url, R"({"peer_id":")" + peer(n) + R"(","name":"body)" + std::to_string(n) + "\"" + extra + "}",
                    {kJson, token});
    };
    HttpReply first = beat(1, kHost);  // the "admin" token shows the body's name
    // The first peer gets colour 0, and fields the body leaves out are listed as null.
    EXPECT_EQ(first.body, R"([{"peer_id":")" + peer(1) +
                              R"(","name":"body1","color":0,"sheet":null,"cursor":null,"anchor":null}])");
    // This token's user has an empty name, so the name from the body is shown here too.
    EXPECT_NE(beat(2, "Authorization: Bearer  spaced").body.find(R"("name":"body2","color":1)"), std::string::npos);
    // The match on "admin" respects case: a user called "Admin" is shown under that name, not the
    // one in the body.
    EXPECT_NE(beat(3, "Authorization: Bearer Admin-token").body.find(R"("name":"Admin","color":2)"),
              std::string::npos);
    // An ordinary user's own name wins over the body's: Vera, not body4.
    EXPECT_NE(beat(4, kViewer, R"(,"sheet":"Sales","cursor":[1,2],"anchor":null)")
                  .body.find(R"("name":"Vera","color":3,"sheet":"Sales","cursor":[1,2],"anchor":null)"),
              std::string::npos);
    for (int n = 5; n <= 12; ++n) beat(n, kEditor);
    // Twelve peers are already present, so the colours start over at 0 although peer 1 still has
    // it.
    HttpReply thirteenth = beat(13, kEditor);
    EXPECT_NE(thirteenth.body.find(R"(")" + peer(13) + R"(","name":"Ed","color":0)"), std::string::npos);
    // The same peer keeps its slot and takes the new values.
    EXPECT_NE(beat(4, kViewer, R"(,"cursor":[9,9],"extra":{"a":[1]})").body.find(R"("color":3,"sheet":null,"cursor":[9,9])"),
              std::string::npos);

    // Everyone but peer 4 falls silent for 5 s; 4 heard 1 s later stays.
    *now += std::chrono::seconds(1);
    // Peer 4 is heard at 1 s and the others were last heard at 0 s. When the clock reaches 5 s
    // they have been silent for exactly 5 s and are dropped, while peer 4 has been silent for 4 s
    // and stays.
    beat(4, kViewer);
    *now += std::chrono::seconds(4);
    HttpReply later = beat(20, kEditor);
    EXPECT_EQ(later.body.find(peer(1)), std::string::npos) << later.body;
    EXPECT_NE(later.body.find(peer(4)), std::string::npos);
    // The slots of the dropped peers are free again, so the newcomer takes the first one.
    EXPECT_NE(later.body.find(R"(")" + peer(20) + R"(","name":"Ed","color":0)"), std::string::npos) << later.body;

    // Refusals come before the token.
    struct Case {
        std::string body;
        long status;
    };
    // A cursor has two numbers: a third breaks the parse with 400, while too few are a wrong shape
    // with 422. 4294967296 is one more than 32 unsigned bits can hold. The last body is complete,
    // so the missing token is what it fails on.
    const Case cases[] = {
        {R"({"peer_id":")" + peer(1) + R"(","name":"n","cursor":[1,2,3]})", 400},
        {R"({"peer_id":")" + peer(1) + R"(","name":"n","cursor":[1]})", 422},
        {R"({"peer_id":")" + peer(1) + R"(","name":"n","cursor":[4294967296,0]})", 422},
        {R"({"name":"n"})", 422},
        {R"({"peer_id":"nope","name":"n"})", 422},
        {R"({"peer_id":")" + peer(1) + R"(","name":"n"})", 401},
    };
    for (const Case& k : cases) EXPECT_EQ(post(c, s, url, k.body, {kJson}).status, k.status) << k.body;
    EXPECT_EQ(post(c, s, url, R"({"name":"n"})", {kJson}).body,
              "Failed to deserialize the JSON body into the target type: missing field `peer_id` at line 1 column 12");
}

TEST(HttpBlob, ADownloadCarriesTheNumberOfExactlyItsBatches) {
    Served s;
    Client c;
    const std::string blob = "/files/" + kDoc + "/blob";
    // The token is checked before the document is looked up, so a caller without one gets 401 for
    // an unknown id as well, not 404.
    EXPECT_EQ(c.request("GET", s.url("/files/aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee/blob")).status, 401);
    EXPECT_EQ(c.request("GET", s.url("/files/aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee/blob"), {}, {kViewer}).status, 404);
    HttpReply a = c.request("GET", s.url(blob), {}, {kViewer});
    ASSERT_EQ(a.status, 200);
    // No batch has been applied yet, so the file as stored has number 0.
    EXPECT_EQ(a.header("x-base-seq"), "0");
    EXPECT_FALSE(a.has("content-type"));
    EXPECT_TRUE(s.state->session(Uuid{kDocBytes})) << "the download left the document live";
    // Now the document is live, and the number is unchanged: a download does not count as a batch.
    HttpReply b = c.request("GET", s.url(blob), {}, {kViewer});
    EXPECT_EQ(b.header("x-base-seq"), "0");

    // Edits race the downloads: a body never holds a batch above its number.
    std::atomic<bool> stop{false};
    // Batch n writes row n and nothing else, and one thread sends them in order. A download with
    // number n must therefore hold rows 1 to n, which lets the loop below check the body against
    // its header.
    std::thread editor([&] {
        Client e;
        for (std::uint32_t row = 1; row <= 40 && !stop; ++row)
            post(e, s, "/files/" + kDoc + "/edit", batch({cell_op(row, "b" + std::to_string(row))}), {kJson, kEditor});
    });
    for (int i = 0; i < 8; ++i) {
        HttpReply r = c.request("GET", s.url(blob), {}, {kViewer});
        ASSERT_EQ(r.status, 200);
        const std::string seq = r.header("x-base-seq");
        ASSERT_FALSE(seq.empty());
        // The header is compared as text further down, so it has to be plain digits without a sign
        // or blanks.
        for (char ch : seq) ASSERT_TRUE(ch >= '0' && ch <= '9') << seq;
        auto project = projectdef::xlsx_read(r.body, "Shop.vantor");
        ASSERT_TRUE(project) << project.message();
        DocState state = DocState::from_project(*project);
        // Ends up as the last filled row in column 0 of the sheet, or 0 if none of the 40 is
        // filled. This relies on the fixture leaving those cells empty.
        std::uint32_t highest = 0;
        for (const SheetState& sheet : state.sheets)
            if (sheet.name == "Sales")
                for (std::uint32_t row = 1; row <= 40; ++row)
                    if (sheet.cells->get(CellKey{row, 0})) highest = row;
        // Equality tests both directions. With number 5, a filled row 6 would be a batch too many
        // and an empty row 5 a batch lost.
        EXPECT_EQ(std::to_string(highest), seq) << "download " << i;
    }
    stop = true;
    editor.join();
}

// A renamed sheet keeps its id, which its new name does not give: the
// download names it beside the id of that name, and only while they differ.
TEST(HttpBlob, ADownloadNamesTheIdsOfRenamedSheets) {
    Served s;
    Client c;
    const std::string blob = "/files/" + kDoc + "/blob";
    auto rename = [&](const std::string& to) {
        // The sheet is addressed by the id it began with, which goes on working while it is called
        // "Till".
        const std::string op = R"({"op":"SheetRename","sheet":")" + sales() + R"(","to":")" + to + R"("})";
        EXPECT_EQ(post(c, s, "/files/" + kDoc + "/edit", batch({op}), {kJson, kEditor}).status, 200) << to;
    };
    EXPECT_FALSE(c.request("GET", s.url(blob), {}, {kViewer}).has("x-sheet-ids"));
    rename("Till");
    HttpReply renamed = c.request("GET", s.url(blob), {}, {kViewer});
    ASSERT_EQ(renamed.status, 200);
    // The form is the id its present name would give, an equals sign, then the id the sheet really
    // has.
    EXPECT_EQ(renamed.header("x-sheet-ids"), id_text(sheet_id_for_name("Till")) + "=" + sales());
    // Reads the header back with the function for it, so that writing and parsing agree on which
    // id comes first.
    const HeldIds read = read_held_ids(renamed.header("x-sheet-ids"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], (std::pair<Uuid, Uuid>{sheet_id_for_name("Till"), sheet_id_for_name("Sales")}));
    rename("Sales");
    EXPECT_FALSE(c.request("GET", s.url(blob), {}, {kViewer}).has("x-sheet-ids")) << "the name gives the id again";
}

TEST(HttpOverTls, EditFeedAndListingAnswerAsOverPlainHttp) {
    Served plain;
    const CertAndKey pair = make_cert_and_key(KeyKind::P256);
    const std::string cert = (plain.home.path / "cert.pem").string();
    const std::string key = (plain.home.path / "key.pem").string();
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before the server loads them.
        std::ofstream(cert) << pair.cert_pem;
        std::ofstream(key) << pair.key_pkcs8_pem;
    }
    // Shares its state with the plain server, so an edit made over TLS can be read back over HTTP
    // and the answers compared.
    HttpsServer tls(plain.state, cert, key);
    Client c;
    c.trust(cert);
    HttpReply edit = c.request("POST", tls.url("/files/" + kDoc + "/edit"), edit_body("Tls"), {kJson, kEditor});
    EXPECT_EQ(edit.status, 200);
    EXPECT_EQ(edit.body, R"({"seq":1})");
    HttpReply feed = c.request("GET", tls.url("/files/" + kDoc + "/ops"), {}, {kViewer});
    EXPECT_EQ(feed.status, 200);
    EXPECT_NE(feed.body.find(R"("value":"Tls")"), std::string::npos) << feed.body;
    Client p;
    // The same feed through both listeners must match to the byte.
    EXPECT_EQ(feed.body, p.request("GET", plain.url("/files/" + kDoc + "/ops"), {}, {kViewer}).body);
    HttpReply files = c.request("GET", tls.url("/files"), {}, {kEditor});
    EXPECT_EQ(files.body, p.request("GET", plain.url("/files"), {}, {kEditor}).body);
    EXPECT_EQ(files.header("x-your-role"), "editor");
    EXPECT_EQ(c.request("GET", tls.url("/files"), {}, {}).status, 401);
    EXPECT_EQ(c.request("GET", tls.url("/healthz")).body, "ok");

    // Without the certificate trusted, nothing is answered.
    Client untrusting;
    // Status 0 is the reply's initial value: curl gave up on the certificate before any HTTP
    // answer arrived.
    EXPECT_EQ(untrusting.request("GET", tls.url("/healthz")).status, 0);
}

TEST(HttpListing, FilesStatusAndVersion) {
    Served s;
    // Set before the request, since /version reports this port.
    s.state->set_ws_port(9123);
    Client c;
    HttpReply version = c.request("GET", s.url("/version"));
    EXPECT_EQ(version.body, R"({"server":"0.5.6","protocol":1,"ws_port":9123})");
    EXPECT_EQ(version.header("content-type"), "application/json");
    // The document is in the catalog but not open, so the two counts differ.
    EXPECT_EQ(c.request("GET", s.url("/status"), {}, {kViewer}).body, R"({"open_docs":0,"files":1})");
    const std::string entry = R"([{"doc_id":")" + kDoc + R"(","path":"team/Shop.vantor","name":"Shop.vantor",)";
    // Two tokens of the same user: both see the file as their own, because ownership goes by user
    // id.
    for (const std::string& token : {kEditor, std::string("Authorization: Bearer editor-token-2")}) {
        HttpReply own = c.request("GET", s.url("/files"), {}, {token});
        EXPECT_EQ(own.body, entry + R"("your_role":"editor","section":{"section":"Own"}}])");
        EXPECT_EQ(own.header("x-your-role"), "editor");
    }
    HttpReply org = c.request("GET", s.url("/files"), {}, {kViewer});
    // The viewer did not create the file, so it is listed in the section that bears the server's
    // name.
    EXPECT_EQ(org.body, entry + R"("your_role":"viewer","section":{"section":"Org","name":")" + s.state->name() +
                            R"("}}])");
    EXPECT_EQ(org.header("x-your-role"), "viewer");
    EXPECT_EQ(c.request("GET", s.url("/files"), {}, {kHost}).header("x-your-role"), "host");
    EXPECT_FALSE(c.request("GET", s.url("/files")).has("x-your-role"));
    // Reading the feed opens the document, which raises open_docs from 0 to 1; the listings above
    // left it at 0.
    c.request("GET", s.url("/files/" + kDoc + "/ops"), {}, {kViewer});
    EXPECT_EQ(c.request("GET", s.url("/status"), {}, {kViewer}).body, R"({"open_docs":1,"files":1})");
}

}  // namespace
}  // namespace collab::testing
