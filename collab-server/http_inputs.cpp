/*
 * Turns raw request text into typed values, or into a Refusal holding the status and text of the
 * answer. Queries are scanned for one key; bodies are driven by a table of Field rows, whose
 * readers write straight into a local record. read_json_body checks the content type, has
 * read_record walk the text against the table, and turns the kind of error into a status. The
 * record has to outlive its table, and it is moved out only once the whole text is accepted.
 */
#include "collab-server/http_inputs.h"

#include <functional>
#include <span>

#include "collab-protocol/buffered.h"
#include "collab-protocol/value_readers.h"
#include "platform/core/utf8.h"

namespace collab::http {
namespace {

constexpr int kHttpInputsMaxDepth = 127;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded (a "%" without two hex digits stays as it is); with
// `plus_is_space`, as form data, "+" is a space.
std::string percent_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%' && i + 2 < s.size()) {
            const int hi = hex_digit(s[i + 1]);
            const int lo = hex_digit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a "/". The continue keeps a "+" decoded from "%2B"
                // away from the plus-to-space step below.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return out;
}

Refusal query_refusal(std::string_view reason) {
    return Refusal{400, "Failed to deserialize query string: " + std::string(reason)};
}

// A form-encoded key or value as text: its bytes read as UTF-8, each
// ill-formed run one U+FFFD, so no name made from it is unlistable.
std::string form_text(std::string_view s) { return platform::utf8_lossy(percent_decode(s, true)); }

// The value of the one key `name` of a form-encoded query, if given; a
// second one is the "duplicate field" refusal.
platform::Result<std::optional<std::string>, Refusal> query_value(std::string_view query, std::string_view name) {
    std::optional<std::string> found;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        // Decoded before the comparison, so "p%61th" matches "path"; with no "=", the whole pair
        // is the key.
        const std::string key = form_text(pair.substr(0, eq));
        if (key != name) continue;
        // The scan goes on after a match so that a repeated key is seen here, whatever its value.
        if (found) return query_refusal(duplicate_field(name));
        // A bare key counts as given with empty text, which callers can tell from an absent key.
        // Only the first "=" splits: "path=a=b" yields "a=b".
        found = eq == std::string_view::npos ? std::string() : form_text(pair.substr(eq + 1));
    }
    return found;
}

// --- JSON bodies -------------------------------------------------------------

json::PathError http_inputs_data_here(json::TextReader& in, std::string message) {
    return json::PathError::data(in.error(message));
}

using FieldRead = std::function<json::PathResult<void>(json::TextReader&)>;

// One row of a record's table. Row order is the element order of the array form; `required` is
// consulted only for the object form. `read` stores its value through a reference it captured.
struct Field {
    std::string_view key;
    bool required;
    FieldRead read;
};

