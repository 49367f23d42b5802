// The HTTP task with the edit router on a loopback port, asked by a plain
// socket client, byte for byte.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "collab-server/http_api.h"
#include "collab-server/http_serve.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The identity map uses these strings as keys and the tests send the same text after "Bearer ", so
// a request counts as the editor's or the viewer's only while both uses stay equal.
constexpr const char* kHttpEditor = "e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0";
constexpr const char* kHttpViewer = "7777777777777777777777777777777777777777777777777777777777777777";

// A request's whole answer: the server closes after each one here.
std::string ask(std::uint16_t port, const std::string& request) {
    // The read goes on until the server closes the connection, so a request whose answer leaves
    // the connection open would block here. The end of the stream arrives as an error; passing ec
    // keeps it from being thrown and leaves the bytes gathered so far in answer.
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), port});
    asio::write(s, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(answer), ec);
    return answer;
}

// extra is placed just before the blank line that ends the head, so each header in it must bring
// its own "\r\n". Content-Length is taken from body, and "Connection: close" is what lets ask()
// return after a 200.
std::string post(const std::string& path, const std::string& body, const std::string& extra = {},
                 const std::string& type = "application/json") {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Members are destroyed in reverse order, so home outlives the server state that uses its path,
// and io outlives the pool. The thread must be joined before its member is destroyed, since
// destroying a joinable std::thread ends the process.
struct HttpServe : ::testing::Test {
    Home home;
    std::shared_ptr<ServerState> server;
    asio::io_context io{1};
    asio::thread_pool pool{2};
    std::shared_ptr<runtime::TaskStop> stop = std::make_shared<runtime::TaskStop>();
    // Empty while serve_http is running. Once set, it holds a result that may itself be a failure,
    // so "has it ended" and "did it end well" are two separate checks.
    std::optional<platform::Result<void>> ended;
    std::optional<tcp::endpoint> bound;
    std::thread thread;
    Uuid doc{platform::random_uuid_v4()};

    HttpServe() {
        IdentityMap ids;
        ids[kHttpEditor] = Identity{"u-e", "erin", Role::Editor};
        ids[kHttpViewer] = Identity{"u-v", "vic", Role::Viewer};
        server = std::make_shared<ServerState>(home.path, ids);
        // The file and the catalog entry carry the same id. An id without an entry, such as the
        // fresh random one in the routes test, is answered 404.
        write_project(home.path / "a.vantor", doc.bytes);
        server->catalog()->add(doc, home.path / "a.vantor");
    }
    ~HttpServe() override {
        // The stop is posted so that it runs on the io thread, where the serving coroutine runs
        // too. The join returns once io has no work left, and the pool is joined after that, when
        // no coroutine on the io thread can hand it more. If start() was never called, there is no
        // thread to join and the posted handler does not run.
        asio::post(io, [s = stop] { s->stop(); });
        if (thread.joinable()) thread.join();
        pool.join();
    }
    // Serves on `addr` and waits for the ready report.
    void start(tcp::endpoint addr = {asio::ip::address_v4::loopback(), 0}) {
        // The sending half goes to the server task and the receiving half to a second coroutine
        // that fills bound. Port 0 in the default address lets the system pick a free port, so
        // tests need no fixed one.
        auto [tx, rx] = runtime::ready_report(io.get_executor());
        auto task = [this, tx = std::move(tx), addr]() mutable -> asio::awaitable<void> {
            auto router = http::serving_router(http::collab_router(server, {pool.get_executor(), {}}));
            auto serving = runtime::serve_http(std::move(tx), addr, std::move(router), std::nullopt, stop);
            ended = co_await std::move(serving);
        };
        auto wait = [this, rx = std::move(rx)]() mutable -> asio::awaitable<void> { bound = co_await rx.wait(); };
        // The lambdas are handed over uncalled: co_spawn keeps the closure alive as long as its
        // coroutine runs. Calling them here would leave the coroutines using captures that die
        // when start() returns.
        asio::co_spawn(io, std::move(task), asio::detached);
        asio::co_spawn(io, std::move(wait), asio::detached);
        // Both coroutines must be spawned before this, because run() returns at once when there is
        // no work.
        thread = std::thread([this] { io.run(); });
        for (int i = 0; i < 2000 && !bound && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Gives 0 when nothing was bound, which the routes test rules out before it sends requests.
    std::uint16_t port() const { return bound ? bound->port() : 0; }
};

std::string edit_path(const Uuid& id) { return "/files/" + platform::uuid_text(id.bytes) + "/edit"; }

// value is pasted into the JSON as it is, so it must hold no quote, backslash or control
// character. The sheet id is computed from the name "Sales".
std::string cell_body(const std::string& value) {
    return R"({"origin": "00000000-0000-4000-8000-000000000001", "ops": [{"op": "CellSet", "sheet": ")" +
           platform::uuid_text(sheet_id_for_name("Sales").bytes) + R"(", "row": 1, "col": 0, "value": ")" + value +
           R"("}]})";
}

