// ArrayBuilder: appends the values of one column and finishes them into an
// Array. One builder per column type: Boolean, Int16, Int32, Int64, Float32,
// Float64, Utf8 and Binary. The validity bitmap is only made once the first
// null arrives. The room asked for is taken at the first append, not when
// the builder is made: a builder made or finished and then dropped unused
// (the next batch's, at a stream's end) costs no memory. `finish` leaves the
// builder empty, ready for the next batch, which takes the room again.
#pragma once

#include "platform/arrow/array.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::arrow {

class ArrayBuilder {
public:
    // Room for `values` values, and for Utf8 and Binary `bytes` bytes of data.
    explicit ArrayBuilder(Type type, int64_t values = 1024, int64_t bytes = 1024);

    Type type() const { return type_; }
    int64_t length() const { return length_; }
    int64_t null_count() const { return null_count_; }

    void append_null();
    void append_bool(bool v) {
        assert(type_ == Type::Boolean);
        if (room_pending_) [[unlikely]] take_room();
        put_bit(values_, length_, v);
        mark_valid();
    }
    void append_int16(int16_t v) { append_fixed(Type::Int16, v); }
    void append_int32(int32_t v) { append_fixed(Type::Int32, v); }
    void append_int64(int64_t v) { append_fixed(Type::Int64, v); }
    void append_float32(float v) { append_fixed(Type::Float32, v); }
    void append_float64(double v) { append_fixed(Type::Float64, v); }
    // Utf8 (the caller guarantees valid UTF-8) or Binary.
    void append_bytes(std::string_view v) {
        assert(is_variable_width(type_));
        if (room_pending_) [[unlikely]] take_room();
        if (values_used_ + v.size() > size_t(INT32_MAX)) {
            overflowed_ = true;
        } else if (!v.empty()) {
            put_bytes(values_, values_used_, v.data(), v.size());
        }
        append_offset(int32_t(values_used_));
        mark_valid();
    }

    // Room for the next Utf8 or Binary value's bytes, at most `n` of them,
    // to be written there in place and then taken by `append_written`.
    char* room_for_bytes(size_t n) {
        assert(is_variable_width(type_));
        if (room_pending_) [[unlikely]] take_room();
        if (values_used_ + n > values_.size()) grow(values_, values_used_ + n);
        return reinterpret_cast<char*>(values_.data() + values_used_);
    }
    // The next value: the first `n` bytes written at `room_for_bytes`.
    void append_written(size_t n) {
        assert(is_variable_width(type_));
        if (values_used_ + n > size_t(INT32_MAX)) overflowed_ = true;
        else values_used_ += n;
        append_offset(int32_t(values_used_));
        mark_valid();
    }

    // True once Utf8 or Binary data passed the 2 GiB that 32-bit offsets
    // can address; the value that did not fit was kept as empty. Cleared by
    // `finish`, whose array must then be discarded.
    bool overflowed() const { return overflowed_; }

    Array finish();

private:
    // The appends run once a value, so they stay in the header. `values_`
    // and `offsets_` are sized ahead, zero-filled, and doubled when full:
    // the bytes in use are `values_used_` and `offsets_used_` (Boolean
    // values: the bytes of `length_` bits); `finish` cuts them to that.
    static void grow(Buffer& b, size_t needed);
    static void put_bytes(Buffer& b, size_t& used, const void* bytes, size_t n) {
        if (used + n > b.size()) grow(b, used + n);
        std::memcpy(b.data() + used, bytes, n);
        used += n;
    }
    static void put_bit(Buffer& bits, int64_t i, bool v) {
        const size_t byte = size_t(i >> 3);
        if (byte >= bits.size()) grow(bits, byte + 1);
        const auto bit = uint8_t(1u << (i & 7));
        if (v) bits[byte] |= bit;
        else bits[byte] &= uint8_t(~bit);
    }
    template <class T>
    void append_fixed(Type expected, T v) {
        assert(type_ == expected);
        (void)expected;
        if (room_pending_) [[unlikely]] take_room();
        put_bytes(values_, values_used_, &v, sizeof(T));
        mark_valid();
    }
    void append_offset(int32_t v) { put_bytes(offsets_, offsets_used_, &v, 4); }
    void mark_valid() {
        if (!validity_.empty() || null_count_ > 0) put_bit(validity_, length_, true);
        ++length_;
    }
    // Empty, the room not yet taken.
    void reset();
    // The room asked for, and the first offset of a Utf8 or Binary column.
    void take_room();

    Type type_;
    int64_t reserve_values_;
    int64_t reserve_bytes_;
    int64_t length_ = 0;
    int64_t null_count_ = 0;
    bool overflowed_ = false;
    Buffer validity_;  // empty until the first null
    Buffer values_;
    Buffer offsets_;
    size_t values_used_ = 0;
    size_t offsets_used_ = 0;
    bool room_pending_ = true;  // nothing appended since the builder was made or finished
};

}  // namespace platform::arrow
