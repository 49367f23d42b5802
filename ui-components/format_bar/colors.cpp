// The preset colours and the colour picker popup.
#include "ui-components/format_bar/colors.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

namespace ui_components {

using sheetcore::Rgba;
using sheetcore::StyleChange;
using ui::px;

namespace {

// CSS Color 3's hue_to_rgb, `t` already wrapped into [0, 1).
float hue_channel(float p, float q, float t) {
    if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

float wrap_unit(float t) { return std::fmod(std::fmod(t, 1.0f) + 1.0f, 1.0f); }

Rgba hsl(float h, float s, float l, float a = 1.0f) {
    if (s <= 0.0f) return Rgba{l, l, l, a};
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return Rgba{clamp(hue_channel(p, q, wrap_unit(h + 1.0f / 3.0f))), clamp(hue_channel(p, q, wrap_unit(h))),
                clamp(hue_channel(p, q, wrap_unit(h - 1.0f / 3.0f))), a};
}

}  // namespace

// The colour pickers' grid, also named `picker_color_grid`.
SwatchGrid swatch_palette() {
    static constexpr float kHues[7] = {0.0f, 25.0f / 360.0f, 55.0f / 360.0f, 1.0f / 3.0f,
                                       175.0f / 360.0f, 5.0f / 8.0f, 7.0f / 9.0f};
    SwatchGrid grid{};
    for (int row = 0; row < 8; ++row) {
        const float grey = 1.0f - static_cast<float>(row) / 7.0f;
        grid[row][0] = Rgba{grey, grey, grey, 1.0f};
        const float l = 0.88f - static_cast<float>(row) * 0.73f / 7.0f;
        for (int h = 0; h < 7; ++h) grid[row][h + 1] = hsl(kHues[h], 0.8f, l);
    }
    return grid;
}

std::array<Rgba, 36> hue_strip() {
    std::array<Rgba, 36> strip{};
    for (int k = 0; k < 36; ++k) strip[k] = hsl(static_cast<float>(k) / 36.0f, 1.0f, 0.5f);
    return strip;
}

Rgba hsla_to_rgba(ui::Hsla c) { return hsl(c.h, c.s, c.l, c.a); }

ui::Hsla rgba_to_hsla(Rgba c) { return ui::Rgba{c.r, c.g, c.b, c.a}.to_hsla(); }

ui::Hsla hover_overlay(const configs::ResolvedTheme& t) {
    return t.bg_app.l < 0.5f ? ui::hsla(0, 0, 1, 0.07f) : ui::hsla(0, 0, 0, 0.06f);
}

ui::Hsla pressed_overlay(const configs::ResolvedTheme& t) {
    return t.bg_app.l < 0.5f ? ui::hsla(0, 0, 1, 0.12f) : ui::hsla(0, 0, 0, 0.10f);
}

std::array<ThemeSwatch, 8> theme_swatches(const configs::ResolvedTheme& t) {
    return {{{"Text", hsla_to_rgba(t.text_primary)},
             {"Muted", hsla_to_rgba(t.text_muted)},
             {"Accent", hsla_to_rgba(t.accent)},
             {"Panel", hsla_to_rgba(t.bg_panel)},
             {"Tab", hsla_to_rgba(t.bg_tab)},
             {"Border", hsla_to_rgba(t.border_subtle)},
             {"Selection", hsla_to_rgba(t.selection_bg)},
             {"Header", hsla_to_rgba(t.header_bg)}}};
}

const char* color_picker_id(ColorPickerTarget target) {
    switch (target) {
    case ColorPickerTarget::Text: return "tcp";
    case ColorPickerTarget::Fill: return "fcp";
    case ColorPickerTarget::Border: return "bcp";
    }
    return "tcp";
}

StyleChange picker_style_change(ColorPickerTarget target, std::optional<Rgba> color) {
    using K = StyleChange::Kind;
    switch (target) {
    case ColorPickerTarget::Text: return StyleChange::with_color(K::FontColor, color);
    case ColorPickerTarget::Fill: return StyleChange::with_color(K::FillColor, color);
    case ColorPickerTarget::Border: break;
    }
    return StyleChange::with_color(K::BorderColor, color.value_or(Rgba{0, 0, 0, 1}));
}

ui::Listener<ui::MouseDownEvent> stopping_press(std::function<void(ui::App&)> f) {
    return [f = std::move(f)](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
        w.stop_propagation();
        f(app);
    };
}

namespace {

// One press on a picker item: Text and Fill apply and close the popup; the
// border's picker remembers the colour first, applies it and closes only
// itself, so the border picker stays open.
std::function<void(ui::App&)> pick(ColorPickerTarget target, std::optional<Rgba> color, SharedHooks hooks) {
    return [target, color, hooks = std::move(hooks)](ui::App& app) {
        const StyleChange change = picker_style_change(target, color);
        if (target == ColorPickerTarget::Border) {
            if (hooks->set_border_color) hooks->set_border_color(app, *change.color);
            if (hooks->apply_style) hooks->apply_style(app, change);
            if (hooks->close_sub_popup) hooks->close_sub_popup(app);
            return;
        }
        if (hooks->apply_style) hooks->apply_style(app, change);
        if (hooks->close_popup) hooks->close_popup(app);
    };
}

ui::Div swatch(const std::string& id, uint64_t n, Rgba color) {
    ui::Div d = ui::div();
    d.id(ui::ElementId(id + "-", n))
        .w(px(20))
        .h(px(20))
        .flex_shrink(0)
        .rounded(2)
        .cursor_pointer()
        .bg(rgba_to_hsla(color))
        .hover([](ui::StyleRefiner& r) { r.border(2).border_color(ui::hsla(0, 0, 1, 1)); });
    return d;
}

}  // namespace

ui::AnyElement render_color_picker(const std::string& id, ColorPickerTarget target, const SharedHooks& hooks,
                                   const configs::ResolvedTheme& theme) {
    ui::Div stack = ui::div();
    stack.flex_col().p(px(6)).gap(px(4));

    ui::Div theme_section = ui::div();
    theme_section.flex_col().gap(px(2));
    theme_section.child(ui::div().text_size(px(9)).text_color(theme.text_muted).child("THEME"));
    ui::Div theme_row = ui::div();
    theme_row.flex_row().gap(px(2));
    const auto swatches = theme_swatches(theme);
    for (size_t i = 0; i < swatches.size(); ++i) {
        ui::Div s = swatch(id, 3000 + i, swatches[i].color);
        s.tooltip(swatches[i].label).on_mouse_down(ui::MouseButton::Left, stopping_press(pick(target, swatches[i].color, hooks)));
        theme_row.child(std::move(s));
    }
    theme_section.child(std::move(theme_row));
    stack.child(std::move(theme_section));

    ui::Div grid = ui::div();
    grid.flex_col().gap(px(2));
    const SwatchGrid palette = swatch_palette();
    for (size_t row = 0; row < 8; ++row) {
        ui::Div r = ui::div();
        r.flex_row().gap(px(2));
        for (size_t col = 0; col < 8; ++col) {
            ui::Div s = swatch(id, row * 8 + col, palette[row][col]);
            s.on_mouse_down(ui::MouseButton::Left, stopping_press(pick(target, palette[row][col], hooks)));
            r.child(std::move(s));
        }
        grid.child(std::move(r));
    }
    stack.child(std::move(grid));

    ui::Div strip = ui::div();
    strip.flex_row().h(px(16)).rounded(2).overflow_hidden();
    const auto hues = hue_strip();
    for (size_t k = 0; k < hues.size(); ++k) {
        strip.child(ui::div()
                        .id(ui::ElementId(id + "-", 1000 + k))
                        .flex_grow(1)
                        .flex_basis(px(0))
                        .h_full()
                        .cursor_pointer()
                        .bg(rgba_to_hsla(hues[k]))
                        .on_mouse_down(ui::MouseButton::Left, stopping_press(pick(target, hues[k], hooks))));
    }
    stack.child(std::move(strip));

    const char* reset_label = target == ColorPickerTarget::Text   ? "Reset text color"
                              : target == ColorPickerTarget::Fill ? "Reset fill color"
                                                                  : "Reset border color";
    const ui::Hsla hover_bg = hover_overlay(theme);
    const ui::Hsla hover_text = theme.text_primary;
    stack.child(ui::div()
                    .id(ui::ElementId(id + "-", 2000))
                    .w_full()
                    .p(px(2))
                    .mt(px(2))
                    .rounded(2)
                    .cursor_pointer()
                    .text_size(px(11))
                    .text_color(theme.text_muted)
                    .border_t(1)
                    .border_color(theme.border_subtle)
                    .hover([hover_bg, hover_text](ui::StyleRefiner& r) { r.bg(hover_bg).text_color(hover_text); })
                    .on_mouse_down(ui::MouseButton::Left, stopping_press(pick(target, std::nullopt, hooks)))
                    .child(reset_label));

    ui::Div box = ui::div();
    box.id(id)
        .w(px(190))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(6)
        .occlude()
        .on_mouse_down_out([target, hooks](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
            if (target == ColorPickerTarget::Border) {
                if (hooks->close_sub_popup) hooks->close_sub_popup(app);
            } else if (hooks->close_popup) {
                hooks->close_popup(app);
            }
        })
        .child(std::move(stack));
    // The anchor's place is a zero-height box after the trigger, so the
    // popup opens directly below it.
    return ui::div()
        .relative()
        .h(px(0))
        .child(ui::deferred(ui::anchored().anchor(ui::Corner::TopLeft).offset({-83, 0}).switch_anchor().child(std::move(box)))
                   .priority(60))
        .into_any();
}

}  // namespace ui_components
