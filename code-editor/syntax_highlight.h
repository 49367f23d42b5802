// Syntax highlighting of the code editor's languages: a highlight provider
// for the code input built from the language's tree-sitter grammar and its
// highlight query. JavaScript has its grammar; Typst has none in our stack,
// so its provider is empty until the Paper language service brings one.
#pragma once

#include <string_view>

#include "platform/widgets/code_input.h"

namespace code_editor {

// The provider for `language` ("javascript", "typst"); an empty function
// when the language has no grammar in this build.
widgets::HighlightProvider highlight_provider_for(std::string_view language);

}  // namespace code_editor
