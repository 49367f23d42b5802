// The pivot editor panel: finding the edited pivot, the left column (anchor,
// slots, chips, aggregation menu, filter chips with their popup, switches),
// the field list with its search, and the handlers behind them.
#include "src/panes/render_pivot_editor.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "datatable/data_table.h"
#include "formula-vm/text.h"
#include "platform/widgets/text_input.h"
#include "src/core/reference_text.h"
#include "src/core/panel_slide.h"
#include "src/panes/render_inspector.h"

namespace vantorix {

using datatable::PivotAggregation;
using datatable::PivotConfig;
using pivottable::PivotFieldDrag;
using pivottable::PivotSlot;
using ui::px;

// Looks the pivot up by name through the panes and their tabs in order, so the first match wins
// when a sheet is open in two tabs or two sheets hold a pivot of that name. Having no target and
// finding no match both give an empty result, which the panel shows as "No pivot selected".
std::optional<EditedPivot> find_edited_pivot(const VantorApp& app) {
    if (!app.pivot_editor.pivot_editor_target) return std::nullopt;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            // Tabs without a sheet give null here and are passed over.
            const SheetHandle* sheet = tab.sheet();
            if (!sheet) continue;
            const datatable::EmbeddedPivot* p =
                datatable::pivot_find_by_name(sheet->read().view.embedded_pivots, *app.pivot_editor.pivot_editor_target);
            if (!p) continue;
            // The result carries the sheet handle and the pivot's id next to the configuration,
            // because a later write-back addresses the pivot by id on that sheet and does not
            // search by name again.
            return EditedPivot{*sheet, p->id, p->source_sheet, p->anchor_row, p->anchor_col, p->config, p->state};
        }
    return std::nullopt;
}

// The sheet name is put in single quotes whether or not it needs them, so a sheet called Sales
// gives a text starting with 'Sales'! followed by the cell.
std::string pivot_anchor_text(const std::string& source_sheet, uint64_t anchor_row, uint64_t anchor_col) {
    return "'" + source_sheet + "'!" + cell_reference_text(anchor_row, anchor_col);
}

// ---- the configuration's changes --------------------------------------------

void pivot_drop_on_slot(PivotConfig& config, const PivotFieldDrag& drag, PivotSlot slot) {
    // The field leaves its old place before it is added anywhere. With rows A, B, C, dropping A on
    // Rows again gives B, C and then B, C, A; done the other way round, the uniqueness test would
    // still find A and add nothing. A field dragged from the field list comes with index 0 and the
    // slot FieldList.
    pivottable::remove_from_slot(config, drag.index, drag.slot);
    const auto append_unique = [&](std::vector<std::string>& list) {
        // A field already in the list is not added a second time, so dropping B from the field
        // list on rows A, B leaves A, B as they are.
        if (std::find(list.begin(), list.end(), drag.field) == list.end()) list.push_back(drag.field);
    };
    switch (slot) {
        case PivotSlot::Rows: append_unique(config.row_fields); break;
        case PivotSlot::Columns: append_unique(config.col_fields); break;
        case PivotSlot::Filters:
            // One filter per field: a second one for the same field is not added. A new filter
            // starts inactive with an empty include list, which lets every value through until the
            // user picks some.
            if (std::none_of(config.filters.begin(), config.filters.end(),
                             [&](const datatable::PivotFieldFilter& f) { return f.field == drag.field; }))
                config.filters.push_back(datatable::PivotFieldFilter{drag.field, {}, false});
            break;
        case PivotSlot::Values:
            // Values has no uniqueness test, so the same field can stand there twice, for instance
            // once summed and once averaged. A value chip dropped back on Values is built anew as
            // well and starts again with Sum and the matching name.
            config.value_fields.push_back(
                datatable::PivotValueField{drag.field, PivotAggregation::Sum, std::string("SUM of ") + drag.field});
            break;
        // A drop on the field list adds nothing; what remains is the removal above.
        case PivotSlot::FieldList: break;
    }
}

// Keeps the popup's filter index pointing at the same filter after a drop has rearranged the list.
// It needs the number of filters before the drop and the configuration after it, and must run for
// the same drag that pivot_drop_on_slot has just applied.
void follow_filter_popup(PivotFilterSearch& popup, const PivotFieldDrag& drag, PivotSlot slot, size_t filters_before,
                         const PivotConfig& after) {
    // Filters before the drop kept their indexes if the dragged field did not come from the
    // Filters slot, since a new one is appended at the end. A drag index past the old end took no
    // filter out, so there is nothing to follow either.
    if (!popup.active || drag.slot != PivotSlot::Filters || drag.index >= filters_before) return;
    // A filter in front of the dragged one keeps its index: with the popup on 0 and filter 2
    // dragged away, 0 is still right.
    if (popup.filter < drag.index) return;
    // A filter behind the dragged one moves up by one. With filters A, B, C and the popup on C
    // (2), dragging A away leaves B, C, and the popup must go to 1. This holds for a drop back on
    // Filters too, where the result is B, C, A.
    if (popup.filter > drag.index) {
        --popup.filter;
        return;
    }
    // Its own filter, moved to the end of the slot; one dropped elsewhere
    // (or not added again) takes the popup with it.
    if (slot == PivotSlot::Filters && after.filters.size() == filters_before && after.filters.back().field == drag.field)
        popup.filter = after.filters.size() - 1;
    else
        popup = PivotFilterSearch{};
}

// Rows and Columns are cleared of a field by name, Values and Filters by index. The index has to
// decide in Values because the same field may appear there more than once.
void pivot_remove_chip(PivotConfig& config, PivotSlot slot, size_t index) {
    std::vector<std::string>* list = slot == PivotSlot::Rows      ? &config.row_fields
                                     : slot == PivotSlot::Columns ? &config.col_fields
                                                                  : nullptr;
    // The name is copied before erasing: std::erase takes its value by reference and shifts the
    // strings as it goes, so a reference into the list itself would change during the comparison.
    // An index past the end changes nothing for Rows and Columns, and the other branch is not
    // entered for them.
    if (list && index < list->size()) std::erase(*list, std::string((*list)[index]));
    else if (slot == PivotSlot::Values || slot == PivotSlot::Filters) pivottable::remove_from_slot(config, index, slot);
}

