// Dense linear algebra of the regression tool: Gauss-Jordan elimination
// with partial pivoting, which solves the least-squares normal equations
// and, with an identity block appended, inverts the cross-product matrix.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace analytics {

// When a column counts as having no pivot. Absolute: the largest remaining
// magnitude is below 1e-12. ColumnScale: it is at most 1e-12 times the
// largest magnitude the column of the left block held before elimination,
// so data measured in small units solves as well as the same data scaled up.
enum class PivotTest : std::uint8_t { Absolute = 0, ColumnScale = 1 };

// Reduces the row-major r x c augmented matrix in place (c >= r; the
// columns after the first r are right-hand sides) until its left r x r
// block is the identity and the right-hand columns hold the solution.
// Fails with "singular matrix" when a column has no pivot by `test`; the
// matrix is then left partly reduced.
platform::Result<void> gauss_jordan_solve(std::span<double> matrix, std::size_t rows, std::size_t cols,
                                          PivotTest test = PivotTest::Absolute);

}  // namespace analytics
