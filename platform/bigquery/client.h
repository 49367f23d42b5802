// A BigQuery REST API v2 client for one service account: an OAuth2 access
// token obtained with the JWT bearer grant (RFC 7523) at the key's
// `token_uri` and kept until shortly before it expires, and the methods the
// warehouse back end uses (datasets list, jobs.query, getQueryResults,
// jobs.insert). Requests carry "Authorization: Bearer <token>", "User-Agent:
// zorbel/1.0" and, with a JSON body, "Content-Type: application/json";
// project and job ids are percent-encoded as path segments. Failures are
// English messages: "token request failed: ...", "HTTP 404 Not Found:
// <the service's message>", "decode <method> response: <reader's text>".
// Methods must be awaited on a runtime worker.
#pragma once

#include "platform/bigquery/service_account.h"
#include "platform/http/client.h"
#include "platform/json/value.h"
#include "platform/jwt/jwt.h"
#include "platform/runtime/clock.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::bigquery {

using runtime::Task;

inline constexpr std::string_view kBigQueryBaseUrl = "https://bigquery.googleapis.com/bigquery/v2";
// Full access: the read-only scope cannot run query jobs.
inline constexpr std::string_view kBigQueryScope = "https://www.googleapis.com/auth/bigquery";
inline constexpr std::string_view kUserAgent = "zorbel/1.0";
inline constexpr std::string_view kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";

// Where requests go; tests point the base address at a local fake.
struct BigQueryService {
    std::string base_url = std::string(kBigQueryBaseUrl);
    http::ClientOptions http;
    runtime::ClockRef clock;  // null: the system clock
};

struct DatasetReference {
    std::string dataset_id;
    std::string project_id;
};

struct DatasetEntry {
    DatasetReference dataset_reference;
    std::optional<std::string> id;
    std::optional<std::string> kind;
    std::optional<json::Value> labels;
    std::optional<std::string> location;
    std::optional<std::string> friendly_name;
};

// datasets.list: `kind`, `etag` and `datasets` are required.
struct DatasetList {
    std::string kind;
    std::string etag;
    std::vector<DatasetEntry> datasets;
    std::optional<std::string> next_page_token;
};

struct TableField {
    std::string name;
    std::string type;
    std::optional<std::string> mode;
};

// One cell's `v`: missing, null, a string (its text), or any other JSON
// value (its compact JSON text, object members in the order received).
struct Cell {
    enum class Kind : uint8_t { Missing, Null, Text, Json };
    Kind kind = Kind::Missing;
    std::string text;

    bool operator==(const Cell&) const = default;
};

// A cell as a decoder hands it over: its kind and its text, a view that
// holds only during the call that gives it.
struct CellView {
    Cell::Kind kind = Cell::Kind::Missing;
    std::string_view text;
};

// Takes an answer's rows one at a time as they are decoded.
class RowVisitor {
public:
    virtual ~RowVisitor() = default;
    virtual void row(std::span<const CellView> cells) = 0;
};

// One result row ({"f": [{"v": …}, …]}): its cells in order; a row without
// `f` has none.
struct Row {
    std::vector<Cell> cells;
};

// The members of a jobs.query or getQueryResults answer that are read.
struct QueryResponse {
    std::vector<TableField> fields;  // empty when `schema` or its fields are absent
    std::vector<Row> rows;
    std::optional<std::string> page_token;
    std::optional<std::string> job_id;  // jobReference.jobId
    std::optional<bool> job_complete;
};

// Exchanges signed assertions for access tokens and keeps the last one.
class TokenProvider {
public:
    TokenProvider(jwt::RsaKey key, std::string client_email, std::string token_uri,
                  std::optional<std::string> key_id, std::shared_ptr<http::Client> http, runtime::ClockRef clock);

    Task<Result<std::string>> access_token();

    // The signed assertion for a moment (exposed for tests).
    Result<std::string> assertion(int64_t issued_at) const;

private:
    jwt::RsaKey key_;
    std::string client_email_, token_uri_;
    std::optional<std::string> key_id_;
    std::shared_ptr<http::Client> http_;
    runtime::ClockRef clock_;
    std::mutex mutex_;
    std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> cached_;
};

// getQueryResults answers from a run of requests back to back (see
// BigQueryClient::query_results_chain), in order.
class ResultsChain {
public:
    explicit ResultsChain(std::unique_ptr<http::Chain> chain) : chain_(std::move(chain)) {}
    // The next answer's body, or its request's failure as
    // get_query_results_body has it; none once the run has ended.
    Task<std::optional<Result<std::string>>> next();

private:
    std::unique_ptr<http::Chain> chain_;
};

class BigQueryClient {
public:
    // Reads the private key now; fails with a description when it cannot
    // be read or no HTTP client can be made. Nothing is sent.
    static Result<BigQueryClient> create(const ServiceAccountKey& key, BigQueryService service = {});

    Task<Result<DatasetList>> list_datasets(const std::string& project);
    // jobs.query with the JSON body as given.
    Task<Result<QueryResponse>> query(const std::string& project, const std::string& body);
    // The same, its answer undecoded; it fails as `query` does before the
    // decode.
    Task<Result<std::string>> query_body(const std::string& project, const std::string& body);
    // getQueryResults; `query_string` without the "?".
    Task<Result<QueryResponse>> get_query_results(const std::string& project, const std::string& job_id,
                                                  const std::string& query_string);
    // getQueryResults' answer undecoded (failures as `get_query_results`
    // has them before decoding).
    Task<Result<std::string>> get_query_results_body(const std::string& project, const std::string& job_id,
                                                     const std::string& query_string);
    // getQueryResults for the query string `first` and then, back to back
    // on the HTTP client's thread (http::Client::chain), for each query
    // string `then` gives (there) from the body of the answer before; a
    // failed request or a failing status ends the run. Every request of the
    // run carries the access token of its first.
    Task<Result<std::unique_ptr<ResultsChain>>> query_results_chain(
        const std::string& project, const std::string& job_id, const std::string& first,
        std::function<std::optional<std::string>(std::string_view body)> then, size_t waiting);
    // jobs.insert with the JSON body as given; the new job's id, if the
    // answer names one.
    Task<Result<std::optional<std::string>>> insert_job(const std::string& project, const std::string& body);

    const runtime::ClockRef& clock() const { return clock_; }

private:
    BigQueryClient() = default;
    Task<Result<http::Response>> call(const char* method, std::string path, std::optional<std::string> body);

    std::string base_url_;
    std::shared_ptr<http::Client> http_;
    std::shared_ptr<TokenProvider> tokens_;
    runtime::ClockRef clock_;
};

// Decoders of the answers (exposed for tests); errors are the reader's.
Result<DatasetList> decode_dataset_list(std::string_view body);
Result<QueryResponse> decode_query_response(std::string_view body);
// The same with the rows handed to `rows` as they are read (the answer's
// `rows` stays empty); a failure can come after rows were handed over.
Result<QueryResponse> decode_query_response(std::string_view body, RowVisitor& rows);
// The `pageToken` an answer most likely names, read from its text alone in
// microseconds: the last "pageToken" key near the answer's end (or else the
// first anywhere) with a text value without escapes. Only a guess, for
// asking for the next page while the answer is still being decoded; none
// where no such key is found.
std::optional<std::string> guess_page_token(std::string_view body);

}  // namespace platform::bigquery
