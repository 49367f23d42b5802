// The plot builder's mark catalogue as data: the 15 groups of mark cards
// (a mark may be listed in several), the one-line description of each mark
// kind (alternative names included) and the display name of a layer's mark.
#pragma once

#include <span>
#include <string_view>

namespace vantorix {

struct MarkItem {
    std::string_view key;
    std::string_view label;
};
struct MarkGroup {
    std::string_view title;
    std::span<const MarkItem> items;
};

// The groups in catalogue order: 52 cards over 45 mark kinds.
std::span<const MarkGroup> mark_catalogue();

// The description of a mark key (byte for byte); "" for a key without one.
std::string_view mark_description(std::string_view key);

// A layer card's name: "Scale X" / "Scale Y" for the axis-scale entries,
// else the label of the first catalogue card of the mark, else the mark.
std::string_view mark_display_name(std::string_view mark);

}  // namespace vantorix
