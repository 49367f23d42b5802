// The built-in elements and the frame context.
#include "platform/ui/element.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/ui/action.h"
#include "platform/ui/detail/kept_capture.h"
#include "platform/ui/detail/painted_text_color.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Runs the elements of a frame through layout, prepaint and paint, and holds the context they
// report to. Layout stores text style pointers and node ids in each element; prepaint turns these
// into window bounds, hover state, records, hitboxes and dispatch nodes; paint reads that stored
// state back and draws. A pass therefore relies on the earlier ones having run on the same
// element. The context's stacks of text styles, clips, groups and dispatch nodes, and the
// per-thread stack of painted colours, carry inherited state downwards, so each push needs its pop
// once the children are done. While a capture is set, records and hitboxes go to it instead of the
// frame, and registrations it cannot hold mark it failed.
constexpr float kHuge = 1e9f;

// The padding box, the region overflow clipping keeps; an axis that does
// not clip is left unbounded.
Bounds overflow_clip(const Style& s, const Bounds& b) {
    Bounds pad = b.inset(s.border_widths.top, s.border_widths.right, s.border_widths.bottom, s.border_widths.left);
    // Example: a 100 by 50 box at the origin with borders of 1 that clips only x gives left 1,
    // right 99, top -1e9 and bottom 1e9, so intersecting with it leaves the vertical clip as it
    // was.
    float l = s.clips_x() ? pad.left() : -kHuge, r = s.clips_x() ? pad.right() : kHuge;
    float t = s.clips_y() ? pad.top() : -kHuge, bt = s.clips_y() ? pad.bottom() : kHuge;
    return Bounds::from_ltrb(l, t, r, bt);
}

