/*
 * Runs the Snowflake backend against a scripted fake service and checks what a caller sees. A
 * query is submitted, partition 0 is polled until it holds a result, and the further partitions
 * are fetched and handed out as batches in partition order; stream_all collects the batches and
 * the final error. Cancellation runs beside this: a watcher on the token sends the cancel request
 * while the query goes on to its next check. The on_call hook fixes the order of events between
 * the two, and the recorded calls show what was, or was not, requested.
 */
#include "platform/http/testing/test_keys.h"
#include "snowflake-rest/testing/fake_snowflake.h"
#include "warehouse/backends/snowflake/snowflake_backend.h"
#include "platform/json/writer.h"
#include "warehouse/tests/support.h"

#include <gtest/gtest.h>

#include <future>

namespace warehouse::snowflake {
namespace {

using namespace snowflake_rest::testing;
using platform::arrow::Type;
using testsupport::runtime;
using testsupport::batch_rows;
using testsupport::stream_all;
using testsupport::Streamed;

// The fake and the backend's configuration are built from the same three values, so account, user
// and fingerprint agree on both sides.
constexpr const char* kAccount = "xy12345.eu-west-1";
constexpr const char* kUser = "jdoe";
constexpr const char* kFingerprint = "SHA256:vxTestFingerprint=";

// The warehouse and database set here reappear in the submit bodies the tests expect. The database
// is optional so that the introspection test can leave it out.
SnowflakeConfig key_pair_config(std::optional<std::string> database = "VX_DB") {
    SnowflakeConfig c;
    c.account = kAccount;
    c.user = kUser;
    c.auth = SnowflakeKeyPair{SecretText(platform::http::testing::test_rsa_key().pkcs8_pem), kFingerprint};
    c.warehouse = "VX_WH";
    c.database = std::move(database);
    return c;
}

// The clock is handed to the backend through fake.service, and no test moves it by hand, not even
// the one that reaches the poll's deadline. Each call of backend() makes a new backend on the same
// fake, so scripts and recorded calls are shared between them.
struct Fixture {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    FakeSnowflake fake{kAccount, kUser, kFingerprint};
    SnowflakeBackend backend(SnowflakeConfig config = key_pair_config()) const {
        return SnowflakeBackend(std::move(config), fake.service(clock));
    }
};

FakeResponse ok(std::string body) { return json_answer(200, std::move(body)); }

// Scale 0 makes the column an Int64; a "fixed" column with decimals becomes Float64.
std::vector<std::string> int_column() { return {column_json("N", "fixed", 0)}; }

// Holds the numbers first to first + count - 1 as text. Partitions numbered on from each other let
// the order checks notice a lost, repeated or misplaced row.
std::string n_rows(int64_t first, int64_t count) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (int64_t i = first; i < first + count; ++i) rows.push_back({std::to_string(i)});
    return rows_json(rows);
}

// The watcher and the query task have both ended once the token has no
// waiter left.
void wait_until_released(const CancelToken& token) {
    // Gives up after 5000 sleeps of a millisecond, so a waiter that stays shows as a failed
    // expectation and not as a hang.
    for (int i = 0; i < 5000 && token.waiter_count() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(token.waiter_count(), 0u);
}

TEST(SnowflakeQuery, AStatementWithoutColumnsGivesTheEmptyPlaceholder) {
    Fixture f;
    // The answers for partition 0 are used in turn: two that say the statement is running, then
    // the result, which makes three fetches. The result claims a row and two partitions, but its
    // rowType is empty and that decides.
    f.fake.partition0 = {running_answer(), running_answer(),
                         ok(R"({"code":"090001","message":"Statement executed successfully.","data":[["x"]],)"
                            R"("resultSetMetaData":{"numRows":1,"rowType":[],"partitionInfo":[{},{}]}})")};
    f.fake.expected_submit_body =
        R"x({"statement":"CREATE TABLE t (a INT)","timeout":0,"warehouse":"VX_WH","database":"VX_DB"})x";
    Streamed s = stream_all(f.backend(), "CREATE TABLE t (a INT)");
    ASSERT_EQ(s.batches.size(), 1u);
    EXPECT_EQ(s.batches[0].schema(), (platform::arrow::Schema{{{"empty", Type::Utf8, true}}}));
    EXPECT_EQ(s.batches[0].num_rows(), 0);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(f.fake.count(Call::Fetch), 3u);  // the rows and pages are not looked at
    EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
}

TEST(SnowflakeQuery, BatchesFollowThePartitions) {
    // first_rows is partition 0, more the partitions after it, and batches the row count of each
    // expected batch. An empty partition gives no batch unless all are empty; then one batch
    // without rows still carries the columns. So "[]", two rows and "[]" give {2}, and three times
    // "[]" gives {0}.
    struct Case {
        const char* name;
        std::string first_rows;
        size_t partitions;
        std::map<uint32_t, std::string> more;
        std::vector<int64_t> batches;
    } cases[] = {
        {"no rows in one page", "[]", 1, {}, {0}},
        {"one page", n_rows(0, 3), 1, {}, {3}},
        {"empty partition 0 with more pages", "[]", 3, {{1, n_rows(0, 2)}, {2, "[]"}}, {2}},
        {"every partition empty: one batch of the columns", "[]", 3, {{1, "[]"}, {2, "[]"}}, {0}},
        {"three partitions, counted from partitionInfo", n_rows(0, 4), 3, {{1, n_rows(4, 5)}, {2, n_rows(9, 1)}},
         {4, 5, 1}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The row total is 10 in each case though just the last one holds ten rows, so it must not
        // decide how many partitions are read.
        f.fake.partition0 = {running_answer(), ok(first_partition_json(int_column(), c.first_rows, 10, c.partitions))};
        for (const auto& [p, rows] : c.more) f.fake.partitions[p] = ok(partition_json(rows));
        Streamed s = stream_all(f.backend(), "SELECT n FROM t");
        EXPECT_EQ(batch_rows(s), c.batches) << c.name;
        EXPECT_FALSE(s.error) << c.name;
        for (const auto& b : s.batches) EXPECT_EQ(b.schema(), (platform::arrow::Schema{{{"N", Type::Int64, true}}}));
        // Partition 0 is fetched twice, once running and once done, and each further partition
        // once.
        EXPECT_EQ(f.fake.count(Call::Fetch), 2 + c.more.size()) << c.name;
        EXPECT_EQ(f.fake.count(Call::Cancel), 0u);
    }
}

TEST(SnowflakeQuery, RowsKeepTheirOrderAcrossPartitions) {
    Fixture f;
    f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 10000), 30000, 3))};
    f.fake.partitions[1] = ok(partition_json(n_rows(10000, 10000)));
    f.fake.partitions[2] = ok(partition_json(n_rows(20000, 10000)));
    Streamed s = stream_all(f.backend(), "SELECT n FROM t ORDER BY n");
    ASSERT_EQ(batch_rows(s), (std::vector<int64_t>{10000, 10000, 10000}));
    // The three batches have the same size, so swapped partitions would pass the check above; the
    // row numbers tell them apart.
    EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
}

