// The Paper editor's language service on its code input: completion (the
// live-data snippets with the Typst items), the trigger test and hover,
// all over one state per editor that the application's resource broadcasts
// keep supplied with the project's files.
#pragma once

#include <memory>

#include "platform/ui/app.h"
#include "platform/widgets/code_input.h"
#include "src/core/typst_tab.h"
#include "typst-doc/ide/paper_language.h"

namespace vantorix {

class VantorApp;

namespace typst_lsp_provider {

// A new state, its files taken from the application's resources, added to
// the application's resource consumers and put into the editor's
// completion and hover slots (replacing what was there); kept in the tab.
void attach(VantorApp& app, const ui::Entity<TypstTab>& paper, ui::App& ui_app);

// The providers alone, over a given state.
void install(widgets::CodeInput& input, const std::shared_ptr<typst_doc::ide::PaperLspState>& state);

}  // namespace typst_lsp_provider

}  // namespace vantorix
