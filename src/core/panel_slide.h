// The slide of the window's sliding panels (the SQL bar, the inspector, the
// plot editor and the pivot editor): each has an open flag, which changes at
// once, and a progress from 0 (closed) to 1 (open), which follows it on a
// 16 ms beat. Every step covers 0.55 of the distance left and snaps to the
// target once less than 0.005 is left, so a full slide takes eight steps.
// A panel is drawn while it is open or its progress is above 0, at its full
// extent times its progress.
#pragma once

#include <chrono>
#include <utility>

#include "platform/ui/app.h"
#include "platform/ui/executor.h"

namespace vantorix {

class VantorApp;

enum class SlidingPanel { SqlBar, Inspector, PlotEditor, PivotEditor };

inline constexpr float kPanelEase = 0.55f;
inline constexpr float kPanelSnap = 0.005f;
inline constexpr std::chrono::milliseconds kPanelFrame{16};

// One step from `progress` towards `target`: the new progress, and whether
// it arrived (then it is the target exactly).
std::pair<float, bool> panel_ease_step(float progress, float target);

// The progress `panel` is drawn with.
float panel_progress(const VantorApp& app, SlidingPanel panel);

// Steps the panel's progress towards `target` every 16 ms, asking for a
// frame after each, and ends once it arrived or the window is gone.
// Dropping the task cancels it before its next step.
ui::Task<void> animate_panel(ui::WeakEntity<VantorApp> app, ui::App& ui_app, SlidingPanel panel, float target);

// Starts the slide of `panel` towards open or closed and keeps it in
// `slot`, dropping (so cancelling) the one there; the new slide goes on
// from wherever the old one left the progress.
void start_panel_slide(ui::Task<void>& slot, SlidingPanel panel, bool open, ui::Context<VantorApp>& cx);

}  // namespace vantorix
