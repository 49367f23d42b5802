// Qt input to the layer's events (private to the layer and its tests).
#pragma once

#include <QString>
#include <Qt>

#include "platform/ui/events.h"

class QWindow;

namespace ui {
class Window;
namespace detail {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m);
// Backtab (Shift+Tab) is "shift-tab". Keys that only change modifiers give
// an empty key name.
Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers m, const QString& text);
std::optional<MouseButton> button_from_qt(Qt::MouseButton b);
// The Qt window beneath a live window (null for a test window).
QWindow* native_window(Window& w);

}  // namespace detail
}  // namespace ui
