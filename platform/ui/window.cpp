// The frame pipeline shared by live and test windows, and the test window.
#include "platform/ui/window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <utility>

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/keystroke.h"
#include "platform/ui/overlay.h"
#include "platform/ui/text.h"

namespace ui {

// The grid in hit_index holds positions into hitboxes, so it is reset together with them. The
// reset also drops its viewport, which draw sets on a frame before the first hit test builds the
// grid from it.
void Frame::clear() {
    root.reset();
    layout.clear();
    ids.clear();
    duplicate_ids.clear();
    hitboxes.clear();
    hovered_mask.clear();
    hit_index = {};
    text_styles.clear();
    dispatch_nodes.clear();
    focus_nodes.clear();
    tab_stops.clear();
    deferred.clear();
    input_focus = 0;
    input_handler.reset();
}

namespace {

// The open windows of an app, kept as an app global.
struct WindowRegistry {
    // Borrowed pointers: the Window constructor adds itself, and request_close or the destructor
    // takes it out again.
    std::vector<Window*> windows;
    // Observers of closing windows, each with the id its Subscription uses to find and erase it.
    std::vector<std::pair<uint64_t, std::function<void(Window&)>>> closed;
    uint64_t next = 1;
    std::function<void()> quit;
};
using RegistryPtr = std::shared_ptr<WindowRegistry>;

// Creates the registry on first use. It sits behind a shared_ptr so that a Subscription can hold
// it weakly and do nothing once the registry is gone.
WindowRegistry& registry(App& app) {
    if (!app.has_global<RegistryPtr>()) app.set_global<RegistryPtr>(std::make_shared<WindowRegistry>());
    return *app.global<RegistryPtr>();
}

// Harmless when the window is no longer listed. That happens whenever a window is closed through
// request_close and destroyed later, since both paths call this.
void unregister(App& app, Window* w) {
    auto& v = registry(app).windows;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

}  // namespace

// Returns a copy, so a caller can loop over it while windows open or close. The pointers in it are
// still borrowed and do not outlive their windows.
std::vector<Window*> open_windows(App& app) { return registry(app).windows; }

Subscription on_window_closed(App& app, std::function<void(Window&)> f) {
    WindowRegistry& r = registry(app);
    const uint64_t id = r.next++;
    r.closed.emplace_back(id, std::move(f));
    std::weak_ptr<WindowRegistry> weak = app.global<RegistryPtr>();
    return Subscription([weak, id] {
        if (auto reg = weak.lock())
            reg->closed.erase(std::remove_if(reg->closed.begin(), reg->closed.end(),
                                             [id](const auto& p) { return p.first == id; }),
                              reg->closed.end());
    });
}

void set_quit_handler(App& app, std::function<void()> f) { registry(app).quit = std::move(f); }

void request_quit(App& app) {
    // Calls a copy of the handler, so a handler that replaces the registered one while it runs
    // does not destroy itself. Without a handler the request does nothing.
    if (std::function<void()> quit = registry(app).quit) quit();
}

// Fills the slot only when it is empty, so a handler given to set_quit_handler wins whether it was
// set before or after the default.
void detail::set_default_quit_handler(App& app, std::function<void()> f) {
    WindowRegistry& r = registry(app);
    if (!r.quit) r.quit = std::move(f);
}

Window::Window(App& app, Size viewport)
    : app_(app),
      viewport_(viewport),
      frame_(std::make_unique<Frame>()),
      caches_(std::make_unique<detail::PaintCaches>()) {
    // Any entity's change notice reaches every window; only one whose last draw recorded that
    // entity in rendered_ redraws. The set is rebuilt by each draw, so entities that are no longer
    // shown stop causing frames.
    notify_sub_ = app.on_any_notify([this](EntityId id) {
        if (rendered_.count(id)) refresh();
    });
    registry(app).windows.push_back(this);
}

// Delayed tasks and subscriptions capture `this` together with a weak pointer to alive_. They
// check both that it locks and that it is still true, so clearing the flag makes them return
// without touching the window.
Window::~Window() {
    *alive_ = false;
    unregister(app_, this);
}

void Window::set_title(std::string title) {
    title_ = std::move(title);
    platform_set_title(title_);
}

void Window::minimize() { platform_request(WindowRequest::Minimize, std::nullopt); }
void Window::toggle_maximize() {
    // Chooses by the state last reported through platform_state_changed, not by the last request.
    // A second toggle made before the platform reports back therefore repeats the same request.
    platform_request(state_.maximized ? WindowRequest::Restore : WindowRequest::Maximize, std::nullopt);
}
void Window::toggle_fullscreen() {
    platform_request(state_.fullscreen ? WindowRequest::ExitFullscreen : WindowRequest::EnterFullscreen, std::nullopt);
}
void Window::start_move() { platform_request(WindowRequest::StartMove, std::nullopt); }
void Window::start_resize(ResizeEdge edge) { platform_request(WindowRequest::StartResize, edge); }
void Window::activate() { platform_request(WindowRequest::Activate, std::nullopt); }

// platform_size_limits takes no arguments, so both limits have to be stored before it is called.
// nullopt lifts the limit on that side.
void Window::set_size_limits(std::optional<Size> min, std::optional<Size> max) {
    min_size_ = min;
    max_size_ = max;
    platform_size_limits();
}

void Window::set_client_decorations(bool on, float margin) {
    client_decorations_ = on;
    decoration_margin_ = margin;
}

// Corners are tested before sides, because a point in a corner also satisfies both side tests.
// With a margin of 8 in an 800 by 600 window, (3, 3) is TopLeft, (792, 300) is Right and (791,
// 300) is no edge. Maximized and fullscreen windows have no edges to drag.
std::optional<ResizeEdge> Window::resize_edge_at(Point p) const {
    if (!client_decorations_ || state_.maximized || state_.fullscreen) return std::nullopt;
    const float m = decoration_margin_;
    const bool l = p.x < m, r = p.x >= viewport_.width - m, t = p.y < m, b = p.y >= viewport_.height - m;
    if (t && l) return ResizeEdge::TopLeft;
    if (t && r) return ResizeEdge::TopRight;
    if (b && l) return ResizeEdge::BottomLeft;
    if (b && r) return ResizeEdge::BottomRight;
    if (t) return ResizeEdge::Top;
    if (b) return ResizeEdge::Bottom;
    if (l) return ResizeEdge::Left;
    if (r) return ResizeEdge::Right;
    return std::nullopt;
}

// Returns whether the window is closed afterwards. The close handler can refuse by returning
// false, and in that case nothing has changed yet.
bool Window::request_close() {
    if (closed_) return true;
    if (close_handler_ && !close_handler_(*this, app_)) return false;
    // Set before the steps below call out to other code, so a nested request_close returns true at
    // once instead of notifying the observers twice, and a prompt opened from now on gets no
    // answer.
    closed_ = true;
    commit_composition();
    platform_request(WindowRequest::Close, std::nullopt);
    // Comes before the observers run, so they see open_windows without this window and the test
    // for the last window below counts correctly.
    unregister(app_, this);
    // Observers may open or close windows while they run.
    WindowRegistry& reg = registry(app_);
    // Iterates over a copy, because an observer may add or drop subscriptions, which changes the
    // list in the registry. An observer removed during this loop still gets this call.
    auto observers = reg.closed;
    for (auto& [id, f] : observers) f(*this);
    // Checked after the observers, so one that opens a replacement window keeps the application
    // running.
    if (reg.windows.empty() && reg.quit) {
        std::function<void()> quit = reg.quit;
        quit();
    }
    return true;
}

// The text version starts the timer and also clears tooltip_view_, so the builder must be stored
// after that call. The timer reads neither of them; draw picks the view over the text when both
// could apply.
void Window::show_tooltip_view_after_delay(std::function<AnyElement(Window&, App&)> build) {
    show_tooltip_after_delay({});
    tooltip_view_ = std::move(build);
}

void Window::show_tooltip_after_delay(std::string text) {
    // Each call takes a new epoch, and a timer acts only if its epoch is still current. After two
    // quick calls with epochs 5 and 6, the first timer finds 6 and returns, so only the second
    // shows its tooltip.
    const uint64_t epoch = ++tooltip_epoch_;
    tooltip_shown_ = false;
    tooltip_text_ = std::move(text);
    tooltip_view_ = nullptr;
    std::weak_ptr<bool> alive = alive_;
    app_.dispatcher().post_after(kTooltipDelay, [this, alive, epoch] {
        auto a = alive.lock();
        if (!a || !*a || epoch != tooltip_epoch_ || drag_) return;
        tooltip_shown_ = true;
        // The tooltip is anchored where the pointer is when the delay ends, not where it was when
        // the tooltip was asked for, and it stays there while the pointer moves on.
        tooltip_at_ = mouse_;
        refresh();
    });
}

void Window::hide_tooltip() {
    // Advanced even when no tooltip is visible, which cancels one whose delay is still running.
    ++tooltip_epoch_;
    if (tooltip_shown_) {
        tooltip_shown_ = false;
        refresh();
    }
}

// Queues a question and returns the receiver for the index of the chosen button. Prompts are shown
// one at a time from the front of the queue, so a second one waits until the first is answered.
OneshotReceiver<size_t> Window::prompt(PromptRequest request) {
    // Keeps at least one button in each queued prompt; answer_prompt relies on this when it
    // subtracts one from the button count.
    if (request.buttons.empty()) request.buttons.push_back("OK");
    auto [tx, rx] = oneshot<size_t>();
    if (closed_) return std::move(rx);  // the sender drops: no answer
    // Must come before the prompt is queued: accepts_text_input is false while a prompt is
    // pending, and commit_composition would then return without finishing the marked text.
    commit_composition();
    prompts_.push_back({std::move(request), std::move(tx), 0});
    refresh();
    return std::move(rx);
}

// Answers the prompt at the front; without one the call does nothing. The index is clamped, so 5
// on a prompt with two buttons answers 1.
void Window::answer_prompt(size_t index) {
    if (prompts_.empty()) return;
    // Moved out and popped before the answer is sent, so whoever reacts to it already finds the
    // next prompt, or none, at the front.
    PendingPrompt p = std::move(prompts_.front());
    prompts_.pop_front();
    refresh();
    p.answer.send(std::min(index, p.request.buttons.size() - 1));
}

// The prompt on show: a card over a dimmed window that keeps the pointer
// from the content.
AnyElement Window::prompt_element() {
    // Requires a pending prompt, which draw checks first. The references point into the queue and
    // stay good only until the front entry is popped.
    const PromptRequest& r = prompts_.front().request;
    const size_t highlight = prompts_.front().highlight;
    // The parse result is dereferenced unchecked, so pass only literals that are valid hex
    // colours.
    auto hex = [](const char* h) { return parse_hex_color(h)->to_hsla(); };
    Div buttons = div().flex().flex_row().gap(px(8)).justify_end().mt(px(12));
    for (size_t i = 0; i < r.buttons.size(); ++i)
        buttons.child(div()
                          .id(ElementId("prompt-button-", i))
                          .padding_x(px(12))
                          .padding_y(px(4))
                          .rounded(4)
                          .border(1)
                          .border_color(hex("#c9ced6"))
                          .bg(i == highlight ? hex("#3b82f6") : white())
                          .text_color(i == highlight ? white() : black())
                          .cursor_pointer()
                          .on_mouse_down(MouseButton::Left,
                                         [i](const MouseDownEvent&, Window& w, App&) {
                                             // Ends the bubble phase at the button, so the
                                             // backdrop's own mouse listener does not run for the
                                             // same press.
                                             w.stop_propagation();
                                             w.answer_prompt(i);
                                         })
                          .child(r.buttons[i]));
    Div card = div().id("prompt").flex().flex_col().gap(px(6)).p(px(16)).rounded(8).bg(white()).max_w(px(420));
    card.border(1).border_color(hex(r.level == PromptLevel::Critical  ? "#d73a49"
                                    : r.level == PromptLevel::Warning ? "#d29922"
                                                                      : "#c9ced6"));
    card.child(div().font_bold().child(r.message));
    if (r.detail) card.child(div().child(*r.detail));
    card.child(std::move(buttons));
    // The priority 1 << 20 is above the 1 << 19 of the drag preview and the tooltip, so the prompt
    // is prepainted and painted after them. Its occluding backdrop ends a hit test before the
    // content below is reached.
    return deferred(div()
                        .absolute()
                        .inset(px(0))
                        .flex()
                        .items_center()
                        .justify_center()
                        .bg(Hsla{0, 0, 0, 0.3f})
                        .occlude()
                        .on_any_mouse_down([](const MouseDownEvent&, Window& w, App&) { w.stop_propagation(); })
                        .child(std::move(card)))
        .priority(1 << 20)
        .into_any();
}

// A report equal to the known state causes no redraw, so a platform layer can repeat reports
// freely.
void Window::platform_state_changed(const WindowState& s) {
    if (s == state_) return;
    state_ = s;
    refresh();
}

void Window::set_rem_size(float px) {
    if (px > 0 && px != rem_size_) {
        rem_size_ = px;
        refresh();
    }
}

// root_entity_ is cleared because draw puts it into rendered_; a stale id would keep redrawing the
// window for an entity that is no longer its root.
void Window::set_root(RenderFn render) {
    root_entity_ = 0;
    root_ = std::move(render);
    refresh();
}

// Asks for a frame only when the window turns dirty, so many calls between two draws cost one
// request. draw clears the flag at its start, so a refresh made while drawing asks for one more
// frame.
void Window::refresh() {
    const bool was = dirty_;
    dirty_ = true;
    if (!was) request_frame();
}

void Window::set_viewport(Size s) {
    if (s == viewport_) return;
    viewport_ = s;
    refresh();
}

// nullopt means the pointer left the window. mouse_ then keeps its last position, so code that
// uses it for hit testing has to check mouse_inside_ first.
void Window::set_mouse(std::optional<Point> position, bool pressed) {
    mouse_inside_ = position.has_value();
    if (position) mouse_ = *position;
    mouse_pressed_ = pressed;
    refresh();
}

// Looks in the last completed frame, so an element added since then is not found until the next
// draw. The pointer belongs to that frame and should not be kept across a draw.
const ElementRecord* Window::element(std::string_view id) const {
    auto it = frame_->ids.find(std::string(id));
    return it == frame_->ids.end() ? nullptr : &it->second;
}

std::optional<Bounds> Window::bounds(std::string_view id) const {
    if (const ElementRecord* r = element(id)) return r->bounds;
    return std::nullopt;
}

std::optional<Bounds> Window::clip(std::string_view id) const {
    if (const ElementRecord* r = element(id)) return r->clip;
    return std::nullopt;
}

const Style* Window::style(std::string_view id) const {
    const ElementRecord* r = element(id);
    return r ? r->style : nullptr;
}

const TextStyle* Window::text_style(std::string_view id) const {
    const ElementRecord* r = element(id);
    return r ? r->text_style : nullptr;
}

std::optional<std::string> Window::text(std::string_view id) const {
    const ElementRecord* r = element(id);
    if (!r) return std::nullopt;
    std::string out;
    r->element->collect_text(out);
    return out;
}

// Walks from the last hitbox to the first, that is from the top down. The first one under the
// pointer that names a cursor wins; an occluding one without a cursor hides those below and leaves
// the default.
Cursor Window::cursor() const {
    if (!mouse_inside_) return Cursor::Default;
    for (auto it = frame_->hitboxes.rbegin(); it != frame_->hitboxes.rend(); ++it) {
        if (!it->bounds.contains(mouse_)) continue;
        if (it->cursor) return *it->cursor;
        if (it->occludes) break;
    }
    return Cursor::Default;
}

// Builds a frame in a fixed order: render, layout, prepaint, deferred prepaint, hover mask, paint.
// Only then does it replace frame_, trim the caches and settle hover and focus. Later stages use
// what earlier ones produce, so the order cannot change.
void Window::draw(Painter& painter) {
    // Cleared before anything renders, so a refresh made during this draw marks the window dirty
    // again and is not lost.
    dirty_ = false;
    // While this is set, focus() notes that the focus moved during the draw, and settle_focus then
    // leaves that choice alone.
    drawing_ = true;
    // Slots still unmarked when the frame is complete are erased near the end of this function, so
    // keyed state lasts only as long as consecutive frames use it.
    for (auto& [_, slot] : keyed_) slot.used = false;
    // The last frame answers queries until this one is complete.
    auto next = std::make_shared<Frame>();
    Frame& frame = *next;
    // A frame is much like the one before it: its tables start at that size.
    if (frame_) {
        frame.ids.reserve(frame_->ids.size());
        frame.hitboxes.reserve(frame_->hitboxes.size());
        frame.dispatch_nodes.reserve(frame_->dispatch_nodes.size());
        frame.text_styles.reserve(frame_->text_styles.size());
    }
    rendered_.clear();
    if (root_entity_) rendered_.insert(root_entity_);
    frame.root = root_ ? root_(*this, app_) : div().into_any();
    if (!frame.root) frame.root = div().into_any();
    // Window overlays: a drag's preview, the tooltip, the prompt.
    std::vector<AnyElement> overlays;
    if (drag_ && drag_->preview && mouse_inside_)
        if (AnyElement p = drag_->preview(drag_->payload, drag_->grab))
            overlays.push_back(deferred(div()
                                            .id("drag-preview")
                                            .absolute()
                                            .left(px(mouse_.x + 8))
                                            .top(px(mouse_.y + 8))
                                            .opacity(0.8f)
                                            .child(std::move(p)))
                                   .priority(1 << 19)
                                   .into_any());
    if (tooltip_shown_ && tooltip_view_) {
        // A view tooltip brings its own look; it takes no pointer input.
        if (AnyElement content = tooltip_view_(*this, app_))
            overlays.push_back(deferred(div()
                                            .id("tooltip")
                                            .absolute()
                                            .left(px(tooltip_at_.x))
                                            .top(px(tooltip_at_.y + 18))
                                            .whitespace_nowrap()
                                            .child(std::move(content)))
                                   .priority(1 << 19)
                                   .into_any());
    } else if (tooltip_shown_)
        overlays.push_back(deferred(div()
                                        .id("tooltip")
                                        .absolute()
                                        .left(px(tooltip_at_.x))
                                        .top(px(tooltip_at_.y + 18))
                                        .padding_x(px(6))
                                        .padding_y(px(2))
                                        .rounded(4)
                                        .bg(Hsla{0, 0, 0.15f, 0.95f})
                                        .text_color(white())
                                        .text_size(px(12))
                                        .whitespace_nowrap()
                                        .child(tooltip_text_))
                               .priority(1 << 19)
                               .into_any());
    if (!prompts_.empty()) overlays.push_back(prompt_element());
    if (!overlays.empty())
        frame.root = div().size_full().relative().child(std::move(frame.root)).children(std::move(overlays)).into_any();

    // The hit grid is sized from this viewport, so it has to be set before the first hit test on
    // the frame.
    frame.hit_index.viewport = viewport_;
    FrameCx cx(*this, app_, frame, rem_size_);
    LayoutId root_id = frame.root->request_layout(cx);
    frame.layout.compute(root_id, viewport_, rem_size_);
    cx.set_root_clip(Bounds{{0, 0}, viewport_});
    frame.root->prepaint(cx, frame.layout.bounds(root_id));
    // Deferred elements prepaint after the rest, in priority order (paint
    // order among equals), with the whole window as their clip; those they
    // defer in turn follow.
    size_t done = 0;
    // Each pass sorts and prepaints only the elements added since the previous one. If entries 0
    // to 2 are handled and one of them defers another, the next pass starts at entry 3. An element
    // deferred from a deferred one thus lands above the whole earlier batch, even with a lower
    // priority.
    while (done < frame.deferred.size()) {
        std::stable_sort(frame.deferred.begin() + static_cast<long>(done), frame.deferred.end(),
                         [](const Frame::Deferred& a, const Frame::Deferred& b) { return a.priority < b.priority; });
        const size_t end = frame.deferred.size();
        for (size_t i = done; i < end; ++i) {
            cx.set_root_clip(Bounds{{0, 0}, viewport_});
            cx.set_dispatch_stack(frame.deferred[i].dispatch_stack);
            // A copy, because prepaint can append to frame.deferred, and growing the vector would
            // invalidate a reference into it.
            Frame::Deferred d = frame.deferred[i];
            d.element->prepaint(cx, d.bounds);
        }
        done = end;
    }
    // Computed between prepaint and paint: the hitboxes are in place and painting can already read
    // the result. The hit test builds this frame's grid here, once, so a hitbox added later would
    // be missing from it.
    frame.hovered_mask.assign(frame.hitboxes.size(), 0);
    if (mouse_inside_)
        for (size_t i : hit_test_in(frame, mouse_)) frame.hovered_mask[i] = 1;
    cx.set_painter(&painter);
    cx.set_root_clip(Bounds{{0, 0}, viewport_});
    frame.root->paint(cx);
    for (const Frame::Deferred& d : frame.deferred) {
        cx.set_root_clip(Bounds{{0, 0}, viewport_});
        d.element->paint(cx);
    }

    // From here on the queries and hit tests answer from the new frame. Event code that still
    // works on the old one holds its own shared_ptr to it.
    frame_ = std::move(next);
    app_.text_system().end_frame();
    caches_->end_frame();
    for (auto it = keyed_.begin(); it != keyed_.end();)
        it = it->second.used ? std::next(it) : keyed_.erase(it);
    // Has to follow the swap, because hovered_ holds positions into the hitboxes of frame_.
    // Listeners called here still run with drawing_ set, so a focus change they make counts as
    // made during the draw.
    update_hover();
    drawing_ = false;
    // The focus is settled first, so the watchers run by focus_changed see the final path and not
    // a focus that has just left the tree.
    settle_focus();
    focus_changed();
    // The input method places its candidate window at the caret.
    std::optional<Bounds> caret;
    if (accepts_text_input()) {
        std::shared_ptr<InputHandler> h = frame_->input_handler;
        caret = h->caret_bounds(*this, app_);
    }
    // The input method is told only when the caret appears, moves or goes away, not on each frame.
    if (caret != last_caret_) {
        last_caret_ = caret;
        input_method_changed(false);
    }
}

// Several calls before the timer fires share one timer. The flag is cleared before the refresh, so
// the frame that results can ask for the next one and keep an animation going.
void Window::request_animation_frame() {
    if (animation_frame_requested_) return;
    animation_frame_requested_ = true;
    std::weak_ptr<bool> alive = alive_;
    app_.dispatcher().post_after(std::chrono::milliseconds(16), [this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        animation_frame_requested_ = false;
        refresh();
    });
}

// ---------------------------------------------------------------------------
// Hit testing and mouse dispatch

std::vector<size_t> Window::hit_test(Point p) const { return hit_test_in(*frame_, p); }

namespace {
// Side of a square grid cell, in the same units as the viewport.
constexpr float kHitCell = 64;
}

// Returns positions into f.hitboxes from the topmost down, ending with the first one that
// occludes. Callers rely on this order: capture reads it backwards and bubble forwards.
std::vector<size_t> Window::hit_test_in(const Frame& f, Point p) {
    std::vector<size_t> out;
    const auto& hb = f.hitboxes;
    Frame::HitIndex& ix = f.hit_index;
    // The grid is built on the first query and kept for the life of the frame, so the hitboxes
    // must not change after that.
    if (!ix.built) {
        ix.built = true;
        // A viewport 800 wide gives ceil(12.5) = 13 columns and one 600 high gives ceil(9.375) =
        // 10 rows. The lower bound of one keeps a cell even for an empty viewport.
        ix.cols = std::max(1, static_cast<int>(std::ceil(ix.viewport.width / kHitCell)));
        ix.rows = std::max(1, static_cast<int>(std::ceil(ix.viewport.height / kHitCell)));
        ix.cells.assign(static_cast<size_t>(ix.cols) * static_cast<size_t>(ix.rows), {});
        for (size_t i = 0; i < hb.size(); ++i) {
            const Bounds& b = hb[i].bounds;
            if (b.empty()) continue;
            // A box is entered in each cell it touches, cut to the grid: from x = 100 to 200 it
            // takes columns 1 to 3. A box wholly outside yields an empty range, for example left =
            // 900 in a viewport 800 wide gives c0 = 14 and c1 = 12, and the loops below add
            // nothing.
            const int c0 = std::max(0, static_cast<int>(std::floor(b.left() / kHitCell)));
            const int r0 = std::max(0, static_cast<int>(std::floor(b.top() / kHitCell)));
            const int c1 = std::min(ix.cols - 1, static_cast<int>(std::floor(b.right() / kHitCell)));
            const int r1 = std::min(ix.rows - 1, static_cast<int>(std::floor(b.bottom() / kHitCell)));
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    ix.cells[static_cast<size_t>(r) * static_cast<size_t>(ix.cols) + static_cast<size_t>(c)].push_back(
                        static_cast<uint32_t>(i));
        }
    }
    // The test keeps the cell numbers within the grid. Hitboxes were entered in ascending order,
    // so reading a cell backwards gives the topmost first, as the full scan below does.
    if (p.x >= 0 && p.y >= 0 && p.x < ix.viewport.width && p.y < ix.viewport.height) {
        const auto c = static_cast<size_t>(p.x / kHitCell), r = static_cast<size_t>(p.y / kHitCell);
        const auto& cell = ix.cells[r * static_cast<size_t>(ix.cols) + c];
        for (size_t k = cell.size(); k-- > 0;) {
            const size_t i = cell[k];
            if (!hb[i].bounds.contains(p)) continue;
            out.push_back(i);
            if (hb[i].occludes) break;
        }
        return out;
    }
    // Points outside the viewport have no cell, so all hitboxes are scanned. This lets boxes that
    // reach past the window's edge still be hit.
    for (size_t i = hb.size(); i-- > 0;) {
        if (!hb[i].bounds.contains(p)) continue;
        out.push_back(i);
        if (hb[i].occludes) break;
    }
    return out;
}

bool Window::is_hovered(std::string_view id) const {
    if (!mouse_inside_) return false;
    for (size_t i : hovered_) {
        const Frame::Hitbox& h = frame_->hitboxes[i];
        if (h.id && h.id->to_string() == id) return true;
    }
    return false;
}

// Brackets the handling of one event. Scopes nest when a listener dispatches further events, and
// only the outermost one runs end_event. `keep` holds the frame from the start of the event, so
// references into it survive a redraw by a listener; it is released after the destructor's body
// has run.
struct Window::EventScope {
    Window& w;
    std::shared_ptr<Frame> keep;
    explicit EventScope(Window& win) : w(win), keep(win.frame_) { ++w.event_depth_; }
    ~EventScope() {
        if (--w.event_depth_ == 0) w.end_event();
    }
};

// Runs the actions queued during the event, then reports the focus change once for the event as a
// whole.
void Window::end_event() {
    // Raised again while draining, so an action dispatched by a handler joins the queue and is run
    // by this loop. At depth zero it would run nested, and scopes opened inside would enter
    // end_event again.
    ++event_depth_;
    while (!queued_actions_.empty()) {
        Action a = std::move(queued_actions_.front());
        queued_actions_.pop_front();
        dispatch_action_on_path(a);
    }
    --event_depth_;
    focus_changed();
}

namespace {

template <class L>
bool button_matches(const L& l, MouseButton b) {
    // A listener registered without a button takes all of them.
    return !l.button || *l.button == b;
}

}  // namespace

// Outside listeners (capture, paint order), then capture back to front over
// the hovered hitboxes, then bubble front to back, until one stops it.
template <class E, class L>
void Window::dispatch_pressed(const E& e, MouseButton button, std::vector<L> Listeners::*under,
                              std::vector<L> Listeners::*outside) {
    propagate_ = true;
    // Listeners may draw a new frame; this dispatch stays on the old one.
    const std::shared_ptr<Frame> frame = frame_;
    // Copied because a listener that draws replaces hovered_ with positions into the new frame,
    // which do not fit the hitboxes used here.
    const std::vector<size_t> hovered = hovered_;
    const auto& hb = frame->hitboxes;
    std::vector<char> is_under(hb.size(), 0);
    for (size_t i : hovered) is_under[i] = 1;
    // Goes through the hitboxes that are not under the pointer. A listener that stops the event
    // here also keeps it from the hovered elements below.
    for (size_t i = 0; i < hb.size() && propagate_; ++i) {
        if (is_under[i] || !hb[i].listeners) continue;
        for (const L& l : hb[i].listeners->*outside)
            if (propagate_ && button_matches(l, button)) l.fn(e, *this, app_);
    }
    for (DispatchPhase phase : {DispatchPhase::Capture, DispatchPhase::Bubble})
        for (size_t k = 0; k < hovered.size() && propagate_; ++k) {
            // hovered runs front to back, so capture reads it from the end: with three entries it
            // visits 2, 1, 0 and bubble visits 0, 1, 2.
            const size_t i = phase == DispatchPhase::Capture ? hovered[hovered.size() - 1 - k] : hovered[k];
            if (const Listeners* ls = hb[i].listeners)
                for (const L& l : ls->*under)
                    if (propagate_ && l.phase == phase && button_matches(l, button)) l.fn(e, *this, app_);
        }
}

// Capture back to front, then bubble front to back over the hovered hitboxes.
template <class E>
void Window::dispatch_hovered(const E& e, std::vector<Listeners::Phased<E>> Listeners::*list) {
    propagate_ = true;
    const std::shared_ptr<Frame> frame = frame_;
    // Copied together with the frame for the same reason as in dispatch_pressed: positions and
    // hitboxes must come from one frame.
    const std::vector<size_t> hovered = hovered_;
    const auto& hb = frame->hitboxes;
    for (DispatchPhase phase : {DispatchPhase::Capture, DispatchPhase::Bubble})
        for (size_t k = 0; k < hovered.size() && propagate_; ++k) {
            const size_t i = phase == DispatchPhase::Capture ? hovered[hovered.size() - 1 - k] : hovered[k];
            if (const Listeners* ls = hb[i].listeners)
                for (const auto& l : ls->*list)
                    if (propagate_ && l.phase == phase) l.fn(e, *this, app_);
        }
}

void Window::dispatch_mouse_down(MouseDownEvent e) {
    // A left press on the resize margin belongs to the window frame. It returns before the click
    // is recorded, so it neither reaches listeners nor counts towards a double click.
    if (e.button == MouseButton::Left)
        if (std::optional<ResizeEdge> edge = resize_edge_at(e.position)) {
            start_resize(*edge);
            return;
        }
    EventScope scope(*this);
    const Duration now = app_.dispatcher().now();
    // Used when there is no QGuiApplication to ask for the desktop's own setting.
    int interval_ms = 400;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        interval_ms = app->styleHints()->mouseDoubleClickInterval();
    const LastClick& lc = last_click_;
    // A press continues a series when it has the same button, comes within the interval after the
    // last press and lies within 4 units on each axis of the stored position.
    const bool repeat = lc.count > 0 && lc.button == e.button && now - lc.at <= std::chrono::milliseconds(interval_ms) &&
                        std::abs(lc.position.x - e.position.x) <= 4 && std::abs(lc.position.y - e.position.y) <= 4;
    e.click_count = repeat ? lc.count + 1 : 1;
    // A repeat keeps the position of the first press, so a series cannot creep along. With presses
    // at x = 100, 103 and 105 the second counts 2, but the third is 5 away from 100 and starts
    // again at 1.
    last_click_ = {repeat ? lc.position : e.position, e.button, now, e.click_count};
    modifiers_ = e.modifiers;
    set_mouse(e.position, true);
    hide_tooltip();
    // dispatch_pressed works from hovered_, so the hover set has to be brought to the press
    // position first.
    update_hover();
    dispatch_pressed(e, e.button, &Listeners::mouse_down, &Listeners::mouse_down_out);
    // A drag may start from the topmost drag source under the pointer.
    pending_drag_.reset();
    // Tested afresh against frame_, because the listeners above may have drawn a new frame. This
    // only arms the drag; dispatch_mouse_move starts it once the pointer has gone far enough. The
    // stored offset is where inside the element it was grabbed.
    if (e.button == MouseButton::Left)
        for (size_t i : hit_test(e.position))
            if (const Listeners* ls = frame_->hitboxes[i].listeners; ls && ls->drag_source) {
                pending_drag_ = PendingDrag{e.position, *ls->drag_source,
                                            e.position - frame_->hitboxes[i].bounds.origin};
                break;
            }
}

void Window::dispatch_mouse_up(MouseUpEvent e) {
    EventScope scope(*this);
    // Carries the count of the press it ends, and 1 when no press was recorded.
    e.click_count = std::max(1, last_click_.count);
    modifiers_ = e.modifiers;
    set_mouse(e.position, false);
    update_hover();
    pending_drag_.reset();
    if (drag_ && e.button == MouseButton::Left) {
        // The topmost drop target of the payload's type takes it.
        Drag d = std::move(*drag_);
        // The drag is over before the drop handler runs, so the handler can start another drag or
        // redraw without the old preview.
        drag_.reset();
        refresh();
        for (size_t i : hit_test(e.position))
            if (const Listeners* ls = frame_->hitboxes[i].listeners) {
                auto it = std::find_if(ls->drop_targets.begin(), ls->drop_targets.end(),
                                       [&](const Listeners::DropTarget& t) { return t.type == d.payload.type; });
                if (it != ls->drop_targets.end()) {
                    it->fn(d.payload, *this, app_);
                    break;
                }
            }
    }
    // Runs after a drop as well, so mouse-up listeners also hear the release that ended a drag.
    dispatch_pressed(e, e.button, &Listeners::mouse_up, &Listeners::mouse_up_out);
}

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
    EventScope scope(*this);
    modifiers_ = e.modifiers;
    const bool was_inside = mouse_inside_, was_pressed = mouse_pressed_;
    mouse_ = e.position;
    mouse_inside_ = true;
    mouse_pressed_ = e.pressed_button.has_value();
    // Compared with the new set below, so plain movement within the same elements does not cause a
    // redraw.
    std::vector<size_t> before = hovered_;
    if (pending_drag_ && e.pressed_button == MouseButton::Left && !drag_) {
        const Point d = e.position - pending_drag_->start;
        // Compares squares, which needs no root. Reaching the threshold exactly is enough to start
        // the drag.
        if (d.x * d.x + d.y * d.y >= kDragThreshold * kDragThreshold) {
            // The payload is built only when a drag really starts, so a simple click on a drag
            // source does not pay for it.
            DragPayload payload = pending_drag_->source.payload();
            drag_ = Drag{payload, pending_drag_->source.preview, pending_drag_->grab};
            pending_drag_.reset();
            hide_tooltip();
        }
    }
    // A move without a button means the release was not seen here, so a drag of the window's own
    // ends without a drop. A file drag from outside is kept; dispatch_file_drag and
    // dispatch_file_drop end that one.
    if (!e.pressed_button) {
        pending_drag_.reset();
        if (drag_ && !external_drag_) drag_.reset();
    }
    if (drag_) refresh();  // the preview follows the pointer
    update_hover();
    // Hover and active styles follow the hitboxes under the pointer.
    if (!was_inside || was_pressed != mouse_pressed_ || before != hovered_) refresh();
    dispatch_hovered(e, &Listeners::mouse_move);
}

void Window::dispatch_mouse_exited() {
    EventScope scope(*this);
    hide_tooltip();
    set_mouse(std::nullopt, false);
    update_hover();
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& e) {
    EventScope scope(*this);
    modifiers_ = e.modifiers;
    // A repeated scroll at an unchanged position keeps the hover set. After a move it must be
    // renewed first, since the event goes to the hovered elements.
    if (!mouse_inside_ || !(mouse_ == e.position)) {
        mouse_ = e.position;
        mouse_inside_ = true;
        update_hover();
    }
    dispatch_hovered(e, &Listeners::scroll_wheel);
}

// Handles files dragged over the window from outside; nullopt means that the drag left. It only
// tracks the drag, and the files themselves arrive through dispatch_file_drop.
void Window::dispatch_file_drag(const std::optional<FileDropEvent>& e) {
    EventScope scope(*this);
    if (!e) {
        if (external_drag_) drag_.reset();
        external_drag_ = false;
        set_mouse(std::nullopt, false);
        update_hover();
        refresh();
        return;
    }
    // The payload is made once when the drag enters, and later calls only move the pointer. It has
    // no preview function, so draw adds no drag preview for it.
    if (!external_drag_ || !drag_) drag_ = Drag{DragPayload::of(FileDrag{e->paths}), nullptr, {}};
    external_drag_ = true;
    mouse_ = e->position;
    mouse_inside_ = true;
    update_hover();
    refresh();
}

// Goes to the `drop` listeners of the hovered elements, not to the typed drop targets that
// dispatch_mouse_up serves. The drag state is cleared first, so those listeners already see it
// ended.
void Window::dispatch_file_drop(const FileDropEvent& e) {
    EventScope scope(*this);
    if (external_drag_) {
        drag_.reset();
        external_drag_ = false;
        refresh();
    }
    mouse_ = e.position;
    mouse_inside_ = true;
    update_hover();
    dispatch_hovered(e, &Listeners::drop);
}

// Hover listeners fire on changes of the hovered set, keyed by element id
// (or by paint position for elements without one), so re-rendering the
// same ids under a still pointer fires nothing.
void Window::update_hover() {
    // `hb` below refers into this frame, and a listener may draw and replace frame_ while the
    // loops still run.
    std::shared_ptr<Frame> keep = frame_;
    hovered_ = mouse_inside_ ? hit_test(mouse_) : std::vector<size_t>{};
    const auto& hb = frame_->hitboxes;
    auto has_hover = [&](size_t i) { return hb[i].listeners && !hb[i].listeners->hover.empty(); };
    auto same = [&](const HoverKey& k, size_t i) {
        // An element without an id matches only at the same paint position, and only against a key
        // that was saved without an id.
        if (!hb[i].id) return k.saved.empty() && k.index == i;
        return !k.saved.empty() && hb[i].id->index == k.saved.index && hb[i].id->name == k.saved.name;
    };
    std::vector<size_t> now;
    for (size_t i : hovered_)
        if (has_hover(i)) now.push_back(i);
    if (now.empty() && hover_keys_.empty()) return;
    std::vector<HoverKey> left;
    for (const HoverKey& k : hover_keys_)
        if (std::none_of(now.begin(), now.end(), [&](size_t i) { return same(k, i); })) left.push_back(k);
    std::vector<size_t> entered;
    for (size_t i : now)
        if (std::none_of(hover_keys_.begin(), hover_keys_.end(), [&](const HoverKey& k) { return same(k, i); }))
            entered.push_back(i);
    // The new keys are stored before any listener is called. If a listener draws, the nested
    // update_hover compares with the new state and does not report the same change again.
    hover_keys_.clear();
    for (size_t i : now) hover_keys_.push_back({hb[i].id ? *hb[i].id : ElementId(), i});
    // Elements that were left are looked up in the current frame by key. One that is no longer
    // there has no listeners to call and gets no leave notice. Leaves are reported before entries.
    for (const HoverKey& k : left)
        for (size_t i = 0; i < hb.size(); ++i)
            if (has_hover(i) && same(k, i)) {
                for (const auto& l : hb[i].listeners->hover) l(false, *this, app_);
                break;
            }
    for (size_t i : entered)
        for (const auto& l : hb[i].listeners->hover) l(true, *this, app_);
}

// ---------------------------------------------------------------------------
// Focus and key dispatch

std::vector<int> Window::focus_path_nodes(const Frame& f) const {
    std::vector<int> path;
    if (f.dispatch_nodes.empty()) return path;
    // Node 0 serves as the fallback: without a focus, or with one that cannot be found, the path
    // consists of the root alone and keys still reach its listeners.
    int n = 0;
    if (focused_) {
        auto it = f.focus_nodes.find(focused_);
        // A focus that left the tree routes from the default focus.
        if (it == f.focus_nodes.end() && default_focus_) it = f.focus_nodes.find(default_focus_);
        if (it != f.focus_nodes.end()) n = it->second;
    }
    // Climbs parent links until a negative one, then reverses. With parents -1, 0, 1 and the focus
    // on node 2, it collects 2, 1, 0 and returns 0, 1, 2.
    for (; n >= 0; n = f.dispatch_nodes[static_cast<size_t>(n)].parent) path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<FocusId> Window::focus_path() const {
    std::vector<FocusId> out;
    if (!focused_) return out;
    // A focus that is not in the drawn frame is reported alone, without ancestors. Key routing
    // differs here: focus_path_nodes falls back to the default focus or the root.
    if (!frame_->focus_nodes.count(focused_)) return {focused_};
    for (int n : focus_path_nodes(*frame_))
        if (FocusId id = frame_->dispatch_nodes[static_cast<size_t>(n)].focus) out.push_back(id);
    return out;
}

// The contexts run from the outermost to the innermost, in the order of the focus path, and nodes
// without a context are skipped.
std::vector<const KeyContext*> Window::context_stack() const {
    std::vector<const KeyContext*> out;
    for (int n : focus_path_nodes(*frame_))
        if (const KeyContext* c = frame_->dispatch_nodes[static_cast<size_t>(n)].context) out.push_back(c);
    return out;
}

void Window::focus(const FocusHandle& h) {
    if (!h.valid() || focused_ == h.id()) return;
    // Has to happen while focused_ is still the old one: accepts_text_input compares it with the
    // focus that registered the input handler, and afterwards the marked text would stay open.
    commit_composition();
    // Keeps the first focus left since the last settling. Going from A to B to C before a draw
    // remembers A, to which settle_focus can return if C is not drawn.
    if (!focus_before_) focus_before_ = focused_;
    if (drawing_) focus_set_while_drawing_ = true;
    focused_ = h.id();
    // Strokes typed under the old focus must not complete a binding under the new one.
    pending_.clear();
    refresh();
    // Inside an event the notice waits for end_event, so several changes in one event reach the
    // watchers as a single step.
    if (event_depth_ == 0) focus_changed();
}

void Window::blur() {
    if (!focused_) return;
    commit_composition();
    // Forgotten on purpose of an explicit blur, so settle_focus has no earlier focus to bring
    // back.
    focus_before_.reset();
    focused_ = 0;
    pending_.clear();
    refresh();
    if (event_depth_ == 0) focus_changed();
}

void Window::set_default_focus(const FocusHandle& h) { default_focus_ = h.valid() ? h.id() : 0; }

// Called after each draw to repair a focus that was not drawn. It tries the focus held before the
// last change, then the default focus; if neither is in the frame, focused_ stays as it is.
void Window::settle_focus() {
    // A focus set while drawing may belong to an element that only the next frame contains, so it
    // is judged after that one.
    if (std::exchange(focus_set_while_drawing_, false)) return;
    const std::optional<FocusId> before = std::exchange(focus_before_, std::nullopt);
    const auto drawn = [&](FocusId id) { return id != 0 && frame_->focus_nodes.count(id) > 0; };
    if (!focused_ || drawn(focused_)) return;
    const FocusId to = before && drawn(*before) ? *before : drawn(default_focus_) ? default_focus_ : 0;
    if (!to) return;
    focused_ = to;
    pending_.clear();
    // The new focus registers its input handler when it is drawn.
    refresh();
}

void Window::focus_changed() {
    std::vector<FocusId> path = focus_path();
    if (path == last_focus_path_) return;
    std::vector<FocusId> old = std::move(last_focus_path_);
    // Stored before the watchers run, so a watcher that moves the focus compares against this path
    // and not the outdated one.
    last_focus_path_ = path;
    auto has = [](const std::vector<FocusId>& v, FocusId id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    // Watchers may add or drop watchers while they run.
    std::vector<FocusWatcher> watchers = focus_watchers_;
    for (const FocusWatcher& w : watchers) {
        // The path includes the ancestors, so a container counts as focused while anything inside
        // it is. Moving between two of its children leaves it in both paths and does not fire its
        // watchers.
        const bool was = has(old, w.focus), is = has(path, w.focus);
        if (was == is || w.in != is) continue;
        // Skips a watcher that an earlier one removed during this same round, although the copy
        // still contains it.
        if (std::none_of(focus_watchers_.begin(), focus_watchers_.end(), [&](const FocusWatcher& x) { return x.id == w.id; }))
            continue;
        w.fn(*this, app_);
    }
}

Subscription Window::add_focus_watcher(const FocusHandle& h, bool in, std::function<void(Window&, App&)> f) {
    const uint64_t id = next_watcher_++;
    focus_watchers_.push_back({h.id(), in, std::move(f), id});
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        auto a = alive.lock();
        if (!a || !*a) return;
        focus_watchers_.erase(std::remove_if(focus_watchers_.begin(), focus_watchers_.end(),
                                             [id](const FocusWatcher& w) { return w.id == id; }),
                              focus_watchers_.end());
    });
}

Subscription Window::on_focus_in(const FocusHandle& h, std::function<void(Window&, App&)> f) {
    return add_focus_watcher(h, true, std::move(f));
}

Subscription Window::on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> f) {
    return add_focus_watcher(h, false, std::move(f));
}

