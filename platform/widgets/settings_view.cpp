// The settings view: navigation, page header, groups and rows.
#include "platform/widgets/settings_view.h"

#include <optional>

#include "platform/ui/scroll.h"
#include "platform/widgets/button.h"
#include "platform/widgets/resizable.h"

namespace widgets {

namespace {

struct SettingsState {
    std::optional<size_t> page;
    ui::ScrollHandle scroll;
};

std::shared_ptr<SettingsState> settings_state(ui::Window& window, const std::string& id) {
    return window.keyed_state<SettingsState>("widgets::settings:" + id, [] { return SettingsState{}; });
}

}  // namespace

size_t settings_page(ui::Window& window, const std::string& id) { return settings_state(window, id)->page.value_or(0); }

void select_settings_page(ui::Window& window, const std::string& id, size_t page) {
    auto st = settings_state(window, id);
    if (st->page != page) st->scroll.set_offset({0, 0});
    st->page = page;
    window.refresh();
}

ui::AnyElement SettingsView::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    const ThemeColors& c = t.colors;
    auto st = settings_state(window, id_);
    if (!st->page) {
        st->page = 0;
        for (size_t i = 0; i < pages_.size(); ++i)
            if (pages_[i].default_open) {
                st->page = i;
                break;
            }
    }
    if (*st->page >= pages_.size()) st->page = 0;
    const size_t current = *st->page;

    ui::Div nav = ui::div().id(id_ + "-nav").flex_col().size_full().p(ui::px(8)).gap(ui::px(2)).bg(c.tab_bar);
    for (size_t p = 0; p < pages_.size(); ++p) {
        const bool sel = p == current;
        ui::Div entry = ui::div()
                            .id(ui::ElementId(id_ + "-nav-", p))
                            .flex_row()
                            .items_center()
                            .h(ui::px(28))
                            .padding_x(ui::px(10))
                            .rounded(t.radius)
                            .truncate()
                            .cursor_pointer()
                            .text_color(sel ? c.foreground : c.muted_foreground)
                            .child(ui::text(pages_[p].title));
        if (sel) entry.bg(c.list_active).font_weight(600);
        else entry.hover([h = c.list_hover](ui::StyleRefiner& s) { s.bg(h); });
        make_clickable(entry, window, id_ + "-nav-" + std::to_string(p),
                       [id = id_, p](ui::Window& w, ui::App&) { select_settings_page(w, id, p); });
        nav.child(std::move(entry));
        if (pages_[p].groups.size() < 2) continue;
        for (size_t g = 0; g < pages_[p].groups.size(); ++g) {
            ui::Div sub = ui::div()
                              .id(id_ + "-nav-" + std::to_string(p) + "-" + std::to_string(g))
                              .h(ui::px(24))
                              .pl(ui::px(22))
                              .flex_row()
                              .items_center()
                              .truncate()
                              .cursor_pointer()
                              .text_size(ui::px(t.font_size - 1))
                              .text_color(c.muted_foreground)
                              .hover([h = c.list_hover](ui::StyleRefiner& s) { s.bg(h); })
                              .rounded(t.radius)
                              .child(ui::text(pages_[p].groups[g].title));
            make_clickable(sub, window, id_ + "-nav-" + std::to_string(p) + "-" + std::to_string(g),
                           [id = id_, p](ui::Window& w, ui::App&) { select_settings_page(w, id, p); });
            nav.child(std::move(sub));
        }
    }

    ui::Div page = ui::div().id(id_ + "-page").flex_col().size_full().overflow_y_scroll().track_scroll(st->scroll)
                       .p(ui::px(20)).gap(ui::px(16));
    if (current < pages_.size()) {
        const SettingPage& pg = pages_[current];
        page.child(ui::div().id(id_ + "-title").text_size(ui::px(t.font_size + 6)).font_weight(600).child(ui::text(pg.title)));
        if (!pg.description.empty())
            page.child(ui::div().id(id_ + "-description").mt(ui::px(-10)).text_color(c.muted_foreground).child(ui::text(pg.description)));
        for (size_t g = 0; g < pg.groups.size(); ++g) {
            const SettingGroup& grp = pg.groups[g];
            ui::Div frame = ui::div().flex_col().border(1).border_color(c.border).rounded(t.radius);
            for (size_t r = 0; r < grp.rows.size(); ++r) {
                const SettingRow& row = grp.rows[r];
                const bool vertical = row.layout == RowLayout::Vertical;
                ui::Div label = ui::div().flex_col().gap(ui::px(2)).min_w_0().child(ui::div().child(ui::text(row.title)));
                if (!vertical) label.flex_1();
                if (!row.help.empty())
                    label.child(ui::div().text_size(ui::px(t.font_size - 1)).text_color(c.muted_foreground).child(ui::text(row.help)));
                ui::Div line = ui::div().id(id_ + "-row-" + std::to_string(g) + "-" + std::to_string(r)).flex().p(ui::px(12)).gap(ui::px(12));
                if (vertical) line.flex_col();
                else line.flex_row().items_center();
                if (r > 0) line.border_t(1).border_color(c.border);
                line.child(std::move(label));
                if (row.control) {
                    ui::Div ctl = ui::div().flex_none();
                    if (vertical) ctl.w_full();
                    ctl.child(row.control(window, app));
                    line.child(std::move(ctl));
                }
                frame.child(std::move(line));
            }
            page.child(ui::div()
                           .id(ui::ElementId(id_ + "-group-", g))
                           .flex_col()
                           .gap(ui::px(8))
                           .child(ui::div().font_weight(600).child(ui::text(grp.title)))
                           .child(std::move(frame)));
        }
    }
    return ui::div()
        .id(id_)
        .size_full()
        .child(h_resizable(id_ + "-split").panel(std::move(nav), kSettingsNavWidth, 120).panel(std::move(page), 0, 240))
        .into_any();
}

}  // namespace widgets
