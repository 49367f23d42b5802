// Interning of styles, fonts, fills, borders and number-format codes.
#include "sheetcore/style.h"

#include <fmt/format.h>

namespace sheetcore {

namespace {

bool same_text(const std::optional<SharedText>& a, const std::optional<SharedText>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (*a == *b) return true;  // the same shared text
    if (!*a || !*b) return false;
    return **a == **b;
}

bool same_color(const std::optional<Rgba>& a, const std::optional<Rgba>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

template <class T, class Same>
platform::Result<std::uint16_t> intern_in(std::vector<T>& list, const T& item, Same same,
                                          const char* op) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (same(list[i], item)) return static_cast<std::uint16_t>(i + 1);
    }
    if (list.size() >= StyleSheet::kMaxEntries) {
        return platform::Err(fmt::format("{}: the style sheet already holds {} distinct entries",
                                         op, StyleSheet::kMaxEntries));
    }
    list.push_back(item);
    return static_cast<std::uint16_t>(list.size());
}

}  // namespace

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
    return a.color == b.color && a.edges == b.edges;
}

platform::Result<std::uint16_t> StyleSheet::intern(const Style& style) {
    return intern_in(styles_, style, same_style, "StyleSheet::intern");
}

platform::Result<std::uint16_t> StyleSheet::intern_font(const Font& font) {
    return intern_in(fonts_, font, same_font, "StyleSheet::intern_font");
}

platform::Result<std::uint16_t> StyleSheet::intern_fill(const FillEntry& fill) {
    return intern_in(fills_, fill, same_fill, "StyleSheet::intern_fill");
}

platform::Result<std::uint16_t> StyleSheet::intern_border(const BorderEntry& border) {
    return intern_in(borders_, border, same_border, "StyleSheet::intern_border");
}

platform::Result<std::uint16_t> StyleSheet::intern_number_format(const SharedText& code) {
    auto same = [](const SharedText& a, const SharedText& b) { return a == b || *a == *b; };
    // A missing code is the absent format.
    const SharedText text = code ? code : number_format(0);
    return intern_in(number_formats_, text, same, "StyleSheet::intern_number_format");
}

SharedText StyleSheet::number_format(const std::vector<SharedText>& formats, std::uint16_t id) {
    if (id >= 1 && id <= formats.size()) return formats[id - 1];
    static const SharedText general = std::make_shared<const std::string>("General");
    return general;
}

StyleSheet& writable_style_sheet(SharedStyleSheet& sheet) {
    if (!sheet) {
        sheet = std::make_shared<StyleSheet>();
    } else if (sheet.use_count() > 1) {
        sheet = std::make_shared<StyleSheet>(*sheet);
    }
    return *sheet;
}

}  // namespace sheetcore
