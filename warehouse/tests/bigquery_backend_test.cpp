#include "platform/bigquery/testing/fake_bigquery.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "warehouse/backends/bigquery/bigquery_backend.h"
#include "warehouse/backends/bigquery/bigquery_values.h"
#include "warehouse/tests/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace warehouse::bigquery {
namespace {

using namespace platform::bigquery::testing;
using platform::arrow::Type;
using std::chrono::milliseconds;
using testsupport::Level;
using testsupport::LogCapture;
using testsupport::run_query;
using testsupport::runtime;
using testsupport::batch_rows;
using testsupport::stream_all;
using testsupport::Streamed;

constexpr const char* kProject = "vx-test-project";

struct Fixture {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    FakeBigQuery fake;
    BigQueryBackend backend(std::optional<std::string> key = std::nullopt) const {
        return BigQueryBackend(BigQueryConfig{kProject, SecretText(key ? *key : fake.key_json())}, fake.service(clock));
    }
};

std::string int_rows(int64_t first, int64_t n) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (int64_t i = first; i < first + n; ++i) rows.push_back({std::to_string(i), "r" + std::to_string(i)});
    return string_rows_json(rows);
}

const std::vector<FakeField> kFields = {{"id", "INT64"}, {"label", "STRING"}};

std::string first_body(const std::string& sql) {
    std::string out = R"({"query":)";
    json::append_quoted(out, sql);
    return out + R"(,"maxResults":10000,"useLegacySql":false})";
}

// ---- the client from the key ------------------------------------------------

TEST(BigQueryKey, InvalidKeysFailWithTheReadersDescription) {
    Fixture f;
    std::string full = f.fake.key_json();
    auto without = [&](std::vector<std::string> keys) {
        json::Value doc = *json::parse(full);
        for (const auto& k : keys) doc.as_object().erase(k);
        return json::to_string(doc);
    };
    struct Case {
        std::string key;
        std::string starts;
    } cases[] = {
        {without({"token_uri"}), "invalid service account JSON: missing field `token_uri`"},
        {without({"client_email"}), "invalid service account JSON: missing field `client_email`"},
        {without({"token_uri", "client_email", "private_key"}), "invalid service account JSON: missing field `private_key`"},
        {without({"token_uri", "client_email"}), "invalid service account JSON: missing field `client_email`"},
        {full + "{}", "invalid service account JSON: trailing characters"},
        {"not json", "invalid service account JSON: expected ident"},
        {R"({"private_key":"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n","client_email":"e","token_uri":"http://127.0.0.1:9/t"})",
         "bigquery client init: the private key cannot be read: "},
    };
    for (const auto& c : cases) {
        auto r = runtime().block_on(f.backend(c.key).test());
        ASSERT_FALSE(r) << c.key;
        EXPECT_EQ(r.error().kind, WarehouseErrorKind::Auth);
        EXPECT_TRUE(r.error().message.starts_with(c.starts)) << r.error().message;
    }
    EXPECT_TRUE(f.fake.requests().empty());

    // Extra keys are ignored, unneeded ones may be missing, blank lines may lead.
    f.fake.api = [](const ApiCall&) { return json_answer(200, R"({"jobReference":{"projectId":"p"}})"); };
    EXPECT_TRUE(runtime().block_on(f.backend("\n\n  " + without({"type", "project_id", "client_id", "auth_uri",
                                                                   "auth_provider_x509_cert_url",
                                                                   "client_x509_cert_url"})).test()));
}

// ---- test ---------------------------------------------------------------------

TEST(BigQueryTest, InsertsASelectOneJobAndAsksEvery200msUntilItCompletes) {
    Fixture f;
    std::atomic<int> asked{0};
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::InsertJob)
            return json_answer(200, R"({"kind":"bigquery#job","jobReference":{"projectId":"vx-test-project","jobId":"job_probe","location":"EU"},"status":{"state":"RUNNING"}})");
        bool done = ++asked == 3;
        return json_answer(200, query_response_json({{"f0_", "INTEGER"}}, done ? string_rows_json({{"1"}}) : "",
                                                    std::nullopt, "job_probe", done));
    };
    LogCapture logs(Level::Info);
    auto r = runtime().block_on(f.backend().test());
    ASSERT_TRUE(r) << r.error().display();
    auto calls = f.fake.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, Method::InsertJob);
    EXPECT_EQ(calls[0].body, R"({"configuration":{"query":{"query":"SELECT 1","useLegacySql":false}}})");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(calls[i].method, Method::GetQueryResults);
        EXPECT_EQ(calls[i].job_id, "job_probe");
        EXPECT_EQ(calls[i].query, "maxResults=1");
    }
    EXPECT_EQ(f.clock->pauses(), (std::vector<milliseconds>{milliseconds(200), milliseconds(200)}));
    EXPECT_EQ(logs.messages(Level::Info, kLogTarget),
              (std::vector<std::string>{"[bigquery] test() against project=vx-test-project", "[bigquery] test() ok"}));
    EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
}

