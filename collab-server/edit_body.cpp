/*
 * Turns the Content-Type and the text of a request into an EditBody or into a refusal with a
 * status. The media type is checked first; then one TextReader is handed down through the read
 * functions, each taking up the text where the last one stopped, so the order of the calls is the
 * order of the JSON. Errors come back as PathError values, and read_body adds the key or index at
 * which a field failed. The kind of the error picks the status at the end: Data gives 422,
 * anything else 400.
 */
#include "collab-server/edit_body.h"

#include "collab-protocol/buffered.h"
#include "collab-protocol/value_readers.h"
#include "platform/core/ascii.h"

namespace collab {
namespace {

constexpr int kMaxDepth = 127;

// For JSON that is well formed but has the wrong content. Using this instead of PathError::syntax
// is what turns the answer from 400 into 422.
json::PathError data_here(json::TextReader& in, std::string message) {
    return json::PathError::data(in.error(message));
}

// Buffers the whole value before reading it as an id, so broken JSON keeps the error of the
// buffering, while a complete value that is no id, such as a number, becomes a data error.
json::PathResult<Uuid> read_origin(json::TextReader& in) {
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    auto id = read_id(std::move(*v));
    if (!id) return data_here(in, id.error().message);
    return *id;
}

// Reads a list straight from the reader. The opening bracket is taken here, so deserialize_list
// starts inside the array.
json::PathResult<std::vector<DocOp>> read_ops(json::TextReader& in) {
    if (in.peek() == '[') {
        if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
        return DocOp::deserialize_list(in);
    }
    // Not a list: the value is still read whole, so that the message can name its type and a
    // broken value reports its own error first.
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    return data_here(in, invalid_type(*v, "a sequence"));
}

// Accepts the object or the array form and leaves the reader just after it; text that follows is
// the caller's to check.
json::PathResult<EditBody> read_body(json::TextReader& in) {
    auto c = in.peek();
    // Nothing to peek at, as with an empty body, counts as a syntax error and so gives 400.
    if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofValue));
    EditBody body;
    if (*c == '{') {
        if (auto r = in.begin_object(); !r) return json::PathError::syntax(r.error());
        bool has_origin = false;
        bool has_ops = false;
        std::string scratch;
        while (true) {
            std::string_view key;
            bool escaped = false;
            auto more = in.next_key_view(scratch, key, escaped);
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) break;
            const bool is_origin = key == "origin";
            const bool is_ops = key == "ops";
            // Checked before the value is read, so a second "origin" is refused whatever it holds.
            // Only the two known fields are checked; other keys may repeat.
            if ((is_origin && has_origin) || (is_ops && has_ops)) return data_here(in, duplicate_field(key));
            if (auto r = in.object_colon(); !r) return json::PathError::syntax(r.error());
            if (is_origin) {
                auto id = read_origin(in);
                if (!id) return id.error().in_key("origin");
                body.origin = *id;
                has_origin = true;
            } else if (is_ops) {
                auto ops = read_ops(in);
                if (!ops) return ops.error().in_key("ops");
                body.ops = std::move(*ops);
                has_ops = true;
            } else {
                // An unknown field is read and dropped, yet its value must still be sound JSON or
                // the body is refused with the field's name in the error.
                std::string name(key);
                auto skipped = buffer_json_value(in);
                if (!skipped) return skipped.error().in_key(name);
            }
        }
        if (auto r = in.end_object(); !r) return json::PathError::syntax(r.error());
        // Fields may come in either order, so absence is known only once the object has closed.
        // With both missing, "origin" is the one reported.
        if (!has_origin) return data_here(in, missing_field("origin"));
        if (!has_ops) return data_here(in, missing_field("ops"));
        return body;
    }
    if (*c == '[') {
        if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
        size_t count = 0;
        // Position decides the meaning: index 0 is the origin, index 1 the operations. For an
        // array holding just an id, the second round finds no element and reports a length of 1.
        for (; count < 2; ++count) {
            auto more = in.next_element();
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) {
                if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
                return data_here(in, invalid_length(count, "struct EditBody with 2 elements"));
            }
            if (count == 0) {
                auto id = read_origin(in);
                if (!id) return id.error().in_index(0);
                body.origin = *id;
            } else {
                auto ops = read_ops(in);
                if (!ops) return ops.error().in_index(1);
                body.ops = std::move(*ops);
            }
        }
        if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
        return body;
    }
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    return data_here(in, invalid_type(*v, "struct EditBody"));
}

