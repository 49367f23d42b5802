#include "plotdsl/stats/smooth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "plotdsl/stats/quantiles.h"
#include "platform/core/cores.h"

namespace plotdsl::stat {

namespace {

using Points = std::vector<std::pair<double, double>>;

// None when a sum leaves the double range.
std::optional<SmoothFit> linear_fit_in_range(const Points& p, double z) {
    SmoothFit fit;
    const std::size_t n = p.size();
    if (n == 0) return fit;
    const double count = static_cast<double>(n);
    // x is measured from the first point, and the sums are of squares and
    // products about the means: the raw sums n Sxx - Sx^2 lose every digit
    // of the spread when x sits far from 0 (seconds since 1970, sheet
    // date-times a second apart), and no fixed floor on them tells x in
    // small units from x that does not vary.
    const double origin = p.front().first;
    double sx = 0, sy = 0;
    for (const auto& [x, y] : p) {
        sx += x - origin;
        sy += y;
    }
    const double mean_dx = sx / count;
    const double mean_y = sy / count;
    double q = 0.0, sxy = 0.0;
    for (const auto& [x, y] : p) {
        const double dx = (x - origin) - mean_dx;
        q += dx * dx;
        sxy += dx * (y - mean_y);
    }
    if (!std::isfinite(mean_dx) || !std::isfinite(mean_y) || !std::isfinite(q) || !std::isfinite(sxy)) {
        return std::nullopt;
    }
    // The points are sorted by x: one x value for all when the ends agree.
    const bool one_x = origin == p.back().first || !(q > 0.0);
    const double b = one_x ? 0.0 : sxy / q;
    double rss = 0.0;
    std::vector<double> offsets;
    offsets.reserve(n);
    fit.x.reserve(n);
    fit.y.reserve(n);
    for (const auto& [x, y] : p) {
        const double dx = (x - origin) - mean_dx;
        const double f = mean_y + b * dx;
        rss += (y - f) * (y - f);
        offsets.push_back(dx);
        fit.x.push_back(x);
        fit.y.push_back(f);
    }
    if (!std::isfinite(rss)) return std::nullopt;
    const double sigma = n > 2 ? std::sqrt(rss / (count - 2.0)) : 0.0;
    fit.ymin.resize(n);
    fit.ymax.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Without a spread of x the band is that of the mean alone.
        const double leverage = one_x ? 0.0 : offsets[i] * offsets[i] / q;
        const double h = z * sigma * std::sqrt(leverage + 1.0 / count);
        fit.ymin[i] = fit.y[i] - h;
        fit.ymax[i] = fit.y[i] + h;
    }
    return fit;
}

// The power of two just above the largest magnitude of the values; 1 when
// all are 0.
double magnitude_unit(const Points& p, bool x) {
    double largest = 0.0;
    for (const auto& point : p) largest = std::fmax(largest, std::fabs(x ? point.first : point.second));
    return largest > 0.0 ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
}

// Points whose x spread or y deviations pass about 1e154 square beyond the
// double range: their sums of squares are infinite, and the fit would be a
// flat line without a band whatever the data. Such points are fitted in
// units of the largest x and the largest y (powers of two, so the scaling
// rounds nothing), where every value is below 2 in magnitude and no sum
// overflows, and the fit is scaled back.
SmoothFit linear_fit(const Points& p, double z) {
    if (std::optional<SmoothFit> fit = linear_fit_in_range(p, z)) return std::move(*fit);
    const double ux = magnitude_unit(p, true);
    const double uy = magnitude_unit(p, false);
    Points scaled;
    scaled.reserve(p.size());
    for (const auto& [x, y] : p) scaled.emplace_back(x / ux, y / uy);
    SmoothFit fit = linear_fit_in_range(scaled, z).value_or(SmoothFit{});
    fit.x.clear();
    for (const auto& point : p) fit.x.push_back(point.first);
    for (std::vector<double>* column : {&fit.y, &fit.ymin, &fit.ymax}) {
        column->resize(p.size(), std::numeric_limits<double>::quiet_NaN());
        for (double& v : *column) v *= uy;
    }
    return fit;
}

// The neighbourhood size: ceil(s n) for s = span limited to [0.05, 1],
// between 2 and n.
std::size_t neighbours(double span, std::size_t n) {
    double s = span;
    if (s < 0.05) s = 0.05;
    if (s > 1.0) s = 1.0;
    const double want = std::ceil(s * static_cast<double>(n));
    std::size_t q = 0;
    if (want >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
        q = std::numeric_limits<std::size_t>::max();
    } else if (want > 0.0) {
        q = static_cast<std::size_t>(want);
    }
    return std::min(std::max<std::size_t>(q, 2), n);
}

// The members of point i's neighbourhood as up to three index ranges of
// the sorted points, [first, last) each.
struct Neighbourhood {
    std::size_t ranges[3][2]{};
    int count = 0;
    double reach = 0.0;  // the largest distance among the members
    void add(std::size_t first, std::size_t last) {
        if (first < last) {
            ranges[count][0] = first;
            ranges[count][1] = last;
            ++count;
        }
    }
};

// The q nearest points of sorted point i, as ordering all points by
// distance with a stable sort and taking the first q would choose them:
// every point nearer than the q-th distance D, then of the points at
// exactly D those with the smaller index. `run_start` and `run_end` give
// the block of equal x around each sorted index.
Neighbourhood nearest(const std::vector<double>& xs, std::size_t i, std::size_t q,
                      const std::vector<std::size_t>& run_start, const std::vector<std::size_t>& run_end) {
    const std::size_t n = xs.size();
    const double x0 = xs[i];
    // Widen [l, r] one point at a time towards the nearer side: it then
    // holds q points whose distances are the q smallest.
    std::size_t l = i, r = i;
    for (std::size_t taken = 1; taken < q; ++taken) {
        if (l == 0) {
            ++r;
        } else if (r + 1 == n) {
            --l;
        } else if (x0 - xs[l - 1] <= xs[r + 1] - x0) {
            --l;
        } else {
            ++r;
        }
    }
    Neighbourhood nb;
    const double reach = std::max(std::fabs(xs[l] - x0), std::fabs(xs[r] - x0));
    nb.reach = std::max(reach, 0.0);
    if (reach == 0.0) {
        // All q at distance 0: the first q of the equal-x block.
        nb.add(run_start[i], run_start[i] + q);
        return nb;
    }
    // The points at exactly the reach form a block of equal x on either
    // side, inside the window or just outside it; the points nearer than
    // the reach lie strictly between the two blocks.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    const auto at_reach = [&](std::size_t j) { return std::fabs(xs[j] - x0) == reach; };
    std::size_t left = kNone, right = kNone;
    if (at_reach(l)) {
        left = l;
    } else if (l > 0 && at_reach(l - 1)) {
        left = l - 1;
    }
    if (at_reach(r)) {
        right = r;
    } else if (r + 1 < n && at_reach(r + 1)) {
        right = r + 1;
    }
    const std::size_t inner_first = left != kNone ? run_end[left] : l;
    const std::size_t inner_last = right != kNone ? run_start[right] : r + 1;
    std::size_t rest = q - (inner_last - inner_first);
    // Ties at the reach go by index: the left block first, from its start,
    // then the right block from its start.
    if (left != kNone) {
        const std::size_t take = std::min(rest, run_end[left] - run_start[left]);
        nb.add(run_start[left], run_start[left] + take);
        rest -= take;
    }
    nb.add(inner_first, inner_last);
    if (right != kNone && rest > 0) nb.add(run_start[right], run_start[right] + rest);
    return nb;
}

// Fits of fewer neighbour visits than this run on the calling thread.
constexpr std::size_t kParallelWork = 2'000'000;
constexpr unsigned kMaxFitThreads = 8;

SmoothFit loess_fit(const Points& p, double span, double z) {
    SmoothFit fit;
    const std::size_t n = p.size();
    if (n == 0) return fit;
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = p[i].first;
        ys[i] = p[i].second;
    }
    std::vector<std::size_t> run_start(n), run_end(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && xs[j] == xs[i]) ++j;
        for (std::size_t k = i; k < j; ++k) {
            run_start[k] = i;
            run_end[k] = j;
        }
        i = j;
    }
    const std::size_t q = neighbours(span, n);
    std::vector<double> v(n);
    fit.x = xs;
    fit.y.resize(n);
    // Each point's fit reads only the shared sorted points and writes only
    // its own results, so large fits split the points among threads; the
    // numbers are the same as on one thread.
    const auto fit_points = [&](std::size_t first, std::size_t last) {
        std::vector<double> weights(q);
        for (std::size_t i = first; i < last; ++i) {
            const double x0 = xs[i];
            const Neighbourhood nb = nearest(xs, i, q, run_start, run_end);
            const double d = nb.reach;
            // The tricube weights, once per neighbourhood, in member order; a
            // plain loop per range, which the compiler can vectorise.
            double* w_out = weights.data();
            for (int k = 0; k < nb.count; ++k) {
                const double* x_in = xs.data() + nb.ranges[k][0];
                const std::size_t len = nb.ranges[k][1] - nb.ranges[k][0];
                if (!(d > 0.0)) {
                    std::fill(w_out, w_out + len, 1.0);
                } else {
                    for (std::size_t t = 0; t < len; ++t) {
                        const double u = std::min(std::fabs(x_in[t] - x0) / d, 1.0);
                        const double c = 1.0 - u * u * u;
                        w_out[t] = c * c * c;
                    }
                }
                w_out += len;
            }
            double sw = 0, swx = 0, swy = 0;
            // The x values that carry weight: one of them alone leaves the
            // local line without a slope.
            double weighted_lo = x0, weighted_hi = x0;
            const double* w_in = weights.data();
            for (int k = 0; k < nb.count; ++k) {
                const double* x_in = xs.data() + nb.ranges[k][0];
                const double* y_in = ys.data() + nb.ranges[k][0];
                const std::size_t len = nb.ranges[k][1] - nb.ranges[k][0];
                for (std::size_t t = 0; t < len; ++t) {
                    const double w = w_in[t];
                    sw += w;
                    swx += w * (x_in[t] - x0);
                    swy += w * y_in[t];
                    if (w > 0.0) {
                        weighted_lo = std::min(weighted_lo, x_in[t]);
                        weighted_hi = std::max(weighted_hi, x_in[t]);
                    }
                }
                w_in += len;
            }
            const double big_w = std::max(sw, 1e-12);
            // x is measured from x0 and the sums are of squares and products
            // about the local means, so that x far from 0 (seconds since
            // 1970) or in small units keeps every digit of its slope.
            const double mean_x = swx / big_w;
            const double mean_y = swy / big_w;
            double spread = 0.0, sxy = 0.0;
            w_in = weights.data();
            for (int k = 0; k < nb.count; ++k) {
                const double* x_in = xs.data() + nb.ranges[k][0];
                const double* y_in = ys.data() + nb.ranges[k][0];
                const std::size_t len = nb.ranges[k][1] - nb.ranges[k][0];
                for (std::size_t t = 0; t < len; ++t) {
                    const double dx = (x_in[t] - x0) - mean_x;
                    spread += w_in[t] * dx * dx;
                    sxy += w_in[t] * dx * (y_in[t] - mean_y);
                }
                w_in += len;
            }
            const bool flat = weighted_lo == weighted_hi || !(spread > 0.0);
            const double b = flat ? 0.0 : sxy / spread;
            const double leverage = flat ? 0.0 : mean_x * mean_x / spread;
            fit.y[i] = mean_y - b * mean_x;
            v[i] = 1.0 / big_w + leverage;
        }
    };
    const std::size_t work = n * q;
    const unsigned threads =
        work < kParallelWork ? 1u : std::clamp(platform::usable_cores(), 1u, kMaxFitThreads);
    if (threads == 1) {
        fit_points(0, n);
    } else {
        std::vector<std::thread> pool;
        const std::size_t chunk = (n + threads - 1) / threads;
        for (std::size_t first = 0; first < n; first += chunk) {
            const std::size_t last = std::min(n, first + chunk);
            try {
                pool.emplace_back(fit_points, first, last);
            } catch (const std::system_error&) {
                fit_points(first, last);  // no thread to be had: this one does it
            }
        }
        for (std::thread& t : pool) t.join();
    }
    double rss = 0.0;
    for (std::size_t i = 0; i < n; ++i) rss += (ys[i] - fit.y[i]) * (ys[i] - fit.y[i]);
    const double sigma = n != 2 ? std::sqrt(rss / (static_cast<double>(n) - 2.0)) : 0.0;
    fit.ymin.resize(n);
    fit.ymax.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double h = std::sqrt(std::max(v[i], 0.0)) * z * sigma;
        fit.ymin[i] = fit.y[i] - h;
        fit.ymax[i] = fit.y[i] + h;
    }
    return fit;
}

}  // namespace

