// Action bodies on the root object and their listeners, and the
// application-wide handlers.
#include "src/actions/app_actions.h"

#include "src/chrome/about.h"
#include "src/papers/present.h"
#include "src/dialogs/settings_window.h"

#include "configs/config.h"
#include "configs/config_global.h"
#include <algorithm>
#include <span>

#include "src/core/actions.h"
#include "src/chrome/app_menus.h"
#include "src/app/app_windows.h"
#include "src/chrome/component_theme.h"
#include "platform/core/log.h"
#include "src/bars/currency.h"
#include "datatable/history/number_formats.h"
#include "datatable/render/text_measure.h"
#include "platform/ui/text.h"
#include "src/chrome/quit.h"
#include "src/chrome/theme_picker.h"
#include "src/actions/sheet_actions.h"

namespace vantorix {

namespace {

using W = ui::Window*;

// Two rows of kBodies, zorbel::NewSheet and zorbel::NewTab, lead here, so a change to this body
// changes both commands.
void new_sheet_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.add_sheet_tab(cx); }

void new_paper_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.new_paper_tab(cx); }

// Closing the active tab from the menu or a key keeps the tab in the
// project, as "Close" on the tab does; only "Delete" and "Discard" remove
// a sheet for good.
void close_tab_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    // Both indexes come from the same workspace, and panes is indexed without a test here, so
    // active_pane has to name an existing pane whenever this body runs.
    const Workspace& ws = app.workspace;
    app.close_tab_keep(ws.active_pane, ws.panes[ws.active_pane].active, cx);
}

void next_tab_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.select_next_tab(cx); }

void previous_tab_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.select_previous_tab(cx);
}

// The window operations ask the desktop and change nothing drawn.
void zoom_body(VantorApp&, const ui::Action&, W window, ui::Context<VantorApp>&) {
    // The window is null when run_app_action is called without one, and then nothing happens. As a
    // toggle, a second run undoes the first.
    if (window) window->toggle_maximize();
}

void minimize_body(VantorApp&, const ui::Action&, W window, ui::Context<VantorApp>&) {
    if (window) window->minimize();
}

void toggle_vim_help_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    // The flag alone draws nothing; the notify after it is what asks for the redraw that shows or
    // hides the help.
    app.requests.vim_help_open = !app.requests.vim_help_open;
    cx.notify();
}

void toggle_file_tree_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.side_panels.show_file_tree = !app.side_panels.show_file_tree;
    cx.notify();
}

// The save reports and notifies itself; the listener lets it run on.
void save_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.do_save_task(cx).detach(); }

// The File commands that replace the project pass the unsaved-changes gate.
void new_project_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    // The command is handed over as a value and not carried out here, so the gate decides whether
    // and when the project is replaced. The window goes along for the gate's use; the
    // application-wide row for the same action passes nullptr.
    app.confirm_unsaved_changes(project_action::NewProject{}, window, cx);
}

void open_project_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    app.confirm_unsaved_changes(project_action::OpenDialog{}, window, cx);
}

void open_recent_body(VantorApp& app, const ui::Action& action, W window, ui::Context<VantorApp>& cx) {
    // The path travels as the action's text. An action without text is dropped here, before the
    // gate, so the user is not asked about unsaved changes for nothing.
    if (auto path = action_text(action)) app.confirm_unsaved_changes(project_action::OpenPath{*path}, window, cx);
}

// The flag is the only difference from save_as_encrypted_body: false asks for a plain file, true
// for an encrypted one.
void save_as_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.open_save_panel(false, cx); }

void save_as_encrypted_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_save_panel(true, cx);
}

void save_as_to_server_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.upload_file_to_server(cx);
}

void new_window_body(VantorApp&, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    // Needs only the application, not the root object, which is why that parameter is unnamed.
    VantorApp::new_window(cx.app());
}

void open_settings_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    open_settings_window(cx.app(), app);
}

void print_sheet_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.print_active_sheet(cx); }

