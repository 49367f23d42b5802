#include "platform/bigquery/client.h"

#include "platform/core/utf8.h"

#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>

namespace platform::bigquery {

using http::percent_encode;

namespace {

// Renewed this long before the service says the token expires.
constexpr std::chrono::seconds kTokenMargin{60};
constexpr int64_t kAssertionLifetime = 3600;

struct SchemaDoc {
    std::optional<std::vector<TableField>> fields;
};

struct JobReferenceDoc {
    std::optional<std::string> project_id;
    std::optional<std::string> job_id;
    std::optional<std::string> location;
};


struct JobDoc {
    std::optional<JobReferenceDoc> job_reference;
};

}  // namespace

const json::RecordDesc& json_record(const DatasetReference*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&DatasetReference::dataset_id>("datasetId", json::Presence::Required),
        json::field<&DatasetReference::project_id>("projectId", json::Presence::Required),
    };
    static constexpr json::RecordDesc desc{"DatasetReference", fields};
    return desc;
}

const json::RecordDesc& json_record(const DatasetEntry*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&DatasetEntry::dataset_reference>("datasetReference", json::Presence::Required),
        json::field<&DatasetEntry::id>("id"),
        json::field<&DatasetEntry::kind>("kind"),
        json::field<&DatasetEntry::labels>("labels"),
        json::field<&DatasetEntry::location>("location"),
        json::field<&DatasetEntry::friendly_name>("friendlyName"),
    };
    static constexpr json::RecordDesc desc{"Dataset", fields};
    return desc;
}

const json::RecordDesc& json_record(const DatasetList*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&DatasetList::kind>("kind", json::Presence::Required),
        json::field<&DatasetList::etag>("etag", json::Presence::Required),
        json::field<&DatasetList::datasets>("datasets", json::Presence::Required),
        json::field<&DatasetList::next_page_token>("nextPageToken"),
    };
    static constexpr json::RecordDesc desc{"DatasetList", fields};
    return desc;
}

const json::RecordDesc& json_record(const TableField*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&TableField::name>("name", json::Presence::Required),
        json::field<&TableField::type>("type", json::Presence::Required),
        json::field<&TableField::mode>("mode"),
    };
    static constexpr json::RecordDesc desc{"TableFieldSchema", fields};
    return desc;
}

namespace {

const json::RecordDesc& json_record(const SchemaDoc*) {
    static constexpr json::FieldDesc fields[] = {json::field<&SchemaDoc::fields>("fields")};
    static constexpr json::RecordDesc desc{"TableSchema", fields};
    return desc;
}

const json::RecordDesc& json_record(const JobReferenceDoc*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&JobReferenceDoc::project_id>("projectId"),
        json::field<&JobReferenceDoc::job_id>("jobId"),
        json::field<&JobReferenceDoc::location>("location"),
    };
    static constexpr json::RecordDesc desc{"JobReference", fields};
    return desc;
}

// Reads an object at the reader's place member by member: `member(key)`
// reads the value of a key it knows and gives that key's number (below
// 32), or -1 for a key to skip; a known key given twice is refused.
template <class Member>
json::ParseResult<void> read_members(json::TextReader& in, Member&& member) {
    if (auto r = in.begin_object(); !r) return r;
    uint32_t seen = 0;
    std::string scratch;  // an escaped key, unescaped
    std::string_view key;
    for (;;) {
        bool escaped = false;
        auto more = in.next_key_view(scratch, key, escaped);
        if (!more) return more.error();
        if (!*more) break;
        if (auto r = in.object_colon(); !r) return r;
        auto known = member(key);
        if (!known) return known.error();
        if (*known < 0) {
            if (auto r = in.skip_value(); !r) return r;
        } else {
            const uint32_t bit = 1u << unsigned(*known);
            if (seen & bit) return in.error(json::duplicate_field(key));
            seen |= bit;
        }
    }
    return in.end_object();
}

// The record reader's message for a value of another type than expected.
json::ParseError wrong_type(json::TextReader& in, std::string_view expected) {
    auto v = in.read_value();
    if (!v) return v.error();
    return in.error(json::invalid_type(*v, expected));
}

