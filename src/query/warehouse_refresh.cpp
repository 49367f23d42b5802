// The warehouse tasks that land after the query: a result tab's "Refresh
// query" (the same SQL on the same connection, the data replaced in place)
// and a connection's schema refresh. Each start takes a generation of its
// sheet or connection, so an older outcome landing after a newer one is
// dropped (its staged file deleted) and the newest always stays.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/query/error_format.h"
#include "src/core/uuid.h"

namespace vantorix {

namespace {

// Runs warehouse work started from the UI and applies its outcome when it arrives. The two
// VantorApp methods at the end find the connection, start the job, record a generation in
// `query.warehouse_tasks` and spawn a detached coroutine that awaits the one-shot reply. The
// coroutines hold the window weakly and change its state only inside `self.update`, after
// comparing their generation with the recorded one. Query and schema refreshes draw from one
// counter but keep separate maps, by sheet id and by connection id. A query's rows arrive as a
// staged file, which takes a second wait to load.
constexpr const char* kWarehouseRefreshLog = "vantorix::app_handlers_core";

// An error reply holds no file, so nothing happens for it. The `error_code` overload keeps a
// failed removal from throwing into the coroutine or the update that calls this.
void delete_staged_file(const DispatchReply& reply) {
    if (const auto* staged = std::get_if<StagedResult>(&reply)) {
        std::error_code ec;
        std::filesystem::remove(staged->parquet_path, ec);
    }
}

// Every tab of the sheet, those closed with "Close" meanwhile included:
// reopened, they show the refreshed rows, not "Loading…".
void clear_sheet_loading(Workspace& ws, const SheetHandle& sheet) {
    // A tab without a sheet is skipped before the dereference. Several tabs can show one sheet, so
    // the handles are compared, not the tab ids.
    auto clear = [&](Tab& tab) {
        if (tab.sheet() && *tab.sheet() == sheet) tab.loading = false;
    };
    for (Pane& pane : ws.panes)
        for (Tab& tab : pane.tabs) clear(tab);
    for (Tab& tab : ws.closed_tabs) clear(tab);
}

// A missing entry also means "not the newest". With refreshes 5 and 6 of one sheet, the map holds
// 6; once 6 has landed and erased it, 5 finds nothing and is dropped.
bool newest_refresh(const VantorApp& a, const SheetHandle& sheet, uint64_t generation) {
    auto newest = a.query.warehouse_tasks.sheet_refreshes.find(sheet.id());
    return newest != a.query.warehouse_tasks.sheet_refreshes.end() && newest->second == generation;
}

// The handle, generation and receiver are taken by value, so they live in the coroutine's frame
// across both waits; `app` is a reference and must outlive them. An empty `answer` means the
// sender went away without replying.
ui::Task<void> finish_query_refresh(WeakApp self, ui::App& app, SheetHandle sheet, uint64_t generation,
                                    ui::OneshotReceiver<DispatchReply> reply) {
    std::optional<DispatchReply> answer = co_await std::move(reply);
    // The window can close during either wait. The staged file has no other reader then, so it is
    // deleted here, and again after the load.
    if (!self.alive()) {
        if (answer) delete_staged_file(*answer);
        co_return;
    }
    // The staged rows are loaded off the UI thread, unless a newer refresh
    // of this sheet is in flight or has landed already.
    std::optional<platform::Result<datatable::Dataset>> loaded;
    // This check only spares a needless load. It cannot replace the one in the update below,
    // because another refresh can start while the load is awaited.
    if (answer)
        if (const auto* staged = std::get_if<StagedResult>(&*answer))
            if (newest_refresh(self.upgrade()->read(), sheet, generation)) {
                auto loading = VantorApp::load_staged_result(app, staged->parquet_path);
                loaded = co_await std::move(loading);
            }
    if (!self.alive()) {
        loaded.reset();
        if (answer) delete_staged_file(*answer);
        co_return;
    }
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The loading marks are left alone here: a newer refresh in flight still needs them, and
        // one that has landed has cleared them itself.
        if (!newest_refresh(a, sheet, generation)) {
            // A newer refresh of this sheet is in flight or has landed.
            loaded.reset();
            if (answer) delete_staged_file(*answer);
            return;
        }
        // Erased before the outcome is looked at, so a failed refresh ends its entry as well. The
        // failure branches below never reach `load_dataset`, so the sheet keeps its earlier rows.
        a.query.warehouse_tasks.sheet_refreshes.erase(sheet.id());
        if (!answer) {
            a.notify(NotificationKind::Error, "Query worker stopped unexpectedly", std::nullopt, cx);
        } else if (const auto* error = std::get_if<WarehouseError>(&*answer)) {
            error_format::FormattedError card = error_format::describe_error("Query failed", *error);
            a.notify_error(std::move(card.title), std::move(card.detail), cx);
        } else if (!loaded || !*loaded) {
            const std::string why = loaded ? loaded->message() : std::string("the result was not loaded");
            error_format::FormattedError card = error_format::json_error_summary("Refresh failed", why);
            a.notify_error(std::move(card.title), std::move(card.detail), cx);
        } else {
            auto shared = std::make_shared<datatable::Dataset>(std::move(*loaded).value());
            // The rows go in before `save_mark()` is read below, so the mark recorded as saved
            // belongs to the refreshed sheet.
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                t.load_dataset(std::move(shared));
                scx.notify();
            });
            // The sheet holds what the warehouse gave, no edits of its own;
            // the project changed.
            a.project.saved_change_counters[sheet.id()] = sheet.read().save_mark();
            a.project.dirty = true;
        }
        // Reached after success and after each failure; a branch that returned early would leave
        // the tabs showing "Loading…".
        clear_sheet_loading(a.workspace, sheet);
        cx.notify();
    });
}