void toggle_inspector_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    // Goes through the setter with the opposite of the current state (open gives false, closed
    // gives true) and leaves any redraw to it, unlike toggle_file_tree_body, which flips its flag
    // and notifies by itself.
    app.set_inspector_panel_open(!app.inspector.open, cx);
}

void toggle_version_history_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    set_version_history_open(app, !app.side_panels.history.open, cx);
}

// Redraws only when the slide changed: the first slide stays the first.
void previous_slide_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { present::prev_slide(app, cx); }

// The number-format actions the formatting bodies leave here (the currency
// ones with the configured currency's symbol) on the active sheet's
// selection; without an active sheet nothing changes.
void number_format_body(VantorApp& app, const ui::Action& action, W, ui::Context<VantorApp>& cx) {
    // One body serves eleven rows of kBodies; which format is meant is read from the action's name
    // further down, not from the function that was called.
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    // The symbol is looked up at each run, so a changed currency setting counts from the next
    // command on. It is computed for the formats without a currency too, because the command
    // lookup takes it in every case.
    const std::string symbol = configured_currency_symbol(configs::current_config(cx.app()).currency_locale);
    const auto command = datatable::number_format_command(action.name(), symbol);
    // A name that the lookup does not know leaves the table untouched and without a redraw.
    if (!command) return;
    // The lambda borrows command by reference, so it has to run before this body returns; it must
    // not be stored or deferred.
    sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        t.apply_number_format(command->change, command->text);
        // Notifies through the table's own context, since it is the table and not the root object
        // that changed.
        scx.notify();
    });
}

void insert_chart_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.insert_chart(cx); }

void find_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    // False opens the bar for finding only; find_replace_body passes true to have the replacement
    // as well.
    app.open_find_bar(false, window, cx);
}

void find_replace_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    app.open_find_bar(true, window, cx);
}

void view_licenses_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    app.open_licenses_tab(window, cx);
}

void open_macros_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.open_macros_tab(cx); }

void new_macro_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) { app.new_macro(cx); }

void export_paper_pdf_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    // True selects PDF; export_paper_typst_body calls the same method with false for Typst source.
    app.export_active_paper(true, cx);
}

void export_paper_typst_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.export_active_paper(false, cx);
}

void format_document_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.format_active_paper(cx);
}

void open_theme_picker_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    open_theme_picker(app, window, cx);
}

void open_plot_theme_picker_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    app.open_plot_theme_picker(window, cx);
}

// Has no row in kBodies: root_action_body hands it out when the lookup finds nothing. It relies on
// the action's own name to tell the user which command is meant, so one body can stand in for
// every such action.
void not_available_body(VantorApp& app, const ui::Action& action, W, ui::Context<VantorApp>& cx) {
    app.notify_not_available(command_label(action.name()), cx);
}

void connect_to_server_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_connect_dialog(cx);
}

struct BodyEntry {
    std::string_view name;
    ActionBody body;
};

