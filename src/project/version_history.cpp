#include "src/project/version_history.h"

#include "platform/core/log.h"
#include "projectdef/history/version_store.h"
#include "projectdef/metadata/text_forms.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

void reload_history_panel(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (app.collab.has_document()) {
        VX_LOG_DEBUG("Vantorix::version_history", "version history: a shared document's versions come from its server");
        cx.notify();
        return;
    }
    VersionHistoryPanel panel;
    // Reading makes nothing: a project without versions has no store yet.
    const auto store = projectdef::history_root() / projectdef::uuid_text(app.project.project_id);
    if (auto index = projectdef::read_index(store); !index) {
        panel.error = index.message();
    } else {
        for (auto it = index->rbegin(); it != index->rend(); ++it)
            panel.rows.push_back(VersionHistoryRow{it->id, it->message, it->created_at});
    }
    app.project.version_history = std::move(panel);
    cx.notify();
}

void set_version_history_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx) {
    app.side_panels.history.open = open;
    app.side_panels.history.progress = open ? 1.0f : 0.0f;
    if (open) reload_history_panel(app, cx);
    cx.notify();
}

ui::AnyElement render_version_history_panel(const VantorApp& app, float width, const Palette& p) {
    using ui::px;
    ui::Div panel = ui::div();
    panel.id("version-history-panel").w(px(width)).h_full().flex_shrink_0().overflow_hidden().flex_col().bg(
        p.theme.bg_panel).border_color(p.theme.border_subtle).border_l(1);
    panel.child(ui::div()
                    .flex_row()
                    .items_center()
                    .h(px(32))
                    .flex_shrink_0()
                    .padding_x(px(12))
                    .border_b(1)
                    .border_color(p.theme.border_subtle)
                    .child(ui::div().text_size(px(12)).font_weight(600).text_color(p.theme.text_primary).child(
                        ui::text("Version History"))));
    ui::Div list = ui::div();
    list.id("version-history-list").flex_1().min_h(px(0)).flex_col().padding_y(px(4));
    const VersionHistoryPanel& state = app.project.version_history;
    if (!state.error.empty()) {
        list.child(ui::div().padding_x(px(12)).text_size(px(11)).text_color(p.theme.text_muted).child(
            ui::text("Cannot read the history: " + state.error)));
    } else if (state.rows.empty()) {
        list.child(ui::div().padding_x(px(12)).text_size(px(11)).text_color(p.theme.text_muted).child(
            ui::text("No versions yet")));
    }
    for (const VersionHistoryRow& row : state.rows) {
        list.child(ui::div()
                       .id(ui::ElementId("version-row-", static_cast<std::size_t>(row.id)))
                       .flex_col()
                       .padding_x(px(12))
                       .padding_y(px(6))
                       .border_b(1)
                       .border_color(p.theme.border_subtle)
                       .child(ui::div().text_size(px(12)).text_color(p.theme.text_primary).child(ui::text(row.message)))
                       .child(ui::div().text_size(px(10)).text_color(p.theme.text_muted).child(ui::text(row.created_at))));
    }
    panel.child(std::move(list));
    return std::move(panel).into_any();
}

}  // namespace vantorix