// A probe job that never reports completion ends the test at its deadline.
TEST(BigQueryTest, AProbeJobThatNeverCompletesEndsAtTheDeadline) {
    Fixture f;
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::InsertJob)
            return json_answer(200, R"({"kind":"bigquery#job","jobReference":{"projectId":"p","jobId":"job_stuck"}})");
        return json_answer(200, R"({"kind":"bigquery#queryResponse","jobReference":{"jobId":"job_stuck"}})");
    };
    auto r = runtime().block_on(f.backend().test());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "Sql { sqlstate: None }: connection test: the probe job did not finish within 30 seconds");
    EXPECT_EQ(f.clock->pauses().size(), 150u);
}

// A cancelled test ends at once, even while a request is unanswered; a
// token cancelled before the test sends nothing; a test that is not
// cancelled reports as before.
TEST(BigQueryTest, ACancelledTestEndsAtOnceEvenInTheMiddleOfARequest) {
    Fixture f;
    std::promise<void> asked;
    std::promise<void> let_go;
    std::shared_future<void> go = let_go.get_future().share();
    std::atomic<bool> told{false};
    f.fake.api = [&](const ApiCall&) {
        if (!told.exchange(true)) asked.set_value();
        go.wait();  // the answer does not come until the test has ended
        return json_answer(200, R"({"kind":"bigquery#job"})");
    };
    CancelToken token;
    const BigQueryBackend backend = f.backend();
    std::thread canceller([&] {
        asked.get_future().wait();
        token.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = runtime().block_on(backend.test(token));
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    let_go.set_value();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Cancelled);
    EXPECT_LT(took, std::chrono::seconds(10));

    Fixture g;
    CancelToken early;
    early.cancel();
    auto none = runtime().block_on(g.backend().test(early));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, WarehouseErrorKind::Cancelled);
    EXPECT_EQ(g.fake.calls().size(), 0u);

    Fixture h;
    h.fake.api = [](const ApiCall&) { return json_answer(200, R"({"kind":"bigquery#job"})"); };
    EXPECT_TRUE(runtime().block_on(h.backend().test(CancelToken())));
}

// A request that is never answered ends the test at its answer deadline.
TEST(BigQueryTest, AnUnansweredTestEndsAtItsAnswerDeadline) {
    Fixture f;
    std::promise<void> let_go;
    std::shared_future<void> go = let_go.get_future().share();
    f.fake.api = [go](const ApiCall&) {
        go.wait();
        return json_answer(200, R"({"kind":"bigquery#job"})");
    };
    BigQueryBackend backend = f.backend();
    backend.set_answer_deadline(milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    auto r = runtime().block_on(backend.test(CancelToken()));
    const auto took = std::chrono::steady_clock::now() - started;
    let_go.set_value();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Sql { sqlstate: None }: connection test: no answer within 0.2 seconds");
    EXPECT_GE(took, milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(BigQueryTest, AJobWithoutIdSucceedsAndFailuresCarryTheClientText) {
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return json_answer(200, R"({"kind":"bigquery#job"})"); };
        EXPECT_TRUE(runtime().block_on(f.backend().test()));
        EXPECT_EQ(f.fake.count(Method::GetQueryResults), 0u);
    }
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return error_answer(403, "Access Denied: BigQuery BigQuery: Permission denied"); };
        auto r = runtime().block_on(f.backend().test());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "Sql { sqlstate: None }: HTTP 403 Forbidden: Access Denied: BigQuery BigQuery: Permission denied");
    }
    {
        Fixture f;
        f.fake.token_answer = json_answer(400, R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})");
        auto r = runtime().block_on(f.backend().test());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "Sql { sqlstate: None }: token request failed: HTTP 400 Bad Request: invalid_grant: Invalid JWT Signature.");
    }
}

// ---- introspect ----------------------------------------------------------------

TEST(BigQueryIntrospect, TablesByNameWithinDatasetsInListOrder) {
    Fixture f;
    std::vector<std::string> bodies;
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::DatasetsList) {
            EXPECT_EQ(c.query, "");  // no paging keys at all
            return json_answer(200, dataset_list_json({"sales", "broken", "events"}, "next-page-token"));
        }
        bodies.push_back(c.body);
        if (c.body.find("`broken`") != std::string::npos) return error_answer(404, "Not found: Dataset broken");
        if (c.body.find("`events`") != std::string::npos)  // not complete yet: no rows
            return json_answer(200, query_response_json({{"table_name", "STRING"}}, "", std::nullopt, "j2", false));
        return json_answer(200, query_response_json({{"table_name", "STRING"}, {"column_name", "STRING"},
                                                     {"data_type", "STRING"}},
                                                    R"([{"f":[{"v":"b"},{"v":"x"},{"v":"INT64"}]},)"
                                                    R"({"f":[{"v":"A"},{"v":"y"},{"v":"STRING"}]},)"
                                                    R"({"f":[{"v":"b"},{"v":"z"},{"v":null}]},)"
                                                    R"({"f":[{"v":null},{"v":"dropped"},{"v":"INT64"}]},)"
                                                    R"({"f":[]},)"
                                                    R"({"f":[{"v":"A"},{"v":7}]}])"));
    };
    LogCapture logs(Level::Info);
    auto r = runtime().block_on(f.backend().introspect());
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->databases.size(), 1u);
    EXPECT_EQ(r->databases[0].name, kProject);
    EXPECT_EQ(r->databases[0].tables,
              (std::vector<TableSchema>{{"sales", "A", {{"y", "STRING"}, {"", ""}}},
                                        {"sales", "b", {{"x", "INT64"}, {"z", ""}}}}));
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0],
              "{\"query\":\"SELECT table_name, column_name, data_type FROM `vx-test-project`.`sales`."
              "INFORMATION_SCHEMA.COLUMNS ORDER BY table_name, ordinal_position\",\"useLegacySql\":false}");
    EXPECT_EQ(logs.messages(Level::Info, kLogTarget),
              (std::vector<std::string>{"[bigquery] introspect() listing datasets in project=vx-test-project",
                                        "[bigquery] introspect: 3 datasets",
                                        "[bigquery] introspect: dataset sales has 2 tables",
                                        "[bigquery] introspect: dataset events has 0 tables",
                                        "[bigquery] introspect ok: 2 tables across 3 datasets"}));
    EXPECT_EQ(logs.messages(Level::Warn, kLogTarget),
              (std::vector<std::string>{"[bigquery] introspect: dataset broken columns query failed: HTTP 404 Not "
                                        "Found: Not found: Dataset broken"}));
    EXPECT_EQ(f.fake.count(Method::DatasetsList), 1u);  // the next page is never fetched
    EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
}

