// Virtual lists: the height tree, the list state and the two list elements.
#include "platform/ui/list.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/detail/detached_layout.h"
#include "platform/ui/window.h"

namespace ui {

// ---------------------------------------------------------------------------
// HeightTree

void HeightTree::assign(size_t count, float height) { assign(std::vector<float>(count, height)); }

// Builds a Fenwick tree in one linear pass. Slot j, counted from 1, sums the run of heights ending
// at item j - 1, as long as the lowest set bit of j, so tree_[6] covers items 4 and 5.
void HeightTree::assign(const std::vector<float>& heights) {
    heights_ = heights;
    const size_t n = heights_.size();
    tree_.assign(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        // i & (~i + 1) isolates the lowest set bit, so j is the next slot whose run contains this
        // one. Slot i is already complete here, because the slots that feed it have smaller
        // indices.
        size_t j = i + (i & (~i + 1));
        if (j <= n) tree_[j] += tree_[i];
    }
}

// Adds the change in height to the slots that cover item i, in logarithmic time. The index is not
// checked, so i must be below the item count.
void HeightTree::set(size_t i, float h) {
    const double d = static_cast<double>(h) - heights_[i];
    heights_[i] = h;
    for (size_t j = i + 1; j < tree_.size(); j += j & (~j + 1)) tree_[j] += d;
}

// Sums the heights of the items before i by stripping the lowest set bit each step: prefix(6) is
// tree_[6] + tree_[4]. An index past the end gives the total.
double HeightTree::prefix(size_t i) const {
    double s = 0;
    for (size_t j = std::min(i, heights_.size()); j > 0; j -= j & (~j + 1)) s += tree_[j];
    return s;
}

// Finds the item that contains y by descending through powers of two, taking a run whenever it
// ends at or before y. With heights 10, 20, 30, y = 9 gives item 0, y = 10 gives item 1, and y =
// 60 or more gives the last item, 2. An empty tree returns 0, which is not a valid index.
size_t HeightTree::find(double y) const {
    const size_t n = heights_.size();
    if (n == 0) return 0;
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step; step >>= 1)
        if (pos + step <= n && tree_[pos + step] <= y) {
            pos += step;
            y -= tree_[pos];
        }
    return std::min(pos, n - 1);
}

// ---------------------------------------------------------------------------
// ListState

ListState::ListState(size_t count, float estimated_height, RenderItem render) : s_(std::make_shared<State>()) {
    // A positive estimate gives unmeasured items some extent, so prefix sums grow with the index
    // and offsets can be mapped to items.
    s_->estimate = estimated_height > 0 ? estimated_height : 1;
    s_->render = std::move(render);
    reset(count);
}

size_t ListState::item_count() const { return s_->count; }

// Every item goes back to the unmeasured estimate and the scroll position to the start. The
// viewport bounds are kept, so the scroll limit still works before the next layout.
void ListState::reset(size_t count) {
    s_->count = count;
    s_->heights.assign(count, s_->estimate);
    s_->measured.assign(count, false);
    s_->top = {};
    s_->laid_out.clear();
}

// Replaces old_count items at start by new_count unmeasured ones. Items outside the range keep
// their heights and measured flags, so they need no new measuring.
void ListState::splice(size_t start, size_t old_count, size_t new_count) {
    State& s = *s_;
    start = std::min(start, s.count);
    old_count = std::min(old_count, s.count - start);
    std::vector<float> h;
    std::vector<bool> m;
    h.reserve(s.count - old_count + new_count);
    m.reserve(h.capacity());
    for (size_t i = 0; i < start; ++i) h.push_back(s.heights.height(i)), m.push_back(s.measured[i]);
    for (size_t i = 0; i < new_count; ++i) h.push_back(s.estimate), m.push_back(false);
    for (size_t i = start + old_count; i < s.count; ++i) h.push_back(s.heights.height(i)), m.push_back(s.measured[i]);
    // Keeps the same item at the top of the view when the change lies before it: with top item 10,
    // replacing 3 items at 2 by 1 makes it item 8. A top item that was itself replaced falls back
    // to the start of the range, which clamp_top corrects if nothing is left there.
    if (s.top.item >= start + old_count) s.top.item = s.top.item - old_count + new_count;
    else if (s.top.item >= start) s.top = {start, 0};
    s.count = h.size();
    s.heights.assign(h);
    s.measured = std::move(m);
    s.laid_out.clear();
    clamp_top();
}

void ListState::remeasure(size_t index) {
    if (index >= s_->count) return;
    s_->measured[index] = false;
    s_->heights.set(index, s_->estimate);
}

