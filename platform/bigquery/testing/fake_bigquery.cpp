/*
 * Runs a local HTTP server that plays both the token endpoint and the BigQuery API, and builds the
 * JSON bodies that tests answer with. Each request enters through `answer`, which sends `/token`
 * to `token` and sorts the rest into calls for the test's `api` callback. Departures from the
 * expected protocol are collected as violations, mostly without refusing the request, so a test
 * has to look at them itself. Issued tokens, calls and violations share one mutex, and a bearer
 * token counts as good only if `token` issued it earlier.
 */
#include "platform/bigquery/testing/fake_bigquery.h"

#include "platform/http/testing/test_keys.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"


#include <algorithm>

namespace platform::bigquery::testing {

using http::testing::FakeServer;

namespace {

std::string json_text(std::string_view s) {
    std::string out;
    json::append_quoted(out, s);
    return out;
}

// "a%2Fb" becomes "a/b": at the `%` the two characters "2F" are read as hex 47. A `%` with fewer
// than two characters after it is copied unchanged, and `+` is not turned into a space.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own increment passes the `%`.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

FakeResponse json_answer(int status, std::string body) { return http::testing::reply(status, std::move(body)); }

// The message goes in twice, quoted both times, and `code` repeats the HTTP status, while the
// textual `status` is the same for every number.
FakeResponse error_answer(int status, const std::string& message) {
    return json_answer(status, R"({"error":{"code":)" + std::to_string(status) + R"(,"message":)" + json_text(message) +
                                   R"(,"errors":[{"message":)" + json_text(message) +
                                   R"(,"domain":"global","reason":"invalid"}],"status":"INVALID_ARGUMENT"}})");
}

// One row holding "a" and nullopt gives `[{"f":[{"v":"a"},{"v":null}]}]`; no rows give `[]`.
std::string string_rows_json(const std::vector<std::vector<std::optional<std::string>>>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += i ? ",{\"f\":[" : "{\"f\":[";
        for (size_t j = 0; j < rows[i].size(); ++j) {
            if (j) out += ',';
            out += "{\"v\":" + (rows[i][j] ? json_text(*rows[i][j]) : std::string("null")) + "}";
        }
        out += "]}";
    }
    return out + "]";
}

// `rows_json` is spliced in as it stands, so it must already be valid JSON. An empty string leaves
// the `rows` member out, whereas `[]` yields an empty array; likewise, empty `fields` drop the
// whole `schema`.
std::string query_response_json(const std::vector<FakeField>& fields, const std::string& rows_json,
                                std::optional<std::string> page_token, std::optional<std::string> job_id,
                                bool complete) {
    std::string out = R"({"kind":"bigquery#queryResponse")";
    if (!fields.empty()) {
        out += R"(,"schema":{"fields":[)";
        for (size_t i = 0; i < fields.size(); ++i)
            out += std::string(i ? "," : "") + "{\"name\":" + json_text(fields[i].name) + ",\"type\":" +
                   json_text(fields[i].type) + R"(,"mode":"NULLABLE"})";
        out += "]}";
    }
    if (job_id) out += R"(,"jobReference":{"projectId":"vx-test-project","jobId":)" + json_text(*job_id) + R"(,"location":"EU"})";
    out += R"(,"totalRows":"0")";
    if (!rows_json.empty()) out += ",\"rows\":" + rows_json;
    if (page_token) out += ",\"pageToken\":" + json_text(*page_token);
    out += std::string(",\"totalBytesProcessed\":\"0\",\"jobComplete\":") + (complete ? "true" : "false") +
           ",\"cacheHit\":false}";
    return out;
}

std::string dataset_list_json(const std::vector<std::string>& ids, std::optional<std::string> next_page_token) {
    std::string out = R"({"kind":"bigquery#datasetList","etag":"vx-etag","datasets":[)";
    for (size_t i = 0; i < ids.size(); ++i)
        out += std::string(i ? "," : "") + R"({"kind":"bigquery#dataset","id":"vx-test-project:)" + ids[i] +
               R"(","datasetReference":{"datasetId":)" + json_text(ids[i]) +
               R"(,"projectId":"vx-test-project"},"location":"EU"})";
    out += "]";
    if (next_page_token) out += ",\"nextPageToken\":" + json_text(*next_page_token);
    return out + "}";
}

// The handler captures `this`, so the object must stay at one address while the server exists. The
// authority comes first because the server's identity is built from its certificate and key.
FakeBigQuery::FakeBigQuery(bool tls) : tls_(tls) {
    std::optional<platform::http::testing::TlsIdentity> identity;
    if (tls_) {
        authority_ = std::make_unique<platform::http::testing::TestAuthority>("IP:127.0.0.1,DNS:localhost");
        identity = platform::http::testing::TlsIdentity{authority_->cert_pem(), authority_->key_pem()};
    }
    server_ = std::make_unique<FakeServer>([this](const FakeRequest& r) { return answer(r); }, identity);
}

// Destroys the server before any other member, since its handler uses the mutex, the records and
// `api`.
FakeBigQuery::~FakeBigQuery() { server_.reset(); }

BigQueryService FakeBigQuery::service(runtime::ClockRef clock) const {
    BigQueryService s;
    // The path added here has to agree with the prefix that `answer` strips.
    s.base_url = server_->base_url() + "/bigquery/v2";
    s.http.ca_file = authority_ ? authority_->ca_file() : std::string();
    s.clock = std::move(clock);
    return s;
}

std::string FakeBigQuery::token_uri() const { return server_->base_url() + "/token"; }

// The PEM is quoted through `json_text` because its line breaks must be escaped inside a JSON
// string. `token_uri` leads back to this server, and `universe_domain` is a key the record table
// does not list, so parsing this text also covers unknown keys.
std::string FakeBigQuery::key_json() const {
    return "{\n  \"type\": \"service_account\",\n  \"project_id\": \"vx-test-project\",\n  \"private_key_id\": \"" +
           std::string(kKeyId) + "\",\n  \"private_key\": " + json_text(http::testing::test_rsa_key().pkcs8_pem) +
           ",\n  \"client_email\": \"" + kClientEmail + "\",\n  \"client_id\": \"109876543210987654321\",\n" +
           "  \"auth_uri\": \"https://accounts.google.com/o/oauth2/auth\",\n  \"token_uri\": \"" + token_uri() +
           "\",\n  \"auth_provider_x509_cert_url\": \"https://www.googleapis.com/oauth2/v1/certs\",\n"
           "  \"client_x509_cert_url\": \"https://www.googleapis.com/robot/v1/metadata/x509/vx-reader\",\n"
           "  \"universe_domain\": \"googleapis.com\"\n}\n";
}

std::vector<ApiCall> FakeBigQuery::calls() const {
    std::lock_guard l(mutex_);
    return calls_;
}

size_t FakeBigQuery::count(Method m) const {
    std::lock_guard l(mutex_);
    return size_t(std::count_if(calls_.begin(), calls_.end(), [&](const ApiCall& c) { return c.method == m; }));
}

// Token requests that were refused or answered with `token_answer` are not counted.
size_t FakeBigQuery::tokens_issued() const {
    std::lock_guard l(mutex_);
    return issued_.size();
}

std::vector<std::string> FakeBigQuery::violations() const {
    std::lock_guard l(mutex_);
    return violations_;
}

// A wrong body prefix or a bad signature ends in a 400; the other faults are only recorded, and a
// token is still issued.
FakeResponse FakeBigQuery::token(const FakeRequest& r) {
    std::lock_guard l(mutex_);
    auto bad = [&](std::string what) { violations_.push_back("token endpoint: " + what); };
    std::vector<std::string> own = r.own_header_names();
    // Compared as ordered lists, so an extra, missing or reordered header is a violation.
    if (own != std::vector<std::string>{"User-Agent", "Content-Type"}) bad("headers");
    if (const auto* ua = r.header("User-Agent"); !ua || *ua != kUserAgent) bad("user agent");
    if (const auto* ct = r.header("Content-Type"); !ct || *ct != "application/x-www-form-urlencoded")
        bad("content type");
    // The form-encoded grant type, each ":" as "%3A". The assertion after it is used undecoded,
    // since base64url text and dots need no escaping.
    const std::string prefix = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
    if (r.method != "POST" || !r.body.starts_with(prefix)) {
        bad("body " + r.body);
        return error_answer(400, "invalid_request");
    }
    auto verified = http::testing::verify_rs256_token(r.body.substr(prefix.size()), http::testing::test_rsa_key().public_pem);
    if (!verified) {
        bad("assertion: " + verified.message());
        return json_answer(400, R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})");
    }
    // An exact text comparison: member order and spacing matter, not just the values.
    if (verified->header_json != std::string(R"({"alg":"RS256","typ":"JWT","kid":")") + kKeyId + "\"}")
        bad("assertion header " + verified->header_json);
    auto claims = json::parse(verified->claims_json);
    // A claim that is missing or not a string reads as empty text, so it shows up as a mismatch
    // below instead of a null dereference.
    auto text = [&](const char* k) -> std::string {
        const json::Value* v = claims ? claims->find(k) : nullptr;
        return v && v->is_string() ? v->as_string() : std::string();
    };
    if (text("iss") != kClientEmail) bad("iss");
    if (text("scope") != kBigQueryScope) bad("scope");
    if (text("aud") != token_uri()) bad("aud");
    const json::Value* iat = claims ? claims->find("iat") : nullptr;
    const json::Value* exp = claims ? claims->find("exp") : nullptr;
    // The tests run left to right, so nothing is dereferenced before it is known to exist. An
    // `iat` of 1000 needs an `exp` of 4600.
    if (!iat || !exp || !iat->as_i64() || !exp->as_i64() || *exp->as_i64() - *iat->as_i64() != 3600) bad("lifetime");
    // Taken only after the checks, so violations are still noted; a token in this answer does not
    // join `issued_`.
    if (token_answer) return *token_answer;
    // Numbered from 1, so a renewed token differs from the one before.
    std::string issued = "ya29.vx-fake-token-" + std::to_string(issued_.size() + 1);
    issued_.push_back(issued);
    return json_answer(200, R"({"access_token":")" + issued + R"(","expires_in":3599,"token_type":"Bearer"})");
}