// Orders the stops by tab index, with equal ones in the order the frame recorded them. A focus
// that is not a stop enters at the first one going forward and at the last one going back.
void Window::move_focus(int step) {
    std::vector<Frame::TabStop> stops = frame_->tab_stops;
    if (stops.empty()) return;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Frame::TabStop& a, const Frame::TabStop& b) { return a.tab_index < b.tab_index; });
    long at = -1;
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i].focus == focused_) at = static_cast<long>(i);
    const long n = static_cast<long>(stops.size());
    // The double modulo keeps the result in range for negative steps. With three stops, 2 plus 1
    // gives 0, and 0 minus 1 gives -1 % 3 = -1, then 2.
    long next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    if (stops[static_cast<size_t>(next)].focus != focused_) commit_composition();
    focused_ = stops[static_cast<size_t>(next)].focus;
    pending_.clear();
    refresh();
    if (event_depth_ == 0) focus_changed();
}

void Window::focus_next() { move_focus(1); }
void Window::focus_prev() { move_focus(-1); }

bool Window::dispatch_key_down(const KeyDownEvent& e) {
    // A prompt takes the keyboard while it shows.
    if (!prompts_.empty()) {
        PendingPrompt& p = prompts_.front();
        const PromptRequest& r = p.request;
        const size_t n = std::max<size_t>(1, r.buttons.size());
        const std::string& key = e.keystroke.key;
        const Modifiers& m = e.keystroke.modifiers;
        const bool plain = !m.any();
        const bool only_shift = m.shift && !m.control && !m.alt && !m.super && !m.function;
        if (key == "escape" && plain) {
            // Escape picks the request's own cancel index if it is in range, else a button
            // labelled "Cancel", else the last button.
            size_t cancel = n - 1;
            for (size_t i = 0; i < r.buttons.size(); ++i)
                if (r.buttons[i] == "Cancel") cancel = i;
            answer_prompt(r.cancel && *r.cancel < n ? *r.cancel : cancel);
        } else if (key == "enter" && plain) {
            answer_prompt(p.highlight);
        } else if ((key == "tab" && plain) || (key == "right" && plain)) {
            p.highlight = (p.highlight + 1) % n;
            refresh();
        } else if ((key == "tab" && only_shift) || (key == "left" && plain)) {
            // Adds n before subtracting, because size_t cannot go below zero: from 0 of three
            // buttons it moves to 2.
            p.highlight = (p.highlight + n - 1) % n;
            refresh();
        }
        // Reports unused keys as handled too, so nothing typed reaches the content behind the
        // prompt.
        return true;
    }
    EventScope scope(*this);
    modifiers_ = e.keystroke.modifiers;
    const std::vector<int> path = focus_path_nodes(*frame_);
    // Refers into the frame held by `scope`, so it stays valid when a listener draws.
    const auto& nodes = frame_->dispatch_nodes;
    propagate_ = true;
    for (size_t k = 0; k < path.size() && propagate_; ++k)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->key_down)
                if (propagate_ && l.phase == DispatchPhase::Capture) l.fn(e, *this, app_);
    for (size_t k = path.size(); k-- > 0 && propagate_;)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->key_down)
                if (propagate_ && l.phase == DispatchPhase::Bubble) l.fn(e, *this, app_);
    // A listener that stops the event has used the key: bindings and typing are skipped, and a
    // started key sequence is dropped.
    if (!propagate_) {
        pending_.clear();
        return true;
    }

    // Bindings. A pending multi-stroke prefix lapses after a second.
    const Duration now = app_.dispatcher().now();
    if (!pending_.empty() && now - pending_at_ > std::chrono::seconds(1)) pending_.clear();
    const std::vector<const KeyContext*> contexts = context_stack();
    std::vector<Keystroke> strokes = pending_;
    strokes.push_back(e.keystroke);
    Keymap::Match m = app_.keymap().match(strokes, contexts);
    // When the stroke does not continue the pending sequence, it is tried again alone. After a
    // pending "ctrl-k", an "x" that completes nothing can still trigger a binding on "x".
    if (m.kind == Keymap::Match::Kind::None && strokes.size() > 1) {
        strokes.assign(1, e.keystroke);
        m = app_.keymap().match(strokes, contexts);
    }
    pending_.clear();
    if (m.kind == Keymap::Match::Kind::Pending) {
        pending_ = std::move(strokes);
        pending_at_ = now;
        return true;
    }
    if (m.kind == Keymap::Match::Kind::Complete) {
        Action a = m.binding->action;
        // A binding whose action nobody handles does not swallow the key, which goes on to typing
        // below.
        if (dispatch_action_on_path(a)) return true;
    }

    // Typing.
    if (auto text = e.keystroke.typed_text(); text && accepts_text_input()) {
        // Holds the handler while it runs, since inserting text may redraw and replace the frame
        // that owns it.
        std::shared_ptr<InputHandler> h = frame_->input_handler;
        h->insert_text(*text, *this, app_);
        return true;
    }
    return false;
}

