/*
 * Visits each primitive by its type and fills in the clip id where none is set, changing the tree
 * in place and recursing through groups.
 */
#include "plotdsl/draw/clip_assignment.h"

namespace plotdsl {

namespace {

template <class Shape>
void set_if_absent(Shape& shape, std::uint32_t id) {
    if (!shape.clip) shape.clip = id;
}

}  // namespace

void assign_clip_id(std::vector<Primitive>& primitives, std::uint32_t id) {
    for (Primitive& p : primitives) {
        std::visit(
            [id](auto& shape) {
                using T = std::decay_t<decltype(shape)>;
                if constexpr (std::is_same_v<T, prim::Group>) {
                    assign_clip_id(shape.children, id);
                } else if constexpr (std::is_same_v<T, prim::Rect>) {
                    if (shape.fill) set_if_absent(shape, id);
                } else if constexpr (!std::is_same_v<T, prim::ClipRect>) {
                    // Any other shape type lands here, so a new primitive needs a clip member to
                    // compile; a ClipRect matches no branch.
                    set_if_absent(shape, id);
                }
            },
            static_cast<PrimitiveStorage&>(p));
    }
}

}  // namespace plotdsl
