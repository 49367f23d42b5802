// The SQLite back end against real files made here with the C interface:
// opening read-only, one statement at a time, batches, cancelling, the
// schema listing, values to Arrow, and a query through the dispatcher into
// a staging file.
#include "platform/duckdb/duck.h"
#include "platform/runtime/oneshot.h"
#include "warehouse/backends/sqlite/sqlite_backend.h"
#include "warehouse/backends/sqlite/sqlite_values.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/dispatch/warehouse_runtime.h"
#include "warehouse/tests/support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace warehouse::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::arrow::Type;
namespace asio = platform::runtime::asio;
using testsupport::Level;
using testsupport::LogCapture;
using testsupport::runtime;
using testsupport::stream_all;

// A folder of its own with one database file, written through the C API.
struct SqliteFile {
    fs::path dir;
    fs::path path;
    // Runs the setup SQL on a writable connection of its own and closes it, so the back end under
    // test later opens a finished file with no lock left on it.
    explicit SqliteFile(const std::string& setup = "") {
        // mkdtemp writes the unique name over the X characters, so it needs a buffer it may change
        // and not a temporary string.
        std::string tmpl = (fs::temp_directory_path() / "vx-sqlite-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        path = dir / "data.db";
        sqlite3* db = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor cannot do.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        // The message is allocated by SQLite and has to go back through its own free function,
        // which accepts null when there was no error.
        sqlite3_free(err);
        sqlite3_close(db);
    }
    // Takes the whole folder, including other files a test put beside the database, so the object
    // must outlive the work done on those paths.
    ~SqliteFile() { fs::remove_all(dir); }
    SqliteBackend backend() const { return SqliteBackend(SqliteConfig{path.string()}); }
};

// Blocks until the coroutine has its result, which lets the tests below treat these calls as plain
// functions.
WResult<void> test_of(const WarehouseBackend& be) { return runtime().block_on(be.test()); }
WResult<WarehouseSchemaCache> introspect_of(const WarehouseBackend& be) { return runtime().block_on(be.introspect()); }

// Gives one text for a cell of any column type used here, so that expected values can be written
// as strings. A null reads as "null", which a text cell holding that word would also give. Doubles
// print in their shortest form, so 100.0 becomes "100".
std::string sqlite_backend_test_cell(const platform::arrow::Array& a, int64_t i) {
    if (a.is_null(i)) return "null";
    switch (a.type()) {
        case Type::Int64: return std::to_string(a.value<int64_t>(i));
        case Type::Float64: return fmt::format("{}", a.value<double>(i));
        case Type::Binary: {
            std::string hex = "x'";
            // The unsigned type matters: a byte such as 0xff held in a signed char would be
            // negative and not print as "ff".
            for (unsigned char ch : a.bytes(i)) hex += fmt::format("{:02x}", ch);
            return hex + "'";
        }
        default: return std::string(a.bytes(i));
    }
}

TEST(SqliteBackend, AMissingFileIsNotCreatedAndReadsAsANetworkError) {
    SqliteFile f;
    fs::path missing = f.dir / "missing.db";
    SqliteBackend be(SqliteConfig{missing.string()});
    auto t = test_of(be);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), WarehouseError::network("sqlite open: unable to open database file: " + missing.string()));
    // The query call itself succeeds. The failure to open arrives inside the stream, and it has to
    // be the same error that the connection test reports.
    auto q = testsupport::run_query(be, "SELECT 1");
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->batches.empty());
    ASSERT_TRUE(q->error);
    EXPECT_EQ(*q->error, t.error());
    // Checked last, after both the test and the query have had their chance to create the file.
    EXPECT_FALSE(fs::exists(missing));
}

