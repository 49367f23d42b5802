/*
 * Reduces the data to one bar segment per x position and group, then leaves the drawing to the bar
 * builder. Sums are collected in a hash map keyed by the bits of x and the group text, and a
 * second pass over positions and groups turns them into running tops and bottoms. Both lists keep
 * first-appearance order, which fixes the stacking order whatever the map's order. Without a group
 * column no stacking takes place: the rows pass through with numeric x and, if requested, scaled
 * y.
 */
#include "plotdsl/marks/stacked_bar.h"

#include <bit>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "plotdsl/scale/category_positions.h"

namespace plotdsl {
namespace mark::stacked_bar {

StackedBarParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    StackedBarParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.width_factor = number_param(layer.param("width"), 0.9f);
    p.proportions = layer.position.kind == PositionKind::Fill;
    return p;
}

namespace {

// The group is a view into the texts that stack_rows holds, so a key must not outlive them.
struct SumKey {
    std::uint64_t x_bits;
    std::string_view group;
    bool operator==(const SumKey&) const = default;
};

struct SumKeyHash {
    std::size_t operator()(const SumKey& k) const {
        return std::hash<std::uint64_t>()(k.x_bits) * 31u ^ std::hash<std::string_view>()(k.group);
    }
};

}  // namespace

std::optional<DataFrame> stack_rows(const DataFrame& data, bool proportions) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column) return std::nullopt;
    const std::vector<double> ys = y_column->to_numbers();
    std::vector<double> xs;
    // Text positions are replaced by numbers. The values are copied out because the encoded frame
    // ends with this if statement.
    if (auto numbered = encode_text_column(data, "x", false)) {
        xs = *numbered->find("x")->numbers();
    } else {
        xs = x_column->to_numbers();
    }
    const std::size_t n = std::min(ys.size(), xs.size());
    if (n == 0) return std::nullopt;

    const DataColumn* group_column = data.find("fill");
    if (!group_column) group_column = data.find("group");
    if (!group_column) {
        DataFrame plain = data;
        if (proportions) {
            std::unordered_map<std::uint64_t, double> magnitude;
            // Adding 0.0 turns -0.0 into 0.0, so both share one key although their bit patterns
            // differ.
            const auto key = [&](std::size_t j) { return std::bit_cast<std::uint64_t>(xs[j] + 0.0); };
            for (std::size_t j = 0; j < n; ++j) {
                if (std::isfinite(xs[j]) && std::isfinite(ys[j])) magnitude[key(j)] += std::fabs(ys[j]);
            }
            // Shares are taken from the magnitudes, so signs survive: 3 and -1 at one x sum to 4
            // and become 0.75 and -0.25. A row whose x has no positive sum keeps its y.
            std::vector<double> shares(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n));
            for (std::size_t j = 0; j < n; ++j) {
                const auto it = magnitude.find(key(j));
                if (it != magnitude.end() && it->second > 0.0) shares[j] = ys[j] / it->second;
            }
            plain.insert("y", number_column(std::move(shares)));
        }
        // The x values are moved away last, because the key lambda above still reads them by
        // reference.
        plain.insert("x", number_column(std::move(xs)));
        return plain;
    }
    // The group list and the map keys are views into these texts, which therefore have to stay
    // alive and unchanged until the output is built.
    const DataColumn::Texts groups_of_rows = group_column->to_strings();

    std::vector<std::string_view> groups;
    {
        std::unordered_set<std::string_view> seen;
        const std::size_t m = std::min(n, groups_of_rows.size());
        for (std::size_t j = 0; j < m; ++j) {
            if (groups_of_rows[j] && seen.insert(*groups_of_rows[j]).second) groups.push_back(*groups_of_rows[j]);
        }
    }
    std::unordered_map<SumKey, double, SumKeyHash> sums;
    std::vector<double> positions;
    std::unordered_set<std::uint64_t> seen_x;
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(xs[j])) continue;
        // The position is recorded before y is tested, so an x with only missing y values still
        // gets its rows, all of height 0.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(xs[j]);
        if (seen_x.insert(bits).second) positions.push_back(xs[j]);
        if (!std::isfinite(ys[j])) continue;
        // A row without a group text is summed under the empty text.
        const std::string_view group =
            j < groups_of_rows.size() && groups_of_rows[j] ? std::string_view(*groups_of_rows[j]) : std::string_view();
        sums[SumKey{bits, group}] += ys[j];
    }

    std::vector<double> out_x, out_top, out_bottom;
    DataColumn::Texts out_fill;
    // Each pair of position and group gets a row, with 0 where the data has none: 3 positions and
    // 2 groups give 6 rows.
    const std::size_t rows = positions.size() * groups.size();
    out_x.reserve(rows);
    out_top.reserve(rows);
    out_bottom.reserve(rows);
    out_fill.reserve(rows);
    for (double x : positions) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        // Positive segments stack up from zero and negative ones down from
        // it, each sign on its own, so that no segment is drawn over
        // another and every segment is as long as its value.
        double above = 0.0, below = 0.0;
        double magnitude = 0.0;
        if (proportions) {
            for (std::string_view g : groups) {
                const auto it = sums.find(SumKey{bits, g});
                if (it != sums.end()) magnitude += std::fabs(it->second);
            }
        }
        // A sum of zero or one that is not finite falls back to 1, which leaves the values
        // undivided.
        const double scale = magnitude > 0.0 && std::isfinite(magnitude) ? magnitude : 1.0;
        for (std::string_view g : groups) {
            const auto it = sums.find(SumKey{bits, g});
            const double v = (it == sums.end() ? 0.0 : it->second) / scale;
            // A reference, so the update at the end of the loop advances the chosen side only.
            // Values 2, -1, 3 give bottom to top 0 to 2, 0 to -1 and 2 to 5; as proportions they
            // are first divided by 6. The bottom must be stored before that update.
            double& running = v < 0.0 ? below : above;
            out_x.push_back(x);
            out_bottom.push_back(running);
            out_top.push_back(running + v);
            out_fill.emplace_back(std::string(g));
            running += v;
        }
    }
    DataFrame stacked;
    stacked.insert("x", number_column(std::move(out_x)));
    stacked.insert("y", number_column(std::move(out_top)));
    stacked.insert("y_bottom", number_column(std::move(out_bottom)));
    stacked.insert("fill", text_column(std::move(out_fill)));
    return stacked;
}

std::vector<Primitive> build(const StackedBarParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const std::optional<DataFrame> stacked = stack_rows(data, params.proportions);
    if (!stacked) return {};
    // Filled by position, with the stroke ahead of the fill, the reverse of StackedBarParams;
    // swapping the two strings would still compile.
    const BarParams bars{params.stroke, params.fill, params.stroke_width, params.opacity,
                         params.width_factor, 0.0f};
    // The builder receives the stacked frame, so its rows are stacked segments rather than the
    // caller's data rows.
    return mark::bars::build(bars, *stacked, panel, layer_index, tooltip, hover);
}

}  // namespace mark::stacked_bar
}  // namespace plotdsl
