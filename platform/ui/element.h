// The element tree a view renders each frame: `div` (children, style,
// listeners), `text` (inherits the text style), `svg` (a tinted icon), `img`,
// `canvas` (prepaint and paint callbacks), embedded views, and the
// `Element` interface custom elements implement. Elements live for one
// frame. Element ids ("data-table-wrapper", or a name with an integer such
// as ("col-header-", 3), written "col-header-3") are unique per frame and
// let tests and listeners find an element.
//
// A frame runs three passes over the tree: request_layout (bottom-up layout
// nodes, text styles inherited), prepaint (window bounds, clips, hover
// state, canvas prepaint) and paint.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <typeindex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/events.h"
#include "platform/ui/focus.h"
#include "platform/ui/image.h"
#include "platform/ui/layout.h"
#include "platform/ui/painter.h"
#include "platform/ui/scroll.h"
#include "platform/ui/style.h"
#include "platform/ui/text.h"

namespace ui {

class Window;
class Frame;
class FrameCx;
class KeyContext;
class InputHandler;

namespace detail {
struct KeptCapture;
}

struct ElementId {
    std::string name;
    std::optional<uint64_t> index;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string n, uint64_t i) : name(std::move(n)), index(i) {}
    bool empty() const { return name.empty() && !index; }
    // The name followed by the index in decimal.
    std::string to_string() const;
};

// Chained calls on a temporary element return it as an rvalue, so a chain
// can be returned or passed on by value.
#define VX_UI_RVALUE_CHAIN(Type, name)                                      \
    template <class... A>                                                   \
    Type&& name(A&&... a)&& {                                               \
        return std::move(this->name(std::forward<A>(a)...));                \
    }

// The custom-element interface.
class Element {
public:
    virtual ~Element() = default;
    // Adds this element's layout node (children first) and returns it.
    virtual LayoutId request_layout(FrameCx& cx) = 0;
    // `bounds` is the border box in window coordinates.
    virtual void prepaint(FrameCx& cx, const Bounds& bounds) = 0;
    virtual void paint(FrameCx& cx) = 0;
    // The text this element shows (descendants' texts concatenated).
    virtual void collect_text(std::string& out) const { (void)out; }
};

using AnyElement = std::unique_ptr<Element>;

template <class E>
AnyElement into_any(E&& e) {
    if constexpr (std::is_same_v<std::decay_t<E>, AnyElement>) return std::move(e);
    else return std::make_unique<std::decay_t<E>>(std::move(e));
}

// What the window answers about an element of the last frame.
struct ElementRecord {
    Bounds bounds;       // border box, window coordinates
    Bounds clip;         // the visible part of the window the element may paint in
    const Style* style = nullptr;
    const TextStyle* text_style = nullptr;
    const Element* element = nullptr;
    bool hovered = false;
    // What a scrolling element scrolls over: its children's extent from
    // the padding box's origin, with the end padding.
    Size content_size;
};

// Frame-wide state handed to elements in every pass.
class FrameCx {
public:
    FrameCx(Window& window, App& app, Frame& frame, float rem);

    Window& window() { return window_; }
    App& app() { return app_; }
    TextSystem& text_system() { return app_.text_system(); }
    AssetSource& assets() { return app_.assets(); }
    LayoutEngine& layout();
    float rem_size() const { return rem_; }

    // Layout pass: the inherited text style.
    const TextStyle& text_style() const { return *text_styles_.back(); }
    // Pushes the refined style (kept for the frame) and returns it.
    const TextStyle* push_text_style(const TextStyleRefinement& r);
    void pop_text_style() { text_styles_.pop_back(); }
    const TextStyle* keep(TextStyle s);

