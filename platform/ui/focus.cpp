// Focus handles.
#include "platform/ui/focus.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

// Focus itself is kept by the window, and handles only ask or set it there: an empty handle
// answers false to both queries, and copies of a handle share one state.
FocusHandle::FocusHandle(FocusId id) : s_(std::make_shared<State>()) { s_->id = id; }

void FocusHandle::focus(Window& w) const { w.focus(*this); }

bool FocusHandle::is_focused(const Window& w) const { return valid() && w.focused() == id(); }

bool FocusHandle::contains_focused(const Window& w) const {
    if (!valid() || !w.focused()) return false;
    std::vector<FocusId> path = w.focus_path();
    return std::find(path.begin(), path.end(), id()) != path.end();
}

}  // namespace ui
