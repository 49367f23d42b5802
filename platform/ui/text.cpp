// The text system on Qt's shaping engine (QTextLayout). Shaped lines are
// cached by text, size and fonts; colours and decorations are not part of the
// key, so restyled text reuses its shaping.
#include "platform/ui/text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextOption>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <array>
#include <atomic>
#include <cctype>
#include <unordered_map>

#include "platform/ui/detail/text_data.h"

namespace ui {
namespace detail {

namespace {
// Turns UTF-8 text with font runs into shaped lines through Qt, and answers caret, glyph and font
// questions about them. Callers speak in byte offsets while Qt counts UTF-16 units, so
// Utf16Offsets translates at the border. shape_line is the centre: wrap, elide and
// min_content_width cut the text, cut the runs to match, and shape the pieces through it. Their
// results are cached under binary keys and stamped with the current frame, and end_frame drops
// what the frame did not use. Fonts are also resolved to numeric ids for measuring single glyphs.
float logical_dpi() {
    static float dpi = [] {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (QScreen* s = app->primaryScreen()) return static_cast<float>(s->logicalDotsPerInchY());
        return 96.0f;
    }();
    return dpi;
}
}  // namespace

// Builds the Qt font that both shaping and measuring use, so their sizes agree. The family must
// already be resolved, as this function does no fallback of its own.
QFont make_qfont(const Font& font, float font_size, const std::string& resolved_family) {
    QFont f(QString::fromStdString(resolved_family));
    // QFont takes fractional sizes only in points.
    f.setPointSizeF(std::max(0.5f, font_size) * 72.0f / logical_dpi());
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.weight, 100, 900)));
    f.setItalic(font.italic);
    // Hinting would round advances to the pixel grid, and a line's width would then no longer
    // scale evenly with its font size.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// UTF-8 / UTF-16 offsets

Utf16Offsets::Utf16Offsets(std::string_view s) : byte_len_(s.size()) {
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii_ = false;
            break;
        }
    // In pure ASCII a byte is a unit, so both tables stay empty and the lookups return their
    // argument.
    if (ascii_) {
        utf16_len_ = s.size();
        return;
    }
    byte_to_u16_.assign(s.size() + 1, 0);
    u16_to_byte_.reserve(s.size() + 1);
    size_t i = 0;
    uint32_t u = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = 1;
        if (c >= 0xF0 && c <= 0xF4) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC2 && c < 0xE0) n = 2;
        // A truncated or malformed sequence counts byte by byte, as the
        // decoder replaces each such byte with U+FFFD.
        if (n > 1) {
            // This length check comes first, so the loop over the continuation bytes cannot read
            // past the end.
            if (i + n > s.size()) n = 1;
            else
                for (size_t k = 1; k < n; ++k)
                    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                        n = 1;
                        break;
                    }
        }
        // Characters of four bytes lie above U+FFFF and take a surrogate pair, two units. Shorter
        // ones take one.
        uint32_t units = n == 4 ? 2 : 1;
        for (size_t k = 0; k < n; ++k) byte_to_u16_[i + k] = u;
        // Both halves of a pair get the same byte offset. to_utf8_after relies on these equal
        // neighbours to recognise the second half.
        for (uint32_t k = 0; k < units; ++k) u16_to_byte_.push_back(static_cast<uint32_t>(i));
        u += units;
        i += n;
    }
    // The extra entry in each table makes the end of the text a valid offset, since a caret can
    // stand behind the last character.
    byte_to_u16_[s.size()] = u;
    u16_to_byte_.push_back(static_cast<uint32_t>(s.size()));
    utf16_len_ = u;
}

size_t Utf16Offsets::to_utf16(size_t byte) const {
    // Offsets past the end are clamped to it, so a caller may pass any number without reading
    // outside the table.
    byte = std::min(byte, byte_len_);
    return ascii_ ? byte : byte_to_u16_[byte];
}

size_t Utf16Offsets::to_utf8(size_t u16) const {
    u16 = std::min(u16, utf16_len_);
    return ascii_ ? u16 : u16_to_byte_[u16];
}

