// The side panels left and right of the pane area as one member group of
// the root object (`VantorApp::side_panels`): the sliding panels' open
// flags, slide progress and widths, the project tree panel's width and
// shown flag, the panels' resize drags and running slides. Besides,
// what the inspector and the vim help card keep across frames: the scroll
// positions of their bodies and the inspector's prepared value texts, each
// under the key of the value it was made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/executor.h"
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
    // The resize drags of the version-history and plot editor panels and of
    // the SQL bar (panes/pane_interactions.cpp), likewise; the SQL bar's
    // keeps the press's y in start_x and the bar's height in start_width.
    std::optional<PanelDrag> history_drag;
    std::optional<PanelDrag> plot_editor_drag;
    std::optional<PanelDrag> sql_bar_drag;
    // The running slides of the inspector, the pivot editor, the plot editor
    // and the SQL bar (core/panel_slide.h); empty while none runs.
    ui::Task<void> inspector_animation;
    ui::Task<void> pivot_editor_animation;
    ui::Task<void> plot_editor_animation;
    ui::Task<void> sql_bar_animation;
    // The inspector's body scroll, its last pretty-printed JSON value and
    // the text its read-only view shows (panes/render_inspector.h).
    ui::ScrollHandle inspector_scroll;
    std::optional<InspectorText> inspector_json_cache;
    std::optional<InspectorText> inspector_text_view;
    // The vim help card's body scroll, kept while it is hidden.
    ui::ScrollHandle vim_help_scroll;
};

}  // namespace vantorix
