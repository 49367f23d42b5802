// Cell styles, number-or-date texts and number-format display with section
// colours.
#include "datatable/render/cell_style.h"

#include "datatable/data_table.h"
#include "datatable/render/format.h"
#include "formula-vm/vm.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"
#include "sheetcore/numfmt.h"
#include "sheetcore/text_space.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <cmath>

namespace datatable::render {

namespace {

const sheetcore::Style* style_record(uint64_t row, uint64_t col, const SheetFormat& format) {
    const uint16_t id = effective_style_id(format, row, col);
    return format.style_sheet ? format.style_sheet->style(id) : nullptr;
}

CellBorder border_of(const sheetcore::StyleSheet& sheet, const sheetcore::Style& style) {
    CellBorder out;
    const sheetcore::BorderEntry* b = sheet.border(style.border);
    if (!b) return out;
    using E = sheetcore::BorderEntry;
    out.color = b->color;
    out.sides[CellBorder::Top] = b->edges[E::Top].kind;
    out.sides[CellBorder::Bottom] = b->edges[E::Bottom].kind;
    out.sides[CellBorder::Left] = b->edges[E::Left].kind;
    out.sides[CellBorder::Right] = b->edges[E::Right].kind;
    for (uint8_t& k : out.sides)
        if (k > 7) k = 0;
    return out;
}

// The length of a Unicode white-space character at the start of `s`, or 0.
size_t white_space_at(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xA0))
        return 2;
    if (s.size() >= 3) {
        const auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
        if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                          // U+1680
        if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                          // U+205F
        if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                          // U+3000
    }
    return 0;
}

// The length of a white-space character ending `s`, or 0.
size_t white_space_before_end(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        const std::string_view tail = s.substr(s.size() - n);
        if (white_space_at(tail) == n) return n;
    }
    return 0;
}

std::string_view trim_unicode(std::string_view s) {
    while (!s.empty()) {
        const size_t n = white_space_at(s);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        const size_t n = white_space_before_end(s);
        if (n == 0) break;
        s.remove_suffix(n);
    }
    return s;
}

// The standard decimal grammar with an optional sign; the whole text.
std::optional<double> parse_f64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
        // "+-1" is no number.
        if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Out of range still reads as a number (an overflow is infinite).
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
    else if (ec != std::errc()) return std::nullopt;
    return negative ? -v : v;
}

}  // namespace

CellTextStyle resolve_cell_text_style(uint64_t row, uint64_t col, const SheetFormat& format) {
    CellTextStyle out;
    const sheetcore::Style* s = style_record(row, col, format);
    if (!s) return out;
    const sheetcore::StyleSheet& sheet = *format.style_sheet;
    out.styled = true;
    out.align = s->align;
    out.vertical_align = s->vertical_align;
    out.wrap_text = s->wrap_text;
    if (const sheetcore::Font* f = sheet.font(s->font)) {
        out.font_family = f->family;
        out.font_color = f->color;
        out.font_size = f->size;
        out.bold = f->bold;
        out.italic = f->italic;
        out.underline = f->underline;
        out.strikethrough = f->strikethrough;
    }
    if (const sheetcore::FillEntry* fill = sheet.fill(s->fill)) out.fill_color = fill->color;
    out.border = border_of(sheet, *s);
    return out;
}

CellBorder resolve_cell_border(uint64_t row, uint64_t col, const SheetFormat& format) {
    const sheetcore::Style* s = style_record(row, col, format);
    return s ? border_of(*format.style_sheet, *s) : CellBorder{};
}

CellBorder resolve_merged_border(const sheetcore::MergeRange& range, const SheetFormat& format) {
    CellBorder border = resolve_cell_border(range.row, range.col, format);
    const bool anchor_colour = border.any();
    const auto take = [&](uint64_t row, uint64_t col, CellBorder::Side side) {
        if (border.sides[side]) return;
        const CellBorder edge = resolve_cell_border(row, col, format);
        if (!edge.sides[side]) return;
        border.sides[side] = edge.sides[side];
        if (!anchor_colour) border.color = edge.color;
    };
    take(range.row, range.last_col(), CellBorder::Right);
    take(range.last_row(), range.col, CellBorder::Bottom);
    return border;
}

sheetcore::SharedText resolve_cell_style(uint64_t row, uint64_t col, const SheetFormat& format) {
    const sheetcore::Style* s = style_record(row, col, format);
    if (!s) return sheetcore::StyleSheet::number_format({}, 0);
    return format.style_sheet->number_format(s->number_format);
}

float border_line_width(uint8_t kind) {
    static constexpr float kWidths[8] = {0, 1.0f, 1.5f, 2.0f, 1.0f, 1.0f, 2.0f, 0.5f};
    return kind < 8 ? kWidths[kind] : 0.0f;
}

bool is_number_or_date_text(std::string_view text) {
    const std::string_view t = trim_unicode(text);
    if (t.empty()) return false;
    if (parse_f64(t)) return true;
    // Every date and timestamp text begins with its year, digits with an
    // optional sign: other texts (most long ones) are settled here, before
    // the layouts are tried and their errors written.
    const std::string_view lead = sheetcore::trim_start(t);
    if (lead.empty() || !(std::isdigit(static_cast<unsigned char>(lead.front())) || lead.front() == '+' || lead.front() == '-'))
        return false;
    if (sheetcore::parse_iso_date(t)) return true;
    return static_cast<bool>(sheetcore::parse_datetime_text(t));
}

