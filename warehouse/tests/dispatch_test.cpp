/*
 * Runs queries through the dispatcher against a scripted back end and checks the reply, the
 * registry's bookkeeping and what is left on disk. A typical test redirects the cache folder,
 * installs a fake under a connection id, and calls a helper that starts the query, optionally acts
 * while it runs, then blocks for the outcome. Failures show up in two places: a query that cannot
 * start reports it at once, while later failures arrive as the outcome. The cache redirection
 * changes the process environment, so it has to be in place before the query is dispatched.
 */
#include "platform/core/log.h"
#include "platform/duckdb/duck.h"
#include "platform/runtime/oneshot.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/tests/fake_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <mutex>
#include <optional>
#include <regex>
#include <string>

namespace warehouse {
namespace {

namespace fs = std::filesystem;
using faketest::FakeBackend;
using faketest::ids;
using platform::runtime::Runtime;

// Becomes a folder name below the cache root, so staging_dir() has to build its path from the same
// value that dispatch() sends.
constexpr const char* kProject = "3f2b8c1e-5d4a-4e6f-9a7b-0c1d2e3f4a5b";

// A private cache folder (XDG_CACHE_HOME) for one test.
struct CacheHome {
    fs::path root;
    // Empty when the variable was not set at all, which the destructor must tell apart from a
    // variable set to an empty string.
    std::optional<std::string> old;
    CacheHome() {
        // mkdtemp overwrites the X's in place, so it needs a writable string rather than a
        // temporary path's c_str().
        std::string tmpl = (fs::temp_directory_path() / "vx-dispatch-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        // The value is copied before setenv below, because the pointer from getenv may no longer
        // be valid once the variable changes.
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old = v;
        // The "cache" folder is named but not created here. The dispatcher has to make it, which
        // lets tests check the modes of new folders or put a plain file in the way.
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~CacheHome() {
        if (old) setenv("XDG_CACHE_HOME", old->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        fs::remove_all(root);
    }
    fs::path staging_dir() const { return root / "cache" / "vantorix" / kProject / "vantorix"; }
    // Lists every entry directly in the staging folder, temporary files included, and gives an
    // empty list when the folder was never made. Directory order is unspecified, so the tests
    // compare against one path at most.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        if (fs::exists(staging_dir()))
            for (const auto& e : fs::directory_iterator(staging_dir())) out.push_back(e.path());
        return out;
    }
};

// One runtime shared by the tests that dispatch, built on first use and kept until the process
// exits.
Runtime& rt() {
    static Runtime r({.workers = 2, .blocking_threads = 2});
    return r;
}

// `outcome` stays empty when `started` is an error, so a test has to know that the query started
// before it dereferences the outcome.
struct Dispatched {
    WResult<void> started;
    std::optional<QueryOutcome> outcome;
};

// Turns the callback interface into a blocking call: the callback sends the outcome through a
// oneshot channel and the calling thread waits on the other end. `while_running` runs on the
// calling thread between the start and the wait, so it can cancel the very query that the wait
// depends on.
Dispatched dispatch(ArcWarehouseRuntime& reg, uint64_t connection, std::string sql, uint64_t key = 7,
                    std::function<void()> while_running = {}) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    // Shared ownership lets the callback be copied, with each copy still referring to the one
    // sender.
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req;
    req.connection_id = connection;
    req.project_id = kProject;
    req.sql = std::move(sql);
    req.query_key = key;
    Dispatched d{dispatch_query(reg, rt(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); }), {}};
    // Returns without waiting: `sender` is still held here, so if no callback came, nothing would
    // wake the receiver.
    if (!d.started) return d;
    if (while_running) while_running();
    d.outcome = rx.wait();
    return d;
}

TEST(Dispatcher, StagingNamesFollowTheConnectionFingerprintAndSql) {
    ConnectionFingerprint fp;
    for (int i = 0; i < 16; ++i) fp[size_t(i)] = uint8_t(i);
    // The name is pinned as a literal: the connection id padded to 16 hex digits, two underscores,
    // then 16 hex digits that change with the SQL and the fingerprint, as the next checks show.
    EXPECT_EQ(staging_file_name(0xDEADBEEF, fp, "SELECT 1"), "00000000deadbeef__7f9e640d6fad937c.parquet");
    EXPECT_NE(staging_file_name(0xDEADBEEF, fp, "SELECT 2"), staging_file_name(0xDEADBEEF, fp, "SELECT 1"));
    fp[0] = 9;
    EXPECT_NE(staging_file_name(0xDEADBEEF, fp, "SELECT 1"), "00000000deadbeef__7f9e640d6fad937c.parquet");

    // The same target asked for twice must give two names, so that two writers in one process do
    // not share a temporary file.
    fs::path a = staging_temp_path("/c/x.parquet"), b = staging_temp_path("/c/x.parquet");
    std::regex form(R"(/c/x\.parquet\.tmp-[0-9a-f]+-([0-9a-f]+))");
    std::smatch ma, mb;
    std::string sa = a.string(), sb = b.string();
    ASSERT_TRUE(std::regex_match(sa, ma, form)) << sa;
    ASSERT_TRUE(std::regex_match(sb, mb, form)) << sb;
    // The last field is a counter in hex. It is compared as a number because the text would
    // mislead at a carry, such as "f" followed by "10".
    EXPECT_EQ(std::stoull(mb[1], nullptr, 16), std::stoull(ma[1], nullptr, 16) + 1);
}

TEST(Dispatcher, NoBackendInstalledFailsAtOnce) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto d = dispatch(reg, 42, "SELECT 1");
    // The missing back end is reported by the start itself, so key 7 is not left registered and no
    // staging file appears.
    ASSERT_FALSE(d.started.ok());
    EXPECT_EQ(d.started.error().display(), "Internal: no backend installed for connection");
    EXPECT_FALSE(reg.is_running(7));
    EXPECT_TRUE(home.files().empty());