namespace smooth {

SmoothFit compute(std::vector<std::pair<double, double>> points, Method method, double span, double z) {
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return method == Method::Loess ? loess_fit(points, span, z) : linear_fit(points, z);
}

}  // namespace smooth

namespace {

// Category positions of a text x that reads as no numbers (months, names):
// each present text at the index of its first appearance in the whole
// column, as the category axis places it. Without them every such x reads
// as NaN, no pair is left and the layer would draw its raw rows as the
// fit. Empty when the texts give a number view of two pairs or more, or
// the positions give fewer.
struct TextPositions {
    std::vector<double> xs;
    std::vector<std::string> names;
};

std::optional<TextPositions> text_positions(const DataColumn& x, const std::vector<double>& numbers,
                                            const std::vector<double>& ys) {
    const DataColumn::Texts* texts = x.texts();
    if (!texts) return std::nullopt;
    const std::size_t rows = std::min(numbers.size(), ys.size());
    const auto pairs = [&](const std::vector<double>& xs) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < rows; ++i) n += std::isfinite(xs[i]) && std::isfinite(ys[i]) ? 1 : 0;
        return n;
    };
    if (pairs(numbers) >= 2) return std::nullopt;
    TextPositions out;
    out.xs.assign(texts->size(), std::numeric_limits<double>::quiet_NaN());
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < texts->size(); ++i) {
        const auto& t = (*texts)[i];
        if (!t) continue;
        const auto [it, fresh] = index.try_emplace(*t, out.names.size());
        if (fresh) out.names.push_back(*t);
        out.xs[i] = static_cast<double>(it->second);
    }
    if (pairs(out.xs) < 2) return std::nullopt;
    return out;
}

