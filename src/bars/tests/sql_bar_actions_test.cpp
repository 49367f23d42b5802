// The SQL bar's controls driven in the window: query tabs (add, select,
// close), the warehouse picker and the routing badge, the routing step with
// its completion catalogue, the stored connections' Reconnect, Edit and
// Delete, and the connection dialog with its file picker.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "projectdef/tests/memory_secret_store.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"
#include "src/query/data_files.h"
#include "src/query/warehouse_runtime.h"

namespace vantorix {
namespace {

// A desktop whose file chooser answers when the test says so.
class ChooserDesktop : public ui::Desktop {
public:
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return {}; }
    void file_dialog(bool, const ui::FileDialogOptions& options, FilesFn done) override {
        titles.push_back(options.title);
        pending.push_back(std::move(done));
    }
    std::vector<FilesFn> pending;
    std::vector<std::string> titles;
};

class SqlBarActions : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        configs::install_config(app, configs::Config::defaults());
        app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
        app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
        install_warehouse_global(app);
        AppWindows::of(app).set_opener([](ui::App& a) -> std::unique_ptr<ui::Window> {
            return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800});
        });
        ui::set_quit_handler(app, [] {});
        main = AppWindows::of(app).open(app);
        main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) { a.project.credential_key = key; });
        draw();
    }
    void TearDown() override { AppWindows::of(app).clear(); }

    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*main->window); }
    void draw() {
        dispatcher->run_until_parked();
        win().draw();
        dispatcher->run_until_parked();
        win().draw();
    }
    template <class F>
    decltype(auto) with(F f) {
        return main->state.update(app, f);
    }
    ui::Bounds bounds(const std::string& id) {
        auto b = win().bounds(id);
        EXPECT_TRUE(b) << id;
        return b.value_or(ui::Bounds{});
    }
    void press(const std::string& id) {
        const ui::Bounds b = bounds(id);
        win().simulate_click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, ui::MouseButton::Left);
        draw();
    }
    const VantorApp& state() { return main->state.read(); }
    void open_bar() {
        if (win().bounds("sql-bar")) return;
        press("footer-db-btn");
        // The bar's slide, eight 16 ms steps.
        for (int i = 0; i < 8; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            draw();
        }
    }
    void type(const std::string& text) {
        press("sql-editor");
        win().simulate_input(text);
        draw();
    }
    void set_text(const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            QueryTab& q = a.sql.query_tabs[std::min(a.sql.active_query_tab, a.sql.query_tabs.size() - 1)];
            q.editor.update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
            cx.notify();
        });
        draw();
    }
    std::vector<std::string> tab_names() {
        std::vector<std::string> out;
        for (const QueryTab& q : state().sql.query_tabs) out.push_back(q.name);
        return out;
    }
    size_t active() { return std::min(state().sql.active_query_tab, state().sql.query_tabs.size() - 1); }
    // A stored connection sealed under the window's key.
    void add_connection(uint64_t id, std::string name, projectdef::BackendKind kind, const std::string& plaintext,
                        std::vector<std::pair<std::string, std::vector<std::string>>> tables = {}) {
        WarehouseConnection c;
        c.id = id;
        c.name = std::move(name);
        c.kind = kind;
        c.credentials_encrypted = projectdef::seal_credentials_blob(plaintext, key).value();
        if (!tables.empty()) {
            WarehouseSchemaCache cache;
            DatabaseSchema db{"db", {}};
            for (auto& [t, cols] : tables) {
                TableSchema ts{"public", t, {}};
                for (auto& col : cols) ts.columns.push_back({col, "integer"});
                db.tables.push_back(std::move(ts));
            }
            cache.databases.push_back(std::move(db));
            c.cached_schema = std::move(cache);
        }
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.connections.push_back(c);
            cx.notify();
        });
        draw();
    }
    std::vector<std::string> catalog_names() {
        std::vector<std::string> out;
        std::shared_lock lock(state().sql.catalog->lock);
        for (const auto& t : state().sql.catalog->tables) out.push_back(t.name + "|" + t.source);
        return out;
    }
    std::string notice() { return state().notices.notifications.empty() ? "" : state().notices.notifications.back().message; }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
    std::shared_ptr<projectdef::testing::MemorySecretStore> store = std::make_shared<projectdef::testing::MemorySecretStore>();
    ChooserDesktop desktop;
    projectdef::CredentialKey key = projectdef::new_credential_key();
};

