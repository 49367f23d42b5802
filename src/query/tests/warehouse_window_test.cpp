// The SQL bar against a real PostgreSQL server, through the window: a new
// connection made in the dialog, its schema, a routed query whose rows land
// in a sheet, Stop, and the project saved and opened again with its
// connection live. Then Snowflake and BigQuery connections, whose back ends
// talk to the local fakes of those services, answering routed queries.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/bigquery/testing/fake_bigquery.h"
#include "configs/config_global.h"
#include "platform/core/log.h"
#include "platform/http/testing/test_keys.h"
#include "platform/runtime/clock.h"
#include "projectdef/tests/memory_secret_store.h"
#include "src/query/warehouse_runtime.h"
#include "snowflake-rest/testing/fake_snowflake.h"
#include "src/tests/project_fixture.h"
#include "warehouse/backends/bigquery/bigquery_backend.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/backends/snowflake/snowflake_backend.h"
#include "warehouse/backends/postgres/postgres_tls.h"
#include "warehouse/backends/sqlite/sqlite_backend.h"
#include "warehouse/tests/fake_backend.h"
#include "warehouse/testing/pg_test_server.h"

namespace vantorix {
namespace {

namespace pg = warehouse::testing;

// Uninstalls a test's warehouse back end when the test ends, however it ends.
struct BackendUninstall {
    uint64_t id;
    // An ASSERT returns from the test body at once and would skip an uninstall written at its end;
    // the destructor runs on that path too.
    ~BackendUninstall() { warehouse_backends()->uninstall(id); }
};

// Here the back ends do real work on the warehouse runtime, so a test cannot choose when an answer
// comes. It acts through the window by element id, then waits with settle_until for the state it
// expects.
class WarehouseWindow : public testing::ProjectFixture {
protected:
    void SetUp() override {
        // The base class comes first because the next two lines use app.
        ProjectFixture::SetUp();
        // Passwords go to a store in memory, so a project can be saved and opened again within one
        // test without touching the machine's own secret store.
        app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
        install_warehouse_global(app);
    }
    // Waits, on the test's thread, until the warehouse runtime's answers
    // have come back and `done` holds (a real server answers when it does;
    // nothing here asserts on time).
    template <class F>
    bool settle_until(F done) {
        // At most 3000 rounds with a pause of 10 ms, so about 30 seconds of sleep before giving
        // up. The bound only keeps a broken test from hanging.
        for (int i = 0; i < 3000; ++i) {
            // Settling comes before the check, so a condition that already holds returns without
            // any sleep, and the state it reads is up to date.
            settle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Returns false when the wait ran out. Callers wrap the call in ASSERT_TRUE and stream the
        // newest card, which usually tells why the answer did not come.
        return done();
    }
    // The click gives the field the focus that the simulated input goes to, so the field has to be
    // on screen. The tests use it on fields that are still empty.
    void type_field(const std::string& id, const std::string& text) {
        click(id);
        win().simulate_input(text);
        draw();
    }
    // The connection dialog, opened from the footer, filled in for a new
    // SQLite connection named `name` over the file `path`.
    void fill_new_sqlite(const std::string& name, const std::string& path) {
        // Leaves the footer open and the dialog filled in but not saved; the caller then presses
        // Save or Test. A caller must not click the footer button again.
        click("footer-db-btn");
        // The panel slides in, and a click aimed at an element still moving could miss it.
        settle_slides();
        click("warehouse-picker-button");
        click("warehouse-picker-new");
        // The kind is chosen before the fields are filled in, because the path field belongs to
        // the SQLite form.
        click("warehouse-kind-sqlite");
        type_field("warehouse-field-name", name);
        type_field("warehouse-field-sqlite_path", path);
    }
    // Replaces the whole text without going through the keyboard. It creates the query tab if
    // there is none yet.
    void set_query(const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            QueryTab& q = a.ensure_query_tab(cx);
            q.editor.update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                i.set_text(text, icx);
                // The cursor goes to the end so that type_in_query continues the text from there.
                i.set_cursor(text.size(), icx);
            });
            cx.notify();
        });
        settle();
        // The routing step runs after the frame that queued it.
        settle();
    }
    void run_with_keys() {
        // The click puts the focus in the editor, which is what receives the shortcut. It runs the
        // query even when the tab is already running one; stopping goes through the button.
        click("sql-editor");
        win().simulate_keystrokes("ctrl-enter");
        draw();
    }
    // Types `keys` at the end of the active query, as a keyboard would;
    // `take` then accepts the first completion, which must be `label`.
    void type_in_query(const std::string& keys) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The helpers address the first query tab, so they fit tests that work with a single
            // one.
            a.sql.query_tabs[0].editor.update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                // The cursor is moved to the end each time, so the typed keys extend the text
                // wherever an earlier click or completion left it.
                i.set_cursor(i.text().size(), icx);
                i.insert(keys, icx);
            });
        });
        // The completion list is worked out after the edit, so it can be read only once the window
        // has settled.
        settle();
    }
    void take(const std::string& label) {
        const auto& shown = state().sql.query_tabs[0].editor.read().completions();
        // A failed ASSERT here leaves this helper but not the test that called it. The tests
        // compare the whole query text afterwards, which shows a name that was not taken.
        ASSERT_TRUE(shown) << label;
        ASSERT_FALSE(shown->items.empty()) << label;
        // The label must be the first entry, not merely one of them, so this checks the ranking of
        // the list as well.
        ASSERT_EQ(shown->items[0].label, label);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.query_tabs[0].editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                // Accepts the selected entry. The editor adds quotes where the name needs them, so
                // the text inserted can differ from the label.
                i.confirm_completion(icx);
            });
        });
        settle();
    }
    // For text in which no name is to be completed: the list that the insertion may have opened is
    // closed again, so it cannot take part in the next step.
    void type_plain(const std::string& keys) {
        type_in_query(keys);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.query_tabs[0].editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                i.hide_completions(icx);
            });
        });
        settle();
    }
    // Looks in pane 0 only and returns nullptr when there is no such tab, which the waits rely on.
    // The pointer leads into the tab list and is valid only until that list changes, so fetch it
    // anew after each step that may open a tab.
    const Tab* tab_named(const std::string& name) {
        for (const Tab& t : state().workspace.panes[0].tabs)
            if (t.name == name) return &t;
        return nullptr;
    }

    // Shared with the app, so secrets written when a connection is saved are still there when the
    // project is opened again.
    std::shared_ptr<projectdef::testing::MemorySecretStore> store = std::make_shared<projectdef::testing::MemorySecretStore>();
};