ListOffset ListState::logical_scroll_top() const { return s_->top; }

void ListState::scroll_to(ListOffset top) {
    s_->top = top;
    clamp_top();
}

// Restores the rules for the scroll position: a valid item, an offset within that item's height,
// and a total offset no greater than the maximum. The index must be corrected first, since the
// offset limit reads that item's height.
void ListState::clamp_top() {
    State& s = *s_;
    if (s.count == 0) {
        s.top = {};
        return;
    }
    if (s.top.item >= s.count) s.top = {s.count - 1, 0};
    s.top.offset_in_item = std::clamp(s.top.offset_in_item, 0.0f, s.heights.height(s.top.item));
    const float off = scroll_offset(), max = max_scroll_offset();
    if (off > max) scroll_to_offset(max);
}

float ListState::scroll_offset() const {
    return static_cast<float>(s_->heights.prefix(s_->top.item)) + s_->top.offset_in_item;
}

float ListState::max_scroll_offset() const {
    const float total = total_height();
    // Until a layout has supplied a viewport height, the limit is the whole content height.
    if (!s_->bounds) return total;
    return std::max(0.0f, total - s_->bounds->height());
}

void ListState::scroll_to_offset(float px) {
    State& s = *s_;
    if (s.count == 0) {
        s.top = {};
        return;
    }
    px = std::clamp(px, 0.0f, max_scroll_offset());
    size_t item = s.heights.find(px);
    // The prefix is rounded from double to float and may land just above px, hence the floor at
    // zero. With heights 10, 20, 30, px = 25 becomes item 1 with offset 15.
    s.top = {item, std::max(0.0f, px - static_cast<float>(s.heights.prefix(item)))};
}

void ListState::scroll_by(float px) {
    if (px != 0) scroll_to_offset(scroll_offset() + px);
}

// Scrolls as little as the current heights allow: an item above the view goes to its top edge, one
// below goes to its bottom edge.
void ListState::scroll_to_reveal_item(size_t index) {
    if (index >= s_->count) return;
    const float top = item_top(index), h = s_->heights.height(index);
    const float view = s_->bounds ? s_->bounds->height() : 0;
    const float off = scroll_offset();
    if (top < off || view <= 0) scroll_to_offset(top);
    else if (top + h > off + view) scroll_to_offset(std::min(top, top + h - view));
    // The heights used above may be estimates, so the request also stays pending for
    // List::prepaint, which repeats it with measured ones.
    s_->pending_reveal = index;
}

float ListState::total_height() const { return static_cast<float>(s_->heights.total()); }

float ListState::item_top(size_t index) const { return static_cast<float>(s_->heights.prefix(index)); }

// Returns nothing for an unmeasured item, so that callers cannot mistake the estimate for a real
// height.
std::optional<float> ListState::measured_height(size_t index) const {
    if (index >= s_->count || !s_->measured[index]) return std::nullopt;
    return s_->heights.height(index);
}

std::optional<Bounds> ListState::bounds() const { return s_->bounds; }

std::optional<Bounds> ListState::item_bounds(size_t index) const {
    for (const auto& [i, b] : s_->laid_out)
        if (i == index) return b;
    return std::nullopt;
}

void ListState::set_item_height(size_t index, float height) {
    if (index >= s_->count) return;
    s_->measured[index] = true;
    // The tree is only touched when the height differs, since visible items are reported again on
    // each layout.
    if (s_->heights.height(index) != height) s_->heights.set(index, height);
}

void ListState::set_layout(const Bounds& bounds, std::vector<std::pair<size_t, Bounds>> items) {
    s_->bounds = bounds;
    s_->laid_out = std::move(items);
}

// ---------------------------------------------------------------------------
// List

AnyElement detail::layout_detached(FrameCx& cx, const TextStyle* inherited, AnyElement el, float width, float height,
                                   LayoutId& id, Size& size) {
    cx.push_text_style_ptr(inherited);
    // Taken before request_layout, so that the nodes from first to id are exactly those this
    // element adds, the range compute_detached requires.
    const auto first = static_cast<LayoutId>(cx.layout().node_count());
    cx.set_offered_size(el.get(), Size{width, height});
    id = el->request_layout(cx);
    cx.set_offered_size(nullptr, std::nullopt);
    cx.pop_text_style();
    size = cx.layout().compute_detached(id, first, {width, height}, true, cx.rem_size());
    return el;
}

namespace {
using detail::layout_detached;
}  // namespace

List::List(ListState state) : state_(std::move(state)) {}

List list(ListState state) { return List(std::move(state)); }

