// The flex layout engine. The algorithm follows the single-line flexbox
// model: flex base sizes, hypothetical main sizes clamped by min and max
// (with the automatic minimum of items whose overflow is visible), the
// iterative resolution of flexible lengths with freezing, cross sizes with
// stretching to the line, then justification and alignment. Block containers
// stack their children like a column whose items neither grow nor shrink and
// stretch across unless they have a width.
#include "platform/ui/layout.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace ui {
namespace {

// Computes sizes and positions for a tree of nodes stored flat, with children referred to by
// index. A caller adds nodes, then runs compute or compute_detached, which drop old results and
// start the recursion at the root. compute_node has two modes: measuring returns a size for given
// constraints and may answer from a small cache, while performing also writes the node's size,
// content extent and its children's locations. layout_container measures its items as needed to
// settle their main and cross sizes, then performs each one with both sizes known.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The max bound applies first and the min bound wins over it, as in CSS.
float clamp_min_max(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

// Space left for content once by (padding, border or margins) is taken off. A known size wins over
// the offered space: known 100 and by 24 give a definite 76. Min-content and max-content requests
// pass through unchanged, as they hold no number to reduce.
AvailableSpace shrink_available(AvailableSpace a, std::optional<float> known, float by) {
    if (known) return AvailableSpace::definite(std::max(0.0f, *known - by));
    if (a.is_definite()) return AvailableSpace::definite(std::max(0.0f, a.value - by));
    return a;
}

// Padding, border and size bounds of one box in resolved lengths. A minimum that does not resolve
// becomes 0 and a maximum becomes infinity, so clamping needs no special case for a missing bound.
struct BoxMetrics {
    Edges<float> pad;
    Edges<float> border;
    float pb_w = 0, pb_h = 0;
    float min_w = 0, max_w = kInf, min_h = 0, max_h = kInf;
};

BoxMetrics box_metrics(const Style& s, float rem, std::optional<float> basis_w, std::optional<float> basis_h) {
    BoxMetrics b;
    // Padding percentages are of the containing block's width on every side.
    b.pad.top = s.padding.top.resolve(rem, basis_w).value_or(0);
    b.pad.right = s.padding.right.resolve(rem, basis_w).value_or(0);
    b.pad.bottom = s.padding.bottom.resolve(rem, basis_w).value_or(0);
    b.pad.left = s.padding.left.resolve(rem, basis_w).value_or(0);
    b.border = s.border_widths;
    b.pb_w = b.pad.left + b.pad.right + b.border.left + b.border.right;
    b.pb_h = b.pad.top + b.pad.bottom + b.border.top + b.border.bottom;
    b.min_w = s.min_width.resolve(rem, basis_w).value_or(0);
    b.max_w = s.max_width.resolve(rem, basis_w).value_or(kInf);
    b.min_h = s.min_height.resolve(rem, basis_h).value_or(0);
    b.max_h = s.max_height.resolve(rem, basis_h).value_or(kInf);
    return b;
}

}  // namespace

// Working state of one in-flow child while its container is laid out. Lengths are stored by main
// and cross axis instead of width and height, so the flex steps are written once for rows and
// columns. Sizes include the child's padding and border but not its margins.
struct LayoutEngine::Item {
    LayoutId id = 0;
    const Style* s = nullptr;
    float m_main_start = 0, m_main_end = 0, m_cross_start = 0, m_cross_end = 0;
    float pb_main = 0, pb_cross = 0;
    // The size from the child's own style or aspect ratio, already clamped; empty when the content
    // or the container has to decide.
    std::optional<float> given_main, given_cross;
    std::optional<float> stretch_cross;  // cross size when stretched into a known cross size
    float min_main = 0, max_main = kInf, min_cross = 0, max_cross = kInf;
    bool min_pending = false;  // automatic minimum not computed yet
    float grow = 0, shrink = 0;
    // Main size moves from basis (before clamping) to hypo (clamped) to target (after growing or
    // shrinking). violation is how far clamping moved the target in the current round.
    float basis = 0, hypo = 0, target = 0, cross = 0, violation = 0;
    // Auto margins take the free space of their axis.
    bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
    bool frozen = false;
    Align align = Align::Stretch;

