// A Paper tab's object: the Typst source of the Paper. Its editor, preview
// compilation and export hang off this entity as they arrive; tabs, the
// Paper listings and the collaboration texts read the source from here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/widgets/code_input.h"

namespace vantorix {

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
    ui::Subscription editor_events;
    bool show_editor = true;
    bool show_preview = true;
    bool export_menu_open = false;
    bool compiling = false;
    std::optional<std::string> compile_error;
    float split_ratio = 0.5f;

    static TypstTab create(ui::Context<TypstTab>&) { return TypstTab{}; }
};

}  // namespace vantorix
