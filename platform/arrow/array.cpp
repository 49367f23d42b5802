/*
 * Sums buffer sizes and counts the nulls of a slice from the validity bitmap, whose set bits mark
 * present values.
 */
#include "platform/arrow/array.h"

#include <bit>

namespace platform::arrow {

size_t Array::buffer_bytes() const {
    size_t n = 0;
    for (const BufferRef* b : {&validity_, &values_, &offsets_})
        if (*b) n += (*b)->size();
    return n;
}

int64_t Array::null_count_in(int64_t offset, int64_t count) const {
    if (!validity_ || null_count_ == 0) return 0;
    if (offset == 0 && count == length_) return null_count_;
    const uint8_t* bits = validity_->data();
    int64_t set = 0;
    int64_t i = offset, end = offset + count;
    // Single bits up to a byte boundary, then whole bytes, then the rest: offset 5, count 14 takes
    // bits 5-7, byte 1, bits 16-18.
    for (; i < end && (i & 7); ++i) set += bit_is_set(bits, i);
    for (; i + 8 <= end; i += 8) set += std::popcount(unsigned(bits[i >> 3]));
    for (; i < end; ++i) set += bit_is_set(bits, i);
    return count - set;
}

}  // namespace platform::arrow
