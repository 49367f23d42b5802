// Reading typed records, the one set of rules every record of the program
// is read by (settings, theme documents, project metadata, collaboration
// records), from JSON text or from a parsed value.
//
// A record is declared once as a table of its fields (`RecordDesc`): each
// field's key, its presence (required, optional or defaulted) and its kind,
// the C++ type of its member (`Reader<T>`). One engine (`read_record`) reads
// such a table from any `Source`:
//   - `TextSource`, JSON text at a `TextReader`'s place: streaming, so a
//     repeated known key fails before its value is read, an unknown key's
//     value is skipped without building it (and without counting against
//     the nesting limit), and every error carries " at line L column C";
//   - `ValueSource`, a parsed `Value`: the same rules, errors without place;
//   - `BufferedSource`, a `Buffered` copy of a value read ahead (a value
//     that is looked at before it is known how to read it): the rules of a
//     parsed value, but repeated keys are still there to be refused.
//
// Object form: members by exact key in document order, unknown keys
// skipped, a known key twice is "duplicate field `k`", after the object the
// first required field missing in declaration order is "missing field `k`".
// Positional form: an array of the fields in declaration order; a defaulted
// field may be left out at the end, any other field missing is "invalid
// length N, expected struct T with M elements", elements past the last
// field are "trailing characters" in text and "invalid length L, expected
// fewer elements in array" in a value. The shared texts:
//   invalid type: boolean `true`, expected f32
//   invalid value: integer `70000`, expected u16
//   unknown variant `linux`, expected `macos` or `windows`
// Readers return the first error; nothing of a half-read record survives.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace json {

template <class T>
using ReadResult = platform::Result<T>;

// ---------------------------------------------------------------------------
// Messages

// What a message calls a value it met: "null", "boolean `true`",
// "integer `-1`", "floating point `8080.0`", "string \"8080\"", "sequence",
// "map".
std::string describe(const Value& v);
std::string describe(const Buffered& b);
// A text as messages quote it: in double quotes, with quotes, backslashes
// and control characters escaped.
std::string quote_for_message(std::string_view s);

std::string invalid_type(const Value& found, std::string_view expected);
// `found` is a description such as describe() gives ("map").
std::string invalid_type_found(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t count, std::string_view expected);
std::string unknown_variant(std::string_view got, std::span<const std::string_view> names);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

inline platform::Error read_error(std::string message) { return platform::Error{std::move(message)}; }

// An error that the record or list around it places: at the point where
// that container's reading ended (text), or nowhere (value).
inline ParseError unplaced_error(std::string reason) { return ParseError{reason, std::move(reason), 0, 0}; }

// ---------------------------------------------------------------------------
// Sources

class Source {
public:
    enum class Form : uint8_t { Object, Array };

    virtual ~Source() = default;

    // The value at the current place. Each fails with the type message
    // naming `expected` (or its fixed expected text) for any other value.
    virtual ParseResult<bool> read_bool() = 0;            // "a boolean"
    // A string; `expected` names the kind in the type message.
    virtual ParseResult<std::string> read_string(std::string_view expected = "a string") = 0;
    // A number as read: integers apart from floats.
    virtual ParseResult<Value> read_number(std::string_view expected) = 0;
    // Any value, whole.
    virtual ParseResult<Value> read_value() = 0;
    // Any value, whole, as its text gave it (repeated keys kept). From text
    // its nesting counts against the reader's limit.
    virtual ParseResult<Buffered> read_buffered() = 0;
    // Takes a null and says so; anything else is left in place.
    virtual ParseResult<bool> read_null() = 0;
    // An externally tagged variant without data: its name as a string, or
    // an object whose one key is the name and whose value is null. Gives
    // the index of the name in `names`.
    ParseResult<size_t> read_unit_variant(std::span<const std::string_view> names);

    // Containers. `begin_record` takes an object or an array (else the
    // type message expecting "struct <type_name>"), `begin_list` an array
    // (expecting "a sequence"). In object form `next_key` gives each key in
    // turn, then the caller either reads the member (`enter_member`, then a
    // read at the current place) or skips it (`skip_member`). In array form
    // `next_element` says whether an element follows and makes it current.
    // `end` closes the container begun last; it passes on the error of the
    // reading in between (`visited`), placing an unplaced one.
    virtual ParseResult<Form> begin_record(std::string_view type_name) = 0;
    ParseResult<void> begin_list() { return begin_sequence("a sequence"); }
    // An array read as a list or a tuple (else the type message expecting
    // `expected`), and an object read as a map (likewise).
    virtual ParseResult<void> begin_sequence(std::string_view expected) = 0;
    virtual ParseResult<void> begin_map(std::string_view expected) = 0;

