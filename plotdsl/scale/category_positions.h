// Positions of text categories on a discrete axis: text columns "x" and "y"
// rewritten as whole-number positions 0, 1, 2 ..., category counts, and the
// distinct texts of a column in order of first appearance. Text equality is
// byte-exact.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "plotdsl/data/data_column.h"

namespace plotdsl {

// The positions of a text column's entries: by row, every present value
// gets the next position (0, 1, 2 ...); by value, equal texts share the
// position of their first appearance. Missing values become NaN.
std::vector<double> category_positions(const DataColumn::Texts& texts, bool by_row);

// A copy of `frame` whose Text column `name` became a Number column of
// positions in the same place: by row, every present value gets the next
// position; by value, equal texts share the position of their first
// appearance. Missing values become NaN. Absent when the column is missing
// or not Text.
std::optional<DataFrame> encode_text_column(const DataFrame& frame, std::string_view name,
                                            bool by_row);

// The categories of the Text column "x": present values by row, distinct
// present texts by value. Absent without such a column.
std::optional<std::size_t> count_x_categories(bool by_row, const DataFrame& frame);

// Yields copies of the texts of a list not yielded before, in list order,
// skipping missing entries.
class UniqueTexts {
public:
    explicit UniqueTexts(std::span<const std::optional<std::string>> texts) : texts_(texts) {}
    std::optional<std::string> next();

private:
    std::span<const std::optional<std::string>> texts_;
    std::size_t at_ = 0;
    std::unordered_set<std::string> seen_;
};

inline UniqueTexts unique_texts(std::span<const std::optional<std::string>> texts) {
    return UniqueTexts(texts);
}

}  // namespace plotdsl
