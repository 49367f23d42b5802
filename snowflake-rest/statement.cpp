#include "snowflake-rest/statement.h"

#include "platform/json/record.h"
#include "platform/json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>

namespace snowflake_rest {

using platform::http::Request;
using platform::http::Response;

namespace {

constexpr const char* kUndecodable = "error decoding response body";

// ---- answers ------------------------------------------------------------

json::ParseResult<void> read_i32(json::Source& in, std::optional<int32_t>& out) {
    auto null = in.read_null();
    if (!null) return null.error();
    if (*null) {
        out.reset();
        return {};
    }
    auto n = in.read_number("i32");
    if (!n) return n.error();
    if (!n->is_integer()) return in.error_here(json::invalid_type(*n, "i32"));
    auto v = n->as_i64();
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return in.error_here(json::invalid_value(json::describe(*n), "i32"));
    out = int32_t(*v);
    return {};
}

// An object whose values are all strings.
json::ParseResult<void> read_string_map(json::Source& in, std::optional<std::map<std::string, std::string>>& out) {
    auto v = in.read_value();
    if (!v) return v.error();
    if (v->is_null()) {
        out.reset();
        return {};
    }
    if (!v->is_object()) return in.error_here(json::invalid_type(*v, "a map"));
    std::map<std::string, std::string> m;
    for (const auto& [key, value] : v->as_object()) {
        if (!value.is_string()) return in.error_here(json::invalid_type(value, "a string"));
        m[key] = value.as_string();
    }
    out = std::move(m);
    return {};
}

struct MetaDataDoc {
    std::vector<ColumnMeta> row_type;
    std::optional<uint64_t> num_rows;
    std::optional<std::vector<json::Value>> partition_info;
};

struct PayloadDoc {
    std::optional<MetaDataDoc> meta;
    std::vector<Row> data;
    std::optional<std::string> status_url;
    std::optional<std::string> execution_status;
    std::optional<uint64_t> num_rows;
    std::optional<uint32_t> num_pages;
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<std::map<std::string, std::string>> headers;
};

struct SubmitDoc {
    std::string handle;
};

}  // namespace

const json::RecordDesc& json_record(const ColumnMeta*) {
    using json::Presence;
    static constexpr json::FieldDesc fields[] = {
        json::field<&ColumnMeta::name>("name", Presence::Required),
        json::field<&ColumnMeta::type>("type", Presence::Required),
        json::field<&ColumnMeta::precision, &read_i32>("precision"),
        json::field<&ColumnMeta::scale, &read_i32>("scale"),
        json::field<&ColumnMeta::nullable>("nullable"),
        json::field<&ColumnMeta::length, &read_i32>("length"),
        json::field<&ColumnMeta::byte_length, &read_i32>("byte_length"),
        json::field<&ColumnMeta::collation>("collation"),
    };
    static constexpr json::RecordDesc desc{"ColumnMeta", fields};
    return desc;
}

namespace {

const json::RecordDesc& json_record(const MetaDataDoc*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&MetaDataDoc::row_type>("rowType"),
        json::field<&MetaDataDoc::num_rows>("numRows"),
        json::field<&MetaDataDoc::partition_info>("partitionInfo"),
    };
    static constexpr json::RecordDesc desc{"MetaData", fields};
    return desc;
}

const json::RecordDesc& json_record(const SubmitDoc*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&SubmitDoc::handle>("statementHandle", json::Presence::Required),
    };
    static constexpr json::RecordDesc desc{"SubmitResponse", fields};
    return desc;
}

// ---- rows ---------------------------------------------------------------
//
// The rows of `data` are most of every answer, so they are read by a pass
// of their own over the text instead of the reader's calls per token: the
// common cell, plain printable ASCII in quotes or `null`, is taken as a
// view of the body where it stands. The pass takes exactly what the reader
// takes there, because it hands everything else back to it: a cell with
// an escape, a control byte, a byte above ASCII or the body's end is read
// by `TextReader::read_string_view` from its opening quote, and a row that
// is laid out in any other way (a cell of another type, an odd byte where
// a comma or bracket is due) is read again from its '[' by `read_row`.
// Between the rows the pass keeps the reader's rules itself: JSON's four
// blanks, one comma between two rows, none before the ']'.

