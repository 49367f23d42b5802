#include "plotdsl/builder/layers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "platform/core/log.h"
#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/marks/annotate.h"
#include "plotdsl/marks/area.h"
#include "plotdsl/marks/arrow.h"
#include "plotdsl/marks/bars.h"
#include "plotdsl/marks/beeswarm.h"
#include "plotdsl/marks/boxplot.h"
#include "plotdsl/marks/bump.h"
#include "plotdsl/marks/candlestick.h"
#include "plotdsl/marks/choropleth.h"
#include "plotdsl/marks/chord.h"
#include "plotdsl/marks/contour.h"
#include "plotdsl/marks/density.h"
#include "plotdsl/marks/dist.h"
#include "plotdsl/marks/dumbbell.h"
#include "plotdsl/marks/errorbar.h"
#include "plotdsl/marks/geo_points.h"
#include "plotdsl/marks/geo_region.h"
#include "plotdsl/marks/hex.h"
#include "plotdsl/marks/histogram.h"
#include "plotdsl/marks/line.h"
#include "plotdsl/marks/pie.h"
#include "plotdsl/marks/points.h"
#include "plotdsl/marks/reference_lines.h"
#include "plotdsl/marks/ridgeline.h"
#include "plotdsl/marks/sankey.h"
#include "plotdsl/marks/segment.h"
#include "plotdsl/marks/smooth.h"
#include "plotdsl/marks/stacked_bar.h"
#include "plotdsl/marks/stream.h"
#include "plotdsl/marks/survival.h"
#include "plotdsl/marks/text.h"
#include "plotdsl/marks/tile.h"
#include "plotdsl/marks/treemap.h"
#include "plotdsl/marks/violin.h"
#include "plotdsl/marks/waterfall.h"
#include "plotdsl/scale/category_positions.h"
#include "plotdsl/scale/plot_dates.h"
#include "sheetcore/ascii.h"