    auto fake = std::make_shared<FakeBackend>();
    reg.install(42, fake);
    // After an uninstall the connection must behave as if it had never had a back end.
    reg.uninstall(42);
    EXPECT_EQ(reg.backend(42), nullptr);
    EXPECT_FALSE(dispatch(reg, 42, "SELECT 1").started.ok());
}

TEST(Dispatcher, BatchesLandInAPrivateStagingFileRenamedIntoPlace) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    // The empty batch in the middle must neither end the result nor disturb the count: 3 + 0 + 2
    // gives the 5 rows expected below.
    fake->items = {ids(0, 3), ids(3, 0), ids(3, 2)};
    reg.install(1, fake);
    bool running_seen = false, staged_seen = false;
    auto d = dispatch(reg, 1, "SELECT id", 7, [&] {
        running_seen = reg.is_running(7);
        staged_seen = reg.staging_paths().size() == 2;
    });
    ASSERT_TRUE(d.started.ok());
    ASSERT_TRUE(d.outcome->ok()) << d.outcome->error().display();
    const StagedResult& r = d.outcome->value();
    EXPECT_EQ(r.path.parent_path(), home.staging_dir());
    EXPECT_EQ(r.path.filename().string(), staging_file_name(1, {}, "SELECT id"));
    EXPECT_EQ(r.rows, 5u);
    EXPECT_EQ(r.bytes, fs::file_size(r.path));
    // A single entry under the final name shows that the temporary name is gone once the outcome
    // has arrived.
    EXPECT_EQ(home.files(), std::vector<fs::path>{r.path});
    EXPECT_TRUE(running_seen);
    EXPECT_TRUE(staged_seen);
    EXPECT_FALSE(reg.is_running(7));
    EXPECT_TRUE(reg.staging_paths().empty());

