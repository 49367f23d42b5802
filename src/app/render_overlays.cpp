/*
 * Turns the root object's current state into the list of menus, dialogs, popovers and cards to
 * show over a window. Each call starts from an empty list and walks a fixed sequence of checks, so
 * an overlay appears or goes when the state behind its check changes, not through a call made
 * here. Some renderers are called only once a flag or optional in the state is set; others are
 * always called and answer with an empty optional when they have nothing to show.
 */
#include "src/app/render_overlays.h"

#include "src/actions/app_actions.h"
#include "src/actions/hyperlink_popover.h"
#include "src/actions/sheet_actions_view.h"
#include "src/app/app_state.h"
#include "src/chrome/notification_cards.h"
#include "src/collab/server_tree.h"
#include "src/app/render_sharing_popover.h"
#include "src/collab/render_collab_status.h"
#include "src/collab/signin_dialog.h"
#include "src/chrome/render_overlay_items.h"
#include "src/chrome/plot_theme_picker.h"
#include "src/chrome/theme_picker.h"
#include "src/core/actions.h"
#include "src/core/palette.h"
#include "src/dialogs/modal_power.h"
#include "src/dialogs/query_rerun.h"
#include "src/dialogs/render_data_dialogs.h"
#include "src/dialogs/render_merge_confirm.h"
#include "src/dialogs/render_project_dialogs.h"
#include "src/dialogs/render_connection_form.h"
#include "src/dialogs/render_sheet_dialogs.h"
#include "src/panes/render_tab_menu.h"
#include "src/panes/render_tree_menus.h"
#include "src/papers/present.h"
#include "src/plots/modal_plot.h"
#include "src/plots/render_plot_editor.h"

namespace vantorix {

using ui::px;

// The returned elements stand in the order of the checks below, so moving a check also moves its
// overlay relative to the others. The checks are independent: several overlays can be in one
// result, and no open dialog suppresses another.
std::vector<ui::AnyElement> render_overlays(VantorApp& s, ui::Window& window, ui::Context<VantorApp>& cx,
                                            const Palette& p) {
    std::vector<ui::AnyElement> out;
    // Takes the renderers that decide for themselves whether they are open; an empty optional adds
    // no element, so the list holds no placeholders.
    auto add = [&](std::optional<ui::AnyElement> e) {
        if (e) out.push_back(std::move(*e));
    };
    if (s.panes.tab_context_menu) out.push_back(render_tab_context_menu(s, window, cx));
    if (s.file_tree.collab_menu) out.push_back(render_collab_tree_menu(s, window, cx));
    add(render_resource_menu(s, window, cx));
    add(render_tree_folder_menu(s, window, cx));
    if (s.panes.new_tab_menu) out.push_back(render_new_tab_menu(s, window, cx));
    if (s.plot_editor.plot_context_menu) out.push_back(render_plot_context_menu(s, window, cx));
    add(render_pivot_pick_strip(s, window, cx));
    if (s.pivot_dialog.open) out.push_back(modal_pivot::render(s, window, cx, p.font_size));
    if (s.query.csv_import) out.push_back(render_csv_import_modal(s, window, cx));
    if (s.plot_editor.pick_target) out.push_back(render_range_picker(s, window, cx, p));
    if (s.path_prompt.open_path_input) out.push_back(render_open_path_prompt(s, window, cx));
    if (s.chrome.project_dropdown_open) out.push_back(render_project_dropdown(s, window, cx));
    if (s.dialogs.save_password_dialog) out.push_back(render_encrypt_modal(s, window, cx));
    if (s.dialogs.decrypt_prompt) out.push_back(render_decrypt_modal(s, window, cx));
    add(render_connection_form(s, window, cx));
    if (s.dialogs.power_modal) out.push_back(render_power_modal(s, window, cx, p.font_size));
    add(render_col_width_modal(s, window, cx));
    add(render_row_height_modal(s, window, cx));
    add(render_hyperlink_popover(s, window, cx));
    add(render_text_to_columns_modal(s, window, cx));
    add(render_cf_quick_modal(s, window, cx));
    add(render_custom_format_modal(s, window, cx));
    add(render_validation_modal(s, window, cx));
    if (s.dialogs.pending_rerun) out.push_back(render_rerun_confirm(s, window, cx));
    if (s.dialogs.merge_confirmation) out.push_back(render_merge_confirm_modal(s, window, cx));
    // The one element added without a check or an optional, so the result is never empty: with
    // everything else closed it has exactly this entry.
    out.push_back(render_signin_popover(s, window, cx));
    // Both conditions are needed: an open flag left set after the session is gone shows nothing.
    if (s.collab_client.collab_status_open && s.collab_client.collab_session)
        out.push_back(render_collab_status_popover(s, window, cx, p.font_size));
    // Depends on the flag alone, so the card can also be shown while this window runs no server.
    if (s.hosting.sharing_popover_open) out.push_back(render_sharing_popover(s, window, cx, p.font_size));
    add(render_theme_picker(s, cx));
    add(render_plot_theme_picker(s, cx));
    if (s.plot_editor.chart_export_plot) out.push_back(modal_plot::render_export_dialog(s, window, cx, p.font_size));
    if (!s.notices.notifications.empty())
        out.push_back(render_notification_cards(s, cx.weak_entity(), p.theme, p.font_size));
    // The listeners are attached while the overlay is still a `Div`, because `into_any` consumes
    // it on the way into the list.
    if (std::optional<ui::Div> overlay = present::render_presentation_controls(s, cx)) {
        attach_presentation_listeners(*overlay, cx.weak_entity());
        out.push_back(std::move(*overlay).into_any());
    }
    return out;
}

}  // namespace vantorix
