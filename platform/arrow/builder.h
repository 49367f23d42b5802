// ArrayBuilder: appends the values of one column and finishes them into an
// Array. One builder per column type: Boolean, Int16, Int32, Int64, Float32,
// Float64, Utf8 and Binary. The validity bitmap is only made once the first
// null arrives. `finish` leaves the builder empty with its first reservation,
// ready for the next batch.
#pragma once

#include "platform/arrow/array.h"

#include <cassert>
#include <cstdint>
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
    void append_bool(bool v);
    void append_int16(int16_t v) { append_fixed(Type::Int16, v); }
    void append_int32(int32_t v) { append_fixed(Type::Int32, v); }
    void append_int64(int64_t v) { append_fixed(Type::Int64, v); }
    void append_float32(float v) { append_fixed(Type::Float32, v); }
    void append_float64(double v) { append_fixed(Type::Float64, v); }
    // Utf8 (the caller guarantees valid UTF-8) or Binary.
    void append_bytes(std::string_view v);

    // True once Utf8 or Binary data passed the 2 GiB that 32-bit offsets
    // can address; the value that did not fit was kept as empty. Cleared by
    // `finish`, whose array must then be discarded.
    bool overflowed() const { return overflowed_; }

    Array finish();

private:
    template <class T>
    void append_fixed(Type expected, T v) {
        assert(type_ == expected);
        (void)expected;
        size_t at = values_.size();
        values_.resize(at + sizeof(T));
        std::memcpy(values_.data() + at, &v, sizeof(T));
        mark_valid();
    }
    void mark_valid();
    void reset();

    Type type_;
    int64_t reserve_values_;
    int64_t reserve_bytes_;
    int64_t length_ = 0;
    int64_t null_count_ = 0;
    bool overflowed_ = false;
    Buffer validity_;  // empty until the first null
    Buffer values_;
    Buffer offsets_;
};

}  // namespace platform::arrow