// The next partition is read while the one before it becomes a batch: the
// batches still come in partition order, a partition that fails ends the
// stream after every batch before it, and nothing past the failed partition
// is asked for.
TEST(SnowflakeQuery, PartitionsReadAheadStillArriveInOrderAndStopAtAFailure) {
    struct Case {
        uint32_t pages;
        std::optional<uint32_t> failing;  // a partition answered 500
        std::vector<int64_t> batches;
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, {3}},
        {2, std::nullopt, {3, 4}},
        {6, std::nullopt, {3, 4, 5, 6, 7, 8}},
        {6, 1, {3}},
        {6, 3, {3, 4, 5}},
        {6, 5, {3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages) + " failing " +
                     (c.failing ? std::to_string(*c.failing) : std::string("none")));
        Fixture f;
        // Partition p holds p + 3 rows, numbered on from the partition before.
        int64_t first = 0;
        int64_t total = 0;
        for (uint32_t p = 0; p < c.pages; ++p) total += p + 3;
        f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 3), total, c.pages))};
        first = 3;
        for (uint32_t p = 1; p < c.pages; ++p) {
            // An empty optional equals no p, so nothing fails in those cases. Partition 1 holds
            // rows 3 to 6, and partition 2 goes on from 7.
            f.fake.partitions[p] = c.failing == p ? json_answer(500, "boom") : ok(partition_json(n_rows(first, p + 3)));
            first += p + 3;
        }
        Streamed s = stream_all(f.backend(), "SELECT n FROM t ORDER BY n");
        EXPECT_EQ(batch_rows(s), c.batches);
        EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
        if (c.failing) {
            ASSERT_TRUE(s.error);
            EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: execution: http 500 Internal Server Error: boom");
            // Reading ahead must not go past the failure: with partition 3 failing, a fetch of 4
            // or 5 is an error.
            for (const auto& call : f.fake.calls())
                if (call.call == Call::Fetch) EXPECT_LE(call.partition, *c.failing);
        } else {
            EXPECT_FALSE(s.error);
        }
    }
}