// Bubbles from the focus to the root. The result says whether a listener ran, not whether one
// stopped the event, unlike dispatch_key_down.
bool Window::dispatch_key_up(const KeyUpEvent& e) {
    EventScope scope(*this);
    modifiers_ = e.keystroke.modifiers;
    const std::vector<int> path = focus_path_nodes(*frame_);
    const auto& nodes = frame_->dispatch_nodes;
    propagate_ = true;
    bool any = false;
    for (size_t k = path.size(); k-- > 0 && propagate_;)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->key_up)
                if (propagate_) {
                    any = true;
                    l.fn(e, *this, app_);
                }
    return any;
}

void Window::dispatch_modifiers_changed(const ModifiersChangedEvent& e) {
    EventScope scope(*this);
    // The other dispatchers update modifiers_ too, so a change that already arrived with a key or
    // mouse event is not announced to these listeners.
    if (e.modifiers == modifiers_) return;
    modifiers_ = e.modifiers;
    const std::vector<int> path = focus_path_nodes(*frame_);
    const auto& nodes = frame_->dispatch_nodes;
    propagate_ = true;
    for (size_t k = path.size(); k-- > 0 && propagate_;)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->modifiers_changed)
                if (propagate_) l(e, *this, app_);
}

bool Window::dispatch_text_input(std::string_view text) {
    EventScope scope(*this);
    if (!accepts_text_input()) return false;
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    h->insert_text(text, *this, app_);
    return true;
}

