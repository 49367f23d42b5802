#include "src/core/panel_slide.h"

#include <cmath>

#include "src/app/app_state.h"

namespace vantorix {

namespace {

// A VantorApp or a const one: the progress field of `panel`.
template <class App>
auto& progress_field(App& app, SlidingPanel panel) {
    switch (panel) {
        case SlidingPanel::SqlBar: return app.sql.bar_progress;
        case SlidingPanel::Inspector: return app.side_panels.inspector.progress;
        case SlidingPanel::PlotEditor: return app.side_panels.plot_editor.progress;
        case SlidingPanel::PivotEditor: return app.side_panels.pivot_editor.progress;
    }
    return app.side_panels.inspector.progress;
}

}  // namespace

std::pair<float, bool> panel_ease_step(float progress, float target) {
    const float d = target - progress;
    if (std::fabs(d) < kPanelSnap) return {target, true};
    return {progress + kPanelEase * d, false};
}

float panel_progress(const VantorApp& app, SlidingPanel panel) {
    return progress_field(app, panel);
}

ui::Task<void> animate_panel(ui::WeakEntity<VantorApp> app, ui::App& ui_app, SlidingPanel panel, float target) {
    // Steps on a 16 ms beat from the start, so the time a frame takes to
    // draw does not stretch the slide.
    ui::Dispatcher& clock = ui_app.foreground().dispatcher();
    ui::Duration next = clock.now();
    for (;;) {
        next += kPanelFrame;
        const ui::Duration now = clock.now();
        co_await ui_app.foreground().timer(next > now ? next - now : ui::Duration::zero());
        bool arrived = true;
        const bool alive = app.update(ui_app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            float& progress = progress_field(s, panel);
            const auto [step, done] = panel_ease_step(progress, target);
            progress = step;
            // The inspector keeps its own copy of where its slide is.
            if (panel == SlidingPanel::Inspector) s.inspector.progress = step;
            arrived = done;
            cx.notify();
        });
        if (!alive || arrived) co_return;
    }
}

void start_panel_slide(ui::Task<void>& slot, SlidingPanel panel, bool open, ui::Context<VantorApp>& cx) {
    // The old slide goes before the new one is made, so it takes no step
    // in between.
    slot = ui::Task<void>();
    slot = cx.foreground().spawn(animate_panel(cx.weak_entity(), cx.app(), panel, open ? 1.0f : 0.0f));
}

}  // namespace vantorix