bool meets(const Bounds& a, const Bounds& b) {
    // The comparisons are strict, so boxes that only share an edge do not meet: 0 to 10 and 10 to
    // 20 gives false. A box of zero width strictly inside another still meets it.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

std::string one_line(const std::string& s) {
    // Each line break becomes exactly one space, so the byte length stays the same and runs
    // measured on the original text still fit the result.
    if (s.find('\n') == std::string::npos) return s;
    std::string out = s;
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Per thread: see painted_text_color.h.
thread_local std::vector<Hsla> t_painted_text_colors;

}  // namespace

namespace detail {
void push_painted_text_color(Hsla c) { t_painted_text_colors.push_back(c); }
// Pushes and pops are paired around the children in both Div::prepaint and Div::paint; a pop on an
// empty stack does nothing.
void pop_painted_text_color() {
    if (!t_painted_text_colors.empty()) t_painted_text_colors.pop_back();
}
std::optional<Hsla> painted_text_color() {
    // No value means that no div being walked sets a text colour; callers then fall back to the
    // colour of their own text style. Otherwise the innermost div's colour wins.
    if (t_painted_text_colors.empty()) return std::nullopt;
    return t_painted_text_colors.back();
}
}  // namespace detail

std::string ElementId::to_string() const {
    // Tests whether an index is present, not its value, so ("row-", 0) gives "row-0". Ids that
    // format alike are one key: ("a", 1) and plain "a1" are the same element to the frame.
    if (!index) return name;
    return fmt::format("{}{}", name, *index);
}

// ---------------------------------------------------------------------------
// FrameCx

FrameCx::FrameCx(Window& window, App& app, Frame& frame, float rem)
    : window_(window), app_(app), frame_(frame), rem_(rem) {
    // The base entries pushed here let text_style() and clip() read the top of their stacks
    // without a check for empty. The pops do not check either, so an unpaired pop would take these
    // away.
    static const TextStyle kDefault;
    TextStyle base = kDefault;
    base.font_size = rem;
    text_styles_.push_back(keep(base));
    clips_.push_back(Bounds{{0, 0}, window.viewport_size()});
}

LayoutEngine& FrameCx::layout() { return frame_.layout; }

Bounds FrameCx::child_bounds(LayoutId child, Point parent_origin) const {
    // Layout bounds are relative to the parent. Div passes its own origin less the scroll offset,
    // which is how scrolling moves the children without a new layout.
    return frame_.layout.bounds(child).offset(parent_origin);
}

const TextStyle* FrameCx::keep(TextStyle s) {
    // Each style has its own allocation, so the returned pointer stays valid when the vector
    // grows. Elements and records hold such raw pointers, which last as long as the frame keeps
    // the style.
    frame_.text_styles.push_back(std::make_unique<TextStyle>(std::move(s)));
    return frame_.text_styles.back().get();
}

const TextStyle* FrameCx::push_text_style(const TextStyleRefinement& r) {
    // Refines the style on top of the stack, so nested refinements add up. The caller pops it
    // after its children have requested their layout.
    const TextStyle* t = keep(r.apply(text_style(), rem_));
    text_styles_.push_back(t);
    return t;
}

bool FrameCx::hovered(const Bounds& bounds) const {
    if (!window_.mouse_in_window()) return false;
    Point m = window_.mouse_position();
    // The clip test keeps a part scrolled out of view from counting as hovered. Occlusion is not
    // known yet at this point; Div::paint corrects the answer through hitbox_hovered.
    return bounds.contains(m) && clips_.back().contains(m);
}

bool FrameCx::mouse_pressed() const { return window_.mouse_pressed(); }

bool FrameCx::group_hovered(const std::string& name) const {
    // Searches from the innermost group outwards, so a nested group hides an outer one of the same
    // name, even when only the outer one is hovered. An unknown name counts as not hovered.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if (it->first == name) return it->second;
    return false;
}

void FrameCx::record(const ElementId& id, const ElementRecord& r) {
    if (capture_) {
        // The -1 means that no hitbox belongs to the record yet; add_hitbox fills it in.
        // Duplicates are not looked for while capturing.
        capture_->records.push_back({id.to_string(), r, -1});
        return;
    }
    std::string key = id.to_string();
    // The first record of an id stays and later ones are only listed as duplicates. The key may
    // have been moved from even when nothing was inserted, so the code below reads it->first.
    auto [it, inserted] = frame_.ids.emplace(std::move(key), r);
    if (!inserted) {
        frame_.duplicate_ids.push_back(it->first);
        VX_LOG_DEBUG("ui::element", "element id \"{}\" appears more than once in a frame", it->first);
    }
}

size_t FrameCx::add_hitbox(const Bounds& bounds, const Element* element, const Listeners* listeners,
                           std::optional<Cursor> cursor, const ElementId* id, bool occludes) {
    if (capture_) {
        auto& recs = capture_->records;
        // A div records itself just before it adds its hitbox.
        if (id && !recs.empty() && recs.back().record.element == element && recs.back().hitbox < 0)
            recs.back().hitbox = static_cast<int>(capture_->hitboxes.size());
        // The size read just above is the index this entry gets, so the link from record to hitbox
        // has to be set before the push.
        capture_->hitboxes.push_back({bounds, element, listeners, cursor, id, occludes});
        return detail::KeptCapture::kCapturedHitbox;
    }
    frame_.hitboxes.push_back({bounds, element, listeners, cursor, id, occludes});
    return frame_.hitboxes.size() - 1;
}

bool FrameCx::hitbox_hovered(size_t index) const {
    // An index past the end of the mask counts as hovered, so with an empty mask the answer from
    // prepaint stands. With a mask of 3 entries, index 5 gives true.
    return index >= frame_.hovered_mask.size() || frame_.hovered_mask[index];
}

void FrameCx::update_record(const ElementId& id, const Style* style, bool hovered) {
    if (capture_) {
        const std::string key = id.to_string();
        // A capture can hold several records with one id, so the search runs from the back and
        // changes the latest.
        for (auto it = capture_->records.rbegin(); it != capture_->records.rend(); ++it)
            if (it->id == key) {
                it->record.style = style;
                it->record.hovered = hovered;
                break;
            }
        return;
    }
    auto it = frame_.ids.find(id.to_string());
    if (it == frame_.ids.end()) return;
    it->second.style = style;
    it->second.hovered = hovered;
}

void FrameCx::push_dispatch_node(const Listeners* listeners, const KeyContext* context, FocusId focus,
                                 int tab_index, bool tab_stop) {
    if (capture_) {
        // A capture has no place for dispatch nodes, so it is marked failed. The -1 is still
        // pushed because the caller pops a node either way.
        capture_->failed = true;
        dispatch_stack_.push_back(-1);
        return;
    }
    const int index = static_cast<int>(frame_.dispatch_nodes.size());
    // The node on top of the stack becomes the parent, or -1 when the stack is empty. The index
    // was taken before the push, so it names the new entry. Only a node with a focus can become a
    // tab stop.
    frame_.dispatch_nodes.push_back({current_dispatch_node(), listeners, context, focus});
    if (focus) {
        frame_.focus_nodes.emplace(focus, index);
        if (tab_stop) frame_.tab_stops.push_back({focus, tab_index});
    }
    dispatch_stack_.push_back(index);
}

void FrameCx::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler) {
    if (capture_) {
        capture_->failed = true;
        return;
    }
    // With several inputs in one frame the focused one keeps the typing: an
    // input painted after it does not take its place.
    if (frame_.input_handler && frame_.input_focus == window_.focused() && focus.id() != window_.focused()) return;
    // In the other cases the latest caller wins. With A focused, both A then B and B then A end
    // with A; with neither focused, the one registered last stays.
    frame_.input_focus = focus.id();
    frame_.input_handler = std::move(handler);
}