// Names are compared whole, prefix included: ToggleFileTree is found only under zorbel_shared. The
// search takes the first match, so a second row with the same name would never run. A new action
// needs a row here unless sheet_action_body or app_level_action_body already answers for it.
constexpr BodyEntry kBodies[] = {
    {"zorbel::NewSheet", new_sheet_body},
    {"zorbel::NewTab", new_sheet_body},
    {"zorbel::NewTypstTab", new_paper_body},
    {"zorbel::CloseTab", close_tab_body},
    {"zorbel::FormatNumberAutomatic", number_format_body},
    {"zorbel::FormatNumberInteger", number_format_body},
    {"zorbel::FormatNumberPercent", number_format_body},
    {"zorbel::FormatNumberCurrency", number_format_body},
    {"zorbel::FormatNumberCurrencyRounded", number_format_body},
    {"zorbel::FormatNumberAccounting", number_format_body},
    {"zorbel::FormatNumberDate", number_format_body},
    {"zorbel::FormatNumberDateTime", number_format_body},
    {"zorbel::FormatNumberColored", number_format_body},
    {"zorbel::FormatNumberFoldChange", number_format_body},
    {"zorbel::FormatNumberCV", number_format_body},
    {"zorbel::NextTab", next_tab_body},
    {"zorbel::PrevTab", previous_tab_body},
    {"zorbel::WindowZoom", zoom_body},
    {"zorbel::WindowMinimize", minimize_body},
    {"zorbel::ToggleVimHelp", toggle_vim_help_body},
    {"zorbel_shared::ToggleFileTree", toggle_file_tree_body},
    {"zorbel::SaveProject", save_body},
    {"zorbel::SaveAs", save_as_body},
    {"zorbel::SaveAsEncrypted", save_as_encrypted_body},
    {"zorbel::SaveAsToServer", save_as_to_server_body},
    {"zorbel::NewProject", new_project_body},
    {"zorbel::OpenProject", open_project_body},
    {"zorbel::OpenRecentProject", open_recent_body},
    {"zorbel::NewWindow", new_window_body},
    {"zorbel::OpenSettings", open_settings_body},
    {"zorbel::ToggleInspectorPanel", toggle_inspector_body},
    {"zorbel::ToggleVersionHistory", toggle_version_history_body},
    {"zorbel::PrintSheet", print_sheet_body},
    {"zorbel::PresentPrevSlide", previous_slide_body},
    {"zorbel::InsertChart", insert_chart_body},
    {"zorbel::EditFind", find_body},
    {"zorbel::EditFindReplace", find_replace_body},
    {"zorbel::ViewLicenses", view_licenses_body},
    {"zorbel::OpenMacros", open_macros_body},
    {"zorbel::NewMacro", new_macro_body},
    {"zorbel::ExportPaperPdf", export_paper_pdf_body},
    {"zorbel::ExportPaperTypst", export_paper_typst_body},
    {"zorbel::FormatDocument", format_document_body},
    {"zorbel::OpenThemePicker", open_theme_picker_body},
    {"zorbel::OpenPlotThemePicker", open_plot_theme_picker_body},
    {"zorbel::ConnectToServer", connect_to_server_body},
};

}  // namespace

// Asks three sources in turn: the sheet bodies, kBodies, then the application-level bodies. A name
// known to an earlier source hides the same name in a later one. Null comes back only when all
// three miss, and callers use that to tell built actions from unbuilt ones.
ActionBody app_action_body(std::string_view name) {
    if (ActionBody body = sheet_action_body(name)) return body;
    for (const BodyEntry& e : kBodies)
        if (e.name == name) return e.body;
    return app_level_action_body(name);
}

ActionBody root_action_body(std::string_view name) {
    ActionBody body = app_action_body(name);
    return body ? body : not_available_body;
}

// The three cheap tests come first, so the root object is only touched for a call that should run.
// The false result does not say which condition failed: a foreign name, another phase, a null body
// and a vanished root object look alike to the caller.
bool run_app_action(const ui::Action& action, std::string_view own_name, ui::DispatchPhase phase,
                    const WeakApp& app, ui::App& ui_app, ActionBody body, ui::Window* window) {
    if (action.name() != own_name || phase != ui::DispatchPhase::Bubble || !body) return false;
    // The body gets the action and the window by reference through this lambda, which is valid
    // only because the update finishes within the call.
    return app.update(ui_app, [&](VantorApp& state, ui::Context<VantorApp>& cx) { body(state, action, window, cx); });
}

namespace {

// Looks each body up once while attaching, not at each dispatch, so an action costs no table
// search when it arrives.
void attach_listeners(ui::Div& element, const WeakApp& app, const std::vector<std::string_view>& names) {
    for (std::string_view name : names) {
        ActionBody body = root_action_body(name);
        // The listener owns a copy of the weak handle but keeps the name as a view, so the strings
        // behind the names must outlive the element. The weak handle keeps a listener from holding
        // the root object alive.
        element.on_action(std::string(name), [app, name, body](const ui::Action& a, ui::Window& w, ui::App& ui_app) {
            // The phase is passed as a constant and the name is the one registered, so in practice
            // the root object being gone is what stops the body. The result is dropped, since a
            // listener has nobody to tell.
            run_app_action(a, name, ui::DispatchPhase::Bubble, app, ui_app, body, &w);
        });
    }
}

}  // namespace