// The token characters of a media type's names (RFC 9110).
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The only white space that is_json_content_type skips; line breaks have already been refused
// there.
bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// Takes a token off the front of `s`; empty when none stands there.
std::string_view take_token(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && is_token_char(s[n])) ++n;
    std::string_view token = s.substr(0, n);
    s.remove_prefix(n);
    return token;
}

void skip_spaces(std::string_view& s) {
    while (!s.empty() && is_space_or_tab(s.front())) s.remove_prefix(1);
}

// A parameter value: a token or a quoted string with backslash escapes.
bool take_parameter_value(std::string_view& s) {
    // An unquoted value needs at least one token character, so "charset=" with nothing after it
    // fails.
    if (s.empty() || s.front() != '"') return !take_token(s).empty();
    s.remove_prefix(1);
    while (!s.empty()) {
        const char c = s.front();
        s.remove_prefix(1);
        if (c == '"') return true;
        // The character after a backslash is dropped unseen, so an escaped quote does not end the
        // string. A backslash at the very end leaves the string open and fails.
        if (c == '\\') {
            if (s.empty()) return false;
            s.remove_prefix(1);
        }
    }
    return false;
}

}  // namespace

bool is_json_content_type(std::string_view content_type) {
    // A header value is visible ASCII (tabs allowed); anything else is no
    // media type at all.
    for (char c : content_type) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the upper check; as
        // unsigned it is refused.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b > 0x7e) return false;
    }
    std::string_view s = content_type;
    skip_spaces(s);
    // The plus sign and the dot are token characters, so a subtype such as "problem+json" is taken
    // in one piece, and lowercasing makes the comparisons below ignore case.
    const std::string type = platform::ascii_lowercase(take_token(s));
    if (s.empty() || s.front() != '/') return false;
    s.remove_prefix(1);
    const std::string subtype = platform::ascii_lowercase(take_token(s));
    if (type != "application" || subtype.empty()) return false;
    if (subtype != "json" && !subtype.ends_with("+json")) return false;
    // Parameters: "; name=value", each well formed.
    while (true) {
        skip_spaces(s);
        if (s.empty()) return true;
        if (s.front() != ';') return false;
        s.remove_prefix(1);
        skip_spaces(s);
        // A semicolon promises a parameter, so "application/json;" is refused, and so is a space
        // before the equals sign.
        if (take_token(s).empty() || s.empty() || s.front() != '=') return false;
        s.remove_prefix(1);
        if (!take_parameter_value(s)) return false;
    }
}

platform::Result<EditBody, EditBody::Refusal> EditBody::from_request(std::string_view content_type,
                                                                     std::string_view body) {
    if (!is_json_content_type(content_type))
        return Refusal{415, "Expected request with `Content-Type: application/json`"};
    json::TextReader in(body, json::ReadOptions{kMaxDepth});
    auto read = read_body(in);
    if (read) {
        // A body that read well must also be the whole text; anything finish objects to after it
        // replaces the result with a syntax error. An earlier error is kept as it is.
        if (auto r = in.finish(); !r) read = json::PathError::syntax(r.error());
    }
    if (read) return std::move(*read);
    const auto& e = read.error();
    if (e.kind == json::PathError::Kind::Data)
        return Refusal{422, "Failed to deserialize the JSON body into the target type: " + e.text()};
    return Refusal{400, "Failed to parse the request body as JSON: " + e.text()};
}

}  // namespace collab
