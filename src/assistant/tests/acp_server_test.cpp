// The window's assistant server: the bridge request loop, starting and
// stopping with the settings, and quitting with a server running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "mcp/bridge/exchange.h"
#include "mcp/server.h"
#include "platform/core/log.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The log records written while it lives.
class LogCapture {
public:
    explicit LogCapture(platform::log::Level level) : before_(platform::log::level()) {
        platform::log::set_level(level);
        platform::log::set_sink([this](std::string_view record) {
            std::lock_guard lock(mu_);
            lines_.emplace_back(record);
        });
    }
    ~LogCapture() {
        platform::log::set_sink({});
        platform::log::set_level(before_);
    }
    // The records holding `text`.
    std::vector<std::string> with(const std::string& text) const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    platform::log::Level before_;
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

// A bridge channel of the test's own, its sends and reply waits run on the
// test's thread.
using Loop = mcp::test::ChannelLoop;

class BridgeLoop : public AssistantFixture {
protected:
    Loop loop;
    std::optional<mcp::BridgeSender> tx;
    ui::Task<void> task;
    bool ended = false;

    // A second loop of the window, on the test's channel; the window's own
    // server keeps it going (it ends once the window holds none).
    void SetUp() override {
        start_server();
        auto [sender, receiver] = mcp::bridge_channel(loop.gate);
        tx.emplace(std::move(sender));
        auto rx = std::make_shared<mcp::BridgeReceiver>(std::move(receiver));
        task = app.foreground().spawn([this, rx, self = window->downgrade()]() -> ui::Task<void> {
            co_await bridge_request_loop(std::move(*rx), self, app);
            ended = true;
        });
        dispatcher->run_until_parked();
    }

    // Sends a request and keeps its outcome in `out`.
    void send(mcp::BridgeRequest::Kind kind, std::optional<mcp::Exchange>& out) {
        asio::co_spawn(loop.ioc, [this, kind = std::move(kind), &out]() mutable -> asio::awaitable<void> {
            out = co_await mcp::bridge_exchange(*tx, std::move(kind), 10s);
        }, asio::detached);
        loop.run();
    }
    static mcp::BridgeRequest::Kind create(const std::string& name) {
        return mcp::BridgeRequest::WorkspaceCreateSheet{name, true};
    }
    std::string answer(const std::optional<mcp::Exchange>& e) {
        if (!e || e->status != mcp::ExchangeStatus::Answered) return "<no answer>";
        return (*e->reply) ? json::to_string(**e->reply) : "error: " + e->reply->message();
    }
    std::vector<std::string> tab_names() const {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes[0].tabs) out.push_back(t.name);
        return out;
    }
};

TEST_F(BridgeLoop, QueuedRequestsRunInOneUpdateInOrder) {
    std::optional<mcp::Exchange> a, b, c;
    send(create("a"), a);
    send(create("b"), b);
    send(create("c"), c);
    uint64_t notices = 0;
    ui::Subscription watch = app.observe(window->id(), [&] { ++notices; });
    const uint64_t batches = state().assistant.batches;
    dispatcher->run_until_parked();
    loop.run();
    EXPECT_EQ(state().assistant.batches, batches + 1);
    EXPECT_EQ(notices, 1u);  // the effects of the three, published once
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet 1", "a", "b", "c"}));
    EXPECT_EQ(answer(a), R"({"name":"a","active":true})");
    EXPECT_EQ(answer(b), R"({"name":"b","active":true})");
    EXPECT_EQ(answer(c), R"({"name":"c","active":true})");
    EXPECT_FALSE(ended);
}

TEST_F(BridgeLoop, ARequestArrivingDuringABatchRunsInTheNext) {
    std::optional<mcp::Exchange> first, late;
    bool sent_late = false;
    const uint64_t batches = state().assistant.batches;
    // The window's change notice comes at the end of the first batch's
    // update: the late request is sent from there.
    ui::Subscription watch = app.observe(window->id(), [&] {
        if (sent_late) return;
        sent_late = true;
        EXPECT_EQ(state().assistant.batches, batches + 1);
        send(create("late"), late);
    });
    send(create("first"), first);
    dispatcher->run_until_parked();
    loop.run();
    EXPECT_TRUE(sent_late);
    EXPECT_EQ(state().assistant.batches, batches + 2);
    EXPECT_EQ(answer(first), R"({"name":"first","active":true})");
    EXPECT_EQ(answer(late), R"({"name":"late","active":true})");
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet 1", "first", "late"}));
}