// The numbered steps build on each other: the schema read in step 2 is what step 3 routes by, and
// the query stopped in step 5 uses up the number Q2 that step 6 counts on.
TEST_F(WarehouseWindow, ANewConnectionRunsRoutedQueriesStopsAndReopensLive) {
    std::string reason;
    // Null when no server can be used, with the cause in reason; the test is then skipped, not
    // failed.
    const pg::PgCluster* cluster = pg::pg_test_cluster(&reason);
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << reason;
    // Roles and databases belong to the whole server, so fixed names would collide with those of
    // another run.
    const std::string role = pg::unique_name("vx_bar_role"), db = pg::unique_name("vx_bar_db");
    // The password contains @, : and /, which separate the parts of a URL. It is meant to fail if
    // the dialog or the back end decodes the URL wrongly.
    ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE ROLE " + role + " LOGIN PASSWORD 'p@ss:1/x'"));
    ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE DATABASE " + db + " OWNER " + role));
    // The superuser creates the table, so its ownership has to be handed to the role, which
    // otherwise could not read it.
    ASSERT_TRUE(pg::superuser_exec(*cluster,
                                   "CREATE TABLE orders (id integer, customer_id integer); ALTER TABLE orders OWNER TO " +
                                       role + "; INSERT INTO orders VALUES (1, 10), (2, 20), (3, 30)",
                                   db));
    std::vector<std::string> warnings;
    // The sink writes into the local vector through a reference, so it must be taken off before
    // the vector goes away.
    platform::log::set_sink([&](std::string_view line) { warnings.emplace_back(line); });

    // 1. "+ new connection", PostgreSQL, the URL, Save.
    click("footer-db-btn");
    settle_slides();
    click("warehouse-picker-button");
    click("warehouse-picker-new");
    click("warehouse-kind-postgres");
    type_field("warehouse-field-name", "pg");
    // In a URL the password has to be percent-encoded: %40 is @, %3A is : and %2F is /, so
    // p%40ss%3A1%2Fx stands for p@ss:1/x. TLS is off because this is the server's plain port.
    type_field("warehouse-field-postgres_url", "postgres://" + role + ":p%40ss%3A1%2Fx@127.0.0.1:" +
                                                   std::to_string(cluster->plain.port) + "/" + db + "?sslmode=disable");
    click("warehouse-modal-save");
    // The dialog closes only when the settings were accepted; otherwise it stays open with its
    // error, which is printed here.
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    // Copied out, because opening the project in step 6 replaces the list of connections.
    const uint64_t id = state().sql.connections[0].id;

    // 2. The picker lists it and its schema arrives; Reconnect says so.
    ASSERT_TRUE(settle_until([&] { return state().sql.connections[0].cached_schema.has_value(); }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    click("warehouse-picker-button");
    EXPECT_EQ(win().text("warehouse-picker-" + std::to_string(id)), std::optional<std::string>("pg"));
    // The second click closes the picker again, so that it does not cover what is clicked next.
    click("warehouse-picker-button");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.reconnect_connection(0, cx); });
    EXPECT_EQ(messages().back(), "Reconnecting to 'pg'\u2026");
    // The condition holds at once, so this is a single round of settling that lets answers already
    // waiting come in.
    settle_until([&] { return true; });

    // 3. The badge shows the single route.
    set_query("SELECT * FROM orders ORDER BY id");
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(state().sql.query_tabs[0].routing_outcome);
    EXPECT_TRUE(std::holds_alternative<route::Single>(*state().sql.query_tabs[0].routing_outcome));
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 pg"));

    // 4. Ctrl+Enter: the sheet "pg · Q1" with the rows.
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("pg \u00b7 Q1") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    // The handle is copied because the tab it comes from may move when step 5 and step 6 change
    // the tab list.
    const SheetHandle result = *tab_named("pg \u00b7 Q1")->sheet();
    ASSERT_TRUE(result.read().data.dataset);
    // Row 0 holds the column names and the data begins at row 1, so cell (3, 1) is the customer_id
    // of the third order, 30.
    EXPECT_EQ(result.read().stored_value_text(0, 0), "id");
    EXPECT_EQ(result.read().stored_value_text(0, 1), "customer_id");
    EXPECT_EQ(result.read().stored_value_text(3, 1), "30");

    // 5. Stop during a long query: the entry and both staging paths go.
    set_query("SELECT pg_sleep(30) FROM orders");
    run_with_keys();
    // The dispatcher keeps its running queries under the id of the query tab.
    const uint64_t key = state().sql.query_tabs[0].id;
    ASSERT_TRUE(warehouse_backends()->dispatch.is_running(key));
    EXPECT_EQ(warehouse_backends()->dispatch.staging_paths().size(), 2u);
    EXPECT_EQ(win().text("sql-run-btn"), std::optional<std::string>("Stop query"));
    click("sql-run-btn");
    // Checked without waiting: Stop removes the entry and its staging paths at once and does not
    // wait for the server to confirm.
    EXPECT_FALSE(warehouse_backends()->dispatch.is_running(key));
    EXPECT_TRUE(warehouse_backends()->dispatch.staging_paths().empty());
    EXPECT_EQ(win().text("sql-run-btn"), std::optional<std::string>("Run query"));

    // 6. Saved and opened again: the connection is live without a password.
    const std::filesystem::path path = file("shop.vantor");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { (void)a.write_project_to_path(path, false, cx); });
    // The file is renamed into place once written whole.
    ASSERT_TRUE(settle_until([&] { return std::filesystem::exists(path); }));
    settle();
    // The old back end is removed first, so that one found under this id after opening must have
    // been built from the saved project and the stored password.
    warehouse_backends()->uninstall(id);
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(path, std::nullopt, cx); });
    // Connections come alive some time after the project is open, so this has to wait. The id is
    // the same as before because it is saved with the connection.
    ASSERT_TRUE(settle_until([&] { return warehouse_backends()->dispatch.backend(id) != nullptr; }));
    ASSERT_EQ(state().sql.connections.size(), 1u);
    EXPECT_TRUE(state().sql.connections[0].cached_schema) << "the schema is saved with the connection";
    click("footer-db-btn");
    settle_slides();
    set_query("SELECT * FROM orders");
    run_with_keys();
    // The stopped query took Q2; the counter was saved with the project.
    ASSERT_TRUE(settle_until([&] { return tab_named("pg \u00b7 Q3") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    EXPECT_EQ(tab_named("pg \u00b7 Q3")->sheet()->read().stored_value_text(0, 0), "id");
    platform::log::set_sink({});
    // Each line logged since the start of the test is searched, so a back end missing at any step
    // would show up here.
    for (const std::string& w : warnings) EXPECT_EQ(w.find("not available in this build"), std::string::npos) << w;
}


TEST_F(WarehouseWindow, SnowflakeAndBigQueryQueriesRunOnTheirBackEnds) {
    namespace sf = snowflake_rest::testing;
    namespace bq = platform::bigquery::testing;
    // Both services run on this hand-driven clock instead of the machine's.
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    // Account, user and key fingerprint must equal those in snow_config below, as the fake is set
    // up for exactly this login.
    sf::FakeSnowflake snow("xy12345.eu-west-1", "jdoe", "SHA256:fp");
    // The first answer says that the statement is still running, so the back end has to ask again
    // before it gets the columns and the two rows.
    snow.partition0 = {sf::running_answer(),
                       sf::json_answer(200, sf::first_partition_json({sf::column_json("ID", "fixed", 0),
                                                                      sf::column_json("NAME", "text")},
                                                                     sf::rows_json({{"1", "bolt"}, {"2", "nut"}}), 2, 1))};
    bq::FakeBigQuery big;
    // The same answer is given to each API call, whatever it asks: two columns and one row.
    big.api = [](const bq::ApiCall&) {
        return bq::json_answer(200, bq::query_response_json({{"n", "INT64"}, {"s", "STRING"}},
                                                            bq::string_rows_json({{"7", "seven"}}), std::nullopt));
    };
    warehouse::SnowflakeConfig snow_config;
    snow_config.account = "xy12345.eu-west-1";
    snow_config.user = "jdoe";
    snow_config.auth = warehouse::SnowflakeKeyPair{
        platform::SecretText(platform::http::testing::test_rsa_key().pkcs1_pem), "SHA256:fp"};
    const warehouse::BigQueryConfig big_config{"vx-test-project", platform::SecretText(big.key_json())};

    // Builds a connection whose schema is already cached, so the router knows its table and no
    // introspection is needed. The two tables have different names, which keeps each route
    // unambiguous.
    auto connection = [](uint64_t id, std::string name, projectdef::BackendKind kind, std::string table) {
        WarehouseSchemaCache cache;
        cache.databases.push_back(DatabaseSchema{"db", {TableSchema{"public", std::move(table), {{"id", "integer"}}}}});
        WarehouseConnection c = named_connection(id, std::move(name), std::move(cache));
        c.kind = kind;
        return c;
    };
    const uint64_t snow_id = 0x5f0001, big_id = 0x5f0002;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections = {connection(snow_id, "sf", projectdef::BackendKind::Snowflake, "parts"),
                             connection(big_id, "bq", projectdef::BackendKind::BigQuery, "events")};
        // Each connection carries the fingerprint of the very config its back end is built from,
        // so the two agree.
        a.sql.connections[0].credentials_fingerprint = warehouse::connection_fingerprint(snow_config);
        a.sql.connections[1].credentials_fingerprint = warehouse::connection_fingerprint(big_config);
        cx.notify();
    });
    // Installed directly, without the dialog, because the back end must talk to the fake service.
    // The id ties it to the connection set above.
    warehouse_backends()->install_backend(
        snow_id, std::make_shared<warehouse::snowflake::SnowflakeBackend>(snow_config, snow.service(clock)));
    warehouse_backends()->install_backend(
        big_id, std::make_shared<warehouse::bigquery::BigQueryBackend>(big_config, big.service(clock)));
    // Declared after snow and big, so these are destroyed before them: the back ends are
    // uninstalled while the fakes they talk to still exist.
    const BackendUninstall uninstall_snowflake{snow_id}, uninstall_bigquery{big_id};

    click("footer-db-btn");
    settle_slides();
    const struct {
        const char* sql;
        const char* badge;
        const char* sheet;
        std::vector<std::vector<std::string>> cells;
    } cases[] = {
        {"SELECT * FROM parts", "Auto \u00b7 sf", "sf \u00b7 Q1", {{"ID", "NAME"}, {"1", "bolt"}, {"2", "nut"}}},
        {"SELECT * FROM events", "Auto \u00b7 bq", "bq \u00b7 Q2", {{"n", "s"}, {"7", "seven"}}},
    };
    // The order matters: the number in a sheet's name counts the runs of all connections together,
    // so the second case is Q2 although it is the first on its own connection.
    for (const auto& c : cases) {
        set_query(c.sql);
        EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>(c.badge)) << c.sql;
        run_with_keys();
        ASSERT_TRUE(settle_until([&] { return tab_named(c.sheet) != nullptr; }))
            << c.sql << ": " << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
        // A copy of the handle, since the next round opens another tab and may move this one.
        const SheetHandle sheet = *tab_named(c.sheet)->sheet();
        for (size_t r = 0; r < c.cells.size(); ++r)
            for (size_t col = 0; col < c.cells[r].size(); ++col)
                EXPECT_EQ(sheet.read().stored_value_text(r, col), c.cells[r][col]) << c.sheet << " " << r << "," << col;
    }
    // The fakes collect the requests that broke their rules instead of failing on the spot, so the
    // lists are checked once both queries are through.
    EXPECT_EQ(snow.violations(), std::vector<std::string>{});
    EXPECT_EQ(big.violations(), std::vector<std::string>{});
}

