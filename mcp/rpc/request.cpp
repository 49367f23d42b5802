// Reading a JSON-RPC request straight from the body text, so that errors
// carry the place reading stopped and the path of the member they lie in.
// Values inside `id` and `params` are read with their own paths
// ("params.rows[2]"); an error in a container's own punctuation names the
// container.
#include "mcp/rpc/request.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"

namespace mcp::rpc {
namespace {

using Fail = RequestReadError;

// Where a value lies, as a chain through the reader's stack frames; written
// out only when an error needs it. The root has no segment.
struct Segment {
    // Points into the caller's stack frame and owns nothing, so a segment must not outlive the
    // read it was made for.
    const Segment* parent = nullptr;
    const std::string* key = nullptr;  // a member, else an element
    size_t index = 0;
};

// Recurses to the root first so that segments come out outermost first: the member "params", its
// member "rows" and element 2 give "params.rows[2]". The dot is left out while `out` is empty, and
// an index never takes one.
void append_path(std::string& out, const Segment* s) {
    if (!s) return;
    append_path(out, s->parent);
    if (s->key) {
        if (!out.empty()) out += '.';
        out += *s->key;
    } else {
        out += fmt::format("[{}]", s->index);
    }
}

std::string with_path(const Segment* path, std::string message) {
    std::string out;
    append_path(out, path);
    if (out.empty()) return message;
    return out + ": " + message;
}

// "reason at line L column C" for the place `index` of `text`, the way the
// reader counts (the column is the number of bytes of the line before it).
std::string message_at(std::string_view text, size_t index, std::string_view reason) {
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format("{} at line {} column {}", reason, line, index - line_start);
}

class RequestReader {
public:
    // Only a view of the text is kept in text_, so the body has to outlive the reader.
    explicit RequestReader(std::string_view text) : text_(text), r_(text, json::ReadOptions{kMaxNesting}) {}

    platform::Result<RpcRequest, Fail> read();

private:
    Fail syntax(const json::ParseError& e, const Segment* path) const { return Fail{true, with_path(path, e.message)}; }
    // Takes the place from the reader's offset at the moment of the call, so how much was consumed
    // before it decides the line and column.
    Fail data_here(std::string_view reason, const Segment* path) const {
        return Fail{false, with_path(path, message_at(text_, r_.offset(), reason))};
    }

    platform::Result<json::Value, Fail> read_value(const Segment* path);
    // A text member: JSON null gives nullopt when `optional`.
    platform::Result<std::optional<std::string>, Fail> read_text(const Segment* path, bool optional);
    platform::Result<void, Fail> read_field(size_t field, const Segment* path, RpcRequest& out);
    platform::Result<RpcRequest, Fail> read_object();
    platform::Result<RpcRequest, Fail> read_positional();

