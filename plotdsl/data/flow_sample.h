// The sample cells behind the plot editor's chord and sankey previews: links
// between named nodes laid out so that the demonstration documents' ranges
// find them (values in column C, source names in D, target names in E;
// columns A and B hold zeros).
#pragma once

#include <string>
#include <vector>

#include "plotdsl/data/data_source.h"

namespace plotdsl {

class FlowSampleSource final : public DataSource {
public:
    // Numbers first (A, B, C), then texts (D, E), each n long.
    std::vector<std::vector<double>> numbers;
    std::vector<std::vector<std::string>> texts;

    PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                        std::uint64_t col) const override;
    // The cell's number in its shortest form, or its text; absent when empty.
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override;
};

// n links, n the shortest of the three lists; longer lists lose their tail.
FlowSampleSource flow_sample_source(std::vector<std::string> sources, std::vector<std::string> targets,
                                    std::vector<double> values);

}  // namespace plotdsl
