/*
 * Forwards the request to the desktop's dialog and tells a refusal from a cancel by timing: no
 * paths before the call returns is a refusal, no paths afterwards is a cancel.
 */
#include "src/query/file_dialog.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/query/data_files.h"

namespace vantorix {

bool show_desktop_file_dialog(ui::App& app, bool save, const ui::FileDialogOptions& options,
                              std::function<void(std::optional<std::filesystem::path>)> answer) {
    ui::Desktop* desktop = app.has_global<DesktopGlobal>() ? app.global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) return false;
    // Both flags are shared with the callback, which may run after this function has returned.
    auto inside = std::make_shared<bool>(true);
    auto refused = std::make_shared<bool>(false);
    desktop->file_dialog(save, options,
                         [inside, refused, answer = std::move(answer)](std::optional<std::vector<std::string>> paths) {
                             if (!paths && *inside) *refused = true;
                             // Once refused, later calls are dropped too, so `answer` stays
                             // silent.
                             if (*refused) return;
                             if (!paths || paths->empty()) answer(std::nullopt);
                             else answer(std::filesystem::path(paths->front()));
                         });
    *inside = false;
    return !*refused;
}

}  // namespace vantorix
