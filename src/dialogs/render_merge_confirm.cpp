// The "Merge Cells" confirmation and its answers.
#include "src/dialogs/render_merge_confirm.h"

#include <optional>
#include <utility>

#include "configs/config_global.h"
#include "src/app/app_state.h"

namespace vantorix {

using ui::px;

void cancel_merge(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.merge_confirmation.reset();
    cx.notify();
}

void confirm_merge(VantorApp& app, ui::Context<VantorApp>& cx) {
    const std::optional<MergeConfirmation> merge = std::exchange(app.merge_confirmation, std::nullopt);
    cx.notify();
    if (!merge || merge->pane >= app.workspace.panes.size()) return;
    const Pane& pane = app.workspace.panes[merge->pane];
    if (pane.active >= pane.tabs.size()) return;
    const SheetHandle* sheet = pane.tabs[pane.active].sheet();
    if (!sheet) return;
    const auto mode = static_cast<datatable::MergeMode>(merge->kind);
    const bool center = merge->option == 1;
    sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        t.merge_selection_confirmed(mode, center);
        scx.notify();
    });
}

ui::AnyElement render_merge_confirm_modal(VantorApp&, ui::Window&, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme th =
        cx.app().has_global<configs::Config>() ? configs::current_config(cx.app()).theme : configs::default_resolved_theme();
    const WeakApp self = cx.weak_entity();
    auto button = [&](const char* id, const char* label, bool primary, void (*act)(VantorApp&, ui::Context<VantorApp>&)) {
        ui::Div b = ui::div();
        b.id(id)
            .rounded(6)
            .padding_y(px(6))
            .padding_x(px(14))
            .cursor_pointer()
            .bg(primary ? th.accent : th.bg_panel)
            .border(1)
            .border_color(primary ? th.accent : th.border_subtle)
            .text_color(primary ? ui::white() : th.text_primary)
            .child(label)
            .on_mouse_down(ui::MouseButton::Left, [self, act](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.stop_propagation();
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { act(s, scx); });
            });
        return b;
    };
    ui::Div card = ui::div();
    card.id("mc-modal")
        .w(px(380))
        .flex_col()
        .gap(px(10))
        .p(px(16))
        .rounded(8)
        .border(1)
        .border_color(th.border_subtle)
        .bg(th.bg_panel)
        .text_color(th.text_primary)
        .text_size(px(13))
        .child(ui::div().font_weight(600).child("Merge Cells"))
        .child(ui::div()
                   .text_color(th.text_muted)
                   .child("Merging these cells will keep only the upper-left value. All other cell values will be lost."))
        .child(ui::div()
                   .flex_row()
                   .justify_end()
                   .gap(px(8))
                   .child(button("mc-modal-cancel", "Cancel", false, cancel_merge))
                   .child(button("mc-modal-ok", "Merge", true, confirm_merge)));
    return ui::div()
        .id("mc-modal-backdrop")
        .absolute()
        .inset(px(0))
        .flex()
        .items_center()
        .justify_center()
        .bg(ui::hsla(0, 0, 0, 0.35f))
        .occlude()
        .child(std::move(card))
        .into_any();
}

}  // namespace vantorix