// A query typed into the SQL bar and run with Ctrl+Enter: its rows are read
// into the result sheet off the window's thread, and the sheet shows every
// type as the warehouse stored it, NULLs as empty cells.
TEST_F(WarehouseWindow, AResultSheetShowsEveryTypeAsStored) {
    std::string reason;
    const pg::PgCluster* cluster = pg::pg_test_cluster(&reason);
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << reason;
    const std::string table = pg::unique_name("vx_types");
    // One ordinary row, one with NULL in all but the id, and one with extremes: 9007199254740993
    // is 2^53 + 1, which a double cannot hold, and 2147483647 is the largest int4. The text of the
    // last row has quotes, a comma and letters outside ASCII.
    ASSERT_TRUE(pg::superuser_exec(
        *cluster, "CREATE TABLE " + table +
                      " (id int8, small int4, amount numeric(12,3), ratio float8, label text, day date, "
                      "at timestamp, ok boolean); INSERT INTO " + table +
                      " VALUES (1, -7, 1234.500, 0.25, 'plain', '2024-02-29', '2024-02-29 13:45:07', true), "
                      "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                      "(9007199254740993, 2147483647, -0.001, -1.5e-7, 'ünï \"quoted\", comma', '1999-12-31', "
                      "'1999-12-31 23:59:59', false)"));

    const uint64_t id = 0x5f0003;
    warehouse::PostgresConfig config;
    config.host = "127.0.0.1";
    config.port = cluster->plain.port;
    config.database = "postgres";
    config.user = cluster->superuser;
    config.password = platform::SecretText(cluster->superuser_password);
    config.sslmode = warehouse::SslMode::Disable;
    // The back end goes in under the id that the connection below uses; the routed query reaches
    // the server only if the two match.
    warehouse_backends()->install_backend(id, std::make_shared<warehouse::postgres::PostgresBackend>(config));
    const BackendUninstall uninstall{id};
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        WarehouseSchemaCache cache;
        // One column is enough here: the cache serves to route by table name, while the eight
        // columns of the sheet come from the result itself.
        cache.databases.push_back(DatabaseSchema{"postgres", {TableSchema{"public", table, {{"id", "bigint"}}}}});
        a.sql.connections = {named_connection(id, "pg", std::move(cache))};
        a.sql.connections[0].kind = projectdef::BackendKind::Postgres;
        cx.notify();
    });

    click("footer-db-btn");
    settle_slides();
    // Without the ORDER BY the server may return the rows in any order, and the cells below are
    // compared by position.
    set_query("SELECT * FROM " + table + " ORDER BY id");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 pg"));
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("pg \u00b7 Q1") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    // A reference into the tab list. It stays valid because no tab is opened or closed from here
    // to the end of the test.
    const Tab& tab = *tab_named("pg \u00b7 Q1");
    EXPECT_EQ(state().workspace.panes[0].tabs[state().workspace.panes[0].active].id, tab.id) << "the result is active";
    EXPECT_TRUE(tab.temporary);
    EXPECT_EQ(tab.origin->connection_id, id);
    const DataTable& sheet = tab.sheet()->read();
    ASSERT_TRUE(sheet.data.dataset);
    EXPECT_FALSE(sheet.data.dataset->lazy_source) << "a small result is held in memory";
    // As it should appear: amount keeps its three decimals (1234.500), -1.5e-7 is written with a
    // two-digit exponent, a timestamp has a T between date and time, and NULL is an empty text.
    const std::vector<std::vector<std::string>> cells = {
        {"id", "small", "amount", "ratio", "label", "day", "at", "ok"},
        {"1", "-7", "1234.500", "0.25", "plain", "2024-02-29", "2024-02-29T13:45:07", "true"},
        {"2", "", "", "", "", "", "", ""},
        {"9007199254740993", "2147483647", "-0.001", "-1.5e-07", "ünï \"quoted\", comma", "1999-12-31",
         "1999-12-31T23:59:59", "false"},
    };
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            EXPECT_EQ(sheet.stored_value_text(r, c), cells[r][c]) << r << "," << c;
    EXPECT_EQ(sheet.stored_value_text(4, 0), "") << "no row past the result's";
    // The count includes the row of column names: 1 + 3 = 4.
    EXPECT_EQ(sheet.data.dataset->total_rows, 4u);
    // PostgreSQL's staging keeps integers, doubles and booleans typed and
    // writes numerics, dates and timestamps as their texts.
    EXPECT_EQ(sheet.data.dataset->column_types,
              (std::vector<std::string>{"BIGINT", "INTEGER", "VARCHAR", "DOUBLE", "VARCHAR", "VARCHAR", "VARCHAR",
                                        "BOOLEAN"}));
    // The kinds follow the stored types above, so amount is Text although it was numeric in the
    // table; that is what keeps its trailing zeros.
    const std::vector<datatable::ColumnKind> kinds = {
        datatable::ColumnKind::Integer, datatable::ColumnKind::Integer, datatable::ColumnKind::Text,
        datatable::ColumnKind::Float,   datatable::ColumnKind::Text,    datatable::ColumnKind::Text,
        datatable::ColumnKind::Text,    datatable::ColumnKind::Boolean};
    EXPECT_EQ(sheet.data.dataset->column_kinds, kinds);
    // The text after << is built only when the check fails, so back() is not called on an empty
    // list.
    EXPECT_TRUE(state().notices.notifications.empty()) << state().notices.notifications.back().message;
}

