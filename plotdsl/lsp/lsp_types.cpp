#include "plotdsl/lsp/lsp_types.h"

namespace plotdsl::lsp {

Range span_range(std::string_view text, std::size_t start, std::size_t end) {
    return {lsp_util::offset_to_position(text, start), lsp_util::offset_to_position(text, end)};
}

}  // namespace plotdsl::lsp