// Beside positions made from texts, each row's category text, by which
// the axis names the positions.
void insert_categories(DataFrame& out, const std::optional<TextPositions>& positions) {
    if (!positions) return;
    const std::vector<double> xs = out.find("x")->to_numbers();
    DataColumn::Texts names;
    names.reserve(xs.size());
    for (double v : xs) names.emplace_back(positions->names[static_cast<std::size_t>(v)]);
    out.insert(std::string(kXCategoryColumn), text_column(std::move(names)));
}

}  // namespace

DataFrame smooth_fit(const Smooth& spec, const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return frame;
    std::vector<double> xs = x->to_numbers();
    const std::vector<double> ys = y->to_numbers();
    const std::optional<TextPositions> positions = text_positions(*x, xs, ys);
    if (positions) xs = positions->xs;
    const double z = band_critical_value(spec.level);
    const smooth::Method method = spec.loess_span ? smooth::Method::Loess : smooth::Method::Linear;
    const double span = spec.loess_span.value_or(0.75);
    const DataColumn* stroke = frame.find("stroke");
    const auto finite_pair = [&](std::size_t i) { return std::isfinite(xs[i]) && std::isfinite(ys[i]); };

    if (!stroke) {
        Points points;
        for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            if (finite_pair(i)) points.emplace_back(xs[i], ys[i]);
        }
        if (points.size() < 2) return frame;
        SmoothFit fit = smooth::compute(std::move(points), method, span, z);
        DataFrame out;
        out.row_count = fit.x.size();
        out.insert("x", number_column(std::move(fit.x)));
        out.insert("y", number_column(std::move(fit.y)));
        out.insert("ymin", number_column(std::move(fit.ymin)));
        out.insert("ymax", number_column(std::move(fit.ymax)));
        insert_categories(out, positions);
        return out;
    }

    const DataColumn::Texts strokes = stroke->to_strings();
    std::vector<std::string> keys;
    std::vector<Points> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& s : strokes) {
        const std::string key = s ? *s : std::string();
        if (index.try_emplace(key, keys.size()).second) {
            keys.push_back(key);
            groups.emplace_back();
        }
    }
    const std::size_t rows = std::min({xs.size(), ys.size(), strokes.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        if (!finite_pair(i)) continue;
        groups[index.at(strokes[i] ? *strokes[i] : std::string())].emplace_back(xs[i], ys[i]);
    }
    std::vector<double> ox, oy, omin, omax;
    DataColumn::Texts labels;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].size() < 2) continue;
        const SmoothFit fit = smooth::compute(std::move(groups[g]), method, span, z);
        ox.insert(ox.end(), fit.x.begin(), fit.x.end());
        oy.insert(oy.end(), fit.y.begin(), fit.y.end());
        omin.insert(omin.end(), fit.ymin.begin(), fit.ymin.end());
        omax.insert(omax.end(), fit.ymax.begin(), fit.ymax.end());
        labels.insert(labels.end(), fit.x.size(), keys[g]);
    }
    DataFrame out;
    out.row_count = ox.size();
    out.insert("x", number_column(std::move(ox)));
    out.insert("y", number_column(std::move(oy)));
    out.insert("ymin", number_column(std::move(omin)));
    out.insert("ymax", number_column(std::move(omax)));
    out.insert("stroke", text_column(std::move(labels)));
    insert_categories(out, positions);
    return out;
}

}  // namespace plotdsl::stat
