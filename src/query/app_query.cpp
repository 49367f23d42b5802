// The SQL bar's commands on the window's root object: running a query where
// it belongs, turning results into temporary sheets, reopening a result's
// query and the query tabs.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <system_error>

#include "code-editor/syntax_highlight.h"
#include "configs/config_global.h"
#include "datatable/dataset/csv_import.h"
#include "src/app/app_state.h"
#include "src/core/panel_slide.h"
#include "src/query/error_format.h"
#include "src/query/sql_format.h"
#include "src/core/sheet_extent.h"
#include "src/query/warehouse_runtime.h"
#include "lsp-util/position.h"
#include "sheetcore/dates.h"

namespace vantorix {

namespace {

// White space at either end, Unicode's included (no-break, ideographic and
// the other spaces a paste may bring along).
std::string_view trim_unicode_space(std::string_view s) {
    auto lead = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(t[0]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        if (t.substr(0, 2) == "\xC2\xA0" || t.substr(0, 2) == "\xC2\x85") return 2;
        if (t.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(t[1]) == 0x80) {
            const unsigned char d = static_cast<unsigned char>(t[2]);
            if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
        }
        if (t.substr(0, 3) == "\xE2\x81\x9F" || t.substr(0, 3) == "\xE3\x80\x80" || t.substr(0, 3) == "\xE1\x9A\x80")
            return 3;
        return 0;
    };
    auto trail = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(t.back());
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        for (std::string_view sp : {"\xC2\xA0", "\xC2\x85", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE1\x9A\x80",
                                    "\xE2\x80\xA8", "\xE2\x80\xA9"})
            if (t.size() >= sp.size() && t.substr(t.size() - sp.size()) == sp) return sp.size();
        if (t.size() >= 3 && static_cast<unsigned char>(t[t.size() - 3]) == 0xE2 &&
            static_cast<unsigned char>(t[t.size() - 2]) == 0x80 && c >= 0x80 && c <= 0x8A)
            return 3;
        return 0;
    };
    for (size_t n; (n = lead(s)) != 0;) s.remove_prefix(n);
    for (size_t n; (n = trail(s)) != 0;) s.remove_suffix(n);
    return s;
}

void remove_staged_file(const std::optional<DispatchReply>& answer) {
    if (answer)
        if (const auto* staged = std::get_if<StagedResult>(&*answer)) {
            std::error_code ec;
            std::filesystem::remove(staged->parquet_path, ec);
        }
}

ui::Task<void> await_warehouse_result(WeakApp self, ui::App& app, ui::OneshotReceiver<DispatchReply> reply,
                                      uint64_t query_tab, std::string sheet_name, std::string sql) {
    std::optional<DispatchReply> answer = co_await std::move(reply);
    // A window closed meanwhile gets nothing; its staged file is not kept.
    if (!self.alive()) {
        remove_staged_file(answer);
        co_return;
    }
    // The staged rows become a data set off the UI thread; the window then
    // only opens the sheet.
    std::optional<platform::Result<datatable::Dataset>> loaded;
    if (answer)
        if (const auto* staged = std::get_if<StagedResult>(&*answer)) {
            auto loading = VantorApp::load_staged_result(app, staged->parquet_path);
            loaded = co_await std::move(loading);
        }
    if (!self.alive()) {
        loaded.reset();
        remove_staged_file(answer);
        co_return;
    }
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        if (!answer) {
            a.notify(NotificationKind::Error, "Query worker stopped unexpectedly", std::nullopt, cx);
        } else if (auto* error = std::get_if<WarehouseError>(&*answer)) {
            error_format::FormattedError card = error_format::describe_error("Query failed", *error);
            a.notify_error(std::move(card.title), std::move(card.detail), cx);
        } else {
            StagedResult& staged = std::get<StagedResult>(*answer);
            a.load_result_into_sheet(std::move(*loaded), sheet_name, sql, std::move(staged.origin), query_tab, cx);
        }
        cx.notify();
    });
}

}  // namespace

float default_sql_bar_height(float viewport_height) { return std::clamp(viewport_height * 0.2f, 80.0f, 600.0f); }

std::vector<std::pair<uint64_t, std::string>> SqlState::typed_queries() const {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (const QueryTab& q : query_tabs) {
        std::string text = q.editor.read().text();
        if (!text.empty()) out.emplace_back(q.id, std::move(text));
    }
    return out;
}

