// The "Create pivot table" dialog's view: the card over the window with its
// draggable title bar, the data range with its pick control, the
// "Insert to" choice with the Cell field, Cancel and Create; and the
// handlers behind them.
#include "src/dialogs/modal_pivot.h"

#include <algorithm>

#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/dialogs/dialog_card.h"
#include "src/dialogs/modal_frame.h"
#include "src/core/reference_text.h"
#include "src/core/palette.h"

namespace vantorix {

using ui::px;

namespace modal_pivot {

namespace {

// The active pane's active tab.
const Tab* active(const VantorApp& app) { return app.workspace.active_tab(); }

// The sheet's used area: its typed cells and its data set's rows and
// columns, at least one cell. A Data View whose rows are still an estimate
// is counted first: a range cut at a low estimate would leave the last rows
// out of the pivot without a word.
std::pair<uint64_t, uint64_t> used_extent(const datatable::DataTable& t) {
    uint64_t rows = 0, cols = 0;
    // Both extents have to be known to skip the walk over all typed cells. In the walk, the
    // indexes are zero-based, so the count is the highest one plus 1.
    if (t.content.text_rows_extent && t.content.text_cols_extent) {
        rows = *t.content.text_rows_extent;
        cols = *t.content.text_cols_extent;
    } else {
        for (const auto& [cell, text] : *t.content.cell_texts) {
            rows = std::max(rows, cell.row + 1);
            cols = std::max(cols, cell.col + 1);
        }
    }
    if (const datatable::Dataset* ds = t.data.dataset.get()) {
        cols = std::max<uint64_t>(cols, ds->column_names.size());
        // Rows held in memory may be a window that starts further down: a first row of 100 with 50
        // rows loaded reaches 150. A lazy source reports its total instead.
        uint64_t data_rows = ds->lazy_source ? ds->total_rows : ds->first_window_row + ds->rows.size();
        if (ds->lazy_source && !ds->lazy_source->row_count_exact()) {
            // When the count fails, the estimate stays in use and the log tells of it; the dialog
            // still opens with a range.
            if (auto counted = ds->lazy_source->exact_data_rows()) data_rows = *counted + 1;
            else VX_LOG_WARN("vantorix::pivot", "pivot dialog: the Data View's rows cannot be counted: {}", counted.message());
        }
        rows = std::max<uint64_t>(rows, data_rows);
    }
    // The minimum of 1 keeps the `rows - 1` and `cols - 1` in default_source_text from wrapping
    // below zero; an empty sheet gives A1:A1.
    return {std::max<uint64_t>(rows, 1), std::max<uint64_t>(cols, 1)};
}

// Runs `f` on the application at a left press over the element, then
// re-renders; the press goes no further.
template <class F>
void on_press(ui::Div& d, const WeakApp& self, F f) {
    // `self` is weak and `f` is copied into the listener, so neither may rely on the Div or the
    // render that made them. The stop comes first and so holds even if the application object is
    // gone.
    d.on_mouse_down(ui::MouseButton::Left, [self, f](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            f(s, e, cx);
            cx.notify();
        });
    });
}

ui::Div label(const char* text, ui::Hsla color) {
    ui::Div d = ui::div();
    d.text_size(px(11)).text_color(color).child(text);
    return d;
}

}  // namespace

// Tries its sources in order and returns the first that applies. render calls it on every frame
// without a picked or stored range, so the shown text follows the selection, and the costly step
// is cached.
std::string default_source_text(VantorApp& app) {
    const Tab* tab = active(app);
    const std::string name = tab ? tab->name : std::string();
    if (const SheetHandle* sheet = tab ? tab->sheet() : nullptr) {
        const datatable::DataTable& t = sheet->read();
        if (t.view.cursor) {
            // A missing anchor counts as the cursor itself, that is, one selected cell.
            const datatable::Cell a = *t.view.cursor, b = t.view.selection_anchor.value_or(a);
            // The cursor may lie on any side of the anchor, so the corners are sorted: a cursor at
            // row 1, column 0 and an anchor at row 4, column 2 give A2:C5.
            if (a != b)
                return range_sheet_part(name) + "!" + cell_reference_text(std::min(a.row, b.row), std::min(a.col, b.col)) + ":" +
                       cell_reference_text(std::max(a.row, b.row), std::max(a.col, b.col));
            std::optional<modal_pivot::PivotDialogState::UsedArea>& cache = app.pivot_dialog.used_area;
            // The extent is counted again only when the sheet, its change counter or its data set
            // differs from what was counted. Without this, each frame could walk all the cells or
            // ask a lazy source for its exact row count. The data set pointer is compared, never
            // followed.
            if (!cache || cache->sheet != sheet->id() || cache->change_counter != t.content.change_counter ||
                cache->dataset != t.data.dataset.get())
                cache = modal_pivot::PivotDialogState::UsedArea{sheet->id(), t.content.change_counter,
                                                                 t.data.dataset.get(), used_extent(t)};
            const auto [rows, cols] = cache->extent;
            return range_sheet_part(name) + "!A1:" + cell_reference_text(rows - 1, cols - 1);
        }
    }
    // Reached when the active tab has no sheet or its sheet has no cursor. Tabs are told apart by
    // name, so one that shares the active tab's name is passed over as well.
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& t : pane.tabs)
            if (t.sheet() && t.name != name) return range_sheet_part(t.name) + "!A1:Z1000";
    // This may be empty when no tab is active; render then leaves Create without effect.
    return name;
}

