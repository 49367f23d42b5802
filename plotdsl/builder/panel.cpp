/*
 * Lays out and paints one plot panel. panel_layout goes from the visible layers' frames to data
 * domains, estimates label sizes, cuts the panel rectangle from the canvas, and then fixes the
 * scales, the secondary y frames and the ticks. build_panel takes that layout and appends
 * primitives in painting order: background, grid, border, base map, layers, axes, titles,
 * secondary axes. Frames are paired with visible layers by position, so both have to keep layer
 * order. Tick positions are fractions of the panel, 0 at the left or bottom and 1 at the right or
 * top.
 */
#include "plotdsl/builder/panel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "plotdsl/axis/axis_drawing.h"
#include "plotdsl/axis/date_ticks.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/scale_engine.h"
#include "plotdsl/draw/clip_assignment.h"
#include "plotdsl/geo/map_ticks.h"
#include "plotdsl/scale/category_positions.h"
#include "plotdsl/stats/bin.h"

namespace plotdsl {
namespace {

// Text widths are estimated from byte counts, never measured.
constexpr float kCharWidth = 0.55f;
// The band one secondary y axis takes, in font sizes.
constexpr float kSecondaryBand = 5.8f;
// On a flipped panel the band above the panel one such axis takes.
constexpr float kSecondaryFlippedBand = 3.6f;

// One group is made per line, not one for the whole grid, so that each line carries the Grid role
// itself.
std::vector<Primitive> grid_group(std::vector<Primitive> rects) {
    std::vector<Primitive> out;
    out.reserve(rects.size());
    for (auto& r : rects) {
        prim::Group g;
        g.role = GroupRole{StructuralRole::Grid};
        g.children.push_back(std::move(r));
        out.emplace_back(std::move(g));
    }
    return out;
}

// The look of one grid line of width `width`: at least a pixel thick, a
// thinner line as one pixel with its width as opacity.
struct GridLine {
    // Held by reference, so a GridLine must not outlive the style its colour comes from.
    const std::string& color;
    float width;
};

prim::Rect grid_rect(const GridLine& line) {
    prim::Rect r;
    r.fill = line.color;
    // A width of 0.4 gives a one-pixel line at opacity 0.4, a width of 0 a fully transparent one,
    // and a width of 2 a two-pixel line at opacity 1; the thickness itself is set by the callers.
    r.opacity = std::min(std::max(line.width, 0.0f), 1.0f);
    return r;
}

void vertical_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel, const GridLine& line,
                   std::vector<Primitive>& out) {
    const float g = std::max(line.width, 1.0f);
    std::vector<Primitive> rects;
    for (const AxisTick& tick : ticks) {
        prim::Rect r = grid_rect(line);
        // Centres the line on the tick, then rounds its edge to a whole pixel. With the panel at
        // 50, 400 wide, a tick at 0.25 and a one-pixel line: 50 + 100 - 0.5 = 149.5, which rounds
        // to 150.
        r.x = std::round(panel.rect.left + static_cast<float>(tick.position) * panel.rect.width - g / 2.0f);
        r.y = panel.rect.top;
        r.width = g;
        r.height = panel.rect.height;
        rects.emplace_back(std::move(r));
    }
    for (auto& p : grid_group(std::move(rects))) out.push_back(std::move(p));
}

void horizontal_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel, const GridLine& line,
                     std::vector<Primitive>& out) {
    const float g = std::max(line.width, 1.0f);
    std::vector<Primitive> rects;
    for (const AxisTick& tick : ticks) {
        prim::Rect r = grid_rect(line);
        r.x = panel.rect.left;
        // Pixels count downwards while tick positions count upwards, hence 1 - position: a tick at
        // 0 lies on the panel's bottom edge.
        r.y = std::round(panel.rect.top + static_cast<float>(1.0 - tick.position) * panel.rect.height -
                         g / 2.0f);
        r.width = panel.rect.width;
        r.height = g;
        rects.emplace_back(std::move(r));
    }
    for (auto& p : grid_group(std::move(rects))) out.push_back(std::move(p));
}

// Positions halfway between neighbouring major ticks (in axis order, equal
// positions counted once), and half the first and the last gap beyond the
// outer ticks where that still lies within the axis.
std::vector<AxisTick> minor_positions(const std::vector<AxisTick>& major) {
    std::vector<double> at;
    at.reserve(major.size());
    // A NaN has no place in the ordering std::sort requires, so non-finite positions are dropped
    // before sorting.
    for (const AxisTick& t : major)
        if (std::isfinite(t.position)) at.push_back(t.position);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<AxisTick> out;
    // Without two distinct positions there is no gap to halve.
    if (at.size() < 2) return out;
    // Major ticks at 0.25 and 0.75 give minor lines at 0, 0.5 and 1, as both bounds are inclusive.
    // Ticks at 0.125 and 0.625 give 0.375 and 0.875, because the one before the first would fall
    // at -0.125.
    const double before = at[0] - (at[1] - at[0]) / 2.0;
    if (before >= 0.0) out.push_back({"", before});
    for (std::size_t i = 0; i + 1 < at.size(); ++i) out.push_back({"", (at[i] + at[i + 1]) / 2.0});
    const std::size_t n = at.size();
    const double after = at[n - 1] + (at[n - 1] - at[n - 2]) / 2.0;
    if (after <= 1.0) out.push_back({"", after});
    return out;
}

// The first scale of type T in the spec's order wins, and the pointer looks into the spec, so the
// spec has to outlive it. Null means the plot has no such scale.
template <class T>
const T* first_scale(const PlotSpec& spec) {
    for (const ScaleSpec& s : spec.scales) {
        if (const auto* v = std::get_if<T>(&s)) return v;
    }
    return nullptr;
}

const AxisOptions* axis_options(const PlotSpec& spec, bool x) {
    if (x) {
        const auto* s = first_scale<scale::XContinuous>(spec);
        return s ? &s->options : nullptr;
    }
    const auto* s = first_scale<scale::YContinuous>(spec);
    return s ? &s->options : nullptr;
}

const DateAxisOptions* date_options(const PlotSpec& spec, bool x) {
    if (x) {
        const auto* s = first_scale<scale::XDate>(spec);
        return s ? &s->options : nullptr;
    }
    const auto* s = first_scale<scale::YDate>(spec);
    return s ? &s->options : nullptr;
}

// Given a continuous scale, its break settings are passed on even when all of them are unset; the
// count of 5 applies only to an axis without such a scale.
std::vector<AxisTick> linear_ticks(const AxisOptions* options, double lo, double hi) {
    if (options) {
        return breaks_ticks(options->breaks, options->breaks_by, options->n_breaks, lo, hi,
                            options->labels_format);
    }
    return continuous_ticks(5, std::nullopt, lo, hi);
}