bool Window::dispatch_marked_text(std::string_view text) {
    EventScope scope(*this);
    if (!accepts_text_input()) return false;
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    h->set_marked_text(text, *this, app_);
    return true;
}

// Text goes in only when no prompt is pending and the handler in the last frame was registered by
// the element that has the focus now. After a focus change this is false until a draw registers
// the new handler.
bool Window::accepts_text_input() const {
    if (!prompts_.empty()) return false;
    if (!frame_->input_handler || !frame_->input_focus || frame_->input_focus != focused_) return false;
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    return h->accepts_text_input(const_cast<Window&>(*this), app_);
}

bool Window::dispatch_input_method(const InputMethodEdit& e) {
    EventScope scope(*this);
    if (!accepts_text_input()) return false;
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    detail::apply_input_method(*h, e, *this, app_);
    return true;
}

InputMethodAnswer Window::input_method_answer() {
    if (!accepts_text_input()) return {};
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    return detail::answer_input_method(*h, *this, app_);
}

// Finishes marked text in place. It works through accepts_text_input, so callers run it before
// they change the focus or queue a prompt. Without marked text it does nothing.
void Window::commit_composition() {
    if (!frame_ || !accepts_text_input()) return;
    std::shared_ptr<InputHandler> h = frame_->input_handler;
    std::optional<InputState> state = h->input_state(*this, app_);
    if (!state || !state->marked) return;
    h->unmark_text(*this, app_);
    input_method_changed(true);
}