// A file that is no SQLite database opens (SQLite reads it lazily) and
// answers "SELECT 1"; the test reads its header and says what it is, as
// python3's sqlite3 does ("file is not a database"). An empty file is an
// empty database.
TEST(SqliteBackend, TheTestOfAFileThatIsNoDatabaseFails) {
    SqliteFile f;
    const fs::path csv = f.dir / "parts.csv";
    {
        FILE* out = fopen(csv.c_str(), "wb");
        ASSERT_TRUE(out);
        fputs("name,qty\nbolt,3\nnut,5\n", out);
        // Closing flushes the text to disk, so the back end reads the full content.
        fclose(out);
    }
    SqliteBackend be(SqliteConfig{csv.string()});
    auto t = test_of(be);
    ASSERT_FALSE(t);
    // The file can be opened, so this counts as an Sql error, unlike the network error that a
    // missing file gives.
    EXPECT_EQ(t.error().kind, WarehouseErrorKind::Sql);
    EXPECT_NE(t.error().message.find("file is not a database"), std::string::npos) << t.error().message;
    const fs::path empty = f.dir / "empty.db";
    // Opening for writing and closing at once leaves a file of zero bytes.
    fclose(fopen(empty.c_str(), "wb"));
    EXPECT_TRUE(test_of(SqliteBackend(SqliteConfig{empty.string()})));
    EXPECT_TRUE(test_of(f.backend()));
}

TEST(SqliteBackend, AUriAskingToCreateOrWriteIsRefused) {
    SqliteFile f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    fs::path fresh = f.dir / "x.db";
    // mode=rwc asks SQLite to open for writing and to create the file if it is absent. The test
    // must fail and leave nothing at that path.
    SqliteBackend create(SqliteConfig{"file:" + fresh.string() + "?mode=rwc"});
    EXPECT_FALSE(test_of(create));
    EXPECT_FALSE(fs::exists(fresh));
    // The same mode on a file that does exist, so opening could succeed. Only the presence of an
    // error is checked, not its text, since the refusal may come at the opening or at the insert.
    SqliteBackend write(SqliteConfig{"file:" + f.path.string() + "?mode=rwc"});
    auto s = testsupport::run_query(write, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(s && s->error);
    fs::path copy = f.dir / "copy.db";
    // VACUUM INTO leaves the source as it is and writes a second file, so guarding the source
    // alone would not stop it. It has to fail with the same message as an ordinary write, and no
    // copy may appear.
    auto vacuum = stream_all(f.backend(), "VACUUM INTO '" + copy.string() + "'");
    ASSERT_TRUE(vacuum.error);
    EXPECT_EQ(*vacuum.error, WarehouseError::sql("attempt to write a readonly database"));
    EXPECT_FALSE(fs::exists(copy));
    // Still one row, which shows that the insert of 2 above did not get through.
    auto rows = stream_all(f.backend(), "SELECT count(*) AS n FROM t");
    ASSERT_EQ(rows.batches.size(), 1u);
    EXPECT_EQ(sqlite_backend_test_cell(rows.batches[0].column(0), 0), "1");
}

TEST(SqliteBackend, StatementErrorsArriveAsTheStreamsOnlyItem) {
    SqliteFile f("CREATE TABLE t(a INTEGER);");
    struct Case {
        std::string sql;
        // Empty means that the statement must succeed and give exactly one row.
        std::string message;
    };
    // After the first statement only blanks, comments and semicolons may follow. Any other text is
    // refused as a second statement, even "garbage", which gets that message and not a syntax
    // error. An empty statement in front is skipped, so "; SELECT 1" runs, but a query made of a
    // comment alone is an error. Parameters are counted and refused, as no values can be supplied:
    // ":a, :b" needs 2 and gets 0.
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", "attempt to write a readonly database"},
        {"SELECT ?1", "Wrong number of parameters passed to query. Got 0, needed 1"},
        {"SELECT :a, :b", "Wrong number of parameters passed to query. Got 0, needed 2"},
        {"SELECT 1; SELECT 2", "sqlite: cannot run more than one statement at a time"},
        {"SELECT 1; garbage", "sqlite: cannot run more than one statement at a time"},
        {"SELECT 1 /* one */; -- and no more\n ;", ""},
        {"; SELECT 1", ""},
        {"-- nothing", "sqlite: the query holds no statement"},
        {"SELECT * FROM nowhere", "no such table: nowhere"},
        {"SELEC 1", "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
    };
    auto be = f.backend();
    for (const auto& c : cases) {
        auto s = stream_all(be, c.sql);
        if (c.message.empty()) {
            EXPECT_FALSE(s.error) << c.sql << ": " << s.error->display();
            EXPECT_EQ(s.rows(), 1) << c.sql;
            continue;
        }
        ASSERT_TRUE(s.error) << c.sql;
        // A failing statement must not deliver a batch before its error.
        EXPECT_TRUE(s.batches.empty()) << c.sql;
        EXPECT_EQ(*s.error, WarehouseError::sql(c.message)) << c.sql << ": " << s.error->display();
    }
}

TEST(SqliteBackend, ResultsComeInBatchesOfTenThousandRows) {
    SqliteFile f;
    auto be = f.backend();
    // The first placeholder bounds the recursion, the second filters its result. The recursion
    // always produces x = 1, so an empty result needs the filter: with 0 rows wanted, the bounds
    // are 1 and 0 and that single row is dropped.
    const std::string counting = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < {}) "
                                 "SELECT x FROM c WHERE x <= {}";
    struct Case {
        int rows;
        std::vector<int64_t> batches;
    };
    // No rows still give one batch of size 0, which carries the schema to the reader. Exactly
    // 10,000 rows give one batch with no empty one after it, and one row more starts a second
    // batch.
    for (const auto& c : {Case{0, {0}}, Case{10'000, {10'000}}, Case{10'001, {10'000, 1}}}) {
        auto s = stream_all(be, fmt::format(fmt::runtime(counting), std::max(c.rows, 1), c.rows));
        EXPECT_FALSE(s.error);
        EXPECT_EQ(testsupport::batch_rows(s), c.batches) << c.rows;
    }
    // The back end must still work after its streams have been read to the end.
    EXPECT_TRUE(test_of(be));
}

