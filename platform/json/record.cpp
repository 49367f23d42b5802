// The record engine, its two sources and the shared reader messages.
#include "platform/json/record.h"

#include "platform/core/utf8.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/json/writer.h"

namespace json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string struct_expected(std::string_view type_name) { return fmt::format("struct {}", type_name); }

// The nearest 32-bit float. Converting a double beyond the float range is
// undefined in C++; round it the IEEE way: up to half a unit above the
// largest float still gives that float (the tie goes to the infinity,
// whose "mantissa" is even). Integers convert directly, without rounding
// twice through a double.
float to_f32(const Value& n) {
    if (n.is_integer()) {
        if (n.is_negative()) return static_cast<float>(*n.as_i64());
        return static_cast<float>(*n.as_u64());
    }
    const double d = n.as_double();
    const float big = std::numeric_limits<float>::max();
    if (std::fabs(d) > static_cast<double>(big)) {
        const double tie = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float r = std::fabs(d) < tie ? big : std::numeric_limits<float>::infinity();
        return d < 0 ? -r : r;
    }
    return static_cast<float>(d);
}

ParseResult<size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return unplaced_error(unknown_variant(name, names));
}

ParseError value_error(std::string reason) { return unplaced_error(std::move(reason)); }

}  // namespace

// ---------------------------------------------------------------------------
// Messages

std::string quote_for_message(std::string_view s) { return platform::quoted_text(s); }

std::string describe(const Value& v) {
    switch (v.type()) {
        case Type::Null: return "null";
        case Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Type::Integer:
            return v.is_negative() ? fmt::format("integer `{}`", *v.as_i64()) : fmt::format("integer `{}`", *v.as_u64());
        case Type::Float: return "floating point `" + plain_decimal(v.as_double()) + "`";
        case Type::String: return "string " + quote_for_message(v.as_string());
        case Type::Array: return "sequence";
        case Type::Object: return "map";
    }
    return "null";
}

std::string invalid_type(const Value& found, std::string_view expected) {
    return invalid_type_found(describe(found), expected);
}

std::string invalid_type_found(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(size_t count, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string unknown_variant(std::string_view got, std::span<const std::string_view> names) {
    if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", got);
    std::string expected;
    if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", got, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

// ---------------------------------------------------------------------------
// The engine

namespace {

long field_index(const RecordDesc& desc, std::string_view key) {
    for (size_t i = 0; i < desc.fields.size(); ++i)
        if (desc.fields[i].key == key) return static_cast<long>(i);
    return -1;
}

ParseResult<void> read_object_form(Source& in, const RecordDesc& desc, void* record) {
    std::vector<bool> seen(desc.fields.size(), false);
    while (true) {
        auto key = in.next_key();
        if (!key) return key.error();
        if (!*key) break;
        const long i = field_index(desc, **key);
        if (i < 0) {
            if (auto r = in.skip_member(); !r) return r;
            continue;
        }
        // Refused before its value is looked at.
        if (seen[i]) return unplaced_error(duplicate_field(**key));
        if (auto r = in.enter_member(); !r) return r;
        const FieldDesc& f = desc.fields[i];
        if (auto r = f.read(in, record, f.context); !r) return r;
        seen[i] = true;
    }
    for (size_t i = 0; i < desc.fields.size(); ++i)
        if (desc.fields[i].presence == Presence::Required && !seen[i])
            return unplaced_error(missing_field(desc.fields[i].key));
    return {};
}

ParseResult<void> read_array_form(Source& in, const RecordDesc& desc, void* record) {
    for (size_t i = 0; i < desc.fields.size(); ++i) {
        auto more = in.next_element();
        if (!more) return more.error();
        const FieldDesc& f = desc.fields[i];
        if (!*more) {
            if (f.presence == Presence::Defaulted) continue;
            return unplaced_error(invalid_length(
                i, fmt::format("struct {} with {} elements", desc.type_name, desc.fields.size())));
        }
        if (auto r = f.read(in, record, f.context); !r) return r;
    }
    return {};
}

}  // namespace

ParseResult<void> read_record(Source& in, const RecordDesc& desc, void* record) {
    auto form = in.begin_record(desc.type_name);
    if (!form) return form.error();
    ParseResult<void> visited =
        *form == Source::Form::Object ? read_object_form(in, desc, record) : read_array_form(in, desc, record);
    return in.end(*form, std::move(visited));
}

ParseResult<void> ignore_field(Source& in, void*, const void*) {
    auto v = in.read_value();
    if (!v) return v.error();
    return {};
}

// ---------------------------------------------------------------------------
// Kinds

ParseResult<void> Reader<bool>::read(Source& in, bool& out) {
    auto b = in.read_bool();
    if (!b) return b.error();
    out = *b;
    return {};
}

ParseResult<void> Reader<std::string>::read(Source& in, std::string& out) {
    auto s = in.read_string();
    if (!s) return s.error();
    out = std::move(*s);
    return {};
}

ParseResult<void> Reader<float>::read(Source& in, float& out) {
    auto n = in.read_number("f32");
    if (!n) return n.error();
    out = to_f32(*n);
    return {};
}

ParseResult<void> Reader<double>::read(Source& in, double& out) {
    auto n = in.read_number("f64");
    if (!n) return n.error();
    out = n->as_double();
    return {};
}

ParseResult<void> Reader<Value>::read(Source& in, Value& out) {
    auto v = in.read_value();
    if (!v) return v.error();
    out = std::move(*v);
    return {};
}

ParseResult<uint64_t> read_unsigned(Source& in, std::string_view kind, uint64_t max) {
    auto n = in.read_number(kind);
    if (!n) return n.error();
    if (!n->is_integer()) return in.error_here(invalid_type(*n, kind));
    auto u = n->as_u64();
    if (!u || *u > max) return in.error_here(invalid_value(describe(*n), kind));
    return *u;
}

// ---------------------------------------------------------------------------
// JSON text

ParseError TextSource::invalid_type_ahead(std::string_view expected) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kExpectedValue);
    switch (*c) {
        case '[': return reader_.error(invalid_type_found("sequence", expected));
        case '{': return reader_.error(invalid_type_found("map", expected));
        case 'n':
        case 't':
        case 'f':
        case '"':
        case '-': break;
        default:
            if (!is_digit(*c)) return reader_.peek_error(reason::kExpectedValue);
    }
    auto v = reader_.read_value();
    if (!v) return v.error();
    return reader_.error(invalid_type(*v, expected));
}

ParseResult<bool> TextSource::read_bool() {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != 't' && *c != 'f') return invalid_type_ahead("a boolean");
    auto v = reader_.read_value();
    if (!v) return v.error();
    return v->as_bool();
}

