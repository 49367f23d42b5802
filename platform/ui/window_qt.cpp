// The live window: an OpenGL window painted with QPainter's OpenGL engine,
// or a raster window when no OpenGL context can be created.
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QStyleHints>
#include <QUrl>
#include <QWheelEvent>

#include "platform/core/log.h"
#include "platform/ui/detail/qt_input.h"
#include "platform/ui/detail/qt_painter.h"
#include "platform/ui/probe.h"
#include "platform/ui/window.h"

namespace ui {

namespace detail {

// Connects one ui::Window to a native Qt window and opens it. Qt events arrive at a Surface, are
// translated into the ui types by the helpers in detail and are dispatched to the owning
// LiveWindow; requests travel back through its overrides to the QWindow. The GL and raster
// surfaces share the event code and the same paint routine, and the gl_ flag records which of the
// two was built. The open call brings the platform up before it constructs a window, since the
// constructor already creates Qt objects.
Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
    Modifiers out;
    out.control = m.testFlag(Qt::ControlModifier);
    out.alt = m.testFlag(Qt::AltModifier);
    out.shift = m.testFlag(Qt::ShiftModifier);
    out.super = m.testFlag(Qt::MetaModifier);
    return out;
}

// Turns a Qt key into a lower-case key name plus, for keys that type something, the text in
// key_char. Ctrl+A gives key "a" with control set and no key_char; Shift+A gives key "a" with
// key_char "A". An empty name is a valid result and tells the callers that only modifiers changed.
Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers m, const QString& text) {
    Keystroke k;
    k.modifiers = modifiers_from_qt(m);
    switch (key) {
        // Qt reports Shift+Tab as a key of its own, so it is folded back into "tab" with shift
        // forced on.
        case Qt::Key_Backtab:
            k.key = "tab";
            k.modifiers.shift = true;
            return k;
        case Qt::Key_Tab: k.key = "tab"; return k;
        // Named keys return before the text is looked at, so the carriage return that Enter types
        // never reaches key_char.
        case Qt::Key_Return:
        case Qt::Key_Enter: k.key = "enter"; return k;
        case Qt::Key_Escape: k.key = "escape"; return k;
        case Qt::Key_Backspace: k.key = "backspace"; return k;
        case Qt::Key_Delete: k.key = "delete"; return k;
        case Qt::Key_Insert: k.key = "insert"; return k;
        case Qt::Key_Home: k.key = "home"; return k;
        case Qt::Key_End: k.key = "end"; return k;
        case Qt::Key_PageUp: k.key = "pageup"; return k;
        case Qt::Key_PageDown: k.key = "pagedown"; return k;
        case Qt::Key_Up: k.key = "up"; return k;
        case Qt::Key_Down: k.key = "down"; return k;
        case Qt::Key_Left: k.key = "left"; return k;
        case Qt::Key_Right: k.key = "right"; return k;
        case Qt::Key_Menu: k.key = "menu"; return k;
        case Qt::Key_CapsLock: k.key = "capslock"; return k;
        // The grid toggles its scroll lock on this key by name.
        case Qt::Key_ScrollLock: k.key = "scroll_lock"; return k;
        case Qt::Key_Space:
            k.key = "space";
            k.key_char = " ";
            return k;
        // A modifier pressed alone leaves the name empty, which the key handlers turn into a
        // modifiers change instead of a key press.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R: return k;
        default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // The function key codes are consecutive, so Key_F1 + 4 gives "f5".
        k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
        return k;
    }
    // The typed text, when it is not a control character (Ctrl+A types
    // "\x01").
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f)
        k.key_char = text.toStdString();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    else if (key > 0x20 && key < 0x110000) {
        // Qt uses the Unicode code point as the code of a printable key, in upper case for
        // letters, so 0xC4 becomes "ä". Its special keys start at 0x01000000, above the limit
        // tested here, and so can't be mistaken for characters.
        const char32_t c = static_cast<char32_t>(key);
        k.key = QString::fromUcs4(&c, 1).toLower().toStdString();
    }
    else if (k.key_char) k.key = QString::fromStdString(*k.key_char).toLower().toStdString();
    // The name is still empty here for a special key that has no case above and typed no printable
    // text.
    return k;
}