// The loop runs to the end on purpose, so the last transform listed wins: YLog10 followed by
// YReverse gives Reverse. This is the opposite of first_scale.
AxisTransform primary_y_transform(const PlotSpec& spec) {
    AxisTransform t = AxisTransform::Linear;
    for (const ScaleSpec& s : spec.scales) {
        if (std::holds_alternative<scale::YLog10>(s)) t = AxisTransform::Log10;
        else if (std::holds_alternative<scale::YLog2>(s)) t = AxisTransform::Log2;
        else if (std::holds_alternative<scale::YLn>(s)) t = AxisTransform::Ln;
        else if (std::holds_alternative<scale::YSqrt>(s)) t = AxisTransform::Sqrt;
        else if (std::holds_alternative<scale::YReverse>(s)) t = AxisTransform::Reverse;
    }
    return t;
}

// A frame whose column of that name is not text is passed over, so one layer with numbers does not
// hide the categories of a later layer. The names are taken from this single column.
const DataColumn* text_column_of(std::span<const DataFrame> frames, std::string_view name) {
    for (const DataFrame& f : frames) {
        const DataColumn* c = f.find(name);
        if (c && c->kind() == DataColumn::Kind::Text) return c;
    }
    return nullptr;
}

// The largest category position read back from a stat's frame; a larger
// one is no category index and names nothing.
constexpr double kMaxPositionedCategory = 1e7;

// The categories of an x whose texts a stat turned into positions (a
// boxplot over text x): entry k names position k, from the first frame that
// keeps them; a position no row names (a category without a box) stays
// unnamed. Empty when no frame keeps them.
std::vector<std::optional<std::string>> positioned_x_categories(std::span<const DataFrame> frames) {
    std::vector<std::optional<std::string>> cats;
    for (const DataFrame& f : frames) {
        const DataColumn* names = f.find(kXCategoryColumn);
        const DataColumn* xs = f.find("x");
        if (!names || !xs || names->kind() != DataColumn::Kind::Text) continue;
        const std::vector<double> positions = xs->to_numbers();
        const auto& texts = *names->texts();
        for (std::size_t i = 0; i < positions.size() && i < texts.size(); ++i) {
            const double p = positions[i];
            // Positions are category indices, one per distinct text.
            if (!texts[i] || !(p >= 0) || p > kMaxPositionedCategory || p != std::floor(p)) continue;
            // The test above makes this cast exact: p is a whole number from 0 to 1e7. Written as
            // !(p >= 0), it also turns NaN away, and its upper bound limits how far the list below
            // can grow.
            const auto k = static_cast<std::size_t>(p);
            // Rows may name positions in any order. If position 3 comes first, the list grows to
            // four entries and 0 to 2 stay unnamed until some row names them.
            if (cats.size() <= k) cats.resize(k + 1);
            cats[k] = texts[i];
        }
        if (!cats.empty()) return cats;
    }
    return cats;
}

// Counts bytes, in keeping with the kCharWidth estimate, so a two-byte letter weighs as two
// characters. An empty list gives 0.
std::size_t longest_label(const std::vector<AxisTick>& ticks) {
    std::size_t n = 0;
    for (const AxisTick& t : ticks) n = std::max(n, t.label.size());
    return n;
}

// The tick list of the axis along which the x (or y) variable runs, after
// geography: categories, then dates, then
// the continuous generator of the axis transform.
struct AxisChoice {
    std::vector<AxisTick> ticks;
    // Set when the ticks name categories rather than values. Such an axis gets no minor grid
    // lines, and along the bottom its labels may be turned when they are too wide.
    bool categories = false;
};

// Whether the x (or y) variable runs along a date axis: its scale table has
// a date type, or some frame holds dates under its name.
bool is_date_axis(const PlotSpec& spec, std::span<const DataFrame> frames, bool x) {
    // A date scale decides on its own, whatever the columns hold. choose_ticks applies the same
    // two conditions when it picks date ticks, so a change to one has to be made to the other, or
    // labels would be measured in one form and drawn in another.
    if (date_options(spec, x)) return true;
    const std::string_view name = x ? "x" : "y";
    return std::any_of(frames.begin(), frames.end(), [&](const DataFrame& f) {
        const DataColumn* c = f.find(name);
        return c && c->kind() == DataColumn::Kind::Date;
    });
}

