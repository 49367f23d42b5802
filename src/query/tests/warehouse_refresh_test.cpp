// The warehouse tasks that land after the query, with a fake dispatcher and
// a fake introspector: result sheets, "Refresh query" in place and schema
// refreshes, each keeping the newest outcome whatever order they land in.
#include <gtest/gtest.h>

#include "sheetcore/dates.h"

#include <filesystem>

#include "datatable/editing/commit.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// Each fake call gives the app the receiving half of a one-shot channel and keeps the sending half
// in a vector. A test therefore decides when an answer arrives and in which order, and nothing
// lands until it sends and runs the dispatcher.
class WarehouseTasksTest : public testing::AppFixture {
protected:
    void SetUp() override { install_fakes(); }
    void install_fakes() {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            // The router ignores the query text and picks the first connection. c.at(0) throws on
            // an empty list, so run_warehouse_query needs at least one connection in place.
            a.sql.router = [](const std::vector<std::string>&, const std::vector<WarehouseConnection>& c, std::string_view) -> RouteOutcome {
                return route::Single{QueryTarget::connection(c.at(0).id)};
            };
            a.sql.dispatcher = [this](const WarehouseConnection&, const DispatchRequest& r) -> DispatchStart {
                // Recorded in the same call as the sender, so requests[i] and senders[i] belong to
                // the same dispatch.
                requests.push_back(r);
                auto [tx, rx] = ui::oneshot<DispatchReply>();
                // Held by pointer so that a test can destroy one sender with reset() and leave its
                // channel without an answer, while the indices of the others stay as they were.
                senders.push_back(std::make_shared<ui::OneshotSender<DispatchReply>>(std::move(tx)));
                return std::move(rx);
            };
            a.sql.introspector = [this](const WarehouseConnection&) -> std::optional<ui::OneshotReceiver<IntrospectReply>> {
                auto [tx, rx] = ui::oneshot<IntrospectReply>();
                schema_senders.push_back(std::make_shared<ui::OneshotSender<IntrospectReply>>(std::move(tx)));
                return std::move(rx);
            };
            // The same id 42 is used in the origin that staged() writes. A refresh finds its
            // connection through that origin, so the two must agree.
            a.sql.connections = {named_connection(42, "pg")};
        });
    }
    // Dropping the senders ends the channels still waiting for an answer. The dispatcher then runs
    // the waiting tasks to their end while the fixture's members still exist.
    void TearDown() override {
        senders.clear();
        schema_senders.clear();
        dispatcher->run_until_parked();
    }
    // A staged result file holding one row of `value`.
    StagedResult staged(const std::string& name, int value) {
        // The name becomes the file name, so one test must pass a different name for each file it
        // wants to tell apart; a repeated name would write over the earlier file.
        const fs::path p = dir / (name + ".parquet");
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            // The app's own query connection writes the Parquet file. The result is one column v
            // with one row, so staged("newer", 3) holds a single 3.
            auto done = a.query.query_conn->connection.execute(
                                      "COPY (SELECT " + std::to_string(value) + " AS v) TO '" + p.string() + "' (FORMAT PARQUET)");
            EXPECT_TRUE(done) << done.message();
        });
        // The origin repeats the text and the connection the fake query ran with. The refresh
        // tests expect this same text in the next request.
        return StagedResult{p.string(), QueryOrigin{"select v", 42, 0, ""}};
    }
    // Leaves the query in flight: one more entry in senders and no result yet. The caller answers
    // it through senders.back().
    void run_warehouse_query() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.ensure_query_tab(cx).editor.update(cx.app(), [](widgets::CodeInput& t, ui::Context<widgets::CodeInput>& tcx) {
                t.set_text("select v", tcx);
            });
            a.run_query(cx);
        });
    }
    // Copies the texts in list order, so back() is the newest card and the vector stays valid when
    // the notices change.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    // Row 0 of a dataset holds the column names, so the first value is at row 1. at() throws if
    // the sheet has no data row.
    std::string first_value(const Tab& t) const { return t.sheet()->read().data.dataset->rows.at(1).at(0); }
    // A result tab of the connection, as a finished query leaves it.
    void land_result(int value) {
        // Takes one sender, so in a test that begins with this call the query is senders[0] and
        // the first refresh is senders[1].
        run_warehouse_query();
        senders.back()->send(staged("first", value));
        dispatcher->run_until_parked();
    }
    void refresh_active() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Index and id are read together from the active tab, because refresh_query_result
            // checks that the index still names the tab with that id.
            const size_t i = a.workspace.panes[0].active;
            a.refresh_query_result(0, i, a.workspace.panes[0].tabs[i].id, cx);
        });
    }

    // Must be declared before dir, which is a reference into it: members are initialised in the
    // order of their declaration.
    testing::TestFolder folder{"vx-wh-"};
    const fs::path& dir = folder.path;
    std::vector<DispatchRequest> requests;
    std::vector<std::shared_ptr<ui::OneshotSender<DispatchReply>>> senders;
    std::vector<std::shared_ptr<ui::OneshotSender<IntrospectReply>>> schema_senders;
};

