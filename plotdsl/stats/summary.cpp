/*
 * Reduces a frame to one row per x group with the mean of y and its error bounds. summarize picks
 * text_groups or numeric_groups by whether x holds texts, and both return the groups in output
 * order. error_of then gives each group's half-width, which is applied evenly on both sides of the
 * mean. Only finite y values enter a group, so the statistics need no further filtering.
 */
#include "plotdsl/stats/summary.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plotdsl/stats/moments.h"
#include "plotdsl/stats/quantiles.h"

namespace plotdsl::stat {

namespace {

struct Group {
    double position = 0.0;
    // The category text of a text x value; none for a numeric x.
    std::optional<std::string> category;
    // The finite y values in row order. Can be empty for a text x, but a numeric group is created
    // only together with its first value.
    std::vector<double> values;
};

// The half-width of the error bar of one group's values (at least one).
double error_of(const Summary& spec, const std::vector<double>& values, double mean) {
    const std::size_t n = values.size();
    // One value has no spread to estimate and leaves zero degrees of freedom for the t quantile,
    // so its bar has no height.
    if (n == 1) return 0.0;
    const double count = static_cast<double>(n);
    const double sd = sample_sd(values, mean);
    switch (spec.error) {
        case ErrorKind::Sd: return sd;
        case ErrorKind::Se: return sd / std::sqrt(count);
        case ErrorKind::Ci: {
            // Turns the two-sided level into an upper quantile: 0.9 leaves 0.05 in each tail and
            // gives 0.95. A level outside the open range 0 to 1, NaN included, counts as 0.95 and
            // gives 0.975.
            const double p = spec.level > 0.0 && spec.level < 1.0 ? 1.0 - (1.0 - spec.level) / 2.0 : 0.975;
            return student_t_quantile(count - 1.0, p) * sd / std::sqrt(count);
        }
    }
    return sd;
}

std::vector<Group> text_groups(const DataColumn::Texts& xs, const std::vector<double>& ys) {
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& x : xs) {
        if (!x) continue;
        // The current size serves as both index and position, so texts b, a, b put b at 0 and a at
        // 1. y plays no part yet.
        if (index.try_emplace(*x, groups.size()).second) {
            groups.push_back({static_cast<double>(groups.size()), *x, {}});
        }
    }
    const std::size_t rows = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (!xs[i] || !std::isfinite(ys[i])) continue;
        // The lookup cannot throw, since the first pass entered every present text.
        groups[index.at(*xs[i])].values.push_back(ys[i]);
    }
    return groups;
}

std::vector<Group> numeric_groups(const std::vector<double>& xs, const std::vector<double>& ys) {
    // 0 and -0 compare equal, so they share the group of whichever came
    // first.
    std::map<double, Group> by_value;
    const std::size_t rows = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // A NaN key would break the ordering of the map, which is also what makes the groups
        // ascend.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        auto [it, fresh] = by_value.try_emplace(xs[i]);
        if (fresh) it->second.position = xs[i];
        it->second.values.push_back(ys[i]);
    }
    std::vector<Group> groups;
    groups.reserve(by_value.size());
    for (auto& [value, group] : by_value) groups.push_back(std::move(group));
    return groups;
}

}  // namespace

DataFrame summarize(const Summary& spec, const DataFrame& frame) {
    const DataColumn* y = frame.find("y");
    const DataColumn* x = frame.find("x");
    if (!y || !x) return frame;
    const std::vector<double> ys = y->to_numbers();
    const std::vector<Group> groups = x->texts() ? text_groups(*x->texts(), ys) : numeric_groups(x->to_numbers(), ys);
    std::vector<double> out_x, out_y, out_min, out_max;
    DataColumn::Texts categories;
    for (const Group& g : groups) {
        // A mean needs at least one value. Skipping the middle one of three text groups leaves
        // rows at 0 and 2.
        if (g.values.empty()) continue;
        const double mean = finite_mean(g.values);
        const double e = error_of(spec, g.values, mean);
        out_x.push_back(g.position);
        out_y.push_back(mean);
        out_min.push_back(mean - e);
        out_max.push_back(mean + e);
        categories.push_back(g.category);
    }
    DataFrame out;
    // Has to be read before out_x is moved into its column on the next line.
    out.row_count = out_x.size();
    out.insert("x", number_column(std::move(out_x)));
    out.insert("y", number_column(std::move(out_y)));
    out.insert("ymin", number_column(std::move(out_min)));
    out.insert("ymax", number_column(std::move(out_max)));
    // The axis names the positions of text x values by these texts.
    if (x->texts()) out.insert(std::string(kXCategoryColumn), text_column(std::move(categories)));
    return out;
}

}  // namespace plotdsl::stat
