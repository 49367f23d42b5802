// plot_parse: TOML text to PlotSpec.
#include "plotdsl/parse/toml_parser.h"

#include <sstream>

#include <toml++/toml.h>

#include "plotdsl/model/saturating.h"
#include "plotdsl/parse/plot_sections.h"
#include "plotdsl/parse/toml_values.h"

namespace plotdsl {

namespace {

// The document's tree, or toml++'s own rendering of the syntax error: the
// reason, then the line and column.
platform::Result<toml::table> parse_document(std::string_view text) {
    // The one place where toml++'s exception is caught, so callers of this function test a result
    // instead.
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << error;
        return platform::Err(message.str());
    }
}

}  // namespace

// A syntax error ends here before anything is read from the tree. The two checks come last because
// they look at the finished spec, and no result of theirs is used, so they do not turn a plot that
// was read into an error.
PlotParseResult plot_parse(std::string_view text) {
    auto parsed = parse_document(text);
    if (!parsed) return platform::Err(parsed.message());
    const toml::table& root = *parsed;
    auto spec = read_plot_tree(root);
    if (!spec) return spec;
    check_removed_colour(*spec);
    check_empty_layers(*spec);
    return spec;
}

}  // namespace plotdsl

namespace plotdsl {
namespace {

// Only a bad aes or layer ends the subplot with an error; a key not named here is passed over.
platform::Result<PlotSpec> read_subplot(const toml::table& table) {
    PlotSpec spec;
    // A toml++ table is walked in sorted key order, not document order. When a subplot holds
    // several coordinate keys, the last in that order wins: with both coord and coord_flip, the
    // flip stays.
    for (const auto& [key_node, value] : table) {
        const std::string_view key = key_node.str();
        if (key == "title" || key == "subtitle" || key == "background" || key == "width" ||
            key == "height" || key == "legend" || key == "x_label" || key == "y_label") {
            apply_canvas_key(spec, key, value);
        } else if (key == "aes") {
            if (auto done = read_global_aes(spec, value); !done) return platform::Err(done.message());
        } else if (key == "layer") {
            auto layers = read_layers(value);
            if (!layers) return platform::Err(layers.message());
            spec.layers = std::move(*layers);
        } else if (key == "coord" || key == "coord_cartesian") {
            spec.coord = read_cartesian(value);
        } else if (key == "coord_flip") {
            spec.coord = read_flip(value);
        } else if (key == "geo" || key == "coord_geo") {
            spec.coord = read_geo(value);
        } else if (key == "scale") {
            read_scale_table(spec, value);
        }
    }
    check_removed_colour(spec);
    return spec;
}

// Takes 2 as well as 2.0. A missing key or another type gives nothing, so figure_parse keeps its
// default.
std::optional<std::uint32_t> layout_count(const toml::node* node) {
    if (!node || !(node->is_integer() || node->is_floating_point())) return std::nullopt;
    return saturating_u32(*node->value<double>());
}

// Entries that are not numbers are dropped, so [1, "a", 2] gives 1 and 2. A list without a number
// counts as missing.
std::optional<std::vector<float>> number_list(const toml::node* node) {
    const toml::array* array = node ? node->as_array() : nullptr;
    if (!array) return std::nullopt;
    std::vector<float> out;
    for (const toml::node& item : *array) {
        if (item.is_integer() || item.is_floating_point()) out.push_back(to_float32(*item.value<double>()));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

// A plain search that needs no parse, so it also answers for text with a syntax error.
bool is_figure_text(std::string_view text) { return text.find("[[subplot]]") != std::string_view::npos; }

// Reads canvas and layout first, then the subplots in the order written. Sections that are missing
// or of another type leave the defaults, while a failing subplot ends the whole figure.
FigureParseResult figure_parse(std::string_view text) {
    auto parsed = parse_document(text);
    if (!parsed) return platform::Err(parsed.message());
    const toml::table& root = *parsed;
    FigureSpec figure;
    if (const toml::table* plot = root.get_as<toml::table>("plot")) {
        if (auto w = toml_float32(plot->get("width"))) figure.width = *w;
        if (auto h = toml_float32(plot->get("height"))) figure.height = *h;
    }
    if (const toml::table* layout = root.get_as<toml::table>("layout")) {
        FigureLayout& l = figure.layout;
        if (auto n = layout_count(layout->get("ncol"))) l.ncol = *n;
        if (auto n = layout_count(layout->get("nrow"))) l.nrow = *n;
        if (auto g = toml_float32(layout->get("gap_x"))) l.gap_x = *g;
        if (auto g = toml_float32(layout->get("gap_y"))) l.gap_y = *g;
        if (auto b = toml_bool(layout->get("shared_x"))) l.shared_x = *b;
        if (auto b = toml_bool(layout->get("shared_y"))) l.shared_y = *b;
        // Assigned without a test, unlike the settings above: a missing or unusable list leaves
        // the field empty.
        l.widths = number_list(layout->get("widths"));
        l.heights = number_list(layout->get("heights"));
    }
    if (const toml::array* subplots = root.get_as<toml::array>("subplot")) {
        for (const toml::node& item : *subplots) {
            const toml::table* table = item.as_table();
            if (!table) return platform::Err(std::string(kSubplotNotTable));
            auto spec = read_subplot(*table);
            if (!spec) return platform::Err(spec.message());
            figure.subplots.push_back(std::move(*spec));
        }
    }
    // Also reached when subplot is present but not an array, or is an empty one. The text is then
    // parsed a second time by plot_parse, and the plot's own width and height replace those read
    // above.
    if (figure.subplots.empty()) {
        auto base = plot_parse(text);
        if (!base) return platform::Err(base.message());
        figure.width = base->width;
        figure.height = base->height;
        figure.base = std::move(*base);
    }
    return figure;
}

}  // namespace plotdsl