// Once several partitions travel at once, a partition that is slow to come
// holds back only the batches after it: the connections the others free are
// used for the partitions after them meanwhile, and every batch still goes
// out in partition order. A failure there ends the stream after the
// batches before it, and nothing after it is sent.
TEST(SnowflakeQuery, ASlowOrFailingPartitionAmongSeveralHoldsBackOnlyTheBatchesAfterIt) {
    struct Case {
        std::optional<uint32_t> failing;  // answered 500 once the partitions after it have been asked for
        size_t batches;
    };
    constexpr uint32_t kPages = 24;
    constexpr uint32_t kSlow = 6;  // the first partition asked for side by side
    // Partition 0 and the partitions up to 15: past the six asked for at
    // once, so asked for while partition 6 was still on its way.
    constexpr size_t kAskedMeanwhile = 16;
    // Each partition gives one batch, so success means 24, and a failure at partition 6 leaves the
    // six batches of partitions 0 to 5.
    for (const Case& c : {Case{std::nullopt, kPages}, Case{kSlow, kSlow}}) {
        SCOPED_TRACE(c.failing ? "failing" : "slow");
        Fixture f;
        f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 2), 2 * kPages, kPages))};
        // Two rows for each partition, so partition p starts at row 2 * p.
        for (uint32_t p = 1; p < kPages; ++p)
            f.fake.partitions[p] = c.failing == p ? json_answer(500, "boom") : ok(partition_json(n_rows(2 * p, 2)));
        // Written in the fake's callback and read here; atomic because the two may run on
        // different threads.
        std::atomic<bool> asked_meanwhile = false;
        f.fake.on_call = [&](Call call, uint32_t partition) {
            // Holds back the answer to partition 6 until 16 fetches have been counted or five
            // seconds are over. With 6 to 11 on their way 12 are counted; the other four can come
            // only if connections that finish are used again while 6 still waits. A reader that
            // stood still would run out the time and leave the flag false.
            if (call == Call::Fetch && partition == kSlow)
                asked_meanwhile = f.fake.wait_for_calls(Call::Fetch, kAskedMeanwhile, std::chrono::seconds(5));
        };
        Streamed s = stream_all(f.backend(), "SELECT n FROM t ORDER BY n");
        EXPECT_TRUE(asked_meanwhile);
        ASSERT_EQ(s.batches.size(), c.batches);
        EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
        if (c.failing) {
            ASSERT_TRUE(s.error);
            EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: execution: http 500 Internal Server Error: boom");
        } else {
            EXPECT_FALSE(s.error);
            EXPECT_EQ(s.rows(), 2 * kPages);
        }
    }
}

TEST(SnowflakeQuery, FailedStatusesBecomeSqlErrors) {
    // extra is the inside of the answer's JSON object. The code, if present, becomes the sqlstate,
    // and a missing message is replaced by a fixed text.
    struct Case {
        std::string extra;
        const char* display;
    } cases[] = {
        {R"("executionStatus":"FAILED_WITH_ERROR","code":"002003","message":"SQL compilation error: Table 'T' does not exist")",
         R"(Sql { sqlstate: Some("002003") }: SQL compilation error: Table 'T' does not exist)"},
        {R"("executionStatus":"FAILED_WITH_ERROR")", "Sql { sqlstate: None }: snowflake statement failed"},
        {R"("executionStatus":"ABORTED","message":"aborted")", "Sql { sqlstate: None }: aborted"},
        {R"("executionStatus":"CANCELLED","code":"000604")", R"(Sql { sqlstate: Some("000604") }: snowflake statement failed)"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.fake.partition0 = {ok("{" + c.extra + "}")};
        Streamed s = stream_all(f.backend(), "SELECT * FROM t");
        EXPECT_TRUE(s.batches.empty());
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), c.display);
    }
    // "SUCCEEDED" and a missing status are read as usual.
    for (std::optional<std::string> status : {std::optional<std::string>("SUCCEEDED"), std::optional<std::string>()}) {
        Fixture f;
        f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 2), 2, 1, status))};
        Streamed s = stream_all(f.backend(), "SELECT 1");
        EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{2}));
        EXPECT_FALSE(s.error);
    }
}

