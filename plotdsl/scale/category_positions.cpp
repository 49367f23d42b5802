/*
 * Turns text categories into numbers that a discrete axis can place. category_positions does the
 * numbering and encode_text_column puts its result into a copy of the frame. count_x_categories
 * follows the same by_row choice, so the positions of x run from 0 to one less than the count.
 * UniqueTexts walks a list lazily, one distinct text per call.
 */
#include "plotdsl/scale/category_positions.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace plotdsl {

std::vector<double> category_positions(const DataColumn::Texts& texts, bool by_row) {
    std::vector<double> positions;
    positions.reserve(texts.size());
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (by_row) {
        double k = 0;
        for (const auto& t : texts) positions.push_back(t ? k++ : kNaN);
        return positions;
    }
    // The keys are views into texts, which outlives the map.
    std::unordered_map<std::string_view, double> index;
    for (const auto& t : texts) {
        if (!t) {
            positions.push_back(kNaN);
            continue;
        }
        // The size is read before the insertion, so a new text gets the next free number and a
        // known one keeps its own: b, a, b gives 0, 1, 0.
        auto [it, added] = index.try_emplace(*t, static_cast<double>(index.size()));
        positions.push_back(it->second);
    }
    return positions;
}

std::optional<DataFrame> encode_text_column(const DataFrame& frame, std::string_view name,
                                            bool by_row) {
    const DataColumn* column = frame.columns.find(name);
    if (!column || !column->texts()) return std::nullopt;
    DataColumn positions = number_column(category_positions(*column->texts(), by_row));
    // Every column but the replaced one is copied.
    DataFrame copy;
    copy.row_count = frame.row_count;
    for (const auto& [column_name, values] : frame.columns) {
        copy.columns.insert(column_name, column_name == name ? std::move(positions) : values);
    }
    return copy;
}

std::optional<std::size_t> count_x_categories(bool by_row, const DataFrame& frame) {
    const DataColumn* column = frame.columns.find("x");
    if (!column || !column->texts()) return std::nullopt;
    std::size_t present = 0;
    std::unordered_set<std::string_view> distinct;
    for (const auto& t : *column->texts()) {
        if (!t) continue;
        ++present;
        if (!by_row) distinct.insert(*t);
    }
    return by_row ? present : distinct.size();
}

std::optional<std::string> UniqueTexts::next() {
    while (at_ < texts_.size()) {
        // The place moves on before the test, so the next call starts behind this entry, yielded
        // or not.
        const std::optional<std::string>& t = texts_[at_++];
        if (t && seen_.insert(*t).second) return *t;
    }
    return std::nullopt;
}

}  // namespace plotdsl
