/*
 * Turns a layer's loosely typed parameters and columns into the plain values mark builders draw
 * with, and wraps drawn rows for hovering. The parameter getters share one shape: they take the
 * pointer a lookup returned, ask the value for one kind, and let a null pointer and a wrong kind
 * end in the same fallback, so lookup and getter chain without checks between them. The column
 * helpers read number and text views that may differ in length, so they bound their row indices.
 * No state is kept here between calls; each wrapped row takes its serial from next_element_id.
 */
#include "plotdsl/builder/mark_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/number_text.h"
#include "plotdsl/model/saturating.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

// The empty test has to come first, since a modulo by size 0 is undefined. With three palette
// entries, layer 4 takes entry 1 (4 % 3), so colours repeat once the layers outnumber the palette.
std::string default_layer_color(const PlotStyle& style, std::uint64_t layer_index) {
    if (style.palette.empty()) return std::string(kEmptyPaletteColor);
    return style.palette[layer_index % style.palette.size()];
}

// A kind named in neither list falls to the default branch and is outlined in its layer colour.
// Because that branch exists, the compiler does not point out a newly added kind, so a new filled
// mark has to be entered here by hand.
std::string default_layer_stroke(MarkKind kind, std::string_view default_color) {
    switch (kind) {
        case MarkKind::Boxplot:
        case MarkKind::Violin:
            return "#333333";
        case MarkKind::Points:
        case MarkKind::Bars:
        case MarkKind::StackedBars:
        case MarkKind::Histogram:
        case MarkKind::Density:
        case MarkKind::Dist:
        case MarkKind::Area:
        case MarkKind::Ribbon:
        case MarkKind::Ridgeline:
        case MarkKind::Crossbar:
        case MarkKind::Tile:
        case MarkKind::Raster:
        case MarkKind::Rect:
        case MarkKind::Heatmap:
        case MarkKind::Hex:
        case MarkKind::Beeswarm:
        case MarkKind::Stream:
        case MarkKind::Highlight:
        case MarkKind::Sankey:
        case MarkKind::Chord:
        case MarkKind::Treemap:
        case MarkKind::Pie:
        case MarkKind::Doughnut:
            return "none";
        default:
            return std::string(default_color);
    }
}

LayerStyle resolve_layer_style(const LayerSpec& layer, const PlotStyle& style,
                               std::uint64_t layer_index) {
    LayerStyle out;
    const float alpha = number_param(layer.param("alpha"), 1.0f);
    // std::clamp keeps a NaN as it is.
    out.alpha = std::isnan(alpha) ? alpha : std::clamp(alpha, 0.0f, 1.0f);
    // Set before fill and stroke, whose fallbacks read it. A layer that sets only "fill" therefore
    // keeps the palette colour as its line colour.
    out.default_color = default_layer_color(style, layer_index);
    out.fill = text_param(layer.param("fill"), out.default_color);
    out.stroke = text_param(layer.param("stroke"), default_layer_stroke(layer.mark, out.default_color));
    out.text_color = text_param(layer.param("text_color"), "#333333");
    out.stroke_width = number_param(layer.param("stroke_width"), 1.0f);
    out.size = number_param(layer.param("size"), 3.0f);
    return out;
}

float number_param(const PlotValue* value, float fallback) {
    const double* n = value ? value->number() : nullptr;
    return n ? to_float32(*n) : fallback;
}

// The 32-bit step of number_param is left out because a float holds whole numbers exactly only up
// to 2^24: an intercept of 16777217 would move to 16777216.
double wide_number_param(const PlotValue* value, double fallback) {
    const double* n = value ? value->number() : nullptr;
    return n ? *n : fallback;
}

std::uint64_t count_param(const PlotValue* value, std::uint64_t fallback) {
    const double* n = value ? value->number() : nullptr;
    return n ? saturating_count(*n) : fallback;
}

std::string text_param(const PlotValue* value, std::string_view fallback) {
    const std::string* t = value ? value->any_text() : nullptr;
    return t ? *t : std::string(fallback);
}

std::string nonempty_text_param(const PlotValue* value, std::string_view fallback) {
    const std::string* t = value ? value->any_text() : nullptr;
    return t && !t->empty() ? *t : std::string(fallback);
}