namespace plotdsl {

namespace {

constexpr std::string_view kLayersLog = "plotdsl::builder::layers";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using K = MarkKind;
using E = TextEncoding;

constexpr std::array<LayerRoute, kMarkKindCount> kRoutes{{
    {K::Points, "mark::points::build", E::XY},
    {K::Line, "mark::line::build", E::XY},
    {K::Bars, "mark::bars::build", E::XY},
    {K::StackedBars, "mark::stacked_bar::build", E::XY},
    {K::Histogram, "mark::histogram::build", E::XY},
    {K::Density, "mark::density::build", E::XY},
    {K::Dist, "mark::dist::build", E::XY},
    {K::Area, "mark::area::build", E::XY},
    {K::Ribbon, "mark::ribbon::build", E::XY},
    {K::Boxplot, "mark::boxplot::build", E::YOnly},
    {K::Violin, "mark::violin::build", E::XY},
    {K::Ridgeline, "mark::ridgeline::build", E::XY},
    {K::Linerange, "mark::errorbar::build", E::XY},
    {K::Errorbar, "mark::errorbar::build", E::YOnly},
    {K::Pointrange, "mark::pointrange::build", E::YOnly},
    {K::Crossbar, "mark::crossbar::build", E::YOnly},
    {K::Smooth, "mark::smooth::build", E::XY},
    {K::Spline, "mark::spline::build", E::XY},
    {K::Survival, "mark::survival::build", E::XY},
    {K::Text, "mark::text::build", E::XY},
    {K::Label, "mark::label::build", E::XY},
    {K::Abline, "mark::abline::build", E::None},
    {K::Hline, "mark::hline::build", E::None},
    {K::Vline, "mark::vline::build", E::None},
    {K::Tile, "mark::rect::build", E::XY},
    {K::Raster, "mark::rect::build", E::XY},
    {K::Rect, "mark::rect::build", E::XY},
    {K::Heatmap, "mark::tile::build", E::XY},
    {K::Hex, "mark::hex::build", E::XY},
    {K::Contour, "mark::contour::build", E::XY},
    {K::Segment, "mark::segment::build", E::XY},
    {K::Spoke, "mark::segment::build", E::XY},
    {K::Candlestick, "mark::candlestick::build", E::XY},
    {K::Ohlc, "mark::candlestick::build", E::XY},
    {K::Waterfall, "mark::waterfall::build", E::XY},
    {K::Dumbbell, "mark::dumbbell::build", E::None},
    {K::Beeswarm, "mark::beeswarm::build", E::YOnly},
    {K::Bump, "mark::bump::build", E::XY},
    {K::Stream, "mark::stream::build", E::XY},
    {K::Annotate, "mark::annotate::build", E::None},
    {K::Highlight, "mark::highlight::build", E::None},
    {K::Arrow, "mark::arrow::build", E::XY},
    {K::Sankey, "mark::sankey::build", E::XY},
    {K::Chord, "mark::chord::build", E::XY},
    {K::Treemap, "mark::treemap::build", E::None},
    {K::Pie, "mark::pie::build", E::None},
    {K::Doughnut, "mark::pie::build", E::None},
    {K::GeoRegion, "geo_region_outlines", E::None},
    {K::GeoPoints, "mark::geo_points::build", E::None},
    {K::GeoChoropleth, "mark::geo_choropleth::build", E::None},
}};

constexpr bool routes_in_kind_order() {
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        if (static_cast<std::size_t>(kRoutes[i].kind) != i) return false;
    }
    return true;
}
static_assert(routes_in_kind_order());

// Whether each kind has been reported as not drawn: a process-wide
// once-only flag per kind, so that a plot redrawn on every edit warns once.
std::array<std::atomic<bool>, kMarkKindCount> g_reported{};

// The stand-in for a kind whose geometry is not built yet: it receives what
// the kind's builder will (its parameter record, prepared rows), so the
// builder slots in here, and draws nothing.
template <class... Inputs>
std::vector<Primitive> not_drawn_yet(MarkKind kind, const Inputs&...) {
    if (!g_reported[static_cast<std::size_t>(kind)].exchange(true)) {
        VX_LOG_WARN(kLayersLog, "plotdsl: mark {} is not drawn yet", mark_name(kind));
    }
    return {};
}

// Replaces a Text column by its category positions in place; false when
// the column is missing or holds something else.
bool number_in_place(DataFrame& frame, std::string_view name, bool by_row) {
    const DataColumn* column = frame.find(name);
    if (!column || !column->texts()) return false;
    frame.columns.insert(std::string(name), number_column(category_positions(*column->texts(), by_row)));
    return true;
}

// Every column with its rows in `order`; a row beyond a shorter column
// reads as missing.
DataFrame reorder_rows(const DataFrame& data, const std::vector<std::size_t>& order) {
    DataFrame out;
    out.row_count = data.row_count;
    for (const auto& [name, column] : data.columns) {
        DataColumn moved = std::visit(
            [&](const auto& entries) {
                using Entries = std::decay_t<decltype(entries)>;
                using Entry = typename Entries::value_type;
                Entry missing{};
                if constexpr (std::is_same_v<Entry, double>) missing = kNaN;
                if constexpr (std::is_same_v<Entry, std::uint8_t>) missing = DataColumn::kMissingBool;
                Entries picked;
                picked.reserve(order.size());
                for (std::size_t i : order) picked.push_back(i < entries.size() ? entries[i] : missing);
                return DataColumn{std::move(picked)};
            },
            column.values);
        out.columns.insert(name, std::move(moved));
    }
    return out;
}

// Stable ascending order of `keys` using only `<`: insertion for up to 20
// rows, a merge sort (which takes the right element only when it is less)
// above that.
std::vector<std::size_t> stable_key_order(const std::vector<double>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (order.size() <= 20) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) {
                std::swap(order[j], order[j - 1]);
            }
        }
        return order;
    }
    std::vector<std::size_t> scratch(order.size());
    for (std::size_t width = 1; width < order.size(); width *= 2) {
        for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, order.size());
            const std::size_t hi = std::min(lo + 2 * width, order.size());
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                scratch[out++] = keys[order[b]] < keys[order[a]] ? order[b++] : order[a++];
            }
            while (a < mid) scratch[out++] = order[a++];
            while (b < hi) scratch[out++] = order[b++];
        }
        order.swap(scratch);
    }
    return order;
}

