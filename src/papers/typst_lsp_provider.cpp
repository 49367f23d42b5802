/*
 * Connects a Paper's code input to the Typst language functions through one shared PaperLspState.
 * attach fills the state with package folders and the current resource files, registers it as a
 * resource consumer and has install give it to the editor's callbacks. Completion, hover and
 * definition each keep the shared pointer, so files set on the state later reach them without
 * another install.
 */
#include "src/papers/typst_lsp_provider.h"

#include "lsp-util/position.h"
#include "src/app/app_state.h"
#include "src/macros/editor_items.h"

namespace vantorix::typst_lsp_provider {

using typst_doc::ide::PaperLspState;

void install(widgets::CodeInput& input, const std::shared_ptr<PaperLspState>& state) {
    input.set_completion_provider([state](const rope::Rope& text, size_t cursor) {
        const std::string t = text.to_string();
        return completion_state(t, cursor, typst_doc::ide::paper_complete(*state, t, cursor));
    });
    input.set_completion_trigger([](std::string_view typed) { return typst_doc::ide::paper_triggers_completion(typed); });
    input.set_hover_provider([state](const rope::Rope& text, size_t offset) -> std::optional<std::string> {
        std::optional<lsp_util::Hover> h = typst_doc::ide::paper_hover(*state, text.to_string(), offset);
        if (!h) return std::nullopt;
        return std::move(h->contents.value);
    });
    // Only the first link is followed. Its line-based positions become byte offsets against the
    // same copy of the text the lookup ran on.
    input.set_definition_provider([state](const rope::Rope& text, size_t cursor) -> std::optional<ui::ByteRange> {
        const std::string t = text.to_string();
        const std::vector<lsp_util::LocationLink> links = typst_doc::ide::paper_definition(*state, t, cursor);
        if (links.empty()) return std::nullopt;
        const lsp_util::Range& r = links.front().target_selection_range;
        return ui::ByteRange{lsp_util::position_to_offset(t, r.start), lsp_util::position_to_offset(t, r.end)};
    });
}

void attach(VantorApp& app, const ui::Entity<TypstTab>& paper, ui::App& ui_app) {
    const std::optional<ui::Entity<widgets::CodeInput>> editor = paper.read().editor;
    // Leaving here, before a state exists, keeps a Paper without an editor out of the resource
    // consumers.
    if (!editor) return;
    auto state = std::make_shared<PaperLspState>();
    state->package_folders = typst_doc::ide::default_package_folders();
    state->set_files(app.resource_files());
    app.papers.resource_consumers.push_back(state);
    editor->update(ui_app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>&) { install(input, state); });
    paper.update(ui_app, [&](TypstTab& t, ui::Context<TypstTab>&) { t.lsp = state; });
}

}  // namespace vantorix::typst_lsp_provider
