// Other writers' carets over a Paper's editor: which collaborators are on
// this Paper, and their carets, selections and name tags painted over the
// editor's text once it is laid out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "src/collab/collab_presence.h"

namespace ui {
class FrameCx;
}
namespace widgets {
class CodeInput;
}

namespace vantorix {

struct RemoteCaret {
    std::string name;
    ui::Hsla color;
    size_t caret = 0;
    // Equal to `caret` when the collaborator selects nothing.
    size_t anchor = 0;
};

// The session's remote peers that are active and editing the Paper named
// `paper`, in list order, coloured from `palette` (index modulo its size;
// an empty palette gives nothing). Never this window's own peer.
std::vector<RemoteCaret> paper_remote_carets(const CollabSession& session, const std::string& paper,
                                             const std::vector<ui::Hsla>& palette);

// Paints each caret where the editor laid out its offset: the selection at
// 15 % of the colour, a 2 px bar one line high, and above it a 13 px tag
// with the name in white at 9 px. Offsets the editor did not lay out are
// skipped.
void paint_remote_carets(const widgets::CodeInput& editor, ui::FrameCx& fx, const std::vector<RemoteCaret>& carets);

}  // namespace vantorix
