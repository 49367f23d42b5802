// A local stand-in for BigQuery and Google's OAuth token endpoint. The
// token endpoint checks the exact form body and the signed assertion (RS256
// with the test key, the key id, issuer, scope, audience and lifetime) and
// issues access tokens; every API request must carry one of them, with the
// headers in the client's order and nothing but curl's own besides. The
// API answers come from the test's handler. What fails a check is listed in
// `violations()`.
#pragma once

#include "platform/bigquery/client.h"
#include "platform/http/testing/fake_server.h"
#include "platform/http/testing/test_certs.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::bigquery::testing {

using http::testing::FakeRequest;
using http::testing::FakeResponse;

inline constexpr const char* kClientEmail = "vx-reader@vx-test-project.iam.gserviceaccount.com";
inline constexpr const char* kKeyId = "0123456789abcdef0123456789abcdef01234567";

enum class Method : uint8_t { DatasetsList, Query, GetQueryResults, InsertJob, Other };

struct ApiCall {
    Method method = Method::Other;
    std::string project;  // decoded from the path
    std::string job_id;   // GetQueryResults
    std::string query;    // the query string, as sent
    std::string body;
};

class FakeBigQuery {
public:
    explicit FakeBigQuery(bool tls = false);
    ~FakeBigQuery();

    // Where the client's requests must go.
    BigQueryService service(runtime::ClockRef clock = nullptr) const;
    // A complete key file whose token_uri is this fake's token endpoint.
    std::string key_json() const;
    std::string token_uri() const;

    std::function<FakeResponse(const ApiCall&)> api;
    // Answer the token endpoint with this instead (a refused key).
    std::optional<FakeResponse> token_answer;

    std::vector<ApiCall> calls() const;
    size_t count(Method m) const;
    size_t tokens_issued() const;
    std::vector<std::string> violations() const;
    std::vector<FakeRequest> requests() const { return server_->requests(); }

private:
    FakeResponse answer(const FakeRequest& r);
    FakeResponse token(const FakeRequest& r);

    bool tls_;
    std::unique_ptr<platform::http::testing::TestAuthority> authority_;
    mutable std::mutex mutex_;
    std::vector<ApiCall> calls_;
    std::vector<std::string> violations_;
    std::vector<std::string> issued_;
    std::unique_ptr<http::testing::FakeServer> server_;
};

// ---- answer bodies ----

struct FakeField {
    std::string name;
    std::string type;
};
// A jobs.query / getQueryResults answer. `rows_json` is the "rows" array
// text, or empty for none.
std::string query_response_json(const std::vector<FakeField>& fields, const std::string& rows_json,
                                std::optional<std::string> page_token = std::nullopt,
                                std::optional<std::string> job_id = std::string("job_vx_1"), bool complete = true);
// Rows of string cells (nullopt as null): [{"f":[{"v":"a"},…]},…].
std::string string_rows_json(const std::vector<std::vector<std::optional<std::string>>>& rows);
std::string dataset_list_json(const std::vector<std::string>& dataset_ids,
                              std::optional<std::string> next_page_token = std::nullopt);
FakeResponse json_answer(int status, std::string body);
// BigQuery's error document for a status.
FakeResponse error_answer(int status, const std::string& message);

}  // namespace platform::bigquery::testing