// ---- rows of the usual shape -------------------------------------------------
//
// Nearly every row the service sends is {"f":[{"v":…},…]}: one key per
// object, each cell's value a string or null. `read_plain_row` reads such a
// row on its own, several times faster than the member-by-member reader
// below; a row of any other shape, and any fault, it leaves to that reader,
// which reads the row again from its start and so gives exactly the cells
// and the error it always gave. What it accepts, it accepts as that reader
// does: strings through the same string reader (escapes, control
// characters, UTF-8), other values through the same value reader with the
// nesting the row leaves them.

constexpr size_t kNotPlain = std::string_view::npos;

bool plain_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

size_t plain_blanks(std::string_view s, size_t i) {
    while (i < s.size() && plain_blank(s[i])) ++i;
    return i;
}

// Past `token` (after white space) at `i`, or kNotPlain. Tokens are a few
// bytes: compared byte by byte rather than through memcmp.
size_t plain_token(std::string_view s, size_t i, std::string_view token) {
    i = plain_blanks(s, i);
    if (s.size() - i < token.size()) return kNotPlain;
    for (char c : token)
        if (s[i++] != c) return kNotPlain;
    return i;
}

// Past the `n` (at most 8) bytes of `exact` when they stand at `i` just so,
// without white space between them; otherwise kNotPlain, and the token by
// token reading decides. Compact answers, as the service sends them, take
// this way at every cell.
size_t plain_exact(std::string_view s, size_t i, const char (&exact)[9], size_t n) {
    if constexpr (std::endian::native != std::endian::little) return kNotPlain;
    if (s.size() - i < 8) return kNotPlain;
    uint64_t have, want;
    std::memcpy(&have, s.data() + i, 8);
    std::memcpy(&want, exact, 8);
    const uint64_t mask = n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
    return ((have ^ want) & mask) == 0 ? i + n : kNotPlain;
}

// One cell's value at `i` into `cell` (its text a view of `s` or of `own`);
// past it, or kNotPlain.
size_t plain_cell_value(std::string_view s, size_t i, int depth_left, CellView& cell, std::string& own) {
    i = plain_blanks(s, i);
    if (i >= s.size()) return kNotPlain;
    if (s[i] == '"') {
        // A string without escapes is a view of the answer, checked here as
        // the string reader checks it; any other goes through that reader.
        size_t at = json::plain_string_run(s, i + 1);
        bool ascii = true;
        // Past ASCII the bytes are looked at one by one, the text checked as
        // UTF-8 once its end is found.
        while (at < s.size()) {
            const auto b = static_cast<unsigned char>(s[at]);
            if (b == '"' || b == '\\' || b < 0x20) break;
            ascii = ascii && b < 0x80;
            ++at;
        }
        if (at < s.size() && s[at] == '"') {
            const std::string_view plain = s.substr(i + 1, at - i - 1);
            if (!ascii && !platform::utf8_valid(plain)) return kNotPlain;
            cell = {Cell::Kind::Text, plain};
            return at + 1;
        }
        json::TextReader text(s.substr(i));
        bool escaped = false;
        auto read = text.read_string_view(own, escaped);
        if (!read) return kNotPlain;
        cell = {Cell::Kind::Text, *read};
        return i + text.offset();
    }
    if (s.substr(i, 4) == "null") {
        cell = {Cell::Kind::Null, {}};
        return i + 4;
    }
    json::TextReader other(s.substr(i), json::ReadOptions{depth_left});
    auto value = other.read_value();
    if (!value) return kNotPlain;
    own = json::to_string(*value);
    cell = {Cell::Kind::Json, own};
    return i + other.offset();
}

