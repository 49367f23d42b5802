// BufValue: one JSON or CBOR value held whole between the reader of the text
// or the frame and the typed readers of operation fields (value_readers.h).
// Kinds stay as the input gave them: JSON null is the unit kind, CBOR null
// and undefined the none kind; integers are not floats (-0 is a float);
// bytes are not text; map entries keep their order and repeated keys. The
// option marker, the one-field wrapper, the narrow integers, the 32-bit
// float and the character never come from JSON; hand-built values and
// other decoders use them.
//
// A node is 16 bytes. A string without escapes refers into the input
// (which must outlive the value); a sequence or a map holds its nodes in
// one array of exact size (a map as key, value, key, value ...).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/path.h"
#include "platform/json/reader.h"

namespace cbor {
class BufferedValue;
}

namespace collab {

class BufValue {
public:
    enum class Kind : uint8_t {
        Unit, None, Some, Newtype, Bool, U8, U16, U32, U64, I8, I16, I32, I64, F32, F64, Char, Text, Bytes, Seq, Map,
    };

    BufValue() noexcept { u_.u = 0; }
    BufValue(BufValue&& o) noexcept : kind_(o.kind_), owned_(o.owned_), n_(o.n_), u_(o.u_) { o.forget(); }
    BufValue& operator=(BufValue&& o) noexcept;
    BufValue(const BufValue&) = delete;
    BufValue& operator=(const BufValue&) = delete;
    ~BufValue() { release(); }

    static BufValue unit() { return BufValue(); }
    static BufValue none();
    static BufValue some(BufValue inner);
    static BufValue newtype(BufValue inner);
    static BufValue boolean(bool b);
    static BufValue unsigned_int(Kind width, uint64_t v);  // U8 … U64
    static BufValue signed_int(Kind width, int64_t v);     // I8 … I64
    static BufValue u64(uint64_t v) { return unsigned_int(Kind::U64, v); }
    static BufValue i64(int64_t v) { return signed_int(Kind::I64, v); }
    static BufValue f32(float v);
    static BufValue f64(double v);
    static BufValue character(char32_t c);
    static BufValue text(std::string s);
    static BufValue text_ref(std::string_view s);
    static BufValue bytes(std::string s);
    static BufValue bytes_ref(std::string_view s);
    static BufValue seq(std::vector<BufValue> items);
    static BufValue map(std::vector<std::pair<BufValue, BufValue>> entries);
    // From nodes laid out in place (a map's keys and values alternating).
    static BufValue seq_of(std::span<BufValue> items);
    static BufValue map_of(std::span<BufValue> keys_and_values);

    BufValue clone() const;

    Kind kind() const { return kind_; }
    bool is_unsigned() const { return kind_ >= Kind::U8 && kind_ <= Kind::U64; }
    bool is_signed() const { return kind_ >= Kind::I8 && kind_ <= Kind::I64; }
    bool is_integer() const { return is_unsigned() || is_signed(); }
    // Text or bytes that refer into the input rather than own a copy.
    bool refers() const { return (kind_ == Kind::Text || kind_ == Kind::Bytes) && !owned_; }

    bool as_bool() const { return u_.b; }
    uint64_t as_u64() const { return u_.u; }
    int64_t as_i64() const { return u_.i; }
    float as_f32() const { return u_.f; }
    double as_f64() const { return u_.d; }
    char32_t as_char() const { return u_.c; }
    std::string_view as_text() const;  // Text and Bytes
    // The string, moved out when owned, copied when referring.
    std::string take_string();
    // Some and Newtype.
    BufValue& inner() { return *u_.items; }
    const BufValue& inner() const { return *u_.items; }
    // Seq: the elements; Map: the pair count and the pairs.
    std::span<BufValue> items() { return {u_.items, n_}; }
    std::span<const BufValue> items() const { return {u_.items, n_}; }
    size_t size() const { return n_; }
    BufValue& key(size_t i) { return u_.items[2 * i]; }
    BufValue& value(size_t i) { return u_.items[2 * i + 1]; }
    const BufValue& key(size_t i) const { return u_.items[2 * i]; }
    const BufValue& value(size_t i) const { return u_.items[2 * i + 1]; }

    friend bool operator==(const BufValue& a, const BufValue& b);

private:
    void release() noexcept;
    void forget() noexcept {
        kind_ = Kind::Unit;
        owned_ = false;
        n_ = 0;
        u_.u = 0;
    }

    Kind kind_ = Kind::Unit;
    bool owned_ = false;
    uint32_t n_ = 0;  // Text, Bytes: length of a referring string; Seq: elements; Map: pairs
    union {
        bool b;
        uint64_t u;
        int64_t i;
        float f;
        double d;
        char32_t c;
        const char* ref;
        std::string* s;
        BufValue* items;
    } u_;
};

// How a failure message shows a value: "null" (JSON null), "Option value",
// "newtype struct", "boolean `true`", "integer `-1`", "floating point `1.0`",
// "string \"x\"", "character `c`", "byte array", "sequence", "map".
std::string describe(const BufValue& v);

// One JSON value at the reader's place with everything below it. Nesting
// counts against the reader's budget ("recursion limit exceeded"); a
// syntax failure carries the keys and indices down to where it arose.
json::PathResult<BufValue> buffer_json_value(json::TextReader& in);

// A decoded CBOR item with the same kinds (none stays none, texts and
// byte strings are owned copies).
BufValue from_cbor(const cbor::BufferedValue& v);

}  // namespace collab
