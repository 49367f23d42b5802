#include "plotdsl/marks/x_unit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plotdsl {

float x_unit_pixels(const std::vector<double>& xs, const PanelFrame& panel) {
    double span = panel.x_max - panel.x_min;
    if (span == 0.0 || !std::isfinite(span)) span = 1.0;
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < xs.size(); ++i) {
        const double d = std::fabs(xs[i] - xs[i - 1]);
        if (d != 0.0 && !std::isnan(d)) gap = std::min(gap, d);
    }
    if (std::isfinite(gap)) return static_cast<float>(gap) * (panel.rect.width / static_cast<float>(span));
    return panel.rect.width / static_cast<float>(std::max(span, 1.0));
}

}  // namespace plotdsl
