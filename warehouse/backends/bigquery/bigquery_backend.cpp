#include "warehouse/backends/bigquery/bigquery_backend.h"

#include "platform/core/log.h"
#include "platform/json/writer.h"
#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "warehouse/backends/bigquery/bigquery_values.h"
#include "warehouse/core/debug_text.h"
#include "warehouse/core/redact.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace warehouse::bigquery {

using platform::bigquery::BigQueryClient;
using platform::bigquery::BigQueryService;
using platform::bigquery::QueryResponse;
using platform::runtime::Runtime;
using platform::runtime::Sender;

namespace {

constexpr const char* kNoJobId =
    "BigQuery answered without the query's job id, so the rest of its result cannot be fetched";
constexpr const char* kNoColumns =
    "BigQuery returned no columns (DDL/DML statements aren't supported here \xe2\x80\x94 use a SELECT)";

// {"query": sql, [extra members], "useLegacySql": false}, compact.
std::string query_body(const std::string& sql, std::optional<int> max_results) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("query");
    w.string(sql);
    if (max_results) {
        w.key("maxResults");
        w.integer(*max_results);
    }
    w.key("useLegacySql");
    w.boolean(false);
    w.end_object();
    return out;
}

std::string probe_job_body() {
    return R"({"configuration":{"query":{"query":"SELECT 1","useLegacySql":false}}})";
}

// A failed jobs.query or getQueryResults: Cancelled once the token is set.
WarehouseError request_failure(const platform::Error& e, const CancelToken& token) {
    if (token.is_cancelled()) return cancelled_error();
    return WarehouseError::sql(e.message);
}

// Answers waiting to be taken from a chain of page requests: a chain runs at
// most this many pages ahead of the stream, besides the one it asks for.
constexpr size_t kPagesWaiting = 1;
// A chain of page requests ends when it is this old, so that none goes on
// with an access token near the end of its life; the stream then starts a
// new one where it ended.
constexpr std::chrono::minutes kChainAge{10};

std::string page_params(const std::string& page_token) {
    return "maxResults=" + std::to_string(kPageRows) + "&pageToken=" + platform::http::percent_encode(page_token);
}

// What a chain of page requests (BigQueryClient::query_results_chain) went
// on with after each of its answers: the token it guessed the answer names
// (none: the chain ended there). Written on the HTTP client's thread, read
// by the stream, one note an answer, in order.
struct ChainNotes {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::deque<std::optional<std::string>> followed;

    void note(std::optional<std::string> token) {
        std::lock_guard lock(mutex);
        followed.push_back(std::move(token));
    }
    std::optional<std::string> take() {
        std::lock_guard lock(mutex);
        if (followed.empty()) return std::nullopt;
        std::optional<std::string> token = std::move(followed.front());
        followed.pop_front();
        return token;
    }
};

// A further page decoded into a batch of its own.
struct DecodedPage {
    std::optional<platform::Error> failed;  // the answer did not decode
    uint64_t rows = 0;
    std::optional<platform::bigquery::Row> first_row;  // for the first-row diagnostic
    std::optional<platform::arrow::RecordBatch> batch;
    std::optional<std::string> next_token;
};
using DecodedResult = WResult<DecodedPage>;

// An answer's rows straight into the batch's columns as they are decoded,
// without a text per cell; the first row is kept whole for the diagnostic.
struct BigQueryBatchRows final : platform::bigquery::RowVisitor {
    RowBatchBuilder& builder;
    std::span<const CellForm> forms;
    uint64_t rows = 0;
    std::optional<platform::bigquery::Row> first;
    BigQueryBatchRows(RowBatchBuilder& b, std::span<const CellForm> f) : builder(b), forms(f) {}
    void row(std::span<const platform::bigquery::CellView> cells) override {
        if (!first) {
            first.emplace();
            for (const auto& c : cells) first->cells.push_back({c.kind, std::string(c.text)});
        }
        append_json_cells(builder, cells, forms);
        ++rows;
    }
};

