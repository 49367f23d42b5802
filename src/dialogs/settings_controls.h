// The row controls of the settings window. Each row binds one setting id
// (configs/setting_values.h) to one control: it reads the value as text
// from the Config global on every render and hands every change to
// `apply_setting`, so what a control shows is always what was stored. The
// controls that need state across frames (number and text inputs, the
// selects, the info fields) keep it as keyed state of the settings window
// under an id of their own.
//
// Element ids: "settings-switch-<id>", "settings-number-<id>",
// "settings-text-<id>", "settings-mode" (the key-binding mode),
// "settings-bind-addr", "settings-font-<id>", "settings-info-<id>" with its
// button "info-copy-<id>".
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configs/setting_values.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/settings_view.h"

namespace vantorix {

// ---- Values through the Config global.
std::string setting_text(ui::App& app, std::string_view id);
// The value trimmed and read as a number; 0 when it is none.
double setting_number(ui::App& app, std::string_view id);
bool setting_switch(ui::App& app, std::string_view id);
// `apply_setting` with the application's assistant registration (which
// refuses while this build writes no registration files: the toggle is
// stored and the refusal logged). An accepted value whose config.json could
// not be written is in force all the same, and `window` says so under its
// title bar until a later change is saved.
bool write_setting(ui::Window& window, ui::App& app, std::string_view id, std::string_view text);

// The settings window's last save failure, kept in the window: the text
// shown under the title bar ("Failed to save settings: ..."); empty while
// the last change reached the file.
struct SettingsSaveNotice {
    std::string message;
};
std::shared_ptr<SettingsSaveNotice> settings_save_notice(ui::Window& window);
configs::McpRegistrar settings_registrar();

// ---- Row builders (the pages call them on every render).
widgets::SettingRow switch_row(std::string title, std::string help, std::string id);
widgets::SettingRow number_row(std::string title, std::string help, std::string id, double min, double max);
widgets::SettingRow text_row(std::string title, std::string help, std::string id);
widgets::SettingRow font_row(std::string title, std::string help, std::string id, bool with_system_default);
widgets::SettingRow info_row(std::string title, std::string help, std::string id);
// The "Mode" row's drop-down: "Default" and "Vim".
widgets::SettingRow mode_row(std::string title, std::string help);
// The "Share on" row of the bind-address select.
widgets::SettingRow bind_addr_row(std::string title, std::string help);

// The read-only value box of an info row with its Copy button; the value
// is read again on every render and Copy writes that render's value.
ui::AnyElement info_field(const std::string& id, ui::Window& window, ui::App& app);
ui::AnyElement bind_addr_select(ui::Window& window, ui::App& app);
ui::AnyElement font_family_select(const std::string& id, bool with_system_default, ui::Window& window, ui::App& app);

// ---- Interface addresses.
enum class AddrFamily : unsigned char { V4, V6, Other };
// One entry of the system's list, as getifaddrs gives it.
struct RawInterfaceAddr {
    std::string name;  // bytes, not necessarily UTF-8
    AddrFamily family = AddrFamily::Other;
    std::array<unsigned char, 16> bytes{};  // 4 used for V4
};
using InterfaceAddr = std::pair<std::string, std::string>;  // (interface, address text)
// Loopback and link-local addresses left out, IPv4 before IPv6, each family
// stably by interface name.
std::vector<InterfaceAddr> interface_addrs_from(std::span<const RawInterfaceAddr> raw);
// The machine's list (empty when it cannot be read).
std::vector<InterfaceAddr> interface_addrs();

struct AddrChoice {
    std::string label;
    std::string value;
    friend bool operator==(const AddrChoice&, const AddrChoice&) = default;
};
// The two fixed choices, one per interface address, and the stored value
// with " (not currently available)" when nothing else matches it.
std::vector<AddrChoice> bind_addr_choices(std::string_view current, std::span<const InterfaceAddr> addrs);

struct FontChoice {
    std::string label;
    std::optional<std::string> display_family;
    std::string value;
};
// "System default" first when asked for, then the families in their order,
// without the hidden ones (names beginning with ".").
std::vector<FontChoice> font_choices(std::span<const std::string> families, bool with_system_default);

}  // namespace vantorix
