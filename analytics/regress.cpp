// Gauss-Jordan elimination with partial pivoting.
#include "analytics/regress.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace analytics {

platform::Result<void> gauss_jordan_solve(std::span<double> matrix, std::size_t rows, std::size_t cols,
                                          PivotTest test) {
    if (cols < rows || matrix.size() != rows * cols) {
        return platform::Err("gauss_jordan_solve: a " + std::to_string(rows) + " x " + std::to_string(cols) +
                             " matrix cannot hold " + std::to_string(matrix.size()) + " values");
    }
    auto at = [&](std::size_t r, std::size_t c) -> double& { return matrix[r * cols + c]; };
    // The bound each column's pivot must pass, fixed before any row moves.
    std::vector<double> bound(rows, 1e-12);
    if (test == PivotTest::ColumnScale) {
        for (std::size_t c = 0; c < rows; ++c) {
            double scale = 0;
            for (std::size_t r = 0; r < rows; ++r) scale = std::max(scale, std::fabs(at(r, c)));
            bound[c] = 1e-12 * scale;
        }
    }
    for (std::size_t i = 0; i < rows; ++i) {
        // The largest magnitude from row i down; on ties the upper row. A
        // column of NaNs has no pivot.
        std::size_t pivot = i;
        double best = 0;
        for (std::size_t k = i; k < rows; ++k) {
            const double v = std::fabs(at(k, i));
            if (v > best) {
                best = v;
                pivot = k;
            }
        }
        const bool has_pivot = test == PivotTest::Absolute ? best >= bound[i] : best > bound[i];
        if (!has_pivot) return platform::Err("singular matrix");
        if (pivot != i) {
            for (std::size_t c = 0; c < cols; ++c) std::swap(at(i, c), at(pivot, c));
        }
        const double inv = 1.0 / at(i, i);
        for (std::size_t c = 0; c < cols; ++c) at(i, c) *= inv;
        for (std::size_t k = 0; k < rows; ++k) {
            const double f = at(k, i);
            if (k == i || f == 0) continue;
            for (std::size_t c = 0; c < cols; ++c) at(k, c) -= f * at(i, c);
        }
    }
    return {};
}

}  // namespace analytics
