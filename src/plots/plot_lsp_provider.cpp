/*
 * Connects the plot language's completion, hover and quick-fix functions to the code input widget.
 * Completion and hover requests first bring the shared state's cached text up to date, then ask
 * the language functions about that copy and convert the answer into widget types. Quick fixes
 * take two steps: listing stores the fixes in the state, and performing one looks it up there by
 * index. The installed callbacks share ownership of the state.
 */
#include "src/plots/plot_lsp_provider.h"

#include "lsp-util/position.h"
#include "plotdsl/lsp/cursor_context.h"
#include "plotdsl/lsp/plot_docs.h"
#include "plotdsl/lsp/quick_fixes.h"

namespace vantorix {

// Looks at the first byte only, so "x1" triggers and "1x" does not.
bool plot_completion_trigger(std::string_view typed) {
    if (typed.empty()) return true;
    const char c = typed.front();
    if (c >= '0' && c <= '9') return false;
    return c != '"' && c != '\'' && c != ')' && c != ']' && c != '}';
}

// The length test settles most edits without comparing bytes, and an unchanged text costs no copy.
void refresh_cached_text(PlotLspState& state, std::string_view current) {
    if (state.text.size() == current.size() && std::string_view(state.text) == current) return;
    state.text.assign(current);
}

std::string expand_snippet(std::string_view snippet) {
    std::string out;
    out.reserve(snippet.size());
    for (size_t i = 0; i < snippet.size();) {
        if (snippet.substr(i, 2) == "${") {
            size_t colon = snippet.find(':', i);
            // A placeholder's default runs to its closing brace; defaults
            // may hold braces of their own ("${1:{x}, {y}}").
            if (colon != std::string_view::npos) {
                // For "${1:{x}, {y}}" the scan starts at index 4 with depth 1, rises to 2 inside
                // each inner pair and reaches 0 at index 12. The loop then leaves j at 13, so the
                // default is the 8 characters from 4 to 11, and reading resumes at 13.
                int depth = 1;
                size_t j = colon + 1;
                for (; j < snippet.size() && depth > 0; ++j) {
                    if (snippet[j] == '{') ++depth;
                    else if (snippet[j] == '}') --depth;
                }
                if (depth == 0) {
                    out.append(snippet.substr(colon + 1, j - 1 - (colon + 1)));
                    i = j;
                    continue;
                }
            }
        }
        // Ordinary characters land here, and so does the "$" of a placeholder whose braces never
        // balance, which leaves its text as written.
        out += snippet[i++];
    }
    return out;
}

std::optional<widgets::CompletionState> plot_completion_state(PlotLspState& state, std::string_view text,
                                                              size_t cursor) {
    refresh_cached_text(state, text);
    // The cursor is clamped against the cached copy, the same text the completions are computed
    // from.
    const size_t at = plotdsl::lsp::clamp_cursor(state.text, cursor);
    std::vector<plotdsl::lsp::CompletionItem> items = plotdsl::lsp::plot_completions(state.text, at, state.sheets);
    // The early return also guarantees that items.front() below exists.
    if (items.empty()) return std::nullopt;
    widgets::CompletionState out;
    // Every item of one answer replaces the same range.
    out.replace = {lsp_util::position_to_offset(state.text, items.front().edit.range.start),
                   lsp_util::position_to_offset(state.text, items.front().edit.range.end)};
    out.items.reserve(items.size());
    for (plotdsl::lsp::CompletionItem& item : items) {
        widgets::CompletionItem w;
        // Moving the new text out is fine here because the edit range was already converted to
        // offsets above.
        w.insert_text = item.insert_text_format == plotdsl::lsp::InsertTextFormat::Snippet
                            ? expand_snippet(item.edit.new_text)
                            : std::move(item.edit.new_text);
        w.label = std::move(item.label);
        w.detail = item.detail.value_or("");
        w.kind = static_cast<uint8_t>(item.kind);
        w.documentation = item.documentation.value_or("");
        out.items.push_back(std::move(w));
    }
    return out;
}

std::optional<std::string> plot_hover_text(PlotLspState& state, std::string_view text, size_t offset) {
    refresh_cached_text(state, text);
    std::optional<plotdsl::lsp::Hover> hover = plotdsl::lsp::plot_hover(state.text, offset);
    if (!hover) return std::nullopt;
    return std::move(hover->markdown);
}

void apply_plot_code_action(widgets::CodeInput& input, const plotdsl::lsp::CodeAction& action,
                            ui::Context<widgets::CodeInput>& cx) {
    for (const plotdsl::lsp::TextEdit& edit : action.edits) {
        // The text is read again for each edit because positions are turned into offsets against
        // it; an edit's range therefore refers to the text as the earlier edits left it.
        const std::string text = input.text();
        const size_t start = lsp_util::position_to_offset(text, edit.range.start);
        const size_t end = lsp_util::position_to_offset(text, edit.range.end);
        input.replace_range({start, end}, edit.new_text, cx);
    }
}

void install_plot_lsp_providers(widgets::CodeInput& input, const PlotLspHandle& state) {
    input.set_completion_provider([state](const rope::Rope& text, size_t cursor) {
        return plot_completion_state(*state, text.to_string(), cursor);
    });
    input.set_completion_trigger(plot_completion_trigger);
    input.set_completion_delay(widgets::kCompletionDelay);
    input.set_hover_provider([state](const rope::Rope& text, size_t offset) {
        return plot_hover_text(*state, text.to_string(), offset);
    });
    widgets::CodeActionProvider fixes;
    fixes.id = "plot-lsp";
    fixes.actions = [state](const widgets::CodeInput& in, ui::ByteRange range) {
        const std::string current = in.text();
        // The stored list is replaced on each request, so an index handed out below is meaningful
        // only until the next one.
        state->offered_fixes = plotdsl::lsp::plot_code_actions(current, range.start, range.end, state->text,
                                                               state->parse.diagnostics);
        std::vector<widgets::CodeAction> out;
        for (size_t i = 0; i < state->offered_fixes.size(); ++i) {
            out.push_back({state->offered_fixes[i].title, state->offered_fixes[i].kind, i});
        }
        return out;
    };
    fixes.perform = [state](widgets::CodeInput& in, const widgets::CodeAction& action, ui::Context<widgets::CodeInput>& cx) {
        if (action.index < state->offered_fixes.size()) {
            // A copy, so that the fix stays intact should the edits lead to the stored list being
            // replaced while they are applied.
            const plotdsl::lsp::CodeAction fix = state->offered_fixes[action.index];
            apply_plot_code_action(in, fix, cx);
        }
        return true;
    };
    input.add_code_action_provider(std::move(fixes));
}

}  // namespace vantorix