// An index past the end leaves the configuration alone.
void pivot_set_aggregation(PivotConfig& config, size_t index, PivotAggregation aggregation) {
    if (index >= config.value_fields.size()) return;
    datatable::PivotValueField& v = config.value_fields[index];
    v.aggregation = aggregation;
    // The display name is rebuilt from the new aggregation, replacing whatever stood there. For
    // the source column Price it becomes the aggregation's label followed by " of Price", the same
    // form the value chip shows.
    v.display_name = std::string(pivottable::aggregation_label(aggregation)) + " of " + v.source_col;
}

// The one way by which the panel's edits reach the sheet. It takes the whole configuration by
// value and replaces the pivot's, so callers change a copy first and hand it over with std::move.
void write_back_pivot(VantorApp& app, const PivotEditTarget& target, PivotConfig config, ui::Context<VantorApp>& cx) {
    // Both the sheet and the id are dereferenced below, so a target without an attached pivot ends
    // here and the edit is dropped.
    if (!target.attached()) return;
    // The sheet is updated and its observers are notified first, then the application is told of
    // the edit. The order matters because on_pivot_edit is meant to run with the new configuration
    // already in the sheet.
    target.sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.update_pivot(*target.id, std::move(config));
        scx.notify();
    });
    app.on_pivot_edit(*target.id, cx);
    cx.notify();
}

// ---- opening and closing ----------------------------------------------------

void set_pivot_editor_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx) {
    // The flag changes at once while the slide runs on from it; the panel's drawn width follows
    // the separate progress value, so an animation in flight does not delay the state.
    app.side_panels.pivot_editor.open = open;
    // A popup left open in a closed panel would take the keys typed into
    // the sheets for its search.
    if (!open) app.pivot_editor.pivot_filter_search = PivotFilterSearch{};
    start_panel_slide(app.side_panels.pivot_editor_animation, SlidingPanel::PivotEditor, open, cx);
    cx.notify();
}

// ---- the panel ----------------------------------------------------------------

namespace {

// The colours the panel's parts share, derived once per render from the palette and handed down by
// reference. Handlers that outlive the render copy the colours they need out of it.
struct Look {
    configs::ResolvedTheme th;
    ui::Hsla hover;      // text_muted at a tenth of its alpha
    ui::Hsla drop;       // a pale accent behind a slot a field is over
    ui::Hsla amber = ui::hsla(0.1f, 0.85f, 0.55f, 1);
};

// The amber keeps its default from the type, since the initialiser list stops at the drop colour.
Look look_of(const Palette& p) {
    Look l{p.theme, p.theme.text_muted.with_alpha(p.theme.text_muted.a * 0.1f), {}};
    const ui::Hsla a = p.theme.accent;
    // Keeps the accent's hue, takes 18 % of its saturation and raises its lightness by three
    // quarters, at most to 0.96. An accent with saturation 0.8 and lightness 0.5 gives 0.144 and
    // 0.875; with lightness 0.6 the product 1.05 is cut to 0.96, so the tint never turns pure
    // white.
    l.drop = ui::hsla(a.h, std::clamp(a.s * 0.18f, 0.0f, 1.0f), std::clamp(std::min(a.l * 1.75f, 0.96f), 0.0f, 1.0f), 1);
    return l;
}

// A left press over the element runs `f` on the application; the press
// goes on to the elements below.
template <class F>
void render_pivot_editor_on_press(ui::Div& d, const WeakApp& self, F f) {
    // The closure holds the application through a weak handle and its own copy of `f`, so it stays
    // valid after the render that built the element has returned. Whatever `f` captures must be
    // held by value for the same reason.
    d.on_mouse_down(ui::MouseButton::Left, [self, f](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { f(s, cx); });
    });
}

// A configuration handler: the change on a copy of the snapshot, the
// write-back, then the editor's own change and a re-render.
template <class Change, class After>
void on_edit(ui::Div& d, const WeakApp& self, const PivotEditTarget& target, Change change, After after) {
    // Captures the whole target with its snapshot, so a press applies its change to the
    // configuration as it was when the element was drawn. The next render builds new handlers with
    // a new snapshot.
    render_pivot_editor_on_press(d, self, [target, change, after](VantorApp& s, ui::Context<VantorApp>& cx) {
        // The captured snapshot is constant inside this closure and must survive for a further
        // press, so the change goes to a fresh copy.
        PivotConfig copy = target.snapshot;
        change(copy);
        write_back_pivot(s, target, std::move(copy), cx);
        // The editor's own state, such as an open menu or the popup's index, is adjusted after the
        // write-back. This runs even if write_back_pivot returned early for an unattached target.
        after(s);
        cx.notify();
    });
}

// The label that follows the pointer during a drag. It is built from the field name alone, so a
// value or filter chip shows its plain field there and not its aggregation or count.
ui::AnyElement drag_ghost(const std::string& field, const configs::ResolvedTheme& th) {
    return ui::div()
        .padding_x(px(10))
        .padding_y(px(4))
        .rounded(4)
        .border(1)
        .border_color(th.accent)
        .bg(th.bg_panel)
        .text_size(px(11))
        .text_color(th.text_primary)
        .whitespace_nowrap()
        .child(field)
        .into_any();
}

// The payload is fixed when the element is built. Its index and slot must describe the place the
// field holds in the same snapshot the drop targets use, because pivot_drop_on_slot removes by
// that index.
void drag_source(ui::Div& d, PivotFieldDrag payload, const configs::ResolvedTheme& th) {
    d.on_drag<PivotFieldDrag>(std::move(payload), [th](const PivotFieldDrag& p) { return drag_ghost(p.field, th); });
}

// Draws the cross without any action; the caller attaches the press handler. The mark is therefore
// also shown where nothing is attached to it.
ui::Div remove_mark(const char* id, const Look& l) {
    ui::Div d = ui::div();
    const ui::Hsla red = l.th.console_error;
    d.id(id)
        .w(px(14))
        .h(px(14))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .text_size(px(11))
        .text_color(l.th.text_muted)
        .cursor_pointer()
        .child("\u2715");
    // The colour is captured by value, as the style closure runs after `l` has gone out of scope.
    d.hover([red](ui::StyleRefiner& s) { s.text_color(red); });
    return d;
}

// Shows the state of a chip's menu or popup: a filled box with an upward triangle when open, a
// muted downward one when closed. It has no handler of its own, because the toggle around it takes
// the press.
ui::Div caret(bool open, const Look& l) {
    ui::Div d = ui::div();
    d.w(px(16)).h(px(16)).flex_shrink_0().flex().items_center().justify_center().rounded(2).text_size(px(11));
    if (open) d.text_color(l.th.text_primary).bg(l.th.bg_panel).child("\u25b4");
    else d.text_color(l.th.text_muted).child("\u25be");
    return d;
}

}  // namespace

