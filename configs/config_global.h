// The configuration as the UI layer's application-wide global. Renders read
// it in place every frame; a change copies it, changes the copy, installs
// the copy (the global's observers run) and saves it.
#pragma once

#include <functional>

#include "configs/config.h"
#include "platform/ui/app.h"

namespace configs {

// Installs `config` as the global without saving (start-up, and appearance
// changes that only re-resolve the theme). Observers run.
void install_config(ui::App& app, Config config);

// The current global; installed before the first window opens.
const Config& current_config(ui::App& app);

// The road of every settings change: copy the global, `change` the copy,
// install it, then save it to config.json.
void change_config(ui::App& app, const std::function<void(Config&)>& change);

// `f()` after every installation of a new global.
ui::Subscription observe_config(ui::App& app, std::function<void()> f);

}  // namespace configs
