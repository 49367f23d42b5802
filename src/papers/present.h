// Presenting a Paper: its preview's pages one at a time over the whole
// window on black, with the previous / counter / next pill at the bottom and
// the exit button at the top right. The page count is read afresh at every
// frame and step, so a Paper that recompiles to fewer pages only clamps the
// page shown.
#pragma once

#include <optional>

#include "src/app/app_state.h"

namespace vantorix::present {

// The overlay "presentation-overlay" for the root object's presentation, or
// none while not presenting or while the Paper has no pages. The overlay
// layer adds the "Presentation" actions' listeners to it.
std::optional<ui::Div> render_presentation_controls(VantorApp& app, ui::Context<VantorApp>& cx);

// One page on, until the last; one back, until the first. Each redraws only
// when it moved.
void next_slide(VantorApp& app, ui::Context<VantorApp>& cx);
void prev_slide(VantorApp& app, ui::Context<VantorApp>& cx);
// Ends the presentation; leaves full screen only when starting it entered
// full screen and the window is still there, and gives the keyboard back to
// the element that held it before.
void exit_presentation(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);

}  // namespace vantorix::present
