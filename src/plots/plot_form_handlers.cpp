// The builder form's structural handlers: secondary y axes, the switch to a
// multi-panel figure and its layout, and the panel cards with their layer
// cards. Each edits the builder state, records an undo step where the user
// expects one, commits the regenerated text when the plot changes, and
// asks for a re-render.
#include <algorithm>
#include <utility>

#include "src/app/app_state.h"

namespace vantorix {

namespace {

plotdsl::LayerState* panel_layer(PlotEditor& e, size_t i, size_t j) {
    if (i >= e.builder.subplots.size() || j >= e.builder.subplots[i].layers.size()) return nullptr;
    return &e.builder.subplots[i].layers[j];
}

// Swaps layers j and j + 1 of panel i when both exist. The fields are made
// anew, for the positions the layers have now.
void swap_panel_layers(VantorApp& app, size_t i, size_t j, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (i < e.builder.subplots.size() && j + 1 < e.builder.subplots[i].layers.size())
        std::swap(e.builder.subplots[i].layers[j], e.builder.subplots[i].layers[j + 1]);
    e.drop_builder_inputs();
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

}  // namespace

void add_secondary_axis(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    e.push_undo();
    uint32_t largest = 1;
    for (const plotdsl::AxisState& a : e.builder.y_axes) largest = std::max(largest, a.axis);
    plotdsl::AxisState axis;
    axis.axis = largest + 1;
    axis.expanded = false;
    e.builder.y_axes.push_back(std::move(axis));
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void set_layout_columns(VantorApp& app, uint32_t columns, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (e.builder.layout) e.builder.layout->ncol = columns;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void convert_to_panels(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    e.push_undo();
    plotdsl::PlotState& b = e.builder;
    plotdsl::SubplotState first;
    first.layers = std::exchange(b.layers, {});
    first.title = std::exchange(b.title, std::nullopt);
    first.subtitle = std::exchange(b.subtitle, std::nullopt);
    first.x_label = std::exchange(b.x_label, std::nullopt);
    first.y_label = std::exchange(b.y_label, std::nullopt);
    first.x_label_style = std::exchange(b.x_label_style, {});
    first.y_label_style = std::exchange(b.y_label_style, {});
    first.coord_geo = std::exchange(b.coord_geo, std::nullopt);
    plotdsl::carry_plot_settings_into_panel(b, first);
    b.subplots.clear();
    b.subplots.push_back(std::move(first));
    b.subplots.emplace_back();
    plotdsl::PlotLayout layout;
    layout.ncol = 2;
    layout.gap_x = 0;
    layout.gap_y = 0;
    b.layout = layout;
    e.active_subplot = 0;
    // The plot's layer fields now belong to panel addresses.
    e.drop_builder_inputs();
    e.form_reload = true;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void add_panel(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    e.push_undo();
    e.builder.subplots.emplace_back();
    e.active_subplot = e.builder.subplots.size() - 1;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void toggle_axis_expanded(VantorApp& app, size_t position, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::AxisState>& axes = app.plot_editor.builder.y_axes;
    if (position < axes.size()) axes[position].expanded = !axes[position].expanded;
    cx.notify();
}

void toggle_axis_hidden(VantorApp& app, size_t position, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::AxisState>& axes = app.plot_editor.builder.y_axes;
    if (position < axes.size()) axes[position].hidden = !axes[position].hidden;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void delete_secondary_axis(VantorApp& app, uint32_t axis, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    e.push_undo();
    std::erase_if(e.builder.y_axes, [axis](const plotdsl::AxisState& a) { return a.axis == axis; });
    // Only the plot's own layers move; a panel's layers keep their axis.
    for (plotdsl::LayerState& layer : e.builder.layers)
        if (layer.y_axis == axis) layer.y_axis = 1;
    // The fields of the removed axis go with it.
    std::erase_if(e.builder_inputs, [&](const auto& entry) { return entry.first.key.starts_with("axis." + std::to_string(axis) + "."); });
    std::erase_if(e.builder_input_states,
                  [&](const auto& entry) { return entry.first.key.starts_with("axis." + std::to_string(axis) + "."); });
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void VantorApp::toggle_panel_layer_expanded(size_t i, size_t j, ui::Context<VantorApp>& cx) {
    if (plotdsl::LayerState* layer = panel_layer(plot_editor, i, j)) layer->expanded = !layer->expanded;
    cx.notify();
}

void VantorApp::toggle_panel_layer_visible(size_t i, size_t j, ui::Context<VantorApp>& cx) {
    if (plotdsl::LayerState* layer = panel_layer(plot_editor, i, j)) layer->visible = !layer->visible;
    regenerate_source_from_builder(cx);
    cx.notify();
}

void VantorApp::toggle_panel_layer_header(size_t i, size_t j, ui::Context<VantorApp>& cx) {
    if (plotdsl::LayerState* layer = panel_layer(plot_editor, i, j)) layer->header = !layer->header;
    regenerate_source_from_builder(cx);
    cx.notify();
}

void VantorApp::move_panel_layer_up(size_t i, size_t j, ui::Context<VantorApp>& cx) {
    if (j == 0) {
        // Nothing to swap with; the fields are still made anew.
        plot_editor.drop_builder_inputs();
        regenerate_source_from_builder(cx);
        cx.notify();
        return;
    }
    swap_panel_layers(*this, i, j - 1, cx);
}

void VantorApp::move_panel_layer_down(size_t i, size_t j, ui::Context<VantorApp>& cx) { swap_panel_layers(*this, i, j, cx); }

void VantorApp::delete_panel_layer(size_t i, size_t j, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    if (panel_layer(e, i, j)) {
        e.push_undo();
        std::vector<plotdsl::LayerState>& layers = e.builder.subplots[i].layers;
        layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(j));
    }
    e.drop_builder_inputs();
    regenerate_source_from_builder(cx);
    cx.notify();
}

void VantorApp::activate_panel(size_t i, ui::Context<VantorApp>& cx) {
    plot_editor.active_subplot = i;
    cx.notify();
}

void VantorApp::toggle_panel_collapsed(size_t i, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    e.active_subplot = i;
    if (i < e.builder.subplots.size()) e.builder.subplots[i].expanded = !e.builder.subplots[i].expanded;
    cx.notify();
}

void VantorApp::delete_panel(size_t i, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    if (i < e.builder.subplots.size()) {
        e.push_undo();
        e.builder.subplots.erase(e.builder.subplots.begin() + static_cast<std::ptrdiff_t>(i));
        const size_t left = e.builder.subplots.size();
        if (left == 0) {
            e.builder.layout.reset();
            e.active_subplot.reset();
        } else if (left == 1) {
            plotdsl::collapse_single_subplot(e.builder);
            e.active_subplot.reset();
        } else {
            // The index stays where it was: the panel that moved into it
            // becomes the active one.
            e.active_subplot = e.active_subplot ? std::min(*e.active_subplot, left - 1) : 0;
        }
        // Every panel after the removed one moved up: its fields, and its
        // layers' fields, are made anew for their new addresses.
        e.drop_builder_inputs();
        e.form_reload = true;
    }
    regenerate_source_from_builder(cx);
    cx.notify();
}

}  // namespace vantorix
