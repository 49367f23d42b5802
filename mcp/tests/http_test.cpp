// The assistant server over HTTP, with libcurl against a server started on
// 127.0.0.1 with port 0.
#include "mcp/http/connection.h"
#include "mcp/rpc/handler.h"
#include "mcp/rpc/prompts.h"
#include "mcp/rpc/resources.h"
#include "mcp/server.h"
#include "mcp/tools/catalog.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "platform/core/log.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using mcp::BridgeRequest;
using mcp::test::Client;
using mcp::test::rpc;
using mcp::test::TestServer;

// A complete header line, in the form curl takes in a header list. The raw socket tests use it too
// and add the line ending themselves.
const std::string kJson = "Content-Type: application/json";

// Answers report_snapshot with the text "snapshot of <sheet>" and anything
// else with a failure naming its kind.
void answer_app(BridgeRequest& r) {
    // The pointer is null unless the request holds a ReportSnapshot, so it picks the branch as
    // well as giving access to the fields. A call without a sheet answers "snapshot of [active]",
    // which lets a test tell a missing argument from an empty one.
    if (auto* s = std::get_if<BridgeRequest::ReportSnapshot>(&r.kind)) {
        r.reply.send(json::Value("snapshot of " + s->sheet.value_or("[active]")));
        return;
    }
    // The kind name in the failure lets a test see which request the server made of a call:
    // report_save_macro comes back as "no such thing: ReportSaveMacro".
    r.reply.send(platform::Err("no such thing: " + std::string(mcp::bridge_kind_name(r.tag()))));
}

// GoogleTest builds a new fixture object for each test, so every TEST_F here has its own server,
// port and client, and no connection or queued request carries over. The client is declared after
// the server and therefore goes away first.
class Endpoint : public ::testing::Test {
protected:
    TestServer server{answer_app};
    Client client;
    std::string url(const std::string& path = "/mcp") { return server.url(path); }
};

TEST_F(Endpoint, RoutesOtherThanPostOnMcp) {
    // The path exists but the method does not fit, so the answer is 405 and the Allow header names
    // POST. GET is in the list as well: this endpoint offers no event stream.
    for (std::string method : {"GET", "DELETE", "OPTIONS", "PUT"}) {
        auto r = client.request(method, url(), std::nullopt);
        EXPECT_EQ(r.status, 405) << method;
        EXPECT_EQ(r.header("allow"), "POST") << method;
        EXPECT_EQ(r.body, "") << method;
    }
    // The route is matched whole and with regard to case: a trailing slash, capitals or one more
    // letter each make it another path.
    for (std::string path : {"/", "/mcp/", "/x", "/MCP", "/mcpx"}) {
        auto r = client.post(url(path), rpc("tools/list"));
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.body, "") << path;
        // The path is judged before the method, so a GET on an unknown path is 404 and not the 405
        // that a GET on the real path receives.
        EXPECT_EQ(client.request("GET", url(path), std::nullopt).status, 404) << path;
    }
    // The query string takes no part in the match. The status is 200 even though no method "ping"
    // exists, because JSON-RPC errors travel in the body of a successful HTTP answer.
    auto q = client.post(url("/mcp?x=1"), rpc("ping"));
    EXPECT_EQ(q.status, 200);
    EXPECT_EQ(q.header("content-type"), "application/json");
}

TEST_F(Endpoint, ForeignHostOrOriginIsForbidden) {
    // The server was started on port 0 and the system chose the real port, so the Host values that
    // should pass have to be built at run time.
    const std::string port = std::to_string(server.handle->port());
    // A Host in the list replaces the one curl would send. To pass, Host must be a loopback name
    // in any letter case followed by the server's own port, and an Origin, if sent, must be an
    // http or https loopback origin on whatever port. The name with a foreign domain appended
    // rules out a mere prefix comparison, and "Host: localhost" fails because a missing port
    // stands for 80.
    struct Case {
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {{kJson, "Host: evil.example:" + port}, 403},
        {{kJson, "Origin: http://evil.example"}, 403},
        {{kJson, "Origin: null"}, 403},
        {{kJson, "Host: 127.0.0.1:1"}, 403},
        {{kJson, "Host: localhost"}, 403},
        {{kJson, "Host: 127.0.0.1.evil.example:" + port}, 403},
        {{kJson, "Host: localhost:" + port}, 200},
        {{kJson, "Host: LocalHost:" + port, "Origin: http://localhost:5173"}, 200},
        {{kJson, "Host: [::1]:" + port, "Origin: https://127.0.0.1"}, 200},
    };
    for (const Case& c : cases) {
        auto r = client.request("POST", url(), rpc("ping"), c.headers);
        // The last header is the one printed on failure, because the first is the same content
        // type in every case.
        EXPECT_EQ(r.status, c.status) << c.headers.back();
        if (c.status == 403) {
            EXPECT_EQ(r.body, "forbidden");
            EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
        }
    }
    // Before the route: a foreign Host learns nothing of the paths either.
    EXPECT_EQ(client.request("GET", url("/x"), std::nullopt, {"Host: evil.example:" + port}).status, 403);
}

