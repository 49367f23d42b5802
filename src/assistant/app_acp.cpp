// The assistant server of a window: start, stop, the settings that decide
// whether it runs, and the bridge request loop.
#include "src/assistant/app_acp.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "configs/config_global.h"
#include "configs/paths.h"
#include "mcp/bridge/ui_receive.h"
#include "mcp/server.h"
#include "mcp/token.h"
#include "platform/core/log.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {
constexpr const char* kAppAcpLog = "Vantorix::app_acp";
constexpr std::string_view kUrlPrefix = "http://127.0.0.1:";
}  // namespace

AssistantServer& AssistantServer::operator=(AssistantServer&& other) noexcept {
    if (this != &other) {
        stop();
        mcp_server = std::move(other.mcp_server);
        token = std::move(other.token);
        mcp_bridge_task = std::move(other.mcp_bridge_task);
        batches = other.batches;
    }
    return *this;
}

std::string AssistantServer::url() const { return mcp_server ? mcp_server->url() : std::string(); }

void AssistantServer::stop() {
    std::shared_ptr<mcp::McpServerHandle> server = std::move(mcp_server);
    if (server) server->cancel();
    // Dropping the loop closes the bridge channel; requests still queued are
    // never run.
    mcp_bridge_task = ui::Task<void>();
    // The last reference joins the server thread.
    server.reset();
}

std::optional<std::filesystem::path> assistant_token_path() {
    auto folder = configs::config_folder();
    if (!folder) return std::nullopt;
    return *folder / "mcp_token";
}

namespace {

// The token of this run when no file keeps one: made once, so that the
// registrations and the server all carry the same one.
std::string run_token() {
    static std::mutex mutex;
    static std::string token;
    std::lock_guard lock(mutex);
    if (token.empty()) {
        auto fresh = mcp::new_server_token();
        if (!fresh) {
            VX_LOG_ERROR(kAppAcpLog, "[mcp] {}", fresh.message());
            return {};
        }
        token = std::move(*fresh);
    }
    return token;
}

}  // namespace

std::string assistant_token() {
    if (auto path = assistant_token_path()) {
        auto kept = mcp::load_or_create_token(*path);
        if (kept) return std::move(*kept);
        VX_LOG_ERROR(kAppAcpLog, "[mcp] {}; using a token for this run only", kept.message());
    }
    return run_token();
}

std::optional<uint16_t> port_of_server_url(std::string_view url) {
    while (url.substr(0, kUrlPrefix.size()) == kUrlPrefix) url.remove_prefix(kUrlPrefix.size());
    url = url.substr(0, url.find('/'));
    if (!url.empty() && url.front() == '+') url.remove_prefix(1);
    if (url.empty() || url.size() > 5) return std::nullopt;
    uint32_t port = 0;
    for (char c : url) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

namespace {

// Lets the UI thread draw and handle input before the task goes on.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        auto task = ui::detail::state_of(h);
        task->dispatcher->post_foreground(ui::detail::resumer(std::weak_ptr<ui::detail::TaskStateBase>(task)));
    }
    void await_resume() const noexcept {}
};

}  // namespace

ui::Task<void> bridge_request_loop(mcp::BridgeReceiver rx, ui::WeakEntity<VantorApp> app, ui::App& cx) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        std::optional<mcp::BridgeRequest> first = co_await mcp::next_request(rx);
        if (!first) co_return;  // every sender gone: the server ended
        std::deque<mcp::BridgeRequest> batch;
        batch.push_back(std::move(*first));
        for (;;) {
            auto more = rx.try_recv();
            if (!more.ok()) break;
            batch.push_back(std::move(*more.value));
        }
        // Many requests at once are run over as many updates as it takes
        // for each to stay within its share of a frame.
        while (!batch.empty()) {
            bool keep_going = false;
            const bool alive = app.update(cx, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
                const Clock::time_point start = Clock::now();
                do {
                    mcp::BridgeRequest request = std::move(batch.front());
                    batch.pop_front();
                    a.execute_bridge_request(std::move(request), acx);
                } while (!batch.empty() && Clock::now() - start < kUpdateBudget);
                ++a.assistant.batches;
                a.assistant.longest_update = std::max(a.assistant.longest_update, Clock::now() - start);
                keep_going = a.assistant.running();
            });
            // A window that is gone drops the batch unanswered: each reply
            // sender closes as the batch goes.
            if (!alive || !keep_going) co_return;
            if (!batch.empty()) co_await NextTurn{};
        }
    }
}

bool VantorApp::launch_mcp_server(ui::Context<VantorApp>& cx) {
    assistant.stop();
    ui::App& app = cx.app();
    const configs::AiConfig ai = app.has_global<configs::Config>() ? configs::current_config(app).ai : configs::AiConfig{};
    const uint16_t port = ai.mcp_port;
    // The file decides; without one the token of this run stays.
    if (assistant_token_path() || assistant.token.empty()) assistant.token = assistant_token();
    // Without a token the server would let any local process in.
    if (assistant.token.empty()) {
        VX_LOG_ERROR(kAppAcpLog, "[mcp] failed to start standalone server on port {}: no server token", port);
        return false;
    }
    auto started = mcp::start_standalone_server(port, assistant.token, std::max<uint16_t>(ai.mcp_max_connections, 1));
    if (!started) {
        VX_LOG_ERROR(kAppAcpLog, "[mcp] failed to start standalone server on port {}: {}", port, started.message());
        return false;
    }
    VX_LOG_INFO(kAppAcpLog, "[mcp] standalone server listening on port {}", port);
    assistant.mcp_server = std::make_shared<mcp::McpServerHandle>(std::move(started->handle));
    auto rx = std::make_shared<mcp::BridgeReceiver>(std::move(started->bridge));
    assistant.mcp_bridge_task = cx.spawn([rx](ui::WeakEntity<VantorApp> self, ui::App& a) {
        return bridge_request_loop(std::move(*rx), std::move(self), a);
    });
    return true;
}

void VantorApp::start_mcp_server(ui::Context<VantorApp>& cx) {
    launch_mcp_server(cx);
    cx.notify();
}

bool VantorApp::regenerate_mcp_token(ui::Context<VantorApp>& cx) {
    std::optional<std::string> fresh;
    if (auto path = assistant_token_path()) {
        auto made = mcp::regenerate_token(*path);
        if (!made) {
            VX_LOG_ERROR(kAppAcpLog, "[mcp] {}", made.message());
            return false;
        }
        fresh = std::move(*made);
    } else {
        auto made = mcp::new_server_token();
        if (!made) {
            VX_LOG_ERROR(kAppAcpLog, "[mcp] {}", made.message());
            return false;
        }
        fresh = std::move(*made);
    }
    assistant.token = std::move(*fresh);
    if (assistant.running()) start_mcp_server(cx);
    return true;
}

void VantorApp::stop_mcp_server(ui::Context<VantorApp>& cx) {
    assistant.stop();
    cx.notify();
}

void VantorApp::settle_mcp_server(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    if (!app.has_global<configs::Config>()) return;
    const configs::AiConfig& ai = configs::current_config(app).ai;
    if (assistant.running()) {
        if (!ai.mcp_enabled) {
            stop_mcp_server(cx);
            return;
        }
        if (port_of_server_url(assistant.url()) != ai.mcp_port) start_mcp_server(cx);
        return;
    }
    if (ai.mcp_enabled) start_mcp_server(cx);
}

}  // namespace vantorix