void FrameCx::defer(Element* element, const Bounds& bounds, int priority) {
    if (capture_) {
        capture_->failed = true;
        return;
    }
    // Keeps the position in registration order beside the priority, and a copy of the dispatch
    // stack, because the live stack will have been popped by the time the element is drawn.
    frame_.deferred.push_back({element, bounds, priority, frame_.deferred.size(), dispatch_stack_});
}

// ---------------------------------------------------------------------------
// Div

Div div() { return Div(); }

// Defined out of the header because Text is declared after Div there, while the child() template
// already needs to build one.
AnyElement Div::make_text(std::string s) { return std::make_unique<Text>(std::move(s)); }

Div& Div::key_context(std::string_view text, std::source_location where) & {
    auto c = KeyContext::parse(text);
    if (!c) {
        VX_LOG_ERROR("ui::element", "{} (at {}:{})", c.message(), where.file_name(), where.line());
        // A failed parse also drops a context set by an earlier call, so the element declares none
        // rather than a stale one.
        key_context_.reset();
        return *this;
    }
    key_context_ = std::make_shared<const KeyContext>(std::move(*c));
    return *this;
}

Div& Div::track_scroll(const ScrollHandle& h) & {
    scroll_handle_ = h;
    ScrollHandle handle = h;
    // The listener captures a copy of the handle and not this Div, which may be moved after the
    // call. The wheel delta is negated: a delta of -30 asks for an offset 30 larger. Comparing the
    // offsets before and after avoids a repaint when nothing moved.
    mutable_listeners().scroll_wheel.push_back({DispatchPhase::Bubble, [handle](const ScrollWheelEvent& e, Window& w, App&) mutable {
        Point d = e.pixel_delta();
        Point before = handle.offset();
        handle.scroll_by({-d.x, -d.y});
        if (!(handle.offset() == before)) w.refresh();
        // A scroll area keeps its wheel events, at its ends too.
        w.stop_propagation();
    }});
    return *this;
}

LayoutId Div::request_layout(FrameCx& cx) {
    // State styles follow the pointer; focus, key contexts and scrolling
    // follow the window.
    if (hover_ || active_ || !group_.empty() || !group_hover_.empty() || drag_over_ || scroll_handle_ ||
        key_context_ || focus_.valid() || (listeners_ && listeners_->has_keyboard()))
        cx.mark_volatile();
    // The refined style must be on the stack while the children request their layout, since they
    // inherit from its top, and must be gone before the next sibling does. Without a refinement
    // the parent's style is shared and nothing is pushed.
    const bool pushed = !style_.text.empty();
    text_style_ = pushed ? cx.push_text_style(style_.text) : &cx.text_style();
    child_ids_.clear();
    // child_ids_ runs parallel to children_: prepaint looks up the bounds of child i through entry
    // i. Children come first because add_node needs their ids.
    child_ids_.reserve(children_.size());
    for (auto& c : children_) child_ids_.push_back(c->request_layout(cx));
    if (pushed) cx.pop_text_style();
    layout_id_ = cx.layout().add_node(style_, child_ids_);
    return layout_id_;
}

