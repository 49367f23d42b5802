/*
 * Turns x, y and series columns into curves with dots. build can first replace each y by its rank
 * among the rows at the same x, then gathers the rows into one Series per key with one averaging
 * cell per x, and finally emits path, dots and optional label series by series. Ranking has to run
 * over the whole frame before the split, because a rank compares the series with each other. A NaN
 * rank marks a row that ranking left out, and the gathering loop drops it.
 */
#include "plotdsl/marks/bump.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace plotdsl::mark::bump {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Collects the rows of one series that share an x. The drawn value is rank_sum / count, and
// first_row is the data row the dot reports.
struct Cell {
    std::uint32_t count = 0;
    double rank_sum = 0.0;
    std::size_t first_row = 0;
};

// One curve in the making. The colour stays unset until a row supplies one, and the cells have no
// usable order until build copies them out and sorts them.
struct Series {
    std::string key;
    std::optional<std::string> colour;
    // Cells keyed by the exact bit pattern of x, with the x itself.
    std::unordered_map<std::uint64_t, std::pair<double, Cell>> cells;
};

struct Point {
    double x = 0.0;
    double rank = 0.0;
    std::size_t row = 0;
};

// Within each exact x (by bit pattern), the rows ordered by y (a stable
// sort, descending unless `ascending`); the row at position j of k gets
// rank k - j.
std::vector<double> rank_rows(const std::vector<double>& xs, const std::vector<double>& ys, bool ascending) {
    // Rows with a non-finite x or y, or with no x at all, are never written below and keep NaN.
    std::vector<double> ranks(ys.size(), kNaN);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups;
    std::vector<std::uint64_t> group_order;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!std::isfinite(xs[i]) || i >= ys.size() || !std::isfinite(ys[i])) continue;
        const auto key = std::bit_cast<std::uint64_t>(xs[i]);
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) group_order.push_back(key);
        it->second.push_back(i);
    }
    for (std::uint64_t key : group_order) {
        std::vector<std::size_t>& rows = groups[key];
        // For y values 10, 30, 20 at one x, the descending order is 30, 20, 10 with ranks 3, 2, 1,
        // so the largest y gets the highest number; ascending gives 10 the rank 3. Equal values
        // keep their row order, so the earlier row gets the higher number.
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            return ascending ? ys[a] < ys[b] : ys[a] > ys[b];
        });
        const std::size_t k = rows.size();
        for (std::size_t j = 0; j < k; ++j) ranks[rows[j]] = static_cast<double>(k - j);
    }
    return ranks;
}

bool show_labels(const PlotValue* value) {
    if (!value) return false;
    if (const bool* b = value->boolean()) return *b;
    if (const std::string* t = value->any_text()) return *t != "false" && *t != "none";
    return false;
}

}  // namespace

BumpParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BumpParams p;
    p.opacity = style.alpha;
    p.line_width = number_param(layer.param("line_width"), 2.0f);
    p.point_size = number_param(layer.param("point_size"), 4.0f);
    p.show_labels = show_labels(layer.param("show_labels"));
    p.rank = flag_param(layer.param("rank"), true);
    p.rank_direction = text_param(layer.param("rank_direction"), "") == "asc" ? RankDirection::Ascending
                                                                           : RankDirection::Descending;
    return p;
}