// Shared outside this file's unnamed namespace, hence the theme as its parameter and not the local
// Look. The fixed 36 px must not shrink, or the headings would be squeezed when the left column
// overflows and has to scroll.
ui::AnyElement pivot_section_label(const char* text, const configs::ResolvedTheme& th) {
    return ui::div()
        .h(px(36))
        .flex_shrink_0()
        .padding_x(px(12))
        .flex_row()
        .items_center()
        .border_b(1)
        .border_color(th.border_subtle)
        .text_size(px(12))
        .font_weight(500)
        .text_color(th.text_primary)
        .child(text)
        .into_any();
}

// Stands in an empty slot so that there is a visible place to drop on. It takes no drops itself;
// the slot around it is the target.
ui::AnyElement pivot_slot_placeholder(const char* text, const configs::ResolvedTheme& th) {
    return ui::div()
        .h(px(28))
        .margin_x(px(2))
        .rounded(4)
        .border(1)
        .border_dashed()
        .border_color(th.border_subtle)
        .flex()
        .items_center()
        .justify_center()
        .text_size(px(10))
        .text_color(th.text_muted)
        .child(text)
        .into_any();
}

namespace {

// The close control of the panel (also in the empty panel).
ui::Div close_control(const WeakApp& self, const Look& l) {
    ui::Div d = ui::div();
    const ui::Hsla fg = l.th.text_primary, bg = l.th.bg_tab;
    d.id("pivot-editor-close")
        .w(px(18))
        .h(px(18))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(3)
        .text_size(px(12))
        .text_color(l.th.text_muted)
        .cursor_pointer()
        .child("\u2715");
    d.hover([fg, bg](ui::StyleRefiner& s) { s.text_color(fg).bg(bg); });
    // The aggregation menu is reset here because set_pivot_editor_open clears just the filter
    // popup. Without it, a menu open at closing would be there again when the panel reopens.
    render_pivot_editor_on_press(d, self, [](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.pivot_editor.pivot_editor_chip.reset();
        set_pivot_editor_open(s, false, cx);
    });
    return d;
}

// The frame takes the animated width while the columns inside keep their fixed 220 and 160 px.
// Clipping the overflow lets the content be uncovered by the slide instead of being squeezed by
// it.
ui::Div panel_frame(float width, const Look& l) {
    ui::Div d = ui::div();
    d.id("pivot-editor-panel")
        .w(px(width))
        .h_full()
        .flex_shrink_0()
        .overflow_hidden()
        .bg(l.th.bg_panel)
        .border_l(1)
        .border_color(l.th.border_subtle);
    return d;
}

// One slot: its drop target, its highlight while a field is over it, its
// placeholder or its chips.
ui::Div slot(const char* id, PivotSlot which, bool empty, bool bottom_border, const PivotEditTarget& target,
             const WeakApp& self, const Look& l) {
    ui::Div d = ui::div();
    // An empty slot gets 8 px below its placeholder in place of 4. With 4 px above and the 28 px
    // placeholder that makes 40 px, over the minimum of 36.
    d.id(id).flex_col().padding_x(px(8)).pt(px(4)).pb(px(empty ? 8 : 4)).min_h(px(36));
    if (bottom_border) d.border_b(1).border_color(l.th.border_subtle);
    // The highlight applies to payloads of this drag type; it is a style alone and does not touch
    // the configuration.
    d.drag_over<PivotFieldDrag>([h = l.drop](ui::StyleRefiner& s) { s.bg(h); });
    d.on_drop_payload<PivotFieldDrag>([self, target, which](const PivotFieldDrag& drag, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // As in on_edit, the drop works on a copy of the drawn snapshot, so the dragged index
            // and the list it refers to come from the same state.
            PivotConfig copy = target.snapshot;
            pivot_drop_on_slot(copy, drag, which);
            // The open popup lists its filter's values: it stays with that
            // filter, never over another one's chip.
            if (target.attached())
                follow_filter_popup(s.pivot_editor.pivot_filter_search, drag, which, target.snapshot.filters.size(), copy);
            write_back_pivot(s, target, std::move(copy), cx);
            cx.notify();
        });
    });
    return d;
}

// The frame every chip of the slots shares: 24 px high in the tab colour
// with a subtle border (the accent while its menu or popup is open),
// grabbable, lighter under the pointer, dragged as `payload`.
ui::Div chip_frame(const std::string& id, bool open, PivotFieldDrag payload, const Look& l) {
    // The id has to be distinct among the chips on screen, so callers build it from a prefix and
    // the chip's index.
    ui::Div chip = ui::div();
    chip.id(id)
        .h(px(24))
        .flex_shrink_0()
        .padding_x(px(8))
        .flex_row()
        .items_center()
        .rounded(4)
        .bg(l.th.bg_tab)
        .border(1)
        .border_color(open ? l.th.accent : l.th.border_subtle)
        .text_size(px(11))
        .text_color(l.th.text_primary)
        .cursor(ui::Cursor::Grab);
    chip.hover([h = l.hover](ui::StyleRefiner& s) { s.bg(h); });
    drag_source(chip, std::move(payload), l.th);
    return chip;
}

// The chip of the Rows and Columns slots. It passes `false` for the open state because such a chip
// has no menu or popup to show.
ui::Div field_chip(const std::string& id, const std::string& name, size_t index, PivotSlot which,
                   const PivotEditTarget& target, const WeakApp& self, const Look& l) {
    ui::Div rm = remove_mark("chip-rm", l);
    // The cross gets its handler just for an attached pivot. The edit needs no follow-up on the
    // editor's state, hence the empty second function.
    if (target.attached())
        on_edit(rm, self, target, [which, index](PivotConfig& c) { pivot_remove_chip(c, which, index); }, [](VantorApp&) {});
    ui::Div chip = chip_frame(id, false, PivotFieldDrag{name, index, which}, l);
    // The name may shrink to nothing and is clipped, while the cross is fixed in size, so a long
    // field name cannot push the cross out of the chip.
    chip.mb(px(2))
        .justify_between()
        .child(ui::div().flex_grow(1).min_w_0().overflow_hidden().whitespace_nowrap().child(name))
        .child(std::move(rm));
    return chip;
}

