// Scroll handles: the scroll position of an overflow-scroll element (or a
// uniform list), shared between the element that scrolls and the code that
// reads or moves it. Offsets are clamped at the element's next layout to
// what its content allows.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/ui/geometry.h"

namespace ui {

class ScrollHandle {
public:
    ScrollHandle() : s_(std::make_shared<State>()) {}

    // How far the content is scrolled: positive x and y move the view
    // right and down.
    Point offset() const { return s_->offset; }
    void set_offset(Point p) { s_->offset = clamp(p); }
    void scroll_by(Point d) { set_offset(s_->offset + d); }
    // The element's bounds and its content's extent at its last layout.
    Bounds bounds() const { return s_->bounds; }
    Size content_size() const { return s_->content; }
    Point max_offset() const { return s_->max; }
    // Brings item `index` into view at the next layout: a uniform list's
    // item, or the child of that index of a scrolling div.
    void scroll_to_item(size_t index) { s_->pending_item = index; }
    // Scrolls to the end of the content as it is at the next layout.
    void scroll_to_end() { s_->pending_end = true; }
    // Whether the view shows the end of the content (within a pixel).
    bool at_end() const { return !s_->laid_out || s_->offset.y >= s_->max.y - 1; }

    // Called by the scrolling element at layout.
    void set_layout(const Bounds& bounds, Size content, Point max) {
        s_->bounds = bounds;
        s_->content = content;
        s_->max = {std::max(0.0f, max.x), std::max(0.0f, max.y)};
        s_->laid_out = true;
        if (s_->pending_end) s_->offset.y = s_->max.y;
        s_->pending_end = false;
        s_->offset = clamp(s_->offset);
    }
    std::optional<size_t> take_pending_item() {
        auto p = s_->pending_item;
        s_->pending_item.reset();
        return p;
    }

    friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.s_ == b.s_; }

private:
    struct State {
        Point offset;
        Bounds bounds;
        Size content;
        Point max;
        bool laid_out = false;
        bool pending_end = false;
        std::optional<size_t> pending_item;
    };
    Point clamp(Point p) const {
        p.x = std::max(0.0f, p.x);
        p.y = std::max(0.0f, p.y);
        if (s_->laid_out) {
            p.x = std::min(p.x, s_->max.x);
            p.y = std::min(p.y, s_->max.y);
        }
        return p;
    }
    std::shared_ptr<State> s_;
};

}  // namespace ui
