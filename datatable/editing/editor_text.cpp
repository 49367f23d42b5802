#include "datatable/editing/editor_text.h"

#include "configs/config_global.h"
#include "datatable/editing/caret.h"
#include "platform/core/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

// Whether the text holds a letter written right to left (Hebrew, Arabic).
bool has_right_to_left(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto [cp, len] = platform::decode_utf8(text.substr(i));
        i += std::max<size_t>(len, 1);
        const UCharDirection d = u_charDirection(static_cast<UChar32>(cp));
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_RIGHT_TO_LEFT_EMBEDDING ||
            d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_RIGHT_TO_LEFT_ISOLATE)
            return true;
    }
    return false;
}

}  // namespace

std::string editor_line_text(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

size_t index_for_x(std::string_view text, const ui::Font& font, float font_size, float x, ui::TextSystem& ts) {
    if (text.empty()) return 0;
    ui::TextRun run;
    run.font = font;
    run.len = text.size();
    const ui::ShapedLine line = ts.shape_line(editor_line_text(text), font_size, run);
    // A cluster (an emoji with its skin tone, a flag, a letter and its
    // accent) is one character here, as for the caret keys.
    const std::vector<size_t> ends = cluster_ends(text);
    // Right-to-left letters run from the right: the boundaries do not grow
    // with x, and the one drawn nearest to x is taken.
    if (has_right_to_left(text)) {
        size_t best = 0;
        float best_d = std::fabs(line.x_for_index(0) - x);
        for (const size_t i : ends) {
            const float d = std::fabs(line.x_for_index(i) - x);
            if (d < best_d) best = i, best_d = d;
        }
        return best;
    }
    if (x <= 0) return 0;
    if (x >= line.width()) return text.size();
    // The boundaries before each character and the end, in order: the
    // first at or right of x and the one before it compete.
    size_t prev = 0;
    float prev_x = 0;
    for (const size_t i : ends) {
        const float left = i == text.size() ? line.width() : line.x_for_index(i);
        if (left >= x) return left - x < x - prev_x ? i : prev;
        prev = i;
        prev_x = left;
    }
    return text.size();
}

}  // namespace datatable
