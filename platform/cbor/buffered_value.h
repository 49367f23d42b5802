// BufferedValue: the tree a tagged message or operation is held in once its
// tag has been read and before its variant's fields are, so that the tag
// may stand anywhere. It keeps what the wire told apart: text against
// bytes, none (CBOR null and undefined) against unit (JSON null), integers
// against floats, and the input order of entries, repeated keys included.
//
// A BufferedValue is 16 bytes: scalars inline, texts, byte strings,
// sequences and maps on the heap, copied deeply with the value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cbor {

class BufferedValue {
public:
    enum class Kind : uint8_t { Bool, U64, I64, F64, Text, Bytes, None, Unit, Seq, Map };
    using Entry = std::pair<BufferedValue, BufferedValue>;

    BufferedValue() noexcept : kind_(Kind::None) { u_.u = 0; }
    static BufferedValue boolean(bool b);
    static BufferedValue u64(uint64_t v);
    static BufferedValue i64(int64_t v);
    static BufferedValue f64(double v);
    static BufferedValue text(std::string s);
    static BufferedValue bytes(std::string s);
    static BufferedValue none();
    static BufferedValue unit();
    static BufferedValue seq(std::vector<BufferedValue> items);
    static BufferedValue map(std::vector<Entry> entries);

    BufferedValue(const BufferedValue& o);
    BufferedValue(BufferedValue&& o) noexcept : kind_(o.kind_), u_(o.u_) {
        o.kind_ = Kind::None;
        o.u_.u = 0;
    }
    BufferedValue& operator=(const BufferedValue& o);
    BufferedValue& operator=(BufferedValue&& o) noexcept;
    ~BufferedValue() { release(); }

    Kind kind() const { return kind_; }
    bool as_bool() const { return u_.b; }
    uint64_t as_u64() const { return u_.u; }
    int64_t as_i64() const { return u_.i; }
    double as_f64() const { return u_.d; }
    // Text and Bytes.
    const std::string& as_string() const { return *u_.s; }
    const std::vector<BufferedValue>& items() const { return *u_.items; }
    const std::vector<Entry>& entries() const { return *u_.entries; }

    friend bool operator==(const BufferedValue& a, const BufferedValue& b);

private:
    void release() noexcept;

    Kind kind_;
    union {
        bool b;
        uint64_t u;
        int64_t i;
        double d;
        std::string* s;
        std::vector<BufferedValue>* items;
        std::vector<Entry>* entries;
    } u_;
};

// How messages name a buffered item: "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "byte array", "Option value"
// (none), "unit value", "sequence", "map".
std::string describe(const BufferedValue& v);

}  // namespace cbor
