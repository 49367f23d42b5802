// The plot editor in an offscreen window: Ctrl+Shift+C on a selection
// draws the plot card with its picture and the panel; the panel's close
// button and a field's Pick work by mouse.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_ids.h"
#include "platform/widgets/text_input.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

class PlotEditorWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
    }
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
};

TEST_F(PlotEditorWindowTest, InsertChartShowsTheCardAndThePanel) {
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 1; r <= 9; ++r) {
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
        }
        t.view.selection_anchor = datatable::Cell{1, 1};
        t.view.cursor = datatable::Cell{9, 2};
    });
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.focus_active_sheet = true; });
    draw();
    // The action Ctrl+Shift+C is bound to, as the root element hears it.
    win().dispatch_action(ui::Action(zorbel::InsertChart));
    draw();
    ASSERT_EQ(sheet().read().plots.list.size(), 1u);
    const uint64_t id = sheet().read().plots.list[0].id;
    const ui::Bounds card = bounds(datatable::render::plot_card_id(id, sheet().read().plots.refresh_count));
    EXPECT_EQ(card.size.width, 600);
    EXPECT_EQ(card.size.height, 400);
    EXPECT_TRUE(win().bounds(datatable::render::plot_element_id(id) + "-picture"));
    const ui::Bounds panel = bounds("plot-editor-panel");
    EXPECT_EQ(panel.size.width, 380);
    EXPECT_TRUE(win().bounds("plot-field-0-x"));
    // The sheet moved the card left of the panel: its export button shows,
    // and its menu opens beside it.
    const ui::Bounds button = bounds(datatable::render::plot_export_id(id));
    EXPECT_LE(button.origin.x + button.size.width, panel.origin.x);
    click(datatable::render::plot_export_id(id));
    for (std::string_view label : datatable::render::kPlotExportLabels) {
        const ui::Bounds item = bounds(datatable::render::plot_export_item_id(id, label));
        EXPECT_LE(item.origin.x + item.size.width, panel.origin.x) << label;
    }

    click("plot-field-0-y-pick");
    ASSERT_TRUE(win().bounds("plot-range-picker"));
    EXPECT_EQ(bounds("plot-range-picker").origin.x, 300);
    EXPECT_EQ(bounds("plot-range-picker").origin.y, 220);
    EXPECT_TRUE(sheet().read().plots.range_pick_active);

    click("plot-editor-close");
    EXPECT_FALSE(win().bounds("plot-editor-panel"));
    EXPECT_FALSE(win().bounds("plot-range-picker"));
    EXPECT_FALSE(sheet().read().plots.range_pick_active);
}

// Two plots placed on the sheet with pictures, as cards over the grid.
class PlotCardsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            a = datatable::add_plot(t, "", 2, 2, 300, 200);
            b = datatable::add_plot(t, "", 4, 3, 300, 200);
            for (uint64_t id : {a, b}) {
                datatable::PlotRender r;
                r.picture = ui::Image(300, 200);
                r.hover_regions = {{10, 10, 50, 50, 7}};
                t.plots.render_cache[id] = r;
            }
        });
        draw();
    }
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
    const DataTable& t() { return sheet().read(); }
    std::string card(uint64_t id) { return datatable::render::plot_card_id(id, t().plots.refresh_count); }
    ui::Point at_card(uint64_t id, float dx, float dy) {
        const ui::Bounds c = bounds(card(id));
        return {c.origin.x + dx, c.origin.y + dy};
    }
    uint64_t a = 0, b = 0;
};

TEST_F(PlotCardsTest, PressesSelectMoveOpenAndDrawTheSelectedLast) {
    // b, later in the list, overlaps a's lower right and lies above it.
    press(at_card(a, 290, 190));
    EXPECT_EQ(t().pointer.selected_plot, b);
    release(at_card(a, 290, 190));
    press(at_card(a, 20, 20));
    EXPECT_EQ(t().pointer.selected_plot, a);
    EXPECT_EQ(t().pointer.plot_drag.mode, 0) << "a press starts a move";
    release(at_card(a, 20, 20));
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    // Selected, a is drawn last: the same overlap is a's now.
    press(at_card(a, 290, 190));
    EXPECT_EQ(t().pointer.selected_plot, a) << "the selected card lies on top";
    release(at_card(a, 290, 190));
    // Dragging the card by its body moves it with the pointer.
    const datatable::EmbeddedPlot before = *t().plots.find(a);
    const ui::Point from = at_card(a, 30, 30);
    press(from);
    move_to({from.x + 100, from.y + 60});
    release({from.x + 100, from.y + 60});
    const datatable::PlotOrigin moved = datatable::plot_origin(t(), *t().plots.find(a));
    const datatable::PlotOrigin was = datatable::plot_origin(t(), before);
    EXPECT_FLOAT_EQ(moved.x, was.x + 100);
    EXPECT_FLOAT_EQ(moved.y, was.y + 60);
    // Eight accent handles on the selected card only.
    for (const std::string& h : datatable::render::plot_handle_ids(a)) EXPECT_TRUE(win().bounds(h)) << h;
    EXPECT_FALSE(win().bounds(datatable::render::plot_handle_ids(b)[0]));
    EXPECT_EQ(win().style(card(a))->border_widths.top, 2);

    // A double press asks to open the plot and starts no drag.
    const ui::Point p = at_card(a, 40, 150);
    press(p);
    release(p);
    win().dispatch_mouse_down(ui::MouseDownEvent{p, ui::MouseButton::Left, {}, 2});
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    draw();
    EXPECT_FALSE(t().plots.open_request) << "the window took the request";
    EXPECT_TRUE(state().side_panels.plot_editor.open);
}

