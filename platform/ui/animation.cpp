// Easing functions and the animation element.
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/window.h"

namespace ui {

// The plain easing curves map 0 to 0 and 1 to 1, so an animation starts and ends on its exact end
// values whichever curve shapes it.
float linear(float t) { return t; }
float quadratic(float t) { return t * t; }
float ease_in_out(float t) { return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2; }
float ease_out_quint(float t) { return 1 - std::pow(1 - t, 5.0f); }

Easing pulsating_between(float lo, float hi) {
    return [lo, hi](float t) {
        // The wave is 0 at t = 0, 1 at t = 0.5 and 0 again at t = 1, so a repeating animation
        // wraps without a jump.
        const float wave = 0.5f - 0.5f * std::cos(t * 2 * 3.14159265358979f);
        return lo + (hi - lo) * wave;
    };
}

namespace {
struct AnimationStart {
    Duration at;
};
}  // namespace

LayoutId AnimationElement::request_layout(FrameCx& cx) {
    cx.mark_volatile();
    Window& w = cx.window();
    const Duration now = cx.app().dispatcher().now();
    auto start = w.keyed_state<AnimationStart>("animation:" + id_.to_string(), [&] { return AnimationStart{now}; });
    // At least one tick, so a zero duration does not divide by zero.
    const double total = static_cast<double>(std::max<Duration::rep>(1, animation_.duration.count()));
    double t = static_cast<double>((now - start->at).count()) / total;
    bool running = true;
    if (animation_.repeat) {
        // Keeps the fraction of the current run: 2.25 runs become 0.25.
        t = t - std::floor(t);
    } else if (t >= 1) {
        t = 1;
        running = false;
    }
    // The frame that reaches t = 1 asks for no successor, which ends a non-repeating animation.
    if (running) w.request_animation_frame();
    const float eased = animation_.easing ? animation_.easing(static_cast<float>(t)) : static_cast<float>(t);
    child_ = build_(eased);
    // The later phases dereference child_ unchecked, so a null build result becomes an empty div.
    if (!child_) child_ = div().into_any();
    return child_->request_layout(cx);
}

void Rotated::paint(FrameCx& cx) {
    if (radians_ == 0) {
        child_->paint(cx);
        return;
    }
    Painter& p = cx.painter();
    const float x = bounds_.origin.x + bounds_.size.width / 2, y = bounds_.origin.y + bounds_.size.height / 2;
    // The rotation sits between a shift by the centre and its inverse, which keeps the centre in
    // place. The centre comes from bounds_, so prepaint must have run.
    p.push_transform(Transform::translate(x, y).then(Transform::rotate(radians_).then(Transform::translate(-x, -y))));
    child_->paint(cx);
    p.pop_transform();
}

}  // namespace ui