    float outer_main_margins() const { return m_main_start + m_main_end; }
    float outer_cross_margins() const { return m_cross_start + m_cross_end; }
};

LayoutEngine::LayoutEngine() = default;
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear() {
    nodes_.clear();
    child_ids_.clear();
}

// Keeps a pointer to the style, which must therefore outlive the layout run, but copies the child
// ids into the shared child_ids_ array. The node then needs only a start index and a count to find
// its children.
LayoutId LayoutEngine::add_node(const Style& style, std::span<const LayoutId> children) {
    Node n;
    n.style = &style;
    n.first_child = static_cast<uint32_t>(child_ids_.size());
    n.child_count = static_cast<uint32_t>(children.size());
    child_ids_.insert(child_ids_.end(), children.begin(), children.end());
    nodes_.push_back(n);
    return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::add_leaf(const Style& style, Measurer* measurer) {
    Node n;
    n.style = &style;
    n.measurer = measurer;
    n.first_child = static_cast<uint32_t>(child_ids_.size());
    nodes_.push_back(n);
    return static_cast<LayoutId>(nodes_.size() - 1);
}

void LayoutEngine::compute(LayoutId root, Size viewport, float rem_size) {
    rem_ = rem_size;
    // Cached sizes depend on the rem size and the styles, neither of which is part of the cache
    // key, so they must not survive into a new run.
    for (Node& n : nodes_) {
        n.cache[0].valid = n.cache[1].valid = false;
        n.location = {};
    }
    const Style& s = *nodes_[root].style;
    Constraints c;
    c.basis_w = viewport.width;
    c.basis_h = viewport.height;
    c.avail_w = AvailableSpace::definite(viewport.width);
    c.avail_h = AvailableSpace::definite(viewport.height);
    // A root without a width of its own fills the viewport. Its height stays unknown in the same
    // case and comes from the content.
    c.known_w = s.width.resolve(rem_, viewport.width).value_or(viewport.width);
    c.known_h = s.height.resolve(rem_, viewport.height);
    compute_node(root, c, true);
    nodes_[root].location = {};
}

// Lays out one subtree without touching the other nodes. The nodes of the subtree must lie in the
// id range from first to root, because only that range has its cache and location reset.
Size LayoutEngine::compute_detached(LayoutId root, LayoutId first, Size available, bool fill_width,
                                   float rem_size) {
    rem_ = rem_size;
    for (LayoutId i = first; i <= root; ++i) {
        nodes_[i].cache[0].valid = nodes_[i].cache[1].valid = false;
        nodes_[i].location = {};
    }
    const Style& s = *nodes_[root].style;
    Constraints c;
    c.basis_w = available.width;
    c.basis_h = available.height;
    c.avail_w = AvailableSpace::definite(available.width);
    // Height is offered as unlimited, so the content can be taller than the available height,
    // which still serves as the basis for percentages.
    c.avail_h = AvailableSpace::max_content();
    c.known_w = s.width.resolve(rem_, available.width);
    c.known_h = s.height.resolve(rem_, available.height);
    if (!c.known_w) {
        if (fill_width) {
            c.known_w = available.width;
        } else {
            // Shrink to fit: the width the content would like, capped by what is available. With
            // 300 available, content wanting 120 gets 120 and content wanting 500 gets 300, and
            // the pass below then finds the height at that width.
            Constraints m = c;
            m.avail_w = AvailableSpace::max_content();
            c.known_w = std::min(compute_node(root, m, false).width, available.width);
        }
    }
    compute_node(root, c, true);
    nodes_[root].location = {};
    return nodes_[root].size;
}

// Returns the border-box size of a node under the given constraints. Only a call with perform set
// writes the size and content extent and places the children, so each node that is shown needs one
// such call after the measuring ones.
Size LayoutEngine::compute_node(LayoutId id, const Constraints& c, bool perform) {
    Node& n = nodes_[id];
    const Style& s = *n.style;
    if (s.display == Display::None) {
        if (perform) n.size = n.content = {};
        return {};
    }
    // Performing calls skip the cache, since a cached size alone would leave the children without
    // their locations.
    if (!perform) {
        for (const CacheEntry& e : n.cache)
            if (e.valid && e.c == c) return e.size;
    }

    BoxMetrics b = box_metrics(s, rem_, c.basis_w, c.basis_h);
    // A size imposed by the caller wins over the node's own style. This is how a flexed or
    // stretched child ends up with the size its container settled on.
    std::optional<float> kw = c.known_w ? c.known_w : s.width.resolve(rem_, c.basis_w);
    std::optional<float> kh = c.known_h ? c.known_h : s.height.resolve(rem_, c.basis_h);
    // The ratio fills in a missing side from the other one: width 200 with ratio 2 gives height
    // 100. It runs before the clamps, so min and max bounds apply to the derived side too.
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
        if (kw && !kh) kh = *kw / *s.aspect_ratio;
        else if (kh && !kw) kw = *kh * *s.aspect_ratio;
    }
    // A box is never narrower than its own padding and border: a width of 10 with 8 of padding on
    // each side becomes 16, even against a smaller maximum.
    if (kw) kw = std::max(clamp_min_max(*kw, b.min_w, b.max_w), b.pb_w);
    if (kh) kh = std::max(clamp_min_max(*kh, b.min_h, b.max_h), b.pb_h);

    Size size;
    // With both sides settled, a measuring call has its answer without visiting the children.
    if (kw && kh && !perform) {
        size = {*kw, *kh};
    } else if (kw && kh && n.measurer) {
        // A leaf whose size is fixed needs no measuring to be placed.
        size = {*kw, *kh};
        n.size = size;
        n.content = {size.width - b.border.left - b.border.right, size.height - b.border.top - b.border.bottom};
    } else if (n.measurer) {
        std::optional<float> ckw, ckh;
        // The measurer works in content-box sizes, so padding and border come off before the call
        // and are added back to its result before clamping.
        if (kw) ckw = std::max(0.0f, *kw - b.pb_w);
        if (kh) ckh = std::max(0.0f, *kh - b.pb_h);
        Size m = n.measurer->measure(ckw, ckh, shrink_available(c.avail_w, kw, b.pb_w),
                                     shrink_available(c.avail_h, kh, b.pb_h));
        float w = kw ? *kw : std::max(clamp_min_max(m.width + b.pb_w, b.min_w, b.max_w), b.pb_w);
        float h = kh ? *kh : std::max(clamp_min_max(m.height + b.pb_h, b.min_h, b.max_h), b.pb_h);
        if (s.aspect_ratio && *s.aspect_ratio > 0 && !kh && kw) h = w / *s.aspect_ratio;
        size = {w, h};
        if (perform) {
            n.size = size;
            // The content extent covers the padding box and grows with content that overflows a
            // clamped or given size. Borders are left out, as in layout_container.
            n.content = {std::max(m.width + b.pb_w, w) - b.border.left - b.border.right,
                         std::max(m.height + b.pb_h, h) - b.border.top - b.border.bottom};
        }
    } else {
        size = layout_container(id, c, kw, kh, perform);
    }

    if (!perform) {
        // The two entries are overwritten in turn, so the most recent two results for different
        // constraints stay available.
        CacheEntry& e = n.cache[n.next_cache];
        n.next_cache ^= 1;
        e.c = c;
        e.size = size;
        e.valid = true;
    }
    return size;
}

// Finds the smallest main size an item may shrink to when its style sets no minimum. It measures
// the item with min-content space on the main axis, passing on the cross size where that is
// already known, since the two can depend on each other.
float LayoutEngine::automatic_min_main(Item& it, bool row, std::optional<float> inner_cross_known,
                                       AvailableSpace cross_avail, std::optional<float> basis_w,
                                       std::optional<float> basis_h) {
    (void)inner_cross_known;
    Constraints cc;
    std::optional<float> cross = it.given_cross ? it.given_cross : it.stretch_cross;
    if (row) {
        cc.known_h = cross;
        cc.avail_w = AvailableSpace::min_content();
        cc.avail_h = cross_avail;
    } else {
        cc.known_w = cross;
        cc.avail_w = cross_avail;
        cc.avail_h = AvailableSpace::min_content();
    }
    cc.basis_w = basis_w;
    cc.basis_h = basis_h;
    Size sz = compute_node(it.id, cc, false);
    // The automatic minimum may not exceed the item's maximum or given main size, or it would push
    // the item past a bound its style sets.
    float content = std::min(row ? sz.width : sz.height, it.max_main);
    if (it.given_main) content = std::min(content, *it.given_main);
    return content;
}

// Lays out a flex or block container. kw and kh are its border-box sizes when known; an unknown
// side is derived from the items. The measuring and performing modes share all steps up to the
// size, so both arrive at the same result, and only then does performing place the children.
Size LayoutEngine::layout_container(LayoutId id, const Constraints& c, std::optional<float> kw,
                                    std::optional<float> kh, bool perform) {
    const Style& s = *nodes_[id].style;
    const BoxMetrics b = box_metrics(s, rem_, c.basis_w, c.basis_h);
    const bool block = s.display == Display::Block;
    const bool row = !block && s.flex_direction == FlexDirection::Row;

    std::optional<float> inner_w, inner_h;
    if (kw) inner_w = std::max(0.0f, *kw - b.pb_w);
    if (kh) inner_h = std::max(0.0f, *kh - b.pb_h);
    const AvailableSpace avail_iw = shrink_available(c.avail_w, kw, b.pb_w);
    const AvailableSpace avail_ih = shrink_available(c.avail_h, kh, b.pb_h);
    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    const AvailableSpace avail_main = row ? avail_iw : avail_ih;
    const AvailableSpace avail_cross = row ? avail_ih : avail_iw;
    // The gap lies between items along the main axis, so a row uses the column gap and a column
    // uses the row gap.
    const float gap =
        block ? 0 : (row ? s.column_gap : s.row_gap).resolve(rem_, inner_main).value_or(0);
    const Align container_align = block ? Align::Stretch : s.align_items.value_or(Align::Stretch);
    // A min-content request is handed on to the items, so that a nested container reports its true
    // minimum. In the other cases the items are asked for their preferred size.
    const AvailableSpace content_mode =
        avail_main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content()
                                                            : AvailableSpace::max_content();

    auto children = this->children(id);
    // Scratch vectors are reused per nesting depth. Each sits behind its own pointer, so when a
    // nested call adds a deeper level and the pool reallocates, the references taken here stay
    // valid.
    if (item_pool_.size() <= depth_) {
        item_pool_.push_back(std::make_unique<std::vector<Item>>());
        absolute_pool_.push_back(std::make_unique<std::vector<LayoutId>>());
    }
    std::vector<Item>& items = *item_pool_[depth_];
    std::vector<LayoutId>& absolutes = *absolute_pool_[depth_];
    items.clear();
    absolutes.clear();
    items.reserve(children.size());
    // Raises the depth for nested calls and lowers it on every return, including the early one
    // when only measuring. Without it a nested container would clear the items still in use here.
    struct DepthGuard {
        size_t& d;
        explicit DepthGuard(size_t& x) : d(x) { ++d; }
        ~DepthGuard() { --d; }
    } depth_guard(depth_);

    for (LayoutId child : children) {
        const Style& cs = *nodes_[child].style;
        if (cs.display == Display::None) {
            if (perform) {
                nodes_[child].size = nodes_[child].content = {};
                nodes_[child].location = {};
            }
            continue;
        }
        // Absolute children take no part in the flow or in the container's size; they are placed
        // once that size is final.
        if (cs.position == Position::Absolute) {
            absolutes.push_back(child);
            continue;
        }
        Item it;
        it.id = child;
        it.s = &cs;
        // Margin percentages are of the container's inner width on every side.
        float mt = cs.margin.top.resolve(rem_, inner_w).value_or(0);
        float mr = cs.margin.right.resolve(rem_, inner_w).value_or(0);
        float mb = cs.margin.bottom.resolve(rem_, inner_w).value_or(0);
        float ml = cs.margin.left.resolve(rem_, inner_w).value_or(0);
        BoxMetrics cb = box_metrics(cs, rem_, inner_w, inner_h);
        std::optional<float> given_w = cs.width.resolve(rem_, inner_w);
        std::optional<float> given_h = cs.height.resolve(rem_, inner_h);
        if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
            if (given_w && !given_h) given_h = *given_w / *cs.aspect_ratio;
            else if (given_h && !given_w) given_w = *given_h * *cs.aspect_ratio;
        }
        // Clamped here in the same way as in compute_node, so the flex steps count with the size
        // the child will really take.
        if (given_w) given_w = std::max(clamp_min_max(*given_w, cb.min_w, cb.max_w), cb.pb_w);
        if (given_h) given_h = std::max(clamp_min_max(*given_h, cb.min_h, cb.max_h), cb.pb_h);
        const bool at = cs.margin.top.is_auto(), ar = cs.margin.right.is_auto();
        const bool ab = cs.margin.bottom.is_auto(), al = cs.margin.left.is_auto();
        if (row) {
            it.auto_main_start = al, it.auto_main_end = ar, it.auto_cross_start = at, it.auto_cross_end = ab;
        } else {
            it.auto_main_start = at, it.auto_main_end = ab, it.auto_cross_start = al, it.auto_cross_end = ar;
        }
        if (row) {
            it.m_main_start = ml, it.m_main_end = mr, it.m_cross_start = mt, it.m_cross_end = mb;
            it.pb_main = cb.pb_w, it.pb_cross = cb.pb_h;
            it.given_main = given_w, it.given_cross = given_h;
            it.max_main = cb.max_w, it.min_cross = cb.min_h, it.max_cross = cb.max_h;
        } else {
            it.m_main_start = mt, it.m_main_end = mb, it.m_cross_start = ml, it.m_cross_end = mr;
            it.pb_main = cb.pb_h, it.pb_cross = cb.pb_w;
            it.given_main = given_h, it.given_cross = given_w;
            it.max_main = cb.max_h, it.min_cross = cb.min_w, it.max_cross = cb.max_w;
        }
        const Length& min_main_len = row ? cs.min_width : cs.min_height;
        const bool clips_main = row ? cs.clips_x() : cs.clips_y();
        Measurer* m = nodes_[child].measurer;
        // An explicit minimum is used as it stands, with 0 if it cannot be resolved. Children of
        // blocks, clipping items and leaves that allow it may shrink to nothing. The rest get an
        // automatic minimum, which costs a measurement and is therefore put off.
        if (!min_main_len.is_auto()) {
            it.min_main = min_main_len.resolve(rem_, inner_main).value_or(0);
        } else if (block || clips_main || (m && m->shrinks_to_zero())) {
            it.min_main = 0;
        } else {
            it.min_pending = true;
        }
        // A block child with a width keeps it and sits at the start edge; one without a width
        // stretches across.
        it.align = block ? (it.given_cross ? Align::Start : Align::Stretch) : cs.align_self.value_or(container_align);
        // An item with an auto cross margin is placed by it, not stretched.
        if (it.align == Align::Stretch && (it.auto_cross_start || it.auto_cross_end)) it.align = Align::Start;
        it.grow = block ? 0 : cs.flex_grow;
        it.shrink = block ? 0 : cs.flex_shrink;
        // When the container's cross size is known, stretching can be settled before the main size
        // is measured, so text wraps at its real width. With an inner cross size of 100 and
        // margins of 5 on both sides the item gets 90.
        if (it.align == Align::Stretch && !it.given_cross && inner_cross) {
            float v = std::max(0.0f, *inner_cross - it.outer_cross_margins());
            it.stretch_cross = std::max(clamp_min_max(v, it.min_cross, it.max_cross), it.pb_cross);
        }

        // Flex base size.
        std::optional<float> basis;
        bool explicit_basis = false;
        // The base size comes from the first of these that resolves: the flex basis, the given
        // main size, then a measurement of the content.
        if (!block && !cs.flex_basis.is_auto()) {
            basis = cs.flex_basis.resolve(rem_, inner_main);
            explicit_basis = basis.has_value();
        }
        if (!basis && it.given_main) basis = it.given_main;
        if (!basis) {
            Constraints cc;
            std::optional<float> cross = it.given_cross ? it.given_cross : it.stretch_cross;
            AvailableSpace cross_avail = shrink_available(avail_cross, std::nullopt, it.outer_cross_margins());
            if (row) {
                cc.known_h = cross, cc.avail_w = content_mode, cc.avail_h = cross_avail;
            } else {
                cc.known_w = cross, cc.avail_w = cross_avail, cc.avail_h = content_mode;
            }
            cc.basis_w = inner_w, cc.basis_h = inner_h;
            Size sz = compute_node(child, cc, false);
            basis = row ? sz.width : sz.height;
        }
        it.basis = *basis;
        // Only an explicit basis can fall below the automatic minimum; the
        // content and specified sizes never do, so theirs is left until the
        // items shrink.
        if (it.min_pending && explicit_basis) {
            it.min_main = automatic_min_main(it, row, inner_cross, avail_cross, inner_w, inner_h);
            it.min_pending = false;
        }
        // While an automatic minimum is still pending, min_main is 0 here and only the maximum and
        // the padding and border have an effect.
        it.hypo = std::max(clamp_min_max(it.basis, it.min_main, it.max_main), it.pb_main);
        items.push_back(it);
    }

