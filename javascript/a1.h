// The A1 cell references and ranges that scripts pass to the workspace
// calls: "B3", " b3 ", "A007", and two of them joined by ":" in either
// order. No sheet prefixes and no "$".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace javascript {

// A zero-based cell.
struct CellRef {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A rectangle: its top-left cell and its size.
struct RangeRef {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    friend bool operator==(const RangeRef&, const RangeRef&) = default;
};

// Trimmed of Unicode white space, letters then decimal digits, row 1 or
// more; none for anything else or a 64-bit overflow of either number.
std::optional<CellRef> parse_a1(std::string_view text);

// Trimmed, split at the first ":", both corners by parse_a1.
std::optional<RangeRef> parse_a1_range(std::string_view text);

}  // namespace javascript
