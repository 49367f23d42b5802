// Row lists: a virtual list of very many items (ten million and more) whose
// heights are one default plus a few exceptions, as a sheet's rows are.
// Positions are f64 pixels (an f32 offset loses whole pixels past about
// sixteen million), and the prefix sums run over the exceptions only, so the
// state holds nothing per item: a list of ten million rows with a handful of
// custom heights is a few hundred bytes.
//
// The scroll position is the top item's index plus an offset into it, so
// height changes of items above the view do not move what is shown. The
// `RowList` element renders, lays out and paints only the items in view and
// records the bounds of its last layout.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/element.h"

namespace ui {

// The item at the top of a row list and how far (px) it is scrolled out.
struct RowListTop {
    size_t item = 0;
    double offset = 0;
    friend bool operator==(const RowListTop& a, const RowListTop& b) = default;
};

class RowListState {
public:
    // `default_height` is raised to at least 1 px.
    explicit RowListState(size_t count = 0, double default_height = 20);

    size_t item_count() const { return s_->count; }
    // Keeps the top item (clamped) and the exceptions below the new count.
    void set_item_count(size_t count);

    double default_height() const { return s_->default_height; }
    void set_default_height(double h);
    // Height exceptions: an item whose height is not the default.
    void set_height(size_t index, double h);
    void clear_height(size_t index);
    // Replaces the default and every exception at once; a no-op (the cache
    // kept) when nothing differs.
    void set_heights(double default_height, const std::vector<std::pair<size_t, double>>& exceptions);
    size_t exception_count() const { return s_->heights.size(); }

    double height(size_t index) const;
    // The summed heights of items [0, index).
    double item_top(size_t index) const;
    double total_height() const { return item_top(s_->count); }
    // The item whose span holds `y` (the last item past the end, 0 for an
    // empty list).
    size_t item_at(double y) const;

    RowListTop logical_scroll_top() const { return s_->top; }
    void scroll_to(RowListTop top);
    // Pixels from the top of the first item to the top of the view.
    double scroll_offset() const;
    // The total height less the view's (the total before the first layout).
    double max_scroll_offset() const;
    void scroll_to_offset(double px);
    // Positive amounts move the view towards later items.
    void scroll_by(double px);
    // Scrolls as little as needed to show the whole item (its top when it
    // is taller than the view); applied again at the next layout, whose
    // bounds may differ (and before the first layout only there).
    void scroll_to_reveal_item(size_t index);
    // The item is rendered and measured at the next layout, in view or
    // not; its measured height becomes its height.
    void remeasure(size_t index);
    const std::vector<size_t>& remeasure_pending() const { return s_->remeasure; }

    // The list's bounds at its last layout, and those of an item laid out
    // there.
    std::optional<Bounds> bounds() const { return s_->bounds; }
    std::optional<Bounds> item_bounds(size_t index) const;
    // Items [first, end) of the last layout.
    std::pair<size_t, size_t> laid_out_range() const;

    // What the state holds on the heap (and in itself), in bytes.
    size_t memory_bytes() const;

    friend bool operator==(const RowListState& a, const RowListState& b) { return a.s_ == b.s_; }

    // Used by the element while it lays out.
    void set_layout(const Bounds& bounds, std::vector<std::pair<size_t, Bounds>> items);
    std::optional<size_t> take_pending_reveal() {
        auto r = s_->pending_reveal;
        s_->pending_reveal.reset();
        return r;
    }
    std::vector<size_t> take_remeasure() { return std::exchange(s_->remeasure, {}); }
    void reveal_in_view(size_t index, double view_height);

private:
    // One exception with the top of its item.
    struct Exception {
        size_t index;
        double top;
        double height;
    };
    struct State {
        size_t count = 0;
        double default_height = 20;
        std::map<size_t, double> heights;
        mutable std::vector<Exception> prefix;  // by index; rebuilt when stale
        mutable bool prefix_stale = false;
        RowListTop top;
        std::optional<Bounds> bounds;
        std::vector<std::pair<size_t, Bounds>> laid_out;
        std::optional<size_t> pending_reveal;
        std::vector<size_t> remeasure;
    };
    const std::vector<Exception>& prefix() const;
    void clamp_top();
    std::shared_ptr<State> s_;
};

class RowList : public StyledElement<RowList> {
public:
    using RenderItem = std::function<AnyElement(size_t index, Window&, App&)>;
    RowList(RowListState state, RenderItem render);
    RowList(RowList&&) = default;

    // The wheel goes on to the elements under the list instead of scrolling
    // it, for a parent that applies its own wheel rule (and scrolls the list
    // through its state).
    RowList& pass_wheel() & {
        pass_wheel_ = true;
        return *this;
    }
    RowList&& pass_wheel() && { return std::move(this->pass_wheel()); }

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override;

private:
    struct Item {
        AnyElement element;
        Bounds bounds;
    };
    RowListState state_;
    RenderItem render_;
    bool pass_wheel_ = false;
    std::unique_ptr<Listeners> listeners_;
    const TextStyle* inherited_ = nullptr;
    std::vector<Item> items_;
    Bounds clip_;
};

RowList row_list(RowListState state, RowList::RenderItem render);

}  // namespace ui
