// Layers and aesthetic tables.
#include "plotdsl/parse/layer_reader.h"

#include <algorithm>

#include "plotdsl/parse/toml_values.h"
#include "plotdsl/model/data_ref.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

// Tells a mapped range from a constant, which an AesValue holds as a PlotValue.
bool is_range(const AesValue& value) { return std::holds_alternative<DataRef>(value); }

// The transform's options come from the finished parameters, whichever way
// they were written (the `params` table or flat keys); they stay there too.
void apply_stat_options(LayerSpec& layer) {
    const ParamMap& params = layer.params;
    if (auto* smooth = std::get_if<stat::Smooth>(&layer.stat)) {
        const PlotValue* span = params.find(std::string_view("span"));
        const double* span_number = span ? span->number() : nullptr;
        // Keeps the span within 0.05 to 1.0: 0.01 becomes 0.05 and 3 becomes 1.0.
        auto limited = [](double v) { return std::min(std::max(v, 0.05), 1.0); };
        // A text method decides whether there is a loess span at all: "loess" or "lowess", in any
        // ASCII case, sets one, and any other text clears it. A missing or non-text method leaves
        // the stat's own choice alone.
        if (const PlotValue* method = params.find(std::string_view("method"))) {
            if (const std::string* text = method->text()) {
                const std::string word = sheetcore::ascii_lowercase(*text);
                if (word == "loess" || word == "lowess") {
                    // Without a numeric span, loess starts from 0.75.
                    smooth->loess_span = span_number ? limited(*span_number) : 0.75;
                } else {
                    smooth->loess_span.reset();
                }
            }
        }
        // Covers a span written without a method, for a stat that already has a loess span. After
        // another method has cleared it, the span parameter has no effect here.
        if (span_number && smooth->loess_span) smooth->loess_span = limited(*span_number);
        if (const PlotValue* level = params.find(std::string_view("level"))) {
            // Unlike the span, the level is copied as written, with no clamping.
            if (const double* n = level->number()) smooth->level = *n;
        }
    } else if (auto* km = std::get_if<stat::KaplanMeier>(&layer.stat)) {
        if (const PlotValue* level = params.find(std::string_view("level"))) {
            if (const double* n = level->number()) km->level = *n;
        }
    } else if (auto* summary = std::get_if<stat::Summary>(&layer.stat)) {
        if (const PlotValue* error = params.find(std::string_view("error"))) {
            if (const std::string* text = error->text()) summary->error = parse_error_kind(*text);
        }
        if (const PlotValue* level = params.find(std::string_view("level"))) {
            if (const double* n = level->number()) summary->level = *n;
        }
    }
}

// A constant never displaces a mapped range.
void map_aes(LayerSpec& layer, AesKey key, AesValue value) {
    // Only constants are checked: if the aesthetic already holds a range, a later constant is
    // dropped, while a range always goes on to the insert.
    if (!is_range(value)) {
        if (const AesValue* existing = layer.aes.find(key); existing && is_range(*existing)) return;
    }
    layer.aes.insert(std::move(key), std::move(value));
}

HoverStyle& hover_of(LayerSpec& layer) {
    if (!layer.hover) layer.hover.emplace();
    return *layer.hover;
}

// The settings keys of a layer table; a value of the wrong form is ignored.
// Returns false for a key that is none of them (the flat rule applies).
platform::Result<bool> apply_setting(LayerSpec& layer, std::string_view key, const toml::node& value) {
    if (key == "aes") {
        const toml::table* table = value.as_table();
        if (!table) return true;
        // All entries are converted before the first is mapped, so an entry that fails leaves the
        // layer's aesthetics untouched by this table. Unlike a setting of the wrong form, such an
        // entry fails the layer.
        auto entries = read_aes_entries(*table);
        if (!entries) return entries.error();
        for (auto& [aes_key, aes_value] : *entries) map_aes(layer, std::move(aes_key), std::move(aes_value));
        return true;
    }
    if (key == "hide") {
        if (auto b = toml_bool(&value)) layer.hidden = *b;
        return true;
    }
    if (key == "stat") {
        // Replaces the whole stat along with any options it held; finish_layer fills the options
        // in afterwards from the parameters.
        if (const std::string* text = toml_text(&value)) layer.stat = parse_stat_name(*text);
        return true;
    }
    if (key == "header") {
        if (auto b = toml_bool(&value)) layer.header = *b;
        return true;
    }
    if (key == "y_axis") {
        if (auto n = toml_number(&value)) {
            const std::uint32_t axis = saturating_u32(*n);
            // Axis 1 is the main y axis and extra axes start at 2, so 0, negative numbers and NaN
            // all end as 1, and 2.9 is cut to 2.
            layer.y_axis = axis < 2 ? 1 : axis;
        }
        return true;
    }
    if (key == "params") {
        if (const toml::table* table = value.as_table()) {
            for (const auto& [name, item] : *table) {
                auto converted = to_plot_value(item);
                if (!converted) continue;  // parameters without a value form are dropped
                layer.params.insert(std::string(name.str()), std::move(*converted));
            }
        }
        return true;
    }
    if (key == "tooltip") {
        if (const std::string* text = toml_text(&value)) layer.tooltip = *text;
        return true;
    }
    if (key == "position") {
        if (const std::string* text = toml_text(&value)) layer.position = parse_position(*text);
        return true;
    }
    if (key == "hover_color" || key == "hover_fill") {
        // The hover style is created before the value is checked, so even a value of the wrong
        // form leaves the layer with a hover style, its field unset by this key.
        HoverStyle& hover = hover_of(layer);
        if (const std::string* text = toml_text(&value)) {
            (key == "hover_color" ? hover.color : hover.fill) = *text;
        }
        return true;
    }
    if (key == "hover_size" || key == "hover_stroke_width") {
        HoverStyle& hover = hover_of(layer);
        if (auto n = toml_float32(&value)) (key == "hover_size" ? hover.size : hover.stroke_width) = *n;
        return true;
    }
    if (key == "hover_opacity") {
        HoverStyle& hover = hover_of(layer);
        // Clamped before narrowing: 1.5 is stored as 1 and -0.2 as 0.
        if (auto n = toml_number(&value)) hover.opacity = to_float32(std::min(std::max(*n, 0.0), 1.0));
        return true;
    }
    return false;
}

}  // namespace