bool flag_param(const PlotValue* value, bool fallback) {
    return value ? value->as_flag().value_or(fallback) : fallback;
}

std::optional<float> optional_number_param(const PlotValue* value) {
    const double* n = value ? value->number() : nullptr;
    if (!n) return std::nullopt;
    return to_float32(*n);
}

std::optional<double> optional_wide_number_param(const PlotValue* value) {
    const double* n = value ? value->number() : nullptr;
    if (!n) return std::nullopt;
    return *n;
}

std::optional<std::string> optional_text_param(const PlotValue* value) {
    const std::string* t = value ? value->any_text() : nullptr;
    if (!t) return std::nullopt;
    return *t;
}

std::optional<std::string> optional_nonempty_text_param(const PlotValue* value) {
    const std::string* t = value ? value->any_text() : nullptr;
    if (!t || t->empty()) return std::nullopt;
    return *t;
}

// Rounding to a float happens before the fraction is cut, so the result can differ from
// count_param: 2.99999999 becomes 3.0f and counts as 3, where count_param gives 2.
std::uint64_t count32_param(const PlotValue* value, std::uint64_t fallback) {
    const double* n = value ? value->number() : nullptr;
    return n ? saturating_count(static_cast<double>(to_float32(*n))) : fallback;
}

// A size of 12 gives 12 * 96 / 72 = 16 pixels. No bound is applied, so zero and negative sizes
// pass through scaled.
float text_size_param(const PlotValue* value) {
    return number_param(value, 10.0f) * 96.0f / 72.0f;
}

// The key is chosen by presence, before the kind is looked at: a "stroke_width" holding a text
// gives the fallback even when "linewidth" holds a number.
float stroke_width_param(const LayerSpec& layer, float fallback) {
    return number_param(layer.param_or(layer.param("stroke_width"), "linewidth"), fallback);
}

// The names are compared with the whole text before any splitting. In the general form an
// unreadable word is skipped without ending the parse, so "6 x 3" gives the lengths 6 and 3, just
// as "6 3" does.
std::optional<std::vector<float>> parse_linetype(std::string_view text) {
    if (text.empty() || text == "solid") return std::nullopt;
    if (text == "dashed") return std::vector<float>{6.0f, 3.0f};
    if (text == "dotted") return std::vector<float>{1.5f, 2.5f};
    if (text == "dotdash") return std::vector<float>{1.5f, 2.5f, 5.0f, 2.5f};
    if (text == "twodash") return std::vector<float>{2.0f, 2.0f, 6.0f, 2.0f};
    if (text == "longdash") return std::vector<float>{10.0f, 3.0f};
    std::vector<float> dashes;
    std::string_view rest = text;
    // Each pass takes one word. Trimming first means the word found next is not empty, so
    // remove_prefix shortens `rest` and the loop ends; this relies on trim_start and
    // is_white_space agreeing on what white space is.
    while (true) {
        rest = sheetcore::trim_start(rest);
        if (rest.empty()) break;
        std::size_t end = 0;
        // `end` counts bytes but advances by whole characters, because a white-space character may
        // take several bytes in UTF-8 and a byte test would not recognise it.
        while (end < rest.size()) {
            const auto [c, len] = sheetcore::decode_utf8(rest.substr(end));
            if (sheetcore::is_white_space(c)) break;
            end += len;
        }
        if (auto v = read_decimal_literal_f32(rest.substr(0, end))) dashes.push_back(*v);
        rest.remove_prefix(end);
    }
    if (dashes.empty()) return std::nullopt;
    return dashes;
}

std::optional<std::vector<float>> linetype_param(const PlotValue* value) {
    const std::string* t = value ? value->any_text() : nullptr;
    if (!t) return std::nullopt;
    return parse_linetype(*t);
}

namespace {

// The decimals of a precision text: one or more digits after at most one
// "+", capped at 20; absent for anything else.
std::optional<int> precision_of(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The cap is applied at every digit, not after the loop, so a long run of digits cannot
        // overflow the int: "350" goes 3, then 35 cut to 20, then 200 cut to 20.
        digits = std::min(digits * 10 + (c - '0'), 20);
    }
    return digits;
}

}  // namespace