TEST(SnowflakeQuery, FailuresOfEachStepAndTheirKinds) {
    {
        Fixture f;  // submission
        // A 403 is reported under "auth", while the 500 answers come under "execution"; the stream
        // gives both as Sql errors.
        f.fake.submit_answer = json_answer(403, "denied");
        Streamed s = stream_all(f.backend(), "SELECT 1");
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: auth: http 403 Forbidden: denied");
    }
    {
        Fixture f;  // the poll
        f.fake.partition0 = {running_answer(), json_answer(500, "boom")};
        Streamed s = stream_all(f.backend(), "SELECT 1");
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: execution: http 500 Internal Server Error: boom");
    }
    {
        Fixture f;  // a further partition, after the batches before it
        f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 1), 3, 3))};
        f.fake.partitions[1] = ok(partition_json(n_rows(1, 1)));
        // Cells are strings or null, so the bare number 5 cannot be decoded. The two batches
        // before it have gone out by then.
        f.fake.partitions[2] = ok(R"({"data":[[5]]})");
        Streamed s = stream_all(f.backend(), "SELECT 1");
        EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{1, 1}));
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: decode: error decoding response body");
    }
    {
        Fixture f;  // the poll's deadline
        // The statement never gets past running, so the poll ends at its deadline, and no cancel
        // request follows.
        f.fake.partition0 = {running_answer()};
        Streamed s = stream_all(f.backend(), "SELECT 1");
        EXPECT_TRUE(s.batches.empty());
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: execution: query timeout");
        EXPECT_EQ(f.fake.count(Call::Cancel), 0u);
    }
    {
        Fixture f;  // password authentication is refused at submission
        SnowflakeConfig c = key_pair_config();
        // Refused before anything is sent, which is why no request is recorded.
        c.auth = SnowflakePassword{SecretText("hunter2")};
        Streamed s = stream_all(f.backend(std::move(c)), "SELECT 1");
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(),
                  "Sql { sqlstate: None }: auth: Snowflake password auth requires the legacy /session/v1 login flow; "
                  "use JWT key-pair auth instead (Auth::JwtKeyPair).");
        EXPECT_TRUE(f.fake.requests().empty());
    }
}

TEST(SnowflakeQuery, ThePrivateKeyNeverLeavesInAnError) {
    Fixture f;
    const std::string pem = platform::http::testing::test_rsa_key().pkcs8_pem;
    std::string echoed;
    // The PEM text has line breaks, which must be escaped to stand in a JSON string. The key goes
    // in twice, so replacing just the first occurrence would not be enough.
    json::append_quoted(echoed, "bad key " + pem + " and again " + pem + ".");
    f.fake.partition0 = {ok(R"({"executionStatus":"FAILED","code":"390144","message":)" + echoed + "}")};
    Streamed s = stream_all(f.backend(), "SELECT 1");
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->message, "bad key ***REDACTED*** and again ***REDACTED***.");
    EXPECT_EQ(s.error->sqlstate, "390144");
}

TEST(SnowflakeQuery, CancelledWhilePartitionZeroIsRead) {
    Fixture f;
    CancelToken token;
    f.fake.partition0 = {running_answer(), ok(first_partition_json(int_column(), n_rows(0, 50), 50, 2))};
    f.fake.partitions[1] = ok(partition_json(n_rows(50, 5)));
    // The second fetch is the one answered with the 50 rows, so the token is cancelled while they
    // are on their way. They arrive, but the token is looked at before the first row and no batch
    // goes out.
    f.fake.on_call = [&](Call call, uint32_t partition) {
        if (call == Call::Fetch && partition == 0 && f.fake.count(Call::Fetch) == 2) token.cancel();
    };
    Streamed s = stream_all(f.backend(), "SELECT n FROM t", token);
    EXPECT_TRUE(s.batches.empty());
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->display(), "Cancelled: Cancelled");
    // The watcher sends this request on its own, so it may come after the stream has ended; hence
    // a wait and not a plain count.
    EXPECT_TRUE(f.fake.wait_for_calls(Call::Cancel, 1));
    EXPECT_EQ(f.fake.count(Call::Fetch), 2u);
    wait_until_released(token);
}

