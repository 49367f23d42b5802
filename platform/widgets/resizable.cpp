// Resizable panel groups: kept sizes, divider drags with minimum sizes.
#include "platform/widgets/resizable.h"

#include "platform/ui/overlay.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace widgets {

namespace {

struct Drag {
    size_t divider = 0;
    float start = 0;  // pointer position along the axis
    std::vector<float> sizes;
};

struct GroupState {
    std::vector<float> sizes;
    std::vector<float> mins;
    float extent = 0;  // the group's length along its axis, last frame
    std::optional<Drag> drag;
};

struct PanelRegistry {
    std::unordered_map<std::string, std::shared_ptr<GroupState>> groups;
};

std::shared_ptr<GroupState> group_state(ui::App& app, const std::string& id) {
    if (!app.has_global<PanelRegistry>()) app.set_global(PanelRegistry{});
    auto& slot = app.global<PanelRegistry>().groups[id];
    if (!slot) slot = std::make_shared<GroupState>();
    return slot;
}

// Moves divider `d` by `delta`: the panel before it grows, the one after
// shrinks (the last panel takes what is left of the group), each kept at
// its minimum.
std::vector<float> dragged(const GroupState& g, const Drag& drag, float delta) {
    std::vector<float> s = drag.sizes;
    const size_t n = s.size(), d = drag.divider;
    if (d + 1 >= n) return s;
    float grow_max, shrink_max;
    shrink_max = s[d] - g.mins[d];
    if (d + 1 < n - 1) {
        grow_max = s[d + 1] - g.mins[d + 1];
    } else {
        float used = kDividerSize * static_cast<float>(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) used += s[i];
        grow_max = std::max(0.0f, g.extent - used - g.mins[n - 1]);
    }
    delta = std::clamp(delta, -shrink_max, grow_max);
    s[d] += delta;
    if (d + 1 < n - 1) s[d + 1] -= delta;
    return s;
}

}  // namespace

std::vector<float> panel_sizes(ui::App& app, const std::string& id) { return group_state(app, id)->sizes; }

void set_panel_sizes(ui::App& app, const std::string& id, std::vector<float> sizes) {
    group_state(app, id)->sizes = std::move(sizes);
}

ui::AnyElement ResizablePanelGroup::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    auto g = group_state(app, id_);
    const bool horizontal = axis_ == PanelAxis::Horizontal;
    if (g->sizes.size() != panels_.size()) {
        g->sizes.clear();
        for (const Panel& p : panels_) g->sizes.push_back(std::max(p.size, p.min_size));
        g->drag.reset();
    }
    g->mins.clear();
    for (const Panel& p : panels_) g->mins.push_back(p.min_size);
    if (auto b = window.bounds(id_)) g->extent = horizontal ? b->width() : b->height();

    ui::Div root = ui::div().id(id_).flex().size_full().overflow_hidden();
    if (horizontal) root.flex_row();
    else root.flex_col();
    std::weak_ptr<GroupState> weak = g;
    root.capture_mouse_move([weak, horizontal](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
        auto s = weak.lock();
        if (!s || !s->drag) return;
        if (!e.pressed_button) {
            s->drag.reset();
            return;
        }
        const float pos = horizontal ? e.position.x : e.position.y;
        s->sizes = dragged(*s, *s->drag, pos - s->drag->start);
        w.refresh();
    });
    auto end_drag = [weak](const ui::MouseUpEvent&, ui::Window& w, ui::App&) {
        if (auto s = weak.lock(); s && s->drag) {
            s->drag.reset();
            w.refresh();
        }
    };
    root.capture_any_mouse_up(end_drag);
    root.on_mouse_up_out(ui::MouseButton::Left, end_drag);
    if (g->drag) {
        // While dragging, a window-wide layer takes the pointer's moves, also
        // beyond the group's edges.
        ui::Size viewport{4096, 4096};
        if (auto r = window.bounds("widget-root")) viewport = r->size;
        ui::Div layer = ui::div()
                            .w(ui::px(viewport.width))
                            .h(ui::px(viewport.height))
                            .cursor(horizontal ? ui::Cursor::ResizeLeftRight : ui::Cursor::ResizeUpDown);
        layer.on_mouse_move([weak, horizontal](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
            auto s = weak.lock();
            if (!s || !s->drag) return;
            if (!e.pressed_button) s->drag.reset();
            else s->sizes = dragged(*s, *s->drag, (horizontal ? e.position.x : e.position.y) - s->drag->start);
            w.refresh();
        });
        layer.on_mouse_up(ui::MouseButton::Left, end_drag);
        root.child(ui::deferred(ui::anchored().position({0, 0}).child(std::move(layer))).priority(1000));
    }

    for (size_t i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        ui::Div p = ui::div().id(ui::ElementId(id_ + "-panel-", i)).relative().overflow_hidden();
        if (last) p.flex_1();
        else p.flex_none();
        if (!last) {
            if (horizontal) p.w(ui::px(g->sizes[i]));
            else p.h(ui::px(g->sizes[i]));
        }
        if (horizontal) p.h_full().min_w_0();
        else p.w_full().min_h(ui::px(0));
        p.child(std::move(panels_[i].element));
        root.child(std::move(p));
        if (last) continue;
        ui::Div divider = ui::div()
                              .id(ui::ElementId(id_ + "-divider-", i))
                              .flex_none()
                              .flex()
                              .justify_center()
                              .cursor(horizontal ? ui::Cursor::ResizeLeftRight : ui::Cursor::ResizeUpDown);
        ui::Div line = ui::div().bg(t.colors.border);
        if (horizontal) {
            divider.w(ui::px(kDividerSize)).h_full().flex_row();
            line.w(ui::px(1)).h_full();
        } else {
            divider.h(ui::px(kDividerSize)).w_full().flex_col();
            line.h(ui::px(1)).w_full();
        }
        divider.child(std::move(line));
        divider.hover([a = t.colors.accent](ui::StyleRefiner& s) { s.bg(a.opacity(0.3f)); });
        divider.on_mouse_down(ui::MouseButton::Left, [weak, i, horizontal](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
            auto s = weak.lock();
            if (!s) return;
            s->drag = Drag{i, horizontal ? e.position.x : e.position.y, s->sizes};
            w.stop_propagation();
        });
        root.child(std::move(divider));
    }
    return std::move(root).into_any();
}

}  // namespace widgets
