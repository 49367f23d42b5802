#include "plotdsl/marks/x_unit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <cmath>
#include <limits>

namespace plotdsl {

float x_unit_pixels(const std::vector<double>& xs, const PanelFrame& panel) {
    // On a flipped panel x runs vertically over the frame's y domain.
    double span = panel.flip ? panel.y_max - panel.y_min : panel.x_max - panel.x_min;
    const float length = panel.flip ? panel.rect.height : panel.rect.width;
    if (span == 0.0 || !std::isfinite(span)) span = 1.0;
    // Steps are measured in the axis's own units, as its domain is: on a
    // log axis 1, 10 and 100 are one step apart, not 9 and 90. Identity and
    // reversed axes keep the data's differences exactly.
    double gap = std::numeric_limits<double>::infinity();
    double previous = xs.empty() ? 0.0 : apply_transform(panel.x_transform, xs[0]);
    for (std::size_t i = 1; i < xs.size(); ++i) {
        const double at = apply_transform(panel.x_transform, xs[i]);
        const double d = std::fabs(at - previous);
        previous = at;
        if (d != 0.0 && !std::isnan(d)) gap = std::min(gap, d);
    }
    if (std::isfinite(gap)) {
        const float width = static_cast<float>(gap) * (length / static_cast<float>(span));
        if (std::isfinite(width)) return width;
        // A step or a domain beyond single precision (x 1e-300 or 1e300
        // apart) makes one factor 0 and the other infinite; their ratio in
        // double precision is the width.
        return static_cast<float>(gap / span * static_cast<double>(length));
    }
    return length / static_cast<float>(std::max(span, 1.0));
}

DodgeSlots dodge_slots(const DataFrame& data, const std::vector<double>& xs, std::size_t rows) {
    const DataColumn* groups = data.find("fill");
    if (!groups) groups = data.find("group");
    DodgeSlots out;
    out.slot.reserve(rows);
    if (groups) {
        const DataColumn::Texts texts = groups->to_strings();
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string key = i < texts.size() && texts[i] ? *texts[i] : std::string();
            out.slot.push_back(index.try_emplace(key, index.size()).first->second);
        }
        out.shares.assign(rows, index.size());
    } else {
        // Keyed by the bits of x, with -0 taken as 0.
        const auto key = [&](std::size_t i) { return std::bit_cast<std::uint64_t>(xs[i] + 0.0); };
        std::unordered_map<std::uint64_t, std::size_t> seen;
        for (std::size_t i = 0; i < rows; ++i) out.slot.push_back(seen[key(i)]++);
        out.shares.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) out.shares.push_back(seen[key(i)]);
    }
    return out;
}

}  // namespace plotdsl
