// The SQL bar: query tabs, the routing badge and the warehouse picker, the
// run or stop button and the active tab's editor; and the routing step that
// every render queues, which keeps the active tab's routing outcome, the
// completion catalogue and the macro editor's sheets in line with its text.
#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>

#include "configs/config_global.h"
#include "platform/ui/overlay.h"
#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/plots/render_plot_form_editor.h"
#include "src/query/warehouse_runtime.h"

namespace vantorix {

namespace {
// Marks an app whose keymap holds the bar's bindings.
struct SqlBarBindings {};

// Falls back to the shared backends both when the global was never set and when it is set but
// holds a null pointer. render_sql_bar dereferences the result without a check of its own.
const ArcWarehouseRuntime& registry_of(ui::App& app) {
    if (app.has_global<ArcWarehouseRuntime>() && app.global<ArcWarehouseRuntime>()) return app.global<ArcWarehouseRuntime>();
    return warehouse_backends();
}

// The routing fingerprint: each value mixed in whole (a text by its own
// hash and its length), so a keystroke over a large schema costs one step
// per name rather than one per byte. It never leaves the process.
struct RouteHash {
    uint64_t h = 1469598103934665603ull;
    // Rotates, mixes in the value, then multiplies, so the order of calls counts as well as the
    // values. From h = 1, u64(2) rotates 1 to 32, xors it to 34 and multiplies that, wrapping at
    // 64 bits. The multiplier is odd, so this last step maps no two states to the same one.
    void u64(uint64_t v) { h = ((h << 5 | h >> 59) ^ v) * 0x9e3779b97f4a7c15ull; }
    void byte(uint8_t b) { u64(b); }
    // The library's string hash is seeded with the length, so "ab" + "c"
    // and "a" + "bc" differ.
    void text(std::string_view s) { u64(std::hash<std::string_view>{}(s)); }
    void target(const QueryTarget& t) {
        // The kind goes in first, so a local target, which adds nothing more, differs from a
        // connection whose id follows.
        byte(uint8_t(t.kind));
        if (!t.is_local()) u64(t.connection_id);
    }
};

// One sheet as SQL sees it. The same list feeds the fingerprint and the catalogue in
// refresh_routing, so both describe the same moment. The type is empty where it isn't known.
struct SheetEntry {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;  // name, type
};

// Collects the sheets of all panes in pane and tab order. That order reaches the fingerprint, so
// moving a tab can cause a rebuild even though no name changed.
std::vector<SheetEntry> sheet_entries(const VantorApp& s) {
    std::vector<SheetEntry> out;
    std::unordered_set<uint64_t> seen;
    for (const Pane& pane : s.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            // The insert comes last in the condition, so an id is recorded only once its tab has
            // passed as a sheet. A tab id met again in a second pane is then skipped, and the
            // sheet is listed once.
            if (!tab.sheet() || tab.category != TabCategory::Sheet || !seen.insert(tab.id).second) continue;
            SheetEntry e{tab.name, {}};
            // The names the sheet's SQL view has, not the grid's headings
            // (a loaded file's letters).
            const DataTable& sheet = tab.sheet()->read();
            // A sheet backed by a dataset has column types to offer. The type list may be shorter
            // than the name list, in which case the remaining columns get an empty type instead of
            // a read past the end.
            if (const auto& ds = sheet.data.dataset) {
                const std::vector<std::string> names = sheet_sql_columns(sheet);
                for (size_t i = 0; i < names.size(); ++i)
                    e.columns.emplace_back(names[i], i < ds->column_types.size() ? ds->column_types[i] : "");
            } else if (sheet.data.first_row_names) {
                // Without a dataset, columns are listed only if the first row names them, and they
                // carry no type.
                for (std::string& name : sheet_sql_columns(sheet)) e.columns.emplace_back(std::move(name), "");
            }
            // A sheet with neither a dataset nor a naming first row is still added, with no
            // columns, so its name can be completed.
            out.push_back(std::move(e));
        }
    return out;
}

// Mixes in the same names and types that append_sheet_tables copies. Keep the two in step: a field
// that is copied there but not mixed in here could change without the catalogue being rebuilt.
void hash_sheet_tables(const std::vector<SheetEntry>& sheets, RouteHash& h) {
    for (const SheetEntry& e : sheets) {
        h.text(e.name);
        for (const auto& [name, type] : e.columns) {
            h.text(name);
            h.text(type);
        }
    }
}

void hash_connection_schema(const WarehouseConnection& c, RouteHash& h) {
    // The id goes in before the schema check, so a connection with no cached schema still counts.
    // Adding one changes the fingerprint when all connections are in scope, and so does its schema
    // arriving later.
    h.u64(c.id);
    if (!c.cached_schema) return;
    for (const DatabaseSchema& db : c.cached_schema->databases) {
        h.text(db.name);
        for (const TableSchema& t : db.tables) {
            h.text(t.schema);
            h.text(t.name);
            for (const ColumnSchema& col : t.columns) {
                h.text(col.name);
                h.text(col.data_type);
            }
        }
    }
}

// Turns the collected sheets into catalogue tables, leaving the schema and source unset.
void append_sheet_tables(const std::vector<SheetEntry>& sheets, std::vector<duckdb_lsp::CatalogTable>& out) {
    for (const SheetEntry& e : sheets) {
        duckdb_lsp::CatalogTable t;
        t.name = e.name;
        for (const auto& [name, type] : e.columns) t.columns.push_back({name, type});
        // refresh_routing picks the macro editor's sheets out of the finished catalogue by this
        // flag. Without it, a sheet would be completed in SQL but missing from the macro editor.
        t.is_sheet = true;
        out.push_back(std::move(t));
    }
}

// Adds one entry per table in the cached schema, and none if no schema is cached yet. The source
// is the connection's name when several are in scope and empty when the query is bound to one.
void append_connection_tables(const WarehouseConnection& c, const std::string& source,
                              std::vector<duckdb_lsp::CatalogTable>& out) {
    if (!c.cached_schema) return;
    for (const DatabaseSchema& db : c.cached_schema->databases)
        for (const TableSchema& t : db.tables) {
            duckdb_lsp::CatalogTable entry;
            entry.schema = t.schema;
            entry.name = t.name;
            for (const ColumnSchema& col : t.columns) entry.columns.push_back({col.name, col.data_type});
            entry.source = source;
            // Names the warehouse would fold are completed quoted.
            if (c.kind == projectdef::BackendKind::Postgres) entry.unquoted_case = duckdb_lsp::UnquotedCase::Lower;
            else if (c.kind == projectdef::BackendKind::Snowflake) entry.unquoted_case = duckdb_lsp::UnquotedCase::Upper;
            // BigQuery quotes identifiers with backticks, where a double-quoted text is a string
            // literal. Other kinds keep the entry's default quote.
            if (c.kind == projectdef::BackendKind::BigQuery) entry.identifier_quote = '`';
            out.push_back(std::move(entry));
        }
}

// Returns a pointer into the connection list, valid only until that list changes, or null if no
// connection has the id. Pins and past targets hold bare ids, so callers must expect null for a
// connection that is gone.
const WarehouseConnection* find_connection(const VantorApp& s, uint64_t id) {
    for (const WarehouseConnection& c : s.sql.connections)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// Works in three steps: settle the target, fingerprint what the catalogue would be built from, and
// rebuild only if that differs from the last time. Returns true when it rebuilt, and false with no
// tabs or nothing new.
bool refresh_routing(VantorApp& s, ui::Context<VantorApp>& cx) {
    if (s.sql.query_tabs.empty()) return false;
    // Clamps a stale position to the last tab: position 5 with three tabs gives 2. The empty check
    // above must come first, or the subtraction would wrap around.
    const size_t position = std::min(s.sql.active_query_tab, s.sql.query_tabs.size() - 1);
    QueryTab& tab = s.sql.query_tabs[position];

    // Which tables completion offers: sheets and all connections while the target is open, just
    // the sheets for a local target, or just one connection's tables. Outcomes other than a single
    // target stay at All.
    enum class Scope { All, Local, One } scope = Scope::All;
    uint64_t scope_id = 0;
    std::optional<RouteOutcome> route;
    // A pin skips the router altogether, so route stays empty and a rebuild clears the tab's
    // earlier outcome.
    if (tab.pinned_target) {
        scope = tab.pinned_target->is_local() ? Scope::Local : Scope::One;
        scope_id = tab.pinned_target->connection_id;
    } else {
        // The router runs on each call without a pin, since its result is part of the fingerprint.
        // The text itself is not mixed in: typing that leaves the outcome and the schemas
        // unchanged ends at the memo check below.
        route = s.sql.router(s.routable_sheet_names(), s.sql.connections, tab.editor.read().text());
        if (const auto* single = std::get_if<route::Single>(&*route)) {
            scope = single->target.is_local() ? Scope::Local : Scope::One;
            scope_id = single->target.connection_id;
        }
    }

    // With one connection in scope no sheet is offered, so the walk over the panes is skipped.
    const std::vector<SheetEntry> sheets = scope == Scope::One ? std::vector<SheetEntry>{} : sheet_entries(s);
    RouteHash h;
    // These flags keep a pinned target apart from the same target found by the router. Pinning a
    // tab that already routed to the local engine therefore still counts as a change and updates
    // its outcome.
    h.byte(tab.pinned_target ? 1 : 0);
    if (tab.pinned_target) h.target(*tab.pinned_target);
    h.byte(route ? 1 : 0);
    if (route) {
        // The index tells the kinds of outcome apart, including those that carry no target and add
        // nothing else below.
        h.byte(uint8_t(route->index()));
        if (const auto* single = std::get_if<route::Single>(&*route)) h.target(single->target);
        if (const auto* multiple = std::get_if<route::Multiple>(&*route)) {
            h.u64(multiple->candidates.size());
            for (const QueryTarget& t : multiple->candidates) h.target(t);
        }
    }
    // Null if the pinned or routed connection no longer exists. Nothing of a schema is then mixed
    // in, and the catalogue is rebuilt empty.
    const WarehouseConnection* one = scope == Scope::One ? find_connection(s, scope_id) : nullptr;
    // Mixes in only what the matching switch below will append, so a schema change in a connection
    // outside the scope causes no rebuild.
    switch (scope) {
        case Scope::All:
            hash_sheet_tables(sheets, h);
            for (const WarehouseConnection& c : s.sql.connections) hash_connection_schema(c, h);
            break;
        case Scope::Local: hash_sheet_tables(sheets, h); break;
        case Scope::One:
            if (one) hash_connection_schema(*one, h);
            break;
    }
    // The tab id belongs in the key because the catalogue is shared by the query tabs. Switching
    // between two tabs with equal fingerprints must still store the outcome on the newly active
    // one.
    const std::pair<uint64_t, uint64_t> memo{tab.id, h.h};
    if (s.sql.routing_memo == memo) return false;

    s.sql.routing_memo = memo;
    // The route is moved from here on and must not be read again; the scope and its id were taken
    // from it earlier.
    tab.routing_outcome = std::move(route);
    std::vector<duckdb_lsp::CatalogTable> tables;
    switch (scope) {
        case Scope::All:
            append_sheet_tables(sheets, tables);
            for (const WarehouseConnection& c : s.sql.connections) append_connection_tables(c, c.name, tables);
            break;
        case Scope::Local: append_sheet_tables(sheets, tables); break;
        case Scope::One:
            if (one) append_connection_tables(*one, std::string(), tables);
            break;
    }
    s.sql.catalog->replace(std::move(tables));

    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    {
        // Reads the sheets back from the catalogue under its shared lock. The block ends before
        // the macro lock is taken, so this function never holds the two together. With one
        // connection in scope there are no sheets and both lists come out empty.
        std::shared_lock read(s.sql.catalog->lock);
        for (const duckdb_lsp::CatalogTable& t : s.sql.catalog->tables) {
            if (!t.is_sheet) continue;
            names.push_back(t.name);
            std::vector<std::string> cols;
            for (const duckdb_lsp::CatalogColumn& c : t.columns) cols.push_back(c.name);
            columns.emplace_back(t.name, std::move(cols));
        }
    }
    {
        std::unique_lock write(s.sql.macro_sheets->lock);
        // Names and columns are replaced under one exclusive lock, so a reader holding the lock
        // sees both from the same rebuild.
        s.sql.macro_sheets->sheet_names = std::move(names);
        s.sql.macro_sheets->sheet_columns = std::move(columns);
    }
    ++s.sql.routing_rebuilds;
    // Asks for a redraw so the badge shows the new outcome. That render queues this step again,
    // and the memo set above then stops the cycle, as long as nothing has changed.
    cx.notify();
    return true;
}

// Checks in order of precedence: the pin, then the stored outcome, then the last target. "Auto"
// alone means the routing step has not yet stored an outcome for this tab.
std::string routing_badge_text(const VantorApp& s, const QueryTab& tab) {
    auto target_name = [&](const QueryTarget& t) -> std::string {
        if (t.is_local()) return "DuckDB (local)";
        const WarehouseConnection* c = find_connection(s, t.connection_id);
        return c ? c->name : std::string("deleted connection");
    };
    if (tab.pinned_target) return target_name(*tab.pinned_target);
    if (!tab.routing_outcome) return "Auto";
    if (const auto* single = std::get_if<route::Single>(&*tab.routing_outcome)) return "Auto \u00b7 " + target_name(single->target);
    // Where the router finds no source, or several among which the tab last
    // ran, the query runs where the tab last ran: the badge says so.
    const std::optional<QueryTarget>& last = tab.last_target;
    if (const auto* multiple = std::get_if<route::Multiple>(&*tab.routing_outcome)) {
        // The last target counts only if it is still among the candidates. With three candidates
        // and a last run elsewhere, the badge reads "Auto · 3 matches".
        if (last && std::find(multiple->candidates.begin(), multiple->candidates.end(), *last) != multiple->candidates.end())
            return "Auto \u00b7 " + target_name(*last);
        return "Auto \u00b7 " + std::to_string(multiple->candidates.size()) + " matches";
    }
    // Reached when the outcome is neither one target nor several. A tab that has never run shows
    // the local engine.
    return "Auto \u00b7 " + target_name(last.value_or(QueryTarget::local()));
}

void register_sql_bar_bindings(ui::App& app) {
    // A repeated call stops here, so the bindings enter the keymap once per app.
    if (app.has_global<SqlBarBindings>()) return;
    app.set_global<SqlBarBindings>(SqlBarBindings{});
    ui::Keymap& km = app.keymap();
    // The editor binds Enter and Ctrl+Enter itself; with Shift held the
    // bar's binding is the only match, and the bar's capture listener turns
    // it into a run before the editor would add a line. The bar's own
    // Ctrl+Enter serves an editor in vim's Normal mode, whose key context
    // holds none of the editor's bindings.
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"shift-enter", ui::Action("input::Enter"), kSqlBarContext},
        {"cmd-shift-enter", ui::Action("input::Enter"), kSqlBarContext},
        {"cmd-enter", ui::Action("input::SecondaryEnter"), kSqlBarContext},
    };
    (void)km.add_bindings(table);
}

ui::AnyElement render_sql_bar(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    using ui::px;
    const WeakApp self = cx.weak_entity();
    configs::ResolvedTheme theme = cx.app().has_global<configs::Config>() ? configs::current_config(cx.app()).theme
                                                                          : configs::default_resolved_theme();
    // Drawn at its height times its slide, so it grows and shrinks from the
    // bottom edge as it opens and closes.
    const float height = (state.sql.bar_height > 0 ? state.sql.bar_height : 200.0f) * state.sql.bar_progress;
    // The routing step runs after this update, on every render.
    cx.defer([](VantorApp& s, ui::Context<VantorApp>& dcx) { refresh_routing(s, dcx); });
    // Must run before the tab strip below, which subtracts one from the number of tabs. The
    // routing step queued above runs after this update, so it finds this tab too.
    QueryTab& tab = state.ensure_query_tab(cx);
    // Copied out of the tab, like the id below, because listeners run after this function has
    // returned and must not hold a reference to the tab.
    const std::optional<uint64_t> result_tab = tab.result_tab;
    const uint64_t active_id = tab.id;
    const ArcWarehouseRuntime& registry = registry_of(cx.app());
    const bool running = registry->dispatch.is_running(active_id);

    // Presses act when the button goes down.
    auto on_press = [&](ui::Div& d, std::function<void(VantorApp&, ui::Window&, ui::Context<VantorApp>&)> run) {
        d.on_mouse_down(ui::MouseButton::Left, [self, run](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            // Notifies after each action, so a handler that merely sets a field, such as selecting
            // a tab or toggling the picker, still gets redrawn.
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                run(s, w, scx);
                scx.notify();
            });
        });
    };
    auto button = [&](const std::string& id, std::string label) {
        ui::Div b = ui::div();
        b.id(id)
            .h(px(24))
            .padding_x(px(10))
            .flex()
            .items_center()
            .rounded(4)
            .cursor_pointer()
            .whitespace_nowrap()
            .text_size(px(12))
            .text_color(theme.text_primary)
            .bg(theme.bg_tab)
            .hover([theme](ui::StyleRefiner& r) { r.bg(theme.border_subtle); })
            .child(std::move(label));
        return b;
    };

    // The query tabs.
    ui::Div tabs = ui::div();
    tabs.id("sql-qtabs").flex_row().items_center().gap(px(2)).h(px(28)).padding_x(px(6)).flex_shrink_0();
    const size_t active = std::min(state.sql.active_query_tab, state.sql.query_tabs.size() - 1);
    for (size_t i = 0; i < state.sql.query_tabs.size(); ++i) {
        const QueryTab& q = state.sql.query_tabs[i];
        const std::string n = std::to_string(i);
        ui::Div t = ui::div();
        t.id("sql-qtab-" + n)
            .flex_row()
            .items_center()
            .gap(px(6))
            .h(px(24))
            .padding_x(px(8))
            .rounded(4)
            .cursor_pointer()
            .whitespace_nowrap()
            .text_size(px(12))
            .text_color(i == active ? theme.text_primary : theme.text_muted)
            .bg(i == active ? theme.bg_tab : theme.bg_panel)
            .child(q.name);
        // Asked per tab, so a query running in a background tab is marked as well.
        if (registry->dispatch.is_running(q.id)) t.child(ui::div().id("sql-qtab-spinner-" + n).child("\u2026"));
        ui::Div close = ui::div();
        close.id("sql-qtab-close-" + n).padding_x(px(2)).rounded(3).text_color(theme.text_muted).child("\u2715");
        close.on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            // The press must not also select the tab it closes.
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.close_query_tab(i, scx); });
        });
        t.child(std::move(close));
        on_press(t, [i](VantorApp& s, ui::Window&, ui::Context<VantorApp>&) { s.sql.active_query_tab = i; });
        tabs.child(std::move(t));
    }
    ui::Div add = button("sql-qtab-add", "+");
    on_press(add, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) {
        // A new tab inherits the active tab's pin but not its routed outcome: from a tab on Auto,
        // the new one also starts on Auto.
        std::optional<QueryTarget> pin;
        if (const QueryTab* active = s.sql.active_tab()) pin = active->pinned_target;
        s.add_query_tab({}, pin, std::nullopt, scx);
    });
    tabs.child(std::move(add));

    ui::Div run = button("sql-run-btn", running ? "Stop query" : "Run query");
    if (running) {
        run.tooltip("Stop query");
        // Stops the tab this button was drawn for, by id, even if another tab has become active
        // before the press is handled.
        on_press(run, [active_id](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.stop_query(active_id, scx); });
    } else {
        widgets::make_clickable(run, window, "sql-run-btn", [self](ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.run_query(scx);
                scx.notify();
            });
        });
    }
    ui::Div go = button("sql-bar-goto-result", "Go to result sheet");
    widgets::make_clickable(go, window, "sql-bar-goto-result", [self, result_tab](ui::Window&, ui::App& a) {
        // The button is drawn whether or not the tab has a result; without one a click does
        // nothing.
        if (!result_tab) return;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.go_to_tab_id(*result_tab, scx); });
    });
    auto toggle = [](VantorApp& s, ui::Window&, ui::Context<VantorApp>&) { s.sql.warehouse_picker_open = !s.sql.warehouse_picker_open; };
    ui::Div badge = button("sql-routing-badge", routing_badge_text(state, tab));
    badge.tooltip("Where this query will run \u2014 click to change");
    on_press(badge, toggle);
    ui::Div picker = button("warehouse-picker-button", "Warehouse \u25be");
    on_press(picker, toggle);

    // Closing leaves the query tabs and the height as they are.
    ui::Div close = ui::div();
    close.id("sql-bar-close")
        .h(px(24))
        .padding_x(px(8))
        .flex()
        .items_center()
        .rounded(4)
        .cursor_pointer()
        .text_size(px(12))
        .text_color(theme.text_muted)
        .hover([theme](ui::StyleRefiner& r) { r.bg(theme.border_subtle); })
        .child("\u2715");
    on_press(close, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) {
        s.sql.bar_open = false;
        s.set_sql_bar_open(false, scx);
    });

    // Positioned relative so that the picker panel, an absolute child, is placed from the
    // toolbar's corner.
    ui::Div toolbar = ui::div();
    toolbar.id("sql-bar-toolbar")
        .relative()
        .flex_row()
        .items_center()
        .gap(px(6))
        .h(px(32))
        .padding_x(px(8))
        .flex_shrink_0()
        .child(std::move(run))
        .child(std::move(badge))
        .child(std::move(picker))
        .child(std::move(go))
        .child(ui::div().flex_1())
        .child(std::move(close));

    if (state.sql.warehouse_picker_open) {
        ui::Div panel = ui::div();
        panel.id("warehouse-picker-panel")
            .w(px(240))
            .flex_col()
            .p(px(4))
            .rounded(6)
            .border(1)
            .border_color(theme.border_subtle)
            .bg(theme.bg_panel)
            .text_size(px(12))
            .text_color(theme.text_primary)
            .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                    s.sql.warehouse_picker_open = false;
                    scx.notify();
                });
            });
        auto row = [&](const std::string& id, std::string label, std::function<void(VantorApp&, ui::Window&, ui::Context<VantorApp>&)> run) {
            ui::Div r = ui::div();
            r.id(id)
                .padding_x(px(10))
                .padding_y(px(5))
                .rounded(4)
                .cursor_pointer()
                .whitespace_nowrap()
                .hover([theme](ui::StyleRefiner& st) { st.bg(theme.border_subtle); })
                .child(std::move(label));
            // A pick inside the panel is not a press outside it.
            r.on_mouse_down(ui::MouseButton::Left, [self, run](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.stop_propagation();
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                    run(s, w, scx);
                    scx.notify();
                });
            });
            panel.child(std::move(r));
        };
        // An empty target stands for Auto, as an empty pin does in refresh_routing, where the
        // router then decides.
        row("warehouse-picker-auto", "Auto (detect from query)",
            [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.pick_query_target(std::nullopt, scx); });
        row("warehouse-picker-workbook", "DuckDB (local)",
            [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.pick_query_target(QueryTarget::local(), scx); });
        for (const WarehouseConnection& c : state.sql.connections) {
            // The listener keeps the id rather than the connection, which may be changed or
            // removed before the row is pressed.
            const uint64_t id = c.id;
            row("warehouse-picker-" + std::to_string(id), c.name, [id](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) {
                s.pick_query_target(QueryTarget::connection(id), scx);
            });
        }
        row("warehouse-picker-new", "+ new connection",
            [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.open_new_connection_dialog(scx); });
        // Painted after the editor below it, and turned upwards when the
        // window has no room for it under the badge.
        toolbar.child(ui::div().absolute().top(px(30)).left(px(90)).child(
            ui::deferred(ui::anchored().switch_anchor(4).child(std::move(panel))).priority(2)));
    }

    // Without a config global, vim mode is off.
    const bool vim_setting =
        cx.app().has_global<configs::Config>() && configs::current_config(cx.app()).code_editor_vim_mode;
    // Called with the setting off as well as on, and before the editor's view is placed, so the
    // vim state follows a change of the setting on the next render.
    sync_code_input_vim(state.sql.sql_vim, state.sql.vim_insert_before_frame, tab.editor, vim_setting, cx.app());
    ui::AnyElement editor = vim_setting ? ui::div()
                                              .id("sql-editor-vim")
                                              .size_full()
                                              .capture_key_down([self](const ui::KeyDownEvent& ev, ui::Window& w,
                                                                       ui::App& a) {
                                                  // Listens in the capture phase, so vim handling sees
                                                  // a key before the editor inside does.
                                                  self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                                                      on_sql_editor_key_down(s, ev, w, scx);
                                                  });
                                              })
                                              .child(ui::view(tab.editor))
                                              .into_any()
                                        : ui::into_any(ui::view(tab.editor));

    // The bar has a fixed height and clips its content while sliding. Halfway through opening a
    // 200 px bar, it is 100 px tall: the tabs take 28, the toolbar 32, and the editor gets roughly
    // the 40 left, since it alone may shrink.
    ui::Div bar = ui::div();
    bar.id("sql-bar")
        .key_context(kSqlBarContext)
        .flex_col()
        .w_full()
        .h(px(height))
        .flex_shrink_0()
        .overflow_hidden()
        .bg(theme.bg_panel)
        .border_t(1)
        .border_color(theme.border_subtle)
        .capture_action("input::Enter",
                        [self](const ui::Action&, ui::Window& w, ui::App& a) {
                            // Plain Enter arrives as the same action, so the modifier decides.
                            // Returning without stopping the event lets the editor add its line.
                            if (!w.modifiers().shift) return;
                            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                                s.run_query(scx);
                                scx.notify();
                            });
                            w.stop_propagation();
                        })
        // Ctrl+Enter in the editor runs the query; a plain Enter adds a line.
        .capture_action("input::SecondaryEnter",
                        [self](const ui::Action&, ui::Window& w, ui::App& a) {
                            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                                s.run_query(scx);
                                scx.notify();
                            });
                            w.stop_propagation();
                        })
        .child(std::move(tabs))
        .child(std::move(toolbar))
        .child(ui::div().flex_1().min_h(px(0)).padding_x(px(8)).pb(px(8)).child(std::move(editor)));
    // The setting can be true only if the config global exists, so the config is read here without
    // asking again.
    if (vim_setting && state.sql.sql_vim.command_line)
        bar.child(render_command_line_row(static_cast<unsigned char>(state.sql.sql_vim.command_prompt),
                                          *state.sql.sql_vim.command_line, configs::current_config(cx.app()).theme));
    return std::move(bar).into_any();
}

void on_sql_editor_key_down(VantorApp& state, const ui::KeyDownEvent& ev, ui::Window& window,
                            ui::Context<VantorApp>& cx) {
    SqlState& sql = state.sql;
    const QueryTab* active = sql.active_tab();
    if (!active) return;
    // The run chords (Ctrl+Enter, Shift+Enter) run the query in every mode,
    // as they do without vim; only an open command line takes them.
    const ui::Keystroke& k = ev.keystroke;
    // Returns with the event left unstopped, so the key can still reach the bindings and the bar's
    // action listeners. With a command line open, Ctrl+Enter goes on to the vim handling instead.
    if ((k.key == "enter" || k.key == "return") && (k.modifiers.control || k.modifiers.shift) &&
        !sql.sql_vim.command_line)
        return;
    // Keeps its own handle to the editor, because the call below may change the state and with it
    // the tab list that the active pointer refers to.
    const ui::Entity<widgets::CodeInput> editor = active->editor;
    route_code_input_vim_key(state, sql.sql_vim, sql.vim_insert_before_frame, editor, ev, window, cx);
}

}  // namespace vantorix