// Works in two passes, first the precision form and then the bare one. With the value 3.14159,
// "{x:.2}" becomes "3.14", while "{x:.abc}" has no valid precision and takes the shortest form. A
// text such as "{x:2}", without the dot, matches neither key and stays.
std::string replace_placeholder(std::string text, std::string_view name, double value) {
    const std::string open = "{" + std::string(name) + ":.";
    const std::string plain_key = "{" + std::string(name) + "}";
    const std::string plain = shortest_decimal(value);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(open, from);
        if (at == std::string::npos) break;
        // Without a closing brace after this point no later placeholder can be closed either, so
        // the scan stops instead of moving on.
        const std::size_t close = text.find('}', at + open.size());
        if (close == std::string::npos) break;
        // This view looks into `text` itself and is void once the replace below runs, so the
        // precision has to be read from it before that.
        const std::string_view spec(text.data() + at + open.size(), close - at - open.size());
        const std::optional<int> decimals = precision_of(spec);
        const std::string filled = decimals ? fixed_decimal(value, *decimals) : plain;
        text.replace(at, close + 1 - at, filled);
        // The filled text holds no brace, so no new placeholder starts in it.
        from = at + filled.size();
    }
    // The search resumes behind the inserted number, so filled text is not scanned again.
    for (std::size_t at = text.find(plain_key); at != std::string::npos;
         at = text.find(plain_key, at + plain.size())) {
        text.replace(at, plain_key.size(), plain);
    }
    return text;
}

// A value that is absent leaves its placeholder in the tooltip as written: without a count,
// "n={count}" is shown literally. Since filled numbers hold no brace, one step cannot create a
// placeholder for the next.
std::string expand_tooltip(std::string_view tooltip, std::optional<double> x,
                           std::optional<double> y, std::optional<double> count) {
    std::string text(tooltip);
    if (x) text = replace_placeholder(std::move(text), "x", *x);
    if (y) text = replace_placeholder(std::move(text), "y", *y);
    if (count) {
        text = replace_placeholder(std::move(text), "count", *count);
        text = replace_placeholder(std::move(text), "density", *count);
    }
    return text;
}

std::optional<XYNumbers> read_xy(const DataFrame& data) {
    const DataColumn* x = data.find("x");
    const DataColumn* y = data.find("y");
    if (!x || !y) return std::nullopt;
    return XYNumbers{x->to_numbers(), y->to_numbers()};
}

// The pointer looks into `texts`, so it holds only while that view is alive and unchanged.
const std::string* row_text(const std::optional<std::vector<std::optional<std::string>>>& texts, std::size_t i) {
    if (!texts || i >= texts->size() || !(*texts)[i]) return nullptr;
    return &*(*texts)[i];
}

std::map<std::int64_t, PositionGroup> group_by_position(const DataFrame& data, std::string_view position_column,
                                                        std::string_view value_column) {
    std::map<std::int64_t, PositionGroup> groups;
    const DataColumn* position = data.find(position_column);
    const DataColumn* value = data.find(value_column);
    if (!position || !value) return groups;
    const std::vector<double> positions = position->to_numbers();
    const std::vector<double> values = value->to_numbers();
    const DataColumn* fill_column = data.find("fill");
    const DataColumn* stroke_column = data.find("stroke");
    const std::optional<DataColumn::Texts> fills = fill_column ? std::optional(fill_column->to_strings()) : std::nullopt;
    const std::optional<DataColumn::Texts> strokes =
        stroke_column ? std::optional(stroke_column->to_strings()) : std::nullopt;
    const std::size_t rows = std::min(positions.size(), values.size());
    for (std::size_t r = 0; r < rows; ++r) {
        if (!std::isfinite(positions[r]) || !std::isfinite(values[r])) continue;
        // Positions 1.0 and 1.0000001 both round to key 1000000 and share a group, while 1.000002
        // gets key 1000002. Scaled by a million, positions beyond about 9.2e12 leave the 64-bit
        // range, which is why the conversion goes through saturating_i64.
        const auto [it, fresh] = groups.try_emplace(saturating_i64(std::round(positions[r] * 1000000.0)));
        PositionGroup& g = it->second;
        // The group sits at its first row's exact position, not at the rounded key.
        if (fresh) g.position = positions[r];
        g.values.push_back(values[r]);
        // Fill and stroke are looked for separately, so they may come from different rows of the
        // group. Rows skipped above as non-finite do not contribute a colour.
        if (!g.fill) {
            if (const std::string* t = row_text(fills, r)) g.fill = *t;
        }
        if (!g.stroke) {
            if (const std::string* t = row_text(strokes, r)) g.stroke = *t;
        }
    }
    return groups;
}