TEST_F(BridgeLoop, StoppingTheServerEndsTheLoops) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.stop_mcp_server(cx); });
    EXPECT_FALSE(state().assistant.running());
    EXPECT_FALSE(state().assistant.mcp_bridge_task.valid());
    // The second loop runs what it already has, then sees no server.
    std::optional<mcp::Exchange> a, b;
    send(create("a"), a);
    dispatcher->run_until_parked();
    loop.run();
    EXPECT_EQ(answer(a), R"({"name":"a","active":true})");
    EXPECT_TRUE(ended);
    send(create("b"), b);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->status, mcp::ExchangeStatus::Closed);
}

TEST_F(AssistantFixture, AReleasedWindowDropsTheBatch) {
    // A server that outlives the window, its loop holding the window weakly.
    auto started = mcp::start_standalone_server(0, "t");
    ASSERT_TRUE(started.ok()) << started.message();
    auto rx = std::make_shared<mcp::BridgeReceiver>(std::move(started->bridge));
    bool ended = false;
    auto task = app.foreground().spawn([&, rx, self = window->downgrade()]() -> ui::Task<void> {
        co_await bridge_request_loop(std::move(*rx), self, app);
        ended = true;
    });
    dispatcher->run_until_parked();
    window.reset();
    const std::string url = started->handle.url();
    auto reply = post(url, mcp::test::rpc("tools/call", R"({"name":"workspace_list_sheets","arguments":{}})"),
                      "Authorization: Bearer t");
    EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Bridge reply channel )"
                          R"(dropped"}],"isError":true}})");
    EXPECT_TRUE(ended);
    reply = post(url, mcp::test::rpc("tools/call", R"({"name":"workspace_list_sheets","arguments":{}})"),
                 "Authorization: Bearer t");
    EXPECT_NE(reply.body.find("Bridge channel closed"), std::string::npos) << reply.body;
}

// Several assistants calling at once: each call is answered, and the loop
// still waits for more afterwards. A request arriving just as the loop went
// back to its wait used to end the loop, and every later call timed out.
TEST_F(AssistantFixture, CallsFromManyClientsAtOnceAreEachAnswered) {
    start_server();
    const std::string list = mcp::test::rpc("tools/call", R"({"name":"workspace_list_sheets","arguments":{}})");
    const std::string expected = post(state().assistant.url(), list).body;
    ASSERT_NE(expected.find(R"(\"name\":\"Sheet 1\")"), std::string::npos) << expected;
    ASSERT_NE(expected.find(R"("isError":false)"), std::string::npos) << expected;

    constexpr int kClients = 8, kCalls = 50;
    const std::string url = state().assistant.url();
    const std::vector<std::string> headers = {"Content-Type: application/json",
                                              "Authorization: Bearer " + state().assistant.token};
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int c = 0; c < kClients; ++c)
        clients.push_back(std::async(std::launch::async, [&] {
            mcp::test::Client client;
            std::vector<std::string> bodies;
            // A client stops at its first failed call, which comes only
            // after the server's 30 seconds.
            for (int i = 0; i < kCalls; ++i) {
                bodies.push_back(client.post(url, list, headers).body);
                if (bodies.back() != expected) break;
            }
            return bodies;
        }));
    // The UI thread never sleeps meanwhile, so requests come in while the
    // loop is at every point of its turn.
    auto all_ready = [&] {
        for (auto& f : clients)
            if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        return true;
    };
    while (!all_ready()) dispatcher->run_until_parked();
    for (auto& f : clients)
        for (const std::string& body : f.get()) EXPECT_EQ(body, expected);
    EXPECT_EQ(post(url, list).body, expected);
    EXPECT_FALSE(state().assistant.mcp_bridge_task.done());
}