std::string default_anchor_text(const VantorApp& app) {
    const Tab* tab = active(app);
    // Only the cursor counts, not the selection's other corner: a cursor at row 4, column 1 gives
    // B5.
    if (const SheetHandle* sheet = tab ? tab->sheet() : nullptr)
        if (const auto& c = sheet->read().view.cursor) return cell_reference_text(c->row, c->col);
    return "A1";
}

ui::AnyElement radio_indicator(bool selected, ui::Hsla on, ui::Hsla off) {
    ui::Div mark = ui::div();
    // The shrink setting keeps the mark round when the row is narrow, and the radius, far above
    // half the 16 px, makes it a circle.
    mark.w(px(16)).h(px(16)).flex_shrink_0().rounded(9999).border(2).border_color(selected ? on : off).flex().items_center().justify_center();
    if (selected) mark.child(ui::div().w(px(8)).h(px(8)).rounded(9999).bg(on));
    return std::move(mark).into_any();
}

// Besides drawing, this updates the dialog's state, and the order matters: the Cell field is made
// first, a picked cell is written into it, its text is parsed into `anchor`, and only then is the
// request for Create filled from the result. Parsing earlier would give Create the cell from
// before the pick.
ui::AnyElement render(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float size) {
    (void)window;
    PivotDialogState& d = app.pivot_dialog;
    const configs::ResolvedTheme th = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    ui::App& ui_app = cx.app();

    // A pick on the grid wins over the stored text, and the default is worked out only when both
    // are empty.
    const std::string source =
        !d.picked_range.empty() ? d.picked_range : !d.range_text.empty() ? d.range_text : default_source_text(app);

    // The Cell field: made once per opening, given the cursor cell, and a
    // picked cell once.
    if (!d.anchor_field) {
        // Taken once, when the field is made: moving the cursor later does not change what the
        // field holds.
        const std::string first = default_anchor_text(app);
        auto text = ui_app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
            widgets::TextInputOptions o;
            o.id = "pivot-anchor-input";
            o.placeholder = "e.g. B5";
            widgets::TextInput input(icx, o);
            input.set_text(first, icx);
            return input;
        });
        // The second entity wraps the first, so the text lives in the inner TextInput, which is
        // why a picked cell is written through `state()` below.
        auto input = ui_app.new_entity<ColorOrRangeInput>([&](ui::Context<ColorOrRangeInput>& icx) {
            ColorOrRangeInput::Options o;
            o.id = "pivot-anchor";
            o.show_pick = true;
            return ColorOrRangeInput(icx, text, o);
        });
        // The subscription is stored next to the field it listens to, so that resetting
        // `anchor_field` drops both together.
        ui::Subscription pick = cx.subscribe<RangePickRequested>(
            input, [](VantorApp& s, const RangePickRequested&, ui::Context<VantorApp>& scx) { s.begin_pivot_anchor_pick(scx); });
        d.anchor_field = PivotDialogState::AnchorField{input, std::move(pick)};
    }
    const ui::Entity<ColorOrRangeInput> field = d.anchor_field->input;
    // Comparing with the last applied pick lets it through once. If it were written on each
    // render, anything the user typed afterwards would be overwritten at the next frame.
    if (d.picked_anchor && d.picked_anchor != d.applied_anchor) {
        d.applied_anchor = d.picked_anchor;
        const std::string cell = *d.picked_anchor;
        field.read().state().update(ui_app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
            t.set_text(cell, tcx);
        });
    }
    // Updated only on a difference, because the update notifies, and doing that in every render
    // would keep asking for new ones.
    if (field.read().pick_active != d.anchor_picking)
        field.update(ui_app, [&](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& icx) {
            in.pick_active = d.anchor_picking;
            icx.notify();
        });
    // Read on every render, even with "New sheet" chosen, so `anchor` always matches the text in
    // the field.
    const std::string cell_text = field.read().text();
    d.anchor = parse_cell_ref(cell_text);
    const bool existing = d.insert_to == InsertTo::ExistingSheet;

    CreatePivotRequest request;
    const Tab* tab = active(app);
    request.insert_existing = existing;
    request.anchor = d.anchor;
    request.source_text = source;
    request.sheet = range_sheet_name(source);
    // A range without a sheet, such as A1:C9, refers to the active sheet. The search for "!" tells
    // it from a text like "!A1", whose sheet part is present but empty; that one stays without a
    // name.
    if (request.sheet.empty() && source.find('!') == std::string::npos && tab && tab->sheet()) request.sheet = tab->name;
    // With "New sheet" chosen the cell does not matter; with "Existing sheet" it has to have
    // parsed.
    request.can_create = tab && tab->sheet() && !source.empty() && (!existing || d.anchor);

    // Title bar.
    ui::Div close = dialog_close_button(th, "pivot-modal-close");
    // on_press stops the press at the button, so closing does not also begin a drag of the title
    // bar around it.
    on_press(close, self, [](VantorApp& s, const ui::MouseDownEvent&, ui::Context<VantorApp>& c) { s.close_pivot_modal(c); });
    ui::Div title = dialog_title_bar(th, "pivot-title-bar", "Create pivot table", std::move(close));
    // The card stops left presses too, but this handler sits further in and gets them first.
    on_press(title, self, [](VantorApp& s, const ui::MouseDownEvent& e, ui::Context<VantorApp>& c) {
        s.begin_pivot_modal_drag(e.position, c);
    });

    // Data range.
    ui::Div pick = ui::div();
    pick.id("pivot-range-pick-btn")
        .w(px(20))
        .h(px(20))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_size(px(13))
        .text_color(th.text_muted)
        .child("\u229e");
    on_press(pick, self, [](VantorApp& s, const ui::MouseDownEvent&, ui::Context<VantorApp>& c) { s.start_pivot_range_pick(c); });
    // The text takes the free width from a basis of 0 and may shrink below its content, so a long
    // range is cut off and the pick control keeps its 20 px.
    ui::Div range_row = ui::div();
    range_row.id("pivot-range-row")
        .h(px(32))
        .padding_x(px(10))
        .border_b(1)
        .border_color(th.border_subtle)
        .flex_row()
        .items_center()
        .justify_between()
        .child(ui::div()
                   .id("pivot-range-text")
                   .flex_grow(1)
                   .flex_shrink(1)
                   .flex_basis(px(0))
                   .min_w_0()
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_size(px(size))
                   .text_color(th.text_primary)
                   .child(source))
        .child(std::move(pick));
    ui::Div range_section = ui::div();
    range_section.flex_col().gap(px(6)).child(label("Data range", th.text_muted)).child(std::move(range_row));

    // Insert to.
    const auto option = [&](const char* id, const char* text, bool selected, bool choose_existing) {
        // Builds one choice. The handler is on the row, so a press on the mark or the text both
        // choose it.
        ui::Div row = ui::div();
        row.id(id)
            .flex_row()
            .items_center()
            .gap(px(8))
            .cursor_pointer()
            .child(radio_indicator(selected, th.accent, th.border_subtle))
            .child(ui::div().text_size(px(size)).text_color(th.text_primary).child(text));
        on_press(row, self, [choose_existing](VantorApp& s, const ui::MouseDownEvent&, ui::Context<VantorApp>& c) {
            if (choose_existing) s.choose_pivot_existing_sheet(c);
            else s.choose_pivot_new_sheet(c);
        });
        return row;
    };
    ui::Div insert_section = ui::div();
    insert_section.flex_col()
        .gap(px(10))
        .child(label("Insert to", th.text_muted))
        .child(option("pivot-radio-new", "New sheet", !existing, false))
        .child(option("pivot-radio-existing", "Existing sheet", existing, true));
    if (existing) {
        // The left margin of 24 px is the 16 px mark plus the 8 px gap of the choice above, which
        // lines the field up with that choice's text.
        ui::Div cell = ui::div();
        cell.id("pivot-cell-section")
            .flex_col()
            .gap(px(4))
            .ml(px(24))
            .child(label("Cell", th.text_muted))
            .child(ui::div().flex_row().items_center().gap(px(6)).child(ui::div().flex_1().child(ui::view(field))));
        // An empty field shows no error, as nothing has been typed yet, though Create still needs
        // a cell.
        if (!cell_text.empty() && !d.anchor)
            cell.child(ui::div()
                           .id("pivot-anchor-error")
                           .text_size(px(10))
                           .text_color(th.console_error)
                           .child("Invalid cell reference"));
        insert_section.child(std::move(cell));
    }

    // Footer.
    ui::Div cancel = dialog_button(th, "pivot-cancel", "Cancel", false, DialogButtonLook::Floating, size);
    on_press(cancel, self, [](VantorApp& s, const ui::MouseDownEvent&, ui::Context<VantorApp>& c) { s.close_pivot_modal(c); });
    ui::Div create = dialog_button(th, "pivot-create", "Create", true, DialogButtonLook::Floating, size);
    // `request` is captured by value: the press creates what this render showed, even if the
    // dialog's state has changed since. The button looks the same when it cannot act; the handler
    // does the test.
    on_press(create, self, [request](VantorApp& s, const ui::MouseDownEvent&, ui::Context<VantorApp>& c) {
        s.create_pivot_from_modal(request, c);
    });

    ui::Div card = floating_dialog_card(
        th, "pivot-modal", d.modal_pos.x, d.modal_pos.y, 320,
        {{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, {ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}});
    card.capture_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            bool used = false;
            // `used` is written inside the update and stays false if the application object is
            // gone. A key the dialog has no use for is left to go on to the Cell field.
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& c) { used = s.pivot_modal_key_down(e.keystroke.key, c); });
            if (used) w.stop_propagation();
        })
        .child(std::move(title))
        .child(ui::div().p(px(16)).flex_col().gap(px(12)).child(std::move(range_section)).child(std::move(insert_section)))
        .child(dialog_footer(std::move(cancel), std::move(create)));
    // The backdrop takes the presses around the card: nothing beneath the
    // dialog reacts while it is open.
    ui::Div backdrop = ui::div();
    // Unlike dialog_backdrop, this layer is not dimmed and does not centre, since the card carries
    // its own position. Presses on it are swallowed without closing the dialog.
    backdrop.id("pivot-modal-backdrop").absolute().inset(px(0));
    backdrop.on_mouse_down(ui::MouseButton::Left, consume_press).on_mouse_down(ui::MouseButton::Right, consume_press);
    backdrop.child(std::move(card));
    return std::move(backdrop).into_any();
}

}  // namespace modal_pivot

