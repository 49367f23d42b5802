// Gauss-Jordan elimination with partial pivoting.
#include "analytics/regress.h"

#include <cmath>
#include <string>
#include <utility>

namespace analytics {

platform::Result<void> gauss_jordan_solve(std::span<double> matrix, std::size_t rows, std::size_t cols) {
    if (cols < rows || matrix.size() != rows * cols) {
        return platform::Err("gauss_jordan_solve: a " + std::to_string(rows) + " x " + std::to_string(cols) +
                             " matrix cannot hold " + std::to_string(matrix.size()) + " values");
    }
    auto at = [&](std::size_t r, std::size_t c) -> double& { return matrix[r * cols + c]; };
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
        if (!(best >= 1e-12)) return platform::Err("singular matrix");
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
