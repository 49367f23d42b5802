// Interning of styles, fonts, fills, borders and number-format codes.
#include "sheetcore/style.h"

#include <fmt/format.h>

#include <functional>

namespace sheetcore {

namespace {

// Three states are told apart: no value, a value holding a null pointer, and a text. Two null
// pointers match at the pointer comparison, so the null test after it only has to reject a null
// paired with a text before both are dereferenced.
bool same_text(const std::optional<SharedText>& a, const std::optional<SharedText>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (*a == *b) return true;  // the same shared text
    if (!*a || !*b) return false;
    return **a == **b;
}

bool same_color(const std::optional<Rgba>& a, const std::optional<Rgba>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Presence is already known to agree, so `!a` means that both are absent.
    return !a || *a == *b;
}

// Hashes agree with the equalities below: texts by content, floats with
// 0.0 and -0.0 alike (a NaN may hash anywhere, it never matches).
void style_mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

std::size_t hash_float(float f) { return f == 0.0f ? 0 : std::hash<float>{}(f); }

void mix_color(std::size_t& h, const Rgba& c) {
    style_mix(h, hash_float(c.r));
    style_mix(h, hash_float(c.g));
    style_mix(h, hash_float(c.b));
    style_mix(h, hash_float(c.a));
}

void mix_color(std::size_t& h, const std::optional<Rgba>& c) {
    // Presence is mixed in first, so an absent colour and a present one feed the hash differently.
    style_mix(h, c.has_value());
    if (c) mix_color(h, *c);
}

void mix_text(std::size_t& h, const std::optional<SharedText>& t) {
    // Gives 0 for no value, 1 for a null pointer and 2 for a text, the same three states
    // same_text() separates.
    style_mix(h, t.has_value() ? 1 + (*t != nullptr) : 0);
    if (t && *t) style_mix(h, std::hash<std::string>{}(**t));
}

// Mix in only fields that same_style() compares. A hashed field missing from the comparison could
// give equal styles different hashes, and intern_in() would then store both; a compared field
// missing here merely costs more collisions.
std::size_t hash_entry(const Style& s) {
    std::size_t h = 0;
    style_mix(h, s.font);
    style_mix(h, s.fill);
    style_mix(h, s.border);
    style_mix(h, s.number_format);
    style_mix(h, s.align);
    style_mix(h, s.vertical_align);
    // One bit per flag keeps the combinations distinct: wrapped and locked gives 1 | 4 = 5.
    style_mix(h, (s.wrap_text ? 1u : 0u) | (s.shrink_to_fit ? 2u : 0u) | (s.locked ? 4u : 0u));
    mix_text(h, s.comment);
    return h;
}

std::size_t hash_entry(const Font& f) {
    std::size_t h = 0;
    style_mix(h, (f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.underline ? 4u : 0u) |
               (f.strikethrough ? 8u : 0u));
    style_mix(h, hash_float(f.size));
    mix_color(h, f.color);
    mix_text(h, f.family);
    return h;
}

std::size_t hash_entry(const FillEntry& f) {
    std::size_t h = 0;
    mix_color(h, f.color);
    return h;
}

std::size_t hash_entry(const BorderEntry& b) {
    std::size_t h = 0;
    mix_color(h, b.color);
    for (BorderLineStyle e : b.edges) style_mix(h, static_cast<std::size_t>(e.kind));
    return h;
}

// The pointer must not be null; intern_number_format() replaces a missing code before it gets
// here.
std::size_t hash_entry(const SharedText& t) { return std::hash<std::string>{}(*t); }

// `index` maps hashes to 1-based ids, so id n is list[n - 1]. Different entries may share a hash,
// which is why `same` has the final word on each candidate.
template <class T, class Same, class Index>
platform::Result<std::uint16_t> intern_in(std::vector<T>& list, Index& index, const T& item,
                                          Same same, const char* op) {
    const std::size_t h = hash_entry(item);
    std::uint16_t found = 0;
    auto [first, last] = index.equal_range(h);
    for (auto it = first; it != last; ++it) {
        // The lowest id among equal entries, as a scan from the start finds.
        if (same(list[it->second - 1], item) && (found == 0 || it->second < found)) {
            found = it->second;
        }
    }
    // Ids start at 1, which leaves 0 free to mean that nothing matched. This return comes before
    // the size check, so a full list still resolves entries it already holds.
    if (found != 0) return found;
    if (list.size() >= StyleSheet::kMaxEntries) {
        return platform::Err(fmt::format("{}: the style sheet already holds {} distinct entries",
                                         op, StyleSheet::kMaxEntries));
    }
    list.push_back(item);
    // Taken after the push, so the first entry gets id 1. The limit above keeps the size within
    // 65535; one more would wrap to 0, the id that stands for the default.
    const auto id = static_cast<std::uint16_t>(list.size());
    index.emplace(h, id);
    return id;
}

}  // namespace

// Fonts, fills, borders and formats are compared by id, not content, so two styles are comparable
// only when their ids come from the same sheet.
bool same_style(const Style& a, const Style& b) {
    return a.font == b.font && a.fill == b.fill && a.border == b.border &&
           a.number_format == b.number_format && a.align == b.align &&
           a.vertical_align == b.vertical_align && a.wrap_text == b.wrap_text &&
           a.shrink_to_fit == b.shrink_to_fit && a.locked == b.locked &&
           same_text(a.comment, b.comment);
}

bool same_font(const Font& a, const Font& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.size == b.size && same_color(a.color, b.color) &&
           same_text(a.family, b.family);
}

bool same_fill(const FillEntry& a, const FillEntry& b) { return same_color(a.color, b.color); }

bool same_border(const BorderEntry& a, const BorderEntry& b) {
    // The colour counts even when no edge is drawn, so two such borders with different colours are
    // separate entries.
    return a.color == b.color && a.edges == b.edges;
}

platform::Result<std::uint16_t> StyleSheet::intern(const Style& style) {
    return intern_in(styles_, style_index_, style, same_style, "StyleSheet::intern");
}

platform::Result<std::uint16_t> StyleSheet::intern_font(const Font& font) {
    return intern_in(fonts_, font_index_, font, same_font, "StyleSheet::intern_font");
}

platform::Result<std::uint16_t> StyleSheet::intern_fill(const FillEntry& fill) {
    return intern_in(fills_, fill_index_, fill, same_fill, "StyleSheet::intern_fill");
}

platform::Result<std::uint16_t> StyleSheet::intern_border(const BorderEntry& border) {
    return intern_in(borders_, border_index_, border, same_border, "StyleSheet::intern_border");
}

platform::Result<std::uint16_t> StyleSheet::intern_number_format(const SharedText& code) {
    // Comparing pointers first spares the text comparison when both share one object.
    auto same = [](const SharedText& a, const SharedText& b) { return a == b || *a == *b; };
    // A missing code is the absent format.
    const SharedText text = code ? code : number_format(0);
    // "General" interned here gets an ordinary id from 1 up, although id 0 reads as "General" too.
    return intern_in(number_formats_, number_format_index_, text, same,
                     "StyleSheet::intern_number_format");
}

SharedText StyleSheet::number_format(const std::vector<SharedText>& formats, std::uint16_t id) {
    if (id >= 1 && id <= formats.size()) return formats[id - 1];
    // Built once on first use and then shared by every caller that falls through to it.
    static const SharedText general = std::make_shared<const std::string>("General");
    return general;
}

StyleSheet& writable_style_sheet(SharedStyleSheet& sheet) {
    if (!sheet) {
        sheet = std::make_shared<StyleSheet>();
    } else if (sheet.use_count() > 1) {
        // Only this holder's pointer is replaced. The copied indexes stay valid because they refer
        // to entries by id, not by address. Call this function again after sharing the sheet,
        // since writes through an older reference would reach the other holders.
        sheet = std::make_shared<StyleSheet>(*sheet);
    }
    return *sheet;
}

}  // namespace sheetcore