// Builds the chip and, when its menu is open, the list of aggregations below it in the same
// wrapper, so the menu pushes the following chips down and does not float over them.
ui::AnyElement value_chip(size_t i, const datatable::PivotValueField& v, uint64_t non_numeric, bool menu_open,
                          const PivotEditTarget& target, const WeakApp& self, const Look& l) {
    const std::string n = std::to_string(i);
    ui::Div toggle = ui::div();
    toggle.id("val-chip-toggle-" + n)
        .flex_grow(1)
        .min_w_0()
        .flex_row()
        .items_center()
        .gap(px(4))
        .overflow_hidden()
        .cursor_pointer()
        .child(ui::div()
                   .flex_grow(1)
                   .min_w_0()
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .child(std::string(pivottable::aggregation_label(v.aggregation)) + " of " + v.source_col));
    // Only the aggregations that add the numbers up warn; MIN and MAX of
    // what parses are still sound.
    if (non_numeric > 0 && (v.aggregation == PivotAggregation::Sum || v.aggregation == PivotAggregation::Average ||
                            v.aggregation == PivotAggregation::StdDev))
        toggle.child(ui::div()
                         .id("val-chip-warn-" + n)
                         .flex_shrink_0()
                         .whitespace_nowrap()
                         .text_size(px(10))
                         .text_color(l.amber)
                         .child("\u26a0 " + std::to_string(non_numeric) + " non-numeric"));
    toggle.child(caret(menu_open, l));
    render_pivot_editor_on_press(toggle, self, [i](VantorApp& s, ui::Context<VantorApp>& cx) {
        // One optional index stands for the open menu, so opening one chip's menu closes
        // another's: with menu 0 open, a press on chip 2 stores 2, and a second press there
        // empties it.
        if (s.pivot_editor.pivot_editor_chip == i) s.pivot_editor.pivot_editor_chip.reset();
        else s.pivot_editor.pivot_editor_chip = i;
        cx.notify();
    });
    ui::Div rm = remove_mark(("val-chip-rm-" + n).c_str(), l);
    // Removal goes by index, so one of two chips for the same field can be taken away without the
    // other. The menu is closed whichever chip it belonged to, since later chips move up by one
    // and a kept index would open the menu of a different value.
    on_edit(rm, self, target, [i](PivotConfig& c) { pivottable::remove_from_slot(c, i, PivotSlot::Values); },
            [](VantorApp& s) { s.pivot_editor.pivot_editor_chip.reset(); });

    // The accent border follows `menu_open`, and the payload names the source column, not the
    // display name, because that is what a slot stores when the chip is dropped.
    ui::Div chip = chip_frame("val-chip-" + n, menu_open, PivotFieldDrag{v.source_col, i, PivotSlot::Values}, l);
    chip.gap(px(4)).child(std::move(toggle)).child(std::move(rm));

    ui::Div wrapper = ui::div();
    wrapper.flex_col().gap(px(2)).mb(px(2)).child(std::move(chip));
    if (menu_open) {
        ui::Div menu = ui::div();
        menu.id("val-chip-menu-" + n)
            .flex_col()
            .margin_x(px(8))
            .padding_y(px(4))
            .rounded(4)
            .bg(l.th.bg_panel)
            .border(1)
            .border_color(l.th.border_subtle);
        // The options come from the shared aggregation table, so their order in the menu is the
        // order of that table.
        for (PivotAggregation a : pivottable::kAggregations) {
            const bool selected = a == v.aggregation;
            const std::string label = pivottable::aggregation_label(a);
            ui::Div row = ui::div();
            // Taken out by value for the hover closure below, which runs after this render.
            const ui::Hsla tint = l.th.accent;
            row.id("val-chip-opt-" + n + "-" + label)
                .rounded(2)
                .cursor_pointer()
                .h(px(22))
                .flex_shrink_0()
                .padding_x(px(8))
                .flex_row()
                .items_center()
                .justify_between()
                .text_size(px(11))
                .text_color(selected ? l.th.accent : l.th.text_primary)
                .child(ui::div().flex_grow(1).child(label));
            if (selected) {
                // The current aggregation is marked by colour, a tick and a tint at 15 % of the
                // accent's alpha. Its hover goes to 25 %, so that the row still answers to the
                // pointer without losing its mark.
                row.bg(tint.with_alpha(tint.a * 0.15f)).child(ui::div().text_size(px(10)).text_color(tint).child("\u2713"));
                row.hover([tint](ui::StyleRefiner& s) { s.bg(tint.with_alpha(tint.a * 0.25f)); });
            } else {
                row.hover([h = l.hover](ui::StyleRefiner& s) { s.bg(h); });
            }
            // Choosing an option writes the aggregation and closes the menu. Choosing the one
            // already set does the same, and so still writes the pivot back.
            on_edit(row, self, target, [i, a](PivotConfig& c) { pivot_set_aggregation(c, i, a); },
                    [](VantorApp& s) { s.pivot_editor.pivot_editor_chip.reset(); });
            menu.child(std::move(row));
        }
        wrapper.child(std::move(menu));
    }
    return std::move(wrapper).into_any();
}

// A hover line of the filter popup ("(Select all)" and the values).
ui::Div popup_line(const Look& l) {
    // The fixed 22 px without shrinking is what the popup's list height is computed from; a change
    // here has to be made there too.
    ui::Div d = ui::div();
    d.h(px(22))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .gap(px(6))
        .padding_x(px(6))
        .margin_x(px(4))
        .rounded(3)
        .text_size(px(11))
        .text_color(l.th.text_primary)
        .cursor_pointer();
    d.hover([h = l.hover](ui::StyleRefiner& s) { s.bg(h); });
    return d;
}

// The fixed 12 px column keeps the labels of the popup lines aligned whichever box sign is shown.
ui::AnyElement glyph(const char* g, ui::Hsla colour) {
    return ui::div().w(px(12)).flex_shrink_0().text_size(px(11)).text_color(colour).child(g).into_any();
}

ui::AnyElement render_pivot_editor_divider(const Look& l) {
    return ui::div().h(px(1)).flex_shrink_0().bg(l.th.border_subtle).margin_x(px(4)).margin_y(px(2)).into_any();
}

}  // namespace