// ---- start and stop with the settings

class ServerSettings : public AssistantFixture {
protected:
    std::filesystem::path home;
    std::string old_home;

    void SetUp() override {
        home = std::filesystem::temp_directory_path() /
               ("vx-acp-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(home);
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", old_home.c_str(), 1);
        std::filesystem::remove_all(home);
    }
    void settings(bool enabled, uint16_t port) {
        configs::change_config(app, [&](configs::Config& c) {
            c.ai.mcp_enabled = enabled;
            c.ai.mcp_port = port;
        });
        dispatcher->run_until_parked();
    }
    uint16_t running_port() const { return port_of_server_url(state().assistant.url()).value_or(0); }
    static uint16_t free_port() {
        asio::io_context ioc;
        asio::ip::tcp::acceptor a(ioc, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return a.local_endpoint().port();
    }
    size_t tab_count() const { return state().workspace.panes[0].tabs.size(); }
    // Forgets the token held in memory, as a new window would.
    void state_token_cleared() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.assistant.token.clear(); });
    }
    // Answers tools/list: the server serves.
    bool serves() {
        if (!state().assistant.running()) return false;
        return post(state().assistant.url(), mcp::test::rpc("tools/list")).status == 200;
    }
};

TEST_F(ServerSettings, BusyPortGivesOneErrorLineAndNoServer) {
    asio::io_context ioc;
    asio::ip::tcp::acceptor busy(ioc, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const uint16_t port = busy.local_endpoint().port();
    LogCapture log(platform::log::Level::Warn);
    settings(true, port);
    EXPECT_FALSE(state().assistant.running());
    EXPECT_FALSE(state().assistant.mcp_bridge_task.valid());
    const auto errors = log.with("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Vantorix::app_acp] [mcp] failed to start standalone server on port " + std::to_string(port) +
                             ": "),
              std::string::npos)
        << errors[0];
    EXPECT_TRUE(log.with("starting unauthenticated").empty());
    // The next change tries again.
    busy.close();
    settings(true, port);
    EXPECT_EQ(running_port(), port);
}

TEST_F(ServerSettings, PortZeroTakesAFreePort) {
    LogCapture log(platform::log::Level::Info);
    settings(true, 0);
    ASSERT_TRUE(state().assistant.running());
    const uint16_t port = running_port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(state().assistant.url(), "http://127.0.0.1:" + std::to_string(port) + "/mcp");
    // The window's server always has a token.
    EXPECT_TRUE(log.with("WARN").empty());
    const auto info = log.with("[mcp] standalone server listening on port ");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("INFO  Vantorix::app_acp] [mcp] standalone server listening on port 0"), std::string::npos)
        << info[0];
    EXPECT_TRUE(serves());
}

// Only the caller holding the token kept in the settings folder gets in;
// the token survives a restart and is replaced on request.
TEST_F(ServerSettings, EveryRequestNeedsTheToken) {
    settings(true, 0);
    ASSERT_TRUE(state().assistant.running());
    const std::string url = state().assistant.url();
    const std::filesystem::path file = home / ".config" / "vantorix" / "mcp_token";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string token = state().assistant.token;
    EXPECT_EQ(token.size(), 43u);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), token + "\n");

    const std::string list = mcp::test::rpc("tools/call", R"({"name":"workspace_list_sheets","arguments":{}})");
    const struct {
        std::string authorization;
        long status;
    } cases[] = {
        {"", 401},
        {"Authorization: Bearer " + token.substr(0, 42) + "x", 401},
        {"Authorization: Bearer", 401},
        {"Authorization: Basic " + token, 401},
        {"Authorization: Bearer " + token, 200},
    };
    for (const auto& c : cases) {
        auto r = post(url, list, c.authorization);
        EXPECT_EQ(r.status, c.status) << c.authorization;
        if (c.status == 401) EXPECT_EQ(r.body, "unauthorized");
    }
    EXPECT_EQ(tab_count(), 1u);

    // A restart reads the same token.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.stop_mcp_server(cx); });
    state_token_cleared();
    settings(true, 0);
    EXPECT_EQ(state().assistant.token, token);
    EXPECT_EQ(post(state().assistant.url(), list, "Authorization: Bearer " + token).status, 200);

    // Regenerated: the old one is refused, the new one is in the file.
    ASSERT_TRUE(with([](VantorApp& a, ui::Context<VantorApp>& cx) { return a.regenerate_mcp_token(cx); }));
    const std::string fresh = state().assistant.token;
    EXPECT_NE(fresh, token);
    EXPECT_EQ(post(state().assistant.url(), list, "Authorization: Bearer " + token).status, 401);
    EXPECT_EQ(post(state().assistant.url(), list, "Authorization: Bearer " + fresh).status, 200);
    std::ifstream again(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), fresh + "\n");
}

