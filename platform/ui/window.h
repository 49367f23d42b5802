// Windows: a window renders its root view in every frame in which it is
// dirty (render the element tree, lay it out, prepaint, paint) and answers,
// for the last frame, where each element with an id is. A notify of any
// entity rendered in the last frame makes the window dirty.
//
// Input is dispatched against the last frame: mouse events to the hitboxes
// under the pointer (capture back to front, bubble front to back), key
// events and actions along the focus path (capture root to focus, bubble
// back, then key bindings, then typing into the frame's input handler).
//
// The live window paints on a GPU surface (an OpenGL window with QPainter's
// OpenGL engine) and falls back to a raster window when no OpenGL context
// can be created. `TestWindow` paints the same way into an offscreen image.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/executor.h"
#include "platform/ui/image.h"
#include "platform/ui/input_method.h"
#include "platform/ui/layout.h"

namespace ui {

namespace detail {
class PaintCaches;
}

// The elements of one rendered frame.
class Frame {
public:
    AnyElement root;
    LayoutEngine layout;
    std::unordered_map<std::string, ElementRecord> ids;
    std::vector<std::string> duplicate_ids;
    struct Hitbox {
        Bounds bounds;  // clipped
        const Element* element = nullptr;
        const Listeners* listeners = nullptr;
        std::optional<Cursor> cursor;
        const ElementId* id = nullptr;
        bool occludes = false;
    };
    std::vector<Hitbox> hitboxes;  // paint order
    std::vector<std::unique_ptr<TextStyle>> text_styles;
    struct DispatchNode {
        int parent = -1;
        const Listeners* listeners = nullptr;
        const KeyContext* context = nullptr;
        FocusId focus = 0;
    };
    std::vector<DispatchNode> dispatch_nodes;  // node 0 is the root element's
    std::unordered_map<FocusId, int> focus_nodes;
    struct TabStop {
        FocusId focus;
        int tab_index;
    };
    std::vector<TabStop> tab_stops;  // paint order
    struct Deferred {
        Element* element;
        Bounds bounds;
        int priority;
        size_t order;
        std::vector<int> dispatch_stack;
    };
    std::vector<Deferred> deferred;  // paint order once the frame is prepainted
    FocusId input_focus = 0;
    std::shared_ptr<InputHandler> input_handler;
    std::vector<char> hovered_mask;  // by hitbox, once prepainted
    // Hit-test buckets: the hitboxes meeting each cell of a grid over the
    // viewport, in paint order; built on the first hit test of the frame.
    struct HitIndex {
        bool built = false;
        Size viewport;
        int cols = 0, rows = 0;
        std::vector<std::vector<uint32_t>> cells;
    };
    mutable HitIndex hit_index;

    void clear();
};

// The edges and corners a window can be resized by.
enum class ResizeEdge : unsigned char { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

// What the desktop reports about a window.
struct WindowState {
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool active = false;
    friend bool operator==(const WindowState& a, const WindowState& b) = default;
};

// Requests to the desktop's window manager.
enum class WindowRequest : unsigned char {
    Minimize, Maximize, Restore, EnterFullscreen, ExitFullscreen, StartMove, StartResize, Activate, Close
};

// A window-modal question with its buttons in order. Escape gives the
// cancel answer: `cancel`, else the button named "Cancel", else the last.
// Enter gives the first button.
enum class PromptLevel : unsigned char { Info, Warning, Critical };
struct PromptRequest {
    PromptLevel level = PromptLevel::Info;
    std::string message;
    std::optional<std::string> detail;
    std::vector<std::string> buttons;  // empty: "OK"
    std::optional<size_t> cancel;
};

// The pointer rests this long before a tooltip shows.
inline constexpr Duration kTooltipDelay = std::chrono::milliseconds(500);

class Window {
public:
    using RenderFn = std::function<AnyElement(Window&, App&)>;

    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    App& app() { return app_; }
    Size viewport_size() const { return viewport_; }
    // Device pixels per layout pixel.
    virtual float scale_factor() const { return 1; }

