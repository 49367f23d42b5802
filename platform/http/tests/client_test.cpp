#include "platform/http/client.h"
#include "platform/http/testing/fake_server.h"
#include "platform/http/testing/test_certs.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace platform::http {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::FakeServer;

std::vector<std::string> names(const FakeRequest& r) {
    std::vector<std::string> out;
    for (const auto& h : r.headers) out.push_back(h.name);
    return out;
}

TEST(HttpStatus, ReasonPhrasesOfOurTableAndTheUnknownMarker) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{200, "200 OK"},
                 {202, "202 Accepted"},
                 {401, "401 Unauthorized"},
                 {403, "403 Forbidden"},
                 {404, "404 Not Found"},
                 {422, "422 Unprocessable Entity"},
                 {429, "429 Too Many Requests"},
                 {500, "500 Internal Server Error"},
                 {503, "503 Service Unavailable"},
                 {299, "299 <unknown status code>"},
                 {599, "599 <unknown status code>"}};
    for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

TEST(PercentEncode, KeepsOnlyTheUnreservedCharacters) {
    EXPECT_EQ(percent_encode("01b2c3d4-0000-abcd_ef.g~"), "01b2c3d4-0000-abcd_ef.g~");
    EXPECT_EQ(percent_encode("a b/c?d%e:f"), "a%20b%2Fc%3Fd%25e%3Af");
    EXPECT_EQ(percent_encode("\xc3\x9f"), "%C3%9F");
}

TEST(HttpClient, SendsTheCallersHeadersInOrderAndNothingCurlWouldAdd) {
    FakeServer server([](const FakeRequest&) { return testing::reply(200, "{}"); });
    auto client = Client::create();
    ASSERT_TRUE(client);
    Request post{"POST", server.base_url() + "/x", {{"B-First", "1"}, {"a-second", "2"}, {"User-Agent", "zorbel/1.0"}}, {}};
    ASSERT_TRUE((*client)->perform(post));
    Request get{"GET", server.base_url() + "/y?z=1", {{"authorization", "Bearer t"}}, {}};
    ASSERT_TRUE((*client)->perform(get));
    Request json{"POST", server.base_url() + "/j", {{"Content-Type", "application/json"}}, std::string(4000, 'x')};
    ASSERT_TRUE((*client)->perform(json));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(names(seen[0]), (std::vector<std::string>{"Host", "Accept", "Accept-Encoding", "B-First", "a-second",
                                                        "User-Agent", "Content-Length"}));
    EXPECT_EQ(*seen[0].header("Accept"), "*/*");
    EXPECT_EQ(seen[1].target, "/y?z=1");
    EXPECT_EQ(names(seen[1]), (std::vector<std::string>{"Host", "Accept", "Accept-Encoding", "authorization"}));
    // A large body goes without "Expect: 100-continue".
    EXPECT_EQ(seen[2].header("Expect"), nullptr);
    EXPECT_EQ(*seen[2].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[2].body.size(), 4000u);
}

TEST(HttpClient, DecodesCompressedAnswersAndReportsBodiesCutShort) {
    std::string big(100000, 'a');
    FakeServer server([&](const FakeRequest& r) {
        FakeResponse out = testing::reply(200, big);
        if (r.target == "/gzip") out.gzip = true;
        if (r.target == "/cut") out.cut_body = true;
        if (r.target == "/drop") out.drop = true;
        return out;
    });
    auto client = *Client::create();
    auto gz = client->perform({"GET", server.base_url() + "/gzip", {}, {}});
    ASSERT_TRUE(gz) << gz.message();
    EXPECT_EQ(gz->body, big);
    EXPECT_FALSE(gz->body_error);

    auto cut = client->perform({"GET", server.base_url() + "/cut", {}, {}});
    ASSERT_TRUE(cut) << cut.message();
    EXPECT_EQ(cut->status, 200);
    ASSERT_TRUE(cut->body_error);

    auto dropped = client->perform({"GET", server.base_url() + "/drop", {}, {}});
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(dropped.message().starts_with("error sending request for url (" + server.base_url() + "/drop): "))
        << dropped.message();
    // The client stays usable after failures.
    EXPECT_TRUE(client->perform({"GET", server.base_url() + "/gzip", {}, {}}));
}