    // Prepaint pass.
    Bounds child_bounds(LayoutId child, Point parent_origin) const;
    const Bounds& clip() const { return clips_.back(); }
    void push_clip(const Bounds& b) { clips_.push_back(clips_.back().intersect(b)); }
    void pop_clip() { clips_.pop_back(); }
    // Whether the mouse is over `bounds` within the current clip.
    bool hovered(const Bounds& bounds) const;
    bool mouse_pressed() const;
    void push_group(const std::string& name, bool hovered) { groups_.emplace_back(name, hovered); }
    void pop_group() { groups_.pop_back(); }
    bool group_hovered(const std::string& name) const;
    void record(const ElementId& id, const ElementRecord& r);
    // `bounds` already clipped. An occluding hitbox hides the hitboxes
    // painted before it from the pointer.
    // Returns the hitbox's index.
    size_t add_hitbox(const Bounds& bounds, const Element* element, const Listeners* listeners,
                      std::optional<Cursor> cursor, const ElementId* id = nullptr, bool occludes = false);
    // Paint pass: whether the hitbox is under the pointer once occlusion by
    // everything prepainted after it is known.
    bool hitbox_hovered(size_t index) const;
    void update_record(const ElementId& id, const Style* style, bool hovered);
    // Key dispatch: elements with key listeners, actions, a key context or a
    // focus handle form the dispatch tree (the root element always does).
    void push_dispatch_node(const Listeners* listeners, const KeyContext* context, FocusId focus, int tab_index,
                            bool tab_stop);
    void pop_dispatch_node() { dispatch_stack_.pop_back(); }
    size_t dispatch_depth() const { return dispatch_stack_.size(); }
    int current_dispatch_node() const { return dispatch_stack_.empty() ? -1 : dispatch_stack_.back(); }
    void set_dispatch_stack(std::vector<int> s) { dispatch_stack_ = std::move(s); }
    const std::vector<int>& dispatch_stack() const { return dispatch_stack_; }
    // The element that types text while `focus` has it.
    void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler);
    // Prepaints and paints `element` after the rest of the frame, above it;
    // higher priorities paint later.
    void defer(Element* element, const Bounds& bounds, int priority);
    // Laying out elements during prepaint (lists): the text style the
    // element inherited.
    void push_text_style_ptr(const TextStyle* t) { text_styles_.push_back(t); }

    // Paint pass.
    Painter& painter() { return *painter_; }
    void set_painter(Painter* p) { painter_ = p; }
    void set_root_clip(const Bounds& b) { clips_.assign(1, b); }

    // Subtrees kept between frames (kept.h). An element whose layout,
    // prepaint or paint reads more than what it was built from (the
    // pointer, focus, a scroll offset, the clock, a view it renders) says
    // so in request_layout; a subtree holding one is drawn afresh.
    void mark_volatile() { ++volatile_marks_; }
    uint64_t volatile_marks() const { return volatile_marks_; }
    // While a kept subtree is drawn for the first time, what its prepaint
    // registers and its paint draws goes to `c` rather than to the frame.
    detail::KeptCapture* set_capture(detail::KeptCapture* c) {
        std::swap(capture_, c);
        return c;
    }
    std::vector<Bounds> swap_clips(std::vector<Bounds> c) {
        std::swap(clips_, c);
        return c;
    }
    // The size a list offers the item `e` it lays out next, known before
    // the item's request_layout.
    void set_offered_size(const Element* e, std::optional<Size> s) {
        offered_for_ = e;
        offered_ = s;
    }
    std::optional<Size> offered_size(const Element* e) const {
        return e == offered_for_ ? offered_ : std::nullopt;
    }

private:
    Window& window_;
    App& app_;
    Frame& frame_;
    float rem_;
    std::vector<const TextStyle*> text_styles_;
    std::vector<Bounds> clips_;
    std::vector<std::pair<std::string, bool>> groups_;
    std::vector<int> dispatch_stack_;
    Painter* painter_ = nullptr;
    uint64_t volatile_marks_ = 0;
    detail::KeptCapture* capture_ = nullptr;
    const Element* offered_for_ = nullptr;
    std::optional<Size> offered_;
};

// Styled elements with an id.
template <class Derived>
class StyledElement : public Element, public Styled<Derived> {
public:
    Style& style_target() { return style_; }
    const Style& style() const { return style_; }
    Derived& id(ElementId id) & {
        id_ = std::move(id);
        return self();
    }
    Derived&& id(ElementId id) && { return std::move(this->id(std::move(id))); }
    const ElementId& element_id() const { return id_; }
    AnyElement into_any() { return std::make_unique<Derived>(std::move(self())); }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }
    Style style_;
    ElementId id_;
    LayoutId layout_id_ = 0;
    Bounds bounds_;
    const TextStyle* text_style_ = nullptr;
};

// A container of child elements.
class Div : public StyledElement<Div> {
public:
    Div() { style_.display = Display::Block; }
    Div(Div&&) = default;
    Div& operator=(Div&&) = default;

