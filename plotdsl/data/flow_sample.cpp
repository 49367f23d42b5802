/*
 * Serves link data held in memory as cells, number columns first and text columns straight after
 * them. The builder cuts its three lists to one length so that each row is a complete link, and
 * the text view formats whatever cell_value finds.
 */
#include "plotdsl/data/flow_sample.h"

#include <algorithm>

#include "plotdsl/draw/number_text.h"

namespace plotdsl {

PlotCell FlowSampleSource::cell_value(std::optional<std::string_view>, std::uint64_t row,
                                      std::uint64_t col) const {
    // A row past the end of a number column is Empty and never falls through to the texts.
    if (col < numbers.size()) {
        return row < numbers[col].size() ? PlotCell(numbers[col][row]) : PlotCell{};
    }
    // Can't wrap, as smaller columns have returned. With three number columns, column 3 is
    // texts[0], column 4 is texts[1] and column 5 is Empty.
    const std::uint64_t t = col - numbers.size();
    if (t < texts.size() && row < texts[t].size()) return PlotCell(texts[t][row]);
    return {};
}

std::optional<std::string> FlowSampleSource::cell_text(std::optional<std::string_view> sheet,
                                                       std::uint64_t row, std::uint64_t col) const {
    const PlotCell cell = cell_value(sheet, row, col);
    if (const double* n = cell.number()) return shortest_decimal(*n);
    if (const std::string* t = cell.text()) return *t;
    return std::nullopt;
}

FlowSampleSource flow_sample_source(std::vector<std::string> sources, std::vector<std::string> targets,
                                    std::vector<double> values) {
    const std::size_t n = std::min({sources.size(), targets.size(), values.size()});
    sources.resize(n);
    targets.resize(n);
    values.resize(n);
    FlowSampleSource sample;
    sample.numbers = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::move(values)};
    sample.texts = {std::move(sources), std::move(targets)};
    return sample;
}

}  // namespace plotdsl