// Draws one filter's chip and, while it is open, its popup below it. `search` and `values` are
// used for an open popup alone; for a closed chip the caller passes empty ones. The popup's
// handlers call the application's filter operations, whereas removing the chip goes through
// on_edit.
ui::AnyElement render_pivot_filter_chip(size_t i, const datatable::PivotFieldFilter& filter, bool open,
                                        const std::string& search, const std::vector<std::string>& values,
                                        const PivotEditTarget& target, const WeakApp& self, const Palette& p) {
    const Look l = look_of(p);
    const std::string n = std::to_string(i);
    ui::Div toggle = ui::div();
    toggle.id("filter-chip-toggle-" + n)
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(px(0))
        .min_w_0()
        .flex_row()
        .items_center()
        .gap(px(4))
        .overflow_hidden()
        .cursor_pointer()
        .child(ui::div().min_w_0().overflow_hidden().whitespace_nowrap().child(filter.field));
    // The count is that of the included values and appears for an active filter even when it is
    // zero, as "(0)". An inactive filter shows no count because its include list is not in force.
    if (filter.active)
        toggle.child(ui::div()
                         .id("filter-chip-count-" + n)
                         .text_size(px(9))
                         .text_color(l.th.accent)
                         .child("(" + std::to_string(filter.include.size()) + ")"));
    // The empty growing element takes up the free space and so pushes the caret to the right edge.
    toggle.child(ui::div().flex_grow(1)).child(caret(open, l));
    render_pivot_editor_on_press(toggle, self, [i](VantorApp& s, ui::Context<VantorApp>& cx) { s.toggle_filter_popup(i, cx); });

    ui::Div rm = remove_mark(("filter-chip-rm-" + n).c_str(), l);
    on_edit(rm, self, target, [i](PivotConfig& c) { pivottable::remove_from_slot(c, i, PivotSlot::Filters); },
            [i](VantorApp& s) {
                // The open popup closes with its filter and follows one
                // that moves up.
                PivotFilterSearch& f = s.pivot_editor.pivot_filter_search;
                // With no popup open the stored index has no meaning and is left alone.
                if (!f.active) return;
                // The same rule as in follow_filter_popup, for a removal: with the popup on 3,
                // removing chip 1 moves it to 2, removing chip 3 closes it, and removing chip 5
                // leaves it at 3.
                if (f.filter == i) f = PivotFilterSearch{};
                else if (f.filter > i) --f.filter;
            });

    ui::Div chip = chip_frame("filter-chip-" + n, open, PivotFieldDrag{filter.field, i, PivotSlot::Filters}, l);
    chip.child(std::move(toggle)).child(std::move(rm));

    ui::Div column = ui::div();
    column.flex_col().gap(px(2)).mb(px(2)).child(std::move(chip));
    // A closed chip ends here, so the value lists are neither searched nor counted for it.
    if (!open) return std::move(column).into_any();

    // The search text is lower-cased before it is handed to the same helper the field list uses.
    // The list, the count and the "(Select all)" box below all work on this narrowed list, not on
    // the full one.
    const std::vector<std::string> visible = pivottable::filter_by_search(values, vm::unicode_lower(search));
    const auto included = [&](const std::string& v) {
        return std::find(filter.include.begin(), filter.include.end(), v) != filter.include.end();
    };
    // An inactive filter lets everything through, so its values are drawn ticked although its
    // include list may be empty. An active filter ticks just what it includes.
    const auto selected = [&](const std::string& v) { return !filter.active || included(v); };
    const size_t in_count = static_cast<size_t>(std::count_if(visible.begin(), visible.end(), included));
    // The order of the cases matters. The empty list comes first, because 0 included of 0 visible
    // would otherwise count as fully ticked. With an active filter and four visible values, four
    // included give the ticked box, two the partial one and none the empty one. A search that
    // narrows the list to included values shows the box ticked even if hidden values are not
    // included.
    const char* all_glyph = visible.empty()                 ? "\u2610"
                            : !filter.active                ? "\u2611"
                            : in_count == visible.size()    ? "\u2611"
                            : in_count > 0                  ? "\u229f"
                                                            : "\u2610";
    // Compared as text through string_view: comparing the two char pointers would depend on
    // whether equal literals share one address.
    const bool all_checked = std::string_view(all_glyph) == "\u2611";

    ui::Div search_line = ui::div();
    // This line displays the search text it was given and is no input widget; the typed keys reach
    // that text outside this function.
    search_line.h(px(22))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .gap(px(4))
        .padding_x(px(6))
        .margin_x(px(4))
        .margin_y(px(2))
        .rounded(3)
        .bg(l.th.bg_panel)
        .border(1)
        .border_color(l.th.border_subtle)
        .child(ui::div().text_size(px(10)).text_color(l.th.text_muted).child("\U0001f50d"))
        .child(ui::div()
                   .id("filter-search-" + n)
                   .flex_grow(1)
                   .min_w_0()
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_size(px(10))
                   .text_color(search.empty() ? l.th.text_muted : l.th.text_primary)
                   .child(search.empty() ? std::string("Type to filter\u2026") : search));

    ui::Div select_all = popup_line(l);
    select_all.id("filter-select-all-" + n)
        .child(glyph(all_glyph, l.th.accent))
        .child(ui::div().flex_grow(1).child("(Select all)"));
    // The handler passes on the box's state as it was drawn, so the press acts on what the user
    // saw. A partial box counts as not checked.
    render_pivot_editor_on_press(select_all, self,
             [i, all_checked](VantorApp& s, ui::Context<VantorApp>& cx) { s.on_filter_select_all(i, all_checked, cx); });

    ui::Div panel = ui::div();
    panel.id("filter-popup-" + n)
        .flex_col()
        .margin_x(px(8))
        .mb(px(2))
        .padding_y(px(4))
        .rounded(4)
        .bg(l.th.bg_panel)
        .border(1)
        .border_color(l.th.border_subtle)
        .child(std::move(search_line))
        .child(std::move(select_all))
        .child(render_pivot_editor_divider(l));
    // Two different reasons for an empty list get two messages: the filter's field has no values
    // at all, or the search matches none of them.
    if (visible.empty()) {
        panel.child(ui::div()
                        .id("filter-message-" + n)
                        .h(px(44))
                        .flex_shrink_0()
                        .flex()
                        .items_center()
                        .justify_center()
                        .text_size(px(10))
                        .text_color(l.th.text_muted)
                        .child(values.empty() ? "No values" : "No matches"));
    } else {
        ui::Div list = ui::div();
        // The list grows with its lines up to 176 px, which is eight lines of 22 px, and scrolls
        // beyond that. Five values take 110 px; twelve would need 264 and stay at 176.
        list.id("filter-list-" + n)
            .flex_col()
            .flex_shrink_0()
            .overflow_y_scroll()
            .h(px(std::min(22.0f * static_cast<float>(visible.size()), 176.0f)));
        for (size_t k = 0; k < visible.size(); ++k) {
            const std::string& v = visible[k];
            // Kept as a value and not read again on the press, so that the toggle gets the state
            // the line was drawn with.
            const bool ticked = selected(v);
            ui::Div line = popup_line(l);
            line.id(ui::ElementId("filter-val", i * 10000 + k))
                .child(glyph(ticked ? "\u2611" : "\u2610", l.th.accent))
                .child(ui::div().flex_grow(1).min_w_0().overflow_hidden().whitespace_nowrap().child(
                    v.empty() ? std::string("(blank)") : v));
            // The value is copied into the handler, as `visible` ends with this render. A blank
            // value is labelled "(blank)" on screen, but the handler receives the real, empty
            // string.
            render_pivot_editor_on_press(line, self, [i, v, ticked](VantorApp& s, ui::Context<VantorApp>& cx) {
                s.on_filter_value_toggle(i, v, ticked, cx);
            });
            list.child(std::move(line));
        }
        panel.child(std::move(list));
    }
    panel.child(render_pivot_editor_divider(l));
    // The colour alone tells whether there is something to clear; the handler is attached for an
    // inactive filter as well.
    ui::Div clear = ui::div();
    clear.id("filter-clear-" + n)
        .text_size(px(10))
        .text_color(filter.active ? l.th.accent : l.th.text_muted)
        .cursor_pointer()
        .child("Clear filter");
    render_pivot_editor_on_press(clear, self, [i](VantorApp& s, ui::Context<VantorApp>& cx) { s.on_filter_clear(i, cx); });
    ui::Div done = ui::div();
    done.id("filter-done-" + n).text_size(px(10)).text_color(l.th.text_primary).cursor_pointer().child("Done");
    // Done acts on the release of the button while the other controls of the popup act on the
    // press, so the popup stays on screen until the button is let go.
    done.on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) { s.close_filter_popup(cx); });
    });
    panel.child(ui::div()
                    .h(px(24))
                    .flex_shrink_0()
                    .padding_x(px(6))
                    .mt(px(2))
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(std::move(clear))
                    .child(std::move(done)));
    // The popup is added after the chip in the same column and so takes up room in the slot,
    // moving the filters below it down.
    column.child(std::move(panel));
    return std::move(column).into_any();
}

