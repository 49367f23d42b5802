// The format bar's frame, its shared looks, the font controls and the chart
// menu.
#include "ui-components/format_bar/format_bar.h"
#include "ui-components/format_bar/buttons.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "configs/config_global.h"
#include "platform/ui/overlay.h"
#include "platform/ui/scroll.h"
#include "platform/widgets/scrollbar.h"
#include "ui-components/render_kit.h"
#include "ui-components/util.h"

namespace ui_components {

using ui::px;

// Without a Config global, the sizes, family and currency locale keep FormatBarLook's own defaults
// and the theme is the default one. The hover and pressed overlays are derived here in both cases,
// so the controls need not know which theme is in use.
FormatBarLook format_bar_look(ui::App& app) {
    FormatBarLook l;
    if (app.has_global<configs::Config>()) {
        const configs::Config& c = configs::current_config(app);
        l.theme = c.theme;
        l.font_size = c.typography.font_size;
        l.font_family = c.typography.font_family;
        l.currency_locale = c.currency_locale;
    } else {
        l.theme = configs::default_resolved_theme();
    }
    // A background lightness under 0.5 counts as dark. Dark themes get translucent white overlays,
    // light ones translucent black, so hovering shifts the background away from its own shade in
    // either.
    const bool dark = l.theme.bg_app.l < 0.5f;
    l.hover_overlay = dark ? ui::hsla(0, 0, 1, 0.07f) : ui::hsla(0, 0, 0, 0.06f);
    l.pressed_overlay = dark ? ui::hsla(0, 0, 1, 0.12f) : ui::hsla(0, 0, 0, 0.10f);
    return l;
}

// ---- rules

void remember_recent_font(FormatBarState& state, const std::string& family) {
    auto& r = state.recent_fonts;
    // Taking the family out before putting it in front moves a repeated pick instead of listing it
    // twice: B picked from A, B, C gives B, A, C. The cut to kMaxRecentFonts comes last, so it
    // drops the oldest entries.
    r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& f) { return f && *f == family; }), r.end());
    r.insert(r.begin(), std::make_shared<const std::string>(family));
    if (r.size() > kMaxRecentFonts) r.resize(kMaxRecentFonts);
}

// Fills the list once: while `all_fonts` holds names, later calls return without touching the list
// or the box width. If no usable name came in, the list stays empty and the next call tries again.
void fill_font_list(FormatBarState& state, std::vector<std::string> families) {
    if (!state.all_fonts.empty()) return;
    std::sort(families.begin(), families.end());
    // std::unique drops only neighbouring duplicates, so it relies on the sort just before it.
    families.erase(std::unique(families.begin(), families.end()), families.end());
    size_t longest = 0;
    bool any = false;
    for (std::string& f : families) {
        // Names that start with a dot are left out of the list and of the width below. The length
        // is read before the move, which leaves `f` unspecified.
        if (!f.empty() && f.front() == '.') continue;
        longest = std::max(longest, f.size());
        any = true;
        state.all_fonts.push_back(std::move(f));
    }
    // The box is sized for the longest name, at 6.5 px per byte plus 28 px: 20 bytes give 28 + 130
    // = 158 px. Names with multi-byte characters are therefore counted wider than their character
    // count.
    state.family_box_width = any ? 28.0f + 6.5f * static_cast<float>(longest) : 93.0f;
}

// The first family found wins: the top-left cell's own, then the configured one, then the literal
// "Default". The picker marks its selected row from the cell's own family alone, so a configured
// family shown here has no row marked.
std::string family_label(const FormatConsensus& c, const FormatBarLook& look) {
    if (c.font_family) return *c.font_family;
    if (look.font_family) return *look.font_family;
    return "Default";
}