std::vector<StrokePart> colour_parts(const DataFrame& data, std::string_view aesthetic, std::size_t rows,
                                     const std::string& fallback) {
    std::vector<StrokePart> parts;
    const DataColumn* colours = data.find(aesthetic);
    if (!colours) {
        // `rows` matters only here. When the column exists, its own length decides which rows are
        // listed, so a part can hold indices beyond the caller's row count.
        parts.push_back({fallback, {}});
        for (std::size_t i = 0; i < rows; ++i) parts[0].rows.push_back(i);
        return parts;
    }
    const DataColumn::Texts texts = colours->to_strings();
    if (const DataColumn* category = data.find(std::string(aesthetic) + "_category")) {
        const DataColumn::Texts categories = category->to_strings();
        // Keyed by an optional, so rows without a category, or past the end of that column, form a
        // part of their own. Categories A, B, A that are all coloured red give two red parts, with
        // rows 0 and 2 in one and row 1 in the other.
        std::unordered_map<std::optional<std::string>, std::size_t> index;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::optional<std::string> key = i < categories.size() ? categories[i] : std::nullopt;
            const auto [it, fresh] = index.try_emplace(key, parts.size());
            if (fresh) parts.push_back({texts[i] && !texts[i]->empty() ? *texts[i] : fallback, {}});
            parts[it->second].rows.push_back(i);
        }
        return parts;
    }
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string key = texts[i] ? *texts[i] : std::string();
        // parts.size() is the index of the part about to be appended, so it has to be read before
        // the push_back; a known key ignores it and keeps its old index. Missing and empty texts
        // share the empty key.
        const auto [it, fresh] = index.try_emplace(key, parts.size());
        if (fresh) parts.push_back({key.empty() ? fallback : key, {}});
        parts[it->second].rows.push_back(i);
    }
    return parts;
}

std::vector<StrokePart> stroke_parts(const DataFrame& data, std::size_t rows, const std::string& fallback) {
    return colour_parts(data, "stroke", rows, fallback);
}

// Lets columns of unequal length be walked with one index: the shorter one reads as missing data.
double number_at(const std::vector<double>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
}

Primitive hoverable_row(Primitive child, std::optional<std::string> tooltip,
                        const std::optional<HoverStyle>& hover, std::uint64_t layer_index,
                        std::uint64_t row_index) {
    prim::Group group;
    group.children.push_back(std::move(child));
    group.role = DataRowRole{std::move(tooltip), hover};
    group.layer_index = layer_index;
    group.row_index = row_index;
    group.hover_serial = next_element_id();
    return group;
}

// The returned reference points into the new group's child list, which was reserved for one child;
// adding another child to that group may invalidate it.
Primitive& push_hoverable_row(std::vector<Primitive>& out, Primitive child, std::optional<std::string> tooltip,
                              const std::optional<HoverStyle>& hover, std::uint64_t layer_index,
                              std::uint64_t row_index) {
    prim::Group& group = std::get<prim::Group>(out.emplace_back(std::in_place_type<prim::Group>));
    group.children.reserve(1);
    Primitive& placed = group.children.emplace_back(std::move(child));
    group.role.emplace(std::in_place_type<DataRowRole>, DataRowRole{std::move(tooltip), hover});
    group.layer_index = layer_index;
    group.row_index = row_index;
    group.hover_serial = next_element_id();
    return placed;
}

// The width is not examined: a width of 0 still yields a Stroke.
std::optional<Stroke> outline_stroke(std::string_view color, float width) {
    if (color.empty() || color == "none") return std::nullopt;
    return Stroke{std::string(color), std::nullopt, width, LineCap::Butt, LineJoin::Miter};
}

}  // namespace plotdsl