// Tries each source of ticks in turn and returns with the first that applies. `x` names the
// variable, not the direction; panel.flip decides which side of the panel its domain is read from.
// Text under the variable's name comes before a date scale, so such an axis shows categories even
// when the spec has a date scale.
AxisChoice choose_ticks(const PlotSpec& spec, std::span<const DataFrame> frames,
                        const PanelFrame& panel, bool x, bool x_by_row) {
    const std::string_view name = x ? "x" : "y";
    // A flipped panel holds y's domain horizontally and x's vertically.
    const bool horizontal = x != panel.flip;
    // The domain follows the direction, but the transform below follows the variable: on a flipped
    // panel x reads y_min and y_max together with x_transform.
    const double lo = horizontal ? panel.x_min : panel.y_min;
    const double hi = horizontal ? panel.x_max : panel.y_max;
    AxisChoice choice;
    // Category i sits at i; a reversed axis holds it at -i, so its
    // categories (and dates) are placed over the negated domain and turned.
    const bool reversed = (x ? panel.x_transform : panel.y_transform) == AxisTransform::Reverse;
    // With three categories on a reversed axis held as -2.5 to 0.5, they are placed over -0.5 to
    // 2.5. Category 0 lands at 0.5 / 3 = 1/6 and is turned to 5/6, which is where the value 0 lies
    // in the held domain.
    const auto place_categories = [&](const std::vector<std::optional<std::string>>& cats) {
        if (!reversed) return category_ticks(cats, lo, hi);
        std::vector<AxisTick> ticks = category_ticks(cats, -hi, -lo);
        for (AxisTick& t : ticks) t.position = 1 - t.position;
        return ticks;
    };

    if (const DataColumn* text = text_column_of(frames, name)) {
        std::vector<std::optional<std::string>> cats;
        // By row, the texts A, B, A give three ticks with A named twice; by value they give two.
        // This has to match how the layers' rows were numbered, or labels would stand under the
        // wrong marks. Missing texts take no slot in either case.
        if (x && x_by_row) {
            for (const auto& v : *text->texts()) {
                if (v) cats.push_back(*v);
            }
        } else {
            auto it = unique_texts(*text->texts());
            while (auto v = it.next()) cats.push_back(std::move(*v));
        }
        // A text column without a single text names nothing, so the date and number ticks further
        // down get their turn.
        if (!cats.empty()) {
            choice.ticks = place_categories(cats);
            choice.categories = true;
            return choice;
        }
    } else if (x) {
        // Reached only when no frame holds a text x. A stat that replaced the texts by positions
        // keeps them in a second column, and the names are read back from there.
        const std::vector<std::optional<std::string>> cats = positioned_x_categories(frames);
        if (!cats.empty()) {
            choice.ticks = place_categories(cats);
            choice.categories = true;
            return choice;
        }
    }

    const DateAxisOptions* date = date_options(spec, x);
    bool date_axis = date != nullptr;
    bool fractional = false;
    for (const DataFrame& f : frames) {
        const DataColumn* c = f.find(name);
        if (!c || c->kind() != DataColumn::Kind::Date) continue;
        date_axis = true;
        for (double v : c->to_numbers()) {
            // Marks dates that carry a time of day. The tolerance of 1e-9 day, under a tenth of a
            // millisecond, keeps rounding noise in a whole day number from counting as clock time.
            if (std::isfinite(v) && std::fabs(v - std::trunc(v)) > 1e-9) fractional = true;
        }
    }
    if (date_axis) {
        std::uint64_t n = 5;
        const AxisOptions* axis = axis_options(spec, x);
        // The date scale's own break count comes first, then that of a continuous scale on the
        // same variable, then 5.
        if (date && date->n_breaks) n = *date->n_breaks;
        else if (axis && axis->n_breaks) n = *axis->n_breaks;
        const DateGranularity granularity =
            date && date->breaks_by ? *date->breaks_by : DateGranularity::None;
        const std::optional<std::string> format = date ? date->labels_format : std::nullopt;
        // A reversed axis holds its day numbers negated: its dates are the
        // negated domain's, each position turned.
        const double day_lo = reversed ? -hi : lo;
        // A held domain of -110 to -100 becomes the days 100 to 110, so the date code below sees
        // ordinary rising day numbers.
        const double day_hi = reversed ? -lo : hi;
        // Clock ticks name no day: over more than a day they would repeat
        // (00:00, 12:00, 00:00 ...), so such an axis shows calendar dates.
        if (day_lo == day_hi && std::isfinite(day_lo)) {
            // Every value on one day (one dated row, a histogram of one
            // date): the panel sets it in the middle, where the axis names
            // its day, as a number axis names its one value.
            const double day = std::floor(day_lo);
            // The range is tested while the day is still a double, because converting an
            // out-of-range double to an integer is undefined. Inside this branch the name hides
            // the scale options of the outer `date`, whose format and unit were read beforehand.
            const std::optional<sheetcore::CivilDate> date =
                day >= static_cast<double>(sheetcore::kMinDay) && day <= static_cast<double>(sheetcore::kMaxDay)
                    ? sheetcore::date_from_days(static_cast<std::int64_t>(day))
                    : std::nullopt;
            if (date) {
                const DateGranularity unit = granularity == DateGranularity::None ? DateGranularity::Day : granularity;
                // Starting half a day early with a span of one day puts the tick at (day - (day -
                // 0.5)) / 1 = 0.5, the panel's middle. Turning it for a reversed axis leaves it
                // there.
                if (auto tick = date_tick_label(*date, day - 0.5, 1.0, format, unit)) choice.ticks.push_back(*tick);
            }
        } else if (fractional && granularity == DateGranularity::None && !format && day_hi - day_lo <= 1) {
            // A break unit or a label format set in the spec rules clock ticks out as well,
            // however short the span.
            choice.ticks = time_of_day_ticks(n, day_lo, day_hi);
        } else {
            choice.ticks = date_ticks(n, granularity, format, day_lo, day_hi);
        }
        if (reversed) {
            for (AxisTick& t : choice.ticks) t.position = 1 - t.position;
        }
        return choice;
    }

    const AxisOptions* options = axis_options(spec, x);
    // Log2, Ln and Sqrt have no case of their own: they share the default branch, which makes its
    // ticks over the domain as the panel holds it.
    switch (x ? panel.x_transform : panel.y_transform) {
    case AxisTransform::Reverse:
        if (options) {
            choice.ticks = reversed_breaks_ticks(options->breaks, options->breaks_by,
                                                 options->n_breaks, lo, hi, options->labels_format);
        } else {
            choice.ticks = reversed_breaks_ticks(std::nullopt, std::nullopt, 5, lo, hi, std::nullopt);
        }
        break;
    case AxisTransform::Log10: choice.ticks = continuous_log10(lo, hi); break;
    default: choice.ticks = linear_ticks(options, lo, hi); break;
    }
    return choice;
}

// A kind listed here lets secondary_frame start its axis at exactly 0 and pad only the upper end,
// so that fills rise from the panel's edge.
bool fills_from_zero(MarkKind kind) {
    return kind == MarkKind::Bars || kind == MarkKind::Histogram || kind == MarkKind::Area ||
           kind == MarkKind::Waterfall || kind == MarkKind::Stream;
}

