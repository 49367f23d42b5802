// The settings window: opening, the title bar with its controls and
// dragging, and the three pages.
#include "src/dialogs/settings_window.h"

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/widgets/button.h"
#include "platform/widgets/theme.h"
#include "src/app/app_state.h"
#include "src/dialogs/settings_controls.h"

namespace vantorix {

namespace {

using icons::IconName;
using ui::px;

// Makes one square title bar button. `id` is both the element's id and its click key, `close`
// picks the red hover, and `act` runs on a click. `act` is a plain function pointer, so a caller
// can pass only a lambda that captures nothing, and that lambda has to work from the window it is
// handed.
ui::AnyElement window_control(ui::Window& window, const configs::ResolvedTheme& theme, const char* id, IconName icon,
                              bool close, void (*act)(ui::Window&)) {
    // Fixed in the code rather than taken from the theme, so the close control keeps this red
    // whatever theme is set. The hover callback holds its own copies of both colors, because it
    // runs after this function has returned and `theme` refers to a local of the caller's
    // `render`.
    const ui::Hsla close_red = ui::rgb(0xE81123).to_hsla();
    ui::Div b = ui::div();
    b.id(id)
        .size(px(kSettingsTitleBarHeight))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_color(theme.text_primary)
        // The close control's cross turns white on its red.
        .hover([bg_tab = theme.bg_tab, close, close_red](ui::StyleRefiner& r) {
            if (close) r.bg(close_red).text_color(ui::white());
            else r.bg(bg_tab);
        })
        .active([](ui::StyleRefiner& r) { r.opacity(0.85f); })
        .child(icons::icon(icon).size(px(12)));
    // The press stops here, so a control never arms the title bar's drag.
    widgets::make_clickable(b, window, id, [act](ui::Window& w, ui::App&) { act(w); });
    return std::move(b).into_any();
}

// Builds the bar and the drag that a frameless window has to supply itself.
// `SettingsWindow::move_armed` carries the drag: a left press arms it, the first mouse move after
// that disarms it and starts the move, and a release or a press outside the bar disarms it without
// a move. The flag lives in the entity because the bar is rebuilt on each render and the new
// handlers must find the old flag. `self` is weak, so the handlers do not keep the entity alive.
ui::AnyElement title_bar(ui::Window& window, const configs::ResolvedTheme& theme, float title_size,
                         const ui::WeakEntity<SettingsWindow>& self) {
    ui::Div bar = ui::div();
    bar.id("settings-title-bar")
        .w_full()
        .h(px(kSettingsTitleBarHeight))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .bg(theme.bg_panel)
        .border_b(1)
        .border_color(theme.border_subtle)
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            // Arming moves nothing yet, so a press and release without motion between them stays a
            // plain click.
            self.update(a, [](SettingsWindow& s, ui::Context<SettingsWindow>&) { s.move_armed = true; });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            // Without this, the next move over the bar with no button held would start a drag.
            self.update(a, [](SettingsWindow& s, ui::Context<SettingsWindow>&) { s.move_armed = false; });
        })
        .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            // Clears a flag that is still armed when the next press lands elsewhere, for example
            // in the settings body.
            self.update(a, [](SettingsWindow& s, ui::Context<SettingsWindow>&) { s.move_armed = false; });
        })
        .on_mouse_move([self](const ui::MouseMoveEvent&, ui::Window& w, ui::App& a) {
            // Stays false when the update cannot reach the entity, so no move starts then.
            bool start = false;
            // A window that is closing has no entity left: nothing to do.
            (void)self.update(a, [&](SettingsWindow& s, ui::Context<SettingsWindow>&) {
                // Reading and clearing together lets one press start at most one move: after
                // press, move, move, the first move finds true and the second finds false.
                start = s.move_armed;
                s.move_armed = false;
            });
            // Called once the update has returned, so the entity is no longer being updated when
            // the window begins to move.
            if (start) w.start_move();
        })
        .child(ui::div()
                   .id("settings-title")
                   .flex_1()
                   .pl(px(8))
                   .text_size(px(title_size))
                   .text_color(theme.text_primary)
                   .child(ui::text("Settings")))
        .child(window_control(window, theme, "settings-min", IconName::Minus, false, [](ui::Window& w) { w.minimize(); }))
        .child(window_control(window, theme, "settings-max",
                              window.state().maximized ? IconName::Minimize2 : IconName::Maximize2, false,
                              [](ui::Window& w) { w.toggle_maximize(); }))
        .child(window_control(window, theme, "settings-close", IconName::X, true,
                              [](ui::Window& w) { w.request_close(); }));
    return std::move(bar).into_any();
}

}  // namespace

