/*
 * Hands out hover serials from one shared atomic counter, decides which primitives count as data,
 * and expands one row of a marker block into the group it stands for. The expansion takes its
 * serial from the block, not from the counter.
 */
#include "plotdsl/draw/primitives.h"

#include <algorithm>
#include <atomic>

namespace plotdsl {

namespace {

// element_id_counter: the one process-wide counter of hover serials.
std::atomic<std::uint32_t> element_id_counter{1};

}  // namespace

std::uint32_t next_element_id() { return element_id_counter.fetch_add(1); }

// fetch_add returns the value before the addition, so the caller owns that value and the count - 1
// after it: at 5, a count of 3 returns 5 and leaves 8.
std::uint32_t next_element_ids(std::uint32_t count) { return element_id_counter.fetch_add(count); }

bool primitive_has_data(const Primitive& p) {
    if (std::holds_alternative<prim::Rect>(p) || std::holds_alternative<prim::Circle>(p)) return true;
    if (const auto* line = std::get_if<prim::Polyline>(&p)) return line->points.size() > 1;
    if (const auto* path = std::get_if<prim::Path>(&p)) return path->segments.size() > 1;
    if (const auto* group = std::get_if<prim::Group>(&p))
        return std::any_of(group->children.begin(), group->children.end(), primitive_has_data);
    if (const auto* rows = std::get_if<prim::MarkerRows>(&p)) return rows->size() > 0;
    return false;
}

// A group counts once however many marks it holds; only marker rows count per row.
std::size_t data_mark_count(const Primitive& p) {
    if (const auto* rows = std::get_if<prim::MarkerRows>(&p)) return rows->size();
    return primitive_has_data(p) ? 1 : 0;
}

// k must be below rows.size(), as neither it nor the style index is checked here.
prim::Group marker_row_group(const prim::MarkerRows& rows, std::size_t k) {
    const prim::MarkerRows::Marker& m = rows.markers[k];
    const prim::MarkerRows::Style& style = rows.styles[m.style];
    prim::Group group;
    group.children.emplace_back(prim::Circle{.cx = m.cx, .cy = m.cy, .r = m.r, .fill = style.fill,
                                             .stroke = style.stroke, .opacity = rows.opacity, .clip = rows.clip});
    std::optional<HoverStyle> hover;
    if (rows.hover) hover = *rows.hover;
    group.role.emplace(std::in_place_type<DataRowRole>,
                       DataRowRole{k < rows.tooltips.size() ? rows.tooltips[k] : std::nullopt, std::move(hover)});
    group.layer_index = rows.layer_index;
    group.row_index = rows.row_index[k];
    // Repeated calls for a row give the same serial: first_serial 40 and k 2 make 42.
    group.hover_serial = rows.first_serial + static_cast<std::uint32_t>(k);
    return group;
}

}  // namespace plotdsl