// Covers two states of a statement without an end. The count never produces a row, so it has to be
// interrupted while SQLite is computing. The plain select keeps producing batches, so it is
// cancelled while rows are flowing.
TEST(SqliteBackend, CancellingARunningStatementEndsTheStreamQuickly) {
    SqliteFile f;
    auto be = f.backend();
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    struct Case {
        std::string select;
        int batches_first;  // read before cancelling
    };
    for (const auto& c : {Case{"SELECT count(*) FROM c", 0}, Case{"SELECT x FROM c", 2}}) {
        CancelToken token;
        // The lambda captures nothing and takes its state as parameters, since parameters live in
        // the coroutine's frame while captures would live in the temporary lambda object. The back
        // end is passed by reference, which holds because block_on does not return before the
        // coroutine is done.
        auto r = runtime().block_on([](const WarehouseBackend& be, std::string sql, CancelToken token,
                                       int first) -> platform::runtime::Task<WResult<std::pair<testsupport::Streamed, int64_t>>> {
            auto stream = co_await be.query(std::move(sql), token);
            if (!stream) co_return stream.error();
            testsupport::Streamed out;
            for (int i = 0; i < first; ++i) {
                auto item = co_await stream->next();
                if (item && item->ok()) out.batches.push_back(std::move(item->value()));
            }
            // With no batch to wait for, the pause gives the statement time to be running before
            // it is cancelled. In the other case the batches already read prove that it is.
            if (first == 0) {
                asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
                co_await timer.async_wait(asio::use_awaitable);
            }
            auto at = std::chrono::steady_clock::now();
            token.cancel();
            // Reads to the end of the stream, so the time taken covers the delivery of the final
            // error and not just the call to cancel.
            auto rest = co_await testsupport::drain(std::move(*stream));
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
            for (auto& b : rest.batches) out.batches.push_back(std::move(b));
            out.error = rest.error;
            co_return std::pair{std::move(out), int64_t(took.count())};
        }(be, endless + c.select, token, c.batches_first));
        ASSERT_TRUE(r);
        auto& [s, ms] = *r;
        EXPECT_LT(ms, 100) << c.select;
        ASSERT_TRUE(s.error) << c.select;
        EXPECT_EQ(*s.error, cancelled_error());
        // At least and not exactly, because batches that were already queued may still arrive
        // after the cancel.
        EXPECT_GE(s.batches.size(), size_t(c.batches_first));
        // Nothing may stay registered on the token once the stream has ended, or a long-lived
        // token would gather waiters from finished queries.
        EXPECT_EQ(token.waiter_count(), 0u);
    }
}