constexpr const char* kPgPlain =
    R"({"kind":"postgres","host":"db.example","port":5433,"database":"shop","user":"ann","password":"p@ss:1/x","sslmode":"require"})";

TEST_F(SqlBarActions, ClosingTabs) {
    const struct {
        const char* name;
        size_t tabs, active, close;
        std::vector<std::string> want;
        size_t want_active;
    } cases[] = {
        {"the only tab stays", 1, 0, 0, {"Query 1"}, 0},
        {"B active, closing A", 3, 1, 0, {"Query 2", "Query 3"}, 1},
        {"C active, closing C", 3, 2, 2, {"Query 1", "Query 2"}, 1},
        {"A active, closing C", 3, 0, 2, {"Query 1", "Query 2"}, 0},
    };
    for (const auto& c : cases) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.reset_collab_and_query_state(cx);
            a.sql.next_query_tab_id = 1;
            cx.notify();
        });
        draw();
        open_bar();
        for (size_t i = 1; i < c.tabs; ++i) press("sql-qtab-add");
        press("sql-qtab-" + std::to_string(c.active));
        ASSERT_EQ(active(), c.active) << c.name;
        press("sql-qtab-close-" + std::to_string(c.close));
        EXPECT_EQ(tab_names(), c.want) << c.name;
        EXPECT_EQ(active(), c.want_active) << c.name << ": the close never selects the tab it closes";
    }
}

TEST_F(SqlBarActions, NumbersAreNeverReusedAndAddInheritsThePin) {
    add_connection(5, "pg", projectdef::BackendKind::Postgres, kPgPlain);
    open_bar();
    press("sql-qtab-add");
    press("sql-qtab-add");
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Query 1", "Query 2", "Query 3"}));
    press("sql-qtab-close-1");
    press("warehouse-picker-button");
    ASSERT_TRUE(win().bounds("warehouse-picker-panel"));
    press("warehouse-picker-5");
    EXPECT_FALSE(win().bounds("warehouse-picker-panel"));
    press("sql-qtab-add");
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Query 1", "Query 3", "Query 4"}));
    EXPECT_EQ(active(), 2u);
    EXPECT_EQ(state().sql.query_tabs[2].pinned_target, QueryTarget::connection(5));
    EXPECT_EQ(state().sql.query_tabs[2].editor.read().text(), "");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("pg"));

    // The badge toggles the picker as its button does; Auto and Local pin.
    press("sql-routing-badge");
    press("warehouse-picker-workbook");
    EXPECT_EQ(state().sql.query_tabs[2].pinned_target, QueryTarget::local());
    press("sql-routing-badge");
    press("warehouse-picker-auto");
    EXPECT_FALSE(state().sql.query_tabs[2].pinned_target);
}

TEST_F(SqlBarActions, ClosingARunningTabLeavesItsQueryRunning) {
    open_bar();
    press("sql-qtab-add");
    const uint64_t id = state().sql.query_tabs[1].id;
    warehouse_backends()->dispatch.begin_query(id, {});
    draw();
    EXPECT_EQ(win().text("sql-run-btn"), std::optional<std::string>("Stop query"));
    press("sql-qtab-close-1");
    EXPECT_TRUE(warehouse_backends()->dispatch.is_running(id));
    EXPECT_EQ(win().text("sql-run-btn"), std::optional<std::string>("Run query"));
    warehouse_backends()->dispatch.cancel_query(id);
}

