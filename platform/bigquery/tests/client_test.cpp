#include "platform/bigquery/client.h"
#include "platform/bigquery/testing/fake_bigquery.h"
#include "platform/http/testing/test_keys.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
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

// The cells of the answer's rows as the parsed document holds them: a
// string's text, null, or any other value's compact JSON text.
std::vector<Row> document_rows(std::string_view body) {
    std::vector<Row> out;
    auto doc = json::parse(body);
    EXPECT_TRUE(doc) << doc.error().message;
    if (!doc) return out;
    for (const auto& r : doc->find("rows")->as_array()) {
        Row row;
        if (const json::Value* f = r.find("f"); f && !f->is_null())
            for (const auto& c : f->as_array()) {
                Cell cell;
                if (const json::Value* v = c.find("v")) {
                    if (v->is_string()) cell = {Cell::Kind::Text, v->as_string()};
                    else if (v->is_null()) cell = {Cell::Kind::Null, ""};
                    else cell = {Cell::Kind::Json, json::to_string(*v)};
                }
                row.cells.push_back(cell);
            }
        out.push_back(std::move(row));
    }
    return out;
}

struct KeptCells final : RowVisitor {
    std::vector<Row> rows;
    void row(std::span<const CellView> cells) override {
        Row r;
        for (const auto& c : cells) r.cells.push_back({c.kind, std::string(c.text)});
        rows.push_back(std::move(r));
    }
};

std::string nested_arrays(int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); }

// Rows of every shape, between two plain rows: each reads into the cells
// the parsed document holds, kept and handed over alike, or fails with the
// reader's text, place included, and nothing else.
TEST(QueryResponse, RowsOfEveryShapeReadAsTheDocumentHoldsThem) {
    struct Case {
        std::string row;
        std::string error;  // empty: the row reads
    };
    const std::vector<Case> cases = {
        {R"({"f":[{"v":"1"},{"v":null},{"v":""},{"v":"0.125"},{"v":"true"},{"v":"1.706702096E9"}]})", ""},
        {" {\n\t\"f\" :\r[ { \"v\" : \"a\" } ,{\"v\":null} , {\"v\" :\"\"}\n] } ", ""},
        {R"({"f":[]})", ""},
        {R"({})", ""},
        {R"({"f":null})", ""},
        {R"({"f":[{},{"v":"after a missing cell"}]})", ""},
        {R"({"x":[1,{"y":2}],"f":[{"v":"a"}],"z":null})", ""},
        {R"({"f":[{"w":"skipped","v":"b","u":{}}]})", ""},
        {R"({"\u0066":[{"\u0076":"escaped keys"}]})", ""},
        {R"({"f":[{"v":"a\"b\\c\/d\b\f\n\r\t \u00e9 \ud83d\ude00 \u003d\u003c"}]})", ""},
        {"{\"f\":[{\"v\":\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\"}]}", ""},
        {R"({"f":[{"v":12},{"v":-0},{"v":1.5e3},{"v":1E-400},{"v":123456789012345678901234567890},{"v":-7}]})", ""},
        {R"({"f":[{"v":true},{"v":false}]})", ""},
        {R"({"f":[{"v":{"f":[{"v":"x"},{"v":null}]}},{"v":[{"v":"1"},{"v":"2"}]},{"v":[]},{"v":{}}]})", ""},
        {R"({"f":[{"v": [ {"v" : { "f" : [ {"v":"\u00e9"} ] } } ] }]})", ""},
        {R"({"f":[{"v":)" + nested_arrays(123) + "}]}", ""},
        {R"({"f":[{"v":)" + nested_arrays(124) + "}]}", "recursion limit exceeded at line 1 column 173"},
        {R"({"f":[{"v":1e400}]})", "number out of range at line 1 column 54"},
        {R"({"f":[{"v":-1e400}]})", "number out of range at line 1 column 55"},
        {R"({"f":[{"v":01}]})", "invalid number at line 1 column 51"},
        {R"({"f":[{"v":"a\qb"}]})", "invalid escape at line 1 column 53"},
        {R"({"f":[{"v":"\u12"}]})", "invalid escape at line 1 column 55"},
        {R"({"f":[{"v":"\ud800"}]})", "unexpected end of hex escape at line 1 column 57"},
        {R"({"f":[{"v":"\udc00"}]})", "lone leading surrogate in hex escape at line 1 column 56"},
        {"{\"f\":[{\"v\":\"\xFF\"}]}", "invalid unicode code point at line 1 column 52"},
        {"{\"f\":[{\"v\":\"caf\xC3\"}]}", "invalid unicode code point at line 1 column 55"},
        {"{\"f\":[{\"v\":\"\xC0\xAF\"}]}", "invalid unicode code point at line 1 column 53"},
        {"{\"f\":[{\"v\":\"\xED\xA0\x80\"}]}", "invalid unicode code point at line 1 column 54"},
        {"{\"f\":[{\"v\":\"\xED\xA0\x80\\n\"}]}", "invalid unicode code point at line 1 column 56"},
        {"{\"f\":[{\"v\":\"tab\there\"}]}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 54"},
        {R"({"f":[{"v":nul}]})", "expected ident at line 1 column 53"},
        {R"({"f":[{"v":nullx}]})", "expected `,` or `}` at line 1 column 54"},
        {R"({"f":[{"v":tru}]})", "expected ident at line 1 column 53"},
        {R"({"f":[{"v":}]})", "expected value at line 1 column 50"},
        {R"({"f":[{"v":"a"},]})", "trailing comma at line 1 column 55"},
        {R"({"f":[{"v":"a"}],})", "trailing comma at line 1 column 56"},
        {R"({"f":[{"v":"a"} {"v":"b"}]})", "expected `,` or `]` at line 1 column 55"},
        {R"({"f":[{"v":"a"}x{"v":"b"}]})", "expected `,` or `]` at line 1 column 54"},
        {R"({"f":[{"v":"a"}]x})", "expected `,` or `}` at line 1 column 55"},
        {R"({"f":[{"v":"a" "w":1}]})", "expected `,` or `}` at line 1 column 54"},
        {R"({"f":[{"v":"a"}]  "g":1})", "expected `,` or `}` at line 1 column 57"},
        {R"({"f":[{"v":1,"v":2}]})", "duplicate field `v` at line 1 column 56"},
        {R"({"f":[{"v":"a","\u0076":"b"}]})", "duplicate field `v` at line 1 column 65"},
        {R"({"f":[],"f":[]})", "duplicate field `f` at line 1 column 52"},
        {R"({"f":7})", "invalid type: integer `7`, expected a sequence at line 1 column 44"},
        {R"({"f":"abc"})", "invalid type: string \"abc\", expected a sequence at line 1 column 48"},
        {R"({"f":[7]})", "invalid type: integer `7`, expected struct TableCell at line 1 column 45"},
        {R"({"f":[null]})", "invalid type: null, expected struct TableCell at line 1 column 48"},
        {R"(7)", "invalid type: integer `7`, expected struct TableRow at line 1 column 39"},
        {R"({"f":[{v:"a"}]})", "key must be a string at line 1 column 46"},
        {R"({"f":[{"v"  "a"}]})", "expected `:` at line 1 column 51"},
    };
    const std::string plain = R"({"f":[{"v":"p"},{"v":null}]})";
    for (const Case& c : cases) {
        const std::string body = R"({"rows":[)" + plain + "," + c.row + "," + plain + R"(],"jobComplete":true})";
        auto kept = decode_query_response(body);
        KeptCells handed;
        auto visited = decode_query_response(body, handed);
        if (!c.error.empty()) {
            ASSERT_FALSE(kept) << c.row;
            ASSERT_FALSE(visited) << c.row;
            EXPECT_EQ(kept.message(), "decode query response: " + c.error) << c.row;
            EXPECT_EQ(visited.message(), kept.message()) << c.row;
            EXPECT_EQ(handed.rows.size(), 1u) << c.row;  // the plain row before it, and no other
            continue;
        }
        ASSERT_TRUE(kept) << c.row << ": " << kept.message();
        ASSERT_TRUE(visited) << c.row << ": " << visited.message();
        const std::vector<Row> want = document_rows(body);
        ASSERT_EQ(kept->rows.size(), want.size()) << c.row;
        ASSERT_EQ(handed.rows.size(), want.size()) << c.row;
        for (size_t r = 0; r < want.size(); ++r) {
            EXPECT_EQ(kept->rows[r].cells, want[r].cells) << c.row << " row " << r;
            EXPECT_EQ(handed.rows[r].cells, want[r].cells) << c.row << " row " << r;
        }
        EXPECT_EQ(kept->job_complete, true) << c.row;
    }
}

