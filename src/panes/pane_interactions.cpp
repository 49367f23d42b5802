// What the pane area's pointer does to the window's state: pressing and
// dropping tabs (with the cross-sheet reference pick of a formula being
// edited), the tab strip's scrolling, the divider drags, and the root
// element's pointer-move and release listeners that carry every drag.
#include <algorithm>
#include <cmath>

#include "src/app/app_state.h"
#include "src/panes/render_pane_area.h"
#include "src/plots/render_plot_form_editor.h"

namespace vantorix {

using datatable::EditMode;

namespace {

struct SheetTabRef {
    size_t pane = 0, index = 0;
    SheetHandle sheet;
};

// The first sheet tab, pane by pane and tab by tab, whose sheet passes.
template <class P>
std::optional<SheetTabRef> first_sheet_tab(const Workspace& ws, ui::App& app, P pred) {
    for (size_t p = 0; p < ws.panes.size(); ++p)
        for (size_t i = 0; i < ws.panes[p].tabs.size(); ++i)
            if (const SheetHandle* s = ws.panes[p].tabs[i].sheet())
                if (pred(s->read())) return SheetTabRef{p, i, *s};
    (void)app;
    return std::nullopt;
}

bool edits_formula(const DataTable& t) {
    return (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) &&
           t.edit.edit_buffer.starts_with("=");
}

void end_reference_target(ui::App& app, const SheetHandle& target) {
    target.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.edit.edit_mode = EditMode::Idle;
        scx.notify();
    });
}

}  // namespace

void VantorApp::press_tab(size_t pane, size_t index, bool temporary, ui::Point position, int click_count,
                          ui::Context<VantorApp>& cx) {
    if (pane >= workspace.panes.size() || index >= workspace.panes[pane].tabs.size()) return;
    if (!temporary && click_count < 2) panes.tab_drag = TabDrag{pane, index, position, position, false};

    ui::App& app = cx.app();
    const auto activate = [&] {
        workspace.active_pane = pane;
        workspace.panes[pane].active = index;
    };
    const auto source = first_sheet_tab(workspace, app, edits_formula);
    const auto target =
        source ? first_sheet_tab(workspace, app, [](const DataTable& t) { return t.edit.edit_mode == EditMode::Picking; })
               : std::nullopt;
    // A plain activation, or back on the formula's own sheet, where the
    // pick ends; there the edit goes on, and without the focus in its sheet
    // the commit of abandoned edits would store the half-typed formula.
    if (!source || (source->pane == pane && source->index == index)) {
        if (source) {
            if (target) end_reference_target(app, target->sheet);
            panes.reference_sheet_names.erase(source->sheet.id());
            // Pointed at again, the formula's own cells go in without the
            // other sheet's name.
            source->sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.pointing_sheet.reset(); });
        }
        activate();
        focus_active_sheet = true;
        sync_fx_bars(cx);
        sync_tree_selection(cx);
        cx.notify();
        return;
    }

    const Tab& clicked = workspace.panes[pane].tabs[index];
    const SheetHandle* clicked_sheet = clicked.sheet();
    if (!(clicked_sheet && target && *clicked_sheet == target->sheet)) {
        if (target) end_reference_target(app, target->sheet);
        if (clicked_sheet) {
            const std::string name = clicked.name;
            clicked_sheet->update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
                t.edit.edit_mode = EditMode::Picking;
                scx.notify();
            });
            source->sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                t.edit.edit_mode = EditMode::Point;
                t.edit.point_span.reset();
                scx.notify();
            });
            panes.reference_sheet_names[source->sheet.id()] = name;
        }
    }
    // The formula bars stay on the formula being edited.
    activate();
    focus_active_sheet = true;
    sync_tree_selection(cx);
    cx.notify();
}

