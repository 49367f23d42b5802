// The frame pipeline shared by live and test windows, and the test window.
#include "platform/ui/window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>

#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/text.h"

namespace ui {

void Frame::clear() {
    root.reset();
    layout.clear();
    ids.clear();
    duplicate_ids.clear();
    hitboxes.clear();
    text_styles.clear();
}

Window::Window(App& app, Size viewport)
    : app_(app),
      viewport_(viewport),
      frame_(std::make_unique<Frame>()),
      caches_(std::make_unique<detail::PaintCaches>()) {
    notify_sub_ = app.on_any_notify([this](EntityId id) {
        if (rendered_.count(id)) refresh();
    });
}

Window::~Window() = default;

void Window::set_rem_size(float px) {
    if (px > 0 && px != rem_size_) {
        rem_size_ = px;
        refresh();
    }
}

void Window::set_root(RenderFn render) {
    root_entity_ = 0;
    root_ = std::move(render);
    refresh();
}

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

void Window::set_mouse(std::optional<Point> position, bool pressed) {
    mouse_inside_ = position.has_value();
    if (position) mouse_ = *position;
    mouse_pressed_ = pressed;
    refresh();
}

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

Cursor Window::cursor() const {
    if (!mouse_inside_) return Cursor::Default;
    for (auto it = frame_->hitboxes.rbegin(); it != frame_->hitboxes.rend(); ++it)
        if (it->cursor && it->bounds.contains(mouse_)) return *it->cursor;
    return Cursor::Default;
}

void Window::draw(Painter& painter) {
    dirty_ = false;
    // The last frame answers queries until this one is complete.
    auto next = std::make_unique<Frame>();
    Frame& frame = *next;
    rendered_.clear();
    if (root_entity_) rendered_.insert(root_entity_);
    frame.root = root_ ? root_(*this, app_) : div().into_any();
    if (!frame.root) frame.root = div().into_any();

    FrameCx cx(*this, app_, frame, rem_size_);
    LayoutId root_id = frame.root->request_layout(cx);
    frame.layout.compute(root_id, viewport_, rem_size_);
    cx.set_root_clip(Bounds{{0, 0}, viewport_});
    frame.root->prepaint(cx, frame.layout.bounds(root_id));
    cx.set_painter(&painter);
    frame.root->paint(cx);

    frame_ = std::move(next);
    app_.text_system().end_frame();
    caches_->end_frame();
}

// ---------------------------------------------------------------------------
// Platform

void ensure_platform() {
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
    new QGuiApplication(argc, argv);
}

int run_event_loop() { return QGuiApplication::exec(); }

bool pump_events_until(const std::function<bool()>& done, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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

void TestWindow::resize(Size viewport) { set_viewport(viewport); }

const Image& TestWindow::draw() {
    const Size vp = viewport_size();
    const int w = static_cast<int>(std::ceil(vp.width * scale_)), h = static_cast<int>(std::ceil(vp.height * scale_));
    // The pixels are reused while nobody else holds them.
    if (image_.empty() || image_.width() != w || image_.height() != h || !detail::ImageAccess::unique(image_))
        image_ = Image(w, h);
    else
        image_.fill(transparent_black());
    QImage& qimg = image_.data()->image;
    qimg.setDevicePixelRatio(scale_);
    {
        QPainter qp(&qimg);
        detail::QtPainter painter(qp, paint_caches(), Bounds{{0, 0}, vp});
        Window::draw(painter);
    }
    ++frames_;
    return image_;
}

bool TestWindow::draw_if_dirty() {
    if (!dirty()) return false;
    draw();
    return true;
}

}  // namespace ui