// The y range of one secondary axis over the visible layers drawn on it.
PanelFrame secondary_frame(const PlotSpec& spec, const ExtraAxisSpec& axis,
                           std::span<const LayerSpec* const> layers,
                           std::span<const DataFrame> frames, const PanelFrame& panel) {
    const auto id = axis.index;
    // The range starts inverted so that the first finite value sets both ends. An end still
    // infinite after the loops means nothing was found for it, and the defaults 0 and 1 step in.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool zero_based_kind = false;
    // What a log or square-root axis can take of the data, for a padded end
    // that falls out of its reach.
    TransformableExtent data;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerSpec& layer = *layers[i];
        if (layer.y_axis != id) continue;
        if (fills_from_zero(layer.mark)) zero_based_kind = true;
        // A histogram's heights are counts that its raw frame does not hold, so the bins are
        // computed here to learn how high the bars reach. Its other columns are then skipped, as
        // its y axis does not measure them.
        if (layer.mark == MarkKind::Histogram) {
            std::uint64_t bins = 30;
            if (const PlotValue* b = layer.param("bins"); b && b->number()) {
                const double v = std::trunc(*b->number());
                // A "bins" of 12.9 counts as 12 and -3 as 0. The bound 1.8e19 lies just below 2^64
                // (about 1.845e19), so a number too large for the type takes the maximum instead
                // of reaching the cast.
                bins = v <= 0 ? 0 : v >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                                : static_cast<std::uint64_t>(v);
            }
            const DataFrame binned = stat_bin(bins, frames[i]);
            if (const DataColumn* count = binned.find("count")) {
                for (double v : count->to_numbers()) {
                    if (!std::isfinite(v)) continue;
                    hi = std::max(hi, v);
                    // Bars stand on 0, so the range has to include it even when every bin holds
                    // something.
                    lo = std::min(lo, 0.0);
                    data.take(v);
                }
            }
            continue;
        }
        // The names are read whatever the layer's mark is, so any of these columns present in the
        // frame widens the axis.
        for (const char* name : {"y", "count", "open", "high", "low", "close", "ymin", "ymax", "yend"}) {
            const DataColumn* c = frames[i].find(name);
            if (!c) continue;
            for (double v : c->to_numbers()) {
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                data.take(v);
            }
        }
    }
    bool explicit_limits = false;
    // The same index may be declared more than once, so every declaration is searched and the last
    // finite limit wins for each end. A non-finite limit leaves that end to the data, but the mere
    // presence of limits still turns the padding off.
    for (const ExtraAxisSpec& other : spec.extra_y_axes) {
        if (other.index != id || !other.limits) continue;
        if (std::isfinite(other.limits->first)) lo = other.limits->first;
        if (std::isfinite(other.limits->second)) hi = other.limits->second;
        explicit_limits = true;
    }
    if (!std::isfinite(lo)) lo = 0.0;
    if (!std::isfinite(hi)) hi = 1.0;
    if (!explicit_limits) {
        // Values from 2 to 10 give 0 to 10.5 when a zero-based kind is on the axis, and otherwise
        // 1.6 to 10.4 (5 % of the span of 8 on either side). Data reaching below 0 takes the
        // second way even with bars.
        if (lo >= 0.0 && zero_based_kind) {
            lo = 0.0;
            hi = hi * 1.05;
        } else {
            const double pad = (hi - lo) * 0.05;
            lo -= pad;
            hi += pad;
        }
    }
    // Secondary axes have no transform of their own and take the primary y axis's, so the whole
    // panel is read on one kind of scale.
    const AxisTransform t = primary_y_transform(spec);
    // Limits written by the user are taken as they are, as on the primary axes.
    auto [a, b] = scale_engine::transformed_domain(t, lo, hi, explicit_limits ? TransformableExtent{} : data);
    // A reversing transform may return the ends in falling order, while the frame's minimum has to
    // be the smaller one.
    if (b < a) std::swap(a, b);
    // Copying the primary frame keeps its rectangle, its flip and the domain of x, so layers on a
    // secondary axis line up with the others along x; the y domain is what gets replaced.
    PanelFrame out = panel;
    out.coord = CoordKind::Cartesian;
    // A flipped panel holds y's domain horizontally.
    (panel.flip ? out.x_min : out.y_min) = a;
    (panel.flip ? out.x_max : out.y_max) = b;
    out.y_transform = t;
    return out;
}

// Sets the shared fields and leaves anchor, baseline, weight, rotation and opacity at the defaults
// of prim::Text for the caller to change.
prim::Text plain_text(std::string text, float x, float y, float size, const PlotSpec& spec,
                      const std::string& fill) {
    prim::Text t;
    t.text = std::move(text);
    t.x = x;
    t.y = y;
    t.font_size = size;
    t.font_family = spec.font_family;
    t.fill = fill;
    return t;
}

// The size of an axis title without a size of its own: the plot's text size
// when the plot gives one, else the style's axis title size.
float axis_title_size(const PlotSpec& spec, const PlotStyle& style) {
    return spec.font_size_given ? spec.font_size : style.axis_title_size;
}

// One secondary axis of a flipped panel, horizontal at `axis_y`: above the
// panel (`up`) its labels stand over the ticks, below it they hang under them.
void draw_flipped_secondary_axis(const PlotSpec& spec, const PlotStyle& style, const ExtraAxisSpec& axis,
                                 const std::vector<AxisTick>& ticks, const PanelFrame& panel, float axis_y, bool up,
                                 std::vector<Primitive>& out) {
    const float f = spec.font_size;
    const float t = style.axis_text_size;
    const float l = style.tick_length;
    const float w = style.axis_line_width;
    const std::string colour = axis.color.value_or(style.text_color);
    // Without a text size the whole axis is dropped, line and title included. Written as a negated
    // comparison, the test also stops at NaN.
    if (!(t > 0.0f)) return;
    prim::Group group;
    group.role = GroupRole{StructuralRole::Axis};
    if (w > 0.0f && style.axis_color != "none") {
        prim::Rect line;
        const float lw = std::max(w, 1.0f);
        line.x = panel.rect.left;
        line.y = std::round(axis_y - lw / 2.0f);
        line.width = panel.rect.width;
        line.height = lw;
        line.fill = style.axis_color;
        line.opacity = std::min(w, 1.0f);
        group.children.emplace_back(std::move(line));
    }
    for (const AxisTick& tick : ticks) {
        const float x = panel.rect.left + static_cast<float>(tick.position) * panel.rect.width;
        if (l > 0.0f) {
            // Inside this block `tick` is the look of the mark and hides the loop's tick, so the
            // position has to be read before it. The label after the block uses the loop's tick
            // again.
            const TickMarkLine tick = tick_mark_line(style);
            prim::Rect mark;
            mark.x = std::round(x - tick.size / 2.0f);
            mark.y = tick_mark_start(axis_y, up ? -1.0f : 1.0f, style);
            mark.width = tick.size;
            mark.height = l;
            mark.fill = colour;
            mark.opacity = tick.opacity;
            group.children.emplace_back(std::move(mark));
        }
        // The label starts 3 pixels beyond the end of the tick mark: with a tick length of 5 it
        // stands 8 pixels from the axis line.
        prim::Text label = plain_text(tick.label, x, up ? axis_y - l - 3.0f : axis_y + l + 3.0f, t, spec, colour);
        label.font_weight = text_weight(style.weight_axis);
        label.anchor = TextAnchor::Middle;
        label.baseline = up ? TextBaseline::Auto : TextBaseline::Hanging;
        label.rotation = axis.labels_rotation;
        group.children.emplace_back(std::move(label));
    }
    if (axis.label && !axis.label->empty()) {
        // With axis text 10, tick length 5 and font size 12, the title is centred 10 + 5 + 6 +
        // 10.8 = 31.8 pixels from the axis, inside the 3.6 * 12 = 43.2 pixels kept for each such
        // axis. Changing one calls for checking the other.
        const float off = t + l + 6.0f + 0.9f * f;
        prim::Text title = plain_text(*axis.label, panel.rect.left + panel.rect.width / 2.0f,
                                      up ? axis_y - off : axis_y + off, axis_title_size(spec, style), spec,
                                      axis.color.value_or(style.axis_title_color));
        title.font_weight = text_weight(style.weight_title);
        title.anchor = TextAnchor::Middle;
        title.baseline = TextBaseline::Middle;
        group.children.emplace_back(std::move(title));
    }
    if (!group.children.empty()) out.emplace_back(std::move(group));
}