LayoutId List::request_layout(FrameCx& cx) {
    cx.mark_volatile();  // its items are built in prepaint
    // Items are built later, in prepaint, so the text style in force here is remembered and pushed
    // again around each of them.
    inherited_ = &cx.text_style();
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void List::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    ListState state = state_;
    listeners_ = std::make_unique<Listeners>();
    // The captured copy shares its State with state_, so scrolling in the handler moves this list.
    // The event is consumed even at either end, where nothing moves and no refresh is needed.
    listeners_->scroll_wheel.push_back({DispatchPhase::Bubble, [state](const ScrollWheelEvent& e, Window& w, App&) mutable {
        const float before = state.scroll_offset();
        state.scroll_by(-e.pixel_delta().y);
        if (state.scroll_offset() != before) w.refresh();
        w.stop_propagation();
    }});
    cx.add_hitbox(bounds.intersect(clip_), this, listeners_.get(), style_.cursor, id_.empty() ? nullptr : &id_);

    const float width = bounds.width(), height = bounds.height();
    // The new bounds must be stored before scrolling to the current top again, because that call
    // clamps against the viewport height.
    state_.set_layout(bounds, {});
    state_.scroll_to(state_.logical_scroll_top());
    // Returns the known height, or builds a temporary element just to measure it and records the
    // result for later calls.
    auto measure = [&](size_t i) {
        if (auto h = state_.measured_height(i)) return *h;
        LayoutId id;
        Size sz;
        layout_detached(cx, inherited_, state_.render_item(i, cx.window(), cx.app()), width, height, id, sz);
        state_.set_item_height(i, sz.height);
        return sz.height;
    };
    // A list scrolled to its end stays there as the items near the end are
    // measured: the last item is revealed at the bottom.
    std::optional<size_t> reveal = state_.take_pending_reveal();
    const float off0 = state_.scroll_offset();
    // Half a pixel of tolerance absorbs rounding. Requiring off0 > 0 keeps a list resting at its
    // start from being pinned to its end.
    if (!reveal && state_.item_count() > 0 && off0 > 0 && off0 >= state_.max_scroll_offset() - 0.5f)
        reveal = state_.item_count() - 1;
    if (reveal && *reveal < state_.item_count() && height > 0) {
        const size_t r = *reveal;
        const ListOffset top = state_.logical_scroll_top();
        if (r <= top.item) {
            state_.scroll_to({r, 0});
        } else {
            // y is relative to the top of the view and starts negative by the part of the top item
            // already scrolled out.
            float y = -top.offset_in_item;
            bool visible = false;
            for (size_t i = top.item; i <= r && y < height; ++i) {
                const float h = measure(i);
                if (i == r) visible = y + h <= height + 0.01f;
                y += h;
            }
            if (!visible) {
                // Measure upwards from the item until the view is full.
                float sum = 0;
                // Stays at the start of the list if all items up to r together do not fill the
                // view.
                ListOffset next{0, 0};
                for (size_t k = r + 1; k-- > 0;) {
                    sum += measure(k);
                    if (sum >= height) {
                        // Hides the excess at the top so that item r ends at the bottom edge: in a
                        // view of 100 with three items of 40, the sum reaches 120 and the offset
                        // is 20.
                        next = {k, sum - height};
                        break;
                    }
                }
                state_.scroll_to(next);
            }
        }
    }
    // A second pass when measuring showed the view past the end.
    for (int pass = 0; pass < 2; ++pass) {
        items_.clear();
        const ListOffset top = state_.logical_scroll_top();
        float y = bounds.top() - top.offset_in_item;
        for (size_t i = top.item; i < state_.item_count() && y < bounds.bottom(); ++i) {
            Item it;
            Size sz;
            it.element = layout_detached(cx, inherited_, state_.render_item(i, cx.window(), cx.app()), width, height,
                                     it.layout, sz);
            state_.set_item_height(i, sz.height);
            it.bounds = {{bounds.left(), y}, {width, sz.height}};
            y += sz.height;
            items_.push_back(std::move(it));
        }
        const float off = state_.scroll_offset();
        // Items shorter than their estimates lower the maximum offset. If the view is left
        // unfilled and the offset is now too large, it is clamped and the items are laid out again
        // from the new top.
        if (y >= bounds.bottom() || off <= 0 || off <= state_.max_scroll_offset()) break;
        state_.scroll_to_offset(off);
    }
    std::vector<std::pair<size_t, Bounds>> laid;
    const size_t first = state_.logical_scroll_top().item;
    for (size_t k = 0; k < items_.size(); ++k) laid.emplace_back(first + k, items_[k].bounds);
    state_.set_layout(bounds, std::move(laid));
    if (!id_.empty())
        cx.record(id_, {bounds, clip_, &style_, inherited_, this, cx.hovered(bounds), {width, state_.total_height()}});

    cx.push_clip(bounds);
    // Prepainting waits until the passes are over, so items discarded by a first pass are never
    // prepainted.
    for (Item& it : items_) it.element->prepaint(cx, it.bounds);
    cx.pop_clip();
}

