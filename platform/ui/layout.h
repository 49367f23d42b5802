// Flex layout of the element tree: single-line flexbox (row or column, grow,
// shrink, basis, alignment, justification, gaps), block stacking, border-box
// sizes with min, max and aspect ratio, the automatic minimum size of flex
// items, absolute positioning against the parent's padding box, and leaves
// measured by a callback (text). Paint order is tree order, so the engine
// knows nothing of z-order.
//
// Nodes are added bottom-up for one frame (children before their parent),
// then `compute` lays out the tree from its root. Styles are referenced, not
// copied: they must outlive the computation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/style.h"

namespace ui {

using LayoutId = uint32_t;

// Space offered along one axis: a definite amount, or a request for the
// smallest (min-content) or natural (max-content) size.
struct AvailableSpace {
    enum class Kind : unsigned char { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;

    static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    bool is_definite() const { return kind == Kind::Definite; }
    friend bool operator==(const AvailableSpace& a, const AvailableSpace& b) = default;
};

// Measures a leaf's content box.
class Measurer {
public:
    virtual ~Measurer() = default;
    // `known_*` are content-box sizes the layout has already fixed;
    // `available_*` is the content-box space offered.
    virtual Size measure(std::optional<float> known_width, std::optional<float> known_height,
                         AvailableSpace available_width, AvailableSpace available_height) = 0;
    // Whether the leaf may shrink below its min-content size in a flex row
    // (text that elides instead of overflowing).
    virtual bool shrinks_to_zero() const { return false; }
};

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;
    void clear();
    LayoutId add_node(const Style& style, std::span<const LayoutId> children);
    LayoutId add_leaf(const Style& style, Measurer* measurer);

    // Lays out the tree under `root` in a viewport of `viewport` px. The root
    // is as wide as the viewport unless its style sets a width, and as tall
    // as its content unless its style sets a height.
    void compute(LayoutId root, Size viewport, float rem_size);
    // Lays out a tree that is not part of the frame's tree (list items,
    // anchored overlays), whose nodes are `first` .. `root`, after the
    // frame's layout. Width: the style's, else `available.width` when
    // `fill_width`, else the content's natural width up to it. Height: the
    // style's, else the content's. Returns the root's size.
    Size compute_detached(LayoutId root, LayoutId first, Size available, bool fill_width, float rem_size);

    // The border box relative to the parent's border-box origin.
    Bounds bounds(LayoutId id) const { return {nodes_[id].location, nodes_[id].size}; }
    // The extent of the children measured from the padding box's origin,
    // with the end padding: what a scrolling element scrolls over.
    Size content_size(LayoutId id) const { return nodes_[id].content; }
    std::span<const LayoutId> children(LayoutId id) const {
        const Node& n = nodes_[id];
        return {child_ids_.data() + n.first_child, n.child_count};
    }
    size_t node_count() const { return nodes_.size(); }

private:
    struct Constraints {
        std::optional<float> known_w, known_h;  // border box
        AvailableSpace avail_w, avail_h;        // border box
        std::optional<float> basis_w, basis_h;  // percentage basis (containing block)
        friend bool operator==(const Constraints& a, const Constraints& b) = default;
    };
    struct CacheEntry {
        Constraints c;
        Size size;
        bool valid = false;
    };
    struct Node {
        const Style* style = nullptr;
        Measurer* measurer = nullptr;
        uint32_t first_child = 0;
        uint32_t child_count = 0;
        Point location;
        Size size;
        Size content;
        CacheEntry cache[2];
        uint8_t next_cache = 0;
    };
    struct Item;

    Size compute_node(LayoutId id, const Constraints& c, bool perform);
    Size layout_container(LayoutId id, const Constraints& c, std::optional<float> known_w,
                          std::optional<float> known_h, bool perform);
    void layout_absolute(LayoutId child, Size parent_size, const Edges<float>& border, Point static_origin);
    float automatic_min_main(Item& item, bool row, std::optional<float> inner_cross_known,
                             AvailableSpace cross_avail, std::optional<float> basis_w,
                             std::optional<float> basis_h);

    std::vector<Node> nodes_;
    std::vector<LayoutId> child_ids_;
    // Scratch item lists, one per depth of container recursion, kept so
    // frames do not allocate them again.
    std::vector<std::unique_ptr<std::vector<Item>>> item_pool_;
    std::vector<std::unique_ptr<std::vector<LayoutId>>> absolute_pool_;
    size_t depth_ = 0;
    float rem_ = 16;
};

}  // namespace ui