    // Externally tagged variants that may carry data. `begin_variant`
    // takes the variant's name (a string: `bare`) or a one-key object,
    // whose value becomes the current place; `end_variant` closes it. A
    // unit variant's data must be null (`read_unit`, "unit"). A struct
    // variant's data is a record (`begin_struct_variant`): parsed values
    // take it as an object only ("struct variant"), JSON text as an object
    // or an array ("struct variant Condition::Between").
    struct VariantHead {
        size_t index = 0;
        bool bare = false;
    };
    virtual ParseResult<VariantHead> begin_variant(std::span<const std::string_view> names) = 0;
    virtual ParseResult<void> end_variant(bool bare, ParseResult<void> visited) = 0;
    virtual ParseResult<void> read_unit() = 0;
    virtual ParseResult<Form> begin_struct_variant(std::string_view type_name) = 0;
    // The key stays valid until the next call.
    virtual ParseResult<std::optional<std::string_view>> next_key() = 0;
    virtual ParseResult<void> enter_member() = 0;
    virtual ParseResult<void> skip_member() = 0;
    virtual ParseResult<bool> next_element() = 0;
    virtual ParseResult<void> end(Form form, ParseResult<void> visited) = 0;

    // An error about the value just read (a number out of its kind's
    // range), placed right after it in text.
    virtual ParseError error_here(std::string reason) = 0;
};

// JSON text at the place of `reader`.
class TextSource final : public Source {
public:
    explicit TextSource(TextReader& reader) : reader_(reader) {}

    ParseResult<bool> read_bool() override;
    ParseResult<std::string> read_string(std::string_view expected = "a string") override;
    ParseResult<Value> read_number(std::string_view expected) override;
    ParseResult<Value> read_value() override;
    ParseResult<Buffered> read_buffered() override;
    ParseResult<bool> read_null() override;
    ParseResult<Form> begin_record(std::string_view type_name) override;
    ParseResult<void> begin_sequence(std::string_view expected) override;
    ParseResult<void> begin_map(std::string_view expected) override;
    ParseResult<VariantHead> begin_variant(std::span<const std::string_view> names) override;
    ParseResult<void> end_variant(bool bare, ParseResult<void> visited) override;
    ParseResult<void> read_unit() override;
    ParseResult<Form> begin_struct_variant(std::string_view type_name) override;
    ParseResult<std::optional<std::string_view>> next_key() override;
    ParseResult<void> enter_member() override;
    ParseResult<void> skip_member() override;
    ParseResult<bool> next_element() override;
    ParseResult<void> end(Form form, ParseResult<void> visited) override;
    ParseError error_here(std::string reason) override;

private:
    // The type message for the value ahead: a scalar is read first (and
    // its own syntax errors win), a container is described unread.
    ParseError invalid_type_ahead(std::string_view expected);
    // An array ('[') or an object ('{'), else the type message.
    ParseResult<void> begin_container(char open, std::string_view expected);

    TextReader& reader_;
    std::string key_;
};

// A tree of values: a parsed `Value`, or a `Buffered` copy of a value. The
// source walks into it and never changes it; errors carry no place.
//   ValueSource     a parsed value: each key once (the last of a repeated
//                   key won when the text was parsed); elements left over
//                   past a record's fields are "invalid length L, expected
//                   fewer elements in array".
//   BufferedSource  a buffered copy: repeated keys kept, so a record still
//                   refuses them; elements left over are "invalid length L,
//                   expected N elements in sequence", N being the elements
//                   the record took.
template <class Node>
class TreeSource final : public Source {
public:
    explicit TreeSource(const Node& root) : current_(&root) {}

    ParseResult<bool> read_bool() override;
    ParseResult<std::string> read_string(std::string_view expected = "a string") override;
    ParseResult<Value> read_number(std::string_view expected) override;
    ParseResult<Value> read_value() override;
    ParseResult<Buffered> read_buffered() override;
    ParseResult<bool> read_null() override;
    ParseResult<Form> begin_record(std::string_view type_name) override;
    ParseResult<void> begin_sequence(std::string_view expected) override;
    ParseResult<void> begin_map(std::string_view expected) override;
    ParseResult<VariantHead> begin_variant(std::span<const std::string_view> names) override;
    ParseResult<void> end_variant(bool bare, ParseResult<void> visited) override;
    ParseResult<void> read_unit() override;
    ParseResult<Form> begin_struct_variant(std::string_view type_name) override;
    ParseResult<std::optional<std::string_view>> next_key() override;
    ParseResult<void> enter_member() override;
    ParseResult<void> skip_member() override;
    ParseResult<bool> next_element() override;
    ParseResult<void> end(Form form, ParseResult<void> visited) override;
    ParseError error_here(std::string reason) override;

private:
    struct Frame {
        const Node* container;
        size_t next;
    };
    const Node* current_;
    const Node* member_ = nullptr;  // the value of the key `next_key` gave
    std::vector<Frame> frames_;
};

