// Dense linear algebra of the regression tool: Gauss-Jordan elimination
// with partial pivoting, which solves the least-squares normal equations
// and, with an identity block appended, inverts the cross-product matrix.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <span>

namespace analytics {

// Reduces the row-major r x c augmented matrix in place (c >= r; the
// columns after the first r are right-hand sides) until its left r x r
// block is the identity and the right-hand columns hold the solution.
// Fails with "singular matrix" when a column has no pivot of at least 1e-12
// in absolute value; the matrix is then left partly reduced.
platform::Result<void> gauss_jordan_solve(std::span<double> matrix, std::size_t rows, std::size_t cols);

}  // namespace analytics
