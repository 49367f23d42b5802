// Desktop services: the light or dark appearance and its changes, opening URLs (the
// application decides which schemes may be opened) and the desktop's open
// and save file dialogs, answered asynchronously through a receiver.
//
// `Desktop` is the desktop's side; `system_desktop()` talks to the real one
// (the XDG desktop portal over D-Bus, `gsettings`, the URL opener) and tests
// give a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/executor.h"

namespace ui {

enum class Appearance : unsigned char { Light, Dark };

// A named set of glob patterns ("CSV files": "*.csv", "*.tsv").
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

struct FileDialogOptions {
    std::string title;
    bool multiple = false;   // open: more than one file
    bool directory = false;  // open: a folder instead of files
    std::string current_name;  // save: the suggested file name
    std::optional<std::string> current_folder;
    std::vector<FileFilter> filters;
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // The portal's "org.freedesktop.appearance" "color-scheme": 0 no
    // preference, 1 dark, 2 light; nullopt when the portal does not answer.
    virtual std::optional<uint32_t> portal_color_scheme() = 0;
    // The output of `gsettings get <schema> <key>`; nullopt when it fails.
    virtual std::optional<std::string> gsettings_get(const std::string& schema, const std::string& key) = 0;
    // Hands a URL to the desktop's opener.
    virtual platform::Result<void> launch_url(const std::string& url) = 0;
    // `done` receives the chosen paths, or nullopt when the user cancelled
    // or no dialog could be shown.
    using FilesFn = std::function<void(std::optional<std::vector<std::string>>)>;
    virtual void file_dialog(bool save, const FileDialogOptions& options, FilesFn done) = 0;
    // Calls `changed` with the new appearance each time the desktop's
    // "org.freedesktop.appearance" "color-scheme" setting changes (the
    // portal's SettingChanged signal), on the UI thread, until the returned
    // token is dropped. A desktop that cannot tell watches nothing.
    using AppearanceFn = std::function<void(Appearance)>;
    virtual std::shared_ptr<void> watch_appearance(AppearanceFn changed) {
        (void)changed;
        return nullptr;
    }
};

// The real desktop (needs the Qt application object, `ensure_platform`).
std::unique_ptr<Desktop> system_desktop();

// The portal's colour scheme; else gsettings' "color-scheme" (then a GTK
// theme ending in "-dark"); light when neither answers.
Appearance appearance(Desktop& desktop);
// The appearance a gsettings value gives (nullopt: it says nothing).
std::optional<Appearance> appearance_from_gsettings(std::string_view color_scheme, std::string_view gtk_theme);

// Opens `url` when its scheme (compared without regard to case) is one of
// `allowed_schemes`.
platform::Result<void> open_url(Desktop& desktop, std::string_view url, const std::vector<std::string>& allowed_schemes);

// The chosen paths; the receiver yields nullopt when the dialog was
// cancelled.
OneshotReceiver<std::vector<std::string>> open_file_dialog(Desktop& desktop, FileDialogOptions options);
OneshotReceiver<std::vector<std::string>> save_file_dialog(Desktop& desktop, FileDialogOptions options);

}  // namespace ui