// A record in object form (unknown keys skipped, a known key twice and the
// first missing required key refused) or as an array of its fields in order
// (at least `min_elements` of them).
json::PathResult<void> read_record(json::TextReader& in, std::string_view type_name, std::span<const Field> fields,
                                   std::size_t min_elements) {
    auto c = in.peek();
    if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofValue));
    if (*c == '{') {
        if (auto r = in.begin_object(); !r) return json::PathError::syntax(r.error());
        std::vector<bool> seen(fields.size(), false);
        std::string scratch;
        while (true) {
            std::string_view key;
            bool escaped = false;
            auto more = in.next_key_view(scratch, key, escaped);
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) break;
            std::size_t at = 0;
            while (at < fields.size() && fields[at].key != key) ++at;
            // An index of fields.size() stands for an unknown key, so unknown keys may repeat. A
            // known one is refused before its second value could overwrite the first.
            if (at < fields.size() && seen[at]) return http_inputs_data_here(in, duplicate_field(key));
            std::string name(key);
            if (auto r = in.object_colon(); !r) return json::PathError::syntax(r.error());
            if (at < fields.size()) {
                if (auto r = fields[at].read(in); !r) return r.error().in_key(name);
                seen[at] = true;
            } else if (auto skipped = buffer_json_value(in); !skipped) {
                return skipped.error().in_key(name);
            }
        }
        if (auto r = in.end_object(); !r) return json::PathError::syntax(r.error());
        // Checked only after the closing brace, so a syntax error in the object wins over a
        // missing key. The gap named is the first in table order.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return http_inputs_data_here(in, missing_field(fields[i].key));
        return {};
    }
    if (*c == '[') {
        if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
        const std::string expected =
            "struct " + std::string(type_name) + " with " + std::to_string(fields.size()) + " elements";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            auto more = in.next_element();
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) {
                if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
                // With a minimum of 2 out of 3 fields, ["a","b"] stops at i = 2 and leaves the
                // last field at its default, while ["a"] stops at i = 1 and is refused as length
                // 1.
                if (i < min_elements) return http_inputs_data_here(in, invalid_length(i, expected));
                return {};
            }
            if (auto r = fields[i].read(in); !r) return r.error().in_index(i);
        }
        // Every field is filled, so the array has to close here; a surplus element is a syntax
        // error, not a length error.
        if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
        return {};
    }
    // Neither form fits, but the value is still read whole: its kind goes into the message, and
    // malformed text reports its own error instead.
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    return http_inputs_data_here(in, invalid_type(*v, "struct " + std::string(type_name)));
}

// The readers in `fields` must write into this same `body`. Success moves it into the result;
// after a failure it may be half filled and is not returned.
template <class Body>
platform::Result<Body, Refusal> read_json_body(std::string_view content_type, std::string_view text,
                                               std::string_view type_name, std::span<const Field> fields,
                                               std::size_t min_elements, Body& body) {
    if (!is_json_content_type(content_type))
        return Refusal{415, "Expected request with `Content-Type: application/json`"};
    json::TextReader in(text, json::ReadOptions{kHttpInputsMaxDepth});
    auto read = read_record(in, type_name, fields, min_elements);
    if (read) {
        if (auto r = in.finish(); !r) read = json::PathError::syntax(r.error());
    }
    if (read) return std::move(body);
    const auto& e = read.error();
    // For a move body, {} is sound JSON without "to" and gives 422, while text that breaks off
    // after {"to" gives 400.
    if (e.kind == json::PathError::Kind::Data)
        return Refusal{422, "Failed to deserialize the JSON body into the target type: " + e.text()};
    return Refusal{400, "Failed to parse the request body as JSON: " + e.text()};
}

// Adapts a reader of buffered values to a Field. The closure refers to `out`, so it must not
// outlive the record; `out` is assigned only when the reader accepts the value.
template <class T>
FieldRead buffered(T& out, ReadResult<T> (*reader)(BufValue)) {
    return [&out, reader](json::TextReader& in) -> json::PathResult<void> {
        auto v = buffer_json_value(in);
        if (!v) return v.error();
        auto got = reader(std::move(*v));
        if (!got) return http_inputs_data_here(in, got.error().message);
        out = std::move(*got);
        return {};
    };
}

// An optional (row, column): null, or an array of exactly two u32 values;
// a third value is a syntax failure, as the array had to end.
FieldRead cell_pair(std::optional<std::pair<std::uint32_t, std::uint32_t>>& out) {
    return [&out](json::TextReader& in) -> json::PathResult<void> {
        if (in.peek() != '[') {
            auto v = buffer_json_value(in);
            if (!v) return v.error();
            if (v->kind() == BufValue::Kind::Unit || v->kind() == BufValue::Kind::None) {
                out.reset();
                return {};
            }
            return http_inputs_data_here(in, invalid_type(*v, "a tuple of size 2"));
        }
        if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
        std::uint32_t values[2] = {0, 0};
        for (std::size_t i = 0; i < 2; ++i) {
            auto more = in.next_element();
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) {
                if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
                return http_inputs_data_here(in, invalid_length(i, "a tuple of size 2"));
            }
            auto v = buffer_json_value(in);
            if (!v) return v.error().in_index(i);
            auto n = read_u32(std::move(*v));
            // The index added here and the key added by read_record locate the error together: a
            // bad second value of `cursor` is index 1 under that key.
            if (!n) return http_inputs_data_here(in, n.error().message).in_index(i);
            values[i] = *n;
        }
        auto more = in.next_element();
        if (!more) return json::PathError::syntax(more.error());
        if (*more) return json::PathError::syntax(in.peek_error("trailing characters"));
        if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
        // Written last, after the array has closed, so a failed read leaves `out` as it was.
        out = std::pair{values[0], values[1]};
        return {};
    };
}

}  // namespace