std::vector<Primitive> build(const BumpParams& params, const DataFrame& data, const PanelFrame& panel,
                             const PlotStyle& style, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    const DataColumn* stroke_column = data.find("stroke");
    const DataColumn* key_column = data.find("stroke_category");
    const DataColumn::Texts strokes = stroke_column ? stroke_column->to_strings() : DataColumn::Texts{};
    // Without a category column the colours double as keys, so rows of the same colour form one
    // series.
    const DataColumn::Texts keys = key_column ? key_column->to_strings() : strokes;
    // With neither a category nor a stroke column there are no keys, and nothing is drawn, not
    // even a single default series.
    if (xs.empty() || keys.empty()) return {};

    // With ranking off the raw y values go on under the name `ranks`, non-finite ones included;
    // the loop below filters them.
    const std::vector<double> ranks =
        params.rank ? rank_rows(xs, ys, params.rank_direction == RankDirection::Ascending) : ys;

    std::vector<Series> series;
    std::unordered_map<std::string, std::size_t> series_of_key;
    const std::size_t rows = std::min({xs.size(), ranks.size(), keys.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ranks[i])) continue;
        // Rows with a null or empty key are pooled under "series". That text is also their end
        // label, and they merge with a real category of the same name.
        const std::string key = keys[i] && !keys[i]->empty() ? *keys[i] : std::string("series");
        // The index stored for a new key is the slot the next push_back fills, so the two lines
        // have to stay together.
        auto [found, fresh] = series_of_key.try_emplace(key, series.size());
        if (fresh) series.push_back(Series{key, std::nullopt, {}});
        Series& s = series[found->second];
        // The first non-null colour among the rows of a series wins. `strokes` may be shorter than
        // `keys`, hence the bounds test.
        if (!s.colour && i < strokes.size() && strokes[i]) s.colour = *strokes[i];
        // The key is the bit pattern, so x values that differ only by rounding stay separate
        // points. Two rows with ranks 3 and 1 at one x give count 2 and sum 4, drawn as rank 2.
        auto [cell, new_cell] = s.cells.try_emplace(std::bit_cast<std::uint64_t>(xs[i]), xs[i], Cell{});
        if (new_cell) cell->second.second.first_row = i;
        cell->second.second.count += 1;
        cell->second.second.rank_sum += ranks[i];
    }

    const std::string fallback_colour = style.palette.empty() ? std::string("#4292c6") : style.palette.front();
    std::vector<Primitive> out;
    for (const Series& s : series) {
        const std::string& colour = s.colour ? *s.colour : fallback_colour;
        std::vector<Point> points;
        points.reserve(s.cells.size());
        // The hash map yields cells in no fixed order. The sort below is what lets the path run by
        // ascending x and makes pixels.back() the point with the largest x.
        for (const auto& [bits, entry] : s.cells) {
            const Cell& c = entry.second;
            points.push_back({entry.first, c.rank_sum / c.count, c.first_row});
        }
        // Cells are unique per x bit pattern; only 0.0 and -0.0 compare
        // equal, and their first rows then fix the order.
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
            if (a.x != b.x) return a.x < b.x;
            return a.row < b.row;
        });
        std::vector<PlotPoint> pixels;
        pixels.reserve(points.size());
        // Filled after the sort so that pixels[k] belongs to points[k]; the dot loop relies on
        // that.
        for (const Point& p : points) pixels.push_back(panel.map(p.x, p.rank));

        if (pixels.size() >= 2) {
            prim::Path path;
            path.segments.push_back(PathSeg::move_to(pixels[0].x, pixels[0].y));
            for (std::size_t k = 1; k < pixels.size(); ++k) {
                const PlotPoint a = pixels[k - 1], b = pixels[k];
                // Both control points sit at the middle x, each at the y of its own end, so the
                // curve leaves and arrives horizontally. From (0, 100) to (40, 60) they are (20,
                // 100) and (20, 60).
                const float mx = (a.x + b.x) * 0.5f;
                path.segments.push_back(PathSeg::cubic_to(mx, a.y, mx, b.y, b.x, b.y));
            }
            path.stroke = Stroke{colour, std::nullopt, params.line_width};
            path.opacity = params.opacity;
            out.push_back(std::move(path));
        }
        for (std::size_t k = 0; k < points.size(); ++k) {
            std::optional<std::string> text;
            // The tooltip is given the value as drawn, so with ranking on it is the mean rank and
            // not the original y.
            if (tooltip) text = expand_tooltip(*tooltip, points[k].x, points[k].rank, std::nullopt);
            out.push_back(hoverable_row(prim::Circle{.cx = pixels[k].x,
                                                     .cy = pixels[k].y,
                                                     .r = params.point_size,
                                                     .fill = colour,
                                                     .opacity = params.opacity},
                                        std::move(text), hover, layer_index, points[k].row));
        }
        if (params.show_labels && !pixels.empty()) {
            const PlotPoint last = pixels.back();
            const float edge = panel.rect.left + panel.rect.width + 2.0f;
            const float beside = last.x + params.point_size + 3.0f;
            // The label starts 3 px beyond the last dot but at most 2 px right of the panel. With
            // the panel ending at 500 and a point size of 4, a last point at 480 puts it at 487,
            // and one at 498 would give 505 and is held at 502. A NaN position falls back to the
            // edge.
            out.push_back(prim::Text{.x = std::isnan(beside) ? edge : std::min(edge, beside),
                                     .y = last.y,
                                     .text = s.key,
                                     .font_size = 40.0f / 3.0f,
                                     .font_family = style.font_family,
                                     .fill = colour,
                                     .anchor = TextAnchor::Start,
                                     .baseline = TextBaseline::Middle,
                                     .opacity = params.opacity,
                                     // Stands right of the panel, where the layout leaves room.
                                     .clip = kNeverClip});
        }
    }
    return out;
}

}  // namespace plotdsl::mark::bump