TEST_F(SqlBarActions, RoutingRebuildsOnlyWhenTheRouteOrItsSourcesMove) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id", "customer_id"}}});
    add_connection(8, "wh", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id"}}, {"events", {"at"}}});
    open_bar();
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"Sheet 1|", "orders|pg", "orders|wh", "events|wh"}))
        << "an empty query routes nowhere: every source";
    type("SELECT * FROM events");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 wh"));
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"orders|", "events|"})) << "one connection, no label";
    EXPECT_TRUE(state().sql.macro_sheets->sheet_names.empty()) << "no sheets in scope";

    const uint64_t rebuilds = state().sql.routing_rebuilds;
    // More keys into the focused editor.
    win().simulate_input(" WHERE at > 1");
    draw();
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(), "SELECT * FROM events WHERE at > 1");
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 wh"));
    EXPECT_EQ(state().sql.routing_rebuilds, rebuilds) << "same route, no rebuild and no render asked";

    set_text("SELECT * FROM orders");
    ASSERT_TRUE(state().sql.query_tabs[0].routing_outcome);
    EXPECT_TRUE(std::holds_alternative<route::Multiple>(*state().sql.query_tabs[0].routing_outcome));
    EXPECT_EQ(catalog_names().size(), 4u) << "Multiple lists every source";

    // A schema change rebuilds under an unchanged route.
    set_text("SELECT * FROM events");
    const uint64_t before = state().sql.routing_rebuilds;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.connections[1].cached_schema->databases[0].tables.push_back({"public", "users", {}});
        cx.notify();
    });
    draw();
    EXPECT_EQ(state().sql.routing_rebuilds, before + 1);
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"orders|", "events|", "users|"}));

    // Pinned to Local: only sheets, and no outcome.
    press("warehouse-picker-button");
    press("warehouse-picker-workbook");
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"Sheet 1|"}));
    EXPECT_FALSE(state().sql.query_tabs[0].routing_outcome);
    EXPECT_EQ(state().sql.macro_sheets->sheet_names, (std::vector<std::string>{"Sheet 1"}));

    // Pinned to a connection that is gone: nothing to complete.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.query_tabs[0].pinned_target = QueryTarget::connection(99);
        cx.notify();
    });
    draw();
    EXPECT_TRUE(catalog_names().empty());
}

// The badge names where a run would go: a query that names no source, or
// names several among which the tab last ran, runs where the tab last ran.
TEST_F(SqlBarActions, TheBadgeNamesWhereARunGoes) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id"}}});
    add_connection(8, "wh", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id"}}});
    open_bar();
    const struct {
        const char* sql;
        std::optional<QueryTarget> last;
        const char* badge;
    } cases[] = {
        {"SELECT 1", std::nullopt, "Auto \u00b7 DuckDB (local)"},
        {"SELECT 1", QueryTarget::connection(8), "Auto \u00b7 wh"},
        {"SELECT 1", QueryTarget::local(), "Auto \u00b7 DuckDB (local)"},
        {"SELECT * FROM orders", std::nullopt, "Auto \u00b7 2 matches"},
        {"SELECT * FROM orders", QueryTarget::connection(7), "Auto \u00b7 pg"},
        {"SELECT * FROM orders", QueryTarget::local(), "Auto \u00b7 2 matches"},
    };
    for (const auto& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.sql.query_tabs[0].last_target = c.last; });
        set_text(c.sql);
        EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>(c.badge)) << c.sql;
    }
}

TEST_F(SqlBarActions, ATabMovingIntoAClosedTabsPlaceGetsItsOwnOutcome) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id"}}});
    open_bar();
    set_text("SELECT * FROM orders");
    press("sql-qtab-add");
    set_text("SELECT * FROM orders");
    // Query 3, with the same route, is never active.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_query_tab("SELECT id FROM orders", std::nullopt, std::nullopt, cx);
        a.sql.active_query_tab = 1;
        cx.notify();
    });
    draw();
    ASSERT_TRUE(state().sql.query_tabs[1].routing_outcome);
    EXPECT_FALSE(state().sql.query_tabs[2].routing_outcome);
    press("sql-qtab-close-1");
    ASSERT_EQ(active(), 1u);
    ASSERT_TRUE(state().sql.query_tabs[1].routing_outcome) << "its own route, not the closed tab's memo";
    EXPECT_EQ(win().text("sql-routing-badge"), std::optional<std::string>("Auto \u00b7 pg"));
}