// Only the connection's id is carried across the wait, since the connection list may change before
// the reply comes.
ui::Task<void> finish_schema_refresh(WeakApp self, ui::App& app, uint64_t id, uint64_t generation,
                                     ui::OneshotReceiver<IntrospectReply> reply) {
    VX_LOG_DEBUG(kWarehouseRefreshLog, "[warehouse] refresh_warehouse_schema: introspect start id=WarehouseId({})", id);
    std::optional<IntrospectReply> answer = co_await std::move(reply);
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The entry is erased before the reply is examined, so failures also end it. A refresh
        // that is no longer the newest returns without a notice.
        auto newest = a.query.warehouse_tasks.schema_refreshes.find(id);
        if (newest == a.query.warehouse_tasks.schema_refreshes.end() || newest->second != generation) return;
        a.query.warehouse_tasks.schema_refreshes.erase(newest);
        // Searches afresh on each call and gives null when the connection has been removed, so no
        // pointer into the list is kept across the notifications.
        auto find = [&]() -> WarehouseConnection* {
            for (WarehouseConnection& c : a.sql.connections)
                if (c.id == id) return &c;
            return nullptr;
        };
        const std::string name = find() ? find()->name : std::string();
        const std::string title = "Schema refresh failed for \"" + name + "\"";
        if (!answer) {
            const std::string why = "the introspection job ended without a result";
            VX_LOG_DEBUG(kWarehouseRefreshLog, "[warehouse] introspect join error: {}", why);
            a.notify_error(title, why, cx);
            return;
        }
        if (const auto* error = std::get_if<WarehouseError>(&*answer)) {
            VX_LOG_DEBUG(kWarehouseRefreshLog, "[warehouse] introspect returned error: {}", error->message);
            error_format::FormattedError card = error_format::json_error_summary(
                title, std::string(error_format::kind_name(error->kind)) + ": " + error->message);
            a.notify_error(std::move(card.title), std::move(card.detail), cx);
            return;
        }
        // A reference into `answer`, whose contents are moved into the connection further down;
        // the tables must be counted before that. Databases with 3 and 0 tables give 3 and no
        // warning.
        WarehouseSchemaCache& cache = std::get<WarehouseSchemaCache>(*answer);
        size_t tables = 0;
        for (const DatabaseSchema& db : cache.databases) tables += db.tables.size();
        VX_LOG_DEBUG(kWarehouseRefreshLog, "[warehouse] introspect ok: databases={} tables={}", cache.databases.size(), tables);
        // A warning, not a failure: the empty schema still replaces the cached one below.
        if (tables == 0)
            a.notify(NotificationKind::Warning, "No tables visible on \"" + name + "\"",
                     "The connection succeeded but introspection returned no tables. The role used to connect may "
                     "lack USAGE on any schema or SELECT on any table. Grant the appropriate privileges and refresh.",
                     cx);
        if (WarehouseConnection* c = find()) {
            c->cached_schema = std::move(cache);
            a.refresh_file_tree(cx);
        }
        cx.notify();
    });
}

}  // namespace