TEST(BigQueryIntrospect, TheListAnswerDecidesSuccess) {
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return json_answer(200, R"({"kind":"bigquery#datasetList","etag":"e"})"); };
        auto r = runtime().block_on(f.backend().introspect());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, WarehouseErrorKind::Sql);
        EXPECT_TRUE(r.error().message.starts_with("dataset list: decode datasets.list response: missing field `datasets`"))
            << r.error().message;
    }
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return json_answer(200, dataset_list_json({})); };
        LogCapture logs(Level::Info);
        auto r = runtime().block_on(f.backend().introspect());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->databases.size(), 1u);
        EXPECT_TRUE(r->databases[0].tables.empty());
        EXPECT_TRUE(logs.has(Level::Info, kLogTarget, "[bigquery] introspect ok: 0 tables across 0 datasets"));
    }
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return error_answer(500, "backend error"); };
        auto r = runtime().block_on(f.backend().introspect());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "Sql { sqlstate: None }: dataset list: HTTP 500 Internal Server Error: backend error");
    }
}

// ---- query ---------------------------------------------------------------------

TEST(BigQueryQuery, PagesBecomeBatchesWithTheirLogLines) {
    Fixture f;
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::Query) return json_answer(200, query_response_json(kFields, int_rows(0, 10000), "tok 2"));
        if (c.query == "maxResults=10000&pageToken=tok%202")
            return json_answer(200, query_response_json({}, int_rows(10000, 10000), "tok3", std::nullopt));
        if (c.query == "maxResults=10000&pageToken=tok3")
            return json_answer(200, query_response_json({}, int_rows(20000, 5), std::nullopt, std::nullopt));
        return error_answer(400, "unexpected " + c.query);
    };
    LogCapture logs(Level::Info);
    const std::string sql = "SELECT id, label FROM `p.d.t` ORDER BY id";
    Streamed s = stream_all(f.backend(), sql);
    EXPECT_FALSE(s.error) << s.error->display();
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{10000, 10000, 5}));
    EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
    auto calls = f.fake.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].body, first_body(sql));
    EXPECT_EQ(calls[1].job_id, "job_vx_1");
    auto info = logs.messages(Level::Info, kLogTarget);
    std::vector<std::string> expected = {"[bigquery] run_query project=vx-test-project sql_len=41",
                                         "[bigquery] client built; submitting query\xe2\x80\xa6",
                                         "[bigquery] schema: 2 columns ([\"id\", \"label\"])",
                                         "[bigquery] page 1 returned 10000 rows"};
    ASSERT_GE(info.size(), expected.size() + 6);
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 4), expected);
    EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
              (std::vector<std::string>{"[bigquery] page 2 returned 10000 rows (20000 so far)",
                                        "[bigquery] page 3 returned 5 rows (20005 so far)",
                                        "[bigquery] run_query done; 20005 rows over 3 pages"}));
    EXPECT_EQ(f.fake.violations(), std::vector<std::string>{});
}

