// The Papers' member group of the root object (`VantorApp::papers`): the
// window's Paper compiler, the Papers waiting for a tab, the compile, export
// and formatter services, the language service states that every
// resource broadcast refills, and the running presentation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/focus.h"
#include "src/core/typst_tab.h"
#include "src/papers/paper_refresh.h"
#include "src/papers/typst_embed.h"
#include "typst-doc/paper_compiler.h"

namespace typst_doc::ide {
struct PaperLspState;
}

namespace vantorix {

// A Paper that needs a tab (a loaded project's, made at once by the open):
// `open_queued_papers` makes it, in the active pane or, opened as closed,
// among the closed tabs; the root view's frame opens any still waiting.
struct QueuedPaper {
    std::string name;
    std::string source;
    // Its folder in the project tree, empty at the top.
    std::string folder;
    float split_ratio = 0.5f;
    bool open_as_closed = false;
};

// A running presentation of a Paper.
struct Presentation {
    ui::Entity<TypstTab> paper;
    // The current slide, 0 for the first.
    uint64_t slide_index = 0;
    // Starting it switched the window to full screen; leaving undoes only that.
    bool entered_fullscreen = false;
    // The overlay's focus, so that the "Presentation" keys reach it.
    ui::FocusHandle focus;
    // The element that held the keyboard when the presentation started (the
    // Paper's editor, say); it gets it back on leaving (0: none did).
    ui::FocusId focus_before = 0;
};

// What the Papers last saw of a sheet beside its texts: the name of its tab
// and what its ranges depend on (typst_embed.h).
struct DrawnSheet {
    std::string name;
    typst_embed::SheetLook look;
};

struct PaperState {
    // The Paper compiler's helper process, started by the first compile
    // (app_papers.cpp); stopped and reaped when the window and every compile
    // still holding it have let it go.
    std::shared_ptr<typst_doc::PaperCompiler> paper_compiler;
    // Papers the next frame gives tabs (app_render.cpp), in project order.
    std::vector<QueuedPaper> queued_papers;
    // The compile, PDF export and formatter behind the preview, the export
    // and Format (paper_refresh.cpp; fakes in tests).
    PaperServices paper_services;
    // The Paper editors' language service states, whose file maps every
    // resource broadcast refills (project/app_resources.cpp); dead ones
    // leave at the next broadcast.
    std::vector<std::weak_ptr<typst_doc::ide::PaperLspState>> resource_consumers;
    // The Paper being presented (present.h); none while no presentation runs.
    std::optional<Presentation> presentation;
    // Per sheet id, what the Papers last saw of the sheet beside its texts.
    std::unordered_map<uint64_t, DrawnSheet> drawn_sheets;
};

}  // namespace vantorix