// ---- the dialog's handlers -------------------------------------------------

void VantorApp::close_pivot_modal(ui::Context<VantorApp>& cx) {
    // Clears what belongs to one opening; the card's position and `source_sheet` stay. Dropping
    // the field makes the next render build a new one from the cursor cell of that moment.
    // `picked_anchor` and `applied_anchor` go together, so that picking the same cell in the next
    // opening is seen as new and reaches the field.
    modal_pivot::PivotDialogState& d = pivot_dialog;
    d.open = false;
    d.insert_to = modal_pivot::InsertTo::NewSheet;
    d.anchor_field.reset();
    d.anchor.reset();
    d.range_text.clear();
    d.used_area.reset();
    d.picked_range.clear();
    d.anchor_picking = false;
    d.picked_anchor.reset();
    d.applied_anchor.reset();
    cx.notify();
}

void VantorApp::begin_pivot_modal_drag(ui::Point pointer, ui::Context<VantorApp>& cx) {
    // Holds the pointer's distance from the card's corner: a press at (350, 240) on a card at
    // (300, 220) gives (50, 20). Taking it from a later pointer position gives the new corner
    // without a jump at the start.
    pivot_dialog.modal_drag = pointer - pivot_dialog.modal_pos;
    cx.notify();
}

void VantorApp::choose_pivot_new_sheet(ui::Context<VantorApp>& cx) {
    // The Cell field is not touched, so a typed cell is still there when the user switches back to
    // "Existing sheet".
    pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
    cx.notify();
}