    template <class E>
    Div& child(E&& e) & {
        if constexpr (std::is_convertible_v<E, std::string_view>) children_.push_back(make_text(std::string(e)));
        else children_.push_back(::ui::into_any(std::forward<E>(e)));
        return *this;
    }
    Div& children(std::vector<AnyElement> elements) & {
        for (auto& e : elements) children_.push_back(std::move(e));
        return *this;
    }
    template <class F>
    Div& when(bool condition, F&& f) & {
        if (condition) f(*this);
        return *this;
    }

    // State refinements, applied to a copy of the style when painting.
    Div& hover(std::function<void(StyleRefiner&)> f) & { hover_ = std::move(f); return *this; }
    Div& active(std::function<void(StyleRefiner&)> f) & { active_ = std::move(f); return *this; }
    Div& group(std::string name) & { group_ = std::move(name); return *this; }
    Div& group_hover(std::string group, std::function<void(StyleRefiner&)> f) & {
        group_hover_.emplace_back(std::move(group), std::move(f));
        return *this;
    }
    // Offsets the children by minus `offset` (overflow scroll).
    Div& scroll_offset(Point offset) & { scroll_ = offset; return *this; }

    Div& on_mouse_down(MouseButton b, Listener<MouseDownEvent> f) & {
        mutable_listeners().mouse_down.push_back({b, DispatchPhase::Bubble, std::move(f)});
        return *this;
    }
    Div& capture_any_mouse_down(Listener<MouseDownEvent> f) & {
        mutable_listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)});
        return *this;
    }
    Div& on_mouse_up(MouseButton b, Listener<MouseUpEvent> f) & {
        mutable_listeners().mouse_up.push_back({b, DispatchPhase::Bubble, std::move(f)});
        return *this;
    }
    Div& on_any_mouse_down(Listener<MouseDownEvent> f) & {
        mutable_listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Bubble, std::move(f)});
        return *this;
    }
    Div& capture_any_mouse_up(Listener<MouseUpEvent> f) & {
        mutable_listeners().mouse_up.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)});
        return *this;
    }
    // A press of any button outside this element, seen before the press
    // reaches the elements under the pointer.
    Div& on_mouse_down_out(Listener<MouseDownEvent> f) & {
        mutable_listeners().mouse_down_out.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)});
        return *this;
    }
    Div& on_mouse_up_out(MouseButton b, Listener<MouseUpEvent> f) & {
        mutable_listeners().mouse_up_out.push_back({b, DispatchPhase::Capture, std::move(f)});
        return *this;
    }
    Div& on_mouse_move(Listener<MouseMoveEvent> f) & { mutable_listeners().mouse_move.push_back({DispatchPhase::Bubble, std::move(f)}); return *this; }
    Div& capture_mouse_move(Listener<MouseMoveEvent> f) & { mutable_listeners().mouse_move.push_back({DispatchPhase::Capture, std::move(f)}); return *this; }
    Div& on_scroll_wheel(Listener<ScrollWheelEvent> f) & { mutable_listeners().scroll_wheel.push_back({DispatchPhase::Bubble, std::move(f)}); return *this; }
    Div& on_drop(Listener<FileDropEvent> f) & { mutable_listeners().drop.push_back({DispatchPhase::Bubble, std::move(f)}); return *this; }
    Div& on_key_down(Listener<KeyDownEvent> f) & { mutable_listeners().key_down.push_back({DispatchPhase::Bubble, std::move(f)}); return *this; }
    Div& capture_key_down(Listener<KeyDownEvent> f) & { mutable_listeners().key_down.push_back({DispatchPhase::Capture, std::move(f)}); return *this; }
    Div& on_key_up(Listener<KeyUpEvent> f) & { mutable_listeners().key_up.push_back({DispatchPhase::Bubble, std::move(f)}); return *this; }
    Div& on_modifiers_changed(Listener<ModifiersChangedEvent> f) & { mutable_listeners().modifiers_changed.push_back(std::move(f)); return *this; }
    Div& on_hover(HoverListener f) & { mutable_listeners().hover.push_back(std::move(f)); return *this; }
    // A tooltip shown after the pointer rests on the element (500 ms),
    // hidden when it leaves or a button is pressed.
    Div& tooltip(std::string text) &;
    // Drags a T out of this element (past the drag threshold) with a
    // preview following the pointer.
    template <class T>
    Div& on_drag(T value, std::function<AnyElement(const T&)> preview) & {
        mutable_listeners().drag_source = Listeners::DragSource{
            [v = std::move(value)] { return DragPayload::of<T>(v); },
            [p = std::move(preview)](const DragPayload& d, Point) -> AnyElement {
                const T* t = d.get<T>();
                return t && p ? p(*t) : nullptr;
            }};
        return *this;
    }
    // The same with a preview that is told where the element was grabbed
    // (the press's position within it), so it can sit under the pointer as
    // it was held.
    template <class T>
    Div& on_drag_at(T value, std::function<AnyElement(const T&, Point grab)> preview) & {
        mutable_listeners().drag_source = Listeners::DragSource{
            [v = std::move(value)] { return DragPayload::of<T>(v); },
            [p = std::move(preview)](const DragPayload& d, Point grab) -> AnyElement {
                const T* t = d.get<T>();
                return t && p ? p(*t, grab) : nullptr;
            }};
        return *this;
    }
    // A tooltip built from a view when it shows (after the same rest as
    // `tooltip`); not hoverable: it hides as soon as the pointer leaves the
    // element or a button is pressed.
    Div& tooltip_view(std::function<AnyElement(Window&, App&)> build) &;
    // A T dropped on this element.
    template <class T>
    Div& on_drop_payload(std::function<void(const T&, Window&, App&)> f) & {
        mutable_listeners().drop_targets.push_back({typeid(T), [f = std::move(f)](const DragPayload& d, Window& w, App& a) {
                                                        if (const T* t = d.get<T>()) f(*t, w, a);
                                                    }});
        return *this;
    }
    // The style while a T is dragged over this element.
    template <class T>
    Div& drag_over(std::function<void(StyleRefiner&)> f) & {
        drag_over_type_ = typeid(T);
        drag_over_ = std::move(f);
        return *this;
    }
    // Actions by name ("datatable::TableTab"): a bubble listener handles the
    // action and stops it unless it calls `Window::propagate`; a capture
    // listener only stops it by `Window::stop_propagation`.
    Div& on_action(std::string name, ActionListener f) & {
        mutable_listeners().actions.push_back({std::move(name), DispatchPhase::Bubble, std::move(f)});
        return *this;
    }
    Div& capture_action(std::string name, ActionListener f) & {
        mutable_listeners().actions.push_back({std::move(name), DispatchPhase::Capture, std::move(f)});
        return *this;
    }
    // The key context this element declares ("DataTable", "Editor
    // mode=full"); a text that does not parse is logged with the caller's
    // source location and declares none.
    Div& key_context(std::string_view text, std::source_location where = std::source_location::current()) &;
    Div&& key_context(std::string_view text, std::source_location where = std::source_location::current()) && {
        return std::move(this->key_context(text, where));
    }
    Div& track_focus(const FocusHandle& h) & { focus_ = h; return *this; }
    // The pointer does not reach what lies under this element.
    Div& occlude() & { occlude_ = true; return *this; }
    // Scrolls the children by the handle's offset, clamped to the content;
    // the wheel over the element scrolls it and goes no further.
    Div& track_scroll(const ScrollHandle& h) &;
    const Listeners& listeners() const {
        static const Listeners kNone;
        return listeners_ ? *listeners_ : kNone;
    }
    VX_UI_RVALUE_CHAIN(Div, child)
    VX_UI_RVALUE_CHAIN(Div, children)
    VX_UI_RVALUE_CHAIN(Div, when)
    VX_UI_RVALUE_CHAIN(Div, hover)
    VX_UI_RVALUE_CHAIN(Div, active)
    VX_UI_RVALUE_CHAIN(Div, group)
    VX_UI_RVALUE_CHAIN(Div, group_hover)
    Div&& scroll_offset(Point offset) && { return std::move(this->scroll_offset(offset)); }
    VX_UI_RVALUE_CHAIN(Div, on_mouse_down)
    VX_UI_RVALUE_CHAIN(Div, capture_any_mouse_down)
    VX_UI_RVALUE_CHAIN(Div, on_mouse_up)
    VX_UI_RVALUE_CHAIN(Div, on_mouse_move)
    VX_UI_RVALUE_CHAIN(Div, on_scroll_wheel)
    VX_UI_RVALUE_CHAIN(Div, on_key_down)
    VX_UI_RVALUE_CHAIN(Div, on_key_up)
    VX_UI_RVALUE_CHAIN(Div, on_hover)
    VX_UI_RVALUE_CHAIN(Div, tooltip)
    template <class T>
    Div&& on_drag_at(T value, std::function<AnyElement(const T&, Point grab)> preview) && {
        return std::move(this->on_drag_at<T>(std::move(value), std::move(preview)));
    }
    Div&& tooltip_view(std::function<AnyElement(Window&, App&)> build) && {
        return std::move(this->tooltip_view(std::move(build)));
    }
    template <class T>
    Div&& on_drag(T value, std::function<AnyElement(const T&)> preview) && {
        return std::move(this->on_drag<T>(std::move(value), std::move(preview)));
    }
    template <class T>
    Div&& on_drop_payload(std::function<void(const T&, Window&, App&)> f) && {
        return std::move(this->on_drop_payload<T>(std::move(f)));
    }
    template <class T>
    Div&& drag_over(std::function<void(StyleRefiner&)> f) && {
        return std::move(this->drag_over<T>(std::move(f)));
    }
    VX_UI_RVALUE_CHAIN(Div, on_any_mouse_down)
    VX_UI_RVALUE_CHAIN(Div, capture_any_mouse_up)
    VX_UI_RVALUE_CHAIN(Div, on_mouse_down_out)
    VX_UI_RVALUE_CHAIN(Div, on_mouse_up_out)
    VX_UI_RVALUE_CHAIN(Div, capture_mouse_move)
    VX_UI_RVALUE_CHAIN(Div, on_drop)
    VX_UI_RVALUE_CHAIN(Div, capture_key_down)
    VX_UI_RVALUE_CHAIN(Div, on_modifiers_changed)
    VX_UI_RVALUE_CHAIN(Div, on_action)
    VX_UI_RVALUE_CHAIN(Div, capture_action)
    VX_UI_RVALUE_CHAIN(Div, track_focus)
    VX_UI_RVALUE_CHAIN(Div, occlude)
    VX_UI_RVALUE_CHAIN(Div, track_scroll)


    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override;

