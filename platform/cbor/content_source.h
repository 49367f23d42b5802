// Reading records and values out of buffered content with the one record
// reader: `ContentSource` is a `json::Source` over a `BufferedValue`, so the
// declarations that read JSON read the fields of a collaboration message
// too. JSON text is buffered by the same rules as CBOR (`buffer_json`):
// JSON null becomes the unit item, CBOR null and undefined the none item.
//
// What the content adds to the rules of a parsed value:
//   - a string may come as a byte string holding valid UTF-8;
//   - null, for an optional value, is either the none or the unit item;
//   - a unit variant's data may be the unit item or an empty map (not
//     none: "invalid type: Option value, expected unit");
//   - a variant may be named by its number ("variant index 0 <= i < 3") or
//     by a byte string as the key of a one-entry map;
//   - elements past a record's or a tuple's end are "invalid length L,
//     expected N elements in sequence".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cbor/buffered_value.h"
#include "platform/cbor/decoder.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"

namespace cbor {

// A variant chosen by an item: an unsigned integer by number, a text or a
// byte string by name; anything else is "invalid type: ..., expected
// variant identifier".
json::ParseResult<size_t> read_variant_identifier(const BufferedValue& v, std::span<const std::string_view> names);

class ContentSource final : public json::Source {
public:
    explicit ContentSource(const BufferedValue& root) : current_(&root) {}

    // The item at the current place, for readers that look at its kind
    // themselves (an id given as text or as 16 bytes).
    const BufferedValue& current() const { return *current_; }

    json::ParseResult<bool> read_bool() override;
    json::ParseResult<std::string> read_string(std::string_view expected = "a string") override;
    json::ParseResult<json::Value> read_number(std::string_view expected) override;
    json::ParseResult<json::Value> read_value() override;
    json::ParseResult<json::Buffered> read_buffered() override;
    json::ParseResult<bool> read_null() override;
    json::ParseResult<Form> begin_record(std::string_view type_name) override;
    json::ParseResult<void> begin_sequence(std::string_view expected) override;
    json::ParseResult<void> begin_map(std::string_view expected) override;
    json::ParseResult<VariantHead> begin_variant(std::span<const std::string_view> names) override;
    json::ParseResult<void> end_variant(bool bare, json::ParseResult<void> visited) override;
    json::ParseResult<void> read_unit() override;
    json::ParseResult<Form> begin_struct_variant(std::string_view type_name) override;
    json::ParseResult<std::optional<std::string_view>> next_key() override;
    json::ParseResult<void> enter_member() override;
    json::ParseResult<void> skip_member() override;
    json::ParseResult<bool> next_element() override;
    json::ParseResult<void> end(Form form, json::ParseResult<void> visited) override;
    json::ParseError error_here(std::string reason) override;

private:
    struct Frame {
        const BufferedValue* container;
        size_t next;
    };
    const BufferedValue* current_;
    const BufferedValue* member_ = nullptr;
    std::vector<Frame> frames_;
};

// A T read from buffered content by its declaration; a failure is a
// semantic decode error.
template <class T>
DecodeResult<T> from_content(const BufferedValue& v) {
    ContentSource source(v);
    T out = json::initial_value<T>();
    if (auto r = json::Reader<T>::read(source, out); !r) return DecodeError::semantic(r.error().message);
    return out;
}

// One JSON value at the reader's place as buffered content (objects keep
// repeated keys and their order; nesting counts against the reader's
// limit).
json::ParseResult<BufferedValue> buffer_json(json::TextReader& reader);

// The first pass of a JSON value tagged by `tag_key`: an object with the
// tag at any position, or an array whose first element is the tag; the tag
// a string naming one of `names` ("variant identifier" otherwise), the rest
// buffered in order. Any other value is refused with "internally tagged
// enum <enum_name>".
json::ParseResult<std::pair<size_t, BufferedValue>> read_tagged_json(json::TextReader& reader,
                                                                     std::string_view tag_key,
                                                                     std::span<const std::string_view> names,
                                                                     std::string_view enum_name);
// The tag alone: a JSON string naming one of `names`.
json::ParseResult<size_t> read_variant_name_json(json::TextReader& reader, std::span<const std::string_view> names);

}  // namespace cbor