// An answer read for everything but its rows, which are only counted.
struct AnswerPastRows {
    QueryResponse response;  // without rows
    uint64_t rows = 0;
};

platform::Result<AnswerPastRows> bigquery_read_past_rows(std::string_view body) {
    struct Count final : platform::bigquery::RowVisitor {
        uint64_t rows = 0;
        void row(std::span<const platform::bigquery::CellView>) override { ++rows; }
    } count;
    auto decoded = platform::bigquery::decode_query_response(body, count);
    if (!decoded) return decoded.error();
    return AnswerPastRows{std::move(*decoded), count.rows};
}

// Pages being decoded at once, each on a worker of its own (at least this
// many, otherwise one a worker but two, which stay free for the stream's
// own steps); their batches are sent in page order.
constexpr size_t kDecodesInFlight = 4;

Task<void> bigquery_decode_page(std::string body, platform::arrow::SchemaRef schema,
                                std::shared_ptr<const std::vector<CellForm>> forms,
                                std::shared_ptr<const BatchRoom> room,
                                platform::runtime::OneshotSender<DecodedResult> out) {
    RowBatchBuilder builder(std::move(schema), std::move(room));
    BigQueryBatchRows rows(builder, *forms);
    auto decoded = platform::bigquery::decode_query_response(body, rows);
    body = {};
    DecodedPage page;
    if (!decoded) {
        page.failed = decoded.error();
        out.send(std::move(page));
        co_return;
    }
    page.next_token = std::move(decoded->page_token);
    page.rows = rows.rows;
    page.first_row = std::move(rows.first);
    if (rows.rows > 0) {
        auto batch = builder.finish();
        if (!batch) {
            out.send(batch.error());
            co_return;
        }
        page.batch = std::move(*batch);
    }
    out.send(std::move(page));
}

// A page being decoded, with the token the chain asked for the page after
// it by: a guess at the token the answer names, which its decode checks.
struct Decoding {
    platform::runtime::OneshotReceiver<DecodedResult> page;
    std::optional<std::optional<std::string>> asked_next;
};
using DecodeQueue = std::deque<Decoding>;

struct Delivered {
    bool sent = true;  // false: nobody reads the batches any more
    std::optional<std::string> next_token;
    // The page after this one was asked for by another token than the one
    // this answer names: the answers from that request on are not its pages.
    bool wrong_guess = false;
};

// The oldest page being decoded, logged and sent on.
Task<WResult<Delivered>> bigquery_send_oldest(DecodeQueue& decoding, Sender<BatchItem>& tx, RowBatchBuilder& builder,
                                              uint64_t& total_rows, uint32_t& pages, const CancelToken& token) {
    std::optional<DecodedResult> received = co_await decoding.front().page.receive();
    const std::optional<std::optional<std::string>> asked_next = std::move(decoding.front().asked_next);
    decoding.pop_front();
    if (!received) co_return WarehouseError::internal("bigquery: the page decode ended without an answer");
    if (!*received) co_return received->error();
    DecodedPage& page = **received;
    if (page.failed) co_return request_failure(*page.failed, token);
    ++pages;
    VX_LOG_INFO(kLogTarget, "[bigquery] page {} returned {} rows ({} so far)", pages, page.rows,
                total_rows + page.rows);
    if (page.first_row) bigquery_note_first_row(builder, *page.first_row);
    Delivered out;
    out.wrong_guess = asked_next && *asked_next != page.next_token;
    out.next_token = std::move(page.next_token);
    if (page.batch) {
        total_rows += page.rows;
        if (!co_await tx.send(std::move(*page.batch))) {
            VX_LOG_WARN(kLogTarget, "[bigquery] receiver dropped after {} rows", total_rows);
            out.sent = false;
        }
    }
    co_return out;
}

// The query's main part; a dropped stream ends it quietly (success).
// What a stream leaves to be let go of once its end has been sent: its
// client and its chain of requests, whose ends join the client's thread.
using Leftovers = std::vector<std::shared_ptr<void>>;