using ValueSource = TreeSource<Value>;
using BufferedSource = TreeSource<Buffered>;

// ---------------------------------------------------------------------------
// Record declarations

enum class Presence : uint8_t {
    Required,   // object form: "missing field"; positional: invalid length
    Optional,   // object form: keeps its none; positional: invalid length
    Defaulted,  // either form: keeps the record's starting value
};

// One field. `read` reads the member of `record` at the source's current
// place; `context` is handed to it (a table entry, for tables of fields
// that share one reading function).
struct FieldDesc {
    std::string_view key;
    Presence presence = Presence::Defaulted;
    ParseResult<void> (*read)(Source& in, void* record, const void* context) = nullptr;
    const void* context = nullptr;
};

// A record type: its name as messages give it ("ThemeColors": "struct
// ThemeColors") and its fields in declaration order.
struct RecordDesc {
    std::string_view type_name;
    std::span<const FieldDesc> fields;
};

// Reads the record at the source's place into `record`, which holds the
// starting values of the fields not given. On failure `record` is left
// half-written: callers read into a copy they drop.
ParseResult<void> read_record(Source& in, const RecordDesc& desc, void* record);

// An externally tagged enumeration whose variants may carry data: a unit
// variant (its name, or {"Name": null}), a newtype variant ({"Name": data},
// the data read by `newtype`) or a struct variant ({"Name": {...}}, its
// fields in `fields`, whose type name reads "variant Condition::Between").
enum class Payload : uint8_t { Unit, Newtype, Struct };

struct VariantDesc {
    std::string_view name;
    Payload payload = Payload::Unit;
    FieldDesc newtype{};
    const RecordDesc* fields = nullptr;
};

// `select` makes `out` the variant `index` with that variant's starting
// values and returns the object its data is read into.
struct EnumDesc {
    std::span<const VariantDesc> variants;
    void* (*select)(void* out, size_t index) = nullptr;
};

ParseResult<void> read_enum(Source& in, const EnumDesc& desc, void* out);

// The unsigned 64-bit index kind (rows, columns, positions); its messages
// name it "usize" where the 64-bit integer kind says "u64".
inline constexpr std::string_view kIndexKind = "usize";
ParseResult<void> read_index(Source& in, uint64_t& out);

// A fixed number of elements: an array (else the type message expecting
// `expected`), each element read by `read_element(in, i)`; an array that
// ends early is "invalid length i, expected <expected>", one that goes on
// past `count` is refused as the source refuses leftover elements.
template <class ReadElement>
ParseResult<void> read_tuple(Source& in, size_t count, std::string_view expected, ReadElement&& read_element) {
    if (auto r = in.begin_sequence(expected); !r) return r;
    auto visited = [&]() -> ParseResult<void> {
        for (size_t i = 0; i < count; ++i) {
            auto more = in.next_element();
            if (!more) return more.error();
            if (!*more) return unplaced_error(invalid_length(i, expected));
            if (auto r = read_element(in, i); !r) return r;
        }
        return {};
    }();
    return in.end(Source::Form::Array, std::move(visited));
}

// How a C++ type is read: `Reader<T>::read(in, out)`. Provided for bool,
// std::string, float ("f32"), double ("f64"), the unsigned integers ("u8",
// "u16", "u32", "u64"), Value (any value), std::optional (null is none) and
// std::vector (a list) of readable types, records and unit enumerations.
//
// A record type R declares, in its namespace,
//   const json::RecordDesc& json_record(const R*);
// and optionally `R json_initial(const R*)` for its starting value when it
// is not R{}. A unit enumeration E, whose values are 0, 1, ..., declares
//   std::span<const std::string_view> json_variants(const E*);
template <class T>
struct Reader;

template <class T>
concept RecordType = requires(const T* p) {
    { json_record(p) } -> std::same_as<const RecordDesc&>;
};

