// The vim help card: the grid's vim key bindings as a fixed 340 px reference
// right of the pane area, in eight sections; "vim-help-close" hides it, and
// its body keeps its scroll position while hidden.
#pragma once

#include "datatable/keys/vim.h"

#include <cstddef>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// The card shows the grid's own vim reference.
using VimHelpRow = datatable::VimReferenceRow;
using VimHelpSection = datatable::VimReferenceSection;

// The card's table, in the order shown.
const std::vector<VimHelpSection>& vim_help_sections();

ui::AnyElement render_vim_help(VantorApp& state, ui::Context<VantorApp>& cx, const Palette& p);

}  // namespace vantorix