Task<WResult<void>> bigquery_stream(const std::string& project, const SecretText& key, const BigQueryService& service,
                                    const std::string& sql, const CancelToken& token, Sender<BatchItem>& tx,
                                    Leftovers& leftovers) {
    VX_LOG_INFO(kLogTarget, "[bigquery] run_query project={} sql_len={}", project, sql.size());
    auto client = co_await bigquery_client_from_service_account(key, service);
    if (!client) co_return client.error();
    VX_LOG_INFO(kLogTarget, "[bigquery] client built; submitting query\xe2\x80\xa6");

    const std::string body = query_body(sql, kPageRows);
    // The first page's answer is read for everything but its rows here; its
    // rows are decoded into their batch on a worker, as further pages' are.
    auto answered = co_await client->query_body(project, body);
    if (!answered) co_return request_failure(answered.error(), token);
    std::string first_body = std::move(*answered);
    auto read_first = bigquery_read_past_rows(first_body);
    if (!read_first) co_return request_failure(read_first.error(), token);
    QueryResponse first = std::move(read_first->response);
    uint64_t first_rows = read_first->rows;

    // A job still running when jobs.query gives up waiting: ask for its
    // first page until it is complete.
    if (first.job_complete == false && first.job_id) {
        const std::string job = *first.job_id;
        const std::string first_page = "maxResults=" + std::to_string(kPageRows);
        VX_LOG_DEBUG(kLogTarget, "[bigquery] job {} not complete yet; asking again every {} ms", job,
                     kJobPollPause.count());
        while (first.job_complete == false) {
            co_await client->clock()->sleep(kJobPollPause);
            if (token.is_cancelled()) co_return cancelled_error();
            auto polled = co_await client->get_query_results_body(project, job, first_page);
            if (!polled) co_return request_failure(polled.error(), token);
            first_body = std::move(*polled);
            auto read_polled = bigquery_read_past_rows(first_body);
            if (!read_polled) co_return request_failure(read_polled.error(), token);
            first = std::move(read_polled->response);
            first_rows = read_polled->rows;
            if (!first.job_id) first.job_id = job;
        }
    }

    // Without its job id neither a running job nor its further pages can be
    // asked for: the answer would be partial, so it is an error, not rows.
    if ((first.job_complete == false || first.page_token) && !first.job_id)
        co_return WarehouseError::sql(kNoJobId);
    if (first.fields.empty()) {
        VX_LOG_INFO(kLogTarget, "[bigquery] response has no columns; nothing to render");
        co_return WarehouseError::sql(kNoColumns);
    }
    RowBatchBuilder builder(bigquery_schema_from_fields(first.fields));
    const auto shared_forms = std::make_shared<const std::vector<CellForm>>(bigquery_cell_forms(first.fields));
    if (platform::log::enabled(platform::log::Level::Info)) {
        std::vector<std::string> names;
        for (const auto& f : first.fields) names.push_back(f.name);
        VX_LOG_INFO(kLogTarget, "[bigquery] schema: {} columns ({})", names.size(), debug_list(names));
    }

    std::optional<std::string> page_token = std::move(first.page_token);
    const std::optional<std::string> job_id = std::move(first.job_id);
    // Further pages come from a chain of requests (query_results_chain),
    // started as soon as an answer names the page and only while the query
    // still runs and its batches are still wanted. The chain asks for each
    // page on its guess at the token, and each answer's decode reads the
    // token it does name. A guess the decode disproves stops the chain, the
    // answers that came from the guess are dropped, and a new chain starts
    // from the named page.
    auto fetching = std::make_shared<BigQueryClient>(std::move(*client));
    struct Chain {
        std::shared_ptr<ChainNotes> notes;
        std::unique_ptr<platform::bigquery::ResultsChain> answers;
    };
    std::optional<Chain> chain;
    // However the stream ends, the chain (told to stop) and the client go to
    // the caller.
    struct HandOver {
        std::optional<Chain>& chain;
        std::shared_ptr<BigQueryClient> client;
        Leftovers& out;
        ~HandOver() {
            if (chain) {
                chain->notes->stop = true;
                out.push_back(std::make_shared<Chain>(std::move(*chain)));
            }
            out.push_back(std::move(client));
        }
    } hand_over{chain, fetching, leftovers};
    const auto stop_chain = [&] {
        if (chain) chain->notes->stop = true;
        chain.reset();
    };
    // A chain from the page `from` in place of any before it; none while the
    // query is cancelled or nobody reads its batches. Each answer's likely
    // token is asked for on the HTTP client's thread as soon as the answer
    // is in, while the chain is wanted and young enough.
    const auto start_chain = [&](const std::string& from) -> Task<platform::Result<void>> {
        stop_chain();
        if (!job_id || token.is_cancelled() || !tx.receiver_alive()) co_return platform::Ok();
        auto notes = std::make_shared<ChainNotes>();
        const auto until = std::chrono::steady_clock::now() + kChainAge;
        auto then = [notes, token, wanted = tx.receiver_watch(), until](std::string_view body) {
            std::optional<std::string> followed;
            if (!notes->stop && !token.is_cancelled() && wanted() && std::chrono::steady_clock::now() < until)
                followed = platform::bigquery::guess_page_token(body);
            notes->note(followed);
            return followed ? std::optional<std::string>(page_params(*followed)) : std::nullopt;
        };
        auto answers = co_await fetching->query_results_chain(project, *job_id, page_params(from), std::move(then),
                                                              kPagesWaiting);
        if (!answers) co_return answers.error();
        chain = Chain{std::move(notes), std::move(*answers)};
        co_return platform::Ok();
    };
    if (page_token) {
        if (auto started = co_await start_chain(*page_token); !started) co_return request_failure(started.error(), token);
    }

    uint64_t total_rows = 0;
    uint32_t pages = 1;
    VX_LOG_INFO(kLogTarget, "[bigquery] page 1 returned {} rows", first_rows);

    std::shared_ptr<const BatchRoom> room;  // the first page's size, for the pages after it
    if (first_rows > 0) {
        // Decoded on a worker while the page it names travels, and sent
        // before any further page is waited for.
        auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedResult>();
        Runtime::current()->spawn(bigquery_decode_page(std::move(first_body), builder.schema(), shared_forms, nullptr,
                                                       std::move(decoded_tx)));
        std::optional<DecodedResult> received = co_await decoded_rx.receive();
        if (!received) co_return WarehouseError::internal("bigquery: the page decode ended without an answer");
        if (!*received) co_return received->error();
        DecodedPage& page = **received;
        if (page.failed) co_return request_failure(*page.failed, token);
        if (page.first_row) bigquery_note_first_row(builder, *page.first_row);
        if (page.batch) {
            room = std::make_shared<const BatchRoom>(BatchRoom::like(*page.batch));
            total_rows += page.rows;
            if (!co_await tx.send(std::move(*page.batch))) {
                VX_LOG_WARN(kLogTarget, "[bigquery] receiver dropped after {} rows", total_rows);
                co_return WResult<void>();
            }
        }
    }
    first_body = {};

    // Every further page is decoded on a worker of its own as soon as it
    // arrives, a few at once, while the pages after it travel; the batches
    // and their log lines still come in page order, and a failure only after
    // every batch before it.
    DecodeQueue decoding;
    std::optional<WarehouseError> failure;
    bool stopped = false;  // a page left unasked: cancelled, or nobody reads the batches
    const size_t workers = Runtime::current()->worker_count();
    const size_t decodes_in_flight = std::max(kDecodesInFlight, workers > 2 ? workers - 2 : 0);
    const auto send_oldest = [&]() {
        return bigquery_send_oldest(decoding, tx, builder, total_rows, pages, token);
    };
    // After a page whose next token the chain guessed wrong: the answers it
    // fetched from the guess are dropped, decoded or not, and the pages go on
    // from the one the answer does name, if any.
    const auto after_wrong_guess = [&](std::optional<std::string> named) -> Task<void> {
        decoding.clear();
        stop_chain();
        failure.reset();
        stopped = false;
        page_token = std::move(named);
        if (!page_token) co_return;
        if (auto started = co_await start_chain(*page_token); !started) {
            failure = request_failure(started.error(), token);
            page_token.reset();
        }
    };
    for (;;) {
        while (page_token) {
            page_token.reset();
            if (!job_id) {
                failure = WarehouseError::sql(kNoJobId);
                break;
            }
            // The token is checked before each page is asked for, so a page
            // already on its way is still delivered.
            if (!chain) {
                stopped = true;
                break;
            }
            std::optional<platform::Result<std::string>> received = co_await chain->answers->next();
            if (!received) {
                // The chain ended without the page: cancelled, or nobody reads
                // the batches, since it last looked.
                if (token.is_cancelled() || !tx.receiver_alive()) {
                    stopped = true;
                    break;
                }
                failure = WarehouseError::internal("bigquery: the page request ended without an answer");
                break;
            }
            if (!*received) {
                failure = request_failure(received->error(), token);
                break;
            }
            // The chain went on with its guess at the token this answer
            // names, and so does the stream; the answer's decode tells the
            // token for certain, and a wrong guess is found as the page is
            // sent. Should this page not decode, the page it names is
            // dropped unread.
            std::optional<std::string> followed = chain->notes->take();
            auto [decoded_tx, decoded_rx] = platform::runtime::oneshot<DecodedResult>();
            Runtime::current()->spawn(bigquery_decode_page(std::move(**received), builder.schema(), shared_forms, room,
                                                           std::move(decoded_tx)));
            decoding.push_back({std::move(decoded_rx), followed});
            page_token = std::move(followed);
            // Every page before the last few is sent before more are read,
            // and any decoded already goes out at once.
            while (!decoding.empty() && (decoding.size() >= decodes_in_flight || decoding.front().page.ready())) {
                auto sent = co_await send_oldest();
                if (!sent) co_return std::move(sent.error());
                if (!sent->sent) co_return WResult<void>();
                if (sent->wrong_guess) {
                    co_await after_wrong_guess(std::move(sent->next_token));
                    break;
                }
            }
            if (failure) break;
        }
        // The batches decoded before the end, or before a failure, go first.
        // A wrong guess among them means the end or the failure came from
        // the guess: the pages go on from the token that page names.
        bool restarted = false;
        while (!decoding.empty()) {
            auto sent = co_await send_oldest();
            if (!sent) co_return std::move(sent.error());
            if (!sent->sent) co_return WResult<void>();
            if (sent->wrong_guess) {
                co_await after_wrong_guess(std::move(sent->next_token));
                restarted = true;
                break;
            }
        }
        if (!restarted) break;
    }
    if (failure) co_return std::move(*failure);
    if (stopped) {
        if (token.is_cancelled()) {
            VX_LOG_INFO(kLogTarget, "[bigquery] cancelled mid-stream after {} rows ({} pages)", total_rows, pages);
            co_return cancelled_error();
        }
        VX_LOG_WARN(kLogTarget, "[bigquery] receiver dropped after {} rows", total_rows);
        co_return WResult<void>();
    }

    if (!builder.first_row_logged) {
        VX_LOG_INFO(kLogTarget, "[bigquery] empty result; emitting schema-only batch");
        auto batch = builder.finish();
        if (!batch) co_return batch.error();
        const bool sent = co_await tx.send(std::move(*batch));
        (void)sent;  // a receiver that is gone changes nothing here
    }
    VX_LOG_INFO(kLogTarget, "[bigquery] run_query done; {} rows over {} pages", total_rows, pages);
    co_return WResult<void>();
}

