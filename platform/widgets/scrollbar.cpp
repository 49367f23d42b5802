// Scroll-area bars: thumb placement, dragging and track presses.
#include "platform/widgets/scrollbar.h"

#include <algorithm>
#include <optional>

#include "platform/ui/overlay.h"

namespace widgets {

// Draws a thumb from a scroll handle's offset and turns presses and drags back into offsets. The
// forward step gives start and length in track pixels: with 400 of 800 px visible on a 400 px
// track, the length is 200, unless the minimum is larger, and offset 100 of 400 puts the start at
// 50. If nothing can scroll, the thumb fills the track. A press on the thumb begins a drag, kept
// in window state because the bar is rebuilt each frame, while a press on the track only jumps.
std::pair<float, float> thumb_span(float track, float visible, float content, float offset, float max_offset) {
    if (track <= 0 || content <= 0 || max_offset <= 0) return {0, track};
    const float length = std::clamp(track * visible / content, std::min(kMinThumb, track), track);
    const float start = (track - length) * std::clamp(offset / max_offset, 0.0f, 1.0f);
    return {start, length};
}

namespace {

struct BarDrag {
    std::optional<float> grab;  // pointer position minus thumb start, while dragging
};

}  // namespace

ui::AnyElement Scrollbar::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    const bool vertical = axis_ == ScrollAxis::Vertical;
    const ui::Bounds view = handle_.bounds();
    const float track = vertical ? view.height() : view.width();
    const float visible = track;
    const float content = vertical ? handle_.content_size().height : handle_.content_size().width;
    const float max = vertical ? handle_.max_offset().y : handle_.max_offset().x;
    const float offset = vertical ? handle_.offset().y : handle_.offset().x;
    auto drag = window.keyed_state<BarDrag>("widgets::scrollbar:" + id_, [] { return BarDrag{}; });
    // With nothing to scroll an empty element takes the bar's place, so the divisions by `max` are
    // never reached.
    if (max <= 0) return ui::div().into_any();

    const auto [start, length] = thumb_span(track, visible, content, offset, max);
    ui::Div bar = ui::div().id(id_).absolute();
    if (vertical) bar.top(ui::px(0)).right(ui::px(0)).w(ui::px(kScrollbarWidth)).h(ui::px(track));
    else bar.left(ui::px(0)).bottom(ui::px(0)).h(ui::px(kScrollbarWidth)).w(ui::px(track));
    ui::Div thumb = ui::div().id(id_ + "-thumb").absolute().rounded(kScrollbarWidth / 2).bg(t.colors.scrollbar_thumb);
    if (vertical) thumb.top(ui::px(start)).left(ui::px(1)).w(ui::px(kScrollbarWidth - 2)).h(ui::px(length));
    else thumb.left(ui::px(start)).top(ui::px(1)).h(ui::px(kScrollbarWidth - 2)).w(ui::px(length));

    ui::ScrollHandle h = handle_;
    const float origin = vertical ? view.top() : view.left();
    // Moves the view so that the thumb starts at `thumb_start` (track px).
    auto scroll_to = [h, vertical, track, length = length, max](float thumb_start) mutable {
        const float room = track - length;
        // A thumb as long as the track leaves no room, and the test avoids dividing by zero.
        const float frac = room > 0 ? std::clamp(thumb_start / room, 0.0f, 1.0f) : 0.0f;
        // Starts from the current offset so that the other axis keeps its value.
        ui::Point o = h.offset();
        (vertical ? o.y : o.x) = frac * max;
        h.set_offset(o);
    };
    thumb.on_mouse_down(ui::MouseButton::Left, [drag, vertical, origin, start = start](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
        // Remembers where on the thumb it was gripped. With the origin at 20 and the thumb at 50,
        // a press at 130 gives 60; moving to 150 then puts the thumb at 70, so it follows without
        // a jump.
        drag->grab = (vertical ? e.position.y : e.position.x) - origin - start;
        // The thumb is a child of the bar, whose own press handler would otherwise centre the
        // thumb on the pointer.
        w.stop_propagation();
        w.refresh();
    });
    bar.on_mouse_down(ui::MouseButton::Left, [scroll_to, vertical, origin, length = length](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) mutable {
        // Puts the middle of the thumb under the pointer.
        scroll_to((vertical ? e.position.y : e.position.x) - origin - length / 2);
        w.stop_propagation();
        w.refresh();
    });
    bar.child(std::move(thumb));
    if (drag->grab) {
        // While dragging, a window-wide layer takes the pointer's moves.
        ui::Size viewport{4096, 4096};
        if (auto r = window.bounds("widget-root")) viewport = r->size;
        ui::Div layer = ui::div().w(ui::px(viewport.width)).h(ui::px(viewport.height)).cursor(ui::Cursor::Default);
        layer.on_mouse_move([drag, scroll_to, vertical, origin](const ui::MouseMoveEvent& e, ui::Window& w, ui::App&) mutable {
            if (!e.pressed_button) {
                drag->grab.reset();
            } else if (drag->grab) {
                scroll_to((vertical ? e.position.y : e.position.x) - origin - *drag->grab);
            }
            w.refresh();
        });
        layer.on_mouse_up(ui::MouseButton::Left, [drag](const ui::MouseUpEvent&, ui::Window& w, ui::App&) {
            drag->grab.reset();
            w.refresh();
        });
        bar.child(ui::deferred(ui::anchored().position({0, 0}).child(std::move(layer))).priority(1000));
    }
    return std::move(bar).into_any();
}

// The bar is a sibling of the scrolling element, not its child, so it stays put while the content
// moves. The shared handle links the two.
ui::AnyElement scroll_area(const std::string& id, const ui::ScrollHandle& handle, ui::AnyElement content) {
    return ui::div()
        .id(id)
        .relative()
        .size_full()
        .overflow_hidden()
        .child(ui::div().id(id + "-content").size_full().overflow_y_scroll().track_scroll(handle).child(std::move(content)))
        .child(Scrollbar(id + "-bar", handle, ScrollAxis::Vertical))
        .into_any();
}

}  // namespace widgets
