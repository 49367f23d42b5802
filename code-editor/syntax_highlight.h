// Syntax highlighting of the code editor's languages: a highlight provider
// for the code input built from the language's tree-sitter grammar and its
// highlight query. JavaScript has its grammar; Typst has none in our stack,
// so its provider is empty until the Paper language service brings one.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/rope/rope.h"
#include "platform/widgets/code_input.h"

namespace code_editor {

// One editor's highlighting. A text whose last parse took longer than a
// frame can spare is not parsed again while it is being edited: frames
// paint from the previous tree with its positions moved by the edits, and
// the owner calls `parse_now` once the edits pause.
struct Highlighting {
    widgets::HighlightProvider provider;
    // Brings the tree up to date with `text` when a parse is owed; returns
    // whether it parsed.
    std::function<bool(const rope::Rope& text)> parse_now;
};

// The highlighting of `language` ("javascript", "typst"); none when the
// language has no grammar in this build.
std::optional<Highlighting> highlighting_for(std::string_view language);

// `highlighting_for(language)`'s provider, or an empty function.
widgets::HighlightProvider highlight_provider_for(std::string_view language);

}  // namespace code_editor