void draw_secondary_axes(const PlotSpec& spec, const PlotStyle& style,
                         const std::unordered_map<std::uint32_t, PanelFrame>& table,
                         const PanelFrame& panel, std::vector<Primitive>& out) {
    const float f = spec.font_size;
    const float t = style.axis_text_size;
    const float l = style.tick_length;
    const float w = style.axis_line_width;
    int right_drawn = 0;
    // Walks the spec's list and not the table, whose hash order is unspecified, so the axes keep
    // their declared order from the panel outwards. A hidden axis is skipped before it is counted
    // and takes no slot among the drawn ones.
    for (const ExtraAxisSpec& axis : spec.extra_y_axes) {
        if (axis.hide) continue;
        const auto it = table.find(axis.index);
        if (it == table.end()) continue;
        const PanelFrame& frame = it->second;
        const double lo = frame.flip ? frame.x_min : frame.y_min;
        const double hi = frame.flip ? frame.x_max : frame.y_max;
        // As on the primary axis, a reversed axis (its values held negated)
        // and a log10 axis (held in decades) label the values themselves.
        std::vector<AxisTick> ticks;
        switch (frame.y_transform) {
            case AxisTransform::Reverse:
                ticks = reversed_breaks_ticks(std::nullopt, axis.breaks_by, axis.n_breaks, lo, hi, axis.labels_format);
                break;
            case AxisTransform::Log10: ticks = continuous_log10(lo, hi); break;
            default: ticks = breaks_ticks(std::nullopt, axis.breaks_by, axis.n_breaks, lo, hi, axis.labels_format); break;
        }
        // Anything other than exactly "left" counts as right; panel_layout uses the same test when
        // it reserves room, and the two have to agree.
        const bool right = axis.position != "left";
        if (frame.flip) {
            // The upright plot turned: a right axis runs along the top, a left
            // one along the bottom.
            const float axis_y = right ? panel.rect.top - right_drawn * kSecondaryFlippedBand * f
                                       : panel.rect.top + panel.rect.height;
            if (right) ++right_drawn;
            draw_flipped_secondary_axis(spec, style, axis, ticks, panel, axis_y, right, out);
            continue;
        }
        // The first right axis stands on the panel's edge and each further one a band farther out:
        // at font size 12 the second stands 5.8 * 12 = 69.6 pixels to the right. Left axes are not
        // staggered and all stand on the panel's left edge.
        const float axis_x = right ? panel.rect.left + panel.rect.width + right_drawn * kSecondaryBand * f
                                   : panel.rect.left;
        if (right) ++right_drawn;
        const std::string colour = axis.color.value_or(style.text_color);
        if (!(t > 0.0f)) continue;
        prim::Group group;
        group.role = GroupRole{StructuralRole::Axis};
        if (w > 0.0f && style.axis_color != "none") {
            prim::Rect line;
            const float lw = std::max(w, 1.0f);
            line.x = std::round(axis_x - lw / 2.0f);
            line.y = panel.rect.top;
            line.width = lw;
            line.height = panel.rect.height;
            line.fill = style.axis_color;
            line.opacity = std::min(w, 1.0f);
            group.children.emplace_back(std::move(line));
        }
        for (const AxisTick& tick : ticks) {
            const float y = panel.rect.top + static_cast<float>(1.0 - tick.position) * panel.rect.height;
            if (l > 0.0f) {
                // As in the flipped version, this hides the loop's tick until the block ends, so
                // `y` is computed above it.
                const TickMarkLine tick = tick_mark_line(style);
                prim::Rect mark;
                mark.x = tick_mark_start(axis_x, right ? 1.0f : -1.0f, style);
                mark.y = std::round(y - tick.size / 2.0f);
                mark.width = l;
                mark.height = tick.size;
                mark.fill = colour;
                mark.opacity = tick.opacity;
                group.children.emplace_back(std::move(mark));
            }
            prim::Text label = plain_text(tick.label, right ? axis_x + l + 3.0f : axis_x - l - 3.0f, y, t,
                                          spec, colour);
            label.font_weight = text_weight(style.weight_axis);
            label.anchor = right ? TextAnchor::Start : TextAnchor::End;
            label.baseline = TextBaseline::Middle;
            label.rotation = axis.labels_rotation;
            group.children.emplace_back(std::move(label));
        }
        if (axis.label && !axis.label->empty()) {
            // The same distance as on a flipped panel, here measured sideways. The part that grows
            // with the labels is the text size, not their width, so it has to stay within
            // kSecondaryBand font sizes.
            const float off = t + l + 6.0f + 0.9f * f;
            prim::Text title = plain_text(*axis.label, right ? axis_x + off : axis_x - off,
                                          panel.rect.top + panel.rect.height / 2.0f, axis_title_size(spec, style),
                                          spec, axis.color.value_or(style.axis_title_color));
            title.font_weight = text_weight(style.weight_title);
            title.anchor = TextAnchor::Middle;
            title.baseline = TextBaseline::Middle;
            title.rotation = right ? 90.0f : -90.0f;
            group.children.emplace_back(std::move(title));
        }
        if (!group.children.empty()) out.emplace_back(std::move(group));
    }
}

// Scales are asked in the order continuous, discrete, date, and one without a rotation passes the
// question on. An explicit 0 counts as an answer, and keeps build_panel from turning crowded
// labels by itself.
std::optional<float> x_label_rotation(const PlotSpec& spec) {
    if (const AxisOptions* o = axis_options(spec, true); o && o->labels_rotation) return o->labels_rotation;
    if (const auto* d = first_scale<scale::XDiscrete>(spec); d && d->options.labels_rotation) {
        return d->options.labels_rotation;
    }
    if (const DateAxisOptions* d = date_options(spec, true); d && d->labels_rotation) return d->labels_rotation;
    return std::nullopt;
}

// The same order for y. When this returns nothing, an upright plot gets no automatic turn for its
// side labels; on a flipped plot y runs along the bottom and its categories can be turned there.
std::optional<float> y_label_rotation(const PlotSpec& spec) {
    if (const AxisOptions* o = axis_options(spec, false); o && o->labels_rotation) return o->labels_rotation;
    if (const auto* d = first_scale<scale::YDiscrete>(spec); d && d->options.labels_rotation) {
        return d->options.labels_rotation;
    }
    if (const DateAxisOptions* d = date_options(spec, false); d && d->labels_rotation) return d->labels_rotation;
    return std::nullopt;
}

// Tests for the label and not for its text: a label with an empty text still reserves its band in
// panel_layout, although build_panel draws no title for it.
bool label_present(const std::optional<AxisLabel>& label) { return label.has_value(); }

}  // namespace

void draw_vertical_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel,
                        const PlotStyle& style, std::vector<Primitive>& out) {
    vertical_grid(ticks, panel, GridLine{style.grid_major_color, style.grid_major_width}, out);
}