namespace {

// Draws a switch from the state it is given and keeps none itself. The caller attaches the edit,
// and the next render shows the result.
ui::Div switch_row(const char* id, const char* label, bool checked, const Look& l) {
    ui::Div box = ui::div();
    box.w(px(12))
        .h(px(12))
        .flex_shrink_0()
        .rounded(2)
        .border(1)
        .flex()
        .items_center()
        .justify_center()
        .text_size(px(9));
    // The tick is there in both states, white when checked and with alpha 0 when not, so the box
    // has the same content and layout either way.
    if (checked) box.border_color(l.th.accent).bg(l.th.accent).text_color(ui::hsla(0, 0, 1, 1));
    else box.border_color(l.th.border_subtle).text_color(ui::hsla(0, 0, 1, 0));
    box.child("\u2713");
    ui::Div row = ui::div();
    row.id(id)
        .h(px(22))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .gap(px(8))
        .cursor_pointer()
        .child(std::move(box))
        .child(ui::div()
                   .flex_grow(1)
                   .text_size(px(11))
                   .text_color(checked ? l.th.text_primary : l.th.text_muted)
                   .child(label));
    return row;
}

// The search box: a borderless one-line input whose text is
// `pivot_field_search`, made once; Escape in it empties it.
ui::AnyElement search_box(VantorApp& app, ui::Context<VantorApp>& cx) {
    // The input entity is kept in the application's state, since a widget made anew on each frame
    // would lose its cursor and focus.
    if (!app.pivot_editor.pivot_field_search_input) {
        // The input starts with the text already in the state, so an existing search and the list
        // it narrows agree from the first frame.
        const std::string first = app.pivot_editor.pivot_field_search;
        auto input = cx.app().new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
            widgets::TextInputOptions o;
            o.id = "pivot-search-box";
            o.placeholder = "Search";
            o.bare = true;
            widgets::TextInput in(icx, o);
            in.set_text(first, icx);
            return in;
        });
        // The subscription is stored next to the input. Each change copies the text into the state
        // and asks for a render, which is how typing narrows the field list.
        app.pivot_editor.pivot_field_search_events = cx.subscribe<widgets::InputChanged>(
            input, [](VantorApp& s, const widgets::InputChanged& e, ui::Context<VantorApp>& scx) {
                s.pivot_editor.pivot_field_search = e.text;
                scx.notify();
            });
        app.pivot_editor.pivot_field_search_input = input;
    }
    // A copy of the handle, which the key handler below can hold beyond this call.
    const ui::Entity<widgets::TextInput> input = *app.pivot_editor.pivot_field_search_input;
    const WeakApp self = cx.weak_entity();
    ui::Div wrap = ui::div();
    wrap.flex_grow(1).min_w_0().text_size(px(11)).child(ui::view(input));
    // Listens in the capture phase, on the way down to the input, so Escape is handled here before
    // the input sees it. Other keys return at once and go on to the input as usual.
    wrap.capture_key_down([self, input](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        if (e.keystroke.key != "escape") return;
        input.update(a, [](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.set_text("", icx); });
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            // The state's text is emptied directly as well, so the list is complete again without
            // relying on the change event of the input.
            s.pivot_editor.pivot_field_search.clear();
            scx.notify();
        });
        // Stops Escape from travelling further, where it could trigger another action besides
        // emptying the search.
        w.stop_propagation();
    });
    return std::move(wrap).into_any();
}

