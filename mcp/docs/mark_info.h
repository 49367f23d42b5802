// The catalogue of plot marks for assistants: 39 marks, each with a display
// name, a category, what it draws, when to use it and a complete example
// plot, joined with the aesthetics and parameters the plot language's mark
// table lists for it. Served whole per mark (plot_mark_info, the per-mark
// documents) and as an index (the marks document).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace mcp::mark_info {

// The hand-written part of one entry.
struct MarkText {
    std::string_view mark;
    std::string_view display_name;
    std::string_view category;
    std::string_view description;
    std::string_view usage;
    std::string_view example_toml;
};

// The 39 texts in catalogue order.
const std::vector<MarkText>& mark_texts();

// {"mark", "display_name", "category", "description", "usage",
// "aes_required", "aes_optional", "params_required", "params_optional",
// "example_toml"}: the four lists from the first mark-table row one of whose
// names equals the key; nothing when no row bears it.
std::optional<json::Value> mark_entry(std::string_view mark, std::string_view display_name,
                                      std::string_view category, std::string_view description,
                                      std::string_view usage, std::string_view example_toml);

// Every entry in catalogue order, built afresh. A key that no mark-table row
// bears is skipped here (the catalogue's tests hold the two tables together).
std::vector<json::Value> mark_catalogue();

// {"marks": [{"mark", "display_name", "category", "description"}, ...]}.
json::Value mark_index();

// The entry whose key equals `name` byte for byte: no trimming, no case
// folding, no aliases ("point" finds nothing).
std::optional<json::Value> find_mark(std::string_view name);

// The "mark" texts of the index's array, in order; elements without one
// are left out; no array gives nothing.
std::vector<std::string> mark_names(const json::Value* marks);

}  // namespace mcp::mark_info
