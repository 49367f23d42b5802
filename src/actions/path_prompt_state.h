// The path prompt's member group of the root object (`VantorApp::path_prompt`):
// the in-window prompt that stands in for the desktop's open dialog, its save
// panel, a chart export's save dialog and the chooser of the served folder
// when none answers (window_keys.cpp). What the prompt stands in for is set
// only while it is open; submitting or cancelling it clears them all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

// A chart waiting for the path it is written to: its SVG text, and the PNG
// size in pixels when it goes out as PNG.
struct PendingChartExport {
    std::string svg;
    bool png = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct PathPromptState {
    // The prompt's input while it is open, with its Enter subscription.
    std::optional<ui::Entity<widgets::TextInput>> open_path_input;
    ui::Subscription open_path_events;
    // Set while the prompt stands in for the save panel: whether the save
    // asks for a password next.
    std::optional<bool> open_path_saves;
    // Set while it stands in for a chart export's save dialog: the chart to
    // write where it answers (chart_export.cpp).
    std::optional<PendingChartExport> open_path_chart;
    // Set while it stands in for the chooser of the served folder: called
    // with the typed folder, or with none on a cancel (app_hosting.cpp).
    std::function<void(std::optional<std::string>)> open_path_serves;
};

}  // namespace vantorix