void VantorApp::choose_pivot_existing_sheet(ui::Context<VantorApp>& cx) {
    pivot_dialog.insert_to = modal_pivot::InsertTo::ExistingSheet;
    cx.notify();
}

bool VantorApp::pivot_modal_key_down(std::string_view key, ui::Context<VantorApp>& cx) {
    // The result tells the card's key handler whether to stop the key; Escape is the one key used
    // here.
    if (key != "escape") return false;
    close_pivot_modal(cx);
    return true;
}

void VantorApp::create_pivot_from_modal(const modal_pivot::CreatePivotRequest& request, ui::Context<VantorApp>& cx) {
    // What the dialog showed is what Create makes; a press that could not
    // create leaves the dialog open as it is.
    if (!request.can_create) return;
    modal_pivot::PivotDialogState& d = pivot_dialog;
    // create_pivot_from_dialog is given no request, so the values shown are put back into the
    // dialog's state before the call.
    d.insert_to = request.insert_existing ? modal_pivot::InsertTo::ExistingSheet : modal_pivot::InsertTo::NewSheet;
    d.anchor = request.anchor;
    // A picked range already takes precedence over `range_text`, so only a stored or default text
    // has to be written down.
    if (d.picked_range.empty()) d.range_text = request.source_text;
    d.source_sheet = request.sheet;
    create_pivot_from_dialog(cx);
    // Cleared only after the call. If it stayed, a later render would show this text in place of a
    // default worked out from the current selection.
    d.range_text.clear();
    d.applied_anchor.reset();
}

}  // namespace vantorix