// Builds the pages anew on each call and keeps nothing between calls, so turning the server or MCP
// on or off changes which rows exist the next time `render` runs. Most rows name their setting by
// a dotted key. The keys are plain strings, so the compiler does not notice one that matches no
// setting.
std::vector<widgets::SettingPage> settings_pages(ui::App& app) {
    // The row builders are not given `c`; here it only decides which info rows are present.
    const configs::Config& c = configs::current_config(app);
    using widgets::SettingGroup;
    using widgets::SettingPage;

    SettingPage general{"General", "Typography, performance, files, and editor behavior.", {}, true};
    // This page holds two separate vim settings: the Keybindings mode row is for the spreadsheet
    // grid, and `code_editor_vim_mode` is for the code editors. Changing one leaves the other as
    // it is.
    general.groups = {
        SettingGroup{"Typography",
                     {number_row("Font size (px)", "Base UI font size.", "typography.font_size", 6, 48),
                      font_row("UI font family", "Leave as System default to use the system UI font.",
                               "typography.font_family", true)}},
        SettingGroup{"Keybindings",
                     {mode_row("Mode",
                               "Default uses your OS's chord shortcuts (macOS or Windows, chosen automatically). Vim "
                               "adds modal Normal/Insert/Visual editing to the spreadsheet grid; the OS chord shortcuts "
                               "still apply underneath.")}},
        SettingGroup{"Performance",
                     {number_row("Spreadsheet mode limit (MB)",
                                 "CSV, Parquet, and JSON files at or below this size load fully into memory.",
                                 "performance.spreadsheet_threshold", 1, 65536)}},
        SettingGroup{"Files",
                     {switch_row("Auto-save",
                                 "On by default: automatically saves the open .vantor project a few seconds after it "
                                 "changes. Only applies once the project has been saved to a file at least once. Turn "
                                 "off to save explicitly with Ctrl+S. A dot in the title bar marks unsaved changes.",
                                 "auto_save_enabled")}},
        SettingGroup{"Editor",
                     {font_row("Editor font family", "Font used by all code editors (macros, plot source, Typst).",
                               "theme.editor_font_family", false),
                      number_row("Editor font size (px)",
                                 "Font size used by all code editors. Takes effect for editors opened after you change "
                                 "this.",
                                 "typography.editor_font_size", 6, 48),
                      switch_row("Vim mode",
                                 "Use vim keybindings in the code editors (SQL, macros, plot source, Typst). Takes "
                                 "effect for editors opened after you change this. (The spreadsheet grid's vim mode is "
                                 "selected under Keybindings \u2192 Mode.)",
                                 "code_editor_vim_mode")}},
        SettingGroup{"SQL",
                     {switch_row("Auto-format SQL on run",
                                 "Pretty-format the query with DuckDB when you run it, replacing the editor text. Only "
                                 "applies to workbook (DuckDB) queries; warehouse queries are left untouched.",
                                 "auto_format_sql")}},
    };

    // Held in a variable because more rows may be appended below. The lowest port is 2 rather than
    // 1, since the realtime channel takes the port directly below the chosen one: 2 leaves port 1
    // for it, while 1 would leave 0, which cannot be used as a fixed port.
    SettingGroup server{"Server",
                        {switch_row("Run collaboration server",
                                    "Host a folder of .vantor files for collaborative editing \u2014 the same service "
                                    "as `vantorix --server`. You'll be asked for the folder to share, then this window "
                                    "joins the server automatically; everyone who joins with the invite link can edit. "
                                    "The realtime channel uses the port directly below the one chosen here. The server "
                                    "stops when Vantorix quits and is always off at the next launch; for a standing "
                                    "server run `vantorix --server`.",
                                    "collab.server_enabled"),
                         number_row("Port", "", "collab.server_port", 2, 65535),
                         bind_addr_row("Share on",
                                       "Which network the server is reachable on: all interfaces, this machine only, "
                                       "or a single interface address (e.g. your Tailscale/VPN address to share only "
                                       "over that network). Toggle the server off/on to apply."),
                         text_row("TLS certificate (PEM path)",
                                  "Optional. With the key below, the server (both planes) serves TLS and the invite "
                                  "link becomes vantors://. Self-signed certificates work \u2014 clients show the "
                                  "fingerprint and pin it on first use. Toggle the server off/on to apply.",
                                  "collab.server_tls_cert"),
                         text_row("TLS private key (PEM path)", "", "collab.server_tls_key")}};
    // With the switch off these rows are left out rather than shown blank. They go after the
    // editable rows, so those keep their places when the switch changes.
    if (c.collab.server_enabled) {
        server.rows.push_back(info_row(
            "Served folder",
            "The folder picked when the server was switched on. Toggle the server off/on to choose a different one.",
            "collab.server_home"));
        server.rows.push_back(info_row("Invite link",
                                       "Share with collaborators; they paste it in the Sharing panel's "
                                       "Connect-to-a-server entry. Everyone who joins with it can edit.",
                                       "collab.server_invite"));
        server.rows.push_back(info_row("Address", "", "collab.server_url"));
        server.rows.push_back(
            info_row("Token", "The raw bearer token (also inside the invite link).", "collab.server_token"));
    }
    SettingPage collaboration{"Collaboration", "Join another Vantorix server or host your own.", {}, false};
    // `server` is moved into the list here, so its rows must all be appended before this point. A
    // row pushed later would land in a moved-from group and never be shown.
    collaboration.groups = {
        SettingGroup{"Client",
                     {switch_row("Enable collaboration client",
                                 "Shows the Connect-to-a-server entry in the status bar's Sharing panel for joining "
                                 "another Vantorix collaboration server.",
                                 "collab.client_enabled")}},
        std::move(server),
    };

    // Built like the Server group, with an info row that depends on the switch. The port may be 1
    // here, unlike the collaboration server's, which needs the port below it as well.
    SettingGroup mcp{"MCP Server",
                     {switch_row("Enable MCP", "Run an HTTP server exposing spreadsheet tools.", "mcp_enabled"),
                      number_row("Port", "", "mcp.port", 1, 65535)}};
    if (c.ai.mcp_enabled) mcp.rows.push_back(info_row("URL", "", "mcp.url"));
    SettingPage ai{"AI", "MCP server and AI tool integrations.", {}, false};
    // The client switches are listed whether or not the MCP server is enabled, and each has its
    // own key under `ai.mcp_clients`, so one can change without the others.
    ai.groups = {
        std::move(mcp),
        SettingGroup{"MCP Clients",
                     {switch_row("Claude Code CLI", "Register Vantorix in ~/.claude.json on startup.",
                                 "ai.mcp_clients.claude_code"),
                      switch_row("Claude Desktop", "Register Vantorix in claude_desktop_config.json.",
                                 "ai.mcp_clients.claude_desktop"),
                      switch_row("Codex CLI", "Register Vantorix in ~/.codex/config.toml.", "ai.mcp_clients.codex"),
                      switch_row("Gemini CLI", "Register Vantorix in ~/.gemini/settings.json.",
                                 "ai.mcp_clients.gemini"),
                      switch_row("OpenCode", "Register Vantorix in opencode.json.", "ai.mcp_clients.opencode"),
                      switch_row("Kiro CLI", "Register Vantorix in ~/.kiro/settings/mcp.json.",
                                 "ai.mcp_clients.kiro")}},
    };
    return {std::move(general), std::move(collaboration), std::move(ai)};
}

