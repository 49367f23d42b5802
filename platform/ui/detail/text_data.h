// Private to the UI layer: the Qt side of a shaped line, shared by the text
// system and the painter.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <memory>
#include <string>

#include "platform/ui/text.h"

namespace ui::detail {

struct ShapedLineData {
    uint64_t id = 0;  // unique per shaping, for caches of painted lines
    std::string text;
    Utf16Offsets offsets{std::string_view()};
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;
    float underline_position = 0;
    float line_thickness = 1;
    std::unique_ptr<QTextLayout> layout;
    QList<QGlyphRun> glyph_runs;  // positions relative to the baseline origin
};

QFont make_qfont(const Font& font, float font_size, const std::string& resolved_family);

}  // namespace ui::detail
