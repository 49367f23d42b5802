// Shared helpers of the mark tests: frames built from named columns, a
// cartesian panel with given domains, and views of built primitives.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl::testing {

// Columns go in one at a time in the order of the braces. List elements are const, so each column
// is passed as a const reference and stays intact in the list.
inline DataFrame frame_of(std::initializer_list<std::pair<std::string, DataColumn>> columns) {
    DataFrame f;
    for (const auto& [name, column] : columns) f.insert(name, column);
    return f;
}

inline PanelFrame cartesian(PanelRect rect, double x_min, double x_max, double y_min, double y_max) {
    PanelFrame p;
    p.rect = rect;
    p.x_min = x_min;
    p.x_max = x_max;
    p.y_min = y_min;
    p.y_max = y_max;
    return p;
}

// A wrong variant is recorded as a non-fatal failure and a static empty group comes back, so the
// caller can go on reading. Otherwise the result refers into p and is valid only as long as p is.
inline const prim::Group& group_of(const Primitive& p) {
    EXPECT_TRUE(std::holds_alternative<prim::Group>(p));
    static const prim::Group kNone;
    const auto* g = std::get_if<prim::Group>(&p);
    return g ? *g : kNone;
}

// The one child of a data-row group, as the expected variant.
template <class T>
const T& only_child(const Primitive& p) {
    const prim::Group& g = group_of(p);
    EXPECT_EQ(g.children.size(), 1u);
    static const T kNone{};
    // The size is tested again because EXPECT_EQ does not stop the test, and children[0] of an
    // empty group would be undefined.
    if (g.children.size() != 1 || !std::holds_alternative<T>(g.children[0])) {
        ADD_FAILURE() << "unexpected child kind";
        return kNone;
    }
    return std::get<T>(g.children[0]);
}

template <class T>
const T& as(const Primitive& p) {
    static const T kNone{};
    if (!std::holds_alternative<T>(p)) {
        ADD_FAILURE() << "unexpected primitive kind " << p.index();
        return kNone;
    }
    return std::get<T>(p);
}

inline const DataRowRole& row_role(const Primitive& p) {
    static const DataRowRole kNone;
    const prim::Group& g = group_of(p);
    // A group without a role and a role of another kind both end as a null pointer here.
    const auto* role = g.role ? std::get_if<DataRowRole>(&*g.role) : nullptr;
    EXPECT_TRUE(role);
    return role ? *role : kNone;
}

}  // namespace plotdsl::testing
