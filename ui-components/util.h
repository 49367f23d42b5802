// The small floating views the UI layer draws above the window: tooltips
// (a fixed text or one made at run time) and the two drag previews (a
// dragged text, and a coloured chip held where it was grabbed). Each reads
// the configuration at every render, so a theme or text-size change shows
// at the next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace ui_components {

// A tooltip holding a literal of the program.
struct TooltipView {
    std::string_view text;
    ui::AnyElement render(ui::Window& window, ui::Context<TooltipView>& cx);
};

// A tooltip whose text is made at run time.
struct DynTooltipView {
    std::shared_ptr<const std::string> text;
    ui::AnyElement render(ui::Window& window, ui::Context<DynTooltipView>& cx);
};

// The preview of a dragged text.
struct DragLabelView {
    std::string text;
    ui::AnyElement render(ui::Window& window, ui::Context<DragLabelView>& cx);
};

// A chip drawn where the dragged row was grabbed (offsets in px within the
// row), so it sits under the pointer as the row was held.
struct DragChipView {
    std::shared_ptr<const std::string> text;
    ui::Hsla background;
    ui::Hsla foreground;
    float offset_x = 0;
    float offset_y = 0;
    ui::AnyElement render(ui::Window& window, ui::Context<DragChipView>& cx);
};

// Builders for `Div::tooltip_view`: each call makes a new view entity.
using TooltipBuilder = std::function<ui::AnyElement(ui::Window&, ui::App&)>;
TooltipBuilder text_tooltip(std::string_view text);
TooltipBuilder dyn_text_tooltip(std::shared_ptr<const std::string> text);

// Preview makers for `Div::on_drag` and `Div::on_drag_at`.
ui::AnyElement drag_label_preview(ui::App& app, const std::string& text);
std::function<ui::AnyElement(const std::string&, ui::Point)> drag_chip_preview(ui::App& app, ui::Hsla background,
                                                                               ui::Hsla foreground);

}  // namespace ui_components