// Stacks the title bar, the failure notice if there is one, and the settings view in a column. The
// class itself keeps only `move_armed` from one call to the next, so the element tree can be
// thrown away and rebuilt each time.
ui::AnyElement SettingsWindow::render(ui::Window& window, ui::Context<SettingsWindow>& cx) {
    ui::App& app = cx.app();
    const configs::Config& config = configs::current_config(app);
    // A copy, which the helpers below take by reference; it lasts until this call ends.
    const configs::ResolvedTheme theme = config.theme;
    // The title is sized in px from the user's font size, while `widget_root` at the end fixes the
    // rem size. With a font size of 20 the title is 20 px and a rem is still 14.
    const float title_size = config.typography.font_size;

    ui::Div root = ui::div();
    root.id("settings-root")
        .size_full()
        .flex_col()
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .child(title_bar(window, theme, title_size, cx.weak_entity()));
    // A change that is in force but did not reach config.json is told
    // here, where it was made, until a later change is saved.
    const std::shared_ptr<SettingsSaveNotice> notice = settings_save_notice(window);
    // An empty message means there is nothing to report, and the strip takes no room. `notice` is
    // read without a null test, so `settings_save_notice` has to return an object even when no
    // save has failed.
    if (!notice->message.empty())
        root.child(ui::div()
                       .id("settings-save-failure")
                       .w_full()
                       .flex_shrink_0()
                       .padding_x(px(12))
                       .padding_y(px(6))
                       .border_b(1)
                       .border_color(theme.border_subtle)
                       .text_color(theme.negative)
                       .child(ui::text(notice->message)));
    // The body takes the height that the bar and the notice leave. Its zero minimum height lets it
    // shrink below its content; with the usual flexbox minimum a long page would push the column
    // past the bottom of a low window.
    root.child(ui::div()
                   .id("settings-body")
                   .flex_1()
                   .min_h(px(0))
                   .w_full()
                   .child(widgets::settings_view("vantor-settings", settings_pages(app))));
    return widgets::widget_root(window, app, std::move(root).into_any(), kSettingsRem);
}

