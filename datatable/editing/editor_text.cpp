#include "datatable/editing/editor_text.h"

#include "configs/config_global.h"
#include "datatable/editing/caret.h"

namespace datatable {

ui::Font cell_font(const std::optional<std::string>& family, bool bold, bool italic, ui::App& app) {
    ui::Font font;
    if (family && !family->empty()) font.family = *family;
    else if (app.has_global<configs::Config>() && configs::current_config(app).typography.font_family &&
             !configs::current_config(app).typography.font_family->empty())
        font.family = *configs::current_config(app).typography.font_family;
    else font.family = ".SystemUIFont";
    font.weight = bold ? 700 : 400;
    font.italic = italic;
    return font;
}

size_t index_for_x(std::string_view text, const ui::Font& font, float font_size, float x, ui::TextSystem& ts) {
    if (x <= 0 || text.empty()) return 0;
    ui::TextRun run;
    run.font = font;
    run.len = text.size();
    const ui::ShapedLine line = ts.shape_line(text, font_size, run);
    if (x >= line.width()) return text.size();
    // The boundaries before each character and the end, in order: the
    // first at or right of x and the one before it compete.
    // A cluster (an emoji with its skin tone, a flag, a letter and its
    // accent) is one character here, as for the caret keys.
    size_t prev = 0;
    float prev_x = 0;
    for (const size_t i : cluster_ends(text)) {
        const float left = i == text.size() ? line.width() : line.x_for_index(i);
        if (left >= x) return left - x < x - prev_x ? i : prev;
        prev = i;
        prev_x = left;
    }
    return text.size();
}

}  // namespace datatable