TEST(LoopbackGuard, HostAndOriginForms) {
    using mcp::http::host_allowed;
    using mcp::http::origin_allowed;
    EXPECT_TRUE(host_allowed("127.0.0.1:8080", 8080));
    EXPECT_TRUE(host_allowed("[::1]:8080", 8080));
    EXPECT_TRUE(host_allowed("LOCALHOST:8080", 8080));
    // Without a port the HTTP default applies: the same text "localhost" is accepted for a server
    // on 80 and refused on the next line for one on 8080.
    EXPECT_TRUE(host_allowed("localhost", 80));
    EXPECT_FALSE(host_allowed("localhost", 8080));
    // The port has to be written exactly as the server would write it; a leading zero is refused
    // although the number is equal.
    EXPECT_FALSE(host_allowed("localhost:08080", 8080));
    EXPECT_FALSE(host_allowed("localhost.:8080", 8080));
    // The list of names is fixed: another address of the loopback network does not count, nor does
    // the name with a trailing dot above.
    EXPECT_FALSE(host_allowed("127.0.0.2:8080", 8080));
    // After the closing bracket of an IPv6 address only a colon may introduce the port.
    EXPECT_FALSE(host_allowed("[::1]8080", 8080));
    EXPECT_FALSE(host_allowed("", 8080));
    EXPECT_FALSE(host_allowed("localhost:8080:1", 8080));
    // Unlike the host check, this one is given no port: a page served locally on another port,
    // such as a development server, may call.
    EXPECT_TRUE(origin_allowed("http://127.0.0.1:3000"));
    EXPECT_TRUE(origin_allowed("HTTPS://[::1]"));
    EXPECT_FALSE(origin_allowed("http://localhost.evil.example"));
    // An origin consists of scheme, host and optional port, so anything with a path is refused
    // even when the host is right.
    EXPECT_FALSE(origin_allowed("http://localhost/path"));
    EXPECT_FALSE(origin_allowed("file://"));
    // A loopback host is not enough; the scheme has to be http or https too.
    EXPECT_FALSE(origin_allowed("chrome-extension://localhost"));
    EXPECT_FALSE(origin_allowed("null"));
}

TEST(ContentType, JsonAndStructuredSuffix) {
    using mcp::http::is_json_content_type;
    // Type and subtype compare without regard to case, a "+json" suffix counts as JSON, and
    // well-formed parameters are allowed, quoted or with a blank before the semicolon.
    for (std::string_view ok : {"application/json", "Application/JSON", "application/json; charset=utf-8",
                                "application/vnd.x+json", "application/json ; charset=\"utf-8\""})
        EXPECT_TRUE(is_json_content_type(ok)) << ok;
    // Near misses: the suffix needs a name before it ("application/+json") and must come last
    // ("json+xml"), the main type must be application, and a parameter without a value spoils the
    // whole header.
    for (std::string_view no : {"text/plain", "", "application/", "application/json-seq", "text/json",
                                "application/+json", "application/json; charset", "application/json+xml"})
        EXPECT_FALSE(is_json_content_type(no)) << no;
}