    struct stat st {};
    ASSERT_EQ(stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Covers each folder from "cache" down to the staging folder. The root is left out because
    // mkdtemp made it, not the dispatcher.
    for (fs::path dir : {home.root / "cache", home.root / "cache" / "vantorix", home.staging_dir().parent_path(),
                         home.staging_dir()}) {
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    // Reading the ids back as one string checks the values and their order across the batch
    // boundaries.
    auto q = con->query("SELECT string_agg(id::VARCHAR, ',') FROM read_parquet(" +
                        platform::duck::quote_literal(r.path.string()) + ")");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q->text(0, 0), "0,1,2,3,4");
}

// The same query run again replaces its answer's file in one step: a reader
// of the earlier file keeps reading it whole, and once the second answer is
// in, its file is the only one left in the folder.
TEST(Dispatcher, AQueryRunAgainReplacesItsFileAndLeavesNoOther) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    fake->items = {ids(0, 4)};
    reg.install(1, fake);
    auto first = dispatch(reg, 1, "SELECT id");
    ASSERT_TRUE(first.outcome && first.outcome->ok());
    const fs::path path = first.outcome->value().path;
    // Opened before the second run because it is the open descriptor, not the name, that keeps the
    // first file's bytes reachable after the rename.
    std::ifstream earlier(path, std::ios::binary);
    ASSERT_TRUE(earlier.is_open());

    // The first run is over and its producer worked on a copy of the items, so this script reaches
    // only the second run. Connection and SQL stay the same, hence the same path.
    fake->items = {ids(10, 3), ids(13, 3)};
    auto second = dispatch(reg, 1, "SELECT id");
    ASSERT_TRUE(second.outcome && second.outcome->ok()) << second.outcome->error().display();
    EXPECT_EQ(second.outcome->value().path, path);
    EXPECT_EQ(second.outcome->value().rows, 6u);