private:
    static AnyElement make_text(std::string s);
    // The painted style from the hover, active and group states.
    void refine(bool pressed);
    Listeners& mutable_listeners() {
        if (!listeners_) listeners_ = std::make_unique<Listeners>();
        return *listeners_;
    }

    std::vector<AnyElement> children_;
    std::vector<LayoutId> child_ids_;
    std::function<void(StyleRefiner&)> hover_, active_;
    std::optional<std::type_index> drag_over_type_;
    std::function<void(StyleRefiner&)> drag_over_;
    bool drag_hit_ = false;
    std::string group_;
    std::vector<std::pair<std::string, std::function<void(StyleRefiner&)>>> group_hover_;
    std::unique_ptr<Listeners> listeners_;  // allocated by the first listener
    Point scroll_;
    std::shared_ptr<const KeyContext> key_context_;
    FocusHandle focus_;
    std::optional<ScrollHandle> scroll_handle_;
    bool occlude_ = false;
    uint32_t group_hits_ = 0;  // bit k: group_hover_[k] applies
    size_t hitbox_ = static_cast<size_t>(-1);
    std::unique_ptr<Style> painted_style_;  // the refined copy, when a refinement applied
    Bounds clip_;
    bool hovered_ = false;
};

Div div();

// A highlighted byte range of a text.
struct TextHighlight {
    size_t start = 0;
    size_t end = 0;
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<uint16_t> font_weight;
    std::optional<bool> italic;
    std::optional<Decoration> underline;
    std::optional<Decoration> strikethrough;
};