// Three stages show in the status: 415 when the content type is not JSON, 400 when the text is not
// valid JSON, 422 when it is valid JSON of the wrong shape. The columns are part of the contract:
// the object without a method is 24 characters long, and the error points at its closing brace,
// column 24.
TEST_F(Endpoint, BodyTable) {
    struct Case {
        // A request may also be an array holding jsonrpc, id and method in that order, which is
        // why ["2.0",3,"tools/list"] is answered with id 3. A batch is read the same way: its
        // first element stands where the jsonrpc string belongs, hence "[0]: invalid type: map"
        // and not a batch error.
        std::string body;
        // To curl, "Content-Type:" with nothing after the colon means that the header is left out,
        // so that row tests a request without one.
        std::vector<std::string> headers;
        long status;
        std::string text;  // the whole body, or a prefix ending in "..."
    } cases[] = {
        {rpc("ping"), {"Content-Type: text/plain"}, 415, "Expected request with `Content-Type: application/json`"},
        {rpc("ping"), {"Content-Type:"}, 415, "Expected request with `Content-Type: application/json`"},
        {rpc("ping"), {"Content-Type: application/vnd.x+json"}, 200, "..."},
        {rpc("ping"), {"Content-Type: application/json; charset=utf-8"}, 200, "..."},
        {"", {kJson}, 400, "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
        {R"({"jsonrpc":"2.0","id":1})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: missing field `method` at line 1 column 24"},
        {R"({"id":1,"id":2,"method":"x"})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `id` at line 1 column 12"},
        {R"({"id":1,"method":5})", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: method: invalid type: integer `5`, expected a "
         "string at line 1 column 18"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"}])", {kJson}, 422,
         "Failed to deserialize the JSON body into the target type: [0]: invalid type: map, expected a string at line 1 "
         "column 1"},
        {R"({"method":"ping"} {})", {kJson}, 400,
         "Failed to parse the request body as JSON: trailing characters at line 1 column 19"},
        {R"(["2.0",3,"tools/list"])", {kJson}, 200, "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"tools\":[..."},
        {R"({"id":7,"method":"initialize"})", {kJson}, 200, "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{..."},
    };
    for (const Case& c : cases) {
        auto r = client.request("POST", url(), c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.body;
        // The size test comes first so that the subtraction cannot wrap around for short texts. A
        // text of just "..." leaves an empty prefix, which matches any body, so such a row checks
        // the status alone.
        if (c.text.size() >= 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0)
            EXPECT_EQ(r.body.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3)) << c.body;
        else
            EXPECT_EQ(r.body, c.text) << c.body;
        // These failures come before there is a JSON-RPC request to answer, so they are plain text
        // and not an error object.
        if (c.status != 200) {
            EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << c.body;
        }
    }
}

TEST_F(Endpoint, NestingBeyond128LevelsIsASyntaxError) {
    // The enclosing object is a level of its own: 127 arrays make 128 levels and pass, 128 arrays
    // make 129 and fail.
    auto nested = [](int arrays) {
        return R"({"method":"ping","params":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    EXPECT_EQ(client.post(url(), nested(127)).status, 200);
    auto r = client.post(url(), nested(128));
    EXPECT_EQ(r.status, 400);
    // The message spells out the path as params[0][0] and so on, so only its start and its end are
    // compared. The column follows from the text: 26 characters stand before the first bracket,
    // and the 128th bracket is the one too many, 26 + 128 = 154.
    EXPECT_EQ(r.body.rfind("Failed to parse the request body as JSON: params[0]", 0), 0u) << r.body;
    EXPECT_NE(r.body.find(": recursion limit exceeded at line 1 column 154"), std::string::npos) << r.body;
}

TEST_F(Endpoint, BodyOfTwoMebibytesAndOneByteMore) {
    const size_t limit = 2 * 1024 * 1024;
    std::string head = R"({"method":"ping","params":")";
    // The 2 taken off makes room for the closing quote and brace, so the finished body has exactly
    // 2097152 bytes. The next line asserts this, because an off-by-one here would make both halves
    // of the test meaningless.
    std::string body = head + std::string(limit - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), limit);
    auto at_limit = client.post(url(), body);
    EXPECT_EQ(at_limit.status, 200);
    // The method is unknown, but this answer proves that the whole body was read and parsed. A
    // request without an id is answered with id null.
    EXPECT_EQ(at_limit.body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: ping"}})");

    // The extra byte goes inside the string, before the closing quote and brace. The JSON stays
    // valid and the length is the only thing that can be refused.
    body.insert(body.size() - 2, "x");
    auto over = client.post(url(), body);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_EQ(client.post(url(), rpc("ping")).status, 200);  // the server goes on
}

