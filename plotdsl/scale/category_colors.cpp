#include "plotdsl/scale/category_colors.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "plotdsl/draw/number_text.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const std::vector<std::string>* manual_palette(const std::vector<ScaleSpec>& scales,
                                               ColorAesthetic selector) {
    for (const ScaleSpec& scale : scales) {
        if (selector == ColorAesthetic::Fill) {
            if (const auto* m = std::get_if<scale::FillManual>(&scale)) return &m->values;
        } else if (const auto* m = std::get_if<scale::StrokeManual>(&scale)) {
            return &m->values;
        }
    }
    return nullptr;
}

}  // namespace

bool is_color_literal(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '#') {
        const std::size_t n = text.size();
        if (n != 4 && n != 5 && n != 7 && n != 9) return false;
        for (char c : text.substr(1)) {
            if (!is_hex_digit(c)) return false;
        }
        return true;
    }
    const std::string lower = sheetcore::ascii_lowercase(text.substr(0, 5));
    return lower.starts_with("rgb(") || lower == "rgba(";
}

std::vector<CategoryColor> assign_category_colors(ColumnMap& columns,
                                                  const std::vector<ScaleSpec>& scales,
                                                  const std::vector<std::string>& default_palette,
                                                  ColorAesthetic selector,
                                                  std::span<const std::string> known) {
    const bool fill = selector == ColorAesthetic::Fill;
    const std::string_view name = fill ? "fill" : "stroke";
    const std::string_view companion = fill ? "fill_category" : "stroke_category";
    const DataColumn* column = columns.find(name);
    if (!column) return {};

    DataColumn::Texts rows;
    if (const auto* numbers = column->numbers()) {
        rows.reserve(numbers->size());
        for (double v : *numbers) {
            rows.push_back(std::isfinite(v) ? std::optional<std::string>(shortest_decimal(v))
                                            : std::nullopt);
        }
    } else if (const auto* texts = column->texts()) {
        bool literal = true;
        for (const auto& t : *texts) {
            if (t && (t->empty() || t->front() != '#')) {
                literal = false;
                break;
            }
        }
        if (literal) {
            // The column holds colours. An entry that only looks like one
            // (an error value such as #N/A or #VALUE!, a mistyped #ff00) is
            // no colour a renderer can paint: it is missing, so that its
            // mark takes the layer's colour.
            if (std::all_of(texts->begin(), texts->end(), [](const auto& t) { return !t || is_color_literal(*t); })) {
                return {};
            }
            DataColumn::Texts painted = *texts;
            for (auto& t : painted) {
                if (t && !is_color_literal(*t)) t.reset();
            }
            columns.insert(std::string(name), text_column(std::move(painted)));
            return {};
        }
        rows = *texts;
    } else {
        // Flags and dates are categories too ("true" and "false", the date
        // as YYYY-MM-DD): left as they are, a mark would be painted in a
        // colour named by the value, which no renderer knows.
        rows = column->to_strings();
    }

    // A manual scale without colours (a `palette` naming something else, an
    // empty `values`) would leave the category texts standing as colours: it
    // colours from the default palette instead.
    const std::vector<std::string>* manual = manual_palette(scales, selector);
    const std::vector<std::string>& palette = manual && !manual->empty() ? *manual : default_palette;
    if (palette.empty()) return {};

    std::unordered_map<std::string_view, std::size_t> index;  // category -> its number
    for (const std::string& k : known) index.try_emplace(k, index.size());
    std::vector<CategoryColor> pairs;
    std::vector<bool> seen(index.size());
    DataColumn::Texts colours;
    colours.reserve(rows.size());
    for (const auto& t : rows) {
        if (!t) {
            colours.emplace_back();
            continue;
        }
        auto [it, added] = index.try_emplace(*t, index.size());
        const std::size_t k = it->second;
        if (k >= seen.size()) seen.resize(k + 1);
        if (!seen[k]) {
            seen[k] = true;
            pairs.push_back({*t, palette[k % palette.size()]});
        }
        colours.emplace_back(palette[k % palette.size()]);
    }
    if (!known.empty()) {
        std::stable_sort(pairs.begin(), pairs.end(), [&](const CategoryColor& a, const CategoryColor& b) {
            return index.at(a.category) < index.at(b.category);
        });
    }
    columns.insert(std::string(name), text_column(std::move(colours)));
    columns.insert(std::string(companion), text_column(std::move(rows)));
    return pairs;
}

}  // namespace plotdsl
