// libFuzzer target for the plot language reader: arbitrary text as a plot
// and as a figure. Each gives its PlotSpec (or figure) or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plotdsl/parse/toml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)plotdsl::plot_parse(text);
    if (plotdsl::is_figure_text(text)) (void)plotdsl::figure_parse(text);
    return 0;
}
