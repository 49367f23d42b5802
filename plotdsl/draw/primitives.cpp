#include "plotdsl/draw/primitives.h"

#include <algorithm>
#include <atomic>

namespace plotdsl {

namespace {

// element_id_counter: the one process-wide counter of hover serials.
std::atomic<std::uint32_t> element_id_counter{1};

}  // namespace

std::uint32_t next_element_id() { return element_id_counter.fetch_add(1); }

bool primitive_has_data(const Primitive& p) {
    if (std::holds_alternative<prim::Rect>(p) || std::holds_alternative<prim::Circle>(p)) return true;
    if (const auto* line = std::get_if<prim::Polyline>(&p)) return line->points.size() > 1;
    if (const auto* path = std::get_if<prim::Path>(&p)) return path->segments.size() > 1;
    if (const auto* group = std::get_if<prim::Group>(&p))
        return std::any_of(group->children.begin(), group->children.end(), primitive_has_data);
    return false;
}

}  // namespace plotdsl
