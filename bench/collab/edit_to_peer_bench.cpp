// A cell committed in one window until another window's sheet holds it,
// both attached to the real server on loopback: the edit queue and the edit
// sender's post, then the other window's once-a-second poll. The windows run
// on a test dispatcher whose clock each wait moves on, so the sync's pause
// between ticks costs no real time: what is measured is the road itself
// (post, tick thread, presence and operations requests, applying the batch).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collab-server/scan.h"
#include "platform/core/uuid.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "datatable/editing/commit.h"
#include "platform/core/log.h"
#include "projectdef/model/project.h"
#include "projectdef/save.h"
#include "src/app/app_state.h"
#include "src/collab/collab_attach.h"
#include "src/collab/tests/ws_plane.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorix;

const std::string kDocText = "12345678-9abc-4def-8123-456789abcdef";
const platform::UuidBytes kDoc = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef,
                                  0x81, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

struct Served {
    Served() : home(fs::temp_directory_path() / ("vx-bench-peer-" + std::to_string(::getpid()))) {
        fs::remove_all(home);
        fs::create_directories(home / "served");
        projectdef::Project p;
        p.name = "Shop";
        p.project_id = kDoc;
        projectdef::ProjectSheet sheet;
        sheet.column_names = {"A"};
        sheet.rows = {{"x"}};
        p.sheets = {sheet};
        // The windows' own first sheet carries this title, hence this id.
        p.tabs = {projectdef::TabMeta{"Sheet 1", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
        (void)projectdef::project_save(p, home / "served" / "Shop.vantor", std::nullopt, std::nullopt);
        state = std::make_shared<collab::ServerState>(
            home / "served", collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}}});
        collab::catalog::scan(*state);
        server.emplace(state);
    }
    ~Served() {
        server.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(server->port()); }
    fs::path home;
    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::testing::HttpServer> server;
};

struct TwoWindows {
    explicit TwoWindows(const Served& served) {
        for (auto [w, peer] : {std::pair{&one, "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"},
                               std::pair{&two, "1f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f1"}}) {
            *w = new_app_state(app);
            w->update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
                a.set_collab_server(SignIn{"Bench", served.host_port(), "editor-token", peer, true}, {}, cx);
            });
            dispatcher->run_until_parked();
            w->update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, kDocText, 0, cx); });
            dispatcher->run_until_parked();
        }
    }
    ~TwoWindows() {
        for (AppHandle* w : {&one, &two})
            w->update(app, [](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
    }
    SheetHandle sheet(const AppHandle& w) const { return *w.read().workspace.panes.at(0).tabs.at(0).sheet(); }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    AppHandle one;
    AppHandle two;
};

// Argument 0: no websocket plane, so the other window follows through its
// poll (the windows' clock moves 250 ms per wait step, so every step may
// start a tick). Argument 1: the plane is up and both windows are live; the
// clock moves 5 ms per step, so the edit arrives over the websocket.
void BM_EditToPeer(benchmark::State& state) {
    const bool live = state.range(0) == 1;
    platform::log::set_sink([](std::string_view) {});
    const char* old_home = std::getenv("HOME");
    const std::string kept_home = old_home ? old_home : "";
    Served served;
    std::optional<testing::WsPlane> plane;
    if (live) plane.emplace(served.state);
    ::setenv("HOME", served.home.c_str(), 1);
    std::vector<double> samples;
    {
        TwoWindows w(served);
        const auto step = live ? std::chrono::milliseconds(5) : std::chrono::milliseconds(250);
        if (live) {
            auto up = [&](const AppHandle& h) { return h.read().collab_client.collab_session->realtime; };
            for (int i = 0; i < 2000 && !(up(w.one) && up(w.two)); ++i) {
                w.dispatcher->advance_clock(step);
                w.dispatcher->run_until_parked();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!(up(w.one) && up(w.two))) {
                state.SkipWithError("the windows never went live");
                return;
            }
        }
        uint64_t row = 1;
        for (auto _ : state) {
            const std::string value = "v" + std::to_string(row);
            const auto start = std::chrono::steady_clock::now();
            w.sheet(w.one).update(w.app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
                (void)datatable::enter_cell_text(t, row, 0, value);
            });
            bool arrived = false;
            for (int spin = 0; spin < 200'000 && !arrived; ++spin) {
                w.dispatcher->advance_clock(step);
                w.dispatcher->run_until_parked();
                arrived = w.sheet(w.two).read().raw_cell_text(row, 0) == value;
                if (!arrived) std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!arrived) {
                state.SkipWithError("the other window never showed the cell");
                break;
            }
            samples.push_back(ms);
            state.SetIterationTime(ms / 1000.0);
            ++row;
        }
    }
    if (old_home) ::setenv("HOME", kept_home.c_str(), 1);
    platform::log::set_sink(nullptr);
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["budget_ms"] = 50;
}
BENCHMARK(BM_EditToPeer)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

