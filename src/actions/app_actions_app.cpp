// The application-level action bodies: the pivot dialog, help, and
// stepping through or leaving a presentation; and the font size the format
// bar's input commits.
#include "src/actions/app_actions.h"

#include "platform/core/log.h"
#include "platform/ui/desktop.h"
#include "sheetcore/style_change.h"
#include "src/chrome/about.h"
#include "src/papers/present.h"
#include "src/query/data_files.h"

namespace vantorix {

namespace {

using W = ui::Window*;

constexpr const char* kAppActionsAppLog = "vantorix::actions";

// "Insert to" goes back to "New sheet"; the rest of the dialog stays.
void new_pivot_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.open_pivot_dialog(cx); }

// The maker's web address in the browser; only web schemes leave.
void open_help_body(VantorApp&, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    ui::App& a = cx.app();
    ui::Desktop* desktop = a.has_global<DesktopGlobal>() ? a.global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) return;
    if (auto r = ui::open_url(*desktop, build_info().maker_url, {"http", "https"}); !r)
        VX_LOG_WARN(kAppActionsAppLog, "OpenHelp: {}", r.message());
}

// Stays on the last slide without a redraw.
void next_slide_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { present::next_slide(app, cx); }

void exit_presentation_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    present::exit_presentation(app, window, cx);
}

struct AppLevelBody {
    std::string_view name;
    ActionBody body;
};

constexpr AppLevelBody kAppLevelBodies[] = {
    {"zorbel::NewPivot", new_pivot_body},
    {"zorbel::OpenHelp", open_help_body},
    {"zorbel::PresentNextSlide", next_slide_body},
    {"zorbel::ExitPresentation", exit_presentation_body},
};

}  // namespace

void VantorApp::start_presentation(const ui::Entity<TypstTab>& paper, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (paper.read().pages.empty()) return;
    Presentation p;
    p.paper = paper;
    p.entered_fullscreen = window && !window->state().fullscreen;
    if (p.entered_fullscreen) window->toggle_fullscreen();
    p.focus = cx.app().focus_handle();
    if (window) {
        p.focus_before = window->focused();
        window->focus(p.focus);
    }
    papers.presentation = std::move(p);
    cx.notify();
}

ActionBody app_level_action_body(std::string_view name) {
    for (const AppLevelBody& e : kAppLevelBodies)
        if (e.name == name) return e.body;
    return nullptr;
}


void apply_format_bar_font_size(VantorApp& app, float size, ui::Context<VantorApp>& cx) {
    if (std::optional<SheetHandle> sheet = app.active_sheet())
        sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            t.apply_style_to_selection(sheetcore::StyleChange::font_size(size));
            scx.notify();
        });
    close_format_bar_dropdown(app);
    cx.notify();
}

void close_format_bar_dropdown(VantorApp& app) {
    app.bars.format_bar.popup = FormatPopup::Closed;
    app.bars.format_bar.custom_color_open = false;
}

}  // namespace vantorix
