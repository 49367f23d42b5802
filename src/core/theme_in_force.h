// The theme in force: the loaded configuration's, or the built-in default
// before any configuration is loaded (tests, the first frames).
#pragma once

#include "configs/theme.h"
#include "platform/ui/app.h"

namespace vantorix {

configs::ResolvedTheme theme_of(ui::App& app);

}  // namespace vantorix