// Builds the right column from the pivot's field names. The fields stay listed when they are in
// use and are merely coloured, so a field can be dragged into a further slot.
ui::AnyElement field_list(VantorApp& app, const EditedPivot& pivot, const WeakApp& self, const Look& l,
                          ui::Context<VantorApp>& cx) {
    const datatable::PivotState& st = *pivot.state;
    const PivotConfig& c = pivot.config;
    // Type flags by name, the later of two equal names winning; a name
    // without a flag counts as text.
    std::map<std::string, bool> numeric;
    // The two lists may differ in length, so the loop stops at the shorter one. With three fields
    // and two flags, the third gets no entry and is shown as text.
    for (size_t k = 0; k < std::min(st.fields.size(), st.numeric_columns.size()); ++k)
        numeric[st.fields[k]] = st.numeric_columns[k];
    // Looks through the four slots, each by its own name member. Values are compared by source
    // column, since their display names carry the aggregation in front.
    const auto used = [&](const std::string& n) {
        return std::find(c.row_fields.begin(), c.row_fields.end(), n) != c.row_fields.end() ||
               std::find(c.col_fields.begin(), c.col_fields.end(), n) != c.col_fields.end() ||
               std::any_of(c.value_fields.begin(), c.value_fields.end(),
                           [&](const datatable::PivotValueField& v) { return v.source_col == n; }) ||
               std::any_of(c.filters.begin(), c.filters.end(),
                           [&](const datatable::PivotFieldFilter& f) { return f.field == n; });
    };
    // Narrowed by the search text in lower case, like the values of a filter popup. An empty
    // search box leaves it to the helper to return what an empty needle matches.
    const std::vector<std::string> listed =
        pivottable::filter_by_search(st.fields, vm::unicode_lower(app.pivot_editor.pivot_field_search));

    ui::Div rows = ui::div();
    // The minimum height of 0 lets this part become smaller than its content, which it needs in
    // order to scroll inside the column and not stretch it.
    rows.id("pivot-field-list-inner").flex_grow(1).min_h(px(0)).flex_col().overflow_y_scroll();
    for (const std::string& name : listed) {
        const auto flag = numeric.find(name);
        const bool is_numeric = flag != numeric.end() && flag->second;
        ui::Div row = ui::div();
        row.id("pivot-col-" + name)
            .h(px(28))
            .flex_shrink_0()
            .padding_x(px(10))
            .flex_row()
            .items_center()
            .gap(px(6))
            .text_size(px(11))
            .cursor(ui::Cursor::Grab)
            .child(ui::div()
                       .w(px(20))
                       .flex_shrink_0()
                       .text_size(px(9))
                       .text_color(is_numeric ? l.th.accent : l.th.text_muted)
                       .child(is_numeric ? "123" : "abc"))
            .child(ui::div()
                       .flex_grow(1)
                       .min_w_0()
                       .overflow_hidden()
                       .whitespace_nowrap()
                       .text_color(used(name) ? l.th.accent : l.th.text_primary)
                       .child(name));
        row.hover([bg = l.th.bg_tab](ui::StyleRefiner& s) { s.bg(bg); });
        // The index 0 is a filler, because a field in this list has no place in a slot. The slot
        // FieldList tells a drop that the field comes from outside the four slots.
        drag_source(row, PivotFieldDrag{name, 0, PivotSlot::FieldList}, l.th);
        rows.child(std::move(row));
    }
    // The close control sits in this row because the field list forms the panel's right edge, so
    // it appears in the same corner as in the empty panel.
    ui::Div search_row = ui::div();
    search_row.h(px(36))
        .flex_shrink_0()
        .padding_x(px(10))
        .flex_row()
        .items_center()
        .gap(px(6))
        .border_b(1)
        .border_color(l.th.border_subtle)
        .child(ui::div().text_size(px(11)).text_color(l.th.text_muted).child("\u2315"))
        .child(search_box(app, cx))
        .child(close_control(self, l));
    // The number beside "Fields" counts the fields left by the search, not all fields of the
    // pivot.
    return ui::div()
        .id("pivot-field-list")
        .w(px(160))
        .h_full()
        .flex_shrink_0()
        .flex_col()
        .border_l(1)
        .border_color(l.th.border_subtle)
        .overflow_hidden()
        .child(std::move(search_row))
        .child(ui::div()
                   .h(px(22))
                   .flex_shrink_0()
                   .padding_x(px(10))
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .text_size(px(10))
                   .text_color(l.th.text_muted)
                   .child("Fields")
                   .child(ui::div().id("pivot-field-count").child(std::to_string(listed.size()))))
        .child(std::move(rows))
        .into_any();
}

}  // namespace