platform::Result<Uuid, Refusal> read_doc_id(std::string_view segment) {
    const std::string text = percent_decode(segment, false);
    // Ill-formed bytes are refused, not replaced as in form_text, and before the text is quoted in
    // the next refusal.
    if (!platform::utf8_valid(text)) return Refusal{400, "Invalid URL: Invalid UTF-8 in `doc_id`"};
    auto id = parse_uuid_form(text);
    if (!id) return Refusal{400, "Invalid URL: Cannot parse `doc_id` with value `" + text + "`: " + id.message()};
    return *id;
}

platform::Result<std::uint64_t, Refusal> read_since_query(std::string_view query) {
    auto value = query_value(query, "since");
    if (!value) return value.error();
    if (!*value) return std::uint64_t{0};
    std::string_view digits = **value;
    if (digits.empty()) return query_refusal("cannot parse integer from empty string");
    // Form decoding has already made a raw "+" a space, which fails as a digit. The sign arrives
    // only as "%2B": "since=%2B5" reads as 5.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return query_refusal("invalid digit found in string");
    std::uint64_t n = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return query_refusal("invalid digit found in string");
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // n * 10 + d fits exactly when n <= (UINT64_MAX - d) / 10. With n = 1844674407370955161, a
        // final 5 gives the maximum and a 6 overflows. The loop goes on after an overflow, so a
        // later non-digit is reported rather than the size; the wrapped n is never returned.
        if (n > (UINT64_MAX - d) / 10) overflow = true;
        n = n * 10 + d;
    }
    if (overflow) return query_refusal("number too large to fit in target type");
    return n;
}

platform::Result<std::string, Refusal> read_path_query(std::string_view query) {
    auto value = query_value(query, "path");
    if (!value) return value.error();
    // Only an absent key is refused; "path=" passes as empty text for the caller to judge.
    if (!*value) return query_refusal(missing_field("path"));
    return std::move(**value);
}

platform::Result<Heartbeat, Refusal> read_heartbeat_body(std::string_view content_type, std::string_view body) {
    Heartbeat beat;
    const Field fields[] = {
        {"peer_id", true, buffered(beat.peer_id, &read_id)},
        {"name", true, buffered(beat.name, &read_text)},
        {"sheet", false, buffered(beat.sheet, &read_optional_text)},
        {"cursor", false, cell_pair(beat.cursor)},
        {"anchor", false, cell_pair(beat.anchor)},
    };
    // The minimum of 5 makes the array form carry all five elements, though an object may leave
    // out `sheet`, `cursor` and `anchor`.
    return read_json_body(content_type, body, "HeartbeatBody", fields, 5, beat);
}

platform::Result<MoveBody, Refusal> read_move_body(std::string_view content_type, std::string_view body) {
    MoveBody move;
    const Field fields[] = {{"to", true, buffered(move.to, &read_text)}};
    return read_json_body(content_type, body, "MoveBody", fields, 1, move);
}

platform::Result<TextSyncBody, Refusal> read_text_sync_body(std::string_view content_type, std::string_view body) {
    TextSyncBody sync;
    const Field fields[] = {
        {"paper", true, buffered(sync.paper, &read_text)},
        {"sv", true, buffered(sync.sv, &read_text)},
        {"update", false, buffered(sync.update, &read_optional_text)},
    };
    return read_json_body(content_type, body, "TextSyncBody", fields, 2, sync);
}

}  // namespace collab::http
