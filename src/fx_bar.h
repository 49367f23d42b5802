// The formula bar of one pane, as an entity. The bar shows and edits the
// active cell of the sheet it is bound to; binding replaces its subscription
// to the previous sheet. Its input, autocomplete and rendering come with the
// formula bar's own module; this holds the binding the panes keep in step.
#pragma once

#include <optional>

#include "platform/ui/app.h"
#include "src/sheet.h"

namespace vantorix {

class FxBar {
public:
    static FxBar create(ui::Context<FxBar>&) { return FxBar(); }

    // Drops the subscription to the previously bound sheet, subscribes to
    // the new one and re-renders the bar.
    void bind(std::optional<SheetHandle> sheet, ui::Context<FxBar>& cx);
    const std::optional<SheetHandle>& sheet() const { return sheet_; }

private:
    std::optional<SheetHandle> sheet_;
    ui::Subscription sheet_changes_;
};

}  // namespace vantorix