TEST_F(HttpServe, PortZeroReportsThePortChosen) {
    start();
    ASSERT_TRUE(bound);
    EXPECT_NE(bound->port(), 0);
    EXPECT_EQ(bound->address(), asio::ip::address_v4::loopback());
}

TEST_F(HttpServe, ATakenPortReportsNothingAndEndsWithTheSystemText) {
    // The acceptor listens as soon as it is constructed, so its io_context need not run. It holds
    // the port until the test returns.
    asio::io_context other;
    tcp::acceptor taken(other, {asio::ip::address_v4::loopback(), 0});
    start(taken.local_endpoint());
    for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(bound);
    ASSERT_TRUE(ended);
    // The line above checks that the task has ended; this one looks inside at its result, which
    // must be a failure before message() is read.
    ASSERT_FALSE(*ended);
    EXPECT_EQ(ended->message(), "Address already in use");
}

// Every answer of the edit route, in the order its checks run.
TEST_F(HttpServe, TheRoutesAnswerInTheirOrder) {
    start();
    ASSERT_NE(port(), 0);
    const std::string good = edit_path(doc);
    const std::string bearer_e = std::string("Authorization: Bearer ") + kHttpEditor + "\r\n";
    const std::string bearer_v = std::string("Authorization: Bearer ") + kHttpViewer + "\r\n";
    // 1025 operations in the array form, where cell_body uses an object with named fields. The
    // case sends an editor token and a known document, so the answer depends on the body alone.
    const std::string too_many = [] {
        std::string ops;
        for (int i = 0; i < 1025; ++i)
            ops += std::string(i ? "," : "") + R"(["CellSet", ")" +
                   platform::uuid_text(sheet_id_for_name("Sales").bytes) + R"(", 1, 1, "x"])";
        return R"({"origin": "00000000-0000-4000-8000-000000000001", "ops": [)" + ops + "]}";
    }();
    // Later cases mend what earlier ones got wrong, so each reaches one check further: path id,
    // body size, content type, JSON syntax, JSON shape, token, role, catalog, operations. The
    // oversized body carries no token, for example, and still gets 413 rather than 401. The 404
    // and 405 requests do not ask for a close, yet their expected answers announce one, so ask()
    // returns for them too.
    const struct Case {
        std::string request;
        std::string answer;  // the status line, or the whole answer when it ends with the body
    } cases[] = {
        {"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"HEAD /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\nConnection: close\r\n\r\n"},
        {"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"GET " + good + "/more HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"GET " + good + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\nConnection: close\r\n\r\n"},
        {"DELETE /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: GET,HEAD\r\nConnection: close\r\n\r\n"},
        {post("/files/nope/edit", cell_body("x")), "HTTP/1.1 400 Bad Request"},
        {post(good, std::string(runtime::kMaxRequestBody + 1, ' ')),
         "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 56\r\n"
         "Connection: close\r\n\r\nFailed to buffer the request body: length limit exceeded"},
        {post(good, cell_body("x"), "", "text/plain"), "HTTP/1.1 415 Unsupported Media Type"},
        {post(good, "{", ""), "HTTP/1.1 400 Bad Request"},
        {post(good, R"({"origin": 5, "ops": []})", ""), "HTTP/1.1 422 Unprocessable Entity"},
        {post(good, cell_body("x")), "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post(good, cell_body("x"), "Authorization: bearer " + std::string(kHttpEditor) + "\r\n"),
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post(good, cell_body("x"), bearer_v), "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post(edit_path(Uuid{platform::random_uuid_v4()}), cell_body("x"), bearer_e),
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post(good, too_many, bearer_e), "HTTP/1.1 422 Unprocessable Entity\r\nContent-Length: 0\r\n"},
        {post(good, cell_body("North"), bearer_e),
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
         "{\"seq\":1}"},
    };
    // Each case gets its own connection, and only the first c.answer.size() characters are
    // compared. The request is cut to 80 characters in the failure text, which keeps the oversized
    // body out of the log.
    for (const Case& c : cases) {
        const std::string got = ask(port(), c.request);
        EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.request.substr(0, 80);
    }
    // The body is empty and there is no token, yet the path is what gets reported, so the id is
    // parsed first. The match stops before the parser's own detail.
    EXPECT_NE(ask(port(), post("/files/nope/edit", "")).find("Invalid URL: Cannot parse `doc_id` with value `nope`: "
                                                             "UUID parsing failed: "),
              std::string::npos);
    // The accepted edit opened this session. A sequence number of 1 shows that none of the refused
    // posts before it was applied.
    auto session = server->session(doc);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->current_seq(), 1u);
}

