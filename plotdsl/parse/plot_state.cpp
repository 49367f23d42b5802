#include "plotdsl/parse/plot_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <type_traits>

#include <toml++/toml.h>

#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/figure_spec.h"
#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/model/range_text.h"
#include "plotdsl/model/saturating.h"
#include "plotdsl/parse/toml_parser.h"
#include "sheetcore/decimal_text.h"

namespace plotdsl {

namespace {

// The hover sizes are 32-bit: their shortest decimal of that width.
std::string float_text(float value) {
    if (!std::isfinite(value)) return sheetcore::shortest_decimal(static_cast<double>(value));
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : sheetcore::shortest_decimal(static_cast<double>(value));
}

std::string number_text(double value) { return sheetcore::shortest_decimal(value); }

bool is_toml_number(std::string_view t);
std::string plot_state_toml_number(double value);

// A number inside a list text: the list is written back verbatim, so an
// item must be a number TOML reads (2e19 in full is beyond a TOML integer
// and NaN is no TOML word; either would turn the whole list into a text).
std::string list_number_text(double value) {
    std::string text = number_text(value);
    return is_toml_number(text) ? text : plot_state_toml_number(value);
}

std::string param_text(const PlotValue& value) {
    switch (value.kind()) {
        case PlotValue::Kind::Number: return number_text(*value.number());
        case PlotValue::Kind::Bool: return *value.boolean() ? "true" : "false";
        case PlotValue::Kind::Text:
        case PlotValue::Kind::Word: return *value.any_text();
        case PlotValue::Kind::List: {
            std::string out = "[";
            bool first = true;
            for (const PlotValue& item : *value.list()) {
                if (!first) out += ", ";
                first = false;
                switch (item.kind()) {
                    case PlotValue::Kind::Number: out += list_number_text(*item.number()); break;
                    case PlotValue::Kind::Bool: out += *item.boolean() ? "true" : "false"; break;
                    case PlotValue::Kind::List: out += "[]"; break;
                    // Quoted as TOML, so that a quote inside an item keeps
                    // the list readable.
                    default: out += toml_quote(*item.any_text()); break;
                }
            }
            return out + "]";
        }
    }
    return {};
}

// The text of a mapping; none for a constant list, which the form drops.
std::optional<std::string> aes_text(const AesValue& value) {
    if (const DataRef* ref = std::get_if<DataRef>(&value)) return data_ref_text(*ref);
    if (const AesColumn* column = std::get_if<AesColumn>(&value)) return column->name;
    const PlotValue& literal = std::get<PlotValue>(value);
    if (literal.kind() == PlotValue::Kind::List) return std::nullopt;
    return param_text(literal);
}

std::optional<std::string> range_text_of(const AesMap& aes, AesChannel channel) {
    const AesValue* value = aes.find(AesKey(channel));
    if (!value) return std::nullopt;
    if (const DataRef* ref = std::get_if<DataRef>(value)) return data_ref_text(*ref);
    return std::nullopt;
}

std::optional<std::string> label_text(const std::optional<AxisLabel>& label) {
    if (!label) return std::nullopt;
    return label->text;
}

std::optional<std::uint32_t> size_unless(float value, float usual) {
    if (value == usual) return std::nullopt;
    return saturating_u32(static_cast<double>(value));
}

// Which axis a position scale serves, and the type word the reader took it
// from ("continuous" for a plain one).
struct ScaleShape {
    bool is_x = false;
    std::string_view type;
    std::optional<NumberPair> domain;
    std::optional<std::uint64_t> n_breaks;
    std::optional<std::string> labels_format;
    std::optional<float> labels_rotation;
    // The step between breaks: a number, or a date interval's word.
    std::optional<std::string> breaks_by;
    // A date axis reads its domain from "limits" only (not from "min" and
    // "max"), and a discrete axis its category order; both as TOML text.
    std::optional<std::string> limits;
};

std::optional<std::string> interval_word(const std::optional<DateInterval>& interval) {
    if (!interval) return std::nullopt;
    switch (*interval) {
        case DateInterval::Day: return "day";
        case DateInterval::Week: return "week";
        case DateInterval::Month: return "month";
        case DateInterval::Quarter: return "quarter";
        case DateInterval::Year: return "year";
        case DateInterval::None: break;
    }
    return std::nullopt;
}

ScaleShape continuous_shape(bool is_x, const AxisOptions& o) {
    ScaleShape shape{is_x, "continuous", o.limits, o.n_breaks, o.labels_format, o.labels_rotation};
    if (o.breaks_by) shape.breaks_by = number_text(*o.breaks_by);
    return shape;
}

ScaleShape date_shape(bool is_x, const DateAxisOptions& o) {
    ScaleShape shape{is_x, "date", std::nullopt, o.n_breaks, o.labels_format, o.labels_rotation};
    if (auto word = interval_word(o.breaks_by)) shape.breaks_by = std::move(*word);
    if (o.limits)
        shape.limits = "[" + list_number_text(o.limits->first) + ", " + list_number_text(o.limits->second) + "]";
    return shape;
}

ScaleShape discrete_shape(bool is_x, const DiscreteAxisOptions& o) {
    ScaleShape shape{is_x, "discrete"};
    shape.labels_rotation = o.labels_rotation;
    if (o.limits) {
        std::string list = "[";
        for (const std::string& category : *o.limits) {
            if (list.size() > 1) list += ", ";
            list += toml_quote(category);
        }
        shape.limits = list + "]";
    }
    return shape;
}

std::optional<ScaleShape> scale_shape(const ScaleSpec& scale) {
    return std::visit(
        [](const auto& s) -> std::optional<ScaleShape> {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, scale::XContinuous>) return continuous_shape(true, s.options);
            else if constexpr (std::is_same_v<T, scale::YContinuous>) return continuous_shape(false, s.options);
            else if constexpr (std::is_same_v<T, scale::XDate>) return date_shape(true, s.options);
            else if constexpr (std::is_same_v<T, scale::YDate>) return date_shape(false, s.options);
            else if constexpr (std::is_same_v<T, scale::XDiscrete>) return discrete_shape(true, s.options);
            else if constexpr (std::is_same_v<T, scale::YDiscrete>) return discrete_shape(false, s.options);
            else if constexpr (std::is_same_v<T, scale::XLog10>) return ScaleShape{true, "log10"};
            else if constexpr (std::is_same_v<T, scale::YLog10>) return ScaleShape{false, "log10"};
            else if constexpr (std::is_same_v<T, scale::XLog2>) return ScaleShape{true, "log2"};
            else if constexpr (std::is_same_v<T, scale::YLog2>) return ScaleShape{false, "log2"};
            else if constexpr (std::is_same_v<T, scale::XLn>) return ScaleShape{true, "ln"};
            else if constexpr (std::is_same_v<T, scale::YLn>) return ScaleShape{false, "ln"};
            else if constexpr (std::is_same_v<T, scale::XSqrt>) return ScaleShape{true, "sqrt"};
            else if constexpr (std::is_same_v<T, scale::YSqrt>) return ScaleShape{false, "sqrt"};
            else if constexpr (std::is_same_v<T, scale::XReverse>) return ScaleShape{true, "reverse"};
            else if constexpr (std::is_same_v<T, scale::YReverse>) return ScaleShape{false, "reverse"};
            else return std::nullopt;
        },
        scale);
}

PlotMapping* find_pair(std::vector<PlotMapping>& list, std::string_view key) {
    for (PlotMapping& m : list)
        if (m.key == key) return &m;
    return nullptr;
}

// Appends the plot's (or a panel's) scale entries; a second entry for the
// same axis merges into the first, so the written text has one table each.
void append_scale_entries(std::vector<LayerState>& layers, const PlotSpec& spec, bool with_type) {
    for (const ScaleSpec& scale : spec.scales) {
        std::optional<LayerState> entry = scale_layer_from_spec(scale, spec.hide_x_axis, spec.hide_y_axis, with_type);
        if (!entry) continue;
        LayerState* existing = nullptr;
        for (LayerState& l : layers)
            if (l.mark == entry->mark) existing = &l;
        if (!existing) {
            layers.push_back(std::move(*entry));
            continue;
        }
        for (PlotMapping& p : entry->params) {
            if (PlotMapping* same = find_pair(existing->params, p.key)) same->value = std::move(p.value);
            else existing->params.push_back(std::move(p));
        }
    }
}

bool has_mark(const std::vector<LayerState>& layers, std::string_view mark) {
    for (const LayerState& l : layers)
        if (l.mark == mark) return true;
    return false;
}

// A layer's statistic and position: the form has no fields for them, so
// they are carried verbatim and a form edit keeps them.
// `layers` from `first` on are the layers read from the tables.
void keep_unformed_keys(const toml::array* tables, std::vector<LayerState>& layers, std::size_t first) {
    if (!tables || first + tables->size() != layers.size()) return;
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const toml::table* table = (*tables)[i].as_table();
        if (!table) continue;
        for (std::string_view key : {std::string_view("stat"), std::string_view("position")})
            if (auto text = (*table)[key].value<std::string>())
                layers[first + i].raw.push_back({std::string(key), toml_quote(*text)});
    }
}