// The row whose '{' is at `at`, its cells into the first `count` of `cells`
// (texts kept in `owned` by position where they are not views of `s`);
// past its '}', or kNotPlain for the member reader. `depth_left` is the
// reader's at the row. `cells` only grows, so that a row of as many cells as
// one before it is read into place.
size_t read_plain_row(std::string_view s, size_t at, int depth_left, std::vector<CellView>& cells,
                      std::deque<std::string>& owned, size_t& count) {
    // The row, its `f` and each cell are a level each.
    if (depth_left < 3) return kNotPlain;
    count = 0;
    size_t i = plain_exact(s, at, "{\"f\":[\0\0", 6);
    if (i == kNotPlain) {
        i = plain_token(s, at, "{");
        if (i != kNotPlain) i = plain_token(s, i, "\"f\"");
        if (i != kNotPlain) i = plain_token(s, i, ":");
        if (i != kNotPlain) i = plain_token(s, i, "[");
        if (i == kNotPlain) return kNotPlain;
    }
    i = plain_blanks(s, i);
    if (i < s.size() && s[i] == ']') {
        ++i;
    } else {
        for (;;) {
            if (const size_t past = plain_exact(s, i, "{\"v\":\0\0\0", 5); past != kNotPlain) {
                i = past;
            } else {
                i = plain_token(s, i, "{");
                if (i != kNotPlain) i = plain_token(s, i, "\"v\"");
                if (i != kNotPlain) i = plain_token(s, i, ":");
                if (i == kNotPlain) return kNotPlain;
            }
            if (count == cells.size()) {
                cells.emplace_back();
                owned.emplace_back();
            }
            i = plain_cell_value(s, i, depth_left - 3, cells[count], owned[count]);
            if (i != kNotPlain) i = plain_token(s, i, "}");
            if (i == kNotPlain) return kNotPlain;
            ++count;
            i = plain_blanks(s, i);
            if (i >= s.size()) return kNotPlain;
            if (s[i] == ']') {
                ++i;
                break;
            }
            if (s[i] != ',') return kNotPlain;
            ++i;
        }
    }
    return plain_token(s, i, "}");
}

// ---- rows of any shape ----------------------------------------------------------

// The rows of an answer straight from the text: the generic record reader
// costs several times as much, and the rows are most of every answer.
// `rows` takes each row's cells, as views that hold until its next row.
template <class Rows>
json::ParseResult<void> read_rows(json::TextReader& in, std::string_view text, Rows& rows) {
    if (in.peek() == 'n') {
        auto null = in.read_value();
        if (!null) return null.error();
        return {};
    }
    if (in.peek() != '[') return wrong_type(in, "a sequence");
    if (auto r = in.begin_array(); !r) return r;
    std::vector<CellView> cells;
    // The cells' own texts (unescaped strings, other values' JSON text) by
    // position; a deque, so that growing it moves none the row views.
    std::deque<std::string> owned;
    for (;;) {
        auto more = in.next_element();
        if (!more) return more.error();
        if (!*more) break;
        if (in.peek() != '{') return wrong_type(in, "struct TableRow");
        size_t count = 0;
        if (size_t end = read_plain_row(text, in.offset(), in.depth_left(), cells, owned, count); end != kNotPlain) {
            in.skip_to(end);
            rows.row(std::span<const CellView>(cells.data(), count));
            continue;
        }
        cells.clear();
        auto read = read_members(in, [&](std::string_view key) -> json::ParseResult<int> {
            if (key != "f") return -1;
            if (in.peek() == 'n') {
                auto null = in.read_value();
                if (!null) return null.error();
                return 0;
            }
            if (in.peek() != '[') return wrong_type(in, "a sequence");
            if (auto r = in.begin_array(); !r) return r.error();
            for (;;) {
                auto cell = in.next_element();
                if (!cell) return cell.error();
                if (!*cell) break;
                if (in.peek() != '{') return wrong_type(in, "struct TableCell");
                if (owned.size() <= cells.size()) owned.resize(cells.size() + 1);
                std::string& own = owned[cells.size()];
                CellView v;
                auto inner = read_members(in, [&](std::string_view k) -> json::ParseResult<int> {
                    if (k != "v") return -1;
                    if (in.peek() == '"') {
                        bool escaped = false;
                        auto text = in.read_string_view(own, escaped);
                        if (!text) return text.error();
                        v.kind = Cell::Kind::Text;
                        v.text = *text;
                        return 0;
                    }
                    auto value = in.read_value();
                    if (!value) return value.error();
                    v.kind = value->is_null() ? Cell::Kind::Null : Cell::Kind::Json;
                    v.text = {};
                    if (!value->is_null()) {
                        own = json::to_string(*value);
                        v.text = own;
                    }
                    return 0;
                });
                if (!inner) return inner.error();
                cells.push_back(v);
            }
            if (auto r = in.end_array(); !r) return r.error();
            return 0;
        });
        if (!read) return read;
        rows.row(std::span<const CellView>(cells));
    }
    return in.end_array();
}

// The rows kept, each cell its own text.
struct KeptRows {
    std::vector<Row>& out;
    size_t width = 0;  // the widest row so far: room for the next one's cells
    void row(std::span<const CellView> cells) {
        Row row;
        row.cells.reserve(std::max(width, cells.size()));
        for (const auto& c : cells) row.cells.push_back(Cell{c.kind, std::string(c.text)});
        width = std::max(width, row.cells.size());
        out.push_back(std::move(row));
    }
};