void Div::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    hovered_ = cx.hovered(bounds);
    // Cleared on each prepaint, since the steps below set these only in some cases and paint would
    // otherwise act on the values of an earlier frame.
    hitbox_ = static_cast<size_t>(-1);
    group_hits_ = 0;
    // group_hits_ has 32 bits, so entries from the 33rd on are ignored. If entries 0 and 2 apply,
    // the mask is 1 + 4 = 5.
    for (size_t k = 0; k < group_hover_.size() && k < 32; ++k)
        if (cx.group_hovered(group_hover_[k].first)) group_hits_ |= 1u << k;
    drag_hit_ = false;
    if (drag_over_ && hovered_)
        if (const DragPayload* d = cx.window().active_drag()) drag_hit_ = d->type == *drag_over_type_;
    refine(cx.mouse_pressed());
    // This may refer to the refined copy, which lives until the next call to refine, so refine has
    // to run before this line and not again during prepaint.
    const Style& st = painted_style_ ? *painted_style_ : style_;
    if (scroll_handle_) {
        const LayoutEngine& le = cx.layout();
        Bounds pad = bounds.inset(st.border_widths.top, st.border_widths.right, st.border_widths.bottom,
                                  st.border_widths.left);
        Size content = le.content_size(layout_id_);
        // Content 500 high in a padding box 200 high can scroll by 300. An axis whose overflow is
        // not Scroll gets 0.
        Point max{st.overflow_x == Overflow::Scroll ? content.width - pad.width() : 0,
                  st.overflow_y == Overflow::Scroll ? content.height - pad.height() : 0};
        scroll_handle_->set_layout(bounds, content, max);
        // A child asked for (a list's highlighted row) is brought into view
        // by the least scroll that shows it whole.
        if (auto reveal = scroll_handle_->take_pending_item();
            reveal && st.overflow_y == Overflow::Scroll && *reveal < child_ids_.size()) {
            // Taken from the unscrolled origin, so top and bottom are positions in the content.
            // With a padding box 100 high and offset 0, a child from 130 to 150 gives offset 50; a
            // child from 20 to 40 then gives 20. The top is tested last, so a child taller than
            // the box shows its start.
            const Bounds child = cx.child_bounds(child_ids_[*reveal], bounds.origin);
            const float top = child.top() - pad.top();
            const float bottom = child.bottom() - pad.top();
            Point at = scroll_handle_->offset();
            if (bottom - at.y > pad.height()) at.y = bottom - pad.height();
            if (top < at.y) at.y = top;
            scroll_handle_->set_offset(at);
        }
        // With a handle, its offset replaces the one given to scroll_offset().
        scroll_ = scroll_handle_->offset();
    }
    // Recorded before the hitbox is added, because a capture links a hitbox to the record just
    // before it, and before the return below, so an element with Display::None can still be found
    // by its id.
    if (!id_.empty())
        cx.record(id_, {bounds, clip_, &st, text_style_, this, hovered_, cx.layout().content_size(layout_id_)});
    if (st.display == Display::None) return;
    // Hitboxes: for listeners, cursors, occlusion, and for the state styles
    // (the window repaints when the hovered hitboxes change).
    if ((listeners_ && listeners_->has_mouse()) || st.cursor || occlude_ || hover_ || active_ || !group_.empty() ||
        !group_hover_.empty() || drag_over_)
        hitbox_ = cx.add_hitbox(bounds.intersect(clip_), this, &listeners(), st.cursor, id_.empty() ? nullptr : &id_,
                                occlude_);
    // With an empty dispatch stack the div becomes a node whatever it holds, which gives the tree
    // its root.
    const bool node = (listeners_ && listeners_->has_keyboard()) || key_context_ || focus_.valid() ||
                      cx.dispatch_depth() == 0;
    if (node)
        cx.push_dispatch_node(listeners_ ? listeners_.get() : nullptr, key_context_.get(), focus_.id(),
                              focus_.tab_index_value(), focus_.is_tab_stop());

    const bool grouped = !group_.empty();
    // Pushed after this element's own group_hover_ entries were looked up, so those respond to a
    // group around it and not to the one it declares itself.
    if (grouped) cx.push_group(group_, hovered_);
    const bool colours = st.text.color.has_value();
    if (colours) detail::push_painted_text_color(*st.text.color);
    const bool clips = st.clips_x() || st.clips_y();
    // Applies to the children only: this element's own hitbox was cut by the clip outside it, so
    // its border still takes the pointer.
    if (clips) cx.push_clip(overflow_clip(st, bounds));
    const Point origin = bounds.origin - scroll_;
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->prepaint(cx, cx.child_bounds(child_ids_[i], origin));
    if (clips) cx.pop_clip();
    if (colours) detail::pop_painted_text_color();
    if (grouped) cx.pop_group();
    if (node) cx.pop_dispatch_node();
}

void Div::refine(bool pressed) {
    // No copy means that style_ applies as it is, so an element without an active state allocates
    // nothing. The refinements run in the order group, hover, active, drag, and a later one
    // overrides an earlier one on the same property. Layout has already used style_, so a
    // refinement that changes a size does not move anything.
    painted_style_.reset();
    const bool active = hovered_ && pressed && active_;
    const bool dragged_over = hovered_ && drag_hit_;
    if ((hovered_ && hover_) || active || group_hits_ || dragged_over) {
        Style s = style_;
        StyleRefiner r(s);
        for (size_t k = 0; k < group_hover_.size() && k < 32; ++k)
            if (group_hits_ & (1u << k)) group_hover_[k].second(r);
        if (hovered_ && hover_) hover_(r);
        if (active) active_(r);
        if (dragged_over) drag_over_(r);
        painted_style_ = std::make_unique<Style>(std::move(s));
    }
}

Div& Div::tooltip(std::string text) & {
    // The listener owns the text, since this element's argument is gone by the time the pointer
    // arrives. The pointer leaving calls it with false.
    mutable_listeners().hover.push_back([text = std::move(text)](bool hovered, Window& w, App&) {
        if (hovered) w.show_tooltip_after_delay(text);
        else w.hide_tooltip();
    });
    return *this;
}

