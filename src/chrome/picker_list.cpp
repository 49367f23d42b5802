// The theme pickers' shared list order and keys.
#include "src/chrome/picker_list.h"

#include <algorithm>

#include "formula-vm/text.h"

namespace vantorix {

std::vector<size_t> lowered_name_order(const std::vector<std::string>& names, const std::vector<int>& groups) {
    // Each name is lowered once here, so the comparator only looks keys up. Names "b", "A", "a"
    // give keys b, a, a and the order 1, 2, 0.
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const std::string& n : names) keys.push_back(vm::unicode_lower(n));
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ranks count only when there is exactly one per name; a list of any other length, the default
    // empty one included, is ignored whole, which also keeps `groups[a]` in range.
    const bool grouped = groups.size() == names.size();
    // std::string compares its chars as unsigned bytes.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (grouped && groups[a] != groups[b]) return groups[a] < groups[b];
        return keys[a] < keys[b];
    });
    return order;
}

bool navigate_list_by_key(std::string_view key, uint64_t& index, uint64_t count) {
    if (key == "up" || key == "arrowup") {
        // Tested before the decrement because the index is unsigned and would wrap at 0.
        if (index == 0) return false;
        --index;
        return true;
    }
    if (key == "down" || key == "arrowdown") {
        // With a count of 3, index 2 stays put since 2 + 1 reaches the count.
        if (count == 0 || index + 1 >= count) return false;
        ++index;
        return true;
    }
    return false;
}

bool is_picker_list_key(std::string_view key) {
    return key == "enter" || key == "escape" || key == "up" || key == "down" || key == "arrowup" ||
           key == "arrowdown";
}

}  // namespace vantorix