// During an event the action is queued and runs from end_event, after the current listeners have
// finished. Otherwise it runs at once.
void Window::dispatch_action(Action action) {
    if (event_depth_ > 0) {
        queued_actions_.push_back(std::move(action));
        return;
    }
    EventScope scope(*this);
    dispatch_action_on_path(action);
}

// Capture root to focus, bubble focus to root, then the global handlers.
// A bubble listener handles the action and stops it unless it propagates.
bool Window::dispatch_action_on_path(const Action& a) {
    std::shared_ptr<Frame> keep = frame_;
    const std::vector<int> path = focus_path_nodes(*frame_);
    const auto& nodes = frame_->dispatch_nodes;
    bool handled = false;
    propagate_ = true;
    for (size_t k = 0; k < path.size() && propagate_; ++k)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->actions)
                if (propagate_ && l.phase == DispatchPhase::Capture && l.name == a.name()) l.fn(a, *this, app_);
    // An action stopped in the capture phase counts as handled, and neither bubble listeners nor
    // global handlers see it.
    if (!propagate_) return true;
    for (size_t k = path.size(); k-- > 0 && propagate_;)
        if (const Listeners* ls = nodes[static_cast<size_t>(path[k])].listeners)
            for (const auto& l : ls->actions)
                if (propagate_ && l.phase == DispatchPhase::Bubble && l.name == a.name()) {
                    handled = true;
                    // Cleared before the call, so the listener can set it again to pass the action
                    // on. `handled` stays true in that case, even if nothing further takes the
                    // action.
                    propagate_ = false;
                    l.fn(a, *this, app_);
                }
    if (!propagate_) return true;
    if (app_.dispatch_global_action(a)) handled = true;
    return handled;
}

