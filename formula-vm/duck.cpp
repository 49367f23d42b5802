// The per-thread formula services: the thread's DuckDB connection, the
// JavaScript host slot and the nesting counter of referenced formula cells.
#include "formula-vm/duck.h"

#include "formula-vm/functions/eval.h"
#include "formula/parser.h"
#include "platform/duckdb/duck.h"

#include <duckdb.h>

#include <optional>

namespace duck {
namespace {

// The thread's database and connection, opened on first use with external
// access off; a failed open is not retried for the rest of the thread's life.
struct ConnectionSlot {
    bool tried = false;
    std::optional<platform::duck::Database> db;
    std::optional<platform::duck::Connection> con;

    duckdb_connection get() {
        if (!tried) {
            tried = true;
            auto opened = platform::duck::Database::open(":memory:");
            if (opened.ok()) {
                db.emplace(std::move(opened).value());
                auto connected = platform::duck::Connection::open(*db);
                // Formula functions run SQL built from cell texts: the
                // connection may not read or write files or the network.
                // One that cannot be locked down is not used at all.
                if (connected.ok() && connected.value().execute("SET enable_external_access = false").ok())
                    con.emplace(std::move(connected).value());
            }
        }
        return con ? con->raw() : nullptr;
    }
};

thread_local ConnectionSlot tl_connection;

// Trivially destructible, so it can still be read while other thread_local
// objects are being destroyed at thread exit.
thread_local bool tl_host_destroyed = false;

struct HostSlot {
    std::shared_ptr<JsFormulaHost> host;
    ~HostSlot() {
        tl_host_destroyed = true;
        host.reset();
    }
};

thread_local HostSlot tl_host;

thread_local unsigned tl_nesting = 0;

class NestingGuard {
public:
    NestingGuard() { ++tl_nesting; }
    ~NestingGuard() { --tl_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

struct Prepared {
    duckdb_prepared_statement stmt = nullptr;
    ~Prepared() { duckdb_destroy_prepare(&stmt); }
};

struct Executed {
    duckdb_result result{};
    bool valid = false;
    ~Executed() {
        if (valid) duckdb_destroy_result(&result);
    }
};

}  // namespace

QueryTexts query_text(std::string_view sql) {
    duckdb_connection con = tl_connection.get();
    if (con == nullptr) return {std::string("No DuckDB connection")};
    const std::string statement(sql);
    Prepared prepared;
    if (duckdb_prepare(con, statement.c_str(), &prepared.stmt) != DuckDBSuccess) {
        const char* message = duckdb_prepare_error(prepared.stmt);
        return {std::string(message ? message : "query_text: the statement could not be prepared")};
    }
    if (duckdb_nparams(prepared.stmt) > 0) {
        return {std::string("query_text: the statement expects parameters, and none are bound")};
    }
    Executed executed;
    const duckdb_state state = duckdb_execute_prepared(prepared.stmt, &executed.result);
    executed.valid = true;
    if (state != DuckDBSuccess) {
        const char* message = duckdb_result_error(&executed.result);
        return {std::string(message ? message : "query_text: the statement failed")};
    }
    std::vector<std::string> rows;
    if (duckdb_column_count(&executed.result) == 0) return {std::move(rows)};
    const bool is_text = duckdb_column_type(&executed.result, 0) == DUCKDB_TYPE_VARCHAR;
    const idx_t n = duckdb_row_count(&executed.result);
    for (idx_t r = 0; r < n; ++r) {
        if (duckdb_value_is_null(&executed.result, 0, r)) {
            rows.emplace_back();
            continue;
        }
        if (!is_text) continue;
        char* text = duckdb_value_varchar(&executed.result, 0, r);
        if (text == nullptr) continue;
        rows.emplace_back(text);
        duckdb_free(text);
    }
    return {std::move(rows)};
}

void set_formula_host(std::shared_ptr<JsFormulaHost> host) {
    if (tl_host_destroyed) return;
    tl_host.host = std::move(host);
}

std::shared_ptr<JsFormulaHost> formula_host() {
    if (tl_host_destroyed) return nullptr;
    return tl_host.host;
}

unsigned formula_nesting() { return tl_nesting; }

std::string resolve_cell_text(std::string_view raw, const functions::EvalContext& ctx,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> cell) {
    if (raw.empty()) return std::string();
    if (raw.front() == '\'') return std::string(raw.substr(1));
    if (raw.front() != '=') return std::string(raw);
    if (raw.size() == 1) return std::string();
    // The limit also ends a cycle of formula cells that refer to one
    // another: the innermost one sees "#CIRCULAR".
    if (tl_nesting >= kMaxFormulaNesting) return "#CIRCULAR";
    const NestingGuard guard;
    auto parsed = formula::parse(raw.substr(1));
    if (!parsed.ok()) return "#PARSE!";
    if (cell && ctx.caller != cell) {
        functions::EvalContext at_cell = ctx;
        at_cell.caller = cell;
        return functions::eval(parsed.value(), at_cell).text;
    }
    return functions::eval(parsed.value(), ctx).text;
}

}  // namespace duck
