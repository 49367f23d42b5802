// The widget theme global, the popup layer and the themed window root.
#include "platform/widgets/theme.h"

#include <algorithm>

#include "platform/ui/overlay.h"

namespace widgets {

namespace {
// Supplies the widgets' colors and assembles a window's root element. The theme is an app global
// created on first access, and switching mode copies one of its two base palettes into the active
// colors. Open popups are kept in a layer per window, which `widget_root` reads to place them
// after the content. `Composite` lets a widget describe itself through other elements: it builds
// them when layout is requested and forwards the later phases to the result.
ui::Hsla c(float h, float s, float l, float a = 1) { return ui::hsla(h / 360.0f, s, l, a); }
}  // namespace

// Popovers share the plain white of the background here, so color alone does not set them apart.
// The primary pair is near-black under near-white.
ThemeColors ThemeColors::light() {
    ThemeColors t;
    t.background = c(0, 0, 1);
    t.foreground = c(240, 0.10f, 0.04f);
    t.muted = c(240, 0.05f, 0.96f);
    t.muted_foreground = c(240, 0.04f, 0.46f);
    t.border = c(240, 0.06f, 0.90f);
    t.input_border = c(240, 0.06f, 0.82f);
    t.ring = c(212, 0.90f, 0.55f);
    t.accent = c(212, 0.90f, 0.52f);
    t.accent_foreground = c(0, 0, 1);
    t.primary = c(240, 0.06f, 0.10f);
    t.primary_foreground = c(0, 0, 0.98f);
    t.secondary = c(240, 0.05f, 0.95f);
    t.secondary_hover = c(240, 0.05f, 0.90f);
    t.secondary_foreground = c(240, 0.06f, 0.10f);
    t.popover = c(0, 0, 1);
    t.popover_foreground = c(240, 0.10f, 0.04f);
    t.list_hover = c(240, 0.05f, 0.94f);
    t.list_active = c(212, 0.90f, 0.90f);
    t.tab_bar = c(240, 0.05f, 0.96f);
    t.title_bar = c(240, 0.05f, 0.96f);
    t.danger = c(0, 0.72f, 0.51f);
    // The muted foreground at half opacity, as in the dark palette.
    t.scrollbar_thumb = c(240, 0.04f, 0.46f, 0.5f);
    t.switch_off = c(240, 0.06f, 0.85f);
    t.switch_thumb = c(0, 0, 1);
    return t;
}

// Reverses the primary pair to near-white under near-black, and lifts popovers above the
// background, at lightness 0.12 against 0.08.
ThemeColors ThemeColors::dark() {
    ThemeColors t;
    t.background = c(240, 0.10f, 0.08f);
    t.foreground = c(0, 0, 0.96f);
    t.muted = c(240, 0.04f, 0.16f);
    t.muted_foreground = c(240, 0.05f, 0.65f);
    t.border = c(240, 0.04f, 0.20f);
    t.input_border = c(240, 0.04f, 0.26f);
    t.ring = c(212, 0.90f, 0.60f);
    t.accent = c(212, 0.85f, 0.55f);
    t.accent_foreground = c(0, 0, 1);
    t.primary = c(0, 0, 0.96f);
    t.primary_foreground = c(240, 0.06f, 0.10f);
    t.secondary = c(240, 0.04f, 0.18f);
    t.secondary_hover = c(240, 0.04f, 0.24f);
    t.secondary_foreground = c(0, 0, 0.96f);
    t.popover = c(240, 0.08f, 0.12f);
    t.popover_foreground = c(0, 0, 0.96f);
    t.list_hover = c(240, 0.04f, 0.18f);
    t.list_active = c(212, 0.50f, 0.28f);
    t.tab_bar = c(240, 0.08f, 0.11f);
    t.title_bar = c(240, 0.08f, 0.11f);
    t.danger = c(0, 0.62f, 0.50f);
    t.scrollbar_thumb = c(240, 0.05f, 0.65f, 0.5f);
    t.switch_off = c(240, 0.04f, 0.28f);
    t.switch_thumb = c(0, 0, 1);
    return t;
}

void Theme::apply_mode(ThemeMode m) {
    mode = m;
    // Replaces the whole active palette, so a color set directly in `colors` is lost at the next
    // mode change; one set in `light_base` or `dark_base` survives.
    colors = m == ThemeMode::Dark ? dark_base : light_base;
    highlight_theme = m == ThemeMode::Dark ? "default-dark" : "default-light";
}

Theme& theme(ui::App& app) {
    if (!app.has_global<Theme>()) app.set_global(Theme{});
    return app.global<Theme>();
}

void update_theme(ui::App& app, const std::function<void(Theme&)>& f) {
    // Called only for its side effect: the global must exist before `update_global` runs.
    theme(app);
    app.update_global([&](Theme& t, ui::App&) { f(t); });
}

void set_theme_mode(ui::App& app, ThemeMode mode) {
    update_theme(app, [mode](Theme& t) { t.apply_mode(mode); });
}

void PopupLayer::open(std::string key, Build build) {
    // Closing first keeps each key unique and moves a reopened popup to the end: with a and b
    // open, opening a again leaves b, a.
    close(key);
    popups_.emplace_back(std::move(key), std::move(build));
}

void PopupLayer::close(const std::string& key) {
    popups_.erase(std::remove_if(popups_.begin(), popups_.end(), [&](const auto& p) { return p.first == key; }),
                  popups_.end());
}

bool PopupLayer::is_open(const std::string& key) const {
    return std::any_of(popups_.begin(), popups_.end(), [&](const auto& p) { return p.first == key; });
}

std::shared_ptr<PopupLayer> popup_layer(ui::Window& window) {
    return window.keyed_state<PopupLayer>("widgets::popup-layer", [] { return PopupLayer{}; });
}

void open_popup(ui::Window& window, std::string key, PopupLayer::Build build) {
    popup_layer(window)->open(std::move(key), std::move(build));
    // The layer only stores the builders, so a new frame is needed for the change to show. Calling
    // the layer's own `open` or `close` requests none.
    window.refresh();
}

void close_popup(ui::Window& window, const std::string& key) {
    popup_layer(window)->close(key);
    window.refresh();
}

ui::AnyElement widget_root(ui::Window& window, ui::App& app, ui::AnyElement content, std::optional<float> rem_px) {
    const Theme& t = theme(app);
    // Sizes given in rems follow this: at 16 px, a text input's default of 0.875 rem comes to 14
    // px.
    window.set_rem_size(rem_px.value_or(t.font_size));
    auto layer = popup_layer(window);
    ui::Div root = ui::div()
                       .id("widget-root")
                       .size_full()
                       .relative()
                       .bg(t.colors.background)
                       .text_color(t.colors.foreground)
                       .font_family(t.font_family);
    root.child(std::move(content));
    // Copies: a popup's builder may close popups while it runs.
    const auto popups = layer->popups();
    // Three popups get 100, 101 and 102 in opening order; one whose builder returns null is left
    // out and uses up no number.
    int priority = 100;
    for (const auto& [key, build] : popups) {
        ui::AnyElement e = build(window, app);
        if (e) root.child(ui::deferred(std::move(e)).priority(priority++));
    }
    return std::move(root).into_any();
}

ui::LayoutId Composite::request_layout(ui::FrameCx& cx) {
    cx.mark_volatile();  // built from the app's state each frame
    built_ = build(cx.window(), cx.app());
    // An empty div stands in for a null result, so `prepaint` and `paint` can use `built_`
    // unchecked once layout has been requested.
    if (!built_) built_ = ui::div().into_any();
    return built_->request_layout(cx);
}

void Composite::prepaint(ui::FrameCx& cx, const ui::Bounds& bounds) { built_->prepaint(cx, bounds); }

void Composite::paint(ui::FrameCx& cx) { built_->paint(cx); }

void Composite::collect_text(std::string& out) const {
    // Text may be asked for before the first layout, when nothing is built; `out` is then left as
    // it was.
    if (built_) built_->collect_text(out);
}

// Maps a smaller set of program colors onto the palette, several fields to one source. Fields not
// assigned here, such as `secondary`, `danger`, `primary_foreground` and the list colors, keep
// their values, so `c` should already hold a full palette.
void take_program_colors(ThemeColors& c, const ProgramColors& p) {
    c.accent = c.ring = c.primary = p.accent;
    c.accent_foreground = c.foreground = c.popover_foreground = c.secondary_foreground = p.text_primary;
    c.background = c.popover = c.muted = p.bg_panel;
    c.border = c.input_border = c.switch_off = p.border_subtle;
    c.tab_bar = c.title_bar = p.bg_tab;
    c.muted_foreground = p.text_muted;
    c.secondary_hover = p.panel_tint;
}

}  // namespace widgets
