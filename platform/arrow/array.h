// Array: one immutable Arrow column in the standard layout: an optional
// validity bitmap (bit set = value present, least significant bit first),
// the values (bit-packed for Boolean), and for Utf8 and Binary 32-bit
// offsets into a data buffer. Buffers are shared, so copies are cheap and
// exported arrays keep them alive.
#pragma once

#include "platform/arrow/schema.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::arrow {

using Buffer = std::vector<uint8_t>;
using BufferRef = std::shared_ptr<const Buffer>;

inline bool bit_is_set(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

class Array {
public:
    Array(Type type, int64_t length, int64_t null_count, BufferRef validity, BufferRef values,
          BufferRef offsets = nullptr)
        : type_(type),
          length_(length),
          null_count_(null_count),
          validity_(std::move(validity)),
          values_(std::move(values)),
          offsets_(std::move(offsets)) {}

    Type type() const { return type_; }
    int64_t length() const { return length_; }
    int64_t null_count() const { return null_count_; }

    bool is_null(int64_t i) const { return validity_ && !bit_is_set(validity_->data(), i); }

    bool bool_value(int64_t i) const {
        assert(type_ == Type::Boolean);
        return bit_is_set(values_->data(), i);
    }

    // A fixed-width value, read as T (which must match the type's width).
    template <class T>
    T value(int64_t i) const {
        assert(sizeof(T) == size_t(type_width(type_)));
        T v;
        std::memcpy(&v, values_->data() + i * int64_t(sizeof(T)), sizeof(T));
        return v;
    }

    // The bytes of a Utf8 or Binary value.
    std::string_view bytes(int64_t i) const {
        assert(is_variable_width(type_));
        int32_t b = offset_at(i), e = offset_at(i + 1);
        return {reinterpret_cast<const char*>(values_->data()) + b, size_t(e - b)};
    }

    // Bytes held in this array's buffers.
    size_t buffer_bytes() const;
    // Nulls among the values [offset, offset + count).
    int64_t null_count_in(int64_t offset, int64_t count) const;

    const BufferRef& validity() const { return validity_; }
    const BufferRef& values() const { return values_; }
    const BufferRef& offsets() const { return offsets_; }

private:
    int32_t offset_at(int64_t i) const {
        int32_t v;
        std::memcpy(&v, offsets_->data() + i * 4, 4);
        return v;
    }

    Type type_;
    int64_t length_;
    int64_t null_count_;
    BufferRef validity_;  // null when no value is null
    BufferRef values_;
    BufferRef offsets_;
};

}  // namespace platform::arrow