TEST(SnowflakeQuery, CancelledBetweenPartitions) {
    Fixture f;
    CancelToken token;
    f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 3), 9, 3))};
    f.fake.partitions[1] = ok(partition_json(n_rows(3, 3)));
    f.fake.partitions[2] = ok(partition_json(n_rows(6, 3)));
    // The token is cancelled while partition 1 is being fetched. That page still becomes a batch,
    // and the query stops before it asks for partition 2, hence {3, 3} and then the error.
    f.fake.on_call = [&](Call call, uint32_t partition) {
        if (call == Call::Fetch && partition == 1) token.cancel();
    };
    Streamed s = stream_all(f.backend(), "SELECT n FROM t", token);
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{3, 3}));
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->display(), "Cancelled: Cancelled");
    EXPECT_TRUE(f.fake.wait_for_calls(Call::Cancel, 1));
    for (const auto& c : f.fake.calls()) EXPECT_NE(c.partition, 2u);
    wait_until_released(token);
}

TEST(SnowflakeQuery, CancelledDuringThePollTheWatcherCancelsAtOnce) {
    struct Case {
        FakeResponse last;
        const char* error;
    } cases[] = {
        // The statement finished all the same: the token stops it before its first row.
        {ok(first_partition_json(int_column(), n_rows(0, 2), 2, 1)), "Cancelled: Cancelled"},
        // The service reports the cancellation.
        {ok(R"({"executionStatus":"CANCELED","code":"000604","message":"SQL execution canceled"})"),
         R"(Sql { sqlstate: Some("000604") }: SQL execution canceled)"},
    };
    for (const auto& c : cases) {
        Fixture f;
        CancelToken token;
        f.fake.partition0 = {running_answer(), running_answer(), c.last};
        f.fake.on_call = [&](Call call, uint32_t) {
            // The count includes the call in progress, so 1 means the first poll and 2 the second.
            size_t fetches = f.fake.count(Call::Fetch);
            if (call != Call::Fetch) return;
            if (fetches == 1) token.cancel();
            // The poll goes on; its next request meets the cancel request already sent.
            if (fetches == 2) {
                // Holds the second poll until the cancel request has come in, which proves that it
                // was sent before the final answer and not after it.
                EXPECT_TRUE(f.fake.wait_for_calls(Call::Cancel, 1));
            }
        };
        Streamed s = stream_all(f.backend(), "SELECT n FROM t", token);
        EXPECT_TRUE(s.batches.empty());
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(), c.error);
        // Polling goes on to the final answer after the cancel, and the cancel request is sent
        // once, not again with each poll.
        EXPECT_EQ(f.fake.count(Call::Fetch), 3u);
        EXPECT_EQ(f.fake.count(Call::Cancel), 1u);
        wait_until_released(token);
        EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
    }
}

TEST(SnowflakeQuery, ATokenCancelledLateDoesNotStopASinglePageResult) {
    // Both results are a single page without rows, the first even without columns. The cancelled
    // token no longer turns such a result into an error, whereas the same state stops the page
    // with two rows in the test above. The watcher sends its request all the same.
    for (std::string first : {std::string(R"({"code":"090001","resultSetMetaData":{"rowType":[]}})"),
                              first_partition_json(int_column(), "[]", 0, 1)}) {
        Fixture f;
        CancelToken token;
        f.fake.partition0 = {ok(first)};
        f.fake.on_call = [&](Call call, uint32_t) {
            if (call == Call::Fetch) token.cancel();
        };
        Streamed s = stream_all(f.backend(), "SELECT 1", token);
        EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{0}));
        EXPECT_FALSE(s.error);
        EXPECT_TRUE(f.fake.wait_for_calls(Call::Cancel, 1));
        wait_until_released(token);
    }
}

TEST(SnowflakeQuery, AFinishedQueryLeavesNoWatcherAndSendsNoCancel) {
    Fixture f;
    CancelToken token;
    f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 2), 2, 1))};
    Streamed s = stream_all(f.backend(), "SELECT 1", token);
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{2}));
    // The watcher must be gone before the token is cancelled below; otherwise it could still send
    // a request and the count would depend on timing.
    wait_until_released(token);
    token.cancel();
    // Leaves a stray cancel request the time to show up before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.fake.count(Call::Cancel), 0u);
}

