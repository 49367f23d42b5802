// The statement operations of the Snowflake SQL API v2: submit a statement
// for asynchronous execution, poll its partition 0 until it reaches a final
// state, fetch further partitions, cancel it. The statement handle, held by
// the caller, is the only link between the calls; nothing is retried.
//
//   submit  POST /api/v2/statements?async=true          SubmitRequest body
//   fetch   GET  /api/v2/statements/<handle>?partition=<n>
//   cancel  POST /api/v2/statements/<handle>/cancel
//
// Every request carries, in this order, "X-Snowflake-Authorization-Token-
// Type: KEYPAIR_JWT", "authorization: Bearer <token>" and "User-Agent:
// zorbel/1.0" (the submission also "Content-Type: application/json"). The
// handle is percent-encoded outside RFC 3986's unreserved characters (real
// handles contain none). Operations must be awaited on a runtime worker.
#pragma once

#include "platform/runtime/asio.h"
#include "snowflake-rest/client.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snowflake_rest {

using platform::runtime::Task;

inline constexpr std::chrono::seconds kPollDeadline{300};
inline constexpr std::chrono::milliseconds kFirstPause{200};
inline constexpr std::chrono::milliseconds kLongestPause{5000};

struct ColumnMeta {
    std::string name;
    std::string type;
    std::optional<int32_t> precision;
    std::optional<int32_t> scale;
    std::optional<bool> nullable;
    std::optional<int32_t> length;
    std::optional<int32_t> byte_length;
    std::optional<std::string> collation;

    bool operator==(const ColumnMeta&) const = default;
};

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

struct StatementResult {
    std::vector<ColumnMeta> columns;
    std::vector<Row> rows;
    std::optional<std::string> execution_status;
    std::optional<std::string> code;
    std::optional<std::string> message;
    uint64_t total_rows = 0;
    std::optional<std::map<std::string, std::string>> headers;
    uint32_t num_pages = 0;
    bool done = false;
};

// The SubmitRequest body: {"statement":…,"timeout":0} followed by
// "warehouse", "database", "schema" and "role" where set, compact.
std::string snowflake_submit_body(const SnowflakeClient& client, std::string_view sql);

// A result answer (status 200) decoded. Counts: top-level `numRows` and
// `numPages` win; without them the metadata's `numRows`, and the number of
// its `partitionInfo` entries, count (the service reports them there); then
// the rows of this answer and 1. Fails with "error decoding response body"
// on a repeated key, a null or non-array `data`, row or `rowType`, a cell
// that is neither text nor null, a column without name or type, or any
// value of another JSON type than expected.
RestResult<StatementResult> snowflake_decode_result(std::string_view body);

// Takes a result answer's rows one at a time as they are decoded: the cells
// in order, null for a null cell, as views that hold only during the call.
class RowVisitor {
public:
    virtual ~RowVisitor() = default;
    virtual void row(std::span<const std::optional<std::string_view>> cells) = 0;
};

// The same, with the rows handed to `rows` as they are read instead of kept:
// the result's `rows` stays empty, its counts are the same. A failure can
// come after rows were handed over; they are to be dropped then.
RestResult<StatementResult> snowflake_decode_result(std::string_view body, RowVisitor& rows);

// Whether an answer's state is final: its `executionStatus` is one of the
// final statuses (exact text, letter case included), or, without a status,
// it has a `code`, rows or `numRows`.
bool snowflake_result_done(const std::optional<std::string>& execution_status, bool has_code, bool has_rows,
                           bool has_num_rows);

// The statement handle.
Task<RestResult<std::string>> snowflake_submit_statement(const SnowflakeClient& client, const std::string& sql);

// Partition 0, fetched at once and then after pauses of 200, 400, 800, ...
// ms (at most 5,000) until it is done; "execution: query timeout" at the
// first answer that is not done once 300 s have passed. The statement is
// not cancelled by a timeout.
Task<RestResult<StatementResult>> snowflake_poll_statement(const SnowflakeClient& client, const std::string& handle);

// The final answer of `snowflake_poll_statement` with its rows still in
// its body: `result` holds everything but the rows (its counts are the
// same), for the caller to decode `body` with a RowVisitor; `body_rows`
// counts the rows in the body.
struct PolledStatement {
    StatementResult result;
    std::string body;
    uint64_t body_rows = 0;
};
Task<RestResult<PolledStatement>> snowflake_poll_statement_body(const SnowflakeClient& client,
                                                                const std::string& handle);

// One partition's answer undecoded: the body of a 200 answer, none for a 202
// (not done) one; other statuses fail as `snowflake_fetch_result` fails.
Task<RestResult<std::optional<std::string>>> snowflake_fetch_result_body(const SnowflakeClient& client,
                                                                         const std::string& handle,
                                                                         uint32_t partition);

// One partition; a 202 answer is the empty, not-done result.
Task<RestResult<StatementResult>> snowflake_fetch_result(const SnowflakeClient& client, const std::string& handle,
                                                         uint32_t partition);

Task<RestResult<void>> snowflake_cancel_statement(const SnowflakeClient& client, const std::string& handle);

}  // namespace snowflake_rest