TEST_F(ServerSettings, ToggleAndPortChange) {
    const uint16_t p1 = free_port();
    settings(true, p1);
    EXPECT_EQ(running_port(), p1);
    EXPECT_TRUE(serves());

    // An unrelated change keeps the server and its loop.
    const auto* before = state().assistant.mcp_server.get();
    configs::change_config(app, [](configs::Config& c) { c.typography.font_size += 1; });
    dispatcher->run_until_parked();
    EXPECT_EQ(state().assistant.mcp_server.get(), before);

    settings(false, p1);
    EXPECT_FALSE(state().assistant.running());
    EXPECT_FALSE(state().assistant.mcp_bridge_task.valid());
    settings(true, p1);
    EXPECT_EQ(running_port(), p1);
    EXPECT_TRUE(serves());

    const uint16_t p2 = free_port();
    settings(true, p2);
    EXPECT_EQ(running_port(), p2);
    EXPECT_TRUE(serves());
    settings(true, p1);
    EXPECT_EQ(running_port(), p1);
    EXPECT_TRUE(serves());
}

TEST_F(ServerSettings, EnabledAtConstructionAndJoinedAtTheEnd) {
    const uint16_t port = free_port();
    settings(true, port);  // this window follows the change
    // A window built with the setting on starts its own server.
    window.reset();
    const uint16_t port2 = free_port();
    configs::install_config(app, [&] {
        configs::Config c = configs::current_config(app);
        c.ai.mcp_port = port2;
        return c;
    }());
    window.emplace(new_app_state(app));
    dispatcher->run_until_parked();
    EXPECT_EQ(running_port(), port2);
    EXPECT_TRUE(serves());
    // Releasing the window stops and joins its server: the port is free.
    window.reset();
    dispatcher->run_until_parked();
    asio::io_context ioc;
    boost::system::error_code ec;
    asio::ip::tcp::acceptor again(ioc);
    again.open(asio::ip::tcp::v4(), ec);
    again.set_option(asio::socket_base::reuse_address(true), ec);
    again.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port2), ec);
    EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

TEST_F(BridgeLoop, KindsNoToolSends) {
    std::optional<mcp::Exchange> found, missing, sql, transform;
    send(mcp::BridgeRequest::ResolveSheet{"sheet 1"}, found);
    send(mcp::BridgeRequest::ResolveSheet{"Nope"}, missing);
    send(mcp::BridgeRequest::SheetRunSql{"Sales"}, sql);
    mcp::BridgeRequest::TransformSql t;
    t.transform = "transform_filter";
    t.sql = "SELECT 1 AS x";
    t.dry_run = true;
    send(t, transform);
    dispatcher->run_until_parked();
    loop.run();
    EXPECT_EQ(answer(found), R"({"name":"Sheet 1","type":"Table"})");
    EXPECT_EQ(answer(missing), "error: Sheet 'Nope' not found");
    EXPECT_EQ(answer(sql), "error: run_sql is not supported for sheet 'Sales'");
    EXPECT_EQ(answer(transform), R"({"dry_run":true,"rows":1,"cols":1,"columns":["x"],"recipe":{"tool":"transform_filter","args":null}})");
}

}  // namespace
}  // namespace vantorix::testing