TEST(BigQueryQuery, ShapesOfTheFirstAnswer) {
    struct Case {
        const char* name;
        std::string first;
        std::vector<int64_t> batches;
        std::optional<std::string> error;
        std::optional<std::string> info;
        std::optional<std::string> warn;
    } cases[] = {
        {"one page", query_response_json(kFields, int_rows(0, 3)), {3}, {}, "[bigquery] run_query done; 3 rows over 1 pages", {}},
        {"no rows", query_response_json(kFields, ""), {0}, {}, "[bigquery] empty result; emitting schema-only batch", {}},
        {"DDL", R"({"kind":"bigquery#queryResponse","jobReference":{"jobId":"j"},"jobComplete":true})", {},
         "Sql { sqlstate: None }: BigQuery returned no columns (DDL/DML statements aren't supported here \xe2\x80\x94 use a SELECT)",
         "[bigquery] response has no columns; nothing to render", {}},
        {"paging without a job id", query_response_json(kFields, int_rows(0, 2), "more", std::nullopt), {},
         "Sql { sqlstate: None }: BigQuery answered without the query's job id, so the rest of its result cannot be "
         "fetched",
         {}, {}},
        {"a running job without a job id",
         R"({"kind":"bigquery#queryResponse","jobReference":{"projectId":"p"},"jobComplete":false})", {},
         "Sql { sqlstate: None }: BigQuery answered without the query's job id, so the rest of its result cannot be "
         "fetched",
         {}, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        std::string first = c.first;
        f.fake.api = [&](const ApiCall&) { return json_answer(200, first); };
        LogCapture logs(Level::Info);
        Streamed s = stream_all(f.backend(), "SELECT 1");
        EXPECT_EQ(batch_rows(s), c.batches) << c.name;
        if (!s.batches.empty()) {
            EXPECT_EQ(s.batches[0].schema(),
                      (platform::arrow::Schema{{{"id", Type::Int64, true}, {"label", Type::Utf8, true}}}));
        }
        EXPECT_EQ(s.error ? std::optional<std::string>(s.error->display()) : std::nullopt, c.error) << c.name;
        if (c.info) {
            EXPECT_TRUE(logs.has(Level::Info, kLogTarget, *c.info)) << c.name;
        }
        if (c.warn) {
            EXPECT_TRUE(logs.has(Level::Warn, kLogTarget, *c.warn)) << c.name;
        }
        EXPECT_EQ(f.fake.count(Method::GetQueryResults), 0u) << c.name;
    }
}

TEST(BigQueryQuery, ASlowJobIsAskedAboutUntilItCompletes) {
    Fixture f;
    std::atomic<int> polls{0};
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::Query)
            return json_answer(200, R"({"kind":"bigquery#queryResponse","jobReference":{"projectId":"p","jobId":"job_slow"},"jobComplete":false})");
        if (++polls < 3) return json_answer(200, query_response_json({}, "", std::nullopt, "job_slow", false));
        return json_answer(200, query_response_json(kFields, int_rows(0, 4), "next", "job_slow"));
    };
    f.fake.api = [api = f.fake.api, &polls](const ApiCall& c) {
        if (c.method == Method::GetQueryResults && c.query.find("pageToken=next") != std::string::npos)
            return json_answer(200, query_response_json({}, int_rows(4, 2), std::nullopt, std::nullopt));
        return api(c);
    };
    Streamed s = stream_all(f.backend(), "SELECT id, label FROM big");
    EXPECT_FALSE(s.error) << s.error->display();
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{4, 2}));
    auto calls = f.fake.calls();
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(calls[i].job_id, "job_slow");
        EXPECT_EQ(calls[i].query, "maxResults=10000");
    }
    EXPECT_EQ(calls[4].query, "maxResults=10000&pageToken=next");
    EXPECT_EQ(f.clock->pauses(), (std::vector<milliseconds>{milliseconds(200), milliseconds(200), milliseconds(200)}));
}

