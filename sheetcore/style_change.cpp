// Applying one formatting edit to a style and interning the result.
#include "sheetcore/style_change.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/ascii.h"
#include "sheetcore/numfmt.h"

namespace sheetcore {

namespace {

// The colour a border has by default. reintern compares against it to decide whether a border with
// no sides needs a record at all.
constexpr Rgba kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Ignores case, so "GENERAL" counts too, while reintern gives id 0 only to the exact spelling
// "General".
bool is_general(std::string_view code) { return platform::ascii_iequals(code, "General"); }

// The sides a border command sets to `line`; the others keep theirs.
void set_border_sides(BorderEntry& b, BorderKind kind, BorderLineStyle line) {
    using E = BorderEntry::Edge;
    // Writes only the listed edges, which is how the sides a command does not name keep their
    // line.
    auto set = [&](std::initializer_list<E> edges, BorderLineStyle value) {
        for (E e : edges) b.edges[e] = value;
    };
    switch (kind) {
        case BorderKind::All:
        // One style has just its own four edges, so All and Outer come to the same thing here.
        case BorderKind::Outer: set({E::Top, E::Bottom, E::Left, E::Right}, line); break;
        case BorderKind::Bottom:
        case BorderKind::ThickBottom: set({E::Bottom}, line); break;
        case BorderKind::None:
        // Both ignore `line` and clear all four edges.
        case BorderKind::Inner:
            set({E::Top, E::Bottom, E::Left, E::Right}, BorderLineStyle::None);
            break;
        case BorderKind::Top: set({E::Top}, line); break;
        case BorderKind::Left: set({E::Left}, line); break;
        case BorderKind::Right: set({E::Right}, line); break;
        case BorderKind::HorizontalLines:
        case BorderKind::TopBottom: set({E::Top, E::Bottom}, line); break;
        case BorderKind::VerticalLines:
        case BorderKind::LeftRight: set({E::Left, E::Right}, line); break;
    }
}

std::string adjust_decimals(const std::string& code, int step) {
    // General has no digit placeholder to add decimals to or take them from, so it and an empty
    // code start from "0".
    const std::string base = code.empty() || is_general(code) ? std::string("0") : code;
    return numfmt::apply(std::string_view(base), step);
}

}  // namespace

// reintern maps a font with this size and nothing else set to id 0, so the 12 here and the 12 it
// tests must change together.
Font default_style_font() {
    Font f;
    f.size = 12.0f;
    return f;
}

// Splits the code into its sections and looks at the colours of the first two. If they are already
// green and red, all sections are joined again without their brackets; otherwise the pair is
// rebuilt with colours. Switching on and then off does not restore a one-section code: "0.0"
// becomes "[Green]0.0;[Red]-0.0", then "0.0;-0.0".
std::string toggle_color_numbers(std::string_view code) {
    const std::vector<std::string_view> sections = split_format_sections(code);
    if (code.empty() || sections.empty()) return "[Green]#,##0.00;[Red]-#,##0.00";
    std::vector<std::pair<FormatColor, std::string_view>> parts;
    parts.reserve(sections.size());
    for (std::string_view s : sections) parts.push_back(parse_format_brackets(s));
    // A lone green section counts as coloured, since there is no second section to be red.
    const bool colored = parts[0].first == FormatColor::Green &&
                         (parts.size() < 2 || parts[1].first == FormatColor::Red);
    std::string out;
    if (colored) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out += ';';
            out += parts[i].second;
        }
        return out;
    }
    // Starts from the text after the brackets, so a colour already there is replaced and not
    // doubled.
    std::string positive(parts[0].second);
    if (positive.empty() || is_general(positive)) positive = "#,##0.00";
    // With one section the negative is derived from the final `positive`, so General yields
    // "-#,##0.00" and not "-General".
    const std::string negative =
        parts.size() == 1 ? "-" + positive : std::string(parts[1].second);
    out = "[Green]" + positive + ";[Red]" + negative;
    // Later sections are copied from `sections`, not `parts`, so they keep their own brackets.
    for (std::size_t i = 2; i < sections.size(); ++i) {
        out += ';';
        out += sections[i];
    }
    return out;
}

