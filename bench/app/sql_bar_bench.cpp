// BM_CompleteSql: one completion request of the SQL editor, at a column
// position and at a table position, over a catalogue of 5,000 tables × 20
// columns with a 2 KB statement before the cursor; against the floor of one
// pass of ASCII upper-cased prefix tests over the same names in the same run
// (BM_CompleteSqlFloor). The editor asks at every keystroke, so the budget
// is the 16.7 ms frame.
// BM_RefreshRouting: the routing step after a keystroke that keeps the
// route, in a window with that catalogue's connection.
#include <benchmark/benchmark.h>

#include "duckdb-lsp/sql_completion.h"
#include "src/app/app_state.h"

namespace {

using namespace vantorix;

constexpr int kTables = 5000, kColumns = 20;

std::string table_name(int t) { return "table_" + std::to_string(t); }
std::string column_name(int t, int c) { return "col_" + std::to_string(c) + "_" + std::to_string(t % 50); }

const duckdb_lsp::SqlCatalog& big_catalog() {
    static duckdb_lsp::SqlCatalog catalog;
    static bool filled = false;
    if (!filled) {
        std::vector<duckdb_lsp::CatalogTable> tables;
        for (int t = 0; t < kTables; ++t) {
            duckdb_lsp::CatalogTable table;
            table.schema = "public";
            table.name = table_name(t);
            for (int c = 0; c < kColumns; ++c) table.columns.push_back({column_name(t, c), "integer"});
            tables.push_back(std::move(table));
        }
        catalog.replace(std::move(tables));
        filled = true;
    }
    return catalog;
}

// A 2 KB statement ending where the cursor stands.
std::string statement(const char* tail) {
    std::string s = "SELECT ";
    while (s.size() < 2000) s += "col_1_1 + col_2_2, ";
    return s + tail;
}

void BM_CompleteSql(benchmark::State& state) {
    const duckdb_lsp::SqlCatalog& catalog = big_catalog();
    const std::string text = statement(state.range(0) == 0 ? "FROM t WHERE col_1" : "x FROM table_4");
    size_t items = 0;
    for (auto _ : state) {
        auto out = duckdb_lsp::complete_sql(catalog, text, text.size());
        items = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(state.range(0) == 0 ? "column position" : "table position");
    state.counters["items"] = double(items);
}
BENCHMARK(BM_CompleteSql)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor: one pass of upper-cased prefix tests over every table and
// column name, nothing built.
void BM_CompleteSqlFloor(benchmark::State& state) {
    const duckdb_lsp::SqlCatalog& catalog = big_catalog();
    const std::string prefix = state.range(0) == 0 ? "COL_1" : "TABLE_4";
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    auto matches = [&](const std::string& name) {
        if (name.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (upper(name[i]) != prefix[i]) return false;
        return true;
    };
    for (auto _ : state) {
        size_t hits = 0;
        for (const auto& t : catalog.tables) {
            hits += matches(t.name);
            if (state.range(0) == 0)
                for (const auto& c : t.columns) hits += matches(c.name);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_CompleteSqlFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RefreshRouting(benchmark::State& state) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        WarehouseSchemaCache cache;
        DatabaseSchema db{"db", {}};
        for (int t = 0; t < kTables; ++t) {
            TableSchema table{"public", table_name(t), {}};
            for (int c = 0; c < kColumns; ++c) table.columns.push_back({column_name(t, c), "integer"});
            db.tables.push_back(std::move(table));
        }
        cache.databases.push_back(std::move(db));
        a.sql.connections.push_back(named_connection(1, "pg", std::move(cache)));
        a.ensure_query_tab(cx).editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text("SELECT * FROM table_7 WHERE ", icx);
        });
        refresh_routing(a, cx);
    });
    uint64_t rebuilds_before = window.read().sql.routing_rebuilds;
    for (auto _ : state) {
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.sql.query_tabs[0].editor.update(cx.app(), [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
                i.set_cursor(i.text().size(), icx);
                i.insert("x", icx);
            });
            benchmark::DoNotOptimize(refresh_routing(a, cx));
        });
    }
    if (window.read().sql.routing_rebuilds != rebuilds_before) state.SkipWithError("the route moved: the catalogue was rebuilt");
    dispatcher->run_until_parked();
}
BENCHMARK(BM_RefreshRouting)->Unit(benchmark::kMicrosecond);

}  // namespace