// Buttons beyond these five give nullopt, and the press and release handlers then drop the event.
std::optional<MouseButton> button_from_qt(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        case Qt::BackButton: return MouseButton::Back;
        case Qt::ForwardButton: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

}  // namespace detail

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
        case Cursor::Grab: return Qt::OpenHandCursor;
        case Cursor::ResizeUpLeftDownRight: return Qt::SizeFDiagCursor;
        case Cursor::ResizeUpRightDownLeft: return Qt::SizeBDiagCursor;
        case Cursor::NotAllowed: return Qt::ForbiddenCursor;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new cursor lacks a case.
    return Qt::ArrowCursor;
}

// Tries OpenGL with a throwaway context and an offscreen surface, before any window is shown.
// Creating a context is not proof enough: it must also become current on a surface. It is released
// again before the two locals are destroyed.
bool opengl_available() {
    QOpenGLContext ctx;
    if (!ctx.create()) return false;
    QOffscreenSurface surface;
    surface.create();
    bool ok = ctx.makeCurrent(&surface);
    if (ok) ctx.doneCurrent();
    return ok;
}

// Declared ahead because the surfaces hold a pointer to it, while the bodies that call into it
// have to follow its full definition.
class LiveWindow;

// Forwards paint, resize and mouse events of either surface kind.
template <class Base>
class Surface : public Base {
public:
    // The back pointer does not own anything: the LiveWindow owns the surface and passes itself
    // in.
    explicit Surface(LiveWindow* owner) : owner_(owner) {}

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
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

// The Window that owns the Qt surface. The overrides test surface_ first, because it is null until
// the constructor has built it.
class LiveWindow final : public Window {
public:
    LiveWindow(App& app, const WindowOptions& o) : Window(app, o.size) {
        // Decided once, before the surface exists. With force_raster set, the OpenGL probe is not
        // run at all.
        gl_ = !o.force_raster && opengl_available();
        if (gl_) surface_ = std::make_unique<GlSurface>(this);
        else surface_ = std::make_unique<RasterSurface>(this);
        if (!gl_) VX_LOG_INFO("ui::window", "no OpenGL context; painting on a raster surface");
        // Title and limits are set only now that the surface exists; the platform overrides return
        // without effect while it is null.
        set_title(o.title);
        if (o.frameless) {
            surface_->setFlag(Qt::FramelessWindowHint, true);
            set_client_decorations(true);
        }
        set_size_limits(o.min_size, o.max_size);
        surface_->resize(static_cast<int>(o.size.width), static_cast<int>(o.size.height));
        if (o.centered)
            if (QScreen* s = surface_->screen()) {
                // The available geometry leaves out panels and docks, and its origin need not be
                // zero. With y 30, height 1050 and a window 600 high, the top lands at 30 + 225 =
                // 255. The resize above must come first, as the surface's own size enters the sum.
                QRect g = s->availableGeometry();
                surface_->setPosition(g.x() + (g.width() - surface_->width()) / 2,
                                      g.y() + (g.height() - surface_->height()) / 2);
            }
        // Shown last, so that the window first appears with its final flags, size and position.
        surface_->show();
    }

