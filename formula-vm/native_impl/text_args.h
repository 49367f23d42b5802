// Argument conventions of the text, STR. and date natives: text results
// interned into the VM string table, the text of an argument slot (a range
// counts as the text "#VALUE!"), character counts made from numbers, and
// character slices of UTF-8 text.
#pragma once

#include "formula-vm/native.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace native_impl {

inline vm::Value text_value(std::string_view text) { return vm::Value::text(vm::intern(text)); }

// The text coercion of a slot; errors become their literal and a rectangle
// or column the literal "#VALUE!".
inline std::string slot_text(const vm::Slot& slot) { return vm::value_to_text(vm::scalar_or_value_error(slot)); }

// A character count: negative and NaN are 0, fractions truncated, saturating
// at the largest unsigned 64-bit value.
inline std::uint64_t count_of(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(x);
}

// Up to `count` characters after the first `skip` characters.
inline std::string_view char_slice(std::string_view text, std::uint64_t skip, std::uint64_t count) {
    const std::size_t begin = vm::byte_offset_of_char(text, skip);
    const std::string_view rest = text.substr(begin);
    return rest.substr(0, vm::byte_offset_of_char(rest, count));
}

}  // namespace native_impl
