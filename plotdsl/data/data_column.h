// DataColumn and DataFrame: a layer's data as named columns of numbers,
// texts, booleans or dates, and the two views every reader of plot data
// goes through (to_numbers, to_strings), so that all marks, scales and
// legends agree on missing and mixed values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plotdsl/model/ordered_map.h"

namespace plotdsl {

struct DataColumn {
    enum class Kind : std::uint8_t { Number = 0, Text = 1, Bool = 2, Date = 3 };
    // Bool entries: 0 false, 1 true, 2 missing.
    static constexpr std::uint8_t kMissingBool = 2;

    using Numbers = std::vector<double>;                     // NaN = missing
    using Texts = std::vector<std::optional<std::string>>;
    using Bools = std::vector<std::uint8_t>;
    using Dates = std::vector<std::optional<double>>;        // day numbers
    using Storage = std::variant<Numbers, Texts, Bools, Dates>;

    Storage values;

    Kind kind() const { return static_cast<Kind>(values.index()); }
    std::size_t size() const;

    const Numbers* numbers() const { return std::get_if<Numbers>(&values); }
    const Texts* texts() const { return std::get_if<Texts>(&values); }

    // One number per row: texts read as decimal literals (inf and nan
    // included), booleans 1 and 0, dates as day numbers; NaN where missing
    // or unreadable.
    std::vector<double> to_numbers() const;
    // One optional text per row: numbers in their shortest decimal form
    // (NaN as "NaN"), booleans "true"/"false", dates as %Y-%m-%d; absent
    // where missing.
    Texts to_strings() const;

    friend bool operator==(const DataColumn&, const DataColumn&) = default;
};

DataColumn number_column(std::vector<double> values);
DataColumn text_column(DataColumn::Texts values);

using ColumnMap = OrderedMap<std::string, DataColumn>;

// Columns found by exact name, in insertion order; replacing a column keeps
// its place.
struct DataFrame {
    ColumnMap columns;
    std::uint64_t row_count = 0;

    const DataColumn* find(std::string_view name) const { return columns.find(name); }
    // Stores the column under the name: a new name is appended after the
    // existing columns, an existing one is replaced where it stands. A frame
    // without rows takes the column's length as its row count.
    void insert(std::string name, DataColumn column);
    // The rows whose entry in `column` reads as `level` by the text view (a
    // missing entry as the empty text), every column keeping its kind; a
    // copy of the whole frame when there is no such column. The row count
    // is the number of entries kept of the first column that kept any.
    DataFrame filter_by_text(std::string_view column, std::string_view level) const;

    friend bool operator==(const DataFrame&, const DataFrame&) = default;
};

// A stat that turns text x values into whole-number positions (the boxplot
// stat's boxes, the summary stat's error bars) keeps, row by row beside "x", each position's category text
// under this name, so that the axis still names the categories.
inline constexpr std::string_view kXCategoryColumn = "x_category";

// The levels of a facet variable: the distinct texts of the column's text
// view in order of first appearance (a missing entry as the empty text), or
// the single level "All" without a column name, without such a column or
// without rows.
std::vector<std::string> facet_levels(const DataFrame& frame, const std::optional<std::string>& column);

// A whole text read as one decimal floating-point literal: optional sign,
// digits with at most one point (5. and .5 but not .), optional exponent;
// also inf, infinity and nan in any case, optionally signed. Nothing may
// precede or follow it.
std::optional<double> read_decimal_literal(std::string_view text);
// The same literal read as the nearest 32-bit float.
std::optional<float> read_decimal_literal_f32(std::string_view text);

}  // namespace plotdsl