// Marks whose geometry is drawn from x (widths, dodges, spreads, steps and
// lines across measured along x, baselines below the data, grids ranked by
// x into columns, connectors from one value to another, ticks across a
// curve, curves leaving each point along x) or cut to the panel's x and y
// domains, which a flipped frame holds the other way round: on a flipped
// panel they are built on the upright frame below and then turned onto the
// panel.
bool layers_turned_when_flipped(MarkKind kind) {
    switch (kind) {
        case K::Abline:
        case K::Highlight:
        case K::Contour:
        case K::Survival:
        case K::Bump:
        case K::StackedBars:
        case K::Histogram:
        case K::Density:
        case K::Dist:
        case K::Area:
        case K::Ridgeline:
        case K::Tile:
        case K::Raster:
        case K::Rect:
        case K::Heatmap:
        case K::Dumbbell:
        case K::Boxplot:
        case K::Violin:
        case K::Linerange:
        case K::Errorbar:
        case K::Pointrange:
        case K::Crossbar:
        case K::Hline:
        case K::Vline:
        case K::Candlestick:
        case K::Ohlc:
        case K::Waterfall:
        case K::Beeswarm:
            return true;
        default:
            return false;
    }
}

// The upright frame of a flipped cartesian panel: x runs horizontally over
// the panel's height and y upwards over its width, the rectangle at the
// origin. `layers_turn_point` carries its pixels onto the flipped panel.
PanelFrame layers_upright_frame(const PanelFrame& flipped) {
    PanelFrame upright = flipped;
    upright.flip = false;
    upright.x_min = flipped.y_min;
    upright.x_max = flipped.y_max;
    upright.y_min = flipped.x_min;
    upright.y_max = flipped.x_max;
    upright.rect = PanelRect{0.0f, 0.0f, flipped.rect.height, flipped.rect.width};
    return upright;
}

// An upright pixel (u, v) lands on the flipped panel at
// (right - v, bottom - u): x's fraction runs up the side, y's along the
// bottom.
void layers_turn_point(const PanelRect& rect, float& x, float& y) {
    const float u = x, v = y;
    x = rect.right() - v;
    y = rect.bottom() - u;
}

Primitive layers_turn_primitive(const Primitive& primitive, const PanelRect& rect) {
    Primitive out = primitive;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, prim::Rect> || std::is_same_v<T, prim::ClipRect>) {
                // The far corner of the upright rectangle becomes its top-left one.
                float x = v.x + v.width, y = v.y + v.height;
                layers_turn_point(rect, x, y);
                std::swap(v.width, v.height);
                v.x = x;
                v.y = y;
            } else if constexpr (std::is_same_v<T, prim::Text>) {
                // The text keeps its side of the point: what stood above it
                // now stands right of it, what stood right of it above it.
                layers_turn_point(rect, v.x, v.y);
                const TextAnchor anchor = v.anchor;
                v.anchor = v.baseline == TextBaseline::Auto      ? TextAnchor::Start
                           : v.baseline == TextBaseline::Hanging ? TextAnchor::End
                                                                 : TextAnchor::Middle;
                v.baseline = anchor == TextAnchor::Start ? TextBaseline::Auto
                             : anchor == TextAnchor::End ? TextBaseline::Hanging
                                                         : TextBaseline::Middle;
            } else if constexpr (std::is_same_v<T, prim::Circle>) {
                layers_turn_point(rect, v.cx, v.cy);
            } else if constexpr (std::is_same_v<T, prim::Line>) {
                layers_turn_point(rect, v.x1, v.y1);
                layers_turn_point(rect, v.x2, v.y2);
            } else if constexpr (std::is_same_v<T, prim::Polyline> || std::is_same_v<T, prim::Polygon>) {
                for (PlotPoint& p : v.points) layers_turn_point(rect, p.x, p.y);
            } else if constexpr (std::is_same_v<T, prim::Path>) {
                for (PathSeg& s : v.segments) {
                    switch (s.kind) {
                        case PathSeg::Kind::MoveTo:
                        case PathSeg::Kind::LineTo: layers_turn_point(rect, s.v[0], s.v[1]); break;
                        case PathSeg::Kind::CubicTo:
                            layers_turn_point(rect, s.v[0], s.v[1]);
                            layers_turn_point(rect, s.v[2], s.v[3]);
                            layers_turn_point(rect, s.v[4], s.v[5]);
                            break;
                        case PathSeg::Kind::Arc:
                            // A mirror: the radii trade axes and the sweep turns round.
                            std::swap(s.v[0], s.v[1]);
                            s.v[2] = -s.v[2];
                            s.sweep = s.sweep ? 0 : 1;
                            layers_turn_point(rect, s.v[3], s.v[4]);
                            break;
                        case PathSeg::Kind::Close: break;
                    }
                }
            } else if constexpr (std::is_same_v<T, prim::Group>) {
                for (Primitive& child : v.children) child = layers_turn_primitive(child, rect);
            } else if constexpr (std::is_same_v<T, prim::MarkerRows>) {
                for (prim::MarkerRows::Marker& m : v.markers) layers_turn_point(rect, m.cx, m.cy);
            }
        },
        static_cast<PrimitiveStorage&>(out));
    return out;
}