TEST_F(WarehouseTasksTest, QueryOutcomesBecomeSheetsOrCards) {
    run_warehouse_query();
    // The sender goes away without having sent anything, as with a worker that died. The app has
    // to turn the closed channel into a card instead of waiting on.
    senders.back().reset();
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Query worker stopped unexpectedly");

    run_warehouse_query();
    // The kind decides the wording: a cancelled query gets the fixed text below and an empty
    // detail, and "stopped by the user" is not shown.
    senders.back()->send(WarehouseError{"stopped by the user", WarehouseError::Kind::Cancelled});
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Query failed: cancelled");
    EXPECT_EQ(state().notices.notifications.back().detail, "");

    land_result(5);
    // Every run takes a number, whether or not it yields a sheet: the dropped run took Q1 and the
    // cancelled one Q2, so the first result is Q3.
    EXPECT_EQ(active()->name, "pg \u00b7 Q3");
    EXPECT_EQ(first_value(*active()), "5");
    EXPECT_EQ(active()->origin->connection_id, 42u);
}

TEST_F(WarehouseTasksTest, AResultForAClosedWindowIsDroppedWithItsFile) {
    run_warehouse_query();
    // Staged before the window is replaced, because the file is written through the current
    // window's connection.
    const StagedResult result = staged("orphan", 1);
    window = new_app_state(app);  // the first window's root object goes
    senders.back()->send(result);
    dispatcher->run_until_parked();
    // No sheet will ever read this file, so the task that receives the answer has to delete it, or
    // each window closed during a query would leave one behind.
    EXPECT_FALSE(fs::exists(result.parquet_path));
    // state() now reads the second window, which must not get a card about a query it did not
    // start.
    EXPECT_TRUE(state().notices.notifications.empty());
}

TEST_F(WarehouseTasksTest, RefreshReplacesTheDataInPlaceAndTheNewestWins) {
    land_result(1);
    const size_t before = names(0).size();
    refresh_active();
    // The second refresh starts while the first is still out. Both are dispatched, and which of
    // them counts is decided when they land.
    refresh_active();
    EXPECT_TRUE(active()->loading);
    // The query itself is senders[0], the older refresh senders[1] and the newer senders[2]. The
    // check has to stop the test here because the indices are used below.
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_EQ(requests.back().sql, "select v");
    EXPECT_EQ(requests.back().query_tab_id, 0u);
    // The newer refresh lands first, the older one after it.
    senders[2]->send(staged("newer", 3));
    dispatcher->run_until_parked();
    // The newest answer ends the loading state even though the older refresh has not answered yet.
    EXPECT_FALSE(active()->loading);
    const StagedResult older = staged("older", 2);
    senders[1]->send(older);
    dispatcher->run_until_parked();
    // The value 2 arrives last but belongs to the earlier request, so the 3 stays. Order of
    // request decides, not order of arrival.
    EXPECT_EQ(first_value(*active()), "3");
    // The losing answer is cleaned up with its file, since no sheet took it over.
    EXPECT_FALSE(fs::exists(older.parquet_path));
    EXPECT_EQ(names(0).size(), before);
    EXPECT_TRUE(state().project.dirty);
    EXPECT_TRUE(messages().empty());
}

TEST_F(WarehouseTasksTest, ARefreshWithoutItsConnectionOrOnAnotherTabDoesNothing) {
    land_result(1);
    // The tab keeps its origin when the connection is removed, so the refresh still knows the id
    // but finds nothing under it.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections.clear(); });
    refresh_active();
    // The id is printed as 16 hex digits: 42 is 2 * 16 + 10, hence 2a at the end.
    EXPECT_EQ(messages().back(), "Connection 000000000000002a not found");
    // A menu whose indices now name another tab.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The connection is put back so that its absence cannot be what stops the next two calls.
        a.sql.connections = {named_connection(42, "pg")};
        // Tab 1 exists, but its id plus 100 does not match. Without the id check the refresh would
        // run on whichever tab now sits at that index.
        a.refresh_query_result(0, 1, a.workspace.panes[0].tabs[1].id + 100, cx);
        // Here index and id agree, so the refusal has to rest on the tab itself having no
        // warehouse query to run.
        a.refresh_query_result(0, 0, a.workspace.panes[0].tabs[0].id, cx);
    });
    // The one sender is that of land_result; none of the three refreshes reached the dispatcher.
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_FALSE(state().panes.tab_context_menu);
}

