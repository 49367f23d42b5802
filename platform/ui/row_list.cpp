// Row lists: the state with its sparse heights, and the element.
#include "platform/ui/row_list.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/detail/detached_layout.h"
#include "platform/ui/window.h"

namespace ui {

// ---------------------------------------------------------------------------
// RowListState

RowListState::RowListState(size_t count, double default_height) : s_(std::make_shared<State>()) {
    s_->count = count;
    // The floor of 1 keeps the default height positive, since item_at divides by it.
    s_->default_height = std::max(1.0, default_height);
}

void RowListState::set_item_count(size_t count) {
    State& s = *s_;
    if (s.count == count) return;
    s.count = count;
    // The map is ordered by index, so everything from lower_bound(count) on belongs to items that
    // no longer exist.
    s.heights.erase(s.heights.lower_bound(count), s.heights.end());
    s.prefix_stale = true;
    std::erase_if(s.remeasure, [count](size_t i) { return i >= count; });
    // Bounds from the last layout are dropped, so item_bounds answers nullopt until the next
    // set_layout.
    s.laid_out.clear();
    clamp_top();
}

void RowListState::set_default_height(double h) {
    h = std::max(1.0, h);
    if (h == s_->default_height) return;
    s_->default_height = h;
    // Stored exceptions stay, even one equal to the new default; it then adds nothing to the sums
    // in prefix().
    s_->prefix_stale = true;
    clamp_top();
}

void RowListState::set_height(size_t index, double h) {
    State& s = *s_;
    if (index >= s.count) return;
    h = std::max(0.0, h);
    auto it = s.heights.find(index);
    // A height equal to the default is not stored, so the map's size follows the number of unusual
    // rows, not the item count.
    if (h == s.default_height) {
        if (it == s.heights.end()) return;
        s.heights.erase(it);
    } else if (it != s.heights.end()) {
        if (it->second == h) return;
        it->second = h;
    } else {
        s.heights.emplace(index, h);
    }
    // The scroll top is not clamped here: prepaint calls this while walking down from the top, and
    // corrects the scroll afterwards.
    s.prefix_stale = true;
}

void RowListState::clear_height(size_t index) {
    if (s_->heights.erase(index)) s_->prefix_stale = true;
}

void RowListState::set_heights(double default_height, const std::vector<std::pair<size_t, double>>& exceptions) {
    State& s = *s_;
    default_height = std::max(1.0, default_height);
    // The new map is built aside, so that passing the same heights again returns early and leaves
    // the prefix and scroll position alone.
    std::map<size_t, double> next;
    for (const auto& [i, h] : exceptions)
        if (i < s.count && std::max(0.0, h) != default_height) next[i] = std::max(0.0, h);
    if (default_height == s.default_height && next == s.heights) return;
    s.default_height = default_height;
    s.heights = std::move(next);
    s.prefix_stale = true;
    clamp_top();
}

// Rebuilds the cached tops of the exceptions on demand, so many height changes cost one pass at
// the next query. With default 20 and heights {2: 50, 5: 10}, item 2 starts at 40 and leaves extra
// at 30, so item 5 starts at 5 * 20 + 30 = 130. The returned reference reflects the heights only
// until they change again.
const std::vector<RowListState::Exception>& RowListState::prefix() const {
    State& s = *s_;
    if (!s.prefix_stale) return s.prefix;
    s.prefix.clear();
    s.prefix.reserve(s.heights.size());
    double extra = 0;  // what the exceptions so far add to (or take from) the default
    for (const auto& [i, h] : s.heights) {
        s.prefix.push_back({i, static_cast<double>(i) * s.default_height + extra, h});
        extra += h - s.default_height;
    }
    s.prefix_stale = false;
    return s.prefix;
}

double RowListState::height(size_t index) const {
    auto it = s_->heights.find(index);
    return it == s_->heights.end() ? s_->default_height : it->second;
}

// Finds the last exception before index and adds default rows after it. With default 20 and
// heights {2: 50, 5: 10}, item 7 starts at 130 + 10 + 1 * 20 = 160. An index of count or more
// gives the end of the last item.
double RowListState::item_top(size_t index) const {
    index = std::min(index, s_->count);
    const auto& p = prefix();
    auto it = std::lower_bound(p.begin(), p.end(), index, [](const Exception& e, size_t i) { return e.index < i; });
    if (it == p.begin()) return static_cast<double>(index) * s_->default_height;
    const Exception& e = *(it - 1);
    return e.top + e.height + static_cast<double>(index - e.index - 1) * s_->default_height;
}

size_t RowListState::item_at(double y) const {
    const State& s = *s_;
    // Written as a negation so that NaN also lands on item 0.
    if (s.count == 0 || !(y > 0)) return 0;
    const auto& p = prefix();
    // The last exception whose item starts at or above y.
    auto it = std::upper_bound(p.begin(), p.end(), y, [](double v, const Exception& e) { return v < e.top; });
    size_t item;
    size_t limit = s.count - 1;
    // The answer has to lie before the next exception, as that one starts below y.
    if (it != p.end() && it->index > 0) limit = std::min(limit, it->index - 1);
    if (it == p.begin()) {
        // The quotient is capped while still a double, because converting one too large for size_t
        // is undefined.
        item = static_cast<size_t>(std::min(std::floor(y / s.default_height), static_cast<double>(s.count)));
    } else {
        const Exception& e = *(it - 1);
        // Distance past the end of the exception; negative means y is inside it. With default 20
        // and item 2 covering 40 to 90, y = 95 gives 5, hence item 3.
        const double below = y - (e.top + e.height);
        if (below < 0) return std::min(e.index, s.count - 1);
        item = e.index + 1 +
               static_cast<size_t>(std::min(std::floor(below / s.default_height), static_cast<double>(s.count)));
    }
    // Rounding may land past the next exception, which starts at or below y.
    if (it != p.end() && item >= it->index) item = it->index > 0 ? it->index - 1 : 0;
    return std::min(item, limit);
}

// Brings the top back into range after the count, heights or view change. The item is fixed first,
// as height() and scroll_offset() depend on it. Shrinking 100 rows of 20 to 10 in a view of 100
// moves a top at item 50 to item 9 (offset 180), then back to the maximum of 100, item 5.
void RowListState::clamp_top() {
    State& s = *s_;
    if (s.count == 0) {
        s.top = {};
        return;
    }
    if (s.top.item >= s.count) s.top = {s.count - 1, 0};
    s.top.offset = std::clamp(s.top.offset, 0.0, height(s.top.item));
    if (scroll_offset() > max_scroll_offset()) scroll_to_offset(max_scroll_offset());
}

void RowListState::scroll_to(RowListTop top) {
    s_->top = top;
    clamp_top();
}

double RowListState::scroll_offset() const { return item_top(s_->top.item) + s_->top.offset; }

double RowListState::max_scroll_offset() const {
    const double total = total_height();
    // Without a layout there is no view height to subtract; prepaint clamps again once the bounds
    // are set.
    if (!s_->bounds) return total;
    return std::max(0.0, total - static_cast<double>(s_->bounds->height()));
}

void RowListState::scroll_to_offset(double px) {
    State& s = *s_;
    if (s.count == 0) {
        s.top = {};
        return;
    }
    // Catches NaN as well as negative offsets.
    if (!(px > 0)) px = 0;
    px = std::min(px, max_scroll_offset());
    const size_t item = item_at(px);
    s.top = {item, std::clamp(px - item_top(item), 0.0, height(item))};
}

void RowListState::scroll_by(double px) {
    if (px != 0) scroll_to_offset(scroll_offset() + px);
}

// Scrolls as little as needed. With the view at 0 to 100, an item at 150 of height 30 scrolls to
// 80, so its bottom meets the view's bottom. One of height 140 would give 190, and min() aligns
// its top at 150 instead.
void RowListState::reveal_in_view(size_t index, double view) {
    if (index >= s_->count) return;
    const double top = item_top(index), h = height(index), off = scroll_offset();
    if (top < off || view <= 0) scroll_to_offset(top);
    else if (top + h > off + view) scroll_to_offset(std::min(top, top + h - view));
}

void RowListState::scroll_to_reveal_item(size_t index) {
    if (index >= s_->count) return;
    // Before the first layout the view's height is unknown: the layout
    // reveals the item.
    if (s_->bounds) reveal_in_view(index, s_->bounds->height());
    // Kept even after scrolling at once, because prepaint may remeasure rows first and then has to
    // reveal against the new heights.
    s_->pending_reveal = index;
}

void RowListState::remeasure(size_t index) {
    if (index >= s_->count) return;
    auto& r = s_->remeasure;
    if (std::find(r.begin(), r.end(), index) == r.end()) r.push_back(index);
}

std::optional<Bounds> RowListState::item_bounds(size_t index) const {
    for (const auto& [i, b] : s_->laid_out)
        if (i == index) return b;
    return std::nullopt;
}

// Half-open range: items 3 to 7 give {3, 8}. It relies on laid_out being contiguous and ascending,
// as prepaint builds it.
std::pair<size_t, size_t> RowListState::laid_out_range() const {
    if (s_->laid_out.empty()) return {0, 0};
    return {s_->laid_out.front().first, s_->laid_out.back().first + 1};
}

size_t RowListState::memory_bytes() const {
    const State& s = *s_;
    // A map node holds the pair and three links with a colour.
    constexpr size_t kMapNode = sizeof(std::pair<const size_t, double>) + 4 * sizeof(void*);
    return sizeof(State) + s.heights.size() * kMapNode + s.prefix.capacity() * sizeof(Exception) +
           s.laid_out.capacity() * sizeof(std::pair<size_t, Bounds>) + s.remeasure.capacity() * sizeof(size_t);
}

void RowListState::set_layout(const Bounds& bounds, std::vector<std::pair<size_t, Bounds>> items) {
    s_->bounds = bounds;
    s_->laid_out = std::move(items);
}

// ---------------------------------------------------------------------------
// RowList

RowList::RowList(RowListState state, RenderItem render) : state_(std::move(state)), render_(std::move(render)) {}

RowList row_list(RowListState state, RowList::RenderItem render) { return RowList(std::move(state), std::move(render)); }

LayoutId RowList::request_layout(FrameCx& cx) {
    cx.mark_volatile();  // its items are built in prepaint
    // The items are laid out detached from this node, so the text style they inherit is kept for
    // prepaint.
    inherited_ = &cx.text_style();
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void RowList::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    listeners_ = std::make_unique<Listeners>();
    if (!pass_wheel_) {
        RowListState state = state_;
        listeners_->scroll_wheel.push_back({DispatchPhase::Bubble, [state](const ScrollWheelEvent& e, Window& w, App&) mutable {
            const double before = state.scroll_offset();
            state.scroll_by(-e.pixel_delta().y);
            // A redraw is requested only if the offset moved, but the event is consumed even at
            // either end of the list.
            if (state.scroll_offset() != before) w.refresh();
            w.stop_propagation();
        }});
    }
    cx.add_hitbox(bounds.intersect(clip_), this, listeners_.get(), style_.cursor, id_.empty() ? nullptr : &id_);

    const float width = bounds.width(), height = bounds.height();
    auto layout = [&](size_t i, Size& size) {
        LayoutId id;
        return detail::layout_detached(cx, inherited_, render_ ? render_(i, cx.window(), cx.app()) : div().into_any(),
                                       width, height, id, size);
    };
    // The new bounds go in before anything scrolls, since max_scroll_offset reads the view height
    // from them.
    state_.set_layout(bounds, {});
    // Items asked to be measured again; those in view are measured below.
    for (size_t i : state_.take_remeasure()) {
        Size size;
        layout(i, size);
        state_.set_height(i, size.height);
    }
    if (auto reveal = state_.take_pending_reveal()) state_.reveal_in_view(*reveal, height);
    // Setting the top to itself runs clamp_top against the new bounds and heights.
    state_.scroll_to(state_.logical_scroll_top());

    // A second pass when the measured heights left the view past the end.
    for (int pass = 0; pass < 2; ++pass) {
        items_.clear();
        const RowListTop top = state_.logical_scroll_top();
        double y = static_cast<double>(bounds.top()) - top.offset;
        for (size_t i = top.item; i < state_.item_count() && y < bounds.bottom(); ++i) {
            Item it;
            Size size;
            it.element = layout(i, size);
            // Measured rows are at or below the top item, so new heights here do not shift the
            // current scroll offset.
            state_.set_height(i, size.height);
            it.bounds = {{bounds.left(), static_cast<float>(y)}, {width, size.height}};
            y += size.height;
            items_.push_back(std::move(it));
        }
        const double off = state_.scroll_offset();
        if (y >= bounds.bottom() || off <= 0 || off <= state_.max_scroll_offset()) break;
        state_.scroll_to_offset(off);
    }
    std::vector<std::pair<size_t, Bounds>> laid;
    laid.reserve(items_.size());
    const size_t first = state_.logical_scroll_top().item;
    for (size_t k = 0; k < items_.size(); ++k) laid.emplace_back(first + k, items_[k].bounds);
    state_.set_layout(bounds, std::move(laid));
    if (!id_.empty())
        cx.record(id_, {bounds, clip_, &style_, inherited_, this, cx.hovered(bounds),
                        {width, static_cast<float>(state_.total_height())}});

    cx.push_clip(bounds);
    // Prepaint waits until the positions are settled, so elements dropped by the first pass never
    // reach it.
    for (Item& it : items_) it.element->prepaint(cx, it.bounds);
    cx.pop_clip();
}

void RowList::paint(FrameCx& cx) {
    if (!style_.visible || style_.display == Display::None) return;
    Painter& p = cx.painter();
    // The first item may start above the bounds by the top offset, and the last may end below
    // them.
    p.push_clip(bounds_);
    for (Item& it : items_) it.element->paint(cx);
    p.pop_clip();
}

// Only the items built by the last prepaint contribute, not the whole list.
void RowList::collect_text(std::string& out) const {
    for (const Item& it : items_) it.element->collect_text(out);
}

}  // namespace ui
