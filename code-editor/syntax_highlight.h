// Syntax highlighting of the code editor's languages: a highlight provider
// for the code input. JavaScript is read by its tree-sitter grammar and
// highlight query; Typst, which has no grammar in our stack, by the Paper
// language service's own lexer. Colours follow the light or dark highlight
// theme at each frame.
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
// language has no grammar in this build. `dark`, asked at each frame, says
// whether the dark highlight theme is in use; without it colours are light.
std::optional<Highlighting> highlighting_for(std::string_view language, std::function<bool()> dark = {});

// `highlighting_for(language, dark)`'s provider, or an empty function.
widgets::HighlightProvider highlight_provider_for(std::string_view language, std::function<bool()> dark = {});

}  // namespace code_editor
