// What the two theme pickers' lists share: the order of their names and
// the keys that move their highlight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorix {

// Positions into `names` in the order of the names lower-cased (full
// Unicode lower-casing, compared byte by byte, so a prefix comes first);
// equal forms keep their positions' order. With `groups` (one rank per
// name) a lower rank comes first whatever the names.
std::vector<size_t> lowered_name_order(const std::vector<std::string>& names, const std::vector<int>& groups = {});

// Moves `index` one back on "up"/"arrowup" (not past the first) or one on
// "down"/"arrowdown" (not past the last of `count`); any other key leaves
// it. True when it moved.
bool navigate_list_by_key(std::string_view key, uint64_t& index, uint64_t count);

// The keys a picker list takes for itself: Enter, Escape and the arrows
// `navigate_list_by_key` moves by.
bool is_picker_list_key(std::string_view key);

}  // namespace vantorix
