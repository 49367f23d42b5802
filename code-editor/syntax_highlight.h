// Syntax highlighting of the code editors' languages: a highlight provider
// for the code input. JavaScript, SQL and TOML are read by their tree-sitter
// grammars and highlight queries; Typst, which has no grammar in our stack,
// by the Paper language service's own lexer. Colours follow the light or
// dark highlight theme at each frame.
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

// The provider alone, for a code input whose owner never calls
// `parse_now`: a changed text is parsed again at the next frame however long
// its last parse took. An empty function for a language without a grammar.
widgets::HighlightProvider highlight_provider_for(std::string_view language, std::function<bool()> dark = {});

// Whether `app`'s widgets are in the dark highlight theme, asked at each
// frame; `app` outlives its editors.
std::function<bool()> dark_theme_of(ui::App& app);

}  // namespace code_editor
