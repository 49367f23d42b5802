// Dense linear algebra of the regression tool: Gauss-Jordan elimination
// with partial pivoting, which solves the least-squares normal equations
// and, with an identity block appended, inverts the cross-product matrix;
// and the least-squares fit by Householder reflections of the design.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A least-squares fit: the coefficients, the diagonal of (X'X)^-1 (the
// standard errors' factors) and the residual sum of squares.
struct LeastSquaresFit {
    std::vector<double> beta;
    std::vector<double> inverse_diagonal;
    double residual_squares = 0;
};

// The least-squares fit of `response` (rows values) on the row-major
// rows x cols `design` (rows >= cols), by Householder reflections of the
// design itself. The normal equations square the design's condition
// number, so two close predictors lost half the digits the data hold; the
// reflections keep them. Fails with "singular matrix" only when a column
// is exactly dependent on those before it; deciding near-dependence is the
// caller's (the pivot test of `gauss_jordan_solve` on X'X).
platform::Result<LeastSquaresFit> householder_least_squares(std::span<const double> design, std::size_t rows,
                                                            std::size_t cols, std::span<const double> response);

}  // namespace analytics
