// The root view of a window, as far as the window's parts exist: the title
// row with the project name and the window buttons, one pane with its tab
// bar and a placeholder where the grid will be drawn, and the status row.
// Ids, sizes and colours are those of the full root view, so the parts that
// replace these keep the window's look.
#include <string>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "src/actions.h"
#include "src/app_actions.h"
#include "src/app_state.h"
#include "src/render_tab_menu.h"

namespace vantorix {

namespace {

using ui::px;
using ui::rems;
using icons::IconName;

// The colours of one frame, from the theme in force.
struct Palette {
    configs::ResolvedTheme theme;
    float font_size = 12;
    bool dark = false;
    ui::Hsla hover_overlay, pressed_overlay;
};

Palette palette_of(ui::App& app) {
    Palette p;
    if (app.has_global<configs::Config>()) {
        const configs::Config& c = configs::current_config(app);
        p.theme = c.theme;
        p.font_size = c.typography.font_size;
    } else {
        p.theme = configs::default_resolved_theme();
    }
    p.dark = p.theme.bg_app.l < 0.5f;
    p.hover_overlay = p.dark ? ui::hsla(0, 0, 1, 0.07f) : ui::hsla(0, 0, 0, 0.06f);
    p.pressed_overlay = p.dark ? ui::hsla(0, 0, 1, 0.12f) : ui::hsla(0, 0, 0, 0.10f);
    return p;
}

using StateAction = void (*)(VantorApp&, size_t, ui::Context<VantorApp>&);

// A click (press and release on the element) that updates the window's
// root object.
void on_click(ui::Div& d, ui::Window& window, const std::string& key, const WeakApp& app, size_t index,
              StateAction f) {
    widgets::make_clickable(d, window, key, [app, index, f](ui::Window&, ui::App& a) {
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { f(s, index, cx); });
    });
}

// ---- title row

struct TitleBarDrag {
    bool pending = false;
};

ui::AnyElement window_button(ui::Window& window, const Palette& p, const char* id, IconName icon, bool close,
                             void (*act)(ui::Window&)) {
    const ui::Hsla close_red = ui::rgb(0xE81123).to_hsla();
    ui::Div b = ui::div();
    b.id(id)
        .size(px(36))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_color(p.theme.text_primary)
        .hover([p, close, close_red](ui::StyleRefiner& r) {
            if (close) r.bg(close_red).text_color(ui::white());
            else r.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
        })
        .active([](ui::StyleRefiner& r) { r.opacity(0.85f); })
        .child(icons::icon(icon).size(px(12)));
    widgets::make_clickable(b, window, id, [act](ui::Window& w, ui::App&) { act(w); });
    return std::move(b).into_any();
}

ui::AnyElement title_bar(VantorApp& state, ui::Window& window, ui::App& app, const Palette& p) {
    auto drag = window.keyed_state<TitleBarDrag>("title-bar-drag", [] { return TitleBarDrag{}; });
    ui::Div controls = ui::div();
    controls.id("window-controls")
        .flex_row()
        .items_center()
        .h_full()
        .flex_shrink_0()
        .child(window_button(window, p, "win-minimize", IconName::Minus, false, [](ui::Window& w) { w.minimize(); }))
        .child(window_button(window, p, "win-maximize",
                             window.state().maximized ? IconName::Minimize2 : IconName::Maximize2, false,
                             [](ui::Window& w) { w.toggle_maximize(); }))
        // Closing goes through the close request, so unsaved work is asked
        // about first.
        .child(window_button(window, p, "win-close", IconName::X, true, [](ui::Window& w) { w.request_close(); }));

    ui::Div name = ui::div();
    name.id("project-name-center")
        .flex_row()
        .items_center()
        .gap(rems(0.25f))
        .text_size(px(p.font_size))
        .text_color(p.theme.text_muted)
        .child(state.project.project_name);
    if (state.has_unsaved_changes(app))
        name.child(ui::div().id("project-dirty-dot").size(px(6)).rounded(9999).bg(p.theme.accent));

    ui::Div bar = ui::div();
    bar.id("title-bar")
        .flex_row()
        .items_center()
        .h(px(36))
        .flex_shrink_0()
        .relative()
        .on_mouse_down(ui::MouseButton::Left, [drag](const ui::MouseDownEvent&, ui::Window&, ui::App&) { drag->pending = true; })
        .on_mouse_up(ui::MouseButton::Left, [drag](const ui::MouseUpEvent&, ui::Window&, ui::App&) { drag->pending = false; })
        .on_mouse_down_out([drag](const ui::MouseDownEvent&, ui::Window&, ui::App&) { drag->pending = false; })
        .on_mouse_move([drag](const ui::MouseMoveEvent&, ui::Window& w, ui::App&) {
            if (!drag->pending) return;
            drag->pending = false;
            w.start_move();
        })
        .child(ui::div()
                   .id("titlebar-menus")
                   .flex_row()
                   .items_center()
                   .h_full()
                   .flex_shrink_0()
                   .pl(px(4))
                   .text_size(px(p.font_size))
                   .text_color(p.theme.text_primary))
        .child(ui::div().flex_1())
        .child(ui::div().id("title-bar-signin-hidden"))
        .child(std::move(controls))
        .child(ui::div().absolute().inset(px(0)).flex().items_center().justify_center().child(std::move(name)))
        .child(ui::div().id("title-bar-font-size").text_size(px(p.font_size)));
    return std::move(bar).into_any();
}

// ---- pane area

ui::AnyElement tab_label(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p, size_t pane,
                         size_t index) {
    const Tab& tab = state.workspace.panes[pane].tabs[index];
    const bool active = state.workspace.panes[pane].active == index;
    const std::string suffix = std::to_string(pane) + "-" + std::to_string(index);
    const ui::Hsla text = active ? p.theme.text_primary : p.theme.text_muted;
    IconName icon = IconName::Sheet;
    if (tab.category == TabCategory::Paper) icon = IconName::BookText;
    else if (tab.category == TabCategory::Errors) icon = IconName::CircleX;
    const ui::Hsla icon_color = tab.category == TabCategory::Errors ? ui::hsla(0, 0.696f, 0.6f, 1) : text;

    ui::Div close = ui::div();
    close.id("ptab-close-" + suffix)
        .size(px(16))
        .rounded(3)
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .cursor_pointer()
        .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle); })
        .tooltip("Close tab")
        .child(icons::icon(IconName::Close).size(px(10)).text_color(p.theme.text_muted.opacity(0.45f)));
    on_click(close, window, "ptab-close-" + suffix, self, index,
             [](VantorApp& s, size_t i, ui::Context<VantorApp>& cx) { s.close_tab_keep(0, i, cx); });

    ui::Div label = ui::div();
    label.id("ptab-" + suffix)
        .flex_row()
        .items_center()
        .gap(rems(0.25f))
        .pl(rems(0.75f))
        .pr(rems(0.5f))
        .h_full()
        .max_w(px(200))
        .cursor_pointer()
        .text_size(px(p.font_size))
        .border_b(2)
        .text_color(text)
        .child(ui::div()
                   .id("ptab-badge-" + suffix)
                   .size(px(14))
                   .flex_shrink_0()
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(icons::icon(icon).size(px(12)).text_color(icon_color)))
        .child(ui::div().flex_grow(1).flex_shrink(1).min_w_0().overflow_hidden().truncate().child(tab.name))
        .child(std::move(close));
    if (active) label.bg(p.theme.bg_tab).font_weight(600).border_color(p.theme.accent);
    else
        label.border_color(ui::transparent_black()).hover([p](ui::StyleRefiner& r) {
            r.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
        });
    const uint64_t tab_id = tab.id;
    label.on_mouse_down(ui::MouseButton::Right, [self, pane, index, tab_id](const ui::MouseDownEvent& e, ui::Window&,
                                                                             ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.tab_context_menu = TabMenu{pane, index, tab_id, e.position.x, e.position.y};
            cx.notify();
        });
    });
    label.on_mouse_down(ui::MouseButton::Left, [self, pane, index](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            if (pane >= s.workspace.panes.size() || index >= s.workspace.panes[pane].tabs.size()) return;
            s.workspace.active_pane = pane;
            s.workspace.panes[pane].active = index;
            s.sync_fx_bars(cx);
            s.sync_tree_selection(cx);
            cx.notify();
        });
    });
    return std::move(label).into_any();
}