bool one_of(std::string_view key, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

// The top-level keys the form reads into its fields; every other one is
// carried verbatim, so that a form edit keeps facets, colour scales,
// coordinate settings and the like.
bool formed_top_level_key(std::string_view key) {
    if (one_of(key, {"plot", "canvas", "layer", "scale", "theme", "coord_geo", "geo", "aes", "subplot", "layout",
                     "x_axis", "y_axis", "scale_x_continuous", "scale_y_continuous", "scale_x_discrete",
                     "scale_y_discrete"}))
        return true;
    for (std::string_view axis : {std::string_view("scale_x_"), std::string_view("scale_y_")})
        if (key.substr(0, axis.size()) == axis &&
            one_of(key.substr(axis.size()), {"log10", "log2", "ln", "sqrt", "reverse"}))
            return true;
    return false;
}

// x, y and yN: the scale tables the form has cards for.
bool formed_scale_key(std::string_view key) {
    if (key == "x" || key == "y" || key == "y1") return true;
    if (key.size() < 2 || key[0] != 'y') return false;
    for (char c : key.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string formatted(const toml::table& table) {
    if (table.empty()) return {};
    std::ostringstream out;
    out << toml::toml_formatter(table, toml::toml_formatter::default_flags & ~toml::format_flags::indentation &
                                           ~toml::format_flags::allow_literal_strings);
    std::string text = out.str();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

std::string label_style(const toml::table& label) {
    toml::table style;
    for (const auto& [key, value] : label)
        if (key.str() != "text") style.insert(key, value);
    if (style.empty()) return {};
    style.is_inline(true);
    toml::table holder;
    holder.insert("s", std::move(style));
    std::string text = formatted(holder);
    // "s = { ... }\n" without its key and line end.
    text = text.substr(4);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A panel's keys and tables the form has no fields for (its background,
// coordinates, colour scales), carried verbatim.
void keep_unformed_panel_keys(const toml::table& panel, SubplotState& sub) {
    toml::table head, tables, scales;
    for (const auto& [key, value] : panel) {
        const std::string_view name = key.str();
        if (name == "scale") {
            // A panel has cards for its x and y scales only; its further y
            // axes (y2, y3, ...) are carried verbatim.
            if (const toml::table* scale = value.as_table())
                for (const auto& [axis, entry] : *scale)
                    if (!one_of(axis.str(), {"x", "y", "y1"})) scales.insert(axis, entry);
            continue;
        }
        if ((name == "x_label" || name == "y_label") && value.is_table()) {
            (name == "x_label" ? sub.x_label_style : sub.y_label_style) = label_style(*value.as_table());
            continue;
        }
        if (one_of(name, {"title", "subtitle", "x_label", "y_label", "aes", "layer"})) continue;
        if (value.is_table() || value.is_array_of_tables()) {
            tables.insert(key, value);
            if (toml::table* section = tables.get_as<toml::table>(name)) section->is_inline(false);
        } else {
            head.insert(key, value);
        }
    }
    if (!scales.empty()) tables.insert("scale", std::move(scales));
    sub.head_toml = formatted(head);
    if (!tables.empty()) {
        toml::table holder;
        holder.insert("subplot", std::move(tables));
        sub.extra_toml = formatted(holder);
    }
}

void keep_unformed_sections(const toml::table& root, PlotState& state) {
    toml::table head, tables, scales, plot_keys;
    for (const auto& [key, value] : root) {
        const std::string_view name = key.str();
        if (name == "scale") {
            if (const toml::table* scale = value.as_table())
                for (const auto& [sub, entry] : *scale)
                    if (!formed_scale_key(sub.str())) scales.insert(sub, entry);
            continue;
        }
        if ((name == "plot" || name == "canvas") && value.is_table()) {
            for (const auto& [sub, entry] : *value.as_table()) {
                if ((sub.str() == "x_label" || sub.str() == "y_label") && entry.is_table()) {
                    (sub.str() == "x_label" ? state.x_label_style : state.y_label_style) = label_style(*entry.as_table());
                    continue;
                }
                if (one_of(sub.str(), {"title", "subtitle", "width", "height", "x_label", "y_label", "x", "y", "legend"}))
                    continue;
                if (entry.is_array_of_tables()) continue;
                plot_keys.insert(sub, entry);
                if (toml::table* inline_table = plot_keys.get_as<toml::table>(sub.str())) inline_table->is_inline(true);
            }
            continue;
        }
        if (name == "theme" && value.is_table()) {
            toml::table settings;
            for (const auto& [sub, entry] : *value.as_table())
                if (sub.str() != "base" && sub.str() != "composition") settings.insert(sub, entry);
            state.theme_extra_toml = formatted(settings);
            continue;
        }
        if (formed_top_level_key(name)) continue;
        if (value.is_table() || value.is_array_of_tables()) {
            tables.insert(key, value);
            if (toml::table* section = tables.get_as<toml::table>(name)) section->is_inline(false);
        } else {
            head.insert(key, value);
        }
    }
    if (!scales.empty()) tables.insert("scale", std::move(scales));
    state.head_toml = formatted(head);
    state.plot_extra_toml = formatted(plot_keys);
    state.extra_toml = formatted(tables);
}

void append_hover_extras(LayerState& layer, const HoverStyle& hover) {
    if (hover.color) layer.extras.push_back({"hover_color", *hover.color});
    if (hover.fill) layer.extras.push_back({"hover_fill", *hover.fill});
    if (hover.size) layer.extras.push_back({"hover_size", float_text(*hover.size)});
    if (hover.opacity) layer.extras.push_back({"hover_opacity", float_text(*hover.opacity)});
    if (hover.stroke_width) layer.extras.push_back({"hover_stroke_width", float_text(*hover.stroke_width)});
}

// The longest float text, without its sign, that the TOML reader takes.
constexpr std::size_t kMaxTomlFloatChars = 128;

// Whether the text is a number as TOML writes one: an integer within 64
// bits (no leading zeros), a float with digits on both sides of its point
// and within the double range, or inf / nan in lower case.
bool is_toml_number(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string_view body = t.substr(i);
    if (body == "inf" || body == "nan") return true;
    auto digits = [&](bool leading_zero_ok) {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
        return leading_zero_ok || t[start] != '0' || i - start == 1;
    };
    if (!digits(false)) return false;
    bool integer = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        integer = false;
        if (!digits(true)) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        integer = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits(true)) return false;
    }
    if (i != t.size()) return false;
    // TOML takes a float only within the double range: 1e400 makes the
    // whole document unreadable. Nor does the reader take a float of more
    // than 128 characters after its sign: 1e-130 written out in full
    // (0.000…0001) made the whole plot text unreadable.
    if (!integer) {
        if (body.size() > kMaxTomlFloatChars) return false;
        const std::optional<double> value = sheetcore::parse_decimal(t);
        return value && std::isfinite(*value);
    }
    std::int64_t n = 0;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), n);
    return ec == std::errc() && end == t.data() + t.size();
}

// A number the decimal reader takes but TOML does not (.5, NaN, 1e21
// written out in full): the same value in a form TOML reads.
std::string plot_state_toml_number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    if (!is_toml_number(out)) out += ".0";
    return out;
}