Div& Div::tooltip_view(std::function<AnyElement(Window&, App&)> build) & {
    // Only the builder is stored; it is handed to the window when the pointer enters, so no
    // tooltip tree is built while the frame is.
    mutable_listeners().hover.push_back([build = std::move(build)](bool hovered, Window& w, App&) {
        if (hovered) w.show_tooltip_view_after_delay(build);
        else w.hide_tooltip();
    });
    return *this;
}

void Div::paint(FrameCx& cx) {
    // Under the pointer, but covered by something prepainted later: not
    // hovered after all.
    if (hovered_ && hitbox_ != static_cast<size_t>(-1) && !cx.hitbox_hovered(hitbox_)) {
        // Refining again replaces the style object that the record points to, so the record must
        // be given the new address at once. The group hits from prepaint are kept; hover, active
        // and drag styles fall away because all three need hovered_.
        hovered_ = false;
        refine(cx.mouse_pressed());
        if (!id_.empty()) cx.update_record(id_, painted_style_ ? painted_style_.get() : &style_, false);
    }
    const Style& st = painted_style_ ? *painted_style_ : style_;
    if (st.display == Display::None || !st.visible || st.opacity <= 0) return;
    const bool clips = st.clips_x() || st.clips_y();
    // A div outside the clip that does not clip its children goes on, without its own box, because
    // a child may overflow into the visible area.
    const bool visible = meets(bounds_, clip_);
    // Children of a clipping element cannot show outside it.
    if (!visible && (clips || children_.empty())) return;

    Painter& p = cx.painter();
    const bool faded = st.opacity < 1;
    if (faded) p.push_opacity(st.opacity);
    if (visible) {
        // Shadows go first so that the box covers them.
        for (const BoxShadow& s : st.box_shadows) p.paint_shadow(bounds_, st.corner_radii, s);
        // A border needs both a width and a colour to count. When only the background calls for
        // the quad, the missing border colour becomes transparent.
        if ((st.background && st.background->a > 0) || (st.has_border() && st.border_color)) {
            Quad q;
            q.bounds = bounds_;
            q.background = st.background;
            q.border_widths = st.border_widths;
            q.border_color = st.border_color.value_or(transparent_black());
            q.border_style = st.border_style;
            q.corner_radii = st.corner_radii;
            p.paint_quad(q);
        }
    }
    // Set after the box is painted: the clip is the padding box and would cut off the border and
    // the shadow.
    if (clips) p.push_clip(overflow_clip(st, bounds_));
    const bool colours = st.text.color.has_value();
    if (colours) detail::push_painted_text_color(*st.text.color);
    for (auto& c : children_) c->paint(cx);
    if (colours) detail::pop_painted_text_color();
    if (clips) p.pop_clip();
    if (faded) p.pop_opacity();
}

void Div::collect_text(std::string& out) const {
    // Joined without a separator: children "Name" and "Age" give "NameAge".
    for (const auto& c : children_) c->collect_text(out);
}

// ---------------------------------------------------------------------------
// Text

namespace {
// Text leaves share one style: a block that shrinks like any flex item.
const Style& leaf_style() {
    // One object for the whole program run, since records keep its address.
    static const Style kLeaf;
    return kLeaf;
}
}  // namespace

Text text(std::string s) { return Text(std::move(s)); }

std::vector<TextRun> Text::runs() const {
    const TextStyle& ts = *style_;
    TextRun base;
    // The runs cover the text from start to end without gaps, so their lengths add up to
    // text_.size(). Needs style_, which request_layout sets first.
    base.len = text_.size();
    base.font = Font{ts.font_family, ts.font_weight, ts.italic};
    base.color = ts.color;
    base.background = ts.background;
    base.underline = ts.underline;
    base.strikethrough = ts.strikethrough;
    if (highlights_.empty()) return {base};

    std::vector<TextHighlight> hs = highlights_;
    // The walk below moves only forwards and needs ascending starts. A copy is sorted, so the
    // element's own list keeps its order.
    std::sort(hs.begin(), hs.end(), [](const TextHighlight& a, const TextHighlight& b) { return a.start < b.start; });
    std::vector<TextRun> out;
    size_t at = 0;
    // Fills the gap before a highlight, or after the last one, with the base style. Does nothing
    // when the highlights touch.
    auto plain = [&](size_t until) {
        if (until <= at) return;
        TextRun r = base;
        r.len = until - at;
        out.push_back(r);
        at = until;
    };
    for (const TextHighlight& h : hs) {
        // Where highlights overlap, the earlier start keeps the shared bytes. In a text of 10
        // bytes, 2 to 6 and 4 to 8 give plain 0 to 2, first 2 to 6, second 6 to 8, plain 8 to 10.
        // Ends past the text are cut, and ranges left empty or reversed are skipped.
        size_t s = std::min(std::max(h.start, at), text_.size());
        size_t e = std::min(h.end, text_.size());
        if (e <= s) continue;
        plain(s);
        TextRun r = base;
        r.len = e - s;
        if (h.color) r.color = *h.color;
        if (h.background) r.background = *h.background;
        if (h.font_weight) r.font.weight = *h.font_weight;
        if (h.italic) r.font.italic = *h.italic;
        if (h.underline) r.underline = *h.underline;
        if (h.strikethrough) r.strikethrough = *h.strikethrough;
        out.push_back(r);
        at = e;
    }
    plain(text_.size());
    return out;
}

