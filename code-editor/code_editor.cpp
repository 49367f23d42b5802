/*
 * Joins a text input, its syntax highlighting and a vim key layer into one editor. A change of the
 * input's text schedules a delayed parse and is passed on to the owner at once. With vim keys on,
 * the element built by render sends keys to on_key_down, which lets VimState act first, then
 * brings the input's vim-normal switch in line with the mode and turns the requests VimState left
 * behind into events.
 */
#include "code-editor/code_editor.h"

#include <chrono>
#include <utility>

#include "code-editor/syntax_highlight.h"

namespace code_editor {

CodeEditor::CodeEditor(ui::Context<CodeEditor>& cx, std::string language, std::string_view text, float font_size,
                       std::string input_id, std::string font_family)
    : language_(std::move(language)) {
    input = cx.app().new_entity<widgets::CodeInput>([&](ui::Context<widgets::CodeInput>& icx) {
        widgets::CodeInputOptions o;
        o.id = std::move(input_id);
        o.font_size = font_size;
        o.font_family = std::move(font_family);
        return widgets::CodeInput(icx, o);
    });
    // The colours follow the highlight theme of the moment, so a switch to a
    // dark theme repaints open editors in its colours.
    highlighting_ = highlighting_for(language_, dark_theme_of(cx.app()));
    cx.app().update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) {
        // Without highlighting for the language the input gets no provider and schedule_reparse
        // returns at once; Changed events are raised all the same.
        if (highlighting_) c.set_highlight_provider(highlighting_->provider, icx);
        c.set_text(text, icx);
    });
    changed_ = cx.template subscribe<widgets::CodeInputChanged>(
        input, [](CodeEditor& ed, const widgets::CodeInputChanged&, ui::Context<CodeEditor>& ecx) {
            ed.schedule_reparse(ecx);
            ecx.emit(CodeEditorEvent{editor_event::Changed{}});
        });
}

void CodeEditor::schedule_reparse(ui::Context<CodeEditor>& cx) {
    if (!highlighting_) return;
    // A new edit drops the wait of the previous one.
    const ui::WeakEntity<CodeEditor> self = cx.weak_entity();
    ui::App& app = cx.app();
    // Assigning reparse_ replaces the wait in progress, so edits at 0, 100 and 200 ms lead to one
    // parse at about 350 ms. The weak handle keeps a pending wait from holding the editor alive.
    reparse_ = app.foreground().spawn([self, &app]() -> ui::Task<void> {
        co_await app.foreground().timer(std::chrono::milliseconds(kReparsePauseMs));
        self.update(app, [&](CodeEditor& ed, ui::Context<CodeEditor>&) {
            const bool parsed = ed.highlighting_->parse_now(ed.input.read().rope());
            // The text has not changed at this point, so the input must be notified for the new
            // parse to show.
            if (parsed) app.update(ed.input, [](widgets::CodeInput&, ui::Context<widgets::CodeInput>& icx) { icx.notify(); });
        });
    });
}

void CodeEditor::set_vim_mode(bool enabled, ui::Context<CodeEditor>& cx) {
    // Returning early keeps the vim state: a repeated call with true does not throw the user out
    // of Insert mode.
    if (vim_enabled_ == enabled) return;
    vim_enabled_ = enabled;
    vim.reset();
    cx.app().update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) { c.set_vim_normal(enabled, icx); });
    // render attaches the key listener only while vim_enabled_ is set, so the element has to be
    // built again. No ModeChanged is emitted here.
    cx.notify();
}

void CodeEditor::on_key_down(const ui::KeyDownEvent& e, ui::Window& window, ui::Context<CodeEditor>& cx) {
    // Both values are taken before handle_key, which can change them; the comparisons below depend
    // on that.
    const VimMode before = vim.mode;
    const bool line_before = vim.command_line.has_value();
    const bool handled = vim.handle_key(cx.app(), input, e.keystroke);
    if (handled) {
        window.stop_propagation();
    } else if (insert_before_frame_ && vim.mode == VimMode::Insert) {
        // Keys typed before the input's Insert-mode frame are typed here, so
        // a fast "ihello" keeps its h and "o" then Enter its line break.
        if (vim_type_into_input(cx.app(), input, e.keystroke)) window.stop_propagation();
    }
    if (vim.mode != before) {
        // Set on entering Insert mode, cleared on leaving it and by the next render. In a fast
        // "ih", "i" sets it and "h" is typed by the branch above; after a frame the input takes
        // its own keys.
        insert_before_frame_ = vim.mode == VimMode::Insert;
        // The visual modes take their keys like Normal mode: the input types nothing.
        const bool normal = vim.mode != VimMode::Insert;
        cx.app().update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) { c.set_vim_normal(normal, icx); });
        cx.emit(CodeEditorEvent{editor_event::ModeChanged{vim.mode}});
    }
    // The exchange empties the request as it is read, so the next key does not raise it again.
    if (std::optional<SearchRequest> r = std::exchange(vim.search_request, std::nullopt)) {
        switch (r->kind) {
            case SearchRequest::Kind::OpenSearch: cx.emit(CodeEditorEvent{editor_event::OpenSearch{}}); break;
            case SearchRequest::Kind::FindNext: cx.emit(CodeEditorEvent{editor_event::FindNext{true}}); break;
            case SearchRequest::Kind::FindPrevious: cx.emit(CodeEditorEvent{editor_event::FindNext{false}}); break;
            case SearchRequest::Kind::SearchWord:
                cx.emit(CodeEditorEvent{editor_event::SearchWord{std::move(r->word), r->forward}});
                break;
        }
    }
    if (std::optional<ExCommand> x = std::exchange(vim.ex_request, std::nullopt)) cx.emit(CodeEditorEvent{std::move(*x)});
    // Checking the earlier state as well covers the key that closes the command line, so the owner
    // hears of that too.
    if (line_before || vim.command_line) cx.emit(CodeEditorEvent{editor_event::CommandLineChanged{}});
}

ui::AnyElement CodeEditor::render(ui::Window&, ui::Context<CodeEditor>& cx) {
    insert_before_frame_ = false;
    if (!vim_enabled_) return ui::div().id("code-editor").size_full().child(ui::view(input)).into_any();
    const ui::WeakEntity<CodeEditor> self = cx.weak_entity();
    return ui::div()
        .id("code-editor")
        .size_full()
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& app) {
            self.update(app, [&](CodeEditor& ed, ui::Context<CodeEditor>& ecx) { ed.on_key_down(e, w, ecx); });
        })
        .child(ui::view(input))
        .into_any();
}

}  // namespace code_editor
