// The panel cards of a multi-panel figure in the Builder tab: one card per
// panel with its header (name, active mark, collapse, delete), its PLOT
// titles, its AXES scale cards and its LAYERS, each layer as a card with
// collapse, move, visibility and delete, its field rows and its header pill.
#pragma once

#include <cstddef>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

// The card of panel `s` ("subplot-header-<s>" …). A panel without a
// "scale_x" or "scale_y" entry gains it at the end of its layers (no undo
// step, no commit). A panel that does not exist renders empty.
ui::AnyElement render_subplot_form(VantorApp& app, size_t s, ui::Window& window, ui::Context<VantorApp>& cx,
                                   float field_text_size);

// The card of layer `l` of panel `s`, addressed as 536870912 + 1000 s + l.
// From l = 1000 on that address would name a layer of the next panel, so
// such a card shows its values as text without inputs.
ui::AnyElement render_subplot_layer(VantorApp& app, size_t s, size_t l, ui::Window& window,
                                    ui::Context<VantorApp>& cx);

}  // namespace vantorix