    std::string_view text_;
    json::TextReader r_;
};

// The order serves three uses: the index into `seen`, the position in the array form and the case
// in read_field. The constants below have to follow it.
constexpr std::array<std::string_view, 4> kFields = {"jsonrpc", "id", "method", "params"};
constexpr size_t kJsonrpc = 0, kId = 1, kMethod = 2, kParams = 3;

// Walks containers itself so that each nested value gets its own path; scalars, and input where
// peek finds nothing, go to the reader's own read_value.
platform::Result<json::Value, Fail> RequestReader::read_value(const Segment* path) {
    const auto c = r_.peek();
    if (c == '[') {
        if (auto e = r_.begin_array(); !e) return syntax(e.error(), path);
        json::Array items;
        for (size_t i = 0;; ++i) {
            auto more = r_.next_element();
            if (!more) return syntax(more.error(), path);
            if (!*more) break;
            const Segment element{path, nullptr, i};
            auto item = read_value(&element);
            if (!item) return item.error();
            items.push_back(std::move(*item));
        }
        if (auto e = r_.end_array(); !e) return syntax(e.error(), path);
        return json::Value(std::move(items));
    }
    if (c == '{') {
        if (auto e = r_.begin_object(); !e) return syntax(e.error(), path);
        json::Object members;
        while (true) {
            auto key = r_.next_key();
            if (!key) return syntax(key.error(), path);
            if (!*key) break;
            // Borrows the key's text, which is why the key is moved into the map only after the
            // value has been read.
            const Segment member{path, &**key, 0};
            auto item = read_value(&member);
            if (!item) return item.error();
            // A repeated key in a nested object replaces the earlier value: {"a":1,"a":2} leaves a
            // as 2. Only the four known top-level members are refused when repeated.
            members.insert_or_assign(std::move(**key), std::move(*item));
        }
        if (auto e = r_.end_object(); !e) return syntax(e.error(), path);
        return json::Value(std::move(members));
    }
    auto v = r_.read_value();
    if (!v) return syntax(v.error(), path);
    return std::move(*v);
}

platform::Result<std::optional<std::string>, Fail> RequestReader::read_text(const Segment* path, bool optional) {
    const auto c = r_.peek();
    if (c == '"') {
        auto s = r_.read_string();
        if (!s) return syntax(s.error(), path);
        return std::optional<std::string>(std::move(*s));
    }
    // A container is refused where it starts; a scalar once it was read.
    if (c == '[') return data_here(json::invalid_type(json::Array{}, "a string"), path);
    if (c == '{') return data_here(json::invalid_type(json::Object{}, "a string"), path);
    auto v = r_.read_value();
    if (!v) return syntax(v.error(), path);
    // Null passes only for jsonrpc; for method it drops to the type error below.
    if (v->is_null() && optional) return std::optional<std::string>();
    return data_here(json::invalid_type(*v, "a string"), path);
}

// Reads one value and stores it by its index in kFields, for the object form and the array form
// alike; only the path passed in differs between them.
platform::Result<void, Fail> RequestReader::read_field(size_t field, const Segment* path, RpcRequest& out) {
    switch (field) {
        case kJsonrpc: {
            auto t = read_text(path, true);
            if (!t) return t.error();
            out.jsonrpc = std::move(*t);
            return {};
        }
        case kMethod: {
            auto t = read_text(path, false);
            if (!t) return t.error();
            // The inner optional needs no test: with `optional` false, read_text gives either text
            // or an error.
            out.method = std::move(**t);
            return {};
        }
        case kId: {
            auto v = read_value(path);
            if (!v) return v.error();
            // An explicit null and a missing id become the same state, so write_envelope_start
            // answers both with null.
            if (v->is_null()) out.id.reset();
            else out.id = std::move(*v);
            return {};
        }
        default: {
            auto v = read_value(path);
            if (!v) return v.error();
            out.params = std::move(*v);
            return {};
        }
    }
}

platform::Result<RpcRequest, Fail> RequestReader::read_object() {
    if (auto e = r_.begin_object(); !e) return syntax(e.error(), nullptr);
    RpcRequest out;
    std::array<bool, 4> seen{};
    while (true) {
        auto key = r_.next_key();
        if (!key) return syntax(key.error(), nullptr);
        if (!*key) break;
        const std::string& name = **key;
        // The size, 4, stands for no match, as valid indices are 0 to 3.
        size_t field = kFields.size();
        for (size_t i = 0; i < kFields.size(); ++i)
            if (kFields[i] == name) field = i;
        if (field == kFields.size()) {
            const Segment member{nullptr, &name, 0};
            // Unknown members are passed over, yet a syntax error inside one still fails the
            // request, under that member's name.
            if (auto e = r_.skip_value(); !e) return syntax(e.error(), &member);
            continue;
        }
        if (seen[field]) {
            // Refused on the key, before its value: the place is the colon.
            return Fail{false, message_at(text_, r_.offset() - 1, json::duplicate_field(name))};
        }
        seen[field] = true;
        const Segment member{nullptr, &name, 0};
        if (auto e = read_field(field, &member, out); !e) return e.error();
    }
    if (auto e = r_.end_object(); !e) return syntax(e.error(), nullptr);
    // Checked after the closing brace, since members may come in any order; the other three may be
    // missing.
    if (!seen[kMethod]) return data_here(json::missing_field("method"), nullptr);
    return out;
}

platform::Result<RpcRequest, Fail> RequestReader::read_positional() {
    if (auto e = r_.begin_array(); !e) return syntax(e.error(), nullptr);
    RpcRequest out;
    for (size_t i = 0; i < kFields.size(); ++i) {
        auto more = r_.next_element();
        if (!more) return syntax(more.error(), nullptr);
        if (!*more) {
            // ["2.0",1] ends at i = 2 and is refused with length 2, while three elements end at
            // kParams and leave params at its default.
            if (i == kParams) break;
            // Consumes the bracket first, so the reported place lies behind the array.
            if (auto e = r_.end_array(); !e) return syntax(e.error(), nullptr);
            return data_here(json::invalid_length(i, "struct RpcRequest with 4 elements"), nullptr);
        }
        const Segment element{nullptr, nullptr, i};
        if (auto e = read_field(i, &element, out); !e) return e.error();
    }
    // No fifth element is asked for, so end_array has to meet the closing bracket here.
    if (auto e = r_.end_array(); !e) return syntax(e.error(), nullptr);
    return out;
}

platform::Result<RpcRequest, Fail> RequestReader::read() {
    const auto c = r_.peek();
    platform::Result<RpcRequest, Fail> request = Fail{};
    if (!c) return syntax(r_.peek_error(json::reason::kEofValue), nullptr);
    if (*c == '{') {
        request = read_object();
    } else if (*c == '[') {
        request = read_positional();
    } else {
        // Reads the scalar before refusing it, so a malformed one counts as syntax and a
        // well-formed one, such as 5, as data.
        auto v = r_.read_value();
        if (!v) return syntax(v.error(), nullptr);
        return data_here(json::invalid_type(*v, "struct RpcRequest"), nullptr);
    }
    if (!request) return request;
    // A complete request is still refused when finish() fails; an error in the request itself was
    // returned before this.
    if (auto e = r_.finish(); !e) return syntax(e.error(), nullptr);
    return request;
}

// Leaves the object open: the caller adds `result` or `error` and closes it.
void write_envelope_start(json::Writer& w, const std::optional<json::Value>& id) {
    w.begin_object();
    w.key("jsonrpc");
    w.string("2.0");
    w.key("id");
    if (id) w.value(*id);
    else w.null();
}

}  // namespace

platform::Result<RpcRequest, RequestReadError> read_rpc_request(std::string_view body) {
    return RequestReader(body).read();
}

void write_rpc_result(std::string& out, const std::optional<json::Value>& id, const json::Value& result) {
    json::Writer w(out);
    write_envelope_start(w, id);
    w.key("result");
    w.value(result);
    w.end_object();
}

void write_rpc_error(std::string& out, const std::optional<json::Value>& id, const RpcError& error) {
    json::Writer w(out);
    write_envelope_start(w, id);
    w.key("error");
    w.begin_object();
    w.key("code");
    w.integer(error.code);
    w.key("message");
    w.string(error.message);
    w.end_object();
    w.end_object();
}

}  // namespace mcp::rpc