// Like to_utf8, but a unit inside a surrogate pair rounds up to the character's end instead of
// down to its start. For U+1F600 followed by "b" the table is 0, 0, 4, 5, so unit 1 gives byte 4.
// The test against utf16_len_ keeps the read at u16 + 1 within the table.
size_t Utf16Offsets::to_utf8_after(size_t u16) const {
    u16 = std::min(u16, utf16_len_);
    if (ascii_) return u16;
    if (u16 > 0 && u16 < utf16_len_ && u16_to_byte_[u16] == u16_to_byte_[u16 - 1]) return u16_to_byte_[u16 + 1];
    return u16_to_byte_[u16];
}

// ---------------------------------------------------------------------------
// ShapedLine

namespace {
// text() returns a reference, so a line without data needs a string that outlives the call.
const std::string kEmpty;
}

const std::vector<TextRun>& ShapedLine::runs() const {
    static const std::vector<TextRun> kNone;
    return runs_ ? *runs_ : kNone;
}

const std::string& ShapedLine::text() const { return data_ ? data_->text : kEmpty; }
float ShapedLine::font_size() const { return data_ ? data_->font_size : 0; }
float ShapedLine::width() const { return data_ ? data_->width : 0; }
float ShapedLine::ascent() const { return data_ ? data_->ascent : 0; }
float ShapedLine::descent() const { return data_ ? data_->descent : 0; }

// Returns the caret position in front of the character holding the byte, measured from the line's
// left end. A default-constructed line has no layout and gives 0.
float ShapedLine::x_for_index(size_t index) const {
    if (!data_ || !data_->layout) return 0;
    QTextLine line = data_->layout->lineAt(0);
    return static_cast<float>(line.cursorToX(static_cast<int>(data_->offsets.to_utf16(index))));
}

// Gives the caret position nearest to x, as a click in text needs: past the middle of a character
// it returns the offset after it. Positions left or right of the line give its first or last
// offset.
size_t ShapedLine::index_for_x(float x) const {
    if (!data_ || !data_->layout) return 0;
    QTextLine line = data_->layout->lineAt(0);
    int u = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return data_->offsets.to_utf8(static_cast<size_t>(std::max(0, u)));
}

// Gives the character under x, as hover or hit tests need, with no rounding to the nearer edge.
// The range is half open: x equal to the width is already outside.
std::optional<size_t> ShapedLine::index_at_x(float x) const {
    if (!data_ || !data_->layout || x < 0 || x >= data_->width) return std::nullopt;
    QTextLine line = data_->layout->lineAt(0);
    int u = line.xToCursor(x, QTextLine::CursorOnCharacter);
    return data_->offsets.to_utf8(static_cast<size_t>(std::max(0, u)));
}

// Copies glyph ids and positions out of Qt's runs, which are split by font, so one line can yield
// several. Subtracting the ascent moves y from the top of the line to the baseline: a glyph placed
// at y equal to the ascent gets 0.
std::vector<ShapedGlyph> ShapedLine::glyphs() const {
    std::vector<ShapedGlyph> out;
    if (!data_) return out;
    for (const QGlyphRun& run : data_->glyph_runs) {
        QList<quint32> ids = run.glyphIndexes();
        QList<QPointF> pos = run.positions();
        for (qsizetype i = 0; i < ids.size(); ++i)
            out.push_back({ids[i], {static_cast<float>(pos[i].x()),
                                    static_cast<float>(pos[i].y()) - data_->ascent}});
    }
    return out;
}

// ---------------------------------------------------------------------------
// TextSystem