// Lists the rows section by section: common, recent, then the rest. family_picker writes a header
// at each change of prefix, so the rows of one prefix must stay together. Prefix and index
// together tell the rows apart.
std::vector<FamilyRow> family_picker_rows(const FormatBarState& state) {
    std::vector<FamilyRow> rows;
    for (size_t i = 0; i < kCommonFonts.size(); ++i)
        rows.push_back({"ffp-common", i, std::make_shared<const std::string>(kCommonFonts[i])});
    for (size_t i = 0; i < state.recent_fonts.size(); ++i)
        if (state.recent_fonts[i]) rows.push_back({"ffp-recent", i, state.recent_fonts[i]});
    uint64_t n = 0;
    // Fonts listed further up are left out here, while a recent font may repeat a common one. `n`
    // advances just for rows that are kept, so the indexes of this section have no gaps.
    for (const std::string& f : state.all_fonts) {
        const bool common = std::find(kCommonFonts.begin(), kCommonFonts.end(), f) != kCommonFonts.end();
        const bool recent = std::any_of(state.recent_fonts.begin(), state.recent_fonts.end(),
                                        [&](const auto& r) { return r && *r == f; });
        if (common || recent) continue;
        rows.push_back({"ffp-item", n++, std::make_shared<const std::string>(f)});
    }
    return rows;
}

// Whole sizes are written without a point and others in the shortest form that reads back as the
// same float: 12 gives "12", 10.5 gives "10.5". The font-size input starts its edit from this
// text.
std::string size_text(float size) {
    if (std::isfinite(size) && size == std::trunc(size)) {
        // Converting a negative or too large double to an unsigned integer is undefined, so the
        // value is brought into range first; -3 is shown as "0".
        const double clamped = std::clamp(static_cast<double>(size), 0.0, 4294967295.0);
        return std::to_string(static_cast<uint64_t>(clamped));
    }
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, size);
    return ec == std::errc() ? std::string(buf, end) : std::string("12");
}

// ---- looks

namespace {

ui::AnyElement icon(const std::string& path, float size, ui::Hsla color) {
    return ui::svg().path(path).size(px(size)).flex_shrink_0().text_color(color).into_any();
}

// A left press on the element itself.
void on_press(ui::Div& d, std::function<void(ui::Window&, ui::App&)> f) {
    d.on_mouse_down(ui::MouseButton::Left, [f = std::move(f)](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        if (f) f(w, a);
    });
}

}  // namespace

// Returns the Div itself, not a finished element, so that the caller can still add its press
// handler. An empty `path` leaves the icon out, and the caller can add other content.
ui::Div icon_button(std::string id, std::string_view tooltip, const std::string& path, const FormatBarLook& look) {
    // The colours are copied because the style closures may run after this call and must not refer
    // to `look`.
    const ui::Hsla hover = look.hover_overlay, pressed = look.pressed_overlay;
    ui::Div b = ui::div();
    b.id(std::move(id))
        .size(px(24))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .rounded(4)
        .text_color(look.theme.text_muted)
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .active([pressed](ui::StyleRefiner& r) { r.bg(pressed); })
        .tooltip_view(text_tooltip(tooltip));
    if (!path.empty()) b.child(icon(path, 14, look.theme.text_muted));
    return b;
}

// When off, this is exactly an icon_button. When on, the accent replaces the muted icon colour and
// the hover overlay: a 20% tint that rises to 30% under the pointer. There is no separate pressed
// look in that state.
ui::Div toggle_button(std::string id, std::string_view tooltip, const std::string& path, bool on,
                      const FormatBarLook& look) {
    if (!on) return icon_button(std::move(id), tooltip, path, look);
    const ui::Hsla accent = look.theme.accent;
    ui::Div b = ui::div();
    b.id(std::move(id))
        .size(px(24))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .rounded(4)
        .text_color(accent)
        .bg(accent.opacity(0.2f))
        .hover([accent](ui::StyleRefiner& r) { r.bg(accent.opacity(0.3f)); })
        .tooltip_view(text_tooltip(tooltip));
    if (!path.empty()) b.child(icon(path, 14, accent));
    return b;
}

// Gives the frame alone; width, content and press handler come from the caller. While open it has
// a fixed accent look and no hover style, so the pointer doesn't change it.
ui::Div dropdown_box(std::string id, bool open, const FormatBarLook& look) {
    ui::Div b = ui::div();
    b.id(std::move(id)).h(px(22)).border(1).rounded(4).flex_shrink_0();
    if (open) {
        b.bg(look.theme.accent.opacity(0.1f)).border_color(look.theme.accent);
    } else {
        const ui::Hsla hover = look.hover_overlay, ring = look.theme.accent.opacity(0.6f);
        b.border_color(look.theme.border_subtle).hover([hover, ring](ui::StyleRefiner& r) {
            r.bg(hover).border_color(ring);
        });
    }
    return b;
}

