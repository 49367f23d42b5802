// How array arithmetic takes part in a function call: an aggregate reduces
// its arguments to one value (=SUM(A:A)*A:A), an element-wise function is
// applied to each row of its array arguments (=ROUND(A:A*1.1, 2)), and any
// other function keeps a formula off the array path.
#pragma once

#include <string_view>

namespace functions {

// 0 aggregate, 1 element-wise, 2 neither; the name in any ASCII case. Every
// name beginning with "SAMPLE." is 2.
int array_function_class(std::string_view name);

}  // namespace functions