TEST_F(PlotCardsTest, WithAnExportMenuOpenAPressOnAnotherCardOnlyClosesIt) {
    click(datatable::render::plot_export_id(a));
    ASSERT_EQ(t().pointer.plot_export_menu, a);
    EXPECT_TRUE(win().bounds(datatable::render::plot_export_menu_id(a)));
    press(at_card(b, 250, 180));
    EXPECT_FALSE(t().pointer.plot_export_menu);
    EXPECT_NE(t().pointer.selected_plot, b);
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    release(at_card(b, 250, 180));
    // Choosing an item leaves the export request and closes the menu.
    click(datatable::render::plot_export_id(a));
    sheet().update(app, [](DataTable&, ui::Context<DataTable>&) {});
    const std::string item = datatable::render::plot_export_item_id(a, "Export as PNG");
    win().dispatch_mouse_down(ui::MouseDownEvent{centre(item), ui::MouseButton::Left, {}, 1});
    EXPECT_FALSE(t().pointer.plot_export_menu);
}

TEST_F(PlotCardsTest, HandlesResizeAndNarrowCardsHaveZeroWideEdges) {
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.pointer.selected_plot = a;
        s.plots.find(a)->width = 16;
    });
    draw();
    const auto ids = datatable::render::plot_handle_ids(a);
    EXPECT_EQ(bounds(ids[4]).size.width, 0) << "-h-n";
    EXPECT_EQ(bounds(ids[5]).size.width, 0) << "-h-s";
    EXPECT_EQ(bounds(ids[0]).size.width, 8) << "corners stay";
    EXPECT_EQ(win().style(ids[0])->cursor, ui::Cursor::ResizeUpLeftDownRight);
    EXPECT_EQ(win().style(ids[1])->cursor, ui::Cursor::ResizeUpRightDownLeft);
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) { s.plots.find(a)->width = 300; });
    draw();
    // The bottom-right handle dragged by (40, 30).
    const ui::Point h = centre(ids[3]);
    press(h);
    EXPECT_EQ(t().pointer.plot_drag.mode, 7);
    move_to({h.x + 40, h.y + 30});
    EXPECT_EQ(t().plots.find(a)->width, 340);
    EXPECT_EQ(t().plots.find(a)->height, 230);
    release({h.x + 40, h.y + 30});
    draw();
    EXPECT_FALSE(t().pointer.plot_resized) << "the frame rendered the plot at its new size";
}

TEST_F(PlotCardsTest, AFrozenColumnsCardKeepsItsXAndLeavingClearsItsHover) {
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.view.frozen_cols = 3;
        s.plots.find(b)->anchor_col = 5;
    });
    draw();
    const float ax = bounds(card(a)).origin.x, bx = bounds(card(b)).origin.x;
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) { s.view.scroll_offset[0] = 50; });
    draw();
    EXPECT_EQ(bounds(card(a)).origin.x, ax);
    EXPECT_EQ(bounds(card(b)).origin.x, bx - 50);

    win().simulate_mouse_move(at_card(a, 20, 20));
    draw();
    ASSERT_TRUE(t().pointer.plot_hover.count(a));
    EXPECT_EQ(t().pointer.plot_hover.at(a), 7u);
    win().simulate_mouse_move(at_card(a, 70, 15));
    draw();
    EXPECT_EQ(t().pointer.plot_hover.at(a), std::nullopt);
    const ui::Bounds c = bounds(card(a));
    win().simulate_mouse_move({c.origin.x + c.size.width + 400, c.origin.y + c.size.height + 300});
    draw();
    EXPECT_FALSE(t().pointer.plot_hover.count(a)) << "leaving the card clears its hover region";
}

}  // namespace
}  // namespace vantorix::testing

#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

class PlotProjectTest : public ProjectFixture {};

TEST_F(PlotProjectTest, PlotsAreSavedAndOpenAgainWithTheirIds) {
    type_into(0, 0, 1, 1, "1");
    type_into(0, 0, 2, 1, "2");
    type_into(0, 0, 1, 2, "5");
    type_into(0, 0, 2, 2, "7");
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.selection_anchor = datatable::Cell{1, 1};
        t.view.cursor = datatable::Cell{2, 2};
    });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    const datatable::EmbeddedPlot saved = sheet_at(0, 0).read().plots.list.at(0);
    desktop.answers.push_back(std::vector<std::string>{file("plots.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(std::filesystem::exists(file("plots.vantor")));
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
    ASSERT_TRUE(sheet_at(0, 0).read().plots.list.empty());
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("plots.vantor"), std::nullopt, cx); });
    ASSERT_EQ(sheet_at(0, 0).read().plots.list.size(), 1u) << (messages().empty() ? "" : messages().front());
    const datatable::EmbeddedPlot& loaded = sheet_at(0, 0).read().plots.list[0];
    EXPECT_EQ(loaded.id, saved.id);
    EXPECT_EQ(loaded.source, saved.source);
    EXPECT_EQ(loaded.anchor_row, saved.anchor_row);
    EXPECT_EQ(loaded.width, 600);
    EXPECT_TRUE(sheet_at(0, 0).read().plots.render_cache.at(loaded.id).svg);
    EXPECT_GT(datatable::next_plot_id(), loaded.id);
}

}  // namespace
}  // namespace vantorix::testing
