/*
 * Exports a chart as an SVG or PNG file. A sheet's own request goes through start_chart_export and
 * a save dialog; export_chart_svg and export_chart_png go through a folder dialog. Either dialog's
 * reply becomes a ChartDialogAnswer, which a deferred finish function turns into a written file, a
 * failure notice or nothing. Where the desktop has no dialog, both routes end in
 * show_chart_export_prompt, which leaves the chart pending in the window's path prompt.
 */
#include "src/plots/chart_export.h"

#include <cstdlib>

#include "platform/core/atomic_write.h"
#include "plotdsl/draw/rasterize.h"
#include "src/app/app_windows.h"
#include "src/query/data_files.h"
#include "src/plots/plot_render.h"

namespace vantorix {

namespace {

// The empty text at the end is for a result that holds none of the three failures; write_chart_png
// calls this only after ruling out a Png.
std::string raster_message(const plotdsl::RasterResult& result) {
    if (const auto* e = std::get_if<plotdsl::raster::ParseError>(&result)) return "the SVG was rejected: " + e->message;
    if (std::holds_alternative<plotdsl::raster::BadSize>(result)) return "the chart's size cannot be rasterised";
    if (const auto* e = std::get_if<plotdsl::raster::EncodeError>(&result)) return "PNG encoding failed: " + e->message;
    return {};
}

// The app is held weakly because the dialog may answer long after the export began, when the app
// may be gone.
void report_failure(const WeakApp& app, ui::App& ui_app, const std::string& message) {
    app.update(ui_app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.notify_error("Export failed", message, cx); });
}

}  // namespace

// The returned text is the failure, and nullopt means the file was written. The other write
// functions keep this convention.
std::optional<std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    // Through the program's one atomic write: the bytes reach the disk
    // before the rename, a link at the path keeps pointing at the new file,
    // and a replaced file keeps its permissions (a new one gets the
    // user's umask).
    platform::Result<void> written = platform::write_file_atomic(path, bytes);
    if (written) return std::nullopt;
    // The system's reason is the message's last part; the temporary file
    // it names means nothing to the user.
    const std::string& message = written.message();
    // Searching from the right finds the last separator, and adding 2 skips the colon and the
    // space. For path "a.svg", "rename a.tmp: Permission denied" becomes "a.svg: Permission
    // denied"; a message without a separator is kept whole.
    const size_t colon = message.rfind(": ");
    return path.string() + ": " + (colon == std::string::npos ? message : message.substr(colon + 2));
}

std::optional<std::string> write_chart_svg(const std::filesystem::path& path, std::string_view svg) {
    return write_file_replacing(path, svg);
}

std::optional<std::string> write_chart_png(const std::filesystem::path& path, std::string_view svg, uint32_t width,
                                           uint32_t height) {
    // A width or height of 0, which start_chart_export passes for a plot without a positive size,
    // is raised to 1. The raster owns the PNG bytes and lives until the return, so the view passed
    // on below stays valid during the write.
    plotdsl::RasterResult raster = plotdsl::svg_rasterize(svg, std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1));
    const auto* png = std::get_if<plotdsl::raster::Png>(&raster);
    if (!png) return raster_message(raster);
    return write_file_replacing(
        path, std::string_view(reinterpret_cast<const char*>(png->bytes.data()), png->bytes.size()));
}

// Of the three answers, a failure is reported, a path is written to, and a cancel ends here
// without a message.
void finish_chart_svg_export(const WeakApp& app, ui::App& ui_app, std::string svg, ChartDialogAnswer answer) {
    if (const auto* failed = std::get_if<DialogFailed>(&answer)) return report_failure(app, ui_app, failed->message);
    const auto* path = std::get_if<std::filesystem::path>(&answer);
    if (!path) return;
    if (auto error = write_chart_svg(*path, svg)) report_failure(app, ui_app, *error);
}

// Takes the same three answers as the SVG form; the size is needed because the picture is
// rasterised only now, after a path has been chosen.
void finish_chart_png_export(const WeakApp& app, ui::App& ui_app, std::string svg, uint32_t width, uint32_t height,
                             ChartDialogAnswer answer) {
    if (const auto* failed = std::get_if<DialogFailed>(&answer)) return report_failure(app, ui_app, failed->message);
    const auto* path = std::get_if<std::filesystem::path>(&answer);
    if (!path) return;
    if (auto error = write_chart_png(*path, svg, width, height)) report_failure(app, ui_app, *error);
}

// The request is copied out and cleared before the export starts, so one request starts one export
// even if the sheet is looked at again while the dialog is open.
void VantorApp::take_chart_export_request(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    std::optional<datatable::ChartExportRequest> request = sheet.read().plots.export_request;
    if (!request) return;
    sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.plots.export_request.reset(); });
    start_chart_export(sheet, request->plot_id, request->format, cx);
}