    const std::string earlier_bytes((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(earlier_bytes.size(), first.outcome->value().bytes);
    // A Parquet file ends with this marker, so together with the size it shows that the earlier
    // file was neither cut short nor overwritten.
    EXPECT_TRUE(earlier_bytes.ends_with("PAR1"));

    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    auto q = con->query("SELECT string_agg(id::VARCHAR, ',') FROM read_parquet(" +
                        platform::duck::quote_literal(path.string()) + ")");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q->text(0, 0), "10,11,12,13,14,15");

    // The earlier file's second name goes after the reply, off the query.
    for (int i = 0; i < 500 && home.files().size() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above gives up after 500 sleeps of 10 ms, about five seconds, so this check decides
    // whether the clean-up happened.
    EXPECT_EQ(home.files(), std::vector<fs::path>{path});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A link count of one also rules out another hard link outside the folder that files() lists.
    EXPECT_EQ(st.st_nlink, 1u);
}

// A folder where the answer's file belongs is never swapped out for it:
// the query fails at the rename, the folder keeps what it holds and no
// temporary file stays behind.
TEST(Dispatcher, AFolderAtTheAnswersNameFailsTheRenameAndStays) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    fake->items = {ids(0, 4)};
    reg.install(1, fake);
    auto first = dispatch(reg, 1, "SELECT id");
    ASSERT_TRUE(first.outcome && first.outcome->ok());
    const fs::path path = first.outcome->value().path;
    // The first run is there to learn the path. A folder with something in it then takes the
    // file's place, and a rename cannot put a regular file over a folder.
    fs::remove(path);
    fs::create_directory(path);
    std::ofstream(path / "kept.txt") << "kept";

    fake->items = {ids(10, 3)};
    auto second = dispatch(reg, 1, "SELECT id");
    ASSERT_TRUE(second.outcome && !second.outcome->ok());
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // with "rename ".
    EXPECT_EQ(second.outcome->error().message.rfind("rename ", 0), 0u) << second.outcome->error().message;
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::exists(path / "kept.txt"));
    for (int i = 0; i < 500 && home.files().size() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The listing does not descend, so the folder itself is the one entry and kept.txt inside it
    // is not counted.
    EXPECT_EQ(home.files(), std::vector<fs::path>{path});
}

TEST(Dispatcher, EveryFailureRemovesTheTemporaryFile) {
    struct Case {
        const char* what;
        std::vector<BatchItem> items;
        std::optional<WarehouseError> query_error;
        std::string error;
    };
    std::vector<Case> cases;
    // A good batch comes first, so the error arrives after the dispatcher has already been given
    // rows to write.
    cases.push_back({"error item", {ids(0, 5), WarehouseError::sql("boom", "22012")}, {},
                     "Sql { sqlstate: Some(\"22012\") }: boom"});
    // The second batch names its column "other" instead of "id", which the sink refuses as a
    // different schema.
    cases.push_back({"sink failure", {ids(0, 5), ids(5, 5, "other")}, {},
                     "Internal: write parquet batch: the batch's schema differs from the staging file's schema"});
    // Here query() itself fails and there is no stream. The start still succeeds, so the error has
    // to come through the outcome.
    cases.push_back({"query failure", {}, WarehouseError::network("refused"), "Network: refused"});
    for (auto& c : cases) {
        // A new folder and registry for each case keep one case's leftovers from hiding or causing
        // another's failure.
        CacheHome home;
        ArcWarehouseRuntime reg;
        auto fake = std::make_shared<FakeBackend>();
        fake->items = std::move(c.items);
        fake->query_error = c.query_error;
        reg.install(1, fake);
        auto d = dispatch(reg, 1, "q");
        ASSERT_TRUE(d.started.ok());
        ASSERT_FALSE(d.outcome->ok()) << c.what;
        EXPECT_EQ(d.outcome->error().display(), c.error) << c.what;
        EXPECT_TRUE(home.files().empty()) << c.what;
        EXPECT_FALSE(reg.is_running(7));
    }
}

// A back end that ends its result without a single batch gives nothing to
// stage: the query fails saying so (not with the rename of a file that was
// never written), and an earlier answer of the same query stays as it was.
TEST(Dispatcher, AStreamWithoutBatchesFailsTheQuery) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    // With no items scripted, the producer finishes at once and the stream closes empty.
    reg.install(1, fake);
    const std::string said =
        "Internal: warehouse query: the back end ended its result without sending any batch (no columns, no rows)";
    auto d = dispatch(reg, 1, "q");
    ASSERT_TRUE(d.started.ok());
    ASSERT_FALSE(d.outcome->ok());
    EXPECT_EQ(d.outcome->error().display(), said);
    EXPECT_TRUE(home.files().empty());
    EXPECT_FALSE(reg.is_running(7));
    EXPECT_TRUE(reg.staging_paths().empty());

    fake->items = {ids(0, 3)};
    auto first = dispatch(reg, 1, "q");
    ASSERT_TRUE(first.outcome->ok()) << first.outcome->error().display();
    const fs::path earlier = first.outcome->value().path;
    const auto earlier_bytes = fs::file_size(earlier);
    // The same query now yields nothing, so it must fail without touching the file that the
    // previous run put under the same name.
    fake->items.clear();
    auto again = dispatch(reg, 1, "q");
    ASSERT_FALSE(again.outcome->ok());
    EXPECT_EQ(again.outcome->error().display(), said);
    EXPECT_EQ(home.files(), std::vector<fs::path>{earlier});
    EXPECT_EQ(fs::file_size(earlier), earlier_bytes);
}

TEST(Dispatcher, CancellingBeforeTheFirstItemEndsCancelled) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    fake->items = {ids(0, 5), ids(5, 5)};
    // The producer waits for the token before it sends anything, so no batch can arrive ahead of
    // the cancel.
    fake->wait_for_cancel = true;
    reg.install(1, fake);
    auto d = dispatch(reg, 1, "q", 9, [&] {
        for (int i = 0; i < 200 && !reg.is_running(9); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(reg.cancel_query(9));
        // Cancelling takes the key out of the registry at once, without waiting for the outcome.
        // That is why a second cancel, at the end of the test, finds nothing and returns false.
        EXPECT_FALSE(reg.is_running(9));
    });
    ASSERT_FALSE(d.outcome->ok());
    EXPECT_EQ(d.outcome->error().display(), "Cancelled: Cancelled");
    EXPECT_TRUE(home.files().empty());
    EXPECT_FALSE(reg.cancel_query(9));
}