// A SQLite connection made in the dialog with its file's path; a query
// whose names need quotes, put together from completions, runs on it, and
// its rows land in the sheet as the file holds them (python3's sqlite3 read
// the same values back: 0.1, 0.30000000000000004, 9007199254740993,
// -9223372036854775808, 1234.5, 12).
TEST_F(WarehouseWindow, ASqliteQueryBuiltFromCompletionsRunsAndKeepsEveryValue) {
    const std::filesystem::path file_path = file("shop.db");
    sqlite3* db = nullptr;
    // Opening a path that does not exist creates the database file.
    ASSERT_EQ(sqlite3_open(file_path.c_str(), &db), SQLITE_OK);
    // The values are picked for what a conversion could damage: an integer beyond 2^53, the
    // smallest 64-bit integer, and 0.1 + 0.2, which is 0.30000000000000004 as a double. There are
    // also a line break, a tab and quotes inside texts, and a row of NULLs.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE \"order items\" (\"unit price\" REAL, \"big id\" INTEGER, note TEXT, day DATE, "
                           "amount NUMERIC); INSERT INTO \"order items\" VALUES "
                           "(0.1, 9007199254740993, 'line one' || char(10) || 'line two', '2024-02-29', 1234.5), "
                           "(NULL, NULL, NULL, NULL, NULL), "
                           "(0.1 + 0.2, -9223372036854775808, 'tab' || char(9) || 'here, \"q\"', '1999-12-31', 12);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    fill_new_sqlite("lite", file_path.string());
    click("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    const uint64_t id = state().sql.connections[0].id;
    // The id exists only once the dialog has been saved, so the guard cannot be set up earlier.
    const BackendUninstall uninstall{id};
    // The names offered by the completion list come from the schema, so typing has to wait for it.
    ASSERT_TRUE(settle_until([&] { return state().sql.connections[0].cached_schema.has_value(); }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);

    // Typed bit by bit, each name taken from the completion list.
    set_query("SELECT ");
    type_in_query("un");
    take("unit price");
    type_plain(", ");
    // This prefix begins with a quote typed by the user. Taking the completion replaces it, quote
    // included, so the text ends up with one pair of quotes around the name and not two.
    type_in_query("\"bi");
    take("big id");
    type_plain(", note, day, amount FROM ");
    type_in_query("ord");
    take("order items");
    // The rowid follows the order of insertion here, which gives the rows a fixed order without
    // sorting by a column that holds NULL.
    type_plain(" ORDER BY rowid");
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(),
              "SELECT \"unit price\", \"big id\", note, day, amount FROM \"order items\" ORDER BY rowid");
    settle();
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 lite"));
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("lite \u00b7 Q1") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    const DataTable& sheet = tab_named("lite \u00b7 Q1")->sheet()->read();
    // NUMERIC keeps 12 as an integer, so it is shown as "12" and not "12.0", while 1234.5 keeps
    // its fraction.
    const std::vector<std::vector<std::string>> cells = {
        {"unit price", "big id", "note", "day", "amount"},
        {"0.1", "9007199254740993", "line one\nline two", "2024-02-29", "1234.5"},
        {"", "", "", "", ""},
        {"0.30000000000000004", "-9223372036854775808", "tab\there, \"q\"", "1999-12-31", "12"},
    };
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            EXPECT_EQ(sheet.stored_value_text(r, c), cells[r][c]) << r << "," << c;
    EXPECT_EQ(sheet.stored_value_text(4, 0), "") << "no row past the result's";
    EXPECT_TRUE(state().notices.notifications.empty()) << state().notices.notifications.back().message;

    // A text that names no table runs where the tab last ran, as the badge says.
    set_query("SELECT 41 + 1 AS answer");
    // The text names no table to route by, so the earlier run of this tab decides.
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 lite"));
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("lite \u00b7 Q2") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    EXPECT_EQ(tab_named("lite \u00b7 Q2")->sheet()->read().stored_value_text(1, 0), "42");
}

// Ctrl+Enter pressed again while the tab's query still runs, then Stop: the
// earlier run is superseded rather than left running out of Stop's reach,
// so both end cancelled and no result sheet opens after the user stopped.
TEST_F(WarehouseWindow, RunningATabAgainSupersedesItsRunningQuerySoStopEndsBoth) {
    const std::filesystem::path file_path = file("week.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_path.c_str(), &db), SQLITE_OK);
    // The table is there for routing: the query has to name something that the connection's schema
    // knows. Its single row leaves the endless series as the only source of work.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE customers (id INTEGER, name TEXT); INSERT INTO customers VALUES (1, 'Zoë');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    fill_new_sqlite("week", file_path.string());
    click("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    const uint64_t id = state().sql.connections[0].id;
    const BackendUninstall uninstall{id};
    ASSERT_TRUE(settle_until([&] { return state().sql.connections[0].cached_schema.has_value(); }));

    // A count over an endless series: it runs until it is stopped.
    set_query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM customers JOIN c ON 1 = 1");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 week"));
    // Both runs belong to the same tab, so they share this key, and the second takes the place of
    // the first in the dispatcher.
    const uint64_t key = state().sql.query_tabs[0].id;
    run_with_keys();
    ASSERT_TRUE(warehouse_backends()->dispatch.is_running(key));
    run_with_keys();
    ASSERT_TRUE(warehouse_backends()->dispatch.is_running(key));
    // Still one entry after two runs: the earlier was replaced, not joined by another.
    EXPECT_EQ(warehouse_backends()->dispatch.running_count(), 1u);
    click("sql-run-btn");
    // Checked without a wait, as the entry goes when the button is pressed; the cancelled answers
    // come later.
    EXPECT_FALSE(warehouse_backends()->dispatch.is_running(key));

    // Both runs answer, each as cancelled.
    auto cancelled = [&] {
        size_t n = 0;
        // Counts cards, not queries, so it reaches 2 only when each run has reported its own end.
        for (const auto& note : state().notices.notifications)
            if (note.message.find("cancelled") != std::string::npos) ++n;
        return n;
    };
    // Had the first run been left out of Stop's reach, it would not answer and this wait would run
    // out at 1.
    EXPECT_TRUE(settle_until([&] { return cancelled() == 2; }))
        << cancelled() << " of the two runs ended cancelled";
    // Searches for the name without its number, so a sheet from either run would be found.
    for (const Tab& t : state().workspace.panes[0].tabs)
        EXPECT_EQ(t.name.find("week \u00b7 Q"), std::string::npos) << "a stopped query opened " << t.name;
}

// PostgreSQL folds names written without quotes to lower case: a table and
// a column made with capitals are completed quoted, and the query built from
// them runs; a lower-case column stays bare.
TEST_F(WarehouseWindow, PostgresNamesWithCapitalsAreCompletedQuotedAndRun) {
    std::string reason;
    const pg::PgCluster* cluster = pg::pg_test_cluster(&reason);
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << reason;
    // A database of its own, so that the schema holds just this table and no table of another test
    // can come first in the completion list.
    const std::string db = pg::unique_name("vx_case_db");
    ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE DATABASE " + db));
    // Quoted at creation, so the server keeps the capitals; the column id has nothing to preserve
    // and needs no quotes.
    ASSERT_TRUE(pg::superuser_exec(*cluster,
                                   "CREATE TABLE \"Orders\" (\"createdAt\" int, id int); "
                                   "INSERT INTO \"Orders\" VALUES (20240229, 1)",
                                   db));
    const uint64_t id = 0x5f0006;
    warehouse::PostgresConfig config;
    config.host = "127.0.0.1";
    config.port = cluster->plain.port;
    config.database = db;
    config.user = cluster->superuser;
    config.password = platform::SecretText(cluster->superuser_password);
    config.sslmode = warehouse::SslMode::Disable;
    warehouse_backends()->install_backend(id, std::make_shared<warehouse::postgres::PostgresBackend>(config));
    const BackendUninstall uninstall{id};
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections = {named_connection(id, "pg", WarehouseSchemaCache{})};
        // Emptied again so that the wait below ends when the schema has really been read, and not
        // at once on the empty cache.
        a.sql.connections[0].cached_schema.reset();
        a.sql.connections[0].kind = projectdef::BackendKind::Postgres;
        // Reconnecting the connection at index 0 starts the schema read that the next wait needs;
        // the back end must already be installed by then.
        a.reconnect_connection(0, cx);
    });
    ASSERT_TRUE(settle_until([&] { return state().sql.connections[0].cached_schema.has_value(); }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);

    click("footer-db-btn");
    settle_slides();
    set_query("SELECT ");
    // The prefixes follow the names as a user would begin them. Each is replaced by the full name,
    // quoted only where lower-casing would change it.
    type_in_query("cr");
    take("createdAt");
    type_plain(", ");
    type_in_query("i");
    take("id");
    type_plain(" FROM ");
    type_in_query("Or");
    take("Orders");
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(), "SELECT \"createdAt\", id FROM \"Orders\"");
    settle();
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 pg"));
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("pg \u00b7 Q1") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    const DataTable& sheet = tab_named("pg \u00b7 Q1")->sheet()->read();
    EXPECT_EQ(sheet.stored_value_text(0, 0), "createdAt");
    // The first data row is row 1. The value is a plain integer here, not a date, and is shown
    // unchanged.
    EXPECT_EQ(sheet.stored_value_text(1, 0), "20240229");
    EXPECT_EQ(sheet.stored_value_text(1, 1), "1");
}