LayoutId Text::request_layout(FrameCx& cx) {
    TextSystem* system = &cx.text_system();
    style_ = &cx.text_style();
    std::vector<TextRun> runs = this->runs();
    // An element drawn again (a row kept between frames) keeps its shaped
    // line while the text system, the size and the runs are the same: the
    // text system's own cache only holds the lines of the last frame.
    const bool same = system == text_system_ && runs == runs_;
    // Stored only after the comparison above has read the old values.
    text_system_ = system;
    runs_ = std::move(runs);
    if (!same || !whole_ || whole_->text() != text_ || whole_->font_size() != style_->font_size ||
        whole_->runs() != runs_)
        whole_.reset();
    min_content_width_.reset();
    multi_line_ = text_.find('\n') != std::string::npos;
    return cx.layout().add_leaf(leaf_style(), this);
}

const ShapedLine* Text::whole_line() {
    // The line is shaped on first use and shared by measure and prepaint. The pointer refers to
    // whole_, so it lasts until request_layout resets it. Null tells callers to handle the line
    // breaks themselves.
    if (multi_line_) return nullptr;
    if (!whole_) whole_ = text_system_->shape_line(text_, style_->font_size, runs_);
    return &*whole_;
}

// Text with an ellipsis can be cut to whatever width it gets, so its content sets no minimum.
// Before request_layout there is no style and the answer is false.
bool Text::shrinks_to_zero() const { return style_ && style_->text_overflow == TextOverflow::Ellipsis; }

Size Text::measure(std::optional<float> known_width, std::optional<float> known_height,
                   AvailableSpace available_width, AvailableSpace available_height) {
    (void)known_height;
    (void)available_height;
    // Empty text takes no height, not even one line.
    if (text_.empty()) return {known_width.value_or(0), 0};
    const TextStyle& ts = *style_;
    const float lh = ts.resolved_line_height();
    TextSystem& tsys = *text_system_;
    if (ts.white_space == WhiteSpace::NoWrap) {
        if (const ShapedLine* whole = whole_line()) return {known_width.value_or(whole->width()), lh};
        ShapedLine l = tsys.shape_line(one_line(text_), ts.font_size, runs_);
        return {known_width.value_or(l.width()), lh};
    }
    // The width to break at is the known one, else a definite available one, else the min-content
    // width. Otherwise it stays unset and only the text's own line breaks divide it.
    std::optional<float> width = known_width;
    if (!width && available_width.is_definite()) width = available_width.value;
    if (!width && available_width.kind == AvailableSpace::Kind::MinContent) {
        if (!min_content_width_) min_content_width_ = tsys.min_content_width(text_, ts.font_size, runs_);
        width = *min_content_width_;
    }
    // One line that fits: no breaking needed.
    if (const ShapedLine* whole = whole_line(); whole && (!width || whole->width() <= *width + 0.01f))
        return {known_width.value_or(whole->width()), lh};
    WrappedText w = tsys.wrap(text_, ts.font_size, runs_, width ? *width + 0.01f : kHuge, ts.line_clamp);
    return {known_width.value_or(w.width), static_cast<float>(w.lines.size()) * lh};
}

