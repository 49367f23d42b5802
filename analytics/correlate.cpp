// Average ranks for rank correlation.
#include "analytics/correlate.h"

#include "analytics/nan_order.h"

#include <algorithm>
#include <numeric>

namespace analytics {

std::vector<double> average_ranks(std::span<const double> values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return nan_last_less(values[a], values[b]); });
    std::vector<double> ranks(n);
    std::size_t j = 0;
    while (j < n) {
        // A run of exactly equal values; a NaN equals nothing, so it stands alone.
        std::size_t k = j + 1;
        while (k < n && values[order[k]] == values[order[j]]) ++k;
        const double rank = static_cast<double>(j + k + 1) / 2.0;
        for (std::size_t m = j; m < k; ++m) ranks[order[m]] = rank;
        j = k;
    }
    return ranks;
}

}  // namespace analytics