    // ---- The window on the desktop.
    const std::string& title() const { return title_; }
    void set_title(std::string title);
    const WindowState& state() const { return state_; }
    void minimize();
    // Maximises, or restores a maximised window.
    void toggle_maximize();
    void toggle_fullscreen();
    // An interactive move (the press on a custom title bar).
    void start_move();
    void start_resize(ResizeEdge edge);
    void activate();
    // Sizes the window may take (none: no limit).
    void set_size_limits(std::optional<Size> min, std::optional<Size> max);
    std::optional<Size> min_size() const { return min_size_; }
    std::optional<Size> max_size() const { return max_size_; }
    // Client-side decorations (a frameless window): presses within `margin`
    // of an edge resize the window unless it is maximised or full screen.
    void set_client_decorations(bool on, float margin = 6);
    bool client_decorations() const { return client_decorations_; }
    std::optional<ResizeEdge> resize_edge_at(Point p) const;
    // A close asked for by the user or the application: `handler` decides
    // (false keeps the window open); without one the window closes.
    void set_close_request_handler(std::function<bool(Window&, App&)> handler) { close_handler_ = std::move(handler); }
    // Returns whether the window closed.
    bool request_close();
    bool closed() const { return closed_; }

    // ---- Prompts. Shown over the content, which gets no input meanwhile;
    // a prompt asked while another shows waits its turn. The receiver gets
    // the index of the chosen button (nullopt when the window goes first).
    // On the keyboard, Tab and Right move the highlight to the next button,
    // Shift+Tab and Left to the previous one (both wrap), Enter answers the
    // highlighted button (the first until moved) and Escape cancels.
    OneshotReceiver<size_t> prompt(PromptRequest request);
    const PromptRequest* active_prompt() const { return prompts_.empty() ? nullptr : &prompts_.front().request; }
    // The button of the prompt on show that Enter answers.
    size_t prompt_highlight() const { return prompts_.empty() ? 0 : prompts_.front().highlight; }
    size_t pending_prompts() const { return prompts_.size(); }
    // Answers the prompt on show with button `index`.
    void answer_prompt(size_t index);
    float rem_size() const { return rem_size_; }
    void set_rem_size(float px);

    // The root: an entity with `AnyElement render(Window&, Context<T>&)`.
    template <class T>
    void set_root_view(const Entity<T>& e) {
        root_entity_ = e.id();
        root_ = [e](Window& w, App& app) {
            return app.update(e, [&](T& t, Context<T>& cx) -> AnyElement { return t.render(w, cx); });
        };
        refresh();
    }
    // A root without state of its own.
    void set_root(RenderFn render);

    // Asks for a new frame.
    void refresh();
    bool dirty() const { return dirty_; }

    // The last frame.
    const Frame& frame() const { return *frame_; }
    const ElementRecord* element(std::string_view id) const;
    std::optional<Bounds> bounds(std::string_view id) const;
    std::optional<Bounds> clip(std::string_view id) const;
    const Style* style(std::string_view id) const;
    const TextStyle* text_style(std::string_view id) const;
    // The text the element shows, as painted (elided text with its "…").
    std::optional<std::string> text(std::string_view id) const;
    // The cursor of the topmost hitbox under the mouse (an occluding
    // hitbox without a cursor of its own shows the default).
    Cursor cursor() const;
    // The hitboxes under `p`, topmost first, down to the first occluding one.
    std::vector<size_t> hit_test(Point p) const;
    // Whether the element with this id has a hitbox under the mouse.
    bool is_hovered(std::string_view id) const;

    // ---- Input. Events are dispatched against the last frame.
    // The click count follows the desktop's double-click interval and a 4 px
    // slop; the event's own count is ignored.
    void dispatch_mouse_down(MouseDownEvent e);
    void dispatch_mouse_up(MouseUpEvent e);
    void dispatch_mouse_move(const MouseMoveEvent& e);
    void dispatch_mouse_exited();
    void dispatch_scroll_wheel(const ScrollWheelEvent& e);
    // Returns whether anything handled the key.
    bool dispatch_key_down(const KeyDownEvent& e);
    bool dispatch_key_up(const KeyUpEvent& e);
    void dispatch_modifiers_changed(const ModifiersChangedEvent& e);
    void dispatch_file_drop(const FileDropEvent& e);
    // Files dragged over the window from the desktop (nullopt: they left);
    // elements style themselves with `drag_over<FileDrag>`.
    void dispatch_file_drag(const std::optional<FileDropEvent>& e);
    // The payload being dragged (inside the application or from the
    // desktop), if any.
    const DragPayload* active_drag() const { return drag_ ? &drag_->payload : nullptr; }