void Text::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    lines_.clear();
    if (!text_.empty()) {
        const TextStyle& ts = *style_;
        TextSystem& tsys = *text_system_;
        const bool ellipsis = ts.text_overflow == TextOverflow::Ellipsis;
        const ShapedLine* whole = whole_line();
        if (ts.white_space == WhiteSpace::NoWrap) {
            if (whole && (!ellipsis || whole->width() <= bounds.width() + 0.01f)) {
                lines_.push_back(*whole);
            } else {
                std::string s = one_line(text_);
                lines_.push_back(ellipsis ? tsys.elide(s, ts.font_size, runs_, bounds.width())
                                          : tsys.shape_line(s, ts.font_size, runs_));
            }
        } else if (whole && whole->width() <= bounds.width() + 0.01f) {
            lines_.push_back(*whole);
        } else {
            WrappedText w = tsys.wrap(text_, ts.font_size, runs_, bounds.width() + 0.01f, ts.line_clamp);
            if (ellipsis && ts.line_clamp && !w.lines.empty() && w.lines.size() == ts.line_clamp) {
                // The clamp is reached and text remains after the last line, so that line is
                // rebuilt from everything after its start, giving elide more than fits to cut
                // from.
                size_t start = w.line_starts.back();
                if (start + w.lines.back().len() < text_.size()) {
                    std::vector<TextRun> rest;
                    size_t at = 0;
                    for (const TextRun& r : runs_) {
                        // Cuts the runs to the part from start on. With two runs of 10 bytes and
                        // start 14, the first gives 14 to 10 and is dropped, the second 14 to 20
                        // with length 6.
                        size_t s = std::max(at, start), e = at + r.len;
                        if (e > s) {
                            TextRun c = r;
                            c.len = e - s;
                            rest.push_back(c);
                        }
                        at += r.len;
                    }
                    w.lines.back() = tsys.elide(one_line(text_.substr(start)), ts.font_size, rest, bounds.width());
                }
            }
            lines_ = std::move(w.lines);
        }
    }
    if (!id_.empty()) {
        // The record tells the colour the text paints in under a state
        // style of an element around it.
        const TextStyle* shown = style_;
        if (const std::optional<Hsla> c = detail::painted_text_color(); c && !(*c == style_->color)) {
            // style_ may be shared with other elements, so the colour is changed in a copy. The
            // frame keeps that copy because the record holds only a pointer.
            TextStyle recoloured = *style_;
            recoloured.color = *c;
            shown = cx.keep(std::move(recoloured));
        }
        cx.record(id_, {bounds, clip_, &leaf_style(), shown, this, cx.hovered(bounds), {}});
    }
}

void Text::paint(FrameCx& cx) {
    if (lines_.empty()) return;
    const TextStyle& ts = *style_;
    // Laid out in the inherited colour; a state style around it may paint
    // it in another (highlights with a colour of their own keep theirs).
    const std::optional<Hsla> painted = detail::painted_text_color();
    const bool recolour = painted && !(*painted == ts.color);
    const float lh = ts.resolved_line_height();
    float widest = 0;
    for (const ShapedLine& l : lines_) widest = std::max(widest, l.width());
    Bounds ink = bounds_;
    // Unwrapped text may be wider than its box, and the lines together taller, so the visibility
    // test uses what is really painted.
    ink.size.width = std::max(ink.size.width, widest);
    ink.size.height = std::max(ink.size.height, lh * static_cast<float>(lines_.size()));
    if (!meets(ink, clip_)) return;
    Painter& p = cx.painter();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ShapedLine& l = lines_[i];
        float y = bounds_.top() + lh * static_cast<float>(i);
        if (y > clip_.bottom() || y + lh < clip_.top()) continue;
        float x = bounds_.left();
        // In a box 100 wide, a line of 60 starts 20 in. A line of 140 starts at -20 and sticks out
        // equally on both sides.
        if (ts.text_align == TextAlign::Center) x += (bounds_.width() - l.width()) / 2;
        else if (ts.text_align == TextAlign::Right) x += bounds_.width() - l.width();
        if (!recolour) {
            p.paint_line(l, {x, y}, lh);
            continue;
        }
        // The same line in the painted colour; the text system's line cache
        // serves the shaping again.
        std::vector<TextRun> runs = l.runs();
        for (TextRun& r : runs)
            if (r.color == ts.color) r.color = *painted;
        p.paint_line(text_system_->shape_line(l.text(), l.font_size(), runs), {x, y}, lh);
    }
}

void Text::collect_text(std::string& out) const {
    // Without lines, as before prepaint, the source text is given. Afterwards it is the text as
    // painted, so wraps show up as line breaks and elided text stays elided.
    if (lines_.empty()) {
        out += text_;
        return;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i].text();
    }
}

// ---------------------------------------------------------------------------
// Svg, Img, Canvas

Svg svg() { return Svg(); }

LayoutId Svg::request_layout(FrameCx& cx) {
    text_style_ = style_.text.empty() ? &cx.text_style() : cx.keep(style_.text.apply(cx.text_style(), cx.rem_size()));
    // Bytes given through data() win over the path. After a failed load source_ stays empty, so
    // paint draws nothing and the next request_layout tries again.
    if (!source_ && !path_.empty()) {
        auto bytes = cx.assets().load(path_);
        if (bytes) source_ = SvgSource{path_, *bytes};
        else VX_LOG_DEBUG("ui::element", "{}", bytes.message());
    }
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void Svg::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    if (!id_.empty()) cx.record(id_, {bounds, clip_, &style_, text_style_, this, cx.hovered(bounds), {}});
}