// Runs on each render: finds the pivot, takes one snapshot of its configuration for the handlers
// and builds the two columns from it. Apart from the search input, which the first render with a
// pivot creates, it leaves the state to the handlers.
ui::AnyElement render_pivot_editor(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p) {
    (void)window;
    const Look l = look_of(p);
    const WeakApp self = cx.weak_entity();
    // The full width scaled by the slide's progress: a width of 400 px at a progress of 0.25 is
    // drawn 100 px wide.
    const float width = app.side_panels.pivot_editor.width * app.side_panels.pivot_editor.progress;
    const std::optional<EditedPivot> pivot = find_edited_pivot(app);
    ui::Div frame = panel_frame(width, l);
    // This can also happen with a target set, when no open tab has a sheet holding that pivot. The
    // close control is needed here too, as the field list that normally carries it is not built.
    if (!pivot) {
        frame.flex_col()
            .child(ui::div()
                       .h(px(36))
                       .flex_shrink_0()
                       .padding_x(px(10))
                       .flex_row()
                       .items_center()
                       .justify_end()
                       .border_b(1)
                       .border_color(l.th.border_subtle)
                       .child(close_control(self, l)))
            .child(ui::div()
                       .id("pivot-editor-empty")
                       .flex_grow(1)
                       .flex()
                       .items_center()
                       .justify_center()
                       .text_size(px(12))
                       .text_color(l.th.text_muted)
                       .child("No pivot selected"));
        return std::move(frame).into_any();
    }
    const PivotConfig& c = pivot->config;
    // The snapshot, the id and the sheet that the handlers copy. The drawn chips and the edits
    // thus start from the same configuration, and the indexes in the handlers fit it.
    const PivotEditTarget target{c, pivot->id, pivot->sheet};
    const datatable::PivotState& st = *pivot->state;

    ui::Div left = ui::div();
    left.id("pivot-editor-left-scroll").w(px(220)).h_full().flex_shrink_0().flex_col().overflow_y_scroll();
    left.child(ui::div()
                   .h(px(36))
                   .flex_shrink_0()
                   .padding_x(px(12))
                   .flex_row()
                   .items_center()
                   .border_b(1)
                   .border_color(l.th.border_subtle)
                   .child(ui::div()
                              .flex_grow(1)
                              .text_size(px(12))
                              .font_weight(600)
                              .text_color(l.th.text_primary)
                              .child("Pivot table editor")));
    ui::Div clear_all = ui::div();
    clear_all.id("pivot-clear-all")
        .h(px(22))
        .flex_shrink_0()
        .padding_x(px(4))
        .flex()
        .items_center()
        .justify_center()
        .text_size(px(10))
        .text_color(l.th.text_muted)
        .cursor_pointer()
        .child("Clear all");
    clear_all.hover([red = l.th.console_error](ui::StyleRefiner& s) { s.text_color(red); });
    // Without an attached pivot Clear all does nothing, an open menu stays.
    if (target.attached())
        on_edit(clear_all, self, target,
                [](PivotConfig& cfg) {
                    // Empties the four slots and leaves the totals switches and the layout as they
                    // are.
                    cfg.row_fields.clear();
                    cfg.col_fields.clear();
                    cfg.value_fields.clear();
                    cfg.filters.clear();
                },
                [](VantorApp& s) {
                    s.pivot_editor.pivot_editor_chip.reset();
                    // No filter is left for an open popup to list.
                    s.pivot_editor.pivot_filter_search = PivotFilterSearch{};
                });
    left.child(ui::div()
                   .h(px(36))
                   .flex_shrink_0()
                   .padding_x(px(12))
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .border_b(1)
                   .border_color(l.th.border_subtle)
                   .child(ui::div()
                              .flex_grow(1)
                              .min_w_0()
                              .overflow_hidden()
                              .flex_row()
                              .items_center()
                              .gap(px(6))
                              .child(ui::div().text_size(px(10)).text_color(l.th.text_muted).child("Anchored at"))
                              .child(ui::div()
                                         .id("pivot-anchor-ref")
                                         .h(px(22))
                                         .padding_x(px(6))
                                         .flex()
                                         .items_center()
                                         .rounded(3)
                                         .border(1)
                                         .border_color(l.th.border_subtle)
                                         .text_size(px(10))
                                         .text_color(l.th.text_primary)
                                         .overflow_hidden()
                                         .whitespace_nowrap()
                                         .child(pivot_anchor_text(pivot->source_sheet, pivot->anchor_row,
                                                                  pivot->anchor_col))))
                   .child(std::move(clear_all)));

    // Rows and Columns.
    const auto name_slot = [&](const char* label, const char* id, const char* chip_prefix, PivotSlot which,
                               const std::vector<std::string>& names, bool border) {
        // The lambda adds a heading and its slot straight to `left`, so the order of the calls
        // below is the order on screen.
        left.child(pivot_section_label(label, l.th));
        ui::Div s = slot(id, which, names.empty(), border, target, self, l);
        if (names.empty()) s.child(pivot_slot_placeholder("Drag a field here", l.th));
        // The chip's index is its position in the snapshot's list, which is what the drag payload
        // and the removal refer to.
        for (size_t i = 0; i < names.size(); ++i)
            s.child(field_chip(chip_prefix + std::to_string(i), names[i], i, which, target, self, l));
        left.child(std::move(s));
    };
    name_slot("Rows", "pivot-rows-slot", "row-chip-", PivotSlot::Rows, c.row_fields, true);
    name_slot("Columns", "pivot-cols-slot", "col-chip-", PivotSlot::Columns, c.col_fields, true);

    left.child(pivot_section_label("Values", l.th));
    ui::Div values = slot("pivot-vals-slot", PivotSlot::Values, c.value_fields.empty(), true, target, self, l);
    if (c.value_fields.empty()) values.child(pivot_slot_placeholder("Drag a numeric field here", l.th));
    // The count of non-numeric cells is matched to a value by index and taken as 0 where the state
    // has no entry, for instance when its list is shorter than the configuration's. An empty
    // optional never equals an index, so without an open menu no chip is drawn open.
    for (size_t i = 0; i < c.value_fields.size(); ++i)
        values.child(value_chip(i, c.value_fields[i], i < st.non_numeric_counts.size() ? st.non_numeric_counts[i] : 0,
                                app.pivot_editor.pivot_editor_chip == i, target, self, l));
    left.child(std::move(values));

    left.child(pivot_section_label("Filters", l.th));
    // No border below this slot, as the narrow strip after it draws one.
    ui::Div filters = slot("pivot-filters-slot", PivotSlot::Filters, c.filters.empty(), false, target, self, l);
    if (c.filters.empty()) filters.child(pivot_slot_placeholder("Drag a field here", l.th));
    static const std::vector<std::string> kNone;
    for (size_t i = 0; i < c.filters.size(); ++i) {
        // The index counts only while the popup is active; an inactive popup may well hold 0,
        // which would otherwise open the first filter.
        const bool open = app.pivot_editor.pivot_filter_search.active && app.pivot_editor.pivot_filter_search.filter == i;
        filters.child(render_pivot_filter_chip(i, c.filters[i], open, open ? app.pivot_editor.pivot_filter_search.text : std::string(),
                                               open ? app.pivot_editor.pivot_filter_search.values : kNone, target, self, p));
    }
    left.child(std::move(filters));

    left.child(ui::div().h(px(8)).flex_shrink_0().bg(l.th.bg_panel).border_b(1).border_color(l.th.border_subtle));
    left.child(ui::div()
                   .h(px(24))
                   .flex_shrink_0()
                   .padding_x(px(12))
                   .flex_row()
                   .items_center()
                   .text_size(px(9))
                   .text_color(l.th.text_muted)
                   .child("TOTALS"));
    // Both totals switches invert the value in the copied snapshot, so a press sets the opposite
    // of what was drawn.
    ui::Div row_totals = switch_row("row-total-toggle", "Show row totals", c.show_row_totals, l);
    on_edit(row_totals, self, target, [](PivotConfig& cfg) { cfg.show_row_totals = !cfg.show_row_totals; },
            [](VantorApp&) {});
    ui::Div col_totals = switch_row("col-total-toggle", "Show column totals", c.show_col_totals, l);
    on_edit(col_totals, self, target, [](PivotConfig& cfg) { cfg.show_col_totals = !cfg.show_col_totals; },
            [](VantorApp&) {});
    // Layout 0 is compact, 1 tabular; the press stores the other one.
    const bool compact = c.layout == 0;
    // Worked out once at render time and captured by value. A layout other than 0 is shown as not
    // compact, and pressing the switch then stores 0.
    const uint8_t other = compact ? 1 : 0;
    ui::Div layout = switch_row("compact-layout-toggle", "Compact layout", compact, l);
    on_edit(layout, self, target, [other](PivotConfig& cfg) { cfg.layout = other; }, [](VantorApp&) {});
    left.child(ui::div()
                   .flex_col()
                   .flex_shrink_0()
                   .padding_x(px(12))
                   .padding_y(px(6))
                   .gap(px(4))
                   .child(std::move(row_totals))
                   .child(std::move(col_totals))
                   .child(std::move(layout)));

    // The finished left column is moved into the frame, so nothing can be added to it after this
    // point. Together the columns are 380 px wide, and the frame clips whatever its current width
    // does not cover.
    frame.flex_row().child(std::move(left)).child(field_list(app, *pivot, self, l, cx));
    return std::move(frame).into_any();
}

}  // namespace vantorix
