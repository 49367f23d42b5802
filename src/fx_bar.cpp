// Binding the formula bar to a sheet.
#include "src/fx_bar.h"

namespace vantorix {

void FxBar::bind(std::optional<SheetHandle> sheet, ui::Context<FxBar>& cx) {
    sheet_changes_.reset();
    sheet_ = std::move(sheet);
    if (sheet_) {
        // The bar redraws the active cell's text whenever its sheet changes.
        sheet_changes_ = cx.observe(*sheet_, [](FxBar&, SheetHandle, ui::Context<FxBar>& bar) { bar.notify(); });
    }
    cx.notify();
}

}  // namespace vantorix
