// plot_parse: TOML text to PlotSpec.
#include "plotdsl/parse/toml_parser.h"

#include <sstream>

#include <toml++/toml.h>

#include "plotdsl/parse/plot_sections.h"

namespace plotdsl {

PlotParseResult plot_parse(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        // toml++'s own rendering: the reason, then the line and column.
        std::ostringstream message;
        message << error;
        return platform::Err(message.str());
    }
    auto spec = read_plot_tree(root);
    if (!spec) return spec;
    check_removed_colour(*spec);
    check_empty_layers(*spec);
    return spec;
}

}  // namespace plotdsl
