// The settings record: defaults, its JSON form and the section readers.
#include "configs/config.h"

#include <algorithm>
#include <array>

#include "platform/json/record.h"

namespace configs {
namespace {

using json::ReadResult;

// Reads `v` with `read` into `slot`.
template <class T, class Read>
ReadResult<void> assign(T& slot, const json::Value& v, Read&& read) {
    auto r = read(v);
    if (!r) return r.error();
    slot = std::move(*r);
    return {};
}

// A font size from the file, kept within what text shaping handles.
ReadResult<float> read_font_size(const json::Value& v) {
    auto f = json::read_f32(v);
    if (!f) return f;
    return std::clamp(*f, kMinFontSize, kMaxFontSize);
}

json::Value optional_text(const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); }

// The persisted defaults with the themes of a freshly read record: the
// built-in "default-dark" and "vantor_light", no user file consulted.
Config base_record() {
    Config c;
    c.theme = default_resolved_theme();
    c.plot_theme = builtin_vantor_light_theme();
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sections

platform::Result<Typography> Typography::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 4> fields = {json::Field{"font_size"}, json::Field{"font_family"},
                                                          json::Field{"mono_font_family"},
                                                          json::Field{"editor_font_size"}};
    Typography t;
    auto r = json::read_record(v, "Typography", fields, [&](size_t i, const json::Value& f) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(t.font_size, f, read_font_size);
            case 1: return assign(t.font_family, f, json::read_optional_string);
            case 2: return assign(t.mono_font_family, f, json::read_string);
            default: return assign(t.editor_font_size, f, read_font_size);
        }
    });
    if (!r) return r.error();
    return t;
}

json::Value Typography::serialize() const {
    return json::Object{
        {"font_size", font_size},
        {"font_family", optional_text(font_family)},
        {"mono_font_family", mono_font_family},
        {"editor_font_size", editor_font_size},
    };
}

platform::Result<McpClientToggles> McpClientToggles::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 6> fields = {json::Field{"claude_code"}, json::Field{"claude_desktop"},
                                                          json::Field{"codex"},       json::Field{"gemini"},
                                                          json::Field{"opencode"},    json::Field{"kiro"}};
    McpClientToggles m;
    bool* slots[] = {&m.claude_code, &m.claude_desktop, &m.codex, &m.gemini, &m.opencode, &m.kiro};
    auto r = json::read_record(v, "McpClientToggles", fields, [&](size_t i, const json::Value& f) -> ReadResult<void> {
        return assign(*slots[i], f, json::read_bool);
    });
    if (!r) return r.error();
    return m;
}

json::Value McpClientToggles::serialize() const {
    return json::Object{
        {"claude_code", claude_code}, {"claude_desktop", claude_desktop}, {"codex", codex},
        {"gemini", gemini},           {"opencode", opencode},             {"kiro", kiro},
    };
}

platform::Result<AiConfig> AiConfig::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 3> fields = {json::Field{"mcp_enabled"}, json::Field{"mcp_port"},
                                                          json::Field{"mcp_clients"}};
    AiConfig a;
    auto r = json::read_record(v, "AiConfig", fields, [&](size_t i, const json::Value& f) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(a.mcp_enabled, f, json::read_bool);
            case 1: return assign(a.mcp_port, f, json::read_u16);
            default: return assign(a.mcp_clients, f, McpClientToggles::deserialize);
        }
    });
    if (!r) return r.error();
    return a;
}

json::Value AiConfig::serialize() const {
    return json::Object{{"mcp_enabled", mcp_enabled}, {"mcp_port", mcp_port}, {"mcp_clients", mcp_clients.serialize()}};
}

platform::Result<CollabConfig> CollabConfig::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 6> fields = {
        json::Field{"client_enabled"},  json::Field{"server_port"},    json::Field{"server_bind_addr"},
        json::Field{"server_tls_cert"}, json::Field{"server_tls_key"}, json::Field{"server_home"}};
    CollabConfig c;  // server_enabled starts off, whatever the value holds
    auto r = json::read_record(v, "CollabConfig", fields, [&](size_t i, const json::Value& f) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(c.client_enabled, f, json::read_bool);
            case 1: return assign(c.server_port, f, json::read_u16);
            case 2: return assign(c.server_bind_addr, f, json::read_string);
            case 3: return assign(c.server_tls_cert, f, json::read_string);
            case 4: return assign(c.server_tls_key, f, json::read_string);
            default: return assign(c.server_home, f, json::read_string);
        }
    });
    if (!r) return r.error();
    return c;
}

