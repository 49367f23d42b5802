/*
 * Walks a buffered tree as if it were a parser's input, and builds such trees from JSON text. The
 * walk keeps a current item and a stack of open containers: a begin call pushes a frame, next_key
 * or next_element advances it, and end or end_variant pops it and makes the container current
 * again. Nothing is copied for the walk, so the tree must outlive the source. On the JSON side,
 * buffer_json recurses through arrays and objects, while read_tagged_json takes out the tag during
 * the same single pass and buffers the rest in order.
 */
#include "platform/cbor/content_source.h"

#include <fmt/format.h>

#include "platform/core/utf8.h"

namespace cbor {
namespace {

using K = BufferedValue::Kind;
using json::ParseError;
using json::ParseResult;
using json::unplaced_error;

ParseError type_error(const BufferedValue& v, std::string_view expected) {
    return unplaced_error(json::invalid_type_found(describe(v), expected));
}

// A linear search in which the first equal name wins. The bytes flag affects only the error text:
// a byte string may hold invalid UTF-8, so it is converted lossily before being shown.
ParseResult<size_t> by_name(std::string_view name, std::span<const std::string_view> names, bool bytes) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return unplaced_error(json::unknown_variant(bytes ? platform::utf8_lossy(name) : std::string(name), names));
}

bool is_empty_map(const BufferedValue& v) { return v.kind() == K::Map && v.entries().empty(); }

}  // namespace

ParseResult<size_t> read_variant_identifier(const BufferedValue& v, std::span<const std::string_view> names) {
    switch (v.kind()) {
        case K::U64:
            // With three names the numbers 0 to 2 are accepted, and 3 is refused with "variant
            // index 0 <= i < 3". A negative number has kind I64 and ends in the type error below.
            if (v.as_u64() < names.size()) return static_cast<size_t>(v.as_u64());
            return unplaced_error(
                json::invalid_value(describe(v), fmt::format("variant index 0 <= i < {}", names.size())));
        case K::Text: return by_name(v.as_string(), names, false);
        case K::Bytes: return by_name(v.as_string(), names, true);
        default: return type_error(v, "variant identifier");
    }
}

ParseResult<bool> ContentSource::read_bool() {
    if (current_->kind() != K::Bool) return type_error(*current_, "a boolean");
    return current_->as_bool();
}

ParseResult<std::string> ContentSource::read_string(std::string_view expected) {
    if (current_->kind() == K::Text) return current_->as_string();
    if (current_->kind() == K::Bytes) {
        // Invalid UTF-8 is reported as a wrong value, not a wrong type, since byte strings as such
        // are accepted here.
        if (platform::utf8_valid(current_->as_string())) return current_->as_string();
        return unplaced_error(json::invalid_value(describe(*current_), expected));
    }
    return type_error(*current_, expected);
}

ParseResult<json::Value> ContentSource::read_number(std::string_view expected) {
    switch (current_->kind()) {
        case K::U64: return json::Value(current_->as_u64());
        case K::I64: return json::Value(current_->as_i64());
        case K::F64: return json::Value(current_->as_f64());
        default: return type_error(*current_, expected);
    }
}

namespace {

json::Value to_value(const BufferedValue& v) {
    switch (v.kind()) {
        case K::Bool: return v.as_bool();
        case K::U64: return v.as_u64();
        case K::I64: return v.as_i64();
        case K::F64: return v.as_f64();
        case K::Text: return v.as_string();
        case K::Bytes: {
            json::Array out;
            // Going through unsigned char keeps high bytes positive: 0xFF becomes 255 and not -1.
            for (unsigned char c : v.as_string()) out.emplace_back(static_cast<unsigned>(c));
            return out;
        }
        case K::None:
        case K::Unit: return nullptr;
        case K::Seq: {
            json::Array out;
            for (const BufferedValue& e : v.items()) out.push_back(to_value(e));
            return out;
        }
        case K::Map: {
            json::Object out;
            // Entries whose key is not a text are dropped, byte string keys included. When a text
            // key is repeated, the last value replaces the earlier ones.
            for (const auto& [key, value] : v.entries())
                if (key.kind() == K::Text) out.insert_or_assign(key.as_string(), to_value(value));
            return out;
        }
    }
    return nullptr;
}

}  // namespace

// Byte strings read as arrays of their bytes, maps keep their text keys.
ParseResult<json::Value> ContentSource::read_value() { return to_value(*current_); }
// Goes through to_value as well, so repeated and non-text keys are already gone from the result.
ParseResult<json::Buffered> ContentSource::read_buffered() { return json::Buffered::of(to_value(*current_)); }

// Only looks at the current item. A false result is no error, and the caller can go on to read the
// same item as a value.
ParseResult<bool> ContentSource::read_null() { return current_->kind() == K::None || current_->kind() == K::Unit; }

ParseResult<json::Source::Form> ContentSource::begin_record(std::string_view type_name) {
    if (current_->kind() != K::Seq && current_->kind() != K::Map)
        return type_error(*current_, fmt::format("struct {}", type_name));
    // The frame remembers the container because current_ will move to its members; end() puts it
    // back. A refused item pushes no frame.
    frames_.push_back({current_, 0});
    return current_->kind() == K::Map ? Form::Object : Form::Array;
}

