/*
 * Decodes UTF-8 text one scalar at a time, scales each scalar's advance from font units to pixels
 * and adds them up. A caller builds a font from a style's attributes, has FontIdCache turn it into
 * an id and passes that id to the measuring loop. The id cache and the table of ASCII advances
 * both fill on first use, so repeated cells cost few calls to the text system.
 */
#include "datatable/render/text_measure.h"

#include "datatable/render/cell_style.h"

#include <cmath>
#include <limits>

namespace datatable::render {

namespace {

// The next scalar of UTF-8 text from `i`; a broken sequence reads as one
// U+FFFD per byte.
char32_t next_scalar(std::string_view s, size_t& i) {
    // `i` must lie inside `s`; it moves on by at least one byte, so a loop over the text ends.
    const auto b = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    if (b < 0x80) {
        ++i;
        return b;
    }
    int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    for (int k = 1; k <= n; ++k)
        if (!cont(static_cast<size_t>(k))) n = -1;
    if (n < 0) {
        ++i;
        return 0xFFFD;
    }
    // The lead byte keeps 5, 4 or 3 bits for n = 1, 2 or 3. E2 82 AC gives 0x2, then 0x82, then
    // 0x20AC.
    char32_t c = b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<size_t>(n) + 1;
    return c;
}

}  // namespace

ui::Font font_for_style(const sheetcore::Font* font, std::string_view default_family) {
    ui::Font out;
    out.family = font && font->family && *font->family ? **font->family : std::string(default_family);
    out.weight = font && font->bold ? 700 : 400;
    out.italic = font && font->italic;
    return out;
}

float measure_text_width(std::string_view text, uint32_t font_id, TextMetrics& metrics, float size) {
    float width = 0.0f;
    const float per_unit = [&] {
        const float upem = metrics.units_per_em(font_id);
        return upem > 0.0f ? size / upem : 0.0f;
    }();
    for (size_t i = 0; i < text.size();) {
        const char32_t ch = next_scalar(text, i);
        const std::optional<float> advance = per_unit > 0.0f ? metrics.char_advance(font_id, ch) : std::nullopt;
        width += advance ? *advance * per_unit : size;
    }
    return width;
}

std::optional<float> UiTextMetrics::char_advance(uint32_t font_id, char32_t ch) {
    if (ch >= 128) return TextMetrics::char_advance(font_id, ch);
    if (font_id >= ascii_.size()) {
        std::array<float, 128> unread;
        unread.fill(std::numeric_limits<float>::quiet_NaN());
        ascii_.resize(font_id + 1, unread);
    }
    float& slot = ascii_[font_id][ch];
    // A missing advance is stored as -1, so it too is asked for once.
    if (std::isnan(slot)) slot = TextMetrics::char_advance(font_id, ch).value_or(-1.0f);
    return slot < 0.0f ? std::nullopt : std::optional<float>(slot);
}

uint32_t FontIdCache::id(const ui::Font& font, TextMetrics& metrics) {
    if (last_ && last_->first == font) return last_->second;
    std::string key = font.family;
    key += '|';
    key += std::to_string(font.weight);
    key += font.italic ? "|i" : "|n";
    uint32_t id;
    // Keys look like "Arial|700|i"; the metrics are not part of them, so one cache must serve one
    // TextMetrics.
    if (auto it = ids_.find(key); it != ids_.end()) {
        id = it->second;
    } else {
        id = metrics.resolve_font(font);
        ids_.emplace(std::move(key), id);
    }
    last_.emplace(font, id);
    return id;
}

sheetcore::SharedText resolve_cell_number_format(uint64_t row, uint64_t col, const SheetFormat& format) {
    return resolve_cell_style(row, col, format);
}

}  // namespace datatable::render