    // ---- Tooltips (see `Div::tooltip`).
    void show_tooltip_after_delay(std::string text);
    // A tooltip whose content `build` makes each frame it shows.
    void show_tooltip_view_after_delay(std::function<AnyElement(Window&, App&)> build);
    void hide_tooltip();
    // The tooltip on show.
    std::optional<std::string> tooltip() const {
        return tooltip_shown_ ? std::optional<std::string>(tooltip_text_) : std::nullopt;
    }
    // Committed input-method text: to the frame's input handler.
    bool dispatch_text_input(std::string_view text);
    // Input-method composition text (empty when it ends).
    bool dispatch_marked_text(std::string_view text);
    // Whether the focused element registered an input handler this frame
    // (and that handler takes text now).
    bool accepts_text_input() const;
    // An input-method event (UTF-16 offsets converted here); false when no
    // focused input takes text.
    bool dispatch_input_method(const InputMethodEdit& e);
    // The answers to the input method's queries for the focused input.
    InputMethodAnswer input_method_answer();
    // Ends a composition in progress, keeping its text (focus changes do
    // this too), and tells the input method to start afresh.
    void commit_composition();
    Modifiers modifiers() const { return modifiers_; }
    // The strokes of a multi-stroke binding typed so far.
    const std::vector<Keystroke>& pending_keystrokes() const { return pending_; }

    // From inside a listener: no further listener sees the event (or
    // action); `propagate` lets a handled action go on.
    void stop_propagation() { propagate_ = false; }
    void propagate() { propagate_ = true; }
    // Sends an action along the focus path; inside an event it runs when the
    // event's dispatch ends.
    void dispatch_action(Action action);
    // The bindings that send `action` from the current focus.
    std::vector<const KeyBinding*> bindings_for_action(const Action& action) const;
    // The key contexts on the focus path, root first.
    std::vector<const KeyContext*> context_stack() const;

    // ---- Focus.
    // A focus that the next frame does not draw goes back to where it was
    // (or to the default focus) when that frame ends, so the keyboard is
    // never left with an element nobody sees. A focus asked for while a
    // frame is built is judged by the frame after it.
    void focus(const FocusHandle& h);
    void blur();
    // The element that takes the keyboard when the focus has left the drawn
    // tree: keys route from it at once, and the frame that finds the focus
    // gone focuses it. The root view names it on each render; none clears it.
    void set_default_focus(const FocusHandle& h);
    FocusId focused() const { return focused_; }
    // Focus ids on the focus path, root first, the focused one last.
    std::vector<FocusId> focus_path() const;
    // `f` when the handle (or an element inside it) gains, or loses, focus.
    Subscription on_focus_in(const FocusHandle& h, std::function<void(Window&, App&)> f);
    Subscription on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> f);
    // Moves focus along the tab stops of the last frame.
    void focus_next();
    void focus_prev();

    // ---- State kept per window across frames, by key. An entry not asked
    // for during a frame is dropped at its end.
    template <class T, class F>
    std::shared_ptr<T> keyed_state(const std::string& key, F&& init) {
        auto it = keyed_.find(key);
        if (it == keyed_.end() || it->second.type != std::type_index(typeid(T)))
            it = keyed_.insert_or_assign(key, KeyedSlot{std::make_shared<T>(init()), typeid(T), true}).first;
        it->second.used = true;
        return std::static_pointer_cast<T>(it->second.value);
    }
    size_t keyed_state_count() const { return keyed_.size(); }
    // Asks for a frame one animation step (16 ms) from now.
    void request_animation_frame();

