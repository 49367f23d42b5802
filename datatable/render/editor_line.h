// The in-cell editor's line, drawn in place of the edited cell's text: the
// buffer in formula colours, the selection behind it, a one-pixel caret,
// and the presses and drags that place the caret. Painting it records the
// caret rectangle and the line's origin on the sheet and, while the grid
// has focus, registers the sheet as the window's text-input handler.
#pragma once

#include "datatable/editing/edit_state.h"
#include "formula/lsp.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/focus.h"
#include "platform/ui/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;

// The editor line's colours: text outside any token, function names,
// operators and other tokens, literals, the selection, the caret and the
// ghost text.
struct EditorColors {
    ui::Hsla text, function, plain, literal, selection, caret, ghost;
};

struct EditorLine {
    std::string text;
    uint64_t cursor = 0;  // a cursor past the end acts as the end
    std::optional<std::pair<uint64_t, uint64_t>> selection;  // start <= end
    // The formula's tokens (none for a literal) and the reference palette.
    std::vector<formula::lsp::HighlightSegment> spans;
    std::vector<ui::Hsla> palette;
    float font_size = 12;
    ui::Font font;  // cell_font of the edited cell
    EditorColors colors;
    bool caret_visible = true;
    // The inline completion Tab would insert at the caret; it is drawn
    // there, and the text after the caret stands right of it.
    std::string ghost;
    // Without a sheet: no pointer handlers, nothing recorded or registered.
    std::optional<ui::WeakEntity<DataTable>> sheet;
    ui::FocusHandle focus;
};

// The coloured runs of the text as highlights: gaps in `text`, functions,
// literals, the tail in red, references in their palette slot, the rest
// in `plain`.
std::vector<ui::TextHighlight> editor_highlights(const EditorLine& line);

ui::AnyElement render_cell_editor_line(EditorLine line);

// The selection's rectangle over the line box `bounds` (x from the
// shaped line), and the caret's, 1 px wide at a whole pixel.
// A selection after the caret stands right of the ghost text, which is
// `ghost_width` wide (0 without one).
ui::Bounds selection_highlight_bounds(const ui::Bounds& bounds, const ui::ShapedLine& line, size_t start, size_t end,
                                      size_t cursor = 0, float ghost_width = 0);
ui::Bounds caret_bounds_for(const ui::Bounds& bounds, const ui::ShapedLine& line, size_t cursor);

}  // namespace datatable
