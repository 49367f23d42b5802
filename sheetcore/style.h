// StyleSheet: a sheet's interned table of distinct cell styles and of the
// fonts, fills, borders and number-format codes they refer to. Cells, rows
// and columns carry only 16-bit style ids; entries are never removed or
// reordered, so an id stays valid for the life of the table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "sheetcore/color.h"
#include "sheetcore/string_table.h"

namespace sheetcore {

struct Style {
    std::optional<SharedText> comment;  // the cell comment carried with the style
    std::uint16_t font = 0;             // 0 = default font
    std::uint16_t fill = 0;             // 0 = no fill
    std::uint16_t border = 0;           // 0 = no border
    std::uint16_t number_format = 0;    // 0 = "General"
    std::uint8_t align = 0;             // 0 general, 1 left, 2 center, 3 right, 4 justify
    std::uint8_t vertical_align = 0;    // 0 not set, 1 middle, 2 bottom, 3 top (sheetcore/vertical_align.h)
    bool wrap_text = false;
    bool shrink_to_fit = false;
    bool locked = false;
};

struct Font {
    std::optional<SharedText> family;  // absent: the grid's default family
    std::optional<Rgba> color;
    float size = 11.0f;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

struct FillEntry {
    std::optional<Rgba> color;  // background colour
};

struct BorderEntry {
    enum Edge : std::size_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    Rgba color;
    std::array<BorderLineStyle, 4> edges{};  // indexed by Edge
};

// Equality as interning compares: texts by content, floats with ordinary
// float equality (a NaN never matches).
bool same_style(const Style& a, const Style& b);
bool same_font(const Font& a, const Font& b);
bool same_fill(const FillEntry& a, const FillEntry& b);
bool same_border(const BorderEntry& a, const BorderEntry& b);

class StyleSheet {
public:
    // Ids are 1-based and 16-bit: a table holds at most this many entries
    // per list, and interning one more distinct entry fails.
    static constexpr std::size_t kMaxEntries = 65535;

    // The id of an equal entry (the first one interned, found through a hash
    // of the entry's fields), else the entry is appended and its new id
    // returned.
    platform::Result<std::uint16_t> intern(const Style& style);
    platform::Result<std::uint16_t> intern_font(const Font& font);
    platform::Result<std::uint16_t> intern_fill(const FillEntry& fill);
    platform::Result<std::uint16_t> intern_border(const BorderEntry& border);
    // The caller passes "General" for an absent format.
    platform::Result<std::uint16_t> intern_number_format(const SharedText& code);

    // Entry id - 1 when 1 <= id <= size, else null.
    const Style* style(std::uint16_t id) const { return entry(styles_, id); }
    const Font* font(std::uint16_t id) const { return entry(fonts_, id); }
    const FillEntry* fill(std::uint16_t id) const { return entry(fills_, id); }
    const BorderEntry* border(std::uint16_t id) const { return entry(borders_, id); }

    // The code of a number-format id, shared with the table; "General" for
    // id 0 or an id beyond the list.
    SharedText number_format(std::uint16_t id) const { return number_format(number_formats_, id); }
    static SharedText number_format(const std::vector<SharedText>& formats, std::uint16_t id);

    const std::vector<Style>& styles() const { return styles_; }
    const std::vector<Font>& fonts() const { return fonts_; }
    const std::vector<FillEntry>& fills() const { return fills_; }
    const std::vector<BorderEntry>& borders() const { return borders_; }
    const std::vector<SharedText>& number_formats() const { return number_formats_; }

private:
    template <class T>
    static const T* entry(const std::vector<T>& list, std::uint16_t id) {
        return id >= 1 && id <= list.size() ? &list[id - 1] : nullptr;
    }

    // Hash of an entry's fields to the ids of the entries with that hash.
    using Index = std::unordered_multimap<std::size_t, std::uint16_t>;

    std::vector<Style> styles_;
    std::vector<Font> fonts_;
    std::vector<FillEntry> fills_;
    std::vector<BorderEntry> borders_;
    std::vector<SharedText> number_formats_;
    Index style_index_;
    Index font_index_;
    Index fill_index_;
    Index border_index_;
    Index number_format_index_;
};

// Holders share one table; a writer first takes its own copy when the table
// is shared (copy-on-write), so other holders keep the table they took.
using SharedStyleSheet = std::shared_ptr<StyleSheet>;
StyleSheet& writable_style_sheet(SharedStyleSheet& sheet);

}  // namespace sheetcore