    Point mouse_position() const { return mouse_; }
    bool mouse_in_window() const { return mouse_inside_; }
    bool mouse_pressed() const { return mouse_pressed_; }
    void set_mouse(std::optional<Point> position, bool pressed);

    // Called by the element tree while rendering.
    void note_rendered(EntityId id) { rendered_.insert(id); }

    // Renders, lays out, prepaints and paints one frame through `painter`.
    void draw(Painter& painter);
    detail::PaintCaches& paint_caches() { return *caches_; }

protected:
    Window(App& app, Size viewport);
    void set_viewport(Size s);
    virtual void request_frame() {}
    // Carries a request to the desktop; the window's state follows what
    // the desktop reports (`platform_state_changed`). The fake of a test
    // window applies it at once.
    virtual void platform_request(WindowRequest request, std::optional<ResizeEdge> edge) {
        (void)request;
        (void)edge;
    }
    virtual void platform_set_title(const std::string& title) { (void)title; }
    virtual void platform_size_limits() {}
    void platform_state_changed(const WindowState& s);
    // The caret rectangle moved (`reset` false), or the input method must
    // drop its composition (`reset` true).
    virtual void input_method_changed(bool reset) { (void)reset; }

private:
    struct EventScope;
    struct KeyedSlot {
        std::shared_ptr<void> value;
        std::type_index type;
        bool used;
    };
    struct FocusWatcher {
        FocusId focus;
        bool in;
        std::function<void(Window&, App&)> fn;
        uint64_t id;
    };
    static std::vector<size_t> hit_test_in(const Frame& f, Point p);
    template <class E, class L>
    void dispatch_pressed(const E& e, MouseButton button, std::vector<L> Listeners::*under,
                          std::vector<L> Listeners::*outside);
    template <class E>
    void dispatch_hovered(const E& e, std::vector<Listeners::Phased<E>> Listeners::*list);
    std::vector<int> focus_path_nodes(const Frame& f) const;
    bool dispatch_action_on_path(const Action& a);
    void end_event();
    void update_hover();
    void focus_changed();
    Subscription add_focus_watcher(const FocusHandle& h, bool in, std::function<void(Window&, App&)> f);
    void move_focus(int step);

    App& app_;
    Size viewport_;
    float rem_size_ = 16;
    RenderFn root_;
    EntityId root_entity_ = 0;
    bool dirty_ = true;
    std::shared_ptr<Frame> frame_;
    std::unordered_set<EntityId> rendered_;
    Subscription notify_sub_;
    std::unique_ptr<detail::PaintCaches> caches_;
    Point mouse_;
    bool mouse_inside_ = false;
    bool mouse_pressed_ = false;

