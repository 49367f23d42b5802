/*
 * Takes the builder's room, appends nulls and finishes the column. The first append or
 * room_for_bytes calls take_room, which sizes the buffers; finish trims them to what was used,
 * moves them into an Array and resets the builder for the next batch.
 */
#include "platform/arrow/builder.h"

#include <algorithm>
#include <climits>

namespace platform::arrow {

void ArrayBuilder::grow(Buffer& b, size_t needed) { b.resize(std::max(needed, b.size() * 2), 0); }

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
    values_used_ = 0;
    offsets_used_ = 0;
    room_pending_ = true;
}

void ArrayBuilder::take_room() {
    room_pending_ = false;
    if (is_variable_width(type_)) {
        values_.resize(size_t(reserve_bytes_));
        // One offset more than values, as value i spans offsets i to i + 1: room for 1024 values
        // takes 4100 bytes.
        offsets_.resize(size_t(reserve_values_ + 1) * 4);
        append_offset(0);
    } else if (type_ == Type::Boolean) {
        values_.resize(size_t(reserve_values_ + 7) / 8);
    } else {
        values_.resize(size_t(reserve_values_) * size_t(type_width(type_)));
    }
}

void ArrayBuilder::append_null() {
    if (room_pending_) take_room();
    // The new bitmap has to include bit length_ itself, the null's own: with 8 earlier values it
    // gets 16 / 8 = 2 bytes.
    if (null_count_ == 0) {
        // First null: every earlier value was present.
        validity_.assign(size_t(length_ + 8) / 8, 0);
        for (int64_t i = 0; i < length_; ++i) put_bit(validity_, i, true);
    }
    put_bit(validity_, length_, false);
    ++null_count_;
    switch (type_) {
        case Type::Boolean: put_bit(values_, length_, false); break;
        case Type::Utf8:
        case Type::Binary: {
            int32_t last;
            // Repeating the last offset gives the null zero bytes. take_room wrote a first offset,
            // so there is one to read even when the null comes first.
            std::memcpy(&last, offsets_.data() + offsets_used_ - 4, 4);
            append_offset(last);
            break;
        }
        default: {
            // A null still fills a slot, since Array finds value i at i times the width.
            const uint8_t zeros[8] = {};
            put_bytes(values_, values_used_, zeros, size_t(type_width(type_)));
            break;
        }
    }
    ++length_;
}

Array ArrayBuilder::finish() {
    if (room_pending_) {
        // Nothing appended: an empty array, with its one offset where it has offsets.
        if (is_variable_width(type_)) offsets_.assign(4, 0);
        offsets_used_ = offsets_.size();
        room_pending_ = false;
    }
    // Boolean appends leave values_used_ at 0, so the size comes from the length: 9 values take 2
    // bytes.
    if (type_ == Type::Boolean) values_.resize(size_t(length_ + 7) / 8, 0);
    else values_.resize(values_used_);
    if (is_variable_width(type_)) offsets_.resize(offsets_used_);
    if (!validity_.empty()) validity_.resize(size_t(length_ + 7) / 8, 0);
    BufferRef validity = null_count_ ? std::make_shared<const Buffer>(std::move(validity_)) : nullptr;
    BufferRef values = std::make_shared<const Buffer>(std::move(values_));
    BufferRef offsets = is_variable_width(type_) ? std::make_shared<const Buffer>(std::move(offsets_)) : nullptr;
    Array out(type_, length_, null_count_, std::move(validity), std::move(values), std::move(offsets));
    reset();
    return out;
}

}  // namespace platform::arrow
