// The plot editor in an offscreen window: Ctrl+Shift+C on a selection
// draws the plot card with its picture and the panel; the panel's close
// button and a field's Pick work by mouse.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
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
    // The sheet moved the card left of the panel: its export buttons show.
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
