// Chart image export: a plot's SVG, taken when its export button was
// pressed, written as an SVG or PNG file where the save dialog answers.
// Files are written next to the target under a temporary name and renamed
// over it, so a failed write never leaves a half-written chart; failures
// reach the user as an "Export failed" card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/app/app_state.h"

namespace vantorix {

// What the Export Chart dialog hands its format buttons, taken when it was
// rendered: the plot's last rendering as SVG (none when the plot has none
// or is on no open sheet), its size in pixels (800 × 500 without one) and
// the error of its last build (its SVG, if any, is then an older text's).
struct ChartExportRequest {
    std::optional<std::string> svg;
    uint32_t width = 800;
    uint32_t height = 500;
    std::optional<std::string> error;
};
// The first sheet tab, panes then tabs in order, whose render cache holds
// the plot supplies it.
ChartExportRequest chart_export_request(const VantorApp& app, uint64_t plot_id);

// The save dialog's answer: cancelled (no path), a chosen path, or the
// dialog's own failure.
struct DialogCancelled {};
struct DialogFailed {
    std::string message;
};
using ChartDialogAnswer = std::variant<DialogCancelled, std::filesystem::path, DialogFailed>;

// Writes the bytes to `path` atomically (platform::write_file_atomic: a link
// there is followed, a replaced file keeps its permissions); the operating
// system's message on failure ("<path>: No such file or directory").
std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// The chart as a file: the SVG text as it is, or rasterised at its size in
// pixels (a side of 0 taken as 1) and PNG-encoded. The failure's message.
std::optional<std::string> write_chart_svg(const std::filesystem::path& path, std::string_view svg);
std::optional<std::string> write_chart_png(const std::filesystem::path& path, std::string_view svg, uint32_t width,
                                           uint32_t height);

// The tasks' ends once the dialog has answered: a path is written, a
// cancel does nothing, a failure of the dialog or the write shows "Export
// failed" with its message in the window (none when the window is gone).
void finish_chart_svg_export(const WeakApp& app, ui::App& ui_app, std::string svg, ChartDialogAnswer answer);
void finish_chart_png_export(const WeakApp& app, ui::App& ui_app, std::string svg, uint32_t width, uint32_t height,
                             ChartDialogAnswer answer);

}  // namespace vantorix