ParseResult<std::string> TextSource::read_string() {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != '"') return invalid_type_ahead("a string");
    return reader_.read_string();
}

ParseResult<Value> TextSource::read_number(std::string_view expected) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != '-' && !is_digit(*c)) return invalid_type_ahead(expected);
    return reader_.read_value();
}

ParseResult<Value> TextSource::read_value() { return reader_.read_value(); }

ParseResult<bool> TextSource::read_null() {
    if (reader_.peek() != 'n') return false;
    auto v = reader_.read_value();
    if (!v) return v.error();
    return true;
}

ParseResult<size_t> TextSource::read_unit_variant(std::span<const std::string_view> names) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    auto name = [&]() -> ParseResult<size_t> {
        auto s = reader_.read_string();
        if (!s) return s.error();
        auto i = variant_index(*s, names);
        if (!i) return reader_.error(i.error().reason);  // placed after the name
        return i;
    };
    if (*c == '"') return name();
    if (*c != '{') return reader_.peek_error(reason::kExpectedValue);

    // {"name": null}: the name, its colon, the null, the closing brace.
    if (auto r = reader_.begin_object(); !r) return r.error();
    auto k = reader_.peek();
    if (!k) return reader_.peek_error(reason::kEofValue);
    if (*k != '"') return invalid_type_ahead("variant identifier");
    auto index = name();
    if (!index) return index;
    if (auto r = reader_.object_colon(); !r) return r.error();
    auto u = reader_.peek();
    if (!u) return reader_.peek_error(reason::kEofValue);
    if (*u != 'n') return invalid_type_ahead("unit");
    if (auto v = reader_.read_value(); !v) return v.error();
    auto close = reader_.peek();
    if (close != '}') return reader_.error(close ? reason::kExpectedValue : reason::kEofObject);
    if (auto r = reader_.end_object(); !r) return r.error();
    return index;
}

ParseResult<Source::Form> TextSource::begin_record(std::string_view type_name) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c == '{') {
        if (auto r = reader_.begin_object(); !r) return r.error();
        return Form::Object;
    }
    if (*c == '[') {
        if (auto r = reader_.begin_array(); !r) return r.error();
        return Form::Array;
    }
    return invalid_type_ahead(struct_expected(type_name));
}

ParseResult<void> TextSource::begin_list() {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != '[') return invalid_type_ahead("a sequence");
    return reader_.begin_array();
}

ParseResult<std::optional<std::string_view>> TextSource::next_key() {
    auto more = reader_.next_key_into(key_);
    if (!more) return more.error();
    if (!*more) return std::optional<std::string_view>();
    return std::optional<std::string_view>(key_);
}

ParseResult<void> TextSource::enter_member() { return reader_.object_colon(); }

ParseResult<void> TextSource::skip_member() {
    if (auto r = reader_.object_colon(); !r) return r;
    return reader_.skip_value();
}