void draw_horizontal_grid(const std::vector<AxisTick>& ticks, const PanelFrame& panel,
                          const PlotStyle& style, std::vector<Primitive>& out) {
    horizontal_grid(ticks, panel, GridLine{style.grid_major_color, style.grid_major_width}, out);
}

void draw_minor_grid(const std::vector<AxisTick>& x_ticks, bool x_categories,
                     const std::vector<AxisTick>& y_ticks, bool y_categories, const PanelFrame& panel,
                     const PlotStyle& style, std::vector<Primitive>& out) {
    const GridLine line{style.grid_minor_color, style.grid_minor_width};
    // A point halfway between two categories stands for no value, so a category axis gets no minor
    // lines even when the style asks for them.
    if (style.grid_x_minor && !x_categories) vertical_grid(minor_positions(x_ticks), panel, line, out);
    if (style.grid_y_minor && !y_categories) horizontal_grid(minor_positions(y_ticks), panel, line, out);
}

void draw_panel_background(const PanelRect& rect, const PlotStyle& style, std::vector<Primitive>& out) {
    prim::Rect background;
    background.x = rect.left;
    background.y = rect.top;
    background.width = rect.width;
    background.height = rect.height;
    background.fill = style.panel_background;
    out.emplace_back(std::move(background));
}

void draw_panel_border(const PanelRect& rect, const PlotStyle& style, std::vector<Primitive>& out) {
    if (!style.panel_border_color) return;
    prim::Rect border;
    border.x = rect.left;
    border.y = rect.top;
    border.width = rect.width;
    border.height = rect.height;
    border.stroke = Stroke{*style.panel_border_color, std::nullopt, style.panel_border_width};
    out.emplace_back(std::move(border));
}

// The look of the outlines build_panel lays under the data when the plot has a region but no
// visible layer draws it.
geo::MapStyle base_map_style() {
    geo::MapStyle s;
    s.fill = "#f5f5f5";
    s.stroke = "#888888";
    s.inner_stroke = "#bbbbbb";
    s.opacity = 1.0f;
    s.stroke_width = 0.5f;
    s.inner_stroke_width = 0.5f;
    return s;
}

// Hidden layers count too, so a hidden line layer beside a pie keeps the axes. The empty test is
// needed because all_of is true for an empty list, which would strip an empty plot of its axes.
bool plot_is_non_cartesian(std::span<const LayerSpec> layers) {
    if (layers.empty()) return false;
    return std::all_of(layers.begin(), layers.end(), [](const LayerSpec& l) {
        return l.mark == MarkKind::Sankey || l.mark == MarkKind::Chord || l.mark == MarkKind::Treemap ||
               l.mark == MarkKind::Pie || l.mark == MarkKind::Doughnut;
    });
}

bool has_visible_geo_region_layer(std::span<const LayerSpec> layers) {
    return std::any_of(layers.begin(), layers.end(),
                       [](const LayerSpec& l) { return !l.hidden && l.mark == MarkKind::GeoRegion; });
}

// Layers shown, hidden, shown with the frames A and B give A, an empty frame, B. Layers left over
// when the frames run out keep empty frames, so the result has one entry per layer in any case.
std::vector<DataFrame> frames_by_layer(std::span<const LayerSpec> layers,
                                       std::span<const DataFrame> visible) {
    std::vector<DataFrame> all(layers.size());
    std::size_t v = 0;
    for (std::size_t i = 0; i < layers.size() && v < visible.size(); ++i) {
        if (!layers[i].hidden) all[i] = visible[v++];
    }
    return all;
}