// One row's cells as they are handed on, and the texts of its escaped
// cells, which those view: by position, in a deque, so that growing it
// moves none of the texts the row's earlier cells view.
struct RowCells {
    std::vector<std::optional<std::string_view>> cells;
    std::deque<std::string> unescaped;

    std::string& scratch_for_next() {
        if (unescaped.size() <= cells.size()) unescaped.resize(cells.size() + 1);
        return unescaped[cells.size()];
    }
};

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

size_t skip_blanks(std::string_view text, size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// One row read by the reader's own calls, from its '['.
json::ParseResult<void> read_row(json::TextReader& in, RowCells& row) {
    if (in.peek() != '[') return in.peek_error("expected a row");
    if (auto r = in.begin_array(); !r) return r;
    row.cells.clear();
    for (;;) {
        auto cell = in.next_element();
        if (!cell) return cell.error();
        if (!*cell) break;
        auto c = in.peek();
        if (c == '"') {
            bool escaped = false;
            auto text = in.read_string_view(row.scratch_for_next(), escaped);
            if (!text) return text.error();
            row.cells.emplace_back(*text);
        } else if (c == 'n') {
            auto null = in.read_value();
            if (!null) return null.error();
            row.cells.emplace_back(std::nullopt);
        } else {
            return in.peek_error("expected a text or null cell");
        }
    }
    return in.end_array();
}

// One row of the common layout from its '[' at `at`: true with `at` past
// its ']', false for a row to be read by `read_row`, what was read of it
// then counting for nothing. A cell the reader refuses is such a row too:
// `read_row` meets the same cells before it and refuses it alike.
bool scan_row(json::TextReader& in, std::string_view text, json::PlainRunFinder& runs, size_t& at, RowCells& row) {
    row.cells.clear();
    const size_t n = text.size();
    size_t p = skip_blanks(text, at + 1);
    if (p < n && text[p] == ']') {
        at = p + 1;
        return true;
    }
    for (;;) {
        if (p >= n) return false;
        if (text[p] == '"') {
            const size_t end = runs.run_end(p + 1);
            if (end < n && text[end] == '"') {
                row.cells.emplace_back(std::string_view(text.data() + p + 1, end - p - 1));
                p = end + 1;
            } else {
                in.skip_to(p);
                bool escaped = false;
                auto cell = in.read_string_view(row.scratch_for_next(), escaped);
                if (!cell) return false;
                row.cells.emplace_back(*cell);
                p = in.offset();
            }
        } else if (n - p >= 4 && std::memcmp(text.data() + p, "null", 4) == 0) {
            row.cells.emplace_back(std::nullopt);
            p += 4;
        } else {
            return false;
        }
        if (p < n && is_blank(text[p])) p = skip_blanks(text, p);
        if (p >= n) return false;
        if (text[p] == ']') {
            at = p + 1;
            return true;
        }
        if (text[p] != ',') return false;
        ++p;
        if (p < n && is_blank(text[p])) p = skip_blanks(text, p);
    }
}

// The rows of `data`: an array of arrays of texts and nulls. `rows` takes
// each row's cells, as views that hold until its next row, and counts them.
// The array's own commas and brackets are read here; the reader is left
// past its ']'.
template <class Rows>
json::ParseResult<void> read_rows(json::TextReader& in, std::string_view text, Rows& rows) {
    if (in.peek() != '[') return in.peek_error("expected an array of rows");
    const auto fail_at = [&](size_t at, std::string_view reason) {
        in.skip_to(at);
        return in.peek_error(reason);
    };
    size_t at = skip_blanks(text, in.offset() + 1);
    if (at < text.size() && text[at] == ']') {
        in.skip_to(at + 1);
        return {};
    }
    RowCells row;
    json::PlainRunFinder runs(text);
    for (;;) {
        if (at >= text.size()) return fail_at(at, json::reason::kEofValue);
        if (text[at] != '[') return fail_at(at, "expected a row");
        if (!scan_row(in, text, runs, at, row)) {
            in.skip_to(at);
            if (auto r = read_row(in, row); !r) return r;
            at = in.offset();
        }
        rows.row(std::span<const std::optional<std::string_view>>(row.cells));
        at = skip_blanks(text, at);
        if (at >= text.size()) return fail_at(at, json::reason::kEofList);
        if (text[at] == ']') break;
        if (text[at] != ',') return fail_at(at, json::reason::kExpectedListCommaOrEnd);
        at = skip_blanks(text, at + 1);
        if (at < text.size() && text[at] == ']') return fail_at(at, json::reason::kTrailingComma);
    }
    in.skip_to(at + 1);
    return {};
}

// The rows kept, each cell its own text.
struct KeptRows {
    std::vector<Row>& out;
    size_t width = 0;
    uint64_t count = 0;
    void row(std::span<const std::optional<std::string_view>> cells) {
        Row row;
        row.reserve(std::max(width, cells.size()));
        for (const auto& c : cells) row.emplace_back(c ? Cell(std::in_place, *c) : Cell());
        width = std::max(width, row.size());
        out.push_back(std::move(row));
        ++count;
    }
};

// The rows handed on as they are read.
struct VisitedRows {
    RowVisitor& visitor;
    uint64_t count = 0;
    void row(std::span<const std::optional<std::string_view>> cells) {
        visitor.row(cells);
        ++count;
    }
};

// The keys of a result answer, in declaration order.
enum class PayloadKey : uint8_t {
    MetaData, Data, StatusUrl, ExecutionStatus, NumRows, NumPages, Code, Message, Headers, Unknown
};

PayloadKey payload_key(std::string_view k) {
    static constexpr std::pair<std::string_view, PayloadKey> keys[] = {
        {"resultSetMetaData", PayloadKey::MetaData}, {"data", PayloadKey::Data},
        {"statementStatusUrl", PayloadKey::StatusUrl}, {"executionStatus", PayloadKey::ExecutionStatus},
        {"numRows", PayloadKey::NumRows}, {"numPages", PayloadKey::NumPages}, {"code", PayloadKey::Code},
        {"message", PayloadKey::Message}, {"headers", PayloadKey::Headers}};
    for (const auto& [name, key] : keys)
        if (name == k) return key;
    return PayloadKey::Unknown;
}

// The answer's object member by member: unknown keys skipped, a known key
// twice refused, anything but blanks after the object refused.
json::ParseResult<void> read_payload(std::string_view body, PayloadDoc& doc, RowVisitor* visitor, uint64_t& row_count) {
    json::TextReader in(body);
    if (auto r = in.begin_object(); !r) return r;
    uint32_t seen = 0;
    for (;;) {
        auto key = in.next_key();
        if (!key) return key.error();
        if (!*key) break;
        PayloadKey k = payload_key(**key);
        if (k == PayloadKey::Unknown) {
            if (auto r = in.skip_value(); !r) return r;
            continue;
        }
        if (seen & (1u << unsigned(k))) return in.error(json::duplicate_field(**key));
        seen |= 1u << unsigned(k);
        json::TextSource src(in);
        json::ParseResult<void> r;
        switch (k) {
            case PayloadKey::MetaData: r = json::read_into(src, doc.meta); break;
            case PayloadKey::Data:
                if (visitor) {
                    VisitedRows rows{*visitor};
                    r = read_rows(in, body, rows);
                    row_count = rows.count;
                } else {
                    KeptRows rows{doc.data};
                    r = read_rows(in, body, rows);
                    row_count = rows.count;
                }
                break;
            case PayloadKey::StatusUrl: r = json::read_into(src, doc.status_url); break;
            case PayloadKey::ExecutionStatus: r = json::read_into(src, doc.execution_status); break;
            case PayloadKey::NumRows: r = json::read_into(src, doc.num_rows); break;
            case PayloadKey::NumPages: r = json::read_into(src, doc.num_pages); break;
            case PayloadKey::Code: r = json::read_into(src, doc.code); break;
            case PayloadKey::Message: r = json::read_into(src, doc.message); break;
            case PayloadKey::Headers: r = read_string_map(src, doc.headers); break;
            case PayloadKey::Unknown: break;
        }
        if (!r) return r;
    }
    if (auto r = in.end_object(); !r) return r;
    return in.finish();
}

constexpr std::array<std::string_view, 7> kFinalStatuses = {
    "SUCCEEDED", "FAILED", "ABORTED", "CANCELED", "CANCELLED", "FAILED_WITH_ERROR", "FAILED_WITH_INCIDENT"};

// ---- requests -----------------------------------------------------------

// The token headers and the user agent, in their order; a token failure
// ends the operation before anything is sent.
RestResult<Request> signed_request(const SnowflakeClient& client, std::string method, std::string path) {
    auto auth = snowflake_keypair_jwt(client);
    if (!auth) return auth.error();
    Request r;
    r.method = std::move(method);
    r.url = snowflake_url(client, path);
    r.headers = {{"X-Snowflake-Authorization-Token-Type", std::move(auth->token_type)},
                 {"authorization", std::move(auth->authorization)},
                 {"User-Agent", std::string(kUserAgent)}};
    return r;
}

std::string statement_path(const std::string& handle) {
    return "/api/v2/statements/" + platform::http::percent_encode(handle);
}

// A status outside 200..299: Auth for 401 and 403, Execution otherwise; the
// body as text (empty when it could not be read).
SnowflakeRestError status_failure(const Response& r) {
    std::string text =
        "http " + platform::http::status_text(r.status) + ": " + (r.body_error ? std::string() : r.body);
    if (r.status == 401 || r.status == 403) return SnowflakeRestError::auth(std::move(text));
    return SnowflakeRestError::execution(std::move(text));
}

bool success(int status) { return status >= 200 && status <= 299; }

Task<RestResult<Response>> exchange(const SnowflakeClient& client, Request request) {
    auto sent = co_await client.http->send(std::move(request));
    if (!sent) co_return SnowflakeRestError::http(sent.message());
    co_return std::move(*sent);
}

}  // namespace

