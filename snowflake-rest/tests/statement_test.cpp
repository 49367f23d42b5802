/*
 * Exercises submitting, fetching, polling and cancelling a statement, plus the pure helpers that
 * build the submit body and decode a result. Most network tests script a FakeSnowflake, build a
 * client with client_for, await the operation through run(), then compare the outcome with what
 * the fake recorded. Its violations() list reports requests that broke its expectations, so an
 * empty list is part of several checks. Tables of cases cover the decoding rules without a server.
 * Polling tests pass in a ManualClock, which lets them assert the exact pauses.
 */
#include "platform/http/testing/fake_server.h"
#include "snowflake-rest/statement.h"
#include "snowflake-rest/tests/support.h"

#include <gtest/gtest.h>

namespace snowflake_rest::testing {
namespace {

using std::chrono::milliseconds;

// Bodies are compared as text, so key order matters as well as content: statement, timeout, then
// the settings in the order warehouse, database, schema, role. An unset optional leaves its key
// out, while an empty string is still sent, as the case with "database":"" shows.
TEST(SnowflakeSubmit, TheBodyCarriesExactlyTheSettingsThatAreSet) {
    struct Case {
        std::optional<std::string> warehouse, database, schema, role;
        const char* body;
    } cases[] = {
        {"WH", {}, {}, {}, R"({"statement":"SELECT 1","timeout":0,"warehouse":"WH"})"},
        {{}, {}, {}, {}, R"({"statement":"SELECT 1","timeout":0})"},
        {"WH", "DB", "S", "R", R"({"statement":"SELECT 1","timeout":0,"warehouse":"WH","database":"DB","schema":"S","role":"R"})"},
        {{}, "", {}, "ANALYST", R"({"statement":"SELECT 1","timeout":0,"database":"","role":"ANALYST"})"},
    };
    for (const auto& c : cases) {
        FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "SHA256:fp");
        // The same text is checked twice: by the fake on the request it receives, and below on the
        // direct result of snowflake_submit_body.
        fake.expected_submit_body = c.body;
        SnowflakeClient client = client_for(fake, "xy12345.eu-west-1", "jdoe", test_key_pair("SHA256:fp"), nullptr,
                                            c.warehouse, c.database, c.schema, c.role);
        EXPECT_EQ(snowflake_submit_body(client, "SELECT 1"), c.body);
        auto handle = run(snowflake_submit_statement(client, "SELECT 1"));
        // ASSERT leaves the whole test on failure, which keeps the dereference on the next line
        // from touching a missing value. The remaining cases are then not run.
        ASSERT_TRUE(handle) << handle.error().display();
        EXPECT_EQ(*handle, kFakeHandle);
        // Host xy12345.eu-west-1.snowflakecomputing.com, headers, token and body checked by the fake.
        EXPECT_EQ(fake.violations(), std::vector<std::string>{});
    }
}

// The status picks the error kind before the body is looked at: 401 and 403 give Auth, the other
// failing statuses here give Execution, and a 200 whose body yields no usable handle gives Decode.
// Failing answers quote their body verbatim after the reason phrase, so 599 with an empty body
// ends in a colon and a space. A repeated statementHandle key is refused rather than resolved to
// one of its values.
TEST(SnowflakeSubmit, FailingAnswersByStatusAndUndecodableBodies) {
    struct Case {
        int status;
        std::string body;
        const char* display;
        SnowflakeRestErrorKind kind;
    } cases[] = {
        {403, R"({"code":"390101","message":"denied"})", R"(auth: http 403 Forbidden: {"code":"390101","message":"denied"})",
         SnowflakeRestErrorKind::Auth},
        {401, "JWT token is invalid.", "auth: http 401 Unauthorized: JWT token is invalid.", SnowflakeRestErrorKind::Auth},
        {422, R"({"message":"SQL compilation error"})",
         R"(execution: http 422 Unprocessable Entity: {"message":"SQL compilation error"})",
         SnowflakeRestErrorKind::Execution},
        {500, "boom", "execution: http 500 Internal Server Error: boom", SnowflakeRestErrorKind::Execution},
        {599, "", "execution: http 599 <unknown status code>: ", SnowflakeRestErrorKind::Execution},
        {200, R"({"code":"090001"})", "decode: error decoding response body", SnowflakeRestErrorKind::Decode},
        {200, R"({"statementHandle":"a","statementHandle":"b"})", "decode: error decoding response body",
         SnowflakeRestErrorKind::Decode},
        {200, R"({"statementHandle":7})", "decode: error decoding response body", SnowflakeRestErrorKind::Decode},
        {200, "not json", "decode: error decoding response body", SnowflakeRestErrorKind::Decode},
    };
    for (const auto& c : cases) {
        // A new fake and client for each case keep one scripted answer or recorded request from
        // leaking into the next.
        FakeSnowflake fake("acct", "u", "fp");
        fake.submit_answer = json_answer(c.status, c.body);
        SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"));
        auto r = run(snowflake_submit_statement(client, "SELECT 1"));
        ASSERT_FALSE(r) << c.status;
        EXPECT_EQ(r.error().display(), c.display);
        EXPECT_EQ(r.error().kind, c.kind);
    }
    // A 200 answer with a handle and other keys is accepted.
    FakeSnowflake fake("acct", "u", "fp");
    // Only the handle is taken from the answer, so the extra code and data keys must not make
    // decoding fail.
    fake.submit_answer = json_answer(200, R"({"statementHandle":"h-1","code":"090001","data":[["1"]]})");
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"));
    EXPECT_EQ(*run(snowflake_submit_statement(client, "SELECT 1")), "h-1");
}

// A body that breaks off in transfer is handled differently by status. With 500 the status still
// decides the error and the part that arrived, "partial", is dropped from the text. With 200 the
// body is needed, so the broken transfer itself becomes a Decode error.
TEST(SnowflakeSubmit, AFailedAnswerWhoseBodyIsCutShortShowsAnEmptyBody) {
    FakeSnowflake fake("acct", "u", "fp");
    auto cut = json_answer(500, "partial");
    cut.cut_body = true;
    fake.submit_answer = cut;
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"));
    EXPECT_EQ(run(snowflake_submit_statement(client, "SELECT 1")).error().display(),
              "execution: http 500 Internal Server Error: ");
    // This text lacks its closing brace, so it would not parse even if it arrived whole. The error
    // kind alone therefore can't tell the two failures apart; the message check at the end does,
    // by requiring something other than the parse failure's wording.
    auto cut_ok = json_answer(200, R"({"statementHandle":"h")");
    cut_ok.cut_body = true;
    fake.submit_answer = cut_ok;
    auto r = run(snowflake_submit_statement(client, "SELECT 1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SnowflakeRestErrorKind::Decode);
    EXPECT_NE(r.error().message, "error decoding response body");
}

// When a status is present it decides alone, with case-sensitive matching: "RUNNING" with a code,
// rows and a row count is still not done, and neither is "succeeded". Without a status, any one of
// the three other signs is enough, and none of them means not done.
TEST(SnowflakeResult, DoneFollowsTheFinalStatusesExactly) {
    struct Case {
        std::optional<std::string> status;
        bool code, rows, num_rows, done;
    } cases[] = {
        {"SUCCEEDED", false, false, false, true},   {"FAILED", false, false, false, true},
        {"ABORTED", false, false, false, true},     {"CANCELED", false, false, false, true},
        {"CANCELLED", false, false, false, true},   {"FAILED_WITH_ERROR", false, false, false, true},
        {"FAILED_WITH_INCIDENT", false, false, false, true},
        {"succeeded", true, true, true, false},     {"failed_with_incident", false, false, false, false},
        {"RUNNING", true, true, true, false},       {"QUEUED", false, false, false, false},
        {std::nullopt, false, false, false, false}, {std::nullopt, true, false, false, true},
        {std::nullopt, false, true, false, true},   {std::nullopt, false, false, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snowflake_result_done(c.status, c.code, c.rows, c.num_rows), c.done) << c.status.value_or("(none)");
}

// Row totals come from the top-level numRows, then the metadata's numRows, then the number of rows
// in data: two rows and no count give 2. Pages come from numPages, then the length of
// partitionInfo, then 1. A present numRows of 0 makes the result done, whereas an empty object
// does not, so absent and zero have to stay distinct.
TEST(SnowflakeResult, DecodedCountsAndDefaults) {
    struct Case {
        const char* body;
        uint64_t total_rows;
        uint32_t num_pages;
        bool done;
        size_t columns;
    } cases[] = {
        {R"({})", 0, 1, false, 0},
        {R"({"numRows":0})", 0, 1, true, 0},
        {R"({"data":[["1"],[null]]})", 2, 1, true, 0},
        {R"({"data":[["1"]],"numRows":250,"numPages":4})", 250, 4, true, 0},
        // The service's own layout: the counts inside the metadata.
        {R"({"resultSetMetaData":{"numRows":30000,"format":"jsonv2","partitionInfo":[{"rowCount":10000},{"rowCount":10000},{"rowCount":10000}],"rowType":[{"name":"A","type":"fixed"}]},"data":[["1"]],"code":"090001"})",
         30000, 3, true, 1},
        // Top-level values win over the metadata's.
        {R"({"resultSetMetaData":{"numRows":5,"partitionInfo":[{},{}]},"numRows":7,"numPages":9})", 7, 9, true, 0},
        {R"({"resultSetMetaData":null,"statementStatusUrl":null,"executionStatus":null,"code":null,"headers":null})",
         0, 1, false, 0},
        {R"({"resultSetMetaData":{"rowType":[{"name":"A","type":"text","precision":null,"scale":2,"nullable":false,"length":16777216,"byte_length":null,"collation":"en-ci","database":"X"}]},"headers":{"a":"b"}})",
         0, 1, false, 1},
    };
    // The body is printed with each failed check because it is what identifies the case.
    for (const auto& c : cases) {
        auto r = snowflake_decode_result(c.body);
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->total_rows, c.total_rows) << c.body;
        EXPECT_EQ(r->num_pages, c.num_pages) << c.body;
        EXPECT_EQ(r->done, c.done) << c.body;
        EXPECT_EQ(r->columns.size(), c.columns) << c.body;
    }
    // precision is null here and byte_length is missing; both must decode to nullopt. The expected
    // ColumnMeta is written by position, so reordering its fields would change what this compares.
    auto meta = *snowflake_decode_result(
        R"({"resultSetMetaData":{"rowType":[{"name":"A","type":"text","precision":null,"scale":2,"nullable":false,"length":16777216,"collation":"en-ci"}]},"headers":{"a":"b"},"data":[["x",null,"z"]]})");
    EXPECT_EQ(meta.columns[0],
              (ColumnMeta{"A", "text", std::nullopt, 2, false, 16777216, std::nullopt, std::string("en-ci")}));
    // A null cell stays nullopt and keeps its place between its neighbours, instead of becoming an
    // empty string or shortening the row.
    EXPECT_EQ(meta.rows, (std::vector<Row>{{"x", std::nullopt, "z"}}));
    EXPECT_EQ((*meta.headers)["a"], "b");
}

// Wrong types are refused, not converted: cells must be strings or null, and numRows can't be a
// quoted number. Two cases sit one past a limit: 4294967296 is 2^32, too big for the 32-bit page
// count, and 2147483648 is 2^31, too big for a signed 32-bit scale. A null for data or rowType
// fails, although a null resultSetMetaData is accepted. Text after the closing brace and repeated
// keys fail too.
TEST(SnowflakeResult, UndecodableAnswers) {
    const char* bodies[] = {
        R"({"data":[[1]]})",                                     // a number cell
        R"({"data":[[true]]})",
        R"({"data":null})",
        R"({"data":[null]})",
        R"({"data":["a"]})",
        R"({"resultSetMetaData":{"rowType":null}})",
        R"({"resultSetMetaData":{"rowType":[{"name":"A"}]}})",   // no type
        R"({"resultSetMetaData":{"rowType":[{"type":"text"}]}})",
        R"({"numPages":1.5})",
        R"({"numPages":-1})",
        R"({"numPages":4294967296})",
        R"({"numRows":"3"})",
        R"({"resultSetMetaData":{"rowType":[{"name":"A","type":"fixed","scale":2147483648}]}})",
        R"({"code":"1","code":"2"})",
        R"({"headers":{"a":1}})",
        R"({"executionStatus":7})",
        R"({"data":[]} x)",
    };
    for (const char* body : bodies) {
        auto r = snowflake_decode_result(body);
        ASSERT_FALSE(r) << body;
        EXPECT_EQ(r.error().display(), "decode: error decoding response body") << body;
    }
}

// The scripted body would decode to a finished result with two rows and five pages, so the checks
// below hold only if status 202 bypasses the body.
TEST(SnowflakeFetch, A202AnswerIsTheEmptyResultWhateverItsBody) {
    FakeSnowflake fake("acct", "u", "fp");
    fake.partitions[3] = json_answer(202, R"({"data":[["1"],["2"]],"numRows":2,"numPages":5})");
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"));
    auto r = run(snowflake_fetch_result(client, kFakeHandle, 3));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_FALSE(r->done);
    // Zero pages sets this result apart from a decoded empty object, which reports one page.
    EXPECT_EQ(r->num_pages, 0u);
    EXPECT_EQ(r->total_rows, 0u);
    EXPECT_TRUE(r->rows.empty());
    // at() throws when no request was recorded, so a missing call fails the test instead of
    // reading past the end.
    EXPECT_EQ(fake.calls().at(0).partition, 3u);
    EXPECT_EQ(fake.requests().at(0).target, std::string("/api/v2/statements/") + kFakeHandle + "?partition=3");
}

TEST(SnowflakeFetch, TheHandleIsPercentEncodedInPaths) {
    // A plain server that answers "{}" to whatever it gets is enough, since only the request
    // targets matter; the fetch decodes that body as an unfinished result and still succeeds.
    platform::http::testing::FakeServer server(
        [](const platform::http::testing::FakeRequest&) { return platform::http::testing::reply(200, "{}"); });
    SnowflakeService service;
    service.scheme = "http";
    // In libcurl's connect-to form, host:port:target-host:target-port, the two empty leading
    // fields match any host and port. The client can thus keep its usual host name while the
    // connection goes to the local server.
    service.http.connect_to = {"::127.0.0.1:" + std::to_string(server.port())};
    auto client = *snowflake_client_new("acct", "u", test_key_pair(), {}, {}, {}, {}, service);
    ASSERT_TRUE(run(snowflake_fetch_result(client, "a/b?c d", 0)));
    ASSERT_TRUE(run(snowflake_cancel_statement(client, "a/b?c d")));
    auto seen = server.requests();
    // Unencoded, the slash would add a path segment and the question mark would start the query
    // early. The space becomes %20, not a plus sign.
    EXPECT_EQ(seen.at(0).target, "/api/v2/statements/a%2Fb%3Fc%20d?partition=0");
    EXPECT_EQ(seen.at(1).target, "/api/v2/statements/a%2Fb%3Fc%20d/cancel");
}

// The pause starts at 200 ms and doubles; after 3200 the next would be 6400 and is capped at 5000.
// The first five pauses add up to 6.2 s, and 59 more of 5 s reach 301.2 s. The deadline is tested
// after an answer and does not shorten the last pause: the answer at 296.2 s is still followed by
// a full 5 s.
TEST(SnowflakePoll, PausesDoubleUpToFiveSecondsAndTheDeadlineIsThreeHundred) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    FakeSnowflake fake("acct", "u", "fp");
    // One scripted answer serves all 65 fetches, so the fake goes on giving its last entry.
    fake.partition0 = {running_answer()};
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"), clock);
    auto r = run(snowflake_poll_statement(client, kFakeHandle));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "execution: query timeout");
    std::vector<milliseconds> expected = {milliseconds(200), milliseconds(400), milliseconds(800), milliseconds(1600),
                                          milliseconds(3200)};
    // Requests at 0, 0.2, 0.6, 1.4, 3.0, 6.2, 11.2, ... s; the first answer
    // at or after 300 s (301.2 s) ends the poll.
    expected.insert(expected.end(), 59, milliseconds(5000));
    EXPECT_EQ(clock->pauses(), expected);
    // One fetch comes before the first pause and one after each of the 64 pauses.
    EXPECT_EQ(fake.count(Call::Fetch), 65u);
    // Running out of time ends the polling only; no cancel request is sent for the statement.
    EXPECT_EQ(fake.count(Call::Cancel), 0u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST(SnowflakePoll, ReturnsTheFirstDoneAnswerAndEndsAtTheFirstFailure) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    FakeSnowflake fake("acct", "u", "fp");
    // Two running answers cost two pauses, and the third answer is returned without a further one.
    fake.partition0 = {running_answer(), running_answer(),
                       json_answer(200, first_partition_json({column_json("N", "fixed", 0)}, R"([["7"]])", 1, 1))};
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"), clock);
    auto r = run(snowflake_poll_statement(client, kFakeHandle));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r->done);
    EXPECT_EQ(r->rows, (std::vector<Row>{{"7"}}));
    EXPECT_EQ(clock->pauses(), (std::vector<milliseconds>{milliseconds(200), milliseconds(400)}));

    // A running answer is queued behind the dropped one, so a retry would find something to read.
    // The fetch count of 1 proves that the poll gave up at the transport error.
    FakeSnowflake dropping("acct", "u", "fp");
    auto drop = running_answer();
    drop.drop = true;
    // Dropped on a fresh connection (curl itself resends a request once
    // when a kept-alive connection turns out to be closed).
    dropping.partition0 = {drop, running_answer()};
    SnowflakeClient c2 = client_for(dropping, "acct", "u", test_key_pair("fp"), clock);
    auto failed = run(snowflake_poll_statement(c2, kFakeHandle));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, SnowflakeRestErrorKind::Http);
    EXPECT_TRUE(failed.error().display().starts_with("http: error sending request for url")) << failed.error().display();
    EXPECT_EQ(dropping.count(Call::Fetch), 1u);
}