std::vector<Primitive> skip_map_layer(MarkKind kind) {
    VX_LOG_WARN(kLayersLog, "{} layer in non-geo plot \u2014 skipping", mark_name(kind));
    return {};
}

// The category order a discrete scale of the axis names, when it names one.
const std::vector<std::string>* discrete_order(const PlotSpec& spec, bool x) {
    const std::vector<std::string>* order = nullptr;
    for (const ScaleSpec& s : spec.scales) {
        const DiscreteAxisOptions* options = nullptr;
        if (x) {
            if (const auto* d = std::get_if<scale::XDiscrete>(&s)) options = &d->options;
        } else if (const auto* d = std::get_if<scale::YDiscrete>(&s)) {
            options = &d->options;
        }
        if (options && options->limits && !options->limits->empty()) order = &*options->limits;
    }
    return order;
}

// The rows stably sorted by where their text in `name` stands in `order`;
// texts the order does not list, and missing ones, keep their order after.
void sort_rows_by_categories(DataFrame& frame, std::string_view name, const std::vector<std::string>& order) {
    const DataColumn* column = frame.find(name);
    if (!column || !column->texts()) return;
    const DataColumn::Texts& texts = *column->texts();
    std::unordered_map<std::string_view, double> rank;
    for (std::size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], static_cast<double>(i));
    std::vector<double> keys(texts.size(), static_cast<double>(order.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i]) continue;
        if (auto it = rank.find(*texts[i]); it != rank.end()) keys[i] = it->second;
    }
    frame = reorder_rows(frame, stable_key_order(keys));
}

}  // namespace

void order_discrete_categories(const PlotSpec& spec, DataFrame& frame) {
    // Rows are moved only when every column has one entry per row.
    for (const auto& [name, column] : frame.columns) {
        if (column.size() != frame.row_count) return;
    }
    if (const std::vector<std::string>* order = discrete_order(spec, true)) sort_rows_by_categories(frame, "x", *order);
    if (const std::vector<std::string>* order = discrete_order(spec, false)) {
        sort_rows_by_categories(frame, "y", *order);
    }
}

std::span<const LayerRoute> layer_routes() { return kRoutes; }

const LayerRoute& layer_route(MarkKind kind) { return kRoutes[static_cast<std::size_t>(kind)]; }

bool gives_rows_own_x(MarkKind kind) {
    switch (kind) {
        case K::Points:
        case K::Line:
        case K::Bars:
        case K::Spline:
        case K::Text:
        case K::Label:
        case K::Tile:
        case K::Raster:
        case K::Rect:
        case K::Segment:
        case K::Spoke:
        case K::Arrow:
            return true;
        default:
            return false;
    }
}

MarkKind layer_drawn_kind(const LayerSpec& layer) {
    if (layer.mark == K::Bars && (layer.position.kind == PositionKind::Stack || layer.position.kind == PositionKind::Fill)) {
        return K::StackedBars;
    }
    return layer.mark;
}

bool layer_gives_rows_own_x(const LayerSpec& layer) {
    const bool dodged = layer.mark == K::Bars || layer.mark == K::Points;
    if (dodged && layer.position.kind == PositionKind::Dodge) return false;
    if (layer.mark == K::Points && layer.position.kind == PositionKind::Jitter) return false;
    // A tile grid has one column per distinct x: rows of one text are one
    // column, not a column each.
    if (layer.mark == K::Tile || layer.mark == K::Raster || layer.mark == K::Rect) return false;
    return gives_rows_own_x(layer_drawn_kind(layer));
}