ui::AnyElement tab_bar(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p, size_t pane) {
    const std::string n = std::to_string(pane);
    ui::Div strip = ui::div();
    strip.id("pane-tab-bar-inner-" + n).flex_row().flex_shrink_0().h(px(32)).items_end().overflow_x_hidden();
    for (size_t i = 0; i < state.workspace.panes[pane].tabs.size(); ++i)
        strip.child(tab_label(state, window, self, p, pane, i));

    auto small_button = [&](const std::string& id, float width, IconName icon, float icon_size, const char* tip) {
        ui::Div b = ui::div();
        b.id(id)
            .w(px(width))
            .h(px(24))
            .rounded(4)
            .flex()
            .items_center()
            .justify_center()
            .self_center()
            .flex_shrink_0()
            .cursor_pointer()
            .hover([p](ui::StyleRefiner& r) { r.bg(p.hover_overlay); })
            .active([p](ui::StyleRefiner& r) { r.bg(p.pressed_overlay); })
            .tooltip(tip)
            .child(icons::icon(icon).size(px(icon_size)).text_color(p.theme.text_muted));
        return b;
    };
    ui::Div add = small_button("pane-new-tab-" + n, 24, IconName::Plus, 14, "New Sheet");
    on_click(add, window, "pane-new-tab-" + n, self, pane,
             [](VantorApp& s, size_t i, ui::Context<VantorApp>& cx) { s.add_sheet_tab_in_pane(i, cx); });
    ui::Div caret = small_button("pane-new-tab-caret-" + n, 18, IconName::ChevronDown, 10, "New Sheet or Paper");
    on_click(caret, window, "pane-new-tab-caret-" + n, self, pane, [](VantorApp& s, size_t, ui::Context<VantorApp>& cx) {
        s.notify_not_available("The new-tab menu", cx);
    });
    strip.child(std::move(add)).child(std::move(caret));

    return ui::div()
        .id("pane-tab-bar-" + n)
        .flex_row()
        .flex_shrink_0()
        .h(px(32))
        // The 32 px strip starts at the top, so a label's 2 px bottom
        // border lies over the bar's own bottom line.
        .items_start()
        .bg(p.theme.bg_panel)
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .overflow_x_hidden()
        .child(std::move(strip))
        .into_any();
}