ui::Entity<widgets::CodeInput> new_query_editor(ui::App& app, const duckdb_lsp::SharedSqlCatalog& catalog) {
    ui::Entity<widgets::CodeInput> editor = app.new_entity<widgets::CodeInput>([&app](ui::Context<widgets::CodeInput>& cx) {
        widgets::CodeInputOptions o;
        o.id = "sql-editor";
        o.show_gutter = false;
        // The code editors' text size, read when the query tab is made.
        if (app.has_global<configs::Config>()) o.font_size = configs::current_config(app).typography.editor_font_size;
        return widgets::CodeInput(cx, o);
    });
    editor.update(app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
        input.set_highlight_provider(code_editor::highlight_provider_for("sql", code_editor::dark_theme_of(app)), icx);
        // Each editor's service holds the window's catalogue and nothing else.
        input.set_completion_provider([catalog](const rope::Rope& text, size_t cursor) -> std::optional<widgets::CompletionState> {
            const std::string whole = text.to_string();
            std::vector<duckdb_lsp::SqlCompletionItem> items = duckdb_lsp::complete_sql(*catalog, whole, cursor);
            if (items.empty()) return std::nullopt;
            widgets::CompletionState state;
            const duckdb_lsp::TextEdit& edit = items.front().text_edit;
            state.replace = {lsp_util::position_to_offset(whole, edit.start), lsp_util::position_to_offset(whole, edit.end)};
            for (duckdb_lsp::SqlCompletionItem& item : items) {
                widgets::CompletionItem shown;
                shown.label = item.label;
                shown.insert_text = std::move(item.text_edit.new_text);
                shown.detail = item.detail.value_or(std::string());
                shown.kind = static_cast<uint8_t>(item.kind);
                shown.documentation = item.documentation.value_or(std::string());
                state.items.push_back(std::move(shown));
            }
            return state;
        });
        input.set_completion_trigger([](std::string_view typed) { return duckdb_lsp::sql_completion_trigger(typed); });
    });
    return editor;
}

// ---- running

void VantorApp::run_query(ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    if (sql.query_tabs.empty()) return;
    const size_t index = std::min(sql.active_query_tab, sql.query_tabs.size() - 1);
    std::string text(trim_unicode_space(sql.query_tabs[index].editor.read().text()));
    if (text.empty()) return;

    // Where it runs: the pin, else the router's reading, else where the tab
    // last ran.
    std::optional<QueryTarget> target = sql.query_tabs[index].pinned_target;
    if (!target) {
        const RouteOutcome routed = sql.router(routable_sheet_names(), sql.connections, text);
        const std::optional<QueryTarget>& last = sql.query_tabs[index].last_target;
        if (auto* single = std::get_if<route::Single>(&routed)) {
            target = single->target;
        } else if (auto* multiple = std::get_if<route::Multiple>(&routed)) {
            if (last && std::find(multiple->candidates.begin(), multiple->candidates.end(), *last) !=
                            multiple->candidates.end())
                target = *last;
            else {
                sql.warehouse_picker_open = true;
                notify(NotificationKind::Info, "Multiple connections match this query \u2014 pick one to run against",
                       std::nullopt, cx);
                cx.notify();
                return;
            }
        } else {
            target = last.value_or(QueryTarget::local());
        }
    }
    sql.query_tabs[index].last_target = target;

    if (!target->is_local()) {
        // Warehouse texts run as typed: their dialect is the warehouse's.
        const uint64_t id = target->connection_id;
        auto conn = std::find_if(sql.connections.begin(), sql.connections.end(),
                                 [&](const WarehouseConnection& c) { return c.id == id; });
        if (conn == sql.connections.end()) {
            notify(NotificationKind::Error, fmt::format("Connection {:016x} not found", id), std::nullopt, cx);
            return;
        }
        const uint64_t query_tab = sql.query_tabs[index].id;
        // A run of this tab still going is superseded: left running it would
        // be out of Stop's reach and land its sheet after the newer one.
        stop_query(query_tab, cx);
        DispatchRequest request{0, query_tab, text, uuid_text(project.project_id), id};
        DispatchStart started = sql.dispatcher(*conn, request);
        if (auto* error = std::get_if<WarehouseError>(&started)) {
            error_format::FormattedError card = error_format::describe_error("Dispatch failed", *error);
            notify_error(std::move(card.title), std::move(card.detail), cx);
            return;
        }
        ++sql.warehouse_query_counter;
        std::string sheet_name = conn->name + " \u00b7 Q" + std::to_string(sql.warehouse_query_counter);
        auto reply = std::make_shared<ui::OneshotReceiver<DispatchReply>>(
            std::move(std::get<ui::OneshotReceiver<DispatchReply>>(started)));
        cx.spawn([reply, query_tab, sheet_name = std::move(sheet_name), text](WeakApp self, ui::App& a) {
              return await_warehouse_result(self, a, std::move(*reply), query_tab, sheet_name, text);
          }).detach();
        return;
    }

    if (!app.has_global<configs::Config>() || configs::current_config(app).auto_format_sql) {
        const std::string formatted(trim_unicode_space(format_sql(text)));
        if (!formatted.empty() && formatted != text) {
            sql.query_tabs[index].editor.update(
                app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) { input.set_text(formatted, icx); });
            text = formatted;
        }
    }
    platform::Result<QueryResult> result = run_local_query(text);
    if (!result) {
        error_format::FormattedError card = error_format::database_error("Query failed", result.message(), text);
        notify_error(std::move(card.title), std::move(card.detail), cx);
        cx.notify();
        return;
    }
    build_result_sheet(std::move(*result), text, sql.query_tabs[index].id, cx);
    cx.notify();
}