TEST(BigQueryQuery, ASlowJobStopsAtTheTokenBeforeItsNextRequest) {
    Fixture f;
    CancelToken token;
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::GetQueryResults) token.cancel();
        return json_answer(200, query_response_json({}, "", std::nullopt, "job_slow", false));
    };
    Streamed s = stream_all(f.backend(), "SELECT 1", token);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->display(), "Cancelled: Cancelled");
    EXPECT_EQ(f.fake.count(Method::GetQueryResults), 1u);
}

TEST(BigQueryQuery, CancelledBeforeTheSecondPage) {
    Fixture f;
    CancelToken token;
    f.fake.api = [&](const ApiCall&) {
        token.cancel();  // while jobs.query is in flight: its answer still counts
        return json_answer(200, query_response_json(kFields, int_rows(0, 10000), "p2"));
    };
    LogCapture logs(Level::Info);
    Streamed s = stream_all(f.backend(), "SELECT 1", token);
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{10000}));
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->display(), "Cancelled: Cancelled");
    EXPECT_TRUE(logs.has(Level::Info, kLogTarget, "[bigquery] cancelled mid-stream after 10000 rows (1 pages)"));
    EXPECT_EQ(f.fake.count(Method::GetQueryResults), 0u);
}

TEST(BigQueryQuery, FailedRequestsAreSqlErrorsOrCancelledOnesAndNeverShowTheKey) {
    {
        Fixture f;
        std::string key = f.fake.key_json();
        f.fake.api = [&](const ApiCall&) { return error_answer(400, "Syntax error near " + key + " (twice: " + key + ")"); };
        Streamed s = stream_all(f.backend(), "SELEC 1");
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->display(),
                  "Sql { sqlstate: None }: HTTP 400 Bad Request: Syntax error near ***REDACTED*** (twice: ***REDACTED***)");
    }
    {
        Fixture f;  // a failing page request: the batches before it stand
        f.fake.api = [&](const ApiCall& c) {
            if (c.method == Method::Query) return json_answer(200, query_response_json(kFields, int_rows(0, 1), "p2"));
            return error_answer(500, "backend error");
        };
        Streamed s = stream_all(f.backend(), "SELECT 1");
        ASSERT_TRUE(s.error);
        EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{1}));
        EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: HTTP 500 Internal Server Error: backend error");
    }
    {
        Fixture f;
        f.fake.api = [](const ApiCall&) { return json_answer(200, R"({"rows":7})"); };
        Streamed s = stream_all(f.backend(), "SELECT 1");
        ASSERT_TRUE(s.error);
        EXPECT_TRUE(s.error->message.starts_with("decode query response: invalid type: integer `7`")) << s.error->message;
    }
}