TEST_F(SqlBarActions, ReconnectAndPositionsPastTheEnd) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain);
    const size_t cards = state().notices.notifications.size();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.reconnect_connection(1, cx);
        a.edit_connection(1, cx);
        a.delete_connection(1, cx);
    });
    EXPECT_EQ(state().notices.notifications.size(), cards);
    EXPECT_EQ(state().sql.connections.size(), 1u);
    EXPECT_FALSE(state().sql.modal.open());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.reconnect_connection(0, cx); });
    EXPECT_EQ(notice(), "Reconnecting to 'pg'\u2026") << "shown even without a back end";
}

TEST_F(SqlBarActions, EditFillsTheFormFromTheSealedCredentials) {
    const struct {
        const char* name;
        projectdef::BackendKind kind;
        std::string plaintext;
        std::map<std::string, std::string> want;
    } cases[] = {
        {"postgres without the typed URL", projectdef::BackendKind::Postgres, kPgPlain,
         {{"name", "c"}, {"postgres_url", "postgres://ann:p%40ss%3A1%2Fx@db.example:5433/shop"}}},
        {"postgres with a non-string typed URL", projectdef::BackendKind::Postgres,
         R"({"kind":"postgres","host":"h","user":"u","password":"","database":"d","_postgres_input_url":5})",
         {{"name", "c"}, {"postgres_url", "postgres://u:@h:5432/d"}}},
        {"postgres with the typed URL", projectdef::BackendKind::Postgres,
         R"({"kind":"postgres","host":"h","_postgres_input_url":"postgresql://typed"})",
         {{"name", "c"}, {"postgres_url", "postgresql://typed"}}},
        {"snowflake with a key pair", projectdef::BackendKind::Snowflake,
         R"({"kind":"snowflake","account":"acme","user":"bob","private_key_pem":"PEM","public_key_fingerprint":"SHA256:x"})",
         {{"name", "c"}, {"snowflake_account", "acme"}, {"user", "bob"}, {"snowflake_jwt_pem", "PEM"},
          {"snowflake_jwt_fp", "SHA256:x"}}},
        {"snowflake with a password", projectdef::BackendKind::Snowflake,
         R"({"kind":"snowflake","account":"acme","user":"bob","password":"pw","role":"r"})",
         {{"name", "c"}, {"snowflake_account", "acme"}, {"user", "bob"}, {"password", "pw"}, {"snowflake_role", "r"}}},
        {"sqlite", projectdef::BackendKind::Sqlite, "{\"kind\":\"sqlite\",\"path\":\"/d/x.db\"}",
         {{"name", "c"}, {"sqlite_path", "/d/x.db"}}},
        {"clickhouse", projectdef::BackendKind::ClickHouse, R"({"kind":"clickhouse","url":"http://ch"})",
         {{"name", "c"}, {"clickhouse_url", "http://ch"}, {"user", ""}, {"password", ""}}},
        {"bigquery", projectdef::BackendKind::BigQuery, R"({"kind":"bigquery","project_id":"p","service_account_json":"{}"})",
         {{"name", "c"}, {"bigquery_sa_json", "{}"}}},
    };
    for (const auto& c : cases) {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections.clear(); });
        add_connection(3, "c", c.kind, c.plaintext);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            // An open dialog with an error and a pending path is replaced whole.
            a.open_new_connection_dialog(cx);
            a.sql.modal.error = "old";
            a.sql.modal.pending_sqlite_path = "/old";
            a.edit_connection(0, cx);
        });
        const WarehouseModalState& m = state().sql.modal;
        EXPECT_EQ(m.target, WarehouseModalState::Target::Edit) << c.name;
        EXPECT_EQ(m.editing_id, 3u);
        EXPECT_EQ(m.page, WarehouseModalState::Page::Form);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_FALSE(m.error);
        EXPECT_FALSE(m.pending_sqlite_path);
        EXPECT_EQ(m.values, c.want) << c.name;
    }
}