void VantorApp::drop_on_tab(size_t pane, size_t index, ui::Context<VantorApp>& cx) {
    const std::optional<TabDrag> drag = std::exchange(panes.tab_drag, std::nullopt);
    panes.drop_target.reset();
    if (drag && (drag->source_pane != pane || drag->source_index != index))
        move_tab(drag->source_pane, drag->source_index, pane,
                 tab_drop_position(drag->source_pane, drag->source_index, pane, index), cx);
    cx.notify();
}

bool VantorApp::drop_on_pane(size_t pane, ui::Context<VantorApp>& cx) {
    if (!panes.tab_drag || !panes.tab_drag->moved || panes.tab_drag->source_pane == pane) return false;
    const size_t end = pane < workspace.panes.size() ? workspace.panes[pane].tabs.size() : 0;
    const TabDrag drag = *panes.tab_drag;
    move_tab(drag.source_pane, drag.source_index, pane, end, cx);
    return true;
}

void VantorApp::begin_pane_divider_drag(size_t divider, float x, ui::Context<VantorApp>& cx) {
    if (divider >= workspace.split_positions.size()) return;
    panes.pane_divider_drag = divider;
    panes.pane_divider_origin = DividerDrag{x, workspace.split_positions[divider]};
    cx.notify();
}

namespace {

// A dragged size: first raised to the lower bound, then lowered to the
// upper one, so the upper bound wins where the two cross.
float bounded(float value, float lower, float upper) { return std::min(std::max(value, lower), upper); }

}  // namespace

void VantorApp::root_mouse_move(ui::Point position, float window_width, ui::Context<VantorApp>& cx) {
    // Every value follows from the press's grab values, so a drag past a
    // limit and back follows the pointer again. The file tree grows to the
    // right, the panels at the right edge to the left, the SQL bar upwards.
    if (side_panels.inspector_drag) {
        const PanelDrag& drag = *side_panels.inspector_drag;
        side_panels.inspector.width = bounded(drag.start_width + drag.start_x - position.x, 240, 800);
        cx.notify();
    }
    if (side_panels.history_drag) {
        side_panels.history.width = bounded(side_panels.history_drag->start_width + side_panels.history_drag->start_x - position.x, 240, 800);
        cx.notify();
    }
    if (side_panels.file_tree_drag) {
        const PanelDrag& drag = *side_panels.file_tree_drag;
        side_panels.file_tree_width = bounded(drag.start_width + position.x - drag.start_x, 160, 600);
        cx.notify();
    }
    if (side_panels.plot_editor_drag) {
        side_panels.plot_editor.width =
            bounded(side_panels.plot_editor_drag->start_width + side_panels.plot_editor_drag->start_x - position.x, 200, 700);
        cx.notify();
    }
    if (plot_editor.marks_drag) {
        plot_editor.marks_height = dragged_marks_height(plot_editor.marks_drag->second, plot_editor.marks_drag->first,
                                                        position.y, plot_editor.viewport_height);
        cx.notify();
    }
    const float area = std::max(window_width - (side_panels.show_file_tree ? side_panels.file_tree_width : 0.0f), 1.0f);
    if (panes.pane_divider_drag && panes.pane_divider_origin && *panes.pane_divider_drag < workspace.split_positions.size()) {
        workspace.split_positions[*panes.pane_divider_drag] =
            dragged_divider_between(*panes.pane_divider_origin, position.x, area, *panes.pane_divider_drag,
                                    workspace.split_positions);
        cx.notify();
    }
    if (const Tab* tab = workspace.active_tab())
        if (const ui::Entity<TypstTab>* paper = tab->paper(); paper && paper->read().divider_drag) {
            paper->update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
                t.split_ratio = bounded((position.x - t.divider_drag->grab_x) / area + t.divider_drag->grab_ratio, 0.2f, 0.8f);
                pcx.notify();
            });
            cx.notify();
        }
    if (dialogs.custom_format_drag) {
        dialogs.custom_format_pos = position - *dialogs.custom_format_drag;
        cx.notify();
    }
    if (pivot_dialog.modal_drag) {
        pivot_dialog.modal_pos = position - *pivot_dialog.modal_drag;
        cx.notify();
    }
    if (dialogs.power_drag.dragging) {
        dialogs.power_drag.offset_x = position.x - dialogs.power_drag.grab_x;
        dialogs.power_drag.offset_y = position.y - dialogs.power_drag.grab_y;
        cx.notify();
    }
    if (plot_editor.range_picker_grab) {
        plot_editor.range_picker_x = position.x - plot_editor.range_picker_grab->x;
        plot_editor.range_picker_y = position.y - plot_editor.range_picker_grab->y;
        cx.notify();
    }
    if (side_panels.sql_bar_drag) {
        // The press's y is kept in start_x.
        sql.bar_height = bounded(side_panels.sql_bar_drag->start_width + side_panels.sql_bar_drag->start_x - position.y, 80, 600);
        cx.notify();
    }
    if (panes.tab_drag) {
        panes.tab_drag->position = position;
        const float dx = position.x - panes.tab_drag->start_position.x, dy = position.y - panes.tab_drag->start_position.y;
        if (!panes.tab_drag->moved && dx * dx + dy * dy > 16) panes.tab_drag->moved = true;
        cx.notify();
    }
}

