// The record engine, its two sources and the shared reader messages.
#include "platform/json/record.h"

#include "platform/core/utf8.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/json/writer.h"

namespace json {
namespace {

bool record_is_digit(char c) { return c >= '0' && c <= '9'; }

std::string struct_expected(std::string_view type_name) { return fmt::format("struct {}", type_name); }

// The nearest 32-bit float. Converting a double beyond the float range is
// undefined in C++; round it the IEEE way: up to half a unit above the
// largest float still gives that float (the tie goes to the infinity,
// whose "mantissa" is even). Integers convert directly, without rounding
// twice through a double.
float to_f32(const Value& n) {
    if (n.is_integer()) {
        // A negative integer is read as signed and any other as unsigned, so values from 2^63 to
        // 2^64-1 convert too. Both dereferences rest on this split.
        if (n.is_negative()) return static_cast<float>(*n.as_i64());
        return static_cast<float>(*n.as_u64());
    }
    const double d = n.as_double();
    const float big = std::numeric_limits<float>::max();
    if (std::fabs(d) > static_cast<double>(big)) {
        // The largest float is 2^128 - 2^104 and floats there lie 2^104 apart, so half a step
        // above it is 2^128 - 2^103, which a double holds exactly. 3.4028235e38 is just above the
        // largest float but below the tie and gives that float; 1e39 gives infinity and -1e39
        // negative infinity. NaN fails the comparison above and goes through the plain cast.
        const double tie = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float r = std::fabs(d) < tie ? big : std::numeric_limits<float>::infinity();
        return d < 0 ? -r : r;
    }
    return static_cast<float>(d);
}

// Compares exactly, in order, and returns the position of the first match, so callers can use the
// result as an index into the table the names came from. The error has no place in the text; a
// source that reads text has to add one.
ParseResult<size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return unplaced_error(unknown_variant(name, names));
}

// Makes an error that carries a reason but no place. Tree sources use it throughout, since a node
// does not know where in a text it came from.
ParseError value_error(std::string reason) { return unplaced_error(std::move(reason)); }

}  // namespace

// ---------------------------------------------------------------------------
// Messages

std::string quote_for_message(std::string_view s) { return platform::quoted_text(s); }

// Names what was found, for error messages. Scalars show their value, as in "integer `7`" or
// "boolean `true`"; arrays and objects are named by kind alone, so a large container cannot swell
// a message.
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