Task<void> bigquery_query_stream(std::string project, SecretText key, BigQueryService service, std::string sql,
                                 CancelToken token, Sender<BatchItem> tx) {
    Leftovers leftovers;
    WResult<void> r = co_await bigquery_stream(project, key, service, sql, token, tx, leftovers);
    if (!r) {
        WarehouseError e =
            redact_connection_secret(r.error(), ConnectionConfig(BigQueryConfig{std::move(project), std::move(key)}));
        const bool sent = co_await tx.send(std::move(e));
        (void)sent;
    }
    // The stream's end goes out before its connection is closed (which
    // waits for the client's thread, a request still under way included),
    // on the blocking pool.
    tx.close();
    if (leftovers.empty()) co_return;
    auto drop = [leftovers = std::move(leftovers)]() mutable { leftovers.clear(); };
    (void)co_await Runtime::current()->spawn_blocking(drop);
}

}  // namespace

Task<WResult<BigQueryClient>> bigquery_client_from_service_account(const SecretText& key_text,
                                                                   const BigQueryService& service) {
    auto key = platform::bigquery::parse_service_account_key(key_text.view());
    if (!key) co_return WarehouseError::auth("invalid service account JSON: " + key.message());
    auto client = BigQueryClient::create(*key, service);
    if (!client) co_return WarehouseError::auth("bigquery client init: " + client.message());
    co_return std::move(*client);
}