// Wraps a caller's panel with the common frame and the closing behaviour. The caller sets size and
// content before handing it over, and places the result in a column right after its box, because
// the zero-height slot marks where the panel hangs.
ui::AnyElement popup_panel(ui::Div panel, const FormatBarLook& look, std::function<void(ui::App&)> close) {
    panel.bg(look.theme.bg_panel).border(1).border_color(look.theme.border_subtle).rounded(6).occlude();
    // `close` is copied into the handler, which outlives this call, and may be empty.
    panel.on_mouse_down_out([close](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        if (close) close(a);
    });
    // Presses inside stay inside.
    panel.on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    // The anchor takes no room: a 0 px slot right after the box holds it.
    return ui::div()
        .relative()
        .h(px(0))
        .child(ui::deferred(
                   ui::anchored().anchor(ui::Corner::TopLeft).offset({0, 0}).switch_anchor().child(std::move(panel)))
                   .priority(3))
        .into_any();
}

// `index` becomes part of the element id, so each separator of one bar needs its own number.
// render_format_bar keeps the counter and passes it on to the cell style controls.
ui::AnyElement separator(size_t index, const FormatBarLook& look) {
    return ui::div()
        .id(ui::ElementId("fmt-sep-", index))
        .w(px(1))
        .h(px(16))
        .margin_x(px(2))
        .flex_shrink_0()
        .bg(look.theme.border_subtle)
        .into_any();
}

// ---- the bar

namespace {

// Bundles what the builders below need for one call of render_format_bar. It holds references to
// that call's arguments and locals, so event handlers must copy out the values they use and not
// capture the Build. c() and st() dereference without a check; render_format_bar fills both
// pointers beforehand.
struct Build {
    const FormatBarInputs& in;
    const FormatBarLook& look;
    ui::Window& window;
    ui::App& app;

