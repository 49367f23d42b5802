// The side panels left and right of the pane area as one member group of
// the root object (`VantorApp::side_panels`): the sliding panels' open
// flags, slide progress and widths, the project tree panel's width and
// shown flag, and the resize drags of the tree and the inspector. Besides,
// what the inspector and the vim help card keep across frames: the scroll
// positions of their bodies and the inspector's prepared value texts, each
// under the key of the value it was made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/scroll.h"

namespace vantorix {

// A side panel that slides in and out: drawn while open or while its slide
// progress (0 to 1) is above 0, with width × progress.
struct SlidePanel {
    bool open = false;
    float progress = 0;
    float width = 320;
};

// The press that started a side panel's resize: pointer x and the panel's
// width then, px.
struct PanelDrag {
    float start_x = 0;
    float start_width = 0;
};

// The side panels: right of the pane area, left to right, the sliding
// panels; left of it, the project tree.
struct SidePanels {
    SlidePanel inspector{false, 0, 380};
    SlidePanel history{false, 0, 320};
    SlidePanel plot_editor{false, 0, 380};
    SlidePanel pivot_editor{false, 0, 380};
    // The project file tree side panel is shown (Ctrl+T).
    bool show_file_tree = false;
    // The project tree panel's width, logical pixels, kept within 160 to 600
    // by its drag.
    float file_tree_width = 220;
    // The resize drags of the tree and the inspector, from the press on the
    // handle until the release; the handle shows highlighted meanwhile.
    std::optional<PanelDrag> file_tree_drag;
    std::optional<PanelDrag> inspector_drag;
};

// A value shown by the inspector: the pinned sheet's entity, the cell, and a
// hash of the raw value text.
struct InspectorValueKey {
    uint64_t sheet = 0;
    uint64_t row = 0;
    uint64_t col = 0;
    uint64_t hash = 0;
    friend bool operator==(const InspectorValueKey&, const InspectorValueKey&) = default;
};

// A prepared text under the key of the value it shows.
struct InspectorText {
    InspectorValueKey key;
    std::string text;
};

}  // namespace vantorix