FakeResponse FakeBigQuery::answer(const FakeRequest& r) {
    // Must come before the lock below: `token` takes the same non-recursive mutex.
    if (r.path() == "/token") return token(r);
    ApiCall call;
    const std::string base = "/bigquery/v2/projects/";
    std::string path = r.path();
    size_t q = r.target.find('?');
    call.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
    call.body = r.body;
    if (path.starts_with(base)) {
        std::string rest = path.substr(base.size());
        size_t slash = rest.find('/');
        // Split first and decoded afterwards, so an encoded slash stays inside the id:
        // "p%2Fq/queries/j1" gives project "p/q" and tail "/queries/j1". Without a slash the whole
        // rest is the project and the tail is empty, which matches no route.
        call.project = percent_decode(rest.substr(0, slash));
        std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash);
        if (r.method == "GET" && tail == "/datasets") call.method = Method::DatasetsList;
        else if (r.method == "POST" && tail == "/queries") call.method = Method::Query;
        else if (r.method == "POST" && tail == "/jobs") call.method = Method::InsertJob;
        else if (r.method == "GET" && tail.starts_with("/queries/")) {
            call.method = Method::GetQueryResults;
            // 9 is the length of "/queries/".
            call.job_id = percent_decode(tail.substr(9));
        }
    }
    {
        std::lock_guard l(mutex_);
        auto bad = [&](std::string what) { violations_.push_back(r.method + " " + r.target + ": " + what); };
        std::vector<std::string> own = r.own_header_names();
        std::vector<std::string> expected = {"Authorization", "User-Agent"};
        if (r.method == "POST") expected.push_back("Content-Type");
        if (own != expected) bad("headers");
        const std::string* auth = r.header("Authorization");
        // Any token issued so far is accepted, not just the latest; 7 is the length of "Bearer ".
        if (!auth || !auth->starts_with("Bearer ") ||
            std::find(issued_.begin(), issued_.end(), auth->substr(7)) == issued_.end())
            bad("no access token issued here");
        if (const auto* ua = r.header("User-Agent"); !ua || *ua != kUserAgent) bad("user agent");
        if (r.method == "POST") {
            const auto* ct = r.header("Content-Type");
            if (!ct || *ct != "application/json") bad("content type");
        }
        if (call.method == Method::Other) bad("unexpected request");
        // Recorded even when a check failed or no route matched.
        calls_.push_back(call);
    }
    // The lock has been released by now, so `api` may call `calls()` or `count()` without
    // deadlock.
    if (!api || call.method == Method::Other) return error_answer(404, "Not found: " + r.target);
    return api(call);
}

}  // namespace platform::bigquery::testing