// Keeps `main` to one live settings window: an open one is reused, otherwise a new one is made,
// set up and then stored. An empty `opener` means `ui::open_window`.
void open_settings_window(ui::App& app, VantorApp& main, const SettingsOpener& opener) {
    // A window the user or the window manager closed counts as none.
    if (main.chrome.settings_window && !main.chrome.settings_window->closed()) {
        main.chrome.settings_window->activate();
        return;
    }
    ui::WindowOptions options;
    options.title = "Settings";
    options.size = {kSettingsWidth, kSettingsHeight};
    // Both limits have the same width, so only the height is left for the user to change.
    options.min_size = ui::Size{kSettingsWidth, kSettingsMinHeight};
    options.max_size = ui::Size{kSettingsWidth, kSettingsMaxHeight};
    options.frameless = true;
    options.centered = false;
    std::unique_ptr<ui::Window> window = opener ? opener(app, options) : ui::open_window(app, options);
    // `main` is left untouched here, so a later call simply tries again.
    if (!window) return;
    // The limits from the options are set on the window itself as well, so they also reach a
    // window whose `opener` ignored them.
    window->set_size_limits(options.min_size, options.max_size);
    // Closing ends the edit of a focused field first, which applies it.
    window->set_close_request_handler([](ui::Window& w, ui::App&) {
        w.blur();
        return true;
    });
    auto view = app.new_entity<SettingsWindow>([](ui::Context<SettingsWindow>& cx) { return SettingsWindow(cx); });
    window->set_root_view(view);
    window->activate();
    // Ownership passes to `main`, replacing a closed window that may still be stored there. As the
    // last step, it stores only a window that already has its limits, close handler and view.
    main.chrome.settings_window = std::shared_ptr<ui::Window>(std::move(window));
}

}  // namespace vantorix