// The rows handed on as they are read.
struct VisitedRows {
    RowVisitor& visitor;
    void row(std::span<const CellView> cells) { visitor.row(cells); }
};

const json::RecordDesc& json_record(const JobDoc*) {
    static constexpr json::FieldDesc fields[] = {json::field<&JobDoc::job_reference>("jobReference")};
    static constexpr json::RecordDesc desc{"Job", fields};
    return desc;
}

// The service's own message of a failed answer ({"error": {"message": …}}),
// else the body as it came.
std::string failure_text(const http::Response& r) {
    std::string text = r.body;
    if (auto doc = json::parse(r.body)) {
        if (const json::Value* error = doc->find("error")) {
            if (const json::Value* m = error->find("message"); m && m->is_string()) text = m->as_string();
            else if (error->is_string()) {
                // OAuth: {"error": "invalid_grant", "error_description": …}
                text = error->as_string();
                if (const json::Value* d = doc->find("error_description"); d && d->is_string())
                    text += ": " + d->as_string();
            }
        }
    }
    return "HTTP " + http::status_text(r.status) + ": " + text;
}

bool success(int status) { return status >= 200 && status <= 299; }

int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

Result<DatasetList> decode_dataset_list(std::string_view body) {
    auto doc = json::from_text<DatasetList>(body);
    if (!doc) return Err("decode datasets.list response: " + doc.error().message);
    return std::move(*doc);
}

namespace {

Result<QueryResponse> decode_response(std::string_view body, RowVisitor* visitor) {
    QueryResponse out;
    json::TextReader in(body);
    json::TextSource src(in);
    auto read = read_members(in, [&](std::string_view key) -> json::ParseResult<int> {
        json::ParseResult<void> r;
        int known;
        if (key == "schema") {
            known = 0;
            std::optional<SchemaDoc> schema;
            r = json::read_into(src, schema);
            if (r && schema && schema->fields) out.fields = std::move(*schema->fields);
        } else if (key == "rows") {
            known = 1;
            if (visitor) {
                VisitedRows rows{*visitor};
                r = read_rows(in, body, rows);
            } else {
                KeptRows rows{out.rows};
                r = read_rows(in, body, rows);
            }
        } else if (key == "pageToken") {
            known = 2;
            r = json::read_into(src, out.page_token);
        } else if (key == "jobReference") {
            known = 3;
            std::optional<JobReferenceDoc> job;
            r = json::read_into(src, job);
            if (r && job) out.job_id = std::move(job->job_id);
        } else if (key == "jobComplete") {
            known = 4;
            r = json::read_into(src, out.job_complete);
        } else {
            return -1;
        }
        if (!r) return r.error();
        return known;
    });
    if (read) read = in.finish();
    if (!read) return Err("decode query response: " + read.error().message);
    return out;
}

}  // namespace

Result<QueryResponse> decode_query_response(std::string_view body) { return decode_response(body, nullptr); }

Result<QueryResponse> decode_query_response(std::string_view body, RowVisitor& rows) {
    return decode_response(body, &rows);
}

namespace {

bool token_scan_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t token_scan_blanks(std::string_view s, size_t i) {
    while (i < s.size() && token_scan_blank(s[i])) ++i;
    return i;
}

}  // namespace

std::optional<std::string> guess_page_token(std::string_view body) {
    constexpr std::string_view key = "\"pageToken\"";
    constexpr size_t tail = 64 << 10;
    const size_t tail_from = body.size() > tail ? body.size() - tail : 0;
    size_t at = body.substr(tail_from).rfind(key);
    if (at != std::string_view::npos) {
        at += tail_from;
    } else {
        const void* found = memmem(body.data(), body.size(), key.data(), key.size());
        if (!found) return std::nullopt;
        at = size_t(static_cast<const char*>(found) - body.data());
    }
    size_t i = token_scan_blanks(body, at + key.size());
    if (i >= body.size() || body[i] != ':') return std::nullopt;
    i = token_scan_blanks(body, i + 1);
    if (i >= body.size() || body[i] != '"') return std::nullopt;
    const size_t end = body.find_first_of("\"\\", i + 1);
    if (end == std::string_view::npos || body[end] != '"') return std::nullopt;
    return std::string(body.substr(i + 1, end - i - 1));
}

// ---- tokens -----------------------------------------------------------------

