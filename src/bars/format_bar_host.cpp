// The format bar's inputs and operations on the window's state.
#include "src/bars/format_bar_host.h"
#include "src/plots/chart_insert.h"
#include "src/bars/currency.h"
#include "src/bars/format_bar_hooks.h"
#include "src/plots/mark_thumbnails.h"
#include "configs/config_global.h"
#include "ui-components/format_bar/buttons.h"

#include "src/app/app_state.h"
#include "ui-components/format_bar/consensus.h"

namespace vantorix {

namespace {

using WeakRoot = ui::WeakEntity<VantorApp>;

// Gives none both without an active tab and for a tab that holds no sheet, so callers need a
// single test. The handle is returned by value.
std::optional<SheetHandle> live_active_sheet(const VantorApp& app) {
    const Tab* tab = app.workspace.active_tab();
    if (!tab || !tab->sheet()) return std::nullopt;
    return *tab->sheet();
}

// Does nothing when no sheet is active.
void apply_to_active(VantorApp& app, const sheetcore::StyleChange& change, ui::App& cx) {
    if (auto sheet = live_active_sheet(app)) apply_style(*sheet, change, cx);
}

}  // namespace

std::vector<ui_components::ChartMenuEntry> chart_menu_inputs(const VantorApp& app,
                                                             const ui_components::FormatBarLook& look, ui::App& cx) {
    // The pictures are drawn once per kind (and theme name) and only when
    // the menu first shows them: a window that never opens it pays nothing.
    if (app.bars.format_bar.popup != FormatPopup::InsertChart) return ui_components::chart_menu_entries();
    // Static, so that the reference taken on the next line stays valid when the application has no
    // configuration of its own.
    static const configs::Config kDefaults = configs::Config::defaults();
    const configs::Config& config = cx.has_global<configs::Config>() ? configs::current_config(cx) : kDefaults;
    // An application background with lightness below 0.5 counts as dark when the thumbnail theme
    // is chosen.
    const mark_thumbnails::ThumbnailTheme theme = mark_thumbnails::thumbnail_theme(config, look.theme.bg_app.l < 0.5f);
    return ui_components::chart_menu_entries(
        [&](std::string_view kind) { return mark_thumbnails::render(kind, theme.name, theme.theme); });
}

void init_format_bar(VantorApp& app, ui::Context<VantorApp>& cx) {
    // The chart menu's tiles place their plots through the plot editor's
    // chart insertion.
    ChartInsertion& charts = app.bars.chart_insertion;
    // Each hook is filled only while empty, so one installed before this call is kept.
    if (!charts.insert_chart) charts.insert_chart = [](VantorApp& a, ui::Context<VantorApp>& acx) { a.insert_chart(acx); };
    if (!charts.layer_lines)
        charts.layer_lines = [](VantorApp& a, std::string_view mark) { return selected_layer_mappings(a, mark); };
    if (!charts.place)
        charts.place = [](VantorApp& a, const SheetHandle& sheet, const std::string& source,
                          ui::Context<VantorApp>& acx) { a.place_new_plot(sheet, source, acx); };
    // The input must exist before its events can be subscribed to. A second call would replace
    // both the input and the subscription.
    auto input = cx.app().new_entity<ui_components::FontSizeInput>(ui_components::FontSizeInput::create);
    app.bars.format_bar.font_size_input = input;
    // A typed size goes to the active sheet's selection; the open list
    // closes in every case.
    app.bars.font_size_events = cx.subscribe<ui_components::FontSizeCommitted>(
        input, [](VantorApp& a, const ui_components::FontSizeCommitted& e, ui::Context<VantorApp>& acx) {
            apply_format_bar_font_size(a, e.size, acx);
        });
}

// Takes no popup to open: it closes whichever is open and resets the custom-colour flag, so that
// the next popup does not start with that part showing.
void set_format_popup(const WeakRoot& app, ui::App& cx) {
    app.update(cx, [](VantorApp& a, ui::Context<VantorApp>& acx) {
        a.bars.format_bar.popup = FormatPopup::Closed;
        a.bars.format_bar.custom_color_open = false;
        acx.notify();
    });
}

// Leaves `popup` alone, so the picker that contains the custom-colour part stays open.
void close_format_popup(const WeakRoot& app, ui::App& cx) {
    app.update(cx, [](VantorApp& a, ui::Context<VantorApp>& acx) {
        a.bars.format_bar.custom_color_open = false;
        acx.notify();
    });
}

// Records the colour for borders drawn later; nothing on the sheet changes yet.
void set_format_color(const WeakRoot& app, sheetcore::Rgba color, ui::App& cx) {
    app.update(cx, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
        a.bars.format_bar.current_border_color = color;
        acx.notify();
    });
}