TEST_F(WarehouseTasksTest, AFailedRefreshKeepsTheOldData) {
    land_result(1);
    refresh_active();
    // The warehouse reports success, but the file it names was never written. The failure
    // therefore comes while the result is being read, after the dispatch has ended well.
    senders.back()->send(StagedResult{(dir / "missing.parquet").string(), {}});
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Refresh failed: unable to parse error response");
    // The old rows may be given up only once the new file has been read, otherwise a failed
    // refresh would leave an empty sheet.
    EXPECT_EQ(first_value(*active()), "1");
    EXPECT_FALSE(active()->loading);
}

// A result tab closed with "Close" while its refresh runs comes back from
// the project tree with the refreshed rows, not stuck at "Loading…".
TEST_F(WarehouseTasksTest, ATabClosedDuringItsRefreshReopensWithTheNewRows) {
    land_result(1);
    // A result lands as a temporary tab. It is accepted first, so that closing it below moves it
    // to closed_tabs.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.accept_temporary_tab(0, a.workspace.panes[0].active, cx); });
    refresh_active();
    ASSERT_TRUE(active()->loading);
    // After this the tab is no longer in the pane, so the answer has to find it by identity among
    // the closed tabs; the index from the dispatch is stale.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, a.workspace.panes[0].active, cx); });
    senders.back()->send(staged("second", 2));
    dispatcher->run_until_parked();
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    const Tab& closed = state().workspace.closed_tabs[0];
    EXPECT_FALSE(closed.loading);
    EXPECT_EQ(first_value(closed), "2");
    EXPECT_TRUE(messages().empty());
}

TEST_F(WarehouseTasksTest, SchemaRefreshStoresTheNewestCacheAndWarnsWithoutTables) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Two reads are in flight at once; the second call is the newer one and its answer is the
        // one that has to stay.
        a.refresh_warehouse_schema(42, cx);
        a.refresh_warehouse_schema(42, cx);
    });
    ASSERT_EQ(schema_senders.size(), 2u);
    // A database without tables: the warning depends on tables, not on databases. The time 2 marks
    // this cache and 1 marks the older one, so fetched_at tells which was stored.
    WarehouseSchemaCache empty{{DatabaseSchema{"db", {}}}, sheetcore::datetime_from_seconds(2)};
    schema_senders[1]->send(empty);
    dispatcher->run_until_parked();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "No tables visible on \"pg\"");
    EXPECT_EQ(state().notices.notifications[0].kind, NotificationKind::Warning);
    EXPECT_EQ(state().notices.notifications[0].detail,
              "The connection succeeded but introspection returned no tables. The role used to connect may lack "
              "USAGE on any schema or SELECT on any table. Grant the appropriate privileges and refresh.");
    // An empty answer is stored all the same, as it is a valid reading of the schema.
    ASSERT_TRUE(state().sql.connections[0].cached_schema);
    EXPECT_EQ(state().sql.connections[0].cached_schema->fetched_at, sheetcore::datetime_from_seconds(2));
    // The older one lands late and is dropped.
    schema_senders[0]->send(WarehouseSchemaCache{{DatabaseSchema{"db", {TableSchema{"s", "t", {}}}}}, sheetcore::datetime_from_seconds(1)});
    dispatcher->run_until_parked();
    // The late cache does hold a table, but its request was older, so the stored time stays at 2
    // and no second card appears.
    EXPECT_EQ(state().sql.connections[0].cached_schema->fetched_at, sheetcore::datetime_from_seconds(2));
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(WarehouseTasksTest, SchemaFailuresNameTheConnection) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_warehouse_schema(42, cx); });
    // The error text is a JSON body. The card takes its message field, "denied", and leaves out
    // the code.
    schema_senders.back()->send(WarehouseError{R"({"code": 7, "message": "denied"})"});
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Schema refresh failed for \"pg\": denied");
    EXPECT_EQ(state().notices.notifications.back().detail, std::optional<std::string>("denied"));
    // Removed while reading: the quotes hold nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.refresh_warehouse_schema(42, cx);
        // Cleared after the read has started, so the name is missing when the failure is reported
        // and the card has to cope without it.
        a.sql.connections.clear();
    });
    schema_senders.back().reset();
    dispatcher->run_until_parked();
    EXPECT_EQ(messages().back(), "Schema refresh failed for \"\"");
    // Without a back end nothing starts.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections = {named_connection(7, "lite")};
        // The app's own introspector takes the place of the fake. This test has installed no back
        // end for id 7, so it has nothing to ask.
        a.sql.introspector = introspect_schema;
        a.refresh_warehouse_schema(7, cx);
    });
    EXPECT_EQ(schema_senders.size(), 2u);
}

