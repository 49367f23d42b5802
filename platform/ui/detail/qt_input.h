// Qt input to the layer's events (private to the layer and its tests).
#pragma once

#include <QString>

#include <functional>
#include <Qt>

#include "platform/ui/events.h"

class QWindow;

namespace ui {
class Window;
class App;
namespace detail {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m);
// Backtab (Shift+Tab) is "shift-tab". Keys that only change modifiers give
// an empty key name.
Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers m, const QString& text);
std::optional<MouseButton> button_from_qt(Qt::MouseButton b);
// The Qt window beneath a live window (null for a test window).
QWindow* native_window(Window& w);
// Sets the app's quit handler when it has none.
void set_default_quit_handler(App& app, std::function<void()> f);

}  // namespace detail
}  // namespace ui