bool layer_draws_bins(const LayerSpec& layer, const DataFrame& data) {
    switch (layer.mark) {
        case K::Tile:
        case K::Raster:
        case K::Rect:
        case K::Heatmap:
            break;
        default:
            return false;
    }
    if (!std::holds_alternative<stat::Bin2d>(layer.stat)) return false;
    for (std::string_view name : {"x", "y", "width", "height", "count"}) {
        if (!data.find(name)) return false;
    }
    return true;
}

bool plot_x_by_row(std::span<const LayerSpec> layers) {
    bool any_visible = false;
    for (const LayerSpec& layer : layers) {
        if (layer.hidden) continue;
        if (!layer_gives_rows_own_x(layer)) return false;
        any_visible = true;
    }
    return any_visible;
}

std::optional<DataFrame> encode_layer_positions(MarkKind kind, const DataFrame& data, bool x_by_row) {
    const TextEncoding encoding = layer_route(kind).encoding;
    std::optional<DataFrame> owned;
    if (encoding == TextEncoding::None) return owned;
    if (encoding == TextEncoding::XY) owned = encode_text_column(data, "x", x_by_row);
    if (owned) {
        number_in_place(*owned, "y", false);
    } else {
        owned = encode_text_column(data, "y", false);
    }
    return owned;
}

namespace {

// The sort keys of a dumbbell layer's rows, or none for a word that keeps
// the order.
std::optional<std::vector<double>> dumbbell_sort_keys(const DataFrame& data, std::string_view sort) {
    const std::string word = sheetcore::ascii_lowercase(sort);
    const bool by_start = word == "start";
    const bool by_end = word == "end";
    const bool by_change = word == "change";
    const bool by_signed_change = word == "change_signed";
    // Any other word gives every row a NaN key, which keeps the order.
    if (!by_start && !by_end && !by_change && !by_signed_change) return std::nullopt;
    const DataColumn* xmin_column = data.find("xmin");
    const DataColumn* xmax_column = data.find("xmax");
    const std::vector<double> xmin = xmin_column ? xmin_column->to_numbers() : std::vector<double>{};
    const std::vector<double> xmax = xmax_column ? xmax_column->to_numbers() : std::vector<double>{};
    const auto rows = static_cast<std::size_t>(data.row_count);
    std::vector<double> keys(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double lo = i < xmin.size() ? xmin[i] : kNaN;
        const double hi = i < xmax.size() ? xmax[i] : kNaN;
        keys[i] = by_start ? lo : by_end ? hi : by_change ? std::fabs(hi - lo) : hi - lo;
    }
    return keys;
}

// Whether some key is less than the one before it. The merge sort of long
// frames may still move rows across a NaN key, so sorting its own result
// again is not always the identity; a frame without such a pair is left
// alone instead.
bool keys_out_of_order(const std::vector<double>& keys) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i] < keys[i - 1]) return true;
    }
    return false;
}

// The axes on which a mark measures values, whatever words stand among
// them: the amounts of bars, stacked bars, areas, waterfalls and streams,
// measured from zero or added to a total; the values whose spread a violin
// or a beeswarm draws up its y axis and a ridgeline along its x axis; the
// values and densities of a dist; the values a bump chart ranks.
struct MeasuredAxes {
    bool x = false;
    bool y = false;
};

MeasuredAxes layer_measured_axes(MarkKind kind) {
    switch (kind) {
        case MarkKind::Bars:
        case MarkKind::StackedBars:
        case MarkKind::Area:
        case MarkKind::Waterfall:
        case MarkKind::Stream:
        case MarkKind::Violin:
        case MarkKind::Beeswarm:
        case MarkKind::Bump:
            return {.y = true};
        case MarkKind::Ridgeline:
            return {.x = true};
        case MarkKind::Dist:
            return {.x = true, .y = true};
        default:
            return {};
    }
}