namespace {

// A style taken apart into the records it refers to.
struct StyleParts {
    Style style;
    Font font = default_style_font();
    std::optional<Rgba> fill;
    BorderEntry border{kOpaqueBlack, {}};
    std::string code;
};

// Copies the records out of the sheet, so edits to the parts leave the entries other styles share
// untouched. An id with no record leaves the default from StyleParts in place. The style is read
// first because the other lookups use its ids.
StyleParts decompose(const StyleSheet& sheet, std::uint16_t id) {
    StyleParts p;
    if (const Style* s = sheet.style(id)) p.style = *s;
    if (const Font* f = sheet.font(p.style.font)) p.font = *f;
    if (const FillEntry* f = sheet.fill(p.style.fill)) p.fill = f->color;
    if (const BorderEntry* b = sheet.border(p.style.border)) p.border = *b;
    p.code = *sheet.number_format(p.style.number_format);
    return p;
}

// Rebuilds the four record ids from the contents of `p`; the ids decompose copied are overwritten.
// Default contents get id 0 without adding an entry. A failure returns at once, and records
// interned before it stay in the sheet.
platform::Result<std::uint16_t> reintern(StyleSheet& sheet, StyleParts p) {
    Style& style = p.style;
    const Font& font = p.font;
    const BorderEntry& border = p.border;
    // A NaN size is not 12.
    const bool own_font = font.bold || font.italic || font.underline || font.strikethrough ||
                          !(font.size == 12.0f) || font.color || font.family;
    style.font = 0;
    if (own_font) {
        auto fid = sheet.intern_font(font);
        if (!fid) return fid;
        style.font = *fid;
    }
    style.fill = 0;
    if (p.fill) {
        auto fid = sheet.intern_fill(FillEntry{p.fill});
        if (!fid) return fid;
        style.fill = *fid;
    }
    style.border = 0;
    // A border without sides but with another colour still gets a record, or that colour would be
    // lost.
    const bool no_sides = border.edges[0] == BorderLineStyle::None &&
                          border.edges[1] == BorderLineStyle::None &&
                          border.edges[2] == BorderLineStyle::None &&
                          border.edges[3] == BorderLineStyle::None;
    if (!(no_sides && border.color == kOpaqueBlack)) {
        auto bid = sheet.intern_border(border);
        if (!bid) return bid;
        style.border = *bid;
    }
    style.number_format = 0;
    if (p.code != "General") {
        auto nid = sheet.intern_number_format(std::make_shared<const std::string>(p.code));
        if (!nid) return nid;
        style.number_format = *nid;
    }
    // With all four record ids 0 and every other field at its default, the result is the default
    // style, so nothing is interned.
    if (style.font == 0 && style.fill == 0 && style.border == 0 && style.number_format == 0 &&
        style.align == 0 && style.vertical_align == 0 && !style.wrap_text &&
        !style.shrink_to_fit && !style.locked && !style.comment) {
        return static_cast<std::uint16_t>(0);
    }
    return sheet.intern(style);
}

}  // namespace

platform::Result<std::uint16_t> replace_border(StyleSheet& sheet, std::uint16_t id,
                                               const BorderEntry& border) {
    StyleParts p = decompose(sheet, id);
    // Colour and all four sides are replaced together, unlike a Border edit, which keeps the sides
    // it does not name.
    p.border = border;
    return reintern(sheet, std::move(p));
}

platform::Result<std::uint16_t> apply_style_change(StyleSheet& sheet, std::uint16_t id,
                                                   const StyleChange& change) {
    using K = StyleChange::Kind;
    StyleParts p = decompose(sheet, id);
    // These references point into `p`, so each edit below lands in what reintern receives. The
    // sheet is not changed before that call.
    Style& style = p.style;
    Font& font = p.font;
    std::optional<Rgba>& fill = p.fill;
    BorderEntry& border = p.border;
    std::string& code = p.code;

    switch (change.kind) {
        case K::Bold: font.bold = change.flag; break;
        case K::Italic: font.italic = change.flag; break;
        case K::Underline: font.underline = change.flag; break;
        case K::Strikethrough: font.strikethrough = change.flag; break;
        case K::FontSize: font.size = change.size; break;
        case K::FontFamily: font.family = change.text; break;
        case K::HorizontalAlign: style.align = change.byte; break;
        case K::VerticalAlign: style.vertical_align = change.byte; break;
        case K::WrapText: style.wrap_text = change.flag; break;
        case K::ShrinkToFit: style.shrink_to_fit = change.flag; break;
        case K::FontColor: font.color = change.color; break;
        case K::FillColor: fill = change.color; break;
        case K::BorderPreset:
            set_border_sides(border, change.border,
                             change.border == BorderKind::ThickBottom ? BorderLineStyle::Thick
                                                                      : BorderLineStyle::Thin);
            // Clearing the sides leaves the colour: a red border set to None stays red and keeps
            // its own record.
            if (change.border != BorderKind::None && change.border != BorderKind::Inner) {
                border.color = kOpaqueBlack;
            }
            break;
        case K::Border:
            set_border_sides(border, change.border,
                             BorderLineStyle(static_cast<BorderLineStyle::Kind>(change.byte)));
            if (change.border != BorderKind::None && change.border != BorderKind::Inner) {
                // An entry has one colour for all its sides, so adding a red top also turns an
                // existing left side red.
                border.color = change.color.value_or(kOpaqueBlack);
            }
            break;
        case K::BorderColor: border.color = change.color.value_or(kOpaqueBlack); break;
        case K::BorderLineStyle:
            for (BorderLineStyle& e : border.edges) {
                // Restyles only sides already drawn; it never adds one.
                if (e != BorderLineStyle::None) e = static_cast<BorderLineStyle::Kind>(change.byte);
            }
            break;
        case K::NumberFormat:
            // An absent or null text means General, while an empty string is taken as the code
            // itself.
            code = change.text && *change.text ? **change.text : std::string("General");
            break;
        // Switching currency off gives General, whatever code was there before.
        case K::Currency: code = change.flag ? "$#,##0.00" : "General"; break;
        case K::MoreDecimals: code = adjust_decimals(code, +1); break;
        case K::FewerDecimals: code = adjust_decimals(code, -1); break;
        case K::ColorNumbers: code = toggle_color_numbers(code); break;
        case K::Locked: style.locked = change.flag; break;
        case K::Comment: style.comment = change.text; break;
    }

    return reintern(sheet, std::move(p));
}

}  // namespace sheetcore
