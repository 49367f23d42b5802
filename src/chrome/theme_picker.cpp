// The theme picker: its list, its keys and presses, preview, restore and
// confirm, and its card.
#include "src/chrome/theme_picker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "configs/paths.h"
#include "configs/theme.h"
#include "configs/theme_files.h"
#include "formula-vm/text.h"
#include "platform/widgets/scrollbar.h"
#include "src/app/app_state.h"
#include "src/chrome/component_theme.h"
#include "ui-components/render_kit.h"

namespace vantorix {

using ui::px;

namespace {

ThemePickerEntry builtin_entry(std::string_view id) {
    if (std::optional<configs::ThemeDefinition> def = configs::builtin_app_theme(id))
        return {std::string(id), def->name, def->appearance};
    return {std::string(id), std::string(id), configs::Appearance::Dark};
}

bool is_builtin_id(std::string_view id) { return id == "default-dark" || id == "default-light"; }

// Both system theme ids become `dark_id` / `light_id` and the one for
// `dark` is resolved; the widgets follow, and the picker redraws.
void apply_theme_ids(std::string dark_id, std::string light_id, bool dark, ui::Context<VantorApp>& cx) {
    configs::Config next = configs::current_config(cx.app());
    next.system_dark_theme = std::move(dark_id);
    next.system_light_theme = std::move(light_id);
    next.apply_system_theme(dark);
    configs::install_config(cx.app(), std::move(next));
    apply_component_theme(cx.app());
    cx.notify();
}

void preview_selected(VantorApp& app, ui::Context<VantorApp>& cx) {
    const ThemePicker& p = *app.chrome.theme_picker;
    if (p.selected >= p.themes.size()) return;
    const ThemePickerEntry& e = p.themes[p.selected];
    apply_theme_ids(e.id, e.id, e.appearance == configs::Appearance::Dark, cx);
}

void theme_picker_dismiss(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.chrome.theme_picker.reset();
    cx.notify();
}

// The chosen theme stays in force whether or not the file could be
// written; a failed write is told, never dropped.
void confirm(VantorApp& app, ui::Context<VantorApp>& cx) {
    preview_selected(app, cx);
    if (auto r = configs::try_save_config(configs::current_config(cx.app())); !r)
        app.notify(NotificationKind::Error, "Failed to save settings: " + r.message(), std::nullopt, cx);
    theme_picker_dismiss(app, cx);
}

void theme_picker_cancel(VantorApp& app, ui::Context<VantorApp>& cx) {
    const ThemePicker& p = *app.chrome.theme_picker;
    apply_theme_ids(p.initial_dark_theme, p.initial_light_theme, p.was_dark, cx);
    theme_picker_dismiss(app, cx);
}

// `f` on the root object while it and its picker live.
template <class F>
void theme_picker_with_picker(const WeakApp& self, ui::App& a, F&& f) {
    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        if (s.chrome.theme_picker) f(s, cx);
    });
}

void theme_picker_on_key(const WeakApp& self, const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
    const std::string& key = e.keystroke.key;
    // The picker's own keys stop here; any other key goes on up the window.
    const bool own = is_picker_list_key(key);
    theme_picker_with_picker(self, a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        if (own) w.stop_propagation();
        if (key == "enter") confirm(s, cx);
        else if (key == "escape") theme_picker_cancel(s, cx);
        else if (ThemePicker& p = *s.chrome.theme_picker; navigate_list_by_key(key, p.selected, p.themes.size())) {
            // The highlight the keys move stays in sight in a list that scrolls.
            p.scroll.scroll_to_item(p.selected);
            preview_selected(s, cx);
        }
    });
}

ui::Div card(const ThemePickerEntry& entry, uint64_t index, bool highlighted, const configs::ResolvedTheme& theme,
             float text_size, const WeakApp& self) {
    ui::Div row = ui_components::selectable_row(theme, highlighted, text_size);
    row.id(entry.id).child(entry.name);
    row.on_mouse_move([self, index](const ui::MouseMoveEvent&, ui::Window&, ui::App& a) {
        theme_picker_with_picker(self, a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            if (s.chrome.theme_picker->selected == index) return;
            s.chrome.theme_picker->selected = index;
            preview_selected(s, cx);
        });
    });
    row.on_mouse_down(ui::MouseButton::Left, [self, index](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        theme_picker_with_picker(self, a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.chrome.theme_picker->selected = index;
            confirm(s, cx);
        });
    });
    return row;
}

}  // namespace