// A chunked body has no length up front: the limit stops it while it is read.
TEST_F(Endpoint, ChunkedBodyOverTheLimit) {
    namespace asio = boost::asio;
    // A plain socket gives control over the chunks and makes it possible to leave the request
    // unfinished.
    asio::io_context ioc;
    asio::ip::tcp::socket s(ioc);
    s.connect({asio::ip::make_address("127.0.0.1"), server.handle->port()});
    const std::string port = std::to_string(server.handle->port());
    std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                      "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Thirty-two chunks of 64 KiB are exactly the 2 MiB limit, so the 33rd is the one that passes
    // it.
    const std::string chunk(64 * 1024, ' ');
    char size_line[32];
    // Chunk sizes are written in hexadecimal: 65536 becomes "10000" and a line end.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    boost::system::error_code ec;
    asio::write(s, asio::buffer(req), ec);
    // The server may answer and close while chunks are still being sent. The error code overloads
    // turn that into an end of the loop instead of an exception. The closing zero-length chunk is
    // not sent, so the answer cannot depend on the body being complete.
    for (int i = 0; i < 33 && !ec; ++i) {
        asio::write(s, asio::buffer(std::string(size_line)), ec);
        asio::write(s, asio::buffer(chunk), ec);
        asio::write(s, asio::buffer(std::string("\r\n")), ec);
    }
    std::string reply;
    char buf[4096];
    // The loop does not test ec on entry, since it may still hold a failed write while the answer
    // waits to be read; each read overwrites it. The bytes are appended before the check so that
    // none arriving with the error are lost.
    while (true) {
        size_t n = s.read_some(asio::buffer(buf), ec);
        reply.append(buf, n);
        if (ec) break;
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
    EXPECT_NE(reply.find("\r\n\r\nFailed to buffer the request body: length limit exceeded"), std::string::npos);
}

// Writes `bytes` on a connection of its own and reads until the server
// closes it.
std::string raw_exchange(uint16_t port, const std::string& bytes) {
    namespace asio = boost::asio;
    asio::io_context ioc;
    asio::ip::tcp::socket s(ioc);
    // This overload throws when it cannot connect, which fails the test; errors after that end up
    // in ec.
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    boost::system::error_code ec;
    asio::write(s, asio::buffer(bytes), ec);
    std::string reply;
    char buf[4096];
    // Reading ends with the error that reports the closed connection. Use this helper only for
    // requests after which the server closes: on a connection kept alive the read would block for
    // good. If the write fails, the loop is skipped and the reply is empty.
    while (!ec) {
        const size_t n = s.read_some(asio::buffer(buf), ec);
        reply.append(buf, n);
    }
    return reply;
}

TEST_F(Endpoint, AHeadThatIsNoHttpRequestIsAnsweredBeforeTheConnectionCloses) {
    // Host is correct in the cases that send one, so that a refusal comes from the malformed head
    // and not from the loopback check.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.handle->port()) + "\r\n";
    const std::string body = rpc("tools/list");
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Each head has one defect. The padded header carries 71680 bytes against a limit of 65536,
    // and the two lengths contradict each other, so the end of the body would be ambiguous.
    struct Case {
        std::string name;
        std::string bytes;
        std::string status_line;
    } cases[] = {
        {"no request line", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"a blank in a header name", "POST /mcp HTTP/1.1\r\n" + host + "Bad Name: x\r\n" + length + "\r\n" + body,
         "HTTP/1.1 400 Bad Request\r\n"},
        {"two lengths", "POST /mcp HTTP/1.1\r\n" + host + kJson + "\r\n" + length + "Content-Length: 1\r\n\r\n" + body,
         "HTTP/1.1 400 Bad Request\r\n"},
        {"a header over 64 KiB", "POST /mcp HTTP/1.1\r\n" + host + "X-Pad: " + std::string(70 * 1024, 'a') + "\r\n" + length +
                                     "\r\n" + body,
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"another HTTP version", "POST /mcp HTTP/9.9\r\n" + host + kJson + "\r\n" + length + "\r\n" + body,
         "HTTP/1.1 505 HTTP Version Not Supported\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = raw_exchange(server.handle->port(), c.bytes);
        // Only the status line is compared; the other headers are left open, and the reply is
        // printed to help with a failure.
        EXPECT_EQ(reply.substr(0, c.status_line.size()), c.status_line) << c.name << ": " << reply;
    }
    // The server goes on answering well-formed requests.
    EXPECT_EQ(client.post(url(), rpc("tools/list")).status, 200);
}

TEST_F(Endpoint, KeepAliveServesRequestsOnOneConnection) {
    EXPECT_EQ(client.post(url(), rpc("tools/list")).status, 200);
    // The count is 1 after the first post and 0 after the second, so it is not a running total: 0
    // means that the open connection was used again.
    EXPECT_EQ(client.new_connections(), 1);
    EXPECT_EQ(client.post(url(), rpc("tools/list")).status, 200);
    EXPECT_EQ(client.new_connections(), 0);
    // An error answer must keep the connection open as well. If the 405 closed it, the post that
    // follows would need a new one and the last count would be 1.
    EXPECT_EQ(client.request("GET", url(), std::nullopt).status, 405);
    EXPECT_EQ(client.post(url(), rpc("ping")).status, 200);
    EXPECT_EQ(client.new_connections(), 0);
}

TEST(EndpointToken, TokenTable) {
    mcp::ServerOptions options;
    // Setting a token is what turns the check on; the fixture's server has none and accepts
    // requests without an Authorization header.
    options.token = "s3cret-token";
    TestServer server(answer_app, options);
    Client client;
    // The header must be the word Bearer in exactly this case, one blank, and the whole token. A
    // token one character short or one too long is refused, as are a second blank, another scheme
    // and a missing header.
    struct Case {
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {{kJson, "Authorization: Bearer s3cret-token"}, 200},
        {{kJson, "Authorization: bearer s3cret-token"}, 401},
        {{kJson, "Authorization: Bearer  s3cret-token"}, 401},
        {{kJson, "Authorization: Bearer s3cret-toke"}, 401},
        {{kJson, "Authorization: Bearer s3cret-tokex"}, 401},
        {{kJson, "Authorization: Bearer s3cret-token "}, 200},  // curl trims the trailing blank
        {{kJson, "Authorization: Basic czNjcmV0LXRva2Vu"}, 401},
        {{kJson}, 401},
    };
    for (const Case& c : cases) {
        auto r = client.request("POST", server.url(), rpc("tools/list"), c.headers);
        EXPECT_EQ(r.status, c.status) << c.headers.back();
        if (c.status == 401) {
            EXPECT_EQ(r.body, "unauthorized");
            EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
        }
    }
    // The body is read first: a wrong content type is 415 even with the token.
    auto ct = client.request("POST", server.url(), rpc("tools/list"),
                             {"Content-Type: text/plain", "Authorization: Bearer s3cret-token"});
    EXPECT_EQ(ct.status, 415);
    // The same order without any token: the broken body gives 400, not 401, so parsing comes
    // before the token check.
    EXPECT_EQ(client.request("POST", server.url(), "{", {kJson}).status, 400);
}

TEST(EndpointToken, ComparedWholeAndExactly) {
    const std::optional<std::string> token = "abc";
    // With no token configured everything passes, be it a missing header or one that makes no
    // sense.
    EXPECT_TRUE(mcp::token_accepted(std::nullopt, std::nullopt));
    EXPECT_TRUE(mcp::token_accepted(std::nullopt, "garbage"));
    EXPECT_TRUE(mcp::token_accepted(token, "Bearer abc"));
    // "Bearer abd" and the one ending in a control byte have the same length as the right value,
    // so comparing lengths alone would let them through.
    for (std::string bad : {"Bearer ab", "Bearer abcd", "Bearer abd", "bearer abc", "Bearer  abc", "Bearerabc",
                            "Bearer ab\x01", "", "abc"})
        EXPECT_FALSE(mcp::token_accepted(token, bad)) << bad;
    EXPECT_FALSE(mcp::token_accepted(token, std::nullopt));
    EXPECT_FALSE(mcp::token_accepted(std::string("\xc3\xa9"), std::string("Bearer \xc3\xa9")));  // not visible ASCII
}

TEST_F(Endpoint, ProtocolVersionHeader) {
    // The second request writes the header name in small letters, because HTTP header names do not
    // depend on case. The check covers initialize as well as the other methods.
    for (std::string v : {"2025-06-18", "2025-03-26", "2024-11-05"}) {
        EXPECT_EQ(client.post(url(), rpc("tools/list"), {kJson, "MCP-Protocol-Version: " + v}).status, 200) << v;
        EXPECT_EQ(client.post(url(), rpc("initialize"), {kJson, "mcp-protocol-version: " + v}).status, 200) << v;
    }
    // An unknown version in the header is refused outright, even for initialize, whereas an
    // unknown version in the params of initialize is answered with one the server knows.
    auto r = client.post(url(), rpc("initialize"), {kJson, "MCP-Protocol-Version: 2025-06-19"});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "unsupported MCP-Protocol-Version: 2025-06-19");
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    // The value starts with a known version but contains bytes outside ASCII. It is not taken as
    // text at all, which is why nothing follows the colon in the message.
    auto bytes = client.post(url(), rpc("ping"), {kJson, "MCP-Protocol-Version: 2025-06-18\xc3\xa9"});
    EXPECT_EQ(bytes.status, 400);
    EXPECT_EQ(bytes.body, "unsupported MCP-Protocol-Version: ");
}

TEST_F(Endpoint, Initialize) {
    auto answer = [&](const std::string& params) { return client.post(url(), rpc("initialize", params)).body; };
    // The whole reply is spelled out, member order included, so a change of version, capabilities
    // or catalogue number shows up here.
    auto expected = [](const std::string& version) {
        return R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":")" + version +
               R"(","capabilities":{"tools":{},"resources":{},"prompts":{}},"serverInfo":{"name":"vantorix",)"
               R"("version":"0.5.6","toolCatalogVersion":101}}})";
    };
    // A version the server knows is returned as asked. Everything else gets the latest of the
    // known three: an unknown one, a number, one with a trailing blank, or params that are empty,
    // null or an array. The comparison is exact, and no nearest version is looked for.
    EXPECT_EQ(answer(R"({"protocolVersion":"2024-11-05","capabilities":{}})"), expected("2024-11-05"));
    EXPECT_EQ(answer(R"({"protocolVersion":"2025-03-26"})"), expected("2025-03-26"));
    EXPECT_EQ(answer(R"({"protocolVersion":"2025-01-01"})"), expected("2025-06-18"));
    EXPECT_EQ(answer(R"({"protocolVersion":20241105})"), expected("2025-06-18"));
    EXPECT_EQ(answer(R"({"protocolVersion":"2024-11-05 "})"), expected("2025-06-18"));
    EXPECT_EQ(answer("{}"), expected("2025-06-18"));
    EXPECT_EQ(answer("null"), expected("2025-06-18"));
    EXPECT_EQ(answer(R"(["2024-11-05"])"), expected("2025-06-18"));
}

