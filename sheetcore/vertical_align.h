// The values of Style::vertical_align. Not set paints as a cell without a
// style does (in the middle); top is a choice of its own. Middle and bottom
// keep the numbers they always had.
#pragma once

#include <cstdint>

namespace sheetcore {

inline constexpr std::uint8_t kVerticalNotSet = 0;
inline constexpr std::uint8_t kVerticalMiddle = 1;
inline constexpr std::uint8_t kVerticalBottom = 2;
inline constexpr std::uint8_t kVerticalTop = 3;

}  // namespace sheetcore
