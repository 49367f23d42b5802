// Windows: a window renders its root view in every frame in which it is
// dirty (render the element tree, lay it out, prepaint, paint) and answers,
// for the last frame, where each element with an id is. A notify of any
// entity rendered in the last frame makes the window dirty.
//
// The live window paints on a GPU surface (an OpenGL window with QPainter's
// OpenGL engine) and falls back to a raster window when no OpenGL context
// can be created. `TestWindow` paints the same way into an offscreen image.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/executor.h"
#include "platform/ui/image.h"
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
    };
    std::vector<Hitbox> hitboxes;  // paint order
    std::vector<std::unique_ptr<TextStyle>> text_styles;

    void clear();
};

class Window {
public:
    using RenderFn = std::function<AnyElement(Window&, App&)>;

    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    App& app() { return app_; }
    Size viewport_size() const { return viewport_; }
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
    // The cursor of the topmost hitbox under the mouse.
    Cursor cursor() const;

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

private:
    App& app_;
    Size viewport_;
    float rem_size_ = 16;
    RenderFn root_;
    EntityId root_entity_ = 0;
    bool dirty_ = true;
    std::unique_ptr<Frame> frame_;
    std::unordered_set<EntityId> rendered_;
    Subscription notify_sub_;
    std::unique_ptr<detail::PaintCaches> caches_;
    Point mouse_;
    bool mouse_inside_ = false;
    bool mouse_pressed_ = false;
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
    void resize(Size viewport);
    int frames_drawn() const { return frames_; }

private:
    Image image_;
    float scale_;
    int frames_ = 0;
};

struct WindowOptions {
    std::string title = "Vantorix";
    Size size{1280, 800};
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

// Opens a live window.
std::unique_ptr<Window> open_window(App& app, const WindowOptions& options);
// Whether the live window paints through OpenGL (false: raster fallback).
bool window_uses_opengl(const Window& window);
// The live window's current contents (drawn anew for the capture).
Image capture_window(Window& window);

}  // namespace ui