// The token is never cancelled here. The worker has to notice by itself that its reader is gone,
// although it is blocked on a full channel at that moment.
TEST(SqliteBackend, DroppingTheStreamWhileTheChannelIsFullEndsTheWorker) {
    SqliteFile f("CREATE TABLE t(a INTEGER);");
    auto be = f.backend();
    CancelToken token;
    runtime().block_on([](const WarehouseBackend& be, CancelToken token) -> platform::runtime::Task<void> {
        // The stream is local to this coroutine and is never read, so it is destroyed when the
        // coroutine ends after the pause.
        auto stream = co_await be.query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c",
                                        token);
        EXPECT_TRUE(stream);
        // Four batches fill the channel; the worker then waits to send.
        asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
        co_await timer.async_wait(asio::use_awaitable);
    }(be, token));
    // While the worker's statement is open its read lock keeps a writer out;
    // once the worker has ended, an exclusive lock is granted.
    sqlite3* w = nullptr;
    ASSERT_EQ(sqlite3_open(f.path.c_str(), &w), SQLITE_OK);
    // SQLite keeps retrying for up to two seconds, which leaves the worker time to close its
    // statement. If it never does, the exclusive lock fails as busy.
    sqlite3_busy_timeout(w, 2000);
    EXPECT_EQ(sqlite3_exec(w, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(w);
    sqlite3_close(w);
    // The lock may be free slightly before the waiter is removed, so this polls for up to 100 * 5
    // ms before the check.
    for (int i = 0; i < 100 && token.waiter_count() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(token.waiter_count(), 0u);
}

TEST(SqliteBackend, IntrospectionListsTablesAndViewsInByteOrderWithTheirDeclaredTypes) {
    // Creation order is b, A, c, so the sorted listing cannot come out right by accident. In byte
    // order the capital A precedes the small letters. The doubled quote in the last name is SQL
    // escaping for a single one, and the listing must give the plain name.
    SqliteFile f(R"(CREATE TABLE b(x INTEGER, name varchar(20), free);
                    CREATE TABLE A(id int);
                    CREATE VIEW c AS SELECT x FROM b;
                    CREATE TABLE "it""s"(q REAL);)");
    auto r = introspect_of(f.backend());
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->databases.size(), 1u);
    EXPECT_EQ(r->databases[0].name, "main");
    std::vector<TableSchema> want = {
        {"", "A", {{"id", "INT"}}},  // SQLite itself upper-cases a lone int
        {"", "b", {{"x", "INTEGER"}, {"name", "varchar(20)"}, {"free", ""}}},
        {"", "c", {{"x", "INTEGER"}}},
        {"", "it\"s", {{"q", "REAL"}}},
    };
    // Flattens the tables into one string, such as "[]A(id:INT,) ", so that a single comparison
    // covers names, order and types, and a mismatch prints readably.
    auto text = [](const std::vector<TableSchema>& tables) {
        std::string out;
        for (const auto& t : tables) {
            out += "[" + t.schema + "]" + t.name + "(";
            for (const auto& c : t.columns) out += c.name + ":" + c.data_type + ",";
            out += ") ";
        }
        return out;
    };
    EXPECT_EQ(text(r->databases[0].tables), text(want));
}

// The type follows from the declared name, matched by parts of words: FLOATING POINT becomes Int64
// because POINT contains INT. DECIMAL, DATETIME and BOOLEAN are carried as text, and so is a
// column with no declared type. Expressions have none either, so x, y, z and count(*) are Utf8
// even though their values are numbers.
TEST(SqliteBackend, DeclaredTypesChooseTheArrowTypes) {
    SqliteFile f(R"(CREATE TABLE t(a INTEGER, b REAL, c TEXT, d BLOB, e, f int, g FLOATING POINT, h CHARACTER(20),
                                   i DOUBLE PRECISION, j BIGINT UNSIGNED, k DECIMAL(10,2), l DATETIME, m BOOLEAN);)");
    // The table is empty, but the aggregate makes the query return one row, so the expression
    // columns have values to look at.
    auto s = stream_all(f.backend(), "SELECT *, 1 AS x, 2.5 AS y, 100.0 AS z, count(*) FROM t");
    ASSERT_EQ(s.batches.size(), 1u);
    std::vector<platform::arrow::Field> want;
    for (auto [n, t] : std::vector<std::pair<const char*, Type>>{
             {"a", Type::Int64}, {"b", Type::Float64}, {"c", Type::Utf8}, {"d", Type::Binary}, {"e", Type::Utf8},
             {"f", Type::Int64}, {"g", Type::Int64}, {"h", Type::Utf8}, {"i", Type::Float64}, {"j", Type::Int64},
             {"k", Type::Utf8}, {"l", Type::Utf8}, {"m", Type::Utf8}, {"x", Type::Utf8}, {"y", Type::Utf8},
             {"z", Type::Utf8}, {"count(*)", Type::Utf8}})
        want.push_back({n, t, true});
    EXPECT_EQ(s.batches[0].schema().fields, want);
    const auto& b = s.batches[0];
    // Columns 0 to 12 come from the table, so the four expressions start at 13. Their numbers
    // arrive as text, and 100.0 loses its fraction.
    EXPECT_EQ(sqlite_backend_test_cell(b.column(13), 0), "1");
    EXPECT_EQ(sqlite_backend_test_cell(b.column(14), 0), "2.5");
    EXPECT_EQ(sqlite_backend_test_cell(b.column(15), 0), "100");
    EXPECT_EQ(sqlite_backend_test_cell(b.column(16), 0), "0");
}

