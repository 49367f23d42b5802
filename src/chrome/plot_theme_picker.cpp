// The Chart Theme picker: its list, its two openers, preview, commit and
// revert for either target, its keys and presses, and its modal.
#include "src/chrome/plot_theme_picker.h"

#include <algorithm>
#include <utility>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "configs/plot_theme.h"
#include "src/app/app_state.h"
#include "src/chrome/picker_list.h"
#include "src/plots/plot_render.h"
#include "ui-components/render_kit.h"

namespace vantorix {

using ui::px;

namespace {

// `theme_id` on the target's plot, drawn again with the settings' themes;
// nothing once the sheet is gone.
void set_target_plot_theme(const PlotThemeTarget::Plot& target, std::optional<std::string> theme_id, ui::App& app) {
    const std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(app);
    target.sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        set_plot_theme(t, target.plot_id, std::move(theme_id), *setting);
        scx.notify();
    });
}

// The default plot theme shown as `id` until the picker closes: the id and
// its theme go into the settings, the part overrides stay as they are, and
// nothing is written. The settings' observers draw every sheet's plots
// again.
void show_default_theme(std::string id, configs::ResolvedPlotTheme theme, ui::App& app) {
    configs::Config next = configs::current_config(app);
    next.plot_theme_id = std::move(id);
    next.plot_theme = std::move(theme);
    configs::install_config(app, std::move(next));
}

void plot_theme_picker_preview(const PlotThemePicker& p, const std::string& id, ui::App& app) {
    if (const auto* plot = std::get_if<PlotThemeTarget::Plot>(&p.target.form)) {
        set_target_plot_theme(*plot, id, app);
        return;
    }
    show_default_theme(id, configs::builtin_plot_theme(id, configs::current_config(app).custom_themes), app);
}

// Enter: the default theme is chosen as the settings choose one (the part
// overrides dropped) and written to config.json, a failed write told on a
// card; a plot keeps the previewed theme, saved with the project.
void commit(VantorApp& app, const std::string& id, ui::Context<VantorApp>& cx) {
    const PlotThemePicker& p = *app.chrome.plot_theme_picker;
    if (const auto* plot = std::get_if<PlotThemeTarget::Plot>(&p.target.form)) {
        set_target_plot_theme(*plot, id, cx.app());
        return;
    }
    configs::Config next = configs::current_config(cx.app());
    next.set_plot_theme(id);
    const configs::Config saved = next;
    configs::install_config(cx.app(), std::move(next));
    if (auto r = configs::try_save_config(saved); !r)
        app.notify(NotificationKind::Error, "Failed to save settings: " + r.message(), std::nullopt, cx);
}

// Closes the picker; the element that held the keyboard before it opened
// gets it back.
void plot_theme_picker_dismiss(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    const ui::FocusId before = app.chrome.plot_theme_picker->focus_before;
    app.chrome.plot_theme_picker.reset();
    if (before != 0) window.focus(ui::FocusHandle(before));
    cx.notify();
}

void cancel(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    app.chrome.plot_theme_picker->revert_preview(cx.app());
    plot_theme_picker_dismiss(app, window, cx);
}

// `f` on the root object while it and its picker live.
template <class F>
void with_picker(const WeakApp& self, ui::App& a, F&& f) {
    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        if (s.chrome.plot_theme_picker) f(s, cx);
    });
}

// The list's child that shows entry `index`: the dark group's label, its
// rows, the light group's label, its rows, each group in list order.
size_t shown_row(const PlotThemePicker& p, size_t index) {
    const bool light = p.entries[index].appearance == configs::Appearance::Light;
    size_t row = 1;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const bool is_light = p.entries[i].appearance == configs::Appearance::Light;
        if (light && !is_light) ++row;
        else if (is_light == light && i < index) ++row;
    }
    return light ? row + 1 : row;
}