ParseResult<void> ContentSource::begin_sequence(std::string_view expected) {
    if (current_->kind() != K::Seq) return type_error(*current_, expected);
    frames_.push_back({current_, 0});
    return {};
}

ParseResult<void> ContentSource::begin_map(std::string_view expected) {
    if (current_->kind() != K::Map) return type_error(*current_, expected);
    frames_.push_back({current_, 0});
    return {};
}

// A bare text names a variant without data and leaves current_ and the stack alone. A one-entry
// map names the variant by its key and makes the entry's value current, to be undone by
// end_variant.
ParseResult<json::Source::VariantHead> ContentSource::begin_variant(std::span<const std::string_view> names) {
    const BufferedValue& v = *current_;
    if (v.kind() == K::Text) {
        auto i = by_name(v.as_string(), names, false);
        if (!i) return i.error();
        return VariantHead{*i, true};
    }
    if (v.kind() != K::Map) return type_error(v, "string or map");
    // With no entry there is no variant, and with several it would be unclear which one is meant.
    if (v.entries().size() != 1) return unplaced_error(json::invalid_value("map", "map with a single key"));
    const auto& [key, data] = v.entries()[0];
    auto i = read_variant_identifier(key, names);
    if (!i) return i.error();
    // Pushed only after the key was recognised, so each error return above leaves the stack as it
    // was.
    frames_.push_back({current_, 1});
    current_ = &data;
    return VariantHead{*i, false};
}

ParseResult<void> ContentSource::end_variant(bool bare, ParseResult<void> visited) {
    // The frame is popped whether or not the visit succeeded, which keeps begin_variant and
    // end_variant balanced. A bare variant pushed none, and popping here would remove the frame of
    // an enclosing container.
    if (!bare) {
        current_ = frames_.back().container;
        frames_.pop_back();
    }
    return visited;
}

ParseResult<void> ContentSource::read_unit() {
    // The none item is refused although read_null accepts it: for a unit variant only the unit
    // item or an empty map counts as no data.
    if (current_->kind() != K::Unit && !is_empty_map(*current_)) return type_error(*current_, "unit");
    return {};
}

ParseResult<json::Source::Form> ContentSource::begin_struct_variant(std::string_view) {
    if (current_->kind() != K::Seq && current_->kind() != K::Map) return type_error(*current_, "struct variant");
    frames_.push_back({current_, 0});
    return current_->kind() == K::Map ? Form::Object : Form::Array;
}

// Keys other than texts and byte strings match no field and are skipped.
ParseResult<std::optional<std::string_view>> ContentSource::next_key() {
    Frame& f = frames_.back();
    // An empty optional marks the end of the map. The frame must be one of a map, as entries()
    // does not check the kind.
    if (f.next == f.container->entries().size()) return std::optional<std::string_view>();
    const auto& [key, value] = f.container->entries()[f.next++];
    // The value is only noted here; current_ moves when enter_member is called. The returned key
    // is a view into the tree, not a copy.
    member_ = &value;
    if (key.kind() == K::Text || key.kind() == K::Bytes) return std::optional<std::string_view>(key.as_string());
    // The length is given because a plain "\0" literal would make an empty view, which could equal
    // an empty field name.
    return std::optional<std::string_view>(std::string_view("\0", 1));
}

ParseResult<void> ContentSource::enter_member() {
    // No way back is needed between members, since next_key works from the top frame and not from
    // current_.
    current_ = member_;
    return {};
}

// next_key has already stepped past the entry, so leaving member_ unused is all that skipping
// takes.
ParseResult<void> ContentSource::skip_member() { return {}; }

ParseResult<bool> ContentSource::next_element() {
    Frame& f = frames_.back();
    if (f.next == f.container->items().size()) return false;
    current_ = &f.container->items()[f.next++];
    return true;
}

ParseResult<void> ContentSource::end(Form form, ParseResult<void> visited) {
    // Taken by value, because a reference would dangle after pop_back.
    const Frame f = frames_.back();
    frames_.pop_back();
    current_ = f.container;
    // The visit's own error goes first: a visit that stopped early also leaves elements unread,
    // and the length error would hide the cause.
    if (!visited) return visited;
    // Five elements of which three were read give "invalid length 5, expected 3 elements in
    // sequence". Leftover map entries are not checked.
    if (form == Form::Array && f.next < f.container->items().size()) {
        const std::string expected =
            f.next == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", f.next);
        return unplaced_error(json::invalid_length(f.container->items().size(), expected));
    }
    return {};
}

ParseError ContentSource::error_here(std::string reason) { return unplaced_error(std::move(reason)); }

namespace {

// The elements of an open array up to its end, which is taken.
ParseResult<BufferedValue> buffer_json_elements(json::TextReader& reader) {
    std::vector<BufferedValue> items;
    while (true) {
        auto more = reader.next_element();
        if (!more) return more.error();
        if (!*more) break;
        auto e = buffer_json(reader);
        if (!e) return e;
        items.push_back(std::move(*e));
    }
    if (auto r = reader.end_array(); !r) return r.error();
    return BufferedValue::seq(std::move(items));
}

}  // namespace