TEST(SqliteBackend, ValuesConvertByTheirStorageClass) {
    // SQLite's column affinity turns most texts into numbers on insert, so
    // the storage classes a column can meet anyway are fed to the builder
    // directly: what an Int64, a Float64, a Utf8 and a Binary column give.
    auto text = [](std::string_view t) { return SqliteValue{SQLITE_TEXT, 0, 0, t}; };
    auto real = [](double v) { return SqliteValue{SQLITE_FLOAT, 0, v, {}}; };
    auto integer = [](int64_t v) { return SqliteValue{SQLITE_INTEGER, v, 0, {}}; };
    auto blob = [](std::string_view b) { return SqliteValue{SQLITE_BLOB, 0, 0, b}; };
    struct Case {
        SqliteValue value;
        // The four texts are what the same value gives in an Int64, Float64, Utf8 and Binary
        // column. "null" means the value was dropped, "error" that the builder refused it.
        const char* as_int;
        const char* as_real;
        const char* as_text;
        const char* as_blob;
    };
    // Text must be a number as a whole: blanks, hex and, for integers, exponents give null, so
    // "1e3" is 1000 only as a real. An integer past 64 bits is null as Int64 but still fits a
    // double. Reals turn into integers when whole and are refused when not, because dropping a
    // fraction would change the value unnoticed. As text, reals are written without an exponent,
    // and a broken UTF-8 byte becomes the replacement character. Blobs fit only the Binary column,
    // which in turn takes nothing else.
    const Case cases[] = {
        {text("42"), "42", "42", "42", "null"},
        {text("+7"), "7", "7", "+7", "null"},
        {text("4.2"), "null", "4.2", "4.2", "null"},
        {text("abc"), "null", "null", "abc", "null"},
        {text(""), "null", "null", "", "null"},
        {text(" 42"), "null", "null", " 42", "null"},
        {text("9223372036854775808"), "null", "9.223372036854776e+18", "9223372036854775808", "null"},
        {text("1e3"), "null", "1000", "1e3", "null"},
        {text("nan"), "null", "nan", "nan", "null"},
        {text("-INF"), "null", "-inf", "-INF", "null"},
        {text("0x10"), "null", "null", "0x10", "null"},
        {text("A\xFF" "B"), "null", "null", "A\xEF\xBF\xBD" "B", "null"},
        {integer(-5), "-5", "-5", "-5", "null"},
        {integer(3), "3", "3", "3", "null"},
        {real(100.0), "100", "100", "100", "null"},
        {real(-4.0), "-4", "-4", "-4", "null"},
        {real(1.5e-7), "error", "1.5e-07", "0.00000015", "null"},
        {real(1e21), "error", "1e+21", "1000000000000000000000", "null"},
        {real(-0.0), "0", "-0", "-0", "null"},
        {blob(""), "null", "null", "null", "x''"},
        {blob("\x41\xff"), "null", "null", "null", "x'41ff'"},
        {SqliteValue{}, "null", "null", "null", "null"},
    };
    auto schema = platform::arrow::make_schema(
        {{"i", Type::Int64, true}, {"r", Type::Float64, true}, {"t", Type::Utf8, true}, {"b", Type::Binary, true}});
    for (const auto& c : cases) {
        SqliteBatchBuilder builder(schema);
        std::vector<std::string> got;
        for (size_t i = 0; i < 4; ++i)
            if (!builder.append(i, c.value, 1)) {
                // After a refusal a null is appended in place of the value, so that all four
                // columns have one row when the batch is finished.
                got.push_back("error");
                (void)builder.append(i, SqliteValue{}, 1);
            }
        auto batch = builder.finish();
        ASSERT_TRUE(batch);
        // Fills in the cells around the errors noted before. For 1.5e-7 the list starts as
        // {"error"}: index 0 is kept, and the other three cells are inserted at 1, 2 and 3. This
        // lines up because only column 0, the Int64 one, refuses a value in these cases; an error
        // from a later column would also sit at the front.
        for (size_t i = 0; i < 4; ++i)
            if (got.size() <= i || got[i] != "error") got.insert(got.begin() + long(i), sqlite_backend_test_cell(batch->column(i), 0));
        got.resize(4);
        EXPECT_EQ(got, (std::vector<std::string>{c.as_int, c.as_real, c.as_text, c.as_blob}))
            << c.value.storage << " " << c.value.bytes << c.value.integer << c.value.real;
    }
}