// Stop pressed once every row has come, while the stream is still open: the
// query ends cancelled and no result file is left to open as a sheet.
TEST(Dispatcher, CancellingAfterTheLastBatchStillEndsCancelled) {
    CacheHome home;
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    fake->items = {ids(0, 5), ids(5, 5)};
    // Keeps the stream open after the last item. Otherwise the query could complete by itself
    // before the stop arrives.
    fake->close_on_cancel = true;
    reg.install(1, fake);
    // The stop comes once the dispatcher has taken in both batches, as its
    // log says.
    std::mutex lines_mutex;
    // Appended to by whichever thread logs and searched by the test's thread, so both sides take
    // the mutex.
    std::string lines;
    const platform::log::Level level = platform::log::level();
    platform::log::set_level(platform::log::Level::Info);
    // The sink holds references to this test's locals and is global to the process, so it has to
    // be removed, and the level put back, before the test returns.
    platform::log::set_sink([&](std::string_view line) {
        std::lock_guard lock(lines_mutex);
        lines += line;
    });
    auto both_taken = [&] {
        std::lock_guard lock(lines_mutex);
        // Two batches of five rows make the total of 10. The test relies on this exact log
        // wording, so a change to the message has to be made here too.
        return lines.find("[dispatcher] received batch 2 (5 rows; 10 total)") != std::string::npos;
    };
    auto d = dispatch(reg, 1, "q", 9, [&] {
        for (int i = 0; i < 5000 && !both_taken(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(both_taken());
        EXPECT_TRUE(reg.cancel_query(9));
    });
    platform::log::set_sink({});
    platform::log::set_level(level);
    // The streamed text is evaluated only when the assertion fails, which is when the outcome does
    // hold a value to read.
    ASSERT_FALSE(d.outcome->ok()) << "a stopped query reported rows: " << d.outcome->value().rows;
    EXPECT_EQ(d.outcome->error().display(), "Cancelled: Cancelled");
    EXPECT_TRUE(home.files().empty());
    EXPECT_FALSE(reg.is_running(9));
}

TEST(Dispatcher, AFolderThatCannotBeMadeIsReported) {
    CacheHome home;
    // A plain file where the dispatcher needs a folder makes creating the path below it fail with
    // "Not a directory". The message names the whole staging folder, not the component that
    // blocked it.
    std::ofstream(home.root / "cache") << "a file where the folder should be";
    ArcWarehouseRuntime reg;
    auto fake = std::make_shared<FakeBackend>();
    fake->items = {ids(0, 1)};
    reg.install(1, fake);
    auto d = dispatch(reg, 1, "q");
    ASSERT_FALSE(d.outcome->ok());
    EXPECT_EQ(d.outcome->error().display(),
              "Internal: create cache dir " + home.staging_dir().string() + ": Not a directory");
}

// The host names and the path are placeholders: the test looks only at the kind that each
// configuration type selects and runs no query.
TEST(Dispatcher, BuildsTheBackEndOfEachKind) {
    PostgresConfig pg;
    pg.host = "h";
    auto built = build_warehouse_backend(pg);
    ASSERT_TRUE(built.ok());
    EXPECT_EQ((*built)->kind(), BackendKind::Postgres);
    auto sqlite = build_warehouse_backend(SqliteConfig{"/x.db"});
    ASSERT_TRUE(sqlite.ok());
    EXPECT_EQ((*sqlite)->kind(), BackendKind::Sqlite);
    auto clickhouse = build_warehouse_backend(ClickHouseConfig{"http://h:8123", "u", {}, {}});
    ASSERT_TRUE(clickhouse.ok());
    EXPECT_EQ((*clickhouse)->kind(), BackendKind::ClickHouse);
}

}  // namespace
}  // namespace warehouse