json::Value CollabConfig::serialize() const {
    return json::Object{
        {"client_enabled", client_enabled},   {"server_port", server_port},
        {"server_bind_addr", server_bind_addr}, {"server_tls_cert", server_tls_cert},
        {"server_tls_key", server_tls_key},   {"server_home", server_home},
    };
}

// ---------------------------------------------------------------------------
// The record

Config Config::defaults() {
    Config c;
    c.theme = ResolvedTheme::from_definition(load_app_theme("default-dark", json::Object{}, true, {}));
    c.plot_theme = builtin_plot_theme("vantor_light", CustomThemesConfig{});
    return c;
}

json::Value Config::serialize() const {
    json::Object o;
    o.reserve(20);
    o.insert_or_assign("plot_theme_id", plot_theme_id);
    if (plot_frame_id) o.insert_or_assign("plot_frame_id", *plot_frame_id);
    if (plot_palette_id) o.insert_or_assign("plot_palette_id", *plot_palette_id);
    if (plot_typography_id) o.insert_or_assign("plot_typography_id", *plot_typography_id);
    o.insert_or_assign("theme_overrides", theme_overrides);
    o.insert_or_assign("system_dark_theme", system_dark_theme);
    o.insert_or_assign("system_light_theme", system_light_theme);
    o.insert_or_assign("allow_builtin_override", allow_builtin_override);
    o.insert_or_assign("keybindings", keybindings.to_json());
    o.insert_or_assign("keybinding_preset", preset_name(keybinding_preset));
    o.insert_or_assign("typography", typography.serialize());
    o.insert_or_assign("ai", ai.serialize());
    o.insert_or_assign("collab", collab.serialize());
    o.insert_or_assign("code_editor_vim_mode", code_editor_vim_mode);
    o.insert_or_assign("spreadsheet_vim_mode", spreadsheet_vim_mode);
    o.insert_or_assign("spreadsheet_threshold", spreadsheet_threshold);
    o.insert_or_assign("auto_format_sql", auto_format_sql);
    o.insert_or_assign("auto_save_enabled", auto_save_enabled);
    if (currency_locale) o.insert_or_assign("currency_locale", *currency_locale);
    o.insert_or_assign("custom_themes", custom_themes.serialize());
    return o;
}

platform::Result<Config> Config::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 20> fields = {
        json::Field{"plot_theme_id"},        json::Field{"plot_frame_id"},
        json::Field{"plot_palette_id"},      json::Field{"plot_typography_id"},
        json::Field{"theme_overrides"},      json::Field{"system_dark_theme"},
        json::Field{"system_light_theme"},   json::Field{"allow_builtin_override"},
        json::Field{"keybindings"},          json::Field{"keybinding_preset"},
        json::Field{"typography"},           json::Field{"ai"},
        json::Field{"collab"},               json::Field{"code_editor_vim_mode"},
        json::Field{"spreadsheet_vim_mode"}, json::Field{"spreadsheet_threshold"},
        json::Field{"auto_format_sql"},      json::Field{"auto_save_enabled"},
        json::Field{"currency_locale"},      json::Field{"custom_themes"}};
    Config c = base_record();
    auto r = json::read_record(v, "Config", fields, [&](size_t i, const json::Value& f) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(c.plot_theme_id, f, json::read_string);
            case 1: return assign(c.plot_frame_id, f, json::read_optional_string);
            case 2: return assign(c.plot_palette_id, f, json::read_optional_string);
            case 3: return assign(c.plot_typography_id, f, json::read_optional_string);
            case 4: c.theme_overrides = f; return {};
            case 5: return assign(c.system_dark_theme, f, json::read_string);
            case 6: return assign(c.system_light_theme, f, json::read_string);
            case 7: return assign(c.allow_builtin_override, f, json::read_bool);
            case 8: return assign(c.keybindings, f, Keybindings::deserialize);
            case 9: return assign(c.keybinding_preset, f, read_preset);
            case 10: return assign(c.typography, f, Typography::deserialize);
            case 11: return assign(c.ai, f, AiConfig::deserialize);
            case 12: return assign(c.collab, f, CollabConfig::deserialize);
            case 13: return assign(c.code_editor_vim_mode, f, json::read_bool);
            case 14: return assign(c.spreadsheet_vim_mode, f, json::read_bool);
            case 15: return assign(c.spreadsheet_threshold, f, json::read_u64);
            case 16: return assign(c.auto_format_sql, f, json::read_bool);
            case 17: return assign(c.auto_save_enabled, f, json::read_bool);
            case 18: return assign(c.currency_locale, f, json::read_optional_string);
            default: return assign(c.custom_themes, f, CustomThemesConfig::deserialize);
        }
    });
    if (!r) return r.error();
    return c;
}

}  // namespace configs