// The dialog's Test tries the settings as typed: a file that is not there, a
// wrong port or a wrong password answers in the dialog with a text that
// begins "Test connection: " and never holds the password; the inputs keep
// what was typed, and nothing is stored until Save.
TEST_F(WarehouseWindow, TheDialogsTestAnswersInTheDialogAndKeepsWhatWasTyped) {
    const std::filesystem::path file_path = file("parts.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE parts(id INTEGER);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Replaces the whole content of a field, where type_field would type into what is already
    // there. The settling afterwards lets the dialog react to the change.
    auto set_field = [&](const std::string& key, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.modal.inputs.at(key).update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(text, tcx);
            });
        });
        settle();
    };
    // Presses Test, waits until the dialog is no longer testing and returns its error and status
    // texts. A text that is not on screen comes back empty, so exactly one of the two is expected
    // to be set.
    auto test = [&] {
        click("warehouse-modal-test");
        EXPECT_TRUE(settle_until([&] { return !state().sql.modal.testing; }));
        return std::pair{win().text("warehouse-modal-error"), win().text("warehouse-modal-status")};
    };

    // The folder exists but the file does not, so a Test that created a missing database would
    // wrongly succeed here.
    const std::string missing = (file_path.parent_path() / "no-such.db").string();
    fill_new_sqlite("lite", missing);
    {
        auto [error, status] = test();
        // rfind with position 0 matches only at the very start, so this checks a prefix. With no
        // error on screen the text is empty and the check fails.
        EXPECT_EQ(error.value_or("").rfind("Test connection: ", 0), 0u) << error.value_or("(none)");
        EXPECT_FALSE(status);
    }
    EXPECT_TRUE(state().sql.modal.open());
    EXPECT_EQ(win().text("warehouse-field-sqlite_path"), std::optional<std::string>(missing));
    EXPECT_EQ(win().text("warehouse-field-name"), std::optional<std::string>("lite"));
    EXPECT_TRUE(state().sql.connections.empty()) << "a test stores nothing";

    // Only the path is changed; the dialog stays open and keeps the name from before.
    set_field("sqlite_path", file_path.string());
    {
        auto [error, status] = test();
        EXPECT_FALSE(error) << *error;
        EXPECT_EQ(status, std::optional<std::string>("Test connection: connected"));
    }
    EXPECT_TRUE(state().sql.connections.empty());
    // "connected" went with the settings it tried.
    set_field("sqlite_path", missing);
    // Once a setting is edited the old answer no longer describes what is in the fields, so it has
    // to disappear even before the next Test.
    EXPECT_FALSE(win().text("warehouse-modal-status"));
    set_field("sqlite_path", file_path.string());
    click("warehouse-modal-cancel");
    EXPECT_FALSE(state().sql.modal.open());

    // The PostgreSQL part comes last, so the SQLite part above has been checked even where no
    // server is available.
    std::string reason;
    const pg::PgCluster* cluster = pg::pg_test_cluster(&reason);
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << reason;
    const std::string role = pg::unique_name("vx_test_role");
    ASSERT_TRUE(pg::superuser_exec(*cluster, "CREATE ROLE " + role + " LOGIN PASSWORD 'Right-Pw-7'"));
    // The footer is still open from fill_new_sqlite, so only the picker has to be opened again.
    click("warehouse-picker-button");
    click("warehouse-picker-new");
    click("warehouse-kind-postgres");
    type_field("warehouse-field-name", "pg");
    const std::string port = std::to_string(cluster->plain.port);
    // A wrong password, a port where the server does not listen, and the right settings. The
    // failing ones come first, so the last also shows that an old error is cleared.
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"postgres://" + role + ":Wrong-Pw-7@127.0.0.1:" + port + "/postgres?sslmode=disable", false},
        {"postgres://" + role + ":Wrong-Pw-7@127.0.0.1:1/postgres?sslmode=disable", false},
        {"postgres://" + role + ":Right-Pw-7@127.0.0.1:" + port + "/postgres?sslmode=disable", true},
    };
    for (const auto& c : cases) {
        set_field("postgres_url", c.url);
        auto [error, status] = test();
        if (c.ok) {
            // The dereference of error is reached only when the check fails, and then there is an
            // error to print.
            EXPECT_FALSE(error) << c.url << ": " << *error;
            EXPECT_EQ(status, std::optional<std::string>("Test connection: connected")) << c.url;
        } else {
            EXPECT_EQ(error.value_or("").rfind("Test connection: ", 0), 0u) << c.url << ": " << error.value_or("(none)");
            // The URL holds the password, so an error that quoted the URL as typed would show it
            // in the dialog.
            EXPECT_EQ(error.value_or("").find("Wrong-Pw-7"), std::string::npos) << *error;
            EXPECT_FALSE(status) << c.url;
        }
        EXPECT_EQ(win().text("warehouse-field-postgres_url"), std::optional<std::string>(c.url));
    }
    // Holds even after a Test that connected: only Save adds a connection.
    EXPECT_TRUE(state().sql.connections.empty());
}

