// Tooltip and drag preview views.
#include "ui-components/util.h"

#include "configs/config_global.h"

namespace ui_components {

using ui::px;

namespace {

// Builds the floating tooltips and drag previews. A builder or preview maker puts the text into a
// new view entity, and that view's render turns it into styled elements. Tooltips and the dragged
// label fetch their theme through looks_of while rendering, whereas the chip uses the colours it
// was given when its maker was created.
struct Looks {
    configs::ResolvedTheme theme;
    float font_size = 12.0f;
};

// Without an installed configuration the default theme is used and the text size stays at the 12
// set in Looks, so views can be drawn before any configuration exists.
Looks looks_of(ui::App& app) {
    Looks l;
    if (app.has_global<configs::Config>()) {
        const configs::Config& c = configs::current_config(app);
        l.theme = c.theme;
        l.font_size = c.typography.font_size;
    } else {
        l.theme = configs::default_resolved_theme();
    }
    return l;
}

// Shared by both tooltip views, so they look the same. The text is 0.9 of the configured size, for
// example 10.8 px for 12.
ui::AnyElement tooltip_box(ui::App& app, std::string text) {
    const Looks l = looks_of(app);
    return ui::div()
        .id("tooltip-box")
        .padding_y(px(4))
        .padding_x(px(8))
        .rounded(4)
        .border(1)
        .border_color(l.theme.border_subtle)
        .bg(l.theme.bg_tab)
        .text_color(l.theme.text_primary)
        .text_size(px(0.9f * l.font_size))
        .whitespace_nowrap()
        .child(std::move(text))
        .into_any();
}

}  // namespace

ui::AnyElement TooltipView::render(ui::Window&, ui::Context<TooltipView>& cx) {
    return tooltip_box(cx.app(), std::string(text));
}

// A null text gives an empty box.
ui::AnyElement DynTooltipView::render(ui::Window&, ui::Context<DynTooltipView>& cx) {
    return tooltip_box(cx.app(), text ? *text : std::string());
}

// Only the theme follows the configuration here; the text stays at 11 px whatever size is
// configured.
ui::AnyElement DragLabelView::render(ui::Window&, ui::Context<DragLabelView>& cx) {
    const Looks l = looks_of(cx.app());
    return ui::div()
        .padding_y(px(4))
        .padding_x(px(10))
        .rounded(4)
        .bg(l.theme.bg_panel)
        .border(1)
        .border_color(l.theme.accent)
        .text_size(px(11))
        .text_color(l.theme.text_primary)
        .whitespace_nowrap()
        .child(text)
        .into_any();
}

// The outer element's margins push the chip away from the preview's origin: a grab at (30, 6) puts
// it 30 px right and 6 px down. The id is on the inner element, so its bounds are those of the
// chip without the margins.
ui::AnyElement DragChipView::render(ui::Window&, ui::Context<DragChipView>&) {
    return ui::div()
        .ml(px(offset_x))
        .mt(px(offset_y))
        .child(ui::div()
                   .id("drag-chip")
                   .padding_y(px(2))
                   .padding_x(px(8))
                   .rounded(4)
                   .bg(background)
                   .text_color(foreground)
                   .text_size(px(12))
                   .whitespace_nowrap()
                   .child(text ? *text : std::string()))
        .into_any();
}

// The view is captured without copying its characters, so they must outlive the builder and the
// tooltips it makes, as a string literal does.
TooltipBuilder text_tooltip(std::string_view text) {
    return [text](ui::Window&, ui::App& app) {
        return ui::into_any(ui::view(app.new_entity<TooltipView>([text](ui::Context<TooltipView>&) { return TooltipView{text}; })));
    };
}

// The builder and its views share ownership of the string, so the caller may let go of its own
// pointer.
TooltipBuilder dyn_text_tooltip(std::shared_ptr<const std::string> text) {
    return [text](ui::Window&, ui::App& app) {
        return ui::into_any(ui::view(
            app.new_entity<DynTooltipView>([text](ui::Context<DynTooltipView>&) { return DynTooltipView{text}; })));
    };
}

// Creates the entity at once and gives it a copy of the text.
ui::AnyElement drag_label_preview(ui::App& app, const std::string& text) {
    return ui::into_any(
        ui::view(app.new_entity<DragLabelView>([text](ui::Context<DragLabelView>&) { return DragLabelView{text}; })));
}

std::function<ui::AnyElement(const std::string&, ui::Point)> drag_chip_preview(ui::App& app, ui::Hsla background,
                                                                               ui::Hsla foreground) {
    // The returned function keeps this pointer, so the app must outlive it.
    ui::App* a = &app;
    return [a, background, foreground](const std::string& text, ui::Point grab) {
        // Copied because the view is drawn after this call, when the caller's string may be gone.
        auto shared = std::make_shared<const std::string>(text);
        return ui::into_any(ui::view(a->new_entity<DragChipView>([=](ui::Context<DragChipView>&) {
            return DragChipView{shared, background, foreground, grab.x, grab.y};
        })));
    };
}

}  // namespace ui_components
