// The launch step, in its order.
#include "src/app/launch.h"

#include <cstdio>

#include "configs/config_global.h"
#include "platform/ui/desktop.h"
#include "src/query/data_files.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "platform/widgets/tree.h"
#include "projectdef/recent.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/chrome/app_menus.h"
#include "src/app/app_state.h"
#include "src/app/app_windows.h"
#include "src/core/bundled_fonts.h"
#include "src/chrome/component_theme.h"
#include "src/actions/default_keys.h"
#include "src/query/warehouse_runtime.h"
#include "src/core/workspace_runtime.h"

namespace vantorix {

void tell_config_problem(VantorApp& app, const std::string& problem, ui::Context<VantorApp>& cx) {
    app.notify(NotificationKind::Error, "Settings could not be loaded: the defaults are in force",
               problem +
                   ".\n\nThe file is left as it is. The next change of a setting keeps it beside the new file as "
                   "config.json.bak (config.json.bak.1, .2, ... when one is there).",
               cx);
}

Launched on_launch(configs::Config config, ui::App& app, std::optional<std::string> config_problem) {
    Launched out;
    configs::install_config(app, std::move(config));

    // The widget library's own bindings come before the program's.
    widgets::register_input_bindings(app);
    widgets::register_code_input_bindings(app);
    widgets::register_select_bindings(app);
    widgets::register_tree_bindings(app);
    ensure_actions_registered(app);

    if (auto fonts = register_bundled_fonts(app.text_system()); !fonts)
        std::fprintf(stderr, "warning: failed to register bundled fonts: %s\n", fonts.message().c_str());

    ensure_workspace_runtime(app);
    install_warehouse_global(app);

    apply_component_theme(app);
    // The theme handlers act on globals only, so they come before any window.
    WeakApp no_window;
    for (ui::Subscription& s : install_app_wide_handlers(app, no_window, 0, 3)) out.handlers.push_back(std::move(s));

    // The desktop's menus, from the recent projects, the currency samples
    // and the key-binding tables, before the default keys are bound.
    {
        MenuInputs in = menu_inputs_from_config(app, projectdef::load_recent_projects());
        set_platform_menus(app, build_menus(std::move(in.currency_sample), std::move(in.whole_currency_sample),
                                            in.global, in.table, in.recent_projects));
    }

    if (auto keys = bind_default_keys(app); !keys) {
        std::fprintf(stderr, "failed to bind the default keys: %s\n", keys.message().c_str());
        std::abort();
    }

    AppWindows& windows = AppWindows::of(app);
    windows.set_opener([](ui::App& a) { return ui::open_window(a, app_window_options()); });
    std::shared_ptr<AppWindow> main = windows.open(app);
    if (!main) {
        std::fprintf(stderr, "failed to open main application window\n");
        std::abort();
    }

    // The window's appearance decides the theme of its mode, now and at
    // every later switch of the desktop between light and dark.
    out.desktop = ui::system_desktop();
    sync_theme_with_appearance(app, ui::appearance(*out.desktop) == ui::Appearance::Dark);
    out.appearance_watch = watch_desktop_appearance(app, *out.desktop);
    // The windows' open dialogs ask the same desktop; it lives as long as
    // the launch's results.
    app.set_global<DesktopGlobal>(DesktopGlobal{out.desktop.get()});

    for (ui::Subscription& s : install_app_wide_handlers(app, main->state.downgrade(), 3, 19))
        out.handlers.push_back(std::move(s));
    if (config_problem)
        main->state.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) { tell_config_problem(s, *config_problem, cx); });
    main->window->activate();
    return out;
}

}  // namespace vantorix