// A text leaf. It inherits the text style of its parents; highlights
// restyle byte ranges.
class Text : public Element, public Measurer {
public:
    explicit Text(std::string text) : text_(std::move(text)) {}
    Text(Text&&) = default;

    Text& highlights(std::vector<TextHighlight> h) & { highlights_ = std::move(h); return *this; }
    Text& id(ElementId id) & { id_ = std::move(id); return *this; }
    Text&& highlights(std::vector<TextHighlight> h) && { return std::move(this->highlights(std::move(h))); }
    Text&& id(ElementId id) && { return std::move(this->id(std::move(id))); }
    AnyElement into_any() { return std::make_unique<Text>(std::move(*this)); }
    const std::string& source() const { return text_; }
    // The lines as painted (after wrapping or elision), from prepaint on.
    const std::vector<ShapedLine>& lines() const { return lines_; }

    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override;

    Size measure(std::optional<float> known_width, std::optional<float> known_height,
                 AvailableSpace available_width, AvailableSpace available_height) override;
    bool shrinks_to_zero() const override;

private:
    std::vector<TextRun> runs() const;
    const ShapedLine* whole_line();

    std::string text_;
    std::vector<TextHighlight> highlights_;
    ElementId id_;
    const TextStyle* style_ = nullptr;
    TextSystem* text_system_ = nullptr;
    std::vector<TextRun> runs_;
    std::vector<ShapedLine> lines_;
    Bounds bounds_;
    Bounds clip_;
    std::optional<float> min_content_width_;
    // The text as one line, when it has no line break.
    std::optional<ShapedLine> whole_;
    bool multi_line_ = false;
};