// Copies the recorded colour and style out of the root, then applies them to the sheet once the
// root's update has ended. If the root is gone the update does not run, and the thin black line
// set up here is drawn instead.
void style_selection_with(const WeakRoot& app, const SheetHandle& sheet, sheetcore::BorderKind kind, ui::App& cx) {
    sheetcore::Rgba color{0, 0, 0, 1};
    sheetcore::BorderLineStyle style = sheetcore::BorderLineStyle::Thin;
    app.update(cx, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
        color = a.bars.format_bar.current_border_color;
        style = a.bars.format_bar.current_border_style;
        acx.notify();
    });
    apply_style(sheet, sheetcore::StyleChange::border_with(kind, style, color), cx);
}

// Works on the selection the sheet has at the time of the call. The change is taken by value and
// moved on, as the closure runs at most once.
void apply_style(const SheetHandle& sheet, sheetcore::StyleChange change, ui::App& cx) {
    sheet.update(cx, [&](DataTable& t, ui::Context<DataTable>&) { t.apply_style_to_selection(std::move(change)); });
}

// Looks the sheet up when called, so the size goes to the sheet active at that moment, whereas
// `apply_style` works on the handle it is given.
void style_active_selection(const WeakRoot& app, ui::App& cx, float size) {
    app.update(cx, [&](VantorApp& a, ui::Context<VantorApp>& acx) {
        apply_to_active(a, sheetcore::StyleChange::font_size(size), acx.app());
        acx.notify();
    });
}

// The font joins the recent ones and the popup closes even when no sheet is active; styling and
// the return of focus need a sheet.
void pick_font_family(VantorApp& app, const std::string& family, ui::Context<VantorApp>& cx) {
    ui_components::remember_recent_font(app.bars.format_bar, family);
    app.bars.format_bar.popup = FormatPopup::Closed;
    if (live_active_sheet(app)) {
        apply_to_active(app,
                        sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::FontFamily,
                                                          std::make_shared<const std::string>(family)),
                        cx.app());
        // Asks for the keyboard focus to go back to the sheet, since the choice was made in the
        // bar.
        app.focus_active_sheet = true;
    }
    app.bars.format_bar.custom_color_open = false;
    cx.notify();
}

// Closes the menu, makes sure there is a sheet, builds the plot source for `mark` and hands both
// to the `place` hook. Each early return notifies as well, because the popup has been closed by
// then and the bar must be redrawn.
void insert_chart_kind(VantorApp& app, std::string_view mark, ui::Context<VantorApp>& cx) {
    app.bars.format_bar.popup = FormatPopup::Closed;
    const Tab* tab = app.workspace.active_tab();
    // This test comes before a sheet is added: a temporary tab is refused with a message and must
    // not cause a new tab as a side effect.
    if (tab && tab->temporary) {
        app.notify(NotificationKind::Error, kChartOnTemporaryView, std::nullopt, cx);
        cx.notify();
        return;
    }
    // With no active sheet one is added first, so the menu also works in a window that shows none.
    if (!live_active_sheet(app)) app.add_sheet_tab(cx);
    // Without the hook the lines are empty, and the source is built from the mark alone.
    const std::string lines = app.bars.chart_insertion.layer_lines ? app.bars.chart_insertion.layer_lines(app, mark) : "";
    // Looked up again because the tab may only just have been added. If there is still no sheet,
    // the insertion ends without a plot.
    const std::optional<SheetHandle> sheet = live_active_sheet(app);
    if (!sheet) {
        cx.notify();
        return;
    }
    const std::string source = ui_components::chart_kind_source(mark, lines);
    if (app.bars.chart_insertion.place) app.bars.chart_insertion.place(app, *sheet, source, cx);
    cx.notify();
}