// Where the active tab's content will be drawn.
ui::AnyElement placeholder(VantorApp& state, const Palette& p, size_t pane) {
    const Pane& pn = state.workspace.panes[pane];
    std::string text = "Nothing is open in this pane";
    if (pn.active < pn.tabs.size()) {
        const Tab& tab = pn.tabs[pn.active];
        if (tab.is_sheet()) text = tab.name + " \u2014 the grid is not built yet";
        else if (tab.category == TabCategory::Paper) text = tab.name + " \u2014 the Paper editor is not built yet";
        else text = tab.name + " \u2014 this tab's view is not built yet";
    }
    return ui::div()
        .id("pane-placeholder-" + std::to_string(pane))
        .flex_1()
        .m(px(12))
        .flex()
        .items_center()
        .justify_center()
        .border(1)
        .border_dashed()
        .border_color(p.theme.border_subtle)
        .rounded(6)
        .text_size(px(p.font_size))
        .text_color(p.theme.text_muted)
        .child(text)
        .into_any();
}

ui::AnyElement pane_area(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p) {
    ui::Div area = ui::div();
    area.id("pane-area").flex_row().flex_1().min_w_0().overflow_hidden();
    const size_t panes = state.workspace.panes.size();
    for (size_t i = 0; i < panes; ++i) {
        const float left = i == 0 ? 0.0f : state.workspace.split_positions[i - 1];
        const float right = i + 1 == panes ? 1.0f : state.workspace.split_positions[i];
        ui::Div col = ui::div();
        col.id("pane-col-" + std::to_string(i))
            .flex_col()
            .w(ui::percent(std::max(right - left, 0.01f) * 100.0f))
            .flex_shrink_0()
            .min_w_0()
            .overflow_hidden()
            .child(tab_bar(state, window, self, p, i))
            .child(ui::div().flex_col().flex_1().min_h(px(0)).overflow_hidden().child(placeholder(state, p, i)));
        area.child(std::move(col));
        if (i + 1 < panes)
            area.child(ui::div().id("pane-divider-" + std::to_string(i)).w(px(4)).h_full().flex_shrink_0());
    }
    return std::move(area).into_any();
}