// `pane` and `index` say where the tab was and `tab_id` which one it was, so a tab moved or closed
// since the menu opened makes this do nothing. The menu is closed in every case.
void VantorApp::refresh_query_result(size_t pane, size_t index, uint64_t tab_id, ui::Context<VantorApp>& cx) {
    panes.tab_context_menu.reset();
    cx.notify();
    if (pane >= workspace.panes.size() || index >= workspace.panes[pane].tabs.size()) return;
    const Tab& tab = workspace.panes[pane].tabs[index];
    // The menu acts only on the tab it was opened on.
    if (tab.id != tab_id || !tab.origin || !tab.sheet()) return;
    // Copies, so nothing below relies on the `tab` reference and the handle can travel with the
    // task.
    const QueryOrigin origin = *tab.origin;
    const SheetHandle sheet = *tab.sheet();
    auto conn = std::find_if(sql.connections.begin(), sql.connections.end(),
                             [&](const WarehouseConnection& c) { return c.id == origin.connection_id; });
    if (conn == sql.connections.end()) {
        // The id is shown as 16 hexadecimal digits, padded with zeros: 255 reads 00000000000000ff.
        notify(NotificationKind::Error, fmt::format("Connection {:016x} not found", origin.connection_id), std::nullopt,
               cx);
        return;
    }
    DispatchRequest request{0, 0, origin.sql, uuid_text(project.project_id), origin.connection_id};
    DispatchStart started = sql.dispatcher(*conn, request);
    // A refused dispatch returns before a generation is taken, so an earlier refresh of this sheet
    // still in flight stays the newest and can land.
    if (auto* error = std::get_if<WarehouseError>(&started)) {
        error_format::FormattedError card = error_format::describe_error("Dispatch failed", *error);
        notify_error(std::move(card.title), std::move(card.detail), cx);
        return;
    }
    workspace.panes[pane].tabs[index].loading = true;
    // The counter is shared, so a sheet may get 7, a schema refresh 8 and the same sheet 9. Gaps
    // do no harm, as only equality is tested.
    const uint64_t generation = ++query.warehouse_tasks.next_generation;
    // Must be recorded before the task is spawned, or the task would find no entry and drop its
    // own result. It overwrites the generation of an earlier refresh.
    query.warehouse_tasks.sheet_refreshes[sheet.id()] = generation;
    // The lambda's captures are const when it runs; through the shared pointer the receiver can
    // still be moved out. That empties it, so the lambda is good for one call.
    auto reply = std::make_shared<ui::OneshotReceiver<DispatchReply>>(
        std::move(std::get<ui::OneshotReceiver<DispatchReply>>(started)));
    cx.spawn([sheet, generation, reply](WeakApp self, ui::App& app) {
          // The lambda is no coroutine itself: it passes its captures as arguments, so the task
          // does not depend on the lambda staying alive.
          return finish_query_refresh(self, app, sheet, generation, std::move(*reply));
      }).detach();
}

void VantorApp::refresh_warehouse_schema(uint64_t connection_id, ui::Context<VantorApp>& cx) {
    auto conn = std::find_if(sql.connections.begin(), sql.connections.end(),
                             [&](const WarehouseConnection& c) { return c.id == connection_id; });
    // An unknown id is ignored without a notice, unlike in the query refresh.
    if (conn == sql.connections.end()) return;
    std::optional<ui::OneshotReceiver<IntrospectReply>> started = sql.introspector(*conn);
    // No back end is installed for the connection.
    if (!started) return;
    const uint64_t generation = ++query.warehouse_tasks.next_generation;
    // A second refresh of the same connection replaces the entry, which makes the first one's
    // reply stale.
    query.warehouse_tasks.schema_refreshes[connection_id] = generation;
    auto reply = std::make_shared<ui::OneshotReceiver<IntrospectReply>>(std::move(*started));
    cx.spawn([connection_id, generation, reply](WeakApp self, ui::App& app) {
          return finish_schema_refresh(self, app, connection_id, generation, std::move(*reply));
      }).detach();
}

}  // namespace vantorix
