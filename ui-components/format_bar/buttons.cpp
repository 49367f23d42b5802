// The cell-style controls of the format bar.
#include "ui-components/format_bar/buttons.h"

#include "datatable/history/number_formats.h"
#include "ui-components/render_kit.h"
#include "ui-components/util.h"
#include "sheetcore/vertical_align.h"

namespace ui_components {

using sheetcore::StyleChange;
using K = StyleChange::Kind;
using ui::px;

const std::array<ValignOption, 3> kValignOptions = {{
    {"Align Top", "icons/align-vertical-top.svg", sheetcore::kVerticalTop},
    {"Align Middle", "icons/align-vertical-center.svg", sheetcore::kVerticalMiddle},
    {"Align Bottom", "icons/align-vertical-bottom.svg", sheetcore::kVerticalBottom},
}};

const char* valign_icon(uint8_t value) {
    for (const ValignOption& o : kValignOptions)
        if (o.value == value) return o.icon;
    // Not set (or mixed) shows as the middle, where such a cell's text stands.
    return kValignOptions[1].icon;
}

std::string colored_currency_code(std::string_view s) {
    const std::string sym = datatable::currency_symbol_in_code(s);
    return "[Green]" + sym + "#,##0.00;[Red]-" + sym + "#,##0.00";
}

StyleChange number_format_press(bool shown_on, std::string_view code) {
    return StyleChange::with_text(K::NumberFormat,
                                  std::make_shared<const std::string>(shown_on ? std::string("General") : std::string(code)));
}

namespace {

ui::AnyElement svg_icon(const std::string& path, float size, ui::Hsla color) {
    return ui::svg().path(path).size(px(size)).flex_shrink_0().text_color(color).into_any();
}

// A plain button's press: the change decided when the bar was built; the
// press goes on to the elements below (a popup's outside press closes it).
void sends(ui::Div& d, const FormatBarActions& actions, StyleChange change) {
    d.on_mouse_down(ui::MouseButton::Left, [apply = actions.apply_style, change](const ui::MouseDownEvent&, ui::Window&,
                                                                                 ui::App& a) {
        if (apply) apply(change, a);
    });
}

// A picker button (Text Color, Fill Color, Borders) in its wrapper.
ui::Div picker_button(const char* wrap_id, const char* id, const char* tooltip, const char* icon, FormatPopup value,
                      const CellStyleControls& in, std::optional<ui::Hsla> bar_color) {
    const FormatBarLook& look = in.look;
    const bool open = in.state.popup == value;
    const ui::Hsla hover = look.hover_overlay;
    ui::Div b = ui::div();
    b.id(id)
        .size(px(24))
        .flex_shrink_0()
        .rounded(4)
        .cursor_pointer()
        .flex()
        .items_center()
        .justify_center()
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .tooltip_view(text_tooltip(tooltip));
    if (open) b.bg(look.theme.accent.opacity(0.2f));
    if (bar_color) {
        b.flex_col()
            .child(svg_icon(icon, 14, look.theme.text_muted))
            .child(ui::div().w(px(16)).h(px(3)).rounded(2).flex_shrink_0().bg(*bar_color));
    } else {
        b.child(svg_icon(icon, 14, look.theme.text_muted));
    }
    b.on_mouse_down(ui::MouseButton::Left, [set = in.actions.set_popup, open, value](const ui::MouseDownEvent&,
                                                                                      ui::Window& w, ui::App& a) {
        w.stop_propagation();
        if (set) set(open ? FormatPopup::Closed : value, a);
    });
    ui::Div wrap = ui::div();
    wrap.id(wrap_id).relative().flex_col().flex_shrink_0().child(std::move(b));
    return wrap;
}

ui::AnyElement valign_control(const CellStyleControls& in) {
    const FormatBarLook& look = in.look;
    const uint8_t current = in.consensus.vertical_align;
    const bool open = in.state.popup == FormatPopup::VerticalAlign;
    const ui::Hsla hover = open ? look.theme.accent.opacity(0.2f) : look.hover_overlay;
    ui::Div b = ui::div();
    b.id("fmt-valign-btn")
        .size(px(24))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .rounded(4)
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .tooltip_view(text_tooltip("Vertical Alignment"))
        .child(svg_icon(valign_icon(current), 14, open ? look.theme.accent : look.theme.text_muted));
    if (open) b.bg(look.theme.accent.opacity(0.2f));
    b.on_mouse_down(ui::MouseButton::Left, [set = in.actions.set_popup](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        if (set) set(FormatPopup::VerticalAlign, a);
    });
    ui::Div wrap = ui::div();
    wrap.id("fmt-valign-wrap").relative().flex_col().flex_shrink_0().child(std::move(b));
    if (open) {
        ui::Div rows = ui::div();
        rows.flex_col().p(px(2));
        for (const ValignOption& o : kValignOptions) {
            ui::Div row = selectable_list_row(std::string("fmt-valign-") + o.label, o.value == current, look.theme);
            row.flex_row()
                .items_center()
                .p(px(4))
                .gap(px(4))
                .child(svg_icon(o.icon, 14, look.theme.text_muted))
                .child(ui::div().text_size(px(11)).text_color(look.theme.text_primary).child(o.label))
                .on_mouse_down(ui::MouseButton::Left,
                               [apply = in.actions.apply_style, close = in.actions.close_popup, v = o.value](
                                   const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                                   w.stop_propagation();
                                   if (apply) apply(StyleChange::with_byte(K::VerticalAlign, v), a);
                                   if (close) close(a);
                               });
            rows.child(std::move(row));
        }
        ui::Div panel = ui::div();
        panel.id("fmt-valign-dropdown").w(px(130)).child(std::move(rows));
        wrap.child(popup_panel(std::move(panel), look, in.actions.close_popup));
    }
    return std::move(wrap).into_any();
}

}  // namespace

void cell_style_controls(ui::Div& bar, const CellStyleControls& in, size_t& sep) {
    const FormatConsensus& c = in.consensus;
    const FormatBarLook& look = in.look;
    const FormatBarActions& act = in.actions;
    auto toggle = [&](const char* id, const char* tip, const char* icon, bool on, StyleChange change) {
        ui::Div d = toggle_button(id, tip, icon, on, look);
        d.active([p = look.pressed_overlay](ui::StyleRefiner& r) { r.bg(p); });
        sends(d, act, std::move(change));
        return d;
    };
    bar.child(toggle("fmt-bold", "Bold", "icons/bold.svg", c.bold, StyleChange::with_flag(K::Bold, !c.bold)));
    bar.child(toggle("fmt-italic", "Italic", "icons/italic.svg", c.italic, StyleChange::with_flag(K::Italic, !c.italic)));
    bar.child(toggle("fmt-underline", "Underline", "", c.underline, StyleChange::with_flag(K::Underline, !c.underline))
                  .child(ui::div().underline().text_size(px(look.font_size)).child("U")));
    bar.child(toggle("fmt-strikethrough", "Strikethrough", "icons/strikethrough.svg", c.strikethrough,
                     StyleChange::with_flag(K::Strikethrough, !c.strikethrough)));
    bar.child(separator(sep++, look));
    bar.child(toggle("fmt-align-l", "Align Left", "icons/text-align-start.svg", c.horizontal_align == 1,
                     StyleChange::with_byte(K::HorizontalAlign, 1)));
    bar.child(toggle("fmt-align-c", "Align Center", "icons/text-align-center.svg", c.horizontal_align == 2,
                     StyleChange::with_byte(K::HorizontalAlign, 2)));
    bar.child(toggle("fmt-align-r", "Align Right", "icons/text-align-end.svg", c.horizontal_align == 3,
                     StyleChange::with_byte(K::HorizontalAlign, 3)));
    bar.child(valign_control(in));
    bar.child(separator(sep++, look));

    const ui::Hsla text_bar = rgba_to_hsla(c.text_color.value_or(sheetcore::Rgba{0, 0, 0, 1}));
    const ui::Hsla fill_bar = c.fill_color ? rgba_to_hsla(*c.fill_color) : look.theme.border_subtle;
    ui::Div tc = picker_button("fmt-tc-wrap", "fmt-text-color", "Text Color", "icons/baseline.svg", FormatPopup::TextColor, in, text_bar);
    if (in.state.popup == FormatPopup::TextColor) tc.child(render_color_picker("tcp", ColorPickerTarget::Text, in.hooks, look.theme));
    bar.child(std::move(tc));
    ui::Div fc = picker_button("fmt-fc-wrap", "fmt-fill-color", "Fill Color", "icons/paint-bucket.svg", FormatPopup::FillColor, in, fill_bar);
    if (in.state.popup == FormatPopup::FillColor) fc.child(render_color_picker("fcp", ColorPickerTarget::Fill, in.hooks, look.theme));
    bar.child(std::move(fc));
    ui::Div bc = picker_button("fmt-border-wrap", "fmt-border-btn", "Borders", "icons/grid-2x2.svg", FormatPopup::Borders, in, std::nullopt);
    if (in.state.popup == FormatPopup::Borders)
        bc.child(render_border_picker(in.hooks, in.state.current_border_color, in.state.current_border_style,
                                      in.state.custom_color_open, look.theme));
    bar.child(std::move(bc));
    bar.child(separator(sep++, look));

    bar.child(toggle("fmt-currency", "Currency", "icons/dollar-sign.svg", c.currency, number_format_press(c.currency, in.currency_code)));
    bar.child(toggle("fmt-currency-colored", "Currency \u00B7 green positive / red negative", "icons/palette.svg",
                     c.colored_currency, number_format_press(c.colored_currency, in.colored_currency_code)));
    bar.child(toggle("fmt-percent", "Percent", "icons/percent.svg", c.percent, number_format_press(c.percent, "0%")));
    bar.child(toggle("fmt-date", "Date", "icons/alarm-clock.svg", c.date, number_format_press(c.date, "yyyy-mm-dd")));

    const bool can_fewer = c.decimals != 0;
    const ui::Hsla muted = look.theme.text_muted;
    ui::Div fewer = ui::div();
    fewer.id("fmt-dec-dec")
        .h(px(24))
        .padding_x(px(4))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(4)
        .text_size(px(look.font_size))
        .tooltip_view(text_tooltip("Decrease Decimals"))
        .text_color(can_fewer ? muted : muted.opacity(0.3f))
        .child(svg_icon("icons/decimals-arrow-left.svg", 14, can_fewer ? muted : muted.opacity(0.3f)));
    if (can_fewer) {
        const ui::Hsla hover = look.hover_overlay;
        fewer.cursor_pointer().hover([hover](ui::StyleRefiner& r) { r.bg(hover); });
        sends(fewer, act, StyleChange::plain(K::FewerDecimals));
    }
    bar.child(std::move(fewer));
    ui::Div more = ui::div();
    const ui::Hsla hover = look.hover_overlay;
    more.id("fmt-inc-dec")
        .h(px(24))
        .padding_x(px(4))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor_pointer()
        .text_size(px(look.font_size))
        .text_color(muted)
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .tooltip_view(text_tooltip("Increase Decimals"))
        .child(svg_icon("icons/decimals-arrow-right.svg", 14, muted));
    sends(more, act, StyleChange::plain(K::MoreDecimals));
    bar.child(std::move(more));
}

}  // namespace ui_components
