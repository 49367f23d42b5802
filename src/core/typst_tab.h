// A Paper tab's object: the Typst source of the Paper. Its editor, preview
// compilation and export hang off this entity as they arrive; tabs, the
// Paper listings and the collaboration texts read the source from here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "code-editor/code_editor.h"
#include "platform/ui/app.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll.h"
#include "platform/widgets/code_input.h"
#include "typst-doc/paper_world.h"

namespace typst_doc {
struct CompiledPaper;
namespace ide {
struct PaperLspState;
}
}

namespace vantorix {

// The preview's context menu, opened by a right press on a page: what
// "Jump to Source", "Jump to Definition" and "Open Link" lead to (each
// taken when the menu opened), the page and where on it, as fractions.
struct PreviewContextMenu {
    std::optional<std::pair<size_t, size_t>> source_range;
    std::optional<std::pair<size_t, size_t>> definition_range;
    std::optional<std::string> link;
    uint64_t page = 0;
    float x = 0, y = 0;
};

struct TypstTab {
    std::string text;
    // The pages of the last successful compile, as SVG texts: the slides of
    // a presentation.
    std::vector<std::string> pages;

    // The Paper view's state (papers/render_paper_view.h): the editor made
    // when the tab is first drawn (its edits become `text`), which panes
    // show, the export menu, the compile state and the editor's share of
    // the body while both panes show.
    std::optional<ui::Entity<widgets::CodeInput>> editor;
    // The code editor (with its vim layer) whose input `editor` is, and the
    // monospace family it was made with: the font size, vim keys and
    // family are the settings of the moment the editor was made.
    std::optional<ui::Entity<code_editor::CodeEditor>> code_editor;
    ui::Subscription code_editor_events;
    std::string editor_font_family = "Source Code Pro";
    ui::Subscription editor_events;
    // The editor's language service state (papers/typst_lsp_provider.h),
    // shared with the editor's providers.
    std::shared_ptr<typst_doc::ide::PaperLspState> lsp;
    bool show_editor = true;
    bool show_preview = true;
    bool export_menu_open = false;
    // Closed by every successful compile.
    std::optional<PreviewContextMenu> context_menu;
    bool compiling = false;
    std::optional<std::string> error;
    float split_ratio = 0.5f;

    // The preview (papers/paper_refresh.h): the pending debounced refresh
    // (dropping it cancels it), the last compile's messages in the Paper's
    // own byte positions, the pages' images, the document, prelude length
    // and source of the last successful compile, and how many successful
    // compiles were stored.
    ui::Task<void> refresh_task;
    std::vector<typst_doc::PaperDiagnostic> diagnostics;
    std::vector<ui::Image> page_images;
    // Why a page of `page_images` is empty, at its place; the preview says
    // so on the page rather than showing it blank.
    std::vector<std::string> page_image_errors;
    std::shared_ptr<const typst_doc::CompiledPaper> compiled;
    size_t prelude_len = 0;
    std::string compiled_text;
    uint64_t compile_count = 0;
    // Every refresh takes the next compile number; the outcome shown is
    // that of `shown_compile`, and an outcome older than it is dropped.
    uint64_t compile_counter = 0;
    uint64_t shown_compile = 0;
    // The sheets the last prelude drew data from.
    std::vector<std::string> referenced_sheets;
    ui::ScrollHandle preview_scroll;
    // The Paper split's drag: pointer x and the ratio at the press.
    struct DividerDrag {
        float grab_x = 0;
        float grab_ratio = 0.5f;
    };
    std::optional<DividerDrag> divider_drag;
    // A press on the preview before the page text of `compiled` was made
    // (the first press on the pages of a compile): the newest press waits
    // here, its button, page and place as fractions, while the text is made
    // off the UI thread (`page_text_task`), and is carried out when it comes.
    struct WaitingPress {
        bool right = false;
        size_t page = 0;
        float x = 0, y = 0;
    };
    std::optional<WaitingPress> waiting_press;
    ui::Task<void> page_text_task;

    static TypstTab create(ui::Context<TypstTab>&) { return TypstTab{}; }
};

}  // namespace vantorix