    // Draws one frame into any painter: either surface's, or the image made by capture().
    void paint(QPainter& qp) {
        qp.fillRect(QRect(QPoint(0, 0), surface_->size()), Qt::white);
        // The bounds are in logical pixels; scaling to the device is left to the QPainter.
        detail::QtPainter painter(qp, paint_caches(), Bounds{{0, 0}, viewport_size()});
        draw(painter);
        // Read after draw(), so a cursor changed while drawing takes effect with this frame.
        surface_->setCursor(QCursor(to_qt(cursor())));
    }
    // Reports a full snapshot read from the surface, not the change that caused the call, so one
    // routine serves state changes, activation and deactivation. Several flags can be set
    // together, such as minimized and maximized.
    void state_from_qt() {
        const Qt::WindowStates st = surface_->windowStates();
        WindowState s;
        s.minimized = st.testFlag(Qt::WindowMinimized);
        s.maximized = st.testFlag(Qt::WindowMaximized);
        s.fullscreen = st.testFlag(Qt::WindowFullScreen);
        s.active = surface_->isActive();
        platform_state_changed(s);
    }
    void resized(int w, int h) { set_viewport({static_cast<float>(w), static_cast<float>(h)}); }
    QWindow* surface() const { return surface_.get(); }
    bool gl() const { return gl_; }
    // A GL window reads its framebuffer back. A raster window is painted again into an image,
    // which runs a full draw() but does not count as a presented frame for the probe.
    Image capture() {
        if (gl_) return detail::ImageAccess::from(static_cast<GlSurface*>(surface_.get())->grabFramebuffer());
        const qreal dpr = surface_->devicePixelRatio();
        // The image is sized in device pixels: a viewport of 800 × 600 at a ratio of 1.5 needs
        // 1200 × 900.
        QImage img(QSize(static_cast<int>(viewport_size().width * dpr), static_cast<int>(viewport_size().height * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
        // With the ratio set on the image, QPainter scales by it and paint() can keep using
        // logical coordinates.
        img.setDevicePixelRatio(dpr);
        {
            // The inner scope ends the painter before the image is moved away; a QImage must not
            // be handed on while it is being painted.
            QPainter qp(&img);
            paint(qp);
        }
        return detail::ImageAccess::from(std::move(img));
    }

protected:
    float scale_factor() const override { return surface_ ? static_cast<float>(surface_->devicePixelRatio()) : 1; }
    void input_method_changed(bool reset) override {
        // Qt has one input method for the whole application, so a window without focus must not
        // touch it: it could reset text being composed in another window.
        if (!surface_ || QGuiApplication::focusWindow() != surface_.get()) return;
        // A reset drops the composition in progress. An update makes Qt ask again, which comes
        // back as an InputMethodQuery event.
        if (reset) QGuiApplication::inputMethod()->reset();
        else QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImQueryInput);
    }
    void platform_set_title(const std::string& title) override {
        if (surface_) surface_->setTitle(QString::fromStdString(title));
    }
    void platform_size_limits() override {
        if (!surface_) return;
        auto qsize = [](Size z) { return QSize(static_cast<int>(z.width), static_cast<int>(z.height)); };
        // An absent limit is written out as the widest one Qt allows, 0 or 16777215, so that
        // removing a limit also undoes an earlier one. Fractions are cut off: 199.5 becomes 199.
        surface_->setMinimumSize(min_size() ? qsize(*min_size()) : QSize(0, 0));
        surface_->setMaximumSize(max_size() ? qsize(*max_size()) : QSize((1 << 24) - 1, (1 << 24) - 1));
    }
    void platform_request(WindowRequest r, std::optional<ResizeEdge> edge) override {
        if (!surface_) return;
        switch (r) {
            case WindowRequest::Minimize: surface_->showMinimized(); break;
            case WindowRequest::Maximize: surface_->showMaximized(); break;
            case WindowRequest::Restore:
            case WindowRequest::ExitFullscreen: surface_->showNormal(); break;
            case WindowRequest::EnterFullscreen: surface_->showFullScreen(); break;
            case WindowRequest::StartMove: surface_->startSystemMove(); break;
            case WindowRequest::StartResize: {
                Qt::Edges e;
                // Without an edge the bottom right corner is dragged. Corners are the union of two
                // edges, as Qt has no values for them.
                switch (edge.value_or(ResizeEdge::BottomRight)) {
                    case ResizeEdge::Top: e = Qt::TopEdge; break;
                    case ResizeEdge::Bottom: e = Qt::BottomEdge; break;
                    case ResizeEdge::Left: e = Qt::LeftEdge; break;
                    case ResizeEdge::Right: e = Qt::RightEdge; break;
                    case ResizeEdge::TopLeft: e = Qt::TopEdge | Qt::LeftEdge; break;
                    case ResizeEdge::TopRight: e = Qt::TopEdge | Qt::RightEdge; break;
                    case ResizeEdge::BottomLeft: e = Qt::BottomEdge | Qt::LeftEdge; break;
                    case ResizeEdge::BottomRight: e = Qt::BottomEdge | Qt::RightEdge; break;
                }
                // From here the window system runs the drag, and the new sizes arrive as ordinary
                // resize events.
                surface_->startSystemResize(e);
                break;
            }
            case WindowRequest::Activate:
                // To the front as well: a window that asks something is seen.
                surface_->raise();
                // The window system may delay or refuse this, so the active state is not set here
                // but follows from the WindowActivate event.
                surface_->requestActivate();
                break;
            // Hiding sends no Close event, so the close handler is not asked a second time. The
            // surface itself lives until the LiveWindow is destroyed.
            case WindowRequest::Close: surface_->hide(); break;
        }
    }
    // Only schedules a paint; Qt merges requests made before the next one. QWindow has no
    // update(), hence the casts, which are valid because gl_ tells which class was built.
    void request_frame() override {
        if (!surface_) return;
        if (gl_) static_cast<GlSurface*>(surface_.get())->update();
        else static_cast<RasterSurface*>(surface_.get())->update();
    }

private:
    // Must keep matching the class behind surface_, since the static casts rely on it.
    bool gl_ = false;
    std::unique_ptr<QWindow> surface_;
};

namespace {
Point point_of(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }
// Reduces the held buttons to one, in the order listed: left and right together give Left, and
// none held gives nullopt.
std::optional<MouseButton> first_button(Qt::MouseButtons bs) {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        if (bs.testFlag(b)) return detail::button_from_qt(b);
    return std::nullopt;
}
}  // namespace

template <class Base>
void Surface<Base>::mouseMoveEvent(QMouseEvent* e) {
    // A move has no button of its own, so the set of held buttons is used, where press and release
    // take the one that changed.
    owner_->dispatch_mouse_move({point_of(e->position()), first_button(e->buttons()),
                                 detail::modifiers_from_qt(e->modifiers())});
}
template <class Base>
void Surface<Base>::mousePressEvent(QMouseEvent* e) {
    auto b = detail::button_from_qt(e->button());
    if (!b) return;
    owner_->dispatch_mouse_down({point_of(e->position()), *b, detail::modifiers_from_qt(e->modifiers()), 1});
}
template <class Base>
void Surface<Base>::mouseReleaseEvent(QMouseEvent* e) {
    auto b = detail::button_from_qt(e->button());
    if (!b) return;
    owner_->dispatch_mouse_up({point_of(e->position()), *b, detail::modifiers_from_qt(e->modifiers()), 1});
}
template <class Base>
void Surface<Base>::wheelEvent(QWheelEvent* e) {
    ScrollWheelEvent w;
    w.position = point_of(e->position());
    w.modifiers = detail::modifiers_from_qt(e->modifiers());
    // Touchpads that report pixels are passed on unscaled and marked precise; other devices fall
    // through to lines.
    if (!e->pixelDelta().isNull()) {
        w.precise = true;
        w.delta = {static_cast<float>(e->pixelDelta().x()), static_cast<float>(e->pixelDelta().y())};
    } else {
        // One notch is 120 eighths of a degree: the desktop's lines per notch.
        const float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
        // At three lines per notch, an angle of 120 gives 3 lines and a fine wheel's 60 gives 1.5.
        // The sign is kept.
        w.delta = {static_cast<float>(e->angleDelta().x()) / 120.0f * lines,
                   static_cast<float>(e->angleDelta().y()) / 120.0f * lines};
    }
    owner_->dispatch_scroll_wheel(w);
}
template <class Base>
void Surface<Base>::keyPressEvent(QKeyEvent* e) {
    Keystroke k = detail::keystroke_from_qt(e->key(), e->modifiers(), e->text());
    // The modifiers come from the event, and Qt gives them as they stand after it, so pressing
    // Shift reports shift as set.
    if (k.key.empty()) {
        owner_->dispatch_modifiers_changed({k.modifiers});
        return;
    }
    // Holding a key down sends repeated presses; the flag lets a handler tell them from the first.
    owner_->dispatch_key_down({std::move(k), e->isAutoRepeat()});
}
template <class Base>
void Surface<Base>::keyReleaseEvent(QKeyEvent* e) {
    Keystroke k = detail::keystroke_from_qt(e->key(), e->modifiers(), e->text());
    if (k.key.empty()) {
        owner_->dispatch_modifiers_changed({k.modifiers});
        return;
    }
    owner_->dispatch_key_up({std::move(k)});
}
// Sees every event before Qt's own handling. Cases that return true end here, while those that
// break go on to the base class, which calls the mouse, key, paint and resize handlers.
template <class Base>
bool Surface<Base>::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Leave: owner_->dispatch_mouse_exited(); break;
        case QEvent::Close:
            // The window decides (its close handler may keep it open).
            e->ignore();
            owner_->request_close();
            return true;
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: owner_->state_from_qt(); break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast covers the two.
            auto* d = static_cast<QDropEvent*>(e);
            FileDropEvent f;
            f.position = point_of(d->position());
            if (d->mimeData())
                for (const QUrl& u : d->mimeData()->urls())
                    if (u.isLocalFile()) f.paths.push_back(u.toLocalFile().toStdString());
            // A drag without local files, such as a web link, is neither accepted nor reported to
            // the window.
            if (!f.paths.empty()) {
                d->acceptProposedAction();
                owner_->dispatch_file_drag(f);
            }
            return true;
        }
        // An empty value, as opposed to an event with paths, says that the drag has left.
        case QEvent::DragLeave: owner_->dispatch_file_drag(std::nullopt); return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            FileDropEvent f;
            f.position = point_of(d->position());
            if (d->mimeData())
                for (const QUrl& u : d->mimeData()->urls())
                    if (u.isLocalFile()) f.paths.push_back(u.toLocalFile().toStdString());
            // Qt sends no DragLeave after a drop, so this dispatch is the last the window hears of
            // the drag.
            if (!f.paths.empty()) {
                d->acceptProposedAction();
                owner_->dispatch_file_drop(f);
            }
            return true;
        }
        case QEvent::InputMethod: {
            auto* im = static_cast<QInputMethodEvent*>(e);
            InputMethodEdit edit;
            edit.commit = im->commitString().toStdString();
            edit.replacement_start = im->replacementStart();
            edit.replacement_length = im->replacementLength();
            edit.preedit = im->preeditString().toStdString();
            // The Cursor attribute holds the caret's place inside the preedit text. Without one,
            // the caret field keeps its default.
            for (const QInputMethodEvent::Attribute& a : im->attributes())
                if (a.type == QInputMethodEvent::Cursor) edit.preedit_caret = a.start;
            if (owner_->dispatch_input_method(edit)) im->accept();
            return true;
        }
        case QEvent::InputMethodQuery: {
            auto* q = static_cast<QInputMethodQueryEvent*>(e);
            // Fetched once, so all values in the reply describe the same moment. Only the
            // properties asked for are filled in below.
            const InputMethodAnswer a = owner_->input_method_answer();
            const Qt::InputMethodQueries qs = q->queries();
            if (qs.testFlag(Qt::ImEnabled)) q->setValue(Qt::ImEnabled, a.enabled);
            if (qs.testFlag(Qt::ImHints)) {
                Qt::InputMethodHints h = Qt::ImhNone;
                // Hidden text is also marked sensitive and kept out of prediction, so that an
                // input method neither learns nor suggests it.
                if (a.hints.hidden_text) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
                if (a.hints.digits_only) h |= Qt::ImhFormattedNumbersOnly;
                if (a.hints.multi_line) h |= Qt::ImhMultiLine;
                q->setValue(Qt::ImHints, static_cast<int>(h));
            }
            if (qs.testFlag(Qt::ImCursorRectangle)) {
                const Bounds b = a.cursor_rectangle.value_or(Bounds{});
                q->setValue(Qt::ImCursorRectangle, QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height));
            }
            const QString text = QString::fromStdString(a.surrounding_text);
            if (qs.testFlag(Qt::ImSurroundingText)) q->setValue(Qt::ImSurroundingText, text);
            if (qs.testFlag(Qt::ImCursorPosition)) q->setValue(Qt::ImCursorPosition, static_cast<int>(a.cursor));
            if (qs.testFlag(Qt::ImAnchorPosition)) q->setValue(Qt::ImAnchorPosition, static_cast<int>(a.anchor));
            if (qs.testFlag(Qt::ImAbsolutePosition)) q->setValue(Qt::ImAbsolutePosition, static_cast<int>(a.cursor));
            if (qs.testFlag(Qt::ImCurrentSelection))
                q->setValue(Qt::ImCurrentSelection, QString::fromStdString(a.selected_text));
            // The cursor serves as an index into the QString, which counts UTF-16 units. For
            // "hello" with the cursor at 2, the text before is "he" and the text after is "llo".
            if (qs.testFlag(Qt::ImTextBeforeCursor))
                q->setValue(Qt::ImTextBeforeCursor, text.left(static_cast<int>(a.cursor)));
            if (qs.testFlag(Qt::ImTextAfterCursor))
                q->setValue(Qt::ImTextAfterCursor, text.mid(static_cast<int>(a.cursor)));
            q->accept();
            return true;
        }
        default: break;
    }
    // Without this call the mouse, key and paint handlers above would never run.
    return Base::event(e);
}