// The Edit form shows a stored URL with its password masked; Save puts the
// stored password back where the mask still stands, and takes a password
// typed over the mask.
TEST_F(SqlBarActions, EditedURLRoundTripsThroughSave) {
    const std::string mask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
    add_connection(3, "pg", projectdef::BackendKind::Postgres, kPgPlain);
    auto stored = [&] {
        auto opened = projectdef::open_credentials_blob(state().sql.connections[0].credentials_encrypted, key).value();
        const std::string opened_text(opened.begin(), opened.end());
        const std::string key_text = "\"_postgres_input_url\":\"";
        const size_t at = opened_text.find(key_text);
        const std::string typed =
            at == std::string::npos ? "" : opened_text.substr(at + key_text.size(),
                                                              opened_text.find('"', at + key_text.size()) - at - key_text.size());
        auto config = warehouse::parse_connection_credentials(opened).value();
        return std::pair{std::get<warehouse::PostgresConfig>(std::move(config)), typed};
    };
    auto edit = [&] {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
        draw();
    };
    auto set_field = [&](const std::string& key, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.modal.inputs.at(key).update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(text, tcx);
            });
        });
        draw();
    };

    edit();
    EXPECT_EQ(win().text("warehouse-field-postgres_url"),
              std::optional<std::string>("postgres://ann:" + mask + "@db.example:5433/shop"));
    // A Save refused for another reason keeps the stored password for the next.
    set_field("name", " ");
    press("warehouse-modal-save");
    EXPECT_EQ(state().sql.modal.error, std::optional<std::string>("Save connection: the connection needs a name"));
    set_field("name", "pg");
    press("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    {
        auto [pg, typed] = stored();
        EXPECT_EQ(pg.password.view(), "p@ss:1/x");
        EXPECT_EQ(pg.user, "ann");
        EXPECT_EQ(pg.host, "db.example");
        EXPECT_EQ(pg.port, 5433);
        EXPECT_EQ(pg.database, "shop");
        EXPECT_EQ(typed, "postgres://ann:p%40ss%3A1%2Fx@db.example:5433/shop") << "the URL kept is the real one";
    }
    EXPECT_TRUE(warehouse_backends()->dispatch.backend(3)) << "Save installs the back end";

    // The port changed around the mask, in a URL with a query part.
    edit();
    set_field("postgres_url", "  postgresql://ann:" + mask + "@db.example:6000/shop?sslmode=disable");
    press("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    {
        auto [pg, typed] = stored();
        EXPECT_EQ(pg.password.view(), "p@ss:1/x");
        EXPECT_EQ(pg.port, 6000);
        EXPECT_EQ(pg.sslmode, warehouse::SslMode::Disable);
    }
    edit();
    EXPECT_EQ(win().text("warehouse-field-postgres_url"),
              std::optional<std::string>("  postgresql://ann:" + mask + "@db.example:6000/shop?sslmode=disable"));

    // A password typed over the mask is the new one.
    set_field("postgres_url", "postgres://ann:n3w@db.example:6000/shop");
    press("warehouse-modal-save");
    ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    EXPECT_EQ(stored().first.password.view(), "n3w");

    // Without a password there is nothing to mask.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections.clear(); });
    add_connection(4, "open", projectdef::BackendKind::Postgres,
                   R"({"kind":"postgres","host":"h","user":"u","password":"","database":"d"})");
    edit();
    EXPECT_EQ(win().text("warehouse-field-postgres_url"), std::optional<std::string>("postgres://u:@h:5432/d"));
}