// A 32-bit gap as its shortest decimal (10, 12.5).
std::string toml_float(float value) {
    if (!std::isfinite(value)) return plot_state_toml_number(static_cast<double>(value));
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    if (!is_toml_number(out)) out += ".0";
    return out;
}

bool is_toml_array(std::string_view text) {
    try {
        const toml::table parsed = toml::parse("v = " + std::string(text));
        return parsed["v"].is_array();
    } catch (const toml::parse_error&) {
        return false;
    }
}

// A key as TOML writes it: bare when it is made of letters, digits, "_"
// and "-", else quoted (a dotted name such as "palette.cat" would open a
// table).
std::string toml_key(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return bare ? std::string(key) : toml_quote(key);
}

void write_line(std::string& out, std::string_view key, std::string_view value) {
    out.append(toml_key(key)).append(" = ").append(value).push_back('\n');
}

void write_quoted(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (value) write_line(out, key, toml_quote(*value));
}

void write_label(std::string& out, std::string_view key, const std::optional<std::string>& text,
                 const std::string& style) {
    if (!text) return;
    if (style.size() < 4) {
        write_line(out, key, toml_quote(*text));
        return;
    }
    // "{ font_size = 14 }" becomes "{ text = ..., font_size = 14 }".
    write_line(out, key, "{ text = " + toml_quote(*text) + ", " + style.substr(2));
}