bool snowflake_result_done(const std::optional<std::string>& execution_status, bool has_code, bool has_rows,
                           bool has_num_rows) {
    if (execution_status)
        return std::find(kFinalStatuses.begin(), kFinalStatuses.end(), *execution_status) != kFinalStatuses.end();
    return has_code || has_rows || has_num_rows;
}

std::string snowflake_submit_body(const SnowflakeClient& client, std::string_view sql) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("statement");
    w.string(sql);
    w.key("timeout");
    w.integer(0);
    auto optional = [&](const char* key, const std::optional<std::string>& v) {
        if (!v) return;
        w.key(key);
        w.string(*v);
    };
    optional("warehouse", client.warehouse);
    optional("database", client.database);
    optional("schema", client.schema);
    optional("role", client.role);
    w.end_object();
    return out;
}

namespace {

RestResult<StatementResult> decode_result(std::string_view body, RowVisitor* visitor) {
    std::optional<PayloadDoc> doc(std::in_place);
    uint64_t row_count = 0;
    if (!read_payload(body, *doc, visitor, row_count)) return SnowflakeRestError::decode(kUndecodable);
    StatementResult r;
    const bool has_rows = row_count > 0;
    const bool has_num_rows = doc->num_rows.has_value();
    r.done = snowflake_result_done(doc->execution_status, doc->code.has_value(), has_rows, has_num_rows);
    r.total_rows = row_count;
    r.num_pages = 1;
    if (doc->meta) {
        r.columns = std::move(doc->meta->row_type);
        if (doc->meta->num_rows) r.total_rows = *doc->meta->num_rows;
        if (doc->meta->partition_info) r.num_pages = uint32_t(doc->meta->partition_info->size());
    }
    if (doc->num_rows) r.total_rows = *doc->num_rows;
    if (doc->num_pages) r.num_pages = *doc->num_pages;
    r.rows = std::move(doc->data);
    r.execution_status = std::move(doc->execution_status);
    r.code = std::move(doc->code);
    r.message = std::move(doc->message);
    r.headers = std::move(doc->headers);
    return r;
}

}  // namespace

