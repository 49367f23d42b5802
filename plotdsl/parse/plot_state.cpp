#include "plotdsl/parse/plot_state.h"

#include <sstream>

#include <toml++/toml.h>

#include "plotdsl/model/data_ref.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {

namespace {

std::optional<toml::table> parse_tree(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// An axis title as the form shows it: a text, or the text of a rich title.
std::optional<std::string> label_text(const toml::node* node) {
    if (!node) return std::nullopt;
    if (auto s = node->value<std::string>()) return *s;
    if (const toml::table* t = node->as_table())
        if (auto s = (*t)["text"].value<std::string>()) return *s;
    return std::nullopt;
}

void set_label(toml::table& plot, const char* key, const std::optional<std::string>& text) {
    if (!text) return;
    if (toml::table* rich = plot[key].as_table()) {
        rich->insert_or_assign("text", *text);
        return;
    }
    plot.insert_or_assign(key, *text);
}

std::string_view strip(std::string_view path, std::string_view prefix) {
    return path.substr(0, prefix.size()) == prefix ? path.substr(prefix.size()) : std::string_view();
}

}  // namespace

std::pair<PlotState, std::vector<std::string>> PlotState::from_toml(std::string_view text) {
    PlotState state;
    std::vector<std::string> notes;
    if (auto spec = plot_parse(text); !spec) {
        notes.push_back("parse error: " + spec.message());
        return {state, notes};
    }
    std::optional<toml::table> root = parse_tree(text);
    if (!root) return {state, notes};
    state.document = std::string(text);
    const toml::table* plot = (*root)["plot"].as_table();
    if (!plot) plot = (*root)["canvas"].as_table();
    state.x_label = label_text(plot ? plot->get("x_label") : root->get("x_label"));
    state.y_label = label_text(plot ? plot->get("y_label") : root->get("y_label"));
    if (const toml::array* layers = (*root)["layer"].as_array()) {
        for (const toml::node& element : *layers) {
            PlotLayerState layer;
            const toml::table* table = element.as_table();
            if (!table) {
                state.layers.push_back(layer);
                continue;
            }
            if (auto mark = (*table)["mark"].value<std::string>()) layer.mark = *mark;
            else if (auto type = (*table)["type"].value<std::string>()) layer.mark = *type;
            if (const toml::table* aes = (*table)["aes"].as_table())
                for (const auto& [key, value] : *aes)
                    if (auto s = value.value<std::string>()) layer.mappings.push_back({std::string(key.str()), *s});
            for (const auto& [key, value] : *table) {
                if (key.str() == "mark" || key.str() == "type") continue;
                if (auto s = value.value<std::string>(); s && parse_sheet_range(*s))
                    layer.mappings.push_back({std::string(key.str()), *s});
            }
            state.layers.push_back(std::move(layer));
        }
    }
    return {state, notes};
}

std::string PlotState::field_text(std::int64_t layer, std::string_view path) const {
    if (layer == kAppearanceLayer) {
        if (path == "appearance.x_label") return x_label.value_or("");
        if (path == "appearance.y_label") return y_label.value_or("");
        return {};
    }
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return {};
    std::string_view key = strip(path, "aes.");
    if (key.empty()) key = strip(path, "params.");
    for (const PlotMapping& m : layers[static_cast<std::size_t>(layer)].mappings)
        if (m.key == key) return m.value;
    return {};
}

bool PlotState::set_field(std::int64_t layer, std::string_view path, std::string value) {
    if (layer == kAppearanceLayer) {
        if (path == "appearance.x_label") x_label = std::move(value);
        else if (path == "appearance.y_label") y_label = std::move(value);
        else return false;
        return true;
    }
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return false;
    std::string_view key = strip(path, "aes.");
    if (key.empty()) key = strip(path, "params.");
    if (key.empty()) return false;
    auto& mappings = layers[static_cast<std::size_t>(layer)].mappings;
    for (PlotMapping& m : mappings)
        if (m.key == key) {
            m.value = std::move(value);
            return true;
        }
    mappings.push_back({std::string(key), std::move(value)});
    return true;
}

std::string plot_to_toml(const PlotState& state) {
    toml::table root = parse_tree(state.document).value_or(toml::table{});
    if (!root["plot"].is_table() && !root["canvas"].is_table()) root.insert_or_assign("plot", toml::table{});
    toml::table& plot = root["plot"].is_table() ? *root["plot"].as_table() : *root["canvas"].as_table();
    set_label(plot, "x_label", state.x_label);
    set_label(plot, "y_label", state.y_label);

    if (!state.layers.empty() || root["layer"].is_array()) {
        if (!root["layer"].is_array()) root.insert_or_assign("layer", toml::array{});
        toml::array& layers = *root["layer"].as_array();
        while (layers.size() > state.layers.size()) layers.erase(layers.end() - 1);
        for (std::size_t i = 0; i < state.layers.size(); ++i) {
            if (i >= layers.size()) layers.push_back(toml::table{});
            if (!layers[i].is_table()) layers.replace(layers.begin() + static_cast<std::ptrdiff_t>(i), toml::table{});
            toml::table& layer = *layers[i].as_table();
            const PlotLayerState& form = state.layers[i];
            if (!form.mark.empty()) {
                if (layer.contains("type") && !layer.contains("mark")) layer.insert_or_assign("type", form.mark);
                else layer.insert_or_assign("mark", form.mark);
            }
            toml::table* aes = layer["aes"].as_table();
            for (const PlotMapping& m : form.mappings) {
                if (aes && (aes->contains(m.key) || !layer.contains(m.key))) aes->insert_or_assign(m.key, m.value);
                else layer.insert_or_assign(m.key, m.value);
            }
        }
    }
    std::ostringstream out;
    out << toml::toml_formatter(root, toml::toml_formatter::default_flags & ~toml::format_flags::indentation &
                                    ~toml::format_flags::allow_literal_strings);
    std::string text = out.str();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

}  // namespace plotdsl