    const FormatConsensus& c() const { return *in.consensus; }
    const FormatBarState& st() const { return *in.state; }
    bool open(FormatPopup p) const { return st().popup == p; }
};

ui::Div undo_redo(const Build& b, bool redo) {
    ui::Div d = icon_button(redo ? "fmt-redo" : "fmt-undo", redo ? "Redo" : "Undo",
                            redo ? "icons/redo-2.svg" : "icons/undo-2.svg", b.look);
    // An action that isn't set leaves the button in place without effect, as on_press tests the
    // function before calling it.
    on_press(d, redo ? b.in.actions.redo : b.in.actions.undo);
    return d;
}

ui::AnyElement section_header(const char* text, const FormatBarLook& look) {
    return ui::div()
        .padding_x(px(12))
        .padding_y(px(4))
        .text_size(px(0.85f * look.font_size))
        .text_color(look.theme.text_muted)
        .whitespace_nowrap()
        .child(text)
        .into_any();
}

ui::AnyElement divider(const FormatBarLook& look) {
    return ui::div().h(px(1)).margin_x(px(8)).margin_y(px(2)).bg(look.theme.border_subtle).into_any();
}

ui::AnyElement family_picker(const Build& b) {
    // The scroll handle is kept by the window under this key, so the position carries over from
    // one frame to the next although the list itself is built anew.
    auto handle = b.window.keyed_state<ui::ScrollHandle>("ffp-scroll", [] { return ui::ScrollHandle{}; });
    // Null when the top-left cell has no family of its own; then no row is selected.
    const std::string* current = b.c().font_family.get();
    FontFamilyRowStyle style;
    style.text_size = b.look.font_size;
    style.accent = b.look.theme.accent;
    style.text = b.look.theme.text_primary;
    style.hover = b.look.theme.text_muted;
    const FontPickHandler pick = b.in.actions.pick_font_family;

    ui::Div list = ui::div();
    list.id("ffp-scroll")
        .flex_col()
        .max_h(px(320))
        .overflow_y_scroll()
        .overflow_x_hidden()
        .track_scroll(*handle)
        .on_scroll_wheel([](const ui::ScrollWheelEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    const std::vector<FamilyRow> rows = family_picker_rows(b.st());
    std::string_view section;
    for (const FamilyRow& r : rows) {
        // A change of prefix starts a new section. The divider is skipped before the first header,
        // where `section` is still empty. With no recent fonts, the list goes from "Common"
        // straight to "All fonts".
        if (section != r.prefix) {
            if (!section.empty()) list.child(divider(b.look));
            section = r.prefix;
            list.child(section_header(section == "ffp-common"   ? "Common"
                                      : section == "ffp-recent" ? "Recent"
                                                                : "All fonts",
                                      b.look));
        }
        style.selected = current && r.name && *r.name == *current;
        list.child(font_family_row(r.prefix, r.index, r.name, style, pick));
    }
    // When the rows end before any "ffp-item", the "All fonts" header is added by hand, so the
    // section shows even though it is empty.
    if (section != "ffp-item") {
        list.child(divider(b.look));
        list.child(section_header("All fonts", b.look));
    }
    ui::Div panel = ui::div();
    panel.id("ffp").w(px(200)).flex_col().child(std::move(list));
    return popup_panel(std::move(panel), b.look, b.in.actions.close_popup);
}

ui::AnyElement family_group(const Build& b) {
    const bool is_open = b.open(FormatPopup::FontFamily);
    ui::Div box = dropdown_box("fmt-ff-box", is_open, b.look);
    // The width comes from fill_font_list and doesn't follow the current label. The label may
    // shrink below its text width and is clipped, which keeps room for the arrow beside it.
    box.w(px(b.st().family_box_width))
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .padding_x(px(6))
        .gap(px(4))
        .cursor_pointer()
        .text_size(px(b.look.font_size))
        .text_color(b.look.theme.text_primary)
        .overflow_hidden()
        .tooltip_view(text_tooltip("Font Family"))
        .child(ui::div().flex_1().min_w_0().overflow_hidden().whitespace_nowrap().child(family_label(b.c(), b.look)))
        .child(icon("icons/chevron-down.svg", 12, b.look.theme.text_muted));
    const FormatBarActions& act = b.in.actions;
    // `is_open` is the state at the time of drawing. If the panel's outside-press handler has
    // already closed the popup during the same press, this one still asks for Closed and doesn't
    // open it again.
    box.on_mouse_down(ui::MouseButton::Left, [is_open, set = act.set_popup](const ui::MouseDownEvent&, ui::Window& w,
                                                                            ui::App& a) {
        w.stop_propagation();
        if (set) set(is_open ? FormatPopup::Closed : FormatPopup::FontFamily, a);
    });
    ui::Div wrap = ui::div();
    wrap.id("fmt-ff-wrap").relative().flex_col().flex_shrink_0().child(std::move(box));
    if (is_open) wrap.child(family_picker(b));
    return std::move(wrap).into_any();
}

ui::AnyElement size_list(const Build& b) {
    ui::Div panel = ui::div();
    panel.id("fsp").w(px(80)).padding_y(px(4)).flex_col();
    const float current = b.c().font_size;
    for (size_t i = 0; i < kFontSizes.size(); ++i) {
        const float size = kFontSizes[i];
        const bool selected = size_row_selected(size, current);
        // The row's id number is the size without its fraction, so the entries of kFontSizes need
        // different whole parts to have different ids.
        ui::Div row = selectable_list_row_indexed("fsp-item", static_cast<uint64_t>(size), selected, b.look.theme);
        row.padding_x(px(12))
            .padding_y(px(4))
            .text_size(px(b.look.font_size))
            .text_color(selected ? b.look.theme.accent : b.look.theme.text_primary)
            .child(size_text(size));
        // Sets the size first and closes the popup afterwards. Each action is tested on its own,
        // so the popup closes even when no size action is set.
        row.on_mouse_down(ui::MouseButton::Left, [size, set = b.in.actions.set_font_size,
                                                  close = b.in.actions.close_popup](const ui::MouseDownEvent&,
                                                                                    ui::Window& w, ui::App& a) {
            w.stop_propagation();
            if (set) set(size, w, a);
            if (close) close(a);
        });
        panel.child(std::move(row));
    }
    return popup_panel(std::move(panel), b.look, b.in.actions.close_popup);
}

// Shows one of two boxes in the same place: the FontSizeInput while it is editing, else a label
// with the current size. The size list is added after either, so it can stay open while a size is
// being typed.
ui::AnyElement size_group_box(const Build& b) {
    const std::optional<ui::Entity<FontSizeInput>>& input = b.st().font_size_input;
    ui::Div wrap = ui::div();
    wrap.id("fmt-fs-wrap").relative().flex_col().flex_shrink_0();
    if (input && input->read().editing) {
        wrap.child(ui::div()
                       .id("fmt-fs-box")
                       .flex()
                       .items_center()
                       .justify_center()
                       .child(ui::into_any(ui::view(*input))));
    } else {
        const bool is_open = b.open(FormatPopup::FontSize);
        ui::Div box = dropdown_box("fmt-fs-box", is_open, b.look);
        if (!is_open) box.bg(b.look.theme.bg_panel);
        box.w(px(34))
            .flex()
            .items_center()
            .justify_center()
            .padding_x(px(2))
            .cursor(ui::Cursor::IBeam)
            .text_size(px(b.look.font_size))
            .text_color(b.look.theme.text_primary)
            .whitespace_nowrap()
            .tooltip_view(text_tooltip("Font Size"))
            .child(size_text(b.c().font_size));
        // The text as drawn is copied for the handler, so an edit starts from the size the user
        // saw.
        const std::string shown = size_text(b.c().font_size);
        std::optional<ui::WeakEntity<FontSizeInput>> weak;
        if (input) weak = input->downgrade();
        box.on_mouse_down(ui::MouseButton::Left, [is_open, shown, weak, set = b.in.actions.set_popup](
                                                     const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            // Starts the edit and focuses the input within the same press. Both are needed before
            // the next draw, since FontSizeInput::render ends an edit that has no focus. Without
            // an input entity the press still opens or closes the list.
            if (weak)
                weak->update(a, [&](FontSizeInput& f, ui::Context<FontSizeInput>& fcx) {
                    f.begin(shown, fcx);
                    w.focus(f.focus_handle);
                });
            if (set) set(is_open ? FormatPopup::Closed : FormatPopup::FontSize, a);
        });
        wrap.child(std::move(box));
    }
    if (b.open(FormatPopup::FontSize)) wrap.child(size_list(b));
    return std::move(wrap).into_any();
}

// The style, alignment, colour, border and number-format controls
// (buttons.h), with the states the consensus gives and their actions.
void cell_style_controls(ui::Div& bar, const Build& b, size_t& sep) {
    // Stands in when the caller gives no pickers, so the controls receive a hooks object in both
    // cases. Being static, it is made once and shared by later frames.
    static const SharedHooks kNoHooks = std::make_shared<FormatBarHooks>();
    // The qualified name reaches the function from buttons.h and not this wrapper of the same
    // name. `sep` goes by reference, so the bar's last separator continues the numbering after
    // those added here.
    ui_components::cell_style_controls(bar,
                                       CellStyleControls{b.c(), *b.in.state, b.in.actions,
                                                         b.in.pickers ? b.in.pickers : kNoHooks, b.look,
                                                         b.in.currency_code, b.in.colored_currency_code},
                                       sep);
}

// `blank` takes precedence over a thumbnail and shows a plus icon; with neither, the preview frame
// stays empty but keeps its size, so the tiles line up.
ui::AnyElement chart_tile(std::string id, std::string_view label, std::optional<ui::Image> thumbnail,
                          bool blank, const FormatBarLook& look, std::function<void(ui::Window&, ui::App&)> act) {
    ui::Div preview = ui::div();
    preview.w(px(96))
        .h(px(58))
        .rounded(2)
        .border(1)
        .border_color(look.theme.border_subtle)
        .overflow_hidden()
        .flex()
        .items_center()
        .justify_center();
    if (blank)
        preview.child(icon("icons/plus.svg", 20, look.theme.text_muted));
    else if (thumbnail)
        preview.child(ui::img(std::move(*thumbnail)).w(ui::percent(100)).h(ui::percent(100)));
    ui::Div tile = selectable_list_row(std::move(id), false, look.theme);
    tile.w(px(104))
        .flex_shrink_0()
        .flex_col()
        .items_center()
        .gap(px(2))
        .p(px(4))
        .child(std::move(preview))
        .child(ui::div().text_size(px(9)).text_color(look.theme.text_primary).whitespace_nowrap().child(
            std::string(label)));
    tile.on_mouse_down(ui::MouseButton::Left, [act = std::move(act)](const ui::MouseDownEvent&, ui::Window& w,
                                                                     ui::App& a) {
        w.stop_propagation();
        if (act) act(w, a);
    });
    return std::move(tile).into_any();
}

// Builds the blank tile first, then one per chart entry, and lays them out in rows inside a scroll
// area. It doesn't use popup_panel, as it hangs from the right edge of the button's wrapper, and
// so repeats the outside-press and inside-press handling itself.
ui::AnyElement chart_menu(const Build& b) {
    const FormatBarActions& act = b.in.actions;
    std::vector<ui::AnyElement> tiles;
    tiles.push_back(chart_tile("fmt-chart-blank", "Blank plot", std::nullopt, true, b.look,
                               [insert = act.insert_blank_chart, close = act.close_popup](ui::Window& w, ui::App& a) {
                                   if (insert) insert(w, a);
                                   if (close) close(a);
                               }));
    if (b.in.chart_entries)
        for (const ChartMenuEntry& e : *b.in.chart_entries) {
            // The handler keeps a view of the key, not a copy, so the characters behind `e.key`
            // must live as long as the drawn tile.
            const std::string_view key = e.key;
            tiles.push_back(chart_tile("fmt-chart-" + std::string(key), e.label, e.thumbnail, false, b.look,
                                       [key, insert = act.insert_chart_kind, close = act.close_popup](ui::Window& w,
                                                                                                     ui::App& a) {
                                           if (insert) insert(key, w, a);
                                           if (close) close(a);
                                       }));
        }
    // Tiles 104 px wide in a 338 px row: three to a row.
    ui::Div grid = ui::div();
    grid.id("fmt-chart-menu-grid").flex_col().p(px(4)).gap(px(2));
    // `i` is the first tile of a row, and std::min ends a short last row: 7 tiles give rows of 3,
    // 3 and 1. Three tiles with two 2 px gaps take 316 px, 324 with the padding.
    for (size_t i = 0; i < tiles.size(); i += 3) {
        ui::Div row = ui::div();
        row.flex_row().gap(px(2));
        for (size_t k = i; k < std::min(i + 3, tiles.size()); ++k) row.child(std::move(tiles[k]));
        grid.child(std::move(row));
    }
    auto handle = b.window.keyed_state<ui::ScrollHandle>("fmt-chart-menu-scroll", [] { return ui::ScrollHandle{}; });
    ui::Div panel = ui::div();
    // Placed against the relative wrapper of chart_group: 28 px from its top, below the 24 px
    // button, with the right edges aligned, so the menu extends to the left.
    panel.id("fmt-chart-menu")
        .absolute()
        .top(px(28))
        .right(px(0))
        .w(px(348))
        .h(px(460))
        .overflow_hidden()
        .bg(b.look.theme.bg_panel)
        .border(1)
        .border_color(b.look.theme.border_subtle)
        .rounded(6)
        .shadow(std::vector<ui::BoxShadow>{ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3},
                                          ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .occlude()
        .on_scroll_wheel([](const ui::ScrollWheelEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .child(widgets::scroll_area("fmt-chart-menu-scroll", *handle, std::move(grid).into_any()));
    panel.on_mouse_down_out([close = act.close_popup](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        if (close) close(a);
    });
    panel.on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    return ui::deferred(std::move(panel)).priority(3).into_any();
}

// The wrapper is `relative` because chart_menu positions itself against it. The button keeps its
// 20% accent tint under the pointer while open; closed, it uses the hover and pressed overlays of
// the other buttons.
ui::AnyElement chart_group(const Build& b) {
    const bool is_open = b.open(FormatPopup::InsertChart);
    const ui::Hsla accent = b.look.theme.accent, hover = b.look.hover_overlay, pressed = b.look.pressed_overlay;
    const ui::Hsla tint = is_open ? accent : b.look.theme.text_muted;
    ui::Div button = ui::div();
    button.id("fmt-insert-chart-btn")
        .h(px(24))
        .padding_x(px(4))
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .gap(px(4))
        .cursor_pointer()
        .rounded(4)
        .tooltip_view(text_tooltip("Insert chart  (Ctrl+Shift+C)"))
        .child(icon("icons/chart-column.svg", 14, tint))
        .child(ui::div().text_size(px(12)).text_color(b.look.theme.text_primary).whitespace_nowrap().child("Chart"))
        .child(icon("icons/chevron-down.svg", 11, tint));
    if (is_open)
        button.bg(accent.opacity(0.2f)).hover([accent](ui::StyleRefiner& r) { r.bg(accent.opacity(0.2f)); });
    else
        button.hover([hover](ui::StyleRefiner& r) { r.bg(hover); }).active([pressed](ui::StyleRefiner& r) {
            r.bg(pressed);
        });
    const FormatBarActions& act = b.in.actions;
    button.on_mouse_down(ui::MouseButton::Left, [is_open, set = act.set_popup, close = act.close_popup](
                                                    const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        // An open menu is closed through close_popup, where the font boxes pass Closed to
        // set_popup. `is_open` is the state as drawn, so a press that has already closed the menu
        // from outside doesn't reopen it.
        if (is_open) {
            if (close) close(a);
        } else if (set) {
            set(FormatPopup::InsertChart, a);
        }
    });
    ui::Div wrap = ui::div();
    wrap.id("fmt-insert-chart-wrap").relative().flex().items_center().flex_shrink_0().child(std::move(button));
    if (is_open) wrap.child(chart_menu(b));
    return std::move(wrap).into_any();
}

}  // namespace

// Builds the bar from left to right: undo and redo, font family, font size, the cell style
// controls and the chart menu. It changes no state itself; presses go to the actions in `in`,
// whose resulting state shows when the bar is built again.
ui::AnyElement render_format_bar(const FormatBarInputs& in, const FormatBarLook& look, ui::Window& window,
                                 ui::App& app) {
    static const FormatConsensus kNone;
    static const FormatBarState kClosed;
    // Works on a copy so that null pointers can be replaced without touching the caller's inputs.
    // A missing consensus reads as 12 points with the flags off, a missing state as a default
    // FormatBarState. Build depends on both being set.
    FormatBarInputs safe = in;
    if (!safe.consensus) safe.consensus = &kNone;
    if (!safe.state) safe.state = &kClosed;
    const Build b{safe, look, window, app};
    size_t sep = 0;
    ui::Div bar = ui::div();
    bar.flex()
        .flex_row()
        .items_center()
        .h(px(32))
        .padding_x(px(8))
        .gap(px(2))
        .flex_shrink_0()
        .bg(look.theme.bg_panel)
        .border_b(1)
        .border_color(look.theme.border_subtle);
    bar.child(undo_redo(b, false)).child(undo_redo(b, true)).child(separator(sep++, look));
    bar.child(family_group(b)).child(separator(sep++, look));
    ui::Div dec = icon_button("fmt-fs-dec", "Decrease Font Size", "icons/minus.svg", look);
    ui::Div inc = icon_button("fmt-fs-inc", "Increase Font Size", "icons/plus.svg", look);
    // Both step buttons start from the size drawn in this frame, so a second press before the next
    // draw computes the same target again. The action is copied into the handlers, as `safe` is
    // gone when they run.
    const float size = b.c().font_size;
    const auto set_size = safe.actions.set_font_size;
    on_press(dec, [set_size, size](ui::Window& w, ui::App& a) {
        if (set_size) set_size(decreased_size(size), w, a);
    });
    on_press(inc, [set_size, size](ui::Window& w, ui::App& a) {
        if (set_size) set_size(increased_size(size), w, a);
    });
    bar.child(std::move(dec)).child(size_group_box(b)).child(std::move(inc)).child(separator(sep++, look));
    cell_style_controls(bar, b, sep);
    bar.child(separator(sep++, look)).child(chart_group(b));
    return std::move(bar).into_any();
}

}  // namespace ui_components
