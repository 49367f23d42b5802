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

platform::Result<LeastSquaresFit> householder_least_squares(std::span<const double> design, std::size_t rows,
                                                            std::size_t cols, std::span<const double> response) {
    if (rows < cols || design.size() != rows * cols || response.size() != rows) {
        return platform::Err("householder_least_squares: a " + std::to_string(rows) + " x " + std::to_string(cols) +
                             " design cannot hold " + std::to_string(design.size()) + " values and " +
                             std::to_string(response.size()) + " responses");
    }
    std::vector<double> a(design.begin(), design.end());
    std::vector<double> b(response.begin(), response.end());
    auto at = [&](std::size_t r, std::size_t c) -> double& { return a[r * cols + c]; };
    // Column k is reflected onto -sign(a_kk) |a_k| e_k (the sign that adds
    // magnitudes, so v never cancels); the later columns and b follow.
    std::vector<double> v(rows);
    for (std::size_t k = 0; k < cols; ++k) {
        double norm2 = 0;
        for (std::size_t r = k; r < rows; ++r) norm2 += at(r, k) * at(r, k);
        if (!(norm2 > 0)) return platform::Err("singular matrix");
        const double alpha = at(k, k) > 0 ? -std::sqrt(norm2) : std::sqrt(norm2);
        double v2 = 0;
        for (std::size_t r = k; r < rows; ++r) {
            v[r] = at(r, k) - (r == k ? alpha : 0.0);
            v2 += v[r] * v[r];
        }
        for (std::size_t c = k; c < cols; ++c) {
            double s = 0;
            for (std::size_t r = k; r < rows; ++r) s += v[r] * at(r, c);
            const double f = 2 * s / v2;
            for (std::size_t r = k; r < rows; ++r) at(r, c) -= f * v[r];
        }
        double s = 0;
        for (std::size_t r = k; r < rows; ++r) s += v[r] * b[r];
        const double f = 2 * s / v2;
        for (std::size_t r = k; r < rows; ++r) b[r] -= f * v[r];
        at(k, k) = alpha;
        for (std::size_t r = k + 1; r < rows; ++r) at(r, k) = 0;
    }
    LeastSquaresFit out;
    // R beta = (Q'b) on the first cols rows; the rest of Q'b is the residual.
    out.beta.assign(cols, 0.0);
    for (std::size_t k = cols; k-- > 0;) {
        double s = b[k];
        for (std::size_t c = k + 1; c < cols; ++c) s -= at(k, c) * out.beta[c];
        out.beta[k] = s / at(k, k);
    }
    for (std::size_t r = cols; r < rows; ++r) out.residual_squares += b[r] * b[r];
    // (X'X)^-1 = R^-1 R^-T: its diagonal is the squared row norms of R^-1,
    // whose columns come from back substitution against the unit vectors.
    std::vector<double> inverse(cols * cols, 0.0);  // R^-1, upper triangular
    for (std::size_t j = 0; j < cols; ++j) {
        for (std::size_t k = j + 1; k-- > 0;) {
            double s = k == j ? 1.0 : 0.0;
            for (std::size_t c = k + 1; c <= j; ++c) s -= at(k, c) * inverse[c * cols + j];
            inverse[k * cols + j] = s / at(k, k);
        }
    }
    out.inverse_diagonal.assign(cols, 0.0);
    for (std::size_t k = 0; k < cols; ++k)
        for (std::size_t j = k; j < cols; ++j) out.inverse_diagonal[k] += inverse[k * cols + j] * inverse[k * cols + j];
    return out;
}

}  // namespace analytics
