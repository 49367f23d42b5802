// The window root object on the user's path:
//   - BM_AddSheetTab: "New Sheet" with 1, 50 and 500 tabs open (the new
//     sheet, its subscriptions, the default name, the formula bars), in
//     microseconds per tab and as a share of the 16.7 ms frame budget;
//   - BM_DispatchAction: an action built by name from JSON and dispatched
//     from a focused element 20 levels deep to the root element's listener,
//     in microseconds per action and as a share of the 8 ms keystroke budget.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/app/app_state.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetUs = 16'700;
constexpr double kKeystrokeBudgetUs = 8'000;

void BM_AddSheetTab(benchmark::State& state) {
    const auto open = static_cast<size_t>(state.range(0));
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        while (a.workspace.tab_count() < open) a.add_sheet_tab(cx);
    });
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        // Back to `open` tabs, untimed.
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            const Workspace& ws = a.workspace;
            a.close_tab(ws.active_pane, ws.panes[ws.active_pane].active, cx);
        });
        dispatcher->run_until_parked();
    }
    const double us = seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["tabs_open"] = static_cast<double>(open);
    state.counters["us_per_tab"] = us;
    state.counters["frame_budget_share"] = us / kFrameBudgetUs;
}
BENCHMARK(BM_AddSheetTab)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

constexpr int kDepth = 20;

ui::AnyElement nest(int level, const ui::FocusHandle& focus) {
    if (level == kDepth) return ui::div().track_focus(focus).size_full().into_any();
    return ui::div().id(ui::ElementId("level-", static_cast<uint64_t>(level))).size_full().child(nest(level + 1, focus)).into_any();
}

void BM_DispatchAction(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    ui::TestWindow win(app, {800, 600});
    ui::FocusHandle focus = app.focus_handle();
    WeakApp weak = window.downgrade();
    win.set_root([weak, focus](ui::Window&, ui::App&) {
        ui::Div root = ui::div();
        root.id(kAppRootId).size_full();
        attach_root_action_listeners(root, weak);
        root.child(nest(1, focus));
        return root.into_any();
    });
    win.draw();
    win.focus(focus);
    if (win.focus_path().empty()) {
        state.SkipWithError("nothing focused");
        return;
    }
    const nlohmann::json request = {{"action", zorbel::NextTab}, {"payload", {{"from", "bench"}}}};
    const ui::ActionRegistry& registry = app.action_registry();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto action = registry.build_from_json(request);
        win.dispatch_action(std::move(*action));
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (window.read().workspace.panes[0].active > 1) state.SkipWithError("the listener did not run");
    const double us = seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["focus_depth"] = static_cast<double>(kDepth);
    state.counters["us_per_action"] = us;
    state.counters["keystroke_budget_share"] = us / kKeystrokeBudgetUs;
}
BENCHMARK(BM_DispatchAction)->Unit(benchmark::kMicrosecond);

}  // namespace
