// Quick fixes for the problems the tolerant reader reported under the
// cursor or selection: rename a misspelt key to the nearest known key,
// replace a misspelt mark with the nearest mark name, add the fields a layer
// without a mark needs.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/lsp/lsp_types.h"
#include "plotdsl/parse/span_diagnostic.h"

namespace plotdsl::lsp {

// The fixes for the diagnostics that overlap [start, end) of `current`
// strictly (an empty request only selects a span it lies inside). The
// diagnostics' spans are offsets into `cached`, the text they were read
// from; a span that is not on its character boundaries gives no fix.
std::vector<CodeAction> plot_code_actions(std::string_view current, std::size_t start, std::size_t end,
                                          std::string_view cached, std::span<const SpanDiagnostic> diagnostics);

// The candidate nearest to `word` by edit distance over code points, if
// within `max_distance`; ties keep the earlier candidate.
std::optional<std::string_view> closest_match(std::string_view word, std::span<const std::string_view> candidates,
                                              std::size_t max_distance);

// The keys a misspelt key is renamed to, in preference order.
std::span<const std::string_view> known_key_list();

}  // namespace plotdsl::lsp