TEST_F(Endpoint, MethodsAndNotifications) {
    // Failures take two forms. Protocol errors are error objects: -32601 for an unknown method,
    // -32602 for an unknown prompt, -32603 when the application fails a resource request. Failures
    // of a tool call are ordinary results with isError true, including an unknown tool and missing
    // arguments.
    struct Case {
        // Some rows pin the handling of absent values: a notification without an id is still
        // answered, with id null; a name that cannot be read counts as empty; and a required
        // argument given as null is reported missing, just like one left out.
        std::string body;
        std::string reply;
    } cases[] = {
        {rpc("ping"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: ping"}})"},
        {rpc("Tools/list"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: Tools/list"}})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: notifications/cancelled"}})"},
        {rpc("prompts/list", R"({"cursor":"x"})"),
         R"({"jsonrpc":"2.0","id":1,"result":)" + json::to_string(mcp::list_prompts()) + "}"},
        {rpc("prompts/get", R"({"name":"Explore_Dataset"})"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown prompt: Explore_Dataset"}})"},
        {rpc("prompts/get", "null"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown prompt: "}})"},
        {rpc("tools/call", R"({"name":"nope"})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Unknown tool: nope"}],"isError":true}})"},
        {rpc("tools/call", "[1]"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Unknown tool: "}],"isError":true}})"},
        {rpc("tools/call", R"({"name":"report_save_macro","arguments":{}})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Tool 'report_save_macro' missing )"
         R"(required parameter(s): name, js_body"}],"isError":true}})"},
        {rpc("tools/call", R"({"name":"report_save_macro","arguments":{"name":"m","js_body":null}})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Tool 'report_save_macro' missing )"
         R"(required parameter(s): js_body"}],"isError":true}})"},
        {rpc("tools/call", R"({"name":"report_snapshot","arguments":{"sheet":"Q1"}})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"snapshot of Q1"}],"isError":false}})"},
        {rpc("tools/call", R"({"name":"report_snapshot"})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"snapshot of [active]"}],"isError":false}})"},
        {rpc("tools/call", R"({"name":"report_save_macro","arguments":{"name":"m","js_body":"b"}})"),
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"no such thing: ReportSaveMacro"}],)"
         R"("isError":true}})"},
        {rpc("resources/list"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"no such thing: McpResourcesList"}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(client.post(url(), c.body).body, c.reply) << c.body;
}