void write_mark_head(std::string& out, const LayerState& layer) {
    write_line(out, "mark", toml_quote(layer.mark));
    if (!layer.visible) out += "hide = true\n";
    const bool beeswarm = layer.mark == "beeswarm";
    if (layer.header && !beeswarm) out += "header = true\n";
    if (!layer.header && beeswarm) out += "header = false\n";
    if (layer.y_axis >= 2) write_line(out, "y_axis", std::to_string(layer.y_axis));
}

// The further keys, the tooltip and the verbatim pairs of a layer.
void write_layer_tail(std::string& out, const LayerState& layer) {
    for (const PlotMapping& e : layer.extras) write_line(out, e.key, toml_value(e.value));
    write_quoted(out, "tooltip", layer.tooltip);
    for (const PlotMapping& r : layer.raw)
        if (r.key.empty() || r.key.front() != '_') write_line(out, r.key, r.value);
}

// Whether a parameter's name is also a key the layer table holds for
// something else (a mapping written flat, a layer setting, a further or a
// verbatim key): written flat it would be a second key of that name, which
// TOML rejects, so it goes into the layer's params table instead.
bool param_needs_table(const LayerState& layer, const std::vector<std::string_view>& mapped, std::string_view key) {
    for (std::string_view k : mapped)
        if (k == key) return true;
    if (one_of(key, {"mark", "type", "hide", "header", "y_axis", "tooltip", "aes", "params", "stat", "position"}))
        return true;
    for (const PlotMapping& e : layer.extras)
        if (e.key == key) return true;
    for (const PlotMapping& r : layer.raw)
        if (r.key == key) return true;
    return false;
}

// A parameter's value as written: a text read from the document stays a
// text, anything else is a form value.
std::string mapping_value(const PlotMapping& p) { return p.quoted ? toml_quote(p.value) : toml_value(p.value); }

// A layer's parameters: flat where their names are free, the others (with
// `keep_empty`, empty values too) collected for the params table.
void write_layer_params(std::string& out, const LayerState& layer, const std::vector<std::string_view>& mapped,
                        bool keep_empty, std::vector<const PlotMapping*>& tabled) {
    for (const PlotMapping& p : layer.params) {
        if (p.value.empty() && !keep_empty) continue;
        if (param_needs_table(layer, mapped, p.key)) {
            tabled.push_back(&p);
            continue;
        }
        write_line(out, p.key, mapping_value(p));
    }
}

