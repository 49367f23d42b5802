// The live window: an OpenGL window painted with QPainter's OpenGL engine,
// or a raster window when no OpenGL context can be created.
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include "platform/core/log.h"
#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

Qt::CursorShape to_qt(Cursor c) {
    switch (c) {
        case Cursor::Default: return Qt::ArrowCursor;
        case Cursor::PointingHand: return Qt::PointingHandCursor;
        case Cursor::IBeam: return Qt::IBeamCursor;
        case Cursor::Crosshair: return Qt::CrossCursor;
        case Cursor::ResizeColumn: return Qt::SplitHCursor;
        case Cursor::ResizeRow: return Qt::SplitVCursor;
        case Cursor::ResizeLeftRight: return Qt::SizeHorCursor;
        case Cursor::ResizeUpDown: return Qt::SizeVerCursor;
        case Cursor::Move: return Qt::SizeAllCursor;
        case Cursor::NotAllowed: return Qt::ForbiddenCursor;
    }
    return Qt::ArrowCursor;
}

bool opengl_available() {
    QOpenGLContext ctx;
    if (!ctx.create()) return false;
    QOffscreenSurface surface;
    surface.create();
    bool ok = ctx.makeCurrent(&surface);
    if (ok) ctx.doneCurrent();
    return ok;
}

class LiveWindow;

// Forwards paint, resize and mouse events of either surface kind.
template <class Base>
class Surface : public Base {
public:
    explicit Surface(LiveWindow* owner) : owner_(owner) {}

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    LiveWindow* owner_;
};

class GlSurface final : public Surface<QOpenGLWindow> {
public:
    using Surface::Surface;

protected:
    void paintGL() override;
    void resizeGL(int w, int h) override;
};

class RasterSurface final : public Surface<QRasterWindow> {
public:
    using Surface::Surface;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};

class LiveWindow final : public Window {
public:
    LiveWindow(App& app, const WindowOptions& o) : Window(app, o.size) {
        gl_ = !o.force_raster && opengl_available();
        if (gl_) surface_ = std::make_unique<GlSurface>(this);
        else surface_ = std::make_unique<RasterSurface>(this);
        if (!gl_) VX_LOG_INFO("ui::window", "no OpenGL context; painting on a raster surface");
        surface_->setTitle(QString::fromStdString(o.title));
        surface_->resize(static_cast<int>(o.size.width), static_cast<int>(o.size.height));
        if (o.centered)
            if (QScreen* s = surface_->screen()) {
                QRect g = s->availableGeometry();
                surface_->setPosition(g.x() + (g.width() - surface_->width()) / 2,
                                      g.y() + (g.height() - surface_->height()) / 2);
            }
        surface_->show();
    }

    void paint(QPainter& qp) {
        qp.fillRect(QRect(QPoint(0, 0), surface_->size()), Qt::white);
        detail::QtPainter painter(qp, paint_caches(), Bounds{{0, 0}, viewport_size()});
        draw(painter);
        surface_->setCursor(QCursor(to_qt(cursor())));
    }
    void resized(int w, int h) { set_viewport({static_cast<float>(w), static_cast<float>(h)}); }
    void mouse(std::optional<Point> p, bool pressed) { set_mouse(p, pressed); }
    bool gl() const { return gl_; }
    Image capture() {
        if (gl_) return detail::ImageAccess::from(static_cast<GlSurface*>(surface_.get())->grabFramebuffer());
        const qreal dpr = surface_->devicePixelRatio();
        QImage img(QSize(static_cast<int>(viewport_size().width * dpr), static_cast<int>(viewport_size().height * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        {
            QPainter qp(&img);
            paint(qp);
        }
        return detail::ImageAccess::from(std::move(img));
    }

protected:
    void request_frame() override {
        if (!surface_) return;
        if (gl_) static_cast<GlSurface*>(surface_.get())->update();
        else static_cast<RasterSurface*>(surface_.get())->update();
    }

private:
    bool gl_ = false;
    std::unique_ptr<QWindow> surface_;
};

template <class Base>
void Surface<Base>::mouseMoveEvent(QMouseEvent* e) {
    QPointF p = e->position();
    owner_->mouse(Point{static_cast<float>(p.x()), static_cast<float>(p.y())}, e->buttons() != Qt::NoButton);
}
template <class Base>
void Surface<Base>::mousePressEvent(QMouseEvent* e) {
    QPointF p = e->position();
    owner_->mouse(Point{static_cast<float>(p.x()), static_cast<float>(p.y())}, true);
}
template <class Base>
void Surface<Base>::mouseReleaseEvent(QMouseEvent* e) {
    QPointF p = e->position();
    owner_->mouse(Point{static_cast<float>(p.x()), static_cast<float>(p.y())}, e->buttons() != Qt::NoButton);
}
template <class Base>
bool Surface<Base>::event(QEvent* e) {
    if (e->type() == QEvent::Leave) owner_->mouse(std::nullopt, false);
    return Base::event(e);
}

void GlSurface::paintGL() {
    QPainter qp(this);
    owner_->paint(qp);
}
void GlSurface::resizeGL(int w, int h) { owner_->resized(w, h); }

void RasterSurface::paintEvent(QPaintEvent*) {
    QPainter qp(this);
    owner_->paint(qp);
}
void RasterSurface::resizeEvent(QResizeEvent*) { owner_->resized(width(), height()); }

}  // namespace

std::unique_ptr<Window> open_window(App& app, const WindowOptions& options) {
    ensure_platform();
    return std::make_unique<LiveWindow>(app, options);
}

Image capture_window(Window& window) {
    auto* live = dynamic_cast<LiveWindow*>(&window);
    return live ? live->capture() : Image();
}

bool window_uses_opengl(const Window& window) {
    auto* live = dynamic_cast<const LiveWindow*>(&window);
    return live && live->gl();
}

}  // namespace ui
