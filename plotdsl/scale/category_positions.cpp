#include "plotdsl/scale/category_positions.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace plotdsl {

std::optional<DataFrame> encode_text_column(const DataFrame& frame, std::string_view name,
                                            bool by_row) {
    const DataColumn* column = frame.columns.find(name);
    if (!column || !column->texts()) return std::nullopt;
    const DataColumn::Texts& texts = *column->texts();
    std::vector<double> positions;
    positions.reserve(texts.size());
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (by_row) {
        double k = 0;
        for (const auto& t : texts) positions.push_back(t ? k++ : kNaN);
    } else {
        std::unordered_map<std::string_view, double> index;
        for (const auto& t : texts) {
            if (!t) {
                positions.push_back(kNaN);
                continue;
            }
            auto [it, added] = index.try_emplace(*t, static_cast<double>(index.size()));
            positions.push_back(it->second);
        }
    }
    DataFrame copy = frame;
    copy.columns.insert(std::string(name), number_column(std::move(positions)));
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
        const std::optional<std::string>& t = texts_[at_++];
        if (t && seen_.insert(*t).second) return *t;
    }
    return std::nullopt;
}

}  // namespace plotdsl