void List::paint(FrameCx& cx) {
    if (!style_.visible || style_.display == Display::None) return;
    Painter& p = cx.painter();
    p.push_clip(bounds_);
    for (Item& it : items_) it.element->paint(cx);
    p.pop_clip();
}

// Only items laid out by the last prepaint have elements, so text outside the view is not
// collected.
void List::collect_text(std::string& out) const {
    for (const Item& it : items_) it.element->collect_text(out);
}

// ---------------------------------------------------------------------------
// UniformList

UniformList::UniformList(size_t count, RenderRange render) : count_(count), render_(std::move(render)) {}

UniformList uniform_list(size_t count, UniformList::RenderRange render) {
    return UniformList(count, std::move(render));
}

LayoutId UniformList::request_layout(FrameCx& cx) {
    cx.mark_volatile();  // its items are built in prepaint
    inherited_ = &cx.text_style();
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void UniformList::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    ScrollHandle handle = scroll_;
    listeners_ = std::make_unique<Listeners>();
    listeners_->scroll_wheel.push_back({DispatchPhase::Bubble, [handle](const ScrollWheelEvent& e, Window& w, App&) mutable {
        const Point before = handle.offset();
        handle.scroll_by({0, -e.pixel_delta().y});
        if (!(handle.offset() == before)) w.refresh();
        w.stop_propagation();
    }});
    cx.add_hitbox(bounds.intersect(clip_), this, listeners_.get(), style_.cursor, id_.empty() ? nullptr : &id_);
    items_.clear();
    range_ = {0, 0};
    const float width = bounds.width(), view = bounds.height();
    float item_h = 0;
    if (count_ > 0) {
        // Item 0 is built only to be measured; its height stands for every item, and the element
        // is then dropped.
        std::vector<AnyElement> probe = render_(0, 1, cx.window(), cx.app());
        if (!probe.empty()) {
            LayoutId id;
            Size sz;
            layout_detached(cx, inherited_, std::move(probe[0]), width, view, id, sz);
            item_h = sz.height;
        }
    }
    const float content = item_h * static_cast<float>(count_);
    scroll_.set_layout(bounds, {width, content}, {0, content - view});
    if (auto reveal = scroll_.take_pending_item(); reveal && item_h > 0 && *reveal < count_) {
        const float top = item_h * static_cast<float>(*reveal), off = scroll_.offset().y;
        if (top < off) scroll_.set_offset({0, top});
        else if (top + item_h > off + view) scroll_.set_offset({0, top + item_h - view});
    }
    // Recorded before the early returns, so a list with no items to show is still recorded.
    if (!id_.empty()) cx.record(id_, {bounds, clip_, &style_, inherited_, this, cx.hovered(bounds), {width, content}});
    if (item_h <= 0) return;
    const float off = scroll_.offset().y;
    // The half-open range includes partly visible items. With item height 20, offset 30 and view
    // 100, first is 1 and last is ceil(6.5) = 7.
    const auto first = static_cast<size_t>(std::floor(off / item_h));
    const size_t last = std::min(count_, static_cast<size_t>(std::ceil((off + view) / item_h)));
    if (first >= last) return;
    range_ = {first, last};
    std::vector<AnyElement> els = render_(first, last, cx.window(), cx.app());
    cx.push_clip(bounds);
    for (size_t k = 0; k < els.size(); ++k) {
        LayoutId id;
        Size sz;
        AnyElement el = layout_detached(cx, inherited_, std::move(els[k]), width, view, id, sz);
        // Computed from the index instead of a running sum, so rounding errors do not build up. In
        // the same example item 1 starts 10 above the top of the list.
        const float y = bounds.top() + item_h * static_cast<float>(first + k) - off;
        el->prepaint(cx, {{bounds.left(), y}, {width, item_h}});
        items_.push_back(std::move(el));
    }
    cx.pop_clip();
}

void UniformList::paint(FrameCx& cx) {
    if (!style_.visible || style_.display == Display::None) return;
    Painter& p = cx.painter();
    p.push_clip(bounds_);
    for (AnyElement& el : items_) el->paint(cx);
    p.pop_clip();
}

void UniformList::collect_text(std::string& out) const {
    for (const AnyElement& el : items_) el->collect_text(out);
}

}  // namespace ui
