// `Config`, the application's settings record: everything config.json
// stores, the application and plot themes resolved from it, and the one
// switch that lives only while the program runs. One Config is the UI
// layer's global at any time (config_global.h); it is replaced whole when a
// setting changes, and the file holds only what differs from the defaults
// (config_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configs/custom_themes.h"
#include "configs/keybindings.h"
#include "configs/plot_theme.h"
#include "configs/theme.h"
#include "platform/core/result.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

struct Typography {
    float font_size = 12.0f;  // interface text, px
    // Absent: the system's interface font. Written null, never left out.
    std::optional<std::string> font_family = "Inter";
    std::string mono_font_family = "Source Code Pro";  // the formula bar's input
    float editor_font_size = 13.0f;                    // code editors, px

    static platform::Result<Typography> deserialize(const json::Value& v);
    json::Value serialize() const;
    friend bool operator==(const Typography&, const Typography&) = default;
};

// Font sizes read from the file are kept within what text shaping handles.
inline constexpr float kMinFontSize = 6.0f;
inline constexpr float kMaxFontSize = 48.0f;

// For which assistants the program writes its server entry at start-up.
struct McpClientToggles {
    bool claude_code = false;
    bool claude_desktop = false;
    bool codex = false;
    bool gemini = false;
    bool opencode = false;
    bool kiro = false;

    static platform::Result<McpClientToggles> deserialize(const json::Value& v);
    json::Value serialize() const;
    friend bool operator==(const McpClientToggles&, const McpClientToggles&) = default;
};

struct AiConfig {
    bool mcp_enabled = false;
    uint16_t mcp_port = 31337;  // on 127.0.0.1
    McpClientToggles mcp_clients;
    // The most connections the assistant server holds at once (at least 1).
    uint16_t mcp_max_connections = 64;

    static platform::Result<AiConfig> deserialize(const json::Value& v);
    json::Value serialize() const;
    friend bool operator==(const AiConfig&, const AiConfig&) = default;
};

struct CollabConfig {
    bool client_enabled = false;
    uint16_t server_port = 8788;  // HTTP; the websocket listens one below
    std::string server_bind_addr = "0.0.0.0";
    std::string server_tls_cert;  // empty: none
    std::string server_tls_key;   // empty: none
    std::string server_home;      // empty: none chosen
    // Runtime only: whether the application hosts the server now. No key
    // reads or writes it; every start begins with it off.
    bool server_enabled = false;

    static platform::Result<CollabConfig> deserialize(const json::Value& v);
    json::Value serialize() const;
    friend bool operator==(const CollabConfig&, const CollabConfig&) = default;
};

struct Config {
    // Runtime: resolved from the settings below, never written.
    ResolvedTheme theme;
    ResolvedPlotTheme plot_theme;

    // Persisted, in the order of the file's keys.
    std::string plot_theme_id = "vantor_light";
    std::optional<std::string> plot_frame_id;
    std::optional<std::string> plot_palette_id;
    std::optional<std::string> plot_typography_id;
    json::Value theme_overrides = json::Object{};
    std::string system_dark_theme = "default-dark";
    std::string system_light_theme = "default-light";
    bool allow_builtin_override = true;
    Keybindings keybindings = Keybindings::for_preset(KeybindingPreset::Windows);
    KeybindingPreset keybinding_preset = KeybindingPreset::Windows;
    Typography typography;
    AiConfig ai;
    CollabConfig collab;
    bool code_editor_vim_mode = false;
    bool spreadsheet_vim_mode = false;
    uint64_t spreadsheet_threshold = 64ull << 20;  // bytes loaded fully into memory
    bool auto_format_sql = true;
    bool auto_save_enabled = true;
    std::optional<std::string> currency_locale;
    CustomThemesConfig custom_themes;
    // What opening one file may unpack in all: its uncompressed bytes and
    // its cells (shared strings included). None: sized for this machine's
    // memory (a quarter of it in bytes, one cell per 256 of those bytes).
    // Left out of the file while unset.
    std::optional<uint64_t> open_budget_bytes;
    std::optional<uint64_t> open_budget_cells;
    // The passphrase whose key stands in for the desktop secret store's
    // credential key where no store serves. Machines that are to open each
    // other's stored warehouse credentials need the same value.
    std::string credential_fallback_passphrase;

    // Every default, with the app theme "default-dark" resolved through
    // `load_app_theme` (so a user file may replace it) and the plot theme
    // "vantor_light" through `builtin_plot_theme`.
    static Config defaults();

    // The persisted fields as a JSON object, in declaration order; absent
    // optional ids and `currency_locale`, and an empty fallback passphrase,
    // are left out.
    json::Value serialize() const;
    // Object form (twenty-three known keys, others skipped) or positional form;
    // keys not given take their defaults, the themes start as the built-in
    // "default-dark" and "vantor_light".
    static platform::Result<Config> deserialize(const json::Value& v);

    // Theme selection. `apply_system_theme` resolves the app theme named by
    // `system_dark_theme` (dark) or `system_light_theme`, then the plot
    // theme; `set_plot_theme` chooses a plot theme and drops the part
    // overrides.
    void apply_system_theme(bool dark);
    ResolvedPlotTheme resolve_plot_theme() const;
    void set_plot_theme(std::string_view id);

    friend bool operator==(const Config&, const Config&) = default;
};

const json::RecordDesc& json_record(const Typography*);
const json::RecordDesc& json_record(const McpClientToggles*);
const json::RecordDesc& json_record(const AiConfig*);
const json::RecordDesc& json_record(const CollabConfig*);

// The built-in "default-dark" resolved (no user file, no overrides).
ResolvedTheme default_resolved_theme();

// One entry of the plot theme choice list.
struct PlotThemeChoice {
    std::string id;
    std::string name;
    Appearance appearance = Appearance::Dark;
    friend bool operator==(const PlotThemeChoice&, const PlotThemeChoice&) = default;
};

// The built-ins, the custom plot themes (except ones named like a
// built-in), then the user's plot theme files sorted by id.
std::vector<PlotThemeChoice> load_user_plot_themes(std::span<const PlotThemeDefinition> custom);

}  // namespace configs