TEST_F(Endpoint, IdsComeBackUnchanged) {
    // The id is echoed whatever its JSON type, even an object. The last number is the largest
    // unsigned 64-bit value, which would lose digits if it passed through a double.
    for (std::string id : {"null", R"("req-1")", "1.5", R"({"a":[1,{"b":null}]})", "-7", "true", "18446744073709551615"}) {
        auto r = client.post(url(), rpc("notifications/initialized", "null", id));
        EXPECT_EQ(r.body, R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})") << id;
    }
    // Leaving the id out gives the same reply as sending null.
    EXPECT_EQ(client.post(url(), R"({"method":"notifications/initialized"})").body,
              R"({"jsonrpc":"2.0","id":null,"result":{}})");
}

TEST(EndpointReplies, TextIsEscapedTheStandardWay) {
    // The text mixes characters that need escaping (tab, quote, byte 1) with some that must go out
    // as they are: the two-byte letter, byte 127 and the slash.
    TestServer server([](BridgeRequest& r) { r.reply.send(json::Value("tab\there \"quoted\" caf\xc3\xa9 \x01\x7f/")); });
    Client client;
    auto r = client.post(server.url(), rpc("tools/call", R"({"name":"report_snapshot"})"));
    EXPECT_EQ(r.body, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"tab\\there "
                      "\\\"quoted\\\" caf\xc3\xa9 \\u0001\x7f/\"}],\"isError\":false}}");
}

TEST(EndpointReplies, ToolsListIsTheCatalogueEveryTime) {
    TestServer server(answer_app);
    Client client;
    auto first = client.post(server.url(), rpc("tools/list"));
    // The cursor is ignored: the list has no pages, so a client sending one receives the full
    // catalogue again.
    auto second = client.post(server.url(), rpc("tools/list", R"({"cursor":"next"})"));
    EXPECT_EQ(first.body, second.body);
    std::string expected = R"({"jsonrpc":"2.0","id":1,"result":)";
    // Comparing with the catalogue itself, and not with a copy of its text, keeps this test valid
    // when tools are added.
    expected += json::to_string(mcp::tools::mcp_tool_catalog()) + "}";
    EXPECT_EQ(first.body, expected);
}