// The order of steps resolves a circle: the scales need the rectangle, the rectangle needs the
// label widths, and the labels need the domains. So the domains are found without pixels, label
// sizes are estimated from them, the rectangle is cut, and only then are the scales finished and
// the final ticks made.
PanelLayout panel_layout(const PlotSpec& spec, const PlotStyle& style, float top_space,
                         std::span<const DataFrame> visible) {
    PanelLayout layout;
    std::vector<const LayerSpec*> shown;
    for (const LayerSpec& layer : spec.layers) {
        if (!layer.hidden) shown.push_back(&layer);
    }
    // The shorter of the two lists sets the count, so a visible layer without a frame, or a frame
    // without a layer, is left out of every step below.
    const std::size_t pairs = std::min(shown.size(), visible.size());
    const std::span<const DataFrame> frames = visible.first(pairs);

    // 1-3: domains, x_by_row, region.
    layout.non_cartesian = plot_is_non_cartesian(spec.layers);
    layout.region = geo::resolve_region(spec);
    // Points into the local layout and is used only within this function; build_panel takes a
    // fresh pointer from the layout it receives.
    const geo::GeoContext* region = layout.region ? &*layout.region : nullptr;
    ScaleDomains domains;
    if (!layout.non_cartesian) {
        // Without hidden layers the frames are already in layer order; copy
        // them into place only when hidden layers need empty stand-ins.
        constexpr auto own = scale_engine::SecondaryYLayers::OnTheirOwnAxes;
        // Equal sizes prove that no layer is hidden, because the frames cannot outnumber the
        // visible layers and those cannot outnumber all layers.
        if (frames.size() == spec.layers.size()) {
            domains = scale_engine::compute_domains(spec, frames, region, own);
        } else {
            const std::vector<DataFrame> all = frames_by_layer(spec.layers, frames);
            domains = scale_engine::compute_domains(spec, all, region, own);
        }
    }
    layout.x_by_row = plot_x_by_row(spec.layers);

    const float t = style.axis_text_size;
    const float f = spec.font_size;
    const auto [margin_top, margin_right, margin_bottom, margin_left] = spec.frame_insets;

    // A flipped plot runs y along the bottom and x up the side.
    const bool flip = std::holds_alternative<CoordFlip>(spec.coord);
    const char* const side_name = flip ? "x" : "y";
    const char* const bottom_name = flip ? "y" : "x";

    // 4: widest tick label of the side axis in bytes.
    std::size_t& y_label_width = layout.y_label_width;
    if (!layout.non_cartesian && !spec.hide_y_axis) {
        bool found = false;
        for (const DataFrame& frame : frames) {
            const DataColumn* y = frame.find(side_name);
            if (!y || y->kind() != DataColumn::Kind::Text) continue;
            const auto& texts = *y->texts();
            // A text column with nothing but missing entries has no width to measure, so the
            // search goes on with the next frame.
            if (std::none_of(texts.begin(), texts.end(), [](const auto& v) { return v.has_value(); })) continue;
            for (const auto& v : texts) {
                if (v) y_label_width = std::max(y_label_width, v->size());
            }
            found = true;
            break;
        }
        if (!found) {
            std::vector<AxisTick> ticks;
            if (!region && is_date_axis(spec, frames, flip)) {
                // A date axis is measured by its own labels: measured by the
                // day numbers' ("19.73K"), "03 January 2024" under a long
                // label format ran off the canvas's left edge. The ticks do
                // not depend on the panel's pixels.
                const PanelFrame provisional =
                    scale_engine::finalize_domains(spec, domains, PanelRect{0.0f, 0.0f, spec.width, spec.height});
                ticks = choose_ticks(spec, frames, provisional, flip, layout.x_by_row).ticks;
            } else {
                // These ticks serve only to measure labels and are thrown away; the ones drawn
                // come from step 9, once the frame is final.
                ticks = flip ? linear_ticks(axis_options(spec, true), domains.x_lower, domains.x_upper)
                             : linear_ticks(axis_options(spec, false), domains.y_lower, domains.y_upper);
            }
            // An axis without ticks is treated as having labels of 4 bytes.
            y_label_width = ticks.empty() ? 4 : longest_label(ticks);
        }
    }

    // 5: room below the panel for bottom labels turned by 45 degrees.
    {
        std::size_t longest = 0;
        std::size_t categories = 0;
        bool any_text_x = false;
        for (const DataFrame& frame : frames) {
            const DataColumn* x = frame.find(bottom_name);
            if (!x || x->kind() != DataColumn::Kind::Text) continue;
            any_text_x = true;
            for (const auto& v : *x->texts()) {
                if (v) longest = std::max(longest, v->size());
            }
            if (flip) {
                // Along the bottom of a flipped plot runs y, which is numbered by value, so equal
                // texts are counted once.
                std::size_t distinct = 0;
                auto it = unique_texts(*x->texts());
                while (it.next()) ++distinct;
                // Layers share one axis, so the largest count of a single frame is taken and not
                // the sum.
                categories = std::max(categories, distinct);
            } else {
                categories = std::max(categories, count_x_categories(layout.x_by_row, frame).value_or(0));
            }
        }
        // Covers an x whose texts a stat turned into positions. Unnamed positions count as well,
        // since they take a slot on the axis all the same.
        if (!any_text_x && !flip) {
            for (const std::optional<std::string>& c : positioned_x_categories(frames)) {
                any_text_x = true;
                ++categories;
                if (c) longest = std::max(longest, c->size());
            }
        }
        if (any_text_x) {
            float room = spec.width - margin_left - margin_right - 40.0f;
            // A frame may yield no count, so a division by zero is avoided and the full width
            // stands.
            if (categories > 0) room /= static_cast<float>(categories);
            const float need = kCharWidth * t * static_cast<float>(longest);
            // With text size 10 and a longest label of 20 bytes, `need` is 0.55 * 10 * 20 = 110. A
            // 600-pixel plot with side margins of 20 leaves 520, or 65 for each of 8 categories;
            // 118 exceeds 65, so the turned labels get 110 * sin(45°), about 77.8 pixels. The
            // width here is an estimate, as the rectangle is not cut yet.
            if (need + 8.0f > room) layout.rotated_room = std::max(0.0f, 0.70710677f * need);
        }
    }

    // 6: the panel rectangle.
    std::size_t right_axes = 0;
    for (const ExtraAxisSpec& axis : spec.extra_y_axes) {
        // Hidden axes are counted too, so hiding one leaves the panel's size as it was.
        if (axis.position != "left") ++right_axes;
    }
    // The margin is a minimum, not an addition: tick length 5, text size 10 and labels of 6 bytes
    // need 5 + 5 + 33 = 43 pixels, which replaces a margin of 20. A title then adds its own band,
    // 21.6 pixels at font size 12.
    const float left = std::max(margin_left, style.tick_length + 5.0f +
                                                 kCharWidth * t * static_cast<float>(y_label_width)) +
                       (label_present(flip ? spec.x_label : spec.y_label) ? 1.8f * f : 0.0f);
    // A flipped plot's right axes run along the top.
    const float top = margin_top + top_space + (flip ? kSecondaryFlippedBand * f * static_cast<float>(right_axes) : 0.0f);
    const float right = margin_right + (flip ? 0.0f : kSecondaryBand * f * static_cast<float>(right_axes));
    const float bottom =
        margin_bottom + layout.rotated_room + (label_present(flip ? spec.y_label : spec.x_label) ? 1.8f * f : 0.0f);
    const PanelRect rect{left, top, spec.width - left - right, spec.height - top - bottom};

    // 7-8: scales and the secondary domain table.
    layout.frame = scale_engine::finalize_domains(spec, domains, rect);
    // Has to follow finalize_domains, because each secondary frame starts as a copy of the
    // finished primary one. Two declarations with the same index write the same entry, and since
    // secondary_frame gathers limits by index, both compute the same frame.
    for (const ExtraAxisSpec& axis : spec.extra_y_axes) {
        layout.secondary[axis.index] =
            secondary_frame(spec, axis, std::span(shown).first(pairs), frames, layout.frame);
    }

    // 9: ticks.
    PanelTicks ticks = panel_ticks(spec, frames, layout.frame, region ? &*region : nullptr, layout.x_by_row);
    layout.x_ticks = std::move(ticks.x);
    layout.y_ticks = std::move(ticks.y);
    layout.x_categories = ticks.x_categories;
    layout.y_categories = ticks.y_categories;
    return layout;
}

// ticks.x belongs to the bottom and ticks.y to the side, whichever variables run there. A region
// takes over both axes and leaves the category flags at their defaults.
PanelTicks panel_ticks(const PlotSpec& spec, std::span<const DataFrame> frames, const PanelFrame& frame,
                       const geo::GeoContext* region, bool x_by_row) {
    PanelTicks ticks;
    if (region) {
        ticks.x = geo::map_axis_ticks(*region, frame, geo::MapAxis::Longitude);
        ticks.y = geo::map_axis_ticks(*region, frame, geo::MapAxis::Latitude);
        return ticks;
    }
    // x and y run along the bottom and the side.
    AxisChoice x = choose_ticks(spec, frames, frame, !frame.flip, x_by_row);
    ticks.x = std::move(x.ticks);
    ticks.x_categories = x.categories;
    AxisChoice y = choose_ticks(spec, frames, frame, frame.flip, x_by_row);
    ticks.y = std::move(y.ticks);
    ticks.y_categories = y.categories;
    return ticks;
}