// A query whose result has no rows opens a sheet of its columns alone; a
// back end that ends its result without any batch gives an error card that
// says so, and no sheet.
TEST_F(WarehouseWindow, AResultWithoutRowsOpensItsColumnsAndOneWithoutBatchesSaysSo) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vx-sqlbar-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
    // buffer and not a constant string.
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    const std::filesystem::path file = dir / "parts.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The only row has id 1, so the condition id > 1 below matches none, while the columns are
    // still known.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE parts(id INTEGER, name TEXT); INSERT INTO parts VALUES (1, 'bolt');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const uint64_t lite_id = 0x5f0004, void_id = 0x5f0005;
    warehouse_backends()->install_backend(
        lite_id, std::make_shared<warehouse::sqlite::SqliteBackend>(warehouse::SqliteConfig{file.string()}));
    // Nothing is set up on this fake, so its result ends without a batch, which also means without
    // column names.
    warehouse_backends()->install_backend(void_id, std::make_shared<warehouse::faketest::FakeBackend>());
    // Removes what the test set up on every way out, including an early return from ASSERT. The
    // back ends go first and the folder after them, since the SQLite one reads a file in it.
    struct Cleanup {
        uint64_t a, b;
        std::filesystem::path dir;
        ~Cleanup() {
            warehouse_backends()->uninstall(a);
            warehouse_backends()->uninstall(b);
            std::filesystem::remove_all(dir);
        }
    } cleanup{lite_id, void_id, dir};
    // The table in the cache is what the router goes by. For the second connection it exists in
    // the cache alone, which is enough, as its back end is a fake.
    auto connection = [](uint64_t id, std::string name, std::string table) {
        WarehouseSchemaCache cache;
        cache.databases.push_back(DatabaseSchema{"main", {TableSchema{"", std::move(table), {{"id", "INTEGER"}}}}});
        WarehouseConnection c = named_connection(id, std::move(name), std::move(cache));
        c.kind = projectdef::BackendKind::Sqlite;
        return c;
    };
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections = {connection(lite_id, "lite", "parts"), connection(void_id, "void", "nothing")};
        cx.notify();
    });

    click("footer-db-btn");
    settle_slides();
    set_query("SELECT id, name FROM parts WHERE id > 1");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 lite"));
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("lite \u00b7 Q1") != nullptr; }))
        << (state().notices.notifications.empty() ? "" : state().notices.notifications.back().message);
    const DataTable& sheet = tab_named("lite \u00b7 Q1")->sheet()->read();
    EXPECT_EQ(sheet.stored_value_text(0, 0), "id");
    EXPECT_EQ(sheet.stored_value_text(0, 1), "name");
    // Reading past the last row gives an empty text, so the row count below is what tells a
    // missing row from a row of empty values.
    EXPECT_EQ(sheet.stored_value_text(1, 0), "") << "no row under the header";
    ASSERT_TRUE(sheet.data.dataset);
    EXPECT_EQ(sheet.data.dataset->total_rows, 1u) << "the header row alone";
    EXPECT_TRUE(state().notices.notifications.empty()) << state().notices.notifications.back().message;

    // Counted before the second query, so that a sheet opened by it would be noticed whatever its
    // name.
    const size_t tabs = state().workspace.panes[0].tabs.size();
    set_query("SELECT * FROM nothing");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 void"));
    run_with_keys();
    // The list was empty after the first query, so the card that ends this wait can only come from
    // the second.
    ASSERT_TRUE(settle_until([&] { return !state().notices.notifications.empty(); }));
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.kind, NotificationKind::Error);
    EXPECT_EQ(card.message.rfind("Query failed", 0), 0u) << card.message;
    // The detail states the cause in full; the message is compared by its beginning alone.
    EXPECT_EQ(card.detail.value_or(""),
              "warehouse query: the back end ended its result without sending any batch (no columns, no rows)");
    EXPECT_EQ(state().workspace.panes[0].tabs.size(), tabs) << "no sheet for a result that never came";
}