namespace {

// What SQL reads of an in-memory sheet: with a data set, its header row's
// names (sheet_sql_columns, so that a file loaded whole is queried as the
// same file is as a Data View) and the rows below it, and so for such a
// sheet reopened from its project (its first row names its columns); else
// the grid's letters and its rows up to the last that holds a text; each
// cell as the value formulas read.
SheetCells sheet_cells(const DataTable& t) {
    SheetCells cells;
    uint64_t first = 0, rows = 0, cols = 0;
    if (t.data.dataset) {
        first = 1;
        rows = t.data.dataset->total_rows;
        cols = t.data.dataset->column_names.size();
    } else if (t.data.first_row_names) {
        first = 1;
    }
    widen_to_typed_cells(t, rows, cols);
    if (t.data.dataset) cells.columns = sheet_sql_columns(t);
    // Columns typed past the data set's: their header cell's text (made
    // present and distinct when the table is made), else the letters.
    for (uint64_t c = cells.columns.size(); c < cols; ++c)
        cells.columns.push_back(first ? t.stored_value_text(0, c) : datatable::column_label(c));
    if (rows <= first) return cells;
    // Each cell reaches SQL as the value formulas read: a number as the
    // value it holds (the shown text of a formula's result is rounded to
    // twelve digits, and sums over rounded texts would not be the sheet's
    // own); a text as a text, so that a formula's "0042", a literal typed
    // as '007 or in a text-formatted cell keeps its zeros and its column is
    // never narrowed to numbers.
    const datatable::TextFlags flags = datatable::TextFlags::of(t.format);
    cells.text_columns.assign(cols, false);
    const auto value_text = [&](uint64_t r, uint64_t c) -> std::string {
        const datatable::Cell cell{r, c};
        std::string text = t.stored_value_text(r, c);
        if (text.empty()) return text;
        const auto typed = t.content.cell_texts->find(cell);
        const bool apostrophe = typed != t.content.cell_texts->end() && !typed->second.empty() &&
                                typed->second.front() == '\'';
        if (const auto v = t.content.cell_values->find(cell); v != t.content.cell_values->end()) {
            if (v->second.is_number()) return shortest_decimal(v->second.as_number());
            // A date or a date and time as ISO writes it, whatever format
            // the grid shows it in, so that its column is typed as one.
            if (v->second.is_date()) return sheetcore::format_date(v->second.date_days());
            if (v->second.is_timestamp()) {
                std::string iso = sheetcore::format_timestamp(v->second.timestamp_seconds());
                if (iso.size() > 11 && iso[10] == 'T' && iso.back() == 'Z') {
                    iso.pop_back();
                    iso[10] = ' ';
                }
                return iso;
            }
            // A truth value or an error as the grid shows it.
            if (!v->second.is_text()) return text;
            cells.text_columns[c] = true;
            if (apostrophe && text.front() == '\'' && !flags.text_at(r, c)) text.erase(0, 1);
            return text;
        }
        if (datatable::literal_reads_as_text(flags, r, c, text)) {
            cells.text_columns[c] = true;
        } else if (text.front() == '\'') {
            // A literal typed after "'" is a text; formulas read the rest.
            cells.text_columns[c] = true;
            text.erase(0, 1);
        }
        return text;
    };
    cells.rows.assign(rows - first, std::vector<std::string>(cols));
    for (uint64_t r = first; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) cells.rows[r - first][c] = value_text(r, c);
    return cells;
}

}  // namespace