TokenProvider::TokenProvider(jwt::RsaKey key, std::string client_email, std::string token_uri,
                             std::optional<std::string> key_id, std::shared_ptr<http::Client> http,
                             runtime::ClockRef clock)
    : key_(std::move(key)),
      client_email_(std::move(client_email)),
      token_uri_(std::move(token_uri)),
      key_id_(std::move(key_id)),
      http_(std::move(http)),
      clock_(std::move(clock)) {}

Result<std::string> TokenProvider::assertion(int64_t issued_at) const {
    std::string header, claims;
    {
        json::Writer w(header);
        w.begin_object();
        w.key("alg");
        w.string("RS256");
        w.key("typ");
        w.string("JWT");
        if (key_id_) {
            w.key("kid");
            w.string(*key_id_);
        }
        w.end_object();
    }
    {
        json::Writer w(claims);
        w.begin_object();
        w.key("iss");
        w.string(client_email_);
        w.key("scope");
        w.string(kBigQueryScope);
        w.key("aud");
        w.string(token_uri_);
        w.key("exp");
        w.integer(issued_at + kAssertionLifetime);
        w.key("iat");
        w.integer(issued_at);
        w.end_object();
    }
    auto token = jwt::encode_rs256(header, claims, key_);
    if (!token) return Err("token request failed: signing the assertion: " + token.message());
    return token;
}