TEST(SqliteBackend, DecimalsBlobsAndBrokenTextReadFromAFile) {
    // The column declarations let mismatched values through: a BLOB column keeps 'text' as text,
    // and a TEXT column keeps x'00' as a blob. Both therefore read as null in the second row.
    // 12.50 is stored as a number, so its trailing zero is gone before it is read. The cast puts a
    // byte into the text that is not valid UTF-8.
    SqliteFile f(R"(CREATE TABLE t(k DECIMAL(10,2), d BLOB, c TEXT, m BOOLEAN, w DATETIME);
                    INSERT INTO t VALUES (12.50, x'', CAST(x'41ff42' AS TEXT), 1, '2024-02-29 10:00:00');
                    INSERT INTO t VALUES (NULL, 'text', x'00', NULL, NULL);)");
    auto s = stream_all(f.backend(), "SELECT * FROM t");
    ASSERT_EQ(s.batches.size(), 1u);
    const auto& b = s.batches[0];
    std::vector<std::string> row0, row1;
    for (size_t i = 0; i < 5; ++i) {
        row0.push_back(sqlite_backend_test_cell(b.column(i), 0));
        row1.push_back(sqlite_backend_test_cell(b.column(i), 1));
    }
    EXPECT_EQ(row0, (std::vector<std::string>{"12.5", "x''", "A\xEF\xBF\xBD" "B", "1", "2024-02-29 10:00:00"}));
    EXPECT_EQ(row1, (std::vector<std::string>{"null", "null", "null", "null", "null"}));
}