TEST(EndpointReplies, ResourcesGoToTheApplication) {
    std::vector<std::string> read_uris;
    TestServer server([&](BridgeRequest& r) {
        if (std::holds_alternative<BridgeRequest::McpResourcesList>(r.kind)) {
            r.reply.send(json::Value(json::Object{{"resources", json::Array{}}}));
        } else if (auto* read = std::get_if<BridgeRequest::McpResourceRead>(&r.kind)) {
            // The address is recorded before the reply is decided, so the dropped request shows up
            // in the final check as well.
            read_uris.push_back(read->uri);
            // Assigning an empty reply destroys the sender without an answer. An empty address
            // triggers it, which is what the application receives when the client sends the number
            // 7 as uri.
            if (read->uri.empty()) r.reply = {};
            else r.reply.send(platform::Err("Unknown resource URI: " + read->uri));
        }
    });
    Client client;
    // The built-in entries follow the application's.
    EXPECT_EQ(client.post(server.url(), rpc("resources/list")).body,
              R"({"jsonrpc":"2.0","id":1,"result":{"resources":)" + json::to_string(json::Value(mcp::builtin_resources())) + "}}");
    EXPECT_EQ(client.post(server.url(), rpc("resources/read", R"({"uri":"vantorix://docs/plot-dsl/"})")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Unknown resource URI: vantorix://docs/plot-dsl/"}})");
    EXPECT_EQ(client.post(server.url(), rpc("resources/read", R"({"uri":7})")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"ResourceRead reply dropped"}})");
    // Both reads reached the application in order: the first with its trailing slash untouched,
    // the second as an empty string.
    EXPECT_EQ(read_uris, (std::vector<std::string>{"vantorix://docs/plot-dsl/", ""}));
}

// An application reply without a "resources" array gets no built-in entries.
TEST(EndpointReplies, ResourceListWithoutAnArrayIsPassedOn) {
    // An object without the member, a member of the wrong type, an array and a plain string: each
    // must come back as it is instead of failing or being extended.
    for (std::string reply : {"{}", R"({"resources":{"a":1}})", "[1]", R"("text")"}) {
        TestServer server([&](BridgeRequest& r) { r.reply.send(*json::parse(reply)); });
        Client client;
        EXPECT_EQ(client.post(server.url(), rpc("resources/list")).body,
                  R"({"jsonrpc":"2.0","id":1,"result":)" + reply + "}");
    }
}

// Bridge failures as an assistant meets them, with shortened time limits.
TEST(EndpointBridge, TimeLimitsAndAClosedChannel) {
    // The limits are cut to 50 ms so that the test need not wait. The expected tool message still
    // says 30 s, so its wording does not follow this setting.
    mcp::ServerOptions options;
    options.limits.tool_call = 50ms;
    options.limits.resource_list = 50ms;
    options.limits.resource_read = 50ms;
    // Started directly and not through TestServer, because nothing may take requests from the
    // bridge here.
    auto started = mcp::start_server(options);
    ASSERT_TRUE(started.ok());
    mcp::McpServerHandle handle = std::move(started->handle);
    // Held in an optional so that the receiver can be destroyed in the middle of the test while
    // the server keeps running.
    std::optional<mcp::BridgeReceiver> rx(std::move(started->bridge));
    Client client;
    const std::string url = handle.url();
    EXPECT_EQ(client.post(url, rpc("tools/call", R"({"name":"report_snapshot"})")).body,
              R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Bridge reply timed out after 30 s"}],)"
              R"("isError":true}})");
    EXPECT_EQ(client.post(url, rpc("resources/list")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"ResourceList timed out"}})");
    EXPECT_EQ(client.post(url, rpc("resources/read", R"({"uri":"vantorix://workspace"})")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"ResourceRead timed out"}})");
    // A request that has timed out is not withdrawn from the queue: the tool call, the list and
    // the read are still there.
    EXPECT_EQ(rx->queued(), 3u);  // nobody took them

    // From here on the channel has no receiver, and calls fail with "Bridge channel closed"
    // instead of running into the time limit.
    rx.reset();
    EXPECT_EQ(client.post(url, rpc("tools/call", R"({"name":"report_snapshot"})")).body,
              R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Bridge channel closed"}],)"
              R"("isError":true}})");
    EXPECT_EQ(client.post(url, rpc("resources/list")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Bridge channel closed"}})");
    // The tool list comes from the server itself, so it works without an application.
    EXPECT_EQ(client.post(url, rpc("tools/list")).status, 200);
}

TEST(EndpointBridge, DroppedReplies) {
    // The handler returns with the sender gone. The waiting call notices this and reports a
    // dropped reply, a different message from the one for a timeout.
    TestServer server([](BridgeRequest& r) { r.reply = {}; });
    Client client;
    EXPECT_EQ(client.post(server.url(), rpc("tools/call", R"({"name":"report_snapshot"})")).body,
              R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Bridge reply channel dropped"}],)"
              R"("isError":true}})");
    EXPECT_EQ(client.post(server.url(), rpc("resources/list")).body,
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"ResourceList reply dropped"}})");
}

// Many assistants at once: every request is answered by its own reply.
TEST(EndpointBridge, ConcurrentCallsGetTheirOwnAnswers) {
    TestServer server(answer_app);
    std::vector<std::thread> clients;
    // Counted atomically because eight threads add to it.
    std::atomic<int> right{0};
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&, i] {
            // Each thread has its own client, since a curl handle must not be used by two threads
            // at the same time.
            Client c;
            for (int k = 0; k < 10; ++k) {
                // The name is unique to thread and round, for example "S3_7", so an answer
                // delivered to the wrong caller cannot match.
                const std::string sheet = "S" + std::to_string(i) + "_" + std::to_string(k);
                auto r = c.post(server.url(), rpc("tools/call", R"({"name":"report_snapshot","arguments":{"sheet":")" + sheet + "\"}}"));
                if (r.body.find("\"snapshot of " + sheet + "\"") != std::string::npos) ++right;
            }
        });
    }
    // The threads refer to the server and the counter by reference, so they must finish before the
    // count is read and before either goes out of scope.
    for (auto& t : clients) t.join();
    EXPECT_EQ(right.load(), 80);
}

