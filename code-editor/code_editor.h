// The code editor of the Paper and macros tabs: a code input in code-editor
// mode for its language, with an optional vim layer. With vim keys on, the
// editor's element carries a key-down listener that feeds every key to its
// `VimState` first; a handled key does not reach the input. The editor
// raises `CodeEditorEvent`s for its owner (text changes, mode changes and
// the vim layer's search and command requests).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "code-editor/syntax_highlight.h"
#include "code-editor/vim.h"
#include "platform/ui/executor.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"

namespace code_editor {

namespace editor_event {
struct Changed {};
struct ModeChanged {
    VimMode mode = VimMode::Normal;
};
struct OpenSearch {};
struct FindNext {
    bool forward = true;
};
struct SearchWord {
    std::string word;
    bool forward = true;
};
struct CommandLineChanged {};
}  // namespace editor_event

// The vim layer's command-line requests (`ExCommand`) first, then the
// editor's own events.
using CodeEditorEvent = std::variant<ExCommand, editor_event::Changed, editor_event::ModeChanged,
                                     editor_event::OpenSearch, editor_event::FindNext, editor_event::SearchWord,
                                     editor_event::CommandLineChanged>;

class CodeEditor {
public:
    // The input for `language` ("javascript", "typst") with `text`, the
    // owner's `editor_font_size` and monospace family, its box under
    // `input_id`; vim keys start off.
    CodeEditor(ui::Context<CodeEditor>& cx, std::string language, std::string_view text, float font_size,
               std::string input_id = "code-editor-input", std::string font_family = "Source Code Pro");

    // Resets the vim state and sets the input's vim-normal switch; nothing
    // when the switch already has that value.
    void set_vim_mode(bool enabled, ui::Context<CodeEditor>& cx);
    bool vim_enabled() const { return vim_enabled_; }
    const std::string& language() const { return language_; }

    // The key road of the vim layer (only while vim keys are on).
    void on_key_down(const ui::KeyDownEvent& e, ui::Window& window, ui::Context<CodeEditor>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<CodeEditor>& cx);

    VimState vim;
    ui::Entity<widgets::CodeInput> input;

    // How long edits must pause before a large text is parsed again.
    static constexpr int kReparsePauseMs = 150;

private:
    void schedule_reparse(ui::Context<CodeEditor>& cx);

    std::string language_;
    bool vim_enabled_ = false;
    // Insert mode began after the window's last frame: that frame still
    // holds the input's Normal-mode key context, which takes no text.
    bool insert_before_frame_ = false;
    ui::Subscription changed_;
    std::optional<Highlighting> highlighting_;
    // Parses a large text again once its edits pause.
    ui::Task<void> reparse_;
};

}  // namespace code_editor