std::vector<SheetSource> VantorApp::sheet_sources() const {
    std::vector<SheetSource> out;
    // The in-memory sheets among them, by position; their cells are copied
    // below, once every view's name is known.
    std::vector<const DataTable*> in_memory;
    // A tab mirrored by Split Right keeps its id: one view per sheet.
    std::unordered_set<uint64_t> seen;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            if (!tab.sheet() || tab.category != TabCategory::Sheet || !seen.insert(tab.id).second) continue;
            const DataTable& t = tab.sheet()->read();
            const auto& dataset = t.data.dataset;
            if (dataset && dataset->lazy_source) {
                if (!dataset->source_path) continue;
                SheetSource source{tab.name, *dataset->source_path, tab.id};
                // A CSV is read as its sheet reads it: the dialog's
                // delimiter, skipped lines and header, short lines padded,
                // the columns named as the header row shows them.
                if (const std::string view = dataset->lazy_source->csv_view(); !view.empty())
                    source.reader =
                        datatable::typed_csv_reader(view, dataset->lazy_source->header_names()).value_or("");
                out.push_back(std::move(source));
                in_memory.push_back(nullptr);
                continue;
            }
            // Texts and the values that land after them (a formula's
            // result) both move the revision, and so does another sheet in
            // the tab's place: a project opened or made anew may give its
            // tab the id of the one before and count its changes alike. It
            // is never 0.
            const uint64_t revision = (t.content.change_counter * 1'000'003u) ^ t.content.values_generation ^
                                      (tab.sheet()->id() * 0x9E37'79B9'7F4A'7C15u);
            out.push_back(SheetSource{tab.name, {}, tab.id, revision == 0 ? 1 : revision, nullptr});
            in_memory.push_back(&t);
        }
    // An in-memory sheet's cells are copied only when the view registered
    // for it is older than they are or has another name: a tab whose name
    // another tab before it now takes is registered anew under its own.
    const std::vector<std::string> names = sheet_view_names(out);
    for (size_t i = 0; i < out.size(); ++i) {
        if (!in_memory[i]) continue;
        const auto known = sql.sheet_views.find(out[i].tab_id);
        if (known == sql.sheet_views.end() || known->second.revision != out[i].revision ||
            known->second.view_name != names[i] || !known->second.path.empty())
            out[i].cells = std::make_shared<const SheetCells>(sheet_cells(*in_memory[i]));
    }
    return out;
}

platform::Result<QueryResult> VantorApp::run_local_query(std::string_view text) {
    return vantorix::run_local_query(*query.query_conn, sheet_sources(), sql.sheet_views, text);
}

// ---- result sheets

namespace {

// The one road of every result into the window: a new temporary sheet tab
// holding `dataset`, active in the active pane, linked to its query tab.
void open_result_tab(VantorApp& a, std::string name, std::string text, std::optional<QueryOrigin> origin,
                     datatable::Dataset dataset, std::optional<uint64_t> query_tab, ui::Context<VantorApp>& cx) {
    SheetHandle sheet = new_sheet(cx.app());
    a.watch_sheet(sheet, cx);
    a.attach_js_formula_host(sheet, cx);

    Tab tab;
    tab.kind = tab_kind::Sheet{sheet};
    tab.name = std::move(name);
    tab.source_query = std::move(text);
    tab.origin = std::move(origin);
    tab.id = a.workspace.take_tab_id();
    tab.temporary = true;
    a.workspace.tab_names.insert(tab.name, tab.id);

    auto shared = std::make_shared<datatable::Dataset>(std::move(dataset));
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(std::move(shared)); });
    // A fresh result holds no unsaved edits.
    a.project.saved_change_counters[sheet.id()] = sheet.read().save_mark();

    const uint64_t id = tab.id;
    Pane& pane = a.workspace.panes[a.workspace.active_pane];
    pane.tabs.push_back(std::move(tab));
    pane.active = pane.tabs.size() - 1;
    if (query_tab)
        for (QueryTab& q : a.sql.query_tabs)
            if (q.id == *query_tab) {
                q.result_tab = id;
                break;
            }
    a.sync_fx_bars(cx);
    a.rebuild_sheet_registries(false, cx);
    a.refresh_file_tree(cx);
}

}  // namespace

