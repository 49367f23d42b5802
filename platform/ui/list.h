// Virtual lists. `ListState` holds a list of many items (100,000 and more)
// of varying height: heights live in a Fenwick tree, items not yet measured
// count with an estimate, and the scroll position is the top item's index
// plus an offset into it, so items above the view that change height do not
// move what is shown. The `List` element renders, measures and paints only
// the items in view. `UniformList` renders ranges of equally tall items.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/scroll.h"

namespace ui {

// Prefix sums of item heights.
class HeightTree {
public:
    void assign(size_t count, float height);
    void assign(const std::vector<float>& heights);
    size_t size() const { return heights_.size(); }
    float height(size_t i) const { return heights_[i]; }
    void set(size_t i, float h);
    // The sum of the heights of items [0, i).
    double prefix(size_t i) const;
    double total() const { return prefix(heights_.size()); }
    // The item whose span holds `y` (the last item for y past the end; 0
    // for an empty tree).
    size_t find(double y) const;

private:
    std::vector<float> heights_;
    std::vector<double> tree_;  // 1-based Fenwick tree
};

struct ListOffset {
    size_t item = 0;
    float offset_in_item = 0;
    friend bool operator==(const ListOffset& a, const ListOffset& b) = default;
};

class ListState {
public:
    using RenderItem = std::function<AnyElement(size_t index, Window&, App&)>;

    ListState(size_t count, float estimated_height, RenderItem render);

    size_t item_count() const;
    // Forgets every height and scrolls to the top.
    void reset(size_t count);
    // Replaces `old_count` items at `start` by `new_count` unmeasured ones.
    // The view stays on the item it showed (or on the splice when that item
    // was replaced).
    void splice(size_t start, size_t old_count, size_t new_count);
    // The item is measured again at the next layout; until then it counts
    // with the estimate.
    void remeasure(size_t index);

    ListOffset logical_scroll_top() const;
    void scroll_to(ListOffset top);
    // Positive amounts move the view towards later items.
    void scroll_by(float px);
    // Pixels from the top of the first item to the top of the view.
    void scroll_to_offset(float px);
    float scroll_offset() const;
    float max_scroll_offset() const;
    // Scrolls as little as needed to show the whole item (its top when it
    // is taller than the view). Estimated heights place it at once; the
    // next layout measures the items around it and places it exactly.
    void scroll_to_reveal_item(size_t index);

    float total_height() const;
    float item_top(size_t index) const;
    std::optional<float> measured_height(size_t index) const;
    // The list's bounds at its last layout, and an item's there (when it
    // was laid out).
    std::optional<Bounds> bounds() const;
    std::optional<Bounds> item_bounds(size_t index) const;

    // Used by the element while it lays out.
    void set_item_height(size_t index, float height);
    AnyElement render_item(size_t index, Window& w, App& app) const { return s_->render(index, w, app); }
    void set_layout(const Bounds& bounds, std::vector<std::pair<size_t, Bounds>> items);
    std::optional<size_t> take_pending_reveal() {
        auto r = s_->pending_reveal;
        s_->pending_reveal.reset();
        return r;
    }

private:
    struct State {
        size_t count = 0;
        float estimate = 20;
        RenderItem render;
        HeightTree heights;
        std::vector<bool> measured;
        ListOffset top;
        std::optional<Bounds> bounds;
        std::vector<std::pair<size_t, Bounds>> laid_out;
        std::optional<size_t> pending_reveal;
    };
    void clamp_top();
    std::shared_ptr<State> s_;
};

class List : public StyledElement<List> {
public:
    explicit List(ListState state);
    List(List&&) = default;

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override;

private:
    struct Item {
        AnyElement element;
        LayoutId layout = 0;
        Bounds bounds;
    };
    ListState state_;
    std::unique_ptr<Listeners> listeners_;
    const TextStyle* inherited_ = nullptr;
    std::vector<Item> items_;
    Bounds clip_;
};

List list(ListState state);

// A list of `count` items all as tall as the first, rendered a visible range
// at a time: `render(first, last)` returns the elements of [first, last).
class UniformList : public StyledElement<UniformList> {
public:
    using RenderRange = std::function<std::vector<AnyElement>(size_t first, size_t last, Window&, App&)>;
    UniformList(size_t count, RenderRange render);
    UniformList(UniformList&&) = default;
    UniformList& track_scroll(const ScrollHandle& h) & {
        scroll_ = h;
        return *this;
    }
    UniformList&& track_scroll(const ScrollHandle& h) && { return std::move(this->track_scroll(h)); }
    // The range rendered in the last layout.
    std::pair<size_t, size_t> rendered_range() const { return range_; }

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override;

private:
    size_t count_;
    RenderRange render_;
    ScrollHandle scroll_;
    std::unique_ptr<Listeners> listeners_;
    const TextStyle* inherited_ = nullptr;
    std::vector<AnyElement> items_;
    std::pair<size_t, size_t> range_{0, 0};
    Bounds clip_;
};

UniformList uniform_list(size_t count, UniformList::RenderRange render);

}  // namespace ui