// The params table, last in its layer so that no later key falls into it.
void write_params_table(std::string& out, std::string_view header, const std::vector<const PlotMapping*>& tabled) {
    if (tabled.empty()) return;
    out.append("[").append(header).append("]\n");
    for (const PlotMapping* p : tabled) write_line(out, p->key, mapping_value(*p));
}

void write_scale_entry(std::string& out, const LayerState& layer, std::string_view table) {
    out.append("[").append(table).append(layer.mark == "scale_x" ? "x]\n" : "y]\n");
    if (!layer.visible) out += "hide = true\n";
    for (const PlotMapping& p : layer.params)
        if (!p.value.empty()) write_line(out, p.key, toml_value(p.value));
    out += '\n';
}

bool in_list(std::span<const std::string_view> list, std::string_view key) {
    for (std::string_view k : list)
        if (k == key) return true;
    return false;
}

// A kept TOML text read back into its table; empty when it does not read
// (it was written by `formatted`, so it always should).
toml::table kept_table(const std::string& text) {
    if (text.empty()) return {};
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return {};
    }
}

// Puts every entry of `from` into `into`; tables present in both are merged
// key by key, and otherwise `from`'s entry wins.
void merge_into(toml::table& into, const toml::table& from) {
    for (const auto& [key, value] : from) {
        toml::table* mine = into.get_as<toml::table>(key.str());
        if (mine && value.is_table()) merge_into(*mine, *value.as_table());
        else into.insert_or_assign(key, value);
    }
}

// The panel's carried keys and tables, moved into a plot that is becoming
// that panel: its canvas keys (background, legend) go into the plot table,
// its other keys (coordinates) to the top level, and its "[subplot.…]"
// tables become the plot's own tables. The panel's settings win over the
// figure's where both have one.
void carry_panel_settings(PlotState& state, const SubplotState& panel) {
    toml::table head = kept_table(state.head_toml);
    toml::table plot_keys = kept_table(state.plot_extra_toml);
    const toml::table panel_head = kept_table(panel.head_toml);
    for (const auto& [key, value] : panel_head) {
        const std::string_view name = key.str();
        if (name == "legend" && value.is_string()) state.legend = *value.value<std::string>();
        else if (name == "theme" && value.is_string()) {
            state.theme = *value.value<std::string>();
            state.theme_in_text = true;
        }
        else if (name == "background" || name == "legend") plot_keys.insert_or_assign(key, value);
        // The figure's size stays the plot's size; a key the plot writes
        // from its own fields is not written twice.
        else if (name != "width" && name != "height" && !formed_top_level_key(name)) head.insert_or_assign(key, value);
    }
    for (auto&& [key, value] : plot_keys)
        if (toml::table* t = value.as_table()) t->is_inline(true);
    toml::table tables = kept_table(state.extra_toml);
    toml::table panel_tables = kept_table(panel.extra_toml);
    if (toml::table* own = panel_tables.get_as<toml::table>("subplot")) {
        // A further y axis the plot already has a table for stays the
        // plot's: two tables of one name would not read.
        if (toml::table* scales = own->get_as<toml::table>("scale")) {
            std::vector<std::string> taken;
            for (const auto& [axis, entry] : *scales)
                for (const AxisState& mine : state.y_axes)
                    if (axis.str() == "y" + std::to_string(mine.axis)) taken.emplace_back(axis.str());
            for (const std::string& axis : taken) scales->erase(axis);
        }
        for (const auto& [key, value] : *own)
            if (key.str() == "scale" || !formed_top_level_key(key.str())) {
                toml::table one;
                one.insert(key, value);
                merge_into(tables, one);
            }
    }
    state.head_toml = formatted(head);
    state.plot_extra_toml = formatted(plot_keys);
    state.extra_toml = formatted(tables);
}

}  // namespace

LayerState layer_state_from_spec(const LayerSpec& spec, const AesMap& plot_aes) {
    LayerState layer;
    layer.mark = std::string(mark_name(spec.mark));
    for (const auto& [key, value] : plot_aes)
        if (!spec.aes.contains(key))
            if (auto text = aes_text(value)) layer.aes.push_back({std::string(key.name()), std::move(*text)});
    for (const auto& [key, value] : spec.aes)
        if (auto text = aes_text(value)) layer.aes.push_back({std::string(key.name()), std::move(*text)});
    for (const auto& [key, value] : spec.params) {
        PlotMapping param{key, param_text(value)};
        if (value.any_text()) param.quoted = toml_value(param.value) != toml_quote(param.value);
        layer.params.push_back(std::move(param));
    }
    layer.y_axis = spec.y_axis;
    layer.expanded = true;
    layer.visible = !spec.hidden;
    layer.header = spec.header;
    return layer;
}

