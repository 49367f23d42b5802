// The four data dialogs of the sheets, each in the modal frame while its
// state is held: Text to Columns ("t2c-modal": the column's first texts,
// the delimiters "t2c-delim-N" with the "Other:" input "t2c-other", the
// four options "t2c-opt-N", "t2c-cancel", "t2c-split"), the quick
// conditional-format dialog ("cfq-modal", titled by its kind: the values
// "cfq-value" / "cfq-value2", the presets "cfq-preset-N", "cfq-cancel",
// "cfq-ok"), Custom Format ("cfmt-modal": the pages "cfmt-page-N", the
// "Format code" input "cfmt-code", "Preview" "cfmt-preview", the
// "Presets" rows "cfmt-preset-N", "cfmt-cancel", "cfmt-ok") and Data
// Validation ("dv-modal": "Allow" "dv-allow-N", the condition "dv-cond-N",
// the values "dv-value1" / "dv-value2", "dv-dropdown", "dv-reject" /
// "dv-warn", "dv-remove", "dv-cancel", "dv-ok"). Escape closes the open
// one, Enter in it acts as its main button, and its first input takes the
// keyboard focus on its first frame.
#pragma once

#include <optional>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

std::optional<ui::AnyElement> render_text_to_columns_modal(VantorApp& app, ui::Window& window,
                                                           ui::Context<VantorApp>& cx);
std::optional<ui::AnyElement> render_cf_quick_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);
std::optional<ui::AnyElement> render_custom_format_modal(VantorApp& app, ui::Window& window,
                                                         ui::Context<VantorApp>& cx);
std::optional<ui::AnyElement> render_validation_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
