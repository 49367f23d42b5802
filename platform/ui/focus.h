// Focus handles. An element that tracks a handle becomes focusable; the
// window keeps one focused handle, and the focus path runs from the root to
// the focused element. Key events and actions travel along that path.
// Handles are made by the app (`App::focus_handle`) and compare by id.
#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class Window;
using FocusId = uint64_t;

class FocusHandle {
public:
    FocusHandle() = default;
    explicit FocusHandle(FocusId id);

    FocusId id() const { return s_ ? s_->id : 0; }
    bool valid() const { return static_cast<bool>(s_); }
    explicit operator bool() const { return valid(); }

    // Tab order: tab stops in ascending tab index, then in paint order.
    FocusHandle& tab_index(int i) {
        if (s_) s_->tab_index = i;
        return *this;
    }
    FocusHandle& tab_stop(bool stop) {
        if (s_) s_->tab_stop = stop;
        return *this;
    }
    int tab_index_value() const { return s_ ? s_->tab_index : 0; }
    bool is_tab_stop() const { return s_ && s_->tab_stop; }

    void focus(Window& w) const;
    // This handle has focus.
    bool is_focused(const Window& w) const;
    // This handle or an element inside its element has focus.
    bool contains_focused(const Window& w) const;

    friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

private:
    struct State {
        FocusId id = 0;
        int tab_index = 0;
        bool tab_stop = false;
    };
    std::shared_ptr<State> s_;
};

}  // namespace ui
