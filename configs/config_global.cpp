// The Config global: install, read, change.
#include "configs/config_global.h"

#include "configs/config_file.h"

namespace configs {

// Swaps whole Config values in the application's global slot; a change edits a private copy, so
// readers see the old configuration until installation.
void install_config(ui::App& app, Config config) { app.set_global<Config>(std::move(config)); }

const Config& current_config(ui::App& app) { return app.global<Config>(); }

void change_config(ui::App& app, const std::function<void(Config&)>& change) {
    Config next = current_config(app);
    change(next);
    // Taken before the move below gives `next` away, so there is still a value to save.
    Config saved = next;
    install_config(app, std::move(next));
    save_config(saved);
}

ui::Subscription observe_config(ui::App& app, std::function<void()> f) {
    return app.observe_global<Config>(std::move(f));
}

}  // namespace configs
