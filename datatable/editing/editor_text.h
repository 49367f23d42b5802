// The in-cell editor's text geometry: the font a cell's text is shaped in,
// and the caret offset nearest to a horizontal position on its line.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace datatable {

// The cell's font: `family`, else the configured cell font, else
// ".SystemUIFont"; weight 700 when bold, italic when italic.
ui::Font cell_font(const std::optional<std::string>& family, bool bold, bool italic, ui::App& app);

// The buffer as the editor's one line paints it: a line break shows as a
// blank, so it is shaped as one (of the same byte, so offsets stay).
std::string editor_line_text(std::string_view text);

// The caret boundary (a byte offset) nearest to `x` px from the line's
// left edge, `text` shaped in `font` at `font_size`: 0 at or before the
// start, the length at or past the end, else the nearer of the character
// boundaries around x (the earlier one on a tie). A text holding letters
// written right to left takes the boundary drawn nearest to x.
size_t index_for_x(std::string_view text, const ui::Font& font, float font_size, float x, ui::TextSystem& ts);

}  // namespace datatable