RestResult<StatementResult> snowflake_decode_result(std::string_view body) { return decode_result(body, nullptr); }

RestResult<StatementResult> snowflake_decode_result(std::string_view body, RowVisitor& rows) {
    return decode_result(body, &rows);
}

Task<RestResult<std::string>> snowflake_submit_statement(const SnowflakeClient& client, const std::string& sql) {
    auto request = signed_request(client, "POST", "/api/v2/statements?async=true");
    if (!request) co_return request.error();
    request->headers.push_back({"Content-Type", "application/json"});
    request->body = snowflake_submit_body(client, sql);
    auto answer = co_await exchange(client, std::move(*request));
    if (!answer) co_return answer.error();
    if (!success(answer->status)) co_return status_failure(*answer);
    if (answer->body_error) co_return SnowflakeRestError::decode(*answer->body_error);
    auto doc = json::from_text<SubmitDoc>(answer->body);
    if (!doc) co_return SnowflakeRestError::decode(kUndecodable);
    co_return std::move(doc->handle);
}

Task<RestResult<std::optional<std::string>>> snowflake_fetch_result_body(const SnowflakeClient& client,
                                                                         const std::string& handle,
                                                                         uint32_t partition) {
    auto request = signed_request(client, "GET", statement_path(handle) + "?partition=" + std::to_string(partition));
    if (!request) co_return request.error();
    auto answer = co_await exchange(client, std::move(*request));
    if (!answer) co_return answer.error();
    if (answer->status == 202) co_return std::optional<std::string>();
    if (!success(answer->status)) co_return status_failure(*answer);
    if (answer->body_error) co_return SnowflakeRestError::decode(*answer->body_error);
    co_return std::optional<std::string>(std::move(answer->body));
}

