#include "platform/bigquery/client.h"
#include "platform/bigquery/testing/fake_bigquery.h"
#include "platform/http/testing/test_keys.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

namespace platform::bigquery::testing {
namespace {

runtime::Runtime& rt() {
    static bool ready = (http::initialize(), true);
    static runtime::Runtime r({.workers = 2, .blocking_threads = 2});
    (void)ready;
    return r;
}

template <class T>
T run(runtime::Task<T> task) {
    return rt().block_on(std::move(task));
}

TEST(ServiceAccountKey, RequiredKeysAreNamedInTheirOrder) {
    FakeBigQuery fake;
    auto full = parse_service_account_key(fake.key_json());
    ASSERT_TRUE(full) << full.message();
    EXPECT_EQ(full->client_email, kClientEmail);
    EXPECT_EQ(full->token_uri, fake.token_uri());
    EXPECT_EQ(full->private_key.view(), http::testing::test_rsa_key().pkcs8_pem);
    EXPECT_EQ(full->private_key_id, kKeyId);

    struct Case {
        std::string text;
        std::string starts;
    } cases[] = {
        {R"({"private_key":"k","client_email":"e"})", "missing field `token_uri`"},
        {R"({"client_email":"e","token_uri":"t"})", "missing field `private_key`"},
        {R"({"token_uri":"t"})", "missing field `private_key`"},
        {R"({"private_key":"k","token_uri":"t"})", "missing field `client_email`"},
        {R"({"private_key":"k","client_email":"e","token_uri":"t","token_uri":"u"})", "duplicate field `token_uri`"},
        {R"({"private_key":"k","client_email":7,"token_uri":"t"})", "invalid type: integer `7`"},
        {R"({"private_key":"k","client_email":"e","token_uri":"t"} {})", "trailing characters"},
        {R"({"private_key":"k",)", "EOF while parsing"},
        {"[]", "invalid length"},
        {"7", "invalid type: integer `7`"},
    };
    for (const auto& c : cases) {
        auto r = parse_service_account_key(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.message().starts_with(c.starts)) << c.text << " -> " << r.message();
        EXPECT_NE(r.message().find(" at line "), std::string::npos) << r.message();
    }
    // Blank lines around the key are allowed; keys not needed may be left out.
    EXPECT_TRUE(parse_service_account_key("\n\r\n\t {\"private_key\":\"k\",\"client_email\":\"e\",\"token_uri\":\"t\"}\n "));
}

TEST(BigQueryClient, OneVerifiedTokenServesEveryRequestOfAClient) {
    FakeBigQuery fake;
    fake.api = [](const ApiCall& c) {
        if (c.method == Method::DatasetsList) return json_answer(200, dataset_list_json({"sales"}));
        return json_answer(200, query_response_json({{"x", "INT64"}}, string_rows_json({{"1"}})));
    };
    auto key = *parse_service_account_key(fake.key_json());
    auto client = BigQueryClient::create(key, fake.service());
    ASSERT_TRUE(client) << client.message();
    auto listed = run(client->list_datasets("vx-test-project"));
    ASSERT_TRUE(listed) << listed.message();
    EXPECT_EQ(listed->datasets.at(0).dataset_reference.dataset_id, "sales");
    auto answered = run(client->query("domain.example:vx project", R"({"query":"SELECT 1","useLegacySql":false})"));
    ASSERT_TRUE(answered) << answered.message();
    EXPECT_EQ(answered->fields.at(0).type, "INT64");
    EXPECT_EQ(answered->job_id, "job_vx_1");
    EXPECT_EQ(fake.tokens_issued(), 1u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
    auto seen = fake.requests();
    EXPECT_EQ(seen.back().target, "/bigquery/v2/projects/domain.example%3Avx%20project/queries");
    EXPECT_EQ(fake.calls().back().project, "domain.example:vx project");
}

TEST(BigQueryClient, FailuresCarryTheServiceMessageOrTheReaderText) {
    FakeBigQuery fake;
    fake.api = [](const ApiCall& c) {
        if (c.method == Method::DatasetsList) return error_answer(403, "Access Denied: Project vx-test-project");
        return json_answer(200, R"({"kind":"x","schema":{"fields":[{"name":"a"}]}})");
    };
    auto client = *BigQueryClient::create(*parse_service_account_key(fake.key_json()), fake.service());
    EXPECT_EQ(run(client.list_datasets("p")).message(), "HTTP 403 Forbidden: Access Denied: Project vx-test-project");
    auto bad = run(client.query("p", "{}"));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.message().starts_with("decode query response: missing field `type`")) << bad.message();

    fake.token_answer = json_answer(400, R"({"error":"invalid_grant","error_description":"Invalid JWT"})");
    auto refused = *BigQueryClient::create(*parse_service_account_key(fake.key_json()), fake.service());
    EXPECT_EQ(run(refused.list_datasets("p")).message(), "token request failed: HTTP 400 Bad Request: invalid_grant: Invalid JWT");
}

TEST(QueryResponse, RowsAndTheirCellsAreReadStrictly) {
    auto page = decode_query_response(
        R"({"kind":"bigquery#queryResponse","rows":[{"f":[{"v":"1"},{},{"v":null},{"v":{"f":[{"v":"x"}]}}]},{},{"f":null}],)"
        R"("jobReference":{"jobId":"j1"},"pageToken":"t","jobComplete":false,"totalRows":"3"})");
    ASSERT_TRUE(page) << page.message();
    ASSERT_EQ(page->rows.size(), 3u);
    const auto& cells = page->rows[0].cells;
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (Cell{Cell::Kind::Text, "1"}));
    EXPECT_EQ(cells[1], (Cell{Cell::Kind::Missing, ""}));
    EXPECT_EQ(cells[2], (Cell{Cell::Kind::Null, ""}));
    EXPECT_EQ(cells[3], (Cell{Cell::Kind::Json, R"({"f":[{"v":"x"}]})"}));
    EXPECT_TRUE(page->rows[1].cells.empty());
    EXPECT_TRUE(page->rows[2].cells.empty());
    EXPECT_EQ(page->job_id, "j1");
    EXPECT_EQ(page->page_token, "t");
    EXPECT_EQ(page->job_complete, false);
    EXPECT_TRUE(page->fields.empty());

    for (const char* bad : {R"({"rows":[{"f":[{"v":1,"v":2}]}]})", R"({"rows":[{"f":[7]}]})", R"({"rows":[7]})",
                            R"({"rows":[{"f":[],"f":[]}]})", R"({"rows":[],"rows":[]})", R"({"pageToken":1})",
                            R"({"rows":[]} [])"}) {
        auto r = decode_query_response(bad);
        EXPECT_FALSE(r) << bad;
    }
}

TEST(BigQueryClient, AnUnreadablePrivateKeyFailsAtCreation) {
    FakeBigQuery fake;
    auto key = *parse_service_account_key(fake.key_json());
    key.private_key = SecretText("-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n");
    auto client = BigQueryClient::create(key, fake.service());
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.message().starts_with("the private key cannot be read: ")) << client.message();
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace platform::bigquery::testing
