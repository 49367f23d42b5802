// Protocol completion items as the code input shows them: one replaced
// range, snippets expanded to their default texts.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lsp-util/items.h"
#include "platform/widgets/code_input.h"

namespace vantorix {

// None for an empty list. Items without an edit insert their label at the
// cursor.
std::optional<widgets::CompletionState> completion_state(std::string_view text, size_t cursor,
                                                         std::vector<lsp_util::CompletionItem> items);

}  // namespace vantorix
