// The "Merge Cells" confirmation and its answers.
#include "src/dialogs/render_merge_confirm.h"

#include <optional>
#include <utility>

#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"
#include "src/dialogs/modal_frame.h"

namespace vantorix {

using ui::px;

// Answers and draws the confirmation held in app.dialogs.merge_confirmation. The modal's two
// buttons are bound to cancel_merge and confirm_merge, and both empty that field and notify, so
// the window is drawn again without a waiting merge. Confirming also carries the recorded choice
// to the sheet in the recorded pane. The modal function does not look at the record itself, so its
// caller decides when the card is shown.
void cancel_merge(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.dialogs.merge_confirmation.reset();
    cx.notify();
}

void confirm_merge(VantorApp& app, ui::Context<VantorApp>& cx) {
    // Taken out and cleared in one step, so a second call finds nothing and returns below instead
    // of merging twice.
    const std::optional<MergeConfirmation> merge = std::exchange(app.dialogs.merge_confirmation, std::nullopt);
    cx.notify();
    // The record names its pane by index, which may no longer fit: with 2 panes left, a recorded
    // index of 2 stops here.
    if (!merge || merge->pane >= app.workspace.panes.size()) return;
    const Pane& pane = app.workspace.panes[merge->pane];
    if (pane.active >= pane.tabs.size()) return;
    const SheetHandle* sheet = pane.tabs[pane.active].sheet();
    if (!sheet) return;
    const auto mode = static_cast<datatable::MergeMode>(merge->kind);
    // Option 1 asks for centring; with another value the cells merge uncentred.
    const bool center = merge->option == 1;
    sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        t.merge_selection_confirmed(mode, center);
        scx.notify();
    });
}

ui::AnyElement render_merge_confirm_modal(VantorApp&, ui::Window&, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme th = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    auto button = [&](const char* id, const char* label, bool primary, void (*act)(VantorApp&, ui::Context<VantorApp>&)) {
        return dialog_action_button(th, self, id, label, primary, act);
    };
    std::vector<ui::AnyElement> body;
    body.push_back(ui::div()
                       .text_color(th.text_muted)
                       .child("Merging these cells will keep only the upper-left value. All other cell values will be lost.")
                       .into_any());
    ModalFrameOptions options;
    options.width = 380;
    return modal_frame(th, "mc-modal", "Merge Cells", std::move(body),
                       dialog_button_row(button("mc-modal-cancel", "Cancel", false, cancel_merge),
                                         button("mc-modal-ok", "Merge", true, confirm_merge)),
                       std::move(options))
        .into_any();
}

}  // namespace vantorix