// Renaming a connection, or giving it a new password, keeps the schema read
// with its settings until a refresh brings another (db.example answers no
// refresh here); a new host, port, database or user drops it.
TEST_F(SqlBarActions, AnEditThatKeepsTheSettingsKeepsTheSchema) {
    // As the dialog seals it: the URL as typed beside the settings.
    const std::string plain =
        R"({"kind":"postgres","host":"db.example","port":5433,"database":"shop","user":"ann","password":"p@ss:1/x",)"
        R"("sslmode":"require","_postgres_input_url":"postgres://ann:p%40ss%3A1%2Fx@db.example:5433/shop?sslmode=require"})";
    add_connection(3, "pg", projectdef::BackendKind::Postgres, plain, {{"orders", {"id"}}});
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.sql.connections[0].credentials_fingerprint =
            warehouse::connection_fingerprint(warehouse::parse_connection_credentials(plain).value());
    });
    open_bar();
    auto edit_and_save = [&](const std::string& key, const std::string& text) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
        draw();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.modal.inputs.at(key).update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(text, tcx);
            });
        });
        press("warehouse-modal-save");
        ASSERT_FALSE(state().sql.modal.open()) << state().sql.modal.error.value_or("");
    };
    edit_and_save("name", "shop");
    EXPECT_EQ(state().sql.connections[0].name, "shop");
    EXPECT_TRUE(state().sql.connections[0].cached_schema) << "a new name alone";
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"Sheet 1|", "orders|shop"}));
    edit_and_save("postgres_url", "postgres://ann:other@db.example:5433/shop?sslmode=require");
    EXPECT_TRUE(state().sql.connections[0].cached_schema) << "a new password alone";
    edit_and_save("postgres_url", "postgres://ann:other@db.example:6543/shop?sslmode=require");
    EXPECT_FALSE(state().sql.connections[0].cached_schema) << "another port";
    EXPECT_EQ(catalog_names(), (std::vector<std::string>{"Sheet 1|"}));
}

TEST_F(SqlBarActions, EditFailuresLeaveEverythingAsItWas) {
    add_connection(3, "bad", projectdef::BackendKind::Postgres, "{\"kind\":\"mystery\"}");
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        WarehouseConnection c = a.sql.connections[0];
        c.id = 4;
        c.name = "damaged";
        c.credentials_encrypted[20] ^= 1;
        a.sql.connections.push_back(c);
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(1, cx); });
    EXPECT_EQ(notice().rfind("Decrypt failed: ", 0), 0u) << notice();
    EXPECT_FALSE(state().sql.modal.open());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
    EXPECT_EQ(notice(), "Failed to parse stored credentials: parse_connection_credentials: unsupported connection kind \"mystery\"");
    EXPECT_FALSE(state().sql.modal.open());
    EXPECT_EQ(state().sql.connections.size(), 2u);
}

TEST_F(SqlBarActions, DeleteUnpinsEveryTabAndDropsEveryOutcome) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id"}}});
    add_connection(8, "wh", projectdef::BackendKind::Postgres, kPgPlain);
    warehouse_backends()->install_backend(7, warehouse::build_warehouse_backend(warehouse::parse_connection_credentials(kPgPlain).value()).value());
    open_bar();
    set_text("SELECT * FROM orders");
    press("sql-qtab-add");
    press("sql-qtab-add");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.query_tabs[1].pinned_target = QueryTarget::connection(7);
        a.sql.query_tabs[2].pinned_target = QueryTarget::connection(7);
        a.sql.query_tabs[2].last_target = QueryTarget::connection(7);
        a.sql.query_tabs[1].routing_outcome = route::NoMatch{};
        a.delete_connection(0, cx);
    });
    EXPECT_EQ(notice(), "Deleted connection 'pg'");
    ASSERT_EQ(state().sql.connections.size(), 1u);
    EXPECT_EQ(state().sql.connections[0].name, "wh");
    for (const QueryTab& q : state().sql.query_tabs) {
        EXPECT_FALSE(q.pinned_target) << q.name;
        EXPECT_FALSE(q.last_target) << q.name;
        EXPECT_FALSE(q.routing_outcome) << q.name;
    }
    EXPECT_FALSE(state().sql.routing_memo);
    EXPECT_FALSE(warehouse_backends()->dispatch.backend(7));
}