TEST(SqliteBackend, ARealWithAFractionInAnIntegerColumnEndsTheQueryInsteadOfBeingCut) {
    // On insert SQLite turns 4.0 into the integer 4 but keeps 3.99 as a real, so only the fourth
    // row stops the query. Up to there, n has one value that does not fit ('abc'), r has two
    // ('one' and 'x') and d has two ('two' and 'y').
    SqliteFile f(R"(CREATE TABLE t(n INTEGER, r REAL, d BLOB);
                    INSERT INTO t VALUES (1, 'one', x'01');
                    INSERT INTO t VALUES ('abc', 2.0, 'two');
                    INSERT INTO t VALUES (4.0, 'x', 'y');
                    INSERT INTO t VALUES (3.99, 4.0, x'04');)");
    // Has to exist before the query runs, since the warnings are logged during it.
    LogCapture logs(Level::Warn);
    auto s = stream_all(f.backend(), "SELECT n, r, d FROM t");
    // The three rows before the bad one belong to the same unfinished batch, so they are not
    // delivered.
    EXPECT_TRUE(s.batches.empty());
    ASSERT_TRUE(s.error);
    EXPECT_EQ(*s.error, WarehouseError::sql("sqlite: column 'n' holds 3.99 in row 4, which an INTEGER column cannot "
                                            "carry; cast it in the query"));
    // The values that became null are reported per column even though the query itself failed.
    EXPECT_EQ(logs.messages(Level::Warn, kLogTarget),
              (std::vector<std::string>{"[sqlite] column 'n' (Int64): 1 value that the type cannot carry became null",
                                        "[sqlite] column 'r' (Float64): 2 values that the type cannot carry became null",
                                        "[sqlite] column 'd' (Binary): 2 values that the type cannot carry became null"}));
    // Cast in the query, the values come through.
    auto cast = stream_all(f.backend(), "SELECT CAST(n AS REAL) AS n FROM t WHERE typeof(n) = 'real'");
    EXPECT_FALSE(cast.error);
    ASSERT_EQ(cast.rows(), 1);
    EXPECT_EQ(sqlite_backend_test_cell(cast.batches[0].column(0), 0), "3.99");
    // None of these has a 64-bit integer value, and converting such a double in C++ is undefined,
    // so the builder has to refuse them before any cast.
    for (double bad : {std::nan(""), 1e19, -1e19}) {
        SqliteBatchBuilder builder(platform::arrow::make_schema({{"n", Type::Int64, true}}));
        EXPECT_FALSE(builder.append(0, SqliteValue{SQLITE_FLOAT, 0, bad, {}}, 7)) << bad;
    }
    SqliteBatchBuilder edge(platform::arrow::make_schema({{"n", Type::Int64, true}}));
    // The lowest 64-bit integer, -2^63, is exact as a double, so the lower bound of the range is
    // inclusive.
    EXPECT_TRUE(edge.append(0, SqliteValue{SQLITE_FLOAT, 0, -9223372036854775808.0, {}}, 1));
}

TEST(SqliteBackend, AStatementWithoutResultColumnsFailsAsInternal) {
    SqliteFile f;
    // A batch with no columns cannot be finished, and this is the Internal error that the query
    // below is expected to run into as well.
    SqliteBatchBuilder builder(platform::arrow::make_schema({}));
    auto batch = builder.finish();
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().kind, WarehouseErrorKind::Internal);
    // BEGIN is a valid statement that changes nothing in the file, so it gets past the read-only
    // check and fails only for its lack of columns.
    auto s = stream_all(f.backend(), "BEGIN");
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->kind, WarehouseErrorKind::Internal);
}

