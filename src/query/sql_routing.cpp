// The query router, and the dispatcher and introspector over the warehouse
// back ends installed in the process's registry.
#include "src/query/sql_routing.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/ui/app.h"
#include "sheetcore/dates.h"
#include "src/query/warehouse_runtime.h"
#include "warehouse/dispatch/dispatch.h"

namespace vantorix {

// ---- the registry

platform::runtime::Runtime& WarehouseBackends::runtime() {
    // The runtime is created on first use, under the lock, so two threads asking at once get the
    // same one. The reference returned stays usable after the lock is released because the object
    // is held by `runtime_`, not by this call.
    std::lock_guard lock(runtime_mutex_);
    if (!runtime_) {
        platform::runtime::RuntimeOptions options;
        options.name = "vx-warehouse";
        runtime_ = std::make_unique<platform::runtime::Runtime>(options);
    }
    return *runtime_;
}

const ArcWarehouseRuntime& warehouse_backends() {
    // A function-local static is initialised once even when several threads arrive together, so
    // callers in the whole process share one registry.
    static const ArcWarehouseRuntime registry = std::make_shared<WarehouseBackends>();
    return registry;
}

// Calling this again keeps the global already set. dispatch_query and introspect_schema do not
// read the app's global; they take the registry from warehouse_backends() directly.
void install_warehouse_global(ui::App& app) {
    if (!app.has_global<ArcWarehouseRuntime>()) app.set_global<ArcWarehouseRuntime>(warehouse_backends());
}

// ---- routing

namespace {

// Folds only a to z. Other bytes must match exactly, so "Orders" equals "ORDERS", but "ä" and "Ä"
// differ.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Quoted names are kept apart from words so that a table called "from" in quotes is never read as
// the keyword; is_word accepts the Word kind only.
struct Token {
    enum class Kind : uint8_t { Word, Quoted, Punct } kind;
    std::string text;
};

bool word_char(unsigned char c) { return c == '_' || c == '$' || c >= 0x80 || std::isalnum(c); }

// A coarser cut than the formatter's, made only for finding table names: comments vanish, numbers
// come out as words, and punctuation is one character per token, which is what is_punct relies on.
std::vector<Token> sql_tokens(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '\'') {
            // A string literal; '' inside it is one quote.
            for (++i; i < s.size(); ++i)
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') ++i;
                    else break;
                }
            ++i;
            // The literal's content is dropped, but a placeholder keeps its position. In FROM
            // 'x.csv' the name reader then meets punctuation and finds no table, rather than
            // taking the word after the literal for one.
            out.push_back({Token::Kind::Punct, "'"});
        } else if (c == '"' || c == '`') {
            const char q = char(c);
            std::string text;
            for (++i; i < s.size(); ++i) {
                if (s[i] == q) {
                    if (i + 1 < s.size() && s[i + 1] == q) {
                        // Quoted text is stored without its outer quotes and with doubled ones
                        // reduced, so "a""b" is compared with sheet and table names as a"b.
                        text += q;
                        ++i;
                        continue;
                    }
                    break;
                }
                text += s[i];
            }
            ++i;
            out.push_back({Token::Kind::Quoted, std::move(text)});
        } else if (word_char(c)) {
            const size_t start = i;
            while (i < s.size() && word_char(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Token::Kind::Word, std::string(s.substr(start, i - start))});
        } else {
            out.push_back({Token::Kind::Punct, std::string(1, char(c))});
            ++i;
        }
    }
    return out;
}

bool is_word(const Token& t, std::string_view w) { return t.kind == Token::Kind::Word && ascii_iequal(t.text, w); }
// Checks the bounds itself, so callers may look past the last token; is_word takes a token and
// leaves that check to its caller.
bool is_punct(const std::vector<Token>& t, size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Kind::Punct && t[i].text.size() == 1 && t[i].text[0] == c;
}
bool is_name(const std::vector<Token>& t, size_t i) {
    return i < t.size() && (t[i].kind == Token::Kind::Word || t[i].kind == Token::Kind::Quoted);
}