ParseResult<BufferedValue> buffer_json(json::TextReader& reader) {
    // At the end of input the optional is empty and equals neither bracket, so read_value is
    // reached and reports the error.
    auto c = reader.peek();
    if (c == '[') {
        if (auto r = reader.begin_array(); !r) return r.error();
        return buffer_json_elements(reader);
    }
    if (c == '{') {
        if (auto r = reader.begin_object(); !r) return r.error();
        std::vector<BufferedValue::Entry> entries;
        while (true) {
            auto key = reader.next_key();
            if (!key) return key.error();
            if (!*key) break;
            auto e = buffer_json(reader);
            if (!e) return e;
            // Each pair is appended without looking for an equal key, which is what keeps
            // duplicates and their order.
            entries.emplace_back(BufferedValue::text(std::move(**key)), std::move(*e));
        }
        if (auto r = reader.end_object(); !r) return r.error();
        return BufferedValue::map(std::move(entries));
    }
    auto v = reader.read_value();
    if (!v) return v.error();
    switch (v->type()) {
        case json::Type::Null: return BufferedValue::unit();
        case json::Type::Bool: return BufferedValue::boolean(v->as_bool());
        case json::Type::Integer:
            // The sign picks the kind, so 5 becomes U64 and -5 becomes I64, the same split the
            // CBOR decoder makes.
            return v->is_negative() ? BufferedValue::i64(*v->as_i64()) : BufferedValue::u64(*v->as_u64());
        case json::Type::Float: return BufferedValue::f64(v->as_double());
        case json::Type::String: return BufferedValue::text(std::move(v->as_string()));
        default: return BufferedValue::unit();
    }
}

// Requires a string, unlike read_variant_identifier: a number is refused here even when it would
// be a valid index.
ParseResult<size_t> read_variant_name_json(json::TextReader& reader, std::span<const std::string_view> names) {
    auto c = reader.peek();
    if (!c) return reader.peek_error(json::reason::kEofValue);
    if (*c != '"') {
        // A scalar is read first, so that its own syntax errors come first.
        if (*c == '[' || *c == '{')
            return reader.peek_error(json::invalid_type_found(*c == '[' ? "sequence" : "map", "variant identifier"));
        auto v = reader.read_value();
        if (!v) return v.error();
        return reader.error(json::invalid_type(*v, "variant identifier"));
    }
    auto s = reader.read_string();
    if (!s) return s.error();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == *s) return i;
    return reader.error(json::unknown_variant(*s, names));
}

ParseResult<std::pair<size_t, BufferedValue>> read_tagged_json(json::TextReader& reader, std::string_view tag_key,
                                                               std::span<const std::string_view> names,
                                                               std::string_view enum_name) {
    using Tagged = std::pair<size_t, BufferedValue>;
    auto c = reader.peek();
    if (!c) return reader.peek_error(json::reason::kEofValue);
    if (*c == '{') {
        if (auto r = reader.begin_object(); !r) return r.error();
        // Doubles as the mark that the tag was seen, which is how a second tag is noticed.
        std::optional<size_t> kind;
        std::vector<BufferedValue::Entry> entries;
        std::string key;
        while (true) {
            auto more = reader.next_key_into(key);
            if (!more) return more.error();
            if (!*more) break;
            // Tested before the colon and the value, so a repeated tag is refused without reading
            // what follows it.
            if (key == tag_key && kind) return reader.error(json::duplicate_field(tag_key));
            if (auto r = reader.object_colon(); !r) return r.error();
            if (key == tag_key) {
                auto k = read_variant_name_json(reader, names);
                if (!k) return k.error();
                kind = *k;
                continue;
            }
            auto value = buffer_json(reader);
            if (!value) return value.error();
            // The key is copied because the same string is filled again by the next next_key_into.
            entries.emplace_back(BufferedValue::text(key), std::move(*value));
        }
        if (auto r = reader.end_object(); !r) return r.error();
        // Whether the tag is missing is known only at the closing brace, so a syntax error
        // anywhere in the object is reported first.
        if (!kind) return reader.error(json::missing_field(tag_key));
        return Tagged(*kind, BufferedValue::map(std::move(entries)));
    }
    if (*c == '[') {
        if (auto r = reader.begin_array(); !r) return r.error();
        auto first = reader.next_element();
        if (!first) return first.error();
        if (!*first) return reader.error(json::missing_field(tag_key));
        auto kind = read_variant_name_json(reader, names);
        if (!kind) return kind.error();
        // Goes on in the array already open, after its first element. With names a and b, ["b", 1,
        // 2] gives variant 1 and the sequence 1, 2.
        auto rest = buffer_json_elements(reader);
        if (!rest) return rest.error();
        return Tagged(*kind, std::move(*rest));
    }
    auto v = reader.read_value();
    // The scalar is read in full before it is refused, so malformed input gets its syntax error
    // and not a type error.
    if (!v) return v.error();
    return reader.error(json::invalid_type(*v, fmt::format("internally tagged enum {}", enum_name)));
}

}  // namespace cbor
