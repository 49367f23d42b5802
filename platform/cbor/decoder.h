// Our CBOR decoder (RFC 8949) for collaboration messages: one forward pass
// over a message held in memory, a one-head look-ahead, a fixed 4096-byte
// scratch area for strings of definite length, and a nesting allowance of
// 256 arrays, maps and tags.
//
// Two things are read from it: a tag value (a variant name, semantic tags
// before it skipped, compared in the scratch area without allocating) and
// whole items, buffered as `BufferedValue`. Nothing the input declares is
// trusted for allocation: a string longer than the rest of the input is
// the end of input, and lists reserve at most 32768 elements or 16384
// pairs ahead.
//
// The websocket layer hands over one whole message of at most 4,194,304
// bytes. A longer message is never buffered: the layer reads and discards
// the rest of it frame by frame, answers "bad frame" (TooLarge) and keeps
// the connection, so it holds no more than the limit at any time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cbor/buffered_value.h"
#include "platform/core/result.h"

namespace cbor {

struct DecodeError {
    enum class Kind : uint8_t {
        Eof,             // the input ended inside an item
        Syntax,          // a malformed head, invalid UTF-8, a wrongly typed chunk
        Semantic,        // a message ("invalid type: ..., expected ...")
        RecursionLimit,  // nested deeper than the allowance
    };
    Kind kind = Kind::Semantic;
    std::string message;
    size_t offset = 0;  // of the offending head (Eof, Syntax)

    static DecodeError semantic(std::string message) { return {Kind::Semantic, std::move(message), 0}; }
};

template <class T>
using DecodeResult = platform::Result<T, DecodeError>;

struct Head {
    enum class Major : uint8_t { Unsigned, Negative, Bytes, Text, Array, Map, Tag, Simple, Float, Break };
    Major major = Major::Unsigned;
    uint64_t arg = 0;  // the value, length or count; the simple value
    bool indefinite = false;
    double f = 0.0;     // Float
    size_t offset = 0;  // where the head starts
    size_t size = 1;    // its encoded bytes
};

class Decoder {
public:
    static constexpr size_t kScratchSize = 4096;
    static constexpr unsigned kNesting = 256;

    explicit Decoder(std::span<const uint8_t> input);
    explicit Decoder(std::string_view input);

    DecodeResult<Head> read_head();
    // Only right after `read_head`: the head is read again next.
    void put_back(const Head& h) { at_ = h.offset; }
    size_t offset() const { return at_; }

    // One whole item.
    DecodeResult<BufferedValue> buffer_cbor_item();

    // A tag value: semantic tags skipped, then a text or byte string of
    // definite length of at most 4096 bytes matched byte for byte against
    // `names`; gives the index. Allocates only for an error.
    DecodeResult<size_t> read_variant_name(std::span<const std::string_view> names);

    // The first pass of a message tagged by `tag_key` ("kind"): a map with
    // the tag at any position (the other entries buffered in order) or an
    // array whose first element is the tag (the others buffered). Any other
    // top-level item is refused with "internally tagged enum <enum_name>".
    DecodeResult<std::pair<size_t, BufferedValue>> read_tagged(std::string_view tag_key,
                                                                std::span<const std::string_view> names,
                                                                std::string_view enum_name);

private:
    DecodeError eof() const { return {DecodeError::Kind::Eof, "EOF while parsing a value", at_}; }
    DecodeError syntax(std::string what, size_t offset) const;
    DecodeResult<uint64_t> read_be(size_t n);
    // A definite string's bytes, after its head.
    DecodeResult<std::string_view> take(uint64_t n);
    // A whole string (definite or in chunks) after its head.
    DecodeResult<std::string> read_string_body(const Head& h);
    DecodeResult<BufferedValue> buffer_from(const Head& h);
    // Whether an array or map holds another element after `taken`: by its
    // count, or (indefinite) unless a break follows, which is taken.
    DecodeResult<bool> more_items(const Head& container, uint64_t taken);
    DecodeResult<void> enter(size_t offset);
    void leave() { ++allowance_; }
    // The description of a tag value that is no short string.
    std::string describe_tag_value(const Head& h);
    // How many elements to reserve for a container declaring `declared`,
    // each at least `per` bytes of input: no more than the cap, and all
    // containers together no more than the input could hold. Every item
    // of well-formed input takes a byte and lies in one container, so its
    // reservations are never cut; nested containers declaring huge counts
    // reserve no more than a few times the input's size.
    size_t reservation(uint64_t declared, uint64_t cap, uint64_t per);

    // A key or tag value of definite length that fits the scratch area,
    // copied there; none for other heads (nothing is read then).
    DecodeResult<std::optional<std::string_view>> read_short_string(const Head& h);

    std::span<const uint8_t> input_;
    size_t at_ = 0;
    unsigned allowance_ = kNesting;
    // Input bytes not yet promised to a reservation.
    uint64_t reservable_ = 0;
    std::array<uint8_t, kScratchSize> scratch_{};
};

}  // namespace cbor