// Gathers what the bar shows, binds its actions and renders it, anew on each call. Most handlers
// reach the root through a weak handle; those that style cells through the pickers use `sheet`,
// the one the bar was drawn for, even if another tab has become active since.
ui::AnyElement format_bar_row(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                              const SheetHandle& sheet) {
    ui::App& a = cx.app();
    FormatBarState& st = app.bars.format_bar;
    // The system's font names are fetched only while the list is empty, not on each draw.
    if (st.all_fonts.empty()) ui_components::fill_font_list(st, a.text_system().font_names());
    const DataTable& t = sheet.read();
    const FormatConsensus consensus = st.consensus_cache.get(t);
    const ui_components::FormatBarLook look = ui_components::format_bar_look(a);
    const std::vector<ui_components::ChartMenuEntry> entries = chart_menu_inputs(app, look, a);

    const WeakRoot self = cx.weak_entity();
    ui_components::FormatBarInputs in;
    // `consensus` and `entries` are locals passed by address, so these pointers are good only
    // until this function returns. The handlers below therefore capture the weak root or the sheet
    // by value and none of these.
    in.consensus = &consensus;
    in.state = &st;
    in.sheet = sheet;
    in.chart_entries = &entries;
    ui_components::FormatBarActions& act = in.actions;
    // Undo and Redo are the actions themselves: a pivot step they walk is
    // computed again, a view-only sheet says why it refuses, and the plot
    // editor's own changes go first, as with the keys and the menu.
    act.undo = [self](ui::Window& w, ui::App&) {
        // The action is dispatched only while the root still exists.
        if (self.upgrade()) w.dispatch_action(ui::Action("zorbel::UndoAction"));
    };
    act.redo = [self](ui::Window& w, ui::App&) {
        if (self.upgrade()) w.dispatch_action(ui::Action("zorbel::RedoAction"));
    };
    act.pick_font_family = [self](const std::string& family, ui::Window&, ui::App& ap) {
        self.update(ap, [&](VantorApp& s, ui::Context<VantorApp>& scx) { pick_font_family(s, family, scx); });
        // `pick_font_family` has already closed the popup; closing it again ends in the same
        // state.
        set_format_popup(self, ap);
    };
    // The size goes to the active sheet, while `apply_style` further down goes to the sheet of
    // this bar.
    act.set_font_size = [self](float size, ui::Window&, ui::App& ap) { style_active_selection(self, ap, size); };
    act.set_popup = [self](FormatPopup p, ui::App& ap) {
        self.update(ap, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.bars.format_bar.popup = p;
            scx.notify();
        });
    };
    act.close_popup = [self](ui::App& ap) { set_format_popup(self, ap); };
    // "Blank plot" is the ordinary chart insertion; until the plot code
    // installs it, the Insert Chart action answers for it.
    act.insert_blank_chart = [self](ui::Window& w, ui::App& ap) {
        // Stays false both when the hook is empty and when the root is gone. The `upgrade` test
        // below tells the two apart, so the fallback action is sent only for a missing hook.
        bool done = false;
        self.update(ap, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (!s.bars.chart_insertion.insert_chart) return;
            s.bars.chart_insertion.insert_chart(s, scx);
            done = true;
        });
        if (!done && self.upgrade()) w.dispatch_action(ui::Action("zorbel::InsertChart"));
    };
    act.insert_chart_kind = [self](std::string_view mark, ui::Window&, ui::App& ap) {
        self.update(ap, [&](VantorApp& s, ui::Context<VantorApp>& scx) { insert_chart_kind(s, mark, scx); });
    };
    act.apply_style = [sheet](sheetcore::StyleChange change, ui::App& ap) { apply_style(sheet, std::move(change), ap); };
    act.set_format_color = [self](sheetcore::Rgba color, ui::App& ap) { set_format_color(self, color, ap); };
    act.style_selection_with = [self, sheet](sheetcore::BorderKind kind, ui::App& ap) {
        style_selection_with(self, sheet, kind, ap);
    };
    in.pickers = format_bar_hooks(self, sheet);
    // Worked out on each draw from the look's setting, so a changed currency locale reaches both
    // codes with the next draw.
    const std::string symbol = configured_currency_symbol(look.currency_locale);
    in.currency_code = currency_format_code(symbol);
    in.colored_currency_code = ui_components::colored_currency_code(symbol);
    return ui_components::render_format_bar(in, look, window, a);
}

}  // namespace vantorix