Task<Result<std::string>> TokenProvider::access_token() {
    const auto now = clock_->now();
    {
        std::lock_guard lock(mutex_);
        if (cached_ && now < cached_->second) co_return cached_->first;
    }
    auto signed_assertion = assertion(unix_seconds(clock_->wall_now()));
    if (!signed_assertion) co_return signed_assertion.error();
    http::Request request;
    request.method = "POST";
    request.url = token_uri_;
    request.headers = {{"User-Agent", std::string(kUserAgent)},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "grant_type=" + percent_encode(kJwtBearerGrant) + "&assertion=" + percent_encode(*signed_assertion);
    auto answer = co_await http_->send(std::move(request));
    if (!answer) co_return Err("token request failed: " + answer.message());
    if (!success(answer->status)) co_return Err("token request failed: " + failure_text(*answer));
    if (answer->body_error) co_return Err("token request failed: " + *answer->body_error);
    auto doc = json::parse(answer->body);
    const json::Value* token = doc ? doc->find("access_token") : nullptr;
    if (!token || !token->is_string()) co_return Err("token request failed: the answer carries no access_token");
    std::chrono::seconds lifetime{3600};
    if (const json::Value* e = doc->find("expires_in"); e && e->as_i64()) lifetime = std::chrono::seconds(*e->as_i64());
    std::string access = token->as_string();
    {
        std::lock_guard lock(mutex_);
        cached_ = {access, now + lifetime - kTokenMargin};
    }
    co_return access;
}

// ---- the REST methods ---------------------------------------------------------

Result<BigQueryClient> BigQueryClient::create(const ServiceAccountKey& key, BigQueryService service) {
    auto rsa = jwt::RsaKey::from_pem(key.private_key.view());
    if (!rsa) return Err("the private key cannot be read: " + rsa.message());
    if (!rsa->is_private()) return Err("the private key cannot be read: it is a public key");
    auto http = http::Client::create(std::move(service.http));
    if (!http) return Err(http.message());
    BigQueryClient c;
    c.base_url_ = std::move(service.base_url);
    c.http_ = std::move(*http);
    c.clock_ = service.clock ? std::move(service.clock) : runtime::system_clock();
    c.tokens_ = std::make_shared<TokenProvider>(std::move(*rsa), key.client_email, key.token_uri, key.private_key_id,
                                                c.http_, c.clock_);
    return c;
}

namespace {

// An exchange's outcome as the API's answer: a failing status or a body cut
// short is a failure with the service's own words.
Result<http::Response> api_answer(Result<http::Response> answer) {
    if (!answer) return answer.error();
    if (!success(answer->status)) return Err(failure_text(*answer));
    if (answer->body_error) return Err("reading the answer failed: " + *answer->body_error);
    return answer;
}

}  // namespace

Task<Result<http::Response>> BigQueryClient::call(const char* method, std::string path,
                                                  std::optional<std::string> body) {
    auto token = co_await tokens_->access_token();
    if (!token) co_return token.error();
    http::Request request;
    request.method = std::move(method);
    request.url = base_url_ + path;
    request.headers = {{"Authorization", "Bearer " + *token}, {"User-Agent", std::string(kUserAgent)}};
    if (body) request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    co_return api_answer(co_await http_->send(std::move(request)));
}

Task<Result<DatasetList>> BigQueryClient::list_datasets(const std::string& project) {
    std::string path = "/projects/" + percent_encode(project) + "/datasets";
    auto answer = co_await call("GET", std::move(path), std::nullopt);
    if (!answer) co_return answer.error();
    co_return decode_dataset_list(answer->body);
}

Task<Result<QueryResponse>> BigQueryClient::query(const std::string& project, const std::string& body) {
    auto answer = co_await query_body(project, body);
    if (!answer) co_return answer.error();
    co_return decode_query_response(*answer);
}

Task<Result<std::string>> BigQueryClient::query_body(const std::string& project, const std::string& body) {
    std::string path = "/projects/" + percent_encode(project) + "/queries";
    std::optional<std::string> json_body = body;
    auto answer = co_await call("POST", std::move(path), std::move(json_body));
    if (!answer) co_return answer.error();
    co_return std::move(answer->body);
}

Task<Result<QueryResponse>> BigQueryClient::get_query_results(const std::string& project, const std::string& job_id,
                                                              const std::string& query_string) {
    std::string path = "/projects/" + percent_encode(project) + "/queries/" + percent_encode(job_id);
    if (!query_string.empty()) path += "?" + query_string;
    auto answer = co_await call("GET", std::move(path), std::nullopt);
    if (!answer) co_return answer.error();
    co_return decode_query_response(answer->body);
}

Task<Result<std::string>> BigQueryClient::get_query_results_body(const std::string& project,
                                                                  const std::string& job_id,
                                                                  const std::string& query_string) {
    std::string path = "/projects/" + percent_encode(project) + "/queries/" + percent_encode(job_id);
    if (!query_string.empty()) path += "?" + query_string;
    auto answer = co_await call("GET", std::move(path), std::nullopt);
    if (!answer) co_return answer.error();
    co_return std::move(answer->body);
}

Task<Result<std::unique_ptr<ResultsChain>>> BigQueryClient::query_results_chain(
    const std::string& project, const std::string& job_id, const std::string& first,
    std::function<std::optional<std::string>(std::string_view body)> then, size_t waiting) {
    auto token = co_await tokens_->access_token();
    if (!token) co_return token.error();
    const std::string base =
        base_url_ + "/projects/" + percent_encode(project) + "/queries/" + percent_encode(job_id) + "?";
    http::Request request;
    request.url = base + first;
    request.headers = {{"Authorization", "Bearer " + *token}, {"User-Agent", std::string(kUserAgent)}};
    auto next_request = [base, headers = request.headers,
                         then = std::move(then)](const http::Response& answer) -> std::optional<http::Request> {
        if (!success(answer.status) || answer.body_error) return std::nullopt;
        std::optional<std::string> query_string = then(answer.body);
        if (!query_string) return std::nullopt;
        http::Request next;
        next.url = base + *query_string;
        next.headers = headers;
        return next;
    };
    auto chain = http_->chain(std::move(request), std::move(next_request), waiting);
    if (!chain) co_return chain.error();
    co_return std::make_unique<ResultsChain>(std::move(*chain));
}

Task<std::optional<Result<std::string>>> ResultsChain::next() {
    std::optional<Result<http::Response>> answer = co_await chain_->next();
    if (!answer) co_return std::nullopt;
    Result<http::Response> checked = api_answer(std::move(*answer));
    if (!checked) co_return Result<std::string>(checked.error());
    co_return Result<std::string>(std::move(checked->body));
}

Task<Result<std::optional<std::string>>> BigQueryClient::insert_job(const std::string& project,
                                                                    const std::string& body) {
    std::string path = "/projects/" + percent_encode(project) + "/jobs";
    std::optional<std::string> json_body = body;
    auto answer = co_await call("POST", std::move(path), std::move(json_body));
    if (!answer) co_return answer.error();
    auto doc = json::from_text<JobDoc>(answer->body);
    if (!doc) co_return Err("decode jobs.insert response: " + doc.error().message);
    std::optional<std::string> id;
    if (doc->job_reference) id = std::move(doc->job_reference->job_id);
    co_return id;
}

}  // namespace platform::bigquery
