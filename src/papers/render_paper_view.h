// What a Paper tab shows: the toolbar row (the Typst snippet buttons, the
// "Editor" and "Preview" toggles, "Present", "Compiling…" and the export
// split button with its menu) over the body (the editor, the divider and
// the preview pane with the compile error or the pages).
#pragma once

#include <cstddef>
#include <string_view>

#include "configs/theme.h"
#include "src/app/app_state.h"

namespace vantorix {

// The snippets of the toolbar, in display order: id, label, inserted text.
struct PaperSnippet {
    const char* id;
    const char* label;
    const char* text;
};
extern const PaperSnippet kPaperSnippets[14];

// Makes the Paper's editor over its text on first use and starts its first
// preview; its edits become the Paper's text and schedule a refresh.
void ensure_paper_editor(const ui::Entity<TypstTab>& paper, ui::App& app, const WeakApp& self);

// A snippet press: pane `pane` becomes the active pane and the snippet
// replaces the selection of that pane's Paper `paper`, the caret after it.
void insert_paper_snippet(VantorApp& app, const ui::Entity<TypstTab>& paper, size_t pane, std::string_view snippet,
                          ui::Context<VantorApp>& cx);

// "Editor" or "Preview": flips that pane unless it would hide both.
void toggle_paper_view(const ui::Entity<TypstTab>& paper, bool editor, ui::App& app);

// The view of the Paper `paper` shown in pane `pane`.
ui::AnyElement render_typst_toolbar(const VantorApp& state, const ui::Entity<TypstTab>& paper, size_t pane,
                                    const WeakApp& self, const configs::ResolvedTheme& theme, float text_size);

}  // namespace vantorix
