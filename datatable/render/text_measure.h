// Measuring a cell's text as the grid paints it, without shaping: the font
// a style's attributes give, one advance per character from the font's
// glyph metrics, and the number-format code a cell shows under. The grid's
// painters and the automatic column width share these, so a fitted column
// is as wide as its painted text.
#pragma once

#include "datatable/model/sheet_format.h"
#include "platform/ui/text.h"
#include "sheetcore/style.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace datatable::render {

// The per-glyph metrics measuring needs; the UI's text system serves them
// (UiTextMetrics), tests give fixed ones.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual uint32_t resolve_font(const ui::Font& font) = 0;
    virtual std::optional<uint32_t> glyph_for_char(uint32_t font_id, char32_t ch) = 0;
    // In font units; none when the advance cannot be read.
    virtual std::optional<float> glyph_advance(uint32_t font_id, uint32_t glyph) = 0;
    virtual float units_per_em(uint32_t font_id) = 0;
    // The advance of a character in font units: its glyph's, none when the
    // font lacks it or the advance cannot be read.
    virtual std::optional<float> char_advance(uint32_t font_id, char32_t ch) {
        const auto glyph = glyph_for_char(font_id, ch);
        return glyph ? glyph_advance(font_id, *glyph) : std::nullopt;
    }
};

class UiTextMetrics final : public TextMetrics {
public:
    explicit UiTextMetrics(ui::TextSystem& text) : text_(text) {}
    uint32_t resolve_font(const ui::Font& font) override { return text_.font_id(font); }
    std::optional<uint32_t> glyph_for_char(uint32_t font_id, char32_t ch) override {
        return text_.glyph_for_char(font_id, ch);
    }
    std::optional<float> glyph_advance(uint32_t font_id, uint32_t glyph) override {
        return text_.glyph_advance(font_id, glyph);
    }
    float units_per_em(uint32_t font_id) override { return text_.units_per_em(font_id); }
    // ASCII advances kept per font, so a column of texts asks the text
    // system once per character it uses.
    std::optional<float> char_advance(uint32_t font_id, char32_t ch) override;

private:
    ui::TextSystem& text_;
    std::vector<std::array<float, 128>> ascii_;  // NaN: not read yet; -1: none
};

// The family the grid paints in when the configuration names none.
inline constexpr const char* kDefaultUiFamily = ".SystemUIFont";

// What the grid keeps free beside a right-aligned number or date: a plain
// sheet's cell insets (0.5 rem on each side at the window's 16 px rem), a
// data set's 24 px. A number wider than its column less this is shown
// from its start, and a General one with fewer decimals.
inline constexpr float kSheetNumberMargin = 16;
inline constexpr float kDataSetNumberMargin = 24;

// The UI font of a style's font record (none: the defaults), in
// `default_family` unless the record names one; weight 700 when bold.
ui::Font font_for_style(const sheetcore::Font* font, std::string_view default_family);

// The width in px of `text` in the font at `size`: the sum of each
// character's advance scaled by size / units per em; a character the font
// lacks (or whose advance cannot be read) counts as `size` wide. 0 for "".
float measure_text_width(std::string_view text, uint32_t font_id, TextMetrics& metrics, float size);

// A font-id cache for one measuring run: each distinct font resolved once.
class FontIdCache {
public:
    uint32_t id(const ui::Font& font, TextMetrics& metrics);

private:
    std::unordered_map<std::string, uint32_t> ids_;
    // Neighbouring cells mostly share a font: the last one answers first.
    std::optional<std::pair<ui::Font, uint32_t>> last_;
};

// The number-format code that applies to a cell (cell, column, row style;
// "General" without one or for an id past the interned styles).
sheetcore::SharedText resolve_cell_number_format(uint64_t row, uint64_t col, const SheetFormat& format);

}  // namespace datatable::render
