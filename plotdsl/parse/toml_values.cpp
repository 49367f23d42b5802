// Value readers over the strict TOML tree.
#include "plotdsl/parse/toml_values.h"

#include <cmath>
#include <limits>

namespace plotdsl {

// Null in gives null out, so lookups can be chained through tables that may be missing.
const toml::node* toml_child(const toml::node* node, std::string_view key) {
    if (!node) return nullptr;
    const toml::table* table = node->as_table();
    return table ? table->get(key) : nullptr;
}

// The pointer goes into the tree and is good only as long as the tree lives.
const std::string* toml_text(const toml::node* node) {
    if (!node) return nullptr;
    const auto* s = node->as_string();
    return s ? &s->get() : nullptr;
}

std::optional<bool> toml_bool(const toml::node* node) {
    if (!node) return std::nullopt;
    if (const auto* b = node->as_boolean()) return b->get();
    return std::nullopt;
}

// Integers are widened to double, so those beyond 2^53 in size may be rounded.
std::optional<double> toml_number(const toml::node* node) {
    if (!node) return std::nullopt;
    if (const auto* i = node->as_integer()) return static_cast<double>(i->get());
    if (const auto* f = node->as_floating_point()) return f->get();
    return std::nullopt;
}

// Floats are taken as well as integers; saturating_count does the conversion to a count.
std::optional<std::uint64_t> toml_count(const toml::node* node) {
    auto n = toml_number(node);
    if (!n) return std::nullopt;
    return saturating_count(*n);
}

std::optional<float> toml_float32(const toml::node* node) {
    auto n = toml_number(node);
    if (!n) return std::nullopt;
    return to_float32(*n);
}

// TOML can write inf and nan as numbers, and neither is a usable angle, so they are treated as
// missing. The test runs on the converted float.
std::optional<float> toml_angle(const toml::node* node) {
    const std::optional<float> n = toml_float32(node);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// All or nothing: [1, 2.5] gives 1 and 2.5, while [1, "a"] and [1, 2, 3] give no pair.
std::optional<NumberPair> toml_pair(const toml::node* node) {
    if (!node) return std::nullopt;
    const toml::array* array = node->as_array();
    if (!array || array->size() != 2) return std::nullopt;
    auto first = toml_number(array->get(0));
    auto second = toml_number(array->get(1));
    if (!first || !second) return std::nullopt;
    return NumberPair{*first, *second};
}

// A single string counts as a list of one. Other entries are skipped, so ["a", 1, "b"] gives a and
// b; an empty result can mean a missing key, a wrong type or a list without strings.
std::vector<std::string> toml_text_list(const toml::node* node) {
    std::vector<std::string> out;
    if (!node) return out;
    if (const std::string* text = toml_text(node)) {
        out.push_back(*text);
        return out;
    }
    if (const toml::array* array = node->as_array()) {
        for (const toml::node& item : *array) {
            if (const std::string* text = toml_text(&item)) out.push_back(*text);
        }
    }
    return out;
}

// Arrays are converted by recursion, and the first entry without a PlotValue form fails the whole
// value, however deep it lies. Tables and dates or times end in the default case.
platform::Result<PlotValue> to_plot_value(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return PlotValue(node.as_string()->get());
        case toml::node_type::integer: return PlotValue(static_cast<double>(node.as_integer()->get()));
        case toml::node_type::floating_point: return PlotValue(node.as_floating_point()->get());
        case toml::node_type::boolean: return PlotValue(node.as_boolean()->get());
        case toml::node_type::array: {
            PlotValue::List items;
            const toml::array& array = *node.as_array();
            items.reserve(array.size());
            for (const toml::node& item : array) {
                auto value = to_plot_value(item);
                if (!value) return value;
                items.push_back(std::move(*value));
            }
            return PlotValue(std::move(items));
        }
        default: return platform::Err(std::string(kUnsupportedValue));
    }
}

}  // namespace plotdsl
