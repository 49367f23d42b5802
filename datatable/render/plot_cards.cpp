// The plot cards over the grid: place, picture, export menu, handles and
// the presses that select, move, resize, open and export.
#include "datatable/render/plot_cards.h"

#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/plot_ids.h"

#include <algorithm>
#include <array>
#include <string>

namespace datatable::render {

namespace {

using ui::px;

// Side of the square corner handles, and the thickness of the edge handles that run between them.
constexpr float kPlotCardsHandleSize = 8;
// The line under the frozen band, between its rows and the body's.
constexpr double kBandLine = 2;
// Half of kPlotCardsHandleSize, and the two must change together: handles are centred on the
// card's outline by it. On a card 100 px wide the right-hand handles start at 96 and end at 104.
constexpr float kHandleHalf = 4;
// An export menu row: 6 px above and below an 11 px text.
constexpr float kMenuRowHeight = 26;

// What tells one handle from another: the drag mode its press starts and the cursor shown over it.
struct HandleSpec {
    // Goes unchanged into PlotDrag::mode. The handles use 1 to 8, because 0 marks a press on the
    // card itself.
    uint8_t mode;
    ui::Cursor cursor;
};
// In the order of kPlotHandleEndings: nw, ne, sw, se, n, s, w, e.
constexpr std::array<HandleSpec, 8> kHandles = {{
    {6, ui::Cursor::ResizeUpLeftDownRight},
    {5, ui::Cursor::ResizeUpRightDownLeft},
    {8, ui::Cursor::ResizeUpRightDownLeft},
    {7, ui::Cursor::ResizeUpLeftDownRight},
    {1, ui::Cursor::ResizeUpDown},
    {2, ui::Cursor::ResizeUpDown},
    {4, ui::Cursor::ResizeLeftRight},
    {3, ui::Cursor::ResizeLeftRight},
}};

// A card's top in the sheet's own coordinates (row 1's top at 0, no
// scrolling, no band line): the sum of the shown rows above its anchor, the
// hidden rows skipped, plus its offset. The drag arithmetic works in these.
double card_content_top(const DataTable& t, const EmbeddedPlot& plot) {
    const double h = t.view.row_height;
    // Starts as if each row above the anchor had the default height; the two loops then correct
    // the exceptions, so the cost follows the number of resized and hidden rows, not the anchor's
    // row number. With a default of 20, anchor row 5, row 2 at 50 and row 3 hidden: 100 + 30 - 20
    // = 110.
    double top = static_cast<double>(plot.anchor_row) * h;
    for (const auto& [row, height] : t.view.row_heights)
        if (row < plot.anchor_row && !t.view.hidden_rows.count(row)) top += static_cast<double>(height) - h;
    // A hidden row gives back exactly the default height counted for it above. Its own height, if
    // it has one, was never added, which is why the loop before this one must skip hidden rows.
    for (uint64_t row : t.view.hidden_rows)
        if (row < plot.anchor_row) top -= h;
    return top + plot.offset_y;
}

// The drag record of a press on the card or a handle.
PlotDrag drag_at_press(const DataTable& t, const EmbeddedPlot& plot, PlotCardOrigin origin, float x, float y,
                       uint8_t mode) {
    // Only the left edge is taken from this place; the top is computed separately below, free of
    // scrolling and the band line.
    const PlotCardPlace place = plot_card_place(t, plot, origin);
    const bool frozen = plot.anchor_col < t.view.frozen_cols;
    const double scroll_x = t.view.scroll_offset[0];
    PlotDrag d;
    // The record copies the plot's anchor, offsets and size as they are at the press, and names
    // the plot by id, so it holds no pointer into the plot list.
    d.plot_id = plot.id;
    d.press_x = x;
    d.press_y = y;
    d.anchor_row = plot.anchor_row;
    d.anchor_col = plot.anchor_col;
    d.offset_x = plot.offset_x;
    d.offset_y = plot.offset_y;
    d.width = plot.width;
    d.height = plot.height;
    // Undoes what plot_card_place added, giving a left edge in sheet coordinates. With origin 40,
    // a card 300 px into the sheet and a scroll of 100, place.left is 240, and 240 - 40 + 100 is
    // 300 again. A card in frozen columns had no scroll taken off, so none is put back.
    d.left = static_cast<float>(place.left - origin.x + (frozen ? 0.0 : scroll_x));
    d.top = static_cast<float>(card_content_top(t, plot));
    d.row_height = t.view.row_height;
    d.mode = mode;
    return d;
}

}  // namespace

// Works in sheet coordinates first, then takes off the scrolling that applies to each axis, and
// adds the layer's origin last. Rows and columns are decided separately, so a card can stay put in
// one direction and scroll in the other.
PlotCardPlace plot_card_place(const DataTable& t, const EmbeddedPlot& plot, PlotCardOrigin origin) {
    // A card anchored in the frozen band stays with the band; one below it
    // scrolls with the body, which starts under the band's 2 px line.
    double top = card_content_top(t, plot);
    if (t.view.frozen_rows > 0) {
        // With two frozen rows of 20 px and a scroll of 15, a card anchored at row 2 lands at 40 +
        // 2 - 15 = 27, while one at row 1 stays at 20.
        if (plot.anchor_row >= t.view.frozen_rows) top += kBandLine - t.row_list().scroll_offset();
    } else {
        top -= t.row_list().scroll_offset();
    }

    const std::vector<float>& widths = t.view.col_widths;
    const uint64_t frozen = t.view.frozen_cols;
    // A hidden column takes no room on the grid, nor before a card.
    auto width_of = [&](uint64_t c) {
        // Tested before the width lookup, so a width still stored for a hidden column is not
        // counted.
        if (t.view.hidden_cols.count(c)) return 0.0;
        // Columns beyond the end of the width list count as 80 px wide.
        return c < widths.size() ? static_cast<double>(widths[c]) : 80.0;
    };
    double left = 0;
    // The anchor column itself is left out, as the card starts at its left edge. With widths 100
    // and 60, column 1 hidden and anchor column 3, the sum is 100 + 0 + 80 = 180.
    for (uint64_t c = 0; c < plot.anchor_col; ++c) left += width_of(c);
    if (plot.anchor_col >= frozen) left -= t.view.scroll_offset[0];
    left += plot.offset_x;
    return {origin.x + left, origin.y + top};
}

// Builds each card from the sheet's current fields. The handlers outlive this call, so they
// capture plot ids and plain values rather than pointers into the plot list, and look the plot up
// again when they need its data.
std::vector<ui::AnyElement> plot_cards(const DataTable& t, const ui::WeakEntity<DataTable>& sheet,
                                       PlotCardOrigin origin, const PlotCardColors& c) {
    std::vector<ui::AnyElement> out;
    if (t.plots.render_cache.empty()) return out;
    std::vector<const EmbeddedPlot*> order;
    const EmbeddedPlot* selected = nullptr;
    for (const EmbeddedPlot& p : t.plots.list) {
        // A plot with no rendered entry gets no card. This also guarantees that the at() lookup in
        // the drawing loop finds its entry.
        if (!t.plots.render_cache.count(p.id)) continue;
        // Only the first plot with the selected id is held back; a later one with the same id
        // would be drawn as an ordinary card.
        if (t.pointer.selected_plot == p.id && !selected) selected = &p;
        else order.push_back(&p);
    }
    // The selected card is drawn over the others.
    if (selected) order.push_back(selected);

    for (const EmbeddedPlot* plot : order) {
        const uint64_t id = plot->id;
        const PlotRender& rendered = t.plots.render_cache.at(id);
        const PlotCardPlace place = plot_card_place(t, *plot, origin);
        const bool is_selected = plot == selected;
        const std::string stem = plot_element_id(id);
        // The id changes with refresh_count. The move handler below captures this same string,
        // because it asks the window for the bounds of the element under exactly this id.
        const std::string card_id = plot_card_id(id, t.plots.refresh_count);
        const float w = plot->width, h = plot->height;

        ui::Div card = ui::div();
        card.id(card_id)
            .absolute()
            .left(px(static_cast<float>(place.left)))
            .top(px(static_cast<float>(place.top)))
            .w(px(w))
            .h(px(h))
            .bg(c.bg_panel)
            .cursor_pointer();
        if (is_selected) card.border(2).border_color(c.accent);
        // Picture and error are tested independently, so an entry that has both shows the message
        // over the picture.
        if (!rendered.picture.empty())
            card.child(ui::img(rendered.picture).id(stem + "-picture").absolute().left(px(0)).top(px(0)).w(px(w)).h(px(h)));
        if (rendered.error)
            card.child(ui::div().id(stem + "-error").p(px(8)).text_size(px(11)).text_color(c.error).child(*rendered.error));

        // The export button and its menu.
        ui::Div button = ui::div();
        button.id(plot_export_id(id))
            .w(px(22))
            .h(px(22))
            .flex()
            .items_center()
            .justify_center()
            .rounded(4)
            .opacity(0.3f)
            .hover([](ui::StyleRefiner& s) { s.opacity(1.0f); })
            .cursor_pointer()
            .child(ui::svg().path("icons/download.svg").size(px(12)).text_color(c.text_muted));
        button.on_mouse_down(ui::MouseButton::Left,
                             grid_frame::on_sheet<ui::MouseDownEvent>(sheet, [id](DataTable& s, const ui::MouseDownEvent&,
                                                                               ui::Window& win) {
                                 // Without this the press would go on to the card's own handler,
                                 // which closes any open menu, and the menu opened here would be
                                 // shut at once.
                                 win.stop_propagation();
                                 // One field holds the open menu for the whole sheet, so opening
                                 // one card's menu closes another's.
                                 if (s.pointer.plot_export_menu == id) s.pointer.plot_export_menu.reset();
                                 else s.pointer.plot_export_menu = id;
                                 s.host().notify();
                             }));
        ui::Div group = ui::div();
        group.id(plot_export_wrap_id(id)).absolute().top(px(6)).right(px(6)).child(std::move(button));
        if (t.pointer.plot_export_menu == id) {
            ui::Div menu = ui::div();
            // Rows of a fixed height, the menu as tall as its rows and border.
            menu.id(plot_export_menu_id(id))
                .absolute()
                .top(px(24))
                .right(px(0))
                .min_w(px(130))
                .h(px(kMenuRowHeight * static_cast<float>(kPlotExportLabels.size()) + 2))
                .flex_col()
                .bg(c.bg_panel)
                .border(1)
                .border_color(c.border_subtle)
                .rounded(4)
                .overflow_hidden()
                .shadow(std::vector<ui::BoxShadow>{{ui::black().opacity(0.1f), {0, 4}, 6, -1},
                                                   {ui::black().opacity(0.1f), {0, 2}, 4, -2}});
            for (size_t i = 0; i < kPlotExportLabels.size(); ++i) {
                // The label's position is the format's value, so kPlotExportLabels must keep the
                // order of ChartFormat.
                const auto format = static_cast<ChartFormat>(i);
                ui::Div item = ui::div();
                item.id(plot_export_item_id(id, kPlotExportLabels[i]))
                    .h(px(kMenuRowHeight))
                    .flex()
                    .items_center()
                    .pl(px(12))
                    .pr(px(12))
                    .text_size(px(11))
                    .text_color(c.text_primary)
                    .bg(c.bg_panel)
                    .hover([bg = c.bg_tab](ui::StyleRefiner& s) { s.bg(bg); })
                    .cursor_pointer()
                    .child(std::string(kPlotExportLabels[i]));
                item.on_mouse_down(ui::MouseButton::Left,
                                   grid_frame::on_sheet<ui::MouseDownEvent>(
                                       sheet, [id, format](DataTable& s, const ui::MouseDownEvent&, ui::Window& win) {
                                           // The menu is closed below, so if the press went on to
                                           // the card, its handler would no longer see an open
                                           // menu and would select the plot and start a move.
                                           win.stop_propagation();
                                           // Only leaves a request in the sheet's field; no export
                                           // is done in this handler.
                                           s.plots.export_request = ChartExportRequest{id, format};
                                           s.pointer.plot_export_menu.reset();
                                           s.host().notify();
                                       }));
                menu.child(std::move(item));
            }
            group.child(std::move(menu));
        }

        // Presses on the card: select and move, open on a double press;
        // with an export menu open anywhere, the press only closes it.
        card.on_mouse_down(ui::MouseButton::Left,
                           grid_frame::on_sheet<ui::MouseDownEvent>(sheet, [id, origin](DataTable& s,
                                                                                      const ui::MouseDownEvent& e,
                                                                                      ui::Window& win) {
                               win.stop_propagation();
                               if (s.frame.focus_handle) win.focus(s.frame.focus_handle);
                               if (s.pointer.plot_export_menu) {
                                   s.pointer.plot_export_menu.reset();
                                   s.host().notify();
                                   return;
                               }
                               // Looked up afresh, since the plot may have left the list after
                               // this card was built; the press then selects nothing.
                               const EmbeddedPlot* p = s.plots.find(id);
                               if (!p) return;
                               s.pointer.selected_plot = id;
                               // The first press of a double press has already started a move; the
                               // second asks for the plot to be opened and starts no new drag.
                               if (e.click_count < 2) s.pointer.plot_drag = drag_at_press(s, *p, origin, e.position.x, e.position.y, 0);
                               else s.plots.open_request = id;
                               s.host().notify();
                           }));
        card.on_mouse_down(ui::MouseButton::Right,
                           grid_frame::on_sheet<ui::MouseDownEvent>(sheet, [id](DataTable& s, const ui::MouseDownEvent& e,
                                                                               ui::Window& win) {
                               win.stop_propagation();
                               s.pointer.selected_plot = id;
                               s.requests.plot_menu_request = PlotMenuRequest{id, e.position.x, e.position.y};
                               s.host().notify();
                           }));
        // The hover region under the pointer; leaving the card clears it.
        card.on_mouse_move(grid_frame::on_sheet<ui::MouseMoveEvent>(sheet, [id, card_id](DataTable& s,
                                                                                       const ui::MouseMoveEvent& e,
                                                                                       ui::Window& win) {
            // A drag under way follows the pointer over the card as over
            // the grid, and ends here when the button went up elsewhere.
            if (s.pointer.drag_active())
                s.pointer_moved(e.position.x, e.position.y, e.pressed_button == ui::MouseButton::Left);
            // There are no bounds to measure against unless the window knows an element under this
            // id, and no regions once the rendered entry is gone; the hover then stays as it was.
            const auto bounds = win.bounds(card_id);
            auto cached = s.plots.render_cache.find(id);
            if (!bounds || cached == s.plots.render_cache.end()) return;
            // Hover regions are compared in the card's own coordinates, from its top left corner.
            const float px_ = e.position.x - bounds->origin.x, py = e.position.y - bounds->origin.y;
            std::optional<uint32_t> region;
            // Both edges of a region count as inside, and the first match wins: where one region
            // ends at x 10 and the next starts there, a pointer at 10 belongs to the earlier in
            // the list.
            for (const PlotRender::HoverRegion& r : cached->second.hover_regions)
                if (r.x <= px_ && px_ <= r.x + r.width && r.y <= py && py <= r.y + r.height) {
                    region = r.index;
                    break;
                }
            auto known = s.pointer.plot_hover.find(id);
            // Redraws only when the region changes. No entry and an entry without a region mean
            // the same here, so moving over a blank part of the card for the first time stores
            // nothing.
            if (known == s.pointer.plot_hover.end() ? !region : known->second == region) return;
            s.pointer.plot_hover[id] = region;
            s.host().notify();
        }));
        card.on_mouse_up(ui::MouseButton::Left,
                         grid_frame::on_sheet<ui::MouseUpEvent>(
                             sheet, [](DataTable& s, const ui::MouseUpEvent&, ui::Window&) { s.handle_mouse_up(); }));
        card.on_hover([sheet, id](bool hovered, ui::Window&, ui::App& app) {
            if (hovered) return;
            sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
                // erase returns the number of entries removed, so leaving a card that had no hover
                // entry causes no redraw.
                if (s.pointer.plot_hover.erase(id)) s.host().notify();
            });
        });
        // Added after the picture and the error text so that the button and menu lie over them.
        card.child(std::move(group));