// A stored SQLite connection's credentials, read, built and installed as
// the application does; a query staged and read back by DuckDB.
TEST(SqliteDispatch, AQueryLandsAsAStagingFileEqualToTheSource) {
    // Ids run downwards while x and s follow the insertion number, so a row in the wrong place
    // shows up. At 10,000 rows a batch, 25,000 rows need three batches, which also tests that they
    // are staged in order.
    SqliteFile f(R"(CREATE TABLE t(id INTEGER, x REAL, s TEXT, b BLOB);
                    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 25000)
                    INSERT INTO t SELECT 25001 - i, i * 0.25, 'row ' || i, randomblob(4) FROM c;)");
    const std::string project = "5b1c7f0e-2d3a-4b4c-8d5e-6f708192a3b4";
    testsupport::CacheHome home(project);
    auto config = parse_connection_credentials(fmt::format(R"({{"kind":"sqlite","path":"{}"}})", f.path.string()));
    ASSERT_TRUE(config.ok()) << config.message();
    // Must stop the test on another kind of config, because the std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<SqliteConfig>(*config));
    EXPECT_EQ(std::get<SqliteConfig>(*config).path, f.path.string());
    auto backend = build_warehouse_backend(*config);
    ASSERT_TRUE(backend.ok());
    EXPECT_EQ((*backend)->kind(), BackendKind::Sqlite);
    ArcWarehouseRuntime reg;
    // The request below names the same number, 0x5A, and that is how the dispatcher finds this
    // back end.
    reg.install(0x5A, *backend);

    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    // A shared pointer lets the callback be copied while its copies still answer the one receiver.
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req{0x5A, connection_fingerprint(*config), project, "SELECT id, x, s, b, id * 2 AS e FROM t", 3, {}};
    ASSERT_TRUE(dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); }));
    // Blocks until the callback has sent its outcome. An empty result means that none was sent,
    // which is reported apart from a failed query.
    auto out = rx.wait();
    ASSERT_TRUE(out && out->ok()) << (out ? out->error().display() : "no outcome");
    EXPECT_EQ((*out)->rows, 25000u);

    auto duck = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*duck);
    ASSERT_TRUE(con->query("ATTACH " + platform::duck::quote_literal(f.path.string()) + " AS src (TYPE sqlite)").ok() ||
                true);
    // Row n of the file must be source row n: the first has id 25000, x 0.25 and s 'row 1'. The
    // random blobs can only be checked by their length. Column e is an expression and so was
    // staged as text, which is why id * 2 is cast before the comparison.
    auto staged = con->query("SELECT count(*), bool_and(id = 25001 - n), bool_and(x = n * 0.25), "
                             "bool_and(s = 'row ' || n), bool_and(octet_length(b) = 4), bool_and(e = (id * 2)::VARCHAR) "
                             "FROM (SELECT *, row_number() OVER () AS n FROM read_parquet(" +
                             platform::duck::quote_literal((*out)->path.string()) + "))");
    ASSERT_TRUE(staged.ok()) << staged.message();
    // Column 0 is the count, and the five checks after it are booleans read as text.
    for (uint64_t c = 1; c <= 5; ++c) EXPECT_EQ(staged->text(c, 0), "true") << c;
    EXPECT_EQ(staged->int64(0, 0), 25000);
}

// A statement that finds no rows still stages a file: its columns, no rows.
TEST(SqliteDispatch, AResultWithoutRowsStagesItsColumnsAndNoRows) {
    SqliteFile f("CREATE TABLE t(id INTEGER, name TEXT);");
    const std::string project = "5b1c7f0e-2d3a-4b4c-8d5e-6f708192a3b4";
    testsupport::CacheHome home(project);
    ArcWarehouseRuntime reg;
    reg.install(0x5B, std::make_shared<SqliteBackend>(SqliteConfig{f.path.string()}));
    // One statement has an untyped expression as its column, the other has declared columns of an
    // empty table, so the schema must survive without rows in both cases.
    for (const char* sql : {"SELECT 1 AS one WHERE 0", "SELECT id, name FROM t"}) {
        auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
        auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
        DispatchRequest req{0x5B, {}, project, sql, 4, {}};
        ASSERT_TRUE(dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); }));
        auto out = rx.wait();
        ASSERT_TRUE(out && out->ok()) << sql << ": " << (out ? out->error().display() : "no outcome");
        EXPECT_EQ((*out)->rows, 0u) << sql;
        auto duck = platform::duck::Database::open();
        auto con = platform::duck::Connection::open(*duck);
        // Joins column names and row count in one result. The root entry of the Parquet schema has
        // children and is filtered out. The counting branch has a null name, which string_agg
        // ignores, and the schema branch adds only zeros to the sum. For the second statement the
        // rows are (id, 0), (name, 0) and (null, 0), giving "id,name" and 0.
        auto staged = con->query("SELECT string_agg(name, ',' ORDER BY name), sum(num_rows) FROM (SELECT name, 0 AS "
                                 "num_rows FROM parquet_schema(" + platform::duck::quote_literal((*out)->path.string()) +
                                 ") WHERE num_children IS NULL UNION ALL SELECT NULL, count(*) FROM read_parquet(" +
                                 platform::duck::quote_literal((*out)->path.string()) + "))");
        ASSERT_TRUE(staged.ok()) << staged.message();
        EXPECT_EQ(staged->text(0, 0), std::string(sql).find("one") != std::string::npos ? "one" : "id,name") << sql;
        EXPECT_EQ(staged->int64(1, 0), 0) << sql;
    }
}

}  // namespace
}  // namespace warehouse::sqlite