// Takes the description ready-made, for callers that have no Value to describe: a text source that
// has only seen a '[', or a variant given by its name alone.
std::string invalid_type_found(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(size_t count, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", count, expected);
}

// The wording follows the number of names: with `a` and `b` the message ends in "expected `a` or
// `b`", with three names in "expected one of `a`, `b`, `c`". An empty list has its own sentence.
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

// Keys mostly come in declaration order: the field after the last one
// found is tried first.
long field_index(const RecordDesc& desc, std::string_view key, size_t hint) {
    // After the last declared field has been read the hint equals the number of fields, so it must
    // be checked against the size before it is used as an index.
    if (hint < desc.fields.size() && desc.fields[hint].key == key) return static_cast<long>(hint);
    // A key out of order costs one scan over the fields. -1 means the record has no such key,
    // which the caller treats as a member to skip and not as an error.
    for (size_t i = 0; i < desc.fields.size(); ++i)
        if (desc.fields[i].key == key) return static_cast<long>(i);
    return -1;
}

// Which fields a record has read: bits on the stack for up to 64 fields.
class SeenFields {
public:
    explicit SeenFields(size_t n) {
        if (n > 64) many_.assign(n, false);
    }
    // An empty `many_` is the sign that the bits are in use. That holds because the vector is only
    // filled for more than 64 fields, which also keeps the shift below 64, where it is defined.
    bool test(size_t i) const { return many_.empty() ? (bits_ >> i & 1) != 0 : many_[i]; }
    void set(size_t i) {
        if (many_.empty()) bits_ |= uint64_t{1} << i;
        else many_[i] = true;
    }

private:
    uint64_t bits_ = 0;
    std::vector<bool> many_;
};

// Reads members until the source reports no further key. The caller must have opened the container
// and must pass the result to `end`, which closes it and, for text, gives a place to errors made
// here. On failure the record may be left partly filled.
ParseResult<void> read_object_form(Source& in, const RecordDesc& desc, void* record) {
    SeenFields seen(desc.fields.size());
    size_t hint = 0;
    while (true) {
        auto key = in.next_key();
        if (!key) return key.error();
        if (!*key) break;
        const long i = field_index(desc, **key, hint);
        // Unknown keys are passed over and not recorded, so an unknown key may even repeat without
        // an error.
        if (i < 0) {
            if (auto r = in.skip_member(); !r) return r;
            continue;
        }
        // Refused before its value is looked at.
        if (seen.test(i)) return unplaced_error(duplicate_field(**key));
        // This must come between the key and the field's read: a text source takes the ':' here,
        // and a tree source moves from the container to the member's value. Without it the field
        // would be read from the wrong place.
        if (auto r = in.enter_member(); !r) return r;
        const FieldDesc& f = desc.fields[i];
        if (auto r = f.read(in, record, f.context); !r) return r;
        seen.set(i);
        // With fields a, b, c, reading b (i = 1) sets the hint to 2, so c is tried first for the
        // next key.
        hint = static_cast<size_t>(i) + 1;
    }
    // Only after the last key is it known what is missing. The first required field in declaration
    // order that was not seen is reported; fields with another presence keep whatever the record
    // already held.
    for (size_t i = 0; i < desc.fields.size(); ++i)
        if (desc.fields[i].presence == Presence::Required && !seen.test(i))
            return unplaced_error(missing_field(desc.fields[i].key));
    return {};
}

// Elements are matched to fields by position, so the order of `desc.fields` is part of the
// accepted format: moving a field changes what an array means.
ParseResult<void> read_array_form(Source& in, const RecordDesc& desc, void* record) {
    for (size_t i = 0; i < desc.fields.size(); ++i) {
        auto more = in.next_element();
        if (!more) return more.error();
        const FieldDesc& f = desc.fields[i];
        if (!*more) {
            // Once the elements have run out, each remaining field asks again and defaulted ones
            // are left as they are. The first field of another presence ends the read, with its
            // index as the length: two required fields and `[1]` give "invalid length 1, expected
            // struct T with 2 elements".
            if (f.presence == Presence::Defaulted) continue;
            const size_t n = desc.fields.size();
            return unplaced_error(
                invalid_length(i, fmt::format("struct {} with {} element{}", desc.type_name, n, n == 1 ? "" : "s")));
        }
        if (auto r = f.read(in, record, f.context); !r) return r;
    }
    // Elements beyond the last field are not looked at here; finding them is left to `end`.
    return {};
}

}  // namespace

// Opens the container, reads it in the form the source found, and closes it. `end` is called even
// when reading failed, because a tree source must drop its frame and a text source must place the
// error. When `begin_record` fails nothing was opened, so `end` is not called.
ParseResult<void> read_record(Source& in, const RecordDesc& desc, void* record) {
    auto form = in.begin_record(desc.type_name);
    if (!form) return form.error();
    ParseResult<void> visited =
        *form == Source::Form::Object ? read_object_form(in, desc, record) : read_array_form(in, desc, record);
    return in.end(*form, std::move(visited));
}

namespace {

// `bare` says the variant stood as a name alone. That suits a unit variant; the other two kinds
// need data and refuse it. A unit variant written with data must have null as its data, which
// `read_unit` checks.
ParseResult<void> read_payload(Source& in, const VariantDesc& v, bool bare, void* target) {
    switch (v.payload) {
        case Payload::Unit: return bare ? ParseResult<void>() : in.read_unit();
        case Payload::Newtype:
            if (bare) return in.error_here(invalid_type_found("unit variant", "newtype variant"));
            return v.newtype.read(in, target, v.newtype.context);
        case Payload::Struct: {
            if (bare) return in.error_here(invalid_type_found("unit variant", "struct variant"));
            auto form = in.begin_struct_variant(v.fields->type_name);
            if (!form) return form.error();
            ParseResult<void> visited = *form == Source::Form::Object ? read_object_form(in, *v.fields, target)
                                                                      : read_array_form(in, *v.fields, target);
            // Pairs with `begin_struct_variant` as in `read_record`, and closes only the payload's
            // own container. The object around the variant's name is closed by `end_variant` in
            // the caller.
            return in.end(*form, std::move(visited));
        }
    }
    return {};
}

}  // namespace