void VantorApp::build_result_sheet(QueryResult result, std::string text, std::optional<uint64_t> query_tab,
                                   ui::Context<VantorApp>& cx) {
    // A result never takes the name of an open or closed tab, as other
    // default names.
    std::string name = next_default_name("Temp ", sql.temp_sheet_counter, true);
    open_result_tab(*this, std::move(name), std::move(text), std::nullopt,
                    datatable::Dataset::from_rows("Query Result", std::move(result.columns), std::move(result.rows)),
                    query_tab, cx);
}

ui::Task<platform::Result<datatable::Dataset>> VantorApp::load_staged_result(ui::App& app, std::string path) {
    uint64_t threshold = configs::Config::defaults().spreadsheet_threshold;
    if (app.has_global<configs::Config>()) threshold = configs::current_config(app).spreadsheet_threshold;
    return app.background().spawn("Loading the query result", [path = std::move(path), threshold] {
        return datatable::load_file(path, threshold);
    });
}

void VantorApp::load_result_into_sheet(platform::Result<datatable::Dataset> loaded, const std::string& wished,
                                       std::string text, QueryOrigin origin, std::optional<uint64_t> query_tab,
                                       ui::Context<VantorApp>& cx) {
    if (!loaded) {
        error_format::FormattedError card = error_format::json_error_summary("Import failed", loaded.message());
        notify_error(std::move(card.title), std::move(card.detail), cx);
        return;
    }
    open_result_tab(*this, workspace.unique_name_ignoring_ascii_case(wished), std::move(text), std::move(origin),
                    std::move(*loaded), query_tab, cx);
}

// ---- query tabs and the bar

QueryTab& VantorApp::ensure_query_tab(ui::Context<VantorApp>& cx) {
    // The project's saved query tabs come back first, each with its text
    // and pin; the save writes them from the bar from then on.
    if (sql.query_tabs.empty() && !project.kept.query_tabs.empty()) {
        std::vector<projectdef::QueryTabRecord> saved = std::move(project.kept.query_tabs);
        project.kept.query_tabs.clear();
        for (const projectdef::QueryTabRecord& r : saved) {
            std::optional<QueryTarget> pin;
            if (r.pinned_local) pin = QueryTarget::local();
            else if (r.connection_id) pin = QueryTarget::connection(*r.connection_id);
            // The tab showing the query's result, by the name the file gave it.
            std::optional<uint64_t> result_tab;
            if (r.result_sheet_name) result_tab = workspace.tab_names.id_of(*r.result_sheet_name);
            QueryTab& q = add_query_tab(r.sql, pin, result_tab, cx);
            q.id = r.id;
            q.name = r.name.empty() ? "Query " + std::to_string(r.id) : r.name;
            sql.next_query_tab_id = std::max(sql.next_query_tab_id, r.id + 1);
        }
        sql.active_query_tab = 0;
        // What the bar holds now is what the file holds: no unsaved work.
        project.saved_queries = sql.typed_queries();
    }
    if (sql.query_tabs.empty()) return add_query_tab({}, std::nullopt, std::nullopt, cx);
    return *sql.active_tab();
}

QueryTab& VantorApp::add_query_tab(std::string text, std::optional<QueryTarget> pinned,
                                   std::optional<uint64_t> result_tab, ui::Context<VantorApp>& cx) {
    QueryTab q;
    q.id = sql.next_query_tab_id++;
    q.name = "Query " + std::to_string(q.id);
    q.editor = new_query_editor(cx.app(), sql.catalog);
    if (!text.empty())
        q.editor.update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(text, icx);
        });
    q.pinned_target = pinned;
    q.result_tab = result_tab;
    // The project file keeps the queries: one typed since the last save is
    // unsaved work. Texts set here (and the saved ones the bar takes back)
    // match the save's, so they mark nothing.
    q.text_events = cx.subscribe<widgets::CodeInputChanged>(
        q.editor, [](VantorApp& a, const widgets::CodeInputChanged&, ui::Context<VantorApp>& acx) {
            if (a.project.dirty || a.sql.typed_queries() == a.project.saved_queries) return;
            a.project.dirty = true;
            acx.notify();
        });
    sql.query_tabs.push_back(std::move(q));
    sql.active_query_tab = sql.query_tabs.size() - 1;
    cx.notify();
    return sql.query_tabs.back();
}