void attach_root_action_listeners(ui::Div& root, const WeakApp& app) {
    attach_listeners(root, app, action_routes().root_element);
}

// Uses the same frame as the root element with a list of its own, so a name in both lists resolves
// to the same body.
void attach_presentation_listeners(ui::Div& overlay, const WeakApp& app) {
    attach_listeners(overlay, app, action_routes().presentation_overlay);
}

namespace {

// What an application-wide handler needs: nothing but the globals, the
// main window's root object, or that and the main window itself.
enum class Needs : unsigned char { Globals, Entity, Window };

using GlobalBody = void (*)(ui::App&, VantorApp&, const ui::Action&, ui::Context<VantorApp>&);

// A row with a null body is sent to run_own_body by its name, and its needs value is then not
// consulted. Of the needs values, only Window is tested at run time; Globals and Entity document
// the row.
struct GlobalHandler {
    std::string_view name;
    Needs needs;
    GlobalBody body;  // null for the rows with bodies of their own below
};

// In installation order; the first three are installed before the menus,
// the rest once the main window is open.
const GlobalHandler kGlobalHandlers[] = {
    {"zorbel::ThemeDark", Needs::Globals, nullptr},
    {"zorbel::ThemeLight", Needs::Globals, nullptr},
    {"zorbel::SelectTheme", Needs::Globals, nullptr},
    {"zorbel::HideApp", Needs::Globals, nullptr},
    {"zorbel::QuitApp", Needs::Window, nullptr},
    {"zorbel::OpenSettings", Needs::Entity,
     [](ui::App& app, VantorApp& a, const ui::Action&, ui::Context<VantorApp>&) { open_settings_window(app, a); }},
    {"zorbel::OpenAbout", Needs::Entity,
     [](ui::App& app, VantorApp& a, const ui::Action&, ui::Context<VantorApp>&) { open_about(app, a); }},
    {"zorbel::NewWindow", Needs::Entity,
     [](ui::App& app, VantorApp&, const ui::Action&, ui::Context<VantorApp>&) { VantorApp::new_window(app); }},
    {"zorbel::NewTab", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); }},
    {"zorbel::SaveProject", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.do_save_task(cx).detach(); }},
    {"zorbel::SaveAs", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.open_save_panel(false, cx); }},
    {"zorbel::SaveAsEncrypted", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.open_save_panel(true, cx); }},
    {"zorbel::SaveAsToServer", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.upload_file_to_server(cx); }},
    {"zorbel::CloseTab", Needs::Entity,
     [](ui::App&, VantorApp& a, const ui::Action& act, ui::Context<VantorApp>& cx) {
         // Takes the body from the shared lookup, so the key and the menu close a tab alike. The
         // result is called without a null test, which holds as long as the CloseTab row stays in
         // kBodies.
         app_action_body("zorbel::CloseTab")(a, act, nullptr, cx);
     }},
    {"zorbel::NewProject", Needs::Window,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) {
         // No window is at hand in an application-wide handler, so the gate gets nullptr and must
         // cope without one.
         a.confirm_unsaved_changes(project_action::NewProject{}, nullptr, cx);
     }},
    {"zorbel::OpenProject", Needs::Window,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) {
         a.confirm_unsaved_changes(project_action::OpenDialog{}, nullptr, cx);
     }},
    {"zorbel::NewTypstTab", Needs::Window,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); }},
    {"zorbel::ConnectToServer", Needs::Window,
     [](ui::App&, VantorApp& a, const ui::Action&, ui::Context<VantorApp>& cx) {
         a.open_connect_dialog(cx);
     }},
    {"zorbel::OpenRecentProject", Needs::Window,
     [](ui::App&, VantorApp& a, const ui::Action& act, ui::Context<VantorApp>& cx) {
         // As in open_recent_body, an action without a path ends here and never reaches the gate.
         if (auto path = action_text(act)) a.confirm_unsaved_changes(project_action::OpenPath{*path}, nullptr, cx);
     }},
};
// The count is also the default for `last` in the header. Adding a row means changing both, or a
// call with the default range would leave the new last handler out.
static_assert(std::size(kGlobalHandlers) == 19, "nineteen application-wide handlers");

