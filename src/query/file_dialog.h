// The desktop's file dialog as the window's commands ask for it: Open,
// Save As and chart export. A desktop that cannot show one (no portal)
// answers before its file_dialog call returns, with no paths; then the
// window's own path prompt asks instead.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/ui/app.h"
#include "platform/ui/desktop.h"

namespace vantorix {

// Shows the launch's desktop file dialog (an open dialog, or a save panel
// when `save`). True when the dialog is up: `answer` then gets the first
// chosen path, or none for a cancel, later, from the desktop's callback
// (the caller defers its work onto the window). False when there is no
// desktop or it could not show the dialog; `answer` is never called then.
bool show_desktop_file_dialog(ui::App& app, bool save, const ui::FileDialogOptions& options,
                              std::function<void(std::optional<std::filesystem::path>)> answer);

}  // namespace vantorix
