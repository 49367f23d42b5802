// Scroll-area bars: a thin bar over the right (vertical) or bottom
// (horizontal) edge of a scrolling element, showing its scroll handle's
// position; the thumb drags the view and a press on the track brings the
// thumb's middle to it. The bar reads the handle's last layout, so it
// follows a frame behind a change of content size. It is hidden while the
// content fits.
//
// Element ids, for a bar "b": "b" (the track), "b-thumb".
#pragma once

#include <string>

#include "platform/ui/scroll.h"
#include "platform/widgets/theme.h"

namespace widgets {

enum class ScrollAxis : unsigned char { Vertical, Horizontal };

inline constexpr float kScrollbarWidth = 8;
inline constexpr float kMinThumb = 20;

class Scrollbar : public Composite {
public:
    Scrollbar(std::string id, ui::ScrollHandle handle, ScrollAxis axis)
        : id_(std::move(id)), handle_(std::move(handle)), axis_(axis) {}
    Scrollbar(Scrollbar&&) = default;
    ui::AnyElement into_any() { return std::make_unique<Scrollbar>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_;
    ui::ScrollHandle handle_;
    ScrollAxis axis_;
};

// Where the thumb lies along a track of `track` px: {start, length}.
std::pair<float, float> thumb_span(float track, float visible, float content, float offset, float max_offset);

// `content` in a vertically scrolling box with a bar; ids "<id>" (the box),
// "<id>-content" (the scrolling element) and "<id>-bar".
ui::AnyElement scroll_area(const std::string& id, const ui::ScrollHandle& handle, ui::AnyElement content);

}  // namespace widgets
