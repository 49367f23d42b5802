// The settings record: defaults, its JSON form and the section readers.
#include "configs/config.h"

#include <algorithm>
#include <array>

#include "platform/json/record.h"

namespace configs {
namespace {

using json::FieldDesc;

// A font size from the file, kept within what text shaping handles.
json::ParseResult<void> read_font_size(json::Source& in, float& out) {
    // Read into a local first, so a failed read returns with `out` untouched and the field keeps
    // its default.
    float f = 0;
    if (auto r = json::read_into(in, f); !r) return r;
    // An out-of-range size is pulled to the nearer bound instead of being refused: 4 becomes 6, 72
    // becomes 48 and 13 stays 13. Refusing it would fail the read of the whole settings record.
    out = std::clamp(f, kMinFontSize, kMaxFontSize);
    return {};
}

// The persisted defaults with the themes of a freshly read record: the
// built-in "default-dark" and "vantor_light", no user file consulted.
Config base_record() {
    // The starting point of `Config::deserialize`. It resolves the themes without the theme lookup
    // `Config::defaults` makes. The themes do not follow the ids read afterwards: a record naming
    // another `plot_theme_id` still carries this plot theme until it is resolved again.
    Config c;
    c.theme = default_resolved_theme();
    c.plot_theme = builtin_vantor_light_theme();
    return c;
}

// Every section field keeps its default when not given.
constexpr FieldDesc kConfigTypographyFields[] = {
    json::field<&Typography::font_size, &read_font_size>("font_size"),
    json::field<&Typography::font_family>("font_family"),
    json::field<&Typography::mono_font_family>("mono_font_family"),
    json::field<&Typography::editor_font_size, &read_font_size>("editor_font_size"),
};
constexpr json::RecordDesc kConfigTypographyRecord{"Typography", kConfigTypographyFields};

// These keys must stay spelled as in `serialize()` below. Loading merges the file over the
// serialized defaults and reads the result through this table, so a key renamed on one side only
// would be saved under a name the reader skips, and the setting would be back at its default after
// a restart.
constexpr FieldDesc kMcpClientFields[] = {
    json::field<&McpClientToggles::claude_code>("claude_code"),
    json::field<&McpClientToggles::claude_desktop>("claude_desktop"),
    json::field<&McpClientToggles::codex>("codex"),
    json::field<&McpClientToggles::gemini>("gemini"),
    json::field<&McpClientToggles::opencode>("opencode"),
    json::field<&McpClientToggles::kiro>("kiro"),
};
constexpr json::RecordDesc kMcpClientRecord{"McpClientToggles", kMcpClientFields};

constexpr FieldDesc kAiFields[] = {
    json::field<&AiConfig::mcp_enabled>("mcp_enabled"),
    json::field<&AiConfig::mcp_port>("mcp_port"),
    json::field<&AiConfig::mcp_clients>("mcp_clients"),
    json::field<&AiConfig::mcp_max_connections>("mcp_max_connections"),
};
constexpr json::RecordDesc kAiRecord{"AiConfig", kAiFields};

// `server_enabled` has no key: every record read starts with it off.
constexpr FieldDesc kCollabFields[] = {
    json::field<&CollabConfig::client_enabled>("client_enabled"),
    json::field<&CollabConfig::server_port>("server_port"),
    json::field<&CollabConfig::server_bind_addr>("server_bind_addr"),
    json::field<&CollabConfig::server_tls_cert>("server_tls_cert"),
    json::field<&CollabConfig::server_tls_key>("server_tls_key"),
    json::field<&CollabConfig::server_home>("server_home"),
};
constexpr json::RecordDesc kCollabRecord{"CollabConfig", kCollabFields};

// `theme` and `plot_theme` have no entry, so a settings file cannot set them. The order is the one
// in which `Config::serialize` writes its keys; a new persisted field needs a line in both places.
constexpr FieldDesc kConfigFields[] = {
    json::field<&Config::plot_theme_id>("plot_theme_id"),
    json::field<&Config::plot_frame_id>("plot_frame_id"),
    json::field<&Config::plot_palette_id>("plot_palette_id"),
    json::field<&Config::plot_typography_id>("plot_typography_id"),
    json::field<&Config::theme_overrides>("theme_overrides"),
    json::field<&Config::system_dark_theme>("system_dark_theme"),
    json::field<&Config::system_light_theme>("system_light_theme"),
    json::field<&Config::allow_builtin_override>("allow_builtin_override"),
    json::field<&Config::keybindings>("keybindings"),
    json::field<&Config::keybinding_preset>("keybinding_preset"),
    json::field<&Config::typography>("typography"),
    json::field<&Config::ai>("ai"),
    json::field<&Config::collab>("collab"),
    json::field<&Config::code_editor_vim_mode>("code_editor_vim_mode"),
    json::field<&Config::spreadsheet_vim_mode>("spreadsheet_vim_mode"),
    json::field<&Config::spreadsheet_threshold>("spreadsheet_threshold"),
    json::field<&Config::auto_format_sql>("auto_format_sql"),
    json::field<&Config::auto_save_enabled>("auto_save_enabled"),
    json::field<&Config::currency_locale>("currency_locale"),
    json::field<&Config::custom_themes>("custom_themes"),
    json::field<&Config::open_budget_bytes>("open_budget_bytes"),
    json::field<&Config::open_budget_cells>("open_budget_cells"),
    json::field<&Config::credential_fallback_passphrase>("credential_fallback_passphrase"),
};
constexpr json::RecordDesc kConfigRecord{"Config", kConfigFields};

}  // namespace

// The pointer is never read: its type alone picks the overload, which gives the reader the field
// table of a section. `Config` has none, since its `deserialize` passes its table directly.
const json::RecordDesc& json_record(const Typography*) { return kConfigTypographyRecord; }
const json::RecordDesc& json_record(const McpClientToggles*) { return kMcpClientRecord; }
const json::RecordDesc& json_record(const AiConfig*) { return kAiRecord; }
const json::RecordDesc& json_record(const CollabConfig*) { return kCollabRecord; }

// ---------------------------------------------------------------------------
// Sections

platform::Result<Typography> Typography::deserialize(const json::Value& v) { return json::from_value<Typography>(v); }

json::Value Typography::serialize() const {
    // An absent font family has to appear as null because saving compares only the keys present
    // here. If it were left out, no difference from "Inter" would be seen, and the next load would
    // bring "Inter" back.
    return json::Object{
        {"font_size", font_size},
        {"font_family", text_or_null(font_family)},
        {"mono_font_family", mono_font_family},
        {"editor_font_size", editor_font_size},
    };
}

platform::Result<McpClientToggles> McpClientToggles::deserialize(const json::Value& v) {
    return json::from_value<McpClientToggles>(v);
}

json::Value McpClientToggles::serialize() const {
    return json::Object{
        {"claude_code", claude_code}, {"claude_desktop", claude_desktop}, {"codex", codex},
        {"gemini", gemini},           {"opencode", opencode},             {"kiro", kiro},
    };
}

platform::Result<AiConfig> AiConfig::deserialize(const json::Value& v) { return json::from_value<AiConfig>(v); }

json::Value AiConfig::serialize() const {
    return json::Object{{"mcp_enabled", mcp_enabled},
                        {"mcp_port", mcp_port},
                        {"mcp_clients", mcp_clients.serialize()},
                        {"mcp_max_connections", mcp_max_connections}};
}

platform::Result<CollabConfig> CollabConfig::deserialize(const json::Value& v) {
    return json::from_value<CollabConfig>(v);
}

// Two records that differ only in `server_enabled` compare unequal but serialize alike, so
// switching the server on or off changes nothing in the file. Empty strings are written here and
// drop out when the save compares them with the equally empty defaults.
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
    // All other fields take their values from the initializers in the struct. The themes are not
    // serialized, so a user's theme file cannot shift the baseline that saving compares against.
    Config c;
    c.theme = ResolvedTheme::from_definition(load_app_theme("default-dark", json::Object{}, true, {}));
    c.plot_theme = builtin_plot_theme("vantor_light", CustomThemesConfig{});
    return c;
}