// Requests on one connection are answered in turn.
TEST_F(HttpServe, KeepAliveServesRequestsInTurn) {
    start();
    // Both requests go out in one write. The first does not ask for a close, so the connection
    // stays open for the second, whose "Connection: close" then lets ask() return.
    const std::string two = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string got = ask(port(), two);
    // Searching from position 1 skips the status line at position 0, so a hit must be the second
    // answer.
    EXPECT_EQ(got.find("HTTP/1.1 200 OK", 1) != std::string::npos, true) << got;
    EXPECT_EQ(got.substr(got.size() - 2), "ok");
}

// A request that cannot be read whole is answered, and nothing of it runs:
// a body framed wrongly or cut short by the peer ending its side is 400
// with the reason, a head that is not HTTP 400 and one too long 431.
TEST_F(HttpServe, UnreadableRequestsAreAnsweredAndRunNothing) {
    start();
    // The blank line is left out so that each case can add its own framing header. Token, content
    // type and path are all valid, which leaves the framing as the only reason to refuse.
    const std::string head = "POST " + edit_path(doc) + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                             "Authorization: Bearer " + kHttpEditor + "\r\n";
    const std::string body = cell_body("North");
    struct Case {
        std::string request;
        bool half_close;  // the peer ends its side after the bytes
        std::string answer;
    };
    // "zz" is not a hexadecimal chunk size. The second case declares one byte more than it sends,
    // so the server still waits for that byte until the half close tells it no more will come.
    const Case cases[] = {
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n", false,
         "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 44\r\n"
         "Connection: close\r\n\r\nFailed to buffer the request body: bad chunk"},
        {head + "Content-Length: " + std::to_string(body.size() + 1) + "\r\n\r\n" + body, true,
         "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 50\r\n"
         "Connection: close\r\n\r\nFailed to buffer the request body: partial message"},
        {"NOT HTTP AT ALL\r\n\r\n", false, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n", false,
         "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        // A peer that leaves before a whole head gets nothing.
        {"GET /healthz HTTP/1.1\r\nHost:", true, ""},
    };
    for (const Case& c : cases) {
        asio::io_context io;
        tcp::socket s(io);
        s.connect({asio::ip::address_v4::loopback(), port()});
        asio::write(s, asio::buffer(c.request));
        // Only the sending side is shut down; the socket can still receive the answer. ask() has
        // no such step, so the exchange is written out here.
        if (c.half_close) s.shutdown(tcp::socket::shutdown_send);
        std::string answer;
        boost::system::error_code ec;
        asio::read(s, asio::dynamic_buffer(answer), ec);
        // Unlike the routes test, this compares the whole answer, so an empty expectation means
        // that not one byte was sent.
        EXPECT_EQ(answer, c.answer) << c.request.substr(0, 60);
    }
    // A session appears once an edit is accepted, so its absence shows that the refused bodies,
    // which contain a valid edit, were not applied. The complete post that follows gets sequence
    // number 1, as the first edit.
    EXPECT_FALSE(server->session(doc)) << "no edit may run on a part of its body";
    // The server goes on serving.
    EXPECT_NE(ask(port(), post(edit_path(doc), body, std::string("Authorization: Bearer ") + kHttpEditor + "\r\n"))
                  .find("{\"seq\":1}"),
              std::string::npos);
}

}  // namespace
}  // namespace collab