// A theme command's settings that could not be written: the choice is in
// force but will not outlive the run, which the user is told in a window
// (the main one first), or the log when none is open.
void tell_settings_not_saved(ui::App& app, const std::string& message) {
    const std::vector<std::shared_ptr<AppWindow>>& windows = AppWindows::of(app).all();
    auto window = std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w->main; });
    // Without a main window the first one in the list is taken. For an empty list begin() equals
    // end(), which the next test catches.
    if (window == windows.end()) window = windows.begin();
    const std::string text = "Failed to save settings: " + message;
    // The order of the two tests matters: the iterator is dereferenced only when it points at a
    // window. A window whose root object is already gone makes the update fail, and the message
    // goes to the log too.
    if (window == windows.end() ||
        !(*window)->state.downgrade().update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.notify(NotificationKind::Error, text, std::nullopt, cx);
        }))
        VX_LOG_WARN("configs", "[zorbel] {}", text);
}

// The frame of rows 1 to 4 and of QuitApp, which need no live root object.
void run_own_body(std::string_view name, const ui::Action& action, ui::App& app, const WeakApp& main) {
    if (name == "zorbel::ThemeDark" || name == "zorbel::ThemeLight") {
        // One call serves both commands: the comparison gives true for ThemeDark and false for
        // ThemeLight. Only a failed save is reported.
        if (auto saved = switch_theme_mode(app, name == "zorbel::ThemeDark"); !saved)
            tell_settings_not_saved(app, saved.message());
    } else if (name == "zorbel::SelectTheme") {
        // The theme's id is the action's text; without it the current theme stays.
        if (auto id = action_text(action)) select_theme(app, *id);
    } else if (name == "zorbel::QuitApp") quit_app_handler(app, main);
    // zorbel::HideApp: Linux desktops have no "hide the application"; the
    // binding stays so menus show it, and does nothing.
}

}  // namespace

std::span<const std::string_view> app_wide_handler_order() {
    // Built on the first call and kept for the whole run, so the returned span stays valid. Taken
    // from the table itself, the order cannot drift from the one used for installing: index 4 is
    // zorbel::QuitApp in both.
    static const std::vector<std::string_view> order = [] {
        std::vector<std::string_view> v;
        for (const GlobalHandler& h : kGlobalHandlers) v.push_back(h.name);
        return v;
    }();
    return order;
}

std::vector<ui::Subscription> install_app_wide_handlers(ui::App& ui_app, const WeakApp& launch_window,
                                                        size_t first, size_t last) {
    std::vector<ui::Subscription> out;
    // Clamps the end, so a `last` of 25 installs up to row 18. A `first` at or past the end gives
    // an empty result. Ranges 0 to 3 and 3 to 19 together install each row exactly once.
    last = std::min(last, std::size(kGlobalHandlers));
    for (size_t i = first; i < last; ++i) {
        const GlobalHandler& h = kGlobalHandlers[i];
        // The handler copies its row and the weak handle, so it depends on neither the loop nor
        // the caller's variables. The caller has to keep the returned subscriptions for as long as
        // the handlers should work.
        out.push_back(ui_app.on_action(std::string(h.name), [h, launch_window](const ui::Action& a, ui::App& app) {
            // Global handlers run after the bubbling pass.
            if (a.name() != h.name) return;
            // Must stay ahead of the window test: QuitApp is marked Window but has a null body,
            // and it has to run even when the main window is gone.
            if (!h.body) {
                run_own_body(h.name, a, app, launch_window);
                return;
            }
            // The main window's handlers act only while it is there.
            if (h.needs == Needs::Window && !AppWindows::of(app).find(launch_window)) return;
            // Rows marked Entity have no test before this; the update itself does nothing once the
            // root object is gone.
            launch_window.update(app, [&](VantorApp& state, ui::Context<VantorApp>& cx) { h.body(app, state, a, cx); });
        }));
    }
    return out;
}

}  // namespace vantorix