std::vector<const KeyBinding*> Window::bindings_for_action(const Action& action) const {
    return app_.keymap().bindings_for(action, context_stack());
}

// ---------------------------------------------------------------------------
// Platform

void ensure_platform() {
    // An application that already exists is used as it is; the environment, name and locale steps
    // below are then skipped.
    if (QCoreApplication::instance()) return;
    // Without a display Qt's default platform aborts the process; paint
    // offscreen instead (live windows then stay invisible).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to argc and argv for the application's life.
    static int argc = 1;
    static char arg0[] = "vantorix";
    static char* argv[] = {arg0, nullptr};
    // The X11 client-leader window Qt creates carries the application name;
    // it must not pass for a window of the program (window titles are the
    // program's own), so the name is the desktop id, not the product name.
    QCoreApplication::setApplicationName("vantorix-desktop");
    // Not deleted here, so the application lives until the process ends.
    new QGuiApplication(argc, argv);
    // Qt sets the C library's locale from the environment. Numbers in cells,
    // files, SQL and JSON are read with strtod and written with printf, in
    // the C notation whatever the desktop's language: under a decimal comma
    // "12.5" would read as 12. Qt's own QLocale does not depend on this.
    std::setlocale(LC_NUMERIC, "C");
}

int run_event_loop() { return QGuiApplication::exec(); }