// A page cut anywhere fails, kept or handed over, with the reader's text
// and no more rows than the whole ones before the cut.
TEST(QueryResponse, APageCutAnywhereFails) {
    const std::string body =
        R"({"rows":[{"f":[{"v":"1"},{"v":null},{"v":"caf\u00e9"}]},{"f":[{"v":{"f":[{"v":"x"}]}},{"v":"\u00e9"}]},)"
        "{\"f\":[{\"v\":\"\xC3\xA9\"},{\"v\":12.5},{\"v\":\"z\"}]}],\"pageToken\":\"t\"}";
    ASSERT_TRUE(decode_query_response(body));
    for (size_t cut = 0; cut < body.size(); ++cut) {
        const std::string_view part(body.data(), cut);
        auto kept = decode_query_response(part);
        KeptCells handed;
        auto visited = decode_query_response(part, handed);
        ASSERT_FALSE(kept) << part;
        ASSERT_FALSE(visited) << part;
        EXPECT_EQ(visited.message(), kept.message()) << part;
        EXPECT_EQ(kept.message().rfind("decode query response: ", 0), 0u) << kept.message();
        EXPECT_LE(handed.rows.size(), 3u);
    }
}

// Pages without rows: none handed over, the other members still read.
TEST(QueryResponse, PagesWithoutRowsHandOverNone) {
    for (const char* body : {R"({"rows":[],"pageToken":"t"})", R"({"rows":null,"pageToken":"t"})",
                             R"({"pageToken":"t"})", R"( { "rows" : [ ] , "pageToken" : "t" } )"}) {
        KeptCells handed;
        auto page = decode_query_response(body, handed);
        ASSERT_TRUE(page) << body << ": " << page.message();
        EXPECT_TRUE(handed.rows.empty()) << body;
        EXPECT_EQ(page->page_token, "t") << body;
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