struct TextSystem::Impl {
    struct Entry {
        // Shared with the ShapedLine objects handed out, so dropping the cache entry does not
        // invalidate a line that a caller still holds.
        std::shared_ptr<const detail::ShapedLineData> data;
        // The last frame that used the entry; end_frame compares it with the frame that is ending.
        uint64_t frame = 0;
    };
    std::unordered_map<std::string, std::string> family_cache;
    std::unordered_map<std::string, Entry> lines;
    std::unordered_map<std::string, FontMetrics> metrics;
    // Line breaks of paragraphs wider than their width, and elided texts,
    // by shaping key and width; both age with the shaped lines.
    struct Breaks {
        std::vector<std::pair<uint32_t, uint32_t>> lines;  // start, length in bytes
        uint64_t frame = 0;
    };
    struct Elided {
        std::string text;
        uint64_t frame = 0;
    };
    std::unordered_map<std::string, Breaks> breaks;
    std::unordered_map<std::string, Elided> elided;
    struct MinWidth {
        float width = 0;
        uint64_t frame = 0;
    };
    std::unordered_map<std::string, MinWidth> min_widths;
    // Starts at 1, so an entry created with frame 0 counts as old until its user stamps it.
    uint64_t frame = 1;
    // Reused by shape_line to save an allocation on each lookup. The next shape_line call
    // overwrites it, so functions that call shape_line while holding a key use a string of their
    // own.
    std::string key;  // scratch
    // Fonts resolved for measuring, by id, each at its units per em as pixel
    // size, so advances read in font units.
    struct RawFont {
        QRawFont raw;
        bool valid = false;
        float units_per_em = 0;
        // Looked up once per character and glyph: a Qt lookup per character
        // would dominate measuring a column. -1: no glyph; ASCII by index.
        std::array<int64_t, 128> ascii_glyphs;
        std::unordered_map<char32_t, int64_t> glyphs;
        // An empty optional records that the advance could not be read, so the failed lookup is
        // not repeated.
        std::unordered_map<uint32_t, std::optional<float>> advances;
        // Advances of the low glyph ids, where most texts' glyphs lie; NaN
        // until read, -1 when unreadable.
        std::vector<float> low_advances = std::vector<float>(2048, std::numeric_limits<float>::quiet_NaN());
        // -2 means not looked up yet, which has to differ from the -1 of a character without a
        // glyph.
        RawFont() { ascii_glyphs.fill(-2); }
    };
    // A font id is an index into this vector. Entries are only appended, so ids stay valid for the
    // life of the system, but references to entries do not survive an append.
    std::vector<RawFont> raw_fonts;
    std::unordered_map<std::string, uint32_t> raw_font_ids;

    // Has to follow each change to the font database, because a name that fell back to another
    // family before may now have a match.
    void invalidate_families() { family_cache.clear(); }
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

platform::Result<void> TextSystem::add_font_file(const std::string& path) {
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) return platform::Err("add_font_file: cannot load a font from \"" + path + "\"");
    impl_->invalidate_families();
    return platform::Ok();
}

platform::Result<void> TextSystem::add_font_data(std::string_view bytes) {
    int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (id < 0) return platform::Err("add_font_data: the data is not a font Qt can load");
    impl_->invalidate_families();
    return platform::Ok();
}

// Stops at the first font that fails and reports its position counting from 1. Fonts before it
// stay registered, which is why the failure path clears the family cache as well.
platform::Result<void> TextSystem::add_static_fonts(std::span<const std::string_view> fonts) {
    for (size_t i = 0; i < fonts.size(); ++i) {
        // fromRawData borrows the bytes; static data outlives Qt's database.
        const QByteArray data = QByteArray::fromRawData(fonts[i].data(), static_cast<qsizetype>(fonts[i].size()));
        if (QFontDatabase::addApplicationFontFromData(data) < 0) {
            impl_->invalidate_families();
            return platform::Err("add_static_fonts: font " + std::to_string(i + 1) + " of " +
                                 std::to_string(fonts.size()) + " is not a font Qt can load");
        }
    }
    impl_->invalidate_families();
    return platform::Ok();
}

