// The border picker popup and the border kind glyph.
#include "ui-components/format_bar/borders.h"

#include <cmath>

#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

namespace ui_components {

using sheetcore::BorderKind;
using sheetcore::BorderLineStyle;
using sheetcore::Rgba;
using sheetcore::StyleChange;
using ui::px;

// The index of an entry becomes part of its row id, "border-item-<i>", so reordering the table
// also changes which id belongs to which kind. BorderKind::None is left out because the "Clear
// Border" row sends it. Keep the array size equal to the number of entries: a larger size would
// compile and leave a null label at the end.
const std::array<BorderKindEntry, 11> kBorderKinds = {{
    {"All Borders", BorderKind::All},
    {"Outer Borders", BorderKind::Outer},
    {"Inner Borders", BorderKind::Inner},
    {"Top Border", BorderKind::Top},
    {"Bottom Border", BorderKind::Bottom},
    {"Left Border", BorderKind::Left},
    {"Right Border", BorderKind::Right},
    {"Top & Bottom", BorderKind::TopBottom},
    {"Left & Right", BorderKind::LeftRight},
    {"Horizontal Lines", BorderKind::HorizontalLines},
    {"Vertical Lines", BorderKind::VerticalLines},
}};

// The index gives the option id "bt-opt-<i>", and the label is shown under the preview.
const std::array<BorderStyleEntry, 4> kBorderStyles = {{
    {"Thin", BorderLineStyle::Thin, 1},
    {"Medium", BorderLineStyle::Medium, 2},
    {"Thick", BorderLineStyle::Thick, 3},
    {"Dashed", BorderLineStyle::Dashed, 1},
}};

// Position i of the result describes the line at kLines[i] in border_kind_glyph, so both orders
// must change together. For example, Left returns Strong only at index 2, the vertical line at
// left 0.
std::array<GlyphLine, 6> border_glyph_lines(BorderKind kind) {
    constexpr GlyphLine S = GlyphLine::Strong, F = GlyphLine::Faint, A = GlyphLine::Absent;
    switch (kind) {
    case BorderKind::All: return {S, S, S, S, S, S};
    case BorderKind::Outer: return {S, S, S, S, A, A};
    // Both bottom kinds share one sketch; the glyph has no thicker line to tell them apart.
    case BorderKind::Bottom:
    case BorderKind::ThickBottom: return {F, S, F, F, A, A};
    case BorderKind::None: return {F, F, F, F, A, A};
    case BorderKind::Top: return {S, F, F, F, A, A};
    case BorderKind::Left: return {F, F, S, F, A, A};
    case BorderKind::Right: return {F, F, F, S, A, A};
    // Kinds that draw only inner lines keep a faint outer frame, so the strong middle lines still
    // read as part of a cell block.
    case BorderKind::Inner: return {F, F, F, F, S, S};
    case BorderKind::HorizontalLines: return {F, F, F, F, S, A};
    case BorderKind::VerticalLines: return {F, F, F, F, A, S};
    case BorderKind::TopBottom: return {S, S, F, F, A, A};
    case BorderKind::LeftRight: return {F, F, S, S, A, A};
    }
    // A value that matches no case gets the same faint frame as None, so the function returns a
    // full array for every input.
    return {F, F, F, F, A, A};
}

ui::AnyElement border_kind_glyph(BorderKind kind, ui::Hsla strong, ui::Hsla faint) {
    // (width, height, top, left) of each line, in drawing order: the later
    // lines cover the earlier ones where they cross.
    struct Line {
        float w, h, top, left;
    };
    // The far edges sit at 11 because a 1 px line there ends exactly at 12. An even size has no
    // middle pixel, so the centre lines at 5 leave 5 px before them and 6 px after. The order
    // shows at the corners: for Bottom, the faint side lines come after the strong bottom line and
    // cover its first and last pixel.
    static constexpr Line kLines[6] = {{12, 1, 0, 0}, {12, 1, 11, 0}, {1, 12, 0, 0},
                                       {1, 12, 0, 11}, {12, 1, 5, 0}, {1, 12, 0, 5}};
    ui::Div square = ui::div();
    // The square is relative so that the absolute lines below take their offsets from its corner
    // and not from an outer element.
    square.w(px(12)).h(px(12)).min_w(px(12)).relative().flex_shrink(0).flex_grow(0).overflow_hidden();
    const auto lines = border_glyph_lines(kind);
    for (size_t i = 0; i < 6; ++i) {
        // An absent line adds no element at all, whereas a faint one is still drawn in the faint
        // colour.
        if (lines[i] == GlyphLine::Absent) continue;
        const Line& l = kLines[i];
        square.child(ui::div()
                         .absolute()
                         .top(px(l.top))
                         .left(px(l.left))
                         .w(px(l.w))
                         .h(px(l.h))
                         .bg(lines[i] == GlyphLine::Strong ? strong : faint));
    }
    return std::move(square).into_any();
}

// The tolerance absorbs rounding in stored colours. On a 0 to 1 scale, two steps of 1/255 differ
// by about 0.008 and still match, while three steps, about 0.012, do not. The comparison is strict
// and must hold for all three channels.
bool same_border_color(Rgba a, Rgba b) {
    return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f;
}

namespace {

// A row of the picker's lists, in the shared list-row look: hover tint,
// and the accent tint while selected.
ui::Div borders_list_row(ui::ElementId id, bool selected, const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    d.id(std::move(id)).rounded(4).cursor_pointer();
    if (selected) d.bg(theme.accent.opacity(0.15f));
    // A selected row deepens its own tint on hover, from 0.15 to 0.25, because the neutral overlay
    // would replace the accent and make the row look unselected.
    const ui::Hsla hover = selected ? theme.accent.opacity(0.25f) : hover_overlay(theme);
    // The colour is captured by value: the element keeps this callback beyond the call, when the
    // theme reference may no longer be valid.
    d.hover([hover](ui::StyleRefiner& r) { r.bg(hover); });
    return d;
}

ui::Div heading(const char* text, float top, float bottom, const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    d.padding_x(px(6)).pt(px(top)).pb(px(bottom)).text_size(px(10)).text_color(theme.text_muted).child(text);
    return d;
}

ui::Div divider(const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    // Without the shrink guard, a column short of space could squeeze the 1 px line away.
    d.h(px(1)).margin_x(px(4)).flex_shrink(0).bg(theme.border_subtle);
    return d;
}

ui::Div style_preview(const BorderStyleEntry& e, ui::Hsla color) {
    // Dashes are built from separate boxes. Four of 5 px with three 3 px gaps come to 29 px, close
    // to the 28 px of the solid bars, and each dash refuses to shrink so that they stay equal.
    if (e.style == BorderLineStyle::Dashed) {
        ui::Div row = ui::div();
        row.flex_row().items_center().w(px(28)).h(px(1)).gap(px(3));
        for (int i = 0; i < 4; ++i) row.child(ui::div().w(px(5)).h(px(1)).flex_shrink(0).bg(color));
        return row;
    }
    ui::Div bar = ui::div();
    bar.w(px(28)).h(px(e.preview_px)).bg(color);
    return bar;
}

}  // namespace

// Builds the popup from top to bottom as one column, then wraps it in a deferred, anchored
// element. Nothing is stored here: the current colour, style and open flag come in as arguments,
// and presses report changes through the hooks. Handlers keep their own copy of the hooks handle,
// which must not be null; each hook in it may be unset and is then skipped. Choosing a swatch, a
// border kind or "Clear Border" closes the popup, while choosing a line style or toggling the
// custom colour leaves it open.
ui::AnyElement render_border_picker(const SharedHooks& hooks, Rgba current_border_color,
                                    BorderLineStyle current_border_style, bool custom_color_open,
                                    const configs::ResolvedTheme& theme) {
    using K = StyleChange::Kind;
    ui::Div stack = ui::div();
    stack.flex_col().p(px(4)).gap(px(2));
    stack.child(heading("BORDER COLOR", 2, 2, theme));

    ui::Div colors = ui::div();
    colors.flex_row().items_center().padding_x(px(6)).gap(px(2));
    const auto swatches = theme_swatches(theme);
    for (size_t i = 0; i < swatches.size(); ++i) {
        const Rgba c = swatches[i].color;
        // More than one swatch can be marked as current if their colours lie within the tolerance
        // of each other.
        const bool current = same_border_color(c, current_border_color);
        const ui::Hsla accent = theme.accent;
        colors.child(ui::div()
                         .id(ui::ElementId("bc-theme-", i))
                         .w(px(16))
                         .h(px(16))
                         .flex_shrink(0)
                         .rounded(2)
                         .bg(rgba_to_hsla(c))
                         .border(1)
                         .border_color(current ? theme.accent : theme.border_subtle)
                         .hover([accent](ui::StyleRefiner& r) { r.border_color(accent); })
                         .cursor_pointer()
                         .tooltip(swatches[i].label)
                         .on_mouse_down(ui::MouseButton::Left, stopping_press([hooks, c](ui::App& app) {
                                            // The press first sends the colour as a style change,
                                            // then reports it as the current border colour, and
                                            // closes the popup last. An unset hook skips only its
                                            // own step.
                                            if (hooks->apply_style)
                                                hooks->apply_style(app, StyleChange::with_color(K::BorderColor, c));
                                            if (hooks->set_border_color) hooks->set_border_color(app, c);
                                            if (hooks->close_popup) hooks->close_popup(app);
                                        })));
    }
    // A vertical rule separates the theme swatches from the custom colour button.
    colors.child(ui::div().w(px(1)).h(px(16)).margin_x(px(2)).flex_shrink(0).bg(theme.border_subtle));

    ui::Div open_wrap = ui::div();
    // The wrapper holds both the button and its sub-popup, and being relative it gives the
    // sub-popup a place to position itself from.
    open_wrap.id("bc-open-wrap").relative().flex_col().flex_shrink(0);
    ui::Div open = ui::div();
    open.id("bc-open")
        .w(px(22))
        .h(px(22))
        .flex()
        .items_center()
        .justify_center()
        .rounded(2)
        .cursor_pointer()
        .tooltip("Custom color");
    if (custom_color_open) open.bg(theme.accent.opacity(0.2f));
    const ui::Hsla hover = hover_overlay(theme);
    open.hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .on_mouse_down(ui::MouseButton::Left, stopping_press([hooks, custom_color_open](ui::App& app) {
                           if (hooks->set_custom_color_open) hooks->set_custom_color_open(app, !custom_color_open);
                       }))
        .child(ui::svg().path("icons/palette.svg").size(px(14)).flex_shrink_0().text_color(theme.text_primary));
    open_wrap.child(std::move(open));
    // The id "bcp" must match the one in the press-outside check further down; otherwise a press
    // in the colour picker would close the whole popup.
    if (custom_color_open) open_wrap.child(render_color_picker("bcp", ColorPickerTarget::Border, hooks, theme));
    colors.child(std::move(open_wrap));
    stack.child(std::move(colors));

    stack.child(heading("BORDER STYLE", 4, 2, theme));
    ui::Div styles = ui::div();
    styles.flex_row().items_center().padding_x(px(6)).pb(px(2)).gap(px(2));
    for (size_t i = 0; i < kBorderStyles.size(); ++i) {
        const BorderStyleEntry& e = kBorderStyles[i];
        const bool selected = e.style == current_border_style;
        ui::Div opt = borders_list_row(ui::ElementId("bt-opt-", i), selected, theme);
        // The style is copied out so that the handler owns its value and needs no reference to the
        // table entry.
        const BorderLineStyle style = e.style;
        opt.flex_col()
            .items_center()
            .gap(px(3))
            .padding_x(px(5))
            .padding_y(px(4))
            .child(style_preview(e, selected ? theme.accent : theme.text_primary))
            .child(ui::div().text_size(px(9)).text_color(selected ? theme.accent : theme.text_muted).child(e.label))
            .on_mouse_down(ui::MouseButton::Left, stopping_press([hooks, style](ui::App& app) {
                               // The style change carries the line style as its kind byte, while
                               // set_border_style below receives the whole value. No close
                               // follows, so a border position can be picked next with the new
                               // style.
                               if (hooks->apply_style)
                                   hooks->apply_style(app, StyleChange::with_byte(K::BorderLineStyle, style.kind));
                               if (hooks->set_border_style) hooks->set_border_style(app, style);
                           }));
        styles.child(std::move(opt));
    }
    stack.child(std::move(styles));
    stack.child(divider(theme));

    for (size_t i = 0; i < kBorderKinds.size(); ++i) {
        const BorderKind kind = kBorderKinds[i].kind;
        // These rows are actions and not a state, so none is ever shown as selected.
        ui::Div row = borders_list_row(ui::ElementId("border-item-", i), false, theme);
        row.flex_row()
            .items_center()
            .gap(px(6))
            .padding_x(px(6))
            .padding_y(px(4))
            .child(border_kind_glyph(kind, theme.text_primary, theme.border_subtle))
            .child(ui::div().text_size(px(12)).text_color(theme.text_muted).child(kBorderKinds[i].label))
            .on_mouse_down(ui::MouseButton::Left, stopping_press([hooks, kind](ui::App& app) {
                               // Drawing comes before closing, and either hook may be missing
                               // without stopping the other.
                               if (hooks->draw_borders) hooks->draw_borders(app, kind);
                               if (hooks->close_popup) hooks->close_popup(app);
                           }));
        stack.child(std::move(row));
    }
    stack.child(divider(theme));
    const ui::Hsla clear_hover = theme.text_muted.opacity(0.1f);
    // This row is built by hand with a muted hover tint and tighter corners than the list rows
    // above, which sets it apart from the kinds that draw something.
    stack.child(ui::div()
                    .id("border-clear")
                    .rounded(2)
                    .cursor_pointer()
                    .hover([clear_hover](ui::StyleRefiner& r) { r.bg(clear_hover); })
                    .flex_row()
                    .items_center()
                    .gap(px(6))
                    .padding_x(px(6))
                    .padding_y(px(4))
                    .child(border_kind_glyph(BorderKind::None, theme.text_primary, theme.border_subtle))
                    .child(ui::div().text_size(px(12)).text_color(theme.text_muted).child("Clear Border"))
                    .on_mouse_down(ui::MouseButton::Left, stopping_press([hooks](ui::App& app) {
                                       // Clearing uses the same hook as drawing, with None as the
                                       // kind, so the receiver of draw_borders has to handle None
                                       // as well.
                                       if (hooks->draw_borders) hooks->draw_borders(app, BorderKind::None);
                                       if (hooks->close_popup) hooks->close_popup(app);
                                   })));

    ui::Div box = ui::div();
    // This id is also what the press-outside handler looks up to find the popup's bounds, so the
    // two strings must stay the same.
    box.id("border-picker")
        .w(px(210))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(6)
        .occlude()
        .on_mouse_down_out([hooks](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
            // The custom-colour popup hides the picker from the pointer
            // where it covers it; a press there is no press outside.
            for (const char* inside : {"border-picker", "bcp"})
                if (auto b = w.bounds(inside); b && b->contains(e.position)) return;
            // Reached only when the press lies in neither rectangle. While the custom colour
            // picker is closed, "bcp" has no bounds to report, and the empty optional simply fails
            // the test.
            if (hooks->close_popup) hooks->close_popup(app);
        })
        .child(std::move(stack));
    // The anchor's place is a zero-height box after the trigger, so the
    // popup opens directly below it.
    return ui::div()
        .relative()
        .h(px(0))
        .child(ui::deferred(ui::anchored().anchor(ui::Corner::TopLeft).offset({-8, 0}).switch_anchor().child(std::move(box)))
                   .priority(60))
        .into_any();
}

}  // namespace ui_components