void GlSurface::paintGL() {
    {
        QPainter qp(this);
        owner_->paint(qp);
    }
    // The painter's scope has closed by now, so the frame's drawing is finished before the probe
    // is told.
    probe_presented(*owner_);
}
void GlSurface::resizeGL(int w, int h) { owner_->resized(w, h); }

void RasterSurface::paintEvent(QPaintEvent*) {
    {
        QPainter qp(this);
        owner_->paint(qp);
    }
    probe_presented(*owner_);
}
// Takes the surface's current size, so both kinds of surface report to resized() in the same way.
void RasterSurface::resizeEvent(QResizeEvent*) { owner_->resized(width(), height()); }

}  // namespace

// Returns a window that is already on screen. The caller owns it, and destroying it destroys the
// native surface too.
std::unique_ptr<Window> open_window(App& app, const WindowOptions& options) {
    ensure_platform();
    // Closing goes through the window's close handler; the last window to
    // close ends the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // exit(), not quit(): Qt 6's quit() first asks every window to close,
    // and the windows' close requests are the application's to answer.
    detail::set_default_quit_handler(app, [] { QCoreApplication::exit(0); });
    return std::make_unique<LiveWindow>(app, options);
}

Image capture_window(Window& window) {
    // Other kinds of Window give an empty image instead of an error.
    auto* live = dynamic_cast<LiveWindow*>(&window);
    return live ? live->capture() : Image();
}

// The pointer is borrowed and valid only as long as the window; it is null for a Window that has
// no native surface.
QWindow* detail::native_window(Window& window) {
    auto* live = dynamic_cast<LiveWindow*>(&window);
    return live ? live->surface() : nullptr;
}

bool window_uses_opengl(const Window& window) {
    auto* live = dynamic_cast<const LiveWindow*>(&window);
    return live && live->gl();
}

}  // namespace ui