Task<RestResult<StatementResult>> snowflake_fetch_result(const SnowflakeClient& client, const std::string& handle,
                                                         uint32_t partition) {
    auto body = co_await snowflake_fetch_result_body(client, handle, partition);
    if (!body) co_return body.error();
    if (!*body) {
        StatementResult empty;  // not done: no columns, no rows, 0 pages
        co_return empty;
    }
    co_return snowflake_decode_result(**body);
}

namespace {

// Rows read past without being kept, counted.
struct StatementSkipRows final : RowVisitor {
    uint64_t rows = 0;
    void row(std::span<const std::optional<std::string_view>>) override { ++rows; }
};

}  // namespace

Task<RestResult<PolledStatement>> snowflake_poll_statement_body(const SnowflakeClient& client,
                                                                const std::string& handle) {
    const auto deadline = client.clock->now() + kPollDeadline;
    auto pause = kFirstPause;
    for (;;) {
        auto body = co_await snowflake_fetch_result_body(client, handle, 0);
        if (!body) co_return body.error();
        if (*body) {
            StatementSkipRows skip;
            auto result = snowflake_decode_result(**body, skip);
            if (!result) co_return result.error();
            if (result->done) co_return PolledStatement{std::move(*result), std::move(**body), skip.rows};
        }
        if (client.clock->now() >= deadline) co_return SnowflakeRestError::execution("query timeout");
        co_await client.clock->sleep(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

Task<RestResult<StatementResult>> snowflake_poll_statement(const SnowflakeClient& client, const std::string& handle) {
    auto polled = co_await snowflake_poll_statement_body(client, handle);
    if (!polled) co_return polled.error();
    co_return snowflake_decode_result(polled->body);
}

Task<RestResult<void>> snowflake_cancel_statement(const SnowflakeClient& client, const std::string& handle) {
    auto request = signed_request(client, "POST", statement_path(handle) + "/cancel");
    if (!request) co_return request.error();
    auto answer = co_await exchange(client, std::move(*request));
    if (!answer) co_return answer.error();
    if (!success(answer->status)) co_return status_failure(*answer);
    co_return RestResult<void>();
}

}  // namespace snowflake_rest