// A sheet whose columns are named like SQL keywords: the names taken from
// the completion list come in quoted, so the query runs and reads the
// columns; "order" bare was a syntax error, and "null" bare read as NULL in
// every row, an empty column in silence.
TEST_F(WarehouseWindow, KeywordColumnsTakenFromCompletionRunAndReadTheirValues) {
    const std::filesystem::path json = file("stock.json");
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before the app opens it.
    std::ofstream(json, std::ios::binary)
        << R"([{"order": "bolt", "null": "x", "qty": 3}, {"order": "nut", "null": null, "qty": 5}])";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(json, cx); });
    // The sheet takes its name from the file without the extension, and that is the name the query
    // uses as its table.
    ASSERT_TRUE(settle_until([&] { return tab_named("stock") != nullptr; }))
        << names().back() << (messages().empty() ? "" : messages().back());
    click("footer-db-btn");
    settle_slides();
    set_query("SELECT ");
    // The prefix also fits the keyword ORDER. take demands that the column comes first in the
    // list.
    type_in_query("or");
    take("order");
    type_plain(", ");
    type_in_query("nu");
    take("null");
    // The sheet's name is typed with its quotes already in place; the test is about the columns.
    type_plain(", qty FROM \"stock\" ORDER BY qty");
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(),
              "SELECT \"order\", \"null\", qty FROM \"stock\" ORDER BY qty");
    run_with_keys();
    // A query over sheets runs locally and is done after settling, so there is no wait as for a
    // warehouse. Its result is named Temp with a number instead of a connection.
    settle();
    ASSERT_TRUE(tab_named("Temp 1")) << (messages().empty() ? "" : messages().back());
    const DataTable& sheet = tab_named("Temp 1")->sheet()->read();
    // The "x" is the telling cell: had null been read as a keyword, both rows would be empty
    // there. The empty one in the second row is a real null of the file.
    const std::vector<std::vector<std::string>> cells = {
        {"order", "null", "qty"}, {"bolt", "x", "3"}, {"nut", "", "5"}};
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            EXPECT_EQ(sheet.stored_value_text(r, c), cells[r][c]) << r << "," << c;
    EXPECT_TRUE(messages().empty()) << messages().back();
}