void VantorApp::start_chart_export(const SheetHandle& sheet, uint64_t plot_id, datatable::ChartFormat format,
                                   ui::Context<VantorApp>& cx) {
    std::optional<std::string> svg;
    uint32_t width = 0, height = 0;
    // The SVG and the size are read in a single update, so both describe the same state of the
    // plot. Fractions of a pixel are cut off here, so 640.9 gives 640.
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        svg = chart_svg(t, plot_id, *plot_theme_setting(cx.app()));
        if (const datatable::EmbeddedPlot* plot = t.plots.find(plot_id)) {
            width = plot->width > 0 ? static_cast<uint32_t>(plot->width) : 0;
            height = plot->height > 0 ? static_cast<uint32_t>(plot->height) : 0;
        }
    });
    // A plot that is no longer on the sheet ends the export quietly; this must come before the SVG
    // test, which would report it as a drawing failure.
    if (!sheet.read().plots.find(plot_id)) return;
    if (!svg) {
        const auto cached = sheet.read().plots.render_cache.find(plot_id);
        const std::string why = cached != sheet.read().plots.render_cache.end() && cached->second.error
                                    ? *cached->second.error
                                    : std::string("the chart could not be drawn");
        notify_error("Export failed", why, cx);
        return;
    }
    const bool png = format == datatable::ChartFormat::Png;
    // Stays null both when the global was never set and when it holds no desktop.
    ui::Desktop* desktop = cx.app().has_global<DesktopGlobal>() ? cx.app().global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) {
        // No desktop dialog: the window's path prompt asks, as for a save.
        show_chart_export_prompt(PendingChartExport{std::move(*svg), png, width, height}, cx);
        return;
    }
    ui::FileDialogOptions options;
    options.title = png ? "Export as PNG" : "Export as SVG";
    options.current_name = png ? "chart.png" : "chart.svg";
    const char* home = std::getenv("HOME");
    options.current_folder = home ? std::string(home) : std::string(".");
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    std::string text = std::move(*svg);
    // A desktop that cannot show the dialog answers at once with nothing; a
    // cancel by the user comes later.
    auto inside = std::make_shared<bool>(true);
    // The callback may run during this call or long after it, so it owns copies of what it needs,
    // and the flag is shared rather than a local. The flag is true only until file_dialog returns,
    // which is how an answer of nothing is told apart: at once it means no dialog, later it means
    // a cancel.
    desktop->file_dialog(true, options, [self, app, text, png, width, height, inside](std::optional<std::vector<std::string>> paths) {
        ChartDialogAnswer answer = DialogCancelled{};
        // Only the first path is used. An empty list stays a cancel, as does nothing arriving
        // late.
        if (paths && !paths->empty()) answer = std::filesystem::path(paths->front());
        else if (!paths && *inside) {
            // The desktop cannot show its dialog (no portal): the window's
            // path prompt asks instead.
            app->defer([self, app, text, png, width, height] {
                self.update(*app, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
                    a.show_chart_export_prompt(PendingChartExport{text, png, width, height}, acx);
                });
            });
            return;
        }
        // Deferred because the callback may run while this method, itself inside an update of the
        // app, is still on the stack, and reporting a failure updates the app again.
        app->defer([self, app, text, png, width, height, answer] {
            if (png) finish_chart_png_export(self, *app, text, width, height, answer);
            else finish_chart_svg_export(self, *app, text, answer);
        });
    });
    *inside = false;
}

// The first sheet, in pane and tab order, whose render cache holds the id supplies the answer.
// Nothing is drawn here: without a cached entry the result is a default request, which
// refuse_unexported_chart turns down.
ChartExportRequest chart_export_request(const VantorApp& app, uint64_t plot_id) {
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet) continue;
            const auto& cache = sheet->read().plots.render_cache;
            const auto it = cache.find(plot_id);
            if (it == cache.end()) continue;
            return ChartExportRequest{it->second.svg, it->second.width, it->second.height, it->second.error};
        }
    return ChartExportRequest{};
}