TEST(HttpClient, StreamsBodiesToTheCallerAndStopsWhenAsked) {
    std::string big(300000, 'b');
    FakeServer server([&](const FakeRequest& r) {
        if (r.target == "/slow") std::this_thread::sleep_for(std::chrono::seconds(3));
        FakeResponse out = testing::reply(r.target == "/missing" ? 404 : 200, big);
        out.chunked = true;
        out.gzip = r.target == "/gzip";
        return out;
    });
    auto client = *Client::create();
    for (std::string path : {"/plain", "/gzip", "/missing"}) {
        std::string got;
        std::vector<int> statuses;
        Request req{"GET", server.base_url() + path, {}, {}};
        req.on_body = [&](int status, std::string_view piece) {
            statuses.push_back(status);
            got.append(piece);
            return true;
        };
        auto r = client->perform(req);
        ASSERT_TRUE(r) << r.message();
        EXPECT_EQ(got, big) << path;
        EXPECT_TRUE(r->body.empty());
        EXPECT_FALSE(statuses.empty());
        for (int s : statuses) EXPECT_EQ(s, r->status) << path;
    }
    size_t pieces = 0;
    Request stop{"GET", server.base_url() + "/plain", {}, {}};
    stop.on_body = [&](int, std::string_view) { return ++pieces < 2; };
    auto stopped = client->perform(stop);
    EXPECT_TRUE(!stopped || stopped->body_error);
    EXPECT_EQ(pieces, 2u);

    Request slow{"GET", server.base_url() + "/slow", {}, {}};
    auto started = std::chrono::steady_clock::now();
    slow.keep_going = [&] { return std::chrono::steady_clock::now() - started < std::chrono::milliseconds(100); };
    EXPECT_FALSE(client->perform(slow));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

// Awaited sends through one client: each answer comes back to a worker of
// the runtime, every exchange ran on one thread that is none of the
// workers, and a client held only by the awaiting task ends with it.
TEST(HttpClient, SendsOfOneClientRunOnOneThreadAndResumeOnTheRuntime) {
    FakeServer server([](const FakeRequest& r) { return testing::reply(r.target == "/missing" ? 404 : 200, r.target); });
    initialize();
    runtime::Runtime rt(runtime::RuntimeOptions{2, "vx-http-test", 4});
    struct Seen {
        std::vector<std::string> bodies;
        std::vector<int> statuses;
        std::set<std::thread::id> exchange_threads;
        std::set<std::thread::id> resumed_on;
        bool resumed_off_runtime = false;
    };
    Seen seen = rt.block_on([](std::string base) -> runtime::Task<Seen> {
        Seen out;
        auto client = *Client::create();
        for (std::string path : {"/a", "/missing", "/b", "/c"}) {
            Request req{"GET", base + path, {}, {}};
            req.on_body = [&](int, std::string_view piece) {
                out.exchange_threads.insert(std::this_thread::get_id());
                out.bodies.back().append(piece);
                return true;
            };
            out.bodies.emplace_back();
            auto r = co_await client->send(std::move(req));
            if (!runtime::Runtime::current()) out.resumed_off_runtime = true;
            out.resumed_on.insert(std::this_thread::get_id());
            out.statuses.push_back(r ? r->status : -1);
        }
        co_return out;
    }(server.base_url()));
    EXPECT_EQ(seen.bodies, (std::vector<std::string>{"/a", "/missing", "/b", "/c"}));
    EXPECT_EQ(seen.statuses, (std::vector<int>{200, 404, 200, 200}));
    ASSERT_EQ(seen.exchange_threads.size(), 1u);
    EXPECT_FALSE(seen.resumed_off_runtime);
    for (auto id : seen.resumed_on) EXPECT_NE(id, *seen.exchange_threads.begin());

    // A connection that cannot be made fails the send with the library's
    // description, as `perform` reports it.
    auto failed = rt.block_on([]() -> runtime::Task<Result<Response>> {
        auto client = *Client::create();
        Request req{"GET", "http://127.0.0.1:1/none", {}, {}};
        auto r = co_await client->send(std::move(req));
        co_return r;
    }());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.message().starts_with("error sending request for url (http://127.0.0.1:1/none): "))
        << failed.message();
}

