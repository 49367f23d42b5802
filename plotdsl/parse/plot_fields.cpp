/*
 * Turns a numeric target and a dotted key into one text field of a PlotState, for reading or for
 * writing. Both public functions first pass the target through decode, then check its indexes
 * against the state, then pick the field by key. Layer keys go on to layer_field_value or
 * set_layer_field, which treat the aes and params lists as one set of names: a write clears the
 * name from the other list and a read looks in aes first. Empty text stands for "not set"
 * throughout. Targets and keys that match nothing fall through without an error.
 */
#include "plotdsl/parse/plot_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

// The address a layer_idx names, tested in the order of the ranges.
struct Address {
    // `subplot` counts only for SubplotLayer and Subplot, `layer` only for SubplotLayer and Layer;
    // otherwise they stay zero.
    enum class Kind { Plot, Layout, SubplotLayer, Subplot, Layer } kind;
    std::uint64_t subplot = 0;
    std::uint64_t layer = 0;
};

// The result is not checked against any state, so callers must test both indexes before using
// them.
Address decode(std::uint64_t idx) {
    if (idx == PLOT_TARGET) return {Address::Kind::Plot};
    if (idx == LAYOUT_TARGET) return {Address::Kind::Layout};
    // The subtraction is unsigned, so an idx below the base wraps to a huge number and the one
    // comparison tests both ends of the range. For example 536872917 gives r = 2005, which is
    // layer 5 of subplot 2.
    if (const std::uint64_t r = idx - SUBPLOT_LAYER_TARGET_BASE; r < 10'000'000)
        return {Address::Kind::SubplotLayer, r / 1000, r % 1000};
    if (const std::uint64_t s = idx - SUBPLOT_TARGET_BASE; s < 10'000) return {Address::Kind::Subplot, s};
    // Whatever no range claimed is a top-level layer index, so this has to stay the last case.
    return {Address::Kind::Layer, 0, idx};
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Digits only after an optional sign ("+" always, "-" when signed); none
// for an empty text, a lone sign, any other character or overflow.
template <class Int>
std::optional<Int> parse_integer(std::string_view text) {
    bool negative = false;
    // For an unsigned type a '-' is not taken off here, so the digit loop meets it and rejects the
    // text.
    if (!text.empty() && (text.front() == '+' || (std::is_signed_v<Int> && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated toward the sign, so the most negative value still reads.
    Int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const Int digit = static_cast<Int>(c - '0');
        if (negative) {
            // The limit is tested before multiplying, since signed overflow is undefined. In 32
            // bits, with value at -214748364, a next digit 8 gives the limit -214748364 and
            // passes, ending at -2147483648; a 9 gives -214748363 and fails.
            if (value < (std::numeric_limits<Int>::min() + digit) / 10) return std::nullopt;
            value = static_cast<Int>(value * 10 - digit);
        } else {
            // The same test toward the maximum: after 214748364 a 7 still fits in a signed 32-bit
            // value, an 8 does not.
            if (value > (std::numeric_limits<Int>::max() - digit) / 10) return std::nullopt;
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

// Empty parts are kept: "a..b" gives three parts and an empty key gives one empty part. The parts
// are views into the key's text and live no longer than it does.
std::vector<std::string_view> split_dots(std::string_view key) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t dot = key.find('.');
        parts.push_back(key.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        key.remove_prefix(dot + 1);
    }
}

// The secondary axis an "axis.<id>.<field>" key names: the id 2 when the
// middle part is not a number; none unless the key has three parts.
struct AxisKey {
    std::uint32_t id;
    std::string_view field;
};
std::optional<AxisKey> axis_key(std::string_view key) {
    const std::vector<std::string_view> parts = split_dots(key);
    if (parts.size() != 3) return std::nullopt;
    // "axis.3.min" gives id 3 and field "min"; "axis.foo.min" gives id 2. The field is a view into
    // the caller's key.
    return AxisKey{parse_integer<std::uint32_t>(parts[1]).value_or(2), parts[2]};
}

// A template so that the const state of a read and the mutable state of a write share it. The
// first axis with the id wins, and the pointer holds only while the list is not resized.
template <class Axes>
auto* find_axis(Axes& axes, std::uint32_t id) {
    for (auto& axis : axes)
        if (axis.axis == id) return &axis;
    // The cast gives the null the same type as `&axis`, which the deduced return type needs.
    // `axes.front()` is never evaluated, so an empty list is fine.
    return static_cast<decltype(&axes.front())>(nullptr);
}

// The pointer goes into the list, so it must not be used after pairs are added or removed.
const std::string* first_value(const std::vector<PlotMapping>& list, std::string_view name) {
    for (const PlotMapping& m : list)
        if (m.key == name) return &m.value;
    return nullptr;
}

void remove_all(std::vector<PlotMapping>& list, std::string_view name) {
    std::erase_if(list, [&](const PlotMapping& m) { return m.key == name; });
}

// The first pair of the name takes the value, even an empty one; without
// one a non-empty value is appended.
void put_first(std::vector<PlotMapping>& list, std::string_view name, std::string value) {
    for (PlotMapping& m : list)
        if (m.key == name) {
            m.value = std::move(value);
            // New text starts unquoted; set_layer_field sets the flag again for parameters that
            // are always text.
            m.quoted = false;
            return;
        }
    if (!value.empty()) list.push_back({std::string(name), std::move(value)});
}

// An empty text is stored as no value, so these fields never hold an empty string after a write.
void set_text(std::optional<std::string>& field, std::string value) {
    if (value.empty()) field.reset();
    else field = std::move(value);
}

// The plot-wide x or y data. The layers carry the plot-wide mapping they
// inherited as their own, so those that still hold the old range follow
// the new one; a layer that maps its own range keeps it.
void set_plot_mapping(PlotState& state, std::optional<std::string>& field, std::string_view key, std::string value) {
    // Copied before the field is overwritten, because the loop below compares the layers with the
    // old range.
    const std::optional<std::string> old = field;
    set_text(field, std::move(value));
    // With no earlier plot-wide range there was nothing to inherit, so the layers stay as they
    // are.
    if (!old) return;
    for (LayerState& layer : state.layers) {
        if (layer.is_axis_scale()) continue;
        for (PlotMapping& m : layer.aes)
            if (m.key == key) {
                // The match is by text. With the plot going from "A1:A10" to "B1:B10", a layer at
                // "A1:A10" moves along and one at "C1:C10" stays. Clearing the plot field empties
                // the layer's pair but leaves it in the list.
                if (m.value == *old) m.value = field.value_or("");
                // Only the first pair of the key is looked at, the same one that first_value
                // reads.
                break;
            }
    }
}

// A new half of the "palette" parameter. A colour column alone is written
// after ", " so that it reads back as the colour half.
void set_palette_half(LayerState& layer, bool category, std::string value) {
    const std::string* current = first_value(layer.params, "palette");
    // The halves are copies, so `current` is no longer needed once the lists below change.
    auto [cat, colour] = split_palette(current ? *current : std::string_view());
    (category ? cat : colour) = std::move(value);
    cat = std::string(sheetcore::trim(cat));
    colour = std::string(sheetcore::trim(colour));
    // From "Region, Sales", clearing the category gives ", Sales" and clearing the colour gives
    // "Region". Without the leading comma, "Sales" alone would read back as a category.
    std::string joined;
    if (!cat.empty() && !colour.empty()) joined = cat + ", " + colour;
    else if (!cat.empty()) joined = cat;
    else if (!colour.empty()) joined = ", " + colour;
    // layer_field_value looks in aes first, so a "palette" left there would hide the parameter.
    remove_all(layer.aes, "palette");
    // An existing parameter keeps its place in the list. When both halves are empty it is removed
    // outright, since put_first would leave a pair with empty text behind.
    if (first_value(layer.params, "palette")) {
        if (joined.empty()) remove_all(layer.params, "palette");
        else put_first(layer.params, "palette", std::move(joined));
    } else if (!joined.empty()) {
        layer.params.push_back({"palette", std::move(joined)});
    }
}

// Parameters whose value is always shown as text: an annotation's label
// typed as 2024, 007 or true is that text, not a number or a truth (which
// the annotation would not show at all).
bool is_text_param(std::string_view name) { return name == "label"; }

// `top_level` turns on the split palette keys. For a subplot's layer "params.palette.cat" is an
// ordinary parameter named "palette.cat", which builder_field_value reads the same way. A key with
// neither prefix changes nothing.
void set_layer_field(LayerState& layer, std::string_view key, std::string value, bool top_level) {
    if (starts_with(key, "aes.")) {
        const std::string_view name = key.substr(4);
        // The name may live in one list only, so it leaves params even when the new value is
        // empty.
        remove_all(layer.params, name);
        put_first(layer.aes, name, std::move(value));
        return;
    }
    if (top_level && (key == "params.palette.cat" || key == "params.palette.color")) {
        set_palette_half(layer, key == "params.palette.cat", std::move(value));
        return;
    }
    if (starts_with(key, "params.")) {
        const std::string_view name = key.substr(7);
        // An aes pair left under this name would be found first by layer_field_value and hide the
        // new parameter.
        remove_all(layer.aes, name);
        put_first(layer.params, name, std::move(value));
        // Done after put_first, which clears the flag on a pair it reuses. If an empty value added
        // no pair, the loop finds nothing to mark.
        if (is_text_param(name))
            for (PlotMapping& m : layer.params)
                if (m.key == name) {
                    m.quoted = true;
                    break;
                }
    }
}

// The prefix is only stripped; it does not choose the list. "aes.x", "params.x" and plain "x" all
// give the aes pair if there is one, else the parameter.
std::string layer_field_value(const LayerState& layer, std::string_view key) {
    std::string_view name = key;
    if (starts_with(key, "aes.")) name = key.substr(4);
    else if (key.size() > 6 && starts_with(key, "params.")) name = key.substr(7);
    if (const std::string* v = first_value(layer.aes, name)) return *v;
    if (const std::string* v = first_value(layer.params, name)) return *v;
    return {};
}

// A gap as the field shows it: truncated toward zero into 32 bits.
std::string gap_text(float gap) {
    // NaN and values outside 32 bits are answered before the cast, because converting them to an
    // integer is undefined. Otherwise 12.9 shows as "12" and -12.9 as "-12".
    if (std::isnan(gap)) return "0";
    const double g = static_cast<double>(gap);
    if (g >= 2147483647.0) return "2147483647";
    if (g <= -2147483648.0) return "-2147483648";
    return std::to_string(static_cast<std::int32_t>(g));
}

}  // namespace

// Later commas stay in the second half: "Region, Sales, Q1" gives "Region" and "Sales, Q1", and ",
// Sales" gives an empty category.
std::pair<std::string, std::string> split_palette(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {std::string(sheetcore::trim(text)), std::string()};
    return {std::string(sheetcore::trim(text.substr(0, comma))), std::string(sheetcore::trim(text.substr(comma + 1)))};
}

std::string builder_field_value(const PlotState& state, std::uint64_t layer_idx, std::string_view key) {
    const Address at = decode(layer_idx);
    switch (at.kind) {
        case Address::Kind::Plot: {
            // Stays null for an unknown key, so an unknown key and an unset field both end as ""
            // in the one return below.
            const std::optional<std::string>* field = nullptr;
            if (key == "appearance.title") field = &state.title;
            else if (key == "appearance.subtitle") field = &state.subtitle;
            else if (key == "appearance.x_label") field = &state.x_label;
            else if (key == "appearance.y_label") field = &state.y_label;
            else if (key == "appearance.global_x") field = &state.global_x;
            else if (key == "appearance.global_y") field = &state.global_y;
            else if (key == "appearance.legend") field = &state.legend;
            return field && *field ? **field : std::string();
        }
        case Address::Kind::Layout: {
            if (key == "layout.gap") {
                // Only the x gap is shown; set_builder_field writes the same number to both gaps.
                if (!state.layout || !state.layout->gap_x) return "0";
                return gap_text(*state.layout->gap_x);
            }
            const std::optional<AxisKey> axis_at = axis_key(key);
            if (!axis_at) return {};
            const AxisState* axis = find_axis(state.y_axes, axis_at->id);
            if (!axis) return {};
            const std::optional<std::string>* field = nullptr;
            if (axis_at->field == "label") field = &axis->label;
            else if (axis_at->field == "color") field = &axis->color;
            else if (axis_at->field == "min") field = &axis->min;
            else if (axis_at->field == "max") field = &axis->max;
            else if (axis_at->field == "format") field = &axis->labels_format;
            return field && *field ? **field : std::string();
        }
        case Address::Kind::SubplotLayer:
            // The subplot index is tested first, since the second test already indexes the subplot
            // list with it.
            if (at.subplot >= state.subplots.size() || at.layer >= state.subplots[at.subplot].layers.size()) return {};
            return layer_field_value(state.subplots[at.subplot].layers[at.layer], key);
        case Address::Kind::Subplot: {
            if (at.subplot >= state.subplots.size()) return {};
            const SubplotState& panel = state.subplots[at.subplot];
            const std::optional<std::string>* field = nullptr;
            if (key == "subplot.title") field = &panel.title;
            else if (key == "subplot.x_label") field = &panel.x_label;
            else if (key == "subplot.y_label") field = &panel.y_label;
            return field && *field ? **field : std::string();
        }
        case Address::Kind::Layer: {
            if (at.layer >= state.layers.size()) return {};
            const LayerState& layer = state.layers[at.layer];
            // The two halves are not stored apart; each is cut from the single "palette"
            // parameter, and an aes pair of that name is not consulted here.
            if (key == "params.palette.cat" || key == "params.palette.color") {
                const std::string* palette = first_value(layer.params, "palette");
                auto [cat, colour] = split_palette(palette ? *palette : std::string_view());
                return key == "params.palette.cat" ? cat : colour;
            }
            return layer_field_value(layer, key);
        }
    }
    return {};
}

FieldCommit set_builder_field(PlotState& state, std::uint64_t layer_idx, std::string_view key, std::string value) {
    const Address at = decode(layer_idx);
    switch (at.kind) {
        case Address::Kind::Plot:
            // The legend choice "auto" is stored as no value, so it reads back as "".
            if (key == "appearance.title") set_text(state.title, std::move(value));
            else if (key == "appearance.subtitle") set_text(state.subtitle, std::move(value));
            else if (key == "appearance.x_label") set_text(state.x_label, std::move(value));
            else if (key == "appearance.y_label") set_text(state.y_label, std::move(value));
            else if (key == "appearance.global_x") set_plot_mapping(state, state.global_x, "x", std::move(value));
            else if (key == "appearance.global_y") set_plot_mapping(state, state.global_y, "y", std::move(value));
            else if (key == "appearance.legend") set_text(state.legend, value == "auto" ? std::string() : std::move(value));
            // Tested after the write and by key alone. The global ranges and the legend go on to
            // the Immediate result, as do the titles of a subplot.
            if (key == "appearance.title" || key == "appearance.subtitle" || key == "appearance.x_label" ||
                key == "appearance.y_label")
                return FieldCommit::Delayed;
            break;
        case Address::Kind::Layout: {
            if (key == "layout.gap") {
                // A gap is written only into a layout that exists; this never creates one.
                if (!state.layout) break;
                // Text that is not a whole 32-bit number counts as 0, so "12.5" and "9999999999"
                // both give 0, while "900" is read and then clamped to 500.
                const std::int32_t parsed = parse_integer<std::int32_t>(value).value_or(0);
                const float gap = static_cast<float>(std::clamp(parsed, -500, 500));
                state.layout->gap_x = gap;
                state.layout->gap_y = gap;
                break;
            }
            const std::optional<AxisKey> axis_at = axis_key(key);
            if (!axis_at) break;
            AxisState* axis = find_axis(state.y_axes, axis_at->id);
            if (!axis) break;
            // Limits and formats are kept as typed, with no check that min or max is a number. For
            // "hide" just "1" and "true" hide the axis and any other text shows it. The position
            // is stored directly, so an empty one stays empty text.
            if (axis_at->field == "label") set_text(axis->label, std::move(value));
            else if (axis_at->field == "color") set_text(axis->color, std::move(value));
            else if (axis_at->field == "min") set_text(axis->min, std::move(value));
            else if (axis_at->field == "max") set_text(axis->max, std::move(value));
            else if (axis_at->field == "format") set_text(axis->labels_format, std::move(value));
            else if (axis_at->field == "hide") axis->hidden = value == "1" || value == "true";
            else if (axis_at->field == "position") axis->position = std::move(value);
            break;
        }
        case Address::Kind::SubplotLayer:
            if (at.subplot < state.subplots.size() && at.layer < state.subplots[at.subplot].layers.size())
                set_layer_field(state.subplots[at.subplot].layers[at.layer], key, std::move(value), false);
            break;
        case Address::Kind::Subplot:
            if (at.subplot < state.subplots.size()) {
                SubplotState& panel = state.subplots[at.subplot];
                if (key == "subplot.title") set_text(panel.title, std::move(value));
                else if (key == "subplot.x_label") set_text(panel.x_label, std::move(value));
                else if (key == "subplot.y_label") set_text(panel.y_label, std::move(value));
            }
            break;
        case Address::Kind::Layer:
            if (at.layer < state.layers.size()) set_layer_field(state.layers[at.layer], key, std::move(value), true);
            break;
    }
    // Also reached when the target or key matched nothing.
    return FieldCommit::Immediate;
}

}  // namespace plotdsl
