// Animations: an element rebuilt each frame from a value that runs from 0
// to 1 over a duration (once, or looping), shaped by an easing function.
// Time is the dispatcher's clock (the fake clock under TestDispatcher); the
// start time is kept per window under the element's id, so re-renders do
// not restart it. While it runs the window asks for a frame every 16 ms.
#pragma once

#include <functional>

#include "platform/ui/element.h"
#include "platform/ui/executor.h"

namespace ui {

using Easing = std::function<float(float)>;

float linear(float t);
float quadratic(float t);
float ease_in_out(float t);
float ease_out_quint(float t);
// 0 → 1 → 0 over one run, then between `lo` and `hi`.
Easing pulsating_between(float lo, float hi);

struct Animation {
    Duration duration;
    bool repeat = false;
    Easing easing = linear;

    explicit Animation(Duration d) : duration(d) {}
    Animation& repeating() {
        repeat = true;
        return *this;
    }
    Animation& with_easing(Easing e) {
        easing = std::move(e);
        return *this;
    }
};

class AnimationElement : public Element {
public:
    using Build = std::function<AnyElement(float delta)>;
    AnimationElement(ElementId id, Animation animation, Build build)
        : id_(std::move(id)), animation_(std::move(animation)), build_(std::move(build)) {}
    AnimationElement(AnimationElement&&) = default;
    AnyElement into_any() { return std::make_unique<AnimationElement>(std::move(*this)); }

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override { child_->prepaint(cx, bounds); }
    void paint(FrameCx& cx) override { child_->paint(cx); }
    void collect_text(std::string& out) const override {
        if (child_) child_->collect_text(out);
    }

private:
    ElementId id_;
    Animation animation_;
    Build build_;
    AnyElement child_;
};

// An element drawn turned about the centre of its bounds by `radians`
// (clockwise on screen); layout and hit boxes stay those of the child. The
// turning spinner of a looping animation is one.
class Rotated : public Element {
public:
    Rotated(float radians, AnyElement child) : radians_(radians), child_(std::move(child)) {}
    Rotated(Rotated&&) = default;
    AnyElement into_any() { return std::make_unique<Rotated>(std::move(*this)); }

    LayoutId request_layout(FrameCx& cx) override { return child_->request_layout(cx); }
    void prepaint(FrameCx& cx, const Bounds& bounds) override {
        bounds_ = bounds;
        child_->prepaint(cx, bounds);
    }
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override { child_->collect_text(out); }
    float radians() const { return radians_; }

private:
    float radians_ = 0;
    AnyElement child_;
    Bounds bounds_;
};

// `build(delta)` makes the element for the eased progress `delta`.
inline AnimationElement with_animation(ElementId id, Animation animation, AnimationElement::Build build) {
    return AnimationElement(std::move(id), std::move(animation), std::move(build));
}

}  // namespace ui
