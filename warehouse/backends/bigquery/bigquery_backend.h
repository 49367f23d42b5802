// BigQueryBackend: the BigQuery warehouse back end, over the REST API with
// a service-account key. It holds the project id and the key text and
// nothing else: every operation builds its own client, which fetches its
// own access token.
//
// A query runs as one detached task on the shared runtime: jobs.query with
// up to 10,000 rows, then getQueryResults page by page; each page with rows
// becomes one batch. A SELECT still running when jobs.query answers is
// asked after every 200 ms until it completes. The cancellation token is
// read before every further request, so a cancelled query stops at the
// next page. Log lines use the target warehouse::backends::bigquery and the
// prefix "[bigquery]".
#pragma once

#include "platform/bigquery/client.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/connection_config.h"

namespace warehouse::bigquery {

// How often an unfinished job is asked about again.
inline constexpr std::chrono::milliseconds kJobPollPause{200};
// The connection test gives up after this long from its start (the client's
// token, the probe job and its polls together).
inline constexpr std::chrono::seconds kTestDeadline{30};
inline constexpr int kPageRows = 10'000;

class BigQueryBackend final : public WarehouseBackend {
public:
    // `service` says where requests go: the real API unless a test points it
    // at a fake (the token endpoint is always the key's `token_uri`).
    explicit BigQueryBackend(BigQueryConfig config, platform::bigquery::BigQueryService service = {})
        : config_(std::move(config)), service_(std::move(service)) {}

    BackendKind kind() const override { return BackendKind::BigQuery; }
    Task<WResult<BatchStream>> query(std::string sql, CancelToken token) const override;
    // A "SELECT 1" query job, asked about every 200 ms until it completes,
    // within kTestDeadline.
    Task<WResult<void>> test() const override;
    // The same, ended at once with the Cancelled error when `token` is
    // cancelled, and with "connection test: no answer within N seconds" once
    // the answer deadline passes in real time, even in the middle of a
    // request: the probe runs as a task of its own, which stops at its next
    // step and is left to finish quietly.
    Task<WResult<void>> test(CancelToken token) const override;
    // The real-time deadline of test(token): kTestDeadline unless changed
    // (tests shorten it) before the back end is shared.
    void set_answer_deadline(std::chrono::milliseconds deadline) { answer_deadline_ = deadline; }
    // One database named after the project: every dataset's tables and
    // columns from its INFORMATION_SCHEMA.COLUMNS (datasets in list order,
    // tables by name); a dataset whose listing fails is left out.
    Task<WResult<WarehouseSchemaCache>> introspect() const override;

    const BigQueryConfig& config() const { return config_; }

private:
    BigQueryConfig config_;
    std::chrono::milliseconds answer_deadline_ = kTestDeadline;
    platform::bigquery::BigQueryService service_;
};

// A client from the key text: Auth "invalid service account JSON: …" when
// the key does not read, Auth "bigquery client init: …" when the client
// cannot be built from it (an unreadable private key).
Task<WResult<platform::bigquery::BigQueryClient>> bigquery_client_from_service_account(
    const SecretText& key_text, const platform::bigquery::BigQueryService& service);

}  // namespace warehouse::bigquery
