// The plot source editor's language providers: the state they share with
// the editor's change handling (the last tolerant read with the text it was
// made from, the decorations shown, the workbook's sheets and columns) and
// the completion, hover and code-action providers installed on the source
// input, each holding one shared reference to that state.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/widgets/code_input.h"
#include "plotdsl/lsp/lsp_types.h"
#include "plotdsl/lsp/plot_completion.h"
#include "plotdsl/lsp/source_analysis.h"
#include "plotdsl/parse/tolerant_reader.h"

namespace vantorix {

struct PlotLspState {
    // The last read of the source and the text it was read from; the
    // diagnostics' spans point into `text`. Completion and hover requests
    // replace `text` when the editor's text has changed since.
    plotdsl::CursorParseResult parse;
    std::string text;
    // What the source editor currently shows over the text.
    plotdsl::lsp::SourceDecorations decorations;
    // The workbook's sheets with their column headers, taken when the editor
    // is opened on a plot.
    std::vector<plotdsl::lsp::SheetHeaders> sheets;
    // The quick fixes of the last code-action request; a listed action's
    // index points here.
    std::vector<plotdsl::lsp::CodeAction> offered_fixes;
};

using PlotLspHandle = std::shared_ptr<PlotLspState>;

// Whether typed text opens the completion list: anything but a digit, a
// quote or a closing bracket (an empty text does).
bool plot_completion_trigger(std::string_view typed);

// Replaces the state's text by `current` when they differ (by length, then
// bytes); the cached copy is reused otherwise.
void refresh_cached_text(PlotLspState& state, std::string_view current);

// The completion list at `cursor` for the code input: the items with their
// kind, detail and documentation, snippets written out as their default
// text; none when there is nothing to offer.
std::optional<widgets::CompletionState> plot_completion_state(PlotLspState& state, std::string_view text,
                                                              size_t cursor);

// The hover text (Markdown) at `offset`.
std::optional<std::string> plot_hover_text(PlotLspState& state, std::string_view text, size_t offset);

// A snippet's text with each ${n:default} written as its default.
std::string expand_snippet(std::string_view snippet);

// Installs the three providers on the source input; typed text opens the
// completion list after the usual pause.
void install_plot_lsp_providers(widgets::CodeInput& input, const PlotLspHandle& state);

// Applies one quick fix's edits to the input, in order.
void apply_plot_code_action(widgets::CodeInput& input, const plotdsl::lsp::CodeAction& action,
                            ui::Context<widgets::CodeInput>& cx);

}  // namespace vantorix