TEST_F(SqlBarActions, TheFilePickerFillsTheSqlitePath) {
    open_bar();
    press("warehouse-picker-button");
    press("warehouse-picker-new");
    ASSERT_TRUE(win().bounds("warehouse-modal"));
    press("warehouse-kind-sqlite");
    press("sqlite-browse");
    ASSERT_EQ(desktop.pending.size(), 1u);
    EXPECT_EQ(desktop.titles[0], "Choose SQLite database");
    desktop.pending[0](std::vector<std::string>{"/data/shop\xff.db"});
    draw();
    EXPECT_EQ(win().text("warehouse-field-sqlite_path"), std::optional<std::string>("/data/shop\xEF\xBF\xBD.db"));

    // Cancelled: the input keeps its text.
    press("sqlite-browse");
    desktop.pending[1](std::nullopt);
    draw();
    EXPECT_EQ(win().text("warehouse-field-sqlite_path"), std::optional<std::string>("/data/shop\xEF\xBF\xBD.db"));

    // Chosen while another kind's form is shown: kept as the pending path.
    press("sqlite-browse");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.modal.kind = projectdef::BackendKind::Postgres;
        cx.notify();
    });
    draw();
    desktop.pending[2](std::vector<std::string>{"/data/other.db"});
    dispatcher->run_until_parked();
    EXPECT_EQ(state().sql.modal.pending_sqlite_path, std::optional<std::string>("/data/other.db"));

    // Chosen after the dialog closed: dropped.
    press("warehouse-modal-cancel");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.pick_sqlite_path(cx); });
    desktop.pending[3](std::vector<std::string>{"/data/late.db"});
    draw();
    EXPECT_FALSE(state().sql.modal.open());
    EXPECT_FALSE(state().sql.modal.pending_sqlite_path);
}

TEST_F(SqlBarActions, CompletionInTheEditor) {
    add_connection(7, "pg", projectdef::BackendKind::Postgres, kPgPlain, {{"orders", {"id", "customer_id"}}});
    open_bar();
    set_text("SELECT * FROM orders WHERE ");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.query_tabs[0].editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(i.text().size(), icx);
            i.insert("cu", icx);
        });
    });
    draw();
    const auto& shown = state().sql.query_tabs[0].editor.read().completions();
    ASSERT_TRUE(shown);
    ASSERT_FALSE(shown->items.empty());
    EXPECT_EQ(shown->items[0].label, "customer_id");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.sql.query_tabs[0].editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.confirm_completion(icx);
        });
    });
    EXPECT_EQ(state().sql.query_tabs[0].editor.read().text(), "SELECT * FROM orders WHERE customer_id");
}