template <class T>
concept UnitVariantType = std::is_enum_v<T> && requires(const T* p) {
    { json_variants(p) } -> std::convertible_to<std::span<const std::string_view>>;
};

// An enumeration with data declares `const json::EnumDesc& json_enum(const T*)`.
template <class T>
concept EnumType = requires(const T* p) {
    { json_enum(p) } -> std::same_as<const EnumDesc&>;
};

// A value of a fixed shape that is no record (a colour of four floats)
// declares `json::ParseResult<void> json_read(json::Source&, T&)`.
template <class T>
concept CustomReadType = requires(Source& in, T& out) {
    { json_read(in, out) } -> std::same_as<ParseResult<void>>;
};

// The value a read of T starts from.
template <class T>
T initial_value() {
    if constexpr (requires(const T* p) { { json_initial(p) } -> std::same_as<T>; })
        return json_initial(static_cast<const T*>(nullptr));
    else
        return T{};
}

template <class T>
ParseResult<void> read_into(Source& in, T& out) {
    return Reader<T>::read(in, out);
}

template <>
struct Reader<bool> {
    static ParseResult<void> read(Source& in, bool& out);
};
template <>
struct Reader<std::string> {
    static ParseResult<void> read(Source& in, std::string& out);
};
template <>
struct Reader<float> {
    static ParseResult<void> read(Source& in, float& out);
};
template <>
struct Reader<double> {
    static ParseResult<void> read(Source& in, double& out);
};
template <>
struct Reader<Value> {
    static ParseResult<void> read(Source& in, Value& out);
};

// The unsigned integers under their kind names.
ParseResult<uint64_t> read_unsigned(Source& in, std::string_view kind, uint64_t max);

template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
struct Reader<T> {
    static ParseResult<void> read(Source& in, T& out) {
        constexpr std::string_view kind = sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
        auto n = read_unsigned(in, kind, static_cast<uint64_t>(static_cast<T>(~T{})));
        if (!n) return n.error();
        out = static_cast<T>(*n);
        return {};
    }
};

// Null is none; anything else is read by `read_value` (Source&, T&).
template <class T, class ReadValue>
ParseResult<void> read_optional(Source& in, std::optional<T>& out, ReadValue&& read_value) {
    auto null = in.read_null();
    if (!null) return null.error();
    if (*null) {
        out.reset();
        return {};
    }
    T value = initial_value<T>();
    if (auto r = read_value(in, value); !r) return r;
    out = std::move(value);
    return {};
}

template <class T>
struct Reader<std::optional<T>> {
    static ParseResult<void> read(Source& in, std::optional<T>& out) { return read_optional(in, out, &Reader<T>::read); }
};

// A list whose elements `read_element` (Source&, T&) reads; the first
// failing element fails the list, and `out` is replaced only on success.
template <class T, class ReadElement>
ParseResult<void> read_elements(Source& in, std::vector<T>& out, ReadElement&& read_element) {
    if (auto r = in.begin_list(); !r) return r;
    std::vector<T> items;
    auto visited = [&]() -> ParseResult<void> {
        while (true) {
            auto more = in.next_element();
            if (!more) return more.error();
            if (!*more) return {};
            T item = initial_value<T>();
            if (auto r = read_element(in, item); !r) return r;
            items.push_back(std::move(item));
        }
    }();
    if (auto r = in.end(Source::Form::Array, std::move(visited)); !r) return r;
    out = std::move(items);
    return {};
}

template <class T>
struct Reader<std::vector<T>> {
    static ParseResult<void> read(Source& in, std::vector<T>& out) { return read_elements(in, out, &Reader<T>::read); }
};

// Reads into a starting copy by a table (`read_record`, `read_enum`) and
// hands it over only when the read succeeds.
template <class T, class Desc>
ParseResult<void> read_by_table(Source& in, T& out, const Desc& desc,
                                ParseResult<void> (*read)(Source&, const Desc&, void*)) {
    T value = initial_value<T>();
    if (auto r = read(in, desc, &value); !r) return r;
    out = std::move(value);
    return {};
}

template <RecordType T>
struct Reader<T> {
    static ParseResult<void> read(Source& in, T& out) {
        return read_by_table(in, out, json_record(static_cast<const T*>(nullptr)), &read_record);
    }
};

template <EnumType T>
struct Reader<T> {
    static ParseResult<void> read(Source& in, T& out) {
        return read_by_table(in, out, json_enum(static_cast<const T*>(nullptr)), &read_enum);
    }
};