json::Value Config::serialize() const {
    json::Object o;
    o.reserve(20);
    o.insert_or_assign("plot_theme_id", plot_theme_id);
    // These ids are absent by default, so a missing key reads back as the same absent value; no
    // null is needed, unlike `font_family`.
    if (plot_frame_id) o.insert_or_assign("plot_frame_id", *plot_frame_id);
    if (plot_palette_id) o.insert_or_assign("plot_palette_id", *plot_palette_id);
    if (plot_typography_id) o.insert_or_assign("plot_typography_id", *plot_typography_id);
    o.insert_or_assign("theme_overrides", theme_overrides);
    o.insert_or_assign("system_dark_theme", system_dark_theme);
    o.insert_or_assign("system_light_theme", system_light_theme);
    o.insert_or_assign("allow_builtin_override", allow_builtin_override);
    // A save compares these with the Windows bindings held by `Config::defaults`, whichever preset
    // is chosen, so under another preset the bindings that differ from Windows are stored as well.
    o.insert_or_assign("keybindings", keybindings.to_json());
    o.insert_or_assign("keybinding_preset", preset_name(keybinding_preset));
    // Sections are nested objects so that the comparison can go into them: changing only the
    // editor font size to 15 stores {"typography": {"editor_font_size": 15}}.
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
    if (open_budget_bytes) o.insert_or_assign("open_budget_bytes", *open_budget_bytes);
    if (open_budget_cells) o.insert_or_assign("open_budget_cells", *open_budget_cells);
    // Clearing the passphrase leaves the key out, and the next save then drops it from the file.
    if (!credential_fallback_passphrase.empty())
        o.insert_or_assign("credential_fallback_passphrase", credential_fallback_passphrase);
    return o;
}

platform::Result<Config> Config::deserialize(const json::Value& v) {
    // Keys given in `v` overwrite this record in place. One refused value fails the whole read and
    // the half-filled record is discarded, after which the loader falls back to the complete
    // defaults.
    Config c = base_record();
    json::ValueSource source(v);
    if (auto r = json::read_record(source, kConfigRecord, &c); !r) return platform::Err(r.error().message);
    return c;
}

}  // namespace configs