// One word typed among the values makes the cells a text column; as
// categories each value would stand at the rank of its text (the first one
// not drawn at all). The word is a missing value and the numbers keep their
// values, typed plainly or as sheets show them ($5, (300), 1.2k). With
// `some_number`, a column none of whose texts reads as a number stays as it
// is: a histogram of words alone counts its categories.
void read_measured_column(DataFrame& data, const char* name, bool some_number = false) {
    const DataColumn* column = data.find(name);
    if (!column || !column->texts()) return;
    std::vector<double> values;
    values.reserve(column->texts()->size());
    for (const auto& text : *column->texts()) {
        std::optional<double> v;
        if (text) v = read_decimal_literal(*text);
        if (text && !v) v = parse_formatted_number(*text);
        values.push_back(v.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    if (some_number && std::none_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); })) return;
    data.columns.insert(name, number_column(std::move(values)));
}

}  // namespace

void prepare_layer_data(const LayerSpec& layer, DataFrame& data) {
    const MeasuredAxes measured = layer_measured_axes(layer.mark);
    if (measured.x) read_measured_column(data, "x");
    if (measured.y) read_measured_column(data, "y");
    // Likewise a word among the values a histogram bins: as categories the
    // bins would count the ranks of the texts, the word among them.
    if (layer.mark == MarkKind::Histogram) read_measured_column(data, "x", true);
    if (layer.mark == MarkKind::Dumbbell) {
        const std::optional<std::vector<double>> keys =
            dumbbell_sort_keys(data, text_param(layer.param("sort"), "original"));
        if (keys) data = reorder_rows(data, stable_key_order(*keys));
    } else if (layer.mark == MarkKind::Beeswarm) {
        const DataColumn* x = data.find("x");
        if (!x || x->texts()) return;
        DataColumn::Texts texts = x->to_strings();
        // A number column's missing value reads as the text "NaN"; here it
        // is a missing category, as an empty cell is.
        if (const auto* numbers = x->numbers()) {
            for (std::size_t i = 0; i < texts.size() && i < numbers->size(); ++i) {
                if (std::isnan((*numbers)[i])) texts[i].reset();
            }
        }
        data.columns.insert("x", text_column(std::move(texts)));
    }
}

std::optional<DataFrame> prepare_dumbbell_rows(const DataFrame& data, std::string_view sort) {
    std::optional<DataFrame> out;
    const std::optional<std::vector<double>> keys = dumbbell_sort_keys(data, sort);
    if (keys && keys_out_of_order(*keys)) out = reorder_rows(data, stable_key_order(*keys));
    const DataFrame& rows = out ? *out : data;
    const DataColumn* y = rows.find("y");
    if (!y) return out;
    std::vector<double> positions = y->texts() ? category_positions(*y->texts(), false) : y->to_numbers();
    if (!out) out = data;
    out->columns.insert("x", number_column(std::move(positions)));
    return out;
}