// The next page is asked for as soon as the page before it names it, while
// that page becomes a batch: the batches still come in page order, a page
// request that fails ends the stream after every batch before it, and no
// page past the failed one is asked for.
TEST(BigQueryQuery, PagesReadAheadStillArriveInOrderAndStopAtAFailure) {
    struct Case {
        int pages;
        std::optional<int> failing;  // a page (numbered from 1) answered 500
        std::vector<int64_t> batches;
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, {2}},
        {2, std::nullopt, {2, 3}},
        {6, std::nullopt, {2, 3, 4, 5, 6, 7}},
        {6, 2, {2}},
        {6, 4, {2, 3, 4}},
        {6, 6, {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages) + " failing " +
                     (c.failing ? std::to_string(*c.failing) : std::string("none")));
        // Page k holds k + 1 rows, numbered on from the page before; its
        // answer names page k + 1 by the token "t<k+1>".
        std::vector<int64_t> first_row = {0, 0};
        for (int k = 1; k <= c.pages; ++k) first_row.push_back(first_row.back() + k + 1);
        const auto next = [&](int k) -> std::optional<std::string> {
            if (k >= c.pages) return std::nullopt;
            return "t" + std::to_string(k + 1);
        };
        Fixture f;
        f.fake.api = [&](const ApiCall& call) {
            if (call.method == Method::Query)
                return json_answer(200, query_response_json(kFields, int_rows(0, 2), next(1)));
            for (int k = 2; k <= c.pages; ++k) {
                if (call.query != "maxResults=10000&pageToken=t" + std::to_string(k)) continue;
                if (c.failing == k) return error_answer(500, "backend error");
                return json_answer(200, query_response_json({}, int_rows(first_row[k], k + 1), next(k), std::nullopt));
            }
            return error_answer(400, "unexpected " + call.query);
        };
        Streamed s = stream_all(f.backend(), "SELECT id, label FROM t ORDER BY id");
        EXPECT_EQ(batch_rows(s), c.batches);
        EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
        if (c.failing) {
            ASSERT_TRUE(s.error);
            EXPECT_EQ(s.error->display(), "Sql { sqlstate: None }: HTTP 500 Internal Server Error: backend error");
            EXPECT_EQ(f.fake.count(Method::GetQueryResults), size_t(*c.failing - 1));
        } else {
            EXPECT_FALSE(s.error) << s.error->display();
            EXPECT_EQ(f.fake.count(Method::GetQueryResults), size_t(c.pages - 1));
        }
    }
}

// The next page is asked for from a guess at the answer's token while the
// answer is still read: answers whose text misleads that guess (a nested
// "pageToken" key after the real one or before it, an escaped token) still
// give every page once and in order, and the page the answer names is asked
// for exactly once.
TEST(BigQueryQuery, AnAnswerThatMisleadsTheGuessedTokenStillGivesEveryPageInOrder) {
    struct Case {
        const char* name;
        std::string page2_tail;  // after page 2's rows
        std::vector<int64_t> batches;
    };
    const std::vector<Case> cases = {
        {"plain", R"(,"pageToken":"t3","jobComplete":true})", {2, 3, 4}},
        {"a nested key after it", R"(,"pageToken":"t3","jobComplete":true,"x":{"pageToken":"decoy"}})", {2, 3, 4}},
        {"an escaped token", R"(,"pageToken":"t\u0033","jobComplete":true})", {2, 3, 4}},
        {"a decoy before it", R"(,"x":{"pageToken":"decoy"},"pageToken":"t3","jobComplete":true})", {2, 3, 4}},
        // The guess names a page that the service does give: its rows and
        // those of the page it names in turn are none of the answer's.
        {"a nested key after it naming a page",
         R"(,"pageToken":"t3","jobComplete":true,"x":{"pageToken":"elsewhere"}})", {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.fake.api = [&](const ApiCall& call) {
            if (call.method == Method::Query)
                return json_answer(200, query_response_json(kFields, int_rows(0, 2), "t2"));
            if (call.query == "maxResults=10000&pageToken=t2")
                return json_answer(200, R"({"kind":"bigquery#queryResponse","totalRows":"0","rows":)" + int_rows(2, 3) +
                                            c.page2_tail);
            if (call.query == "maxResults=10000&pageToken=t3")
                return json_answer(200, query_response_json({}, int_rows(5, 4), std::nullopt, std::nullopt));
            if (call.query == "maxResults=10000&pageToken=elsewhere")
                return json_answer(200, query_response_json({}, int_rows(100, 6), "further", std::nullopt));
            if (call.query == "maxResults=10000&pageToken=further")
                return json_answer(200, query_response_json({}, int_rows(200, 7), std::nullopt, std::nullopt));
            return error_answer(400, "unexpected " + call.query);
        };
        Streamed s = stream_all(f.backend(), "SELECT id, label FROM t ORDER BY id");
        EXPECT_FALSE(s.error) << s.error->display();
        EXPECT_EQ(batch_rows(s), c.batches);
        EXPECT_EQ(testsupport::rows_numbered_in_order(s), s.rows());
        size_t asked_t3 = 0;
        for (const auto& call : f.fake.calls()) asked_t3 += call.query == "maxResults=10000&pageToken=t3";
        EXPECT_EQ(asked_t3, 1u);
    }
}

TEST(BigQueryQuery, AFailedPageRequestAfterCancellationIsCancelled) {
    Fixture f;
    CancelToken token;
    std::atomic<bool> cancel_on_page{false};
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::Query) return json_answer(200, query_response_json(kFields, int_rows(0, 1), "p2"));
        return error_answer(500, "backend error");
    };
    // A token cancelled while the page request is in flight makes its failure a cancellation.
    f.fake.api = [api = f.fake.api, &token, &cancel_on_page](const ApiCall& c) {
        if (c.method == Method::GetQueryResults && !cancel_on_page.exchange(true)) token.cancel();
        return api(c);
    };
    Streamed s = stream_all(f.backend(), "SELECT 1", token);
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{1}));
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->display(), "Cancelled: Cancelled");
}