void VantorApp::root_mouse_up(ui::Context<VantorApp>& cx) {
    side_panels.file_tree_drag.reset();
    side_panels.inspector_drag.reset();
    side_panels.history_drag.reset();
    side_panels.plot_editor_drag.reset();
    plot_editor.plot_editor_resizing = false;
    plot_editor.marks_resizing = false;
    plot_editor.marks_drag.reset();
    side_panels.sql_bar_drag.reset();
    plot_editor.range_picker_grab.reset();
    panes.pane_divider_drag.reset();
    panes.pane_divider_origin.reset();
    if (const Tab* tab = workspace.active_tab())
        if (const ui::Entity<TypstTab>* paper = tab->paper(); paper && paper->read().divider_drag)
            paper->update(cx.app(), [](TypstTab& t, ui::Context<TypstTab>& pcx) {
                t.divider_drag.reset();
                pcx.notify();
            });
    panes.tab_drag.reset();
    panes.drop_target.reset();
    dialogs.power_drag.dragging = false;
    pivot_dialog.modal_drag.reset();
    dialogs.custom_format_drag.reset();
    cx.notify();
}

bool VantorApp::step_tab_strip(int direction, float max_offset, ui::Context<VantorApp>& cx) {
    // From where this strip is drawn: the window's one offset may lie past
    // the end of a strip that scrolls less far.
    const float upper = std::max(max_offset, 0.0f);
    const float from = std::min(panes.tab_scroll_offset, upper);
    const float next = std::clamp(from + static_cast<float>(direction) * 120.0f, 0.0f, upper);
    if (std::fabs(next - panes.tab_scroll_offset) <= 1.19e-7f) return false;
    panes.tab_scroll_offset = next;
    cx.notify();
    return true;
}

namespace {

ui::Task<void> tab_scroll_repeat(WeakApp app, ui::App& ui_app, uint64_t generation, int direction,
                                 float max_offset) {
    co_await ui_app.foreground().timer(std::chrono::milliseconds(350));
    for (;;) {
        bool more = false;
        app.update(ui_app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            more = s.panes.tab_scroll_generation == generation && s.step_tab_strip(direction, max_offset, cx);
        });
        if (!more) co_return;
        co_await ui_app.foreground().timer(std::chrono::milliseconds(60));
    }
}

}  // namespace

void VantorApp::scroll_tab_strip(int direction, float max_offset, ui::Context<VantorApp>& cx) {
    step_tab_strip(direction, max_offset, cx);
    const uint64_t generation = ++panes.tab_scroll_generation;
    tab_scroll_task_ = cx.foreground().spawn(
        tab_scroll_repeat(cx.weak_entity(), cx.app(), generation, direction, max_offset));
}

void VantorApp::clear_error_log(ui::Context<VantorApp>& cx) {
    notices.error_log.clear();
    cx.notify();
}

}  // namespace vantorix