// Words after which a FROM list's alias cannot stand.
bool clause_word(const Token& t) {
    static constexpr std::string_view words[] = {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "OFFSET", "JOIN",
                                                 "LEFT", "RIGHT", "INNER", "FULL", "CROSS", "NATURAL", "ON",
                                                 "USING", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "QUALIFY",
                                                 "SET", "VALUES", "SELECT", "RETURNING", "AS", "SAMPLE", "LATERAL"};
    // A quoted word is never a clause word, so in FROM t "left" the second name is still passed
    // over as an alias.
    if (t.kind != Token::Kind::Word) return false;
    for (std::string_view w : words)
        if (ascii_iequal(t.text, w)) return true;
    return false;
}

}  // namespace

// Finds the names that follow FROM, JOIN, INTO, TABLE and UPDATE, in the order they are written
// and with repeats kept. For "FROM sales.orders AS o, customers c" it gives orders with the
// qualifier "sales", then customers with none. No grammar is checked; a name gains meaning only
// when route_sql matches it with a sheet or a cached table.
std::vector<NamedTable> referenced_tables(std::string_view sql) {
    const std::vector<Token> t = sql_tokens(sql);
    std::vector<NamedTable> out;
    // Reads one dotted name at i; false when none stands there (a
    // subquery, a table function).
    auto read_name = [&](size_t& i) -> bool {
        if (!is_name(t, i)) return false;
        if (t[i].kind == Token::Kind::Word && ascii_iequal(t[i].text, "LATERAL")) return false;
        std::vector<std::string> parts{t[i].text};
        size_t j = i + 1;
        while (is_punct(t, j, '.') && is_name(t, j + 1)) {
            parts.push_back(t[j + 1].text);
            j += 2;
        }
        if (is_punct(t, j, '(')) return false;
        NamedTable n;
        n.name = parts.back();
        parts.pop_back();
        // The parts before the last are joined again with dots: db.main.orders gives the name
        // "orders" and the qualifier "db.main".
        for (size_t k = 0; k < parts.size(); ++k) n.qualifier += (k ? "." : "") + parts[k];
        out.push_back(std::move(n));
        // The position moves only on success. After a failure it still points at the token that
        // was no table name, and scanning goes on from there.
        i = j;
        return true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const bool from = is_word(t[i], "FROM");
        if (!from && !is_word(t[i], "JOIN") && !is_word(t[i], "INTO") && !is_word(t[i], "TABLE") &&
            !is_word(t[i], "UPDATE"))
            continue;
        size_t j = i + 1;
        // "DROP TABLE IF EXISTS t", "INSERT INTO ONLY t" and the like.
        if (j + 1 < t.size() && is_word(t[j], "IF") && is_word(t[j + 1], "EXISTS")) j += 2;
        else if (j + 2 < t.size() && is_word(t[j], "IF") && is_word(t[j + 1], "NOT") && is_word(t[j + 2], "EXISTS"))
            j += 3;
        if (j < t.size() && is_word(t[j], "ONLY")) ++j;
        // With no name here, `i` stays at the keyword and the scan walks on into what follows, so
        // FROM (SELECT * FROM b) still yields b through its inner FROM.
        if (!read_name(j)) continue;
        // A FROM list: optional aliases, then further names after commas.
        while (from) {
            if (j < t.size() && is_word(t[j], "AS")) ++j;
            if (is_name(t, j) && !clause_word(t[j]) && !is_punct(t, j + 1, '.')) ++j;
            if (!is_punct(t, j, ',')) break;
            ++j;
            if (!read_name(j)) break;
        }
        // The loop's ++i then lands on token j, the first one not consumed. That may be the next
        // JOIN, or the "(" of a subquery in the list, whose own FROM must still be seen.
        i = j - 1;
    }
    return out;
}

bool same_route(const RouteOutcome& a, const RouteOutcome& b) {
    // Equal indexes come first because std::get on `b` throws when it holds another alternative
    // than `a`. Outcomes without data, such as NoMatch, are equal once their indexes are.
    if (a.index() != b.index()) return false;
    if (const auto* s = std::get_if<route::Single>(&a)) return s->target == std::get<route::Single>(b).target;
    if (const auto* m = std::get_if<route::Multiple>(&a)) return m->candidates == std::get<route::Multiple>(b).candidates;
    return true;
}