TEST(SnowflakeCancel, SuccessIsAnyTwoHundredStatus) {
    FakeSnowflake fake("acct", "u", "fp");
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"));
    EXPECT_TRUE(run(snowflake_cancel_statement(client, kFakeHandle)));
    // A temporary returned by lock() lives to the end of the full expression, so joining the two
    // with a comma keeps it alive during the assignment.
    fake.lock(), fake.cancel_answer = json_answer(500, "no");
    EXPECT_EQ(run(snowflake_cancel_statement(client, kFakeHandle)).error().display(),
              "execution: http 500 Internal Server Error: no");
    // Two calls made two requests, so the failed cancel was not repeated.
    EXPECT_EQ(fake.count(Call::Cancel), 2u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST(SnowflakeTls, AStatementRunsOverTlsUnderTheTestAuthority) {
    FakeSnowflake fake("xy12345.eu-west-1", "jdoe", "fp", /*tls=*/true);
    // The first answer is already done, so the poll returns without pausing and needs no manual
    // clock.
    fake.partition0 = {json_answer(200, first_partition_json({column_json("N", "fixed", 0)}, R"([["1"]])", 1, 1))};
    SnowflakeClient client = client_for(fake, "xy12345.eu-west-1", "jdoe", test_key_pair("fp"));
    auto handle = run(snowflake_submit_statement(client, "SELECT 1"));
    ASSERT_TRUE(handle) << handle.error().display();
    auto r = run(snowflake_poll_statement(client, *handle));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});

    // Without the test authority the same service is refused.
    SnowflakeService untrusted = fake.service();
    untrusted.http.ca_file.clear();
    auto plain = *snowflake_client_new("xy12345.eu-west-1", "jdoe", test_key_pair("fp"), {}, {}, {}, {}, untrusted);
    auto refused = run(snowflake_submit_statement(plain, "SELECT 1"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SnowflakeRestErrorKind::Http);
}

}  // namespace
}  // namespace snowflake_rest::testing