namespace {

// The colour a section names: its leading bracket, or the bracket right
// after a leading condition ("[>=100][Blue]0").
uint8_t section_colour_index(std::string_view section) {
    uint8_t color = sheetcore::parse_format_brackets(section).first.code();
    if (color != kNoSectionColor) return color;
    const std::string_view rest = sheetcore::trim_ascii(section);
    if (rest.size() < 2 || rest[0] != '[' || (rest[1] != '<' && rest[1] != '>' && rest[1] != '=')) return color;
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return color;
    return sheetcore::parse_format_brackets(rest.substr(close + 1)).first.code();
}

}  // namespace

CellDisplay format_cell_display(std::string_view text, std::string_view code) {
    if (text.empty() || code.empty() || code == "General" || code == "@")
        return {format_with_number_format(text, code), kNoSectionColor};
    const std::vector<std::string_view> sections = sheetcore::split_format_sections(code);
    std::vector<uint8_t> colors;
    colors.reserve(sections.size());
    bool any_color = false;
    for (std::string_view s : sections) {
        const uint8_t color = section_colour_index(s);
        colors.push_back(color);
        any_color = any_color || color != kNoSectionColor;
    }
    if (!any_color) return {format_with_number_format(text, code), kNoSectionColor};
    // The ink is the colour of the section the formatter shows the cell
    // through: the one a condition picks, the text section for a text.
    const std::optional<double> v = parse_f64(trim_unicode(text));
    const std::optional<size_t> index = detail::shown_section(code, v);
    const uint8_t color = index && *index < colors.size() ? colors[*index] : kNoSectionColor;
    // The text comes from the whole code, as the copy, print, Papers and
    // preview paths format it, so a colour never changes what is shown.
    return {format_with_number_format(text, code), color};
}

std::string value_text_for_code(const sheetcore::Value& value, const sheetcore::StringTable::TextList& texts,
                                std::string_view code) {
    // A code that writes the number through "General" shows General's
    // digits, colour, sections and labels aside: 0.1 + 0.2 is 0.3 under
    // "[Blue]General" as under "General", never 0.30000000000000004.
    const bool own_code = !code.empty() && code != "@" && !code_shows_general(code);
    if (own_code && value.is_number() && std::isfinite(value.as_number())) return vm::number_to_text(value.as_number());
    return value.display(texts);
}

ui::Hsla format_yellow() { return ui::hsla(0.13f, 0.85f, 0.55f, 1.0f); }

std::optional<ui::Hsla> section_color(uint8_t index, const NumberFormatPalette& p) {
    switch (index) {
    case 0: return p.black;
    case 1: return p.white;
    case 2:
    case 7: return p.red_or_magenta;
    case 3:
    case 6: return p.green_or_cyan;
    case 4: return p.blue;
    case 5: return format_yellow();
    default: return std::nullopt;
    }
}

std::optional<ui::Hsla> number_format_color(std::string_view text, std::string_view code,
                                            const NumberFormatPalette& palette) {
    if (code.find('[') == std::string_view::npos) return std::nullopt;
    return section_color(format_cell_display(text, code).color, palette);
}

namespace {

// Whether the text holds a character escape_line_breaks rewrites.
bool needs_escape(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
            return true;
    }
    return false;
}

}  // namespace

std::string escape_line_breaks(std::string text) {
    // The painter runs this per cell per frame: an untouched text is handed
    // back as it came, without a copy.
    if (!needs_escape(text)) return text;
    std::string out;
    out.reserve(text.capacity());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\v': out += "\\v"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

ui::Hsla to_hsla(const sheetcore::Rgba& c) { return ui::Rgba{c.r, c.g, c.b, c.a}.to_hsla(); }

}  // namespace datatable::render

namespace datatable {

sheetcore::Style DataTable::cell_style(uint64_t row, uint64_t col) const {
    // The first map holding an entry decides, even when its id names no
    // style any more.
    const sheetcore::Style* style = format.style_sheet ? format.style_sheet->style(effective_style_id(format, row, col))
                                                       : nullptr;
    return style ? *style : sheetcore::Style{};
}

std::string DataTable::styled_cell(uint64_t row, uint64_t col) const {
    const sheetcore::Style style = cell_style(row, col);
    const auto code = format.style_sheet ? format.style_sheet->number_format(style.number_format) : nullptr;
    const std::string_view code_text = code ? std::string_view(*code) : std::string_view("General");
    if (auto v = content.cell_values->find(Cell{row, col}); v != content.cell_values->end()) {
        const std::string text = render::value_text_for_code(v->second, content.formula_result_strings->texts(), code_text);
        return render::format_with_number_format(is_sparkline_payload(text) ? std::string() : text, code_text);
    }
    return render::format_with_number_format(stored_value_text(row, col), code_text);
}

}  // namespace datatable