TEST(SnowflakeQuery, ADroppedStreamFetchesNothingMore) {
    Fixture f;
    CancelToken token;
    std::promise<void> dropped;
    std::shared_future<void> dropped_seen = dropped.get_future().share();
    f.fake.partition0 = {ok(first_partition_json(int_column(), n_rows(0, 1), 8, 8))};
    for (uint32_t p = 1; p < 8; ++p) f.fake.partitions[p] = ok(partition_json(n_rows(p, 1)));
    // Partition 1 is answered only once the stream is gone, so its batch
    // meets a dropped receiver.
    f.fake.on_call = [&](Call call, uint32_t partition) {
        if (call == Call::Fetch && partition == 1) {
            dropped_seen.wait_for(std::chrono::seconds(10));
        }
    };
    // Named and not a temporary, because the coroutine holds it by reference until block_on
    // returns.
    SnowflakeBackend be = f.backend();
    auto first = runtime().block_on([](const SnowflakeBackend& be, CancelToken token) -> Task<std::optional<BatchItem>> {
        auto stream = co_await be.query("SELECT n FROM t", token);
        co_return co_await stream->next();  // the stream is dropped here
    }(be, token));
    // From here on partition 1 may be answered. Set any earlier, its batch could be handed to a
    // stream that is still there.
    dropped.set_value();
    ASSERT_TRUE(first && first->ok());
    EXPECT_EQ((*first)->num_rows(), 1);
    wait_until_released(token);
    size_t highest = 0;
    for (const auto& c : f.fake.calls())
        if (c.call == Call::Fetch) highest = std::max<size_t>(highest, c.partition);
    // Partition 1 was read ahead while its predecessor was handed out; once its batch finds no
    // receiver, partition 2 is not requested.
    EXPECT_EQ(highest, 1u);
    // Dropping the stream is not a cancellation: the token was never cancelled, so no request goes
    // out.
    EXPECT_EQ(f.fake.count(Call::Cancel), 0u);
}