bool TextSystem::has_family(std::string_view family) {
    const QString wanted = QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
    for (const QString& f : QFontDatabase::families())
        if (f.compare(wanted, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Sorting brings equal names together, which unique needs in order to remove duplicates.
std::vector<std::string> TextSystem::font_families() {
    std::vector<std::string> out;
    for (const QString& f : QFontDatabase::families()) out.push_back(f.toStdString());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Maps a requested name to an installed family and remembers the answer. An installed match wins,
// ignoring case, and returns the installed spelling, so "inter" gives "Inter". Otherwise names
// that suggest a fixed pitch get the system's monospace family, and the rest get Inter or, failing
// that, the application's default font.
std::string TextSystem::resolve_family(std::string_view family) {
    std::string key(family);
    if (auto it = impl_->family_cache.find(key); it != impl_->family_cache.end()) return it->second;
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string resolved;
    const bool generic_mono = lower == "monospace";
    const QString wanted = QString::fromStdString(key);
    // "monospace" is a generic name and not a family, so it skips the search and goes to the
    // fallback.
    if (!generic_mono)
        for (const QString& f : QFontDatabase::families())
            if (f.compare(wanted, Qt::CaseInsensitive) == 0) {
                resolved = f.toStdString();
                break;
            }
    if (resolved.empty()) {
        bool mono = generic_mono || lower.find("mono") != std::string::npos ||
                    lower.find("code") != std::string::npos || lower.find("courier") != std::string::npos;
        if (mono) {
            // The family fontconfig serves for "monospace".
            QFont f(QStringLiteral("monospace"));
            f.setStyleHint(QFont::Monospace);
            f.setFixedPitch(true);
            resolved = QFontInfo(f).family().toStdString();
        } else if (lower != "inter" && has_family("Inter")) {
            resolved = "Inter";
        } else {
            resolved = QFontInfo(QFont()).family().toStdString();
        }
    }
    impl_->family_cache.emplace(key, resolved);
    return resolved;
}

// Returns the same id for the same family, weight and slant. A font that cannot be loaded gets an
// id too, marked invalid, so the load is not tried again and the glyph queries return nothing for
// it.
uint32_t TextSystem::font_id(const Font& font) {
    std::string key = fmt::format("{}|{}|{}", font.family, font.weight, font.italic ? 1 : 0);
    if (auto it = impl_->raw_font_ids.find(key); it != impl_->raw_font_ids.end()) return it->second;
    Impl::RawFont entry;
    entry.raw = QRawFont::fromFont(detail::make_qfont(font, 12.0f, resolve_family(font.family)));
    entry.valid = entry.raw.isValid() && entry.raw.unitsPerEm() > 0;
    if (entry.valid) {
        entry.units_per_em = static_cast<float>(entry.raw.unitsPerEm());
        // With the pixel size equal to the units per em, one pixel is one font unit. In a font of
        // 2048 units, an advance of 1024 is half an em, which the caller can scale to whatever
        // size it needs.
        entry.raw.setPixelSize(entry.raw.unitsPerEm());
    }
    const auto id = static_cast<uint32_t>(impl_->raw_fonts.size());
    impl_->raw_fonts.push_back(std::move(entry));
    impl_->raw_font_ids.emplace(std::move(key), id);
    return id;
}

// Finds the single glyph for a character without shaping, so ligatures and fallback to other fonts
// play no part. An empty result tells the caller that this font lacks the character.
std::optional<uint32_t> TextSystem::glyph_for_char(uint32_t font_id, char32_t ch) {
    if (font_id >= impl_->raw_fonts.size()) return std::nullopt;
    Impl::RawFont& f = impl_->raw_fonts[font_id];
    if (!f.valid) return std::nullopt;
    // Stays null for characters outside ASCII, and that decides below which cache receives the
    // answer.
    int64_t* slot = nullptr;
    if (ch < 128) {
        slot = &f.ascii_glyphs[ch];
        if (*slot != -2) return *slot < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(*slot));
    } else if (auto it = f.glyphs.find(ch); it != f.glyphs.end()) {
        return it->second < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(it->second));
    }
    const QList<quint32> glyphs = f.raw.glyphIndexesForString(QString::fromUcs4(&ch, 1));
    // Glyph 0 is the font's "missing" glyph.
    const int64_t glyph = glyphs.size() == 1 && glyphs.front() != 0 ? static_cast<int64_t>(glyphs.front()) : -1;
    if (slot) *slot = glyph;
    else f.glyphs.emplace(ch, glyph);
    return glyph < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(glyph));
}

std::optional<float> TextSystem::glyph_advance(uint32_t font_id, uint32_t glyph) {
    if (font_id >= impl_->raw_fonts.size()) return std::nullopt;
    Impl::RawFont& f = impl_->raw_fonts[font_id];
    if (!f.valid) return std::nullopt;
    // The low ids are served from a flat vector, the others from the map, so a glyph is kept in
    // just one of the two.
    const bool low = glyph < f.low_advances.size();
    if (low && !std::isnan(f.low_advances[glyph]))
        return f.low_advances[glyph] < 0 ? std::nullopt : std::optional<float>(f.low_advances[glyph]);
    if (!low)
        if (auto it = f.advances.find(glyph); it != f.advances.end()) return it->second;
    const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    std::optional<float> advance;
    if (advances.size() == 1) advance = static_cast<float>(advances.front().x());
    if (low) f.low_advances[glyph] = advance ? std::max(0.0f, *advance) : -1.0f;
    else f.advances.emplace(glyph, advance);
    return advance;
}

float TextSystem::units_per_em(uint32_t font_id) {
    if (font_id >= impl_->raw_fonts.size()) return 0.0f;
    return impl_->raw_fonts[font_id].units_per_em;
}

// Metrics are cached by the requested font and size and are not aged by end_frame.
FontMetrics TextSystem::metrics(const Font& font, float font_size) {
    std::string key = fmt::format("{}|{}|{}|{}", font.family, font.weight, font.italic ? 1 : 0, font_size);
    if (auto it = impl_->metrics.find(key); it != impl_->metrics.end()) return it->second;
    QFontMetricsF fm(detail::make_qfont(font, font_size, resolve_family(font.family)));
    FontMetrics m;
    m.ascent = static_cast<float>(fm.ascent());
    m.descent = static_cast<float>(fm.descent());
    m.line_gap = static_cast<float>(fm.leading());
    m.x_height = static_cast<float>(fm.xHeight());
    m.underline_position = static_cast<float>(fm.underlinePos());
    // A thickness of at least one pixel keeps underlines visible at small sizes.
    m.line_thickness = static_cast<float>(std::max(1.0, fm.lineWidth()));
    impl_->metrics.emplace(std::move(key), m);
    return m;
}

namespace {

// The runs cut or extended to cover exactly `len` bytes.
std::vector<TextRun> fit_runs(std::span<const TextRun> runs, size_t len) {
    std::vector<TextRun> out;
    size_t at = 0;
    for (const TextRun& r : runs) {
        if (at >= len) break;
        TextRun c = r;
        c.len = std::min(r.len, len - at);
        if (c.len == 0) continue;
        at += c.len;
        out.push_back(std::move(c));
    }
    if (at < len) {
        if (!out.empty()) {
            out.back().len += len - at;
        } else {
            // Reached when all given runs were empty or none were given. The style of the last
            // one, or the default, then covers the text; this is how a caller passes a bare
            // TextRun without setting a length.
            TextRun last = runs.empty() ? TextRun{} : runs.back();
            last.len = len - at;
            out.push_back(std::move(last));
        }
    }
    return out;
}

// Cuts out the runs for bytes start to start + len, with lengths relative to the slice. Runs of 3
// and 5 sliced at 2 for 4 bytes give 1 and 3.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, size_t start, size_t len) {
    std::vector<TextRun> out;
    size_t at = 0;
    for (const TextRun& r : runs) {
        size_t rs = at, re = at + r.len;
        at = re;
        size_t s = std::max(rs, start), e = std::min(re, start + len);
        if (s >= e) continue;
        TextRun c = r;
        c.len = e - s;
        out.push_back(std::move(c));
    }
    // An empty slice overlaps no run. It still returns one, so that an empty line knows its font
    // and keeps its height.
    if (out.empty() && !runs.empty()) {
        TextRun c = runs.back();
        c.len = len;
        out.push_back(std::move(c));
    }
    return out;
}

// The shaping key: size and fonts (colours and decorations do not change
// the shaping), then the text.
void append_raw(std::string& key, const void* p, size_t n) { key.append(static_cast<const char*>(p), n); }

void append_font(std::string& key, const Font& f) {
    // The length in front marks where the family name ends. Without it, a name could run into the
    // weight bytes behind it and two different fonts might produce the same key.
    uint32_t n = static_cast<uint32_t>(f.family.size());
    append_raw(key, &n, sizeof n);
    key.append(f.family);
    uint16_t w = f.weight;
    append_raw(key, &w, sizeof w);
    key.push_back(f.italic ? 'i' : 'r');
}

// With one font the run lengths are left out, so "abcdefgh" coloured in two parts shares its key
// with the plain string. With several fonts they go in, because moving the border between two
// fonts changes the shaping.
void build_key(std::string& key, std::string_view text, float font_size, std::span<const TextRun> runs,
               bool one_font) {
    key.clear();
    append_raw(key, &font_size, sizeof font_size);
    if (one_font) {
        key.push_back('1');
        append_font(key, runs.empty() ? Font{} : runs.front().font);
    } else {
        key.push_back('n');
        for (const TextRun& r : runs) {
            append_font(key, r.font);
            uint64_t len = r.len;
            append_raw(key, &len, sizeof len);
        }
    }
    key.push_back('\x1f');
    key.append(text);
}

// Used for results that depend on the available width as well. The exact bits of the float are
// compared, so a slightly different width is a separate entry.
void append_width(std::string& key, float width) {
    key.push_back('\x1e');
    append_raw(key, &width, sizeof width);
}

bool single_font(std::span<const TextRun> runs) {
    for (const TextRun& r : runs)
        if (!(r.font == runs.front().font)) return false;
    return true;
}

}  // namespace