std::optional<LayerState> scale_layer_from_spec(const ScaleSpec& scale, bool x_hidden, bool y_hidden,
                                                bool with_type) {
    std::optional<ScaleShape> shape = scale_shape(scale);
    if (!shape) return std::nullopt;
    LayerState layer;
    layer.mark = shape->is_x ? "scale_x" : "scale_y";
    // Any type but the plain one is kept, so that a form edit leaves a log
    // or date axis as it was.
    if (with_type || shape->type != "continuous") layer.params.push_back({"type", std::string(shape->type)});
    if (shape->domain) {
        if (std::isfinite(shape->domain->first)) layer.params.push_back({"min", number_text(shape->domain->first)});
        if (std::isfinite(shape->domain->second)) layer.params.push_back({"max", number_text(shape->domain->second)});
    }
    if (shape->n_breaks) layer.params.push_back({"n_breaks", std::to_string(*shape->n_breaks)});
    if (shape->labels_format) layer.params.push_back({"labels_format", *shape->labels_format});
    // The settings the form has no field for (or, for the rotation, reads
    // only here) are carried too, so that a form edit keeps them.
    if (shape->labels_rotation) layer.params.push_back({"labels_rotation", float_text(*shape->labels_rotation)});
    if (shape->breaks_by) layer.params.push_back({"breaks_by", *shape->breaks_by});
    if (shape->limits) layer.params.push_back({"limits", *shape->limits});
    layer.y_axis = 1;
    layer.expanded = false;
    layer.visible = !(shape->is_x ? x_hidden : y_hidden);
    return layer;
}

PlotState PlotState::from_toml(std::string_view text) {
    PlotState state;
    PlotParseResult parsed = plot_parse(text);
    if (!parsed) {
        state.errors.push_back("parse error: " + parsed.message());
        return state;
    }
    const PlotSpec& spec = *parsed;
    state.width = size_unless(spec.width, 600.0f);
    state.height = size_unless(spec.height, 400.0f);
    state.title = spec.title;
    state.subtitle = spec.subtitle;
    state.x_label = label_text(spec.x_label);
    state.y_label = label_text(spec.y_label);
    if (spec.legend != LegendPosition::Auto) state.legend = std::string(legend_position_name(spec.legend));
    state.global_x = range_text_of(spec.aes, AesChannel::X);
    state.global_y = range_text_of(spec.aes, AesChannel::Y);
    if (const CoordGeo* geo = std::get_if<CoordGeo>(&spec.coord)) state.coord_geo = GeoState{geo->region, geo->projection};
    state.theme = spec.theme.value_or("vantor_light");
    state.theme_in_text = spec.theme.has_value();
    for (const ExtraAxisSpec& extra : spec.extra_y_axes) {
        AxisState axis;
        axis.position = extra.position;
        axis.label = extra.label;
        axis.color = extra.color;
        axis.labels_format = extra.labels_format;
        if (extra.n_breaks) axis.n_breaks = saturating_u32(static_cast<double>(*extra.n_breaks));
        if (extra.breaks_by) axis.breaks_by = number_text(*extra.breaks_by);
        if (extra.labels_rotation) axis.labels_rotation = float_text(*extra.labels_rotation);
        axis.axis = extra.index;
        axis.hidden = extra.hide;
        if (extra.limits) {
            if (std::isfinite(extra.limits->first)) axis.min = number_text(extra.limits->first);
            if (std::isfinite(extra.limits->second)) axis.max = number_text(extra.limits->second);
        }
        axis.expanded = true;
        state.y_axes.push_back(std::move(axis));
    }
    for (const LayerSpec& layer : spec.layers) {
        LayerState form = layer_state_from_spec(layer, spec.aes);
        if (layer.hover) append_hover_extras(form, *layer.hover);
        form.tooltip = layer.tooltip;
        state.layers.push_back(std::move(form));
    }
    std::optional<toml::table> root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error&) {
    }
    if (root) {
        keep_unformed_keys((*root)["layer"].as_array(), state.layers, 0);
        keep_unformed_sections(*root, state);
    }
    append_scale_entries(state.layers, spec, false);
    if (!spec.layers.empty()) {
        for (std::string_view mark : {std::string_view("scale_x"), std::string_view("scale_y")}) {
            if (has_mark(state.layers, mark)) continue;
            LayerState empty;
            empty.mark = std::string(mark);
            empty.expanded = false;
            empty.visible = !(mark == "scale_x" ? spec.hide_x_axis : spec.hide_y_axis);
            state.layers.push_back(std::move(empty));
        }
    }
    if (is_figure_text(text)) {
        if (FigureParseResult figure = figure_parse(text)) {
            PlotLayout layout;
            layout.ncol = figure->layout.ncol;
            layout.nrow = figure->layout.nrow;
            layout.gap_x = figure->layout.gap_x;
            layout.gap_y = figure->layout.gap_y;
            layout.shared_x = figure->layout.shared_x;
            layout.shared_y = figure->layout.shared_y;
            state.layout = layout;
            const toml::array* panel_tables = root ? (*root)["subplot"].as_array() : nullptr;
            for (std::size_t p = 0; p < figure->subplots.size(); ++p) {
                const PlotSpec& panel = figure->subplots[p];
                SubplotState sub;
                append_scale_entries(sub.layers, panel, true);
                const std::size_t first = sub.layers.size();
                // A panel layer keeps its hover settings, tooltip, stat and
                // position like a layer of a single plot.
                for (const LayerSpec& layer : panel.layers) {
                    LayerState form = layer_state_from_spec(layer, panel.aes);
                    if (layer.hover) append_hover_extras(form, *layer.hover);
                    form.tooltip = layer.tooltip;
                    sub.layers.push_back(std::move(form));
                }
                if (panel_tables && p < panel_tables->size())
                    if (const toml::table* panel_table = (*panel_tables)[p].as_table()) {
                        keep_unformed_keys(panel_table->get_as<toml::array>("layer"), sub.layers, first);
                        keep_unformed_panel_keys(*panel_table, sub);
                    }
                sub.title = panel.title;
                sub.subtitle = panel.subtitle;
                sub.x_label = label_text(panel.x_label);
                sub.y_label = label_text(panel.y_label);
                sub.expanded = true;
                state.subplots.push_back(std::move(sub));
            }
        }
    }
    return state;
}