std::vector<Primitive> layers_build(const LayerSpec& layer, const DataFrame& data,
                                    const PanelFrame& panel, const PlotStyle& style,
                                    std::uint64_t layer_index, const geo::GeoContext* region,
                                    bool x_by_row) {
    const MarkKind kind = layer_drawn_kind(layer);
    if (panel.flip && panel.coord == CoordKind::Cartesian && layers_turned_when_flipped(kind)) {
        std::vector<Primitive> upright =
            layers_build(layer, data, layers_upright_frame(panel), style, layer_index, region, x_by_row);
        for (Primitive& p : upright) p = layers_turn_primitive(p, panel.rect);
        return upright;
    }
    const bool map_kind = kind == K::GeoRegion || kind == K::GeoPoints || kind == K::GeoChoropleth;
    if (map_kind && !region) return skip_map_layer(kind);

    const LayerStyle shared = resolve_layer_style(layer, style, layer_index);
    std::optional<DataFrame> owned = encode_layer_positions(kind, data, x_by_row);
    const DataFrame& frame = owned ? *owned : data;
    const auto& tooltip = layer.tooltip;
    const auto& hover = layer.hover;

    switch (kind) {
        case K::Points:
            return mark::points::build(mark::points::read_params(layer, shared), frame, panel, layer_index,
                                       tooltip, hover);
        case K::Line: return mark::line::build(mark::line::read_params(layer, shared), frame, panel);
        case K::Bars:
            return mark::bars::build(mark::bars::read_params(layer, shared), frame, panel, layer_index, tooltip,
                                     hover);
        case K::StackedBars:
            return mark::stacked_bar::build(mark::stacked_bar::read_params(layer, shared), frame, panel,
                                            layer_index, tooltip, hover);
        case K::Histogram:
            return mark::histogram::build(mark::histogram::read_params(layer, shared), frame, panel, layer_index,
                                          tooltip, hover);
        case K::Density: return mark::density::build(mark::density::read_params(layer, shared), frame, panel);
        case K::Dist: return mark::dist::build(mark::dist::read_params(layer, shared), frame, panel);
        case K::Area: return mark::area::build(mark::area::read_params(layer, shared), frame, panel);
        case K::Ribbon: return mark::ribbon::build(mark::ribbon::read_params(layer, shared), frame, panel);
        case K::Boxplot:
            return mark::boxplot::build(mark::boxplot::read_params(layer, shared), frame, panel, layer_index, tooltip,
                                        hover);
        case K::Violin: return mark::violin::build(mark::violin::read_params(layer, shared), frame, panel);
        case K::Ridgeline: return mark::ridgeline::build(mark::ridgeline::read_params(layer, shared), frame, panel);
        case K::Linerange:
        case K::Errorbar: return mark::errorbar::build(mark::errorbar::read_params(layer, shared), frame, panel);
        case K::Pointrange:
            return mark::pointrange::build(mark::pointrange::read_params(layer, shared), frame, panel);
        case K::Crossbar: return mark::crossbar::build(mark::crossbar::read_params(layer, shared), frame, panel);
        case K::Smooth: return mark::smooth::build(mark::smooth::read_params(layer, shared), frame, panel);
        case K::Spline: return mark::spline::build(mark::spline::read_params(layer, shared), frame, panel);
        case K::Survival: return mark::survival::build(mark::survival::read_params(layer, shared), frame, panel);
        case K::Text:
            return mark::text::build(mark::text::read_params(layer, shared), frame, panel, style.font_family,
                                     layer_index, tooltip, hover);
        case K::Label:
            return mark::label::build(mark::label::read_params(layer, shared), frame, panel, style.font_family,
                                      layer_index, tooltip, hover);
        case K::Abline: return mark::abline::build(mark::abline::read_params(layer, shared), panel);
        case K::Hline: return mark::hline::build(mark::hline::read_params(layer, shared), panel);
        case K::Vline: return mark::vline::build(mark::vline::read_params(layer, shared), panel);
        case K::Tile:
        case K::Raster:
        case K::Rect:
            if (layer_draws_bins(layer, frame)) {
                return mark::rect::build_bins(mark::rect::read_params(layer, shared), frame, panel, layer_index,
                                              tooltip, hover);
            }
            return mark::rect::build(mark::rect::read_params(layer, shared), frame, panel, layer_index, tooltip, hover);
        case K::Heatmap:
            if (layer_draws_bins(layer, frame)) {
                return mark::tile::build_bins(mark::tile::read_params(layer, shared, style), frame, panel);
            }
            return mark::tile::build(mark::tile::read_params(layer, shared, style), frame, panel);
        case K::Hex: return mark::hex::build(mark::hex::read_params(layer, shared, style), frame, panel);
        case K::Contour: return mark::contour::build(mark::contour::read_params(layer, shared, style), frame, panel);
        case K::Segment:
        case K::Spoke:
            return mark::segment::build(mark::segment::read_params(layer, shared), frame, panel, layer_index, tooltip,
                                        hover);
        case K::Candlestick:
        case K::Ohlc:
            return mark::candlestick::build(mark::candlestick::read_params(layer, shared), frame, panel, layer_index,
                                            tooltip, hover);
        case K::Waterfall:
            return mark::waterfall::build(mark::waterfall::read_params(layer, shared), frame, panel, style,
                                          layer_index, tooltip, hover);
        case K::Dumbbell: {
            const DumbbellParams params = mark::dumbbell::read_params(layer, shared);
            const std::optional<DataFrame> prepared = prepare_dumbbell_rows(data, params.sort);
            return mark::dumbbell::build(params, prepared ? *prepared : data, panel, layer_index, tooltip, hover);
        }
        case K::Beeswarm: return mark::beeswarm::build(mark::beeswarm::read_params(layer, shared), frame, panel);
        case K::Bump:
            return mark::bump::build(mark::bump::read_params(layer, shared), frame, panel, style, layer_index, tooltip,
                                     hover);
        case K::Stream: return mark::stream::build(shared.alpha, frame, panel);
        case K::Annotate: return mark::annotate::build(mark::annotate::read_params(layer, shared), panel);
        case K::Highlight: return mark::highlight::build(mark::highlight::read_params(layer, shared), panel);
        case K::Arrow:
            return mark::arrow::build(mark::arrow::read_params(layer, shared), frame, panel, layer_index, tooltip,
                                      hover);
        case K::Sankey:
            return mark::sankey::build(mark::sankey::read_params(layer, shared, style), frame, panel.rect,
                                       style.palette, layer_index);
        case K::Chord: return mark::chord::build(mark::chord::read_params(layer, shared, style), frame, panel.rect);
        case K::Treemap:
            return mark::treemap::build(mark::treemap::read_params(layer, shared), frame, panel, style.font_family,
                                        layer_index, tooltip, hover);
        case K::Pie:
        case K::Doughnut:
            return mark::pie::build(mark::pie::read_params(layer, shared), frame, panel, style.font_family,
                                    layer_index, tooltip, hover);
        case K::GeoRegion: {
            const GeoRegionParams p = mark::geo_region::read_params(layer, shared);
            geo::MapStyle map_style;
            map_style.fill = p.fill;
            map_style.stroke = p.stroke;
            map_style.inner_stroke = p.subdivision_stroke;
            map_style.stroke_width = p.stroke_width;
            map_style.opacity = p.opacity;
            map_style.inner_stroke_width = p.subdivision_stroke_width;
            map_style.inner_borders = p.show_subdivisions;
            return geo::geo_region_outlines(map_style, panel, *region);
        }
        case K::GeoPoints:
            return mark::geo_points::build(mark::geo_points::read_params(layer, shared), data, panel,
                                           region->projection);
        case K::GeoChoropleth:
            return mark::geo_choropleth::build(mark::geo_choropleth::read_params(layer, shared), frame, panel,
                                               *region);
    }
    return {};
}

