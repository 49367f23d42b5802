// CsvSource: a DataSource over the cells of a CSV text, so that a plot can
// be drawn from a file without a workbook (the plot-render tool, tests).
// Row 0 is the file's first line, column 0 its first field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_source.h"

namespace plotdsl {

class CsvSource final : public DataSource {
public:
    // Fields are separated by commas; a field in double quotes may hold
    // commas, line breaks and doubled quotes. A field that reads as a
    // decimal number is a Number cell, an empty one Empty, any other Text.
    static CsvSource parse(std::string_view text);

    // Every sheet name reads the same cells.
    PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                        std::uint64_t col) const override;
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override;

    std::size_t row_count() const { return rows_.size(); }

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace plotdsl