Task<WResult<BatchStream>> BigQueryBackend::query(std::string sql, CancelToken token) const {
    Runtime* rt = Runtime::current();
    if (!rt) co_return WarehouseError::internal("bigquery: queries must start on a worker of the shared runtime");
    auto [tx, stream] = make_batch_channel();
    rt->spawn(bigquery_query_stream(config_.project_id, config_.service_account_json, service_, std::move(sql),
                                    std::move(token), std::move(tx)));
    co_return std::move(stream);
}

namespace {

WarehouseError past_test_deadline() {
    return WarehouseError::sql(
        fmt::format("connection test: the probe job did not finish within {} seconds", kTestDeadline.count()));
}

// The connection test's steps, reading `token` before each request. The
// deadline counts from the first step.
Task<WResult<void>> bigquery_probe(BigQueryConfig config, platform::bigquery::BigQueryService service,
                                   CancelToken token) {
    const std::string& project = config.project_id;
    VX_LOG_INFO(kLogTarget, "[bigquery] test() against project={}", project);
    const platform::runtime::ClockRef clock = service.clock ? service.clock : platform::runtime::system_clock();
    const auto deadline = clock->now() + kTestDeadline;
    auto client = co_await bigquery_client_from_service_account(config.service_account_json, service);
    if (!client) co_return client.error();
    if (token.is_cancelled()) co_return cancelled_error();
    if (clock->now() > deadline) co_return past_test_deadline();
    const std::string body = probe_job_body();
    auto job = co_await client->insert_job(project, body);
    if (!job) co_return request_failure(job.error(), token);
    if (*job) {
        const std::string first_row = "maxResults=1";
        for (;;) {
            if (token.is_cancelled()) co_return cancelled_error();
            auto page = co_await client->get_query_results(project, **job, first_row);
            if (!page) co_return request_failure(page.error(), token);
            if (page->job_complete == true) break;
            if (clock->now() + kJobPollPause > deadline) co_return past_test_deadline();
            co_await clock->sleep(kJobPollPause);
        }
    }
    VX_LOG_INFO(kLogTarget, "[bigquery] test() ok");
    co_return WResult<void>();
}

// The probe as a task of its own: its outcome, then the signal that it is
// there (sent on every way out).
Task<void> bigquery_probe_task(BigQueryConfig config, platform::bigquery::BigQueryService service, CancelToken token,
                               std::shared_ptr<std::optional<WResult<void>>> outcome, CancelToken finished) {
    struct Signal {
        CancelToken finished;
        ~Signal() { finished.cancel(); }
    } signal{finished};
    *outcome = co_await bigquery_probe(std::move(config), std::move(service), std::move(token));
}

// Cancels `stop` once `deadline` has passed on the real clock, unless the
// test has finished by then.
Task<void> bigquery_answer_deadline(std::chrono::milliseconds deadline, CancelToken stop, CancelToken finished,
                                    std::shared_ptr<std::atomic<bool>> expired) {
    co_await platform::runtime::system_clock()->sleep(deadline);
    if (finished.is_cancelled()) co_return;
    expired->store(true);
    stop.cancel();
}

}  // namespace