// `visible` holds one frame per layer that is not hidden, in layer order. The three output
// arguments are added to and not reset, so a caller can gather several panels in them.
void build_panel(const PlotSpec& spec, const PlotStyle& style, float top_space,
                 std::span<const DataFrame> visible, std::vector<Primitive>& out,
                 std::vector<HoverDatum>& hover, std::size_t& data_marks) {
    const PanelLayout layout = panel_layout(spec, style, top_space, visible);
    std::vector<const LayerSpec*> shown;
    std::vector<std::size_t> shown_index;
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (!spec.layers[i].hidden) {
            shown.push_back(&spec.layers[i]);
            // Keeps each layer's place among all layers. Default palette colours and hover data go
            // by this index, so hiding one layer does not recolour or renumber the others.
            shown_index.push_back(i);
        }
    }
    const std::size_t pairs = std::min(shown.size(), visible.size());
    // This and the next two names refer into the local layout, which therefore has to live until
    // the end of the function.
    const PanelFrame& panel = layout.frame;
    const PanelRect& rect = panel.rect;
    const geo::GeoContext* region = layout.region ? &*layout.region : nullptr;
    const bool non_cartesian = layout.non_cartesian;
    const float t = style.axis_text_size;
    const float f = spec.font_size;

    // 10: painting.
    draw_panel_background(rect, style, out);
    if (!non_cartesian) {
        // The minor lines lie under the major ones.
        draw_minor_grid(layout.x_ticks, layout.x_categories, layout.y_ticks, layout.y_categories, panel, style, out);
        if (style.grid_x_major) draw_vertical_grid(layout.x_ticks, panel, style, out);
        if (style.grid_y_major) draw_horizontal_grid(layout.y_ticks, panel, style, out);
    }
    // Painted before the layers, so marks that reach the panel's edge cover the border.
    draw_panel_border(rect, style, out);
    // Declares the clip rectangle that the map outlines and the layers name through kPanelClipId.
    out.emplace_back(prim::ClipRect{kPanelClipId, rect.left, rect.top, rect.width, rect.height});
    if (region && !has_visible_geo_region_layer(spec.layers)) {
        std::vector<Primitive> map = geo::geo_region_outlines(base_map_style(), panel, *region);
        assign_clip_id(map, kPanelClipId);
        for (auto& p : map) out.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const LayerSpec& layer = *shown[i];
        const PanelFrame* scales = &panel;
        // Axis ids 0 and 1 both mean the primary axis. Another id without an entry in the table
        // also falls back to the primary frame, so the layer is still drawn.
        if (layer.y_axis != 0 && layer.y_axis != 1) {
            if (auto it = layout.secondary.find(layer.y_axis); it != layout.secondary.end()) scales = &it->second;
        }
        std::vector<Primitive> drawn = layers_build(layer, visible[i], scale_engine::drawable_frame(*scales), style,
                                                    shown_index[i], region, layout.x_by_row);
        assign_clip_id(drawn, kPanelClipId);
        // The drawn groups carry row indices into the frame they were built from, so this has to
        // be the same visible[i] that layers_build received.
        collect_hover_data(drawn, visible[i], shown_index[i], hover);
        for (const Primitive& p : drawn) data_marks += data_mark_count(p);
        // Comes last in the loop because it moves the primitives out of `drawn`, which the hover
        // data and the mark count still have to read.
        out.insert(out.end(), std::make_move_iterator(drawn.begin()), std::make_move_iterator(drawn.end()));
    }

    // Axes are painted after the layers and get no clip id, as their labels lie outside the panel
    // rectangle.
    const bool show_x = !non_cartesian && !spec.hide_x_axis;
    const bool show_y = !non_cartesian && !spec.hide_y_axis;
    // The titles and tick rotations follow their variables to the bottom
    // and the side.
    const bool flip = panel.flip;
    const std::optional<AxisLabel>& bottom_label = flip ? spec.y_label : spec.x_label;
    const std::optional<AxisLabel>& side_label = flip ? spec.x_label : spec.y_label;
    // Kept outside the block because the bottom title needs the angle to know how far down the
    // labels reach.
    std::optional<float> x_angle;
    if (show_x) {
        x_angle = flip ? y_label_rotation(spec) : x_label_rotation(spec);
        if (!x_angle && layout.x_categories && !layout.x_ticks.empty()) {
            // Six labels across 300 pixels have 50 each; a longest label of 12 bytes at size 10
            // needs 66 + 8 = 74, so the labels are turned. panel_layout makes the same comparison
            // with an estimated width when it reserves room, so the character width and the
            // 8-pixel gap have to stay equal in both.
            const float need = kCharWidth * t * static_cast<float>(longest_label(layout.x_ticks)) + 8.0f;
            if (need > rect.width / static_cast<float>(layout.x_ticks.size())) x_angle = -45.0f;
        }
        draw_x_axis(layout.x_ticks, panel, style, spec.font_family, x_angle, out);
    }
    if (show_y) {
        draw_y_axis(layout.y_ticks, panel, style, spec.font_family,
                    flip ? x_label_rotation(spec) : y_label_rotation(spec), out);
    }

    const float title_size = axis_title_size(spec, style);
    if (show_x && bottom_label && !bottom_label->text.empty()) {
        const float s = bottom_label->font_size.value_or(title_size);
        float extra = t;
        if (x_angle) {
            // Height of a turned label: its length times the sine plus its text height times the
            // cosine. At 45 degrees, 12 bytes of size 10 take 66 * 0.707 + 10 * 0.707, about 53.7
            // pixels instead of 10. The sign is dropped because either direction reaches equally
            // far down.
            const float a = std::fabs(*x_angle) * 3.14159265358979f / 180.0f;
            extra = kCharWidth * t * static_cast<float>(longest_label(layout.x_ticks)) * std::sin(a) +
                    t * std::cos(a);
        }
        prim::Text title = plain_text(bottom_label->text, rect.left + rect.width / 2.0f,
                                      rect.bottom() + style.tick_length + extra + 4.0f + s + 2.0f, s, spec,
                                      style.axis_title_color);
        title.font_weight = text_weight(style.weight_title);
        title.anchor = TextAnchor::Middle;
        title.baseline = TextBaseline::Hanging;
        title.opacity = bottom_label->alpha.value_or(1.0f);
        out.emplace_back(std::move(title));
    }
    if (show_y && side_label && !side_label->text.empty()) {
        // Placed from the canvas's left edge and not from the panel: 0.9 font sizes is the middle
        // of the 1.8 that panel_layout adds for this title. Both use the plot's font size, even
        // when the title has a size of its own.
        prim::Text title = plain_text(side_label->text, 0.9f * f, rect.top + rect.height / 2.0f,
                                      side_label->font_size.value_or(title_size), spec, style.axis_title_color);
        title.anchor = TextAnchor::Middle;
        title.baseline = TextBaseline::Middle;
        title.font_weight = text_weight(style.weight_title);
        title.rotation = side_label->rotation.value_or(-90.0f);
        title.opacity = side_label->alpha.value_or(1.0f);
        out.emplace_back(std::move(title));
    }
    // Independent of hide_y_axis, which concerns the primary axis; each secondary axis has its own
    // hide flag, tested while drawing.
    if (!layout.secondary.empty()) draw_secondary_axes(spec, style, layout.secondary, panel, out);
}

}  // namespace plotdsl