void VantorApp::close_query_tab(size_t position, ui::Context<VantorApp>& cx) {
    if (sql.query_tabs.size() >= 2 && position < sql.query_tabs.size()) {
        sql.query_tabs.erase(sql.query_tabs.begin() + static_cast<std::ptrdiff_t>(position));
        sql.active_query_tab = std::min(sql.active_query_tab, sql.query_tabs.size() - 1);
    }
    cx.notify();
}

void VantorApp::stop_query(uint64_t query_tab_id, ui::Context<VantorApp>& cx) {
    const ArcWarehouseRuntime& registry =
        cx.app().has_global<ArcWarehouseRuntime>() && cx.app().global<ArcWarehouseRuntime>()
            ? cx.app().global<ArcWarehouseRuntime>()
            : warehouse_backends();
    registry->dispatch.cancel_query(query_tab_id);
    cx.notify();
}

void VantorApp::pick_query_target(std::optional<QueryTarget> target, ui::Context<VantorApp>& cx) {
    if (QueryTab* active = sql.active_tab()) active->pinned_target = target;
    sql.warehouse_picker_open = false;
    cx.notify();
}

std::vector<std::string> VantorApp::routable_sheet_names() const {
    std::vector<std::string> out;
    std::unordered_set<uint64_t> seen;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.sheet() && tab.category == TabCategory::Sheet && seen.insert(tab.id).second) out.push_back(tab.name);
    return out;
}

void VantorApp::set_sql_bar_open(bool open, ui::Context<VantorApp>& cx) {
    // The callers set `sql.bar_open` themselves; the bar slides after it.
    start_panel_slide(side_panels.sql_bar_animation, SlidingPanel::SqlBar, open, cx);
    cx.notify();
}

void VantorApp::open_sql_bar_with_query(size_t pane, size_t index, float viewport_height,
                                        ui::Context<VantorApp>& cx) {
    panes.tab_context_menu.reset();
    if (pane >= workspace.panes.size() || index >= workspace.panes[pane].tabs.size()) return;
    const Tab& tab = workspace.panes[pane].tabs[index];
    std::string text;
    if (tab.source_query) text = *tab.source_query;
    else if (tab.origin) text = tab.origin->sql;
    else {
        cx.notify();
        return;
    }
    const QueryTarget target = tab.origin ? QueryTarget::connection(tab.origin->connection_id) : QueryTarget::local();
    const uint64_t tab_id = tab.id;

    sql.bar_open = true;
    if (sql.bar_height <= 0) sql.bar_height = default_sql_bar_height(viewport_height);
    ensure_query_tab(cx);
    set_sql_bar_open(true, cx);

    const std::string_view wanted = trim_unicode_space(text);
    for (size_t i = 0; i < sql.query_tabs.size(); ++i)
        if (sql.query_tabs[i].result_tab == tab_id) {
            sql.active_query_tab = i;
            cx.notify();
            return;
        }
    for (size_t i = 0; i < sql.query_tabs.size(); ++i)
        if (trim_unicode_space(sql.query_tabs[i].editor.read().text()) == wanted) {
            sql.query_tabs[i].pinned_target = target;
            sql.query_tabs[i].result_tab = tab_id;
            sql.active_query_tab = i;
            cx.notify();
            return;
        }
    QueryTab& active = sql.query_tabs[std::min(sql.active_query_tab, sql.query_tabs.size() - 1)];
    if (trim_unicode_space(active.editor.read().text()).empty()) {
        active.pinned_target = target;
        active.result_tab = tab_id;
        active.editor.update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(text, icx);
        });
    } else {
        add_query_tab(text, target, tab_id, cx);
    }
    cx.notify();
}

void VantorApp::go_to_tab_id(uint64_t tab_id, ui::Context<VantorApp>& cx) {
    for (size_t p = 0; p < workspace.panes.size(); ++p)
        for (size_t i = 0; i < workspace.panes[p].tabs.size(); ++i)
            if (workspace.panes[p].tabs[i].id == tab_id) {
                workspace.active_pane = p;
                workspace.panes[p].active = i;
                sync_fx_bars(cx);
                cx.notify();
                return;
            }
}

}  // namespace vantorix