Task<WResult<void>> BigQueryBackend::test() const { return bigquery_probe(config_, service_, CancelToken()); }

Task<WResult<void>> BigQueryBackend::test(CancelToken token) const {
    if (token.is_cancelled()) co_return cancelled_error();
    platform::runtime::Runtime* runtime = platform::runtime::Runtime::current();
    if (runtime == nullptr) co_return co_await bigquery_probe(config_, service_, token);
    auto outcome = std::make_shared<std::optional<WResult<void>>>();
    CancelToken finished;
    // The caller's cancel and the answer deadline both stop the wait (and
    // the probe, at its next step).
    CancelToken stop;
    auto expired = std::make_shared<std::atomic<bool>>(false);
    CancelToken::Subscription relay = token.on_cancel([stop] { stop.cancel(); });
    runtime->spawn(bigquery_probe_task(config_, service_, stop, outcome, finished));
    runtime->spawn(bigquery_answer_deadline(answer_deadline_, stop, finished, expired));
    // The outcome is written before `finished` is cancelled.
    const int first = co_await platform::runtime::first_cancelled(finished, stop);
    if (first == 0 && outcome->has_value()) co_return std::move(**outcome);
    if (expired->load() && !token.is_cancelled())
        co_return WarehouseError::sql(fmt::format("connection test: no answer within {} seconds",
                                                  std::chrono::duration<double>(answer_deadline_).count()));
    co_return cancelled_error();
}