template <CustomReadType T>
struct Reader<T> {
    static ParseResult<void> read(Source& in, T& out) { return json_read(in, out); }
};

// A pair: "a tuple of size 2".
template <class A, class B>
struct Reader<std::pair<A, B>> {
    static ParseResult<void> read(Source& in, std::pair<A, B>& out) {
        std::pair<A, B> value{initial_value<A>(), initial_value<B>()};
        auto r = read_tuple(in, 2, "a tuple of size 2", [&](Source& s, size_t i) {
            return i == 0 ? Reader<A>::read(s, value.first) : Reader<B>::read(s, value.second);
        });
        if (!r) return r;
        out = std::move(value);
        return {};
    }
};

template <UnitVariantType T>
struct Reader<T> {
    static ParseResult<void> read(Source& in, T& out) {
        auto i = in.read_unit_variant(json_variants(static_cast<const T*>(nullptr)));
        if (!i) return i.error();
        out = static_cast<T>(*i);
        return {};
    }
};

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Record = C;
    using Type = T;
};

template <auto Member>
ParseResult<void> read_member(Source& in, void* record, const void*) {
    using M = MemberOf<decltype(Member)>;
    return Reader<typename M::Type>::read(in, static_cast<typename M::Record*>(record)->*Member);
}

template <auto Member, auto Read>
ParseResult<void> read_member_with(Source& in, void* record, const void*) {
    using M = MemberOf<decltype(Member)>;
    return Read(in, static_cast<typename M::Record*>(record)->*Member);
}

// A member of a base of R: the record pointer is R's, converted properly.
template <class R, auto Member>
ParseResult<void> read_member_of(Source& in, void* record, const void*) {
    using M = MemberOf<decltype(Member)>;
    return Reader<typename M::Type>::read(in, static_cast<R*>(record)->*Member);
}

}  // namespace detail

// A field read by its member's type: field<&Theme::name>("name",
// Presence::Required).
template <auto Member>
constexpr FieldDesc field(std::string_view key, Presence presence = Presence::Defaulted) {
    return FieldDesc{key, presence, &detail::read_member<Member>, nullptr};
}

// A field read by `Read`, a function (Source&, Member&) -> ParseResult<void>.
template <auto Member, auto Read>
constexpr FieldDesc field(std::string_view key, Presence presence = Presence::Defaulted) {
    return FieldDesc{key, presence, &detail::read_member_with<Member, Read>, nullptr};
}

// A field of record R whose member a base of R declares.
template <class R, auto Member>
constexpr FieldDesc field_of(std::string_view key, Presence presence = Presence::Defaulted) {
    return FieldDesc{key, presence, &detail::read_member_of<R, Member>, nullptr};
}

// A field whose value is checked for syntax (text) and then dropped.
ParseResult<void> ignore_field(Source& in, void* record, const void* context);

// ---------------------------------------------------------------------------
// Whole documents

// A T from a whole JSON text: the value, then nothing but white space.
template <class T>
ParseResult<T> from_text(std::string_view text, ReadOptions options = {}) {
    TextReader reader(text, options);
    TextSource source(reader);
    T out = initial_value<T>();
    if (auto r = Reader<T>::read(source, out); !r) return r.error();
    if (auto r = reader.finish(); !r) return r.error();
    return out;
}

// A T from a parsed value, or from a buffered copy; messages carry no
// place.
template <class T, class Node>
ReadResult<T> from_tree(const Node& v) {
    TreeSource<Node> source(v);
    T out = initial_value<T>();
    if (auto r = Reader<T>::read(source, out); !r) return read_error(r.error().message);
    return out;
}
template <class T>
ReadResult<T> from_value(const Value& v) {
    return from_tree<T>(v);
}
template <class T>
ReadResult<T> from_buffered(const Buffered& v) {
    return from_tree<T>(v);
}

// ---------------------------------------------------------------------------
// Single values of a parsed document

ReadResult<bool> read_bool(const Value& v);
ReadResult<uint16_t> read_u16(const Value& v);
ReadResult<uint64_t> read_u64(const Value& v);
// Any number, rounded to the nearest 32-bit float.
ReadResult<float> read_f32(const Value& v);
ReadResult<double> read_f64(const Value& v);
ReadResult<std::string> read_string(const Value& v);
// null gives nullopt.
ReadResult<std::optional<std::string>> read_optional_string(const Value& v);
ReadResult<std::vector<std::string>> read_string_list(const Value& v);
ReadResult<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names);

}  // namespace json