// Looks the line up by its key and shapes it only on a miss. Either way the caller gets shared
// glyph data plus runs of its own, which carry the colours.
ShapedLine TextSystem::shape_line(std::string_view text, float font_size, std::span<const TextRun> runs_in) {
    std::vector<TextRun> runs = fit_runs(runs_in, text.size());
    ShapedLine out;
    bool one_font = true;
    for (const TextRun& r : runs)
        if (!(r.font == runs.front().font)) one_font = false;

    std::string& key = impl_->key;
    // Empty text has no fitted runs, so the font comes from the caller's first run. This gives an
    // empty line the height of the style it was asked for.
    const Font base = runs.empty() ? (runs_in.empty() ? Font{} : runs_in.front().font) : runs.front().font;
    build_key(key, text, font_size, runs, one_font);

    if (auto it = impl_->lines.find(key); it != impl_->lines.end()) {
        // Marks the entry as used in this frame; otherwise end_frame would drop a line that is
        // drawn all the time.
        it->second.frame = impl_->frame;
        out.data_ = it->second.data;
        out.runs_ = std::make_shared<const std::vector<TextRun>>(std::move(runs));
        return out;
    }

    auto data = std::make_shared<detail::ShapedLineData>();
    static std::atomic<uint64_t> next_id{1};
    // Ids are unique across all TextSystem objects in the process, and 0 is never given out first.
    // Relaxed order is enough, as only the number matters.
    data->id = next_id.fetch_add(1, std::memory_order_relaxed);
    data->text = std::string(text);
    data->offsets = Utf16Offsets(data->text);
    data->font_size = font_size;
    const QString qs = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QFont qbase = detail::make_qfont(base, font_size, resolve_family(base.family));
    data->layout = std::make_unique<QTextLayout>(qs, qbase);
    if (!one_font) {
        QList<QTextLayout::FormatRange> formats;
        size_t at = 0;
        for (const TextRun& r : runs) {
            QTextLayout::FormatRange fr;
            // Qt wants ranges in UTF-16 units. The length is the difference of two converted ends,
            // not a converted length, as the units taken depend on where the bytes lie.
            fr.start = static_cast<int>(data->offsets.to_utf16(at));
            fr.length = static_cast<int>(data->offsets.to_utf16(at + r.len)) - fr.start;
            fr.format.setFont(detail::make_qfont(r.font, font_size, resolve_family(r.font.family)));
            formats.push_back(fr);
            at += r.len;
        }
        data->layout->setFormats(formats);
    }
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    data->layout->setTextOption(opt);
    // Qt normally discards most of the layout after endLayout. The stored layout is queried later
    // for caret positions, so its data is kept.
    data->layout->setCacheEnabled(true);
    data->layout->beginLayout();
    QTextLine line = data->layout->createLine();
    if (line.isValid()) {
        // Far wider than real text, so the line is never cut. The true width is read from
        // naturalTextWidth afterwards.
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    data->layout->endLayout();
    QFontMetricsF fm(qbase);
    data->ascent = static_cast<float>(fm.ascent());
    data->descent = static_cast<float>(fm.descent());
    data->underline_position = static_cast<float>(fm.underlinePos());
    data->line_thickness = static_cast<float>(std::max(1.0, fm.lineWidth()));
    if (line.isValid()) {
        data->width = static_cast<float>(line.naturalTextWidth());
        // Characters missing from the base font are drawn in fallback fonts that may be taller.
        // Taking the larger value leaves room for them, while an ordinary line keeps the base
        // font's height.
        data->ascent = std::max(data->ascent, static_cast<float>(line.ascent()));
        data->descent = std::max(data->descent, static_cast<float>(line.descent()));
        data->glyph_runs = data->layout->glyphRuns();
    }
    std::shared_ptr<const detail::ShapedLineData> shared = std::move(data);
    impl_->lines.emplace(key, Impl::Entry{shared, impl_->frame});
    out.data_ = std::move(shared);
    out.runs_ = std::make_shared<const std::vector<TextRun>>(std::move(runs));
    return out;
}

// Splits the text at newlines, then breaks each paragraph that is too wide. Every line is shaped
// again by itself, and line_starts holds its byte offset in the whole text so callers can map
// back. A max_lines of 0 means no limit; otherwise further text is left out without an ellipsis.
WrappedText TextSystem::wrap(std::string_view text, float font_size, std::span<const TextRun> runs_in,
                             float width, uint32_t max_lines) {
    std::vector<TextRun> runs = fit_runs(runs_in, text.size());
    WrappedText out;
    auto push_line = [&](size_t start, size_t len) {
        // Trailing blanks hang past the edge and are not drawn.
        while (len > 0 && (text[start + len - 1] == ' ' || text[start + len - 1] == '\t' ||
                           text[start + len - 1] == '\r'))
            --len;
        std::vector<TextRun> lr = slice_runs(runs, start, len);
        out.lines.push_back(shape_line(text.substr(start, len), font_size, lr));
        out.line_starts.push_back(start);
        out.width = std::max(out.width, out.lines.back().width());
    };
    auto full = [&] { return max_lines != 0 && out.lines.size() >= max_lines; };

    size_t para_start = 0;
    // The comparison includes the end of the text, so "a\n" yields a second, empty line and empty
    // text yields one line. A caret needs both.
    while (para_start <= text.size() && !full()) {
        size_t nl = text.find('\n', para_start);
        size_t para_end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view para = text.substr(para_start, para_end - para_start);
        ShapedLine whole = shape_line(para, font_size, slice_runs(runs, para_start, para.size()));
        // Most paragraphs that fit need no break search. Empty ones come here even when the width
        // is negative.
        if (whole.width() <= width || para.empty()) {
            push_line(para_start, para.size());
        } else {
            std::vector<TextRun> para_runs = slice_runs(runs, para_start, para.size());
            // A local string, because push_line calls shape_line, which reuses the shared scratch
            // key.
            std::string key;
            build_key(key, para, font_size, para_runs, single_font(para_runs));
            append_width(key, width);
            auto it = impl_->breaks.find(key);
            if (it == impl_->breaks.end()) {
                // Break with a layout of the whole paragraph at the width.
                Impl::Breaks br;
                // Line starts from Qt count UTF-16 units within the paragraph, so the offsets are
                // built for the paragraph and not for the whole text.
                Utf16Offsets offs(para);
                const auto* d = whole.data();
                QTextLayout layout(d->layout->text(), d->layout->font());
                layout.setFormats(d->layout->formats());
                QTextOption opt;
                // Prefers word boundaries and breaks inside a word only when that word is wider
                // than the line.
                opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(opt);
                layout.beginLayout();
                for (;;) {
                    QTextLine l = layout.createLine();
                    if (!l.isValid()) break;
                    // A width of at least 1 gives Qt a usable line even when the caller has no
                    // room left.
                    l.setLineWidth(std::max(1.0f, width));
                    size_t ls = offs.to_utf8(static_cast<size_t>(l.textStart()));
                    size_t le = offs.to_utf8(static_cast<size_t>(l.textStart() + l.textLength()));
                    br.lines.emplace_back(static_cast<uint32_t>(ls), static_cast<uint32_t>(le - ls));
                }
                layout.endLayout();
                it = impl_->breaks.emplace(std::move(key), std::move(br)).first;
            }
            it->second.frame = impl_->frame;
            // The cached breaks are relative to the paragraph, hence para_start is added. All of
            // them are stored before max_lines applies, so calls with different limits can share
            // an entry. push_line changes only the line cache, which leaves this iterator valid.
            for (const auto& [ls, len] : it->second.lines) {
                push_line(para_start + ls, len);
                if (full()) break;
            }
        }
        if (nl == std::string_view::npos) break;
        para_start = nl + 1;
    }
    return out;
}

// Returns the width of the widest word, the narrowest a text can get without breaking inside one.
// For "alpha beta" that is the wider of the two words, and text of blanks alone gives 0.
float TextSystem::min_content_width(std::string_view text, float font_size, std::span<const TextRun> runs_in) {
    std::vector<TextRun> runs = fit_runs(runs_in, text.size());
    std::string key;
    build_key(key, text, font_size, runs, single_font(runs));
    auto it = impl_->min_widths.find(key);
    if (it == impl_->min_widths.end()) {
        // The widest word: breaks inside words only happen when a width
        // forces them, not when the layout asks for the smallest size.
        float widest = 0;
        size_t start = 0;
        // Runs one step past the last character, so the end of the text closes the final word just
        // as a blank would.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') continue;
            if (i > start)
                widest = std::max(widest, shape_line(text.substr(start, i - start), font_size,
                                                     slice_runs(runs, start, i - start))
                                              .width());
            start = i + 1;
        }
        it = impl_->min_widths.emplace(std::move(key), Impl::MinWidth{widest, 0}).first;
    }
    it->second.frame = impl_->frame;
    return it->second.width;
}