bool pump_events_until(const std::function<bool()>& done, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so a condition that already holds succeeds even
    // with a timeout of zero. The false result means that time ran out first.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// ---------------------------------------------------------------------------
// TestWindow

TestWindow::TestWindow(App& app, Size viewport, float scale_factor) : Window(app, viewport), scale_(scale_factor) {
    ensure_platform();
}

void TestWindow::resize(Size viewport) {
    // The minimum is applied before the maximum, so the maximum wins if the two conflict.
    if (min_size()) viewport = {std::max(viewport.width, min_size()->width), std::max(viewport.height, min_size()->height)};
    if (max_size()) viewport = {std::min(viewport.width, max_size()->width), std::min(viewport.height, max_size()->height)};
    set_viewport(viewport);
}

// The fake desktop grants every request at once.
void TestWindow::platform_request(WindowRequest request, std::optional<ResizeEdge>) {
    // Each request is recorded, including moves and resizes, which leave the state unchanged.
    requests_.push_back(request);
    WindowState s = state();
    switch (request) {
        case WindowRequest::Minimize: s.minimized = true; break;
        case WindowRequest::Maximize: s.maximized = true; s.minimized = false; break;
        case WindowRequest::Restore: s.maximized = false; s.minimized = false; break;
        case WindowRequest::EnterFullscreen: s.fullscreen = true; break;
        case WindowRequest::ExitFullscreen: s.fullscreen = false; break;
        case WindowRequest::Activate: s.active = true; s.minimized = false; break;
        case WindowRequest::Close: s.active = false; break;
        case WindowRequest::StartMove:
        case WindowRequest::StartResize: break;
    }
    // Goes through the same entry as a real platform's report, so a changed state also marks the
    // window dirty.
    platform_state_changed(s);
}

const Image& TestWindow::draw() {
    const Size vp = viewport_size();
    // Rounded up so that a partly covered last pixel still exists: a width of 801 at scale 1.25 is
    // 1001.25 and gives 1002 pixels.
    const int w = static_cast<int>(std::ceil(vp.width * scale_)), h = static_cast<int>(std::ceil(vp.height * scale_));
    // The pixels are reused while nobody else holds them; the painter
    // clears them unless the frame begins by covering them all.
    const bool reused =
        !image_.empty() && image_.width() == w && image_.height() == h && detail::ImageAccess::unique(image_);
    if (!reused) image_ = Image(w, h);
    QImage& qimg = image_.data()->image;
    // Lets painting use window units while the image holds physical pixels.
    qimg.setDevicePixelRatio(scale_);
    {
        // The enclosing block ends both painters before the image is returned. `painter` is
        // declared after `qp`, so it is destroyed first, while the QPainter it uses still exists.
        QPainter qp(&qimg);
        std::optional<detail::QtPainter> painter;
        if (reused) painter.emplace(qp, paint_caches(), Bounds{{0, 0}, vp}, qimg);
        else painter.emplace(qp, paint_caches(), Bounds{{0, 0}, vp});
        Window::draw(*painter);
    }
    ++frames_;
    return image_;
}

// Sends a key down and a key up for each stroke. False means that the text did not parse and
// nothing was sent; true says nothing about whether a key was handled.
bool TestWindow::simulate_keystrokes(std::string_view strokes) {
    auto parsed = parse_keystrokes(strokes);
    if (!parsed) return false;
    for (ParsedKeystroke& p : *parsed) {
        Keystroke k = std::move(p.keystroke);
        // Only keys that stand for a character get key_char. A one-byte key or one starting with a
        // non-ASCII byte qualifies, while a named key such as "enter" goes without.
        if (k.key == "space") k.key_char = " ";
        else if (k.key.size() == 1 || static_cast<unsigned char>(k.key[0]) >= 0x80) {
            std::string c = k.key;
            // Shift turns a to z into capitals by subtracting 32, so 'a' (97) becomes 'A' (65).
            // Other shifted keys keep their character.
            if (k.modifiers.shift && c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 32);
            k.key_char = c;
        }
        dispatch_key_down({k, false});
        dispatch_key_up({k});
    }
    return true;
}

void TestWindow::simulate_input(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 character: 0xC3 >> 5 is 6, so two bytes;
        // 0xE2 >> 4 is 0xE, so three. At the end of the text, substr shortens a character that is
        // cut off.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
        std::string ch(text.substr(i, len));
        i += len;
        Keystroke k;
        k.key_char = ch;
        if (ch == " ") k.key = "space";
        else if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
            // A capital is sent as its lower-case key with shift, while key_char keeps the
            // capital: "A" becomes key "a", shift, character "A".
            k.key = std::string(1, static_cast<char>(ch[0] + 32));
            k.modifiers.shift = true;
        } else k.key = ch;
        dispatch_key_down({k, false});
        dispatch_key_up({k});
    }
}

// Moves the pointer first, so hover listeners run as for a real click. The count of 1 is only a
// placeholder argument: both dispatchers set it anew, so quick repeated calls at one point can
// build a double click.
void TestWindow::simulate_click(Point p, MouseButton button, Modifiers m) {
    dispatch_mouse_move({p, std::nullopt, m});
    dispatch_mouse_down({p, button, m, 1});
    dispatch_mouse_up({p, button, m, 1});
}

void TestWindow::simulate_mouse_move(Point p, std::optional<MouseButton> pressed) {
    dispatch_mouse_move({p, pressed, modifiers()});
}

// Returns whether a frame was drawn, which lets a test see if a step caused a redraw.
bool TestWindow::draw_if_dirty() {
    if (!dirty()) return false;
    draw();
    return true;
}

}  // namespace ui
