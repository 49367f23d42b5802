#include "platform/arrow/builder.h"

#include <climits>

namespace platform::arrow {
namespace {

void set_bit(Buffer& bits, int64_t i, bool v) {
    size_t byte = size_t(i >> 3);
    if (bits.size() <= byte) bits.resize(byte + 1, 0);
    if (v) bits[byte] |= uint8_t(1u << (i & 7));
    else bits[byte] &= uint8_t(~(1u << (i & 7)));
}

void append_offset(Buffer& offsets, int32_t v) {
    size_t at = offsets.size();
    offsets.resize(at + 4);
    std::memcpy(offsets.data() + at, &v, 4);
}

int32_t last_offset(const Buffer& offsets) {
    int32_t v;
    std::memcpy(&v, offsets.data() + offsets.size() - 4, 4);
    return v;
}

}  // namespace

ArrayBuilder::ArrayBuilder(Type type, int64_t values, int64_t bytes)
    : type_(type), reserve_values_(values), reserve_bytes_(bytes) {
    reset();
}

void ArrayBuilder::reset() {
    length_ = 0;
    null_count_ = 0;
    overflowed_ = false;
    validity_ = Buffer();
    values_ = Buffer();
    offsets_ = Buffer();
    if (is_variable_width(type_)) {
        values_.reserve(size_t(reserve_bytes_));
        offsets_.reserve(size_t(reserve_values_ + 1) * 4);
        append_offset(offsets_, 0);
    } else if (type_ == Type::Boolean) {
        values_.reserve(size_t(reserve_values_ + 7) / 8);
    } else {
        values_.reserve(size_t(reserve_values_) * size_t(type_width(type_)));
    }
}

void ArrayBuilder::mark_valid() {
    if (!validity_.empty() || null_count_ > 0) set_bit(validity_, length_, true);
    ++length_;
}

void ArrayBuilder::append_null() {
    if (null_count_ == 0) {
        // First null: every earlier value was present.
        validity_.assign(size_t(length_ + 8) / 8, 0);
        for (int64_t i = 0; i < length_; ++i) set_bit(validity_, i, true);
    }
    set_bit(validity_, length_, false);
    ++null_count_;
    switch (type_) {
        case Type::Boolean: set_bit(values_, length_, false); break;
        case Type::Utf8:
        case Type::Binary: append_offset(offsets_, last_offset(offsets_)); break;
        default: values_.resize(values_.size() + size_t(type_width(type_)), 0); break;
    }
    ++length_;
}

void ArrayBuilder::append_bool(bool v) {
    assert(type_ == Type::Boolean);
    set_bit(values_, length_, v);
    mark_valid();
}

void ArrayBuilder::append_bytes(std::string_view v) {
    assert(is_variable_width(type_));
    if (values_.size() + v.size() > size_t(INT32_MAX)) overflowed_ = true;
    else values_.insert(values_.end(), v.begin(), v.end());
    append_offset(offsets_, int32_t(values_.size()));
    mark_valid();
}

Array ArrayBuilder::finish() {
    if (type_ == Type::Boolean) values_.resize(size_t(length_ + 7) / 8, 0);
    if (!validity_.empty()) validity_.resize(size_t(length_ + 7) / 8, 0);
    BufferRef validity = null_count_ ? std::make_shared<const Buffer>(std::move(validity_)) : nullptr;
    BufferRef values = std::make_shared<const Buffer>(std::move(values_));
    BufferRef offsets = is_variable_width(type_) ? std::make_shared<const Buffer>(std::move(offsets_)) : nullptr;
    Array out(type_, length_, null_count_, std::move(validity), std::move(values), std::move(offsets));
    reset();
    return out;
}

}  // namespace platform::arrow