// Returns the line unchanged when it fits, with a small tolerance so that rounding in a measured
// width does not elide a text laid out at exactly that width. Otherwise Qt picks the cut, and the
// shortened text is shaped as a line of its own.
ShapedLine TextSystem::elide(std::string_view text, float font_size, std::span<const TextRun> runs_in, float width) {
    ShapedLine whole = shape_line(text, font_size, runs_in);
    if (whole.width() <= width + 0.01f) return whole;
    std::string key;
    {
        std::vector<TextRun> fitted = fit_runs(runs_in, text.size());
        build_key(key, text, font_size, fitted, single_font(fitted));
    }
    append_width(key, width);
    auto it = impl_->elided.find(key);
    if (it == impl_->elided.end()) {
        const auto* d = whole.data();
        QFontMetricsF fm(d->layout->font());
        QString el = fm.elidedText(d->layout->text(), Qt::ElideRight, std::max(0.0f, width));
        it = impl_->elided.emplace(std::move(key), Impl::Elided{el.toStdString(), 0}).first;
    }
    it->second.frame = impl_->frame;
    std::string cut = it->second.text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // Counts the bytes that come from the original text. For a cut of 10 bytes ending in the
    // ellipsis, 7 are kept, and only those are matched against the original runs.
    size_t keep = cut.size();
    if (cut.size() >= kEllipsis.size() && cut.compare(cut.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0)
        keep -= kEllipsis.size();
    std::vector<TextRun> runs = fit_runs(runs_in, text.size());
    std::vector<TextRun> kept = slice_runs(runs, 0, keep);
    if (keep < cut.size()) {
        if (keep == 0 || kept.empty()) {
            TextRun r = runs.empty() ? TextRun{} : runs.front();
            r.len = cut.size();
            kept = {r};
        } else {
            // The ellipsis takes the style of the last kept character. When nothing but the
            // ellipsis remains, it takes the first run's style instead.
            kept.back().len += cut.size() - keep;
        }
    }
    return shape_line(cut, font_size, kept);
}

// Call once after each frame. Entries stamped in the frame now ending stay and older ones go: a
// line last used in frame 1 survives the end of frame 1 and is erased at the end of frame 2 unless
// it was used again.
void TextSystem::end_frame() {
    const uint64_t keep_from = impl_->frame;
    auto prune = [keep_from](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            // erase returns the next iterator, so the loop advances by hand only when it keeps the
            // entry.
            if (it->second.frame < keep_from) it = map.erase(it);
            else ++it;
        }
    };
    prune(impl_->lines);
    prune(impl_->breaks);
    prune(impl_->elided);
    prune(impl_->min_widths);
    ++impl_->frame;
}

size_t TextSystem::cached_lines() const { return impl_->lines.size(); }

}  // namespace ui
