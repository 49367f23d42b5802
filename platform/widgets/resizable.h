// Resizable panel groups: panels side by side (or stacked) with a divider
// between neighbours that the pointer drags. The panel sizes are kept per
// application under the group's id, so a group rebuilt every frame (or
// reopened) keeps its divider positions. The last panel takes the space
// the others leave, or the one `fill` names; each panel keeps between its
// minimum and maximum size. Element ids, for a group "g": "g", "g-panel-<i>",
// "g-divider-<i>" (between panel i and i + 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/theme.h"

namespace widgets {

enum class PanelAxis : unsigned char { Horizontal, Vertical };

// The width of a divider's grab area, px.
inline constexpr float kDividerSize = 5;

class ResizablePanelGroup : public Composite {
public:
    ResizablePanelGroup(std::string id, PanelAxis axis) : id_(std::move(id)), axis_(axis) {}
    ResizablePanelGroup(ResizablePanelGroup&&) = default;
    // `size` is the first size (px); the filling panel's size is ignored.
    template <class E>
    ResizablePanelGroup& panel(E&& e, float size, float min_size = 40, float max_size = kNoMaxSize) & {
        panels_.push_back({ui::into_any(std::forward<E>(e)), size, min_size, max_size});
        return *this;
    }
    template <class E>
    ResizablePanelGroup&& panel(E&& e, float size, float min_size = 40, float max_size = kNoMaxSize) && {
        return std::move(panel(std::forward<E>(e), size, min_size, max_size));
    }
    // The panel that takes the space the others leave (the last by default).
    ResizablePanelGroup& fill(size_t index) & {
        fill_ = index;
        return *this;
    }
    ResizablePanelGroup&& fill(size_t index) && { return std::move(fill(index)); }
    static constexpr float kNoMaxSize = 1e9f;
    ui::AnyElement into_any() { return std::make_unique<ResizablePanelGroup>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    struct Panel {
        ui::AnyElement element;
        float size;
        float min_size;
        float max_size;
    };
    std::string id_;
    PanelAxis axis_;
    std::optional<size_t> fill_;
    std::vector<Panel> panels_;
};

inline ResizablePanelGroup h_resizable(std::string id) { return ResizablePanelGroup(std::move(id), PanelAxis::Horizontal); }
inline ResizablePanelGroup v_resizable(std::string id) { return ResizablePanelGroup(std::move(id), PanelAxis::Vertical); }

// The kept sizes of group `id` (empty before its first frame).
std::vector<float> panel_sizes(ui::App& app, const std::string& id);
void set_panel_sizes(ui::App& app, const std::string& id, std::vector<float> sizes);

}  // namespace widgets