TEST(SnowflakeQuery, NumbersDatesAndTimesArriveAsTheirValues) {
    Fixture f;
    std::vector<std::string> columns = {column_json("AMOUNT", "fixed", 2), column_json("QTY", "fixed", 0),
                                        column_json("RATIO", "real"),      column_json("OK", "boolean"),
                                        column_json("D", "date"),          column_json("T", "time", 9),
                                        column_json("NTZ", "timestamp_ntz", 9), column_json("LTZ", "timestamp_ltz", 9),
                                        column_json("TZ", "timestamp_tz", 9),  column_json("S", "text")};
    // A date is a count of days from 1970-01-01 (19753 is 2024-01-31), a time is seconds from
    // midnight (45296.123 is 12:34:56.123), and a timestamp is seconds from 1970. timestamp_tz
    // adds the offset in minutes plus 1440: 1500 means +60 and 1110 means -330, or -05:30. "bad"
    // and "TRUE" cannot be read in their columns and must become null.
    std::string rows = rows_json({{"12.50", "3", "0.25", "true", "19753", "45296.123000000", "1706702096.000000000",
                                   "1706702096.000123000", "1706702096.000000000 1500", "hello"},
                                  {"-0.01", "bad", "NaN", "TRUE", std::nullopt, "0.000000000", "-1.500000000",
                                   "0.000000000", "1706702096.123456789 1110", std::nullopt}});
    f.fake.partition0 = {ok(first_partition_json(columns, rows, 2, 1))};
    Streamed s = stream_all(f.backend(), "SELECT * FROM typed");
    ASSERT_EQ(s.batches.size(), 1u);
    const auto& b = s.batches[0];
    ASSERT_EQ(b.num_rows(), 2);
    EXPECT_EQ(b.schema().field(0).type, Type::Float64);
    EXPECT_EQ(b.column(0).value<double>(0), 12.5);
    EXPECT_EQ(b.column(0).value<double>(1), -0.01);
    EXPECT_EQ(b.column(1).value<int64_t>(0), 3);
    EXPECT_TRUE(b.column(1).is_null(1));
    EXPECT_EQ(b.column(2).value<double>(0), 0.25);
    EXPECT_TRUE(b.column(3).bool_value(0));
    EXPECT_TRUE(b.column(3).is_null(1));
    EXPECT_EQ(b.column(4).bytes(0), "2024-01-31");
    EXPECT_TRUE(b.column(4).is_null(1));
    EXPECT_EQ(b.column(5).bytes(0), "12:34:56.123");
    EXPECT_EQ(b.column(5).bytes(1), "00:00:00");
    EXPECT_EQ(b.column(6).bytes(0), "2024-01-31T11:54:56");
    // Before 1970 the seconds have to round down: -1.5 is -2 seconds plus .500, which gives
    // 23:59:58.500.
    EXPECT_EQ(b.column(6).bytes(1), "1969-12-31T23:59:58.500");
    EXPECT_EQ(b.column(7).bytes(0), "2024-01-31T11:54:56.000123+00:00");
    EXPECT_EQ(b.column(7).bytes(1), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(b.column(8).bytes(0), "2024-01-31T12:54:56+01:00");
    // The time is shown in the value's own offset: 11:54:56 UTC less 5:30 is 06:24:56. Nine
    // fraction digits appear because fewer would lose some.
    EXPECT_EQ(b.column(8).bytes(1), "2024-01-31T06:24:56.123456789-05:30");
    EXPECT_EQ(b.column(9).bytes(0), "hello");
    for (const auto& field : b.schema().fields) EXPECT_TRUE(field.nullable);
}

TEST(SnowflakeTest, SucceedsOnceSelectOneReachesAnyFinalState) {
    {
        Fixture f;
        // A statement that fails still shows that the service was reached and took the login, so
        // test() succeeds.
        f.fake.partition0 = {running_answer(), ok(R"({"executionStatus":"FAILED","code":"1","message":"x"})")};
        f.fake.expected_submit_body = R"({"statement":"SELECT 1","timeout":0,"warehouse":"VX_WH","database":"VX_DB"})";
        SnowflakeBackend be = f.backend();
        auto r = runtime().block_on(be.test());
        EXPECT_TRUE(r) << r.error().display();
        EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
    }
    {
        Fixture f;
        // A rejected login gives the Auth kind here, whereas a query reports it as a Sql error.
        f.fake.submit_answer = json_answer(401, "expired");
        SnowflakeBackend be = f.backend();
        auto r = runtime().block_on(be.test());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "Auth: auth: http 401 Unauthorized: expired");
    }
    {
        Fixture f;
        f.fake.partition0 = {json_answer(500, "down")};
        SnowflakeBackend be = f.backend();
        auto r = runtime().block_on(be.test());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "Sql { sqlstate: None }: execution: http 500 Internal Server Error: down");
    }
    {
        Fixture f;
        SnowflakeConfig c = key_pair_config();
        // Refused without a login attempt as for a query, but again with the Auth kind.
        c.auth = SnowflakePassword{SecretText("pw")};
        SnowflakeBackend be = f.backend(std::move(c));
        auto r = runtime().block_on(be.test());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, WarehouseErrorKind::Auth);
        EXPECT_TRUE(r.error().message.starts_with("auth: Snowflake password auth requires")) << r.error().message;
    }
}

TEST(SnowflakeIntrospect, ReportsTheOneDatabaseWithoutAnyRequest) {
    struct Case {
        // No database gives the name "snowflake", while an empty string is kept as it is; the two
        // must not be treated alike.
        std::optional<std::string> database;
        const char* name;
    } cases[] = {{std::nullopt, "snowflake"}, {std::string(), ""}, {std::string("SALES"), "SALES"}};
    for (const auto& c : cases) {
        Fixture f;
        SnowflakeBackend be = f.backend(key_pair_config(c.database));
        auto before = std::chrono::system_clock::now();
        auto r = runtime().block_on(be.introspect());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->databases.size(), 1u);
        EXPECT_EQ(r->databases[0].name, c.name);
        EXPECT_TRUE(r->databases[0].tables.empty());
        EXPECT_GE(r->fetched_at, before);
        EXPECT_TRUE(f.fake.requests().empty());
    }
}

TEST(SnowflakeQuery, RunsOverTlsUnderTheTestAuthority) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    // Built without Fixture, which does not ask for TLS. The running answer comes first, so
    // polling is covered over TLS too.
    FakeSnowflake fake(kAccount, kUser, kFingerprint, /*tls=*/true);
    fake.partition0 = {running_answer(), ok(first_partition_json(int_column(), n_rows(0, 3), 3, 1))};
    SnowflakeBackend be(key_pair_config(), fake.service(clock));
    Streamed s = stream_all(be, "SELECT n FROM t");
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{3}));
    EXPECT_FALSE(s.error);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace warehouse::snowflake