// Collects the distinct places that know at least one of the statement's tables. Two tables found
// on one connection give one target and so Single; a sheet and a warehouse table, or one name
// known to both, give Multiple. Names found nowhere are ignored: they neither add a target nor
// prevent a Single.
RouteOutcome route_sql(const std::vector<std::string>& sheets, const std::vector<WarehouseConnection>& connections,
                       std::string_view sql) {
    std::vector<QueryTarget> found;
    auto add = [&](QueryTarget target) {
        if (std::find(found.begin(), found.end(), target) == found.end()) found.push_back(target);
    };
    for (const NamedTable& named : referenced_tables(sql)) {
        // Sheets have no schema, so only an unqualified name can mean one; "main.Sales" does not
        // match a tab named Sales.
        if (named.qualifier.empty())
            for (const std::string& sheet : sheets)
                if (ascii_iequal(sheet, named.name)) {
                    add(QueryTarget::local());
                    break;
                }
        for (const WarehouseConnection& c : connections) {
            // Matching uses the cached schema alone and asks no server, so a connection takes part
            // in routing only once its schema has been cached.
            if (!c.cached_schema) continue;
            bool hit = false;
            for (const DatabaseSchema& db : c.cached_schema->databases) {
                for (const TableSchema& table : db.tables) {
                    if (!ascii_iequal(table.name, named.name)) continue;
                    // "schema.table" names the table's schema; "db.schema.table"
                    // ends in it.
                    if (!named.qualifier.empty()) {
                        const std::string& q = named.qualifier;
                        const size_t dot = q.rfind('.');
                        const std::string_view last = dot == std::string::npos ? std::string_view(q)
                                                                               : std::string_view(q).substr(dot + 1);
                        // Either the last part or the whole qualifier may equal the table's
                        // schema. For "prod.public.orders" the last part "public" is compared
                        // first; the whole "prod.public" also fits a schema whose own name
                        // contains a dot.
                        if (!ascii_iequal(last, table.schema) && !ascii_iequal(q, table.schema)) continue;
                    }
                    hit = true;
                    break;
                }
                if (hit) break;
            }
            if (hit) add(QueryTarget::connection(c.id));
        }
    }
    if (found.empty()) return route::NoMatch{};
    if (found.size() == 1) return route::Single{found[0]};
    return route::Multiple{std::move(found)};
}

// ---- the dispatcher

namespace {

WarehouseError app_error(const warehouse::WarehouseError& e) {
    using K = warehouse::WarehouseErrorKind;
    // The starting value covers a kind that the switch does not list, which is then reported as
    // Internal.
    WarehouseError::Kind kind = WarehouseError::Kind::Internal;
    switch (e.kind) {
        case K::Auth: kind = WarehouseError::Kind::Authentication; break;
        case K::Network: kind = WarehouseError::Kind::Network; break;
        case K::Sql: kind = WarehouseError::Kind::Sql; break;
        case K::Cancelled: kind = WarehouseError::Kind::Cancelled; break;
        case K::Internal: kind = WarehouseError::Kind::Internal; break;
    }
    return WarehouseError(e.message, kind, e.sqlstate);
}

WarehouseSchemaCache app_schema(const warehouse::WarehouseSchemaCache& in) {
    WarehouseSchemaCache out;
    for (const warehouse::DatabaseSchema& db : in.databases) {
        DatabaseSchema d;
        d.name = db.name;
        for (const warehouse::TableSchema& t : db.tables) {
            TableSchema table;
            table.schema = t.schema;
            table.name = t.name;
            for (const warehouse::ColumnSchema& c : t.columns) table.columns.push_back({c.name, c.data_type});
            d.tables.push_back(std::move(table));
        }
        out.databases.push_back(std::move(d));
    }
    // Fractions of a second are cut off here, because the application's date is built from whole
    // seconds.
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(in.fetched_at.time_since_epoch()).count();
    out.fetched_at = sheetcore::datetime_from_seconds(seconds);
    return out;
}

// Writes the high half of each byte first and keeps leading zeros, so 16 bytes always give 32
// characters: 0x0a becomes "0a", not "a".
std::string fingerprint_hex(const std::array<uint8_t, 16>& f) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : f) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A landed answer moved to a name of its own beside the dispatcher's: every
// run of one query on one connection lands on one name, where the next run
// would replace (and remove) the file an earlier result sheet still reads
// as its Data View, which then showed the newer rows under the older
// name. The landed name itself is kept when the move fails.
std::string own_answer_file(const std::filesystem::path& landed) {
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::filesystem::path own = landed;
    // The time separates names from those of earlier runs of the program, whose counter also began
    // at 0; the counter separates two answers that land at the same clock reading. The extension
    // is kept, and replacing only the file name leaves the file in its directory, so the rename
    // does not cross file systems.
    own.replace_filename(fmt::format("{}-r{:x}-{:x}{}", landed.stem().string(), now, counter++,
                                     landed.extension().string()));
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, so the answer is still delivered
    // under its landed name.
    std::filesystem::rename(landed, own, ec);
    if (!ec) return own.string();
    VX_LOG_WARN("vantorix::sql_routing", "warehouse: failed to keep the answer {} as {}: {}", landed.string(),
                own.string(), ec.message());
    return landed.string();
}

}  // namespace