void collect_hover_data(std::span<const Primitive> primitives, const DataFrame& data,
                        std::uint64_t layer_index, std::vector<HoverDatum>& out) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    const DataColumn* label_column = data.find("label");
    const std::vector<double> xs = x_column ? x_column->to_numbers() : std::vector<double>{};
    const std::vector<double> ys = y_column ? y_column->to_numbers() : std::vector<double>{};
    const DataColumn::Texts labels = label_column ? label_column->to_strings() : DataColumn::Texts{};

    const auto at = [](const std::vector<double>& values, std::uint64_t row) -> std::optional<double> {
        if (row >= values.size()) return std::nullopt;
        return values[static_cast<std::size_t>(row)];
    };
    // Depth first without recursion limits: a stack of pending primitives,
    // children pushed in reverse so they come out in order.
    std::vector<const Primitive*> pending;
    for (auto it = primitives.rbegin(); it != primitives.rend(); ++it) pending.push_back(&*it);
    while (!pending.empty()) {
        const Primitive* p = pending.back();
        pending.pop_back();
        if (const auto* rows = std::get_if<prim::MarkerRows>(p)) {
            if (rows->layer_index != layer_index) continue;
            for (const std::uint64_t row : rows->row_index) {
                HoverDatum datum;
                datum.x = at(xs, row);
                datum.y = at(ys, row);
                if (row < labels.size()) datum.label = labels[static_cast<std::size_t>(row)];
                datum.layer_index = layer_index;
                datum.row_index = row;
                out.push_back(std::move(datum));
            }
            continue;
        }
        const auto* group = std::get_if<prim::Group>(p);
        if (!group) continue;
        const bool data_row = group->role && std::holds_alternative<DataRowRole>(*group->role);
        if (data_row && group->layer_index == layer_index) {
            HoverDatum datum;
            datum.x = at(xs, group->row_index);
            datum.y = at(ys, group->row_index);
            if (group->row_index < labels.size()) datum.label = labels[static_cast<std::size_t>(group->row_index)];
            datum.layer_index = group->layer_index;
            datum.row_index = group->row_index;
            out.push_back(std::move(datum));
        }
        for (auto it = group->children.rbegin(); it != group->children.rend(); ++it) pending.push_back(&*it);
    }
}

namespace detail {
void reset_reported_marks() {
    for (auto& flag : g_reported) flag.store(false);
}
}  // namespace detail

}  // namespace plotdsl
