// The chart menu of the format bar: "Blank plot" and one tile per mark kind
// of the plot language, in the order of the plot builder's categories (each
// kind once, at its first category; the reference and annotation marks are
// not offered), and the source text of a new plot of one kind.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/image.h"

namespace ui_components {

struct MarkCategory {
    std::string_view name;
    // (mark key, label) pairs in the builder's order.
    std::vector<std::pair<std::string_view, std::string_view>> marks;
};
// The plot builder's 15 categories, in order.
const std::vector<MarkCategory>& mark_categories();

struct ChartMenuEntry {
    std::string_view key;    // the mark kind's name, also the tile id's end
    std::string_view label;  // the caption
    std::optional<ui::Image> thumbnail;
};

// The menu's 37 entries; `thumbnail` draws a kind's preview (none: empty
// preview boxes).
std::vector<ChartMenuEntry> chart_menu_entries(
    const std::function<std::optional<ui::Image>(std::string_view key)>& thumbnail = nullptr);

// The source of a new plot with one layer of `mark`: map marks start with
// their coordinate line, then the layer's mark line and `aesthetic_lines`
// (each already ending in a line feed).
std::string chart_kind_source(std::string_view mark, std::string_view aesthetic_lines);

}  // namespace ui_components