ParseResult<bool> TextSource::next_element() { return reader_.next_element(); }

ParseResult<void> TextSource::end(Form form, ParseResult<void> visited) {
    if (!visited) {
        const ParseError& e = visited.error();
        if (e.line != 0) return visited;
        // The record's own errors (missing, duplicate, length) are placed
        // where the attempt to close the container stops.
        (void)(form == Form::Object ? reader_.end_object() : reader_.end_array());
        return reader_.error(e.reason);
    }
    return form == Form::Object ? reader_.end_object() : reader_.end_array();
}

ParseError TextSource::error_here(std::string reason) { return reader_.error(reason); }

// ---------------------------------------------------------------------------
// Parsed values

ParseResult<bool> ValueSource::read_bool() {
    if (!current_->is_bool()) return value_error(invalid_type(*current_, "a boolean"));
    return current_->as_bool();
}

ParseResult<std::string> ValueSource::read_string() {
    if (!current_->is_string()) return value_error(invalid_type(*current_, "a string"));
    return current_->as_string();
}

ParseResult<Value> ValueSource::read_number(std::string_view expected) {
    if (!current_->is_number()) return value_error(invalid_type(*current_, expected));
    return *current_;
}

ParseResult<Value> ValueSource::read_value() { return *current_; }

ParseResult<bool> ValueSource::read_null() { return current_->is_null(); }

ParseResult<size_t> ValueSource::read_unit_variant(std::span<const std::string_view> names) {
    const Value& v = *current_;
    if (v.is_string()) return variant_index(v.as_string(), names);
    if (!v.is_object()) return value_error(invalid_type(v, "string or map"));
    const Object& o = v.as_object();
    if (o.size() != 1) return value_error(invalid_value("map", "map with a single key"));
    auto index = variant_index(o.entry(0).first, names);
    if (!index) return index;
    if (!o.entry(0).second.is_null()) return value_error(invalid_type(o.entry(0).second, "unit"));
    return index;
}

ParseResult<Source::Form> ValueSource::begin_record(std::string_view type_name) {
    if (!current_->is_object() && !current_->is_array())
        return value_error(invalid_type(*current_, struct_expected(type_name)));
    frames_.push_back({current_, 0});
    return current_->is_object() ? Form::Object : Form::Array;
}

ParseResult<void> ValueSource::begin_list() {
    if (!current_->is_array()) return value_error(invalid_type(*current_, "a sequence"));
    frames_.push_back({current_, 0});
    return {};
}

ParseResult<std::optional<std::string_view>> ValueSource::next_key() {
    Frame& f = frames_.back();
    const Object& o = f.container->as_object();
    if (f.next == o.size()) return std::optional<std::string_view>();
    const auto& [key, value] = o.entry(f.next++);
    member_ = &value;
    return std::optional<std::string_view>(key);
}

ParseResult<void> ValueSource::enter_member() {
    current_ = member_;
    return {};
}

ParseResult<void> ValueSource::skip_member() { return {}; }

ParseResult<bool> ValueSource::next_element() {
    Frame& f = frames_.back();
    const Array& a = f.container->as_array();
    if (f.next == a.size()) return false;
    current_ = &a[f.next++];
    return true;
}

ParseResult<void> ValueSource::end(Form form, ParseResult<void> visited) {
    const Frame f = frames_.back();
    frames_.pop_back();
    current_ = f.container;
    if (!visited) return visited;
    if (form == Form::Array && f.next < f.container->as_array().size())
        return value_error(invalid_length(f.container->as_array().size(), "fewer elements in array"));
    return {};
}

ParseError ValueSource::error_here(std::string reason) { return value_error(std::move(reason)); }

// ---------------------------------------------------------------------------
// Single values of a parsed document

ReadResult<bool> read_bool(const Value& v) { return from_value<bool>(v); }
ReadResult<uint16_t> read_u16(const Value& v) { return from_value<uint16_t>(v); }
ReadResult<uint64_t> read_u64(const Value& v) { return from_value<uint64_t>(v); }
ReadResult<float> read_f32(const Value& v) { return from_value<float>(v); }
ReadResult<double> read_f64(const Value& v) { return from_value<double>(v); }
ReadResult<std::string> read_string(const Value& v) { return from_value<std::string>(v); }
ReadResult<std::optional<std::string>> read_optional_string(const Value& v) {
    return from_value<std::optional<std::string>>(v);
}
ReadResult<std::vector<std::string>> read_string_list(const Value& v) { return from_value<std::vector<std::string>>(v); }

ReadResult<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names) {
    ValueSource source(v);
    auto i = source.read_unit_variant(names);
    if (!i) return read_error(i.error().message);
    return *i;
}

}  // namespace json