std::vector<ThemePickerEntry> theme_picker_entries(const configs::Config& config) {
    std::vector<ThemePickerEntry> out{builtin_entry("default-dark"), builtin_entry("default-light")};
    const std::vector<configs::ThemeDefinition>& custom = config.custom_themes.app;
    for (const configs::ThemeDefinition& t : custom)
        if (!is_builtin_id(t.name)) out.push_back({t.name, t.name, t.appearance});
    // The resolver reads the folder only with the override on; a file listed
    // otherwise would preview as the fallback and save an id that never
    // resolves.
    if (config.allow_builtin_override) {
        if (std::optional<std::filesystem::path> folder = configs::app_theme_folder()) {
            std::error_code ec;
            std::filesystem::directory_iterator listing(*folder, ec);
            if (!ec) {
                std::vector<ThemePickerEntry> files;
                for (configs::UserThemeEntry& f : configs::list_user_themes(std::move(listing), custom))
                    files.push_back({std::move(f.stem), std::move(f.name), f.appearance});
                std::stable_sort(files.begin(), files.end(),
                                 [](const ThemePickerEntry& a, const ThemePickerEntry& b) { return a.id < b.id; });
                std::move(files.begin(), files.end(), std::back_inserter(out));
            }
        }
    }
    std::vector<std::string> names;
    std::vector<int> groups;
    for (const ThemePickerEntry& e : out) {
        names.push_back(e.name);
        groups.push_back(static_cast<int>(e.appearance));
    }
    std::vector<ThemePickerEntry> sorted;
    sorted.reserve(out.size());
    for (size_t i : lowered_name_order(names, groups)) sorted.push_back(std::move(out[i]));
    return sorted;
}

void open_theme_picker(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (app.chrome.theme_picker) return;
    const configs::Config& config = configs::current_config(cx.app());
    ThemePicker p;
    p.initial_dark_theme = config.system_dark_theme;
    p.initial_light_theme = config.system_light_theme;
    // A lightness that is not a number counts as light.
    p.was_dark = config.theme.bg_app.l < 0.5f;
    const std::string& current = p.was_dark ? p.initial_dark_theme : p.initial_light_theme;
    p.themes = theme_picker_entries(config);
    const auto at = std::find_if(p.themes.begin(), p.themes.end(),
                                 [&](const ThemePickerEntry& e) { return e.id == current; });
    p.selected = at == p.themes.end() ? 0 : static_cast<uint64_t>(at - p.themes.begin());
    // The showing theme may stand past the card's height: the list opens
    // scrolled to it.
    p.scroll.scroll_to_item(p.selected);
    p.focus_handle = cx.app().focus_handle();
    if (window) window->focus(p.focus_handle);
    app.chrome.theme_picker = std::move(p);
    cx.notify();
}

std::optional<ui::AnyElement> render_theme_picker(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.chrome.theme_picker) return std::nullopt;
    const ThemePicker& p = *app.chrome.theme_picker;
    const configs::Config& config = configs::current_config(cx.app());
    const configs::ResolvedTheme theme = config.theme;
    const float f = config.typography.font_size;
    const WeakApp self = cx.weak_entity();

    // The card's height follows its cards up to its maximum; beyond that the
    // list scrolls, with the bar over its right edge. The cards are the
    // list's own children, so that the one at the highlight's index is the
    // one the list brings into view.
    ui::Div list = ui::div();
    list.id("theme-picker-list")
        .flex_col()
        .flex_grow(1)
        .flex_shrink(1)
        .min_h(px(0))
        .pt(px(2))
        .pb(px(8))
        .overflow_y_scroll()
        .track_scroll(p.scroll);
    for (size_t i = 0; i < p.themes.size(); ++i) list.child(card(p.themes[i], i, i == p.selected, theme, f, self));
    ui::Div list_area = ui::div();
    list_area.id("theme-picker-list-area")
        .relative()
        .flex_col()
        .flex_grow(1)
        .flex_shrink(1)
        .min_h(px(0))
        .child(std::move(list))
        .child(widgets::Scrollbar("theme-picker-scrollbar", p.scroll, widgets::ScrollAxis::Vertical).into_any());

    ui::Div panel = ui::div();
    panel.id("theme-picker-card")
        .flex_col()
        .w(px(240))
        .max_h(px(480))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(6)
        .shadow({ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3},
                 ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .overflow_hidden()
        .child(ui::div()
                   .id("theme-picker-title")
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .padding_y(px(12))
                   .padding_x(px(16))
                   .border_b(1)
                   .border_color(theme.border_subtle)
                   .text_size(px(f))
                   .font_weight(600)
                   .text_color(theme.text_primary)
                   .child("Select Theme"))
        .child(std::move(list_area));
    // A card's press has confirmed by now; no press inside the panel
    // reaches the backdrop.
    panel.on_mouse_down(ui::MouseButton::Left,
                        [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });

    ui::Div backdrop = ui::div();
    backdrop.id("theme-picker-backdrop")
        .absolute()
        .inset(px(0))
        .flex_col()
        .items_center()
        .pt(px(48))
        .track_focus(p.focus_handle)
        // Nothing beneath the picker hears the pointer; only the left
        // button outside the card does anything (it cancels).
        .occlude()
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) { theme_picker_on_key(self, e, w, a); })
        .on_mouse_down(ui::MouseButton::Left,
                       [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           theme_picker_with_picker(self, a, [](VantorApp& s, ui::Context<VantorApp>& acx) { theme_picker_cancel(s, acx); });
                       })
        .on_mouse_down(ui::MouseButton::Right,
                       [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .child(std::move(panel));
    return std::move(backdrop).into_any();
}

}  // namespace vantorix