TEST(BigQueryQuery, ADroppedStreamEndsTheTaskWithAWarning) {
    Fixture f;
    std::promise<void> dropped;
    std::shared_future<void> seen = dropped.get_future().share();
    f.fake.api = [&](const ApiCall& c) {
        if (c.method == Method::Query) return json_answer(200, query_response_json(kFields, int_rows(0, 3), "p2"));
        seen.wait_for(std::chrono::seconds(10));
        return json_answer(200, query_response_json({}, int_rows(3, 4), "p3", std::nullopt));
    };
    LogCapture logs(Level::Info);
    BigQueryBackend be = f.backend();
    auto first = runtime().block_on([](const BigQueryBackend& be) -> Task<std::optional<BatchItem>> {
        auto stream = co_await be.query("SELECT 1", CancelToken());
        co_return co_await stream->next();
    }(be));
    dropped.set_value();
    ASSERT_TRUE(first && first->ok());
    for (int i = 0; i < 5000 && !logs.has_prefix(Level::Warn, kLogTarget, "[bigquery] receiver dropped"); ++i)
        std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(logs.messages(Level::Warn, kLogTarget), (std::vector<std::string>{"[bigquery] receiver dropped after 7 rows"}));
    EXPECT_EQ(f.fake.count(Method::GetQueryResults), 1u);
}

TEST(BigQueryQuery, TimestampsAndTheSqlLengthInBytes) {
    Fixture f;
    f.fake.api = [](const ApiCall&) {
        return json_answer(200, query_response_json({{"at", "TIMESTAMP"}, {"n", "NUMERIC"}, {"ok", "BOOLEAN"}},
                                                    R"([{"f":[{"v":"1.7067020965E9"},{"v":"3.14"},{"v":"true"}]},)"
                                                    R"({"f":[{"v":null},{"v":"-0.5"},{"v":"false"}]}])"));
    };
    LogCapture logs(Level::Info);
    Streamed s = stream_all(f.backend(), "SELECT \xc3\xa9");  // 8 characters, 9 bytes
    ASSERT_EQ(s.batches.size(), 1u);
    const auto& b = s.batches[0];
    EXPECT_EQ(b.column(0).bytes(0), "2024-01-31T11:54:56.500+00:00");
    EXPECT_TRUE(b.column(0).is_null(1));
    EXPECT_EQ(b.column(1).bytes(1), "-0.5");
    EXPECT_TRUE(b.column(2).bool_value(0));
    EXPECT_TRUE(logs.has(Level::Info, kLogTarget, "[bigquery] run_query project=vx-test-project sql_len=9"));
}

TEST(BigQueryQuery, RunsOverTlsUnderTheTestAuthority) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    FakeBigQuery fake(/*tls=*/true);
    fake.api = [](const ApiCall&) { return json_answer(200, query_response_json(kFields, int_rows(0, 2))); };
    BigQueryBackend be(BigQueryConfig{kProject, SecretText(fake.key_json())}, fake.service(clock));
    Streamed s = stream_all(be, "SELECT 1");
    EXPECT_EQ(batch_rows(s), (std::vector<int64_t>{2}));
    EXPECT_FALSE(s.error);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
    EXPECT_EQ(fake.tokens_issued(), 1u);
}

}  // namespace
}  // namespace warehouse::bigquery
