/*
 * Reduces rows of x and y to one box per x group, with the outliers listed apart. compute files
 * each usable row into a group through accept, by category text or by numeric value, and then
 * passes each group that has rows to add_box, which sorts it, takes quartiles and fences and
 * appends to one shared Output. The row number travels with each y, so an outlier still finds its
 * own colours after the sort. At the end the vectors of Output are moved into the columns of the
 * result.
 */
#include "plotdsl/stats/boxplot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plotdsl::stat::boxplot {

namespace {

// compute fills this by position in braces, so the order of the members matters there.
struct Group {
    double position = 0.0;
    // The category text of a text x value; none for a numeric x.
    std::optional<std::string> category;
    // (y, row) of the accepted rows.
    std::vector<std::pair<double, std::size_t>> rows;
    // The first colour present among the accepted rows, in row order; it stands for the whole box.
    std::optional<std::string> fill;
    std::optional<std::string> stroke;
};

using OptionalTexts = std::optional<DataColumn::Texts>;

// Null when the column is absent, too short for the row or has no entry there. Otherwise the
// pointer leads into texts and lasts only as long as they do.
const std::optional<std::string>* entry(const OptionalTexts& texts, std::size_t row) {
    if (!texts || row >= texts->size() || !(*texts)[row]) return nullptr;
    return &(*texts)[row];
}

void accept(Group& g, double y, std::size_t row, const OptionalTexts& fills, const OptionalTexts& strokes) {
    g.rows.emplace_back(y, row);
    if (!g.fill) {
        if (const auto* f = entry(fills, row)) g.fill = *f;
    }
    if (!g.stroke) {
        if (const auto* s = entry(strokes, row)) g.stroke = *s;
    }
}

// Q(p) of sorted values by linear interpolation at (n - 1) p.
double quantile(const std::vector<double>& v, double p) {
    // v must be sorted and not empty, since size() - 1 would wrap at zero. For 1, 2, 3, 10 and p =
    // 0.25, h is 0.75, so the result is 1 + (2 - 1) * 0.75 = 1.75.
    const double h = static_cast<double>(v.size() - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // With a single value, lo is already the last index; the clamp keeps hi inside the vector.
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    const double f = h - static_cast<double>(lo);
    const double gap = v[hi] - v[lo];
    // Values of opposite signs near the ends of the range have no finite
    // gap: the weighted sum of the two lies between them all the same.
    if (!std::isfinite(gap)) return v[lo] * (1.0 - f) + v[hi] * f;
    return v[lo] + gap * f;
}

// Holds vectors of two lengths: one entry per box, and one per outlier in the outlier_ members.
// Missing colours are pushed as empty entries to keep the rows aligned, and the any_ flags tell
// compute whether a column has anything to show.
struct Output {
    std::vector<double> x, ymin, lower, middle, upper, ymax;
    DataColumn::Texts fill, stroke;
    bool any_fill = false, any_stroke = false;
    std::vector<double> outlier_x, outlier_y;
    DataColumn::Texts outlier_fill, outlier_stroke;
    bool any_outlier_fill = false, any_outlier_stroke = false;
    DataColumn::Texts category;
    bool any_category = false;
};

// Needs a group with at least one row, and moves its texts out, so a group can be added only once.
void add_box(Output& out, Group& g, const OptionalTexts& fills, const OptionalTexts& strokes) {
    // Equal y values keep their row order, which fixes the order in which tied outliers are
    // listed.
    std::stable_sort(g.rows.begin(), g.rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> v;
    v.reserve(g.rows.size());
    for (const auto& [y, row] : g.rows) v.push_back(y);
    const double lower = quantile(v, 0.25);
    const double middle = quantile(v, 0.5);
    const double upper = quantile(v, 0.75);
    const double iqr = upper - lower;
    // For 1, 2, 3, 4, 100 the quartiles are 2 and 4, so the fences are -1 and 7: the whiskers end
    // at 1 and 4, and 100 is an outlier.
    const double low_fence = lower - 1.5 * iqr;
    const double high_fence = upper + 1.5 * iqr;
    // The whiskers end at actual values, not at the fences; a value exactly on a fence counts as
    // inside.
    const auto first_in = std::find_if(v.begin(), v.end(), [&](double y) { return !(y < low_fence); });
    const auto last_in = std::find_if(v.rbegin(), v.rend(), [&](double y) { return !(y > high_fence); });
    const double ymin = first_in != v.end() ? *first_in : v.front();
    const double ymax = last_in != v.rend() ? *last_in : v.back();
    for (const auto& [y, row] : g.rows) {
        // The same comparisons as in the whisker searches, so no value beyond a fence can also be
        // a whisker end.
        if (!(y < low_fence) && !(y > high_fence)) continue;
        out.outlier_x.push_back(g.position);
        out.outlier_y.push_back(y);
        const auto* f = entry(fills, row);
        const auto* s = entry(strokes, row);
        out.outlier_fill.push_back(f ? *f : std::nullopt);
        out.outlier_stroke.push_back(s ? *s : std::nullopt);
        out.any_outlier_fill |= f != nullptr;
        out.any_outlier_stroke |= s != nullptr;
    }
    out.x.push_back(g.position);
    out.ymin.push_back(ymin);
    out.lower.push_back(lower);
    out.middle.push_back(middle);
    out.upper.push_back(upper);
    out.ymax.push_back(ymax);
    out.any_fill |= g.fill.has_value();
    out.any_stroke |= g.stroke.has_value();
    out.fill.push_back(std::move(g.fill));
    out.stroke.push_back(std::move(g.stroke));
    out.any_category |= g.category.has_value();
    out.category.push_back(std::move(g.category));
}

}  // namespace

DataFrame compute(const DataFrame& frame) {
    const DataColumn* y = frame.find("y");
    if (!y) return frame;
    const std::vector<double> ys = y->to_numbers();
    const DataColumn* fill_column = frame.find("fill");
    const DataColumn* stroke_column = frame.find("stroke");
    const OptionalTexts fills = fill_column ? OptionalTexts(fill_column->to_strings()) : std::nullopt;
    const OptionalTexts strokes = stroke_column ? OptionalTexts(stroke_column->to_strings()) : std::nullopt;
    const DataColumn* x = frame.find("x");
    if (!x) return frame;

    std::vector<Group> groups;
    if (const DataColumn::Texts* xs = x->texts()) {
        std::unordered_map<std::string, std::size_t> index;
        // Positions are given out before y is looked at, so a category without a finite y still
        // takes its index: with a, b, c and no number for b, the boxes stand at 0 and 2.
        for (const auto& text : *xs) {
            if (text && index.try_emplace(*text, groups.size()).second) {
                groups.push_back({static_cast<double>(groups.size()), *text, {}, {}, {}});
            }
        }
        const std::size_t rows = std::min(xs->size(), ys.size());
        for (std::size_t i = 0; i < rows; ++i) {
            if (!(*xs)[i] || !std::isfinite(ys[i])) continue;
            // The first pass has indexed every present text, so at() finds the key.
            accept(groups[index.at(*(*xs)[i])], ys[i], i, fills, strokes);
        }
    } else {
        const std::vector<double> nums = x->to_numbers();
        // Keyed by value, ascending; 0 and -0 are one key, placed at
        // whichever came first.
        std::map<double, Group> by_value;
        const std::size_t rows = std::min(nums.size(), ys.size());
        for (std::size_t i = 0; i < rows; ++i) {
            // A NaN key would break the ordering the map relies on, and a y that is not finite
            // would spoil the quartiles.
            if (!std::isfinite(nums[i]) || !std::isfinite(ys[i])) continue;
            auto [it, fresh] = by_value.try_emplace(nums[i]);
            if (fresh) it->second.position = nums[i];
            accept(it->second, ys[i], i, fills, strokes);
        }
        for (auto& [value, g] : by_value) groups.push_back(std::move(g));
    }

    Output out;
    for (Group& g : groups) {
        // A category may have no accepted row; it gets no box, as quantile needs at least one
        // value.
        if (!g.rows.empty()) add_box(out, g, fills, strokes);
    }
    DataFrame result;
    // Counts boxes, not outliers, and must be read before out.x is moved away on the next line.
    result.row_count = out.x.size();
    result.insert("x", number_column(std::move(out.x)));
    result.insert("ymin", number_column(std::move(out.ymin)));
    result.insert("lower", number_column(std::move(out.lower)));
    result.insert("middle", number_column(std::move(out.middle)));
    result.insert("upper", number_column(std::move(out.upper)));
    result.insert("ymax", number_column(std::move(out.ymax)));
    if (out.any_fill) result.insert("fill", text_column(std::move(out.fill)));
    if (out.any_stroke) result.insert("stroke", text_column(std::move(out.stroke)));
    if (!out.outlier_x.empty()) {
        result.insert("outlier_x", number_column(std::move(out.outlier_x)));
        result.insert("outlier_y", number_column(std::move(out.outlier_y)));
    }
    if (out.any_outlier_fill) result.insert("outlier_fill", text_column(std::move(out.outlier_fill)));
    if (out.any_outlier_stroke) result.insert("outlier_stroke", text_column(std::move(out.outlier_stroke)));
    // The axis names the positions of text x values by these texts.
    if (out.any_category) result.insert(std::string(kXCategoryColumn), text_column(std::move(out.category)));
    return result;
}

}  // namespace plotdsl::stat::boxplot
