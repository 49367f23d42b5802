/*
 * Turns a table of texts into per-column profiles, and a list of numbers into a line of block
 * characters. For the profiles it first settles which columns to report, then gathers each one's
 * texts into a single buffer that is refilled per column, has it profiled and tallies the
 * resulting kind. The buffer holds views into the caller's rows, which must stay unchanged during
 * the call.
 */
#include "datatable/profile/table_profile.h"

#include <algorithm>
#include <cmath>

namespace datatable::profile {

TableProfile profile_columns(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                             size_t max_rows, size_t top_k) {
    TableProfile t;
    t.n_rows = rows.size();
    t.n_cols = names.size();
    std::vector<size_t> chosen;
    if (names.size() <= kMaxProfiledColumns) {
        for (size_t c = 0; c < names.size(); ++c) chosen.push_back(c);
    } else {
        // Only wider tables get here, so the two halves cannot overlap: 60 columns give 0 to 24
        // and 35 to 59.
        constexpr size_t half = kMaxProfiledColumns / 2;
        for (size_t c = 0; c < half; ++c) chosen.push_back(c);
        for (size_t c = names.size() - half; c < names.size(); ++c) chosen.push_back(c);
        t.truncated = true;
    }
    const size_t m = std::min(max_rows, rows.size());
    std::vector<std::string_view> values(m);
    t.columns.reserve(chosen.size());
    for (const size_t c : chosen) {
        for (size_t r = 0; r < m; ++r) {
            const std::vector<std::string>& row = rows[r];
            values[r] = c < row.size() ? std::string_view(row[c]) : std::string_view();
        }
        ColumnProfile p = profile_column_values(names[c], std::span<const std::string_view>(values), top_k, m);
        ++t.dtype_counts[std::string(kind_text(p.dtype))];
        t.columns.push_back(std::move(p));
    }
    t.n_cols_reported = t.columns.size();
    return t;
}

std::string text_histogram(std::span<const double> values) {
    if (values.empty()) return {};
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const double lo = *lo_it;
    const double span = *hi_it - lo;
    // U+2581 … U+2588 in UTF-8: E2 96 81 … E2 96 88.
    const auto block = [](int level) {
        return std::string{'\xE2', '\x96', static_cast<char>(0x81 + level)};
    };
    std::string out;
    // Written as a negation so that a NaN span also takes this branch. Finite ends can still give
    // an infinite span, as -1.7e308 and 1.7e308 do.
    if (!(std::isfinite(span) && span > 0)) {
        for (int i = 0; i < 20; ++i) out += block(0);
        return out;
    }
    uint64_t bins[20] = {};
    for (const double v : values) {
        // Rounds to the nearest of 20 positions: from 0 to 100, the value 50 gives 9.5 and goes to
        // bin 10.
        const double b = std::round((v - lo) / span * 19.0);
        // A NaN fails b > 0 and goes to bin 0, since converting it to int would be undefined.
        const int index = !(b > 0) ? 0 : b > 19 ? 19 : static_cast<int>(b);
        ++bins[index];
    }
    const uint64_t peak = std::max<uint64_t>(1, *std::max_element(std::begin(bins), std::end(bins)));
    for (const uint64_t count : bins) {
        // A sparse bin can round down to the lowest block: 1 against a peak of 20 gives 0.35,
        // drawn like an empty bin.
        const double level = std::round(static_cast<double>(count) * 7.0 / static_cast<double>(peak));
        out += block(static_cast<int>(std::clamp(level, 0.0, 7.0)));
    }
    return out;
}

}  // namespace datatable::profile