    Modifiers modifiers_;
    bool propagate_ = true;
    int event_depth_ = 0;
    std::deque<Action> queued_actions_;
    std::vector<Keystroke> pending_;
    Duration pending_at_{0};
    std::vector<size_t> hovered_;             // topmost first
    struct HoverKey {
        ElementId saved;      // empty for elements without an id
        size_t index;         // paint position, for elements without an id
    };
    std::vector<HoverKey> hover_keys_;  // hovered elements with hover listeners
    struct LastClick {
        Point position;
        MouseButton button = MouseButton::Left;
        Duration at{0};
        int count = 0;
    } last_click_;
    FocusId focused_ = 0;
    // The focus before the first focus() since the last frame, kept until a
    // frame shows whether the new focus is drawn.
    std::optional<FocusId> focus_before_;
    FocusId default_focus_ = 0;
    bool drawing_ = false;
    bool focus_set_while_drawing_ = false;
    void settle_focus();
    std::vector<FocusId> last_focus_path_;
    std::vector<FocusWatcher> focus_watchers_;
    uint64_t next_watcher_ = 1;
    std::unordered_map<std::string, KeyedSlot> keyed_;
    bool animation_frame_requested_ = false;
    std::optional<Bounds> last_caret_;
    std::string title_;
    WindowState state_;
    std::optional<Size> min_size_, max_size_;
    bool client_decorations_ = false;
    float decoration_margin_ = 6;
    std::function<bool(Window&, App&)> close_handler_;
    bool closed_ = false;
    struct PendingPrompt {
        PromptRequest request;
        OneshotSender<size_t> answer;
        size_t highlight = 0;
    };
    std::deque<PendingPrompt> prompts_;
    struct PendingDrag {
        Point start;
        Listeners::DragSource source;
        Point grab;  // the press within the dragged element
    };
    std::optional<PendingDrag> pending_drag_;
    struct Drag {
        DragPayload payload;
        std::function<std::unique_ptr<Element>(const DragPayload&, Point)> preview;
        Point grab;
    };
    std::optional<Drag> drag_;
    bool external_drag_ = false;
    std::string tooltip_text_;
    std::function<AnyElement(Window&, App&)> tooltip_view_;
    bool tooltip_shown_ = false;
    Point tooltip_at_;
    uint64_t tooltip_epoch_ = 0;
    AnyElement prompt_element();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Renders offscreen into an image. Needs a Qt application object (see
// `ensure_platform`); tests run with QT_QPA_PLATFORM=offscreen.
class TestWindow final : public Window {
public:
    TestWindow(App& app, Size viewport, float scale_factor = 1);
    // Draws a frame (whether or not the window is dirty) and returns it.
    const Image& draw();
    // Draws only when dirty; returns whether it drew.
    bool draw_if_dirty();
    const Image& image() const { return image_; }
    // Resizes within the size limits.
    void resize(Size viewport);
    int frames_drawn() const { return frames_; }
    float scale_factor() const override { return scale_; }
    // The requests the window carried to its (fake) desktop, in order.
    const std::vector<WindowRequest>& requests() const { return requests_; }
    // How often the input method was told the caret rectangle moved, and
    // to drop its composition.
    int input_method_updates() const { return im_updates_; }
    int input_method_resets() const { return im_resets_; }

    // Input as a user would give it. Keystrokes in the binding syntax,
    // space-separated; each is pressed and released, typing its character
    // ("shift-a" types "A", "space" a blank). Returns false when a stroke
    // does not parse.
    bool simulate_keystrokes(std::string_view strokes);
    // Types each character of `text` as a key press.
    void simulate_input(std::string_view text);
    void simulate_click(Point p, MouseButton button = MouseButton::Left, Modifiers m = {});
    void simulate_mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt);

protected:
    void platform_request(WindowRequest request, std::optional<ResizeEdge> edge) override;
    void input_method_changed(bool reset) override { ++(reset ? im_resets_ : im_updates_); }

private:
    std::vector<WindowRequest> requests_;
    int im_updates_ = 0, im_resets_ = 0;
    Image image_;
    float scale_;
    int frames_ = 0;
};

struct WindowOptions {
    std::string title = "Vantorix";
    Size size{1280, 800};
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    // No system frame: the application draws its title bar and the window
    // resizes from its edges.
    bool frameless = false;
    bool centered = true;
    // Use the raster surface even when OpenGL works.
    bool force_raster = false;
};

// Creates the Qt application object when there is none (once per process).
// Without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it
// uses the offscreen platform.
void ensure_platform();
// Runs the Qt event loop until the last window closes.
int run_event_loop();
// Processes events until `done()` holds or `timeout` passes; returns done().
bool pump_events_until(const std::function<bool()>& done, Duration timeout);

// The open windows of an app, in the order they opened.
std::vector<Window*> open_windows(App& app);
// `f(window)` after a window closed.
Subscription on_window_closed(App& app, std::function<void(Window&)> f);
// What runs when the last open window closes (a live window's default
// ends the event loop).
void set_quit_handler(App& app, std::function<void()> f);
// Runs the quit handler now, whatever windows are open.
void request_quit(App& app);

// Opens a live window.
std::unique_ptr<Window> open_window(App& app, const WindowOptions& options);
// Whether the live window paints through OpenGL (false: raster fallback).
bool window_uses_opengl(const Window& window);
// The live window's current contents (drawn anew for the capture).
Image capture_window(Window& window);

}  // namespace ui