TEST(ConnectionUrls, ReadBackAsWritten) {
    // Settings → URL → settings: user, password and database survive every
    // character that would otherwise end their part.
    const struct {
        const char* user;
        const char* password;
        const char* database;
    } round_trips[] = {
        {"ann", "p@ss:1/x", "shop"}, {"a b", "100%", "my/db"}, {"é@x", "", "d?b#1"}, {"u:v", "@@//::", "日本"},
    };
    for (const auto& c : round_trips) {
        warehouse::PostgresConfig pg;
        pg.host = "db.example";
        pg.port = 6543;
        pg.user = c.user;
        pg.password = platform::SecretText(std::string_view(c.password));
        pg.database = c.database;
        const std::string url = format_postgres_url(pg);
        auto back = parse_postgres_url(url);
        ASSERT_TRUE(back) << url << ": " << back.message();
        EXPECT_EQ(back->user, c.user) << url;
        EXPECT_EQ(back->password.view(), c.password) << url;
        EXPECT_EQ(back->database, c.database) << url;
        EXPECT_EQ(back->host, "db.example") << url;
        EXPECT_EQ(back->port, 6543) << url;
    }

    // URLs as typed.
    const struct {
        const char* url;
        const char* host;
        uint16_t port;
        const char* password;
        warehouse::SslMode mode;
    } typed[] = {
        {"postgres://u:p%40ss@h/d", "h", 5432, "p@ss", warehouse::SslMode::Prefer},
        {"postgresql://u:p@ss@h:1/d?sslmode=require", "h", 1, "p@ss", warehouse::SslMode::Require},
        {"POSTGRES://u@[::1]:6000/d?application_name=x&SSLMode=disable", "::1", 6000, "", warehouse::SslMode::Disable},
    };
    for (const auto& c : typed) {
        auto pg = parse_postgres_url(c.url);
        ASSERT_TRUE(pg) << c.url << ": " << pg.message();
        EXPECT_EQ(pg->host, c.host) << c.url;
        EXPECT_EQ(pg->port, c.port) << c.url;
        EXPECT_EQ(pg->password.view(), c.password) << c.url;
        EXPECT_EQ(pg->sslmode, c.mode) << c.url;
    }
    for (const char* bad : {"mysql://u@h/d", "postgres://u:%zz@h/d", "postgres://u@h:99999/d", "postgres:///d"}) {
        auto pg = parse_postgres_url(bad);
        ASSERT_FALSE(pg) << bad;
        EXPECT_EQ(pg.message().rfind("parse_postgres_url: ", 0), 0u) << pg.message();
    }
}

TEST_F(SqlBarActions, SecretInputsAreMasked) {
    const struct {
        projectdef::BackendKind kind;
        std::string plaintext;
        const char* field;
        const char* secret;
        const char* user;  // null: the form has no user field
    } cases[] = {
        {projectdef::BackendKind::Snowflake, R"({"kind":"snowflake","account":"acme","user":"bob","password":"hunter2pw"})",
         "password", "hunter2pw", "bob"},
        {projectdef::BackendKind::Snowflake,
         R"({"kind":"snowflake","account":"acme","user":"bob","private_key_pem":"PEMSECRETKEY","public_key_fingerprint":"SHA256:x"})",
         "snowflake_jwt_pem", "PEMSECRETKEY", "bob"},
        {projectdef::BackendKind::ClickHouse, R"({"kind":"clickhouse","url":"http://ch","user":"u","password":"chsecret"})",
         "password", "chsecret", "u"},
        // A service-account key carries its private key.
        {projectdef::BackendKind::BigQuery,
         R"({"kind":"bigquery","project_id":"p","service_account_json":"{\"project_id\":\"p\",\"private_key\":\"BQSECRET\"}"})",
         "bigquery_sa_json", R"({"project_id":"p","private_key":"BQSECRET"})", nullptr},
    };
    for (const auto& c : cases) {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.sql.connections.clear(); });
        add_connection(3, "c", c.kind, c.plaintext);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.edit_connection(0, cx); });
        draw();
        ASSERT_TRUE(win().bounds(std::string("warehouse-field-") + c.field)) << c.field;
        EXPECT_EQ(state().sql.modal.inputs.at(c.field).read().text(), c.secret) << "the form holds it for Save";
        const std::optional<std::string> shown = win().text(std::string("warehouse-field-") + c.field);
        EXPECT_EQ(shown.value_or("").find(c.secret), std::string::npos) << c.field << " shows " << shown.value_or("");
        EXPECT_EQ(shown.value_or("").find("SECRET"), std::string::npos) << c.field << " shows " << shown.value_or("");
        if (c.user)
            EXPECT_EQ(win().text("warehouse-field-user"), std::optional<std::string>(c.user)) << "plain fields are shown";
        press("warehouse-modal-cancel");
        EXPECT_FALSE(state().sql.modal.open());
    }
}

}  // namespace
}  // namespace vantorix