Task<WResult<WarehouseSchemaCache>> BigQueryBackend::introspect() const {
    const std::string& project = config_.project_id;
    VX_LOG_INFO(kLogTarget, "[bigquery] introspect() listing datasets in project={}", project);
    auto client = co_await bigquery_client_from_service_account(config_.service_account_json, service_);
    if (!client) co_return client.error();
    auto listed = co_await client->list_datasets(project);
    if (!listed) co_return WarehouseError::sql("dataset list: " + listed.message());
    VX_LOG_INFO(kLogTarget, "[bigquery] introspect: {} datasets", listed->datasets.size());

    std::vector<TableSchema> tables;
    for (const auto& dataset : listed->datasets) {
        const std::string& id = dataset.dataset_reference.dataset_id;
        const std::string sql = "SELECT table_name, column_name, data_type FROM `" + project + "`.`" + id +
                                "`.INFORMATION_SCHEMA.COLUMNS ORDER BY table_name, ordinal_position";
        const std::string body = query_body(sql, std::nullopt);
        auto answer = co_await client->query(project, body);
        if (!answer) {
            VX_LOG_WARN(kLogTarget, "[bigquery] introspect: dataset {} columns query failed: {}", id,
                        answer.message());
            continue;
        }
        // Cells by position; a missing cell or one that is no string is "".
        auto text = [](const platform::bigquery::Row& row, size_t i) -> std::string {
            if (i >= row.cells.size() || row.cells[i].kind != platform::bigquery::Cell::Kind::Text) return {};
            return row.cells[i].text;
        };
        std::map<std::string, std::vector<ColumnSchema>> by_table;
        for (const auto& row : answer->rows) {
            std::string table = text(row, 0);
            if (table.empty()) continue;
            by_table[table].push_back(ColumnSchema{text(row, 1), text(row, 2)});
        }
        VX_LOG_INFO(kLogTarget, "[bigquery] introspect: dataset {} has {} tables", id, by_table.size());
        for (auto& [name, columns] : by_table) tables.push_back(TableSchema{id, name, std::move(columns)});
    }
    VX_LOG_INFO(kLogTarget, "[bigquery] introspect ok: {} tables across {} datasets", tables.size(),
                listed->datasets.size());
    WarehouseSchemaCache cache;
    cache.databases.push_back(DatabaseSchema{project, std::move(tables)});
    cache.fetched_at = std::chrono::system_clock::now();
    co_return cache;
}

}  // namespace warehouse::bigquery