// The same query run again after its data changed, each result read as a
// Data View (a threshold of 0 makes every result one): the first sheet
// keeps the rows of its own run. Both runs landed on one staging name, so
// the second replaced the file the first sheet reads, which then gave the
// newer rows under the older name (SQL over "lite · Q1" answered 2, 10);
// a "Refresh query" of the first then landed on the second's file too.
TEST_F(WarehouseWindow, AnEarlierResultKeepsItsRowsWhenItsQueryRunsAgain) {
    // Must be in place before the first query runs, as it decides how each result is read.
    configs::Config config = configs::Config::defaults();
    config.spreadsheet_threshold = 0;
    configs::install_config(app, std::move(config));
    const std::filesystem::path file_path = file("stock.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    fill_new_sqlite("lite", file_path.string());
    click("warehouse-modal-save");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    const BackendUninstall uninstall{state().sql.connections[0].id};
    ASSERT_TRUE(settle_until([&] { return state().sql.connections[0].cached_schema.has_value(); }));

    // The text stays the same for both runs, which is the case where their staging files could end
    // up under one name.
    set_query("SELECT v FROM t ORDER BY v");
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("lite \u00b7 Q1") != nullptr; }))
        << (messages().empty() ? "" : messages().back());
    // Such a sheet reads its rows from the staged file when they are needed, so a change to that
    // file would change what the sheet shows.
    ASSERT_TRUE(tab_named("lite \u00b7 Q1")->sheet()->read().data.dataset->lazy_source) << "a Data View";
    // From 1, 2, 3 the 3 is deleted and the 1 becomes 10. The second run therefore sees 2 and 10,
    // and the two results differ in both count and values.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE v = 3; UPDATE t SET v = 10 WHERE v = 1;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    run_with_keys();
    ASSERT_TRUE(settle_until([&] { return tab_named("lite \u00b7 Q2") != nullptr; }))
        << (messages().empty() ? "" : messages().back());

    // Each result read back through SQL, as the user reads a sheet.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.query_tabs[0].pinned_target = QueryTarget::local(); });
    const struct {
        const char* sheet;
        const char* result;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"lite \u00b7 Q1", "Temp 1", {{"v"}, {"1"}, {"2"}, {"3"}}},
        {"lite \u00b7 Q2", "Temp 2", {{"v"}, {"2"}, {"10"}}},
    };
    // Each query opens a further temporary result, so the numbers in the Temp names depend on the
    // order of the cases.
    for (const auto& c : cases) {
        set_query(std::string("SELECT v FROM \"") + c.sheet + "\" ORDER BY v");
        run_with_keys();
        settle();
        ASSERT_TRUE(tab_named(c.result)) << c.sheet << ": " << (messages().empty() ? "" : messages().back());
        EXPECT_EQ(tab_named(c.result)->sheet()->read().data.dataset->rows, c.rows) << c.sheet;
    }
    // Three rows and the row of column names, as on the first run.
    EXPECT_EQ(tab_named("lite \u00b7 Q1")->sheet()->read().data.dataset->total_rows, 4u);

    // "Refresh query" on the first result brings it the rows of now, and
    // leaves the second with its own.
    ASSERT_EQ(sqlite3_open(file_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (99);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::vector<Tab>& tabs = state().workspace.panes[0].tabs;
    // The menu is opened through the tab's element id, which needs the index. The tab is looked up
    // by name because the position depends on the tabs opened before it.
    const size_t q1 = size_t(std::find_if(tabs.begin(), tabs.end(), [](const Tab& t) { return t.name == "lite \u00b7 Q1"; }) -
                             tabs.begin());
    const std::string id = "ptab-0-" + std::to_string(q1);
    press(centre(id), ui::MouseButton::Right);
    release(centre(id), ui::MouseButton::Right);
    click("ctx-refresh-warehouse-query");
    // The wait below asks for loading to be false, which would hold at once if the refresh had not
    // begun.
    ASSERT_TRUE(tab_named("lite \u00b7 Q1")->loading) << "the refresh started";
    ASSERT_TRUE(settle_until([&] { return !tab_named("lite \u00b7 Q1")->loading; }));
    // The first result now holds 2, 10 and the new 99. The second was not refreshed, so it must
    // still give 2 and 10.
    const struct {
        const char* sheet;
        const char* result;
        std::vector<std::vector<std::string>> rows;
    } refreshed[] = {
        {"lite \u00b7 Q1", "Temp 3", {{"v"}, {"2"}, {"10"}, {"99"}}},
        {"lite \u00b7 Q2", "Temp 4", {{"v"}, {"2"}, {"10"}}},
    };
    for (const auto& c : refreshed) {
        set_query(std::string("SELECT v FROM \"") + c.sheet + "\" ORDER BY v");
        run_with_keys();
        settle();
        ASSERT_TRUE(tab_named(c.result)) << c.sheet << ": " << (messages().empty() ? "" : messages().back());
        EXPECT_EQ(tab_named(c.result)->sheet()->read().data.dataset->rows, c.rows) << c.sheet;
    }
    // No step may have raised a card, neither the runs nor the refresh nor the queries over the
    // sheets.
    EXPECT_TRUE(messages().empty()) << messages().back();
}

// The dialog's Test on a file that is no SQLite database (a CSV picked by
// mistake) says so in the dialog: "SELECT 1" reads nothing of the file, so
// it was answered "connected" and the failure came only with the schema.
TEST_F(WarehouseWindow, TheDialogsTestOfAFileThatIsNoDatabaseFails) {
    const std::filesystem::path csv = file("parts.csv");
    // A plain text file: it exists and can be opened, but does not begin with the header of an
    // SQLite database. SQLite notices this only when it first reads the file.
    std::ofstream(csv, std::ios::binary) << "name,qty\nbolt,3\nnut,5\n";
    fill_new_sqlite("lite", csv.string());
    click("warehouse-modal-test");
    // The answer comes from the warehouse runtime, so the texts may be read only after the dialog
    // has left its testing state.
    ASSERT_TRUE(settle_until([&] { return !state().sql.modal.testing; }));
    const std::string error = win().text("warehouse-modal-error").value_or("(none)");
    EXPECT_EQ(error.rfind("Test connection: ", 0), 0u) << error;
    // This is SQLite's own wording for such a file, so the dialog passes on the real cause after
    // its prefix.
    EXPECT_NE(error.find("file is not a database"), std::string::npos) << error;
    EXPECT_FALSE(win().text("warehouse-modal-status")) << *win().text("warehouse-modal-status");
    EXPECT_TRUE(state().sql.connections.empty()) << "a test stores nothing";
}

}  // namespace
}  // namespace vantorix