// The highlighted row brought into sight at the next layout.
void reveal_selected(PlotThemePicker& p) {
    if (p.selected < p.entries.size()) p.scroll.scroll_to_item(shown_row(p, p.selected));
}

void on_key(const WeakApp& self, const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
    const std::string& key = e.keystroke.key;
    with_picker(self, a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // The picker's own keys stop here; any other goes on up the window.
        if (is_picker_list_key(key)) w.stop_propagation();
        PlotThemePicker& p = *s.chrome.plot_theme_picker;
        if (key == "escape") {
            cancel(s, w, cx);
        } else if (key == "enter") {
            if (p.selected < p.entries.size()) commit(s, p.entries[p.selected].id, cx);
            plot_theme_picker_dismiss(s, w, cx);
        } else if (navigate_list_by_key(key, p.selected, p.entries.size()) && p.selected < p.entries.size()) {
            reveal_selected(p);
            plot_theme_picker_preview(p, p.entries[p.selected].id, cx.app());
            cx.notify();
        }
    });
}

// The picker over `current` (the id highlighted, else the first row),
// holding the keyboard.
void open_picker(VantorApp& app, PlotThemeTarget target, const std::string& current, ui::Window* window,
                 ui::Context<VantorApp>& cx) {
    PlotThemePicker p;
    p.entries = plot_theme_entries(configs::current_config(cx.app()));
    const auto at = std::find_if(p.entries.begin(), p.entries.end(),
                                 [&](const PlotThemeEntry& e) { return e.id == current; });
    p.selected = at == p.entries.end() ? 0 : static_cast<uint64_t>(at - p.entries.begin());
    reveal_selected(p);
    p.target = std::move(target);
    p.focus_handle = cx.app().focus_handle();
    if (window) {
        p.focus_before = window->focused();
        window->focus(p.focus_handle);
    }
    app.chrome.plot_theme_picker = std::move(p);
    cx.notify();
}

// One group's label ("plot-theme-group-dark" / "-light"), shown even when
// no theme falls in it, then its rows in list order, added to `list` as its
// own children (the rows `shown_row` counts).
void add_theme_group(ui::Div& list, const char* label, const PlotThemePicker& p, bool light,
                     const configs::ResolvedTheme& theme, float text_size) {
    list.child(ui::div()
                   .id(light ? "plot-theme-group-light" : "plot-theme-group-dark")
                   .text_size(px(10))
                   .font_weight(600)
                   .text_color(theme.text_muted)
                   .pt(px(8))
                   .pl(px(8))
                   .pr(px(8))
                   .pb(px(2))
                   .child(label));
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const PlotThemeEntry& e = p.entries[i];
        if ((e.appearance == configs::Appearance::Light) != light) continue;
        ui::Div row = ui_components::selectable_row(theme, i == p.selected, text_size);
        row.id(e.id).child(e.name);
        list.child(std::move(row));
    }
}

}  // namespace

void PlotThemePicker::revert_preview(ui::App& app) const {
    if (const auto* plot = std::get_if<PlotThemeTarget::Plot>(&target.form)) {
        set_target_plot_theme(*plot, plot->previous, app);
        return;
    }
    const auto& d = std::get<PlotThemeTarget::Default>(target.form);
    show_default_theme(d.previous, d.previous_theme, app);
}

std::vector<PlotThemeEntry> plot_theme_entries(const configs::Config& config) {
    std::vector<configs::PlotThemeChoice> listed = configs::load_user_plot_themes(config.custom_themes.plot);
    std::vector<std::string> names;
    names.reserve(listed.size());
    for (const configs::PlotThemeChoice& c : listed) names.push_back(c.name);
    std::vector<PlotThemeEntry> out;
    out.reserve(listed.size());
    for (size_t i : lowered_name_order(names))
        out.push_back({std::move(listed[i].id), std::move(listed[i].name), listed[i].appearance});
    return out;
}