// Starts the query and returns without waiting for its answer. A query that cannot be started
// gives the error at once; otherwise the caller gets a receiver, on which the callback later sends
// either the staged result or the error of the run.
DispatchStart dispatch_query(const WarehouseConnection& connection, const DispatchRequest& request) {
    const ArcWarehouseRuntime& registry = warehouse_backends();
    auto [tx, rx] = ui::oneshot<DispatchReply>();
    auto sender = std::make_shared<ui::OneshotSender<DispatchReply>>(std::move(tx));
    // The origin is filled in before the query starts, so the result carries the SQL, the
    // connection and the credentials' fingerprint as they were when it was requested. `ran_at` is
    // in whole seconds of the system clock.
    QueryOrigin origin;
    origin.sql = request.sql;
    origin.connection_id = connection.id;
    origin.ran_at = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    origin.credentials_fingerprint = fingerprint_hex(connection.credentials_fingerprint);

    warehouse::DispatchRequest w;
    w.connection_id = connection.id;
    w.fingerprint = connection.credentials_fingerprint;
    w.project_id = request.project_id;
    w.sql = request.sql;
    w.read_only = request.read_only;
    // The requester in the key's top byte: a query tab's id and an
    // assistant query's number never stop or replace each other.
    w.query_key = (request.first_word << 56) ^ request.query_tab_id;
    // The duration is measured with the steady clock, so a change of the system time during the
    // query does not distort it.
    const auto started_at = std::chrono::steady_clock::now();
    auto started = warehouse::dispatch_query(
        registry->dispatch, registry->runtime(), std::move(w),
        [sender, origin = std::move(origin), started_at](warehouse::QueryOutcome outcome) mutable {
            // Moved at once, on the worker that landed it, before another
            // run of the query can land on the same name.
            if (outcome)
                sender->send(StagedResult{own_answer_file(outcome->path), std::move(origin), outcome->rows, outcome->bytes,
                                          std::chrono::steady_clock::now() - started_at});
            else
                sender->send(app_error(outcome.error()));
        });
    if (!started) return app_error(started.error());
    // The explicit move is needed: `rx` is a structured binding, which a return statement does not
    // move by itself.
    return std::move(rx);
}

// Gives no value when the registry has no back end for this connection. Otherwise the schema is
// fetched on the warehouse runtime and arrives through the receiver, already converted to the
// application's types.
std::optional<ui::OneshotReceiver<IntrospectReply>> introspect_schema(const WarehouseConnection& connection) {
    const ArcWarehouseRuntime& registry = warehouse_backends();
    warehouse::BackendRef backend = registry->dispatch.backend(connection.id);
    if (!backend) return std::nullopt;
    auto [tx, rx] = ui::oneshot<IntrospectReply>();
    // The back end and the sender are parameters, not captures: a coroutine keeps its parameters
    // in its own frame, while captures would live in the `job` object, which is gone once this
    // function returns and the fetch may still be running.
    auto job = [](warehouse::BackendRef backend, ui::OneshotSender<IntrospectReply> tx) -> platform::runtime::Task<void> {
        auto schema = co_await backend->introspect();
        if (schema) tx.send(app_schema(*schema));
        else tx.send(app_error(schema.error()));
    };
    registry->runtime().spawn(job(std::move(backend), std::move(tx)));
    return std::move(rx);
}

}  // namespace vantorix
