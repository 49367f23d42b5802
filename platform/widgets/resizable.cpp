// Resizable panel groups: kept sizes, divider drags with minimum sizes.
#include "platform/widgets/resizable.h"

#include "platform/ui/overlay.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace widgets {

namespace {

// Lays out panels in a row or column with draggable dividers, and keeps their sizes in an
// application-wide registry under the group's id. Each build refreshes the limits, the filling
// panel and the group's length in that shared state, where the pointer handlers read them through
// weak pointers. A press on a divider stores the pointer position and a copy of the sizes. Each
// move is then computed from that copy, not from the previous move, so overshooting a limit and
// coming back causes no drift. Releasing the button ends the drag.
struct Drag {
    size_t divider = 0;
    float start = 0;  // pointer position along the axis
    std::vector<float> sizes;
};

// After a build the three vectors have one entry per panel. The filling panel has a size entry
// too, but its real length is always worked out from `extent`.
struct GroupState {
    std::vector<float> sizes;
    std::vector<float> mins, maxs;
    size_t fill = 0;
    float extent = 0;  // the group's length along its axis, last frame
    std::optional<Drag> drag;
};

struct PanelRegistry {
    std::unordered_map<std::string, std::shared_ptr<GroupState>> groups;
};

// Creates the group on first use, so asking for the sizes of an unknown id gives an empty list and
// registers that id.
std::shared_ptr<GroupState> group_state(ui::App& app, const std::string& id) {
    if (!app.has_global<PanelRegistry>()) app.set_global(PanelRegistry{});
    auto& slot = app.global<PanelRegistry>().groups[id];
    if (!slot) slot = std::make_shared<GroupState>();
    return slot;
}

// Moves divider `d` by `delta`: the panel before it grows, the one after
// shrinks (the filling panel takes what is left of the group), each kept
// between its minimum and maximum.
std::vector<float> dragged(const GroupState& g, const Drag& drag, float delta) {
    std::vector<float> s = drag.sizes;
    const size_t n = s.size(), d = drag.divider, f = g.fill;
    if (d + 1 >= n) return s;
    // Finds the filling panel's real length. With an extent of 610, sizes 200 and 150 and the
    // third panel filling, two dividers of 5 px bring `used` to 360 and leave 250.
    float used = kDividerSize * static_cast<float>(n - 1);
    for (size_t i = 0; i < n; ++i)
        if (i != f) used += s[i];
    const float filler = g.extent - used;
    float lo, hi;
    // The filler is after the divider, so panel `d` may grow only until the filler reaches its
    // minimum. With 150 px, a filler of 250 and minimums of 40, the delta may run from -110 to
    // 210, if no maximum is nearer.
    if (d + 1 == f) {
        lo = g.mins[d] - s[d];
        hi = std::min(g.maxs[d] - s[d], filler - g.mins[f]);
    } else if (d == f) {
        // The filler is before the divider: moving forward shrinks the next panel to its minimum,
        // moving back grows it to its maximum or until the filler reaches its minimum.
        lo = std::max(s[d + 1] - g.maxs[d + 1], g.mins[f] - filler);
        hi = s[d + 1] - g.mins[d + 1];
    } else {
        // Neither neighbour fills, so one gains what the other loses and the filler keeps its
        // length.
        lo = std::max(g.mins[d] - s[d], s[d + 1] - g.maxs[d + 1]);
        hi = std::min(g.maxs[d] - s[d], s[d + 1] - g.mins[d + 1]);
    }
    // The range is widened to include zero, which keeps it valid for `clamp` and lets a drag start
    // without a jump. A filler of 20 with a minimum of 40 gives a `hi` of -20, which becomes 0.
    delta = std::clamp(delta, std::min(lo, 0.0f), std::max(hi, 0.0f));
    if (d != f) s[d] += delta;
    if (d + 1 != f) s[d + 1] -= delta;
    return s;
}

}  // namespace

std::vector<float> panel_sizes(ui::App& app, const std::string& id) { return group_state(app, id)->sizes; }

// Takes effect at the next build, and only if the count matches the panels; otherwise the build
// goes back to their first sizes. No refresh is requested here.
void set_panel_sizes(ui::App& app, const std::string& id, std::vector<float> sizes) {
    group_state(app, id)->sizes = std::move(sizes);
}

ui::AnyElement ResizablePanelGroup::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    auto g = group_state(app, id_);
    const bool horizontal = axis_ == PanelAxis::Horizontal;
    // A changed number of panels makes the kept sizes meaningless, and a running drag holds a copy
    // of the old list, so both are dropped. Where a maximum is below the minimum, the minimum
    // wins.
    if (g->sizes.size() != panels_.size()) {
        g->sizes.clear();
        for (const Panel& p : panels_) g->sizes.push_back(std::clamp(p.size, p.min_size, std::max(p.min_size, p.max_size)));
        g->drag.reset();
    }
    g->mins.clear();
    g->maxs.clear();
    for (const Panel& p : panels_) {
        g->mins.push_back(p.min_size);
        g->maxs.push_back(std::max(p.min_size, p.max_size));
    }
    g->fill = fill_ && *fill_ < panels_.size() ? *fill_ : panels_.size() - 1;
    if (auto b = window.bounds(id_)) g->extent = horizontal ? b->width() : b->height();

    ui::Div root = ui::div().id(id_).flex().size_full().overflow_hidden();
    if (horizontal) root.flex_row();
    else root.flex_col();
    std::weak_ptr<GroupState> weak = g;
    root.capture_mouse_move([weak, horizontal](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) {
        auto s = weak.lock();
        if (!s || !s->drag) return;
        // A move with no button down means that the release was missed, so the drag ends here.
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
        // The 4096 square is used only while "widget-root" has no bounds.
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
        const bool fills = i == g->fill;
        ui::Div p = ui::div().id(ui::ElementId(id_ + "-panel-", i)).relative().overflow_hidden();
        if (fills) p.flex_1();
        else p.flex_none();
        if (!fills) {
            if (horizontal) p.w(ui::px(g->sizes[i]));
            else p.h(ui::px(g->sizes[i]));
        }
        // A flex item does not normally shrink below its content; a zero minimum lets the panel do
        // so and clip it.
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
            // No refresh is needed yet: the group's captured move handler takes the first move,
            // and its refresh brings in the window-wide layer.
            s->drag = Drag{i, horizontal ? e.position.x : e.position.y, s->sizes};
            w.stop_propagation();
        });
        root.child(std::move(divider));
    }
    return std::move(root).into_any();
}

}  // namespace widgets