void collapse_single_subplot(PlotState& state) {
    if (state.subplots.size() != 1) return;
    SubplotState panel = std::move(state.subplots.front());
    state.subplots.clear();
    state.layers = std::move(panel.layers);
    auto take = [](std::optional<std::string>& into, std::optional<std::string>& from) {
        if (from) into = std::move(from);
    };
    take(state.title, panel.title);
    take(state.subtitle, panel.subtitle);
    if (panel.x_label) state.x_label_style = std::move(panel.x_label_style);
    if (panel.y_label) state.y_label_style = std::move(panel.y_label_style);
    take(state.x_label, panel.x_label);
    take(state.y_label, panel.y_label);
    take(state.theme, panel.theme);
    if (panel.coord_geo) state.coord_geo = std::move(panel.coord_geo);
    carry_panel_settings(state, panel);
    state.layout.reset();
}

void carry_plot_settings_into_panel(PlotState& state, SubplotState& panel) {
    // The root's spellings a panel does not read take the panel's.
    const auto panel_name = [](std::string_view name) -> std::string {
        if (name == "cartesian") return "coord_cartesian";
        if (name == "flip") return "coord_flip";
        return std::string(name);
    };
    const auto moves = [](std::string_view name) {
        return one_of(name, {"coord", "cartesian", "coord_cartesian", "flip", "coord_flip", "scale"});
    };
    toml::table head = kept_table(state.head_toml);
    toml::table tables = kept_table(state.extra_toml);
    toml::table panel_head = kept_table(panel.head_toml);
    toml::table panel_holder = kept_table(panel.extra_toml);
    if (!panel_holder.get_as<toml::table>("subplot")) panel_holder.insert_or_assign("subplot", toml::table{});
    toml::table& panel_tables = *panel_holder.get_as<toml::table>("subplot");
    std::vector<std::string> gone;
    for (const auto& [key, value] : head)
        if (moves(key.str())) {
            panel_head.insert_or_assign(panel_name(key.str()), value);
            gone.emplace_back(key.str());
        }
    for (const std::string& key : gone) head.erase(key);
    gone.clear();
    for (const auto& [key, value] : tables)
        if (moves(key.str()) && value.is_table()) {
            toml::table moved = *value.as_table();
            if (toml::table* mine = panel_tables.get_as<toml::table>(panel_name(key.str()))) merge_into(moved, *mine);
            moved.is_inline(false);
            panel_tables.insert_or_assign(panel_name(key.str()), std::move(moved));
            gone.emplace_back(key.str());
        }
    for (const std::string& key : gone) tables.erase(key);
    state.head_toml = formatted(head);
    state.extra_toml = formatted(tables);
    panel.head_toml = formatted(panel_head);
    panel.extra_toml = panel_tables.empty() ? std::string() : formatted(panel_holder);
}

std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string toml_value(std::string_view text) {
    if (std::optional<double> number = sheetcore::parse_decimal(text))
        return is_toml_number(text) ? std::string(text) : plot_state_toml_number(*number);
    if (text == "true" || text == "false") return std::string(text);
    std::string_view trimmed = text;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!trimmed.empty() && space(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && space(trimmed.back())) trimmed.remove_suffix(1);
    // A list only when TOML reads it as one ("[red, blue]" is a text).
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']' && is_toml_array(trimmed))
        return std::string(trimmed);
    return toml_quote(text);
}