ParseResult<void> read_enum(Source& in, const EnumDesc& desc, void* out) {
    std::vector<std::string_view> names;
    // Names are only looked up on the stack when the table is small enough.
    std::string_view small[32];
    std::span<const std::string_view> name_span;
    // Both branches list the names in table order, so the index that the source returns is also
    // the index into `desc.variants`. Up to 32 names go in the local array; 33 or more go in the
    // vector.
    if (desc.variants.size() <= std::size(small)) {
        for (size_t i = 0; i < desc.variants.size(); ++i) small[i] = desc.variants[i].name;
        name_span = std::span<const std::string_view>(small, desc.variants.size());
    } else {
        for (const VariantDesc& v : desc.variants) names.push_back(v.name);
        name_span = names;
    }
    auto head = in.begin_variant(name_span);
    if (!head) return head.error();
    const VariantDesc& v = desc.variants[head->index];
    // `select` is told the variant before the payload is read and gives the address the payload is
    // read into, so `out` has already been handed to it if the payload then fails.
    void* target = desc.select(out, head->index);
    // The payload is read while the argument is evaluated, before `end_variant` runs. Its result
    // is passed on whether good or bad, so that the source can undo what `begin_variant` set up.
    return in.end_variant(head->bare, read_payload(in, v, head->bare, target));
}

// With the limit at the largest 64-bit value the range check refuses nothing by size; what remains
// refused are fractions and negative numbers. `out` is written only on success.
ParseResult<void> read_index(Source& in, uint64_t& out) {
    auto n = read_unsigned(in, kIndexKind, UINT64_MAX);
    if (!n) return n.error();
    out = *n;
    return {};
}

// A variant without data is the variant-with-data reading whose data must
// be unit, on every source.
ParseResult<size_t> Source::read_unit_variant(std::span<const std::string_view> names) {
    auto head = begin_variant(names);
    if (!head) return head.error();
    // A bare name opened nothing, so there is nothing to end. `"a"` and `{"a":null}` thus give the
    // same index.
    if (head->bare) return head->index;
    if (auto r = end_variant(false, read_unit()); !r) return r.error();
    return head->index;
}

// Has the signature of a field's read function, and consumes the value without touching the
// record. It builds the value first, so it is stricter than skipping an unknown key in text: 1e400
// is refused here but passes there.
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
    // A number past the float range becomes an infinity here, not an error.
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

// Separates a wrong type from a wrong value. 2.0 is a floating point number even though it is
// whole, and gives "invalid type"; with a `max` of 255, 300 gives "invalid value: integer `300`".
// An integer without an unsigned form takes the second path too, and is tested for before the
// dereference.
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
    // Called when the next byte cannot begin the expected type, so it returns an error on every
    // path. Containers are named from their bracket without being read. Scalars are read so that
    // the message can show them: `12` where a boolean is due gives "invalid type: integer `12`,
    // expected a boolean". A malformed scalar gives its own syntax error instead.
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
            // Digits join the cases above and go on to be read. Any other byte cannot start a JSON
            // value, which is a syntax error and not a type mismatch.
            if (!record_is_digit(*c)) return reader_.peek_error(reason::kExpectedValue);
    }
    auto v = reader_.read_value();
    if (!v) return v.error();
    return reader_.error(invalid_type(*v, expected));
}

ParseResult<bool> TextSource::read_bool() {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != 't' && *c != 'f') return invalid_type_ahead("a boolean");
    // From a 't' or 'f' the reader can only return a boolean or fail, so `as_bool` below needs no
    // type check.
    auto v = reader_.read_value();
    if (!v) return v.error();
    return v->as_bool();
}

ParseResult<std::string> TextSource::read_string(std::string_view expected) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != '"') return invalid_type_ahead(expected);
    return reader_.read_string();
}

ParseResult<Value> TextSource::read_number(std::string_view expected) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != '-' && !record_is_digit(*c)) return invalid_type_ahead(expected);
    return reader_.read_value();
}

ParseResult<Value> TextSource::read_value() { return reader_.read_value(); }

