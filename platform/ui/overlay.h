// Overlays. `deferred(e)` lays `e` out in place but prepaints and paints it
// after the rest of the frame, so it lies above later siblings (and takes
// the pointer first); higher priorities paint later. `anchored()` places its
// child at a point in the window (or where the anchored element itself
// lies) by one of its corners, with an offset, sized to its content and kept
// inside the window: snapped back with a margin, or flipped to the other
// side of the point.
#pragma once

#include <optional>

#include "platform/ui/element.h"

namespace ui {

class Deferred : public Element {
public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred(Deferred&&) = default;
    Deferred& priority(int p) & {
        priority_ = p;
        return *this;
    }
    Deferred&& priority(int p) && { return std::move(this->priority(p)); }
    AnyElement into_any() { return std::make_unique<Deferred>(std::move(*this)); }

    LayoutId request_layout(FrameCx& cx) override { return child_->request_layout(cx); }
    void prepaint(FrameCx& cx, const Bounds& bounds) override { cx.defer(child_.get(), bounds, priority_); }
    void paint(FrameCx&) override {}
    void collect_text(std::string& out) const override { child_->collect_text(out); }

private:
    AnyElement child_;
    int priority_ = 0;
};

template <class E>
Deferred deferred(E&& e) {
    return Deferred(::ui::into_any(std::forward<E>(e)));
}

enum class Corner : unsigned char { TopLeft, TopRight, BottomLeft, BottomRight };
enum class AnchoredFit : unsigned char { SnapToWindow, SwitchAnchor };

class Anchored : public Element {
public:
    Anchored() = default;
    Anchored(Anchored&&) = default;

    // In window coordinates; where the element lies in the layout when unset.
    Anchored& position(Point p) & { position_ = p; return *this; }
    // The child's corner that sits at the position.
    Anchored& anchor(Corner c) & { anchor_ = c; return *this; }
    Anchored& offset(Point d) & { offset_ = d; return *this; }
    Anchored& snap_to_window_with_margin(float margin) & {
        fit_ = AnchoredFit::SnapToWindow;
        margin_ = margin;
        return *this;
    }
    // Flips to the other side of the position when the child would cross
    // a window edge (then snaps, should it still not fit).
    Anchored& switch_anchor(float margin = 0) & {
        fit_ = AnchoredFit::SwitchAnchor;
        margin_ = margin;
        return *this;
    }
    template <class E>
    Anchored& child(E&& e) & {
        child_ = ::ui::into_any(std::forward<E>(e));
        return *this;
    }
    Anchored&& position(Point p) && { return std::move(this->position(p)); }
    Anchored&& anchor(Corner c) && { return std::move(this->anchor(c)); }
    Anchored&& offset(Point d) && { return std::move(this->offset(d)); }
    Anchored&& snap_to_window_with_margin(float m) && { return std::move(this->snap_to_window_with_margin(m)); }
    Anchored&& switch_anchor(float m = 0) && { return std::move(this->switch_anchor(m)); }
    VX_UI_RVALUE_CHAIN(Anchored, child)
    AnyElement into_any() { return std::make_unique<Anchored>(std::move(*this)); }

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override {
        if (child_) child_->collect_text(out);
    }

    // Where a child of `size` lands in a window of `window`.
    static Point place(Point at, Size size, Size window, Corner anchor, Point offset, AnchoredFit fit, float margin);

private:
    std::optional<Point> position_;
    Corner anchor_ = Corner::TopLeft;
    Point offset_;
    AnchoredFit fit_ = AnchoredFit::SnapToWindow;
    float margin_ = 0;
    AnyElement child_;
    LayoutId child_layout_ = 0;
    LayoutId first_node_ = 0;
    LayoutId layout_id_ = 0;
};

inline Anchored anchored() { return Anchored(); }

}  // namespace ui