std::string plot_to_toml(const PlotState& state) {
    std::string out;
    // Top-level keys go before the first table.
    const bool theme_named = state.theme && *state.theme != "theme_gray" &&
                             (*state.theme != "vantor_light" || state.theme_in_text);
    const bool theme_key = theme_named && state.theme_extra_toml.empty();
    if (state.coord_geo)
        out += "coord_geo = { region = " + toml_quote(state.coord_geo->region) +
               ", projection = " + toml_quote(state.coord_geo->projection) + " }\n";
    if (theme_key) write_line(out, "theme", toml_quote(*state.theme));
    out += state.head_toml;
    if (state.coord_geo || theme_key || !state.head_toml.empty()) out += '\n';

    if (state.title || state.subtitle || state.width || state.height || state.x_label || state.y_label ||
        state.global_x || state.global_y || state.legend || !state.plot_extra_toml.empty()) {
        out += "[plot]\n";
        write_quoted(out, "title", state.title);
        write_quoted(out, "subtitle", state.subtitle);
        if (state.width) write_line(out, "width", std::to_string(*state.width));
        if (state.height) write_line(out, "height", std::to_string(*state.height));
        write_label(out, "x_label", state.x_label, state.x_label_style);
        write_label(out, "y_label", state.y_label, state.y_label_style);
        if (state.global_x && !state.global_x->empty()) write_line(out, "x", toml_quote(*state.global_x));
        if (state.global_y && !state.global_y->empty()) write_line(out, "y", toml_quote(*state.global_y));
        if (state.legend && *state.legend != "auto") write_line(out, "legend", toml_quote(*state.legend));
        out += state.plot_extra_toml;
        out += '\n';
    }

    for (const LayerState& layer : state.layers) {
        if (layer.is_axis_scale()) {
            write_scale_entry(out, layer, "scale.");
            continue;
        }
        out += "[[layer]]\n";
        write_mark_head(out, layer);
        const MarkFields fields = mark_fields(layer.mark);
        std::vector<std::string_view> mapped;
        for (const PlotMapping& a : layer.aes) {
            if (a.value.empty()) continue;
            if ((a.key == "x" || a.key == "y") && !in_list(fields.required, a.key) && !in_list(fields.optional, a.key))
                continue;
            write_line(out, a.key, toml_value(a.value));
            mapped.push_back(a.key);
        }
        std::vector<const PlotMapping*> tabled;
        write_layer_params(out, layer, mapped, false, tabled);
        write_layer_tail(out, layer);
        write_params_table(out, "layer.params", tabled);
        out += '\n';
    }

    for (const AxisState& axis : state.y_axes) {
        out += "[scale.y" + std::to_string(axis.axis) + "]\n";
        if (axis.hidden) out += "hide = true\n";
        write_quoted(out, "label", axis.label);
        if (axis.position != "right") write_line(out, "position", toml_quote(axis.position));
        write_quoted(out, "color", axis.color);
        if (axis.min && !axis.min->empty()) write_line(out, "min", toml_value(*axis.min));
        if (axis.max && !axis.max->empty()) write_line(out, "max", toml_value(*axis.max));
        if (axis.n_breaks) write_line(out, "n_breaks", std::to_string(*axis.n_breaks));
        write_quoted(out, "labels_format", axis.labels_format);
        if (axis.breaks_by && !axis.breaks_by->empty()) write_line(out, "breaks_by", toml_value(*axis.breaks_by));
        if (axis.labels_rotation && !axis.labels_rotation->empty())
            write_line(out, "labels_rotation", toml_value(*axis.labels_rotation));
        out += '\n';
    }

    if (!state.subplots.empty()) {
        if (state.layout) {
            const PlotLayout& l = *state.layout;
            out += "[layout]\n";
            if (l.ncol) write_line(out, "ncol", std::to_string(*l.ncol));
            if (l.nrow) write_line(out, "nrow", std::to_string(*l.nrow));
            if (l.gap_x) write_line(out, "gap_x", toml_float(*l.gap_x));
            if (l.gap_y) write_line(out, "gap_y", toml_float(*l.gap_y));
            if (l.shared_x) out += "shared_x = true\n";
            if (l.shared_y) out += "shared_y = true\n";
            out += '\n';
        }
        for (const SubplotState& panel : state.subplots) {
            out += "[[subplot]]\n";
            write_quoted(out, "title", panel.title);
            write_quoted(out, "subtitle", panel.subtitle);
            write_label(out, "x_label", panel.x_label, panel.x_label_style);
            write_label(out, "y_label", panel.y_label, panel.y_label_style);
            if (panel.theme && *panel.theme != "theme_gray") write_line(out, "theme", toml_quote(*panel.theme));
            out += panel.head_toml;
            for (const LayerState& layer : panel.layers) {
                if (layer.is_axis_scale()) {
                    write_scale_entry(out, layer, "subplot.scale.");
                    continue;
                }
                out += "[[subplot.layer]]\n";
                write_mark_head(out, layer);
                std::vector<std::string_view> mapped;
                for (const PlotMapping& a : layer.aes) {
                    if (a.value.empty()) continue;
                    write_line(out, a.key, toml_value(a.value));
                    mapped.push_back(a.key);
                }
                std::vector<const PlotMapping*> tabled;
                write_layer_params(out, layer, mapped, true, tabled);
                write_layer_tail(out, layer);
                write_params_table(out, "subplot.layer.params", tabled);
                out += '\n';
            }
            out += panel.extra_toml;
        }
    }
    if (!state.theme_extra_toml.empty()) {
        out += "[theme]\n";
        if (theme_named) write_line(out, "base", toml_quote(*state.theme));
        out += state.theme_extra_toml;
        out += '\n';
    }
    out += state.extra_toml;
    return out;
}

}  // namespace plotdsl
