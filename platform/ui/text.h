// Text of the UI layer: font registration and family resolution, shaped
// lines (width, x of a byte index, byte index of an x, glyphs, runs with
// colours and decorations), wrapping, elision with "…", font metrics, and a
// cache of shaped lines kept across frames.
//
// Text offsets are UTF-8 byte offsets everywhere in this API; the conversion
// to and from the shaping engine's UTF-16 lives in text.cpp alone.
//
// The TextSystem belongs to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/style.h"

namespace ui {

struct Font {
    std::string family = "Inter";
    uint16_t weight = 400;
    bool italic = false;

    friend bool operator==(const Font& a, const Font& b) = default;
};

// A stretch of `len` bytes drawn in one font, colour and decoration.
struct TextRun {
    size_t len = 0;
    Font font;
    Hsla color = black();
    std::optional<Hsla> background;
    std::optional<Decoration> underline;
    std::optional<Decoration> strikethrough;

    friend bool operator==(const TextRun& a, const TextRun& b) = default;
};

struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float x_height = 0;
    float underline_position = 0;  // below the baseline
    float line_thickness = 1;
};

struct ShapedGlyph {
    uint32_t id = 0;
    Point position;  // relative to the line origin on the baseline
};

namespace detail {
struct ShapedLineData;
}

// One line of shaped text. Cheap to copy; the shaping result is shared.
class ShapedLine {
public:
    ShapedLine() = default;

    const std::string& text() const;
    size_t len() const { return text().size(); }
    float font_size() const;
    float width() const;
    float ascent() const;
    float descent() const;
    // The x offset of the caret before byte `index` (clamped to the text).
    float x_for_index(size_t index) const;
    // The byte index of the caret boundary nearest to `x`.
    size_t index_for_x(float x) const;
    // The byte index of the character under `x`, or nullopt past either end.
    std::optional<size_t> index_at_x(float x) const;
    std::vector<ShapedGlyph> glyphs() const;
    const std::vector<TextRun>& runs() const;
    bool empty() const { return !data_; }

    const detail::ShapedLineData* data() const { return data_.get(); }

private:
    friend class TextSystem;
    std::shared_ptr<const detail::ShapedLineData> data_;
    // Shared, so copies of a line are cheap.
    std::shared_ptr<const std::vector<TextRun>> runs_;
};

// Text wrapped into lines of at most a given width.
struct WrappedText {
    std::vector<ShapedLine> lines;
    // Byte offset in the source text where each line starts.
    std::vector<size_t> line_starts;
    float width = 0;  // the widest line
};

class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Registers a font file (TrueType, OpenType) for the whole process.
    platform::Result<void> add_font_file(const std::string& path);
    platform::Result<void> add_font_data(std::string_view bytes);
    // Registers fonts compiled into the program, in order, without copying
    // them: the bytes must outlive the process's text system. Stops at the
    // first font Qt refuses (the fonts before it stay registered).
    platform::Result<void> add_static_fonts(std::span<const std::string_view> fonts);
    // The installed family that serves `family`: itself when installed
    // (compared without regard to case), the system monospace family for
    // "monospace" and monospace families that are missing, else Inter, else
    // the platform default.
    std::string resolve_family(std::string_view family);
    // Whether `family` is installed as named.
    bool has_family(std::string_view family);
    // The names of the installed font families (the registered ones
    // included), sorted by byte order, each once.
    std::vector<std::string> font_families();
    // The public list of installed font families that pickers offer: the
    // same names in the same order (registered fonts included).
    std::vector<std::string> font_names() { return font_families(); }

    FontMetrics metrics(const Font& font, float font_size);

    // Shapes one line. Runs cover the text from its start; a text longer than
    // the runs continues in the last run's style; no runs means `base`.
    ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);
    ShapedLine shape_line(std::string_view text, float font_size, const TextRun& base) {
        return shape_line(text, font_size, std::span<const TextRun>(&base, 1));
    }
    // The advance width of `text` set on one line in `font`.
    float line_width(std::string_view text, const Font& font, float font_size) {
        TextRun run;
        run.font = font;
        return shape_line(text, font_size, run).width();
    }

    // Breaks at word boundaries (inside a word only when it alone is wider
    // than `width`) and at "\n"; `max_lines` 0 is no limit.
    WrappedText wrap(std::string_view text, float font_size, std::span<const TextRun> runs, float width,
                     uint32_t max_lines = 0);
    // The width of the widest word (the smallest width the text takes
    // without breaking inside a word), cached like shaped lines.
    float min_content_width(std::string_view text, float font_size, std::span<const TextRun> runs);
    // The line cut to `width` with "…" at the end; the line itself when it
    // fits.
    ShapedLine elide(std::string_view text, float font_size, std::span<const TextRun> runs, float width);

    // Measuring without shaping: a font resolved once to an id (the same
    // font gives the same id for the life of the text system), the glyph of
    // one character in it (none when the font lacks it), a glyph's
    // horizontal advance in font units and the font's units per em.
    uint32_t font_id(const Font& font);
    std::optional<uint32_t> glyph_for_char(uint32_t font_id, char32_t ch);
    std::optional<float> glyph_advance(uint32_t font_id, uint32_t glyph);
    float units_per_em(uint32_t font_id);

    // Drops the shaped lines that were not used since the previous call.
    void end_frame();
    size_t cached_lines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Byte offsets of UTF-8 text against the UTF-16 code units of the same text.
class Utf16Offsets {
public:
    explicit Utf16Offsets(std::string_view utf8);
    size_t utf16_len() const { return utf16_len_; }
    size_t to_utf16(size_t byte) const;
    // The byte offset of a UTF-16 offset; offsets inside a character map to
    // the character's start.
    size_t to_utf8(size_t utf16) const;
    // The same, except that an offset inside a surrogate pair lands after
    // its character (the input-method convention).
    size_t to_utf8_after(size_t utf16) const;

private:
    bool ascii_ = true;
    size_t byte_len_ = 0;
    size_t utf16_len_ = 0;
    std::vector<uint32_t> byte_to_u16_;  // byte_len + 1 entries, when not ASCII
    std::vector<uint32_t> u16_to_byte_;  // utf16_len + 1 entries, when not ASCII
};

}  // namespace ui