namespace {

// A chart the dialog cannot export is refused on a card, as the plot card's
// own export buttons refuse it: a plot never drawn has nothing to write,
// and one whose text no longer builds would be written as an older text
// drew it.
bool refuse_unexported_chart(VantorApp& app, const ChartExportRequest& request, ui::Context<VantorApp>& cx) {
    if (request.svg && !request.error) return false;
    app.notify_error("Export failed", request.error.value_or("the chart could not be drawn"), cx);
    return true;
}

// Asks the desktop for a folder and writes the chart there as "chart.svg"
// or "chart.png". A desktop that cannot show its prompt, or none, leaves
// the window's path prompt to ask for the file instead.
void export_to_folder(VantorApp& self_app, std::string svg, bool png, uint32_t width, uint32_t height,
                      ui::Context<VantorApp>& cx) {
    // Works like start_chart_export, including the shared flag and the deferred steps, but asks
    // for a folder instead of a file.
    ui::Desktop* desktop = cx.app().has_global<DesktopGlobal>() ? cx.app().global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) {
        self_app.show_chart_export_prompt(VantorApp::PendingChartExport{std::move(svg), png, width, height}, cx);
        return;
    }
    ui::FileDialogOptions options;
    options.directory = true;
    options.multiple = false;
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    auto inside = std::make_shared<bool>(true);
    desktop->file_dialog(false, options, [self, app, svg, png, width, height, inside](std::optional<std::vector<std::string>> paths) {
        if (!paths && *inside) {
            // Answered at once with nothing: the desktop has no prompt to show.
            app->defer([self, app, svg, png, width, height] {
                self.update(*app, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
                    a.show_chart_export_prompt(VantorApp::PendingChartExport{svg, png, width, height}, acx);
                });
            });
            return;
        }
        ChartDialogAnswer answer = DialogCancelled{};
        // The file name is fixed by the format: folder "out" gives "out/chart.png" for a PNG. A
        // file of that name already there is replaced.
        if (paths && !paths->empty()) answer = std::filesystem::path(paths->front()) / (png ? "chart.png" : "chart.svg");
        app->defer([self, app, svg, png, width, height, answer] {
            if (png) finish_chart_png_export(self, *app, svg, width, height, answer);
            else finish_chart_svg_export(self, *app, svg, answer);
        });
    });
    *inside = false;
}

}  // namespace

// The export state is reset before the refusal test, so it is gone whether or not the chart can be
// written. Reading the SVG afterwards relies on that test, which lets only a request with an SVG
// through.
void VantorApp::export_chart_svg(const ChartExportRequest& request, ui::Context<VantorApp>& cx) {
    plot_editor.chart_export_plot.reset();
    plot_editor.chart_export_drag.reset();
    cx.notify();
    if (refuse_unexported_chart(*this, request, cx)) return;
    export_to_folder(*this, *request.svg, false, request.width, request.height, cx);
}

// Follows the same order as the SVG form; the true flag picks the PNG name and the rasterising
// finish.
void VantorApp::export_chart_png(const ChartExportRequest& request, ui::Context<VantorApp>& cx) {
    plot_editor.chart_export_plot.reset();
    plot_editor.chart_export_drag.reset();
    cx.notify();
    if (refuse_unexported_chart(*this, request, cx)) return;
    export_to_folder(*this, *request.svg, true, request.width, request.height, cx);
}

// Stores where inside the dialog it was gripped, not the pointer itself: pointer (120, 80) with
// the dialog at (100, 50) gives (20, 30). A dialog with no position yet counts as being at (0, 0).
void VantorApp::begin_chart_export_drag(ui::Point pointer, ui::Context<VantorApp>& cx) {
    const ui::Point pos = plot_editor.chart_export_pos.value_or(ui::Point{0, 0});
    plot_editor.chart_export_drag = ui::Point{pointer.x - pos.x, pointer.y - pos.y};
    cx.notify();
}

// Ends a drag in progress too, but leaves chart_export_pos as it is.
void VantorApp::close_chart_export(ui::Context<VantorApp>& cx) {
    plot_editor.chart_export_plot.reset();
    plot_editor.chart_export_drag.reset();
    cx.notify();
}

// The suggested path is worked out first, since it reads the format from the chart that is moved
// away below. The prompt must be shown before its fields are set: the chart then takes the place
// of any pending save, and the suggestion replaces the input's text.
void VantorApp::show_chart_export_prompt(PendingChartExport chart, ui::Context<VantorApp>& cx) {
    const char* home = std::getenv("HOME");
    const std::filesystem::path suggested =
        std::filesystem::path(home ? home : ".") / (chart.png ? "chart.png" : "chart.svg");
    std::shared_ptr<AppWindow> entry = AppWindows::of(cx.app()).find(cx.weak_entity());
    show_open_path_prompt(entry ? entry->window : nullptr, cx);
    path_prompt.open_path_saves.reset();
    path_prompt.open_path_chart = std::move(chart);
    path_prompt.open_path_input->update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
        t.set_text(suggested.string(), tcx);
    });
    cx.notify();
}

}  // namespace vantorix