// Containers are walked through the reader, so their nesting counts
// against its limit, and every member is kept as it stands.
ParseResult<Buffered> TextSource::read_buffered() {
    auto c = reader_.peek();
    // At the end of the text `c` is empty and equals neither bracket, so control reaches
    // `read_value` at the bottom, which reports the failure.
    if (c == '[') {
        if (auto r = reader_.begin_array(); !r) return r.error();
        std::vector<Buffered> elements;
        while (true) {
            auto more = reader_.next_element();
            if (!more) return more.error();
            if (!*more) break;
            auto e = read_buffered();
            if (!e) return e;
            elements.push_back(std::move(*e));
        }
        if (auto r = reader_.end_array(); !r) return r.error();
        return Buffered::array(std::move(elements));
    }
    if (c == '{') {
        if (auto r = reader_.begin_object(); !r) return r.error();
        std::vector<Buffered::Member> members;
        while (true) {
            auto key = reader_.next_key();
            if (!key) return key.error();
            if (!*key) break;
            auto e = read_buffered();
            if (!e) return e;
            // Keys are not compared with earlier ones: `{"a":1,"a":2}` hands on two members, where
            // building a Value would keep one.
            members.emplace_back(std::move(**key), std::move(*e));
        }
        if (auto r = reader_.end_object(); !r) return r.error();
        return Buffered::object(std::move(members));
    }
    auto v = reader_.read_value();
    if (!v) return v.error();
    return Buffered::scalar(std::move(*v));
}

// False means that nothing but white space was passed, so the caller can go on to read the value
// as another type. A word that starts with 'n' but is not null is an error.
ParseResult<bool> TextSource::read_null() {
    if (reader_.peek() != 'n') return false;
    auto v = reader_.read_value();
    if (!v) return v.error();
    return true;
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

ParseResult<void> TextSource::begin_container(char open, std::string_view expected) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != open) return invalid_type_ahead(expected);
    return open == '[' ? reader_.begin_array() : reader_.begin_object();
}

ParseResult<void> TextSource::begin_sequence(std::string_view expected) { return begin_container('[', expected); }
ParseResult<void> TextSource::begin_map(std::string_view expected) { return begin_container('{', expected); }

// Accepts `"name"`, or an object whose first key is the name. In the second case the reader is
// left just after the ':', with the data next and the '}' still to be taken by `end_variant`.
ParseResult<Source::VariantHead> TextSource::begin_variant(std::span<const std::string_view> names) {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    auto name = [&]() -> ParseResult<size_t> {
        auto s = reader_.read_string();
        if (!s) return s.error();
        auto i = variant_index(*s, names);
        // The lookup's error has no place, so only its reason is kept and the reader adds the
        // position just after the name.
        if (!i) return reader_.error(i.error().reason);
        return i;
    };
    if (*c == '"') {
        auto i = name();
        if (!i) return i.error();
        return VariantHead{*i, true};
    }
    if (*c != '{') return reader_.peek_error(reason::kExpectedValue);
    if (auto r = reader_.begin_object(); !r) return r.error();
    auto k = reader_.peek();
    if (!k) return reader_.peek_error(reason::kEofValue);
    // For `{}` the byte here is '}', which `invalid_type_ahead` turns into "expected value".
    if (*k != '"') return invalid_type_ahead("variant identifier");
    auto i = name();
    if (!i) return i.error();
    if (auto r = reader_.object_colon(); !r) return r.error();
    return VariantHead{*i, false};
}

ParseResult<void> TextSource::end_variant(bool bare, ParseResult<void> visited) {
    // A failed payload goes back unchanged, and a bare name has no '}' to take.
    if (!visited || bare) return visited;
    auto close = reader_.peek();
    // The object may hold just the one member, so a ',' after the data is refused here as
    // "expected value".
    if (close != '}') return reader_.error(close ? reason::kExpectedValue : reason::kEofObject);
    return reader_.end_object();
}

ParseResult<void> TextSource::read_unit() {
    auto c = reader_.peek();
    if (!c) return reader_.peek_error(reason::kEofValue);
    if (*c != 'n') return invalid_type_ahead("unit");
    auto v = reader_.read_value();
    if (!v) return v.error();
    return {};
}

// In text a struct variant may be written as an object or as an array, just like a record. The
// tree sources accept the object alone.
ParseResult<Source::Form> TextSource::begin_struct_variant(std::string_view type_name) {
    return begin_record(type_name);
}

ParseResult<std::optional<std::string_view>> TextSource::next_key() {
    auto more = reader_.next_key_into(key_);
    if (!more) return more.error();
    if (!*more) return std::optional<std::string_view>();
    // The view points into `key_`, which the next call overwrites, including calls made while a
    // nested record is read. A caller must finish with the key before it reads the member's value.
    return std::optional<std::string_view>(key_);
}

// The ':' is left until here so that a duplicate key is refused before anything after it is
// examined.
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
// Trees: parsed values and buffered copies