void Svg::paint(FrameCx& cx) {
    if (!source_ || !style_.visible || style_.display == Display::None || !meets(bounds_, clip_)) return;
    Painter& p = cx.painter();
    const bool faded = style_.opacity < 1;
    if (faded) p.push_opacity(style_.opacity);
    // An icon without a colour of its own follows the painted text colour.
    const std::optional<Hsla> painted = style_.text.color ? std::nullopt : detail::painted_text_color();
    // An icon's own colour is already part of text_style_, which request_layout refined with it.
    // Without one, the innermost painted colour applies, then the inherited one.
    p.paint_svg(*source_, bounds_, painted.value_or(text_style_->color));
    if (faded) p.pop_opacity();
}

Img img(Image image) { return std::move(Img().source(std::move(image))); }
Img img(std::string path) { return std::move(Img().path(std::move(path))); }

LayoutId Img::request_layout(FrameCx& cx) {
    // An image given directly wins over the path, and a loaded one is kept. A failed load leaves
    // it empty and paint skips it.
    if (image_.empty() && !path_.empty()) {
        auto loaded = cx.assets().image(path_);
        if (loaded) image_ = *loaded;
        else VX_LOG_DEBUG("ui::element", "{}", loaded.message());
    }
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void Img::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    if (!id_.empty()) cx.record(id_, {bounds, clip_, &style_, nullptr, this, cx.hovered(bounds), {}});
}

void Img::paint(FrameCx& cx) {
    if (image_.empty() || !style_.visible || !meets(bounds_, clip_)) return;
    Bounds dst = bounds_;
    // An image of 200 by 100 in a 100 by 100 box has ratios 0.5 and 1. Contain takes 0.5 and
    // paints 100 by 50, moved down by 25; Cover takes 1 and paints 200 by 100, starting 50 to the
    // left. An image without width or height skips this, which avoids a division by zero.
    if (fit_ != ObjectFit::Fill && image_.width() > 0 && image_.height() > 0) {
        float sx = bounds_.width() / static_cast<float>(image_.width());
        float sy = bounds_.height() / static_cast<float>(image_.height());
        float s = fit_ == ObjectFit::Contain ? std::min(sx, sy) : std::max(sx, sy);
        Size sz{image_.width() * s, image_.height() * s};
        dst = {{bounds_.left() + (bounds_.width() - sz.width) / 2, bounds_.top() + (bounds_.height() - sz.height) / 2}, sz};
    }
    Painter& p = cx.painter();
    const bool cover = fit_ == ObjectFit::Cover;
    // Only Cover can reach past the box, so only Cover needs the clip.
    if (cover) p.push_clip(bounds_);
    p.paint_image(image_, dst, style_.corner_radii);
    if (cover) p.pop_clip();
}

LayoutId Canvas::request_layout(FrameCx& cx) {
    // A prepaint callback may read anything.
    if (prepaint_fn_) cx.mark_volatile();
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void Canvas::prepaint(FrameCx& cx, const Bounds& bounds) {
    bounds_ = bounds;
    clip_ = cx.clip();
    if (!id_.empty()) cx.record(id_, {bounds, clip_, &style_, nullptr, this, cx.hovered(bounds), {}});
    // Kept until paint, which passes it on by reference. The typed canvas() casts it back to S, so
    // its prepaint must return exactly that type or the cast throws.
    if (prepaint_fn_) state_ = prepaint_fn_(bounds, cx);
}

void Canvas::paint(FrameCx& cx) {
    if (!paint_fn_ || !style_.visible) return;
    paint_fn_(bounds_, state_, cx);
}

Canvas canvas(std::function<void(const Bounds&, Painter&)> paint) {
    // Without a prepaint callback this canvas does not mark the frame volatile, and its unnamed
    // state argument stays empty.
    return Canvas(nullptr, [f = std::move(paint)](const Bounds& b, std::any&, FrameCx& cx) { f(b, cx.painter()); });
}

// ---------------------------------------------------------------------------
// ViewElement

LayoutId ViewElement::request_layout(FrameCx& cx) {
    cx.window().note_rendered(id_);
    cx.mark_volatile();
    child_ = render_(cx.window(), cx.app());
    // A view that renders nothing becomes an empty div, because prepaint and paint use child_
    // without a check.
    if (!child_) child_ = div().into_any();
    child_layout_ = child_->request_layout(cx);
    // The view adds no layout node of its own: it returns the child's, which is why prepaint can
    // pass its bounds on unchanged.
    return child_layout_;
}

void ViewElement::prepaint(FrameCx& cx, const Bounds& bounds) { child_->prepaint(cx, bounds); }
void ViewElement::paint(FrameCx& cx) { child_->paint(cx); }

}  // namespace ui