// ---- status row

ui::AnyElement status_bar(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p) {
    auto button = [&](const char* id, float w, IconName icon, float icon_size, const char* tip, const char* what) {
        ui::Div b = ui::div();
        b.id(id)
            .w(px(w))
            .h(px(20))
            .flex()
            .items_center()
            .justify_center()
            .rounded(3)
            .cursor_pointer()
            .text_size(px(p.font_size))
            .text_color(p.theme.text_muted)
            .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle).text_color(p.theme.text_primary); })
            .tooltip(tip)
            .child(icons::icon(icon).size(px(icon_size)));
        if (what)
            widgets::make_clickable(b, window, id, [self, what](ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.notify_not_available(what, cx); });
            });
        return b;
    };
    // The SQL bar's button opens and closes the bar.
    auto sql_button = [&] {
        ui::Div b = button("footer-db-btn", 20, IconName::DatabaseSearch, 13, "SQL Bar", nullptr);
        widgets::make_clickable(b, window, "footer-db-btn", [self](ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                const bool open = !s.sql.bar_open;
                if (open && s.sql.bar_height <= 0) s.sql.bar_height = default_sql_bar_height(w.viewport_size().height);
                if (open) s.ensure_query_tab(cx);
                s.set_sql_bar_open(open, cx);
            });
        });
        return b;
    };
    ui::Div footer = ui::div();
    footer.id("footer")
        .flex_row()
        .items_center()
        .w_full()
        .h(px(24))
        .flex_shrink_0()
        .bg(p.theme.bg_panel)
        .border_t(1)
        .border_color(p.theme.border_subtle)
        .padding_x(rems(0.5f))
        .child(button("file-tree-toggle", 20, IconName::FolderTree, 14, "File Explorer", "The project tree"))
        .child(button("sharing-toggle", 20, IconName::Share2, 13, "Sharing", "Sharing"))
        .child(ui::div().flex_row().items_center().gap(rems(0.25f)).ml(rems(0.25f)).child(sql_button()));
    // Until the notification cards are drawn, the newest card's message is
    // the status message.
    if (!state.notices.notifications.empty()) {
        const Notification& card = state.notices.notifications.back();
        footer.child(ui::div()
                         .id("status-inline")
                         .flex_row()
                         .items_center()
                         .gap(px(6))
                         .text_size(px(11))
                         .text_color(p.theme.text_muted)
                         .child(ui::div().flex_row().padding_x(px(4)).child(
                             ui::div().w(px(1)).h(px(14)).bg(p.theme.border_subtle)))
                         .child(icons::icon(IconName::Info).size(px(11)))
                         .child(ui::div().whitespace_nowrap().child(card.message)));
    }
    footer.child(ui::div().flex_1());
    return std::move(footer).into_any();
}

}  // namespace

ui::AnyElement VantorApp::render(ui::Window& window, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const Palette p = palette_of(app);
    const WeakApp self = cx.weak_entity();

    ui::Div root = ui::div();
    root.id(kAppRootId)
        .size_full()
        .flex_col()
        .relative()
        .bg(p.theme.bg_app)
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size));
    if (app.has_global<configs::Config>())
        if (const auto& family = configs::current_config(app).typography.font_family) root.font_family(*family);
    attach_root_action_listeners(root, self);
    root.child(ui::div().w_full().h(px(36)).flex_shrink_0().child(title_bar(*this, window, app, p)))
        .child(ui::div().flex_1().min_h(px(0)).relative().child(ui::div()
                                                                   .absolute()
                                                                   .inset(px(0))
                                                                   .flex_row()
                                                                   .overflow_hidden()
                                                                   .child(pane_area(*this, window, self, p))))
        ;
    if (sql.bar_open) root.child(render_sql_bar(*this, window, cx));
    if (tab_context_menu) root.child(render_tab_context_menu(*this, window, cx));
    root.child(status_bar(*this, window, self, p));
    return std::move(root).into_any();
}

}  // namespace vantorix