namespace {

// The scalar a node holds; none for arrays and objects.
const Value* scalar_of(const Value& v) { return v.is_array() || v.is_object() ? nullptr : &v; }
const Value* scalar_of(const Buffered& b) { return b.kind() == Buffered::Kind::Scalar ? &b.value() : nullptr; }

// These pairs of overloads give both node types the same small interface, so that `TreeSource`
// needs only one body for each method.
bool is_array(const Value& v) { return v.is_array(); }
bool is_array(const Buffered& b) { return b.is_array(); }
bool is_object(const Value& v) { return v.is_object(); }
bool is_object(const Buffered& b) { return b.is_object(); }

size_t element_count(const Value& v) { return v.as_array().size(); }
size_t element_count(const Buffered& b) { return b.elements().size(); }
const Value& element(const Value& v, size_t i) { return v.as_array()[i]; }
const Buffered& element(const Buffered& b, size_t i) { return b.elements()[i]; }

size_t member_count(const Value& v) { return v.as_object().size(); }
size_t member_count(const Buffered& b) { return b.members().size(); }
// Key and value are handed out as a view and a pointer, not as copies, so the tree must stay alive
// and unchanged while a source walks it.
std::pair<std::string_view, const Value*> member(const Value& v, size_t i) {
    const auto& [key, value] = v.as_object().entry(i);
    return {key, &value};
}
std::pair<std::string_view, const Buffered*> member(const Buffered& b, size_t i) {
    const auto& [key, value] = b.members()[i];
    return {key, &value};
}

Value value_of(const Value& v) { return v; }
Value value_of(const Buffered& b) { return b.to_value(); }
Buffered buffered_of(const Value& v) { return Buffered::of(v); }
Buffered buffered_of(const Buffered& b) { return b; }

// An array holding more elements than the record took.
std::string leftover_elements(const Value& array, size_t) {
    return invalid_length(array.as_array().size(), "fewer elements in array");
}
// The two trees word this differently. With 3 elements of which 2 were taken, a Value gives
// "invalid length 3, expected fewer elements in array" and a buffered copy "invalid length 3,
// expected 2 elements in sequence".
std::string leftover_elements(const Buffered& array, size_t taken) {
    return invalid_length(array.elements().size(),
                          taken == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", taken));
}

}  // namespace

std::string describe(const Buffered& b) {
    if (const Value* s = scalar_of(b)) return describe(*s);
    return b.is_array() ? "sequence" : "map";
}

// Reading a scalar examines the node at `current_` and leaves it there, so the same node can be
// read again as another type. Moving on is done by `next_element` and `enter_member`.
template <class Node>
ParseResult<bool> TreeSource<Node>::read_bool() {
    const Value* s = scalar_of(*current_);
    if (!s || !s->is_bool()) return value_error(invalid_type_found(describe(*current_), "a boolean"));
    return s->as_bool();
}

template <class Node>
ParseResult<std::string> TreeSource<Node>::read_string(std::string_view expected) {
    const Value* s = scalar_of(*current_);
    if (!s || !s->is_string()) return value_error(invalid_type_found(describe(*current_), expected));
    return s->as_string();
}

template <class Node>
ParseResult<Value> TreeSource<Node>::read_number(std::string_view expected) {
    const Value* s = scalar_of(*current_);
    if (!s || !s->is_number()) return value_error(invalid_type_found(describe(*current_), expected));
    return *s;
}

template <class Node>
ParseResult<Value> TreeSource<Node>::read_value() {
    return value_of(*current_);
}

template <class Node>
ParseResult<Buffered> TreeSource<Node>::read_buffered() {
    return buffered_of(*current_);
}

template <class Node>
ParseResult<bool> TreeSource<Node>::read_null() {
    const Value* s = scalar_of(*current_);
    return s && s->is_null();
}

template <class Node>
ParseResult<Source::Form> TreeSource<Node>::begin_record(std::string_view type_name) {
    if (!is_object(*current_) && !is_array(*current_))
        return value_error(invalid_type_found(describe(*current_), struct_expected(type_name)));
    // The frame is pushed only after the type check, so a failed begin leaves nothing to undo and
    // must not be followed by `end`.
    frames_.push_back({current_, 0});
    return is_object(*current_) ? Form::Object : Form::Array;
}

template <class Node>
ParseResult<void> TreeSource<Node>::begin_sequence(std::string_view expected) {
    if (!is_array(*current_)) return value_error(invalid_type_found(describe(*current_), expected));
    frames_.push_back({current_, 0});
    return {};
}

template <class Node>
ParseResult<void> TreeSource<Node>::begin_map(std::string_view expected) {
    if (!is_object(*current_)) return value_error(invalid_type_found(describe(*current_), expected));
    frames_.push_back({current_, 0});
    return {};
}

template <class Node>
ParseResult<Source::VariantHead> TreeSource<Node>::begin_variant(std::span<const std::string_view> names) {
    const Node& v = *current_;
    const Value* s = scalar_of(v);
    if (s && s->is_string()) {
        auto i = variant_index(s->as_string(), names);
        if (!i) return i.error();
        return VariantHead{*i, true};
    }
    if (!is_object(v)) return value_error(invalid_type_found(describe(v), "string or map"));
    // Both `{}` and an object with two or more members are refused here, which makes taking member
    // 0 below valid.
    if (member_count(v) != 1) return value_error(invalid_value("map", "map with a single key"));
    const auto [name, data] = member(v, 0);
    auto i = variant_index(name, names);
    if (!i) return i.error();
    // Pushed only once the name is known to be valid, so the error returns above leave the frames
    // as they were. The frame remembers the node to return to, while `current_` moves to the
    // variant's data.
    frames_.push_back({current_, 1});
    current_ = data;
    return VariantHead{*i, false};
}

template <class Node>
ParseResult<void> TreeSource<Node>::end_variant(bool bare, ParseResult<void> visited) {
    // Only the object form pushed a frame. It is popped whether or not the payload was read
    // successfully, otherwise the enclosing container would go on with the wrong frame.
    if (!bare) {
        current_ = frames_.back().container;
        frames_.pop_back();
    }
    return visited;
}

template <class Node>
ParseResult<void> TreeSource<Node>::read_unit() {
    const Value* s = scalar_of(*current_);
    if (!s || !s->is_null()) return value_error(invalid_type_found(describe(*current_), "unit"));
    return {};
}

template <class Node>
ParseResult<Source::Form> TreeSource<Node>::begin_struct_variant(std::string_view) {
    if (!is_object(*current_)) return value_error(invalid_type_found(describe(*current_), "struct variant"));
    frames_.push_back({current_, 0});
    return Form::Object;
}

template <class Node>
ParseResult<std::optional<std::string_view>> TreeSource<Node>::next_key() {
    Frame& f = frames_.back();
    if (f.next == member_count(*f.container)) return std::optional<std::string_view>();
    const auto [key, value] = member(*f.container, f.next++);
    // The value is only remembered here. `current_` stays put until `enter_member`, so the engine
    // can still refuse or skip the member.
    member_ = value;
    return std::optional<std::string_view>(key);
}

template <class Node>
ParseResult<void> TreeSource<Node>::enter_member() {
    current_ = member_;
    return {};
}

template <class Node>
ParseResult<void> TreeSource<Node>::skip_member() {
    // Nothing to do: `next_key` has already stepped the frame past this member.
    return {};
}

template <class Node>
ParseResult<bool> TreeSource<Node>::next_element() {
    Frame& f = frames_.back();
    if (f.next == element_count(*f.container)) return false;
    // Progress is kept in the frame and not in `current_`, so a nested read that moves `current_`
    // does not disturb the walk over this array.
    current_ = &element(*f.container, f.next++);
    return true;
}

template <class Node>
ParseResult<void> TreeSource<Node>::end(Form form, ParseResult<void> visited) {
    // Copied, not referenced, because the pop on the next line destroys the original while its
    // fields are still needed.
    const Frame f = frames_.back();
    frames_.pop_back();
    current_ = f.container;
    if (!visited) return visited;
    // Checked only after a successful read, so an earlier error is not replaced. Objects need no
    // such check, since their members are walked until none is left.
    if (form == Form::Array && f.next < element_count(*f.container))
        return value_error(leftover_elements(*f.container, f.next));
    return {};
}

template <class Node>
ParseError TreeSource<Node>::error_here(std::string reason) {
    return value_error(std::move(reason));
}

// The method bodies are in this source file, so other files can link only against the node types
// instantiated here. A new node type needs its own line and its own overloads of the helpers
// above.
template class TreeSource<Value>;
template class TreeSource<Buffered>;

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
    // The message alone is passed on; a tree source has no line or column to add to it.
    if (!i) return read_error(i.error().message);
    return *i;
}

}  // namespace json
