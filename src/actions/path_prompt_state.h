// The path prompt's member group of the root object (`VantorApp::path_prompt`):
// the in-window prompt that stands in for the desktop's open dialog, its save
// panel, a chart export's or a Paper export's save dialog and the chooser of
// the served folder when none answers (window_keys.cpp). What the prompt
// stands in for is set only while it is open; submitting or cancelling it
// clears them all.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Another command's save dialog that the prompt stands in for (a Paper's
// export): the prompt's title, the file name a typed folder takes, and what
// writes the file at the chosen path, run after the update that chose it.
struct PromptedSave {
    std::string title;
    std::string file_name;
    std::function<void(std::filesystem::path)> write;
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
    // Set while it stands in for another command's save dialog.
    std::optional<PromptedSave> open_path_writes;
    // Set while it stands in for the chooser of the served folder: called
    // with the typed folder, or with none on a cancel (app_hosting.cpp).
    std::function<void(std::optional<std::string>)> open_path_serves;
};

}  // namespace vantorix