// "Refresh query" on a warehouse result as the user reaches it, from the
// tab's menu: typed work in the result is only replaced once the user says
// so, as for a local result.
class WarehouseRefreshWindow : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // No router is needed here: a refresh goes to the connection named in the result's
            // origin, not to one chosen from the text.
            a.sql.dispatcher = [this](const WarehouseConnection&, const DispatchRequest& r) -> DispatchStart {
                requests.push_back(r);
                auto [tx, rx] = ui::oneshot<DispatchReply>();
                senders.push_back(std::make_shared<ui::OneshotSender<DispatchReply>>(std::move(tx)));
                return std::move(rx);
            };
            a.sql.connections = {named_connection(42, "pg")};
            // The result is loaded directly, without running a query, so requests is still empty
            // when a test begins.
            a.load_result_into_sheet(datatable::Dataset::from_rows("pg", {"v"}, {{"1"}}), "pg \u00b7 Q1", "select v",
                                     QueryOrigin{"select v", 42, 0, ""}, std::nullopt, cx);
        });
        // The tab needs a drawn frame before its bounds can be looked up and clicked.
        draw();
        tab = state().workspace.panes[0].tabs.size() - 1;
        // The handle goes on reading the same sheet after a refresh, which is how first_value()
        // sees data that was replaced in place.
        sheet = *state().workspace.panes[0].tabs[tab].sheet();
    }
    void TearDown() override {
        // The waiting tasks are ended before the base class takes the window down.
        senders.clear();
        dispatcher->run_until_parked();
        WindowFixture::TearDown();
    }
    void refresh_from_menu() {
        // The element id is made of the pane and the tab index, so tab has to stay the result's
        // index for the whole test.
        const std::string id = "ptab-0-" + std::to_string(tab);
        press(centre(id), ui::MouseButton::Right);
        release(centre(id), ui::MouseButton::Right);
        click("ctx-refresh-warehouse-query");
        draw();
    }
    // The result the warehouse sends back: one row of `value`.
    void land(int value) {
        // The value is part of the file name, so two calls with different values do not share a
        // file.
        const std::filesystem::path p = folder.path / ("staged" + std::to_string(value) + ".parquet");
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            auto done = a.query.query_conn->connection.execute("COPY (SELECT " + std::to_string(value) + " AS v) TO '" +
                                                                p.string() + "' (FORMAT PARQUET)");
            EXPECT_TRUE(done) << done.message();
        });
        senders.back()->send(StagedResult{p.string(), QueryOrigin{"select v", 42, 0, ""}});
        draw();
    }
    std::string first_value() { return sheet->read().cell_input_text(1, 0); }

    testing::TestFolder folder{"vx-whw-"};
    size_t tab = 0;
    std::optional<SheetHandle> sheet;
    std::vector<DispatchRequest> requests;
    std::vector<std::shared_ptr<ui::OneshotSender<DispatchReply>>> senders;
};

TEST_F(WarehouseRefreshWindow, AnEditedResultAsksFirstAndReRunsOnItsConnection) {
    ASSERT_EQ(first_value(), "1");
    // enter_cell_text gives back something that is true on failure, so false means the edit was
    // taken.
    sheet->update(app, [](DataTable& t, ui::Context<DataTable>&) { EXPECT_FALSE(datatable::enter_cell_text(t, 1, 0, "edited")); });
    draw();

    // Cancel: nothing is sent to the warehouse and the typed value stays.
    refresh_from_menu();
    ASSERT_TRUE(state().dialogs.pending_rerun);
    EXPECT_TRUE(win().bounds("rerun-confirm"));
    EXPECT_TRUE(requests.empty()) << "nothing runs before the answer";
    click("rerun-confirm-cancel");
    draw();
    EXPECT_FALSE(state().dialogs.pending_rerun);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(first_value(), "edited");

    // Re-run: the query goes to its own connection, and its answer replaces
    // the data in the same tab.
    refresh_from_menu();
    click("rerun-confirm-ok");
    draw();
    // One request in total: the cancelled round before it added none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sql, "select v");
    EXPECT_EQ(requests[0].connection_id, 42u);
    EXPECT_TRUE(state().workspace.panes[0].tabs[tab].loading);
    land(7);
    EXPECT_EQ(first_value(), "7");
    EXPECT_FALSE(state().workspace.panes[0].tabs[tab].loading);
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tab + 1) << "the result stays in its own tab";
}

TEST_F(WarehouseRefreshWindow, AnUneditedResultRunsAtOnce) {
    refresh_from_menu();
    // The result holds no typed value that could be lost, so the refresh starts without a
    // question.
    EXPECT_FALSE(state().dialogs.pending_rerun);
    ASSERT_EQ(requests.size(), 1u);
    land(9);
    EXPECT_EQ(first_value(), "9");
}

}  // namespace
}  // namespace vantorix