// Text is tried as a range first, so "A1:A10" becomes a DataRef and "red" a constant. Other values
// become constants through to_plot_value, whose error is passed on.
platform::Result<AesValue> to_aes_value(const toml::node& value) {
    if (const std::string* text = toml_text(&value)) {
        if (auto ref = parse_sheet_range(*text)) return AesValue(std::move(*ref));
        return AesValue(PlotValue(*text));
    }
    auto literal = to_plot_value(value);
    if (!literal) return literal.error();
    return AesValue(std::move(*literal));
}

// Stops at the first value that cannot be converted and returns its error, without the entries
// read so far.
platform::Result<std::vector<std::pair<AesKey, AesValue>>> read_aes_entries(const toml::table& table) {
    std::vector<std::pair<AesKey, AesValue>> entries;
    entries.reserve(table.size());
    for (const auto& [name, item] : table) {
        auto value = to_aes_value(item);
        if (!value) return value.error();
        entries.emplace_back(aes_key_from_name(name.str()), std::move(*value));
    }
    return entries;
}

platform::Result<LayerSpec> read_layer(const toml::node& element) {
    const toml::table* table = element.as_table();
    if (!table) return platform::Err("each layer must be a table");

    const toml::node* mark_node = table->get("mark");
    // "type" is consulted only when "mark" is absent; a "mark" that is not a string is an error
    // even beside a valid "type".
    if (!mark_node) mark_node = table->get("type");
    if (!mark_node) return platform::Err("missing required field: mark");
    const std::string* mark_text = toml_text(mark_node);
    if (!mark_text) return platform::Err("'mark' must be a string");
    auto kind = resolve_mark_text(*mark_text);
    if (!kind) return platform::Err("unknown layer type: " + *mark_text);

    // The mark has to be resolved before the loop, because the layer starts from the mark's own
    // LayerSpec and the other keys then change it.
    LayerSpec layer = LayerSpec::for_mark(*kind);
    for (const auto& [key_node, value] : *table) {
        const std::string_view key = key_node.str();
        if (key == "mark" || key == "type") continue;
        // The empty table name selects the layer's own keys; nested `aes` and `params` tables
        // arrive here as single keys and are unpacked by apply_setting.
        auto applied = apply_layer_entry(layer, {}, key, value);
        if (!applied) return applied.error();
    }
    finish_layer(layer);
    return layer;
}

// Applies one key to a layer. `table` names the nested table the key belongs to; anything but
// "aes" and "params" is treated as the layer's own level. Stat options are not updated here, so
// finish_layer must follow the last entry.
platform::Result<void> apply_layer_entry(LayerSpec& layer, std::string_view table, std::string_view key,
                                         const toml::node& value) {
    if (table == "aes") {
        auto mapped = to_aes_value(value);
        if (!mapped) return mapped.error();
        map_aes(layer, aes_key_from_name(key), std::move(*mapped));
        return platform::Ok();
    }
    if (table == "params") {
        auto converted = to_plot_value(value);
        // A single parameter that cannot be converted is an error here, whereas the loop over a
        // whole `params` table skips it.
        if (!converted) return converted.error();
        layer.params.insert(std::string(key), std::move(*converted));
        return platform::Ok();
    }
    // Settings come before the flat rule, so a key such as "position" or "header" never becomes a
    // parameter by that route, even when its value is ignored.
    auto handled = apply_setting(layer, key, value);
    if (!handled) return handled.error();
    if (*handled) return platform::Ok();

    // Flat rule: a text that reads as a range maps the aesthetic of the
    // key's name; every other value is a parameter of that name.
    auto converted = to_plot_value(value);
    if (!converted) return converted.error();
    if (const std::string* text = converted->text()) {
        if (auto ref = parse_sheet_range(*text)) {
            // Inserted without map_aes, whose check holds back only constants.
            layer.aes.insert(aes_key_from_name(key), AesValue(std::move(*ref)));
            return platform::Ok();
        }
    }
    // A constant written flat lands here and not in the aesthetics: color = "red" becomes the
    // parameter "color", while color = "B2:B10" was mapped above.
    layer.params.insert(std::string(key), std::move(*converted));
    return platform::Ok();
}

// Run this after all entries: a later "stat" key would replace the stat and lose options already
// copied into it, and a parameter such as "level" may be read before the stat it belongs to.
void finish_layer(LayerSpec& layer) { apply_stat_options(layer); }

}  // namespace plotdsl
