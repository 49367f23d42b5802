#include "plotdsl/stats/bin.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plotdsl/model/saturating.h"

namespace plotdsl {

DataFrame stat_bin(std::uint64_t bins, const DataFrame& data) {
    const DataColumn* x_column = data.find("x");
    if (!x_column) return data;
    std::vector<double> values = x_column->to_numbers();
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty()) return {};

    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const double lo = *lo_it;
    const double hi = *hi_it;
    const std::uint64_t k = std::clamp<std::uint64_t>(bins, 1, kMaxBins);
    const double width = (hi - lo) / static_cast<double>(k);

    DataFrame out;
    if (hi == lo || !(width > 0) || !std::isfinite(width)) {
        out.insert("x", number_column({lo}));
        out.insert("count", number_column({static_cast<double>(values.size())}));
        out.insert("width", number_column({1.0}));
        return out;
    }
    // The 1e-9 keeps the count at k when (hi - lo) / width lands a rounding
    // error above it.
    const std::uint64_t last = saturating_count(std::floor((hi - lo) / width - 1e-9));
    const std::uint64_t nb = std::min<std::uint64_t>(last, kMaxBins - 1) + 1;
    std::vector<double> counts(nb, 0.0);
    // A value on a bin's left edge belongs to that bin, but (v - lo) / width
    // lands a rounding error below the edge's number as often as not: 0.3
    // over bins of 0.1 from 0 gives 2.9999999999999996. The same 1e-9 of a
    // bin width puts it where the edge's value says.
    for (double v : values) {
        const std::uint64_t b = std::min(saturating_count((v - lo) / width + 1e-9), nb - 1);
        counts[b] += 1.0;
    }
    std::vector<double> centres(nb);
    for (std::uint64_t b = 0; b < nb; ++b) centres[b] = (static_cast<double>(b) + 0.5) * width + lo;
    out.insert("x", number_column(std::move(centres)));
    out.insert("count", number_column(std::move(counts)));
    out.insert("width", number_column(std::vector<double>(nb, width)));
    return out;
}

}  // namespace plotdsl
