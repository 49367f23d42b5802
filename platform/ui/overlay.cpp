// Anchored placement.
#include "platform/ui/overlay.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

namespace {

// A right or bottom corner on the anchor point means the child extends left or up from it, so
// `origin_for` subtracts the child's size on that axis.
bool right_side(Corner c) { return c == Corner::TopRight || c == Corner::BottomRight; }
bool bottom_side(Corner c) { return c == Corner::BottomLeft || c == Corner::BottomRight; }
Corner flip_x(Corner c) {
    switch (c) {
        case Corner::TopLeft: return Corner::TopRight;
        case Corner::TopRight: return Corner::TopLeft;
        case Corner::BottomLeft: return Corner::BottomRight;
        case Corner::BottomRight: return Corner::BottomLeft;
    }
    return c;
}
Corner flip_y(Corner c) {
    switch (c) {
        case Corner::TopLeft: return Corner::BottomLeft;
        case Corner::TopRight: return Corner::BottomRight;
        case Corner::BottomLeft: return Corner::TopLeft;
        case Corner::BottomRight: return Corner::TopRight;
    }
    return c;
}
// For a 30 by 20 child at (100, 50) with its top-right corner anchored and offset (4, 6), x is 100
// - 4 - 30 = 66 and y is 50 + 6 = 56.
Point origin_for(Point at, Size size, Corner c, Point offset) {
    // The offset points away from the anchor point into the child's side.
    Point o{at.x + (right_side(c) ? -offset.x - size.width : offset.x),
            at.y + (bottom_side(c) ? -offset.y - size.height : offset.y)};
    return o;
}

// Takes no room and is out of flow, so siblings do not shift; its node only records where the
// element lies.
const Style& anchor_style() {
    static const Style s = [] {
        Style st;
        st.position = Position::Absolute;
        st.width = px(0);
        st.height = px(0);
        return st;
    }();
    return s;
}

}  // namespace

Point Anchored::place(Point at, Size size, Size window, Corner anchor, Point offset, AnchoredFit fit, float margin) {
    Point o = origin_for(at, size, anchor, offset);
    if (fit == AnchoredFit::SwitchAnchor) {
        Corner c = anchor;
        // Each axis is decided separately, and a flip is kept only when the flipped side fits
        // entirely; otherwise the original corner stays and the snap below moves the child. With
        // window width 200, margin 0, x 180 and child width 50, the left anchor ends at 230, so
        // the flip to x 130 is taken.
        if (o.x + size.width > window.width - margin || o.x < margin) {
            Point f = origin_for(at, size, flip_x(c), offset);
            if (f.x >= margin && f.x + size.width <= window.width - margin) c = flip_x(c);
        }
        if (o.y + size.height > window.height - margin || o.y < margin) {
            Point f = origin_for(at, size, flip_y(c), offset);
            if (f.y >= margin && f.y + size.height <= window.height - margin) c = flip_y(c);
        }
        o = origin_for(at, size, c, offset);
    }
    // Snap: at least `margin` from every edge, the top-left kept when the
    // child is larger than the window.
    o.x = std::max(margin, std::min(o.x, window.width - margin - size.width));
    o.y = std::max(margin, std::min(o.y, window.height - margin - size.height));
    return o;
}

LayoutId Anchored::request_layout(FrameCx& cx) {
    cx.mark_volatile();  // placed against the window
    // Prepaint and paint use the child unchecked, so an empty one stands in when none was set.
    if (!child_) child_ = div().into_any();
    // Read before the child adds its nodes, so it marks where they begin for `compute_detached`.
    first_node_ = static_cast<LayoutId>(cx.layout().node_count());
    child_layout_ = child_->request_layout(cx);
    // The child is not attached to this node; prepaint sizes it separately against the window.
    layout_id_ = cx.layout().add_node(anchor_style(), {});
    return layout_id_;
}

void Anchored::prepaint(FrameCx& cx, const Bounds& bounds) {
    const Size window = cx.window().viewport_size();
    // Must come before `place`, which needs the final size to flip or snap.
    const Size size = cx.layout().compute_detached(child_layout_, first_node_, window, false, cx.rem_size());
    const Point at = position_ ? *position_ : bounds.origin;
    const Point o = place(at, size, window, anchor_, offset_, fit_, margin_);
    child_->prepaint(cx, {o, size});
}

void Anchored::paint(FrameCx& cx) { child_->paint(cx); }

}  // namespace ui