// A run of exchanges on the client's thread: each answer names the page
// after it ("/p1" names "/p2"), and `then` follows it up to a last page.
// The answers come in order and then the end; a failed exchange ends the
// run after the answers before it; with one answer allowed to wait, the run
// asks for at most two pages more than were taken; and a run dropped midway
// asks for nothing more.
TEST(HttpClient, AChainOfExchangesFollowsEachAnswerInOrderAndPausesForItsTaker) {
    FakeServer server([](const FakeRequest& r) { return testing::reply(200, r.target); });
    initialize();
    runtime::Runtime rt(runtime::RuntimeOptions{2, "vx-http-test", 2});
    const std::string base = server.base_url();
    // Follows "/pK" up to "/p<last>"; "/p<refused>" goes to a port that
    // refuses the connection.
    auto pages = [&](int last, std::optional<int> refused) {
        return [=](const Response& r) -> std::optional<Request> {
            const int k = std::stoi(r.body.substr(2));
            if (k >= last) return std::nullopt;
            const std::string at = refused == k + 1 ? "http://127.0.0.1:1" : base;
            return Request{"GET", at + "/p" + std::to_string(k + 1), {}, {}};
        };
    };
    struct Seen {
        std::vector<std::string> bodies;  // "failed" for a failed exchange
        bool ended = false;
    };
    auto take = [](Chain& chain, size_t most) -> runtime::Task<Seen> {
        Seen out;
        while (out.bodies.size() < most) {
            auto next = co_await chain.next();
            if (!next) {
                out.ended = true;
                break;
            }
            out.bodies.push_back(*next ? (*next)->body : "failed");
        }
        co_return out;
    };
    const auto run = [&](int last, std::optional<int> refused) {
        return rt.block_on([](std::string base, auto then, auto& take) -> runtime::Task<Seen> {
            auto client = *Client::create();
            auto chain = client->chain(Request{"GET", base + "/p1", {}, {}}, then, 1);
            if (!chain) co_return Seen{{chain.message()}, false};
            co_return co_await take(**chain, 100);
        }(base, pages(last, refused), take));
    };
    Seen whole = run(4, std::nullopt);
    EXPECT_EQ(whole.bodies, (std::vector<std::string>{"/p1", "/p2", "/p3", "/p4"}));
    EXPECT_TRUE(whole.ended);
    Seen broken = run(6, 3);
    EXPECT_EQ(broken.bodies, (std::vector<std::string>{"/p1", "/p2", "failed"}));
    EXPECT_TRUE(broken.ended);

    // A taker that takes one answer and then drops the run: the server sees
    // two pages before the first is taken, one more after it, and nothing
    // once the run is dropped.
    auto client = *Client::create();
    const size_t before = server.requests().size();
    auto asked = [&] { return server.requests().size() - before; };
    auto settled = [&](size_t n) {
        for (int i = 0; i < 60 && asked() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return asked();
    };
    std::unique_ptr<Chain> paused =
        rt.block_on([](std::shared_ptr<Client> c, std::string url, auto then) -> runtime::Task<std::unique_ptr<Chain>> {
            auto made = c->chain(Request{"GET", url, {}, {}}, then, 1);
            co_return made ? std::move(*made) : nullptr;
        }(client, base + "/p1", pages(50, std::nullopt)));
    ASSERT_TRUE(paused);
    EXPECT_EQ(settled(2), 2u);
    EXPECT_EQ(rt.block_on(take(*paused, 1)).bodies, std::vector<std::string>{"/p1"});
    EXPECT_EQ(settled(3), 3u);
    paused.reset();
    EXPECT_EQ(settled(4), 3u);
}

TEST(HttpClient, TrustsOnlyTheGivenRootsAndKeepsTheHostOfTheUrl) {
    testing::TestAuthority authority("DNS:acme.example.test");
    FakeServer server([](const FakeRequest& r) { return testing::reply(200, *r.header("Host")); },
                      testing::TlsIdentity{authority.cert_pem(), authority.key_pem()});
    const std::string& ca_file = authority.ca_file();
    std::string url = "https://acme.example.test:" + std::to_string(server.port()) + "/";
    std::vector<std::string> to_fake = {"::127.0.0.1:" + std::to_string(server.port())};

    auto trusted = *Client::create({std::chrono::seconds(60), ca_file, to_fake});
    auto ok = trusted->perform({"GET", url, {}, {}});
    ASSERT_TRUE(ok) << ok.message();
    EXPECT_EQ(ok->body, "acme.example.test:" + std::to_string(server.port()));

    auto system_roots = *Client::create({std::chrono::seconds(60), "", to_fake});
    EXPECT_FALSE(system_roots->perform({"GET", url, {}, {}}));
}

}  // namespace
}  // namespace platform::http