Text text(std::string s);

// An SVG icon painted in the text colour (or `tint`).
class Svg : public StyledElement<Svg> {
public:
    Svg() = default;
    Svg(Svg&&) = default;
    Svg& path(std::string p) & { path_ = std::move(p); return *this; }
    VX_UI_RVALUE_CHAIN(Svg, path)
    VX_UI_RVALUE_CHAIN(Svg, data)
    Svg& data(std::string key, std::string bytes) & {
        source_ = SvgSource{std::move(key), std::make_shared<const std::string>(std::move(bytes))};
        return *this;
    }
    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;

private:
    std::string path_;
    std::optional<SvgSource> source_;
    Bounds clip_;
};

Svg svg();

enum class ObjectFit : unsigned char { Fill, Contain, Cover };

class Img : public StyledElement<Img> {
public:
    Img() = default;
    Img(Img&&) = default;
    Img& source(Image image) & { image_ = std::move(image); return *this; }
    Img& path(std::string p) & { path_ = std::move(p); return *this; }
    Img& object_fit(ObjectFit f) & { fit_ = f; return *this; }
    VX_UI_RVALUE_CHAIN(Img, source)
    VX_UI_RVALUE_CHAIN(Img, path)
    VX_UI_RVALUE_CHAIN(Img, object_fit)
    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;

private:
    Image image_;
    std::string path_;
    ObjectFit fit_ = ObjectFit::Fill;
    Bounds clip_;
};

Img img(Image image);
Img img(std::string path);

// Paints through callbacks: `prepaint(bounds, cx)` returns the state that
// `paint(bounds, state, cx)` receives.
class Canvas : public StyledElement<Canvas> {
public:
    using PrepaintFn = std::function<std::any(const Bounds&, FrameCx&)>;
    using PaintFn = std::function<void(const Bounds&, std::any&, FrameCx&)>;
    Canvas(PrepaintFn prepaint, PaintFn paint) : prepaint_fn_(std::move(prepaint)), paint_fn_(std::move(paint)) {}
    Canvas(Canvas&&) = default;
    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;

private:
    PrepaintFn prepaint_fn_;
    PaintFn paint_fn_;
    std::any state_;
    Bounds clip_;
};

template <class S, class P, class Q>
Canvas canvas(P&& prepaint, Q&& paint) {
    return Canvas(
        [p = std::forward<P>(prepaint)](const Bounds& b, FrameCx& cx) mutable -> std::any { return std::any(p(b, cx)); },
        [q = std::forward<Q>(paint)](const Bounds& b, std::any& s, FrameCx& cx) mutable {
            q(b, std::any_cast<S&>(s), cx);
        });
}
// A canvas without prepaint state: `paint(bounds, painter)`.
Canvas canvas(std::function<void(const Bounds&, Painter&)> paint);

// An entity's view embedded in the tree: T has
// `AnyElement render(Window&, Context<T>&)`, called during layout.
class ViewElement : public Element {
public:
    ViewElement(EntityId id, std::function<AnyElement(Window&, App&)> render)
        : id_(id), render_(std::move(render)) {}
    LayoutId request_layout(FrameCx& cx) override;
    void prepaint(FrameCx& cx, const Bounds& bounds) override;
    void paint(FrameCx& cx) override;
    void collect_text(std::string& out) const override {
        if (child_) child_->collect_text(out);
    }

private:
    EntityId id_;
    std::function<AnyElement(Window&, App&)> render_;
    AnyElement child_;
    LayoutId child_layout_ = 0;
};

template <class T>
ViewElement view(const Entity<T>& e) {
    return ViewElement(e.id(), [e](Window& w, App& app) {
        return app.update(e, [&](T& t, Context<T>& cx) -> AnyElement { return t.render(w, cx); });
    });
}

}  // namespace ui