    const size_t n_items = items.size();
    const float gaps = n_items > 1 ? gap * static_cast<float>(n_items - 1) : 0;
    const float min_main_box = row ? b.min_w : b.min_h, max_main_box = row ? b.max_w : b.max_h;
    const float min_cross_box = row ? b.min_h : b.min_w, max_cross_box = row ? b.max_h : b.max_w;
    const float pb_main = row ? b.pb_w : b.pb_h, pb_cross = row ? b.pb_h : b.pb_w;

    float main_size;
    if (inner_main) {
        main_size = *inner_main;
    } else {
        float sum = gaps;
        for (const Item& it : items) sum += it.hypo + it.outer_main_margins();
        // The bounds apply to the border box, so padding and border are added for the clamp and
        // taken off again.
        main_size = std::max(0.0f, clamp_min_max(sum + pb_main, min_main_box, max_main_box) - pb_main);
    }

    // Resolve the flexible lengths.
    for (Item& it : items) it.target = it.hypo;
    // Growing and shrinking need a known main size. Without one the container has just been sized
    // from the hypothetical sizes, and the items keep them.
    if (inner_main && n_items > 0) {
        const float space = main_size - gaps;
        float sum_hypo = 0;
        for (const Item& it : items) sum_hypo += it.hypo + it.outer_main_margins();
        const bool growing = sum_hypo < space;
        for (Item& it : items) {
            float factor = growing ? it.grow : it.shrink;
            // Items that cannot flex start out frozen at their hypothetical size: those with a
            // zero factor, those a maximum already cut down when space is to be filled, and those
            // a minimum already raised when space is short.
            it.frozen = factor == 0 || (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
        }
        float initial_free = space;
        for (const Item& it : items)
            initial_free -= (it.frozen ? it.target : it.basis) + it.outer_main_margins();
        // Each round freezes at least one item, so n_items rounds are enough and the extra one
        // only finds nothing left to do.
        for (size_t round = 0; round <= n_items; ++round) {
            float remaining = space, factor_sum = 0, scaled_sum = 0;
            bool any_unfrozen = false;
            for (const Item& it : items) {
                if (it.frozen) {
                    remaining -= it.target + it.outer_main_margins();
                } else {
                    any_unfrozen = true;
                    remaining -= it.basis + it.outer_main_margins();
                    factor_sum += growing ? it.grow : it.shrink;
                    scaled_sum += it.shrink * it.basis;
                }
            }
            if (!any_unfrozen) break;
            // Factors that add up to less than 1 take only that share of the free space: a single
            // item with grow 0.5 and 100 free gets 50, and the rest stays empty.
            if (factor_sum < 1) {
                float limited = initial_free * factor_sum;
                if (std::abs(limited) < std::abs(remaining)) remaining = limited;
            }
            float total_violation = 0;
            for (Item& it : items) {
                if (it.frozen) continue;
                float t = it.basis;
                if (growing) {
                    // Free space is shared by grow factor: bases of 50 and 50 in a space of 300
                    // with factors 1 and 3 leave 200 to share, giving 100 and 200.
                    if (factor_sum > 0) t += remaining * it.grow / factor_sum;
                } else if (scaled_sum > 0) {
                    // Shrinking is weighted by base size too, so large items give up more. Bases
                    // of 300 and 100 with equal factors of 1 in a space of 300 lose 75 and 25,
                    // giving 225 and 75.
                    t += remaining * (it.shrink * it.basis) / scaled_sum;
                }
                // The delayed minimum is measured once, when an item first takes part in a round.
                // Items frozen from the start never need it.
                if (it.min_pending) {
                    it.min_main = automatic_min_main(it, row, inner_cross, avail_cross, inner_w, inner_h);
                    it.min_pending = false;
                }
                float clamped = std::max(clamp_min_max(t, it.min_main, it.max_main), it.pb_main);
                it.violation = clamped - t;
                it.target = clamped;
                total_violation += clamped - t;
            }
            for (Item& it : items) {
                if (it.frozen) continue;
                float v = it.violation;
                // Freezes the items on the side that outweighs the other and shares the space
                // again among the rest. If the second of the items with bases 300 and 100 has a
                // minimum of 90, its 75 is raised to 90 and frozen; the next round then takes the
                // remaining shortage of 90 from the first, giving 210 and 90.
                if (total_violation == 0 || (total_violation > 0 && v > 0) || (total_violation < 0 && v < 0))
                    it.frozen = true;
            }
        }
    }

    // Cross sizes.
    for (Item& it : items) {
        if (it.stretch_cross) {
            it.cross = *it.stretch_cross;
            continue;
        }
        Constraints cc;
        AvailableSpace cross_avail = shrink_available(avail_cross, std::nullopt, it.outer_cross_margins());
        // The final main size is passed as known, so this has to follow the flex step: the height
        // of wrapped text in a row depends on the width the item ended up with.
        if (row) {
            cc.known_w = it.target, cc.avail_w = AvailableSpace::definite(it.target), cc.avail_h = cross_avail;
        } else {
            cc.known_h = it.target, cc.avail_h = AvailableSpace::definite(it.target), cc.avail_w = cross_avail;
        }
        cc.basis_w = inner_w, cc.basis_h = inner_h;
        Size sz = compute_node(it.id, cc, false);
        it.cross = row ? sz.height : sz.width;
    }
    float line_cross;
    if (inner_cross) {
        line_cross = *inner_cross;
    } else {
        // With no known cross size the line is as thick as its largest item with margins, held
        // within the container's own bounds.
        float mx = 0;
        for (const Item& it : items) mx = std::max(mx, it.cross + it.outer_cross_margins());
        line_cross = std::max(0.0f, clamp_min_max(mx + pb_cross, min_cross_box, max_cross_box) - pb_cross);
    }
    for (Item& it : items) {
        // Stretched items whose container had no known cross size were measured by content above.
        // Now that the line's size is known, they are widened to it.
        if (it.align == Align::Stretch && !it.given_cross && !it.stretch_cross) {
            float v = std::max(0.0f, line_cross - it.outer_cross_margins());
            it.cross = std::max(clamp_min_max(v, it.min_cross, it.max_cross), it.pb_cross);
        }
    }

    Size size = row ? Size{main_size + pb_main, line_cross + pb_cross} : Size{line_cross + pb_cross, main_size + pb_main};
    if (kw) size.width = *kw;
    if (kh) size.height = *kh;
    if (!perform) return size;

    Node& node = nodes_[id];
    node.size = size;
    const float final_main = (row ? size.width : size.height) - pb_main;
    const float final_cross = (row ? size.height : size.width) - pb_cross;
    float used = gaps;
    for (const Item& it : items) used += it.target + it.outer_main_margins();
    // Negative when the items overflow. End and Center then move the first item before the start
    // edge, while SpaceBetween falls back to packing from the start.
    float free_space = final_main - used;
    float offset = 0, between = 0, auto_margin = 0;
    int auto_margins = 0;
    for (const Item& it : items) auto_margins += int(it.auto_main_start) + int(it.auto_main_end);
    // With 60 free and one item that has auto margins on both ends, each margin gets 30, which
    // centres the item.
    if (auto_margins > 0) {
        // Auto margins take the free space and justification has none left.
        auto_margin = std::max(0.0f, free_space) / static_cast<float>(auto_margins);
    } else switch (s.justify_content) {
        case Justify::Start: break;
        case Justify::End: offset = free_space; break;
        case Justify::Center: offset = free_space / 2; break;
        case Justify::SpaceBetween:
            if (n_items > 1 && free_space > 0) between = free_space / static_cast<float>(n_items - 1);
            break;
    }
    // Locations are relative to the container's border-box corner, so the first item starts after
    // border and padding.
    const float main_start = row ? b.border.left + b.pad.left : b.border.top + b.pad.top;
    const float cross_start = row ? b.border.top + b.pad.top : b.border.left + b.pad.left;
    // Percentages in the children now resolve against the final content box, including a side that
    // was unknown while measuring.
    const std::optional<float> content_w = row ? final_main : final_cross;
    const std::optional<float> content_h = row ? final_cross : final_main;
    float pos = main_start + offset;
    for (Item& it : items) {
        pos += it.m_main_start + (it.auto_main_start ? auto_margin : 0);
        // Can be negative for an item larger than the line. Alignment lets such an item overflow,
        // on both sides when centred, while auto margins count the space as 0.
        float cross_free = final_cross - (it.cross + it.outer_cross_margins());
        float cross_off = 0;
        if (it.auto_cross_start && it.auto_cross_end) cross_off = std::max(0.0f, cross_free) / 2;
        else if (it.auto_cross_start) cross_off = std::max(0.0f, cross_free);
        else if (it.auto_cross_end) cross_off = 0;
        else if (it.align == Align::Center) cross_off = cross_free / 2;
        else if (it.align == Align::End) cross_off = cross_free;
        float cpos = cross_start + it.m_cross_start + cross_off;
        Constraints cc;
        float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
        cc.known_w = w, cc.known_h = h;
        cc.avail_w = AvailableSpace::definite(w), cc.avail_h = AvailableSpace::definite(h);
        cc.basis_w = content_w, cc.basis_h = content_h;
        // Both sizes are passed as known, so the child lays out its own contents within the size
        // settled here.
        compute_node(it.id, cc, true);
        nodes_[it.id].location = row ? Point{pos, cpos} : Point{cpos, pos};
        pos += it.target + it.m_main_end + (it.auto_main_end ? auto_margin : 0) + gap + between;
    }
    for (LayoutId child : absolutes)
        layout_absolute(child, size, b.border, {b.border.left + b.pad.left, b.border.top + b.pad.top});

    // Scrollable extent, measured from the padding box.
    float ext_w = size.width - b.border.left - b.border.right;
    float ext_h = size.height - b.border.top - b.border.bottom;
    // Reads the sizes and locations written by the placing loop, so it must come after it. An item
    // at x 10 with width 150 in a box 100 wide with padding 10 and no border gives an extent of
    // 170. Absolute children are not counted.
    for (const Item& it : items) {
        const Node& cn = nodes_[it.id];
        float r = row ? it.m_main_end : it.m_cross_end;
        float bt = row ? it.m_cross_end : it.m_main_end;
        ext_w = std::max(ext_w, cn.location.x + cn.size.width + r - b.border.left + b.pad.right);
        ext_h = std::max(ext_h, cn.location.y + cn.size.height + bt - b.border.top + b.pad.bottom);
    }
    node.content = {ext_w, ext_h};
    return size;
}

// Places one out-of-flow child. Insets, sizes and margins resolve against the parent's padding
// box, which is why the parent's size has to be final first.
void LayoutEngine::layout_absolute(LayoutId child, Size parent_size, const Edges<float>& border,
                                   Point static_origin) {
    const Style& cs = *nodes_[child].style;
    const float box_w = std::max(0.0f, parent_size.width - border.left - border.right);
    const float box_h = std::max(0.0f, parent_size.height - border.top - border.bottom);
    std::optional<float> l = cs.inset.left.resolve(rem_, box_w);
    std::optional<float> r = cs.inset.right.resolve(rem_, box_w);
    std::optional<float> t = cs.inset.top.resolve(rem_, box_h);
    std::optional<float> bt = cs.inset.bottom.resolve(rem_, box_h);
    float ml = cs.margin.left.resolve(rem_, box_w).value_or(0);
    float mr = cs.margin.right.resolve(rem_, box_w).value_or(0);
    float mt = cs.margin.top.resolve(rem_, box_w).value_or(0);
    float mb = cs.margin.bottom.resolve(rem_, box_w).value_or(0);

    Constraints cc;
    cc.basis_w = box_w, cc.basis_h = box_h;
    cc.known_w = cs.width.resolve(rem_, box_w);
    cc.known_h = cs.height.resolve(rem_, box_h);
    // Both insets of an axis set and no size: stretch between them.
    if (!cc.known_w && l && r) cc.known_w = std::max(0.0f, box_w - *l - *r - ml - mr);
    // A box 200 high with top 10, bottom 30 and no margins gives a height of 160. A height from
    // the style wins, and both insets then serve only to limit the offered space and pick the
    // position.
    if (!cc.known_h && t && bt) cc.known_h = std::max(0.0f, box_h - *t - *bt - mt - mb);
    cc.avail_w = AvailableSpace::definite(std::max(0.0f, box_w - l.value_or(0) - r.value_or(0) - ml - mr));
    cc.avail_h = AvailableSpace::definite(std::max(0.0f, box_h - t.value_or(0) - bt.value_or(0) - mt - mb));
    // Measured first, because placing from the right or bottom edge needs the size. The second
    // call passes that size as known and lays out the child's contents.
    Size sz = compute_node(child, cc, false);
    cc.known_w = sz.width, cc.known_h = sz.height;
    compute_node(child, cc, true);

    float x, y;
    // Left wins over right when both are set, as top does over bottom below. With neither, the
    // child sits at the corner of the parent's content box, moved by its own margin and regardless
    // of the items in the flow.
    if (l) x = border.left + *l + ml;
    else if (r) x = border.left + box_w - *r - sz.width - mr;
    else x = static_origin.x + ml;
    if (t) y = border.top + *t + mt;
    else if (bt) y = border.top + box_h - *bt - sz.height - mb;
    else y = static_origin.y + mt;
    nodes_[child].location = {x, y};
}

}  // namespace ui