TEST(ServerLifecycle, StartLogsAndUrl) {
    std::vector<std::string> lines;
    // The sink can be called from the server's thread while the test reads the lines, so both
    // sides take this lock.
    std::mutex m;
    // The listening line is logged at Debug and would be filtered out at a higher level.
    platform::log::set_level(platform::log::Level::Debug);
    platform::log::set_sink([&](std::string_view s) {
        std::lock_guard lock(m);
        lines.emplace_back(s);
    });
    {
        // The inner block limits the life of the handle: leaving it stops the server, and the
        // shutdown line is written while the sink is still in place.
        auto started = mcp::start_server({});
        ASSERT_TRUE(started.ok());
        const uint16_t port = started->handle.port();
        EXPECT_NE(port, 0);
        EXPECT_EQ(started->handle.url(), "http://127.0.0.1:" + std::to_string(port) + "/mcp");
        // This lock has to be declared after the server. Locals are destroyed in reverse order, so
        // the lock is released first; held any longer, it would block the server's thread as it
        // logs its shutdown while the handle waits to join it.
        std::lock_guard lock(m);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[0].find("WARN  mcp] [mcp] starting unauthenticated server on port " + std::to_string(port) +
                                " \u2014 any local process can issue tool calls"),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[1].find("DEBUG mcp] [mcp] listening on " + started->handle.url()), std::string::npos) << lines[1];
    }
    // The sink refers to two locals of this test, so it is taken out before they disappear, and
    // the level is set back for the tests that follow.
    platform::log::set_sink({});
    platform::log::set_level(platform::log::Level::Warn);
    bool shutdown_logged = false;
    // No lock is needed any more: the server's thread has been joined and the sink is gone.
    for (const auto& l : lines) shutdown_logged |= l.find("[mcp] shutdown via cancellation token") != std::string::npos;
    EXPECT_TRUE(shutdown_logged);
}

TEST(ServerLifecycle, PortInUseFailsWithTheSystemMessage) {
    // Port 0 lets the system choose a free port. The first server stays alive to the end of the
    // test, so the port is certain to be taken when the second asks for it.
    auto first = mcp::start_standalone_server(0, "t");
    ASSERT_TRUE(first.ok());
    auto second = mcp::start_standalone_server(first->handle.port(), "t");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.message(), "Address already in use");
}

// Cancelling abandons a call in flight: the connection closes without an
// answer, and dropping the handle joins the thread.
TEST(ServerLifecycle, CancelWhileAToolCallWaits) {
    auto started = mcp::start_server({});
    ASSERT_TRUE(started.ok());
    // An optional, so that the handle can be destroyed at a chosen point below and the state after
    // the join can be checked.
    std::optional<mcp::McpServerHandle> handle(std::move(started->handle));
    mcp::BridgeReceiver rx = std::move(started->bridge);
    const std::string url = handle->url();
    // Carries curl's result code out of the thread, so that the test can wait for it with a time
    // limit instead of hanging in a join.
    std::promise<CURLcode> done;
    std::thread assistant([&] {
        CURL* c = curl_easy_init();
        const std::string body = rpc("tools/call", R"({"name":"report_snapshot"})");
        curl_slist* h = curl_slist_append(nullptr, kJson.c_str());
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
        // Curl keeps only the pointer to this text, so body has to live until the transfer is
        // over; the header list must likewise not be freed before then.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        // The plus sign turns the lambda into a plain function pointer, which a variadic function
        // such as curl_easy_setopt requires. Returning the full size tells curl that the data was
        // accepted; any other count would abort the transfer.
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        done.set_value(curl_easy_perform(c));
        curl_slist_free_all(h);
        curl_easy_cleanup(c);
    });
    // Cancelling before the request has arrived would test something else, so the test first waits
    // until the call is in the application's hands.
    auto waiting = rx.recv_for(10s);
    ASSERT_TRUE(waiting.ok());  // the call reached the application
    handle->cancel();
    auto outcome = done.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    // This code means that the connection was closed without a single byte of an answer, not even
    // an HTTP error.
    EXPECT_EQ(outcome.get(), CURLE_GOT_NOTHING);
    assistant.join();
    handle.reset();  // joins
    // The application may still hold a request whose caller is gone. Sending then returns false
    // and has no other effect on the test.
    EXPECT_FALSE(waiting.value->reply.send(json::Value("late")));
    // With the server gone, the receiver reports the end of the channel and not a timeout, which
    // is how an application loop can tell that it should stop.
    EXPECT_EQ(rx.recv_for(1s).status, platform::RecvStatus::Disconnected);
}

}  // namespace