void VantorApp::open_plot_theme_picker(ui::Window* window, ui::Context<VantorApp>& cx) {
    if (chrome.plot_theme_picker) return;
    const configs::Config& config = configs::current_config(cx.app());
    const std::string current = config.plot_theme_id;
    open_picker(*this, PlotThemeTarget{PlotThemeTarget::Default{config.plot_theme_id, config.plot_theme}}, current,
                window, cx);
}

void VantorApp::open_plot_theme_picker_for_plot(size_t pane, uint64_t plot_id, ui::Window* window,
                                                ui::Context<VantorApp>& cx) {
    plot_editor.plot_context_menu.reset();
    const Tab* tab = nullptr;
    if (pane < workspace.panes.size() && workspace.panes[pane].active < workspace.panes[pane].tabs.size())
        tab = &workspace.panes[pane].tabs[workspace.panes[pane].active];
    if (chrome.plot_theme_picker || !tab || !tab->sheet()) {
        cx.notify();
        return;
    }
    const SheetHandle sheet = *tab->sheet();
    std::optional<std::string> previous;
    if (const datatable::EmbeddedPlot* plot = sheet.read().plots.find(plot_id)) previous = plot->theme_id;
    // A plot without a theme of its own (or gone) shows the default one
    // highlighted.
    const std::string current = previous ? *previous : configs::current_config(cx.app()).plot_theme_id;
    open_picker(*this, PlotThemeTarget{PlotThemeTarget::Plot{previous, sheet.downgrade(), plot_id}}, current, window,
                cx);
}

std::optional<ui::AnyElement> render_plot_theme_picker(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.chrome.plot_theme_picker) return std::nullopt;
    const PlotThemePicker& p = *app.chrome.plot_theme_picker;
    const configs::Config& config = configs::current_config(cx.app());
    const configs::ResolvedTheme theme = config.theme;
    const float f = config.typography.font_size;
    const WeakApp self = cx.weak_entity();

    ui::Div header = ui::div();
    header.id("plot-theme-picker-header")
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
        .child(ui::div().id("plot-theme-picker-title").child("Chart Theme"))
        .child(ui::div()
                   .id("plot-theme-picker-hint")
                   .text_size(px(11))
                   .text_color(theme.text_muted)
                   .child("↑↓ navigate  ↵ confirm  ⎋ cancel"));

    // Past the modal's height the list scrolls instead of cutting rows off,
    // and keeps the highlighted row in sight.
    ui::Div body = ui::div();
    body.id("plot-theme-picker-list")
        .flex_col()
        .gap(px(1))
        .flex_grow(1)
        .flex_shrink(1)
        .min_h(px(0))
        .pb(px(8))
        .overflow_y_scroll()
        .track_scroll(p.scroll);
    add_theme_group(body, "DARK", p, false, theme, f);
    add_theme_group(body, "LIGHT", p, true, theme, f);

    ui::Div modal = ui::div();
    modal.id("plot-theme-picker-modal")
        .flex_col()
        .w(px(320))
        .max_h(px(520))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(6)
        .overflow_hidden()
        .shadow({ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3},
                 ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .child(std::move(header))
        .child(std::move(body));
    // Presses inside the modal change nothing and never reach the backdrop.
    modal.on_mouse_down(ui::MouseButton::Left,
                        [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });

    ui::Div backdrop = ui::div();
    backdrop.id("plot-theme-picker-backdrop")
        .absolute()
        .inset(px(0))
        .bg(ui::hsla(0, 0, 0, 0.45f))
        .flex()
        .items_center()
        .justify_center()
        .track_focus(p.focus_handle)
        // Nothing beneath the dimmed area hears the pointer; only the left
        // button on it does anything (it cancels).
        .occlude()
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) { on_key(self, e, w, a); })
        .on_mouse_down(ui::MouseButton::Left,
                       [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           with_picker(self, a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { cancel(s, w, acx); });
                       })
        .on_mouse_down(ui::MouseButton::Right,
                       [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .child(std::move(modal));
    return std::move(backdrop).into_any();
}

}  // namespace vantorix