        if (is_selected) {
            const std::array<std::string, 8> ids = plot_handle_ids(id);
            // The edge handles fill the space between the corner handles: 84 px on a 100 px side.
            // A side under 16 px would give a negative length, so it is held at 0 and only the
            // corners remain to grab.
            const float edge_w = std::max(w - 2 * kPlotCardsHandleSize, 0.0f), edge_h = std::max(h - 2 * kPlotCardsHandleSize, 0.0f);
            // top, left, width, height per handle, in the table's order.
            const std::array<std::array<float, 4>, 8> boxes = {{
                {-kHandleHalf, -kHandleHalf, kPlotCardsHandleSize, kPlotCardsHandleSize},
                {-kHandleHalf, w - kHandleHalf, kPlotCardsHandleSize, kPlotCardsHandleSize},
                {h - kHandleHalf, -kHandleHalf, kPlotCardsHandleSize, kPlotCardsHandleSize},
                {h - kHandleHalf, w - kHandleHalf, kPlotCardsHandleSize, kPlotCardsHandleSize},
                {-kHandleHalf, kPlotCardsHandleSize, edge_w, kPlotCardsHandleSize},
                {h - kHandleHalf, kPlotCardsHandleSize, edge_w, kPlotCardsHandleSize},
                {kPlotCardsHandleSize, -kHandleHalf, kPlotCardsHandleSize, edge_h},
                {kPlotCardsHandleSize, w - kHandleHalf, kPlotCardsHandleSize, edge_h},
            }};
            // ids, kHandles and boxes are read by the same index, so a change of order in one must
            // be made in all three.
            for (size_t i = 0; i < ids.size(); ++i) {
                const uint8_t mode = kHandles[i].mode;
                ui::Div handle = ui::div();
                handle.id(ids[i])
                    .absolute()
                    .top(px(boxes[i][0]))
                    .left(px(boxes[i][1]))
                    .w(px(boxes[i][2]))
                    .h(px(boxes[i][3]))
                    .bg(c.accent)
                    .cursor(kHandles[i].cursor);
                handle.on_mouse_down(ui::MouseButton::Left,
                                     grid_frame::on_sheet<ui::MouseDownEvent>(
                                         sheet, [id, mode, origin](DataTable& s, const ui::MouseDownEvent& e, ui::Window& win) {
                                             // Keeps the press from the card's handler, which
                                             // would overwrite this drag with one of mode 0 and
                                             // turn the resize into a move.
                                             win.stop_propagation();
                                             const EmbeddedPlot* p = s.plots.find(id);
                                             if (!p) return;
                                             s.pointer.plot_drag =
                                                 drag_at_press(s, *p, origin, e.position.x, e.position.y, mode);
                                             s.host().notify();
                                         }));
                card.child(std::move(handle));
            }
        }
        out.push_back(std::move(card).into_any());
    }
    return out;
}

}  // namespace datatable::render
